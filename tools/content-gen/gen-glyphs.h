// Styled fonts made from a plain glyph description (the format of
// tarox-pack fnt): every glyph optionally doubled with rounded corners,
// ringed by an outline and shaded from top to bottom, and written out as
// a new glyph description with four colours a bank:
//
//   scale=1|2          doubling smooths the diagonals (each pixel becomes
//                      four, corners filled or cut by their neighbours)
//   outline=0|1        a ring of colour 4 around every glyph
//   trim=1             cut blank columns off both sides (a variable font)
//   chars=LIST         keep only these characters (and the blank)
//   spacing=X,Y        the new font's spacing
//   bank0=RGB/RGB/RGB/RGB, bank1=...
//                      the banks' colours: top, middle and bottom of the
//                      glyph, then the outline
#pragma once
#include <string>

#include "gen-paint.h"

bool GenGlyphsStyle(const std::string& source, const GenArgs& args, std::string* out, std::string* error);
