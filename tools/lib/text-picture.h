// Text pictures: pixel art written as text, one character per pixel, with a
// legend that gives each character its palette index and colour.
//
//   ; a comment (whole line)
//   . = 0,0,0          the first legend line is palette index 0 (transparent)
//   # = 255,255,255    each further line takes the next index...
//   r = 200,0,0 @ 40   ...unless "@ N" places it at index N
//   ---                ends the legend
//   ..##..             rows of the picture, all the same width
//   .#rr#.
//
// Legend characters are any printable character but blank and ';'. Palette
// entries no legend line names are black. A file without "---" and rows is
// a palette only (for ACT files).
#pragma once
#include <string>
#include <vector>

#include "pcx-write.h"

struct TextPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // palette indices, row by row
  ToolPalette palette{};
  int colours = 0;  // legend entries
};

// Parses the text; on failure returns false with a message naming the line.
bool TextPictureParse(const std::string& text, TextPicture* out, std::string* error, bool requireRows = true);
bool TextPictureLoad(const std::string& path, TextPicture* out, std::string* error, bool requireRows = true);
// The picture's pixels in true colour (red, green, blue per pixel).
std::vector<uint8_t> TextPictureRgb(const TextPicture& picture);
