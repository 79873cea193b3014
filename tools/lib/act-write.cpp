/*
 * Walks the palette backwards, appending one three-byte colour at a time.
 */
#include "act-write.h"

ToolBytes ActWrite(const ToolPalette& palette) {
  ToolBytes out;
  for (int i = 255; i >= 0; --i) ToolPutBytes(out, palette.data() + static_cast<size_t>(i) * 3, 3);
  return out;
}
