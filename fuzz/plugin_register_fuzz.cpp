// The plug-in registration over arbitrary configuration values, one value a
// line: an accepted value holds a path of at most 511 characters, a loop type
// 0..2 and an extension list of lower-case, blank-free items; the look-up of
// any name gives a registered entry or -1.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "lib/plugin-host.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  PluginHostShutdown();
  if (PluginTableInit(4) != 0) std::abort();
  std::istringstream values(text);
  std::string value;
  while (std::getline(values, value)) {
    const int before = PluginCount();
    const int accepted = PluginRegister(value.c_str());
    if (PluginCount() != before + accepted) std::abort();
    if (!accepted) continue;
    const PluginEntry* e = PluginEntryGet(before);
    if (!e || std::strlen(e->path) >= kPluginPathSize || e->loopType < 0 || e->loopType > 2) std::abort();
    for (char c : e->extensions) {
      if (std::isspace(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c))) std::abort();
    }
    const int found = PluginFindForFile(value.c_str());
    if (found < -1 || found >= PluginCount()) std::abort();
  }
  PluginHostShutdown();
  return 0;
}
