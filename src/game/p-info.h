// Queries about players shared by triggers, controllers, the AI and the
// hit pass.
#pragma once
#include <cstdint>

struct PlayerRec;

// trunc(other x - player x) times the player's facing.
int32_t PlayerDistX(const PlayerRec* player, const PlayerRec* other);
