/*
 * Loads bitmap fonts and draws text with them. A font file is a header pointing to a PCX strip,
 * which holds the glyphs side by side, and to a text whose groups give the cell size and each
 * character's start and width in the strip. Loading reads the picture, then the definitions, then
 * the map, and last splits the palette into colour banks. Drawing walks a pen along each line and
 * puts glyphs on the current target, either in one colour by narrowing the shared clip or through
 * a bank's colour table.
 */
#include "lib/font.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "lib/array.h"
#include "lib/blit-pixel.h"
#include "lib/blit-walk.h"
#include "lib/pal-lib.h"
#include "lib/spr-draw.h"
#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "lib/vfile.h"

namespace {

constexpr uint8_t kMagic[12] = {'Q', 'u', 'i', 'n', 't', 'r', 'a', 'x', 'F', 'n', 't', 0};
// A blank the map does not name only advances the pen.
constexpr int32_t kNoGlyph = -1;

// Assembles the little-endian value byte by byte, so neither host byte order nor alignment
// matters.
uint32_t U32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Leading integer in any form "%i" accepts, clamped to int32; false when
// there is none. *rest moves past it.
bool NextInt(const char** rest, int32_t* out) {
  // On failure neither *rest nor *out changes; MapLine relies on this to keep its defaults.
  const char* p = *rest;
  while (*p == ' ' || *p == '\t') ++p;
  char* end = nullptr;
  errno = 0;
  // Base 0 takes the prefix into account: "0x10" is 16 and "010" is 8. Values beyond long long
  // saturate and are then clamped.
  const long long v = std::strtoll(p, &end, 0);
  if (end == p) return false;
  *out = UtilClampInt(v);
  *rest = end;
  return true;
}

// One [Map] line: the character (or "0x" and a code), then start and width.
void MapLine(Font* font, const char* line, int32_t* running) {
  int32_t code;
  const char* rest;
  // Without a hex digit after "0x" the line describes the character '0' itself.
  if ((line[0] == '0') && (line[1] == 'x' || line[1] == 'X') && std::isxdigit(static_cast<unsigned char>(line[2]))) {
    char* end = nullptr;
    const long long v = std::strtoll(line + 2, &end, 16);
    if (v < 0 || v > 255) return;  // not a character
    code = static_cast<int32_t>(v);
    rest = end;
  } else {
    code = static_cast<unsigned char>(line[0]);
    rest = line + 1;
  }
  // Both numbers are optional, and a width is only looked for after a start. The running position
  // adds up widths and ignores explicit starts: with sizeX 8, a line "A" gets start 0 and width 8,
  // then "B 20 5" gets 20 and 5 and leaves running at 13.
  int32_t start = *running, width = font->sizeX;
  if (NextInt(&rest, &start)) NextInt(&rest, &width);
  // Clamping also keeps a negative start in the map from being taken for kNoGlyph.
  start = std::max(start, 0);
  width = std::max(width, 0);
  font->glyphStart[code] = start;
  font->glyphWidth[code] = width;
  *running = UtilClampInt(int64_t{*running} + width);
}

bool ReadDef(Font* font, TxtFile* txt) {
  if (TxtParseGroupFind(txt, "Def") < 0) return false;
  TxtParseGetFmt(txt, "size", "%i,%i", &font->sizeX, &font->sizeY);
  TxtParseGetFmt(txt, "spacing", "%i,%i", &font->spacingX, &font->spacingY);
  TxtParseGetInt(txt, "colors", &font->colours);
  TxtParseGetFmt(txt, "offset", "%i,%i", &font->offsetX, &font->offsetY);
  if (const char* type = TxtParseGetValue(txt, "type")) {
    if (type[0] == 'f' || type[0] == 'F') font->variableWidth = 0;
  }
  // Positive sizes and 1 to 256 colours are required here; MakeBanks depends on that range so that
  // its bank size ends at 256 or less.
  return font->sizeX > 0 && font->sizeY > 0 && font->colours >= 1 && font->colours <= 256;
}

bool ReadMap(Font* font, TxtFile* txt) {
  if (TxtParseGroupFind(txt, "Map") < 0) return false;
  // Set before the map is read, so a line for the blank can still give it a real glyph. Its width
  // is set after the loop and so overrides whatever the map says.
  font->glyphStart[static_cast<unsigned char>(' ')] = kNoGlyph;
  int32_t running = 0;
  for (const char* line = TxtParseLineFirst(txt); line; line = TxtParseLineNext(txt)) MapLine(font, line, &running);
  font->glyphWidth[static_cast<unsigned char>(' ')] = font->sizeX;
  return true;
}

// Banks of d colours over the top of the picture palette, then the whole
// palette; the strip's pixels are remapped so index 0 is transparent and
// 1..d-1 pick a bank's colours.
bool MakeBanks(Font* font) {
  SprArchive* image = font->image;
  // The bank size is the colour count rounded up to a power of two, so banks divide 256 evenly: 5
  // colours give d = 8.
  int32_t d = 1;
  while (d < font->colours) d *= 2;
  // Copied out before the palettes are cleared, because the banks are cut from it.
  Palette whole = *SprArchivePal(image, 0);
  ArrayClear(image->palettes);
  // Bank 0 is the top of the palette and later banks go down. With d = 8, e runs 248, 240 and so
  // on to 0, giving 32 banks, and the whole palette becomes number 32.
  for (int32_t e = 256 - d; e >= 0; e -= d) {
    Palette bank;
    if (!PalInit(&bank, d, whole.colors + e, 0) || !SprArchiveAddPal(image, &bank, 0, SprArchivePalCount(image))) {
      PalRelease(&whole);
      return false;
    }
  }
  if (!SprArchiveAddPal(image, &whole, 0, SprArchivePalCount(image))) {
    PalRelease(&whole);
    return false;
  }
  Sprite* strip = SprArchiveSprite(image, 0);
  strip->colourCount = d;
  strip->palSlot = 0;
  uint8_t* pixels = SprPixelsWrite(image, 0);
  const size_t count = static_cast<size_t>(strip->width) * strip->height;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t v = pixels[i];
    // Moves the top d indices to 0..d-1 and clears the rest. With d = 8, 249 becomes 1 and 255
    // becomes 7, while 247 becomes 255 and is cleared to 0.
    const uint32_t moved = (v + static_cast<uint32_t>(d)) & 255;
    pixels[i] = v != 0 && moved < static_cast<uint32_t>(d) ? static_cast<uint8_t>(moved) : 0;
  }
  return true;
}

// Reading. Everything built is freed on failure.
Font* ReadFont(VFile* file) {
  // Offsets in the header count from the position at entry, so a font can sit inside a larger
  // file.
  const int64_t base = VFileTell(file);
  uint8_t header[kFontHeaderSize];
  if (base < 0 || VFileRead(header, 1, sizeof header, file) != static_cast<int64_t>(sizeof header)) return nullptr;
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0 || U32(header + 12) != kFontVersion) return nullptr;
  const uint32_t pictureAt = U32(header + 16), textAt = U32(header + 24);
  if (VFileSeek(file, 0, 2) != 0) return nullptr;
  const int64_t length = VFileTell(file) - base;
  if (pictureAt >= length || textAt >= length) return nullptr;

  Font* font = static_cast<Font*>(UtilCalloc(1, sizeof(Font)));
  if (!font) return nullptr;
  font->variableWidth = 1;
  // Each step runs only if the ones before it succeeded, and a single failure path below frees the
  // font.
  bool ok = VFileSeek(file, base + pictureAt, 0) == 0 && (font->image = SprReadPcxStream(file, 0, 0)) != nullptr;
  // An 8-bit strip with its palette; a 24-bit picture has none.
  ok = ok && SprArchiveSprite(font->image, 0)->bitsPerPixel == 8 && SprArchivePalCount(font->image) >= 1;
  TxtFile* txt = nullptr;
  ok = ok && VFileSeek(file, base + textAt, 0) == 0 && (txt = TxtParseReadVFile(file, kTxtReadOnly)) != nullptr;
  ok = ok && ReadDef(font, txt) && ReadMap(font, txt);
  TxtParseClose(txt);
  // A one-colour font keeps its strip's pixels and palette as they were read.
  ok = ok && (font->colours < 2 || MakeBanks(font));
  if (!ok) {
    FontFree(font);
    return nullptr;
  }
  return font;
}

// Line width for right and centre alignment, and the pen moves of drawing.
int32_t Advance(const Font* f, unsigned char c, int64_t pen) {
  if (c == '\r') return 0;
  if (c == '\t') {
    const int64_t cell = int64_t{f->sizeX} + f->spacingX;
    if (cell <= 0) return 0;  // no tab stops
    // Tab stops lie four cells apart, and a pen already on one moves to the next. With size 8 and
    // spacing 1 a cell is 9, so pen 10 advances 26 to 36, and pen 36 goes to 72.
    const int64_t stop = (pen / (4 * cell) + 1) * 4 * cell;
    return UtilClampInt(stop - pen);
  }
  return UtilClampInt(int64_t{f->spacingX} + f->glyphWidth[c]);
}

int64_t LineWidth(const Font* f, const char* line, size_t n) {
  int64_t pen = 0;
  for (size_t i = 0; i < n; ++i) pen += Advance(f, static_cast<unsigned char>(line[i]), pen);
  // The spacing after the last character is not part of the width: two glyphs 8 wide with spacing
  // 1 move the pen 18 but measure 17.
  const int64_t width = pen - f->spacingX;
  return width < 0 ? 0 : width;
}

// Corners are inclusive and 64-bit, so adding sizes to extreme positions cannot overflow.
struct GlyphBox {
  int64_t x1, y1, x2, y2;
};

bool Overlap(const GlyphBox& b, const VBufClipRect& clip) {
  return b.x1 <= clip.x2 && b.x2 >= clip.x1 && b.y1 <= clip.y2 && b.y2 >= clip.y1 && clip.x1 <= clip.x2 &&
         clip.y1 <= clip.y2;
}

// One glyph through the single-colour draw, the clip narrowed to its box.
void GlyphColour(Font* f, unsigned char c, int64_t penX, int64_t top, uint16_t colour, const VBufClipRect& saved) {
  // The whole strip is drawn shifted so that the glyph's first column lands on the pen, and the
  // clip hides its neighbours: start 40 at pen 100 puts the strip at x 60. The overlap test must
  // come first, as it ensures that the intersected corners fit int32. The clip stays narrowed on
  // return; DrawText restores it.
  const GlyphBox box{penX, top, penX + f->glyphWidth[c] - 1, top + f->sizeY - 1};
  if (!Overlap(box, saved)) return;
  VBufClipSet(static_cast<int32_t>(std::max<int64_t>(box.x1, saved.x1)),
              static_cast<int32_t>(std::max<int64_t>(box.y1, saved.y1)),
              static_cast<int32_t>(std::min<int64_t>(box.x2, saved.x2)),
              static_cast<int32_t>(std::min<int64_t>(box.y2, saved.y2)));
  SprDrawColour(f->image, 0, UtilClampInt(penX - f->glyphStart[c]), UtilClampInt(top), colour);
}

// One glyph copied through a bank's colours, its source rectangle cut to the strip.
void GlyphBank(Font* f, unsigned char c, int64_t penX, int64_t top, const uint16_t* colours) {
  const VBufTargetRec& t = VBufTarget();
  if (!t.archive || (t.depth != 16 && t.depth != 15)) return;
  Sprite* strip = SprArchiveSprite(f->image, 0);
  const int32_t start = f->glyphStart[c];
  // A glyph reaching past the strip is cut: start 90 and width 20 in a strip 100 wide leave 10
  // columns.
  const int32_t width = std::min(f->glyphWidth[c], strip->width - start);
  const int32_t height = std::min(f->sizeY, strip->height);
  if (width <= 0 || height <= 0 || start < 0 || penX < INT32_MIN || penX > INT32_MAX || top < INT32_MIN ||
      top > INT32_MAX) {
    return;
  }
  const uint8_t* pixels = SprPixelsRead(f->image, 0);
  if (!pixels) return;
  // The pixel pointer is moved to the glyph's first column while the strip's row offsets stay in
  // use, so no pixels are copied out.
  const BlitImage glyph{pixels + start, strip->rowOffsets, width, height, 0, 0};
  const BlitClip clip{t.clipX1, t.clipY1, t.clipX2, t.clipY2};
  BlitUnscaledPlan plan;
  if (BlitPlanUnscaled(glyph, clip, static_cast<int32_t>(penX), static_cast<int32_t>(top), false, false, &plan)) {
    const Sprite* target = SprArchiveSprite(t.archive, t.slot);
    const BlitSurface surface{SprPixelsWrite(t.archive, t.slot), target->rowOffsets, clip};
    BlitRunUnscaled<false, false>(plan, glyph, surface, PixOpMasked{colours});
  }
  // Every path that obtained the pixels must reach this release, so the checks that return early
  // stand before the read.
  SprPixelsRelease(pixels);
}

// Draws every line; bankColours null means one colour.
void DrawText(const char* text, Font* f, int32_t x, int32_t y, int32_t align, uint16_t colour,
              const uint16_t* bankColours) {
  if (!text || !f || !*text || !VBufTarget().archive) return;
  VBufClipRect saved;
  VBufClipGetRect(&saved);
  const uint16_t mapped = PalColorMap(colour);
  int64_t lineY = y;
  for (const char* line = text;;) {
    const char* end = std::strchr(line, '\n');
    const size_t n = end ? static_cast<size_t>(end - line) : std::strlen(line);
    if (lineY - f->sizeY + 1 > saved.y2) break;
    const int64_t width = align == kFontAlignLeft ? 0 : LineWidth(f, line, n);
    int64_t startX = x;
    // Right alignment puts the line's last pixel on x itself. A width of 17 at x = 100 starts at
    // 84 when right-aligned and at 92 when centred.
    if (align == kFontAlignCenter) startX = x - (width >> 1);
    if (align == kFontAlignRight) startX = x - width + 1;
    // y names the bottom row of the cell: with sizeY 10 and no offset, y = 100 gives top 91.
    const int64_t top = lineY - f->offsetY - f->sizeY + 1;
    const int64_t left = startX + f->offsetX;
    int64_t pen = 0;
    for (size_t i = 0; i < n; ++i) {
      const unsigned char c = static_cast<unsigned char>(line[i]);
      // Characters without a glyph are not drawn, yet the pen below still advances for them.
      if (c != '\r' && c != '\t' && f->glyphWidth[c] > 0 && f->glyphStart[c] != kNoGlyph) {
        if (bankColours) {
          GlyphBank(f, c, left + pen, top, bankColours);
        } else {
          GlyphColour(f, c, left + pen, top, mapped, saved);
        }
      }
      pen += Advance(f, c, pen);
    }
    // GlyphColour leaves the clip at its last glyph's box, so it is put back after each line,
    // which also covers the exit below.
    if (!bankColours) VBufClipSetRect(&saved);
    if (!end) break;
    line = end + 1;
    lineY += int64_t{f->sizeY} + f->spacingY;
  }
}

void DrawBank(const char* text, Font* f, int32_t x, int32_t y, int32_t align, int32_t bank) {
  if (!f || bank < 0 || bank >= FontBankCount(f)) return;
  Palette* pal = SprArchivePal(f->image, bank);
  // The table is brought up to date before drawing, since GlyphBank reads its colours straight
  // from it. The colour argument of 0 has no effect in bank mode.
  PalTableUpdate(pal);
  DrawText(text, f, x, y, align, 0, pal->table);
}

// Only the sign counts: positive is left, negative right, zero centre.
int32_t NormalAlign(int32_t align) { return align > 0 ? kFontAlignLeft : align < 0 ? kFontAlignRight : kFontAlignCenter; }

}  // namespace

Font* FontLoad(const char* path) {
  VFile* file = VFileOpen(path, "rb");
  if (!file) return nullptr;
  Font* font = ReadFont(file);
  VFileClose(file);
  return font;
}

// Reads from the file's current position and leaves closing it to the caller.
Font* FontRead(VFile* file) { return file ? ReadFont(file) : nullptr; }

void FontFree(Font* font) {
  if (!font) return;
  SprArchiveFree(font->image);
  UtilFree(font);
}

// Width of the widest line, each without its trailing spacing. With glyphs 8 wide and spacing 1,
// "AB\nC" has lines of 17 and 8 and gives 17.
int32_t FontTextWidth(const Font* font, const char* text) {
  if (!font || !text) return 0;
  int64_t widest = 0, sum = 0;
  for (const char* p = text;; ++p) {
    if (*p == '\n' || *p == 0) {
      if (sum > 0) sum -= font->spacingX;
      widest = std::max(widest, sum);
      sum = 0;
      if (!*p) break;
      continue;
    }
    sum += int64_t{font->spacingX} + font->glyphWidth[static_cast<unsigned char>(*p)];
  }
  return UtilClampInt(widest);
}

int32_t FontBankCount(const Font* font) { return font && font->image ? SprArchivePalCount(font->image) : 0; }

void FontDrawLeft(const char* t, Font* f, int32_t x, int32_t y, uint16_t c) {
  DrawText(t, f, x, y, kFontAlignLeft, c, nullptr);
}
void FontDrawRight(const char* t, Font* f, int32_t x, int32_t y, uint16_t c) {
  DrawText(t, f, x, y, kFontAlignRight, c, nullptr);
}
void FontDrawCenter(const char* t, Font* f, int32_t x, int32_t y, uint16_t c) {
  DrawText(t, f, x, y, kFontAlignCenter, c, nullptr);
}
void FontDrawBankLeft(const char* t, Font* f, int32_t x, int32_t y, int32_t bank) {
  DrawBank(t, f, x, y, kFontAlignLeft, bank);
}
void FontDrawBankRight(const char* t, Font* f, int32_t x, int32_t y, int32_t bank) {
  DrawBank(t, f, x, y, kFontAlignRight, bank);
}
void FontDrawBankCenter(const char* t, Font* f, int32_t x, int32_t y, int32_t bank) {
  DrawBank(t, f, x, y, kFontAlignCenter, bank);
}
void FontDrawAlign(const char* t, Font* f, int32_t x, int32_t y, int32_t align, uint16_t c) {
  DrawText(t, f, x, y, NormalAlign(align), c, nullptr);
}
void FontDrawBankAlign(const char* t, Font* f, int32_t x, int32_t y, int32_t align, int32_t bank) {
  DrawBank(t, f, x, y, NormalAlign(align), bank);
}

// The format is a real printf format, so content text belongs in FmtContent instead. Output longer
// than kFontPrintfSize - 1 characters is cut.
void FontPrintfLeft(Font* f, int32_t x, int32_t y, uint16_t colour, const char* format, ...) {
  char text[kFontPrintfSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  FontDrawLeft(text, f, x, y, colour);
}

void FontPrintfRight(Font* f, int32_t x, int32_t y, uint16_t colour, const char* format, ...) {
  char text[kFontPrintfSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  FontDrawRight(text, f, x, y, colour);
}

void FontPrintfBankLeft(Font* f, int32_t x, int32_t y, int32_t bank, const char* format, ...) {
  char text[kFontPrintfSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  FontDrawBankLeft(text, f, x, y, bank);
}
