// The collision and hit pass of p-update.
#include <cstdint>

#include "game/game-state.h"
#include "game/hitdef.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "lib/array.h"
#include "lib/util.h"

void PlayerCollideAll() {}

void PlayerPush(PlayerRec*, PlayerRec*) {}

int PlayerHitCheck(PlayerRec*, PlayerRec*) { return 0; }

void PlayerHitApply(PlayerRec*, PlayerRec*) {}

int PlayerHitReact(PlayerRec*, PlayerRec*, const HitDef*, float, float, float, int32_t, int32_t, const HitOverride*) {
  return 0;
}

int PlayerGuardReact(PlayerRec*, PlayerRec*, const HitDef*, int32_t) { return 1; }

int PlayerReversalCheck(PlayerRec*, PlayerRec*) { return 0; }

void PlayerReversalApply(PlayerRec*, PlayerRec*) {}

void PlayerAttackProjectiles(PlayerRec*, PlayerRec*) {}

void PlayerProjectilesHit(PlayerRec*, PlayerRec*) {}

void PlayerDamageApply(PlayerRec* p, int64_t damage, int32_t kill, int32_t absolute) {
  int64_t v = -damage;
  if (!absolute && v < 0) {
    const int64_t scaled = UtilFloatToInt(static_cast<double>(v) * p->defenceMul - 0.5);
    v = scaled == 0 ? -1 : scaled;
  }
  int64_t life = int64_t{p->life} + v;
  if (life < 1 && !kill) life = 1;
  PlayerLifeSet(p, UtilClampInt(life));
}

void PlayerTargetsDrop(PlayerRec* p, PlayerRec* except) {
  if (!p || !p->targets) return;
  for (int32_t slot = 0; slot < p->targets->capacity; ++slot) {
    if (!p->targets->slots[slot].used) continue;
    TargetEntry* entry = ArrayOf<TargetEntry>::At(p->targets, slot);
    PlayerRec* target = entry->target;
    if (except && target == except) continue;
    if (target && entry->boundThisTick != 0 && !target->isHelper) {
      target->customStateSet = nullptr;
      target->customStateOwner = -1;
      if (target->charData) target->cmdList = &target->charData->commands;
      target->animSetOverride = nullptr;
      PlayerStateSet(target, 5050);
    }
    ArrayRemove(p->targets, slot);
  }
}
