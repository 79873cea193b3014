// Start-up and shutdown as the program runs them: child runs of the built
// program in a run folder copied from the demo content, and forked children
// where a seam is set (the timer's installer, the sound backend), each with
// its exit code, its status log in order and its message. The children open
// a window on the shared display (GfxSetMode), so these tests take turns
// with the other window tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/cmdline.h"
#include "game/game-state.h"
#include "game/init.h"
#include "lib/bgm-patches.h"
#include "lib/log.h"
#include "support/child-run.h"
#include "support/demo-run.h"
#include "support/game-drive.h"
#include "support/snd-fake.h"
#include "support/text-check.h"

namespace {

// Each RunCase row says how to alter a copy of the demo content, what to run in it and what it
// should leave behind; RunOne carries the row out, and Runs builds the table. A row runs either
// the built program, driven by keys, or a body in a forked child. Such a body sets its fakes
// first, then goes through Launch, GameInit and GameShutdown in that order, passing along the mode
// GameInit stores. A child's memory is its own, so the test process judges it by exit code,
// printed text and files in the run folder.
const std::string kContent = std::string(TAROX_BINARY_DIR) + "/../game";

// Every line of a file that does not start with prefix.
void DropLines(const DemoRunFolder& run, const std::string& file, const std::string& prefix) {
  std::string text = run.Read(file), kept;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The line's newline stays with it, so kept lines are joined unchanged. A last line without a
    // newline ends at the end of the text, which also ends the loop.
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    // Matching is by letter case and from the first column: the prefix "font" drops a line
    // starting "font1", but keeps one starting "Font" or with a space. A line shorter than the
    // prefix never matches and is kept.
    if (line.compare(0, prefix.size(), prefix) != 0) kept += line;
    start = end;
  }
  run.Write(file, kept);
}

// The demo's logo takes almost four seconds; most runs only need one that ends.
void ShortLogo(const DemoRunFolder& run) {
  // Replaces the whole logo definition in the run folder, so it works whatever the demo's own logo
  // holds.
  run.Write("data/logo.def", "[SceneDef]\nspr = story.sff\n[Scene 0]\nclearcolor = 0,0,0\nend.time = 2\n");
}

// The program name goes in before any pointer is taken, because inserting may move the strings.
// The pointers in argv refer to this function's own copy of args, which must not grow until
// CmdLineRead has returned.
LaunchOptions Launch(std::vector<std::string> args) {
  args.insert(args.begin(), "tarox");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  LaunchOptions options;
  CmdLineRead(&options, static_cast<int>(argv.size()), argv.data());
  return options;
}

// A forked child's whole run: start-up, then shutdown.
int StartAndShutDown(const std::vector<std::string>& args) {
  const LaunchOptions options = Launch(args);
  // GameInit overwrites this with the start mode, and GameShutdown needs that same value.
  int32_t mode = -1;
  // When start-up meets a fatal error the child exits with code 1 inside this call, and nothing
  // below it runs.
  GameInit(&options, &mode);
  GameShutdown(mode);
  // RunOne expects the log to end with its close line, so this comes after the last line
  // GameShutdown logs.
  LogWrite("close log");
  return 0;
}

// The pieces are looked for one after another, and other text may stand between two of them. Text
// within one piece has to appear without a gap, so a piece is split wherever a run may log
// something in between.
const std::vector<std::string> kStartLines = {
    "Parse command line OK\n",
    "Initializing...\n",
    "Allocating game variables\n",
    "Reading configuration file...OK\n",
    "Checking DX version...0x700\n",
    "Initializing timer...OK\n",
    "Initializing keyboard...configuring...OK\n",
    "Initializing input engine...OK\n",
    "Initializing sound...sound is disabled\n",
    "Initializing graphics...trying 640x480x16 mode 0x44584143...success...",
    // Full screen asks to pause in the background; X11 only runs on.
    "display switch mode 1 refused, mode 3 in use...Setting callbacks...OK\n",
    "Initializing game variables...OK\n",
    "Loading system fonts...OK\n",
    "Loading options...\n",
    "Reinitializing input engine...OK\nRemapping keys...OK\nReinitializing input engine...OK\n",
    "Options loaded OK\n",
    "Loading system...\n",
    "  Load system file system.def...OK\n",
    "  Fight data loaded OK\n",
    "System loaded OK\n",
    "Initialize OK\n",
    "Set up graphics...timer...OK\n",
    "Playing storyboard logo.def: scene\n",
    "Storyboard playback finished OK\n",
    "Finished playing storyboard logo.def: scene\n",
    "Initializing character info...OK\n",
    "Initializing select screen...finding characters...OK\n",
};

// A single string, so that an extra, missing or reordered shutdown step breaks the match. It stops
// just before the frame count, which differs from run to run, and kShutdownEnd takes up the text
// after it.
const char* const kShutdownLines =
    "Deinitializing...\n"
    "Clearing player cache...OK\n"
    "Freeing character info...OK\n"
    "Freeing select screen...OK\n"
    "Freeing fight data...OK\n"
    "Freeing system data...OK\n"
    "Freeing game variables...OK\n"
    "Deinitializing input...pad...keyboard...OK\n"
    "Removing callbacks...OK\n"
    "Deintializing timer...OK\n"
    "Deinitializing graphics...OK\n"
    "Deinitializing CDA...MP3...sound...OK\n"
    "Frames run: ";
// After the count of frames the run presented.
const char* const kShutdownEnd =
    "\nSuccessful program termination.\n"
    "\nLog file successfully closed.\n";

// Compared as the very end of standard output in the first row, so the closing blank line counts
// and nothing may be printed after it.
const char* const kSummary =
    "T.A.R.O.X test ver 2003.06.14\n"
    "BG load time: 0.0 ms\n"
    "Player load time: 0.0 ms, 0.0 ms\n"
    "Total load time: 0.0 ms\n"
    "Pal groups in background: 0\n\n";

// Has no newline in front, since a fatal error can strike in the middle of a log line, as after
// "Initializing timer...".
const char* const kFatalEnd = "Exit with an error.\n\nLog file successfully closed.\n";

// Rows name only the fields they need, and must name them in the order declared here. A list or
// function left out is empty and checks nothing.
struct RunCase {
  const char* name;
  // Runs before the child starts and changes only this row's run folder.
  std::function<void(const DemoRunFolder&)> prepare;
  std::vector<std::string> args;     // the program's, when fork is not set
  std::function<int()> fork;         // a forked child's body instead
  // Applies to the child alone. File names given here are relative to the run folder, such as
  // "asound.conf", which a row's prepare writes there.
  ChildEnv env;
  // 0 for a normal end and 1 for a fatal error; with a higher code RunOne does not ask for the
  // log's close line.
  int exitCode;
  std::vector<std::string> log;      // in this order
  // Texts that must appear nowhere in the log, mostly to show that a run stopped before a step or
  // left it out.
  std::vector<std::string> logLacks;
  std::vector<std::string> err;      // in this order
  std::vector<std::string> out;      // in this order
  // Runs last, and also when earlier expectations have failed, so it cannot take their success for
  // granted.
  std::function<void(const DemoRunFolder&, const ChildResult&)> check;
};

void RunOne(const RunCase& c) {
  // The tests are known only by number, so this puts the row's name into each failure message.
  SCOPED_TRACE(c.name);
  DemoRunFolder run(kContent);
  if (c.prepare) c.prepare(run);
  // A fatal assertion inside prepare only leaves the function it stands in. Without this check the
  // child would start on a half-prepared folder and report misleading failures.
  if (testing::Test::HasFatalFailure()) return;
  // A normal start ends at the title menu, which Esc leaves.
  const ChildResult r =
      c.fork ? ChildFork(c.fork, run.path(), c.env)
             : GameDrive(TAROX_EXE, c.args, run.path(), "", run / "taroxw.log", {{.after = "Title menu\n", .keys = {"Escape"}}},
                         60, c.env)
                   .child;
  // Read once the child has ended, when the log is complete.
  const std::string log = run.Log();
  EXPECT_EQ(r.exitCode, c.exitCode) << ChildDescribe(r) << "--- log\n" << log;
  // Tells a crash apart from a wrong exit code.
  EXPECT_EQ(r.signal, 0) << ChildDescribe(r);
  EXPECT_TRUE(InOrder(log, c.log));
  for (const std::string& lacking : c.logLacks) EXPECT_EQ(log.find(lacking), std::string::npos) << lacking << "\n" << log;
  EXPECT_TRUE(InOrder(r.err, c.err));
  EXPECT_TRUE(InOrder(r.out, c.out));
  // A run ends with the close line, after a fatal error too.
  if (c.exitCode <= 1) {
    EXPECT_TRUE(EndsWith(log, "\nLog file successfully closed.\n")) << log;
  }
  // Searching for the report's text names a memory error or leak directly, whatever the exit code
  // is. Rows that set detect_leaks=0 get no leak report to find.
  EXPECT_EQ(r.err.find("AddressSanitizer"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("LeakSanitizer"), std::string::npos) << r.err;
  if (c.check) c.check(run, r);
}

std::vector<RunCase> Runs() {
  // A copy, so adding the shutdown pieces leaves kStartLines as it is.
  std::vector<std::string> demoLog = kStartLines;
  demoLog.push_back(kShutdownLines);
  demoLog.push_back(kShutdownEnd);
  // The value of a plugin line in the configuration: the library's path, then the file extension
  // it is to play. The row's lambda captures it by value because the lambda runs after Runs has
  // returned.
  const std::string tune = std::string(TAROX_TEST_PLUGIN) + ", tst";
  return {
      {.name = "the demo without sound or pads",
       .args = {"-nosound", "-nojoy"},
       .exitCode = 0,
       .log = demoLog,
       .out = {"Initializing keyboard.\nInitializing sound...\nInitializing graphics...\n", kSummary},
       .check = [](const DemoRunFolder& run, const ChildResult& r) { EXPECT_TRUE(EndsWith(r.out, kSummary)); }},
      {.name = "no display",
       .prepare = ShortLogo,
       .args = {"-nosound"},
       .env = {.unset = {"DISPLAY"}},
       .exitCode = 1,
       .log = {"Initializing...\n", kFatalEnd},
       .logLacks = {"Allocating game variables"},
       .err = {"T.A.R.O.X Error: Error message: Can't initialize Allegro"}},
      {.name = "no sound device: the real chain ends silent and the run goes on",
       .prepare =
           [](const DemoRunFolder& run) {
             ShortLogo(run);
             // ALSA_CONFIG_PATH in this row's environment points here, so the result does not
             // depend on the sound devices of the machine.
             run.Write("asound.conf", AlsaNoDeviceConfig());
           },
       .args = {"-nojoy"},
       // The sound library leaks a little of its own when no device opens.
       .env = {.set = {{"ALSA_CONFIG_PATH", "asound.conf"}, {"ASAN_OPTIONS", "detect_leaks=0"}}},
       .exitCode = 0,
       .log = {"Initializing sound...failed to init sound hardware.\nSound drivers: none",
               "Initializing graphics...", "System loaded OK\n", "Successful program termination.\n"}},
      {.name = "the timer's installer fails",
       .prepare = ShortLogo,
       .fork =
           [] {
             // Returning 0 is how an installer reports failure. It is set inside the child and
             // before start-up, so the test process and the other rows keep the real installer.
             GameTimerInstallerSet([](void (*)(), int32_t) { return 0; });
             return StartAndShutDown({"-nosound"});
           },
       .exitCode = 1,
       .log = {"Checking DX version...0x700\n", "Initializing timer...", kFatalEnd},
       .logLacks = {"Initializing keyboard"},
       .err = {"T.A.R.O.X Error: Error message: Can't install timer"}},
      {.name = "no MIDI device",
       .prepare = ShortLogo,
       .fork =
           [] {
             // Has to live until StartAndShutDown returns, since shutdown still calls into the
             // sound backend. The row leaves out -nosound, which would end sound start-up before
             // MIDI is looked at.
             SndFake fake;
             fake.noMidiDevice = true;
             return StartAndShutDown({"-nojoy"});
           },
       .exitCode = 0,
       .log = {"Initializing sound...no midi device found.\nSound drivers: digital fake digital, MIDI none",
               "System loaded OK\n", "Deinitializing CDA...MP3...sound...OK\n"}},
      {.name = "no data/tarox.cfg",
       .prepare = [](const DemoRunFolder& run) { run.Remove("data/tarox.cfg"); },
       .args = {"-nosound"},
       .exitCode = 1,
       .log = {"Reading configuration file...", kFatalEnd},
       .err = {"T.A.R.O.X Error: Error message: Can't open data/tarox.cfg. Make sure you have extracted with "
               "directories\nError reading data/tarox.cfg\n"}},
      {.name = "no data/system.def",
       .prepare = [](const DemoRunFolder& run) { run.Remove("data/system.def"); },
       .args = {"-nosound"},
       .exitCode = 1,
       .log = {"Checking DX version...0x700\n", "Loading system...\n", "  Load system file system.def...",
               kFatalEnd},
       .err = {"T.A.R.O.X Error: Error message: Can't open data/system.def\n"
               "Error loading system data: data/system.def\n"}},
      {.name = "no font/f-6x9.fnt",
       .prepare = [](const DemoRunFolder& run) { run.Remove("font/f-6x9.fnt"); },
       .args = {"-nosound"},
       .exitCode = 1,
       .log = {"Loading system fonts...", kFatalEnd},
       .err = {"T.A.R.O.X Error: Library (built in) message: Can't load fonts.\n\nError message: f-6x9.fnt\n"}},
      {.name = "a file the motif names is missing",
       .prepare = [](const DemoRunFolder& run) { run.Remove("data/system.sff"); },
       .args = {"-nosound"},
       .exitCode = 1,
       .log = {"  Load system file system.def...OK\n", kFatalEnd},
       .err = {"Error message: Can't find file system.sff\nError loading system data: data/system.def\n"}},
      {.name = "the motif as a bare folder under data/",
       .prepare =
           [](const DemoRunFolder& run) {
             ShortLogo(run);
             std::filesystem::create_directories(run / "data/alt");
             // Moved and not copied: with data/system.def gone, start-up can succeed only by
             // turning "alt" into data/alt/system.def. The folder is made first because rename
             // does not create it.
             std::filesystem::rename(run / "data/system.def", run / "data/alt/system.def");
           },
       .args = {"-nosound", "-r", "alt"},
       .exitCode = 0,
       .log = {"  Load system file system.def...OK\n", "System loaded OK\n"}},
      {.name = "the motif as a folder and a definition in capitals",
       .prepare =
           [](const DemoRunFolder& run) {
             ShortLogo(run);
             std::filesystem::create_directories(run / "data/X");
             // The name given to -r already includes the definition, so it is used as it stands
             // and no system.def is added. The log line shows the capitals kept.
             std::filesystem::rename(run / "data/system.def", run / "data/X/SYSTEM.DEF");
           },
       .args = {"-nosound", "-r", "X/SYSTEM.DEF"},
       .exitCode = 0,
       .log = {"  Load system file SYSTEM.DEF...OK\n", "System loaded OK\n"}},
      {.name = "a missing motif folder names the path it tried",
       .prepare = ShortLogo,
       .args = {"-nosound", "-r", "nowhere"},
       .exitCode = 1,
       .err = {"Can't open data/nowhere/system.def\nError loading system data: data/nowhere/system.def\n"}},
      {.name = "GDIB needs no DirectX version",
       .prepare =
           [](const DemoRunFolder& run) {
             ShortLogo(run);
             // The changed letter shows in the log as mode 0x47444942, where the other rows get
             // 0x44584143.
             run.Replace("data/tarox.cfg", "DXMode = h", "DXMode = n");
           },
       .args = {"-nosound"},
       .exitCode = 0,
       .log = {"Checking DX version...0x700\n", "mode 0x47444942...success...", "System loaded OK\n"}},
      {.name = "page flipping that cannot be had is logged and the game goes on",
       .prepare =
           [](const DemoRunFolder& run) {
             ShortLogo(run);
             // Only the blit mode changes; the video mode is still set with success, and the
             // failure comes in the step after it.
             run.Replace("data/tarox.cfg", "BlitMode = n", "BlitMode = t");
           },
       .args = {"-nosound"},
       .exitCode = 0,
       .log = {"mode 0x44584143...success...page flipping failed...display switch mode", "System loaded OK\n",
               "Successful program termination.\n"}},
      {.name = "configuring the music plug-ins",
       .prepare =
           [tune](const DemoRunFolder& run) {
             // The section heading is the anchor: it is replaced by the plug-in line and itself,
             // which puts the new line at the end of the section before [Misc].
             run.Replace("data/tarox.cfg", "[Misc]", "plugin = " + tune + "\n[Misc]");
           },
       .args = {"-configplugins"},
       .env = {.set = {{"TAROX_TEST_PLUGIN_LOG", "plugin.log"}}},
       .exitCode = 0,
       .log = {"Reading configuration file...OK\n", "Configuring music plugins.\n"},
       .logLacks = {"Checking DX version"},
       .check =
           [](const DemoRunFolder& run, const ChildResult&) {
             // Nothing may stand between the two lines, which shows that the program ends right
             // after configuring, without start-up or shutdown steps.
             EXPECT_TRUE(EndsWith(run.Log(), "Configuring music plugins.\n\nLog file successfully closed.\n"));
             // The test plug-in writes its calls to the file named in TAROX_TEST_PLUGIN_LOG, so
             // this shows the plug-in itself was reached and not only the log line before it.
             EXPECT_NE(run.Read("plugin.log").find("config"), std::string::npos) << run.Read("plugin.log");
           }},
      {.name = "configuring a plug-in that does not load",
       .prepare =
           [](const DemoRunFolder& run) {
             run.Replace("data/tarox.cfg", "[Misc]", std::string("plugin = ") + TAROX_TEST_NO_ENTRY + ", tst\n[Misc]");
           },
       .args = {"-configplugins"},
       .exitCode = 1,
       .log = {"Configuring music plugins.\n", kFatalEnd},
       .err = {std::string("Library error message: Couldn't initialize plugin ") + TAROX_TEST_NO_ENTRY + "!"}},
      {.name = "the match-result log is created empty",
       .prepare =
           [](const DemoRunFolder& run) {
             ShortLogo(run);
             // Old text is put there first, so an empty file afterwards shows that the run cleared
             // it and did not just leave it alone or append to it.
             run.Write("match.txt", "an earlier run's rounds\n");
           },
       .args = {"-nosound", "-log", "match.txt"},
       .exitCode = 0,
       .check = [](const DemoRunFolder& run,
                   const ChildResult&) { EXPECT_EQ(run.Read("match.txt"), ""); }},
      // The speed test ends the quick match, which otherwise needs a million
      // won rounds.
      {.name = "two players named: no select screen, one quick match",
       .prepare = ShortLogo,
       .args = {"-nosound", "brakka", "liora", "-speedtest"},
       .exitCode = 0,
       .log = {"Initializing character info...OK\n", "Playing quick VS.\nEntering main loop.\n",
               "Returned from main loop.\nDeinitializing...\nClearing player cache...OK\n"
               "Freeing character info...OK\nFreeing fight data...OK\n"},
       .logLacks = {"Initializing select screen", "Freeing select screen"}},
      {.name = "a storyboard named on the command line plays and the program ends",
       .prepare = ShortLogo,
       .args = {"-nosound", "-storyboard", "data/logo.def"},
       .exitCode = 0,
       .log = {"Set up graphics...timer...OK\nPlaying storyboard data/logo.def: scene\n",
               "Finished playing storyboard data/logo.def: scene\nDeinitializing...\n"},
       .logLacks = {"Initializing character info"}},
      {.name = "a storyboard that is not there only logs a line",
       .prepare = ShortLogo,
       .args = {"-nosound", "-storyboard", "nothing.def"},
       .exitCode = 0,
       .log = {"Storyboard file not found: nothing.def", "Successful program termination.\n"}},
      {.name = "a motif without font keys frees every font once",
       .prepare =
           [](const DemoRunFolder& run) {
             ShortLogo(run);
             // Both definitions lose their font lines, because the motif and the fight data each
             // name fonts and each free them at shutdown. A font freed twice would show up in
             // RunOne as a crash or a sanitizer report.
             DropLines(run, "data/system.def", "font");
             DropLines(run, "data/fight.def", "font");
           },
       .args = {"-nosound"},
       .exitCode = 0,
       .log = {"  Load system fonts...OK\n", "Freeing fight data...OK\nFreeing system data...OK\n"
                                            "Freeing game variables...OK\n"}},
  };
}

// One test a run: each goes through the logo and the intro to the title.
class StartUpRuns : public ::testing::TestWithParam<size_t> {};

// The table is built again for each test, and the temporary lives until RunOne returns, so the row
// reference stays valid throughout.
TEST_P(StartUpRuns, TheRunsOfTheProgram) { RunOne(Runs()[GetParam()]); }

// The count comes from the table, so a new row becomes a test by itself. Runs is called here too,
// before any test starts, and so must only build values. A row put in the middle renumbers the
// tests after it.
INSTANTIATE_TEST_SUITE_P(StartUp, StartUpRuns, ::testing::Range<size_t>(0, Runs().size()));

// Options, start mode and the command line's overrides as the record holds
// them after start-up, printed by a forked child.
TEST(StartUp, CommandLineValuesReachTheRecord) {
  // Values out of range fall back to the defaults: "-ailevel 0 -speed 999" prints difficulty 4 and
  // speed 0, just like a row without these options, while 5, 3 and -9 come through. One player
  // name leaves mode 1; two names give mode 0 and a quick match.
  struct Case {
    std::vector<std::string> args;
    const char* printed;
  } cases[] = {
      {{"-nosound", "-ailevel", "0", "-speed", "999"}, "difficulty 4 speed 0 mode 1 quick 0"},
      {{"-nosound", "-ailevel", "5", "-speed", "3"}, "difficulty 5 speed 3 mode 1 quick 0"},
      {{"-nosound", "-speed", "-9"}, "difficulty 4 speed -9 mode 1 quick 0"},
      {{"-nosound", "brakka"}, "difficulty 4 speed 0 mode 1 quick 0"},
      {{"-nosound", "brakka", "liora"}, "difficulty 4 speed 0 mode 0 quick 1"},
      {{"-nosound", "-p1", "brakka", "-p2", "liora", "-p2.ai", "3", "-p1.life", "500", "-nojoy"},
       "difficulty 4 speed 0 mode 0 quick 1 ai -1 3 life 500 -1 nojoy 1"},
      {{"-nomusic"}, "difficulty 4 speed 0 mode 1 quick 0 music off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.printed);
    DemoRunFolder run(kContent);
    ShortLogo(run);
    const ChildResult r = ChildFork(
        [&c] {
          // Serves every row, so that one without -nosound, such as -nomusic, opens no real
          // device.
          SndFake fake;
          const LaunchOptions options = Launch(c.args);
          int32_t mode = -1;
          GameInit(&options, &mode);
          // Valid only until GameShutdown, which frees the game variables, so everything is
          // printed before that call.
          const GameState& g = *gGame;
          // No newline at the end: the summary printed at shutdown then follows directly, which
          // the check on the output relies on.
          std::printf("difficulty %i speed %i mode %i quick %i", g.options.Difficulty, g.options.GameSpeed, mode,
                      g.quickVs);
          // Index 0 is the first player and 1 the second, and -1 means not given. "-p2.ai 3
          // -p1.life 500" therefore prints "ai -1 3 life 500 -1", and rows without these options
          // add nothing.
          if (g.cmdAi[1] != -1 || g.cmdLife[0] != -1) {
            std::printf(" ai %i %i life %i %i nojoy %i", g.cmdAi[0], g.cmdAi[1], g.cmdLife[0], g.cmdLife[1], g.noJoy);
          }
          // Printed only if every kind of music is off, so a single flag left on makes the
          // -nomusic row fail.
          if (g.noMusic && !g.playMidi && !g.playMod && !g.playMp3 && !g.playCda) std::printf(" music off");
          // Sends the values out before shutdown, so they are not lost in the buffer if shutdown
          // goes wrong.
          std::fflush(stdout);
          GameShutdown(mode);
          return 0;
        },
        run.path());
    EXPECT_EQ(r.exitCode, 0) << ChildDescribe(r);
    // Joining the start of the summary to the values makes the match exact at its end: an
    // unexpected " ai" or " music off" after "quick 0" would fail.
    EXPECT_NE(r.out.find(std::string(c.printed) + "T.A.R.O.X test ver"), std::string::npos) << r.out;
  }
}

// The real drivers on an ALSA configuration of the test's own whose default
// device is ALSA's null device: Allegro's ALSA digital driver, and DIGMID on
// the patch set made from freepats.
TEST(StartUp, TheRealDriverChainFindsAlsaAndDigmid) {
  // An empty result means no patch set could be written, and without one there is no DIGMID to
  // find, so the test is skipped.
  if (BgmPatchSetWrite(kBgmFreepatsConfig, ::testing::TempDir().c_str()).empty()) {
    GTEST_SKIP() << "no freepats here";
  }
  DemoRunFolder run(kContent);
  ShortLogo(run);
  // The null device takes the sound without any hardware, so the real drivers can open on a
  // machine that has none.
  run.Write("asound.conf", AlsaNullDeviceConfig(run / "played.raw"));
  const ChildResult r =
      GameDrive(TAROX_EXE, {"-nojoy"}, run.path(), "", run / "taroxw.log", {{.after = "Title menu\n", .keys = {"Escape"}}},
                60, {.set = {{"ALSA_CONFIG_PATH", "asound.conf"}, {"ASAN_OPTIONS", "detect_leaks=0"}}})
          .child;
  const std::string log = run.Log();
  // Comes before the skip below, so that a crash or a fatal error is a failure and is not passed
  // over as a missing driver.
  ASSERT_EQ(r.exitCode, 0) << ChildDescribe(r) << log;
  // The game goes on in silence when no driver starts, so exit code 0 alone does not show that
  // sound came up; the log has to tell.
  if (log.find("Initializing sound...failed to init sound hardware.") != std::string::npos) {
    GTEST_SKIP() << "Allegro's ALSA driver does not start here\n" << log;
  }
  EXPECT_TRUE(InOrder(log, {"Initializing sound...OK\nSound drivers: digital ALSA, MIDI DIGMID\n"}));
}

}  // namespace
