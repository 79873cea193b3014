// The camera: it follows the outermost players horizontally with a tension
// margin at both screen edges, the highest player vertically scaled by the
// stage's vertical follow, eases toward its targets and stays inside the
// stage's camera bounds.
#include <cmath>
#include <cstdint>

#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/p-info.h"
#include "game/p-update.h"
#include "lib/util.h"

namespace {

constexpr double kScreenHalfWidth = 160.0;
constexpr double kScreenLastColumn = 319.0;
constexpr int32_t kStateTypeAir = 3;
constexpr int32_t kStateTypeLying = 4;
constexpr int32_t kRoundPhaseIntroFade = 0;
// Script positions, velocities and widths can be anything: whole-pixel
// values of the camera's sums are kept within this, NaN read as 0, so no
// sum overflows; the bounds then place the result.
constexpr double kCamIntLimit = 1e6;

int32_t gCameraUpdates = 0;

// NaN fails both range comparisons and would reach the cast, where its conversion is undefined, so
// it is caught first. The cast drops the fraction toward zero: -3.7 gives -3.
int64_t CamInt(double v) {
  if (std::isnan(v)) return 0;
  if (v > kCamIntLimit) return static_cast<int64_t>(kCamIntLimit);
  if (v < -kCamIntLimit) return static_cast<int64_t>(-kCamIntLimit);
  return static_cast<int64_t>(v);
}

void ScreenPositionsUpdate() {
  // The range is clamped at both ends, so a firstSlot of -1 or a lastSlot past the table cannot
  // index outside slots.
  const int32_t last = UtilMin(gGame->lastSlot, kPlayerSlotMax - 1);
  for (int32_t slot = UtilMax(gGame->firstSlot, 0); slot <= last; ++slot) {
    PlayerRec* p = gGame->slots[slot];
    if (p && p->enabled) PlayerScreenPosUpdate(p);
  }
}

// One player may fill all three places. left and right are set together by the first player
// followed in x, so they are both null or both set; top is independent of them.
struct Followed {
  PlayerRec* left = nullptr;
  PlayerRec* right = nullptr;
  PlayerRec* top = nullptr;
  int64_t leftEdge = 0, rightEdge = 0;
};

int64_t WidthOf(const PlayerRec* p, int32_t side) { return CamInt(PlayerWidthGet(p, side, 4)); }

Followed FollowedFind() {
  Followed f;
  const int32_t last = UtilMin(gGame->lastSlot, kPlayerSlotMax - 1);
  for (int32_t slot = UtilMax(gGame->firstSlot, 0); slot <= last; ++slot) {
    PlayerRec* p = gGame->slots[slot];
    if (!p || !p->enabled) continue;
    if (p->cameraFollowX) {
      const int64_t x = CamInt(p->pos[0]);
      const int64_t le = x - WidthOf(p, kWidthLeft), re = x + WidthOf(p, kWidthRight);
      // The outer edge decides, not the position: a player at 50 with left width 40 (edge 10)
      // beats one at 20 with width 5 (edge 15). On a tie the lower slot stays.
      if (!f.left || le < f.leftEdge) f.left = p, f.leftEdge = le;
      if (!f.right || re > f.rightEdge) f.right = p, f.rightEdge = re;
    }
    // Smaller y is higher up.
    if (p->cameraFollowY && (!f.top || p->pos[1] < f.top->pos[1])) f.top = p;
  }
  return f;
}

// The targets from the followed players; d becomes a running player's
// speed when that player pulls the camera along.
void TargetsFollow(const Followed& f, double* d) {
  GameState& g = *gGame;
  const StageInfo& s = g.stage;
  const int64_t wl = WidthOf(f.left, kWidthLeft), wr = WidthOf(f.right, kWidthRight);
  const int64_t lx = CamInt(f.left->pos[0]), rx = CamInt(f.right->pos[0]);
  // Position minus cameraX is used as a screen column from 0 to 319. a and b are the pixels left
  // before a player enters the left or right margin, negative once inside. With cameraX 0, tension
  // 50, a left player at 40 and width 15, a is 40 - 50 - 15 = -25.
  int64_t a = CamInt(static_cast<double>(lx) - g.cameraX - s.tension - static_cast<double>(wl));
  int64_t b = CamInt((kScreenLastColumn - s.tension) - (static_cast<double>(rx) - g.cameraX) - static_cast<double>(wr));
  int64_t le = lx - wl - static_cast<int64_t>(kScreenHalfWidth);
  int64_t re = rx + wr - static_cast<int64_t>(kScreenHalfWidth);
  if (f.left->stateType == kStateTypeAir) --le, --a;
  if (f.left->stateType == kStateTypeLying) le -= 2, a -= 2;
  if (f.right->stateType == kStateTypeAir) ++re, --b;
  if (f.right->stateType == kStateTypeLying) re += 2, b -= 2;
  // Shifting for one side would push the other into its margin, so the view is centred between
  // both. With a = -30, b = 10, le = -140 and re = 99, the target is -41 / 2 = -20. If neither a
  // nor b is below -1, the target stays as it was.
  if ((a < 0 && b < 0) || ((a < -1 || b < -1) && a + b < 0)) {
    g.cameraTargetX = static_cast<float>((re + le) / 2);
  } else if (a < -1) {
    g.cameraTargetX = static_cast<float>(g.cameraX + static_cast<double>(a));
  } else if (b < -1) {
    g.cameraTargetX = static_cast<float>(g.cameraX - static_cast<double>(b));
  }
  const double lv = f.left->vel[0], rv = f.right->vel[0];
  // At most one of these two tests can hold, as they need opposite signs of a. The camera then
  // steps at the runner's speed instead of 1 pixel, and so keeps up.
  if (lv < -1.0 && a < 0 && b > 0) *d = std::fabs(lv);
  if (*d < rv && b < 0 && a > 0) *d = std::fabs(rv);
  const double y = static_cast<double>(CamInt(s.floorTension + double{f.top->pos[1]}));
  g.cameraTargetY = static_cast<float>(y * s.verticalFollow);
}

void EaseY(double follow) {
  GameState& g = *gGame;
  const double target = g.cameraTargetY;
  double y = g.cameraY;
  if (y < target) {
    y += 0.5;
    // Beyond 5 pixels a share of the remaining gap is added to the fixed half pixel. From 0 toward
    // 20 with follow 1, y becomes 0.5, then 0.5 + 19.5 * 0.1 = 2.45. The last half pixel snaps, so
    // y settles without swinging around the target.
    if (target - 5.0 > y) y += (target - y) * follow * 0.1;
    if (!(target - 0.5 > y)) y = target;
  } else if (y > target) {
    y -= 0.5;
    if (target + 5.0 < y) y -= (y - target) * follow * 0.1;
    if (!(target + 0.5 < y)) y = target;
  }
  g.cameraY = static_cast<float>(y);
}

// The stage's bounds, in their order; a value that is no number at all
// ends at the left and the high bound.
void BoundsApply() {
  GameState& g = *gGame;
  const StageInfo& s = g.stage;
  if (!(g.cameraX >= static_cast<float>(s.boundLeft))) g.cameraX = static_cast<float>(s.boundLeft);
  // If the bounds cross, the later test wins: right for x, high for y.
  if (g.cameraX > static_cast<float>(s.boundRight)) g.cameraX = static_cast<float>(s.boundRight);
  if (g.cameraY > static_cast<float>(s.boundLow)) g.cameraY = static_cast<float>(s.boundLow);
  if (!(g.cameraY >= static_cast<float>(s.boundHigh))) g.cameraY = static_cast<float>(s.boundHigh);
}

}  // namespace

void CameraSet(float x, float y) {
  if (!gGame) return;
  GameState& g = *gGame;
  // Setting the targets too keeps the next update from easing back toward the old place.
  g.cameraX = g.cameraTargetX = x;
  g.cameraY = g.cameraTargetY = y;
  g.cameraIntX = UtilFloatToInt(x);
  g.cameraIntY = UtilFloatToInt(y);
}

void CameraUpdate() {
  // Counted before the early return, so calls that move nothing count as well.
  ++gCameraUpdates;
  if (!gGame || MainInSceneLoop()) return;
  GameState& g = *gGame;
  // Saved before TargetsFollow overwrites them, for the blend below.
  const float tx0 = g.cameraTargetX, ty0 = g.cameraTargetY;
  double d = 1.0;
  ScreenPositionsUpdate();
  const Followed f = FollowedFind();
  if (f.left && f.right && f.top) TargetsFollow(f, &d);
  const bool introFade = g.roundPhase == kRoundPhaseIntroFade;
  if (!introFade) {
    // x goes halfway to the new target in whole pixels: old -10 and new -25 give -35 / 2 = -17. y
    // takes only 15 percent of the new one: old 0 and new -40 give -6.
    g.cameraTargetX = static_cast<float>(CamInt(double{tx0} + g.cameraTargetX) / 2);
    g.cameraTargetY = static_cast<float>(double{ty0} * 0.85 + double{g.cameraTargetY} * 0.15);
  }
  if (!g.pausedFlag) {
    // During the intro fade x jumps straight to its target, while y still eases.
    if (introFade) g.cameraX = g.cameraTargetX;
    double x = g.cameraX;
    if (x < g.cameraTargetX) x += d;
    if (x > g.cameraTargetX) x -= d;
    g.cameraX = static_cast<float>(x);
    EaseY(g.stage.verticalFollow);
  }
  // Closes the gap that stepping cannot: from 10 toward 10.5 with d = 1, x goes to 11 and back to
  // 10. The gap is cut to whole pixels first, so with d = 1 even 2.9 snaps.
  if (2.0 * d >= static_cast<double>(std::llabs(CamInt(double{g.cameraX} - g.cameraTargetX)))) {
    g.cameraX = g.cameraTargetX;
  }
  BoundsApply();
  // Taken after the bounds, so the whole-pixel camera matches the final position.
  g.cameraIntX = UtilFloatToInt(g.cameraX);
  g.cameraIntY = UtilFloatToInt(g.cameraY);
  ScreenPositionsUpdate();
}

int32_t CameraUpdateCount() { return gCameraUpdates; }
