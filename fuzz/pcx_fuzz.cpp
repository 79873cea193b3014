// The PCX decoder over arbitrary bytes, with and without a palette and with
// a bound on the palette search.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "lib/pal-lib.h"
#include "lib/spr-read.h"
#include "lib/util.h"
#include "lib/vfile.h"

namespace {

// Volatile, so the compiler must keep the store and the pixel and palette reads that feed it.
volatile uint32_t gSum;

void DecodeOnce(VFile* f, bool withPalette, int64_t limit) {
  int32_t w = 0, h = 0, bits = 0, size = 0;
  Palette pal;
  uint8_t* px = PcxDecodeBounded(f, &w, &h, &bits, &size, withPalette ? &pal : nullptr, limit);
  if (!px) return;
  uint32_t sum = px[0] + px[size - 1];
  // Widened before multiplying so that huge dimensions cannot overflow 32 bits; 10 by 4 at 8 bits
  // must give size 40.
  if (static_cast<int64_t>(w) * h * (bits / 8) != size) __builtin_trap();
  if (withPalette && bits == 8) {
    sum += pal.colors[255].g + pal.table[255];
    PalRelease(&pal);
  }
  gSum = sum;
  UtilFree(px);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VFile* f = VFileMemOpen(data, size, "rb");
  if (!f) return 0;
  DecodeOnce(f, true, -1);
  DecodeOnce(f, false, -1);
  // The last byte sets the bound, 0 to 1020 in steps of 4.
  DecodeOnce(f, true, size > 0 ? data[size - 1] * 4 : 0);
  // The remainder keeps the start inside the input: first byte 10 with size 4 starts at offset 2.
  if (size > 1 && VFileSeek(f, data[0] % size, SEEK_SET) == 0) DecodeOnce(f, true, -1);
  VFileClose(f);
  return 0;
}
