/*
 * Arms attacks, changes what a hit has stored in getHit, and acts on the players in the target
 * list or the one a helper is bound to. The target handlers read their parameters once from the
 * running player and then hand a visitor to EachMatching, which picks the entries; TargetDrop
 * walks the list itself because it removes entries and filters differently. HitDefArm and
 * Projectile draw on the same serial counter in gGame and scale damage through DamageScaled.
 * Handlers that need a parameter block do nothing when it is null.
 */
#include "game/sctrl-hit.h"

#include <cstdint>

#include "game/char-consts.h"
#include "game/common.h"
#include "game/afterimg.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/hitdef.h"
#include "game/p-ai.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/proj-list.h"
#include "game/sctrl-run.h"
#include "game/sctrl.h"
#include "game/spawn-block.h"
#include "game/state-def.h"
#include "game/state-i.h"
#include "lib/array.h"
#include "lib/util.h"

namespace {

// An exact comparison is right here, because kParamNoFloat is a marker and not a computed value.
bool Given(float value) { return value != kParamNoFloat; }
float Facing(const PlayerRec* p) { return static_cast<float>(p->facing); }

// damage x attackMul rounded half up (0.5 added, truncated toward zero); a
// damage of 1 or more keeps at least 1.
int32_t DamageScaled(int32_t damage, float attackMul) {
  // 25 at 0.5 is 12.5 and gives 13. 1 at 0.2 comes to 0.7, truncates to 0 and is raised to 1. A
  // damage of 0 stays 0.
  const int32_t scaled = UtilFloatToInt(static_cast<double>(damage) * attackMul + 0.5);
  return damage >= 1 && scaled == 0 ? 1 : scaled;
}

// ---- Hit and get-hit controllers ----

void HitBy(PlayerRec* p, const SCtrlRec* c) {
  const int32_t bits = SCtrlFlag(p, c, 0);
  const int32_t time = SCtrlInt(p, c, 1);
  GetHitVars& g = p->getHit;
  // There are two independent slots, and a run replaces the bits and time of just one, so the
  // other keeps running.
  if (SCtrlFlag(p, c, 2)) {
    g.hitBy2 = bits;
    g.hitBy2Time = time;
  } else {
    g.hitBy1 = bits;
    g.hitBy1Time = time;
  }
}

void HitDefArm(PlayerRec* p, const SCtrlRec* c, bool reversal) {
  const auto* block = static_cast<const HitDefBlock*>(c->block);
  if (!block) return;
  HitDef& h = p->hitDef;
  // Both are saved before HitDefEval, which fills the same record in place; the code below needs
  // the earlier values.
  const int32_t guardDist = h.guardDist;
  const int32_t juggle = h.juggle;
  HitDefEval(block, &h, p);
  h.active = 1;
  if (reversal) h.reversalContact = 0;
  // The juggle points stay those of the state.
  h.juggle = juggle;
  // The multiplier is applied at arming, so a later AttackMulSet does not alter a hit that is
  // already armed.
  h.hitDamage = DamageScaled(h.hitDamage, p->attackMul);
  // -1 after the evaluation means no distance was given; the earlier one then stays, for instance
  // what AttackDist set.
  if (h.guardDist == -1) h.guardDist = guardDist;
  // Each arming takes a new serial, even when the same controller arms the same values again.
  h.serial = gGame->activationSerial++;
}

void Projectile(PlayerRec* p, const SCtrlRec* c, const SCtrlContext* context) {
  const auto* block = static_cast<const ProjectileBlock*>(c->block);
  if (!block) return;
  // A helper's projectile goes into its root's list, while position, facing, constants and attack
  // multiplier below are still those of p.
  PlayerRec* owner = context->root ? context->root : p;
  const PlayerRec* enemy = context->nearestEnemy;
  ProjBuildEnv env{};
  env.player = p;
  env.posX = p->pos[0];
  env.posY = p->pos[1];
  env.posZ = p->pos[2];
  env.facing = p->facing;
  env.teamSide = p->teamSide;
  // Tells a missing enemy apart from one standing at 0, 0, since env starts zeroed.
  env.hasEnemy = enemy != nullptr;
  if (enemy) {
    env.enemyX = enemy->pos[0];
    env.enemyY = enemy->pos[1];
  }
  env.cameraIntX = gGame->cameraIntX;
  env.stageLeftBound = gGame->stage.boundLeft;
  env.stageRightBound = gGame->stage.boundRight;
  env.consts = &p->consts;
  // Passed by address so that the builder can work on the match's own counter, the one HitDefArm
  // advances.
  env.serialCounter = &gGame->activationSerial;
  ProjTemplate made;
  ProjectileBuild(block, &env, &made);
  const int32_t slot = ProjListAdd(owner, owner->projList, &made, made.anim);
  ProjRec* added = ProjListAt(owner->projList, slot);
  // Null when the list gave no usable slot; the steps below need the stored projectile, not the
  // template.
  if (!added) return;
  AiProjIdSet(p, added);
  // Scaled on the projectile in the list, after the add, with the multiplier of the firing player
  // and not that of the list's owner.
  added->hitDef.hitDamage = DamageScaled(added->hitDef.hitDamage, p->attackMul);
  if (block->hasAfterImage) ProjAfterImageStart(added, &block->afterImage, p);
}

void HitOverrideSet(PlayerRec* p, const SCtrlRec* c) {
  const auto* block = static_cast<const HitOverrideBlock*>(c->block);
  if (!block) return;
  int32_t slot = SCtrlInt(p, c, 0);
  // The index goes straight into the overrides array, so it is forced into range before use.
  if (slot < 0 || slot >= kHitOverrideSlots) {
    WarnPlayer(p, "illegal override slot: 0 assumed");
    slot = 0;
  }
  HitOverrideEval(block, &p->getHit.overrides[slot], p);
}

void HitFallSet(PlayerRec* p, const SCtrlRec* c) {
  const int32_t fall = SCtrlInt(p, c, 0);
  const float xvel = SCtrlFloat(p, c, 3);
  const float yvel = SCtrlFloat(p, c, 4);
  GetHitVars& g = p->getHit;
  // -1 keeps the present fall setting, just as a velocity left out keeps its own, so one run can
  // change a single value.
  if (fall != -1) g.fall = fall;
  if (Given(xvel)) g.fallXVel = xvel;
  if (Given(yvel)) g.fallYVel = yvel;
}

// x and y are switches: a value other than 0 sets that axis.
void HitVelSet(PlayerRec* p, const SCtrlRec* c) {
  const GetHitVars& g = p->getHit;
  // The sum is used as stored, without facing, whereas HitFallVel turns its x by the player's
  // facing.
  if (SCtrlInt(p, c, 0) != 0) p->vel[0] = static_cast<float>(g.xVelAdd) + g.xVel;
  if (SCtrlInt(p, c, 1) != 0) p->vel[1] = static_cast<float>(g.yVelAdd) + g.yVel;
}

// The damage can kill and is passed as absolute. Zeroing it afterwards means a second run deals
// nothing.
void HitFallDamage(PlayerRec* p) {
  PlayerDamageApply(p, p->getHit.fallDamage, 1, 1);
  p->getHit.fallDamage = 0;
}

void HitFallVel(PlayerRec* p) {
  const GetHitVars& g = p->getHit;
  if (Given(g.fallXVel)) p->vel[0] = Facing(p) * g.fallXVel;
  if (Given(g.fallYVel)) p->vel[1] = g.fallYVel;
}

// The three counters are summed in 64 bits and clamped, so a large n cannot wrap them. The combo
// of the player's team side gets the same n.
void HitAdd(PlayerRec* p, const SCtrlRec* c) {
  const int64_t n = SCtrlInt(p, c, 0);
  p->moveHitCount = UtilClampInt(p->moveHitCount + n);
  p->hitCount = UtilClampInt(p->hitCount + n);
  p->uniqHitCount = UtilClampInt(p->uniqHitCount + n);
  ComboAdd(p->teamSide, UtilClampInt(n));
}

// ---- Target controllers ----

// The targets a target controller acts on: live entries whose target is
// not guarding and was last hit by id (-1: any). The walk goes by slot
// index, so a trigger that walks the list meanwhile cannot move it.
template <typename Visit>
void EachMatching(PlayerRec* p, int32_t id, Visit visit) {
  SlotArray* targets = p->targets;
  if (!targets) return;
  for (int32_t slot = 0; slot < targets->capacity; ++slot) {
    if (!targets->slots[slot].used) continue;
    TargetEntry* e = ArrayOf<TargetEntry>::At(targets, slot);
    PlayerRec* t = TargetEntryLive(e);
    if (!t || t->guarding || (id != -1 && t->getHit.chainId != id)) continue;
    // A visitor that returns false ends the walk, which is how BindToTarget stops at the first
    // match.
    if (!visit(e, t)) return;
  }
}

int32_t BindTime(PlayerRec* p, const SCtrlRec* c) {
  const int32_t time = SCtrlInt(p, c, 0);
  // -1 is accepted as it stands; anything lower is warned about and becomes 1.
  if (time >= -1) return time;
  WarnPlayer(p, "set illegal target bindtime");
  return 1;
}

void TargetBind(PlayerRec* p, const SCtrlRec* c) {
  const int32_t time = BindTime(p, c);
  const int32_t id = SCtrlInt(p, c, 2);
  const float x = SCtrlFloat(p, c, 3), y = SCtrlFloat(p, c, 4);
  // Only the entry is written, the target is not moved here. An offset left out keeps the entry's
  // earlier value.
  EachMatching(p, id, [&](TargetEntry* e, PlayerRec*) {
    e->bindTime = time;
    if (Given(x)) e->bindOffset[0] = UtilFloatToInt(x);
    if (Given(y)) e->bindOffset[1] = UtilFloatToInt(y);
    return true;
  });
}

void BindToTarget(PlayerRec* p, const SCtrlRec* c) {
  const int32_t time = BindTime(p, c);
  const int32_t point = SCtrlFlag(p, c, 1);
  const int32_t id = SCtrlInt(p, c, 2);
  const float x = SCtrlFloat(p, c, 3), y = SCtrlFloat(p, c, 4);
  EachMatching(p, id, [&](TargetEntry* e, PlayerRec* t) {
    // Points 1 and 2 measure from the target's mid or head constants; with any other value the
    // offset counts from its position itself.
    int32_t bx = 0, by = 0;
    if (point == 1) {
      bx = t->consts.v[kCnstMidPosX].i;
      by = t->consts.v[kCnstMidPosY].i;
    } else if (point == 2) {
      bx = t->consts.v[kCnstHeadPosX].i;
      by = t->consts.v[kCnstHeadPosY].i;
    }
    e->bindTime = time;
    if (Given(x)) {
      // With the target at 200 facing -1, x = 30 and bx = 10, along is 40 and the player lands at
      // 160. If the player faces 1, the stored offset is 40: seen from the player, the target is
      // 40 ahead.
      const double along = static_cast<double>(x) + bx;
      p->pos[0] = static_cast<float>(along * t->facing + t->pos[0]);
      e->bindOffset[0] = UtilFloatToInt(-along * (p->facing * t->facing));
    }
    if (Given(y)) {
      const double up = static_cast<double>(y) + by;
      p->pos[1] = static_cast<float>(up + t->pos[1]);
      // The sign turns because the entry stores where the target is from the player, not the
      // reverse.
      e->bindOffset[1] = UtilFloatToInt(-up);
    }
    // The player can stand at only one target, so the first match is enough.
    return false;
  });
}

void TargetState(PlayerRec* p, const SCtrlRec* c) {
  int32_t state = SCtrlInt(p, c, 0);
  // A negative number does not cancel the controller: the targets are sent to state 0.
  if (state < 0) {
    WarnPlayer(p, "attempted targetstate to negative");
    state = 0;
  }
  EachMatching(p, SCtrlInt(p, c, 2), [&](TargetEntry*, PlayerRec* t) {
    PlayerCustomStateEnter(t, p);
    PlayerStateSet(t, state);
    return true;
  });
}

void TargetPowerAdd(PlayerRec* p, const SCtrlRec* c) {
  const int64_t value = SCtrlInt(p, c, 0);
  // The target's own power changes; unlike PowerAdd, no power owner from the context is looked up.
  EachMatching(p, SCtrlInt(p, c, 2), [&](TargetEntry*, PlayerRec* t) {
    PlayerPowerSet(t, UtilClampInt(PlayerPowerGet(t) + value));
    return true;
  });
}

void TargetLifeAdd(PlayerRec* p, const SCtrlRec* c) {
  const int64_t value = SCtrlInt(p, c, 0);
  const int32_t kill = SCtrlFlag(p, c, 1);
  const int32_t absolute = SCtrlFlag(p, c, 2);
  // The id sits in slot 5 here, since slots 1 and 2 hold the kill and absolute flags. The value is
  // negated in 64 bits because the call takes damage.
  EachMatching(p, SCtrlInt(p, c, 5), [&](TargetEntry*, PlayerRec* t) {
    PlayerDamageApply(t, -value, kill, absolute);
    return true;
  });
}

void TargetVel(PlayerRec* p, const SCtrlRec* c, bool add) {
  const float x = SCtrlFloat(p, c, 3), y = SCtrlFloat(p, c, 4);
  EachMatching(p, SCtrlInt(p, c, 2), [&](TargetEntry*, PlayerRec* t) {
    // A set is an add onto 0. x follows the target's facing, not the player's: -4 on a target
    // facing -1 gives 4, which moves it backward.
    if (Given(x)) t->vel[0] = (add ? t->vel[0] : 0.0f) + x * Facing(t);
    if (Given(y)) t->vel[1] = (add ? t->vel[1] : 0.0f) + y;
    return true;
  });
}

void TargetFacing(PlayerRec* p, const SCtrlRec* c) {
  const int32_t value = SCtrlInt(p, c, 0);
  if (value == 0) return;
  EachMatching(p, SCtrlInt(p, c, 2), [&](TargetEntry*, PlayerRec* t) {
    // A positive value turns targets that face differently, so they end up facing as the player
    // does; a negative one turns those that face alike, so they end up opposite.
    if ((value > 0) == (t->facing != p->facing)) PlayerTurn(t);
    return true;
  });
}

// Every entry goes whose target's last hit id is not the excluded one (and
// every entry whose target is gone); keepone keeps only the first of those
// with that id.
void TargetDrop(PlayerRec* p, const SCtrlRec* c) {
  const int32_t exclude = SCtrlInt(p, c, 0);
  const bool keepOne = SCtrlInt(p, c, 1) != 0;
  SlotArray* targets = p->targets;
  if (!targets) return;
  bool kept = false;
  for (int32_t slot = 0; slot < targets->capacity; ++slot) {
    if (!targets->slots[slot].used) continue;
    const PlayerRec* t = TargetEntryLive(ArrayOf<TargetEntry>::At(targets, slot));
    // With keepone and three entries of the excluded id, the first stays and the other two go.
    // Guarding targets are judged like the rest, unlike in EachMatching.
    const bool keep = t && t->getHit.chainId == exclude && !(keepOne && kept);
    if (keep) {
      kept = true;
    } else {
      ArrayRemove(targets, slot);
    }
  }
}

// ---- Binding controllers ----

void BindTo(PlayerRec* p, const SCtrlRec* c, PlayerRec* to, const char* missing) {
  // Other players leave without a warning, even when there is nothing to bind to.
  if (!p->isHelper) return;
  if (!to) {
    WarnPlayer(p, missing);
    return;
  }
  int32_t time = SCtrlInt(p, c, 0);
  if (time < -1) {
    WarnPlayer(p, "illegal helper bindtime");
    time = 1;
  }
  int32_t facing = SCtrlInt(p, c, 1);
  if (facing < -1 || facing > 1) {
    WarnPlayer(p, "bind's facing param not +/-1 or 0");
    // Out-of-range facings keep their sign: 5 becomes 1 and -5 becomes -1.
    facing = facing < -1 ? -1 : 1;
  }
  BindToState& b = p->bind;
  b.bindTime = time;
  b.facingMul = facing;
  for (int32_t axis = 0; axis < 3; ++axis) b.offset[axis] = SCtrlFloat(p, c, 3 + axis);
  b.bindTo = to;
  // These point into the other player's record, so later moves and turns show through them. They
  // hold good only while that record stays in place.
  b.bindX = &to->pos[0];
  b.bindY = &to->pos[1];
  b.bindZ = &to->pos[2];
  b.bindFacing = &to->facing;
}

}  // namespace

int SCtrlHitApply(PlayerRec* p, SCtrlRec* c, SCtrlContext* context) {
  switch (c->type) {
    case SCtrlType::HitBy: HitBy(p, c); break;
    case SCtrlType::HitDef: HitDefArm(p, c, false); break;
    case SCtrlType::ReversalDef: HitDefArm(p, c, true); break;
    case SCtrlType::Projectile: Projectile(p, c, context); break;
    case SCtrlType::HitOverride: HitOverrideSet(p, c); break;
    case SCtrlType::MoveHitReset: p->moveContact = 0; break;
    case SCtrlType::AttackDist: p->hitDef.guardDist = SCtrlInt(p, c, 0); break;
    case SCtrlType::HitFallSet: HitFallSet(p, c); break;
    case SCtrlType::HitVelSet: HitVelSet(p, c); break;
    case SCtrlType::HitFallDamage: HitFallDamage(p); break;
    case SCtrlType::HitFallVel: HitFallVel(p); break;
    case SCtrlType::HitAdd: HitAdd(p, c); break;
    case SCtrlType::AttackMulSet:
      // The attack constant counts as a percentage: 1.5 with a constant of 120 gives 1.8.
      p->attackMul = SCtrlFloat(p, c, 3) * static_cast<float>(p->consts.v[kCnstDataAttack].i) * 0.01f;
      break;
    // Assigned, not multiplied in, so a division applied earlier by a SuperPause is overwritten.
    case SCtrlType::DefenceMulSet: p->defenceMul = SCtrlFloat(p, c, 3) * PlayerDefenceMulBase(p); break;
    case SCtrlType::TargetBind: TargetBind(p, c); break;
    case SCtrlType::BindToTarget: BindToTarget(p, c); break;
    case SCtrlType::TargetState: TargetState(p, c); break;
    case SCtrlType::TargetPowerAdd: TargetPowerAdd(p, c); break;
    case SCtrlType::TargetLifeAdd: TargetLifeAdd(p, c); break;
    case SCtrlType::TargetVelSet: TargetVel(p, c, false); break;
    case SCtrlType::TargetVelAdd: TargetVel(p, c, true); break;
    case SCtrlType::TargetFacing: TargetFacing(p, c); break;
    case SCtrlType::TargetDrop: TargetDrop(p, c); break;
    case SCtrlType::BindToParent: BindTo(p, c, context->parent, "No parent for bindtoparent"); break;
    case SCtrlType::BindToRoot: BindTo(p, c, context->root, "No root for bindtoroot"); break;
    default: break;
  }
  return 0;
}
