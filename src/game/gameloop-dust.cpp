// Dust at a sliding or landing player's feet.
#include "game/explod.h"
#include "game/fight-screen.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "lib/util.h"

namespace {

// Adds one animation to the game's explod pool for a player that passes Dusty, on every third
// value of the phase timer, placed by adding the camera to the player's screen position.
constexpr int32_t kStateLanding = 52;
constexpr int32_t kStateTypeStand = 1, kStateTypeCrouch = 2;
constexpr int32_t kMoveTypeIdle = 0, kMoveTypeAttack = 1;
constexpr int32_t kDustAction = 120;
constexpr int32_t kDustPriority = 10;

bool Dusty(const PlayerRec* p) {
  if (p->stateNo == kStateLanding) return true;
  // Outside the landing state the height must be exactly zero, so a player even slightly above the
  // floor raises no dust.
  const bool onFloor = p->pos[1] == 0.0f && (p->stateType == kStateTypeStand || p->stateType == kStateTypeCrouch);
  return onFloor && p->moveType != kMoveTypeIdle && p->moveType != kMoveTypeAttack;
}

}  // namespace

void PlayerDustAdd(PlayerRec* p) {
  if (!gGame || !p || gGame->phaseTimer % 3 != 0 || !Dusty(p)) return;
  const int32_t r1 = UtilRand() % 3;
  const int32_t r2 = UtilRand() % 3;
  // With r1 at 0, 1 or 2 the dust lands one pixel left, centred or one pixel right.
  const int32_t x = UtilFloatToInt(r1 + gGame->cameraIntX + double{p->screenX} - 1.0);
  const int32_t y = UtilFloatToInt(r2 + gGame->cameraIntY + double{p->screenY} - 1.0);
  ExplodPool* pool = gGame->explods;
  const int32_t slot = ExplodAddAnim(pool, kDustAction, gGame->fight.fightFxAnims, gGame->fight.fightFxSprites, p);
  // A negative slot means no record was given, so it must not index the pool.
  if (slot < 0) return;
  // Everything else as the slot's reset left it: layer 0, no shake, no
  // owner, stopped by every pause.
  ExplodRec& e = pool->slots[slot];
  e.posX = static_cast<float>(x);
  e.posY = static_cast<float>(y);
  e.stageCoords = 1;
  // A missing action gets -1 in place of a length.
  e.removeTime = AnimPlayerAction(&e.anim) ? AnimPlayerActionTime(&e.anim) : -1;
  e.anim.priority = kDustPriority;
  e.anim.queue = pool->queue;
}
