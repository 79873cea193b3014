// The select and versus screens over the demo motif and roster, driven
// frame by frame with keys through the keyboard layer's low-level callback
// (Allegro key indices), frames through a fake timer and a seeded
// generator: every mode's path with its teams, Esc at each step, Start held,
// turns teams, cooperative partners, a second visit, random boxes, the demo
// flag's moves, and the versus screen's timing.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/charsel.h"
#include "game/game-state.h"
#include "game/menus.h"
#include "lib/kbll-lib.h"
#include "lib/pal-lib.h"
#include "lib/snd-lib.h"
#include "lib/timer.h"
#include "lib/util.h"
#include "support/menu-run.h"
#include "support/team-text.h"
#include "support/gfx-fixture.h"
#include "support/picture-save.h"
#include "support/snd-fake.h"

namespace fs = std::filesystem;

namespace {

// The built-in keys: player 1 on the arrows with , . / L ; ' and Enter,
// player 2 on the numeric pad.
struct PlayerKeys {
  int up, down, back, forward, a, b, c, x, y, z, start;
};
constexpr PlayerKeys kKeys[2] = {
    {KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_COMMA, KEY_STOP, KEY_SLASH, KEY_L, KEY_COLON, KEY_QUOTE, KEY_ENTER},
    {KEY_8_PAD, KEY_2_PAD, KEY_4_PAD, KEY_6_PAD, KEY_MINUS_PAD, KEY_PLUS_PAD, KEY_ENTER_PAD, KEY_NUMLOCK,
     KEY_SLASH_PAD, KEY_ASTERISK, KEY_3_PAD}};


// Key presses frame by frame, run at the end of each frame's logic and
// drawing (the screen reads them in the next frame).
class KeyScript {
 public:
  KeyScript() { ScreenFrameHookSet(&KeyScript::Hook, this); }
  ~KeyScript() { ScreenFrameHookSet(nullptr, nullptr); }
  KeyScript(const KeyScript&) = delete;
  KeyScript& operator=(const KeyScript&) = delete;
  void Then(std::function<void()> fn) { frames_.push_back(std::move(fn)); }
  void Idle(int frames) {
    for (int i = 0; i < frames; ++i) frames_.push_back(nullptr);
  }
  bool ranOut() const { return ranOut_; }
  size_t left() const { return frames_.size(); }
  int frame() const { return frame_; }
  std::function<void(int)> perFrame;

 private:
  static void Hook(void* self) { static_cast<KeyScript*>(self)->Frame(); }
  void Frame() {
    if (perFrame) perFrame(frame_);
    ++frame_;
    if (frames_.empty()) {
      ranOut_ = true;
      return;
    }
    if (frames_.front()) frames_.front()();
    frames_.pop_front();
  }
  std::deque<std::function<void()>> frames_;
  int frame_ = 0;
  bool ranOut_ = false;
};

// The demo motif with the demo roster: brakka, a random box and liora on
// the first row, the two zip characters on the second.
class SelectScreenTest : public ::testing::Test {
 public:
  void SetUp() override {
    if (!MenuRun::ContentBuilt(MenuContentDir())) GTEST_SKIP() << "no built content";
    run = MenuRunMake();
    for (const char* folder : {"chars", "stages", "sound"}) {
      std::error_code error;
      fs::create_directory_symlink(fs::absolute(MenuContentDir() + folder), fs::path(run->folder()) / folder, error);
    }
    ASSERT_EQ(CharListCreate(), 1);
    ASSERT_EQ(SelectDefOpen(gGame->select.selectPath), 1) << ErrGameText();
    ASSERT_EQ(SelectDefLoad(), 1) << ErrGameText();
    ASSERT_EQ(gGame->charCount, 4);
    gGame->speedup = 1;
    gGame->speedTest = 1;  // unpaced: speed-up alone keeps these screens at 60 frames a second
    UtilRandSeed(7);
    // A script that does not end the screen fails instead of hanging.
    SelectScreenFrameLimitSet(3000);
    script = std::make_unique<KeyScript>();
  }
  void TearDown() override {
    if (!run) return;
    script.reset();
    SelectScreenFrameLimitSet(0);
    StageListFree();
    CharListFree();
    run.reset();
  }
  void TapKey(int key, int times = 1) {
    for (int i = 0; i < times; ++i) {
      script->Then([this, key] {
        run->kb->Press(key);
        run->kb->Release(key);
      });
      script->Idle(1);
    }
  }
  void Tap(int player, int PlayerKeys::*key, int times = 1) { TapKey(kKeys[player].*key, times); }
  void Press(int key) {
    script->Then([this, key] { run->kb->Press(key); });
  }
  void Release(int key) {
    script->Then([this, key] { run->kb->Release(key); });
  }
  void Wait(int frames) { script->Idle(frames); }
  // The screen of a mode with the script so far; a new script follows.
  int Run(int mode, int side) {
    gGame->menuChoice = mode;
    const int result = SelectScreen(mode, side);
    frames = script->frame();
    left = script->left();
    script.reset();  // its hook goes before the next one's comes
    script = std::make_unique<KeyScript>();
    return result;
  }
  std::unique_ptr<MenuRun> run;
  std::unique_ptr<KeyScript> script;
  int frames = 0;
  size_t left = 0;
};

using Script = std::function<void(SelectScreenTest&)>;
struct ModeRow {
  const char* name;
  int mode, side;
  Script keys;
  const char* team1;
  const char* team2;
  int humanSide, survivalSide, gameType;
  bool stage;
};

void A(SelectScreenTest& t, int p) { t.Tap(p, &PlayerKeys::a); }

TEST_F(SelectScreenTest, EveryModeBuildsItsTeams) {
  const ModeRow rows[] = {
      {"arcade", 0, 0, [](SelectScreenTest& t) { A(t, 0); }, "entries 1 total 1 [mode 0 word 0 {p1 c0 pal0 key0}]",
       "entries 1 total 1 [mode 0 word 0 {p2 c-1 pal-1 key1 cpu}]", 1, 0, 0, false},
      {"arcade from side 2", 0, 1,
       [](SelectScreenTest& t) {
         t.Tap(1, &PlayerKeys::back);
         t.Tap(1, &PlayerKeys::back);
         t.Tap(1, &PlayerKeys::c);
       },
       "entries 1 total 1 [mode 0 word 0 {p1 c-1 pal-1 key0 cpu}]", "entries 1 total 1 [mode 0 word 0 {p2 c0 pal2 key1}]",
       2, 0, 0, false},
      {"versus, both at once and one stage", 1, 0,
       [](SelectScreenTest& t) {
         t.Tap(0, &PlayerKeys::forward);
         t.Tap(1, &PlayerKeys::b);
         t.Tap(0, &PlayerKeys::down);
         A(t, 0);
         t.Tap(1, &PlayerKeys::forward);
         A(t, 1);
       },
       "entries 1 total 1 [mode 0 word 0 {p1 c3 pal0 key0}]", "entries 1 total 1 [mode 0 word 0 {p2 c1 pal1 key1}]", 0,
       0, 0, true},
      {"team arcade: simul with a computer partner", 2, 0,
       [](SelectScreenTest& t) {
         A(t, 0);
         A(t, 0);
         A(t, 0);
         A(t, 0);
       },
       "entries 1 total 2 [mode 1 word 0 {p1 c0 pal0 key0} {p3 c0 pal1 key0 cpu}]",
       "entries 1 total 2 [mode 1 word 0 {p2 c-1 pal-1 key1 cpu} {p4 c-1 pal-1 key1 cpu}]", 1, 0, 0, false},
      {"team versus: turns of three and single", 3, 0,
       [](SelectScreenTest& t) {
         t.Tap(0, &PlayerKeys::down);
         t.Tap(0, &PlayerKeys::forward);
         A(t, 0);
         t.Tap(1, &PlayerKeys::up);
         A(t, 1);
         A(t, 0);
         t.Tap(0, &PlayerKeys::forward);
         t.Tap(0, &PlayerKeys::forward);
         A(t, 0);
         A(t, 0);
         A(t, 1);
         A(t, 0);
       },
       "entries 3 total 3 [mode 0 word 0 {p1 c0 pal0 key0}] [mode 0 word 0 {p1 c1 pal0 key0}] [mode 0 word 0 {p1 c1 "
       "pal1 key0}]",
       "entries 1 total 1 [mode 0 word 0 {p2 c1 pal2 key1}]", 0, 0, 0, true},
      {"team cooperative: the partner on player 2's keys", 4, 0,
       [](SelectScreenTest& t) {
         A(t, 0);
         t.Tap(1, &PlayerKeys::down);
         A(t, 1);
         t.Tap(0, &PlayerKeys::up);
         A(t, 0);
       },
       "entries 1 total 2 [mode 1 word 1 {p1 c0 pal0 key0} {p3 c2 pal0 key1}]",
       "entries 1 total 1 [mode 0 word 0 {p2 c-1 pal-1 key1 cpu}]", 1, 0, 0, false},
      {"survival", 5, 0,
       [](SelectScreenTest& t) {
         A(t, 0);
         A(t, 0);
         A(t, 0);
         A(t, 0);
       },
       "entries 1 total 1 [mode 0 word 0 {p1 c0 pal0 key0}]",
       "entries 1 total 1 [mode 0 word 0 {p2 c-1 pal-1 key1 cpu}]", 0, 1, 1, true},
      {"survival cooperative", 6, 1,
       [](SelectScreenTest& t) {
         A(t, 1);
         t.Tap(0, &PlayerKeys::forward);
         t.Tap(0, &PlayerKeys::b);
         t.Tap(1, &PlayerKeys::down);
         A(t, 1);
         A(t, 1);
       },
       "entries 1 total 2 [mode 1 word 0 {p1 c-1 pal-1 key0 cpu} {p3 c-1 pal-1 key0 cpu}]",
       "entries 1 total 2 [mode 1 word 1 {p2 c1 pal0 key1} {p4 c0 pal1 key0}]", 0, 2, 1, true},
      {"training: both picks by one player", 7, 0,
       [](SelectScreenTest& t) {
         A(t, 0);
         t.Tap(1, &PlayerKeys::a);
         A(t, 0);
         A(t, 0);
       },
       "entries 1 total 1 [mode 0 word 0 {p1 c0 pal0 key0}]", "entries 1 total 1 [mode 0 word 0 {p2 c1 pal0 key1}]", 0,
       0, 3, true},
      {"watch: every member a computer", 8, 0,
       [](SelectScreenTest& t) {
         A(t, 0);
         A(t, 0);
         A(t, 0);
         A(t, 0);
         A(t, 0);
       },
       "entries 1 total 1 [mode 0 word 0 {p1 c0 pal0 key0 cpu}]",
       "entries 1 total 1 [mode 0 word 0 {p2 c1 pal0 key1 cpu}]", 0, 0, 2, true},
  };
  for (const ModeRow& row : rows) {
    SCOPED_TRACE(row.name);
    SelectMemoryReset();
    TeamMenuMemoryReset();
    row.keys(*this);
    EXPECT_EQ(Run(row.mode, row.side), 1);
    EXPECT_EQ(left, 0u) << "the screen ended before the keys";
    EXPECT_EQ(TeamText(gGame->team[0]), row.team1);
    EXPECT_EQ(TeamText(gGame->team[1]), row.team2);
    EXPECT_EQ(gGame->humanSide, row.humanSide);
    EXPECT_EQ(gGame->survivalSide, row.survivalSide);
    EXPECT_EQ(gGame->gameType, row.gameType);
    if (row.stage) {
      EXPECT_NE(std::string(gGame->nextStagePath), "");
    } else {
      EXPECT_EQ(std::string(gGame->nextStagePath), "");
    }
  }
}

// Esc at each step of Team Arcade's program: 0, GameState's teams as they
// were and no stage path.
TEST_F(SelectScreenTest, EscAtEachStepLeavesTheTeamsAsTheyWere) {
  TeamRecord before{};
  before.entryCount = 1;
  before.memberTotal = 1;
  before.entries[0].memberCount = 1;
  before.entries[0].members[0] = {1, 3, 5, 0, 0};
  const std::string beforeText = TeamText(before);
  for (int steps = 0; steps <= 4; ++steps) {
    SCOPED_TRACE(steps);
    gGame->team[0] = gGame->team[1] = before;
    StrCopy(gGame->nextStagePath, sizeof gGame->nextStagePath, "stages/old.def");
    for (int i = 0; i < steps; ++i) A(*this, 0);
    TapKey(KEY_ESC);
    EXPECT_EQ(Run(2, 0), 0);
    EXPECT_EQ(TeamText(gGame->team[0]), beforeText);
    EXPECT_EQ(TeamText(gGame->team[1]), beforeText);
    EXPECT_EQ(std::string(gGame->nextStagePath), "");
  }
}

// Start held while A is pressed asks for palette 7 (index 6); the second
// member of a Simul pair on the same character takes the next free one.
TEST_F(SelectScreenTest, StartHeldWithAPicksTheSeventhPalette) {
  // Brakka as a character with all twelve palettes.
  gGame->charList[0].palDefined = 0xFFF;
  Press(KEY_ENTER);
  Wait(2);
  A(*this, 0);
  Release(KEY_ENTER);
  Wait(1);
  EXPECT_EQ(Run(0, 0), 1);
  EXPECT_EQ(TeamText(gGame->team[0]), "entries 1 total 1 [mode 0 word 0 {p1 c0 pal6 key0}]");
  // Every A..Z button: the highest one pressed.
  int PlayerKeys::*const buttons[6] = {&PlayerKeys::a, &PlayerKeys::b, &PlayerKeys::c,
                                       &PlayerKeys::x, &PlayerKeys::y, &PlayerKeys::z};
  for (int n = 0; n < 6; ++n) {
    SCOPED_TRACE(n);
    Tap(0, buttons[n]);
    EXPECT_EQ(Run(0, 0), 1);
    EXPECT_EQ(gGame->team[0].entries[0].members[0].palNo, n);
  }
}

// A second visit puts the cursors on the cells picked last time and the
// team menu on the last choice with its value.
TEST_F(SelectScreenTest, SecondVisitRemembersCursorsAndTeamMenu) {
  SelectMemoryReset();
  TeamMenuMemoryReset();
  Tap(0, &PlayerKeys::down);  // turns
  Tap(0, &PlayerKeys::forward);
  A(*this, 0);  // of three
  Tap(0, &PlayerKeys::down);
  A(*this, 0);  // brakka.zip
  Tap(0, &PlayerKeys::forward);
  A(*this, 0);  // liora.zip
  A(*this, 0);
  Tap(1, &PlayerKeys::up);
  A(*this, 1);  // single
  A(*this, 1);  // liora
  A(*this, 0);  // the stage
  ASSERT_EQ(Run(3, 0), 1);
  ASSERT_EQ(TeamText(gGame->team[0]),
            "entries 3 total 3 [mode 0 word 0 {p1 c2 pal0 key0}] [mode 0 word 0 {p1 c3 pal0 key0}] [mode 0 word 0 {p1 "
            "c3 pal1 key0}]");
  // Now each A takes what the cursors remember.
  for (int i = 0; i < 4; ++i) A(*this, 0);
  A(*this, 1);
  A(*this, 1);
  A(*this, 0);  // the stage
  ASSERT_EQ(Run(3, 0), 1);
  EXPECT_EQ(TeamText(gGame->team[0]),
            "entries 3 total 3 [mode 0 word 0 {p1 c2 pal0 key0}] [mode 0 word 0 {p1 c3 pal0 key0}] [mode 0 word 0 {p1 "
            "c3 pal1 key0}]");
  EXPECT_EQ(TeamText(gGame->team[1]), "entries 1 total 1 [mode 0 word 0 {p2 c1 pal0 key1}]");
  // The title menu's resets bring back the start cells and the first item.
  SelectMemoryReset();
  TeamMenuMemoryReset();
  for (int i = 0; i < 4; ++i) A(*this, 0);
  A(*this, 1);
  A(*this, 1);
  A(*this, 1);
  ASSERT_EQ(Run(3, 0), 1);
  EXPECT_EQ(TeamText(gGame->team[0]), "entries 1 total 2 [mode 1 word 0 {p1 c0 pal0 key0} {p3 c0 pal1 key0 cpu}]");
}

// The character shown on a random box, picked at successive frames: it
// changes only on side 1's switch frames (side 2 half a period later), and
// with a human side the remembered cell is the character's own.
TEST_F(SelectScreenTest, RandomBoxShowsCharactersAndRemembersTheirCells) {
  std::string traces[2];
  for (int side = 0; side < 2; ++side) {
    for (int wait = 0; wait < 12; ++wait) {
      SelectMemoryReset();
      UtilRandSeed(11);
      // Player 1 starts on column 0, player 2 on column 2: the box is one
      // step away from either.
      Tap(side, side == 0 ? &PlayerKeys::forward : &PlayerKeys::back);
      Wait(wait);
      A(*this, side);
      ASSERT_EQ(Run(0, side), 1);
      const TeamMember& m = gGame->team[side].entries[0].members[0];
      traces[side] += std::to_string(m.charIndex);
      const int32_t pos = gGame->charList[m.charIndex].gridPos;
      EXPECT_EQ(gGame->select.rememberedColumn[side][0], pos % 3);
      EXPECT_EQ(gGame->select.rememberedRow[side][0], pos / 3);
    }
  }
  // Four frames a period; side 2's changes two frames later than side 1's.
  EXPECT_EQ(traces[0], "033330000222");
  EXPECT_EQ(traces[1], "000111133330");
}

// The demo flag (here the stress test, which keeps keys as keys): team
// menus move and choose by themselves, picks come after a random wait on
// random characters, the stage is Random.
TEST_F(SelectScreenTest, DemoFlagMovesMenusAndPicksByItself) {
  gGame->stressTest = 1;
  UtilRandSeed(5);
  Wait(1);
  EXPECT_EQ(Run(8, 0), 1);
  gGame->stressTest = 0;
  EXPECT_GT(frames, 300);
  EXPECT_EQ(TeamText(gGame->team[0]), "entries 1 total 1 [mode 0 word 0 {p1 c2 pal0 key0 cpu}]");
  EXPECT_EQ(TeamText(gGame->team[1]), "entries 1 total 1 [mode 0 word 0 {p2 c0 pal1 key1 cpu}]");
  EXPECT_NE(std::string(gGame->nextStagePath), "");
  EXPECT_EQ(gGame->select.cellRandomSwitchTime, 6);
}

// A pick flashes its cell for four frames, fading: the cell is brighter the
// frame after the pick than once the flash is over.
TEST_F(SelectScreenTest, PickFlashesItsCell) {
  std::vector<uint16_t> flash, after;
  Wait(20);
  Tap(1, &PlayerKeys::b);
  script->Then([this, &flash] {
    flash = BufferPixels(run->picture);
    PictureSave(run->picture, PictureFolder(), "select-flash");
  });
  Wait(8);
  script->Then([this, &after] { after = BufferPixels(run->picture); });
  TapKey(KEY_ESC);
  EXPECT_EQ(Run(1, 0), 0);
  ASSERT_EQ(flash.size(), 320u * 240u);
  ASSERT_EQ(after.size(), flash.size());
  // Liora's cell, column 2 of row 0, from its corner.
  const SelectConfig& s = gGame->select;
  const int x = s.posX + 2 * (s.cellSizeX + s.cellSpacing) + 3, y = s.posY + 3;
  const uint16_t lit = flash[y * 320 + x], plain = after[y * 320 + x];
  EXPECT_GT(lit >> 11, plain >> 11) << std::hex << lit << " " << plain;
}

// The demo grid: brakka, a random box, liora; brakka.zip, liora.zip, an
// empty box; a row of empty boxes.
TEST_F(SelectScreenTest, CursorMovesStopWrapAndReadPalettes) {
  constexpr int kA = 1 << 4, kC = 1 << 6;
  struct Row {
    const char* name;
    int buttons, player, column, row, wrapping, moveOver;
    int toColumn, toRow, palette;
  };
  const Row rows[] = {
      {"forward stops on the random box", kScreenForward, 0, 0, 0, 1, 0, 1, 0, -1},
      {"back wraps to the far end", kScreenBack, 0, 0, 0, 1, 0, 2, 0, -1},
      {"back without wrapping stays", kScreenBack, 0, 0, 0, 0, 0, 0, 0, -1},
      {"down over empty boxes wraps to the top", kScreenDown, 0, 0, 1, 1, 0, 0, 0, -1},
      {"down without wrapping goes back", kScreenDown, 0, 0, 1, 0, 0, 0, 1, -1},
      {"forward skips the empty box", kScreenForward, 0, 1, 1, 1, 0, 0, 1, -1},
      {"moveoveremptyboxes stops on it, no palette", kScreenForward | kA, 0, 1, 1, 1, 1, 2, 1, -1},
      {"a column of empty boxes comes round", kScreenDown, 0, 2, 0, 1, 0, 2, 0, -1},
      {"both directions, back first", kScreenBack | kScreenDown, 0, 1, 0, 1, 0, 0, 1, -1},
      {"A alone", kA, 0, 0, 0, 1, 0, 0, 0, 0},
      {"the highest button pressed", kA | kC, 0, 0, 0, 1, 0, 0, 0, 2},
      {"Start alone is no choice", 1 << 10, 0, 0, 0, 1, 0, 0, 0, -1},
      {"another player's event", kScreenForward | kA, 1, 0, 0, 1, 0, 0, 0, -1},
  };
  SelectConfig& s = gGame->select;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    s.wrapping = row.wrapping;
    s.moveOverEmptyBoxes = row.moveOver;
    int column = row.column, r = row.row;
    EXPECT_EQ(SelectCursorMove(row.buttons, row.player, &column, &r, 0), row.palette);
    EXPECT_EQ(column, row.toColumn);
    EXPECT_EQ(r, row.toRow);
  }
  const int32_t count = gGame->charCount;
  gGame->charCount = 0;
  int column = 0, r = 0;
  EXPECT_EQ(SelectCursorMove(kA | kScreenForward, 0, &column, &r, 0), -1);
  EXPECT_EQ(column, 0);
  gGame->charCount = count;
}

// The stage step: back from Random to the last stage, forward past the last
// to Random, and Random drawn from the list.
TEST_F(SelectScreenTest, StageSteppingWrapsThroughRandom) {
  ASSERT_EQ(gGame->stageCount, 1);
  const std::string only = gGame->stageList[0].path;
  struct Row {
    int presses;  // + forward, - back
    std::string path;
  };
  for (const Row& row : {Row{1, only}, Row{-1, only}, Row{2, only}, Row{-2, only}, Row{0, only}}) {
    A(*this, 0);
    A(*this, 1);
    for (int i = 0; i < (row.presses < 0 ? -row.presses : row.presses); ++i) {
      Tap(1, row.presses < 0 ? &PlayerKeys::back : &PlayerKeys::forward);
    }
    A(*this, 1);
    EXPECT_EQ(Run(1, 0), 1);
    EXPECT_EQ(std::string(gGame->nextStagePath), row.path);
  }
}

// ---- Versus screen ----

class VersusScreenTest : public SelectScreenTest {
 public:
  void SetUp() override {
    SelectScreenTest::SetUp();
    if (!run) return;
    TeamRecord team{};
    TeamMake(&team, 0, 1, 1, 0);
    team.entries[0].members[0].charIndex = 0;
    gGame->team[0] = team;
    team = TeamRecord{};
    TeamMake(&team, 1, 1, 2, 1);
    team.entries[0].members[0].charIndex = 1;
    team.entries[0].members[1].charIndex = 3;
    gGame->team[1] = team;
  }
  int RunVersus() {
    const int result = VersusScreen();
    frames = script->frame();
    script.reset();
    script = std::make_unique<KeyScript>();
    return result;
  }
};

// What a side shows: one or two members' portraits and names; three or more
// nothing; a member without a cell keeps its place empty.
TEST_F(VersusScreenTest, SidesShowOneOrTwoMembersOnly) {
  auto picture = [this](const TeamRecord& right) {
    gGame->team[1] = right;
    Wait(40);
    std::vector<uint16_t> shown;
    script->Then([&shown, this] { shown = BufferPixels(run->picture); });
    Wait(1);
    TapKey(KEY_ESC);
    EXPECT_EQ(RunVersus(), 0);
    return shown;
  };
  TeamRecord none{};
  TeamRecord three{};
  TeamMake(&three, 1, 1, 3, 1);
  for (int m = 0; m < 3; ++m) three.entries[0].members[m].charIndex = 1;
  TeamRecord noCell{};
  TeamMake(&noCell, 1, 1, 1, 0);
  const std::vector<uint16_t> empty = picture(none);
  EXPECT_EQ(picture(three), empty);
  EXPECT_EQ(picture(noCell), empty);
  TeamRecord one{};
  TeamMake(&one, 1, 1, 1, 0);
  one.entries[0].members[0].charIndex = 1;
  EXPECT_NE(picture(one), empty);
}

// Speed-up leaves the screen at 60 frames a second: every frame takes its
// due frame from the timer, so no more than one is ever waiting. Only the
// speed test runs it unpaced, and the due frames pile up.
TEST_F(VersusScreenTest, SpeedUpStillWaitsForTheTimerTheSpeedTestDoesNot) {
  gGame->vsScreen.time = 5;
  for (const int speedTest : {0, 1}) {
    gGame->speedTest = speedTest;
    int mostDue = 0;
    // A frame falls due every third tick.
    script->perFrame = [&mostDue](int) {
      for (int i = 0; i < 3; ++i) TimerTick();
      mostDue = std::max(mostDue, Timer().framesDue.load());
    };
    EXPECT_EQ(RunVersus(), 1);
    if (speedTest) {
      EXPECT_GT(mostDue, 2) << "the speed test took due frames";
    } else {
      EXPECT_EQ(mostDue, 1) << "speed-up skipped the wait";
    }
  }
}

TEST_F(VersusScreenTest, TimingButtonsAndEsc) {
  VsScreenInfo& vs = gGame->vsScreen;
  const VsScreenInfo demo = vs;
  ASSERT_EQ(demo.time, 180);
  ASSERT_EQ(demo.fadeInTime, 15);
  ASSERT_EQ(demo.fadeOutTime, 20);
  struct Row {
    const char* name;
    int time, fadeIn, fadeOut;
    int tapAt;  // frame of the key, -1 none
    int key;
    int result, frames;
  };
  const Row rows[] = {
      {"the demo's time", 180, 15, 20, -1, 0, 1, 181},
      {"the default time", 150, 15, 20, -1, 0, 1, 151},
      {"a button during the fade-in does nothing", 150, 15, 20, 5, KEY_COMMA, 1, 151},
      {"a button after it fades out at once", 150, 15, 20, 40, KEY_COMMA, 1, 40 + 2 + 20},
      {"player 2's Start as well", 150, 15, 20, 40, KEY_3_PAD, 1, 40 + 2 + 20},
      {"a direction does not", 150, 15, 20, 40, KEY_LEFT, 1, 151},
      {"fade-out 0 ends at the time", 150, 15, 0, -1, 0, 1, 151},
      {"fade-in 0 takes buttons at once", 150, 0, 10, 1, KEY_COMMA, 1, 1 + 2 + 10},
      {"Esc", 150, 15, 20, 30, KEY_ESC, 0, 30 + 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    vs.time = row.time;
    vs.fadeInTime = row.fadeIn;
    vs.fadeOutTime = row.fadeOut;
    if (row.tapAt >= 0) {
      Wait(row.tapAt - 1);
      TapKey(row.key);
    }
    EXPECT_EQ(RunVersus(), row.result);
    EXPECT_EQ(frames, row.frames);
  }
  vs = demo;
}

}  // namespace
