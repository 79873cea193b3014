/*
 * Draws palette-indexed sprites into the current 15- or 16-bit target by joining a pixel operation
 * to a walk over the image. A public function picks the flip flags and a maker, and a driver
 * template plans the clipped area, fetches the pixels and calls the maker. The maker builds its
 * tables and passes the finished operation back to the driver's lambda, which runs the walk.
 * Planning comes before fetching, so a draw that is clipped away touches no pixels, and a
 * completed walk is followed by the release of the source pixels. The target record and the
 * archive's draw palette are shared state, read afresh for each draw.
 */
#include "lib/blit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lib/blit-pixel.h"
#include "lib/blit-walk.h"
#include "lib/gfx.h"
#include "lib/pal-lib.h"
#include "lib/spr-draw.h"
#include "lib/spr-lib.h"
#include "lib/util.h"
#include "lib/vbuf.h"

namespace {

// What one draw knows about its image. The sprite pointer and row offsets are borrowed from the
// archive, and img.pixels stays null until Fetch fills it.
struct Source {
  SprArchive* archive;
  int32_t slot;
  const Sprite* spr;
  BlitImage img;
};

// The sprite is dereferenced straight away, so the slot must be one for which SprArchiveSprite
// returns a sprite. Planning needs just the size, axis and rows, which is why the pixels are left
// null here.
Source SourceOf(SprArchive* archive, int32_t slot) {
  const Sprite* spr = SprArchiveSprite(archive, slot);
  return {archive, slot, spr, {nullptr, spr->rowOffsets, spr->width, spr->height, spr->axisX, spr->axisY}};
}

// The current target as a surface (pixels fetched later); false without a
// 16-bit target.
bool TargetOf(BlitSurface* surface) {
  // Depth 15 is accepted on the same terms as 16. With no target archive, or at another depth, the
  // surface is left unfilled, so callers must not read it after false.
  const VBufTargetRec& t = VBufTarget();
  if (!t.archive || (t.depth != 16 && t.depth != 15)) return false;
  const Sprite* spr = SprArchiveSprite(t.archive, t.slot);
  surface->pixels = nullptr;
  surface->rows = spr->rowOffsets;
  surface->clip = {t.clipX1, t.clipY1, t.clipX2, t.clipY2};
  // A target without a row table cannot be addressed, so it counts as no target even though the
  // clip has been filled in.
  return spr->rowOffsets != nullptr;
}

// Gets the source pixels for reading and then the target pixels for writing. After true, the
// caller owes one SprPixelsRelease on src.img.pixels once the walk is done.
bool Fetch(Source& src, BlitSurface& dst) {
  src.img.pixels = SprPixelsRead(src.archive, src.slot);
  if (!src.img.pixels || !src.img.rows) return false;
  // The target is looked up again here, so it must still be the one TargetOf described; otherwise
  // the rows and clip in dst would belong to another surface.
  const VBufTargetRec& t = VBufTarget();
  dst.pixels = SprPixelsWrite(t.archive, t.slot);
  if (!dst.pixels) {
    // The drivers return without releasing when Fetch fails, so the source pixels already obtained
    // are given back here.
    SprPixelsRelease(src.img.pixels);
    return false;
  }
  return true;
}

// The draw palette when one is set, else the image's own.
const uint16_t* Colours(const Source& src) {
  // A draw palette overrides the sprite's own, whose palSlot is then not consulted. PalTableUpdate
  // runs before the table is handed out, so the order of these two lines matters. The returned
  // pointer is borrowed.
  if (Palette* pal = src.archive->drawPal) {
    PalTableUpdate(pal);
    return pal->table;
  }
  return SprArchivePalRefresh(src.archive, src.spr->palSlot)->table;
}

// Operation makers: each builds its operation's tables once per draw and
// hands the operation to the walk.
struct MaskedMaker {
  // Makers share this shape so that a driver can take any of them: the source comes in, and run is
  // called once with the finished operation. Each operation is its own type, so the walk is
  // instantiated per operation.
  template <class Run>
  void operator()(const Source& s, Run run) const {
    run(PixOpMasked{Colours(s)});
  }
};
// Uses the same colour table as MaskedMaker; the treatment of index 0 rests with the operation
// type alone.
struct OpaqueMaker {
  template <class Run>
  void operator()(const Source& s, Run run) const {
    run(PixOpOpaque{Colours(s)});
  }
};
// Ignores the source, so no palette is looked up or updated for such a draw.
struct ColourMaker {
  uint16_t colour;
  template <class Run>
  void operator()(const Source&, Run run) const {
    run(PixOpColour{colour});
  }
};
// Index 0 adds or subtracts nothing through a table whose entry 0 is 0.
template <class Op>
struct ZeroFirstMaker {
  template <class Run>
  void operator()(const Source& s, Run run) const {
    // A private copy, because clearing entry 0 in the palette's own table would change later
    // draws. It lives in this stack frame, so the walk must finish inside run, as it does in the
    // drivers.
    uint16_t table[256];
    // Copies 256 entries of two bytes, 512 bytes in all, whatever the sprite's colour count, so
    // Colours must yield a full-length table.
    std::memcpy(table, Colours(s), sizeof table);
    table[0] = 0;
    run(Op{table});
  }
};
using AddMaker = ZeroFirstMaker<PixOpAdd>;
using SubMaker = ZeroFirstMaker<PixOpSub>;
// Carries the constant colour only; like ColourMaker it leaves the palettes alone.
struct ShadowMaker {
  uint16_t colour;
  template <class Run>
  void operator()(const Source&, Run run) const {
    run(PixOpShadow{colour});
  }
};
// Blends with source weight d and target weight e, both in 256ths. The source weight is applied to
// the palette up front, which costs one scaling per colour instead of one per pixel. Both factors
// must already lie in 0..256, since they are cast to unsigned below.
struct BlendMaker {
  int32_t d, e;
  template <class Run>
  void operator()(const Source& s, Run run) const {
    const uint16_t* colours = Colours(s);
    // Zero-filled so that index 0 and indices past the sprite's colour count add nothing. With d =
    // 128 and 16 colours, entries 1 to 15 are scaled and the rest stay 0.
    uint16_t scaled[256] = {};
    if (d != 256) {
      // The cap at 256 keeps the loop inside scaled if a sprite reports more colours than an 8-bit
      // index can reach.
      const int32_t count = std::min(s.spr->colourCount, 256);
      for (int32_t i = 1; i < count; ++i) scaled[i] = PixScale(colours[i], static_cast<uint32_t>(d));
      colours = scaled;
    }
    // Built on the stack and passed by address, so it too must outlive the run call.
    PixScaleTables dest;
    dest.Build(static_cast<uint32_t>(e));
    // Weights adding up to at most 256 cannot push a channel past full: 128 and 128 give at most
    // 256/256. With 200 and 100 two bright channels could reach 300/256, so such pairs take the
    // other variant.
    if (d + e <= 256) {
      run(PixOpBlend<false>{colours, &dest, static_cast<uint32_t>(e)});
    } else {
      run(PixOpBlend<true>{colours, &dest, static_cast<uint32_t>(e)});
    }
  }
};

// Driver for whole-pixel positions. The flip flags go to the planner as arguments and to the walk
// as template parameters, and the two must agree because the plan is laid out for that flip.
template <bool kH, bool kV, class Maker>
void Unscaled(SprArchive* archive, int32_t slot, int32_t x, int32_t y, const Maker& make) {
  Source src = SourceOf(archive, slot);
  BlitSurface dst;
  BlitUnscaledPlan plan;
  // TargetOf has to run first, as the planner reads the clip it fills in. Nothing is held yet, so
  // returning here needs no release.
  if (!TargetOf(&dst) || !BlitPlanUnscaled(src.img, dst.clip, x, y, kH, kV, &plan)) return;
  if (!Fetch(src, dst)) return;
  // The plan, image and surface are captured by reference, which is sound because make calls the
  // lambda before it returns.
  make(src, [&](const auto& op) { BlitRunUnscaled<kH, kV>(plan, src.img, dst, op); });
  SprPixelsRelease(src.img.pixels);
}

// Driver for a given pixel size. It does not check the size itself: callers pass SizeDrawable
// first. It also never looks for the native size, so a caller wanting the unscaled shortcut must
// test for it beforehand.
template <bool kH, bool kV, class Maker>
void SizedWalk(SprArchive* archive, int32_t slot, float x, float y, float w, float h, const Maker& make) {
  Source src = SourceOf(archive, slot);
  BlitSurface dst;
  BlitSizedPlan plan;
  if (!TargetOf(&dst) || !BlitPlanSized(src.img, dst.clip, x, y, w, h, kH, kV, &plan)) return;
  if (!Fetch(src, dst)) return;
  make(src, [&](const auto& op) { BlitRunSized<kH, kV>(plan, src.img, dst, op); });
  SprPixelsRelease(src.img.pixels);
}

// Refuses infinities, NaN and sizes of zero or below. A NaN width fails the w > 0 comparison, and
// a width of -8 is refused rather than taken as a flip.
bool SizeDrawable(float x, float y, float w, float h) {
  return std::isfinite(x) && std::isfinite(y) && w > 0 && h > 0 && std::isfinite(w) && std::isfinite(h);
}

// The sized walk, or the unscaled member at the truncated position when the
// size is the image's own.
template <bool kH, bool kV, class Maker, class Native>
void Sized(SprArchive* archive, int32_t slot, float x, float y, float w, float h, const Maker& make, Native native) {
  // Comes before the float-to-int conversions below, so those never see a NaN or an infinity.
  if (!SizeDrawable(x, y, w, h)) return;
  const Source src = SourceOf(archive, slot);
  // A 32 by 16 image asked for at 32 by 16 and x = 10.7 is drawn unscaled at x = 10. The native
  // function must match make and the flip flags, or the picture would change at exactly that size.
  if (BlitSizedIsNative(src.img, w, h)) {
    native(archive, slot, UtilFloatToInt(x), UtilFloatToInt(y));
    return;
  }
  SizedWalk<kH, kV>(archive, slot, x, y, w, h, make);
}

// The rotated walk, or the scaled fall-back at whole and half turns.
template <bool kMirror, class Maker, class Fallback>
void Rotated(SprArchive* archive, int32_t slot, float x, float y, float angle, float kx, float ky, float px, float py,
             const Maker& make, Fallback fallback) {
  // Without a sine table no rotation can be planned, so nothing is drawn, not even at angles that
  // would have used the fall-back.
  const int32_t* sine = GfxSineTable();
  if (!sine) return;
  Source src = SourceOf(archive, slot);
  BlitSurface dst;
  if (!TargetOf(&dst)) return;
  BlitRotPlan plan;
  // Filled by the planner for the fall-back, and unused when the rotated walk runs.
  float sx = 0, sy = 0;
  const BlitRotKind kind =
      BlitPlanRotated(src.img, dst.clip, sine, x, y, angle, kx, ky, px, py, kMirror, &plan, &sx, &sy);
  // No pixels have been fetched at this point, so the fall-back starts a complete draw of its own
  // and no release is due. It is not told the angle or kMirror; whatever they contribute has to be
  // in sx and sy.
  if (kind == BlitRotKind::kScaled) {
    fallback(archive, slot, x, y, sx, sy);
    return;
  }
  // A kind that is neither scaled nor walk means there is nothing to draw. The kind is tested
  // first, so pixels are fetched only for a real walk.
  if (kind != BlitRotKind::kWalk || !Fetch(src, dst)) return;
  make(src, [&](const auto& op) { BlitRunRotated<kMirror>(plan, src.img, dst, op); });
  SprPixelsRelease(src.img.pixels);
}

// Brings a factor into 0..256, so -5 becomes 0 and 300 becomes 256. HandOff compares for exact
// equality and relies on this.
int32_t Factor(int32_t f) { return std::clamp(f, 0, 256); }

// Fall-backs for Rotated. They go through the draw entry points because they hold scale factors,
// while the Sized functions here expect a width and height in pixels.
void ScaledMasked(SprArchive* a, int32_t s, float x, float y, float sx, float sy) { SprDrawScaled(a, s, x, y, sx, sy); }
void ScaledAdd(SprArchive* a, int32_t s, float x, float y, float sx, float sy) { SprDrawAddScaled(a, s, x, y, sx, sy); }
void ScaledSub(SprArchive* a, int32_t s, float x, float y, float sx, float sy) { SprDrawSubScaled(a, s, x, y, sx, sy); }

}  // namespace

// Masked, opaque, single colour.

void Blit16Masked(SprArchive* a, int32_t s, int32_t x, int32_t y) { Unscaled<false, false>(a, s, x, y, MaskedMaker{}); }
// The template arguments are kH and then kV, so H is true, false and V is false, true. Swapping
// them still compiles, so check the order when adding a variant.
void Blit16MaskedH(SprArchive* a, int32_t s, int32_t x, int32_t y) { Unscaled<true, false>(a, s, x, y, MaskedMaker{}); }
void Blit16MaskedV(SprArchive* a, int32_t s, int32_t x, int32_t y) { Unscaled<false, true>(a, s, x, y, MaskedMaker{}); }
void Blit16MaskedHV(SprArchive* a, int32_t s, int32_t x, int32_t y) { Unscaled<true, true>(a, s, x, y, MaskedMaker{}); }
void Blit16Opaque(SprArchive* a, int32_t s, int32_t x, int32_t y) { Unscaled<false, false>(a, s, x, y, OpaqueMaker{}); }

// The last argument is the unscaled twin, used at the native size; it must carry the same flip and
// the same operation as the rest of the call.
void Blit16Sized(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized<false, false>(a, s, x, y, w, h, MaskedMaker{}, Blit16Masked);
}
void Blit16SizedH(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized<true, false>(a, s, x, y, w, h, MaskedMaker{}, Blit16MaskedH);
}
void Blit16SizedV(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized<false, true>(a, s, x, y, w, h, MaskedMaker{}, Blit16MaskedV);
}
void Blit16SizedHV(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized<true, true>(a, s, x, y, w, h, MaskedMaker{}, Blit16MaskedHV);
}
void Blit16SizedOpaque(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized<false, false>(a, s, x, y, w, h, OpaqueMaker{}, Blit16Opaque);
}

void Blit16Rotated(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, float px, float py) {
  Rotated<false>(a, s, x, y, angle, kx, ky, px, py, MaskedMaker{}, ScaledMasked);
}
// Shares its fall-back with the unmirrored form, since the mirroring reaches it through the scale
// factors.
void Blit16RotatedMirror(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, float px,
                         float py) {
  Rotated<true>(a, s, x, y, angle, kx, ky, px, py, MaskedMaker{}, ScaledMasked);
}

void Blit16Colour(SprArchive* a, int32_t s, int32_t x, int32_t y, uint16_t colour) {
  Unscaled<false, false>(a, s, x, y, ColourMaker{colour});
}
void Blit16Colour16(SprArchive*, int32_t, int32_t, int32_t, uint16_t) {}

// Additive.

void Blit16Add(SprArchive* a, int32_t s, int32_t x, int32_t y) { Unscaled<false, false>(a, s, x, y, AddMaker{}); }
void Blit16AddH(SprArchive* a, int32_t s, int32_t x, int32_t y) { Unscaled<true, false>(a, s, x, y, AddMaker{}); }
void Blit16AddV(SprArchive* a, int32_t s, int32_t x, int32_t y) { Unscaled<false, true>(a, s, x, y, AddMaker{}); }
void Blit16AddHV(SprArchive* a, int32_t s, int32_t x, int32_t y) { Unscaled<true, true>(a, s, x, y, AddMaker{}); }
// From here the additive family repeats the masked layout, with AddMaker, its own unscaled twins
// and ScaledAdd swapped in together.
void Blit16AddSized(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized<false, false>(a, s, x, y, w, h, AddMaker{}, Blit16Add);
}
void Blit16AddSizedH(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized<true, false>(a, s, x, y, w, h, AddMaker{}, Blit16AddH);
}
void Blit16AddSizedV(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized<false, true>(a, s, x, y, w, h, AddMaker{}, Blit16AddV);
}
void Blit16AddSizedHV(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized<true, true>(a, s, x, y, w, h, AddMaker{}, Blit16AddHV);
}
void Blit16AddRotated(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, float px,
                      float py) {
  Rotated<false>(a, s, x, y, angle, kx, ky, px, py, AddMaker{}, ScaledAdd);
}
void Blit16AddRotatedMirror(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, float px,
                            float py) {
  Rotated<true>(a, s, x, y, angle, kx, ky, px, py, AddMaker{}, ScaledAdd);
}

// Factor blend. Factors that make the blend equal another family hand the
// draw to that family.

namespace {

// Which family really does the work for a pair of factors; kBlend means no shortcut applies.
enum class BlendHandOff { kMasked, kAdd, kNothing, kBlend };

// Expects clamped factors. Source times 256/256 plus target times 0 is a plain masked draw, 256
// and 256 is a plain add, and 0 and 256 leaves the target as it was. The pair 0 and 0 is not
// special and goes through the blend.
BlendHandOff HandOff(int32_t d, int32_t e) {
  if (d == 256 && e == 0) return BlendHandOff::kMasked;
  if (d == 256 && e == 256) return BlendHandOff::kAdd;
  if (d == 0 && e == 256) return BlendHandOff::kNothing;
  return BlendHandOff::kBlend;
}

template <bool kH, bool kV>
void BlendUnscaled(SprArchive* a, int32_t s, int32_t x, int32_t y, int32_t d, int32_t e) {
  // Clamping before the switch lets out-of-range input find its shortcut too: 300 and -4 become
  // 256 and 0, a masked draw.
  d = Factor(d), e = Factor(e);
  switch (HandOff(d, e)) {
    case BlendHandOff::kMasked: Unscaled<kH, kV>(a, s, x, y, MaskedMaker{}); return;
    case BlendHandOff::kAdd: Unscaled<kH, kV>(a, s, x, y, AddMaker{}); return;
    case BlendHandOff::kNothing: return;
    case BlendHandOff::kBlend: Unscaled<kH, kV>(a, s, x, y, BlendMaker{d, e}); return;
  }
}

// The masked and add pointers must have the same flip as kH and kV, because those hand-offs leave
// this template entirely and do their own native-size test.
template <bool kH, bool kV>
void BlendSized(SprArchive* a, int32_t s, float x, float y, float w, float h, int32_t d, int32_t e,
                void (*masked)(SprArchive*, int32_t, float, float, float, float),
                void (*add)(SprArchive*, int32_t, float, float, float, float)) {
  if (!SizeDrawable(x, y, w, h)) return;
  d = Factor(d), e = Factor(e);
  switch (HandOff(d, e)) {
    case BlendHandOff::kMasked: masked(a, s, x, y, w, h); return;
    case BlendHandOff::kAdd: add(a, s, x, y, w, h); return;
    case BlendHandOff::kNothing: return;
    case BlendHandOff::kBlend: break;
  }
  if (BlitSizedIsNative(SourceOf(a, s).img, w, h)) {
    // The factors are clamped a second time inside BlendUnscaled, which changes nothing for values
    // already in range.
    BlendUnscaled<kH, kV>(a, s, UtilFloatToInt(x), UtilFloatToInt(y), d, e);
    return;
  }
  SizedWalk<kH, kV>(a, s, x, y, w, h, BlendMaker{d, e});
}

// The hand-offs go to the public rotated functions, chosen by kMirror so that the mirroring is
// kept.
template <bool kMirror>
void BlendRotated(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, float px, float py,
                  int32_t d, int32_t e) {
  d = Factor(d), e = Factor(e);
  switch (HandOff(d, e)) {
    case BlendHandOff::kMasked:
      (kMirror ? Blit16RotatedMirror : Blit16Rotated)(a, s, x, y, angle, kx, ky, px, py);
      return;
    case BlendHandOff::kAdd:
      (kMirror ? Blit16AddRotatedMirror : Blit16AddRotated)(a, s, x, y, angle, kx, ky, px, py);
      return;
    case BlendHandOff::kNothing: return;
    case BlendHandOff::kBlend: break;
  }
  // The lambda copies the clamped factors, because the fall-back signature has no room for them.
  Rotated<kMirror>(a, s, x, y, angle, kx, ky, px, py, BlendMaker{d, e},
                   [d, e](SprArchive* ar, int32_t sl, float fx, float fy, float sx, float sy) {
                     SprDrawAddAlphaScaled(ar, sl, fx, fy, sx, sy, d, e);
                   });
}

}  // namespace

void Blit16AddAlpha(SprArchive* a, int32_t s, int32_t x, int32_t y, int32_t d, int32_t e) {
  BlendUnscaled<false, false>(a, s, x, y, d, e);
}
void Blit16AddAlphaH(SprArchive* a, int32_t s, int32_t x, int32_t y, int32_t d, int32_t e) {
  BlendUnscaled<true, false>(a, s, x, y, d, e);
}
void Blit16AddAlphaV(SprArchive* a, int32_t s, int32_t x, int32_t y, int32_t d, int32_t e) {
  BlendUnscaled<false, true>(a, s, x, y, d, e);
}
void Blit16AddAlphaHV(SprArchive* a, int32_t s, int32_t x, int32_t y, int32_t d, int32_t e) {
  BlendUnscaled<true, true>(a, s, x, y, d, e);
}
// Passes the factors on unclamped; BlendSized does the clamping, and this holds for its flipped
// siblings as well.
void Blit16AddAlphaSized(SprArchive* a, int32_t s, float x, float y, float w, float h, int32_t d, int32_t e) {
  BlendSized<false, false>(a, s, x, y, w, h, d, e, Blit16Sized, Blit16AddSized);
}
void Blit16AddAlphaSizedH(SprArchive* a, int32_t s, float x, float y, float w, float h, int32_t d, int32_t e) {
  BlendSized<true, false>(a, s, x, y, w, h, d, e, Blit16SizedH, Blit16AddSizedH);
}
void Blit16AddAlphaSizedV(SprArchive* a, int32_t s, float x, float y, float w, float h, int32_t d, int32_t e) {
  BlendSized<false, true>(a, s, x, y, w, h, d, e, Blit16SizedV, Blit16AddSizedV);
}
void Blit16AddAlphaSizedHV(SprArchive* a, int32_t s, float x, float y, float w, float h, int32_t d, int32_t e) {
  BlendSized<true, true>(a, s, x, y, w, h, d, e, Blit16SizedHV, Blit16AddSizedHV);
}
void Blit16AddAlphaRotated(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, float px,
                           float py, int32_t d, int32_t e) {
  BlendRotated<false>(a, s, x, y, angle, kx, ky, px, py, d, e);
}
void Blit16AddAlphaRotatedMirror(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky,
                                 float px, float py, int32_t d, int32_t e) {
  BlendRotated<true>(a, s, x, y, angle, kx, ky, px, py, d, e);
}

// Subtractive.

void Blit16Sub(SprArchive* a, int32_t s, int32_t x, int32_t y) { Unscaled<false, false>(a, s, x, y, SubMaker{}); }
void Blit16SubH(SprArchive* a, int32_t s, int32_t x, int32_t y) { Unscaled<true, false>(a, s, x, y, SubMaker{}); }
void Blit16SubV(SprArchive* a, int32_t s, int32_t x, int32_t y) { Unscaled<false, true>(a, s, x, y, SubMaker{}); }
void Blit16SubHV(SprArchive* a, int32_t s, int32_t x, int32_t y) { Unscaled<true, true>(a, s, x, y, SubMaker{}); }
// Subtraction follows the additive pattern, with SubMaker clearing entry 0 so that index 0 takes
// nothing away from the target.
void Blit16SubSized(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized<false, false>(a, s, x, y, w, h, SubMaker{}, Blit16Sub);
}
void Blit16SubSizedH(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized<true, false>(a, s, x, y, w, h, SubMaker{}, Blit16SubH);
}
void Blit16SubSizedV(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized<false, true>(a, s, x, y, w, h, SubMaker{}, Blit16SubV);
}
void Blit16SubSizedHV(SprArchive* a, int32_t s, float x, float y, float w, float h) {
  Sized<true, true>(a, s, x, y, w, h, SubMaker{}, Blit16SubHV);
}
void Blit16SubRotated(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, float px,
                      float py) {
  Rotated<false>(a, s, x, y, angle, kx, ky, px, py, SubMaker{}, ScaledSub);
}
void Blit16SubRotatedMirror(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, float px,
                            float py) {
  Rotated<true>(a, s, x, y, angle, kx, ky, px, py, SubMaker{}, ScaledSub);
}

// Shadow: no unscaled shortcut, and a colour of 0 draws nothing.

namespace {

template <bool kH, bool kV>
void ShadowSized(SprArchive* a, int32_t s, float x, float y, float w, float h, uint32_t colour) {
  // The colour is cut to its low 16 bits before the zero test, so 0x10000 also counts as 0 and
  // draws nothing.
  const uint16_t k = static_cast<uint16_t>(colour);
  if (k == 0 || !SizeDrawable(x, y, w, h)) return;
  SizedWalk<kH, kV>(a, s, x, y, w, h, ShadowMaker{k});
}

template <bool kMirror>
void ShadowRotated(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, float px, float py,
                   uint32_t colour) {
  const uint16_t k = static_cast<uint16_t>(colour);
  if (k == 0) return;
  // The lambda keeps the uncut colour rather than k, so the fall-back receives the argument just
  // as the caller gave it. By then its low 16 bits are known not to be zero.
  Rotated<kMirror>(a, s, x, y, angle, kx, ky, px, py, ShadowMaker{k},
                   [colour](SprArchive* ar, int32_t sl, float fx, float fy, float sx, float sy) {
                     SprDrawShadowScaled(ar, sl, fx, fy, sx, sy, colour);
                   });
}

}  // namespace

// This family has sized and rotated members only; a caller with a whole-pixel position has to
// supply the width and height itself.
void Blit16ShadowSized(SprArchive* a, int32_t s, float x, float y, float w, float h, uint32_t c) {
  ShadowSized<false, false>(a, s, x, y, w, h, c);
}
void Blit16ShadowSizedH(SprArchive* a, int32_t s, float x, float y, float w, float h, uint32_t c) {
  ShadowSized<true, false>(a, s, x, y, w, h, c);
}
void Blit16ShadowSizedV(SprArchive* a, int32_t s, float x, float y, float w, float h, uint32_t c) {
  ShadowSized<false, true>(a, s, x, y, w, h, c);
}
void Blit16ShadowSizedHV(SprArchive* a, int32_t s, float x, float y, float w, float h, uint32_t c) {
  ShadowSized<true, true>(a, s, x, y, w, h, c);
}
void Blit16ShadowRotated(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, float px,
                         float py, uint32_t c) {
  ShadowRotated<false>(a, s, x, y, angle, kx, ky, px, py, c);
}
void Blit16ShadowRotatedMirror(SprArchive* a, int32_t s, float x, float y, float angle, float kx, float ky, float px,
                               float py, uint32_t c) {
  ShadowRotated<true>(a, s, x, y, angle, kx, ky, px, py, c);
}
