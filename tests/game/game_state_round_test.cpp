// The round, pause and scene values player control reads, as a fresh record
// holds them, and the two frame-loop queries.
#include <gtest/gtest.h>

#include "game/game-state.h"

namespace {

TEST(GameStateRound, FreshRecordHasNoPauseAndTheFightDefaults) {
  GameVarsFree();
  ASSERT_EQ(GameStateCreate(), 1);
  EXPECT_EQ(gGame->pauseOwner, -1);
  EXPECT_EQ(gGame->pauseRecord[0].timeLeft, 0);
  EXPECT_EQ(gGame->pauseRecord[1].endCmdBufTime, 0);
  EXPECT_EQ(gGame->fight.roundTime, 0);
  EXPECT_EQ(gGame->fight.overWinTime, 45);
  EXPECT_EQ(gGame->roundPhase, 0);
  EXPECT_EQ(gGame->sceneFadePhase, 0);
  EXPECT_EQ(gGame->activeMark[kPlayerSlotMax - 1], 0);
  GameVarsFree();
}

TEST(GameStateRound, FrameLoopQueries) {
  EXPECT_EQ(MainInFrameLoop(), 0);  // no record
  EXPECT_EQ(MainInSceneLoop(), 0);
  ASSERT_EQ(GameStateCreate(), 1);
  struct Row {
    int32_t mode, frame, scene;
  } rows[] = {{0, 0, 0}, {3, 0, 0}, {4, 1, 0}, {5, 1, 1}, {6, 1, 1}, {7, 1, 1}, {8, 0, 0}, {-4, 0, 0}};
  for (const Row& r : rows) {
    gGame->frameLoopMode = r.mode;
    EXPECT_EQ(MainInFrameLoop(), r.frame) << r.mode;
    EXPECT_EQ(MainInSceneLoop(), r.scene) << r.mode;
  }
  GameVarsFree();
}

}  // namespace
