// Painting helpers for the scenery and screen drawers: named colour ramps
// of a sprite plan, shading with ordered dithering (so a ramp of a few
// entries gives a smooth gradient), filled shapes with an outline,
// repeatable noise that tiles, and the "key=value" arguments of a drawer.
//
// Coordinates here are plain pixels of the image (0, 0 its top left), not
// relative to the axis.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "gen-image.h"

// Palette entries first .. first + count - 1, darkest first.
struct GenRamp {
  int first = 0;
  int count = 0;
};
using GenRamps = std::map<std::string, GenRamp>;

// A plan line "ramp NAME FIRST COUNT R,G,B R,G,B ...": the key colours are
// spread evenly over the entries and the entries between them blended.
// Fills the palette (768 bytes) and adds the ramp; false with a message.
bool GenRampParse(const std::vector<std::string>& words, uint8_t* palette, GenRamps* ramps, std::string* error);

// A drawer's arguments: words "key=value"; a word without '=' is kept as
// a flag with the value "1", and in order among the plain words.
class GenArgs {
 public:
  bool Parse(const std::vector<std::string>& words, std::string* error);
  bool Has(const std::string& key) const { return values_.count(key) > 0; }
  const std::vector<std::string>& Plain() const { return plain_; }
  float Num(const std::string& key, float fallback) const;
  int Int(const std::string& key, int fallback) const;
  std::string Text(const std::string& key, const std::string& fallback) const;
  // The ramp named by the value of key (or fallback); false with a message.
  bool Ramp(const GenRamps& ramps, const std::string& key, const std::string& fallback, GenRamp* out,
            std::string* error) const;

 private:
  std::map<std::string, std::string> values_;
  std::vector<std::string> plain_;
};

// A small repeatable hash for texture and scatter.
uint32_t GenHash(uint32_t a, uint32_t b);
// The ordered-dither threshold of pixel (x, y), in (0, 1): a shade's
// fraction above it rounds up to the next entry.
float GenDither(int x, int y);
// Smooth value noise in 0..1 that repeats every `period` units of x.
float GenNoise1(float x, int period, uint32_t seed);
// The same over a plane, repeating every periodX units of x.
float GenNoise2(float x, float y, int periodX, uint32_t seed);
// Several octaves of GenNoise1 (each twice the frequency, half the weight).
float GenFbm1(float x, int period, uint32_t seed, int octaves);
float GenFbm2(float x, float y, int periodX, uint32_t seed, int octaves);

struct GenPaint {
  GenImage* image;

  // The entry of shade t (0 darkest .. 1 lightest) at pixel (x, y), dithered.
  static uint8_t Shade(const GenRamp& ramp, float t, int x, int y);
  void Put(int x, int y, const GenRamp& ramp, float t) { image->Set(x, y, Shade(ramp, t, x, y)); }
  // Every pixel of the box x0..x1, y0..y1 (inclusive) for which shade(x, y)
  // gives 0..1 is painted from the ramp; negative means outside. With an
  // outline index, outside pixels next to the shape (8 neighbours) get it.
  void Fill(int x0, int y0, int x1, int y1, const GenRamp& ramp, const std::function<float(float, float)>& shade,
            int outline = -1);
  // A capsule (a segment with round ends) of radius r shaded by shade(x, y, d)
  // where d is 0 on the axis and 1 at the rim.
  void Capsule(float ax, float ay, float bx, float by, float r, const GenRamp& ramp,
               const std::function<float(float, float, float)>& shade, int outline = -1);
};

// Distance from (px, py) to the segment a-b.
float GenSegmentDistance(float px, float py, float ax, float ay, float bx, float by);
