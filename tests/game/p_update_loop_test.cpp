// The state loop's limit over a whole update, the Esc key that ends it,
// the camera calls of a tick, the binding to another player, and the
// enabled-slot bookkeeping with its fatal checks.
#include <gtest/gtest.h>

#include <string>

#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "lib/kbll-lib.h"
#include "support/duel-driver.h"
#include "support/input-fake.h"
#include "support/sctrl-fixture.h"

namespace {

// State 1000 changes into itself while var(0), counting its runs, is at most
// the limit given: a pass of n + 1 runs makes n changes.
std::string SelfLoop(int changes) {
  return "[Statedef 1000]\ntype = S\nphysics = N\n"
         "[State 1000, 1]\ntype = VarAdd\ntrigger1 = 1\nv = 0\nvalue = 1\n"
         "[State 1000, 2]\ntype = ChangeState\ntrigger1 = var(0) <= " +
         std::to_string(changes) + "\nvalue = 1000\n";
}

// A player in the air at the floor, falling: it lands on its first update.
const char* const kFalling = "[Statedef 1001]\ntype = A\nphysics = A\n[State 1001, 1]\ntype = Null\ntrigger1 = 0\n";

class LoopTest : public ::testing::Test {
 protected:
  void SetUp() override { DuelStageSet(); }
  // p1 in state number of the states text, entered afresh.
  void Start(const std::string& states, int32_t number) {
    std::string error;
    StateDefTable* table = fx.Compile(states, &error);
    ASSERT_NE(table, nullptr) << error;
    fx.p1->stateSet = table;
    fx.p1->stateNo = number;
    fx.p1->stateTime = 0;
  }
  void Fall() {
    fx.p1->vel[1] = 1.0f;
    fx.p1->pos[1] = 0.0f;
  }
  SCtrlFixture fx;
};

TEST_F(LoopTest, The2501stChangeOfAnUpdateIsAllowed) {
  Start(SelfLoop(2501), 1000);
  PlayerUpdate(fx.p1);
  EXPECT_EQ(fx.p1->var[0], 2502);
  EXPECT_EQ(fx.p1->stateNo, 1000);
  EXPECT_EQ(fx.TakeWarnings(), "");
}

using LoopDeathTest = LoopTest;

TEST_F(LoopDeathTest, OneMoreEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Start(SelfLoop(2502), 1000);
        PlayerUpdate(fx.p1);
      },
      ::testing::ExitedWithCode(1),
      "State machine stuck in loop \\(stopped after 2500 loops\\): 1000 for Fixture\nCheck your states for "
      "infinite ChangeState loops\\.");
}

// A landing goes back to the state loop; without a state 52 the player
// stays in the air and lands again at once, every time.
TEST_F(LoopDeathTest, LandingWithoutState52EndsWithTheMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Start(kFalling, 1001);
        Fall();
        PlayerUpdate(fx.p1);
      },
      ::testing::ExitedWithCode(1), "State machine stuck in loop \\(stopped after 2500 loops\\): 52 for Fixture");
}

TEST_F(LoopDeathTest, AState52ThatKeepsAirPhysicsEndsWithTheMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Start(std::string(kFalling) + "[Statedef 52]\ntype = A\nphysics = A\n[State 52, 1]\ntype = Null\n"
                                      "trigger1 = 0\n",
              1001);
        Fall();
        PlayerUpdate(fx.p1);
      },
      ::testing::ExitedWithCode(1), "State machine stuck in loop \\(stopped after 2500 loops\\): 52 for Fixture");
}

// The loop gives way to a held Esc key: a state that never settles ends the
// update after one change.
TEST_F(LoopTest, EscEndsTheLoop) {
  KbFake keys;
  ASSERT_EQ(KbInstall(), 1);
  keys.Press(KEY_ESC);
  ASSERT_EQ(KbKeyDown(1), 1);
  Start(SelfLoop(100), 1000);
  PlayerUpdate(fx.p1);
  EXPECT_EQ(fx.p1->var[0], 1);
  keys.Release(KEY_ESC);
  fx.p1->stateTime = 0;  // entered afresh: its ChangeState may fire again
  PlayerUpdate(fx.p1);
  EXPECT_EQ(fx.p1->var[0], 101) << "without it the loop runs on";
  KbRemove();
}

// The camera runs in every update that runs and in every binding, besides
// the tick's own call.
TEST_F(LoopTest, ATickOfUpdatesCallsTheCameraOncePerPlayerAndBinding) {
  PlayerEnableSet(3, 0);
  PlayerEnableSet(5, 0);
  int before = CameraUpdateCount();
  MatchLogicTick();
  EXPECT_EQ(CameraUpdateCount() - before, 3) << "1v1";
  ++gGame->gameTick;
  fx.p1->bind.bindTime = 1;
  fx.p1->bind.bindFacing = &fx.p2->facing;
  before = CameraUpdateCount();
  MatchLogicTick();
  EXPECT_EQ(CameraUpdateCount() - before, 4) << "with one bound player";
  ++gGame->gameTick;
  before = CameraUpdateCount();
  fx.p1->frozen = 1;
  MatchLogicTick();
  EXPECT_EQ(CameraUpdateCount() - before, 2) << "a frozen player's update does not run, its binding is over";
}

TEST_F(LoopTest, BindToFollowsTheOtherPlayer) {
  PlayerRec* p = fx.p1;
  PlayerRec* to = fx.p2;  // x 200, facing left
  BindToState& b = p->bind;
  b.bindTime = 2;
  b.bindX = &to->pos[0];
  b.bindY = &to->pos[1];
  b.bindFacing = &to->facing;
  b.facingMul = -1;
  b.offset[0] = 10.0f;
  b.offset[1] = -20.0f;
  b.offset[2] = 99.0f;
  to->pos[1] = -5.0f;
  PlayerUpdateBindTo(p);
  EXPECT_EQ(p->facing, 1);
  EXPECT_FLOAT_EQ(p->pos[0], 190.0f) << "the offset turns with the other's facing";
  EXPECT_FLOAT_EQ(p->pos[1], -25.0f);
  EXPECT_FLOAT_EQ(p->pos[2], 0.0f) << "z is not bound";
  EXPECT_EQ(b.bindTime, 1);
  to->pos[0] = 250.0f;
  b.facingMul = 0;
  PlayerTurn(to);
  PlayerUpdateBindTo(p);
  EXPECT_EQ(p->facing, 1) << "facingMul 0 keeps the facing";
  EXPECT_FLOAT_EQ(p->pos[0], 260.0f);
  EXPECT_EQ(b.bindTime, 0);
  to->pos[0] = 100.0f;
  PlayerUpdateBindTo(p);
  EXPECT_FLOAT_EQ(p->pos[0], 260.0f) << "no longer bound";
  b.bindTime = -1;
  to->pos[0] = 2000.0f;
  for (int i = 0; i < 5; ++i) PlayerUpdateBindTo(p);
  EXPECT_EQ(b.bindTime, -1) << "a negative time never ends";
  EXPECT_FLOAT_EQ(p->pos[0], 305.0f) << "the stage and the screen hold it";
  EXPECT_FLOAT_EQ(p->screenX, 305.0f);
}

using BindDeathTest = LoopTest;

TEST_F(BindDeathTest, ABindingWithoutAFacingEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        fx.p1->bind.bindTime = 3;
        PlayerUpdateBindTo(fx.p1);
      },
      ::testing::ExitedWithCode(1), "tfacing NULL in PlayerUpdateBindTo");
}

// Slots 1, 2, 3 and 5 hold enabled players; 4 and 6 to 8 are empty.
TEST_F(LoopTest, EnableSetKeepsFirstAndLastOverHoles) {
  GameState& g = *gGame;
  EXPECT_EQ(g.firstSlot, 1);
  EXPECT_EQ(g.lastSlot, 5);
  PlayerEnableSet(5, 0);
  EXPECT_EQ(g.lastSlot, 3) << "down past the hole at 4";
  PlayerEnableSet(1, 0);
  EXPECT_EQ(g.firstSlot, 2);
  PlayerEnableSet(2, 0);
  EXPECT_EQ(g.firstSlot, 3);
  EXPECT_EQ(g.lastSlot, 3);
  EXPECT_EQ(g.enabledCount, 1);
  PlayerEnableSet(3, 0);
  EXPECT_EQ(g.firstSlot, 0) << "the only player disabled";
  EXPECT_EQ(g.lastSlot, -1);
  EXPECT_EQ(g.enabledCount, 0);
  PlayerEnableSet(5, 1);
  EXPECT_EQ(g.firstSlot, 5);
  EXPECT_EQ(g.lastSlot, 5);
  PlayerEnableSet(2, 1);
  PlayerEnableSet(2, 1);
  EXPECT_EQ(g.enabledCount, 2) << "enabling twice counts once";
  EXPECT_EQ(g.firstSlot, 2);
  PlayerEnableSet(3, 1);
  EXPECT_EQ(g.firstSlot, 2);
  EXPECT_EQ(g.lastSlot, 5);
  PlayerEnableSet(3, 0);
  EXPECT_EQ(g.firstSlot, 2) << "a slot in between changes neither";
  EXPECT_EQ(g.lastSlot, 5);
}

using EnableDeathTest = LoopTest;

TEST_F(EnableDeathTest, FatalChecks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(PlayerEnableSet(9, 1), ::testing::ExitedWithCode(1), "PlayerEnableSet: pidx out of range 9 8");
  EXPECT_EXIT(PlayerEnableSet(-1, 1), ::testing::ExitedWithCode(1), "PlayerEnableSet: pidx out of range -1 8");
  EXPECT_EXIT(PlayerEnableSet(1000000, 1), ::testing::ExitedWithCode(1),
              "PlayerEnableSet: pidx out of range 1000000 8");
  EXPECT_EXIT(
      {
        gGame->enabledCount = 7;
        PlayerEnableSet(1, 0);
      },
      ::testing::ExitedWithCode(1), "PlayerEnableSet: count does not match enabled 4 != 7");
  // Every slot, 0 included, enabled: one more player than the table's
  // highest index allows.
  EXPECT_EXIT(
      {
        for (int32_t slot : {0, 4, 6, 7, 8}) {
          PlayerRec* q = PlayerCreate(fx.mainChar());
          q->slot = slot;
          gGame->slots[slot] = q;
          if (slot != 8) PlayerEnableSet(slot, 1);
        }
        PlayerEnableSet(8, 1);
      },
      ::testing::ExitedWithCode(1), "PlayerEnableSet: out of range 9 8");
  // One record in two slots: enabling it counts twice.
  EXPECT_EXIT(
      {
        PlayerRec* q = PlayerCreate(fx.mainChar());
        gGame->slots[6] = gGame->slots[7] = q;
        PlayerEnableSet(6, 1);
      },
      ::testing::ExitedWithCode(1), "PlayerEnableSet end: count does not match enabled 6 != 5");
}

}  // namespace
