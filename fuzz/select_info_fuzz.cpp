// The select screen's layout reader over any [Select Info] group, then one
// drawn select screen frame over that layout: the input's first byte picks
// the mode, the rest is the group's text, read from memory under its
// header. The grid holds two characters, random boxes and empty boxes; the
// system sprites hold the elements the demo motif names.
#include <allegro.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include "game/charsel.h"
#include "game/game-state.h"
#include "lib/gfx.h"
#include "lib/log.h"
#include "lib/pal-lib.h"
#include "lib/spr-read.h"
#include "lib/spr-lib.h"
#include "lib/txt-parse.h"
#include "lib/vbuf.h"
#include "support/motif-fixture.h"
#include "txt-input.h"

namespace {

SprArchive* gScreen = nullptr;

void GridFill() {
  SelectConfig& s = gGame->select;
  const int32_t cells = s.rows * s.columns;
  int32_t placed[2] = {-1, -1};
  for (int32_t i = 0; i < cells; ++i) {
    constexpr int32_t kPattern[4] = {0, -2, 1, -1};
    int32_t c = kPattern[i % 4];
    if (c >= 0 && placed[c] != -1) c = -1;  // each character sits in one cell
    if (c >= 0) {
      placed[c] = i;
      gGame->charList[c].gridPos = i;
      StrCopy(s.cells[i].displayName, sizeof s.cells[i].displayName, c == 0 ? "One" : "Two");
    }
    s.cells[i].charIndex = c;
  }
  // Character 0 always takes the first cell, so the count keeps the indices whole.
  gGame->charCount = (placed[0] != -1 ? 1 : 0) + (placed[1] != -1 ? 1 : 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/tarox-select-info-fuzz-XXXXXX";
  if (!mkdtemp(folder)) return 0;
  LogFolderSet(folder);
  GameStateCreate();
  install_allegro(SYSTEM_NONE, &errno, atexit);
  set_color_depth(16);
  GfxInit();
  PalGlobalInit();
  const std::string sprites = std::string(folder) + "/system.sff";
  MotifFileWrite(folder, "system.sff",
                 MotifSprites({{11, 0, 27, 27}, {12, 2, 27, 27}, {12, 12, 27, 27}, {13, 0, 100, 60}, {13, 2, 8, 8},
                               {13, 3, 8, 8}}));
  gGame->systemSprites = SprReadFile(sprites.c_str());
  gScreen = VBufCreate(320, 240, 16);
  gGame->disp.picture320 = gGame->disp.target = gScreen;
  gGame->speedTest = 1;
  CharListCreate();
  SelectScreenFrameLimitSet(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 16384 || !gScreen || !gGame->charList) return 0;
  const int32_t mode = data[0] % 9;
  const std::string text = "[Select Info]\n" + std::string(reinterpret_cast<const char*>(data + 1), size - 1);
  TxtFile* txt = FuzzTxtRead(text.data(), text.size());
  if (!txt) return 0;
  TxtParseGroupFind(txt, "Select Info");
  if (SelectInfoRead(txt)) {
    const SelectConfig& s = gGame->select;
    // What the select screen relies on: the grid and its start cells.
    for (int p = 0; p < 2; ++p) {
      if (s.startRow[p] < 0 || s.startRow[p] >= s.rows || s.startColumn[p] < 0 || s.startColumn[p] >= s.columns) {
        __builtin_trap();
      }
    }
    GridFill();
    gGame->menuChoice = mode;
    if (SelectScreen(mode, mode & 1) != 0) __builtin_trap();  // the frame limit leaves as Esc does
  }
  SelectCellsFree();
  TxtParseClose(txt);
  return 0;
}
