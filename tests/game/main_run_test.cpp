// The whole program as a user runs it: the built binary (and the launch
// script ./run.sh calls) in a copy of the demo's run folder, each run under
// an X server of its own, with its exit code, its status log in order and
// its match-result log read back through the engine's own parser. Forked
// children build the quick match's teams where the record shows them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/cmdline.h"
#include "game/charsel.h"
#include "game/game-state.h"
#include "game/init.h"
#include "lib/log.h"
#include "support/child-run.h"
#include "support/demo-run.h"
#include "support/game-drive.h"
#include "support/poll-until.h"
#include "support/screen-run.h"
#include "support/snd-fake.h"
#include "support/x11-keys.h"
#include "support/xvfb-server.h"
#include "support/text-check.h"

namespace {

const std::string kContent = std::string(TAROX_BINARY_DIR) + "/../game";
const std::string kLaunch = std::string(TAROX_SOURCE_DIR) + "/scripts/launch.sh";
// The leading newline makes EndsWith demand that the closing line stands on a line of its own, as
// the last thing in the log. A run that fails must still close its log, so RunOne asks for this
// ending whatever the exit code is.
const char* const kClosed = "\nLog file successfully closed.\n";
const char* const kFatalEnd = "Exit with an error.\n\nLog file successfully closed.\n";

// One run of the program and what is expected of it, read by RunOne. The cases set the fields by
// name and leave out those they don't need: an empty function is skipped and an empty list expects
// nothing. Designated initializers have to follow the order of declaration, so moving a field here
// means reordering the cases too.
struct RunCase {
  const char* name;
  std::function<void(const DemoRunFolder&)> prepare;
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> log;  // in this order
  std::vector<std::string> logLacks;
  std::vector<std::string> err;  // in this order
  std::function<void(const DemoRunFolder&)> check;
};

// Prepares a fresh folder, runs the program there to its end, then compares exit code, log and
// error output. Most comparisons are EXPECTs, so one failing run reports all its differences
// together rather than the first alone.
void RunOne(const RunCase& c) {
  SCOPED_TRACE(c.name);
  XvfbServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  DemoRunFolder run(kContent);
  ScreenRunShortStories(run, {"logo", "intro"});
  // The case's own edits come after the short storyboards are in place, so they apply to the
  // folder as the program will find it.
  if (c.prepare) c.prepare(run);
  // A failed ASSERT inside a helper leaves just that helper, not this function. Without this line
  // the program would be started in a half-prepared folder and fail for a misleading reason.
  if (testing::Test::HasFatalFailure()) return;
  const auto start = std::chrono::steady_clock::now();
  const ChildResult r =
      ChildExec(TAROX_EXE, c.args, run.path(), {.set = {{"DISPLAY", x.display()}, {"TAROX_NO_MSGBOX", "1"}}}, 180);
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  const std::string log = run.Log();
  EXPECT_EQ(r.exitCode, c.exitCode) << ChildDescribe(r) << "--- log\n" << log;
  EXPECT_FALSE(r.timedOut) << seconds.count() << " s";
  EXPECT_TRUE(InOrder(log, c.log));
  for (const std::string& lacking : c.logLacks) EXPECT_EQ(log.find(lacking), std::string::npos) << lacking << "\n" << log;
  EXPECT_TRUE(InOrder(r.err, c.err)) << ChildDescribe(r);
  EXPECT_TRUE(EndsWith(log, kClosed)) << log;
  // Looked for in the text as well, because the undefined-behaviour sanitizer by default prints
  // its report and lets the program go on, which leaves the exit code unchanged.
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
  // The check reads files the run left behind, so it has to come before the folder object goes out
  // of scope.
  if (c.check) c.check(run);
}

// The milestones of a quick match from start to normal end, shared by the command-line cases and
// the launch script test. InOrder takes them as a sequence, so a step that moves ahead of another
// fails even when both lines are present.
const std::vector<std::string> kQuickMatchLog = {
    "Initialize OK\n",
    "Set up graphics...timer...OK\n",
    "Playing storyboard logo.def: scene\n",
    "Initializing character info...OK\n",
    "Playing quick VS.\n",
    "Entering main loop.\n",
    "Returned from main loop.\n",
    "Deinitializing...\n",
    "Successful program termination.\n",
};

// A copy of the demo's first character under another name, with its own
// default palettes.
void CharCopy(const DemoRunFolder& run, const std::string& name, const std::string& palDefaults) {
  // The program looks for a character's definition under the folder's own name, as in
  // chars/nosuch/nosuch.def, so the definition is renamed along with the folder: "amber" becomes
  // chars/amber/amber.def. Everything else in the copy, the display name included, stays Brakka's.
  std::filesystem::copy(run / "chars/brakka", run / ("chars/" + name), std::filesystem::copy_options::recursive);
  std::filesystem::rename(run / ("chars/" + name + "/brakka.def"), run / ("chars/" + name + "/" + name + ".def"));
  run.Replace("chars/" + name + "/" + name + ".def", "pal.defaults = 1,2,3,4", "pal.defaults = " + palDefaults);
}

// Each run its own test: a match plays at real time.
std::vector<RunCase> CommandLineRuns() {
  return {
      {.name = "a quick match of two computer players plays one match and ends",
       .args = {"-nosound", "-p1", "brakka", "-p2", "liora", "-p1.ai", "4", "-p2.ai", "4", "-rounds", "1", "-log",
                "match.txt"},
       .exitCode = 0,
       .log = kQuickMatchLog,
       .logLacks = {"Initializing select screen", "Freeing select screen"},
       .check =
           [](const DemoRunFolder& run) {
             EXPECT_TRUE(MatchLogWellFormed(run / "match.txt", 1, 2));
             const std::string text = run.Read("match.txt");
             // The log shows display names, not the folder names given as arguments: "brakka"
             // comes out as "Brakka".
             EXPECT_TRUE(InOrder(text, {"[Match 1]\n", "team1.1 = Brakka\n", "team2.1 = Liora\n",
                                        "stage = stages/terrace.def\n", "[Match 1 Round 1]\n"}))
                 << text;
             // One round to win: the match ends with its first decided round.
             EXPECT_EQ(text.find("[Match 2]"), std::string::npos) << text;
           }},
      {.name = "a stage named on the command line",
       .args = {"-nosound", "brakka", "liora", "-p1.ai", "9", "-p2.ai", "9", "-rounds", "1", "-s", "terrace",
                "-speed", "9",
                "-log", "m.txt"},
       .exitCode = 0,
       .log = kQuickMatchLog,
       .check =
           [](const DemoRunFolder& run) {
             EXPECT_NE(run.Read("m.txt").find("stage = stages/terrace.def\n"), std::string::npos);
           }},
      {.name = "four players with two names",
       .args = {"-nosound", "-p1", "brakka", "-p2", "liora", "-p3", "liora", "-p4", "brakka", "-p1.ai", "3",
                "-p2.ai", "3", "-p3.ai", "3", "-p4.ai", "3", "-rounds", "1", "-log", "match.txt", "-speed", "9"},
       .exitCode = 0,
       .log = kQuickMatchLog,
       .check =
           [](const DemoRunFolder& run) {
             EXPECT_TRUE(MatchLogWellFormed(run / "match.txt", 1, 4));
             const std::string text = run.Read("match.txt");
             // Players 1 and 3 make up side 1, players 2 and 4 side 2. A pair shares one line, its
             // names parted by a comma, so "Liora\n" matches the end of the line that began with
             // "team1.1 = Brakka".
             EXPECT_TRUE(InOrder(text, {"team1.1 = Brakka", "Liora\n", "team2.1 = Liora", "Brakka\n"})) << text;
           }},
      {.name = "characters that do not exist",
       .args = {"-nosound", "-p1", "nosuch", "-p2", "nosuch"},
       .exitCode = 1,
       .log = {"Playing quick VS", kFatalEnd},
       .logLacks = {"Entering main loop"},
       .err = {"Cannot find character: chars/nosuch/nosuch.def"}},
      {.name = "no select definition",
       .prepare = [](const DemoRunFolder& run) { run.Remove("data/select.def"); },
       .args = {"-nosound"},
       .exitCode = 1,
       .log = {"Initializing character info...OK\n", "Initializing select screen...", kFatalEnd},
       .logLacks = {"Entering main loop"},
       .err = {"Couldn't find file for selection screen: select.def\n\nCannot load char select data in select.def\n"}},
      {.name = "a select definition naming a character whose name does not read",
       .prepare =
           [](const DemoRunFolder& run) {
             // The copy loses the closing quote of its display name and is then listed first under
             // [Characters]. One unreadable character ends the whole start-up, and the message
             // names both the character's file and select.def.
             CharCopy(run, "bad", "1,2,3,4");
             run.Replace("chars/bad/bad.def", "displayname = \"Brakka\"", "displayname = \"Brakka");
             run.Replace("data/select.def", "[Characters]\n", "[Characters]\nbad\n");
           },
       .args = {"-nosound"},
       .exitCode = 1,
       .log = {"Initializing select screen...finding characters...", kFatalEnd},
       .logLacks = {"Entering main loop"},
       .err = {"\nError reading chars/bad/bad.def\nError finding characters/stages in select.def\n"}},
  };
}

// The parameter is an index into CommandLineRuns(), not the case itself, which keeps the case's
// functions and lists out of what gtest prints for a parameter.
class MainCommandLine : public testing::TestWithParam<size_t> {};

// The list is built anew here as a temporary. It lives until the full expression ends, so the
// reference RunOne receives stays valid for the whole run.
TEST_P(MainCommandLine, Runs) { RunOne(CommandLineRuns()[GetParam()]); }

// The range excludes its end and takes it from the list's size, so a case added to the list
// becomes a test without a change here.
INSTANTIATE_TEST_SUITE_P(MainRun, MainCommandLine, testing::Range<size_t>(0, CommandLineRuns().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                           // gtest accepts only letters, digits and underscores in a parameter's
                           // test name and refuses duplicates, so two cases must not share a name.
                           return ScreenRunTestName(CommandLineRuns()[info.param].name);
                         });

// ---- The quick match's teams, as the record holds them ----

LaunchOptions Launch(std::vector<std::string> args) {
  // The program name takes the place of argv[0]. It has to go in before the pointers are gathered
  // below, since inserting moves the strings and would leave earlier pointers dangling.
  args.insert(args.begin(), "tarox");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  LaunchOptions options;
  CmdLineRead(&options, static_cast<int>(argv.size()), argv.data());
  return options;
}

TEST(MainRun, QuickMatchTeams) {
  // In the expected text, n is the side's member total and m its entry count. Each member follows
  // with player number (p), index in the character list (c), palette and computer flag. Palettes
  // count from 0, so a default of 3 shows as pal2. Without -rounds the wins needed are 1000000; a
  // dash means no stage was named.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    const char* printed;
  } cases[] = {
      {"two players: one member each, the palette of the player number",
       {"-p1", "amber", "-p2", "slate"},
       "chars 2 | side1 n1 m1 p1 c0 pal2 cpu0 | side2 n1 m1 p2 c1 pal5 cpu0 | wins 1000000 stage -"},
      {"four players with two names: two entries, each member its own character's default",
       {"-p1", "amber", "-p2", "slate", "-p3", "slate", "-p4", "amber", "-p2.ai", "5", "-rounds", "2"},
       "chars 2 | side1 n2 m1 p1 c0 pal2 cpu0 p3 c1 pal3 cpu0 | side2 n2 m1 p2 c1 pal5 cpu1 p4 c0 pal11 cpu0 | "
       "wins 2 stage -"},
      {"a colour on the command line wins; the same name in another spelling is another entry",
       {"-p1", "amber", "-p2", "chars/Amber/amber.def", "-p1.color", "4", "-s", "terrace"},
       "chars 2 | side1 n1 m1 p1 c0 pal3 cpu0 | side2 n1 m1 p2 c1 pal1 cpu0 | wins 1000000 stage "
       "stages/terrace.def"},
      {"defaults outside 1-12 give the player number's palette",
       {"-p1", "odd", "-p2", "odd", "-p3", "odd", "-p4", "odd"},
       "chars 1 | side1 n2 m1 p1 c0 pal0 cpu0 p3 c0 pal2 cpu0 | side2 n2 m1 p2 c0 pal1 cpu0 p4 c0 pal11 cpu0 | "
       "wins 1000000 stage -"},
  };
  XvfbServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DemoRunFolder run(kContent);
    ScreenRunShortStories(run, {"logo", "intro"});
    // The four defaults belong to players 1 to 4 in turn. Amber gives player 1 palette 3 (pal2)
    // and player 4 palette 12 (pal11); slate gives player 2 palette 6 (pal5). Odd's 0, 13 and -2
    // are out of range, so players 1 to 3 get pal0, pal1 and pal2, while player 4's 12 is still
    // valid.
    CharCopy(run, "amber", "3,1,8,12");
    CharCopy(run, "slate", "2,6,4,9");
    CharCopy(run, "odd", "0,13,-2,12");
    std::filesystem::create_directories(run / "chars/Amber");
    std::filesystem::copy(run / "chars/amber", run / "chars/Amber", std::filesystem::copy_options::recursive);
    // The different defaults show which definition was read: player 2 gets pal1 from this copy,
    // where amber's own second default of 1 would give pal0.
    run.Replace("chars/Amber/amber.def", "pal.defaults = 3,1,8,12", "pal.defaults = 2,2,2,2");
    // The engine keeps its state in globals such as gGame, so each case builds its teams in a
    // forked child and starts from an untouched state. The result comes back as a printed line,
    // and the function's return value becomes the exit code.
    const ChildResult r = ChildFork(
        [&c] {
          SndFake fake;
          std::vector<std::string> args = {"-nosound"};
          args.insert(args.end(), c.args.begin(), c.args.end());
          const LaunchOptions options = Launch(args);
          int32_t mode = -1;
          GameInit(&options, &mode);
          // The list has to exist before the teams are built, because members refer to characters
          // by their index in it. The code 3 tells this failure apart in the exit code checked
          // below.
          if (!CharListCreate()) return 3;
          MainQuickTeamsBuild(options);
          const GameState& g = *gGame;
          std::string text = "chars " + std::to_string(g.charCount);
          for (int s = 0; s < 2; ++s) {
            const TeamRecord& t = g.team[s];
            text += " | side" + std::to_string(s + 1) + " n" + std::to_string(t.memberTotal) + " m" +
                    std::to_string(t.entryCount);
            for (int m = 0; m < t.entries[0].memberCount; ++m) {
              const TeamMember& mem = t.entries[0].members[m];
              text += " p" + std::to_string(mem.playerNo) + " c" + std::to_string(mem.charIndex) + " pal" +
                      std::to_string(mem.palNo) + " cpu" + std::to_string(mem.cpu);
            }
          }
          text += " | wins " + std::to_string(g.fight.matchWins) + " stage " +
                  (g.nextStagePath[0] ? g.nextStagePath : "-");
          std::printf("%s\n", text.c_str());
          GameShutdown(mode);
          LogWrite("close log");
          return 0;
        },
        run.path(), {.set = {{"DISPLAY", x.display()}}});
    EXPECT_EQ(r.exitCode, 0) << ChildDescribe(r);
    // A search rather than a comparison, so other output from the engine does no harm. The added
    // newline pins the end of the line, so a longer stage path would not pass.
    EXPECT_NE(r.out.find(std::string(c.printed) + "\n"), std::string::npos) << ChildDescribe(r);
  }
}

// ---- The launch script ----

TEST(MainRun, LaunchScriptWithoutADisplayPlaysAComputerMatchUnderXvfb) {
  DemoRunFolder run(kContent);
  ScreenRunShortStories(run, {"logo", "intro"});
  const auto start = std::chrono::steady_clock::now();
  // DISPLAY is removed from the child's environment, otherwise the script would find the display
  // of whoever runs the tests. No players are named here: the script itself has to supply the
  // match and its match.txt.
  const ChildResult r = ChildExec("/bin/bash", {kLaunch, TAROX_EXE, run.path()}, run.path(),
                                  {.set = {{"TAROX_NO_MSGBOX", "1"}}, .unset = {"DISPLAY"}}, 300);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(r.exitCode, 0) << ChildDescribe(r) << "--- log\n" << run.Log();
  EXPECT_LT(took, std::chrono::minutes(5));
  // Searching backwards from position 0 can match at the very start alone, so this tests that the
  // notice is the first thing printed.
  EXPECT_EQ(r.out.rfind("No display found: a computer-versus-computer match plays under Xvfb.\n", 0), 0u) << r.out;
  EXPECT_TRUE(InOrder(run.Log(), kQuickMatchLog));
  EXPECT_TRUE(EndsWith(run.Log(), kClosed));
  EXPECT_TRUE(MatchLogWellFormed(run / "match.txt", 1, 2));
  EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
}

TEST(MainRun, LaunchScriptWithADisplayOpensTheTitleAfterTheLogoAndTheIntro) {
  XvfbServer x;
  ASSERT_FALSE(x.display().empty());
  DemoRunFolder run(kContent);
  ScreenRunShortStories(run, {"logo", "intro"});
  // Without sound: the sound library's own allocations outlive a device it
  // cannot open, which is not what this run looks at.
  const DriveResult r = GameDrive("/bin/bash", {kLaunch, TAROX_EXE, run.path(), "-nosound"}, run.path(), x.display(),
                                  run / "taroxw.log", {{.after = "Title menu\n", .keys = {"Escape"}}}, 120);
  const std::string log = run.Log();
  EXPECT_EQ(r.failedStep, "") << log;
  EXPECT_EQ(r.child.exitCode, 0) << ChildDescribe(r.child) << "--- log\n" << log;
  EXPECT_EQ(r.child.out.find("No display found"), std::string::npos) << r.child.out;
  // The logo plays before the select screen is prepared, the intro only after the main loop has
  // begun.
  EXPECT_TRUE(InOrder(log, {"Playing storyboard logo.def: scene\n", "Finished playing storyboard logo.def: scene\n",
                            "Initializing select screen...finding characters...OK\n", "Entering main loop.\n",
                            "Playing storyboard intro.def: scene\n", "Finished playing storyboard intro.def: scene\n",
                            "Title menu\n", "Returned from main loop.\n", "Successful program termination.\n"}));
  EXPECT_TRUE(EndsWith(log, kClosed));
  EXPECT_EQ(r.child.err.find("Sanitizer"), std::string::npos) << r.child.err;
}

TEST(MainRun, LaunchScriptEndsWithTheProgramsExitCode) {
  XvfbServer x;
  ASSERT_FALSE(x.display().empty());
  DemoRunFolder run(kContent);
  ScreenRunShortStories(run, {"logo", "intro"});
  // Run once with a display and once without, since the script takes a different path for each and
  // both must hand on the program's code 1. The working folder is "/", so the script has to find
  // the run folder from its argument.
  for (const auto& env : {ChildEnv{.set = {{"DISPLAY", x.display()}, {"TAROX_NO_MSGBOX", "1"}}},
                          ChildEnv{.set = {{"TAROX_NO_MSGBOX", "1"}}, .unset = {"DISPLAY"}}}) {
    const ChildResult r =
        ChildExec("/bin/bash", {kLaunch, TAROX_EXE, run.path(), "-nosound", "-p1", "nosuch", "-p2", "nosuch"},
                  "/", env, 120);
    EXPECT_EQ(r.exitCode, 1) << ChildDescribe(r);
    EXPECT_NE(r.err.find("Cannot find character: chars/nosuch/nosuch.def"), std::string::npos) << r.err;
  }
  // Called without arguments the script ends with 2, which keeps a wrong call distinct from the
  // program's own failure code of 1.
  const ChildResult usage = ChildExec("/bin/bash", {kLaunch}, "/", {}, 10);
  EXPECT_EQ(usage.exitCode, 2) << ChildDescribe(usage);
}

}  // namespace
