/*
 * Spawns helpers from small compiled controller texts and checks the player record that comes
 * back, the shared game state around it, and what is left after removal. Block turns key lines
 * into a HelperBlock, and Spawn builds a controller context for the parent and hands both to
 * HelperSpawn, so no trigger or state run is involved. The tests work on the global gGame that the
 * fixture sets up, where a removed helper's record stays in its slot and serves the next spawn.
 * Many checks therefore spawn twice into one record to show that nothing of the former helper
 * shows through.
 */
#include "game/helper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/afterimg.h"
#include "game/explod.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/proj-list.h"
#include "game/sctrl.h"
#include "game/spawn-block.h"
#include "game/state-def.h"
#include "lib/array.h"
#include "lib/pal-lib.h"
#include "lib/spr-lib.h"
#include "support/sctrl-fixture.h"
#include "support/text-check.h"

namespace {

// The fixture match (p1, p2, p3 and p1's helper in slot 5) with the empty
// helper records of slots 6 to 8 the stage load makes (helpermax 4).
class HelperTest : public ::testing::Test {
 protected:
  // A spawn reuses a record that already stands in a slot, so slots 6 to 8 need disabled ones
  // before a test can spawn. The loop's end has to agree with playerSlotCount, which is asserted
  // first.
  void SetUp() override {
    ASSERT_NE(f.p1, nullptr);
    ASSERT_EQ(gGame->playerSlotCount, 8);
    for (int32_t slot = 6; slot <= 8; ++slot) {
      PlayerRec* r = PlayerCreate(nullptr);
      ASSERT_NE(r, nullptr);
      r->slot = slot;
      gGame->slots[slot] = r;
      empty.push_back(r);
    }
    // The camera's 10 is the base of the edge positions expected below. updatePending is cleared
    // so that a test can see a spawn raise it.
    gGame->cameraIntX = 10;
    gGame->updatePending = 0;
    // Drops what the setup itself warned about, so that a later comparison with an empty string
    // speaks for the test's own steps.
    f.TakeWarnings();
  }
  // A helper still enabled at the end of a test is disabled through its slot while the slot still
  // points at the record. The slot is cleared before the record is destroyed, so gGame holds no
  // pointer to freed memory when the fixture goes down.
  void TearDown() override {
    for (PlayerRec* r : empty) {
      if (r->enabled) PlayerEnableSet(r->slot, 0);
      gGame->slots[r->slot] = nullptr;
      PlayerDestroy(r);
    }
  }
  // Compiles a text with the single state 900 and returns the block of its first controller, or
  // null after a recorded failure if the text does not compile. The cast is unchecked, so type has
  // to name a controller whose block is a HelperBlock.
  const HelperBlock* Block(const std::string& keys, const std::string& type = "Helper") {
    const std::string text = "[Statedef 900]\n[State 900, h]\ntype = " + type + "\ntrigger1 = 1\n" + keys;
    std::string error;
    StateDefTable* table = f.Compile(text, &error);
    EXPECT_NE(table, nullptr) << error;
    SCtrlRec* c = table ? SCtrlFixture::First(table, 900) : nullptr;
    return c ? static_cast<const HelperBlock*>(c->block) : nullptr;
  }
  // Null means either that the keys did not compile or that HelperSpawn refused. noEnemy clears
  // the enemy after the context is built, which gives the p2 postype a parent without an opponent.
  PlayerRec* Spawn(PlayerRec* parent, const std::string& keys = "stateno = 1000\n", bool noEnemy = false) {
    const HelperBlock* b = Block(keys);
    if (!b) return nullptr;
    SCtrlContext ctx;
    SCtrlContextBuild(parent, &ctx);
    if (noEnemy) ctx.nearestEnemy = nullptr;
    return HelperSpawn(parent, b, &ctx);
  }
  // Reads the whole log on each call, so the counts taken from it add up over a test.
  std::string StatusLog() { return f.game().dir().Read("taroxw.log"); }

  SCtrlFixture f;
  // Filled in slot order, so empty[0] is the record of slot 6, the next to be used while the
  // fixture's helper holds 5.
  std::vector<PlayerRec*> empty;
};

// With slot 5 taken the spawn lands in 6, and once 5 is free the next one goes there rather than
// to 7. Two more fill 7 and 8, which makes the four helpers allowed.
TEST_F(HelperTest, TheFirstFreeSlotFromFiveAndHelpermaxRefuses) {
  PlayerRec* a = Spawn(f.p1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->slot, 6);  // 5 is taken
  EXPECT_EQ(a->enabled, 1);
  HelperRemove(f.helper);
  PlayerRec* b = Spawn(f.p1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->slot, 5);
  EXPECT_NE(b->id, f.p1->id);
  ASSERT_NE(Spawn(f.p1), nullptr);
  ASSERT_NE(Spawn(f.p1), nullptr);
  EXPECT_EQ(HelperCount(f.p1, 0), 4);
  // A refused spawn must leave the count of enabled players as it was.
  const int32_t enabled = gGame->enabledCount;
  EXPECT_EQ(Spawn(f.p1), nullptr);  // the fifth
  EXPECT_EQ(Spawn(f.p2), nullptr);
  EXPECT_EQ(gGame->enabledCount, enabled);
  EXPECT_EQ(f.TakeWarnings(), "");
  const std::string log = StatusLog();
  // The line names p1, the first parent refused. The count without a name, also 1, shows that p2's
  // refusal added no line of its own.
  EXPECT_EQ(Occurrences(log, "Helper slots full (4 slots): a helper of Fixture (id " + std::to_string(f.p1->id) +
                                 ") was not made"),
            1)
      << log;
  EXPECT_EQ(Occurrences(log, "Helper slots full"), 1);
  // The reset lets the refusal be logged once more, so the log then holds two lines, the old one
  // included.
  GameSpawnRefusalsReset();  // a new round
  EXPECT_EQ(Spawn(f.p1), nullptr);
  EXPECT_EQ(Occurrences(StatusLog(), "Helper slots full"), 2);
}

// b is spawned by a, which separates parent from root: its parent is a, while its root is p1.
TEST_F(HelperTest, ParentRootNamesAndCounts) {
  PlayerRec* a = Spawn(f.p1, "stateno = 1000\nid = 21\n");
  ASSERT_NE(a, nullptr);
  PlayerRec* b = Spawn(a, "stateno = 1000\nid = 22\nname = \"Bolt\"\n");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->parent, f.p1);
  EXPECT_EQ(a->root, f.p1);
  EXPECT_EQ(b->parent, a);
  EXPECT_EQ(b->parentId, a->id);
  EXPECT_EQ(b->root, f.p1);  // a helper's helper has the first player as root
  EXPECT_EQ(HelperGetParent(b), a);
  EXPECT_STREQ(a->name, "Fixture's helper");
  EXPECT_STREQ(b->name, "Bolt");
  EXPECT_EQ(a->helperId, 21);
  // numhelper of either counts both (and the fixture's own helper).
  EXPECT_EQ(HelperCount(f.p1, 0), 3);
  EXPECT_EQ(HelperCount(a, 0), 3);
  // A nonzero id narrows the count to helpers with that id, and the helper that asks is counted
  // too: b finds itself, so the result is 1.
  EXPECT_EQ(HelperCount(b, 22), 1);
  EXPECT_EQ(HelperFind(f.p1, 22), b);
  EXPECT_EQ(HelperCount(f.p2, 0), 0);
  EXPECT_EQ(a->charData, f.p1->charData);
  EXPECT_EQ(a->stateSet, f.p1->stateSet);
  EXPECT_EQ(a->stateNo, 1000);
  EXPECT_EQ(a->teamSide, 1);
  EXPECT_EQ(a->sprites, f.p1->sprites);
  EXPECT_EQ(a->fxSprites, f.p1->fxSprites);
  EXPECT_EQ(a->anim->animSet, f.p1->charData->anims);
}

TEST_F(HelperTest, ConstantsReplacedWhenGiven) {
  // Changed on p1 before the spawn, so the 15 expected below can only come from p1's constants as
  // they stand at that moment.
  f.p1->consts.v[kCnstGroundBack].i = 15;
  PlayerRec* a = Spawn(f.p1, "stateno = 1000\nsize.xscale = 2.5\nsize.ground.front = 33\nsize.head.pos = 4, -70\n");
  ASSERT_NE(a, nullptr);
  EXPECT_FLOAT_EQ(a->consts.v[kCnstXScale].f, 2.5f);
  EXPECT_FLOAT_EQ(a->consts.v[kCnstYScale].f, f.p1->consts.v[kCnstYScale].f);
  EXPECT_EQ(a->consts.v[kCnstGroundFront].i, 33);
  EXPECT_EQ(a->consts.v[kCnstGroundBack].i, 15);
  EXPECT_EQ(a->consts.v[kCnstHeadPosX].i, 4);
  EXPECT_EQ(a->consts.v[kCnstHeadPosY].i, -70);
  EXPECT_EQ(a->consts.v[kCnstHeight].i, f.p1->consts.v[kCnstHeight].i);
  for (int32_t v : a->var) EXPECT_EQ(v, 0);
}

// With ownpal the record's sprites point at its own archive, and the animation has to use that
// archive as well, or the helper would be drawn with its parent's palettes. The effect sprites
// stay shared with p1.
TEST_F(HelperTest, OwnpalDrawsWithItsOwnCloneOfTheParentsPalettes) {
  PlayerRec* own = Spawn(f.p1, "stateno = 1000\nownpal = 1\n");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->sprites, own->ownSprites);
  EXPECT_NE(own->sprites, f.p1->sprites);
  EXPECT_EQ(SprArchiveSpriteCount(own->sprites), SprArchiveSpriteCount(f.p1->sprites));
  EXPECT_EQ(own->anim->archive, own->ownSprites);
  EXPECT_EQ(own->fxSprites, f.p1->fxSprites);
  EXPECT_EQ(own->projList->sprites, f.p1->fxSprites);
  // A helper of that helper takes its parent's projectile clone.
  PlayerRec* sub = Spawn(own, "stateno = 1000\nownpal = 1\n");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->sprites, sub->ownSprites);
  EXPECT_EQ(SprArchiveSpriteCount(sub->sprites), SprArchiveSpriteCount(f.p1->sprites));
}

// Adds up the match results over the palette group list, which is a count as long as a match gives
// 1.
int32_t GroupEntries(PalGroupFlag flag) {
  const PalGroupList* list = gGame->palGroupList;
  int32_t n = 0;
  for (int32_t i = 0; i < list->count; ++i) n += PalGroupFlagMatch(list->entries[i].flag, flag);
  return n;
}

TEST_F(HelperTest, OwnpalPalettesJoinTheSlotsGroupUntilDestroySelf) {
  // An emptied list makes the counts below belong to this helper alone. SetUp gives the records no
  // group flag, so they get their slot's flag here, before the spawn files palettes under it.
  PalGroupClearAndReserve(gGame->palGroupList);
  for (PlayerRec* r : empty) r->palGroupFlag = PalGroupFlagForSlot(r->slot);
  PlayerRec* h = Spawn(f.p1, "stateno = 1000\nownpal = 1\n");
  ASSERT_NE(h, nullptr);
  EXPECT_GT(GroupEntries(h->palGroupFlag), 0);
  EXPECT_EQ(GroupEntries(h->palGroupFlag), SprArchivePalCount(h->ownSprites));
  // Spawned again into the same record: the old entries are dropped first.
  HelperRemove(h);
  EXPECT_EQ(GroupEntries(h->palGroupFlag), 0);
  PlayerRec* again = Spawn(f.p1, "stateno = 1000\nownpal = 1\n");
  // The second spawn lands in the same record, and the entry count equals one archive's palettes
  // again, not two.
  ASSERT_EQ(again, h);
  EXPECT_EQ(GroupEntries(h->palGroupFlag), SprArchivePalCount(h->ownSprites));
  HelperRemove(h);
  EXPECT_EQ(GroupEntries(h->palGroupFlag), 0);
}

// The 77 and the 5 are mere markers in p1's buffers. With keyctrl the contents arrive together
// with the write position; without it the position starts at 0 although p1's stands at 1.
TEST_F(HelperTest, KeyctrlCopiesTheCommandBuffers) {
  f.p1->cmdBuf.events[0] = 77;
  f.p1->cmdBuf.write = 1;
  f.p1->inputHistory.entries[0] = 5;
  f.p1->inputHistory.write = 1;
  PlayerRec* keyed = Spawn(f.p1, "stateno = 1000\nkeyctrl = 1\n");
  ASSERT_NE(keyed, nullptr);
  EXPECT_EQ(keyed->noKeyCtrl, 0);
  EXPECT_EQ(keyed->cmdBuf.events[0], 77);
  EXPECT_EQ(keyed->cmdBuf.write, 1);
  EXPECT_EQ(keyed->inputHistory.entries[0], 5);
  EXPECT_EQ(keyed->keyConfig, f.p1->keyConfig);
  PlayerRec* plain = Spawn(f.p1);
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(plain->noKeyCtrl, 1);
  EXPECT_EQ(plain->cmdBuf.write, 0);
}

TEST_F(HelperTest, PositionAndFacingByPostype) {
  // The last three fields are the expected result. noEnemy makes the p2 postype fall back to the
  // parent, so x is 100 + 20 = 120 and not 200 - 20 = 180.
  struct Case {
    const char* postype;
    int32_t parentFacing;
    int32_t facingKey;
    bool noEnemy;
    float x, y;
    int32_t facing;
  };
  // p1 at 100, p2 (its enemy) at 200 facing left; the camera at 10.
  const Case cases[] = {
      {"p1", 1, 1, false, 120, -5, 1},
      {"p1", -1, 1, false, 80, -5, -1},
      {"p1", 1, -1, false, 120, -5, -1},
      {"p2", 1, 1, false, 180, -5, -1},
      {"p2", 1, 1, true, 120, -5, 1},
      {"front", 1, 1, false, 350, -5, 1},
      {"front", -1, 1, false, -10, -5, -1},
      {"back", 1, 1, false, 30, -5, 1},
      {"back", -1, 1, false, 310, -5, -1},
      {"right", -1, 1, false, 350, -5, 1},
      {"left", -1, 1, false, 30, -5, 1},
      // Measured rightward from the left edge, then turned to face left.
      {"left", 1, -1, false, 30, -5, -1},
  };
  // An offset counts along the facing of its reference: 20 from p1 at 100 gives 120, or 80 when p1
  // faces left. The edges lie at 10 and 330, so front gives 350 or, facing left, 10 - 20 = -10.
  // For left and right the parent's facing plays no part, and the facing key alone decides how the
  // helper looks.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.postype) + " parent " + std::to_string(c.parentFacing) + " facing " +
                 std::to_string(c.facingKey) + (c.noEnemy ? " no enemy" : ""));
    // PlayerTurn reverses the facing, so it is called only when the case wants the other one.
    if (f.p1->facing != c.parentFacing) PlayerTurn(f.p1);
    // No postype names a depth, so the parent's 3 has to come through in each case.
    f.p1->pos[2] = 3.0f;
    PlayerRec* h = Spawn(f.p1,
                         "stateno = 1000\npostype = " + std::string(c.postype) +
                             "\npos = 20, -5\nfacing = " + std::to_string(c.facingKey) + "\n",
                         c.noEnemy);
    ASSERT_NE(h, nullptr);
    EXPECT_FLOAT_EQ(h->pos[0], c.x);
    EXPECT_FLOAT_EQ(h->pos[1], c.y);
    EXPECT_FLOAT_EQ(h->pos[2], 3.0f);
    EXPECT_EQ(h->facing, c.facing);
    EXPECT_EQ(h->cmdBuf.flipped, c.facing != 1 ? 1 : 0);
    // Frees the slot; twelve cases would not fit into the three free ones.
    HelperRemove(h);
  }
}

TEST_F(HelperTest, PowerOnTheSideLeadersGaugeAndTheFirstTick) {
  // The record last served side 2.
  empty[0]->teamSide = 2;
  // Stale side values from an earlier use: if the spawn kept them, the power references would lead
  // to side 2. The parent is p3, yet the gauge expected is that of p1, the leader of side 1.
  empty[0]->sideIndex = 1;
  PlayerRec* h = Spawn(f.p3, "stateno = 1000\nhelpertype = normal\n");
  ASSERT_NE(h, nullptr);
  ASSERT_EQ(h, empty[0]);
  EXPECT_EQ(h->teamSide, 1);
  EXPECT_EQ(h->powerRef, &f.p1->power);
  EXPECT_EQ(h->powerMaxRef, &f.p1->powerMax);
  // It cannot be hit on its first tick, and takes part in this one.
  EXPECT_EQ(h->getHit.hitBy1, 0);
  EXPECT_EQ(h->getHit.hitBy1Time, 1);
  EXPECT_EQ(gGame->activeMark[h->slot], 1);
  EXPECT_EQ(gGame->updatePending, 1);
  EXPECT_EQ(h->nearestEnemy, f.p2);
  EXPECT_EQ(h->screenBound, 0);
  EXPECT_EQ(h->playerPush, 0);
  PlayerRec* player = Spawn(f.p1, "stateno = 1000\nhelpertype = player\n");
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->screenBound, 1);
}

TEST_F(HelperTest, ScriptErrorsWarnWithTheirReplacements) {
  struct Case {
    const char* keys;
    const char* warning;
    // The field that takes the replacement value 0; null stands for stateNo, which the check reads
    // instead.
    int32_t PlayerRec::*field;
  };
  const Case cases[] = {
      {"stateno = -4\n", "illegal helper stateno", nullptr},
      {"stateno = 1000\nid = -2\n", "negative helper ID", &PlayerRec::helperId},
      {"stateno = 1000\npausemovetime = -1\n", "illegal helper pausemovetime", &PlayerRec::pauseMoveTime},
      {"stateno = 1000\nsupermovetime = -9\n", "illegal helper supermovetime", &PlayerRec::superMoveTime},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    ++gGame->gameTick;  // one warning of a kind per tick
    PlayerRec* h = Spawn(f.p1, c.keys);
    ASSERT_NE(h, nullptr);
    EXPECT_NE(f.TakeWarnings().find(c.warning), std::string::npos);
    EXPECT_EQ(c.field ? h->*c.field : h->stateNo, 0);
    HelperRemove(h);
  }
}

// A helper keeps its parent's id beside the pointer. When the record gets another id the pointer
// still leads to p3, but HelperGetParent compares the ids and returns null, so the controller
// warns and writes nothing.
TEST_F(HelperTest, ParentVarSetAfterTheParentsSlotWasReusedWarns) {
  PlayerRec* h = Spawn(f.p3);
  ASSERT_NE(h, nullptr);
  StateDefTable* t = f.Compile("[Statedef 901]\n[State 901, v]\ntype = ParentVarSet\ntrigger1 = 1\nv = 3\nvalue = 8\n");
  ASSERT_NE(t, nullptr);
  SCtrlRec* c = SCtrlFixture::First(t, 901);
  SCtrlFixture::Run(h, c);
  EXPECT_EQ(f.p3->var[3], 8);
  EXPECT_EQ(f.TakeWarnings(), "");
  // Cleared so that a second write of 8 would show.
  f.p3->var[3] = 0;
  f.p3->id = gGame->nextPlayerId++;  // another player in the parent's record
  EXPECT_EQ(HelperGetParent(h), nullptr);
  SCtrlFixture::Run(h, c);
  EXPECT_EQ(f.p3->var[3], 0);
  EXPECT_NE(f.TakeWarnings().find("no parent for parentvarset"), std::string::npos);
}

TEST_F(HelperTest, DestroySelfLeavesNoBindOrTargetAndOldEntriesMissTheNextHelper) {
  PlayerRec* h = Spawn(f.p1);
  ASSERT_NE(h, nullptr);
  // p2 bound to the helper, the helper holding p2, p1 holding the helper.
  f.p2->bind.bindTime = -1;
  f.p2->bind.bindTo = h;
  // An entry holds the target's id as well as its record. That is what makes onHelper miss the
  // next helper, which has the same record but a new id.
  TargetEntry held{};
  held.target = f.p2;
  held.targetId = f.p2->id;
  ASSERT_GE(ArrayAdd(h->targets, &held, 5, -1), 0);
  TargetEntry onHelper{};
  onHelper.target = h;
  onHelper.targetId = h->id;
  ASSERT_TRUE(TargetEntryLive(&onHelper));
  // And a trail of the shared pool.
  SlotArray* pool = gGame->afterImagePool;
  // A pool of one trail stands in for the shared one, so the active count speaks for this helper
  // alone. The former pool is put back after the removal, once the helper no longer refers to the
  // trail.
  gGame->afterImagePool = AfterImagePoolCreate(1);
  ASSERT_NE(gGame->afterImagePool, nullptr);
  AfterImage* trail = AfterImageTakeFor(&h->afterImage);
  ASSERT_NE(trail, nullptr);
  AfterImageParams params{};
  AfterImageStart(trail, &params, h->anim, &h->afterImage);
  ASSERT_EQ(h->afterImage, trail);
  // Kept to prove that the next spawn reuses this very record; without that the last check on
  // onHelper would mean little.
  const int32_t slot = h->slot;
  const int32_t explods = gGame->explods ? gGame->explods->count : 0;
  HelperRemove(h);
  EXPECT_EQ(h->afterImage, nullptr);
  EXPECT_EQ(trail->active, 0);
  EXPECT_EQ(AfterImageCountActive(gGame->afterImagePool), 0);
  AfterImagePoolFree(gGame->afterImagePool);
  gGame->afterImagePool = pool;
  EXPECT_EQ(h->enabled, 0);
  EXPECT_EQ(f.p2->bind.bindTime, 0);
  EXPECT_EQ(f.p2->bind.bindTo, nullptr);
  EXPECT_EQ(h->targets->used, 0);
  EXPECT_EQ(h->sprites, nullptr);
  EXPECT_EQ(h->fxSprites, nullptr);
  EXPECT_EQ(gGame->explods ? gGame->explods->count : 0, explods);
  EXPECT_EQ(TargetEntryLive(&onHelper), nullptr);
  PlayerRec* next = Spawn(f.p1);
  ASSERT_NE(next, nullptr);
  ASSERT_EQ(next->slot, slot);
  EXPECT_EQ(TargetEntryLive(&onHelper), nullptr);  // the entry does not reach the new helper
  HelperRemove(f.p2);                              // not a helper: nothing
  EXPECT_EQ(f.p2->enabled, 1);
}

}  // namespace
