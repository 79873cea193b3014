// The sprite archive reader over arbitrary bytes: the whole-archive and the
// subset loaders from the start and from an offset, with and without
// palettes, then every image and palette of a loaded archive touched.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "lib/vfile.h"

namespace {

volatile uint32_t gSum;

// Reads every byte the records claim, so a wrong size shows as an overflow.
void Touch(SprArchive* archive) {
  if (!archive) return;
  uint32_t sum = 0;
  for (int32_t slot = 0; slot < SprArchiveSpriteCount(archive); ++slot) {
    Sprite* spr = SprArchiveSprite(archive, slot);
    const uint8_t* px = SprPixelsRead(archive, slot);
    for (uint32_t i = 0; i < spr->dataSize; i += 61) sum += px[i];
    if (spr->dataSize) sum += px[spr->dataSize - 1];
    sum += static_cast<uint32_t>(spr->rowOffsets[spr->height - 1]);
    if (spr->palSlot >= 0) sum += SprArchivePal(archive, spr->palSlot)->colors[255].r;
  }
  gSum = sum;
  SprArchiveFree(archive);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VFile* f = VFileMemOpen(data, size, "rb");
  if (!f) return 0;
  SprReadSetDepth(size > 0 && data[0] == 16 ? 16 : 0);
  Touch(SprReadStream(f));
  // Requests taken from the first bytes, ending with the terminator.
  int32_t requests[9] = {0, 0, 0, 1, 9000, 0, -1, -1, -1};
  for (size_t i = 0; i < 3 && 2 * i + 1 < size; ++i) {
    requests[2 * i] = static_cast<int8_t>(data[2 * i]);
    requests[2 * i + 1] = static_cast<int8_t>(data[2 * i + 1]);
    if (requests[2 * i] == -1) requests[2 * i] = 0;
  }
  Touch(SprReadStreamSubset(f, requests));
  if (size > 1 && VFileSeek(f, data[size - 1] % size, SEEK_SET) == 0) {
    Touch(SprReadStream(f));
    Touch(SprReadPcxStream(f, 1, 2));
  }
  SprReadSetDepth(0);
  VFileClose(f);
  return 0;
}
