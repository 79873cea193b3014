// The control block the game thread shares with the character pre-loading
// worker under its mutex.
#pragma once
#include <cstdint>

#include "platform/thread.h"

constexpr int kPrecacheQueueMax = 4;

struct PrecacheState {
  int32_t enabled;  // configuration [Misc] precache
  MutexHandle mutex;
  int32_t running;
  int32_t workerState;  // 0 no worker, 1 waiting for go, 2 go, 3 loading
  int32_t done;
  int32_t cancel;
  int32_t queue[kPrecacheQueueMax + 1];  // character indices ended by -1
};

struct TeamEntry;

// Until the worker exists, pre-loading is off: PrecacheInit stores enabled
// 0 whatever the configuration says, nothing is ever queued, and every
// operation returns at once.
// 1 (the flag is the configuration's [Misc] precache).
int PrecacheInit(int32_t enabled);
// 1 queued or nothing to do; 0 disabled or the queue is full.
int PrecacheAddChar(int32_t charIndex);
// Every member's character of an entry (members without one are skipped).
int PrecacheAddGroup(const TeamEntry* entry);
// The arcade opponents after the next ones.
int PrecacheAddArcadeAfterNext();
// 1 started or already going, 0 not started.
int PrecacheStart();
void PrecacheCancel();
// Returns when no batch is left unfinished.
void PrecacheWait();
