// The life a winning team recovers between rounds, against the formula:
// r = the integer part of base + bonus x max(0, (100 - t) x 0.01) x
// (1 - weight + weight x the other side's life ratio), with t the whole
// seconds of fighting.
#include <gtest/gtest.h>

#include "game/game-state.h"
#include "game/gameloop.h"

namespace {

TEST(RoundRecovery, AgainstTheFormula) {
  struct Case {
    const char* what;
    int32_t base;
    float bonus, weight, otherRatio;
    int32_t fightTicks, framesPerCount;
    int32_t want;
  } cases[] = {
      {"turns play, no time fought, the other side at full life", 125, 275.0f, 0.6f, 1.0f, 0, 60, 400},
      {"the other side started the round empty", 125, 275.0f, 0.6f, 0.0f, 0, 60, 235},
      {"30 seconds, half life: 125 + 275 x 0.7 x 0.7", 125, 275.0f, 0.6f, 0.5f, 1800, 60, 259},
      {"99.98 seconds count as 99", 125, 275.0f, 0.6f, 1.0f, 5999, 60, 127},
      {"100 seconds leave the base", 125, 275.0f, 0.6f, 1.0f, 6000, 60, 125},
      {"past 100 seconds the bonus stays 0", 125, 275.0f, 0.6f, 1.0f, 9000, 60, 125},
      {"30 ticks a count: 50 seconds", 125, 275.0f, 0.6f, 1.0f, 1500, 30, 262},
      {"a survival side of 3 entries", 41, 110.0f, 0.6f, 1.0f, 0, 60, 151},
      {"no turns play", 0, 0.0f, 0.0f, 0.3f, 600, 60, 0},
  };
  GameVarsFree();
  ASSERT_EQ(GameStateCreate(), 1);
  GameState& g = *gGame;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int winner = 0; winner < 2; ++winner) {
      g.team[winner] = TeamRecord{};
      g.team[winner].recoverBase = c.base;
      g.team[winner].recoverBonus = c.bonus;
      g.team[winner].recoverWeight = c.weight;
      g.team[1 - winner] = TeamRecord{};
      g.team[1 - winner].lifeRatio = c.otherRatio;
      g.fightTicks = c.fightTicks;
      g.fight.framesPerCount = c.framesPerCount;
      EXPECT_EQ(RoundRecoveryGet(winner), c.want) << "side index " << winner;
    }
  }
  EXPECT_EQ(RoundRecoveryGet(2), 0);
  EXPECT_EQ(RoundRecoveryGet(-1), 0);
  GameVarsFree();
  EXPECT_EQ(RoundRecoveryGet(0), 0) << "no record";
}

}  // namespace
