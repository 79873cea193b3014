#include "lib/bgm-patches.h"

// Interface first; the bodies follow.
std::string BgmPatchSetConvert(const std::string&, const std::string&, bool (*)(const char*), int* patches) {
  if (patches) *patches = 0;
  return {};
}
std::string BgmPatchSetWrite(const char*, const char*) { return {}; }
std::string BgmPatchSetMake() { return {}; }
