// A fixture character that spawns everything it can: Brakka's files with a
// states file of its own, in which the player (special state -3) and every
// helper it makes (state 3000) start an explod, a projectile, a helper and
// an after-image on every tick while the root player's var(59) is 0. Its
// helpers destroy themselves after 20 ticks, its explods go after 30, its
// projectiles fly off the screen or end after 60 ticks; the projectiles and
// helpers hit for no damage. Shared by the pool test and the benchmark.
#pragma once
#include <string>
#include <utility>
#include <vector>

// The files to write into a duel's copy of the content (DuelOptions::files)
// and the character's place there. lasting: nothing the flood makes ever
// ends (explods without a remove time, projectiles standing where they
// start without a remove time, helpers that stay), so that its pools stay
// full for good.
std::vector<std::pair<std::string, std::string>> SpawnFloodFiles(bool lasting = false);
inline const char* SpawnFloodFolder() { return "chars/brakka/"; }
inline const char* SpawnFloodDef() { return "flood.def"; }
// The variable of the root player that stops the flood when not 0.
constexpr int kSpawnFloodStopVar = 59;
