// Screen elements shown as explods: a descriptor of the fight or system
// definition started in an explod pool at a place, refreshed while it
// already shows, or shown for one frame of one fight-screen layer.
// Every element that passes its checks is also noted, which tests read
// back.
#pragma once
#include <cstdint>

#include "game/fight-screen.h"
#include "lib/vbuf.h"

struct AnimSet;
struct ExplodPool;
struct Font;
struct ScreenElemDef;
struct SprArchive;

// Starts the element as an explod of pool at (x, y) (plus its offset), or
// refreshes the one that already shows it (same owner id and serial): place,
// flips, scale and layer follow the descriptor again, its time does not
// start over. An animation needs the action in anims, a sprite its image in
// sprites, a text a font 0..9 that fonts holds and a text. The slot, or -1
// for a kind-0 element, a missing graphic or a full pool.
int32_t ScreenElemSpawn(ExplodPool* pool, const ScreenElemDef* def, SprArchive* sprites, AnimSet* anims,
                        Font* const* fonts, int32_t x, int32_t y);
// The element on one layer (-1 any) for this frame: spawned or refreshed,
// given its first animation tick when it has had none, drawn now unless the
// frame is skipped and kept out of the pool's own draw pass; one lasting a
// single frame is released again at once. The slot, or -1 when the layer is
// not the element's or nothing shows.
int32_t ScreenElemShow(ExplodPool* pool, const ScreenElemDef* def, SprArchive* sprites, AnimSet* anims,
                       Font* const* fonts, int32_t x, int32_t y, int32_t layer);

// The two above in "sysexplods" with the fight definition's sprites, actions
// and fonts.
int32_t ScreenElemSpawnFight(const ScreenElemDef* def, int32_t x, int32_t y);
int32_t ScreenElemShowFight(const ScreenElemDef* def, int32_t x, int32_t y, int32_t layer);
// The same with the system definition's graphics, loaded again first when
// they were released before the match.
int32_t ScreenElemSpawnSystem(const ScreenElemDef* def, int32_t x, int32_t y);
int32_t ScreenElemShowSystem(const ScreenElemDef* def, int32_t x, int32_t y, int32_t layer);

// What the functions were asked to show, oldest first (the first
// kScreenElemCallLogMax calls after a clear). clip is the current target's
// clip rectangle at the call.
struct ScreenElemCall {
  const ScreenElemDef* source;  // the descriptor passed
  ScreenElemDef def;            // as it was at the call (a text element's text included)
  SprArchive* sprites;
  AnimSet* anims;
  Font* font;  // text elements
  int32_t x, y;
  int32_t layer;  // ScreenElemShow's layer, -1 for a spawn
  int32_t shown;  // 1 ScreenElemShow, 0 ScreenElemSpawn
  VBufClipRect clip;
};
constexpr int32_t kScreenElemCallLogMax = 512;
struct ScreenElemCallLog {
  ScreenElemCall calls[kScreenElemCallLogMax];
  int32_t count;
};
const ScreenElemCallLog& ScreenElemCallLogGet();
void ScreenElemCallLogClear();
