#include "game/sctrl-run.h"

#include "game/p-make.h"

namespace {
SCtrlApplyFn gApply = PlayerSCtrlApplyElem;
}

// The controller families are applied by their own modules; until a family
// is there its controllers change nothing.
int PlayerSCtrlApplyElem(PlayerRec*, SCtrlRec*, SCtrlContext*) { return 0; }

void SCtrlApplySet(SCtrlApplyFn apply) { gApply = apply ? apply : PlayerSCtrlApplyElem; }

int SCtrlRun(PlayerRec* player, SCtrlRec* controller, SCtrlContext* context) {
  AiSituation& before = player->ai.situation;
  before.stateNo = player->stateNo;
  before.stateType = player->stateType;
  before.moveType = player->moveType;
  before.ctrl = player->ctrl;
  return gApply(player, controller, context) ? 1 : 0;
}
