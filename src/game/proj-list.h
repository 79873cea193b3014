// A player's projectiles: the list the Projectile controller adds to, the
// logic tick moves and ends, the hit pass tests against players and against
// each other, and the frame loop draws with their shadows and, for
// debugging, their collision boxes.
#pragma once
#include <cstdint>

#include "game/hitdef.h"
#include "game/spawn-block.h"
#include "lib/anim-lib.h"

struct AfterImage;
struct PlayerRec;
struct SlotArray;
struct SprArchive;

struct ProjRec {
  int32_t id;     // projid
  int32_t state;  // ProjState; anything else goes at the next tick
  int32_t teamSide;
  int32_t priority;  // lowered by clashes
  int32_t hitAction, removeAction, cancelAction;  // -1 none
  int32_t hits;       // hits left
  int32_t age;        // ticks lived while not held
  int32_t stateTime;  // ticks in the current state
  int32_t hold;       // ticks frozen after a contact
  int32_t missTimer;  // ticks until it may hit again
  int32_t missTime;   // what a contact loads into missTimer
  int32_t facing;
  int32_t removeFlag;
  int32_t removeTime;   // -1 without end
  int32_t shadowColor;  // 5:6:5, -1 the stage's, 0 none
  float pos[3];
  float depthScale;
  float scaleX, scaleY;
  int32_t screenX, screenY;
  float vel[2];
  float remVel[2];
  float velMul[2];
  float accel[2];
  int32_t edgeBound;
  int32_t stageBoundLeft;
  int32_t heightBoundLow;
  int32_t stageBoundRight;
  int32_t heightBoundHigh;
  HitDef hitDef;
  // Owned by the record: held by value, so a reused slot or a freed list
  // has nothing of its own to release.
  AnimPlayer anim;
  int32_t sprPriority;
  int32_t pausedThisTick;
  int32_t pauseMoveTime, superMoveTime;
  AfterImage* afterImage;  // a trail of the shared pool, or null
  // What a hit of this tick's pass left for the pass's bookkeeping step.
  int32_t hitThisPass;
  int32_t postHitHold;
  int32_t postHitMissTimer;
};

// One per player, owned by the player record. The animations are the
// character's, the sprites the owner's projectile clone (both null for an
// empty helper-pool record).
struct ProjList {
  SlotArray* projectiles;  // ProjRec, in slot order
  AnimSet* anims;
  SprArchive* sprites;
  // A refused spawn was logged since the list was last cleared (a round).
  int32_t fullNoted;
};

// Null when the list cannot be made.
ProjList* ProjListCreate(int32_t capacity, AnimSet* anims, SprArchive* sprites);
void ProjListFree(ProjList* list);
// Stores the template in a free slot and starts its animation (action) from
// the list's animations and sprites, drawn through the owner's draw queue.
// The slot index, or -1 when the list is full (the first refusal since the
// list was last cleared writes a line to the status log).
int32_t ProjListAdd(PlayerRec* owner, ProjList* list, const ProjTemplate* projectile, int32_t action);
// Stops the projectile's after-image and frees the slot. A slot outside the
// list ends the program.
void ProjListRemove(ProjList* list, int32_t slot);
// Every projectile removed (a player's reset, the round reset), their
// trails detached.
void ProjListClear(ProjList* list);
// The projectile in a used slot, else null.
ProjRec* ProjListAt(const ProjList* list, int32_t slot);
// Projectiles in the flying state; 0 without a list.
int32_t ProjListCount(const ProjList* list);
// Flying projectiles with that id; 0 without a list.
int32_t ProjListCountId(const ProjList* list, int32_t id);

// One tick of every projectile, in slot order: pauses and hold, flight and
// bounds, the end states' actions, the animation. Nothing without a list.
void ProjListTick(ProjList* list);
// Depth scale and screen position of every live projectile.
void ProjListSetScreenPos(ProjList* list);
// The live projectiles through their animations (the owner's draw queue).
void ProjListDraw(ProjList* list);
// Their reflections and shadows under the stage's settings, drawn at once;
// nothing while the configuration's shadows are off.
void ProjListDrawShadows(ProjList* list);
// Debug display: every projectile's collision boxes in red, positions
// multiplied by scale (2 in the 640x480 display mode).
void ProjListDrawClsn(ProjList* list, float scale);
// A projectile's depth scale under the stage's scaling (divisor botz - topz,
// unlike a player's); 1 without a depth range or for a scale that is not
// finite and above 0.
double ProjDepthScale(const ProjRec* projectile);
