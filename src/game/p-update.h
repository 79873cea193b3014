// Per-player bookkeeping: the start-of-round reset, enabling player slots,
// and the setters for state, power, facing and animation action that every
// controller and the state runner go through.
#pragma once
#include <cstdint>

struct PlayerRec;

void PlayerReset(PlayerRec* player);
void PlayerEnableSet(int32_t slot, int32_t enabled);
// 1 when the state exists; the change is made either way.
int PlayerStateSet(PlayerRec* player, int32_t stateNo);
void PlayerPowerSet(PlayerRec* player, int32_t power);
// Reverses the facing; the command buffer's forward and back follow it.
void PlayerTurn(PlayerRec* player);
// Binds the animation player to the character's own set (unless another
// character's animations are in force, for PlayerActionSet) and starts the
// action from time 0.
void PlayerActionSet(PlayerRec* player, int32_t action);
void PlayerOwnActionSet(PlayerRec* player, int32_t action);
// Removes every target except the one whose target is except (may be null);
// a held target that is not a helper leaves its custom states for 5050.
void PlayerTargetsDrop(PlayerRec* player, PlayerRec* except);
