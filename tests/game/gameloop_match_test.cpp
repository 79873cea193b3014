// A whole match of the two demo characters, headless through the match
// pass: scripted input and a fixed seed, Liora's life lowered by the
// command line's override so each round ends in a KO. Every round runs its
// phases at the demo fight definition's tick numbers with its sounds once
// each, the winner poses, the next round is set up and the match ends; the
// match-result log and the per-pass trace are compared with the fixtures of
// tests/game/data/match. To record both again after an intended change:
//
//   TAROX_MATCH_TRACE_RECORD=1 build/asan/test_game_gameloop_match_test
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "game/common.h"
#include "lib/util.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/p-make.h"
#include "lib/snd-lib.h"
#include "support/duel-driver.h"
#include "support/snd-fake.h"
#include "support/state-trace.h"
#include "support/temp-dir.h"

namespace {

const std::string kData = std::string(TAROX_SOURCE_DIR) + "/tests/game/data/match/";
constexpr int kPassLimit = 6000;

// One round as the passes showed it.
struct RoundSeen {
  std::vector<int> phases;          // in the order entered
  std::map<int, int> lastTime;      // phase -> its phaseTimer at its last pass
  int lastIntro = -1;               // introTimer at phase 1's last pass
  std::map<std::string, int> sounds;  // "group,number" -> plays
  int winnerPoseTime = -1;          // phase-4 time at which the winner entered 180
  int winner = 0;
};

class SoundCounter {
 public:
  explicit SoundCounter(SndFake* fake) : fake_(fake) {}
  // The fight sounds whose voices grew in number since the last call.
  std::vector<std::string> Played() {
    std::vector<std::string> out;
    const int32_t refs[][2] = {{1, 0}, {1, 1}, {1, 2}, {2, 0}, {3, 0}, {3, 1}, {3, 2}};
    for (const auto& r : refs) {
      const SAMPLE* s = SndArchiveGet(gGame->fight.sounds, r[0], r[1]);
      if (!s) continue;
      int n = 0;
      for (const SndFakeVoice& v : fake_->voices) n += v.used && v.sample == s;
      const std::string key = std::to_string(r[0]) + "," + std::to_string(r[1]);
      if (n > count_[key]) out.push_back(key);
      count_[key] = n;
    }
    return out;
  }

 private:
  SndFake* fake_;
  std::map<std::string, int> count_;
};

TEST(WholeMatch, TheDemoCharactersFightAScriptedMatchToItsEnd) {
  const std::string run = DuelRunDir();
  if (!FileExists((run + "/data/fight.def").c_str())) GTEST_SKIP() << "no built content in " << run;
  SndFakeInstalled sound;
  SndGameConfigSet(SndGameConfig{});
  TempDir logDir;
  DuelOptions options;
  options.p2Life = 120;
  options.logFile = logDir / "match.log";
  Duel match(options);
  ASSERT_TRUE(match.ready()) << match.error();
  std::vector<DuelInput> script;
  std::string error;
  ASSERT_TRUE(DuelScriptParse(FileReadAll(kData + "script.txt"), &script, &error)) << error;
  match.SetScript(script);
  ASSERT_NE(gGame->fight.sounds, nullptr);
  SoundCounter sounds(&sound.fake);

  std::string trace =
      "# The whole match of script.txt: per pass the round, its phase and timers, result, winner, wins\n"
      "# and camera, then each player's line as in ../duel/duel.trace.\n"
      "# Re-record: TAROX_MATCH_TRACE_RECORD=1 build/asan/test_game_gameloop_match_test\n";
  std::vector<RoundSeen> rounds(1);
  int ended = 0;
  while (!match.over() && match.tick() < kPassLimit) {
    const int roundBefore = gGame->roundNo;
    const int phaseBefore = gGame->roundPhase;
    const int timeBefore = gGame->phaseTimer;
    const int introBefore = gGame->introTimer;
    const bool roundEnded = match.Tick() != 0;
    ended += roundEnded;
    trace += match.TraceLines();
    RoundSeen& seen = rounds.back();
    for (const std::string& s : sounds.Played()) ++seen.sounds[s];
    if (roundEnded && !match.over()) {
      ASSERT_EQ(gGame->roundNo, roundBefore + 1);
      EXPECT_EQ(phaseBefore, 4);
      EXPECT_EQ(timeBefore, gGame->fight.overTime) << "the win poses last over.time";
      rounds.emplace_back();
      continue;
    }
    if (seen.phases.empty() || seen.phases.back() != gGame->roundPhase) {
      if (!seen.phases.empty()) seen.lastTime[phaseBefore] = timeBefore;
      if (phaseBefore == 1) seen.lastIntro = introBefore;
      seen.phases.push_back(gGame->roundPhase);
    }
    const PlayerRec* winner = gGame->roundWinner == 1 ? match.p1 : gGame->roundWinner == 2 ? match.p2 : nullptr;
    if (gGame->roundPhase == 4 && winner && winner->stateNo >= 180 && winner->stateNo < 190 && seen.winnerPoseTime < 0) {
      seen.winnerPoseTime = gGame->phaseTimer - 1;
      seen.winner = gGame->roundWinner;
    }
  }
  const std::string log = FileReadAll(options.logFile);
  const bool record = std::getenv("TAROX_MATCH_TRACE_RECORD") != nullptr;
  if (record) {
    ASSERT_TRUE(FileWriteAll(kData + "match.trace", trace));
    ASSERT_TRUE(FileWriteAll(kData + "expected-result-log.txt", log));
    std::printf("recorded %smatch.trace (%d passes) and expected-result-log.txt\n", kData.c_str(), match.tick());
  }
  ASSERT_TRUE(match.over()) << "the match ends";
  EXPECT_EQ(gGame->matchOver, 1);
  EXPECT_EQ(gGame->matchWinner, 1) << "Brakka wins";
  EXPECT_EQ(gGame->roundsWon[1], 2);
  ASSERT_EQ(rounds.size(), 2u) << "two rounds to win the match";
  const FightScreenDef& f = gGame->fight;
  for (size_t r = 0; r < rounds.size(); ++r) {
    SCOPED_TRACE("round " + std::to_string(r + 1));
    const RoundSeen& seen = rounds[r];
    EXPECT_EQ(seen.phases, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(seen.lastTime.at(0), f.startWaitTime) << "the intro fade lasts start.waittime";
    EXPECT_EQ(seen.lastIntro, f.introTime) << "the intro lasts intro.time";
    EXPECT_GE(seen.lastTime.at(3), f.overWaitTime) << "phase 3 lasts at least over.waittime";
    EXPECT_EQ(seen.winnerPoseTime, f.overWinTime) << "the winner goes into its win pose (state 180, then the character's own) at over.wintime";
    EXPECT_EQ(seen.winner, 1);
    const std::string roundSnd = "1," + std::to_string(r);
    EXPECT_EQ(seen.sounds, (std::map<std::string, int>{{roundSnd, 1}, {"2,0", 1}, {"3,0", 1}}))
        << "the round's, the fight and the KO sound once each";
  }

  if (record) return;
  EXPECT_EQ(log, FileReadAll(kData + "expected-result-log.txt")) << "the match-result log, byte for byte";
  EXPECT_EQ(StateTraceCompare(FileReadAll(kData + "match.trace"), trace), "");
}

}  // namespace
