// Drawing a background: every layer by its type through the sprite draw
// entry points and the animation players, the parallax floor row by row
// through the blitters' pixel operations.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/bg.h"
#include "lib/blit-pixel.h"
#include "lib/pal-lib.h"
#include "lib/spr-draw.h"
#include "lib/spr-lib.h"
#include "lib/util.h"
#include "lib/vbuf.h"

namespace {

constexpr int64_t kEndless = INT64_MAX;

int32_t Floor(double v) { return UtilFloatToInt(std::floor(v)); }

int32_t Clamp(int64_t v) { return UtilClampInt(v); }

// Copies per axis of a tile setting: endless, one, or n.
int64_t TileCount(int32_t tile) {
  if (tile == 1) return kEndless;
  return tile > 1 ? tile : 1;
}

// Wraps v into (-step, 0] (step >= 1), as the endless tiling places its
// first copy.
int64_t WrapStart(int64_t v, int64_t step) {
  if (v < -step || v > 0) {
    v %= step;
    if (v > 0) v -= step;
  }
  return v;
}

// One axis of a tiled draw: copies at start + i x step for i < count, while
// below stop. The copy at p covers [p + lo, p + hi); only the copies that
// meet the clip [c1, c2] are visited, and those left of it are skipped
// without a walk over them.
template <class Fn>
void TileAxis(int64_t start, int64_t step, int64_t count, int64_t lo, int64_t hi, int64_t c1, int64_t c2,
              int64_t stop, Fn fn) {
  int64_t first = 0;
  if (start + hi <= c1) first = (c1 - (start + hi)) / step + 1;
  for (int64_t i = first; i < count; ++i) {
    const int64_t p = start + i * step;
    if (p >= stop || p + lo > c2) break;
    fn(p);
  }
}

void SpriteDraw(Background* bg, const BgLayer& layer, int32_t x, int32_t y) {
  const float s = static_cast<float>(layer.scale);
  SprArchive* a = bg->sprites;
  const int32_t slot = layer.sprite;
  switch (layer.trans) {
    case 1:
      SprDrawAddScaled(a, slot, x, y, s, s);
      break;
    case 2:
      // Scaled like the others, so a doubled buffer gets it at full size.
      SprDrawSubScaled(a, slot, x, y, s, s);
      break;
    case 3:
      SprDrawAddAlphaScaled(a, slot, x, y, s, s, layer.alphaSrc, layer.alphaDst);
      break;
    default:
      if (layer.mask == 1) {
        SprDrawScaled(a, slot, x, y, s, s);
      } else {
        SprDrawScaledOpaque(a, slot, x, y, s, s);
      }
      break;
  }
}

void NormalDraw(Background* bg, const BgLayer& layer, int32_t half) {
  const int64_t s = layer.scale;
  if (layer.tileX == 0 && layer.tileY == 0) {
    SpriteDraw(bg, layer, Clamp(int64_t{Floor(s * double{layer.fposX})} + half), Floor(s * double{layer.fposY}));
    return;
  }
  const Sprite* spr = SprArchiveSprite(bg->sprites, layer.sprite);
  const VBufTargetRec& t = VBufTarget();
  // A negative tile spacing can bring the step to 0 or below: at least 1.
  const int64_t stepX = std::max<int64_t>(1, (int64_t{layer.width} + layer.tileSpaceX) * s);
  const int64_t stepY = std::max<int64_t>(1, (int64_t{layer.height} + layer.tileSpaceX) * s);
  const int64_t ax = int64_t{spr->axisX} * s, ay = int64_t{spr->axisY} * s;
  int64_t x0 = int64_t{layer.posX} * s + half, y0 = int64_t{layer.posY} * s;
  if (layer.tileX == 1) x0 = WrapStart(x0 - ax, stepX) + ax;
  if (layer.tileY == 1) y0 = WrapStart(y0 - ay, stepY) + ay;
  const int64_t w = int64_t{layer.width} * s, h = int64_t{layer.height} * s;
  // Copies are placed while their left (top) edge is on the target.
  TileAxis(y0, stepY, TileCount(layer.tileY), -ay, h - ay, t.clipY1, t.clipY2, t.height + ay, [&](int64_t y) {
    TileAxis(x0, stepX, TileCount(layer.tileX), -ax, w - ax, t.clipX1, t.clipX2, t.width + ax,
             [&](int64_t x) { SpriteDraw(bg, layer, Clamp(x), Clamp(y)); });
  });
}

void AnimDraw(BgLayer& layer, int32_t half) {
  const int64_t s = layer.scale;
  const float fs = static_cast<float>(s);
  AnimPlayer* anim = &layer.anim;
  if (layer.tileX == 0 && layer.tileY == 0) {
    AnimPlayerDrawScaled(anim, Clamp(int64_t{Floor(s * double{layer.fposX})} + half), Floor(s * double{layer.fposY}),
                         fs, fs);
    return;
  }
  if (anim->sprite < 0 || !anim->archive || !anim->element) return;
  const VBufTargetRec& t = VBufTarget();
  const int64_t step = std::max<int64_t>(1, layer.tileSpaceX != 0 ? int64_t{layer.tileSpaceX} * s : s);
  int64_t x0 = int64_t{layer.posX} * s + half, y0 = int64_t{layer.posY} * s;
  if (layer.tileX == 1) x0 = WrapStart(x0, step);
  if (layer.tileY == 1) y0 = WrapStart(y0, step);
  // Where the current frame can reach around its draw position, to skip the
  // copies that cannot be seen.
  const Sprite* spr = SprArchiveSprite(anim->archive, anim->sprite);
  const int64_t reachX = s * (int64_t{spr->width} + std::abs(int64_t{spr->axisX}) + std::abs(int64_t{anim->element->x}));
  const int64_t reachY =
      s * (int64_t{spr->height} + std::abs(int64_t{spr->axisY}) + std::abs(int64_t{anim->element->y}));
  // Copies are placed while their position is on the target.
  TileAxis(y0, step, TileCount(layer.tileY), -reachY, reachY, t.clipY1, t.clipY2, t.height, [&](int64_t y) {
    TileAxis(x0, step, TileCount(layer.tileX), -reachX, reachX, t.clipX1, t.clipX2, t.width,
             [&](int64_t x) { AnimPlayerDrawScaled(anim, Clamp(x), Clamp(y), fs, fs); });
  });
}

// ---- Parallax ----

const uint16_t* PaletteTable(SprArchive* archive, const Sprite* spr) {
  if (Palette* pal = archive->drawPal) {
    PalTableUpdate(pal);
    return pal->table;
  }
  if (spr->palSlot < 0 || spr->palSlot >= SprArchivePalCount(archive)) return nullptr;
  return SprArchivePalRefresh(archive, spr->palSlot)->table;
}

struct Surface {
  uint8_t* pixels;
  const int32_t* rows;
  int32_t x1, x2, y1, y2, width;
  uint16_t* Row(int64_t y) const { return reinterpret_cast<uint16_t*>(pixels + rows[y]); }
};

bool SurfaceOf(Surface* s) {
  const VBufTargetRec& t = VBufTarget();
  if (!t.archive || (t.depth != 15 && t.depth != 16)) return false;
  const Sprite* spr = SprArchiveSprite(t.archive, t.slot);
  s->pixels = SprPixelsWrite(t.archive, t.slot);
  s->rows = spr->rowOffsets;
  s->x1 = t.clipX1, s->x2 = t.clipX2, s->y1 = t.clipY1, s->y2 = t.clipY2, s->width = t.width;
  return s->pixels && s->rows && s->x1 <= s->x2 && s->y1 <= s->y2;
}

// One row of n source indices from screen column x, clipped.
template <class Op>
void RowSpan(const Op& op, uint16_t* row, const Surface& dst, const uint8_t* src, int64_t x, int64_t n) {
  const int64_t from = std::max<int64_t>(x, dst.x1), to = std::min<int64_t>(x + n - 1, dst.x2);
  if (from > to) return;
  PixRow(op, row + from, src + (from - x), static_cast<int32_t>(to - from + 1));
}

template <class Op>
void ParallaxRows(const Op& op, const BgLayer& layer, const Sprite* spr, const Surface& dst) {
  const int64_t a = layer.yscale;
  const int64_t halfW = dst.width / 2;
  double fx = layer.fposX;
  if (layer.tileX && layer.width > 0) {
    fx = std::fmod(fx, static_cast<double>(layer.width));
    if (fx > 0) fx -= layer.width;
  }
  int64_t y = Floor(layer.fposY - spr->axisY * 1000.0 / static_cast<double>(a));
  int64_t row = 0, counter = 500;
  // Rows above the clip are passed over in one step, as the counter would.
  if (y < dst.y1) {
    counter += (dst.y1 - y) * a;
    row += counter / 1000;
    counter %= 1000;
    y = dst.y1;
  }
  const int64_t w0 = layer.rowWidths[0];
  for (; y <= dst.y2 && row < layer.height; ++y) {
    const int64_t wr = layer.rowWidths[row];
    const uint8_t* src = layer.rows[row];
    if (wr >= 1 && src) {
      double start;
      if (layer.widthsGiven) {
        start = (fx - double(w0 / 2)) * double(wr) / double(w0) + double(halfW);
      } else {
        start = fx * ((layer.widthRatio - 1.0) * double(row + 1) / layer.height + 1.0) + double(halfW) - spr->axisX;
      }
      int64_t x = UtilFloatToInt(start);
      uint16_t* out = dst.Row(y);
      if (layer.tileX) {
        for (x = WrapStart(x, wr); x <= dst.x2; x += wr) RowSpan(op, out, dst, src, x, wr);
      } else {
        RowSpan(op, out, dst, src, x, wr);
      }
    }
    counter += a;
    row += counter / 1000;
    counter %= 1000;
  }
}

void ParallaxDraw(Background* bg, const BgLayer& layer) {
  // yscale divides the first row's place: a layer squashed to nothing (or
  // turned over) is not drawn.
  if (layer.yscale <= 0 || !layer.rows || !layer.rowWidths || layer.height <= 0 || layer.sprite < 0) return;
  const Sprite* spr = SprArchiveSprite(bg->sprites, layer.sprite);
  Surface dst;
  if (spr->bitsPerPixel != 8 || !SurfaceOf(&dst)) return;
  const uint16_t* table = PaletteTable(bg->sprites, spr);
  if (!table) return;
  if (layer.mask == 1) {
    ParallaxRows(PixOpMasked{table}, layer, spr, dst);
  } else {
    ParallaxRows(PixOpOpaque{table}, layer, spr, dst);
  }
}

// ---- Layers ----

void LayerDraw(Background* bg, BgLayer& layer) {
  if (!layer.enabled || !layer.visible) return;
  const VBufTargetRec& t = VBufTarget();
  if (!t.archive) return;
  const int32_t half = t.width / 2;
  VBufClipRect saved;
  if (layer.window) {
    VBufClipGetRect(&saved);
    const int64_t s = layer.scale;
    VBufClipSet(Clamp((int64_t{layer.winX1} - layer.winOffX) * s), Clamp((int64_t{layer.winY1} - layer.winOffY) * s),
                Clamp((int64_t{layer.winX2} - layer.winOffX) * s), Clamp((int64_t{layer.winY2} - layer.winOffY) * s));
  }
  switch (layer.type) {
    case kBgNormal:
      NormalDraw(bg, layer, half);
      break;
    case kBgAnim:
      AnimDraw(layer, half);
      break;
    case kBgParallax:
      if (layer.scale == 1) ParallaxDraw(bg, layer);
      break;
    default:
      break;
  }
  if (layer.window) VBufClipSetRect(&saved);
}

void Clear(const Background* bg) {
  const int32_t* c = bg->curClearColour;
  if (c[0] != -1) VBufClear(PalPack565(c[0], c[1], c[2]));
}

template <class Pick>
void LayersDraw(Background* bg, Pick pick) {
  if (!bg->layers) return;
  for (int32_t i = 0; i < bg->layers->capacity; ++i) {
    if (!bg->layers->slots[i].used) continue;
    BgLayer& layer = *ArrayOf<BgLayer>::At(bg->layers, i);
    if (pick(layer)) LayerDraw(bg, layer);
  }
}

}  // namespace

void BgDraw(Background* bg) {
  if (!bg) return;
  Clear(bg);
  LayersDraw(bg, [](const BgLayer&) { return true; });
}

void BgDrawLayerNo(Background* bg, int32_t layerNo) {
  if (!bg) return;
  if (layerNo == 0) Clear(bg);
  LayersDraw(bg, [layerNo](const BgLayer& layer) { return layer.layerNo == layerNo; });
}
