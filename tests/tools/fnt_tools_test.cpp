/*
 * Takes a font from its text form to a packed file and back. The first tests call the parser, the
 * writer and the map-line helper directly and compare fields and error texts. The fixture's test
 * then runs the packer program as a child process and loads what it wrote with FontLoad. The
 * parser test and the packer test share one spec text, so the expected positions follow from the
 * same picture rows. The packer test needs tarox-pack in the build folder.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "fnt-write.h"
#include "lib/font.h"
#include "lib/spr-lib.h"
#include "support/temp-dir.h"

namespace {

// Glyph order fixes the positions expected after loading: widths 3, 1, 4 and 2 give starts 0, 3, 4
// and 8. The blank has no rows and takes its width of 4 from size.
constexpr char kSpec[] =
    "; a two-colour test font\n"
    "size = 4,3\n"
    "spacing = 1,0\n"
    "colors = 2\n"
    "offset = 0,1\n"
    "type = fixed\n"
    "bank = 255,255,255\n"
    "bank = 255,0,0\n"
    "glyph = A\n"
    ".#.\n"
    "#.#\n"
    "###\n"
    "glyph = 0x3B\n"
    "#\n"
    ".\n"
    "#\n"
    "blank = 0x20\n"
    "glyph = 0\n"
    "##\n"
    "##\n"
    "##\n";

TEST(FntSpec, ParsesTheDocumentedForm) {
  FntSpec spec;
  std::string error;
  ASSERT_TRUE(FntSpecParse(kSpec, &spec, &error)) << error;
  EXPECT_EQ(spec.sizeX, 4);
  EXPECT_EQ(spec.sizeY, 3);
  EXPECT_EQ(spec.spacingX, 1);
  EXPECT_EQ(spec.offsetY, 1);
  EXPECT_EQ(spec.colors, 2);
  EXPECT_TRUE(spec.fixed);
  ASSERT_EQ(spec.banks.size(), 2u);
  EXPECT_EQ(spec.banks[1][0].r, 255);
  EXPECT_EQ(spec.banks[1][0].g, 0);
  ASSERT_EQ(spec.glyphs.size(), 4u);
  EXPECT_EQ(spec.glyphs[0].code, 'A');
  EXPECT_EQ(spec.glyphs[0].width, 3);
  EXPECT_EQ(spec.glyphs[0].pixels, (std::vector<uint8_t>{0, 1, 0, 1, 0, 1, 1, 1, 1}));
  EXPECT_EQ(spec.glyphs[1].code, ';');
  EXPECT_EQ(spec.glyphs[2].code, ' ');
  EXPECT_EQ(spec.glyphs[2].width, 4);
  // A single digit is the character itself, so 0 here is code 48, while 0x3B is read as a number.
  EXPECT_EQ(spec.glyphs[3].code, '0');
}

TEST(FntSpec, ErrorsNameTheLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"size = 4,3\nglyph = A\n##\n##\n", "line 4: glyph has 2 rows"},
      {"size = 4,2\n##\n", "line 2: picture row outside a glyph"},
      {"size = 4,2\nglyph = A\n##\n#\n", "line 4: rows of a glyph must have one width"},
      {"size = 4,2\nglyph = A\n#?\n", "line 3: unknown pixel"},
      {"size = four\n", "line 1: bad value for size"},
      {"colour = 2\n", "line 1: unknown key colour"},
      {"glyph = 300\n", "line 1: bad value for glyph"},
      {"bank = 1,2\n", "line 1: bad value for bank"},
      {"bank = 1,2,300\n", "line 1: bad value for bank"},
  };
  for (const auto& c : cases) {
    FntSpec spec;
    std::string error;
    EXPECT_FALSE(FntSpecParse(c.text, &spec, &error)) << c.text;
    // rfind from position 0 is a prefix test, so a message may go on after the expected part.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
  // Specs that parse but cannot be written.
  FntSpec spec;
  std::string error;
  ToolBytes out;
  // The row #2 holds values 1 and 2, but two colours leave just 0 and 1; the parser accepts this
  // and the writer refuses it.
  ASSERT_TRUE(FntSpecParse("size = 4,1\ncolors = 2\nglyph = A\n#2\n", &spec, &error));
  EXPECT_FALSE(FntBuild(spec, &out, &error));
  EXPECT_EQ(error, "glyph 65 uses colour 2");
  ASSERT_TRUE(FntSpecParse("size = 0,1\n", &spec, &error));
  EXPECT_FALSE(FntBuild(spec, &out, &error));
}

TEST(FntSpec, MapLinesReadBack) {
  EXPECT_EQ(FntMapLine('A', 3, 5), "A 3 5");
  EXPECT_EQ(FntMapLine(';', 0, 2), "0x3B 0 2");
  EXPECT_EQ(FntMapLine('[', 0, 2), "0x5B 0 2");
  EXPECT_EQ(FntMapLine(' ', 1, 4), "0x20 1 4");
  EXPECT_EQ(FntMapLine(0xE9, 1, 4), "0xE9 1 4");
  // A start of -1 drops both numbers, a width of -1 just the last one.
  EXPECT_EQ(FntMapLine('B', -1, 4), "B");
  EXPECT_EQ(FntMapLine('B', 7, -1), "B 7");
}

class FntPacker : public ::testing::Test {
 protected:
  // Both output streams replace out.txt on each call, so read it before the next Run. Gives the
  // exit code, or -1 when the child did not exit normally.
  int Run(const std::string& args) {
    const std::string command =
        std::string(TAROX_BINARY_DIR) + "/tarox-pack " + args + " >" + (dir_ / "out.txt") + " 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  TempDir dir_;
};

TEST_F(FntPacker, WritesAFontTheEngineLoads) {
  dir_.Write("font.txt", kSpec);
  ASSERT_EQ(Run("fnt " + (dir_ / "f.fnt") + " " + (dir_ / "font.txt")), 0) << dir_.Read("out.txt");
  Font* f = FontLoad((dir_ / "f.fnt").c_str());
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->variableWidth, 0);
  EXPECT_EQ(f->offsetY, 1);
  EXPECT_EQ(f->glyphStart['A'], 0);
  EXPECT_EQ(f->glyphWidth['A'], 3);
  EXPECT_EQ(f->glyphStart[';'], 3);
  EXPECT_EQ(f->glyphWidth[';'], 1);
  EXPECT_EQ(f->glyphStart[' '], 4);
  EXPECT_EQ(f->glyphStart['0'], 8);
  EXPECT_EQ(FontBankCount(f), 129);
  // Bank 1's colour 1 is red.
  Palette* bank = SprArchivePal(f->image, 1);
  PalTableUpdate(bank);
  // 255,0,0 in 5-6-5 form is 31 << 11, which is 0xF800.
  EXPECT_EQ(bank->table[1], 0xF800);
  const Sprite* strip = SprArchiveSprite(f->image, 0);
  EXPECT_EQ(SprPixelsRead(f->image, 0)[strip->rowOffsets[1] + 0], 1);  // 'A' row 1, column 0
  EXPECT_EQ(SprPixelsRead(f->image, 0)[strip->rowOffsets[1] + 1], 0);
  FontFree(f);
  // A missing argument exits with 2, a spec that does not parse with 1.
  EXPECT_EQ(Run("fnt " + (dir_ / "x.fnt")), 2);
  dir_.Write("bad.txt", "size = 4,3\nglyph = A\n#\n");
  EXPECT_EQ(Run("fnt " + (dir_ / "x.fnt") + " " + (dir_ / "bad.txt")), 1);
  EXPECT_NE(dir_.Read("out.txt").find("glyph has 1 rows"), std::string::npos);
}

}  // namespace
