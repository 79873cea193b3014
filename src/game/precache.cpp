#include "game/precache.h"

#include <span>

#include "game/charsel.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "lib/log.h"
#include "lib/util.h"
#include "platform/sys.h"

static_assert(kPrecacheErrorTextSize == kGameErrorTextSize);

namespace {

enum WorkerState : int32_t { kNoWorker = 0, kWaitingForGo = 1, kGo = 2, kLoading = 3 };
enum FatalKind : int32_t { kNoFatal = 0, kFatalExit = 1, kAssertExit = 2 };

// The stamp bias of a pre-loaded character: it counts as used a little
// after everything released since.
constexpr int32_t kPrecacheBias = 4;
// Loads one batch can hold a reference to: every entry of the list.
constexpr int32_t kWorkerLoadMax = kCharListCapacity;

PrecacheState& State() { return gGame->precache; }

void Lock(PrecacheState& s) { MutexLock(&s.mutex); }
void Unlock(PrecacheState& s) { MutexUnlock(&s.mutex); }

// ---- Queue (under the mutex) ----

int32_t QueueLength(const PrecacheState& s) {
  int32_t n = 0;
  while (n < kPrecacheQueueMax && s.queue[n] >= 0) ++n;
  return n;
}

bool QueueHas(const PrecacheState& s, int32_t c) {
  for (int32_t i = 0; i < QueueLength(s); ++i) {
    if (s.queue[i] == c) return true;
  }
  return false;
}

void QueueClear(PrecacheState& s) { s.queue[0] = -1; }

void QueuePopFront(PrecacheState& s) {
  for (int32_t i = 0; i < kPrecacheQueueMax; ++i) s.queue[i] = s.queue[i + 1];
  s.queue[kPrecacheQueueMax] = -1;
}

// The Add rule; the cache's test and re-stamp take the cache's lock inside
// this mutex, never the other way round.
int AddLocked(PrecacheState& s, int32_t c) {
  if (CharCacheIsLoaded(c)) {
    CharCacheTouch(c, kPrecacheBias);
    return 1;
  }
  if (QueueHas(s, c)) return 1;
  const int32_t n = QueueLength(s);
  if (n >= kPrecacheQueueMax) return 0;
  s.queue[n] = c;
  s.queue[n + 1] = -1;
  return 1;
}

int AddAll(std::span<const int32_t> chars) {
  for (int32_t c : chars) {
    if (c >= 0 && !PrecacheAddChar(c)) return 0;
  }
  return 1;
}

int AddArcade(int32_t which) {
  if (!State().enabled) return 0;
  if (gGame->humanSide != 1 && gGame->humanSide != 2) return 1;
  int32_t chars[kArcadeTeamMax];
  const int32_t count = ArcadeNextTeamGet(chars, which);
  return AddAll(std::span<const int32_t>(chars, static_cast<size_t>(count)));
}

// ---- Raising the worker's fatal exit on the game thread ----

void FatalRaiseIfAny(PrecacheState& s) {
  const int32_t kind = s.fatalKind.load(std::memory_order_acquire);
  if (kind == kNoFatal) return;
  char message[kErrFatalMessageSize];
  Lock(s);
  StrCopy(message, sizeof message, s.fatalMessage);
  Unlock(s);
  if (kind == kAssertExit) UtilAbort(message);
  ErrFatalRaise(message);
}

// ---- Worker ----

// The block of the worker running on this thread, and whether it holds the
// mutex: a fatal exit may come while it does.
thread_local PrecacheState* tWorker = nullptr;
thread_local bool tWorkerHolds = false;

void WorkerLock(PrecacheState& s) {
  Lock(s);
  tWorkerHolds = true;
}

void WorkerUnlock(PrecacheState& s) {
  tWorkerHolds = false;
  Unlock(s);
}

// A fatal exit on the worker: the message waits in the block for the game
// thread, the batch ends, and the thread stops here for good, holding no
// lock, so the game thread's next look at the block ends the program.
[[noreturn]] void WorkerPark(const char* message, int32_t kind) {
  PrecacheState& s = *tWorker;
  if (!tWorkerHolds) Lock(s);
  tWorkerHolds = false;
  StrCopy(s.fatalMessage, sizeof s.fatalMessage, message);
  s.fatalKind.store(kind, std::memory_order_release);
  s.done = 1;
  s.workerState.store(kNoWorker);
  Unlock(s);
  SysWaitForever();
}

[[noreturn]] void WorkerFatal(const char* message) { WorkerPark(message, kFatalExit); }
[[noreturn]] void WorkerAbort(const char* message) { WorkerPark(message, kAssertExit); }

void WorkerTextAppend(PrecacheState& s, const std::string& chain) {
  StrAppend(s.errorText, sizeof s.errorText, chain.c_str());
  StrAppend(s.errorText, sizeof s.errorText, "\nError while precaching");
}

// Loads the queue's characters in turn, the mutex dropped while each loads;
// returns with it held, the number of references taken in loaded.
int32_t WorkerLoadQueue(PrecacheState& s, PrecacheLoadFn load, int32_t* loaded) {
  int32_t count = 0;
  while (s.queue[0] >= 0) {
    const int32_t c = s.queue[0];
    WorkerUnlock(s);
    std::string chain;
    bool failed = false;
    if (CharCacheHasRoom()) {
      if (load(c, &chain)) {
        loaded[count++] = c;
        // A test aid: a load on this thread, not the game thread's.
        const CharEntry& entry = gGame->charList[c];
        LogWrite("Precached %s%s\n", entry.folder, entry.defFile);
      } else {
        failed = true;
      }
    }
    WorkerLock(s);
    if (failed) WorkerTextAppend(s, chain);
    if (failed || s.cancel || count == kWorkerLoadMax) {
      QueueClear(s);
      break;
    }
    QueuePopFront(s);
  }
  return count;
}

void WorkerRun(void* arg) {
  PrecacheState& s = *static_cast<PrecacheState*>(arg);
  tWorker = &s;
  ErrFatalThreadHookSet(WorkerFatal);
  UtilAbortHookSet(WorkerAbort);

  WorkerLock(s);
  const int32_t before = s.workerState.exchange(kWaitingForGo);
  const PrecacheLoadFn load = s.load ? s.load : CharCacheGetReport;
  WorkerUnlock(s);
  UTIL_ASSERT(before == kNoWorker);
  while (s.workerState.load() == kWaitingForGo) ThreadSleep(1);
  UTIL_ASSERT(s.workerState.load() == kGo);

  WorkerLock(s);
  s.workerState.store(kLoading);
  int32_t loaded[kWorkerLoadMax];
  const int32_t count = WorkerLoadQueue(s, load, loaded);
  // Unreferenced but stamped as just used, the characters stay cached.
  for (int32_t i = 0; i < count; ++i) CharCacheReleaseNoWait(loaded[i], kPrecacheBias);
  s.done = 1;
  s.cancel = 0;
  s.workerState.store(kNoWorker);
  // From here on the game thread may reuse the block: touch nothing more.
  WorkerUnlock(s);
}

}  // namespace

PrecacheState::~PrecacheState() { MutexDestroy(&mutex); }

int PrecacheInit(int32_t enabled) {
  PrecacheState& s = State();
  if (s.mutex) {
    PrecacheWait();
  } else if (MutexCreate(&s.mutex, nullptr) != 0) {
    return 0;
  }
  Lock(s);
  s.enabled = enabled ? 1 : 0;
  s.running = 0;
  s.workerState.store(kNoWorker);
  s.done = 0;
  s.cancel = 0;
  QueueClear(s);
  Unlock(s);
  return 1;
}

int PrecacheAddChar(int32_t charIndex) {
  PrecacheState& s = State();
  if (!s.enabled) return 0;
  UTIL_ASSERT(charIndex >= 0 && charIndex < gGame->charCount);
  Lock(s);
  const int result = AddLocked(s, charIndex);
  Unlock(s);
  return result;
}

int PrecacheAddGroup(const TeamEntry* entry) {
  if (!State().enabled) return 0;
  int32_t chars[kEntryMemberMax];
  const int32_t count = entry ? UtilMax(0, UtilMin(entry->memberCount, kEntryMemberMax)) : 0;
  for (int32_t m = 0; m < count; ++m) chars[m] = entry->members[m].charIndex;
  return AddAll(std::span<const int32_t>(chars, static_cast<size_t>(count)));
}

int PrecacheAddArcadeNext() { return AddArcade(0); }

int PrecacheAddArcadeAfterNext() { return AddArcade(1); }

int PrecacheStart() {
  PrecacheState& s = State();
  if (!s.enabled) return 0;
  FatalRaiseIfAny(s);
  const int32_t seen = s.workerState.load();
  if (seen == kGo || seen == kLoading) return 1;  // that worker takes what was queued meanwhile
  Lock(s);
  if (s.queue[0] < 0) {
    Unlock(s);
    return 0;
  }
  const int32_t state = s.workerState.load();
  UTIL_ASSERT(state == kNoWorker || state == kWaitingForGo);
  if (state == kNoWorker) {
    ThreadHandle thread;
    if (ThreadCreate(&thread, nullptr, WorkerRun, &s) != 0) {
      Unlock(s);
      return 0;
    }
  }
  s.running = 1;
  s.done = 0;
  s.cancel = 0;
  Unlock(s);
  while (s.workerState.load() != kWaitingForGo) {
    FatalRaiseIfAny(s);
    ThreadSleep(0);
  }
  Lock(s);
  s.workerState.store(kGo);
  Unlock(s);
  return 1;
}

void PrecacheCancel() {
  PrecacheState& s = State();
  if (!s.enabled) return;
  Lock(s);
  if (s.running) s.cancel = 1;
  Unlock(s);
}

int PrecacheIsRunning() {
  PrecacheState& s = State();
  if (!s.enabled) return 0;
  Lock(s);
  const int running = s.running;
  Unlock(s);
  return running;
}

int PrecacheIsDone() {
  PrecacheState& s = State();
  if (!s.enabled) return 1;
  Lock(s);
  const int done = !s.running || s.done;
  Unlock(s);
  // After the look at done: a batch a fatal exit ended is never reported
  // as simply done.
  FatalRaiseIfAny(s);
  return done;
}

void PrecacheWait() {
  PrecacheState& s = State();
  if (!s.enabled) return;
  Lock(s);
  if (s.running) {
    while (!s.done || s.workerState.load() != kNoWorker) {
      Unlock(s);
      FatalRaiseIfAny(s);
      ThreadSleep(5);
      Lock(s);
    }
    s.running = 0;
    s.done = 0;
    s.cancel = 0;
  }
  const std::string workerText = s.errorText;
  s.errorText[0] = '\0';
  Unlock(s);
  if (!workerText.empty()) LogWrite("%s\n", workerText.c_str());
  FatalRaiseIfAny(s);
}

void PrecacheLoadSet(PrecacheLoadFn load) {
  PrecacheState& s = State();
  if (s.mutex) Lock(s);
  s.load = load;
  if (s.mutex) Unlock(s);
}
