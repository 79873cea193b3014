// Tick-by-tick traces of players for scripted runs: one line per player and
// tick with its state, state time, action, element, position, velocity,
// control and active commands, kept as a fixture file and compared field by
// field, so a difference names its first tick, player and field.
#pragma once
#include <string>
#include <vector>

struct CommandList;
struct PlayerRec;

// The line of one player on one tick. labels: the command list with its
// labels (the character's command file as read by the command reader).
std::string StateTraceLine(int tick, const PlayerRec* player, const CommandList& labels);

// "" when the traces agree line for line and field for field (lines that
// begin with '#' are comments); else the first difference, naming the
// tick, the player and the field with both values.
std::string StateTraceCompare(const std::string& want, const std::string& got);
