/*
 * Turns raw pixels into a complete PCX picture in memory. PcxWrite8 and PcxWrite24 settle the
 * stored line length, write the 128-byte header, then build each row in a padded buffer and append
 * it through PcxEncodeLine. The 8-bit path can end with its palette; the 24-bit path splits the
 * colours into planes.
 */
#include "pcx-write.h"

#include <vector>

namespace {

// The corner fields are inclusive: a width of 320 at xmin 0 stores 319. Without a palette the 48
// colour bytes are still written, as zeros, so the later fields keep their places.
void PutHeader(ToolBytes& out, int width, int height, int planes, int bytesPerLine, const ToolPalette* palette,
               const PcxWriteOptions& options) {
  ToolPutU8(out, 10);  // manufacturer
  ToolPutU8(out, 5);   // version
  ToolPutU8(out, 1);   // run-length encoding
  ToolPutU8(out, 8);   // bits per pixel per plane
  ToolPutU16(out, options.xmin);
  ToolPutU16(out, options.ymin);
  ToolPutU16(out, static_cast<uint32_t>(options.xmin + width - 1));
  ToolPutU16(out, static_cast<uint32_t>(options.ymin + height - 1));
  ToolPutU16(out, 72);
  ToolPutU16(out, 72);
  for (int i = 0; i < 48; ++i) ToolPutU8(out, (palette && options.headerPalette) ? (*palette)[i] : 0);
  ToolPutU8(out, 0);
  ToolPutU8(out, static_cast<uint32_t>(planes));
  ToolPutU16(out, static_cast<uint32_t>(bytesPerLine));
  ToolPutU16(out, 1);  // colour palette
  for (int i = 0; i < 58; ++i) ToolPutU8(out, 0);
}

int LineBytes(int width, const PcxWriteOptions& options) {
  return options.bytesPerLine >= 0 ? options.bytesPerLine : (width + 1) / 2 * 2;
}

}  // namespace

// A byte with both top bits set is a count, so a lone 0xC0 has to be written as C1 C0. Seventy
// bytes of 5 become FF 05 C7 05, because the six count bits hold at most 63.
void PcxEncodeLine(ToolBytes& out, const uint8_t* line, size_t n) {
  size_t i = 0;
  while (i < n) {
    const uint8_t v = line[i];
    size_t run = 1;
    while (i + run < n && run < 63 && line[i + run] == v) ++run;
    if (run == 1 && v < 0xC0) {
      ToolPutU8(out, v);
    } else {
      ToolPutU8(out, 0xC0 | static_cast<uint32_t>(run));
      ToolPutU8(out, v);
    }
    i += run;
  }
}

ToolBytes PcxWrite8(int width, int height, const uint8_t* pixels, const ToolPalette& palette,
                    const PcxWriteOptions& options) {
  ToolBytes out;
  const int bytesPerLine = LineBytes(width, options);
  PutHeader(out, width, height, 1, bytesPerLine, &palette, options);
  std::vector<uint8_t> line(static_cast<size_t>(bytesPerLine), 0);
  for (int y = 0; y < height; ++y) {
    // Columns past the width are zero; a bytesPerLine below the width cuts the row short.
    for (int x = 0; x < bytesPerLine; ++x) line[x] = x < width ? pixels[static_cast<size_t>(y) * width + x] : 0;
    PcxEncodeLine(out, line.data(), line.size());
  }
  if (options.trailingPalette) {
    ToolPutU8(out, 0x0C);
    ToolPutBytes(out, palette.data(), palette.size());
  }
  return out;
}

ToolBytes PcxWrite24(int width, int height, const uint8_t* rgb, const PcxWriteOptions& options) {
  ToolBytes out;
  const int bytesPerLine = LineBytes(width, options);
  PutHeader(out, width, height, 3, bytesPerLine, nullptr, options);
  std::vector<uint8_t> line(static_cast<size_t>(bytesPerLine) * 3, 0);
  for (int y = 0; y < height; ++y) {
    for (int plane = 0; plane < 3; ++plane) {
      for (int x = 0; x < bytesPerLine; ++x) {
        line[static_cast<size_t>(plane) * bytesPerLine + x] =
            x < width ? rgb[(static_cast<size_t>(y) * width + x) * 3 + plane] : 0;
      }
    }
    // The three planes are coded as one buffer, so a run can pass from one plane into the next but
    // ends with the row.
    PcxEncodeLine(out, line.data(), line.size());
  }
  return out;
}
