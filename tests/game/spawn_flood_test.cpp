// Bad input: a character that spawns an explod, a projectile, a helper and
// an after-image on every tick, its helpers too, through the whole match
// pass. The pools stay within the shipped limits however long it goes on,
// everything ends once it stops, and each pool's refusal is named in the
// status log once per round.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "game/afterimg.h"
#include "game/explod.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/proj-list.h"
#include "lib/array.h"
#include "lib/util.h"
#include "support/duel-driver.h"
#include "support/spawn-flood.h"
#include "support/temp-dir.h"

namespace {

constexpr int32_t kFloodTicks = 10000;
// Every helper, explod and projectile of the flood has ended by then.
constexpr int32_t kSettleTicks = 200;

struct Census {
  int32_t explods = 0;      // the characters' pool's slots in use
  int32_t explodCount = 0;  // what the pool says
  int32_t helpers = 0;      // enabled helpers within helpermax
  int32_t helpersBeyond = 0;  // enabled records above helpermax
  int32_t projectiles = 0;  // the fullest list
  int32_t projectilesAll = 0;
  int32_t projOver = 0;     // lists holding more than their capacity
  int32_t trails = 0;
};

Census Take() {
  const GameState& g = *gGame;
  Census c;
  for (int32_t i = 0; i < g.explods->capacity; ++i) c.explods += g.explods->slots[i].inUse ? 1 : 0;
  c.explodCount = g.explods->count;
  for (int32_t slot = 5; slot < kPlayerSlotMax; ++slot) {
    const PlayerRec* p = g.slots[slot];
    if (!p || !p->enabled) continue;
    if (slot <= 4 + g.helperMax) {
      ++c.helpers;
    } else {
      ++c.helpersBeyond;
    }
  }
  for (int32_t slot = 1; slot < kPlayerSlotMax; ++slot) {
    const PlayerRec* p = g.slots[slot];
    if (!p || !p->projList || !p->projList->projectiles) continue;
    const SlotArray* list = p->projList->projectiles;
    c.projectiles = std::max(c.projectiles, list->used);
    c.projectilesAll += list->used;
    if (list->used > g.playerProjectileMax) ++c.projOver;
  }
  c.trails = AfterImageCountActive(g.afterImagePool);
  return c;
}

int32_t Lines(const std::string& text, const std::string& what) {
  int32_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class SpawnFloodTest : public testing::Test {
 protected:
  void SetUp() override {
    DuelOptions options;
    options.first = {SpawnFloodFolder(), SpawnFloodDef()};
    options.files = SpawnFloodFiles();
    options.fightFromStart = true;
    duel = std::make_unique<Duel>(options);
    if (!duel->ready()) GTEST_SKIP() << duel->error();
    // No time over inside the run: one round until the test starts the next.
    gGame->roundTimer = -1;
  }
  // Runs the flood for ticks, checking the pools after every tick; the
  // largest counts seen.
  Census Flood(int32_t ticks) {
    Census most;
    for (int32_t t = 0; t < ticks; ++t) {
      duel->Tick();
      const Census c = Take();
      if (c.explods > gGame->explodMax || c.explods != c.explodCount || c.helpersBeyond != 0 || c.projOver != 0 ||
          c.trails > gGame->afterImageMax) {
        ADD_FAILURE() << "tick " << t << ": explods " << c.explods << " (count " << c.explodCount << "), helpers "
                      << c.helpers << " + " << c.helpersBeyond << " beyond, lists over " << c.projOver;
        break;
      }
      most.explods = std::max(most.explods, c.explods);
      most.helpers = std::max(most.helpers, c.helpers);
      most.projectiles = std::max(most.projectiles, c.projectiles);
      most.trails = std::max(most.trails, c.trails);
    }
    return most;
  }
  // Stops the flood and runs until everything it made has ended.
  Census Settle() {
    duel->p1->var[kSpawnFloodStopVar] = 1;
    for (int32_t t = 0; t < kSettleTicks; ++t) duel->Tick();
    return Take();
  }
  std::string Log() const { return FileReadAll(duel->Path("taroxw.log")); }

  std::unique_ptr<Duel> duel;
};

TEST_F(SpawnFloodTest, PoolsStayWithinTheirLimitsAndEmptyWhenItStops) {
  // The shipped configuration's limits.
  ASSERT_EQ(gGame->explodMax, 8);
  ASSERT_EQ(gGame->helperMax, 4);
  ASSERT_EQ(gGame->playerProjectileMax, 5);
  const Census most = Flood(kFloodTicks);
  // The flood really filled every pool.
  EXPECT_EQ(most.explods, gGame->explodMax);
  EXPECT_EQ(most.helpers, gGame->helperMax);
  EXPECT_EQ(most.projectiles, gGame->playerProjectileMax);
  EXPECT_EQ(most.trails, gGame->afterImageMax);
  EXPECT_EQ(duel->p1->stateNo, 0) << "the flood never leaves its stance";

  EXPECT_EQ(duel->Warnings(), "");
  const Census after = Settle();
  EXPECT_EQ(after.explods, 0);
  EXPECT_EQ(after.explodCount, 0);
  EXPECT_EQ(after.helpers, 0);
  EXPECT_EQ(after.projectilesAll, 0);
  EXPECT_EQ(after.trails, 0);
  EXPECT_EQ(duel->p1->afterImage, nullptr);
}

TEST_F(SpawnFloodTest, EachPoolIsNamedInTheLogOncePerRound) {
  Flood(600);
  std::string log = Log();
  EXPECT_EQ(Lines(log, "Explods pool full (8 slots): an explod of Flood"), 1) << log;
  EXPECT_EQ(Lines(log, "Helper slots full (4 slots): a helper of Flood"), 1) << log;
  EXPECT_EQ(Lines(log, "Projectile list full (5 projectiles): spawn refused for player"), 1) << log;

  // The next round: the reset clears the pools and the notes.
  gGame->roundResetRequest = 1;
  duel->Tick();
  gGame->roundTimer = -1;
  Flood(600);
  log = Log();
  EXPECT_EQ(Lines(log, "Explods pool full"), 2) << log;
  EXPECT_EQ(Lines(log, "Helper slots full"), 2) << log;
  EXPECT_EQ(Lines(log, "Projectile list full"), 2) << log;
  Settle();
  EXPECT_EQ(Take().explods + Take().helpers + Take().projectilesAll, 0);
}

}  // namespace
