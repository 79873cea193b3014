/*
 * Collects draw commands by priority and replays them later, keeps lists of animation instances,
 * and picks the sprite routine for each flip, blend and scale. Animation elements arrive through
 * an installed sink, which queues them or, without a queue, draws them at once. A queue runs in
 * cycles of clear, inserts, at most one scaling and one draw, an order that debug builds assert.
 * Commands stay put in a slot array while a separate list of slot numbers is kept sorted, so an
 * insert moves only integers.
 */
#include "lib/draw-queue.h"

#include <cstring>

#include "lib/array.h"
#include "lib/spr-draw.h"
#include "lib/spr-lib.h"
#include "lib/util.h"

namespace {

DrawCommand* CommandAt(DrawQueue* queue, int32_t slot) { return ArrayOf<DrawCommand>::At(queue->commands, slot); }

bool SlotUsed(const SlotArray* array, int32_t slot) { return array->slots[slot].used != 0; }

void Sink(DrawQueue* queue, const AnimDrawItem& item) {
  // Values are matched to the command's members by position, so a change in their order must be
  // made here too. The null is the palette: the archive keeps the one it has.
  const DrawCommand command{item.priority, item.archive, item.sprite, nullptr,      item.x,
                            item.y,        item.kind,    item.trans,  item.alphaSrc, item.alphaDst,
                            item.xscale,   item.yscale,  item.angle,  item.flip};
  if (queue) {
    DrawQueueInsert(queue, &command);
  } else {
    DrawQueueExec(&command);
  }
}

// Every used instance (whose mask shares a bit with mask, when given).
template <class Visit>
void ForEachInstance(AnimInstanceList* list, const int32_t* mask, Visit visit) {
  if (!list || !list->instances) return;
  SlotArray* array = list->instances;
  // Walks the whole capacity rather than a count, because removals leave holes. Testing each slot
  // as it is reached also lets the visitor remove the one it was given.
  for (int32_t slot = 0; slot < array->capacity; ++slot) {
    if (!SlotUsed(array, slot)) continue;
    // The first key holds the instance's mask bits. A mask of 6 visits instances marked 2 or 4 and
    // skips one marked 1.
    if (mask && !(array->slots[slot].key1 & *mask)) continue;
    visit(slot, ArrayOf<AnimInstance>::At(array, slot));
  }
}

void TickWhere(AnimInstanceList* list, const int32_t* mask) {
  ForEachInstance(list, mask, [list](int32_t slot, AnimInstance* inst) {
    // A nonzero tick result ends the instance, and its slot number must not be used for it
    // afterwards.
    if (AnimPlayerTick(&inst->player)) ArrayRemove(list->instances, slot);
  });
}

}  // namespace

// Draw queue.

DrawQueue* DrawQueueCreate(int32_t capacity) {
  if (capacity < 0) return nullptr;
  DrawQueue* queue = static_cast<DrawQueue*>(UtilCalloc(1, sizeof(DrawQueue)));
  if (!queue) return nullptr;
  queue->commands = ArrayOf<DrawCommand>::Create(capacity);
  // At least one element is requested, because a zero-sized allocation may return null and look
  // like a failure.
  queue->order = static_cast<int32_t*>(UtilCalloc(capacity > 0 ? capacity : 1, sizeof(int32_t)));
  if (!queue->commands || !queue->order) {
    if (!queue->commands) UtilErrorTextSet("Out of memory.");
    // Releases whichever of the two allocations succeeded, along with the queue itself.
    DrawQueueFree(queue);
    return nullptr;
  }
  queue->capacity = capacity;
  return queue;
}

void DrawQueueFree(DrawQueue* queue) {
  if (!queue) return;
  ArrayFree(queue->commands);
  UtilFree(queue->order);
  UtilFree(queue);
}

void DrawQueueClear(DrawQueue* queue) {
  // The commands and the order count must be emptied together, or the order list would name slots
  // no longer in use. Resetting the two flags permits the next scaling and draw.
  ArrayClear(queue->commands);
  queue->count = 0;
  queue->scaled = 0;
  queue->drawn = 0;
}

int DrawQueueInsert(DrawQueue* queue, const DrawCommand* command) {
  // A full queue drops the command and returns 0; nothing already queued is displaced.
  if (queue->count >= queue->capacity || !ArrayNotFull(queue->commands)) return 0;
  const int32_t slot = ArrayAdd(queue->commands, command, 0, command->priority);
  if (slot < 0) return 0;
  // Before the first command of equal or higher priority: among equal
  // priorities the newest is drawn first, under the older ones.
  int32_t at = 0;
  while (at < queue->count && CommandAt(queue, queue->order[at])->priority < command->priority) ++at;
  // Opens a gap at the insert position; the ranges overlap, hence memmove. With priorities 1, 3, 5
  // queued, a new 3 lands at index 1, before the older 3. The capacity check above guarantees room
  // for the shifted tail.
  std::memmove(queue->order + at + 1, queue->order + at, sizeof(int32_t) * static_cast<size_t>(queue->count - at));
  queue->order[at] = slot;
  ++queue->count;
  return 1;
}

void DrawQueueExec(const DrawCommand* c) {
  SprArchive* archive = c->archive;
  if (!archive || c->sprite < 0) return;
  // The palette is swapped in the shared archive, so it has to be put back before returning. No
  // path below leaves early, and a new case must keep it so.
  Palette* saved = archive->drawPal;
  const bool replaced = c->palette != nullptr;
  if (replaced) archive->drawPal = c->palette;
  // Scaled and rotated draws mirror through the sign of the scale, while plain draws pass the flip
  // on to choose a routine.
  const float sx = c->xscale * static_cast<float>(SprFlipSignX(c->flip));
  const float sy = c->yscale * static_cast<float>(SprFlipSignY(c->flip));
  const float x = static_cast<float>(c->x), y = static_cast<float>(c->y);
  switch (c->kind) {
    case kDrawPlain:
      SprBlitPlain(archive, c->sprite, c->x, c->y, c->flip, c->trans, c->alphaSrc, c->alphaDst);
      break;
    case kDrawScaled:
      switch (c->trans) {
        case -1:
        case 0: SprDrawScaled(archive, c->sprite, x, y, sx, sy); break;
        case 1: SprDrawAddScaled(archive, c->sprite, x, y, sx, sy); break;
        case 2: SprDrawSubScaled(archive, c->sprite, x, y, sx, sy); break;
        case 3: SprDrawAddAlphaScaled(archive, c->sprite, x, y, sx, sy, c->alphaSrc, c->alphaDst); break;
        default: break;
      }
      break;
    case kDrawRotated:
      // The flip is already in sx and sy, and the second pair of scales stays at 1.
      SprBlitRotated(archive, c->sprite, c->x, c->y, c->angle, sx, sy, 1, 1, c->trans, c->alphaSrc, c->alphaDst);
      break;
    default: break;
  }
  if (replaced) archive->drawPal = saved;
}

void DrawQueueDrawAll(DrawQueue* queue) {
#ifndef NDEBUG
  // A second draw without a clear in between is a caller error.
  UTIL_ASSERT(!queue->drawn);
#endif
  queue->drawn = 1;
  // Ascending priority, so higher priorities are drawn later and end up on top.
  for (int32_t i = 0; i < queue->count; ++i) DrawQueueExec(CommandAt(queue, queue->order[i]));
}

void DrawQueueScale(DrawQueue* queue, float factor) {
#ifndef NDEBUG
  // Scaling twice would compound the factor, and scaling after the draw would come too late to
  // show.
  UTIL_ASSERT(!queue->scaled && !queue->drawn);
#endif
  queue->scaled = 1;
  // A double holds each 32-bit position exactly, which a float does not beyond 24 bits.
  const double f = factor;
  for (int32_t i = 0; i < queue->count; ++i) {
    DrawCommand* c = CommandAt(queue, queue->order[i]);
    c->x = UtilFloatToInt(f * c->x);
    c->y = UtilFloatToInt(f * c->y);
    // Plain draws ignore the scale members, so they must change kind for the factor to show. At
    // factor 0.5, a plain command at x 100 with scale 1 becomes a scaled one at x 50 with scale
    // 0.5. Rotated commands keep their kind.
    if (c->kind == kDrawPlain) c->kind = kDrawScaled;
    c->xscale *= factor;
    c->yscale *= factor;
  }
}

void DrawQueueSinkInstall() { AnimDrawSinkSet(Sink); }

namespace {
// Element draws reach the queue whenever this module is part of the program.
const bool gSinkInstalled = (DrawQueueSinkInstall(), true);
}  // namespace

// Animation instances.

AnimInstanceList* AnimListCreate(int32_t capacity) {
  AnimInstanceList* list = static_cast<AnimInstanceList*>(UtilCalloc(1, sizeof(AnimInstanceList)));
  if (!list) return nullptr;
  list->instances = ArrayOf<AnimInstance>::Create(capacity);
  if (!list->instances) {
    UtilFree(list);
    return nullptr;
  }
  return list;
}

void AnimListFree(AnimInstanceList* list) {
  if (!list) return;
  ArrayFree(list->instances);
  UtilFree(list);
}

// Returns the slot number that the mask and remove calls take, or -1 when the list is null or full
// or the action cannot be set.
int32_t AnimListAdd(AnimInstanceList* list, AnimSet* set, SprArchive* archive, int32_t key1, int32_t key2, int32_t x,
                    int32_t y, int32_t flip, int32_t transOverride) {
  if (!list || !ArrayNotFull(list->instances)) return -1;
  AnimInstance inst;
  std::memset(&inst, 0, sizeof inst);
  AnimPlayerInit(&inst.player, set, archive);
  inst.player.transOverride = transOverride;
  inst.player.alphaSrcFactor = 256;
  inst.player.alphaDstFactor = 256;
  // Tried on the local instance first, so a failure leaves the list untouched.
  if (!AnimPlayerActionSetAt(&inst.player, key1, key2, 0)) return -1;
  inst.x = x;
  inst.y = y;
  inst.flip = flip;
  inst.xscale = 1.0f;
  inst.yscale = 1.0f;
  // The key of 1 is the starting mask: a new instance answers to bit 0 until AnimListMaskSet
  // changes it.
  return ArrayAdd(list->instances, &inst, 1, 0);
}

void AnimListMaskSet(AnimInstanceList* list, int32_t slot, int32_t mask) {
  // A slot may have emptied by itself when its animation ended during a tick, so an unused or
  // out-of-range number is quietly ignored.
  if (!list || slot < 0 || slot >= list->instances->capacity || !SlotUsed(list->instances, slot)) return;
  // Rewrites the key in place, so the instance keeps its slot and its animation progress.
  list->instances->slots[slot].key1 = mask;
}

void AnimListRemove(AnimInstanceList* list, int32_t slot) {
  if (!list || slot < 0 || slot >= list->instances->capacity || !SlotUsed(list->instances, slot)) return;
  ArrayRemove(list->instances, slot);
}

void AnimListClear(AnimInstanceList* list) {
  if (list) ArrayClear(list->instances);
}

void AnimListTick(AnimInstanceList* list) { TickWhere(list, nullptr); }
// Passing an address keeps a mask of 0 distinct from no mask: 0 ticks nothing, while null ticks
// the whole list.
void AnimListTickMask(AnimInstanceList* list, int32_t mask) { TickWhere(list, &mask); }

void AnimListDraw(AnimInstanceList* list, int32_t dx, int32_t dy) {
  ForEachInstance(list, nullptr, [dx, dy](int32_t, AnimInstance* inst) {
    AnimPlayerDrawScaledFlip(&inst->player, dx + inst->x, dy + inst->y, inst->xscale, inst->yscale, inst->flip);
  });
}

void AnimListDrawMask(AnimInstanceList* list, int32_t mask, int32_t dx, int32_t dy) {
  ForEachInstance(list, &mask, [dx, dy](int32_t, AnimInstance* inst) {
    AnimPlayerDrawScaledFlip(&inst->player, dx + inst->x, dy + inst->y, inst->xscale, inst->yscale, inst->flip);
  });
}

void AnimListDrawMaskScaled(AnimInstanceList* list, int32_t mask, int32_t dx, int32_t dy, float factor) {
  ForEachInstance(list, &mask, [dx, dy, factor](int32_t, AnimInstance* inst) {
    const double f = factor;
    // The offset is added before scaling, so the whole layout scales about the origin: dx 10 and x
    // 30 at factor 2 give 80. The sum is taken in 64 bits so that it cannot overflow, and the
    // stored position and scale stay unchanged.
    AnimPlayerDrawScaledFlip(&inst->player, UtilFloatToInt(f * (int64_t{dx} + inst->x)),
                             UtilFloatToInt(f * (int64_t{dy} + inst->y)), inst->xscale * factor,
                             inst->yscale * factor, inst->flip);
  });
}

// Blit choice.

int32_t SprBlitFlipCombine(int32_t a, int32_t b) { return a ^ b; }

void SprBlitPlain(SprArchive* archive, int32_t sprite, int32_t x, int32_t y, int32_t flip, int32_t trans,
                  int32_t alphaSrc, int32_t alphaDst) {
  using Plain = void (*)(SprArchive*, int32_t, int32_t, int32_t);
  using Blend = void (*)(SprArchive*, int32_t, int32_t, int32_t, int32_t, int32_t);
  // Each table is indexed by the flip: bit 0 mirrors horizontally, bit 1 vertically. This is why
  // two flips combine by exclusive or: 1 with 3 leaves 2.
  static constexpr Plain kNone[4] = {SprDraw, SprDrawH, SprDrawV, SprDrawHV};
  static constexpr Plain kAdd[4] = {SprDrawAdd, SprDrawAddH, SprDrawAddV, SprDrawAddHV};
  static constexpr Plain kSub[4] = {SprDrawSub, SprDrawSubH, SprDrawSubV, SprDrawSubHV};
  static constexpr Blend kAlpha[4] = {SprDrawAddAlpha, SprDrawAddAlphaH, SprDrawAddAlphaV, SprDrawAddAlphaHV};
  // Keeps the index inside the four-entry tables; any other flip draws nothing.
  if (flip < 0 || flip > 3) return;
  switch (trans) {
    case -1:
    case 0: kNone[flip](archive, sprite, x, y); break;
    case 1: kAdd[flip](archive, sprite, x, y); break;
    case 2: kSub[flip](archive, sprite, x, y); break;
    case 3: kAlpha[flip](archive, sprite, x, y, alphaSrc, alphaDst); break;
    default: break;
  }
}

// Takes no flip argument, so a caller wanting a mirrored sprite has to put it into the sign of the
// scales, as DrawQueueExec does for its own scaled draws.
void SprBlitScaled(SprArchive* archive, int32_t sprite, int32_t x, int32_t y, float xscale, float yscale,
                   int32_t trans, int32_t alphaSrc, int32_t alphaDst) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  switch (trans) {
    case -1:
    case 0: SprDrawScaled(archive, sprite, fx, fy, xscale, yscale); break;
    case 1: SprDrawAddScaled(archive, sprite, fx, fy, xscale, yscale); break;
    case 2: SprDrawSubScaled(archive, sprite, fx, fy, xscale, yscale); break;
    case 3: SprDrawAddAlphaScaled(archive, sprite, fx, fy, xscale, yscale, alphaSrc, alphaDst); break;
    default: break;
  }
}

// Uses the same blend numbers as the other two blits: -1 and 0 plain, 1 additive, 2 subtractive, 3
// with the two alpha weights. An unknown number draws nothing.
void SprBlitRotated(SprArchive* archive, int32_t sprite, int32_t x, int32_t y, float angle, float xscale,
                    float yscale, float postX, float postY, int32_t trans, int32_t alphaSrc, int32_t alphaDst) {
  const float fx = static_cast<float>(x), fy = static_cast<float>(y);
  switch (trans) {
    case -1:
    case 0: SprDrawRotPost(archive, sprite, fx, fy, angle, xscale, yscale, postX, postY); break;
    case 1: SprDrawAddRotPost(archive, sprite, fx, fy, angle, xscale, yscale, postX, postY); break;
    case 2: SprDrawSubRotPost(archive, sprite, fx, fy, angle, xscale, yscale, postX, postY); break;
    case 3:
      SprDrawAddAlphaRotPost(archive, sprite, fx, fy, angle, xscale, yscale, postX, postY, alphaSrc, alphaDst);
      break;
    default: break;
  }
}
