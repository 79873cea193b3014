// The continue screen over the demo motif with the fake keyboard and the
// fake timer: Start confirms Yes, Esc confirms No, left and right choose,
// only the human side's keys answer unless both players share one input
// side, the fade-in and the eight-frame fade-out; pictures with Yes and
// with No chosen.
#include <gtest/gtest.h>

#include <allegro.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/stage.h"
#include "lib/font.h"
#include "lib/pal-lib.h"
#include "lib/util.h"
#include "game/init.h"
#include "game/match.h"
#include "game/p-make.h"
#include "lib/draw-queue.h"
#include "lib/gfx.h"
#include "lib/input-lb.h"
#include "lib/kbll-lib.h"
#include "lib/timer.h"
#include "lib/vbuf.h"
#include "support/demo-match.h"
#include "support/input-fake.h"
#include "support/menu-driver.h"
#include "support/menu-run.h"
#include "support/picture-save.h"

namespace {

constexpr uint16_t kWhite = 0xFFFF;                    // (31, 63, 31)
constexpr uint16_t kDim = (16 << 11) | (32 << 5) | 16;  // (16, 32, 16)

class ContinueScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!MenuRun::ContentBuilt(MenuContentDir())) GTEST_SKIP() << "no built content";
    run = MenuRunMake();
    gGame->humanSide = 1;
    gGame->continueReselect = 0;
    // The players pose on the demo stage.
    std::filesystem::copy(MenuContentDir() + "stages", run->folder() + "/stages");
    StrCopy(gGame->nextStagePath, sizeof gGame->nextStagePath, "stages/terrace.def");
    ASSERT_EQ(StageLoad(), 1) << ErrGameText();
    // Each frame's brightness, read at the end of the frame.
    auto tick = run->driver.perFrame;
    run->driver.perFrame = [this, tick] {
      tick();
      brightness.push_back(PalGlobalGet()->current.mulR);
    };
  }
  void TearDown() override {
    if (gGame && run) StageUnload();
    if (gGame) {
      gGame->playerInputSide[0] = 1, gGame->playerInputSide[1] = 2;
      gGame->humanSide = 0;
    }
    run.reset();
  }
  int Run() {
    run->driver.Idle(12);  // the fade-out after the choice
    const int choice = ContinueScreen();
    EXPECT_FALSE(run->driver.ranOut()) << "the script did not end the screen";
    return choice;
  }
  void ExpectChosen(bool yes) {
    run->driver.Then([this, yes] {
      EXPECT_TRUE(run->Shows("Continue?", 159, 40, kFontAlignCenter, kWhite));
      EXPECT_TRUE(run->Shows("Yes", 149, 60, kFontAlignRight, yes ? kWhite : kDim));
      EXPECT_TRUE(run->Shows("No", 169, 60, kFontAlignLeft, yes ? kDim : kWhite));
    });
  }

  std::unique_ptr<MenuRun> run;
  std::vector<int32_t> brightness;
};

TEST_F(ContinueScreenTest, StartConfirmsYesAndTheScreenFadesOut) {
  run->driver.Idle(10);
  ExpectChosen(true);
  run->Shot("continue-yes");
  run->Tap(KEY_ENTER);  // player 1's Start
  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(gGame->continueReselect, 1);
  ASSERT_GE(brightness.size(), 17u);
  // The fade-in: 32 a frame over the first eight frames, then full.
  for (int f = 0; f < 8; ++f) EXPECT_EQ(brightness[f], 32 * f) << "frame " << f;
  EXPECT_EQ(brightness[8], 256);
  // The last eight frames fade out, from the confirming frame on.
  const size_t n = brightness.size();
  for (int j = 0; j < 8; ++j) EXPECT_EQ(brightness[n - 8 + j], (8 - j) * 32) << "fade-out frame " << j;
  EXPECT_EQ(brightness[n - 9], 256) << "full brightness until the choice";
}

TEST_F(ContinueScreenTest, EscConfirmsNo) {
  run->driver.Idle(10);
  run->Tap(KEY_ESC);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(gGame->continueReselect, 0);
}

TEST_F(ContinueScreenTest, LeftAndRightChooseAndAButtonConfirms) {
  run->driver.Idle(10);
  run->Tap(KEY_RIGHT);
  ExpectChosen(false);
  run->Shot("continue-no");
  run->Tap(KEY_LEFT);
  ExpectChosen(true);
  run->Tap(KEY_RIGHT);
  run->Tap(KEY_COMMA);  // player 1's A
  EXPECT_EQ(Run(), 0);
}

TEST_F(ContinueScreenTest, OnlyTheHumanSidesKeysAnswer) {
  run->driver.Idle(10);
  run->Tap(KEY_6_PAD);  // player 2's right: not the human side's
  ExpectChosen(true);
  run->Tap(KEY_ENTER);
  EXPECT_EQ(Run(), 1);

  // Both players on one input side: either key set answers.
  gGame->playerInputSide[0] = gGame->playerInputSide[1] = 1;
  run->driver.Idle(10);
  run->Tap(KEY_6_PAD);
  ExpectChosen(false);
  run->Tap(KEY_ESC);
  EXPECT_EQ(Run(), 0);
}

// The demo characters posing: the human side's leader and partner reset
// into state 5500 around the middle of the screen, the partner turned the
// other way; the other side stays where it is.
class ContinuePosersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    match_ = std::make_unique<DemoMatch>(MenuContentDir());
    if (!match_->ready()) GTEST_SKIP() << "no built content";
    ASSERT_EQ(GfxInit(), 1);
    PalGlobalReset();
    DrawQueueSinkInstall();
    match_->Team(1, {{"brakka", "liora"}});
    match_->Team(2, {{"liora"}});
    ASSERT_EQ(match_->StageLoad(), 1) << ErrGameText();
    // The configuration's layeredspritemax, which the fixture reads none of.
    DrawQueueFree(gGame->drawQueue);
    gGame->layeredSpriteMax = 32;
    gGame->drawQueue = DrawQueueCreate(gGame->layeredSpriteMax);
    MatchSetup();
    gGame->debugFont[1] = FontLoad((MenuContentDir() + "font/f-6x9.fnt").c_str());
    kb_ = std::make_unique<KbFake>();
    ASSERT_EQ(TimerInstallWith(180, [](void (*)(), int32_t) { return 1; }), 1);
    ASSERT_EQ(KbInstall(), 1);
    ASSERT_EQ(InputInit(), 1);
    KeyDefaultsSet();
    gGame->humanSide = 1;
    driver_.perFrame = [] {
      for (int i = 0; i < 3; ++i) TimerTick();
    };
    driver_.escape = [this] {
      kb_->Press(KEY_ESC);
      kb_->Release(KEY_ESC);
    };
  }
  void TearDown() override {
    if (!match_ || !match_->ready()) return;
    InputShutdown();
    KbRemove();
    TimerRemove();
    kb_.reset();
    gGame->humanSide = 0;
    GfxShutdown();
    match_.reset();
  }

  std::unique_ptr<DemoMatch> match_;
  std::unique_ptr<KbFake> kb_;
  MenuDriver driver_;
};

TEST_F(ContinuePosersTest, TheHumanSidePosesInTheMiddle) {
  PlayerRec* leader = gGame->slots[1];
  PlayerRec* partner = gGame->slots[3];
  PlayerRec* other = gGame->slots[2];
  ASSERT_NE(leader, nullptr);
  ASSERT_NE(partner, nullptr);
  const float otherX = other->pos[0];
  const int32_t middle = gGame->cameraIntX + 160;
  driver_.Idle(20);
  driver_.Then([&] {
    EXPECT_EQ(leader->stateNo, 5500);
    EXPECT_EQ(partner->stateNo, 5500);
    EXPECT_EQ(partner->facing, -leader->facing);
    EXPECT_FLOAT_EQ(leader->pos[0], static_cast<float>(middle - 40 * leader->facing));
    EXPECT_FLOAT_EQ(partner->pos[0], static_cast<float>(middle + 40 * leader->facing));
    EXPECT_FLOAT_EQ(other->pos[0], otherX) << "the other side does not pose";
    EXPECT_NE(PictureSave(gGame->disp.picture320, PictureFolder(), "continue-posers"), "");
  });
  driver_.Then([&] {
    kb_->Press(KEY_ENTER);
    kb_->Release(KEY_ENTER);
  });
  driver_.Idle(12);
  EXPECT_EQ(ContinueScreen(), 1);
  EXPECT_FALSE(driver_.ranOut());
}

}  // namespace
