// A player's projectiles. Only what the triggers count exists so far: the
// list, the leading fields of a projectile and the counts; building, moving
// and drawing projectiles come with the projectiles themselves.
#pragma once
#include <cstdint>

struct AnimSet;
struct SlotArray;
struct SprArchive;

enum ProjState : int32_t { kProjFlying = 1, kProjRemoving = 2, kProjCancelled = 3, kProjHit = 4 };

struct ProjRec {
  int32_t id;     // projid
  int32_t state;  // ProjState; anything else goes at the next tick
};

// One per player, owned by the player record.
struct ProjList {
  SlotArray* projectiles;  // ProjRec, in slot order
  AnimSet* anims;
  SprArchive* sprites;
};

// Projectiles in the flying state; 0 without a list.
int32_t ProjListCount(const ProjList* list);
// Flying projectiles with that id; 0 without a list.
int32_t ProjListCountId(const ProjList* list, int32_t id);
