// The 5:6:5 pixel operations channel by channel against their formulas.
#include "lib/blit-pixel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

// Channels are held as int so that a sum such as 31 + 31, or a difference below zero, exists
// before the formulas clamp it.
struct Rgb {
  int r, g, b;
};
// Red is not masked after its shift, so c must fit in 16 bits.
Rgb Split(uint32_t c) { return {static_cast<int>(c >> 11), static_cast<int>((c >> 5) & 63), static_cast<int>(c & 31)}; }
// Nothing is masked here either: a green of 64 would spill into red, so callers clamp each channel
// first.
uint16_t Pack(Rgb c) { return static_cast<uint16_t>(c.r << 11 | c.g << 5 | c.b); }

uint16_t FormulaAdd(uint32_t t, uint32_t c) {
  const Rgb a = Split(t), b = Split(c);
  return Pack({std::min(a.r + b.r, 31), std::min(a.g + b.g, 63), std::min(a.b + b.b, 31)});
}
uint16_t FormulaSub(uint32_t t, uint32_t c) {
  const Rgb a = Split(t), b = Split(c);
  return Pack({std::max(a.r - b.r, 0), std::max(a.g - b.g, 0), std::max(a.b - b.b, 0)});
}
// Each product is truncated before the sum, and that order matters. For 31 over 31 at 128/128 it
// gives 15 + 15 = 30, while dividing the whole sum once would give 31.
uint16_t FormulaBlend(uint32_t s, uint32_t t, int d, int e) {
  const Rgb a = Split(s), b = Split(t);
  return Pack({std::min(a.r * d / 256 + b.r * e / 256, 31), std::min(a.g * d / 256 + b.g * e / 256, 63),
               std::min(a.b * d / 256 + b.b * e / 256, 31)});
}

// Every value of one channel against every value of the same channel, the
// other channels random so that a borrow or carry across fields shows.
template <class F, class G>
void EveryChannelPair(F op, G formula) {
  // The fixed seed repeats the same neighbouring channels in every run, so a failing pair comes
  // back.
  std::mt19937 rng(5);
  const int shifts[3] = {11, 5, 0}, maxima[3] = {31, 63, 31};
  for (int ch = 0; ch < 3; ++ch)
    for (int a = 0; a <= maxima[ch]; ++a)
      for (int b = 0; b <= maxima[ch]; ++b) {
        // The mask covers the field under test, for green 63 << 5 = 0x07E0. Clearing it from the
        // random bits makes room for exactly a or b.
        const uint32_t mask = static_cast<uint32_t>(maxima[ch]) << shifts[ch];
        const uint32_t t = (rng() & 0xFFFF & ~mask) | static_cast<uint32_t>(a) << shifts[ch];
        const uint32_t c = (rng() & 0xFFFF & ~mask) | static_cast<uint32_t>(b) << shifts[ch];
        ASSERT_EQ(op(t, c), formula(t, c)) << std::hex << t << " " << c;
      }
}

TEST(BlitPixel, AddSaturatesEachChannel) {
  EveryChannelPair(PixAdd, FormulaAdd);
  // 0x0841 is red 1, green 2, blue 1, so every channel is pushed past its maximum.
  EXPECT_EQ(PixAdd(0xFFFF, 0x0841), 0xFFFF);
  EXPECT_EQ(PixAdd(0x1234, 0xFFFF), 0xFFFF);  // adding white gives white
  EXPECT_EQ(PixAdd(0x1234, 0x0000), 0x1234);  // adding black changes nothing
  EXPECT_EQ(PixAdd(20 << 11, 20 << 11), 31 << 11);
  // Green 40 + 40 = 80 would carry into red without the clamp at 63.
  EXPECT_EQ(PixAdd(40 << 5, 40 << 5), 63 << 5);
}

TEST(BlitPixel, SubtractStopsEachChannelAtZero) {
  EveryChannelPair(PixSub, FormulaSub);
  EXPECT_EQ(PixSub(0x0000, 0x0841), 0x0000);
  EXPECT_EQ(PixSub(0x1234, 0xFFFF), 0x0000);  // subtracting white gives black
  EXPECT_EQ(PixSub(0x1234, 0x0000), 0x1234);
  // Green 10 - green 20 is 0; red and blue are untouched by the borrow.
  EXPECT_EQ(PixSub(Pack({17, 10, 9}), Pack({0, 20, 0})), Pack({17, 0, 9}));
}

TEST(BlitPixel, HalfAndQuarter) {
  EXPECT_EQ(PixHalf(0xFFFF), 0x7BEF);
  EXPECT_EQ(PixAdd(PixHalf(0xFFFF), 0), 0x7BEF);  // half-add of colour 0 to white
  // 31 / 4 is 7 and 63 / 4 is 15, both rounded down.
  EXPECT_EQ(PixQuarter(0xFFFF), Pack({7, 15, 7}));
}

TEST(BlitPixel, BlendEqualsTheFormulaForAllFactors) {
  std::mt19937 rng(9);
  PixScaleTables dest;
  for (int d = 0; d <= 256; d += 4)
    for (int e = 0; e <= 256; e += 4) {
      // The tables depend on e alone, so one build serves all 200 pairs.
      dest.Build(static_cast<uint32_t>(e));
      for (int n = 0; n < 200; ++n) {
        const uint32_t s = rng() & 0xFFFF, t = rng() & 0xFFFF;
        const uint16_t scaled = PixScale(s, static_cast<uint32_t>(d));
        ASSERT_EQ(PixAdd(scaled, dest(t)), FormulaBlend(s, t, d, e)) << d << " " << e;
        // With d + e up to 256 the truncated terms cannot add up to more than 31 or 63, so a plain
        // 16-bit add carries nothing between fields and must agree with the saturating one.
        if (d + e <= 256) {
          ASSERT_EQ(static_cast<uint16_t>(scaled + dest(t)), FormulaBlend(s, t, d, e));
        }
      }
    }
}

TEST(BlitPixel, BlendWorkedExamples) {
  PixScaleTables half;
  half.Build(128);
  // Red 31 over red 0 at 128/128 gives 15.
  EXPECT_EQ(PixAdd(PixScale(31 << 11, 128), half(0)), 15 << 11);
  // d = 0, e = 128 halves the target.
  EXPECT_EQ(PixAdd(PixScale(0xFFFF, 0), half(Pack({31, 63, 31}))), Pack({15, 31, 15}));
  // d = 100, e = 0 replaces the target with the image darkened to 100/256.
  PixScaleTables none;
  none.Build(0);
  // 31 * 100 / 256 is 12 and 63 * 100 / 256 is 24; e = 0 removes the target's share.
  EXPECT_EQ(PixAdd(PixScale(Pack({31, 63, 31}), 100), none(0x1234)), Pack({12, 24, 12}));
}

TEST(BlitPixel, OperationsLeaveIndexZeroAlone) {
  uint16_t colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = static_cast<uint16_t>(0x1000 + i);
  uint16_t zeroFirst[256];
  std::copy(colours, colours + 256, zeroFirst);
  // A black entry 0 makes adding or subtracting index 0 harmless to the target.
  zeroFirst[0] = 0;
  PixScaleTables dest;
  dest.Build(77);
  const uint16_t t0 = 0x5A5A;
  uint16_t d;
  d = PixOpMasked{colours}(t0, 0);
  EXPECT_EQ(d, t0);
  d = PixOpColour{0xFFFF}(t0, 0);
  EXPECT_EQ(d, t0);
  d = PixOpAdd{zeroFirst}(t0, 0);
  EXPECT_EQ(d, t0);
  d = PixOpSub{zeroFirst}(t0, 0);
  EXPECT_EQ(d, t0);
  d = PixOpShadow{0x4208}(t0, 0);
  EXPECT_EQ(d, t0);
  // Black alone is not enough for a blend: the target scaled by 77/256 would still darken, so
  // index 0 has to skip that scaling too.
  d = PixOpBlend<true>{zeroFirst, &dest, 77}(t0, 0);
  EXPECT_EQ(d, t0);
  d = PixOpBlend<false>{zeroFirst, &dest, 77}(t0, 0);
  EXPECT_EQ(d, t0);
  d = PixOpOpaque{colours}(t0, 0);
  EXPECT_EQ(d, colours[0]);  // the opaque operation writes it
  d = PixOpShadow{0x4208}(t0, 9);
  EXPECT_EQ(d, PixSub(t0, 0x4208));
  d = PixOpColour{0xF800}(t0, 9);
  EXPECT_EQ(d, 0xF800);
}

// The row kernels (eight pixels at a time, then the tail) give the pixels
// of the per-pixel forms, for every row length around the vector width.
template <class Op>
void RowMatchesPixels(const Op& op, std::mt19937& rng) {
  // Lengths below 8 exercise only the tail, 8 and 16 only whole blocks, and 9 and 17 a block
  // followed by one pixel.
  for (int n : {0, 1, 7, 8, 9, 15, 16, 17, 255, 256, 257, 700}) {
    std::vector<uint16_t> d(n), want(n);
    std::vector<uint8_t> s(n);
    for (int i = 0; i < n; ++i) {
      d[i] = static_cast<uint16_t>(rng());
      // About a third of the indices are forced to 0, so blocks mix drawn and skipped pixels.
      s[i] = rng() % 3 == 0 ? 0 : static_cast<uint8_t>(rng());
      // The expected pixel is taken now because PixRow overwrites d in place.
      want[i] = op(d[i], s[i]);
    }
    PixRow(op, d.data(), s.data(), n);
    ASSERT_EQ(d, want) << "length " << n;
  }
}

TEST(BlitPixel, RowKernelsEqualThePerPixelForms) {
  std::mt19937 rng(17);
  uint16_t colours[256], zeroFirst[256];
  for (int i = 0; i < 256; ++i) colours[i] = zeroFirst[i] = static_cast<uint16_t>(rng());
  zeroFirst[0] = 0;
  // These traces last until the end of the test and pile up, so the most recent label names the
  // failing operation.
  SCOPED_TRACE("masked");
  RowMatchesPixels(PixOpMasked{colours}, rng);
  SCOPED_TRACE("opaque");
  RowMatchesPixels(PixOpOpaque{colours}, rng);
  SCOPED_TRACE("colour");
  RowMatchesPixels(PixOpColour{0xF81F}, rng);
  SCOPED_TRACE("add");
  RowMatchesPixels(PixOpAdd{zeroFirst}, rng);
  SCOPED_TRACE("sub");
  RowMatchesPixels(PixOpSub{zeroFirst}, rng);
  SCOPED_TRACE("shadow");
  RowMatchesPixels(PixOpShadow{0x4208}, rng);
  SCOPED_TRACE("blend");
  for (uint32_t d : {0u, 37u, 128u, 200u, 255u}) {
    for (uint32_t e : {0u, 1u, 64u, 128u, 219u, 256u}) {
      uint16_t scaled[256];
      // The blend operation takes colours already scaled by d; only the target is scaled per
      // pixel, through dest.
      for (int i = 0; i < 256; ++i) scaled[i] = PixScale(colours[i], d);
      PixScaleTables dest;
      dest.Build(e);
      // The non-saturating form is valid only up to a sum of 256: 37 + 219 just qualifies, 200 +
      // 64 does not.
      if (d + e <= 256) RowMatchesPixels(PixOpBlend<false>{scaled, &dest, e}, rng);
      RowMatchesPixels(PixOpBlend<true>{scaled, &dest, e}, rng);
    }
  }
}

}  // namespace
