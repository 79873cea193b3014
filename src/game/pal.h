// Game-side palette services over the library's palette groups.
#pragma once
#include <cstdint>

#include "lib/pal-lib.h"

// Zeroes the flag and ORs bits into word `word` (0..4). Any other word ends
// the program with "Bleh, palgrpmakeflag".
void palgrpmakeflag(PalGroupFlag* flag, uint32_t bits, int32_t word);
