/*
 * Builds the parts of a contact sheet that show a sprite archive, a font or a stage. An open
 * function loads the file and returns a section that owns what was loaded, or null with a message.
 * Height has to run before Draw with the same content: it does the layout for a given width and
 * stores the cells, lines or column count that Draw then uses. Draw places everything relative to
 * the corner it is given.
 */
#include "gen-sheet-parts.h"

#include <allegro.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "fnt-write.h"
#include "gen-stage-view.h"
#include "lib/array.h"
#include "lib/draw-queue.h"
#include "lib/font.h"
#include "lib/pal-lib.h"
#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "lib/vbuf.h"

namespace {

constexpr int kTitle = 18;
constexpr int kLabel = 10;
constexpr uint16_t kCheckA = GenSheetRgb(9, 18, 10), kCheckB = GenSheetRgb(6, 12, 7);

// The file's name with the folder it lies in ("data/fight.sff").
std::string ShortName(const std::string& path) {
  const size_t last = path.find_last_of('/');
  // A slash at position 0 is handled here because last - 1 would wrap round to the largest size_t.
  // "/games/data/fight.sff" becomes "data/fight.sff"; a path with only one slash comes back whole.
  if (last == std::string::npos || last == 0) return path;
  const size_t before = path.find_last_of('/', last - 1);
  return before == std::string::npos ? path : path.substr(before + 1);
}

void Title(const std::string& text, const GenSheetFonts& fonts, int x, int y) {
  FontDrawLeft(text.c_str(), fonts.large, x, y + kTitle - 6, kSheetText);
}

// A checkerboard under a picture, so its transparent pixels show as such.
void Checker(int x0, int y0, int x1, int y1) {
  // Squares are 8 pixels, the last ones cut to fit the given area, whose far corner is included.
  // The pattern counts from the area's own corner, so it looks the same wherever the picture
  // lands.
  for (int y = y0; y <= y1; y += 8) {
    for (int x = x0; x <= x1; x += 8) {
      VBufRectFill(x, y, std::min(x + 7, x1), std::min(y + 7, y1),
                   ((x - x0) / 8 + (y - y0) / 8) % 2 ? kCheckA : kCheckB);
    }
  }
}

// Flows the sprites in rows from left to right. Takes over the archive and frees it when
// destroyed.
class SpritesSection : public GenSheetSection {
 public:
  SpritesSection(std::string path, SprArchive* sprites) : path_(std::move(path)), sprites_(sprites) {}
  ~SpritesSection() override { SprArchiveFree(sprites_); }

  int Height(int width) override {
    // The layout starts afresh each time, so Height can be called again with another width.
    cells_.clear();
    int x = 0, y = kTitle, row = 0;
    for (int32_t s = 0; s < sprites_->sprites->capacity; ++s) {
      if (!sprites_->sprites->slots[s].used) continue;
      const Sprite* spr = SprArchiveSprite(sprites_, s);
      // The minimum width leaves room for the label under small sprites. One of 40x50 takes a cell
      // of 78x66.
      const int w = std::max(spr->width, 70) + 8, h = spr->height + kLabel + 6;
      // The test for x > 0 places a sprite wider than the sheet at the start of a row instead of
      // first leaving an empty row above it.
      if (x > 0 && x + w > width) {
        x = 0;
        y += row;
        row = 0;
      }
      cells_.push_back({s, x, y});
      x += w;
      row = std::max(row, h);
    }
    // The last row has not been added to y yet, so it is counted here.
    return y + row + 8;
  }

  void Draw(int ox, int oy, const GenSheetFonts& fonts) override {
    Title(path_ + ": every sprite (group,number size)", fonts, ox, oy);
    for (const Cell& c : cells_) {
      const Sprite* spr = SprArchiveSprite(sprites_, c.slot);
      const int x = ox + c.x, y = oy + c.y;
      Checker(x, y, x + spr->width - 1, y + spr->height - 1);
      // Adding the axis offset puts the sprite's top left corner at x, y, exactly over the
      // checkerboard.
      SprBlitPlain(sprites_, c.slot, x + spr->axisX, y + spr->axisY, 0, 0, 256, 0);
      char label[48];
      std::snprintf(label, sizeof label, "%d,%d %dx%d", ArrayKey1(sprites_->sprites, c.slot),
                    ArrayKey2(sprites_->sprites, c.slot), spr->width, spr->height);
      FontDrawLeft(label, fonts.small, x, y + spr->height + kLabel - 2, kSheetDim);
    }
  }

 private:
  struct Cell {
    int slot, x, y;
  };
  std::string path_;
  SprArchive* sprites_;
  std::vector<Cell> cells_;
};

// Shows the font's glyphs once for each coloured bank. Takes over the font and frees it when
// destroyed.
class FontSection : public GenSheetSection {
 public:
  FontSection(std::string path, Font* font) : path_(std::move(path)), font_(font) {
    // Starts after the space, which has nothing to show, and skips characters without a glyph.
    for (int c = 33; c < 256; ++c) {
      if (font_->glyphWidth[c] > 0) chars_ += char(c);
    }
    // The banks the font's description gave colours; the palette's other
    // banks, and its last (the whole picture's), are none.
    for (int bank = 0; bank < FntBanksGiven(font_); ++bank) {
      if (FntBankColoured(font_, bank)) banks_.push_back(bank);
    }
  }
  ~FontSection() override { FontFree(font_); }

  int Height(int width) override {
    lines_.clear();
    std::string line;
    for (char c : chars_) {
      // Measures the line with the next character added, so the break comes before the text would
      // run past the right edge. The indent is the column that holds the bank labels.
      if (FontTextWidth(font_, (line + c).c_str()) > width - kIndent) {
        lines_.push_back(line);
        line.clear();
      }
      line += c;
    }
    if (!line.empty()) lines_.push_back(line);
    lines_.push_back("Round 1  Brakka Wins  99  12 Hits");
    // Each bank repeats all lines. Three banks of four lines at a line height of 20 give 18 + 240
    // + 8 = 266.
    return kTitle + int(banks_.size()) * int(lines_.size()) * LineHeight() + 8;
  }

  void Draw(int ox, int oy, const GenSheetFonts& fonts) override {
    char title[160];
    std::snprintf(title, sizeof title, "%s: cell %dx%d, %d colours a bank, %d banks", path_.c_str(), font_->sizeX,
                  font_->sizeY, font_->colours, int(banks_.size()));
    Title(title, fonts, ox, oy);
    int y = oy + kTitle;
    for (int bank : banks_) {
      char label[16];
      std::snprintf(label, sizeof label, "bank %d", bank);
      // On the baseline of the bank's first line.
      FontDrawLeft(label, fonts.small, ox, y + LineHeight() - 2, kSheetDim);
      for (const std::string& line : lines_) {
        // Moved down before drawing because text is placed by its baseline. After the last line y
        // is already where the next bank begins.
        y += LineHeight();
        FontDrawBankLeft(line.c_str(), font_, ox + kIndent, y - 2, bank);
      }
    }
  }

 private:
  static constexpr int kIndent = 50;
  // Height and Draw both use this, so the space reserved and the space drawn stay equal.
  int LineHeight() const { return font_->sizeY + font_->spacingY + 3; }
  std::string path_;
  Font* font_;
  std::string chars_;
  std::vector<int> banks_;
  std::vector<std::string> lines_;
};

// Shows the stage as a whole beside a grid of its single layers. Open has to succeed before Height
// or Draw is called, since they need the loaded view and the picture.
class StageSection : public GenSheetSection {
 public:
  explicit StageSection(std::string path) : path_(std::move(path)) {}
  ~StageSection() override { VBufDestroy(picture_); }
  bool Open(std::string* error) {
    picture_ = VBufCreate(320, 240, 16);
    if (!picture_) {
      *error = "cannot make a 320x240 picture";
      return false;
    }
    return view_.Open(path_, error);
  }

  int Height(int width) override {
    // What remains beside the double-size picture is split into columns of 330. A width of 1660
    // leaves 1000, so three columns; a narrow sheet still gets one.
    columns_ = std::max(1, (width - kWhole - 20) / (320 + 10));
    // Rounds up so that a partly filled row counts: 7 layers in 3 columns need 3 rows. The section
    // is then as tall as the higher of the grid and the whole picture.
    const int rows = (int(view_.Layers().size()) + columns_ - 1) / columns_;
    return kTitle + std::max(480 + kLabel, rows * (240 + kLabel + 6)) + 8;
  }

  void Draw(int ox, int oy, const GenSheetFonts& fonts) override {
    Title(ShortName(path_) + ": the whole stage (twice the size) and each layer, at the start (camera 0,0)", fonts, ox,
          oy);
    const int top = oy + kTitle;
    // Layer -1 stands for the complete stage, and a zoom of 2 fills the 640x480 area on the left.
    Render(-1, 2, ox, top);
    FontDrawLeft("layers 0 and 1 together", fonts.small, ox, top + 480 + kLabel - 1, kSheetDim);
    const auto& layers = view_.Layers();
    for (size_t i = 0; i < layers.size(); ++i) {
      const int x = ox + kWhole + 20 + int(i % size_t(columns_)) * (320 + 10);
      const int y = top + int(i / size_t(columns_)) * (240 + kLabel + 6);
      Render(int(i), 1, x, y);
      const auto& l = layers[i];
      char caption[160];
      std::snprintf(caption, sizeof caption, "%s %c layer %d start %g,%g delta %g,%g%s%s", l.name.c_str(), l.type,
                    l.layerNo, l.startX, l.startY, l.deltaX, l.deltaY, l.tileX ? " tiled" : "",
                    l.window ? " windowed" : "");
      FontDrawLeft(caption, fonts.small, x, y + 240 + kLabel - 1, kSheetDim);
    }
  }

 private:
  static constexpr int kWhole = 640;

  // Draws into the 320x240 picture, then copies it onto the sheet, zoomed.
  void Render(int layer, int zoom, int x, int y) {
    // The sheet is the current drawing target. It is remembered because the layer is drawn into
    // the small picture, and selected again before copying so that later captions land on the
    // sheet.
    const VBufTargetRec sheet = VBufTarget();
    VBufSelect(picture_, 0);
    VBufClear(GenSheetRgb(4, 8, 5));
    // A single layer gets the checkerboard to show its gaps; the whole stage keeps the plain
    // background. It has to go in before the layer is drawn.
    if (layer >= 0) Checker(0, 0, 319, 239);
    view_.Draw(layer);
    VBufSelect(sheet.archive, sheet.slot);
    BITMAP* from = VBufGetBitmap(picture_, 0);
    BITMAP* to = VBufGetBitmap(sheet.archive, sheet.slot);
    for (int py = 0; py < 240 * zoom; ++py) {
      // Rows above or below the sheet are skipped, as writing them would go outside the bitmap.
      if (y + py < 0 || y + py >= to->h) continue;
      // Rows are copied as raw 16-bit pixels, so the picture and the sheet both need that depth.
      // Dividing by zoom repeats pixels: at zoom 2, rows 0 and 1 both read source row 0.
      const uint16_t* src = reinterpret_cast<const uint16_t*>(from->line[py / zoom]);
      uint16_t* dst = reinterpret_cast<uint16_t*>(to->line[y + py]);
      for (int px = 0; px < 320 * zoom && x + px < to->w; ++px) dst[x + px] = src[px / zoom];
    }
  }

  std::string path_;
  GenStageView view_;
  SprArchive* picture_ = nullptr;
  int columns_ = 1;
};

}  // namespace

std::unique_ptr<GenSheetSection> GenSheetSpritesOpen(const std::string& path, std::string* error) {
  SprArchive* sprites = SprReadFile(path.c_str());
  if (!sprites) {
    *error = "cannot read the sprites of " + path;
    return nullptr;
  }
  // The section owns the archive from here on. It gets the short name because it uses the path
  // only for its title.
  return std::make_unique<SpritesSection>(ShortName(path), sprites);
}

std::unique_ptr<GenSheetSection> GenSheetFontOpen(const std::string& path, std::string* error) {
  Font* font = FontLoad(path.c_str());
  if (!font) {
    *error = "cannot read the font " + path;
    return nullptr;
  }
  return std::make_unique<FontSection>(ShortName(path), font);
}

std::unique_ptr<GenSheetSection> GenSheetStageOpen(const std::string& path, std::string* error) {
  // Receives the full path, which Open needs to load the stage; Draw shortens it for the title.
  auto section = std::make_unique<StageSection>(path);
  // Returning here destroys the section, and with it the picture it may already have made.
  if (!section->Open(error)) return nullptr;
  return section;
}
