// Computer against computer: the two demo characters, both sides at AI
// level 1, 5 and 9, headless through the duel driver's logic tick in a copy
// of the run folder. Every round ends with a KO or a time over, the match
// has a winner, each computer approaches, guards and attacks; the learning
// files are written when the characters leave the cache and read back by the
// next run, whose players then watch each other's learned moves; the same
// seed gives the same trace, another seed another.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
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

constexpr int32_t kRoundTicks = 99 * 60;
constexpr int32_t kRoundsToWin = 2;
constexpr int32_t kRoundMax = 5;

// What one computer player did during a match.
struct Counts {
  int64_t approaches = 0;  // ticks with forward held while the distance shrinks
  int64_t guards = 0;      // ticks in a guard state
  int64_t attacks = 0;     // moves started by command
  int32_t watched = 0;     // ticks watching a learned move of the enemy
};

struct RoundEnd {
  bool ko = false;
  int32_t ticks = 0;
  int32_t winner = 0;  // 1 or 2, 0 a draw
};

struct MatchResult {
  std::vector<RoundEnd> rounds;
  int32_t winner = 0;
  Counts counts[2];
  std::string trace;
};

bool InGuardState(const PlayerRec* p) { return p->stateNo >= 120 && p->stateNo <= 155; }

// Copies the parts of the run folder a duel reads; false when not built.
bool CopyRunFolder(const std::string& to) {
  namespace fs = std::filesystem;
  const fs::path from = DuelRunDir();
  std::error_code ec;
  if (!fs::exists(from / "data" / "common.cns", ec)) return false;
  for (const char* part : {"data", "chars/brakka", "chars/liora"}) {
    fs::create_directories(fs::path(to) / part, ec);
    fs::copy(from / part, fs::path(to) / part, fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
  }
  return true;
}

class AiMatch {
 public:
  AiMatch(const std::string& runDir, uint32_t seed) : duel_(seed), seed_(seed) {
    ok = duel_.Load(runDir, {runDir + "/chars/brakka/", "brakka.def"}, {runDir + "/chars/liora/", "liora.def"},
                    &error);
    // The learned data goes back into the copy's character folders.
    gGame->dirWritable = 1;
  }

  PlayerRec* p(int side) { return side == 0 ? duel_.p1 : duel_.p2; }

  MatchResult Play(int32_t level, bool trace) {
    MatchResult m;
    int32_t wins[2] = {0, 0};
    for (int32_t round = 0; round < kRoundMax && wins[0] < kRoundsToWin && wins[1] < kRoundsToWin; ++round) {
      if (round > 0) duel_.Restart();
      UtilRandSeed(seed_ * 7919u + static_cast<uint32_t>(round));
      for (int side = 0; side < 2; ++side) {
        p(side)->ai.isAi = 1;
        AiLevelSet(&p(side)->ai, level);
      }
      const RoundEnd end = PlayRound(&m, trace);
      m.rounds.push_back(end);
      if (end.winner) ++wins[end.winner - 1];
    }
    m.winner = wins[0] >= kRoundsToWin ? 1 : wins[1] >= kRoundsToWin ? 2 : 0;
    return m;
  }

  bool ok = false;
  std::string error;

 private:
  RoundEnd PlayRound(MatchResult* m, bool trace) {
    RoundEnd end;
    int32_t distance = Distance();
    int32_t startTick[2] = {p(0)->ai.startTick, p(1)->ai.startTick};
    for (int32_t t = 0; t < kRoundTicks; ++t) {
      duel_.Tick();
      const int32_t now = Distance();
      for (int side = 0; side < 2; ++side) {
        const PlayerRec* q = p(side);
        Counts& c = m->counts[side];
        if (q->cmdBuf.held[kCmdBtnForward] && now < distance) ++c.approaches;
        if (InGuardState(q)) ++c.guards;
        if (q->ai.startTick != startTick[side]) ++c.attacks;
        if (q->ai.watching) ++c.watched;
        startTick[side] = q->ai.startTick;
        if (trace) m->trace += duel_.TraceLine(q) + "\n";
      }
      distance = now;
      end.ticks = t + 1;
      const bool down1 = p(0)->life <= 0, down2 = p(1)->life <= 0;
      if (down1 || down2) {
        end.ko = true;
        end.winner = down1 && down2 ? 0 : down1 ? 2 : 1;
        return end;
      }
    }
    end.winner = p(0)->life > p(1)->life ? 1 : p(1)->life > p(0)->life ? 2 : 0;
    return end;
  }

  int32_t Distance() const {
    const float d = duel_.p1->pos[0] - duel_.p2->pos[0];
    return UtilFloatToInt(d < 0 ? -d : d);
  }

  Duel duel_;
  uint32_t seed_;
};

class AiMatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!CopyRunFolder(dir.path())) GTEST_SKIP() << "no built content in " << DuelRunDir();
  }
  std::string Learned(const char* name) const { return dir.File(std::string("chars/") + name + "/" + name + ".aib"); }

  TempDir dir;
};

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

TEST_F(AiMatchTest, LevelsOneFiveAndNineFightRoundsToAWinnerLearnAndWatch) {
  for (int32_t level : {1, 5, 9}) {
    SCOPED_TRACE(testing::Message() << "level " << level);
    std::error_code ec;
    std::filesystem::remove(Learned("brakka"), ec);
    std::filesystem::remove(Learned("liora"), ec);
    {
      AiMatch match(dir.path(), 11);
      ASSERT_TRUE(match.ok) << match.error;
      const MatchResult m = match.Play(level, false);
      for (const RoundEnd& r : m.rounds) {
        std::printf("level %d round: %s after %d ticks, winner p%d\n", level, r.ko ? "KO" : "time over", r.ticks,
                    r.winner);
        EXPECT_TRUE(r.ko || r.ticks == kRoundTicks);
        EXPECT_LE(r.ticks, kRoundTicks);
      }
      EXPECT_NE(m.winner, 0) << m.rounds.size() << " rounds";
      for (int side = 0; side < 2; ++side) {
        const Counts& c = m.counts[side];
        std::printf("level %d p%d: %zu rounds, approaches %lld, guards %lld, attacks %lld, winner p%d\n", level,
                    side + 1, m.rounds.size(), static_cast<long long>(c.approaches),
                    static_cast<long long>(c.guards), static_cast<long long>(c.attacks), m.winner);
        EXPECT_GT(c.approaches, 0) << "p" << side + 1;
        EXPECT_GT(c.guards, 0) << "p" << side + 1;
        EXPECT_GT(c.attacks, 0) << "p" << side + 1;
      }
    }
    // The characters left the cache: their learning files are written.
    ASSERT_TRUE(std::filesystem::exists(Learned("brakka"))) << "brakka.aib";
    ASSERT_TRUE(std::filesystem::exists(Learned("liora"))) << "liora.aib";
    AiLearnData saved[2]{};
    char error[256];
    ASSERT_EQ(AiFileRead(Learned("brakka").c_str(), &saved[0], error, sizeof error), 1) << error;
    ASSERT_EQ(AiFileRead(Learned("liora").c_str(), &saved[1], error, sizeof error), 1) << error;
    // What was read writes back to the same bytes.
    for (int side = 0; side < 2; ++side) {
      const std::string again = dir.File("again.aib");
      FILE* f = std::fopen(again.c_str(), "wb");
      ASSERT_NE(f, nullptr);
      EXPECT_EQ(AiFileWrite(&saved[side], f), 1);
      std::fclose(f);
      EXPECT_EQ(FileReadAll(again), FileReadAll(Learned(side == 0 ? "brakka" : "liora"))) << "side " << side + 1;
    }
    // The next run reads them back, and the players watch what was learned.
    {
      AiMatch next(dir.path(), 12);
      ASSERT_TRUE(next.ok) << next.error;
      for (int side = 0; side < 2; ++side) {
        EXPECT_GT(AiLearnDataCount(&saved[side]), 0);
        EXPECT_TRUE(SameRecords(next.p(side)->ai.learnData.ground, saved[side].ground)) << "side " << side + 1;
        EXPECT_TRUE(SameRecords(next.p(side)->ai.learnData.air, saved[side].air)) << "side " << side + 1;
      }
      const MatchResult m = next.Play(level, false);
      for (int side = 0; side < 2; ++side) EXPECT_GT(m.counts[side].watched, 0) << "p" << side + 1;
    }
    AiLearnDataFree(&saved[0]);
    AiLearnDataFree(&saved[1]);
  }
}

TEST_F(AiMatchTest, TheSameSeedAndFilesGiveTheSameTraceAnotherSeedAnother) {
  const auto trace = [&](uint32_t seed) {
    AiMatch match(dir.path(), seed);
    EXPECT_TRUE(match.ok) << match.error;
    gGame->dirWritable = 0;  // every run starts from the same files
    return match.ok ? match.Play(5, true).trace : std::string();
  };
  const std::string first = trace(21);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(trace(21), first);
  EXPECT_NE(trace(22), first);
}

}  // namespace
