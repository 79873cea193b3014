// The hit, target and binding controllers: they arm and shape the running
// player's attacks, adjust how it takes hits, act on the players it has hit
// (its targets) and bind helpers to their parent or root. They only set the
// records the hit pass and the player update read; none of them ends the
// state pass.
#pragma once

struct PlayerRec;
struct SCtrlRec;
struct SCtrlContext;

int SCtrlHitApply(PlayerRec* player, SCtrlRec* controller, SCtrlContext* context);
