/*
 * Checks how a command line becomes launch options, first by calling the parser directly and then
 * by running the built program. The table of valid lines compares every option as text with the
 * defaults plus the row's own changes, so a field altered by accident fails too. Refused lines are
 * judged by the returned status and, for an invalid option, by the argument handed back. The
 * parser also writes the command line to the status log, so the fixture directs the log to a
 * temporary folder before the first test. The program tests run in a fresh folder each time and
 * look at the exit code, the standard output and the log.
 */
#include "game/cmdline.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "lib/log.h"
#include "support/temp-dir.h"

namespace {

// Runs the parser over a command line whose program name is "tarox".
CmdLineStatus Parse(const std::vector<std::string>& args, LaunchOptions* out, std::string* invalid = nullptr) {
  // Own copies of the arguments, because argv needs writable characters.
  std::vector<std::string> all{"tarox"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers are taken once the vector is complete, since adding to it could move the strings.
  // The loop variable must be a reference, or argv would point into copies that are already gone.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const char* bad = nullptr;
  // The count leaves out the closing null pointer, as it does for main.
  CmdLineStatus status = CmdLineRead(out, static_cast<int>(all.size()), argv.data(), &bad);
  // Copied into the caller's string at once, because bad may point into the local arguments. Null
  // becomes an empty string.
  if (invalid) *invalid = bad ? bad : "";
  return status;
}

// What an empty command line gives. -1 marks a player setting that was not given, which keeps it
// apart from a real 0 for color or power.
LaunchOptions Defaults() {
  LaunchOptions o{};
  o.rounds = 1000000;
  for (int i = 0; i < 4; ++i) o.ai[i] = o.color[i] = o.life[i] = o.power[i] = -1;
  o.speed = 999;
  return o;
}

// Turns the options into text so that a mismatch can be read. Names are printed up to their
// terminator, so leftover bytes behind it do not count as a difference.
std::string Describe(const LaunchOptions& o) {
  std::ostringstream s;
  for (int i = 0; i < 4; ++i) {
    s << "p" << i + 1 << "=\"" << o.playerName[i] << "\" ai " << o.ai[i] << " color " << o.color[i] << " life "
      << o.life[i] << " power " << o.power[i] << "\n";
  }
  s << "stage \"" << o.stageName << "\" motif \"" << o.motifName << "\" log " << o.logEnabled << " \"" << o.logFile
    << "\"\nnosound " << o.noSound << " nomusic " << o.noMusic << " nojoy " << o.noJoy << " rounds " << o.rounds
    << " ailevel " << o.aiLevel << " speed " << o.speed << " speedtest " << o.speedTest << " stresstest "
    << o.stressTest << " storyboard \"" << o.storyboard << "\" configplugins " << o.configPlugins;
  return s.str();
}

class CmdLine : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static, so the folder object outlives this function and serves the whole suite.
    static TempDir logDir;
    LogReset();
    LogFolderSet(logDir.path().c_str());
  }
};

// The function edits a copy of the defaults, so a row states only what its arguments change.
struct ValidCase {
  std::vector<std::string> args;
  std::function<void(LaunchOptions&)> expect;
};

TEST_F(CmdLine, ValidCommandLinesGiveTheirOptions) {
  const std::string name63(63, 'n');
  const std::string log255(255, 'l');
  const ValidCase cases[] = {
      {{}, [](LaunchOptions&) {}},
      {{"kfm"}, [](LaunchOptions& o) { std::snprintf(o.playerName[0], 64, "kfm"); }},
      {{"kfm", "ryu", "ken"},
       [](LaunchOptions& o) {
         // Plain arguments name players 1 and 2 only, so "ken" is dropped without an error.
         std::snprintf(o.playerName[0], 64, "kfm");
         std::snprintf(o.playerName[1], 64, "ryu");
       }},
      {{"-p1", "a", "-p2", "b", "-p3", "c", "-p4", "d"},
       [](LaunchOptions& o) {
         std::snprintf(o.playerName[0], 64, "a");
         std::snprintf(o.playerName[1], 64, "b");
         std::snprintf(o.playerName[2], 64, "c");
         std::snprintf(o.playerName[3], 64, "d");
       }},
      // A plain argument after -pN replaces that player's name; the next is ignored.
      {{"-p1", "a", "-p2", "b", "c", "d"},
       [](LaunchOptions& o) {
         std::snprintf(o.playerName[0], 64, "a");
         std::snprintf(o.playerName[1], 64, "c");
       }},
      {{"-p1", "a", "b"}, [](LaunchOptions& o) { std::snprintf(o.playerName[0], 64, "b"); }},
      {{"x", "-p3.life", "50", "y"},
       [](LaunchOptions& o) {
         // The option for player 3 moves the plain arguments past player 2, so y names nobody,
         // although it is only the second plain argument.
         std::snprintf(o.playerName[0], 64, "x");
         o.life[2] = 50;
       }},
      {{"-p1.ai", "3", "-p2.ai", "0", "-p3.ai", "10", "-p4.ai", "9"},
       [](LaunchOptions& o) {
         // Levels 3 and 9 are kept. 0 and 10 are out of range and leave -1 instead of being
         // clamped.
         o.ai[0] = 3;
         o.ai[3] = 9;
       }},
      {{"-p1.color", "1", "-p2.color", "12", "-p3.color", "0", "-p4.color", "13"},
       [](LaunchOptions& o) {
         // Colors count from 1 on the command line and from 0 in the options: 1 becomes 0 and 12
         // becomes 11. 0 and 13 are out of range and leave -1.
         o.color[0] = 0;
         o.color[1] = 11;
       }},
      {{"-p1.color", "-5", "-p2.color", "99"}, [](LaunchOptions&) {}},
      {{"-p1.life", "0", "-p2.life", "1", "-p3.life", "-4", "-p4.life", "1000"},
       [](LaunchOptions& o) {
         // Life has to be at least 1, so 0 and -4 leave the default.
         o.life[1] = 1;
         o.life[3] = 1000;
       }},
      {{"-p1.power", "0", "-p2.power", "-1", "-p3.power", "3000"},
       [](LaunchOptions& o) {
         // Unlike life, a power of 0 is a valid setting. Player 2's -1 leaves the default.
         o.power[0] = 0;
         o.power[2] = 3000;
       }},
      {{"-ailevel", "12"}, [](LaunchOptions& o) { o.aiLevel = 4; }},
      {{"-ailevel", "0"}, [](LaunchOptions& o) { o.aiLevel = 4; }},
      {{"-ailevel", "7"}, [](LaunchOptions& o) { o.aiLevel = 7; }},
      {{"-speed", "10"}, [](LaunchOptions& o) { o.speed = 999; }},
      {{"-speed", "-9"}, [](LaunchOptions& o) { o.speed = -9; }},
      {{"-speed", "9"}, [](LaunchOptions& o) { o.speed = 9; }},
      {{"-rounds", "0"}, [](LaunchOptions& o) { o.rounds = 1; }},
      {{"-rounds", "-3"}, [](LaunchOptions& o) { o.rounds = 1; }},
      {{"-rounds", "5"}, [](LaunchOptions& o) { o.rounds = 5; }},
      {{"-rounds", "99999999999999"}, [](LaunchOptions& o) { o.rounds = INT_MAX; }},
      // Leading digits after blanks and a sign; 0 without digits; clamped.
      {{"-stresstest", "  -12x"}, [](LaunchOptions& o) { o.stressTest = -12; }},
      {{"-stresstest", "+42abc"}, [](LaunchOptions& o) { o.stressTest = 42; }},
      {{"-stresstest", "abc"}, [](LaunchOptions& o) { o.stressTest = 0; }},
      {{"-stresstest", "-99999999999"}, [](LaunchOptions& o) { o.stressTest = INT_MIN; }},
      {{"-log", "match.txt"},
       [](LaunchOptions& o) {
         // The option sets two fields: the switch and the file name.
         o.logEnabled = 1;
         std::snprintf(o.logFile, 256, "match.txt");
       }},
      {{"-nomusic", "-nosound", "-nojoy", "-speedtest", "-configplugins"},
       [](LaunchOptions& o) { o.noMusic = o.noSound = o.noJoy = o.speedTest = o.configPlugins = 1; }},
      {{"-r", "kfmz"}, [](LaunchOptions& o) { std::snprintf(o.motifName, 64, "kfmz"); }},
      {{"-rubric", "m/system.def"}, [](LaunchOptions& o) { std::snprintf(o.motifName, 64, "m/system.def"); }},
      {{"-s", "dojo"}, [](LaunchOptions& o) { std::snprintf(o.stageName, 64, "dojo"); }},
      {{"-stage", "temple"}, [](LaunchOptions& o) { std::snprintf(o.stageName, 64, "temple"); }},
      {{"-storyboard", "intro.def"}, [](LaunchOptions& o) { std::snprintf(o.storyboard, 64, "intro.def"); }},
      // Arguments are text, never formats.
      {{"%s%n%x"}, [](LaunchOptions& o) { std::snprintf(o.playerName[0], 64, "%%s%%n%%x"); }},
      // The longest names that fit.
      {{name63, "-s", name63, "-log", log255},
       [&](LaunchOptions& o) {
         // 63 characters and the terminator fill the 64 bytes exactly, as 255 and one do for the
         // log file. One character more is refused in the next test.
         std::snprintf(o.playerName[0], 64, "%s", name63.c_str());
         std::snprintf(o.stageName, 64, "%s", name63.c_str());
         o.logEnabled = 1;
         std::snprintf(o.logFile, 256, "%s", log255.c_str());
       }},
      {{"-p1", "a", "-p3", "c"},
       [](LaunchOptions& o) {
         // Players 1 and 3 form one side, 2 and 4 the other. A second member is accepted when the
         // first of its side is named, and player 2's side may stay empty.
         std::snprintf(o.playerName[0], 64, "a");
         std::snprintf(o.playerName[2], 64, "c");
       }},
      {{"-p1", "a", "-p2", "b", "-p4", "d"},
       [](LaunchOptions& o) {
         std::snprintf(o.playerName[0], 64, "a");
         std::snprintf(o.playerName[1], 64, "b");
         std::snprintf(o.playerName[3], 64, "d");
       }},
  };
  for (const ValidCase& c : cases) {
    std::string line;
    // Cut to 20 characters so that the longest names do not swamp the failure message.
    for (const std::string& a : c.args) line += " " + a.substr(0, 20);
    SCOPED_TRACE("tarox" + line);
    LaunchOptions got;
    std::memset(&got, 0x5a, sizeof got);  // the parser must set every field
    // Stops at a refused row, because its options would not be worth comparing.
    ASSERT_EQ(Parse(c.args, &got), CmdLineStatus::kOk);
    LaunchOptions want = Defaults();
    c.expect(want);
    EXPECT_EQ(Describe(got), Describe(want));
  }
}

TEST_F(CmdLine, MalformedCommandLinesAskForTheHelpBox) {
  const std::string name64(64, 'n');
  const std::string log256(256, 'l');
  // The first row shows that h or ? as the first letter is enough to ask for help, whatever
  // follows. Elsewhere a known first letter decides the result: -lives starts like -log and so
  // asks for help, where -zzz would be an invalid option.
  const std::vector<std::vector<std::string>> cases = {
      {"-h"}, {"-?"}, {"-help"}, {"-hello"}, {"kfm", "-?x"},
      // A known first letter with an unknown name.
      {"-p5", "x"}, {"-p1.speed", "1"}, {"-lives", "3"}, {"-p1x", "a"}, {"-speeds", "1"}, {"-p", "a"},
      // A missing value.
      {"-p1"}, {"-p1.color"}, {"-log"}, {"-rounds"}, {"-s"}, {"-r"}, {"-storyboard"}, {"-ailevel"}, {"-speed"},
      {"-stresstest"},
      // Sides and entries that would start with an empty first member.
      {"-p2", "x"}, {"-p3", "x"}, {"-p1", "a", "-p4", "d"}, {"-p2", "b", "-p3", "c", "-p4", "d"},
      // Too long for their fields: refused, never cut.
      {name64}, {"a", name64}, {"-p3", name64}, {"-s", name64}, {"-r", name64}, {"-storyboard", name64},
      {"-log", log256},
  };
  for (const auto& args : cases) {
    std::string line;
    for (const std::string& a : args) line += " " + a.substr(0, 20);
    SCOPED_TRACE("tarox" + line);
    LaunchOptions got;
    // Only the status is checked; the options of a refused line are not looked at.
    EXPECT_EQ(Parse(args, &got), CmdLineStatus::kHelp);
  }
}

// The letter is case sensitive, so -P1 and -Log are unknown although -p1 and -log exist. A lone
// dash has no letter and counts as unknown too. The argument comes back unchanged, dash included.
TEST_F(CmdLine, UnknownFirstLettersAreInvalidOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string invalid;
  };
  const Case cases[] = {{{"-zzz"}, "-zzz"}, {{"-"}, "-"}, {{"-P1", "x"}, "-P1"}, {{"kfm", "-Log", "x"}, "-Log"},
                        {{"-%n"}, "-%n"}};
  for (const Case& c : cases) {
    LaunchOptions got;
    std::string invalid;
    EXPECT_EQ(Parse(c.args, &got, &invalid), CmdLineStatus::kInvalidOption) << c.invalid;
    EXPECT_EQ(invalid, c.invalid);
  }
}

// Arguments are read from left to right and the first refusal ends the parse, so the same two
// options give different results when swapped.
TEST_F(CmdLine, TheFirstProblemDecides) {
  LaunchOptions got;
  EXPECT_EQ(Parse({"-h", "-zzz"}, &got), CmdLineStatus::kHelp);
  EXPECT_EQ(Parse({"-zzz", "-h"}, &got), CmdLineStatus::kInvalidOption);
}

// Players are numbered from 1. Player 2 has level 5 and is computer controlled; player 1's level 0
// was rejected and player 3 has none. The numbers 0 and 5 lie outside the four players and must
// give 0.
TEST_F(CmdLine, AnAiLevelMakesTheQuickMatchMemberComputerControlled) {
  LaunchOptions got;
  ASSERT_EQ(Parse({"a", "b", "-p2.ai", "5", "-p1.ai", "0"}, &got), CmdLineStatus::kOk);
  EXPECT_EQ(CmdLinePlayerIsCpu(&got, 1), 0);
  EXPECT_EQ(CmdLinePlayerIsCpu(&got, 2), 1);
  EXPECT_EQ(CmdLinePlayerIsCpu(&got, 3), 0);
  EXPECT_EQ(CmdLinePlayerIsCpu(&got, 0), 0);
  EXPECT_EQ(CmdLinePlayerIsCpu(&got, 5), 0);
}

TEST_F(CmdLine, TheArgumentsGoToTheStatusLogAsText) {
  TempDir dir;
  // Moves the log from the suite's folder to one that belongs to this test alone, so the line
  // found below can only come from this parse.
  LogReset();
  LogFolderSet(dir.path().c_str());
  LaunchOptions got;
  ASSERT_EQ(Parse({"%s%n", "-s", "x%d"}, &got), CmdLineStatus::kOk);
  LogWrite("close log");
  // The closing newline is part of the match, so nothing may follow the last argument. The percent
  // signs must arrive unexpanded.
  EXPECT_NE(dir.Read("taroxw.log").find("Command line: tarox %s%n -s x%d\n"), std::string::npos)
      << dir.Read("taroxw.log");
  // The log is reset while dir still exists, since the folder object goes away at the end of the
  // test.
  LogReset();
}

// Three headings and fourteen option lines. Some options the parser accepts, such as -speed,
// -ailevel and -storyboard, have no line here.
const char* const kHelpLines[] = {
    "Options (case sensitive):",
    " -h -? \tHelp",
    " -log <logfile> \tRecords match data to <logfile>",
    " -r <sysfile> \tLoads motif <sysfile>. eg. -r motifdir or -r motifdir/system.def",
    " -configplugins \tConfigure music plugins",
    "Quick VS Options:",
    " -p<?> <playername> \tLoads player ?, eg. -p3 jox",
    " -p<?>.ai 1 \tEnables AI for player ?, eg. -p1.ai 1",
    " -p<?>.color <col> \tSet player ?'s color to <col>",
    " -p<?>.life <life> \tSets player ?'s life to <life>",
    " -p<?>.power <power> \tSets player ?'s power to <power>",
    " -rounds <num> \tPlays for <num> rounds, and then quits",
    " -s <stagename> \tLoads stage <stagename>",
    "Debug Options:",
    " -nojoy   \tDisables joysticks",
    " -nomusic \tDisables music",
    " -nosound \tDisables all sound effects and music",
};

// The complete box as the program prints it: title, version line, blank line, then the help lines.
std::string ExpectedHelpBox() {
  std::string text = "T.A.R.O.X Command line options\nT.A.R.O.X test ver 2003.06.14\n\n";
  for (const char* line : kHelpLines) text += std::string(line) + "\n";
  return text;
}

TEST_F(CmdLine, HelpTextIsTheVersionLineAndSeventeenOptionLines) {
  // Fails the build when a line is added or dropped without changing the count in the test's name.
  static_assert(std::size(kHelpLines) == 17);
  // CmdLineHelpText starts at the version line, so the title is put in front before comparing.
  EXPECT_EQ("T.A.R.O.X Command line options\n" + std::string(CmdLineHelpText()), ExpectedHelpBox());
}

// The exit code is -1 when the program could not be started or did not exit normally.
struct ChildRun {
  int exitCode;
  std::string out;
  std::string log;
};

// Runs the program in a folder of its own (it writes its status log there).
ChildRun RunTarox(const std::string& args) {
  TempDir dir;
  // TAROX_EXE is a string literal joined in at compile time. It has to be an absolute path,
  // because the shell changes folder first. The arguments reach the shell unquoted, so callers
  // quote what it would expand. Error output is dropped, which leaves only standard output to
  // compare.
  std::string command = "cd '" + dir.path() + "' && '" TAROX_EXE "' " + args + " 2>/dev/null";
  ChildRun run{-1, "", ""};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  // pclose waits for the program to end, so the log is complete when it is read below.
  int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.log = FileReadAll(dir / "taroxw.log");
  return run;
}

TEST(CmdLineProgram, HelpOptionsPrintTheHelpBoxAndExitZero) {
  // The question mark is quoted because the shell would otherwise treat it as a file name pattern.
  for (const char* args : {"-h", "'-?'", "kfm -help"}) {
    SCOPED_TRACE(args);
    ChildRun run = RunTarox(args);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, ExpectedHelpBox());
  }
}

TEST(CmdLineProgram, AnInvalidOptionPrintsItsLineBeforeTheHelpBox) {
  // The error line and a blank line come before the usual box, and the exit code is still 0.
  ChildRun run = RunTarox("-zzz");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "Error: Invalid option -zzz\n\n" + ExpectedHelpBox());
}

TEST(CmdLineProgram, PlayerTwoAloneShowsTheHelpBox) {
  // The option itself is well formed; the line is refused because player 1, the first member of
  // the other side, has no name.
  ChildRun run = RunTarox("-p2 x");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, ExpectedHelpBox());
}

// In a folder without the game's data, start-up then ends at the
// configuration (or, without a display, at the library).
TEST(CmdLineProgram, AValidCommandLineGoesOnToStartUp) {
  ChildRun run = RunTarox("kfm -rounds 3");
  // Exit code 1 tells a failed start-up from the help box, which exits with 0.
  EXPECT_EQ(run.exitCode, 1);
  // The match begins at the blank after the program name, since the logged name depends on where
  // the program was built. The lines that follow show that parsing succeeded and start-up began.
  EXPECT_NE(run.log.find(" kfm -rounds 3\nParse command line OK\nInitializing...\n"), std::string::npos) << run.log;
}

}  // namespace
