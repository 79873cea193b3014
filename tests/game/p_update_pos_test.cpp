// Where a player is drawn and how far it may go: the screen-bound clamp
// with Width extensions, the depth scale and screen position with their
// cache, and the start-of-round values the update relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/game-state.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "lib/anim-lib.h"
#include "support/duel-driver.h"
#include "support/player-fixture.h"
#include "support/sctrl-fixture.h"

namespace {

class PosTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DuelStageSet();  // screen edges 15 and 15, camera at 0
    p = players.Add(1, 1, 100.0f);
    p->depthScale = 1.0f;
  }
  BarePlayers players;
  PlayerRec* p = nullptr;
};

TEST_F(PosTest, ScreenBoundClampWithWidthExtensionsAndState) {
  struct Case {
    float x;
    int facing, stateType;
    int edgeFront, edgeBack;
    float depth, camera;
    float want;
    int left, right;
  } cases[] = {
      {0.0f, 1, 1, 0, 0, 1.0f, 0.0f, 15.0f, 15, 305},   {400.0f, 1, 1, 0, 0, 1.0f, 0.0f, 305.0f, 15, 305},
      {0.0f, 1, 3, 0, 0, 1.0f, 0.0f, 16.0f, 15, 305},   {400.0f, 1, 3, 0, 0, 1.0f, 0.0f, 304.0f, 15, 305},
      {0.0f, 1, 4, 0, 0, 1.0f, 0.0f, 17.0f, 15, 305},   {400.0f, 1, 4, 0, 0, 1.0f, 0.0f, 303.0f, 15, 305},
      {0.0f, 1, 1, 0, 5, 1.0f, 0.0f, 20.0f, 15, 305},   {0.0f, -1, 1, 5, 0, 1.0f, 0.0f, 20.0f, 15, 305},
      {0.0f, -1, 1, 0, 5, 1.0f, 0.0f, 15.0f, 15, 305},  {400.0f, 1, 1, 3, 0, 1.0f, 0.0f, 302.0f, 15, 305},
      {400.0f, -1, 1, 0, 3, 1.0f, 0.0f, 302.0f, 15, 305}, {150.0f, 1, 1, 0, 0, 1.0f, 0.0f, 150.0f, 15, 305},
      {0.0f, 1, 1, 0, 0, 2.0f, 0.0f, 87.0f, 87, 232},   {400.0f, 1, 1, 0, 0, 2.0f, 0.0f, 232.0f, 87, 232},
      {0.0f, 1, 1, 0, 0, 1.0f, 100.0f, 115.0f, 115, 405},
      // A depth scale the stage cannot give counts as 1.
      {0.0f, 1, 1, 0, 0, 0.0f, 0.0f, 15.0f, 15, 305},   {0.0f, 1, 1, 0, 0, -2.0f, 0.0f, 15.0f, 15, 305},
      {0.0f, 1, 1, 0, 0, std::numeric_limits<float>::infinity(), 0.0f, 15.0f, 15, 305},
      {0.0f, 1, 1, 0, 0, std::nanf(""), 0.0f, 15.0f, 15, 305},
      // Extensions past the screen: the right limit wins.
      {0.0f, 1, 1, 200, 200, 1.0f, 0.0f, 105.0f, 15, 305},
  };
  for (const Case& c : cases) {
    p->pos[0] = c.x;
    p->facing = c.facing;
    p->stateType = c.stateType;
    p->widthEdgeFront = c.edgeFront;
    p->widthEdgeBack = c.edgeBack;
    p->depthScale = c.depth;
    gGame->cameraX = c.camera;
    PlayerScreenBoundClamp(p);
    EXPECT_FLOAT_EQ(p->pos[0], c.want) << c.x << " facing " << c.facing << " type " << c.stateType << " ext "
                                       << c.edgeFront << "," << c.edgeBack << " depth " << c.depth;
    EXPECT_EQ(p->screenEdgeLeft, c.left);
    EXPECT_EQ(p->screenEdgeRight, c.right);
  }
  // The dead are let go in the dying-players-leave mode only.
  p->alive = 0;
  p->pos[0] = -50.0f;
  p->widthEdgeFront = p->widthEdgeBack = 0;
  p->depthScale = 1.0f;
  gGame->cameraX = 0.0f;
  PlayerScreenBoundClamp(p);
  EXPECT_FLOAT_EQ(p->pos[0], 15.0f);
  gGame->gameTypeRule = 1;
  p->pos[0] = -50.0f;
  PlayerScreenBoundClamp(p);
  PlayerStageBoundClamp(p);
  EXPECT_FLOAT_EQ(p->pos[0], -50.0f);
}

TEST_F(PosTest, DepthScaleAndScreenPosition) {
  StageInfo& s = gGame->stage;
  struct Case {
    int topZ, botZ;
    float topScale, botScale;
    float z;
    float scale;
  } cases[] = {
      {0, 199, 1.0f, 2.0f, 0.0f, 1.0f},     {0, 199, 1.0f, 2.0f, 199.0f, 1.995f},
      {0, 0, 1.0f, 1.0f, 30.0f, 1.0f},      {10, 5, 1.0f, 3.0f, 7.0f, 1.0f},  // divisor below 1
      {10, 9, 1.0f, 3.0f, 7.0f, 1.0f},      {0, 10, 1.0f, -5.0f, 10.0f, 1.0f},  // a scale below 0
      {INT32_MIN, INT32_MAX, 1.0f, 2.0f, 0.0f, 1.5f},
      {0, 10, std::nanf(""), 2.0f, 0.0f, 1.0f},
      {0, 199, 1.0f, 2.0f, 100.0f, 1.5f},
      // A span the stage leaves empty or reversed divides by 1.
      {10, 5, 1.0f, 2.0f, 10.5f, 1.5f},
      {10, 9, 1.0f, 2.0f, 10.25f, 1.25f},
      // Scales that are not finite and positive count as 1.
      {10, 9, 1.0f, 2.0f, 5.0f, 1.0f},
      {0, 199, 1.0f, std::numeric_limits<float>::infinity(), 50.0f, 1.0f},
      {0, 0, 3e38f, 3.4e38f, 2.0f, 1.0f},  // past the float range
  };
  for (const Case& c : cases) {
    s.topZ = c.topZ;
    s.botZ = c.botZ;
    s.topScale = c.topScale;
    s.botScale = c.botScale;
    p->pos[2] = c.z;
    p->screenPosKey = -32000;
    PlayerScreenPosUpdate(p);
    EXPECT_NEAR(p->depthScale, c.scale, 1e-5) << c.topZ << ".." << c.botZ << " z " << c.z;
  }
  s.topZ = s.botZ = 0;
  s.topScale = s.botScale = 1.0f;
  s.botBound = 50;
  gGame->cameraX = 10.5f;
  gGame->cameraY = -4.0f;
  gGame->cameraIntX = 10;
  gGame->cameraIntY = -4;
  gGame->stageZOffset = 190;
  p->pos[0] = 120.0f;
  p->pos[1] = -30.0f;
  p->pos[2] = 0.0f;
  p->drawOffset[0] = 3;
  p->drawOffset[1] = -2;
  p->screenPosKey = -32000;
  PlayerScreenPosUpdate(p);
  EXPECT_FLOAT_EQ(p->screenX, 3.0f + 120.0f - 10.5f);
  EXPECT_FLOAT_EQ(p->screenY, -32.0f + 4.0f + 190.0f);
  // Less than a pixel: the position on screen stays as it was.
  p->pos[0] = 120.4f;
  PlayerScreenPosUpdate(p);
  EXPECT_FLOAT_EQ(p->screenX, 112.5f);
  p->pos[0] = 121.0f;
  PlayerScreenPosUpdate(p);
  EXPECT_FLOAT_EQ(p->screenX, 113.5f);
  // Each input of the key recomputes.
  gGame->cameraIntY = -3;
  gGame->cameraY = -3.0f;
  PlayerScreenPosUpdate(p);
  EXPECT_FLOAT_EQ(p->screenY, -32.0f + 3.0f + 190.0f);
  gGame->stageZOffset = 100;
  PlayerScreenPosUpdate(p);
  EXPECT_FLOAT_EQ(p->screenY, -32.0f + 3.0f + 100.0f);
  // Off the screen: with screenBound the clamp moves pos x first.
  p->screenBound = 1;
  p->pos[0] = 1000.0f;
  PlayerScreenPosUpdate(p);
  EXPECT_FLOAT_EQ(p->pos[0], 315.0f);  // 305 seen from camera x 10.5, truncated
  EXPECT_FLOAT_EQ(p->screenX, 3.0f + 315.0f - 10.5f);
  // A cached key still clamps.
  p->pos[0] = 1000.2f;
  p->screenPosKey = 1000;
  PlayerScreenPosUpdate(p);
  EXPECT_FLOAT_EQ(p->pos[0], 315.0f);
  // Positions beyond any int truncate to the ends.
  p->screenBound = 0;
  p->pos[0] = 1e30f;
  p->pos[1] = std::nanf("");
  PlayerScreenPosUpdate(p);
  EXPECT_EQ(p->screenPosKey, INT32_MAX);
  EXPECT_EQ(p->screenPosCache[0], 0);
}

TEST(PlayerResetValues, LifeAndPowerAtLeastTheirFloorsAndOneDefenceHelper) {
  SCtrlFixture fx;
  PlayerRec* p = fx.p1;
  struct Case {
    int life, power, defence, option;
    int lifeMax, powerMax;
    float defenceMul;
  } cases[] = {
      {1000, 3000, 100, 100, 1000, 3000, 1.0f}, {1000, 3000, 200, 30, 300, 3000, 0.5f},
      {0, -5, 0, 100, 1, 0, 1.0f},              {-100, 10, -50, 100, 1, 10, 1.0f},
      {3, 0, 25, 30, 1, 0, 4.0f},               {2000000000, 1, 1, 300, INT32_MAX, 1, 100.0f},
  };
  for (const Case& c : cases) {
    p->consts.v[kCnstDataLife].i = c.life;
    p->consts.v[kCnstDataPower].i = c.power;
    p->consts.v[kCnstDataDefence].i = c.defence;
    gGame->options.Life = c.option;
    PlayerReset(p);
    EXPECT_EQ(p->lifeMax, c.lifeMax) << c.life << " at " << c.option << "%";
    EXPECT_EQ(p->life, c.lifeMax);
    EXPECT_EQ(p->powerMax, c.powerMax);
    EXPECT_FLOAT_EQ(p->defenceMul, c.defenceMul) << c.defence;
    EXPECT_FLOAT_EQ(PlayerDefenceMulBase(p), c.defenceMul);
    EXPECT_EQ(p->lastUpdateTick, -1);
  }
  // A fresh record has not been updated either.
  PlayerRec* q = PlayerCreate(fx.mainChar());
  ASSERT_NE(q, nullptr);
  EXPECT_EQ(q->lastUpdateTick, -1);
  PlayerDestroy(q);
}

TEST(PlayerActionSetters, ThreeWarnings) {
  SCtrlFixture fx;
  PlayerRec* p = fx.p1;
  PlayerActionSet(p, 200);
  EXPECT_EQ(fx.TakeWarnings(), "");
  EXPECT_EQ(p->invalidAction, 0);
  PlayerActionSet(p, 77);
  EXPECT_EQ(fx.TakeWarnings(), "Changed to invalid action 77");
  EXPECT_EQ(p->invalidAction, 1);
  EXPECT_EQ(AnimPlayerActionNo(p->anim), 200) << "the animation stays where it was";
  PlayerActionElemSet(p, 0, 2);
  EXPECT_EQ(fx.TakeWarnings(), "");
  EXPECT_EQ(p->anim->elementIndex, 1);
  PlayerActionElemSet(p, 200, 9);
  EXPECT_EQ(fx.TakeWarnings(), "Changed to invalid animelem 9 within action 200");
  EXPECT_EQ(p->invalidAction, 0);
  EXPECT_EQ(AnimPlayerActionNo(p->anim), 200);
  EXPECT_EQ(p->anim->elementIndex, 0) << "the action alone, from its start";
  PlayerOwnActionElemSet(p, 88, 1);
  EXPECT_EQ(fx.TakeWarnings(), "Changed to invalid action 88");
  EXPECT_EQ(p->invalidAction, 1);
}

}  // namespace
