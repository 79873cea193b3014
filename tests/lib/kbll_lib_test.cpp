// The keyboard layer through a fake Allegro keyboard: the callback's
// translation of every Allegro key, the key-state table, the pause flag, the
// keyboard ring and its switches, the key names, detaching and re-attaching.
#include <allegro.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lib/input-lb.h"
#include "lib/kbll-lib.h"
#include "support/input-fake.h"

namespace {

// Every Allegro 4.4 key that the layer reads, by name, with its code.
const std::vector<std::pair<int, int>> kKeyCodes = {
    {KEY_A, 30}, {KEY_B, 48}, {KEY_C, 46}, {KEY_D, 32}, {KEY_E, 18}, {KEY_F, 33}, {KEY_G, 34},
    {KEY_H, 35}, {KEY_I, 23}, {KEY_J, 36}, {KEY_K, 37}, {KEY_L, 38}, {KEY_M, 50}, {KEY_N, 49},
    {KEY_O, 24}, {KEY_P, 25}, {KEY_Q, 16}, {KEY_R, 19}, {KEY_S, 31}, {KEY_T, 20}, {KEY_U, 22},
    {KEY_V, 47}, {KEY_W, 17}, {KEY_X, 45}, {KEY_Y, 21}, {KEY_Z, 44},
    {KEY_0, 11}, {KEY_1, 2}, {KEY_2, 3}, {KEY_3, 4}, {KEY_4, 5}, {KEY_5, 6}, {KEY_6, 7},
    {KEY_7, 8}, {KEY_8, 9}, {KEY_9, 10},
    {KEY_0_PAD, 82}, {KEY_1_PAD, 79}, {KEY_2_PAD, 80}, {KEY_3_PAD, 81}, {KEY_4_PAD, 75},
    {KEY_5_PAD, 76}, {KEY_6_PAD, 77}, {KEY_7_PAD, 71}, {KEY_8_PAD, 72}, {KEY_9_PAD, 73},
    {KEY_F1, 59}, {KEY_F2, 60}, {KEY_F3, 61}, {KEY_F4, 62}, {KEY_F5, 63}, {KEY_F6, 64},
    {KEY_F7, 65}, {KEY_F8, 66}, {KEY_F9, 67}, {KEY_F10, 68}, {KEY_F11, 87}, {KEY_F12, 88},
    {KEY_ESC, 1}, {KEY_TILDE, 41}, {KEY_MINUS, 12}, {KEY_EQUALS, 13}, {KEY_BACKSPACE, 14}, {KEY_TAB, 15},
    {KEY_OPENBRACE, 26}, {KEY_CLOSEBRACE, 27}, {KEY_ENTER, 28}, {KEY_COLON, 39}, {KEY_QUOTE, 40},
    {KEY_BACKSLASH, 43}, {KEY_COMMA, 51}, {KEY_STOP, 52}, {KEY_SLASH, 53}, {KEY_SPACE, 57},
    {KEY_INSERT, 210}, {KEY_DEL, 211}, {KEY_HOME, 199}, {KEY_END, 207}, {KEY_PGUP, 201}, {KEY_PGDN, 209},
    {KEY_LEFT, 203}, {KEY_RIGHT, 205}, {KEY_UP, 200}, {KEY_DOWN, 208},
    {KEY_SLASH_PAD, 181}, {KEY_ASTERISK, 55}, {KEY_MINUS_PAD, 74}, {KEY_PLUS_PAD, 78},
    {KEY_DEL_PAD, 83}, {KEY_ENTER_PAD, 156}, {KEY_PAUSE, 222},
    {KEY_LSHIFT, 42}, {KEY_RSHIFT, 54}, {KEY_LCONTROL, 29}, {KEY_RCONTROL, 157}, {KEY_ALT, 56},
    {KEY_ALTGR, 184}, {KEY_SCRLOCK, 70}, {KEY_NUMLOCK, 69}, {KEY_CAPSLOCK, 58},
};

int ExpectedCode(int index) {
  for (const auto& [key, code] : kKeyCodes) {
    if (key == index) return code;
  }
  return 0;
}

struct Change {
  int code, pressed;
  bool operator==(const Change&) const = default;
};
std::vector<Change> gChanges;
void RecordChange(int32_t code, int32_t pressed) { gChanges.push_back({code, pressed}); }

std::vector<int> DrainRing() {
  std::vector<int> codes;
  while (KbHasKey()) codes.push_back(KbRead());
  return codes;
}

std::vector<int> KeyStates() {
  std::vector<int> states;
  for (int code = 0; code < kKbStateSize; ++code) states.push_back(KbKeyDown(code));
  return states;
}

class KbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gChanges.clear();
    ASSERT_EQ(KbInstall(), 1);
    KbPressesOnlySet(0);
    ASSERT_EQ(KbSetCallback(RecordChange), 1);
  }
  void TearDown() override { gChanges.clear(); }
  KbFake fake;
};

TEST_F(KbTest, EveryAllegroKeyTranslatesToItsCode) {
  std::set<int> codes;
  for (int index = 0; index < KEY_MAX; ++index) {
    EXPECT_EQ(KbTranslate(index), ExpectedCode(index)) << "Allegro key " << index;
    if (KbTranslate(index)) {
      EXPECT_TRUE(codes.insert(KbTranslate(index)).second) << "two keys share one code";
    }
  }
  EXPECT_EQ(codes.size(), kKeyCodes.size());
  EXPECT_EQ(KbTranslate(KEY_MAX), 0);
  EXPECT_EQ(KbTranslate(-1), 0);
}

// Each key the layer reads: the press and the release change the key-state
// entry, reach the ring and the change callback, and touch no other key.
TEST_F(KbTest, EveryKeyIsQueuedAndReportedOnPressAndRelease) {
  for (const auto& [index, code] : kKeyCodes) {
    if (code == kKbCodePause) continue;
    gChanges.clear();
    KbLowLevelCallback(index);
    EXPECT_EQ(KbKeyDown(code), 1) << code;
    std::vector<int> downs = KeyStates();
    downs[code] = 0;
    EXPECT_EQ(downs, std::vector<int>(kKbStateSize, 0)) << code;
    KbLowLevelCallback(index | 0x80);
    EXPECT_EQ(KbKeyDown(code), 0) << code;
    EXPECT_EQ(DrainRing(), (std::vector<int>{code, code + kKbRelease})) << code;
    EXPECT_EQ(gChanges, (std::vector<Change>{{code, 1}, {code, 0}})) << code;
  }
}

// Print Screen, the Windows keys, Menu, the national keys and the indices
// Allegro leaves unused translate to 0 and change nothing at all.
TEST_F(KbTest, KeysThatTranslateToZeroChangeNothing) {
  KbLowLevelCallback(KEY_A);  // something down, so a stray clear would show
  DrainRing();
  gChanges.clear();
  const std::vector<int> before = KeyStates();
  for (int index = 0; index < 128; ++index) {
    if (ExpectedCode(index)) continue;
    KbLowLevelCallback(index);
    KbLowLevelCallback(index | 0x80);
  }
  EXPECT_EQ(KeyStates(), before);
  EXPECT_FALSE(KbHasKey());
  EXPECT_TRUE(gChanges.empty());
  EXPECT_EQ(KbPauseGet(), 0);
}

// One physical press toggles the flag once: the release only lifts the key,
// and an autorepeat of the held key does nothing. Nothing is queued and the
// change callback never hears of Pause.
TEST_F(KbTest, PauseTogglesOncePerPhysicalPress) {
  struct Row {
    int event;
    int pause, down;
  };
  const Row rows[] = {
      {KEY_PAUSE, 1, 1},          // press: paused
      {KEY_PAUSE, 1, 1},          // autorepeat while held
      {KEY_PAUSE | 0x80, 1, 0},   // release: still paused
      {KEY_PAUSE | 0x80, 1, 0},   // a second release changes nothing
      {KEY_PAUSE, 0, 1},          // next press: running again
      {KEY_PAUSE | 0x80, 0, 0},
  };
  for (const int repeat : {0, 1}) {
    KbSetRepeat(0, repeat);
    KbPauseSet(0);
    int step = 0;
    for (const Row& row : rows) {
      KbLowLevelCallback(row.event);
      EXPECT_EQ(KbPauseGet(), row.pause) << "repeat " << repeat << " step " << step;
      EXPECT_EQ(KbKeyDown(kKbCodePause), row.down) << "repeat " << repeat << " step " << step;
      ++step;
    }
  }
  EXPECT_FALSE(KbHasKey());
  EXPECT_TRUE(gChanges.empty());
}

TEST_F(KbTest, TheGameSetsAndClearsThePauseFlag) {
  KbPauseSet(1);
  EXPECT_EQ(KbPauseGet(), 1);
  KbLowLevelCallback(KEY_PAUSE);
  EXPECT_EQ(KbPauseGet(), 0);
  KbPauseSet(0);
  KbLowLevelCallback(KEY_PAUSE | 0x80);
  EXPECT_EQ(KbPauseGet(), 0);
}

TEST_F(KbTest, PressesOnlySwitchKeepsReleasesOutOfTheRing) {
  KbPressesOnlySet(1);
  KbLowLevelCallback(KEY_Z);
  KbLowLevelCallback(KEY_Z | 0x80);
  EXPECT_EQ(KbKeyDown(44), 0);
  EXPECT_EQ(DrainRing(), std::vector<int>{44});
  EXPECT_EQ(gChanges, (std::vector<Change>{{44, 1}, {44, 0}}));
  KbPressesOnlySet(0);
  KbLowLevelCallback(KEY_Z);
  KbLowLevelCallback(KEY_Z | 0x80);
  EXPECT_EQ(DrainRing(), (std::vector<int>{44, 44 + kKbRelease}));
}

// With the repeat flag at 0 a press of a key that is already down (an
// autorepeat) queues nothing and calls nothing; with it at 1 it repeats.
TEST_F(KbTest, RepeatFlagDecidesWhetherAutorepeatsCount) {
  KbSetRepeat(0, 0);
  KbLowLevelCallback(KEY_UP);
  KbLowLevelCallback(KEY_UP);
  KbLowLevelCallback(KEY_UP);
  KbLowLevelCallback(KEY_UP | 0x80);
  EXPECT_EQ(DrainRing(), (std::vector<int>{200, 200 + kKbRelease}));
  EXPECT_EQ(gChanges, (std::vector<Change>{{200, 1}, {200, 0}}));
  gChanges.clear();
  KbSetRepeat(250, 33);
  KbLowLevelCallback(KEY_UP);
  KbLowLevelCallback(KEY_UP);
  EXPECT_EQ(DrainRing(), (std::vector<int>{200, 200}));
  EXPECT_EQ(gChanges, (std::vector<Change>{{200, 1}, {200, 1}}));
}

// The ring keeps 255 codes. A full ring skips the new code (the writer never
// moves the read index), and the count says so.
TEST_F(KbTest, FullRingSkipsNewCodesAndCountsThem) {
  for (int i = 0; i < 300; ++i) {
    KbLowLevelCallback(i % 2 ? KEY_B | 0x80 : KEY_B);
  }
  std::vector<int> codes = DrainRing();
  ASSERT_EQ(codes.size(), 255u);
  EXPECT_EQ(codes.front(), 48);
  EXPECT_EQ(codes.back(), 48);  // the 255th code, a press
  const KbRingCounts counts = KbRingCountsGet();
  EXPECT_EQ(counts.offered, 300);
  EXPECT_EQ(counts.skipped, 45);
  EXPECT_EQ(counts.flushed, 0);
  KbLowLevelCallback(KEY_C);
  EXPECT_EQ(DrainRing(), std::vector<int>{46});
}

TEST_F(KbTest, FlushAndModeEmptyTheRing) {
  KbLowLevelCallback(KEY_Q);
  KbLowLevelCallback(KEY_W);
  KbFlush();
  EXPECT_FALSE(KbHasKey());
  EXPECT_EQ(KbRingCountsGet().flushed, 2);
  KbLowLevelCallback(KEY_E);
  KbSetModeAndFlush(2);
  EXPECT_EQ(KbModeGet(), 2);
  EXPECT_FALSE(KbHasKey());
  EXPECT_EQ(KbKeyDown(16), 1);  // flushing the ring leaves the keys down
}

TEST_F(KbTest, InstallAndRemoveDriveAllegro) {
  EXPECT_EQ(fake.installs, 1);
  EXPECT_EQ(fake.lowLevel, KbLowLevelCallback);
  EXPECT_EQ(KbInstall(), 0);
  EXPECT_EQ(fake.installs, 1);
  KbLowLevelCallback(KEY_ESC);
  KbRemove();
  EXPECT_EQ(fake.removes, 1);
  EXPECT_EQ(fake.leds, -1);
  EXPECT_EQ(KbIsInstalled(), 0);
  EXPECT_EQ(KbKeyDown(1), 0);
  EXPECT_FALSE(KbHasKey());
  EXPECT_EQ(KbRead(), 0);
  EXPECT_EQ(KbSetCallback(RecordChange), 1);  // the slot was given back
  KbRemove();
  EXPECT_EQ(fake.removes, 1);
  // Repeat off before installing: the layer switches Allegro's repeat off.
  KbSetRepeat(0, 0);
  fake.rateCalls = 0;
  ASSERT_EQ(KbInstall(), 1);
  EXPECT_EQ(fake.rateCalls, 1);
  EXPECT_EQ(fake.ratePeriod, 0);
}

TEST_F(KbTest, SettingsReachAllegro) {
  struct RateRow {
    int delay, period, rateDelay, ratePeriod, repeat;
  };
  for (const RateRow& row : {RateRow{250, 33, 250, 33, 1}, RateRow{500, 0, 0, 0, 0}, RateRow{0, 10, 0, 10, 1}}) {
    KbSetRepeat(row.delay, row.period);
    EXPECT_EQ(fake.rateDelay, row.rateDelay);
    EXPECT_EQ(fake.ratePeriod, row.ratePeriod);
    EXPECT_EQ(KbRepeatGet(), row.repeat);
  }
  struct LedRow {
    int bits, leds;
  };
  for (const LedRow& row : {LedRow{0, 0}, LedRow{1, KB_SCROLOCK_FLAG}, LedRow{2, KB_NUMLOCK_FLAG},
                            LedRow{4, KB_CAPSLOCK_FLAG}, LedRow{7, 0x700}, LedRow{8, 0}, LedRow{-1, 0x700}}) {
    KbSetLeds(row.bits);
    EXPECT_EQ(fake.leds, row.leds) << row.bits;
  }
  KbSetLedMode(1);
  EXPECT_EQ(fake.ledFlag, 1);
  KbSetLedMode(2);
  EXPECT_EQ(fake.ledFlag, 0);
}

TEST_F(KbTest, OneChangeCallbackSlot) {
  EXPECT_EQ(KbSetCallback(RecordChange), 0);
  KbClearCallback();
  KbLowLevelCallback(KEY_F1);
  EXPECT_TRUE(gChanges.empty());
  EXPECT_EQ(KbSetCallback(RecordChange), 1);
}

// A key released while the callback was detached: re-attaching clears its
// entry and queues the release; the held-state table follows only at the
// next refresh. A key pressed meanwhile is queued as a press.
TEST_F(KbTest, RehookCatchesUpWithKeysChangedWhileDetached) {
  KbClearCallback();
  ASSERT_EQ(InputInit(), 1);
  fake.Press(KEY_X);
  fake.Press(KEY_CAPSLOCK);
  EXPECT_EQ(InputHeldGet(45), kInputHeldKeyboard);
  DrainRing();
  KbUnhook();
  EXPECT_EQ(fake.lowLevel, nullptr);
  fake.Release(KEY_X);
  fake.Release(KEY_CAPSLOCK);
  fake.Press(KEY_LEFT);
  EXPECT_EQ(KbKeyDown(45), 1);
  KbRehook();
  EXPECT_EQ(fake.lowLevel, KbLowLevelCallback);
  EXPECT_EQ(KbKeyDown(45), 0);
  EXPECT_EQ(KbKeyDown(58), 0);
  EXPECT_EQ(KbKeyDown(203), 1);
  EXPECT_EQ(DrainRing(), (std::vector<int>{45 + kKbRelease, 203, 58 + kKbRelease}));
  EXPECT_EQ(InputHeldGet(45), kInputHeldKeyboard);
  EXPECT_EQ(InputHeldGet(203), 0);
  InputRefreshStates();
  EXPECT_EQ(InputHeldGet(45), 0);
  EXPECT_EQ(InputHeldGet(58), 0);
  EXPECT_EQ(InputHeldGet(203), kInputHeldKeyboard);
  fake.Release(KEY_LEFT);
  EXPECT_EQ(InputHeldGet(203), 0);
}

TEST(KbKeyNames, NamesByCode) {
  struct Row {
    int code;
    const char* name;
  };
  const Row rows[] = {
      {0, "Nul"},         {1, "Esc"},          {11, "0"},          {13, "+"},
      {28, "Enter"},      {29, "LeftCtrl"},    {39, ";"},          {40, "\""},
      {41, "~"},          {43, "\\"},          {54, "RightShift"}, {55, "Pad *"},
      {57, "SpaceBar"},   {70, "ScrollLock"},  {83, "Pad ."},      {84, ""},
      {88, "F12"},        {156, "Pad Enter"},  {157, "RightCtrl"}, {181, "Pad /"},
      {184, "RightAlt"},  {201, "PgUp"},       {202, ""},          {211, "Delete"},
      {222, ""},          {255, ""},           {0x100 + 30, "A"},  {0x100 + 222, ""},
  };
  for (const Row& row : rows) EXPECT_STREQ(KbKeyName(row.code), row.name) << row.code;
  // Every code a key can produce has a name, Pause alone excepted.
  for (const auto& [index, code] : kKeyCodes) {
    if (code != kKbCodePause) {
      EXPECT_STRNE(KbKeyName(code), "") << code;
    }
  }
}

}  // namespace
