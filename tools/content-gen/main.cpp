// tarox-content-gen: draws the demo content's pictures and packs it.
//
//   sprites OUT.sff PLAN          the sprite archive of a sprite plan
//   boxes PLAN                    suggested collision boxes of every pose
//   preview OUT.png PLAN [FIRST [COUNT]]  pictures of a plan side by side
//   zip OUT.zip FILE...           files at the root of a zip archive
//   table OUT SFF AIR             the sprite plan as built (sprite-table.h)
//   sheet OUT.pcx OUT.png ITEM... contact sheet of built content (gen-sheet.h)
//   glyphs OUT.txt STYLE          a glyph description for tarox-pack fnt
//                                 drawn in a style (gen-glyphs.h)
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gen-glyphs.h"
#include "gen-plan.h"
#include "gen-png.h"
#include "gen-sheet.h"
#include "gen-zip.h"
#include "lib/anim-lib.h"
#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "spr-write.h"
#include "sprite-table.h"
#include "tool-io.h"

namespace {

int Fail(const std::string& what) {
  std::fprintf(stderr, "tarox-content-gen: %s\n", what.c_str());
  return 1;
}

bool DrawAll(const GenPlan& plan, std::vector<GenImage>* images, std::string* error) {
  for (const GenSpriteEntry& e : plan.sprites) {
    GenImage image;
    if (!GenPlanDraw(plan, e, &image, error)) {
      *error = "line " + std::to_string(e.line) + " (" + std::to_string(e.group) + "," + std::to_string(e.image) +
               "): " + *error;
      return false;
    }
    images->push_back(std::move(image));
  }
  return true;
}

int Sprites(const std::string& out, const std::string& planPath) {
  GenPlan plan;
  std::string error;
  if (!GenPlanLoad(planPath, &plan, &error)) return Fail(error);
  if (plan.sprites.empty()) return Fail(planPath + ": no sprites");
  std::vector<GenImage> images;
  if (!DrawAll(plan, &images, &error)) return Fail(planPath + " " + error);
  std::vector<SprImage> list;
  for (size_t i = 0; i < images.size(); ++i) {
    const GenSpriteEntry& e = plan.sprites[i];
    const GenImage& im = images[i];
    // One palette for the whole archive: the first image carries it and
    // every later one shares it, so a palette change recolours them all.
    list.push_back(SprImageFromPixels(e.group, e.image, im.axisX, im.axisY, im.width, im.height, im.pixels.data(),
                                      plan.palette, i > 0));
  }
  if (!ToolFileWrite(out, SprWrite(list))) return Fail("cannot write " + out);
  return 0;
}

int Boxes(const std::string& planPath) {
  GenPlan plan;
  std::string error;
  if (!GenPlanLoad(planPath, &plan, &error)) return Fail(error);
  for (const GenSpriteEntry& e : plan.sprites) {
    GenPose pose;
    error.clear();
    if (e.drawer != "pose" || !GenPlanPose(plan, e, &pose, &error)) {
      if (!error.empty()) return Fail(error);
      continue;
    }
    std::vector<GenBox> hurt, attack;
    GenRigBoxes(plan.body, pose, &hurt, &attack);
    std::printf("%d %d", e.group, e.image);
    for (const GenBox& b : hurt) std::printf(" h %d %d %d %d", b.x1, b.y1, b.x2, b.y2);
    for (const GenBox& b : attack) std::printf(" a %d %d %d %d", b.x1, b.y1, b.x2, b.y2);
    std::printf("\n");
  }
  return 0;
}

int Preview(const std::string& out, const std::string& planPath, size_t first, size_t count) {
  GenPlan plan;
  std::string error;
  if (!GenPlanLoad(planPath, &plan, &error)) return Fail(error);
  std::vector<GenImage> images;
  if (!DrawAll(plan, &images, &error)) return Fail(planPath + " " + error);
  if (first >= images.size()) return Fail("no sprites from there");
  images.erase(images.begin(), images.begin() + long(first));
  if (images.size() > count) images.resize(count);
  // Cells fit the largest picture (figures get the usual 120 pixels).
  int cell = 120;
  for (const GenImage& im : images) cell = std::max(cell, std::max(im.width, im.height) + 8);
  const int zoom = cell > 120 ? 1 : 2, columns = cell > 120 ? std::max(1, 1200 / cell) : 6;
  const int rows = int((images.size() + columns - 1) / columns);
  const int width = cell * columns * zoom, height = cell * rows * zoom;
  std::vector<uint8_t> rgb(size_t(width) * height * 3, 96);
  for (size_t i = 0; i < images.size(); ++i) {
    const GenImage& im = images[i];
    const bool scenery = cell > 120;  // scenery is placed by its corner, figures stand on a floor line
    const int ox = int(i % columns) * cell + (scenery ? 4 : cell / 2 - im.axisX);
    const int oy = int(i / columns) * cell + (scenery ? 4 : cell - 12 - im.axisY);
    for (int y = 0; y < im.height; ++y) {
      for (int x = 0; x < im.width; ++x) {
        const uint8_t v = im.At(x, y);
        if (!v) continue;
        for (int zy = 0; zy < zoom; ++zy) {
          for (int zx = 0; zx < zoom; ++zx) {
            const int px = (ox + x) * zoom + zx, py = (oy + y) * zoom + zy;
            if (px < 0 || py < 0 || px >= width || py >= height) continue;
            for (int k = 0; k < 3; ++k) rgb[(size_t(py) * width + px) * 3 + k] = plan.palette[v * 3 + k];
          }
        }
      }
    }
  }
  if (!GenPngWrite(out, width, height, rgb)) return Fail("cannot write " + out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> a(argv + 1, argv + argc);
  if (a.size() == 3 && a[0] == "sprites") return Sprites(a[1], a[2]);
  if (a.size() == 2 && a[0] == "boxes") return Boxes(a[1]);
  if (a.size() >= 3 && a.size() <= 5 && a[0] == "preview") {
    const size_t first = a.size() > 3 ? std::stoul(a[3]) : 0;
    const size_t count = a.size() > 4 ? std::stoul(a[4]) : 100000;
    return Preview(a[1], a[2], first, count);
  }
  if (a.size() >= 3 && a[0] == "zip") {
    std::string error;
    if (!GenZipWrite(a[1], {a.begin() + 2, a.end()}, &error)) return Fail(error);
    return 0;
  }
  if (a.size() == 4 && a[0] == "table") {
    SprArchive* sprites = SprReadFile(a[2].c_str());
    AnimSet* anims = AnimLoad(a[3].c_str());
    int rc = 0;
    if (!sprites || !anims) {
      rc = Fail("cannot read " + (sprites ? a[3] : a[2]));
    } else {
      const std::string text = SpriteTableText(sprites, anims);
      if (!ToolFileWrite(a[1], ToolBytes(text.begin(), text.end()))) rc = Fail("cannot write " + a[1]);
    }
    AnimFree(anims);
    SprArchiveFree(sprites);
    return rc;
  }
  if (a.size() >= 4 && a[0] == "sheet") {
    std::string error;
    if (!GenSheetWrite(a[1], a[2], {a.begin() + 3, a.end()}, &error)) return Fail(error);
    return 0;
  }
  if (a.size() == 3 && a[0] == "glyphs") {
    std::string text, error;
    if (!GenGlyphsDescribe(a[2], &text, &error)) return Fail(error);
    if (!ToolFileWrite(a[1], ToolBytes(text.begin(), text.end()))) return Fail("cannot write " + a[1]);
    return 0;
  }
  std::fprintf(stderr,
               "usage: tarox-content-gen sprites OUT.sff PLAN\n"
               "       tarox-content-gen boxes PLAN\n"
               "       tarox-content-gen preview OUT.png PLAN [FIRST [COUNT]]\n"
               "       tarox-content-gen zip OUT.zip FILE...\n"
               "       tarox-content-gen table OUT SFF AIR\n"
               "       tarox-content-gen sheet OUT.pcx OUT.png ITEM...\n"
               "       tarox-content-gen glyphs OUT.txt STYLE\n");
  return 2;
}
