// The controllers that change the running player's own life, power,
// position, velocity and drawing state, and raise AssertSpecial flags.
// They all return 0: none of them ends the state pass.
#pragma once

struct PlayerRec;
struct SCtrlRec;
struct SCtrlContext;

int SCtrlBodyApply(PlayerRec* player, SCtrlRec* controller, SCtrlContext* context);
