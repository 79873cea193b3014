/*
 * Paints one piece of a fight screen into an image that already has its size. GenScreenDraw wraps
 * the arguments, ramps, image and error text in one Screen and hands it to the drawer for the
 * requested kind. A drawer first reads its ramps, so a missing one ends the call with false before
 * a pixel changes, then lays its shapes down from back to front. Shapes are mostly given as shade
 * functions: a negative result leaves the pixel alone, other values run from the dark end of the
 * ramp at 0 to the light end at 1. Lettering instead works from a distance field built out of line
 * segments.
 */
#include "gen-screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;

// The first four members are supplied by the caller and the rest are derived from them. Members
// are initialised in declaration order, so image and args have to stay above paint, outline, w and
// h.
struct Screen {
  const GenArgs& args;
  const GenRamps& ramps;
  GenImage* image;
  std::string* error;
  GenPaint paint{image};
  int outline = args.Int("outline", 1);
  int w = image->width;
  int h = image->height;

  bool Ramp(const char* key, GenRamp* out) const { return args.Ramp(ramps, key, key, out, error); }
  // Succeeds only if four comma-separated integers are read: "4,3,100,8" gives x 4, y 3, width
  // 100, height 8. On failure out may be partly filled, so callers use it only after true.
  bool Box(const char* key, int out[4]) const {
    const std::string v = args.Text(key, "");
    if (std::sscanf(v.c_str(), "%d,%d,%d,%d", &out[0], &out[1], &out[2], &out[3]) != 4) {
      *error = std::string("expected ") + key + "=X,Y,W,H";
      return false;
    }
    return true;
  }
};

// Bevel shade of a rectangle's border: light on the top and left, dark on
// the bottom and right.
float Bevel(float x, float y, float x0, float y0, float x1, float y1) {
  const float top = y - y0, left = x - x0, bottom = y1 - y, right = x1 - x;
  // The closest edge decides the shade, and a tie at a corner goes to the top or left. One pixel
  // in from the top gives 0.77, one pixel in from the bottom 0.35, so the two sides draw closer in
  // tone further inward.
  const float nearest = std::min({top, left, bottom, right});
  if (nearest == top || nearest == left) return 0.85f - nearest * 0.08f;
  return 0.3f + nearest * 0.05f;
}

// The hole is the reference for the whole shape: the metal reaches a few pixels beyond it on each
// side, and the cap and gem are fitted into the space left of it. The gem is a separate fill
// painted after the metal so that it lies on top.
bool Frame(Screen& s) {
  GenRamp metal, gem;
  int hole[4];
  if (!s.Ramp("ramp", &metal) || !s.Box("hole", hole)) return false;
  const bool withGem = s.args.Has("gem");
  if (withGem && !s.Ramp("gem", &gem)) return false;
  const float hx0 = float(hole[0]), hy0 = float(hole[1]), hx1 = float(hole[0] + hole[2]),
              hy1 = float(hole[1] + hole[3]);
  // Without a gem the cap starts where the body starts, which leaves it no width. With one it
  // stretches to the image's left edge.
  const float capLeft = withGem ? 0.0f : hx0 - 3;
  const float mid = (hy0 + hy1) / 2;
  s.paint.Fill(
      0, 0, s.w - 1, s.h - 1, metal,
      [&](float x, float y) {
        // Tested before the metal rectangle, which also covers this area; the other order would
        // fill the hole.
        if (x > hx0 && x < hx1 && y > hy0 && y < hy1) return -1.0f;
        const float left = hx0 - 3, right = hx1 + 2, top = hy0 - 2.5f, bottom = hy1 + 2.5f;
        if (x >= left && x <= right && y >= top && y <= bottom) {
          // The light side of the bevel drops below zero once a pixel is more than about 10.6 from
          // the edge, and a negative shade would punch a hole in the metal. The clamp keeps it
          // painted.
          return std::clamp(Bevel(x, y, left, top, right, bottom), 0.0f, 1.0f);
        }
        // The pointed cap at the left end.
        if (withGem && x < left && x >= capLeft) {
          // Runs from 0 at the body to 1 at the tip. The division is sound because a pixel gets
          // here only if capLeft is less than left.
          const float reach = (left - x) / (left - capLeft);
          // The half height shrinks to a tenth, plus half a pixel, at the tip. For a hole 8 high
          // the body is 13 high, so the cap's half height goes from 7 down to 1.15.
          if (std::fabs(y - mid) > (bottom - top) / 2 * (1 - reach * 0.9f) + 0.5f) return -1.0f;
          return y < mid ? 0.8f - reach * 0.3f : 0.35f;
        }
        return -1.0f;
      },
      s.outline);
  if (withGem) {
    // The gem sits a little right of the cap's middle. Its radius follows the hole but stops at
    // 3.5: a hole 4 high gives 3, one 8 high would give 5 and is held to 3.5.
    const float gx = (hx0 - 3) * 0.55f, gr = std::min((hy1 - hy0) / 2 + 1.0f, 3.5f);
    s.paint.Fill(
        int(gx - gr) - 1, int(mid - gr) - 1, int(gx + gr) + 1, int(mid + gr) + 1, gem,
        [&](float x, float y) {
          // The sum of the horizontal and vertical distances makes the outline a diamond; the
          // lower half is darkened by a further 0.25 to look like a facet.
          const float d = std::fabs(x - gx) + std::fabs(y - mid);
          if (d > gr) return -1.0f;
          return 0.95f - d / gr * 0.5f - (y > mid ? 0.25f : 0.0f);
        },
        s.outline);
  }
  // Inner shadow line along the hole's top edge.
  for (int x = hole[0]; x < hole[0] + hole[2]; ++x) s.image->Set(x, hole[1], uint8_t(metal.first));
  return true;
}

bool Trough(Screen& s) {
  GenRamp ramp;
  if (!s.Ramp("ramp", &ramp)) return false;
  // Row 0 takes the darkest shade, as if the bar's upper edge cast a shadow, and the rows below
  // brighten steadily. With a height of 10, row 1 gets 0.25 and row 9 gets 0.65.
  for (int y = 0; y < s.h; ++y) {
    for (int x = 0; x < s.w; ++x) s.paint.Put(x, y, ramp, y == 0 ? 0.0f : 0.2f + 0.5f * float(y) / float(s.h));
  }
  return true;
}

bool Fill(Screen& s) {
  GenRamp ramp;
  if (!s.Ramp("ramp", &ramp)) return false;
  const int segments = s.args.Int("segments", 0);
  for (int y = 0; y < s.h; ++y) {
    const float v = (float(y) + 0.5f) / float(s.h);
    // The highlight lies 30% of the way down and fades to both sides. With a height of 10, rows 2
    // and 3 get 0.885 and row 9 only 0.105. The top row is then set to 0.6 so that the highlight
    // has a softer upper edge.
    float t = 0.95f - std::fabs(v - 0.3f) * 1.3f;
    if (y == 0) t = 0.6f;
    for (int x = 0; x < s.w; ++x) {
      float tx = t + 0.12f * float(x) / float(s.w);
      // Darkens the last column of each segment: 7, 15, 23 and so on for segments=8. The test for
      // a positive count also keeps zero out of the remainder.
      if (segments > 0 && x % segments == segments - 1) tx -= 0.22f;
      s.paint.Put(x, y, ramp, tx);
    }
  }
  return true;
}

bool Ticks(Screen& s) {
  GenRamp ramp;
  if (!s.Ramp("ramp", &ramp)) return false;
  // At least two marks, which rules out a division by zero and gives at least one notch.
  const int marks = std::max(2, s.args.Int("marks", 3));
  for (int m = 1; m < marks; ++m) {
    // Notches fall between the levels, not at the bar's ends: marks=3 on a width of 90 gives
    // columns 30 and 60. Each is a light column with a dark one to its right, so it reads as a
    // groove on any fill.
    const int x = m * s.w / marks;
    for (int y = 0; y < s.h; ++y) {
      s.paint.Put(x, y, ramp, 0.9f);
      s.image->Set(x + 1, y, uint8_t(ramp.first));
    }
  }
  return true;
}

bool Medallion(Screen& s) {
  GenRamp rim, inner;
  if (!s.Ramp("ramp", &rim) || !s.Ramp("inner", &inner)) return false;
  const float cx = float(s.w) / 2, cy = float(s.h) / 2;
  // Pulled in by 1.5 pixels so that the outline has room inside the image.
  const float rx = float(s.w) / 2 - 1.5f, ry = float(s.h) / 2 - 1.5f;
  auto octagon = [&](float x, float y, float shrink) {
    // Gives 1 on the octagon's edge and less inside. The two single ratios form a rectangle, and
    // their sum divided by 1.4 cuts its corners: at a corner both are 1 and the result is about
    // 1.43, while a straight side lasts until the other ratio passes 0.4.
    const float ax = std::fabs(x - cx) / (rx - shrink), ay = std::fabs(y - cy) / (ry - shrink);
    return std::max({ax, ay, (ax + ay) / 1.4f});
  };
  s.paint.Fill(
      0, 0, s.w - 1, s.h - 1, rim,
      [&](float x, float y) {
        const float d = octagon(x, y, 0);
        if (d > 1) return -1.0f;
        // The shade falls from 0.95 to 0.65 in the upper half, then jumps to 0.5 and falls to 0.2,
        // so the rim seems to fold at its middle.
        return y < cy ? 0.95f - (y / cy) * 0.3f : 0.5f - (y - cy) / cy * 0.3f;
      },
      s.outline);
  // Painted over the rim, which was filled as a solid octagon; shrinking the radii by 3 leaves a
  // ring of it visible. The seam is outlined in the rim's own first colour instead of the general
  // outline.
  s.paint.Fill(
      0, 0, s.w - 1, s.h - 1, inner,
      [&](float x, float y) {
        if (octagon(x, y, 3.0f) > 1) return -1.0f;
        return 0.15f + 0.5f * (y / float(s.h));
      },
      rim.first);
  return true;
}

bool Plate(Screen& s) {
  GenRamp ramp, edge;
  if (!s.Ramp("ramp", &ramp) || !s.Ramp("edge", &edge)) return false;
  // The left edge leans by 0.6 of the height. With a height of 10 the top row starts at column 6,
  // row 5 at column 3 and the bottom row at column 1.
  const float slant = float(s.h) * 0.6f;
  for (int y = 0; y < s.h; ++y) {
    for (int x = 0; x < s.w; ++x) {
      const float left = slant * (1 - float(y) / float(s.h));
      if (float(x) < left) continue;
      // Up to 0.55 of the width the plate is solid. Beyond that the share of dropped pixels grows:
      // about 48% at 0.75, and all of them from roughly 0.97. The choice hashes the pixel's
      // position, so it needs no random state.
      const float fade = float(x) / float(s.w);
      // Dither the plate away toward its right end.
      if (fade > 0.55f && float(GenHash(uint32_t(x), uint32_t(y)) % 100) / 100.0f < (fade - 0.55f) * 2.4f) continue;
      if (y == s.h - 1) {
        s.paint.Put(x, y, edge, 0.9f - fade * 0.5f);
      } else {
        s.paint.Put(x, y, ramp, 0.55f - float(y) / float(s.h) * 0.4f);
      }
    }
  }
  return true;
}

bool Portrait(Screen& s) {
  GenRamp ramp;
  if (!s.Ramp("ramp", &ramp)) return false;
  const int border = s.args.Int("border", 2);
  s.paint.Fill(0, 0, s.w - 1, s.h - 1, ramp, [&](float x, float y) {
    // All four tests have to hold for a pixel to be left open; a pixel near even one edge belongs
    // to the frame.
    if (x > float(border) && y > float(border) && x < float(s.w - border) && y < float(s.h - border)) return -1.0f;
    return Bevel(x, y, 0, 0, float(s.w), float(s.h));
  });
  return true;
}

bool KoMark(Screen& s) {
  GenRamp ramp;
  if (!s.Ramp("ramp", &ramp)) return false;
  // The arms scale with the width but keep a radius of at least 1.2, so small marks stay readable.
  // Their ends are drawn in by the radius and half a pixel to fit the round caps: a width of 27
  // gives radius 3 and ends at 3.5 and 23.5.
  const float r = std::max(1.2f, float(s.w) / 9);
  auto shade = [](float, float, float d) { return 0.9f - d * 0.5f; };
  s.paint.Capsule(r + 0.5f, r + 0.5f, float(s.w) - r - 0.5f, float(s.h) - r - 0.5f, r, ramp, shade, s.outline);
  // Painted second, so this arm lies over the first where they cross.
  s.paint.Capsule(float(s.w) - r - 0.5f, r + 0.5f, r + 0.5f, float(s.h) - r - 0.5f, r, ramp, shade, s.outline);
  return true;
}

void Stroke(Screen& s, const GenRamp& ramp, float x0, float y0, float x1, float y1, float r) {
  s.paint.Capsule(x0, y0, x1, y1, r, ramp, [](float, float, float d) { return 1.0f - d * 0.3f; });
}

bool Icon(Screen& s) {
  GenRamp base, sym;
  const std::string kind = s.args.Text("kind", "n");
  if (!s.Ramp("ramp", &base)) return false;
  if (!s.Ramp("symbol", &sym)) return false;
  // c is the middle counted in pixel indices, and the half pixel added or removed below converts
  // between that and the coordinates the painter uses. A width of 11 gives c = 5 and r = 4.5.
  const float c = (float(s.w) - 1) / 2, r = float(s.w) / 2 - 1;
  // Returns before the badge is painted, which is what lets the sparkle go over another icon. Both
  // ramps have been read by then, so this kind needs them too.
  if (kind == "perfect") {
    // A four-pointed sparkle in the upper right corner.
    const float px = float(s.w) - 3.5f, py = 3.0f;
    s.paint.Fill(
        0, 0, s.w - 1, s.h - 1, sym,
        [&](float x, float y) {
          // The sum of square roots gives a star with inward-curving sides: the points reach about
          // 3.6 pixels along the axes but only 0.9 each way on the diagonal. These sizes are in
          // pixels and do not grow with the icon.
          const float dx = std::fabs(x - px), dy = std::fabs(y - py);
          if (std::sqrt(dx) + std::sqrt(dy) > 1.9f) return -1.0f;
          return 1.0f - (dx + dy) * 0.15f;
        },
        s.outline);
    return true;
  }
  s.paint.Fill(
      0, 0, s.w - 1, s.h - 1, base,
      [&](float x, float y) {
        const float d = std::hypot(x - 0.5f - c, y - 0.5f - c);
        if (d > r) return -1.0f;
        // Falls from 0.8 at the top to 0.25 at the bottom, with the outermost pixel ring 0.2
        // darker. The lowest value is 0.05, still above zero, so the badge has no gaps.
        return 0.8f - (y - 0.5f - c + r) / (2 * r) * 0.55f - (d > r - 1 ? 0.2f : 0.0f);
      },
      s.outline);
  // Symbols are laid out for a badge of radius 4.5, so one unit is one pixel on an icon 11 wide.
  // The origin is the centre and v grows downward.
  const float k = r / 4.5f;  // symbol unit
  auto at = [&](float u, float v) { return std::pair<float, float>{c + 0.5f + u * k, c + 0.5f + v * k}; };
  // The end points scale with the icon, but width goes to the capsule as a radius in pixels and
  // does not.
  auto line = [&](float u0, float v0, float u1, float v1, float width = 0.7f) {
    auto [x0, y0] = at(u0, v0);
    auto [x1, y1] = at(u1, v1);
    Stroke(s, sym, x0, y0, x1, y1, width);
  };
  if (kind == "n") {  // a star
    for (int p = 0; p < 5; ++p) {
      // The first ray points straight up because y grows downward; the others follow at steps of
      // 72 degrees.
      const float a = -kPi / 2 + float(p) * 2 * kPi / 5;
      line(0, 0, std::cos(a) * 2.8f, std::sin(a) * 2.8f, 0.8f);
    }
  } else if (kind == "s") {  // a swirl
    float pu = 0, pv = 0;
    for (int i = 1; i <= 14; ++i) {
      // Angle and radius grow together, giving a spiral: 14 steps of 0.55 radians make about one
      // and a quarter turns, ending 3.08 units from the centre.
      const float a = float(i) * 0.55f, rr = float(i) * 0.22f;
      const float u = std::cos(a) * rr, v = std::sin(a) * rr;
      line(pu, pv, u, v, 0.6f);
      pu = u;
      pv = v;
    }
  } else if (kind == "h") {  // a lightning bolt
    line(1.2f, -3.2f, -1.0f, 0.2f, 0.7f);
    line(-1.0f, 0.2f, 1.0f, 0.0f, 0.7f);
    line(1.0f, 0.0f, -1.2f, 3.2f, 0.7f);
  } else if (kind == "c") {  // a wedge of cheese
    line(-2.6f, 2.0f, 2.6f, 2.0f);
    line(2.6f, 2.0f, 2.6f, -1.8f);
    line(2.6f, -1.8f, -2.6f, 2.0f);
    line(1.2f, 0.8f, 1.6f, 1.0f, 0.9f);
  } else if (kind == "t") {  // an hourglass
    line(-2.2f, -2.8f, 2.2f, -2.8f);
    line(-2.2f, 2.8f, 2.2f, 2.8f);
    line(-1.8f, -2.6f, 1.8f, 2.6f, 0.6f);
    line(1.8f, -2.6f, -1.8f, 2.6f, 0.6f);
  } else if (kind == "throw") {  // a curved arrow over the shoulder
    float pu = -2.4f, pv = 2.2f;
    for (int i = 1; i <= 8; ++i) {
      // Sweeps from the left over the top to the right. Step 4 is the peak at (0, -2) and step 8
      // ends at (2.4, 0.6), where the arrow's shaft takes over.
      const float a = kPi - float(i) * kPi / 8;
      const float u = std::cos(a) * 2.4f, v = 0.6f - std::sin(a) * 2.6f;
      line(pu, pv, u, v, 0.6f);
      pu = u;
      pv = v;
    }
    line(2.4f, 0.6f, 2.4f, 2.6f, 0.6f);
    line(2.4f, 2.6f, 0.8f, 1.6f, 0.6f);
  } else if (kind == "suicide") {  // a skull
    s.paint.Fill(0, 0, s.w - 1, s.h - 1, sym, [&](float x, float y) {
      const float u = (x - 0.5f - c) / k, v = (y - 0.5f - c) / k;
      // A circle for the cranium joined with a box for the jaw. Taking the absolute value of u
      // below mirrors one eye to both sides, and the eyes stay unpainted so the badge shows
      // through.
      const bool skull = std::hypot(u, v + 0.6f) < 2.6f || (std::fabs(u) < 1.4f && v > 0 && v < 2.8f);
      const bool eye = std::hypot(std::fabs(u) - 1.1f, v + 0.4f) < 0.8f;
      return skull && !eye ? 0.9f : -1.0f;
    });
  } else if (kind == "teammate") {  // two heads
    for (float u : {-1.4f, 1.4f}) {
      // A line with equal ends comes out as a round dot, here the head; the short flat stroke
      // below it is the shoulders.
      line(u, -1.2f, u, -1.2f, 1.2f);
      line(u - 0.9f, 2.2f, u + 0.9f, 2.2f, 0.9f);
    }
  } else {
    *s.error = "unknown icon " + kind;
    return false;
  }
  return true;
}

bool Banner(Screen& s) {
  GenRamp cloth, trim, gem;
  if (!s.Ramp("ramp", &cloth) || !s.Ramp("trim", &trim) || !s.Ramp("gem", &gem)) return false;
  const int pips = s.args.Int("pips", 1);
  // Keeps at least a tenth of the width, so even open=0 shows a rolled ribbon.
  const float open = std::clamp(s.args.Num("open", 1), 0.1f, 1.0f);
  const float cx = float(s.w) / 2, half = float(s.w) / 2 * open, tail = 8;
  // The rows left free under the cloth are for the gems that hang over its lower edge.
  const float top = 2, bottom = float(s.h) - 6;
  s.paint.Fill(
      0, 0, s.w - 1, s.h - 1, cloth,
      [&](float x, float y) {
        if (y < top || y > bottom) return -1.0f;
        const float dx = std::fabs(x - cx);
        const float mid = (top + bottom) / 2;
        // Swallowtail ends: the notch cuts in toward the middle row.
        const float notch = tail * (1 - std::fabs(y - mid) / ((bottom - top) / 2));
        // The notch is 8 pixels deep on the middle row and runs out to nothing at the top and
        // bottom. For a ribbon 100 wide and fully open, the middle row ends 42 from the centre and
        // the outer rows 50.
        if (dx > half - notch) return -1.0f;
        const float v = (y - top) / (bottom - top);
        // The sine adds soft vertical folds across the cloth; the part near the tails is darkened
        // further.
        float t = 0.75f - v * 0.5f + 0.12f * std::sin((x - cx) / 6.0f);
        if (dx > half - tail - 6) t -= 0.2f;
        return t;
      },
      s.outline);
  for (float y : {top + 1, bottom - 1}) {
    // The trim stops 12 pixels short of each end, clear of the notch. When the ribbon is rolled so
    // far that half is under 12, the range is normally empty and no trim is drawn.
    for (int x = int(cx - half + tail + 4); x <= int(cx + half - tail - 4); ++x) {
      if (s.image->At(x, int(y))) s.paint.Put(x, int(y), trim, 0.85f);
    }
  }
  // A ribbon still unrolling gets no gems; they appear only at full width.
  if (open < 1) return true;
  for (int p = 0; p < pips; ++p) {
    // Centres the row of gems with 11 pixels between them: three pips lie at -11, 0 and 11 from
    // the middle, two at -5.5 and 5.5.
    const float gx = cx + (float(p) - float(pips - 1) / 2) * 11, gy = bottom + 1;
    s.paint.Fill(
        int(gx) - 5, int(gy) - 5, int(gx) + 5, int(gy) + 5, gem,
        [&](float x, float y) {
          const float d = std::fabs(x - gx) + std::fabs(y - gy);
          if (d > 4) return -1.0f;
          return 0.95f - d * 0.12f - (y > gy ? 0.3f : 0.0f);
        },
        s.outline);
  }
  return true;
}

// Stroke lettering: each letter is a width (in units of a sixth of the cap
// height) and polylines; arcs are expanded into short segments.
struct Glyph {
  float width = 0;
  std::vector<std::vector<std::pair<float, float>>> lines;
};

// Angles are in degrees, 0 to the right and 90 up, since the sine is subtracted. A from greater
// than to runs clockwise: 90 to -90 goes from the top through the right to the bottom, in 12 steps
// and 13 points.
std::vector<std::pair<float, float>> Arc(float cx, float cy, float rx, float ry, float from, float to) {
  std::vector<std::pair<float, float>> out;
  const int steps = std::max(4, int(std::fabs(to - from) / 15));
  for (int i = 0; i <= steps; ++i) {
    const float a = (from + (to - from) * float(i) / float(steps)) * kPi / 180;
    out.push_back({cx + rx * std::cos(a), cy - ry * std::sin(a)});
  }
  return out;
}

// Letters draws a stroke between neighbouring points, so joining two lists also adds the straight
// stroke from the end of a to the start of b.
std::vector<std::pair<float, float>> Join(std::vector<std::pair<float, float>> a,
                                          const std::vector<std::pair<float, float>>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bool LetterGlyph(char c, Glyph* g) {
  using P = std::vector<std::pair<float, float>>;
  switch (c) {
    case 'F':
      *g = {3.6f, {P{{3.6f, 0}, {0, 0}, {0, 6}}, P{{0, 2.9f}, {2.8f, 2.9f}}}};
      return true;
    case 'I':
      *g = {0, {P{{0, 0}, {0, 6}}}};
      return true;
    case 'G':
      *g = {4.2f, {Join(Arc(2.1f, 3, 2.1f, 3, 40, 340), P{{4.2f, 3.3f}, {2.4f, 3.3f}})}};
      return true;
    case 'H':
      *g = {4, {P{{0, 0}, {0, 6}}, P{{4, 0}, {4, 6}}, P{{0, 3}, {4, 3}}}};
      return true;
    case 'T':
      *g = {4, {P{{0, 0}, {4, 0}}, P{{2, 0}, {2, 6}}}};
      return true;
    // The repeated point is a stroke of no length, which the round pen turns into a dot.
    case '!':
      *g = {0, {P{{0, 0}, {0, 4}}, P{{0, 6}, {0, 6}}}};
      return true;
    case '.':
      *g = {0, {P{{0, 6}, {0, 6}}}};
      return true;
    case 'K':
      *g = {3.8f, {P{{0, 0}, {0, 6}}, P{{3.8f, 0}, {0.3f, 3.5f}}, P{{1.4f, 2.5f}, {3.8f, 6}}}};
      return true;
    case 'O':
      *g = {4.4f, {Arc(2.2f, 3, 2.2f, 3, 0, 360)}};
      return true;
    case 'D':
      *g = {4, {Join(Join(P{{0, 0}, {1.4f, 0}}, Arc(1.4f, 3, 2.6f, 3, 90, -90)), P{{0, 6}, {0, 0}})}};
      return true;
    case 'U':
      *g = {4, {Join(Join(P{{0, 0}}, Arc(2, 4, 2, 2, 180, 360)), P{{4, 0}})}};
      return true;
    case 'B':
      *g = {3.8f,
            {Join(Join(P{{0, 6}, {0, 0}, {2.1f, 0}}, Arc(2.1f, 1.45f, 1.45f, 1.45f, 90, -90)), P{{0, 2.9f}}),
             Join(Join(P{{0, 2.9f}, {2.3f, 2.9f}}, Arc(2.3f, 4.45f, 1.55f, 1.55f, 90, -90)), P{{0, 6}})}};
      return true;
    case 'L':
      *g = {3.4f, {P{{0, 0}, {0, 6}, {3.4f, 6}}}};
      return true;
    case 'E':
      *g = {3.6f, {P{{3.6f, 0}, {0, 0}, {0, 6}, {3.6f, 6}}, P{{0, 2.9f}, {2.8f, 2.9f}}}};
      return true;
    case 'M':
      *g = {5, {P{{0, 6}, {0, 0}, {2.5f, 3.6f}, {5, 0}, {5, 6}}}};
      return true;
    case 'V':
      *g = {4.4f, {P{{0, 0}, {2.2f, 6}, {4.4f, 0}}}};
      return true;
    case 'R':
      *g = {3.8f,
            {Join(Join(P{{0, 6}, {0, 0}, {2.2f, 0}}, Arc(2.2f, 1.5f, 1.5f, 1.5f, 90, -90)), P{{0, 3}}),
             P{{1.6f, 3}, {3.8f, 6}}}};
      return true;
    case 'N':
      *g = {4, {P{{0, 6}, {0, 0}, {4, 6}, {4, 0}}}};
      return true;
    // No strokes, only an advance, so it leaves a blank.
    case '_':
      *g = {1.6f, {}};
      return true;
    default:
      return false;
  }
}

bool Letters(Screen& s) {
  GenRamp ramp;
  if (!s.Ramp("ramp", &ramp)) return false;
  const std::string text = s.args.Text("text", "");
  const float height = s.args.Num("height", float(s.h) * 0.6f);
  const float slant = s.args.Num("slant", 0);
  // The gap counts the stroke radius twice because the letters on both sides bulge past their
  // centre lines. A height of 60 gives unit 10, radius 6.2 and gap 23.9, of which 11.5 stays
  // clear.
  const float unit = height / 6, radius = unit * 0.62f, gap = unit * 1.15f + 2 * radius;
  struct Placed {
    float x0, y0, x1, y1;
  };
  std::vector<Placed> segments;
  float pen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    Glyph g;
    if (!LetterGlyph(text[i], &g)) {
      *s.error = std::string("no letter '") + text[i] + "'";
      return false;
    }
    for (const auto& line : g.lines) {
      for (size_t k = 0; k < line.size(); ++k) {
        // The last point is paired with itself, so a polyline of one point still yields a segment.
        const auto a = line[k], b = line[k + 1 < line.size() ? k + 1 : k];
        segments.push_back({pen + a.first * unit, a.second * unit, pen + b.first * unit, b.second * unit});
      }
    }
    // No gap follows the last letter, so pen ends as the exact width used for centring.
    pen += g.width * unit + (i + 1 < text.size() ? gap : 0);
  }
  // Slanting pushes the cap line right by slant * height, so that amount counts as part of the
  // width when centring.
  const float ox = (float(s.w) - pen - slant * height) / 2, oy = (float(s.h) - height) / 2 - 1;
  for (Placed& p : segments) {
    // The slant needs y still measured from the cap line, so both x values are moved before oy is
    // added to y. The baseline stays put and the top moves furthest.
    p.x0 += ox + slant * (height - p.y0);
    p.x1 += ox + slant * (height - p.y1);
    p.y0 += oy;
    p.y1 += oy;
  }
  auto distance = [&](float x, float y) {
    // With no segments, as for a text of blanks, this stays huge and no pixel is painted.
    float best = 1e9f;
    for (const Placed& p : segments) best = std::min(best, GenSegmentDistance(x, y, p.x0, p.y0, p.x1, p.y1));
    return best;
  };
  const float rim = std::max(1.0f, radius * 0.45f);
  // Distances are worked out once for the whole image, since shading and shadow also look at
  // neighbouring pixels.
  std::vector<float> d(size_t(s.w) * s.h);
  for (int y = 0; y < s.h; ++y) {
    for (int x = 0; x < s.w; ++x) d[size_t(y) * s.w + x] = distance(float(x) + 0.5f, float(y) + 0.5f);
  }
  auto at = [&](int x, int y) { return x < 0 || y < 0 || x >= s.w || y >= s.h ? 1e9f : d[size_t(y) * s.w + x]; };
  const int shadow = 2;
  for (int y = 0; y < s.h; ++y) {
    for (int x = 0; x < s.w; ++x) {
      // The order sets what covers what: letter first, then its outline, and the shadow only where
      // neither lies. The shadow is the outlined shape moved 2 pixels right and down.
      const float here = at(x, y);
      if (here <= radius) {
        const float v = (float(y) - oy) / height;
        // Metal: bright top, a dark band just under the middle, light again below.
        float t = v < 0.5f ? 0.98f - v * 0.6f : 0.35f + (v - 0.5f) * 1.0f;
        // Positive on edges that face the upper left, where the distance grows toward the light,
        // and negative on the opposite ones. The clamp also tames the huge value used outside the
        // image, and the effect is weaker away from the stroke's edge.
        const float facing = at(x - 1, y - 1) - at(x + 1, y + 1);
        t += std::clamp(facing * 0.35f, -0.3f, 0.3f) * (here > radius - rim ? 1.0f : 0.3f);
        s.paint.Put(x, y, ramp, t);
      } else if (here <= radius + rim) {
        s.image->Set(x, y, uint8_t(s.outline));
      } else if (at(x - shadow, y - shadow) <= radius + rim) {
        s.image->Set(x, y, uint8_t(ramp.first));
      }
    }
  }
  return true;
}

}  // namespace

bool GenScreenDraw(const std::string& kind, const GenArgs& args, const GenRamps& ramps, GenImage* image,
                   std::string* error) {
  // Only the first four members are given here; the painter, outline and size come from their
  // default initialisers.
  Screen s{args, ramps, image, error};
  if (kind == "frame") return Frame(s);
  if (kind == "trough") return Trough(s);
  if (kind == "fill") return Fill(s);
  if (kind == "ticks") return Ticks(s);
  if (kind == "medallion") return Medallion(s);
  if (kind == "plate") return Plate(s);
  if (kind == "portrait") return Portrait(s);
  if (kind == "komark") return KoMark(s);
  if (kind == "icon") return Icon(s);
  if (kind == "banner") return Banner(s);
  if (kind == "letters") return Letters(s);
  *error = "unknown screen piece " + kind;
  return false;
}
