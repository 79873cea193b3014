// The blitter families and the draw entry points on real archives and video
// buffers: each family's pixels against its per-channel formula over every
// walk, the blend hand-offs, the draw condition, and the entry points'
// normalisation of flips, scale signs and angles.
#include "lib/blit.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "lib/gfx.h"
#include "lib/pal-lib.h"
#include "lib/spr-draw.h"
#include "lib/spr-lib.h"
#include "lib/vbuf.h"
#include "support/gfx-fixture.h"

namespace {

// Int channels let the formulas below leave a field's range, such as green 40 + 40, before min or
// max brings them back.
struct Rgb {
  int r, g, b;
};
Rgb Split(uint32_t c) { return {static_cast<int>(c >> 11), static_cast<int>((c >> 5) & 63), static_cast<int>(c & 31)}; }
uint16_t Pack(Rgb c) { return static_cast<uint16_t>(c.r << 11 | c.g << 5 | c.b); }

// In these three formulas the target comes first and the source second, the order in which Check
// passes them.
uint16_t FAdd(uint16_t t, uint16_t s) {
  const Rgb a = Split(t), b = Split(s);
  return Pack({std::min(a.r + b.r, 31), std::min(a.g + b.g, 63), std::min(a.b + b.b, 31)});
}
uint16_t FSub(uint16_t t, uint16_t s) {
  const Rgb a = Split(t), b = Split(s);
  return Pack({std::max(a.r - b.r, 0), std::max(a.g - b.g, 0), std::max(a.b - b.b, 0)});
}
// d scales the source and e the target, each truncated on its own. At 200/180 a channel of 31 on
// both sides gives 24 + 21 = 45, which is clamped to 31.
uint16_t FBlend(uint16_t t, uint16_t s, int d, int e) {
  const Rgb a = Split(s), b = Split(t);
  return Pack({std::min(a.r * d / 256 + b.r * e / 256, 31), std::min(a.g * d / 256 + b.g * e / 256, 63),
               std::min(a.b * d / 256 + b.b * e / 256, 31)});
}

// Check and the opaque test turn positions into indices with kW, so Pixels() has to be row by row,
// kW values per row.
constexpr int kW = 64, kH = 48;

// Tests here predict a draw without repeating its geometry. A masked draw through a palette whose
// colours are their own indices records which source index reaches each target pixel; any other
// family on the same geometry must then equal its formula applied to the background through that
// map.
class BlitTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so tests can rely on a selected 16-bit
  // target.
  void SetUp() override {
    TestAllegroInit();
    ASSERT_EQ(GfxInit(), 1);
    PalGlobalReset();
    target = VBufCreate(kW, kH, 16);
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(VBufSelect(target, 0));
    // The clip stops short of the bitmap on all four sides, so a draw that ignores the clip leaves
    // visible pixels in the border.
    VBufClipSet(4, 3, 58, 43);
    colours = TestColours();
    pixels = TestPattern(13, 9);
    image = TestImageArchive(13, 9, 4, 6, pixels, colours);
    std::vector<uint16_t> ids(256);
    // Colour i has the value i, so a pixel drawn through this palette stores its source index.
    for (int i = 0; i < 256; ++i) ids[i] = static_cast<uint16_t>(i);
    identity = TestImageArchive(1, 1, 0, 0, {1}, ids);
    Background();
  }
  void TearDown() override {
    // drawPal only borrows a palette held by an archive, so it is dropped before the archives are
    // freed.
    image->drawPal = nullptr;
    SprArchiveFree(image);
    SprArchiveFree(identity);
    VBufDestroy(target);
  }
  // A varied background, so every operation changes something.
  void Background() {
    // Rows are written directly and the clip does not apply, so the border is repainted as well.
    // Values wrap at 16 bits; a step in x adds 1031 and a step in y adds 8191.
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x)
        reinterpret_cast<uint16_t*>(VBufGetBitmap(target, 0)->line[y])[x] = static_cast<uint16_t>(x * 1031 + y * 8191);
  }
  std::vector<uint16_t> Pixels() { return BufferPixels(target); }
  // The source index drawn at every target pixel by a masked walk of the
  // same geometry (0 where nothing is drawn).
  std::vector<uint16_t> IndexMap(const std::function<void()>& maskedDraw) {
    // A cleared buffer makes 0 mean that nothing was drawn there. Masked draws skip index 0, so
    // transparent pixels and uncovered ones look alike in the map, which is what the masking
    // families need.
    BufferFill(target, 0);
    image->drawPal = SprArchivePal(identity, 0);
    maskedDraw();
    // Left in place, the identity palette would replace the image's own colours in every later
    // draw.
    image->drawPal = nullptr;
    std::vector<uint16_t> map = Pixels();
    Background();
    return map;
  }
  // Where the map is 0 the background must survive, so a pixel drawn outside the shape or the clip
  // counts as an error. The call leaves the target holding the plain background.
  std::vector<uint16_t> Expected(const std::vector<uint16_t>& map, const std::function<uint16_t(uint16_t, int)>& op) {
    Background();
    std::vector<uint16_t> t = Pixels();
    for (size_t i = 0; i < t.size(); ++i)
      if (map[i]) t[i] = op(t[i], map[i]);
    return t;
  }
  // Draws on the background and compares with the operation applied through
  // the index map.
  ::testing::AssertionResult Check(const std::function<void()>& draw, const std::vector<uint16_t>& map,
                                   const std::function<uint16_t(uint16_t, int)>& op) {
    Background();
    draw();
    // The result is copied before Expected runs, since that repaints the same buffer.
    const std::vector<uint16_t> got = Pixels();
    const std::vector<uint16_t> want = Expected(map, op);
    // The first difference is reported with its position taken from the index: 1300 is column 1300
    // % 64 = 20, row 1300 / 64 = 20.
    for (size_t i = 0; i < got.size(); ++i)
      if (got[i] != want[i])
        return ::testing::AssertionFailure() << "pixel (" << i % kW << ", " << i / kW << "): got " << std::hex
                                             << got[i] << " want " << want[i] << " index " << std::dec << map[i];
    return ::testing::AssertionSuccess();
  }
  SprArchive* target = nullptr;
  SprArchive* image = nullptr;
  SprArchive* identity = nullptr;
  std::vector<uint16_t> colours;
  std::vector<uint8_t> pixels;
};

// One walk geometry: the masked draw and the same draw in another family.
struct Walk {
  const char* name;
  std::function<void(SprArchive*)> masked;
  // Shadow is empty for walks listed without a shadow draw; test it before calling.
  std::function<void(SprArchive*)> add, sub, shadow;
  std::function<void(SprArchive*, int, int)> blend;
};

// Within one entry every draw must use the same position, size, angle and scales, because the map
// made by the masked draw predicts all the others. Changing a number in a single lambda breaks the
// comparison. Fractional positions and sizes are used on purpose, to bring rounding into play.
std::vector<Walk> Walks() {
  // The lambdas are returned and outlive this function, so they capture k by value.
  const uint32_t k = 0x4208;
  return {
      {"unscaled", [](SprArchive* a) { Blit16Masked(a, 0, 20, 20); }, [](SprArchive* a) { Blit16Add(a, 0, 20, 20); },
       [](SprArchive* a) { Blit16Sub(a, 0, 20, 20); }, nullptr,
       [](SprArchive* a, int d, int e) { Blit16AddAlpha(a, 0, 20, 20, d, e); }},
      {"unscaled HV", [](SprArchive* a) { Blit16MaskedHV(a, 0, 14, 44); },
       [](SprArchive* a) { Blit16AddHV(a, 0, 14, 44); }, [](SprArchive* a) { Blit16SubHV(a, 0, 14, 44); }, nullptr,
       [](SprArchive* a, int d, int e) { Blit16AddAlphaHV(a, 0, 14, 44, d, e); }},
      {"sized H", [](SprArchive* a) { Blit16SizedH(a, 0, 30.3f, 21.6f, 31.0f, 17.5f); },
       [](SprArchive* a) { Blit16AddSizedH(a, 0, 30.3f, 21.6f, 31.0f, 17.5f); },
       [](SprArchive* a) { Blit16SubSizedH(a, 0, 30.3f, 21.6f, 31.0f, 17.5f); },
       [k](SprArchive* a) { Blit16ShadowSizedH(a, 0, 30.3f, 21.6f, 31.0f, 17.5f, k); },
       [](SprArchive* a, int d, int e) { Blit16AddAlphaSizedH(a, 0, 30.3f, 21.6f, 31.0f, 17.5f, d, e); }},
      {"sized V at native size", [](SprArchive* a) { Blit16SizedV(a, 0, 57.9f, 5.2f, 13.0f, 9.0f); },
       [](SprArchive* a) { Blit16AddSizedV(a, 0, 57.9f, 5.2f, 13.0f, 9.0f); },
       [](SprArchive* a) { Blit16SubSizedV(a, 0, 57.9f, 5.2f, 13.0f, 9.0f); }, nullptr,
       [](SprArchive* a, int d, int e) { Blit16AddAlphaSizedV(a, 0, 57.9f, 5.2f, 13.0f, 9.0f, d, e); }},
      {"rotated", [](SprArchive* a) { Blit16Rotated(a, 0, 30.5f, 24, 33, 2, 1.5f, 1, 0.8f); },
       [](SprArchive* a) { Blit16AddRotated(a, 0, 30.5f, 24, 33, 2, 1.5f, 1, 0.8f); },
       [](SprArchive* a) { Blit16SubRotated(a, 0, 30.5f, 24, 33, 2, 1.5f, 1, 0.8f); },
       [k](SprArchive* a) { Blit16ShadowRotated(a, 0, 30.5f, 24, 33, 2, 1.5f, 1, 0.8f, k); },
       [](SprArchive* a, int d, int e) { Blit16AddAlphaRotated(a, 0, 30.5f, 24, 33, 2, 1.5f, 1, 0.8f, d, e); }},
      {"rotated mirror", [](SprArchive* a) { Blit16RotatedMirror(a, 0, 10, 40, 250, 1.2f, 3, 1.3f, 1); },
       [](SprArchive* a) { Blit16AddRotatedMirror(a, 0, 10, 40, 250, 1.2f, 3, 1.3f, 1); },
       [](SprArchive* a) { Blit16SubRotatedMirror(a, 0, 10, 40, 250, 1.2f, 3, 1.3f, 1); },
       [k](SprArchive* a) { Blit16ShadowRotatedMirror(a, 0, 10, 40, 250, 1.2f, 3, 1.3f, 1, k); },
       [](SprArchive* a, int d, int e) { Blit16AddAlphaRotatedMirror(a, 0, 10, 40, 250, 1.2f, 3, 1.3f, 1, d, e); }},
      {"rotated half turn", [](SprArchive* a) { Blit16Rotated(a, 0, 30, 20, 180, 2, 1, 1, 1); },
       [](SprArchive* a) { Blit16AddRotated(a, 0, 30, 20, 180, 2, 1, 1, 1); },
       [](SprArchive* a) { Blit16SubRotated(a, 0, 30, 20, 180, 2, 1, 1, 1); },
       [k](SprArchive* a) { Blit16ShadowRotated(a, 0, 30, 20, 180, 2, 1, 1, 1, k); },
       [](SprArchive* a, int d, int e) { Blit16AddAlphaRotated(a, 0, 30, 20, 180, 2, 1, 1, 1, d, e); }},
  };
}

TEST_F(BlitTest, FamiliesFollowTheirFormulaOnEveryWalk) {
  for (const Walk& w : Walks()) {
    SCOPED_TRACE(w.name);
    const std::vector<uint16_t> map = IndexMap([&] { w.masked(image); });
    // A walk that drew almost nothing would pass every comparison below, so at least 13 drawn
    // pixels are required.
    ASSERT_GT(std::count_if(map.begin(), map.end(), [](uint16_t v) { return v != 0; }), 12);
    const auto& pal = colours;
    EXPECT_TRUE(Check([&] { w.masked(image); }, map, [&](uint16_t, int i) { return pal[i]; }));
    EXPECT_TRUE(Check([&] { w.add(image); }, map, [&](uint16_t t, int i) { return FAdd(t, pal[i]); }));
    EXPECT_TRUE(Check([&] { w.sub(image); }, map, [&](uint16_t t, int i) { return FSub(t, pal[i]); }));
    if (w.shadow) {
      // 0x4208 takes 8 from red, 16 from green and 8 from blue, whatever the source index, so the
      // lambda ignores it.
      EXPECT_TRUE(Check([&] { w.shadow(image); }, map, [&](uint16_t t, int) { return FSub(t, 0x4208); }));
    }
    // The pairs cover an even mix, no target share, no source share, a sum of 380 that needs
    // clamping and a sum of exactly 256. Naming std::pair in the first element fixes the list's
    // type for the others.
    for (auto [d, e] : {std::pair{128, 128}, {100, 0}, {0, 128}, {200, 180}, {37, 219}}) {
      SCOPED_TRACE(::testing::Message() << "blend " << d << "/" << e);
      EXPECT_TRUE(Check([&] { w.blend(image, d, e); }, map, [&](uint16_t t, int i) { return FBlend(t, pal[i], d, e); }));
    }
  }
}

// The factors that make a blend equal another family hand the draw over;
// the pixels are still the formula's. Factors outside 0..256 are clamped.
TEST_F(BlitTest, BlendHandOffsEqualTheFormula) {
  for (const Walk& w : Walks()) {
    SCOPED_TRACE(w.name);
    const std::vector<uint16_t> map = IndexMap([&] { w.masked(image); });
    // The first three pairs reduce the formula to a plain masked draw, a full add and an unchanged
    // target. The last three clamp to the same cases: 300/-5 becomes 256/0, 999/999 becomes
    // 256/256 and -1/400 becomes 0/256.
    for (auto [d, e] : {std::pair{256, 0}, {256, 256}, {0, 256}, {300, -5}, {999, 999}, {-1, 400}}) {
      SCOPED_TRACE(::testing::Message() << "blend " << d << "/" << e);
      // FBlend does not limit its factors, so they are clamped before it sees them.
      const int cd = std::clamp(d, 0, 256), ce = std::clamp(e, 0, 256);
      EXPECT_TRUE(Check([&] { w.blend(image, d, e); }, map,
                        [&](uint16_t t, int i) { return FBlend(t, colours[i], cd, ce); }));
    }
  }
}

TEST_F(BlitTest, OpaqueWritesIndexZeroAndColourPaintsTheShape) {
  const std::vector<uint16_t> map = IndexMap([&] { Blit16Masked(image, 0, 20, 20); });
  Blit16Opaque(image, 0, 20, 20);
  const std::vector<uint16_t> got = Pixels();
  int zeros = 0;
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 13; ++x) {
      // The image's point (4, 6) lands on (20, 20), so its top left corner is at (16, 14) and its
      // last pixel at (28, 22), inside the clip.
      const int tx = 20 - 4 + x, ty = 20 - 6 + y;
      EXPECT_EQ(got[ty * kW + tx], colours[pixels[y * 13 + x]]);
      zeros += pixels[y * 13 + x] == 0;
    }
  // Without index 0 in the pattern, an opaque draw could not be told from a masked one.
  EXPECT_GT(zeros, 0);
  EXPECT_TRUE(Check([&] { Blit16Colour(image, 0, 20, 20, 0xF81F); }, map, [](uint16_t, int) { return uint16_t{0xF81F}; }));
  Background();
  Blit16SizedOpaque(image, 0, 20, 20, 13, 9);  // native size: the unscaled opaque draw
  EXPECT_EQ(Pixels(), got);
}

TEST_F(BlitTest, ShadowNeedsOnlyTheShape) {
  // Subtracting 0 changes no channel, so the whole buffer has to stay as it was.
  const std::vector<uint16_t> before = Pixels();
  Blit16ShadowSized(image, 0, 20, 20, 26, 18, 0);
  Blit16ShadowSized(image, 0, 20, 20, 26, 18, 0x10000);  // only the low 16 bits count
  Blit16ShadowRotated(image, 0, 20, 20, 45, 1, 1, 1, 1, 0);
  EXPECT_EQ(Pixels(), before);
  // An all-black palette still darkens; at its own size the shadow samples
  // one source pixel per target pixel through the sized walk.
  const std::vector<uint16_t> map = IndexMap([&] { Blit16Masked(image, 0, 20, 20); });
  // The map made from image fits this archive because size, origin and pixels are the same. With
  // every colour black, darkening by 0x2104 (red 4, green 8, blue 4) can come only from the shape
  // and the given amount.
  SprArchive* black = TestImageArchive(13, 9, 4, 6, pixels, std::vector<uint16_t>(256, 0));
  EXPECT_TRUE(Check([&] { Blit16ShadowSized(black, 0, 20, 20, 13, 9, 0x2104); }, map,
                    [](uint16_t t, int) { return FSub(t, 0x2104); }));
  SprArchiveFree(black);
}

TEST_F(BlitTest, DrawPaletteOverridesTheBoundOne) {
  const std::vector<uint16_t> map = IndexMap([&] { Blit16Masked(image, 0, 20, 20); });
  std::vector<uint16_t> other(256);
  for (int i = 0; i < 256; ++i) other[i] = static_cast<uint16_t>(0xFFFF - i * 3);
  SprArchive* holder = TestImageArchive(1, 1, 0, 0, {1}, other);
  EXPECT_TRUE(Check(
      [&] {
        // The palette belongs to holder, so drawPal is cleared inside the draw, before holder is
        // freed.
        image->drawPal = SprArchivePal(holder, 0);
        SprDraw(image, 0, 20, 20);
        image->drawPal = nullptr;
      },
      map, [&](uint16_t, int i) { return other[i]; }));
  SprArchiveFree(holder);
}

// ---- entry points ----

using Draw = std::function<void()>;

// These tests mostly compare an entry point with another draw whose result is already known,
// instead of with a formula.
class EntryTest : public BlitTest {
 protected:
  // The background is painted before the draw and again after it, so two calls in a row start from
  // equal pixels.
  std::vector<uint16_t> Drawn(const Draw& d) {
    Background();
    d();
    std::vector<uint16_t> out = Pixels();
    Background();
    return out;
  }
  // Both draws change the background, and in the same way.
  ::testing::AssertionResult SameDraw(const Draw& a, const Draw& b) {
    Background();
    const std::vector<uint16_t> before = Pixels();
    const std::vector<uint16_t> da = Drawn(a), db = Drawn(b);
    // Two draws that both do nothing would be equal, so an unchanged result is a failure of its
    // own.
    if (da == before) return ::testing::AssertionFailure() << "the draw changed nothing";
    if (da != db) return ::testing::AssertionFailure() << "the draws differ";
    return ::testing::AssertionSuccess();
  }
  // The draw's pixels stay in the buffer afterwards; the other helpers repaint before they rely on
  // it.
  bool Untouched(const Draw& d) {
    Background();
    const std::vector<uint16_t> before = Pixels();
    d();
    return Pixels() == before;
  }
};

TEST_F(EntryTest, ScaleSignsChooseTheMirroring) {
  EXPECT_TRUE(SameDraw([&] { SprDrawScaled(image, 0, 20, 20, -1, 1); }, [&] { SprDrawH(image, 0, 20, 20); }));
  EXPECT_TRUE(SameDraw([&] { SprDrawScaled(image, 0, 20, 20, 1, -1); }, [&] { SprDrawV(image, 0, 20, 20); }));
  EXPECT_TRUE(SameDraw([&] { SprDrawScaled(image, 0, 20, 20, -1, -1); }, [&] { SprDrawHV(image, 0, 20, 20); }));
  // Sizes are the image's 13 by 9 times the scale: 13 * 2 = 26 and 9 * 1.5 = 13.5.
  EXPECT_TRUE(SameDraw([&] { SprDrawScaledH(image, 0, 20, 20, 2, 1.5f); }, [&] { SprDrawSizedH(image, 0, 20, 20, 26, 13.5f); }));
  // The sign picks the mirrored form and only the magnitude sizes it, so -2 becomes H at width 26.
  EXPECT_TRUE(SameDraw([&] { SprDrawAddScaled(image, 0, 20, 20, -2, 3); }, [&] { Blit16AddSizedH(image, 0, 20, 20, 26, 27); }));
  EXPECT_TRUE(SameDraw([&] { SprDrawShadowScaled(image, 0, 20, 20, 2, -1, 0x1111); }, [&] { Blit16ShadowSizedV(image, 0, 20, 20, 26, 9, 0x1111); }));
  EXPECT_TRUE(Untouched([&] { SprDrawScaled(image, 0, 20, 20, 0, 1); }));
  // NaN compares unequal to zero, so a test for a zero scale alone would not stop it.
  EXPECT_TRUE(Untouched([&] { SprDrawScaled(image, 0, 20, 20, NAN, 1); }));
  EXPECT_TRUE(Untouched([&] { SprDrawAddAlphaScaled(image, 0, 20, 20, 1, NAN, 128, 128); }));
  EXPECT_TRUE(Untouched([&] { SprDrawScaled(image, 0, INFINITY, 20, 1, 1); }));
  // A negative scale draws nothing in the opaque entry point; the positive one below shows that
  // the sign is the cause.
  EXPECT_TRUE(Untouched([&] { SprDrawScaledOpaque(image, 0, 20, 20, -1, 1); }));
  EXPECT_FALSE(Untouched([&] { SprDrawScaledOpaque(image, 0, 20, 20, 1.5f, 1); }));
}

// Scales come in two pairs, the first applied before the turn and the second after it. A mirror
// before the turn reverses its direction, so x scale -1 at 30 becomes a mirror at 360 - 30 = 330.
// The mirrored blitter then receives positive scales only.
TEST_F(EntryTest, RotationRuleTurnsNegativeScalesIntoAMirror) {
  EXPECT_TRUE(SameDraw([&] { SprDrawRotPost(image, 0, 30, 24, 30, -1, 1, 1, 1); }, [&] { Blit16RotatedMirror(image, 0, 30, 24, 330, 1, 1, 1, 1); }));
  // A y mirror after the turn equals an x mirror plus a half turn: 270 + 180 - 360 = 90.
  EXPECT_TRUE(SameDraw([&] { SprDrawRotPost(image, 0, 30, 24, 270, 1, 1, 1, -1); }, [&] { Blit16RotatedMirror(image, 0, 30, 24, 90, 1, 1, 1, 1); }));
  // y scale -1 at 40: mirror with 360 - (40 + 180).
  EXPECT_TRUE(SameDraw([&] { SprDrawRotPost(image, 0, 30, 24, 40, 1, -1, 1, 1); }, [&] { Blit16RotatedMirror(image, 0, 30, 24, 140, 1, 1, 1, 1); }));
  // An x mirror after the turn keeps the angle at 40 and passes on the magnitude 2.
  EXPECT_TRUE(SameDraw([&] { SprDrawRotPost(image, 0, 30, 24, 40, 1, 1, -2, 1); }, [&] { Blit16RotatedMirror(image, 0, 30, 24, 40, 1, 1, 2, 1); }));
  // The H members: 360 - angle with the x scale negated, so a mirror at the angle.
  EXPECT_TRUE(SameDraw([&] { SprDrawRotH(image, 0, 30, 24, 40, 1, 1); }, [&] { Blit16RotatedMirror(image, 0, 30, 24, 40, 1, 1, 1, 1); }));
  EXPECT_TRUE(SameDraw([&] { SprDrawAddRotPostH(image, 0, 30, 24, 40, 1, 1, 1, 2); }, [&] { Blit16AddRotatedMirror(image, 0, 30, 24, 40, 1, 1, 1, 2); }));
  EXPECT_TRUE(Untouched([&] { SprDrawRot(image, 0, 30, 24, NAN, 1, 1); }));
  EXPECT_TRUE(Untouched([&] { SprDrawShadowRotPost(image, 0, 30, 24, 10, 1, 1, 1, NAN, 0x1111); }));
}

TEST_F(EntryTest, RotationAtWholeAndHalfTurnsIsTheScaledDraw) {
  // Exact equality is expected at whole turns, so any rounding difference between the two paths
  // would show here.
  for (float a : {0.0f, 360.0f, -360.0f}) {
    EXPECT_TRUE(SameDraw([&] { SprDrawRot(image, 0, 30, 24, a, 2, 1.5f); }, [&] { SprDrawScaled(image, 0, 30, 24, 2, 1.5f); }))
        << a;
  }
  // A half turn about the origin is the same as mirroring both axes, so both scales change sign.
  EXPECT_TRUE(SameDraw([&] { SprDrawRot(image, 0, 30, 24, 180, 2, 1.5f); }, [&] { SprDrawScaled(image, 0, 30, 24, -2, -1.5f); }));
  EXPECT_TRUE(SameDraw([&] { SprDrawSubRot(image, 0, 30, 24, 180, 2, 1.5f); }, [&] { SprDrawSubScaled(image, 0, 30, 24, -2, -1.5f); }));
  EXPECT_TRUE(SameDraw([&] { SprDrawAddAlphaRot(image, 0, 30, 24, 0, 2, 1.5f, 77, 99); }, [&] { SprDrawAddAlphaScaled(image, 0, 30, 24, 2, 1.5f, 77, 99); }));
  // With no turn in between the two scale pairs multiply: 2 * 1 = 2 and 1.5 * 0.5 = 0.75.
  EXPECT_TRUE(SameDraw([&] { SprDrawShadowRotPost(image, 0, 30, 24, 0, 2, 1.5f, 1, 0.5f, 0x0841); }, [&] { SprDrawShadowScaled(image, 0, 30, 24, 2, 0.75f, 0x0841); }));
  // 13 * 0.0005 is less than a hundredth of a pixel wide, and such a draw must leave the target
  // alone.
  EXPECT_TRUE(Untouched([&] { SprDrawRot(image, 0, 30, 24, 30, 0.0005f, 1); }));
  EXPECT_TRUE(Untouched([&] { SprDrawShadowRotPost(image, 0, 30, 24, 30, 1, 1, 1, 0, 0x0841); }));
}

TEST_F(EntryTest, DrawConditionRefusesWhatCannotBeDrawn) {
  // A 32-bit target.
  SprArchive* deep = VBufCreate(32, 32, 32);
  ASSERT_TRUE(VBufSelect(deep, 0));
  BITMAP* b = VBufGetBitmap(deep, 0);
  clear_to_color(b, 0x00ABCDEF);
  SprDraw(image, 0, 10, 10);
  SprDrawShadowSized(image, 0, 10, 10, 20, 20, 0x1111);
  SprDrawRot(image, 0, 10, 10, 30, 1, 1);
  EXPECT_EQ(getpixel(b, 10, 10), 0x00ABCDEF);
  VBufDestroy(deep);
  // Untouched reads target, so it has to be the selected buffer again before the remaining checks.
  ASSERT_TRUE(VBufSelect(target, 0));
  // A 24-bit image and a video buffer as the image.
  std::vector<uint8_t> rgb(4 * 4 * 3, 0xFF);
  SprArchive* truecolour = SprArchiveNew(1, 0);
  Sprite spr;
  // The 4 by 4 image at 3 bytes a pixel needs 48 bytes. rgb lives until the end of the test, after
  // the archive is freed.
  SpriteInit(&spr, kSpriteRaw, rgb.data(), static_cast<uint32_t>(rgb.size()), 1, 4, 4, 24, 0, 0);
  SprArchiveAddSprite(truecolour, &spr, 0, 0);
  EXPECT_TRUE(Untouched([&] { SprDraw(truecolour, 0, 10, 10); }));
  EXPECT_TRUE(Untouched([&] { SprDrawShadowScaled(truecolour, 0, 10, 10, 1, 1, 0x1111); }));
  // A video buffer has the same type as an image archive, and this one has the target's 16 bits,
  // so neither type nor depth rules it out.
  SprArchive* buffer = VBufCreate(8, 8, 16);
  EXPECT_TRUE(Untouched([&] { SprDrawColour(buffer, 0, 10, 10, 0xFFFF); }));
  EXPECT_TRUE(Untouched([&] { SprDrawAdd(buffer, 0, 10, 10); }));
  VBufDestroy(buffer);
  SprArchiveFree(truecolour);
}

// An image bound to no palette draws nothing (no assertion) in the families
// that read one; shadows and single colours need none.
TEST_F(EntryTest, UnboundPaletteDrawsNothing) {
  Sprite* spr = SprArchiveSprite(image, 0);
  // Only the palette binding goes; the pixels stay, which is why shadow and single colour still
  // draw below.
  spr->palSlot = -1;
  EXPECT_TRUE(Untouched([&] { SprDraw(image, 0, 20, 20); }));
  EXPECT_TRUE(Untouched([&] { SprDrawOpaque(image, 0, 20, 20); }));
  EXPECT_TRUE(Untouched([&] { SprDrawAdd(image, 0, 20, 20); }));
  EXPECT_TRUE(Untouched([&] { SprDrawSubRot(image, 0, 20, 20, 30, 1, 1); }));
  EXPECT_TRUE(Untouched([&] { SprDrawAddAlphaSized(image, 0, 20, 20, 30, 20, 100, 100); }));
  EXPECT_TRUE(Untouched([&] { SprDrawByKeyPal(image, 0, 0, 5, 20, 20); }));
  EXPECT_FALSE(Untouched([&] { SprDrawShadowSized(image, 0, 20, 20, 30, 20, 0x1111); }));
  EXPECT_FALSE(Untouched([&] { SprDrawColour(image, 0, 20, 20, 0xFFFF); }));
  // drawPal supplies the colours even while the sprite itself has no palette slot.
  image->drawPal = SprArchivePal(image, 0);
  EXPECT_FALSE(Untouched([&] { SprDraw(image, 0, 20, 20); }));
  image->drawPal = nullptr;
  // The slot is put back, so the image ends the test bound as before.
  spr->palSlot = 0;
}

TEST_F(EntryTest, ByKeyMembersAndFlipCodes) {
  SprArchiveSprite(image, 0);
  EXPECT_TRUE(SameDraw([&] { SprDrawByKey(image, 0, 0, 20, 20); }, [&] { SprDraw(image, 0, 20, 20); }));
  EXPECT_TRUE(SameDraw([&] { SprDrawByKeyH(image, 0, 0, 20, 20); }, [&] { SprDrawH(image, 0, 20, 20); }));
  EXPECT_TRUE(Untouched([&] { SprDrawByKey(image, -1, 0, 20, 20); }));
  EXPECT_TRUE(Untouched([&] { SprDrawByKey(image, 0, 7, 20, 20); }));
  // Another palette for one draw; the image keeps its own.
  std::vector<uint16_t> other(256, 0x07E0);
  Palette pal;
  PalRgb rgb[256];
  // Green 252 keeps its top six bits, 252 >> 2 = 63, which gives the 0x07E0 expected below.
  for (auto& c : rgb) c = {0, 252, 0, 255};
  PalInit(&pal, 256, rgb, 1);
  ASSERT_TRUE(SprArchiveAddPal(image, &pal, 0, 1));
  const std::vector<uint16_t> map = IndexMap([&] { Blit16Masked(image, 0, 20, 20); });
  EXPECT_TRUE(Check([&] { SprDrawByKeyPal(image, 0, 0, 1, 20, 20); }, map, [](uint16_t, int) { return uint16_t{0x07E0}; }));
  // The palette chosen by key applies to that draw alone, so the sprite must still be bound to
  // slot 0.
  EXPECT_EQ(SprArchiveSprite(image, 0)->palSlot, 0);
  // Flip code 1 mirrors in x, 2 in y and 3 in both.
  EXPECT_TRUE(SameDraw([&] { SprDrawAddFlip(image, 0, 20, 20, 3); }, [&] { SprDrawAddHV(image, 0, 20, 20); }));
  EXPECT_TRUE(SameDraw([&] { SprDrawAddAlphaFlip(image, 0, 20, 20, 1, 90, 160); }, [&] { SprDrawAddAlphaH(image, 0, 20, 20, 90, 160); }));
  EXPECT_TRUE(Untouched([&] { SprDrawAddFlip(image, 0, 20, 20, 4); }));
  // -1 has all bits set, so keeping only its low two bits would read it as 3; it has to be refused
  // as out of range.
  EXPECT_TRUE(Untouched([&] { SprDrawAddAlphaFlip(image, 0, 20, 20, -1, 128, 128); }));
  EXPECT_EQ(SprFlipSignX(1), -1);
  EXPECT_EQ(SprFlipSignX(2), 1);
  EXPECT_EQ(SprFlipSignY(2), -1);
  EXPECT_EQ(SprFlipSignY(1), 1);
}

TEST_F(EntryTest, WhollyOutsideOrEmptyClipDrawsNothing) {
  EXPECT_TRUE(Untouched([&] { SprDraw(image, 0, 200, 20); }));
  EXPECT_TRUE(Untouched([&] { SprDrawSized(image, 0, -100, 20, 30, 30); }));
  EXPECT_TRUE(Untouched([&] { SprDrawRot(image, 0, 20, 400, 45, 2, 2); }));
  // This clip lies wholly to the right of the 64-pixel-wide target, so it leaves no column to draw
  // in. The draw at (20, 5) below would otherwise touch the bitmap.
  VBufClipSet(400, 0, 500, 10);
  EXPECT_TRUE(Untouched([&] { SprDraw(image, 0, 20, 5); }));
  EXPECT_TRUE(Untouched([&] { SprDrawAddAlphaRot(image, 0, 60, 5, 45, 2, 2, 100, 100); }));
  EXPECT_TRUE(Untouched([&] { SprDrawShadowSized(image, 0, 60, 5, 30, 30, 0x1111); }));
}

}  // namespace
