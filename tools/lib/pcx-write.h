// PCX picture writer: 8-bit pictures with a 256-colour palette after a 0x0C
// marker, and 24-bit pictures as three planes per line, run-length coded the
// way the engine's reader decodes them.
#pragma once
#include <array>
#include <cstdint>

#include "tool-io.h"

// 256 colours, red, green, blue each.
using ToolPalette = std::array<uint8_t, 768>;

struct PcxWriteOptions {
  uint16_t xmin = 0;
  uint16_t ymin = 0;
  int bytesPerLine = -1;        // -1: the width rounded up to even
  bool trailingPalette = true;  // 8-bit: the 0x0C marker and 768 colours
  bool headerPalette = true;    // copy colours 0-15 into the header
};

// Run-length codes one line: runs of up to 63, single bytes below 0xC0 as
// themselves, anything else as a run.
void PcxEncodeLine(ToolBytes& out, const uint8_t* line, size_t n);

// pixels: width x height palette indices, row by row.
ToolBytes PcxWrite8(int width, int height, const uint8_t* pixels, const ToolPalette& palette,
                    const PcxWriteOptions& options = {});
// rgb: width x height pixels of red, green, blue.
ToolBytes PcxWrite24(int width, int height, const uint8_t* rgb, const PcxWriteOptions& options = {});
