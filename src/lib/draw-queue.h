// Between animations and the draw entry points: the deferred draw queue
// (commands in priority order, executed once per frame), the list of
// free-running effect animations, and the blit choice from flip flags and
// transparency codes.
#pragma once
#include <cstdint>
#include <type_traits>

#include "lib/anim-lib.h"

struct SlotArray;
struct SprArchive;
struct Palette;

enum DrawKind : int32_t { kDrawPlain = 1, kDrawScaled = 2, kDrawRotated = 3 };

// Scales are stored unsigned and the flip carries the mirroring; the angle
// is already multiplied by the horizontal flip sign. Execution applies the
// flip signs once, so a queued draw equals the direct one.
struct DrawCommand {
  int32_t priority;
  SprArchive* archive;
  int32_t sprite;
  Palette* palette;  // used instead of the sprite's own, or null
  int32_t x;
  int32_t y;
  int32_t kind;   // DrawKind
  int32_t trans;  // -1 or 0 none, 1 add, 2 sub, 3 add with weights
  int32_t alphaSrc;
  int32_t alphaDst;
  float xscale;
  float yscale;
  float angle;
  int32_t flip;
};
static_assert(std::is_trivially_copyable_v<DrawCommand>, "commands live in slot arrays");

struct DrawQueue {
  SlotArray* commands;  // DrawCommand, keys (0, priority)
  int32_t* order;       // slot indices in drawing order
  int32_t count;        // entries of order in use
  int32_t capacity;
  // Commands hold raw archive pointers: scale and draw at most once per clear.
  int32_t scaled;
  int32_t drawn;
};

DrawQueue* DrawQueueCreate(int32_t capacity);
void DrawQueueFree(DrawQueue* queue);
void DrawQueueClear(DrawQueue* queue);
int DrawQueueInsert(DrawQueue* queue, const DrawCommand* command);
void DrawQueueExec(const DrawCommand* command);
void DrawQueueDrawAll(DrawQueue* queue);
void DrawQueueScale(DrawQueue* queue, float factor);
// Routes animation element draws through the queue (or straight to
// execution without one). Installed when the program starts; again after a
// test replaced the sink.
void DrawQueueSinkInstall();

// Free-running effect animations.
struct AnimInstance {
  int32_t x;
  int32_t y;
  int32_t flip;
  float xscale;
  float yscale;
  AnimPlayer player;
};
static_assert(std::is_trivially_copyable_v<AnimInstance>, "instances live in slot arrays");

struct AnimInstanceList {
  SlotArray* instances;  // AnimInstance, key1 the group mask, key2 0
};

AnimInstanceList* AnimListCreate(int32_t capacity);
void AnimListFree(AnimInstanceList* list);
int32_t AnimListAdd(AnimInstanceList* list, AnimSet* set, SprArchive* archive, int32_t key1, int32_t key2, int32_t x,
                    int32_t y, int32_t flip, int32_t transOverride);
void AnimListMaskSet(AnimInstanceList* list, int32_t slot, int32_t mask);
void AnimListRemove(AnimInstanceList* list, int32_t slot);
void AnimListClear(AnimInstanceList* list);
void AnimListTick(AnimInstanceList* list);
void AnimListTickMask(AnimInstanceList* list, int32_t mask);
void AnimListDraw(AnimInstanceList* list, int32_t dx, int32_t dy);
void AnimListDrawMask(AnimInstanceList* list, int32_t mask, int32_t dx, int32_t dy);
void AnimListDrawMaskScaled(AnimInstanceList* list, int32_t mask, int32_t dx, int32_t dy, float factor);

// Blit choice.
int32_t SprBlitFlipCombine(int32_t a, int32_t b);
void SprBlitPlain(SprArchive* archive, int32_t sprite, int32_t x, int32_t y, int32_t flip, int32_t trans,
                  int32_t alphaSrc, int32_t alphaDst);
void SprBlitScaled(SprArchive* archive, int32_t sprite, int32_t x, int32_t y, float xscale, float yscale,
                   int32_t trans, int32_t alphaSrc, int32_t alphaDst);
void SprBlitRotated(SprArchive* archive, int32_t sprite, int32_t x, int32_t y, float angle, float xscale,
                    float yscale, float postX, float postY, int32_t trans, int32_t alphaSrc, int32_t alphaDst);
