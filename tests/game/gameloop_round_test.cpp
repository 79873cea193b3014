// The round state machine over a real match of the demo characters through
// the duel driver: the round's result (KO, double KO with and without a
// draw game, time over with unequal and equal scores, training), the skip
// request and the curtain, the KO slow motion's steps, phase 3 held by a
// player without control, win poses shorter than over.wintime, and input
// while paused.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>

#include "game/explod.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/p-update.h"
#include "lib/input-lb.h"
#include "lib/util.h"
#include "support/duel-driver.h"

namespace {

constexpr int kPassLimit = 4000;

class RoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FileExists((DuelRunDir() + "/data/fight.def").c_str())) GTEST_SKIP() << "no built content";
  }
  static DuelOptions Fighting() {
    DuelOptions options;
    options.fightFromStart = true;
    return options;
  }
  // Passes until the predicate holds after one; false at the limit.
  static bool RunUntil(Duel& duel, const std::function<bool()>& done, int limit = kPassLimit) {
    for (int i = 0; i < limit; ++i) {
      duel.Tick();
      if (done()) return true;
    }
    return false;
  }
  // Every state each player entered, by slot.
  struct StatesSeen {
    std::set<int32_t> of[3];
    void Note(const Duel& d) {
      of[1].insert(d.p1->stateNo);
      of[2].insert(d.p2->stateNo);
    }
  };
};

// One round's result from the lives the players are given once the fight
// has begun, through the win poses to the next round.
struct ResultCase {
  const char* name;
  int32_t p1Life, p2Life;  // -1 full; 0 KO; -2 half
  bool timeOver;           // the round timer runs out first
  int32_t maxDrawGames;
  int32_t result, winner;
  int32_t wins1, wins2, draws;
  int32_t p1Pose, p2Pose;  // the state given at over.wintime, 0 none
  int32_t icon1, icon2;    // winIcons of the round's slot
};

int32_t LifeOf(const PlayerRec* p, int32_t life) {
  return life == -1 ? p->lifeMax : life == -2 ? p->lifeMax / 2 : life;
}

TEST_F(RoundTest, ResultsAsATable) {
  const ResultCase cases[] = {
      {"KO", -1, 0, false, 1, 1, 1, 1, 0, 0, 180, 0, -1, -1},
      {"double KO, no draw games", 0, 0, false, 0, 2, 0, 1, 1, 1, 0, 0, -1, -1},
      {"double KO, a draw game", 0, 0, false, 1, 2, 0, 0, 0, 1, 0, 0, -1, -1},
      {"time over, unequal", -1, -2, true, 1, 3, 1, 1, 0, 0, 180, 170, kIconTimeOver, -1},
      {"time over, equal", -1, -1, true, 1, 3, 0, 0, 0, 1, 175, 175, kIconTimeOver, kIconTimeOver},
  };
  for (const ResultCase& c : cases) {
    SCOPED_TRACE(c.name);
    Duel duel(Fighting());
    ASSERT_TRUE(duel.ready()) << duel.error();
    GameState& g = *gGame;
    g.team[0].maxDrawGames = g.team[1].maxDrawGames = c.maxDrawGames;
    duel.Tick();
    duel.Tick();  // past ctrl.time
    duel.p1->life = LifeOf(duel.p1, c.p1Life);
    duel.p2->life = LifeOf(duel.p2, c.p2Life);
    if (c.timeOver) g.roundTimer = 2;
    int32_t resultSeen = 0, winnerSeen = -1;
    StatesSeen states;
    ASSERT_TRUE(RunUntil(duel, [&] {
      if (g.roundPhase == 4 && g.phaseTimer > g.fight.overWinTime) {
        states.Note(duel);
        if (winnerSeen < 0) {
          resultSeen = g.roundResult;
          winnerSeen = g.roundWinner;
          EXPECT_EQ(g.winIcons[0][0], c.icon1);
          EXPECT_EQ(g.winIcons[1][0], c.icon2);
        }
      }
      return g.roundNo == 2;
    }));
    EXPECT_EQ(resultSeen, c.result);
    EXPECT_EQ(winnerSeen, c.winner);
    EXPECT_EQ(g.roundsWon[1], c.wins1);
    EXPECT_EQ(g.roundsWon[2], c.wins2);
    EXPECT_EQ(g.drawGames, c.draws);
    for (int side = 1; side <= 2; ++side) {
      const int32_t pose = side == 1 ? c.p1Pose : c.p2Pose;
      // The win pose state hands over to the character's own at once.
      bool won = false;
      for (int32_t s : states.of[side]) won = won || (s >= 180 && s < 190);
      EXPECT_EQ(won, pose == 180) << "side " << side;
      for (int32_t s : {170, 175}) {
        EXPECT_EQ(states.of[side].count(s) != 0, s == pose) << "side " << side << " state " << s;
      }
    }
    EXPECT_EQ(g.winIcons[0][1], -1) << "no icon after the round was counted";
    EXPECT_EQ(g.winIcons[1][1], -1);
    EXPECT_EQ(g.roundPhase, 0) << "the next round starts with its intro fade";
    EXPECT_EQ(g.roundCounted, 0);
  }
}

// In training no KO ends the round, and the round timer does not run.
TEST_F(RoundTest, TrainingEndsNoRound) {
  Duel duel(Fighting());
  ASSERT_TRUE(duel.ready()) << duel.error();
  gGame->gameType = 3;
  duel.Restart();
  EXPECT_EQ(gGame->roundTimer, -1);
  duel.Tick();
  duel.Tick();
  duel.p2->life = 0;
  bool down = false;
  for (int i = 0; i < 600; ++i) {
    duel.Tick();
    down = down || !duel.p2->alive;
    ASSERT_EQ(gGame->roundPhase, 2) << "pass " << i;
  }
  EXPECT_TRUE(down) << "the player went down (training stands it up again)";
  EXPECT_EQ(gGame->roundResult, 0);
  EXPECT_EQ(gGame->roundTimer, -1);
}

// A skip request waits while the curtain closes; once it is off, the round
// jumps to the fight with the players at their starts in state 0, the
// curtain opening from half the screen, no explod left.
TEST_F(RoundTest, ASkipRequestWaitsForTheCurtain) {
  Duel duel;
  ASSERT_TRUE(duel.ready()) << duel.error();
  GameState& g = *gGame;
  ASSERT_TRUE(RunUntil(duel, [&] { return g.roundPhase == 1 && g.introTimer == 5; }));
  duel.p1->pos[0] = 120.0f;
  g.skipRequest = 1;
  g.curtainOn = 1;
  g.curtainSize = 0;
  g.curtainSpeed = 8;
  ASSERT_GE(ExplodAddAnim(g.explods, 120, g.fight.fightFxAnims, g.fight.fightFxSprites), 0);
  int waited = 0;
  while (g.curtainOn && waited < 100) {
    duel.Tick();
    ++waited;
    if (g.curtainOn) {
      ASSERT_EQ(g.roundPhase, 1) << "pass " << waited;
      ASSERT_EQ(g.skipRequest, 1);
    }
  }
  EXPECT_EQ(waited, 16) << "the curtain closes past half the screen (120 rows) at 8 a pass";
  EXPECT_EQ(g.roundPhase, 1) << "the pass that ends the curtain comes after the tick";
  duel.Tick();
  EXPECT_EQ(g.roundPhase, 2);
  EXPECT_EQ(g.phaseTimer, 0);
  EXPECT_EQ(g.skipRequest, 0);
  EXPECT_EQ(g.curtainOn, 1);
  EXPECT_EQ(g.curtainSpeed, -8);
  EXPECT_EQ(g.curtainSize, 120 - 8) << "opened once by the pass";
  EXPECT_EQ(g.explods->count, 0);
  for (const PlayerRec* p : {duel.p1, duel.p2}) {
    EXPECT_EQ(p->stateNo, 0);
    EXPECT_EQ(p->frozen, 0);
  }
  EXPECT_NE(duel.p1->pos[0], 120.0f) << "back at the start";
  EXPECT_EQ(PalGlobalGet()->current.mulR, 256);
}

// With slow.time 60 the KO's slow motion steps 500, 200 at t 5, 100 at
// 30, 50 at 42, 25 at 54, and ends when slowTime runs out; 500 runs one
// tick in six passes.
TEST_F(RoundTest, TheKoSlowMotionSteps) {
  Duel duel(Fighting());
  ASSERT_TRUE(duel.ready()) << duel.error();
  GameState& g = *gGame;
  g.fight.slowTime = 60;
  g.fight.overWaitTime = 90;  // phase 3 outlasts the slow motion
  duel.Tick();
  duel.Tick();
  duel.p2->life = 0;
  ASSERT_TRUE(RunUntil(duel, [&] { return g.roundPhase == 3; }));
  std::map<int32_t, int32_t> stepAt;   // phase-3 tick -> slowStep after it
  std::map<int32_t, int32_t> passesAt;  // phase-3 tick -> passes it took
  int32_t last = g.phaseTimer - 1, passes = 0;
  stepAt[last] = g.slowStep;
  while (g.roundPhase == 3 && passes < kPassLimit) {
    duel.Tick();
    ++passes;
    if (g.roundPhase == 3 && g.phaseTimer - 1 != last) {
      last = g.phaseTimer - 1;
      stepAt[last] = g.slowStep;
      passesAt[last] = passes;
      passes = 0;
    }
  }
  ASSERT_GT(last, 70);
  for (int32_t t = 0; t <= 70; ++t) {
    const int32_t want = t < 5 ? 500 : t < 30 ? 200 : t < 42 ? 100 : t < 54 ? 50 : t < 59 ? 25 : 0;
    EXPECT_EQ(stepAt[t], want) << "t " << t;
  }
  EXPECT_EQ(passesAt[2], 6);
  EXPECT_EQ(passesAt[10], 3) << "200: one tick in three";
  EXPECT_EQ(passesAt[65], 1);
}

// A player that never regains control keeps phase 3 going until t 900.
TEST_F(RoundTest, PhaseThreeWaitsForControlUntil900) {
  for (bool held : {false, true}) {
    SCOPED_TRACE(held ? "control held back" : "control regained");
    Duel duel(Fighting());
    ASSERT_TRUE(duel.ready()) << duel.error();
    GameState& g = *gGame;
    g.fight.slowTime = 0;
    duel.Tick();
    duel.Tick();
    duel.p2->life = 0;
    int32_t lastOver = -1;
    for (int i = 0; i < 1200 && g.roundPhase <= 3; ++i) {
      if (held) duel.p1->ctrl = 0;
      if (g.roundPhase == 3) lastOver = g.phaseTimer;
      duel.Tick();
    }
    ASSERT_EQ(g.roundPhase, 4);
    if (held) {
      EXPECT_EQ(lastOver, 900);
    } else {
      EXPECT_GE(lastOver, g.fight.overWaitTime);
      EXPECT_LT(lastOver, 900);
    }
  }
}

// Win poses that end before over.wintime still count the round, so the
// match goes on to its end.
TEST_F(RoundTest, OverTimeBelowOverWinTimeStillCounts) {
  Duel duel(Fighting());
  ASSERT_TRUE(duel.ready()) << duel.error();
  GameState& g = *gGame;
  g.fight.overTime = 10;
  g.fight.slowTime = 0;
  duel.Restart();
  ASSERT_LT(g.fight.overTime, g.fight.overWinTime);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_TRUE(RunUntil(duel, [&] { return g.roundPhase == 2 && g.phaseTimer > g.fight.ctrlTime + 1; }));
    duel.p2->life = 0;
    int32_t endedAt = -1;
    ASSERT_TRUE(RunUntil(duel, [&] {
      if (g.roundPhase == 4) endedAt = g.phaseTimer;
      return g.roundNo == round + 1 || g.matchOver;
    }));
    EXPECT_EQ(g.roundsWon[1], round);
    EXPECT_EQ(endedAt, 10);
  }
  EXPECT_EQ(g.matchOver, 1);
  EXPECT_EQ(g.matchWinner, 1);
}

// Presses taken while paused are dropped, releases reach the command
// buffer: no button stays held after the pause.
TEST_F(RoundTest, WhilePausedOnlyReleasesAreDelivered) {
  Duel duel(Fighting());
  ASSERT_TRUE(duel.ready()) << duel.error();
  GameState& g = *gGame;
  const auto code = [&](int32_t button) { return InputKeyToCode(duel.p1->keyConfig->key[button]); };
  constexpr int32_t kA = 5, kB = 6;
  duel.PushCode(code(kA));
  duel.Tick();
  ASSERT_EQ(duel.p1->cmdBuf.held[kA], 1);
  g.pausedFlag = 1;
  const int32_t tick = g.gameTick;
  duel.PushCode(code(kA) | kInputRelease);
  duel.PushCode(code(kB));
  duel.Tick();
  EXPECT_EQ(duel.p1->cmdBuf.held[kA], 0) << "the release arrived";
  EXPECT_EQ(duel.p1->cmdBuf.held[kB], 0) << "the press was dropped";
  EXPECT_EQ(g.gameTick, tick) << "paused passes count no tick";
  g.pausedFlag = 0;
  duel.Tick();
  EXPECT_EQ(duel.p1->cmdBuf.held[kB], 0) << "and stays dropped after the pause";
}

}  // namespace
