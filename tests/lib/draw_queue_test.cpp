/*
 * Checks the draw queue, the blit functions that pick a drawing routine, and the animation players
 * and lists that draw through them. The queue tests read the command and order arrays directly
 * after inserting, clearing and scaling. The drawing tests share one 64 by 48 target and one
 * image, and judge a call by its pixels: the background is repainted, one way of drawing runs,
 * then the other, and the two results must match. Expected results therefore come from direct
 * drawing calls, not from stored pictures. A queue has to be cleared between two draws, so the
 * loops that reuse one clear it first.
 */
#include "lib/draw-queue.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/gfx.h"
#include "lib/pal-lib.h"
#include "lib/spr-draw.h"
#include "lib/spr-lib.h"
#include "lib/txt-parse.h"
#include "lib/vbuf.h"
#include "lib/vfile.h"
#include "support/gfx-fixture.h"
#include "support/log-fixture.h"
#include "support/txt-text.h"

namespace {

// The braces zero every other field, so archive and palette start out null. That is enough for
// ordering tests, but a test that executes the command has to set archive first.
DrawCommand Command(int32_t priority, int32_t x) {
  DrawCommand c{};
  c.priority = priority;
  c.x = x;
  c.kind = kDrawPlain;
  c.xscale = c.yscale = 1.0f;
  return c;
}

// The order array holds indices into commands, so walking it gives the drawing sequence whatever
// slots the commands sit in. The member pointer lets one helper read either the priorities or the
// x values.
std::vector<int32_t> OrderOf(DrawQueue* q, int32_t DrawCommand::*field) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < q->count; ++i) out.push_back(ArrayOf<DrawCommand>::At(q->commands, q->order[i])->*field);
  return out;
}

// Priorities ascend, and among equals the later insert goes in front. Here x doubles as the insert
// number: the two commands of priority 3 were inserted as 2 and 6 and come out as 6, 2, and those
// of priority 5 come out as 3, 1.
TEST(DrawQueue, EqualPrioritiesPutTheNewestFirst) {
  DrawQueue* q = DrawQueueCreate(8);
  ASSERT_NE(q, nullptr);
  for (auto [p, x] : {std::pair{5, 1}, {3, 2}, {5, 3}, {-2, 4}, {9, 5}, {3, 6}}) {
    const DrawCommand c = Command(p, x);
    ASSERT_EQ(DrawQueueInsert(q, &c), 1);
  }
  EXPECT_EQ(OrderOf(q, &DrawCommand::priority), (std::vector<int32_t>{-2, 3, 3, 5, 5, 9}));
  EXPECT_EQ(OrderOf(q, &DrawCommand::x), (std::vector<int32_t>{4, 6, 2, 3, 1, 5}));
  // Clearing resets the count but keeps the queue usable, so the next insert is accepted as the
  // first one.
  DrawQueueClear(q);
  EXPECT_EQ(q->count, 0);
  const DrawCommand c = Command(1, 1);
  EXPECT_EQ(DrawQueueInsert(q, &c), 1);
  EXPECT_EQ(q->count, 1);
  DrawQueueFree(q);
  DrawQueueFree(nullptr);
}

// The refused command has the lowest priority and would have gone first. A full queue still
// neither evicts nor reorders anything for it; the insert just returns 0.
TEST(DrawQueue, AFullQueueRefusesAndKeepsWhatItHas) {
  DrawQueue* q = DrawQueueCreate(2);
  const DrawCommand a = Command(1, 1), b = Command(2, 2), c = Command(0, 3);
  EXPECT_EQ(DrawQueueInsert(q, &a), 1);
  EXPECT_EQ(DrawQueueInsert(q, &b), 1);
  EXPECT_EQ(DrawQueueInsert(q, &c), 0);
  EXPECT_EQ(OrderOf(q, &DrawCommand::x), (std::vector<int32_t>{1, 2}));
  DrawQueueFree(q);
}

// Scaling multiplies position and scales by the factor: x 10 becomes 20 and y -7 becomes -14. A
// plain command has to change kind because a plain blit takes no scale. A rotated one keeps its
// kind and its angle, and its xscale goes from 0.5 to 1.0.
TEST(DrawQueue, ScaleTurnsPlainCommandsIntoScaledOnes) {
  DrawQueue* q = DrawQueueCreate(4);
  DrawCommand plain = Command(0, 10);
  plain.y = -7;
  DrawCommand rotated = Command(1, 5);
  rotated.kind = kDrawRotated;
  rotated.y = 3;
  rotated.xscale = 0.5f;
  rotated.angle = 30;
  DrawQueueInsert(q, &plain);
  DrawQueueInsert(q, &rotated);
  DrawQueueScale(q, 2.0f);
  // Reach the commands through the order array, since a slot number says nothing about drawing
  // position.
  const DrawCommand* a = ArrayOf<DrawCommand>::At(q->commands, q->order[0]);
  const DrawCommand* b = ArrayOf<DrawCommand>::At(q->commands, q->order[1]);
  EXPECT_EQ(a->kind, kDrawScaled);
  EXPECT_EQ(a->x, 20);
  EXPECT_EQ(a->y, -14);
  EXPECT_FLOAT_EQ(a->xscale, 2.0f);
  EXPECT_FLOAT_EQ(a->yscale, 2.0f);
  EXPECT_EQ(b->kind, kDrawRotated);
  EXPECT_EQ(b->x, 10);
  EXPECT_FLOAT_EQ(b->xscale, 1.0f);
  EXPECT_FLOAT_EQ(b->angle, 30.0f);
  DrawQueueFree(q);
}

#ifndef NDEBUG
// Built only without NDEBUG, because these tests need the assertions compiled in.
class DrawQueueDeathTest : public LogInTempDir {};

// After a draw, both drawing again and scaling assert until the queue is cleared. Scaling between
// the clear and the draw is allowed.
TEST_F(DrawQueueDeathTest, DrawingTwicePerClearIsAnAssertion) {
  DrawQueue* q = DrawQueueCreate(2);
  DrawQueueDrawAll(q);
  // The death check runs its statement in a child process, so the queue in this process is
  // unchanged and can be cleared and used again below.
  EXPECT_DEATH(DrawQueueDrawAll(q), "");
  DrawQueueClear(q);
  DrawQueueScale(q, 2);
  DrawQueueDrawAll(q);
  EXPECT_DEATH(DrawQueueScale(q, 2), "");
  DrawQueueFree(q);
}
#endif

// ---- drawing ----

class DrawTest : public ::testing::Test {
 protected:
  // Allegro and the graphics setup come before the buffer is created. The target is selected here
  // because the sprite calls take no target argument and draw into the selected buffer. The global
  // palette effect is reset so that an earlier test cannot tint the results.
  void SetUp() override {
    TestAllegroInit();
    ASSERT_EQ(GfxInit(), 1);
    DrawQueueSinkInstall();
    PalGlobalReset();
    target = VBufCreate(64, 48, 16);
    ASSERT_TRUE(VBufSelect(target, 0));
    image = TestImageArchive(11, 7, 3, 5, TestPattern(11, 7), TestColours());
    Background();
  }
  void TearDown() override {
    SprArchiveFree(image);
    VBufDestroy(target);
  }
  // Each pixel gets a value from its position, cut to 16 bits: (1, 1) holds 3978, while (63, 47)
  // gives 202598 and wraps to 5990. On such a varied ground, a blend that ignores what lies
  // beneath it shows up as a difference. The rows are written as 16-bit pixels, which matches the
  // depth the target was created with.
  void Background() {
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x)
        reinterpret_cast<uint16_t*>(VBufGetBitmap(target, 0)->line[y])[x] = static_cast<uint16_t>(x * 977 + y * 3001);
  }
  // Painting the background before the call makes two results comparable, since adding and
  // subtracting draws depend on what is already there. Painting it again afterwards leaves no
  // trace for the next step.
  std::vector<uint16_t> Drawn(const std::function<void()>& draw) {
    Background();
    draw();
    std::vector<uint16_t> out = BufferPixels(target);
    Background();
    return out;
  }
  ::testing::AssertionResult SameDraw(const std::function<void()>& a, const std::function<void()>& b) {
    Background();
    const std::vector<uint16_t> before = BufferPixels(target);
    const std::vector<uint16_t> da = Drawn(a), db = Drawn(b);
    // Two calls that both draw nothing would compare equal, so a first draw that leaves the
    // background unchanged counts as a failure.
    if (da == before) return ::testing::AssertionFailure() << "the draw changed nothing";
    if (da != db) return ::testing::AssertionFailure() << "the draws differ";
    return ::testing::AssertionSuccess();
  }
  // The counterpart for calls that must be ignored. It does not repaint afterwards, which is
  // harmless because each of these helpers paints the background first.
  bool Untouched(const std::function<void()>& draw) {
    Background();
    const std::vector<uint16_t> before = BufferPixels(target);
    draw();
    return BufferPixels(target) == before;
  }
  SprArchive* target = nullptr;
  SprArchive* image = nullptr;
};

TEST_F(DrawTest, PlainBlitChoiceTable) {
  using Plain = void (*)(SprArchive*, int32_t, int32_t, int32_t);
  // Rows are the flip number: bit 0 mirrors horizontally, bit 1 vertically, and 3 does both.
  // Columns are the blend: 0 plain, 1 adding, 2 subtracting.
  const Plain table[4][3] = {{SprDraw, SprDrawAdd, SprDrawSub},
                             {SprDrawH, SprDrawAddH, SprDrawSubH},
                             {SprDrawV, SprDrawAddV, SprDrawSubV},
                             {SprDrawHV, SprDrawAddHV, SprDrawSubHV}};
  using Blend = void (*)(SprArchive*, int32_t, int32_t, int32_t, int32_t, int32_t);
  const Blend alpha[4] = {SprDrawAddAlpha, SprDrawAddAlphaH, SprDrawAddAlphaV, SprDrawAddAlphaHV};
  for (int flip = 0; flip < 4; ++flip) {
    // A trans of -1 is expected to draw like 0, so it takes the first column.
    for (int trans = -1; trans <= 2; ++trans) {
      const Plain want = table[flip][trans < 0 ? 0 : trans];
      EXPECT_TRUE(SameDraw([&] { SprBlitPlain(image, 0, 30, 20, flip, trans, 0, 0); }, [&] { want(image, 0, 30, 20); }))
          << flip << " " << trans;
    }
    // Blend 3 is the one that uses the last two arguments, so it is compared with routines that
    // receive the same 90 and 70.
    EXPECT_TRUE(SameDraw([&] { SprBlitPlain(image, 0, 30, 20, flip, 3, 90, 70); },
                         [&] { alpha[flip](image, 0, 30, 20, 90, 70); }));
  }
  // A flip outside 0 to 3 or an unknown blend draws nothing instead of falling back to a plain
  // blit.
  EXPECT_TRUE(Untouched([&] { SprBlitPlain(image, 0, 30, 20, 4, 0, 0, 0); }));
  EXPECT_TRUE(Untouched([&] { SprBlitPlain(image, 0, 30, 20, -1, 0, 0, 0); }));
  EXPECT_TRUE(Untouched([&] { SprBlitPlain(image, 0, 30, 20, 0, 5, 0, 0); }));
  // Combining flips cancels a direction present in both: 1 with 3 leaves only the vertical flip,
  // 2.
  EXPECT_EQ(SprBlitFlipCombine(1, 3), 2);
}

// These blits take no flip number; a negative scale does the mirroring. The blend numbers are the
// same as for plain blits, and -1 again means plain for a rotated draw. The first numbers outside
// the range, 4 and -2, draw nothing.
TEST_F(DrawTest, ScaledAndRotatedBlitChoice) {
  EXPECT_TRUE(SameDraw([&] { SprBlitScaled(image, 0, 30, 20, -1.5f, 2, 0, 0, 0); },
                       [&] { SprDrawScaled(image, 0, 30, 20, -1.5f, 2); }));
  EXPECT_TRUE(SameDraw([&] { SprBlitScaled(image, 0, 30, 20, 1.5f, 2, 1, 0, 0); },
                       [&] { SprDrawAddScaled(image, 0, 30, 20, 1.5f, 2); }));
  EXPECT_TRUE(SameDraw([&] { SprBlitScaled(image, 0, 30, 20, 1.5f, -2, 2, 0, 0); },
                       [&] { SprDrawSubScaled(image, 0, 30, 20, 1.5f, -2); }));
  EXPECT_TRUE(SameDraw([&] { SprBlitScaled(image, 0, 30, 20, 1.5f, 2, 3, 50, 200); },
                       [&] { SprDrawAddAlphaScaled(image, 0, 30, 20, 1.5f, 2, 50, 200); }));
  EXPECT_TRUE(Untouched([&] { SprBlitScaled(image, 0, 30, 20, 1.5f, 2, 4, 0, 0); }));
  EXPECT_TRUE(SameDraw([&] { SprBlitRotated(image, 0, 30, 20, 40, 1, 2, 1, 0.5f, -1, 0, 0); },
                       [&] { SprDrawRotPost(image, 0, 30, 20, 40, 1, 2, 1, 0.5f); }));
  EXPECT_TRUE(SameDraw([&] { SprBlitRotated(image, 0, 30, 20, 40, 1, 2, 1, 1, 1, 0, 0); },
                       [&] { SprDrawAddRotPost(image, 0, 30, 20, 40, 1, 2, 1, 1); }));
  EXPECT_TRUE(SameDraw([&] { SprBlitRotated(image, 0, 30, 20, 40, 1, 2, 1, 1, 2, 0, 0); },
                       [&] { SprDrawSubRotPost(image, 0, 30, 20, 40, 1, 2, 1, 1); }));
  EXPECT_TRUE(SameDraw([&] { SprBlitRotated(image, 0, 30, 20, 40, 1, 2, 1, 1, 3, 120, 60); },
                       [&] { SprDrawAddAlphaRotPost(image, 0, 30, 20, 40, 1, 2, 1, 1, 120, 60); }));
  EXPECT_TRUE(Untouched([&] { SprBlitRotated(image, 0, 30, 20, 40, 1, 2, 1, 1, -2, 0, 0); }));
}

// A command stores unsigned scales and the flip; execution applies the signs.
TEST_F(DrawTest, ExecAppliesFlipSignsAndThePalette) {
  // The command keeps positive scales throughout, so the negative ones expected below can only
  // come from its flip field.
  DrawCommand c = Command(0, 30);
  c.archive = image;
  c.sprite = 0;
  c.y = 20;
  c.kind = kDrawScaled;
  c.trans = 1;
  c.flip = 1;
  c.xscale = 1.5f;
  c.yscale = 2;
  // Flip 1 turns the stored xscale of 1.5 into -1.5 and leaves yscale at 2.
  EXPECT_TRUE(SameDraw([&] { DrawQueueExec(&c); }, [&] { SprDrawAddScaled(image, 0, 30, 20, -1.5f, 2); }));
  c.kind = kDrawRotated;
  c.trans = 0;
  c.flip = 2;
  c.angle = -30;
  // Flip 2 negates yscale instead, 2 becoming -2, while the angle passes through unchanged.
  EXPECT_TRUE(SameDraw([&] { DrawQueueExec(&c); }, [&] { SprDrawRotPost(image, 0, 30, 20, -30, 1.5f, -2, 1, 1); }));
  // A kind the executor does not know is ignored.
  c.kind = 7;
  EXPECT_TRUE(Untouched([&] { DrawQueueExec(&c); }));
  // A palette for this draw only.
  SprArchive* other = TestImageArchive(1, 1, 0, 0, {1}, std::vector<uint16_t>(256, 0x07E0));
  c.kind = kDrawPlain;
  c.flip = 0;
  // All 256 entries of this palette are the same green, so pixels drawn with it are easy to count.
  // It belongs to the other archive, which therefore has to live until the draw is done.
  c.palette = SprArchivePal(other, 0);
  const std::vector<uint16_t> green = Drawn([&] { DrawQueueExec(&c); });
  // The palette must not stay set on the image, or later draws of the same archive would come out
  // green too.
  EXPECT_EQ(image->drawPal, nullptr);
  int count = 0;
  for (uint16_t v : green) count += v == 0x07E0;
  // The image has 11 x 7 = 77 pixels. The limit of 20 proves that the palette was used without
  // fixing how many of them are opaque.
  EXPECT_GT(count, 20);
  SprArchiveFree(other);
}

// The fifth value of a line is its time in ticks. Action 0 lasts 4 + 6 = 10 ticks with a different
// offset, flip and blend on each line, action 1 ends on a line that is held for good by -1, and
// action 2 lasts 2 ticks.
const char* const kAnims =
    "[Begin Action 0]\n"
    "0,0, 2,-3, 4, H, A\n"
    "0,0, -1,1, 6, V, S\n"
    "[Begin Action 1]\n"
    "0,0, 0,0, 3\n"
    "0,0, 0,0, -1\n"
    "[Begin Action 2]\n"
    "0,0, 4,4, 2, , AS100D80\n";

// Through the queue the element draws land exactly as direct ones, in
// priority order.
TEST_F(DrawTest, QueuedAnimationDrawsMatchDirectOnes) {
  AnimSet* set = AnimTextParse(kAnims);
  ASSERT_NE(set, nullptr);
  AnimPlayer direct, queued;
  AnimPlayerInit(&direct, set, image);
  AnimPlayerInit(&queued, set, image);
  DrawQueue* q = DrawQueueCreate(16);
  // The queue pointer is the only difference between the players: with it set, draw calls add
  // commands that wait for the queue to be drawn.
  queued.queue = q;
  for (int action : {0, 2}) {
    ASSERT_TRUE(AnimPlayerActionSet(&direct, 0, action));
    ASSERT_TRUE(AnimPlayerActionSet(&queued, 0, action));
    // Six ticks are enough to reach the second line of action 0 and to wrap the 2-tick action 2.
    // Both players tick together so that they stay on the same line.
    for (int tick = 0; tick < 6; ++tick) {
      AnimPlayerTick(&direct);
      AnimPlayerTick(&queued);
      const std::vector<std::function<void(AnimPlayer*)>> draws = {
          [](AnimPlayer* p) { AnimPlayerDrawFlip(p, 30, 20, 1); },
          [](AnimPlayer* p) { AnimPlayerDrawScaledFlip(p, 30, 20, 1.5f, 0.75f, 3); },
          [](AnimPlayer* p) { AnimPlayerDrawRotated(p, 30, 20, 35, 1.2f, 0.8f, 1); },
          [](AnimPlayer* p) { AnimPlayerDrawRotated(p, 30, 20, 35, 1.2f, 0.8f, 2); },
      };
      for (const auto& draw : draws) {
        // Needed for each draw, since the queue can be drawn only once per clear. It also keeps
        // the previous draw's commands out of this comparison.
        DrawQueueClear(q);
        EXPECT_TRUE(SameDraw([&] { draw(&direct); },
                             [&] {
                               draw(&queued);
                               DrawQueueDrawAll(q);
                             }))
            << "action " << action << " tick " << tick;
      }
    }
  }
  // Layers: a higher priority is drawn later, on top.
  DrawQueueClear(q);
  AnimPlayerActionSet(&queued, 0, 1);
  AnimPlayerTick(&queued);
  queued.priority = 5;
  AnimPlayerDraw(&queued, 30, 20);
  // Inserted after the player's command but with priority 1 against 5, so it moves in front and
  // would be painted underneath.
  DrawCommand top = Command(1, 30);
  top.archive = image;
  top.y = 20;
  top.trans = 0;
  top.palette = nullptr;
  EXPECT_EQ(DrawQueueInsert(q, &top), 1);
  EXPECT_EQ(OrderOf(q, &DrawCommand::priority), (std::vector<int32_t>{1, 5}));
  DrawQueueFree(q);
  AnimFree(set);
}

TEST_F(DrawTest, EffectAnimationsEndWhenTheyWrap) {
  AnimSet* set = AnimTextParse(
      "[Begin Action 10]\n0,0, 0,0, 10\n"
      "[Begin Action 11]\n0,0, 0,0, 3\n0,0, 0,0, -1\n");
  ASSERT_NE(set, nullptr);
  // Room for exactly three instances, which the refusal check near the end relies on.
  AnimInstanceList* list = AnimListCreate(3);
  // The add returns the slot index, or -1 on failure. This instance plays the 10-tick action; the
  // next one ends on a held line and so never wraps.
  const int32_t timed = AnimListAdd(list, set, image, 0, 10, 5, 6, 1, -1);
  const int32_t forever = AnimListAdd(list, set, image, 0, 11, 0, 0, 0, 2);
  ASSERT_GE(timed, 0);
  ASSERT_GE(forever, 0);
  EXPECT_EQ(AnimListAdd(list, set, image, 0, 99, 0, 0, 0, -1), -1);  // no such action
  const AnimInstance* inst = ArrayOf<AnimInstance>::At(list->instances, timed);
  EXPECT_EQ(inst->x, 5);
  EXPECT_EQ(inst->flip, 1);
  EXPECT_FLOAT_EQ(inst->xscale, 1.0f);
  // A new instance starts with mask 1, stored as the array's key.
  EXPECT_EQ(ArrayKey1(list->instances, timed), 1);
  EXPECT_EQ(ArrayOf<AnimInstance>::At(list->instances, forever)->player.transOverride, 2);
  for (int tick = 1; tick <= 10; ++tick) {
    AnimListTick(list);
    ASSERT_EQ(list->instances->used, 2) << tick;
  }
  AnimListTick(list);  // the eleventh tick wraps the action of total time 10
  EXPECT_EQ(list->instances->used, 1);
  // Fifty more ticks leave the held instance in place, so age alone does not remove one.
  for (int tick = 0; tick < 50; ++tick) AnimListTick(list);
  EXPECT_EQ(list->instances->used, 1);
  // Masks: ticking mask 2 leaves an instance of mask 1 alone.
  const int32_t again = AnimListAdd(list, set, image, 0, 10, 0, 0, 0, -1);
  // Thirty ticks would have ended this 10-tick instance on the eleventh, had they reached it.
  for (int tick = 0; tick < 30; ++tick) AnimListTickMask(list, 2);
  EXPECT_EQ(list->instances->used, 2);
  // Once its mask is 2, the same call advances it, and eleven ticks remove it.
  AnimListMaskSet(list, again, 2);
  for (int tick = 0; tick < 11; ++tick) AnimListTickMask(list, 2);
  EXPECT_EQ(list->instances->used, 1);
  // Full lists refuse.
  AnimListAdd(list, set, image, 0, 10, 0, 0, 0, -1);
  // With the held instance this makes three, so the next add has no slot left.
  AnimListAdd(list, set, image, 0, 10, 0, 0, 0, -1);
  EXPECT_EQ(AnimListAdd(list, set, image, 0, 10, 0, 0, 0, -1), -1);
  AnimListRemove(list, forever);
  EXPECT_EQ(list->instances->used, 2);
  AnimListClear(list);
  EXPECT_EQ(list->instances->used, 0);
  AnimListFree(list);
  AnimListFree(nullptr);
  AnimFree(set);
}

// An instance's position is added to the origin given to the draw: 20 + 5 = 25 and 10 + 6 = 16.
// The reference player gets the same action and a single tick, so both show the same moment.
TEST_F(DrawTest, EffectAnimationsDrawAtTheirPlaceByMask) {
  AnimSet* set = AnimTextParse("[Begin Action 10]\n0,0, 0,0, 10\n");
  AnimInstanceList* list = AnimListCreate(4);
  const int32_t a = AnimListAdd(list, set, image, 0, 10, 5, 6, 1, -1);
  AnimListTick(list);
  AnimPlayer ref;
  AnimPlayerInit(&ref, set, image);
  AnimPlayerActionSet(&ref, 0, 10);
  AnimPlayerTick(&ref);
  EXPECT_TRUE(SameDraw([&] { AnimListDraw(list, 20, 10); }, [&] { AnimPlayerDrawFlip(&ref, 25, 16, 1); }));
  EXPECT_TRUE(SameDraw([&] { AnimListDrawMask(list, 1, 20, 10); }, [&] { AnimPlayerDrawFlip(&ref, 25, 16, 1); }));
  EXPECT_TRUE(Untouched([&] { AnimListDrawMask(list, 2, 20, 10); }));
  // Scaling applies to the sum of origin and position, not to the position alone: (10 + 5) * 2 =
  // 30 and (5 + 6) * 2 = 22.
  EXPECT_TRUE(SameDraw([&] { AnimListDrawMaskScaled(list, 1, 10, 5, 2.0f); },
                       [&] { AnimPlayerDrawScaledFlip(&ref, 30, 22, 2.0f, 2.0f, 1); }));
  (void)a;
  AnimListFree(list);
  AnimFree(set);
}

}  // namespace
