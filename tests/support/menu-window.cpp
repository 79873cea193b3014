/*
 * Holds one real window for the suite and gives each test a fresh menu run, timer and keyboard
 * focus. Without a display or built content the tests skip; a window that failed to open fails
 * them instead.
 */
#include "support/menu-window.h"

#include <allegro.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/gfx.h"
#include "lib/input-lb.h"
#include "lib/kbll-lib.h"
#include "lib/timer.h"
#include "platform/driver-map.h"

namespace {
bool HaveDisplay() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }
}  // namespace

void MenuWindowTest::SetUpTestSuite() {
  if (!HaveDisplay()) return;
  windowUp = install_allegro(SYSTEM_AUTODETECT, &errno, atexit) == 0 && GfxInit() == 1 &&
             GfxSetMode(kGfxDXWN, 320, 240, 16) == 1;
}

void MenuWindowTest::SetUp() {
  if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY";
  if (!MenuRun::ContentBuilt(MenuContentDir())) GTEST_SKIP() << "no built content";
  ASSERT_TRUE(windowUp) << allegro_error;
  ASSERT_TRUE(keys.Ready()) << "no X test extension";
  run = MenuRunMake(MenuKeyboard::kAllegro);
  ASSERT_EQ(TimerInstall(180), 1);
  Prepare();
  // A fatal assertion in Prepare returns only from Prepare, so it has to be checked for here.
  if (HasFatalFailure()) return;
  run->driver.escape = [this] { keys.Tap("Escape"); };
  ASSERT_TRUE(keys.Focus());
}

void MenuWindowTest::TearDown() {
  // TearDown also runs after a skip or an early failure, when there is no run.
  if (!run) return;
  TimerRemove();
  Finish();
  run.reset();
}

void MenuWindowTest::Tap(const char* key, int times) {
  for (int i = 0; i < times; ++i) {
    auto offered = std::make_shared<int64_t>(0);
    run->driver.Then([this, key, offered] {
      *offered = KbRingCountsGet().offered;
      EXPECT_TRUE(keys.Tap(key)) << key;
    });
    // The press and the release each add one to offered, hence + 2; the empty queues then show
    // that both were read.
    run->driver.Until([offered] { return KbRingCountsGet().offered >= *offered + 2 && !KbHasKey() && !InputHasEvent(); },
                      std::string("the screen reading ") + key);
  }
}
