// 5:6:5 channel arithmetic on packed pixels (red 0xF800, green 0x07E0, blue
// 0x001F), and the per-pixel operations the walk engine applies. Every
// operation works on the fields in place with guard bits instead of
// unpacking, and none branches on the pixel values.
#pragma once
#include <cstdint>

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

// Pixel operations: d is the target pixel, s the source palette index.
// Index 0 leaves the target as it is, except for the opaque operation.

struct PixOpMasked {
  const uint16_t* colours;
  void operator()(uint16_t& d, uint8_t s) const { d = s ? colours[s] : d; }
};

struct PixOpOpaque {
  const uint16_t* colours;
  void operator()(uint16_t& d, uint8_t s) const { d = colours[s]; }
};

struct PixOpColour {
  uint16_t colour;
  void operator()(uint16_t& d, uint8_t s) const { d = s ? colour : d; }
};

// colours[0] must be 0 so that index 0 adds nothing.
struct PixOpAdd {
  const uint16_t* colours;
  void operator()(uint16_t& d, uint8_t s) const { d = PixAdd(d, colours[s]); }
};

// colours[0] must be 0 so that index 0 subtracts nothing.
struct PixOpSub {
  const uint16_t* colours;
  void operator()(uint16_t& d, uint8_t s) const { d = PixSub(d, colours[s]); }
};

struct PixOpShadow {
  uint16_t colour;
  void operator()(uint16_t& d, uint8_t s) const {
    d = PixSub(d, colour & static_cast<uint32_t>(-static_cast<int32_t>(s != 0)));
  }
};

// Source colours already scaled by the source factor; the destination
// scaled through the tables. Saturating when the factors sum above 256.
template <bool kSaturate>
struct PixOpBlend {
  const uint16_t* colours;
  const PixScaleTables* dest;
  void operator()(uint16_t& d, uint8_t s) const {
    const uint32_t t = (*dest)(d);
    const uint16_t mixed = kSaturate ? PixAdd(colours[s], t) : static_cast<uint16_t>(colours[s] + t);
    d = s ? mixed : d;
  }
};
