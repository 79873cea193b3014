/*
 * Turns the projectile, helper and explod keys of a state-controller group into parameter blocks
 * of compiled expressions, and evaluates a projectile block into a spawn template. Parsing writes
 * presets into the block and reads the keys over them; the first key that fails ends it with 0.
 * ProjectileBuild needs a block that ProjectileParse has filled, and joins it with the player,
 * camera, stage and constants handed over in the environment. The free functions release what the
 * slots hold and leave the block itself to its owner.
 */
#include "game/spawn-block.h"

#include <cstdio>
#include <string>

#include "game/block-read.h"
#include "game/char-consts.h"
#include "game/common.h"
#include "game/compile-ctx.h"
#include "game/state-i.h"
#include "lib/txt-parse.h"
#include "lib/util.h"

namespace {

// postype: an absent key keeps *out; an unknown word fails with its message.
int PosTypeKey(TxtFile* txt, int32_t* out, CompileContext* ctx) {
  const char* value = TxtParseGetValue(txt, "postype");
  if (!value) return 1;
  int32_t code = PosTypeDecode(value);
  // A negative code marks an unknown word; *out is written only after this test, so a failed key
  // leaves the caller's preset untouched.
  if (code < 0) {
    CompileErrSetF(ctx, "Illegal postype: %s", value);
    return 0;
  }
  *out = code;
  return 1;
}

void SetFloats(CompiledExpr* e, std::initializer_list<int32_t> slots, float value) {
  for (int32_t slot : slots) ExprSetFloat(&e[slot], value);
}

void SetInts(CompiledExpr* e, std::initializer_list<int32_t> slots, int32_t value) {
  for (int32_t slot : slots) ExprSetInt(&e[slot], value);
}

// Keys read with ParamInt carry their default in the call. Those read with BlockList don't, so
// their presets must be in the slots before the chain at the end runs. No preset is written here
// for offset, projmisstime and projshadow; for those the block's incoming content counts.
int ProjectileKeys(TxtFile* txt, CompileContext* ctx, ProjectileBlock* b) {
  CompiledExpr* e = b->e;
  b->posType = kPosTypeP1;
  SetFloats(e, {kPjVelX, kPjVelY, kPjRemVelX, kPjRemVelY, kPjAccelX, kPjAccelY}, 0.0f);
  SetFloats(e, {kPjVelMulX, kPjVelMulY, kPjScaleX, kPjScaleY}, 1.0f);
  SetInts(e, {kPjHits, kPjPriority, kPjRemove}, 1);
  ExprSetInt(&e[kPjRemoveTime], -1);
  ExprSetInt(&e[kPjHeightLow], -240);
  ExprSetInt(&e[kPjHeightHigh], 1);
  if (!ParamInt(txt, "projid", &e[kPjProjId], ctx, 0) || !ParamInt(txt, "projanim", &e[kPjAnim], ctx, 0) ||
      !BlockList(txt, "offset", "ii", ctx, {&e[kPjOffsetX], &e[kPjOffsetY]}) || !PosTypeKey(txt, &b->posType, ctx) ||
      !ParamInt(txt, "projhitanim", &e[kPjHitAnim], ctx, -1)) {
    return 0;
  }
  // The three animations inherit in a chain, so each copy must follow the parse of its source.
  // With only projhitanim = 5 all three become 5; adding projremanim = 7 gives 5, 7, 7. With none
  // of them given, all are -1.
  ExprCopy(&e[kPjRemAnim], &e[kPjHitAnim]);
  if (const char* v = TxtParseGetValue(txt, "projremanim"); v && !ParamInt(txt, "projremanim", &e[kPjRemAnim], ctx, 0)) {
    return 0;
  }
  ExprCopy(&e[kPjCancelAnim], &e[kPjRemAnim]);
  if (const char* v = TxtParseGetValue(txt, "projcancelanim");
      v && !ParamInt(txt, "projcancelanim", &e[kPjCancelAnim], ctx, 0)) {
    return 0;
  }
  // The chain stops at the first failing key, so its order decides which error gets reported when
  // several keys are bad.
  return ParamInt(txt, "projsprpriority", &e[kPjSprPriority], ctx, 3) &&
         ParamInt(txt, "projedgebound", &e[kPjEdgeBound], ctx, 40) &&
         ParamInt(txt, "projstagebound", &e[kPjStageBound], ctx, 40) &&
         BlockList(txt, "projheightbound", "ii", ctx, {&e[kPjHeightLow], &e[kPjHeightHigh]}) &&
         BlockList(txt, "velocity", "ff", ctx, {&e[kPjVelX], &e[kPjVelY]}) &&
         BlockList(txt, "remvelocity", "ff", ctx, {&e[kPjRemVelX], &e[kPjRemVelY]}) &&
         BlockList(txt, "velmul", "ff", ctx, {&e[kPjVelMulX], &e[kPjVelMulY]}) &&
         BlockList(txt, "accel", "ff", ctx, {&e[kPjAccelX], &e[kPjAccelY]}) &&
         BlockList(txt, "projscale", "ff", ctx, {&e[kPjScaleX], &e[kPjScaleY]}) &&
         BlockList(txt, "projhits", "i", ctx, {&e[kPjHits]}) &&
         BlockList(txt, "projpriority", "i", ctx, {&e[kPjPriority]}) &&
         BlockList(txt, "projremove", "i", ctx, {&e[kPjRemove]}) &&
         BlockList(txt, "projremovetime", "i", ctx, {&e[kPjRemoveTime]}) &&
         BlockList(txt, "projmisstime", "i", ctx, {&e[kPjMissTime]}) &&
         BlockList(txt, "projshadow", "iii", ctx, {&e[kPjShadowR], &e[kPjShadowG], &e[kPjShadowB]}, nullptr, true) &&
         ParamInt(txt, "pausemovetime", &e[kPjPauseMoveTime], ctx, 0) &&
         ParamInt(txt, "supermovetime", &e[kPjSuperMoveTime], ctx, 0);
}

// The replacement is separate from the floor, because the fallback is often not the lowest legal
// value: a projremovetime of -5 fails the floor of -1 and becomes 1, while -1 itself passes.
int32_t AtLeast(PlayerRec* player, const CompiledExpr* expr, int32_t floor, const char* message,
                int32_t replacement) {
  int32_t v = ExprEvalInt(player, expr, 1);
  if (v < floor) {
    WarnPlayer(player, message);
    return replacement;
  }
  return v;
}

// Packs red, green and blue into 16 bits as 5-6-5, dropping the low bits. For 255, 128, 0 that is
// (31 << 11) + (32 << 5) + 0 = 64512. The result -1 stands apart from the packed colours, which
// are never negative.
int32_t ShadowColor(const CompiledExpr* e, PlayerRec* player) {
  int32_t rgb[3];
  for (int32_t i = 0; i < 3; ++i) rgb[i] = ExprEvalInt(player, &e[kPjShadowR + i], 1);
  // The range test covers all three components before -1 is looked for, so an illegal value still
  // warns when another component is -1.
  for (int32_t c : rgb) {
    if (c < -1 || c > 255) {
      WarnPlayer(player, "illegal shadowcolor");
      return -1;
    }
  }
  // A single -1 is enough to make the whole result -1; the other two components are then ignored.
  for (int32_t c : rgb) {
    if (c == -1) return -1;
  }
  return ((rgb[0] >> 3) << 11) | ((rgb[1] >> 2) << 5) | (rgb[2] >> 3);
}

// Where a projectile starts, before its offset.
void ProjectileOrigin(int32_t posType, const ProjBuildEnv* env, float* x, float* y) {
  const float left = static_cast<float>(env->cameraIntX);
  // The sum is taken in 64 bits so that a camera position near the int limit can't overflow. With
  // the camera at -160 the edges are -160 and 160.
  const float right = static_cast<float>(static_cast<int64_t>(env->cameraIntX) + 320);
  switch (posType) {
    // Without an enemy the projectile starts from the player's own position.
    case kPosTypeP2:
      *x = env->hasEnemy ? env->enemyX : env->posX;
      *y = env->hasEnemy ? env->enemyY : env->posY;
      return;
    // Front and back depend on facing, left and right don't: facing right, front is the right
    // edge; facing left, it is the left edge. The four edge types put y at 0.
    case kPosTypeFront:
      *x = env->facing > 0 ? right : left;
      *y = 0.0f;
      return;
    case kPosTypeBack:
      *x = env->facing > 0 ? left : right;
      *y = 0.0f;
      return;
    case kPosTypeLeft:
      *x = left;
      *y = 0.0f;
      return;
    case kPosTypeRight:
      *x = right;
      *y = 0.0f;
      return;
    // Takes kPosTypeP1 as well as a code with no case of its own.
    default:
      *x = env->posX;
      *y = env->posY;
      return;
  }
}

// Matching ignores case because a lowered copy is compared, while the error message quotes the
// text as written.
int HelperTypeKey(TxtFile* txt, HelperBlock* b, CompileContext* ctx) {
  b->helperType = kHelperNormal;
  const char* value = TxtParseGetValue(txt, "helpertype");
  if (!value) return 1;
  std::string type = value;
  StrLower(type.data());
  if (type == "normal") {
    b->helperType = kHelperNormal;
  } else if (type == "player") {
    // Only the first four letters count, so "proj" and "projectile" both match. The other two
    // words must match in full.
    b->helperType = kHelperPlayer;
  } else if (type.compare(0, 4, "proj") == 0) {
    b->helperType = kHelperProjectile;
  } else {
    CompileErrSetF(ctx, "Illegal helper type: %s", value);
    return 0;
  }
  return 1;
}

// Explod transparency and alpha: both mean "not given" in a ModifyExplod
// without them.
int ExplodTrans(TxtFile* txt, CompileContext* ctx, ExplodBlock* b) {
  CompiledExpr* e = b->e;
  const bool modify = b->modify;
  b->trans = modify ? kParamNoInt : kTransDefault;
  ExprSetInt(&e[kExAlphaSrc], 0);
  ExprSetInt(&e[kExAlphaDst], 0);
  const char* trans = TxtParseGetValue(txt, "trans");
  // Without trans the alpha key isn't read at all, and both alpha slots stay at the 0 set above.
  if (!trans) return 1;
  int isAdd1 = 0;
  BlockTransDecode(trans, &b->trans, &isAdd1);
  // This mode has fixed alphas of 256 and 128 and returns before the alpha key could replace them.
  if (isAdd1) {
    ExprSetInt(&e[kExAlphaSrc], 256);
    ExprSetInt(&e[kExAlphaDst], 128);
    return 1;
  }
  // For a new explod the preset is full source and no destination. A modifying one gets the "not
  // given" marker instead, so an absent alpha can be told from an explicit 0.
  ExprSetInt(&e[kExAlphaSrc], modify ? kParamNoInt : 256);
  ExprSetInt(&e[kExAlphaDst], modify ? kParamNoInt : 0);
  return BlockList(txt, "alpha", "ii", ctx, {&e[kExAlphaSrc], &e[kExAlphaDst]});
}

}  // namespace

// The projectile's own keys, its hit definition and its afterimage all come from the same group.
// Nothing is released here on failure, so a partly filled block is left for the caller to free.
int ProjectileParse(TxtFile* txt, CompileContext* ctx, ProjectileBlock* block, const HitDefRules* rules) {
  if (!ProjectileKeys(txt, ctx, block)) return 0;
  if (!HitDefParse(txt, ctx, &block->hitDef, rules)) {
    CompileErrAppend(ctx, "\nError parsing Hitdef of projectile");
    return 0;
  }
  // The afterimage.time key alone switches the afterimage on; other afterimage keys without it are
  // not parsed.
  block->hasAfterImage = TxtParseGetValue(txt, "afterimage.time") != nullptr;
  if (block->hasAfterImage && !AfterImageParse(txt, ctx, &block->afterImage, "afterimage.")) {
    CompileErrAppend(ctx, "\nError parsing Afterimage of projectile");
    return 0;
  }
  return 1;
}

// The afterimage part is released without looking at hasAfterImage, so its fields must be in a
// releasable state even when no afterimage was parsed. Null is accepted.
void ProjectileBlockFree(ProjectileBlock* block) {
  if (!block) return;
  BlockSlotsFree(block->e, kPjSlotCount);
  HitDefBlockFree(&block->hitDef);
  AfterImageBlockFree(&block->afterImage);
}

// Evaluates the compiled slots against env->player and overwrites the whole template. Illegal
// values produce a warning rather than a failure, so the result is 1 in every case.
int ProjectileBuild(const ProjectileBlock* block, const ProjBuildEnv* env, ProjTemplate* out) {
  PlayerRec* player = env->player;
  const CompiledExpr* e = block->e;
  *out = ProjTemplate{};
  out->id = AtLeast(player, &e[kPjProjId], 0, "negative projectile ID", 0);
  out->state = kProjFlying;
  out->teamSide = env->teamSide;
  out->removeFlag = ExprEvalInt(player, &e[kPjRemove], 1) != 0;
  out->removeTime = AtLeast(player, &e[kPjRemoveTime], -1, "illegal projremovetime", 1);
  out->shadowColor = ShadowColor(e, player);
  out->missTime = AtLeast(player, &e[kPjMissTime], 0, "negative projectile miss time", 2);
  out->hits = AtLeast(player, &e[kPjHits], 0, "negative # of projectile hits", 1);
  out->priority = ExprEvalInt(player, &e[kPjPriority], 1);
  out->hitAnim = AtLeast(player, &e[kPjHitAnim], -1, "illegal projhit actionid", -1);
  out->remAnim = ExprEvalInt(player, &e[kPjRemAnim], 1);
  // Below -1 this only warns and keeps the value, as does cancelAnim; hitAnim is replaced by -1
  // instead.
  if (out->remAnim < -1) WarnPlayer(player, "illegal projremove actionid");
  out->cancelAnim = ExprEvalInt(player, &e[kPjCancelAnim], 1);
  if (out->cancelAnim < -1) WarnPlayer(player, "illegal projcancel actionid");
  out->velX = ExprEvalFloat(player, &e[kPjVelX]);
  out->velY = ExprEvalFloat(player, &e[kPjVelY]);
  out->remVelX = ExprEvalFloat(player, &e[kPjRemVelX]);
  out->remVelY = ExprEvalFloat(player, &e[kPjRemVelY]);
  out->velMulX = ExprEvalFloat(player, &e[kPjVelMulX]);
  out->velMulY = ExprEvalFloat(player, &e[kPjVelMulY]);
  out->accelX = ExprEvalFloat(player, &e[kPjAccelX]);
  out->accelY = ExprEvalFloat(player, &e[kPjAccelY]);
  out->scaleX = ExprEvalFloat(player, &e[kPjScaleX]);
  out->scaleY = ExprEvalFloat(player, &e[kPjScaleY]);
  // The character's scale multiplies the controller's own: projscale 2 with a constant of 0.5
  // gives 1. Without constants, or with the flag at 0, projscale stands alone.
  if (env->consts && env->consts->v[kCnstProjDoScale].i != 0) {
    out->scaleX *= env->consts->v[kCnstXScale].f;
    out->scaleY *= env->consts->v[kCnstYScale].f;
  }
  HitDefEval(&block->hitDef, &out->hitDef, player);
  // Must follow HitDefEval, which fills attr; a hit definition with attr 0 stays inactive.
  out->hitDef.active = out->hitDef.attr != 0;
  // The counter is shared through the environment and advances once per build, so successive
  // projectiles get successive serials.
  if (env->serialCounter) out->hitDef.serial = (*env->serialCounter)++;
  // -1 means no guard distance was given, and the character's projectile constant takes its place.
  if (out->hitDef.guardDist == -1 && env->consts) out->hitDef.guardDist = env->consts->v[kCnstProjAttackDist].i;
  float x = 0.0f, y = 0.0f;
  ProjectileOrigin(block->posType, env, &x, &y);
  int64_t offsetX = ExprEvalInt(player, &e[kPjOffsetX], 1);
  int64_t offsetY = ExprEvalInt(player, &e[kPjOffsetY], 1);
  // The x offset counts forward from the player, so it is mirrored by facing: start 100, offset
  // 30, facing -1 gives 70. The product is 64-bit because offsetX is. The y offset isn't mirrored.
  out->posX = static_cast<float>(x + static_cast<double>(offsetX * env->facing));
  out->posY = static_cast<float>(y + static_cast<double>(offsetY));
  out->posZ = env->posZ;
  out->facing = env->facing;
  // Velocities and acceleration are written as forward values and turned into world directions
  // here. velMulX is left alone: it is a factor, and a negative one would reverse the motion.
  out->velX *= env->facing;
  out->remVelX *= env->facing;
  out->accelX *= env->facing;
  out->sprPriority = ExprEvalInt(player, &e[kPjSprPriority], 1);
  out->edgeBound = ExprEvalInt(player, &e[kPjEdgeBound], 1);
  int64_t stageBound = ExprEvalInt(player, &e[kPjStageBound], 1);
  // The bound widens the stage on both sides, and the right side adds the 320 screen width used in
  // ProjectileOrigin. Stage bounds -100 and 100 with a bound of 40 give -140 and 460. Sums are
  // 64-bit and brought back to int range afterwards.
  out->stageBoundLeft = UtilClampInt(static_cast<int64_t>(env->stageLeftBound) - stageBound);
  out->stageBoundRight = UtilClampInt(static_cast<int64_t>(env->stageRightBound) + stageBound + 320);
  out->heightBoundLow = ExprEvalInt(player, &e[kPjHeightLow], 1);
  out->heightBoundHigh = ExprEvalInt(player, &e[kPjHeightHigh], 1);
  out->anim = AtLeast(player, &e[kPjAnim], -1, "illegal projanim", 0);
  out->pauseMoveTime = UtilFloatToInt(ExprEvalFloat(player, &e[kPjPauseMoveTime]));
  out->superMoveTime = UtilFloatToInt(ExprEvalFloat(player, &e[kPjSuperMoveTime]));
  return 1;
}

// Size keys that are absent end up as the "not given" marker, not 0, so whoever reads the block
// can tell them from an explicit size.
int HelperParse(TxtFile* txt, CompileContext* ctx, HelperBlock* block) {
  CompiledExpr* e = block->e;
  block->posType = kPosTypeP1;
  SetInts(e, {kHpGroundBack, kHpGroundFront, kHpAirBack, kHpAirFront, kHpHeight, kHpProjDoScale, kHpShadowOffset},
          kParamNoInt);
  // These slots are read with BlockList, which is handed no default, so the marker has to be in
  // place beforehand.
  SetInts(e, {kHpHeadPosX, kHpHeadPosY, kHpMidPosX, kHpMidPosY}, kParamNoInt);
  struct IntKey {
    const char* key;
    int32_t slot;
    int32_t def;
  };
  static constexpr IntKey kInts[] = {
      {"id", kHpId, 0},
      {"facing", kHpFacing, 1},
      {"stateno", kHpStateNo, 0},
      {"keyctrl", kHpKeyCtrl, 0},
      {"ownpal", kHpOwnPal, 0},
      {"supermovetime", kHpSuperMoveTime, 0},
      {"pausemovetime", kHpPauseMoveTime, 0},
      {"size.ground.back", kHpGroundBack, kParamNoInt},
      {"size.ground.front", kHpGroundFront, kParamNoInt},
      {"size.air.back", kHpAirBack, kParamNoInt},
      {"size.air.front", kHpAirFront, kParamNoInt},
      {"size.height", kHpHeight, kParamNoInt},
      {"size.proj.doscale", kHpProjDoScale, kParamNoInt},
      {"size.shadowoffset", kHpShadowOffset, kParamNoInt},
  };
  if (!HelperTypeKey(txt, block, ctx) || !BlockQuotedGet(txt, "name", block->name, kHelperNameMax, ctx) ||
      !BlockList(txt, "pos", "ii", ctx, {&e[kHpPosX], &e[kHpPosY]}) || !PosTypeKey(txt, &block->posType, ctx)) {
    return 0;
  }
  for (const IntKey& k : kInts) {
    if (!ParamInt(txt, k.key, &e[k.slot], ctx, k.def)) return 0;
  }
  return ParamFloat(txt, "size.xscale", &e[kHpXScale], ctx, kParamNoFloat) &&
         ParamFloat(txt, "size.yscale", &e[kHpYScale], ctx, kParamNoFloat) &&
         BlockList(txt, "size.head.pos", "ii", ctx, {&e[kHpHeadPosX], &e[kHpHeadPosY]}) &&
         BlockList(txt, "size.mid.pos", "ii", ctx, {&e[kHpMidPosX], &e[kHpMidPosY]});
}

void HelperBlockFree(HelperBlock* block) {
  if (block) BlockSlotsFree(block->e, kHpSlotCount);
}

// The helper's own name wins; otherwise a parent "kfm" gives "kfm's helper". A null block or
// parent is allowed, and the fallback text is cut to kHelperNameMax characters plus the
// terminator.
void HelperNameBuild(const HelperBlock* block, const char* parentName, char out[kHelperNameMax + 1]) {
  if (block && block->name[0]) {
    StrCopy(out, kHelperNameMax + 1, block->name);
  } else {
    std::snprintf(out, kHelperNameMax + 1, "%s's helper", parentName ? parentName : "");
  }
}

// One parser serves both new and modifying explods. When modifying, most absent keys yield a "not
// given" marker where a new explod gets a usable default.
int ExplodParse(TxtFile* txt, CompileContext* ctx, ExplodBlock* block, int modify) {
  CompiledExpr* e = block->e;
  // Must be stored before the final chain, since ExplodTrans takes the mode from the block.
  block->modify = modify != 0;
  const int32_t noInt = kParamNoInt;
  struct IntKey {
    const char* key;
    int32_t slot;
    int32_t def;
    int32_t modifyDef;
  };
  const IntKey ints[] = {
      {"id", kExId, 0, -1},
      {"supermove", kExSuperMove, 0, noInt},
      {"supermovetime", kExSuperMoveTime, 0, noInt},
      {"pausemovetime", kExPauseMoveTime, 0, noInt},
      {"removetime", kExRemoveTime, -2, noInt},
      {"bindtime", kExBindTime, 1, noInt},
      {"sprpriority", kExSprPriority, 0, noInt},
      {"ontop", kExOnTop, 0, noInt},
      {"facing", kExFacing, 1, 1},
      {"vfacing", kExVFacing, 1, 1},
      {"ownpal", kExOwnPal, 0, noInt},
      {"removeongethit", kExRemoveOnGetHit, 0, noInt},
      {"ignorehitpause", kExIgnoreHitPause, 1, noInt},
  };
  for (const IntKey& k : ints) {
    // An absent removetime becomes -2 for a new explod and the marker for a modifying one. The
    // facings become 1 in both modes, and id becomes 0 or -1.
    if (!ParamInt(txt, k.key, &e[k.slot], ctx, modify ? k.modifyDef : k.def)) return 0;
  }
  // Velocity and acceleration start at 0 in both modes; unlike scale, they have no marker when
  // modifying.
  SetFloats(e, {kExVelX, kExVelY, kExAccelX, kExAccelY}, 0.0f);
  SetFloats(e, {kExScaleX, kExScaleY}, modify ? kParamNoFloat : 1.0f);
  ExprSetInt(&e[kExShadowR], modify ? kParamNoInt : 0);
  // PosTypeKey leaves this preset alone when postype is absent, so it has to come first.
  block->posType = modify ? kParamNoInt : kPosTypeP1;
  block->animFightFx = 0;
  // The short key wins when both spellings are present; "velocity" is then not read.
  const char* vel = TxtParseGetValue(txt, "vel") ? "vel" : "velocity";
  return ParamAnimNo(TxtParseGetValue(txt, "anim"), &e[kExAnim], &block->animFightFx, ctx) &&
         BlockList(txt, "pos", "ii", ctx, {&e[kExPosX], &e[kExPosY]}) &&
         BlockList(txt, vel, "ff", ctx, {&e[kExVelX], &e[kExVelY]}) &&
         BlockList(txt, "accel", "ff", ctx, {&e[kExAccelX], &e[kExAccelY]}) &&
         BlockList(txt, "random", "ii", ctx, {&e[kExRandomX], &e[kExRandomY]}) &&
         BlockList(txt, "scale", "ff", ctx, {&e[kExScaleX], &e[kExScaleY]}) && PosTypeKey(txt, &block->posType, ctx) &&
         BlockList(txt, "shadow", "iii", ctx, {&e[kExShadowR], &e[kExShadowG], &e[kExShadowB]}) &&
         ExplodTrans(txt, ctx, block);
}

void ExplodBlockFree(ExplodBlock* block) {
  if (block) BlockSlotsFree(block->e, kExSlotCount);
}
