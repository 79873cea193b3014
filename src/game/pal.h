// Game-side palette services over the library's palette groups.
#pragma once
#include <cstdint>

#include "lib/pal-lib.h"

// Zeroes the flag and ORs bits into word `word` (0..4). Any other word ends
// the program with "Bleh, palgrpmakeflag".
void palgrpmakeflag(PalGroupFlag* flag, uint32_t bits, int32_t word);

// The flag of system groups only (kPalGroupStage and the like, word 0).
PalGroupFlag PalSystemGroups(uint32_t bits);

// Drops every registered palette (their effects reset) and registers the
// current match's: each player's sprites under its palette group flag
// (helpers too), the stage background's under 0x100, the fight sprites and
// each side's portraits under 0x200, fightfx under 0x400 and each fight
// font's glyph image under 0x800, as far as each exists.
void PalGroupRebuild();
