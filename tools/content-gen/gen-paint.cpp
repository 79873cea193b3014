/*
 * Supplies the colour, noise and shape helpers that drawers build on. GenRampParse writes blended
 * colours into the palette and records where each ramp lies; GenArgs::Ramp later finds a ramp by
 * the name an argument gives. Shapes go through GenPaint::Fill, which asks a callback for a
 * brightness per pixel and lets Shade turn it into a dithered palette entry. The noise functions
 * depend on their arguments alone, so the same seed gives the same picture.
 */
#include "gen-paint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// 4x4 ordered-dither thresholds, 0..15.
constexpr int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

// The trailing %c catches leftovers: "1,2,3x" converts four items instead of three and is refused.
bool ParseRgb(const std::string& text, int rgb[3]) {
  char tail = 0;
  return std::sscanf(text.c_str(), "%d,%d,%d%c", &rgb[0], &rgb[1], &rgb[2], &tail) == 3 && rgb[0] >= 0 &&
         rgb[0] <= 255 && rgb[1] >= 0 && rgb[1] <= 255 && rgb[2] >= 0 && rgb[2] <= 255;
}

bool ParseInt(const std::string& s, int* out) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (end == s.c_str() || *end) return false;
  *out = int(v);
  return true;
}

// Eases 0..1 with zero slope at both ends, so neighbouring noise cells join without a crease.
float Smooth(float t) { return t * t * (3 - 2 * t); }

}  // namespace

bool GenRampParse(const std::vector<std::string>& w, uint8_t* palette, GenRamps* ramps, std::string* error) {
  GenRamp ramp;
  // The size test comes first because it guards the reads of w[2] and w[3]; it also guarantees at
  // least one key colour.
  if (w.size() < 5 || !ParseInt(w[2], &ramp.first) || !ParseInt(w[3], &ramp.count)) {
    *error = "expected: ramp NAME FIRST COUNT R,G,B R,G,B...";
    return false;
  }
  // Entry 0 is kept out of ramps.
  if (ramp.first < 1 || ramp.count < 1 || ramp.first + ramp.count > 256) {
    *error = "ramp " + w[1] + " does not fit palette entries 1 to 255";
    return false;
  }
  std::vector<std::array<int, 3>> keys;
  for (size_t i = 4; i < w.size(); ++i) {
    int rgb[3];
    if (!ParseRgb(w[i], rgb)) {
      *error = "bad colour " + w[i] + " (r,g,b from 0 to 255)";
      return false;
    }
    keys.push_back({rgb[0], rgb[1], rgb[2]});
  }
  for (int i = 0; i < ramp.count; ++i) {
    // Position of entry i along the key colours. With three keys over five entries, entry 1 lies
    // at 0.5, halfway between the first two keys, and entry 2 is exactly the second key. A ramp of
    // one entry takes the first key.
    const float at = ramp.count == 1 ? 0 : float(i) * float(keys.size() - 1) / float(ramp.count - 1);
    const size_t k = std::min(size_t(at), keys.size() - 1);
    // At the last key there is no next one, so it blends with itself.
    const size_t k2 = std::min(k + 1, keys.size() - 1);
    const float f = at - float(k);
    for (int c = 0; c < 3; ++c) {
      const float v = float(keys[k][c]) * (1 - f) + float(keys[k2][c]) * f;
      palette[size_t(ramp.first + i) * 3 + c] = uint8_t(std::lround(v));
    }
  }
  for (const auto& [name, other] : *ramps) {
    if (name == w[1]) {
      *error = "ramp " + name + " given twice";
      return false;
    }
  }
  (*ramps)[w[1]] = ramp;
  return true;
}

// Drops earlier arguments first. A key given twice keeps its last value, and a word starting with
// '=' is refused.
bool GenArgs::Parse(const std::vector<std::string>& words, std::string* error) {
  values_.clear();
  plain_.clear();
  for (const std::string& w : words) {
    const size_t eq = w.find('=');
    const std::string key = w.substr(0, eq);
    if (key.empty()) {
      *error = "bad argument " + w;
      return false;
    }
    // Only the first '=' splits, so a value may contain more of them.
    values_[key] = eq == std::string::npos ? "1" : w.substr(eq + 1);
    if (eq == std::string::npos) plain_.push_back(w);
  }
  return true;
}

// The fallback serves a missing key only; a value that doesn't start with a number reads as 0.
float GenArgs::Num(const std::string& key, float fallback) const {
  auto v = values_.find(key);
  return v == values_.end() ? fallback : std::strtof(v->second.c_str(), nullptr);
}

int GenArgs::Int(const std::string& key, int fallback) const {
  auto v = values_.find(key);
  return v == values_.end() ? fallback : int(std::strtol(v->second.c_str(), nullptr, 10));
}

std::string GenArgs::Text(const std::string& key, const std::string& fallback) const {
  auto v = values_.find(key);
  return v == values_.end() ? fallback : v->second;
}

// On failure out is left untouched.
bool GenArgs::Ramp(const GenRamps& ramps, const std::string& key, const std::string& fallback, GenRamp* out,
                   std::string* error) const {
  const std::string name = Text(key, fallback);
  auto r = ramps.find(name);
  if (r == ramps.end()) {
    *error = "no ramp named " + name;
    return false;
  }
  *out = r->second;
  return true;
}

// Unsigned arithmetic wraps by definition, so results are repeatable. The right shifts carry high
// bits down into the low 16 that the lattice functions use.
uint32_t GenHash(uint32_t a, uint32_t b) {
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u + (a << 6) + (a >> 2));
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

namespace {

float Lattice(int x, int period, uint32_t seed) {
  const int p = std::max(1, period);
  // The second modulo brings negative positions into range: x = -1 with period 4 becomes 3.
  const int wrapped = ((x % p) + p) % p;
  return float(GenHash(uint32_t(wrapped), seed) & 0xFFFF) / 65535.0f;
}

// The row is hashed into the seed, which gives each y its own sequence. Only x wraps.
float Lattice2(int x, int y, int period, uint32_t seed) {
  const int p = std::max(1, period);
  const int wrapped = ((x % p) + p) % p;
  return float(GenHash(uint32_t(wrapped), GenHash(uint32_t(y), seed)) & 0xFFFF) / 65535.0f;
}

}  // namespace

// Blends the random values at the two whole positions around x. The right one wraps as well, so
// the last cell of a period leads smoothly back to position 0.
float GenNoise1(float x, int period, uint32_t seed) {
  const float fx = std::floor(x);
  const int ix = int(fx);
  const float t = Smooth(x - fx);
  return Lattice(ix, period, seed) * (1 - t) + Lattice(ix + 1, period, seed) * t;
}

float GenNoise2(float x, float y, int periodX, uint32_t seed) {
  const float fx = std::floor(x), fy = std::floor(y);
  const int ix = int(fx), iy = int(fy);
  const float tx = Smooth(x - fx), ty = Smooth(y - fy);
  const float top = Lattice2(ix, iy, periodX, seed) * (1 - tx) + Lattice2(ix + 1, iy, periodX, seed) * tx;
  const float bottom = Lattice2(ix, iy + 1, periodX, seed) * (1 - tx) + Lattice2(ix + 1, iy + 1, periodX, seed) * tx;
  return top * (1 - ty) + bottom * ty;
}

// Position and period are scaled together, so each octave still repeats over the original period.
// Dividing by the summed weights, 0.875 for three octaves, keeps the result in 0..1. At least one
// octave is needed, or this divides 0 by 0.
float GenFbm1(float x, int period, uint32_t seed, int octaves) {
  float sum = 0, weight = 0.5f, total = 0;
  for (int o = 0; o < octaves; ++o) {
    const int scale = 1 << o;
    sum += GenNoise1(x * float(scale), period * scale, seed + uint32_t(o) * 101u) * weight;
    total += weight;
    weight *= 0.5f;
  }
  return sum / total;
}

float GenFbm2(float x, float y, int periodX, uint32_t seed, int octaves) {
  float sum = 0, weight = 0.5f, total = 0;
  for (int o = 0; o < octaves; ++o) {
    const int scale = 1 << o;
    sum += GenNoise2(x * float(scale), y * float(scale), periodX * scale, seed + uint32_t(o) * 101u) * weight;
    total += weight;
    weight *= 0.5f;
  }
  return sum / total;
}

// The half step puts thresholds between 1/32 and 31/32, so a shade lying exactly on an entry is
// never rounded up.
float GenDither(int x, int y) { return (float(kBayer[y & 3][x & 3]) + 0.5f) / 16.0f; }

// For a ramp of five entries starting at 10, t = 0.4 gives 1.6. Ten of the 16 thresholds lie below
// 0.6, so ten pixels in each 4x4 block get entry 12 and the other six get 11.
uint8_t GenPaint::Shade(const GenRamp& ramp, float t, int x, int y) {
  const float threshold = GenDither(x, y);
  const float at = std::clamp(t, 0.0f, 1.0f) * float(ramp.count - 1);
  int step = int(std::floor(at));
  if (at - float(step) > threshold) ++step;
  return uint8_t(ramp.first + std::clamp(step, 0, ramp.count - 1));
}

// Stores all shades before painting, because an outline pixel has to know about neighbours to its
// right and below. The callback therefore runs once per pixel of the box.
void GenPaint::Fill(int x0, int y0, int x1, int y1, const GenRamp& ramp,
                    const std::function<float(float, float)>& shade, int outline) {
  // One extra cell on each side holds the outline around shapes that touch the box's edge.
  const int w = x1 - x0 + 3, h = y1 - y0 + 3;
  std::vector<float> at(size_t(w) * h, -1.0f);
  auto cell = [&](int x, int y) -> float& { return at[size_t(y - y0 + 1) * w + (x - x0 + 1)]; };
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) cell(x, y) = shade(float(x) + 0.5f, float(y) + 0.5f);
  }
  for (int y = y0 - 1; y <= y1 + 1; ++y) {
    for (int x = x0 - 1; x <= x1 + 1; ++x) {
      const float s = cell(x, y);
      if (s >= 0) {
        Put(x, y, ramp, s);
        continue;
      }
      if (outline < 0) continue;
      bool edge = false;
      for (int dy = -1; dy <= 1 && !edge; ++dy) {
        for (int dx = -1; dx <= 1 && !edge; ++dx) {
          const int nx = x + dx, ny = y + dy;
          // The bounds test also protects the array: cells in the outer border have neighbours
          // that lie beyond it.
          if (nx >= x0 && nx <= x1 && ny >= y0 && ny <= y1 && cell(nx, ny) >= 0) edge = true;
        }
      }
      if (edge) image->Set(x, y, uint8_t(outline));
    }
  }
}

float GenSegmentDistance(float px, float py, float ax, float ay, float bx, float by) {
  const float dx = bx - ax, dy = by - ay;
  const float len2 = dx * dx + dy * dy;
  const float t = len2 > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / len2, 0.0f, 1.0f) : 0.0f;
  return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

// Bounds the segment by its radius and lets Fill do the painting. The callback may return a
// negative shade to cut a hole, which Fill then outlines like any other edge.
void GenPaint::Capsule(float ax, float ay, float bx, float by, float r, const GenRamp& ramp,
                       const std::function<float(float, float, float)>& shade, int outline) {
  const int x0 = int(std::floor(std::min(ax, bx) - r)), x1 = int(std::ceil(std::max(ax, bx) + r));
  const int y0 = int(std::floor(std::min(ay, by) - r)), y1 = int(std::ceil(std::max(ay, by) + r));
  Fill(
      x0, y0, x1, y1, ramp,
      [&](float x, float y) {
        const float d = GenSegmentDistance(x, y, ax, ay, bx, by);
        return d > r ? -1.0f : shade(x, y, d / r);
      },
      outline);
}
