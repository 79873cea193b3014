// Every special of both demo characters played headless through the match
// pass: the thrown projectile launched, flying, hitting, guarded and removed
// beyond the screen's edge; the summoned helper spawned, acting and gone;
// the launch flash shown and expired; the rush's after-image trail recorded
// and ended; the stomp's dust and screen shake; the rush's super pause
// (flash spark, darkening, sound, the opponent held while the pauser's move
// time runs) and Liora's pause at the wind blade's launch.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/afterimg.h"
#include "game/explod.h"
#include "game/fight-screen.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/proj-list.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/snd-lib.h"
#include "lib/util.h"
#include "support/duel-driver.h"
#include "support/snd-fake.h"

namespace {

constexpr int32_t kRight = 2, kDown = 3, kLeft = 4, kX = 8, kY = 9;
constexpr int32_t kRelease = 0x10;
constexpr int32_t kProjId = 1000, kFlashId = 1300, kHelperId = 1100;
constexpr int32_t kDustAction = 120, kSuperSparkAction = 100;

// The specials' motions for a player facing right, starting at tick t.
void Qcf(std::vector<DuelInput>* s, int32_t t, int32_t button) {
  *s = {{t, 1, kDown}, {t + 2, 1, kRight}, {t + 4, 1, kDown | kRelease}, {t + 5, 1, button},
        {t + 7, 1, button | kRelease}, {t + 7, 1, kRight | kRelease}};
}
void Qcb(std::vector<DuelInput>* s, int32_t t, int32_t button) {
  *s = {{t, 1, kDown}, {t + 2, 1, kLeft}, {t + 4, 1, kDown | kRelease}, {t + 5, 1, button},
        {t + 7, 1, button | kRelease}, {t + 7, 1, kLeft | kRelease}};
}
void Dp(std::vector<DuelInput>* s, int32_t t, int32_t button) {
  *s = {{t, 1, kRight},  {t + 2, 1, kRight | kRelease}, {t + 2, 1, kDown}, {t + 4, 1, kRight},
        {t + 5, 1, button}, {t + 7, 1, button | kRelease},   {t + 7, 1, kDown | kRelease}, {t + 7, 1, kRight | kRelease}};
}

// The defender holds back (right, facing left) from tick 0 to guard.
void Guard(std::vector<DuelInput>* s) { s->push_back({0, 2, kRight}); }

std::vector<ProjRec*> Projectiles(const PlayerRec* p) {
  std::vector<ProjRec*> out;
  if (!p->projList || !p->projList->projectiles) return out;
  for (int32_t i = 0; i < p->projList->projectiles->capacity; ++i) {
    if (ProjRec* r = ProjListAt(p->projList, i)) out.push_back(r);
  }
  return out;
}

int32_t ExplodsOfAction(int32_t action) {
  int32_t n = 0;
  const ExplodPool* pool = gGame->explods;
  for (int32_t i = 0; i < pool->capacity; ++i) {
    ExplodRec& e = pool->slots[i];
    if (e.inUse && e.kind == kExplodAnim && AnimPlayerActionNo(&e.anim) == action) ++n;
  }
  return n;
}

std::vector<PlayerRec*> Helpers() {
  std::vector<PlayerRec*> out;
  for (int32_t slot = 5; slot < kPlayerSlotMax; ++slot) {
    PlayerRec* p = gGame->slots[slot];
    if (p && p->enabled && p->isHelper) out.push_back(p);
  }
  return out;
}

// One exchange: attacker (side 1, facing right) and defender at a gap,
// playing the script for ticks; each tick's callback sees the match.
class Exchange {
 public:
  Exchange(const std::string& attacker, const std::string& defender, float gap) {
    DuelOptions options;
    options.first = {"chars/" + attacker + "/", attacker + ".def"};
    options.second = {"chars/" + defender + "/", defender + ".def"};
    options.fightFromStart = true;
    duel = std::make_unique<Duel>(options);
    if (!duel->ready()) return;
    duel->p1->pos[0] = duel->p1->posPrev[0] = 160.0f - gap / 2;
    duel->p2->pos[0] = duel->p2->posPrev[0] = 160.0f + gap / 2;
  }
  bool ready() const { return duel->ready(); }
  void Run(std::vector<DuelInput> script, int32_t ticks, const std::function<void(int32_t)>& each) {
    duel->SetScript(std::move(script));
    for (int32_t t = 0; t < ticks; ++t) {
      duel->Tick();
      each(t);
    }
  }
  std::unique_ptr<Duel> duel;
};

bool IsHit(int32_t state) { return state >= 5000 && state <= 5100; }
bool IsGuard(int32_t state) { return state >= 150 && state <= 155; }

class EffectsMovesTest : public testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (!FileExists((DuelRunDir() + "/data/fight.def").c_str())) GTEST_SKIP() << "no built content";
  }
  std::string Attacker() const { return GetParam(); }
  std::string Defender() const { return Attacker() == "brakka" ? "liora" : "brakka"; }
};

// Launched from the state's fourth (Brakka) or third (Liora) element with
// the flash beside the hand; flies at its speed, hits the idle defender and
// ends in its hit action; a guarding defender blocks it.
TEST_P(EffectsMovesTest, TheProjectileHitsOrIsGuarded) {
  for (const bool guard : {false, true}) {
    SCOPED_TRACE(guard ? "guarded" : "hit");
    Exchange x(Attacker(), Defender(), 160.0f);
    ASSERT_TRUE(x.ready()) << x.duel->error();
    std::vector<DuelInput> script;
    Qcf(&script, 2, kX);
    if (guard) Guard(&script);
    int32_t launched = -1, contact = -1, gone = -1, flashFirst = -1, flashLast = -1;
    bool reacted = false, moved = true, endAction = false;
    float lastX = 0.0f;
    x.Run(script, 140, [&](int32_t t) {
      PlayerRec* p1 = x.duel->p1;
      const std::vector<ProjRec*> proj = Projectiles(p1);
      if (ExplodCountById(gGame->explods, p1->id, kFlashId) > 0) {
        if (flashFirst < 0) flashFirst = t;
        flashLast = t;
      }
      if (!proj.empty()) {
        ProjRec& r = *proj[0];
        EXPECT_EQ(r.id, kProjId);
        if (launched < 0) {
          launched = t;
          EXPECT_EQ(p1->stateNo, 1000);
        } else if (r.state == 1 && r.pos[0] <= lastX && gGame->pauseOwner == -1) {
          // (Liora's own pause at the launch holds it.)
          moved = false;
        }
        if (r.state == 1) lastX = r.pos[0];
        if (r.state == 4 && contact < 0) contact = t;
        if (r.state == 4) endAction = endAction || AnimPlayerActionNo(&r.anim) == 1011;
      } else if (launched >= 0 && gone < 0) {
        gone = t;
      }
      const int32_t s = x.duel->p2->stateNo;
      reacted = reacted || (guard ? IsGuard(s) : IsHit(s));
    });
    ASSERT_GE(launched, 0) << "no projectile";
    EXPECT_TRUE(moved) << "the projectile stood still while flying";
    EXPECT_GT(contact, launched) << "the projectile never made contact";
    EXPECT_TRUE(endAction) << "the hit action did not play";
    EXPECT_GT(gone, contact) << "the projectile was not deleted after its hit action";
    EXPECT_TRUE(reacted) << (guard ? "the defender did not guard" : "the defender was not hit");
    EXPECT_EQ(flashFirst, launched) << "the flash comes with the launch";
    EXPECT_GT(flashLast, flashFirst);
    EXPECT_EQ(ExplodCountById(gGame->explods, x.duel->p1->id, kFlashId), 0) << "the flash did not expire";
    EXPECT_EQ(x.duel->p1->stateNo, 0);
  }
}

// With nobody in its way the projectile flies off the screen and goes once
// it is 40 pixels beyond the edge, playing its remove action.
TEST_P(EffectsMovesTest, TheProjectileIsRemovedBeyondTheScreensEdge) {
  Exchange x(Attacker(), Defender(), 160.0f);
  ASSERT_TRUE(x.ready()) << x.duel->error();
  // The defender stands behind the attacker, who does not turn.
  gGame->stage.autoTurn = 0;
  x.duel->p2->pos[0] = x.duel->p2->posPrev[0] = 30.0f;
  std::vector<DuelInput> script;
  Qcf(&script, 2, kX);
  float removedAt = 0.0f;
  int32_t launched = -1, removed = -1, gone = -1;
  x.Run(script, 200, [&](int32_t t) {
    const std::vector<ProjRec*> proj = Projectiles(x.duel->p1);
    if (!proj.empty()) {
      if (launched < 0) launched = t;
      if (proj[0]->state == 2 && removed < 0) {
        removed = t;
        removedAt = proj[0]->pos[0];
      }
    } else if (launched >= 0 && gone < 0) {
      gone = t;
    }
  });
  ASSERT_GE(launched, 0);
  ASSERT_GT(removed, launched) << "never removed";
  EXPECT_GT(removedAt, gGame->cameraIntX + 320 + 40) << "removed before it passed the edge bound";
  EXPECT_GT(gone, removed);
  EXPECT_TRUE(IsHit(x.duel->p2->stateNo) == false);
}

// The helper comes out at the third element, acts (Brakka's totem strikes
// in place, Liora's wisp flies forward and strikes) and removes itself.
TEST_P(EffectsMovesTest, TheHelperIsSpawnedActsAndGoes) {
  // The totem rises 48 pixels in front of Brakka; the wisp flies to its
  // target.
  Exchange x(Attacker(), Defender(), Attacker() == "brakka" ? 70.0f : 110.0f);
  ASSERT_TRUE(x.ready()) << x.duel->error();
  std::vector<DuelInput> script;
  Qcb(&script, 2, kX);
  int32_t spawned = -1, gone = -1;
  float firstX = 0.0f, lastX = 0.0f;
  std::vector<int32_t> states;
  bool hit = false;
  x.Run(script, 220, [&](int32_t t) {
    const std::vector<PlayerRec*> helpers = Helpers();
    if (!helpers.empty()) {
      PlayerRec* h = helpers[0];
      EXPECT_EQ(h->helperId, kHelperId);
      EXPECT_EQ(h->root, x.duel->p1);
      if (spawned < 0) {
        spawned = t;
        firstX = h->pos[0];
      }
      lastX = h->pos[0];
      if (states.empty() || states.back() != h->stateNo) states.push_back(h->stateNo);
    } else if (spawned >= 0 && gone < 0) {
      gone = t;
    }
    hit = hit || IsHit(x.duel->p2->stateNo);
  });
  ASSERT_GE(spawned, 0) << "no helper";
  EXPECT_EQ(states, (std::vector<int32_t>{1110, 1111}));
  EXPECT_TRUE(hit) << "the helper's strike did not land";
  EXPECT_GT(gone, spawned) << "the helper never went";
  if (Attacker() == "liora") {
    EXPECT_GT(lastX, firstX + 20.0f) << "the wisp did not fly";
  } else {
    EXPECT_EQ(lastX, firstX) << "the totem moved";
  }
  EXPECT_TRUE(Helpers().empty());
}

// The rush: a super pause with its spark, darkening and sound that holds
// the opponent while the pauser's ten ticks of move time run, and a trail
// that records while the rush moves and then ends.
TEST_P(EffectsMovesTest, TheRushsSuperPauseAndTrail) {
  SndFakeInstalled sound;
  Exchange x(Attacker(), Defender(), 150.0f);
  ASSERT_TRUE(x.ready()) << x.duel->error();
  const SAMPLE* superSound = SndArchiveGet(gGame->fight.commonSounds, 10, 0);
  ASSERT_NE(superSound, nullptr) << "no super pause sound in the common sounds";
  std::vector<DuelInput> script;
  Dp(&script, 2, kY);
  int32_t paused = -1, pausedTicks = 0, spark = -1, trailFrom = -1, trailTo = -1, maxFrames = 0;
  int32_t p1TimeAtPause = 0, p1TimeAfterMove = 0, p2TimeAtPause = 0, p2TimeEnd = 0;
  bool darkened = false, sounded = false, dust = false;
  x.Run(script, 120, [&](int32_t t) {
    PlayerRec* p1 = x.duel->p1;
    PlayerRec* p2 = x.duel->p2;
    if (gGame->pauseOwner == 1) {
      if (paused < 0) {
        paused = t;
        p1TimeAtPause = p1->stateTime;
        p2TimeAtPause = p2->stateTime;
      }
      if (t - paused == 12) p1TimeAfterMove = p1->stateTime;
      p2TimeEnd = p2->stateTime;
      ++pausedTicks;
      darkened = darkened || gGame->pauseRecord[1].darken != 0;
    }
    if (spark < 0 && ExplodsOfAction(kSuperSparkAction) > 0) spark = t;
    for (const SndFakeVoice& v : sound.fake.voices) sounded = sounded || (v.used && v.sample == superSound);
    if (p1->afterImage && p1->afterImage->active) {
      if (trailFrom < 0) trailFrom = t;
      trailTo = t;
      const AfterImage& a = *p1->afterImage;
      const int32_t held = (a.next - a.oldest + a.params.length) % std::max(1, a.params.length);
      maxFrames = std::max(maxFrames, held);
    }
    dust = dust || ExplodsOfAction(kDustAction) > 0;
  });
  ASSERT_GE(paused, 0) << "no super pause";
  EXPECT_GE(pausedTicks, 28);
  EXPECT_LE(pausedTicks, 31);
  EXPECT_TRUE(darkened);
  EXPECT_TRUE(sounded) << "the super pause sound did not play";
  // The controller runs in the pass before the one that puts the pause in
  // force.
  EXPECT_EQ(spark, paused - 1) << "no flash spark with the pause";
  // The pauser moves for its move time, then holds; the opponent holds
  // throughout.
  EXPECT_GE(p1TimeAfterMove - p1TimeAtPause, 9);
  EXPECT_LE(p1TimeAfterMove - p1TimeAtPause, 11);
  EXPECT_EQ(p2TimeEnd, p2TimeAtPause) << "the opponent moved during the super pause";
  ASSERT_GE(trailFrom, 0) << "no trail";
  EXPECT_GT(maxFrames, 3) << "the trail recorded almost nothing";
  EXPECT_EQ(x.duel->p1->afterImage, nullptr) << "the trail never ended";
  EXPECT_EQ(AfterImageCountActive(gGame->afterImagePool), 0);
  EXPECT_TRUE(dust) << "the rush raised no dust";
}

INSTANTIATE_TEST_SUITE_P(BothCharacters, EffectsMovesTest, testing::Values("brakka", "liora"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Brakka's stomp shakes the screen and raises dust in front of his foot.
TEST(EffectsMoves, TheStompShakesTheScreenAndRaisesDust) {
  if (!FileExists((DuelRunDir() + "/data/fight.def").c_str())) GTEST_SKIP() << "no built content";
  Exchange x("brakka", "liora", 200.0f);
  ASSERT_TRUE(x.ready()) << x.duel->error();
  std::vector<DuelInput> script;
  Qcb(&script, 2, kX);
  bool shook = false, dust = false;
  int32_t shakeTicks = 0;
  x.Run(script, 80, [&](int32_t) {
    if (gGame->shakeTime > 0) ++shakeTicks;
    shook = shook || gGame->shakeY != 0;
    dust = dust || ExplodsOfAction(kDustAction) > 0;
  });
  EXPECT_TRUE(shook);
  EXPECT_GE(shakeTicks, 9);
  EXPECT_TRUE(dust);
  EXPECT_EQ(gGame->shakeTime, 0);
  EXPECT_EQ(gGame->shakeY, 0);
}

// Liora's wind blade pauses the match for six ticks at its launch: she
// moves through them, her opponent does not.
TEST(EffectsMoves, TheWindBladesPauseHoldsTheOpponent) {
  if (!FileExists((DuelRunDir() + "/data/fight.def").c_str())) GTEST_SKIP() << "no built content";
  Exchange x("liora", "brakka", 200.0f);
  ASSERT_TRUE(x.ready()) << x.duel->error();
  std::vector<DuelInput> script;
  Qcf(&script, 2, kX);
  int32_t pausedTicks = 0, p1Moved = 0, p2Moved = 0, p1Time = -1, p2Time = -1;
  x.Run(script, 80, [&](int32_t) {
    PlayerRec* p1 = x.duel->p1;
    PlayerRec* p2 = x.duel->p2;
    if (gGame->pauseOwner == 0) {
      ++pausedTicks;
      if (p1Time >= 0 && p1->stateTime != p1Time) ++p1Moved;
      if (p2Time >= 0 && p2->stateTime != p2Time) ++p2Moved;
    }
    p1Time = p1->stateTime;
    p2Time = p2->stateTime;
  });
  EXPECT_GE(pausedTicks, 5);
  EXPECT_LE(pausedTicks, 7);
  EXPECT_GE(p1Moved, 4) << "the pauser was held";
  EXPECT_EQ(p2Moved, 0) << "the opponent moved during the pause";
}

}  // namespace
