/*
 * Compiles the text keys of hit, hit override, screen shake and palette effect definitions into
 * blocks of expressions, and later evaluates those blocks for a player into plain values. Hit
 * parsing runs in stages because many defaults are copies of slots filled by earlier keys:
 * attributes come before damage, damage before power, and motion before fall and guard. Letter and
 * flag keys are decoded at parse time, while numeric keys stay expressions until evaluation.
 * Parsing stops with 0 at the first bad key and leaves the block partly filled. Evaluation does
 * not fail: it replaces or reports odd values and returns 1. The free functions release the
 * expressions a block holds.
 */
#include "game/hitdef.h"

#include <cstring>

#include "game/block-read.h"
#include "game/common.h"
#include "game/compile-ctx.h"
#include "game/state-i.h"
#include "lib/txt-parse.h"
#include "lib/util.h"

namespace {

// Any of these bits in attr makes hitonce default to 1 in HitDefDamage.
constexpr int32_t kThrowBits = kHitAttrNT | kHitAttrST | kHitAttrHT;
constexpr int32_t kHitFlagDefault = 0x03E;  // the letters MAF
// Stands for a distance no key supplied. It is stored as an ordinary integer expression and passes
// through evaluation unchanged, so the HitDef distances hold this number when they were left out.
constexpr int32_t kDistNotGiven = -1025;

// Compiles a key's value over whatever the slot held (its default), which is
// kept when the key is absent.
int Override(TxtFile* txt, const char* key, CompiledExpr* slot, CompileContext* ctx, int32_t kind) {
  const char* value = TxtParseGetValue(txt, key);
  if (!value) return 1;
  CompiledExpr compiled{};
  // Compiling into a local keeps the default in the slot intact if the text is bad. The old
  // expression is freed only after success, just before the slot takes over the new one.
  if (!ExprCompile(value, &compiled, ctx, nullptr, kind)) return 0;
  ExprFree(slot);
  *slot = compiled;
  return 1;
}

// Makes slot a copy of another slot: the default that follows another key.
void Follow(CompiledExpr* slot, const CompiledExpr* source) { ExprCopy(slot, source); }

// The factor is worked into the copied expression, not into a number, so it applies to whatever
// the source yields at evaluation. A source of -4 with factor 1.5 gives -6, and the source slot
// itself is unchanged.
void FollowScaled(CompiledExpr* slot, const CompiledExpr* source, float factor) {
  ExprCopy(slot, source);
  ExprMulFloat(slot, factor);
}

// Same idea as FollowScaled with a division by two: a hit value of 70 gives 35.
void FollowHalved(CompiledExpr* slot, const CompiledExpr* source) {
  ExprCopy(slot, source);
  ExprDivInt(slot, 2);
}

// Letter-coded keys: the index of the value's first letter in letters picks
// codes[index]; an unknown letter writes message. An absent key keeps *out.
int LetterCode(TxtFile* txt, const char* key, const char* letters, const int32_t* codes, int32_t* out,
               CompileContext* ctx, const char* message) {
  const char* value = TxtParseGetValue(txt, key);
  if (!value) return 1;
  int32_t index = BlockLetter(value, letters);
  // This test must come before the table lookup, because a negative index would read in front of
  // codes.
  if (index < 0) {
    CompileErrSet(ctx, message);
    return 0;
  }
  *out = codes[index];
  return 1;
}

// Must stay in step with kAnimTypeLetters: B is at index 3 there, so index 3 here is
// kAnimTypeBack. Adding a letter means adding a code at the same position.
constexpr int32_t kAnimTypeCodes[] = {kAnimTypeLight, kAnimTypeMedium, kAnimTypeHard,
                                      kAnimTypeBack,  kAnimTypeUp,     kAnimTypeDiagUp};
constexpr const char* kAnimTypeLetters = "LMHBUD";
// Parallel to kGroundTypeLetters in the same way: N at index 2 selects kGroundNone.
constexpr int32_t kGroundTypeCodes[] = {kGroundHigh, kGroundLow, kGroundNone, kGroundTrip};
constexpr const char* kGroundTypeLetters = "HLNT";

// A "power" pair (getpower, givepower): hit defaults to the hit damage times
// the rule's factor, guard to half the hit value, also when only the hit
// value is written.
int PowerPair(TxtFile* txt, const char* key, CompiledExpr* hit, CompiledExpr* guard, const CompiledExpr* damage,
              float factor, CompileContext* ctx) {
  // Both defaults are in place before the key is read, so an absent key leaves them standing. The
  // damage slot must already be compiled, since its expression is copied here.
  FollowScaled(hit, damage, factor);
  FollowHalved(guard, hit);
  int32_t count = 0;
  if (!BlockList(txt, key, "ii", ctx, {hit, guard}, &count)) return 0;
  // The guard default was built from the old hit value, so it is rebuilt when the key replaced
  // only the first one. A getpower of 50 alone gives 50 and 25; with two values written the count
  // is 2 and the guard value stays as given.
  if (count == 1) FollowHalved(guard, hit);
  return 1;
}

// The default of -2 is also the lowest spark number HitDefEvalStates accepts. The reader's flag is
// inverted into own, which is written only when reading succeeds.
int SparkNo(TxtFile* txt, const char* key, CompiledExpr* slot, int32_t* own, CompileContext* ctx) {
  ExprSetInt(slot, -2);
  // The reader's flag is 1 for F (the fight effects); no prefix means those.
  int32_t fightFx = 1;
  if (!ParamAnimNo(TxtParseGetValue(txt, key), slot, &fightFx, ctx)) return 0;
  *own = !fightFx;
  return 1;
}

// A group of -1 is the default and the lowest value evaluation accepts. Unlike SparkNo, the
// reader's flag is stored directly, without inversion.
int SoundRef(TxtFile* txt, const char* key, CompiledExpr* group, CompiledExpr* number, int32_t* fightFx,
             CompileContext* ctx) {
  ExprSetInt(group, -1);
  ExprSetInt(number, 0);
  *fightFx = 1;
  return ParamSoundNo(TxtParseGetValue(txt, key), group, number, fightFx, ctx);
}

// "priority = value[, H|M|D]".
int Priority(TxtFile* txt, HitDefBlock* b, CompileContext* ctx) {
  CompiledExpr* slot = &b->e[kHdPriority];
  // Set ahead of the key lookup so that an absent key yields priority 4 with type kPriorityHit.
  ExprSetInt(slot, 4);
  b->priorityType = kPriorityHit;
  const char* value = TxtParseGetValue(txt, "priority");
  if (!value) return 1;
  const char* pos = value;
  // Reads one integer and leaves pos where the reading stopped. For "5, M" the slot becomes 5 and
  // pos is at the comma; the code then skips the comma and the blank, finds M at index 1 and
  // stores kPriorityMiss.
  if (ParamList(value, "i:,", ctx, &pos, {slot}) != 1) return 0;
  if (*pos == '\0') return 1;
  // Anything other than a comma after the number makes the whole key fail.
  if (*pos != ',') return 0;
  ++pos;
  while (*pos == ' ' || *pos == '\t') ++pos;
  constexpr int32_t kTypes[] = {kPriorityHit, kPriorityMiss, kPriorityDodge};
  int32_t index = BlockLetter(pos, "HMD");
  if (index < 0) return 0;
  b->priorityType = kTypes[index];
  return 1;
}

// snap, or else mindist and maxdist (x, y; a third value is read and unused).
int Distances(TxtFile* txt, HitDefBlock* b, CompileContext* ctx) {
  CompiledExpr* e = b->e;
  // Defaults for both branches below, since the list reader is given none. The bind time can be
  // changed only by the fourth value of snap and is otherwise 0.
  for (int32_t slot : {kHdMinDistX, kHdMinDistY, kHdMaxDistX, kHdMaxDistY}) ExprSetInt(&e[slot], kDistNotGiven);
  ExprSetInt(&e[kHdP2BindTime], 0);
  // Scratch slot for the third value. It belongs to this function, so it has to be freed before
  // returning.
  CompiledExpr unused{};
  int ok;
  // The mere presence of snap decides the branch: mindist and maxdist are then not read at all.
  if (TxtParseGetValue(txt, "snap")) {
    ok = BlockList(txt, "snap", "iiii", ctx, {&e[kHdMinDistX], &e[kHdMinDistY], &unused, &e[kHdP2BindTime]});
    if (ok) {
      // Minimum and maximum become equal, which narrows the permitted range to one point: snap =
      // 10, -20 gives 10 and -20 for both.
      Follow(&e[kHdMaxDistX], &e[kHdMinDistX]);
      Follow(&e[kHdMaxDistY], &e[kHdMinDistY]);
    }
  } else {
    ok = BlockList(txt, "mindist", "iii", ctx, {&e[kHdMinDistX], &e[kHdMinDistY], &unused});
    // Empties the scratch slot before maxdist uses it again, so that the expression from mindist
    // is not left behind.
    ExprFree(&unused);
    ok = ok && BlockList(txt, "maxdist", "iii", ctx, {&e[kHdMaxDistX], &e[kHdMaxDistY], &unused});
  }
  // Runs on failure as well, since a list can fail after its third value was compiled.
  ExprFree(&unused);
  return ok;
}

// Has to run first among the hit stages: HitDefDamage reads attr for the hitonce default and
// HitDefGuard reads it for the corner push default.
int HitDefIdentity(TxtFile* txt, HitDefBlock* b, CompileContext* ctx) {
  CompiledExpr* e = b->e;
  b->attr = 0;
  // Without the key attr stays 0, which is accepted; only a negative result from the decoder
  // rejects the definition.
  if (const char* attr = TxtParseGetValue(txt, "attr")) {
    b->attr = HitAttrDecode(attr, nullptr);
    if (b->attr < 0) return 0;
  }
  b->affectTeam = kAffectEnemy;
  // In the order of the letters BEF passed below.
  constexpr int32_t kTeams[] = {kAffectBoth, kAffectEnemy, kAffectOwn};
  if (!LetterCode(txt, "affectteam", "BEF", kTeams, &b->affectTeam, ctx, "Invalid affectteam value")) return 0;
  // -1 means no id here, as it does for chainid. Both are set in advance because nochainid may
  // give one value or none.
  ExprSetInt(&e[kHdNoChainId1], -1);
  ExprSetInt(&e[kHdNoChainId2], -1);
  return ParamInt(txt, "id", &e[kHdId], ctx, 0) && ParamInt(txt, "chainid", &e[kHdChainId], ctx, -1) &&
         BlockList(txt, "nochainid", "ii", ctx, {&e[kHdNoChainId1], &e[kHdNoChainId2]}) &&
         SparkNo(txt, "sparkno", &e[kHdSparkNo], &b->sparkOwn, ctx) &&
         SparkNo(txt, "guard.sparkno", &e[kHdGuardSparkNo], &b->guardSparkOwn, ctx) &&
         BlockList(txt, "sparkxy", "ii", ctx, {&e[kHdSparkX], &e[kHdSparkY]});
}

int HitDefDamage(TxtFile* txt, HitDefBlock* b, CompileContext* ctx, const HitDefRules& rules) {
  CompiledExpr* e = b->e;
  if (!BlockList(txt, "pausetime", "ii", ctx, {&e[kHdP1PauseTime], &e[kHdP2ShakeTime]})) return 0;
  // Copied after pausetime was read, so guarded hits pause like unguarded ones unless told
  // otherwise. With pausetime = 12, 10 and guard.pausetime = 6, the guard values are 6 and 10.
  Follow(&e[kHdGuardP1PauseTime], &e[kHdP1PauseTime]);
  Follow(&e[kHdGuardP2ShakeTime], &e[kHdP2ShakeTime]);
  if (!BlockList(txt, "guard.pausetime", "ii", ctx, {&e[kHdGuardP1PauseTime], &e[kHdGuardP2ShakeTime]})) return 0;
  // The default of hitonce depends on attr: 1 when a throw bit is set, otherwise 0. A written
  // hitonce replaces either.
  if (!ParamInt(txt, "kill", &e[kHdKill], ctx, 1) || !ParamInt(txt, "guard.kill", &e[kHdGuardKill], ctx, 1) ||
      !ParamInt(txt, "fall.kill", &e[kHdFallKill], ctx, 1) ||
      !ParamInt(txt, "hitonce", &e[kHdHitOnce], ctx, (b->attr & kThrowBits) ? 1 : 0) ||
      !ParamInt(txt, "numhits", &e[kHdNumHits], ctx, 1) ||
      !BlockList(txt, "damage", "ii", ctx, {&e[kHdHitDamage], &e[kHdGuardDamage]})) {
    return 0;
  }
  // These come after damage because the power defaults copy its compiled expression. Copying
  // earlier would take a slot that the damage key had not filled yet.
  return PowerPair(txt, "getpower", &e[kHdHitGetPower], &e[kHdGuardGetPower], &e[kHdHitDamage],
                   rules.attackLifeToPowerMul, ctx) &&
         PowerPair(txt, "givepower", &e[kHdHitGivePower], &e[kHdGuardGivePower], &e[kHdHitDamage],
                   rules.getHitLifeToPowerMul, ctx) &&
         Priority(txt, b, ctx) &&
         SoundRef(txt, "hitsound", &e[kHdHitSoundGroup], &e[kHdHitSoundNo], &b->hitSoundFightFx, ctx) &&
         SoundRef(txt, "guardsound", &e[kHdGuardSoundGroup], &e[kHdGuardSoundNo], &b->guardSoundFightFx, ctx);
}

int HitDefMotion(TxtFile* txt, HitDefBlock* b, CompileContext* ctx) {
  CompiledExpr* e = b->e;
  // The pair reader below takes no default, so the velocities are set to zero first. HitDefFall
  // and HitDefGuard later copy from these slots, so they must hold valid expressions even without
  // the keys.
  for (int32_t slot : {kHdGroundVelX, kHdGroundVelY, kHdAirVelX, kHdAirVelY}) ExprSetFloat(&e[slot], 0.0f);
  ExprSetInt(&e[kHdAttackWidthFront], -1);
  ExprSetInt(&e[kHdAttackWidthBack], -1);
  // p1sprpriority wins when both spellings are present, and sprpriority is then ignored.
  const char* p1Spr = TxtParseGetValue(txt, "p1sprpriority") ? "p1sprpriority" : "sprpriority";
  // The default of p2getp1state depends on whether p2stateno is written, not on its value: with
  // p2stateno = 200 it is 1, without that key 0.
  int ok = ParamInt(txt, "ground.slidetime", &e[kHdGroundSlideTime], ctx, 0) &&
           ParamInt(txt, "ground.hittime", &e[kHdGroundHitTime], ctx, 0) &&
           ParamFloatPairN(TxtParseGetValue(txt, "ground.velocity"), &e[kHdGroundVelX], &e[kHdGroundVelY], ctx) &&
           ParamFloatPairN(TxtParseGetValue(txt, "air.velocity"), &e[kHdAirVelX], &e[kHdAirVelY], ctx) &&
           ParamInt(txt, "air.juggle", &e[kHdAirJuggle], ctx, -1) &&
           ParamInt(txt, "air.hittime", &e[kHdAirHitTime], ctx, 20) &&
           BlockList(txt, "attack.width", "ii", ctx, {&e[kHdAttackWidthFront], &e[kHdAttackWidthBack]}) &&
           Distances(txt, b, ctx) && ParamInt(txt, p1Spr, &e[kHdP1SprPriority], ctx, 1) &&
           ParamInt(txt, "p2sprpriority", &e[kHdP2SprPriority], ctx, 0) &&
           ParamInt(txt, "p1facing", &e[kHdP1Facing], ctx, 0) &&
           ParamInt(txt, "p1getp2facing", &e[kHdP1GetP2Facing], ctx, 0) &&
           ParamInt(txt, "p2facing", &e[kHdP2Facing], ctx, 0) &&
           ParamInt(txt, "p1stateno", &e[kHdP1StateNo], ctx, -1) &&
           ParamInt(txt, "p2stateno", &e[kHdP2StateNo], ctx, -1) &&
           ParamInt(txt, "p2getp1state", &e[kHdP2GetP1State], ctx, TxtParseGetValue(txt, "p2stateno") ? 1 : 0) &&
           ParamInt(txt, "forcestand", &e[kHdForceStand], ctx, 0);
  // The compiled slot cannot tell a written 0 from the default 0. HitDefEvalMotion needs the
  // difference before it may turn forceStand on by itself.
  b->forceStandGiven = TxtParseGetValue(txt, "forcestand") != nullptr;
  return ok;
}

int HitDefFall(TxtFile* txt, HitDefBlock* b, CompileContext* ctx) {
  CompiledExpr* e = b->e;
  // kParamNoFloat marks fall.xvelocity and yaccel as not given; evaluation passes it on like any
  // other float.
  if (!ParamInt(txt, "fall.damage", &e[kHdFallDamage], ctx, 0) ||
      !ParamFloat(txt, "fall.xvelocity", &e[kHdFallXVel], ctx, kParamNoFloat) ||
      !ParamFloat(txt, "fall.yvelocity", &e[kHdFallYVel], ctx, -4.5f) ||
      !ParamInt(txt, "fall.recover", &e[kHdFallRecover], ctx, 1) ||
      !ParamInt(txt, "fall.recovertime", &e[kHdFallRecoverTime], ctx, 4) ||
      !ParamFloat(txt, "yaccel", &e[kHdYAccel], ctx, kParamNoFloat) ||
      !ParamInt(txt, "down.bounce", &e[kHdDownBounce], ctx, 0) ||
      !ParamInt(txt, "down.hittime", &e[kHdDownHitTime], ctx, 20)) {
    return 0;
  }
  // Needs the air velocity from HitDefMotion. With air.velocity = -3, -5 and down.velocity = -2,
  // the down velocity is -2, -5.
  Follow(&e[kHdDownVelX], &e[kHdAirVelX]);
  Follow(&e[kHdDownVelY], &e[kHdAirVelY]);
  return BlockList(txt, "down.velocity", "ff", ctx, {&e[kHdDownVelX], &e[kHdDownVelY]});
}

// Builds chains of defaults, so the order of statements matters: a slot is copied only after its
// own key was applied. Moving a copy above that key's Override would hand on the default instead
// of the written value.
int HitDefGuard(TxtFile* txt, HitDefBlock* b, CompileContext* ctx) {
  CompiledExpr* e = b->e;
  Follow(&e[kHdGuardSlideTime], &e[kHdGroundSlideTime]);
  Follow(&e[kHdGuardHitTime], &e[kHdGroundHitTime]);
  // Only the horizontal ground velocity is taken over, as guarding has a single velocity value.
  Follow(&e[kHdGuardVel], &e[kHdGroundVelX]);
  if (!Override(txt, "guard.slidetime", &e[kHdGuardSlideTime], ctx, kExprInt) ||
      !Override(txt, "guard.hittime", &e[kHdGuardHitTime], ctx, kExprInt) ||
      !Override(txt, "guard.velocity", &e[kHdGuardVel], ctx, kExprFloat)) {
    return 0;
  }
  // Follows the final slide time: guard.slidetime = 12 alone gives a control time of 12 too, and
  // the air guard control time below then inherits it.
  Follow(&e[kHdGuardCtrlTime], &e[kHdGuardSlideTime]);
  if (!Override(txt, "guard.ctrltime", &e[kHdGuardCtrlTime], ctx, kExprInt) ||
      !ParamInt(txt, "guard.dist", &e[kHdGuardDist], ctx, -1)) {
    return 0;
  }
  // Attacks with an air attribute get no corner push by default. Others get 1.3 times the guard
  // velocity, so -5 becomes -6.5.
  if (b->attr & kHitAttrAir) {
    ExprSetFloat(&e[kHdGroundCornerPush], 0.0f);
  } else {
    FollowScaled(&e[kHdGroundCornerPush], &e[kHdGuardVel], 1.3f);
  }
  if (!Override(txt, "ground.cornerpush.veloff", &e[kHdGroundCornerPush], ctx, kExprFloat)) return 0;
  // All three start from the ground value after its override, so writing ground.cornerpush.veloff
  // alone changes the air, down and guard values too.
  Follow(&e[kHdAirCornerPush], &e[kHdGroundCornerPush]);
  Follow(&e[kHdDownCornerPush], &e[kHdGroundCornerPush]);
  Follow(&e[kHdGuardCornerPush], &e[kHdGroundCornerPush]);
  if (!Override(txt, "air.cornerpush.veloff", &e[kHdAirCornerPush], ctx, kExprFloat) ||
      !Override(txt, "down.cornerpush.veloff", &e[kHdDownCornerPush], ctx, kExprFloat) ||
      !Override(txt, "guard.cornerpush.veloff", &e[kHdGuardCornerPush], ctx, kExprFloat)) {
    return 0;
  }
  // Taken from the guard value after its override, which makes it the last link of the corner push
  // chain.
  Follow(&e[kHdAirGuardCornerPush], &e[kHdGuardCornerPush]);
  // An air velocity of -4, -6 gives an air guard velocity of -6, -3: faster sideways, flatter
  // vertically.
  FollowScaled(&e[kHdAirGuardVelX], &e[kHdAirVelX], 1.5f);
  FollowScaled(&e[kHdAirGuardVelY], &e[kHdAirVelY], 0.5f);
  Follow(&e[kHdAirGuardCtrlTime], &e[kHdGuardCtrlTime]);
  return Override(txt, "airguard.cornerpush.veloff", &e[kHdAirGuardCornerPush], ctx, kExprFloat) &&
         BlockList(txt, "airguard.velocity", "ff", ctx, {&e[kHdAirGuardVelX], &e[kHdAirGuardVelY]}) &&
         Override(txt, "airguard.ctrltime", &e[kHdAirGuardCtrlTime], ctx, kExprInt);
}

int HitDefKinds(TxtFile* txt, HitDefBlock* b, CompileContext* ctx) {
  CompiledExpr* e = b->e;
  if (!ParamInt(txt, "fall", &e[kHdFall], ctx, 0)) return 0;
  // An attack with fall = 1 therefore also fells airborne targets unless air.fall says otherwise.
  Follow(&e[kHdAirFall], &e[kHdFall]);
  if (!Override(txt, "air.fall", &e[kHdAirFall], ctx, kExprInt)) return 0;
  const char* guardFlag = TxtParseGetValue(txt, "guardflag");
  // A missing guardflag means no flags, whereas a missing hitflag falls back to kHitFlagDefault.
  b->guardFlag = guardFlag ? HitFlagDecode(guardFlag) : 0;
  const char* hitFlag = TxtParseGetValue(txt, "hitflag");
  b->hitFlag = hitFlag ? HitFlagDecode(hitFlag) : kHitFlagDefault;
  b->animType = kAnimTypeLight;
  if (!LetterCode(txt, "animtype", kAnimTypeLetters, kAnimTypeCodes, &b->animType, ctx, "Invalid animtype")) {
    return 0;
  }
  // Copied after animtype was read, so animtype = H applies in the air as well unless air.animtype
  // replaces it.
  b->airAnimType = b->animType;
  if (!LetterCode(txt, "air.animtype", kAnimTypeLetters, kAnimTypeCodes, &b->airAnimType, ctx,
                  "Invalid air.animtype")) {
    return 0;
  }
  // The fall animation keeps an upward air type and otherwise becomes kAnimTypeBack. With animtype
  // = U it stays up; with animtype = H it is back. This needs the final air type, so it must
  // follow the air.animtype lookup.
  bool upward = b->airAnimType == kAnimTypeUp || b->airAnimType == kAnimTypeDiagUp;
  b->fallAnimType = upward ? b->airAnimType : kAnimTypeBack;
  if (!LetterCode(txt, "fall.animtype", kAnimTypeLetters, kAnimTypeCodes, &b->fallAnimType, ctx,
                  "Invalid fall.animtype")) {
    return 0;
  }
  b->groundType = kGroundHigh;
  if (!LetterCode(txt, "ground.type", kGroundTypeLetters, kGroundTypeCodes, &b->groundType, ctx,
                  "Invalid ground.type")) {
    return 0;
  }
  // Follows the ground type after its key was applied, so ground.type = L alone makes both low.
  b->airType = b->groundType;
  return LetterCode(txt, "air.type", kGroundTypeLetters, kGroundTypeCodes, &b->airType, ctx, "Invalid air.type");
}

// Evaluation: ints with the truncation warning, quiet ints for the values
// the script does not write as numbers of its own, floats.
struct Eval {
  // Borrowed from the block being evaluated, which must outlive this object. Slot numbers are
  // plain integers, so callers must use the slot constants that belong to that block.
  const CompiledExpr* e;
  PlayerRec* player;
  int32_t Int(int32_t slot) const { return ExprEvalInt(player, &e[slot], 1); }
  int32_t Quiet(int32_t slot) const { return ExprEvalInt(player, &e[slot], 0); }
  int32_t Flag(int32_t slot) const { return Quiet(slot) != 0; }
  float Float(int32_t slot) const { return ExprEvalFloat(player, &e[slot]); }
  // The value, or replacement with a warning when it is below floor.
  int32_t AtLeast(int32_t slot, int32_t floor, const char* message, int32_t replacement) const {
    // A value equal to the floor passes. The replacement need not be the floor: a recover time of
    // -1 is below 0 and becomes 4, the parse default.
    int32_t v = Int(slot);
    if (v < floor) {
      WarnPlayer(player, message);
      return replacement;
    }
    return v;
  }
};

void HitDefEvalIdentity(const HitDefBlock* b, HitDef* h, const Eval& ev) {
  h->affectTeam = b->affectTeam;
  h->attr = b->attr;
  h->id = ev.AtLeast(kHdId, 0, "assigned negative hitID", 0);
  h->chainId = ev.AtLeast(kHdChainId, -1, "specified negative chainID", -1);
  h->noChainId[0] = ev.AtLeast(kHdNoChainId1, -1, "specified negative nochainID", -1);
  h->noChainId[1] = ev.AtLeast(kHdNoChainId2, -1, "specified negative nochainID2", -1);
  // A chain id that is also excluded contradicts itself, so all three are cleared. The test for -1
  // matters: with no chainid and nochainid = 300, the unused second id is also -1 and would match,
  // wiping out the 300.
  if (h->chainId != -1 && (h->chainId == h->noChainId[0] || h->chainId == h->noChainId[1])) {
    h->chainId = h->noChainId[0] = h->noChainId[1] = -1;
  }
  h->kill = ev.Flag(kHdKill);
  h->guardKill = ev.Flag(kHdGuardKill);
  h->fallKill = ev.Flag(kHdFallKill);
  h->hitOnce = ev.Int(kHdHitOnce) != 0;
  // Checked only: the juggle points stay those of the state.
  ev.AtLeast(kHdAirJuggle, -1, "illegal juggle points", -1);
  h->hitDamage = ev.Int(kHdHitDamage);
  h->guardDamage = ev.Int(kHdGuardDamage);
  // Powers are often derived from damage by a factor, so fractions are expected: 25 damage at a
  // factor of 0.7 gives 17.5, which becomes an integer without a warning.
  h->hitGetPower = ev.Quiet(kHdHitGetPower);
  h->guardGetPower = ev.Quiet(kHdGuardGetPower);
  h->hitGivePower = ev.Quiet(kHdHitGivePower);
  h->guardGivePower = ev.Quiet(kHdGuardGivePower);
  h->p2ShakeTime = ev.AtLeast(kHdP2ShakeTime, 0, "specified negative p2shaketime", 0);
  h->p1PauseTime = ev.AtLeast(kHdP1PauseTime, 0, "specified negative pausetime", 0);
  h->numHits = ev.Int(kHdNumHits);
  h->hitSoundGroup = ev.AtLeast(kHdHitSoundGroup, -1, "specified illegal sound group", -1);
  h->hitSoundNo = ev.AtLeast(kHdHitSoundNo, -1, "specified illegal sound no", -1);
  h->guardSoundGroup = ev.AtLeast(kHdGuardSoundGroup, -1, "specified illegal gsound group", -1);
  h->guardSoundNo = ev.AtLeast(kHdGuardSoundNo, -1, "specified illegal gsound no", -1);
  h->hitSoundFightFx = b->hitSoundFightFx;
  h->guardSoundFightFx = b->guardSoundFightFx;
}

void HitDefEvalStates(const HitDefBlock* b, HitDef* h, const Eval& ev) {
  h->guardFlag = b->guardFlag;
  h->hitFlag = b->hitFlag;
  h->priority = ev.AtLeast(kHdPriority, 0, "specified negative hit priority", 0);
  h->priorityType = b->priorityType;
  h->attackWidthFront = ev.Int(kHdAttackWidthFront);
  h->attackWidthBack = ev.Int(kHdAttackWidthBack);
  h->p1StateNo = ev.AtLeast(kHdP1StateNo, -1, "specified negative p1stateno", -1);
  h->p2StateNo = ev.AtLeast(kHdP2StateNo, -1, "specified negative p2stateno", -1);
  h->p2GetP1State = ev.Int(kHdP2GetP1State) != 0;
  // -1 is accepted as it stands; anything lower is reported and becomes 1.
  h->p2BindTime = ev.AtLeast(kHdP2BindTime, -1, "specified illegal p2bindtime", 1);
  h->p1SprPriority = ev.Int(kHdP1SprPriority);
  h->p2SprPriority = ev.Int(kHdP2SprPriority);
  h->animType = b->animType;
  h->forceStand = ev.Int(kHdForceStand) != 0;
  h->reversalAttr = b->reversalAttr;
  // Added to the copy made above, so it must follow that assignment. The block keeps its own
  // flags, and each evaluation decides afresh whether the hit causes a fall.
  if (ev.Int(kHdFall)) h->hitFlag |= kHitFlagFalling;
  h->fallDamage = ev.Int(kHdFallDamage);
  h->fallAnimType = b->fallAnimType;
  h->fallXVel = ev.Float(kHdFallXVel);
  h->fallYVel = ev.Float(kHdFallYVel);
  h->fallRecover = ev.Int(kHdFallRecover) != 0;
  h->fallRecoverTime = ev.AtLeast(kHdFallRecoverTime, 0, "specified negative recovertime", 4);
  h->sparkNo = ev.AtLeast(kHdSparkNo, -2, "illegal spark no", -2);
  h->guardSparkNo = ev.AtLeast(kHdGuardSparkNo, -2, "illegal gspark no", -2);
  h->sparkOwn = b->sparkOwn;
  h->guardSparkOwn = b->guardSparkOwn;
  h->sparkX = ev.Int(kHdSparkX);
  h->sparkY = ev.Int(kHdSparkY);
  // Only a negative p1facing counts as a turn; zero and positive values leave it at 0.
  h->p1Turns = ev.Int(kHdP1Facing) < 0;
  int32_t getFacing = ev.Int(kHdP1GetP2Facing);
  // Reduces the value to its sign: 5 becomes 1, -3 becomes -1 and 0 stays 0.
  h->p1GetP2Facing = (getFacing > 0) - (getFacing < 0);
  // A nonzero p1getp2facing takes precedence, so the turn requested by p1facing is dropped.
  if (h->p1GetP2Facing) h->p1Turns = 0;
  h->minDistX = ev.Int(kHdMinDistX);
  h->minDistY = ev.Int(kHdMinDistY);
  h->maxDistX = ev.Int(kHdMaxDistX);
  h->maxDistY = ev.Int(kHdMaxDistY);
  h->p2Facing = ev.Int(kHdP2Facing);
  // Only -1, 0 and 1 are kept. A value of 2 is not clamped to 1 but reset to 0.
  if (h->p2Facing < -1 || h->p2Facing > 1) {
    WarnPlayer(ev.player, "Illegal p2facing parameter");
    h->p2Facing = 0;
  }
}

void HitDefEvalMotion(const HitDefBlock* b, HitDef* h, const Eval& ev) {
  h->groundType = b->groundType;
  h->groundHitTime = ev.AtLeast(kHdGroundHitTime, 0, "negative ground.p2hittime", 0);
  h->groundSlideTime = ev.AtLeast(kHdGroundSlideTime, 0, "negative ground.p2slidetime", 0);
  h->groundVelX = ev.Float(kHdGroundVelX);
  h->groundVelY = ev.Float(kHdGroundVelY);
  // A hit that lifts its target off the ground forces standing unless the script wrote forcestand
  // itself, even as 0. HitDefEvalStates must have run before, since it assigns forceStand from the
  // expression and would overwrite this.
  if (h->groundVelY != 0.0f && !b->forceStandGiven) h->forceStand = 1;
  h->groundCornerPush = ev.Float(kHdGroundCornerPush);
  h->airType = b->airType;
  h->airAnimType = b->airAnimType;
  h->airHitTime = ev.AtLeast(kHdAirHitTime, 0, "negative air.p2hittime", 0);
  // Keeps the number itself, unlike downBounce below, which is reduced to 0 or 1.
  h->airFall = UtilFloatToInt(ev.Float(kHdAirFall));
  h->airVelX = ev.Float(kHdAirVelX);
  h->airVelY = ev.Float(kHdAirVelY);
  h->airCornerPush = ev.Float(kHdAirCornerPush);
  h->downBounce = ev.Int(kHdDownBounce) != 0;
  h->downHitTime = ev.AtLeast(kHdDownHitTime, 0, "negative down.p2hittime", 0);
  h->downVelX = ev.Float(kHdDownVelX);
  h->downVelY = ev.Float(kHdDownVelY);
  h->downCornerPush = ev.Float(kHdDownCornerPush);
  h->guardVel = ev.Float(kHdGuardVel);
  h->guardHitTime = ev.AtLeast(kHdGuardHitTime, 0, "negative guard.p2hittime", 0);
  h->guardSlideTime = ev.AtLeast(kHdGuardSlideTime, 0, "negative guard.p2slidetime", 0);
  h->guardCtrlTime = ev.AtLeast(kHdGuardCtrlTime, 0, "negative guard.p2ctrltime", 0);
  h->guardDist = ev.Int(kHdGuardDist);
  h->guardP2ShakeTime = ev.AtLeast(kHdGuardP2ShakeTime, 0, "negative guard.p2shaketime", 0);
  h->guardP1PauseTime = ev.AtLeast(kHdGuardP1PauseTime, 0, "negative guard.p1pausetime", 0);
  h->guardCornerPush = ev.Float(kHdGuardCornerPush);
  h->airGuardVelX = ev.Float(kHdAirGuardVelX);
  h->airGuardVelY = ev.Float(kHdAirGuardVelY);
  h->airGuardCtrlTime = ev.AtLeast(kHdAirGuardCtrlTime, 0, "negative airguard.p2ctrltime", 0);
  h->airGuardCornerPush = ev.Float(kHdAirGuardCornerPush);
  h->yAccel = ev.Float(kHdYAccel);
}

}  // namespace

int HitDefParse(TxtFile* txt, CompileContext* ctx, HitDefBlock* block, const HitDefRules* rules) {
  // Null rules select the built-in factors for the power defaults.
  const HitDefRules& r = rules ? *rules : kHitDefRulesDefault;
  block->palFx.variant = kPalFxOwn;
  // The chain order is the dependency order of the defaults and must be kept. It stops at the
  // first stage that returns 0; slots compiled until then stay in the block until HitDefBlockFree
  // releases them.
  return HitDefIdentity(txt, block, ctx) && HitDefDamage(txt, block, ctx, r) && HitDefMotion(txt, block, ctx) &&
         HitDefFall(txt, block, ctx) && HitDefGuard(txt, block, ctx) && HitDefKinds(txt, block, ctx) &&
         PalFxParse(txt, ctx, &block->palFx, 1) && EnvShakeParse(txt, ctx, &block->shake, "envshake.") &&
         EnvShakeParse(txt, ctx, &block->fallShake, "fall.envshake.");
}

// Can be repeated on one block, which is const here and keeps its expressions. The states pass
// must stay ahead of the motion pass because both write forceStand.
int HitDefEval(const HitDefBlock* block, HitDef* hitDef, PlayerRec* player) {
  Eval ev{block->e, player};
  HitDefEvalIdentity(block, hitDef, ev);
  HitDefEvalStates(block, hitDef, ev);
  HitDefEvalMotion(block, hitDef, ev);
  PalFxEval(&block->palFx, &hitDef->palFx, player);
  EnvShakeEval(&block->shake, &hitDef->shake, player);
  EnvShakeEval(&block->fallShake, &hitDef->fallShake, player);
  return 1;
}

// Accepts null. It releases what the slots and the three nested blocks hold, not the block's own
// memory.
void HitDefBlockFree(HitDefBlock* block) {
  if (!block) return;
  BlockSlotsFree(block->e, kHdSlotCount);
  PalFxBlockFree(&block->palFx);
  EnvShakeBlockFree(&block->shake);
  EnvShakeBlockFree(&block->fallShake);
}

int HitOverrideParse(TxtFile* txt, CompileContext* ctx, HitOverrideBlock* block) {
  // Stays 0 when the key is absent, which is not an error; only text the decoder rejects is.
  block->attr = 0;
  if (const char* attr = TxtParseGetValue(txt, "attr")) {
    block->attr = HitAttrDecode(attr, nullptr);
    if (block->attr < 0) {
      CompileErrSetF(ctx, "Invalid attr: %s", attr);
      return 0;
    }
  }
  return ParamInt(txt, "stateno", &block->e[kHoStateNo], ctx, -1) &&
         ParamInt(txt, "time", &block->e[kHoTime], ctx, 1) &&
         ParamInt(txt, "forceair", &block->e[kHoForceAir], ctx, 0);
}

int HitOverrideEval(const HitOverrideBlock* block, HitOverride* slot, PlayerRec* player) {
  Eval ev{block->e, player};
  slot->active = 1;
  slot->attr = block->attr;
  slot->stateNo = ev.AtLeast(kHoStateNo, -1, "Illegal hitoverride stateno.", -1);
  // -1 is a permitted time. Lower values are reported and fall back to 1, the same as the parse
  // default.
  slot->time = ev.AtLeast(kHoTime, -1, "Illegal hitoverride time.", 1);
  slot->forceAir = ev.Int(kHoForceAir) != 0;
  return 1;
}

void HitOverrideBlockFree(HitOverrideBlock* block) {
  if (block) BlockSlotsFree(block->e, kHoSlotCount);
}

int EnvShakeParse(TxtFile* txt, CompileContext* ctx, EnvShakeBlock* block, const char* prefix) {
  CompiledExpr* e = block->e;
  // Records whether phase was written, because its default of 0 looks like a written 0 once
  // compiled. EnvShakeEval depends on this.
  block->phaseGiven = TxtParseGetValue(txt, BlockKey(prefix, "phase")) != nullptr;
  return ParamInt(txt, BlockKey(prefix, "time"), &e[kEsTime], ctx, 0) &&
         ParamInt(txt, BlockKey(prefix, "dir"), &e[kEsDir], ctx, 0) &&
         ParamInt(txt, BlockKey(prefix, "ampl"), &e[kEsAmpl], ctx, -4) &&
         ParamFloat(txt, BlockKey(prefix, "freq"), &e[kEsFreq], ctx, 60.0f) &&
         ParamFloat(txt, BlockKey(prefix, "phase"), &e[kEsPhase], ctx, 0.0f);
}

int EnvShakeEval(const EnvShakeBlock* block, ScreenShake* shake, PlayerRec* player) {
  Eval ev{block->e, player};
  *shake = ScreenShake{};
  shake->time = ev.Int(kEsTime);
  float freq = ev.Float(kEsFreq);
  // Afterwards the frequency is above zero: 0 becomes 0.001 silently, and -60 is reported and
  // becomes 60.
  if (freq == 0.0f) {
    freq = 0.001f;
  } else if (freq < 0.0f) {
    WarnPlayer(player, "negative freq for EnvShake");
    freq = -freq;
  }
  shake->freq = freq;
  shake->ampl = static_cast<float>(ev.Int(kEsAmpl));
  shake->phase = ev.Float(kEsPhase);
  // Uses the corrected frequency, so -120 counts as 120 and gets a phase of 90 when none was
  // written. At the default frequency of 60 the phase remains 0.
  if (!block->phaseGiven && freq >= 90.0f) shake->phase = 90.0f;
  return 1;
}

void EnvShakeBlockFree(EnvShakeBlock* block) {
  if (block) BlockSlotsFree(block->e, kEsSlotCount);
}

int PalFxParse(TxtFile* txt, CompileContext* ctx, PalFxBlock* block, int prefixed) {
  // The same keys serve two places: with a prefix inside a hit definition, and bare when prefixed
  // is 0.
  const char* prefix = prefixed ? "palfx." : "";
  CompiledExpr* e = block->e;
  // 256 is the multiplier default, set here because the list reader supplies none.
  for (int32_t slot : {kPfMulR, kPfMulG, kPfMulB}) ExprSetInt(&e[slot], 256);
  int32_t addCount = 0, mulCount = 0, sinCount = 0;
  if (!ParamInt(txt, BlockKey(prefix, "time"), &e[kPfTime], ctx, 0) ||
      !ParamInt(txt, BlockKey(prefix, "color"), &e[kPfColor], ctx, 256) ||
      !BlockList(txt, BlockKey(prefix, "add"), "iii", ctx, {&e[kPfAddR], &e[kPfAddG], &e[kPfAddB]}, &addCount) ||
      !BlockList(txt, BlockKey(prefix, "mul"), "iii", ctx, {&e[kPfMulR], &e[kPfMulG], &e[kPfMulB]}, &mulCount) ||
      !BlockList(txt, BlockKey(prefix, "sinadd"), "iiii", ctx,
                 {&e[kPfSinAddR], &e[kPfSinAddG], &e[kPfSinAddB], &e[kPfPeriod]}, &sinCount) ||
      !ParamInt(txt, BlockKey(prefix, "invertall"), &e[kPfInvertAll], ctx, 0)) {
    return 0;
  }
  // Colour lists hold exactly three values (sinadd an optional period too).
  auto given = [&](const char* key) { return TxtParseGetValue(txt, BlockKey(prefix, key)) != nullptr; };
  // An absent key also leaves its count at 0, so presence is checked separately to tell a missing
  // list from a short one. add = 10, 20 counts 2 and fails; sinadd passes with three values or
  // with four.
  if (given("add") && addCount != 3) return 0;
  if (given("mul") && mulCount != 3) return 0;
  if (given("sinadd") && sinCount < 3) return 0;
  return 1;
}

int PalFxEval(const PalFxBlock* block, PalFx* target, PlayerRec* player) {
  Eval ev{block->e, player};
  *target = PalFx{};
  // -1 is accepted; a lower time is reported and becomes 0.
  target->time = ev.AtLeast(kPfTime, -1, "invalid PalFX time", 0);
  target->colour = ev.Int(kPfColor);
  // Only reports: a colour of 300 is still stored as 300. The multiplier check below works the
  // same way.
  if (target->colour < 0 || target->colour > 256) WarnPlayer(player, "invalid PalFX color value");
  target->addR = ev.Int(kPfAddR);
  target->addG = ev.Int(kPfAddG);
  target->addB = ev.Int(kPfAddB);
  target->mulR = ev.Int(kPfMulR);
  target->mulG = ev.Int(kPfMulG);
  target->mulB = ev.Int(kPfMulB);
  if (target->mulR < 0 || target->mulG < 0 || target->mulB < 0) WarnPlayer(player, "invalid PalFX mul value");
  target->sinaddR = ev.Int(kPfSinAddR);
  target->sinaddG = ev.Int(kPfSinAddG);
  target->sinaddB = ev.Int(kPfSinAddB);
  target->invertAll = ev.Int(kPfInvertAll) != 0;
  target->period = ev.Int(kPfPeriod);
  return 1;
}

// Accepts null and leaves the block's own memory to its owner, which lets HitDefBlockFree use it
// on the nested block.
void PalFxBlockFree(PalFxBlock* block) {
  if (block) BlockSlotsFree(block->e, kPfSlotCount);
}
