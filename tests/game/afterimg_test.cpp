// After-image trails: recording and ending, the ring and its walk, the
// per-frame palettes and priorities of the queued draws, the shared pool,
// and the owners' entry points and end paths.
#include "game/afterimg.h"

#include <gtest/gtest.h>

#include <climits>
#include <limits>
#include <utility>
#include <vector>

#include "game/effect-block.h"
#include "game/game-state.h"
#include "game/helper.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/proj-list.h"
#include "game/sctrl.h"
#include "game/spawn-block.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/draw-queue.h"
#include "lib/gfx.h"
#include "lib/pal-lib.h"
#include "lib/spr-lib.h"
#include "lib/vbuf.h"
#include "support/game-fixture.h"
#include "support/gfx-fixture.h"
#include "support/hit-fixture.h"

namespace {

AfterImageParams Params(int32_t time, int32_t length, int32_t timeGap, int32_t frameGap) {
  AfterImageParams p{};
  p.time = time;
  p.length = length;
  p.timeGap = timeGap;
  p.frameGap = frameGap;
  p.palColor = 256;
  p.palContrast[0] = p.palContrast[1] = p.palContrast[2] = 256;
  p.palMul[0] = p.palMul[1] = p.palMul[2] = 1.0f;
  p.alphaSrc = 256;
  return p;
}

constexpr uint16_t kRed = Rgb565(25, 0, 0);  // channel 200 in the palette

// A 4x4 image of colour index 1 (red 200) with a palette in slot 0, and the
// same image without a palette in slot 1.
class TrailTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GfxInit(), 1);
    PalGlobalReset();
    DrawQueueSinkInstall();
    archive = TestImageArchive(4, 4, 0, 0, std::vector<uint8_t>(16, 1), {0, kRed});
    Sprite bare;
    SpriteInit(&bare, kSpriteRaw, pixels, sizeof pixels, 1, 4, 4, 8, 0, 0);
    ASSERT_EQ(SprArchiveAddSprite(archive, &bare, 0, 1), 1);
    AfterImagePoolFree(gGame->afterImagePool);
    gGame->afterImagePool = AfterImagePoolCreate(2);
    ASSERT_NE(gGame->afterImagePool, nullptr);
    queue = DrawQueueCreate(64);
    AnimPlayerInit(&anim, nullptr, archive);
    anim.sprite = 0;
    anim.priority = 5;
    anim.queue = queue;
    trail = AfterImageFindFree(gGame->afterImagePool);
    ASSERT_NE(trail, nullptr);
  }
  void TearDown() override {
    AfterImageDetach(&holder);
    DrawQueueFree(queue);
    SprArchiveFree(archive);
  }
  void Start(const AfterImageParams& p) { AfterImageStart(trail, &p, &anim, &holder); }
  int Record(float x) { return AfterImageRecord(trail, x, 0.0f, 1.0f, 1.0f, 0.0f, 0, 1); }
  int32_t Held() const { return (trail->next - trail->oldest + trail->params.length) % trail->params.length; }
  // The queued draws as (x, priority), newest first.
  std::vector<std::pair<int32_t, int32_t>> Queued() const {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t i = queue->count - 1; i >= 0; --i) {
      const DrawCommand* c = ArrayOf<DrawCommand>::At(queue->commands, queue->order[i]);
      out.emplace_back(c->x, c->priority);
    }
    return out;
  }
  const DrawCommand* QueuedAt(int32_t x) const {
    for (int32_t i = 0; i < queue->count; ++i) {
      const DrawCommand* c = ArrayOf<DrawCommand>::At(queue->commands, queue->order[i]);
      if (c->x == x) return c;
    }
    return nullptr;
  }

  GameFixture game;
  uint8_t pixels[16] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  SprArchive* archive = nullptr;
  DrawQueue* queue = nullptr;
  AnimPlayer anim{};
  AfterImage* trail = nullptr;
  AfterImage* holder = nullptr;  // the owner's pointer
};

TEST_F(TrailTest, Time10Length20RecordsRealFramesTo8BlankFrom9AndEndsAt29) {
  Start(Params(10, 20, 1, 1));
  ASSERT_EQ(holder, trail);
  for (int tick = 0; tick < 29; ++tick) {
    ASSERT_EQ(Record(static_cast<float>(tick)), 1) << "tick " << tick;
    EXPECT_EQ(trail->frames[tick % 20].sprite, tick <= 8 ? 0 : -1) << "tick " << tick;
  }
  EXPECT_EQ(Record(29.0f), 0);
  EXPECT_EQ(holder, nullptr) << "the end detaches";
  EXPECT_EQ(trail->active, 0);
  EXPECT_EQ(trail->anim, nullptr);
  EXPECT_EQ(AfterImageCountActive(gGame->afterImagePool), 0);
  EXPECT_EQ(AfterImageFindFree(gGame->afterImagePool), trail);
}

TEST_F(TrailTest, TimeMinus1NeverEndsAndTheRingOf20HoldsAt19) {
  Start(Params(-1, 20, 1, 1));
  for (int tick = 0; tick < 1000; ++tick) ASSERT_EQ(Record(static_cast<float>(tick)), 1);
  EXPECT_EQ(Held(), 19);
  EXPECT_EQ(trail->frames[(trail->next + 19) % 20].x, 999.0f) << "the newest";
  EXPECT_EQ(trail->frames[trail->oldest].x, 981.0f) << "older ones overwritten";
  // A timegap of 3 records every third tick.
  Start(Params(-1, 20, 3, 1));
  for (int tick = 0; tick < 7; ++tick) Record(static_cast<float>(tick));
  EXPECT_EQ(Held(), 3);
}

// The end test adds time and timegap x length in 64 bits: a long time with a
// large gap does not wrap round into an end at once.
TEST_F(TrailTest, TheEndTestDoesNotOverflow) {
  Start(Params(INT_MAX - 5, 60, INT_MAX, 1));
  for (int tick = 0; tick < 10; ++tick) EXPECT_EQ(Record(0.0f), 1);
  // AfterImageTime restarts the count with a new time.
  AfterImageTimeSet(trail, 2);
  EXPECT_EQ(trail->tick, 0);
  EXPECT_EQ(trail->params.time, 2);
}

// framegap 4 on a full ring draws the 4th, 8th, 12th and 16th newest frames,
// each behind the one before; a framegap above the frames held draws none.
TEST_F(TrailTest, TheRingWalkStepsBackByFramegap) {
  struct Case {
    int32_t frameGap;
    std::vector<std::pair<int32_t, int32_t>> queued;
  } cases[] = {
      {4, {{21, 4}, {17, 3}, {13, 2}, {9, 1}}},
      {19, {{6, 4}}},
      {25, {}},
      {60, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "framegap " << c.frameGap);
    Start(Params(-1, 20, 1, c.frameGap));
    for (int tick = 0; tick < 25; ++tick) Record(static_cast<float>(tick));
    DrawQueueClear(queue);
    AfterImageDraw(trail, 0, 0, 10);
    EXPECT_EQ(Queued(), c.queued);
  }
}

// Priorities: min(top, the frame's) - k for the k-th drawn frame; a frame
// whose sprite has no palette is left out and not counted.
TEST_F(TrailTest, PrioritiesSitBehindTheOwnerAndUnpalettedSpritesLeaveGaps) {
  Start(Params(-1, 20, 1, 1));
  for (int tick = 0; tick < 4; ++tick) {
    anim.sprite = tick == 2 ? 1 : 0;
    Record(static_cast<float>(tick));
  }
  AfterImageDraw(trail, 0, 0, 3);
  EXPECT_EQ(Queued(), (std::vector<std::pair<int32_t, int32_t>>{{3, 2}, {1, 1}, {0, 0}}));
  DrawQueueClear(queue);
  AfterImageDraw(trail, 100, 7, 9);
  EXPECT_EQ(Queued(), (std::vector<std::pair<int32_t, int32_t>>{{103, 4}, {101, 3}, {100, 2}}));
  EXPECT_EQ(QueuedAt(103)->y, 7);
}

// An owner's trail is drawn at minus the camera and the shake, behind the
// owner's sprite priority.
TEST_F(TrailTest, OwnersDrawTheirTrailsAtTheCamera) {
  ProjRec r{};
  r.sprPriority = 3;
  const AfterImageParams p = Params(-1, 20, 1, 1);
  AfterImageStart(trail, &p, &anim, &r.afterImage);
  for (float x : {100.0f, 120.0f}) AfterImageRecord(trail, x, 50.0f, 1.0f, 1.0f, 0.0f, 0, 1);
  gGame->cameraIntX = 30;
  gGame->cameraIntY = 10;
  gGame->shakeX = 2;
  gGame->shakeY = -1;
  ProjAfterImageDraw(&r);
  EXPECT_EQ(Queued(), (std::vector<std::pair<int32_t, int32_t>>{{88, 2}, {68, 1}}));
  EXPECT_EQ(QueuedAt(88)->y, 41);
  AfterImageDetach(&r.afterImage);
  EXPECT_EQ(trail->active, 0);
}

// Each older drawn frame adds paladd once more and multiplies by palmul once
// more, through a palette of its own, so the queued draws keep their colours.
TEST_F(TrailTest, EachOlderFrameTakesTheEffectOnceMoreInItsOwnPalette) {
  AfterImageParams p = Params(-1, 20, 1, 1);
  p.palAdd[0] = 10;
  p.palMul[0] = p.palMul[1] = p.palMul[2] = 0.5f;
  Start(p);
  for (float x : {10.0f, 30.0f, 50.0f}) Record(x);
  AfterImageDraw(trail, 0, 20, 10);
  ASSERT_EQ(queue->count, 3);
  const Palette* newest = QueuedAt(50)->palette;
  const Palette* second = QueuedAt(30)->palette;
  const Palette* third = QueuedAt(10)->palette;
  EXPECT_NE(newest, second);
  EXPECT_NE(second, third);
  EXPECT_EQ(newest->params.mulR, 256);
  EXPECT_EQ(newest->params.addR, 0);
  EXPECT_EQ(second->params.mulR, 128);
  EXPECT_EQ(second->params.addR, 10);
  EXPECT_EQ(third->params.mulG, 64);
  EXPECT_EQ(third->params.addR, 20);
  EXPECT_EQ(third->params.addG, 0);
  SprArchive* buffer = gGame->screenBuf;
  ASSERT_TRUE(VBufSelect(buffer, 0));
  VBufClipSet(0, 0, 319, 239);
  BufferFill(buffer, 0);
  DrawQueueDrawAll(queue);
  EXPECT_EQ(BufferAt(buffer, 51, 21), kRed);
  EXPECT_EQ(BufferAt(buffer, 31, 21), PalPack565((200 + 10) * 128 >> 8, 0, 0));
  EXPECT_EQ(BufferAt(buffer, 11, 21), PalPack565((200 + 20) * 64 >> 8, 0, 0));
}

// Script terms of any size: the add is held to -256..65536 and the multiplier
// to 0..65536 in 64 bits, so channels saturate and nothing overflows.
TEST_F(TrailTest, HugePaletteTermsSaturate) {
  AfterImageParams p = Params(-1, 60, 1, 1);
  p.palAdd[0] = INT_MAX;
  p.palAdd[1] = INT_MIN;
  p.palMul[0] = 1.0e30f;
  p.palMul[1] = -5.0f;
  p.palMul[2] = std::numeric_limits<float>::quiet_NaN();
  p.palBright[0] = INT_MAX;
  p.palContrast[1] = INT_MIN;
  p.palPostBright[2] = INT_MIN;
  Start(p);
  for (int tick = 0; tick < 59; ++tick) Record(static_cast<float>(tick));
  AfterImageDraw(trail, 0, 0, 100);
  ASSERT_EQ(queue->count, 59);
  for (int32_t i = 0; i < queue->count; ++i) {
    const PalFxParams& fx = ArrayOf<DrawCommand>::At(queue->commands, queue->order[i])->palette->params;
    EXPECT_GE(fx.addR, 0);
    EXPECT_LE(fx.addR, 65536);
    EXPECT_GE(fx.addG, -256);
    EXPECT_LE(fx.addG, 0);
    EXPECT_GE(fx.mulR, 0);
    EXPECT_LE(fx.mulR, 65536);
    EXPECT_GE(fx.mulG, 0);
    if (i < queue->count - 1) {
      EXPECT_EQ(fx.mulB, 0) << "a NaN multiplier counts as 0";
    }
  }
  // The base colours saturate too: red 255 after the bright add.
  EXPECT_EQ(QueuedAt(58)->palette->colors[1].r, 255);
  EXPECT_EQ(QueuedAt(58)->palette->colors[1].g, 0);
}

// A frame's palette takes the base colours (and is marked for conversion)
// only when they differ from what it holds.
TEST_F(TrailTest, BaseColoursAreCopiedOnlyWhenTheyChange) {
  Start(Params(-1, 20, 1, 1));
  for (int tick = 0; tick < 3; ++tick) Record(static_cast<float>(tick));
  auto marked = [&] {
    int n = 0;
    for (int32_t i = 0; i < 3; ++i) n += (trail->frames[i].pal.flags & kPalColorsChanged) ? 1 : 0;
    return n;
  };
  AfterImageDraw(trail, 0, 0, 10);
  EXPECT_EQ(marked(), 3);
  for (int32_t i = 0; i < 3; ++i) PalTableUpdate(&trail->frames[i].pal);
  DrawQueueClear(queue);
  AfterImageDraw(trail, 0, 0, 10);
  EXPECT_EQ(marked(), 0) << "unchanged colours are not copied again";
  SprArchivePal(archive, 0)->colors[1].g = 40;
  DrawQueueClear(queue);
  AfterImageDraw(trail, 0, 0, 10);
  EXPECT_EQ(marked(), 3);
  EXPECT_EQ(trail->frames[0].pal.colors[1].g, 40);
}

TEST_F(TrailTest, ThePoolHandsOutInactiveTrailsAndClearsThemAll) {
  SlotArray* pool = gGame->afterImagePool;
  EXPECT_EQ(pool->capacity, 2);
  EXPECT_EQ(trail->capacity, kAfterImagePoolFrames);
  Start(Params(-1, 20, 1, 1));
  AfterImage* other = AfterImageFindFree(pool);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, trail);
  AfterImage* otherHolder = nullptr;
  const AfterImageParams p = Params(-1, 20, 1, 1);
  AfterImageStart(other, &p, &anim, &otherHolder);
  EXPECT_EQ(AfterImageFindFree(pool), nullptr);
  EXPECT_EQ(AfterImageCountActive(pool), 2);
  // The round reset ends every trail and clears both owners' pointers.
  AfterImageClearAll(pool);
  EXPECT_EQ(AfterImageCountActive(pool), 0);
  EXPECT_EQ(holder, nullptr);
  EXPECT_EQ(otherHolder, nullptr);
  EXPECT_EQ(Record(0.0f), 0);
  AfterImageDraw(trail, 0, 0, 10);
  EXPECT_EQ(queue->count, 0) << "a cleared trail draws nothing";
  // Taking over a trail another owner holds leaves that owner without it.
  Start(p);
  AfterImageStart(trail, &p, &anim, &otherHolder);
  EXPECT_EQ(holder, nullptr);
  EXPECT_EQ(otherHolder, trail);
  AfterImageDetach(&otherHolder);
  EXPECT_EQ(AfterImagePoolCreate(-1), nullptr);
  AfterImagePoolFree(nullptr);
  AfterImageRelease(nullptr);
}

// ---- The owners ----

class OwnerTrail : public testing::Test {
 protected:
  void SetUp() override {
    AfterImagePoolFree(gGame->afterImagePool);
    gGame->afterImagePool = AfterImagePoolCreate(1);
    SCtrlRec* c = f.Controller("AfterImage", "time = 10\nlength = 20\nframegap = 2");
    ASSERT_NE(c, nullptr);
    block = static_cast<const AfterImageBlock*>(c->block);
    ASSERT_NE(block, nullptr);
  }
  HitFixture f;
  const AfterImageBlock* block = nullptr;
};

TEST_F(OwnerTrail, ThePlayerTakesATrailRecordsItAndRestartsIt) {
  PlayerRec* p = f.p1;
  ASSERT_EQ(PlayerAfterImageStart(p, block), 1);
  AfterImage* t = p->afterImage;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->anim, p->anim);
  EXPECT_EQ(t->params.frameGap, 2);
  EXPECT_EQ(PlayerAfterImageStart(f.p2, block), 0) << "the pool is exhausted";
  EXPECT_EQ(f.p2->afterImage, nullptr);
  gGame->cameraIntX = 7;
  gGame->cameraIntY = -3;
  p->facing = -1;
  EXPECT_EQ(PlayerAfterImageRecord(p), 1);
  const AfterImageFrame& frame = t->frames[0];
  EXPECT_EQ(frame.x, 7.0f + p->screenX);
  EXPECT_EQ(frame.y, -3.0f + p->screenY);
  EXPECT_EQ(frame.flip & kAnimFlipH, kAnimFlipH);
  EXPECT_EQ(t->tick, 1);
  p->hitPause = 3;
  PlayerAfterImageRecord(p);
  EXPECT_EQ(t->tick, 1) << "no advance in hit pause";
  p->hitPause = 0;
  p->frozen = 1;
  PlayerAfterImageRecord(p);
  EXPECT_EQ(t->next, 2) << "a frozen player records nothing";
  p->frozen = 0;
  // The controller again on the running trail starts it over.
  ASSERT_EQ(PlayerAfterImageStart(p, block), 1);
  EXPECT_EQ(p->afterImage, t);
  EXPECT_EQ(t->tick, 0);
  EXPECT_EQ(t->next, 0);
  EXPECT_EQ(AfterImageCountActive(gGame->afterImagePool), 1);
  // Time out: the player's pointer goes with the trail.
  for (int tick = 0; tick < 40 && p->afterImage; ++tick) PlayerAfterImageRecord(p);
  EXPECT_EQ(p->afterImage, nullptr);
  EXPECT_EQ(AfterImageCountActive(gGame->afterImagePool), 0);
}

// Every way a player's trail ends early leaves the trail free and the
// player without it.
TEST_F(OwnerTrail, EveryEndPathDetaches) {
  struct Case {
    const char* what;
    void (*end)(HitFixture&, PlayerRec*);
    bool helper;
  } cases[] = {
      {"reset", [](HitFixture&, PlayerRec* p) { PlayerReset(p); }, false},
      {"stopped", [](HitFixture&, PlayerRec* p) { PlayerAfterImageStop(p); }, false},
      {"detached", [](HitFixture&, PlayerRec* p) { PlayerDetach(p); }, false},
      {"helper removed", [](HitFixture&, PlayerRec* p) { HelperRemove(p); }, true},
      {"round reset", [](HitFixture&, PlayerRec*) { AfterImageClearAll(gGame->afterImagePool); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PlayerRec* p = c.helper ? f.helper : f.p3;
    HitFixture::Enable(p);
    ASSERT_EQ(PlayerAfterImageStart(p, block), 1);
    AfterImage* t = p->afterImage;
    c.end(f, p);
    EXPECT_EQ(p->afterImage, nullptr);
    EXPECT_EQ(t->active, 0);
    EXPECT_EQ(t->anim, nullptr);
    EXPECT_EQ(AfterImageCountActive(gGame->afterImagePool), 0);
  }
  // A destroyed player leaves its trail free for the next owner.
  PlayerRec* extra = PlayerCreate(f.character);
  ASSERT_NE(extra, nullptr);
  ASSERT_EQ(PlayerAfterImageStart(extra, block), 1);
  PlayerDestroy(extra);
  EXPECT_EQ(AfterImageCountActive(gGame->afterImagePool), 0);
  EXPECT_EQ(PlayerAfterImageStart(f.p1, block), 1);
}

// A projectile with after-image keys records its own animation, at its
// screen position plus the camera.
TEST_F(OwnerTrail, AProjectileTrailRecordsTheProjectile) {
  ProjTemplate tp{};
  tp.state = kProjFlying;
  tp.facing = 1;
  tp.scaleX = tp.scaleY = 1.0f;
  tp.velMulX = tp.velMulY = 1.0f;
  tp.removeTime = -1;
  const int32_t slot = ProjListAdd(f.p1, f.p1->projList, &tp, 300);
  ProjRec* r = ProjListAt(f.p1->projList, slot);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(ProjAfterImageStart(r, block, f.p1), 1);
  AfterImage* t = r->afterImage;
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->anim, &r->anim);
  r->screenX = 40;
  r->screenY = 90;
  gGame->cameraIntX = 5;
  ProjListAfterImagesRecord(f.p1->projList);
  EXPECT_EQ(t->frames[0].x, 45.0f);
  EXPECT_EQ(t->tick, 1);
  r->hold = 2;
  ProjAfterImageRecord(r);
  EXPECT_EQ(t->tick, 1) << "held: no advance";
  ProjListRemove(f.p1->projList, slot);
  EXPECT_EQ(AfterImageCountActive(gGame->afterImagePool), 0);
}

}  // namespace
