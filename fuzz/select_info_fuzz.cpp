// The select screen's layout reader over any [Select Info] group: the
// input is the group's text, read from memory under its header.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/charsel.h"
#include "game/game-state.h"
#include "lib/txt-parse.h"
#include "lib/vfile.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  GameStateCreate();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  const std::string text = "[Select Info]\n" + std::string(reinterpret_cast<const char*>(data), size);
  VFile* mem = VFileMemOpen(text.data(), text.size(), "rb");
  if (!mem) return 0;
  TxtFile* txt = TxtParseReadMem(mem, kTxtReadOnly);
  VFileClose(mem);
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
    s.cells[s.rows * s.columns - 1].charIndex = -1;
  }
  SelectCellsFree();
  TxtParseClose(txt);
  return 0;
}
