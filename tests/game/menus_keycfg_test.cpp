// The key and pad configuration screen over the demo motif, driven frame
// by frame with keys through the keyboard layer's low-level callback and
// buttons through the fake pads: the cursor, assigning both columns, "Not
// used", Esc and the function keys while assigning, held keys, pad codes
// and their names, the write-back and the remapping the next screen uses.
#include <allegro.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/game-state.h"
#include "game/init.h"
#include "game/menus.h"
#include "lib/font.h"
#include "lib/input-lb.h"
#include "lib/joy-lib.h"
#include "lib/kbll-lib.h"
#include "support/menu-run.h"

namespace {

constexpr uint16_t kWhite = ScreenColour(31, 63, 31);
constexpr uint16_t kGrey = ScreenColour(24, 48, 24);
constexpr int kSlots[11] = {1, 3, 4, 2, 5, 6, 7, 8, 9, 10, 11};  // rows Up .. Start
constexpr const char* kRowNames[14] = {"Config all", "Up", "Down", "Left", "Right", "A",       "B",
                                       "C",          "X",  "Y",    "Z",    "Start", "Default", "Exit"};

int RowY(int row) { return 30 + 13 * (row + (row >= 12 ? 2 : 1)); }

// A column in row order, from a KeyConfig.
std::array<int32_t, 11> Column(const KeyConfig& k) {
  std::array<int32_t, 11> out{};
  for (int r = 0; r < 11; ++r) out[r] = k.key[kSlots[r]];
  return out;
}

// Eleven distinct keys as Allegro indices and as keyboard codes.
constexpr int kLetters[11] = {KEY_Q, KEY_W, KEY_E, KEY_R, KEY_T, KEY_Y, KEY_U, KEY_I, KEY_O, KEY_P, KEY_G};
constexpr std::array<int32_t, 11> kLetterCodes = {16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 34};
constexpr const char* kLetterNames[11] = {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "G"};
constexpr int kDigits[11] = {KEY_1, KEY_2, KEY_3, KEY_4, KEY_5, KEY_6, KEY_7, KEY_8, KEY_9, KEY_0, KEY_MINUS};
constexpr std::array<int32_t, 11> kDigitCodes = {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

class KeyConfig_ : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MenuRun::ContentBuilt(MenuContentDir())) GTEST_SKIP() << "no built content";
    run = MenuRunMake();
    keysBefore[0] = Column(gGame->userKeys[0]);
    keysBefore[1] = Column(gGame->userKeys[1]);
  }
  void TearDown() override {
    run.reset();
    MenusRemapBuildSet(nullptr);
  }
  int32_t Run(int32_t mode = kKeyConfigKeys, int32_t counter = 0) {
    const int32_t out = KeyConfigScreen(mode, counter);
    EXPECT_FALSE(run->driver.ranOut()) << "the script did not end the screen";
    return out;
  }
  void Check(std::function<void()> fn) { run->driver.Then(std::move(fn)); }
  // The value shown in a column's row.
  void ExpectValue(int column, int row, const std::string& text, uint16_t colour = kGrey) {
    Check([=, this] {
      EXPECT_TRUE(run->Shows(text, column == 0 ? 129 : 269, RowY(row), kFontAlignRight, colour))
          << "column " << column << " row " << row << ": " << text;
    });
  }
  // The row under the cursor: its name white in the chosen column.
  void ExpectCursor(int row, int column) {
    Check([=, this] {
      EXPECT_TRUE(run->Shows(kRowNames[row], column == 0 ? 49 : 189, RowY(row), kFontAlignLeft, kWhite))
          << "cursor on row " << row << " column " << column;
    });
  }
  void Fill(const int (&keys)[11]) {
    for (int key : keys) run->Tap(key);
  }

  std::unique_ptr<MenuRun> run;
  std::array<int32_t, 11> keysBefore[2];
};

// ---- Cursor ----

TEST_F(KeyConfig_, TheCursorVisitsOnlyConfigAllDefaultAndExit) {
  ExpectCursor(0, 0);
  run->Tap(KEY_UP);
  ExpectCursor(13, 0);
  run->Tap(KEY_UP);
  ExpectCursor(12, 0);
  run->Tap(KEY_UP);
  ExpectCursor(0, 0);
  run->Tap(KEY_DOWN);
  ExpectCursor(12, 0);
  run->Tap(KEY_RIGHT);
  ExpectCursor(12, 1);
  run->Tap(KEY_DOWN);
  // "Exit" is the left column's whatever the column.
  ExpectCursor(13, 0);
  run->Tap(KEY_DOWN);
  ExpectCursor(0, 1);
  run->Tap(KEY_LEFT);
  ExpectCursor(0, 0);
  Check([this] {
    EXPECT_TRUE(run->Shows("KEY CONFIG", 160, 10, kFontAlignCenter, kWhite));
    EXPECT_TRUE(run->Shows("PLAYER 1", 90, 27, kFontAlignCenter, ScreenColour(31, 63, 16)));
    EXPECT_TRUE(run->Shows("PLAYER 2", 229, 27, kFontAlignCenter, ScreenColour(16, 32, 31)));
    EXPECT_TRUE(run->Shows("(F1)", 129, RowY(0), kFontAlignRight, ScreenColour(16, 63, 31)));
    EXPECT_TRUE(run->Shows("(F4)", 269, RowY(12), kFontAlignRight, ScreenColour(16, 63, 31)));
    EXPECT_TRUE(run->Shows("(Esc)", 129, RowY(13), kFontAlignRight, ScreenColour(16, 63, 31)));
  });
  run->Tap(KEY_UP);
  run->Tap(KEY_ENTER);  // Exit
  Run();
  EXPECT_EQ(Column(gGame->userKeys[0]), keysBefore[0]);
}

TEST_F(KeyConfig_, DefaultChangesOnlyThatColumnAndNothingIsWrittenBeforeExit) {
  for (int slot = 1; slot <= 11; ++slot) gGame->userKeys[1].key[slot] = 30 + slot;
  const std::array<int32_t, 11> mine = Column(gGame->userKeys[1]);
  run->Tap(KEY_F4);
  ExpectValue(1, 1, "Pad 8");
  ExpectValue(1, 11, "Pad 3");
  ExpectValue(0, 1, "Up");
  Check([&, this] { EXPECT_EQ(Column(gGame->userKeys[1]), mine) << "written before Exit"; });
  run->Tap(KEY_ESC);
  Run();
  EXPECT_EQ(Column(gGame->userKeys[1]), Column(gGame->defaultKeys[1]));
  EXPECT_EQ(Column(gGame->userKeys[0]), keysBefore[0]);
}

// ---- Assigning ----

TEST_F(KeyConfig_, BothColumnsAssignedInOnePassEach) {
  run->Tap(KEY_F1);
  Check([] { EXPECT_EQ(KbRepeatGet(), 0) << "held keys do not repeat while assigning"; });
  Fill(kLetters);
  Check([] { EXPECT_EQ(KbRepeatGet(), 1) << "the eleventh entry ends the assignment"; });
  for (int r = 0; r < 11; ++r) ExpectValue(0, r + 1, kLetterNames[r]);
  run->Tap(KEY_F2);
  Fill(kDigits);
  ExpectValue(1, 1, "1");
  ExpectValue(1, 11, "-");
  // Past the eleventh nothing is filled: Z is no command here.
  run->Tap(KEY_Z);
  run->Tap(KEY_ESC);
  Run();
  EXPECT_EQ(Column(gGame->userKeys[0]), kLetterCodes);
  EXPECT_EQ(Column(gGame->userKeys[1]), kDigitCodes);
  EXPECT_NE(run->Log().find("Setting up input\nRemapping keys...OK\n"), std::string::npos) << run->Log();
}

TEST_F(KeyConfig_, SpaceGivesNotUsed) {
  run->Tap(KEY_F2);
  run->Tap(KEY_SPACE);
  run->Tap(KEY_H);
  ExpectValue(1, 1, "Not used");
  ExpectValue(1, 2, "H");
  run->Tap(KEY_SPACE, 9);
  run->Tap(KEY_ESC);
  Run();
  std::array<int32_t, 11> want;
  want.fill(kKeyNone);
  want[1] = 35;
  EXPECT_EQ(Column(gGame->userKeys[1]), want);
}

TEST_F(KeyConfig_, HelpLinesFollowTheFrameCounter) {
  struct Case {
    int32_t counter;
    int column;
    const char* text;
  } cases[] = {{0, 0, "Press a key to assign to entry"},
               {160, 0, "Press spacebar to disable entry"},
               {310, 1, "Press esc to cancel"},
               {460, 1, "Press a key to assign to entry"}};
  for (const Case& c : cases) {
    run = nullptr;
    run = MenuRunMake();
    run->Tap(c.column == 0 ? KEY_F1 : KEY_F2);
    Check([&, this] {
      const int x = c.column == 0 ? 49 : 269;
      const int align = c.column == 0 ? kFontAlignLeft : kFontAlignRight;
      EXPECT_TRUE(run->Shows(c.text, x, 209, align, kGrey, 0)) << c.counter;
      // The rows below the keys make room for it.
      EXPECT_FALSE(run->Shows("Exit", 49, RowY(13), kFontAlignLeft, kGrey)) << c.counter;
    });
    run->Tap(KEY_ESC, 2);
    Run(kKeyConfigKeys, c.counter);
  }
}

TEST_F(KeyConfig_, EscWhileAssigningRestoresOnlyThatColumn) {
  run->Tap(KEY_F1);
  Fill(kLetters);
  run->Tap(KEY_F2);
  run->Tap(KEY_1);
  run->Tap(KEY_2);
  ExpectValue(1, 2, "2");
  run->Tap(KEY_ESC);
  ExpectValue(1, 1, "Pad 8");
  ExpectValue(1, 2, "Pad 2");
  ExpectValue(0, 1, "Q");
  // The cancel gives held keys their repeat back and puts the cursor on
  // "Config all".
  Check([] { EXPECT_EQ(KbRepeatGet(), 1); });
  ExpectCursor(0, 1);
  run->Tap(KEY_ESC);
  Run();
  EXPECT_EQ(Column(gGame->userKeys[0]), kLetterCodes);
  EXPECT_EQ(Column(gGame->userKeys[1]), keysBefore[1]);
}

TEST_F(KeyConfig_, FunctionKeysWhileAssigningCancelFirstAndNeverFillARow) {
  for (int slot = 1; slot <= 11; ++slot) gGame->userKeys[0].key[slot] = gGame->userKeys[1].key[slot] = 30 + slot;
  const std::array<int32_t, 11> mine = Column(gGame->userKeys[0]);
  struct Case {
    const char* what;
    int start, stop;
    std::array<int32_t, 11> want0, want1;
  } cases[] = {
      {"F3 while assigning player 1: his defaults", KEY_F1, KEY_F3, Column(gGame->defaultKeys[0]), mine},
      {"F4 while assigning player 1: player 2's defaults", KEY_F1, KEY_F4, mine, Column(gGame->defaultKeys[1])},
      {"F4 while assigning player 2: his defaults", KEY_F2, KEY_F4, mine, Column(gGame->defaultKeys[1])},
      {"F1 while assigning player 2: assigns player 1", KEY_F2, KEY_F1, kLetterCodes, mine},
  };
  for (const Case& c : cases) {
    for (int p = 0; p < 2; ++p) {
      for (int slot = 1; slot <= 11; ++slot) gGame->userKeys[p].key[slot] = 30 + slot;
    }
    run->Tap(c.start);
    run->Tap(KEY_Z);
    run->Tap(KEY_X);
    run->Tap(c.stop);
    if (c.stop == KEY_F1) Fill(kLetters);
    run->Tap(KEY_ESC);
    Run();
    EXPECT_EQ(Column(gGame->userKeys[0]), c.want0) << c.what;
    EXPECT_EQ(Column(gGame->userKeys[1]), c.want1) << c.what;
    for (int p = 0; p < 2; ++p) {
      for (int slot = 1; slot <= 11; ++slot) {
        EXPECT_FALSE(gGame->userKeys[p].key[slot] >= kKbCodeF1 && gGame->userKeys[p].key[slot] <= kKbCodeF4)
            << c.what;
      }
    }
  }
}

// ---- Held keys ----

TEST_F(KeyConfig_, AHeldKeyFillsOneRowWhileAssigningAndRepeatsOtherwise) {
  run->Tap(KEY_F1);
  run->Hold(KEY_Q, 4);
  for (int i = 1; i < 11; ++i) run->Tap(kLetters[i]);
  // Four Down presses from one held key: 12, 13, 0, 12.
  run->Hold(KEY_DOWN, 3);
  ExpectCursor(12, 0);
  run->Tap(KEY_DOWN);
  run->Tap(KEY_ENTER);
  Run();
  EXPECT_EQ(Column(gGame->userKeys[0]), kLetterCodes);
}

// ---- Pads ----

class PadConfig : public KeyConfig_ {
 protected:
  void SetUp() override {
    KeyConfig_::SetUp();
    if (IsSkipped()) return;
    run->joy.installResult = 0;
    run->joy.Pads(2, 27);
    gGame->p2PadUsed = 1;
    ASSERT_GT(JoyInstall(1, 1), 0);
    ASSERT_EQ(KeyRemapBuild(), 1);
  }
};

TEST_F(PadConfig, PlayerTwosDefaultsReadB01ToB11) {
  run->Tap(KEY_F4);
  Check([this] { EXPECT_TRUE(run->Shows("JOYSTICK CONFIG", 160, 10, kFontAlignCenter, kWhite)); });
  for (int r = 1; r <= 11; ++r) {
    char text[8];
    std::snprintf(text, sizeof text, "B-%02i", r);
    ExpectValue(1, r, text);
  }
  run->Tap(KEY_F3);
  ExpectValue(0, 1, "A-01");
  ExpectValue(0, 11, "A-11");
  run->Tap(KEY_ESC);
  Run(kKeyConfigPads);
  std::array<int32_t, 11> want1, want0;
  for (int r = 0; r < 11; ++r) want0[r] = r + 1, want1[r] = 33 + r;
  EXPECT_EQ(Column(gGame->filePadKeys[1]), want1);
  EXPECT_EQ(Column(gGame->filePadKeys[0]), want0);
  // Player 2 uses his pad: his active buttons follow; player 1's stay.
  EXPECT_EQ(Column(gGame->padKeys[1]), want1);
  EXPECT_EQ(gGame->padKeys[0].key[5], kPadNone);
}

TEST_F(PadConfig, PadPressesFillRowsAndSpaceGivesNotUsed) {
  run->Tap(KEY_F2);
  run->PadTap(1, 0);   // B-05
  run->Tap(KEY_Q);     // no pad press: nothing
  run->Tap(KEY_SPACE); // Not used
  run->PadTap(0, 26);  // A-31
  run->driver.Then([this] { run->joy.Stick(1, 1, 1, true); });
  run->driver.Then([this] { run->joy.Stick(1, 1, 1, false); });  // the stick up: B-01
  run->driver.Idle(1);
  ExpectValue(1, 1, "B-05");
  ExpectValue(1, 2, "Not used");
  ExpectValue(1, 3, "A-31");
  ExpectValue(1, 4, "B-01");
  ExpectValue(1, 6, "A-06");  // row 5, the next to fill, is under its bar
  run->Tap(KEY_ESC);  // the rest goes back
  run->Tap(KEY_F2);
  run->PadTap(1, 0);
  run->PadTap(1, 1);
  for (int i = 0; i < 9; ++i) run->PadTap(1, 2);
  // A pad button on a row activates it: the cursor is on "Config all".
  run->Tap(KEY_UP);
  run->PadTap(0, 3);  // Exit
  Run(kKeyConfigPads);
  const std::array<int32_t, 11> want = {37, 38, 39, 39, 39, 39, 39, 39, 39, 39, 39};
  EXPECT_EQ(Column(gGame->filePadKeys[1]), want);
  EXPECT_EQ(Column(gGame->padKeys[1]), want);
}

// ---- Leaving ----

TEST_F(KeyConfig_, TheCounterComesBackAdvancedByTheFramesShown) {
  run->driver.Idle(10);
  run->Tap(KEY_ESC);
  const int32_t counter = Run(kKeyConfigKeys, 1000);
  EXPECT_EQ(counter, 1000 + run->driver.frame());
}

TEST_F(KeyConfig_, ARemappingThatFailsEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        MenusRemapBuildSet([] { return 0; });
        run->Tap(KEY_ESC);
        KeyConfigScreen(kKeyConfigKeys, 0);
      },
      testing::ExitedWithCode(1), "Cannot init input");
}

// New keys through the options screen: the input page's key configuration,
// the keys answering the menus at once, then saved and read back.
TEST_F(KeyConfig_, NewKeysAnswerAtOnceAndAreSavedThroughTheOptionsScreen) {
  const std::string before = run->Cfg();
  run->Tap(KEY_F1);  // input page
  run->Tap(KEY_F1);  // key configuration
  run->Tap(KEY_F1);
  Fill(kLetters);  // up Q, down W, left E, right R, A T ...
  run->Tap(KEY_ESC);
  // Back on the input page: W is player 1's down, R his right, T his A.
  run->Tap(KEY_W);
  run->Tap(KEY_R);
  Check([] { EXPECT_EQ(gGame->options.input[0][1], 1) << "Joystick Type forward by the new keys"; });
  run->Tap(KEY_E);
  run->Tap(KEY_Q);
  run->Tap(KEY_Q);  // Return to Options
  run->Tap(KEY_T);
  run->Tap(KEY_W, 2);  // Load/Save from Input Config
  run->Tap(KEY_R);
  run->Tap(KEY_T);
  run->Tap(KEY_ESC);
  run->Tap(KEY_ESC);
  OptionsScreenRun();
  EXPECT_FALSE(run->driver.ranOut());
  const std::string saved = run->Cfg();
  const size_t keys = saved.find("[P1 Keys]");
  ASSERT_NE(keys, std::string::npos);
  EXPECT_EQ(saved.substr(keys, saved.find("\n\n", keys) - keys),
            "[P1 Keys]\nJump = 16\nRight = 19\nCrouch = 17\nLeft = 18\nA = 20\nB = 21\nC = 22\nX = 23\nY = 24\nZ = "
            "25\nStart = 34");
  EXPECT_EQ(saved.substr(0, keys), before.substr(0, keys));
  for (int slot = 1; slot <= 11; ++slot) gGame->userKeys[0].key[slot] = 0;
  OptionsRead();
  EXPECT_EQ(Column(gGame->userKeys[0]), kLetterCodes);
}

}  // namespace
