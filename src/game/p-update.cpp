/*
 * Resets a player for a round, switches player slots on and off, and changes state, life, power,
 * facing and animation under shared rules. PlayerReset clears the record group by group through
 * the local helpers, and its order matters: constants give the limits first, and the drawing reset
 * comes before the first action starts. Players on a side share the power gauge of that side's
 * leader through pointers. Slot changes keep an enabled count and a first and last slot in the
 * game state, checked against the slots themselves. The setters clamp their values and look at the
 * round phase before writing.
 */
#include "game/p-update.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "game/afterimg.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/p-make.h"
#include "game/proj-list.h"
#include "game/state-def.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/text-ring.h"
#include "lib/util.h"

namespace {

// The index is not checked here, so callers must pass a valid constant index.
int32_t ConstInt(const PlayerRec* p, int32_t index) { return p->consts.v[index].i; }

void Warn(PlayerRec* p, const char* message) { WarnPlayer(p, message); }

PlayerRec* SideLeader(PlayerRec* p) {
  // The leader of side 1 sits in slot 1 and that of side 2 in slot 2. A player on no such side, or
  // whose leader slot is empty, leads itself.
  if ((p->teamSide == 1 || p->teamSide == 2) && gGame && gGame->slots[p->teamSide]) return gGame->slots[p->teamSide];
  return p;
}

// Slot numbers run from 0 up to and including playerSlotCount, so arrays indexed by slot need one
// entry more.
int32_t SlotArrayLength() { return gGame ? gGame->playerSlotCount + 1 : 1; }

void ResetGetHit(PlayerRec* p) {
  // The assignment below overwrites the whole struct, so the pointer to the serial array is kept
  // aside and put back; otherwise the array would be lost.
  int32_t* serials = p->getHit.lastHitSerials;
  p->getHit = GetHitVars{};
  p->getHit.lastHitSerials = serials;
  p->getHit.hitBy1 = 4095;
  p->getHit.hitBy2 = 4095;
  p->getHit.yAccel = 0.35f;
  p->getHit.recoverTime = ConstInt(p, kCnstLieDownTime);
  p->getHit.fallXVel = -32760.0f;
  p->getHit.fallYVel = -4.5f;
  // Both arrays must have room for this many entries, one for each slot.
  const int32_t n = SlotArrayLength();
  for (int32_t i = 0; i < n; ++i) {
    if (serials) serials[i] = -1;
    if (p->hitCheck) p->hitCheck[i] = 0;
  }
}

void ResetStateFields(PlayerRec* p) {
  p->customStateSet = nullptr;
  p->customStateOwner = -1;
  p->stateNo = 0;
  p->prevStateNo = 0;
  std::memset(p->persistCounters, 0, sizeof p->persistCounters);
  p->stateTime = 0;
  p->stateType = 1;
  p->moveType = 0;
  p->physics = 1;
  p->ctrl = 1;
  p->guarding = 0;
  p->idleTime = 0;
  p->hitPause = p->hitPausePending = 0;
  p->posFreeze = 0;
  p->alive = 1;
  p->koTime = 0;
  // Not updated yet: the first tick's second update pass must take it, and
  // a holder that never ran must not count as updated on tick 0.
  p->lastUpdateTick = -1;
  p->moveContact = p->moveContactTime = 0;
  p->stateValid = 1;
}

void ResetVariables(PlayerRec* p) {
  // Variables from the persist index upward survive the reset: an index of 10 clears 0 to 9. The
  // clamp keeps a bad constant from running outside the array. System variables have no such share
  // and are cleared whole.
  const int32_t ints = UtilMax(0, UtilMin(ConstInt(p, kCnstIntPersistIndex), kVarCount));
  const int32_t floats = UtilMax(0, UtilMin(ConstInt(p, kCnstFloatPersistIndex), kFVarCount));
  for (int32_t i = 0; i < ints; ++i) p->var[i] = 0;
  for (int32_t i = 0; i < floats; ++i) p->fvar[i] = 0.0f;
  std::memset(p->sysVar, 0, sizeof p->sysVar);
  std::memset(p->sysFVar, 0, sizeof p->sysFVar);
}

void ResetPlacement(PlayerRec* p) {
  // Position is not touched here, so whoever resets a player has to place it separately.
  p->facing = 1;
  p->facingRequest = 0;
  p->visible = 1;
  std::memset(p->vel, 0, sizeof p->vel);
  p->drawOffset[0] = p->drawOffset[1] = 0;
  p->sprPriority = 0;
  p->airJumpsLeft = 0;
  p->pauseMoveTime = p->superMoveTime = 0;
  p->screenBound = 1;
  p->widthEdgeFront = p->widthEdgeBack = p->widthPlayerFront = p->widthPlayerBack = 0;
  std::memset(p->assertFlags, 0, sizeof p->assertFlags);
  p->projContactId = p->projContactKind = p->projContactTime = 0;
  p->cornerPushVel[0] = p->cornerPushVel[1] = 0.0f;
  p->cornerPushMin = 0.0f;
  p->cornerPushTime = 0;
  // A decay of 1 leaves a push at its full speed until a controller gives another value.
  p->cornerPushDecay[0] = p->cornerPushDecay[1] = 1.0f;
}

void ResetDrawing(PlayerRec* p) {
  p->depthScale = 0.0f;
  p->screenX = p->screenY = 0.0f;
  p->angle = 0.0f;
  p->angleDraw = 0;
  p->drawScaleX = p->drawScaleY = 1.0f;
  p->screenPosKey = -32000;
  p->transType = -1;
  p->transAlphaSrc = 256;
  p->transAlphaDst = 0;
  PlayerAfterImageStop(p);
  p->moveHitCount = p->hitCount = p->uniqHitCount = 0;
  p->animSetOverride = nullptr;
}

void Bind(PlayerRec* p, AnimSet* set) {
  // Rebinding the same set must leave the running action alone. A different set makes the current
  // action meaningless, hence the cleared hasAction.
  if (p->anim->animSet == set) return;
  p->anim->animSet = set;
  p->anim->hasAction = 0;
}

void ActionStart(PlayerRec* p, AnimSet* set, int32_t action) {
  UTIL_ASSERT(p && p->anim && set);
  // Has to be read before Bind, which makes the two sets equal.
  const bool rebound = p->anim->animSet != set;
  Bind(p, set);
  if (AnimPlayerActionSet(p->anim, 0, action)) {
    AnimPlayerRestart(p->anim);
    p->invalidAction = 0;
    return;
  }
  // A new set invalidates the old action's index: start over in the set.
  if (rebound) AnimPlayerRestart(p->anim);
  // The failed action is flagged and reported, and the call still returns normally. With an
  // unchanged set, the player is not restarted here.
  p->invalidAction = 1;
  char message[64];
  std::snprintf(message, sizeof message, "Changed to invalid action %i", action);
  Warn(p, message);
}

// Fast-forwards to element elem (from 1); when it cannot be reached the
// action alone starts.
void ActionElemStart(PlayerRec* p, AnimSet* set, int32_t action, int32_t elem) {
  UTIL_ASSERT(p && p->anim && set);
  const bool rebound = p->anim->animSet != set;
  Bind(p, set);
  // Scripts count elements from 1 and the animation player from 0, so element 1 is passed as 0.
  // Values below 1 go straight to the fallback.
  if (elem >= 1 && AnimPlayerActionElemSet(p->anim, 0, action, elem - 1)) {
    p->invalidAction = 0;
    return;
  }
  if (AnimPlayerActionSet(p->anim, 0, action)) {
    AnimPlayerRestart(p->anim);
    // The action itself exists, so it is not marked invalid; the warning concerns the element
    // alone.
    p->invalidAction = 0;
    WarnPlayerF(p, "Changed to invalid animelem %i within action %i", {FmtArg::Int(elem), FmtArg::Int(action)});
    return;
  }
  if (rebound) AnimPlayerRestart(p->anim);
  p->invalidAction = 1;
  WarnPlayerF(p, "Changed to invalid action %i", {FmtArg::Int(action)});
}

constexpr int32_t kRoundPhaseFight = 2, kRoundPhaseOver = 3, kRoundPhaseEnd = 4;
constexpr int32_t kAssertNoAutoTurn = 3;
constexpr int32_t kHelperTypePlayer = 1;

// Life stays as it is for a live player late in the over phase.
bool LifeFrozen(const PlayerRec* p) {
  // A dead player is exempt, so its life can still be changed in this phase.
  return gGame && gGame->roundPhase == kRoundPhaseOver && p->alive && gGame->phaseTimer >= gGame->fight.overHitTime;
}

int32_t LifeClamp(const PlayerRec* p, int32_t life) { return UtilMax(0, UtilMin(life, p->lifeMax)); }

void KoRecord(const PlayerRec* p) {
  const PlayerRec* attacker = p->getHit.lastAttacker;
  if (attacker) {
    // The last attacker decides the icon. Without one the player caused its own defeat, and the
    // win goes to the other side: 3 - 1 gives 2, and 3 - 2 gives 1.
    RoundWinIconFromKo(p->teamSide, attacker->teamSide, p->getHit.lastAttr);
  } else if (p->teamSide == 1 || p->teamSide == 2) {
    RoundWinIconSet(3 - p->teamSide, 0, kIconSuicide);
  }
}

void CommandsReset(PlayerRec* p) {
  p->cmdBuf = CommandBuffer{};
  p->inputHistory = InputHistory{};
  p->noKeyCtrl = p->cmdDisabled = 0;
  // Points back at the character's own commands, in case the player was using another's list when
  // the round ended.
  p->cmdList = &p->charData->commands;
  CmdActiveClearFlags(&p->cmdActive);
  CmdActiveClearTicks(&p->cmdActive);
  CmdBufSetFlip(&p->cmdBuf, 0);
}

bool EnabledCountMatches(int32_t* counted) {
  int32_t n = 0;
  // Counts the slots afresh, so PlayerEnableSet can compare the stored count with the truth before
  // and after its change.
  for (int32_t i = 0; i <= gGame->playerSlotCount && i < kPlayerSlotMax; ++i) {
    if (gGame->slots[i] && gGame->slots[i]->enabled) ++n;
  }
  *counted = n;
  return n == gGame->enabledCount;
}

bool SlotLive(int32_t slot) { return gGame->slots[slot] && gGame->slots[slot]->enabled; }

}  // namespace

float PlayerDefenceMulBase(const PlayerRec* p) {
  const int32_t defence = ConstInt(p, kCnstDataDefence);
  // A defence of 200 gives 0.5, so damage is halved. Zero or less gives 1 and avoids the division.
  return defence > 0 ? 100.0f / static_cast<float>(defence) : 1.0f;
}

void PlayerReset(PlayerRec* p) {
  if (!p || !p->charData) return;
  PlayerRec* leader = SideLeader(p);
  p->frozen = 0;
  const int32_t lifeOption = gGame ? gGame->options.Life : 100;
  // Life bars and the round's scores divide by lifeMax, and the life clamp
  // needs max >= min.
  p->lifeMax = UtilMax(1, UtilClampInt(int64_t{lifeOption} * ConstInt(p, kCnstDataLife) / 100));
  p->life = p->lifeShown = p->lifeRed = p->lifeMax;
  p->powerMax = UtilMax(0, ConstInt(p, kCnstDataPower));
  // Teammates read and write the leader's gauge through these pointers, so their own power field
  // is not the one in use.
  p->powerRef = &leader->power;
  p->powerMaxRef = &leader->powerMax;
  p->attackMul = static_cast<float>(ConstInt(p, kCnstDataAttack)) * 0.01f;
  p->defenceMul = PlayerDefenceMulBase(p);
  p->power = p->powerShown = 0;
  ResetPlacement(p);
  ProjListClear(p->projList);
  if (p->targets) ArrayClear(p->targets);
  CommandsReset(p);
  ResetStateFields(p);
  ResetVariables(p);
  ResetGetHit(p);
  p->hitDef = HitDef{};
  ResetDrawing(p);
  // Comes after ResetDrawing, which drops any animation override, so action 0 starts from the
  // character's own set.
  if (p->anim && p->charData->anims) PlayerActionSet(p, 0);
  PalFxInit(&p->palFx);
  AiStateReset(&p->ai);
  p->bind = BindToState{};
  p->nearestEnemy = p->lastEnemy = nullptr;
  // PlayerActionSet may have just raised this flag for a missing action 0; the round starts with
  // it cleared.
  p->invalidAction = 0;
  if (p->clipboard) TextRingClear(p->clipboard);
}

void PlayerEnableSet(int32_t slot, int32_t enabled) {
  const int32_t h = gGame->playerSlotCount;
  if (slot < 0 || slot > h || slot >= kPlayerSlotMax) {
    ErrFatalF("PlayerEnableSet: pidx out of range %i %i", slot, h);
  }
  int32_t counted = 0;
  if (!EnabledCountMatches(&counted)) {
    ErrFatalF("PlayerEnableSet: count does not match enabled %i != %i", counted, gGame->enabledCount);
  }
  PlayerRec* p = gGame->slots[slot];
  UTIL_ASSERT(p);
  // Brought to 0 or 1 so that the comparison with the stored flag holds for any non-zero argument.
  enabled = enabled ? 1 : 0;
  if (p->enabled == enabled) return;
  int32_t& n = gGame->enabledCount;
  int32_t& first = gGame->firstSlot;
  int32_t& last = gGame->lastSlot;
  if (enabled) {
    // With nobody enabled the old bounds mean nothing, so both start at this slot instead of being
    // widened.
    if (n == 0) {
      first = last = slot;
    } else {
      first = UtilMin(first, slot);
      last = UtilMax(last, slot);
    }
  } else if (n == 1) {
    // A last slot below the first makes a loop from first to last run zero times.
    first = 0;
    last = -1;
  } else {
    // The player leaving is skipped as though already disabled.
    p->enabled = 0;
    // The bounds move inward past empty or disabled slots. With 1, 2 and 5 enabled, removing 1
    // moves first to 2, and removing 5 moves last to 2.
    if (slot == first) {
      while (first < last && !SlotLive(first)) ++first;
    }
    if (slot == last) {
      while (last > first && !SlotLive(last)) --last;
    }
  }
  p->enabled = enabled;
  n += enabled ? 1 : -1;
  if (n < 0 || n > h) ErrFatalF("PlayerEnableSet: out of range %i %i", n, h);
  if (!EnabledCountMatches(&counted)) {
    ErrFatalF("PlayerEnableSet end: count does not match enabled %i != %i", counted, n);
  }
}

int PlayerStateSet(PlayerRec* p, int32_t stateNo) {
  // While the player is in another's states, numbers are looked up in that set, so the same number
  // can mean a different state.
  const StateDefTable* set = p->customStateSet ? p->customStateSet : p->stateSet;
  // State 0 counts as existing without a lookup, so going there gives no warning.
  const int exists = stateNo == 0 || StateDefFind(set, stateNo) != nullptr;
  const int32_t previous = p->stateNo;
  p->prevStateNo = previous;
  p->stateNo = stateNo;
  p->stateTime = 0;
  ++p->stateChanges;
  if (!exists) {
    char message[96];
    std::snprintf(message, sizeof message, "changed to invalid state %i (from state %i)\n", stateNo, previous);
    WarnPlayerText(p->name, p->id, previous, message);
  }
  return exists;
}

void PlayerPowerSet(PlayerRec* p, int32_t power) {
  if (gGame && (gGame->roundPhase == kRoundPhaseOver || gGame->roundPhase == kRoundPhaseEnd)) return;
  // The limit is read through the leader as well, so it fits the gauge being written and not the
  // caller's own constant.
  int32_t* target = p->powerRef ? p->powerRef : &p->power;
  const int32_t max = p->powerMaxRef ? *p->powerMaxRef : p->powerMax;
  *target = UtilMax(0, UtilMin(power, max));
}

int32_t PlayerPowerGet(const PlayerRec* p) { return p->powerRef ? *p->powerRef : p->power; }

void PlayerLifeSetPlain(PlayerRec* p, int32_t life) {
  if (LifeFrozen(p)) return;
  p->life = LifeClamp(p, life);
}

void PlayerLifeSet(PlayerRec* p, int32_t life) {
  if (LifeFrozen(p)) return;
  p->life = LifeClamp(p, life);
  // Applied after the clamp, so a loss that would kill such a helper leaves it at 1, and the KO
  // test below does not see it.
  if (p->isHelper && p->helperType != kHelperTypePlayer && p->life <= 0) p->life = 1;
  if (p->life <= 0 && !p->isHelper && gGame && gGame->roundPhase == kRoundPhaseFight) KoRecord(p);
}

void PlayerAutoTurn(PlayerRec* p, const PlayerRec* enemy) {
  if (!enemy || !(p->ctrl || (gGame && gGame->roundPhase >= kRoundPhaseOver))) return;
  // The product is positive when the enemy is behind: at x 100 facing 1 with the enemy at 60 it is
  // 40, so the player turns. At equal x it stays as it is.
  if ((p->pos[0] - enemy->pos[0]) * static_cast<float>(p->facing) <= 0.0f) return;
  if (p->assertFlags[kAssertNoAutoTurn]) return;
  PlayerTurn(p);
  const int32_t action = p->stateType == 1 ? 5 : p->stateType == 2 ? 6 : -1;
  // Goes past ActionStart, so a missing turning action leaves invalidAction unchanged.
  if (action >= 0 && p->anim && p->anim->animSet) AnimPlayerActionSet(p->anim, 0, action);
}

void PlayerTurn(PlayerRec* p) {
  p->facing = -p->facing;
  // Must follow each change of facing made here, or forward and back would be read the wrong way
  // round in commands.
  CmdBufSetFlip(&p->cmdBuf, p->facing == -1 ? 1 : 0);
}

void PlayerActionSet(PlayerRec* p, int32_t action) {
  UTIL_ASSERT(p && p->charData);
  // With an override in force, the set already bound to the animation player is kept, so the
  // number selects from the borrowed animations.
  AnimSet* set = p->animSetOverride ? p->anim->animSet : p->charData->anims;
  ActionStart(p, set, action);
}

void PlayerOwnActionSet(PlayerRec* p, int32_t action) {
  UTIL_ASSERT(p && p->charData);
  // Ignores the override and rebinds to the character's own set, though it leaves animSetOverride
  // itself in place.
  ActionStart(p, p->charData->anims, action);
}

void PlayerActionElemSet(PlayerRec* p, int32_t action, int32_t elem) {
  UTIL_ASSERT(p && p->charData);
  AnimSet* set = p->animSetOverride ? p->anim->animSet : p->charData->anims;
  ActionElemStart(p, set, action, elem);
}

void PlayerOwnActionElemSet(PlayerRec* p, int32_t action, int32_t elem) {
  UTIL_ASSERT(p && p->charData);
  ActionElemStart(p, p->charData->anims, action, elem);
}
