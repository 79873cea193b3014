/*
 * Exercises timed effects, called explods here, from the moment a state controller or a spark call
 * makes them until their slot is free again. The controller tests compile a one-controller state,
 * run its block for a player, then step the pool by hand and read the slot, so the camera, screen
 * positions and pauses stay as each test sets them. The drawing tests skip the controllers: they
 * put sprites, text and animations straight into a pool without a draw queue and check single
 * pixels of a memory buffer. Both groups work on the shared gGame, so pools, borrowed pointers and
 * display modes are put back or freed after each test.
 */
#include "game/explod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "fnt-write.h"
#include "game/game-state.h"
#include "game/helper.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/sctrl.h"
#include "game/spawn-block.h"
#include "game/state-def.h"
#include "game/state-i.h"
#include "lib/anim-lib.h"
#include "lib/draw-queue.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/pal-lib.h"
#include "lib/spr-draw.h"
#include "lib/spr-lib.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "lib/vfile.h"
#include "support/gfx-fixture.h"
#include "support/sctrl-fixture.h"
#include "support/txt-text.h"
#include "support/text-check.h"

namespace {

// The fightfx stand-ins: action 2 plays 5 ticks, action 7 never ends.
const char* const kFightFx =
    "[Begin Action 2]\n0,0, 0,0, 3\n0,0, 0,0, 2\n\n"
    "[Begin Action 7]\n0,0, 0,0, -1\n\n";

// Controller tests over the fixture match, with the two pools made as the
// fight definition makes them (8 and 4 slots) and fightfx animations.
class ExplodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(f.p1, nullptr);
    // Owner 0 means no owner (sparks, dust): keep the first player off it.
    if (f.p1->id == 0) f.p1->id = gGame->nextPlayerId++;
    // The step above may have given p1 a new id, so the helper's link is written after it. The
    // detach test finds the helper's explods through this link.
    f.helper->parentId = f.p1->id;
    // The two sizes have to be set before ExplodPoolsMake, which reads them when it creates the
    // pools.
    gGame->explodMax = 8;
    gGame->sysExplodMax = 4;
    ASSERT_EQ(ExplodPoolsMake(), 1);
    pool = gGame->explods;
    fx = AnimTextParse(kFightFx);
    ASSERT_NE(fx, nullptr);
    gGame->fight.fightFxAnims = fx;
    gGame->fight.fightFxSprites = f.p1->sprites;
    // A camera away from the origin keeps stage and screen coordinates apart: screen point (100,
    // 200) is stage point (110, 195). With a camera at 0, 0 a missed conversion would go
    // unnoticed.
    gGame->cameraIntX = 10;
    gGame->cameraIntY = -5;
    gGame->pauseOwner = -1;
    f.p1->screenX = 100.0f;
    f.p1->screenY = 200.0f;
    f.p2->screenX = 180.0f;
    f.p2->screenY = 190.0f;
  }
  // The pools go first, because their explods may still be playing actions of fx. The sprites
  // belong to p1, so only the pointer to them is dropped, while the animation set was parsed here
  // and is freed here.
  void TearDown() override {
    ExplodPoolsFree();
    gGame->fight.fightFxAnims = nullptr;
    gGame->fight.fightFxSprites = nullptr;
    AnimFree(fx);
  }

  // The block of the first controller of a state holding one controller.
  const ExplodBlock* Block(const std::string& type, const std::string& keys) {
    // The keys become the body of a single controller in state 900, so a test passes just the
    // lines it cares about, each ending in a newline. A failed compile is reported with EXPECT,
    // since ASSERT cannot be used in a function that returns a value, and the caller then gets
    // null.
    const std::string text = "[Statedef 900]\n[State 900, e]\ntype = " + type + "\ntrigger1 = 1\n" + keys;
    std::string error;
    StateDefTable* table = f.Compile(text, &error);
    EXPECT_NE(table, nullptr) << error;
    SCtrlRec* c = table ? SCtrlFixture::First(table, 900) : nullptr;
    return c ? static_cast<const ExplodBlock*>(c->block) : nullptr;
  }
  // An Explod run by p (context from its links, or with no nearest enemy).
  int32_t Add(PlayerRec* p, const std::string& keys, bool noEnemy = false) {
    // Returns the slot of the new explod, or -1 when the block did not compile or the pool's count
    // did not grow. The slot is found by looking for an explod of this owner with age 0. The
    // highest match wins, so several adds without a tick between them count on later explods
    // taking higher slots.
    const ExplodBlock* b = Block("Explod", keys);
    if (!b) return -1;
    SCtrlContext ctx;
    SCtrlContextBuild(p, &ctx);
    if (noEnemy) ctx.nearestEnemy = nullptr;
    const int32_t before = pool->count;
    ExplodSCtrlAdd(p, b, &ctx);
    for (int32_t i = 0; pool->count > before && i < pool->capacity; ++i) {
      if (pool->slots[i].inUse && pool->slots[i].age == 0 && pool->slots[i].owner == p->id) last = i;
    }
    return pool->count > before ? last : -1;
  }
  // Runs a ModifyExplod as p. The ASSERT leaves just this helper on failure; the calling test goes
  // on.
  void Modify(PlayerRec* p, const std::string& keys) {
    const ExplodBlock* b = Block("ModifyExplod", keys);
    ASSERT_NE(b, nullptr);
    SCtrlContext ctx;
    SCtrlContextBuild(p, &ctx);
    ExplodSCtrlModify(p, b, &ctx);
  }
  // A freed slot can still be read through this, which is how the tests see inUse drop and look at
  // the last age of an explod that has gone.
  ExplodRec& At(int32_t slot) { return pool->slots[slot]; }
  // Steps the explod pool alone. No match tick runs, so hit pauses do not count down and players
  // do not move unless the test does it.
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) ExplodPoolUpdate(pool);
  }
  std::string StatusLog() { return f.game().dir().Read("taroxw.log"); }

  // Constructed before SetUp and destroyed after TearDown, so gGame and the players exist during
  // both.
  SCtrlFixture f;
  // The same pool as gGame->explods, freed through ExplodPoolsFree and not through this pointer.
  ExplodPool* pool = nullptr;
  AnimSet* fx = nullptr;
  // Slot found by the latest successful Add, for tests that ignore its return value. A failed Add
  // or a cleared pool leaves it as it was.
  int32_t last = -1;
};

TEST_F(ExplodTest, PlacementByPostypeAndFacing) {
  struct Case {
    const char* postype;
    int32_t facing;  // p1's
    bool noEnemy;
    int32_t baseX;
    int32_t flip;
    int32_t bindKind;
    int32_t stageCoords;
    int32_t bindSlot;
  };
  const Case cases[] = {
      {"p1", 1, false, 10, 0, kExplodBindPlayer, 0, 1},
      {"p1", -1, false, -10, 1, kExplodBindPlayer, 0, 1},
      {"p2", 1, false, -10, 1, kExplodBindPlayer, 0, 2},  // p2 faces left
      {"p2", 1, true, 10, 0, kExplodBindPlayer, 0, 1},    // no enemy: as p1 at (0, 0)
      {"p2", -1, true, -10, 1, kExplodBindPlayer, 0, 1},
      {"front", 1, false, 330, 0, kExplodBindCamera, 1, -1},
      {"front", -1, false, 10, 0, kExplodBindCamera, 1, -1},  // not a mirror image: d stays 1
      {"back", 1, false, 10, 0, kExplodBindCamera, 1, -1},
      {"back", -1, false, 310, 1, kExplodBindCamera, 1, -1},
      {"left", 1, false, 10, 0, kExplodBindCamera, 1, -1},
      {"left", -1, false, 10, 0, kExplodBindCamera, 1, -1},
      {"right", 1, false, 330, 0, kExplodBindCamera, 1, -1},
      {"right", -1, false, 330, 0, kExplodBindCamera, 1, -1},
  };
  // An x offset of 10 is mirrored for a player who faces left, giving -10. At the screen edges it
  // is added to 0 or 320: front while facing right is 320 + 10 = 330, back while facing left is
  // 320 - 10 = 310.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.postype) + (c.facing > 0 ? " right" : " left") + (c.noEnemy ? " no enemy" : ""));
    ExplodPoolClear(pool);
    // Facing carries over from one case to the next and PlayerTurn reverses it, so p1 is turned
    // only when the case wants the other side.
    if (f.p1->facing != c.facing) PlayerTurn(f.p1);
    const int32_t s = Add(f.p1, "anim = 200\npostype = " + std::string(c.postype) + "\npos = 10, -50\n", c.noEnemy);
    ASSERT_GE(s, 0);
    const ExplodRec& e = At(s);
    EXPECT_EQ(e.baseX, c.baseX);
    EXPECT_EQ(e.baseY, -50);
    EXPECT_FLOAT_EQ(e.posX, static_cast<float>(c.baseX));
    EXPECT_EQ(e.flip, c.flip);
    EXPECT_EQ(e.bindKind, c.bindKind);
    EXPECT_EQ(e.stageCoords, c.stageCoords);
    if (c.bindKind == kExplodBindPlayer) {
      EXPECT_EQ(e.bindSlot, c.bindSlot);
    }
    EXPECT_EQ(e.owner, f.p1->id);
    EXPECT_EQ(e.shakes, 1);
    // One tick: bound for it, then in stage coordinates on the same spot.
    ExplodPoolUpdate(pool);
    // An explod bound to the camera has no player position to add, so both stay 0. For p1 facing
    // right the screen x is 10 + 100 = 110 and posX is stored as 120; for front facing right it is
    // 330 on screen and 340 stored.
    float screenX = 0.0f, screenY = 0.0f;
    if (c.bindKind == kExplodBindPlayer) {
      screenX = gGame->slots[c.bindSlot]->screenX;
      screenY = gGame->slots[c.bindSlot]->screenY;
    }
    EXPECT_EQ(e.stageCoords, 1);
    EXPECT_FLOAT_EQ(e.posX - static_cast<float>(gGame->cameraIntX), static_cast<float>(c.baseX) + screenX);
    EXPECT_FLOAT_EQ(e.posY - static_cast<float>(gGame->cameraIntY), -50.0f + screenY);
  }
  EXPECT_EQ(f.TakeWarnings(), "");
}

TEST_F(ExplodTest, FacingParamsFlipAndWarn) {
  struct Case {
    const char* keys;
    int32_t flip;
    const char* warning;
  };
  const Case cases[] = {
      {"facing = -1\n", 1, ""},
      {"vfacing = -1\n", 2, ""},
      {"facing = -1\nvfacing = -1\n", 3, ""},
      {"facing = 0\n", 0, "explod facing param must be 1 or -1"},
      {"vfacing = 3\n", 0, "explod vfacing param must be 1 or -1"},
  };
  // Bit 1 of flip mirrors left to right and bit 2 top to bottom, so both keys at -1 give 3. A
  // value other than 1 or -1 warns and leaves that direction unflipped.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ExplodPoolClear(pool);
    const int32_t s = Add(f.p1, std::string("anim = 200\n") + c.keys);
    ASSERT_GE(s, 0);
    EXPECT_EQ(At(s).flip, c.flip);
    EXPECT_NE(f.TakeWarnings().find(c.warning), std::string::npos);
  }
}

TEST_F(ExplodTest, BindTimesAndABoundPlayerWhoLeaves) {
  // bindtime 1: fixed in stage coordinates after the first tick.
  int32_t s = Add(f.p1, "anim = 200\npos = 10, -50\nbindtime = 1\n");
  ASSERT_GE(s, 0);
  Ticks(1);
  f.p1->screenX = 150.0f;
  Ticks(3);
  // Offset 10, the player's screen x of 100 during the one bound tick, and camera x 10 make 120.
  // Had it gone on following the player to 150, it would be at 170.
  EXPECT_FLOAT_EQ(At(s).posX, 10.0f + 100.0f + 10.0f);
  EXPECT_EQ(At(s).bindTime, 0);
  // bindtime -1: follows the player's screen position for its whole life.
  ExplodPoolClear(pool);
  s = Add(f.p1, "anim = 200\npos = 10, -50\nbindtime = -1\nremovetime = -1\n");
  for (float x : {120.0f, 40.0f, 300.0f}) {
    f.p1->screenX = x;
    Ticks(1);
    // While bound to a player the position stays in screen coordinates, so the camera is not part
    // of the sum.
    EXPECT_EQ(At(s).stageCoords, 0);
    EXPECT_FLOAT_EQ(At(s).posX, 10.0f + x);
  }
  // An illegal bind time does not stop the explod from being made: it warns and is taken as -1,
  // bound for life.
  EXPECT_EQ(Add(f.p1, "anim = 200\nbindtime = -7\n") >= 0, true);
  EXPECT_NE(f.TakeWarnings().find("Illegal posbindtime for explod"), std::string::npos);
  EXPECT_EQ(At(last).bindTime, -1);

  // Bound to a helper that leaves, and to one whose slot another player took.
  for (int reused = 0; reused < 2; ++reused) {
    SCOPED_TRACE(reused ? "slot reused" : "helper removed");
    ExplodPoolClear(pool);
    PlayerRec* h = f.helper;
    // The first pass removes the helper, so the second has to enable its slot again before the
    // helper can own an explod.
    if (!h->enabled) PlayerEnableSet(h->slot, 1);
    h->screenX = 60.0f;
    h->screenY = 100.0f;
    s = Add(h, "anim = 200\npos = 5, 0\nbindtime = -1\nremovetime = -1\n");
    ASSERT_GE(s, 0);
    Ticks(2);
    EXPECT_FLOAT_EQ(At(s).posX, 65.0f);
    if (reused) {
      // A new id in the same slot looks like another player having moved in. The bind must notice
      // the changed id, because the slot itself is still occupied.
      h->id = gGame->nextPlayerId++;
    } else {
      HelperRemove(h);
    }
    // Moves the old target far off: an explod that still followed it would jump to 505 on the next
    // tick.
    h->screenX = 500.0f;
    Ticks(1);
    ASSERT_TRUE(At(s).inUse);  // explods outlive their owner
    EXPECT_EQ(At(s).bindTime, 0);
    EXPECT_EQ(At(s).stageCoords, 1);
    EXPECT_FLOAT_EQ(At(s).posX, 65.0f + 10.0f);  // where it was, now in stage coordinates
  }
}

TEST_F(ExplodTest, RemoveTimesAlsoFromModifyExplod) {
  struct Case {
    const char* keys;
    int32_t modifyAt;        // age at which a ModifyExplod sets removetime -2, -1 none
    int32_t removedOnUpdate;  // the update that frees it, 0 never (within 60)
  };
  const Case cases[] = {
      {"anim = 200\n", -1, 9},  // removetime -2: once through 8 ticks
      {"anim = 200\nremovetime = -1\n", -1, 0},
      {"anim = 200\nremovetime = 5\n", -1, 6},
      {"anim = 200\nremovetime = 0\n", -1, 1},
      {"anim = 200\nremovetime = -1\n", 4, 9},  // -2 later still counts from birth
      {"anim = 200\nremovetime = -1\n", 6, 9},
      {"anim = F7\n", -1, 0},  // an endless action never ends by age
  };
  // The remove time is compared with the age before the tick is counted, so a time of n frees the
  // explod on update n + 1: with 5, five updates bring the age to 5 and the sixth frees it. Action
  // 200 lasts 8 ticks, which gives 9 for -2.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " modify at " + std::to_string(c.modifyAt));
    ExplodPoolClear(pool);
    const int32_t s = Add(f.p1, std::string(c.keys) + "id = 3\n");
    ASSERT_GE(s, 0);
    int removed = 0;
    for (int u = 1; u <= 60 && !removed; ++u) {
      // Runs before the update of the same round. Age starts at 0, so a modifyAt of -1 never
      // matches. A modify at age 4 that restarted the count would remove the explod on update 13
      // instead of 9.
      if (At(s).age == c.modifyAt) Modify(f.p1, "id = 3\nremovetime = -2\n");
      ExplodPoolUpdate(pool);
      if (!At(s).inUse) removed = u;
    }
    EXPECT_EQ(removed, c.removedOnUpdate);
  }
  Add(f.p1, "anim = 200\nremovetime = -3\n");
  EXPECT_NE(f.TakeWarnings().find("Illegal removetime for explod"), std::string::npos);
}

TEST_F(ExplodTest, RandomSpreadsAroundTheBase) {
  // The fixed seed makes the draws repeatable. A spread of 4 around 20 allows the five values 18
  // to 22, and 200 draws are enough to meet both ends.
  UtilRandSeed(7);
  int32_t low = INT_MAX, high = INT_MIN;
  for (int i = 0; i < 200; ++i) {
    ExplodPoolClear(pool);
    const int32_t s = Add(f.p1, "anim = 200\npos = 20, 0\nrandom = 4, 0\n");
    ASSERT_GE(s, 0);
    low = std::min(low, At(s).baseX);
    high = std::max(high, At(s).baseX);
    EXPECT_EQ(At(s).baseY, 0);
  }
  EXPECT_EQ(low, 18);
  EXPECT_EQ(high, 22);
  // The widest spread: no overflow, the base moved left by half of it.
  ExplodPoolClear(pool);
  const int32_t s = Add(f.p1, "anim = 200\nrandom = 2147483647, 0\n");
  ASSERT_GE(s, 0);
  // Half of 2147483647 rounds to about 1 << 30, which is how far left the base is moved. The
  // random part then adds no more than 32767 to it.
  EXPECT_GE(At(s).baseX, -(1 << 30));
  EXPECT_LE(At(s).baseX, -(1 << 30) + 32767);
  Add(f.p1, "anim = 200\nrandom = -3, 0\n");
  EXPECT_NE(f.TakeWarnings().find("negative explod random param"), std::string::npos);
}

TEST_F(ExplodTest, ModifyExplodChangesOnlyWhatItNames) {
  const int32_t a = Add(f.p1, "anim = 200\nid = 50\npos = 10, -50\nremovetime = -1\nsprpriority = 3\n");
  const int32_t b = Add(f.p1, "anim = 200\nid = 51\nremovetime = -1\n");
  const int32_t other = Add(f.p2, "anim = 200\nid = 50\nremovetime = -1\n");
  ASSERT_GE(other, 0);
  // Lets the explods age and use up their bind time first, so a modify that restarted or rebound
  // one would show as a difference from the copy.
  Ticks(2);
  ExplodRec before;
  // Copied as bytes, not assigned, so that padding matches too and memcmp can compare whole
  // records. With the two scale fields patched in the copy, a change to another field of the
  // explod makes the comparison fail.
  std::memcpy(static_cast<void*>(&before), &At(a), sizeof before);
  Modify(f.p1, "id = 50\nscale = 2, 3\n");
  before.scaleX = 2.0f;
  before.scaleY = 3.0f;
  EXPECT_EQ(std::memcmp(&before, &At(a), sizeof before), 0);
  EXPECT_FLOAT_EQ(At(b).scaleX, 1.0f);
  EXPECT_FLOAT_EQ(At(other).scaleX, 1.0f);  // another owner's
  // id -1 reaches every explod of the player.
  Modify(f.p1, "id = -1\nscale = 4, 4\n");
  EXPECT_FLOAT_EQ(At(b).scaleX, 4.0f);
  EXPECT_FLOAT_EQ(At(other).scaleX, 1.0f);
}

TEST_F(ExplodTest, ModifyToP1FromAnEdgeFollowsThePlayerNotTheCamera) {
  const int32_t s = Add(f.p1, "anim = 200\npostype = left\nbindtime = 0\nremovetime = -1\n");
  ASSERT_GE(s, 0);
  Ticks(2);
  Modify(f.p1, "id = -1\npostype = p1\npos = 10, -50\n");
  EXPECT_EQ(At(s).bindKind, kExplodBindPlayer);
  // The explod needs at least one bound tick to pick up the player's position. Left at 0, it would
  // keep (10, -50) without p1's screen position; with 1 it lands on screen at 10 + 100 = 110 and
  // -50 + 200 = 150.
  EXPECT_EQ(At(s).bindTime, 1);  // a bind time of 0 becomes 1
  Ticks(1);
  EXPECT_FLOAT_EQ(At(s).posX - static_cast<float>(gGame->cameraIntX), 110.0f);
  EXPECT_FLOAT_EQ(At(s).posY - static_cast<float>(gGame->cameraIntY), 150.0f);
}

TEST_F(ExplodTest, MoveTimesUnderBothPauses) {
  struct Case {
    int32_t pauseOwner;
    const char* keys;
    int32_t age;  // after 10 updates
    int32_t superMoveTime;
  };
  const Case cases[] = {
      {-1, "", 10, 0},
      {1, "", 1, 0},  // super move time 0: one tick, then frozen
      {1, "supermovetime = 3\n", 4, 3},
      {1, "supermovetime = -1\n", 10, -1},
      {1, "supermove = 1\nremovetime = 20\n", 10, 20},
      {1, "supermovetime = -2\nremovetime = 6\n", 6, 6},
      {0, "pausemovetime = 2\n", 3, 0},
      {0, "pausemovetime = -2\nremovetime = 30\n", 10, 0},
      {0, "supermovetime = -1\n", 1, -1},  // the other pause's time does not count
  };
  // Owner -1 is no pause, 1 tests the super pause and 0 the other one. An explod keeps moving
  // until its age passes the move time, so 3 gives age 4 and 0 gives age 1. A move time of -1
  // never runs out, and -2 takes over the remove time. With a remove time of 6 the seventh update
  // frees the explod, and its slot still reads age 6.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pauseOwner) + " " + c.keys);
    ExplodPoolClear(pool);
    gGame->pauseOwner = c.pauseOwner;
    // F7 never ends by itself, so the age after ten updates depends on the pause and the remove
    // time alone.
    const int32_t s = Add(f.p1, std::string("anim = F7\n") + c.keys);
    ASSERT_GE(s, 0);
    EXPECT_EQ(At(s).superMoveTime, c.superMoveTime);
    Ticks(10);
    EXPECT_EQ(At(s).age, c.age);
  }
  // A ModifyExplod without either key leaves the super move time alone.
  gGame->pauseOwner = -1;
  ExplodPoolClear(pool);
  const int32_t s = Add(f.p1, "anim = F7\nid = 4\nsupermovetime = 9\n");
  Modify(f.p1, "id = 4\nscale = 2, 2\n");
  EXPECT_EQ(At(s).superMoveTime, 9);
  // Here supermove takes the remove time named in the same controller, so 9 gives way to 12.
  Modify(f.p1, "id = 4\nsupermove = 1\nremovetime = 12\n");
  EXPECT_EQ(At(s).superMoveTime, 12);
}

TEST_F(ExplodTest, TheOwnersHitPauseFreezesUnlessIgnored) {
  const int32_t held = Add(f.p1, "anim = 200\nremovetime = -1\nignorehitpause = 0\n");
  // Without the key an explod ignores its owner's hit pause, so this one goes on while its twin is
  // held.
  const int32_t free = Add(f.p1, "anim = 200\nremovetime = -1\n");
  const int32_t orphan = Add(f.p2, "anim = 200\nremovetime = -1\nignorehitpause = 0\n");
  ASSERT_GE(orphan, 0);
  // The owner is looked up by id on each tick. Still tied to p2, whose hit pause is set below,
  // this explod would stay at age 0 like the held one.
  At(orphan).owner = 987654;  // an owner no longer in the match is not paused
  f.p1->hitPause = 5;
  f.p2->hitPause = 5;
  Ticks(4);
  EXPECT_EQ(At(held).age, 0);
  EXPECT_EQ(At(free).age, 4);
  EXPECT_EQ(At(orphan).age, 4);
  f.p1->hitPause = 0;
  Ticks(1);
  EXPECT_EQ(At(held).age, 1);
  // A frozen explod skips the whole tick: past its remove time it stays,
  // and it neither animates, moves nor counts its bind time down.
  ExplodPoolClear(pool);
  const int32_t s = Add(f.p1, "anim = 200\nremovetime = 1\nvel = 3, 0\nbindtime = 3\nignorehitpause = 0\n");
  ASSERT_GE(s, 0);
  // After this tick the age equals the remove time and the next update that is not frozen would
  // free it. The pause set below has to hold off that removal as well.
  Ticks(1);
  ASSERT_TRUE(At(s).inUse);
  const float x = At(s).posX;
  const int32_t elemTime = At(s).anim.time;
  f.p1->hitPause = 3;
  Ticks(3);
  EXPECT_TRUE(At(s).inUse);
  EXPECT_EQ(At(s).age, 1);
  EXPECT_FLOAT_EQ(At(s).posX, x);
  EXPECT_EQ(At(s).bindTime, 2);
  EXPECT_EQ(At(s).anim.time, elemTime);
  f.p1->hitPause = 0;
  Ticks(1);
  EXPECT_FALSE(At(s).inUse);
}

// Both the owner and the id have to match, and an id of -1 stands for each explod of that owner.
TEST_F(ExplodTest, RemovalBindTimeAndCountsByOwnerAndId) {
  const int32_t hit = Add(f.p1, "anim = 200\nid = 5\nremovetime = -1\nremoveongethit = 1\n");
  Add(f.p1, "anim = 200\nid = 5\nremovetime = -1\n");
  Add(f.p1, "anim = 200\nid = 6\nremovetime = -1\n");
  Add(f.p2, "anim = 200\nid = 5\nremovetime = -1\nremoveongethit = 1\n");
  EXPECT_EQ(ExplodCountById(pool, f.p1->id, -1), 3);
  EXPECT_EQ(ExplodCountById(pool, f.p1->id, 5), 2);
  EXPECT_EQ(ExplodCountById(pool, f.p2->id, 5), 1);
  // Needs both the owner and the removeongethit flag: p1's unflagged explod with id 5 stays, and
  // so does p2's flagged one.
  ExplodRemoveOnGetHit(pool, f.p1->id);
  EXPECT_FALSE(At(hit).inUse);
  EXPECT_EQ(ExplodCountById(pool, f.p1->id, 5), 1);
  EXPECT_EQ(ExplodCountById(pool, f.p2->id, 5), 1);

  // The call with -1 overwrites id 6 as well, so the third call has to bring its 17 back. Explods
  // of p2 keep the default bind time of 1.
  ExplodBindTimeSet(pool, f.p1->id, 6, 17);
  ExplodBindTimeSet(pool, f.p1->id, -1, 9);
  ExplodBindTimeSet(pool, f.p1->id, 6, 17);
  for (int32_t i = 0; i < pool->capacity; ++i) {
    const ExplodRec& e = At(i);
    if (!e.inUse) continue;
    if (e.owner == f.p1->id) {
      EXPECT_EQ(e.bindTime, e.id == 6 ? 17 : 9);
    } else {
      EXPECT_EQ(e.bindTime, 1);
    }
  }
  ExplodRemoveById(pool, f.p1->id, 6);
  EXPECT_EQ(ExplodCountById(pool, f.p1->id, -1), 1);
  ExplodRemoveById(pool, f.p1->id, -1);
  EXPECT_EQ(ExplodCountById(pool, f.p1->id, -1), 0);
  EXPECT_EQ(pool->count, 1);
  // A null pool counts as empty.
  EXPECT_EQ(ExplodCountById(nullptr, f.p1->id, -1), 0);
}

TEST_F(ExplodTest, ADetachedPlayerTakesItsAndItsHelpersExplodsAlong) {
  Add(f.p1, "anim = 200\nremovetime = -1\n");
  Add(f.helper, "anim = 200\nremovetime = -1\n");
  Add(f.p2, "anim = 200\nremovetime = -1\n");
  ASSERT_EQ(pool->count, 3);
  // Detaching a player removes the explods of its helpers too, unlike HelperRemove, after which a
  // helper's explods live on.
  PlayerDetach(f.p1);
  EXPECT_EQ(ExplodCountById(pool, f.p1->id, -1), 0);
  EXPECT_EQ(ExplodCountById(pool, f.helper->id, -1), 0);
  EXPECT_EQ(ExplodCountById(pool, f.p2->id, -1), 1);
}

TEST_F(ExplodTest, SparksResolveTheirNumberAndPlayOnce) {
  struct Case {
    const char* name;
    int32_t sparkNo;
    int32_t fromPlayer;
    int32_t guard;
    int32_t action;  // -1: no spark
    int32_t removeTime;
  };
  // Different hit and guard numbers show which constant a spark number of -2 was resolved from.
  f.p1->consts.v[kCnstSparkNo].i = 2;
  f.p1->consts.v[kCnstGuardSparkNo].i = 7;
  const Case cases[] = {
      {"fightfx 2", 2, 0, 0, 2, 5},
      {"hit constant", -2, 0, 0, 2, 5},
      {"guard constant, endless", -2, 0, 1, 7, -1},
      {"none", -1, 0, 0, -1, 0},
      {"missing action", 99, 0, 0, -1, 0},
      {"the character's 200", 200, 1, 0, 200, 8},
      {"not in the fightfx", 200, 0, 0, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExplodPoolClear(pool);
    // A refused spark returns -1 and takes no slot. The 1 before the guard argument asks for a
    // mirrored spark and comes back as flip.
    const int32_t s = PlayerSparkAdd(f.p1, c.sparkNo, 150, 170, c.fromPlayer, 1, c.guard);
    if (c.action < 0) {
      EXPECT_EQ(s, -1);
      EXPECT_EQ(pool->count, 0);
      continue;
    }
    ASSERT_GE(s, 0);
    ExplodRec& e = At(s);
    EXPECT_EQ(AnimPlayerActionNo(&e.anim), c.action);
    EXPECT_EQ(e.owner, 0);
    EXPECT_EQ(e.id, 0);
    EXPECT_EQ(e.layer, 2);
    EXPECT_EQ(e.anim.queue, nullptr);
    EXPECT_EQ(e.stageCoords, 1);
    EXPECT_EQ(e.shakes, 1);
    EXPECT_EQ(e.flip, 1);
    EXPECT_EQ(e.posType, kPosTypeLeft);
    EXPECT_EQ(e.bindTime, 0);
    EXPECT_FLOAT_EQ(e.posX, 150.0f);
    EXPECT_EQ(e.removeTime, c.removeTime);
    // Both move times equal the remove time, so a pause cannot freeze a spark before it has played
    // out: at 5 ticks it would freeze after age 5, but the sixth update frees it. For the endless
    // action all three are -1.
    EXPECT_EQ(e.pauseMoveTime, c.removeTime);
    EXPECT_EQ(e.superMoveTime, c.removeTime);
    // Through a super pause: never frozen, gone once played.
    gGame->pauseOwner = 1;
    Ticks(40);
    gGame->pauseOwner = -1;
    if (c.removeTime < 0) {
      EXPECT_TRUE(e.inUse);
      EXPECT_EQ(e.age, 40);
    } else {
      EXPECT_FALSE(e.inUse);
    }
  }
  // A full pool: no spark.
  ExplodPoolClear(pool);
  for (int32_t i = 0; i < pool->capacity; ++i) ASSERT_GE(PlayerSparkAdd(f.p1, 2, 0, 0, 0, 0, 0), 0);
  EXPECT_EQ(PlayerSparkAdd(f.p1, 2, 0, 0, 0, 0, 0), -1);
}

TEST_F(ExplodTest, AFullPoolIsSilentButLoggedOncePerRound) {
  for (int32_t i = 0; i < pool->capacity; ++i) ASSERT_GE(Add(f.p1, "anim = 200\nremovetime = -1\n"), 0);
  // Refused explods return -1 without a script warning. The note goes to the status log, once for
  // the pool, whichever call was refused.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Add(f.p1, "anim = 200\n"), -1);
  EXPECT_EQ(PlayerSparkAdd(f.p1, 2, 0, 0, 0, 0, 0), -1);
  // Two more than the four slots, so two sprites are refused and still only one line is logged.
  for (int32_t i = 0; i < gGame->sysExplods->capacity + 2; ++i) ExplodAddSprite(gGame->sysExplods, nullptr, 0);
  EXPECT_EQ(f.TakeWarnings(), "");
  std::string log = StatusLog();
  EXPECT_EQ(Occurrences(log, "Explods pool full (8 slots): an explod of Fixture (id " + std::to_string(f.p1->id) +
                                 ") was not made"),
            1)
      << log;
  EXPECT_EQ(Occurrences(log, "Sysexplods pool full (4 slots)"), 1) << log;
  // The next round (its effects reset clears the pools and the refusals)
  // notes again.
  ExplodPoolClear(pool);
  GameSpawnRefusalsReset();
  EXPECT_EQ(pool->count, 0);
  // One round more than the capacity, so exactly one explod is refused.
  for (int32_t i = 0; i <= pool->capacity; ++i) Add(f.p1, "anim = 200\nremovetime = -1\n");
  log = StatusLog();
  // The search is case-sensitive and does not match the Sysexplods line, so this counts one note
  // from each round.
  EXPECT_EQ(Occurrences(log, "Explods pool full"), 2) << log;
  // A later round counts as new even before its reset ran.
  ++gGame->roundNo;
  // Two refusals under the new round number add a single note: the pool remembers the round it
  // last reported.
  Add(f.p1, "anim = 200\n");
  Add(f.p1, "anim = 200\n");
  EXPECT_EQ(Occurrences(StatusLog(), "Explods pool full"), 3);
  EXPECT_EQ(f.TakeWarnings(), "");
}

TEST_F(ExplodTest, ShadowTransAndAlphaKeys) {
  struct Case {
    const char* keys;
    int32_t shadow;
    const char* warning;
  };
  const Case cases[] = {
      {"", 0, ""},
      {"shadow = -1, 0, 0\n", -1, ""},
      {"shadow = 255, 255, 255\n", 0xFFFF, ""},
      {"shadow = 256, 0, 0\n", -1, "Illegal shadow color"},
      {"shadow = 8, -2, 0\n", -1, "Illegal shadow color"},
  };
  // Full red, green and blue pack into the 16-bit value 0xFFFF, while -1 stands by itself and is
  // not a packed colour. An illegal component warns and falls back to -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ExplodPoolClear(pool);
    const int32_t s = Add(f.p1, std::string("anim = 200\n") + c.keys);
    ASSERT_GE(s, 0);
    EXPECT_EQ(At(s).shadowColor, c.shadow);
    EXPECT_NE(f.TakeWarnings().find(c.warning), std::string::npos);
  }
  const int32_t s = Add(f.p1, "anim = 200\ntrans = addalpha\nalpha = 300, -4\nontop = 1\nsprpriority = 4\n");
  ASSERT_GE(s, 0);
  // Both alpha values are clamped to the range 0 to 256, without dropping the explod.
  EXPECT_EQ(At(s).alphaSrc, 256);
  EXPECT_EQ(At(s).alphaDst, 0);
  EXPECT_EQ(At(s).layer, 2);
  EXPECT_EQ(At(s).anim.queue, nullptr);  // on top draws directly
  const int32_t q = Add(f.p1, "anim = 200\nsprpriority = 4\n");
  // An explod not on top goes through the shared draw queue, where sprpriority orders it among the
  // other sprites.
  EXPECT_EQ(At(q).anim.priority, 4);
  EXPECT_EQ(At(q).anim.queue, gGame->drawQueue);
  EXPECT_GE(Add(f.p1, "anim = -5\n"), 0);  // action 0 instead
  EXPECT_EQ(AnimPlayerActionNo(&At(last).anim), 0);
  EXPECT_NE(f.TakeWarnings().find("illegal explod animno"), std::string::npos);
  Add(f.p1, "anim = 200\nid = -4\n");
  EXPECT_NE(f.TakeWarnings().find("negative explod ID"), std::string::npos);
  EXPECT_EQ(At(last).id, 0);
}

TEST(ExplodPool, MadeFromTheConfiguredSizesAndKeptOnce) {
  SCtrlFixture f;
  gGame->explodMax = 3;
  // A size of 0 still makes a pool, one that refuses each add with -1. A negative size makes none.
  gGame->sysExplodMax = 0;
  ASSERT_EQ(ExplodPoolsMake(), 1);
  EXPECT_EQ(gGame->explods->capacity, 3);
  EXPECT_EQ(gGame->explods->queue, gGame->drawQueue);
  EXPECT_EQ(gGame->sysExplods->capacity, 0);
  EXPECT_EQ(gGame->sysExplods->queue, nullptr);
  gGame->explodMax = 5;
  ASSERT_EQ(ExplodPoolsMake(), 1);  // again: the old pools are freed first
  EXPECT_EQ(gGame->explods->capacity, 5);
  EXPECT_EQ(ExplodAddSprite(gGame->sysExplods, nullptr, 0), -1);
  // The first call clears the pointers, so the second finds nothing left to free.
  ExplodPoolsFree();
  EXPECT_EQ(gGame->explods, nullptr);
  ExplodPoolsFree();
  EXPECT_EQ(ExplodPoolCreate(-1, nullptr), nullptr);
}

// ---- Drawing into memory buffers ----

class ExplodDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestAllegroInit();
    ASSERT_EQ(GfxInit(), 1);
    DrawQueueSinkInstall();
    PalGlobalReset();
    target = VBufCreate(320, 240, 16);
    ASSERT_TRUE(VBufSelect(target, 0));
    BufferFill(target, 0);
    std::vector<uint16_t> colours(256, 0);
    colours[1] = Rgb565(31, 0, 0);
    // Sixteen red pixels with the axis at the top left corner, so the sprite covers x to x + 3 and
    // y to y + 3 from its position, and each unscaled copy lights 16 pixels.
    image = TestImageArchive(4, 4, 0, 0, std::vector<uint8_t>(16, 1), colours);
    // With no draw queue the explods draw straight into the selected buffer, and a test can read
    // pixels right after ExplodPoolDraw.
    pool = ExplodPoolCreate(8, nullptr, kExplodPoolScreen);
    ASSERT_NE(pool, nullptr);
    gGame->cameraIntX = 10;
    gGame->cameraIntY = -5;
    gGame->shakeX = gGame->shakeY = 0;
    gGame->frameLoopMode = 0;
  }
  // The pool may already be null, as the shadow test frees it early. The modes live in the shared
  // game state and are set back so that doubling does not reach the next test.
  void TearDown() override {
    ExplodPoolFree(pool);
    SprArchiveFree(image);
    VBufDestroy(target);
    PalGlobalReset();
    gGame->frameLoopMode = 0;
    gGame->disp.displayMode = 0;
  }
  // The position is in screen coordinates until the test sets stageCoords. The slot is not
  // checked, so a test has to stay within the pool's eight.
  int32_t SpriteAt(float x, float y, int32_t layer = 0) {
    const int32_t s = ExplodAddSprite(pool, image, 0);
    pool->slots[s].posX = x;
    pool->slots[s].posY = y;
    pool->slots[s].layer = layer;
    return s;
  }
  // Counts pixels that are not black, so it gives the drawn area only on a buffer filled with 0
  // beforehand.
  int Lit(SprArchive* buf) {
    int n = 0;
    for (uint16_t v : BufferPixels(buf)) n += v != 0;
    return n;
  }
  GameFixture game;
  SprArchive* target = nullptr;
  SprArchive* image = nullptr;
  ExplodPool* pool = nullptr;
};

TEST_F(ExplodDrawTest, SpritesByCoordinatesShakeFlipAndLayer) {
  const int32_t screen = SpriteAt(20.0f, 30.0f);
  const int32_t stage = SpriteAt(110.0f, 95.0f);
  pool->slots[stage].stageCoords = 1;
  pool->slots[stage].shakes = 1;
  gGame->shakeX = 2;
  const int32_t top = SpriteAt(200.0f, 10.0f, 2);
  const int32_t hidden = SpriteAt(250.0f, 10.0f);
  pool->slots[hidden].hidden = 1;
  ExplodPoolDraw(pool, 0);
  EXPECT_EQ(BufferAt(target, 20, 30), Rgb565(31, 0, 0));
  EXPECT_EQ(BufferAt(target, 23, 33), Rgb565(31, 0, 0));
  EXPECT_EQ(BufferAt(target, 24, 30), 0);
  // Stage x 110 minus camera 10 minus shake 2 is 98, and stage y 95 minus camera -5 is 100. The
  // screen sprite above has shakes unset and stays at 20.
  EXPECT_EQ(BufferAt(target, 110 - 10 - 2, 95 + 5), Rgb565(31, 0, 0));
  EXPECT_EQ(BufferAt(target, 200, 10), 0);  // layer 2 waits for its pass
  EXPECT_EQ(Lit(target), 32);
  ExplodPoolDraw(pool, 2);
  EXPECT_EQ(BufferAt(target, 200, 10), Rgb565(31, 0, 0));
  BufferFill(target, 0);
  // Layer -1 draws all layers at once, giving three sprites of 16 pixels. The hidden one is still
  // left out.
  ExplodPoolDraw(pool, -1);
  EXPECT_EQ(Lit(target), 48);
  (void)screen;
  (void)top;
  // A flipped, scaled sprite: mirrored about its position.
  BufferFill(target, 0);
  ExplodPoolClear(pool);
  const int32_t s = SpriteAt(100.0f, 100.0f);
  pool->slots[s].flip = 1;
  pool->slots[s].scaleX = 2.0f;
  ExplodPoolDraw(pool, -1);
  const std::vector<uint16_t> drawn = BufferPixels(target);
  BufferFill(target, 0);
  // Draws the expected picture directly: flip bit 1 with a scale of 2 must equal an x scale of -2.
  // Comparing whole buffers checks the mirroring point as well as the size.
  SprDrawScaled(image, 0, 100.0f, 100.0f, -2.0f, 1.0f);
  EXPECT_EQ(drawn, BufferPixels(target));
  EXPECT_EQ(Lit(target), 32);
}

TEST_F(ExplodDrawTest, ClipWindowAndTheDoubledMatchMode) {
  const int32_t s = SpriteAt(20.0f, 30.0f);
  ExplodRec& e = pool->slots[s];
  e.clipLeft = 22;
  e.clipRight = 40;
  e.clipTop = 0;
  e.clipBottom = 31;
  ExplodPoolDraw(pool, -1);
  EXPECT_EQ(BufferAt(target, 21, 30), 0);
  EXPECT_EQ(BufferAt(target, 22, 30), Rgb565(31, 0, 0));
  EXPECT_EQ(BufferAt(target, 22, 32), 0);
  // The sprite covers columns 20 to 23 and rows 30 to 33. Both window edges are inclusive, so
  // columns 22 and 23 and rows 30 and 31 are left.
  EXPECT_EQ(Lit(target), 4);
  const VBufTargetRec& t = VBufTarget();
  EXPECT_EQ(t.clipX1, 0);  // the previous clip is back
  EXPECT_EQ(t.clipX2, 319);
  EXPECT_EQ(t.clipY2, 239);
  // 640x480 while the frame loop runs a match: position, scale and window doubled.
  SprArchive* large = VBufCreate(640, 480, 16);
  ASSERT_TRUE(VBufSelect(large, 0));
  BufferFill(large, 0);
  gGame->frameLoopMode = 4;
  gGame->disp.displayMode = 4;
  ExplodPoolDraw(pool, -1);
  EXPECT_EQ(BufferAt(large, 43, 60), 0);
  EXPECT_EQ(BufferAt(large, 44, 60), Rgb565(31, 0, 0));
  EXPECT_EQ(BufferAt(large, 47, 62), Rgb565(31, 0, 0));
  EXPECT_EQ(BufferAt(large, 44, 63), 0);  // window bottom 31 doubled is 62
  // Doubled, the sprite covers columns 40 to 47 and rows 60 to 67, and the window runs from 44 to
  // 80 and from 0 to 62. That leaves 4 columns and 3 rows.
  EXPECT_EQ(Lit(large), 4 * 3);
  // Outside the frame loop, or in a filtering mode, nothing is doubled.
  e.clipLeft = -1;
  // The left edge of -1 switches the whole window off, so all 16 pixels show although the other
  // three edges are still set. Each round breaks one of the two conditions for doubling.
  for (int32_t loop : {0, 4}) {
    BufferFill(large, 0);
    gGame->frameLoopMode = loop;
    gGame->disp.displayMode = loop ? 2 : 4;
    ExplodPoolDraw(pool, -1);
    EXPECT_EQ(Lit(large), 16);
    EXPECT_EQ(BufferAt(large, 20, 30), Rgb565(31, 0, 0));
  }
  // Selects the small buffer again before the large one is destroyed, so the drawing target does
  // not point at freed memory.
  VBufSelect(target, 0);
  VBufDestroy(large);
}

TEST_F(ExplodDrawTest, TextIsCutAndDrawnAsText) {
  FntSpec spec;
  spec.sizeX = 4;
  spec.sizeY = 6;
  spec.spacingX = 1;
  // Only the characters used below get a glyph, each a solid block of 4x6 pixels, so the lit area
  // tells how many were drawn.
  for (int code : {'%', 's', 'n', 'A'}) {
    FntGlyph g;
    g.code = code;
    g.width = 4;
    g.pixels.assign(24, 1);
    spec.glyphs.push_back(g);
  }
  ToolBytes bytes;
  std::string error;
  ASSERT_TRUE(FntBuild(spec, &bytes, &error)) << error;
  VFile* file = VFileMemOpen(bytes.data(), bytes.size(), "rb");
  Font* font = FontRead(file);
  VFileClose(file);
  ASSERT_NE(font, nullptr);
  const std::string longText(60, 'A');
  int32_t s = ExplodAddText(pool, font, 0, 1, longText.c_str());
  ASSERT_GE(s, 0);
  // The text field holds 47 characters and the closing zero; longer text is cut and not refused.
  EXPECT_EQ(std::strlen(pool->slots[s].text), 47u);
  ExplodPoolClear(pool);
  // Text full of format codes shows that it is not used as a format string: read as one, it would
  // ask for arguments that were never passed.
  s = ExplodAddText(pool, font, 0, 1, "%s%n%s");
  pool->slots[s].posX = 10.0f;
  pool->slots[s].posY = 20.0f;
  ExplodPoolDraw(pool, -1);
  EXPECT_EQ(Lit(target), 6 * 4 * 6);  // six glyphs of 4x6: the text itself
  FontFree(font);
}

TEST_F(ExplodDrawTest, AnimationExplodsAndShadows) {
  AnimSet* set = AnimTextParse("[Begin Action 5]\n0,0, 0,0, 4\n");
  ASSERT_NE(set, nullptr);
  const int32_t s = ExplodAddAnim(pool, 5, set, image);
  ASSERT_GE(s, 0);
  // The set has no action 6, so no explod is made.
  EXPECT_EQ(ExplodAddAnim(pool, 6, set, image), -1);
  ExplodRec& e = pool->slots[s];
  // Without this the explod could run out after its 4-tick action while the test still draws it.
  e.removeTime = -1;
  e.posX = 50.0f;
  e.posY = 60.0f;
  ExplodPoolDraw(pool, -1);
  EXPECT_EQ(Lit(target), 0);  // nothing before its first tick
  ExplodPoolUpdate(pool);
  ExplodPoolDraw(pool, -1);
  EXPECT_EQ(BufferAt(target, 50, 60), Rgb565(31, 0, 0));
  EXPECT_EQ(Lit(target), 16);
  // The explod's transparency goes on for the draw and is taken off after.
  BufferFill(target, Rgb565(0, 0, 31));
  e.trans = 1;  // add
  ExplodPoolDraw(pool, -1);
  EXPECT_EQ(BufferAt(target, 50, 60), Rgb565(31, 0, 31));
  // The override is put on the explod's animation just for the draw. Left there, it would outlast
  // a later change of the explod's own transparency.
  EXPECT_EQ(e.anim.transOverride, -1);
  // A shadow lands under it on the stage floor; nothing with shadows off.
  e.stageCoords = 1;
  e.posX = 60.0f;
  e.posY = -20.0f;
  e.shadowColor = -1;
  gGame->stage.shadowIntensity = 128;
  gGame->stage.shadowColour = 0;
  gGame->stage.shadowYScale = 0.4f;
  gGame->stage.shadowFadeRange[0] = gGame->stage.shadowFadeRange[1] = 0;
  gGame->stageZOffset = 200;
  BufferFill(target, Rgb565(31, 63, 31));
  gGame->drawShadows = 0;
  ExplodPoolDrawShadows(pool);
  // The buffer is white now, so Lit counts its full area. A pixel darkened to grey would still be
  // lit but no longer white, and the two counts would differ.
  const int before = Lit(target);
  int white = 0;
  for (uint16_t v : BufferPixels(target)) white += v == Rgb565(31, 63, 31);
  EXPECT_EQ(white, before);
  gGame->drawShadows = 1;
  ExplodPoolDrawShadows(pool);
  // Half-dark (intensity 128) under the explod: x 60 - camera 10, on the
  // floor line 200 + 5 lifted by 20 x 0.4.
  int dark = 0, x1 = 320, x2 = -1, y1 = 240, y2 = -1;
  const std::vector<uint16_t> px = BufferPixels(target);
  for (int i = 0; i < 320 * 240; ++i) {
    if (px[i] == Rgb565(31, 63, 31)) continue;
    // Intensity 128 keeps half of each channel, rounded down: 31 becomes 15 and 63 becomes 31.
    EXPECT_EQ(px[i], Rgb565(15, 31, 15));
    ++dark;
    x1 = std::min(x1, i % 320), x2 = std::max(x2, i % 320), y1 = std::min(y1, i / 320), y2 = std::max(y2, i / 320);
  }
  // The explod is 20 above the stage's zero line, which puts its shadow at 200 + 5 + 20 x 0.4 =
  // 213. Four rows scaled by 0.4 come to 1.6, drawn as a single row of four pixels.
  EXPECT_EQ(dark, 4);
  EXPECT_EQ(x1, 50);
  EXPECT_EQ(x2, 53);
  EXPECT_EQ(y1, 212);  // flattened to one row just above the floor line at 213
  EXPECT_EQ(y2, 212);
  // The pool has to go before the set its explod is playing. Setting the pointer to null keeps
  // TearDown from freeing the pool a second time.
  ExplodPoolFree(pool);
  pool = nullptr;
  AnimFree(set);
}

}  // namespace
