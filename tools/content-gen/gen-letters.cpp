/*
 * Turns text or the pixels of a single glyph into a coloured image with an optional ring and drop
 * shadow. Stroke text is parsed into polylines on a ten-unit grid, laid out in pixels, gathered
 * into one distance field and then shaded from that field. Pixel glyphs skip the field: their ink
 * is measured, cropped to its columns and shaded by row. Both ways end in RingAndShadow, which
 * must run after the fill because it tells ink from clear pixels by colour 0. Fill, ring and
 * shadow colours must therefore not be 0 where they are meant to show.
 */
#include "gen-letters.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "tool-io.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kCapUnits = 10.0f;  // the stroke grid's capital height

using Point = std::pair<float, float>;

// Splits at commas and wants a whole number in every part. Empty text succeeds with no numbers, so
// callers must check the count themselves.
bool ParseNumbers(const std::string& text, std::vector<float>* out) {
  out->clear();
  std::istringstream in(text);
  for (std::string part; std::getline(in, part, ',');) {
    char* end = nullptr;
    const std::string t = ToolTrim(part);
    const float v = std::strtof(t.c_str(), &end);
    // The empty test is needed because strtof stops at the terminator of an empty string, which
    // would otherwise pass as 0.
    if (t.empty() || *end != '\0') return false;
    out->push_back(v);
  }
  return true;
}

// Appends the points of one token of a polyline.
bool ParsePoint(const std::string& token, std::vector<Point>* line) {
  std::vector<float> v;
  if (token[0] == '@') {
    if (!ParseNumbers(token.substr(1), &v) || v.size() != 6) return false;
    const float a0 = v[4], a1 = v[5];
    // One step for about every 10 degrees, and at least two. An arc from 0 to 360 gets 37 steps
    // and so 38 points, since the loop includes both ends.
    const int steps = std::max(2, int(std::fabs(a1 - a0) / 10.0f) + 1);
    for (int k = 0; k <= steps; ++k) {
      const float a = (a0 + (a1 - a0) * float(k) / float(steps)) * kPi / 180.0f;
      // The sine is subtracted because y grows downward, which makes 90 degrees point up.
      line->push_back({v[0] + v[2] * std::cos(a), v[1] - v[3] * std::sin(a)});
    }
    return true;
  }
  if (!ParseNumbers(token, &v) || v.size() != 2) return false;
  line->push_back({v[0], v[1]});
  return true;
}

// Also hands back the vector from the nearest point of the segment to the pixel. It is not
// normalised: its length is the returned distance. A segment of no length keeps t at 0 and
// measures to point a, which is how dots work.
float SegmentDistance(float px, float py, Point a, Point b, float* nx, float* ny) {
  const float dx = b.first - a.first, dy = b.second - a.second;
  const float len2 = dx * dx + dy * dy;
  float t = len2 > 0 ? ((px - a.first) * dx + (py - a.second) * dy) / len2 : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  *nx = px - (a.first + t * dx);
  *ny = py - (a.second + t * dy);
  return std::sqrt(*nx * *nx + *ny * *ny);
}

// A coverage map: for every pixel the distance to the nearest pen line and
// the direction away from it.
struct Field {
  int width, height;
  std::vector<float> dist, nx, ny;
  // The huge starting distance lets the first segment tested win, and marks pixels no line has
  // reached as outside any pen width.
  Field(int w, int h) : width(w), height(h), dist(size_t(w) * h, 1e9f), nx(size_t(w) * h, 0), ny(size_t(w) * h, 0) {}
  size_t At(int x, int y) const { return size_t(y) * width + x; }
};

// Keeps the smallest distance over all lines added so far, so crossing or touching strokes merge
// into one shape without seams. Only the line's bounding box, grown by reach and clipped to the
// field, is visited.
void AddLine(Field* f, const std::vector<Point>& line, float reach) {
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (const Point& p : line) {
    x0 = std::min(x0, p.first);
    y0 = std::min(y0, p.second);
    x1 = std::max(x1, p.first);
    y1 = std::max(y1, p.second);
  }
  const int ix0 = std::max(0, int(std::floor(x0 - reach))), ix1 = std::min(f->width - 1, int(std::ceil(x1 + reach)));
  const int iy0 = std::max(0, int(std::floor(y0 - reach))), iy1 = std::min(f->height - 1, int(std::ceil(y1 + reach)));
  for (int y = iy0; y <= iy1; ++y) {
    for (int x = ix0; x <= ix1; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      // A single point counts as one segment from the point to itself. The line must not be empty,
      // or size() - 1 would wrap; GenStrokesParse refuses such lines.
      const size_t segments = line.size() == 1 ? 1 : line.size() - 1;
      for (size_t k = 0; k < segments; ++k) {
        const Point a = line[k], b = line[std::min(k + 1, line.size() - 1)];
        float nx, ny;
        const float d = SegmentDistance(px, py, a, b, &nx, &ny);
        const size_t i = f->At(x, y);
        if (d < f->dist[i]) {
          f->dist[i] = d;
          f->nx[i] = nx;
          f->ny[i] = ny;
        }
      }
    }
  }
}

// Rings every filled pixel with the outline colour, then lays the shadow
// (the filled and ringed shape, shifted) behind it.
void RingAndShadow(GenImage* image, const GenLetterStyle& style) {
  for (int pass = 0; style.outline && pass < style.outlineWidth; ++pass) GenImageRing(image, uint8_t(style.outline));
  if (style.shadow && (style.shadowX || style.shadowY)) {
    // The shift reads from a copy. Reading the image being written would let new shadow pixels
    // cast shadows of their own and smear across the image.
    const GenImage shape = *image;
    for (int y = 0; y < image->height; ++y) {
      for (int x = 0; x < image->width; ++x) {
        if (!image->At(x, y) && shape.At(x - style.shadowX, y - style.shadowY)) {
          image->Set(x, y, uint8_t(style.shadow));
        }
      }
    }
  }
}

// Margin for the ring plus one spare pixel.
int Pad(const GenLetterStyle& style) { return (style.outline ? style.outlineWidth : 0) + 1; }

}  // namespace

bool GenStrokesParse(const std::string& text, GenStrokeSet* set, std::string* error) {
  *set = GenStrokeSet{};
  for (const ToolLine& entry : ToolTextLines(text)) {
    const std::string& line = entry.text;
    auto fail = [&](const std::string& why) {
      *error = "line " + std::to_string(entry.number) + ": " + why;
      return false;
    };
    if (line.rfind("space ", 0) == 0) {
      std::vector<float> v;
      if (!ParseNumbers(ToolTrim(line.substr(6)), &v) || v.size() != 1) return fail("bad space width");
      set->space = v[0];
      continue;
    }
    // The search starts at index 1 so that a colon can itself be a letter: in ": 3 : 1,2" it finds
    // the colon at index 4. The blank required at index 1 keeps colon - 2 below from wrapping.
    const size_t colon = line.find(':', 1);
    if (line.size() < 3 || line[1] != ' ' || colon == std::string::npos) return fail("expected 'C WIDTH : lines'");
    GenStrokeGlyph glyph;
    std::vector<float> width;
    if (!ParseNumbers(ToolTrim(line.substr(2, colon - 2)), &width) || width.size() != 1 || width[0] <= 0) {
      return fail("bad width");
    }
    glyph.width = width[0];
    std::istringstream lines(line.substr(colon + 1));
    for (std::string part; std::getline(lines, part, '|');) {
      std::istringstream tokens(part);
      std::vector<Point> points;
      // Tokens end at blanks, so a point must be written without any: "4, 5" splits into "4," and
      // "5" and is refused.
      for (std::string token; tokens >> token;) {
        if (!ParsePoint(token, &points)) return fail("bad point " + token);
      }
      if (points.empty()) return fail("an empty line");
      glyph.lines.push_back(points);
    }
    // The unsigned cast keeps codes above 127 positive, matching the lookup in
    // GenLetteringStrokes.
    const int code = static_cast<unsigned char>(line[0]);
    if (!set->glyphs.emplace(code, glyph).second) return fail(std::string("letter ") + line[0] + " given twice");
  }
  if (set->glyphs.empty()) {
    *error = "no letters";
    return false;
  }
  return true;
}

bool GenStrokesLoad(const std::string& path, GenStrokeSet* set, std::string* error) {
  ToolBytes bytes;
  if (!ToolFileRead(path, &bytes)) {
    *error = "cannot read " + path;
    return false;
  }
  if (!GenStrokesParse(std::string(bytes.begin(), bytes.end()), set, error)) {
    *error = path + " " + *error;
    return false;
  }
  return true;
}

// Works in three passes: place the strokes in pixels, measure distances, then colour each pixel
// within half a pen width of a line. The image size comes from the final pen position, so layout
// has to finish before the field is made.
GenImage GenLetteringStrokes(const GenStrokeSet& set, const std::string& text, const GenLetterStyle& style) {
  const float unit = style.height / kCapUnits;
  const float r = style.weight / 2.0f;
  // Every side gets room for half the pen, the ring and the larger shadow offset.
  const int pad = Pad(style) + int(std::ceil(r)) + std::max(style.shadowX, style.shadowY);
  // Lay the letters out first: each letter's lines in pixels.
  std::vector<std::vector<Point>> lines;
  float pen = float(pad);
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == ' ' || c == '_') {
      pen += set.space * unit + style.spacing;
      continue;
    }
    // A lowercase letter with strokes of its own is drawn from them at full scale; only one
    // without falls back to the shrunken capital.
    const bool small = std::islower(c) && !set.glyphs.count(c);
    auto found = set.glyphs.find(small ? std::toupper(c) : c);
    if (found == set.glyphs.end()) continue;
    const float u = small ? unit * style.smallCaps : unit;
    // Moves a small capital down so that it shares the baseline. With unit 2 and smallCaps 0.76, u
    // is 1.52 and top is 4.8; the baseline lies at 4.8 + 15.2 = 20, as for a full capital.
    const float top = small ? kCapUnits * (unit - u) : 0;
    for (const auto& line : found->second.lines) {
      std::vector<Point> placed;
      // The extra r keeps the left half of the pen inside the letter's own advance, which adds the
      // whole weight for both halves.
      for (const Point& p : line) placed.push_back({pen + r + p.first * u, float(pad) + top + p.second * u});
      lines.push_back(placed);
    }
    pen += found->second.width * u + style.weight + style.spacing;
  }
  const int width = int(std::ceil(pen)) + pad;
  // The factor 1.3 leaves room for strokes reaching down to 13 units.
  const int height = int(std::ceil(style.height * 1.3f)) + 2 * pad;
  GenImage image(std::max(width, 1), height, pad, pad + int(std::lround(style.height)));
  Field field(image.width, image.height);
  for (const auto& line : lines) AddLine(&field, line, r + 2);
  // Light from the upper left; the fill darkens toward the baseline and
  // brightens again just above it, as polished metal does.
  const float lx = -0.55f, ly = -0.83f;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const size_t i = field.At(x, y);
      if (field.dist[i] > r) continue;
      const float across = r > 0 ? field.dist[i] / r : 0;
      // Cosine of the angle between the outward direction and the light: near 1 on the upper left
      // rim, near -1 on the lower right. On the pen line itself there is no direction, so it is 0.
      const float n = field.dist[i] > 1e-4f ? (field.nx[i] * lx + field.ny[i] * ly) / field.dist[i] : 0;
      const float v = std::clamp((y - pad) / std::max(style.height, 1.0f), 0.0f, 1.0f);
      // Light falls from 0.85 at the capital's top to about 0.45 at v = 0.72, then climbs to about
      // 0.64 at the baseline. With eight fill colours and no tube light those are shades 6, 3 and
      // 5.
      float light = 0.85f - 0.55f * v + (v > 0.72f ? (v - 0.72f) * 1.2f : 0);
      if (style.tube) light += 0.35f * n * across;
      // fillCount must be at least 1, or the clamp's upper bound drops below its lower one.
      const int shade = std::clamp(int(light * float(style.fillCount)), 0, style.fillCount - 1);
      image.Set(x, y, uint8_t(style.fillFirst + shade));
    }
  }
  RingAndShadow(&image, style);
  return image;
}

GenImage GenLetterFromPixels(const std::vector<uint8_t>& pixels, int width, int rows, const GenLetterStyle& style) {
  // The bounds start inside out, so ink1 still being -1 after the scan means there was no ink.
  int ink0 = width, ink1 = -1, top = rows, bottom = -1;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < width; ++x) {
      if (!pixels[size_t(y) * width + x]) continue;
      ink0 = std::min(ink0, x);
      ink1 = std::max(ink1, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  const int ring = style.outline ? style.outlineWidth : 0;
  const int extraX = ring * 2 + std::max(style.shadow ? style.shadowX : 0, 0);
  const int extraY = ring * 2 + std::max(style.shadow ? style.shadowY : 0, 0);
  // A glyph without ink keeps the cell's full width and the same height as the others.
  if (ink1 < 0) return GenImage(std::max(width, 1), rows + extraY, 0, 0);
  GenImage image(ink1 - ink0 + 1 + extraX, rows + extraY, 0, 0);
  // By default the shade follows the row within the letter's own ink, so
  // capitals and small letters both run through the whole ramp.
  if (style.shadeTop >= 0 && style.shadeBottom >= style.shadeTop) {
    // Only the shading range changes here; the image has already been sized, and rows outside the
    // range are clamped to the end shades.
    top = style.shadeTop;
    bottom = style.shadeBottom;
  }
  for (int y = 0; y < rows; ++y) {
    for (int x = ink0; x <= ink1; ++x) {
      if (!pixels[size_t(y) * width + x]) continue;
      const float v = bottom > top ? float(y - top) / float(bottom - top) : 0.5f;
      // The top row is lightest. With four colours and shadeLight 0.35, v = 0 gives 4.35, clamped
      // to 3, v = 0.5 gives 2 and v = 1 gives 0.
      const int shade = std::clamp(int((1.0f - v) * float(style.fillCount) + style.shadeLight), 0, style.fillCount - 1);
      image.Set(x - ink0 + ring, y + ring, uint8_t(style.fillFirst + shade));
    }
  }
  RingAndShadow(&image, style);
  return image;
}
