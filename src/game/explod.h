// Explods: free-standing animations, sprites and texts in fixed pools. Only
// what the triggers count exists so far: the pool, the leading fields of an
// explod and the count by owner and ID; the rest comes with the explods.
// Hit sparks and the removal of get-hit explods are recording stand-ins
// until then: they note their arguments, which tests read back.
#pragma once
#include <cstdint>

struct ExplodRec {
  int32_t inUse;
  int32_t kind;    // 1 animation, 2 sprite, 3 text
  int32_t hidden;  // the pool's draw pass skips it
  int32_t owner;   // id of the owning player, 0 for screen elements
  int32_t id;      // the explod ID
};

struct ExplodPool {
  ExplodRec* slots;
  int32_t capacity;
  int32_t count;  // slots in use
};

// Explods in use of the owner with that ID (-1 any); 0 without a pool.
int32_t ExplodCountById(const ExplodPool* pool, int32_t ownerId, int32_t id);

// The match's two pools, made when the fight definition is read: the
// characters' pool (explodmax slots, animations drawn through the shared
// effect draw queue) into GameState::explods and the screen elements'
// "sysexplods" (sysexplodmax slots, drawn directly) into sysExplods.
// 1 both made; 0 the characters' pool could not be made; -1 sysexplods
// could not be made. Until the explods themselves exist it makes nothing.
int ExplodPoolsMake();
// Frees both pools and clears the pointers; nothing for a pool not made.
void ExplodPoolsFree();
struct PlayerRec;

// Removes the owner's explods marked removeongethit.
void ExplodRemoveOnGetHit(ExplodPool* pool, int32_t ownerId);
// A hit or guard spark of player (spark number -2: the player's constant)
// at stage position (x, y); flip bit 0 horizontal, bit 1 vertical. The
// explod slot, or -1 when no spark was made.
int32_t PlayerSparkAdd(PlayerRec* player, int32_t sparkNo, int32_t x, int32_t y, int32_t fromPlayer, int32_t flip,
                       int32_t guard);

// What the stand-ins were called with, oldest first; the log keeps the last
// kExplodCallLogMax calls of each kind.
struct SparkCall {
  int32_t playerId;
  int32_t sparkNo;
  int32_t x, y;
  int32_t fromPlayer;
  int32_t flip;
  int32_t guard;
};
struct GetHitRemoveCall {
  const ExplodPool* pool;
  int32_t ownerId;
};
constexpr int32_t kExplodCallLogMax = 32;
struct ExplodCallLog {
  SparkCall sparks[kExplodCallLogMax];
  int32_t sparkCount;
  GetHitRemoveCall removals[kExplodCallLogMax];
  int32_t removalCount;
};
const ExplodCallLog& ExplodCallLogGet();
void ExplodCallLogClear();
