// Per-player bookkeeping: the start-of-round reset, enabling player slots,
// the setters for state, life, power, facing and animation action that
// every controller and the state runner go through, and the per-tick update
// of one player with its bindings, bounds and screen position.
#pragma once
#include <cstdint>

struct HitDef;
struct HitOverride;
struct PlayerRec;

void PlayerReset(PlayerRec* player);
// The defence multiplier a player's constants give: 100 / data.defence, or
// 1.0 when data.defence is 0 or less.
float PlayerDefenceMulBase(const PlayerRec* player);
void PlayerEnableSet(int32_t slot, int32_t enabled);
// 1 when the state exists; the change is made either way.
int PlayerStateSet(PlayerRec* player, int32_t stateNo);
// Ignored once the round is over (round phases 3 and 4); otherwise the
// side's shared gauge becomes power clamped to 0..powerMax.
void PlayerPowerSet(PlayerRec* player, int32_t power);
// The side's shared power (the gauge PlayerPowerSet writes).
int32_t PlayerPowerGet(const PlayerRec* player);
// Life clamped to 0..lifeMax. Nothing happens to a live player once the
// round's over phase has lasted the fight screen's over hit time. A helper
// that is not a player-type helper keeps at least 1; a fighter dropping to 0
// during the fight records the KO for the round's win icons.
void PlayerLifeSet(PlayerRec* player, int32_t life);
// The clamp and the over-phase rule only.
void PlayerLifeSetPlain(PlayerRec* player, int32_t life);
// Turns to face enemy when it lies behind, while the player has control or
// the round is over; the turning action (5 standing, 6 crouching) is
// selected in the animation player without a warning.
void PlayerAutoTurn(PlayerRec* player, const PlayerRec* enemy);
// Reverses the facing; the command buffer's forward and back follow it.
void PlayerTurn(PlayerRec* player);
// Binds the animation player to the character's own set (unless another
// character's animations are in force, for PlayerActionSet) and starts the
// action from time 0.
void PlayerActionSet(PlayerRec* player, int32_t action);
void PlayerOwnActionSet(PlayerRec* player, int32_t action);
// The same binding, then the action fast-forwarded to element elem (from
// 1). When that element cannot be reached the action alone starts, with a
// warning either way.
void PlayerActionElemSet(PlayerRec* player, int32_t action, int32_t elem);
void PlayerOwnActionElemSet(PlayerRec* player, int32_t action, int32_t elem);

// ---- The collision and hit pass (p-update-hit.cpp) ----
//
// Once per logic tick, after the updates and the bindings: players pushed
// apart, reversals, which attacks connect (with the priority rule for
// trades), hits and guards applied, attacks against projectiles,
// projectiles against players, projectile clashes, and the push once more.
// Damage is not taken here: it waits as the defender's pending damage for
// its next update.

void PlayerCollideAll();
// Pushes one overlapping pair apart (p the earlier in the pass).
void PlayerPush(PlayerRec* p, PlayerRec* q);
// 1 when the attacker's hit definition may hit the defender now; notes the
// juggle cost of the pair beside the defender's check for the attacker.
int PlayerHitCheck(PlayerRec* attacker, PlayerRec* defender);
// Decides guard or hit and applies it.
void PlayerHitApply(PlayerRec* attacker, PlayerRec* defender);
// The defender's reaction to a hit, a reversal or a projectile's hit from
// source (x, y, z) in direction dir; override is the defender's overriding
// slot or null. 1 when the hit took effect.
int PlayerHitReact(PlayerRec* attacker, PlayerRec* defender, const HitDef* hitDef, float x, float y, float z,
                   int32_t dir, int32_t ko, const HitOverride* override);
// The defender's reaction to a guarded hit. 1.
int PlayerGuardReact(PlayerRec* attacker, PlayerRec* defender, const HitDef* hitDef, int32_t dir);
// 1 when the reverser's ReversalDef catches the attacker's hit definition.
int PlayerReversalCheck(PlayerRec* reverser, PlayerRec* attacker);
void PlayerReversalApply(PlayerRec* reverser, PlayerRec* attacker);
// p's attack against q's projectiles.
void PlayerAttackProjectiles(PlayerRec* p, PlayerRec* q);
// The owner's projectiles against the defender.
void PlayerProjectilesHit(PlayerRec* owner, PlayerRec* defender);
// Life + (-damage): a loss is scaled by the defence multiplier unless
// absolute (a loss of 1 or more never scales to 0); without kill the life
// stays at least 1. Formed in 64 bits, so any script value is safe.
void PlayerDamageApply(PlayerRec* player, int64_t damage, int32_t kill, int32_t absolute);
// Removes every target except the one whose target is except (may be null);
// a held target that is not a helper leaves its custom states for 5050.
// Entries whose target is gone are removed without touching the record.
void PlayerTargetsDrop(PlayerRec* player, PlayerRec* except);
// The player enters owner's states: owner's custom state set and its owner
// when owner is in one, else owner's own set with owner as the owner;
// owner's command list, and owner's animation override or, without one, the
// set owner's animation player plays.
void PlayerCustomStateEnter(PlayerRec* player, PlayerRec* owner);

// One tick of one player: hit pause, hit overrides, the special states and
// the state loop, get-hit bookkeeping, the built-in state rules, motion and
// physics, the KO, timers, stage bounds, the camera and the screen position,
// and the targets it holds bound. A frozen player is skipped.
void PlayerUpdate(PlayerRec* player);
// Applies the player's binding to another player (after every update of the
// tick), while its bind time is not 0.
void PlayerUpdateBindTo(PlayerRec* player);
// Keeps pos x inside the screen as seen from the player's depth, with its
// Width edge extensions and a margin of 1 in the air and 2 lying; updates
// screenEdgeLeft and screenEdgeRight.
void PlayerScreenBoundClamp(PlayerRec* player);
// Keeps pos x and z inside the stage's player bounds.
void PlayerStageBoundClamp(PlayerRec* player);
// Brings depthScale, screenX and screenY up to date (and the screen-bound
// clamp when screenBound is set). Recomputes only when the truncated
// position, the camera, the draw z offset or the draw offset changed.
void PlayerScreenPosUpdate(PlayerRec* player);
