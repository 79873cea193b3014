// What the files of the player update share among themselves.
#pragma once
#include <cstdint>

#include "game/game-state.h"
#include "game/p-make.h"

namespace pupdate {

constexpr int32_t kStateTypeStand = 1, kStateTypeCrouch = 2, kStateTypeAir = 3, kStateTypeLie = 4;
constexpr int32_t kMoveIdle = 0, kMoveAttack = 1, kMoveHit = 2;
constexpr int32_t kHelperTypePlayer = 1;

inline int32_t ConstInt(const PlayerRec* p, int32_t index) { return p->consts.v[index].i; }
inline float ConstFloat(const PlayerRec* p, int32_t index) { return p->consts.v[index].f; }

// A dead player in the dying-players-leave mode (the "m" gametype rule)
// is left where it lies: no bounds hold it.
inline bool LeavesWhenDead(const PlayerRec* p) { return gGame && gGame->gameTypeRule == 1 && !p->alive; }

// A helper that does not stand in for a player.
inline bool PlainHelper(const PlayerRec* p) { return p->isHelper && p->helperType != kHelperTypePlayer; }

}  // namespace pupdate
