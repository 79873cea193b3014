// The pieces the logic tick and the match pass drive beside the round: dust
// puffs, the combo counter's slide, the palette groups of a match, and the
// pose scenes' fades and texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "game/afterimg.h"
#include "game/effect-block.h"
#include "game/explod.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/pal.h"
#include "game/p-update.h"
#include "game/screen-elem.h"
#include "lib/draw-queue.h"
#include "lib/pal-lib.h"
#include "lib/bg.h"
#include "lib/font.h"
#include "lib/spr-lib.h"
#include "lib/util.h"
#include "support/duel-driver.h"

namespace {

class EffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FileExists((DuelRunDir() + "/data/fight.def").c_str())) GTEST_SKIP() << "no built content";
  }
  static DuelOptions Fighting() {
    DuelOptions options;
    options.fightFromStart = true;
    return options;
  }
  static int32_t Puffs() { return gGame->explods ? gGame->explods->count : -1; }
};

struct DustCase {
  const char* name;
  int32_t phaseTimer;
  int32_t stateNo, stateType, moveType;
  float y;
  bool puff;
};

TEST_F(EffectsTest, DustAsATable) {
  Duel duel(Fighting());
  ASSERT_TRUE(duel.ready()) << duel.error();
  GameState& g = *gGame;
  PlayerRec* p = duel.p1;
  const DustCase cases[] = {
      {"landing", 3, 52, 1, 0, 0.0f, true},
      {"landing off the third tick", 4, 52, 1, 0, 0.0f, false},
      {"landing, tick 0", 0, 52, 3, 0, -5.0f, true},
      {"hit standing on the floor", 6, 5000, 1, 2, 0.0f, true},
      {"hit crouching on the floor", 6, 5010, 2, 2, 0.0f, true},
      {"hit in the air", 6, 5020, 3, 2, 0.0f, false},
      {"hit standing above the floor", 6, 5000, 1, 2, -0.5f, false},
      {"idle", 6, 0, 1, 0, 0.0f, false},
      {"attacking", 6, 200, 1, 1, 0.0f, false},
  };
  for (const DustCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExplodPoolClear(g.explods);
    g.phaseTimer = c.phaseTimer;
    p->stateNo = c.stateNo;
    p->stateType = c.stateType;
    p->moveType = c.moveType;
    p->pos[1] = c.y;
    PlayerDustAdd(p);
    EXPECT_EQ(Puffs(), c.puff ? 1 : 0);
  }
}

// Each puff lands within a pixel of the player's screen position, in stage
// coordinates, by the seeded generator's next two values; it draws through
// the shared queue at priority 10 and goes after its action's time.
TEST_F(EffectsTest, DustOffsetsComeFromTheSeededGenerator) {
  Duel duel(Fighting());
  ASSERT_TRUE(duel.ready()) << duel.error();
  GameState& g = *gGame;
  PlayerRec* p = duel.p1;
  g.phaseTimer = 0;
  p->stateNo = 52;
  g.cameraIntX = -30;
  g.cameraIntY = -4;
  p->screenX = 100.7f;
  p->screenY = 200.2f;
  bool seen[3][3] = {};
  for (int i = 0; i < 60; ++i) {
    ExplodPoolClear(g.explods);
    UtilRandSeed(static_cast<uint32_t>(i + 1));
    const int32_t r1 = UtilRand() % 3, r2 = UtilRand() % 3;
    UtilRandSeed(static_cast<uint32_t>(i + 1));
    PlayerDustAdd(p);
    ASSERT_EQ(Puffs(), 1);
    const ExplodRec& e = g.explods->slots[0];
    EXPECT_EQ(e.posX, static_cast<float>(static_cast<int32_t>(r1 - 30 + 100.7 - 1.0)));
    EXPECT_EQ(e.posY, static_cast<float>(static_cast<int32_t>(r2 - 4 + 200.2 - 1.0)));
    seen[r1][r2] = true;
    EXPECT_EQ(e.stageCoords, 1);
    EXPECT_EQ(e.layer, 0);
    EXPECT_EQ(e.shakes, 0);
    EXPECT_EQ(e.owner, 0);
    EXPECT_EQ(e.pauseMoveTime, 0);
    EXPECT_EQ(e.anim.priority, 10);
    EXPECT_EQ(e.anim.queue, g.drawQueue);
    EXPECT_EQ(AnimPlayerActionNo(const_cast<AnimPlayer*>(&e.anim)), 120);
    EXPECT_EQ(e.removeTime, AnimPlayerActionTime(const_cast<AnimPlayer*>(&e.anim)));
  }
  int kinds = 0;
  for (auto& row : seen) {
    for (bool s : row) kinds += s;
  }
  EXPECT_GE(kinds, 6) << "the offsets spread over -1..1 on both axes";
}

// In the tick, dust comes only for a player whose whole-pixel x changed, and
// none while a pause is in force.
TEST_F(EffectsTest, DustInTheTickNotWhilePaused) {
  for (bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "a Pause in force" : "no pause");
    Duel duel(Fighting());
    ASSERT_TRUE(duel.ready()) << duel.error();
    GameState& g = *gGame;
    duel.Tick();
    if (paused) {
      g.pauseRecord[0].timeLeft = 100;
      duel.p1->pauseMoveTime = 100;  // moves through the pause
    }
    int32_t puffs = 0, moved = 0;
    PlayerStateSet(duel.p1, 52);
    duel.p1->stateTime = 3;  // past the landing's stop, still landing
    for (int i = 0; i < 12; ++i) {
      duel.p1->vel[0] = 4.0f;
      const int32_t x = static_cast<int32_t>(duel.p1->pos[0]);
      ExplodPoolClear(g.explods);
      duel.Tick();
      moved += static_cast<int32_t>(duel.p1->pos[0]) != x;
      puffs += Puffs();
    }
    EXPECT_GT(moved, 6);
    if (paused) {
      EXPECT_EQ(g.pauseOwner, 0);
      EXPECT_EQ(puffs, 0);
    } else {
      EXPECT_GE(puffs, 3) << "every third tick";
    }
  }
}

// The counter slides in while it shows, ticks its display time down, slides
// back 3 a frame once the combo is over and is cleared at start.x, also when
// a slide lands on it exactly.
TEST_F(EffectsTest, ComboTickSlidesInAndOut) {
  Duel duel(Fighting());
  ASSERT_TRUE(duel.ready()) << duel.error();
  GameState& g = *gGame;
  g.fight.comboPosX = 40;
  g.fight.comboStartX = -20;
  g.fight.comboDisplayTime = 5;
  ComboRecord& c = g.combo[1];
  // A combo of 3 hits just shown.
  c = ComboRecord{};
  c.slideX = -20;
  c.hits = c.shownHits = 3;
  c.displayTicks = 5;
  std::vector<int32_t> slide;
  for (int i = 0; i < 5; ++i) {
    c.alive = 1;  // a target is still being hit
    ComboTick(1);
    slide.push_back(c.slideX);
  }
  // (40 - x) / 8 + 1 a frame, not past 40.
  EXPECT_EQ(slide, (std::vector<int32_t>{-12, -5, 1, 6, 11}));
  EXPECT_EQ(c.displayTicks, 0);
  EXPECT_EQ(c.hits, 3) << "the combo runs on while its target reels";
  ComboTick(1);
  EXPECT_EQ(c.hits, 0) << "no target hit this tick: the combo is over";
  EXPECT_EQ(c.slideX, 8) << "back by 3";
  EXPECT_EQ(c.shownHits, 3);
  for (int i = 0; i < 9 && c.slideX > -20; ++i) ComboTick(1);
  EXPECT_EQ(c.slideX, -19);
  EXPECT_EQ(c.shownHits, 3);
  ComboTick(1);
  EXPECT_EQ(c.slideX, -20) << "stopped at start.x";
  EXPECT_EQ(c.shownHits, 0) << "and cleared there";

  // A slide that lands exactly on start.x is cleared too.
  c.slideX = -14;
  c.shownHits = 4;
  ComboTick(1);
  ComboTick(1);
  EXPECT_EQ(c.slideX, -20);
  EXPECT_EQ(c.shownHits, 0);
  // Other sides do nothing.
  const ComboRecord before = c;
  ComboTick(0);
  ComboTick(3);
  EXPECT_EQ(c.slideX, before.slideX);
}

// The groups of a match: each player's sprites under its own flag, the
// stage under 0x100, the fight sprites and portraits under 0x200, fightfx
// under 0x400 and the fight fonts' glyph images under 0x800.
TEST_F(EffectsTest, PalGroupRebuildRegistersTheMatchsArchives) {
  Duel duel(Fighting());
  ASSERT_TRUE(duel.ready()) << duel.error();
  GameState& g = *gGame;
  PalGroupRebuild();
  const PalGroupList* list = g.palGroupList;
  ASSERT_NE(list, nullptr);
  const auto archiveUnder = [&](SprArchive* archive, const PalGroupFlag& flag) {
    if (!archive) return false;
    const int32_t n = SprArchivePalCount(archive);
    for (int32_t i = 0; i < n; ++i) {
      bool found = false;
      for (int32_t e = 0; e < list->count; ++e) {
        found = found || (list->entries[e].palette == SprArchivePal(archive, i) &&
                          std::equal(std::begin(flag.words), std::end(flag.words), list->entries[e].flag.words));
      }
      if (!found) return false;
    }
    return n > 0;
  };
  const auto word0 = [](uint32_t bits) {
    PalGroupFlag f{};
    f.words[0] = bits;
    return f;
  };
  for (const PlayerRec* p : {duel.p1, duel.p2}) EXPECT_TRUE(archiveUnder(p->sprites, p->palGroupFlag)) << p->name;
  ASSERT_NE(g.stageBg, nullptr);
  EXPECT_TRUE(archiveUnder(g.stageBg->sprites, word0(0x100)));
  EXPECT_TRUE(archiveUnder(g.fight.sprites, word0(0x200)));
  EXPECT_TRUE(archiveUnder(g.fight.fightFxSprites, word0(0x400)));
  int fonts = 0;
  for (Font* font : g.fight.fonts) {
    if (!font || !font->image) continue;
    EXPECT_TRUE(archiveUnder(font->image, word0(0x800)));
    ++fonts;
  }
  EXPECT_GT(fonts, 0);
  // Rebuilding again registers the same, with no duplicates.
  const int32_t count = list->count;
  PalGroupRebuild();
  EXPECT_EQ(list->count, count);
}

// The tick records a frame of a taking-part player's trail each tick: not
// while it is frozen or held by a pause, and a finished trail is detached.
TEST_F(EffectsTest, TheTickRecordsTrailsAndDetachesFinishedOnes) {
  Duel duel(Fighting());
  ASSERT_TRUE(duel.ready()) << duel.error();
  GameState& g = *gGame;
  PlayerRec* p = duel.p1;
  AfterImage* trail = AfterImageTakeFor(&p->afterImage);
  ASSERT_NE(trail, nullptr);
  AfterImageParams params{};
  params.time = 12;
  params.length = 5;
  params.timeGap = params.frameGap = 1;
  AfterImageStart(trail, &params, p->anim, &p->afterImage);
  ASSERT_EQ(p->afterImage, trail);
  for (int i = 0; i < 3; ++i) duel.Tick();
  EXPECT_EQ(trail->tick, 3);
  p->frozen = 1;
  duel.Tick();
  EXPECT_EQ(trail->tick, 3) << "frozen: nothing recorded";
  p->frozen = 0;
  g.pauseRecord[0].timeLeft = 50;
  duel.Tick();
  EXPECT_EQ(g.pauseOwner, 0);
  EXPECT_EQ(trail->tick, 3) << "held by the pause: not taking part";
  g.pauseRecord[0].timeLeft = 0;
  for (int i = 0; i < 20 && p->afterImage; ++i) duel.Tick();
  EXPECT_EQ(p->afterImage, nullptr) << "the finished trail is detached";
  EXPECT_EQ(trail->active, 0);
}

// EnvColor's time runs down once per pass that runs a tick: not while
// paused, not in a slow-motion pass; -1 stays.
TEST_F(EffectsTest, EnvColorTimeRunsDownInTickedPasses) {
  Duel duel(Fighting());
  ASSERT_TRUE(duel.ready()) << duel.error();
  GameState& g = *gGame;
  g.envColorTime = 3;
  duel.Tick();
  EXPECT_EQ(g.envColorTime, 2);
  g.pausedFlag = 1;
  duel.Tick();
  EXPECT_EQ(g.envColorTime, 2) << "paused";
  g.pausedFlag = 0;
  g.slowStep = 500;
  duel.Tick();
  EXPECT_EQ(g.envColorTime, 2) << "a slow-motion pass that runs no tick";
  g.slowStep = g.slowAcc = 0;
  duel.Tick();
  duel.Tick();
  EXPECT_EQ(g.envColorTime, 0);
  duel.Tick();
  EXPECT_EQ(g.envColorTime, 0);
  g.envColorTime = -1;
  duel.Tick();
  EXPECT_EQ(g.envColorTime, -1) << "until changed";
}

// The win screen's scene: fade in, show, fade out, then the match is left;
// each tick spawns its text and halves the stage's brightness. A negative
// time counts as 0.
TEST_F(EffectsTest, PoseScenesFadeAndSpawnTheirTexts) {
  Duel duel(Fighting());
  ASSERT_TRUE(duel.ready()) << duel.error();
  GameState& g = *gGame;
  g.frameLoopMode = 5;
  g.winFadeInTime = 4;
  g.winPoseTime = 3;
  g.winFadeOutTime = 2;
  StrCopy(g.winText.text, sizeof g.winText.text, "Winner");
  // The scene texts are text elements in the first system font.
  Font* const systemFont = g.systemFonts[0];
  Font* const font = FontLoad(duel.Path("font/f-6x9.fnt").c_str());
  ASSERT_NE(font, nullptr);
  g.systemFonts[0] = font;
  g.winText.kind = g.winsText.kind = 3;
  g.winText.number = g.winsText.number = 0;
  g.sceneFadePhase = g.sceneFadeTimer = 0;
  ScreenElemCallLogClear();
  std::vector<int32_t> brightness;
  for (int i = 0; i < 20 && !g.quitMatch; ++i) {
    duel.Tick();
    brightness.push_back(PalGlobalGet()->current.mulR);
  }
  EXPECT_EQ(brightness, (std::vector<int32_t>{0, 64, 128, 192, 256, 256, 256, 256, 128, 0}));
  EXPECT_EQ(g.quitMatch, 1);
  EXPECT_EQ(ScreenElemCallLogGet().count, 10);
  EXPECT_STREQ(ScreenElemCallLogGet().calls[0].def.text, "Winner");
  const Palette* stage = SprArchivePal(g.stageBg->sprites, 0);
  ASSERT_NE(stage, nullptr);
  EXPECT_EQ(stage->params.mulR, 128) << "the stage behind the scene at half brightness";

  // The survival results: the text with the survival side's wins, the
  // element's own text kept; no fade in.
  g.frameLoopMode = 6;
  g.quitMatch = 0;
  g.sceneFadePhase = g.sceneFadeTimer = 0;
  g.survivalFadeInTime = -5;
  g.survivalShowTime = 50;
  g.survivalSide = 1;
  g.roundsWon[1] = 3;
  StrCopy(g.winsText.text, sizeof g.winsText.text, "%i wins, 100%% %s");
  ScreenElemCallLogClear();
  duel.Tick();
  EXPECT_EQ(PalGlobalGet()->current.mulR, 256);
  EXPECT_EQ(g.sceneFadePhase, 1);
  EXPECT_STREQ(ScreenElemCallLogGet().calls[0].def.text, "3 wins, 100% %s") << "only the count is substituted";
  EXPECT_STREQ(g.winsText.text, "%i wins, 100%% %s");
  g.systemFonts[0] = systemFont;
  ExplodPoolClear(g.sysExplods);
  FontFree(font);
}

// A one-frame scene text is spawned anew each tick, so it is in the pool
// to be drawn after every tick, not every other one.
TEST_F(EffectsTest, PoseSceneTextsShowEveryTick) {
  Duel duel(Fighting());
  ASSERT_TRUE(duel.ready()) << duel.error();
  GameState& g = *gGame;
  Font* const systemFont = g.systemFonts[0];
  Font* const font = FontLoad(duel.Path("font/f-6x9.fnt").c_str());
  ASSERT_NE(font, nullptr);
  g.systemFonts[0] = font;
  for (const int32_t mode : {5, 6}) {
    SCOPED_TRACE(mode);
    ScreenElemDef& text = mode == 5 ? g.winText : g.winsText;
    text.kind = 3;
    text.number = 0;
    text.displayTime = 1;
    StrCopy(text.text, sizeof text.text, "%i Wins");
    g.frameLoopMode = mode;
    g.winPoseTime = g.survivalShowTime = 50;
    g.quitMatch = 0;
    g.sceneFadePhase = g.sceneFadeTimer = 0;
    ExplodPoolClear(g.sysExplods);
    std::vector<int32_t> shown;
    for (int i = 0; i < 6; ++i) {
      duel.Tick();
      shown.push_back(ExplodCountById(g.sysExplods, text.ownerId, text.serial));
    }
    EXPECT_EQ(shown, (std::vector<int32_t>{1, 1, 1, 1, 1, 1}));
  }
  g.systemFonts[0] = systemFont;
  ExplodPoolClear(g.sysExplods);
  FontFree(font);
}

}  // namespace
