/*
 * Builds small fonts in memory, writes them to a temporary folder, loads them and checks the
 * character map, the colour banks and the drawn pixels. A font is a strip of glyphs side by side
 * plus a text part that gives each character a start column and a width. Drawing tests clear a 160
 * by 60 buffer to 0, draw, then look at the extent, number and colours of the nonzero pixels. The
 * later tests feed damaged or out-of-range files, which must either be refused or draw within
 * bounds.
 */
#include "lib/font.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "fnt-write.h"
#include "lib/gfx.h"
#include "lib/pal-lib.h"
#include "lib/spr-lib.h"
#include "lib/vbuf.h"
#include "lib/vfile.h"
#include "pcx-write.h"
#include "support/gfx-fixture.h"
#include "support/temp-dir.h"

namespace {

// A glyph filled with one colour number, with a transparent left column so
// its extent is visible.
FntGlyph Block(int code, int width, int height, int colour) {
  FntGlyph g;
  g.code = code;
  g.width = width;
  g.pixels.assign(static_cast<size_t>(width) * height, static_cast<uint8_t>(colour));
  return g;
}

// The glyphs lie in this order in the strip, so their starts are the running sums of the widths:
// 0, 4, 5, 10, 12 and 15. The tests below rely on these numbers, so adding a glyph in the middle
// would shift them. W uses colour 3 when there are enough colours, which lets a test tell it from
// A by colour.
FntSpec Spec(int colors) {
  FntSpec s;
  s.sizeX = 4;
  s.sizeY = 6;
  s.spacingX = 1;
  s.spacingY = 2;
  s.colors = colors;
  s.glyphs = {Block('A', 4, 6, 1), Block('i', 1, 6, 1), Block('W', 5, 6, colors > 2 ? 3 : 1), Block(';', 2, 6, 1),
              Block(0xE9, 3, 6, 1), Block('[', 2, 6, 1)};
  return s;
}

class FontTest : public ::testing::Test {
 protected:
  // The buffer is selected because font calls draw into the selected target, and filled with 0
  // because the helpers below take any other value as drawn.
  void SetUp() override {
    TestAllegroInit();
    ASSERT_EQ(GfxInit(), 1);
    PalGlobalReset();
    target = VBufCreate(160, 60, 16);
    ASSERT_TRUE(VBufSelect(target, 0));
    BufferFill(target, 0);
  }
  // The palette effect is global, and one test sets it, so it is reset here before the next test
  // runs.
  void TearDown() override {
    PalGlobalReset();
    VBufDestroy(target);
  }
  std::string Write(const ToolBytes& bytes, const std::string& name = "f.fnt") {
    return dir.Write(name, std::string(bytes.begin(), bytes.end()));
  }
  // Goes through a real file, so building and loading are tested together. A build error is
  // reported, but the load is still tried, so callers check the result for null.
  Font* Load(const FntSpec& spec) {
    ToolBytes bytes;
    std::string error;
    EXPECT_TRUE(FntBuild(spec, &bytes, &error)) << error;
    return FontLoad(Write(bytes).c_str());
  }
  // A font from a picture of the glyphs and a text part of our own.
  Font* LoadWithText(const FntSpec& spec, const std::string& text) {
    // The strip comes from the spec, while sizes, spacing and map come only from the given text.
    // The two may disagree, which is how the tests reach defaults and out-of-range values.
    int w;
    std::vector<uint8_t> px;
    ToolPalette pal;
    std::string error;
    EXPECT_TRUE(FntStrip(spec, &w, &px, &pal, &error)) << error;
    return FontLoad(Write(FntWrite(PcxWrite8(w, spec.sizeY, px.data(), pal), text)).c_str());
  }
  // Columns and rows holding pixels other than 0.
  struct Extent {
    // The starting values lie outside any buffer, so the first drawn pixel replaces all four. With
    // nothing drawn, count is 0 and x2 and y2 stay at -1.
    int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1, count = 0;
  };
  Extent Drawn() {
    Extent e;
    const std::vector<uint16_t> px = BufferPixels(target);
    for (int y = 0; y < 60; ++y)
      for (int x = 0; x < 160; ++x)
        if (px[y * 160 + x]) {
          e.x1 = std::min(e.x1, x), e.x2 = std::max(e.x2, x), e.y1 = std::min(e.y1, y), e.y2 = std::max(e.y2, y);
          ++e.count;
        }
    return e;
  }
  // A pixel drawn in black is indistinguishable from the background here, so tests that expect
  // black need another fill value.
  std::set<uint16_t> Colours() {
    std::set<uint16_t> out;
    for (uint16_t v : BufferPixels(target))
      if (v) out.insert(v);
    return out;
  }
  TempDir dir;
  SprArchive* target = nullptr;
};

TEST_F(FontTest, GeneratedFontLoadsItsMapAndBanks) {
  Font* f = Load(Spec(4));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->sizeX, 4);
  EXPECT_EQ(f->sizeY, 6);
  EXPECT_EQ(f->spacingX, 1);
  EXPECT_EQ(f->spacingY, 2);
  EXPECT_EQ(f->colours, 4);
  EXPECT_EQ(f->variableWidth, 1);
  EXPECT_EQ(f->glyphStart['A'], 0);
  EXPECT_EQ(f->glyphWidth['A'], 4);
  EXPECT_EQ(f->glyphStart['i'], 4);
  EXPECT_EQ(f->glyphStart['W'], 5);
  EXPECT_EQ(f->glyphWidth['W'], 5);
  EXPECT_EQ(f->glyphStart[';'], 10);  // written as 0x3B
  EXPECT_EQ(f->glyphStart[0xE9], 12);  // above 127
  EXPECT_EQ(f->glyphWidth[0xE9], 3);
  EXPECT_EQ(f->glyphStart['['], 15);
  EXPECT_EQ(f->glyphWidth[' '], 4);  // the blank is the cell width
  // A character missing from the map has width 0, unlike the blank above, which falls back to the
  // cell width.
  EXPECT_EQ(f->glyphWidth['B'], 0);
  EXPECT_EQ(FontBankCount(f), 65);  // 64 banks of 4 and the whole palette
  EXPECT_EQ(SprArchiveSprite(f->image, 0)->colourCount, 4);
  FontFree(f);
  FontFree(nullptr);
}

TEST_F(FontTest, BankSizesAreThePowerOfTwoAboveColors) {
  // The colour count is rounded up to a power of two, and the 256 palette entries are split into
  // banks of that size, with the whole palette added as the last bank. For 5 colours the size is
  // 8, so 256 / 8 + 1 = 33; for 256 it is 1 + 1 = 2. A one-colour font has a single bank.
  for (auto [colors, banks] : {std::pair{1, 1}, {2, 129}, {3, 65}, {4, 65}, {5, 33}, {256, 2}}) {
    FntSpec s = Spec(colors);
    s.glyphs = {Block('A', 4, 6, 1)};
    Font* f = Load(s);
    ASSERT_NE(f, nullptr) << colors;
    EXPECT_EQ(FontBankCount(f), banks) << colors;
    FontFree(f);
  }
}

TEST_F(FontTest, MapDefaultsAndCodes) {
  FntSpec s = Spec(1);
  // Covers map lines with no numbers, one number, or both, and characters given as hexadecimal
  // codes. A missing width becomes the cell width, 8 here.
  Font* f = LoadWithText(s,
                         "[Def]\nsize = 8,6\nspacing = 0,0\ncolors = 1\ntype = Fixed\n"
                         "[Map]\nA\nB 10\n0x43 16 8\nD 0x4 -3\nE -2 5\n0x1FF 1 1\n0x 2 2\n");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->variableWidth, 0);
  EXPECT_EQ(f->glyphStart['A'], 0);  // the running start, the cell width
  EXPECT_EQ(f->glyphWidth['A'], 8);
  EXPECT_EQ(f->glyphStart['B'], 10);
  EXPECT_EQ(f->glyphWidth['B'], 8);
  EXPECT_EQ(f->glyphStart['C'], 16);
  EXPECT_EQ(f->glyphWidth['C'], 8);
  EXPECT_EQ(f->glyphStart['D'], 4);  // any form %i reads
  EXPECT_EQ(f->glyphWidth['D'], 0);  // negative widths count as 0
  // A negative start is raised to 0, and the width given on the same line still counts.
  EXPECT_EQ(f->glyphStart['E'], 0);
  EXPECT_EQ(f->glyphWidth['E'], 5);
  EXPECT_EQ(f->glyphWidth[0xFF], 0);  // 0x1FF is no character
  // The running start adds up widths and ignores explicit starts: 8 + 8 + 8 + 0 + 5 = 29. The line
  // for 0x1FF adds nothing to it.
  EXPECT_EQ(f->glyphStart['0'], 24 + 5);  // "0x" without digits is the character '0'
  FontFree(f);
}

// Spacing is counted between characters, not after the last one, so "Ai" is 4 + 1 + 1 = 6. For
// several lines the widest one counts, here WWW with 17. A byte above 127 has to index the map as
// an unsigned value, and a null font measures 0.
TEST_F(FontTest, WidthsOfLines) {
  Font* f = Load(Spec(1));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(FontTextWidth(f, ""), 0);
  EXPECT_EQ(FontTextWidth(f, "A"), 4);
  EXPECT_EQ(FontTextWidth(f, "Ai"), 4 + 1 + 1);
  EXPECT_EQ(FontTextWidth(f, "A A"), 4 + 1 + 4 + 1 + 4);
  EXPECT_EQ(FontTextWidth(f, "i\nWWW\nA"), 5 * 3 + 2);
  EXPECT_EQ(FontTextWidth(f, "\xE9"), 3);
  EXPECT_EQ(FontTextWidth(nullptr, "A"), 0);
  FontFree(f);
}

TEST_F(FontTest, AlignmentsPlaceTheLine) {
  Font* f = Load(Spec(1));
  ASSERT_NE(f, nullptr);
  // Left: the first glyph column at x; rows y - sizeY + 1 .. y.
  FontDrawLeft("AW", f, 10, 20, 0xFFFF);
  Extent e = Drawn();
  EXPECT_EQ(e.x1, 10);
  // "AW" is 4 + 1 + 5 = 10 columns wide, so it covers 10 to 19. The right and centre cases below
  // use the same width.
  EXPECT_EQ(e.x2, 10 + 4 + 1 + 5 - 1);
  EXPECT_EQ(e.y1, 15);
  EXPECT_EQ(e.y2, 20);
  // Right: the last pixel in column x.
  BufferFill(target, 0);
  FontDrawRight("AW", f, 100, 20, 0xFFFF);
  e = Drawn();
  EXPECT_EQ(e.x2, 100);
  EXPECT_EQ(e.x1, 100 - 10 + 1);
  // Centre: x - width / 2.
  BufferFill(target, 0);
  FontDrawCenter("AW", f, 50, 20, 0xFFFF);
  EXPECT_EQ(Drawn().x1, 50 - (10 >> 1));
  BufferFill(target, 0);
  // The calls that take an alignment value must land where the fixed right-aligned call did, for
  // both the one-colour and the bank form.
  FontDrawAlign("AW", f, 100, 20, kFontAlignRight, 0xFFFF);
  EXPECT_EQ(Drawn().x2, 100);
  BufferFill(target, 0);
  FontDrawBankAlign("AW", f, 100, 20, kFontAlignRight, 0);
  EXPECT_EQ(Drawn().x2, 100);
  FontFree(f);
}

// The font's offset moves the text right by 3 and up by 2. The first line covers rows 13 to 18,
// and the second, 6 + 2 = 8 rows lower, ends at 26.
TEST_F(FontTest, OffsetsAndLines) {
  FntSpec s = Spec(1);
  s.offsetX = 3;
  s.offsetY = 2;
  Font* f = Load(s);
  ASSERT_NE(f, nullptr);
  FontDrawLeft("A\nA", f, 10, 20, 0xFFFF);
  const Extent e = Drawn();
  EXPECT_EQ(e.x1, 13);
  EXPECT_EQ(e.y1, 20 - 2 - 6 + 1);
  EXPECT_EQ(e.y2, 20 + 6 + 2 - 2);  // the second line sizeY + spacingY lower
  EXPECT_EQ(e.count, 2 * 4 * 6);
  FontFree(f);
}

TEST_F(FontTest, TabsMoveToFourCellStops) {
  Font* f = Load(Spec(1));
  ASSERT_NE(f, nullptr);
  // Cell = sizeX + spacingX = 5: a tab within the first four cells goes to 20.
  FontDrawLeft("i\tA", f, 10, 20, 0xFFFF);
  Extent e = Drawn();
  // The stop is measured from the start of the line, not from the screen edge: 10 + 20 = 30 is the
  // first column of A and 33 its last.
  EXPECT_EQ(e.x2, 10 + 20 + 3);
  EXPECT_EQ(e.count, 6 + 24);
  BufferFill(target, 0);
  FontDrawLeft("\tA", f, 10, 20, 0xFFFF);
  EXPECT_EQ(Drawn().x1, 30);
  BufferFill(target, 0);
  // The measured width is 20 for the stop plus 4 for A, so the line starts at 77. The carriage
  // return adds no width.
  FontDrawRight("i\tA\r", f, 100, 20, 0xFFFF);  // right alignment counts the tab stop
  e = Drawn();
  EXPECT_EQ(e.x2, 100);
  EXPECT_EQ(e.x1, 100 - 24 + 1);
  FontFree(f);
  // No tab stops when a cell is not above 0.
  FntSpec s = Spec(1);
  // A spacing of -4 makes the cell 4 - 4 = 0, which leaves no distance between stops. Both tabs
  // are then ignored and A stays at the starting column.
  Font* g = LoadWithText(s, "[Def]\nsize = 4,6\nspacing = -4,0\ncolors = 1\n[Map]\nA 0 4\n");
  ASSERT_NE(g, nullptr);
  BufferFill(target, 0);
  FontDrawLeft("\t\tA", g, 10, 20, 0xFFFF);
  EXPECT_EQ(Drawn().x1, 10);
  FontFree(g);
}

TEST_F(FontTest, OneColourDrawKeepsToGlyphAndClip) {
  Font* f = Load(Spec(1));
  ASSERT_NE(f, nullptr);
  FontDrawLeft("iA", f, 10, 20, 0x07E0);
  EXPECT_EQ(Colours(), std::set<uint16_t>{0x07E0});
  // Only each glyph's own columns: 'i' is one column, then a gap, then 'A'.
  EXPECT_EQ(BufferAt(target, 11, 18), 0);
  EXPECT_EQ(BufferAt(target, 10, 18), 0x07E0);
  EXPECT_EQ(Drawn().count, 6 + 24);
  // The clip of the line's start bounds every glyph and comes back afterwards.
  BufferFill(target, 0);
  // Without the clip, 'i' is at column 10, A covers 12 to 15, and the rows are 15 to 20. The clip
  // removes 'i', the first column of A and the two lowest rows.
  VBufClipSet(13, 0, 159, 18);
  FontDrawLeft("iA", f, 10, 20, 0x07E0);
  const Extent e = Drawn();
  EXPECT_EQ(e.x1, 13);
  EXPECT_EQ(e.y2, 18);
  // Drawing narrows the clip for each glyph, so reading it back shows that the caller's rectangle
  // was restored.
  VBufClipRect r;
  VBufClipGetRect(&r);
  EXPECT_EQ(r.x1, 13);
  EXPECT_EQ(r.y2, 18);
  // A line whose top is below the clip ends the drawing.
  BufferFill(target, 0);
  VBufClipSet(0, 0, 159, 20);
  FontDrawLeft("A\nA\nA", f, 10, 10, 0x07E0);
  // The baselines are 10, 18 and 26. The third line starts at row 26 - 6 + 1 = 21, below the
  // clip's last row of 20, so two glyphs of 24 pixels remain.
  EXPECT_EQ(Drawn().count, 48);
  FontFree(f);
}

TEST_F(FontTest, BanksGiveTheirOwnColours) {
  FntSpec s = Spec(4);
  // The three entries of a bank are colours 1 to 3, as 0 is the transparent one. The middle entry
  // is never seen because A uses 1 and W uses 3.
  s.banks = {{{255, 255, 255}, {0, 0, 0}, {255, 0, 0}}, {{0, 255, 0}, {0, 0, 0}, {0, 0, 255}}};
  Font* f = Load(s);
  ASSERT_NE(f, nullptr);
  FontDrawBankLeft("AW", f, 10, 20, 0);
  EXPECT_EQ(Colours(), (std::set<uint16_t>{0xFFFF, 0xF800}));  // A colour 1, W colour 3
  BufferFill(target, 0);
  FontDrawBankLeft("AW", f, 10, 20, 1);
  EXPECT_EQ(Colours(), (std::set<uint16_t>{0x07E0, 0x001F}));
  // Banks beyond the last draw nothing; the whole palette is the last bank.
  BufferFill(target, 0);
  FontDrawBankLeft("AW", f, 10, 20, 65);
  FontDrawBankLeft("AW", f, 10, 20, -1);
  EXPECT_EQ(Drawn().count, 0);
  // Bank 64 draws in black, which would be invisible on a buffer of 0. With another fill, the
  // changed pixels can be counted: 24 for A and 30 for W.
  BufferFill(target, 0x1234);
  FontDrawBankLeft("AW", f, 10, 20, 64);  // the picture palette's entries 1..3: black here
  int changed = 0;
  for (uint16_t v : BufferPixels(target)) changed += v != 0x1234;
  EXPECT_EQ(changed, 24 + 30);
  // Bank draws take the screen-wide effect at once.
  BufferFill(target, 0);
  // Adding full blue turns the green of bank 1 into 0x07E0 + 0x001F = 0x07FF. The font is not
  // reloaded or told about the change.
  PalGlobalSetAdd(0, 0, 255);
  PalGlobalUpdate();
  FontDrawBankLeft("A", f, 10, 20, 1);
  EXPECT_EQ(Colours(), std::set<uint16_t>{0x07FF});
  FontFree(f);
}

// With one colour there is no split into banks, so bank 0 is the picture's own palette, which
// carries the red given in the spec. Bank 1 is already past the end and draws nothing.
TEST_F(FontTest, OneColourFontDrawsBankZeroWithThePicturePalette) {
  FntSpec s = Spec(1);
  s.banks = {{{255, 0, 0}}};
  Font* f = Load(s);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(FontBankCount(f), 1);
  FontDrawBankLeft("A", f, 10, 20, 0);
  EXPECT_EQ(Colours(), std::set<uint16_t>{0xF800});
  BufferFill(target, 0);
  FontDrawBankLeft("A", f, 10, 20, 1);
  EXPECT_EQ(Drawn().count, 0);
  FontFree(f);
}

TEST_F(FontTest, PrintfFormatsAndDrawTakesTextAsItIs) {
  Font* f = Load(Spec(1));
  ASSERT_NE(f, nullptr);
  FontPrintfLeft(f, 10, 20, 0xFFFF, "%s%c", "A", 'W');
  const std::vector<uint16_t> a = BufferPixels(target);
  BufferFill(target, 0);
  FontDrawLeft("AW", f, 10, 20, 0xFFFF);
  EXPECT_EQ(BufferPixels(target), a);
  BufferFill(target, 0);
  // No argument follows, so treating the text as a format would read values that were not passed.
  // Of these characters only A is in the map, hence 24 pixels.
  FontDrawLeft("%s%n%A", f, 10, 20, 0xFFFF);  // no conversions happen
  EXPECT_EQ(Drawn().count, 24);
  BufferFill(target, 0);
  FontPrintfRight(f, 100, 20, 0xFFFF, "%d", 5);  // unmapped digits draw nothing
  FontPrintfBankLeft(f, 10, 20, 0, "%s", "A");
  EXPECT_EQ(Drawn().count, 24);
  // A null font or a null text is accepted without drawing; reaching the end of the test is the
  // check.
  FontDrawLeft("A", nullptr, 10, 20, 0xFFFF);
  FontDrawLeft(nullptr, f, 10, 20, 0xFFFF);
  FontFree(f);
}

// A blank that the map does not name advances without drawing anything.
TEST_F(FontTest, UnmappedBlankDrawsNothing) {
  Font* f = Load(Spec(1));
  ASSERT_NE(f, nullptr);
  FontDrawLeft(" ", f, 10, 20, 0xFFFF);
  FontDrawBankLeft(" ", f, 10, 20, 0);
  EXPECT_EQ(Drawn().count, 0);
  FontDrawLeft(" A", f, 10, 20, 0xFFFF);
  // The blank advances by its width of 4 plus a spacing of 1, so A starts at 10 + 5 = 15.
  EXPECT_EQ(Drawn().x1, 15);
  FontFree(f);
}

// ---- hostile files ----

ToolBytes Valid(const FntSpec& s) {
  ToolBytes b;
  std::string e;
  FntBuild(s, &b, &e);
  return b;
}

// Overwrites four bytes with the value, lowest byte first. The position is not checked, so at + 4
// must not exceed the size of b.
void PutU32(ToolBytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Each case breaks one thing, so its name tells which check let it through. All of them must end
// in a null font, whether the bytes come from a file or from memory.
TEST_F(FontTest, HostileFilesFailCleanly) {
  const FntSpec s = Spec(2);
  int w;
  std::vector<uint8_t> px;
  ToolPalette pal;
  std::string error;
  ASSERT_TRUE(FntStrip(s, &w, &px, &pal, &error));
  const ToolBytes pcx = PcxWrite8(w, s.sizeY, px.data(), pal);
  std::vector<uint8_t> rgb(3 * 8 * 6, 200);
  const ToolBytes pcx24 = PcxWrite24(8, 6, rgb.data());
  // The two halves of a text part are kept apart so that a case can leave one out or replace only
  // the first.
  const std::string def = "[Def]\nsize = 4,6\nspacing = 1,1\ncolors = 2\n";
  const std::string map = "[Map]\nA 0 4\n";
  std::vector<std::pair<std::string, ToolBytes>> cases;
  ToolBytes b = Valid(s);
  b[11] = 'x';  // the twelfth magic byte
  cases.push_back({"magic", b});
  b = Valid(s);
  PutU32(b, 12, 257);
  cases.push_back({"version", b});
  b = Valid(s);
  b.resize(40);
  cases.push_back({"short header", b});
  b = Valid(s);
  // So close to the 32-bit limit that adding even a small length wraps to a low number. The offset
  // has to be compared without such a sum.
  PutU32(b, 16, 0xFFFFFFF0u);
  cases.push_back({"picture offset", b});
  b = Valid(s);
  // Points 5 bytes past the end of the file, so there is no text part to read.
  PutU32(b, 24, static_cast<uint32_t>(b.size()) + 5);
  cases.push_back({"text offset", b});
  b = Valid(s);
  // Lies inside the file but at the wrong place, so a check against the file size alone would
  // accept it.
  PutU32(b, 16, 64 + 3);
  cases.push_back({"picture misplaced", b});
  cases.push_back({"24-bit picture", FntWrite(pcx24, def + map)});
  cases.push_back({"no [Def]", FntWrite(pcx, map)});
  cases.push_back({"no [Map]", FntWrite(pcx, def)});
  cases.push_back({"size 0", FntWrite(pcx, "[Def]\nsize = 0,6\ncolors = 2\n" + map)});
  cases.push_back({"negative size", FntWrite(pcx, "[Def]\nsize = 4,-6\ncolors = 2\n" + map)});
  cases.push_back({"colors 0", FntWrite(pcx, "[Def]\nsize = 4,6\ncolors = 0\n" + map)});
  cases.push_back({"colors 300", FntWrite(pcx, "[Def]\nsize = 4,6\ncolors = 300\n" + map)});
  // The colour count has no default: leaving it out fails just like giving 0.
  cases.push_back({"no colors", FntWrite(pcx, "[Def]\nsize = 4,6\n" + map)});
  cases.push_back({"empty", ToolBytes{}});
  for (const auto& [name, bytes] : cases) {
    EXPECT_EQ(FontLoad(Write(bytes, "bad.fnt").c_str()), nullptr) << name;
    // The stream remains the caller's after a failed read, so it is closed here in every case.
    VFile* mem = VFileMemOpen(bytes.data(), bytes.size(), "rb");
    EXPECT_EQ(FontRead(mem), nullptr) << name;
    VFileClose(mem);
  }
  EXPECT_EQ(FontLoad((dir / "missing.fnt").c_str()), nullptr);
  EXPECT_EQ(FontRead(nullptr), nullptr);
}

// Starts and widths beyond the strip: the bank copy is cut to the strip and
// the one-colour draw to the glyph box.
TEST_F(FontTest, GlyphsBeyondTheStripAreCut) {
  const FntSpec s = Spec(2);
  // A starts inside the strip but claims 400 columns, B starts far beyond it, and C starts before
  // it. The height of 40 also exceeds the 6 rows of the picture.
  Font* f = LoadWithText(s, "[Def]\nsize = 4,40\nspacing = 1,1\ncolors = 2\n[Map]\nA 14 400\nB 9999 5\nC -5 2\n");
  ASSERT_NE(f, nullptr);
  const int stripWidth = SprArchiveSprite(f->image, 0)->width;
  FontDrawBankLeft("ABC", f, 0, 50, 0);
  FontDrawLeft("ABC", f, 0, 50, 0xFFFF);
  // Drawn from column 0 without a cut, the 400 columns of A would reach the buffer's right edge at
  // 159.
  EXPECT_LE(Drawn().x2, stripWidth + 10);
  FontFree(f);
}

// The offsets in a font's header count from where the stream stands when reading begins. Counted
// from the start of the stream, they would land 37 bytes too early, in the filler. The font is
// used after the stream is closed, so it must not depend on it.
TEST_F(FontTest, ReadsFromAStreamAtAnOffset) {
  ToolBytes bytes(37, 0xAA);
  const ToolBytes font = Valid(Spec(4));
  bytes.insert(bytes.end(), font.begin(), font.end());
  VFile* mem = VFileMemOpen(bytes.data(), bytes.size(), "rb");
  VFileSeek(mem, 37, 0);
  Font* f = FontRead(mem);
  VFileClose(mem);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->glyphStart['W'], 5);
  FontFree(f);
}

}  // namespace
