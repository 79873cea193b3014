// A lone player record for tests that evaluate expressions and parameter
// blocks without a match: zero-filled, named, facing right, alive, with its
// own power gauge and in no slot of the player table, so triggers that look
// for other players find none.
#pragma once
#include <cstdint>

struct PlayerRec;

void FixturePlayerInit(PlayerRec* player, const char* name = "Tester", int32_t id = 7, int32_t stateNo = 200);
