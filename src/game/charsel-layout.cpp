// The select screen's layout: [Select Info] of the system definition into
// SelectConfig, the grid's cells, and the values the screen remembers from
// one visit to the next.
#include <cstdio>
#include <cstring>

#include "game/charsel.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/init.h"
#include "lib/snd-lib.h"
#include "lib/spr-lib.h"
#include "lib/txt-parse.h"
#include "lib/util.h"

namespace {

// Fills the select screen's configuration from the parsed system definition and manages the memory
// of its grid. SelectInfoRead drives it: it frees the old cells, zeroes the configuration, reads
// the layout, checks the grid size and only then allocates new cells. The cells stay empty until
// the select definition is loaded into them, so this has to run first. The remembered cursor and
// menu positions live in the same configuration and start afresh with every successful read.
constexpr int32_t kSystemFontCount = 10;

struct Key {
  char text[96];
  Key(const char* prefix, const char* suffix) { std::snprintf(text, sizeof text, "%s%s", prefix, suffix); }
  // Builds keys such as p1.face.offset; players count from 1 here, while the arrays are indexed
  // from 0. The text lives inside the temporary Key, so the pointer holds only until the call it
  // is passed to has returned.
  Key(int player, const char* suffix) { std::snprintf(text, sizeof text, "p%i.%s", player, suffix); }
  operator const char*() const { return text; }
};

void PairRead(TxtFile* txt, const char* key, int32_t* a, int32_t* b) { TxtParseGetFmt(txt, key, "%i,%i", a, b); }

void SndRead(TxtFile* txt, const char* key, SndRef* snd) { SndRefRead(txt, key, &snd->group, &snd->number); }

// A font outside the ten system fonts is kept as -1: nothing is drawn.
int32_t FontChecked(int32_t font) { return font >= 0 && font < kSystemFontCount ? font : -1; }

void FontRead(TxtFile* txt, const char* key, int32_t* font, int32_t* bank, int32_t* align) {
  // A null align is for fonts that share another font's alignment, and then only two numbers are
  // read.
  if (align) {
    TxtParseGetFmt(txt, key, "%i,%i,%i", font, bank, align);
  } else {
    TxtParseGetFmt(txt, key, "%i,%i", font, bank);
  }
  *font = FontChecked(*font);
}

int32_t AtLeastOne(int32_t value) { return value < 1 ? 1 : value; }

int32_t Clamp(int32_t value, int32_t low, int32_t high) { return value < low ? low : value > high ? high : value; }

void FaceRead(TxtFile* txt, int player, SelectFaceLayout* f) {
  // Defaults go in before the keys are read: the second player's face is mirrored, and a zero
  // scale or font 0 would not serve as "not given".
  f->faceFacing = player == 1 ? 1 : -1;
  f->faceScaleX = f->faceScaleY = 1.0f;
  f->nameFont = -1;
  PairRead(txt, Key(player, "face.offset"), &f->faceOffsetX, &f->faceOffsetY);
  TxtParseGetFmt(txt, Key(player, "face.scale"), "%f,%f", &f->faceScaleX, &f->faceScaleY);
  TxtParseGetFmt(txt, Key(player, "face.facing"), "%i", &f->faceFacing);
  PairRead(txt, Key(player, "name.offset"), &f->nameOffsetX, &f->nameOffsetY);
  FontRead(txt, Key(player, "name.font"), &f->nameFont, &f->nameFontBank, &f->nameFontAlign);
}

void TeamMenuRead(TxtFile* txt, int player, SelectTeamMenuLayout* m) {
  PairRead(txt, Key(player, "teammenu.pos"), &m->posX, &m->posY);
  ScreenElemDefRead(txt, &m->bg, Key(player, "teammenu.bg"));
  ScreenElemDefRead(txt, &m->selfTitle, Key(player, "teammenu.selftitle"));
  ScreenElemDefRead(txt, &m->enemyTitle, Key(player, "teammenu.enemytitle"));
  SndRead(txt, Key(player, "teammenu.move.snd"), &m->moveSnd);
  SndRead(txt, Key(player, "teammenu.value.snd"), &m->valueSnd);
  SndRead(txt, Key(player, "teammenu.done.snd"), &m->doneSnd);
  FontRead(txt, Key(player, "teammenu.item.font"), &m->itemFont[0], &m->itemBank[0], &m->itemAlign);
  // The active fonts have no alignment of their own; itemAlign from the plain item font is the one
  // value kept for all three.
  FontRead(txt, Key(player, "teammenu.item.active.font"), &m->itemFont[1], &m->itemBank[1], nullptr);
  FontRead(txt, Key(player, "teammenu.item.active2.font"), &m->itemFont[2], &m->itemBank[2], nullptr);
  PairRead(txt, Key(player, "teammenu.item.offset"), &m->itemOffsetX, &m->itemOffsetY);
  PairRead(txt, Key(player, "teammenu.item.spacing"), &m->itemSpacingX, &m->itemSpacingY);
  ScreenElemDefRead(txt, &m->itemCursor, Key(player, "teammenu.item.cursor"));
  ScreenElemDefRead(txt, &m->valueIcon, Key(player, "teammenu.value.icon"));
  ScreenElemDefRead(txt, &m->valueEmptyIcon, Key(player, "teammenu.value.empty.icon"));
  PairRead(txt, Key(player, "teammenu.value.spacing"), &m->valueSpacingX, &m->valueSpacingY);
}

void LayoutRead(TxtFile* txt, SelectConfig* s) {
  // The configuration arrives zeroed, so only the defaults that are not zero need setting here.
  s->portraitScaleX = s->portraitScaleY = 1.0f;
  s->cellRandomSwitchTime = 4;
  TxtParseGetInt(txt, "fadein.time", &s->fadeInTime);
  TxtParseGetInt(txt, "fadeout.time", &s->fadeOutTime);
  // A fade time that is absent, zero or negative becomes 1.
  s->fadeInTime = AtLeastOne(s->fadeInTime);
  s->fadeOutTime = AtLeastOne(s->fadeOutTime);
  TxtParseGetInt(txt, "rows", &s->rows);
  TxtParseGetInt(txt, "columns", &s->columns);
  TxtParseGetInt(txt, "wrapping", &s->wrapping);
  PairRead(txt, "pos", &s->posX, &s->posY);
  TxtParseGetInt(txt, "showemptyboxes", &s->showEmptyBoxes);
  TxtParseGetInt(txt, "moveoveremptyboxes", &s->moveOverEmptyBoxes);
  // The start cell is given as row, then column, unlike the x, y order of the positions: "1,3"
  // means row 1, column 3, both counted from 0.
  for (int p = 0; p < 2; ++p) PairRead(txt, Key(p + 1, "cursor.startcell"), &s->startRow[p], &s->startColumn[p]);
  TxtParseGetInt(txt, "p2.cursor.blink", &s->p2CursorBlink);
  PairRead(txt, "cell.size", &s->cellSizeX, &s->cellSizeY);
  TxtParseGetInt(txt, "cell.spacing", &s->cellSpacing);
  TxtParseGetFmt(txt, "portrait.scale", "%f,%f", &s->portraitScaleX, &s->portraitScaleY);
  PairRead(txt, "portrait.offset", &s->portraitOffsetX, &s->portraitOffsetY);
  PairRead(txt, "title.offset", &s->titleOffsetX, &s->titleOffsetY);
  FontRead(txt, "title.font", &s->titleFont, &s->titleFontBank, &s->titleFontAlign);
  for (int p = 0; p < 2; ++p) {
    SndRead(txt, Key(p + 1, "cursor.move.snd"), &s->cursorMoveSnd[p]);
    SndRead(txt, Key(p + 1, "cursor.done.snd"), &s->cursorDoneSnd[p]);
    SndRead(txt, Key(p + 1, "random.move.snd"), &s->randomMoveSnd[p]);
  }
  TxtParseGetInt(txt, "random.move.snd.cancel", &s->randomMoveSndCancel);
  SndRead(txt, "stage.move.snd", &s->stageMoveSnd);
  SndRead(txt, "stage.done.snd", &s->stageDoneSnd);
  SndRead(txt, "cancel.snd", &s->cancelSnd);
  ScreenElemDefRead(txt, &s->cellBg, "cell.bg");
  ScreenElemDefRead(txt, &s->cellRandom, "cell.random");
  TxtParseGetInt(txt, "cell.random.switchtime", &s->cellRandomSwitchTime);
  s->cellRandomSwitchTime = AtLeastOne(s->cellRandomSwitchTime);
  for (int p = 0; p < 2; ++p) {
    ScreenElemDefRead(txt, &s->cursorActive[p], Key(p + 1, "cursor.active"));
    ScreenElemDefRead(txt, &s->cursorDone[p], Key(p + 1, "cursor.done"));
  }
  for (int p = 0; p < 2; ++p) FaceRead(txt, p + 1, &s->face[p]);
  PairRead(txt, "stage.pos", &s->stagePosX, &s->stagePosY);
  FontRead(txt, "stage.active.font", &s->stageFont[0], &s->stageBank[0], &s->stageAlign);
  FontRead(txt, "stage.active2.font", &s->stageFont[1], &s->stageBank[1], nullptr);
  FontRead(txt, "stage.done.font", &s->stageFont[2], &s->stageBank[2], nullptr);
  TxtParseGetInt(txt, "teammenu.move.wrapping", &s->teamMenuMoveWrapping);
  for (int p = 0; p < 2; ++p) TeamMenuRead(txt, p + 1, &s->teamMenu[p]);
}

// Besides refusing an empty grid, the upper limit bounds rows * columns, which is computed in 32
// bits wherever the cells are walked.
bool GridSizeValid(int32_t rows, int32_t columns) {
  return rows >= 1 && rows <= kSelectGridMax && columns >= 1 && columns <= kSelectGridMax;
}

}  // namespace

int SelectInfoRead(TxtFile* txt) {
  SelectConfig& s = gGame->select;
  // Must come before the reset below: freeing needs the old rows, columns and cell pointer, and
  // zeroing them first would leak the cells and their portraits.
  SelectCellsFree();
  // Everything but the select definition's path starts again from zero.
  char path[kSelectPathSize];
  std::memcpy(path, s.selectPath, sizeof path);
  s = SelectConfig{};
  std::memcpy(s.selectPath, path, sizeof path);
  LayoutRead(txt, &s);
  // On this return cells is still null from the reset, so code that tests the pointer first does
  // not use the rejected sizes.
  if (!GridSizeValid(s.rows, s.columns)) {
    ErrGameTextSetF("[Select Info]: rows = %i, columns = %i: each must be from 1 to %i", s.rows, s.columns,
                    kSelectGridMax);
    return 0;
  }
  for (int p = 0; p < 2; ++p) {
    // With 2 rows a start row of 5 becomes 1 and -1 becomes 0. The size check above ensures that
    // the upper bound is not below 0.
    s.startRow[p] = Clamp(s.startRow[p], 0, s.rows - 1);
    s.startColumn[p] = Clamp(s.startColumn[p], 0, s.columns - 1);
  }
  // Zeroed memory gives each cell null portraits, so the grid can be freed at once. The index of
  // -1 for an empty cell is set later, when SelectDefRead clears the cells.
  s.cells = static_cast<SelectCell*>(UtilCalloc(static_cast<size_t>(s.rows * s.columns), sizeof(SelectCell)));
  if (!s.cells) {
    ErrGameTextSet("Out of memory");
    return 0;
  }
  SelectMemoryReset();
  TeamMenuMemoryReset();
  return 1;
}

// Frees the portraits each cell owns and then the array, whose length is taken from rows and
// columns, so these must not change while cells exist. It may be called before the game state
// exists or twice in a row, since the pointer is set to null at the end.
void SelectCellsFree() {
  if (!gGame) return;
  SelectConfig& s = gGame->select;
  if (!s.cells) return;
  for (int32_t i = 0; i < s.rows * s.columns; ++i) {
    if (s.cells[i].portraits) SprArchiveFree(s.cells[i].portraits);
  }
  UtilFree(s.cells);
  s.cells = nullptr;
}

// Uses -1 for "nothing remembered", because row 0 and column 0 are a real cell. The game state
// must exist.
void SelectMemoryReset() {
  SelectConfig& s = gGame->select;
  for (int side = 0; side < 2; ++side) {
    for (int m = 0; m < kSelectMembersMax; ++m) {
      s.rememberedRow[side][m] = -1;
      s.rememberedColumn[side][m] = -1;
    }
  }
}

void TeamMenuMemoryReset() {
  // Item 0 is a real position as well, so -1 stands for no remembered item here too.
  for (SelectTeamMenuLayout& m : gGame->select.teamMenu) m.rememberedItem = -1;
}
