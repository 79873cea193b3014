// The controller executor's entry: the state runner hands it every
// controller whose triggers hold. It keeps the AI's view of the state the
// controller started from and applies the controller by its type.
#pragma once
#include <cstdint>

struct PlayerRec;
struct SCtrlRec;
struct SCtrlContext;

// 1 when the controller changed the player's state so that the pass ends.
int SCtrlRun(PlayerRec* player, SCtrlRec* controller, SCtrlContext* context);

// Applies one controller by its type code; 1 ends the pass.
using SCtrlApplyFn = int (*)(PlayerRec* player, SCtrlRec* controller, SCtrlContext* context);
int PlayerSCtrlApplyElem(PlayerRec* player, SCtrlRec* controller, SCtrlContext* context);
// Replaces the apply step (tests); null restores PlayerSCtrlApplyElem.
void SCtrlApplySet(SCtrlApplyFn apply);
