// A picture for people: a paused training match of the demo characters,
// run headless through the match pass with Liora as the cooperative dummy
// set to jump, its frame drawn as the match draws it (the stage's back
// layers, shadows, the players through the effect draw queue, the front
// layers), then the training menu over it, at 320x240 and in the doubled
// display mode. Saved by the screenshot writer as
// build/<preset>/pictures/training-menu*.pcx with a PNG beside each. The
// test checks that the menu covers only its box and shows its rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "game/game-state.h"
#include "game/menus.h"
#include "game/p-draw.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "lib/draw-queue.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/input-lb.h"
#include "lib/pal-lib.h"
#include "lib/vbuf.h"
#include "support/duel-driver.h"
#include "support/game-fixture.h"
#include "support/gfx-fixture.h"
#include "support/match-picture.h"
#include "support/picture-save.h"

namespace {

class TrainingPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    match_ = std::make_unique<Duel>();
    if (!match_->ready()) GTEST_SKIP() << match_->error();
    TestAllegroInit();
    ASSERT_EQ(GfxInit(), 1);
    DrawQueueSinkInstall();
    GameState& g = *gGame;
    DrawQueueFree(g.drawQueue);
    g.layeredSpriteMax = 32;
    g.drawQueue = DrawQueueCreate(g.layeredSpriteMax);
    font_ = FontLoad((DuelRunDir() + "/font/f-6x9.fnt").c_str());
    ASSERT_NE(font_, nullptr);
    g.debugFont[1] = font_;
    screen_ = VBufCreate(320, 240, 16);
    large_ = VBufCreate(640, 480, 16);
    g.disp = DispState{};
    g.disp.picture320 = g.disp.target = screen_;
    g.disp.picture640 = large_;
    // Training: Brakka is the human, Liora the dummy.
    g.gameType = 3;
    g.menuPlayer = 0;
    match_->Restart();
    match_->p2->ai.isAi = 1;
    TrainingStateInit();
    g.drawShadows = 1;
  }
  void TearDown() override {
    if (gGame) gGame->debugFont[1] = nullptr;
    FontFree(font_);
    if (gGame) gGame->disp = DispState{};
    VBufDestroy(screen_);
    VBufDestroy(large_);
    match_.reset();
  }

  void Passes(int n) {
    for (int i = 0; i < n; ++i) match_->Tick();
  }
  // The menu player's key of a slot, as the frame loop hands it over.
  static int Key(int slot) { return TrainingMenuInput(InputKeyToCode(gGame->defaultKeys[0].key[slot])); }

  // The match's frame in its drawing order, into the 320x240 picture or,
  // doubled, into the 640x480 one; the picture it went into.
  SprArchive* Frame(bool doubled) {
    gGame->disp.displayMode = doubled ? 4 : 0;
    return MatchPictureDraw(screen_, large_, match_->p1, match_->p2, {.doubled = doubled});
  }

  // Every pixel the font sets for text at (x, y) (left-aligned, or centred)
  // shows colour in the picture.
  bool Shows(SprArchive* picture, const char* text, int x, int y, uint16_t colour, bool centred = false) {
    const VBufTargetRec target = VBufTarget();
    const int w = picture == large_ ? 640 : 320, h = picture == large_ ? 480 : 240;
    SprArchive* scratch = VBufCreate(w, h, 16);
    VBufSelect(scratch, 0);
    BufferFill(scratch, 0);
    if (centred) {
      FontDrawCenter(text, font_, x, y, 0xFFFF);
    } else {
      FontDrawLeft(text, font_, x, y, 0xFFFF);
    }
    VBufSelect(target.archive, target.slot);
    const std::vector<uint16_t> mask = BufferPixels(scratch), shown = BufferPixels(picture);
    VBufDestroy(scratch);
    int set = 0;
    for (size_t i = 0; i < mask.size(); ++i) {
      if (!mask[i]) continue;
      ++set;
      if (shown[i] != colour) return false;
    }
    return set > 0;
  }

  // Pixels that differ inside and outside the box (x1, y1)-(x2, y2).
  static std::pair<int, int> Changed(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, int width,
                                     int x1, int y1, int x2, int y2) {
    int inside = 0, outside = 0;
    for (size_t i = 0; i < a.size(); ++i) {
      if (a[i] == b[i]) continue;
      const int x = static_cast<int>(i) % width, y = static_cast<int>(i) / width;
      (x >= x1 && x <= x2 && y >= y1 && y <= y2 ? inside : outside) += 1;
    }
    return {inside, outside};
  }

  std::unique_ptr<Duel> match_;
  Font* font_ = nullptr;
  SprArchive* screen_ = nullptr;
  SprArchive* large_ = nullptr;
};

TEST_F(TrainingPictureTest, TheMenuOverAPausedTrainingMatch) {
  GameState& g = *gGame;
  // Into the fight, then pause and make the dummy jump with guard on.
  for (int i = 0; i < 2000 && g.roundPhase != 2; ++i) match_->Tick();
  ASSERT_EQ(g.roundPhase, 2);
  Passes(30);
  g.pausedFlag = 1;
  ASSERT_EQ(TrainingMenuInput(0), 0);
  Key(3);  // down to Guard mode
  Key(2);  // Auto
  Key(3);  // down to Dummy mode
  Key(2);
  Key(2);  // Jump
  ASSERT_EQ(Key(5), 1) << "A resumes";
  g.pausedFlag = 0;
  PlayerRec* dummy = match_->p2;
  EXPECT_EQ(dummy->ai.dummyStance, 2);
  EXPECT_EQ(dummy->ai.dummyGuard, 1);
  // Into the jump's rise, then paused with the cursor on Dummy mode.
  for (int i = 0; i < 120 && !(dummy->stateType == 3 && dummy->vel[1] < 0.0f && dummy->pos[1] < -30.0f); ++i) Passes(1);
  EXPECT_EQ(dummy->stateType, 3) << "the dummy jumps";
  g.pausedFlag = 1;
  ASSERT_EQ(TrainingMenuInput(0), 0);
  match_->Tick();  // a paused pass: nothing moves
  ASSERT_EQ(g.training.trainingRow, 2);

  for (bool doubled : {false, true}) {
    SCOPED_TRACE(doubled ? "doubled" : "320x240");
    const int s = doubled ? 2 : 1, w = 320 * s;
    const std::vector<uint16_t> plain = BufferPixels(Frame(doubled));
    SprArchive* picture = Frame(doubled);
    TrainingMenuDraw();
    const std::vector<uint16_t> menu = BufferPixels(picture);
    // The debug font is 6 pixels wide: at 320x240 "Cooperative" reaches
    // a few pixels past the box's right edge.
    const auto [inside, outside] = Changed(plain, menu, w, 79 * s, 29 * s, doubled ? 482 : 247, 151 * s);
    EXPECT_EQ(outside, 0) << "the menu stays in its box";
    EXPECT_GT(inside, 150 * 110 * s * s) << "the box's inside is darkened";
    EXPECT_TRUE(Shows(picture, "Training Menu", 159 * s, 40 * s, 0xFFFF, true));
    EXPECT_TRUE(Shows(picture, "Dummy control", 90 * s, 60 * s, ScreenColour(16, 32, 16)));
    EXPECT_TRUE(Shows(picture, "Cooperative", 180 * s, 60 * s, ScreenColour(0, 63, 31)));
    EXPECT_TRUE(Shows(picture, "Auto", 180 * s, 80 * s, ScreenColour(0, 63, 31)));
    EXPECT_TRUE(Shows(picture, "Dummy mode", 90 * s, 100 * s, 0xFFFF)) << "the cursor row";
    EXPECT_TRUE(Shows(picture, "Jump", 180 * s, 100 * s, ScreenColour(25, 63, 31)));
    EXPECT_TRUE(Shows(picture, "Button jam", 90 * s, 140 * s, ScreenColour(16, 32, 16)));
    const std::string pcx = PictureSave(picture, PictureFolder(), doubled ? "training-menu-doubled" : "training-menu");
    ASSERT_FALSE(pcx.empty());
    std::printf("training: %s\n", pcx.c_str());
  }
  g.disp.displayMode = 0;
  g.pausedFlag = 0;
}

// The AI page and a row of no choice: a dummy setting outside its table
// draws its label dimmed, one pixel lower, with no choice.
TEST_F(TrainingPictureTest, TheAiPageAndARowWithNoChoice) {
  GameState& g = *gGame;
  for (int i = 0; i < 2000 && g.roundPhase != 2; ++i) match_->Tick();
  g.pausedFlag = 1;
  Key(2);  // Dummy control: AI
  Key(3);  // AI Level
  SprArchive* picture = Frame(false);
  TrainingMenuDraw();
  EXPECT_TRUE(Shows(picture, "AI", 180, 60, ScreenColour(0, 63, 31)));
  EXPECT_TRUE(Shows(picture, "4", 180, 80, ScreenColour(25, 63, 31)));
  EXPECT_FALSE(Shows(picture, "Guard mode", 90, 80, ScreenColour(16, 32, 16))) << "two rows only";
  const std::string pcx = PictureSave(picture, PictureFolder(), "training-menu-ai");
  EXPECT_FALSE(pcx.empty());
  std::printf("training: %s\n", pcx.c_str());
  // Cooperative again, with a stance the table has no choice for.
  Key(3);
  Key(4);
  match_->p2->ai.dummyStance = -5;
  TrainingMenuInput(0);
  picture = Frame(false);
  TrainingMenuDraw();
  EXPECT_TRUE(Shows(picture, "Dummy mode", 90, 101, ScreenColour(12, 25, 12)));
  for (const char* choice : {"Stand", "Crouch", "Jump", "W Jump"}) {
    EXPECT_FALSE(Shows(picture, choice, 180, 100, ScreenColour(0, 63, 31))) << choice;
  }
  g.pausedFlag = 0;
}

}  // namespace
