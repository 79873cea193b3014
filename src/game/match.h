// Match and round set-up and the queries on who won. Only the match-winner
// query exists so far; the set-up comes with the round issue.
#pragma once
#include <cstdint>

// The side that has won the match (1 or 2), 0 while undecided: the round
// just ended counts once it is over and life can no longer change.
int32_t MatchWinningTeam();
