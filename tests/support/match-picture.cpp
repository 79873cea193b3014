/*
 * Paints one frame of the global game state back to front, so what is drawn later covers what came
 * before. Layer and player screen positions are brought up to date first, since the drawing reads
 * them. When doubling, the stage's back is drawn small and copied up, and the rest goes straight
 * into the large picture.
 */
#include "support/match-picture.h"

#include <gtest/gtest.h>

#include "game/explod.h"
#include "game/game-state.h"
#include "game/p-draw.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/stage.h"
#include "lib/bg.h"
#include "lib/draw-queue.h"
#include "lib/gfx.h"
#include "lib/vbuf.h"
#include "support/gfx-fixture.h"

SprArchive* MatchPictureDraw(SprArchive* screen, SprArchive* large, PlayerRec* p1, PlayerRec* p2,
                             const MatchPictureParts& parts) {
  GameState& g = *gGame;
  const bool doubled = parts.doubled;
  StageLayersUpdate(g.cameraIntX, g.cameraIntY, 0, 0);
  for (PlayerRec* p : {p1, p2}) {
    p->screenPosKey = -32000;
    PlayerScreenPosUpdate(p);
  }
  EXPECT_TRUE(VBufSelect(screen, 0));
  BufferFill(screen, 0);
  StageLayersDraw(0);
  SprArchive* target = screen;
  if (doubled) {
    GfxDoublePlain(VBufGetBitmap(screen, 0), VBufGetBitmap(large, 0));
    // The front layers are drawn later straight into the large picture, so they need the scale; it
    // returns to 1 at the end because the stage outlives this call.
    BgLayerScaleSet(g.stageBg, 2);
    EXPECT_TRUE(VBufSelect(large, 0));
    target = large;
  }
  DrawQueueClear(g.drawQueue);
  if (parts.players) {
    const ShadowSettings shadow = ShadowSettingsOf(g.stage);
    for (PlayerRec* p : {p2, p1}) PlayerShadowDraw(p, shadow, g.stage.reflectionIntensity);
    for (PlayerRec* p : {p1, p2}) PlayerDraw(p, 1.0f);
  }
  if (parts.effects) ExplodPoolDraw(g.explods, 0);
  // Scales the filled queue before it is drawn, which is why PlayerDraw gets 1.0f even when
  // doubling.
  if (doubled) DrawQueueScale(g.drawQueue, 2.0f);
  DrawQueueDrawAll(g.drawQueue);
  if (parts.effects) ExplodPoolDraw(g.explods, 1);
  StageLayersDraw(1);
  if (parts.effects) {
    ExplodPoolDraw(g.explods, 2);
    if (parts.players && g.clsnDisplay) {
      for (PlayerRec* p : {p2, p1}) PlayerDebugDraw(p, doubled ? 2.0f : 1.0f);
    }
  }
  if (doubled) BgLayerScaleSet(g.stageBg, 1);
  return target;
}
