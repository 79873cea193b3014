// Queries about players shared by triggers, controllers, the AI, the hit
// pass and the camera, and player control: the per-tick step that takes a
// player's button input into command recognition, lets a human skip the
// round intro, a pose scene or the win poses, and performs the built-in
// moves (walk, crouch and stand up, jump, air jump, guard).
//
// The player queries look at the enabled players of the player table, from
// the first to the last enabled slot.
#pragma once
#include <cstdint>

struct HitDef;
struct PlayerRec;
struct SlotArray;
struct TargetEntry;

// The nearest enemy by body distance (an attacking player's targets first),
// or null.
PlayerRec* PlayerNearestEnemyFind(PlayerRec* player);
// The n-th (from 0) enabled non-helper of the player's side that is neither
// the player nor its root, in slot order.
PlayerRec* PlayerPartnerGet(const PlayerRec* player, int32_t n);
int32_t PlayerPartnerCount(const PlayerRec* player);
// The n-th enabled non-helper of another side, neither side being 0.
PlayerRec* PlayerEnemyGet(const PlayerRec* player, int32_t n);
int32_t PlayerEnemyCount(const PlayerRec* player);
// Of the two enemy slots: n 0 the nearer (the second slot's on a tie), n 1 the
// farther (the first slot's on a tie), by facing-relative signed distance.
PlayerRec* PlayerEnemyNearGet(const PlayerRec* player, int32_t n);
PlayerRec* PlayerFindById(int32_t id);
// Life once the damage dealt but not yet taken is taken.
int32_t PlayerLifeAfterDamage(const PlayerRec* player);
int PlayerAtScreenEdge(const PlayerRec* player);
// Recomputes screenEdgeLeft and screenEdgeRight: the stage x of the screen's
// edges as seen from the player's depth, inside the stage's screen margins.
void PlayerScreenEdgesUpdate(PlayerRec* player);
// trunc(other x - player x) times the player's facing.
int32_t PlayerDistX(const PlayerRec* player, const PlayerRec* other);
// From the player's front edge to the other's nearest body edge, in the
// player's facing.
int32_t PlayerBodyDistX(const PlayerRec* player, const PlayerRec* other);
int PlayerInGuardDist(const PlayerRec* player);
int PlayerInGuardDistOf(const PlayerRec* player, const PlayerRec* attacker);
// Whether a hit definition's affectteam reaches a side's bits.
int HitDefAffectsSide(const HitDef* hitDef, int32_t side, int32_t sideBits);
int PlayerIsEnemy(const PlayerRec* player, const PlayerRec* other);

enum PlayerWidthSide : int32_t { kWidthFront = 1, kWidthBack = 2, kWidthLeft = 3, kWidthRight = 4 };
// kind 0: the body; 1 body and push extension; 2 body and edge extension;
// 3 the push extension alone; 4 the edge extension alone.
int32_t PlayerWidthGet(const PlayerRec* player, int32_t side, int32_t kind);
int PlayerAnimExist(PlayerRec* player, int32_t action);
int PlayerSelfAnimExist(PlayerRec* player, int32_t action);
int32_t PlayerLieDeadTime(const PlayerRec* player);
TargetEntry* PlayerTargetEntryFind(const SlotArray* targets, const PlayerRec* target);
// hitId -1: any.
TargetEntry* PlayerTargetFind(const SlotArray* targets, int32_t hitId);
int32_t PlayerTargetCount(const SlotArray* targets, int32_t hitId);

// One tick of the player's control; the logic tick calls it for every
// enabled player.
void PlayerControlTick(PlayerRec* player);
