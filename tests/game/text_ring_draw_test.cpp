/*
 * Draws text rings into a 64 by 64, 16-bit buffer and reads the pixels back to find the rows where
 * the lines landed. The fixture selects the buffer, builds a font with one glyph and loads it
 * through a temporary file; a test then fills a ring, draws it and asks for the lit rows. Glyphs
 * are 6 rows high with a spacing of 2, so lines are 8 rows apart.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fnt-write.h"
#include "game/common.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/pal-lib.h"
#include "lib/text-ring.h"
#include "lib/vbuf.h"
#include "support/gfx-fixture.h"
#include "support/temp-dir.h"

namespace {

class TextRingDrawTest : public testing::Test {
 protected:
  void SetUp() override {
    TestAllegroInit();
    ASSERT_EQ(GfxInit(), 1);
    PalGlobalReset();
    target = VBufCreate(64, 64, 16);
    ASSERT_TRUE(VBufSelect(target, 0));
    BufferFill(target, 0);
    FntSpec spec;
    spec.sizeX = 4;
    spec.sizeY = 6;
    spec.spacingX = 1;
    spec.spacingY = 2;
    spec.colors = 2;
    FntGlyph a;
    a.code = 'a';
    a.width = 4;
    // All 24 pixels are set, so a drawn glyph lights each of its six rows.
    a.pixels.assign(4 * 6, 1);
    spec.glyphs = {a};
    ToolBytes bytes;
    std::string error;
    ASSERT_TRUE(FntBuild(spec, &bytes, &error)) << error;
    font = FontLoad(dir.Write("f.fnt", std::string(bytes.begin(), bytes.end())).c_str());
    ASSERT_NE(font, nullptr);
  }
  void TearDown() override {
    FontFree(font);
    VBufDestroy(target);
    PalGlobalReset();
  }
  // Rows of the buffer holding any lit pixel.
  std::vector<int> LitRows() {
    std::vector<uint16_t> px = BufferPixels(target);
    std::vector<int> rows;
    for (int y = 0; y < 64; ++y) {
      for (int x = 0; x < 64; ++x) {
        if (px[y * 64 + x]) {
          rows.push_back(y);
          break;
        }
      }
    }
    return rows;
  }
  TempDir dir;
  SprArchive* target = nullptr;
  Font* font = nullptr;
};

TEST_F(TextRingDrawTest, OldestFirstOneLineHeightApart) {
  TextRing* ring = TextRingCreate(10, 3);
  TextRingPut(ring, "a\n\naa");  // a line, an empty line that still takes its height, a current line
  TextRingDraw(ring, font, 0, 5, 0xFFFF);  // y is the first line's baseline
  std::vector<int> rows = LitRows();
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.front(), 0);
  // Line 0 at 0..5, line 1 empty at 8..13, line 2 at 16..21.
  EXPECT_EQ(rows.size(), 12u);
  // Entries 0 to 5 belong to the first line, so this is the top of the third: 2 * 8 = 16.
  EXPECT_EQ(rows[6], 16);
  TextRingFree(ring);
}

TEST_F(TextRingDrawTest, EmptyCurrentLineIsNotDrawn) {
  TextRing* ring = TextRingCreate(10, 3);
  TextRingPut(ring, "a\n");
  // Baseline 15 puts the glyph on rows 10 to 15.
  TextRingDraw(ring, font, 0, 15, 0xFFFF);
  std::vector<int> rows = LitRows();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows.front(), 10);
  TextRingFree(ring);
}

TEST(TextRingDrawDeathTest, BrokenIndexesEndTheProgram) {
  // The ring's address stands in for a font, so the index check must end the program before the
  // font is read.
  EXPECT_EXIT(
      {
        TextRing* ring = TextRingCreate(10, 3);
        ring->oldest = 7;
        TextRingDraw(ring, reinterpret_cast<Font*>(ring), 0, 0, 0);
      },
      testing::ExitedWithCode(1), "Error message: 7 10 3");
}

}  // namespace
