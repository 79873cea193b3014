/*
 * Reads a stage definition into a list of layers and paints them as they stand before anything
 * moves. Open has to succeed before Draw, since it loads the sprites and animations that drawing
 * looks up. Draw settles each layer's position, including links to earlier layers, and passes it
 * to DrawLayer, which handles windows and tiling and leaves parallax layers to DrawParallax. Both
 * drawing methods narrow the target's shared clip rectangle and put it back before they return.
 */
#include "gen-stage-view.h"

#include <strings.h>

#include <cctype>
#include <cmath>
#include <cstring>

#include "lib/anim-lib.h"
#include "lib/draw-queue.h"
#include "lib/spr-draw.h"
#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "lib/txt-parse.h"
#include "lib/vbuf.h"
#include "tool-io.h"

namespace {

constexpr int kHalf = 160;  // the horizontal centre of the 320x240 picture

bool IsLayerHeader(const char* header) {
  // "[BG" followed by a blank or the closing bracket.
  return (header[1] == 'B' || header[1] == 'b') && (header[2] == 'G' || header[2] == 'g') &&
         (header[3] == ' ' || header[3] == ']');
}

// The endless-tiling start: x0 moved by whole steps so that x0 - axis lies
// in (-step, 0].
int WrapStart(int x0, int axis, int step) {
  if (step <= 0) return x0;
  int d = x0 - axis;
  if (d < -step || d > 0) {
    d %= step;
    if (d > 0) d -= step;
  }
  return d + axis;
}

}  // namespace

GenStageView::~GenStageView() {
  AnimFree(anims_);
  SprArchiveFree(sprites_);
}

bool GenStageView::Open(const std::string& path, std::string* error) {
  TxtFile* txt = TxtParseOpen(path.c_str());
  if (!txt) {
    *error = "cannot read " + path;
    return false;
  }
  std::string spr;
  if (TxtParseGroupFind(txt, "BGdef") >= 0) {
    const char* v = TxtParseGetValue(txt, "spr");
    if (v) spr = v;
  }
  const std::string folder = ToolFolderOf(path);
  // A name starting with "stages/" is relative to the start folder, the one
  // holding stages/; any other to the stage's own folder.
  const std::string sprPath = spr.rfind("stages/", 0) == 0 ? folder + "../" + spr : folder + spr;
  sprites_ = spr.empty() ? nullptr : SprReadFile(sprPath.c_str());
  bool hasActions = false;
  // Looks for actions before parsing any: a stage without them is valid and leaves anims_ null,
  // while a stage that has them must parse, as the check at the end demands.
  for (const char* h = TxtParseGroupFirst(txt); h; h = TxtParseGroupNext(txt)) {
    if (strncasecmp(h + 1, "begin action ", 13) == 0) hasActions = true;
  }
  if (hasActions) anims_ = AnimParse(txt);
  for (const char* h = TxtParseGroupFirst(txt); h; h = TxtParseGroupNext(txt)) {
    if (!IsLayerHeader(h)) continue;
    Layer l;
    l.name = h;
    const char* type = TxtParseGetValue(txt, "type");
    // Only the first letter counts, so "Parallax" becomes 'p'. A layer without a type becomes 'd',
    // which draws nothing.
    l.type = type ? char(std::tolower(static_cast<unsigned char>(type[0]))) : 'd';
    TxtParseGetFmt(txt, "spriteno", "%i,%i", &l.group, &l.image);
    TxtParseGetInt(txt, "actionno", &l.action);
    TxtParseGetFmt(txt, "start", "%f,%f", &l.startX, &l.startY);
    TxtParseGetFmt(txt, "delta", "%f,%f", &l.deltaX, &l.deltaY);
    TxtParseGetFmt(txt, "tile", "%i,%i", &l.tileX, &l.tileY);
    TxtParseGetFmt(txt, "tilespacing", "%i,%i", &l.spaceX, &l.spaceY);
    // The window applies only when all four numbers were read.
    l.window = TxtParseGetFmt(txt, "window", "%i,%i,%i,%i", &l.win[0], &l.win[1], &l.win[2], &l.win[3]) == 4;
    TxtParseGetInt(txt, "mask", &l.mask);
    TxtParseGetInt(txt, "layerno", &l.layerNo);
    TxtParseGetInt(txt, "positionlink", &l.positionLink);
    TxtParseGetFmt(txt, "width", "%i,%i", &l.topWidth, &l.bottomWidth);
    TxtParseGetFloat(txt, "yscalestart", &l.yscaleStart);
    const char* trans = TxtParseGetValue(txt, "trans");
    // Compares three letters, so every value that begins with "add" is drawn the same way; other
    // values leave trans at 0.
    if (trans && strncasecmp(trans, "add", 3) == 0) l.trans = 1;
    // The spacing is the whole step between copies of an animation, and a step of 0 would pile
    // them up on one spot.
    if (l.type == 'a' && l.spaceX < 1) l.spaceX = 1;
    layers_.push_back(l);
  }
  TxtParseClose(txt);
  if (!sprites_ || (hasActions && !anims_)) {
    *error = "cannot read the sprites or the animations of " + path;
    return false;
  }
  DrawQueueSinkInstall();
  return true;
}

// Goes through all the layers even when one is wanted, because a linked layer's position depends
// on those before it. Linked layers do not update lx and ly, so several in a row all hang on the
// same unlinked layer. A single layer is drawn in the first pass only, whatever its layer number.
void GenStageView::Draw(int layer) const {
  float lx = 0, ly = 0;  // the last position of a layer without a link
  for (int pass = 0; pass < 2; ++pass) {
    lx = ly = 0;
    for (size_t i = 0; i < layers_.size(); ++i) {
      const Layer& l = layers_[i];
      float x = l.startX, y = l.startY;
      if (l.positionLink) {
        x += lx;
        y += ly;
      } else {
        lx = x;
        ly = y;
      }
      const bool wanted = layer < 0 ? l.layerNo == pass : int(i) == layer && pass == 0;
      if (wanted) DrawLayer(l, x, y);
    }
  }
}

void GenStageView::DrawLayer(const Layer& l, float fx, float fy) const {
  VBufClipRect saved;
  VBufClipGetRect(&saved);
  if (l.window) VBufClipSet(l.win[0], l.win[1], l.win[2], l.win[3]);
  // Floor rather than a cast, so that -0.5 becomes -1 and positions round the same way on both
  // sides of 0.
  const int posX = int(std::floor(fx)), posY = int(std::floor(fy));
  const int width = VBufTarget().width, height = VBufTarget().height;
  if (l.type == 'n' || l.type == 'p') {
    const int slot = SprArchiveFind(sprites_, l.group, l.image);
    if (slot >= 0 && l.type == 'p') {
      DrawParallax(l, slot, fx, fy);
    } else if (slot >= 0) {
      const Sprite* spr = SprArchiveSprite(sprites_, slot);
      auto blit = [&](int x, int y) {
        if (l.trans == 1)
          SprDrawAddScaled(sprites_, slot, float(x), float(y), 1, 1);
        else if (l.mask)
          SprDrawScaled(sprites_, slot, float(x), float(y), 1, 1);
        else
          SprDrawScaledOpaque(sprites_, slot, x, y, 1, 1);
      };
      const int stepX = spr->width + l.spaceX, stepY = spr->height + l.spaceX;
      // A start x of 0 means the middle of the picture, while y counts from the top.
      int x0 = posX + kHalf, y0 = posY;
      if (l.tileX == 1) x0 = WrapStart(x0, spr->axisX, stepX);
      if (l.tileY == 1) y0 = WrapStart(y0, spr->axisY, stepY);
      // Tile 1 repeats without end, so the count is just a large number and the target's edge
      // stops the loop. 0 means one copy, and any other value is the number of copies.
      const int countX = l.tileX == 1 ? 1 << 20 : l.tileX == 0 ? 1 : l.tileX;
      const int countY = l.tileY == 1 ? 1 << 20 : l.tileY == 0 ? 1 : l.tileY;
      for (int r = 0, y = y0; r < countY && y - spr->axisY < height; ++r, y += stepY) {
        for (int c = 0, x = x0; c < countX && x - spr->axisX < width; ++c, x += stepX) blit(x, y);
      }
    }
  } else if (l.type == 'a' && anims_) {
    // A new player for each call starts the action from its beginning, so repeated draws do not
    // advance it.
    AnimPlayer* player = AnimPlayerCreate(anims_, sprites_);
    if (AnimPlayerActionSet(player, 0, l.action)) {
      AnimPlayerTick(player);
      const int step = l.spaceX;
      int x0 = posX + kHalf, y0 = posY;
      if (l.tileX == 1) x0 = WrapStart(x0, 0, step);
      if (l.tileY == 1) y0 = WrapStart(y0, 0, step);
      const int countX = l.tileX == 1 ? 1 << 20 : l.tileX == 0 ? 1 : l.tileX;
      const int countY = l.tileY == 1 ? 1 << 20 : l.tileY == 0 ? 1 : l.tileY;
      // Copies up to 64 pixels past the right or bottom edge are still drawn, since a picture may
      // reach back from its position into view.
      for (int r = 0, y = y0; r < countY && y < height + 64; ++r, y += step) {
        for (int c = 0, x = x0; c < countX && x < width + 64; ++c, x += step) AnimPlayerDraw(player, x, y);
        if (l.tileY == 0) break;
      }
    }
    AnimPlayerFree(player);
  }
  VBufClipSetRect(&saved);
}

// One picture row per screen row (the camera has not moved, so the floor
// is neither stretched nor squeezed), each row as wide as the layer's
// widths give, repeated to the right edge when it tiles.
void GenStageView::DrawParallax(const Layer& l, int slot, float fx, float fy) const {
  const Sprite* spr = SprArchiveSprite(sprites_, slot);
  const int width = VBufTarget().width;
  const int top = l.topWidth > 0 ? l.topWidth : spr->width;
  const int bottom = l.bottomWidth > 0 ? l.bottomWidth : spr->width;
  VBufClipRect saved;
  VBufClipGetRect(&saved);
  const int firstRow = int(std::floor(fy - float(spr->axisY)));
  for (int r = 0; r < spr->height; ++r) {
    const int y = firstRow + r;
    if (y < saved.y1 || y > saved.y2) continue;
    // Runs evenly from top to bottom: with widths 400 and 800 and 101 rows, row 50 is 600 wide.
    // The max avoids dividing by zero for a sprite one row high.
    const float rowWidth = float(top) + float(bottom - top) * float(r) / float(std::max(1, spr->height - 1));
    // Scales the offset from the centre with the row. For that row, fx 0 and a 320 wide target, x
    // is -200 * 600 / 400 + 160 = -140, so it spans -140 to 460, centred on 160.
    int x = int((fx - float(top) / 2) * rowWidth / float(top) + float(width) / 2);
    if (l.tileX) {
      const int w = int(rowWidth);
      // Moves the start back by whole row widths to 0 or just left of it: 100 with a width of 600
      // becomes -500.
      x %= w;
      if (x > 0) x -= w;
    }
    VBufClipSet(saved.x1, y, saved.x2, y);
    const float scale = rowWidth / float(spr->width);
    for (; x < width; x += int(rowWidth)) {
      // x is the left edge, but the blitter is given the axis position, so the scaled axis is
      // added back. The y is the same for every row; only the clip moves down.
      SprDrawScaled(sprites_, slot, float(x) + float(spr->axisX) * scale, float(y - r + spr->axisY), scale, 1);
      if (!l.tileX) break;
    }
  }
  VBufClipSetRect(&saved);
}
