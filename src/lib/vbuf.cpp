/*
 * Manages off-screen pixel buffers backed by Allegro bitmaps, draws on them and copies them to the
 * display surface. A buffer is a sprite archive whose sprite wraps a bitmap; VBufSelect makes one
 * slot the target, and the primitives then draw through the shared gTarget record and its clip. A
 * target must be selected before drawing, or the program stops at an assertion. Presentation works
 * on the archive and slot it is given instead of the target, and can turn 16-bit pixels into
 * 32-bit ones through a lookup table.
 */
#include "lib/vbuf.h"

#include <allegro.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "lib/blit-pixel.h"
#include "lib/gfx.h"
#include "lib/pal-lib.h"
#include "lib/spr-lib.h"
#include "lib/util.h"

namespace {

// Holds the archive and slot, not the sprite, so the sprite is looked up again at each use.
// VBufDestroy resets it when the target's archive goes away.
VBufTargetRec gTarget;
uint32_t* gConvert;  // 65,536 entries, built from the display's 32-bit shifts

bool AllegroDepth(int32_t depth) {
  return depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
}

// The primitives call this even when they ignore the result, so that drawing without a target
// stops the program instead of being quietly dropped by a depth or clip test.
Sprite* TargetSprite() {
  UTIL_ASSERT(gTarget.archive != nullptr);
  Sprite* spr = SprArchiveSprite(gTarget.archive, gTarget.slot);
  UTIL_ASSERT(spr->storage == kSpriteRaw || spr->storage == kSpriteBitmap);
  return spr;
}

// Null means raw storage, which tells the caller to write the rows itself instead of calling
// Allegro.
BITMAP* TargetBitmap(const Sprite* spr) {
  return spr->storage == kSpriteBitmap ? static_cast<BITMAP*>(spr->data) : nullptr;
}

// Clip edges are inclusive, so a start beyond its end means empty. VBufClipSet leaves it that way
// for a rectangle outside the target: on a width of 320, 400..500 becomes 400..319.
bool ClipEmpty() { return gTarget.clipX1 > gTarget.clipX2 || gTarget.clipY1 > gTarget.clipY2; }

// Rows of the current target.
struct Rows {
  uint8_t* base;
  // Byte offsets borrowed from the sprite, so a Rows value must not be kept after the target
  // changes or is freed. Neither row function checks y.
  const int32_t* offsets;
  uint16_t* Row16(int32_t y) const { return reinterpret_cast<uint16_t*>(base + offsets[y]); }
  uint8_t* Row(int32_t y) const { return base + offsets[y]; }
};

Rows TargetRows() {
  const Sprite* spr = TargetSprite();
  return {SprPixelsWrite(gTarget.archive, gTarget.slot), spr->rowOffsets};
}

// Per-pixel kinds of the runs and fills, on 16-bit pixels.
struct Solid {
  uint16_t c;
  void operator()(uint16_t& d) const { d = c; }
};
struct AddOp {
  uint16_t c;
  void operator()(uint16_t& d) const { d = PixAdd(d, c); }
};
// Only the destination is halved; the colour is added whole. HalfSubOp halves in the same way
// before it subtracts.
struct HalfAddOp {
  uint16_t c;
  void operator()(uint16_t& d) const { d = PixAdd(PixHalf(d), c); }
};
struct SubOp {
  uint16_t c;
  void operator()(uint16_t& d) const { d = PixSub(d, c); }
};
struct HalfSubOp {
  uint16_t c;
  void operator()(uint16_t& d) const { d = PixSub(PixHalf(d), c); }
};

// Writes a solid colour of any pixel size.
void StorePixel(uint8_t* p, int32_t bpp, uint32_t c) {
  switch (bpp) {
    case 1: *p = static_cast<uint8_t>(c); break;
    case 2: *reinterpret_cast<uint16_t*>(p) = static_cast<uint16_t>(c); break;
    // Stored byte by byte, lowest first, because a 24-bit pixel has no matching integer type.
    case 3: p[0] = static_cast<uint8_t>(c), p[1] = static_cast<uint8_t>(c >> 8), p[2] = static_cast<uint8_t>(c >> 16); break;
    case 4: *reinterpret_cast<uint32_t*>(p) = c; break;
    default: break;
  }
}

// The rectangle x1..x2, y1..y2 (ordered) cut to the clip; false when empty.
bool ClipBox(int32_t& x1, int32_t& y1, int32_t& x2, int32_t& y2) {
  // The corners may come in any order and are cut in place. With a clip of 0..319, a run of
  // 400..300 becomes 300..319.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max(x1, gTarget.clipX1);
  x2 = std::min(x2, gTarget.clipX2);
  y1 = std::max(y1, gTarget.clipY1);
  y2 = std::min(y2, gTarget.clipY2);
  return x1 <= x2 && y1 <= y2;
}

// Applies op to each pixel of the clipped rectangle. Other depths return at once, so adding,
// subtracting and inverting leave 8-, 24- and 32-bit targets unchanged. Clipping has to come
// before any row is addressed, since the row lookup is unchecked.
template <class Op>
void Fill16(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Op& op) {
  if (gTarget.depth != 16 && gTarget.depth != 15) return;
  if (!ClipBox(x1, y1, x2, y2)) return;
  const Rows rows = TargetRows();
  for (int32_t y = y1; y <= y2; ++y) {
    uint16_t* d = rows.Row16(y);
    for (int32_t x = x1; x <= x2; ++x) op(d[x]);
  }
}

template <class Op>
void HRun(int32_t x1, int32_t x2, int32_t y, const Op& op) {
  Fill16(x1, y, x2, y, op);
}
template <class Op>
void VRun(int32_t x, int32_t y1, int32_t y2, const Op& op) {
  Fill16(x, y1, x, y2, op);
}

// A solid rectangle of any pixel size.
void FillSolid(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t mapped) {
  if (gTarget.depth == 16 || gTarget.depth == 15) {
    Fill16(x1, y1, x2, y2, Solid{mapped});
    return;
  }
  if (!ClipBox(x1, y1, x2, y2)) return;
  const Rows rows = TargetRows();
  // Row gives a byte address, so x has to be scaled by the pixel size.
  const int32_t bpp = gTarget.bytesPerPixel;
  for (int32_t y = y1; y <= y2; ++y)
    for (int32_t x = x1; x <= x2; ++x) StorePixel(rows.Row(y) + x * bpp, bpp, mapped);
}

// Each side is clipped on its own, and ClipBox sorts its ends, so the corners may be given in any
// order.
template <class Op>
void RectOutline(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const Op& op) {
  HRun(x1, x2, y1, op);
  HRun(x1, x2, y2, op);
  VRun(x1, y1, y2, op);
  VRun(x2, y1, y2, op);
}

// Midpoint line between two points inside the clip, drawn with increasing x.
void Bresenham(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t mapped) {
  // Both ends are swapped together, which leaves only y with a signed step. There is no clip test
  // per pixel, so an end outside the clip could write outside the rows.
  if (x1 > x2) std::swap(x1, x2), std::swap(y1, y2);
  const int32_t dx = x2 - x1, dy = std::abs(y2 - y1), sy = y2 >= y1 ? 1 : -1;
  const Rows rows = TargetRows();
  const int32_t bpp = gTarget.bytesPerPixel;
  auto put = [&](int32_t x, int32_t y) { StorePixel(rows.Row(y) + x * bpp, bpp, mapped); };
  if (dx >= dy) {
    // The error term is kept doubled so that it stays a whole number. From (0,0) to (4,2) it
    // starts at 0 and the pixels are (0,0), (1,0), (2,1), (3,1), (4,2).
    int32_t err = 2 * dy - dx, y = y1;
    for (int32_t x = x1; x <= x2; ++x) {
      put(x, y);
      if (err > 0) y += sy, err -= 2 * dx;
      err += 2 * dy;
    }
  } else {
    // Steep lines swap the roles: y moves at each step and x only when the error is positive, so
    // no row is left without a pixel.
    int32_t err = 2 * dx - dy, x = x1;
    for (int32_t i = 0, y = y1; i <= dy; ++i, y += sy) {
      put(x, y);
      if (err > 0) ++x, err -= 2 * dy;
      err += 2 * dx;
    }
  }
}

// The clamp comes before the cast because a float outside the int32 range has no defined
// conversion. NaN passes through the clamp, so the caller must reject it first. The cast cuts
// toward zero: -0.7 gives 0.
int32_t LineEnd(float v) {
  const double c = std::clamp(static_cast<double>(v), -1e6, 1e6);
  return static_cast<int32_t>(c);
}

// Only a 16-bit source on a 32-bit surface takes the table route; other pairs go to Allegro's own
// copy.
bool IsConverting(BITMAP* source, BITMAP* target) {
  return GfxConvertMode() && bitmap_color_depth(source) == 16 && bitmap_color_depth(target) == 32;
}

void PresentDone() {
  if (GfxPageFlipMode() && GfxPageFlipAuto()) GfxPageFlip();
}

}  // namespace

// Buffers.

SprArchive* VBufCreate(int32_t width, int32_t height, int32_t depth) {
  if (width <= 0 || height <= 0 || !AllegroDepth(depth)) return nullptr;
  // This changes Allegro's global depth for later calls too, not just for this bitmap.
  set_color_depth(depth);
  BITMAP* bmp = create_bitmap_ex(depth, width, height);
  if (!bmp) return nullptr;
  const int32_t bpp = SprBytesPerPixel(depth);
  // The sprite addresses the bitmap as one block of rows without padding.
  if (height > 1 && bmp->line[1] - bmp->line[0] != static_cast<ptrdiff_t>(width) * bpp) {
    destroy_bitmap(bmp);
    return nullptr;
  }
  SprArchive* archive = SprArchiveNew(1, 0);
  Sprite spr;
  // Computed in 64 bits because SpriteInit takes a 32-bit size: 40,000 by 40,000 at 4 bytes is
  // 6,400,000,000, which is refused below instead of wrapping.
  const uint64_t size = static_cast<uint64_t>(width) * height * bpp;
  if (!archive || size > UINT32_MAX ||
      !SpriteInit(&spr, kSpriteBitmap, bmp, static_cast<uint32_t>(size), 0, width, height, depth, 0, 0)) {
    // The sprite does not own the bitmap yet, so it has to be destroyed by hand here.
    destroy_bitmap(bmp);
    SprArchiveFree(archive);
    return nullptr;
  }
  // From here the bitmap belongs to the sprite, so the failure path below frees the sprite and
  // does not destroy the bitmap itself.
  spr.ownsData = 1;
  if (!SprArchiveAddSprite(archive, &spr, 0, 0)) {
    SpriteFree(&spr);
    SprArchiveFree(archive);
    return nullptr;
  }
  return archive;
}

SprArchive* VBufCreateScreenDepth(int32_t width, int32_t height) {
  const int32_t depth = GfxScreen().depth;
  // A screen depth of 0 falls back to Allegro's current depth.
  return VBufCreate(width, height, depth ? depth : get_color_depth());
}

SprArchive* VBufCreateSet(int32_t width, int32_t height, int32_t depth, int32_t count) {
  if (count <= 0) return nullptr;
  SprArchive* archive = SprArchiveNew(count, 0);
  if (!archive) return nullptr;
  for (int32_t i = 0; i < count; ++i) {
    SprArchive* one = VBufCreate(width, height, depth);
    Sprite* spr = one ? SprArchiveSprite(one, 0) : nullptr;
    if (!spr || !SprArchiveAddSprite(archive, spr, 0, i)) {
      // The current bitmap still belongs to the single archive and the earlier ones to the set, so
      // both are destroyed. The single one may be null when its creation failed, which VBufDestroy
      // accepts.
      VBufDestroy(one);
      VBufDestroy(archive);
      return nullptr;
    }
    // The set's copy owns the bitmap now; the one-buffer archive gives it up.
    spr->ownsData = 0;
    spr->ownsRows = 0;
    // Both ownership flags have to be cleared before this call, or it would free pixels and rows
    // that the set still points to.
    SprArchiveFree(one);
  }
  return archive;
}

int VBufDestroy(SprArchive* archive) {
  if (!archive) return 1;
  // The target is cleared before the archive is freed, so a later primitive stops at the assertion
  // in TargetSprite instead of using a dead pointer.
  if (gTarget.archive == archive) gTarget = VBufTargetRec{};
  SprArchiveFree(archive);
  return 1;
}

int VBufSelect(SprArchive* archive, int32_t slot) {
  const Sprite* spr = SprArchiveSprite(archive, slot);
  // Any other storage gives 0 and leaves the previous target selected.
  if (spr->storage != kSpriteRaw && spr->storage != kSpriteBitmap) return 0;
  gTarget = VBufTargetRec{};
  gTarget.archive = archive;
  gTarget.slot = slot;
  gTarget.width = spr->width;
  gTarget.height = spr->height;
  gTarget.depth = spr->bitsPerPixel;
  gTarget.pixelCount = spr->width * spr->height;
  gTarget.bytesPerPixel = SprBytesPerPixel(spr->bitsPerPixel);
  if (AllegroDepth(gTarget.depth)) set_color_depth(gTarget.depth);
  // Has to come last: VBufClipSet cuts to the width and height set above and passes the clip on to
  // the bitmap of the new target.
  VBufClipSet(0, 0, spr->width - 1, spr->height - 1);
  return 1;
}

BITMAP* VBufGetBitmap(SprArchive* archive, int32_t slot) {
  if (!archive) return nullptr;
  return TargetBitmap(SprArchiveSprite(archive, slot));
}

void VBufAcquire(SprArchive* archive, int32_t slot) {
  // Raw storage has no bitmap to lock, so the call does nothing for it; VBufRelease mirrors this.
  if (BITMAP* bmp = VBufGetBitmap(archive, slot)) acquire_bitmap(bmp);
}

void VBufRelease(SprArchive* archive, int32_t slot) {
  if (BITMAP* bmp = VBufGetBitmap(archive, slot)) release_bitmap(bmp);
}

// Without a target the archive is null and both calls do nothing, unlike the primitives, which
// assert.
void VBufAcquireTarget() { VBufAcquire(gTarget.archive, gTarget.slot); }
void VBufReleaseTarget() { VBufRelease(gTarget.archive, gTarget.slot); }

const VBufTargetRec& VBufTarget() { return gTarget; }

// Presentation.

void VBufPresent(SprArchive* archive, int32_t slot) { VBufPresentAt(archive, slot, 0, 0); }

void VBufPresentAt(SprArchive* archive, int32_t slot, int32_t x, int32_t y) {
  BITMAP* source = VBufGetBitmap(archive, slot);
  BITMAP* surface = GfxPresentSurface();
  if (!source || !surface) return;
  acquire_bitmap(surface);
  // A buffer that fits wholly on the surface is copied with clipping switched off, and clipping is
  // switched on again afterwards. Otherwise the clip is opened to the full surface, so that a
  // smaller one left from earlier does not cut the picture.
  const bool inside = x >= 0 && y >= 0 && x + source->w <= surface->w && y + source->h <= surface->h;
  if (inside) {
    set_clip_state(surface, 0);
  } else {
    set_clip_rect(surface, 0, 0, surface->w - 1, surface->h - 1);
  }
  if (IsConverting(source, surface)) {
    VBufBlit565To32(source, surface, 0, 0, x, y, source->w, source->h);
  } else {
    blit(source, surface, 0, 0, x, y, source->w, source->h);
  }
  if (inside) set_clip_state(surface, 1);
  // Released before PresentDone, which may flip the page.
  release_bitmap(surface);
  PresentDone();
}

void VBufPresentStretch(SprArchive* archive, int32_t slot) {
  BITMAP* source = VBufGetBitmap(archive, slot);
  BITMAP* surface = GfxPresentSurface();
  if (!source || !surface) return;
  // Equal sizes need no scaling. VBufPresentAt acquires, releases and flips by itself, so this
  // returns before doing any of that.
  if (source->w == surface->w && source->h == surface->h) {
    VBufPresentAt(archive, slot, 0, 0);
    return;
  }
  acquire_bitmap(surface);
  // VBufStretch565To32 keeps to the surface's clip, so a smaller clip left from earlier has to be
  // widened first.
  set_clip_rect(surface, 0, 0, surface->w - 1, surface->h - 1);
  if (IsConverting(source, surface)) {
    VBufStretch565To32(source, surface);
  } else {
    stretch_blit(source, surface, 0, 0, source->w, source->h, 0, 0, surface->w, surface->h);
  }
  release_bitmap(surface);
  PresentDone();
}

// Widens each channel to 8 bits by shifting, with the low bits left at zero: 0xFFFF gives red 248,
// green 252 and blue 248. A second call refills the same allocation, so it can follow a change of
// the display's shifts.
void VBufConvertTableBuild() {
  if (!gConvert) {
    gConvert = static_cast<uint32_t*>(UtilCalloc(65536, sizeof(uint32_t)));
    if (!gConvert) return;
  }
  for (uint32_t c = 0; c < 65536; ++c) {
    const uint32_t r = (c >> 11) << 3, g = ((c >> 5) & 63) << 2, b = (c & 31) << 3;
    gConvert[c] = r << _rgb_r_shift_32 | g << _rgb_g_shift_32 | b << _rgb_b_shift_32;
  }
}

uint32_t VBufConvert565(uint16_t colour) {
  if (!gConvert) VBufConvertTableBuild();
  // When the table cannot be allocated, the colour comes back as 0.
  if (!gConvert) return 0;
  return gConvert[colour];
}

// Copies through the table after cutting to the bounds of both bitmaps. The target's own clip is
// not consulted.
void VBufBlit565To32(BITMAP* source, BITMAP* target, int32_t sx, int32_t sy, int32_t tx, int32_t ty, int32_t width,
                     int32_t height) {
  if (!source || !target || bitmap_color_depth(source) != 16 || bitmap_color_depth(target) != 32) return;
  if (!gConvert) VBufConvertTableBuild();
  if (!gConvert) return;
  // Cut the rectangle to the source, then to the target, in 64 bits.
  int64_t x0 = sx, y0 = sy, dx = tx, dy = ty, w = width, h = height;
  // Cuts one axis to one bitmap and moves the other bitmap's start by the same amount. With sx =
  // -5, tx = 10 and width = 20, the copy starts at source 0 and target 15 and is 15 wide.
  auto cut = [](int64_t& from, int64_t& other, int64_t& size, int64_t limit) {
    if (from < 0) size += from, other -= from, from = 0;
    if (from + size > limit) size = limit - from;
  };
  cut(x0, dx, w, source->w);
  cut(y0, dy, h, source->h);
  // Now the target leads: a negative tx moves the source start to the right.
  cut(dx, x0, w, target->w);
  cut(dy, y0, h, target->h);
  // A rectangle wholly outside either bitmap ends with a size of zero or less.
  if (w <= 0 || h <= 0) return;
  for (int64_t row = 0; row < h; ++row) {
    const uint16_t* s = reinterpret_cast<const uint16_t*>(source->line[y0 + row]) + x0;
    const uintptr_t line = bmp_write_line(target, static_cast<int>(dy + row));
    uint32_t* d = reinterpret_cast<uint32_t*>(line) + dx;
    for (int64_t i = 0; i < w; ++i) d[i] = gConvert[s[i]];
  }
  // Closes the direct access opened by bmp_write_line, once after the last row.
  bmp_unwrite_line(target);
}

void VBufStretch565To32(BITMAP* source, BITMAP* target) {
  if (!source || !target || bitmap_color_depth(source) != 16 || bitmap_color_depth(target) != 32) return;
  if (!gConvert) VBufConvertTableBuild();
  if (!gConvert) return;
  const int64_t sw = source->w, sh = source->h, tw = target->w, th = target->h;
  int64_t cl = 0, ct = 0, cr = tw, cb = th;
  // Allegro's right and bottom clip edges are exclusive, so they can stand in for the width and
  // height. With clipping off, the whole target is written.
  if (target->clip) cl = target->cl, ct = target->ct, cr = target->cr, cb = target->cb;
  cl = std::max<int64_t>(cl, 0), ct = std::max<int64_t>(ct, 0);
  cr = std::min(cr, tw), cb = std::min(cb, th);
  // Nearest source index on the straight map of 0..t-1 onto 0..s-1, halves up.
  auto nearest = [](int64_t d, int64_t s, int64_t t) { return t > 1 ? (2 * d * (s - 1) + (t - 1)) / (2 * (t - 1)) : 0; };
  // The clip limits the loops but not the mapping, so a clipped stretch shows the same picture
  // with its edges missing. Going from 4 to 7 pixels reads sources 0, 1, 1, 2, 2, 3, 3, so both
  // end pixels are used.
  for (int64_t y = ct; y < cb; ++y) {
    const uint16_t* s = reinterpret_cast<const uint16_t*>(source->line[nearest(y, sh, th)]);
    uint32_t* d = reinterpret_cast<uint32_t*>(bmp_write_line(target, static_cast<int>(y)));
    for (int64_t x = cl; x < cr; ++x) d[x] = gConvert[s[nearest(x, sw, tw)]];
  }
  bmp_unwrite_line(target);
}

// Clip.

void VBufClipSet(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Corners may come in any order. A rectangle outside the target leaves a start beyond its end,
  // and the clip width or height is then held at 0.
  if (x1 > x2) std::swap(x1, x2);
  if (y1 > y2) std::swap(y1, y2);
  x1 = std::max(x1, 0);
  y1 = std::max(y1, 0);
  x2 = std::min(x2, gTarget.width - 1);
  y2 = std::min(y2, gTarget.height - 1);
  gTarget.clipX1 = x1, gTarget.clipX2 = x2, gTarget.clipY1 = y1, gTarget.clipY2 = y2;
  gTarget.clipWidth = std::max(0, x2 - x1 + 1);
  gTarget.clipHeight = std::max(0, y2 - y1 + 1);
  // Pixels between the end of one clipped row and the start of the next: a width of 320 with a
  // clip of 10..109 gives 220.
  gTarget.rowSkip = gTarget.width - gTarget.clipWidth;
  if (!gTarget.archive) return;
  // The bitmap's clip has to match the record, because VBufRect and VBufRectFill let Allegro draw
  // and clip.
  if (BITMAP* bmp = TargetBitmap(TargetSprite())) set_clip_rect(bmp, x1, y1, x2, y2);
}

void VBufClipSetRect(const VBufClipRect* rect) { VBufClipSet(rect->x1, rect->y1, rect->x2, rect->y2); }

void VBufClipGetRect(VBufClipRect* rect) {
  rect->x1 = gTarget.clipX1, rect->y1 = gTarget.clipY1, rect->x2 = gTarget.clipX2, rect->y2 = gTarget.clipY2;
}

// Primitives.

void VBufClear(uint16_t colour) {
  const Sprite* spr = TargetSprite();
  const uint16_t mapped = PalColorMap(colour);
  if (BITMAP* bmp = TargetBitmap(spr)) {
    // Allegro's clear keeps to the bitmap's clip; the whole target is meant.
    set_clip_rect(bmp, 0, 0, bmp->w - 1, bmp->h - 1);
    clear_to_color(bmp, mapped);
    // Puts the recorded clip back, or later Allegro drawing would reach the whole bitmap.
    set_clip_rect(bmp, gTarget.clipX1, gTarget.clipY1, gTarget.clipX2, gTarget.clipY2);
    return;
  }
  // Raw storage is also filled over its full width and height, whatever the clip.
  const Rows rows = TargetRows();
  const int32_t bpp = gTarget.bytesPerPixel;
  for (int32_t y = 0; y < gTarget.height; ++y) {
    uint8_t* row = rows.Row(y);
    if (bpp == 2) {
      std::fill_n(reinterpret_cast<uint16_t*>(row), gTarget.width, mapped);
    } else {
      for (int32_t x = 0; x < gTarget.width; ++x) StorePixel(row + x * bpp, bpp, mapped);
    }
  }
}

void VBufPutPixel(int32_t x, int32_t y, uint16_t colour) {
  TargetSprite();
  FillSolid(x, y, x, y, PalColorMap(colour));
}

void VBufPixelAdd(int32_t x, int32_t y, uint16_t colour) {
  TargetSprite();
  Fill16(x, y, x, y, AddOp{PalColorMap(colour)});
}

// Flips all 16 bits, so a second call on the same pixel brings the old value back.
void VBufPixelInvert(int32_t x, int32_t y) {
  TargetSprite();
  Fill16(x, y, x, y, [](uint16_t& d) { d = static_cast<uint16_t>(~d); });
}

// Draws from end to end, both included. Horizontal and vertical lines go to FillSolid, which clips
// by itself; slanted ones are cut to the clip first and then drawn by Bresenham.
void VBufLine(float fx1, float fy1, float fx2, float fy2, uint16_t colour) {
  TargetSprite();
  if (!std::isfinite(fx1) || !std::isfinite(fy1) || !std::isfinite(fx2) || !std::isfinite(fy2)) return;
  const uint16_t mapped = PalColorMap(colour);
  const int32_t x1 = LineEnd(fx1), y1 = LineEnd(fy1), x2 = LineEnd(fx2), y2 = LineEnd(fy2);
  if (y1 == y2) {
    FillSolid(std::min(x1, x2), y1, std::max(x1, x2), y1, mapped);
    return;
  }
  if (x1 == x2) {
    FillSolid(x1, std::min(y1, y2), x1, std::max(y1, y2), mapped);
    return;
  }
  // With an empty clip, the clamp further down would get a lower bound above its upper one, which
  // is undefined.
  if (ClipEmpty()) return;
  const double cx1 = gTarget.clipX1, cx2 = gTarget.clipX2, cy1 = gTarget.clipY1, cy2 = gTarget.clipY2;
  // Outcodes: both ends beyond one edge is nothing to draw.
  auto code = [&](double x, double y) { return (x < cx1) | (x > cx2) << 1 | (y < cy1) << 2 | (y > cy2) << 3; };
  if (code(x1, y1) & code(x2, y2)) return;
  // Parametric clip (Liang-Barsky) in double.
  const double dx = static_cast<double>(x2) - x1, dy = static_cast<double>(y2) - y1;
  // The visible part as fractions of the way from the first end to the second. With a clip of
  // 0..99 on both axes, a line from (-50,10) to (50,60) gets t0 = 0.5 and t1 = 1, so it starts at
  // (0,35).
  double t0 = 0, t1 = 1;
  const double p[4] = {-dx, dx, -dy, dy};
  const double q[4] = {x1 - cx1, cx2 - x1, y1 - cy1, cy2 - y1};
  for (int i = 0; i < 4; ++i) {
    if (p[i] == 0) {
      if (q[i] < 0) return;
      continue;
    }
    const double r = q[i] / p[i];
    // A negative p means the line enters across this edge, which can only raise t0; a positive p
    // means it leaves, which can only lower t1. If the two would cross, no part of the line lies
    // inside.
    if (p[i] < 0) {
      if (r > t1) return;
      t0 = std::max(t0, r);
    } else {
      if (r < t0) return;
      t1 = std::min(t1, r);
    }
  }
  // Rounds to the nearest pixel, then holds it inside the clip, since rounding could step past an
  // edge and Bresenham does not check.
  auto limit = [](double v, double lo, double hi) { return static_cast<int32_t>(std::clamp(std::floor(v + 0.5), lo, hi)); };
  Bresenham(limit(x1 + t0 * dx, cx1, cx2), limit(y1 + t0 * dy, cy1, cy2), limit(x1 + t1 * dx, cx1, cx2),
            limit(y1 + t1 * dy, cy1, cy2), mapped);
}

void VBufHLine(int32_t x1, int32_t x2, int32_t y, uint16_t colour) {
  TargetSprite();
  FillSolid(std::min(x1, x2), y, std::max(x1, x2), y, PalColorMap(colour));
}
void VBufVLine(int32_t x, int32_t y1, int32_t y2, uint16_t colour) {
  TargetSprite();
  FillSolid(x, std::min(y1, y2), x, std::max(y1, y2), PalColorMap(colour));
}
// The blending lines go through Fill16, so they draw on 15- and 16-bit targets only, and ClipBox
// sorts their ends. The colour is mapped once, before the loop.
void VBufHLineAdd(int32_t x1, int32_t x2, int32_t y, uint16_t c) { TargetSprite(), HRun(x1, x2, y, AddOp{PalColorMap(c)}); }
void VBufVLineAdd(int32_t x, int32_t y1, int32_t y2, uint16_t c) { TargetSprite(), VRun(x, y1, y2, AddOp{PalColorMap(c)}); }
void VBufHLineHalfAdd(int32_t x1, int32_t x2, int32_t y, uint16_t c) {
  TargetSprite(), HRun(x1, x2, y, HalfAddOp{PalColorMap(c)});
}
void VBufVLineHalfAdd(int32_t x, int32_t y1, int32_t y2, uint16_t c) {
  TargetSprite(), VRun(x, y1, y2, HalfAddOp{PalColorMap(c)});
}
void VBufHLineSub(int32_t x1, int32_t x2, int32_t y, uint16_t c) { TargetSprite(), HRun(x1, x2, y, SubOp{PalColorMap(c)}); }
void VBufVLineSub(int32_t x, int32_t y1, int32_t y2, uint16_t c) { TargetSprite(), VRun(x, y1, y2, SubOp{PalColorMap(c)}); }
void VBufHLineHalfSub(int32_t x1, int32_t x2, int32_t y, uint16_t c) {
  TargetSprite(), HRun(x1, x2, y, HalfSubOp{PalColorMap(c)});
}
void VBufVLineHalfSub(int32_t x, int32_t y1, int32_t y2, uint16_t c) {
  TargetSprite(), VRun(x, y1, y2, HalfSubOp{PalColorMap(c)});
}

void VBufRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour) {
  const Sprite* spr = TargetSprite();
  if (BITMAP* bmp = TargetBitmap(spr)) {
    // Allegro's own clip of an empty rectangle need not come out empty.
    if (!ClipEmpty()) rect(bmp, x1, y1, x2, y2, PalColorMap(colour));
    return;
  }
  // Whole numbers up to 16,777,216 are exact in a float, and LineEnd stops at one million, so
  // nothing in its range is lost on the way through VBufLine.
  const float a = static_cast<float>(x1), b = static_cast<float>(y1), c = static_cast<float>(x2),
              d = static_cast<float>(y2);
  VBufLine(a, b, c, b, colour);
  VBufLine(c, b, c, d, colour);
  VBufLine(c, d, a, d, colour);
  VBufLine(a, d, a, b, colour);
}

// The blending outlines need no bitmap branch: they change the 16-bit rows directly for both kinds
// of storage.
void VBufRectAdd(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t c) {
  TargetSprite(), RectOutline(x1, y1, x2, y2, AddOp{PalColorMap(c)});
}
void VBufRectHalfAdd(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t c) {
  TargetSprite(), RectOutline(x1, y1, x2, y2, HalfAddOp{PalColorMap(c)});
}
void VBufRectSub(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t c) {
  TargetSprite(), RectOutline(x1, y1, x2, y2, SubOp{PalColorMap(c)});
}
void VBufRectHalfSub(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t c) {
  TargetSprite(), RectOutline(x1, y1, x2, y2, HalfSubOp{PalColorMap(c)});
}

void VBufRectFill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour) {
  const Sprite* spr = TargetSprite();
  if (BITMAP* bmp = TargetBitmap(spr)) {
    // An empty clip is tested here for the same reason as in VBufRect.
    if (!ClipEmpty()) rectfill(bmp, x1, y1, x2, y2, PalColorMap(colour));
    return;
  }
  FillSolid(x1, y1, x2, y2, PalColorMap(colour));
}

// The blending fills also work on the rows directly, with the clip taken from gTarget and not from
// the bitmap.
void VBufRectFillAdd(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t c) {
  TargetSprite(), Fill16(x1, y1, x2, y2, AddOp{PalColorMap(c)});
}
void VBufRectFillHalfAdd(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t c) {
  TargetSprite(), Fill16(x1, y1, x2, y2, HalfAddOp{PalColorMap(c)});
}
void VBufRectFillSub(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t c) {
  TargetSprite(), Fill16(x1, y1, x2, y2, SubOp{PalColorMap(c)});
}
void VBufRectFillHalfSub(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t c) {
  TargetSprite(), Fill16(x1, y1, x2, y2, HalfSubOp{PalColorMap(c)});
}
