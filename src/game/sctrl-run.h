// The controller executor: the state runner hands it every controller whose
// triggers hold. It keeps the AI's view of the state the controller started
// from, applies the controller by its type code, and notes a move started by
// a command. The state, animation, control, tag and variable controllers
// live here; the other families have modules of their own.
#pragma once
#include <cstdint>

struct PlayerRec;
struct SCtrlRec;
struct SCtrlContext;

// 1 when the controller changed the player's state so that the pass ends.
int SCtrlRun(PlayerRec* player, SCtrlRec* controller, SCtrlContext* context);

// Applies one controller by its type code; 1 ends the pass. An unknown code
// ends the program.
int PlayerSCtrlApplyElem(PlayerRec* player, SCtrlRec* controller, SCtrlContext* context);

// The parameter slots as every family reads them, evaluated for the player
// each time the controller runs. SCtrlInt is for values the script writes
// (with the truncation warning); SCtrlFlag for the flags, kinds and boolean
// switches the compiler stored (without it).
int32_t SCtrlInt(PlayerRec* player, const SCtrlRec* controller, int32_t slot);
int32_t SCtrlFlag(PlayerRec* player, const SCtrlRec* controller, int32_t slot);
float SCtrlFloat(PlayerRec* player, const SCtrlRec* controller, int32_t slot);
