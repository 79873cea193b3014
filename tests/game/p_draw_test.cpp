// Drawing a player into memory buffers: the depth scale and screen position
// it is drawn at, its body, its shadow and reflection with their fade and
// blend factors, and the collision display's overlay.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/char-consts.h"
#include "game/game-state.h"
#include "game/p-draw.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/stage.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/blit-pixel.h"
#include "lib/draw-queue.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/pal-lib.h"
#include "lib/spr-lib.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "lib/vfile.h"
#include "support/fixture-player.h"
#include "support/gfx-fixture.h"
#include "support/hit-fixture.h"
#include "support/txt-text.h"

namespace {

const std::string kRun = std::string(TAROX_BINARY_DIR) + "/../game/";

// ---- Depth scale and screen position ----

TEST(PlayerScreenPos, DepthScaleCacheResetAndClamp) {
  HitFixture fx;
  PlayerRec* p = fx.p1;
  StageInfo& s = gGame->stage;
  // Moves of less than a pixel keep the last computation.
  s.topZ = 0;
  s.botZ = 199;
  s.topScale = 1.0f;
  s.botScale = 2.0f;
  p->screenBound = 0;
  p->pos[0] = 120.0f;
  p->pos[2] = 100.0f;
  p->screenPosKey = -32000;
  PlayerScreenPosUpdate(p);
  const float x = p->screenX;
  EXPECT_FLOAT_EQ(x, (120.0f - gGame->cameraX - 160.0f) * 1.5f + 160.0f);
  p->pos[0] = 120.4f;
  p->pos[2] = 100.4f;
  PlayerScreenPosUpdate(p);
  EXPECT_FLOAT_EQ(p->screenX, x);
  EXPECT_FLOAT_EQ(p->depthScale, 1.5f);
  // The stage's scaling is no part of the key: only a reset recomputes.
  s.botScale = 3.0f;
  PlayerScreenPosUpdate(p);
  EXPECT_FLOAT_EQ(p->depthScale, 1.5f);
  PlayerReset(p);
  EXPECT_EQ(p->screenPosKey, -32000);
  p->pos[0] = 120.4f;
  p->pos[1] = 0.0f;
  p->pos[2] = 100.4f;
  PlayerScreenPosUpdate(p);
  EXPECT_NEAR(p->depthScale, 1.0 + 100.4 / 200.0 * 2.0, 1e-5);

  // The clamp runs with the new depth scale, before the screen position.
  p->screenBound = 1;
  p->pos[0] = 5000.0f;
  PlayerScreenPosUpdate(p);
  EXPECT_LT(p->pos[0], 5000.0f);
  EXPECT_NEAR(p->screenX, (p->pos[0] - gGame->cameraX - 160.0f) * p->depthScale + 160.0f, 1e-3);
  EXPECT_LE(p->screenX, 320.0f);
}

// ---- A drawn player ----

// One 10x20 image of a single colour, its axis at the middle of its foot,
// for a player with unit size scales and ground widths back 8, front 12.
constexpr uint16_t kBody565 = Rgb565(24, 8, 4);
constexpr uint16_t kGround = Rgb565(20, 40, 20);
constexpr int kW = 10, kH = 20;

const char* const kAnims =
    "[Begin Action 0]\nClsn2Default: 1\n Clsn2[0] = -10,-60, 10,0\n0,0, 0,0, -1\n"
    "[Begin Action 1]\nClsn2Default: 1\n Clsn2[0] = -10,-60, 10,0\nClsn1: 1\n Clsn1[0] = 0,-50, 30,-40\n"
    "0,0, 0,0, -1\n"
    "[Begin Action 2]\n0,0, 0,0, -1\n";

struct Box {
  int x1 = 1 << 30, y1 = 1 << 30, x2 = -1, y2 = -1;
  int count = 0;
  bool empty() const { return count == 0; }
  int width() const { return x2 - x1 + 1; }
  int height() const { return y2 - y1 + 1; }
};

class PlayerDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestAllegroInit();
    ASSERT_EQ(GfxInit(), 1);
    DrawQueueSinkInstall();
    PalGlobalReset();
    Target(320, 240);
    image_ = TestImageArchive(kW, kH, kW / 2, kH, std::vector<uint8_t>(kW * kH, 1), {0, kBody565});
    anims_ = AnimTextParse(kAnims);
    ASSERT_NE(anims_, nullptr);
    p = std::make_unique<PlayerRec>();
    FixturePlayerInit(p.get());
    p->anim = AnimPlayerCreate(anims_, image_);
    Action(0);
    CharConstValue* k = p->consts.v;
    k[kCnstXScale].f = k[kCnstYScale].f = 1.0f;
    k[kCnstShadowOffset].i = 0;
    k[kCnstGroundBack].i = 8;
    k[kCnstGroundFront].i = 12;
    k[kCnstAirBack].i = 4;
    k[kCnstAirFront].i = 6;
    p->getHit.hitBy1 = p->getHit.hitBy2 = 0xFFF;
    p->transType = -1;
    p->pos[0] = 160.0f;
    p->screenX = 160.0f;
    p->screenY = 200.0f;
    gGame->drawShadows = 1;
    gGame->stageZOffset = 200;
    gGame->doubleRes = 0;
  }
  void TearDown() override {
    if (p->targets) ArrayFree(p->targets);
    AnimPlayerFree(p->anim);
    AnimFree(anims_);
    SprArchiveFree(image_);
    VBufDestroy(target_);
    FontFree(font_);
    gGame->debugFont[0] = nullptr;
  }

  void Target(int w, int h) {
    if (target_) VBufDestroy(target_);
    target_ = VBufCreate(w, h, 16);
    w_ = w;
    h_ = h;
    ASSERT_TRUE(VBufSelect(target_, 0));
  }
  void Action(int32_t action) {
    ASSERT_TRUE(AnimPlayerActionSet(p->anim, 0, action));
    AnimPlayerTick(p->anim);
  }
  uint16_t At(int x, int y) { return BufferAt(target_, x, y); }
  // The pixels that differ from the ground colour (and, with value given,
  // whether every one of them has that value).
  Box Changed(uint16_t ground, int* wrong = nullptr, uint16_t value = 0) {
    const std::vector<uint16_t> px = BufferPixels(target_);
    Box b;
    if (wrong) *wrong = 0;
    for (int y = 0; y < h_; ++y) {
      for (int x = 0; x < w_; ++x) {
        const uint16_t v = px[static_cast<size_t>(y) * w_ + x];
        if (v == ground) continue;
        ++b.count;
        b.x1 = std::min(b.x1, x), b.y1 = std::min(b.y1, y), b.x2 = std::max(b.x2, x), b.y2 = std::max(b.y2, y);
        if (wrong && v != value) ++*wrong;
      }
    }
    return b;
  }
  Box ShadowBox(const ShadowSettings& s, int32_t reflection = 0) {
    BufferFill(target_, kGround);
    PlayerShadowDraw(p.get(), s, reflection);
    return Changed(kGround);
  }
  int Count(uint16_t colour) {
    int n = 0;
    for (uint16_t v : BufferPixels(target_)) n += v == colour;
    return n;
  }

  GameFixture game_;
  std::unique_ptr<PlayerRec> p;
  SprArchive* image_ = nullptr;
  SprArchive* target_ = nullptr;
  AnimSet* anims_ = nullptr;
  Font* font_ = nullptr;
  int w_ = 0, h_ = 0;
};

// ---- Body ----

TEST_F(PlayerDrawTest, BodyScalesPriorityTransparencyAndShudder) {
  p->depthScale = 1.5f;
  p->drawScaleX = 2.0f;
  p->sprPriority = 2;
  p->pos[2] = 1.55f;
  p->transType = 0;
  p->anim->transOverride = -1;
  p->anim->alphaSrcFactor = 11;
  p->anim->alphaDstFactor = 22;
  BufferFill(target_, kGround);
  PlayerDraw(p.get(), 1.0f);
  int wrong = 0;
  Box b = Changed(kGround, &wrong, kBody565);
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(b.width(), 30) << "10 x 2 x 1.5";
  EXPECT_EQ(b.height(), 30);
  EXPECT_EQ(b.y2, 199) << "the foot on the screen position";
  EXPECT_EQ(p->anim->priority, 17) << "2 + 1.55 x 10, truncated";
  EXPECT_EQ(p->anim->transOverride, -1) << "the player's transparency is for this draw only";
  EXPECT_EQ(p->anim->alphaSrcFactor, 11);
  EXPECT_EQ(p->anim->alphaDstFactor, 22);

  // The body shudders only while being hit in hit shake, on odd state times.
  struct Shake {
    int32_t moveType, shakeTime, stateTime, facing;
    int dx;
  } shakes[] = {{2, 3, 1, 1, 1}, {2, 3, 1, -1, -1}, {2, 3, 2, 1, 0}, {2, 0, 1, 1, 0}, {0, 3, 1, 1, 0}, {1, 3, 1, 1, 0}};
  p->depthScale = 1.0f;
  p->drawScaleX = 1.0f;
  for (const Shake& c : shakes) {
    p->facing = c.facing;
    p->getHit.hitShakeTime = 0;
    BufferFill(target_, kGround);
    PlayerDraw(p.get(), 1.0f);
    const int still = Changed(kGround).x1;
    p->moveType = c.moveType;
    p->getHit.hitShakeTime = c.shakeTime;
    p->stateTime = c.stateTime;
    BufferFill(target_, kGround);
    PlayerDraw(p.get(), 1.0f);
    EXPECT_EQ(Changed(kGround).x1, still + c.dx) << "move type " << c.moveType << " shake " << c.shakeTime;
  }

  // Script values past any int reach the draw saturated, not as garbage.
  p->screenX = 1e30f;
  p->screenY = -std::numeric_limits<float>::infinity();
  p->pos[2] = std::nanf("");
  p->sprPriority = INT32_MAX;
  BufferFill(target_, kGround);
  PlayerDraw(p.get(), 1.0f);
  EXPECT_TRUE(Changed(kGround).empty());
}

// ---- Shadow ----

TEST_F(PlayerDrawTest, ShadowStrengthFadeColourAndIntensity) {
  struct Case {
    const char* name;
    float y;
    uint16_t colour;
    int32_t intensity;
    int32_t transType, alphaDst;
    bool drawn;
    uint16_t want;  // every shadow pixel
  } cases[] = {
      // Fade range -100, -20: whole from -20 down to the floor, none from
      // -100 up, linear between (half at -60).
      {"floor", 0.0f, 0, 128, -1, 0, true, PixScale(kGround, 128)},
      {"far end", -20.0f, 0, 128, -1, 0, true, PixScale(kGround, 128)},
      {"half way", -60.0f, 0, 128, -1, 0, true, PixScale(kGround, 192)},  // K 128: i 64
      {"near end", -100.0f, 0, 128, -1, 0, false, 0},
      {"above", -150.0f, 0, 128, -1, 0, false, 0},
      // The colour is subtracted, scaled by K field by field.
      {"colour", 0.0f, Rgb565(4, 8, 4), 0, -1, 0, true, Rgb565(16, 32, 16)},
      {"colour half way", -60.0f, Rgb565(4, 8, 4), 0, -1, 0, true, Rgb565(18, 36, 18)},
      {"colour and intensity", 0.0f, Rgb565(4, 8, 4), 64, -1, 0, true, PixScale(Rgb565(16, 32, 16), 192)},
      // White or an intensity of 256: a black shape.
      {"white", 0.0f, 0xFFFF, 0, -1, 0, true, 0},
      {"white half way", -60.0f, 0xFFFF, 0, -1, 0, true, PixSub(kGround, PixScale(0xFFFF, 128))},  // no longer white
      {"intensity 256", 0.0f, 0, 256, -1, 0, true, 0},
      {"nothing to cast", 0.0f, 0, 0, -1, 0, false, 0},
      // A see-through player casts a lighter shadow: K = 256 - alphaDst.
      {"add with alpha", 0.0f, 0, 128, 3, 128, true, PixScale(kGround, 192)},
      {"add with alpha fully through", 0.0f, 0, 128, 3, 256, false, 0},
  };
  const ShadowSettings fade{0, 0, 0.4f, {-100, -20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p->pos[1] = c.y;
    p->transType = c.transType;
    p->transAlphaDst = c.alphaDst;
    ShadowSettings s = fade;
    s.colour = c.colour;
    s.intensity = c.intensity;
    BufferFill(target_, kGround);
    PlayerShadowDraw(p.get(), s, 0);
    int wrong = 0;
    const Box b = Changed(kGround, &wrong, c.want);
    EXPECT_EQ(!b.empty(), c.drawn);
    EXPECT_EQ(wrong, 0);
    if (c.drawn) {
      EXPECT_EQ(b.width(), kW);
      EXPECT_NEAR(b.height(), 8, 1) << "20 rows flattened by 0.4";
    }
  }
  // Without drawshadows, or without a sprite, nothing.
  p->pos[1] = 0.0f;
  p->transType = -1;
  gGame->drawShadows = 0;
  EXPECT_TRUE(ShadowBox({128, 0, 0.4f, {0, 0}}, 128).empty());
  gGame->drawShadows = 1;
  EXPECT_FALSE(ShadowBox({128, 0, 0.4f, {0, 0}}, 128).empty());
  p->anim->sprite = -1;
  p->anim->element = nullptr;
  EXPECT_TRUE(ShadowBox({128, 0, 0.4f, {0, 0}}, 128).empty());
}

TEST_F(PlayerDrawTest, ShadowPlacementShudderAndDisplayMode4) {
  const ShadowSettings s{128, 0, 0.4f, {0, 0}};
  // On the floor the flattened shape hangs upside down from the draw z
  // offset (a vertically mirrored image starts on the row under its axis);
  // in the air it drops by the height times yscale; the whole-pixel camera
  // lifts it.
  struct Place {
    float y;
    int32_t cameraIntY;
    float cameraY;
    int top;
  } places[] = {{0.0f, 0, 0.0f, 201}, {-60.0f, 0, 0.0f, 225}, {0.0f, 10, 0.0f, 191}, {0.0f, 0, 10.0f, 201}};
  for (const Place& c : places) {
    p->pos[1] = c.y;
    gGame->cameraIntY = c.cameraIntY;
    gGame->cameraY = c.cameraY;
    const Box b = ShadowBox(s);
    EXPECT_EQ(b.y1, c.top) << "y " << c.y << " camera " << c.cameraIntY << "/" << c.cameraY;
    EXPECT_EQ(b.x1, 155);
  }
  gGame->cameraIntY = 0;
  gGame->cameraY = 0.0f;
  p->pos[1] = 0.0f;

  // Hit shake moves the shadow whatever the move type; the body only
  // while being hit.
  p->getHit.hitShakeTime = 3;
  p->stateTime = 1;
  p->moveType = 0;
  EXPECT_EQ(ShadowBox(s).x1, 156);
  BufferFill(target_, kGround);
  PlayerDraw(p.get(), 1.0f);
  EXPECT_EQ(Changed(kGround).x1, 155);
  p->getHit.hitShakeTime = 0;

  // The 640x480 mode: position and scales doubled.
  Target(640, 480);
  gGame->doubleRes = 4;
  const Box doubled = ShadowBox(s);
  EXPECT_EQ(doubled.x1, 310);
  EXPECT_EQ(doubled.width(), 2 * kW);
  EXPECT_EQ(doubled.y1, 401);
  EXPECT_NEAR(doubled.height(), 16, 1);
  gGame->doubleRes = 0;
}

// ---- Reflection ----

TEST_F(PlayerDrawTest, ReflectionBlendFactorsAndCamera) {
  const ShadowSettings none{0, 0, 0.4f, {0, 0}};  // casts no shadow
  struct Case {
    int32_t intensity, transType, alphaSrc, alphaDst;
    int32_t src, dst;
  } cases[] = {
      {128, -1, 0, 0, 128, 128},
      {64, 0, 256, 0, 64, 192},
      {128, 3, 128, 64, 64, 160},  // (128 x 128) >> 8; 256 - 128 + (128 x 64) >> 8
      {200, 3, 256, 256, 200, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.intensity);
    p->transType = c.transType;
    p->transAlphaSrc = c.alphaSrc;
    p->transAlphaDst = c.alphaDst;
    BufferFill(target_, kGround);
    PlayerShadowDraw(p.get(), none, c.intensity);
    int wrong = 0;
    const uint16_t want = PixAdd(PixScale(kBody565, c.src), PixScale(kGround, c.dst));
    const Box b = Changed(kGround, &wrong, want);
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(b.x1, 155);
    EXPECT_EQ(b.width(), kW);
    EXPECT_EQ(b.y1, 201) << "upside down below the feet";
    EXPECT_EQ(b.height(), kH);
  }
  p->transType = -1;
  EXPECT_TRUE(ShadowBox(none, 0).empty()) << "intensity 0: no reflection";
  // The reflection follows the float camera, the shadow the whole-pixel one.
  gGame->cameraY = 10.0f;
  gGame->cameraIntY = 0;
  EXPECT_EQ(ShadowBox(none, 128).y1, 191);
  // In the air the reflection rises with the player.
  gGame->cameraY = 0.0f;
  p->pos[1] = -30.0f;
  EXPECT_EQ(ShadowBox(none, 128).y1, 231);
}

// ---- Collision display ----

TEST(PlayerDebugTexts, HittabilityNameAndTargets) {
  GameFixture game;
  PlayerRec p;
  FixturePlayerInit(&p);
  struct Hit {
    int32_t by1, by2, immune;
    int shown;
    const char* text;
  } hits[] = {
      {0xFFF, 0xFFF, 0, 0, ""},
      {0xFFF, 0xFFF, 1, 1, "MUTEKI"},
      {0xFFF, 0xFFF, -3, 0, ""},
      {0xFFF & ~0x008, 0xFFF, 0, 1, "   |N  |   |   "},
      {0xFFF, 0xFF9, 0, 1, " CA|   |   |   "},
      {0x0FF, 0xFF7, 0, 1, "   |N  |  H|NSH"},
      {0x007, 0xFFF, 0, 1, "MUTEKI"},  // no attack it can be hit by
      {0xFF8, 0xFFF, 0, 1, "MUTEKI"},  // in no state it can be hit in
      {0, 0, 0, 1, "MUTEKI"},
  };
  std::string text;
  for (const Hit& c : hits) {
    p.getHit.hitBy1 = c.by1;
    p.getHit.hitBy2 = c.by2;
    p.getHit.immuneTime = c.immune;
    EXPECT_EQ(PlayerDebugHitText(&p, &text), c.shown) << std::hex << c.by1 << " " << c.by2;
    EXPECT_EQ(text, c.text);
  }

  PlayerDebugNameText(&p, &text);
  EXPECT_EQ(text, "Tester, 7");
  p.hitDef.active = 1;
  PlayerDebugNameText(&p, &text);
  EXPECT_EQ(text, "Tester, 7 H");
  // A content name stays text: conversions in it are never filled.
  const std::string name47 = "%s%n%d" + std::string(41, 'x');
  StrCopy(p.name, sizeof p.name, name47.c_str());
  p.id = -2147483647 - 1;
  PlayerDebugNameText(&p, &text);
  EXPECT_EQ(text, name47.substr(0, sizeof p.name - 1) + ", -2147483648 H");

  EXPECT_EQ(PlayerDebugTargetText(&p, &text), 0) << "no target list";
  p.targets = ArrayCreate(8, sizeof(TargetEntry), nullptr);
  EXPECT_EQ(PlayerDebugTargetText(&p, &text), 0) << "an empty list";
  PlayerRec others[8];
  std::string want = "Target ";
  for (int i = 0; i < 8; ++i) {
    FixturePlayerInit(&others[i], "T", 2147483640 + i);
    others[i].enabled = 1;
    TargetEntry e{};
    e.target = &others[i];
    e.targetId = others[i].id;
    e.juggleLeft = i == 7 ? 3 : INT32_MIN + i;  // the longest entries
    if (i == 3) e.targetId = 42;        // the slot now holds another player
    if (i == 5) others[i].enabled = 0;  // gone
    ASSERT_GE(ArrayAdd(p.targets, &e, others[i].id, 0), 0);
    if (i) want += ", ";
    if (i != 3 && i != 5) want += std::to_string(others[i].id);
    want += " " + std::to_string(e.juggleLeft);
  }
  EXPECT_EQ(PlayerDebugTargetText(&p, &text), 1);
  EXPECT_EQ(text, want);
  EXPECT_EQ(text.substr(0, 33), "Target 2147483640 -2147483648, 21");
  EXPECT_GT(text.size(), 160u);
  ArrayFree(p.targets);
}

TEST_F(PlayerDrawTest, OverlayBoxColoursFillAndMirror) {
  Target(640, 480);
  struct Case {
    const char* name;
    int32_t immune, guarding, facing, mode;
    uint16_t hurt;
  } cases[] = {
      {"hittable", 0, 0, 1, 1, Rgb565(0, 0, 31)},
      {"guarding", 0, 1, 1, 1, Rgb565(8, 0, 24)},
      {"immune", 1, 1, 1, 1, Rgb565(0, 31, 15)},
      {"filled", 0, 0, 1, 2, Rgb565(0, 0, 31)},
      {"mirrored and filled", 0, 0, -1, 2, Rgb565(0, 0, 31)},
  };
  Action(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p->getHit.immuneTime = c.immune;
    p->guarding = c.guarding;
    p->facing = c.facing;
    gGame->clsnDisplay = c.mode;
    BufferFill(target_, 0);
    PlayerDebugDraw(p.get(), 1.0f);
    // The hurt box -10,-60 .. 10,0 about (160, 200), under its edge.
    EXPECT_EQ(At(150, 170), c.hurt);
    EXPECT_EQ(At(170, 141), c.hurt);
    EXPECT_EQ(At(155, 170), c.mode == 2 ? c.hurt : 0) << "filled in mode 2 only";
    // The attack box 0,-50 .. 30,-40, mirrored facing left.
    const int far = 160 + 30 * c.facing;
    EXPECT_EQ(At(far, 155), Rgb565(31, 0, 0));
    EXPECT_EQ(At(160 + 15 * c.facing, 155), c.mode == 2 ? Rgb565(31, 0, 0) : 0);
    EXPECT_EQ(At(160 - 25 * c.facing, 155), 0);
  }
  // At scale 2 (the 640x480 target) every box doubles about the doubled place.
  p->facing = 1;
  gGame->clsnDisplay = 1;
  p->getHit.immuneTime = 0;
  p->guarding = 0;
  BufferFill(target_, 0);
  PlayerDebugDraw(p.get(), 2.0f);
  EXPECT_EQ(At(300, 340), Rgb565(0, 0, 31));
  EXPECT_EQ(At(380, 310), Rgb565(31, 0, 0));
  // Without a current element, nothing at all.
  p->anim->element = nullptr;
  BufferFill(target_, 0);
  PlayerDebugDraw(p.get(), 1.0f);
  EXPECT_EQ(Count(0), 640 * 480);
}

TEST_F(PlayerDrawTest, OverlayAxisBodyAndEdgeWidths) {
  Target(640, 480);
  constexpr uint16_t kBodyMark = Rgb565(8, 31, 0), kEdgeMark = Rgb565(15, 16, 0);
  gGame->clsnDisplay = 1;
  Action(2);  // no boxes over the marks
  struct Case {
    const char* name;
    int32_t facing, stateType, pushFront, pushBack, edgeFront, edgeBack;
    float scale;
    int bl, br, el, er;  // expected marks, in pixels from the axis
  } cases[] = {
      {"no extensions", 1, 1, 0, 0, 0, 0, 1.0f, 8, 12, 8, 12},
      {"facing left", -1, 1, 0, 0, 0, 0, 1.0f, 12, 8, 12, 8},
      {"in the air", 1, 3, 0, 0, 0, 0, 1.0f, 4, 6, 4, 6},
      {"edge extensions", 1, 1, 0, 0, 5, 3, 1.0f, 8, 12, 11, 17},
      {"push extensions", 1, 1, 4, 2, 0, 0, 1.0f, 10, 16, 8, 12},
      {"doubled", 1, 1, 0, 0, 5, 0, 2.0f, 16, 24, 16, 34},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p->facing = c.facing;
    p->stateType = c.stateType;
    p->widthPlayerFront = c.pushFront;
    p->widthPlayerBack = c.pushBack;
    p->widthEdgeFront = c.edgeFront;
    p->widthEdgeBack = c.edgeBack;
    BufferFill(target_, 0);
    PlayerDebugDraw(p.get(), c.scale);
    const int x = static_cast<int>(160 * c.scale), y = static_cast<int>(200 * c.scale);
    // The axis: five pixels inverted (the body line adds to white).
    for (const auto& [dx, dy] : {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
      EXPECT_EQ(At(x + dx, y + dy), 0xFFFF) << dx << "," << dy;
    }
    // Body line and its ticks.
    EXPECT_EQ(At(x - c.bl, y - 1), kBodyMark);
    EXPECT_EQ(At(x + c.br, y + 1), kBodyMark);
    EXPECT_EQ(At(x - c.bl + 1, y), kBodyMark);
    EXPECT_EQ(At(x + c.br - 1, y), kBodyMark);
    // Edge ticks only where they leave the body's, and the line between
    // only where the edge lies outside.
    EXPECT_EQ(At(x - c.el, y - 1), c.el != c.bl ? kEdgeMark : kBodyMark);
    EXPECT_EQ(At(x + c.er, y - 1), c.er != c.br ? kEdgeMark : kBodyMark);
    if (c.er > c.br + 1) {
      EXPECT_EQ(At(x + c.br + 1, y), kEdgeMark);
    }
    if (c.el > c.bl + 1) {
      EXPECT_EQ(At(x - c.bl - 1, y), kEdgeMark);
    }
    if (c.el == c.bl && c.er == c.br) {
      EXPECT_EQ(Count(kEdgeMark), 0);
    }
  }
}

TEST_F(PlayerDrawTest, OverlayLearnedExtentsOnlyWhileObserving) {
  Target(640, 480);
  gGame->clsnDisplay = 1;
  Action(2);
  AiObservation& o = p->ai.observation;
  o.startX = 150;
  o.startY = -10;
  const float box[4] = {5, -50, 25, -30};
  for (int i = 0; i < 4; ++i) o.record.attackBox[i].mean = box[i];
  o.record.hurtBox[0].mean = kAiUnknown;
  // Not observing: the record's zeros are no extents.
  o.obsState = 0;
  BufferFill(target_, 0);
  PlayerDebugDraw(p.get(), 1.0f);
  EXPECT_EQ(Count(Rgb565(8, 0, 8)), 0);
  EXPECT_EQ(Count(Rgb565(0, 16, 0)), 0);
  // x1 = 160 + (150 + 5 - 160) = 155, y1 = 200 + (-10 - 50 - 0) = 140.
  o.obsState = 1;
  BufferFill(target_, 0);
  PlayerDebugDraw(p.get(), 1.0f);
  EXPECT_EQ(At(175, 150), Rgb565(8, 0, 8)) << "right edge at 160 + (150 + 25 - 160)";
  EXPECT_EQ(At(157, 140), Rgb565(8, 0, 8));
  EXPECT_EQ(At(165, 150), 0);
  EXPECT_EQ(Count(Rgb565(0, 16, 0)), 0) << "unknown hurt extents";
  gGame->clsnDisplay = 2;
  BufferFill(target_, 0);
  PlayerDebugDraw(p.get(), 1.0f);
  EXPECT_EQ(At(165, 150), Rgb565(8, 0, 8)) << "filled in mode 2";
}

TEST_F(PlayerDrawTest, OverlayTextsInTheirColours) {
  const std::string path = kRun + "font/f-4x6.fnt";
  font_ = FontLoad(path.c_str());
  if (!font_) GTEST_SKIP() << "no built debug font in " << kRun;
  gGame->debugFont[0] = font_;
  Target(640, 480);
  gGame->clsnDisplay = 1;
  PlayerRec other;
  FixturePlayerInit(&other, "T", 55);
  other.enabled = 1;
  p->targets = ArrayCreate(4, sizeof(TargetEntry), nullptr);
  TargetEntry e{};
  e.target = &other;
  e.targetId = 55;
  e.juggleLeft = 9;
  ArrayAdd(p->targets, &e, 55, 0);
  p->getHit.immuneTime = 1;
  BufferFill(target_, 0);
  PlayerDebugDraw(p.get(), 1.0f);
  const uint16_t hitColour = PalPack565(255, 255, 212), targetColour = PalPack565(255, 192, 255);
  auto inRows = [&](uint16_t colour, int x1, int y1, int y2) {
    int n = 0;
    for (int y = y1; y <= y2; ++y)
      for (int x = x1; x < x1 + 80; ++x) n += At(x, y) == colour;
    return n;
  };
  EXPECT_GT(inRows(hitColour, 132, 192, 198), 10) << "MUTEKI at (x - 28, y - 2)";
  EXPECT_GT(inRows(Rgb565(31, 63, 31), 140, 200, 206), 10) << "the name at (x - 20, y + 6)";
  EXPECT_GT(inRows(targetColour, 140, 207, 212), 10) << "the targets at (x - 20, y + 12)";
  // Without targets, no target line.
  ArrayClear(p->targets);
  BufferFill(target_, 0);
  PlayerDebugDraw(p.get(), 1.0f);
  EXPECT_EQ(inRows(targetColour, 140, 207, 212), 0);
}

}  // namespace

namespace {

TEST_F(PlayerDrawTest, CollisionBoxListEdgeCases) {
  ClsnList* list = ClsnListCreate(2);
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(ClsnListPush(list, -10, -20, 10, 0));
  const uint16_t blue = Rgb565(0, 0, 31);
  struct Case {
    const char* name;
    float xscale, yscale;
    int32_t flip, fill;
    int drawn;  // pixels that take the colour
  } cases[] = {
      {"outline", 1.0f, 1.0f, 0, 0, 2 * 21 + 2 * 19},
      {"filled", 1.0f, 1.0f, 0, 1, 21 * 21},
      {"mirrored and filled", 1.0f, 1.0f, 1, 1, 21 * 21},
      {"a negative scale reverses the corners", -1.0f, -2.0f, 0, 1, 21 * 41},
      {"no width", 0.0f, 1.0f, 0, 1, 0},
      {"no height", 1.0f, 0.0f, 0, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BufferFill(target_, 0);
    ClsnListDraw(list, 100, 100, c.xscale, c.yscale, blue, c.flip, c.fill);
    EXPECT_EQ(Count(blue), c.drawn);
  }
  BufferFill(target_, 0);
  ClsnListDraw(nullptr, 100, 100, 1.0f, 1.0f, blue, 0, 1);
  ClsnListDraw(list, INT32_MAX, INT32_MIN, 1e30f, 1e30f, blue, 0, 1);  // saturated, off the screen
  EXPECT_EQ(Count(blue), 0);
  ClsnListRelease(list);
}

}  // namespace
