// The one walk engine every blitter shares: the unscaled, sized and rotated
// walks of an 8-bit image over a 16-bit target, templated over the pixel
// operation and the mirroring. A draw is planned first (placement and
// clipping, once per draw, in double and int64 with every value checked to
// fit the 16.16 arithmetic); only a plan that draws something fetches
// pixels and runs. Nothing is allocated and no pixel is tested against the
// clip or the image.
#pragma once
#include <cstdint>
#include <cstring>

#include "lib/blit-pixel.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Source image: rows through the row-offset table (bytes from the base).
struct BlitImage {
  const uint8_t* pixels;
  const int32_t* rows;
  int32_t width;
  int32_t height;
  int32_t axisX;
  int32_t axisY;
};

// Inclusive clip rectangle; x1 > x2 or y1 > y2 is empty.
struct BlitClip {
  int32_t x1, y1, x2, y2;
};

// Target of 16-bit pixels, rows through its row-offset table (bytes).
struct BlitSurface {
  uint8_t* pixels;
  const int32_t* rows;
  BlitClip clip;
};

struct BlitUnscaledPlan {
  int32_t r0, r1, c0, c1;  // target rows and columns drawn
  int32_t srcRow0;         // source row of r0
  int32_t srcCol0;         // source column of c0
};

// Unscaled walk: the axis lands on (x, y). 0 when nothing is drawn.
int BlitPlanUnscaled(const BlitImage& image, const BlitClip& clip, int32_t x, int32_t y, bool mirrorH, bool mirrorV,
                     BlitUnscaledPlan* plan);

// Sized walk to W x H target pixels.
struct BlitSizedPlan {
  int32_t r0, r1, c0, c1;
  int32_t accX, accY;  // 16.16 source position of (c0, r0), before mirroring
  int32_t stepX, stepY;
};

// 1 when the size is within 0.001 of the image's: the unscaled walk draws it.
int BlitSizedIsNative(const BlitImage& image, float w, float h);
// 0 when nothing is drawn (also for non-finite values or sizes not above 0).
int BlitPlanSized(const BlitImage& image, const BlitClip& clip, float x, float y, float w, float h, bool mirrorH,
                  bool mirrorV, BlitSizedPlan* plan);

// Rotated walk.
enum class BlitRotKind { kNone, kScaled, kWalk };

struct BlitRotPlan {
  int32_t xi, yi;               // anchor
  int32_t rowFirst, rowLast;    // rows drawn, relative to yi
  int32_t rowTop;               // row of the top corner, where the edges start
  int64_t left, right;          // 16.16 edges at rowTop
  int64_t slopeL, slopeR;
  int32_t rowLeft, rowRight;    // rows of the left and right corners
  int32_t qMin, qMax;           // column limits relative to the anchor
  int32_t width, height, axisX, axisY;
  int32_t dU, dV;
  int32_t sinv, cosv;           // table values, x 1024
  double a, d, px, py;          // A and D (scales x 1024), post scales
};

// Angle in degrees to a step of 1/8 degree in 0..2879; any finite angle.
int32_t BlitAngleStep(double angle);

// Plans a rotated draw. kScaled: the caller draws the scaled fall-back at
// the same position with scales (*scaleX, *scaleY). The sine table holds at
// least 2,880 entries of sin x 1024.
BlitRotKind BlitPlanRotated(const BlitImage& image, const BlitClip& clip, const int32_t* sine, float x, float y,
                            float angle, float kx, float ky, float px, float py, bool mirror, BlitRotPlan* plan,
                            float* scaleX, float* scaleY);

// One row of a rotated plan: the span [*first, *last] of q (relative to the
// anchor) and the 16.16 source position of *first. 0 when the row is empty.
int BlitRotRow(const BlitRotPlan& plan, int32_t r, int32_t* first, int32_t* last, int32_t* u, int32_t* v);

inline uint16_t* BlitRow(const BlitSurface& s, int32_t y) {
  return reinterpret_cast<uint16_t*>(s.pixels + s.rows[y]);
}

// Every walk ends in the same row kernel: the source indices of a row, in
// target order, go to PixRow with consecutive target pixels. The mirrored,
// sized and rotated walks first gather their samples into a small buffer on
// the stack, so the pixel work always runs over plain arrays.
//
// The gathers are kept out of line: a row is long enough to pay for the
// call, and the compiler then keeps the sampling in registers instead of
// spilling it around the walk's own loop state.
#define BLIT_ROW [[gnu::noinline]]

// Samples per gather; longer rows are done in pieces.
constexpr int32_t kBlitBand = 1024;

// out[i] = s[-i]: a mirrored row read right to left.
BLIT_ROW inline void BlitGatherReversed(uint8_t* __restrict out, const uint8_t* __restrict s, int32_t n) {
  int32_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= n; i += 16) {
    // s[-i-15] .. s[-i], reversed: dwords, then the words in each dword,
    // then the bytes in each word.
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s - i - 15));
    v = _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3));
    v = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, _MM_SHUFFLE(2, 3, 0, 1)), _MM_SHUFFLE(2, 3, 0, 1));
    v = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), v);
  }
#endif
  for (; i < n; ++i) out[i] = s[-i];
}

BLIT_ROW inline void BlitGatherSized(uint8_t* __restrict out, const uint8_t* __restrict s,
                                     const int32_t* __restrict cols, int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = s[cols[i]];
}

// Samples of a rotated row, stepping the 16.16 source position; reversed
// (last sample first) for the mirrored walk, whose target columns run right
// to left.
template <bool kReverse>
BLIT_ROW void BlitGatherRotated(uint8_t* __restrict out, const uint8_t* __restrict pixels,
                                const int32_t* __restrict rows, int32_t n, int32_t u, int32_t v, int32_t du,
                                int32_t dv) {
  auto at = [n](int32_t i) { return kReverse ? n - 1 - i : i; };
  int32_t i = 0;
  // Four samples a step: independent loads the processor overlaps.
  for (; i + 4 <= n; i += 4) {
    const int32_t u1 = u + du, v1 = v + dv, u2 = u1 + du, v2 = v1 + dv, u3 = u2 + du, v3 = v2 + dv;
    const uint8_t a = pixels[rows[v >> 16] + (u >> 16)], b = pixels[rows[v1 >> 16] + (u1 >> 16)];
    const uint8_t c = pixels[rows[v2 >> 16] + (u2 >> 16)], d = pixels[rows[v3 >> 16] + (u3 >> 16)];
    out[at(i)] = a, out[at(i + 1)] = b, out[at(i + 2)] = c, out[at(i + 3)] = d;
    u = u3 + du, v = v3 + dv;
  }
  for (; i < n; ++i, u += du, v += dv) out[at(i)] = pixels[rows[v >> 16] + (u >> 16)];
}

// 1 when the image's rows are evenly spaced, with the spacing in bytes in
// *pitch: the usual layout, which the rotated gather addresses without the
// row table. 0 for any other table, or a spacing beyond 16 bits.
int BlitRowsEven(const BlitImage& image, int32_t* pitch);

// The same samples from an image with evenly spaced rows (base is row 0):
// the byte offsets of four samples at a time are formed together (row x
// pitch + column, one multiply-add of the positions' 16-bit integer parts)
// and read straight from the register, four bytes stored at once. With a
// colour table, each sample's colour is looked up on the way (colours[i] =
// table[out[i]]), so the row kernel need not read the samples again.
template <bool kReverse, bool kColours>
BLIT_ROW void BlitGatherRotatedEven(uint8_t* __restrict out, uint16_t* __restrict colours,
                                    const uint16_t* __restrict table, const uint8_t* __restrict base, int32_t pitch,
                                    int32_t n, int32_t u, int32_t v, int32_t du, int32_t dv) {
  const auto put = [&](int32_t i, uint32_t b) {
    if constexpr (kColours) colours[kReverse ? n - 1 - i : i] = table[b];
  };
  int32_t i = 0;
#if defined(__SSE2__)
  // Positions wrap as uint32 in the lanes: those of the row's samples are
  // exact.
  const auto times = [](int32_t step, uint32_t k) { return static_cast<int32_t>(static_cast<uint32_t>(step) * k); };
  __m128i us = _mm_add_epi32(_mm_set1_epi32(u), _mm_setr_epi32(0, du, times(du, 2), times(du, 3)));
  __m128i vs = _mm_add_epi32(_mm_set1_epi32(v), _mm_setr_epi32(0, dv, times(dv, 2), times(dv, 3)));
  const __m128i stepU = _mm_set1_epi32(times(du, 4)), stepV = _mm_set1_epi32(times(dv, 4));
  // Low half the column (weight 1), high half the row (weight pitch).
  const __m128i weights = _mm_set1_epi32(static_cast<int32_t>(uint32_t{static_cast<uint16_t>(pitch)} << 16 | 1u));
  const __m128i rowPart = _mm_set1_epi32(static_cast<int32_t>(0xFFFF0000u));
  for (; i + 4 <= n; i += 4) {
    const __m128i packed = _mm_or_si128(_mm_srli_epi32(us, 16), _mm_and_si128(vs, rowPart));
    const __m128i at = _mm_madd_epi16(packed, weights);
    const uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(at));
    const uint64_t hi = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(at, at)));
    const uint32_t b0 = base[static_cast<int32_t>(lo)], b1 = base[static_cast<int32_t>(lo >> 32)];
    const uint32_t b2 = base[static_cast<int32_t>(hi)], b3 = base[static_cast<int32_t>(hi >> 32)];
    const uint32_t four = kReverse ? b3 | b2 << 8 | b1 << 16 | b0 << 24 : b0 | b1 << 8 | b2 << 16 | b3 << 24;
    std::memcpy(out + (kReverse ? n - 4 - i : i), &four, 4);
    if constexpr (kColours) {
      const uint64_t c0 = table[b0], c1 = table[b1], c2 = table[b2], c3 = table[b3];
      const uint64_t quad = kReverse ? c3 | c2 << 16 | c1 << 32 | c0 << 48 : c0 | c1 << 16 | c2 << 32 | c3 << 48;
      std::memcpy(colours + (kReverse ? n - 4 - i : i), &quad, 8);
    }
    us = _mm_add_epi32(us, stepU);
    vs = _mm_add_epi32(vs, stepV);
  }
  u += times(du, static_cast<uint32_t>(i));
  v += times(dv, static_cast<uint32_t>(i));
#endif
  for (; i < n; ++i, u += du, v += dv) {
    const uint8_t b = base[(v >> 16) * pitch + (u >> 16)];
    out[kReverse ? n - 1 - i : i] = b;
    put(i, b);
  }
}

template <bool kH, bool kV, class Op>
void BlitRunUnscaled(const BlitUnscaledPlan& p, const BlitImage& img, const BlitSurface& dst, const Op& op) {
  const int32_t n = p.c1 - p.c0 + 1;
  int32_t srcRow = p.srcRow0;
  [[maybe_unused]] uint8_t samples[kBlitBand];
  for (int32_t r = p.r0; r <= p.r1; ++r) {
    const uint8_t* s = img.pixels + img.rows[srcRow] + p.srcCol0;
    uint16_t* d = BlitRow(dst, r) + p.c0;
    if constexpr (kH) {
      for (int32_t at = 0; at < n; at += kBlitBand) {
        const int32_t m = n - at < kBlitBand ? n - at : kBlitBand;
        BlitGatherReversed(samples, s - at, m);
        PixRow(op, d + at, samples, m);
      }
    } else {
      PixRow(op, d, s, n);
    }
    srcRow += kV ? -1 : 1;
  }
}

template <bool kH, bool kV, class Op>
void BlitRunSized(const BlitSizedPlan& p, const BlitImage& img, const BlitSurface& dst, const Op& op) {
  int32_t cols[kBlitBand];
  uint8_t samples[kBlitBand];
  for (int32_t band = p.c0; band <= p.c1; band += kBlitBand) {
    const int32_t n = p.c1 - band + 1 < kBlitBand ? p.c1 - band + 1 : kBlitBand;
    int32_t acc = p.accX + (band - p.c0) * p.stepX;
    for (int32_t i = 0; i < n; ++i, acc += p.stepX) cols[i] = kH ? img.width - 1 - (acc >> 16) : acc >> 16;
    int32_t accY = p.accY;
    for (int32_t r = p.r0; r <= p.r1; ++r, accY += p.stepY) {
      const int32_t sr = kV ? img.height - 1 - (accY >> 16) : accY >> 16;
      BlitGatherSized(samples, img.pixels + img.rows[sr], cols, n);
      PixRow(op, BlitRow(dst, r) + band, samples, n);
    }
  }
}

template <bool kMirror, class Op>
void BlitRunRotated(const BlitRotPlan& p, const BlitImage& img, const BlitSurface& dst, const Op& op) {
  uint8_t samples[kBlitBand];
  [[maybe_unused]] alignas(16) uint16_t colours[kBlitBand];
  int32_t pitch = 0;
  const bool even = BlitRowsEven(img, &pitch);
  for (int32_t r = p.rowFirst; r <= p.rowLast; ++r) {
    int32_t first, last, u, v;
    if (!BlitRotRow(p, r, &first, &last, &u, &v)) continue;
    uint16_t* row = BlitRow(dst, p.yi + r);
    for (int32_t q = first; q <= last; q += kBlitBand) {
      const int32_t n = last - q + 1 < kBlitBand ? last - q + 1 : kBlitBand;
      uint16_t* d = row + (kMirror ? p.xi - (q + n - 1) : p.xi + q);
      if (!even) {
        BlitGatherRotated<kMirror>(samples, img.pixels, img.rows, n, u, v, p.dU, p.dV);
        PixRow(op, d, samples, n);
      } else if constexpr (Op::kLookup) {
        BlitGatherRotatedEven<kMirror, true>(samples, colours, op.colours, img.pixels + img.rows[0], pitch, n, u, v,
                                             p.dU, p.dV);
        PixRowLooked(op, d, samples, colours, n);
      } else {
        BlitGatherRotatedEven<kMirror, false>(samples, nullptr, nullptr, img.pixels + img.rows[0], pitch, n, u, v,
                                              p.dU, p.dV);
        PixRow(op, d, samples, n);
      }
      u += n * p.dU;
      v += n * p.dV;
    }
  }
}
