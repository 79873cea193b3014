/*
 * Builds sprite archives and stage definitions in memory, with contents a test can work out for
 * itself. Pixels and expected colours share one formula: Channel fills the palette stored with
 * each image and also feeds BgTestColour. Stage definitions are ordered lists of groups, which
 * StageWithout and StageWith copy and alter.
 */
#include "support/stage-fixture.h"

#include "lib/pal-lib.h"
#include "spr-write.h"

namespace {

// Index i: red 8i, green 255 - 4i, blue 97i (mod 256); index 0 black.
uint8_t Channel(int index, int c) {
  // Index 40 gives red 320 & 255 = 64, green 255 - 160 = 95 and blue 3880 & 255 = 40. The mask
  // also wraps green once it falls below zero: index 64 gives -1, which becomes 255.
  const int v[3] = {(8 * index) & 255, (255 - 4 * index) & 255, (97 * index) & 255};
  return index == 0 ? 0 : static_cast<uint8_t>(v[c]);
}

ToolPalette Palette() {
  ToolPalette pal{};
  for (int i = 0; i < 256; ++i) {
    for (int c = 0; c < 3; ++c) pal[i * 3 + c] = Channel(i, c);
  }
  return pal;
}

template <class Fn>
SprImage Image(int group, int image, int axisX, int axisY, int w, int h, Fn index) {
  // Pixels lie row by row from the top, without padding, so pixel (x, y) is at y * w + x.
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) pixels[y * w + x] = static_cast<uint8_t>(index(x, y));
  }
  return SprImageFromPixels(group, image, axisX, axisY, w, h, pixels.data(), Palette());
}

}  // namespace

ToolBytes BgTestArchive() {
  std::vector<SprImage> images;
  images.push_back(Image(0, 0, 0, 0, 8, 4, [](int, int) { return 1; }));
  images.push_back(Image(0, 1, 4, 0, 8, 4, [](int x, int) { return 2 + x; }));
  images.push_back(Image(1, 0, 2, 0, 4, 2, [](int x, int y) { return 10 + 4 * y + x; }));
  images.push_back(Image(1, 1, 2, 0, 4, 1, [](int x, int) { return 20 + x; }));
  for (int n = 0; n < 3; ++n) images.push_back(Image(2, n, 0, 0, 1, 1, [n](int, int) { return 30 + n; }));
  images.push_back(Image(3, 0, -4, 0, 8, 4, [](int, int) { return 40; }));
  images.push_back(Image(4, 0, 0, 0, 4, 4, [](int x, int y) { return (x + y) % 2 ? 0 : 50; }));
  return SprWrite(images);
}

uint16_t BgTestColour(int index) { return PalPack565(Channel(index, 0), Channel(index, 1), Channel(index, 2)); }

StageGroups StageMinimal() {
  return {
      {"Camera", ""},
      {"PlayerInfo",
       "p1startx = -70\np1starty = 0\np1startz = 0\np1facing = 1\np2startx = 70\np2starty = 0\np2startz = 0\n"
       "p2facing = -1\nleftbound = -1000\nrightbound = 1000\ntopbound = 0\nbotbound = 0"},
      {"Scaling", "topz = 0\nbotz = 50\ntopscale = 1\nbotscale = 1.2"},
      {"Bound", "screenleft = 15\nscreenright = 15"},
      {"StageInfo", ""},
      {"BGdef", "spr = pic.sff"},
      {"BG Solid", "type = normal\nspriteno = 0,0"},
  };
}

// Works on its own copy and drops the first group of that name; an unknown name returns the list
// unchanged.
StageGroups StageWithout(StageGroups groups, const std::string& name) {
  for (auto it = groups.begin(); it != groups.end(); ++it) {
    if (it->name == name) {
      groups.erase(it);
      break;
    }
  }
  return groups;
}

// Replaces the whole body, so keys to be kept must be given again. The group stays in its place,
// while a new name goes to the end, which puts an added layer after "BG Solid".
StageGroups StageWith(StageGroups groups, const std::string& name, const std::string& body) {
  for (StageGroup& g : groups) {
    if (g.name == name) {
      g.body = body;
      return groups;
    }
  }
  groups.push_back({name, body});
  return groups;
}
