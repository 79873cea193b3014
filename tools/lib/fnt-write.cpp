/*
 * Turns a font description into a font file and inspects loaded fonts. FntSpecParse reads the text
 * form into an FntSpec; FntBuild has FntStrip check it and lay out pixels and palette, encodes
 * these as a PCX picture and joins it with the text from FntTextPart in FntWrite. Strip and [Map]
 * both place glyphs by adding up widths in the order of spec.glyphs, so that order ties a
 * character to its picture. The parser checks mainly syntax and leaves limits such as the colour
 * count to FntStrip.
 */
#include "fnt-write.h"

#include <cctype>
#include <cstdio>
#include <sstream>

#include "lib/font.h"
#include "lib/spr-lib.h"
#include "tool-io.h"

namespace {

// Rounds up to a power of two: 1 stays 1, 3 becomes 4 and 10 becomes 16.
int BankSize(int colors) {
  int d = 1;
  while (d < colors) d *= 2;
  return d;
}

bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

// Characters the [Map] reader takes as themselves: not blanks or controls,
// not a comment or a group start, not a "0x" that would read as a code.
bool Literal(int code) {
  return code > ' ' && code < 127 && code != ';' && code != '[';
}

}  // namespace

std::string FntMapLine(int code, int start, int width) {
  char head[8];
  if (Literal(code)) {
    head[0] = static_cast<char>(code);
    head[1] = 0;
  } else {
    // The mask keeps the code to two hex digits, so a blank gives "0x20" and head cannot overflow.
    std::snprintf(head, sizeof head, "0x%02X", code & 255);
  }
  std::string line = head;
  if (start >= 0) {
    line += " " + std::to_string(start);
    // The width stands second on the line, so it is written only when a start is there too.
    if (width >= 0) line += " " + std::to_string(width);
  }
  return line;
}

std::string FntTextPart(const FntSpec& spec) {
  std::string t = "[Def]\n";
  t += "size = " + std::to_string(spec.sizeX) + "," + std::to_string(spec.sizeY) + "\n";
  t += "spacing = " + std::to_string(spec.spacingX) + "," + std::to_string(spec.spacingY) + "\n";
  t += "colors = " + std::to_string(spec.colors) + "\n";
  t += "offset = " + std::to_string(spec.offsetX) + "," + std::to_string(spec.offsetY) + "\n";
  t += std::string("type = ") + (spec.fixed ? "fixed" : "variable") + "\n";
  t += "[Map]\n";
  int start = 0;
  for (const FntGlyph& g : spec.glyphs) {
    t += FntMapLine(g.code, start, g.width) + "\n";
    // Widths 5 and 3 give starts 0 and 5, the same columns FntStrip uses.
    start += g.width;
  }
  return t;
}

ToolBytes FntWrite(const ToolBytes& pcx, const std::string& text, uint32_t version) {
  ToolBytes out;
  ToolPutText(out, "QuintraxFnt", 12);
  ToolPutU32(out, version);
  // Positions count from the start of the file, so the picture follows the 64-byte header
  // directly.
  ToolPutU32(out, 64);  // picture
  ToolPutU32(out, static_cast<uint32_t>(pcx.size()));
  ToolPutU32(out, static_cast<uint32_t>(64 + pcx.size()));  // text part
  ToolPutU32(out, static_cast<uint32_t>(text.size()));
  // The fields above take 32 bytes; zeros fill the header up to the picture's position.
  out.resize(64, 0);
  ToolPutBytes(out, pcx.data(), pcx.size());
  ToolPutBytes(out, text.data(), text.size());
  return out;
}

// The outputs are usable only when this returns true: a glyph with a bad colour is found after
// width and pixels have been set.
bool FntStrip(const FntSpec& spec, int* width, std::vector<uint8_t>* pixels, ToolPalette* palette,
              std::string* error) {
  if (spec.sizeX <= 0 || spec.sizeY <= 0) return Fail(error, "size must be above 0");
  if (spec.colors < 1 || spec.colors > 256) return Fail(error, "colors must be 1 to 256");
  // With 4 colours a bank has 4 entries, 64 banks fit and the highest colour is 3. With 3 colours
  // the numbers are the same, since the bank size is rounded up. A one-colour font has a single
  // bank over the whole palette.
  const int d = BankSize(spec.colors);
  const int banks = spec.colors < 2 ? 1 : 256 / d;
  const int top = spec.colors < 2 ? 255 : d - 1;  // highest colour number a glyph may use
  int w = 0;
  for (const FntGlyph& g : spec.glyphs) {
    if (g.code < 0 || g.code > 255) return Fail(error, "glyph code " + std::to_string(g.code) + " is not 0 to 255");
    if (g.width < 0 || g.pixels.size() != static_cast<size_t>(g.width) * spec.sizeY) {
      return Fail(error, "glyph " + std::to_string(g.code) + " does not have " + std::to_string(spec.sizeY) + " rows");
    }
    w += g.width;
  }
  if (static_cast<int>(spec.banks.size()) > banks) return Fail(error, "more banks than the palette holds");
  *width = w > 0 ? w : 1;
  // The strip is at least one column wide, so a font without glyph columns still gives a picture.
  // Pixels start as 0, the transparent colour.
  pixels->assign(static_cast<size_t>(*width) * spec.sizeY, 0);
  int x0 = 0;
  for (const FntGlyph& g : spec.glyphs) {
    for (int y = 0; y < spec.sizeY; ++y)
      for (int x = 0; x < g.width; ++x) {
        const int j = g.pixels[static_cast<size_t>(y) * g.width + x];
        if (j > top) return Fail(error, "glyph " + std::to_string(g.code) + " uses colour " + std::to_string(j));
        // A bank font's colour j lies at 256 - d + j, which the reader moves to j.
        const int v = j == 0 ? 0 : spec.colors < 2 ? j : 256 - d + j;
        (*pixels)[static_cast<size_t>(y) * *width + x0 + x] = static_cast<uint8_t>(v);
      }
    x0 += g.width;
  }
  palette->fill(0);
  for (int n = 0; n < banks; ++n) {
    // Banks fill the palette from the top down: with 4 entries each, bank 0 starts at 252 and bank
    // 1 at 248.
    const int base = spec.colors < 2 ? 0 : 256 - d * (n + 1);
    const int count = spec.colors < 2 ? 256 : d;
    // Colour 0 is transparent and has no place in the spec, so colour j is found at index j - 1
    // and each bank's first entry stays black.
    for (int j = 1; j < count; ++j) {
      FntRgb c{0, 0, 0};
      if (n < static_cast<int>(spec.banks.size()) && j - 1 < static_cast<int>(spec.banks[n].size())) {
        c = spec.banks[n][j - 1];
      } else if (n == 0 && spec.banks.empty()) {
        c = FntRgb{};
      }
      (*palette)[3 * (base + j)] = c.r;
      (*palette)[3 * (base + j) + 1] = c.g;
      (*palette)[3 * (base + j) + 2] = c.b;
    }
  }
  return true;
}

bool FntBuild(const FntSpec& spec, ToolBytes* out, std::string* error) {
  int width = 0;
  std::vector<uint8_t> pixels;
  ToolPalette palette;
  // out is not touched when the font is refused.
  if (!FntStrip(spec, &width, &pixels, &palette, error)) return false;
  const ToolBytes pcx = PcxWrite8(width, spec.sizeY, pixels.data(), palette);
  *out = FntWrite(pcx, FntTextPart(spec));
  return true;
}

namespace {

// The final %c catches anything left over, so only exactly two numbers count: "8,8" gives 2, while
// "8,8x" gives 3 and is refused.
bool Pair(const std::string& v, int* a, int* b) {
  char tail;
  return std::sscanf(v.c_str(), "%d , %d %c", a, b, &tail) == 2;
}

bool One(const std::string& v, int* a) {
  char tail;
  return std::sscanf(v.c_str(), "%d %c", a, &tail) == 1;
}

// "A", or "0x41" / "65" for any code.
bool GlyphCode(const std::string& v, int* code) {
  // One character stands for itself, even a digit: "5" is code 53, while "0x5" is code 5.
  if (v.size() == 1) {
    *code = static_cast<unsigned char>(v[0]);
    return true;
  }
  char* end = nullptr;
  // Base 0 lets strtol take the 0x prefix; a leading 0 alone means octal, so "010" is code 8.
  const long n = std::strtol(v.c_str(), &end, 0);
  if (!end || *end || n < 0 || n > 255) return false;
  *code = static_cast<int>(n);
  return true;
}

bool Colours(const std::string& v, std::vector<FntRgb>* out) {
  std::istringstream in(v);
  std::string item;
  // Blanks separate the colours, so there can be none within "255,0,0".
  while (in >> item) {
    int r, g, b;
    char tail;
    if (std::sscanf(item.c_str(), "%d,%d,%d%c", &r, &g, &b, &tail) != 3) return false;
    if (r < 0 || r > 255 || g < 0 || g > 255 || b < 0 || b > 255) return false;
    out->push_back({static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b)});
  }
  return !out->empty();
}

// Letters go on after the digits, from a = 10 to z = 35. "0" is refused, since transparent is
// written as a dot.
int PixelValue(char c) {
  if (c == '.') return 0;
  if (c == '#') return 1;
  if (c >= '1' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  return -1;
}

}  // namespace

bool FntSpecParse(const std::string& text, FntSpec* spec, std::string* error) {
  *spec = FntSpec{};
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  FntGlyph* glyph = nullptr;
  auto fail = [&](const std::string& what) { return Fail(error, "line " + std::to_string(lineNo) + ": " + what); };
  // Closes the open glyph by checking its row count against the size known at that moment, so size
  // has to come before the glyphs. An error carries the number of the line reached, not that of
  // the glyph.
  auto finish = [&]() -> bool {
    if (!glyph) return true;
    const int rows = glyph->width ? static_cast<int>(glyph->pixels.size()) / glyph->width : 0;
    if (rows != spec->sizeY) return fail("glyph has " + std::to_string(rows) + " rows, size says " + std::to_string(spec->sizeY));
    glyph = nullptr;
    return true;
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    const std::string line = ToolTrim(raw);
    if (line.empty() || line[0] == ';') continue;
    const size_t eq = line.find('=');
    const std::string key = eq == std::string::npos ? "" : ToolTrim(line.substr(0, eq));
    const std::string value = eq == std::string::npos ? "" : ToolTrim(line.substr(eq + 1));
    // Only a line with lowercase letters before an equals sign is a key. Picture rows cannot be
    // mistaken for one, because the equals sign is no pixel.
    const bool isKey = !key.empty() && key.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
    if (!isKey) {
      if (!glyph) return fail("picture row outside a glyph");
      // The first row sets the width for the whole glyph.
      if (glyph->width == 0) glyph->width = static_cast<int>(line.size());
      if (static_cast<int>(line.size()) != glyph->width) return fail("rows of a glyph must have one width");
      for (char c : line) {
        const int v = PixelValue(c);
        if (v < 0) return fail(std::string("unknown pixel '") + c + "'");
        glyph->pixels.push_back(static_cast<uint8_t>(v));
      }
      continue;
    }
    // This also clears glyph, so no pointer into spec->glyphs is held when emplace_back moves the
    // elements.
    if (!finish()) return false;
    bool ok = true;
    if (key == "size") {
      ok = Pair(value, &spec->sizeX, &spec->sizeY);
    } else if (key == "spacing") {
      ok = Pair(value, &spec->spacingX, &spec->spacingY);
    } else if (key == "offset") {
      ok = Pair(value, &spec->offsetX, &spec->offsetY);
    } else if (key == "colors") {
      ok = One(value, &spec->colors);
    } else if (key == "type") {
      spec->fixed = !value.empty() && (value[0] == 'f' || value[0] == 'F');
    } else if (key == "bank") {
      spec->banks.emplace_back();
      ok = Colours(value, &spec->banks.back());
    } else if (key == "glyph" || key == "blank") {
      spec->glyphs.emplace_back();
      glyph = &spec->glyphs.back();
      ok = GlyphCode(value, &glyph->code);
      // A blank glyph of the cell width has no rows of its own.
      if (ok && key == "blank") {
        // The cell size is taken as it stands here, so size must already have been read.
        glyph->width = spec->sizeX;
        glyph->pixels.assign(static_cast<size_t>(spec->sizeX) * spec->sizeY, 0);
        glyph = nullptr;
      }
    } else {
      return fail("unknown key " + key);
    }
    if (!ok) return fail("bad value for " + key);
  }
  return finish();
}

bool FntBankColoured(Font* font, int bank) {
  // A null font or a bank out of range leaves pal null, and the result is false.
  const Palette* pal = font && bank >= 0 && bank < SprArchivePalCount(font->image) ? SprArchivePal(font->image, bank)
                                                                                  : nullptr;
  for (int32_t c = 1; pal && c < pal->count; ++c) {
    if (pal->colors[c].r || pal->colors[c].g || pal->colors[c].b) return true;
  }
  return false;
}

int FntBanksGiven(Font* font) {
  if (!font) return 0;
  const int32_t palettes = SprArchivePalCount(font->image);
  if (palettes < 2) return 1;
  int banks = 1;
  // The last palette is left out. Black banks before a coloured one still count: with only banks 0
  // and 2 coloured the result is 3.
  for (int32_t n = 0; n + 1 < palettes; ++n) {
    if (FntBankColoured(font, n)) banks = n + 1;
  }
  return banks;
}
