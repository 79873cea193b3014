// Bitmap fonts ("QuintraxFnt"): one PCX strip of glyphs and a text part
// with the cell size, spacing, offset, colours per bank and the map from
// characters to glyphs. Text is drawn left-aligned, right-aligned or
// centred, in one colour or in the font's colours from a bank.
#pragma once
#include <cstdint>

struct SprArchive;
struct VFile;

constexpr int32_t kFontVersion = 256;
constexpr int32_t kFontHeaderSize = 64;
constexpr int32_t kFontPrintfSize = 4096;

struct Font {
  int32_t offsetX;  // added to the x of every line
  int32_t offsetY;  // subtracted from the y of every line
  int32_t sizeX;    // cell width: blanks and tab stops
  int32_t sizeY;    // line height
  int32_t variableWidth;
  int32_t spacingX;
  int32_t spacingY;
  int32_t colours;  // per bank
  int32_t glyphStart[256];
  int32_t glyphWidth[256];
  SprArchive* image;  // the strip as sprite slot 0; the banks as palettes (0, 0), (0, 1)...
};

enum FontAlign : int32_t { kFontAlignLeft = 1, kFontAlignCenter = 0, kFontAlignRight = -1 };

// Null on any failure (missing file, wrong magic or version, unreadable
// picture, missing [Def] or [Map], bad size or colours).
Font* FontLoad(const char* path);
// The same from an open stream at the font's first byte; the stream stays open.
Font* FontRead(VFile* file);
void FontFree(Font* font);
int32_t FontTextWidth(const Font* font, const char* text);
// Banks a draw can use (the palette count of the font's image).
int32_t FontBankCount(const Font* font);

// Drawn into the current target; a null font or text draws nothing. Content
// text goes through these, never as a printf format.
void FontDrawLeft(const char* text, Font* font, int32_t x, int32_t y, uint16_t colour);
void FontDrawRight(const char* text, Font* font, int32_t x, int32_t y, uint16_t colour);
void FontDrawCenter(const char* text, Font* font, int32_t x, int32_t y, uint16_t colour);
void FontDrawBankLeft(const char* text, Font* font, int32_t x, int32_t y, int32_t bank);
void FontDrawBankRight(const char* text, Font* font, int32_t x, int32_t y, int32_t bank);
void FontDrawBankCenter(const char* text, Font* font, int32_t x, int32_t y, int32_t bank);
void FontDrawAlign(const char* text, Font* font, int32_t x, int32_t y, int32_t align, uint16_t colour);
void FontDrawBankAlign(const char* text, Font* font, int32_t x, int32_t y, int32_t align, int32_t bank);

// Program-written formats only.
void FontPrintfLeft(Font* font, int32_t x, int32_t y, uint16_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void FontPrintfRight(Font* font, int32_t x, int32_t y, uint16_t colour, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
void FontPrintfBankLeft(Font* font, int32_t x, int32_t y, int32_t bank, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
