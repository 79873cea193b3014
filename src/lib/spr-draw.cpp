/*
 * Turns sprite draw requests into calls to the blitters for 15- and 16-bit targets; a request that
 * fails a check is dropped without an error. Public functions either run the checks and call a
 * blitter themselves or hand a blitter, or a table of four, to a shared helper that does so. Signs
 * are resolved by two rules: scaled draws turn them into a table index, rotated draws into an
 * adjusted angle and a plain-or-mirrored choice. The target is read from VBufTarget() at each
 * draw, so it must be set beforehand. The only sprite state written here is palSlot, swapped for
 * the length of one by-key palette draw.
 */
#include "lib/spr-draw.h"

#include <cmath>

#include "lib/blit.h"
#include "lib/spr-lib.h"
#include "lib/vbuf.h"

namespace {

// The shadow draws pass kNo and the other users of Drawable pass kYes. Being a scoped enum, it
// does not accept a bare true or false in its place.
enum class NeedsPal { kYes, kNo };

// A set drawPal is enough by itself, and palSlot is then not looked at. Without it the slot must
// lie inside the archive's palettes: with 4 of them, 3 passes while 4 and -1 fail.
bool PalReady(SprArchive* archive, int32_t palSlot) {
  return archive->drawPal || (palSlot >= 0 && palSlot < SprArchivePalCount(archive));
}

// The draw condition: a 15- or 16-bit target, an 8-bit image and, for the
// families that read one, a palette. The slot is range-checked here.
bool Drawable(SprArchive* archive, int32_t slot, NeedsPal needs) {
  const Sprite* spr = SprArchiveSprite(archive, slot);
  const VBufTargetRec& t = VBufTarget();
  // The tests run left to right, so the sprite is read only after the target has passed.
  if (!t.archive || (t.depth != 15 && t.depth != 16) || spr->bitsPerPixel != 8) return false;
  // The palette slot comes from the sprite itself, which is why ByKeyPal has to swap it before
  // this check runs.
  return needs == NeedsPal::kNo || PalReady(archive, spr->palSlot);
}

// True only if no argument is infinite or not-a-number; the fold stops at the first bad one. Build
// options that assume finite maths would let the compiler drop this test.
template <class... F>
bool Finite(F... v) {
  return (std::isfinite(v) && ...);
}

using UnscaledFn = void (*)(SprArchive*, int32_t, int32_t, int32_t);
using SizedFn = void (*)(SprArchive*, int32_t, float, float, float, float);
using BlendFn = void (*)(SprArchive*, int32_t, int32_t, int32_t, int32_t, int32_t);
using BlendSizedFn = void (*)(SprArchive*, int32_t, float, float, float, float, int32_t, int32_t);
using ShadowSizedFn = void (*)(SprArchive*, int32_t, float, float, float, float, uint32_t);

// Indexed by mirroring: bit 0 horizontal, bit 1 vertical.
constexpr SizedFn kMaskedSized[4] = {Blit16Sized, Blit16SizedH, Blit16SizedV, Blit16SizedHV};
// The order must stay plain, H, V, HV, because Scaled indexes these tables with the mirror bits
// and checks nothing further.
constexpr SizedFn kAddSized[4] = {Blit16AddSized, Blit16AddSizedH, Blit16AddSizedV, Blit16AddSizedHV};
constexpr SizedFn kSubSized[4] = {Blit16SubSized, Blit16SubSizedH, Blit16SubSizedV, Blit16SubSizedHV};
// Blend and shadow blitters take trailing arguments, so their tables have their own types and
// cannot go through Scaled; their scaled draws repeat its steps instead.
constexpr BlendSizedFn kBlendSized[4] = {Blit16AddAlphaSized, Blit16AddAlphaSizedH, Blit16AddAlphaSizedV,
                                         Blit16AddAlphaSizedHV};
constexpr ShadowSizedFn kShadowSized[4] = {Blit16ShadowSized, Blit16ShadowSizedH, Blit16ShadowSizedV,
                                           Blit16ShadowSizedHV};
// The unscaled tables are indexed by a caller's flip value, so the flip functions must limit it to
// 0..3 first.
constexpr UnscaledFn kAdd[4] = {Blit16Add, Blit16AddH, Blit16AddV, Blit16AddHV};
constexpr BlendFn kBlend[4] = {Blit16AddAlpha, Blit16AddAlphaH, Blit16AddAlphaV, Blit16AddAlphaHV};

// Scale-sign rule: the mirroring from the signs and the size from the
// magnitudes; false for a zero or not-a-number scale.
struct SignedSize {
  // Table index 0..3, in the bit layout of the blitter tables.
  int mirror;
  float w, h;
};
// Reads the sprite's size, so it needs a valid slot even though Drawable has not run yet. For a 40
// by 30 image with kx -0.5 and ky 2 it gives mirror 1, w 20 and h 60. On failure out is left
// untouched.
bool BySigns(SprArchive* archive, int32_t slot, float kx, float ky, SignedSize* out) {
  // Not-a-number fails both comparisons, so this one test catches it together with zero.
  if (!(kx > 0 || kx < 0) || !(ky > 0 || ky < 0)) return false;
  const Sprite* spr = SprArchiveSprite(archive, slot);
  out->mirror = (kx < 0 ? 1 : 0) | (ky < 0 ? 2 : 0);
  out->w = static_cast<float>(spr->width) * std::fabs(kx);
  out->h = static_cast<float>(spr->height) * std::fabs(ky);
  return true;
}

// Rotation rule: negative scales become a mirror of the result with the
// angle adjusted, so the blitters get non-negative scales.
struct RotArgs {
  // After ByRotation the four scales are non-negative. An angle that came in within 0..360 is
  // still within it, and 360 itself can come out.
  float angle, kx, ky, px, py;
  // Chooses the mirrored blitter. Each negative scale toggles it, so an even number of them
  // cancels out.
  bool mirror;
};
// Scales kx and ky act before the rotation, px and py after it, so a negative sign changes the
// angle differently in each pair. The steps run in sequence on the same angle and mirror, each
// building on the last. Zero scales pass, unlike in BySigns.
bool ByRotation(float angle, float kx, float ky, float px, float py, RotArgs* out) {
  if (!Finite(angle, kx, ky, px, py)) return false;
  bool mirror = false;
  // Moving a horizontal flip from before the rotation to after it reverses the turn: 30 degrees
  // becomes 330, mirrored.
  if (kx < 0) {
    kx = -kx;
    mirror = true;
    angle = 360 - angle;
  }
  // A vertical flip equals a horizontal one plus a half turn, so 180 is added before the turn is
  // reversed. With ky alone negative, 30 gives t = 210 and angle 150, mirrored. With kx negative
  // too, 330 gives t = 510, wrapped to 150, and angle 210 unmirrored, which is 30 plus a half
  // turn.
  if (ky < 0) {
    ky = -ky;
    mirror = !mirror;
    float t = angle + 180;
    if (t >= 360) t -= 360;
    angle = 360 - t;
  }
  // This flip already comes after the rotation, as the mirror does, so the angle stays as it is.
  if (px < 0) {
    px = -px;
    mirror = !mirror;
  }
  // A vertical flip after the rotation is the mirror plus a half turn: 270 becomes 450, wrapped to
  // 90. The wrap subtracts 360 once only, which is enough for angles up to 360.
  if (py < 0) {
    py = -py;
    mirror = !mirror;
    angle += 180;
    if (angle >= 360) angle -= 360;
  }
  *out = {angle, kx, ky, px, py, mirror};
  return true;
}

// Every rotated entry point: the checks, the sign rule, then the blitter or
// its mirror with the family's own trailing arguments.
template <typename RotatedFn, typename... Extra>
void Rotated(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, float px, float py,
             NeedsPal needs, RotatedFn plain, RotatedFn mirrored, Extra... extra) {
  // Left unset until ByRotation succeeds; the order of the tests below keeps it from being read
  // before that.
  RotArgs r;
  if (!Finite(x, y) || !ByRotation(angle, kx, ky, px, py, &r) || !Drawable(a, s, needs)) return;
  (r.mirror ? mirrored : plain)(a, s, x, y, r.angle, r.kx, r.ky, r.px, r.py, extra...);
}

// Integer positions need no finite check, so the draw condition is the only gate.
void Unscaled(SprArchive* a, int32_t s, int32_t x, int32_t y, NeedsPal needs, UnscaledFn blit) {
  if (Drawable(a, s, needs)) blit(a, s, x, y);
}

// Sizes are tested only for being finite; their sign and a zero reach the blitter as given.
// Mirroring here comes from the blitter chosen, not from the sign of w or h.
void Sized(SprArchive* a, int32_t s, float x, float y, float w, float h, SizedFn blit) {
  if (Finite(x, y, w, h) && Drawable(a, s, NeedsPal::kYes)) blit(a, s, x, y, w, h);
}

// The family must point to four entries in mirror-bit order. Both scales are resolved before the
// draw condition is tested, so a zero scale ends the call without looking at the target.
void Scaled(SprArchive* a, int32_t s, float x, float y, float kx, float ky, const SizedFn* family) {
  SignedSize size;
  if (!Finite(x, y) || !BySigns(a, s, kx, ky, &size)) return;
  if (Drawable(a, s, NeedsPal::kYes)) family[size.mirror](a, s, x, y, size.w, size.h);
}

}  // namespace

// Only the one bit counts, so flip 2 gives 1 here and -1 from SprFlipSignY, and flip 3 gives -1
// from both.
int32_t SprFlipSignX(int32_t flip) { return (flip & 1) ? -1 : 1; }
int32_t SprFlipSignY(int32_t flip) { return (flip & 2) ? -1 : 1; }

// Masked family.

void SprDraw(SprArchive* a, int32_t s, int32_t x, int32_t y) { Unscaled(a, s, x, y, NeedsPal::kYes, Blit16Masked); }
void SprDrawH(SprArchive* a, int32_t s, int32_t x, int32_t y) { Unscaled(a, s, x, y, NeedsPal::kYes, Blit16MaskedH); }
void SprDrawV(SprArchive* a, int32_t s, int32_t x, int32_t y) { Unscaled(a, s, x, y, NeedsPal::kYes, Blit16MaskedV); }
void SprDrawHV(SprArchive* a, int32_t s, int32_t x, int32_t y) {
  Unscaled(a, s, x, y, NeedsPal::kYes, Blit16MaskedHV);
}
// Uses the same checks as the masked draws, the palette included; only the blitter differs.
void SprDrawOpaque(SprArchive* a, int32_t s, int32_t x, int32_t y) {
  Unscaled(a, s, x, y, NeedsPal::kYes, Blit16Opaque);
}

namespace {

// Negative keys count as not found without a search. Callers treat a negative slot as nothing to
// draw.
int32_t KeySlot(SprArchive* a, int32_t group, int32_t image) {
  if (group < 0 || image < 0) return -1;
  return SprArchiveFind(a, group, image);
}

// Blitters receive a slot and no palette, so another palette can be chosen only by changing the
// sprite for the length of the draw. Nothing else may use this sprite's palSlot meanwhile.
void ByKeyPal(SprArchive* a, int32_t group, int32_t image, int32_t palSlot, int32_t x, int32_t y, UnscaledFn blit) {
  const int32_t slot = KeySlot(a, group, image);
  // Both failures return before the swap, so the sprite is changed only when it will also be
  // restored.
  if (slot < 0 || !PalReady(a, palSlot)) return;
  Sprite* spr = SprArchiveSprite(a, slot);
  const int32_t saved = spr->palSlot;
  spr->palSlot = palSlot;
  Unscaled(a, slot, x, y, NeedsPal::kYes, blit);
  // Restored even when Unscaled drew nothing, for example because no target was set; otherwise
  // later draws of this image would keep the borrowed palette.
  spr->palSlot = saved;
}

}  // namespace

// Looks the image up on each call and then follows the by-slot path, so a found image still has to
// meet the draw condition.
void SprDrawByKey(SprArchive* a, int32_t group, int32_t image, int32_t x, int32_t y) {
  const int32_t slot = KeySlot(a, group, image);
  if (slot >= 0) SprDraw(a, slot, x, y);
}
void SprDrawByKeyH(SprArchive* a, int32_t group, int32_t image, int32_t x, int32_t y) {
  const int32_t slot = KeySlot(a, group, image);
  if (slot >= 0) SprDrawH(a, slot, x, y);
}
void SprDrawByKeyPal(SprArchive* a, int32_t group, int32_t image, int32_t palSlot, int32_t x, int32_t y) {
  ByKeyPal(a, group, image, palSlot, x, y, Blit16Masked);
}
void SprDrawByKeyPalH(SprArchive* a, int32_t group, int32_t image, int32_t palSlot, int32_t x, int32_t y) {
  ByKeyPal(a, group, image, palSlot, x, y, Blit16MaskedH);
}

// Tests the target itself instead of calling Drawable, because it also takes 16-bit images and
// needs no palette.
void SprDrawColour(SprArchive* a, int32_t s, int32_t x, int32_t y, uint16_t colour) {
  const Sprite* spr = SprArchiveSprite(a, s);
  const VBufTargetRec& t = VBufTarget();
  if (!t.archive || (t.depth != 15 && t.depth != 16)) return;
  // The two depths exclude each other, so at most one blitter runs; an image of another depth
  // draws nothing.
  if (spr->bitsPerPixel == 8) Blit16Colour(a, s, x, y, colour);
  if (spr->bitsPerPixel == 16) Blit16Colour16(a, s, x, y, colour);
}

void SprDrawSized(SprArchive* a, int32_t s, float x, float y, float w, float h) { Sized(a, s, x, y, w, h, Blit16Sized); }
void SprDrawSizedOpaque(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized(a, s, x, y, w, h, Blit16SizedOpaque);
}
// The flip is fixed by the blitter, while w and h stay the plain size to draw.
void SprDrawSizedH(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized(a, s, x, y, w, h, Blit16SizedH);
}
void SprDrawSizedV(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized(a, s, x, y, w, h, Blit16SizedV);
}
void SprDrawSizedHV(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized(a, s, x, y, w, h, Blit16SizedHV);
}

void SprDrawScaled(SprArchive* a, int32_t s, float x, float y, float kx, float ky) {
  Scaled(a, s, x, y, kx, ky, kMaskedSized);
}
// There is no mirrored opaque table, so a negative scale draws nothing here, where SprDrawScaled
// would mirror.
void SprDrawScaledOpaque(SprArchive* a, int32_t s, int32_t x, int32_t y, float kx, float ky) {
  // The comparisons reject zero, negative and not-a-number scales; positive infinity passes them
  // and is stopped by Finite.
  if (!(kx > 0) || !(ky > 0) || !Finite(kx, ky) || !Drawable(a, s, NeedsPal::kYes)) return;
  const Sprite* spr = SprArchiveSprite(a, s);
  Blit16SizedOpaque(a, s, static_cast<float>(x), static_cast<float>(y), spr->width * kx, spr->height * ky);
}
// Negating the scale combines with a sign already there: kx 2 becomes -2 and draws mirrored, while
// kx -2 becomes 2 and draws unmirrored.
void SprDrawScaledH(SprArchive* a, int32_t s, int32_t x, int32_t y, float kx, float ky) {
  SprDrawScaled(a, s, static_cast<float>(x), static_cast<float>(y), -kx, ky);
}
void SprDrawScaledV(SprArchive* a, int32_t s, int32_t x, int32_t y, float kx, float ky) {
  SprDrawScaled(a, s, static_cast<float>(x), static_cast<float>(y), kx, -ky);
}
void SprDrawScaledHV(SprArchive* a, int32_t s, int32_t x, int32_t y, float kx, float ky) {
  SprDrawScaled(a, s, static_cast<float>(x), static_cast<float>(y), -kx, -ky);
}

void SprDrawRotPost(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, float px, float py) {
  Rotated(a, s, x, y, angle, kx, ky, px, py, NeedsPal::kYes, Blit16Rotated, Blit16RotatedMirror);
}
// Post scales of 1 are positive, so they add no mirror and no half turn.
void SprDrawRot(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky) {
  SprDrawRotPost(a, s, x, y, angle, kx, ky, 1, 1);
}
// The angle is reversed here because ByRotation reverses it again for a negative kx. With angle 30
// and kx 1, 330 and -1 go in, and 30 with the mirror comes out: the finished picture is flipped
// and its turn kept.
void SprDrawRotH(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky) {
  SprDrawRotPost(a, s, x, y, 360 - angle, -kx, ky, 1, 1);
}
// A negative px cancels this flip: angle 30 with kx 1 and px -1 ends unmirrored at 30.
void SprDrawRotPostH(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, float px, float py) {
  SprDrawRotPost(a, s, x, y, 360 - angle, -kx, ky, px, py);
}

// Additive.

void SprDrawAdd(SprArchive* a, int32_t s, int32_t x, int32_t y) { Unscaled(a, s, x, y, NeedsPal::kYes, Blit16Add); }
void SprDrawAddH(SprArchive* a, int32_t s, int32_t x, int32_t y) { Unscaled(a, s, x, y, NeedsPal::kYes, Blit16AddH); }
void SprDrawAddV(SprArchive* a, int32_t s, int32_t x, int32_t y) { Unscaled(a, s, x, y, NeedsPal::kYes, Blit16AddV); }
void SprDrawAddHV(SprArchive* a, int32_t s, int32_t x, int32_t y) {
  Unscaled(a, s, x, y, NeedsPal::kYes, Blit16AddHV);
}
// The range test guards the table index; a flip outside 0..3 draws nothing and is not masked down.
void SprDrawAddFlip(SprArchive* a, int32_t s, int32_t x, int32_t y, int32_t flip) {
  if (flip >= 0 && flip <= 3) Unscaled(a, s, x, y, NeedsPal::kYes, kAdd[flip]);
}
void SprDrawAddSized(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized(a, s, x, y, w, h, Blit16AddSized);
}
void SprDrawAddSizedH(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized(a, s, x, y, w, h, Blit16AddSizedH);
}
void SprDrawAddSizedV(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized(a, s, x, y, w, h, Blit16AddSizedV);
}
void SprDrawAddSizedHV(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized(a, s, x, y, w, h, Blit16AddSizedHV);
}
// Mirroring comes from the scale signs: kx 1 with ky -1 gives index 2, the V blitter.
void SprDrawAddScaled(SprArchive* a, int32_t s, float x, float y, float kx, float ky) {
  Scaled(a, s, x, y, kx, ky, kAddSized);
}
void SprDrawAddRotPost(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, float px,
                       float py) {
  Rotated(a, s, x, y, angle, kx, ky, px, py, NeedsPal::kYes, Blit16AddRotated, Blit16AddRotatedMirror);
}
void SprDrawAddRot(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky) {
  SprDrawAddRotPost(a, s, x, y, angle, kx, ky, 1, 1);
}
// Passes the reversed angle and negated kx together; changing only one of them would alter the
// turn as well as the flip.
void SprDrawAddRotH(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky) {
  SprDrawAddRotPost(a, s, x, y, 360 - angle, -kx, ky, 1, 1);
}
void SprDrawAddRotPostH(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, float px,
                        float py) {
  SprDrawAddRotPost(a, s, x, y, 360 - angle, -kx, ky, px, py);
}

// Factor blend.

void SprDrawAddAlpha(SprArchive* a, int32_t s, int32_t x, int32_t y, int32_t d, int32_t e) {
  // Unscaled cannot carry the two factors, so the check is made here. Both go to the blitter
  // unchanged.
  if (Drawable(a, s, NeedsPal::kYes)) Blit16AddAlpha(a, s, x, y, d, e);
}
void SprDrawAddAlphaH(SprArchive* a, int32_t s, int32_t x, int32_t y, int32_t d, int32_t e) {
  if (Drawable(a, s, NeedsPal::kYes)) Blit16AddAlphaH(a, s, x, y, d, e);
}
void SprDrawAddAlphaV(SprArchive* a, int32_t s, int32_t x, int32_t y, int32_t d, int32_t e) {
  if (Drawable(a, s, NeedsPal::kYes)) Blit16AddAlphaV(a, s, x, y, d, e);
}
void SprDrawAddAlphaHV(SprArchive* a, int32_t s, int32_t x, int32_t y, int32_t d, int32_t e) {
  if (Drawable(a, s, NeedsPal::kYes)) Blit16AddAlphaHV(a, s, x, y, d, e);
}
// The flip is tested before it indexes the table, and a bad one ends the call before the draw
// condition is looked at.
void SprDrawAddAlphaFlip(SprArchive* a, int32_t s, int32_t x, int32_t y, int32_t flip, int32_t d, int32_t e) {
  if (flip >= 0 && flip <= 3 && Drawable(a, s, NeedsPal::kYes)) kBlend[flip](a, s, x, y, d, e);
}
void SprDrawAddAlphaSized(SprArchive* a, int32_t s, float x, float y, float w, float h, int32_t d, int32_t e) {
  if (Finite(x, y, w, h) && Drawable(a, s, NeedsPal::kYes)) Blit16AddAlphaSized(a, s, x, y, w, h, d, e);
}
void SprDrawAddAlphaSizedH(SprArchive* a, int32_t s, float x, float y, float w, float h, int32_t d, int32_t e) {
  if (Finite(x, y, w, h) && Drawable(a, s, NeedsPal::kYes)) Blit16AddAlphaSizedH(a, s, x, y, w, h, d, e);
}
void SprDrawAddAlphaSizedV(SprArchive* a, int32_t s, float x, float y, float w, float h, int32_t d, int32_t e) {
  if (Finite(x, y, w, h) && Drawable(a, s, NeedsPal::kYes)) Blit16AddAlphaSizedV(a, s, x, y, w, h, d, e);
}
void SprDrawAddAlphaSizedHV(SprArchive* a, int32_t s, float x, float y, float w, float h, int32_t d, int32_t e) {
  if (Finite(x, y, w, h) && Drawable(a, s, NeedsPal::kYes)) Blit16AddAlphaSizedHV(a, s, x, y, w, h, d, e);
}
void SprDrawAddAlphaScaled(SprArchive* a, int32_t s, float x, float y, float kx, float ky, int32_t d, int32_t e) {
  SignedSize size;
  // BySigns has to succeed before size is read below, and the || chain ensures that.
  if (!Finite(x, y) || !BySigns(a, s, kx, ky, &size) || !Drawable(a, s, NeedsPal::kYes)) return;
  kBlendSized[size.mirror](a, s, x, y, size.w, size.h, d, e);
}
// The factors travel as the helper's extra arguments and land after the post scales, so both
// blitters must take them there, in this order.
void SprDrawAddAlphaRotPost(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, float px,
                            float py, int32_t d, int32_t e) {
  Rotated(a, s, x, y, angle, kx, ky, px, py, NeedsPal::kYes, Blit16AddAlphaRotated, Blit16AddAlphaRotatedMirror, d,
          e);
}
void SprDrawAddAlphaRot(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, int32_t d,
                        int32_t e) {
  SprDrawAddAlphaRotPost(a, s, x, y, angle, kx, ky, 1, 1, d, e);
}
void SprDrawAddAlphaRotH(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, int32_t d,
                         int32_t e) {
  SprDrawAddAlphaRotPost(a, s, x, y, 360 - angle, -kx, ky, 1, 1, d, e);
}
void SprDrawAddAlphaRotPostH(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, float px,
                             float py, int32_t d, int32_t e) {
  SprDrawAddAlphaRotPost(a, s, x, y, 360 - angle, -kx, ky, px, py, d, e);
}

// Subtractive.

void SprDrawSub(SprArchive* a, int32_t s, int32_t x, int32_t y) { Unscaled(a, s, x, y, NeedsPal::kYes, Blit16Sub); }
void SprDrawSubH(SprArchive* a, int32_t s, int32_t x, int32_t y) { Unscaled(a, s, x, y, NeedsPal::kYes, Blit16SubH); }
void SprDrawSubV(SprArchive* a, int32_t s, int32_t x, int32_t y) { Unscaled(a, s, x, y, NeedsPal::kYes, Blit16SubV); }
void SprDrawSubHV(SprArchive* a, int32_t s, int32_t x, int32_t y) {
  Unscaled(a, s, x, y, NeedsPal::kYes, Blit16SubHV);
}
void SprDrawSubSized(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized(a, s, x, y, w, h, Blit16SubSized);
}
void SprDrawSubSizedH(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized(a, s, x, y, w, h, Blit16SubSizedH);
}
void SprDrawSubSizedV(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized(a, s, x, y, w, h, Blit16SubSizedV);
}
void SprDrawSubSizedHV(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized(a, s, x, y, w, h, Blit16SubSizedHV);
}
// Two negative scales set both bits: -1 and -1 give index 3, the HV blitter at the image's own
// size.
void SprDrawSubScaled(SprArchive* a, int32_t s, float x, float y, float kx, float ky) {
  Scaled(a, s, x, y, kx, ky, kSubSized);
}
// Flips before and after the rotation can cancel: at angle 0 with ky and py both -1, ky gives 180
// mirrored, then py brings 360, wrapped to 0, unmirrored.
void SprDrawSubRotPost(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, float px,
                       float py) {
  Rotated(a, s, x, y, angle, kx, ky, px, py, NeedsPal::kYes, Blit16SubRotated, Blit16SubRotatedMirror);
}
void SprDrawSubRot(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky) {
  SprDrawSubRotPost(a, s, x, y, angle, kx, ky, 1, 1);
}
void SprDrawSubRotH(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky) {
  SprDrawSubRotPost(a, s, x, y, 360 - angle, -kx, ky, 1, 1);
}
void SprDrawSubRotPostH(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, float px,
                        float py) {
  SprDrawSubRotPost(a, s, x, y, 360 - angle, -kx, ky, px, py);
}

// Shadow: the image's shape only, so no palette is needed.

void SprDrawShadowSized(SprArchive* a, int32_t s, float x, float y, float w, float h, uint32_t c) {
  // With kNo an image whose palSlot is out of range can still be drawn, even when the archive has
  // no drawPal.
  if (Finite(x, y, w, h) && Drawable(a, s, NeedsPal::kNo)) Blit16ShadowSized(a, s, x, y, w, h, c);
}
void SprDrawShadowSizedH(SprArchive* a, int32_t s, float x, float y, float w, float h, uint32_t c) {
  if (Finite(x, y, w, h) && Drawable(a, s, NeedsPal::kNo)) Blit16ShadowSizedH(a, s, x, y, w, h, c);
}
void SprDrawShadowSizedV(SprArchive* a, int32_t s, float x, float y, float w, float h, uint32_t c) {
  if (Finite(x, y, w, h) && Drawable(a, s, NeedsPal::kNo)) Blit16ShadowSizedV(a, s, x, y, w, h, c);
}
void SprDrawShadowSizedHV(SprArchive* a, int32_t s, float x, float y, float w, float h, uint32_t c) {
  if (Finite(x, y, w, h) && Drawable(a, s, NeedsPal::kNo)) Blit16ShadowSizedHV(a, s, x, y, w, h, c);
}
void SprDrawShadowScaled(SprArchive* a, int32_t s, float x, float y, float kx, float ky, uint32_t c) {
  SignedSize size;
  // Same order as in Scaled, but without asking for a palette.
  if (!Finite(x, y) || !BySigns(a, s, kx, ky, &size) || !Drawable(a, s, NeedsPal::kNo)) return;
  kShadowSized[size.mirror](a, s, x, y, size.w, size.h, c);
}
void SprDrawShadowRotPost(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, float px,
                          float py, uint32_t c) {
  Rotated(a, s, x, y, angle, kx, ky, px, py, NeedsPal::kNo, Blit16ShadowRotated, Blit16ShadowRotatedMirror, c);
}
void SprDrawShadowRot(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, uint32_t c) {
  SprDrawShadowRotPost(a, s, x, y, angle, kx, ky, 1, 1, c);
}
// The flip leaves the colour alone; only the angle and kx change on the way to
// SprDrawShadowRotPost.
void SprDrawShadowRotH(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, uint32_t c) {
  SprDrawShadowRotPost(a, s, x, y, 360 - angle, -kx, ky, 1, 1, c);
}
void SprDrawShadowRotPostH(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, float px,
                           float py, uint32_t c) {
  SprDrawShadowRotPost(a, s, x, y, 360 - angle, -kx, ky, px, py, c);
}
