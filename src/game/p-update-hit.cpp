// The collision and hit pass of p-update: pushing players apart, reversals,
// the hit checks with the trade rule, hits and guards, attacks against
// projectiles, projectiles against players and projectile clashes; and the
// two operations the life and target controllers share with it,
// PlayerDamageApply and PlayerTargetsDrop.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "game/char-consts.h"
#include "game/cmd-buf.h"
#include "game/explod.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/hitdef.h"
#include "game/p-info.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/proj-list.h"
#include "game/state-i.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/snd-lib.h"
#include "lib/util.h"

namespace {

constexpr int32_t kStand = 1, kCrouch = 2, kAir = 3, kLie = 4;
constexpr int32_t kMoveIdle = 0, kMoveHit = 2;
constexpr int32_t kContactGuarded = 1, kContactHit = 2, kContactReversed = 4;
constexpr int32_t kProjContactGuarded = 1, kProjContactHit = 2, kProjContactCancelled = 3;
constexpr int32_t kAssertNoJuggleCheck = 5, kAssertUnguardable = 7;
constexpr int32_t kAttrStateBits = 0x007, kAttrClassBits = 0xFF8, kAttrThrowBits = 0x1C0;
constexpr int32_t kNoDist = -1025;
constexpr int32_t kHelperTypePlayer = 1;
// 4095 is 0xFFF, exactly kAttrStateBits (0x007) joined with kAttrClassBits (0xFF8), so a hitBy
// mask holding it filters out no state or class bit.
constexpr int32_t kHitByAll = 4095;
// 511 is 0x1FF: the three state bits and the class bits up to 0x100 stay, the throw bits (0x1C0)
// among them, while 0x200, 0x400 and 0x800 are masked out.
constexpr int32_t kHitByNoProjectiles = 511;
constexpr int32_t kIconCheeseKo = 3;
constexpr int32_t kRoundOver = 3, kRoundEnd = 4;

// Reads the integer member without converting, so index must name a constant that is stored as an
// integer.
int32_t Const(const PlayerRec* p, int32_t index) { return p->consts.v[index].i; }
int32_t Trunc(double value) { return UtilFloatToInt(value); }
// Sums of life, power, juggle points and counters are formed in 64 bits and narrowed here, so the
// addition itself cannot overflow an int32_t.
int32_t Clamp64(int64_t value) { return UtilClampInt(value); }
bool RoundOver() { return gGame->roundPhase == kRoundOver || gGame->roundPhase == kRoundEnd; }

// ---- Boxes and geometry ----

const ClsnList* AttackBoxes(const PlayerRec* p) { return p->anim->element ? p->anim->element->clsn1 : nullptr; }
const ClsnList* HurtBoxes(const PlayerRec* p) { return p->anim->element ? p->anim->element->clsn2 : nullptr; }
const ClsnList* AttackBoxes(const ProjRec* r) { return r->anim.element ? r->anim.element->clsn1 : nullptr; }
const ClsnList* HurtBoxes(const ProjRec* r) { return r->anim.element ? r->anim.element->clsn2 : nullptr; }

// Player boxes follow the drawn position, so the draw offset is part of the x and y used for
// overlap tests. Projectiles have no such offset and are tested at their plain pos.
double DrawX(const PlayerRec* p) { return static_cast<double>(p->drawOffset[0]) + p->pos[0]; }
double DrawY(const PlayerRec* p) { return static_cast<double>(p->drawOffset[1]) + p->pos[1]; }
int32_t Mirror(int32_t facing) { return facing != 1 ? 1 : 0; }

// Whether a's boxes overlap b's, b offset from a.
bool BoxesMeet(const ClsnList* a, int32_t facingA, const ClsnList* b, int32_t facingB, double dx, double dy) {
  return ClsnListOverlap(a, b, Trunc(dx), Trunc(dy), Mirror(facingA), Mirror(facingB)) != 0;
}

// The offset runs from pa to pb, matching the a-then-b order that BoxesMeet expects. Swapping only
// the box lists or only the players would test the boxes at the wrong side.
bool PlayerBoxesMeet(const ClsnList* a, const PlayerRec* pa, const ClsnList* b, const PlayerRec* pb) {
  return BoxesMeet(a, pa->facing, b, pb->facing, DrawX(pb) - DrawX(pa), DrawY(pb) - DrawY(pa));
}

// The z rule of a hit: the attacker's attack widths (-1: its constants) and
// the defender's z width.
bool ZReaches(const PlayerRec* a, const HitDef& h, const PlayerRec* d) {
  // An attacker at the same or a greater z than the defender reaches with its front width, one at
  // the same or a smaller z with its back width, and the limit counts as reached. With front 4 and
  // a defender width of 3, a gap of 7 passes and a gap of 8 does not.
  const int64_t front = h.attackWidthFront == -1 ? Const(a, kCnstAttackZWidthFront) : h.attackWidthFront;
  const int64_t back = h.attackWidthBack == -1 ? Const(a, kCnstAttackZWidthBack) : h.attackWidthBack;
  const int64_t w = Const(d, kCnstZWidth);
  const double az = a->pos[2], dz = d->pos[2];
  if (az >= dz && az - dz <= static_cast<double>(front + w)) return true;
  return az <= dz && dz - az <= static_cast<double>(back + w);
}

// Depth rule for projectiles, which ignores the attack widths: both z values go through Trunc
// first and may differ by at most 8.
bool ZNear(float a, float b) { return std::llabs(int64_t{Trunc(a)} - Trunc(b)) < 9; }

int32_t SideBit(int32_t side) { return side == 1 ? 1 : side == 2 ? 2 : 0; }

bool Affects(const HitDef& h, int32_t ownerSide, int32_t targetSide) {
  return HitDefAffectsSide(&h, ownerSide, SideBit(targetSide)) != 0;
}

// ---- Flags and attributes ----

bool StateTypeAllowed(int32_t flags, int32_t stateType) {
  switch (stateType) {
    case kStand: return (flags & kHitFlagHigh) != 0;
    case kCrouch: return (flags & kHitFlagLow) != 0;
    case kAir: return (flags & kHitFlagAir) != 0;
    case kLie: return (flags & kHitFlagDown) != 0;
    default: return false;
  }
}

// What a hit flag or a guard flag asks of the defender beyond its state
// type being allowed: '+' only players being hit (and not guarding), '-'
// none being hit, F for a falling one.
bool FlagsAdmit(int32_t flags, const PlayerRec* d) {
  // A defender that is being hit is admitted only with kHitFlagAny set, so leaving that bit out is
  // what expresses '-'. kHitFlagGetHit expresses '+': it refuses a defender that is not being hit,
  // and also one that is being hit but guarding.
  if (d->moveType != kMoveHit) {
    if (flags & kHitFlagGetHit) return false;
  } else if (!(flags & kHitFlagAny) || (d->guarding && (flags & kHitFlagGetHit))) {
    return false;
  }
  if (d->getHit.fall && !(flags & kHitFlagFall)) return false;
  return StateTypeAllowed(flags, d->stateType);
}

// An attribute is two sets in one integer: state types in the low three bits, attack classes above
// them. A match needs a survivor from each set. For example 0x001 alone fails for lack of a class,
// while 0x009 passes with state bit 0x001 and class bit 0x008.
bool AttrKeepsBoth(int32_t bits) { return (bits & kAttrStateBits) && (bits & kAttrClassBits); }

// Both masks are applied before the test, so a bit must be allowed by hitBy1 and hitBy2 together.
// Clearing the bits in either one is enough to refuse the attack.
bool HitByAdmits(const PlayerRec* d, int32_t attr) {
  return AttrKeepsBoth(attr & d->getHit.hitBy1 & d->getHit.hitBy2);
}

int32_t StateTypeAttrBit(int32_t stateType) {
  switch (stateType) {
    case kStand: return kHitAttrStand;
    case kCrouch: return kHitAttrCrouch;
    case kAir: return kHitAttrAir;
    default: return 0;
  }
}

// A lying defender never guards, whatever the guard flag says.
bool Guards(const PlayerRec* a, const HitDef& h, const PlayerRec* d) {
  return d->stateType != kLie && FlagsAdmit(h.guardFlag, d) && d->guarding && !a->assertFlags[kAssertUnguardable];
}

// The pending damage after a hit of damage on d: the defence multiplier
// applied with rounding; a positive damage never totals 0; without kill a
// live defender keeps at least 1 life, and the cap never undoes damage
// already pending (a KO applied earlier in the pass stays) or heals.
int32_t PendingTotal(const PlayerRec* d, int32_t damage, int32_t kill) {
  // The sum works on damage already pending from earlier hits of the pass, since life itself is
  // not lowered here. Adding 0.5 rounds a positive product: 25 damage at a multiplier of 1.5 gives
  // 37.5 + 0.5 = 38.
  const int64_t pending = d->getHit.damage;
  const int64_t n = UtilFloatToInt(static_cast<double>(damage) * d->defenceMul + 0.5);
  int64_t total = pending + n;
  if (damage > 0 && total == 0) total = 1;
  if (!kill && d->alive && int64_t{d->life} - total < 1) {
    // Example without kill: life 30, nothing pending, 38 new damage. The cap is min(38, 29) = 29,
    // which leaves 1 life. If 30 was already pending, the cap of 29 is below it and the 30 stays,
    // so an earlier KO is not taken back.
    const int64_t capped = pending + n < int64_t{d->life} - 1 ? pending + n : int64_t{d->life} - 1;
    total = pending > capped ? pending : capped;
    if (total < 0) total = 0;
  }
  return Clamp64(total);
}

// The first active slot that shares a state bit and a class bit with attr wins, so the order of
// the overrides array decides between overlapping ones. The caller must have put the attacker's
// current state bit into attr.
const HitOverride* OverrideFind(const PlayerRec* d, int32_t attr) {
  for (const HitOverride& o : d->getHit.overrides) {
    if (o.active && AttrKeepsBoth(o.attr & attr)) return &o;
  }
  return nullptr;
}

void PowerAdd(PlayerRec* p, int32_t amount) { PlayerPowerSet(p, Clamp64(int64_t{PlayerPowerGet(p)} + amount)); }

int32_t CountAdd(int32_t count, int32_t n) { return Clamp64(int64_t{count} + n); }

// ---- Target entries ----

TargetEntry* EntryAt(const PlayerRec* p, int32_t slot) { return ArrayOf<TargetEntry>::At(p->targets, slot); }

// Comparing through TargetEntryLive matters because player records are reused: an entry made for
// an earlier occupant of d's record yields null here and cannot match d.
TargetEntry* TargetLiveFind(const PlayerRec* a, const PlayerRec* d) {
  if (!a->targets) return nullptr;
  for (int32_t slot = 0; slot < a->targets->capacity; ++slot) {
    if (a->targets->slots[slot].used && TargetEntryLive(EntryAt(a, slot)) == d) return EntryAt(a, slot);
  }
  return nullptr;
}

// a's entry for d, made when there is none (gone entries make room first);
// null when the list is full.
TargetEntry* TargetFindOrMake(PlayerRec* a, PlayerRec* d) {
  if (!a->targets) return nullptr;
  // Gone entries are removed only up to the point where d is found. When d has no entry the whole
  // list has been swept, so a list filled with gone targets still has room for the new one.
  for (int32_t slot = 0; slot < a->targets->capacity; ++slot) {
    if (!a->targets->slots[slot].used) continue;
    TargetEntry* e = EntryAt(a, slot);
    PlayerRec* live = TargetEntryLive(e);
    if (live == d) return e;
    if (!live) ArrayRemove(a->targets, slot);
  }
  TargetEntry fresh{};
  fresh.target = d;
  fresh.targetId = d->id;
  // A new entry starts with the attacker's full air juggle allowance. Later hits subtract from it,
  // and the entry has to survive between hits for the limit to have any effect.
  fresh.juggleLeft = Const(a, kCnstDataAirJuggle);
  const int32_t slot = ArrayAdd(a->targets, &fresh, d->id, 0);
  return slot >= 0 ? EntryAt(a, slot) : nullptr;
}

// Recording the serial is what stops the same hit definition from striking this target again:
// PlayerHitCheck refuses an entry whose hitSerial equals the definition's. The bind left by an
// earlier hit is cleared, and EntrySnap may set a new one afterwards.
void EntryHit(TargetEntry* e, const HitDef& h) {
  e->bindOffset[0] = e->bindOffset[1] = e->bindOffset[2] = 0;
  e->bindTime = 0;
  e->hitSerial = h.serial;
}

// The snap of a hit holds the target at the snap's x and y (not given: 0).
void EntrySnap(TargetEntry* e, const HitDef& h) {
  e->bindTime = h.p2BindTime;
  e->bindOffset[0] = h.minDistX == kNoDist ? 0 : h.minDistX;
  e->bindOffset[1] = h.minDistY == kNoDist ? 0 : h.minDistY;
}

// ---- State changes of a hit ----

void StateSetDirect(PlayerRec* p, int32_t stateNo) {
  p->prevStateNo = p->stateNo;
  p->stateNo = stateNo;
  p->stateTime = 0;
}

// Undoes PlayerCustomStateEnter: the player returns to its own states, commands and animations.
// The active-command flags are cleared along with the switch of command list, so flags gathered
// under the other list do not carry over.
void CustomStateLeave(PlayerRec* p) {
  p->customStateSet = nullptr;
  p->customStateOwner = -1;
  if (p->charData) p->cmdList = &p->charData->commands;
  CmdActiveClearFlags(&p->cmdActive);
  p->animSetOverride = nullptr;
}

// p2getp1state: the defender plays the attacker's states.
void StatesTaken(PlayerRec* d, PlayerRec* a) {
  PlayerCustomStateEnter(d, a);
  CmdActiveClearFlags(&d->cmdActive);
}

// What the hit definition does to the attacker's and the defender's
// states once the hit landed without an override.
void HitStates(PlayerRec* a, PlayerRec* d, const HitDef& h, TargetEntry* e, bool attackerDirect) {
  // The order matters. The attacker's state set is handed over before the defender changes state,
  // so p2StateNo is entered with the attacker's states in force. The bind is written last because
  // EntryHit cleared it when the entry was marked.
  if (h.p1StateNo != -1) {
    if (attackerDirect) {
      StateSetDirect(a, h.p1StateNo);
    } else {
      PlayerStateSet(a, h.p1StateNo);
    }
  }
  if (h.p2GetP1State) StatesTaken(d, a);
  if (h.p2StateNo != -1) {
    PlayerStateSet(d, h.p2StateNo);
    d->ctrl = 0;
  }
  if (e) EntrySnap(e, h);
}

// ---- Sounds and sparks ----

void SoundAt(const PlayerRec* owner, int32_t group, int32_t number, int32_t fightFx, int32_t x) {
  // fightFx selects the shared fight sounds instead of the owner's archive. An owner without
  // character data plays nothing.
  if (fightFx) {
    SndPlayAtX(-1, x, gGame->fight.commonSounds, group, number, 0);
  } else if (owner->charData) {
    SndPlayAtX(-1, x, owner->charData->sounds, group, number, owner->charData->volume);
  }
}

void HitSound(const PlayerRec* owner, const HitDef& h, int32_t x) {
  SoundAt(owner, h.hitSoundGroup, h.hitSoundNo, h.hitSoundFightFx, x);
}

void GuardSound(const PlayerRec* owner, const HitDef& h, int32_t x) {
  SoundAt(owner, h.guardSoundGroup, h.guardSoundNo, h.guardSoundFightFx, x);
}

struct SparkPos {
  int32_t x, y;
};

SparkPos HitSparkPos(const PlayerRec* a, const PlayerRec* d, const HitDef& h, int32_t dir) {
  // A defender facing along the hit direction has its back to the attacker, so the spark starts
  // from the back width with sparkX reversed. For a defender facing -1 hit with dir 1, a front
  // width of 16 and sparkX -10 give 6; times facing -1 that is 6 units to the left, towards the
  // attacker. This assumes scale 1 and no draw offset.
  const double sx = d->facing == dir ? -static_cast<double>(PlayerWidthGet(d, kWidthBack, 0)) - h.sparkX
                                     : static_cast<double>(PlayerWidthGet(d, kWidthFront, 0)) + h.sparkX;
  const double x = (sx - d->drawOffset[0]) * d->facing * d->depthScale + gGame->cameraIntX + d->screenX;
  // Height is taken from the attacker (its draw offset, scale and screen y), while x above is
  // taken from the defender.
  const double y = (static_cast<double>(h.sparkY) - a->drawOffset[1]) * a->depthScale + gGame->cameraIntY + a->screenY;
  return {Trunc(x), Trunc(y)};
}

SparkPos ProjSparkPos(const ProjRec* r) {
  const double d = ProjDepthScale(r);
  const double camera = gGame->cameraIntX;
  // Depth scales the distance from x 160 on the screen, not from the left edge. At scale 0.5 a
  // projectile with sparkX 0 at screen x 260 lands at 0.5 * 100 + 160 = 210, and the camera is
  // added back to make it a stage position.
  const double x = camera + d * (static_cast<double>(r->hitDef.sparkX) * r->facing + r->pos[0] - camera - 160.0) + 160.0;
  const double y = d * (static_cast<double>(r->hitDef.sparkY) + r->pos[1]) + gGame->stageZOffset + r->pos[2];
  return {Trunc(x), Trunc(y)};
}

// The x of ProjSparkPos without the camera added back, because the sound calls take a screen
// position.
int32_t ProjScreenX(const ProjRec* r) {
  const double d = ProjDepthScale(r);
  return Trunc(d * (static_cast<double>(r->hitDef.sparkX) * r->facing + r->pos[0] - gGame->cameraIntX - 160.0) + 160.0);
}

void Spark(PlayerRec* owner, const HitDef& h, SparkPos at, bool guarded, int32_t mirror) {
  PlayerSparkAdd(owner, guarded ? h.guardSparkNo : h.sparkNo, at.x, at.y, guarded ? h.guardSparkOwn : h.sparkOwn,
                 mirror, guarded ? 1 : 0);
}

// ---- The defender's get-hit values ----

void LastHitNote(PlayerRec* a, PlayerRec* d, const HitDef& h) {
  // These values feed the next PlayerHitCheck: the serial kept per attacker slot blocks a repeat
  // of the same definition, and chainId with lastAttacker decides whether a chained attack may
  // follow. The velocities are zeroed so that a reaction which sets only one axis leaves the other
  // at rest.
  GetHitVars& g = d->getHit;
  g.lastAttacker = a;
  g.lastAttr = h.attr;
  g.lastHitSerials[a->slot] = h.serial;
  g.chainId = h.id;
  g.xVel = g.yVel = 0.0f;
}

// kParamNoFloat means the definition gave no velocity. The current one is then kept as it is,
// without the sign, because it is already in stage direction.
float VelOr(float given, float current, float sign) {
  return given == kParamNoFloat ? current : sign * given;
}

void KoGroundVel(GetHitVars& g, const HitDef& h) {
  if (h.groundVelY == 0.0f) g.xVel *= 0.66f;
  if (g.xVel < 0.0f) g.xVel -= 2.5f;
  // The steps build on each other: a vertical velocity of 0 becomes -2 and is then forced to -6,
  // while -5 becomes -7 and stays. A knocked-out defender on the ground therefore leaves it, since
  // negative y is upward, unless the definition pushes it downward.
  if (g.yVel <= 0.0f) g.yVel -= 2.0f;
  if (g.yVel > -6.0f && g.yVel < 0.0f) g.yVel = -6.0f;
}

void KoAirVel(GetHitVars& g) {
  if (g.xVel < 0.0f) g.xVel -= 2.0f;
  // Same scheme as on the ground with a weaker minimum: 0 becomes -2 and then -3, while -2 becomes
  // -4 and stays.
  if (g.yVel <= 0.0f) g.yVel -= 2.0f;
  if (g.yVel > -3.0f && g.yVel < 0.0f) g.yVel = -3.0f;
}

// The get-hit state a hit puts the defender in, by its state type; false
// when the hit definition has no reaction for it. bounce is cleared by a
// down hit that does not bounce.
bool ReactionState(PlayerRec* d, const HitDef& h, int32_t dir, bool ko, int32_t* bounce) {
  GetHitVars& g = d->getHit;
  const float s = static_cast<float>(-dir);
  // Reversals get no reaction state here. PlayerHitReact tells this false from a real "no
  // reaction" by looking at reversalAttr itself.
  if (h.reversalAttr != 0) return false;
  const bool grounded = d->stateType == kStand || d->stateType == kCrouch;
  if (grounded && h.groundType != kGroundNone) {
    // Must come before the state number is chosen: a crouching defender that is forced to stand or
    // knocked out then enters 5000 instead of 5010. A trip goes to 5070 either way.
    if (h.forceStand || ko) d->stateType = kStand;
    StateSetDirect(d, h.groundType == kGroundTrip ? 5070 : d->stateType == kStand ? 5000 : 5010);
    g.xVel = VelOr(h.groundVelX, d->vel[0], s);
    g.yVel = VelOr(h.groundVelY, d->vel[1], 1.0f);
    g.cornerPush = h.groundCornerPush;
    if (ko) KoGroundVel(g, h);
    // A falling hit without vertical velocity gets a tiny lift so that the next test treats it as
    // airborne. It then takes the air hit time instead of the ground hit and slide times.
    if (g.fall && g.yVel == 0.0f) g.yVel = -0.001f;
    if (g.yVel == 0.0f) {
      g.hitTime = h.groundHitTime;
      g.slideTime = h.groundSlideTime;
      if (g.animType == kAnimTypeBack) g.animType = kAnimTypeHard;
    } else {
      g.hitTime = h.airHitTime;
    }
    return true;
  }
  // Only a lying defender exactly at height 0 takes the down reaction. One that is lying above the
  // ground falls through to the air branch below.
  if (d->stateType == kLie && d->pos[1] == 0.0f) {
    if (h.groundType == kGroundNone) return false;
    StateSetDirect(d, 5080);
    g.xVel = VelOr(h.downVelX, d->vel[0], s);
    g.yVel = VelOr(h.downVelY, d->vel[1], 1.0f);
    g.cornerPush = h.downCornerPush;
    if (g.yVel == 0.0f) {
      g.hitTime = h.downHitTime;
    } else {
      // A down hit that lifts the defender starts it 15 units lower, and only in this case does
      // the definition's downBounce decide the bounce. Otherwise the caller's initial value
      // stands.
      g.yOff += 15.0f;
      *bounce = h.downBounce;
    }
    return true;
  }
  if (grounded || h.airType == kGroundNone) return false;
  StateSetDirect(d, h.airType == kGroundTrip ? 5070 : 5020);
  g.xVel = VelOr(h.airVelX, d->vel[0], s);
  g.yVel = VelOr(h.airVelY, d->vel[1], 1.0f);
  g.cornerPush = h.airCornerPush;
  g.hitTime = h.airHitTime;
  // The fall flag can be raised here after the caller set it, so the animation type is chosen
  // again from its final value.
  if (h.airFall) g.fall = 1;
  g.animType = g.fall ? h.fallAnimType : h.airAnimType;
  if (ko) KoAirVel(g);
  return true;
}

// High and low swap for a light to hard hit that meets the defender from
// behind: when its (pending) facing is the hit's direction, or the
// opposite one with p2facing -1.
void HighLowSwap(PlayerRec* d, const HitDef& h, int32_t dir) {
  GetHitVars& g = d->getHit;
  if (g.animType < kAnimTypeLight || g.animType > kAnimTypeHard) return;
  // The turn that PlayerHitReact may just have requested has not happened yet, so the pending
  // facing has to be used. With dir 1 and p2Facing 0, a defender facing 1 has its back to the hit
  // and a high hit becomes a low one.
  const int32_t facing = d->facingRequest != 0 ? d->facingRequest : d->facing;
  if (facing != dir * (h.p2Facing == -1 ? -1 : 1)) return;
  auto swap = [](int32_t& type) {
    if (type == kGroundHigh) {
      type = kGroundLow;
    } else if (type == kGroundLow) {
      type = kGroundHigh;
    }
  };
  swap(g.groundType);
  swap(g.airType);
}

void FallValues(PlayerRec* d, const HitDef& h, int32_t bounce) {
  GetHitVars& g = d->getHit;
  g.yAccel = h.yAccel == kParamNoFloat ? 0.35f : h.yAccel;
  if (h.shake.time != 0) GameShakeStart(h.shake);
  g.fallXVel = h.fallXVel;
  g.fallYVel = h.fallYVel;
  g.fallRecover = h.fallRecover;
  g.fallRecoverTime = h.fallRecoverTime;
  g.fallKill = h.fallKill;
  g.fallTime = 0;
  g.fallShake = h.fallShake;
  // Without a bounce both fall velocities given by the definition are discarded; the x velocity is
  // marked as not given rather than set to 0.
  if (!bounce) {
    g.fallXVel = kParamNoFloat;
    g.fallYVel = 0.0f;
  }
  g.fallDamage = h.fallDamage;
}

// The defender's move time of the pause in force, raised to at least ticks.
void PauseMoveTimeRaise(PlayerRec* d, int32_t ticks) {
  // Lets the defender move through at least its shake time while a pause is on. Pause owner 0 uses
  // the pause counter, 1 the superpause counter, and any other value changes nothing. A longer
  // time already granted is kept.
  if (gGame->pauseOwner == 0) d->pauseMoveTime = UtilMax(d->pauseMoveTime, ticks);
  if (gGame->pauseOwner == 1) d->superMoveTime = UtilMax(d->superMoveTime, ticks);
}

// Moves the defender (through its offsets) to within the hit's minimum and
// maximum distances of the source. The hit definition holds no z limits.
void Snap(PlayerRec* d, const HitDef& h, double x, double y, int32_t dir) {
  GetHitVars& g = d->getHit;
  // The comparisons use the truncated x, but the offset uses the exact one so the defender lands
  // precisely on the limit. With source x 100, dir 1 and a minimum of 30, a defender at 110 gets
  // offset 20; with a maximum of 50, one at 180 gets -30.
  const double dx = Trunc(d->pos[0]);
  if (h.minDistX != kNoDist && std::llabs(Trunc(dx - x)) < h.minDistX) {
    g.xOff = static_cast<float>(x + static_cast<double>(dir) * h.minDistX - d->pos[0]);
  }
  if (h.minDistY != kNoDist && d->pos[1] - y < h.minDistY) g.yOff = static_cast<float>(y + h.minDistY - d->pos[1]);
  if (h.maxDistX != kNoDist && std::llabs(Trunc(x - dx)) > h.maxDistX) {
    g.xOff = static_cast<float>(x + static_cast<double>(dir) * h.maxDistX - d->pos[0]);
  }
  if (h.maxDistY != kNoDist && d->pos[1] - y > h.maxDistY) g.yOff = static_cast<float>(y + h.maxDistY - d->pos[1]);
}

// Decides whether the defender itself gains power from being hit or from guarding. Helpers gain
// only when they are of the player type, and nobody does once the round is over. The attacker's
// own gain is not filtered by this.
bool GivesPower(const PlayerRec* d) { return !(d->isHelper && d->helperType != kHelperTypePlayer) && !RoundOver(); }

void ChannelZeroStop(const PlayerRec* d) { SndStopKey(SndPlayerKey(d->slot, 0, gGame->playerSlotCount)); }

bool Cornered(const PlayerRec* d) { return PlayerAtScreenEdge(d) != 0; }

void CornerPush(PlayerRec* a, const PlayerRec* d) {
  // The push is given to the attacker because the defender is at the screen edge and cannot move
  // further. It uses the cornerPush the reaction just stored, so it must run after PlayerHitReact
  // or PlayerGuardReact.
  a->cornerPushVel[0] = static_cast<float>(a->facing) * d->getHit.cornerPush;
  a->cornerPushVel[1] = 0.0f;
  a->cornerPushDecay[0] = 0.7f;
  a->cornerPushMin = 1.0f;
  a->cornerPushTime = -1;
}

// ---- Decision shared by player and projectile hits ----

struct HitOutcome {
  bool guarded;
  bool ko;       // the KO flag the reaction gets
  bool lethal;   // the hit takes the last life (an override keeps its damage)
  bool guardKo;  // a guarded hit that takes the last life: a hit after all
  const HitOverride* override;
};

// Guard or hit, KO and override of a hit definition of a (attr state bits
// already set) on d.
HitOutcome HitDecide(const PlayerRec* a, const HitDef& h, const PlayerRec* d) {
  HitOutcome out{Guards(a, h, d), false, false, false, nullptr};
  // Guard damage can also be deadly. With 20 life and 20 or more pending in total, a guarded
  // attack is turned into a hit with ko set, and guardKo remembers how it came about for the win
  // icon.
  const int32_t total = out.guarded ? PendingTotal(d, h.guardDamage, h.guardKill) : PendingTotal(d, h.hitDamage, h.kill);
  if (int64_t{d->life} - total <= 0) {
    out.guardKo = out.guarded;
    out.guarded = false;
    out.ko = out.lethal = true;
  }
  out.override = OverrideFind(d, h.attr);
  // An override cancels both the guard and the KO reaction but leaves lethal and guardKo alone, so
  // the win icon can still be recorded when the damage takes the last life.
  if (out.override) out.guarded = out.ko = false;
  return out;
}

// The win icon of a lethal hit, once the hit is sure to land: one dropped
// by its override or by a full target list KOs no one.
void KoIconRecord(const PlayerRec* a, const HitDef& h, const PlayerRec* d, const HitOutcome& out) {
  if (out.guardKo) {
    RoundWinIconSet(a->teamSide, h.attr, kIconCheeseKo);
  } else if (out.lethal) {
    RoundWinIconFromKo(d->teamSide, a->teamSide, h.attr);
  }
}

// An overriding slot takes the whole hit away from a hit that would move
// the attacker or take the defender into the attacker's states.
bool OverrideDrops(const HitOutcome& out, const HitDef& h) {
  return out.override && (h.p2GetP1State || h.p1StateNo != -1);
}

// The attacker's entry for the defender, found or made and marked with the
// hit; null (the hit is dropped) when the list is full. An overridden hit
// makes no entry and is never dropped.
bool EntryFor(PlayerRec* a, PlayerRec* d, const HitDef& h, const HitOutcome& out, TargetEntry** entry) {
  *entry = nullptr;
  if (out.override) return true;
  *entry = TargetFindOrMake(a, d);
  if (!*entry) return false;
  // Marking happens for new and existing entries alike, before any reaction runs, so that the bind
  // written later by EntrySnap is not cleared again.
  EntryHit(*entry, h);
  return true;
}

// ---- The pass's steps ----

template <typename Visit>
void EachPair(Visit visit) {
  // Visits each unordered pair once, with the player of the lower slot first. Visitors that treat
  // the two players differently must therefore handle both directions themselves. Pairs of the
  // same side are included.
  PlayerRec** list = gGame->hitPassList;
  const int32_t n = gGame->hitPassCount;
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = i + 1; j < n; ++j) visit(list[i], list[j]);
  }
}

bool Opposed(const PlayerRec* p, const PlayerRec* q) {
  return p->teamSide != q->teamSide && p->teamSide != 0 && q->teamSide != 0;
}

void PassListBuild() {
  GameState& g = *gGame;
  int32_t n = 0;
  const int32_t last = UtilMin(g.lastSlot, kPlayerSlotMax - 1);
  for (int32_t slot = UtilMax(g.firstSlot, 0); slot <= last; ++slot) {
    PlayerRec* p = g.slots[slot];
    // Keeps slot order and drops players without a current animation element, which the box
    // functions dereference later. The null after the last entry needs one place more than the
    // number of players.
    if (p && p->enabled && p->anim && p->anim->element) g.hitPassList[n++] = p;
  }
  g.hitPassList[n] = nullptr;
  g.hitPassCount = n;
}

void PushAll() {
  EachPair([](PlayerRec* p, PlayerRec* q) {
    if (Opposed(p, q)) PlayerPush(p, q);
  });
}

// The defender wins a trade when its priority is higher, or equal while
// the attacker's is not of type Hit or the defender's is Dodge.
bool DefenderWins(const HitDef& attacker, const HitDef& defender) {
  // Equal priorities of type Hit let both attacks land, while 5 against 4 lets only the 5 land. At
  // equal priority, Hit beats any other type except Dodge, against which neither lands; two
  // attacks that are both not of type Hit cancel each other.
  if (defender.priority != attacker.priority) return defender.priority > attacker.priority;
  return attacker.priorityType != kPriorityHit || defender.priorityType == kPriorityDodge;
}

void HitChecks() {
  EachPair([](PlayerRec* p, PlayerRec* q) {
    // Both directions are checked before either result is stored, since the trade rule needs to
    // know whether the opposing attack would land as well. hitCheck belongs to the defender and is
    // indexed by the attacker's slot. All pairs are decided before HitsApply changes any player.
    const bool pq = PlayerHitCheck(p, q) != 0;
    const bool qp = PlayerHitCheck(q, p) != 0;
    q->hitCheck[p->slot] = pq && !(qp && DefenderWins(p->hitDef, q->hitDef));
    p->hitCheck[q->slot] = qp && !(pq && DefenderWins(q->hitDef, p->hitDef));
  });
}

void HitsFor(PlayerRec* d) {
  PlayerRec** list = gGame->hitPassList;
  for (int32_t i = 0; i < gGame->hitPassCount; ++i) {
    PlayerRec* a = list[i];
    if (a == d || !d->hitCheck[a->slot]) continue;
    // The mark is cleared before the hit is applied, so each decision is used once even if the hit
    // is then dropped.
    d->hitCheck[a->slot] = 0;
    PlayerHitApply(a, d);
  }
}

void HitsApply() {
  const int32_t n = gGame->hitPassCount;
  // The order of defenders alternates with the tick, so a low or a high slot does not get the
  // advantage every time when the outcome of one hit affects the next.
  if (gGame->gameTick & 1) {
    for (int32_t i = 0; i < n; ++i) HitsFor(gGame->hitPassList[i]);
  } else {
    for (int32_t i = n - 1; i >= 0; --i) HitsFor(gGame->hitPassList[i]);
  }
}

template <typename Visit>
void EachProjectile(const PlayerRec* p, Visit visit) {
  // The visitor returns false to stop the walk and true to go on. A player without a projectile
  // list, or with an empty one, is skipped.
  const ProjList* list = p->projList;
  if (!list || !list->projectiles || list->projectiles->used == 0) return;
  for (int32_t slot = 0; slot < list->projectiles->capacity; ++slot) {
    if (!list->projectiles->slots[slot].used) continue;
    if (!visit(ArrayOf<ProjRec>::At(list->projectiles, slot))) return;
  }
}

// A projectile that hit in this pass takes its post-hit pause and miss
// time and spends one hit.
void ProjHitBookkeeping() {
  for (int32_t i = 0; i < gGame->hitPassCount; ++i) {
    EachProjectile(gGame->hitPassList[i], [](ProjRec* r) {
      // Spending the hit is put off until all players have been tested, so a projectile touching
      // two enemies in one pass strikes both for a single hit. One with 2 hits left then has 1.
      if (!r->hitThisPass) return true;
      r->hold = r->postHitHold;
      r->missTimer = r->postHitMissTimer;
      r->hitThisPass = 0;
      --r->hits;
      if (r->hits <= 0 && r->removeFlag) {
        r->state = kProjHit;
        r->stateTime = 0;
      }
      return true;
    });
  }
}

// A projectile that lost a hit in a clash: cancelled without hits left
// (its owner learns of it), else paused for its miss time.
void ClashSettle(PlayerRec* owner, ProjRec* r) {
  if (r->hits <= 0) {
    r->state = kProjCancelled;
    r->stateTime = 0;
    owner->projContactKind = kProjContactCancelled;
    owner->projContactTime = 0;
  } else {
    r->hold = r->missTime;
  }
}

bool Clash(const ProjRec* g, const ProjRec* m) {
  // The caller has already checked that g is flying and has boxes. One side's hit definition
  // affecting the other is enough for a clash, and the projectiles meet with their hurt boxes, not
  // their attack boxes.
  if (m->state != kProjFlying || !ZNear(g->pos[2], m->pos[2])) return false;
  if (!Affects(g->hitDef, g->teamSide, m->teamSide) && !Affects(m->hitDef, m->teamSide, g->teamSide)) return false;
  return BoxesMeet(HurtBoxes(g), g->facing, HurtBoxes(m), m->facing, static_cast<double>(m->pos[0]) - g->pos[0],
                   static_cast<double>(m->pos[1]) - g->pos[1]);
}

void ClashesOf(PlayerRec* d, PlayerRec* e) {
  EachProjectile(d, [&](ProjRec* g) {
    if (g->state != kProjFlying || !HurtBoxes(g)) return true;
    EachProjectile(e, [&](ProjRec* m) {
      if (!Clash(g, m)) return true;
      const int32_t gPriority = g->priority;
      // The side with the lower priority loses a hit, and on equal priority both do. With 2
      // against 1, only m loses a hit, g drops to 1, and m then drops to 0 because 1 >= 1. The
      // comparisons are taken before any priority changes.
      const bool gLoses = m->priority >= g->priority;
      const bool mLoses = gPriority >= m->priority;
      if (gLoses) g->hits = CountAdd(g->hits, -1);
      if (mLoses) {
        g->priority = CountAdd(g->priority, -1);
        m->hits = CountAdd(m->hits, -1);
      }
      if (m->priority >= g->priority) m->priority = CountAdd(m->priority, -1);
      if (gLoses) ClashSettle(d, g);
      if (mLoses) ClashSettle(e, m);
      // Stops after the first clash, so g meets at most one of this opponent's projectiles per
      // pass.
      return false;
    });
    return true;
  });
}

void Clashes() {
  EachPair([](PlayerRec* d, PlayerRec* e) { ClashesOf(d, e); });
}

}  // namespace

void PlayerCustomStateEnter(PlayerRec* player, PlayerRec* owner) {
  // An owner that is itself playing someone else's states passes on that set and that owner's
  // slot. If B plays A's states and C enters through B, C ends up with A as its custom state
  // owner.
  if (owner->customStateSet) {
    player->customStateSet = owner->customStateSet;
    player->customStateOwner = owner->customStateOwner;
  } else {
    player->customStateSet = owner->stateSet;
    player->customStateOwner = owner->slot;
  }
  player->cmdList = owner->cmdList;
  // Without an override on the owner, the animation set of its current animation is used, so the
  // borrowed states find the animations they were written for.
  player->animSetOverride = owner->animSetOverride ? owner->animSetOverride : owner->anim ? owner->anim->animSet : nullptr;
}

// Runs the whole pass, and the order carries the rules. Players are pushed apart first. Reversals
// precede the hit checks so that a reversed attack is already inactive when it is tested. Attacks
// may spend projectiles before those strike players, and hits are booked before clashes so that a
// projectile used up by a hit no longer clashes. A final push separates players again.
void PlayerCollideAll() {
  PassListBuild();
  PlayerRec** list = gGame->hitPassList;
  const int32_t n = gGame->hitPassCount;
  for (int32_t i = 0; i < n; ++i) {
    // Counted down before the checks, so an immunity of 1 left from the last pass no longer
    // protects in this one.
    if (list[i]->getHit.immuneTime > 0) --list[i]->getHit.immuneTime;
  }
  PushAll();
  EachPair([](PlayerRec* p, PlayerRec* q) {
    if (!Opposed(p, q)) return;
    if (PlayerReversalCheck(p, q)) PlayerReversalApply(p, q);
    if (PlayerReversalCheck(q, p)) PlayerReversalApply(q, p);
  });
  HitChecks();
  HitsApply();
  EachPair([](PlayerRec* p, PlayerRec* q) {
    PlayerAttackProjectiles(p, q);
    PlayerAttackProjectiles(q, p);
  });
  EachPair([](PlayerRec* p, PlayerRec* q) {
    // A quick test for a defender whose two masks have nothing in common, against which
    // HitByAdmits would refuse every projectile anyway.
    if (q->getHit.hitBy1 & q->getHit.hitBy2) PlayerProjectilesHit(p, q);
    if (p->getHit.hitBy1 & p->getHit.hitBy2) PlayerProjectilesHit(q, p);
  });
  ProjHitBookkeeping();
  Clashes();
  PushAll();
}

void PlayerPush(PlayerRec* p, PlayerRec* q) {
  if (!p->playerPush || !q->playerPush) return;
  const int64_t zGap = std::llabs(int64_t{Trunc(p->pos[2])} - Trunc(q->pos[2]));
  if (zGap >= int64_t{Const(p, kCnstZWidth)} + Const(q, kCnstZWidth)) return;
  if (!PlayerBoxesMeet(HurtBoxes(p), p, HurtBoxes(q), q)) return;
  const bool bothAlive = p->alive && q->alive;
  // A standing player is not pushed by one that is more than its height above it. With y growing
  // downward, height 60 and players at 0 and -70, the difference of 70 exceeds 60 and the upper
  // one can pass over.
  const bool lowEnough = (p->stateType != kStand || p->pos[1] - q->pos[1] <= Const(p, kCnstHeight)) &&
                         (q->stateType != kStand || q->pos[1] - p->pos[1] <= Const(q, kCnstHeight));
  if ((bothAlive || gGame->gameTypeRule != 1) && lowEnough) {
    // Equal x: the earlier player is the left one.
    PlayerRec* right = q->pos[0] >= p->pos[0] ? q : p;
    PlayerRec* left = right == q ? p : q;
    const double w = static_cast<double>(PlayerWidthGet(left, kWidthRight, 1)) + PlayerWidthGet(right, kWidthLeft, 1);
    const double d = static_cast<double>(right->pos[0]) - left->pos[0];
    if (d < 10.0) {
      const double mid = (static_cast<double>(right->pos[0]) + left->pos[0]) * 0.5;
      left->pos[0] = static_cast<float>(mid - 5.0);
      right->pos[0] = static_cast<float>(mid + 5.0);
    }
    if (d < w) {
      // Each player moves half of the missing distance. At 20 apart with widths adding up to 30,
      // both move 5 and end exactly 30 apart.
      const double half = (w - d) * 0.5;
      left->pos[0] = static_cast<float>(left->pos[0] - half);
      right->pos[0] = static_cast<float>(right->pos[0] + half);
    }
  }
  for (PlayerRec* r : {p, q}) {
    // Clamping follows the separation, because the push may have moved a player past a stage or
    // screen limit. It also runs when the height or alive rule prevented the push.
    PlayerStageBoundClamp(r);
    if (r->screenBound) PlayerScreenBoundClamp(r);
  }
}

// Tells whether a's attack lands on d this pass. Besides the result it leaves two values for
// PlayerHitApply: the juggle cost in d->juggleCosts and the attribute with a's current state bit
// in a->hitDef. It must therefore run before the hit is applied.
int PlayerHitCheck(PlayerRec* a, PlayerRec* d) {
  HitDef& h = a->hitDef;
  // Cleared before any early return, so a cost from an earlier pass cannot be charged.
  d->juggleCosts[a->slot] = 0;
  if (a->moveType == kMoveIdle || !h.active || h.reversalAttr != 0) return 0;
  const GetHitVars& g = d->getHit;
  if (g.immuneTime > 0 || !(g.hitBy1 & g.hitBy2)) return 0;
  if (!Affects(h, a->teamSide, d->teamSide)) return 0;
  // A chained attack needs the previous hit on d to carry its chainId and to come from a itself.
  // The noChainId list below works the other way round and blocks a follow-up to those ids.
  if (h.chainId != -1 && (g.chainId != h.chainId || g.lastAttacker != a)) return 0;
  if (g.lastAttacker == a) {
    for (int32_t id : h.noChainId) {
      if (id != -1 && g.chainId == id) return 0;
    }
  }
  const TargetEntry* entry = TargetLiveFind(a, d);
  // The serial is looked up in the target entry and in d's own record, so dropping the target
  // entry does not let the same definition hit d twice.
  if ((entry && entry->hitSerial == h.serial) || g.lastHitSerials[a->slot] == h.serial) return 0;
  if (!ZReaches(a, h, d)) return 0;
  if (!PlayerBoxesMeet(AttackBoxes(a), a, HurtBoxes(d), d)) return 0;
  int32_t cost = 0;
  if (!a->assertFlags[kAssertNoJuggleCheck] && entry && h.juggle != -1) {
    // Only a defender that is already a target can run out of points: 3 left against a cost of 4
    // refuses the hit, while 4 left allows it. The cost is only noted here and is deducted when
    // the hit is applied to a falling defender.
    if (int64_t{entry->juggleLeft} - h.juggle < 0) return 0;
    cost = h.juggle;
  }
  if (!FlagsAdmit(h.hitFlag, d)) return 0;
  // The state bit comes from the attacker's state type now, not from when the definition was made,
  // and it must be set before the mask test below and the override search in HitDecide.
  h.attr = (h.attr & ~kAttrStateBits) | StateTypeAttrBit(a->stateType);
  if (!HitByAdmits(d, h.attr)) return 0;
  d->juggleCosts[a->slot] = cost;
  return 1;
}

void PlayerHitApply(PlayerRec* a, PlayerRec* d) {
  HitDef& h = a->hitDef;
  int32_t dir = a->facing;
  const int32_t mirror = Mirror(dir);
  if (h.hitOnce) {
    if (!h.active || d->getHit.immuneTime > 0) return;
    // A single-target attack keeps only d as a target. Together with active being cleared at the
    // end, this makes further defenders marked in the same pass return above.
    PlayerTargetsDrop(a, d);
  }
  const HitOutcome out = HitDecide(a, h, d);
  TargetEntry* entry = nullptr;
  if (OverrideDrops(out, h) || !EntryFor(a, d, h, out, &entry)) return;
  KoIconRecord(a, h, d, out);
  a->sprPriority = h.p1SprPriority;
  d->sprPriority = h.p2SprPriority;
  // Computed before dir can change and before the reaction alters the defender, so the spark
  // belongs to the moment of contact.
  const SparkPos spark = HitSparkPos(a, d, h, dir);
  bool took = false;
  if (out.guarded) {
    a->hitPausePending = h.guardP1PauseTime;
    a->moveContact = kContactGuarded;
    a->moveContactTime = 0;
    took = PlayerGuardReact(a, d, &h, dir) != 0;
    PowerAdd(a, h.guardGetPower);
    Spark(a, h, spark, true, mirror);
  } else {
    if (!out.override) {
      const bool falls = d->getHit.fall || (h.hitFlag & kHitFlagFalling) || (h.airFall && d->stateType == kAir);
      if (falls) {
        // entry is set on this path, because EntryFor leaves it null only for overridden hits.
        // Setting the definition's juggle to 0 afterwards makes the later hits of the same attack
        // free: 15 points with a cost of 4 go to 11 and stay there.
        entry->juggleLeft = Clamp64(int64_t{entry->juggleLeft} - d->juggleCosts[a->slot]);
        h.juggle = 0;
      }
      const bool turns = h.p1Turns || (h.p1GetP2Facing == 1 && dir != d->facing) ||
                         (h.p1GetP2Facing == -1 && dir == d->facing);
      if (turns) {
        a->facingRequest = -a->facing;
        // The reaction is worked out for the direction the attacker will face after turning,
        // although its facing changes only through the request.
        dir = -a->facing;
      }
    }
    took = PlayerHitReact(a, d, &h, a->pos[0], a->pos[1], a->pos[2], dir, out.ko, out.override) != 0;
    if (took || out.override) {
      a->hitPausePending = h.p1PauseTime;
      PowerAdd(a, h.hitGetPower);
      a->moveHitCount = CountAdd(a->moveHitCount, h.numHits);
      // lastHitTick is updated at the end of the function, so hitCount grows once per tick however
      // many defenders are struck. moveHitCount and uniqHitCount grow for each one: three hits on
      // two defenders add 3 to hitCount and 6 to the others.
      if (a->lastHitTick < gGame->gameTick) a->hitCount = CountAdd(a->hitCount, h.numHits);
      a->uniqHitCount = CountAdd(a->uniqHitCount, h.numHits);
      a->moveContact = kContactHit;
      a->moveContactTime = 0;
      ComboAdd(a->teamSide, h.numHits);
      if (!out.override) {
        if (h.palFx.time > 0 || h.palFx.time == -1) d->palFx = h.palFx;
        // A throw shields both players from other attacks for the pause. The extra 1 makes up for
        // the countdown at the start of the next pass.
        if (h.attr & kAttrThrowBits) a->getHit.immuneTime = d->getHit.immuneTime = Clamp64(int64_t{h.p1PauseTime} + 1);
      }
    }
    Spark(a, h, spark, false, mirror);
    if (out.override) {
      if (out.override->stateNo != -1) PlayerStateSet(d, out.override->stateNo);
    } else {
      HitStates(a, d, h, entry, false);
    }
  }
  if (took && Cornered(d)) CornerPush(a, d);
  a->lastHitTick = gGame->gameTick;
  if (h.hitOnce) h.active = 0;
}

int PlayerHitReact(PlayerRec* a, PlayerRec* d, const HitDef* hitDef, float x, float y, float z, int32_t dir,
                   int32_t ko, const HitOverride* ov) {
  const HitDef& h = *hitDef;
  GetHitVars& g = d->getHit;
  // Reset before anything can return, so a hit without a reaction does not leave an old push value
  // behind.
  g.cornerPush = 0.0f;
  if (ov && ov->forceAir) d->stateType = kAir;
  HitSound(a, h, Trunc(d->screenX));
  // With dir 1 and p2Facing 1, a defender facing 1 has product 1 and is asked to turn to -1,
  // towards the attacker. One that already faces the attacker has product -1 and stays.
  if (h.p2Facing != 0 && d->facing * dir == h.p2Facing) d->facingRequest = -d->facing;
  LastHitNote(a, d, h);
  g.guarded = 0;
  g.groundType = h.groundType;
  g.airType = h.airType;
  g.fall = (h.hitFlag & kHitFlagFalling) || ko ? 1 : 0;
  g.animType = g.fall ? h.fallAnimType : h.animType;
  int32_t bounce = 1;
  const bool reacted = ReactionState(d, h, dir, ko != 0, &bounce);
  HighLowSwap(d, h, dir);
  const bool reversal = h.reversalAttr != 0;
  // Without a reaction the defender keeps its move type and takes no damage, but the note of the
  // attacker and the serial is already made, so the same definition will not hit it again. The
  // caller must look at the result before counting the hit.
  if (!reacted && !reversal) return 0;
  FallValues(d, h, bounce);
  // A reversal stops here: it stores the reaction values but deals no damage and leaves states,
  // targets and control to PlayerReversalApply.
  if (reversal) return 1;
  ChannelZeroStop(d);
  CustomStateLeave(d);
  // Must be tested before moveType is set below. A defender that was not yet being hit starts a
  // new hit count, and its displayed life is brought level with its real life.
  if (d->moveType != kMoveHit && g.getHitTicks > 1) {
    g.hitCount = 0;
    d->lifeShown = d->lifeRed = d->life;
  }
  d->guarding = 0;
  d->moveType = kMoveHit;
  g.hitCount = CountAdd(g.hitCount, 1);
  d->airJumpsLeft = 0;
  d->stateTime = 0;
  d->ctrl = 0;
  g.hitShakeTime = h.p2ShakeTime;
  PauseMoveTimeRaise(d, h.p2ShakeTime);
  d->hitPause = d->hitPausePending = 0;
  Snap(d, h, x, y, dir);
  (void)z;
  // A player that is hit loses everyone it was holding. Targets bound this tick are released into
  // their fall state by this call.
  PlayerTargetsDrop(d, nullptr);
  ExplodRemoveOnGetHit(gGame->explods, d->id);
  // Only pending damage is stored, and life is not touched here. A KO stores the whole remaining
  // life, so kill and the defence multiplier no longer matter.
  g.damage = ko ? d->life : PendingTotal(d, h.hitDamage, h.kill);
  if (GivesPower(d)) PowerAdd(d, h.hitGivePower);
  return 1;
}

int PlayerGuardReact(PlayerRec* a, PlayerRec* d, const HitDef* hitDef, int32_t dir) {
  const HitDef& h = *hitDef;
  GetHitVars& g = d->getHit;
  g.cornerPush = 0.0f;
  GuardSound(a, h, Trunc(d->screenX));
  LastHitNote(a, d, h);
  g.guarded = 1;
  CustomStateLeave(d);
  // The guard decision never lets a lying defender guard.
  if (d->stateType == kLie) UtilAbort("Guard state error: wrong move type");
  // 150 is for a standing, 152 for a crouching and 154 for any other defender, which leaves the
  // air since lying was ruled out above.
  d->stateNo = d->stateType == kStand ? 150 : d->stateType == kCrouch ? 152 : 154;
  g.hitShakeTime = h.guardP2ShakeTime;
  if (d->moveType != kMoveHit) d->lifeShown = d->lifeRed = d->life;
  d->guarding = 1;
  d->moveType = kMoveHit;
  d->airJumpsLeft = 0;
  d->stateTime = 0;
  d->ctrl = 0;
  d->hitPause = d->hitPausePending = 0;
  const float away = static_cast<float>(-dir);
  if (d->stateType == kAir) {
    // Guard velocities are written relative to the attacker, so the sign of dir is turned round:
    // -4 with dir 1 becomes 4, away from the attacker. On the ground only x is set, and y stays at
    // the 0 from LastHitNote.
    g.xVel = away * h.airGuardVelX;
    g.yVel = h.airGuardVelY;
    g.ctrlTime = h.airGuardCtrlTime;
    g.cornerPush = h.airGuardCornerPush;
  } else {
    g.hitTime = h.guardHitTime;
    g.slideTime = h.guardSlideTime;
    g.xVel = away * h.guardVel;
    g.ctrlTime = h.guardCtrlTime;
    g.cornerPush = h.guardCornerPush;
  }
  g.damage = PendingTotal(d, h.guardDamage, h.guardKill);
  if (GivesPower(d)) PowerAdd(d, h.guardGivePower);
  return 1;
}

int PlayerReversalCheck(PlayerRec* r, PlayerRec* a) {
  const HitDef& rh = r->hitDef;
  const HitDef& ah = a->hitDef;
  if (!rh.active || !ah.active || rh.reversalAttr == 0) return 0;
  // Each side's serial is checked against the other's record, so a reversal happens once for a
  // given pair of definitions.
  if (a->getHit.lastHitSerials[r->slot] == rh.serial || r->getHit.lastHitSerials[a->slot] == ah.serial) return 0;
  if (!ZReaches(r, rh, a)) return 0;
  // A reversal meets the attack itself: attack boxes are tested against attack boxes, and the hurt
  // boxes play no part. The attack must then share a state bit and a class bit with reversalAttr.
  if (!PlayerBoxesMeet(AttackBoxes(r), r, AttackBoxes(a), a)) return 0;
  return AttrKeepsBoth(ah.attr & rh.reversalAttr) ? 1 : 0;
}

void PlayerReversalApply(PlayerRec* r, PlayerRec* a) {
  HitDef& h = r->hitDef;
  if (h.hitOnce) {
    if (h.reversalContact) return;
    PlayerTargetsDrop(r, a);
    h.reversalContact = 1;
  }
  const HitOverride* ov = OverrideFind(a, h.attr);
  // An override counts only against a reversal that would put the attacker into a state. It then
  // suppresses the target entry, the reaction, the palette effect and the state changes, while
  // pauses, counters and the spark still apply.
  if (ov && h.p2StateNo == -1) ov = nullptr;
  TargetEntry* entry = nullptr;
  if (!ov) {
    entry = TargetFindOrMake(r, a);
    if (!entry) return;
    EntryHit(entry, h);
  }
  r->sprPriority = h.p1SprPriority;
  a->sprPriority = h.p2SprPriority;
  const double front = a->facing != r->facing ? static_cast<double>(PlayerWidthGet(r, kWidthFront, 0))
                                              : -static_cast<double>(PlayerWidthGet(r, kWidthBack, 0));
  const double sx = (front + h.sparkX + a->hitDef.sparkX - r->drawOffset[0]) * r->facing * r->depthScale +
                    gGame->cameraIntX + r->screenX;
  const double sy = (static_cast<double>(a->hitDef.sparkY) - a->drawOffset[1] + h.sparkY) * a->depthScale +
                    gGame->cameraIntY + a->screenY;
  if (!ov) {
    PlayerHitReact(r, a, &h, r->pos[0], r->pos[1], r->pos[2], r->facing, 0, nullptr);
    // The pass's juggle costs are noted by the hit checks, which come after
    // the reversals: a reversal costs no juggle points.
    if (a->getHit.fall || (h.hitFlag & kHitFlagFalling)) h.juggle = 0;
    if (h.p1Turns) r->facingRequest = -r->facing;
  }
  r->hitPausePending = h.p1PauseTime;
  a->hitPausePending = h.p2ShakeTime;
  PowerAdd(r, h.hitGetPower);
  a->moveContact = kContactReversed;
  a->moveContactTime = 0;
  // Masks and immunity are replaced, not combined: the reversed player accepts all attributes
  // again but is shielded for the pause time.
  a->getHit.hitBy1 = a->getHit.hitBy2 = kHitByAll;
  a->getHit.hitBy1Time = a->getHit.hitBy2Time = 0;
  a->getHit.immuneTime = h.p1PauseTime;
  if (h.attr & kAttrThrowBits) r->getHit.immuneTime = h.p1PauseTime;
  r->moveHitCount = CountAdd(r->moveHitCount, h.numHits);
  r->hitCount = CountAdd(r->hitCount, h.numHits);
  r->uniqHitCount = CountAdd(r->uniqHitCount, h.numHits);
  r->moveContact = kContactHit;
  r->moveContactTime = 0;
  ComboAdd(r->teamSide, h.numHits);
  if (!ov && (h.palFx.time > 0 || h.palFx.time == -1)) a->palFx = h.palFx;
  PlayerSparkAdd(r, h.sparkNo, Trunc(sx), Trunc(sy), h.sparkOwn, Mirror(a->facing), 0);
  if (!ov) {
    if (h.p1StateNo != -1) StateSetDirect(r, h.p1StateNo);
    if (h.p2GetP1State) StatesTaken(a, r);
    if (h.p2StateNo != -1) {
      // PlayerHitReact returns early for a reversal, before it drops the defender's targets and
      // its explods. It is done here instead, and only when the reversed player is forced into a
      // new state.
      PlayerTargetsDrop(a, nullptr);
      ExplodRemoveOnGetHit(gGame->explods, a->id);
      PlayerStateSet(a, h.p2StateNo);
      a->ctrl = 0;
    }
    EntrySnap(entry, h);
  }
  // Ends the reversed attack before HitChecks runs, so it cannot still land in the same pass.
  a->hitDef.active = 0;
  if (h.hitOnce) h.reversalContact = 1;
}

void PlayerAttackProjectiles(PlayerRec* p, PlayerRec* q) {
  HitDef& h = p->hitDef;
  if (!(h.hitFlag & kHitFlagProj) || p->moveType == kMoveIdle || !h.active) return;
  const ClsnList* attack = AttackBoxes(p);
  EachProjectile(q, [&](ProjRec* r) {
    if (r->state != kProjFlying || !Affects(h, p->teamSide, r->teamSide)) return true;
    if (r->hold >= 1 || r->missTimer >= 1 || !ZNear(r->pos[2], p->pos[2])) return true;
    if (!BoxesMeet(attack, p->facing, HurtBoxes(r), r->facing, r->pos[0] - DrawX(p), r->pos[1] - DrawY(p))) {
      return true;
    }
    // Tested after the overlap and before the attack is spent, so a projectile with no hits left
    // neither uses up the attack nor ends the search.
    if (r->hits <= 0) return true;
    // One contact, one hit and one sound: the attack is spent.
    h.active = 0;
    HitSound(q, r->hitDef, ProjScreenX(r));
    if (h.p1StateNo != -1) StateSetDirect(p, h.p1StateNo);
    --r->hits;
    // Needs removeFlag as well: a projectile that is not to be removed goes on existing at 0 hits,
    // only held for its miss time.
    if (r->hits <= 0 && r->removeFlag) {
      r->state = kProjRemoving;
      r->stateTime = 0;
    } else {
      r->hold = r->missTime;
    }
    return false;
  });
}

void PlayerProjectilesHit(PlayerRec* o, PlayerRec* d) {
  if (d->getHit.immuneTime > 0) return;
  const ClsnList* hurt = HurtBoxes(d);
  EachProjectile(o, [&](ProjRec* r) {
    HitDef& h = r->hitDef;
    // Hold and miss time are changed by ProjHitBookkeeping after all players were tested, so these
    // conditions do not stop a second player from being hit in the same pass.
    if ((r->state != kProjFlying && r->state != kProjRemoving) || r->hold >= 1 || r->missTimer >= 1) return true;
    if (!ZNear(r->pos[2], d->pos[2]) || !Affects(h, r->teamSide, d->teamSide) || !HitByAdmits(d, h.attr)) return true;
    if (!BoxesMeet(AttackBoxes(r), r->facing, hurt, d->facing, DrawX(d) - r->pos[0], DrawY(d) - r->pos[1])) {
      return true;
    }
    if (!FlagsAdmit(h.hitFlag, d) || r->hits <= 0) return true;
    TargetEntry* live = TargetLiveFind(o, d);
    if (!o->assertFlags[kAssertNoJuggleCheck] && live && h.juggle != -1 &&
        int64_t{live->juggleLeft} - h.juggle < 0) {
      return true;
    }
    const HitOutcome out = HitDecide(o, h, d);
    TargetEntry* entry = nullptr;
    // The override test comes first so that a dropped hit makes no target entry. Nothing has been
    // changed when this returns, and the projectile keeps its hit.
    if (OverrideDrops(out, h) || !EntryFor(o, d, h, out, &entry)) return true;
    KoIconRecord(o, h, d, out);
    d->sprPriority = h.p2SprPriority;
    if (out.guarded) {
      PlayerGuardReact(o, d, &h, r->facing);
      PowerAdd(o, h.guardGetPower);
    } else {
      PlayerHitReact(o, d, &h, r->pos[0], r->pos[1], r->pos[2], r->facing, out.ko, out.override);
      PowerAdd(o, h.hitGetPower);
      // Points are charged only once the defender is really falling, which is known after the
      // reaction has run. The definition's cost is then 0 for the projectile's remaining hits.
      if (entry && d->getHit.fall && h.juggle != -1) {
        entry->juggleLeft = Clamp64(int64_t{entry->juggleLeft} - h.juggle);
        h.juggle = 0;
      }
    }
    o->moveHitCount = CountAdd(o->moveHitCount, h.numHits);
    ComboAdd(o->teamSide, h.numHits);
    o->projContactId = r->id;
    o->projContactKind = out.guarded ? kProjContactGuarded : kProjContactHit;
    o->projContactTime = 0;
    if (!out.guarded) {
      // Class bits 0x200 and above no longer pass HitByAdmits, so a further projectile having only
      // such classes is refused for the rest of this pass. A guarded projectile leaves the mask
      // alone.
      d->getHit.hitBy2 = kHitByNoProjectiles;
      d->getHit.hitBy2Time = 0;
    }
    Spark(o, h, ProjSparkPos(r), out.guarded, Mirror(r->facing));
    if (out.override) {
      if (out.override->stateNo != -1) PlayerStateSet(d, out.override->stateNo);
    } else if (!out.guarded) {
      HitStates(o, d, h, entry, true);
    }
    r->hitThisPass = 1;
    // These values are only stored here; ProjHitBookkeeping applies them and takes the hit. A
    // projectile on its last hit that will be removed needs no hold, since it changes to kProjHit
    // there.
    if (r->hits <= 1 && r->removeFlag) {
      r->postHitHold = r->postHitMissTimer = 0;
    } else {
      r->postHitHold = h.p1PauseTime;
      r->postHitMissTimer = r->missTime;
    }
    return true;
  });
}

void PlayerDamageApply(PlayerRec* p, int64_t damage, int32_t kill, int32_t absolute) {
  // Damage becomes a negative change of life, so negative damage heals and skips the defence
  // multiplier. Subtracting 0.5 rounds away from zero: 25 damage at 1.5 gives -37.5 - 0.5 = -38.
  // Relative damage that scales down to 0 still costs 1.
  int64_t v = -damage;
  if (!absolute && v < 0) {
    const int64_t scaled = UtilFloatToInt(static_cast<double>(v) * p->defenceMul - 0.5);
    v = scaled == 0 ? -1 : scaled;
  }
  int64_t life = int64_t{p->life} + v;
  // Without kill the result is raised to at least 1 before it is stored, so neither relative nor
  // absolute damage ends the player's life.
  if (life < 1 && !kill) life = 1;
  PlayerLifeSet(p, UtilClampInt(life));
}

void PlayerTargetsDrop(PlayerRec* p, PlayerRec* except) {
  if (!p || !p->targets) return;
  for (int32_t slot = 0; slot < p->targets->capacity; ++slot) {
    if (!p->targets->slots[slot].used) continue;
    TargetEntry* entry = EntryAt(p, slot);
    PlayerRec* target = TargetEntryLive(entry);
    // except keeps its entry with its juggle points and bind; null drops everyone.
    if (except && target == except) continue;
    // A gone entry's record may hold a new player now: only the entry goes.
    if (target && entry->boundThisTick != 0 && !target->isHelper) {
      CustomStateLeave(target);
      PlayerStateSet(target, 5050);
    }
    ArrayRemove(p->targets, slot);
  }
}
