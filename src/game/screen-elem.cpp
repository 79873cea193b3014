#include "game/screen-elem.h"

#include "game/explod.h"
#include "game/fight-screen.h"
#include "game/game-state.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/spr-lib.h"
#include "lib/util.h"
#include "lib/vbuf.h"

namespace {

ScreenElemCallLog gCalls;

// What an element needs before it can show: the action of an animation,
// the image of a sprite, a fight font slot that holds a font and a text.
bool ElemDrawable(const ScreenElemDef* def, SprArchive* sprites, AnimSet* anims, Font* const* fonts) {
  switch (def->kind) {
    case 1:
      return anims && sprites && anims->actions && ArrayFind(anims->actions, 0, def->number) >= 0;
    case 2:
      return sprites && SprArchiveFind(sprites, def->number, def->number2) >= 0;
    case 3:
      return fonts && def->number >= 0 && def->number < kFightFontCount && def->text[0] && fonts[def->number];
    default:
      return false;
  }
}

void Note(const ScreenElemDef* def, SprArchive* sprites, AnimSet* anims, Font* const* fonts, int32_t x, int32_t y,
          int32_t layer, int32_t shown) {
  if (gCalls.count >= kScreenElemCallLogMax) return;  // the oldest calls are the ones a test reads
  ScreenElemCall& c = gCalls.calls[gCalls.count++];
  c.source = def;
  c.def = *def;
  c.sprites = sprites;
  c.anims = anims;
  c.font = def->kind == 3 ? fonts[def->number] : nullptr;
  c.x = x;
  c.y = y;
  c.layer = layer;
  c.shown = shown;
  VBufClipRect clip{};
  VBufClipGetRect(&clip);
  c.clip = clip;
}

Font* const* FightFonts() { return gGame->fight.fonts; }

// Until the system definition can be released before a match and loaded
// again, its graphics are always in memory.
void SystemGraphicsEnsure() {}

}  // namespace

int32_t ScreenElemSpawn(ExplodPool* pool, const ScreenElemDef* def, SprArchive* sprites, AnimSet* anims,
                        Font* const* fonts, int32_t x, int32_t y) {
  if (!def || !ElemDrawable(def, sprites, anims, fonts)) return -1;
  Note(def, sprites, anims, fonts, x, y, -1, 0);
  // Explods that draw do not exist yet: nothing takes a slot.
  (void)pool;
  return -1;
}

int32_t ScreenElemShow(ExplodPool* pool, const ScreenElemDef* def, SprArchive* sprites, AnimSet* anims,
                       Font* const* fonts, int32_t x, int32_t y, int32_t layer) {
  if (!def || (layer != -1 && layer != def->layerNo)) return -1;
  if (!ElemDrawable(def, sprites, anims, fonts)) return -1;
  Note(def, sprites, anims, fonts, x, y, layer, 1);
  (void)pool;
  return -1;
}

int32_t ScreenElemSpawnFight(const ScreenElemDef* def, int32_t x, int32_t y) {
  if (!gGame) return -1;
  const FightScreenDef& f = gGame->fight;
  return ScreenElemSpawn(gGame->sysExplods, def, f.sprites, f.anims, FightFonts(), x, y);
}

int32_t ScreenElemShowFight(const ScreenElemDef* def, int32_t x, int32_t y, int32_t layer) {
  if (!gGame) return -1;
  const FightScreenDef& f = gGame->fight;
  return ScreenElemShow(gGame->sysExplods, def, f.sprites, f.anims, FightFonts(), x, y, layer);
}

int32_t ScreenElemSpawnSystem(const ScreenElemDef* def, int32_t x, int32_t y) {
  if (!gGame) return -1;
  SystemGraphicsEnsure();
  return ScreenElemSpawn(gGame->sysExplods, def, gGame->systemSprites, gGame->systemAnims, gGame->systemFonts, x, y);
}

int32_t ScreenElemShowSystem(const ScreenElemDef* def, int32_t x, int32_t y, int32_t layer) {
  if (!gGame) return -1;
  SystemGraphicsEnsure();
  return ScreenElemShow(gGame->sysExplods, def, gGame->systemSprites, gGame->systemAnims, gGame->systemFonts, x, y,
                        layer);
}

const ScreenElemCallLog& ScreenElemCallLogGet() { return gCalls; }

void ScreenElemCallLogClear() { gCalls.count = 0; }
