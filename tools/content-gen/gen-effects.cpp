/*
 * Paints one frame of an animated effect into a palette-indexed picture. GenEffectDraw reads the
 * frame number from the first argument, looks up a base palette entry by material name and passes
 * both to the drawer for the kind asked for. Drawers mostly describe a shape as a function from a
 * point to a shade, which Painter::Fill samples; small specks are set directly. Coordinates lie
 * around an origin with y growing downward, and shapes that stand on the floor end at y = 0.
 * Shades 0 to 3 are added to the base entry, so a ramp needs four consecutive entries. Later
 * shapes paint over earlier ones, so call order is layering.
 */
#include "gen-effects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "gen-paint.h"

namespace {

constexpr float kPi = 3.14159265f;

// Holds what the drawers share for one picture: the target, which it only points to, and the
// palette entry used for rings around shapes.
struct Painter {
  GenImage* image;
  int outline;

  // Fills every pixel for which inside(x, y) gives a shade 0-3 (or -1 for
  // outside) with ramp + shade, and rings the shape with the outline.
  void Fill(float x0, float y0, float x1, float y1, int ramp, const std::function<int(float, float)>& inside,
            bool ringed = true) {
    // The box grows by a pixel on each side so the ring has room. The shape is sampled only inside
    // this box, so bounds passed too small cut it off.
    const int ix0 = int(std::floor(x0)) - 1, ix1 = int(std::ceil(x1)) + 1;
    const int iy0 = int(std::floor(y0)) - 1, iy1 = int(std::ceil(y1)) + 1;
    // Shades are gathered for the whole box before anything is painted, because the ring test
    // needs to know the neighbours to the right and below as well.
    std::vector<int> shades(size_t(ix1 - ix0 + 1) * (iy1 - iy0 + 1), -1);
    auto at = [&](int x, int y) -> int& { return shades[size_t(y - iy0) * (ix1 - ix0 + 1) + (x - ix0)]; };
    for (int y = iy0; y <= iy1; ++y) {
      // Sampling at pixel centres keeps shapes symmetric about the origin: columns -1 and 0 are
      // tested at -0.5 and 0.5.
      for (int x = ix0; x <= ix1; ++x) at(x, y) = inside(x + 0.5f, y + 0.5f);
    }
    for (int y = iy0; y <= iy1; ++y) {
      for (int x = ix0; x <= ix1; ++x) {
        const int s = at(x, y);
        if (s >= 0) {
          image->SetRel(x, y, uint8_t(ramp + std::clamp(s, 0, 3)));
          continue;
        }
        // Without a ring, pixels outside the shape are left as they were, so unringed shapes can
        // be laid over earlier ones.
        if (!ringed) continue;
        bool edge = false;
        // Diagonal neighbours count too, so the ring has no gaps at corners. It lies outside the
        // shape and covers whatever earlier fills drew there.
        for (int dy = -1; dy <= 1 && !edge; ++dy) {
          for (int dx = -1; dx <= 1 && !edge; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx >= ix0 && nx <= ix1 && ny >= iy0 && ny <= iy1 && at(nx, ny) >= 0) edge = true;
          }
        }
        if (edge) image->SetRel(x, y, uint8_t(outline));
      }
    }
  }
};

// Light from the upper front over a disc of radius r at (cx, cy).
int DiscShade(float x, float y, float cx, float cy, float r) {
  // Treats the disc as a ball: the square root below is the height of its surface towards the
  // viewer. The three weights form a vector of length about 1, so light peaks near 1. The centre
  // gets 0.58 and shade 2, the bottom edge -0.72 and shade 0. Points beyond the radius give -1,
  // which Fill takes as outside.
  const float nx = (x - cx) / r, ny = (y - cy) / r;
  const float n2 = nx * nx + ny * ny;
  if (n2 > 1) return -1;
  const float light = nx * 0.38f - ny * 0.72f + std::sqrt(1 - n2) * 0.58f;
  return light > 0.78f ? 3 : light > 0.42f ? 2 : light > 0.05f ? 1 : 0;
}

// Gives the material's base palette entry, or -1 when the body has no such material.
int Ramp(const GenBody& colours, const std::string& name) {
  auto m = colours.materials.find(name);
  return m == colours.materials.end() ? -1 : m->second;
}

void Rock(Painter& p, int ramp, int frame) {
  const float r = 9.5f;
  // A quarter turn per frame, so four frames make a full turn and frame 4 looks like frame 0.
  const float turn = frame * kPi / 2.0f;
  p.Fill(-r - 1, -r - 1, r + 1, r + 1, ramp, [&](float x, float y) {
    const float a = std::atan2(y, x) + turn;
    const float edge = r * (0.86f + 0.14f * std::sin(a * 3.0f) * std::cos(a * 2.0f));
    if (std::hypot(x, y) > edge) return -1;
    // Shading uses the unturned point, so the light stays put while the bumpy outline and the pits
    // rotate. The outline never reaches past r, so a disc of r + 0.5 covers it.
    int s = DiscShade(x, y, 0, 0, r + 0.5f);
    if (s < 0) s = 0;
    // Pits that turn with the rock.
    const float ca = std::cos(turn), sa = std::sin(turn);
    const float u = x * ca - y * sa, v = x * sa + y * ca;
    if (std::hypot(u - 3, v + 2) < 2.0f || std::hypot(u + 4, v - 3) < 1.6f || std::hypot(u + 1, v + 5) < 1.2f) s = 0;
    return s;
  });
}

void RockBits(Painter& p, int ramp, int frame) {
  // Six pieces fly outward 6 pixels per frame while shrinking from radius 4 to no less than 1.5;
  // the frame * 1.5 term below makes them sink as they go.
  const float spread = 4.0f + frame * 6.0f;
  const float size = std::max(1.5f, 4.0f - frame * 0.8f);
  for (int k = 0; k < 6; ++k) {
    const float a = k * kPi / 3.0f + 0.4f;
    const float cx = std::cos(a) * spread, cy = std::sin(a) * spread * 0.8f + frame * 1.5f;
    p.Fill(cx - size, cy - size, cx + size, cy + size, ramp,
           [&](float x, float y) { return DiscShade(x, y, cx, cy, size); });
  }
}

void Crescent(Painter& p, int ramp, int frame) {
  // What remains is the disc of radius 15 minus a slightly squashed one of radius 14 shifted left
  // by cut, which alternates between 6.5 and 7.5 so the shape flickers. On the middle row of an
  // even frame it runs from x = 7.5 to 15, brightest from 11.5 outward.
  const float r = 15.0f, cut = 6.5f + (frame % 2) * 1.0f;
  p.Fill(-r, -r, r, r, ramp, [&](float x, float y) {
    if (std::hypot(x, y) > r) return -1;
    const float d = std::hypot(x + cut, y * 1.05f);
    if (d < r - 1.0f) return -1;
    return d > r + 3.0f ? 3 : d > r + 1.0f ? 2 : 1;
  }, false);
  // Streaks trailing behind.
  for (int k = 0; k < 3; ++k) {
    const float y = -8.0f + k * 8.0f;
    const float len = 10.0f + ((frame + k) % 3) * 4.0f;
    for (float x = -r - len; x < -r + 4.0f; x += 1.0f) {
      // Leaves out some pixels to break up the streak, with a pattern that changes by frame.
      // Adding 100 keeps the value positive, since x goes down to -33 and converting a negative
      // float to unsigned is undefined.
      if (GenHash(uint32_t(x + 100), uint32_t(k + frame * 7)) % 4 == 0) continue;
      p.image->SetRel(int(x), int(y), uint8_t(ramp + 1));
    }
  }
}

void Gust(Painter& p, int ramp, int frame) {
  const float radius = 5.0f + frame * 5.0f;
  for (int k = 0; k < 14; ++k) {
    const float a = k * 2.0f * kPi / 14.0f + frame * 0.3f;
    const float rr = radius * (0.7f + 0.3f * float(GenHash(k, frame) % 100) / 100.0f);
    const int x = int(std::cos(a) * rr), y = int(std::sin(a) * rr);
    // Fades from shade 3 to 1 over frames 0 to 2 and then holds, which keeps the entry inside the
    // ramp however late the frame.
    const int shade = 3 - std::min(frame, 2);
    p.image->SetRel(x, y, uint8_t(ramp + shade));
    if (frame < 2) p.image->SetRel(x + 1, y, uint8_t(ramp + shade - 1));
  }
}

// Rows 0 .. height-1 of a pillar standing on the floor.
void Totem(Painter& p, int ramp, int frame) {
  // Rises 13 pixels per frame, from 14 at frame 0 to 66 at frame 4, and then stays at that height.
  const float height = 14.0f + std::min(frame, 4) * 13.0f;
  const float half = 9.0f;
  p.Fill(-half - 1, -height - 1, half + 1, 0, ramp, [&](float x, float y) {
    if (y > 0 || y < -height) return -1;
    // Narrows only the top 6 rows, from half width 9 down to 4.2 at the very top.
    const float taper = half - (y < -height + 6 ? (-height + 6 - y) * 0.8f : 0);
    if (std::fabs(x) > taper) return -1;
    int s = x < -half * 0.4f ? 1 : x > half * 0.45f ? 3 : 2;
    // Cracks and a carved face near the top.
    const float top = -height;
    // Cracks are counted from the floor, so they stay in place as the pillar grows, while the face
    // below is measured from the top and moves with it. The remainder is only compared with zero,
    // so negative rows work.
    if (int(std::floor(y)) % 9 == 0 && std::fabs(x) < taper - 1) s = 0;
    if (frame >= 3) {
      if (std::hypot(x - 3.5f, y - (top + 14)) < 1.8f || std::hypot(x + 3.0f, y - (top + 14)) < 1.8f) s = 0;
      if (y > top + 19 && y < top + 21 && std::fabs(x) < 4.5f) s = 0;
    }
    return s;
  });
  // Rubble at the foot.
  for (int k = 0; k < 5; ++k) {
    // Each stone's centre lies its own radius above the floor, so it rests on y = 0. Being drawn
    // last, the stones cover the pillar's foot.
    const float cx = -12.0f + k * 6.0f, r = 2.0f + (k % 2);
    p.Fill(cx - r, -r * 2, cx + r, 0, ramp, [&](float x, float y) { return DiscShade(x, y, cx, -r, r); });
  }
}

void Crumble(Painter& p, int ramp, int frame) {
  for (int k = 0; k < 7; ++k) {
    const float cx = (float(GenHash(k, 3) % 21) - 10.0f) * (1.0f + frame * 0.6f);
    // Blocks start 8 to 47 pixels up and drop with the square of the frame. By frame 3 the fall is
    // 54, so even the highest is at 7, below the floor.
    const float cy = -8.0f - float(GenHash(k, 9) % 40) + frame * frame * 6.0f;
    const float r = 4.5f - frame;
    // Skips blocks whose lower edge has passed the floor. From frame 3 on that is all of them, so
    // the radius, negative from frame 5, never reaches Fill.
    if (cy > -r) continue;
    p.Fill(cx - r, cy - r, cx + r, cy + r, ramp, [&](float x, float y) {
      return std::fabs(x - cx) < r && std::fabs(y - cy) < r * 0.8f ? (x > cx ? 3 : 1) : -1;
    });
  }
}

void Wisp(Painter& p, int ramp, int frame) {
  static const float wing[4] = {-12.0f, -4.0f, 6.0f, -4.0f};
  const float lift = wing[frame % 4];
  // Tail streak, wings, body, head.
  p.Fill(-20, -4, 0, 4, ramp, [&](float x, float y) {
    return x < -4 && x > -20 && std::fabs(y) < (x + 20) * 0.18f ? 1 : -1;
  }, false);
  // The darker far wing goes first so the bright near one overlaps it; the body and head drawn
  // afterwards hide both shoulders.
  for (int side = 0; side < 2; ++side) {
    const float tipY = side ? lift : lift * 0.7f - 2.0f;
    const float tipX = side ? -6.0f : -9.0f;
    const int shade = side ? 3 : 1;
    p.Fill(-12, std::min(tipY, 0.0f) - 2, 4, std::max(tipY, 0.0f) + 2, ramp, [&](float x, float y) {
      // A triangle from the shoulder (0, 0) and (-5, 0) to the tip.
      const float ax = 0, ay = 0, bx = -5, by = 1, cx = tipX, cy = tipY;
      const float d1 = (x - bx) * (ay - by) - (ax - bx) * (y - by);
      const float d2 = (x - cx) * (by - cy) - (bx - cx) * (y - cy);
      const float d3 = (x - ax) * (cy - ay) - (cx - ax) * (y - ay);
      // A point is inside when the three edge tests do not disagree in sign. Accepting either sign
      // matters because the triangle's winding flips as the tip swings from above the shoulder to
      // below it.
      const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
      return !(neg && pos) ? shade : -1;
    });
  }
  p.Fill(-8, -4, 6, 4, ramp, [&](float x, float y) {
    const float nx = (x + 1) / 6.5f, ny = y / 3.2f;
    return nx * nx + ny * ny <= 1 ? (ny < -0.2f ? 3 : 2) : -1;
  });
  p.Fill(3, -5, 10, 2, ramp, [&](float x, float y) { return DiscShade(x, y, 6.5f, -1.5f, 3.0f) >= 0 ? 3 : -1; });
  p.image->SetRel(7, -2, uint8_t(p.outline));
  p.image->SetRel(10, -1, uint8_t(ramp + 1));
}

void Sparkles(Painter& p, int ramp, int frame, int count, float spread) {
  for (int k = 0; k < count; ++k) {
    // Angle and base distance are hashed from k alone, so a sparkle keeps its direction and moves
    // outward by 40% of its starting distance per frame.
    const float a = float(GenHash(k, 1) % 628) / 100.0f;
    const float d = spread * (0.3f + 0.7f * float(GenHash(k, 2) % 100) / 100.0f) * (1.0f + frame * 0.4f);
    const int x = int(std::cos(a) * d), y = int(std::sin(a) * d);
    const int s = std::max(0, 3 - frame);
    p.image->SetRel(x, y, uint8_t(ramp + s));
    // Only frames 0 and 1 get the four arms of a cross; later ones are single, darker pixels.
    if (s >= 2) {
      p.image->SetRel(x - 1, y, uint8_t(ramp + s - 1));
      p.image->SetRel(x + 1, y, uint8_t(ramp + s - 1));
      p.image->SetRel(x, y - 1, uint8_t(ramp + s - 1));
      p.image->SetRel(x, y + 1, uint8_t(ramp + s - 1));
    }
  }
}

// A burst of rays around a bright core; it grows over frames 0-1 and
// thins out over 2-3.
void Star(Painter& p, int ramp, int frame, float size, int rays) {
  const float grow[4] = {0.55f, 1.0f, 0.9f, 0.7f};
  const float r = size * 0.5f * grow[frame % 4];
  const float core = r * (frame < 2 ? 0.45f : 0.25f);
  p.Fill(-r, -r, r, r, ramp, [&](float x, float y) {
    const float d = std::hypot(x, y);
    if (d < core) return 3;
    const float a = std::atan2(y, x);
    // The absolute cosine peaks once per ray around the circle, and the sixth power below narrows
    // those peaks into spikes. Between rays the reach falls back to the core.
    const float ray = std::fabs(std::cos(a * rays * 0.5f));
    const float reach = core + (r - core) * std::pow(ray, 6.0f);
    if (d > reach) return -1;
    if (frame >= 2 && (int(x) + int(y) + frame) % 2) return -1;
    return d < core * 1.6f ? 2 : 1;
  }, false);
}

void Ring(Painter& p, int ramp, int frame, float r0, float step, float width) {
  const float r = r0 + frame * step;
  p.Fill(-r - width, -r - width, r + width, r + width, ramp, [&](float x, float y) {
    const float d = std::hypot(x, y);
    // Width is measured to each side of the radius, so a width of 3 gives a band 6 pixels across.
    if (std::fabs(d - r) > width) return -1;
    // From frame 3 half the pixels are dropped in a checkerboard to fade the ring. Odd negative
    // sums leave -1, which still counts as true.
    if (frame >= 3 && (int(std::floor(x)) + int(std::floor(y))) % 2) return -1;
    return std::fabs(d - r) < width * 0.4f ? 3 : 2;
  }, false);
}

void Dust(Painter& p, int ramp, int frame) {
  const float grow = 1.0f + frame * 0.35f;
  for (int k = 0; k < 4; ++k) {
    const float cx = (k - 1.5f) * 4.0f * grow, cy = -3.0f * grow - (k % 2) * 2.0f - frame;
    const float r = (3.0f + (k % 2)) * grow;
    p.Fill(cx - r, cy - r, cx + r, cy + r, ramp, [&](float x, float y) {
      const int s = DiscShade(x, y, cx, cy, r);
      if (s < 0) return -1;
      // Thins the puffs as they fade: frame 3 keeps every second diagonal of pixels, later frames
      // every third.
      if (frame >= 3 && (int(std::floor(x)) + int(std::floor(y))) % (frame >= 4 ? 3 : 2)) return -1;
      return std::min(s, 2) + (frame < 2 ? 1 : 0);
    }, false);
  }
}

}  // namespace

bool GenEffectDraw(const std::string& kind, const std::vector<std::string>& args, const GenBody& colours,
                   GenImage* image, std::string* error) {
  // Accepts only a whole decimal number from 0 to 1000; text left over, as in "12x", makes it fail
  // without touching out.
  auto number = [&](size_t i, int* out) {
    if (i >= args.size()) return false;
    char* end = nullptr;
    const long v = std::strtol(args[i].c_str(), &end, 10);
    if (*end != '\0' || v < 0 || v > 1000) return false;
    *out = int(v);
    return true;
  };
  int frame = 0;
  if (!number(0, &frame)) {
    *error = kind + " needs a frame number";
    return false;
  }
  auto ramp = [&](const char* name) {
    const int r = Ramp(colours, name);
    if (r < 0) *error = kind + " needs the material " + name;
    return r;
  };
  Painter p{image, colours.outline};
  int r = -1;
  // The material is looked up only once the kind matches, so an error names what that effect
  // needs. If it is missing, the condition fails and the chain runs on to the final else.
  if (kind == "rock" && (r = ramp("fxa")) >= 0) Rock(p, r, frame);
  else if (kind == "rockbits" && (r = ramp("fxa")) >= 0) RockBits(p, r, frame);
  else if (kind == "crescent" && (r = ramp("fxa")) >= 0) Crescent(p, r, frame);
  else if (kind == "gust" && (r = ramp("fxa")) >= 0) Gust(p, r, frame);
  else if (kind == "totem" && (r = ramp("fxb")) >= 0) Totem(p, r, frame);
  else if (kind == "crumble" && (r = ramp("fxb")) >= 0) Crumble(p, r, frame);
  else if (kind == "wisp" && (r = ramp("fxb")) >= 0) Wisp(p, r, frame);
  else if (kind == "wispfade" && (r = ramp("fxb")) >= 0) Sparkles(p, r, frame, 12, 8.0f);
  else if (kind == "flash" && (r = ramp("flash")) >= 0) {
    // The size grows while Star's own scale varies, giving radii of 4.4, 10, 10.8 and 9.8 over
    // frames 0 to 3.
    Star(p, r, frame, 16.0f + frame * 4.0f, 8);
  } else if (kind == "spark" && (r = ramp("spark")) >= 0) {
    int size = 0;
    if (!number(1, &size) || size < 4) {
      *error = "spark needs a frame and a size";
      return false;
    }
    Star(p, r, frame, float(size), 8);
    Sparkles(p, r, frame, 6, size * 0.45f);
  } else if (kind == "bigspark" && (r = ramp("spark")) >= 0) {
    // This effect needs two materials; the second is checked before anything is drawn, so a
    // failure leaves the picture as it was.
    const int f = ramp("flash");
    if (f < 0) return false;
    Ring(p, f, frame, 6.0f, 5.0f, 1.6f);
    Star(p, r, frame, 26.0f, 10);
  } else if (kind == "guardspark" && (r = ramp("guard")) >= 0) {
    Ring(p, r, frame, 5.0f, 4.0f, 1.8f);
    Sparkles(p, r, frame, 8, 7.0f);
  } else if (kind == "dust" && (r = ramp("dust")) >= 0) Dust(p, r, frame);
  else if (kind == "ring" && (r = ramp("flash")) >= 0) Ring(p, r, frame, 10.0f, 10.0f, 3.0f);
  else {
    // A negative r with an error set means a known kind lacked its material, and that message is
    // kept. The test relies on the caller passing in an empty error string.
    if (r < 0 && !error->empty()) return false;
    *error = "unknown effect " + kind;
    return false;
  }
  return true;
}
