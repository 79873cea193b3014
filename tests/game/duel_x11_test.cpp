// A walk and a jab typed at the keyboard: under X11 (Xvfb when headless) the
// X test extension presses player 1's default keys in a 320x240 window, the
// keyboard layer and the input engine take them, and the codes go into the
// match input ring, from which the duel's logic tick hands them to Brakka's
// command buffer through his key configuration. He walks up to Liora and his jab hits her, tick for
// tick as the same exchange does from a script. Skipped without a display.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/cmd-buf.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/init.h"
#include "game/p-make.h"
#include "lib/gfx.h"
#include "lib/input-lb.h"
#include "lib/kbll-lib.h"
#include "platform/driver-map.h"
#include "lib/util.h"
#include "support/duel-driver.h"
#include "support/poll-until.h"
#include "support/x11-keys.h"

namespace {

bool HaveDisplay() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }

// Player 1's default keys: the right arrow is forward facing right, L is x.
constexpr int32_t kCodeRight = 0xCD, kCodeX = 0x26;
constexpr int32_t kWalkTicks = 12;
constexpr int32_t kTicksAfter = 60;

struct Fed {
  int32_t tick;
  int32_t code;
};

class DuelX11Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!HaveDisplay()) return;
    windowUp = install_allegro(SYSTEM_AUTODETECT, &errno, atexit) == 0 && GfxInit() == 1 &&
               GfxSetMode(kGfxDXWN, 320, 240, 16) == 1;
  }
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY";
    if (!FileExists((DuelRunDir() + "/data/common.cns").c_str())) GTEST_SKIP() << "no built content";
    ASSERT_TRUE(windowUp) << allegro_error;
    ASSERT_TRUE(keys.Ready()) << "no X test extension";
    KbBackendSet(nullptr);
    ASSERT_EQ(KbInstall(), 1);
    KbSetModeAndFlush(2);
    KbSetRepeat(0, 0);
    KbPressesOnlySet(0);
    ASSERT_EQ(InputInit(), 1);
    ASSERT_TRUE(keys.Focus());
    InputClear();
  }
  void TearDown() override {
    InputShutdown();
    KbRemove();
    KbSetRepeat(0, 1);
    KbPressesOnlySet(1);
  }

  // Waits for the input engine's next code.
  int32_t Next() {
    int32_t code = -1;
    PollUntil([&] {
      if (!InputHasEvent()) return false;
      code = InputRead();
      return true;
    });
    return code;
  }

  static inline bool windowUp = false;
  X11Keys keys;
};

DuelOptions Fighting() {
  DuelOptions options;
  options.fightFromStart = true;
  return options;
}

// Both duels start the same way: Brakka 70 pixels from Liora.
bool Start(Duel& duel, std::string* error) {
  if (!duel.ready()) {
    *error = duel.error();
    return false;
  }
  duel.p1->pos[0] = 125.0f;
  duel.p2->pos[0] = 195.0f;
  return true;
}

TEST_F(DuelX11Test, AWalkAndAJabTypedAtTheKeyboardPlayAsTheScript) {
  std::string error;
  std::vector<Fed> fed;
  std::vector<std::string> trace;
  {
    // One game-state record at a time: the typed duel ends before the
    // scripted one starts.
    Duel typed(Fighting());
    ASSERT_TRUE(Start(typed, &error)) << error;
    ASSERT_EQ(typed.p1->keyConfig, &gGame->defaultKeys[0]);
    auto feed = [&](int32_t code) {
      ASSERT_GE(code, 0) << "no key arrived";
      typed.PushCode(code);
      fed.push_back({typed.tick(), code});
    };
    auto tick = [&](int32_t n) {
      for (int32_t i = 0; i < n; ++i) {
        typed.Tick();
        trace.push_back(typed.TraceLine(typed.p1) + " | " + typed.TraceLine(typed.p2));
      }
    };
    tick(3);
    ASSERT_TRUE(keys.Down("Right"));
    feed(Next());
    tick(kWalkTicks);
    ASSERT_TRUE(keys.Up("Right"));
    feed(Next());
    tick(3);
    ASSERT_TRUE(keys.Tap("l"));
    feed(Next());
    feed(Next());
    tick(kTicksAfter);
    ASSERT_EQ(fed.size(), 4u);
    EXPECT_EQ(fed[0].code, kCodeRight);
    EXPECT_EQ(fed[1].code, kCodeRight + kInputRelease);
    EXPECT_EQ(fed[2].code, kCodeX);
    EXPECT_EQ(fed[3].code, kCodeX + kInputRelease);
    EXPECT_GT(typed.p1->pos[0], 145.0f) << "he walked";
    EXPECT_LT(typed.p2->life, typed.p2->lifeMax) << "the jab hit";
    EXPECT_EQ(typed.Warnings(), "");
  }

  // The same exchange from a script: the same events at the same ticks.
  std::string text;
  for (const Fed& f : fed) {
    const bool release = f.code & kInputRelease;
    const char* button = (f.code & ~kInputRelease) == kCodeRight ? "right" : "x";
    text += std::to_string(f.tick) + " 1 " + (release ? "release " : "press ") + button + "\n";
  }
  std::vector<DuelInput> script;
  ASSERT_TRUE(DuelScriptParse(text, &script, &error)) << error;
  Duel scripted(Fighting());
  ASSERT_TRUE(Start(scripted, &error)) << error;
  scripted.SetScript(script);
  for (size_t t = 0; t < trace.size(); ++t) {
    scripted.Tick();
    ASSERT_EQ(scripted.TraceLine(scripted.p1) + " | " + scripted.TraceLine(scripted.p2), trace[t]) << "tick " << t;
  }
}

}  // namespace
