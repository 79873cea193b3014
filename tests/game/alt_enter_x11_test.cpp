// Alt+Enter and the switch between window and full screen in a real X11
// window (Xvfb when headless): what is tried, what the log says, what is
// consumed, and that a failed switch leaves the configured window working.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "game/common.h"
#include "game/game-state.h"
#include "game/init.h"
#include "lib/gfx.h"
#include "lib/kbll-lib.h"
#include "lib/log.h"
#include "lib/pal-lib.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "platform/driver-map.h"
#include "support/game-fixture.h"
#include "support/gfx-fixture.h"
#include "support/input-fake.h"
#include "support/poll-until.h"
#include "support/x11-capture.h"
#include "support/x11-keys.h"

namespace {

bool HaveDisplay() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }

bool IsRed(const WindowRgb& c) { return c.r >= 240 && c.g < 16 && c.b < 16; }

class AltEnter : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Once per process: the typed tests' suite comes here again.
    if (HaveDisplay() && !allegroUp) allegroUp = install_allegro(SYSTEM_AUTODETECT, &errno, atexit) == 0;
  }
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY";
    ASSERT_TRUE(allegroUp);
    game = std::make_unique<GameFixture>();
    kb = std::make_unique<KbFake>();
    ASSERT_EQ(KbInstall(), 1);
    ASSERT_EQ(GfxInit(), 1);
    PalGlobalReset();
    Configure(kGfxDXWN, 16);
    ASSERT_EQ(GfxSetMode(kGfxDXWN, 320, 240, 16), 1) << allegro_error;
    picture = VBufCreate(320, 240, 16);
    DispState& disp = gGame->disp;
    disp.picture320 = disp.target = picture;
    LogReset();
  }
  void TearDown() override {
    if (!game) return;
    GameDisplayCallbacksRemove();
    kb.reset();
    GfxSetMode(kGfxText, 0, 0, 8);
    gGame->disp = DispState{};
    VBufDestroy(picture);
    game.reset();
  }
  static void Configure(int32_t driver, int32_t depth) {
    gGame->videoDriver = driver;
    gGame->videoWidth = 320, gGame->videoHeight = 240, gGame->videoDepth = depth;
  }
  std::string Log() const { return game->dir().Read("taroxw.log"); }
  // Presents a red frame and waits for the window to show it.
  bool ShowsRed() {
    BufferFill(picture, 0xF800);
    VBufSelect(picture, 0);
    DispPresent(&gGame->disp);
    WindowRgb seen{};
    for (int i = 0; i < 100; ++i) {
      if (X11WindowPixel(160, 120, &seen) && IsRed(seen)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  static void SkipPending() {
    gGame->disp.skipCounter = 3;
    gGame->disp.skipThisFrame = 1;
  }

  static inline bool allegroUp = false;
  std::unique_ptr<GameFixture> game;
  std::unique_ptr<KbFake> kb;
  SprArchive* picture = nullptr;
};

TEST_F(AltEnter, WithoutAltOrEnterNothingHappens) {
  struct Case {
    const char* what;
    int alt;  // Allegro key held, or 0
    int32_t key;
  } cases[] = {
      {"Enter alone", 0, kKbCodeEnter},
      {"Alt with another key", KEY_ALT, 30},
      {"AltGr with a release of Enter", KEY_ALTGR, kKbCodeEnter + kKbRelease},
  };
  for (const Case& c : cases) {
    if (c.alt) kb->Press(c.alt);
    SkipPending();
    int32_t key = c.key;
    EXPECT_EQ(GfxAltEnterHandle(&key), 0) << c.what;
    EXPECT_EQ(key, c.key) << c.what;
    EXPECT_EQ(gGame->disp.skipThisFrame, 1) << c.what;
    EXPECT_EQ(GfxScreen().driverId, kGfxDXWN) << c.what;
    if (c.alt) kb->Release(c.alt);
  }
  EXPECT_EQ(Log().find("Attempting"), std::string::npos) << Log();
}

TEST_F(AltEnter, WithAltTheSwitchIsTriedAndEveryReportAgrees) {
  for (int alt : {KEY_ALT, KEY_ALTGR}) {
    LogReset();
    // Through Allegro's key array too: switching the display resynchronises
    // the key states from it.
    kb->Press(alt);
    SkipPending();
    int32_t key = kKbCodeEnter;
    const int switched = GfxAltEnterHandle(&key);
    const std::string log = Log();
    EXPECT_NE(log.find("Attempting to set graphics to 320x240x16 mode 0x44584143..."), std::string::npos) << log;
    EXPECT_EQ(gGame->disp.skipThisFrame, 0);
    EXPECT_EQ(gGame->disp.skipCounter, 0);
    EXPECT_EQ(VBufTarget().archive, picture);
    if (switched) {
      EXPECT_EQ(key, 0);
      EXPECT_NE(log.find("...success\n"), std::string::npos) << log;
      EXPECT_EQ(GfxScreen().driverId, kGfxDXAC);
      // And back into the window.
      key = kKbCodeEnter;
      EXPECT_EQ(GfxAltEnterHandle(&key), 1);
      EXPECT_EQ(key, 0);
      EXPECT_NE(Log().find("320x240x16 mode 0x4458574E (fullscreen)...success\n"), std::string::npos) << Log();
    } else {
      EXPECT_EQ(key, kKbCodeEnter);
      EXPECT_NE(log.find("...failed\n"), std::string::npos) << log;
      EXPECT_EQ(log.find("success"), std::string::npos) << log;
    }
    EXPECT_EQ(GfxScreen().driverId, kGfxDXWN);
    EXPECT_EQ(GfxScreen().width, 320);
    EXPECT_TRUE(ShowsRed());
    kb->Release(alt);
  }
}

// The driver tried by the configured one and the direction: leaving full
// screen takes the window driver unless a window is configured; entering
// takes the configured full-screen driver, else DXAC. The configured window
// comes back whatever the outcome.
TEST_F(AltEnter, TheSwitchTriesTheDriverOfTheConfiguredOneAndTheDirection) {
  struct Case {
    int32_t configured;
    int32_t leave;
    const char* tried;
  } cases[] = {
      {kGfxDXWN, 0, "mode 0x44584143..."},             {kGfxDXWN, 1, "mode 0x4458574E (fullscreen)..."},
      {kGfxGDIB, 0, "mode 0x44584143..."},             {kGfxGDIB, 1, "mode 0x47444942 (fullscreen)..."},
      {kGfxDXOV, 0, "mode 0x44584143..."},             {kGfxDXOV, 1, "mode 0x44584F56 (fullscreen)..."},
      {kGfxDXAC, 0, "mode 0x44584143..."},             {kGfxDXAC, 1, "mode 0x4458574E (fullscreen)..."},
      {kGfxDXSO, 0, "mode 0x4458534F..."},             {kGfxDXSO, 1, "mode 0x4458574E (fullscreen)..."},
      {kGfxDXSA, 0, "mode 0x44585341..."},             {kGfxDXSA, 1, "mode 0x4458574E (fullscreen)..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tried);
    LogReset();
    Configure(c.configured, 16);
    GfxSwitchMode(320, 240, 16, c.leave);
    EXPECT_NE(Log().find(std::string("Attempting to set graphics to 320x240x16 ") + c.tried), std::string::npos)
        << Log();
    ASSERT_EQ(GfxSetMode(kGfxDXWN, 320, 240, 16), 1) << allegro_error;
  }
  Configure(kGfxDXWN, 16);
  EXPECT_TRUE(ShowsRed());
}

TEST_F(AltEnter, AFailedSwitchLeavesTheConfiguredWindowOpen) {
  // No mode has depth 7: the switch must fail and the window come back.
  ASSERT_EQ(GfxSwitchMode(320, 240, 7, 0), 0);
  const std::string log = Log();
  EXPECT_NE(log.find("Attempting to set graphics to 320x240x7 mode 0x44584143...failed\n"), std::string::npos)
      << log;
  EXPECT_EQ(GfxScreen().driverId, kGfxDXWN);
  EXPECT_EQ(GfxScreen().width, 320);
  EXPECT_EQ(GfxScreen().height, 240);
  EXPECT_TRUE(ShowsRed());
}

TEST_F(AltEnter, EveryModeSetAtDepth32ConvertsAndFailedFlippingGoesOn) {
  gGame->blitMode = 1;
  Configure(kGfxDXWN, 32);
  if (!GfxSwitchMode(320, 240, 32, 1)) GTEST_SKIP() << "no 32-bit window here";
  EXPECT_EQ(GfxScreen().depth, 32);
  EXPECT_EQ(GfxConvertMode(), 1);
  if (!GfxPageFlipMode()) {
    EXPECT_NE(Log().find("page flipping failed...success\n"), std::string::npos) << Log();
  }
  EXPECT_TRUE(ShowsRed());
  Configure(kGfxDXWN, 16);
  ASSERT_EQ(GfxSwitchMode(320, 240, 16, 1), 1);
  EXPECT_EQ(GfxConvertMode(), 0);
  EXPECT_TRUE(ShowsRed());
}

TEST_F(AltEnter, DisplayCallbacksRegisterOrSayWhy) {
  gGame->windowActive = 1;
  if (!GameDisplayCallbacksInstall()) {
    EXPECT_NE(Log().find("callback refused..."), std::string::npos) << Log();
  }
  EXPECT_EQ(gGame->windowActive, 1);
  GameDisplayCallbacksRemove();
}

TEST_F(AltEnter, ARestoreThatFailsEndsWithTheVideoModeMessage) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Configure(kGfxDXWN, 7);  // no such depth: neither mode can be set
        GfxSwitchMode(320, 240, 7, 0);
      },
      testing::ExitedWithCode(1), "Library \\(built in\\) message: Can't change video mode\\.");
}

// The same through Allegro's own keyboard: keys typed into the window with
// the X test extension reach a screen loop's key read, which hands each
// press to the handler.
class AltEnterTyped : public AltEnter {
 protected:
  void SetUp() override {
    AltEnter::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    kb.reset();  // Allegro's keyboard behind the layer
    ASSERT_TRUE(keys.Ready()) << "no X test extension";
    ASSERT_EQ(KbInstall(), 1);
    KbSetModeAndFlush(2);
    KbSetRepeat(0, 0);
    KbPressesOnlySet(0);
    ASSERT_TRUE(keys.Focus());
  }
  void TearDown() override {
    keys.Up("Alt_L");
    KbRemove();
    KbSetRepeat(0, 1);
    KbPressesOnlySet(1);
    AltEnter::TearDown();
  }
  // Taps Return and runs the handler on its press as a screen loop would;
  // the key the loop goes on with is left in *key.
  bool TypeEnter(int* result, int32_t* key) {
    KbFlush();
    if (!keys.Tap("Return")) return false;
    return PollUntil([&] {
      while (KbHasKey()) {
        int32_t code = KbRead();
        if (code != kKbCodeEnter) continue;
        *result = GfxAltEnterHandle(&code);
        *key = code;
        return true;
      }
      return false;
    });
  }
  X11Keys keys;
};

TEST_F(AltEnterTyped, EnterAloneIsAKeyLikeAnyOther) {
  int result = -1;
  int32_t key = -1;
  ASSERT_TRUE(TypeEnter(&result, &key));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(key, kKbCodeEnter);
  EXPECT_EQ(Log().find("Attempting"), std::string::npos) << Log();
  EXPECT_EQ(GfxScreen().driverId, kGfxDXWN);
}

TEST_F(AltEnterTyped, AltEnterSwitchesAndTheReportsAgree) {
  ASSERT_TRUE(keys.Down("Alt_L"));
  ASSERT_TRUE(PollUntil([] { return KbKeyDown(kKbCodeLeftAlt) == 1; }));
  int result = -1;
  int32_t key = -1;
  ASSERT_TRUE(TypeEnter(&result, &key));
  const std::string log = Log();
  EXPECT_NE(log.find("Attempting to set graphics to 320x240x16 mode 0x44584143..."), std::string::npos) << log;
  EXPECT_EQ(key, result ? 0 : kKbCodeEnter);
  EXPECT_NE(log.find(result ? "...success\n" : "...failed\n"), std::string::npos) << log;
  EXPECT_EQ(GfxScreen().driverId, result ? kGfxDXAC : kGfxDXWN);
}

}  // namespace
