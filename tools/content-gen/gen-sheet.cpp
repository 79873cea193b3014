/*
 * Turns a list of content items into one tall picture and saves it as PCX and PNG. OpenSheet loads
 * an archive with its animations and measures a cell for each action; Layout flows those cells
 * into lines and yields the height; DrawPlaced paints them. The other kinds of item become
 * GenSheetSection objects stacked below the actions. Measuring has to come before drawing, because
 * the 16-bit target is created at its final height. A shared cleanup at the end releases what the
 * steps before it loaded.
 */
#include "gen-sheet.h"

#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>

#include "gen-png.h"
#include "gen-sheet-parts.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/draw-queue.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/pal-lib.h"
#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "lib/txt-parse.h"
#include "lib/vbuf.h"
#include "pcx-write.h"
#include "tool-io.h"

namespace {

constexpr int kSheetWidth = 2000;
constexpr int kMargin = 8;
constexpr int kTitleHeight = 16;
constexpr int kLabelHeight = 9;
constexpr int kCaptionHeight = 9;

constexpr uint16_t kBackground = kSheetBackground;
constexpr uint16_t kCell = kSheetCell;
constexpr uint16_t kFloor = GenSheetRgb(12, 26, 12);
constexpr uint16_t kHurt = GenSheetRgb(4, 40, 31);
constexpr uint16_t kAttack = kSheetWarn;
constexpr uint16_t kText = kSheetText;
constexpr uint16_t kDim = kSheetDim;

// Pairs a copy of the animation element with its archive slot, looked up once while loading. A
// slot of -1 means the archive has no such picture: the element still gets a cell, with its
// caption in red.
struct Element {
  AnimElement elem;
  int sprite = -1;  // slot in the archive
};

struct Action {
  int number = 0;
  std::vector<Element> elements;
  int cellWidth = 0;   // every element of the action gets the same cell
  int above = 0;       // pixels above the floor the tallest picture needs
  int below = 0;       // and below it
};

// Has no destructor: GenSheetWrite frees both pointers at its end, also for a sheet whose loading
// failed halfway.
struct Sheet {
  std::string title;
  SprArchive* sprites = nullptr;
  AnimSet* anims = nullptr;
  std::vector<Action> actions;
};

// Points into the vector of sheets and into their actions, so that vector must not grow or move
// once Layout has run.
struct Placed {
  const Sheet* sheet;
  const Action* action;
  size_t first, count;  // elements shown on this line
  int x, y;             // top left of the action's label
  int lineHeight;
};

// Strips one pair of quotes and only when both ends have one; the size test keeps a lone quote
// from counting as both. Null gives an empty string.
std::string Unquote(const char* v) {
  std::string s = v ? v : "";
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

// Works out the two file names from the form of the path, loads both, then measures the actions.
// On failure it may leave one of the pointers set; the caller still frees it.
bool OpenSheet(const std::string& path, Sheet* sheet, std::string* error) {
  std::string sff, air;
  if (path.rfind("anims:", 0) == 0) {
    // anims:FILE:SFF, the actions of any file holding them with their archive.
    const size_t colon = path.find(':', 6);
    // Skips the 6 characters of "anims:", so "anims:a/x.def:a/y.sff" gives "a/x.def" and
    // "a/y.sff". Without a second colon the archive name stays empty and the load check below
    // fails.
    air = path.substr(6, colon == std::string::npos ? std::string::npos : colon - 6);
    if (colon != std::string::npos) sff = path.substr(colon + 1);
    sheet->title = air.substr(air.find_last_of('/') + 1) + " with " + sff.substr(sff.find_last_of('/') + 1);
  } else if (path.size() > 4 && path.compare(path.size() - 4, 4, ".def") == 0) {
    TxtFile* def = TxtParseOpen(path.c_str());
    if (!def) {
      *error = "cannot read " + path;
      return false;
    }
    if (TxtParseGroupFind(def, "Info") >= 0) sheet->title = Unquote(TxtParseGetValue(def, "name"));
    if (TxtParseGroupFind(def, "Files") >= 0) {
      const char* s = TxtParseGetValue(def, "sprite");
      const char* a = TxtParseGetValue(def, "anim");
      if (s) sff = ToolFolderOf(path) + s;
      if (a) air = ToolFolderOf(path) + a;
    }
    TxtParseClose(def);
  } else {
    air = path;
    // Swaps the last three letters and keeps the dot: "a/walk.air" looks for "a/walk.sff".
    sff = path.substr(0, path.size() - 3) + "sff";
    sheet->title = path.substr(path.find_last_of('/') + 1);
  }
  sheet->sprites = sff.empty() ? nullptr : SprReadFile(sff.c_str());
  sheet->anims = air.empty() ? nullptr : AnimLoad(air.c_str());
  if (!sheet->sprites || !sheet->anims) {
    *error = "cannot read the sprites or animations named by " + path;
    return false;
  }
  // The map puts the actions in order of number, whatever their order in the slots. Should a
  // number turn up twice, the later slot replaces the earlier one.
  std::map<int, Action> byNumber;
  for (int32_t a = 0; a < sheet->anims->actions->capacity; ++a) {
    if (!sheet->anims->actions->slots[a].used) continue;
    AnimAction* action = ArrayOf<AnimAction>::At(sheet->anims->actions, a);
    Action out;
    out.number = ArrayKey2(sheet->anims->actions, a);
    out.cellWidth = 40;
    for (int32_t e = 0; e < action->elementCount; ++e) {
      const AnimElement* elem = ArrayOf<AnimElement>::Get(action->elements, 0, e);
      if (!elem) continue;
      Element el{*elem, SprArchiveFind(sheet->sprites, elem->group, elem->image)};
      if (el.sprite >= 0) {
        const Sprite* spr = SprArchiveSprite(sheet->sprites, el.sprite);
        // The axis stands in the middle of the cell, so the wider side counts for both. With axisX
        // 30, width 50 and an offset of 5, half is max(30, 20) + 5 = 35 and the cell 2 * 35 + 8 =
        // 78 wide.
        const int half = std::max(spr->axisX, spr->width - spr->axisX) + std::abs(elem->x);
        out.cellWidth = std::max(out.cellWidth, 2 * half + 8);
        // With axisY 100, height 105 and an offset of -10, the picture needs 110 pixels above the
        // floor; below it comes to -5, and the maximum leaves that at 0.
        out.above = std::max(out.above, spr->axisY - elem->y);
        out.below = std::max(out.below, spr->height - spr->axisY + elem->y);
      }
      out.elements.push_back(el);
    }
    byNumber[out.number] = out;
  }
  for (auto& [number, action] : byNumber) sheet->actions.push_back(action);
  return true;
}

// The run folder's font/ folder: the first folder above the first item's
// file that holds the small debug font.
std::string DebugFontFolder(const std::vector<std::string>& sources) {
  if (sources.empty()) return "";
  std::string file = sources[0].substr(sources[0].find(':') == std::string::npos ? 0 : sources[0].find(':') + 1);
  std::string folder = ToolFolderOf(file);
  // Tries the file's own folder and then up to three folders above it.
  for (int up = 0; up < 4; ++up) {
    if (FILE* f = std::fopen((folder + "font/f-4x6.fnt").c_str(), "rb")) {
      std::fclose(f);
      return folder + "font/";
    }
    folder += "../";
  }
  // Nothing was found, but a folder is still returned, so that the caller's message about the
  // fonts can name one.
  return ToolFolderOf(file) + "../../font/";
}

// Flows the actions into lines; returns the sheet's height.
int Layout(const std::vector<Sheet>& sheets, std::vector<Placed>* placed,
           std::vector<std::pair<int, const Sheet*>>* titles) {
  int y = kMargin;
  for (const Sheet& sheet : sheets) {
    titles->push_back({y, &sheet});
    y += kTitleHeight;
    int x = kMargin, lineHeight = 0;
    const size_t lineStart = placed->size();
    auto newLine = [&] {
      for (size_t i = lineStart; i < placed->size(); ++i) {
        if ((*placed)[i].y == y) (*placed)[i].lineHeight = lineHeight;
      }
      y += lineHeight + 6;
      x = kMargin;
      lineHeight = 0;
    };
    for (const Action& action : sheet.actions) {
      // Must agree with DrawPlaced: the 4 is the 2 pixels it leaves above the tallest picture and
      // the 2 below the lowest.
      const int height = kLabelHeight + action.above + action.below + 4 + kCaptionHeight;
      size_t first = 0;
      while (first < action.elements.size()) {
        // A picture wider than the line's rest starts a new line.
        const int room = std::max(0, (kSheetWidth - kMargin - x) / action.cellWidth);
        const int fit = std::max(1, room);
        // Avoids leaving a short stub at the end of a line: unless three cells, or all that
        // remain, fit here, the action moves down. With 292 pixels left and cells of 78, room is 3
        // and five elements start here; with room 2 they would not. At the left margin the test is
        // skipped and fit is at least 1, so the loop always advances.
        if (x > kMargin && size_t(room) < std::min<size_t>(action.elements.size() - first, 3)) {
          newLine();
          continue;
        }
        const size_t count = std::min(action.elements.size() - first, size_t(fit));
        placed->push_back({&sheet, &action, first, count, x, y, 0});
        lineHeight = std::max(lineHeight, height);
        x += int(count) * action.cellWidth + 10;
        first += count;
        // The rest of the action goes on in a further entry whose first is above 0, which
        // DrawPlaced labels "(cont.)".
        if (first < action.elements.size()) newLine();
      }
    }
    newLine();
    y += 8;
  }
  return y + kMargin;
}

// Box corners are relative to the axis at x, y. A null list draws nothing.
void DrawBoxes(const ClsnList* list, int x, int y, uint16_t colour) {
  for (int32_t b = 0; list && b < list->count; ++b) {
    const ClsnBox& box = list->boxes[b];
    VBufRect(x + box.x1, y + box.y1, x + box.x2, y + box.y2, colour);
  }
}

// Paints one run of cells. Within a cell the order matters: background and floor line first, then
// the picture, then the boxes and the axis cross, which would otherwise be hidden.
void DrawPlaced(const Placed& p, Font* font) {
  const Action& a = *p.action;
  char label[32];
  std::snprintf(label, sizeof label, p.first ? "%d (cont.)" : "%d", a.number);
  FontDrawLeft(label, font, p.x, p.y + kLabelHeight - 2, kText);
  const int floorY = p.y + kLabelHeight + a.above + 2;
  for (size_t k = 0; k < p.count; ++k) {
    const Element& e = a.elements[p.first + k];
    const int left = p.x + int(k) * a.cellWidth;
    const int cx = left + a.cellWidth / 2;
    VBufRectFill(left + 1, p.y + kLabelHeight, left + a.cellWidth - 2, floorY + a.below + 2, kCell);
    VBufHLine(left + 1, left + a.cellWidth - 2, floorY, kFloor);
    if (e.sprite >= 0) {
      SprBlitPlain(p.sheet->sprites, e.sprite, cx + e.elem.x, floorY + e.elem.y, e.elem.flags & 3, e.elem.trans,
                   e.elem.alphaSrc, e.elem.alphaDst);
    }
    DrawBoxes(e.elem.clsn2, cx, floorY, kHurt);
    DrawBoxes(e.elem.clsn1, cx, floorY, kAttack);
    // Five pixels form the cross. They are inverted rather than painted, so the mark depends on
    // what lies under it.
    for (auto [dx, dy] : {std::pair{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}}) VBufPixelInvert(cx + dx, floorY + dy);
    char caption[32];
    // A negative time gets no tick count in the caption.
    if (e.elem.time < 0) {
      std::snprintf(caption, sizeof caption, "%d,%d", e.elem.group, e.elem.image);
    } else {
      std::snprintf(caption, sizeof caption, "%d,%d %dt", e.elem.group, e.elem.image, e.elem.time);
    }
    FontDrawLeft(caption, font, left + 2, floorY + a.below + 2 + kCaptionHeight - 1, e.sprite >= 0 ? kDim : kAttack);
  }
}

}  // namespace

bool GenSheetWrite(const std::string& pcxPath, const std::string& pngPath, const std::vector<std::string>& sources,
                   std::string* error) {
  // SYSTEM_NONE starts Allegro without a window or display; all drawing goes to memory.
  install_allegro(SYSTEM_NONE, &errno, atexit);
  // The readout below takes each bitmap row as uint16_t, so the depth has to stay at 16.
  set_color_depth(16);
  if (!GfxInit()) {
    *error = "cannot set up drawing";
    return false;
  }
  PalGlobalReset();
  std::vector<Sheet> sheets;
  std::vector<std::unique_ptr<GenSheetSection>> sections;
  bool ok = true;
  for (const std::string& source : sources) {
    const size_t colon = source.find(':');
    const std::string kind = colon == std::string::npos ? "" : source.substr(0, colon);
    // Without a colon, npos + 1 wraps to 0 and file is the whole source.
    const std::string file = source.substr(colon + 1);
    if (kind == "sprites") sections.push_back(GenSheetSpritesOpen(file, error));
    else if (kind == "font") sections.push_back(GenSheetFontOpen(file, error));
    else if (kind == "stage") sections.push_back(GenSheetStageOpen(file, error));
    else if (OpenSheet(source, &sheets.emplace_back(), error)) continue;
    else ok = false;
    // The openers return null on failure. The loop stops at the first one, so only the last
    // section can be null.
    if (!sections.empty() && !sections.back()) ok = false;
    if (!ok) break;
  }
  const std::string fontFolder = ok ? DebugFontFolder(sources) : "";
  Font* small = ok ? FontLoad((fontFolder + "f-4x6.fnt").c_str()) : nullptr;
  Font* large = ok ? FontLoad((fontFolder + "f-6x9.fnt").c_str()) : nullptr;
  if (ok && (!small || !large)) {
    *error = "cannot read the debug fonts in " + fontFolder;
    ok = false;
  }
  SprArchive* target = nullptr;
  if (ok) {
    std::vector<Placed> placed;
    std::vector<std::pair<int, const Sheet*>> titles;
    int height = Layout(sheets, &placed, &titles);
    std::vector<int> tops;
    // Height lays a section out and therefore has to run before its Draw. The tops are kept
    // because the target cannot exist until all heights are added up.
    for (auto& section : sections) {
      tops.push_back(height);
      height += section->Height(kSheetWidth - 2 * kMargin) + kMargin;
    }
    target = VBufCreate(kSheetWidth, height, 16);
    if (!target || !VBufSelect(target, 0)) {
      *error = "cannot make a picture of " + std::to_string(kSheetWidth) + "x" + std::to_string(height);
      ok = false;
    } else {
      VBufClear(kBackground);
      for (auto [y, sheet] : titles) {
        const std::string title = sheet->title + "  (blue: hurt boxes, red: attack boxes, white cross: axis)";
        FontDrawLeft(title.c_str(), large, kMargin, y + kTitleHeight - 5, kText);
      }
      for (const Placed& p : placed) DrawPlaced(p, small);
      for (size_t i = 0; i < sections.size(); ++i) sections[i]->Draw(kMargin, tops[i], {small, large});
      BITMAP* bmp = VBufGetBitmap(target, 0);
      // The product is formed in size_t, since 2000 * 3 bytes a row would pass the range of int at
      // some 358000 rows.
      std::vector<uint8_t> rgb(size_t(kSheetWidth) * height * 3);
      for (int y = 0; y < height; ++y) {
        const uint16_t* row = reinterpret_cast<const uint16_t*>(bmp->line[y]);
        for (int x = 0; x < kSheetWidth; ++x) {
          const uint16_t c = row[x];
          uint8_t* out = &rgb[(size_t(y) * kSheetWidth + x) * 3];
          // Widens 5 or 6 bits to 8 by repeating the top bits at the bottom, so that full
          // intensity becomes 255 and not 248. Red 31 gives 248 | 7 = 255, red 16 gives 128 | 4 =
          // 132, and 0 stays 0.
          out[0] = uint8_t((c >> 11) << 3 | (c >> 13));
          out[1] = uint8_t(((c >> 5) & 63) << 2 | ((c >> 9) & 3));
          out[2] = uint8_t((c & 31) << 3 | ((c >> 2) & 7));
        }
      }
      if (!ToolFileWrite(pcxPath, PcxWrite24(kSheetWidth, height, rgb.data()))) {
        *error = "cannot write " + pcxPath;
        ok = false;
      } else if (!GenPngWrite(pngPath, kSheetWidth, height, rgb)) {
        *error = "cannot write " + pngPath;
        ok = false;
      }
    }
  }
  // Reached on success and on failure alike, so the target and the fonts may still be null here.
  // Sections go first, and drawing is shut down last.
  sections.clear();
  VBufDestroy(target);
  FontFree(small);
  FontFree(large);
  for (Sheet& s : sheets) {
    AnimFree(s.anims);
    SprArchiveFree(s.sprites);
  }
  GfxShutdown();
  return ok;
}
