// Where a player stands: the stage and screen bounds, the depth scale and
// screen position, and the binding to another player.
#include <cmath>
#include <cstring>
#include <limits>

#include "game/common.h"
#include "game/gameloop.h"
#include "game/p-info.h"
#include "game/p-update-local.h"
#include "game/p-update.h"
#include "lib/util.h"

using namespace pupdate;

namespace {

constexpr int32_t kScreenPosKeyCount = 8;

float Clamp(float v, float lo, float hi) {
  if (v < lo) v = lo;
  if (v > hi) v = hi;
  return v;
}

// The stage's depth scale for a player at depth z. Players divide by the
// depth span plus one (projectiles by the span alone); a span the stage
// makes empty or reversed divides by 1, and a scale that is not finite and
// positive counts as 1, since the screen-bound clamp divides by it.
float PlayerDepthScaleAt(float z) {
  const StageInfo& s = gGame->stage;
  int64_t divisor = int64_t{s.botZ} - s.topZ + 1;
  if (divisor <= 0) divisor = 1;
  const double scale =
      s.topScale + (static_cast<double>(z) - s.topZ) / static_cast<double>(divisor) * (s.botScale - s.topScale);
  const bool usable = std::isfinite(scale) && scale > 0.0 && scale <= std::numeric_limits<float>::max();
  return usable ? static_cast<float>(scale) : 1.0f;
}

void ScreenPosKey(const PlayerRec* p, int32_t key[kScreenPosKeyCount]) {
  key[0] = UtilFloatToInt(p->pos[0]);
  key[1] = UtilFloatToInt(p->pos[1]);
  key[2] = UtilFloatToInt(p->pos[2]);
  key[3] = gGame->cameraIntX;
  key[4] = gGame->cameraIntY;
  key[5] = gGame->stageZOffset;
  key[6] = p->drawOffset[0];
  key[7] = p->drawOffset[1];
}

}  // namespace

void PlayerStageBoundClamp(PlayerRec* p) {
  if (LeavesWhenDead(p)) return;
  const StageInfo& s = gGame->stage;
  // The bounds are stage x, 0 at the middle; pos x is stage x + 160.
  p->pos[0] = Clamp(p->pos[0], static_cast<float>(int64_t{s.leftBound} + 160),
                    static_cast<float>(int64_t{s.rightBound} + 160));
  p->pos[2] = Clamp(p->pos[2], static_cast<float>(s.topBound), static_cast<float>(s.botBound));
}

void PlayerScreenBoundClamp(PlayerRec* p) {
  if (LeavesWhenDead(p)) return;
  PlayerScreenEdgesUpdate(p);
  const int64_t left = PlayerWidthGet(p, kWidthLeft, 4);
  const int64_t right = PlayerWidthGet(p, kWidthRight, 4);
  const int64_t k = p->stateType == kStateTypeAir ? 1 : p->stateType == kStateTypeLie ? 2 : 0;
  const float lo = static_cast<float>(p->screenEdgeLeft + left + k);
  const float hi = static_cast<float>(p->screenEdgeRight - right - k);
  if (p->pos[0] < lo) p->pos[0] = lo;
  if (p->pos[0] > hi) p->pos[0] = hi;
}

void PlayerScreenPosUpdate(PlayerRec* p) {
  int32_t key[kScreenPosKeyCount];
  ScreenPosKey(p, key);
  if (key[0] == p->screenPosKey && std::memcmp(key + 1, p->screenPosCache, sizeof p->screenPosCache) == 0) {
    if (p->screenBound) PlayerScreenBoundClamp(p);
    return;
  }
  p->depthScale = PlayerDepthScaleAt(p->pos[2]);
  if (p->screenBound) PlayerScreenBoundClamp(p);
  const double s = p->depthScale;
  p->screenX = static_cast<float>((static_cast<double>(p->drawOffset[0]) + p->pos[0] - gGame->cameraX - 160.0) * s + 160.0);
  p->screenY = static_cast<float>(s * (static_cast<double>(p->drawOffset[1]) + p->pos[1]) - gGame->cameraY +
                                  gGame->stageZOffset + p->pos[2]);
  ScreenPosKey(p, key);
  p->screenPosKey = key[0];
  std::memcpy(p->screenPosCache, key + 1, sizeof p->screenPosCache);
}

void PlayerUpdateBindTo(PlayerRec* p) {
  BindToState& b = p->bind;
  if (b.bindTime == 0) return;
  if (!b.bindFacing) ErrFatalF("tfacing NULL in PlayerUpdateBindTo");
  const int32_t facing = *b.bindFacing;
  if (b.facingMul != 0) p->facing = int64_t{facing} * b.facingMul < 0 ? -1 : 1;
  if (b.bindX) p->pos[0] = static_cast<float>(facing) * b.offset[0] + *b.bindX;
  if (b.bindY) p->pos[1] = b.offset[1] + *b.bindY;
  if (b.bindZ) p->pos[2] = b.offset[2] + *b.bindZ;
  if (b.bindTime > 0) --b.bindTime;
  PlayerStageBoundClamp(p);
  CameraUpdate();
  PlayerScreenPosUpdate(p);
}
