// The system (motif) definition: the demo motif's settings and log, the
// defaults of a motif without optional groups, each error message, item
// names, font numbers, fonts freed once, and the unload and reload around
// matches with the reload's fatal failures.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/charsel.h"
#include "game/common.h"
#include "game/fight-screen.h"
#include "game/game-state.h"
#include "game/init.h"
#include "game/system-def.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/bg.h"
#include "lib/font.h"
#include "lib/snd-lib.h"
#include "lib/util.h"
#include "support/motif-fixture.h"
#include "support/stage-fixture.h"

namespace {

// The directory of the built game, reached from the build directory that the macro names. It ends
// in a slash because file names are appended to it directly, as in kRun + "data/system.def".
const std::string kRun = std::string(TAROX_BINARY_DIR) + "/../game/";

// One row of a settings table. Both numbers are doubles so that ints and scales fit the same
// table; a 32-bit integer is exact in a double, so comparing with EXPECT_EQ loses nothing.
struct Value {
  std::string what;
  double got, want;
};

// A mismatch is an EXPECT, not an ASSERT, so one wrong setting doesn't hide the rows after it. The
// rows share one source line, which leaves the printed name as the way to tell them apart.
void ExpectValues(const std::vector<Value>& values) {
  for (const Value& v : values) EXPECT_EQ(v.got, v.want) << v.what;
}

// Packs a sound reference into one number: group 100, number 2 gives 10002. This stays unambiguous
// while the number is from 0 to 99.
double Snd(const SndRef& s) { return s.group * 100.0 + s.number; }
// Packs two values into one: (160, 150) gives 160150. Signs carry through, so (-62, -12) gives
// -62012 while (-62, 12) would give -61988. A second value of 1000 or more would run into the
// first.
double Pair(int32_t a, int32_t b) { return a * 1000.0 + b; }

class SystemDefTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Font tests compare slots with debug font 0. Were it null, a slot wrongly left null would
    // pass those comparisons, so a missing debug font stops the test here.
    ASSERT_NE(gGame->debugFont[0], nullptr);
    // SystemLoad also reads the fight definition, so a successful load needs a readable fight.def.
    // The error test overwrites it with a broken one, but after its table of cases is through.
    run_.Write("data/fight.def", StageText(FightGroupsMinimal()));
  }
  // Replaces system.def on disk and reads it through SystemLoad, returning 1 for success or 0 for
  // a failure whose message is in ErrGameText. The extra text is appended raw, for content outside
  // the groups such as an action block. Calling it again without a free between is fine, since a
  // new load releases the previous motif.
  int Load(const StageGroups& groups, const std::string& extra = "") {
    run_.Write("data/system.def", StageText(groups) + extra);
    return SystemLoad();
  }
  // Loads the minimal motif with one group's body swapped. The new body replaces the group's keys
  // instead of adding to them, so a [Files] body must name spr, fight and select again.
  int LoadWith(const std::string& group, const std::string& body) {
    return Load(StageWith(SystemGroupsMinimal(), group, body));
  }
  // What must hold after SystemFree or a failed load. Slots that merely shared debug font 0 must
  // be cleared as well, so they are tested for null and not against that font. The fight
  // definition is not part of this check.
  bool NothingKept() const {
    const GameState& g = *gGame;
    for (Font* f : g.systemFonts) {
      if (f) return false;
    }
    return !g.systemSprites && !g.systemSounds && !g.systemAnims && !g.titleBg && !g.versusBg && !g.selectBg &&
           !g.optionBg && !g.select.cells && !g.systemSpritesPath[0];
  }

  MotifRun run_;
};

// ---- The demo motif ----

TEST_F(SystemDefTest, DemoMotifSettingsAndLog) {
  if (!std::filesystem::exists(kRun + "data/system.def")) GTEST_SKIP() << "no built content in " << kRun;
  // The paths expected below, such as data/system.sff, are relative, and so is the debug font's,
  // so the working directory must be the game's before anything is loaded.
  std::filesystem::current_path(kRun);
  // This has to come before SystemLoad, because font slots without a file of their own are pointed
  // at debug font 0 during the load.
  run_.DebugFontLoad("font/f-4x6.fnt");
  run_.MotifDirSet("data/");
  ASSERT_EQ(SystemLoad(), 1) << ErrGameText();
  const GameState& g = *gGame;

  // [Files], fonts, actions and the fight definition.
  EXPECT_NE(g.systemSprites, nullptr);
  EXPECT_NE(g.systemSounds, nullptr);
  EXPECT_STREQ(g.systemSpritesPath, "data/system.sff");
  EXPECT_STREQ(g.systemSoundsPath, "data/system.snd");
  EXPECT_STREQ(g.select.selectPath, "select.def");
  EXPECT_STREQ(g.logoStoryboard, "logo.def");
  EXPECT_STREQ(g.introStoryboard, "intro.def");
  for (int n = 0; n < 10; ++n) {
    EXPECT_NE(g.systemFonts[n], nullptr) << n;
    // Slots 1 to 3 have fonts of their own; 0 and 4 to 9 hold the very pointer of debug font 0.
    // Comparing the two truth values catches a slot that is wrong in either direction.
    EXPECT_EQ(g.systemFonts[n] == g.debugFont[0], n == 0 || n > 3) << "font " << n;
  }
  ASSERT_NE(g.systemAnims, nullptr);
  // ArrayFind gives -1 for an action number it can't find. The index itself is not checked, so the
  // order of the actions in the file is free.
  for (int action : {10, 11, 110, 120, 121, 130, 200}) EXPECT_NE(ArrayFind(g.systemAnims->actions, 0, action), -1);
  EXPECT_NE(g.fight.sprites, nullptr) << "the fight definition, read last";
  for (Background* bg : {g.titleBg, g.versusBg, g.selectBg, g.optionBg}) EXPECT_NE(bg, nullptr);
  EXPECT_EQ(g.titleBg->sprites, g.systemSprites) << "the screens draw the system sprites";
  EXPECT_NE(g.select.cells, nullptr);
  // [Music].
  EXPECT_STREQ(g.titleBgm.fileName, "sound/title.mid");
  EXPECT_STREQ(g.selectBgm.fileName, "sound/select.xm");
  EXPECT_STREQ(g.vsBgm.fileName, "sound/versus.mid");

  const TitleInfo& t = g.titleInfo;
  const VsScreenInfo& v = g.vsScreen;
  // Listed in the order of the item indexes. The loop runs to kTitleItemCount, so the list must
  // grow with it: a count above eleven would read past the end.
  const char* const names[] = {"Arcade",   "VS Mode",        "Team Arcade", "Team Versus", "Team Co-op", "Survival",
                               "Survival Co-op", "Training", "Watch",       "Options",     "Exit"};
  for (int i = 0; i < kTitleItemCount; ++i) EXPECT_STREQ(t.itemNames[i], names[i]);
  // Font rows pack font, bank and alignment as digits: 1, 1, 0 gives 110. Facings 1 and -1 give 10
  // - 1 = 9, and a win text of kind 3 with font 2 and bank 0 gives 320. A new row needs values
  // small enough not to overlap in its packing.
  ExpectValues({
      {"title.bgm.loop", double(g.titleBgm.loop), 1},
      {"select.bgm.loop", double(g.selectBgm.loop), 1},
      {"vs.bgm.loop", double(g.vsBgm.loop), 0},
      {"Title fadein.time", double(t.fadeInTime), 20},
      {"Title fadeout.time", double(t.fadeOutTime), 15},
      {"Title menu.pos", Pair(t.menuPosX, t.menuPosY), 160150},
      {"Title menu.item.font", double(t.itemFont * 100 + t.itemFontBank * 10 + t.itemFontAlign), 100},
      {"Title menu.item.active.font", double(t.activeFont * 100 + t.activeFontBank * 10 + t.activeFontAlign), 110},
      {"Title menu.item.spacing", Pair(t.itemSpacingX, t.itemSpacingY), 15},
      {"Title margins", Pair(t.marginTop, t.marginBottom), 12008},
      {"Title visibleitems", double(t.visibleItems), 5},
      {"Title boxcursor.visible", double(t.boxCursorVisible), 1},
      {"Title boxcursor x1, y1", Pair(t.boxCursorX1, t.boxCursorY1), -62012},
      {"Title boxcursor x2, y2", Pair(t.boxCursorX2, t.boxCursorY2), 62002},
      {"Title cursor.move.snd", Snd(t.cursorMoveSnd), 10000},
      {"Title cursor.done.snd", Snd(t.cursorDoneSnd), 10001},
      {"Title cancel.snd", Snd(t.cancelSnd), 10002},
      {"Option cursor.move.snd", Snd(g.optionInfo.cursorMoveSnd), 14000},
      {"Option cursor.done.snd", Snd(g.optionInfo.cursorDoneSnd), 14001},
      {"Option cancel.snd", Snd(g.optionInfo.cancelSnd), 14002},
      {"VS time", double(v.time), 180},
      {"VS fades", Pair(v.fadeInTime, v.fadeOutTime), 15020},
      {"VS p1.pos", Pair(v.posX[0], v.posY[0]), 24038},
      {"VS p2.pos", Pair(v.posX[1], v.posY[1]), 296038},
      {"VS p1.name.font", double(v.nameFont[0] * 100 + v.nameFontBank[0] * 10 + v.nameFontAlign[0]), 220},
      {"VS p2.name.font", double(v.nameFont[1] * 100 + v.nameFontBank[1] * 10 + v.nameFontAlign[1]), 230},
      {"VS p1.name.pos", Pair(v.namePosX[0], v.namePosY[0]), 84203},
      {"VS p2.name.pos", Pair(v.namePosX[1], v.namePosY[1]), 236203},
      {"VS facings", double(v.facing[0] * 10 + v.facing[1]), 9},
      {"VS p1.scale", double(v.scaleX[0] * 10 + v.scaleY[0]), 22},
      {"VS p2.scale", double(v.scaleX[1] * 10 + v.scaleY[1]), 22},
      {"Demo title.waittime", double(g.demoWaitTime), 900},
      {"Demo select.enabled", double(g.demoSelectEnabled), 1},
      {"Demo vsscreen.enabled", double(g.demoVsEnabled), 1},
      {"Demo fight.endtime", double(g.demoFightEndTime), 1800},
      {"Demo fight.playbgm", double(g.demoFightPlayBgm), 1},
      {"Demo fight.bars.display", double(g.demoFightBarsDisplay), 1},
      {"Demo intro.waitcycles", double(g.demoIntroWaitCycles), 1},
      {"Demo debuginfo", double(g.demoDebugInfo), 0},
      {"Continue enabled", double(g.continueEnabled), 1},
      {"Game Over enabled", double(g.gameOverEnabled), 1},
      {"Win enabled", double(g.winScreenEnabled), 1},
      {"Win fadein.time", double(g.winFadeInTime), 20},
      {"Win pose.time", double(g.winPoseTime), 300},
      {"Win fadeout.time", double(g.winFadeOutTime), 30},
      {"Win wintext kind, font, bank", double(g.winText.kind * 100 + g.winText.number * 10 + g.winText.number2), 320},
      {"Win wintext offset", Pair(g.winText.offsetX, g.winText.offsetY), 160072},
      {"Win wintext layerno", double(g.winText.layerNo), 2},
      {"Survival enabled", double(g.survivalResultsEnabled), 1},
      {"Survival fadein.time", double(g.survivalFadeInTime), 20},
      {"Survival show.time", double(g.survivalShowTime), 300},
      {"Survival fadeout.time", double(g.survivalFadeOutTime), 30},
      {"Survival roundstowin", double(g.roundsToWinPose), 5},
      {"Survival winstext kind", double(g.winsText.kind), 3},
      {"Default Ending enabled", double(g.defaultEndingEnabled), 1},
      {"End Credits enabled", double(g.creditsEnabled), 1},
  });
  EXPECT_STREQ(g.winText.text, "Congratulations!");
  // The placeholder is still there: loading keeps the text as written and puts no number in.
  EXPECT_STREQ(g.winsText.text, "%i Wins");
  EXPECT_STREQ(g.continueStoryboard, "") << "the demo's continue screen plays no storyboard";
  EXPECT_STREQ(g.gameOverStoryboard, "gameover.def");
  EXPECT_STREQ(g.defaultEndingStoryboard, "ending.def");
  EXPECT_STREQ(g.creditsStoryboard, "credits.def");

  const std::string log = run_.LogText();
  const std::string want =
      "  Load system file system.def...OK\n"
      "  Load system fonts...OK\n"
      "  Load system anim...OK\n"
      "  Load [Title Info]...OK\n"
      "  Load [Option Info]...OK\n"
      "  Load [Select Info]...OK\n"
      "  Load [VS Screen]...OK\n"
      "  Load [Demo Mode]...OK\n"
      "  Load [Continue Screen]...OK\n"
      "  Load [Game Over Screen]...OK\n"
      "  Load [Win Screen]...OK\n"
      "  Load [Survival Results Screen]...OK\n"
      "  Load [Default Ending]...OK\n"
      "  Load [End Credits]...OK\n"
      "  Load TitleBG...VersusBG...SelectBG...OptionBG...OK\n"
      "  Loading fight data\n"
      "    Opening fight data file data/fight.def...OK\n"
      "    Loading fonts...OK\n"
      "    Load fight anim...OK\n"
      "    Allocating explods...OK\n"
      "  Fight data loaded OK\n";
  // The block is searched for as one string, so the order of the steps and the absence of other
  // lines between them are part of the check, while text before and after it may vary. The four
  // backgrounds share one line with a single OK.
  EXPECT_NE(log.find(want), std::string::npos) << log;
}

// ---- Defaults ----

TEST_F(SystemDefTest, MotifWithoutOptionalGroupsGivesEveryDefault) {
  ASSERT_EQ(Load(SystemGroupsMinimal()), 1) << ErrGameText();
  const GameState& g = *gGame;
  // A motif with no sound archive and no actions is valid: the load returns 1 and both pointers
  // stay null.
  EXPECT_EQ(g.systemSounds, nullptr);
  EXPECT_STREQ(g.systemSoundsPath, "");
  EXPECT_EQ(g.systemAnims, nullptr);
  // Ten slots, one Font: this sharing is why freeing the motif can't simply free whatever a slot
  // points to.
  for (Font* f : g.systemFonts) EXPECT_EQ(f, g.debugFont[0]);
  EXPECT_STREQ(g.logoStoryboard, "");
  EXPECT_STREQ(g.introStoryboard, "");
  for (const BgmDef* b : {&g.titleBgm, &g.selectBgm, &g.vsBgm}) EXPECT_STREQ(b->fileName, "");
  const TitleInfo& t = g.titleInfo;
  const char* const names[] = {"Arcade",   "VS Mode",        "Team Arcade", "Team Versus", "Team Co-op", "Survival",
                               "Survival Co-op", "Training", "Watch",       "Options",     "Exit"};
  for (int i = 0; i < kTitleItemCount; ++i) EXPECT_STREQ(t.itemNames[i], names[i]);
  const VsScreenInfo& v = g.vsScreen;
  // Defaults are not simply zero. The title fades are 1 and 1, packed as 1001, while the VS fades
  // are 0 and 0. Fonts default to -1, so the two name fonts give -10 - 1 = -11, and the four
  // scales add up to 4.
  ExpectValues({
      {"Title fades at least 1", Pair(t.fadeInTime, t.fadeOutTime), 1001},
      {"Title menu.pos", Pair(t.menuPosX, t.menuPosY), 159158},
      {"Title item font", double(t.itemFont), -1},
      {"Title active font", double(t.activeFont), -1},
      {"Title spacing", Pair(t.itemSpacingX, t.itemSpacingY), 13},
      {"Title margins", Pair(t.marginTop, t.marginBottom), 12008},
      {"Title visibleitems", double(t.visibleItems), 5},
      {"Title boxcursor.visible", double(t.boxCursorVisible), 1},
      {"Title boxcursor x1, y1", Pair(t.boxCursorX1, t.boxCursorY1), -32010},
      {"Title boxcursor x2, y2", Pair(t.boxCursorX2, t.boxCursorY2), 32002},
      {"Title cursor.move.snd", double(t.cursorMoveSnd.group), -1},
      {"Title cancel.snd", double(t.cancelSnd.group), -1},
      {"Option cursor.done.snd", double(g.optionInfo.cursorDoneSnd.group), -1},
      {"VS time", double(v.time), 150},
      {"VS fades", Pair(v.fadeInTime, v.fadeOutTime), 0},
      {"VS name fonts", double(v.nameFont[0] * 10 + v.nameFont[1]), -11},
      {"VS facings", double(v.facing[0] * 10 + v.facing[1]), 9},
      {"VS scales", double(v.scaleX[0] + v.scaleY[0] + v.scaleX[1] + v.scaleY[1]), 4},
      {"demoWaitTime", double(g.demoWaitTime), -1},
      {"demo select, vs", double(g.demoSelectEnabled + g.demoVsEnabled), 0},
      {"Continue enabled", double(g.continueEnabled), 0},
      {"Game Over enabled", double(g.gameOverEnabled), 0},
      {"Win enabled", double(g.winScreenEnabled), 0},
      {"Win times", double(g.winFadeInTime + g.winPoseTime + g.winFadeOutTime), 0},
      {"Win wintext kind", double(g.winText.kind), 0},
      {"Survival enabled", double(g.survivalResultsEnabled), 0},
      {"Survival roundstowin", double(g.roundsToWinPose), 0},
      {"Default Ending enabled", double(g.defaultEndingEnabled), 0},
      {"End Credits enabled", double(g.creditsEnabled), 0},
  });
  for (const char* s : {g.continueStoryboard, g.gameOverStoryboard, g.defaultEndingStoryboard, g.creditsStoryboard}) {
    EXPECT_STREQ(s, "");
  }
}

// A present group starts from the defaults: demo mode enabled without a wait
// time waits 0 ticks; a screen without "enabled" stays off.
TEST_F(SystemDefTest, OptionalGroupsStartFromTheirDefaults) {
  StageGroups groups = SystemGroupsMinimal();
  groups.push_back({"Demo Mode", "enabled = 1"});
  // The storyboard name is stored even though the screen stays off, so a filled name doesn't mean
  // the screen is enabled.
  groups.push_back({"Game Over Screen", "storyboard = over.def"});
  // A sprite gives the win text kind 2, where the demo motif's text gives 3 and a motif without
  // the group gives 0. No display time is written here, and it comes out as 1.
  groups.push_back({"Win Screen", "enabled = 1\nwintext.spr = 0,0"});
  ASSERT_EQ(Load(groups), 1) << ErrGameText();
  EXPECT_EQ(gGame->demoWaitTime, 0);
  EXPECT_EQ(gGame->gameOverEnabled, 0);
  EXPECT_STREQ(gGame->gameOverStoryboard, "over.def");
  EXPECT_EQ(gGame->winScreenEnabled, 1);
  EXPECT_EQ(gGame->winText.kind, 2);
  EXPECT_EQ(gGame->winText.displayTime, 1);
  // Read again without them, nothing of the first read stays.
  ASSERT_EQ(Load(SystemGroupsMinimal()), 1) << ErrGameText();
  // The game state outlives both loads, so a load has to reset the fields of an absent group;
  // skipping the group would leave the first motif's values in place.
  EXPECT_EQ(gGame->demoWaitTime, -1);
  EXPECT_STREQ(gGame->gameOverStoryboard, "");
  EXPECT_EQ(gGame->winScreenEnabled, 0);
  EXPECT_EQ(gGame->winText.kind, 0);
}

// ---- Errors ----

TEST_F(SystemDefTest, EachErrorHasItsMessageAndNothingIsKept) {
  // Files that exist but can't be parsed, which must give "Can't load" or "Can't read font". The
  // none.* names in the table have no file and must give "Can't find file".
  run_.Write("data/bad.sff", "not an archive");
  run_.Write("data/bad.snd", "not an archive either");
  run_.Write("data/bad.fnt", "no font");
  // The three keys that [Files] can't do without. The text ends in a line break so that a case can
  // append one more key to it.
  const std::string files = "spr = system.sff\nfight = fight.def\nselect = select.def\n";
  const StageGroups base = SystemGroupsMinimal();
  struct Case {
    StageGroups groups;
    std::string extra;
    std::string message;
  };
  // A case spoils one thing in a motif that otherwise loads, so the failure comes from that part.
  // When a nested reader fails, its message stays and a line naming the part follows: "Missing
  // type in [OptionBG Back]", then "Error loading OptionBG". The comparison is exact, so the line
  // break that ends the VS Screen message counts too.
  const Case cases[] = {
      {StageWithout(base, "Files"), "", "Can't access [Files] group"},
      {StageWith(base, "Files", "fight = fight.def\nselect = select.def"), "", "Missing spr specification in [Files]"},
      {StageWith(base, "Files", "spr = none.sff\nfight = fight.def\nselect = select.def"), "",
       "Can't find file none.sff"},
      {StageWith(base, "Files", "spr = bad.sff\nfight = fight.def\nselect = select.def"), "", "Can't load bad.sff"},
      {StageWith(base, "Files", files + "snd = bad.snd"), "", "Can't load bad.snd"},
      {StageWith(base, "Files", files + "snd = none.snd"), "", "Can't find file none.snd"},
      {StageWith(base, "Files", "spr = system.sff\nselect = select.def"), "", "Missing fight specification in [Files]"},
      {StageWith(base, "Files", "spr = system.sff\nfight = fight.def"), "", "Missing select specification in [Files]"},
      {StageWith(base, "Files", files + "font2 = bad.fnt"), "", "Can't read font bad.fnt"},
      {StageWith(base, "Files", files + "font2 = font/none.fnt"), "", "Can't find file font/none.fnt"},
      {base, "[Begin Action 1]\n0,0\n", "Too few arguments on element 1 of [Begin Action 1]:\n0,0 (2)\nError loading anim"},
      {StageWithout(base, "Title Info"), "", "Can't access [Title Info] group"},
      {StageWithout(base, "Option Info"), "", "Can't access [Option Info] group"},
      {StageWithout(base, "Select Info"), "", "Can't access [Select Info] group"},
      {StageWith(base, "Select Info", "rows = 0\ncolumns = 1"), "",
       "[Select Info]: rows = 0, columns = 1: each must be from 1 to 100"},
      {StageWithout(base, "VS Screen"), "", "Can't access [VS Screen] group\n"},
      {StageWithout(base, "TitleBG Back"), "", "Need at least one [TitleBG] type bg\nError loading TitleBG"},
      {StageWithout(base, "VersusBGdef"), "", "Can't access group VersusBGdef\nError loading VersusBG"},
      {StageWith(base, "SelectBG Back", "type = normal\nspriteno = 9,9"), "",
       "Sprite doesn't exist: 9,9\nError in [SelectBG Back]\nError loading SelectBG"},
      {StageWith(base, "OptionBG Back", "spriteno = 0,0"), "", "Missing type in [OptionBG Back]\nError loading OptionBG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Clears the previous case's text; otherwise a load that failed without setting a message
    // would be judged by an old one.
    ErrGameTextSet("");
    EXPECT_EQ(Load(c.groups, c.extra), 0);
    EXPECT_EQ(std::string(ErrGameText()), c.message);
    // The later the failure, the more there is to release: a bad OptionBG is met when the sprites,
    // the fonts and three other backgrounds are already loaded.
    EXPECT_TRUE(NothingKept());
  }
  // Done after the table because the broken file stays on disk and would spoil the later loads.
  // The fight definition is read last, so here the whole motif is in memory when the failure
  // comes.
  run_.Write("data/fight.def", StageText(StageWithout(FightGroupsMinimal(), "Round")));
  EXPECT_EQ(Load(base), 0);
  EXPECT_STREQ(ErrGameText(), "Missing round info\nError loading fight data: fight.def");
  EXPECT_TRUE(NothingKept());
  StrCopy(gGame->motifFile, sizeof gGame->motifFile, "none.def");
  // Called directly, since Load would write system.def while the motif's file name now points
  // elsewhere. The message carries the full path under the run's root.
  EXPECT_EQ(SystemLoad(), 0);
  EXPECT_EQ(std::string(ErrGameText()), "Can't open " + run_.root() + "/data/none.def");
}

// ---- Title menu items and font numbers ----

TEST_F(SystemDefTest, UnquotedItemNameIsEmptyAndOnlyWarns) {
  // Longer than the name field takes: of these 40 letters the first 31 must remain.
  const std::string longName(40, 'n');
  // Four kinds of value: versus has no quotes, arcade is quoted but empty, exit is too long and
  // watch is ordinary. The items left out take their defaults.
  const std::string body = "menu.itemname.versus = VS Mode\nmenu.itemname.arcade = \"\"\nmenu.itemname.exit = \"" +
                           longName + "\"\nmenu.itemname.watch = \"Spectate\"";
  ASSERT_EQ(LoadWith("Title Info", body), 1) << ErrGameText();
  const TitleInfo& t = gGame->titleInfo;
  // A quoted empty name is a real value and stays empty; it does not fall back to "Arcade", as a
  // missing key would.
  EXPECT_STREQ(t.itemNames[0], "");
  EXPECT_STREQ(t.itemNames[1], "") << "unquoted";
  EXPECT_STREQ(t.itemNames[2], "Team Arcade") << "missing: the default";
  EXPECT_STREQ(t.itemNames[8], "Spectate");
  EXPECT_EQ(std::string(t.itemNames[10]), longName.substr(0, 31));
  // The warning belongs in the log. The error text must stay empty, because this load succeeded.
  EXPECT_STREQ(ErrGameText(), "");
  EXPECT_NE(run_.LogText().find("Warning: String value for menu.itemname.versus must be in quotes\n"), std::string::npos)
      << run_.LogText();
  // A later failure's message stands alone.
  StageGroups groups = StageWith(SystemGroupsMinimal(), "Title Info", body);
  // [Title Info] is read, and its warning given, before the missing [VS Screen] is met, so warning
  // text that leaked into the error message would show up here.
  EXPECT_EQ(Load(StageWithout(groups, "VS Screen")), 0);
  EXPECT_STREQ(ErrGameText(), "Can't access [VS Screen] group\n");
}

// The slots run from 0 to 9. A number outside them is stored as -1, but the bank and alignment
// beside it are kept: "10,3,1" gives -1, 3, 1.
TEST_F(SystemDefTest, FontNumbersOutsideTheTenAreKeptAsMinusOne) {
  struct Case {
    const char* value;
    int font, bank, align;
  };
  // 0 and 9 are the first and last slots, 10 is one past the end, and the extreme values check
  // that nothing wraps into range. Where bank or alignment is left out, as in "0", it becomes 0.
  const Case cases[] = {
      {"-1,2,1", -1, 2, 1}, {"0", 0, 0, 0},          {"9,1,-1", 9, 1, -1}, {"10,3,1", -1, 3, 1},
      {"-2,1", -1, 1, 0},   {"2147483647", -1, 0, 0}, {"-999,0,0", -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string v = c.value;
    StageGroups groups = StageWith(SystemGroupsMinimal(), "Title Info",
                                   "menu.item.font = " + v + "\nmenu.item.active.font = " + v);
    // Builds on the groups changed just above, so a single load covers the four font keys.
    groups = StageWith(groups, "VS Screen", "p1.name.font = " + v + "\np2.name.font = " + v);
    ASSERT_EQ(Load(groups), 1) << ErrGameText();
    const TitleInfo& t = gGame->titleInfo;
    const VsScreenInfo& vs = gGame->vsScreen;
    EXPECT_EQ(t.itemFont, c.font);
    EXPECT_EQ(t.itemFontBank, c.bank);
    EXPECT_EQ(t.itemFontAlign, c.align);
    EXPECT_EQ(t.activeFont, c.font);
    for (int p = 0; p < 2; ++p) {
      EXPECT_EQ(vs.nameFont[p], c.font);
      EXPECT_EQ(vs.nameFontBank[p], c.bank);
      EXPECT_EQ(vs.nameFontAlign[p], c.align);
    }
  }
}

// Values below 1 are raised to 1 and larger ones are left alone: -5 gives 1 and 7 gives 7.
TEST_F(SystemDefTest, TitleFadeTimesAreAtLeastOne) {
  const std::pair<const char*, int> cases[] = {{"0", 1}, {"-5", 1}, {"1", 1}, {"7", 7}};
  for (const auto& [value, want] : cases) {
    ASSERT_EQ(LoadWith("Title Info", std::string("fadein.time = ") + value + "\nfadeout.time = " + value), 1);
    EXPECT_EQ(gGame->titleInfo.fadeInTime, want) << value;
    EXPECT_EQ(gGame->titleInfo.fadeOutTime, want) << value;
  }
}

// Slots without a font key share debug font 0; freeing the motif frees each
// named font once and leaves debug font 0 whole, on a second load too.
TEST_F(SystemDefTest, EachFontIsFreedOnce) {
  const std::string files = "spr = system.sff\nfight = fight.def\nselect = select.def\n";
  // The same file under two keys must give two separate Font objects. Were they one shared object,
  // freeing slot by slot would free it twice.
  const StageGroups groups = StageWith(SystemGroupsMinimal(), "Files", files + "font1 = font/f.fnt\nfont2 = font/f.fnt");
  ASSERT_EQ(Load(groups), 1) << ErrGameText();
  Font* const debug = gGame->debugFont[0];
  EXPECT_NE(gGame->systemFonts[1], debug);
  EXPECT_NE(gGame->systemFonts[1], gGame->systemFonts[2]);
  ASSERT_EQ(Load(groups), 1) << "a second load frees the first";
  SystemFree();
  EXPECT_TRUE(NothingKept());
  // A repeated free must do nothing. That depends on the first one having cleared its pointers,
  // which NothingKept has just checked.
  SystemFree();
  ASSERT_EQ(Load(SystemGroupsMinimal()), 1);
  SystemFree();
  FightScreenDefFree();
  // Measuring text reads the font's data, so this comes after both the motif and the fight
  // definition have been freed.
  EXPECT_GT(FontTextWidth(debug, "A"), 0) << "debug font 0 is still whole";
}

// ---- Unload and reload ----

TEST_F(SystemDefTest, UnloadAndReload) {
  // Names a sound archive, which the minimal motif lacks, because the checks below need one to
  // keep, lose and bring back.
  const std::string files = "spr = system.sff\nsnd = system.snd\nfight = fight.def\nselect = select.def";
  ASSERT_EQ(LoadWith("Files", files), 1) << ErrGameText();
  GameState& g = *gGame;
  // A copy, so that the later comparison is with the old text and not of the array with itself.
  const std::string spritesPath = g.systemSpritesPath;
  SndArchive* const sounds = g.systemSounds;
  const size_t logStart = run_.LogText().size();

  // Backgrounds go before the sprites they point to. The sounds and the sprite path stay, and the
  // path is what lets a reload find the archive again.
  SystemUnload();
  for (Background* bg : {g.titleBg, g.versusBg, g.selectBg, g.optionBg}) EXPECT_EQ(bg, nullptr);
  EXPECT_EQ(g.systemSprites, nullptr);
  EXPECT_EQ(std::string(g.systemSpritesPath), spritesPath) << "the path stays";
  EXPECT_EQ(g.systemSounds, sounds);

  // The sprites have to return before the backgrounds, since a background holds a pointer to the
  // archive. The check on titleBg->sprites makes sure it is the new archive and not the freed one.
  SystemReload();
  for (Background* bg : {g.titleBg, g.versusBg, g.selectBg, g.optionBg}) ASSERT_NE(bg, nullptr);
  ASSERT_NE(g.systemSprites, nullptr);
  EXPECT_EQ(g.titleBg->sprites, g.systemSprites);
  EXPECT_EQ(g.systemSounds, sounds);

  // With everything there, a reload does nothing.
  Background* const select = g.selectBg;
  SprArchive* const sprites = g.systemSprites;
  SystemReload();
  EXPECT_EQ(g.selectBg, select);
  EXPECT_EQ(g.systemSprites, sprites);

  // A lost sound archive and one background come back alone.
  SndArchiveFree(g.systemSounds);
  // A reload tells what is missing by null pointers, so after a free by hand the pointer must be
  // cleared too, or the reload would take the archive as still loaded.
  g.systemSounds = nullptr;
  BgFree(g.optionBg);
  g.optionBg = nullptr;
  SystemReload();
  EXPECT_NE(g.systemSounds, nullptr);
  EXPECT_NE(g.optionBg, nullptr);
  EXPECT_EQ(g.selectBg, select);
  EXPECT_EQ(g.systemSprites, sprites);

  // Five lines for one unload and three reloads, as the reload that finds everything present logs
  // nothing. Sounds come before backgrounds, and one missing background gives the same line as all
  // four.
  EXPECT_EQ(run_.LogText().substr(logStart),
            "Unloading system background data...sprite data...OK\n"
            "Reloading system sprite data...OK\n"
            "Reloading system background data...OK\n"
            "Reloading system sound data...OK\n"
            "Reloading system background data...OK\n");
}

using SystemDefDeathTest = SystemDefTest;

TEST_F(SystemDefDeathTest, AReloadThatFailsEndsTheProgram) {
  struct Case {
    std::function<void(MotifRun&)> spoil;
    const char* message;
  };
  // The messages are regular expressions: .* covers the run's directory, and the brackets of the
  // group name need escaping. In the last case both files can be read, and it is the missing
  // sprite 7,7 that ends the reload.
  const Case cases[] = {
      {[](MotifRun& r) { std::filesystem::remove(r.root() + "/data/system.sff"); },
       "Out of memory loading system file .*data/system.sff"},
      {[](MotifRun& r) { std::filesystem::remove(r.root() + "/data/system.def"); },
       "Out of memory loading system file .*data/system.def"},
      {[](MotifRun& r) {
         r.Write("data/system.def",
                 StageText(StageWith(SystemGroupsMinimal(), "TitleBG Back", "type = normal\nspriteno = 7,7")));
       },
       "Sprite doesn't exist: 7,7\nError in \\[TitleBG Back\\]\nError reloading TitleBG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    ASSERT_EQ(Load(SystemGroupsMinimal()), 1) << ErrGameText();
    // Needed before the file is spoiled: with everything still loaded, the reload would do nothing
    // and never open it.
    SystemUnload();
    c.spoil(run_);
    // The reload runs and exits in a child process, so this process goes on with the motif still
    // unloaded and frees the rest itself.
    EXPECT_EXIT(SystemReload(), testing::ExitedWithCode(1), c.message);
    SystemFree();
    // Puts back the sprite archive that the first case deletes. The definition needs no such step,
    // because Load writes it anew.
    MotifArchivesWrite(run_.root());
  }
}

}  // namespace
