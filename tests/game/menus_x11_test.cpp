// The options and key configuration screens in a real window (Xvfb when
// headless), on the real timer, with keys typed into the window through the
// X test extension and pad buttons from the fake pads: both key columns
// assigned, "Not used", Esc and the function keys while assigning, held
// keys, player 2's pad defaults, the new keys answering at once and saved
// through the options screen; and the pictures of every page, both dialogs
// and both kinds of assignment, taken with F12 by the engine.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/config.h"
#include "game/game-state.h"
#include "game/menus.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/input-lb.h"
#include "lib/joy-lib.h"
#include "lib/kbll-lib.h"
#include "lib/timer.h"
#include "platform/driver-map.h"
#include "support/menu-run.h"
#include "support/menu-window.h"
#include "support/picture-save.h"
#include "support/x11-keys.h"

namespace {

constexpr uint16_t kWhite = ScreenColour(31, 63, 31);
constexpr uint16_t kGrey = ScreenColour(24, 48, 24);

int RowY(int row) { return 30 + 13 * (row + (row >= 12 ? 2 : 1)); }

class MenusX11 : public MenuWindowTest {
 protected:
  void Prepare() override { gGame->vretrace = 1; }  // the configured retrace wait runs in the window

  // A key held for a second (the X server repeats it meanwhile); how many
  // codes the keyboard layer queued for it goes into *codes.
  void Hold(const char* key, int32_t code, int64_t* codes) {
    auto before = std::make_shared<int64_t>(0);
    run->driver.Then([this, key, before] {
      *before = KbRingCountsGet().offered;
      EXPECT_TRUE(keys.Down(key));
    });
    run->driver.Until([code] { return KbKeyDown(code) == 1; }, "the key down");
    run->driver.Idle(60);
    run->driver.Then([this, key] { EXPECT_TRUE(keys.Up(key)); });
    run->driver.Until([code] { return KbKeyDown(code) == 0 && !KbHasKey() && !InputHasEvent(); }, "the key up");
    run->driver.Then([before, codes] { *codes = KbRingCountsGet().offered - *before; });
  }
  void PadTap(int pad, int button) {
    run->driver.Then([this, pad, button] { run->joy.Button(pad, button, true); });
    run->driver.Then([this, pad, button] { run->joy.Button(pad, button, false); });
    run->driver.Idle(2);
  }
  void Shot(const std::string& name) {
    Tap("F12");
    // The shot is written at the end of the frame that read F12.
    run->driver.Idle(1);
    run->driver.Then([this, name] {
      const std::string pcx = ScreenshotCollect(PictureFolder(), name);
      EXPECT_NE(pcx, "") << name;
      EXPECT_GT(std::filesystem::file_size(pcx), 1000u) << name;
    });
  }
  void Check(std::function<void()> fn) { run->driver.Then(std::move(fn)); }
  void ExpectValue(int column, int row, const std::string& text) {
    Check([=, this] {
      EXPECT_TRUE(run->Shows(text, column == 0 ? 129 : 269, RowY(row), kFontAlignRight, kGrey))
          << "column " << column << " row " << row << ": " << text;
    });
  }
  void Options() {
    OptionsScreenRun();
    EXPECT_FALSE(run->driver.ranOut()) << "the script did not end the screen";
  }

};

TEST_F(MenusX11, PicturesOfThePagesAndDialogs) {
  Shot("options-main");
  Tap("F2");
  Shot("options-team");
  Tap("Escape");
  Tap("F1");
  Shot("options-input");
  Tap("Escape");
  Tap("Down", 3);  // Default Values, from Input Config
  Tap("Return");
  Tap("Right");
  Check([this] { EXPECT_TRUE(run->Shows("Confirm", 159, 112, kFontAlignCenter, kWhite)); });
  Shot("options-confirm");
  Tap("Escape");
  Tap("Up");
  Tap("Right");
  Tap("Return");  // Save
  Check([this] { EXPECT_TRUE(run->Shows("Options Saved", 159, 118, kFontAlignCenter, kWhite)); });
  Shot("options-saved");
  Tap("Down");
  Check([this] { EXPECT_FALSE(run->Shows("Options Saved", 159, 118, kFontAlignCenter, kWhite)); });
  Tap("Escape");
  Options();
}

// Assigning under X: F3 and F4 while assigning, Esc restoring only the
// column being assigned, both columns, "Not used", held keys with the
// repeat flag at 0 and at 1; then the new keys work the options screen at
// once and are saved through it.
TEST_F(MenusX11, KeysAssignedInTheWindowAnswerAtOnceAndAreSaved) {
  const std::string before = run->Cfg();
  Tap("F1");  // input page
  Tap("F1");  // key configuration
  Check([this] { EXPECT_TRUE(run->Shows("KEY CONFIG", 160, 10, kFontAlignCenter, kWhite)); });
  // F3 and F4 while assigning cancel first and are never stored.
  Tap("F1");
  Tap("z");
  Tap("F4");
  ExpectValue(0, 1, "Up");
  ExpectValue(1, 1, "Pad 8");
  Tap("F2");
  Tap("z");
  Tap("F3");
  ExpectValue(1, 1, "Pad 8");
  ExpectValue(0, 1, "Up");
  // A held key fills one row while assigning.
  int64_t heldAssigning = 0, heldMoving = 0;
  Tap("F1");
  Hold("h", 35, &heldAssigning);
  Tap("j");
  // F12 is a key like any other while assigning: the shot shows it in the
  // third row.
  Shot("keyconfig-keys-assigning");
  ExpectValue(0, 1, "H");
  ExpectValue(0, 2, "J");
  // Esc restores player 1's column; player 2's stays.
  Tap("Escape");
  ExpectValue(0, 1, "Up");
  ExpectValue(0, 2, "Down");
  // Held with the repeat flag at 1, the X server's repeats come through.
  Hold("Down", 208, &heldMoving);
  Check([&] {
    EXPECT_EQ(heldAssigning, 2) << "one press and one release while assigning";
    EXPECT_GT(heldMoving, 2) << "repeated presses while not assigning";
  });
  // Both columns.
  Tap("F1");
  for (const char* key : {"q", "w", "e", "r", "t", "y", "u", "i", "o", "p", "g"}) Tap(key);
  Tap("F2");
  Tap("space");
  for (const char* key : {"1", "2", "3", "4", "5", "6", "7", "8", "9", "0"}) Tap(key);
  ExpectValue(0, 1, "Q");
  ExpectValue(0, 11, "G");
  ExpectValue(1, 1, "Not used");
  ExpectValue(1, 11, "0");
  Tap("Escape");  // Exit
  // Player 1's new keys on the input page: w down, r right, e left, q up,
  // t his A.
  Tap("w");
  Tap("r");
  Check([] { EXPECT_EQ(gGame->options.input[0][1], 1); });
  Tap("e");
  Tap("q", 2);  // Return to Options
  Tap("t");
  Tap("w", 2);  // Load/Save
  Tap("r");
  Tap("t");  // Save
  Tap("Escape");
  Tap("Escape");
  Options();
  const std::string saved = run->Cfg();
  const size_t p1 = saved.find("[P1 Keys]");
  ASSERT_NE(p1, std::string::npos);
  EXPECT_EQ(saved.substr(0, p1), before.substr(0, p1));
  EXPECT_NE(saved.find("[P1 Keys]\nJump = 16\nRight = 19\nCrouch = 17\nLeft = 18\nA = 20\nB = 21\nC = 22\nX = 23\nY = "
                       "24\nZ = 25\nStart = 34\n"),
            std::string::npos)
      << saved;
  EXPECT_NE(saved.find("[P2 Keys]\nJump = 0\nRight = 4\nCrouch = 2\nLeft = 3\nA = 5\nB = 6\nC = 7\nX = 8\nY = 9\nZ = "
                       "10\nStart = 11\n"),
            std::string::npos)
      << saved;
  OptionsRead();
  EXPECT_EQ(gGame->userKeys[0].key[1], 16);
  EXPECT_EQ(gGame->userKeys[1].key[1], kKeyNone);
}

TEST_F(MenusX11, PadConfigurationWithTheFakePads) {
  run->joy.installResult = 0;
  run->joy.Pads(2, 12);
  Tap("F1");
  Tap("KP_2");
  Tap("KP_6");  // player 2: Auto
  Check([] { EXPECT_EQ(gGame->p2PadUsed, 1); });
  Tap("F2");
  Check([this] { EXPECT_TRUE(run->Shows("JOYSTICK CONFIG", 160, 10, kFontAlignCenter, kWhite)); });
  Tap("F4");
  for (int r = 1; r <= 11; ++r) {
    char text[8];
    std::snprintf(text, sizeof text, "B-%02i", r);
    ExpectValue(1, r, text);
  }
  Tap("F2");
  PadTap(1, 3);
  PadTap(1, 4);
  Tap("space");
  Shot("keyconfig-pads-assigning");
  ExpectValue(1, 1, "B-08");
  ExpectValue(1, 2, "B-09");
  ExpectValue(1, 3, "Not used");
  Tap("Escape");  // cancel
  Tap("Escape");  // Exit
  Tap("Escape");
  Tap("Escape");
  Options();
  EXPECT_EQ(gGame->filePadKeys[1].key[1], 33);
  EXPECT_EQ(gGame->padKeys[1].key[11], 43);
  EXPECT_NE(run->Log().find("Config pads menu\nSetting up input\n"), std::string::npos) << run->Log();
}

}  // namespace
