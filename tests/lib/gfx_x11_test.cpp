// The real screen under X11 (Xvfb when headless): modes from the configured
// driver ids, presentation into the window, screenshots and the 32-bit
// conversion. Skipped without a display.
#include <allegro.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <cstdlib>
#include <thread>
#include <vector>

#include "lib/gfx.h"
#include "lib/pal-lib.h"
#include "lib/spr-read.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "lib/vfile.h"
#include "platform/driver-map.h"
#include "support/gfx-fixture.h"
#include "support/temp-dir.h"
#include "support/x11-capture.h"

namespace {

bool HaveDisplay() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }

using Rgb8 = WindowRgb;

// Waits a little for the window to show the colour.
bool WindowShows(int x, int y, bool (*test)(const Rgb8&), Rgb8* seen) {
  for (int i = 0; i < 100; ++i) {
    if (X11WindowPixel(x, y, seen) && test(*seen)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool IsRed(const Rgb8& c) { return c.r >= 240 && c.g < 16 && c.b < 16; }
bool IsBlue(const Rgb8& c) { return c.b >= 240 && c.g < 16 && c.r < 16; }

class X11Test : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!HaveDisplay()) return;
    allegroUp = install_allegro(SYSTEM_AUTODETECT, &errno, atexit) == 0;
  }
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY";
    ASSERT_TRUE(allegroUp);
    ASSERT_EQ(GfxInit(), 1);
    PalGlobalReset();
  }
  void TearDown() override {
    VBufDestroy(buffer);
    buffer = nullptr;
  }
  SprArchive* Solid(uint16_t colour) {
    VBufDestroy(buffer);
    buffer = VBufCreate(320, 240, 16);
    BufferFill(buffer, colour);
    return buffer;
  }
  static inline bool allegroUp = false;
  SprArchive* buffer = nullptr;
};

TEST_F(X11Test, WindowedModeOpensAndPresents) {
  ASSERT_EQ(GfxSetMode(kGfxDXWN, 320, 240, 16), 1) << allegro_error;
  EXPECT_EQ(GfxScreen().driverId, kGfxDXWN);
  EXPECT_EQ(GfxScreen().width, 320);
  EXPECT_EQ(GfxScreen().height, 240);
  EXPECT_EQ(GfxScreen().depth, 16);
  EXPECT_EQ(GfxScreen().bytesPerPixel, 2);
  EXPECT_EQ(GfxPresentSurface(), screen);
  EXPECT_EQ(makecol16(255, 0, 0), 0xF800);
  DispState state{};
  state.target = Solid(0xF800);
  DispPresent(&state);
  Rgb8 seen{};
  EXPECT_TRUE(WindowShows(160, 120, IsRed, &seen)) << seen.r << "," << seen.g << "," << seen.b;
  EXPECT_TRUE(WindowShows(0, 0, IsRed, &seen));
  EXPECT_TRUE(WindowShows(319, 239, IsRed, &seen));
  state.target = Solid(0x001F);
  DispPresent(&state);
  EXPECT_TRUE(WindowShows(319, 0, IsBlue, &seen)) << seen.r << "," << seen.g << "," << seen.b;
}

// Two screen-sized video pages cannot be made in an X11 window: flipping
// stays off and presentation goes on to the screen.
TEST_F(X11Test, PageFlipFallsBackToTheScreen) {
  ASSERT_EQ(GfxSetMode(kGfxDXWN, 320, 240, 16), 1);
  const int made = GfxSetPageFlip(1, 1);
  if (!made) {
    EXPECT_EQ(GfxPageFlipMode(), 0);
    EXPECT_EQ(GfxPresentSurface(), screen);
  }
  DispState state{};
  state.target = Solid(0xF800);
  DispPresent(&state);
  if (made) GfxPageFlip();
  Rgb8 seen{};
  EXPECT_TRUE(WindowShows(100, 100, IsRed, &seen));
  EXPECT_EQ(GfxSetPageFlip(0, 0), 1);
  EXPECT_EQ(GfxPresentSurface(), screen);
}

TEST_F(X11Test, ScreenshotReadBackEqualsTheBuffer) {
  ASSERT_EQ(GfxSetMode(kGfxDXWN, 320, 240, 16), 1);
  DispState state{};
  state.picture320 = state.target = Solid(0);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      reinterpret_cast<uint16_t*>(VBufGetBitmap(buffer, 0)->line[y])[x] = static_cast<uint16_t>(x * 199 + y * 65);
  DispPresent(&state);
  TempDir dir;
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const int32_t number = DispScreenshot(&state);
  ASSERT_GE(number, 0);
  char name[32];
  std::snprintf(name, sizeof name, "tarox%i.pcx", number);
  VFile* f = VFileOpen(name, "rb");
  ASSERT_NE(f, nullptr);
  int32_t w = 0, h = 0, bits = 0, size = 0;
  uint8_t* rgb = PcxDecode(f, &w, &h, &bits, &size, nullptr);
  VFileClose(f);
  ASSERT_EQ(chdir(old), 0);
  ASSERT_NE(rgb, nullptr);
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 240);
  ASSERT_EQ(bits, 24);
  const int rs = _rgb_r_shift_24 / 8, gs = _rgb_g_shift_24 / 8, bs = _rgb_b_shift_24 / 8;
  int differ = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      const uint8_t* p = rgb + 3 * (y * 320 + x);
      const uint16_t back = Rgb565(p[rs] >> 3, p[gs] >> 2, p[bs] >> 3);
      differ += back != BufferAt(buffer, x, y);
    }
  EXPECT_EQ(differ, 0);
  UtilFree(rgb);
}

// In a 32-bit mode with the conversion on, 16-bit colours keep red on top
// and the converter writes the window's rows itself.
TEST_F(X11Test, ThirtyTwoBitModeConvertsFromTheDisplayShifts) {
  if (GfxSetMode(kGfxDXWN, 320, 240, 32) != 1) GTEST_SKIP() << "no 32-bit windowed mode: " << allegro_error;
  ASSERT_EQ(GfxScreen().depth, 32);
  for (int round = 0; round < 3; ++round) {
    GfxSetRedBlueSwap(1);
    EXPECT_EQ(makecol16(255, 0, 0), 0xF800);
    GfxSetRedBlueSwap(0);
  }
  GfxSetRedBlueSwap(1);
  DispState state{};
  state.target = Solid(0xF800);
  DispPresent(&state);
  EXPECT_EQ(static_cast<uint32_t>(getpixel(screen, 10, 10)), VBufConvert565(0xF800));
  EXPECT_EQ(getpixel(screen, 10, 10), makecol32(248, 0, 0));
  Rgb8 seen{};
  EXPECT_TRUE(WindowShows(10, 10, IsRed, &seen)) << seen.r << "," << seen.g << "," << seen.b;
  // Stretched to a larger screen through the same conversion.
  ASSERT_EQ(GfxSetMode(kGfxDXWN, 640, 480, 32), 1);
  GfxSetRedBlueSwap(1);
  state.stretch = 1;
  DispPresent(&state);
  EXPECT_TRUE(WindowShows(639, 479, IsRed, &seen)) << seen.r << "," << seen.g << "," << seen.b;
  GfxSetRedBlueSwap(0);
}

// On a 16-bit display Allegro keeps the window's rows itself and pushes only
// the rows written through its write-line interface: run the test above
// again on a private 16-bit server.
TEST(X11Depth16, ConversionPushesRowsToASixteenBitDisplay) {
  if (std::getenv("TAROX_X11_CHILD")) GTEST_SKIP() << "already the child run";
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run";
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  const std::string command = std::string("TAROX_X11_CHILD=1 xvfb-run -a -s '-screen 0 800x600x16' '") + self +
                              "' --gtest_filter=X11Test.ThirtyTwoBitModeConvertsFromTheDisplayShifts >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(X11Test, DoubledDisplayPresentsThe640Picture) {
  ASSERT_EQ(GfxSetMode(kGfxDXWN, 640, 480, 16), 1);
  DispState state{};
  state.displayMode = 4;
  state.picture320 = Solid(0x001F);
  state.picture640 = VBufCreate(640, 480, 16);
  DispPresent(&state);
  EXPECT_EQ(BufferAt(state.picture640, 639, 479), 0x001F);
  Rgb8 seen{};
  EXPECT_TRUE(WindowShows(639, 479, IsBlue, &seen));
  VBufDestroy(state.picture640);
}

TEST_F(X11Test, FullScreenIdsMapToTheFullScreenDriver) {
  // Xvfb may or may not grant a full-screen mode; either way the result is
  // reported honestly and the requested id is kept on success.
  if (GfxSetMode(kGfxDXAC, 320, 240, 16)) {
    EXPECT_EQ(GfxScreen().driverId, kGfxDXAC);
  } else {
    EXPECT_EQ(UtilErrorGet(), kErrVideoMode);
  }
  EXPECT_EQ(DriverGfxToAllegro(kGfxDXSO), GFX_AUTODETECT_FULLSCREEN);
  EXPECT_EQ(DriverGfxToAllegro(kGfxGDIB), GFX_AUTODETECT_WINDOWED);
  ASSERT_EQ(GfxSetMode(kGfxText, 0, 0, 16), 1);
  EXPECT_EQ(GfxScreen().driverId, kGfxText);
}

}  // namespace
