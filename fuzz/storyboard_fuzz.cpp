// The storyboard reader over any definition read from memory, in a folder
// that holds a small sprite archive under the demo storyboards' names
// ("story.sff", "brakka.sff", "liora.sff") whose images carry the group and
// image numbers they show; a file without "spr" gets the same pictures from
// the caller. A storyboard that reads is then played as the playback screen
// plays it (tick, fade, draw) until it ends or for a few hundred frames,
// restarted once on the way, with recording music callbacks.
#include <allegro.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/cutscene.h"
#include "lib/draw-queue.h"
#include "lib/gfx.h"
#include "lib/log.h"
#include "lib/pal-lib.h"
#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "spr-write.h"
#include "tool-io.h"
#include "txt-input.h"

namespace {

std::string gFolder;
SprArchive* gScreen = nullptr;
SprArchive* gPictures = nullptr;
int32_t gMusicOn = 0;

void FolderRemove() {
  std::error_code ignored;
  std::filesystem::remove_all(gFolder, ignored);
}

ToolBytes Archive() {
  ToolPalette pal{};
  for (int i = 0; i < 256; ++i) {
    pal[i * 3] = uint8_t(i), pal[i * 3 + 1] = uint8_t(255 - i), pal[i * 3 + 2] = uint8_t(i * 7);
  }
  std::vector<SprImage> images;
  for (int group : {0, 1, 2, 10, 11, 12, 13, 20, 30, 40, 41, 181, 190, 9000}) {
    for (int image = 0; image < 8; ++image) {
      const int w = 6 + image * 3, h = 4 + image * 2;
      std::vector<uint8_t> pixels(size_t(w) * h);
      for (int i = 0; i < w * h; ++i) pixels[i] = uint8_t(i % 5 ? 1 + (i * 11 + group) % 200 : 0);
      images.push_back(SprImageFromPixels(group, image, w / 2, h / 2, w, h, pixels.data(), pal));
    }
  }
  return SprWrite(images);
}

int MusicPlay(const char* path, int32_t loop) {
  gMusicOn = path && path[0] && loop >= -1;
  return 1;
}
void MusicStop() { gMusicOn = 0; }

int Frame(Storyboard* sb) {
  const int ended = SceneTick(sb);
  PalGlobalReset();
  SceneFade(sb);
  PalGlobalUpdate();
  SceneDraw(sb);
  PalGlobalCommit();
  return ended;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/tarox-storyboard-fuzz-XXXXXX";
  if (!mkdtemp(folder)) return 0;
  gFolder = std::string(folder) + "/";
  std::atexit(FolderRemove);
  LogFolderSet(folder);
  const ToolBytes archive = Archive();
  for (const char* name : {"story.sff", "brakka.sff", "liora.sff", "pic.sff"}) ToolFileWrite(gFolder + name, archive);
  install_allegro(SYSTEM_NONE, &errno, atexit);
  set_color_depth(16);
  GfxInit();
  DrawQueueSinkInstall();
  gPictures = SprReadFile((gFolder + "story.sff").c_str());
  gScreen = VBufCreate(320, 240, 16);
  if (gScreen) VBufSelect(gScreen, 0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gFolder.empty() || !gScreen || !gPictures || size > 16384) return 0;
  TxtFile* txt = FuzzTxtRead(data, size);
  if (!txt) return 0;
  Storyboard* sb = SceneParse(txt, gFolder.c_str(), "Scene", gPictures, nullptr);
  TxtParseClose(txt);
  if (!sb) return 0;
  SceneCallbacksSet(sb, MusicPlay, MusicStop);
  int ended = 0;
  for (int f = 0; f < 400 && !ended; ++f) {
    ended = Frame(sb);
    if (f == 150) SceneRestart(sb);
  }
  // An ended storyboard still fades and draws its last scene.
  Frame(sb);
  SceneFree(sb);
  if (gMusicOn) __builtin_trap();  // freeing stops the music it started
  return 0;
}
