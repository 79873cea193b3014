#include "game/helper.h"

#include "game/afterimg.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "lib/pal-lib.h"
#include "lib/util.h"

PlayerRec* HelperGetParent(PlayerRec* p) {
  if (!p || !p->isHelper || !p->parent) return nullptr;
  return p->parent->id == p->parentId ? p->parent : nullptr;
}

PlayerRec* HelperGetRoot(PlayerRec* p) { return p && p->isHelper ? p->root : nullptr; }

namespace {

// Calls visit for every enabled helper of the player's chain, in slot order,
// until it returns true; gives that helper or null.
template <typename Visit>
PlayerRec* EachHelperOf(PlayerRec* p, int32_t id, Visit visit) {
  if (!p || !gGame) return nullptr;
  const PlayerRec* root = HelperGetRoot(p);
  const int32_t last = UtilMin(gGame->lastSlot, kPlayerSlotMax - 1);
  for (int32_t slot = UtilMax(gGame->firstSlot, 0); slot <= last; ++slot) {
    PlayerRec* h = gGame->slots[slot];
    if (!h || !h->enabled || !h->isHelper || !h->root) continue;
    if (h->root != p && h->root != root) continue;
    if ((id == 0 || h->helperId == id) && visit(h)) return h;
  }
  return nullptr;
}

}  // namespace

int32_t HelperCount(PlayerRec* p, int32_t id) {
  int32_t n = 0;
  EachHelperOf(p, id, [&n](PlayerRec*) {
    ++n;
    return false;
  });
  return n;
}

PlayerRec* HelperFind(PlayerRec* p, int32_t id) {
  return EachHelperOf(p, id, [](PlayerRec*) { return true; });
}

void HelperRemove(PlayerRec* p) {
  if (!p || !p->isHelper) return;
  PlayerTargetsDrop(p, nullptr);
  for (int32_t i = gGame->firstSlot; i <= gGame->lastSlot && i >= 0; ++i) {
    PlayerRec* q = gGame->slots[i];
    if (!q || !q->enabled || q->bind.bindTime == 0 || q->bind.bindTo != p) continue;
    q->bind.bindTime = 0;
    q->bind.bindTo = nullptr;
  }
  PlayerAfterImageStop(p);
  if (PalGroupFlagAny(p->palGroupFlag)) {
    for (int pass = 0; pass < 3; ++pass) PalGroupUnregister(gGame->palGroupList, p->palGroupFlag);
  }
  p->sprites = nullptr;
  p->fxSprites = nullptr;
  if (p->enabled) PlayerEnableSet(p->slot, 0);
}
