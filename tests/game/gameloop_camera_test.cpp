// The camera: the targets from the outermost and highest followed players,
// the easing toward them, the step of a running player, the pause, and the
// stage's bounds whatever the players' values.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/p-make.h"
#include "support/duel-driver.h"
#include "support/player-fixture.h"

namespace {

// Puts two players and a camera into known states, runs CameraUpdate and compares the camera, its
// target and its whole-pixel copy with worked values. The results live in the shared gGame, so
// each case writes its players, phase and camera before the update. Phase 0 makes the camera jump
// to its target, while phase 2 eases both toward their goals.
class CameraTest : public ::testing::Test {
 protected:
  // At camera 0 the tension zones begin at 50 and 270, so players at 100 and 220 pull on neither
  // side until a test moves them.
  void SetUp() override {
    DuelStageSet();  // bounds -150..150 and -25..0, tension 50, vertical follow 0.2
    p1 = players.Add(1, 1, 100.0f);
    p2 = players.Add(2, 2, 220.0f);
    for (PlayerRec* p : {p1, p2}) {
      p->screenBound = 0;  // the screen-bound clamp would move them
      p->cameraFollowX = p->cameraFollowY = 1;
    }
    gGame->frameLoopMode = 4;
  }
  // Writes the float fields directly, so cameraIntX and cameraIntY keep their old values until
  // CameraUpdate runs.
  void Camera(float x, float tx, float y = 0.0f, float ty = 0.0f) {
    gGame->cameraX = x;
    gGame->cameraTargetX = tx;
    gGame->cameraY = y;
    gGame->cameraTargetY = ty;
  }
  BarePlayers players;
  PlayerRec* p1 = nullptr;
  PlayerRec* p2 = nullptr;
};

TEST_F(CameraTest, TargetsEasingAndStepsAsATable) {
  struct Case {
    const char* what;
    int phase, paused;
    float x1, v1, y1, x2, v2;
    // Despite the name, this sets both follow flags of both players.
    int followX;
    float camX, camTX, camY, camTY;
    // Example: with x at 45 and the camera at 0, the left zone is entered by 5, so the goal is -5.
    // Half way from -20 is -12.5, cut to a target of -12. In the bounds row the target may reach
    // -250; only the camera stops at -150.
    float wantX, wantTX, wantY, wantTY;
  } cases[] = {
      {"no follower: the targets stay, the step is 1", 2, 0, 100, 0, 0, 220, 0, 0, 0, 10, 0, 0, 1, 10, 0, 0},
      {"in between the tension zones nothing pulls", 2, 0, 100, 0, 0, 220, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0},
      {"apart past both zones: the middle of the outer edges, jumped to in the intro fade", 0, 0, 40, 0, 0,
       290, 0, 1, 0, 0, 0, 0, 5, 5, 0, 0},
      {"apart past both zones from phase 1: half way, then the snap", 2, 0, 40, 0, 0, 290, 0, 1, 0, 0, 0, 0, 2,
       2, 0, 0},
      {"running left at 3: the camera moves at the runner's speed", 2, 0, 45, -3, 0, 200, 0, 1, 0, -20, 0, 0,
       -3, -12, 0, 0},
      {"walking left at 0.5: the step stays 1", 2, 0, 45, -0.5f, 0, 200, 0, 1, 0, -20, 0, 0, -1, -12, 0, 0},
      {"running right at 4 into the right zone", 2, 0, 100, 0, 0, 280, 4, 1, 0, 20, 0, 0, 4, 15, 0, 0},
      {"a jump: the vertical target 15 % of the way, the camera half a pixel", 2, 0, 100, 0, -100, 220, 0, 1,
       0, 0, 0, 0, 0, 0, -0.5f, -3},
      {"paused: only the snap", 2, 1, 40, 0, 0, 290, 0, 1, 0, 0, 0, 0, 2, 2, 0, 0},
      {"paused far from the target: no move", 2, 1, 100, 0, 0, 220, 0, 0, 0, 40, 0, 0, 0, 40, 0, 0},
      {"the bounds hold the target's pull", 0, 0, -400, 0, 0, 220, 0, 1, 0, 0, 0, 0, -150, -250, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gGame->roundPhase = c.phase;
    gGame->pausedFlag = c.paused;
    p1->pos[0] = c.x1, p1->vel[0] = c.v1, p1->pos[1] = c.y1;
    p2->pos[0] = c.x2, p2->vel[0] = c.v2, p2->pos[1] = 0;
    for (PlayerRec* p : {p1, p2}) p->cameraFollowX = p->cameraFollowY = c.followX;
    Camera(c.camX, c.camTX, c.camY, c.camTY);
    CameraUpdate();
    EXPECT_FLOAT_EQ(gGame->cameraX, c.wantX);
    EXPECT_FLOAT_EQ(gGame->cameraTargetX, c.wantTX);
    EXPECT_FLOAT_EQ(gGame->cameraY, c.wantY);
    EXPECT_FLOAT_EQ(gGame->cameraTargetY, c.wantTY);
    EXPECT_EQ(gGame->cameraIntX, static_cast<int>(c.wantX));
  }
  gGame->pausedFlag = 0;
}

TEST_F(CameraTest, TwoPlayersWalkingApartCentreTheCameraBetweenTheirOuterEdges) {
  gGame->roundPhase = 2;
  // Starts centred in the easing phase, so the camera has to follow step by step.
  Camera(0, 0);
  for (int t = 0; t < 60; ++t) {
    p1->pos[0] -= 1.0f;
    p2->pos[0] += 1.5f;
    CameraUpdate();
  }
  // The outer edges are at 40 and 310 of the stage's screen: their middle
  // is 15 right of the centre; the camera has reached it or is one step off.
  EXPECT_NEAR(gGame->cameraX, ((p2->pos[0] - 160.0f) + (p1->pos[0] - 160.0f)) / 2.0f, 1.5f);
}

TEST_F(CameraTest, ScriptValuesFarOutOfRangeStayWithinTheBounds) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::nanf("");
  // 3.0e9 is finite but does not fit a 32-bit integer, and a NaN camera would fail the range
  // checks below, since comparisons with NaN are false.
  const float values[] = {1e30f, -1e30f, inf, -inf, nan, 3.0e9f, -3.0e9f};
  for (float v : values) {
    for (int field = 0; field < 3; ++field) {
      for (int phase : {0, 2}) {
        SCOPED_TRACE(::testing::Message() << "value " << v << " field " << field << " phase " << phase);
        gGame->roundPhase = phase;
        Camera(0, 0);
        // Undoes the extreme value the previous pass left in one of these fields.
        p1->pos[0] = 100, p1->pos[1] = 0, p1->vel[0] = 0;
        p2->pos[0] = 220, p2->vel[0] = 0;
        float* target = field == 0 ? &p1->pos[0] : field == 1 ? &p1->pos[1] : &p1->vel[0];
        *target = v;
        // The second player gets the opposite sign, so both speeds are extreme when field 2 is
        // tested.
        p2->vel[0] = -v;
        // Several updates show whether a bad value kept in the target spoils later frames.
        for (int t = 0; t < 5; ++t) {
          CameraUpdate();
          EXPECT_GE(gGame->cameraX, -150.0f);
          EXPECT_LE(gGame->cameraX, 150.0f);
          EXPECT_GE(gGame->cameraY, -25.0f);
          EXPECT_LE(gGame->cameraY, 0.0f);
          EXPECT_GE(gGame->cameraIntX, -150);
          EXPECT_LE(gGame->cameraIntX, 150);
        }
      }
    }
  }
}

// With left 20 and right -20, raising 0 to 20 and then lowering it to -20 gives the expected x;
// the reverse order would end at 20. Vertically, the high bound has the last word.
TEST_F(CameraTest, CrossedBoundsEndAtTheRightAndTheHighBound) {
  gGame->stage.boundLeft = 20;
  gGame->stage.boundRight = -20;
  gGame->stage.boundHigh = 5;
  gGame->stage.boundLow = -5;
  gGame->roundPhase = 2;
  Camera(0, 0);
  CameraUpdate();
  EXPECT_EQ(gGame->cameraX, -20.0f);
  EXPECT_EQ(gGame->cameraY, 5.0f);
}

TEST_F(CameraTest, APoseSceneLeavesTheCameraAlone) {
  gGame->frameLoopMode = 5;
  // Far enough left to drag the camera if it were still following; the gap between 3 and 7 would
  // likewise reveal any easing.
  p1->pos[0] = -400;
  Camera(3, 7);
  CameraUpdate();
  EXPECT_EQ(gGame->cameraX, 3.0f);
  EXPECT_EQ(gGame->cameraTargetX, 7.0f);
}

TEST_F(CameraTest, SetPlacesCameraAndTargetAsFloats) {
  CameraSet(12.75f, -3.5f);
  EXPECT_EQ(gGame->cameraX, 12.75f);
  EXPECT_EQ(gGame->cameraTargetX, 12.75f);
  EXPECT_EQ(gGame->cameraTargetY, -3.5f);
  // Whole pixels are cut toward zero, so -3.5 becomes -3, not -4.
  EXPECT_EQ(gGame->cameraIntX, 12);
  EXPECT_EQ(gGame->cameraIntY, -3);
}

}  // namespace
