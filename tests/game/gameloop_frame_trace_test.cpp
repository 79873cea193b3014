// The demo match, computer against computer at level 8, played to its end
// through the match frame loop headless with a fixed seed, every frame
// drawn: per round the winner, the result, the fight's length and both
// sides' final life, and every 60 ticks the round phase, the life the bars
// show and each side's power, against tests/game/data/frameloop/match.trace.
// To record it again after an intended change:
//
//   TAROX_FRAME_TRACE_RECORD=1 build/asan/test_game_gameloop_frame_trace_test
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "support/frame-match.h"
#include "support/temp-dir.h"

namespace {

const std::string kTrace = std::string(TAROX_SOURCE_DIR) + "/tests/game/data/frameloop/match.trace";
constexpr int32_t kPassLimit = 40000;

struct RoundEnd {
  int32_t round = 0, winner = 0, result = 0, length = 0, life1 = 0, life2 = 0;
};

std::string Line(const char* format, std::initializer_list<int32_t> v) {
  char line[160];
  const int32_t* a = v.begin();
  std::snprintf(line, sizeof line, format, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
  return line;
}

TEST(FrameLoopMatch, TheDemoMatchPlaysToItsEndAsTheTraceSays) {
  FrameMatch match(FrameMatchOptions{7, 8});
  if (!match.ready() && match.error() == "no built content") GTEST_SKIP() << "no built content";
  ASSERT_TRUE(match.ready()) << match.error();
  GameState& g = *gGame;
  std::string trace;
  RoundEnd last;
  int32_t round = g.roundNo;
  match.watch = [&](MatchFrameStep step, int32_t) {
    if (step == MatchFrameStep::kLogic && g.roundNo != round) {
      trace += Line("round %d winner %d result %d length %d life %d %d\n",
                    {last.round, last.winner, last.result, last.length, last.life1, last.life2, 0});
      round = g.roundNo;
    }
    if (step != MatchFrameStep::kFrameEnd) return;
    const PlayerRec* p1 = g.slots[1];
    const PlayerRec* p2 = g.slots[2];
    last = {g.roundNo, g.roundWinner, g.roundResult, g.fightTicks, p1->life, p2->life};
    if (g.gameTick % 60 == 0)
      trace += Line("tick %d phase %d shown %d %d power %d %d\n",
                    {g.gameTick, g.roundPhase, p1->lifeShown, p2->lifeShown, PlayerPowerGet(p1), PlayerPowerGet(p2), 0});
  };
  EXPECT_EQ(match.Run(kPassLimit), 1);
  match.watch = nullptr;
  ASSERT_EQ(g.matchOver, 1) << "not over within " << kPassLimit << " passes";
  // The last round, unless its end was already seen at a new round's start.
  if (last.round == round) trace += Line("round %d winner %d result %d length %d life %d %d\n",
                {last.round, last.winner, last.result, last.length, last.life1, last.life2, 0});
  trace += Line("match winner %d passes %d\n", {g.matchWinner, match.pass(), 0, 0, 0, 0, 0});
  if (std::getenv("TAROX_FRAME_TRACE_RECORD")) {
    ASSERT_TRUE(FileWriteAll(kTrace, trace));
    GTEST_SKIP() << "recorded " << kTrace;
  }
  const std::string expected = FileReadAll(kTrace);
  ASSERT_FALSE(expected.empty()) << "no trace at " << kTrace;
  EXPECT_EQ(trace, expected);
}

}  // namespace
