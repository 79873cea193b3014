// Pictures for people: the demo characters on the demo stage drawn as the
// match draws them (the stage's back layers, shadows and reflections from
// the highest slot down, the bodies through the effect draw queue, the
// front layers, then the collision display), saved by the screenshot writer
// as build/<preset>/pictures/players-*.pcx with a PNG beside each. The
// tests check that each layer left its mark.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/explod.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/init.h"
#include "game/match.h"
#include "game/p-draw.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/stage.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/bg.h"
#include "lib/draw-queue.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/pal-lib.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "support/demo-match.h"
#include "support/gfx-fixture.h"
#include "support/match-picture.h"
#include "support/picture-save.h"

namespace {

const std::string kRun = std::string(TAROX_BINARY_DIR) + "/../game/";

struct Pose {
  float x, y, z;
  int32_t facing;
  int32_t action;
  int32_t stateType;
};

class PlayerPictureTest : public ::testing::Test {
 protected:
  PlayerPictureTest() : demo_(kRun) {}

  void SetUp() override {
    if (!demo_.ready()) GTEST_SKIP() << "no built content in " << kRun;
    TestAllegroInit();
    ASSERT_EQ(GfxInit(), 1);
    PalGlobalReset();
    DrawQueueSinkInstall();
    // The configuration's layeredspritemax, which the fixture reads none of.
    DrawQueueFree(gGame->drawQueue);
    gGame->layeredSpriteMax = 32;
    gGame->drawQueue = DrawQueueCreate(gGame->layeredSpriteMax);
    // The fight definition brings the fightfx sparks and dust, and the
    // explod pools at the configuration's default size.
    gGame->explodMax = gGame->sysExplodMax = 8;
    std::error_code copied;
    for (const char* folder : {"data", "font", "sound"})
      std::filesystem::copy(kRun + folder, demo_.Path(folder),
                            std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing,
                            copied);
    demo_.Team(1, {{"brakka"}});
    demo_.Team(2, {{"liora"}});
    ASSERT_EQ(FightScreenDefLoad("data/fight.def"), 1) << ErrGameText();
    ASSERT_EQ(demo_.StageLoad(), 1) << ErrGameText();
    gGame->options.Life = 100;
    gGame->options.Time = 99;
    gGame->fight.matchWins = 2;
    gGame->fight.framesPerCount = 60;
    MatchSetup();
    brakka_ = gGame->slots[1];
    liora_ = gGame->slots[2];
    ASSERT_NE(brakka_, nullptr);
    ASSERT_NE(liora_, nullptr);
    font_ = FontLoad((kRun + "font/f-4x6.fnt").c_str());
    ASSERT_NE(font_, nullptr);
    gGame->debugFont[0] = font_;
    screen_ = VBufCreate(320, 240, 16);
    large_ = VBufCreate(640, 480, 16);
    BgReset(gGame->stageBg);
    for (int i = 0; i < 120; ++i) BgCtrlRun(gGame->stageBg);
    // The round's start leaves a screen-wide fade in force; these frames
    // show the fight itself.
    PalGlobalReset();
    gGame->drawShadows = 1;
    gGame->clsnDisplay = 0;
    gGame->doubleRes = 0;
  }
  void TearDown() override {
    FightScreenDefFree();
    if (gGame) gGame->debugFont[0] = nullptr;
    FontFree(font_);
    VBufDestroy(screen_);
    VBufDestroy(large_);
  }

  // Placed and played for some ticks (an attack then shows its attack box).
  static void Place(PlayerRec* p, const Pose& pose, int ticks = 3) {
    p->pos[0] = p->posPrev[0] = pose.x;
    p->pos[1] = p->posPrev[1] = pose.y;
    p->pos[2] = p->posPrev[2] = pose.z;
    if (p->facing != pose.facing) PlayerTurn(p);
    p->stateType = pose.stateType;
    p->screenBound = 0;
    PlayerActionSet(p, pose.action);
    for (int i = 0; i < ticks; ++i) AnimPlayerTick(p->anim);
  }

  // One frame in the match's drawing order, with the explods and the
  // collision display, at the origin; the picture it went into.
  SprArchive* Frame(bool players = true) {
    GameState& g = *gGame;
    g.cameraX = g.cameraY = 0.0f;
    g.cameraIntX = g.cameraIntY = 0;
    return MatchPictureDraw(screen_, large_, brakka_, liora_,
                            {.doubled = g.doubleRes == 4, .players = players, .effects = true});
  }

  static std::vector<uint16_t> Pixels(SprArchive* b) { return BufferPixels(b); }
  static int Differing(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b) {
    int n = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
    return n;
  }
  static void Save(SprArchive* b, const std::string& name) {
    const std::string pcx = PictureSave(b, PictureFolder(), name);
    ASSERT_FALSE(pcx.empty()) << name;
    std::printf("players: %s\n", pcx.c_str());
  }

  DemoMatch demo_;
  PlayerRec* brakka_ = nullptr;
  PlayerRec* liora_ = nullptr;
  Font* font_ = nullptr;
  SprArchive* screen_ = nullptr;
  SprArchive* large_ = nullptr;
};

// The stage's own depth range runs off the bottom of the screen and its
// shadows fade only above the screen's top, so the pictures use a floor
// with depth from z -30 (far, scale 0.85) to z 0 (near, scale 1) and a
// fade range of -120 to -20.
TEST_F(PlayerPictureTest, BothCharactersAtThreeDepthsWithShadowsAtThreeHeights) {
  StageInfo& stage = gGame->stage;
  stage.topZ = -30;
  stage.botZ = 0;
  stage.topScale = 0.85f;
  stage.botScale = 1.0f;
  stage.shadowFadeRange[0] = -120;
  stage.shadowFadeRange[1] = -20;
  struct Shot {
    const char* name;
    float z;
    float height;  // Liora's
  } shots[] = {{"players-depth-far", -30.0f, -20.0f},      // a whole shadow
               {"players-depth-middle", -15.0f, -50.0f},  // K 179
               {"players-depth-near", 0.0f, -90.0f}};     // K 76
  const std::vector<uint16_t> empty = Pixels(Frame(false));
  float lastScale = 0.0f;
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.name);
    Place(brakka_, {120.0f, 0.0f, s.z, 1, 0, 1});
    Place(liora_, {200.0f, s.height, s.z, -1, 41, 3});
    gGame->drawShadows = 0;
    const std::vector<uint16_t> bodies = Pixels(Frame());
    gGame->drawShadows = 1;
    SprArchive* frame = Frame();
    EXPECT_GT(brakka_->depthScale, lastScale);
    lastScale = brakka_->depthScale;
    EXPECT_GT(Differing(bodies, empty), 2000) << "both bodies drawn";
    EXPECT_GT(Differing(Pixels(frame), bodies), 300) << "shadows and reflections drawn";
    const std::vector<uint16_t> withoutEffects = Pixels(frame);
    // A hit spark on Liora and a puff of dust at Brakka's feet as he lands.
    ExplodPoolClear(gGame->explods);
    ASSERT_GE(PlayerSparkAdd(brakka_, 1, gGame->cameraIntX + UtilFloatToInt(liora_->screenX) - 12,
                             gGame->cameraIntY + UtilFloatToInt(liora_->screenY) - 55, 0, 0, 0),
              0);
    brakka_->stateNo = 52;
    gGame->phaseTimer = 0;
    const int32_t puffs = gGame->explods->count;
    PlayerDustAdd(brakka_);
    EXPECT_EQ(gGame->explods->count, puffs + 1) << "a puff of dust";
    for (int i = 0; i < 3; ++i) ExplodPoolUpdate(gGame->explods);
    frame = Frame();
    EXPECT_GT(Differing(Pixels(frame), withoutEffects), 50) << "spark and dust drawn";
    brakka_->stateNo = 0;
    ExplodPoolClear(gGame->explods);
    Save(frame, s.name);
  }
}

TEST_F(PlayerPictureTest, CollisionDisplayModesWithTheOverlayTexts) {
  Place(brakka_, {140.0f, 0.0f, 0.0f, 1, 200, 1}, 6);
  Place(liora_, {200.0f, 0.0f, 20.0f, -1, 0, 1});
  brakka_->hitDef.active = 1;
  TargetEntry entry{};
  entry.target = liora_;
  entry.targetId = liora_->id;
  entry.juggleLeft = 15;
  ASSERT_GE(ArrayAdd(brakka_->targets, &entry, liora_->id, 0), 0);
  liora_->getHit.hitBy1 = 0xFFF & ~0x030;  // not by special or hyper attacks
  const std::vector<uint16_t> plain = Pixels(Frame());
  for (int mode : {1, 2}) {
    SCOPED_TRACE(mode);
    gGame->clsnDisplay = mode;
    if (mode == 2) liora_->getHit.immuneTime = 5;  // "MUTEKI"
    SprArchive* frame = Frame();
    EXPECT_GT(Differing(Pixels(frame), plain), mode == 2 ? 4000 : 800);
    Save(frame, "players-clsn-" + std::to_string(mode));
  }
}

TEST_F(PlayerPictureTest, AFrameInTheDoubledDisplayMode) {
  Place(brakka_, {130.0f, 0.0f, -20.0f, 1, 200, 1}, 6);
  Place(liora_, {190.0f, -60.0f, 0.0f, -1, 41, 3});
  gGame->clsnDisplay = 1;
  brakka_->hitDef.active = 1;
  const std::vector<uint16_t> single = Pixels(Frame());
  gGame->doubleRes = 4;
  SprArchive* frame = Frame();
  ASSERT_EQ(frame, large_);
  // Every pixel of the 320x240 frame reappears as a 2x2 block, give or take
  // the half-pixel steps of the doubled drawing.
  const std::vector<uint16_t> big = Pixels(frame);
  int same = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) same += big[static_cast<size_t>(2 * y) * 640 + 2 * x] == single[y * 320 + x];
  EXPECT_GT(same, 320 * 240 * 8 / 10);
  Save(frame, "players-doubled");
  gGame->doubleRes = 0;
}

}  // namespace
