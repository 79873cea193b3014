#include "lib/gfx.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "lib/spr-read.h"
#include "lib/timer.h"
#include "lib/util.h"
#include "lib/vfile.h"
#include "lib/vbuf.h"
#include "support/gfx-fixture.h"
#include "support/temp-dir.h"

namespace {

TEST(GfxSine, TableEntries) {
  std::vector<int32_t> t(kGfxSineEntries);
  GfxSineTableFill(t.data());
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[1], 2);
  EXPECT_EQ(t[720], 1024);
  EXPECT_EQ(t[1440], 0);
  EXPECT_EQ(t[2160], -1024);
  EXPECT_EQ(t[2880], 0);
  EXPECT_EQ(t[3599], 1023);
  // Where all-double or all-float arithmetic would differ.
  EXPECT_EQ(t[240], 512);
  EXPECT_EQ(t[276], 579);
  EXPECT_EQ(t[3156], 580);
}

TEST(GfxSine, InitBuildsItOnceAndShutdownFreesIt) {
  TestAllegroInit();
  ASSERT_EQ(GfxInit(), 1);
  const int32_t* t = GfxSineTable();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t[720], 1024);
  EXPECT_NE(GfxScratch(), nullptr);
  ASSERT_EQ(GfxInit(), 1);
  EXPECT_EQ(GfxSineTable(), t);
  EXPECT_EQ(GfxShutdown(), 1);
  EXPECT_EQ(GfxSineTable(), nullptr);
}

TEST(GfxTrans, Names) {
  int32_t s = -7, d = -7;
  EXPECT_EQ(GfxTransParse("none", &s, &d), 0);
  EXPECT_EQ(GfxTransParse("Add", &s, &d), 1);
  EXPECT_EQ(GfxTransParse("SUB", &s, &d), 2);
  EXPECT_EQ(GfxTransParse("addalpha", &s, &d), 3);
  EXPECT_EQ(s, -7);  // weights untouched
  EXPECT_EQ(GfxTransParse("ADD1", &s, &d), 3);
  EXPECT_EQ(s, 256);
  EXPECT_EQ(d, 128);
  EXPECT_EQ(GfxTransParse("", &s, &d), -1);
  EXPECT_EQ(GfxTransParse("Default", &s, &d), -1);
  EXPECT_EQ(GfxTransParse(nullptr, &s, &d), -1);
  EXPECT_EQ(GfxTransParse("add2", &s, &d), -2);
  EXPECT_EQ(GfxTransParse("ad", &s, &d), -2);
}

TEST(GfxModes, PalFxModeAndPageFlipWithoutAScreen) {
  TestAllegroInit();
  EXPECT_EQ(GfxSetPalFxMode(2), 1);
  EXPECT_EQ(GfxSetPalFxMode(3), 0);
  EXPECT_EQ(GfxSetPalFxMode(-1), 0);
  EXPECT_EQ(GfxSetPalFxMode(0), 1);
  // Pages cannot be made: mode 0 stays and the screen stays the surface.
  EXPECT_EQ(GfxSetPageFlip(1, 1), 0);
  EXPECT_EQ(GfxPageFlipMode(), 0);
  EXPECT_EQ(GfxPresentSurface(), screen);
  EXPECT_EQ(GfxSetPageFlip(2, 0), 0);
  EXPECT_EQ(GfxSetPageFlip(0, 0), 1);
  GfxSetRedBlueSwap(1);
  EXPECT_EQ(GfxConvertMode(), 1);
  GfxSetRedBlueSwap(0);
  EXPECT_EQ(GfxConvertMode(), 0);
}

// ---- frame skipping ----

class FrameSkip : public ::testing::Test {
 protected:
  void SetUp() override {
    state = DispState{};
    DispFrameSkipReset(&state);
    // An on-time frame in automatic mode clears the module's run of skips.
    state.frameSkip = -1;
    Timer().drawFrame = 1;
    DispFrameSkipUpdate(&state);
  }
  std::string Run(int frames, bool late) {
    std::string out;
    for (int i = 0; i < frames; ++i) {
      Timer().drawFrame = late ? 0 : 1;
      Timer().framesDue = 5;
      DispFrameSkipUpdate(&state);
      out += state.skipThisFrame ? 'S' : 'D';
      if (!state.skipThisFrame && late) out += Timer().framesDue == 0 ? "r" : "";
    }
    return out;
  }
  DispState state;
};

TEST_F(FrameSkip, FixedSettingDrawsOneFrameInNPlusOne) {
  state.frameSkip = 2;
  state.skipCounter = 0;
  // The decision after each frame is for the next: drawn, skipped, skipped...
  EXPECT_EQ(Run(6, false), "SSDSSD");
  state.frameSkip = 0;
  EXPECT_EQ(Run(4, true), "DDDD");
}

TEST_F(FrameSkip, AutomaticSkipsAtMostFourThenResyncs) {
  state.frameSkip = -1;
  EXPECT_EQ(Run(10, true), "SSSSDrSSSSDr");
  EXPECT_EQ(Run(3, false), "DDD");
}

TEST_F(FrameSkip, SpeedUpNeverSkips) {
  state.frameSkip = -1;
  state.speedUp = 1;
  EXPECT_EQ(Run(8, true), "DDDDDDDD");
}

TEST_F(FrameSkip, ResetClearsTheCounterAndDropsDueFrames) {
  state.frameSkip = 3;
  Run(2, false);
  Timer().framesDue = 4;
  DispFrameSkipReset(&state);
  EXPECT_EQ(state.skipCounter, 0);
  EXPECT_EQ(state.skipThisFrame, 0);
  EXPECT_EQ(Timer().framesDue, 0);
}

// ---- doubling filters ----

struct Pic {
  int w, h;
  std::vector<uint16_t> px;
  uint16_t At(int x, int y) const { return px[y * w + x]; }
};

BITMAP* ToBitmap(const Pic& p) {
  BITMAP* b = create_bitmap_ex(16, p.w, p.h);
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) reinterpret_cast<uint16_t*>(b->line[y])[x] = p.At(x, y);
  return b;
}

Pic FromBitmap(BITMAP* b) {
  Pic p{b->w, b->h, std::vector<uint16_t>(b->w * b->h)};
  for (int y = 0; y < b->h; ++y)
    for (int x = 0; x < b->w; ++x) p.px[y * b->w + x] = reinterpret_cast<uint16_t*>(b->line[y])[x];
  return p;
}

uint16_t H(uint16_t v) { return static_cast<uint16_t>((v >> 1) & 0x7BEF); }
uint16_t Q(uint16_t v) { return static_cast<uint16_t>((v >> 2) & 0x39E7); }

// The filters written out corner by corner, with explicit neighbours.
Pic Reference(const Pic& s, int mode, uint16_t background) {
  Pic t{2 * s.w, 2 * s.h, std::vector<uint16_t>(4 * s.w * s.h, background)};
  auto set = [&](int x, int y, uint16_t v) { t.px[y * t.w + x] = v; };
  for (int y = 0; y < s.h; ++y)
    for (int x = 0; x < s.w; ++x) {
      const uint16_t P = s.At(x, y);
      const bool l = x > 0, r = x < s.w - 1, u = y > 0, d = y < s.h - 1;
      const uint16_t L = l ? s.At(x - 1, y) : 0, R = r ? s.At(x + 1, y) : 0, U = u ? s.At(x, y - 1) : 0,
                     D = d ? s.At(x, y + 1) : 0;
      uint16_t tl = P, tr = P, bl = P, br = P;
      if (mode == 1) {
        if (l && u && L == U) tl = L;
        if (r && u && R == U) tr = R;
        if (l && d && L == D) bl = L;
        if (r && d && R == D) br = R;
      } else if (mode == 2) {
        auto corner = [&](bool ha, uint16_t a, bool hb, uint16_t b) -> uint16_t {
          if (!ha && !hb) return P;
          if (!ha) a = b;
          if (!hb) b = a;
          return static_cast<uint16_t>(H(P) + Q(a) + Q(b));
        };
        tl = corner(l, L, u, U);
        tr = corner(u, U, r, R);
        bl = corner(l, L, d, D);
        br = corner(d, D, r, R);
      }
      set(2 * x, 2 * y, tl);
      set(2 * x + 1, 2 * y, tr);
      if (mode != 3) {
        set(2 * x, 2 * y + 1, bl);
        set(2 * x + 1, 2 * y + 1, br);
      }
    }
  return t;
}

void (*const kFilters[5])(BITMAP*, BITMAP*) = {nullptr, GfxDoubleEdge, GfxDoubleBlend, GfxDoubleScanline,
                                               GfxDoublePlain};

TEST(GfxDouble, FiltersMatchTheirCornerRules) {
  TestAllegroInit();
  std::mt19937 rng(3);
  for (int mode = 1; mode <= 4; ++mode) {
    for (int trial = 0; trial < 20; ++trial) {
      const int w = 1 + static_cast<int>(rng() % 6), h = 1 + static_cast<int>(rng() % 5);
      Pic s{w, h, std::vector<uint16_t>(w * h)};
      // Few distinct colours, so that neighbours are often equal.
      const uint16_t palette[3] = {0xF800, 0x07E0, static_cast<uint16_t>(rng())};
      for (auto& v : s.px) v = palette[rng() % 3];
      BITMAP* src = ToBitmap(s);
      BITMAP* dst = create_bitmap_ex(16, 2 * w, 2 * h);
      clear_to_color(dst, 0x0841);
      kFilters[mode](src, dst);
      const Pic got = FromBitmap(dst), want = Reference(s, mode == 4 ? 0 : mode, 0x0841);
      ASSERT_EQ(got.px, want.px) << "mode " << mode << " " << w << "x" << h;
      destroy_bitmap(src);
      destroy_bitmap(dst);
    }
  }
}

TEST(GfxDouble, EdgeOfAUniformPictureIsThePlainDoubling) {
  TestAllegroInit();
  const Pic s{4, 3, std::vector<uint16_t>(12, 0x1234)};
  BITMAP* src = ToBitmap(s);
  BITMAP* a = create_bitmap_ex(16, 8, 6);
  BITMAP* b = create_bitmap_ex(16, 8, 6);
  GfxDoubleEdge(src, a);
  GfxDoublePlain(src, b);
  EXPECT_EQ(FromBitmap(a).px, FromBitmap(b).px);
  EXPECT_EQ(FromBitmap(a).px, std::vector<uint16_t>(48, 0x1234));
  destroy_bitmap(src);
  destroy_bitmap(a);
  destroy_bitmap(b);
}

TEST(GfxDouble, WorkedBlendCorner) {
  TestAllegroInit();
  // P white with a black left neighbour and nothing above: the top-left
  // corner counts the left quarter twice.
  const Pic s{2, 1, {0x0000, 0xFFFF}};
  BITMAP* src = ToBitmap(s);
  BITMAP* dst = create_bitmap_ex(16, 4, 2);
  GfxDoubleBlend(src, dst);
  const Pic t = FromBitmap(dst);
  EXPECT_EQ(t.At(2, 0), H(0xFFFF));
  EXPECT_EQ(t.At(3, 0), 0xFFFF);  // no up, no right neighbour
  destroy_bitmap(src);
  destroy_bitmap(dst);
}

TEST(GfxDouble, OtherDepthsAreLeftAlone) {
  TestAllegroInit();
  BITMAP* src = create_bitmap_ex(32, 2, 2);
  BITMAP* dst = create_bitmap_ex(16, 4, 4);
  clear_to_color(src, 0x00FFFFFF);
  clear_to_color(dst, 0x1111);
  for (int mode = 1; mode <= 4; ++mode) kFilters[mode](src, dst);
  EXPECT_EQ(FromBitmap(dst).px, std::vector<uint16_t>(16, 0x1111));
  destroy_bitmap(src);
  destroy_bitmap(dst);
}

// ---- screenshots ----

TEST(GfxScreenshot, NumbersSkipFilesThatExist) {
  TestAllegroInit();
  TempDir dir;
  dir.Write("tarox0.pcx", "x");
  dir.Write("tarox1.pcx", "x");
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  DispState state{};
  state.picture320 = VBufCreate(320, 240, 16);
  ASSERT_NE(state.picture320, nullptr);
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x)
      reinterpret_cast<uint16_t*>(VBufGetBitmap(state.picture320, 0)->line[y])[x] =
          static_cast<uint16_t>(x * 131 + y * 977);
  EXPECT_EQ(DispScreenshot(&state), 2);
  EXPECT_EQ(DispScreenshot(&state), 3);
  // The picture saved is the buffer.
  BITMAP* back = load_pcx("tarox2.pcx", nullptr);
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->w, 320);
  ASSERT_EQ(bitmap_color_depth(back), 16);
  EXPECT_EQ(FromBitmap(back).px, FromBitmap(VBufGetBitmap(state.picture320, 0)).px);
  destroy_bitmap(back);
  // The 640x480 picture wins when it exists.
  state.picture640 = VBufCreate(640, 480, 16);
  EXPECT_EQ(DispScreenshot(&state), 4);
  BITMAP* big = load_pcx("tarox4.pcx", nullptr);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->w, 640);
  destroy_bitmap(big);
  VBufDestroy(state.picture320);
  VBufDestroy(state.picture640);
  ASSERT_EQ(chdir(old), 0);
}

// Before any mode, and in modes other than 16-bit, Allegro's 16-bit shifts
// are made the engine's own, so screenshots keep red on top.
TEST(GfxScreenshot, KeepsRedOnTop) {
  TestAllegroInit();
  _rgb_r_shift_16 = 0;  // a blue-on-top default
  _rgb_b_shift_16 = 11;
  ASSERT_EQ(GfxInit(), 1);
  EXPECT_EQ(makecol16(255, 0, 0), 0xF800);
  TempDir dir;
  DispState state{};
  state.picture320 = VBufCreate(320, 240, 16);
  BufferFill(state.picture320, 0xF800);
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const int32_t n = DispScreenshot(&state);
  ASSERT_GE(n, 0);
  const std::string name = "tarox" + std::to_string(n) + ".pcx";
  VFile* f = VFileOpen(name.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  int32_t w, h, bits, size;
  uint8_t* rgb = PcxDecode(f, &w, &h, &bits, &size, nullptr);
  VFileClose(f);
  ASSERT_EQ(chdir(old), 0);
  ASSERT_NE(rgb, nullptr);
  ASSERT_EQ(bits, 24);
  EXPECT_GE(rgb[_rgb_r_shift_24 / 8], 248);
  EXPECT_EQ(rgb[_rgb_g_shift_24 / 8], 0);
  EXPECT_EQ(rgb[_rgb_b_shift_24 / 8], 0);
  UtilFree(rgb);
  VBufDestroy(state.picture320);
  GfxShutdown();
}

TEST(GfxPresent, SkippedFramesAndMissingBuffersPresentNothing) {
  TestAllegroInit();
  DispState state{};
  state.skipThisFrame = 1;
  DispPresent(&state);  // no screen, no buffers: nothing happens
  state.skipThisFrame = 0;
  state.displayMode = 2;
  DispPresent(&state);
  EXPECT_EQ(DispScreenshot(&state), -1);
}

}  // namespace
