#include "gen-sheet.h"

#include <allegro.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>

#include "fnt-write.h"
#include "gen-png.h"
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
constexpr char kFontSample[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 .,:;!?'\"-+/%()[]<>=_*#&@";

constexpr uint16_t Rgb(int r, int g, int b) { return uint16_t(r << 11 | g << 5 | b); }
constexpr uint16_t kBackground = Rgb(3, 6, 4);
constexpr uint16_t kCell = Rgb(7, 14, 8);
constexpr uint16_t kFloor = Rgb(12, 26, 12);
constexpr uint16_t kHurt = Rgb(4, 40, 31);
constexpr uint16_t kAttack = Rgb(31, 8, 4);
constexpr uint16_t kText = Rgb(31, 63, 31);
constexpr uint16_t kDim = Rgb(20, 42, 20);

struct Element {
  AnimElement elem;
  int sprite = -1;  // slot in the archive
};

struct Action {
  int number = 0;
  std::string label;  // instead of the number: a sprite shown on its own
  std::vector<Element> elements;
  int cellWidth = 0;   // every element of the action gets the same cell
  int above = 0;       // pixels above the floor the tallest picture needs
  int below = 0;       // and below it
};

struct Sheet {
  std::string title;
  SprArchive* sprites = nullptr;
  AnimSet* anims = nullptr;
  std::vector<Action> actions;
  Font* font = nullptr;  // a font sheet shows its text in every bank
  int banks = 0;
};

struct FontLine {
  const Sheet* sheet;
  int bank, y;
};

struct Placed {
  const Sheet* sheet;
  const Action* action;
  size_t first, count;  // elements shown on this line
  int x, y;             // top left of the action's label
  int lineHeight;
};

std::string Unquote(const char* v) {
  std::string s = v ? v : "";
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return s;
}

// Every sprite of the archive on its own, labelled, after the actions:
// screen pictures are mostly shown by backgrounds, not by actions.
void AddEverySprite(Sheet* sheet) {
  for (int32_t slot = 0; slot < sheet->sprites->sprites->capacity; ++slot) {
    if (!sheet->sprites->sprites->slots[slot].used) continue;
    const Sprite* spr = SprArchiveSprite(sheet->sprites, slot);
    Action a;
    a.elements.push_back({AnimElement{}, slot});
    AnimElement& e = a.elements.back().elem;
    e.group = ArrayKey1(sheet->sprites->sprites, slot);
    e.image = ArrayKey2(sheet->sprites->sprites, slot);
    e.time = -1;
    e.alphaSrc = 256;
    a.label = "sprite " + std::to_string(e.group) + "," + std::to_string(e.image);
    a.cellWidth = std::max(2 * std::max(spr->axisX, spr->width - spr->axisX) + 8, 60);
    a.above = spr->axisY;
    a.below = spr->height - spr->axisY;
    sheet->actions.push_back(a);
  }
}

// shown: the archives whose every sprite an earlier sheet already showed.
bool OpenSheet(const std::string& path, Sheet* sheet, std::set<std::string>* shown, std::string* error) {
  std::string sff, air;
  bool everySprite = false;
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".fnt") == 0) {
    sheet->font = FontLoad(path.c_str());
    if (!sheet->font) {
      *error = "cannot read " + path;
      return false;
    }
    sheet->banks = FntBanksGiven(sheet->font);
    sheet->title = path.substr(path.find_last_of('/') + 1) + ", banks 0 to " + std::to_string(sheet->banks - 1);
    return true;
  }
  if (path.size() > 4 && path.compare(path.size() - 4, 4, ".def") == 0) {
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
    // A motif ([Files] spr) or a storyboard ([SceneDef] spr): the
    // definition holds its own animations.
    for (const char* group : {"Files", "SceneDef"}) {
      if (!sff.empty() || TxtParseGroupFind(def, group) < 0 || !TxtParseGetValue(def, "spr")) continue;
      sff = ToolFolderOf(path) + TxtParseGetValue(def, "spr");
      air = path;
      everySprite = true;
      sheet->title = path.substr(path.find_last_of('/') + 1) + " with " + TxtParseGetValue(def, "spr");
    }
    TxtParseClose(def);
  } else {
    air = path;
    sff = path.substr(0, path.size() - 3) + "sff";
    sheet->title = path.substr(path.find_last_of('/') + 1);
  }
  sheet->sprites = sff.empty() ? nullptr : SprReadFile(sff.c_str());
  sheet->anims = air.empty() ? nullptr : AnimLoad(air.c_str());
  if (!sheet->sprites || !sheet->anims) {
    *error = "cannot read the sprites or animations named by " + path;
    return false;
  }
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
        const int half = std::max(spr->axisX, spr->width - spr->axisX) + std::abs(elem->x);
        out.cellWidth = std::max(out.cellWidth, 2 * half + 8);
        out.above = std::max(out.above, spr->axisY - elem->y);
        out.below = std::max(out.below, spr->height - spr->axisY + elem->y);
      }
      out.elements.push_back(el);
    }
    byNumber[out.number] = out;
  }
  for (auto& [number, action] : byNumber) sheet->actions.push_back(action);
  if (everySprite && shown->insert(sff).second) AddEverySprite(sheet);
  return true;
}

// Flows the actions into lines; returns the sheet's height.
int Layout(const std::vector<Sheet>& sheets, std::vector<Placed>* placed,
           std::vector<std::pair<int, const Sheet*>>* titles, std::vector<FontLine>* fontLines) {
  int y = kMargin;
  for (const Sheet& sheet : sheets) {
    titles->push_back({y, &sheet});
    y += kTitleHeight;
    for (int bank = 0; sheet.font && bank < sheet.banks; ++bank) {
      fontLines->push_back({&sheet, bank, y});
      y += sheet.font->sizeY + sheet.font->spacingY + 4;
    }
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
      const int height = kLabelHeight + action.above + action.below + 4 + kCaptionHeight;
      size_t first = 0;
      while (first < action.elements.size()) {
        const int room = (kSheetWidth - kMargin - x) / action.cellWidth;
        const int fit = std::max(1, room);
        if (x > kMargin && size_t(std::max(room, 0)) < std::min<size_t>(action.elements.size() - first, 3)) {
          newLine();
          continue;
        }
        const size_t count = std::min(action.elements.size() - first, size_t(fit));
        placed->push_back({&sheet, &action, first, count, x, y, 0});
        lineHeight = std::max(lineHeight, height);
        x += int(count) * action.cellWidth + 10;
        first += count;
        if (first < action.elements.size()) newLine();
      }
    }
    newLine();
    y += 8;
  }
  return y + kMargin;
}

void DrawBoxes(const ClsnList* list, int x, int y, uint16_t colour) {
  for (int32_t b = 0; list && b < list->count; ++b) {
    const ClsnBox& box = list->boxes[b];
    VBufRect(x + box.x1, y + box.y1, x + box.x2, y + box.y2, colour);
  }
}

void DrawPlaced(const Placed& p, Font* font) {
  const Action& a = *p.action;
  char label[32];
  std::snprintf(label, sizeof label, p.first ? "%d (cont.)" : "%d", a.number);
  FontDrawLeft(a.label.empty() ? label : a.label.c_str(), font, p.x, p.y + kLabelHeight - 2, kText);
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
    for (auto [dx, dy] : {std::pair{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}}) VBufPixelInvert(cx + dx, floorY + dy);
    char caption[32];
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
  install_allegro(SYSTEM_NONE, &errno, atexit);
  set_color_depth(16);
  if (!GfxInit()) {
    *error = "cannot set up drawing";
    return false;
  }
  PalGlobalReset();
  std::vector<Sheet> sheets(sources.size());
  bool ok = true;
  std::set<std::string> shown;
  for (size_t i = 0; i < sources.size() && ok; ++i) ok = OpenSheet(sources[i], &sheets[i], &shown, error);
  const std::string fontFolder = sources.empty() ? "" : ToolFolderOf(sources[0]) + "../../font/";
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
    std::vector<FontLine> fontLines;
    const int height = Layout(sheets, &placed, &titles, &fontLines);
    target = VBufCreate(kSheetWidth, height, 16);
    if (!target || !VBufSelect(target, 0)) {
      *error = "cannot make a picture of " + std::to_string(kSheetWidth) + "x" + std::to_string(height);
      ok = false;
    } else {
      VBufClear(kBackground);
      for (auto [y, sheet] : titles) {
        const std::string title =
            sheet->font ? sheet->title : sheet->title + "  (blue: hurt boxes, red: attack boxes, white cross: axis)";
        FontDrawLeft(title.c_str(), large, kMargin, y + kTitleHeight - 5, kText);
      }
      for (const Placed& p : placed) DrawPlaced(p, small);
      for (const FontLine& f : fontLines) {
        const std::string bank = "bank " + std::to_string(f.bank);
        FontDrawLeft(bank.c_str(), small, kMargin, f.y + f.sheet->font->sizeY - 2, kDim);
        FontDrawBankLeft(kFontSample, f.sheet->font, kMargin + 40, f.y + f.sheet->font->sizeY, f.bank);
      }
      BITMAP* bmp = VBufGetBitmap(target, 0);
      std::vector<uint8_t> rgb(size_t(kSheetWidth) * height * 3);
      for (int y = 0; y < height; ++y) {
        const uint16_t* row = reinterpret_cast<const uint16_t*>(bmp->line[y]);
        for (int x = 0; x < kSheetWidth; ++x) {
          const uint16_t c = row[x];
          uint8_t* out = &rgb[(size_t(y) * kSheetWidth + x) * 3];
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
  VBufDestroy(target);
  FontFree(small);
  FontFree(large);
  for (Sheet& s : sheets) {
    AnimFree(s.anims);
    SprArchiveFree(s.sprites);
    FontFree(s.font);
  }
  GfxShutdown();
  return ok;
}
