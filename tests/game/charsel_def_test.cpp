// The select definition reader: cells, character list, stage list and the
// [Options] tables for a table of rosters over fixture characters (folders
// and zips), the demo roster, and hostile definitions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/charsel.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "lib/spr-lib.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "support/roster-fixture.h"
#include "support/zip-fixture.h"

namespace {

// alpha: a folder character; beta.zip: a zip character; stages one and two.
void StandardRoster(RosterFixture& f) {
  // The folder name, the zip's stem and the .def inside share one base name, so a character line
  // "alpha" leads to chars/alpha/alpha.def and "beta.zip" to beta.def inside chars/beta.zip.
  f.AddFolderChar("alpha", CharSpec{.name = "Alpha"});
  f.AddZipChar("beta.zip", CharSpec{.name = "Beta"});
  // Stage names are written in quotes because the reader takes a bare name as an error, which
  // HostileDefinitions shows with stages/raw.def.
  f.AddStage("stages/one.def", "name = \"One\"");
  f.AddStage("stages/two.def", "name = \"Two\"");
}

// Builds the text of a select definition. The [Options] and [Characters] headers are written even
// for empty arguments, since a load without either group fails; [ExtraStages] is optional and
// appears only when extra holds text.
std::string Select(const std::string& options, const std::string& characters, const std::string& extra = "") {
  std::string text = "[Options]\n" + options + "\n[Characters]\n" + characters;
  if (!extra.empty()) text += "\n[ExtraStages]\n" + extra;
  return text;
}

// One case: a grid size, the definition read into it, and the four texts the roster must then dump
// to. Cells run row by row, parted by spaces: "0:Name@folder|def" with a P mark when portraits
// were read, "?" for a random box, "." for an empty one. In the list, grid is the cell number and
// inc the stage's include value.
struct RosterRow {
  const char* what;
  int rows, columns;
  std::string select;
  std::string cells, list, stages, options;
  // A row that leaves this empty checks nothing in the log.
  std::vector<std::string> log = {};  // pieces of the status log, in order
};

// Ten arcade values, a slash, then ten team values, as they stand when [Options] sets neither key.
const std::string kNoOptions = "0,0,0,0,0,0,0,0,0,0 / 0,0,0,0,0,0,0,0,0,0";

TEST(RosterTable, CellsListStagesAndOptions) {
  // An order=n flag is stored as n - 1 and held to 9 at most: order=3 gives 2, order=0 gives -1,
  // order=15 gives 9, and no flag gives 0. A named stage gets inc=3 and joins the stage list
  // unless includestage=0; a stage from [ExtraStages] gets inc=0. The stage on a randomselect line
  // is not listed. Flag names and the music path are lowercased, while a stage kept as RANDOM
  // keeps its case.
  const std::vector<RosterRow> rows = {
      {"folder and zip characters", 2, 2,
       Select("arcade.maxmatches = 2, 1\nteam.maxmatches = 3,0,  4", "alpha, stages/one.def\nbeta.zip, stages/two.def"),
       "0:Alpha (generated)@chars/alpha/|alpha.def P1 1:Beta (generated)@chars/beta.zip|beta.def P1 . .",
       "chars/alpha/ alpha.def grid=0 order=0 stage=stages/one.def inc=3 | chars/beta.zip beta.def grid=1 order=0 "
       "stage=stages/two.def inc=3",
       "stages/one.def \"One\" inc=3 | stages/two.def \"Two\" inc=3",
       "2,1,0,0,0,0,0,0,0,0 / 3,0,4,0,0,0,0,0,0,0"},
      {"randomselect takes a cell and no index; order classes", 2, 3,
       Select("", "alpha, stages/one.def, order=0\nrandomselect\nalpha, stages/one.def, order=3\n"
                  "RandomSelect, stages/two.def\nbeta.zip, stages/one.def, order=15"),
       "0:Alpha (generated)@chars/alpha/|alpha.def P1 ? 1:Alpha (generated)@chars/alpha/|alpha.def P1 ? "
       "2:Beta (generated)@chars/beta.zip|beta.def P1 .",
       "chars/alpha/ alpha.def grid=0 order=-1 stage=stages/one.def inc=3 | chars/alpha/ alpha.def grid=2 order=2 "
       "stage=stages/one.def inc=3 | chars/beta.zip beta.def grid=4 order=9 stage=stages/one.def inc=3",
       "stages/one.def \"One\" inc=3", kNoOptions},
      {"includestage 0 and 1, stage random, music", 2, 2,
       Select("", "alpha, stages/one.def, includestage=0\nalpha, stages/two.def, includestage=1, music=Sound/X.MID\n"
                  "alpha, RANDOM\nalpha, random, includestage=1"),
       "0:Alpha (generated)@chars/alpha/|alpha.def P1 1:Alpha (generated)@chars/alpha/|alpha.def P1 "
       "2:Alpha (generated)@chars/alpha/|alpha.def P1 3:Alpha (generated)@chars/alpha/|alpha.def P1",
       "chars/alpha/ alpha.def grid=0 order=0 stage=stages/one.def inc=0 | chars/alpha/ alpha.def grid=1 order=0 "
       "stage=stages/two.def inc=3 music=sound/x.mid | chars/alpha/ alpha.def grid=2 order=0 stage=RANDOM inc=0 | "
       "chars/alpha/ alpha.def grid=3 order=0 stage= inc=3",
       "stages/two.def \"Two\" inc=3", kNoOptions},
      {"extra stages: one already listed, one new, one that does not open", 1, 1,
       Select("", "alpha, stages/one.def", "stages/one.def\nstages/missing.def\nstages/two.def"),
       "0:Alpha (generated)@chars/alpha/|alpha.def P1",
       "chars/alpha/ alpha.def grid=0 order=0 stage=stages/one.def inc=3",
       "stages/one.def \"One\" inc=3 | stages/two.def \"Two\" inc=0", kNoOptions},
      {"a stage that does not open empties the character's stage", 1, 2,
       Select("", "alpha, stages/missing.def\nalpha, stages/one.def"),
       "0:Alpha (generated)@chars/alpha/|alpha.def P1 1:Alpha (generated)@chars/alpha/|alpha.def P1",
       "chars/alpha/ alpha.def grid=0 order=0 stage= inc=3 | chars/alpha/ alpha.def grid=1 order=0 "
       "stage=stages/one.def inc=3",
       "stages/one.def \"One\" inc=3", kNoOptions},
      {"missing definitions leave empty boxes and take no index", 2, 4,
       Select("", "ghost\nghost.zip\nbroken.zip\nhollow.zip\nsub/beta.zip\nalpha\nbeta.zip"),
       ". . . . . 0:Alpha (generated)@chars/alpha/|alpha.def P1 1:Beta (generated)@chars/beta.zip|beta.def P1 .",
       "chars/alpha/ alpha.def grid=5 order=0 stage= inc=0 | chars/beta.zip beta.def grid=6 order=0 stage= inc=0", "",
       kNoOptions,
       {"Can't open chars/ghost.zip\n", "Can't open chars/broken.zip\n", "\n******Error reading from MFstream******\n",
        "Can't open chars/sub\n"}},
      {"more lines than cells", 1, 2, Select("", "alpha\nbeta.zip\nalpha\nalpha"),
       "0:Alpha (generated)@chars/alpha/|alpha.def P1 1:Beta (generated)@chars/beta.zip|beta.def P1",
       "chars/alpha/ alpha.def grid=0 order=0 stage= inc=0 | chars/beta.zip beta.def grid=1 order=0 stage= inc=0", "",
       kNoOptions},
      {"a folder given in the name", 1, 3, Select("", "alpha/alpha\nalpha/ALPHA.DEF\nchars/alpha/alpha"),
       "0:Alpha (generated)@chars/alpha/|alpha.def P1 1:Alpha (generated)@chars/alpha/|ALPHA.DEF P1 .",
       "chars/alpha/ alpha.def grid=0 order=0 stage= inc=0 | chars/alpha/ ALPHA.DEF grid=1 order=0 stage= inc=0", "",
       kNoOptions},
  };
  // In the row of missing definitions the five failing lines still use up cells 0 to 4, so alpha
  // lands on grid 5 with character index 0. Cell numbers and list indexes therefore drift apart,
  // and code must go through gridPos or charIndex to get from one to the other.
  for (const RosterRow& row : rows) {
    SCOPED_TRACE(row.what);
    RosterFixture f;
    StandardRoster(f);
    // Two ways for a zip to fail: broken.zip is no archive at all, while hollow.zip opens but has
    // no hollow.def in it. Both are there for each row, but only the row of missing definitions
    // names them.
    f.dir().Write("chars/broken.zip", "not a zip");
    ZipFixtureWrite(f.dir() / "chars/hollow.zip", {{"other.txt", "x"}});
    // The grid comes before the load because character lines are read only while there are cells
    // to take them.
    ASSERT_EQ(f.Grid(row.rows, row.columns), 1);
    ASSERT_EQ(f.Load(row.select), 1) << ErrGameText();
    EXPECT_EQ(RosterCellsText(), row.cells);
    EXPECT_EQ(RosterListText(), row.list);
    EXPECT_EQ(RosterStagesText(), row.stages);
    EXPECT_EQ(RosterOptionsText(), row.options);
    const std::string log = f.LogText();
    // Each search starts where the piece before was found, which is what enforces the order. The
    // start is not moved past the match, so two equal pieces in a row would be met by a single
    // occurrence. After a miss, at is npos and the pieces that follow fail as well.
    size_t at = 0;
    for (const std::string& piece : row.log) {
      at = log.find(piece, at);
      EXPECT_NE(at, std::string::npos) << piece << " in\n" << log;
    }
  }
}

// A 255-character zip name fits the list's fields (archive and member are
// kept apart); a plain one cannot, since its folder joined with its
// definition passes 511 characters, and counts as a missing definition.
// (The zip's portraits stay unread: its "sprite = " line passes the 255
// characters a definition line holds.)
TEST(RosterTable, NamesOf255Characters) {
  RosterFixture f;
  StandardRoster(f);
  // 251 characters and ".zip" make 255.
  const std::string stem(251, 'z');
  f.AddZipChar(stem + ".zip", CharSpec{.name = "Long"});
  // The folder "chars/" + 255 + "/" is 262 characters and the definition 255 + ".def" is 259,
  // together 521 and so past 511. For the zip the archive path is 261 characters and the member
  // 255, each kept in a field of its own.
  const std::string plain(255, 'p');
  ASSERT_EQ(f.Grid(1, 3), 1);
  ASSERT_EQ(f.Load(Select("", stem + ".zip\n" + plain + "\nalpha")), 1) << ErrGameText();
  // The lone "." is the empty box of the plain name; the zip character's cell has no P mark
  // because its portraits were not read. Alpha sits in the third cell but has index 1.
  EXPECT_EQ(RosterCellsText(), "0:Long (generated)@chars/" + stem + ".zip|" + stem +
                                   ".def . 1:Alpha (generated)@chars/alpha/|alpha.def P1");
  EXPECT_EQ(std::string(gGame->charList[0].folder), "chars/" + stem + ".zip");
  EXPECT_EQ(std::string(gGame->charList[0].defFile), stem + ".def");
  EXPECT_EQ(gGame->charCount, 2);
}

// The list holds 255 characters: the 256th line is not read.
TEST(RosterTable, TheListStopsAt255) {
  RosterFixture f;
  StandardRoster(f);
  std::string lines;
  // One line more than the list can hold.
  for (int i = 0; i < 256; ++i) lines += "alpha\n";
  // 300 cells for 256 lines, so it is the list and not the grid that runs out.
  ASSERT_EQ(f.Grid(100, 3), 1);
  ASSERT_EQ(f.Load(Select("", lines)), 1) << ErrGameText();
  EXPECT_EQ(gGame->charCount, kCharListCapacity);
  // Index 254 is the last of 255 entries; with no empty or random boxes before it, cell and index
  // are the same number here.
  EXPECT_EQ(gGame->select.cells[254].charIndex, 254);
  EXPECT_EQ(gGame->charList[254].gridPos, 254);
  // A cell without a character holds -1, since 0 is a valid index.
  EXPECT_EQ(gGame->select.cells[255].charIndex, -1);
}

// What a character's definition gives its entry besides the cell: the
// shown name for the match log, the palettes it names, its default
// palettes and its arcade storyboards.
TEST(RosterTable, EntryValuesFromTheDefinition) {
  RosterFixture f;
  CharFiles shown = CharFilesMake(CharSpec{.name = "Shown", .base = "shown", .palettes = 3});
  // Given out of order and with two numbers only, to show that the defaults keep the order of the
  // key and that the third place stays 0.
  shown.SetKey(shown.defFile, "Info", "pal.defaults", "3, 1");
  shown.SetKey(shown.defFile, "Arcade", "intro.storyboard", "intro.def");
  shown.SetKey(shown.defFile, "Arcade", "ending.storyboard", "end.def");
  shown.WriteFolder(f.dir() / "chars/shown");
  // No generated palettes, so the mask checked below comes only from the two keys set here, with a
  // gap between them and the higher number first.
  CharFiles named = CharFilesMake(CharSpec{.name = "OnlyName", .base = "named", .palettes = 0});
  named.EraseKey(named.defFile, "displayname");
  named.SetKey(named.defFile, "Files", "pal12", "x.act");
  named.SetKey(named.defFile, "Files", "pal7", "x.act");
  named.WriteFolder(f.dir() / "chars/named");
  // An empty displayname differs from an absent one: the cell shows the empty text as given, and
  // only the list entry falls back to the name.
  CharFiles empty = CharFilesMake(CharSpec{.name = "Quiet", .base = "empty"});
  empty.SetKey(empty.defFile, "Info", "displayname", "\"\"");
  empty.WriteFolder(f.dir() / "chars/empty");
  // With neither name key the character still loads and takes an index; its shown name is just
  // empty.
  CharFiles bare = CharFilesMake(CharSpec{.name = "Bare", .base = "bare"});
  bare.EraseKey(bare.defFile, "displayname");
  bare.EraseKey(bare.defFile, "name");
  bare.WriteFolder(f.dir() / "chars/bare");
  ASSERT_EQ(f.Grid(2, 2), 1);
  ASSERT_EQ(f.Load(Select("", "shown\nnamed\nempty\nbare")), 1) << ErrGameText();
  ASSERT_EQ(gGame->charCount, 4);
  // Each of the four lines loads, so the entries follow the order of the lines: shown, named,
  // empty, bare.
  const CharEntry* e = gGame->charList;
  EXPECT_STREQ(e[0].displayName, "Shown (generated)");
  EXPECT_STREQ(gGame->select.cells[1].displayName, "OnlyName");
  EXPECT_STREQ(e[1].displayName, "OnlyName");
  EXPECT_STREQ(gGame->select.cells[2].displayName, "");
  EXPECT_STREQ(e[2].displayName, "Quiet") << "an empty displayname falls back to the name";
  EXPECT_STREQ(e[3].displayName, "");
  // Palette n sets bit n - 1, so palettes 1 to 3 give 0x7.
  EXPECT_EQ(e[0].palDefined, 0x7);
  // After loading, the free palettes equal the defined ones.
  EXPECT_EQ(e[0].palFree, 0x7);
  // pal12 is bit 11 (0x800) and pal7 is bit 6 (0x40), together 0x840.
  EXPECT_EQ(e[1].palDefined, 0x840);
  EXPECT_EQ(e[0].palDefaults[0], 3);
  EXPECT_EQ(e[0].palDefaults[1], 1);
  EXPECT_EQ(e[0].palDefaults[2], 0);
  EXPECT_STREQ(e[0].introStoryboard, "intro.def");
  EXPECT_STREQ(e[0].endingStoryboard, "end.def");
  EXPECT_STREQ(e[1].introStoryboard, "");
}

// The demo roster, read through the demo motif's [Select Info] from the
// built run folder: both fighters from their folders and their zips, the
// random box, empty boxes, the terrace once.
TEST(RosterTable, DemoSelectDefinition) {
  const std::filesystem::path run = std::filesystem::path(TAROX_BINARY_DIR) / "../game";
  // The demo content is a product of the build, so a tree without it skips the test and does not
  // fail it.
  if (!std::filesystem::exists(run / "data/select.def")) GTEST_SKIP() << "no built demo content";
  RosterFixture f;
  // The definitions are opened by relative paths, so the run folder must be the working directory
  // before the first of them is opened.
  std::filesystem::current_path(run);
  TxtFile* system = TxtParseOpen("data/system.def");
  ASSERT_NE(system, nullptr);
  // SelectInfoRead reads from the group the parser stands on, so the group has to be found first.
  ASSERT_GE(TxtParseGroupFind(system, "Select Info"), 0);
  // This read also makes the grid's cells, which SelectDefLoad fills; the order of the two cannot
  // be swapped.
  ASSERT_EQ(SelectInfoRead(system), 1) << ErrGameText();
  TxtParseClose(system);
  ASSERT_EQ(SelectDefOpen("select.def"), 1) << ErrGameText();
  ASSERT_EQ(SelectDefLoad(), 1) << ErrGameText();
  EXPECT_EQ(RosterCellsText(),
            "0:Brakka@chars/brakka/|brakka.def P2 ? 1:Liora@chars/liora/|liora.def P2 "
            "2:Brakka@chars/brakka.zip|brakka.def P2 3:Liora@chars/liora.zip|liora.def P2 . . . .");
  // The random box takes cell 1, so liora has index 1 but grid 2, and the zips follow on 3 and 4.
  // An order of -1 is what order=0 gives.
  EXPECT_EQ(RosterListText(),
            "chars/brakka/ brakka.def grid=0 order=0 stage=stages/terrace.def inc=3 | "
            "chars/liora/ liora.def grid=2 order=1 stage=stages/terrace.def inc=3 music=sound/title.mid | "
            "chars/brakka.zip brakka.def grid=3 order=-1 stage=stages/terrace.def inc=3 | "
            "chars/liora.zip liora.def grid=4 order=-1 stage=stages/terrace.def inc=3");
  EXPECT_EQ(RosterStagesText(), "stages/terrace.def \"Sunset Terrace\" inc=3");
  EXPECT_EQ(RosterOptionsText(), "1,1,0,0,0,0,0,0,0,0 / 1,1,0,0,0,0,0,0,0,0");
  for (int c = 0; c < 4; ++c) {
    // The cell is reached through gridPos because index and cell number differ from the second
    // character on.
    SprArchive* portraits = gGame->select.cells[gGame->charList[c].gridPos].portraits;
    ASSERT_NE(portraits, nullptr);
    EXPECT_NE(SprArchiveSpriteByKey(portraits, 9000, 0), nullptr);
    EXPECT_NE(SprArchiveSpriteByKey(portraits, 9000, 1), nullptr);
    // Four palettes defined, bits 0 to 3.
    EXPECT_EQ(gGame->charList[c].palDefined, 0xf);
    EXPECT_STRNE(gGame->charList[c].introStoryboard, "");
  }
}

// Hostile definitions give their message and leave nothing behind (the
// sanitizer build checks the leaks).
TEST(RosterTable, HostileDefinitions) {
  struct Case {
    const char* what;
    std::string select;
    // The whole message, compared exactly, with its leading line break where there is one.
    std::string message;
  };
  // In several cases a good alpha line comes first, so the load fails with a character already in
  // the list, which then has to be released. The message quotes the line as written but the flag
  // in lowercase, so "Colour=3" is reported as "colour". The text "%s%n%x" must come out
  // unchanged; used as a format it would read arguments that were never passed.
  const std::vector<Case> cases = {
      {"no [Options]", "[Characters]\nalpha\n", "Could not locate Options group."},
      {"no [Characters]", "[Options]\narcade.maxmatches = 1\n", "Could not locate Characters group."},
      {"unknown flag", Select("", "alpha\nalpha, stages/one.def, order=2, Colour=3"),
       "\n[Characters]: On line: alpha, stages/one.def, order=2, Colour=3\n-- Unknown flag: colour"},
      {"flag without '='", Select("", "alpha, stages/one.def, order"),
       "\n[Characters]: On line: alpha, stages/one.def, order\n-- Param order missing '='"},
      {"a flag's text is never a format", Select("", "alpha, x, %s%n%x"),
       "\n[Characters]: On line: alpha, x, %s%n%x\n-- Param %s%n%x missing '='"},
      {"unquoted displayname", Select("", "alpha\nraw"), "\nError reading chars/raw/raw.def"},
      {"unquoted displayname in a zip", Select("", "rawzip.zip"), "\nError reading chars/rawzip.zip/rawzip.def"},
      {"unquoted stage name", Select("", "alpha, stages/raw.def"), "\nError getting stage name for stages/raw.def"},
      {"unquoted extra stage name", Select("", "alpha", "stages/raw.def"),
       "\nError getting stage name for stages/raw.def"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RosterFixture f;
    StandardRoster(f);
    CharFiles raw = CharFilesMake(CharSpec{.base = "raw"});
    // The missing quotes are the point: an unquoted displayname stops the whole load, whereas a
    // definition that does not open only leaves an empty box.
    raw.SetKey(raw.defFile, "Info", "displayname", "Raw");
    raw.WriteFolder(f.dir() / "chars/raw");
    CharFiles rawZip = CharFilesMake(CharSpec{.base = "rawzip"});
    rawZip.SetKey(rawZip.defFile, "Info", "displayname", "Raw");
    rawZip.WriteZip(f.dir() / "chars/rawzip.zip");
    f.AddStage("stages/raw.def", "name = Raw");
    ASSERT_EQ(f.Grid(3, 3), 1);
    EXPECT_EQ(f.Load(c.select), 0);
    EXPECT_EQ(std::string(ErrGameText()), c.message);
  }
}

// Names that reach a pipe or a device are not opened: nothing waits on
// them, and they count as files that do not open.
TEST(RosterTable, PipesAndDevicesAreNotOpened) {
  RosterFixture f;
  StandardRoster(f);
  // The folder and the name are what a line "piped" leads to, so only the kind of file can keep it
  // from opening.
  std::filesystem::create_directories(f.dir() / "chars/piped");
  // Opening a pipe for reading normally waits for a writer, and none ever comes here, so a reader
  // that opened it would hang the test. Mode 0600 lets the owner read, so the refusal is not a
  // matter of permissions.
  ASSERT_EQ(mkfifo((f.dir() / "chars/piped/piped.def").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((f.dir() / "chars/pipe.zip").c_str(), 0600), 0);
  ASSERT_EQ(mkfifo((f.dir() / "stages/pipe.def").c_str(), 0600), 0);
  ASSERT_EQ(f.Grid(1, 4), 1);
  // The first two lines fail as characters and leave boxes. The last two are good characters with
  // bad stages, so they keep their cells and indexes 0 and 1. The extra stages repeat the check on
  // the other path into the stage list.
  const std::string select =
      Select("", "piped\npipe.zip\nalpha, stages/pipe.def\nalpha, /dev/zero", "/dev/null\nstages/pipe.def");
  ASSERT_EQ(f.Load(select), 1) << ErrGameText();
  EXPECT_EQ(RosterCellsText(),
            ". . 0:Alpha (generated)@chars/alpha/|alpha.def P1 1:Alpha (generated)@chars/alpha/|alpha.def P1");
  // Neither the character lines nor [ExtraStages] got a stage in.
  EXPECT_EQ(RosterStagesText(), "");
  EXPECT_NE(f.LogText().find("Can't open chars/pipe.zip"), std::string::npos);
}

TEST(RosterTable, MissingSelectDefinition) {
  RosterFixture f;
  ASSERT_EQ(f.Grid(1, 1), 1);
  EXPECT_EQ(SelectDefOpen("nowhere/select.def"), 0);
  EXPECT_STREQ(ErrGameText(), "Couldn't find file for selection screen: nowhere/select.def\n");
  // A failed open leaves no definition for the load to work on, so the load returns 0.
  EXPECT_EQ(SelectDefLoad(), 0) << "nothing is open";
}

// Without cells (no grid) no character line is read.
TEST(RosterTable, NoCellsReadNoCharacters) {
  RosterFixture f;
  StandardRoster(f);
  // Zero rows are outside the range of 1 to 100, so no cells are made.
  EXPECT_EQ(f.Grid(0, 3), 0);
  // The load still succeeds, and the options are read as usual.
  ASSERT_EQ(f.Load(Select("arcade.maxmatches = 4", "alpha, stages/one.def\nalpha")), 1) << ErrGameText();
  EXPECT_EQ(gGame->charCount, 0);
  // The stage named on alpha's line is not listed either, as stages of that group come in only
  // with their character lines.
  EXPECT_EQ(gGame->stageCount, 0);
  EXPECT_EQ(gGame->arcadeMaxMatches[0], 4);
}

}  // namespace
