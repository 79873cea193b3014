// The command state a round reset clears, and turning's effect on the
// command buffer.
#include <gtest/gtest.h>

#include "game/cmd-buf.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "support/player-fixture.h"

namespace {

TEST(PlayerCommands, ResetClearsBufferHistoryAndTable) {
  BarePlayers players;
  PlayerRec* p = players.Add(1, 1);
  CommandList other{};
  // The list pointer starts on a local list, so the later comparison can pass only if the reset
  // puts the character's own list back.
  p->cmdList = &other;
  CmdBufPush(&p->cmdBuf, kCmdBtnBack);
  p->cmdBuf.flipped = 1;
  p->inputHistory.write = 5;
  p->inputHistory.pendingButtons = kCmdButtonA;
  p->cmdActive.active[4] = 3;
  p->cmdActive.ticks[4] = 99;
  p->noKeyCtrl = p->cmdDisabled = 1;
  PlayerReset(p);
  EXPECT_EQ(p->cmdList, &players.Char()->commands);
  EXPECT_EQ(p->noKeyCtrl, 0);
  EXPECT_EQ(p->cmdDisabled, 0);
  EXPECT_EQ(p->cmdBuf.flipped, 0);
  EXPECT_EQ(CmdBufPop(&p->cmdBuf), 0);  // zeroed: the flip pushed nothing
  EXPECT_EQ(p->cmdBuf.held[kCmdBtnBack], 0);
  EXPECT_EQ(p->inputHistory.write, 0);
  EXPECT_EQ(p->inputHistory.pendingButtons, 0);
  EXPECT_EQ(p->cmdActive.active[4], 0);
  EXPECT_EQ(p->cmdActive.ticks[4], 0);
  EXPECT_EQ(p->facing, 1);
}

TEST(PlayerCommands, TurningRenamesTheHeldDirection) {
  BarePlayers players;
  PlayerRec* p = players.Add(1, 1);
  CmdBufPush(&p->cmdBuf, kCmdBtnBack);
  // This pop uses up the event but leaves Back held, so the pops after the turn see only what the
  // turn itself queued.
  CmdBufPop(&p->cmdBuf);
  PlayerTurn(p);
  EXPECT_EQ(p->facing, -1);
  EXPECT_EQ(p->cmdBuf.flipped, 1);
  // A turn with a held direction queues two events in this order: the release of the old name,
  // then the press of the new one. Both carry the resync bit, which sets them apart from the plain
  // push above. The second turn undoes the first with the names swapped.
  EXPECT_EQ(CmdBufPop(&p->cmdBuf), kCmdBtnBack | kCmdEvRelease | kCmdEvResync);
  EXPECT_EQ(CmdBufPop(&p->cmdBuf), kCmdBtnForward | kCmdEvResync);
  PlayerTurn(p);
  EXPECT_EQ(p->cmdBuf.flipped, 0);
  EXPECT_EQ(CmdBufPop(&p->cmdBuf), kCmdBtnForward | kCmdEvRelease | kCmdEvResync);
  EXPECT_EQ(CmdBufPop(&p->cmdBuf), kCmdBtnBack | kCmdEvResync);
}

}  // namespace
