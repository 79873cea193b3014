// The fight definition reader: the demo definition's settings, the defaults
// of a definition without optional keys, the guarded values, the screen
// element descriptors, the messages of missing groups and [Files] failures
// (with the system definition's chain), the log, and fonts freed once.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "game/common.h"
#include "game/fight-screen.h"
#include "game/game-state.h"
#include "game/init.h"
#include "game/system-def.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/font.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "support/motif-fixture.h"
#include "support/stage-fixture.h"
#include "support/txt-text.h"

namespace {

// The built content is reached relative to the build directory, so the demo test depends on a
// built tree and skips itself when the fight definition isn't there. The other tests write their
// own small files instead.
const std::string kRun = std::string(TAROX_BINARY_DIR) + "/../game/";

// An element as a test expects it (the serial and owner aside).
struct Elem {
  // The defaults are zero so that a designated initializer names only the fields a case cares
  // about. The names must follow the declaration order here, or the initializers won't compile.
  int kind = 0, number = 0, number2 = 0, align = 0, displayTime = 0;
  int offsetX = 0, offsetY = 0, layerNo = 0, facing = 0, vFacing = 0;
  // Scale defaults to 1 because that is what an element of kind 1, 2 or 3 gets without a scale
  // key. An expectation of kind 0 has to write scaleX = 0 and scaleY = 0 itself, since the reader
  // leaves those fields at 0 when it finds no usable key.
  float scaleX = 1.0f, scaleY = 1.0f;
  std::string text;
};

// Compares field by field with EXPECT rather than ASSERT, so one wrong element reports all its
// differing fields and the table goes on to the next row. The trace puts the element's name in
// front of each failure.
void ExpectElem(const std::string& what, const ScreenElemDef& got, const Elem& want) {
  SCOPED_TRACE(what);
  EXPECT_EQ(got.kind, want.kind);
  EXPECT_EQ(got.number, want.number);
  EXPECT_EQ(got.number2, want.number2);
  EXPECT_EQ(got.align, want.align);
  EXPECT_EQ(got.displayTime, want.displayTime);
  EXPECT_EQ(got.offsetX, want.offsetX);
  EXPECT_EQ(got.offsetY, want.offsetY);
  EXPECT_EQ(got.layerNo, want.layerNo);
  EXPECT_EQ(got.facing, want.facing);
  EXPECT_EQ(got.vFacing, want.vFacing);
  EXPECT_FLOAT_EQ(got.scaleX, want.scaleX);
  EXPECT_FLOAT_EQ(got.scaleY, want.scaleY);
  EXPECT_EQ(std::string(got.text), want.text);
  // Elem has no owner field, so the wanted value is fixed here. The descriptor test sets the owner
  // to 7 before reading, which makes this line prove that the reader resets it.
  EXPECT_EQ(got.ownerId, 0);
}

// One value of the record against the value wanted.
struct Value {
  // Held as double so that one table takes every integer field; 32-bit integers convert exactly,
  // which is why plain equality is enough. Rows often pack two fields into one number, as x * 1000
  // + y. That stays unambiguous only while the second field lies between 0 and 999.
  std::string what;
  double got, want;
};

void ExpectValues(const std::vector<Value>& values) {
  for (const Value& v : values) EXPECT_EQ(v.got, v.want) << v.what;
}

// Carries what the demo's sprite elements have in common: display time 1 and layer 2. The facing
// is passed as -1 for the mirrored elements of the second side.
Elem Sprite(int group, int image, int facing = 0) {
  return {.kind = 2, .number = group, .number2 = image, .displayTime = 1, .layerNo = 2, .facing = facing};
}

Elem Text(int font, int bank, int align, const std::string& text, int x, int y, int time = 1) {
  return {.kind = 3, .number = font, .number2 = bank, .align = align, .displayTime = time, .offsetX = x,
          .offsetY = y, .layerNo = 2, .text = text};
}

// The time has no default because the demo uses both forms: 60 frames for the round announcements,
// and -2, the value an animation gets when it names no display time.
Elem Anim(int action, int time) { return {.kind = 1, .number = action, .displayTime = time, .layerNo = 2}; }

class FightDefTest : public ::testing::Test {
 protected:
  // Font slots without a font of their own are expected to point at debug font 0. If it were null,
  // those comparisons would prove nothing, so a fatal failure here keeps the test body from
  // running.
  void SetUp() override { ASSERT_NE(gGame->debugFont[0], nullptr); }
  // Writes over the same data/fight.def on each call, so a test can load many variants in turn.
  // The path stays in path_ because the log test needs the exact name that was opened. The result
  // is the loader's own: 1 for success, 0 for failure.
  int Load(const StageGroups& groups) {
    path_ = run_.Write("data/fight.def", StageText(groups));
    return FightScreenDefLoad(path_.c_str());
  }
  // The body takes the place of the whole group instead of being added to it. Keys of the minimal
  // group that a case still needs must therefore be repeated in the body; the other groups stay
  // minimal.
  int LoadWith(const std::string& group, const std::string& body) {
    return Load(StageWith(FightGroupsMinimal(), group, body));
  }
  const FightScreenDef& d() const { return gGame->fight; }
  // True when a failed load has left no pointer behind. The font slots count as well, including
  // those that would otherwise hold the shared debug font, so a failure late in the load must undo
  // what the earlier steps stored.
  bool NothingKept() const {
    for (Font* f : d().fonts) {
      if (f) return false;
    }
    return !d().sprites && !d().anims && !d().sounds && !d().commonSounds && !d().fightFxSprites &&
           !d().fightFxAnims;
  }

  MotifRun run_;
  std::string path_;
};

// ---- The demo definition ----

TEST_F(FightDefTest, DemoDefinitionSettings) {
  if (!std::filesystem::exists(kRun + "data/fight.def")) GTEST_SKIP() << "no built content in " << kRun;
  // The paths given below are relative, so the working directory has to be the content's root
  // before the debug font and the definition are opened.
  std::filesystem::current_path(kRun);
  run_.DebugFontLoad("font/f-4x6.fnt");
  run_.MotifDirSet("data/");
  // Fatal, because the checks below follow pointers such as f.anims that a failed load leaves
  // null. The game's error text is printed to show which step failed.
  ASSERT_EQ(FightScreenDefLoad("data/fight.def"), 1) << ErrGameText();
  FightScreenDef& f = gGame->fight;

  ASSERT_NE(f.sprites, nullptr);
  ASSERT_NE(f.anims, nullptr);
  EXPECT_NE(f.sounds, nullptr);
  EXPECT_NE(f.commonSounds, nullptr);
  EXPECT_NE(f.fightFxSprites, nullptr);
  EXPECT_NE(f.fightFxAnims, nullptr);
  // ArrayFind gives -1 for an action that isn't there. These are the numbers the Round elements
  // below refer to: 1 to 3 for the rounds, 10 for the fight call, and 20, 21 and 22 for KO, DKO
  // and TO.
  for (int action : {1, 2, 3, 10, 20, 21, 22}) EXPECT_NE(ArrayFind(f.anims->actions, 0, action), -1) << action;
  for (int n = 0; n < kFightFontCount; ++n) {
    EXPECT_NE(f.fonts[n], nullptr) << "font " << n;
    // Checks both directions in one comparison of booleans: slots 0 to 2 must differ from the
    // debug font, and slots from 3 upwards must be the debug font itself.
    EXPECT_EQ(f.fonts[n] == gGame->debugFont[0], n >= 3) << "font " << n;
  }

  // The rows hold references into gGame->fight, not copies, so the record must not be reloaded or
  // freed until the loop below has run.
  const struct {
    std::string what;
    const ScreenElemDef& got;
    Elem want;
  } elems[] = {
      {"Lifebar p1.bg0", f.lifebar[0].bg[0], Sprite(10, 0)},
      {"Lifebar p1.mid", f.lifebar[0].mid, Sprite(11, 0)},
      {"Lifebar p2.front", f.lifebar[1].front, Sprite(11, 1, -1)},
      {"Turns Lifebar p2.bg2", f.turnsLifebar[1].bg[2], Sprite(10, 2, -1)},
      {"Simul Lifebar p3.bg1", f.simulLifebar[2].bg[1], Sprite(12, 1)},
      {"Simul Lifebar p4.front", f.simulLifebar[3].front, Sprite(13, 1, -1)},
      {"Powerbar p1.front", f.powerbar[0].front, Sprite(21, 1)},
      {"Powerbar p1.counter", f.powerCounter[0], Text(1, 2, 0, "0", -22, 6)},
      {"Powerbar p2.counter", f.powerCounter[1], Text(1, 2, 0, "0", 22, 6)},
      {"Face p1.bg", f.face[0].bg, Sprite(30, 0)},
      {"Face p2.face", f.face[1].face, Sprite(9000, 0, -1)},
      {"Simul Face p3.face", f.simulFace[2].face,
       {.kind = 2, .number = 9000, .displayTime = 1, .layerNo = 2, .scaleX = 0.48f, .scaleY = 0.48f}},
      {"Turns Face p1.teammate.ko", f.turnsTeammate[0].ko, Sprite(30, 2)},
      {"Turns Face p2.teammate.bg", f.turnsTeammate[1].bg, Sprite(30, 1, -1)},
      {"Name p1.name", f.name.name[0], Text(0, 0, 1, "", 0, 0)},
      {"Name p2.name", f.name.name[1], Text(0, 0, -1, "", 0, 0)},
      {"Simul Name p4.name", f.simulName.name[3], Text(0, 1, -1, "", 0, 0)},
      {"Turns Name p3.bg", f.turnsName.bg[2], Sprite(40, 0)},
      {"Time bg", f.timeBg, Sprite(50, 0)},
      {"Time counter", f.timeCounter, Text(1, 0, 0, "99", 0, 25)},
      {"Round round.default", f.roundDefault, Text(2, 0, 0, "Round %i", 0, 8, 60)},
      {"Round round1", f.roundText[0], Anim(1, 60)},
      {"Round round3", f.roundText[2], Anim(3, 60)},
      {"Round round4", f.roundText[3], {.scaleX = 0, .scaleY = 0}},
      {"Round fight", f.fightText, {.kind = 1, .number = 10, .displayTime = -2, .layerNo = 2, .text = "Fight!"}},
      {"Round KO", f.koText, {.kind = 1, .number = 20, .displayTime = -2, .layerNo = 2, .text = "K.O"}},
      {"Round DKO", f.dkoText, Anim(21, -2)},
      {"Round TO", f.toText, Anim(22, -2)},
      {"Round win", f.winText, Text(2, 0, 0, "%s Wins", 0, 8, 150)},
      {"Round win2", f.win2Text, Text(2, 0, 0, "%s and %s Win", 0, 8, 150)},
      {"Round draw", f.drawText, Text(2, 1, 0, "Draw Game", 0, 8, 150)},
      {"WinIcon p1.counter", f.winIcon[0].counter, Text(0, 1, 0, "0", 5, 10)},
      {"WinIcon p1.n", f.winIcon[0].icon[0], Sprite(80, 0)},
      {"WinIcon p1.c", f.winIcon[0].icon[3], Sprite(80, 3)},
      {"WinIcon p1.t", f.winIcon[0].icon[4], Sprite(80, 4)},
      {"WinIcon p2.throw", f.winIcon[1].icon[5], Sprite(80, 5)},
      {"WinIcon p2.perfect", f.winIcon[1].icon[8], Sprite(80, 8)},
  };
  for (const auto& e : elems) ExpectElem(e.what, e.got, e.want);

  // Packed rows read back by division: 42008 is x 42 and y 8, and level3.snd 502 is group 5,
  // number 2. Font and bank are packed by ten, so 11 is font 1, bank 1, and 2 is font 0, bank 2. A
  // sound that isn't defined has group -1. The two KO rows want 10 because the reader adds 10 to
  // the time in the definition, here 0.
  ExpectValues({
      {"Lifebar p1 pos", double(f.lifebar[0].posX * 1000 + f.lifebar[0].posY), 42008},
      {"Lifebar p1 range", double(f.lifebar[0].rangeFrom * 1000 + f.lifebar[0].rangeTo), 100},
      {"Lifebar p2 pos x", double(f.lifebar[1].posX), 278},
      {"Lifebar p2 range to", double(f.lifebar[1].rangeTo), -100},
      {"Simul Lifebar p3 pos y", double(f.simulLifebar[2].posY), 15},
      {"Turns Lifebar p2 pos x", double(f.turnsLifebar[1].posX), 278},
      {"Powerbar p2 pos", double(f.powerbar[1].posX * 1000 + f.powerbar[1].posY), 290226},
      {"level0.snd group", double(f.levelSndGroup[0]), -1},
      {"level1.snd", double(f.levelSndGroup[1] * 100 + f.levelSndNumber[1]), 500},
      {"level3.snd", double(f.levelSndGroup[3] * 100 + f.levelSndNumber[3]), 502},
      {"level4.snd group", double(f.levelSndGroup[4]), -1},
      {"Face p2 pos", double(f.face[1].posX * 1000 + f.face[1].posY), 314005},
      {"Face p2 facing", double(f.face[1].facing), -1},
      {"Simul Face p3 pos", double(f.simulFace[2].posX * 1000 + f.simulFace[2].posY), 8036},
      {"Turns Face p1 teammate pos", double(f.turnsTeammate[0].posX * 1000 + f.turnsTeammate[0].posY), 8036},
      {"Turns Face p2 teammate spacing x", double(f.turnsTeammate[1].spacingX), -16},
      {"Turns Face p2 facing", double(f.turnsFace[1].facing), -1},
      {"Name p2 pos", double(f.name.posX[1] * 1000 + f.name.posY[1]), 276027},
      {"Simul Name p3 pos y", double(f.simulName.posY[2]), 36},
      {"Time pos", double(f.timePosX * 1000 + f.timePosY), 160004},
      {"framespercount", double(f.framesPerCount), 60},
      {"Combo pos", double(f.comboPosX * 1000 + f.comboPosY), 10090},
      {"Combo start.x", double(f.comboStartX), -60},
      {"Combo counter font, bank", double(f.comboCounterFont * 10 + f.comboCounterBank), 11},
      {"Combo counter.shake", double(f.comboCounterShake), 1},
      {"Combo text font, bank", double(f.comboTextFont * 10 + f.comboTextBank), 2},
      {"Combo text.offset", double(f.comboTextOffsetX * 1000 + f.comboTextOffsetY), 4002},
      {"Combo displaytime", double(f.comboDisplayTime), 90},
      {"match.wins", double(f.matchWins), 2},
      {"match.maxdrawgames", double(f.matchMaxDrawGames), 1},
      {"start.waittime", double(f.startWaitTime), 30},
      {"intro.time", double(f.introTime), 80},
      {"Round pos", double(f.roundPosX * 1000 + f.roundPosY), 160100},
      {"round.time", double(f.roundTime), 0},
      {"round.sndtime", double(f.roundSndTime), 0},
      {"round1.snd", double(f.roundSnd[0].group * 100 + f.roundSnd[0].number), 100},
      {"round3.snd", double(f.roundSnd[2].group * 100 + f.roundSnd[2].number), 102},
      {"round4.snd group", double(f.roundSnd[3].group), -1},
      {"fight.time", double(f.fightTime), 0},
      {"fight.sndtime", double(f.fightSndTime), 0},
      {"fight.snd", double(f.fightSnd.group * 100 + f.fightSnd.number), 200},
      {"ctrl.time", double(f.ctrlTime), 30},
      {"KO.time + 10", double(f.koTime), 10},
      {"KO.sndtime + 10", double(f.koSndTime), 10},
      {"KO.snd", double(f.koSnd.group * 100 + f.koSnd.number), 300},
      {"DKO.snd", double(f.dkoSnd.group * 100 + f.dkoSnd.number), 301},
      {"TO.snd", double(f.toSnd.group * 100 + f.toSnd.number), 302},
      {"win.time", double(f.winTime), 60},
      {"win.snd", double(f.winSnd.group * 100 + f.winSnd.number), 400},
      {"lose.snd", double(f.loseSnd.group * 100 + f.loseSnd.number), 401},
      {"draw.snd", double(f.drawSnd.group * 100 + f.drawSnd.number), 402},
      {"slow.time", double(f.slowTime), 60},
      {"over.waittime", double(f.overWaitTime), 45},
      {"over.hittime", double(f.overHitTime), 10},
      {"over.wintime", double(f.overWinTime), 45},
      {"over.time", double(f.overTime), 210},
      {"WinIcon p1 pos", double(f.winIcon[0].posX * 1000 + f.winIcon[0].posY), 134020},
      {"WinIcon p1 iconoffset x", double(f.winIcon[0].offsetX), -12},
      {"WinIcon p2 iconoffset x", double(f.winIcon[1].offsetX), 12},
      {"useiconupto", double(f.useIconUpTo), 3},
  });
  EXPECT_STREQ(f.comboText, "%i Hits");
}

// ---- Defaults and guarded values ----

TEST_F(FightDefTest, DefinitionWithoutOptionalKeysGivesEveryDefault) {
  ASSERT_EQ(Load(FightGroupsMinimal()), 1) << ErrGameText();
  FightScreenDef& f = gGame->fight;
  EXPECT_EQ(f.anims, nullptr) << "no actions in the definition";
  // With no font keys at all, even slots 0 to 2 fall back to the shared debug font, unlike in the
  // demo.
  for (int n = 0; n < kFightFontCount; ++n) EXPECT_EQ(f.fonts[n], gGame->debugFont[0]) << "font " << n;
  // Every element of kind 0; the bars' five elements show for one frame.
  std::set<int32_t> serials;
  int elements = 0;
  // The visitor runs over the elements of the record, so one lambda can check the kind, collect
  // the serials and count. An element added to the record is covered here only if the visitor
  // reaches it.
  FightElemsVisit(f, [&](const std::string& what, ScreenElemDef& e) {
    EXPECT_EQ(e.kind, 0) << what;
    serials.insert(e.serial);
    ++elements;
  });
  // A set drops duplicates, so its size equals the number of elements only if no two share a
  // serial. That includes elements whose keys were absent, because they take a serial too.
  EXPECT_EQ(int(serials.size()), elements) << "every descriptor read takes its own serial";
  for (const FightBarDef& bar : f.lifebar) EXPECT_EQ(bar.front.displayTime, 1);
  EXPECT_EQ(f.powerbar[1].bg[2].displayTime, 1);
  EXPECT_EQ(f.powerCounter[0].displayTime, 0) << "not one of the bar's five";
  // These elements get their offset of 160,120 before their keys are read, and fight and KO get a
  // text as well. With no usable key the kind stays 0 and those presets survive, while the scale
  // stays 0. The win text has no preset wording.
  ExpectElem("fight", f.fightText, {.offsetX = 160, .offsetY = 120, .scaleX = 0, .scaleY = 0, .text = "Fight!"});
  ExpectElem("KO", f.koText, {.offsetX = 160, .offsetY = 120, .scaleX = 0, .scaleY = 0, .text = "K.O"});
  ExpectElem("win", f.winText, {.offsetX = 160, .offsetY = 120, .scaleX = 0, .scaleY = 0});
  // The facing rows pack two signs: 1 * 10 + (-1) = 9 means the first side faces 1 and the second
  // -1. KO.time and KO.sndtime are 10 although no key is given, since the added 10 applies to the
  // default of 0 too. The counter font defaults to -1 but the text font to 0.
  ExpectValues({
      {"level0.snd", double(f.levelSndGroup[0]), -1},
      {"level9.snd", double(f.levelSndGroup[9]), -1},
      {"Face facings", double(f.face[0].facing * 10 + f.face[1].facing), 9},
      {"Simul Face p3, p4 facings", double(f.simulFace[2].facing * 10 + f.simulFace[3].facing), 9},
      {"Turns Face facings", double(f.turnsFace[0].facing * 10 + f.turnsFace[1].facing), 9},
      {"framespercount", double(f.framesPerCount), 60},
      {"Combo pos", double(f.comboPosX * 1000 + f.comboPosY), 10080},
      {"Combo start.x", double(f.comboStartX), -40},
      {"Combo displaytime", double(f.comboDisplayTime), 90},
      {"Combo counter font", double(f.comboCounterFont), -1},
      {"Combo text font", double(f.comboTextFont), 0},
      {"match.wins", double(f.matchWins), 2},
      {"match.maxdrawgames", double(f.matchMaxDrawGames), 1},
      {"start.waittime", double(f.startWaitTime), 30},
      {"intro.time", double(f.introTime), 70},
      {"round.time", double(f.roundTime), 0},
      {"round.sndtime", double(f.roundSndTime), 0},
      {"round9.snd", double(f.roundSnd[8].group), -1},
      {"fight.time", double(f.fightTime), 0},
      {"fight.snd", double(f.fightSnd.group), -1},
      {"ctrl.time", double(f.ctrlTime), 0},
      {"KO.time", double(f.koTime), 10},
      {"KO.sndtime", double(f.koSndTime), 10},
      {"TO.snd", double(f.toSnd.group), -1},
      {"win.time", double(f.winTime), 60},
      {"draw.snd", double(f.drawSnd.group), -1},
      {"slow.time", double(f.slowTime), 60},
      {"over.waittime", double(f.overWaitTime), 0},
      {"over.hittime", double(f.overHitTime), 10},
      {"over.wintime", double(f.overWinTime), 45},
      {"over.time", double(f.overTime), 150},
      {"useiconupto", double(f.useIconUpTo), 0},
  });
  EXPECT_STREQ(f.comboText, "%i Hit!");
}

// Each row: a group's body and what the record holds after it.
TEST_F(FightDefTest, GuardedAndDerivedValues) {
  // The function picks one field, or a packed pair, out of the record after the load. Its double
  // result lets lambdas returning any integer type fit the same table.
  struct Case {
    const char* group;
    const char* body;
    std::function<double(const FightScreenDef&)> value;
    double want;
  };
  // Lower limits: match.wins and framespercount never fall below 1. Upper limit: useiconupto 12
  // becomes 9. A sound time that isn't given follows its event's time, so round.time = 5 yields 5
  // for both. KO.time = 3 yields 13, and the largest int stays as it is instead of wrapping when
  // 10 is added. A combo font outside 0 to 9 becomes -1, yet its bank is kept. Lower-case ko.time
  // shows that key names ignore case.
  const Case cases[] = {
      {"Round", "match.wins = 0", [](auto& f) { return f.matchWins; }, 1},
      {"Round", "match.wins = -3", [](auto& f) { return f.matchWins; }, 1},
      {"Round", "match.wins = 3", [](auto& f) { return f.matchWins; }, 3},
      {"Time", "framespercount = 0", [](auto& f) { return f.framesPerCount; }, 1},
      {"Time", "framespercount = -60", [](auto& f) { return f.framesPerCount; }, 1},
      {"Round", "round.time = 5", [](auto& f) { return f.roundSndTime; }, 5},
      {"Round", "round.time = 5\nround.sndtime = 2", [](auto& f) { return f.roundSndTime; }, 2},
      {"Round", "fight.time = 7", [](auto& f) { return f.fightSndTime; }, 7},
      {"Round", "KO.time = 3", [](auto& f) { return f.koTime; }, 13},
      {"Round", "KO.time = 3", [](auto& f) { return f.koSndTime; }, 13},
      {"Round", "ko.time = 3\nko.sndtime = 0", [](auto& f) { return f.koSndTime; }, 10},
      {"Round", "KO.time = 2147483647", [](auto& f) { return f.koTime; }, 2147483647},
      {"Round", "KO.time = 5\nover.hittime = 5", [](auto& f) { return f.overHitTime; }, 5},
      {"WinIcon", "useiconupto = 12", [](auto& f) { return f.useIconUpTo; }, 9},
      {"WinIcon", "useiconupto = 9", [](auto& f) { return f.useIconUpTo; }, 9},
      {"WinIcon", "useiconupto = 4", [](auto& f) { return f.useIconUpTo; }, 4},
      {"Combo", "counter.font = 10,1", [](auto& f) { return f.comboCounterFont; }, -1},
      {"Combo", "counter.font = -2,1", [](auto& f) { return f.comboCounterFont; }, -1},
      {"Combo", "counter.font = 9,1", [](auto& f) { return f.comboCounterFont; }, 9},
      {"Combo", "counter.font = 10,1", [](auto& f) { return f.comboCounterBank; }, 1},
      {"Combo", "text.font = 12,3", [](auto& f) { return f.comboTextFont; }, -1},
      {"Combo", "text.font = -1", [](auto& f) { return f.comboTextFont; }, -1},
      {"Combo", "text.font = 3,2", [](auto& f) { return f.comboTextFont * 10 + f.comboTextBank; }, 32},
      {"Turns Face", "p1.facing = -1\np1.teammate.facing = 1", [](auto& f) { return f.turnsFace[0].facing; }, 1},
      {"Turns Face", "p2.teammate.facing = 1", [](auto& f) { return f.turnsFace[1].facing; }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.group) + ": " + c.body);
    // Each row gets a fresh definition and a fresh load, so no value carries over from the row
    // before. A failed load ends the whole test, since the record would hold nothing worth
    // comparing.
    ASSERT_EQ(LoadWith(c.group, c.body), 1) << ErrGameText();
    EXPECT_EQ(c.value(gGame->fight), c.want);
  }
}

TEST_F(FightDefTest, RoundAndComboTexts) {
  struct Case {
    const char* group;
    std::string body;
    // Returns a std::string, so the text is copied out of the record and compared by content.
    std::function<std::string(const FightScreenDef&)> text;
    std::string want;
  };
  // These are the longest texts that fit: 47 characters for an element and 31 for the combo text.
  // The cases append xyz to them, and the whole of that tail must be cut off.
  const std::string long47(47, 'r'), long31(31, 'c');
  // Only the default round text has its percent signs reduced: 100%% becomes 100%, and four signs
  // come out as one, where a single halving would leave two. The %i stays in place for the round
  // number. The text of a particular round keeps its %% as written, and the combo text keeps both
  // %i and %s.
  const Case cases[] = {
      {"Round", "round.default.font = 0,0\nround.default.text = Round %i (100%%)",
       [](auto& f) { return f.roundDefault.text; }, "Round %i (100%)"},
      {"Round", "round.default.font = 0,0\nround.default.text = %i%%%%",
       [](auto& f) { return f.roundDefault.text; }, "%i%"},
      {"Round", "round.default.font = 0,0\nround.default.text = " + long47 + "xyz",
       [](auto& f) { return f.roundDefault.text; }, long47},
      {"Round", "round2.font = 1,0\nround2.text = Second %%", [](auto& f) { return f.roundText[1].text; },
       "Second %%"},
      {"Combo", "text.text = " + long31 + "xyz", [](auto& f) { return f.comboText; }, long31},
      {"Combo", "text.text = %i Hit%s!", [](auto& f) { return f.comboText; }, "%i Hit%s!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ASSERT_EQ(LoadWith(c.group, c.body), 1) << ErrGameText();
    EXPECT_EQ(c.text(gGame->fight), c.want);
  }
}

// ---- Screen element descriptors ----

TEST(ScreenElemDef, KeysAndWhatTheyLeave) {
  struct Case {
    // The element's state before the read, which shows the fields the reader overwrites and those
    // it leaves alone.
    std::string keys;
    ScreenElemDef before;
    Elem want;
  };
  const ScreenElemDef fresh{};
  // Resembles the fight and KO elements, which have an offset and a text before their keys are
  // read. Layer 1 is added to show that a preset layer survives as well.
  const ScreenElemDef preset{.offsetX = 160, .offsetY = 120, .layerNo = 1, .text = "Fight!"};
  const std::string long47(47, 't');
  // A sprite wins over an animation, and an animation over a font. A sprite or font needs at least
  // two numbers: with e.spr = 3 the 3 is stored, but the kind stays 0 and the offset key is
  // ignored. Without a display time an animation gets -2 and the others 1; a sprite given -2 also
  // gets 1. A font element without a text key loses its preset text, while an animation keeps it.
  // Font 12 passes, so the reader sets no upper limit there.
  const Case cases[] = {
      {"e.spr = 3,4\ne.anim = 7", fresh, {.kind = 2, .number = 3, .number2 = 4, .displayTime = 1}},
      {"e.anim = 7\ne.font = 1,2,1\ne.text = x", fresh, {.kind = 1, .number = 7, .displayTime = -2}},
      {"e.anim = 7\ne.displaytime = 1", fresh, {.kind = 1, .number = 7, .displayTime = 1}},
      {"e.spr = 3,4\ne.displaytime = -2", fresh, {.kind = 2, .number = 3, .number2 = 4, .displayTime = 1}},
      {"e.spr = 3,4\ne.displaytime = 25", fresh, {.kind = 2, .number = 3, .number2 = 4, .displayTime = 25}},
      {"e.font = 1,2,-1\ne.text = Hello", fresh,
       {.kind = 3, .number = 1, .number2 = 2, .align = -1, .displayTime = 1, .text = "Hello"}},
      {"e.font = 1,2", preset,
       {.kind = 3, .number = 1, .number2 = 2, .displayTime = 1, .offsetX = 160, .offsetY = 120, .layerNo = 1}},
      {"e.font = 1\ne.text = Hello", fresh, {.number = 1, .scaleX = 0, .scaleY = 0}},
      {"e.font = 12,0\ne.text = " + long47 + "more", fresh,
       {.kind = 3, .number = 12, .displayTime = 1, .text = long47}},
      {"e.spr = 3\ne.offset = 9,9", preset,
       {.number = 3, .offsetX = 160, .offsetY = 120, .layerNo = 1, .scaleX = 0, .scaleY = 0, .text = "Fight!"}},
      {"", preset, {.offsetX = 160, .offsetY = 120, .layerNo = 1, .scaleX = 0, .scaleY = 0, .text = "Fight!"}},
      {"e.anim = 10\ne.offset = 0,0\ne.facing = -1\ne.vfacing = -1\ne.layerno = 2\ne.scale = 0.5,2", preset,
       {.kind = 1, .number = 10, .displayTime = -2, .layerNo = 2, .facing = -1, .vFacing = -1, .scaleX = 0.5f,
        .scaleY = 2.0f, .text = "Fight!"}},
      {"E.SPR = 1,0\nE.Offset = 4,5", fresh, {.kind = 2, .number = 1, .displayTime = 1, .offsetX = 4, .offsetY = 5}},
  };
  // Starts below zero so that a first serial of 0 would pass. The test asks only for growth, not
  // for exact numbers, because other tests in the same process may have read elements before.
  int32_t lastSerial = -1;
  for (const Case& c : cases) {
    TxtFile* txt = TxtTextOpen("[G]\n" + c.keys);
    ASSERT_NE(txt, nullptr);
    // The reader is given only the key prefix, not a group name, so the group has to be found
    // first; its keys are the ones read.
    ASSERT_GE(TxtParseGroupFind(txt, "G"), 0);
    ScreenElemDef e = c.before;
    // A value the reader must clear: ExpectElem wants owner 0.
    e.ownerId = 7;
    EXPECT_EQ(ScreenElemDefRead(txt, &e, "e"), 1);
    ExpectElem(c.keys, e, c.want);
    EXPECT_GT(e.serial, lastSerial) << "the next serial, for kind 0 too";
    lastSerial = e.serial;
    TxtParseClose(txt);
  }
}

TEST(ScreenElemDef, SpriteGet) {
  // The value -5 can't come from the element, so finding it afterwards shows that a refused call
  // left the output alone.
  int32_t group = -5, image = -5;
  ScreenElemDef e{};
  e.kind = 2, e.number = 30, e.number2 = 1;
  EXPECT_EQ(ScreenElemSpriteGet(&e, &group, &image), 1);
  EXPECT_EQ(group, 30);
  EXPECT_EQ(image, 1);
  // The element still holds number 30 and image 1 here, so it is the kind alone that makes the
  // call return 0.
  for (int kind : {0, 1, 3}) {
    e.kind = kind;
    group = image = -5;
    EXPECT_EQ(ScreenElemSpriteGet(&e, &group, &image), 0) << kind;
    EXPECT_EQ(group, -5);
  }
  EXPECT_EQ(ScreenElemSpriteGet(nullptr, &group, &image), 0);
}

// ---- Failures ----

TEST_F(FightDefTest, EachMissingGroupHasItsMessage) {
  const std::pair<const char*, const char*> cases[] = {
      {"Files", "Missing files info"},
      {"Lifebar", "Missing lifebar info"},
      {"Turns Lifebar", "Missing turns lifebar info"},
      {"Simul Lifebar", "Missing simul lifebar info"},
      {"Powerbar", "Missing Powerbar info"},
      {"Face", "Missing face info"},
      {"Simul Face", "Missing simul face info"},
      {"Turns Face", "Missing turns face info"},
      {"Name", "Missing name info"},
      {"Simul Name", "Missing simul name info"},
      {"Turns Name", "Missing turns name info"},
      {"Time", "Missing time info"},
      {"Combo", "Missing combo info"},
      {"Round", "Missing round info"},
      {"WinIcon", "Missing winicon info"},
  };
  for (const auto& [group, message] : cases) {
    SCOPED_TRACE(group);
    // Cleared before each load so that a message from the previous row can't satisfy the
    // comparison.
    ErrGameTextSet("");
    EXPECT_EQ(Load(StageWithout(FightGroupsMinimal(), group)), 0);
    EXPECT_STREQ(ErrGameText(), message);
    EXPECT_TRUE(NothingKept());
  }
  // A definition that can't be opened directly is named by the full path it was asked for. Through
  // the system definition, the messages carry the name as written there, as the next test shows.
  EXPECT_EQ(FightScreenDefLoad((run_.root() + "/data/none.def").c_str()), 0);
  EXPECT_EQ(std::string(ErrGameText()), "Can't open " + run_.root() + "/data/none.def");
}

// [Files] failures through the system definition, whose context line ends
// the chain with the fight definition's name.
TEST_F(FightDefTest, FilesFailuresEndWithTheDefinitionsName) {
  const std::string files =
      "sff = fight.sff\nsnd = fight.snd\nfightfx.sff = fightfx.sff\nfightfx.air = fightfx.air\n"
      "common.snd = common.snd\n";
  // Copies the list line by line, leaving out the line that starts with the key. Matching at the
  // line's start, with " =" after the key, keeps "sff" from removing "fightfx.sff" and "snd" from
  // removing "common.snd". Each line must end in a newline: otherwise find would return npos, end
  // + 1 would wrap to 0 and the loop would start over.
  auto without = [&](const std::string& key) {
    std::string out;
    size_t at = 0;
    while (at < files.size()) {
      const size_t end = files.find('\n', at);
      const std::string line = files.substr(at, end - at);
      if (line.rfind(key + " =", 0) != 0) out += line + "\n";
      at = end + 1;
    }
    return out;
  };
  // Drops the old line and appends the new one at the end, so the key occurs once. The order of
  // the keys in [Files] doesn't matter to these cases.
  auto replaced = [&](const std::string& key, const std::string& value) { return without(key) + key + " = " + value; };
  // These files exist but have unusable contents, which separates the messages for files that
  // can't be read from those for files that can't be found.
  run_.Write("data/bad.sff", "not an archive");
  run_.Write("data/bad.snd", "not an archive either");
  run_.Write("data/bad.air", "[Nothing]\nhere = 1\n");
  run_.Write("data/font/bad.fnt", "no font");
  run_.Write("data/system.def", StageText(SystemGroupsMinimal()));
  struct Case {
    std::string files;
    std::string extra;  // groups after the layout
    std::string message;
  };
  // The wording depends on the key: a bad sff or snd gives "Can't read", while the fightfx and
  // common.snd files give "Can't load". The font rows rely on the list ending in a newline. In the
  // last row the files are fine and the action is broken: its element has three values, which the
  // message repeats as (3).
  const Case cases[] = {
      {without("sff"), "", "Can't read Files|sff"},
      {replaced("sff", "nosuch.sff"), "", "Can't find file nosuch.sff"},
      {replaced("sff", "bad.sff"), "", "Can't read bad.sff"},
      {without("snd"), "", "Can't read Files|snd"},
      {replaced("snd", "bad.snd"), "", "Can't read bad.snd"},
      {without("fightfx.sff"), "", "Can't read Files|fightfx.sff"},
      {replaced("fightfx.sff", "bad.sff"), "", "Can't load bad.sff"},
      {without("fightfx.air"), "", "Can't read Files|fightfx.air"},
      {replaced("fightfx.air", "bad.air"), "", "Can't load bad.air"},
      {without("common.snd"), "", "Can't read Files|common.snd"},
      {replaced("common.snd", "sub/none.snd"), "", "Can't find file sub/none.snd"},
      {replaced("common.snd", "bad.snd"), "", "Can't load bad.snd"},
      {files + "font3 = font/none.fnt", "", "Can't find file font/none.fnt"},
      {files + "font0 = font/f.fnt\nfont9 = font/bad.fnt", "", "Can't read font font/bad.fnt"},
      {files, "[Begin Action 5]\n1,0, 0\n",
       "Too few arguments on element 1 of [Begin Action 5]:\n1,0, 0 (3)\nError loading anim in Files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // The extra text goes after the last group, because an action opens a section of its own and
    // would otherwise cut a group short.
    run_.Write("data/fight.def", StageText(StageWith(FightGroupsMinimal(), "Files", c.files)) + c.extra);
    ErrGameTextSet("");
    EXPECT_EQ(SystemLoad(), 0);
    // The inner message comes first and the caller's context follows on a new line. For a missing
    // sff key that gives "Can't read Files|sff", then the line naming fight.def.
    EXPECT_EQ(std::string(ErrGameText()), c.message + "\nError loading fight data: fight.def");
    EXPECT_TRUE(NothingKept());
    EXPECT_EQ(gGame->systemSprites, nullptr) << "the system data is released too";
  }
  // Here the fight definition itself is missing, so its name appears in both lines: once as the
  // file not found and once in the context.
  run_.Write("data/system.def", StageText(StageWith(SystemGroupsMinimal(), "Files",
                                                      "spr = system.sff\nfight = none.def\nselect = s.def")));
  EXPECT_EQ(SystemLoad(), 0);
  EXPECT_STREQ(ErrGameText(), "Can't find file none.def\nError loading fight data: none.def");
}

// ---- The log and the fonts ----

TEST_F(FightDefTest, LogLines) {
  ASSERT_EQ(Load(FightGroupsMinimal()), 1) << ErrGameText();
  // The second definition differs by one action. That alone must add the "Load fight anim" line to
  // the log, which the first load doesn't write.
  run_.Write("data/fight2.def", StageText(FightGroupsMinimal()) + "[Begin Action 3]\n1,0, 0,0, 4\n");
  ASSERT_EQ(FightScreenDefLoad((run_.root() + "/data/fight2.def").c_str()), 1) << ErrGameText();
  EXPECT_NE(ArrayFind(gGame->fight.anims->actions, 0, 3), -1);
  const std::string log = run_.LogText();
  const std::string first = "    Opening fight data file " + path_ +
                            "...OK\n    Loading fonts...OK\n    Allocating explods...OK\n";
  const std::string second = "    Opening fight data file " + run_.root() +
                             "/data/fight2.def...OK\n    Loading fonts...OK\n    Load fight anim...OK\n"
                             "    Allocating explods...OK\n";
  // Both blocks are searched for as one string, so nothing may be logged between the two loads,
  // not even while the first load's data is being replaced. Text before and after them is allowed.
  EXPECT_NE(log.find(first + second), std::string::npos) << log;
}

// Slots without a font of their own share debug font 0: freeing the fight
// data frees each named font once and never debug font 0, on a reload too.
TEST_F(FightDefTest, EachFontIsFreedOnce) {
  StageGroups groups = FightGroupsMinimal();
  // Relies on [Files] being the first of the minimal groups. The leading newline keeps font0 from
  // running into the last line of the body. Both slots name the same file on purpose, to show that
  // fonts aren't shared by name.
  groups[0].body += "\nfont0 = font/f.fnt\nfont5 = font/f.fnt";
  ASSERT_EQ(Load(groups), 1) << ErrGameText();
  Font* const debug = gGame->debugFont[0];
  const FightScreenDef& f = gGame->fight;
  EXPECT_NE(f.fonts[0], debug);
  EXPECT_NE(f.fonts[5], debug);
  EXPECT_NE(f.fonts[0], f.fonts[5]) << "each slot loads its own";
  for (int n : {1, 2, 3, 4, 6, 7, 8, 9}) EXPECT_EQ(f.fonts[n], debug) << n;
  // Nothing is freed by the test before this, so the loader itself has to release the first set of
  // fonts.
  ASSERT_EQ(Load(groups), 1) << "a second load frees the first";
  FightScreenDefFree();
  for (Font* font : f.fonts) EXPECT_EQ(font, nullptr);
  // The first call has set the slots to null, so a second call must find nothing left to free.
  FightScreenDefFree();
  // Measuring a letter uses the font's data, so this goes further than checking that the pointer
  // is still set.
  EXPECT_GT(FontTextWidth(debug, "A"), 0) << "debug font 0 is still whole";
}

}  // namespace
