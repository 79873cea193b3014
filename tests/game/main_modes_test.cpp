// The main loop's paths through the screens, each a run of the built
// program in a window of its own Xvfb, driven only by keys typed into that
// window (the test copy's [P1 Keys] as shipped: arrows, A ',', Start Enter).
// Each row gives the keys per screen and the screens the status log shows,
// in order, to the end of the run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/screen-run.h"

namespace {

const std::string kContent = std::string(TAROX_BINARY_DIR) + "/../game";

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
