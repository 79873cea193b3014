// The character pre-loading worker: characters queued on the select, versus
// and end-of-round screens are loaded into the character cache on a worker
// thread, so the match that needs them finds them there. The game thread and
// the worker share the control block under its mutex; the worker's state
// word is also polled without it.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

#include "game/common.h"
#include "platform/thread.h"

struct CharData;
struct TeamEntry;

constexpr int kPrecacheQueueMax = 4;
constexpr int kPrecacheErrorTextSize = 1024;  // as long as the game error text

// The worker's load: the character of list entry index with one more
// reference, or null with the failure's chain in *chain. It must not wait
// for the batch it runs in. Null is the cache's own (CharCacheGetReport);
// tests put a load of their own here.
using PrecacheLoadFn = CharData* (*)(int32_t index, std::string* chain);

struct PrecacheState {
  int32_t enabled;  // configuration [Misc] precache
  MutexHandle mutex;
  int32_t running;
  std::atomic<int32_t> workerState;  // 0 no worker, 1 waiting for go, 2 go, 3 loading
  int32_t done;
  int32_t cancel;
  int32_t queue[kPrecacheQueueMax + 1];  // character indices ended by -1
  // The worker's own error text: a failed load's chain with "\nError while
  // precaching". The game thread's next wait logs it and clears it.
  char errorText[kPrecacheErrorTextSize];
  // A fatal exit reached on the worker, kept for the game thread to raise:
  // 0 none, 1 the fatal-error exit, 2 the assertion exit.
  std::atomic<int32_t> fatalKind;
  char fatalMessage[kErrFatalMessageSize];
  PrecacheLoadFn load;

  ~PrecacheState();
};

// Stores the flag, creates the mutex (kept when set up again) and empties
// the block. 0 when the mutex cannot be created.
int PrecacheInit(int32_t enabled);
// 1 queued or nothing to do (already loaded: re-stamped as used now + 4;
// already queued); 0 disabled or the queue is full.
int PrecacheAddChar(int32_t charIndex);
// Every member's character of an entry (members without one are skipped);
// 0 as soon as one does not fit.
int PrecacheAddGroup(const TeamEntry* entry);
// The arcade opponents at the current place of the order, and those after
// them; 1 at once without a human side.
int PrecacheAddArcadeNext();
int PrecacheAddArcadeAfterNext();
// 1 started or already going, 0 not started (nothing queued, or no thread).
int PrecacheStart();
// The running batch stops after the character being loaded.
void PrecacheCancel();
int PrecacheIsRunning();
// 1 when disabled, with no batch, or when the batch is done. A fatal exit
// the worker reached ends the program here.
int PrecacheIsDone();
// Returns once no batch is left unfinished and the worker has let go of
// everything; queued entries the batch did not take stay for the next
// start. Logs the worker's error text. A fatal exit the worker reached ends
// the program here.
void PrecacheWait();
// Replaces the worker's load (null: the cache's own). Only while no batch runs.
void PrecacheLoadSet(PrecacheLoadFn load);
