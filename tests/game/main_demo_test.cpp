// Demo mode as a person at the machine sees it: the built program left
// alone at the title plays computer-against-computer matches in its own
// window, each until the demo's fight time runs out, and comes back to the
// title, through the intro once enough demos have run; any key ends a demo.
// Each row is one run under an X server of its own, driven only through
// the window, with a motif whose demo times are short.
#include <allegro.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/menu-run.h"
#include "support/screen-run.h"
#include "support/text-check.h"

namespace {

const std::string kContent = std::string(TAROX_BINARY_DIR) + "/../game";
const std::string kPictures = std::string(TAROX_BINARY_DIR) + "/pictures";
const char* const kDemoFight = "Frame loop 4 demo\n";

// Idle frames at the title before a demo: long enough for the driver's Esc
// on the last visit to land well before it, under load too.
constexpr int kWaitTime = 150;
constexpr int kEndTime = 300;  // ticks of a demo match: five seconds

struct DemoMotif {
  int endTime = kEndTime;
  int introCycles = 2;
  bool select = true;
  bool versus = true;
};

// The shipped [Demo Mode] with short times, and a short versus screen.
void DemoMotifWrite(const DemoRunFolder& run, const DemoMotif& m) {
  const std::string def = "data/system.def";
  run.Replace(def, "title.waittime = 900", "title.waittime = " + std::to_string(kWaitTime));
  run.Replace(def, "select.enabled = 1\nvsscreen.enabled = 1",
              std::string("select.enabled = ") + (m.select ? "1" : "0") + "\nvsscreen.enabled = " +
                  (m.versus ? "1" : "0"));
  run.Replace(def, "fight.endtime = 1800", "fight.endtime = " + std::to_string(m.endTime));
  run.Replace(def, "intro.waitcycles = 1", "intro.waitcycles = " + std::to_string(m.introCycles));
  run.Replace(def, "[VS Screen]\ntime = 180", "[VS Screen]\ntime = 60");
}

// The screens of one demo that goes its whole way, back to the title.
std::vector<std::string> DemoScreens(const DemoMotif& m, bool intro) {
  std::vector<std::string> s;
  if (m.select) s.push_back("Select screen");
  if (m.versus) s.push_back("Versus screen");
  s.push_back("Frame loop 4 demo");
  if (intro) s.push_back("story intro.def");
  s.push_back("Title menu");
  return s;
}

// The driver's steps through one whole demo: no key anywhere.
void DemoSteps(const DemoMotif& m, std::vector<DriveStep>* steps) {
  if (m.select) steps->push_back({kScreenSelect, {}});
  if (m.versus) steps->push_back({kScreenVersus, {}});
  steps->push_back({kDemoFight, {}});
  steps->push_back({kScreenTitle, {}, 0, "", 90});
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The match-result log cut at each [Match 1]: one piece per run of the
// main loop's select state. Each demo is a run of its own.
std::vector<std::string> MatchLogRuns(const std::string& text) {
  std::vector<std::string> runs;
  const std::string head = "[Match 1]\n";
  for (size_t at = text.find(head); at != std::string::npos;) {
    const size_t next = text.find(head, at + 1);
    runs.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return runs;
}

// Every demo's match in the log: read back through the engine's parser,
// both teams one of the demo's characters, no round decided (no KO in a
// demo) and no time limit; the matches counted across the whole program run.
void DemoMatchesCheck(const DemoRunFolder& run, int demos) {
  const std::vector<std::string> runs = MatchLogRuns(run.Read("match.txt"));
  ASSERT_EQ(static_cast<int>(runs.size()), demos) << run.Read("match.txt");
  for (int d = 0; d < demos; ++d) {
    SCOPED_TRACE("demo " + std::to_string(d + 1));
    const std::string piece = run.Write("demo" + std::to_string(d + 1) + ".txt", runs[d]);
    EXPECT_TRUE(MatchLogWellFormed(piece, 1, 2));
    EXPECT_EQ(MatchLogCount(runs[d]), 1) << runs[d];
    EXPECT_NE(runs[d].find("totalmatches = " + std::to_string(d + 1) + "\n"), std::string::npos) << runs[d];
    for (const char* team : {"team1.1 = ", "team2.1 = "}) {
      const size_t at = runs[d].find(team);
      ASSERT_NE(at, std::string::npos) << runs[d];
      const std::string name = runs[d].substr(at + 10, runs[d].find('\n', at) - at - 10);
      EXPECT_TRUE(name == "Brakka" || name == "Liora") << team << name;
    }
    EXPECT_TRUE(InOrder(runs[d], {"[Match 1 Round 1]\n", "winningteam = 0\n", "timeleft = -1.00\n"})) << runs[d];
    EXPECT_EQ(runs[d].find("[Match 1 Round 2]"), std::string::npos) << runs[d];
  }
}

// The demo's fight lasted its end time at least (the run goes at real
// time), and not much longer: it was the demo timer that ended it.
void LastedCheck(const DriveResult& r, size_t fightStep, double atLeast, double atMost) {
  ASSERT_GT(r.seenAt.size(), fightStep + 1);
  const double took = Seconds(r.seenAt[fightStep + 1] - r.seenAt[fightStep]);
  EXPECT_GE(took, atLeast);
  EXPECT_LE(took, atMost);
}

std::vector<ScreenRunRow> Rows() {
  const DemoMotif shipped;  // the select and versus screens as shipped: on
  const DemoMotif bare{.select = false, .versus = false};
  std::vector<ScreenRunRow> rows;
  {
    // From the title the demo runs the select screen (which picks for both
    // sides) and the versus screen, then the match; the first demo leaves
    // the intro out.
    ScreenRunRow row{.name = "left alone at the title, a demo match plays and the title comes back"};
    row.prepare = [shipped](const DemoRunFolder& run) { DemoMotifWrite(run, shipped); };
    row.steps = {{kScreenTitle, {}}};
    DemoSteps(shipped, &row.steps);
    row.steps.back().keys = {"Escape"};
    row.screens = ScreenRunWithOpening(DemoScreens(shipped, false));
    row.check = [](const DemoRunFolder& run, const DriveResult& r) {
      DemoMatchesCheck(run, 1);
      LastedCheck(r, 3, kEndTime / 60.0, kEndTime / 60.0 + 30);
    };
    rows.push_back(row);
  }
  {
    // intro.waitcycles 2: two demos come back straight to the title, the
    // third (once two had run since the intro) goes through the intro. With
    // the select and versus screens off the demo builds random teams itself.
    ScreenRunRow row{.name = "with intro.waitcycles 2 the third demo goes back through the intro"};
    row.prepare = [bare](const DemoRunFolder& run) { DemoMotifWrite(run, bare); };
    row.steps = {{kScreenTitle, {}}};
    std::vector<std::string> screens;
    for (int d = 1; d <= 3; ++d) {
      DemoSteps(bare, &row.steps);
      const std::vector<std::string> one = DemoScreens(bare, d == 3);
      screens.insert(screens.end(), one.begin(), one.end());
    }
    row.steps.back().keys = {"Escape"};
    row.screens = ScreenRunWithOpening(screens);
    row.check = [](const DemoRunFolder& run, const DriveResult& r) {
      DemoMatchesCheck(run, 3);
      for (size_t fight : {1u, 3u, 5u}) LastedCheck(r, fight, kEndTime / 60.0, kEndTime / 60.0 + 30);
    };
    row.timeoutSeconds = 180;
    rows.push_back(row);
  }
  {
    // A demo far longer than the run may take, ended by F12 once the fight
    // is under way; the screenshot writer keeps that frame. A demo ended so
    // does not count: with intro.waitcycles 0 a full one would bring the
    // intro back.
    const DemoMotif m{.endTime = 3600, .introCycles = 0, .select = false, .versus = false};
    ScreenRunRow row{.name = "a key during the demo match ends it"};
    row.prepare = [m](const DemoRunFolder& run) { DemoMotifWrite(run, m); };
    row.steps = {{kScreenTitle, {}},
                 {.after = kDemoFight, .keys = {"F12"}, .delayMs = 3000},
                 {kScreenTitle, {"Escape"}, 0, "", 20}};
    row.screens = ScreenRunWithOpening({"Frame loop 4 demo", "Title menu"});
    row.check = [](const DemoRunFolder& run, const DriveResult& r) {
      DemoMatchesCheck(run, 1);
      LastedCheck(r, 1, 3, 20);
      EXPECT_NE(ScreenshotCollect(run.path(), kPictures, "demo-match"), "");
    };
    rows.push_back(row);
  }
  {
    const DemoMotif m{.endTime = 3600};
    ScreenRunRow row{.name = "a key on the demo's select screen returns to the title"};
    row.prepare = [m](const DemoRunFolder& run) { DemoMotifWrite(run, m); };
    row.steps = {{kScreenTitle, {}}, {kScreenSelect, {"a"}}, {kScreenTitle, {"Escape"}, 0, "", 20}};
    row.screens = ScreenRunWithOpening({"Select screen", "Title menu"});
    row.logLacks = {kDemoFight};
    row.matches = 0;
    rows.push_back(row);
  }
  {
    const DemoMotif m{.endTime = 3600};
    ScreenRunRow row{.name = "a key on the demo's versus screen ends the run without the match"};
    row.prepare = [m](const DemoRunFolder& run) { DemoMotifWrite(run, m); };
    row.steps = {{kScreenTitle, {}}, {kScreenSelect, {}}, {kScreenVersus, {"a"}}, {kScreenTitle, {"Escape"}, 0, "", 20}};
    row.screens = ScreenRunWithOpening({"Select screen", "Versus screen", "Title menu"});
    row.logLacks = {kDemoFight};
    row.matches = 0;
    rows.push_back(row);
  }
  return rows;
}

class MainDemo : public testing::TestWithParam<size_t> {
 protected:
  // The screenshot's PNG copy reads the PCX back into a memory bitmap.
  static void SetUpTestSuite() { install_allegro(SYSTEM_NONE, &errno, atexit); }
};

TEST_P(MainDemo, Runs) { ScreenRunPlay(Rows()[GetParam()], TAROX_EXE, kContent); }

INSTANTIATE_TEST_SUITE_P(MainDemo, MainDemo, testing::Range<size_t>(0, Rows().size()),
                         [](const testing::TestParamInfo<size_t>& info) {
                           return ScreenRunTestName(Rows()[info.param].name);
                         });

}  // namespace
