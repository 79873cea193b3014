#include "game/precache.h"

#include "game/game-state.h"

int PrecacheInit(int32_t enabled) {
  (void)enabled;
  PrecacheState& state = gGame->precache;
  state.enabled = 0;
  state.running = 0;
  state.workerState = 0;
  state.done = 0;
  state.cancel = 0;
  state.queue[0] = -1;
  return 1;
}

int PrecacheAddChar(int32_t charIndex) {
  (void)charIndex;
  return 0;
}

int PrecacheAddGroup(const TeamEntry* entry) {
  (void)entry;
  return 0;
}

int PrecacheAddArcadeAfterNext() { return 0; }

int PrecacheStart() { return 0; }

void PrecacheCancel() {}

void PrecacheWait() {}
