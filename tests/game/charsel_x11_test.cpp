// The select and versus screens in a real window (Xvfb when headless), on
// the real timer, with the demo motif and roster and keys typed into the
// window through the X test extension: single, simul and turns teams for
// both sides, palettes by button and with Start held, a stage chosen by
// stepping, each giving the teams the frame-by-frame tests give for the same
// keys; and F12 pictures of the team menus, the grid with both cursors and
// the big portraits, a random box, the flashes, the stage line and the
// versus screen's sides.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "game/charsel.h"
#include "game/game-state.h"
#include "game/menus.h"
#include "lib/gfx.h"
#include "lib/input-lb.h"
#include "lib/kbll-lib.h"
#include "lib/timer.h"
#include "lib/util.h"
#include "platform/driver-map.h"
#include "support/menu-run.h"
#include "support/team-text.h"
#include "support/menu-window.h"
#include "support/picture-save.h"
#include "support/x11-keys.h"

namespace fs = std::filesystem;

namespace {


class CharselX11 : public MenuWindowTest {
 protected:
  void Prepare() override {
    for (const char* folder : {"chars", "stages", "sound"}) {
      std::error_code error;
      fs::create_directory_symlink(fs::absolute(MenuContentDir() + folder), fs::path(run->folder()) / folder, error);
    }
    ASSERT_EQ(CharListCreate(), 1);
    ASSERT_EQ(SelectDefOpen(gGame->select.selectPath), 1) << ErrGameText();
    ASSERT_EQ(SelectDefLoad(), 1) << ErrGameText();
    gGame->vretrace = 1;
    UtilRandSeed(7);
    SelectMemoryReset();
    TeamMenuMemoryReset();
  }
  void Finish() override {
    StageListFree();
    CharListFree();
  }
  // A key held down while another is tapped.
  void Down(const char* key, int32_t code) {
    run->driver.Then([this, key] { EXPECT_TRUE(keys.Down(key)); });
    run->driver.Until([code] { return KbKeyDown(code) == 1 && !KbHasKey() && !InputHasEvent(); }, "the key down");
  }
  void Up(const char* key, int32_t code) {
    run->driver.Then([this, key] { EXPECT_TRUE(keys.Up(key)); });
    run->driver.Until([code] { return KbKeyDown(code) == 0 && !KbHasKey() && !InputHasEvent(); }, "the key up");
  }
  void Shot(const std::string& name) {
    Tap("F12");
    run->driver.Idle(1);
    run->driver.Then([name] {
      const std::string pcx = ScreenshotCollect(PictureFolder(), name);
      EXPECT_NE(pcx, "") << name;
    });
  }
  // The screen runs to its own end; the script waits meanwhile.
  int Select(int mode, int side) {
    run->driver.Idle(600);
    gGame->menuChoice = mode;
    return SelectScreen(mode, side);
  }

};

// Versus: both players at once, player 2 with B, the stage stepped to and
// confirmed by player 2.
TEST_F(CharselX11, VersusSinglesBothSidesAndAStageByStepping) {
  run->driver.Idle(20);
  Tap("Right");  // player 1 onto the random box
  Shot("select-versus-random-box");
  Tap("Down");   // liora.zip
  Tap("KP_Add");  // player 2: B on liora
  Shot("select-versus-flash");
  Tap("comma");
  Tap("KP_6");
  Shot("select-versus-stage");
  Tap("KP_Subtract");
  ASSERT_EQ(Select(1, 0), 1);
  EXPECT_EQ(TeamText(gGame->team[0]), "entries 1 total 1 [mode 0 word 0 {p1 c3 pal0 key0}]");
  EXPECT_EQ(TeamText(gGame->team[1]), "entries 1 total 1 [mode 0 word 0 {p2 c1 pal1 key1}]");
  EXPECT_EQ(std::string(gGame->nextStagePath), gGame->stageList[0].path);
}

// Team Versus: turns of three for player 1, single for player 2, with both
// team menus pictured.
TEST_F(CharselX11, TeamVersusTurnsAndSingle) {
  run->driver.Idle(20);
  Shot("select-team-menus");
  Tap("Down");
  Tap("Right");
  Tap("comma");
  Tap("KP_8");
  Tap("KP_Subtract");
  Tap("comma");
  Tap("Right", 2);
  Shot("select-grid-cursors");
  Tap("comma");
  Tap("comma");
  Tap("KP_Subtract");
  Tap("comma");
  ASSERT_EQ(Select(3, 0), 1);
  EXPECT_EQ(TeamText(gGame->team[0]),
            "entries 3 total 3 [mode 0 word 0 {p1 c0 pal0 key0}] [mode 0 word 0 {p1 c1 pal0 key0}] [mode 0 word 0 {p1 "
            "c1 pal1 key0}]");
  EXPECT_EQ(TeamText(gGame->team[1]), "entries 1 total 1 [mode 0 word 0 {p2 c1 pal2 key1}]");
}

// Team Arcade from player 2: a simul pair with a computer partner, the
// second member with Z, against a computer simul team.
TEST_F(CharselX11, TeamArcadeSimulFromSide2) {
  run->driver.Idle(20);
  Tap("KP_Subtract");
  Tap("KP_Subtract");
  Tap("KP_Multiply");
  Tap("KP_Subtract");
  ASSERT_EQ(Select(2, 1), 1);
  EXPECT_EQ(TeamText(gGame->team[0]),
            "entries 1 total 2 [mode 1 word 0 {p1 c-1 pal-1 key0 cpu} {p3 c-1 pal-1 key0 cpu}]");
  EXPECT_EQ(TeamText(gGame->team[1]), "entries 1 total 2 [mode 1 word 0 {p2 c1 pal0 key1} {p4 c1 pal1 key1 cpu}]");
  EXPECT_EQ(gGame->humanSide, 2);
}

// Arcade with Start held while A is pressed, on a character with twelve
// palettes: palette 7.
TEST_F(CharselX11, StartHeldWithA) {
  gGame->charList[0].palDefined = 0xFFF;
  run->driver.Idle(20);
  Down("Return", kKbCodeEnter);
  Tap("comma");
  Up("Return", kKbCodeEnter);
  ASSERT_EQ(Select(0, 0), 1);
  EXPECT_EQ(TeamText(gGame->team[0]), "entries 1 total 1 [mode 0 word 0 {p1 c0 pal6 key0}]");
}

// The versus screen of single against simul, then turns against single:
// portraits facing each other, names under them.
TEST_F(CharselX11, VersusScreenPictures) {
  auto team = [](int side, int members, int mode, std::initializer_list<int> chars) {
    TeamRecord t{};
    TeamMake(&t, side, mode == 3 ? members : 1, members, mode);
    int m = 0;
    for (int c : chars) {
      TeamEntry& e = t.entries[mode == 3 ? m : 0];
      e.members[mode == 3 ? 0 : m].charIndex = c;
      ++m;
    }
    return t;
  };
  gGame->team[0] = team(0, 1, 0, {0});
  gGame->team[1] = team(1, 2, 1, {1, 2});
  run->driver.Idle(30);
  Shot("versus-single-simul");
  Tap("Escape");
  EXPECT_EQ(VersusScreen(), 0);
  gGame->team[0] = team(0, 3, 3, {1, 0, 3});
  gGame->team[1] = team(1, 1, 0, {3});
  run->driver.Idle(30);
  Shot("versus-turns-single");
  run->driver.Idle(400);
  EXPECT_EQ(VersusScreen(), 1);
}

}  // namespace
