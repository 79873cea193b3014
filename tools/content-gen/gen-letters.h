// Lettering: text drawn from letter strokes (large, smooth letters for
// logos, titles and the big fonts) or from the pixels of a glyph
// description (small, crisp letters), with an outline, a drop shadow and a
// shaded fill.
//
// A stroke file gives each letter as lines drawn with a round pen, on a
// grid where capitals stand 10 units tall (y 0 at the top, 10 on the
// baseline, up to 13 below it):
//
//   ; comment
//   space 4                    advance of a blank, in units
//   A 8 : 0,10 4,0 8,10 | 1.6,6.5 6.4,6.5
//   O 9 : @4.5,5,4.5,5,0,360
//
// After the character and its width come polylines separated by '|'. A
// point is "x,y"; "@cx,cy,rx,ry,a0,a1" adds the points of an elliptic arc
// from angle a0 to a1 in degrees (0 to the right, 90 up, increasing
// counter-clockwise; a1 below a0 runs clockwise). A single point is a dot.
// Small letters are drawn as small capitals from the capitals' strokes.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "gen-image.h"

struct GenStrokeGlyph {
  float width = 0;
  std::vector<std::vector<std::pair<float, float>>> lines;
};

struct GenStrokeSet {
  float space = 4;
  std::map<int, GenStrokeGlyph> glyphs;  // by character code
};

bool GenStrokesParse(const std::string& text, GenStrokeSet* set, std::string* error);
bool GenStrokesLoad(const std::string& path, GenStrokeSet* set, std::string* error);

// How letters are coloured. Colour values are written as they are (palette
// indices for sprites, colour numbers within a bank for fonts); 0 leaves a
// part out.
struct GenLetterStyle {
  float height = 10;  // capital height in pixels (strokes)
  float weight = 2;   // pen width in pixels (strokes)
  float smallCaps = 0.76f;
  float spacing = 1;  // extra pixels between letters
  int outline = 0;    // colour of the ring round each letter
  int outlineWidth = 1;
  int shadow = 0;  // colour of the drop shadow
  int shadowX = 1, shadowY = 1;
  int fillFirst = 1;  // the fill's colours, darkest first
  int fillCount = 1;
  bool tube = true;  // strokes: lit from the upper left like a rounded bar
  // Pixel glyphs: the cell rows the fill's shade runs over (-1: the
  // letter's own ink), and how far it leans to the light colours.
  int shadeTop = -1, shadeBottom = -1;
  float shadeLight = 0.35f;
};

// One line of text from strokes; the image's axis is the left end of the
// baseline. Characters the set lacks are left out; '_' is a blank.
GenImage GenLetteringStrokes(const GenStrokeSet& set, const std::string& text, const GenLetterStyle& style);

// One glyph from a pixel glyph (colour numbers, 0 clear) of a cell
// rows tall: the ink shaded by row, ringed and shadowed. The result has
// the cell's rows plus the outline's and the shadow's below (the cell's top
// row one outline width down), and the ink's columns plus theirs.
GenImage GenLetterFromPixels(const std::vector<uint8_t>& pixels, int width, int rows, const GenLetterStyle& style);
