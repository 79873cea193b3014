// Helpers: extra players a character creates, linked to their parent and
// root. These are the links and the removal other modules need.
#pragma once

struct PlayerRec;

// The parent while it still has the id recorded at spawn time, else null.
PlayerRec* HelperGetParent(PlayerRec* player);
// The root of a helper; null for a non-helper.
PlayerRec* HelperGetRoot(PlayerRec* player);
// Takes a helper out of the match; nothing for a non-helper.
void HelperRemove(PlayerRec* player);
