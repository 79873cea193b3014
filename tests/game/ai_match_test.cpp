// Computer against computer: whole matches of the two demo characters, both
// sides at AI level 1, 5 and 9, headless through the match pass in a copy of
// the run folder. Every round ends with a KO or a time over, the match has a
// winner, each computer approaches, guards and attacks; the unloaded stage
// and the flushed cache leave both learning files written, the next run
// reads them back and its players watch each other's learned moves; the
// same seed gives the same trace, another seed another.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/game-state.h"
#include "game/p-ai.h"
#include "game/p-make.h"
#include "lib/array.h"
#include "lib/util.h"
#include "support/duel-driver.h"
#include "support/temp-dir.h"

namespace {

// Five rounds of 99 seconds with their intros and poses fit well within.
constexpr int32_t kPassLimit = 5 * 8000;

// What one computer player did during a match.
struct Counts {
  int64_t approaches = 0;  // fight ticks with forward held while the distance shrinks
  int64_t guards = 0;      // fight ticks in a guard state
  int64_t attacks = 0;     // moves started by command
  int64_t watched = 0;     // ticks watching a learned move of the enemy
};

struct RoundEnd {
  int32_t result = 0;  // 1 KO, 2 double KO, 3 time over
  int32_t winner = 0;
};

struct MatchResult {
  std::vector<RoundEnd> rounds;
  bool over = false;
  int32_t wins[3] = {0, 0, 0};
  Counts counts[2];
  std::string trace;
};

bool InGuardState(const PlayerRec* p) { return p->stateNo >= 120 && p->stateNo <= 155; }

int32_t Distance(const PlayerRec* a, const PlayerRec* b) {
  const float d = a->pos[0] - b->pos[0];
  return UtilFloatToInt(d < 0 ? -d : d);
}

MatchResult Play(Duel* match, bool trace) {
  MatchResult m;
  int32_t distance = Distance(match->p1, match->p2);
  int32_t startTick[2] = {match->p1->ai.startTick, match->p2->ai.startTick};
  while (!match->over() && match->tick() < kPassLimit) {
    const bool fight = gGame->roundPhase == 2;
    const int32_t round = gGame->roundNo;
    match->Tick();
    PlayerRec* players[2] = {match->p1, match->p2};
    const int32_t now = Distance(players[0], players[1]);
    for (int side = 0; side < 2; ++side) {
      const PlayerRec* q = players[side];
      Counts& c = m.counts[side];
      if (fight && q->cmdBuf.held[kCmdBtnForward] && now < distance) ++c.approaches;
      if (fight && InGuardState(q)) ++c.guards;
      if (q->ai.startTick != startTick[side]) ++c.attacks;
      if (q->ai.watching) ++c.watched;
      startTick[side] = q->ai.startTick;
    }
    distance = now;
    if (trace) m.trace += match->TraceLines();
    // A round's result, as it stands once the fight is over.
    if (gGame->roundPhase >= 3 && gGame->roundResult != 0) {
      if (m.rounds.size() < static_cast<size_t>(round)) m.rounds.resize(round);
      m.rounds[round - 1] = {gGame->roundResult, gGame->roundWinner};
    }
  }
  m.over = match->over();
  m.wins[1] = gGame->roundsWon[1];
  m.wins[2] = gGame->roundsWon[2];
  return m;
}

std::vector<AiMoveRecord> Records(const SlotArray* array) {
  std::vector<AiMoveRecord> out;
  for (int32_t slot = 0; array && slot < array->capacity; ++slot) {
    if (array->slots[slot].used) out.push_back(*ArrayOf<AiMoveRecord>::At(array, slot));
  }
  return out;
}

bool SameRecords(const SlotArray* a, const SlotArray* b) {
  const std::vector<AiMoveRecord> ra = Records(a), rb = Records(b);
  if (ra.size() != rb.size()) return false;
  for (size_t i = 0; i < ra.size(); ++i) {
    if (std::memcmp(&ra[i], &rb[i], sizeof(AiMoveRecord)) != 0) return false;
  }
  return true;
}

const char* const kLearned[2] = {"chars/brakka/brakka.aib", "chars/liora/liora.aib"};

class AiMatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FileExists((DuelRunDir() + "/data/fight.def").c_str())) {
      GTEST_SKIP() << "no built content in " << DuelRunDir();
    }
  }
};

TEST_F(AiMatchTest, LevelsOneFiveAndNineFightToAWinnerLearnAndWatch) {
  for (int32_t level : {1, 5, 9}) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    DuelOptions options;
    options.seed = 11;
    options.aiLevel = level;
    std::string learned[2];
    {
      Duel match(options);
      ASSERT_TRUE(match.ready()) << match.error();
      ASSERT_EQ(match.p1->ai.isAi, 1);
      ASSERT_EQ(match.p2->ai.level, level);
      const MatchResult m = Play(&match, false);
      ASSERT_TRUE(m.over) << "the match did not end within " << kPassLimit << " passes";
      ASSERT_FALSE(m.rounds.empty());
      for (const RoundEnd& r : m.rounds) {
        EXPECT_TRUE(r.result >= 1 && r.result <= 3) << r.result;
        std::printf("level %d round: %s, winner p%d\n", level,
                    r.result == 3 ? "time over" : r.result == 2 ? "double KO" : "KO", r.winner);
      }
      EXPECT_NE(m.wins[1], m.wins[2]) << "no winner";
      for (int side = 0; side < 2; ++side) {
        const Counts& c = m.counts[side];
        std::printf("level %d p%d: %zu rounds, approaches %lld, guards %lld, attacks %lld; wins %d:%d\n", level,
                    side + 1, m.rounds.size(), static_cast<long long>(c.approaches),
                    static_cast<long long>(c.guards), static_cast<long long>(c.attacks), m.wins[1], m.wins[2]);
        EXPECT_GT(c.approaches, 0) << "p" << side + 1;
        EXPECT_GT(c.guards, 0) << "p" << side + 1;
        EXPECT_GT(c.attacks, 0) << "p" << side + 1;
      }
      // As the game ends a match: the stage unloaded, the cache flushed.
      match.Unload();
      for (int side = 0; side < 2; ++side) {
        learned[side] = FileReadAll(match.Path(kLearned[side]));
        EXPECT_FALSE(learned[side].empty()) << kLearned[side] << " was not written";
      }
    }
    // The next run starts from those files.
    TempDir dir;
    AiLearnData saved[2]{};
    char error[256];
    for (int side = 0; side < 2; ++side) {
      const std::string path = dir.Write("saved.aib", learned[side]);
      ASSERT_EQ(AiFileRead(path.c_str(), &saved[side], error, sizeof error), 1) << error;
      EXPECT_GT(AiLearnDataCount(&saved[side]), 0);
      // What was read writes back to the same bytes.
      FILE* f = std::fopen(dir.File("again.aib").c_str(), "wb");
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(AiFileWrite(&saved[side], f), 1);
      std::fclose(f);
      EXPECT_EQ(FileReadAll(dir.File("again.aib")), learned[side]);
      options.files.emplace_back(kLearned[side], learned[side]);
    }
    options.seed = 12;
    {
      Duel next(options);
      ASSERT_TRUE(next.ready()) << next.error();
      PlayerRec* players[2] = {next.p1, next.p2};
      for (int side = 0; side < 2; ++side) {
        EXPECT_TRUE(SameRecords(players[side]->ai.learnData.ground, saved[side].ground)) << "side " << side + 1;
        EXPECT_TRUE(SameRecords(players[side]->ai.learnData.air, saved[side].air)) << "side " << side + 1;
      }
      const MatchResult m = Play(&next, false);
      for (int side = 0; side < 2; ++side) EXPECT_GT(m.counts[side].watched, 0) << "p" << side + 1;
    }
    AiLearnDataFree(&saved[0]);
    AiLearnDataFree(&saved[1]);
  }
}

TEST_F(AiMatchTest, TheSameSeedAndFilesGiveTheSameTraceAnotherSeedAnother) {
  const auto trace = [](uint32_t seed) {
    DuelOptions options;
    options.seed = seed;
    options.aiLevel = 5;
    Duel match(options);
    EXPECT_TRUE(match.ready()) << match.error();
    return match.ready() ? Play(&match, true).trace : std::string();
  };
  const std::string first = trace(21);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(trace(21), first);
  EXPECT_NE(trace(22), first);
}

}  // namespace
