#include "game/proj-list.h"

#include "lib/array.h"

namespace {

template <typename Test>
int32_t CountFlying(const ProjList* list, Test test) {
  if (!list || !list->projectiles) return 0;
  const SlotArray* a = list->projectiles;
  int32_t n = 0;
  for (int32_t slot = 0; slot < a->capacity; ++slot) {
    if (!a->slots[slot].used) continue;
    const ProjRec* p = ArrayOf<ProjRec>::At(a, slot);
    if (p->state == kProjFlying && test(p)) ++n;
  }
  return n;
}

}  // namespace

int32_t ProjListCount(const ProjList* list) {
  return CountFlying(list, [](const ProjRec*) { return true; });
}

int32_t ProjListCountId(const ProjList* list, int32_t id) {
  return CountFlying(list, [id](const ProjRec* p) { return p->id == id; });
}
