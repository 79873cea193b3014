#include "game/match.h"

#include "game/game-state.h"

namespace {

constexpr int32_t kPhaseOver = 3;

// The side's wins with the round just ended, when it was not counted yet.
int32_t WinsWithThisRound(const GameState& g, int32_t side) {
  int32_t wins = g.roundsWon[side];
  if (g.roundCounted) return wins;
  if (g.roundWinner == side) return wins + 1;
  const bool draw = g.roundResult != 0 && g.roundWinner == 0;
  if (draw && g.drawGames + 1 > g.team[side - 1].maxDrawGames) return wins + 1;
  return wins;
}

}  // namespace

int32_t MatchWinningTeam() {
  if (!gGame) return 0;
  const GameState& g = *gGame;
  if (g.roundPhase < kPhaseOver) return 0;
  if (g.roundPhase == kPhaseOver && g.phaseTimer < g.fight.overHitTime) return 0;
  const bool first = WinsWithThisRound(g, 1) >= g.team[0].roundsToWin;
  const bool second = WinsWithThisRound(g, 2) >= g.team[1].roundsToWin;
  if (first && second) return g.humanSide == 1 || g.humanSide == 2 ? 3 - g.humanSide : 1;
  return first ? 1 : second ? 2 : 0;
}
