/*
 * Writes the result of one controller straight into the player record, choosing by type and
 * reading its parameters from numbered slots at that moment. The position and velocity handlers
 * share one slot layout through Given and Axis, so an axis whose flag is 0 keeps its old value.
 * Relative moves and set or added velocities turn x by the player's facing, while PosSet places x
 * from the camera. Power goes through PowerOwner because the context may name another player to
 * hold it.
 */
#include "game/sctrl-body.h"

#include <cmath>

#include "game/game-state.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/sctrl-run.h"
#include "game/sctrl.h"
#include "game/state-def.h"
#include "game/state-i.h"
#include "lib/util.h"

namespace {

// Draw scales compound while hit pause skips their reset: a product that is
// not finite is dropped and its size kept within this bound.
constexpr float kDrawScaleMax = 64.0f;

// Slots of the axis controllers: given-flags in 0-2, values in 3-5.
bool Given(PlayerRec* p, const SCtrlRec* c, int32_t axis) { return SCtrlFlag(p, c, axis) != 0; }
float Axis(PlayerRec* p, const SCtrlRec* c, int32_t axis) { return SCtrlFloat(p, c, 3 + axis); }

float Facing(const PlayerRec* p) { return static_cast<float>(p->facing); }

PlayerRec* PowerOwner(PlayerRec* p, const SCtrlContext* context) {
  return context->powerOwner ? context->powerOwner : p;
}

// A product of 100 becomes 64 and -100 becomes -64, so the sign survives the bound. A product that
// is not finite gives 1, not the old scale; a NaN would slip through both comparisons below.
float ScaleMul(float scale, float by) {
  const float product = scale * by;
  if (!std::isfinite(product)) return 1.0f;
  return product > kDrawScaleMax ? kDrawScaleMax : product < -kDrawScaleMax ? -kDrawScaleMax : product;
}

int32_t Alpha(int32_t value) { return UtilMax(0, UtilMin(value, 256)); }

// PlayerDamageApply takes damage, so the amount is negated: a value of -30 arrives as 30 damage.
// It is widened to 64 bits first, since negating the lowest 32-bit value would overflow.
void LifeAdd(PlayerRec* p, const SCtrlRec* c) {
  const int64_t value = SCtrlInt(p, c, 0);
  const int32_t kill = SCtrlFlag(p, c, 1);
  const int32_t absolute = SCtrlFlag(p, c, 2);
  PlayerDamageApply(p, -value, kill, absolute);
}

// The amount is read for p even when another player holds the power. The sum is formed in 64 bits
// and clamped before it is set.
void PowerAdd(PlayerRec* p, const SCtrlRec* c, const SCtrlContext* context) {
  PlayerRec* owner = PowerOwner(p, context);
  const int64_t value = SCtrlInt(p, c, 0);
  PlayerPowerSet(owner, UtilClampInt(PlayerPowerGet(owner) + value));
}

// With cameraX at 40, x = 10 lands at 210 whichever way the player faces. Without a game the
// camera counts as 0. y takes no camera part.
void PosSet(PlayerRec* p, const SCtrlRec* c) {
  if (Given(p, c, 0)) p->pos[0] = Axis(p, c, 0) + (gGame ? gGame->cameraX : 0.0f) + 160.0f;
  if (Given(p, c, 1)) p->pos[1] = Axis(p, c, 1);
}

void PosAdd(PlayerRec* p, const SCtrlRec* c) {
  if (Given(p, c, 0)) p->pos[0] += Axis(p, c, 0) * Facing(p);
  if (Given(p, c, 1)) p->pos[1] += Axis(p, c, 1);
}

void VelSet(PlayerRec* p, const SCtrlRec* c) {
  if (Given(p, c, 0)) p->vel[0] = Axis(p, c, 0) * Facing(p);
  if (Given(p, c, 1)) p->vel[1] = Axis(p, c, 1);
}

void VelAdd(PlayerRec* p, const SCtrlRec* c) {
  if (Given(p, c, 0)) p->vel[0] += Axis(p, c, 0) * Facing(p);
  if (Given(p, c, 1)) p->vel[1] += Axis(p, c, 1);
}

// No facing here: the stored x velocity already carries its direction, so a factor of 0.5 slows
// the player whichever way it moves.
void VelMul(PlayerRec* p, const SCtrlRec* c) {
  if (Given(p, c, 0)) p->vel[0] *= Axis(p, c, 0);
  if (Given(p, c, 1)) p->vel[1] *= Axis(p, c, 1);
}

void Offset(PlayerRec* p, const SCtrlRec* c) {
  for (int32_t axis = 0; axis < 2; ++axis) {
    if (Given(p, c, axis)) p->drawOffset[axis] = UtilFloatToInt(Axis(p, c, axis));
  }
}

// All four sizes are overwritten on each run; no flag lets one keep its earlier value.
void Width(PlayerRec* p, const SCtrlRec* c) {
  p->widthEdgeFront = SCtrlInt(p, c, 0);
  p->widthEdgeBack = SCtrlInt(p, c, 1);
  p->widthPlayerFront = SCtrlInt(p, c, 2);
  p->widthPlayerBack = SCtrlInt(p, c, 3);
}

void ScreenBound(PlayerRec* p, const SCtrlRec* c) {
  p->screenBound = SCtrlInt(p, c, 0) != 0;
  p->cameraFollowX = SCtrlInt(p, c, 1) != 0;
  p->cameraFollowY = SCtrlInt(p, c, 2) != 0;
}

void AngleDraw(PlayerRec* p, const SCtrlRec* c) {
  p->angleDraw = 1;
  const float angle = SCtrlFloat(p, c, 3);
  // An angle left out keeps the stored one, so what AngleSet or AngleAdd built up is used.
  if (angle != kParamNoFloat) p->angle = angle;
  p->drawScaleX = ScaleMul(p->drawScaleX, SCtrlFloat(p, c, 4));
  p->drawScaleY = ScaleMul(p->drawScaleY, SCtrlFloat(p, c, 5));
}

void Trans(PlayerRec* p, const SCtrlRec* c) {
  p->transType = SCtrlFlag(p, c, 0);
  p->transAlphaSrc = Alpha(SCtrlInt(p, c, 1));
  p->transAlphaDst = Alpha(SCtrlInt(p, c, 2));
}

void AssertSpecial(PlayerRec* p, const SCtrlRec* c) {
  // Three pairs are read: the flag number from slot i, its kind from slot 3 + i, with -1 for an
  // unused pair. The range checks keep a bad number from writing outside the arrays.
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t number = SCtrlFlag(p, c, i);
    if (number == -1) continue;
    const int32_t kind = SCtrlFlag(p, c, 3 + i);
    if (kind == kAssertPlayer && number >= 0 && number < kAssertFlagCount) p->assertFlags[number] = 1;
    if (kind == kAssertMatch && number >= 0 && number < kGlobalAssertCount && gGame) gGame->globalAssert[number] = 1;
  }
}

}  // namespace

int SCtrlBodyApply(PlayerRec* p, SCtrlRec* c, SCtrlContext* context) {
  switch (c->type) {
    case SCtrlType::LifeSet: PlayerLifeSet(p, SCtrlInt(p, c, 0)); break;
    case SCtrlType::LifeAdd: LifeAdd(p, c); break;
    case SCtrlType::PowerSet: PlayerPowerSet(PowerOwner(p, context), SCtrlInt(p, c, 0)); break;
    case SCtrlType::PowerAdd: PowerAdd(p, c, context); break;
    case SCtrlType::PosSet: PosSet(p, c); break;
    case SCtrlType::PosAdd: PosAdd(p, c); break;
    case SCtrlType::PosFreeze: p->posFreeze = SCtrlInt(p, c, 0) != 0; break;
    case SCtrlType::VelSet: VelSet(p, c); break;
    case SCtrlType::VelAdd: VelAdd(p, c); break;
    case SCtrlType::VelMul: VelMul(p, c); break;
    case SCtrlType::Gravity: p->vel[1] += p->consts.v[kCnstYAccel].f; break;
    case SCtrlType::Offset: Offset(p, c); break;
    case SCtrlType::Width: Width(p, c); break;
    case SCtrlType::ScreenBound: ScreenBound(p, c); break;
    case SCtrlType::SprPriority: p->sprPriority = SCtrlInt(p, c, 0); break;
    case SCtrlType::AngleDraw: AngleDraw(p, c); break;
    case SCtrlType::AngleSet: p->angle = SCtrlFloat(p, c, 3); break;
    case SCtrlType::AngleAdd: p->angle += SCtrlFloat(p, c, 3); break;
    case SCtrlType::AngleMul: p->angle *= SCtrlFloat(p, c, 3); break;
    case SCtrlType::Trans: Trans(p, c); break;
    case SCtrlType::PlayerPush: p->playerPush = SCtrlInt(p, c, 0) != 0; break;
    case SCtrlType::AssertSpecial: AssertSpecial(p, c); break;
    default: break;
  }
  return 0;
}
