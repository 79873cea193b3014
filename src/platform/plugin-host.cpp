/*
 * Checks configured plug-in values for form and counts the accepted ones against a capacity, while
 * the playback calls give fixed answers. PluginTableInit must run before PluginRegister, which
 * refuses every value until then; shutdown allows a new table. The volume lives outside the table
 * and survives shutdown.
 */
#include "platform/plugin-host.h"

#include <strings.h>

#include <cctype>
#include <cstring>

namespace {

struct PluginTable {
  bool made = false;
  int capacity = 0;
  int count = 0;
};

PluginTable gTable;
int gHostVolume = 0;

const char* SkipBlanks(const char* p) {
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  return p;
}

}  // namespace

int PluginTableInit(int capacity) {
  if (capacity <= 0 || gTable.made) return 1;
  gTable.made = true;
  gTable.capacity = capacity;
  gTable.count = 0;
  return 0;
}

int PluginRegister(const char* value) {
  if (!gTable.made || gTable.count >= gTable.capacity || !value) return 0;
  const char* rest = SkipBlanks(value);
  if (!*rest || !std::strchr(rest, ',')) return 0;
  // "looptype=2, a, mp3" is cut to "a, mp3" and passes; "looptype=2, a" leaves no comma and is
  // refused. The comma check above keeps this strchr from returning null.
  if (strncasecmp(rest, "looptype", 8) == 0) {
    // The loop type itself would only matter to a loaded plug-in.
    rest = SkipBlanks(std::strchr(rest, ',') + 1);
    if (!std::strchr(rest, ',')) return 0;
  }
  ++gTable.count;
  return 1;
}

int PluginFindForFile(const char* name) { return -1; }

void PluginHostShutdown() { gTable = PluginTable{}; }

int PluginHostInit() { return 1; }

int PluginPlay(const char* file, int loop) { return 0; }

void PluginStop() {}

int PluginPoll() { return 1; }

void PluginVolumeSet(int volume) { gHostVolume = volume < 0 ? 0 : (volume > 255 ? 255 : volume); }

int PluginVolumeGet() { return gHostVolume; }

void PluginPause() {}

void PluginResume() {}

int PluginConfigAll() { return 1; }
