/*
 * Checks the picture tools at two levels: the PCX line coder and the text picture parser are
 * called directly, while the packer program is run through the shell and its files are read back
 * with the engine's sprite and palette readers. The program tests write their inputs into the
 * fixture's temporary folder, run the packer, then check its exit status and either the produced
 * file or the printed message. What the packer prints goes to one file that the next run
 * overwrites, so a message has to be read before another run starts.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "act-write.h"
#include "lib/pal-lib.h"
#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "pcx-write.h"
#include "spr-write.h"
#include "support/temp-dir.h"
#include "text-picture.h"

namespace {

TEST(PcxEncodeLine, RunsAndSingleBytes) {
  struct Case {
    std::vector<uint8_t> line;
    std::vector<uint8_t> coded;
  };
  // A run count holds at most 63, so 100 equal bytes split into 63 (0xFF) and 37. Count bytes have
  // the top two bits set, which is why a single 0xC0 in the picture needs a count of 1 before it.
  std::vector<uint8_t> hundred(100, 7);
  const Case cases[] = {
      {{1, 2, 3}, {1, 2, 3}},
      {{5, 5, 5, 9}, {0xC3, 5, 9}},
      {{0xC0}, {0xC1, 0xC0}},
      {{0xFF, 0xFF}, {0xC2, 0xFF}},
      {hundred, {0xFF, 7, 0xC0 | 37, 7}},
  };
  for (const Case& c : cases) {
    ToolBytes out;
    PcxEncodeLine(out, c.line.data(), c.line.size());
    EXPECT_EQ(out, c.coded);
  }
}

TEST(TextPicture, LegendAndRows) {
  TextPicture pic;
  std::string error;
  ASSERT_TRUE(TextPictureParse(
      "; a comment\n"
      ". = 0,0,0\n"
      "# = 255, 255, 255\n"
      "r = 200,0,0 @ 40\n"
      "g = 0,200,0\n"
      "---\n"
      ".#r.\r\n"
      "g#..\n"
      "\n",
      &pic, &error))
      << error;
  EXPECT_EQ(pic.width, 4);
  EXPECT_EQ(pic.height, 2);
  // Counts the legend entries, not the highest palette index, which is 41 here.
  EXPECT_EQ(pic.colours, 4);
  // Legend characters take entries in order from 0, and "@ 40" moves the numbering: '.' is 0, '#'
  // is 1, 'r' is 40 and 'g' follows at 41.
  const std::vector<uint8_t> want = {0, 1, 40, 0, 41, 1, 0, 0};
  EXPECT_EQ(pic.pixels, want);
  // The palette is flat, three bytes to an entry in red, green, blue order.
  EXPECT_EQ(pic.palette[40 * 3], 200);
  EXPECT_EQ(pic.palette[41 * 3 + 1], 200);
  EXPECT_EQ(pic.palette[3], 255);
  const std::vector<uint8_t> rgb = TextPictureRgb(pic);
  EXPECT_EQ(rgb[2 * 3], 200);
}

TEST(TextPicture, Errors) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {". = 0,0,0\n---\n.x\n", "line 3: character 'x' is not in the legend"},
      {". = 0,0,0\n---\n..\n...\n", "line 4: row width differs from the first row"},
      {". = 0,0,256\n---\n.\n", "line 1: bad colour"},
      {". = 0,0\n---\n.\n", "line 1: bad colour"},
      {". = 1,2,3 @ 300\n---\n.\n", "line 1: bad colour"},
      {". = 0,0,0\n. = 1,1,1\n---\n.\n", "line 2: character given twice"},
      {". = 0,0,0\n", "line 1: no picture rows"},
      {"---\n.\n", "line 2: character '.' is not in the legend"},
      {"hello\n", "line 1: expected a legend line"},
  };
  for (const Case& c : cases) {
    TextPicture pic;
    std::string error;
    EXPECT_FALSE(TextPictureParse(c.text, &pic, &error)) << c.text;
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
  }
  TextPicture pic;
  std::string error;
  // The last argument lifts the demand for picture rows, as the palette command needs.
  EXPECT_TRUE(TextPictureParse(". = 1,2,3\n", &pic, &error, false)) << "a palette without rows";
}

// The packer program, end to end.
class Packer : public ::testing::Test {
 protected:
  // Both output streams go to out.txt. Paths reach the shell unquoted, so they must hold no
  // spaces. The result is -1 when the program did not exit by itself, for example when a signal
  // ended it.
  int Run(const std::string& args) {
    const std::string command =
        std::string(TAROX_BINARY_DIR) + "/tarox-pack " + args + " >" + (dir_ / "out.txt") + " 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Output() { return dir_.Read("out.txt"); }
  TempDir dir_;
};

constexpr char kStand[] =
    ". = 0,0,0\n"
    "s = 230,190,150\n"
    "b = 20,40,160\n"
    "---\n"
    "..ss..\n"
    ".ssss.\n"
    "..bb..\n"
    ".b..b.\n";

TEST_F(Packer, SpriteArchiveFromAList) {
  dir_.Write("art/stand.txt", kStand);
  // The replacement row is also six characters wide, since rows of different width are refused.
  dir_.Write("art/walk.txt", std::string(kStand).replace(std::string(kStand).find("..bb.."), 6, "bb..bb"));
  const std::vector<uint8_t> px(9, 3);
  dir_.Write("art/raw.pcx", [&] {
    ToolPalette pal{};
    // Byte 9 is the red of entry 3, the index that fills the raw picture; it is read back below as
    // colors[3].r.
    pal[9] = 77;
    const ToolBytes b = PcxWrite8(3, 3, px.data(), pal);
    return std::string(b.begin(), b.end());
  }());
  dir_.Write("art/list.txt",
             "; group image axisX axisY source [options]\n"
             "0 0 3 8 stand.txt\n"
             "0 1 3 8 walk.txt samepal   ; same colours\n"
             "5 0 -1 2 link 0\n"
             "9 9 1 1 raw.pcx\n"
             "9000 0 0 0 stand.txt rgb\n");
  ASSERT_EQ(Run("spr " + (dir_ / "char.sff") + " " + (dir_ / "art/list.txt")), 0) << Output();
  SprArchive* archive = SprReadFile((dir_ / "char.sff").c_str());
  ASSERT_NE(archive, nullptr);
  // The link line counts as a sprite of its own, with its own axis, though it shares the pixels of
  // the first one.
  ASSERT_EQ(SprArchiveSpriteCount(archive), 5);
  Sprite* stand = SprArchiveSpriteByKey(archive, 0, 0);
  EXPECT_EQ(stand->width, 6);
  EXPECT_EQ(stand->height, 4);
  EXPECT_EQ(stand->axisY, 8);
  EXPECT_EQ(static_cast<uint8_t*>(stand->data)[2], 1);
  EXPECT_EQ(SprArchiveSpriteByKey(archive, 0, 1)->palSlot, stand->palSlot);
  EXPECT_EQ(SprArchiveSpriteByKey(archive, 5, 0)->data, stand->data);
  EXPECT_EQ(SprArchiveSpriteByKey(archive, 5, 0)->axisX, -1);
  EXPECT_EQ(SprArchiveSpriteByKey(archive, 9000, 0)->bitsPerPixel, 24);
  // Five sprites need two palettes: stand.txt's, which samepal shares with walk.txt, and that of
  // raw.pcx. The 24-bit picture adds none.
  ASSERT_EQ(SprArchivePalCount(archive), 2);
  EXPECT_EQ(SprArchivePal(archive, 0)->colors[1].r, 230);
  EXPECT_EQ(SprArchivePal(archive, 1)->colors[3].r, 77);
  SprArchiveFree(archive);
}

TEST_F(Packer, BadListsAreReported) {
  // Item 0 is this very line, so the link has nothing earlier to point to.
  dir_.Write("list.txt", "0 0 0 0 link 0\n");
  EXPECT_EQ(Run("spr " + (dir_ / "x.sff") + " " + (dir_ / "list.txt")), 1);
  EXPECT_NE(Output().find("line 1: link must name an earlier image"), std::string::npos) << Output();
  dir_.Write("list2.txt", "0 0 0 0 missing.txt\n");
  EXPECT_EQ(Run("spr " + (dir_ / "x.sff") + " " + (dir_ / "list2.txt")), 1);
  dir_.Write("list3.txt", "0 0 0\n");
  EXPECT_EQ(Run("spr " + (dir_ / "x.sff") + " " + (dir_ / "list3.txt")), 1);
  // Wrong usage exits with 2, apart from the 1 given for bad input.
  EXPECT_EQ(Run("spr"), 2);
}

TEST_F(Packer, PictureAndPalette) {
  const std::string src = dir_.Write("stand.txt", kStand);
  ASSERT_EQ(Run("pcx " + (dir_ / "stand.pcx") + " " + src), 0) << Output();
  // A lone PCX file also reads as an archive, with its picture at slot 0.
  SprArchive* archive = SprReadFile((dir_ / "stand.pcx").c_str());
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(SprArchiveSprite(archive, 0)->bitsPerPixel, 8);
  EXPECT_EQ(SprArchivePal(archive, 0)->colors[2].b, 160);
  SprArchiveFree(archive);

  ASSERT_EQ(Run("pcx --24 " + (dir_ / "true.pcx") + " " + src), 0) << Output();
  archive = SprReadFile((dir_ / "true.pcx").c_str());
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(SprArchiveSprite(archive, 0)->bitsPerPixel, 24);
  SprArchiveFree(archive);

  // A palette text has no picture rows. 's' takes entry 1 by order and 'b' is pinned to 200, so
  // entry 100 between them stays black.
  ASSERT_EQ(Run("act " + (dir_ / "alt.act") + " " + dir_.Write("alt.txt", ". = 0,0,0\ns = 1,2,3\nb = 4,5,6 @ 200\n")),
            0)
      << Output();
  PalRgb colours[256] = {};
  ASSERT_EQ(PalLoadFile(colours, (dir_ / "alt.act").c_str()), 1);
  EXPECT_EQ(colours[1].g, 2);
  EXPECT_EQ(colours[200].b, 6);
  EXPECT_EQ(colours[100].r, 0);

  EXPECT_EQ(Run("pcx " + (dir_ / "x.pcx") + " " + dir_.Write("bad.txt", ". = 0,0,0\n---\n.q\n")), 1);
  EXPECT_NE(Output().find("not in the legend"), std::string::npos);
}

}  // namespace
