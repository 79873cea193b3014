/*
 * Makes small images with known pixels and colours, reads and fills 16-bit buffers, and writes
 * pictures out as PNG. An image goes from an index list and a colour list into an archive with its
 * palette. Drawn results come back as plain vectors that a test can compare or hand to the PNG
 * writer.
 */
#include "support/gfx-fixture.h"

#include <allegro.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lib/pal-lib.h"
#include "lib/spr-lib.h"
#include "lib/vbuf.h"

SprArchive* TestImageArchive(int width, int height, int axisX, int axisY, const std::vector<uint8_t>& pixels,
                             const std::vector<uint16_t>& colours) {
  SprArchive* archive = SprArchiveNew(1, 1);
  PalRgb rgb[256] = {};
  for (size_t i = 0; i < colours.size() && i < 256; ++i) {
    // Channels are widened by shifting alone, so dropping the low bits again gives the same 16-bit
    // value. 0xF81F becomes red 248, green 0, blue 248, and 248 >> 3 is 31 again. Colours past the
    // 256th are ignored.
    const uint16_t c = colours[i];
    rgb[i] = {static_cast<uint8_t>((c >> 11) << 3), static_cast<uint8_t>(((c >> 5) & 63) << 2),
              static_cast<uint8_t>((c & 31) << 3), 255};
  }
  Palette pal;
  PalInit(&pal, 256, rgb, 1);
  SprArchiveAddPal(archive, &pal, 0, 0);
  Sprite spr;
  SpriteInit(&spr, kSpriteRaw, const_cast<uint8_t*>(pixels.data()), static_cast<uint32_t>(pixels.size()), 1, width,
             height, 8, axisX, axisY);
  SpriteBindPal(&spr, archive, 0, 0);
  SprArchiveAddSprite(archive, &spr, 0, 0);
  return archive;
}

// Holes lie on the diagonals where x + y divides by 5, so (0,0) and (2,3) are 0. Elsewhere the
// index runs from 1 to 250 and cannot be mistaken for a hole: (1,0) gives 8.
std::vector<uint8_t> TestPattern(int width, int height) {
  std::vector<uint8_t> p(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p[y * width + x] = (x + y) % 5 == 0 ? 0 : static_cast<uint8_t>((x * 7 + y * 13) % 250 + 1);
  return p;
}

std::vector<uint16_t> TestColours() {
  std::vector<uint16_t> c(256);
  // The product is unsigned and wraps at 32 bits, which spreads neighbouring indices far apart.
  // Index 1 gives 0x9E3779B1, and bits 8 to 23 of that are 0x3779.
  for (int i = 0; i < 256; ++i) c[i] = static_cast<uint16_t>((i * 2654435761u >> 8) & 0xFFFF);
  // Index 0 becomes 0xF81F, Allegro's mask colour at 16 bits.
  c[0] = Rgb565(31, 0, 31);
  return c;
}

std::vector<uint16_t> BufferPixels(SprArchive* buffer) {
  BITMAP* b = VBufGetBitmap(buffer, 0);
  std::vector<uint16_t> out(static_cast<size_t>(b->w) * b->h);
  // Rows are copied one by one because Allegro reaches them through line pointers. The 2 is the
  // bytes per pixel, so the bitmap must be 16 bits deep.
  for (int y = 0; y < b->h; ++y) std::memcpy(&out[y * b->w], b->line[y], b->w * 2);
  return out;
}

void BufferFill(SprArchive* buffer, uint16_t colour) {
  BITMAP* b = VBufGetBitmap(buffer, 0);
  for (int y = 0; y < b->h; ++y)
    for (int x = 0; x < b->w; ++x) reinterpret_cast<uint16_t*>(b->line[y])[x] = colour;
}

// Nothing is clipped here: x and y must lie inside the bitmap.
uint16_t BufferAt(SprArchive* buffer, int x, int y) {
  return reinterpret_cast<uint16_t*>(VBufGetBitmap(buffer, 0)->line[y])[x];
}

namespace {

// PNG stores numbers with the high byte first: 320 goes out as 0, 0, 1, 64.
void PutU32Be(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// The length counts the data alone, while the checksum covers the type and the data. The type must
// have four characters.
void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  PutU32Be(png, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  PutU32Be(png, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

}  // namespace

bool PngWrite565(const std::string& path, const uint16_t* pixels, int width, int height) {
  std::vector<uint8_t> raw;
  // A row is one filter byte and three bytes per pixel, so a 2 by 2 picture takes 14 bytes.
  raw.reserve(static_cast<size_t>(height) * (1 + 3 * width));
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < width; ++x) {
      const uint16_t c = pixels[y * width + x];
      const int r = c >> 11, g = (c >> 5) & 63, b = c & 31;
      // The top bits are repeated at the bottom so that full strength reaches 255: 31 gives 248 |
      // 7, and 16 gives 128 | 4 = 132.
      raw.push_back(static_cast<uint8_t>(r << 3 | r >> 2));
      raw.push_back(static_cast<uint8_t>(g << 2 | g >> 4));
      raw.push_back(static_cast<uint8_t>(b << 3 | b >> 2));
    }
  }
  // The size is the upper bound on the way in, and compress2 replaces it with the real length,
  // which the resize below needs.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) return false;
  packed.resize(packedSize);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutU32Be(header, static_cast<uint32_t>(width));
  PutU32Be(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter, no interlace
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", {});
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // The close comes first in the test so that the file is closed after a short write too, and a
  // failed close also counts as a failure.
  return std::fclose(f) == 0 && ok;
}
