// The patch-set conversion over arbitrary configuration text: every line it
// writes must fit the synthesiser's line buffer and name a program 1..128, a
// note 0..127 inside the drum block, or the block's bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "lib/bgm-patches.h"

namespace {

bool AnyExists(const char*) { return true; }

bool LineIsValid(const std::string& line, bool inBlock) {
  if (line.size() > 255) return false;
  const size_t space = line.find(' ');
  if (space == std::string::npos || space == 0 || space + 1 >= line.size()) return false;
  const int number = std::atoi(line.substr(0, space).c_str());
  return inBlock ? number >= 0 && number <= 127 : number >= 1 && number <= 128;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string config(reinterpret_cast<const char*>(data), size);
  int patches = 0;
  const std::string out = BgmPatchSetConvert(config, "/cfg", AnyExists, &patches);
  std::istringstream lines(out);
  std::string line;
  bool inBlock = false;
  int listed = 0;
  while (std::getline(lines, line)) {
    if (line == "129 begin_multipatch" && !inBlock) {
      inBlock = true;
    } else if (line == "end_multipatch" && inBlock) {
      inBlock = false;
    } else if (LineIsValid(line, inBlock)) {
      ++listed;
    } else {
      std::abort();
    }
  }
  if (inBlock || listed != patches) std::abort();
  return 0;
}
