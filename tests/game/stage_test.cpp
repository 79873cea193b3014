// The stage definition: its settings read from the demo stage and small
// fixture stages, where the background's archive is looked up, the music
// settings, the helper pool, the unload of a match's players, and the
// message chains of hostile stage files.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "char-write.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/stage.h"
#include "lib/bg.h"
#include "lib/bgm.h"
#include "lib/pal-lib.h"
#include "lib/snd-lib.h"
#include "lib/util.h"
#include "support/bgm-fake.h"
#include "support/game-fixture.h"
#include "support/stage-fixture.h"

namespace {

// Ends in a slash because callers append a relative path such as stages/terrace.def directly to
// it.
const std::string kRun = std::string(TAROX_BINARY_DIR) + "/../game/";

// Common ground of the stage tests. A test writes stage text into the fixture's temporary folder,
// the path goes into gGame->nextStagePath, and StageLoad, which takes no argument, reads it from
// there. Results are then checked in gGame, and failures in ErrGameText.
class StageTest : public ::testing::Test {
 public:
  // The helper test depends on these numbers: it expects four helper slots, 5 to 8, behind four
  // player slots.
  StageTest() : game(4, 4) {}
  void SetUp() override {
    // Placed in the folder of the default stage name, stages/s.def, since an spr without the
    // stages/ prefix is looked up beside the stage.
    Archive("stages/pic.sff");
    // With debug on, a load sets debugSlot to 1; the helper test turns it off later to see 0.
    gGame->debug = 1;
  }
  // Runs after a failed assertion too, and after tests that have already unloaded, so StageUnload
  // is also called here with no stage loaded. The reference counts are cleared only afterwards,
  // because the unload itself drops the references of the loaded players.
  void TearDown() override {
    StageUnload();
    for (int i = 0; i < gGame->charCount; ++i) gGame->charList[i].refCount = 0;
  }

  // Writes the same archive bytes under whatever name is given, so tests that use several archives
  // differ only in where the file lies.
  void Archive(const std::string& name) {
    const ToolBytes bytes = BgTestArchive();
    game.dir().Write(name, std::string(bytes.begin(), bytes.end()));
  }
  // Writes the stage and names it as the next stage.
  std::string Stage(const std::string& text, const std::string& name = "stages/s.def") {
    // Overwrites an earlier stage of the same name, so only the stage written last can be loaded.
    // The path is kept in gGame as well because the error chains end with it.
    const std::string path = game.dir().Write(name, text);
    StrCopy(gGame->nextStagePath, sizeof gGame->nextStagePath, path.c_str());
    return path;
  }
  // Returns what StageLoad does: 1 for a loaded stage, 0 for a failure with its messages in
  // ErrGameText. It doesn't unload first, so a test that loads several stages calls StageUnload
  // between the successful ones.
  int Load(const StageGroups& groups) {
    Stage(StageText(groups));
    return StageLoad();
  }
  // Slots count from 1, so slot 0 is not looked at. Helper slots are covered as well, which means
  // a load that fails after making its helper pool must also have removed it.
  bool NothingLoaded() const {
    for (int slot = 1; slot < kPlayerSlotMax; ++slot) {
      if (gGame->slots[slot]) return false;
    }
    return gGame->stageBg == nullptr;
  }

  // As a member it is destroyed after TearDown has run, so the unload there still has the fixture
  // to work with.
  GameFixture game;
};

// Every StageInfo field, with the z offset and its link.
struct Settings {
  StageInfo info;
  // These two live in gGame itself and not in StageInfo, which is why they are carried separately.
  // A link of -1 stands for no linked layer.
  int32_t zoffset, zoffsetLink;
};

// Compares the loaded stage field by field with EXPECT, so one run reports each mismatch. A field
// added to StageInfo goes unchecked until it gets a line here. Of the music only the kind and the
// volume offset are compared.
void ExpectSettings(const Settings& want) {
  const StageInfo& g = gGame->stage;
  const StageInfo& w = want.info;
  EXPECT_EQ(g.resetBg, w.resetBg);
  EXPECT_EQ(g.camStartX, w.camStartX);
  EXPECT_EQ(g.camStartY, w.camStartY);
  EXPECT_EQ(g.boundLeft, w.boundLeft);
  EXPECT_EQ(g.boundRight, w.boundRight);
  EXPECT_EQ(g.boundHigh, w.boundHigh);
  EXPECT_EQ(g.boundLow, w.boundLow);
  EXPECT_FLOAT_EQ(g.verticalFollow, w.verticalFollow);
  EXPECT_EQ(g.tension, w.tension);
  EXPECT_EQ(g.floorTension, w.floorTension);
  // Stage files give keys for players 1 and 2 only; the places of 3 and 4 are derived from them by
  // the load, so all four are checked.
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(g.startX[p], w.startX[p]) << "player " << p + 1;
    EXPECT_EQ(g.startY[p], w.startY[p]) << "player " << p + 1;
    EXPECT_EQ(g.startZ[p], w.startZ[p]) << "player " << p + 1;
    EXPECT_EQ(g.startFacing[p], w.startFacing[p]) << "player " << p + 1;
  }
  EXPECT_EQ(g.leftBound, w.leftBound);
  EXPECT_EQ(g.rightBound, w.rightBound);
  EXPECT_EQ(g.topBound, w.topBound);
  EXPECT_EQ(g.botBound, w.botBound);
  EXPECT_EQ(g.autoTurn, w.autoTurn);
  EXPECT_EQ(g.topZ, w.topZ);
  EXPECT_EQ(g.botZ, w.botZ);
  EXPECT_FLOAT_EQ(g.topScale, w.topScale);
  EXPECT_FLOAT_EQ(g.botScale, w.botScale);
  EXPECT_EQ(g.screenRight, w.screenRight);
  EXPECT_EQ(g.screenLeft, w.screenLeft);
  EXPECT_EQ(g.shadowIntensity, w.shadowIntensity);
  EXPECT_EQ(g.shadowColour, w.shadowColour);
  EXPECT_FLOAT_EQ(g.shadowYScale, w.shadowYScale);
  EXPECT_EQ(g.shadowFadeRange[0], w.shadowFadeRange[0]);
  EXPECT_EQ(g.shadowFadeRange[1], w.shadowFadeRange[1]);
  EXPECT_EQ(g.reflectionIntensity, w.reflectionIntensity);
  EXPECT_EQ(g.music.kind, w.music.kind);
  EXPECT_EQ(g.music.volOffset, w.music.volOffset);
  // Straight after a load the current z offset equals its base. They can part later, when
  // StageLayersUpdate makes stageZOffset follow a linked layer.
  EXPECT_EQ(gGame->stageZOffsetBase, want.zoffset);
  EXPECT_EQ(gGame->stageZOffset, want.zoffset);
  EXPECT_EQ(gGame->stageZOffsetLink, want.zoffsetLink);
}

// The fixture's minimal stage with the defaults of everything it leaves out.
Settings MinimalSettings() {
  // The zeroing is part of the expectation: what is not set below, such as the camera start, floor
  // tension, startY, startZ, the fade range and the reflection, must load as 0.
  Settings s{};
  StageInfo& i = s.info;
  i.resetBg = 1;
  i.boundLeft = -75, i.boundRight = 75, i.boundHigh = -25, i.boundLow = 0;
  i.verticalFollow = 0.2f;
  i.tension = 50;
  // Players 3 and 4 stand 25 further out than 1 and 2 and face the same way as them: -70 - 25 =
  // -95 and 70 + 25 = 95.
  const int32_t x[4] = {-70, 70, -95, 95}, facing[4] = {1, -1, 1, -1};
  for (int p = 0; p < 4; ++p) i.startX[p] = x[p], i.startFacing[p] = facing[p];
  i.leftBound = -1000, i.rightBound = 1000;
  i.topZ = 0, i.botZ = 50, i.topScale = 1.0f, i.botScale = 1.2f;
  i.screenLeft = i.screenRight = 15;
  i.shadowIntensity = 128;  // no [Shadow]: black, 128, 0.4
  i.shadowColour = 0;
  i.shadowYScale = 0.4f;
  s.zoffset = 190;
  s.zoffsetLink = -1;
  return s;
}

// Each expectation starts as a copy of the minimal settings and changes only what its stage gives
// differently, so a changed default needs an edit in MinimalSettings alone, unless a case
// overrides it.
TEST_F(StageTest, SettingsOfTheDemoStageAndFixtureStages) {
  struct Case {
    const char* name;
    // A function and not a ready path, because the written cases share one file name and
    // nextStagePath; each stage has to be written just before its own load.
    std::function<std::string(StageTest&)> stage;  // the path to load
    Settings want;
  };
  // These values mirror the keys of stages/terrace.def, so a change to that stage has to be
  // repeated here.
  Settings demo = MinimalSettings();
  {
    StageInfo& i = demo.info;
    i.boundLeft = -150, i.boundRight = 150, i.floorTension = 20;
    i.autoTurn = 1;
    i.topZ = 0, i.botZ = 40;
    i.shadowIntensity = 96;
    i.shadowColour = PalPack565(40, 20, 60);
    i.shadowYScale = 0.3f;
    i.shadowFadeRange[0] = -300, i.shadowFadeRange[1] = -80;
    i.reflectionIntensity = 48;
    demo.zoffset = 32;
    demo.zoffsetLink = 1;
  }
  Settings equalZ = MinimalSettings();
  // Both depths stay at 200 as written; it is the bottom scale that the load changes, from the 1.0
  // in the file to 2.0.
  equalZ.info.topZ = equalZ.info.botZ = 200;
  equalZ.info.topScale = 1.0f;
  equalZ.info.botScale = 2.0f;
  Settings given = MinimalSettings();
  {
    StageInfo& i = given.info;
    i.resetBg = 0, i.camStartX = 12, i.camStartY = -8;
    i.boundLeft = -10, i.boundRight = 20, i.boundHigh = -60, i.boundLow = 5;
    i.verticalFollow = 0.5f, i.tension = 30, i.floorTension = 7;
    // Players 3 and 4 take y and z unchanged from 1 and 2, and x moved out by 25: player 3 gets
    // -40 - 25 = -65 with y -3 and z 2, player 4 gets 40 + 25 = 65 with y -4 and z 3.
    const int32_t x[4] = {-40, 40, -65, 65}, y[4] = {-3, -4, -3, -4}, z[4] = {2, 3, 2, 3};
    for (int p = 0; p < 4; ++p) i.startX[p] = x[p], i.startY[p] = y[p], i.startZ[p] = z[p];
    // The file gives p2facing = 1, and player 4 follows player 2. Players 1 and 3 already face 1
    // in the minimal settings.
    i.startFacing[1] = i.startFacing[3] = 1;
    i.leftBound = -500, i.rightBound = 400, i.topBound = -5, i.botBound = 6;
    i.autoTurn = 1;
    i.screenLeft = 9, i.screenRight = 11;
    // Kept as written: unlike the colour components, the intensity is not clamped to 255 by the
    // load.
    i.shadowIntensity = 300;
    i.shadowColour = PalPack565(255, 0, 128);  // each component clamped to 0..255
    i.shadowYScale = -0.25f;
    i.shadowFadeRange[0] = -90, i.shadowFadeRange[1] = -10;
    i.reflectionIntensity = 200;
    given.zoffset = 170;
    given.zoffsetLink = 3;
  }
  const std::vector<Case> cases = {
      {"the demo stage",
       [](StageTest&) {
         // This stage is built content outside the temporary folder, so the case names it as the
         // next stage itself instead of going through Stage().
         const std::string path = kRun + "stages/terrace.def";
         StrCopy(gGame->nextStagePath, sizeof gGame->nextStagePath, path.c_str());
         return path;
       },
       demo},
      {"only the required keys: every default",
       [](StageTest& t) { return t.Stage(StageText(StageMinimal())); }, MinimalSettings()},
      {"topz = botz = 200 with botscale 1.0 gives 2.0",
       [](StageTest& t) {
         return t.Stage(StageText(
             StageWith(StageMinimal(), "Scaling", "topz = 200\nbotz = 200\ntopscale = 1.0\nbotscale = 1.0")));
       },
       equalZ},
      {"every key given, the shadow colour out of range",
       [](StageTest& t) {
         // StageWith replaces the whole body of a group, or adds the group if it is absent, as
         // [Shadow] and [Reflection] are here. Required keys therefore have to be given again in
         // each replaced group.
         StageGroups g = StageMinimal();
         g = StageWith(g, "Camera",
                       "startx = 12\nstarty = -8\nboundleft = -10\nboundright = 20\nboundhigh = -60\nboundlow = 5\n"
                       "verticalfollow = 0.5\ntension = 30\nfloortension = 7");
         g = StageWith(g, "PlayerInfo",
                       "p1startx = -40\np1starty = -3\np1startz = 2\np1facing = 1\np2startx = 40\np2starty = -4\n"
                       "p2startz = 3\np2facing = 1\nleftbound = -500\nrightbound = 400\ntopbound = -5\nbotbound = 6");
         g = StageWith(g, "Bound", "screenleft = 9\nscreenright = 11");
         g = StageWith(g, "StageInfo", "zoffset = 170\nzoffsetlink = 3\nautoturn = 1\nresetbg = 0");
         g = StageWith(g, "Shadow", "intensity = 300\ncolor = 300, -5, 128\nyscale = -0.25\nfade.range = -90, -10");
         g = StageWith(g, "Reflection", "intensity = 200");
         return t.Stage(StageText(g));
       },
       given},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = c.stage(*this);
    // Compares the pointers, not the text, which is enough because c is an element of cases.
    // Missing built content counts as a failure, but the continue lets the fixture stages still
    // run.
    if (c.name == cases[0].name && !FileExists(path.c_str())) {
      ADD_FAILURE() << "no built demo stage at " << path;
      continue;
    }
    ASSERT_EQ(StageLoad(), 1) << ErrGameText();
    ExpectSettings(c.want);
    ASSERT_NE(gGame->stageBg, nullptr);
    StageUnload();
  }
}

TEST_F(StageTest, AnArchiveUnderStagesComesFromTheStartFolder) {
  // The start folder holds stages/pic.sff; the folder deep/ holds a stage.
  StrCopy(gGame->baseDir, sizeof gGame->baseDir, (game.dir().path() + "/").c_str());
  struct Case {
    const char* spr;
    const char* stage;
    bool loads;
  };
  // At this point the only archive is stages/pic.sff under the start folder; deep/stages/ does not
  // exist yet. The first case can therefore load only through baseDir, and the two failing ones
  // show that a lookup beside the stage does not fall back to it.
  const Case cases[] = {
      {"stages/pic.sff", "deep/s.def", true},   // from the start folder
      {"pic.sff", "deep/s.def", false},         // beside the stage: none there
      {"Stages/pic.sff", "deep/s.def", false},  // the prefix is case-sensitive: beside the stage
      {"pic.sff", "stages/s.def", true},        // beside this stage
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.spr) + " in " + c.stage);
    Stage(StageText(StageWith(StageMinimal(), "BGdef", std::string("spr = ") + c.spr)), c.stage);
    EXPECT_EQ(StageLoad(), c.loads ? 1 : 0) << ErrGameText();
    if (!c.loads) {
      // The message shows the name as the stage file spells it, not the path that was tried.
      EXPECT_EQ(std::string(ErrGameText()),
                std::string("Error reading sprite ") + c.spr + "\nBG error reading " + gGame->nextStagePath);
    }
    StageUnload();
  }
  // Beside the stage, any spelling of the name finds the file.
  Archive("deep/stages/pic.sff");
  // The file holds Stages\PIC.sff. The capital S keeps it from counting as the stages/ prefix, so
  // it is sought in deep/, where both the letter case and the backslash are matched to
  // stages/pic.sff.
  Stage(StageText(StageWith(StageMinimal(), "BGdef", "spr = Stages\\PIC.sff")), "deep/s.def");
  EXPECT_EQ(StageLoad(), 1) << ErrGameText();
}

// Stage music opens through the music front end (on a recording module
// player here), looped, with bgvolume as its volume offset.
TEST_F(StageTest, MusicSettingsAndTheOverride) {
  // Must exist before the first load, so that modules open on the recording player, which notes
  // its calls and the modules still live.
  BgmModFake mod;
  SndGameConfigSet(SndGameConfig{});
  BgmConfigSet(BgmConfig{});
  gGame->soundEnabled = 1;
  const std::string song = game.dir().Write("song.xm", "module"), other = game.dir().Write("other.xm", "module");
  const StageGroups music = StageWith(StageMinimal(), "Music", "bgmusic = " + song + "\nbgvolume = 50");
  ASSERT_EQ(Load(music), 1) << ErrGameText();
  EXPECT_EQ(gGame->stage.music.kind, kBgmModule);
  EXPECT_EQ(gGame->stage.music.loop, 1);
  EXPECT_EQ(gGame->stage.music.volOffset, 50);
  EXPECT_EQ(std::string(gGame->stage.music.fileName), song);
  StageUnload();
  EXPECT_EQ(gGame->stage.music.kind, kBgmNone);
  EXPECT_TRUE(mod.live.empty()) << "the unload stops the music";

  // A music override (the arcade opponent's) ignores bgmusic and bgvolume.
  StrCopy(gGame->musicOverride, sizeof gGame->musicOverride, other.c_str());
  ASSERT_EQ(Load(music), 1) << ErrGameText();
  EXPECT_EQ(mod.lastLoaded, other);
  EXPECT_EQ(std::string(gGame->stage.music.fileName), other);
  EXPECT_EQ(gGame->stage.music.volOffset, 0);
  StageUnload();
  gGame->musicOverride[0] = '\0';

  // No music in a demo that plays none, or without sound.
  const int loads = mod.Count("load");
  gGame->demoMode = 1;
  gGame->demoFightPlayBgm = 0;
  ASSERT_EQ(Load(music), 1) << ErrGameText();
  StageUnload();
  // Put back before sound is turned off, so that in the next load only the missing sound can keep
  // the music away.
  gGame->demoMode = 0;
  gGame->soundEnabled = 0;
  ASSERT_EQ(Load(music), 1) << ErrGameText();
  // The file asks for 50, but bgvolume is not applied either when no music is opened.
  EXPECT_EQ(gGame->stage.music.volOffset, 0);
  StageUnload();
  EXPECT_EQ(mod.Count("load"), loads);
  // The module player is shut down while mod, a local of this test, still exists.
  BgmModShutdown();
}

// Over this platform's own devices, with sound on: an mp3 finds no plug-in
// and a CD track no drive; both leave the music silent and the stage loads.
// Any other unknown extension fails the load.
TEST_F(StageTest, StageMusicThatCannotPlayHereLeavesTheStageSilent) {
  SndGameConfigSet(SndGameConfig{});
  BgmConfigSet(BgmConfig{});
  gGame->soundEnabled = 1;
  for (const char* name : {"song.mp3", "3.da"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Load(StageWith(StageMinimal(), "Music", std::string("bgmusic = ") + name)), 1) << ErrGameText();
    // Refers to the live state in gGame, so the checks after BgmPlay see what that call changed.
    const MusicState& music = gGame->stage.music;
    BgmPlay(&gGame->stage.music);
    // Either form of silence passes: no music at all, or a CD track that was recognised but isn't
    // playing even after BgmPlay asked for it.
    EXPECT_TRUE(music.kind == kBgmNone || (music.kind == kBgmCd && !music.playing && !BgmCdIsPlaying()))
        << "kind " << music.kind;
    StageUnload();
  }
  EXPECT_EQ(Load(StageWith(StageMinimal(), "Music", "bgmusic = song.ogg")), 0);
  EXPECT_EQ(std::string(ErrGameText()), std::string("Music file not supported: song.ogg\nBGM error reading ") +
                                            gGame->nextStagePath);
  EXPECT_TRUE(NothingLoaded());
}

// StageLoad makes the helper records itself but no players: slots 1 to 4 stay for the sides, and 4
// + 4 gives a playerSlotCount of 8.
TEST_F(StageTest, HelperMaxFourMakesHelperSlotsFiveToEight) {
  ASSERT_EQ(Load(StageMinimal()), 1) << ErrGameText();
  EXPECT_EQ(gGame->helperSlotCount, 4);
  EXPECT_EQ(gGame->playerSlotCount, 8);
  for (int slot = 5; slot <= 8; ++slot) {
    SCOPED_TRACE(slot);
    const PlayerRec* p = gGame->slots[slot];
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->slot, slot);
    EXPECT_EQ(p->isHelper, 1);
    // An unused helper has no character of its own and is disabled; it borrows its owner's
    // character once it is in use.
    EXPECT_EQ(p->charData, nullptr);
    EXPECT_EQ(p->enabled, 0);
    const PalGroupFlag want = PalGroupFlagForSlot(slot);
    EXPECT_EQ(std::memcmp(&p->palGroupFlag, &want, sizeof want), 0);
    // One bit for each slot, counted from slot 1: slot 5 gives 1 << 4 = 16 and slot 8 gives 1 << 7
    // = 128.
    EXPECT_EQ(p->palGroupFlag.words[1], 1u << (slot - 1));
  }
  EXPECT_EQ(gGame->slots[9], nullptr);
  EXPECT_EQ(gGame->slots[1], nullptr);
  EXPECT_EQ(gGame->debugSlot, 1);
  StageUnload();
  EXPECT_TRUE(NothingLoaded());
  gGame->debug = 0;
  // A value that neither setting produces, so that the 0 below must have been written by the load.
  gGame->debugSlot = 3;
  ASSERT_EQ(Load(StageMinimal()), 1) << ErrGameText();
  EXPECT_EQ(gGame->debugSlot, 0);
}

TEST_F(StageTest, UnloadSavesKeptVariablesAndReleasesWithTheHumanSidesBias) {
  // The same files go into two folders to give two separate entries in the character list, whose
  // counts and stamps can be told apart.
  const CharFiles files = CharFilesMake(CharSpec{});
  ASSERT_TRUE(files.WriteFolder(game.dir() / "chars/a/"));
  ASSERT_TRUE(files.WriteFolder(game.dir() / "chars/b/"));
  const int a = game.AddChar(game.dir() / "chars/a/", files.defFile);
  const int b = game.AddChar(game.dir() / "chars/b/", files.defFile);
  // Each side gets one entry with one member: character a for slot 1 on the first side, b for slot
  // 2 on the second.
  for (int s = 0; s < 2; ++s) {
    TeamRecord& t = gGame->team[s];
    t = TeamRecord{};
    t.entryCount = 1;
    TeamMemberAdd(&t, s + 1, 0)->charIndex = s == 0 ? a : b;
    gGame->currentEntry[s] = t.entries[0];
  }
  // Counts from 1, while team[] and PlayerSideLoad count from 0: side 1 is team[0], the side of
  // character a.
  gGame->humanSide = 1;
  ASSERT_EQ(Load(StageMinimal()), 1) << ErrGameText();
  ASSERT_EQ(PlayerSideLoad(0), 1) << ErrGameText();
  ASSERT_EQ(PlayerSideLoad(1), 1) << ErrGameText();
  PlayerRec* p1 = gGame->slots[1];
  PlayerRec* p2 = gGame->slots[2];
  // The test character keeps var(50) up and fvar(30) up.
  p1->var[55] = 7;
  p1->var[10] = 3;
  p1->fvar[35] = 1.5f;
  p2->var[59] = 9;
  // A helper of player 1 in use: it shares the character and releases nothing.
  PlayerRec* helper = gGame->slots[5];
  // Shares the pointer without raising the reference count. If the unload released the character
  // for the helper too, the count and stamp of a would come out wrong below.
  helper->charData = p1->charData;
  helper->teamSide = 1;
  PlayerEnableSet(5, 1);
  // Read right before the unload, because each release there advances the counter and the expected
  // stamps are relative to this value.
  const int32_t u = CharCacheUseCounter();
  StageUnload();
  // The player records are gone after the unload, so p1, p2 and helper must not be used any more;
  // what was kept is read from the teams.
  const PersistVarStore& kept1 = gGame->team[0].persist[0][0];
  EXPECT_EQ(kept1.intVars[55], 7);
  EXPECT_EQ(kept1.intVars[10], 0) << "below the kept range";
  EXPECT_FLOAT_EQ(kept1.floatVars[35], 1.5f);
  EXPECT_EQ(gGame->team[1].persist[0][0].intVars[59], 9);
  EXPECT_EQ(gGame->charList[a].refCount, 0);
  EXPECT_EQ(gGame->charList[b].refCount, 0);
  // Slot 1 first: the human side's character with the bias of both teams'
  // member totals (2), then the other side's with none.
  EXPECT_EQ(gGame->charList[a].lruStamp, 2 + u);
  EXPECT_EQ(gGame->charList[b].lruStamp, u + 1);
  EXPECT_TRUE(NothingLoaded());
  EXPECT_EQ(gGame->playerChars[0], nullptr);
  EXPECT_EQ(gGame->playerChars[1], nullptr);
  EXPECT_EQ(gGame->enabledCount, 0);
}

// Hostile stage files: each gives its message chain, ending with the stage
// path, and leaves nothing loaded.
TEST_F(StageTest, HostileStagesGiveTheirMessageChains) {
  struct Case {
    const char* name;
    StageGroups groups;
    // The innermost message comes first, and each caller adds its own line after it, down to the
    // line that ends with the path.
    std::string chain;  // the stage path follows
  };
  // The minimal stage loads without error in other tests, so the one change in each case is what
  // makes it fail.
  const StageGroups base = StageMinimal();
  auto layer = [&](const std::string& body) { return StageWith(base, "BG Solid", body); };
  // Ends with a line break so that a width or xscale line can be appended directly.
  const std::string parallax = "type = parallax\nspriteno = 1,0\n";
  const std::vector<Case> cases = {
      {"no [Camera]", StageWithout(base, "Camera"), "Missing camera info: "},
      {"no [PlayerInfo]", StageWithout(base, "PlayerInfo"), "Missing player info: "},
      {"a player key missing",
       StageWith(base, "PlayerInfo",
                 "p1startx = -70\np1starty = 0\np1startz = 0\np1facing = 1\np2startx = 70\np2starty = 0\n"
                 "p2startz = 0\nleftbound = -1000\nrightbound = 1000\ntopbound = 0\nbotbound = 0"),
       "Can't read player info: "},
      {"no [Scaling]", StageWithout(base, "Scaling"), "Missing scaling info: "},
      {"a scaling key missing", StageWith(base, "Scaling", "topz = 0\nbotz = 50\ntopscale = 1"),
       "Can't read scaling info: "},
      {"no [Bound]", StageWithout(base, "Bound"), "Missing bound info: "},
      {"a bound key missing", StageWith(base, "Bound", "screenright = 15"), "Can't read bound info: "},
      {"no [StageInfo]", StageWithout(base, "StageInfo"), "Missing stage info: "},
      {"no layer group", StageWithout(base, "BG Solid"), "Need at least one [BG] type bg\nBG error reading "},
      {"no [BGdef]", StageWithout(base, "BGdef"), "Can't access group BGdef\nBG error reading "},
      {"an archive that is not there", StageWith(base, "BGdef", "spr = none.sff"),
       "Error reading sprite none.sff\nBG error reading "},
      {"an archive outside the folder", StageWith(base, "BGdef", "spr = ../stages/pic.sff"),
       "Error reading sprite ../stages/pic.sff\nBG error reading "},
      {"no archive at all", StageWith(base, "BGdef", "debugbg = 1"),
       "Error: sff file must be specified\nBG error reading "},
      {"animations that do not read", StageWith(base, "Begin Action 1", "2,0"),
       "Too few arguments on element 1 of [Begin Action 1]:\n2,0 (2)\nError loading anim.\nBG error reading "},
      {"a layer without a type", layer("spriteno = 0,0"), "Missing type in [BG Solid]\nBG error reading "},
      {"a layer of an unknown type", layer("type = xyz\nspriteno = 0,0"),
       "Invalid type: xyz\n\tin [BG Solid]\nBG error reading "},
      {"an animation layer without actionno", layer("type = anim"),
       "Missing actionno in [BG Solid]\nBG error reading "},
      {"a layer without spriteno", layer("type = normal"),
       "Invalid or missing spriteno: -1,-1\n\tin [BG Solid]\nBG error reading "},
      {"a spriteno of one value", layer("type = normal\nspriteno = 3"),
       "Invalid or missing spriteno: 3,-1\n\tin [BG Solid]\nBG error reading "},
      {"an unknown trans", layer("type = normal\nspriteno = 0,0\ntrans = glow"),
       "Invalid argument: trans = glow\nin [BG Solid]\nBG error reading "},
      {"a sprite the archive lacks", layer("type = normal\nspriteno = 9,9"),
       "Sprite doesn't exist: 9,9\nError in [BG Solid]\nBG error reading "},
      {"an action the animations lack",
       StageWith(layer("type = anim\nactionno = 7"), "Begin Action 1", "2,0, 0,0, 5"),
       "Error adding anim for [BG Solid]\nBG error reading "},
      {"an animation layer without animations", layer("type = anim\nactionno = 1"),
       "Error adding anim for [BG Solid]\nBG error reading "},
      {"a parallax layer without widths", layer(parallax),
       "Missing or invalid width or xscale for parallax in [BG Solid].\nBG error reading "},
      {"a parallax top width of 0", layer(parallax + "width = 0, 10"),
       "Missing or invalid width or xscale for parallax in [BG Solid].\nBG error reading "},
      {"a parallax bottom width below 0", layer(parallax + "width = 10, -3"),
       "Missing or invalid width or xscale for parallax in [BG Solid].\nBG error reading "},
      {"a parallax xscale of 0", layer(parallax + "xscale = 0, 1"),
       "Missing or invalid width or xscale for parallax in [BG Solid].\nBG error reading "},
      {"a parallax xscale below 0", layer(parallax + "xscale = 1, -2"),
       "Missing or invalid width or xscale for parallax in [BG Solid].\nBG error reading "},
      {"a parallax floor too wide to hold", layer(parallax + "width = 100000000, 100000000"),
       "Can't init parallax in [BG Solid].\nBG error reading "},
      {"a controller without a type", StageWith(base, "BGCtrl Move", "time = 3\nx = 1"),
       "\n0/1 [BGCtrl Move]: Missing \"type\" parameter.\nError reading bg control data\nBG error reading "},
      {"a controller of an unknown type", StageWith(base, "BGCtrl Move", "type = spin"),
       "\n[BGCtrl Move]: Invalid type: spin\nError reading bg control data\nBG error reading "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cleared so that text left by the case before can't satisfy the comparison.
    ErrGameTextSet("");
    EXPECT_EQ(Load(c.groups), 0);
    // The path is joined here and not in the table because Load sets it only when the case runs.
    EXPECT_EQ(std::string(ErrGameText()), c.chain + gGame->nextStagePath);
    // The library's own error text has to be empty again after a failed load, apart from the chain
    // kept in ErrGameText.
    EXPECT_EQ(UtilErrorText()[0], '\0');
    EXPECT_TRUE(NothingLoaded());
  }
  // Set directly, because Stage() would create the file that has to be absent.
  StrCopy(gGame->nextStagePath, sizeof gGame->nextStagePath, (game.dir() / "stages/none.def").c_str());
  EXPECT_EQ(StageLoad(), 0);
  EXPECT_EQ(std::string(ErrGameText()), "Can't open stage: " + game.dir() / "stages/none.def");
}

TEST_F(StageTest, TheZOffsetFollowsItsLinkedLayer) {
  StageGroups g = StageWith(StageMinimal(), "StageInfo", "zoffset = 32\nzoffsetlink = 4");
  // Added next to the minimal stage's own layer. Its y start of 168 and y delta of 0.5 are the
  // numbers the results below are worked out from.
  g = StageWith(g, "BG Floor", "type = normal\nspriteno = 0,0\nid = 4\nstart = 0, 168\ndelta = 0.7, 0.5");
  ASSERT_EQ(Load(g), 1) << ErrGameText();
  StageLayersUpdate(100, -30, 0, 0);
  // int(168 - (-30) x 0.5 + 32 + 0.999999)
  EXPECT_EQ(gGame->stageZOffset, 215);
  // The layer's own position has no z offset in it: 168 + 30 x 0.5 = 183.
  EXPECT_FLOAT_EQ(BgLayerFindById(gGame->stageBg, 4)->fposY, 183);
  StageLayersUpdate(0, 0, 0, 3);  // a shake moves the layers, not the z offset
  // 168 - 0 + 32 = 200 for the z offset, without the shake of 3, while the layer below is drawn at
  // 168 - 3 = 165.
  EXPECT_EQ(gGame->stageZOffset, 200);
  EXPECT_FLOAT_EQ(BgLayerFindById(gGame->stageBg, 4)->fposY, 165);
  StageUnload();
  // Replaces only [StageInfo] in g, so the floor layer is still there with id 4 and the link to 9
  // finds nothing.
  ASSERT_EQ(Load(StageWith(g, "StageInfo", "zoffset = 32\nzoffsetlink = 9")), 1) << ErrGameText();
  StageLayersUpdate(0, -30, 0, 0);
  EXPECT_EQ(gGame->stageZOffset, 32) << "no layer has id 9";
}

}  // namespace
