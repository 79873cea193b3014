#include "game/explod.h"

int32_t ExplodCountById(const ExplodPool* pool, int32_t ownerId, int32_t id) {
  if (!pool || !pool->slots) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < pool->capacity; ++i) {
    const ExplodRec& e = pool->slots[i];
    if (e.inUse && e.owner == ownerId && (id == -1 || e.id == id)) ++n;
  }
  return n;
}

int ExplodPoolsMake() { return 1; }

void ExplodPoolsFree() {}
