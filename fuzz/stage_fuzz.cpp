// The stage loader over any stage definition: the input is the stage file,
// read with its background groups over a small sprite archive (under the
// demo stage's name, "terrace.sff", and as "pic.sff" and "stages/pic.sff"),
// whose images carry the group and image numbers the demo stage shows. A
// stage that loads is then run, moved and drawn for a few frames.
#include <allegro.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/game-state.h"
#include "game/stage.h"
#include "lib/bg.h"
#include "lib/draw-queue.h"
#include "lib/gfx.h"
#include "lib/log.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "spr-write.h"
#include "tool-io.h"

namespace {

std::string gFolder;
SprArchive* gScreen = nullptr;

void FolderRemove() {
  std::error_code ignored;
  std::filesystem::remove_all(gFolder, ignored);
}

ToolBytes Archive() {
  ToolPalette pal{};
  for (int i = 0; i < 256; ++i) pal[i * 3] = uint8_t(i), pal[i * 3 + 1] = uint8_t(255 - i), pal[i * 3 + 2] = uint8_t(i * 7);
  std::vector<SprImage> images;
  auto add = [&](int group, int image, int w, int h, int ax, int ay) {
    std::vector<uint8_t> pixels(size_t(w) * h);
    for (int i = 0; i < w * h; ++i) pixels[i] = uint8_t(i % 7 ? 1 + (i * 13 + group) % 200 : 0);
    images.push_back(SprImageFromPixels(group, image, ax, ay, w, h, pixels.data(), pal));
  };
  add(0, 0, 32, 24, 16, 0);
  for (int g = 1; g <= 6; ++g) {
    add(g, 0, 24, 12, 4, 0);
    add(g, 1, 12, 6, -3, 2);
  }
  for (int n = 0; n < 4; ++n) {
    add(10, n, 6, 10, 3, 9);
    add(20, n, 8, 4, 4, 2);
  }
  add(9, 9, 1, 1, 0, 0);
  return SprWrite(images);
}

void Write(const std::string& name, const ToolBytes& bytes) {
  std::filesystem::create_directories(std::filesystem::path(gFolder + name).parent_path());
  ToolFileWrite(gFolder + name, bytes);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/tarox-stage-fuzz-XXXXXX";
  if (!mkdtemp(folder)) return 0;
  gFolder = std::string(folder) + "/";
  std::atexit(FolderRemove);
  LogFolderSet(folder);
  const ToolBytes archive = Archive();
  for (const char* name : {"stages/terrace.sff", "stages/pic.sff", "stages/sub/pic.sff"}) Write(name, archive);
  install_allegro(SYSTEM_NONE, &errno, atexit);
  set_color_depth(16);
  GameStateCreate();
  gGame->helperMax = 2;
  GameVarsInit();
  OptionsDefaults();
  StrCopy(gGame->baseDir, sizeof gGame->baseDir, gFolder.c_str());
  GfxInit();
  DrawQueueSinkInstall();
  // A small picture: an animated layer tiled at its one-pixel minimum step
  // draws a copy per pixel, which at full size outlasts the fuzzer's timeout.
  gScreen = VBufCreate(96, 72, 16);
  if (gScreen) VBufSelect(gScreen, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gFolder.empty() || !gScreen || size > 16384) return 0;
  const std::string path = gFolder + "stages/f.def";
  if (!ToolFileWrite(path, ToolBytes(data, data + size))) return 0;
  StrCopy(gGame->nextStagePath, sizeof gGame->nextStagePath, path.c_str());
  if (StageLoad()) {
    BgReset(gGame->stageBg);
    const int32_t cameras[][2] = {{0, 0}, {-150, -25}, {150, 40}};
    for (const auto& c : cameras) {
      for (int i = 0; i < 7; ++i) BgCtrlRun(gGame->stageBg);
      StageLayersUpdate(c[0], c[1], 0, 2);
      StageLayersDraw(0);
      StageLayersDraw(1);
    }
    BgLayerScaleSet(gGame->stageBg, 2);
    StageLayersDraw(0);
  }
  StageUnload();
  return 0;
}
