// A stand-in for the per-tick player update and the logic tick around it,
// for scripted runs of whole characters before the update exists. It does
// exactly the steps the basic states (standing, walking, crouching, jumping,
// air jumping, landing) need, in the update's order: player control, the
// special states, the current state re-run while it changes state, the
// air-jump count on entering the jump, velocity into position, standing and
// crouching friction, air gravity with the landing into state 52, the state
// time and the animation tick. Nothing else of the update happens: no hit
// pause, no get-hit bookkeeping, no drawing resets, no bounds, no camera.
#pragma once

struct PlayerRec;

// One player's update.
void StandInPlayerUpdate(PlayerRec* player);
// One logic tick of every enabled player: nearest enemies, player control,
// the updates, the animations; then the game tick moves on.
void StandInLogicTick();
