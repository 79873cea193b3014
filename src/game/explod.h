// Explods: free-standing animations, sprites and texts with their own
// position, motion, binding, life time, scale, transparency and clip window,
// kept in fixed pools of slots. The characters' pool takes the Explod
// controller's explods, hit sparks and dust, and draws its animations
// through the shared effect draw queue; "sysexplods" takes the screen
// elements and draws them directly.
#pragma once
#include <cstdint>

#include "lib/anim-lib.h"

struct AnimSet;
struct DrawQueue;
struct ExplodBlock;
struct Font;
struct PlayerRec;
struct SCtrlContext;
struct SprArchive;

enum ExplodKind : int32_t { kExplodAnim = 1, kExplodSprite = 2, kExplodText = 3 };
constexpr int32_t kExplodTextMax = 47;  // characters a text explod keeps

// What an explod's position follows while its bind time runs.
enum ExplodBindKind : int32_t {
  kExplodBindNone = 0,
  kExplodBindPlayer = 1,  // a player's screen position (screen coordinates)
  kExplodBindCamera = 2,  // the camera's integer position (stage coordinates)
};

struct ExplodRec {
  int32_t inUse;
  int32_t kind;    // ExplodKind
  int32_t hidden;  // the pool's draw pass skips it
  int32_t owner;   // id of the owning player, 0 for sparks, dust and screen elements
  int32_t id;      // the explod ID
  float posX, posY;  // stage coordinates (camera-relative) or screen coordinates
  float velX, velY;
  float accelX, accelY;
  int32_t baseX, baseY;  // the position relative to what it is bound to
  int32_t pauseMoveTime, superMoveTime;
  int32_t age;         // ticks lived
  int32_t removeTime;  // the age at which it goes, -1 never
  float scaleX, scaleY;
  // A player is held by slot and by the id it had when the explod was bound
  // to it; a slot whose id no longer matches ends the binding.
  int32_t bindKind;  // ExplodBindKind
  int32_t bindSlot;
  int32_t bindPlayerId;
  int32_t posType;
  int32_t bindTime;  // ticks it still follows, -1 forever, 0 not bound
  int32_t layer;     // 0 normal, 2 on top
  int32_t flip;      // bit 0 horizontal, bit 1 vertical
  int32_t stageCoords;
  int32_t shakes;       // moves with the screen shake
  int32_t shadowColor;  // 0 none, -1 the stage's, else 5:6:5
  int32_t removeOnGetHit;
  int32_t ignoreHitPause;
  AnimPlayer anim;  // kept while the slot is reused
  int32_t trans;    // -1 the animation's own
  int32_t alphaSrc, alphaDst;
  SprArchive* sprites;  // kind 2
  int32_t sprite;       // slot in sprites, -1 none
  Font* font;           // kind 3
  int32_t bank;
  int32_t align;  // 1 left, 0 centre, -1 right
  char text[kExplodTextMax + 1];
  int32_t clipLeft, clipRight, clipTop, clipBottom;  // -1: no clip window
};

// Which of the match's pools a refused spawn is named after in the status log.
enum ExplodPoolRole : int32_t { kExplodPoolCharacters = 0, kExplodPoolScreen = 1 };

struct ExplodPool {
  ExplodRec* slots;
  int32_t capacity;
  int32_t count;     // slots in use
  DrawQueue* queue;  // where non-top animations draw, or null
  int32_t role;      // ExplodPoolRole
};

// ---- Pools ----

// Null when there is no memory (or capacity is below 0).
ExplodPool* ExplodPoolCreate(int32_t capacity, DrawQueue* queue, int32_t role = kExplodPoolCharacters);
void ExplodPoolFree(ExplodPool* pool);
// The match's two pools, made at start-up and when the fight definition is read (again:
// any pools made before are freed first): the characters' pool (explodmax
// slots, animations through the shared effect draw queue) into
// GameState::explods and "sysexplods" (sysexplodmax slots, drawn directly)
// into sysExplods. 1 both made; 0 the characters' pool could not be made;
// -1 sysexplods could not be made. No message: the caller writes it.
int ExplodPoolsMake();
// Frees both pools and clears the pointers; nothing for a pool not made.
void ExplodPoolsFree();
// Every slot free, count 0.
void ExplodPoolClear(ExplodPool* pool);

// ---- Slots ----

// The slot prepared for a new explod: zeroed except its animation player,
// which loses its set, sprites, priority and queue; in use, scale 1, sprite
// -1, trans -1, alpha 256 and 0, no clip window.
void ExplodReset(ExplodRec* explod);
// Takes the first free slot (reset, in use, counted): its index, or -1 when
// the pool is full; the first refusal of a round is named in the status log
// with the pool's size and the player (may be null).
int32_t ExplodSlotTake(ExplodPool* pool, const PlayerRec* by = nullptr);
// A slot of kind 1 playing action from time 0 of set with sprites, or -1
// when the action is missing (nothing noted) or the pool is full.
int32_t ExplodAddAnim(ExplodPool* pool, int32_t action, AnimSet* set, SprArchive* sprites,
                      const PlayerRec* by = nullptr);
// A sprite explod (kind 2) of slot sprite in sprites, or a text explod
// (kind 3) of the text cut to 47 characters, drawn with font, colour bank
// and alignment (1 left, 0 centre, -1 right): the slot, or -1 when the pool
// is full. The screen elements fill in the rest.
int32_t ExplodAddSprite(ExplodPool* pool, SprArchive* sprites, int32_t sprite);
int32_t ExplodAddText(ExplodPool* pool, Font* font, int32_t bank, int32_t align, const char* text);
// Frees one slot (nothing for a free one or an index outside the pool).
void ExplodRemove(ExplodPool* pool, int32_t slot);

// ---- The controllers ----

// Explod: a new explod of the player from the block; nothing when the
// action is missing or the pool is full.
void ExplodSCtrlAdd(PlayerRec* player, const ExplodBlock* block, SCtrlContext* context);
// ModifyExplod: every explod of the player with the block's ID (-1 any)
// changes as the block names.
void ExplodSCtrlModify(PlayerRec* player, const ExplodBlock* block, SCtrlContext* context);
// Evaluates an Explod or ModifyExplod block for player into slot of pool;
// with modify, values the block does not give are left alone.
void ExplodApply(PlayerRec* player, ExplodPool* pool, int32_t slot, const ExplodBlock* block, SCtrlContext* context,
                 int modify);

// ---- By owner ----

// Explods in use of the owner with that ID (-1 any); 0 without a pool.
int32_t ExplodCountById(const ExplodPool* pool, int32_t ownerId, int32_t id);
// Removes the owner's explods with that ID (-1 any).
void ExplodRemoveById(ExplodPool* pool, int32_t ownerId, int32_t id);
// Removes the owner's explods marked removeongethit.
void ExplodRemoveOnGetHit(ExplodPool* pool, int32_t ownerId);
// The bind time of the owner's explods with that ID (-1 any) becomes time.
void ExplodBindTimeSet(ExplodPool* pool, int32_t ownerId, int32_t id, int32_t time);

// ---- Per tick ----

// One tick of one slot: frozen by a pause or the owner's hit pause, removed
// at its remove time, animated, moved, bound, aged.
void ExplodUpdate(ExplodPool* pool, int32_t slot);
void ExplodPoolUpdate(ExplodPool* pool);

// ---- Drawing ----

// One slot at its screen position into the current target (or the draw
// queue for animations that draw through one).
void ExplodDraw(ExplodPool* pool, int32_t slot);
// Every visible slot of the layer (0, 1 or 2; -1 every layer), in slot order.
void ExplodPoolDraw(ExplodPool* pool, int32_t layer);
// Reflections and shadows of the slots with a shadow colour, with shadows on.
void ExplodPoolDrawShadows(ExplodPool* pool);

// ---- Sparks ----

// A hit or guard spark of player in the characters' pool at stage position
// (x, y): spark number -2 is the player's guard or hit spark constant, -1
// none; fromPlayer takes the action from the player's character, else from
// the fightfx animations; flip bit 0 horizontal, bit 1 vertical. Drawn on
// top, played once (an endless action stays), moving through pauses. The
// explod slot, or -1 when no spark was made.
int32_t PlayerSparkAdd(PlayerRec* player, int32_t sparkNo, int32_t x, int32_t y, int32_t fromPlayer, int32_t flip,
                       int32_t guard);

// ---- What sparks and get-hit removals were asked, for the hit pass's tests ----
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
