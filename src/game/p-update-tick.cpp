// One tick of one player (PlayerUpdate), in its fixed order.
#include <cmath>

#include "game/common.h"
#include "game/explod.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/p-info.h"
#include "game/p-update-local.h"
#include "game/p-update.h"
#include "game/state-def.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/kbll-lib.h"
#include "lib/snd-lib.h"
#include "lib/util.h"

using namespace pupdate;

namespace {

// LoopCount tests the count before raising it, so changes 1 to 2501 pass and the 2502nd in one
// update is fatal.
constexpr int32_t kStateLoopMax = 2500;
constexpr int32_t kKeyEsc = 1;
constexpr int32_t kPhysicsStand = 1, kPhysicsCrouch = 2, kPhysicsAir = 3;
constexpr int32_t kAssertInvisible = 8;
constexpr int32_t kHitByAll = 4095;
constexpr int32_t kPauseNone = -1, kPausePause = 0, kPauseSuper = 1;
constexpr int32_t kGameTypeTraining = 3;
constexpr int32_t kStateLieDead = 5150;

int64_t Facing(const PlayerRec* p) { return p->facing; }

bool HeldThisTick(const PlayerRec* p) {
  // Slot 0 means unbound. The holder must have finished its own update this tick and still list
  // this player as a bound target, otherwise PlayerUpdate drops the binding before any state runs.
  const int32_t holderSlot = p->getHit.isBound;
  if (holderSlot < 1 || holderSlot > gGame->playerSlotCount || holderSlot >= kPlayerSlotMax) return false;
  const PlayerRec* holder = gGame->slots[holderSlot];
  if (!holder || !holder->enabled || holder->lastUpdateTick != gGame->gameTick) return false;
  const TargetEntry* entry = PlayerTargetEntryFind(holder->targets, p);
  return entry && TargetEntryLive(entry) == p && entry->boundThisTick != 0;
}

// Hit pause; true while the player is in it after this tick's count.
bool HitPauseStep(PlayerRec* p) {
  // Hit shake cancels both the running and the waiting pause, so a player being shaken is not also
  // held by a pause of its own.
  if (p->getHit.hitShakeTime > 0) p->hitPause = p->hitPausePending = 0;
  // A waiting pause replaces the running one and is counted down in the same tick. A pending 3
  // becomes 2, then 1, then 0, which gives two paused ticks; a pending 1 gives none.
  if (p->hitPausePending > 0) {
    p->hitPause = p->hitPausePending;
    p->hitPausePending = 0;
  }
  if (p->hitPause > 0) --p->hitPause;
  return p->hitPause > 0;
}

void HitOverridesAge(PlayerRec* p) {
  for (HitOverride& o : p->getHit.overrides) {
    // A time of -1 is an override without a time limit, so it must not be counted down.
    if (!o.active || o.time == -1) continue;
    if (--o.time <= 0) o.active = 0;
  }
}

void TickResets(PlayerRec* p) {
  // These defaults last one tick and are set before the states run, so a state has to renew its
  // setting each tick. During hit pause the reset is skipped and the last values stay.
  const int32_t bound = PlainHelper(p) ? 0 : 1;
  p->screenBound = p->cameraFollowX = p->cameraFollowY = p->playerPush = bound;
  p->drawScaleX = p->drawScaleY = 1.0f;
  p->angleDraw = 0;
  p->transType = -1;
  p->transAlphaSrc = 256;
  p->transAlphaDst = 0;
  p->widthEdgeFront = p->widthEdgeBack = p->widthPlayerFront = p->widthPlayerBack = 0;
  p->drawOffset[0] = p->drawOffset[1] = 0;
  p->visible = 1;
  // Taken before the states and Motion can move the player, so posPrev is where the tick began.
  for (int axis = 0; axis < 3; ++axis) p->posPrev[axis] = p->pos[axis];
}

// A helper that destroys itself in one of them leaves the rest unrun.
void SpecialStates(PlayerRec* p) {
  // A record that was already disabled on entry does not count as destroyed; what matters is the
  // change from enabled to disabled during a call.
  const int enabled = p->enabled;
  if (!PlainHelper(p)) {
    StateRunSpecial(p, -3, 3);
    if (enabled && !p->enabled) return;
    StateRunSpecial(p, -2, 7);
    if (enabled && !p->enabled) return;
  }
  if (!p->noKeyCtrl) StateRunSpecial(p, -1, 3);
}

// One more state change or go-back in this update. The count spans the
// whole update, so a state machine that never settles (a landing into a
// state that keeps falling, a ChangeState cycle) ends with the message.
void LoopCount(PlayerRec* p, int32_t* count) {
  if (*count > kStateLoopMax) {
    ErrFatalF("State machine stuck in loop (stopped after %i loops): %i for %s\n"
              "Check your states for infinite ChangeState loops.",
              kStateLoopMax, p->stateNo, p->charData ? p->charData->name : p->name);
  }
  ++*count;
}

void StateLoop(PlayerRec* p, int32_t* count) {
  // Each true result means the state changed, so the new state runs in the same tick. Holding the
  // key leaves the loop early, before the count reaches its limit.
  while (StateRunCurrent(p)) {
    LoopCount(p, count);
    if (KbKeyDown(kKeyEsc)) return;
  }
}

void GetHitStep(PlayerRec* p) {
  GetHitVars& g = p->getHit;
  if (p->moveType == kMoveHit) {
    // The offsets are one-time shifts: each is added to the position once and zeroed, so a second
    // pass through MoveStep in the same tick adds nothing.
    float* offsets[3] = {&g.xOff, &g.yOff, &g.zOff};
    for (int axis = 0; axis < 3; ++axis) {
      if (*offsets[axis] == 0.0f) continue;
      p->pos[axis] += *offsets[axis];
      *offsets[axis] = 0.0f;
    }
    if (g.hitShakeTime > 0) --g.hitShakeTime;
    if (g.damage != 0) {
      // Pending damage is taken here, with the subtraction in 64 bits so that it cannot overflow
      // before the clamp. It is zeroed even when PlayerLifeSetPlain leaves life as it was.
      PlayerLifeSetPlain(p, UtilClampInt(int64_t{p->life} - g.damage));
      g.damage = 0;
    }
    return;
  }
  // Outside a hit, each pass wipes what the last one left behind, unapplied damage included. It
  // also undoes the multiplier that FallDefence built up and refills the recovery time.
  g.damage = g.chainId = g.lastAttr = g.fall = g.fallCount = g.hitShakeTime = 0;
  g.lastAttacker = nullptr;
  g.fallShake.time = 0;
  g.recoverTime = ConstInt(p, kCnstLieDownTime);
  g.fallKill = 1;
  p->defenceMul = PlayerDefenceMulBase(p);
}

void LastHitClear(PlayerRec* p) {
  p->getHit.chainId = 0;
  p->getHit.lastAttacker = nullptr;
  p->getHit.lastAttr = 0;
}

void FallDefence(PlayerRec* p) {
  // The factor compounds with each fall: with a constant of 0.5, two falls leave a quarter of the
  // base multiplier, until a reset to the base.
  p->defenceMul *= ConstFloat(p, kCnstFallDefenceMul);
  ++p->getHit.fallCount;
}

// Set directly: no warning, and the previous state is the one left.
void StateSetDirect(PlayerRec* p, int32_t stateNo) {
  // Unlike PlayerStateSet, this does not raise stateChanges or look the state up.
  p->prevStateNo = p->stateNo;
  p->stateNo = stateNo;
  p->stateTime = 0;
}

// The end of guarding; true when it left the state. An action that lasts
// forever never ends it, and a lying player has no way out of it.
bool GuardEnd(PlayerRec* p) {
  p->guarding = 1;
  p->defenceMul = PlayerDefenceMulBase(p);
  // Without an animation set the total is -1, which is handled like an endless action. With a
  // total of 12, the state is left once stateTime reaches 12.
  const int32_t total = p->anim && p->anim->animSet ? AnimPlayerActionTime(p->anim) : -1;
  if (total < 0 || p->stateTime < total) return false;
  switch (p->stateType) {
    case kStateTypeStand: StateSetDirect(p, 0); break;
    case kStateTypeCrouch: PlayerStateSet(p, 11); break;
    case kStateTypeAir: PlayerStateSet(p, 51); break;
    default: return false;
  }
  LastHitClear(p);
  return true;
}

void LieDown(PlayerRec* p) {
  GetHitVars& g = p->getHit;
  if (p->stateTime == 0) {
    // Tested before FallDefence raises fallCount, so a first fall keeps its full time, while a
    // later one halves it, for example from 60 to 30.
    if (g.fallCount > 0) g.recoverTime >>= 1;
    FallDefence(p);
  }
  // For the last 10 ticks of recovery the mask has no bits set. The time of -1 keeps it so,
  // because HitByTimers restores the mask at 0 and counts down above 0.
  if (g.recoverTime <= 10) {
    g.hitBy1 = 0;
    g.hitBy1Time = -1;
  }
}

bool LyingStill(PlayerRec* p) {
  GetHitVars& g = p->getHit;
  if (g.recoverTime > 0) --g.recoverTime;
  // A dead player stays down whatever the timer says. The stateTime test gives the state at least
  // one full tick, even when recoverTime was already 0 on entry.
  if (g.recoverTime > 0 || !p->alive || p->stateTime <= 0) return false;
  g.recoverTime = ConstInt(p, kCnstLieDownTime);
  PlayerStateSet(p, 5120);
  return true;
}

// The rules the engine keeps for the common states; true when the update
// goes back to the state loop.
bool StateRules(PlayerRec* p) {
  const int32_t n = p->stateNo;
  // Bookkeeping raises stateTime at the end of the tick, so 0 marks the first pass in a state,
  // where one-time effects such as refilling air jumps belong.
  const bool entry = p->stateTime == 0;
  if (n == 40) {
    if (entry) p->airJumpsLeft = ConstInt(p, kCnstAirJumpNum);
  } else if (n == 120 || (n >= 150 && n <= 155)) {
    p->guarding = 1;
  } else if (n >= 130 && n <= 132) {
    p->guarding = 1;
    p->defenceMul = PlayerDefenceMulBase(p);
  } else if (n == 140) {
    return GuardEnd(p);
  } else if (n == 5070) {
    if (entry) FallDefence(p);
  } else if (n == 5100) {
    LieDown(p);
  } else if (n == 5110) {
    return LyingStill(p);
  } else if (n == 5120) {
    if (entry) p->defenceMul = PlayerDefenceMulBase(p);
    // Repeated on every tick of the state, while the multiplier is restored on entry alone.
    LastHitClear(p);
  } else if (n == 5200 || n == 5210) {
    if (entry) p->defenceMul = PlayerDefenceMulBase(p);
  }
  return false;
}

void CornerPush(PlayerRec* p) {
  if (p->cornerPushTime == 0 || gGame->pauseOwner == kPauseSuper) return;
  // The push is applied before it decays. With speed 4, decay 0.5, minimum 1 and a negative time,
  // the player moves 4, 2 and 1, then the speed of 0.5 ends the push.
  p->pos[0] += p->cornerPushVel[0];
  p->pos[1] += p->cornerPushVel[1];
  p->cornerPushVel[0] *= p->cornerPushDecay[0];
  p->cornerPushVel[1] *= p->cornerPushDecay[1];
  if (std::fabs(p->cornerPushVel[0]) < p->cornerPushMin) p->cornerPushTime = 0;
  // A negative time is not counted down, so such a push ends through the minimum speed alone.
  if (p->cornerPushTime > 0) --p->cornerPushTime;
  if (p->cornerPushTime == 0) p->cornerPushVel[0] = p->cornerPushVel[1] = 0.0f;
}

void Motion(PlayerRec* p) {
  // A freeze tick replaces the velocity step but leaves the velocity intact. The corner push still
  // moves a frozen player.
  if (p->posFreeze > 0) {
    --p->posFreeze;
  } else {
    for (int axis = 0; axis < 3; ++axis) p->pos[axis] += p->vel[axis];
  }
  CornerPush(p);
}

// Below one pixel a tick the player stops (NaN included).
void StopBelowOne(float* v) {
  // Any comparison with NaN is false, so the negated form catches it where a plain "less than"
  // would let it through.
  if (!(std::fabs(*v) >= 1.0f)) *v = 0.0f;
}

// Friction and gravity; true when the player landed (the update goes back
// to the state loop).
bool Physics(PlayerRec* p) {
  switch (p->physics) {
    case kPhysicsStand: {
      const float friction = ConstFloat(p, kCnstStandFriction);
      p->vel[0] *= friction;
      p->vel[2] *= friction;
      StopBelowOne(&p->vel[0]);
      StopBelowOne(&p->vel[2]);
      return false;
    }
    case kPhysicsCrouch:
      // Crouching slows x alone and has no cut-off, so the speed shrinks without being snapped to
      // 0.
      p->vel[0] *= ConstFloat(p, kCnstCrouchFriction);
      return false;
    case kPhysicsAir:
      p->vel[1] += ConstFloat(p, kCnstYAccel);
      // Y grows downward and the ground is at 0. Testing for downward speed keeps a jump that
      // starts at y 0 from counting as a landing at once; state 105 is exempt.
      if (p->stateNo == 105 || !(p->vel[1] > 0.0f && p->pos[1] >= 0.0f)) return false;
      PlayerStateSet(p, 52);
      p->drawOffset[0] = 0;
      return true;
    default:
      return false;
  }
}

void KoSound(const PlayerRec* p, int32_t volumeDrop) {
  const CharData* cd = p->charData;
  if (!cd || !cd->sounds) return;
  SndPlayAtX(-1, UtilFloatToInt(p->screenX), cd->sounds, 11, 0, UtilClampInt(int64_t{cd->volume} - volumeDrop));
}

void Ko(PlayerRec* p) {
  if (!gGame->globalAssert[kGlobalAssertNoKoSnd]) {
    // The player's own sound on that key is stopped first, so that it does not run on under the KO
    // cry.
    SndStopKey(SndPlayerKey(p->slot, 0, gGame->playerSlotCount));
    KoSound(p, 0);
  }
  // Clearing alive keeps PlayerUpdate from calling Ko again next tick. Dead runs right after it in
  // this tick, so koTime is already 1 when the tick ends.
  p->alive = 0;
  p->koTime = 0;
  p->ctrl = 0;
  // A player already in a hit keeps its state and velocities; one that dies otherwise, say by
  // losing life while idle, is put into a fall.
  if (p->moveType != kMoveHit) {
    PlayerStateSet(p, 5030);
    p->getHit.xVel = -2.8f;
    p->getHit.yVel = -3.5f;
    p->getHit.fall = 1;
  }
  PlayerTargetsDrop(p, nullptr);
  ExplodRemoveOnGetHit(gGame->explods, p->id);
}

int32_t PartnerSlot(int32_t slot) {
  switch (slot) {
    case 1: return 3;
    case 3: return 1;
    case 2: return 4;
    case 4: return 2;
    default: return 0;
  }
}

void Dead(PlayerRec* p) {
  ++p->koTime;
  if (ConstInt(p, kCnstKoEcho) != 0 && !gGame->globalAssert[kGlobalAssertNoKoSnd]) {
    // The echoes repeat the cry 20 and 50 ticks into the KO, with the volume lowered by 60 and
    // then 120.
    if (p->koTime == 20) KoSound(p, 60);
    if (p->koTime == 50) KoSound(p, 120);
  }
  const int32_t partner = PartnerSlot(p->slot);
  // Without a partner the body keeps its push and its hold on screen and camera. In a pair it
  // gives them up so the partner can fight on freely.
  if (partner == 0 || !gGame->slots[partner]) return;
  p->playerPush = 0;
  if (PlayerLieDeadTime(p) >= 10) p->screenBound = p->cameraFollowX = p->cameraFollowY = 0;
}

void HitByTimers(GetHitVars& g) {
  // The mask is restored on the tick that finds 0: a time of 2 becomes 1, then 0, and the third
  // call opens the mask. Negative times are left alone.
  if (g.hitBy1Time == 0) g.hitBy1 = kHitByAll;
  else if (g.hitBy1Time > 0) --g.hitBy1Time;
  if (g.hitBy2Time == 0) g.hitBy2 = kHitByAll;
  else if (g.hitBy2Time > 0) --g.hitBy2Time;
}

// A dead player blinks out while it lies, in ever shorter flashes.
void LeaveBlink(PlayerRec* p) {
  const int32_t t = PlayerLieDeadTime(p);
  const int32_t s = p->stateTime;
  // Tested from longest to shortest. From 60 ticks it shows 4 of every 8, from 90 it shows 2 of 4,
  // from 120 one of 4, from 150 one of 8, and from 180 none.
  if (t >= 180) p->visible = 0;
  else if (t >= 150) p->visible = s % 8 == 1;
  else if (t >= 120) p->visible = s % 4 == 1;
  else if (t >= 90) p->visible = (s & 2) != 0;
  else if (t >= 60) p->visible = (s & 4) != 0;
}

void Training(PlayerRec* p) {
  if (PlayerLieDeadTime(p) >= 90) {
    StateSetDirect(p, 5120);
    // Bookkeeping adds 1 right after this, so the state begins the next tick at 0 and StateRules
    // sees it as an entry.
    p->stateTime = -1;
    p->life = p->lifeMax;
    p->getHit.xVelAdd = p->getHit.yVelAdd = 0;
    p->alive = 1;
  }
  if (p->idleTime > 30) PlayerPowerSet(p, p->powerMaxRef ? *p->powerMaxRef : p->powerMax);
  if (p->idleTime > 60) PlayerLifeSetPlain(p, p->lifeMax);
}

void Bookkeeping(PlayerRec* p) {
  GetHitVars& g = p->getHit;
  if (gGame->gameTypeRule == 1 && !p->alive && p->stateNo == kStateLieDead) LeaveBlink(p);
  p->idleTime = p->moveType == kMoveIdle ? p->idleTime + 1 : 0;
  if (gGame->gameType == kGameTypeTraining) Training(p);
  ++p->stateTime;
  if (p->moveContact != 0) ++p->moveContactTime;
  // The count stops at -1 and waits while hit shake lasts.
  if (g.hitTime >= 0 && g.hitShakeTime == 0) --g.hitTime;
  if (g.fall && p->moveType == kMoveHit) ++g.fallTime;
  g.getHitTicks = p->moveType == kMoveHit ? 0 : g.getHitTicks + 1;
  // Each move allowance is used up by its own kind of pause. Being hit while no pause runs cancels
  // both.
  if (gGame->pauseOwner == kPausePause) {
    if (p->pauseMoveTime > 0) --p->pauseMoveTime;
  } else if (gGame->pauseOwner == kPauseSuper) {
    if (p->superMoveTime > 0) --p->superMoveTime;
  } else if (gGame->pauseOwner == kPauseNone && p->moveType == kMoveHit) {
    p->pauseMoveTime = p->superMoveTime = 0;
  }
  // The x constant is mirrored by facing. TickResets zeroed the offset earlier in the tick, so
  // adding here does not pile up from tick to tick.
  p->drawOffset[0] = UtilClampInt(int64_t{p->drawOffset[0]} + Facing(p) * ConstInt(p, kCnstDrawOffsetX));
  p->drawOffset[1] = UtilClampInt(int64_t{p->drawOffset[1]} + ConstInt(p, kCnstDrawOffsetY));
}

void HoldTargets(PlayerRec* p) {
  SlotArray* targets = p->targets;
  if (!targets) return;
  for (int32_t slot = 0; slot < targets->capacity; ++slot) {
    if (!targets->slots[slot].used) continue;
    TargetEntry* e = ArrayOf<TargetEntry>::At(targets, slot);
    // Saved before the countdown below, so a bind in its last tick, going from 1 to 0, still
    // counts as held in HeldThisTick.
    e->boundThisTick = e->bindTime;
    PlayerRec* t = TargetEntryLive(e);
    if (!t || t->moveType != kMoveHit || e->bindTime == 0) continue;
    t->pos[0] = p->pos[0] + static_cast<float>(Facing(p) * e->bindOffset[0]);
    t->pos[1] = p->pos[1] + static_cast<float>(e->bindOffset[1]);
    t->pos[2] = p->pos[2] + static_cast<float>(e->bindOffset[2]);
    for (int axis = 0; axis < 3; ++axis) t->vel[axis] = p->vel[axis];
    t->getHit.xOff = t->getHit.yOff = t->getHit.zOff = 0.0f;
    t->getHit.isBound = p->slot;
    // The target has been placed and given the holder's velocity; this freeze makes its next
    // Motion skip that velocity instead of drifting off the holder.
    if (t->posFreeze < 1) t->posFreeze = 1;
    // A negative bind time is not counted down, so that bind has no time limit of its own.
    if (e->bindTime > 0) --e->bindTime;
  }
}

// Steps 9 to 14 of the update, from the get-hit values to physics; true
// when a built-in rule or a landing sends it back to the state loop.
bool MoveStep(PlayerRec* p) {
  GetHitStep(p);
  if (p->facingRequest != 0 && p->facingRequest != p->facing) PlayerTurn(p);
  p->facingRequest = 0;
  if (p->assertFlags[kAssertInvisible]) p->visible = 0;
  // The new state must run before any movement, so Motion and Physics wait for the next pass.
  if (StateRules(p)) return true;
  Motion(p);
  return Physics(p);
}

}  // namespace

void PlayerUpdate(PlayerRec* p) {
  UTIL_ASSERT(p);
  // A frozen player also keeps its old lastUpdateTick, so targets it held stop counting as held.
  if (p->frozen) return;
  const bool hitPause = HitPauseStep(p);
  HitOverridesAge(p);
  if (p->getHit.isBound && !HeldThisTick(p)) p->getHit.isBound = 0;
  if (!hitPause) TickResets(p);
  // A helper that destroyed itself has no sprites or slot left: the rest
  // of its tick is skipped.
  const int enabled = p->enabled;
  const auto gone = [&] { return enabled && !p->enabled; };
  SpecialStates(p);
  if (gone()) return;
  int32_t loops = 0;
  StateLoop(p, &loops);
  if (gone()) return;
  if (!hitPause) {
    while (MoveStep(p)) {
      LoopCount(p, &loops);
      StateLoop(p, &loops);
      if (gone()) return;
    }
    if (p->life <= 0 && p->alive && !gGame->globalAssert[kGlobalAssertNoKo]) Ko(p);
    if (!p->alive) Dead(p);
    HitByTimers(p->getHit);
    Bookkeeping(p);
  }
  // From here on the steps run during hit pause too. The position is clamped before the camera and
  // screen position use it, and targets are placed last, from the final position.
  PlayerStageBoundClamp(p);
  CameraUpdate();
  PlayerScreenPosUpdate(p);
  ++p->projContactTime;
  HoldTargets(p);
  // Written at the very end, so an update that returned early does not count as done in
  // HeldThisTick.
  p->lastUpdateTick = gGame->gameTick;
}
