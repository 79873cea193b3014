// The select screen's layout: [Select Info] read into SelectConfig, its
// defaults and guards, the grid's cells, and the remembered values.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/charsel.h"
#include "game/common.h"
#include "game/game-state.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "support/roster-fixture.h"

namespace {

// Each test writes a [Select Info] group to a file, reads it and checks the result in
// gGame->select. That config is global, so a second Read within a test replaces what the first one
// left, and pointers into the old cells must not be kept.
class SelectInfo : public testing::Test {
 protected:
  // Returns SelectInfoRead's result, 1 or 0, so a test can expect a refusal as well as a success.
  int Read(const std::string& keys) {
    // The group stands between two others, and rows = 99 after it is bait: a reader that ran past
    // the end of its group would pick it up.
    const std::string path = f_.dir().Write("data/system.def", "[Files]\nselect = x.def\n\n[Select Info]\n" + keys +
                                                                     "\n[VS Screen]\nrows = 99\n");
    TxtFile* txt = TxtParseOpen(path.c_str());
    // EXPECT and not ASSERT, because ASSERT returns without a value and this method returns an
    // int.
    EXPECT_GE(TxtParseGroupFind(txt, "Select Info"), 0);
    const int ok = SelectInfoRead(txt);
    // The file is closed before a test looks at the config, so texts read from it must live on
    // without it.
    TxtParseClose(txt);
    return ok;
  }
  // A read-only view; tests that change values write through gGame->select.
  const SelectConfig& s() const { return gGame->select; }
  RosterFixture f_;
};

TEST_F(SelectInfo, Defaults) {
  // Set before the read, to show that filling in defaults leaves this one field alone.
  StrCopy(gGame->select.selectPath, sizeof gGame->select.selectPath, "data/select.def");
  ASSERT_EQ(Read("rows = 2\ncolumns = 3"), 1) << ErrGameText();
  EXPECT_STREQ(s().selectPath, "data/select.def") << "the path is the system definition's";
  EXPECT_EQ(s().rows, 2);
  EXPECT_EQ(s().columns, 3);
  EXPECT_EQ(s().fadeInTime, 1);
  EXPECT_EQ(s().fadeOutTime, 1);
  EXPECT_EQ(s().portraitScaleX, 1.0f);
  EXPECT_EQ(s().portraitScaleY, 1.0f);
  // The default when the key is absent; a value that is given but below 1 becomes 1, not 4.
  EXPECT_EQ(s().cellRandomSwitchTime, 4);
  EXPECT_EQ(s().titleFont, 0);
  EXPECT_EQ(s().posX, 0);
  EXPECT_EQ(s().wrapping, 0);
  EXPECT_EQ(s().cellBg.kind, 0);
  for (int p = 0; p < 2; ++p) {
    SCOPED_TRACE(p);
    const SelectFaceLayout& face = s().face[p];
    // Player 2's face is mirrored by default.
    EXPECT_EQ(face.faceFacing, p == 0 ? 1 : -1);
    EXPECT_EQ(face.faceScaleX, 1.0f);
    EXPECT_EQ(face.faceScaleY, 1.0f);
    // The name font starts at -1, unlike the title, stage and menu item fonts, which start at 0.
    EXPECT_EQ(face.nameFont, -1) << "no names";
    EXPECT_EQ(s().cursorMoveSnd[p].group, -1);
    EXPECT_EQ(s().cursorDoneSnd[p].group, -1);
    EXPECT_EQ(s().randomMoveSnd[p].group, -1);
    EXPECT_EQ(s().teamMenu[p].moveSnd.group, -1);
    EXPECT_EQ(s().teamMenu[p].rememberedItem, -1);
    EXPECT_EQ(s().teamMenu[p].itemFont[0], 0);
    EXPECT_EQ(s().startRow[p], 0);
    for (int m = 0; m < kSelectMembersMax; ++m) {
      // -1 means that no cell is remembered; 0 would be a real row or column.
      EXPECT_EQ(s().rememberedRow[p][m], -1);
      EXPECT_EQ(s().rememberedColumn[p][m], -1);
    }
  }
  EXPECT_EQ(s().stageMoveSnd.group, -1);
  EXPECT_EQ(s().cancelSnd.group, -1);
  EXPECT_EQ(s().stageFont[0], 0);
  ASSERT_NE(s().cells, nullptr);
  // 2 rows by 3 columns make 6 cells, and a fresh cell has no portraits.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(s().cells[i].portraits, nullptr);
}

TEST_F(SelectInfo, TimesRaisedToOne) {
  struct Case {
    std::string keys;
    int32_t fadeIn, fadeOut, switchTime;
  };
  // The first row leaves the switch time out and gets the default 4, while the second gives 0 and
  // gets the minimum 1. Each of the three times is raised on its own, so a bad one does not touch
  // its neighbours.
  const std::vector<Case> cases = {
      {"fadein.time = 0\nfadeout.time = -5", 1, 1, 4},
      {"fadein.time = 12\nfadeout.time = 7\ncell.random.switchtime = 0", 12, 7, 1},
      {"cell.random.switchtime = -3", 1, 1, 1},
      {"cell.random.switchtime = 9", 1, 1, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_EQ(Read("rows = 1\ncolumns = 1\n" + c.keys), 1);
    EXPECT_EQ(s().fadeInTime, c.fadeIn);
    EXPECT_EQ(s().fadeOutTime, c.fadeOut);
    EXPECT_EQ(s().cellRandomSwitchTime, c.switchTime);
  }
}

// Font numbers index the ten system fonts: anything else is kept as -1
// and draws nothing.
TEST_F(SelectInfo, FontsOutsideTheTenSystemFonts) {
  // A font key is number, bank, alignment. The values probe both ends of 0 to 9: 9 is kept, while
  // 10, -1, -2 and the largest 32-bit number become -1.
  ASSERT_EQ(Read("rows = 1\ncolumns = 1\ntitle.font = 10,2,1\np1.name.font = -2,1\np2.name.font = 9,3,-1\n"
                 "stage.active.font = 12,1,1\nstage.active2.font = 3,2\nstage.done.font = -1,0\n"
                 "p1.teammenu.item.font = 100,0,1\np1.teammenu.item.active.font = 0,1\n"
                 "p2.teammenu.item.active2.font = 2147483647,4"),
            1);
  EXPECT_EQ(s().titleFont, -1);
  // Only the font number is replaced; bank and alignment keep what the key gave.
  EXPECT_EQ(s().titleFontBank, 2);
  EXPECT_EQ(s().face[0].nameFont, -1);
  EXPECT_EQ(s().face[1].nameFont, 9);
  EXPECT_EQ(s().face[1].nameFontBank, 3);
  EXPECT_EQ(s().face[1].nameFontAlign, -1);
  // The three places are active, active2 and done, in that order.
  EXPECT_EQ(s().stageFont[0], -1);
  EXPECT_EQ(s().stageAlign, 1);
  EXPECT_EQ(s().stageFont[1], 3);
  EXPECT_EQ(s().stageBank[1], 2);
  EXPECT_EQ(s().stageFont[2], -1);
  // The menu item's places are plain, active and active2, in that order.
  EXPECT_EQ(s().teamMenu[0].itemFont[0], -1);
  EXPECT_EQ(s().teamMenu[0].itemAlign, 1);
  EXPECT_EQ(s().teamMenu[0].itemFont[1], 0);
  EXPECT_EQ(s().teamMenu[1].itemFont[2], -1);
  // No key names this font, so it stays at the default 0; -1 is only for a number that was given
  // and refused.
  EXPECT_EQ(s().teamMenu[1].itemFont[0], 0);
}

TEST_F(SelectInfo, StartCellsClampedIntoTheGrid) {
  struct Case {
    std::string keys;
    int32_t row1, column1, row2, column2;
  };
  // A start cell is row, then column. In a 2 by 3 grid rows end at 1 and columns at 2, so 9,9
  // becomes 1,2 and -4,-1 becomes 0,0. Each number is clamped separately: 2147483647,1 keeps its
  // column 1 and only the row drops to 1.
  const std::vector<Case> cases = {
      {"p1.cursor.startcell = 1,2\np2.cursor.startcell = 0,0", 1, 2, 0, 0},
      {"p1.cursor.startcell = 9,9\np2.cursor.startcell = -4,-1", 1, 2, 0, 0},
      {"p1.cursor.startcell = 0,-2147483648\np2.cursor.startcell = 2147483647,1", 0, 0, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ASSERT_EQ(Read("rows = 2\ncolumns = 3\n" + c.keys), 1);
    EXPECT_EQ(s().startRow[0], c.row1);
    EXPECT_EQ(s().startColumn[0], c.column1);
    EXPECT_EQ(s().startRow[1], c.row2);
    EXPECT_EQ(s().startColumn[1], c.column2);
  }
}

// Rows and columns 1..100 each; otherwise an error naming both, no cells.
TEST_F(SelectInfo, GridSizeRefusedOutside1To100) {
  struct Case {
    int32_t rows, columns;
    bool ok;
  };
  // Several pairs would pass a check on the product alone: -1 by -1 gives 1, and 65536 by 65536 is
  // 2 to the 32nd, which is 0 in 32 bits. The bounds must therefore hold for each number before
  // the two are multiplied.
  const std::vector<Case> cases = {{1, 1, true},     {100, 100, true}, {0, 3, false},        {3, 0, false},
                                   {-1, -1, false},  {101, 1, false},  {1, 101, false},      {65536, 65536, false},
                                   {-65536, -65536, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.columns));
    // Emptied first, so that a message left by the case before cannot pass for this one's.
    ErrGameTextSet("");
    const int ok = Read("rows = " + std::to_string(c.rows) + "\ncolumns = " + std::to_string(c.columns));
    EXPECT_EQ(ok, c.ok ? 1 : 0);
    if (c.ok) {
      ASSERT_NE(s().cells, nullptr);
      // For 100 by 100 this is index 9999. Writing to it lets a memory checker notice an array
      // made too small.
      s().cells[c.rows * c.columns - 1].charIndex = 5;  // the last cell is there
    } else {
      // The case before the first refused one made 10000 cells, so null also shows that a refused
      // size does not leave an older grid in place.
      EXPECT_EQ(s().cells, nullptr);
      EXPECT_EQ(std::string(ErrGameText()), "[Select Info]: rows = " + std::to_string(c.rows) +
                                                ", columns = " + std::to_string(c.columns) +
                                                ": each must be from 1 to 100");
    }
  }
  // An absent key is refused like a bad number; the rows = 99 of the next group must not stand in
  // for it.
  EXPECT_EQ(Read("columns = 4"), 0) << "rows absent";
}

// Elements, sounds and values keep what the keys say; a second read starts
// from the defaults again.
TEST_F(SelectInfo, ElementsSoundsAndValues) {
  // Most keys are given for one side only, so the checks can also see that the other side keeps
  // its default. Numbers that come in pairs differ from each other, which would show a swap.
  ASSERT_EQ(Read("rows = 3\ncolumns = 4\npos = 10,20\ncell.size = 27,28\ncell.spacing = 2\nwrapping = 1\n"
                 "showemptyboxes = 1\nmoveoveremptyboxes = 1\nportrait.scale = 0.5,2\nportrait.offset = 3,4\n"
                 "cell.bg.spr = 11,2\ncell.bg.offset = -1,-2\ncell.random.anim = 110\ncell.random.displaytime = 30\n"
                 "p1.cursor.active.anim = 120\np2.cursor.done.font = 1,2,-1\np2.cursor.done.text = Done %s\n"
                 "p1.cursor.move.snd = 110,3\np2.random.move.snd = 7\nrandom.move.snd.cancel = 1\n"
                 "stage.pos = 160,196\ncancel.snd = 100,2\np2.cursor.blink = 1\ntitle.offset = 5,6\n"
                 "p2.face.offset = 307,42\np2.face.scale = 1.5,1.25\np2.face.facing = 1\np2.name.offset = 1,2\n"
                 "teammenu.move.wrapping = 1\np1.teammenu.pos = 5,44\np1.teammenu.bg.spr = 13,0\n"
                 "p1.teammenu.selftitle.font = 1,1,0\np1.teammenu.selftitle.text = Team Mode\n"
                 "p1.teammenu.item.spacing = 0,12\np1.teammenu.value.spacing = 9,0\n"
                 "p2.teammenu.value.empty.icon.spr = 13,3\np2.teammenu.done.snd = 120,2"),
            1);
  EXPECT_EQ(s().posX, 10);
  EXPECT_EQ(s().posY, 20);
  EXPECT_EQ(s().cellSizeX, 27);
  EXPECT_EQ(s().cellSizeY, 28);
  EXPECT_EQ(s().cellSpacing, 2);
  EXPECT_EQ(s().wrapping, 1);
  EXPECT_EQ(s().showEmptyBoxes, 1);
  EXPECT_EQ(s().moveOverEmptyBoxes, 1);
  EXPECT_EQ(s().portraitScaleX, 0.5f);
  EXPECT_EQ(s().portraitScaleY, 2.0f);
  EXPECT_EQ(s().portraitOffsetY, 4);
  // The kind tells what the element draws: 0 nothing, 1 an animation, 2 a sprite, 3 a text. For a
  // sprite, number and number2 are its group and index, here 11 and 2.
  EXPECT_EQ(s().cellBg.kind, 2);
  EXPECT_EQ(s().cellBg.number, 11);
  EXPECT_EQ(s().cellBg.number2, 2);
  EXPECT_EQ(s().cellBg.displayTime, 1);
  EXPECT_EQ(s().cellBg.offsetX, -1);
  EXPECT_EQ(s().cellBg.scaleX, 1.0f);
  EXPECT_EQ(s().cellRandom.kind, 1);
  EXPECT_EQ(s().cellRandom.displayTime, 30);
  EXPECT_EQ(s().cursorActive[0].kind, 1);
  // The default display time depends on the element: -2 for this cursor, 1 for the cell background
  // above.
  EXPECT_EQ(s().cursorActive[0].displayTime, -2);
  EXPECT_EQ(s().cursorActive[1].kind, 0);
  EXPECT_EQ(s().cursorDone[1].kind, 3);
  // The %s is kept as plain text by the reader.
  EXPECT_STREQ(s().cursorDone[1].text, "Done %s");
  EXPECT_EQ(s().cursorDone[1].align, -1);
  EXPECT_EQ(s().cursorMoveSnd[0].group, 110);
  EXPECT_EQ(s().cursorMoveSnd[0].number, 3);
  EXPECT_EQ(s().cursorMoveSnd[1].group, -1);
  EXPECT_EQ(s().randomMoveSnd[1].group, 7);
  // A sound key with one number, "7", gives the group, and the number stays 0.
  EXPECT_EQ(s().randomMoveSnd[1].number, 0);
  EXPECT_EQ(s().randomMoveSndCancel, 1);
  EXPECT_EQ(s().cancelSnd.group, 100);
  EXPECT_EQ(s().stagePosY, 196);
  EXPECT_EQ(s().p2CursorBlink, 1);
  EXPECT_EQ(s().titleOffsetY, 6);
  EXPECT_EQ(s().face[1].faceOffsetX, 307);
  EXPECT_EQ(s().face[1].faceScaleY, 1.25f);
  EXPECT_EQ(s().face[1].faceFacing, 1);
  EXPECT_EQ(s().face[1].nameOffsetY, 2);
  EXPECT_EQ(s().teamMenuMoveWrapping, 1);
  EXPECT_EQ(s().teamMenu[0].posY, 44);
  EXPECT_EQ(s().teamMenu[0].bg.kind, 2);
  EXPECT_EQ(s().teamMenu[0].selfTitle.kind, 3);
  EXPECT_STREQ(s().teamMenu[0].selfTitle.text, "Team Mode");
  EXPECT_EQ(s().teamMenu[0].itemSpacingY, 12);
  EXPECT_EQ(s().teamMenu[0].valueSpacingX, 9);
  EXPECT_EQ(s().teamMenu[1].valueEmptyIcon.number2, 3);
  EXPECT_EQ(s().teamMenu[1].doneSnd.group, 120);
  EXPECT_EQ(s().teamMenu[1].doneSnd.number, 2);
  // Every descriptor takes its own serial.
  EXPECT_NE(s().cellBg.serial, s().cellRandom.serial);
  // The same element on the two sides counts as two descriptors.
  EXPECT_NE(s().teamMenu[0].bg.serial, s().teamMenu[1].bg.serial);

  // Only the grid size is given now, so values set by the long read above must fall back and not
  // linger.
  ASSERT_EQ(Read("rows = 1\ncolumns = 1"), 1);
  EXPECT_EQ(s().posX, 0);
  EXPECT_EQ(s().cellBg.kind, 0);
  EXPECT_EQ(s().face[1].faceFacing, -1);
  EXPECT_EQ(s().teamMenu[0].selfTitle.kind, 0);
}

// The reader ends with both resets, which the title menu also calls.
TEST_F(SelectInfo, RememberedValuesReset) {
  ASSERT_EQ(Read("rows = 1\ncolumns = 1"), 1);
  // Values other than -1 are put in by hand, as after a visit to the screen, because the read has
  // just reset them.
  gGame->select.rememberedRow[1][3] = 4;
  gGame->select.rememberedColumn[0][0] = 2;
  gGame->select.teamMenu[1].rememberedItem = 2;
  gGame->select.teamMenu[1].rememberedValue = 3;
  SelectMemoryReset();
  EXPECT_EQ(s().rememberedRow[1][3], -1);
  EXPECT_EQ(s().rememberedColumn[0][0], -1);
  // The cursor reset leaves the team menu alone, so forgetting both takes both calls.
  EXPECT_EQ(s().teamMenu[1].rememberedItem, 2);
  TeamMenuMemoryReset();
  EXPECT_EQ(s().teamMenu[1].rememberedItem, -1);
  // Only the remembered item is cleared. The value stays, so code must look at the item first to
  // know whether anything is remembered.
  EXPECT_EQ(s().teamMenu[1].rememberedValue, 3);
}

// The demo motif's [Select Info], read from an open system definition as
// the system definition reader hands it over.
TEST_F(SelectInfo, DemoMotif) {
  const std::filesystem::path system = std::filesystem::path(TAROX_BINARY_DIR) / "../game/data/system.def";
  if (!std::filesystem::exists(system)) GTEST_SKIP() << "no built demo content";
  TxtFile* txt = TxtParseOpen(system.c_str());
  ASSERT_NE(txt, nullptr);
  // The parser has to stand on the group when the reader takes over.
  ASSERT_GE(TxtParseGroupFind(txt, "Select Info"), 0);
  ASSERT_EQ(SelectInfoRead(txt), 1) << ErrGameText();
  TxtParseClose(txt);
  EXPECT_EQ(s().rows, 3);
  EXPECT_EQ(s().columns, 3);
  EXPECT_EQ(s().fadeInTime, 15);
  // Player 2 starts on the last of the three columns.
  EXPECT_EQ(s().startColumn[1], 2);
  EXPECT_EQ(s().cellBg.kind, 2);
  EXPECT_EQ(s().cellRandom.kind, 1);
  EXPECT_EQ(s().cursorActive[0].kind, 1);
  EXPECT_EQ(s().cursorDone[1].kind, 2);
  EXPECT_EQ(s().face[0].faceScaleX, 1.5f);
  EXPECT_EQ(s().face[1].faceFacing, -1);
  EXPECT_EQ(s().face[0].nameFont, 2);
  EXPECT_EQ(s().stageFont[1], 1);
  // Place 2 is the active2 font's bank.
  EXPECT_EQ(s().teamMenu[1].itemBank[2], 4);
  EXPECT_STREQ(s().teamMenu[0].enemyTitle.text, "Rival Team");
  EXPECT_EQ(s().teamMenu[0].itemCursor.offsetX, -4);
  EXPECT_EQ(s().titleFont, 2);
  ASSERT_NE(s().cells, nullptr);
}

}  // namespace
