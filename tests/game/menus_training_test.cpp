// The training pause menu as a table: a dummy set up, a paused training
// match, the menu player's input codes one call each, and what the menu and
// the dummy's computer settings hold afterwards: the pages and their rows,
// AI levels 1 and 8, Manual, the Distance pairs, Z hiding and showing the
// menu, a button or Esc resuming, and every change letting go of the
// buttons the dummy holds.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

#include "game/cmd-buf.h"
#include "game/game-state.h"
#include "game/init.h"
#include "game/menus.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "lib/input-lb.h"
#include "support/player-fixture.h"

namespace {

// A script of calls, one word each: 0 no event; U D B F the directions, a b
// c x y z s the buttons A to Start of the menu player (2U... player 2's,
// 1U... player 1's whatever the menu player); E Esc; a trailing ^ makes it a
// release.
int32_t Code(const std::string& word, int32_t menuPlayer) {
  if (word == "0") return 0;
  if (word == "E") return 1;
  std::string w = word;
  int32_t release = 0;
  if (w.back() == '^') {
    release = kInputRelease;
    w.pop_back();
  }
  int32_t player = menuPlayer == 1 ? 1 : 0;
  if (w.size() == 2) {
    player = w[0] - '1';
    w = w.substr(1);
  }
  static const std::string kSlots = " UFDBabcxyzs";
  const size_t slot = kSlots.find(w[0]);
  EXPECT_NE(slot, std::string::npos) << word;
  return InputKeyToCode(gGame->defaultKeys[player].key[slot]) | release;
}

std::string Values(const int32_t* v, int n) {
  std::string out = "[";
  for (int i = 0; i < n; ++i) out += (i ? " " : "") + std::to_string(v[i]);
  return out + "]";
}

std::string Menu() {
  const TrainingState& t = gGame->training;
  const int32_t* values = t.trainingPage == 1 ? t.aiValues : t.trainingPage == 2 ? t.manualValues : t.cooperativeValues;
  const int n = t.trainingPage == 1 ? 2 : t.trainingPage == 2 ? 1 : 5;
  return "page " + std::to_string(t.trainingPage) + " row " + std::to_string(t.trainingRow) + " value " +
         std::to_string(t.trainingValue) + " shown " + std::to_string(t.trainingMenuShown) + " " + Values(values, n);
}

std::string Dummy(const PlayerRec* p) {
  const AiPlayerState& ai = p->ai;
  std::ostringstream out;
  out << "ai " << ai.isAi << " mode " << ai.dummyMode << " guard " << ai.dummyGuard << " stance " << ai.dummyStance
      << " near " << ai.dummyNear << " far " << ai.dummyFar << " button " << ai.dummyButton << " level " << ai.level;
  return out.str();
}

std::string Held(const PlayerRec* p) {
  std::string out;
  for (int b = kCmdBtnUp; b <= kCmdBtnStart; ++b) out += p->cmdBuf.held[b] ? '1' : '0';
  return out;
}

struct Case {
  const char* name;
  std::function<void(PlayerRec* dummy)> setUp;  // after the match start's TrainingStateInit
  const char* script;
  const char* results;  // each call's result
  const char* menu;
  const char* dummy;
};

class TrainingMenuTest : public testing::Test {
 protected:
  void SetUp() override {
    KeyDefaultsSet();
    p1 = players.Add(1, 1, 100.0f);
    p2 = players.Add(2, 2, 200.0f);
  }
  // Both players as a new training match leaves them: computer dummy
  // settings zero, level 4, the menu state of a fresh match.
  void MatchStart() {
    for (PlayerRec* p : {p1, p2}) {
      p->ai = AiPlayerState{};
      p->ai.level = 4;
      p->cmdBuf = CommandBuffer{};
    }
    p2->ai.isAi = 1;
    GameState& g = *gGame;
    g.training = TrainingState{};
    g.gameType = 3;
    g.menuPlayer = 0;
    g.pausedFlag = 1;
    TrainingStateInit();
  }
  std::string Run(const std::string& script) {
    std::istringstream words(script);
    std::string word, results;
    while (words >> word) results += std::to_string(TrainingMenuInput(Code(word, gGame->menuPlayer)));
    return results;
  }

  BarePlayers players;
  PlayerRec* p1 = nullptr;
  PlayerRec* p2 = nullptr;
};

TEST_F(TrainingMenuTest, InputCodesToRowsValuesAndTheDummy) {
  const Case cases[] = {
      // ---- The cooperative page and its rows ----
      {"the first call of a match applies the cooperative page", nullptr, "0", "0",
       "page 0 row 0 value 0 shown 1 [0 0 0 0 0]", "ai 1 mode 0 guard 0 stance 0 near 0 far 0 button 0 level 4"},
      {"down walks the five rows and wraps to the first; up wraps to the last", nullptr, "D D D D D U", "000000",
       "page 0 row 4 value 0 shown 1 [0 0 0 0 0]", "ai 1 mode 0 guard 0 stance 0 near 0 far 0 button 0 level 4"},
      {"guard Auto, stance W Jump by back, button jam Start by back",
       nullptr, "D F D B D D B", "0000000", "page 0 row 4 value 7 shown 1 [0 1 3 0 7]",
       "ai 1 mode 0 guard 1 stance 3 near 0 far 0 button 7 level 4"},
      {"forward past the last choice wraps to the first", nullptr, "D D D D B F", "000000",
       "page 0 row 4 value 0 shown 1 [0 0 0 0 0]", "ai 1 mode 0 guard 0 stance 0 near 0 far 0 button 0 level 4"},
      {"a row takes the dummy's setting when the cursor reaches it",
       [](PlayerRec* d) {
         d->ai.dummyStance = 2;
         d->ai.dummyButton = 3;
       },
       "D D", "00", "page 0 row 2 value 2 shown 1 [0 0 2 0 3]",
       "ai 1 mode 0 guard 0 stance 2 near 0 far 0 button 3 level 4"},
      {"a setting above its choices shows the last; forward wraps to the first",
       [](PlayerRec* d) { d->ai.dummyButton = 12; }, "D D D D 0 F", "000000",
       "page 0 row 4 value 0 shown 1 [0 0 0 0 0]", "ai 1 mode 0 guard 0 stance 0 near 0 far 0 button 0 level 4"},
      {"a setting below its choices shows none; back wraps to the last",
       [](PlayerRec* d) { d->ai.dummyGuard = -3; }, "D 0 B", "000", "page 0 row 1 value 1 shown 1 [0 1 0 0 0]",
       "ai 1 mode 0 guard 1 stance 0 near 0 far 0 button 0 level 4"},
      // ---- Distance: (dummyNear, dummyFar) ----
      {"Distance Close", nullptr, "D D D F", "0000", "page 0 row 3 value 1 shown 1 [0 0 0 1 0]",
       "ai 1 mode 0 guard 0 stance 0 near 50 far 0 button 0 level 4"},
      {"Distance Medium", nullptr, "D D D F F", "00000", "page 0 row 3 value 2 shown 1 [0 0 0 2 0]",
       "ai 1 mode 0 guard 0 stance 0 near 150 far 100 button 0 level 4"},
      {"Distance Far", nullptr, "D D D B", "0000", "page 0 row 3 value 3 shown 1 [0 0 0 3 0]",
       "ai 1 mode 0 guard 0 stance 0 near 0 far 280 button 0 level 4"},
      {"Distance Far then forward is Any again", nullptr, "D D D B F", "00000",
       "page 0 row 3 value 0 shown 1 [0 0 0 0 0]", "ai 1 mode 0 guard 0 stance 0 near 0 far 0 button 0 level 4"},
      {"a dummy at (150, 100) shows Medium",
       [](PlayerRec* d) {
         d->ai.dummyNear = 150;
         d->ai.dummyFar = 100;
       },
       "D D D", "000", "page 0 row 3 value 2 shown 1 [0 0 0 2 0]",
       "ai 1 mode 0 guard 0 stance 0 near 150 far 100 button 0 level 4"},
      {"a pair of no choice shows Far, and is re-applied as Far",
       [](PlayerRec* d) { d->ai.dummyNear = 70; }, "D D D", "000", "page 0 row 3 value 3 shown 1 [0 0 0 3 0]",
       "ai 1 mode 0 guard 0 stance 0 near 0 far 280 button 0 level 4"},
      // ---- The AI page: levels 1 and 8 ----
      {"Dummy control AI: the two-row page and a normal computer player", nullptr, "F 0", "00",
       "page 1 row 0 value 1 shown 1 [1 3]", "ai 1 mode 1 guard 0 stance 0 near 0 far 0 button 0 level 4"},
      {"AI Level 1", nullptr, "F D B B B", "00000", "page 1 row 1 value 0 shown 1 [1 0]",
       "ai 1 mode 1 guard 0 stance 0 near 0 far 0 button 0 level 1"},
      {"AI Level 8, by back from 1", nullptr, "F D B B B B", "000000", "page 1 row 1 value 7 shown 1 [1 7]",
       "ai 1 mode 1 guard 0 stance 0 near 0 far 0 button 0 level 8"},
      {"AI Level 8 forward wraps to 1", nullptr, "F D F F F F F", "0000000", "page 1 row 1 value 0 shown 1 [1 0]",
       "ai 1 mode 1 guard 0 stance 0 near 0 far 0 button 0 level 1"},
      {"the two-row page wraps up from the first row to the level", nullptr, "F U", "00",
       "page 1 row 1 value 3 shown 1 [1 3]", "ai 1 mode 1 guard 0 stance 0 near 0 far 0 button 0 level 4"},
      {"a level-9 dummy (-ailevel 9) shows 8 and plays at it",
       [](PlayerRec* d) {
         d->ai.level = 9;
         gGame->training.trainingPage = 1;
         gGame->training.trainingValue = 1;
       },
       "D", "0", "page 1 row 1 value 7 shown 1 [1 7]",
       "ai 1 mode 1 guard 0 stance 0 near 0 far 0 button 0 level 8"},
      {"back on the AI page's first row goes back to Cooperative", nullptr, "F B 0", "000",
       "page 0 row 0 value 0 shown 1 [0 0 0 0 0]", "ai 1 mode 0 guard 0 stance 0 near 0 far 0 button 0 level 4"},
      // ---- Manual ----
      {"Manual: the one-row page, the dummy out of computer control", nullptr, "B 0", "00",
       "page 2 row 0 value 2 shown 1 [2]", "ai 0 mode 0 guard 0 stance 0 near 0 far 0 button 0 level 4"},
      {"Manual by forward from AI", nullptr, "F F 0", "000", "page 2 row 0 value 2 shown 1 [2]",
       "ai 0 mode 1 guard 0 stance 0 near 0 far 0 button 0 level 4"},
      {"Manual's one row: up and down stay on it", nullptr, "B U D D", "0000", "page 2 row 0 value 2 shown 1 [2]",
       "ai 0 mode 0 guard 0 stance 0 near 0 far 0 button 0 level 4"},
      {"forward from Manual is Cooperative and computer control again", nullptr, "B F 0", "000",
       "page 0 row 0 value 0 shown 1 [0 0 0 0 0]", "ai 1 mode 0 guard 0 stance 0 near 0 far 0 button 0 level 4"},
      // ---- Z hides and shows; buttons and Esc resume ----
      {"Z hides the menu: nothing acts, nothing resumes", nullptr, "z F a E", "0000",
       "page 0 row 0 value 0 shown 0 [0 0 0 0 0]", "ai 1 mode 0 guard 0 stance 0 near 0 far 0 button 0 level 4"},
      {"Z again shows it", nullptr, "z z F 0", "0000", "page 1 row 0 value 1 shown 1 [1 3]",
       "ai 1 mode 1 guard 0 stance 0 near 0 far 0 button 0 level 4"},
      {"outside training Z does not show the menu",
       [](PlayerRec*) {
         gGame->gameType = 0;
         TrainingStateInit();
       },
       "z F", "00", "page 0 row 0 value 0 shown 0 [0 0 0 0 0]",
       "ai 1 mode 0 guard 0 stance 0 near 0 far 0 button 0 level 4"},
      {"each of A to Start but Z, and Esc, resumes; directions and releases do not", nullptr,
       "a b c x y s E U a^ F^ 0", "11111110000", "page 0 row 4 value 0 shown 1 [0 0 0 0 0]",
       "ai 1 mode 0 guard 0 stance 0 near 0 far 0 button 0 level 4"},
      {"a resume still stores the edited row", nullptr, "D F a", "001", "page 0 row 1 value 1 shown 1 [0 1 0 0 0]",
       "ai 1 mode 0 guard 1 stance 0 near 0 far 0 button 0 level 4"},
      {"not paused: nothing is read and nothing applied",
       [](PlayerRec*) { gGame->pausedFlag = 0; }, "F a E z", "0000", "page 0 row 0 value 0 shown 1 [0 0 0 0 0]",
       "ai 1 mode 0 guard 0 stance 0 near 0 far 0 button 0 level 4"},
      // ---- The menu player ----
      {"player 2's keys do nothing for menu player 1", nullptr, "2F 2D 2a 2z", "0000",
       "page 0 row 0 value 0 shown 1 [0 0 0 0 0]", "ai 1 mode 0 guard 0 stance 0 near 0 far 0 button 0 level 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MatchStart();
    if (c.setUp) c.setUp(p2);
    EXPECT_EQ(Run(c.script), c.results);
    EXPECT_EQ(Menu(), c.menu);
    EXPECT_EQ(Dummy(p2), c.dummy);
    EXPECT_EQ(p1->ai.isAi, 0) << "the menu player is never touched";
  }
}

// Z is both a button and the menu player's hide key: in training the hide
// key wins, so Z never resumes.
TEST_F(TrainingMenuTest, ZHidesInsteadOfResumingAndTheGameStaysPaused) {
  MatchStart();
  EXPECT_EQ(Run("z"), "0");
  EXPECT_EQ(gGame->training.trainingMenuShown, 0);
  EXPECT_EQ(gGame->pausedFlag, 1);
  EXPECT_EQ(Run("z a"), "01");
}

// With player 2 on the menu (menuPlayer 1) the dummy is player 1, and only
// player 2's keys reach the menu.
TEST_F(TrainingMenuTest, MenuPlayerTwoDrivesDummyOne) {
  MatchStart();
  gGame->menuPlayer = 1;
  p1->ai.isAi = 1;
  p2->ai.isAi = 0;
  EXPECT_EQ(Run("1F 1a 2F 2D 2B"), "00000");
  EXPECT_EQ(Menu(), "page 1 row 1 value 2 shown 1 [1 2]");
  EXPECT_EQ(Dummy(p1), "ai 1 mode 1 guard 0 stance 0 near 0 far 0 button 0 level 3");
  EXPECT_EQ(p2->ai.isAi, 0);
  EXPECT_EQ(Run("2z 1z"), "00");
  EXPECT_EQ(gGame->training.trainingMenuShown, 0);
}

// A value changed lets go of every button 1 to 11 the dummy holds, also on
// a dummy facing left whose held forward is stored as forward; a cursor
// move or a call with no event lets go of nothing.
TEST_F(TrainingMenuTest, AChangeReleasesEveryHeldButton) {
  struct Row {
    const char* name;
    bool facingLeft;
    const char* script;
    const char* held;
  };
  const Row rows[] = {
      {"no event", false, "0", "11010100011"},
      {"a cursor move", false, "D U", "11010100011"},
      {"a value changed", false, "F", "00000000000"},
      {"a value changed back", false, "D F B", "00000000000"},
      {"facing left, a value changed", true, "B", "00000000000"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MatchStart();
    if (r.facingLeft) PlayerTurn(p2);
    ASSERT_EQ(p2->cmdBuf.flipped, r.facingLeft ? 1 : 0);
    for (int b : {kCmdBtnUp, kCmdBtnForward, kCmdBtnBack, kCmdBtnB, kCmdBtnZ, kCmdBtnStart}) {
      CmdBufPush(&p2->cmdBuf, b);
    }
    ASSERT_EQ(Held(p2), "11010100011");
    const int32_t before = (p2->cmdBuf.write - p2->cmdBuf.read + kCmdBufEvents) % kCmdBufEvents;
    Run(r.script);
    EXPECT_EQ(Held(p2), r.held);
    const int32_t after = (p2->cmdBuf.write - p2->cmdBuf.read + kCmdBufEvents) % kCmdBufEvents;
    EXPECT_EQ(after - before, std::string(r.held) == "00000000000" ? 6 : 0) << "one release per held button";
  }
}

// The first call of a match puts the page back to Cooperative (its row and
// value were reset), and a new match shows the menu only in training.
TEST_F(TrainingMenuTest, StateInitResetsTheCursorAndShowsOnlyInTraining) {
  MatchStart();
  Run("F D B");
  EXPECT_EQ(Menu(), "page 1 row 1 value 2 shown 1 [1 2]");
  gGame->training.trainingMenuShown = 0;
  TrainingStateInit();
  EXPECT_EQ(Menu(), "page 1 row 0 value 0 shown 1 [1 2]");
  gGame->gameType = 0;
  TrainingStateInit();
  EXPECT_EQ(gGame->training.trainingMenuShown, 0);
}

}  // namespace
