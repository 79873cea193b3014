// The main loop's paths through the screens, each a run of the built
// program in a window of its own Xvfb, driven only by keys typed into that
// window (the test copy's [P1 Keys] as shipped: arrows, A ',', Start Enter).
// Each row gives the keys per screen and the screens the status log shows,
// in order, to the end of the run.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include "support/demo-run.h"
#include "support/game-drive.h"
#include "support/temp-dir.h"
#include "support/xvfb-server.h"

namespace {

const std::string kContent = std::string(TAROX_BINARY_DIR) + "/../game";

const char* const kTitle = "Title menu\n";
const char* const kSelect = "Select screen\n";
const char* const kVersus = "Versus screen\n";
const char* const kContinue = "Continue screen\n";
const char* const kFight = "Frame loop 4\n";

// Storyboards of two frames under their own names, so runs go straight on
// and the log still tells them apart.
void ShortStories(const DemoRunFolder& run) {
  for (const char* name : {"logo", "intro", "ending", "credits", "gameover"}) {
    run.Write(std::string("data/") + name + ".def",
              "[SceneDef]\nspr = story.sff\n[Scene 0]\nclearcolor = 0,0,0\nend.time = 2\n");
  }
}

// The screens of a status log in order: the test-aid lines, the storyboards
// played, the options screen and the main loop's own lines.
std::vector<std::string> Screens(const std::string& log) {
  const std::vector<std::string> marks = {kTitle, kSelect, kVersus, kContinue, kFight, "Frame loop 5\n",
                                          "Frame loop 6\n", "Options Screen\n",
                                          "Entering main loop.\n", "Returned from main loop.\n"};
  std::vector<std::string> out;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    end = end == std::string::npos ? log.size() : end + 1;
    const std::string line = log.substr(start, end - start);
    const std::string story = "Playing storyboard ";
    if (line.rfind(story, 0) == 0) {
      out.push_back("story " + line.substr(story.size(), line.find(':') - story.size()));
    }
    for (const std::string& mark : marks) {
      if (line == mark) out.push_back(line.substr(0, line.size() - 1));
    }
    start = end;
  }
  return out;
}

struct ModeRow {
  const char* name;
  std::function<void(const DemoRunFolder&)> prepare;
  std::vector<DriveStep> steps;
  std::vector<std::string> screens;  // the whole sequence
  std::vector<std::string> logLacks;
  int matches = -1;  // >= 0: the match-result log holds this many matches
};

void RunRow(const ModeRow& row) {
  SCOPED_TRACE(row.name);
  XvfbServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  DemoRunFolder run(kContent);
  ShortStories(run);
  if (row.prepare) row.prepare(run);
  if (testing::Test::HasFatalFailure()) return;
  const DriveResult r =
      GameDrive(TAROX_EXE, {"-nosound", "-nojoy", "-log", "match.txt"}, run.path(), x.display(), run / "taroxw.log", row.steps, 120);
  const std::string log = run.Log();
  EXPECT_EQ(r.failedStep, "") << "--- log\n" << log;
  EXPECT_EQ(r.child.exitCode, 0) << ChildDescribe(r.child) << "--- log\n" << log;
  EXPECT_EQ(Screens(log), row.screens) << log;
  if (row.matches >= 0) {
    const std::string matches = run.Read("match.txt");
    int count = 0;
    while (matches.find("[Match " + std::to_string(count + 1) + "]\n") != std::string::npos) ++count;
    EXPECT_EQ(count, row.matches) << matches;
  }
  for (const std::string& lacking : row.logLacks) EXPECT_EQ(log.find(lacking), std::string::npos) << lacking;
  EXPECT_EQ(r.child.err.find("Sanitizer"), std::string::npos) << r.child.err;
  EXPECT_EQ(r.child.err.find("runtime error"), std::string::npos) << r.child.err;
  const std::string end = "Successful program termination.\n\nLog file successfully closed.\n";
  EXPECT_EQ(log.size() >= end.size() ? log.substr(log.size() - end.size()) : log, end);
}

// From the title's first item: the mode `downs` places down, chosen.
std::vector<std::string> Mode(int downs) {
  std::vector<std::string> keys(static_cast<size_t>(downs), "Down");
  keys.push_back("Return");
  return keys;
}

std::vector<ModeRow> Rows() {
  const std::vector<std::string> opening = {"story logo.def", "Entering main loop.", "story intro.def", "Title menu"};
  auto with = [&opening](std::vector<std::string> rest) {
    std::vector<std::string> all = opening;
    all.insert(all.end(), rest.begin(), rest.end());
    all.push_back("Returned from main loop.");
    return all;
  };
  return {
      {.name = "Esc at the title ends the run",
       .steps = {{kTitle, {"Escape"}}},
       .screens = with({})},
      {.name = "Esc on the select screen returns to the title",
       .steps = {{kTitle, Mode(0)}, {kSelect, {"Escape"}}, {kTitle, {"Escape"}}},
       .screens = with({"Select screen", "Title menu"})},
      {.name = "an arcade match lost, the continue screen answered No: the title, the intro not replayed",
       .steps = {{kTitle, Mode(0)},
                 {kSelect, {"comma"}},
                 {"Playing storyboard chars/brakka/brakka-intro.def", {"Return"}},
                 {kVersus, {"Return"}},
                 {kFight, {"Control_L+F1"}, 200, kContinue},
                 {kContinue, {"Escape"}},
                 {kTitle, {"Escape"}}},
       .screens = with({"Select screen", "story chars/brakka/brakka-intro.def", "Versus screen", "Frame loop 4",
                        "Continue screen", "Title menu"}),
       .matches = 1},
      {.name = "a loss with the continue screen disabled plays the game-over storyboard, then the intro",
       .prepare = [](const DemoRunFolder& run) { run.Replace("data/system.def", "[Continue Screen]\nenabled = 1",
                                                         "[Continue Screen]\nenabled = 0"); },
       .steps = {{kTitle, Mode(0)},
                 {kSelect, {"comma"}},
                 {"Playing storyboard chars/brakka/brakka-intro.def", {"Return"}},
                 {kVersus, {"Return"}},
                 {kFight, {"Control_L+F1"}, 200, "Playing storyboard gameover.def"},
                 {kTitle, {"Escape"}}},
       .screens = with({"Select screen", "story chars/brakka/brakka-intro.def", "Versus screen", "Frame loop 4",
                        "story gameover.def",
                        "story intro.def", "Title menu"})},
      {.name = "a loss with the continue and game-over screens disabled: the title, no storyboard",
       .prepare =
           [](const DemoRunFolder& run) {
             run.Replace("data/system.def", "[Continue Screen]\nenabled = 1", "[Continue Screen]\nenabled = 0");
             run.Replace("data/system.def", "[Game Over Screen]\nenabled = 1", "[Game Over Screen]\nenabled = 0");
           },
       .steps = {{kTitle, Mode(0)},
                 {kSelect, {"comma"}},
                 {"Playing storyboard chars/brakka/brakka-intro.def", {"Return"}},
                 {kVersus, {"Return"}},
                 {kFight, {"Control_L+F1"}, 200, kTitle},
                 {kTitle, {"Escape"}}},
       .screens = with({"Select screen", "story chars/brakka/brakka-intro.def", "Versus screen", "Frame loop 4",
                        "Title menu"})},
  };
}

// One test a row: the rows with a match play it at real time.
class MainModes : public testing::TestWithParam<size_t> {};

TEST_P(MainModes, PathThroughTheScreens) { RunRow(Rows()[GetParam()]); }

INSTANTIATE_TEST_SUITE_P(MainLoop, MainModes, testing::Range<size_t>(0, Rows().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                           std::string name;
                           for (const char* c = Rows()[info.param].name; *c; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

}  // namespace
