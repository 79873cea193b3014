/*
 * Draws into a selected 16-bit buffer and reads the pixels back, covering clipping, blending,
 * lines, rectangles and the conversion to 32-bit bitmaps. The fixture makes a zero-filled 320x240
 * buffer and selects it before each test. The tests then draw and check single pixels, or count a
 * colour over the whole buffer to find strays. The target, its clip, the screen-wide colour effect
 * and Allegro's colour shifts are global. Selecting a target resets its clip, so a clip has to be
 * set after the selection.
 */
#include "lib/vbuf.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "lib/blit-pixel.h"
#include "lib/pal-lib.h"
#include "lib/spr-lib.h"
#include "support/gfx-fixture.h"

namespace {

class VBufTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Allegro comes up before any bitmap is made, and the colour effect is reset so that colours
    // reach the buffer as given.
    TestAllegroInit();
    ASSERT_TRUE(PalGlobalInit());
    PalGlobalReset();
    PalGlobalCommit();
    buffer = VBufCreate(320, 240, 16);
    ASSERT_NE(buffer, nullptr);
    ASSERT_TRUE(VBufSelect(buffer, 0));
    BufferFill(buffer, 0);
  }
  void TearDown() override { VBufDestroy(buffer); }
  uint16_t At(int x, int y) { return BufferAt(buffer, x, y); }
  // Looks at the whole buffer regardless of the clip, so it also finds pixels drawn where no test
  // thought to look.
  int Count(uint16_t colour) {
    int n = 0;
    for (uint16_t c : BufferPixels(buffer)) n += c == colour;
    return n;
  }
  // Starts as null because TearDown runs even when SetUp fails early, and VBufDestroy accepts
  // null.
  SprArchive* buffer = nullptr;
};

TEST_F(VBufTest, CreateGivesAOneBitmapArchiveAndSelectResetsTheClip) {
  // This is a reference to the live target record, so the clip checks further down see the later
  // calls without fetching it again.
  const VBufTargetRec& t = VBufTarget();
  EXPECT_EQ(t.archive, buffer);
  EXPECT_EQ(t.width, 320);
  EXPECT_EQ(t.height, 240);
  EXPECT_EQ(t.depth, 16);
  EXPECT_EQ(t.pixelCount, 320 * 240);
  EXPECT_EQ(t.bytesPerPixel, 2);
  EXPECT_EQ(get_color_depth(), 16);
  EXPECT_EQ(SprArchiveSpriteCount(buffer), 1);
  BITMAP* bmp = VBufGetBitmap(buffer, 0);
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp->w, 320);
  // The sprite's pixels and the bitmap's first row are the same memory, so drawing through either
  // one shows in the other.
  EXPECT_EQ(SprPixelsWrite(buffer, 0), bmp->line[0]);
  VBufClipSet(10, 10, 20, 20);
  VBufSelect(buffer, 0);
  EXPECT_EQ(t.clipX1, 0);
  EXPECT_EQ(t.clipX2, 319);
  // A zero width or an unsupported depth gives null instead of an archive.
  EXPECT_EQ(VBufCreate(0, 10, 16), nullptr);
  EXPECT_EQ(VBufCreate(10, 10, 12), nullptr);
}

TEST_F(VBufTest, CreateSetAndDestroyOfTheTarget) {
  SprArchive* set = VBufCreateSet(16, 8, 16, 3);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(SprArchiveSpriteCount(set), 3);
  EXPECT_EQ(SprArchiveFind(set, 0, 2), 2);
  EXPECT_NE(VBufGetBitmap(set, 0), VBufGetBitmap(set, 2));
  ASSERT_TRUE(VBufSelect(set, 2));
  EXPECT_EQ(VBufTarget().slot, 2);
  EXPECT_EQ(VBufDestroy(set), 1);
  // Destroying the selected archive clears the target, which would otherwise point at freed
  // memory. The fixture's buffer does not become the target again by itself.
  EXPECT_EQ(VBufTarget().archive, nullptr);
  EXPECT_EQ(VBufDestroy(nullptr), 1);
}

TEST_F(VBufTest, ClipSetSwapsAndLimits) {
  // X is ordered to -5..300 and limited to 0..300, and y is ordered to 10..250 and limited to
  // 10..239. Both ends are inclusive, so the width is 301, and 19 pixels lie between the end of
  // one clipped row and the start of the next.
  VBufClipSet(300, 250, -5, 10);
  VBufClipRect r;
  VBufClipGetRect(&r);
  EXPECT_EQ(r.x1, 0);
  EXPECT_EQ(r.x2, 300);
  EXPECT_EQ(r.y1, 10);
  EXPECT_EQ(r.y2, 239);
  EXPECT_EQ(VBufTarget().clipWidth, 301);
  EXPECT_EQ(VBufTarget().rowSkip, 320 - 301);
  const VBufClipRect in{5, 6, 7, 8};
  VBufClipSetRect(&in);
  VBufClipGetRect(&r);
  EXPECT_EQ(r.x1, 5);
  EXPECT_EQ(r.y2, 8);
  BITMAP* bmp = VBufGetBitmap(buffer, 0);
  EXPECT_EQ(bmp->cl, 5);
  EXPECT_EQ(bmp->cr, 8);  // Allegro keeps the right edge exclusive
}

TEST_F(VBufTest, RunsAreOrderedAndClipped) {
  // Ordered, this run is 350..400, wholly right of the last column 319. The next one keeps 0..5 of
  // -10..5, which is six pixels, and the vertical one keeps rows 230..239, which is ten.
  VBufHLine(400, 350, 5, 0xFFFF);
  EXPECT_EQ(Count(0xFFFF), 0);
  VBufHLine(-10, 5, 7, 0xFFFF);
  EXPECT_EQ(Count(0xFFFF), 6);
  EXPECT_EQ(At(0, 7), 0xFFFF);
  EXPECT_EQ(At(5, 7), 0xFFFF);
  EXPECT_EQ(At(6, 7), 0);
  VBufVLine(3, 250, 230, 0x1234);
  EXPECT_EQ(Count(0x1234), 10);
  VBufHLine(0, 10, -1, 0x4321);
  VBufHLine(0, 10, 240, 0x4321);
  EXPECT_EQ(Count(0x4321), 0);
}

TEST_F(VBufTest, PixelAddSaturatesAndSubStopsAtZero) {
  BufferFill(buffer, 0xFFFF);
  // 0x0841 adds a little to each of the three channels. Each must stop at its own maximum, or a
  // carry would spill into the neighbouring channel.
  VBufPixelAdd(1, 1, 0x0841);
  EXPECT_EQ(At(1, 1), 0xFFFF);
  BufferFill(buffer, 0);
  VBufHLineSub(0, 3, 0, 0x0841);
  EXPECT_EQ(At(2, 0), 0);
  BufferFill(buffer, 0xFFFF);
  // Adding 0 leaves just the halving: 31, 63, 31 become 15, 31, 15, which packs to 0x7BEF.
  VBufHLineHalfAdd(0, 3, 0, 0);
  EXPECT_EQ(At(3, 0), 0x7BEF);
  VBufPixelInvert(3, 0);
  EXPECT_EQ(At(3, 0), static_cast<uint16_t>(~0x7BEF));
  VBufPutPixel(-1, 0, 0x1111);
  VBufPutPixel(319, 239, 0x1111);
  EXPECT_EQ(At(319, 239), 0x1111);
}

// One row per blend operation: its four primitives and the formula for a single pixel that they
// must agree with. In the half variants the target pixel is halved before the colour is applied,
// and the colour itself keeps its full strength.
struct BlendCase {
  const char* name;
  void (*hline)(int32_t, int32_t, int32_t, uint16_t);
  void (*vline)(int32_t, int32_t, int32_t, uint16_t);
  void (*rect)(int32_t, int32_t, int32_t, int32_t, uint16_t);
  void (*fill)(int32_t, int32_t, int32_t, int32_t, uint16_t);
  uint16_t (*formula)(uint16_t t, uint16_t c);
};

const BlendCase kBlendCases[] = {
    {"add", VBufHLineAdd, VBufVLineAdd, VBufRectAdd, VBufRectFillAdd, [](uint16_t t, uint16_t c) { return PixAdd(t, c); }},
    {"half-add", VBufHLineHalfAdd, VBufVLineHalfAdd, VBufRectHalfAdd, VBufRectFillHalfAdd,
     [](uint16_t t, uint16_t c) { return PixAdd(PixHalf(t), c); }},
    {"sub", VBufHLineSub, VBufVLineSub, VBufRectSub, VBufRectFillSub, [](uint16_t t, uint16_t c) { return PixSub(t, c); }},
    {"half-sub", VBufHLineHalfSub, VBufVLineHalfSub, VBufRectHalfSub, VBufRectFillHalfSub,
     [](uint16_t t, uint16_t c) { return PixSub(PixHalf(t), c); }},
};

TEST_F(VBufTest, BlendedPrimitivesFollowTheirFormula) {
  const uint16_t t0 = Rgb565(20, 40, 10), c = Rgb565(7, 30, 25);
  for (const BlendCase& bc : kBlendCases) {
    SCOPED_TRACE(bc.name);
    const uint16_t once = bc.formula(t0, c), twice = bc.formula(once, c);
    BufferFill(buffer, t0);
    // The ends are passed in reverse and both are drawn; column 13 is the first one left alone.
    bc.hline(12, 2, 3, c);
    EXPECT_EQ(At(2, 3), once);
    EXPECT_EQ(At(12, 3), once);
    EXPECT_EQ(At(13, 3), t0);
    BufferFill(buffer, t0);
    bc.vline(4, 9, 5, c);
    EXPECT_EQ(At(4, 5), once);
    EXPECT_EQ(At(4, 10), t0);
    // The outline's corners receive the operation twice.
    BufferFill(buffer, t0);
    // The horizontal and vertical edges both include the corners, which is why a blend lands there
    // twice and once elsewhere on the outline.
    bc.rect(10, 10, 20, 15, c);
    EXPECT_EQ(At(10, 10), twice);
    EXPECT_EQ(At(20, 15), twice);
    EXPECT_EQ(At(15, 10), once);
    EXPECT_EQ(At(10, 12), once);
    EXPECT_EQ(At(15, 12), t0);
    // Fills order their corners and are clipped.
    BufferFill(buffer, t0);
    VBufClipSet(0, 0, 99, 99);
    // Ordered, the fill is columns 90..105 and rows 40..50, and the clip ends it at column 99.
    bc.fill(105, 50, 90, 40, c);
    EXPECT_EQ(At(90, 40), once);
    EXPECT_EQ(At(99, 50), once);
    EXPECT_EQ(At(100, 45), t0);
    EXPECT_EQ(At(89, 45), t0);
    VBufClipSet(0, 0, 319, 239);
  }
}

TEST_F(VBufTest, ClearSetsEveryPixel) {
  // The clip covers only four pixels, yet clearing must ignore it and reach all 76800.
  VBufClipSet(5, 5, 6, 6);
  VBufClear(0x3333);
  EXPECT_EQ(Count(0x3333), 320 * 240);
  EXPECT_EQ(At(0, 0), 0x3333);
  EXPECT_EQ(At(319, 239), 0x3333);
}

TEST_F(VBufTest, DiagonalLineStartsAtTheClipCorner) {
  // Of the 101 steps from -50 to 50, those from 0 to 50 are inside, which leaves 51 pixels.
  VBufLine(-50, -50, 50, 50, 0xFFFF);
  EXPECT_EQ(At(0, 0), 0xFFFF);
  EXPECT_EQ(At(50, 50), 0xFFFF);
  EXPECT_EQ(At(25, 25), 0xFFFF);
  EXPECT_EQ(Count(0xFFFF), 51);
  // Steep, and drawn the same from either end.
  BufferFill(buffer, 0);
  // This line spans 80 rows but only 3 columns, so it is stepped by row with one pixel in each, 81
  // in total.
  VBufLine(10, 100, 13, 20, 0x1111);
  const std::vector<uint16_t> a = BufferPixels(buffer);
  BufferFill(buffer, 0);
  VBufLine(13, 20, 10, 100, 0x1111);
  EXPECT_EQ(BufferPixels(buffer), a);
  EXPECT_EQ(Count(0x1111), 81);
  // Equal ends in y or x are runs.
  BufferFill(buffer, 0);
  // The ends are cut to 30 and 10, giving 21 pixels. Rounding to 31 and 10 would give 22.
  VBufLine(30.7f, 5, 10.2f, 5, 0x2222);
  EXPECT_EQ(Count(0x2222), 21);
}

TEST_F(VBufTest, LineWithHugeOrNonFiniteEndsIsSafe) {
  // A single end that is NaN or infinite drops the whole line.
  VBufLine(NAN, 0, 10, 10, 0xFFFF);
  VBufLine(0, INFINITY, 10, 10, 0xFFFF);
  EXPECT_EQ(Count(0xFFFF), 0);
  // These ends are finite but far beyond the range of int32_t, and the part crossing the screen
  // must still follow the diagonal.
  VBufLine(-1e30f, -1e30f, 1e30f, 1e30f, 0xFFFF);
  EXPECT_EQ(At(0, 0), 0xFFFF);
  EXPECT_EQ(At(239, 239), 0xFFFF);
  VBufLine(-1e9f, 10, 1e9f, 200, 0x1111);
  EXPECT_GT(Count(0x1111), 0);
  VBufLine(400, 500, 600, 700, 0x2222);  // wholly outside
  EXPECT_EQ(Count(0x2222), 0);
}

// A clip of (400, 0, 500, 10) on a 320-wide target leaves x1 above x2.
TEST_F(VBufTest, EmptyClipDrawsNothing) {
  VBufClipSet(400, 0, 500, 10);
  EXPECT_GT(VBufTarget().clipX1, VBufTarget().clipX2);
  VBufHLine(0, 319, 5, 0xFFFF);
  VBufVLine(310, 0, 10, 0xFFFF);
  VBufLine(0, 0, 319, 10, 0xFFFF);
  VBufLine(0, 0, 319, 0, 0xFFFF);
  VBufRect(0, 0, 319, 10, 0xFFFF);
  VBufRectFill(0, 0, 319, 10, 0xFFFF);
  VBufRectFillAdd(0, 0, 319, 10, 0xFFFF);
  VBufRectSub(0, 0, 319, 10, 0xFFFF);
  VBufPutPixel(319, 5, 0xFFFF);
  EXPECT_EQ(Count(0xFFFF), 0);
  // The second count catches pixels that were changed to something other than 0xFFFF.
  EXPECT_EQ(Count(0), 320 * 240);
}

TEST_F(VBufTest, AllegroRectangleOnABitmapTarget) {
  VBufRect(10, 10, 20, 15, 0x5555);
  EXPECT_EQ(At(10, 10), 0x5555);
  EXPECT_EQ(At(20, 15), 0x5555);
  EXPECT_EQ(At(15, 12), 0);
  VBufRectFill(30, 30, 25, 25, 0x6666);
  // Both corners are included, so 25..30 by 25..30 is 6 x 6 pixels.
  EXPECT_EQ(Count(0x6666), 36);
}

// A raw buffer (storage 0) as the target: an image being drawn into.
TEST_F(VBufTest, RawTargetPrimitives) {
  std::vector<uint16_t> pixels(40 * 30, 0);
  SprArchive* raw = SprArchiveNew(1, 0);
  Sprite spr;
  // The size is given in bytes, two per pixel, so 40 x 30 pixels make 2400.
  ASSERT_TRUE(SpriteInit(&spr, kSpriteRaw, pixels.data(), static_cast<uint32_t>(pixels.size() * 2), 1, 40, 30, 16,
                         0, 0));
  ASSERT_TRUE(SprArchiveAddSprite(raw, &spr, 0, 0));
  ASSERT_TRUE(VBufSelect(raw, 0));
  // Reads through the archive instead of the vector, so the checks look at the memory that the
  // target is drawn in. Rows follow each other without padding, 40 pixels apart.
  auto px = [&](int x, int y) { return reinterpret_cast<uint16_t*>(SprPixelsWrite(raw, 0))[y * 40 + x]; };
  VBufClear(0x0101);
  EXPECT_EQ(px(0, 0), 0x0101);
  EXPECT_EQ(px(39, 29), 0x0101);
  VBufRectFill(20, 20, 10, 10, 0x0F0F);  // corners ordered first
  EXPECT_EQ(px(10, 10), 0x0F0F);
  EXPECT_EQ(px(20, 20), 0x0F0F);
  EXPECT_EQ(px(21, 20), 0x0101);
  VBufRect(0, 0, 39, 29, 0xF0F0);
  EXPECT_EQ(px(0, 15), 0xF0F0);
  EXPECT_EQ(px(39, 29), 0xF0F0);
  EXPECT_EQ(px(1, 1), 0x0101);
  VBufClipSet(400, 0, 500, 10);
  VBufRectFill(0, 0, 39, 29, 0x7777);
  VBufRect(0, 0, 39, 29, 0x7777);
  EXPECT_EQ(px(5, 5), 0x0101);
  // Moves the target back to the fixture's buffer before the raw archive is freed, so that the
  // target does not refer to it.
  EXPECT_TRUE(VBufSelect(buffer, 0));
  SprArchiveFree(raw);
}

TEST_F(VBufTest, PrimitivesTakeTheScreenWideEffect) {
  VBufPutPixel(1, 1, 0x1234);
  EXPECT_EQ(At(1, 1), 0x1234);  // identity: the colour as given
  PalGlobalSetAdd(0, 0, 255);
  VBufHLine(0, 5, 2, 0x0000);
  // The effect applies even to black: full blue is added to 0x0000, and 0x001F is stored.
  EXPECT_EQ(At(3, 2), PalColorMap(0x0000));
  EXPECT_EQ(At(3, 2), 0x001F);
  PalGlobalReset();
}

// 5:6:5 to 32 bits through the display's own shifts, whatever they are.
TEST_F(VBufTest, ConvertsWithTheDisplayShifts) {
  // The table captures the shifts as they are when it is built, so it must be built before a
  // conversion and again after each change of shift.
  VBufConvertTableBuild();
  // Channels are widened by shifting alone: red 31 becomes 248 and green 63 becomes 252, not 255.
  EXPECT_EQ(VBufConvert565(0xF800), static_cast<uint32_t>(makecol32(248, 0, 0)));
  EXPECT_EQ(VBufConvert565(0x07E0), static_cast<uint32_t>(makecol32(0, 252, 0)));
  EXPECT_EQ(VBufConvert565(0x001F), static_cast<uint32_t>(makecol32(0, 0, 248)));
  const int r = _rgb_r_shift_32, b = _rgb_b_shift_32;
  _rgb_r_shift_32 = b;
  _rgb_b_shift_32 = r;
  VBufConvertTableBuild();
  EXPECT_EQ(VBufConvert565(0xF800), static_cast<uint32_t>(makecol32(248, 0, 0)));
  // makecol32 follows the swapped shifts too, so this check names the bit position directly.
  EXPECT_EQ(VBufConvert565(0xF800), 248u << b);
  EXPECT_EQ(VBufConvert565(0x001F), static_cast<uint32_t>(makecol32(0, 0, 248)));
  // The shifts are Allegro globals, so they are put back and the table is rebuilt for the tests
  // that follow.
  _rgb_r_shift_32 = r;
  _rgb_b_shift_32 = b;
  VBufConvertTableBuild();
}

TEST_F(VBufTest, Blit565To32ClipsToBothBitmaps) {
  VBufConvertTableBuild();
  BITMAP* src = create_bitmap_ex(16, 8, 6);
  BITMAP* dst = create_bitmap_ex(32, 10, 10);
  clear_to_color(dst, 0x12345678);
  // Each source pixel carries its column in the low bits and its row from bit 5 up, so a converted
  // pixel shows where it came from.
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) reinterpret_cast<uint16_t*>(src->line[y])[x] = static_cast<uint16_t>(0xF800 | x | y << 5);
  auto d = [&](int x, int y) { return reinterpret_cast<uint32_t*>(dst->line[y])[x]; };
  // Source rectangle partly outside the source, target partly outside the target.
  set_clip_state(dst, 0);
  // Source (-2, 3) goes to target (6, -1), so a pixel moves by (+8, -4): target (8, 0) takes
  // source (0, 4). Cutting one rectangle must shift the other by the same amount.
  VBufBlit565To32(src, dst, -2, 3, 6, -1, 20, 20);
  EXPECT_EQ(d(8, 0), VBufConvert565(0xF800 | 0 | 4 << 5));
  EXPECT_EQ(d(9, 1), VBufConvert565(0xF800 | 1 | 5 << 5));
  EXPECT_EQ(d(7, 0), 0x12345678u);  // source column -1 does not exist
  EXPECT_EQ(d(8, 2), 0x12345678u);  // source row 6 does not exist
  // The next three calls have nothing to copy: a target past the right and bottom edges, a target
  // wholly to the left, and a negative width.
  VBufBlit565To32(src, dst, 0, 0, 100, 100, 8, 6);
  VBufBlit565To32(src, dst, 0, 0, -100, 0, 8, 6);
  VBufBlit565To32(src, dst, 0, 0, 0, 0, -3, 6);
  // Whole copy.
  VBufBlit565To32(src, dst, 0, 0, 1, 2, 8, 6);
  EXPECT_EQ(d(1, 2), VBufConvert565(0xF800));
  // The last source pixel (7, 5), moved by (1, 2), lands here.
  EXPECT_EQ(d(8, 7), VBufConvert565(0xF800 | 7 | 5 << 5));
  destroy_bitmap(src);
  destroy_bitmap(dst);
}

TEST_F(VBufTest, ConvertingStretchSamplesTheNearestPixel) {
  VBufConvertTableBuild();
  BITMAP* src = create_bitmap_ex(16, 3, 2);
  BITMAP* dst = create_bitmap_ex(32, 7, 4);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) reinterpret_cast<uint16_t*>(src->line[y])[x] = static_cast<uint16_t>(x + 3 * y + 1);
  // The end pixels map onto each other, so column x samples x * 2 / 6 rounded: 2 gives 0.67 and
  // takes column 1, while 4 gives 1.33 and also takes column 1.
  VBufStretch565To32(src, dst);
  // 0..6 onto 0..2 with halves up: 0 0 1 1 1 2 2; rows 0..3 onto 0..1: 0 0 1 1.
  const int cols[7] = {0, 0, 1, 1, 1, 2, 2}, rows[4] = {0, 0, 1, 1};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(reinterpret_cast<uint32_t*>(dst->line[y])[x], VBufConvert565(static_cast<uint16_t>(cols[x] + 3 * rows[y] + 1)))
          << x << "," << y;
  destroy_bitmap(src);
  destroy_bitmap(dst);
}

}  // namespace
