// Match and round set-up: loading both teams' players with the team
// balance, resetting the round state and every player at a round's start,
// bringing in the next team member or survival opponent between rounds,
// the small portraits of turns teams, the debug reload of a whole match,
// the queries on who won, and the optional match-result log.
#pragma once
#include <cstdint>

// Prepares a match once the stage is loaded: the kept variables of the
// computer side, both sides' players (turn order from held keys), the team
// balance, power, the first round and the round state. A side that cannot
// be loaded ends the program with the collected error text.
void MatchSetup();
// The round's start: the round state, the timer, every player reset into
// state 5900 (AI flag and level, power and, when life carries over, life
// kept), maximum life from the Life option and the team's life scale, the
// start positions, the life ratios, the command-line overrides, the camera
// and the round-wide effects.
void RoundReset();
// Between rounds of one match: the next round number, the next entry of
// each side that did not win (its members at full life), the next survival
// opponent, then RoundReset.
void RoundNext();
// Players 1-4 on the stage's start positions and facings, at rest.
void PlayersToStart();

// The portraits of the turns teams' entries, for the waiting members of the
// fight screen: from each entry's first member's sprite file, only the
// sprite the fight screen's teammate face names. A missing definition or
// sprite leaves the portrait empty. Always 1.
int MatchPortraitsLoad();
void MatchPortraitsFree();

// The debug reload: "Loading" on a cleared screen, everything of the match
// released (the character cache flushed, so characters are read from disk
// again), the stage and portraits loaded again, the music started and the
// match set up. 1 ok; 0 when the stage cannot be loaded again (the reason
// in the game error text).
int MatchReload();

// The side that won the round just decided (1 or 2), 0 for a draw or no
// result yet.
int32_t RoundWinnerGet();
// The side that has won the match (1 or 2), 0 while undecided: the round
// just ended counts once it is over and life can no longer change.
int32_t MatchWinningTeam();

// The match-result log, when it is enabled: the file is created empty once
// at start-up, and every write appends to it. A file that cannot be opened
// is skipped silently.
void MatchLogCreate();
// Before a match is loaded: the match number, the match count, each
// team's entries with their members' display names, and the stage.
void MatchLogHeader();
// After a round: the winner, the time left in counts ("-1.00" with no time
// limit), and each existing player's name, life and power.
void MatchLogRound();
