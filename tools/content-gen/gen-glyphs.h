// Glyph descriptions for tarox-pack fnt, drawn from letter strokes or from
// the pixels of another glyph description (gen-letters.h) in a style:
//
//   ; comment
//   letters = strokes strokes.txt   or: letters = glyphs f-6x9.txt
//   height = 11        capital height in pixels (strokes)
//   weight = 2.2       pen width in pixels (strokes)
//   smallcaps = 0.76   small letters' height against the capitals' (strokes)
//   tube = 1           strokes lit like rounded bars (0: flat rows)
//   outline = 1        colour number of the ring round each letter, 0 none
//   shadow = 1 1,1     colour number and offset of a drop shadow
//   fill = 2,5         first colour number and count of the fill, darkest first
//   shade = letter     glyphs: the fill runs from the top of each letter's
//                      ink to its bottom; "font" runs it over the rows all
//                      written glyphs span, so every letter shares its bands
//   light = 0.35       glyphs: how far the fill leans to its light colours
//                      (0 gives bands of even height)
//   scale = 2          glyphs: each pixel becomes four, the corners filled
//                      or cut by their neighbours so that steps become
//                      diagonals (1 keeps the pixels)
//   chars = 33-126     the characters written (ranges or single codes,
//                      separated by commas); a blank is always written
//   spacing = 1,2      written into the description as they are, like
//   offset = 0,2       colors and bank (see tools/packer/pack-fnt.cpp)
//   colors = 7
//   bank = ...
//
// Files are relative to the style's folder. The description's cell width
// is the width of a blank and its height holds every written glyph.
#pragma once
#include <string>

// The description's text; false with a message.
bool GenGlyphsDescribe(const std::string& stylePath, std::string* out, std::string* error);
