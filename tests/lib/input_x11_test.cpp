// Keys typed into the real window under X11 (Xvfb when headless) through the
// X test extension reach the keyboard layer and the input engine through
// Allegro's keyboard driver. Skipped without a display.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "lib/gfx.h"
#include "lib/input-lb.h"
#include "lib/joy-lib.h"
#include "lib/kbll-lib.h"
#include "platform/driver-map.h"
#include "support/poll-until.h"
#include "support/x11-keys.h"

namespace {

using std::chrono::seconds;

bool HaveDisplay() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }

constexpr int kMarker = kKbCodeF1;

class InputX11Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!HaveDisplay()) return;
    windowUp = install_allegro(SYSTEM_AUTODETECT, &errno, atexit) == 0 && GfxInit() == 1 &&
               GfxSetMode(kGfxDXWN, 320, 240, 16) == 1;
  }
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY";
    ASSERT_TRUE(windowUp) << allegro_error;
    ASSERT_TRUE(keys.Ready()) << "no X test extension";
    KbBackendSet(nullptr);
    ASSERT_EQ(KbInstall(), 1);
    // As start-up leaves the layer.
    KbSetModeAndFlush(2);
    KbSetRepeat(0, 0);
    KbPressesOnlySet(0);
    ASSERT_EQ(InputInit(), 1);
    ASSERT_TRUE(keys.Focus());
    ASSERT_TRUE(Settle());
    KbPauseSet(0);
  }
  void TearDown() override {
    InputShutdown();
    KbRemove();
    KbSetRepeat(0, 1);
    KbPressesOnlySet(1);
    KbPauseSet(0);
  }

  // Taps the marker key and waits until it has come through both queues, so
  // every key sent before it has been handled; what came before it is
  // collected.
  bool Settle(std::vector<int>* keyboard = nullptr, std::vector<int>* input = nullptr) {
    if (!keys.Tap("F1")) return false;
    std::vector<int> kb, in;
    auto ends = [](const std::vector<int>& codes, int press, int release) {
      return codes.size() >= 2 && codes[codes.size() - 2] == press && codes.back() == release;
    };
    const bool seen = PollUntil([&] {
      while (KbHasKey()) kb.push_back(KbRead());
      while (InputHasEvent()) in.push_back(InputRead());
      return ends(kb, kMarker, kMarker + kKbRelease) && ends(in, kMarker, kMarker + kInputRelease);
    });
    if (!seen) return false;
    kb.resize(kb.size() - 2);
    in.resize(in.size() - 2);
    if (keyboard) *keyboard = kb;
    if (input) *input = in;
    return true;
  }

  static inline bool windowUp = false;
  X11Keys keys;
};

// A Pause press and release within one frame sets the flag; a second tap
// clears it. Neither reaches a queue.
TEST_F(InputX11Test, PauseTapsToggleTheFlag) {
  for (const int paused : {1, 0}) {
    ASSERT_TRUE(keys.Tap("Pause"));
    std::vector<int> keyboard, input;
    ASSERT_TRUE(Settle(&keyboard, &input));
    EXPECT_EQ(KbPauseGet(), paused);
    EXPECT_EQ(KbKeyDown(kKbCodePause), 0);
    EXPECT_TRUE(keyboard.empty());
    EXPECT_TRUE(input.empty());
  }
}

// The X server repeats a held key; a held Pause still toggles once.
TEST_F(InputX11Test, PauseHeldForASecondTogglesOnce) {
  ASSERT_TRUE(keys.Down("Pause"));
  EXPECT_TRUE(PollUntil([] { return KbKeyDown(kKbCodePause) == 1; }));
  EXPECT_EQ(KbPauseGet(), 1);
  std::this_thread::sleep_for(seconds(1));
  ASSERT_TRUE(keys.Up("Pause"));
  std::vector<int> keyboard, input;
  ASSERT_TRUE(Settle(&keyboard, &input));
  EXPECT_EQ(KbPauseGet(), 1);
  EXPECT_EQ(KbKeyDown(kKbCodePause), 0);
  EXPECT_TRUE(keyboard.empty());
  EXPECT_TRUE(input.empty());
}

// With the repeat flag at 0, a key held for a second queues one press and
// one release, and is held in between.
TEST_F(InputX11Test, KeyHeldForASecondQueuesOnePressAndOneRelease) {
  ASSERT_TRUE(keys.Down("a"));
  EXPECT_TRUE(PollUntil([] { return KbKeyDown(30) == 1 && InputHeldGet(30) == kInputHeldKeyboard; }));
  std::this_thread::sleep_for(seconds(1));
  ASSERT_TRUE(keys.Up("a"));
  std::vector<int> keyboard, input;
  ASSERT_TRUE(Settle(&keyboard, &input));
  EXPECT_EQ(keyboard, (std::vector<int>{30, 30 + kKbRelease}));
  EXPECT_EQ(input, (std::vector<int>{30, 30 + kInputRelease}));
  EXPECT_EQ(KbKeyDown(30), 0);
  EXPECT_EQ(InputHeldGet(30), 0);
}

// The same hold with key repeat on repeats the press: the hold above did
// make the X server repeat.
TEST_F(InputX11Test, KeyHeldWithRepeatOnRepeats) {
  KbSetRepeat(250, 33);
  ASSERT_TRUE(keys.Hold("a", seconds(1)));
  std::vector<int> keyboard, input;
  ASSERT_TRUE(Settle(&keyboard, &input));
  ASSERT_GE(keyboard.size(), 3u);
  EXPECT_EQ(keyboard.front(), 30);
  EXPECT_EQ(keyboard.back(), 30 + kKbRelease);
  for (size_t i = 0; i + 1 < keyboard.size(); ++i) EXPECT_EQ(keyboard[i], 30) << i;
  // The engine queues only the changes of the held state.
  EXPECT_EQ(input, (std::vector<int>{30, 30 + kInputRelease}));
}

TEST_F(InputX11Test, ModifiersAndExtendedKeys) {
  for (const char* key : {"Alt_L", "Return", "Left", "KP_Enter", "Control_R"}) ASSERT_TRUE(keys.Tap(key)) << key;
  std::vector<int> keyboard;
  ASSERT_TRUE(Settle(&keyboard));
  EXPECT_EQ(keyboard, (std::vector<int>{56, 56 + kKbRelease, 28, 28 + kKbRelease, 203, 203 + kKbRelease, 156,
                                        156 + kKbRelease, 157, 157 + kKbRelease}));
}

// Allegro's joystick driver on a machine without a pad.
TEST_F(InputX11Test, NoPadNoPadLayer) {
  JoyBackendSet(nullptr);
  if (JoyInstall(1, 0) != 0) GTEST_SKIP() << "this machine has a pad";
  EXPECT_EQ(JoyIsInstalled(), 0);
  EXPECT_EQ(JoyPoll(), 0);
}

}  // namespace
