/*
 * Runs a simplified logic tick over the players, built on the engine's own state, control and
 * animation calls. StandInLogicTick finds enemies, reads controls, updates players and advances
 * animations in separate passes. Within an update, special states come first, then the current
 * state, movement and physics, repeated after a landing.
 */
#include "support/standin-tick.h"

#include "game/common.h"
#include "game/game-state.h"
#include "game/p-info.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/state-def.h"
#include "lib/anim-lib.h"
#include "lib/util.h"

namespace {

constexpr int32_t kLoopMax = 2500;
constexpr int32_t kPhysicsStand = 1, kPhysicsCrouch = 2, kPhysicsAir = 3;
constexpr int32_t kStateJumpStart = 40, kStateHopBack = 105, kStateLand = 52;

float ConstF(const PlayerRec* p, int32_t index) { return p->consts.v[index].f; }

// Re-runs the current state as long as a pass changes the state.
void StateLoop(PlayerRec* p) {
  int32_t loops = 0;
  while (StateRunCurrent(p)) {
    // The count includes state changes alone; the 2501st within one loop is fatal.
    if (++loops > kLoopMax) {
      ErrFatalF("State machine stuck in loop (stopped after %i loops): %i for %s\n"
                "Check your states for infinite ChangeState loops.",
                kLoopMax, p->stateNo, p->charData ? p->charData->name : "");
    }
  }
}

void Move(PlayerRec* p) {
  if (p->posFreeze > 0) {
    --p->posFreeze;
    return;
  }
  for (int axis = 0; axis < 3; ++axis) p->pos[axis] += p->vel[axis];
}

void StopBelowOne(float* v) {
  // Friction merely scales the speed, so without this cut-off a sliding player would creep on for
  // a long time.
  if (UtilFloatToInt(*v) == 0) *v = 0.0f;
}

// 1 when the player landed (the state loop runs again).
bool Physics(PlayerRec* p) {
  switch (p->physics) {
    case kPhysicsStand:
      p->vel[0] *= ConstF(p, kCnstStandFriction);
      p->vel[2] *= ConstF(p, kCnstStandFriction);
      StopBelowOne(&p->vel[0]);
      StopBelowOne(&p->vel[2]);
      return false;
    case kPhysicsCrouch:
      p->vel[0] *= ConstF(p, kCnstCrouchFriction);
      return false;
    case kPhysicsAir:
      p->vel[1] += ConstF(p, kCnstYAccel);
      // Y grows downwards: a landing needs a falling speed and a position at or below the ground
      // at 0. Gravity was added after this tick's move, so it shows in the next one.
      if (p->stateNo == kStateHopBack || !(p->vel[1] > 0.0f && p->pos[1] >= 0.0f)) return false;
      PlayerStateSet(p, kStateLand);
      p->drawOffset[0] = 0;
      return true;
    default:
      return false;
  }
}

}  // namespace

void StandInPlayerUpdate(PlayerRec* p) {
  if (!p->isHelper || p->helperType == 1) {
    StateRunSpecial(p, -3, 3);
    StateRunSpecial(p, -2, 7);
  }
  if (!p->noKeyCtrl) StateRunSpecial(p, -1, 3);
  do {
    StateLoop(p);
    if (p->stateNo == kStateJumpStart && p->stateTime == 0) p->airJumpsLeft = p->consts.v[kCnstAirJumpNum].i;
    Move(p);
  } while (Physics(p));
  // Counted after the loop, so a state entered by landing still runs its first pass this tick.
  ++p->stateTime;
}

void StandInLogicTick() {
  GameState& g = *gGame;
  auto each = [&](auto visit) {
    // The last slot is read again at each step, so a player added further along during a pass is
    // visited in it.
    for (int32_t slot = UtilMax(g.firstSlot, 0); slot <= g.lastSlot && slot < kPlayerSlotMax; ++slot) {
      PlayerRec* p = g.slots[slot];
      if (p && p->enabled) visit(p);
    }
  };
  // A full pass of its own, so enemies are chosen before anyone moves.
  each([](PlayerRec* p) { p->nearestEnemy = PlayerNearestEnemyFind(p); });
  each([](PlayerRec* p) { PlayerControlTick(p); });
  each([](PlayerRec* p) { StandInPlayerUpdate(p); });
  each([](PlayerRec* p) {
    if (p->hitPause <= 0 && p->anim && p->anim->animSet) AnimPlayerTick(p->anim);
  });
  ++g.gameTick;
}
