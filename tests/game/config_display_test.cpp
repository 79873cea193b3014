// The configured graphics driver opens the display it names. Needs a display
// (ctest runs under Xvfb when there is none); skipped otherwise.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game/common.h"
#include "game/config.h"
#include "game/game-state.h"
#include "platform/driver-map.h"
#include "support/temp-dir.h"

namespace {

TEST(ConfigDisplay, DxmodeWindowOpensAWindow) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !*display) GTEST_SKIP() << "no display";
  TempDir dir;
  std::string path = dir.Write("data/tarox.cfg",
                               "[Rules]\ngametype = VS\n[Config]\n"
                               "[Video win]\nwidth = 640\nheight = 480\ndepth = 16\nvretrace = 0\ndxmode = window\n"
                               "[Sound win]\n[Misc]\n[Arcade]\n[Input]\n");
  ASSERT_EQ(install_allegro(SYSTEM_AUTODETECT, &errno, atexit), 0);
  ASSERT_EQ(GameStateCreate(), 1);
  ASSERT_EQ(ConfigRead(path.c_str()), 1) << ErrGameText();
  EXPECT_EQ(gGame->videoDriver, kGfxDXWN);  // kept as configured
  // A window takes the desktop's depth.
  if (desktop_color_depth() > 0) {
    EXPECT_EQ(gGame->videoDepth, desktop_color_depth());
  }
  set_color_depth(gGame->videoDepth);
  int result = set_gfx_mode(DriverGfxToAllegro(gGame->videoDriver), gGame->videoWidth, gGame->videoHeight, 0, 0);
  EXPECT_EQ(result, 0) << allegro_error;
  if (result == 0) {
    ASSERT_NE(gfx_driver, nullptr);
    EXPECT_TRUE(gfx_driver->windowed);
    EXPECT_EQ(SCREEN_W, 640);
  }
  set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
  allegro_exit();
  GameVarsFree();
}

}  // namespace
