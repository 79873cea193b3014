// The hit, target and binding controllers over fixture players, as one table
// of (fixture state, controller text) against (the fields it changed, the
// warning); then what needs more than one run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/char-consts.h"
#include "game/afterimg.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/proj-list.h"
#include "game/sctrl.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "support/field-snapshot.h"
#include "support/hit-fixture.h"

namespace {

using snapshot::Changes;
using snapshot::Fields;
using snapshot::Num;

std::string SlotOf(const PlayerRec* p) { return p ? Num(p->slot) : "none"; }

// What these controllers may change, in a fixed order.
void Snapshot(PlayerRec* p, const std::string& who, Fields* out) {
  // Field order here is also the order of names in the rows' expected text, so moving a call means
  // editing the rows that mention it. p1's fields carry no prefix; p2's power reads as p2.power.
  auto add = [&](const std::string& name, const std::string& value) { out->emplace_back(who + name, value); };
  const HitDef& h = p->hitDef;
  add("active", Num(h.active));
  add("reversalContact", Num(h.reversalContact));
  add("reversalAttr", Num(h.reversalAttr));
  add("hitDamage", Num(h.hitDamage));
  add("guardDamage", Num(h.guardDamage));
  add("guardDist", Num(h.guardDist));
  add("juggle", Num(h.juggle));
  add("serial", Num(h.serial));
  const GetHitVars& g = p->getHit;
  // Bits and time share one field, so a change to either prints both, as in hitBy1=13,5.
  add("hitBy1", Num(g.hitBy1) + "," + Num(g.hitBy1Time));
  add("hitBy2", Num(g.hitBy2) + "," + Num(g.hitBy2Time));
  add("fall", Num(g.fall));
  add("fallVel", Num(g.fallXVel) + "," + Num(g.fallYVel));
  add("fallDamage", Num(g.fallDamage));
  for (int i = 0; i < kHitOverrideSlots; ++i) {
    const HitOverride& o = g.overrides[i];
    add("override" + Num(i),
        Num(o.active) + "," + Num(o.attr) + "," + Num(o.stateNo) + "," + Num(o.time) + "," + Num(o.forceAir));
  }
  add("x", Num(p->pos[0]));
  add("y", Num(p->pos[1]));
  add("velX", Num(p->vel[0]));
  add("velY", Num(p->vel[1]));
  add("facing", Num(p->facing));
  add("life", Num(p->life));
  // Read through the getter because a side shares one gauge: 500 added to p2 shows as p2.power=500
  // and p4.power=500.
  add("power", Num(PlayerPowerGet(p)));
  add("stateNo", Num(p->stateNo));
  add("custom", p->customStateSet ? Num(p->customStateOwner) : "no");
  add("animSet", p->animSetOverride ? "other" : "own");
  add("moveContact", Num(p->moveContact));
  add("hits", Num(p->moveHitCount) + "," + Num(p->hitCount) + "," + Num(p->uniqHitCount));
  add("attackMul", Num(p->attackMul));
  add("defenceMul", Num(p->defenceMul));
  const BindToState& b = p->bind;
  // A bind also keeps pointers to the x position and the facing of the record it follows. Both
  // must point into bindTo, or be null when there is none; otherwise the field gains ",unlinked"
  // and no longer equals the text a row expects.
  add("bind", Num(b.bindTime) + "," + Num(b.facingMul) + "," + SlotOf(b.bindTo) + "," + Num(b.offset[0]) + "," +
                  Num(b.offset[1]) + "," + Num(b.offset[2]) + (b.bindX == (b.bindTo ? &b.bindTo->pos[0] : nullptr) &&
                                                                       b.bindFacing ==
                                                                           (b.bindTo ? &b.bindTo->facing : nullptr)
                                                                   ? ""
                                                                   : ",unlinked"));
  std::string targets;
  // Goes by capacity and skips free slots, because a loop up to the used count could miss an entry
  // in a late slot once earlier ones are dropped. [2:6,10,-3] is the player in slot 2 with bind
  // time 6 and offset 10, -3.
  for (int32_t slot = 0; slot < p->targets->capacity; ++slot) {
    if (!p->targets->slots[slot].used) continue;
    const TargetEntry* e = ArrayOf<TargetEntry>::At(p->targets, slot);
    targets += "[" + SlotOf(e->target) + ":" + Num(e->bindTime) + "," + Num(e->bindOffset[0]) + "," +
               Num(e->bindOffset[1]) + "]";
  }
  add("targets", targets);
  add("projectiles", Num(p->projList->projectiles->used));
  add("projId", Num(p->ai.projId));
}

Fields SnapshotAll(HitFixture& f) {
  Fields all;
  Snapshot(f.p1, "", &all);
  Snapshot(f.p2, "p2.", &all);
  Snapshot(f.p3, "p3.", &all);
  Snapshot(f.p4, "p4.", &all);
  Snapshot(f.helper, "helper.", &all);
  all.emplace_back("combo1", Num(gGame->combo[1].hits));
  all.emplace_back("serials", Num(gGame->activationSerial));
  return all;
}

enum Runner { kP1, kHelper };

// The changed text is compared as a whole, so it names each difference in snapshot order, and an
// empty text claims that nothing moved. The runner comes last with a default so that rows run by
// p1 can leave it out.
struct Row {
  const char* what;
  std::function<void(HitFixture&)> state;
  const char* type;
  const char* keys;
  const char* changed;
  const char* warning;
  Runner runner = kP1;
};

// Rows that need no preparation pass this, since calling an empty std::function throws.
void NoState(HitFixture&) {}

// Stores the target's pointer together with the id it has at this moment. Once the record is given
// another id the entry no longer matches it, which a later test relies on. Bind time and offsets
// stay zero, so a fresh entry prints as [2:0,0,0].
void AddEntry(PlayerRec* a, PlayerRec* t) {
  TargetEntry e{};
  e.target = t;
  e.targetId = t->id;
  e.juggleLeft = 15;
  ArrayAdd(a->targets, &e, t->id, 0);
}

// p1 holds p2 (last hit by id 5), p3 (id 5, guarding) and p4 (id -1) as
// targets, in that slot order.
void Targets(HitFixture& f) {
  // The three differ so that both filters show. With id = 5, p2 is reached, p3 is passed over for
  // guarding and p4 for its id; with no id, p2 and p4 are reached. TargetDrop goes by the id alone
  // and can keep the guarding p3.
  HitFixture::Enable(f.p3);
  HitFixture::Enable(f.p4);
  f.p2->getHit.chainId = 5;
  f.p3->getHit.chainId = 5;
  f.p3->guarding = 1;
  f.p4->getHit.chainId = -1;
  AddEntry(f.p1, f.p2);
  AddEntry(f.p1, f.p3);
  AddEntry(f.p1, f.p4);
}

// Gives each row its own fixture, so no row sees what another did. The first snapshot follows the
// row's preparation, which therefore never counts as a change. A controller that fails to build
// ends the table, while a failed comparison lets later rows go on.
void RunRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    HitFixture f;
    SCtrlRec* c = f.Controller(row.type, row.keys);
    ASSERT_NE(c, nullptr);
    row.state(f);
    // Drops whatever building and preparing may have reported, so that the text read at the end
    // comes from the run alone.
    f.TakeWarnings();
    const Fields before = SnapshotAll(f);
    // TargetState returns 0 like the others here: it moves the target to another state, not the
    // runner.
    EXPECT_EQ(HitFixture::Run(row.runner == kHelper ? f.helper : f.p1, c), 0);
    EXPECT_EQ(Changes(before, SnapshotAll(f)), row.changed);
    EXPECT_EQ(f.TakeWarnings(), row.warning);
  }
}

// HitDef scales the hit damage but not the guard damage: 5 x 1.5 = 7.5 becomes 8 while guardDamage
// stays 5. A damage of 1 may not round away at x 0.25, and a product beyond the int range ends at
// 2147483647. An activation takes the match counter's present value and moves it on, hence
// serial=1 with serials=2.
TEST(SCtrlHit, HitAndGetHitControllers) {
  // The attribute numbers are sums of bits: S is 1, C is 2, A is 4 and NA is 8, so "SA, NA" gives
  // 13 and "C, NA" gives 10. NotHitBy stores the complement within twelve bits: SCA is 7, and 4095
  // - 7 = 4088.
  const std::vector<Row> rows = {
      {"hitdef: damage x attackMul rounded half up", [](HitFixture& f) { f.p1->attackMul = 1.5f; }, "HitDef",
       "attr = S, NA\ndamage = 5, 5", "active=1 hitDamage=8 guardDamage=5 serial=1 serials=2", ""},
      {"hitdef: a damage of 1 keeps 1", [](HitFixture& f) { f.p1->attackMul = 0.25f; }, "HitDef",
       "attr = S, NA\ndamage = 1", "active=1 hitDamage=1 serial=1 serials=2", ""},
      {"hitdef: a damage of 0 stays 0", [](HitFixture& f) { f.p1->attackMul = 0.25f; }, "HitDef",
       "attr = S, NA\ndamage = 0", "active=1 serial=1 serials=2", ""},
      {"hitdef: a huge multiplier saturates", [](HitFixture& f) { f.p1->attackMul = 1.0e30f; }, "HitDef",
       "attr = S, NA\ndamage = 5", "active=1 hitDamage=2147483647 serial=1 serials=2", ""},
      {"hitdef: juggle points and a guard distance of -1 are kept",
       [](HitFixture& f) {
         // Both values are planted to show that they survive: the text carries air.juggle = 3, yet
         // juggle stays 7, and without guard.dist the distance stays 77.
         f.p1->hitDef.juggle = 7;
         f.p1->hitDef.guardDist = 77;
       },
       "HitDef", "attr = S, NA\nair.juggle = 3", "active=1 serial=1 serials=2", ""},
      {"hitdef: a given guard distance replaces it", [](HitFixture& f) { f.p1->hitDef.guardDist = 77; }, "HitDef",
       "attr = S, NA\nguard.dist = 50", "active=1 guardDist=50 serial=1 serials=2", ""},
      {"reversaldef clears the contact flag", [](HitFixture& f) { f.p1->hitDef.reversalContact = 1; },
       "ReversalDef", "reversal.attr = SCA, NA\nattr = S, NA",
       "active=1 reversalContact=0 reversalAttr=15 serial=1 serials=2", ""},
      {"hitby into set 1", NoState, "HitBy", "value = SA, NA\ntime = 5", "hitBy1=13,5", ""},
      {"hitby value2 into set 2", NoState, "HitBy", "value2 = C, NA\ntime = 3", "hitBy2=10,3", ""},
      {"nothitby stores the other bits", NoState, "NotHitBy", "value = SCA\ntime = 2", "hitBy1=4088,2", ""},
      {"hitoverride fills its slot", NoState, "HitOverride", "attr = SCA, AA\nslot = 3\nstateno = 800\ntime = 9",
       "override3=1,63,800,9,0", ""},
      {"hitoverride slot 8 warns and fills slot 0", NoState, "HitOverride", "attr = S, NA\nslot = 8\nforceair = 1",
       "override0=1,9,-1,1,1", "illegal override slot: 0 assumed"},
      {"hitoverride slot -1 warns too", NoState, "HitOverride", "attr = S, NA\nslot = -1",
       "override0=1,9,-1,1,0", "illegal override slot: 0 assumed"},
      {"movehitreset", [](HitFixture& f) { f.p1->moveContact = 2; }, "MoveHitReset", "", "moveContact=0", ""},
      {"attackdist", NoState, "AttackDist", "value = 90", "guardDist=90", ""},
      {"hitfallset: fall and both velocities", NoState, "HitFallSet", "value = 1\nvelocity = 2, -5",
       "fall=1 fallVel=2,-5", ""},
      {"hitfallset: -1 leaves the fall flag", [](HitFixture& f) { f.p1->getHit.fall = 1; }, "HitFallSet",
       "value = -1\nvelocity = 2", "fallVel=2,-4.5", ""},
      {"hitvelset: x given", [](HitFixture& f) {
         // The new x velocity is the sum of xVelAdd and xVel, 1 - 3.5 = -2.5. yVel is set too, to
         // show that it is not used while y is not given.
         f.p1->getHit.xVelAdd = 1;
         f.p1->getHit.xVel = -3.5f;
         f.p1->getHit.yVel = -6.0f;
       },
       "HitVelSet", "x = 1", "velX=-2.5", ""},
      {"hitvelset: y given", [](HitFixture& f) { f.p1->getHit.yVel = -6.0f; }, "HitVelSet", "x = 0\ny = 1",
       "velY=-6", ""},
      {"hitfalldamage: absolute, killing, then cleared",
       [](HitFixture& f) {
         // The defence multiplier of 2 must play no part: life falls from 1000 to 970, not to 940.
         f.p1->getHit.fallDamage = 30;
         f.p1->defenceMul = 2.0f;
       },
       "HitFallDamage", "", "fallDamage=0 life=970", ""},
      {"hitfallvel: facing times fall.xvel", [](HitFixture& f) {
         // Facing -1 turns the stored 3 into -3; the y velocity takes its stored -4.5 as it is.
         HitFixture::Stand(f.p1, 100.0f, -1);
         f.p1->getHit.fallXVel = 3.0f;
       },
       "HitFallVel", "", "velX=-3 velY=-4.5", ""},
      {"hitfallvel: an absent fall.xvel leaves vel x", [](HitFixture& f) { f.p1->vel[0] = 1.0f; }, "HitFallVel", "",
       "velY=-4.5", ""},
      {"hitadd: the counters and the combo", NoState, "HitAdd", "value = 3", "hits=3,3,3 combo1=3", ""},
      {"attackmulset", NoState, "AttackMulSet", "value = 2", "attackMul=2", ""},
      {"attackmulset takes any float", NoState, "AttackMulSet", "value = -1.5", "attackMul=-1.5", ""},
      {"defencemulset", NoState, "DefenceMulSet", "value = 2", "defenceMul=2", ""},
      {"defencemulset over a defence of 50", [](HitFixture& f) { f.p1->consts.v[kCnstDataDefence].i = 50; },
       "DefenceMulSet", "value = 2", "defenceMul=4", ""},
      {"defencemulset over a defence of 0", [](HitFixture& f) { f.p1->consts.v[kCnstDataDefence].i = 0; },
       "DefenceMulSet", "value = 2", "defenceMul=2", ""},
      {"defencemulset over a negative defence", [](HitFixture& f) { f.p1->consts.v[kCnstDataDefence].i = -10; },
       "DefenceMulSet", "value = 3", "defenceMul=3", ""},
  };
  // In the last rows the defence constant acts as a percentage: with 50, a value of 2 gives 2 x
  // 100 / 50 = 4. A constant of 0 or below is ignored, so nothing is divided by zero and the value
  // is stored as given.
  RunRows(rows);
}

// BindToTarget moves the player, then stores where the target lies from the new place. With p2 at
// x 130 facing left, pos 20, 0 puts p1 at 130 - 20 = 110 and stores 20, 0. At the head, p1 goes to
// 125, -90; from there p2 is 5 ahead and 90 below, hence the stored 5, 90.
TEST(SCtrlHit, TargetControllers) {
  // TargetBind cuts its offset to whole numbers, so 10.7 is stored as 10. Without a time it binds
  // for 1, the value that a time below -1 also falls back to.
  const std::vector<Row> rows = {
      {"targetbind binds the targets last hit by id 5 that do not guard", Targets, "TargetBind",
       "id = 5\ntime = 6\npos = 10.7, -3", "targets=[2:6,10,-3][3:0,0,0][4:0,0,0]", ""},
      {"targetbind with any id; no pos keeps the offsets", Targets, "TargetBind", "time = 4",
       "targets=[2:4,0,0][3:0,0,0][4:4,0,0]", ""},
      {"targetbind offsets saturate", Targets, "TargetBind", "id = 5\npos = 1.0e30, -1.0e30",
       "targets=[2:1,2147483647,-2147483648][3:0,0,0][4:0,0,0]", ""},
      {"targetbind below -1 warns and binds 1", Targets, "TargetBind", "time = -2\nid = 5",
       "targets=[2:1,0,0][3:0,0,0][4:0,0,0]", "set illegal target bindtime"},
      {"bindtotarget at the head, along the target's facing", Targets, "BindToTarget", "id = 5\ntime = 8\npos = 10, 0, H",
       "x=125 y=-90 targets=[2:8,5,90][3:0,0,0][4:0,0,0]", ""},
      {"bindtotarget binds only the first match", Targets, "BindToTarget", "time = 2\npos = 20, 0",
       "x=110 targets=[2:2,20,0][3:0,0,0][4:0,0,0]", ""},
      {"bindtotarget at the middle", Targets, "BindToTarget", "pos = 10, -4, M",
       "x=125 y=-64 targets=[2:1,5,64][3:0,0,0][4:0,0,0]", ""},
      {"targetstate takes the targets into the player's states", Targets, "TargetState", "value = 800\nid = 5",
       "p2.stateNo=800 p2.custom=1 p2.animSet=other", ""},
      {"targetstate to a negative state warns and enters 0",
       [](HitFixture& f) {
         // p2 has to start away from state 0, or entering state 0 would not show as a change.
         Targets(f);
         f.p2->stateNo = 5;
       },
       "TargetState", "value = -3\nid = 5", "p2.stateNo=0 p2.custom=1 p2.animSet=other",
       "attempted targetstate to negative"},
      {"targetpoweradd", Targets, "TargetPowerAdd", "value = 500\nid = 5", "p2.power=500 p4.power=500", ""},
      {"targetpoweradd clamps", Targets, "TargetPowerAdd", "value = 2147483647", "p2.power=3000 p4.power=3000", ""},
      {"targetlifeadd scales by the target's defence", [](HitFixture& f) {
         Targets(f);
         f.p2->defenceMul = 2.0f;
       },
       "TargetLifeAdd", "value = -30\nid = 5", "p2.life=940", ""},
      {"targetlifeadd absolute, without kill", Targets, "TargetLifeAdd",
       "value = -2147483647 - 1\nabsolute = 1\nkill = 0\nid = -1", "p2.life=1 p4.life=1", ""},
      {"targetvelset: x along the target's facing", Targets, "TargetVelSet", "x = 3\ny = -2\nid = 5",
       "p2.velX=-3 p2.velY=-2", ""},
      {"targetveladd: x only", [](HitFixture& f) {
         // The x part is added along the target's facing: 1 + 3 x -1 = -2. The y velocity is
         // planted to show that an absent y leaves it alone.
         Targets(f);
         f.p2->vel[0] = 1.0f;
         f.p2->vel[1] = 2.0f;
       },
       "TargetVelAdd", "x = 3\nid = 5", "p2.velX=-2", ""},
      {"targetfacing 1 turns targets facing away from the player", Targets, "TargetFacing", "value = 1",
       "p2.facing=1 p4.facing=1", ""},
      {"targetfacing -1 turns targets facing the same way", [](HitFixture& f) {
         // p4 now faces the same way as p1, so it is the one that must turn; p2 already faces the
         // other way.
         Targets(f);
         HitFixture::Stand(f.p4, 250.0f, 1);
       },
       "TargetFacing", "value = -1", "p4.facing=-1", ""},
      {"targetfacing 0 does nothing", Targets, "TargetFacing", "value = 0", "", ""},
      {"targetdrop keeps the first target last hit by no id", Targets, "TargetDrop", "", "targets=[4:0,0,0]", ""},
      {"targetdrop with an excluded id keeps every such target", Targets, "TargetDrop", "excludeid = 5\nkeepone = 0",
       "targets=[2:0,0,0][3:0,0,0]", ""},
      {"targetdrop with keepone keeps the first of them", Targets, "TargetDrop", "excludeid = 5\nkeepone = 1",
       "targets=[2:0,0,0]", ""},
  };
  // In the TargetDrop rows, entries whose last id equals excludeid are the ones that stay. Without
  // keys that id is -1 and one entry is kept, so p4 remains; with id 5, keepone decides between p2
  // alone and p2 with p3.
  RunRows(rows);
}

// A bind prints as time, facing factor, slot followed and three offsets, so 5,-1,1,3,-4,1 binds
// for 5 to the player in slot 1 with the facing reversed. Left out, the time is 1 and the rest are
// 0.
TEST(SCtrlHit, BindingControllers) {
  // Bad values are reported and replaced, and the bind still takes place; a missing parent or root
  // is reported and changes nothing. A parentId that does not fit is enough to make the parent
  // missing. The last row runs on p1, which is no helper, and is ignored without a warning.
  const std::vector<Row> rows = {
      {"bindtoparent", NoState, "BindToParent", "time = 5\nfacing = -1\npos = 3, -4, 1", "helper.bind=5,-1,1,3,-4,1",
       "", kHelper},
      {"bindtoroot", NoState, "BindToRoot", "pos = 2", "helper.bind=1,0,1,2,0,0", "", kHelper},
      {"bindtoparent facing 2 warns and binds with 1", NoState, "BindToParent", "facing = 2",
       "helper.bind=1,1,1,0,0,0", "bind's facing param not +/-1 or 0", kHelper},
      {"bindtoparent facing -2 warns and binds with -1", NoState, "BindToParent", "facing = -2",
       "helper.bind=1,-1,1,0,0,0", "bind's facing param not +/-1 or 0", kHelper},
      {"bindtoparent time -2 warns and binds 1", NoState, "BindToParent", "time = -2\nfacing = 1",
       "helper.bind=1,1,1,0,0,0", "illegal helper bindtime", kHelper},
      {"bindtoparent without a parent", [](HitFixture& f) { f.helper->parentId = -5; }, "BindToParent", "", "",
       "No parent for bindtoparent", kHelper},
      {"bindtoroot without a root", [](HitFixture& f) { f.helper->root = nullptr; }, "BindToRoot", "", "",
       "No root for bindtoroot", kHelper},
      {"a player that is no helper binds to nothing", NoState, "BindToRoot", "", "", ""},
  };
  RunRows(rows);
}

TEST(SCtrlHit, ProjectileGoesToTheRootsListWithTheRunnersAttack) {
  {
    // The helper runs the controller while p1 is its root, which tells the two roles apart: the
    // projectile lands in p1's list, but its damage uses the helper's multiplier, 5 x 1.5 = 7.5
    // rounded to 8.
    HitFixture f;
    SCtrlRec* c = f.Controller("Projectile", "projanim = 300\nprojid = 12\nattr = S, NP\ndamage = 5, 5\n");
    ASSERT_NE(c, nullptr);
    HitFixture::Enable(f.helper);
    f.helper->attackMul = 1.5f;
    EXPECT_EQ(HitFixture::Run(f.helper, c), 0);
    EXPECT_EQ(f.helper->projList->projectiles->used, 0);
    ASSERT_EQ(f.p1->projList->projectiles->used, 1);
    const ProjRec* r = ProjListAt(f.p1->projList, 0);
    EXPECT_EQ(r->id, 12);
    EXPECT_EQ(r->hitDef.hitDamage, 8);
    EXPECT_EQ(r->hitDef.guardDamage, 5);
    EXPECT_EQ(r->hitDef.serial, 1);
    EXPECT_EQ(gGame->activationSerial, 2);
    EXPECT_EQ(f.helper->ai.projId, 12);
    // Its animation plays from the list's sprites through the owner's queue.
    EXPECT_EQ(r->anim.animSet, f.character->anims);
    EXPECT_EQ(r->anim.archive, f.p1->projList->sprites);
    EXPECT_EQ(r->anim.queue, f.p1->anim->queue);
    EXPECT_EQ(AnimPlayerActionNo(const_cast<AnimPlayer*>(&r->anim)), 300);
  }
  {
    HitFixture f;
    SCtrlRec* c = f.Controller("Projectile", "projanim = 300\nattr = S, NP\n");
    ASSERT_NE(c, nullptr);
    // Seven has to stay above playerProjectileMax, or the loop would never meet a full list.
    for (int i = 0; i < 7; ++i) HitFixture::Run(f.p1, c);
    EXPECT_EQ(f.p1->projList->projectiles->used, gGame->playerProjectileMax);  // a full list takes no more
  }
  {
    HitFixture f;
    SCtrlRec* c = f.Controller("Projectile", "projanim = 300\nattr = S, NP\nafterimage.time = 10\n");
    ASSERT_NE(c, nullptr);
    AfterImagePoolFree(gGame->afterImagePool);  // the fixture reads no configuration: no trails
    // The new pool must be in place before the run, since the trail is taken from it.
    gGame->afterImagePool = AfterImagePoolCreate(2);
    HitFixture::Run(f.p1, c);
    const ProjRec* r = ProjListAt(f.p1->projList, 0);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->afterImage, nullptr);  // a block with after-image keys starts the projectile's own trail
    EXPECT_EQ(r->afterImage->active, 1);
    EXPECT_EQ(AfterImageCountActive(gGame->afterImagePool), 1);
  }
}

TEST(SCtrlHit, TwoHitDefsInOneTickTakeConsecutiveSerials) {
  HitFixture f;
  SCtrlRec* c = f.Controller("HitDef", "attr = S, NA\n");
  ASSERT_NE(c, nullptr);
  HitFixture::Run(f.p1, c);
  // Both players draw from one match counter. Comparing with the first serial keeps the test
  // independent of where the counter starts.
  const int32_t first = f.p1->hitDef.serial;
  HitFixture::Run(f.p2, c);
  EXPECT_EQ(f.p2->hitDef.serial, first + 1);
  EXPECT_EQ(gGame->activationSerial, first + 2);
}

TEST(SCtrlHit, TargetControllersLeaveAPlayerThatTookAGoneTargetsRecord) {
  HitFixture f;
  HitFixture::Enable(f.helper);
  f.helper->getHit.chainId = -1;
  // The entry has to be made before the id changes below: it then keeps the old id while its
  // pointer still leads to a live record.
  AddEntry(f.p2, f.helper);
  // The helper's record goes to a new helper: a new id.
  f.helper->id = gGame->nextPlayerId++;
  SCtrlRec* vel = f.Controller("TargetVelSet", "x = 4\ny = -3\n");
  SCtrlRec* state = f.Controller("TargetState", "value = 800\n");
  SCtrlRec* bind = f.Controller("BindToTarget", "pos = 10, 0\n");
  ASSERT_TRUE(vel && state && bind);
  // Each of the three would leave a mark if it accepted the stale entry: a velocity on the helper,
  // state 800 on the helper, or a new x for p2, who stands at 130.
  for (SCtrlRec* c : {vel, state, bind}) HitFixture::Run(f.p2, c);
  EXPECT_EQ(f.helper->vel[0], 0.0f);
  EXPECT_EQ(f.helper->stateNo, 0);
  EXPECT_EQ(f.helper->customStateSet, nullptr);
  EXPECT_EQ(f.p2->pos[0], 130.0f);
  // TargetDrop lets the gone entry go.
  SCtrlRec* drop = f.Controller("TargetDrop", "excludeid = -1\nkeepone = 0\n");
  ASSERT_NE(drop, nullptr);
  // The helper's last id is -1, which excludeid = -1 would otherwise keep, so it is the stale
  // player id that makes the entry go.
  HitFixture::Run(f.p2, drop);
  EXPECT_EQ(f.p2->targets->used, 0);
}

TEST(SCtrlHit, TargetControllersVisitEachMatchingTargetOnce) {
  // The parameter reads the target list too (numtarget is 3); the walk
  // that follows still visits each matching target once.
  HitFixture f;
  Targets(f);
  SCtrlRec* c = f.Controller("TargetVelAdd", "x = numtarget\n");
  ASSERT_NE(c, nullptr);
  HitFixture::Run(f.p1, c);
  // 3 along a facing of -1 is -3; a second visit would have made it -6.
  EXPECT_EQ(f.p2->vel[0], -3.0f);
  EXPECT_EQ(f.p4->vel[0], -3.0f);
  EXPECT_EQ(f.p3->vel[0], 0.0f);  // guarding
}

}  // namespace
