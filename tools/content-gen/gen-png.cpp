/*
 * Packs rows of RGB bytes into one zlib stream, wraps it in the header, data and end chunks of a
 * PNG, and writes the result in a single call once it is complete in memory.
 */
#include "gen-png.h"

#include <zlib.h>

#include "tool-io.h"

namespace {

void PutBig32(ToolBytes& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

// The checksum covers the type and the body but not the length, so start is taken after the length
// is written.
void Chunk(ToolBytes& out, const char* type, const ToolBytes& body) {
  PutBig32(out, uint32_t(body.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), body.begin(), body.end());
  const uLong crc = crc32(0, out.data() + start, uInt(out.size() - start));
  PutBig32(out, uint32_t(crc));
}

}  // namespace

bool GenPngWrite(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb) {
  // The size must match exactly, because the row copies below read rgb without further checks.
  if (width <= 0 || height <= 0 || rgb.size() != size_t(width) * height * 3) return false;
  ToolBytes raw;
  raw.reserve(size_t(height) * (size_t(width) * 3 + 1));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    const uint8_t* row = rgb.data() + size_t(y) * width * 3;
    raw.insert(raw.end(), row, row + size_t(width) * 3);
  }
  // packedSize goes in as the room available and comes back as the bytes used, hence the resize
  // afterwards.
  uLongf packedSize = compressBound(uLong(raw.size()));
  ToolBytes packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9) != Z_OK) return false;
  packed.resize(packedSize);
  ToolBytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  ToolBytes header;
  PutBig32(header, uint32_t(width));
  PutBig32(header, uint32_t(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, true colour
  Chunk(out, "IHDR", header);
  Chunk(out, "IDAT", packed);
  Chunk(out, "IEND", {});
  return ToolFileWrite(path, out);
}
