/*
 * Paints pieces of stage scenery into a paletted image, one kind per call. GenLandDraw, at the
 * end, bundles its parameters into a Land and passes it to the painter for the given name. A
 * painter first looks up its colour ramps and returns false before touching the image if one is
 * not found; then it reads its numbers, with defaults, and works out a brightness for each pixel
 * that picks a colour from a ramp. Variety comes from hashes and noise fed with the seed instead
 * of a running random state. Later shapes cover earlier ones, so the order of the steps within a
 * painter matters.
 */
#include "gen-land.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr float kPi = 3.14159265f;

// What the painters share during one call. It holds references and pointers to the caller's
// objects, so it must not outlive the call. The members with initialisers read args and image,
// which therefore have to stay declared above them.
struct Land {
  const GenArgs& args;
  const GenRamps& ramps;
  GenImage* image;
  std::string* error;
  GenPaint paint{image};
  int outline = args.Int("outline", 1);
  int w = image->width;
  int h = image->height;
  uint32_t seed = uint32_t(args.Int("seed", 1));

  bool Ramp(const char* key, GenRamp* out) const { return args.Ramp(ramps, key, key, out, error); }
  // Horizontal distance on a picture that wraps around its width.
  float WrapDx(float x, float cx) const {
    // Takes the shorter way round: on a width of 320, columns 316 and 4 are 8 apart, not 312. The
    // two must lie within one width of each other, or the result turns negative.
    float d = std::fabs(x - cx);
    return std::min(d, float(w) - d);
  }
};

// Colours the sky from top to horizon with the sun and its glow, then scatters stars over it.
bool Sky(Land& l) {
  GenRamp sky, sun;
  if (!l.Ramp("ramp", &sky) || !l.args.Ramp(l.ramps, "sun", "sun", &sun, l.error)) return false;
  const float horizon = l.args.Num("horizon", l.h * 0.6f);
  const float sx = l.args.Num("sunx", l.w * 0.7f), sy = l.args.Num("suny", horizon - 10);
  const float sr = l.args.Num("sunr", 10);
  for (int y = 0; y < l.h; ++y) {
    const float v = std::clamp(float(y) / horizon, 0.0f, 1.0f);
    for (int x = 0; x < l.w; ++x) {
      // Stretching the vertical distance by 1.3 flattens the sun: with a radius of 10 it reaches
      // about 7.7 rows up and down.
      const float d = std::hypot(float(x) - sx, (float(y) - sy) * 1.3f);
      // Runs from 0 at the top to 1 at the horizon, slowly at first: halfway down it is about
      // 0.37.
      float t = std::pow(v, 1.5f) * 0.86f + 0.14f * v;
      // Two glows add up, a tight strong one and a wide faint one. At the edge of the disc they
      // give about 0.36 together.
      t += 0.32f * std::exp(-d / (sr * 4.0f)) + 0.12f * std::exp(-d / (sr * 12.0f));
      if (d < sr) {
        l.paint.Put(x, y, sun, 0.55f + 0.45f * (1 - d / sr));
        continue;
      }
      // A thin dim rim, 1.5 pixels wide, sets the disc off from the glow around it.
      if (d < sr + 1.5f) {
        l.paint.Put(x, y, sun, 0.25f);
        continue;
      }
      l.paint.Put(x, y, sky, t);
    }
  }
  const int stars = l.args.Int("stars", 0);
  for (int k = 0; k < stars; ++k) {
    const int x = int(GenHash(uint32_t(k), l.seed) % uint32_t(l.w));
    const float depth = float(GenHash(uint32_t(k), l.seed + 7) % 1000) / 1000.0f;
    // Squaring depth crowds the stars toward the top and keeps them in the upper 45 percent above
    // the horizon: with the horizon at 100, a depth of 0.5 gives row 11.
    const int y = int(depth * depth * horizon * 0.45f);
    // Lies between 0.2 and about 0.91, so the palette index below stays inside the sun's ramp.
    const float bright = 0.2f + float(GenHash(uint32_t(k), l.seed + 9) % 100) / 140.0f;
    l.image->Set(x, y, uint8_t(sun.first + int(bright * float(sun.count - 1))));
    // The brightest stars, about 15 in 100, get a faint pixel above them; on row 0 there is no
    // room for it.
    if (bright > 0.8f && y > 0) l.image->Set(x, y - 1, uint8_t(sky.first + sky.count / 3));
  }
  return true;
}

// Builds each cloud from overlapping ellipses, all cut off at the cloud's base line, then gives
// each pixel the brightness of the brightest ellipse covering it.
bool Clouds(Land& l) {
  GenRamp ramp;
  if (!l.Ramp("ramp", &ramp)) return false;
  const int count = l.args.Int("count", 4);
  const float top = l.args.Num("top", 4), bottom = l.args.Num("bottom", float(l.h - 2));
  struct Puff {
    float x, y, rx, ry, base;
  };
  std::vector<Puff> puffs;
  for (int c = 0; c < count; ++c) {
    // Each cloud has its own slot of the width and is shifted by up to 0.59 of it, so clouds vary
    // without bunching up. With 4 clouds on 320 columns, cloud 1 with a shift of 0.3 is centred at
    // 104.
    const float cx = (float(c) + float(GenHash(uint32_t(c), l.seed) % 60) / 100.0f) * float(l.w) / float(count);
    const float base = bottom - float(GenHash(uint32_t(c), l.seed + 3) % 100) / 100.0f * (bottom - top) * 0.45f;
    const float size = 0.6f + float(GenHash(uint32_t(c), l.seed + 5) % 100) / 200.0f;
    const int n = 5 + int(GenHash(uint32_t(c), l.seed + 11) % 4);
    for (int p = 0; p < n; ++p) {
      // The puff's place along the cloud, symmetric about 0: five puffs run from -0.4 to 0.4.
      // Middle puffs are made taller than the outer ones, which gives the heaped outline.
      const float f = (float(p) - float(n - 1) / 2.0f) / float(n);
      // A cloud has at most 8 puffs, so c * 16 + p never repeats between clouds.
      const float rx = (14.0f + float(GenHash(uint32_t(c * 16 + p), l.seed + 13) % 12)) * size;
      const float ry = rx * (0.55f + 0.3f * (1 - std::fabs(f) * 2));
      puffs.push_back({cx + f * 90.0f * size, base - ry * 0.35f, rx, ry, base});
    }
  }
  for (int y = 0; y < l.h; ++y) {
    for (int x = 0; x < l.w; ++x) {
      float best = -1;
      for (const Puff& p : puffs) {
        // Nothing is drawn under the base line, and this gives the cloud its flat underside, as
        // the centres lie only 0.35 of ry above it.
        if (float(y) > p.base) continue;
        const float dx = l.WrapDx(float(x), p.x) / p.rx, dy = (float(y) - p.y) / p.ry;
        const float d2 = dx * dx + dy * dy;
        if (d2 > 1) continue;
        // Lit from above and from the sun's side; shadowed toward the flat base.
        const float height = std::clamp((p.base - float(y)) / (p.ry * 1.6f), 0.0f, 1.0f);
        const float dome = std::sqrt(1 - d2);
        // Taking the maximum instead of the last puff hides the seams where puffs overlap. The -1
        // that best starts with marks a pixel no puff covers.
        best = std::max(best, 0.15f + 0.55f * height + 0.25f * dome * (dy < 0 ? 1.0f : 0.4f));
      }
      if (best < 0) continue;
      best += (GenNoise2(float(x) / 6.0f, float(y) / 4.0f, l.w / 6, l.seed) - 0.5f) * 0.15f;
      l.paint.Put(x, y, ramp, best);
    }
  }
  return true;
}

// A ridge line that tiles: rows from the top of the picture.
std::vector<float> Ridge(const Land& l, float top, float bottom, int peaks, int octaves, float sharp) {
  std::vector<float> ridge(size_t(l.w));
  for (int x = 0; x < l.w; ++x) {
    // u covers exactly peaks units over the width, the same number that is passed to GenFbm1, so
    // the line can meet itself at the picture's edge.
    const float u = float(x) * float(peaks) / float(l.w);
    float n = GenFbm1(u, peaks, l.seed, octaves);
    // Stretches the range 0.2 to 0.8 to 0 to 1, so the line can reach both top and bottom. A sharp
    // above 1 lowers the middle heights and leaves narrower peaks: 0.5 with 1.3 becomes about
    // 0.41.
    n = std::pow(std::clamp((n - 0.2f) / 0.6f, 0.0f, 1.0f), sharp);
    ridge[size_t(x)] = bottom - n * (bottom - top);
  }
  return ridge;
}

bool Mountains(Land& l) {
  GenRamp ramp;
  if (!l.Ramp("ramp", &ramp)) return false;
  const float top = l.args.Num("top", 2), bottom = l.args.Num("bottom", float(l.h) * 0.7f);
  const std::vector<float> ridge = Ridge(l, top, bottom, l.args.Int("peaks", 5), 5, 1.3f);
  for (int x = 0; x < l.w; ++x) {
    const float r = ridge[size_t(x)];
    float slope = 0;  // averaged over a few columns, so faces read as faces
    // Rows count downward, so a positive slope is ground falling to the right, a face turned to
    // the sun. A fall of one row per column sums to 20, gives a slope of 4 and hits the upper
    // clamp of 0.3. The indices wrap, so the shading has no break at the edges.
    for (int k = 1; k <= 4; ++k) slope += ridge[size_t((x + k) % l.w)] - ridge[size_t((x + l.w - k) % l.w)];
    slope /= 5.0f;
    for (int y = int(std::ceil(r)); y < l.h; ++y) {
      const float below = float(y) - r;
      // Faces turned to the sun on the right are light, the others in shade;
      // the haze lightens everything toward the foot.
      float t = 0.42f + std::clamp(slope * 0.09f, -0.25f, 0.3f) * std::exp(-below / 30.0f);
      t += (float(y) - top) / float(l.h) * 0.35f;
      t += (GenFbm2(float(x) / 8.0f, float(y) / 8.0f, l.w / 8, l.seed + 17, 3) - 0.5f) * 0.14f;
      // A light line along the crest separates the ridge from what is behind it.
      if (below < 1.5f) t += 0.18f;
      l.paint.Put(x, y, ramp, t);
    }
  }
  return true;
}

// Fills the ground below a ridge line first and then plants the trees, which need that ridge to
// stand on and must cover it.
bool Hills(Land& l) {
  GenRamp ramp, tree;
  if (!l.Ramp("ramp", &ramp) || !l.Ramp("tree", &tree)) return false;
  const float top = l.args.Num("top", float(l.h) * 0.3f), bottom = l.args.Num("bottom", float(l.h) * 0.75f);
  const std::vector<float> ridge = Ridge(l, top, bottom, l.args.Int("peaks", 3), 3, 1.0f);
  for (int x = 0; x < l.w; ++x) {
    const float r = ridge[size_t(x)];
    for (int y = int(std::ceil(r)); y < l.h; ++y) {
      const float below = float(y) - r;
      // Darkens from 0.62 at the crest to 0.2 at 40 rows below and stays there; the first two rows
      // are set brighter as a lit edge.
      float t = 0.62f - std::min(below, 40.0f) / 40.0f * 0.42f;
      if (below < 2.0f) t = 0.85f;
      const float field = GenFbm2(float(x) / 18.0f, float(y) / 6.0f, l.w / 18, l.seed + 23, 3);
      t += (field - 0.5f) * 0.3f;
      l.paint.Put(x, y, ramp, t);
    }
  }
  // Trees along the crest, cypresses and round crowns, lit from the right.
  const int trees = l.args.Int("trees", 10);
  for (int k = 0; k < trees; ++k) {
    const float cx = (float(k) + float(GenHash(uint32_t(k), l.seed + 29) % 80) / 100.0f) * float(l.w) / float(trees);
    // Three rows below the crest, so that a tree on a slope does not seem to float.
    const float ground = ridge[size_t(int(cx) % l.w)] + 3;
    const bool cypress = GenHash(uint32_t(k), l.seed + 31) % 3 != 0;
    const float height = cypress ? 16.0f + float(GenHash(uint32_t(k), l.seed + 37) % 10) : 11.0f;
    const float rx = cypress ? 3.2f : 6.5f, cy = ground - height * 0.5f, ry = height * 0.5f;
    for (int y = int(cy - ry) - 1; y <= int(ground); ++y) {
      for (int x = int(cx - rx) - 2; x <= int(cx + rx) + 2; ++x) {
        const float dx = l.WrapDx(float(x) + 0.5f, cx) / rx, dy = (float(y) + 0.5f - cy) / ry;
        // In the upper half the sideways distance weighs more, up to 2.2 times at the tip, which
        // draws a cypress to a point. Halfway up that half its reach is about 0.68 of rx, against
        // 0.87 for an ellipse.
        const float pointed = cypress ? dx * dx * (1.0f + std::max(0.0f, -dy) * 1.2f) : dx * dx;
        if (pointed + dy * dy > 1) continue;
        const float side = (float(x) + 0.5f > cx) ? 0.25f : 0.0f;
        const float t = 0.3f + side + 0.35f * (1 - (dy + 1) / 2) +
                        (GenNoise2(float(x) / 2.0f, float(y) / 2.0f, 1 << 16, l.seed + k) - 0.5f) * 0.3f;
        // A tree near an edge runs off the picture, so its column wraps and the rest appears on
        // the other side; WrapDx above measures in the same way.
        l.paint.Put((x + l.w) % l.w, y, tree, t);
      }
    }
  }
  return true;
}

bool Water(Land& l) {
  GenRamp ramp;
  if (!l.Ramp("ramp", &ramp)) return false;
  for (int y = 0; y < l.h; ++y) {
    const float v = float(y) / float(std::max(1, l.h - 1));
    for (int x = 0; x < l.w; ++x) {
      float t = 0.85f - v * 0.55f;
      // The noise cells are much wider than high, so ripples come out as flat streaks, and they
      // widen from 14 to 24 columns toward the viewer.
      const float ripple = GenNoise2(float(x) / (14.0f + v * 10.0f), float(y) * 0.9f, l.w / 14, l.seed);
      if (ripple > 0.62f) t += 0.2f;
      if (ripple < 0.25f) t -= 0.12f;
      l.paint.Put(x, y, ramp, t);
    }
  }
  return true;
}

bool Glints(Land& l) {
  GenRamp ramp;
  if (!l.Ramp("ramp", &ramp)) return false;
  const int count = l.args.Int("count", 30);
  for (int k = 0; k < count; ++k) {
    const int y = int(GenHash(uint32_t(k), l.seed) % uint32_t(l.h));
    const int x = int(GenHash(uint32_t(k), l.seed + 1) % uint32_t(l.w));
    // From 2 to 6 pixels, plus up to 3 more toward the bottom of the picture, where the water is
    // nearer.
    const int length = 2 + int(GenHash(uint32_t(k), l.seed + 2) % 5) + y * 4 / std::max(1, l.h);
    for (int i = 0; i < length; ++i) {
      // Brightest in the middle: a glint of 5 pixels has 1 at its centre and 0.6 at its ends.
      const float edge = 1 - std::fabs(float(i) - float(length - 1) / 2) / float(length);
      l.paint.Put((x + i) % l.w, y, ramp, edge);
    }
  }
  return true;
}

// The radius of a baluster at v (0 top, 1 bottom): a neck, then a bulb.
float BalusterRadius(float v) {
  // Square blocks at both ends. The bulb below peaks at v 0.62 with a radius of 4.2, so a baluster
  // fits the 5 columns either side that Balustrade fills.
  if (v < 0.12f || v > 0.9f) return 3.6f;
  const float bulb = std::exp(-std::pow((v - 0.62f) / 0.18f, 2.0f));
  return 1.6f + 2.6f * bulb + (v < 0.3f ? 0.8f * (0.3f - v) / 0.18f : 0.0f);
}

// Works from back to front: plinth and rails, then the balusters between the rails, and the pillar
// last, over all of them.
bool Balustrade(Land& l) {
  GenRamp stone;
  if (!l.Ramp("ramp", &stone)) return false;
  const int railTop = l.args.Int("rail", 14), railH = 5;
  const int plinthTop = l.h - 15, lowRail = plinthTop - 5;
  const float pillarX = float(l.image->axisX), pillarHalf = 11;
  auto texture = [&](float x, float y) { return (GenFbm2(x / 5.0f, y / 3.0f, l.w / 5, l.seed, 2) - 0.5f) * 0.16f; };
  const int dark = stone.first;
  // Plinth and the two rails run behind the pillar.
  l.paint.Fill(0, plinthTop, l.w - 1, l.h - 1, stone, [&](float x, float y) {
    float t = 0.3f + texture(x, y);
    if (int(y) == plinthTop) t = 0.7f;
    // Dark joints between the stones, every 7th row of the plinth and every 32nd column.
    if ((int(y) - plinthTop) % 7 == 6 || int(x + 16) % 32 == 0) t = 0.08f;
    return t;
  });
  for (int rail : {railTop, lowRail}) {
    l.paint.Fill(0, rail, l.w - 1, rail + railH - 1, stone, [&](float x, float y) {
      const float v = (y - float(rail)) / float(railH);
      return 0.75f - v * 0.5f + texture(x, y);
    });
    for (int x = 0; x < l.w; ++x) l.image->Set(x, rail + railH, uint8_t(dark));
  }
  // Balusters, spaced evenly between the pillars.
  const int spacing = 12;
  // The free stretch from one side of the pillar round the picture to its other side. A width of
  // 320 leaves 298, enough for 24 balusters about 12.4 apart.
  const float span = float(l.w) - 2 * pillarHalf;
  const int count = std::max(1, int(span / float(spacing)));
  for (int k = 0; k < count; ++k) {
    const float cx = pillarX + pillarHalf + (float(k) + 0.5f) * span / float(count);
    const float y0 = float(railTop + railH + 1), y1 = float(lowRail - 1);
    l.paint.Fill(
        int(cx) - 5, int(y0), int(cx) + 5, int(y1), stone,
        [&](float x, float y) {
          const float v = (y - y0) / (y1 - y0);
          float dx = x - cx;
          // Brings dx within half a width of the centre but keeps its sign, which WrapDx drops:
          // the shading needs to tell the lit right side from the left.
          if (dx > float(l.w) / 2) dx -= float(l.w);
          if (dx < -float(l.w) / 2) dx += float(l.w);
          const float r = BalusterRadius(v);
          if (std::fabs(dx) > r) return -1.0f;
          return 0.55f + 0.4f * (dx / r) + texture(x, y);
        },
        dark);
  }
  // The pillar with its cap, lit from the right like the rest of the scene.
  auto pillar = [&](float x, float y) {
    float dx = x - pillarX;
    if (dx > float(l.w) / 2) dx -= float(l.w);
    if (dx < -float(l.w) / 2) dx += float(l.w);
    const bool cap = y<6, base = y> float(plinthTop - 3);
    const float half = cap || base ? pillarHalf + 2 : pillarHalf;
    if (std::fabs(dx) > half) return -1.0f;
    float t = 0.45f + 0.35f * dx / half + texture(x, y);
    if (cap) t = 0.85f - y * 0.08f + dx / half * 0.1f;
    if (!cap && !base && int(y) % 12 == 11) t = 0.1f;
    return t;
  };
  // The cap and base reach 13 columns from the centre, so 14 on each side leaves room for the
  // outline.
  const int px0 = int(pillarX - pillarHalf) - 3, px1 = int(pillarX + pillarHalf) + 3;
  for (int x = px0; x <= px1; ++x) {
    for (int y = 0; y < l.h; ++y) {
      const float t = pillar(float(x) + 0.5f, float(y) + 0.5f);
      // Adding the width before the second remainder handles columns left of the picture: -3 on a
      // width of 320 becomes 317.
      const int wx = (x % l.w + l.w) % l.w;
      if (t >= 0) {
        l.paint.Put(wx, y, stone, t);
      } else if (pillar(float(x) - 0.5f, float(y) + 0.5f) >= 0 || pillar(float(x) + 1.5f, float(y) + 0.5f) >= 0) {
        // Just outside the stone, with stone to the left or right. Rows are not compared, so the
        // outline runs along the sides only.
        l.image->Set(wx, y, uint8_t(dark));
      }
    }
  }
  return true;
}

bool Floor(Land& l) {
  GenRamp stone;
  if (!l.Ramp("ramp", &stone)) return false;
  const int rows = l.args.Int("rows", 6), columns = l.args.Int("columns", 14);
  std::vector<int> edges;
  // The power of 1.5 makes the rows of tiles taller toward the viewer: 6 rows on a height of 60
  // begin at 0, 4, 12, 21 and so on.
  for (int k = 0; k <= rows; ++k) edges.push_back(int(std::lround(std::pow(float(k) / float(rows), 1.5f) * l.h)));
  for (int y = 0; y < l.h; ++y) {
    int row = 0;
    while (row + 1 < rows && y >= edges[size_t(row) + 1]) ++row;
    const int rowTop = edges[size_t(row)];
    const float v = float(y) / float(l.h);
    for (int x = 0; x < l.w; ++x) {
      const int column = x * columns / l.w;
      const int columnLeft = column * l.w / columns;
      const bool light = (row + column) % 2 == 0;
      float t = (light ? 0.6f : 0.42f) + 0.25f * (1 - v);
      // Veins in the polished stone.
      const float vein = GenFbm2(float(x) / 9.0f, float(y) / (2.0f + v * 4.0f), l.w / 9, l.seed + uint32_t(row), 3);
      // A vein shows where the noise crosses its middle value, which happens along thin winding
      // lines. Adding the row to the seed stops veins from running on into the next row of tiles.
      if (std::fabs(vein - 0.5f) < 0.025f) t -= 0.15f;
      t += (vein - 0.5f) * 0.12f;
      if (y == rowTop || x == columnLeft)
        t = 0.08f;
      else if (y == rowTop + 1 || x == columnLeft + 1)
        t += 0.18f;
      if (y < 3) t = 0.1f + float(y) * 0.1f;  // the shadow line under the rail
      l.paint.Put(x, y, stone, t);
    }
  }
  return true;
}

bool Torch(Land& l) {
  GenRamp iron, fire;
  if (!l.Ramp("iron", &iron) || !l.Ramp("fire", &fire)) return false;
  // Keeps the frame within the four entries of the tables below, so frame 4 is frame 0 again.
  const int frame = l.args.Int("frame", 0) & 3;
  const float cx = float(l.image->axisX) + 0.5f, foot = float(l.image->axisY);
  const float bowlY = foot - 14;
  // Stand: a post and three feet.
  l.paint.Capsule(
      cx, foot - 1, cx, bowlY, 1.3f, iron, [](float, float, float d) { return 0.6f - d * 0.4f; }, l.outline);
  for (float dx : {-4.0f, 4.0f}) {
    l.paint.Capsule(
        cx, foot - 5, cx + dx, foot - 1, 1.0f, iron, [](float, float, float) { return 0.4f; }, l.outline);
  }
  // The bowl.
  l.paint.Fill(
      int(cx) - 9, int(bowlY) - 4, int(cx) + 9, int(bowlY) + 4, iron,
      [&](float x, float y) {
        const float dx = (x - cx) / 8.0f, dy = (y - (bowlY - 3)) / 6.0f;
        // Only the lower half of the ellipse counts, which leaves a flat rim at the top.
        if (dy < 0 || dx * dx + dy * dy > 1) return -1.0f;
        return 0.35f + 0.5f * (1 - dy) + 0.2f * dx;
      },
      l.outline);
  // The flame: a teardrop with tongues, swaying by frame.
  static const float kSway[4] = {-0.8f, 0.6f, 1.2f, -0.2f};
  static const float kTall[4] = {17, 20, 16, 19};
  const float sway = kSway[frame], tall = kTall[frame], base = bowlY - 4;
  l.paint.Fill(int(cx) - 9, int(base - tall) - 2, int(cx) + 9, int(base) + 1, fire, [&](float x, float y) {
    const float v = (base - y) / tall;  // 0 at the bowl, 1 at the tip
    if (v < -0.05f || v > 1) return -1.0f;
    // The sway grows with the square of the height, so the foot of the flame stays in the bowl
    // while the tip of frame 2 moves 4.8 pixels.
    const float centre = cx + sway * v * v * 4.0f;
    const float width = 6.5f * std::sqrt(std::max(0.0f, 1 - v)) * (0.6f + 0.4f * (1 - v));
    // Moving the noise on by 3.7 for each frame changes the tongues' shape, and the factor v keeps
    // them still near the bowl.
    const float tongue = (GenNoise2(x / 2.5f, y / 3.0f + float(frame) * 3.7f, 1 << 16, l.seed) - 0.5f) * 3.0f * v;
    // The width shrinks to 0 at the tip, so the lower limit of 0.5 prevents a division by zero.
    const float d = std::fabs(x - centre + tongue) / std::max(0.5f, width);
    if (d > 1) return -1.0f;
    return 1.0f - d * 0.55f - v * 0.45f;
  });
  return true;
}

bool Birds(Land& l) {
  GenRamp ramp;
  if (!l.Ramp("ramp", &ramp)) return false;
  const int frame = l.args.Int("frame", 0);
  static const float kWing[4] = {-3.0f, -1.0f, 2.0f, -0.5f};
  static const float kFlock[5][2] = {{0.5f, 0.55f}, {0.3f, 0.3f}, {0.72f, 0.35f}, {0.12f, 0.7f}, {0.88f, 0.75f}};
  for (int b = 0; b < 5; ++b) {
    const float bx = kFlock[b][0] * float(l.w), by = kFlock[b][1] * float(l.h);
    // Adding the bird's number puts neighbours at different points of the wing beat, so the flock
    // does not flap in step.
    const float lift = kWing[(frame + b) % 4];
    const float span = 4.5f - float(b % 2);
    auto stroke = [&](float x0, float y0, float x1, float y1) {
      l.paint.Capsule(x0, y0, x1, y1, 0.65f, ramp, [](float, float, float d) { return 0.5f - d * 0.4f; });
    };
    // Four strokes from wing tip to wing tip. A negative lift raises the tips, as rows count
    // downward.
    stroke(bx - span, by + lift, bx - span * 0.4f, by + lift * 0.3f);
    stroke(bx - span * 0.4f, by + lift * 0.3f, bx, by + 0.5f);
    stroke(bx, by + 0.5f, bx + span * 0.4f, by + lift * 0.3f);
    stroke(bx + span * 0.4f, by + lift * 0.3f, bx + span, by + lift);
  }
  return true;
}

// Draws the wood first, collecting the points where leaves should grow, then the leaves over the
// wood and the blossoms over the leaves.
bool Branch(Land& l) {
  GenRamp bark, leaf, blossom;
  if (!l.Ramp("bark", &bark) || !l.Ramp("leaf", &leaf) || !l.Ramp("blossom", &blossom)) return false;
  const float len = float(l.w) - 12;
  auto bough = [&](float u) {  // point of the bough at u 0..1
    return std::pair<float, float>{u * len, 6.0f + 22.0f * u * u + 4.0f * std::sin(u * kPi * 2.2f)};
  };
  auto wood = [](float, float, float d) { return 0.55f - d * 0.45f; };
  for (int s = 0; s < 24; ++s) {
    const float u0 = float(s) / 24, u1 = float(s + 1) / 24;
    auto [x0, y0] = bough(u0);
    auto [x1, y1] = bough(u1);
    // Short straight pieces make up the curve, tapering from a radius of 6 to about 1.7.
    l.paint.Capsule(x0, y0, x1, y1, 6.0f - 4.5f * u0, bark, wood, l.outline);
  }
  // Twigs hanging from the bough, each ending in a cluster of leaves.
  std::vector<std::pair<float, float>> clusters;
  for (int k = 0; k < 7; ++k) {
    const float u = 0.12f + float(k) * 0.13f;
    auto [x0, y0] = bough(u);
    // The cast to int lets the difference go below zero. The result is -10 to 19, so most twigs
    // lean to the right.
    const float dx = float(int(GenHash(uint32_t(k), l.seed) % 30) - 10),
                dy = 12.0f + float(GenHash(uint32_t(k), l.seed + 1) % 22);
    l.paint.Capsule(x0, y0, x0 + dx, y0 + dy, 1.3f, bark, wood, l.outline);
    clusters.push_back({x0 + dx, y0 + dy});
    clusters.push_back({x0 + dx * 0.4f, y0 + dy * 0.45f});
  }
  for (int s = 0; s <= 8; ++s) clusters.push_back(bough(float(s) / 8));
  int n = 0;
  for (auto [cx, cy] : clusters) {
    // n runs on through all clusters, so no two leaves share a hash and the clusters do not look
    // alike.
    for (int k = 0; k < 9; ++k, ++n) {
      const float a = float(GenHash(uint32_t(n), l.seed + 3) % 628) / 100.0f;
      const float r = float(GenHash(uint32_t(n), l.seed + 4) % 70) / 10.0f;
      const float lx = cx + std::cos(a) * r, ly = cy + std::sin(a) * r * 0.8f;
      // Turns the leaf 0.8 radians away from the direction in which it lies from the centre, so
      // leaves do not point straight out like spokes.
      const float angle = a + 0.8f;
      const float ax = std::cos(angle) * 2.6f, ay = std::sin(angle) * 2.6f;
      l.paint.Capsule(
          lx - ax, ly - ay, lx + ax, ly + ay, 1.6f, leaf,
          [&](float x, float y, float d) {
            return 0.3f + 0.4f * std::clamp((x - cx) / 8.0f + 0.5f, 0.0f, 1.0f) - 0.3f * d +
                   0.2f * std::clamp((cy - y) / 8.0f, -1.0f, 1.0f);
          },
          l.outline);
    }
  }
  for (int k = 0; k < 36; ++k) {
    // Blossoms are hung on randomly chosen clusters, so they always sit close to leaves, and one
    // cluster may get several.
    auto [cx, cy] = clusters[size_t(GenHash(uint32_t(k), l.seed + 5) % clusters.size())];
    const float x = cx + float(int(GenHash(uint32_t(k), l.seed + 6) % 13) - 6);
    const float y = cy + float(int(GenHash(uint32_t(k), l.seed + 7) % 11) - 5);
    l.paint.Fill(
        int(x) - 2, int(y) - 2, int(x) + 2, int(y) + 2, blossom,
        [&](float px, float py) {
          const float d = std::hypot(px - x, py - y);
          return d > 1.8f ? -1.0f : 1.0f - d * 0.35f;
        },
        blossom.first);
  }
  return true;
}

bool Lantern(Land& l) {
  GenRamp paper, iron;
  if (!l.Ramp("paper", &paper) || !l.Ramp("iron", &iron)) return false;
  const float cx = float(l.image->axisX) + 0.5f;
  // The body takes what the cord leaves: on a height of 60 the cord ends at 15 and the body runs
  // from 17 to 54, with the rows below for the tassel.
  const float cordEnd = l.args.Num("cord", float(l.h) * 0.25f), bodyTop = cordEnd + 2, bodyBottom = float(l.h) - 6;
  const float cy = (bodyTop + bodyBottom) / 2, ry = (bodyBottom - bodyTop) / 2, rx = float(l.w) / 2 - 2;
  for (int y = 0; y < int(cordEnd); ++y) l.image->Set(int(cx), y, uint8_t(iron.first + 1));
  l.paint.Fill(
      int(cx - rx) - 1, int(bodyTop) - 1, int(cx + rx) + 1, int(bodyBottom) + 1, paper,
      [&](float x, float y) {
        const float dx = (x - cx) / rx, dy = (y - cy) / ry;
        const float d2 = dx * dx + dy * dy;
        if (d2 > 1) return -1.0f;
        float t = 1.0f - std::sqrt(d2) * 0.6f;
        // Every fourth row is darker, which gives the ribs of the paper.
        if (int(y - bodyTop) % 4 == 3) t -= 0.3f;
        return t;
      },
      l.outline);
  // The iron caps come after the body because they cover its two ends.
  for (float y : {bodyTop - 1, bodyBottom}) {
    l.paint.Fill(
        int(cx) - 4, int(y), int(cx) + 3, int(y) + 1, iron, [](float, float) { return 0.5f; }, l.outline);
  }
  l.paint.Capsule(cx, bodyBottom + 2, cx, float(l.h) - 1.5f, 0.8f, paper, [](float, float, float) { return 0.35f; });
  return true;
}

}  // namespace

bool GenLandDraw(const std::string& kind, const GenArgs& args, const GenRamps& ramps, GenImage* image,
                 std::string* error) {
  // Fills the first four members in their declared order; the rest follow from them.
  Land l{args, ramps, image, error};
  if (kind == "sky") return Sky(l);
  if (kind == "clouds") return Clouds(l);
  if (kind == "mountains") return Mountains(l);
  if (kind == "hills") return Hills(l);
  if (kind == "water") return Water(l);
  if (kind == "glints") return Glints(l);
  if (kind == "balustrade") return Balustrade(l);
  if (kind == "floor") return Floor(l);
  if (kind == "torch") return Torch(l);
  if (kind == "birds") return Birds(l);
  if (kind == "branch") return Branch(l);
  if (kind == "lantern") return Lantern(l);
  *error = "unknown scenery " + kind;
  return false;
}
