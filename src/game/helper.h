// Helpers: extra players a character creates, linked to their parent and
// root. These are the links and the removal other modules need.
#pragma once
#include <cstdint>

struct HelperBlock;
struct PlayerRec;
struct SCtrlContext;

// The Helper controller: fills the first free helper record from slot 5 up
// as the parent's helper and enables it for the current tick. Null (and
// nothing changed) when every helper slot is taken; the first refusal of a
// round is named in the status log.
PlayerRec* HelperSpawn(PlayerRec* parent, const HelperBlock* block, SCtrlContext* context);

// The parent while it still has the id recorded at spawn time, else null.
PlayerRec* HelperGetParent(PlayerRec* player);
// The root of a helper; null for a non-helper.
PlayerRec* HelperGetRoot(PlayerRec* player);
// Enabled helpers whose root is the player or the player's root, with
// helperId id (0: any): how many, and the first in slot order (or null).
int32_t HelperCount(PlayerRec* player, int32_t id);
PlayerRec* HelperFind(PlayerRec* player, int32_t id);
// DestroySelf: takes a helper out of the match (its targets, the players
// bound to it, its after-image trail and palette entries let go, its slot
// disabled); nothing for a non-helper. Its explods stay.
void HelperRemove(PlayerRec* player);
