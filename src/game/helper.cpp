#include "game/helper.h"

#include "game/game-state.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "lib/pal-lib.h"

PlayerRec* HelperGetParent(PlayerRec* p) {
  if (!p || !p->isHelper || !p->parent) return nullptr;
  return p->parent->id == p->parentId ? p->parent : nullptr;
}

PlayerRec* HelperGetRoot(PlayerRec* p) { return p && p->isHelper ? p->root : nullptr; }

void HelperRemove(PlayerRec* p) {
  if (!p || !p->isHelper) return;
  PlayerTargetsDrop(p, nullptr);
  for (int32_t i = gGame->firstSlot; i <= gGame->lastSlot && i >= 0; ++i) {
    PlayerRec* q = gGame->slots[i];
    if (!q || !q->enabled || q->bind.bindTime == 0 || q->bind.bindTo != p) continue;
    q->bind.bindTime = 0;
    q->bind.bindTo = nullptr;
  }
  if (PalGroupFlagAny(p->palGroupFlag)) {
    for (int pass = 0; pass < 3; ++pass) PalGroupUnregister(gGame->palGroupList, p->palGroupFlag);
  }
  p->sprites = nullptr;
  p->fxSprites = nullptr;
  if (p->enabled) PlayerEnableSet(p->slot, 0);
}
