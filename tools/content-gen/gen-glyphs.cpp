#include "gen-glyphs.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "fnt-write.h"

namespace {

struct Mask {
  int w = 0, h = 0;
  std::vector<uint8_t> on;
  bool At(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h && on[size_t(y) * w + x]; }
};

// Each pixel becomes four; a corner takes the colour its two neighbours on
// that side share, which rounds steps into diagonals.
Mask Double(const Mask& m) {
  Mask out{m.w * 2, m.h * 2, std::vector<uint8_t>(size_t(m.w) * m.h * 4, 0)};
  for (int y = 0; y < m.h; ++y) {
    for (int x = 0; x < m.w; ++x) {
      const bool p = m.At(x, y), a = m.At(x, y - 1), b = m.At(x + 1, y), c = m.At(x - 1, y), d = m.At(x, y + 1);
      bool q[4] = {p, p, p, p};
      if (c == a && c != d && a != b) q[0] = a;
      if (a == b && a != c && b != d) q[1] = b;
      if (d == c && d != b && c != a) q[2] = c;
      if (b == d && b != a && d != c) q[3] = d;
      for (int k = 0; k < 4; ++k) out.on[size_t(y * 2 + k / 2) * out.w + x * 2 + k % 2] = q[k];
    }
  }
  return out;
}

bool Rgb(const std::string& text, FntRgb* out) {
  int r, g, b;
  char tail;
  if (std::sscanf(text.c_str(), "%d,%d,%d%c", &r, &g, &b, &tail) != 3) return false;
  *out = {uint8_t(r), uint8_t(g), uint8_t(b)};
  return true;
}

}  // namespace

bool GenGlyphsStyle(const std::string& source, const GenArgs& args, std::string* out, std::string* error) {
  FntSpec spec;
  if (!FntSpecParse(source, &spec, error)) return false;
  const int scale = args.Int("scale", 1), ring = args.Int("outline", 1);
  const bool trim = args.Int("trim", 1) != 0;
  const std::string chars = args.Text("chars", "");
  if (scale != 1 && scale != 2) {
    *error = "scale must be 1 or 2";
    return false;
  }
  const int cellW = spec.sizeX * scale + 2 * ring, fullH = spec.sizeY * scale + 2 * ring;
  const int cellH = std::clamp(args.Int("rows", fullH), 1, fullH);
  std::string text = "; Made by tarox-content-gen glyphs from a plain glyph description.\n";
  text += "size = " + std::to_string(cellW) + "," + std::to_string(cellH) + "\n";
  text += "spacing = " + args.Text("spacing", "1,0") + "\n";
  // Four colours are drawn; a bank of five rounds up to eight entries, the
  // first of which is the transparent one.
  text += "colors = 5\noffset = 0,0\ntype = variable\n";
  for (int bank = 0; bank < 10; ++bank) {
    const std::string value = args.Text("bank" + std::to_string(bank), "");
    if (value.empty()) break;
    std::string line = "bank =";
    size_t start = 0;
    for (int c = 0; c < 4; ++c) {
      const size_t end = value.find('/', start);
      FntRgb rgb;
      if (!Rgb(value.substr(start, end == std::string::npos ? std::string::npos : end - start), &rgb)) {
        *error = "bank" + std::to_string(bank) + " needs four colours r,g,b/r,g,b/r,g,b/r,g,b";
        return false;
      }
      line += " " + std::to_string(rgb.r) + "," + std::to_string(rgb.g) + "," + std::to_string(rgb.b);
      start = end == std::string::npos ? value.size() : end + 1;
    }
    text += line + "\n";
  }
  for (const FntGlyph& g : spec.glyphs) {
    const bool blank = std::none_of(g.pixels.begin(), g.pixels.end(), [](uint8_t v) { return v != 0; });
    if (blank) {
      char head[32];
      std::snprintf(head, sizeof head, "blank = 0x%02X\n", g.code & 255);
      text += head;
      continue;
    }
    if (!chars.empty() && chars.find(char(g.code)) == std::string::npos) continue;
    Mask m{g.width, spec.sizeY, {}};
    for (uint8_t v : g.pixels) m.on.push_back(v != 0);
    if (scale == 2) m = Double(m);
    Mask r{m.w + 2 * ring, m.h + 2 * ring, std::vector<uint8_t>(size_t(m.w + 2 * ring) * (m.h + 2 * ring), 0)};
    for (int y = 0; y < r.h; ++y) {
      for (int x = 0; x < r.w; ++x) {
        if (m.At(x - ring, y - ring)) {
          r.on[size_t(y) * r.w + x] = 1;
          continue;
        }
        for (int dy = -ring; dy <= ring; ++dy) {
          for (int dx = -ring; dx <= ring; ++dx) {
            if (m.At(x - ring + dx, y - ring + dy)) r.on[size_t(y) * r.w + x] = 2;
          }
        }
      }
    }
    int x0 = 0, x1 = r.w - 1;
    if (trim) {
      auto used = [&](int x) {
        for (int y = 0; y < r.h; ++y) {
          if (r.on[size_t(y) * r.w + x]) return true;
        }
        return false;
      };
      while (x0 < x1 && !used(x0)) ++x0;
      while (x1 > x0 && !used(x1)) --x1;
    }
    char head[32];
    std::snprintf(head, sizeof head, "glyph = 0x%02X\n", g.code & 255);
    text += head;
    for (int y = 0; y < cellH; ++y) {
      // Light at the top of the cell, deeper toward the bottom.
      const float v = float(y - ring) / float(std::max(1, cellH - 2 * ring - 1));
      const char fill = v < 0.38f ? '1' : v < 0.68f ? '2' : '3';
      for (int x = x0; x <= x1; ++x) {
        const uint8_t p = r.on[size_t(y) * r.w + x];
        text += p == 1 ? fill : p == 2 ? '4' : '.';
      }
      text += "\n";
    }
  }
  *out = text;
  return true;
}
