/*
 * Draws generated pictures as palette indices. GenArtDraw finds a drawer by name, checks that
 * enough plain arguments were given, turns the range words into Range values and calls the drawing
 * function on an image that already has its size; lettering takes its own path because it also
 * needs the ramps and the folder of its stroke file. Drawers work out a shade from 0 to 1, and
 * Range::Shade turns it into a palette entry, dithered where asked. Scattered detail comes from
 * hashes of counters and a seed, so equal arguments give equal pictures. Pixels a drawer skips
 * keep what the image held before.
 */
#include "gen-art.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "gen-letters.h"

namespace {

constexpr float kPi = 3.14159265f;

// Maps a hash to 0..1 with both ends reachable: the largest remainder, 10006, gives exactly 1.
float Unit(uint32_t h) { return float(h % 10007) / 10006.0f; }

// A run of palette entries with both ends included, which may run backwards: 31-16 has 16 entries,
// entry 0 is 31 and entry 15 is 16.
struct Range {
  int first = 0, last = 0;
  int Count() const { return std::abs(last - first) + 1; }
  // Entry k of the range (0 its first).
  int At(int k) const {
    // Steps past either end stick to the end entry, so no shade can leave the range.
    k = std::clamp(k, 0, Count() - 1);
    return first <= last ? first + k : first - k;
  }
  // The entry for t in 0..1, dithered at (x, y) when asked.
  int Shade(float t, int x, int y, bool dither) const {
    // For 16-31 and t = 0.5 this is 7.5: entry 23 without dither, and with it 24 at the pixels
    // whose threshold lies below 0.5.
    const float f = std::clamp(t, 0.0f, 1.0f) * float(Count() - 1);
    int k = int(f);
    if (dither && f - float(k) > GenDither(x, y)) ++k;
    return At(k);
  }
};

// A range "16-31", "31-16" or "5", or the entries of a named ramp.
bool ParseRange(const std::string& text, const GenRamps& ramps, Range* r) {
  // Ramp names are tried first, so a ramp called like a number would win over the number.
  auto named = ramps.find(text);
  if (named != ramps.end()) {
    *r = {named->second.first, named->second.first + named->second.count - 1};
    return true;
  }
  int a, b;
  char tail;
  // The extra character catches trailing text: "16-31x" converts three fields here and two in the
  // next form, so it is refused. A full match needs no further work, hence the empty branch.
  if (std::sscanf(text.c_str(), "%d-%d%c", &a, &b, &tail) == 2) {
  } else if (std::sscanf(text.c_str(), "%d%c", &a, &tail) == 1) {
    b = a;
  } else {
    return false;
  }
  // Entries are later cast to a byte, so anything outside 0..255 has to be refused here.
  if (a < 0 || a > 255 || b < 0 || b > 255) return false;
  r->first = a;
  r->last = b;
  return true;
}

// Smooth noise repeating every `period` lattice cells.
float Noise1(float x, int period, uint32_t seed) {
  const int i = int(std::floor(x));
  const float f = x - float(i);
  // Adding the period before the second remainder keeps negative cells in range: cell -1 with
  // period 4 becomes 3. The right-hand neighbour wraps in the same way, so the last cell blends
  // back into cell 0.
  const float a = Unit(GenHash(uint32_t(((i % period) + period) % period), seed));
  const float b = Unit(GenHash(uint32_t((((i + 1) % period) + period) % period), seed));
  // Eases the blend so that the slope is zero at each lattice point; a straight blend would show
  // kinks there.
  const float s = f * f * (3 - 2 * f);
  return a + (b - a) * s;
}

// Blends two rows of one-dimensional noise, each row with a seed of its own. Only x repeats; y
// runs on without a period.
float Noise2(float x, float y, int periodX, uint32_t seed) {
  const int j = int(std::floor(y));
  const float f = y - float(j);
  const float a = Noise1(x, periodX, seed ^ GenHash(uint32_t(j), 77));
  const float b = Noise1(x, periodX, seed ^ GenHash(uint32_t(j + 1), 77));
  const float s = f * f * (3 - 2 * f);
  return a + (b - a) * s;
}

// Sums octaves, each with twice the cells of the last, so the result
// repeats across `width` pixels.
float Fractal1(float x, int width, int cells, uint32_t seed, int octaves, float rough) {
  float sum = 0, amp = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    // With 3 cells and 5 octaves the counts are 3, 6, 12, 24 and 48. Each is a whole number over
    // the width, which is what makes the sum repeat.
    const int n = cells << o;
    sum += amp * Noise1(x * float(n) / float(width), n, seed + uint32_t(o) * 131u);
    norm += amp;
    amp *= rough;
  }
  // Dividing by the sum of the weights brings the result back to 0..1, however many octaves were
  // added.
  return sum / norm;
}

float Fractal2(float x, float y, int width, int cells, uint32_t seed, int octaves) {
  float sum = 0, amp = 1, norm = 0;
  for (int o = 0; o < octaves; ++o) {
    const int n = cells << o;
    // The same scale serves both axes, so the blobs are as tall as they are wide, but the picture
    // repeats only from left to right.
    const float scale = float(n) / float(width);
    sum += amp * Noise2(x * scale, y * scale, n, seed + uint32_t(o) * 977u);
    norm += amp;
    amp *= 0.5f;
  }
  return sum / norm;
}

// Runs from the range's first entry at the top to its last at the bottom; "up" and "left" turn
// that round, and an unknown direction acts like "down".
bool Gradient(const GenArgs& a, const std::vector<Range>& ranges, GenImage* im, std::string*) {
  const Range& r = ranges[0];
  const std::string dir = a.Text("dir", "down");
  const bool dither = a.Int("dither", 1) != 0;
  for (int y = 0; y < im->height; ++y) {
    for (int x = 0; x < im->width; ++x) {
      // The lower limit of 1 avoids a division by zero in a picture one pixel wide or high.
      float t = dir == "right" || dir == "left" ? float(x) / std::max(1, im->width - 1)
                                                : float(y) / std::max(1, im->height - 1);
      if (dir == "up" || dir == "left") t = 1 - t;
      im->Set(x, y, uint8_t(r.Shade(t, x, y, dither)));
    }
  }
  return true;
}

bool Split(const GenArgs& a, const std::vector<Range>& ranges, GenImage* im, std::string*) {
  const Range &left = ranges[0], &right = ranges[1];
  // The third range serves only as a single colour; its later entries are ignored.
  const int edge = ranges[2].first;
  const float slant = a.Num("slant", 40);
  for (int y = 0; y < im->height; ++y) {
    const float t = float(y) / std::max(1, im->height - 1);
    // The slant is centred on the middle: at width 100 and slant 40 the border goes from x = 30 in
    // the top row to x = 70 in the bottom row.
    const float border = float(im->width) / 2 - slant / 2 + slant * t;
    for (int x = 0; x < im->width; ++x) {
      const float d = float(x) - border;
      if (std::fabs(d) < 1.0f) {
        im->Set(x, y, uint8_t(edge));
        continue;
      }
      // Brighter toward the border, so the two sides meet in a flash.
      const float near = std::clamp(1.0f - std::fabs(d) / (float(im->width) * 0.5f), 0.0f, 1.0f);
      // A floor of 0.12, up to 0.45 more toward the top and 0.4 more at the border. The sum can
      // reach 0.97, so the cap at 0.9 keeps the brightest entries for nothing but the edge.
      const float shade = std::clamp(0.12f + 0.45f * (1 - t) + 0.4f * near * near, 0.0f, 0.9f);
      im->Set(x, y, uint8_t((d < 0 ? left : right).Shade(shade, x, y, true)));
    }
  }
  return true;
}

// Distance outside a rounded box of the picture's size: negative inside.
float BoxDistance(float x, float y, float w, float h, float radius) {
  // Folds the point into one quarter of the box and measures from the centre of the corner circle.
  // In a 20 by 20 box with radius 3 the middle gives -7 on both axes, and so a distance of -10,
  // the way to the nearest side.
  const float qx = std::fabs(x - w / 2) - (w / 2 - radius);
  const float qy = std::fabs(y - h / 2) - (h / 2 - radius);
  const float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
  return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - radius;
}

bool Panel(const GenArgs& a, const std::vector<Range>& ranges, GenImage* im, std::string*) {
  const Range &fill = ranges[0], &edge = ranges[1];
  const float radius = a.Num("radius", 3);
  const float border = a.Num("border", 1);
  const bool hollow = a.Int("hollow", 0) != 0, shine = a.Int("shine", 0) != 0;
  const float w = float(im->width), h = float(im->height);
  for (int y = 0; y < im->height; ++y) {
    for (int x = 0; x < im->width; ++x) {
      // Measured at pixel centres, which keeps opposite sides equally thick. Pixels outside the
      // rounded corners are left untouched.
      const float d = BoxDistance(x + 0.5f, y + 0.5f, w, h, radius);
      if (d > 0) continue;
      if (d > -border) {
        // Light from the upper left: the border's upper and left sides are
        // bright, the others dark, the middle between.
        const float lit = (w - x) / w * 0.5f + (h - y) / h * 0.5f;
        // Runs from 0 at the outer edge to 1 at the inner one, so a thick border fades inwards; a
        // border of one pixel has no room for that and stays even.
        const float inner = border > 1 ? (-d) / border : 0;
        im->Set(x, y, uint8_t(edge.Shade(lit * 0.8f + 0.2f * (1 - inner), x, y, false)));
        continue;
      }
      // Tested after the border, so a hollow panel still gets its frame.
      if (hollow) continue;
      // With a border of 1 the bright line falls on row 2, one row of fill below the frame, and it
      // stops short of the rounded corners.
      if (shine && y == int(border) + 1 && x > radius && x < w - radius) {
        im->Set(x, y, uint8_t(fill.At(fill.Count() - 1)));
        continue;
      }
      im->Set(x, y, uint8_t(fill.Shade(1.0f - float(y) / std::max(1.0f, h - 1), x, y, true)));
    }
  }
  return true;
}

bool Stars(const GenArgs& a, const std::vector<Range>& ranges, GenImage* im, std::string*) {
  const Range& r = ranges[0];
  // About one star for every 300 pixels by default: 256 in a 320 by 240 picture.
  const int count = a.Int("count", im->width * im->height / 300);
  const uint32_t seed = uint32_t(a.Int("seed", 1));
  const int frame = a.Int("frame", 0);
  for (int k = 0; k < count; ++k) {
    // Each property of a star hashes the same index with a different seed, so place, brightness
    // and twinkling do not follow one another.
    const int x = int(GenHash(k, seed) % uint32_t(im->width));
    const int y = int(GenHash(k, seed + 1) % uint32_t(im->height));
    float bright = Unit(GenHash(k, seed + 2));
    // Squaring favours faint stars: 0.5 drops to 0.25 while 1 stays 1.
    bright = bright * bright;
    // A third of the stars twinkle: brighter in one frame, dimmer in the next.
    if (GenHash(k, seed + 3) % 3 == 0) bright = std::clamp(bright + ((k + frame) % 2 ? 0.45f : -0.35f), 0.0f, 1.0f);
    // Fainter toward the bottom, where the sky meets the haze.
    bright *= 1.0f - 0.5f * float(y) / float(im->height);
    const int c = r.Shade(bright, x, y, false);
    im->Set(x, y, uint8_t(c));
    if (bright > 0.7f) {
      const int dim = r.Shade(bright * 0.55f, x, y, false);
      // Bright stars get four dimmer arms. Only x wraps, so a star in column 0 puts its left arm
      // in the last column and the sky still repeats sideways.
      for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        im->Set((x + dx + im->width) % im->width, y + dy, uint8_t(dim));
      }
    }
  }
  return true;
}

bool Ridge(const GenArgs& a, const std::vector<Range>& ranges, GenImage* im, std::string*) {
  const Range& r = ranges[0];
  const uint32_t seed = uint32_t(a.Int("seed", 1));
  const float base = a.Num("base", float(im->height) * 0.5f);
  const float amp = a.Num("amp", float(im->height) * 0.4f);
  const float rough = a.Num("rough", 0.5f);
  const int rim = a.Int("rim", 0);
  const int cells = std::max(1, a.Int("cells", 3));
  for (int x = 0; x < im->width; ++x) {
    const float n = Fractal1(float(x), im->width, cells, seed, 5, rough);
    // Noise of 0.5 lies on the base line and larger values rise above it. At height 100 the
    // defaults are base 50 and amp 40, so the crest lies between rows 10 and 90.
    const int crest = int(base - amp * (n - 0.5f) * 2.0f);
    // A crest above the picture starts at row 0, but its shade is still measured from the true
    // crest, so the colouring does not jump where the top is cut off.
    for (int y = std::max(crest, 0); y < im->height; ++y) {
      const float t = float(y - crest) / std::max(1.0f, float(im->height - crest));
      im->Set(x, y, uint8_t(r.Shade(t, x, y, true)));
    }
    if (rim && crest >= 0 && crest < im->height) {
      // Light catches the slopes that rise to the left.
      const float next = Fractal1(float(x + 1), im->width, cells, seed, 5, rough);
      // Larger noise means a higher crest, so this marks columns whose right-hand neighbour is as
      // high or higher, with 0.004 of slack to let nearly level ground count.
      if (next >= n - 0.004f) im->Set(x, crest, uint8_t(rim));
    }
  }
  return true;
}

bool Skyline(const GenArgs& a, const std::vector<Range>& ranges, GenImage* im, std::string*) {
  const Range& r = ranges[0];
  const uint32_t seed = uint32_t(a.Int("seed", 1));
  const int windows = a.Int("windows", 0);
  const float base = a.Num("base", float(im->height) * 0.45f);
  const float amp = a.Num("amp", float(im->height) * 0.35f);
  // Buildings side by side; the last one is cut to end exactly at the
  // right edge, so the row repeats without a seam.
  int x = 0;
  for (uint32_t k = 0; x < im->width; ++k) {
    // Buildings are 10 to 31 pixels wide before the last one is fitted.
    int width = 10 + int(GenHash(k, seed) % 22u);
    // A remainder too narrow for another building goes to this one: at width 100, a building from
    // 80 to 95 would leave 5, so it grows to 20. This also cuts one that would overshoot.
    if (im->width - (x + width) < 10) width = im->width - x;
    const int top = std::clamp(int(base + amp * (Unit(GenHash(k, seed + 1)) * 2 - 1)), 0, im->height - 1);
    const bool tower = GenHash(k, seed + 2) % 5 == 0;
    for (int bx = x; bx < x + width; ++bx) {
      // A tower's roof steps in; other roofs are flat with a lit rim.
      const int inset = tower ? std::min(bx - x, x + width - 1 - bx) : width;
      // The three outer columns on each side of a tower start 6, 4 and 2 rows lower, forming
      // steps.
      const int roof = tower && inset < 3 ? top + (3 - inset) * 2 : top;
      for (int y = roof; y < im->height; ++y) {
        // The roof row is bright; below it the wall starts at half shade and darkens toward the
        // bottom.
        const float t = float(y - roof) / std::max(1.0f, float(im->height - roof));
        im->Set(bx, y, uint8_t(r.Shade(y == roof ? 0.9f : 0.5f * (1 - t), bx, y, true)));
      }
    }
    // The argument is the first of two neighbouring palette entries for lit windows; 0 leaves them
    // out.
    if (windows) {
      for (int wy = top + 4; wy + 2 < im->height; wy += 5) {
        for (int wx = x + 2; wx + 2 < x + width - 1; wx += 4) {
          // Three window places in ten are lit; the others keep the wall.
          if (GenHash(uint32_t(wx * 131 + wy), seed + k) % 10 >= 3) continue;
          const int lit = GenHash(uint32_t(wx + wy * 7), seed) % 2;
          for (int dy = 0; dy < 2; ++dy) im->Set(wx, wy + dy, uint8_t(windows + lit));
        }
      }
    }
    x += width;
  }
  return true;
}

bool Clouds(const GenArgs& a, const std::vector<Range>& ranges, GenImage* im, std::string*) {
  const Range& r = ranges[0];
  const uint32_t seed = uint32_t(a.Int("seed", 1));
  const float cover = a.Num("cover", 0.5f);
  const float scale = a.Num("scale", 48);
  // A whole number of cells is needed for the clouds to repeat: 320 pixels at scale 48 round to 7
  // cells.
  const int cells = std::max(1, int(std::lround(float(im->width) / scale)));
  for (int y = 0; y < im->height; ++y) {
    // The band thins out at its top and bottom.
    const float v = float(y) / std::max(1, im->height - 1);
    const float band = std::sin(v * kPi);
    for (int x = 0; x < im->width; ++x) {
      // Stepping faster through y flattens the clouds, so they come out wider than tall.
      const float n = Fractal2(float(x), float(y) * 2.2f, im->width, cells, seed, 4);
      // Noise below 1 - cover is open sky, and the rest is stretched back to 0..1: at cover 0.5,
      // noise of 0.75 gives 0.5 before the band thins it. The cover is a divisor and must be above
      // 0.
      const float density = (n - (1.0f - cover)) / cover * band;
      if (density <= 0.05f) continue;
      // Lit from above: the upper parts of a cloud are brighter.
      const float above = Fractal2(float(x), float(y - 3) * 2.2f, im->width, cells, seed, 4);
      const float lit = std::clamp(density * 1.4f + (above < n ? 0.25f : -0.1f), 0.0f, 1.0f);
      // Breaks up thin edges: at density 0.1 only pixels with a threshold of at most 0.4 are kept.
      if (density < 0.18f && GenDither(x, y) > density * 4) continue;
      im->Set(x, y, uint8_t(r.Shade(lit, x, y, true)));
    }
  }
  return true;
}

bool Stripes(const GenArgs& a, const std::vector<Range>& ranges, GenImage* im, std::string*) {
  const Range& r = ranges[0];
  const int period = std::max(2, a.Int("period", 16));
  const int width = std::max(1, a.Int("width", period / 2));
  for (int y = 0; y < im->height; ++y) {
    for (int x = 0; x < im->width; ++x) {
      // Pixels with the same x + y share a stripe, so the lines run diagonally. They repeat
      // without a seam when the picture's size is a multiple of the period.
      const int p = ((x + y) % period + period) % period;
      if (p >= width) continue;
      const float t = float(p) / float(width);
      // Brightest in the middle of the stripe: at width 8, pixel 4 gets full shade and pixel 0
      // none.
      im->Set(x, y, uint8_t(r.Shade(1.0f - std::fabs(t - 0.5f) * 2.0f, x, y, false)));
    }
  }
  return true;
}

bool Streaks(const GenArgs& a, const std::vector<Range>& ranges, GenImage* im, std::string*) {
  const Range& r = ranges[0];
  const int count = a.Int("count", im->height / 6);
  const uint32_t seed = uint32_t(a.Int("seed", 1));
  for (int k = 0; k < count; ++k) {
    const int y = int(GenHash(k, seed) % uint32_t(im->height));
    const int head = int(GenHash(k, seed + 1) % uint32_t(im->width));
    // At width 320 a streak is 20 to 125 pixels long.
    const int length = 20 + int(GenHash(k, seed + 2) % uint32_t(std::max(1, im->width / 3)));
    for (int i = 0; i < length; ++i) {
      const float t = 1.0f - float(i) / float(length);
      // The tail runs left from its bright head and wraps round the edge, so the picture can
      // scroll endlessly.
      const int x = ((head - i) % im->width + im->width) % im->width;
      // The tail frays as it fades: near its end only pixels with a threshold up to about 0.2
      // remain.
      if (GenDither(x, y) > t + 0.2f) continue;
      im->Set(x, y, uint8_t(r.Shade(t, x, y, true)));
    }
  }
  return true;
}

bool Glow(const GenArgs&, const std::vector<Range>& ranges, GenImage* im, std::string*) {
  const Range& r = ranges[0];
  const float cx = float(im->width) / 2, cy = float(im->height) / 2;
  for (int y = 0; y < im->height; ++y) {
    for (int x = 0; x < im->width; ++x) {
      // Scaled by half the width and half the height, so the glow is an ellipse that touches the
      // sides, and the corners stay untouched.
      const float dx = (x + 0.5f - cx) / cx, dy = (y + 0.5f - cy) / cy;
      const float d = std::sqrt(dx * dx + dy * dy);
      if (d >= 1) continue;
      const float t = (1 - d) * (1 - d);
      const int c = r.Shade(t, x, y, true);
      // Skips the faintest pixels when they would only get the range's first entry, which would
      // otherwise show as a flat rim.
      if (c != r.first || t > 0.02f) im->Set(x, y, uint8_t(c));
    }
  }
  return true;
}

// A shape given as a shade 0..1 (or below 0 outside) at each pixel, in a
// picture of its own, ringed with the outline.
template <typename Shape>
void FillShape(GenImage* im, const Range& r, int outline, Shape shape) {
  for (int y = 0; y < im->height; ++y) {
    for (int x = 0; x < im->width; ++x) {
      const float s = shape(x + 0.5f, y + 0.5f);
      // Shade 0 still draws the darkest entry; only negative values mean outside.
      if (s >= 0) im->Set(x, y, uint8_t(r.Shade(s, x, y, false)));
    }
  }
  // The ring comes last, because it follows the finished silhouette. Outline 0 means no ring.
  if (outline) GenImageRing(im, uint8_t(outline));
}

bool Icon(const GenArgs& a, const std::vector<Range>& ranges, GenImage* im, std::string* error) {
  // GenArtDraw has already checked the argument count, so the first word is there.
  const std::string& kind = a.Plain()[0];
  const Range& r = ranges[0];
  const int outline = a.Int("outline", 0);
  const int frame = a.Int("frame", 0);
  const float w = float(im->width), h = float(im->height);
  // Half the smaller side less 1.5 pixels, which leaves room around the shape for the outline:
  // 10.5 in a 24 by 24 picture.
  const float cx = w / 2, cy = h / 2, s = std::min(w, h) / 2 - 1.5f;
  // Light from above: 0.85 at the top of the shape down to 0.15 at its bottom.
  auto lit = [&](float x, float y) { return std::clamp(0.85f - (y - (cy - s)) / (2 * s) * 0.7f, 0.0f, 1.0f); };
  if (kind == "pip") {
    FillShape(im, r, outline, [&](float x, float y) {
      return BoxDistance(x - (cx - s), y - (cy - s), 2 * s, 2 * s, s * 0.45f) <= 0 ? lit(x, y) : -1.0f;
    });
  } else if (kind == "pipempty") {
    FillShape(im, r, outline, [&](float x, float y) {
      const float d = BoxDistance(x - (cx - s), y - (cy - s), 2 * s, 2 * s, s * 0.45f);
      // Keeps only the outer 1.5 pixels of the same box that "pip" fills, so both icons have equal
      // outlines.
      return d <= 0 && d > -1.5f ? 0.75f : -1.0f;
    });
  } else if (kind == "diamond") {
    FillShape(im, r, outline,
              [&](float x, float y) { return std::fabs(x - cx) + std::fabs(y - cy) <= s ? lit(x, y) : -1.0f; });
  } else if (kind == "arrow") {
    FillShape(im, r, outline, [&](float x, float y) {
      // 0 at the arrow's flat left side and 1 at its tip on the right; the allowed height shrinks
      // evenly between them.
      const float u = (x - (cx - s * 0.7f)) / (s * 1.5f);
      return u >= 0 && u <= 1 && std::fabs(y - cy) <= s * (1 - u) ? lit(x, y) : -1.0f;
    });
  } else if (kind == "question") {
    // A question mark drawn with a round pen, its colour stepping with the
    // frame so that the box seems to pulse.
    const float pen = s * 0.22f;
    const float top = cy - s * 0.55f, rr = s * 0.45f;
    const float shift = float(frame % 4) / 4.0f;
    FillShape(im, r, outline, [&](float x, float y) {
      float d = 1e9f;
      // The hook is 25 points on an arc from 160 to -70 degrees. Keeping the distance to the
      // nearest one gives a stroke of even width with round ends; the stem and the dot then join
      // by the same minimum.
      for (int k = 0; k <= 24; ++k) {
        const float ang = (160.0f - 230.0f * float(k) / 24.0f) * kPi / 180.0f;
        d = std::min(d, std::hypot(x - (cx + rr * std::cos(ang)), y - (top - rr * std::sin(ang) + rr * 0.9f)));
      }
      const float stemTop = top + rr * 1.9f, stemBottom = cy + s * 0.3f;
      if (y >= stemTop && y <= stemBottom) d = std::min(d, std::fabs(x - cx));
      d = std::min(d, std::hypot(x - cx, y - (cy + s * 0.72f)));
      if (d > pen) return -1.0f;
      // The shift moves the shading a quarter step per frame and wraps at 1, so four frames make a
      // loop. Shades stay between 0.4 and 1, so the mark never gets dark.
      return std::fmod(lit(x, y) + shift, 1.0f) * 0.6f + 0.4f;
    });
  } else {
    *error = "unknown icon " + kind;
    return false;
  }
  return true;
}

bool Lettering(const GenArgs& a, const GenRamps& ramps, const std::string& folder, GenImage* im, std::string* error) {
  // Checked here because lettering does not pass through the argument count of the drawer table.
  if (a.Plain().size() < 2) {
    *error = "lettering needs a stroke file and a text";
    return false;
  }
  GenStrokeSet set;
  if (!GenStrokesLoad(folder + a.Plain()[0], &set, error)) return false;
  Range fill;
  if (!ParseRange(a.Text("fill", ""), ramps, &fill)) {
    *error = "lettering needs fill=RANGE";
    return false;
  }
  GenLetterStyle style;
  style.height = a.Num("height", 20);
  // The height must be read first, as the default weight is a fifth of it: 4 at height 20.
  style.weight = a.Num("weight", style.height / 5);
  style.spacing = a.Num("spacing", 1);
  style.smallCaps = a.Num("smallcaps", style.smallCaps);
  style.outline = a.Int("outline", 0);
  style.tube = a.Int("flat", 0) == 0;
  // The letters are drawn with an ascending fill whichever way the range was written; a backwards
  // range is turned round at the end.
  style.fillFirst = std::min(fill.first, fill.last);
  style.fillCount = fill.Count();
  int shadow[3] = {0, 1, 1};
  if (!a.Text("shadow", "").empty() &&
      std::sscanf(a.Text("shadow", "").c_str(), "%d,%d,%d", &shadow[0], &shadow[1], &shadow[2]) != 3) {
    *error = "shadow=E,DX,DY";
    return false;
  }
  style.shadow = shadow[0];
  style.shadowX = shadow[1];
  style.shadowY = shadow[2];
  std::vector<GenImage> lines;
  int total = 0;
  const int leading = a.Int("leading", int(style.height * 0.6f));
  std::string text = a.Plain()[1];
  // A slash starts a new line. The loop also runs when start equals the text's length, so an empty
  // text or a trailing slash gives an empty line that still takes up its height.
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('/', start);
    if (end == std::string::npos) end = text.size();
    GenImage line = GenLetteringStrokes(set, text.substr(start, end - start), style);
    int x0, y0, x1, y1;
    if (!GenImageBounds(line, &x0, &y0, &x1, &y1)) {
      // A line without any drawn pixel is cut to its first column instead of using bounds that
      // were not found.
      x0 = 0;
      x1 = 0;
    }
    // Crops the sides only: the rows must stay as they are for axisY to keep pointing at the
    // baseline.
    line = GenImageCrop(line, x0, 0, x1, line.height - 1);
    if (line.width > im->width) {
      *error = "the text is " + std::to_string(line.width) + " pixels wide";
      return false;
    }
    // Leading is added between lines, not before the first: two lines of height 20 with leading 12
    // take 52 rows.
    total += (lines.empty() ? 0 : leading) + int(style.height);
    lines.push_back(line);
    start = end + 1;
  }
  // Baselines one capital height plus the leading apart, the block centred.
  int baseline = (im->height - total) / 2 + int(style.height);
  for (const GenImage& line : lines) {
    const int left = (im->width - line.width) / 2;
    for (int y = 0; y < line.height; ++y) {
      for (int x = 0; x < line.width; ++x) {
        const uint8_t v = line.At(x, y);
        // Entry 0 is see-through, so whatever is already in the picture shows around the letters.
        if (v) im->Set(left + x, baseline - line.axisY + y, v);
      }
    }
    baseline += int(style.height) + leading;
  }
  if (style.fillFirst != fill.first) {
    // A range written backwards runs the fill from light to dark.
    for (uint8_t& v : im->pixels) {
      // Mirrors the entry within the range: with 31-16, entry 16 becomes 31 and 20 becomes 27. It
      // covers the whole picture, so outline and shadow colours must lie outside the fill range to
      // keep their value.
      if (v >= fill.last && v <= fill.first) v = uint8_t(fill.first + fill.last - v);
    }
  }
  return true;
}

// Each drawer with the number of plain words (an icon's kind) and of
// palette ranges that come first among its arguments.
struct Drawer {
  const char* name;
  size_t words, ranges;
  // Receives exactly as many parsed ranges as the row declares, which is why the drawers index
  // them without checking.
  bool (*draw)(const GenArgs& a, const std::vector<Range>& ranges, GenImage* im, std::string* error);
};

// The counts must match what each function reads: Split uses three ranges, so its row has to say
// 3.
const Drawer kDrawers[] = {
    {"gradient", 0, 1, Gradient}, {"split", 0, 3, Split},     {"panel", 0, 2, Panel},   {"stars", 0, 1, Stars},
    {"ridge", 0, 1, Ridge},       {"skyline", 0, 1, Skyline}, {"clouds", 0, 1, Clouds}, {"stripes", 0, 1, Stripes},
    {"streaks", 0, 1, Streaks},   {"glow", 0, 1, Glow},       {"icon", 1, 1, Icon},
};

const Drawer* FindDrawer(const std::string& name) {
  for (const Drawer& d : kDrawers) {
    if (name == d.name) return &d;
  }
  return nullptr;
}

}  // namespace

bool GenArtKnown(const std::string& drawer) { return drawer == "lettering" || FindDrawer(drawer); }

bool GenArtDraw(const std::string& drawer, const GenArgs& a, const GenRamps& ramps, const std::string& folder,
                GenImage* im, std::string* error) {
  if (drawer == "lettering") return Lettering(a, ramps, folder, im, error);
  const Drawer* d = FindDrawer(drawer);
  if (!d) {
    *error = "unknown drawer " + drawer;
    return false;
  }
  // An icon needs two arguments, its kind and one range. Plain arguments beyond the required
  // number are ignored.
  if (a.Plain().size() < d->words + d->ranges) {
    *error = drawer + " needs " + std::to_string(d->words + d->ranges) + " arguments";
    return false;
  }
  std::vector<Range> r(d->ranges);
  // Ranges follow the plain words, so an icon's first range is its second argument.
  for (size_t i = 0; i < d->ranges; ++i) {
    if (!ParseRange(a.Plain()[d->words + i], ramps, &r[i])) {
      *error = "bad palette range " + a.Plain()[d->words + i];
      return false;
    }
  }
  return d->draw(a, r, im, error);
}
