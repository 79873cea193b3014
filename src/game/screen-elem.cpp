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

constexpr int32_t kPosTypeLeft = 3;

// The explod already showing the element: same owner, same ID (any with
// serial -1).
int32_t Showing(const ExplodPool* pool, const ScreenElemDef* def) {
  for (int32_t i = 0; i < pool->capacity; ++i) {
    const ExplodRec& e = pool->slots[i];
    if (e.inUse && e.owner == def->ownerId && (def->serial == -1 || e.id == def->serial)) return i;
  }
  return -1;
}

// A new explod for the element in the first free slot; -1 when the pool is
// full or its action cannot be played.
int32_t Start(ExplodPool* pool, const ScreenElemDef* def, SprArchive* sprites, AnimSet* anims, Font* const* fonts) {
  switch (def->kind) {
    case 1: {
      const int32_t slot = ExplodAddAnim(pool, def->number, anims, sprites);
      if (slot >= 0 && !AnimPlayerAction(&pool->slots[slot].anim)) {
        ExplodRemove(pool, slot);
        return -1;
      }
      return slot;
    }
    case 2:
      return ExplodAddSprite(pool, sprites, SprArchiveFind(sprites, def->number, def->number2));
    case 3:
      return ExplodAddText(pool, fonts[def->number], def->number2, def->align, def->text);
    default:
      return -1;
  }
}

Font* const* FightFonts() { return gGame->fight.fonts; }

// Until the system definition can be released before a match and loaded
// again, its graphics are always in memory.
void SystemGraphicsEnsure() {}

}  // namespace

namespace {

// The element started or refreshed (its graphic already checked).
int32_t Spawn(ExplodPool* pool, const ScreenElemDef* def, SprArchive* sprites, AnimSet* anims, Font* const* fonts,
              int32_t x, int32_t y) {
  if (!pool || !pool->slots) return -1;
  int32_t slot = Showing(pool, def);
  const bool fresh = slot < 0;
  if (fresh) {
    slot = Start(pool, def, sprites, anims, fonts);
    if (slot < 0) return -1;
  }
  ExplodRec& e = pool->slots[slot];
  e.owner = def->ownerId;
  e.id = def->serial;
  if (def->facing == -1) e.flip |= 1;
  if (def->vFacing == -1) e.flip |= 2;
  e.baseX = UtilClampInt(int64_t{def->offsetX} + x);
  e.baseY = UtilClampInt(int64_t{def->offsetY} + y);
  e.posX = static_cast<float>(e.baseX);
  e.posY = static_cast<float>(e.baseY);
  e.scaleX = def->scaleX;
  e.scaleY = def->scaleY;
  e.layer = def->layerNo;
  e.posType = kPosTypeLeft;
  e.stageCoords = 0;
  e.ignoreHitPause = 1;
  if (fresh) {
    int32_t time = def->displayTime;
    if (def->kind == 1 && time == -2) time = AnimPlayerActionTime(&e.anim);
    e.removeTime = e.pauseMoveTime = e.superMoveTime = time;
  }
  return slot;
}

}  // namespace

int32_t ScreenElemSpawn(ExplodPool* pool, const ScreenElemDef* def, SprArchive* sprites, AnimSet* anims,
                        Font* const* fonts, int32_t x, int32_t y) {
  if (!def || !ElemDrawable(def, sprites, anims, fonts)) return -1;
  Note(def, sprites, anims, fonts, x, y, -1, 0);
  return Spawn(pool, def, sprites, anims, fonts, x, y);
}

int32_t ScreenElemShow(ExplodPool* pool, const ScreenElemDef* def, SprArchive* sprites, AnimSet* anims,
                       Font* const* fonts, int32_t x, int32_t y, int32_t layer) {
  if (!def || (layer != -1 && layer != def->layerNo)) return -1;
  if (!ElemDrawable(def, sprites, anims, fonts)) return -1;
  Note(def, sprites, anims, fonts, x, y, layer, 1);
  const int32_t slot = Spawn(pool, def, sprites, anims, fonts, x, y);
  if (slot < 0) return -1;
  ExplodRec& e = pool->slots[slot];
  if (e.kind == kExplodAnim && e.age == 0) ExplodUpdate(pool, slot);
  if (!e.inUse) return -1;
  if (!gGame || !gGame->disp.skipThisFrame) ExplodDraw(pool, slot);
  // Drawn here: the pool's own drawing passes it over.
  e.hidden = 1;
  if (e.removeTime == 1) ExplodRemove(pool, slot);
  return slot;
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
