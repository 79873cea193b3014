// Helpers: extra players a character creates, linked to their parent and
// root. These are the links and the removal other modules need.
#pragma once
#include <cstdint>

struct PlayerRec;

// The parent while it still has the id recorded at spawn time, else null.
PlayerRec* HelperGetParent(PlayerRec* player);
// The root of a helper; null for a non-helper.
PlayerRec* HelperGetRoot(PlayerRec* player);
// Enabled helpers whose root is the player or the player's root, with
// helperId id (0: any): how many, and the first in slot order (or null).
int32_t HelperCount(PlayerRec* player, int32_t id);
PlayerRec* HelperFind(PlayerRec* player, int32_t id);
// Takes a helper out of the match; nothing for a non-helper.
void HelperRemove(PlayerRec* player);
