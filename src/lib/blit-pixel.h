// 5:6:5 channel arithmetic on packed pixels (red 0xF800, green 0x07E0, blue
// 0x001F), and the per-pixel operations the walk engine applies. Every
// operation works on the fields in place with guard bits instead of
// unpacking, and none branches on the pixel values.
#pragma once
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

constexpr uint32_t kPixRed = 0xF800u, kPixGreen = 0x07E0u, kPixBlue = 0x001Fu;
constexpr uint32_t kPixRedBlue = kPixRed | kPixBlue;

// Each channel limited to its maximum.
inline uint16_t PixAdd(uint32_t t, uint32_t c) {
  uint32_t rb = (t & kPixRedBlue) + (c & kPixRedBlue);  // carries land in bits 5 and 16
  uint32_t g = (t & kPixGreen) + (c & kPixGreen);       // carry lands in bit 11
  const uint32_t rbCarry = rb & 0x10020u;
  const uint32_t gCarry = g & 0x0800u;
  rb |= rbCarry - (rbCarry >> 5);  // a carry fills its field with ones
  g |= gCarry - (gCarry >> 6);
  return static_cast<uint16_t>((rb & kPixRedBlue) | (g & kPixGreen));
}

// Each channel at least 0. A guard bit above each field absorbs the borrow;
// a guard that is gone marks a field that went below 0.
inline uint16_t PixSub(uint32_t t, uint32_t c) {
  uint32_t rb = ((t & kPixRedBlue) | 0x10020u) - (c & kPixRedBlue);
  uint32_t g = ((t & kPixGreen) | 0x0800u) - (c & kPixGreen);
  const uint32_t rbKeep = rb & 0x10020u;
  const uint32_t gKeep = g & 0x0800u;
  rb &= rbKeep - (rbKeep >> 5);
  g &= gKeep - (gKeep >> 6);
  return static_cast<uint16_t>((rb & kPixRedBlue) | (g & kPixGreen));
}

// Every channel halved.
inline uint16_t PixHalf(uint32_t t) { return static_cast<uint16_t>((t >> 1) & 0x7BEFu); }
// Every channel quartered.
inline uint16_t PixQuarter(uint32_t t) { return static_cast<uint16_t>((t >> 2) & 0x39E7u); }

// floor(channel x factor / 256) for every channel, factor 0..256.
inline uint16_t PixScale(uint32_t c, uint32_t factor) {
  const uint32_t r = (((c & kPixRed) * factor) >> 8) & kPixRed;
  const uint32_t g = (((c & kPixGreen) * factor) >> 8) & kPixGreen;
  const uint32_t b = (((c & kPixBlue) * factor) >> 8) & kPixBlue;
  return static_cast<uint16_t>(r | g | b);
}

// Scaled destination channels for one blend factor, built once per draw.
struct PixScaleTables {
  uint16_t red[32];
  uint16_t green[64];
  uint16_t blue[32];
  void Build(uint32_t factor) {
    for (uint32_t v = 0; v < 32; ++v) red[v] = static_cast<uint16_t>(((v * factor) >> 8) << 11);
    for (uint32_t v = 0; v < 64; ++v) green[v] = static_cast<uint16_t>(((v * factor) >> 8) << 5);
    for (uint32_t v = 0; v < 32; ++v) blue[v] = static_cast<uint16_t>((v * factor) >> 8);
  }
  uint16_t operator()(uint32_t t) const { return red[t >> 11] | green[(t >> 5) & 63] | blue[t & 31]; }
};

// a where s is not 0, else b, without a branch.
inline uint16_t PixSelect(uint8_t s, uint32_t a, uint32_t b) {
  const uint32_t m = 0u - static_cast<uint32_t>(s != 0);
  return static_cast<uint16_t>((a & m) | (b & ~m));
}

// Row kernels: n target pixels d against n source indices s, in two passes
// over chunks of the row: the indices' colours are looked up into a buffer,
// then combined with the target eight pixels at a time (SSE2) with no
// branch and no table. The scalar forms above give the same pixels and do
// the chunks' tails.
constexpr int32_t kPixChunk = 256;

inline void PixLookup(uint16_t* __restrict out, const uint16_t* __restrict table, const uint8_t* __restrict s,
                      int32_t n) {
  for (int32_t i = 0; i < n; ++i) out[i] = table[s[i]];
}

#if defined(__SSE2__)
struct PixVec {
  static __m128i Load(const uint16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static void Store(uint16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static __m128i K(uint16_t v) { return _mm_set1_epi16(static_cast<short>(v)); }
  // 0xFFFF in the lanes whose index is 0.
  static __m128i ZeroIndex(const uint8_t* s) {
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s));
    return _mm_cmpeq_epi16(_mm_unpacklo_epi8(bytes, _mm_setzero_si128()), _mm_setzero_si128());
  }
  static __m128i Select(__m128i zero, __m128i d, __m128i c) {
    return _mm_or_si128(_mm_and_si128(zero, d), _mm_andnot_si128(zero, c));
  }
  // Saturating per channel: each field moved to the top of the lane, where
  // the unsigned saturating add or subtract stops it at its limit.
  template <bool kSub>
  static __m128i Sat(__m128i d, __m128i c) {
    auto op = [](__m128i a, __m128i b) { return kSub ? _mm_subs_epu16(a, b) : _mm_adds_epu16(a, b); };
    const __m128i red = K(0xF800), green = K(0xFC00);
    const __m128i r = _mm_and_si128(op(_mm_and_si128(d, red), _mm_and_si128(c, red)), red);
    const __m128i g =
        _mm_and_si128(op(_mm_and_si128(_mm_slli_epi16(d, 5), green), _mm_and_si128(_mm_slli_epi16(c, 5), green)), green);
    const __m128i b = op(_mm_slli_epi16(d, 11), _mm_slli_epi16(c, 11));
    return _mm_or_si128(r, _mm_or_si128(_mm_srli_epi16(g, 5), _mm_srli_epi16(b, 11)));
  }
  // floor(channel x e / 256) per channel, e 0..256.
  static __m128i Scale(__m128i d, __m128i e) {
    const __m128i r = _mm_slli_epi16(_mm_srli_epi16(_mm_mullo_epi16(_mm_srli_epi16(d, 11), e), 8), 11);
    const __m128i g = _mm_slli_epi16(
        _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(_mm_srli_epi16(d, 5), K(63)), e), 8), 5);
    const __m128i b = _mm_srli_epi16(_mm_mullo_epi16(_mm_and_si128(d, K(31)), e), 8);
    return _mm_or_si128(r, _mm_or_si128(g, b));
  }
};
#endif

// Pixel operations. Each has the per-pixel form (operator(): the new target
// pixel from the target pixel d and the source index s) and the row form
// (Combine: n target pixels with their indices s and, when the operation
// reads colours by index (kLookup), those colours c = colours[s]); both give
// the same pixels. Index 0 leaves the target as it is, except for the
// opaque operation. Combine works eight pixels at a time with SSE2 and no
// branch; the per-pixel form does the tails.

// The colour of every non-zero index; without a lookup, the single colour
// of the silhouette draw.
template <bool kLook>
struct PixOpSelect {
  static constexpr bool kLookup = kLook;
  const uint16_t* colours;
  uint16_t colour;
  uint16_t operator()(uint16_t d, uint8_t s) const { return PixSelect(s, kLookup ? colours[s] : colour, d); }
  void Combine(uint16_t* __restrict d, const uint8_t* __restrict s, const uint16_t* __restrict c, int32_t n) const {
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i one = PixVec::K(colour);
    for (; i + 8 <= n; i += 8) {
      const __m128i src = kLookup ? PixVec::Load(c + i) : one;
      PixVec::Store(d + i, PixVec::Select(PixVec::ZeroIndex(s + i), PixVec::Load(d + i), src));
    }
#endif
    for (; i < n; ++i) d[i] = PixSelect(s[i], kLookup ? c[i] : colour, d[i]);
  }
};

struct PixOpMasked : PixOpSelect<true> {
  explicit PixOpMasked(const uint16_t* table) : PixOpSelect<true>{table, 0} {}
};

struct PixOpColour : PixOpSelect<false> {
  explicit PixOpColour(uint16_t c) : PixOpSelect<false>{nullptr, c} {}
};

struct PixOpOpaque {
  static constexpr bool kLookup = true;
  const uint16_t* colours;
  uint16_t operator()(uint16_t, uint8_t s) const { return colours[s]; }
  void Combine(uint16_t* __restrict d, const uint8_t*, const uint16_t* __restrict c, int32_t n) const {
    std::memcpy(d, c, sizeof(uint16_t) * static_cast<size_t>(n));
  }
};

// Saturating add (kSub false) or subtract of the index's colour; with a
// lookup, colours[0] must be 0 so that index 0 changes nothing. Without one
// (the shadow) the single colour goes through every non-zero index.
template <bool kSub, bool kLook>
struct PixOpSat {
  static constexpr bool kLookup = kLook;
  const uint16_t* colours;
  uint16_t colour;
  uint16_t Source(uint8_t s, uint16_t looked) const { return kLookup ? looked : PixSelect(s, colour, 0); }
  uint16_t operator()(uint16_t d, uint8_t s) const {
    const uint16_t c = Source(s, kLookup ? colours[s] : 0);
    return kSub ? PixSub(d, c) : PixAdd(d, c);
  }
  void Combine(uint16_t* __restrict d, const uint8_t* __restrict s, const uint16_t* __restrict c, int32_t n) const {
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i one = PixVec::K(colour);
    for (; i + 8 <= n; i += 8) {
      const __m128i src =
          kLookup ? PixVec::Load(c + i) : PixVec::Select(PixVec::ZeroIndex(s + i), _mm_setzero_si128(), one);
      PixVec::Store(d + i, PixVec::Sat<kSub>(PixVec::Load(d + i), src));
    }
#endif
    for (; i < n; ++i) {
      const uint16_t src = Source(s[i], kLookup ? c[i] : 0);
      d[i] = kSub ? PixSub(d[i], src) : PixAdd(d[i], src);
    }
  }
};

struct PixOpAdd : PixOpSat<false, true> {
  explicit PixOpAdd(const uint16_t* table) : PixOpSat<false, true>{table, 0} {}
};
struct PixOpSub : PixOpSat<true, true> {
  explicit PixOpSub(const uint16_t* table) : PixOpSat<true, true>{table, 0} {}
};
struct PixOpShadow : PixOpSat<true, false> {
  explicit PixOpShadow(uint16_t k) : PixOpSat<true, false>{nullptr, k} {}
};

// Source colours already scaled by the source factor; the destination
// scaled by e (through the tables per pixel, by multiplication in Combine:
// the same floors). Saturating when the factors sum above 256.
template <bool kSaturate>
struct PixOpBlend {
  static constexpr bool kLookup = true;
  const uint16_t* colours;
  const PixScaleTables* dest;
  uint32_t e;
  uint16_t Mix(uint16_t d, uint8_t s, uint16_t c) const {
    const uint32_t t = (*dest)(d);
    const uint16_t mixed = kSaturate ? PixAdd(c, t) : static_cast<uint16_t>(c + t);
    return PixSelect(s, mixed, d);
  }
  uint16_t operator()(uint16_t d, uint8_t s) const { return Mix(d, s, colours[s]); }
  void Combine(uint16_t* __restrict d, const uint8_t* __restrict s, const uint16_t* __restrict c, int32_t n) const {
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i factor = PixVec::K(static_cast<uint16_t>(e));
    for (; i + 8 <= n; i += 8) {
      const __m128i t = PixVec::Load(d + i);
      const __m128i scaled = PixVec::Scale(t, factor);
      const __m128i src = PixVec::Load(c + i);
      const __m128i mixed = kSaturate ? PixVec::Sat<false>(scaled, src) : _mm_add_epi16(scaled, src);
      PixVec::Store(d + i, PixVec::Select(PixVec::ZeroIndex(s + i), t, mixed));
    }
#endif
    for (; i < n; ++i) d[i] = Mix(d[i], s[i], c[i]);
  }
};

// n consecutive target pixels from n source indices: colours looked up in
// chunks, then combined.
template <class Op>
inline void PixRow(const Op& op, uint16_t* d, const uint8_t* s, int32_t n) {
  alignas(16) uint16_t c[kPixChunk];
  for (int32_t at = 0; at < n; at += kPixChunk) {
    const int32_t m = n - at < kPixChunk ? n - at : kPixChunk;
    if constexpr (Op::kLookup) PixLookup(c, op.colours, s + at, m);
    op.Combine(d + at, s + at, c, m);
  }
}

// The same with the colours already looked up (c[i] = colours[s[i]]), by a
// walk that reads them while sampling.
template <class Op>
inline void PixRowLooked(const Op& op, uint16_t* d, const uint8_t* s, const uint16_t* c, int32_t n) {
  op.Combine(d, s, c, n);
}
