// A picture a person can look at: a moment of a scripted exchange of the
// demo characters played through the match pass (Liora's wisp fading after
// its strike, her rush with its trail cut short by Brakka's boulder, the
// boulder breaking on her with its hit spark, its launch flash still held
// by her super pause), the first tick after the pause that holds them all,
// drawn as a match frame draws it through the shadows, the
// effect draw queue and the blitters into a 320x240 16-bit buffer, and
// saved by the screenshot writer as build/<preset>/pictures/effects-scene.pcx
// with a PNG beside it.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/afterimg.h"
#include "game/explod.h"
#include "game/game-state.h"
#include "game/p-draw.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/proj-list.h"
#include "game/stage.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/draw-queue.h"
#include "lib/gfx.h"
#include "lib/pal-lib.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "support/duel-driver.h"
#include "support/gfx-fixture.h"
#include "support/picture-save.h"

namespace {

constexpr int32_t kRight = 2, kDown = 3, kLeft = 4, kX = 8, kY = 9;
constexpr int32_t kRelease = 0x10;
constexpr int32_t kFlashId = 1300, kSuperSparkAction = 100;

// A quarter circle back (fwd = the player's forward key) then button.
void Motion(std::vector<DuelInput>* s, int32_t player, int32_t t, int32_t way, int32_t button) {
  for (const DuelInput& in : std::vector<DuelInput>{{t, player, kDown},
                                                    {t + 2, player, way},
                                                    {t + 4, player, kDown | kRelease},
                                                    {t + 5, player, button},
                                                    {t + 7, player, button | kRelease},
                                                    {t + 7, player, way | kRelease}}) {
    s->push_back(in);
  }
}
// Forward, down, down-forward and button.
void Dragon(std::vector<DuelInput>* s, int32_t player, int32_t t, int32_t fwd, int32_t button) {
  for (const DuelInput& in : std::vector<DuelInput>{{t, player, fwd},
                                                    {t + 2, player, fwd | kRelease},
                                                    {t + 2, player, kDown},
                                                    {t + 4, player, fwd},
                                                    {t + 5, player, button},
                                                    {t + 7, player, button | kRelease},
                                                    {t + 7, player, kDown | kRelease},
                                                    {t + 7, player, fwd | kRelease}}) {
    s->push_back(in);
  }
}

struct Presence {
  int32_t helpers = 0, flying = 0 /* live: flying or ending */, flash = 0, sparks = 0, superSparks = 0, trailFrames = 0;
  bool All() const { return helpers > 0 && flying > 0 && flash > 0 && sparks > 0 && trailFrames >= 8 && gGame->pauseOwner == -1; }
};

Presence Look() {
  Presence s;
  const GameState& g = *gGame;
  for (int32_t slot = 1; slot < kPlayerSlotMax; ++slot) {
    const PlayerRec* p = g.slots[slot];
    if (!p || !p->enabled) continue;
    if (p->isHelper) ++s.helpers;
    if (p->projList && p->projList->projectiles) {
      for (int32_t i = 0; i < p->projList->projectiles->capacity; ++i) {
        const ProjRec* r = ProjListAt(p->projList, i);
        if (r && r->state >= 1 && r->state <= 4) ++s.flying;
      }
    }
    if (p->afterImage && p->afterImage->active) {
      const AfterImage& a = *p->afterImage;
      s.trailFrames = (a.next - a.oldest + a.params.length) % UtilMax(1, a.params.length);
    }
  }
  for (int32_t i = 0; i < g.explods->capacity; ++i) {
    ExplodRec& e = g.explods->slots[i];
    if (!e.inUse) continue;
    if (e.id == kFlashId) ++s.flash;
    if (e.layer == 2 && e.kind == kExplodAnim) {
      if (AnimPlayerActionNo(&e.anim) == kSuperSparkAction) {
        ++s.superSparks;
      } else {
        ++s.sparks;
      }
    }
  }
  return s;
}

template <typename Visit>
void EachEnabledDown(Visit visit) {
  for (int32_t slot = kPlayerSlotMax - 1; slot >= 1; --slot) {
    PlayerRec* p = gGame->slots[slot];
    if (p && p->enabled) visit(p);
  }
}

// What a frame leaves out, to show that each part left its mark.
enum Skip : uint32_t { kSkipNone = 0, kSkipHelpers = 1, kSkipProjectiles = 2, kSkipTrails = 4 };

// The match's frame: the stage's back layers, the shadows (players from
// the highest slot down, projectiles, explods), the bodies, trails,
// projectiles and explods through the effect draw queue, the queue
// flushed, the explods drawn on top, the front layers.
void FrameDraw(SprArchive* screen, uint32_t skip = kSkipNone) {
  GameState& g = *gGame;
  ASSERT_TRUE(VBufSelect(screen, 0));
  BufferFill(screen, 0);
  StageLayersUpdate(g.cameraIntX, g.cameraIntY, g.shakeX, g.shakeY);
  StageLayersDraw(0);
  DrawQueueClear(g.drawQueue);
  const ShadowSettings shadow = ShadowSettingsOf(g.stage);
  const auto drawn = [skip](const PlayerRec* p) { return !(p->isHelper && (skip & kSkipHelpers)); };
  EachEnabledDown([&](PlayerRec* p) {
    if (drawn(p)) PlayerShadowDraw(p, shadow, g.stage.reflectionIntensity);
    if (!(skip & kSkipProjectiles)) ProjListDrawShadows(p->projList);
  });
  ExplodPoolDrawShadows(g.explods);
  EachEnabledDown([&](PlayerRec* p) {
    PlayerScreenPosUpdate(p);
    if (drawn(p)) PlayerDraw(p, 1.0f);
    if (!(skip & kSkipTrails)) PlayerAfterImageDraw(p);
    if (!(skip & kSkipProjectiles)) {
      ProjListDraw(p->projList);
      ProjListAfterImagesDraw(p->projList);
    }
  });
  ExplodPoolDraw(g.explods, 0);
  DrawQueueDrawAll(g.drawQueue);
  ExplodPoolDraw(g.explods, 2);
  StageLayersDraw(1);
}

// The explods whose test holds, hidden from the pool's drawing or shown
// again.
template <typename Test>
void ExplodsHide(Test test, int hidden) {
  for (int32_t i = 0; i < gGame->explods->capacity; ++i) {
    ExplodRec& e = gGame->explods->slots[i];
    if (e.inUse && test(e)) e.hidden = hidden;
  }
}

int Differing(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
  int n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

TEST(EffectsScene, BothCharactersAHelperAProjectileExplodsAndATrail) {
  if (!FileExists((DuelRunDir() + "/data/fight.def").c_str())) GTEST_SKIP() << "no built content";
  DuelOptions options;
  options.fightFromStart = true;
  Duel duel(options);
  ASSERT_TRUE(duel.ready()) << duel.error();
  ASSERT_EQ(GfxInit(), 1);
  DrawQueueSinkInstall();
  gGame->drawShadows = 1;
  duel.p1->pos[0] = duel.p1->posPrev[0] = 100.0f;
  duel.p2->pos[0] = duel.p2->posPrev[0] = 230.0f;
  std::vector<DuelInput> script;
  const char* probe = std::getenv("TAROX_SCENE_PROBE");
  int32_t a = 2, b = 20, c = 40;
  if (probe) std::sscanf(probe, "%d,%d,%d", &a, &b, &c);
  Motion(&script, 2, a, kRight, kX);   // Liora's wisp
  Motion(&script, 1, b, kRight, kX);   // Brakka's boulder
  Dragon(&script, 2, c, kLeft, kY);    // Liora's rush
  duel.SetScript(script);
  int32_t found = -1;
  for (int32_t t = 0; t < 200 && (found < 0 || probe); ++t) {
    duel.Tick();
    const Presence s = Look();
    if (probe) {
      std::printf("%3d p1=%d p2=%d h=%d proj=%d flash=%d spark=%d super=%d trail=%d pause=%d\n", t,
                  duel.p1->stateNo, duel.p2->stateNo, s.helpers, s.flying, s.flash, s.sparks, s.superSparks,
                  s.trailFrames, gGame->pauseOwner);
    }
    if (s.All() && found < 0) found = t;
  }
  ASSERT_GE(found, 0) << "the scene never held everything at once";
  SprArchive* screen = VBufCreate(320, 240, 16);
  ASSERT_NE(screen, nullptr);
  // Each part changes the picture: drawn without it, the frame differs.
  struct Part {
    const char* name;
    uint32_t skip;
    int32_t explodId;  // hidden explods: this id, -2 the sparks, 0 none
  } parts[] = {{"helper", kSkipHelpers, 0},
               {"projectile", kSkipProjectiles, 0},
               {"trail", kSkipTrails, 0},
               {"flash", kSkipNone, kFlashId},
               {"hit spark", kSkipNone, -2}};
  FrameDraw(screen);
  const std::vector<uint16_t> full = BufferPixels(screen);
  for (const Part& part : parts) {
    const auto mine = [&part](const ExplodRec& e) {
      return part.explodId == -2 ? e.layer == 2 : part.explodId != 0 && e.id == part.explodId;
    };
    ExplodsHide(mine, 1);
    FrameDraw(screen, part.skip);
    ExplodsHide(mine, 0);
    EXPECT_GT(Differing(BufferPixels(screen), full), 40) << part.name << " left no mark";
  }
  FrameDraw(screen);
  const std::string pcx = PictureSave(screen, PictureFolder(), "effects-scene");
  EXPECT_FALSE(pcx.empty());
  std::printf("effects scene (tick %d): %s\n", found, pcx.c_str());
  VBufDestroy(screen);
}

}  // namespace
