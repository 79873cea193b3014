// Font writer ("QuintraxFnt"): a 64-byte header, the glyph strip as an
// 8-bit PCX picture and the text part with [Def] and [Map]. FntBuild lays
// glyph bitmaps out in one strip and sets the palette up so that each
// colour bank gives the glyphs its own colours.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pcx-write.h"
#include "tool-io.h"

// One glyph: its character code, and its pixels as colour numbers within a
// bank (0 transparent, 1.. the bank's colours), sizeY rows of `width`.
struct FntGlyph {
  int code = 0;
  int width = 0;
  std::vector<uint8_t> pixels;
};

struct FntRgb {
  uint8_t r = 255, g = 255, b = 255;
};

struct FntSpec {
  int sizeX = 0;
  int sizeY = 0;
  int spacingX = 0;
  int spacingY = 0;
  int colors = 1;  // colours per bank
  int offsetX = 0;
  int offsetY = 0;
  bool fixed = false;
  // banks[n][j - 1]: colour j of bank n (bank 0 is also the one-colour
  // font's palette). Missing colours are black, a missing bank 0 white.
  std::vector<std::vector<FntRgb>> banks;
  std::vector<FntGlyph> glyphs;
};

// One line of [Map]: the character itself where the parser can read it
// back, else "0x" and its code; then start and width (each omitted when
// negative).
std::string FntMapLine(int code, int start, int width);
// The text part for a font whose glyphs lie left to right from column 0.
std::string FntTextPart(const FntSpec& spec);
// The whole file from a picture and a text part.
ToolBytes FntWrite(const ToolBytes& pcx, const std::string& text, uint32_t version = 256);
// Strip width, the strip's pixels and the palette that puts bank n at
// entries 256 - d(n + 1) .. 256 - d n - 1 (d the bank size, a power of two).
bool FntStrip(const FntSpec& spec, int* width, std::vector<uint8_t>* pixels, ToolPalette* palette, std::string* error);
// Everything: false with a message for a font that cannot be written.
bool FntBuild(const FntSpec& spec, ToolBytes* out, std::string* error);
// The text description of the packer (documented in tools/packer/pack-fnt.cpp).
bool FntSpecParse(const std::string& text, FntSpec* spec, std::string* error);

struct Font;
// The banks of a loaded font that its description gave colours: those up
// to the last one not all black (a one-colour font has one). The font's
// last palette, the whole picture's, is no bank.
int FntBanksGiven(Font* font);
// Whether a bank of a loaded font has a colour other than black.
bool FntBankColoured(Font* font, int bank);
