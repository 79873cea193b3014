#include "support/picture-save.h"

#include <unistd.h>

#include <filesystem>
#include <vector>

#include <allegro.h>

#include "lib/gfx.h"
#include "lib/vbuf.h"
#include "support/gfx-fixture.h"
#include "support/temp-dir.h"

std::string PictureSave(SprArchive* buffer, const std::string& folder, const std::string& name) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  // The writer numbers its shots in the working folder: it works in a
  // folder of its own, and the shot is renamed.
  TempDir shots;
  char old[4096];
  if (!getcwd(old, sizeof old) || chdir(shots.path().c_str()) != 0) return "";
  DispState state{};
  state.picture320 = buffer;
  const int32_t n = DispScreenshot(&state);
  if (chdir(old) != 0 || n < 0) return "";
  const std::string pcx = folder + "/" + name + ".pcx";
  if (!FileWriteAll(pcx, FileReadAll(shots / ("tarox" + std::to_string(n) + ".pcx")))) return "";
  const std::vector<uint16_t> pixels = BufferPixels(buffer);
  const BITMAP* bitmap = VBufGetBitmap(buffer, 0);
  if (!PngWrite565(folder + "/" + name + ".png", pixels.data(), bitmap->w, bitmap->h)) return "";
  return pcx;
}
