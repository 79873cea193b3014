// Sprite archive writer ("QuintraxSpr"): a 512-byte header and a chain of
// subfiles, each a 32-byte header followed by a PCX picture unless the image
// is linked to an earlier one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pcx-write.h"
#include "tool-io.h"

struct SprImage {
  int group = 0;
  int image = 0;
  int axisX = 0;
  int axisY = 0;
  int link = -1;             // >= 0: reuse the pixels of image `link` (file order, from 0)
  bool samePalette = false;  // coloured by the previous image's palette
  ToolBytes pcx;             // the picture (empty for a linked image)
};

// An 8-bit image from palette indices.
SprImage SprImageFromPixels(int group, int image, int axisX, int axisY, int width, int height,
                            const uint8_t* pixels, const ToolPalette& palette, bool samePalette = false);
// A 24-bit image from red, green, blue pixels.
SprImage SprImageFromRgb(int group, int image, int axisX, int axisY, int width, int height, const uint8_t* rgb);
// An image from a PCX file's bytes; false when the file cannot be read.
bool SprImageFromPcxFile(const std::string& path, int group, int image, int axisX, int axisY, bool samePalette,
                         SprImage* out);
SprImage SprImageLinked(int group, int image, int axisX, int axisY, int link);

struct SprWriteOptions {
  uint32_t version = 0x01000100;
  bool lastNextIsZero = true;  // the last subfile's next offset is 0
};

ToolBytes SprWrite(const std::vector<SprImage>& images, const SprWriteOptions& options = {});

// Byte offsets inside a written archive, for tests that corrupt fields.
constexpr size_t kSprHeaderBytes = 512;
constexpr size_t kSprSubfileBytes = 32;
