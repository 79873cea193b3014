// The title menu and a storyboard in a real window (Xvfb when headless), on
// the real timer at real speed, with keys typed into the window through the
// X test extension: the title reads keys only from its line on, a choice
// fades out and ends the menu, Return cancels a storyboard with its line,
// and F12 pictures the title in the window.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "game/game-state.h"
#include "game/menus.h"
#include "lib/gfx.h"
#include "lib/input-lb.h"
#include "lib/kbll-lib.h"
#include "lib/timer.h"
#include "platform/driver-map.h"
#include "support/menu-run.h"
#include "support/menu-window.h"
#include "support/picture-save.h"
#include "support/x11-keys.h"

namespace {

class TitleX11 : public MenuWindowTest {
 protected:
  void Prepare() override {
    gGame->menuChoice = 0;
    gGame->demoMode = 0;
    gGame->demoWaitTime = -1;
  }
  void WaitForLine(const std::string& line) {
    run->driver.Until([this, line] { return run->Log().find(line) != std::string::npos; }, line);
  }
};

TEST_F(TitleX11, KeysTypedIntoTheWindowChooseAnItem) {
  WaitForLine("Title menu\n");
  Tap("F12");
  run->driver.Idle(1);
  run->driver.Then([] { EXPECT_NE(ScreenshotCollect(PictureFolder(), "title-menu-window"), ""); });
  Tap("Down");
  Tap("Down");
  Tap("comma");  // player 1's A
  run->driver.Idle(gGame->titleInfo.fadeOutTime + 5);
  TitleMenuRun();
  EXPECT_FALSE(run->driver.ranOut());
  EXPECT_EQ(gGame->menuChoice, 2);
  EXPECT_EQ(gGame->menuPlayer, 0);
}

TEST_F(TitleX11, ReturnCancelsAStoryboard) {
  std::ofstream(run->folder() + "/data/long.def") << "[SceneDef]\nspr = story.sff\n\n[Scene 0]\nclearcolor = 0,0,40\n"
                                                     "end.time = 5000\n";
  run->driver.Idle(10);
  Tap("Return");
  StoryboardRun("data/long.def", "scene");
  EXPECT_FALSE(run->driver.ranOut());
  EXPECT_NE(run->Log().find("Storyboard playback canceled 400:0 k1C p0\n"), std::string::npos) << run->Log();
}

}  // namespace
