// The options screen over the demo motif, driven frame by frame with keys
// through the keyboard layer's low-level callback, pads through the fake
// pads and frames through a fake timer: every item's values and texts, the
// shortcuts, the dialogs, default values, pads and saving.
#include <allegro.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "game/config.h"
#include "game/game-state.h"
#include "game/menus.h"
#include "lib/font.h"
#include "lib/joy-lib.h"
#include "lib/kbll-lib.h"
#include "lib/timer.h"
#include "lib/snd-lib.h"
#include "support/menu-run.h"
#include "support/snd-fake.h"

namespace {

// In these pages white marks the item under a cursor and grey the others, so a colour check is
// also a cursor check.
constexpr uint16_t kWhite = ScreenColour(31, 63, 31);
constexpr uint16_t kGrey = ScreenColour(24, 48, 24);
// Stands in for both white and grey: a nonzero joystick type without a pad in use, and that
// player's "Joystick Config" label, are expected in this colour.
constexpr uint16_t kUnusable = ScreenColour(16, 32, 18);

// Where a page draws an item's value: right-aligned at the column's left
// edge plus the value offset, on the item's line.
struct Spot {
  int x, y;
};
Spot MainValueAt(int item) {
  constexpr int kLines[11] = {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 12};
  return {69 + 180, 50 + 13 * kLines[item]};
}
Spot TeamValueAt(int item) {
  constexpr int kLines[4] = {0, 1, 2, 4};
  return {49 + 220, 50 + 13 * kLines[item]};
}
Spot InputValueAt(int player, int item) {
  constexpr int kLines[5] = {1, 3, 4, 6, 7};
  return {(player == 0 ? 22 : 166) + 130, 50 + 13 * kLines[item]};
}
// Undoes the value offset of 130 that InputValueAt adds, giving the column's left edge: 296 - 130
// = 166 for player 1. The two numbers have to change together.
Spot InputLabelAt(int player, int item) {
  Spot s = InputValueAt(player, item);
  return {s.x - 130, s.y};
}

// Keys of the built-in sets: player 1 on the arrows, player 2 on the pad.
struct PlayerKeys {
  // Plain members, so that a test case can name a direction with a member pointer and replay it
  // with either player's keys.
  int up, down, left, right, a;
};
// These have to agree with the key sets the screen loads. The tests also press KEY_COMMA directly
// as player 1's button.
constexpr PlayerKeys kP1 = {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_COMMA};
constexpr PlayerKeys kP2 = {KEY_8_PAD, KEY_2_PAD, KEY_4_PAD, KEY_6_PAD, KEY_MINUS_PAD};

// Drives the options screen from a script. Tap, Check and the Expect helpers only queue steps;
// they take effect while Run is inside OptionsScreenRun. A statement written directly in a test
// body therefore acts before every step still queued, wherever it stands in the source.
class OptionsScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip returns before run is made. The test body is then not executed, and TearDown resets
    // an empty pointer, which does nothing.
    if (!MenuRun::ContentBuilt(MenuContentDir())) GTEST_SKIP() << "no built content";
    run = MenuRunMake();
  }
  void TearDown() override { run.reset(); }

  // Fetches the options through gGame at each call, so a queued check reads the values as they are
  // when its step runs.
  GameOptions& o() { return gGame->options; }
  // The script has to close whatever it opened and then leave the main page, which is why most
  // tests end with one Esc per open level. A script that runs out first is reported as a failure.
  void Run() {
    OptionsScreenRun();
    EXPECT_FALSE(run->driver.ranOut()) << "the script did not end the screen";
  }
  // Checks at this point of the script.
  void Check(std::function<void()> fn) { run->driver.Then(std::move(fn)); }
  // The lambda copies text, position and message, since it runs long after this call has returned
  // and its arguments are gone. The colour is part of the match, so the right text in the wrong
  // colour fails.
  void ExpectShows(const std::string& text, Spot at, uint16_t colour, const std::string& what) {
    Check([=, this] { EXPECT_TRUE(run->Shows(text, at.x, at.y, kFontAlignRight, colour)) << what << ": " << text; });
  }
  void ExpectTitle(const std::string& title) {
    Check([=, this] { EXPECT_TRUE(run->Shows(title, 160, 20, kFontAlignCenter, kWhite)) << title; });
  }

  std::unique_ptr<MenuRun> run;
};

// ---- Main page ----

struct ValueCase {
  const char* what;
  int item;
  std::vector<int> keys;  // after moving the cursor to the item
  int32_t GameOptions::*field;
  int32_t value;
  const char* text;
};

TEST_F(OptionsScreen, MainPageItemsFollowTheirTables) {
  const int R = KEY_RIGHT, L = KEY_LEFT;
  // Parentheses matter here: braces would build a two-element list of count and key instead of
  // count copies of the key.
  auto n = [](int key, int count) { return std::vector<int>(count, key); };
  auto cat = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Each case starts from the loaded file: difficulty 4, life 100, time 99, speed 0, both volumes
  // 50. Several press further than needed to prove the stop: life falls by 10, so seven presses
  // reach 30 and the other two change nothing. Time steps through 20, 40, 60, 80, 99 and None, so
  // four Lefts from 99 give 20 and five Rights from there give None.
  const ValueCase cases[] = {
      {"difficulty as loaded", 0, {}, &GameOptions::Difficulty, 4, "Medium 4"},
      {"difficulty 2 is easy", 0, n(L, 2), &GameOptions::Difficulty, 2, "Easy 2"},
      {"difficulty 5 is medium", 0, {R}, &GameOptions::Difficulty, 5, "Medium 5"},
      {"difficulty 6 is hard", 0, n(R, 2), &GameOptions::Difficulty, 6, "Hard 6"},
      {"difficulty stops at 1", 0, n(L, 5), &GameOptions::Difficulty, 1, "Easy 1"},
      {"difficulty stops at 8", 0, n(R, 6), &GameOptions::Difficulty, 8, "Hard 8"},
      {"life down to 30", 1, n(L, 9), &GameOptions::Life, 30, "30%"},
      {"life up to 300", 1, n(R, 21), &GameOptions::Life, 300, "300%"},
      {"time forward from 99 is none", 2, {R}, &GameOptions::Time, -1, "None"},
      {"time forward from none stays", 2, n(R, 2), &GameOptions::Time, -1, "None"},
      {"time back from none is 99", 2, {R, L}, &GameOptions::Time, 99, "99"},
      {"time back walks to 20", 2, n(L, 4), &GameOptions::Time, 20, "20"},
      {"time back stops at 20", 2, n(L, 6), &GameOptions::Time, 20, "20"},
      {"time forward walks 40", 2, cat(n(L, 4), {R}), &GameOptions::Time, 40, "40"},
      {"time forward 80 then 99", 2, cat(n(L, 4), n(R, 4)), &GameOptions::Time, 99, "99"},
      {"time forward past 99", 2, cat(n(L, 4), n(R, 5)), &GameOptions::Time, -1, "None"},
      {"speed normal", 3, {}, &GameOptions::GameSpeed, 0, "Normal"},
      {"speed slow 3", 3, n(L, 3), &GameOptions::GameSpeed, -3, "Slow 3"},
      {"speed fast 2", 3, n(R, 2), &GameOptions::GameSpeed, 2, "Fast 2"},
      {"speed stops at -9", 3, n(L, 11), &GameOptions::GameSpeed, -9, "Slow 9"},
      {"wav 51", 4, {R}, &GameOptions::WavVolume, 51, "51"},
      {"wav off", 4, n(L, 52), &GameOptions::WavVolume, 0, "Off"},
      {"wav max", 4, n(R, 52), &GameOptions::WavVolume, 100, "Max"},
      {"midi 49", 5, {L}, &GameOptions::MidiVolume, 49, "49"},
      {"midi max", 5, n(R, 51), &GameOptions::MidiVolume, 100, "Max"},
  };
  // All cases are queued into one script and played in a single Run. The checks keep references
  // into the table, which is valid because it outlives that Run.
  for (const ValueCase& c : cases) {
    run->Tap(KEY_DOWN, c.item);
    for (int key : c.keys) run->Tap(key);
    ExpectShows(c.text, MainValueAt(c.item), kWhite, c.what);
    Check([&, this] { EXPECT_EQ(o().*c.field, c.value) << c.what; });
    // Back to the starting values and the top, for the next case.
    Check([this] { OptionsRead(); });
    // Reading the options again restores values but not the cursor, so as many Ups as there were
    // Downs bring it back to item 0. Otherwise the next case would count from the wrong item.
    run->Tap(KEY_UP, c.item);
  }
  run->Tap(KEY_ESC);
  Run();
}

TEST_F(OptionsScreen, LoadSaveValueAndHintsAndOtherItemsGrey) {
  run->Tap(KEY_DOWN, 8);
  // The 1 assigned near the end of this test is already in place when this step runs, because
  // assignments are immediate and steps are queued. "Load" here thus proves that opening the
  // screen did the reset.
  ExpectShows("Load", MainValueAt(8), kWhite, "load/save starts on load");
  run->Tap(KEY_RIGHT);
  ExpectShows("Save", MainValueAt(8), kWhite, "forward");
  Check([this] { EXPECT_EQ(o().menuValues[2], 1); });
  run->Tap(KEY_LEFT);
  ExpectShows("Load", MainValueAt(8), kWhite, "back");
  // The cursor is on item 8, so item 0 has to be grey.
  ExpectShows("Medium 4", MainValueAt(0), kGrey, "an item off the cursor");
  ExpectShows("(F1)", MainValueAt(6), ScreenColour(16, 63, 31), "hint");
  ExpectShows("(F2)", MainValueAt(7), ScreenColour(16, 63, 31), "hint");
  ExpectShows("(Esc)", MainValueAt(10), ScreenColour(16, 63, 31), "hint");
  Check([this] { EXPECT_TRUE(run->Shows("OPTIONS", 160, 20, kFontAlignCenter, kWhite)); });
  run->Tap(KEY_ESC);
  // Opening the screen sets load/save back to load.
  o().menuValues[2] = 1;
  Run();
}

TEST_F(OptionsScreen, UpWrapsToTheLastItemAndDownToTheFirst) {
  // One Up from item 0 lands on item 10, and the Down below returns from 10 to 0. The hint keeps
  // its own colour even under the cursor, so the white label is what proves the position.
  run->Tap(KEY_UP);
  ExpectShows("(Esc)", MainValueAt(10), ScreenColour(16, 63, 31), "cursor on the last item");
  Check([this] { EXPECT_TRUE(run->Shows("Return to Main Menu", 69, 50 + 13 * 12, kFontAlignLeft, kWhite)); });
  run->Tap(KEY_DOWN);
  Check([this] { EXPECT_TRUE(run->Shows("Difficulty", 69, 50, kFontAlignLeft, kWhite)); });
  run->Tap(KEY_ESC);
  Run();
}

// ---- Team page ----

TEST_F(OptionsScreen, TeamPageItemsFollowTheirTables) {
  // The advantage starts at 200 and moves by 10, so ten presses reach 100 or 300 and the last two
  // of the twelve must change nothing.
  struct Case {
    const char* what;
    int item;
    std::vector<int> keys;
    int32_t GameOptions::*field;
    int32_t value;
    const char* text;
  } cases[] = {
      {"advantage as loaded", 0, {}, &GameOptions::Team1VS2Life, 200, "200%"},
      {"advantage down to 100", 0, std::vector<int>(12, KEY_LEFT), &GameOptions::Team1VS2Life, 100, "100%"},
      {"advantage up to 300", 0, std::vector<int>(12, KEY_RIGHT), &GameOptions::Team1VS2Life, 300, "300%"},
      {"ko: team loses", 1, {}, &GameOptions::TeamLoseOnKO, 0, "Team loses"},
      {"ko: ai keeps fighting", 1, {KEY_RIGHT}, &GameOptions::TeamLoseOnKO, 1, "AI keeps fighting"},
      {"ko: never 2 from the screen", 1, {KEY_RIGHT, KEY_RIGHT}, &GameOptions::TeamLoseOnKO, 1, "AI keeps fighting"},
      {"ko: back", 1, {KEY_RIGHT, KEY_LEFT}, &GameOptions::TeamLoseOnKO, 0, "Team loses"},
  };
  run->Tap(KEY_F2);
  ExpectTitle("TEAM MODE CONFIG");
  for (const Case& c : cases) {
    run->Tap(KEY_DOWN, c.item);
    for (int key : c.keys) run->Tap(key);
    ExpectShows(c.text, TeamValueAt(c.item), kWhite, c.what);
    Check([&, this] { EXPECT_EQ(o().*c.field, c.value) << c.what; });
    Check([this] { OptionsRead(); });
    run->Tap(KEY_UP, c.item);
  }
  // A value of 2 from the file reads "Control AI" and goes back to 1.
  Check([this] { o().TeamLoseOnKO = 2; });
  // The loop left the cursor on item 0, so one Down reaches the KO item. Left then takes 2 to 1,
  // although Right from 1 never gets to 2.
  run->Tap(KEY_DOWN);
  ExpectShows("Control AI", TeamValueAt(1), kWhite, "ko 2");
  run->Tap(KEY_LEFT);
  ExpectShows("AI keeps fighting", TeamValueAt(1), kWhite, "ko 2 back");
  // Default Values asks nothing.
  Check([this] { o().Team1VS2Life = 150; });
  run->Tap(KEY_DOWN);
  // The button acts on item 2. Both fields are off their defaults by now, 150 and 1, so the check
  // after it can't pass without a real reset.
  run->Tap(KEY_COMMA);
  Check([this] {
    EXPECT_EQ(o().Team1VS2Life, 200);
    EXPECT_EQ(o().TeamLoseOnKO, 0);
  });
  // Grey, because the cursor is still on the default values item.
  ExpectShows("Team loses", TeamValueAt(1), kGrey, "after the defaults");
  run->Tap(KEY_ESC);
  ExpectTitle("OPTIONS");
  run->Tap(KEY_ESC);
  Run();
}

// ---- Input page ----

TEST_F(OptionsScreen, JoystickTypeMovesOnlyBetweenDisabledAndAuto) {
  struct Case {
    const char* what;
    const PlayerKeys* player;
    int32_t start;
    // Member pointers rather than key codes, so the same direction becomes an arrow key for player
    // 1 and a number pad key for player 2.
    std::vector<int PlayerKeys::*> keys;
    int32_t value;
    const char* text;
  } cases[] = {
      {"disabled", &kP1, 0, {}, 0, "Disabled"},
      {"forward: auto", &kP1, 0, {&PlayerKeys::right}, 1, "Auto"},
      {"auto stays", &kP1, 0, {&PlayerKeys::right, &PlayerKeys::right}, 1, "Auto"},
      {"back: disabled", &kP1, 0, {&PlayerKeys::right, &PlayerKeys::left}, 0, "Disabled"},
      {"player 2 forward", &kP2, 0, {&PlayerKeys::right}, 1, "Auto"},
      {"psx pad from the file", &kP2, 22, {}, 22, "PSX Pad"},
      {"psx pad forward stays", &kP2, 22, {&PlayerKeys::right}, 22, "PSX Pad"},
      {"psx pad back", &kP2, 22, {&PlayerKeys::left}, 0, "Disabled"},
  };
  run->Tap(KEY_F1);
  ExpectTitle("INPUT CONFIG");
  for (const Case& c : cases) {
    const int p = c.player == &kP1 ? 0 : 1;
    // p is copied because it's local to one pass of the loop and is gone when the step runs; c may
    // stay a reference since it refers to the table. Writing the option directly is also how 22
    // gets in, a value the screen itself can't select.
    Check([&, this, p] { o().input[p][1] = c.start; });
    // Each player has a cursor of his own on this page, so the case's own keys move it from item 0
    // to the joystick type and, at the end of the pass, back.
    run->Tap(c.player->down);
    for (auto key : c.keys) run->Tap(c.player->*key);
    Check([&, this, p] {
      EXPECT_EQ(o().input[p][1], c.value) << c.what;
      // No pad here: a type other than 0 shows as unusable.
      const uint16_t colour = c.value == 0 ? kWhite : kUnusable;
      EXPECT_TRUE(run->Shows(c.text, InputValueAt(p, 1).x, InputValueAt(p, 1).y, kFontAlignRight, colour)) << c.what;
      o().input[p][1] = 0;
    });
    run->Tap(c.player->up);
  }
  run->Tap(KEY_ESC);
  run->Tap(KEY_ESC);
  Run();
}

TEST_F(OptionsScreen, JoystickTypeTexts) {
  // Player 2's cursor stays on item 0 throughout, so "Disabled" is expected in grey and each
  // nonzero type in the unusable colour.
  const std::pair<int32_t, const char*> cases[] = {
      {0, "Disabled"},   {1, "Auto"},    {4, "4 button"}, {8, "8 button"}, {20, "Sidewinder"},
      {21, "SNESKey"}, {22, "PSX Pad"}, {23, "N64 Pad"},
  };
  run->Tap(KEY_F1);
  for (const auto& [value, text] : cases) {
    Check([this, value] { o().input[1][1] = value; });
    // Lets a frame go by with the new value before the next step looks at what was drawn.
    run->driver.Idle(1);
    Check([this, value, text] {
      const Spot at = InputValueAt(1, 1);
      EXPECT_TRUE(run->Shows(text, at.x, at.y, kFontAlignRight, value == 0 ? kGrey : kUnusable)) << value;
    });
  }
  // Values without a name show nothing: the line holds only the label.
  for (int32_t value : {2, 9, 24}) {
    Check([this, value] { o().input[1][1] = value; });
    run->driver.Idle(1);
    Check([this, value] {
      const Spot at = InputLabelAt(1, 1);
      // Finding the label first shows that the line was drawn at all; without it the missing value
      // texts below would also pass on an empty screen.
      EXPECT_TRUE(run->Shows("Joystick Type", at.x, at.y, kFontAlignLeft, kGrey)) << value;
      for (const char* text : {"Disabled", "Auto", "2 button", "9 button", "24 button"}) {
        EXPECT_FALSE(run->Shows(text, InputValueAt(1, 1).x, at.y, kFontAlignRight, kUnusable)) << value;
      }
    });
  }
  Check([this] { o().input[1][1] = 0; });
  run->Tap(KEY_ESC);
  run->Tap(KEY_ESC);
  Run();
}

TEST_F(OptionsScreen, InputPageHintsStandInPlayerTwosColumn) {
  run->Tap(KEY_F1);
  ExpectShows("(F1)", InputValueAt(1, 0), ScreenColour(16, 63, 31), "key config hint");
  ExpectShows("(F2)", InputValueAt(1, 2), ScreenColour(16, 63, 31), "pad config hint");
  ExpectShows("(Esc)", InputValueAt(1, 4), ScreenColour(16, 63, 31), "return hint");
  // Checks that the key hint isn't repeated in player 1's column, at x = 152, and that both
  // headings are centred over their columns.
  Check([this] {
    EXPECT_FALSE(run->Shows("(F1)", InputValueAt(0, 0).x, InputValueAt(0, 0).y, kFontAlignRight,
                            ScreenColour(16, 63, 31)));
    EXPECT_TRUE(run->Shows("PLAYER 1", 29 + 65, 47, kFontAlignCenter, ScreenColour(31, 63, 16)));
    EXPECT_TRUE(run->Shows("PLAYER 2", 29 + 195, 47, kFontAlignCenter, ScreenColour(16, 32, 31)));
  });
  run->Tap(KEY_ESC);
  run->Tap(KEY_ESC);
  Run();
}

// ---- Shortcuts ----

TEST_F(OptionsScreen, FunctionKeysOpenPagesAndEscReturns) {
  // Parks the cursor on an item that F1 has nothing to do with, so that its place after the return
  // tells whether the shortcut moved it.
  run->Tap(KEY_DOWN, 3);  // Game Speed
  run->Tap(KEY_F1);
  ExpectTitle("INPUT CONFIG");
  run->Tap(KEY_ESC);
  ExpectTitle("OPTIONS");
  // F1 acted on Input Config: the cursor comes back there.
  Check([this] { EXPECT_TRUE(run->Shows("Input Config", 69, 50 + 13 * 6, kFontAlignLeft, kWhite)); });
  // Right has no effect on Input Config. Had the cursor gone back to Game Speed, the speed would
  // now be 1 instead of 0.
  run->Tap(KEY_RIGHT);
  Check([this] { EXPECT_EQ(o().GameSpeed, 0); });
  run->Tap(KEY_F2);
  ExpectTitle("TEAM MODE CONFIG");
  run->Tap(KEY_ESC);
  ExpectTitle("OPTIONS");
  Check([this] { EXPECT_TRUE(run->Shows("Team Mode Config", 69, 50 + 13 * 7, kFontAlignLeft, kWhite)); });
  // A button on Input Config and Team Mode Config opens them too; a
  // sub-page gives back the cursors it found.
  run->Tap(KEY_UP);
  // Enter works as a button just as player 1's comma does; the two sub-pages are opened here with
  // one each.
  run->Tap(KEY_ENTER);
  ExpectTitle("INPUT CONFIG");
  // Four Downs from item 0 reach item 4, so this return goes through the menu item instead of Esc.
  run->Tap(KEY_DOWN, 4);  // Return to Options
  run->Tap(KEY_COMMA);
  ExpectTitle("OPTIONS");
  Check([this] { EXPECT_TRUE(run->Shows("Input Config", 69, 50 + 13 * 6, kFontAlignLeft, kWhite)); });
  run->Tap(KEY_DOWN);
  run->Tap(KEY_COMMA);
  ExpectTitle("TEAM MODE CONFIG");
  run->Tap(KEY_ESC);
  run->Tap(KEY_ESC);
  Run();
  EXPECT_EQ(KbRepeatGet(), 0) << "leaving sets the repeat flag to 0";
}

TEST_F(OptionsScreen, InputPageOpensTheKeyAndPadScreens) {
  run->Tap(KEY_F1);
  Check([this] { EXPECT_EQ(KbRepeatGet(), 1) << "the screen repeats held keys"; });
  // F1 depends on the page: on the main page it opened the input page, and here it opens the key
  // configuration.
  run->Tap(KEY_F1);
  Check([this] { EXPECT_TRUE(run->Shows("KEY CONFIG", 160, 10, kFontAlignCenter, kWhite)); });
  run->Tap(KEY_ESC);  // Exit of the key screen
  ExpectTitle("INPUT CONFIG");
  // No pad in use: F2 opens nothing.
  run->Tap(KEY_F2);
  ExpectTitle("INPUT CONFIG");
  run->Tap(KEY_ESC);
  run->Tap(KEY_ESC);
  Run();
  // The log is the second witness that the key screen was entered and left, and that the pad
  // screen was never started.
  const std::string log = run->Log();
  EXPECT_NE(log.find("Config keys menu\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Return from config keys menu\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("Config pads menu"), std::string::npos) << log;
}

// ---- Dialogs ----

TEST_F(OptionsScreen, DefaultValuesAsksAndEscAnswersNo) {
  // Moves difficulty off its default of 4, so an Esc wrongly taken as Yes would show up below as 4
  // instead of 3.
  run->Tap(KEY_LEFT);  // Difficulty 3
  run->Tap(KEY_DOWN, 9);
  run->Tap(KEY_COMMA);
  Check([this] {
    EXPECT_TRUE(run->Shows("Confirm", 159, 112, kFontAlignCenter, kWhite));
    EXPECT_TRUE(run->Shows("No", 154, 125, kFontAlignRight, kWhite));
    EXPECT_TRUE(run->Shows("Yes", 164, 125, kFontAlignLeft, kGrey));
  });
  // The question holds the cursor.
  run->Tap(KEY_UP);
  run->Tap(KEY_RIGHT);
  Check([this] {
    EXPECT_TRUE(run->Shows("Yes", 164, 125, kFontAlignLeft, kWhite));
    EXPECT_TRUE(run->Shows("No", 154, 125, kFontAlignRight, kGrey));
  });
  // Esc chooses No, closes and stays.
  run->Tap(KEY_ESC);
  Check([this] {
    EXPECT_FALSE(run->Shows("Confirm", 159, 112, kFontAlignCenter, kWhite));
    EXPECT_EQ(o().Difficulty, 3);
    EXPECT_TRUE(run->Shows("Default Values", 69, 50 + 13 * 10, kFontAlignLeft, kWhite));
  });
  // Yes resets the six values.
  Check([this] {
    o().Life = 200, o().Time = 60, o().GameSpeed = 2, o().WavVolume = 10, o().MidiVolume = 90;
  });
  // Opens the question again; Right selects Yes and the second button press confirms it.
  // Difficulty is still 3 from the start of the test, so all six values have something to reset.
  run->Tap(KEY_COMMA);
  run->Tap(KEY_RIGHT);
  run->Tap(KEY_COMMA);
  Check([this] {
    EXPECT_FALSE(run->Shows("Confirm", 159, 112, kFontAlignCenter, kWhite));
    const GameOptions& g = o();
    EXPECT_EQ(std::vector<int32_t>({g.Difficulty, g.Life, g.Time, g.GameSpeed, g.WavVolume, g.MidiVolume}),
              std::vector<int32_t>({4, 100, 99, 0, 50, 50}));
  });
  run->Tap(KEY_ESC);
  Run();
}

TEST_F(OptionsScreen, SaveAndLoadShowTheirMessageUntilTheCursorMoves) {
  const std::string before = run->Cfg();
  run->Tap(KEY_RIGHT);  // Difficulty 5
  run->Tap(KEY_DOWN, 8);
  run->Tap(KEY_RIGHT);  // Save
  run->Tap(KEY_COMMA);
  // The space after the 5 ends the number, so a longer value that starts with 5 wouldn't match.
  Check([this, before] {
    EXPECT_TRUE(run->Shows("Options Saved", 159, 118, kFontAlignCenter, kWhite));
    EXPECT_NE(run->Cfg(), before);
    EXPECT_NE(run->Cfg().find("Difficulty = 5 "), std::string::npos) << run->Cfg();
  });
  // A button while the message shows closes it.
  run->Tap(KEY_COMMA);
  Check([this] { EXPECT_FALSE(run->Shows("Options Saved", 159, 118, kFontAlignCenter, kWhite)); });
  // The press before this one only closed the message. This one saves again and brings it back,
  // which gives the Down below a message to close.
  run->Tap(KEY_COMMA);
  // Moving the cursor closes it too.
  run->Tap(KEY_DOWN);
  // The same Down has to do both: close the message and move the cursor from item 8 to item 9.
  Check([this] {
    EXPECT_FALSE(run->Shows("Options Saved", 159, 118, kFontAlignCenter, kWhite));
    EXPECT_TRUE(run->Shows("Default Values", 69, 50 + 13 * 10, kFontAlignLeft, kWhite));
  });
  // Load reads the file again.
  run->Tap(KEY_UP);
  run->Tap(KEY_LEFT);  // Load
  // Memory now holds 1 and the file 5, so the 5 checked after loading can only have come from the
  // file.
  Check([this] { o().Difficulty = 1; });
  run->Tap(KEY_COMMA);
  Check([this] {
    EXPECT_TRUE(run->Shows("Options Loaded", 159, 118, kFontAlignCenter, kWhite));
    EXPECT_EQ(o().Difficulty, 5);
  });
  run->Tap(KEY_ESC);  // closes the message
  run->Tap(KEY_ESC);
  Run();
}

// ---- Saving every option ----

std::string Replaced(std::string text, const std::vector<std::pair<std::string, std::string>>& edits) {
  for (const auto& [from, to] : edits) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

TEST_F(OptionsScreen, EveryOptionChangedThenSavedChangesOnlyItsValues) {
  const std::string before = run->Cfg();
  run->Tap(KEY_RIGHT, 3);  // Difficulty 7
  run->Tap(KEY_DOWN);
  run->Tap(KEY_LEFT, 2);  // Life 80
  run->Tap(KEY_DOWN);
  run->Tap(KEY_LEFT, 2);  // Time 60
  run->Tap(KEY_DOWN);
  run->Tap(KEY_LEFT, 4);  // Game Speed -4
  run->Tap(KEY_DOWN);
  run->Tap(KEY_RIGHT, 7);  // Wav 57
  run->Tap(KEY_DOWN);
  run->Tap(KEY_LEFT, 8);  // Midi 42
  // Works from any item and leaves the main cursor on item 7 afterwards. F1 further down moves it
  // to item 6, which is what the later count of two Downs to Load/Save relies on.
  run->Tap(KEY_F2);
  run->Tap(KEY_RIGHT, 3);  // advantage 230
  run->Tap(KEY_DOWN);
  run->Tap(KEY_RIGHT);  // AI keeps fighting
  run->Tap(KEY_ESC);
  run->Tap(KEY_F1);
  run->Tap(KEY_DOWN);
  run->Tap(KEY_RIGHT);  // player 1 Auto (no pad: the flag stays 0)
  // Player 2's own Down and Right, which leave player 1's cursor and type alone.
  run->Tap(KEY_2_PAD);
  run->Tap(KEY_6_PAD);  // player 2 Auto
  run->Tap(KEY_ESC);
  run->Tap(KEY_DOWN, 2);  // Load/Save from Input Config
  run->Tap(KEY_RIGHT);
  run->Tap(KEY_ENTER);
  run->Tap(KEY_ESC);
  run->Tap(KEY_ESC);
  Run();
  // Each value is rewritten in place, the comments keeping their column.
  const std::string want = Replaced(before, {{"Difficulty = 4 ", "Difficulty = 7 "},
                                             {"Life = 100 ", "Life = 80  "},
                                             {"Time = 99 ", "Time = 60 "},
                                             {"GameSpeed = 0  ", "GameSpeed = -4 "},
                                             {"WavVolume = 50 ", "WavVolume = 57 "},
                                             {"MidiVolume = 50 ", "MidiVolume = 42 "},
                                             {"Team.1VS2Life = 200 ", "Team.1VS2Life = 230 "},
                                             {"Team.LoseOnKO = 0 ", "Team.LoseOnKO = 1 "},
                                             {"P1.Joystick.type = 0 ", "P1.Joystick.type = 1 "},
                                             {"P2.Joystick.type = 0\n", "P2.Joystick.type = 1\n"}});
  EXPECT_EQ(run->Cfg(), want);
  // And the options read back from it.
  OptionsDefaults();
  // The defaults were set just before, so each value that differs from its default must have come
  // from the file.
  OptionsRead();
  const GameOptions& g = o();
  EXPECT_EQ(std::vector<int32_t>({g.Difficulty, g.Life, g.Time, g.GameSpeed, g.WavVolume, g.MidiVolume,
                                  g.Team1VS2Life, g.TeamLoseOnKO, g.input[0][1], g.input[1][1]}),
            std::vector<int32_t>({7, 80, 60, -4, 57, 42, 230, 1, 1, 1}));
}

// ---- Pads ----

TEST_F(OptionsScreen, AutoWithoutAPadLeavesThePadsOff) {
  run->Tap(KEY_F1);
  run->Tap(KEY_DOWN);
  run->Tap(KEY_RIGHT);
  // The choice itself is kept as 1 even though installing failed; only the pad flags stay 0.
  Check([this] {
    EXPECT_EQ(o().input[0][1], 1);
    EXPECT_EQ(gGame->p1PadUsed, 0);
    EXPECT_EQ(gGame->p2PadUsed, 0);
    EXPECT_EQ(JoyIsInstalled(), 0);
    EXPECT_EQ(run->joy.installs, 1) << "the driver was asked once";
    const Spot value = InputValueAt(0, 1), label = InputLabelAt(0, 2);
    EXPECT_TRUE(run->Shows("Auto", value.x, value.y, kFontAlignRight, kUnusable));
    EXPECT_TRUE(run->Shows("Joystick Config", label.x, label.y, kFontAlignLeft, kUnusable));
  });
  // With no pad in use the shortcut must leave the page as it is. The log is searched below for
  // both the pad screen and the input setup, and neither may appear.
  run->Tap(KEY_F2);
  ExpectTitle("INPUT CONFIG");
  run->Tap(KEY_ESC);
  run->Tap(KEY_ESC);
  Run();
  EXPECT_EQ(run->Log().find("Config pads menu"), std::string::npos);
  EXPECT_EQ(run->Log().find("Setting up input"), std::string::npos);
}

TEST_F(OptionsScreen, AutoWithAPadInstallsItAndDisabledRemovesIt) {
  // Makes the fake driver's install succeed, with one pad of eight buttons.
  run->joy.installResult = 0;
  run->joy.Pads(1, 8);
  run->Tap(KEY_F1);
  run->Tap(KEY_2_PAD);
  run->Tap(KEY_6_PAD);  // player 2 Auto
  // Setting up the pad copies player 2's buttons from the file set to the active set. Player 1 has
  // no pad in use, so his active buttons hold kPadNone.
  Check([this] {
    EXPECT_EQ(gGame->p2PadUsed, 1);
    EXPECT_EQ(gGame->p1PadUsed, 0);
    EXPECT_EQ(gGame->p2PadType, 1);
    EXPECT_EQ(JoyIsInstalled(), 1);
    EXPECT_EQ(JoyPlayerFlag(), 1);
    EXPECT_EQ(gGame->padKeys[1].key[5], gGame->filePadKeys[1].key[5]);
    EXPECT_EQ(gGame->padKeys[0].key[5], kPadNone);
    const Spot value = InputValueAt(1, 1), label = InputLabelAt(1, 2);
    EXPECT_TRUE(run->Shows("Auto", value.x, value.y, kFontAlignRight, kWhite));
    EXPECT_TRUE(run->Shows("Joystick Config", label.x, label.y, kFontAlignLeft, kGrey));
  });
  // A pad button now arrives as player 2's A: it acts on his cursor.
  run->Tap(KEY_2_PAD);  // Joystick Config
  // The only pad has index 0, yet it belongs to player 2 because he alone uses one.
  run->PadTap(0, 0);
  Check([this] { EXPECT_TRUE(run->Shows("JOYSTICK CONFIG", 160, 10, kFontAlignCenter, kWhite)); });
  run->Tap(KEY_ESC);
  run->Tap(KEY_F2);
  Check([this] { EXPECT_TRUE(run->Shows("JOYSTICK CONFIG", 160, 10, kFontAlignCenter, kWhite)); });
  run->Tap(KEY_ESC);
  // Both pad screens returned to the input page with player 2's cursor on item 2, so one Up puts
  // it on the joystick type before Left disables it.
  run->Tap(KEY_8_PAD);
  run->Tap(KEY_4_PAD);  // Disabled
  Check([this] {
    EXPECT_EQ(gGame->p2PadUsed, 0);
    EXPECT_EQ(JoyIsInstalled(), 0);
    EXPECT_EQ(gGame->padKeys[1].key[5], kPadNone);
  });
  run->Tap(KEY_ESC);
  run->Tap(KEY_ESC);
  Run();
  const std::string log = run->Log();
  EXPECT_NE(log.find("Setting up input\n"), std::string::npos) << log;
  // The two lines must be adjacent: input is set up again as the pad screen is left, with nothing
  // else logged in between.
  EXPECT_NE(log.find("Config pads menu\nSetting up input\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Return from config pads menu\n"), std::string::npos) << log;
}

TEST_F(OptionsScreen, InputDefaultValuesClearsOnlyTheTypeOfThatPlayer) {
  run->joy.installResult = 0;
  run->joy.Pads(1, 8);
  run->Tap(KEY_F1);
  run->Tap(KEY_DOWN);
  run->Tap(KEY_RIGHT);
  run->Tap(KEY_2_PAD);
  run->Tap(KEY_6_PAD);
  // Two Downs from the joystick type, item 1, reach item 3 in player 1's column.
  run->Tap(KEY_DOWN, 2);  // Default Values
  run->Tap(KEY_COMMA);
  // Only the option value is reset. Player 1's pad flag therefore still says 1 while his type
  // already says 0.
  Check([this] {
    EXPECT_EQ(o().input[0][1], 0);
    EXPECT_EQ(o().input[1][1], 1);
    // The pads are not set up again.
    EXPECT_EQ(gGame->p1PadUsed, 1);
    EXPECT_EQ(JoyIsInstalled(), 1);
  });
  run->Tap(KEY_ESC);
  run->Tap(KEY_ESC);
  Run();
}

TEST_F(OptionsScreen, PsxPadButtonElevenIsEsc) {
  run->joy.installResult = 0;
  run->joy.Pads(1, 12);
  run->Tap(KEY_F1);
  run->Tap(KEY_DOWN);
  run->Tap(KEY_RIGHT);
  // Set directly because the screen only offers Auto, and button eleven counts as Esc for this
  // type.
  Check([this] { gGame->p1PadType = 22; });
  // Button codes follow the four stick directions, so button index 0 is code 5 and index 6 is code
  // 11.
  run->PadTap(0, 6);  // pad code 11: Esc on the input page
  ExpectTitle("OPTIONS");
  run->PadTap(0, 6);  // and on the main page it leaves
  Run();
}

// ---- Sounds ----

TEST_F(OptionsScreen, TheMotifsOptionSoundsPlay) {
  // Has to stay alive until the last check, as the counting lambdas below read its voices through
  // a reference.
  SndFakeInstalled sound;
  SndGameConfigSet(SndGameConfig{});
  auto sample = [](int number) { return SndArchiveGet(gGame->systemSounds, 140, number); };
  ASSERT_NE(sample(2), nullptr);
  const OptionInfo& info = gGame->optionInfo;
  // Packs group and number into one comparison: 140 * 100 + 0 = 14000.
  EXPECT_EQ(info.cursorMoveSnd.group * 100 + info.cursorMoveSnd.number, 14000);
  // Voices are never finished here: each play keeps one.
  auto plays = [&sound](const SAMPLE* s) {
    int n = 0;
    for (const SndFakeVoice& v : sound.fake.voices) n += v.used && v.sample == s;
    return n;
  };
  using Plays = std::array<int, 3>;
  // Counts accumulate over the whole test in the order move, done, cancel, so each check also
  // proves that the other two sounds stayed silent.
  auto all = [&] { return Plays{plays(sample(0)), plays(sample(1)), plays(sample(2))}; };
  run->Tap(KEY_DOWN);
  Check([&] { EXPECT_EQ(all(), (Plays{1, 0, 0})) << "cursor move"; });
  run->Tap(KEY_F2);
  Check([&] { EXPECT_EQ(all(), (Plays{1, 1, 0})) << "cursor done"; });
  run->Tap(KEY_ESC);
  Check([&] { EXPECT_EQ(all(), (Plays{1, 1, 1})) << "cancel"; });
  run->Tap(KEY_ESC);
  Run();
  // Checked after Run, since the Esc that plays this second cancel sound also ends the script.
  EXPECT_EQ(all(), (Plays{1, 1, 2})) << "leaving";
}

// ---- What does not act ----

TEST_F(OptionsScreen, IdleFramesAndTheTwelfthSlotDoNotAct) {
  // Slot 12 of a built-in set is no button here, even with a key in it.
  gGame->defaultKeys[0].key[12] = 16;  // Q
  // Puts the cursor on the item that leaves the screen. If Q counted as a button, the screen would
  // end there and the title check after it would never be reached.
  run->Tap(KEY_UP);  // Return to Main Menu
  run->driver.Idle(60);
  run->Tap(KEY_Q);
  ExpectTitle("OPTIONS");
  // A real button on the same item does leave, so the Q before it had every chance to act.
  run->Tap(KEY_COMMA);
  Run();
  EXPECT_GT(run->driver.frame(), 60);
}

TEST_F(OptionsScreen, FramesWaitForTheTimerUnlessSpeedUp) {
  // Each frame takes the one frame its three ticks made due.
  run->driver.Idle(5);
  // One and not a growing number: a frame that failed to use up its due count would let it pile up
  // over the idle frames.
  Check([] { EXPECT_EQ(Timer().framesDue.load(), 1); });
  run->Tap(KEY_ESC);
  Run();
  EXPECT_EQ(Timer().frameRate, 60);
  // With speed-up no frame is waited for: no tick at all.
  gGame->speedup = 1;
  // Stops the fake from supplying ticks, so a screen that still waited for the timer would have
  // nothing to release it.
  run->driver.perFrame = nullptr;
  // The first Run has used up its script, so the second opening of the screen needs its own Esc.
  run->Tap(KEY_ESC);
  Run();
  EXPECT_EQ(Timer().framesDue.load(), 0);
}

}  // namespace
