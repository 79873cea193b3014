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
