// The match's round bookkeeping that players and the hit pass feed: the
// round-win icons and whether a side is still untouched.
#pragma once
#include <cstdint>

// 1 when no enabled non-helper player of the side has lost any life.
int RoundTeamIsPerfect(int32_t side);
