// Stand-in until the fight screen's screen elements come: each element
// spawned with the system definition's graphics is recorded with its text.
#include <cstring>

#include "game/fight-screen.h"
#include "game/gameloop.h"
#include "lib/util.h"

namespace {

ScreenElemSpawnLog gLog;

}  // namespace

int32_t ScreenElemSpawnSystem(const ScreenElemDef* def, int32_t x, int32_t y) {
  if (!def) return -1;
  ScreenElemSpawnCall& call = gLog.calls[gLog.count % kScreenElemLogMax];
  call.def = def;
  call.x = x;
  call.y = y;
  StrCopy(call.text, sizeof call.text, def->text);
  gLog.count = UtilClampInt(int64_t{gLog.count} + 1);
  return -1;
}

const ScreenElemSpawnLog& ScreenElemSpawnLogGet() { return gLog; }
void ScreenElemSpawnLogClear() { gLog = ScreenElemSpawnLog{}; }
