/*
 * Keeps past animation frames in ring buffers and draws them behind their owner with palette
 * effects that build up from frame to frame. The player and projectile functions turn the owner's
 * screen position into a stage position, AfterImageRecord stores it with the sprite, and
 * AfterImageDraw takes the camera off again and queues the frames from newest to oldest. Starting
 * reuses the owner's trail or takes a free one from the pool in gGame, then links owner and trail
 * through holder. Each way a trail ends runs Unbind, which breaks that link but keeps the frames
 * for the next start.
 */
#include "game/afterimg.h"

#include <cstring>

#include "game/game-state.h"
#include "game/p-make.h"
#include "game/proj-list.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/draw-queue.h"
#include "lib/spr-lib.h"
#include "lib/util.h"

namespace {

// Palette terms from scripts are clamped where every larger value already
// saturates each channel the same way, so the results stay those of the
// unbounded terms while the arithmetic stays inside 64 bits.
constexpr int64_t kPalAddMin = -256;
constexpr int64_t kPalAddMax = 65536;
// Taking 256 as a multiplier of 1, as FramePalette does, this is a factor of 256: even a channel
// of 1 goes past 255.
constexpr int64_t kPalMulMax = 65536;

int32_t Clamp(int64_t v, int64_t lo, int64_t hi) { return static_cast<int32_t>(v < lo ? lo : v > hi ? hi : v); }
int32_t AddTerm(int64_t v) { return Clamp(v, kPalAddMin, kPalAddMax); }
int32_t MulTerm(int64_t v) { return Clamp(v, 0, kPalMulMax); }
// The running product of a float multiplier, truncated; NaN counts as 0.
int32_t MulTermReal(double v) {
  // The test is negated so that NaN, which fails every comparison, leaves here together with the
  // negative values.
  if (!(v >= 0.0)) return 0;
  // The limit is tested before the cast because converting a double outside the int32_t range is
  // undefined.
  return v >= static_cast<double>(kPalMulMax) ? static_cast<int32_t>(kPalMulMax) : static_cast<int32_t>(v);
}


// The remainder takes the sign of position, so a negative one is moved up by length: -3 in a ring
// of 10 gives 7. The length must be positive.
int32_t Wrap(int64_t position, int32_t length) {
  const int64_t m = position % length;
  return static_cast<int32_t>(m < 0 ? m + length : m);
}

// The one detach: the trail is free and nobody points at it.
void Unbind(AfterImage* t) {
  // The holder is cleared only while it still points here: AfterImageDetach has already nulled it,
  // and it may have moved on to another trail.
  if (t->holder && *t->holder == t) *t->holder = nullptr;
  t->holder = nullptr;
  t->active = 0;
  t->anim = nullptr;
}

// These bounds carry the later arithmetic: length is a ring modulus and must fit the allocated
// frames, timeGap is a divisor, and frameGap is the step that ends the draw loop. With a capacity
// of 60, a length of 0 becomes 1 and 200 becomes 60.
AfterImageParams Sanitised(const AfterImageParams& in, int32_t capacity) {
  AfterImageParams p = in;
  p.length = UtilMin(UtilMax(p.length, 1), capacity);
  p.timeGap = UtilMax(p.timeGap, 1);
  p.frameGap = UtilMax(p.frameGap, 1);
  return p;
}

// time -1 never ends; otherwise the trail ends once every frame recorded
// before the end has been shown for its whole life.
bool Ended(const AfterImage* t) {
  const AfterImageParams& p = t->params;
  if (p.time == -1) return false;
  // With time 10, timeGap 2 and length 5 the sum is 20, so the trail ends at tick 19. The sum is
  // made in 64 bits because time and timeGap may be close to the int32_t limit.
  return int64_t{t->tick} + 1 >= int64_t{p.time} + int64_t{p.timeGap} * p.length;
}

// From tick time - 1 on, blanks are recorded in place of sprites. The ring keeps turning, so the
// visible frames drop out one at a time instead of vanishing together.
bool RecordsBlank(const AfterImage* t) {
  return t->params.time != -1 && int64_t{t->tick} + 1 >= t->params.time;
}

void Write(AfterImage* t, float x, float y, float xscale, float yscale, float angle, int32_t flip) {
  const AnimPlayer* a = t->anim;
  const AnimElement* e = a->element;
  AfterImageFrame& f = t->frames[t->next];
  f.sprite = RecordsBlank(t) ? -1 : a->sprite;
  // Exclusive or lets the owner's flip and the element's flip cancel: both horizontal gives an
  // unflipped frame.
  f.flip = flip ^ (e ? e->flags & (kAnimFlipH | kAnimFlipV) : 0);
  f.xscale = xscale;
  f.yscale = yscale;
  const double sx = (f.flip & kAnimFlipH) ? -1.0 : 1.0;
  const double sy = (f.flip & kAnimFlipV) ? -1.0 : 1.0;
  // The element's offset is mirrored and scaled with the sprite before the axis is added: offset
  // 10, flipped, at scale 0.5 and x 100 gives 95. Without an element the offset is 0.
  f.x = static_cast<float>(sx * (e ? e->x : 0) * xscale + x);
  f.y = static_cast<float>(sy * (e ? e->y : 0) * yscale + y);
  f.priority = a->priority;
  // A horizontal flip also reverses the direction of rotation.
  f.angle = static_cast<float>(sx * angle);
  const int32_t length = t->params.length;
  t->next = (t->next + 1) % length;
  // When next catches up with oldest, the oldest frame is given up. Equal positions therefore
  // always mean an empty ring, and a length of 5 holds at most 4 frames.
  if (t->next == t->oldest) t->oldest = (t->oldest + 1) % length;
}

// The newest drawn frame's colours through the trail's colour steps; colour
// 0 (transparent) stays as it is.
void BaseColours(const AfterImageParams& p, const Palette* source, PalRgb* base) {
  const int32_t last = source->count - 1;
  std::memcpy(base, source->colors, sizeof(PalRgb) * static_cast<size_t>(source->count));
  PalRgbColor(base, base, p.palColor, 1, last);
  if (p.palInvertAll) PalRgbInvert(base, base, 1, last);
  // Brightness goes in before the contrast and is scaled by it; the post-brightness below is added
  // afterwards at full strength. Changing the order changes the colours.
  PalRgbAdd(base, base, AddTerm(p.palBright[0]), AddTerm(p.palBright[1]), AddTerm(p.palBright[2]), 1, last);
  PalRgbMul(base, base, MulTerm(int64_t{p.palContrast[0]}), MulTerm(int64_t{p.palContrast[1]}),
            MulTerm(int64_t{p.palContrast[2]}), 1, last);
  PalRgbAdd(base, base, AddTerm(p.palPostBright[0]), AddTerm(p.palPostBright[1]), AddTerm(p.palPostBright[2]), 1,
            last);
}

// The n-th drawn frame (0 the newest) takes the base colours, copied only
// when they changed (queued draws keep the palette, so each frame needs its
// own), and an effect of n adds and n multipliers.
void FramePalette(AfterImageFrame& f, const PalRgb* base, int32_t count, const AfterImageParams& p, int32_t n,
                  const double* mul) {
  const size_t bytes = sizeof(PalRgb) * static_cast<size_t>(count);
  if (f.pal.count != count || std::memcmp(f.colors, base, bytes) != 0) {
    std::memcpy(f.colors, base, bytes);
    f.pal.count = count;
    PalMarkChanged(&f.pal);
  }
  // The effect is rebuilt on each draw, because a frame's n grows as newer frames arrive and a
  // leftover effect would be added to.
  PalEffectReset(&f.pal);
  if (n == 0) return;
  // For n = 3 and palAdd 10 the term is 30. The product is formed in 64 bits and then clamped, so
  // large script values cannot overflow it.
  PalEffectAdd(&f.pal, AddTerm(int64_t{n} * p.palAdd[0]), AddTerm(int64_t{n} * p.palAdd[1]),
               AddTerm(int64_t{n} * p.palAdd[2]));
  // For n = 2 and palMul 0.5 the running product is 0.25, which gives 64.
  PalEffectMul(&f.pal, MulTermReal(256.0 * mul[0]), MulTermReal(256.0 * mul[1]), MulTermReal(256.0 * mul[2]));
}

void Queue(const AfterImage* t, AfterImageFrame& f, int32_t dx, int32_t dy, int32_t priority) {
  const AfterImageParams& p = t->params;
  DrawCommand c{};
  c.priority = priority;
  c.archive = t->anim->archive;
  c.sprite = f.sprite;
  // The command points into the frame, so the frame's palette must stay allocated and unchanged
  // until the queue has been drawn.
  c.palette = &f.pal;
  // Adding in double keeps large offsets exact; a float sum would round them before the
  // conversion.
  c.x = UtilFloatToInt(static_cast<double>(dx) + f.x);
  c.y = UtilFloatToInt(static_cast<double>(dy) + f.y);
  // Rotation is tested first, so a turned frame takes the rotated path whatever its scale. The
  // plain path needs both scales to be exactly 1.
  c.kind = f.angle != 0.0f                           ? kDrawRotated
           : (f.xscale == 1.0f && f.yscale == 1.0f) ? kDrawPlain
                                                     : kDrawScaled;
  c.trans = p.trans;
  c.alphaSrc = p.alphaSrc;
  c.alphaDst = p.alphaDst;
  c.xscale = f.xscale;
  c.yscale = f.yscale;
  c.angle = f.angle;
  c.flip = f.flip;
  if (t->anim->queue) {
    DrawQueueInsert(t->anim->queue, &c);
  } else {
    DrawQueueExec(&c);
  }
}

AfterImage* Trail(const SlotArray* pool, int32_t slot) { return ArrayOf<AfterImage>::At(pool, slot); }

// Visits the used slots in order until visit returns false; a null pool has nothing to visit. A
// used slot merely holds a built trail, and whether that trail is running is told by its active
// flag.
template <class Visit>
void EachTrail(const SlotArray* pool, Visit visit) {
  if (!pool) return;
  UTIL_ASSERT(pool->elemSize == static_cast<int32_t>(sizeof(AfterImage)));
  for (int32_t slot = 0; slot < pool->capacity; ++slot) {
    if (pool->slots[slot].used && !visit(Trail(pool, slot))) return;
  }
}

template <class Visit>
void EachProjectile(ProjList* list, Visit visit) {
  if (!list || !list->projectiles) return;
  SlotArray* a = list->projectiles;
  for (int32_t slot = 0; slot < a->capacity; ++slot) {
    if (a->slots[slot].used) visit(ArrayOf<ProjRec>::At(a, slot));
  }
}

// Stage-space trails are drawn at minus the frame's draw offset.
int32_t DrawOffset(int32_t camera, int32_t shake) { return UtilClampInt(-(int64_t{camera} + shake)); }

// Frames are stored with the camera position of their own tick added, and today's camera is
// subtracted here, so they stay put on the stage while the view scrolls. Recorded at camera 100
// and screen x 50, a frame sits at 150 and is drawn at 30 once the camera reaches 120, without
// shake.
void DrawAtCamera(AfterImage* trail, int32_t topPriority) {
  AfterImageDraw(trail, DrawOffset(gGame->cameraIntX, gGame->shakeX), DrawOffset(gGame->cameraIntY, gGame->shakeY),
                 topPriority);
}

}  // namespace

int AfterImageInit(AfterImage* trail, int32_t frameCount) {
  // Zeroing comes before the early returns, so that AfterImageRelease can be called on a trail
  // whose setup failed.
  std::memset(static_cast<void*>(trail), 0, sizeof *trail);
  if (frameCount <= 0) return 0;
  auto* frames = static_cast<AfterImageFrame*>(UtilCalloc(static_cast<size_t>(frameCount), sizeof(AfterImageFrame)));
  if (!frames) return 0;
  for (int32_t i = 0; i < frameCount; ++i) {
    // Slot 0 is a real sprite, so the zeroed memory does not yet mean a blank frame.
    frames[i].sprite = -1;
    // The palette points at the colours inside its own frame. The frames array must therefore not
    // move, while the AfterImage that owns it may be copied.
    PalInit(&frames[i].pal, kPalTableSize, frames[i].colors, 0);
  }
  trail->frames = frames;
  trail->capacity = frameCount;
  return 1;
}

void AfterImageRelease(AfterImage* trail) {
  if (!trail) return;
  // Unbinding comes first, as the zeroing below would lose the holder and leave the owner pointing
  // at a dead trail.
  Unbind(trail);
  for (int32_t i = 0; trail->frames && i < trail->capacity; ++i) PalRelease(&trail->frames[i].pal);
  UtilFree(trail->frames);
  std::memset(static_cast<void*>(trail), 0, sizeof *trail);
}

void AfterImageStart(AfterImage* trail, const AfterImageParams* params, AnimPlayer* anim, AfterImage** holder) {
  if (!trail || !params || trail->capacity <= 0) return;
  // A trail bound elsewhere is taken from its old holder; the same holder means a restart and
  // keeps the link.
  if (trail->holder != holder) Unbind(trail);
  // An owner that still holds a different trail lets go of it first, or that trail would stay
  // active with no owner recording it.
  if (holder && *holder != trail) AfterImageDetach(holder);
  trail->params = Sanitised(*params, trail->capacity);
  trail->anim = anim;
  // Equal ring positions empty the trail without touching the old frames.
  trail->oldest = trail->next = trail->tick = 0;
  trail->active = 1;
  trail->holder = holder;
  if (holder) *holder = trail;
}

int AfterImageRecord(AfterImage* trail, float x, float y, float xscale, float yscale, float angle, int32_t flip,
                     int advance) {
  if (!trail || !trail->active || !trail->anim) return 0;
  // The end is tested before recording, so the tick on which a trail ends writes nothing.
  if (Ended(trail)) {
    Unbind(trail);
    return 0;
  }
  // With timeGap 3, frames are written at ticks 0, 3, 6 and so on.
  if (trail->tick % trail->params.timeGap == 0) Write(trail, x, y, xscale, yscale, angle, flip);
  if (advance) trail->tick = UtilSatIncrement(trail->tick);
  return 1;
}

void AfterImageDraw(AfterImage* trail, int32_t dx, int32_t dy, int32_t topPriority) {
  if (!trail || !trail->active || !trail->anim || trail->oldest == trail->next) return;
  const AfterImageParams& p = trail->params;
  const int32_t length = p.length;
  // For length 10, oldest 7 and next 2 the difference of -5 wraps to 5 held frames.
  const int64_t held = Wrap(int64_t{trail->next} - trail->oldest, length);
  SprArchive* archive = trail->anim->archive;
  PalRgb base[kPalTableSize];
  int32_t baseCount = 0;
  double mul[3] = {1.0, 1.0, 1.0};
  int32_t drawn = 0;
  // Steps back from next by frameGap while frames are held: with 5 held, next 2, length 10 and a
  // gap of 2 it visits positions 0 and 8, and the third step of 6 is past the end.
  for (int64_t k = 1; k * p.frameGap <= held; ++k) {
    AfterImageFrame& f = trail->frames[Wrap(trail->next - k * p.frameGap, length)];
    // A skipped frame does not raise drawn, so the next visible frame takes the effect strength
    // this one would have had.
    if (f.sprite < 0) continue;
    UTIL_ASSERT(archive);
    const Sprite* spr = SprArchiveSprite(archive, f.sprite);
    // A sprite without a palette leaves a gap rather than unpalettised colours.
    if (spr->palSlot < 0 || spr->palSlot >= SprArchivePalCount(archive)) continue;
    if (drawn == 0) {
      const Palette* source = SprArchivePal(archive, spr->palSlot);
      // The frame's count starts as kPalTableSize, so equal counts also mean that the source fits
      // into base.
      UTIL_ASSERT(source->count == f.pal.count && source->colors);
      baseCount = source->count;
      BaseColours(p, source, base);
    } else {
      // Older frames share the base colours of the newest drawn one, and each further frame
      // multiplies the factors once more.
      for (int32_t c = 0; c < 3; ++c) mul[c] *= p.palMul[c];
    }
    FramePalette(f, base, baseCount, p, drawn, mul);
    ++drawn;
    // Since drawn is already raised, the newest frame goes one below the smaller priority: top 5
    // and recorded 3 give 2. The 64-bit difference is clamped, so the lowest priorities cannot
    // wrap round.
    const int64_t priority = int64_t{UtilMin(topPriority, f.priority)} - drawn;
    Queue(trail, f, dx, dy, UtilClampInt(priority));
  }
}

void AfterImageDetach(AfterImage** holder) {
  if (!holder || !*holder) return;
  AfterImage* trail = *holder;
  *holder = nullptr;
  // If the trail is bound to another holder, just this pointer is dropped and the trail goes on
  // for the other owner.
  if (trail->holder == holder) Unbind(trail);
}

// The recorded frames stay in the ring. As the tick also drives timeGap, the next record call
// writes a frame at once.
void AfterImageTimeSet(AfterImage* trail, int32_t time) {
  if (!trail) return;
  trail->tick = 0;
  trail->params.time = time;
}

SlotArray* AfterImagePoolCreate(int32_t count) {
  if (count < 0) return nullptr;
  SlotArray* pool = ArrayOf<AfterImage>::Create(count);
  if (!pool) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    AfterImage trail;
    // The pool takes a copy of the local trail, and with it the ownership of the frames, so the
    // local one is released only on failure. Freeing the pool then covers the trails added before
    // it.
    if (!AfterImageInit(&trail, kAfterImagePoolFrames) || ArrayAdd(pool, &trail, 0, i) < 0) {
      AfterImageRelease(&trail);
      AfterImagePoolFree(pool);
      return nullptr;
    }
  }
  return pool;
}

void AfterImagePoolFree(SlotArray* pool) {
  // The trails own their frames separately, so these go before the slots that point to them.
  EachTrail(pool, [](AfterImage* t) {
    AfterImageRelease(t);
    return true;
  });
  ArrayFree(pool);
}

AfterImage* AfterImageFindFree(SlotArray* pool) {
  AfterImage* found = nullptr;
  EachTrail(pool, [&](AfterImage* t) {
    if (!t->active) found = t;
    return found == nullptr;
  });
  return found;
}

void AfterImageClearAll(SlotArray* pool) {
  EachTrail(pool, [](AfterImage* t) {
    Unbind(t);
    return true;
  });
}

int32_t AfterImageCountActive(const SlotArray* pool) {
  int32_t n = 0;
  EachTrail(pool, [&](AfterImage* t) {
    n += t->active ? 1 : 0;
    return true;
  });
  return n;
}

AfterImage* AfterImageTakeFor(AfterImage** holder) {
  if (!holder) return nullptr;
  // Reusing the held trail on a restart keeps an owner from occupying two places in the pool.
  if (*holder) return *holder;
  return gGame ? AfterImageFindFree(gGame->afterImagePool) : nullptr;
}

namespace {

// The holder's trail (or a free one from the pool) started on the block's
// terms, evaluated for evaluator; 0 when no trail is free.
int StartFor(AfterImage** holder, AnimPlayer* anim, const AfterImageBlock* block, PlayerRec* evaluator) {
  AfterImage* trail = AfterImageTakeFor(holder);
  if (!trail) return 0;
  AfterImageParams params;
  // The trail is chosen before the evaluation because its capacity is an input, and so an
  // exhausted pool costs no evaluation.
  AfterImageEval(block, trail->capacity, &params, evaluator);
  AfterImageStart(trail, &params, anim, holder);
  return 1;
}

// A trail that has ended lets go of its holder.
int RecordOrDetach(AfterImage** holder, float x, float y, float xscale, float yscale, float angle, int32_t flip,
                   int advance) {
  if (AfterImageRecord(*holder, x, y, xscale, yscale, angle, flip, advance)) return 1;
  // A trail that has just ended has already cleared *holder and this call returns at once; it
  // matters when the trail was inactive or had no animation.
  AfterImageDetach(holder);
  return 0;
}

}  // namespace

int PlayerAfterImageStart(PlayerRec* player, const AfterImageBlock* block) {
  if (!player || !block) return 0;
  return StartFor(&player->afterImage, player->anim, block, player);
}

void PlayerAfterImageStop(PlayerRec* player) {
  if (player) AfterImageDetach(&player->afterImage);
}

int ProjAfterImageStart(ProjRec* projectile, const AfterImageBlock* block, PlayerRec* evaluator) {
  if (!projectile || !block) return 0;
  // The trail keeps addresses inside the projectile, of its animation and of its trail pointer, so
  // the projectile must not move or go away while the trail is attached.
  return StartFor(&projectile->afterImage, &projectile->anim, block, evaluator);
}

int PlayerAfterImageRecord(PlayerRec* p) {
  if (!p || !p->afterImage) return 0;
  // A frozen player's trail neither records nor ages, yet it is reported as running.
  if (p->frozen) return 1;
  const double d = p->depthScale;
  const float xscale = static_cast<float>(p->consts.v[kCnstXScale].f * p->drawScaleX * d);
  const float yscale = static_cast<float>(p->consts.v[kCnstYScale].f * p->drawScaleY * d);
  const float x = static_cast<float>(gGame->cameraIntX + static_cast<double>(p->screenX));
  const float y = static_cast<float>(gGame->cameraIntY + static_cast<double>(p->screenY));
  const float angle = p->angleDraw ? p->angle : 0.0f;
  // During a hit pause the call is still made, but the tick count stands still, so the pause does
  // not use up the trail's time.
  return RecordOrDetach(&p->afterImage, x, y, xscale, yscale, angle, p->facing != 1 ? kAnimFlipH : 0,
                        p->hitPause == 0);
}

void PlayerAfterImageDraw(PlayerRec* p) {
  if (!p || !p->afterImage) return;
  // The owner's present priority is the ceiling, so the frames stay behind it even if they were
  // recorded at a higher one.
  DrawAtCamera(p->afterImage, p->sprPriority);
}

int ProjAfterImageRecord(ProjRec* r) {
  if (!r || !r->afterImage) return 0;
  if (r->pausedThisTick) return 1;
  const double d = r->depthScale;
  const float x = static_cast<float>(int64_t{gGame->cameraIntX} + r->screenX);
  const float y = static_cast<float>(int64_t{gGame->cameraIntY} + r->screenY);
  // Projectile frames are recorded unrotated; a nonzero hold stops the tick count as a hit pause
  // does for players.
  return RecordOrDetach(&r->afterImage, x, y, static_cast<float>(r->scaleX * d), static_cast<float>(r->scaleY * d),
                        0.0f, r->facing != 1 ? kAnimFlipH : 0, r->hold == 0);
}

void ProjAfterImageDraw(ProjRec* r) {
  if (!r || !r->afterImage) return;
  DrawAtCamera(r->afterImage, r->sprPriority);
}

void ProjListAfterImagesRecord(ProjList* list) {
  EachProjectile(list, [](ProjRec* r) { ProjAfterImageRecord(r); });
}

void ProjListAfterImagesDraw(ProjList* list) {
  EachProjectile(list, [](ProjRec* r) { ProjAfterImageDraw(r); });
}
