// After-images: a trail of earlier frames of a player or a projectile, each
// older frame drawn with a stronger palette effect. Trails come from one
// shared pool (GameState::afterImagePool); an owner holds at most one, and a
// trail knows the owner's pointer to it, so that every way a trail ends
// (time out, the owner stopping it, the owner going away, a round reset)
// leaves neither side pointing at the other.
#pragma once
#include <cstdint>

#include "game/effect-block.h"
#include "lib/pal-lib.h"

struct AnimPlayer;
struct PlayerRec;
struct ProjList;
struct ProjRec;
struct SlotArray;

// Frames of every trail of the shared pool.
constexpr int32_t kAfterImagePoolFrames = 60;

struct AfterImageFrame {
  int32_t sprite;  // slot in the owner's sprite archive; -1 a blank frame
  float x, y;      // stage position of the sprite's axis
  float xscale, yscale;
  int32_t flip;
  int32_t priority;
  float angle;  // 0: not rotated
  Palette pal;  // the frame's own palette over colors
  PalRgb colors[kPalTableSize];
};

struct AfterImage {
  AfterImageFrame* frames;  // owned
  int32_t capacity;
  AnimPlayer* anim;  // the animation recorded; null while free
  int32_t oldest;    // ring position of the oldest frame
  int32_t next;      // ring position the next recording goes to
  int32_t tick;      // ticks since the start
  int32_t active;    // the only test of a trail in use
  AfterImageParams params;
  AfterImage** holder;  // the owner's pointer to this trail, or null
};

// The trail zeroed with frameCount frames, each with its own palette. 1, or
// 0 (nothing left allocated) when out of memory.
int AfterImageInit(AfterImage* trail, int32_t frameCount);
// Frees the frames and zeroes the trail; a null trail is accepted.
void AfterImageRelease(AfterImage* trail);
// Starts (or restarts) the trail with the parameters, recording anim, held
// through *holder (which is set to the trail).
void AfterImageStart(AfterImage* trail, const AfterImageParams* params, AnimPlayer* anim, AfterImage** holder);
// One tick: records a frame of the animation at the axis position (x, y)
// every timegap ticks. 1 while the trail runs; 0 once it has ended (it is
// then detached) or when it is not in use.
int AfterImageRecord(AfterImage* trail, float x, float y, float xscale, float yscale, float angle, int32_t flip,
                     int advance);
// Queues the trail's frames into the owner's draw queue (or draws them at
// once without one), offset by (dx, dy), behind topPriority.
void AfterImageDraw(AfterImage* trail, int32_t dx, int32_t dy, int32_t topPriority);
// Ends the trail *holder points at, if any: inactive, unbound, and *holder
// null. Every end path goes through here.
void AfterImageDetach(AfterImage** holder);
// AfterImageTime: the tick count restarts and the time becomes time.
void AfterImageTimeSet(AfterImage* trail, int32_t time);

// The shared pool: count trails of kAfterImagePoolFrames frames each. Null
// when count is negative or memory runs out (nothing left allocated).
SlotArray* AfterImagePoolCreate(int32_t count);
// Detaches and frees every trail and the pool; a null pool is accepted.
void AfterImagePoolFree(SlotArray* pool);
// The first trail not in use, null when every trail is.
AfterImage* AfterImageFindFree(SlotArray* pool);
// Ends every trail of the pool (round reset).
void AfterImageClearAll(SlotArray* pool);
int32_t AfterImageCountActive(const SlotArray* pool);

// The trail *holder points at, else the first free trail of the shared pool
// (null when every trail is in use). Nothing is bound until the caller
// starts it.
AfterImage* AfterImageTakeFor(AfterImage** holder);

// The AfterImage controller: the player's trail, or a free one of the shared
// pool, started (or restarted) from the evaluated block for the player's
// animation. 1 started; 0 with the pool exhausted (nothing evaluated).
int PlayerAfterImageStart(PlayerRec* player, const AfterImageBlock* block);
// Ends the player's trail (helper removal, reset, destruction).
void PlayerAfterImageStop(PlayerRec* player);
// A projectile with after-image keys: a trail started from the block,
// evaluated for evaluator (the player that ran the controller), recording
// the projectile's own animation. 1 started; 0 with the pool exhausted.
int ProjAfterImageStart(ProjRec* projectile, const AfterImageBlock* block, PlayerRec* evaluator);

// The per-owner steps of the logic tick and the frame loop. The records
// return 1 while the trail runs and detach a finished one.
int PlayerAfterImageRecord(PlayerRec* player);
void PlayerAfterImageDraw(PlayerRec* player);
int ProjAfterImageRecord(ProjRec* projectile);
void ProjAfterImageDraw(ProjRec* projectile);
void ProjListAfterImagesRecord(ProjList* list);
void ProjListAfterImagesDraw(ProjList* list);
