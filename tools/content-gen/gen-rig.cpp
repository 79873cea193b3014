/*
 * Turns body proportions and a pose into a list of tapered capsules plus a head, then either
 * paints them or measures boxes around them. The two parsers fill GenBody and GenPose from text;
 * Place then picks the hip position and LayOut works outward from the hip to the joints. Painting
 * and boxes both start from Place, so they agree on where the limbs are. The order of the part
 * list matters: later parts are painted over earlier ones.
 */
#include "gen-rig.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "tool-io.h"

namespace {

constexpr float kPi = 3.14159265f;

// x grows toward the front of the figure and y grows downward, so "up" is negative y.
struct Vec {
  float x = 0, y = 0;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, float k) { return {a.x * k, a.y * k}; }
float Dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y; }

// Unit vector of an angle measured from straight down toward the front.
Vec Dir(float degrees) {
  // 0 gives (0, 1), straight down; 90 gives (1, 0), the front; 180 gives (0, -1), straight up.
  const float r = degrees * kPi / 180.0f;
  return {std::sin(r), std::cos(r)};
}

enum class PartKind { kCapsule, kHead };

// A capsule whose core runs from a to b while its radius goes from r0 to r1; a fist or a head has
// a equal to b. ramp is the first of four palette entries running from dark to light, and -1 in
// bandRamp or capRamp turns that feature off.
struct Part {
  std::string name;
  PartKind kind = PartKind::kCapsule;
  Vec a, b;
  float r0 = 0, r1 = 0;
  int ramp = 16;
  int shadeShift = 0;  // -1 for the far limbs
  int group = 0;       // 1 upper body, 2 legs, 0 neither (for hurt boxes)
  Vec up, fwd;         // the head's own axes
  // A band across the part (a sash): from bandLo to bandHi along the core.
  float bandLo = 0, bandHi = 0;
  int bandRamp = -1;
  int capRamp = -1;  // the part's first end cap (the torso's seat)
};

struct Layout {
  std::vector<Part> parts;
};

// Looks up part to material name to palette index. GenBodyParse checks that named materials exist,
// but a body need not assign every part, so 16 stands in when nothing is found.
int RampOf(const GenBody& body, const std::string& part) {
  auto p = body.parts.find(part);
  if (p == body.parts.end()) return 16;
  auto m = body.materials.find(p->second);
  return m == body.materials.end() ? 16 : m->second;
}

void AddCapsule(Layout* out, const std::string& name, Vec a, Vec b, float r0, float r1, int ramp, int shift,
                int group) {
  Part p;
  p.name = name;
  p.a = a;
  p.b = b;
  p.r0 = r0;
  p.r1 = r1;
  p.ramp = ramp;
  p.shadeShift = shift;
  p.group = group;
  out->parts.push_back(p);
}

// Positions every part for a hip at hip.
Layout LayOut(const GenBody& body, const GenPose& pose, Vec hip) {
  Layout out;
  const float s = pose.scale;
  const float rot = pose.rot;
  // Body-frame angle to drawing angle: the whole figure turns by rot.
  auto turn = [rot](float phi) { return phi - rot; };
  // Positive torso and head angles lean toward the front, and the head's adds to the torso's: with
  // torso 20 and head 10 the torso points along 160 and the head along 150, before rot.
  const Vec torsoDir = Dir(turn(180.0f - pose.torso));
  const Vec neckBase = hip + torsoDir * (body.torso.length * s);
  const Vec headDir = Dir(turn(180.0f - pose.torso - pose.head));
  // The neck is a gap, not a part of its own. The factor 0.85 lets the head sink a little toward
  // it: neck 2 and head radius 10 put the centre 10.5 above the neck base at scale 1.
  const Vec headCentre = neckBase + headDir * ((body.neck + body.headR * 0.85f) * s);
  const Vec shoulder = neckBase - torsoDir * (body.shoulderDrop * s);
  // Across the body, toward the front.
  const Vec across = {-torsoDir.y, torsoDir.x};
  const Vec hipBack = hip - across * (body.hipWidth * s);
  const Vec hipFront = hip + across * (body.hipWidth * s);

  // Both angles are measured in the body frame, not from the joint before: the forearm does not
  // turn with the upper arm, and leaning the torso moves the shoulder without turning the arm. The
  // legs work the same way.
  auto arm = [&](const char* prefix, const float angles[2], int shift) {
    const Vec elbow = shoulder + Dir(turn(angles[0])) * (body.upperArm.length * s);
    const Vec wristDir = Dir(turn(angles[1]));
    const Vec wrist = elbow + wristDir * (body.foreArm.length * s);
    AddCapsule(&out, std::string("upperarm") + prefix, shoulder, elbow, body.upperArm.r0 * s, body.upperArm.r1 * s,
               RampOf(body, "upperarm"), shift, 1);
    AddCapsule(&out, std::string("forearm") + prefix, elbow, wrist, body.foreArm.r0 * s, body.foreArm.r1 * s,
               RampOf(body, "forearm"), shift, 0);
    // A circle, made as a capsule of zero length, centred half a fist radius beyond the wrist.
    const Vec fist = wrist + wristDir * (body.fistR * 0.5f * s);
    AddCapsule(&out, std::string("fist") + prefix, fist, fist, body.fistR * s, body.fistR * s, RampOf(body, "fist"),
               shift, 0);
  };
  auto leg = [&](const char* prefix, Vec top, const float angles[2], float footTurn, int shift) {
    const Vec knee = top + Dir(turn(angles[0])) * (body.thigh.length * s);
    const Vec shinDir = Dir(turn(angles[1]));
    const Vec ankle = knee + shinDir * (body.shin.length * s);
    AddCapsule(&out, std::string("thigh") + prefix, top, knee, body.thigh.r0 * s, body.thigh.r1 * s,
               RampOf(body, "thigh"), shift, 2);
    // The boot takes the lower bootFraction of the shin. With 0.4, k is 0.6, and radii 5 and 3
    // give 3.8 at the join; the extra 0.4 makes the boot slightly wider than the leg. Without
    // boots there is no part of that name.
    if (body.bootFraction > 0) {
      const float k = 1.0f - body.bootFraction;
      const Vec mid = knee + shinDir * (body.shin.length * s * k);
      const float rMid = body.shin.r0 + (body.shin.r1 - body.shin.r0) * k;
      AddCapsule(&out, std::string("shin") + prefix, knee, mid, body.shin.r0 * s, rMid * s, RampOf(body, "shin"),
                 shift, 2);
      AddCapsule(&out, std::string("boot") + prefix, mid, ankle, (rMid + 0.4f) * s, (body.shin.r1 + 0.4f) * s,
                 RampOf(body, "shoe"), shift, 2);
    } else {
      AddCapsule(&out, std::string("shin") + prefix, knee, ankle, body.shin.r0 * s, body.shin.r1 * s,
                 RampOf(body, "shin"), shift, 2);
    }
    // With footTurn 0 the foot stands at a right angle to the shin, so a vertical shin gives a
    // foot pointing to the front. It starts 1 behind the ankle to form a heel.
    const Vec footDir = Dir(turn(angles[1] + 90.0f + footTurn));
    AddCapsule(&out, std::string("foot") + prefix, ankle - footDir * (1.0f * s),
               ankle + footDir * ((body.footLength - body.footR) * s), body.footR * s, body.footR * 0.8f * s,
               RampOf(body, "foot"), shift, 2);
  };

  if (body.ponytail.length > 0) {
    const Vec root = headCentre - Dir(turn(180.0f - pose.torso - pose.head + 60.0f)) * (body.headR * 0.6f * s);
    const Vec tip = root + Dir(turn(pose.pony)) * (body.ponytail.length * s);
    AddCapsule(&out, "ponytail", root, tip, body.ponytail.r0 * s, body.ponytail.r1 * s, RampOf(body, "hair"), 0, 0);
  }
  // From here the order is back arm, back leg, front leg, torso, skirt, head, beard, front arm, so
  // nearer parts cover the farther ones. Moving a call changes what hides what.
  arm("b", pose.armBack, -1);
  leg("b", hipBack, pose.legBack, pose.footBack, -1);
  leg("f", hipFront, pose.legFront, pose.footFront, 0);
  AddCapsule(&out, "torso", hip, neckBase, body.torso.r0 * s, body.torso.r1 * s, RampOf(body, "torso"), 0, 1);
  // back() is the torso here, so this and the sash settings must stay ahead of the next part
  // added.
  out.parts.back().capRamp = RampOf(body, "thigh");
  if (body.sash) {
    out.parts.back().bandLo = -1.0f * s;
    out.parts.back().bandHi = 5.0f * s;
    out.parts.back().bandRamp = RampOf(body, "accent");
  }
  if (body.skirt.length > 0) {
    // The skirt hangs midway between the thighs: angles of -20 and 40 give 10.
    const float phi = (pose.legBack[0] + pose.legFront[0]) * 0.5f;
    const Vec top = hip + torsoDir * (3.0f * s);
    AddCapsule(&out, "skirt", top, top + Dir(turn(phi)) * (body.skirt.length * s), body.skirt.r0 * s,
               body.skirt.r1 * s, RampOf(body, "torso"), 0, 1);
  }
  Part head;
  head.name = "head";
  head.kind = PartKind::kHead;
  head.a = head.b = headCentre;
  head.r0 = head.r1 = body.headR * s;
  head.ramp = RampOf(body, "head");
  head.group = 1;
  head.up = headDir;
  // The up vector turned a quarter toward the front, as for across: up (0, -1) gives (1, 0). The
  // face stays right when the head tilts.
  head.fwd = {-headDir.y, headDir.x};
  out.parts.push_back(head);
  if (body.beard) {
    const Vec chin = headCentre - headDir * (body.headR * 0.75f * s) + head.fwd * (body.headR * 0.25f * s);
    AddCapsule(&out, "beard", chin, chin - headDir * (body.headR * 0.25f * s), body.headR * 0.42f * s,
               body.headR * 0.3f * s, RampOf(body, "hair"), 0, 1);
  }
  arm("f", pose.armFront, 0);
  return out;
}

// Distance from p to the part's core segment, the radius there and the
// closest point.
void Nearest(const Part& part, Vec p, float* distance, float* radius, Vec* closest) {
  const Vec ab = part.b - part.a;
  const float len2 = Dot(ab, ab);
  // t is the position along the core, held to 0..1 so that the ends become round caps. A
  // zero-length core takes t 0, which avoids dividing by zero and makes the part a circle of
  // radius r0.
  float t = len2 > 0 ? Dot(p - part.a, ab) / len2 : 0;
  t = std::clamp(t, 0.0f, 1.0f);
  *closest = part.a + ab * t;
  *radius = part.r0 + (part.r1 - part.r0) * t;
  const Vec d = p - *closest;
  *distance = std::sqrt(Dot(d, d));
}

// 0 deep shadow .. 3 highlight, for a point at offset n (in radii) from
// the core; the light comes from above and in front.
int Shade(Vec n) {
  // Treats the cross-section as a ball: nz is how far the surface bulges toward the viewer. The
  // middle gives light 0.58 and shade 2, a point 0.8 up gives about 0.92 and shade 3, and a point
  // 0.8 down falls below zero and gives 0. The clamp keeps the square root real at the rim.
  const float n2 = std::min(1.0f, Dot(n, n));
  const float nz = std::sqrt(1.0f - n2);
  const float lx = 0.38f, ly = -0.72f, lz = 0.58f;
  const float light = n.x * lx + n.y * ly + nz * lz;
  if (light > 0.78f) return 3;
  if (light > 0.42f) return 2;
  if (light > 0.05f) return 1;
  return 0;
}

// Uses the larger radius at both ends, so a tapered part gets a slightly roomy box. A negative
// margin shrinks it.
void PartBounds(const Part& part, float margin, float* x0, float* y0, float* x1, float* y1) {
  const float r = std::max(part.r0, part.r1) + margin;
  *x0 = std::min(part.a.x, part.b.x) - r;
  *x1 = std::max(part.a.x, part.b.x) + r;
  *y0 = std::min(part.a.y, part.b.y) - r;
  *y1 = std::max(part.a.y, part.b.y) + r;
}

// The material ramp of a head pixel, at (lx, ly) in head radii (ly < 0 up).
int HeadRamp(const GenBody& body, const Part& head, float lx, float ly) {
  int ramp = head.ramp;
  // Later tests win, so the headband covers the beard and the beard covers the hair. With a hair
  // cap and a headband, the point (0.2, -0.3) matches both and takes the accent colour.
  if (body.hairCap && ((ly < -0.2f && lx < 0.6f) || (lx < -0.3f && ly < 0.55f))) ramp = RampOf(body, "hair");
  if (body.beard && ly > 0.22f && lx > -0.4f) ramp = RampOf(body, "hair");
  if (body.headband && ly > -0.48f && ly < -0.2f) ramp = RampOf(body, "accent");
  return ramp;
}

void DrawPart(const GenBody& body, const Part& part, GenImage* image) {
  float x0, y0, x1, y1;
  // The margin leaves room for the one-pixel outline and for sampling at pixel centres.
  PartBounds(part, 1.5f, &x0, &y0, &x1, &y1);
  for (int iy = int(std::floor(y0)); iy <= int(std::ceil(y1)); ++iy) {
    for (int ix = int(std::floor(x0)); ix <= int(std::ceil(x1)); ++ix) {
      const Vec p = {ix + 0.5f, iy + 0.5f};
      float d, r;
      Vec q;
      Nearest(part, p, &d, &r, &q);
      if (d > r + 1.0f) continue;
      // The outline is a ring one pixel wide outside the radius. It is painted with its part, over
      // whatever came earlier, which keeps overlapping limbs apart.
      if (d > r) {
        image->SetRel(ix, iy, uint8_t(body.outline));
        continue;
      }
      const Vec n = r > 0 ? (p - q) * (1.0f / r) : Vec{};
      int ramp = part.ramp;
      if (part.bandRamp >= 0) {
        const Vec axis = part.b - part.a;
        // Distance in pixels from a along the core, negative behind it; the lower bound on the
        // length avoids a division by zero.
        const float along = Dot(p - part.a, axis) / std::sqrt(std::max(Dot(axis, axis), 1e-6f));
        if (along >= part.bandLo && along <= part.bandHi) ramp = part.bandRamp;
      }
      if (part.capRamp >= 0) {
        const Vec axis = part.b - part.a;
        // Pixels behind the first end form its round cap. This test follows the band's, so the cap
        // colour wins where both match.
        if (Dot(p - part.a, axis) < 0) ramp = part.capRamp;
      }
      if (part.kind == PartKind::kHead) {
        const Vec rel = p - part.a;
        // Measures the pixel along the head's own axes in radii; the minus makes up negative, as
        // HeadRamp expects.
        ramp = HeadRamp(body, part, Dot(rel, part.fwd) / r, -Dot(rel, part.up) / r);
      }
      // Clamped after the shift so that the index stays inside the ramp's four entries: ramp 40,
      // shade 2 and shift -1 give 41, while shade 0 stays at 40.
      const int shade = std::clamp(Shade(n) + part.shadeShift, 0, 3);
      image->SetRel(ix, iy, uint8_t(ramp + shade));
    }
  }
  if (part.kind == PartKind::kHead) {
    const float r = part.r0;
    // The eye comes after the fill so that it stays visible: a dark pixel half a radius to the
    // front, then a light one a pixel behind it. These are single pixels at whatever scale.
    const Vec eye = part.a + part.fwd * (r * 0.5f) + part.up * (r * 0.08f);
    const int ex = int(std::floor(eye.x)), ey = int(std::floor(eye.y));
    image->SetRel(ex, ey, uint8_t(body.eyeDark));
    const Vec back = eye - part.fwd * 1.0f;
    image->SetRel(int(std::floor(back.x)), int(std::floor(back.y)), uint8_t(body.eyeLight));
    if (!body.hairCap) {  // a heavy brow on a bare head
      // Half-pixel steps avoid gaps in the brow when the head is tilted and the points round to
      // different rows.
      for (float k = -1.5f; k <= 1.5f; k += 0.5f) {
        const Vec b = eye + part.up * 1.6f + part.fwd * k;
        image->SetRel(int(std::floor(b.x)), int(std::floor(b.y)), uint8_t(RampOf(body, "hair")));
      }
    }
  }
}

// y grows downward, so the lowest point is the largest y.
float LowestPoint(const Layout& layout) {
  float lowest = -1e9f;
  // A tapered capsule reaches lowest at one of its two ends; the outline
  // adds one pixel.
  for (const Part& p : layout.parts) lowest = std::max({lowest, p.a.y + p.r0 + 1.0f, p.b.y + p.r1 + 1.0f});
  return lowest;
}

Layout Place(const GenBody& body, const GenPose& pose) {
  if (!pose.ground) return LayOut(body, pose, {pose.x, -pose.y});
  const Layout trial = LayOut(body, pose, {pose.x, 0});
  return LayOut(body, pose, {pose.x, -LowestPoint(trial)});
}

// The smallest box around the parts, rounded to whole pixels. The list must not be empty, or the
// starting extremes would come back as the box, so callers check first.
GenBox BoxOf(const std::vector<const Part*>& parts, float margin) {
  float bx0 = 1e9f, by0 = 1e9f, bx1 = -1e9f, by1 = -1e9f;
  for (const Part* p : parts) {
    float x0, y0, x1, y1;
    PartBounds(*p, margin, &x0, &y0, &x1, &y1);
    bx0 = std::min(bx0, x0);
    by0 = std::min(by0, y0);
    bx1 = std::max(bx1, x1);
    by1 = std::max(by1, y1);
  }
  return {int(std::lround(bx0)), int(std::lround(by0)), int(std::lround(bx1)), int(std::lround(by1))};
}

bool Number(const std::string& text, float* out) {
  char* end = nullptr;
  const float v = std::strtof(text.c_str(), &end);
  // Rejects empty text, trailing characters, infinities and NaN.
  if (end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// "a, b, c" into up to n floats; the count read.
int Numbers(const std::string& text, float* out, int n) {
  std::stringstream in(text);
  std::string item;
  int k = 0;
  while (k < n && std::getline(in, item, ',')) {
    // An item of blanks becomes empty here, and Number then refuses it. One bad item makes the
    // whole result -1, which matches no expected count.
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t\r") + 1);
    if (!Number(item, &out[k])) return -1;
    ++k;
  }
  return k;
}

}  // namespace

// Keys overwrite the body in place, so those not given keep their earlier values, and a failure
// leaves the lines before it applied.
bool GenBodyParse(const std::string& text, GenBody* body, std::string* error) {
  for (const ToolLine& line : ToolTextLines(text)) {
    auto fail = [&](const std::string& why) {
      *error = "line " + std::to_string(line.number) + ": " + why;
      return false;
    };
    std::string key, value;
    if (!ToolKeyValue(line.text, &key, &value)) return fail("expected key = value");
    float v[3] = {0, 0, 0};
    auto segment = [&](GenSegment* seg) {
      if (Numbers(value, v, 3) != 3) return fail("expected length, start radius, end radius");
      *seg = {v[0], v[1], v[2]};
      return true;
    };
    auto single = [&](float* out) {
      if (Numbers(value, v, 1) != 1) return fail("expected a number");
      *out = v[0];
      return true;
    };
    auto flag = [&](bool* out) {
      if (value != "0" && value != "1") return fail("expected 0 or 1");
      *out = value == "1";
      return true;
    };
    bool ok = true;
    if (key == "head") ok = single(&body->headR);
    else if (key == "neck") ok = single(&body->neck);
    else if (key == "shoulder") ok = single(&body->shoulderDrop);
    else if (key == "hipwidth") ok = single(&body->hipWidth);
    else if (key == "torso") ok = segment(&body->torso);
    else if (key == "upperarm") ok = segment(&body->upperArm);
    else if (key == "forearm") ok = segment(&body->foreArm);
    else if (key == "thigh") ok = segment(&body->thigh);
    else if (key == "shin") ok = segment(&body->shin);
    else if (key == "ponytail") ok = segment(&body->ponytail);
    else if (key == "skirt") ok = segment(&body->skirt);
    else if (key == "fist") ok = single(&body->fistR);
    else if (key == "foot") {
      if (Numbers(value, v, 2) != 2) return fail("expected length, radius");
      body->footLength = v[0];
      body->footR = v[1];
    } else if (key == "boots") ok = single(&body->bootFraction);
    else if (key == "haircap") ok = flag(&body->hairCap);
    else if (key == "beard") ok = flag(&body->beard);
    else if (key == "sash") ok = flag(&body->sash);
    else if (key == "headband") ok = flag(&body->headband);
    else if (key == "outline" || key == "eye.dark" || key == "eye.light") {
      float n;
      // single runs first, so n is compared after it has been set.
      if (!single(&n) || n < 1 || n > 255) return fail("expected a palette index");
      (key == "outline" ? body->outline : key == "eye.dark" ? body->eyeDark : body->eyeLight) = int(n);
    } else if (key.rfind("material.", 0) == 0) {
      float n;
      // The upper limit keeps all four shades within a byte: 252 + 3 is 255.
      if (!single(&n) || n < 4 || n > 252) return fail("expected the first palette index of a ramp of four");
      body->materials[key.substr(9)] = int(n);
    } else if (key.rfind("part.", 0) == 0) {
      body->parts[key.substr(5)] = value;
    } else {
      return fail("unknown key " + key);
    }
    if (!ok) return false;
  }
  // Checked after the last line, so a part may name a material that is defined further down.
  for (const auto& [part, material] : body->parts) {
    if (!body->materials.count(material)) {
      *error = "part " + part + " names the unknown material " + material;
      return false;
    }
  }
  return true;
}

// Changes the pose in place, word by word: missing keys keep their values, which is how a pose
// builds on a base, and a repeated key takes the last value given. Words before a bad one stay
// applied.
bool GenPoseApply(const std::vector<std::string>& words, GenPose* pose, std::string* error) {
  for (const std::string& word : words) {
    const size_t eq = word.find('=');
    if (eq == std::string::npos) {
      *error = "expected key=value, not " + word;
      return false;
    }
    const std::string key = word.substr(0, eq), value = word.substr(eq + 1);
    float v[2] = {0, 0};
    // Asking for two lets the count tell the forms apart: "x=3,4" gives 2 and is refused for a
    // single-number key. Words such as "ground" give -1, which the textual keys ignore.
    const int n = Numbers(value, v, 2);
    auto pair = [&](float* out) {
      if (n != 2) return false;
      out[0] = v[0];
      out[1] = v[1];
      return true;
    };
    bool ok = true;
    if (key == "y" && value == "ground") pose->ground = true;
    else if (key == "y") ok = n == 1 && (pose->y = v[0], pose->ground = false, true);
    else if (key == "x") ok = n == 1 && (pose->x = v[0], true);
    else if (key == "rot") ok = n == 1 && (pose->rot = v[0], true);
    else if (key == "t") ok = n == 1 && (pose->torso = v[0], true);
    else if (key == "h") ok = n == 1 && (pose->head = v[0], true);
    else if (key == "ab") ok = pair(pose->armBack);
    else if (key == "af") ok = pair(pose->armFront);
    else if (key == "lb") ok = pair(pose->legBack);
    else if (key == "lf") ok = pair(pose->legFront);
    else if (key == "ftb") ok = n == 1 && (pose->footBack = v[0], true);
    else if (key == "ftf") ok = n == 1 && (pose->footFront = v[0], true);
    else if (key == "pony") ok = n == 1 && (pose->pony = v[0], true);
    else if (key == "scale") ok = n == 1 && v[0] > 0 && (pose->scale = v[0], true);
    else if (key == "hit") {
      // Replaces the base's list instead of adding to it; "hit=" with nothing after it leaves no
      // hits.
      pose->hits.clear();
      std::stringstream in(value);
      for (std::string limb; std::getline(in, limb, ',');) pose->hits.push_back(limb);
    } else {
      *error = "unknown pose key " + key;
      return false;
    }
    if (!ok) {
      *error = "bad value in " + word;
      return false;
    }
  }
  return true;
}

void GenRigDraw(const GenBody& body, const GenPose& pose, GenImage* image) {
  const Layout layout = Place(body, pose);
  for (const Part& part : layout.parts) DrawPart(body, part, image);
}

// Lays the pose out afresh, with boxes in the same axis-relative units as the parts. hurt gets the
// upper body first, then the legs; forearms, fists and ponytail are in neither. attack gets at
// most one box per entry in hits, in that order.
void GenRigBoxes(const GenBody& body, const GenPose& pose, std::vector<GenBox>* hurt, std::vector<GenBox>* attack) {
  const Layout layout = Place(body, pose);
  // These point into layout.parts, which must not change while they are in use.
  std::vector<const Part*> upper, legs;
  for (const Part& p : layout.parts) {
    if (p.group == 1) upper.push_back(&p);
    if (p.group == 2) legs.push_back(&p);
  }
  hurt->clear();
  attack->clear();
  // Half a pixel is trimmed from the hurt boxes, while the attack boxes below grow by one to take
  // in the outline.
  if (!upper.empty()) hurt->push_back(BoxOf(upper, -0.5f));
  if (!legs.empty()) hurt->push_back(BoxOf(legs, -0.5f));
  for (const std::string& limb : pose.hits) {
    std::vector<const Part*> parts;
    auto add = [&](const std::string& name) {
      for (const Part& p : layout.parts) {
        if (p.name == name) parts.push_back(&p);
      }
    };
    // The last letter picks the side: "fistf" becomes "fist" + "f".
    if (limb == "fistf" || limb == "fistb") add("fist" + limb.substr(4));
    if (limb == "armf" || limb == "armb") {
      // Forearm and fist share one list, so the arm yields a single box around both.
      add("forearm" + limb.substr(3));
      add("fist" + limb.substr(3));
    }
    if (limb == "footf" || limb == "footb") {
      add("foot" + limb.substr(4));
      // Without boots no part has this name, and add then finds nothing.
      add("boot" + limb.substr(4));
    }
    if (limb == "legf" || limb == "legb") {
      add("shin" + limb.substr(3));
      add("boot" + limb.substr(3));
      add("foot" + limb.substr(3));
    }
    if (limb == "head") add("head");
    if (limb == "body") add("torso");
    // A name that matches no part gives no box.
    if (!parts.empty()) attack->push_back(BoxOf(parts, 1.0f));
  }
}
