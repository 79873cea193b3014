// Both demo characters, facing each other, take a scripted run of standing,
// walking both ways, crouching and standing up, jumping up, forward and back
// (and Liora's air jump) through the real controllers and the player update
// of the logic tick (outside a round: no round state machine), tick by tick
// against the trace recorded in tests/game/data/state-trace, without one
// warning. To record the trace again after an intended change:
//
//   TAROX_STATE_TRACE_RECORD=1 build/asan/test_game_state_trace_test
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/cmd-buf.h"
#include "game/cmd-file.h"
#include "game/common.h"
#include "game/compile-ctx.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "lib/util.h"
#include "support/cmd-script.h"
#include "support/game-fixture.h"
#include "support/duel-driver.h"
#include "support/state-trace.h"
#include "support/temp-dir.h"

namespace {

const std::string kRun = std::string(TAROX_BINARY_DIR) + "/../game/";
const std::string kData = std::string(TAROX_SOURCE_DIR) + "/tests/game/data/state-trace/";
const std::string kContent = std::string(TAROX_SOURCE_DIR) + "/content/chars/";

class InFolder {
 public:
  explicit InFolder(const std::string& folder) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_;
};

// One side of the run: the character, its player, its script and the labels
// of its commands (the loader keeps only their numbers).
struct Side {
  const char* name;
  int32_t slot;
  float x;
  int index = -1;
  PlayerRec* player = nullptr;
  std::vector<CmdTickInput> input;
  CommandList labels{};
};

class StateTrace : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FileExists((kRun + "data/common.cns").c_str())) {
      GTEST_SKIP() << "no built content in " << kRun << " (configure with TAROX_CONTENT on)";
    }
  }
  void TearDown() override {
    for (Side& s : sides) {
      if (s.player) {
        gGame->slots[s.slot] = nullptr;
        PlayerDestroy(s.player);
      }
      if (s.index >= 0) CharCacheReleasePlain(s.index);
      CmdListFree(&s.labels);
    }
  }

  void Load(Side& s) {
    std::string bad;
    ASSERT_TRUE(CmdScriptParse(FileReadAll(kData + s.name + ".txt"), &s.input, &bad)) << s.name << ": " << bad;
    CompileContext ctx;
    CompileContextInit(&ctx, nullptr, nullptr);
    const std::string cmd = kContent + s.name + "/" + s.name + ".cmd";
    ASSERT_EQ(CmdFileLoad(cmd.c_str(), &s.labels, &ctx), 1) << ctx.errorText;
    s.index = game.AddChar("chars/" + std::string(s.name) + "/", std::string(s.name) + ".def");
    CharData* cd = CharCacheGet(s.index);
    ASSERT_NE(cd, nullptr) << ErrGameText();
    PlayerRec* p = PlayerCreate(cd);
    ASSERT_NE(p, nullptr) << ErrGameText();
    s.player = p;
    p->slot = s.slot;
    p->teamSide = s.slot;
    p->sideIndex = s.slot - 1;
    gGame->slots[s.slot] = p;
    gGame->activeMark[s.slot] = 1;
    PlayerReset(p);
    p->pos[0] = s.x;
    PlayerEnableSet(s.slot, 1);
  }

  GameFixture game{4};
  Side sides[2] = {{"brakka", 1, 50.0f}, {"liora", 2, 270.0f}};
};

TEST_F(StateTrace, BothDemoCharactersFollowTheRecordedTrace) {
  InFolder inRun(kRun);  // the common states come from data/, as in the game
  for (Side& s : sides) {
    Load(s);
    if (HasFatalFailure()) return;
  }
  PlayerTurn(sides[1].player);  // the two face each other
  DuelStageSet();
  gGame->controlEnabled = 1;
  gGame->roundPhase = 2;
  gGame->gameTick = 0;
  const size_t ticks = std::max(sides[0].input.size(), sides[1].input.size());
  ASSERT_GT(ticks, 300u);
  std::string got = "# The scripted run of brakka.txt and liora.txt: per tick and player the state, state time,\n"
                    "# action, element, position, velocity, ctrl and active commands.\n"
                    "# Re-record: TAROX_STATE_TRACE_RECORD=1 build/asan/test_game_state_trace_test\n";
  for (size_t t = 0; t < ticks; ++t) {
    for (Side& s : sides) {
      if (t >= s.input.size()) continue;
      const CmdTickInput& in = s.input[t];
      if (in.turn) PlayerTurn(s.player);
      for (int32_t e : in.events) CmdBufPushFacing(&s.player->cmdBuf, e);
    }
    MatchLogicTick();
    ++gGame->gameTick;
    for (Side& s : sides) got += StateTraceLine(static_cast<int>(t), s.player, s.labels) + "\n";
  }
  EXPECT_EQ(game.Warnings(), "") << "the run writes no warning";

  const std::string tracePath = kData + "demo.trace";
  if (std::getenv("TAROX_STATE_TRACE_RECORD")) {
    ASSERT_TRUE(FileWriteAll(tracePath, got));
    std::printf("recorded %s (%zu ticks)\n", tracePath.c_str(), ticks);
    return;
  }
  const std::string want = FileReadAll(tracePath);
  ASSERT_FALSE(want.empty()) << "no trace at " << tracePath;
  EXPECT_EQ(StateTraceCompare(want, got), "");
}

// The comparison names the first tick, player and field that differ.
TEST(StateTraceCompare, NamesTheFirstDifference) {
  const std::string want =
      "# comment\n"
      "0 p1 state=0 time=1 pos=1.000,0.000\n"
      "0 p2 state=0 time=1 pos=9.000,0.000\n"
      "1 p1 state=20 time=0 pos=1.000,0.000\n";
  EXPECT_EQ(StateTraceCompare(want, want), "");
  EXPECT_EQ(StateTraceCompare(want, "0 p1 state=0 time=1 pos=1.000,0.000\n"
                                    "0 p2 state=0 time=2 pos=9.500,0.000\n"
                                    "1 p1 state=20 time=0 pos=1.000,0.000\n"),
            "tick 0, player p2: time is 2, the trace has 1");
  EXPECT_EQ(StateTraceCompare(want, "0 p1 state=0 time=1 pos=1.000,0.000\n"
                                    "0 p2 state=0 time=1 pos=9.000,0.000\n"),
            "the traces differ in length (3 lines recorded, 2 run) from: 1 p1 state=20 time=0 pos=1.000,0.000");
}

}  // namespace
