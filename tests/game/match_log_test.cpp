// The match-result log: created empty at start-up, a header before each
// match and a record after each round, byte for byte over a scripted run of
// round results; problems with the file are silent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/common.h"
#include "game/game-state.h"
#include "game/match.h"
#include "game/p-make.h"
#include "lib/util.h"
#include "support/demo-match.h"
#include "support/temp-dir.h"

namespace {

const std::string kRun = std::string(TAROX_BINARY_DIR) + "/../game/";

TEST(MatchLog, ScriptedRoundsWriteTheseBytes) {
  DemoMatch demo(kRun);
  if (!demo.ready()) GTEST_SKIP() << "no built content in " << kRun;
  GameState& g = *gGame;
  const std::string log = demo.Path("results.log");
  ASSERT_TRUE(FileWriteAll(log, "left from an earlier run\n"));
  g.matchLogEnabled = 1;
  StrCopy(g.matchLogFile, sizeof g.matchLogFile, log.c_str());
  MatchLogCreate();
  EXPECT_EQ(FileReadAll(log), "");

  // A display name is written as it stands, whatever it holds.
  StrCopy(g.charList[demo.Char("liora")].displayName, kCharNameSize, "Liora 100%s%n");
  demo.Team(1, {{"brakka"}, {"liora"}});
  demo.Team(2, {{"liora", "brakka"}});
  g.runMatchNo = 2;
  g.matchCount = 5;
  g.fight.framesPerCount = 60;
  MatchLogHeader();  // before the match is loaded, as the main loop does
  ASSERT_EQ(demo.StageLoad(), 1) << ErrGameText();
  MatchSetup();

  // Round 1: side 2 wins with 4321 ticks left; the pair shares one gauge.
  g.roundWinner = 2;
  g.roundTimer = 4321;
  g.slots[1]->life = 0;
  g.slots[2]->life = 400;
  g.slots[2]->power = 1200;
  MatchLogRound();
  // Round 2: a draw at time over; Liora comes in for side 1.
  RoundNext();
  g.roundWinner = 0;
  g.roundTimer = 0;
  MatchLogRound();
  // Round 3, in training: no time limit.
  g.gameType = 3;
  RoundNext();
  g.roundWinner = 1;
  MatchLogRound();

  EXPECT_EQ(FileReadAll(log),
            "[Match 2]\n"
            "totalmatches = 5\n"
            "team1.1 = Brakka\n"
            "team1.2 = Liora 100%s%n\n"
            "team2.1 = Liora 100%s%n, Brakka\n"
            "stage = stages/terrace.def\n"
            "\n"
            "[Match 2 Round 1]\n"
            "winningteam = 2\n"
            "timeleft = 72.02\n"
            "p1.name = Brakka\n"
            "p1.life = 0\n"
            "p1.power = 0\n"
            "p2.name = Liora\n"
            "p2.life = 400\n"
            "p2.power = 1200\n"
            "p4.name = Brakka\n"
            "p4.life = 550\n"
            "p4.power = 1200\n"
            "\n"
            "[Match 2 Round 2]\n"
            "winningteam = 0\n"
            "timeleft = 0.00\n"
            "p1.name = Liora\n"
            "p1.life = 950\n"
            "p1.power = 0\n"
            "p2.name = Liora\n"
            "p2.life = 400\n"
            "p2.power = 1200\n"
            "p4.name = Brakka\n"
            "p4.life = 550\n"
            "p4.power = 1200\n"
            "\n"
            "[Match 2 Round 3]\n"
            "winningteam = 1\n"
            "timeleft = -1.00\n"
            "p1.name = Liora\n"
            "p1.life = 950\n"
            "p1.power = 0\n"
            "p2.name = Liora\n"
            "p2.life = 475\n"
            "p2.power = 1200\n"
            "p4.name = Brakka\n"
            "p4.life = 550\n"
            "p4.power = 1200\n"
            "\n");
}

TEST(MatchLog, NothingIsWrittenWhenDisabledAndFileProblemsAreSilent) {
  GameVarsFree();
  ASSERT_EQ(GameStateCreate(), 1);
  TempDir dir;
  GameState& g = *gGame;
  const std::string log = dir / "results.log";
  StrCopy(g.matchLogFile, sizeof g.matchLogFile, log.c_str());
  MatchLogCreate();
  MatchLogHeader();
  MatchLogRound();
  EXPECT_FALSE(std::filesystem::exists(log)) << "the log is off";

  g.matchLogEnabled = 1;
  for (const std::string& unopenable : {dir.path(), dir / "missing/results.log"}) {
    StrCopy(g.matchLogFile, sizeof g.matchLogFile, unopenable.c_str());
    MatchLogCreate();
    MatchLogHeader();
    MatchLogRound();
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
  GameVarsFree();
}

}  // namespace
