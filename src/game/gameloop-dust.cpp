// Dust at a sliding or landing player's feet.
#include <algorithm>

#include "game/game-state.h"
#include "game/gameloop.h"
#include "lib/util.h"

namespace {

constexpr int32_t kStateLanding = 52;
constexpr int32_t kStateTypeStand = 1, kStateTypeCrouch = 2;
constexpr int32_t kMoveTypeIdle = 0, kMoveTypeAttack = 1;
constexpr int32_t kDustPriority = 10;

DustLog gDust;

bool Dusty(const PlayerRec* p) {
  if (p->stateNo == kStateLanding) return true;
  const bool onFloor = p->pos[1] == 0.0f && (p->stateType == kStateTypeStand || p->stateType == kStateTypeCrouch);
  return onFloor && p->moveType != kMoveTypeIdle && p->moveType != kMoveTypeAttack;
}

// The puff itself (fightfx action 120 in the characters' pool, removed
// after its action's time) comes with the explods; until then it is
// recorded.
void PuffMake(int32_t x, int32_t y) {
  if (gDust.count < kDustLogMax) gDust.puffs[gDust.count] = {x, y, kDustPriority};
  gDust.count = UtilClampInt(int64_t{gDust.count} + 1);
}

}  // namespace

void PlayerDustAdd(PlayerRec* p) {
  if (!gGame || !p || gGame->phaseTimer % 3 != 0 || !Dusty(p)) return;
  const int32_t r1 = UtilRand() % 3;
  const int32_t r2 = UtilRand() % 3;
  const int32_t x = UtilFloatToInt(r1 + gGame->cameraIntX + double{p->screenX} - 1.0);
  const int32_t y = UtilFloatToInt(r2 + gGame->cameraIntY + double{p->screenY} - 1.0);
  PuffMake(x, y);
}

const DustLog& DustLogGet() { return gDust; }
void DustLogClear() { gDust = DustLog{}; }
