/*
 * Turns a style text into the text of a glyph description. GenGlyphsDescribe reads the style file,
 * ParseStyle fills a Style from it, and then either FromStrokes or FromGlyphs draws an image for
 * each requested character that has ink. The images come back as a list of Drawn whose rows line
 * up with each other, so the same unused rows can be cut from all of them and the baselines stay
 * level. The caller's string is set only after every step has succeeded; a failure returns false
 * with a message.
 */
#include "gen-glyphs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "fnt-write.h"
#include "gen-letters.h"
#include "tool-io.h"

namespace {

// What a style asks for. spacing, colors, offset and banks stay text because they are copied into
// the result unread, while look goes to the letter drawing. source and codes start empty and have
// no default, so ParseStyle insists on both.
struct Style {
  std::string source;  // "strokes" or "glyphs"
  std::string file;
  GenLetterStyle look;
  std::vector<int> codes;
  int scale = 1;
  bool shadeByFont = false;
  std::string spacing = "0,0";
  std::string colors = "1";
  std::string offset = "0,0";
  std::vector<std::string> banks;
};

bool Floats(const std::string& v, float* a) {
  char* end = nullptr;
  *a = std::strtof(v.c_str(), &end);
  // strtof stops at the first character it cannot use, so the end must have moved and must stand
  // on the closing zero: "2.2" passes, "2.2px" and an empty value fail.
  return end != v.c_str() && *end == '\0';
}

bool Ints(const std::string& v, int* a, int* b) {
  char tail;
  // The trailing %c matches only when something follows the second number: "2,5" converts two
  // items and passes, "2,5x" converts three and fails.
  return std::sscanf(v.c_str(), "%d , %d %c", a, b, &tail) == 2;
}

bool Codes(const std::string& v, std::vector<int>* out) {
  std::istringstream in(v);
  for (std::string part; std::getline(in, part, ',');) {
    int a, b;
    char tail;
    const std::string t = ToolTrim(part);
    // A range is tried first. "65" converts only one item here and falls to the single form, while
    // "33-" or "33-40x" fit neither form and fail.
    if (std::sscanf(t.c_str(), "%d - %d %c", &a, &b, &tail) == 2) {
    } else if (std::sscanf(t.c_str(), "%d %c", &a, &tail) == 1) {
      b = a;
    } else {
      return false;
    }
    // The blank, 32, is refused because it is written separately as 0x20. The limit of 255 keeps a
    // code in one char and in two hex digits.
    if (a < 33 || b > 255 || a > b) return false;
    for (int c = a; c <= b; ++c) out->push_back(c);
  }
  return !out->empty();
}

bool ParseStyle(const std::string& text, Style* s, std::string* error) {
  for (const ToolLine& line : ToolTextLines(text)) {
    std::string key = line.text, value;
    ToolKeyValue(line.text, &key, &value);
    GenLetterStyle& l = s->look;
    bool ok = true;
    if (key == "letters") {
      std::istringstream words(value);
      // Reading by words ends the file name at the first white space, so a name with blanks in it
      // cannot be given.
      ok = bool(words >> s->source >> s->file) && (s->source == "strokes" || s->source == "glyphs");
    } else if (key == "height") {
      ok = Floats(value, &l.height) && l.height >= 4;
    } else if (key == "weight") {
      ok = Floats(value, &l.weight) && l.weight > 0;
    } else if (key == "smallcaps") {
      ok = Floats(value, &l.smallCaps) && l.smallCaps > 0;
    } else if (key == "tube") {
      l.tube = value != "0";
    } else if (key == "outline") {
      char tail;
      ok = std::sscanf(value.c_str(), "%d %c", &l.outline, &tail) == 1;
    } else if (key == "shadow") {
      char tail;
      ok = std::sscanf(value.c_str(), "%d %d , %d %c", &l.shadow, &l.shadowX, &l.shadowY, &tail) == 3;
    } else if (key == "fill") {
      ok = Ints(value, &l.fillFirst, &l.fillCount) && l.fillFirst > 0 && l.fillCount > 0;
    } else if (key == "shade") {
      s->shadeByFont = value == "font";
      ok = s->shadeByFont || value == "letter";
    } else if (key == "light") {
      ok = Floats(value, &l.shadeLight);
    } else if (key == "scale") {
      char tail;
      ok = std::sscanf(value.c_str(), "%d %c", &s->scale, &tail) == 1 && (s->scale == 1 || s->scale == 2);
    } else if (key == "chars") {
      // Codes appends, so a second chars line adds to the first, whereas a repeated height or
      // scale replaces the earlier value.
      ok = Codes(value, &s->codes);
    } else if (key == "spacing") {
      s->spacing = value;
    } else if (key == "colors") {
      s->colors = value;
    } else if (key == "offset") {
      s->offset = value;
    } else if (key == "bank") {
      s->banks.push_back(value);
    } else {
      ok = false;
    }
    if (!ok) {
      *error = "line " + std::to_string(line.number) + ": bad " + key;
      return false;
    }
  }
  // Checked after the last line, since the keys may come in any order.
  if (s->source.empty() || s->codes.empty()) {
    *error = "a style needs letters and chars";
    return false;
  }
  return true;
}

struct Drawn {
  int code;
  GenImage image;  // rows relative to a common top
};

// Each glyph from the strokes, its columns cut to its ink; every image has
// the same rows, the baseline on the same row.
bool FromStrokes(const Style& s, const std::string& folder, std::vector<Drawn>* out, int* blank, std::string* error) {
  GenStrokeSet set;
  if (!GenStrokesLoad(folder + s.file, &set, error)) return false;
  *blank = std::max(1, int(set.space * s.look.height / 10.0f + 0.5f));
  for (int code : s.codes) {
    const GenImage full = GenLetteringStrokes(set, std::string(1, char(code)), s.look);
    int x0, y0, x1, y1;
    // A character without ink has no box to cut to, so it is left out instead of failing the whole
    // run.
    if (!GenImageBounds(full, &x0, &y0, &x1, &y1)) continue;
    out->push_back({code, GenImageCrop(full, x0, 0, x1, full.height - 1)});
  }
  return true;
}

// A pixel glyph doubled: each pixel becomes four, and a corner takes the
// colour its two neighbours on that side share, which rounds steps into
// diagonals.
std::vector<uint8_t> Double(const std::vector<uint8_t>& pixels, int width, int rows) {
  // Yields only ink or no ink, with everything outside the glyph empty, so the doubled glyph is a
  // mask of 0 and 1 whatever values went in.
  auto at = [&](int x, int y) { return x >= 0 && y >= 0 && x < width && y < rows && pixels[size_t(y) * width + x]; };
  std::vector<uint8_t> out(pixels.size() * 4, 0);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width; ++x) {
      const bool p = at(x, y), a = at(x, y - 1), b = at(x + 1, y), c = at(x - 1, y), d = at(x, y + 1);
      bool q[4] = {p, p, p, p};
      // The two unequal tests keep straight edges and lone lines as they are. An empty pixel with
      // ink above and to the left, but none to the right or below, gets only its top left quarter
      // filled.
      if (c == a && c != d && a != b) q[0] = a;
      if (a == b && a != c && b != d) q[1] = b;
      if (d == c && d != b && c != a) q[2] = c;
      if (b == d && b != a && d != c) q[3] = d;
      for (int k = 0; k < 4; ++k) out[size_t(y * 2 + k / 2) * width * 2 + x * 2 + k % 2] = q[k];
    }
  }
  return out;
}

bool FromGlyphs(const Style& s, const std::string& folder, std::vector<Drawn>* out, int* blank, std::string* error) {
  ToolBytes bytes;
  if (!ToolFileRead(folder + s.file, &bytes)) {
    *error = "cannot read " + folder + s.file;
    return false;
  }
  FntSpec base;
  if (!FntSpecParse(std::string(bytes.begin(), bytes.end()), &base, error)) {
    *error = s.file + ": " + *error;
    return false;
  }
  *blank = base.sizeX * s.scale;
  const int rows = base.sizeY * s.scale;
  struct Source {
    int code;
    std::vector<uint8_t> pixels;
    int width;
  };
  // Two passes are needed: with shade = font the fill depends on the rows spanned by all the
  // glyphs, so none can be drawn until every one has been measured.
  std::vector<Source> sources;
  GenLetterStyle look = s.look;
  for (int code : s.codes) {
    auto g = std::find_if(base.glyphs.begin(), base.glyphs.end(), [&](const FntGlyph& x) { return x.code == code; });
    // A character that the base description lacks is skipped without an error.
    if (g == base.glyphs.end() || g->width == 0) continue;
    Source src{code, s.scale == 2 ? Double(g->pixels, g->width, base.sizeY) : g->pixels, g->width * s.scale};
    for (int y = 0; s.shadeByFont && y < rows; ++y) {
      for (int x = 0; x < src.width; ++x) {
        if (!src.pixels[size_t(y) * src.width + x]) continue;
        // A negative shadeTop means no ink seen yet. Glyphs with ink on rows 2 to 7 and 4 to 9
        // leave a span of 2 to 9.
        look.shadeTop = look.shadeTop < 0 ? y : std::min(look.shadeTop, y);
        look.shadeBottom = std::max(look.shadeBottom, y);
      }
    }
    sources.push_back(std::move(src));
  }
  for (const Source& src : sources) {
    GenImage image = GenLetterFromPixels(src.pixels, src.width, rows, look);
    int x0, y0, x1, y1;
    // The bounds serve only as a test for ink here; the image keeps its full width.
    if (GenImageBounds(image, &x0, &y0, &x1, &y1)) out->push_back({src.code, image});
  }
  return true;
}

// Colour numbers as single characters: 9 is '9', 10 is 'a' and 35 is 'z', the last one with a
// letter.
char PixelChar(uint8_t v) { return v == 0 ? '.' : v < 10 ? char('0' + v) : char('a' + v - 10); }

}  // namespace

bool GenGlyphsDescribe(const std::string& stylePath, std::string* out, std::string* error) {
  ToolBytes bytes;
  if (!ToolFileRead(stylePath, &bytes)) {
    *error = "cannot read " + stylePath;
    return false;
  }
  Style s;
  if (!ParseStyle(std::string(bytes.begin(), bytes.end()), &s, error)) {
    *error = stylePath + " " + *error;
    return false;
  }
  const std::string folder = ToolFolderOf(stylePath);
  std::vector<Drawn> glyphs;
  int blank = 0;
  if (!(s.source == "strokes" ? FromStrokes(s, folder, &glyphs, &blank, error)
                              : FromGlyphs(s, folder, &glyphs, &blank, error))) {
    return false;
  }
  if (glyphs.empty()) {
    *error = stylePath + ": no glyph drawn";
    return false;
  }
  // Rows no glyph uses are cut from the top and the bottom of every glyph.
  int top = glyphs[0].image.height, bottom = -1;
  // top and bottom start inverted, so the first glyph with ink sets both. Ink on rows 3 to 13 over
  // all glyphs gives 11 rows, as both ends count.
  for (const Drawn& d : glyphs) {
    int x0, y0, x1, y1;
    if (!GenImageBounds(d.image, &x0, &y0, &x1, &y1)) continue;
    top = std::min(top, y0);
    bottom = std::max(bottom, y1);
  }
  const int rows = bottom - top + 1;
  std::string t = "; Written by tarox-content-gen glyphs from " + stylePath.substr(folder.size()) + ".\n";
  t += "size = " + std::to_string(blank) + "," + std::to_string(rows) + "\n";
  t += "spacing = " + s.spacing + "\ncolors = " + s.colors + "\noffset = " + s.offset + "\ntype = variable\n";
  for (const std::string& bank : s.banks) t += "bank = " + bank + "\n";
  t += "\nblank = 0x20\n";
  for (const Drawn& d : glyphs) {
    // Eight bytes are enough because Codes admits nothing above 255: "0x7E" and its closing zero
    // take five.
    char code[8];
    std::snprintf(code, sizeof code, "0x%02X", d.code);
    t += std::string("\nglyph = ") + code + "\n";
    // Every glyph is written over the same rows, blank ones included, because the size line
    // promises one height for all.
    for (int y = top; y <= bottom; ++y) {
      for (int x = 0; x < d.image.width; ++x) t += PixelChar(d.image.At(x, y));
      t += "\n";
    }
  }
  *out = t;
  return true;
}
