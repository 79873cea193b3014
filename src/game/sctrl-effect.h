// The controllers that reach outside the running player: sounds, screen
// shake and colour, free animations and dust, after-images and palette
// effects, explods and helpers, the match's pauses, and the player's debug
// clipboard. They all return 0; a DestroySelf leaves the player disabled,
// which ends the state pass in the runner.
#pragma once

struct PlayerRec;
struct SCtrlRec;
struct SCtrlContext;

int SCtrlEffectApply(PlayerRec* player, SCtrlRec* controller, SCtrlContext* context);
