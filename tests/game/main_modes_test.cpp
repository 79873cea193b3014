// The main loop's paths through the screens, each a run of the built
// program in a window of its own Xvfb, driven only by keys typed into that
// window (the test copy's [P1 Keys] as shipped: arrows, A ',', Start Enter;
// player 2's on the keypad: arrows KP_8/6/2/4, A KP_Subtract). Each row
// gives the keys per screen and the screens the status log shows, in order,
// to the end of the run.
//
// The select grid of the demo: row 0 Brakka, a random box, Liora; player 1's
// cursor starts on Brakka, player 2's on Liora.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/game-fixture.h"
#include "support/menu-run.h"
#include "support/screen-run.h"
#include "support/text-check.h"

namespace {

const std::string kContent = std::string(TAROX_BINARY_DIR) + "/../game";
const char* const kBrakkaIntro = "Playing storyboard chars/brakka/brakka-intro.def";
const char* const kBrakkaEnding = "Playing storyboard chars/brakka/brakka-ending.def";
const char* const kSurvivalResults = "Frame loop 6\n";
// Any further line at once: the step's keys go right after the one before.
const char* const kNow = "";

// Rounds end by debug keys tapped every 200 ms until the next screen.
DriveStep Win(const std::string& until) { return {kScreenFight, {"F1"}, 200, until}; }
DriveStep Lose(const std::string& until) { return {kScreenFight, {"Control_L+F1"}, 200, until}; }

// Each run of the main loop in the match-result log shows the pieces, in order.
void EachRunShows(const DemoRunFolder& run, const std::vector<std::string>& pieces) {
  const std::vector<std::string> runs = MatchLogRuns(run.Read("match.txt"));
  EXPECT_FALSE(runs.empty());
  for (const std::string& text : runs) EXPECT_TRUE(InOrder(text, pieces));
}

// Every character line of the select definition names its arcade stage so.
void CharStagesNamed(const DemoRunFolder& run, const std::string& stage) {
  std::string text = run.Read("data/select.def");
  const std::string from = ", stages/terrace.def,";
  for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), ", " + stage + ",");
  run.Write("data/select.def", text);
}

void StageCopy(const DemoRunFolder& run, const std::string& name) {
  std::filesystem::copy_file(run / "stages/terrace.def", run / ("stages/" + name + ".def"));
}

// A team run chosen `downs` places down the title, its teams picked with
// selectKeys, both matches won: Brakka's ending, the credits, the intro
// replayed, the title. team1: the first team's members as the log names them.
ScreenRunRow TeamRunWon(const char* name, int downs, std::vector<std::string> selectKeys, const std::string& team1) {
  return {.name = name,
          .steps = {{kScreenTitle, ScreenRunMode(downs)},
                    {kScreenSelect, std::move(selectKeys)},
                    {kBrakkaIntro, {"Return"}},
                    {kScreenVersus, {"Return"}},
                    Win(kScreenVersus),
                    {kScreenVersus, {"Return"}},
                    Win(kBrakkaEnding),
                    {kBrakkaEnding, {"Return"}},
                    {kScreenTitle, {"Escape"}}},
          .screens = ScreenRunWithOpening({"Select screen", "story chars/brakka/brakka-intro.def", "Versus screen",
                                           "Frame loop 4", "Versus screen", "Frame loop 4",
                                           "story chars/brakka/brakka-ending.def", "story credits.def",
                                           "story intro.def", "Title menu"}),
          .matches = 2,
          .check =
              [team1](const DemoRunFolder& run, const DriveResult&) {
                EachRunShows(run, {"team1.1 = " + team1 + "\n", "[Match 2]\n"});
              },
          .timeoutSeconds = 240,
          .players = 4};
}

// An arcade match left by Esc at once, on the stage the row's content
// leads to; played says whether the match log names the right one.
ScreenRunRow StageRow(const char* name, std::function<void(const DemoRunFolder&)> prepare,
                      std::function<bool(const std::string&)> played) {
  return {.name = name,
          .prepare = std::move(prepare),
          .steps = {{kScreenTitle, ScreenRunMode(0)},
                    {kScreenSelect, {"comma"}},
                    {kBrakkaIntro, {"Return"}},
                    {kScreenVersus, {"Return"}},
                    {kScreenFight, {"Escape"}},
                    {kScreenTitle, {"Escape"}}},
          .screens = ScreenRunWithOpening({"Select screen", "story chars/brakka/brakka-intro.def", "Versus screen",
                                           "Frame loop 4", "Title menu"}),
          .matches = 1,
          .check =
              [played](const DemoRunFolder& run, const DriveResult&) {
                const std::string text = run.Read("match.txt");
                EXPECT_TRUE(played(text)) << text;
              }};
}

// A mode of two matches that returns to its own select screen: the first
// picks with firstKeys and is won, the second confirms with secondKeys and
// ends by secondEnd; each run's log shows pieces, the picks remembered.
ScreenRunRow BackToSelect(const char* name, int downs, std::vector<std::string> firstKeys,
                          std::vector<std::string> secondKeys, DriveStep secondEnd, std::vector<std::string> pieces,
                          int timeoutSeconds) {
  return {.name = name,
          .steps = {{kScreenTitle, ScreenRunMode(downs)},
                    {kScreenSelect, std::move(firstKeys)},
                    {kScreenVersus, {"Return"}},
                    Win(kScreenSelect),
                    {kScreenSelect, std::move(secondKeys)},
                    {kScreenVersus, {"Return"}},
                    std::move(secondEnd),
                    {kScreenSelect, {"Escape"}},
                    {kScreenTitle, {"Escape"}}},
          .screens = ScreenRunWithOpening({"Select screen", "Versus screen", "Frame loop 4", "Select screen",
                                           "Versus screen", "Frame loop 4", "Select screen", "Title menu"}),
          .check = [pieces](const DemoRunFolder& run, const DriveResult&) { EachRunShows(run, pieces); },
          .timeoutSeconds = timeoutSeconds,
          .runs = {1, 1}};
}

std::vector<ScreenRunRow> Rows() {
  return {
      {.name = "Esc at the title ends the run",
       .steps = {{kScreenTitle, {"Escape"}}},
       .screens = ScreenRunWithOpening({})},
      {.name = "Esc on the select screen returns to the title",
       .steps = {{kScreenTitle, ScreenRunMode(0)}, {kScreenSelect, {"Escape"}}, {kScreenTitle, {"Escape"}}},
       .screens = ScreenRunWithOpening({"Select screen", "Title menu"})},
      {.name = "Esc on the versus screen of Versus: back to its select screen, the stage never loaded",
       // A stage that cannot load: loading it would end the program.
       .prepare = [](const DemoRunFolder& run) { run.Remove("stages/terrace.sff"); },
       .steps = {{kScreenTitle, ScreenRunMode(1)},
                 {kScreenSelect, {"comma", "KP_Subtract", "comma"}},
                 {kScreenVersus, {"Escape"}},
                 {kScreenSelect, {"Escape"}},
                 {kScreenTitle, {"Escape"}}},
       .screens = ScreenRunWithOpening({"Select screen", "Versus screen", "Select screen", "Title menu"}),
       .logLacks = {"Using original loader", "Frame loop"},
       .matches = 0},
      {.name = "Esc on the versus screen of Arcade: back to the title, the intro not replayed, the stage never loaded",
       .prepare = [](const DemoRunFolder& run) { run.Remove("stages/terrace.sff"); },
       .steps = {{kScreenTitle, ScreenRunMode(0)},
                 {kScreenSelect, {"comma"}},
                 {kBrakkaIntro, {"Return"}},
                 {kScreenVersus, {"Escape"}},
                 {kScreenTitle, {"Escape"}}},
       .screens = ScreenRunWithOpening(
           {"Select screen", "story chars/brakka/brakka-intro.def", "Versus screen", "Title menu"}),
       .logLacks = {"Using original loader", "Frame loop"},
       .matches = 0},
      BackToSelect("Versus returns to its select screen with the cursors where they picked", 1,
                   // Player 1 goes to Liora, player 2 to Brakka; the random stage.
                   {"Right", "Right", "comma", "KP_4", "KP_4", "KP_Subtract", "comma"},
                   // No cursor moves: the same two characters again.
                   {"comma", "KP_Subtract", "comma"}, Lose(kScreenSelect), {"team1.1 = Liora\n", "team2.1 = Brakka\n"},
                   180),
      BackToSelect("Team Versus returns to its select screen with the team menus and cursors as chosen", 3,
                   // Player 1: Turns of three, each Liora; player 2: Simul, Liora twice.
                   {"Down", "Right", "comma", "Right", "Right", "comma", "comma", "comma", "KP_Subtract",
                    "KP_Subtract", "KP_Subtract", "comma"},
                   {"comma", "comma", "comma", "comma", "KP_Subtract", "KP_Subtract", "KP_Subtract", "comma"},
                   Win(kScreenSelect),
                   {"team1.1 = Liora\n", "team1.2 = Liora\n", "team1.3 = Liora\n", "team2.1 = Liora, Liora\n"}, 240),
      {.name = "Training returns to its select screen with the cursors where they picked; its match ends only by Esc",
       .steps = {{kScreenTitle, ScreenRunMode(7)},
                 // Player 1 picks both: Liora for itself, Brakka against it.
                 {kScreenSelect, {"Right", "Right", "comma", "Left", "Left", "comma", "comma"}},
                 {kScreenVersus, {"Return"}},
                 // Knock-outs for eight seconds: no round ends, the match goes on.
                 {kScreenFight, {}},
                 {kNow, {"F1", "Control_L+F1"}, 200, kScreenSelect, 8},
                 {kNow, {"Escape"}},
                 {kScreenSelect, {"comma", "comma", "comma"}},
                 {kScreenVersus, {"Return"}},
                 {kScreenFight, {"Escape"}},
                 {kScreenSelect, {"Escape"}},
                 {kScreenTitle, {"Escape"}}},
       .screens = ScreenRunWithOpening({"Select screen", "Versus screen", "Frame loop 4", "Select screen",
                                        "Versus screen", "Frame loop 4", "Select screen", "Title menu"}),
       .check =
           [](const DemoRunFolder& run, const DriveResult&) {
             EachRunShows(run, {"team1.1 = Liora\n", "team2.1 = Brakka\n", "[Match 1 Round 1]\n"});
             EXPECT_EQ(run.Read("match.txt").find("Round 2]"), std::string::npos) << run.Read("match.txt");
           },
       .timeoutSeconds = 180,
       .runs = {1, 1}},
      BackToSelect("Watch returns to its select screen with the team menu and cursors as chosen", 8,
                   // Player 1 chooses for both computer teams: Simul, Liora twice; Single, Brakka.
                   {"Down", "comma", "Right", "Right", "comma", "comma", "comma", "Left", "Left", "comma", "comma"},
                   {"comma", "comma", "comma", "comma", "comma", "comma"}, Win(kScreenSelect),
                   {"team1.1 = Liora, Liora\n", "team2.1 = Brakka\n"}, 240),
      TeamRunWon("Team Arcade won: the ending, the credits, the intro replayed, the title", 2,
                 // Simul, Brakka twice; the rival team Simul.
                 {"comma", "comma", "comma", "comma"}, "Brakka, Brakka"),
      TeamRunWon("Team Co-op won, the partner picked with player 2's keys: the intro replayed, the title", 4,
                 // Player 1 Brakka, player 2 moves to Liora for the partner; the rival team Simul.
                 {"comma", "KP_6", "KP_6", "KP_Subtract", "comma"}, "Brakka, Liora"),
      {.name = "Survival: rounds won, then lost; the results screen, then the title without the intro",
       .steps = {{kScreenTitle, ScreenRunMode(5)},
                 // Single, Brakka; the opponents Single; the random stage.
                 {kScreenSelect, {"comma", "comma", "comma", "comma"}},
                 {kScreenVersus, {"Return"}},
                 // Opponents knocked out for twelve seconds, then the survivor.
                 {kScreenFight, {}},
                 {kNow, {"F1"}, 200, kSurvivalResults, 12},
                 {kNow, {"Control_L+F1"}, 200, kSurvivalResults},
                 // A picture once the results have faded in.
                 {.after = kSurvivalResults, .keys = {"F12"}, .delayMs = 1500},
                 {kScreenTitle, {"Escape"}}},
       .screens = ScreenRunWithOpening(
           {"Select screen", "Versus screen", "Frame loop 4", "Frame loop 6", "Title menu"}),
       .matches = 1,
       .check =
           [](const DemoRunFolder& run, const DriveResult&) {
             TestAllegroInit();  // the PNG copy reads the PCX back
             EXPECT_NE(ScreenshotCollect(run.path(), std::string(TAROX_BINARY_DIR) + "/pictures",
                                         "main-survival-results"),
                       "");
           },
       .timeoutSeconds = 180},
      {.name = "Survival Co-op lost: the results screen, then the title without the intro",
       .steps = {{kScreenTitle, ScreenRunMode(6)},
                 // Player 1 Brakka, player 2 the partner Brakka; the opponents Single; the random stage.
                 {kScreenSelect, {"comma", "KP_Subtract", "comma", "comma"}},
                 {kScreenVersus, {"Return"}},
                 Lose(kSurvivalResults),
                 {kScreenTitle, {"Escape"}}},
       .screens = ScreenRunWithOpening(
           {"Select screen", "Versus screen", "Frame loop 4", "Frame loop 6", "Title menu"}),
       .matches = 1,
       .check = [](const DemoRunFolder& run,
                   const DriveResult&) { EachRunShows(run, {"team1.1 = Brakka, Brakka\n"}); },
       .timeoutSeconds = 180},
      StageRow("a stage RaNdOm picks from the stage list",
               [](const DemoRunFolder& run) {
                 StageCopy(run, "copy-a");
                 StageCopy(run, "copy-b");
                 CharStagesNamed(run, "RaNdOm");
                 run.Replace("data/select.def", "have not added it.\nstages/terrace.def",
                             "have not added it.\nstages/copy-a.def\nstages/copy-b.def");
               },
               [](const std::string& text) {
                 return text.find("stage = stages/copy-a.def\n") != std::string::npos ||
                        text.find("stage = stages/copy-b.def\n") != std::string::npos;
               }),
      StageRow("a stage RaNdOm with an empty stage list: the start stage",
               [](const DemoRunFolder& run) {
                 StageCopy(run, "start");
                 CharStagesNamed(run, "RaNdOm");
                 run.Replace("data/select.def", "have not added it.\nstages/terrace.def", "have not added it.\n");
                 run.Replace("data/tarox.cfg", "StartStage = stages/terrace.def", "StartStage = stages/start.def");
               },
               [](const std::string& text) { return text.find("stage = stages/start.def\n") != std::string::npos; }),
      {.name = "an arcade match lost, the continue screen answered No: the title, the intro not replayed",
       .steps = {{kScreenTitle, ScreenRunMode(0)},
                 {kScreenSelect, {"comma"}},
                 {"Playing storyboard chars/brakka/brakka-intro.def", {"Return"}},
                 {kScreenVersus, {"Return"}},
                 {kScreenFight, {"Control_L+F1"}, 200, kScreenContinue},
                 {kScreenContinue, {"Escape"}},
                 {kScreenTitle, {"Escape"}}},
       .screens = ScreenRunWithOpening({"Select screen", "story chars/brakka/brakka-intro.def", "Versus screen",
                                        "Frame loop 4", "Continue screen", "Title menu"}),
       .matches = 1},
      {.name = "a loss with the continue screen disabled plays the game-over storyboard, then the intro",
       .prepare = [](const DemoRunFolder& run) { run.Replace("data/system.def", "[Continue Screen]\nenabled = 1",
                                                         "[Continue Screen]\nenabled = 0"); },
       .steps = {{kScreenTitle, ScreenRunMode(0)},
                 {kScreenSelect, {"comma"}},
                 {"Playing storyboard chars/brakka/brakka-intro.def", {"Return"}},
                 {kScreenVersus, {"Return"}},
                 {kScreenFight, {"Control_L+F1"}, 200, "Playing storyboard gameover.def"},
                 {kScreenTitle, {"Escape"}}},
       .screens = ScreenRunWithOpening({"Select screen", "story chars/brakka/brakka-intro.def", "Versus screen",
                                        "Frame loop 4", "story gameover.def", "story intro.def", "Title menu"})},
      {.name = "a loss with the continue and game-over screens disabled: the title, no storyboard",
       .prepare =
           [](const DemoRunFolder& run) {
             run.Replace("data/system.def", "[Continue Screen]\nenabled = 1", "[Continue Screen]\nenabled = 0");
             run.Replace("data/system.def", "[Game Over Screen]\nenabled = 1", "[Game Over Screen]\nenabled = 0");
           },
       .steps = {{kScreenTitle, ScreenRunMode(0)},
                 {kScreenSelect, {"comma"}},
                 {"Playing storyboard chars/brakka/brakka-intro.def", {"Return"}},
                 {kScreenVersus, {"Return"}},
                 {kScreenFight, {"Control_L+F1"}, 200, kScreenTitle},
                 {kScreenTitle, {"Escape"}}},
       .screens = ScreenRunWithOpening({"Select screen", "story chars/brakka/brakka-intro.def", "Versus screen",
                                        "Frame loop 4", "Title menu"})},
  };
}

// One test a row: the rows with a match play it at real time.
class MainModes : public testing::TestWithParam<size_t> {};

TEST_P(MainModes, PathThroughTheScreens) { ScreenRunPlay(Rows()[GetParam()], TAROX_EXE, kContent); }

INSTANTIATE_TEST_SUITE_P(MainLoop, MainModes, testing::Range<size_t>(0, Rows().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                           return ScreenRunTestName(Rows()[info.param].name);
                         });

}  // namespace
