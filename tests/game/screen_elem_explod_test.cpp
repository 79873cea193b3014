// Screen elements as explods of a pool: a show refreshes the one explod of
// its descriptor instead of starting a second, keeps it out of the pool's
// own drawing, releases a one-frame element at once; a spawned element
// lives its display time (an animation's -2: its action's time) with its
// place, flips, scale and layer from the descriptor, in screen
// coordinates; an action that cannot be played takes no slot.
#include <gtest/gtest.h>

#include "game/explod.h"
#include "game/fight-screen.h"
#include "game/game-state.h"
#include "game/screen-elem.h"
#include "lib/anim-lib.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/spr-lib.h"
#include "lib/vbuf.h"
#include "support/game-fixture.h"
#include "support/gfx-fixture.h"
#include "support/txt-text.h"

namespace {

// Shows and spawns elements in a screen pool of four explods, over a 320 by 240 buffer of its own
// that the tests read back pixel by pixel.
class ScreenElemExplodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GfxInit(), 1);
    screen_ = VBufCreate(320, 240, 16);
    ASSERT_TRUE(VBufSelect(screen_, 0));
    sprites_ = TestImageArchive(4, 4, 0, 0, TestPattern(4, 4), TestColours());
    // The two elements last 10 and 15 ticks, so the action's total time is 25.
    anims_ = AnimTextParse("[Begin Action 5]\n0,0, 0,0, 10\n0,0, 0,0, 15\n");
    ASSERT_NE(anims_, nullptr);
    pool_ = ExplodPoolCreate(4, nullptr, kExplodPoolScreen);
    ASSERT_NE(pool_, nullptr);
  }
  // The pool is released before the animations and sprites its explods play from, and the graphics
  // are shut down after the last buffer is gone.
  void TearDown() override {
    ExplodPoolFree(pool_);
    AnimFree(anims_);
    SprArchiveFree(sprites_);
    VBufDestroy(screen_);
    GfxShutdown();
  }

  GameFixture game_;
  SprArchive* screen_ = nullptr;
  SprArchive* sprites_ = nullptr;
  AnimSet* anims_ = nullptr;
  ExplodPool* pool_ = nullptr;
  // All entries are null. That is enough here because the tests use sprite and animation elements,
  // which need no font.
  Font* fonts_[kFightFontCount] = {};
};

TEST_F(ScreenElemExplodTest, SpawnPlacesAndRefreshes) {
  ScreenElemDef def{.kind = 2, .displayTime = 30, .offsetX = 5, .offsetY = 6, .layerNo = 2, .serial = 77,
                    .facing = -1, .vFacing = -1, .scaleX = 2.0f, .scaleY = 0.5f};
  const int32_t slot = ScreenElemSpawn(pool_, &def, sprites_, anims_, fonts_, 100, 50);
  ASSERT_GE(slot, 0);
  // A reference into the pool's slot, so the checks after the second spawn read the refreshed
  // values through it.
  const ExplodRec& e = pool_->slots[slot];
  EXPECT_EQ(e.kind, kExplodSprite);
  EXPECT_EQ(e.owner, 0);
  EXPECT_EQ(e.id, 77);
  // Both facings are -1, and 3 has both flip bits set.
  EXPECT_EQ(e.flip, 3);
  // The descriptor's offset is added to the place given by the caller: 100 + 5 and 50 + 6.
  EXPECT_FLOAT_EQ(e.posX, 105.0f);
  EXPECT_FLOAT_EQ(e.posY, 56.0f);
  EXPECT_FLOAT_EQ(e.scaleX, 2.0f);
  EXPECT_FLOAT_EQ(e.scaleY, 0.5f);
  EXPECT_EQ(e.layer, 2);
  EXPECT_EQ(e.posType, 3);
  EXPECT_EQ(e.stageCoords, 0);
  EXPECT_EQ(e.ignoreHitPause, 1);
  EXPECT_EQ(e.removeTime, 30);
  // Both move times equal the display time, so a pause cannot hold the element up at any point of
  // its life.
  EXPECT_EQ(e.pauseMoveTime, 30);
  EXPECT_EQ(e.superMoveTime, 30);

  // Again, elsewhere and later: the same explod moves, its time does not
  // start over.
  pool_->slots[slot].age = 12;
  EXPECT_EQ(ScreenElemSpawn(pool_, &def, sprites_, anims_, fonts_, 10, 20), slot);
  EXPECT_EQ(pool_->count, 1);
  EXPECT_FLOAT_EQ(e.posX, 15.0f);
  EXPECT_EQ(e.age, 12);

  ScreenElemDef anim{.kind = 1, .number = 5, .displayTime = -2, .serial = 78, .scaleX = 1, .scaleY = 1};
  const int32_t a = ScreenElemSpawn(pool_, &anim, sprites_, anims_, fonts_, 0, 0);
  ASSERT_GE(a, 0);
  EXPECT_EQ(pool_->slots[a].removeTime, 25) << "the action's total time";
  anim.number = 6;
  // The serial is what ties a descriptor to its explod. With 78 the call would find the live
  // animation; a new one forces a real spawn, which must fail without using up a slot.
  anim.serial = 79;
  EXPECT_EQ(ScreenElemSpawn(pool_, &anim, sprites_, anims_, fonts_, 0, 0), -1) << "no such action";
  EXPECT_EQ(pool_->count, 2);
}

TEST_F(ScreenElemExplodTest, ShowDrawsOnceAndAOneFrameElementGoesAtOnce) {
  ScreenElemDef bar{.kind = 2, .displayTime = 1, .layerNo = 1, .serial = 90, .scaleX = 1, .scaleY = 1};
  BufferFill(screen_, 0);
  // The last argument is the layer being drawn, 2, while the element is on layer 1.
  EXPECT_EQ(ScreenElemShow(pool_, &bar, sprites_, anims_, fonts_, 10, 10, 2), -1) << "not its layer";
  // The 4 by 4 image would start at (10, 10), so (11, 11) lies inside it.
  EXPECT_EQ(BufferAt(screen_, 11, 11), 0);
  EXPECT_GE(ScreenElemShow(pool_, &bar, sprites_, anims_, fonts_, 10, 10, 1), 0);
  EXPECT_NE(BufferAt(screen_, 11, 11), 0) << "drawn at once";
  EXPECT_EQ(pool_->count, 0) << "a one-frame element is released again";

  ScreenElemDef text{.kind = 2, .displayTime = 40, .layerNo = 0, .serial = 91, .scaleX = 1, .scaleY = 1};
  const int32_t slot = ScreenElemShow(pool_, &text, sprites_, anims_, fonts_, 50, 50, -1);
  ASSERT_GE(slot, 0);
  EXPECT_EQ(ScreenElemShow(pool_, &text, sprites_, anims_, fonts_, 60, 50, -1), slot) << "shown twice: refreshed";
  EXPECT_EQ(pool_->count, 1);
  EXPECT_EQ(pool_->slots[slot].hidden, 1) << "the pool's own drawing passes it over";
  // The show has just painted the element, so the buffer is cleared first. Whatever appears at
  // (61, 51) afterwards could come from the pool's drawing alone.
  BufferFill(screen_, 0);
  ExplodPoolDraw(pool_, -1);
  EXPECT_EQ(BufferAt(screen_, 61, 51), 0);

  ScreenElemDef anim{.kind = 1, .number = 5, .displayTime = 40, .serial = 92, .scaleX = 1, .scaleY = 1};
  const int32_t a = ScreenElemShow(pool_, &anim, sprites_, anims_, fonts_, 0, 0, -1);
  ASSERT_GE(a, 0);
  EXPECT_EQ(pool_->slots[a].age, 1) << "an animation gets its first tick before it is drawn";
  gGame->disp.skipThisFrame = 1;
  BufferFill(screen_, 0);
  // The element is still alive and would paint (61, 51) in a normal frame, so the empty pixel is
  // due to the skip.
  ScreenElemShow(pool_, &text, sprites_, anims_, fonts_, 60, 50, -1);
  EXPECT_EQ(BufferAt(screen_, 61, 51), 0) << "a skipped frame draws nothing";
  gGame->disp.skipThisFrame = 0;
}

}  // namespace
