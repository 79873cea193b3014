/*
 * Reads a line-based plan into a palette, a body, ramps, named poses and a sprite list, then turns
 * one sprite entry at a time into a picture. Loading runs top to bottom and stops at the first bad
 * line, so a ramp must follow its palette and a pose its base. Drawing splits by drawer: scenery,
 * screen and art pieces are painted straight into an image of the entry's size, while poses,
 * effects and portraits go onto a larger scratch canvas that is cut down afterwards.
 */
#include "gen-plan.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "gen-art.h"
#include "gen-effects.h"
#include "gen-land.h"
#include "gen-screen.h"
#include "text-picture.h"
#include "tool-io.h"

namespace {

constexpr int kCanvasSide = 480;  // big enough for any pose, axis in the middle

bool ReadText(const std::string& path, std::string* text, std::string* error) {
  ToolBytes bytes;
  if (!ToolFileRead(path, &bytes)) {
    *error = "cannot read " + path;
    return false;
  }
  text->assign(bytes.begin(), bytes.end());
  return true;
}

// Strict reading: "12a" and an empty word fail, and the 16-bit limits also reject the value strtol
// clamps to on overflow. out is untouched on failure.
bool Int(const std::string& s, int* out) {
  char* end = nullptr;
  const long v = std::strtol(s.c_str(), &end, 10);
  if (end == s.c_str() || *end != '\0' || v < -32768 || v > 32767) return false;
  *out = int(v);
  return true;
}

// Writes to the entry after both words pass, so a failed parse leaves it unsized. "64x80" with
// "32,75" gives width 64, height 80 and an axis at 32,75. The sides must be 1 to 1024; the axis
// has no such range and may lie outside the picture.
bool ParseSize(const std::string& size, const std::string& axis, GenSpriteEntry* e) {
  int w, h, ax, ay;
  char c1, c2;
  if (std::sscanf(size.c_str(), "%d%c%d", &w, &c1, &h) != 3 || c1 != 'x') return false;
  if (std::sscanf(axis.c_str(), "%d%c%d", &ax, &c2, &ay) != 3 || c2 != ',') return false;
  if (w < 1 || h < 1 || w > 1024 || h > 1024) return false;
  e->sized = true;
  e->width = w;
  e->height = h;
  e->axisX = ax;
  e->axisY = ay;
  return true;
}

// Fills empty pixels of a portrait with a soft vertical gradient.
void Backdrop(const GenBody& body, GenImage* image) {
  // A body without this material gets no gradient, and the portrait keeps its empty pixels.
  auto m = body.materials.find("backdrop");
  if (m == body.materials.end()) return;
  for (int y = 0; y < image->height; ++y) {
    // Counts down the ramp's four shades, lightest at the top: at height 120, rows 0 to 29 give 3,
    // rows 30 to 59 give 2 and rows 90 to 119 give 0.
    const int shade = 3 - (y * 4) / image->height;
    for (int x = 0; x < image->width; ++x) {
      if (!image->At(x, y)) image->Set(x, y, uint8_t(m->second + shade));
    }
  }
}

}  // namespace

bool GenPlanLoad(const std::string& path, GenPlan* plan, std::string* error) {
  *plan = GenPlan{};
  plan->folder = ToolFolderOf(path);
  std::string text;
  if (!ReadText(path, &text, error)) return false;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  bool havePalette = false;
  auto fail = [&](const std::string& why) {
    *error = path + " line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, line)) {
    ++lineNo;
    // Without a ';' find returns npos, and substr then keeps the whole line.
    line = line.substr(0, line.find(';'));
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    if (w[0] == "body" && w.size() == 2) {
      std::string bodyText, why;
      if (!ReadText(plan->folder + w[1], &bodyText, error)) return false;
      // The parse writes into the body already in the plan, so a second body file overrides just
      // the keys it names.
      if (!GenBodyParse(bodyText, &plan->body, &why)) return fail(w[1] + ": " + why);
    } else if (w[0] == "palette" && w.size() == 2) {
      TextPicture legend;
      std::string why;
      if (!TextPictureLoad(plan->folder + w[1], &legend, &why, false)) return fail(why);
      plan->palette = legend.palette;
      havePalette = true;
    } else if (w[0] == "ramp") {
      std::string why;
      if (!havePalette) return fail("a ramp needs the palette before it");
      if (!GenRampParse(w, plan->palette.data(), &plan->ramps, &why)) return fail(why);
    } else if (w[0] == "pose" && w.size() >= 2) {
      GenPose pose;
      size_t first = 2;
      if (w.size() >= 4 && w[2] == ":") {
        auto base = plan->poses.find(w[3]);
        if (base == plan->poses.end()) return fail("unknown base pose " + w[3]);
        // A copy: the words applied below change this pose and leave the base as it was.
        pose = base->second;
        first = 4;
      }
      std::string why;
      if (!GenPoseApply({w.begin() + long(first), w.end()}, &pose, &why)) return fail(why);
      // emplace does not replace an existing name, so its false result reveals a repeated pose.
      if (!plan->poses.emplace(w[1], pose).second) return fail("pose " + w[1] + " given twice");
    } else if (w[0] == "sprite" && w.size() >= 4) {
      GenSpriteEntry e;
      e.line = lineNo;
      if (!Int(w[1], &e.group) || !Int(w[2], &e.image)) return fail("bad group or image number");
      size_t next = 3;
      // The optional size is told from a drawer by its 'x'. A sized entry has at least six words:
      // sprite, group, image, size, axis and drawer.
      if (w[3].find('x') != std::string::npos && w.size() >= 6) {
        if (!ParseSize(w[3], w[4], &e)) return fail("bad size WxH AX,AY");
        next = 5;
      }
      e.drawer = w[next];
      e.args.assign(w.begin() + long(next) + 1, w.end());
      for (const GenSpriteEntry& other : plan->sprites) {
        if (other.group == e.group && other.image == e.image) return fail("sprite given twice");
      }
      plan->sprites.push_back(e);
    } else {
      // A known directive with the wrong number of words also ends here, since the tests above
      // include the count.
      return fail("unknown directive " + w[0]);
    }
  }
  if (!havePalette) {
    *error = path + ": no palette";
    return false;
  }
  return true;
}

// False comes in two forms: another drawer or a missing name leaves error untouched, while an
// unknown pose or a bad change fills it. A portrait's further words are not applied here, because
// they begin with its width and height; GenPlanDraw applies the rest.
bool GenPlanPose(const GenPlan& plan, const GenSpriteEntry& entry, GenPose* pose, std::string* error) {
  if ((entry.drawer != "pose" && entry.drawer != "portrait") || entry.args.empty()) return false;
  auto found = plan.poses.find(entry.args[0]);
  if (found == plan.poses.end()) {
    *error = "unknown pose " + entry.args[0];
    return false;
  }
  *pose = found->second;
  if (entry.drawer == "pose") return GenPoseApply({entry.args.begin() + 1, entry.args.end()}, pose, error);
  return true;
}

bool GenPlanDraw(const GenPlan& plan, const GenSpriteEntry& entry, GenImage* out, std::string* error) {
  const bool land = entry.drawer == "land" || entry.drawer == "screen";
  if (land || GenArtKnown(entry.drawer)) {
    // The scenery and screen drawers take a kind first; the screen art
    // takes its plain words itself.
    if (!entry.sized || (land && entry.args.empty())) {
      *error = entry.drawer + (land ? " needs a size, an axis and a kind" : " needs a size WxH AX,AY");
      return false;
    }
    GenArgs args;
    if (!args.Parse({entry.args.begin() + (land ? 1 : 0), entry.args.end()}, error)) return false;
    *out = GenImage(entry.width, entry.height, entry.axisX, entry.axisY);
    if (entry.drawer == "land") return GenLandDraw(entry.args[0], args, plan.ramps, out, error);
    if (entry.drawer == "screen") return GenScreenDraw(entry.args[0], args, plan.ramps, out, error);
    return GenArtDraw(entry.drawer, args, plan.ramps, plan.folder, out, error);
  }
  // The axis is at 240,360, half way across and three quarters down, so a standing figure has more
  // room above it than below.
  GenImage canvas(kCanvasSide, kCanvasSide, kCanvasSide / 2, kCanvasSide * 3 / 4);
  if (entry.drawer == "pose") {
    GenPose pose;
    if (!GenPlanPose(plan, entry, &pose, error)) {
      // GenPlanPose sets no message for a missing name, so an empty one identifies that case.
      if (error->empty()) *error = "pose needs a name";
      return false;
    }
    GenRigDraw(plan.body, pose, &canvas);
  } else if (entry.drawer == "effect") {
    if (entry.args.empty()) {
      *error = "effect needs a kind";
      return false;
    }
    if (!GenEffectDraw(entry.args[0], {entry.args.begin() + 1, entry.args.end()}, plan.body, &canvas, error)) {
      return false;
    }
  } else if (entry.drawer == "portrait") {
    GenPose pose;
    int w = 0, h = 0;
    if (entry.args.size() < 3 || !Int(entry.args[1], &w) || !Int(entry.args[2], &h) || w < 8 || h < 8) {
      *error = "portrait needs a pose, a width and a height";
      return false;
    }
    if (!GenPlanPose(plan, entry, &pose, error)) return false;
    if (!GenPoseApply({entry.args.begin() + 3, entry.args.end()}, &pose, error)) return false;
    GenRigDraw(plan.body, pose, &canvas);
    int x0, y0, x1, y1;
    if (!GenImageBounds(canvas, &x0, &y0, &x1, &y1)) {
      *error = "portrait pose draws nothing";
      return false;
    }
    // Centres the window on the pose's x, shifted 2 to the right: with x 0 and w 100 it spans 192
    // to 291. The top is two rows above the highest drawn pixel, so h decides how far down the
    // figure shows.
    const int left = canvas.axisX + int(pose.x) - w / 2 + 2;
    *out = GenImageCrop(canvas, left, y0 - 2, left + w - 1, y0 - 2 + h - 1);
    out->axisX = 0;
    out->axisY = 0;
    // Runs after the crop so that the gradient spans the portrait's own height, not the canvas.
    Backdrop(plan.body, out);
    return true;
  } else {
    *error = "unknown drawer " + entry.drawer;
    return false;
  }
  int x0, y0, x1, y1;
  if (!GenImageBounds(canvas, &x0, &y0, &x1, &y1)) {
    x0 = x1 = canvas.axisX;  // nothing drawn: one transparent pixel
    y0 = y1 = canvas.axisY;
  }
  if (!entry.sized) {
    *out = GenImageCrop(canvas, x0, y0, x1, y1);
    return true;
  }
  // Lays the entry's axis over the canvas axis: 64x80 with axis 32,75 covers x 208 to 271 and y
  // 285 to 364.
  const int left = canvas.axisX - entry.axisX, top = canvas.axisY - entry.axisY;
  if (x0 < left || y0 < top || x1 >= left + entry.width || y1 >= top + entry.height) {
    *error = "the picture does not fit " + std::to_string(entry.width) + "x" + std::to_string(entry.height);
    return false;
  }
  *out = GenImageCrop(canvas, left, top, left + entry.width - 1, top + entry.height - 1);
  return true;
}
