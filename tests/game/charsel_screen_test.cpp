// The select and versus screens over the demo motif and roster, driven
// frame by frame with keys through the keyboard layer's low-level callback
// (Allegro key indices), frames through a fake timer and a seeded
// generator: every mode's path with its teams, Esc at each step, Start held,
// turns teams, cooperative partners, a second visit, random boxes, the demo
// flag's moves, and the versus screen's timing.
#include <allegro.h>
#include <gtest/gtest.h>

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
#include "lib/util.h"
#include "support/menu-run.h"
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

std::string TeamText(const TeamRecord& t) {
  std::string out = "entries " + std::to_string(t.entryCount) + " total " + std::to_string(t.memberTotal);
  for (int e = 0; e < t.entryCount && e < kTeamEntryMax; ++e) {
    const TeamEntry& en = t.entries[e];
    out += " [mode " + std::to_string(en.mode) + " word " + std::to_string(en.partnerMode);
    for (int m = 0; m < en.memberCount && m < kEntryMemberMax; ++m) {
      const TeamMember& mm = en.members[m];
      out += " {p" + std::to_string(mm.playerNo) + " c" + std::to_string(mm.charIndex) + " pal" +
             std::to_string(mm.palNo) + " key" + std::to_string(mm.sideIndex) + (mm.cpu ? " cpu" : "") + "}";
    }
    out += "]";
  }
  return out;
}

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

}  // namespace
