#include "game/explod.h"

#include "game/p-make.h"

namespace {

ExplodCallLog gCalls;

template <typename T>
void Note(T* log, int32_t* count, const T& call) {
  if (*count >= kExplodCallLogMax) {
    for (int32_t i = 1; i < kExplodCallLogMax; ++i) log[i - 1] = log[i];
    *count = kExplodCallLogMax - 1;
  }
  log[(*count)++] = call;
}

}  // namespace

ExplodPool* ExplodPoolCreate(int32_t, DrawQueue*, int32_t) { return nullptr; }
void ExplodPoolFree(ExplodPool*) {}
int ExplodPoolsMake() { return 1; }
void ExplodPoolsFree() {}
void ExplodPoolClear(ExplodPool*) {}
void ExplodReset(ExplodRec*) {}
int32_t ExplodSlotTake(ExplodPool*, const PlayerRec*) { return -1; }
int32_t ExplodAddAnim(ExplodPool*, int32_t, AnimSet*, SprArchive*, const PlayerRec*) { return -1; }
void ExplodRemove(ExplodPool*, int32_t) {}
void ExplodSCtrlAdd(PlayerRec*, const ExplodBlock*, SCtrlContext*) {}
void ExplodSCtrlModify(PlayerRec*, const ExplodBlock*, SCtrlContext*) {}
void ExplodApply(PlayerRec*, ExplodPool*, int32_t, const ExplodBlock*, SCtrlContext*, int) {}

int32_t ExplodCountById(const ExplodPool* pool, int32_t ownerId, int32_t id) {
  if (!pool || !pool->slots) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < pool->capacity; ++i) {
    const ExplodRec& e = pool->slots[i];
    if (e.inUse && e.owner == ownerId && (id == -1 || e.id == id)) ++n;
  }
  return n;
}

void ExplodRemoveById(ExplodPool*, int32_t, int32_t) {}

void ExplodRemoveOnGetHit(ExplodPool* pool, int32_t ownerId) {
  Note(gCalls.removals, &gCalls.removalCount, GetHitRemoveCall{pool, ownerId});
}

void ExplodBindTimeSet(ExplodPool*, int32_t, int32_t, int32_t) {}
void ExplodUpdate(ExplodPool*, int32_t) {}
void ExplodPoolUpdate(ExplodPool*) {}
void ExplodDraw(ExplodPool*, int32_t) {}
void ExplodPoolDraw(ExplodPool*, int32_t) {}
void ExplodPoolDrawShadows(ExplodPool*) {}

int32_t PlayerSparkAdd(PlayerRec* player, int32_t sparkNo, int32_t x, int32_t y, int32_t fromPlayer, int32_t flip,
                       int32_t guard) {
  Note(gCalls.sparks, &gCalls.sparkCount,
       SparkCall{player ? player->id : -1, sparkNo, x, y, fromPlayer, flip, guard});
  return -1;
}

const ExplodCallLog& ExplodCallLogGet() { return gCalls; }

void ExplodCallLogClear() { gCalls = ExplodCallLog{}; }
