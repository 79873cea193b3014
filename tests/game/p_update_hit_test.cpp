// The collision and hit pass over fixture players: trades, pending damage,
// the kill and KO rules, juggling, hit and guard flags, reversals,
// projectiles against attacks, players and each other, pushing, target
// lists, the order of defenders, sparks and corner pushes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/explod.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/proj-list.h"
#include "game/sctrl-run.h"
#include "game/sctrl.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/snd-lib.h"
#include "support/hit-fixture.h"

namespace {

// A plain standing attack: 30 damage (5 guarded), guardable high or low.
const std::string kJab =
    "attr = S, NA\ndamage = 30, 5\nanimtype = Light\nguardflag = MA\npausetime = 8, 8\nsparkxy = -10, -76\n"
    "ground.type = High\nground.velocity = -4\nair.velocity = -2, -3\n";

// A default jab sends a standing defender to 5000 when it hits and to 150 when it is guarded.
constexpr int32_t kStateStandHit = 5000, kStateGuardStand = 150;

// One fixture at a time: each arrangement builds its own game state.
class HitPassTest : public ::testing::Test {
 protected:
  // The attacker's entry for the target, or null.
  static TargetEntry* Entry(PlayerRec* a, const PlayerRec* t) {
    // The array can have holes, so the walk covers the whole capacity and skips unused slots. The
    // match is by record pointer, not by targetId, so it also finds an entry whose target has
    // since changed its id.
    for (int32_t slot = 0; slot < a->targets->capacity; ++slot) {
      if (!a->targets->slots[slot].used) continue;
      TargetEntry* e = ArrayOf<TargetEntry>::At(a->targets, slot);
      if (e->target == t) return e;
    }
    return nullptr;
  }

  // Plants a target entry without a hit, which lets a test choose the juggle points and id. An id
  // other than t->id makes an entry whose target counts as gone. The ASSERT leaves only this
  // function when the add fails; the calling test runs on.
  static void AddEntry(PlayerRec* a, PlayerRec* t, int32_t juggleLeft, int32_t id) {
    TargetEntry e{};
    e.target = t;
    e.targetId = id;
    e.juggleLeft = juggleLeft;
    ASSERT_GE(ArrayAdd(a->targets, &e, t->id, 0), 0);
  }

  // True for a player in moveType 2 whose hit was not guarded. A player posed in moveType 2 before
  // the pass satisfies this without any new hit, so the flag tables check other fields instead.
  static bool WasHit(const PlayerRec* p) { return p->moveType == 2 && !p->getHit.guarded; }
};

// ---- Trades ----

struct TradeCase {
  const char* p1Priority;
  const char* p2Priority;
  bool p2Hit;  // p1's attack lands
  bool p1Hit;  // p2's attack lands
};

// The higher priority wins whatever the types: 5 Miss beats 4 Hit, and 3 Hit loses to 4 Miss. The
// type matters only at equal priority, where Hit against Hit lands both, Hit against Miss lands
// the Hit alone, and Miss against Miss or Dodge on either side lands nothing.
TEST_F(HitPassTest, TradesFollowPriorityAndType) {
  const TradeCase cases[] = {
      {"4, Hit", "4, Hit", true, true},    {"4, Hit", "4, Miss", true, false}, {"4, Miss", "4, Hit", false, true},
      {"4, Miss", "4, Miss", false, false}, {"4, Dodge", "4, Hit", false, false}, {"4, Hit", "4, Dodge", false, false},
      {"5, Miss", "4, Hit", true, false},   {"3, Hit", "4, Miss", false, true},
  };
  for (const TradeCase& c : cases) {
    SCOPED_TRACE(std::string(c.p1Priority) + " against " + c.p2Priority);
    HitFixture g;
    g.Attack(g.p1, kJab + "priority = " + c.p1Priority + "\n");
    g.Attack(g.p2, kJab + "priority = " + c.p2Priority + "\n");
    PlayerCollideAll();
    EXPECT_EQ(WasHit(g.p2), c.p2Hit);
    EXPECT_EQ(WasHit(g.p1), c.p1Hit);
    // moveContact is 2 after a hit that landed and stays 0 when the trade stopped the attack. A
    // guarded hit would give 1.
    EXPECT_EQ(g.p1->moveContact, c.p2Hit ? 2 : 0);
  }
}

// ---- Damage ----

TEST_F(HitPassTest, TwoHitsInOneTickWaitAsPendingDamageForTheNextUpdate) {
  HitFixture f;
  HitFixture::Enable(f.p3);
  HitFixture::Stand(f.p3, 110.0f, 1);
  f.Attack(f.p1, kJab);
  f.Attack(f.p3, "attr = S, NA\ndamage = 20\nground.type = High\n");
  PlayerCollideAll();
  // The pass only adds up damage, 30 + 20 = 50, and leaves life alone. The next PlayerUpdate takes
  // the sum off, 1000 to 950, and clears it so that it cannot be taken twice.
  EXPECT_EQ(f.p2->life, 1000);
  EXPECT_EQ(f.p2->getHit.damage, 50);
  EXPECT_EQ(f.p2->stateNo, kStateStandHit);
  EXPECT_EQ(f.p2->getHit.lastAttacker, f.p3);
  ++gGame->gameTick;
  PlayerUpdate(f.p2);
  EXPECT_EQ(f.p2->life, 950);
  EXPECT_EQ(f.p2->getHit.damage, 0);
}

struct KillCase {
  const char* name;
  int32_t life;
  int32_t alive;
  const char* keys;
  int32_t pending;
};

// The limit is applied when the hit is recorded, not when life is reduced. With kill 0 the pending
// damage stops at life - 1, so 50 against 10 life becomes 9; with kill on it stops at life, so it
// becomes 10. At 0 life the kill 0 limit must not turn into -1, which would heal the defender by
// one point.
TEST_F(HitPassTest, WithoutKillALiveDefenderKeepsOneLife) {
  const KillCase cases[] = {
      {"kill 0 leaves 1", 10, 1, "damage = 50\nkill = 0\n", 9},
      {"kill 1 takes all", 10, 1, "damage = 50\n", 10},  // a KO: the pending damage is the life
      {"a small hit", 100, 1, "damage = 50\nkill = 0\n", 50},
      {"no heal at 0 life (noko)", 0, 1, "damage = 50\nkill = 0\n", 0},
      {"damage 1 under a small defence multiplier", 100, 1, "damage = 1\n", 1},
  };
  for (const KillCase& c : cases) {
    SCOPED_TRACE(c.name);
    HitFixture g;
    g.p2->life = c.life;
    g.p2->alive = c.alive;
    // The row is picked by words in its name, so the name is part of the setup. 1 x 0.1 would
    // round down to nothing; the expected value of 1 shows that a positive damage never shrinks to
    // 0.
    if (std::string(c.name).find("small defence") != std::string::npos) g.p2->defenceMul = 0.1f;
    g.Attack(g.p1, std::string("attr = S, NA\nground.type = High\n") + c.keys);
    PlayerCollideAll();
    EXPECT_EQ(g.p2->getHit.damage, c.pending);
    ++gGame->gameTick;
    PlayerUpdate(g.p2);
    EXPECT_EQ(g.p2->life, c.life - c.pending);
  }
}

// The first hit has already filled the pending damage to the whole life, 1000. Limiting the
// second, kill 0 hit to life - 1 would pull the sum down to 999 and undo the KO, so the sum has to
// stay as it is. lastAttacker shows that the second hit did land.
TEST_F(HitPassTest, AKillZeroHitAfterAKoInTheSamePassLeavesTheKo) {
  HitFixture f;
  HitFixture::Enable(f.p3);
  HitFixture::Stand(f.p3, 110.0f, 1);
  f.Attack(f.p1, "attr = S, NA\ndamage = 2000\nground.type = High\n");
  f.Attack(f.p3, "attr = S, NA\ndamage = 10\nkill = 0\nground.type = High\n");
  PlayerCollideAll();
  EXPECT_EQ(f.p2->getHit.damage, 1000);
  EXPECT_EQ(f.p2->getHit.lastAttacker, f.p3);
}

TEST_F(HitPassTest, PendingDamageIsSummedInSixtyFourBits) {
  HitFixture f;
  HitFixture::Enable(f.p3);
  HitFixture::Stand(f.p3, 110.0f, 1);
  // Each heal is the lowest 32-bit value. Two of them make -4294967296, whose low 32 bits are 0,
  // so a 32-bit sum would lose the heal completely. The wide sum is clamped to INT32_MIN instead.
  const std::string heal = "attr = S, NA\ndamage = -2147483647 - 1\nground.type = High\n";
  f.Attack(f.p1, heal);
  f.Attack(f.p3, heal);
  PlayerCollideAll();
  EXPECT_EQ(f.p2->getHit.damage, INT32_MIN);
  ++gGame->gameTick;
  PlayerUpdate(f.p2);
  EXPECT_EQ(f.p2->life, 1000);  // a heal stops at the life's maximum
}

// The guard damage of 50 would take all 10 life, so the guard is given up: the defender goes to
// the hit state, the attacker gets the contact value of a hit, and the pending damage stops at 10.
// fall becomes 1 through the KO, as the attack has no fall key.
TEST_F(HitPassTest, AGuardedHitThatWouldKoIsAKoHitWithTheCheeseIcon) {
  HitFixture f;
  f.p2->guarding = 1;
  f.p2->life = 10;
  f.Attack(f.p1, "attr = S, NA\ndamage = 30, 50\nguardflag = MA\nground.type = High\n");
  PlayerCollideAll();
  EXPECT_EQ(f.p2->getHit.guarded, 0);
  EXPECT_EQ(f.p2->stateNo, kStateStandHit);
  EXPECT_EQ(f.p2->getHit.damage, 10);
  EXPECT_EQ(f.p2->getHit.fall, 1);
  EXPECT_EQ(gGame->winIcons[0][0], kIconCheese);
  EXPECT_EQ(f.p1->moveContact, 2);
}

// The second damage number applies, 5 and not 30, and the attacker's contact value is 1. The
// attacker still gets the full pause of 8 from pausetime, as it does on a hit.
TEST_F(HitPassTest, AGuardedHitTakesTheGuardDamage) {
  HitFixture f;
  f.p2->guarding = 1;
  f.Attack(f.p1, kJab);
  PlayerCollideAll();
  EXPECT_EQ(f.p2->getHit.guarded, 1);
  EXPECT_EQ(f.p2->stateNo, kStateGuardStand);
  EXPECT_EQ(f.p2->prevStateNo, 0);
  EXPECT_EQ(f.p2->getHit.damage, 5);
  EXPECT_EQ(f.p1->moveContact, 1);
  EXPECT_EQ(f.p1->hitPausePending, 8);
  EXPECT_EQ(gGame->winIcons[0][0], 0);  // nothing recorded
}

TEST_F(HitPassTest, AKoHitRecordsTheIconOfItsAttribute) {
  HitFixture f;
  // The slot starts at -1, a value no icon check here expects, so the test sees that the hit
  // itself wrote the icon.
  gGame->winIcons[0][0] = -1;
  f.Attack(f.p1, "attr = S, SA\ndamage = 2000\nground.type = High\n");
  PlayerCollideAll();
  EXPECT_EQ(gGame->winIcons[0][0], kIconSpecial);
  EXPECT_EQ(f.p2->getHit.damage, 1000);
}

// ---- Juggling ----

TEST_F(HitPassTest, JugglePointsRefuseTheSecondFallingHit) {
  HitFixture f;
  AddEntry(f.p1, f.p2, 15, f.p2->id);
  const std::string falling = kJab + "fall = 1\n";
  f.Attack(f.p1, falling);
  f.p1->hitDef.juggle = 10;
  PlayerCollideAll();
  ASSERT_TRUE(WasHit(f.p2));
  EXPECT_EQ(Entry(f.p1, f.p2)->juggleLeft, 5);
  EXPECT_EQ(f.p1->hitDef.juggle, 0);  // later hits of this activation cost nothing
  const int32_t pending = f.p2->getHit.damage;
  f.Attack(f.p1, falling);
  // The first hit set the cost to 0, so it has to be set again for the second activation to be
  // charged at all.
  f.p1->hitDef.juggle = 10;
  PlayerCollideAll();
  EXPECT_EQ(f.p2->getHit.damage, pending);
  EXPECT_EQ(Entry(f.p1, f.p2)->juggleLeft, 5);
}

// One attack hits two defenders in the same pass, and each has its own entry. p2 had one before
// the hit and pays 10 of its 15 points; p4 gets its entry from this hit and starts at the full 15.
// The cost must therefore not be zeroed between the two defenders in a way that spares p2.
TEST_F(HitPassTest, JuggleCostsArePerAttackerAndDefender) {
  HitFixture f;
  HitFixture::Enable(f.p4);
  HitFixture::Stand(f.p4, 160.0f, -1);
  AddEntry(f.p1, f.p2, 15, f.p2->id);
  f.Attack(f.p1, kJab + "fall = 1\n", 210);
  f.p1->hitDef.juggle = 10;
  PlayerCollideAll();
  ASSERT_TRUE(WasHit(f.p2));
  ASSERT_TRUE(WasHit(f.p4));
  EXPECT_EQ(Entry(f.p1, f.p2)->juggleLeft, 5);
  EXPECT_EQ(Entry(f.p1, f.p4)->juggleLeft, 15);  // a new target costs nothing yet
}

// ---- Hit flags and guard flags ----

enum class Pose { Stand, Crouch, Air, Lying, Falling, BeingHit, BeingHitGuarding };

// Changes only the fields that the flag checks read, on a fixture player that already stands.
// Falling is told from BeingHit by stateType 3 and the fall mark, and from Air by moveType 2. Only
// Air also lifts the player, where a negative y is upward.
void PoseSet(PlayerRec* p, Pose pose) {
  switch (pose) {
    case Pose::Stand: break;
    case Pose::Crouch: p->stateType = 2; break;
    case Pose::Air:
      p->stateType = 3;
      p->pos[1] = -20.0f;
      break;
    case Pose::Lying: p->stateType = 4; break;
    case Pose::Falling:
      p->stateType = 3;
      p->moveType = 2;
      p->getHit.fall = 1;
      break;
    case Pose::BeingHit: p->moveType = 2; break;
    case Pose::BeingHitGuarding:
      p->moveType = 2;
      p->guarding = 1;
      break;
  }
}

struct FlagCase {
  const char* hitflag;
  Pose pose;
  bool hits;
};

// A letter must match the stance: M covers standing but not air, and D is needed for lying. A
// falling defender needs F, so MA misses it although it is in the air. A minus refuses a defender
// that is already being hit; a plus demands one, and one that is not guarding.
TEST_F(HitPassTest, HitFlagsTable) {
  const FlagCase cases[] = {
      {"H", Pose::Stand, true},      {"H", Pose::Crouch, false},    {"L", Pose::Crouch, true},
      {"L", Pose::Stand, false},     {"A", Pose::Air, true},        {"MA", Pose::Air, true},
      {"M", Pose::Air, false},       {"D", Pose::Lying, true},      {"MAF", Pose::Lying, false},
      {"MAF", Pose::Falling, true},  {"MA", Pose::Falling, false},  {"MAF", Pose::BeingHit, true},
      {"MAF-", Pose::BeingHit, false}, {"MAF-", Pose::Stand, true}, {"MAF+", Pose::Stand, false},
      {"MAF+", Pose::BeingHit, true}, {"MAF+", Pose::BeingHitGuarding, false},
      {"MAF", Pose::BeingHitGuarding, true},
  };
  for (const FlagCase& c : cases) {
    SCOPED_TRACE(std::string(c.hitflag) + " pose " + std::to_string(static_cast<int>(c.pose)));
    HitFixture g;
    PoseSet(g.p2, c.pose);
    g.Attack(g.p1, "attr = S, NA\ndamage = 30\nground.type = High\nhitflag = " + std::string(c.hitflag) + "\n");
    PlayerCollideAll();
    // The result is read from lastAttacker because several poses already have moveType 2 before
    // the pass, which would make WasHit true without a hit.
    EXPECT_EQ(g.p2->getHit.lastAttacker == g.p1, c.hits);
  }
}

struct GuardCase {
  const char* guardflag;
  Pose pose;
  bool unguardable;
  int32_t state;  // after the hit: 150-154 guarded, else the get-hit state
};

// Every row has a guarding defender and a hitflag that reaches all the poses, so only guardflag,
// the pose and the unguardable flag decide. H alone fails against a crouch and L alone against a
// stand. As with hitflag, a plus demands a defender already being hit and a minus refuses one: MA+
// fails on a fresh stand and MA- on BeingHitGuarding.
TEST_F(HitPassTest, GuardFlagsTable) {
  const GuardCase cases[] = {
      {"H", Pose::Stand, false, 150},  {"L", Pose::Stand, false, 5000}, {"L", Pose::Crouch, false, 152},
      {"H", Pose::Crouch, false, 5010}, {"A", Pose::Air, false, 154},  {"MA", Pose::Stand, true, 5000},
      // A lying defender never guards: it takes the hit.
      {"MAD", Pose::Lying, false, 5080}, {"MA+", Pose::Stand, false, 5000},
      {"MA", Pose::BeingHitGuarding, false, 150}, {"MA-", Pose::BeingHitGuarding, false, 5000},
  };
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(std::string(c.guardflag) + " pose " + std::to_string(static_cast<int>(c.pose)));
    HitFixture g;
    PoseSet(g.p2, c.pose);
    g.p2->guarding = 1;
    // The flag sits on the attacker, not on the defender who would guard.
    g.p1->assertFlags[7] = c.unguardable ? 1 : 0;
    g.Attack(g.p1, "attr = S, NA\ndamage = 30, 5\nground.type = High\nhitflag = MAFD\nguardflag = " +
                       std::string(c.guardflag) + "\n");
    PlayerCollideAll();
    EXPECT_EQ(g.p2->stateNo, c.state);
    // Standing, crouching and air guards start in 150, 152 and 154, so the state range alone tells
    // a guarded row from one that expects a get-hit state.
    EXPECT_EQ(g.p2->getHit.guarded, c.state >= 150 && c.state <= 154 ? 1 : 0);
  }
}

// The jab's guardflag MA would allow a standing guard, but the flag only permits guarding; the
// defender has to be guarding as well.
TEST_F(HitPassTest, NotGuardingMeansNoGuard) {
  HitFixture f;
  f.Attack(f.p1, kJab);
  PlayerCollideAll();
  EXPECT_EQ(f.p2->stateNo, kStateStandHit);
}

// ---- Reactions ----

TEST_F(HitPassTest, AHighHitFromTheFrontStaysHighAndFromBehindBecomesLow) {
  {
    HitFixture f;
    f.Attack(f.p1, kJab);
    PlayerCollideAll();
    EXPECT_EQ(f.p2->getHit.groundType, 1);
  }
  HitFixture g;
  // Both players now face right. The high type, 1, becomes low, 2, for the ground and the air
  // reaction alike, although the attack still says High.
  HitFixture::Stand(g.p2, 130.0f, 1);  // its back to the attacker
  g.Attack(g.p1, kJab);
  PlayerCollideAll();
  EXPECT_EQ(g.p2->getHit.groundType, 2);
  EXPECT_EQ(g.p2->getHit.airType, 2);
}

// Follows the attack's keys into the defender's get-hit record: id 7 becomes chainId, the hit and
// slide times are copied, and the second pausetime number becomes the shake time. The attack has
// no vertical acceleration key, so yAccel shows the value used when none is given.
TEST_F(HitPassTest, AGroundHitSetsTheGetHitValues) {
  HitFixture f;
  f.p2->pauseMoveTime = 3;
  f.Attack(f.p1, kJab + "id = 7\nground.hittime = 12\nground.slidetime = 6\n");
  PlayerCollideAll();
  const GetHitVars& g = f.p2->getHit;
  EXPECT_EQ(g.chainId, 7);
  // The two bits are the attack's "S, NA": one for the stance and one for the attack class. The
  // hit overrides further down are matched against the same pair.
  EXPECT_EQ(g.lastAttr, 0x001 | 0x008);
  EXPECT_EQ(g.lastHitSerials[1], f.p1->hitDef.serial);
  EXPECT_FLOAT_EQ(g.xVel, 4.0f);  // pushed away: -dir x ground.velocity
  EXPECT_EQ(g.hitTime, 12);
  EXPECT_EQ(g.slideTime, 6);
  EXPECT_EQ(g.hitShakeTime, 8);
  EXPECT_EQ(g.hitCount, 1);
  EXPECT_EQ(f.p2->ctrl, 0);
  EXPECT_EQ(f.p2->moveType, 2);
  EXPECT_EQ(f.p2->prevStateNo, 0);
  EXPECT_FLOAT_EQ(g.yAccel, 0.35f);
  EXPECT_EQ(f.p1->hitPausePending, 8);
  EXPECT_EQ(f.p1->hitCount, 1);
  EXPECT_EQ(gGame->combo[1].hits, 1);
  EXPECT_EQ(f.p1->lastHitTick, gGame->gameTick);
}

// down.velocity gives x alone and air.velocity gives its y as n, so the attack holds no number for
// y. The defender's own -2 is kept, while x is still turned by the facing, from 3 to -3.
TEST_F(HitPassTest, DownVelocityWithOnlyXKeepsTheDefendersYVelocity) {
  HitFixture f;
  PoseSet(f.p2, Pose::Lying);
  f.p2->vel[1] = -2.0f;
  f.Attack(f.p1, "attr = S, NA\nground.type = High\nhitflag = MAFD\nair.velocity = -1, n\ndown.velocity = 3\n");
  PlayerCollideAll();
  EXPECT_EQ(f.p2->stateNo, 5080);
  EXPECT_FLOAT_EQ(f.p2->getHit.xVel, -3.0f);
  EXPECT_FLOAT_EQ(f.p2->getHit.yVel, -2.0f);
  EXPECT_FLOAT_EQ(f.p2->getHit.yOff, 15.0f);
}

// ground.type N leaves a standing defender with no reaction to play. The hit is then dropped as a
// whole, so damage and the attacker's contact value stay 0 as well.
TEST_F(HitPassTest, AHitWithoutAReactionForTheDefenderTakesNoEffect) {
  HitFixture f;
  f.Attack(f.p1, "attr = S, NA\ndamage = 30\nground.type = N\n");
  PlayerCollideAll();
  EXPECT_EQ(f.p2->moveType, 0);
  EXPECT_EQ(f.p2->getHit.damage, 0);
  EXPECT_EQ(f.p1->moveContact, 0);
}

// The two throw classes, NT and HT, give the attacker and the defender the same immune time. A
// normal attack and a projectile attribute leave both at 0, so the attribute decides and not the
// hit.
TEST_F(HitPassTest, ThrowAttributesMakeBothImmune) {
  struct Case {
    const char* attr;
    int32_t immune;
  };
  for (const Case& c : {Case{"S, NT", 9}, Case{"S, HT", 9}, Case{"S, NA", 0}, Case{"S, SP", 0}}) {
    SCOPED_TRACE(c.attr);
    HitFixture g;
    g.Attack(g.p1, std::string("attr = ") + c.attr + "\nhitonce = 0\nground.type = High\npausetime = 8, 8\n");
    PlayerCollideAll();
    EXPECT_EQ(g.p1->getHit.immuneTime, c.immune);
    EXPECT_EQ(g.p2->getHit.immuneTime, c.immune);
  }
}

// A hit with p2stateno makes the defender run on the attacker's state set and command list, with
// control taken away. From snap = 20, 5, 0, 6 the first two numbers become the bind offset and the
// fourth the bind time.
TEST_F(HitPassTest, P2StateNoTakesTheDefenderIntoTheAttackersStatesAtTheSnap) {
  {
    HitFixture f;
    f.Attack(f.p1, kJab + "p2stateno = 800\nsnap = 20, 5, 0, 6\n");
    PlayerCollideAll();
    EXPECT_EQ(f.p2->stateNo, 800);
    EXPECT_EQ(f.p2->customStateSet, f.p1->stateSet);
    EXPECT_EQ(f.p2->customStateOwner, 1);
    EXPECT_EQ(f.p2->cmdList, f.p1->cmdList);
    EXPECT_EQ(f.p2->ctrl, 0);
    const TargetEntry* e = Entry(f.p1, f.p2);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->bindTime, 6);
    EXPECT_EQ(e->bindOffset[0], 20);
    EXPECT_EQ(e->bindOffset[1], 5);
  }
  // Without a snap the offsets are 0, not the "not given" mark.
  HitFixture g;
  g.Attack(g.p1, kJab + "p2stateno = 800\n");
  PlayerCollideAll();
  EXPECT_EQ(Entry(g.p1, g.p2)->bindOffset[0], 0);
  EXPECT_EQ(Entry(g.p1, g.p2)->bindOffset[1], 0);
}

// A matching override sends the defender to its own state 800 and skips the usual reaction, so no
// target entry is made. The damage is also not cut to the life left: 30 stays pending against 10
// life. The attacker still counts it as a hit, and the attack's attribute still records icon 0
// over the -1.
TEST_F(HitPassTest, HitOverridesTakeTheHitOrDropIt) {
  {
    HitFixture f;
    HitOverride& o = f.p2->getHit.overrides[2];
    o = HitOverride{1, 0x001 | 0x008, 800, 5, 0};
    f.p2->life = 10;  // no KO flag, but the damage stays and the KO is recorded
    gGame->winIcons[0][0] = -1;
    f.Attack(f.p1, kJab);
    PlayerCollideAll();
    EXPECT_EQ(f.p2->getHit.damage, 30);
    EXPECT_EQ(f.p2->getHit.fall, 0);
    EXPECT_EQ(gGame->winIcons[0][0], 0);
    EXPECT_EQ(f.p2->stateNo, 800);
    EXPECT_EQ(Entry(f.p1, f.p2), nullptr);
    EXPECT_EQ(f.p1->moveContact, 2);
  }
  // A hit that would move the attacker is dropped whole.
  HitFixture g;
  g.p2->getHit.overrides[0] = HitOverride{1, 0x001 | 0x008, 800, 5, 0};
  g.p2->life = 10;
  gGame->winIcons[0][0] = -1;
  // p1stateno is the only change in the attack. It makes this hit one that would move the
  // attacker, and that takes it from the override's path to being dropped with no damage, state
  // change or contact.
  g.Attack(g.p1, kJab + "p1stateno = 810\n");
  PlayerCollideAll();
  EXPECT_EQ(gGame->winIcons[0][0], -1);  // a dropped hit records no KO
  EXPECT_EQ(g.p2->getHit.damage, 0);
  EXPECT_EQ(g.p2->stateNo, 0);
  EXPECT_EQ(g.p1->moveContact, 0);
  EXPECT_EQ(g.p1->stateNo, 0);
}

// ---- Reversals ----

TEST_F(HitPassTest, AReversalCatchesAMatchingAttack) {
  HitFixture f;
  f.Attack(f.p1, kJab);
  SCtrlRec* rev = f.Controller("ReversalDef", "reversal.attr = SCA, NA\npausetime = 6, 9\np1stateno = 810\n"
                                              "p2stateno = 800\nground.type = High\ndamage = 40\n");
  ASSERT_NE(rev, nullptr);
  // The reversal goes through Run and not through Attack, so the test sets the attacking moveType
  // and the action itself for p2 to take part in the pass.
  f.p2->moveType = 1;
  HitFixture::Run(f.p2, rev);
  PlayerActionSet(f.p2, 200);
  // A narrowed mask is set beforehand so that the later 4095, all twelve bits open, proves that
  // being caught resets it.
  f.p1->getHit.hitBy1 = 7;
  PlayerCollideAll();
  // The attacker is caught: its attack is spent and it plays the reverser's
  // state; a reversal deals no damage of its own.
  EXPECT_EQ(f.p1->moveContact, 4);
  EXPECT_EQ(f.p1->hitDef.active, 0);
  EXPECT_EQ(f.p1->stateNo, 800);
  EXPECT_EQ(f.p1->customStateOwner, 2);
  EXPECT_EQ(f.p1->ctrl, 0);
  EXPECT_EQ(f.p1->getHit.damage, 0);
  EXPECT_EQ(f.p1->getHit.hitBy1, 4095);
  EXPECT_EQ(f.p1->hitPausePending, 9);
  EXPECT_EQ(f.p1->getHit.immuneTime, 6);
  EXPECT_EQ(f.p2->moveContact, 2);
  EXPECT_EQ(f.p2->stateNo, 810);
  EXPECT_EQ(f.p2->hitPausePending, 6);
  EXPECT_NE(Entry(f.p2, f.p1), nullptr);
  EXPECT_FALSE(WasHit(f.p2));
  const ExplodCallLog& log = ExplodCallLogGet();
  ASSERT_EQ(log.sparkCount, 1);
  EXPECT_EQ(log.sparks[0].playerId, f.p2->id);
  EXPECT_EQ(log.sparks[0].flip, 0);  // the attacker faces right
}

TEST_F(HitPassTest, AReversalOfAnotherAttributeLetsTheAttackThrough) {
  HitFixture f;
  f.Attack(f.p1, kJab);
  // reversal.attr accepts SA, while the jab is NA. With no match the jab is treated as against any
  // other defender and hits p2.
  SCtrlRec* rev = f.Controller("ReversalDef", "reversal.attr = SCA, SA\nground.type = High\n");
  ASSERT_NE(rev, nullptr);
  f.p2->moveType = 1;
  HitFixture::Run(f.p2, rev);
  PlayerActionSet(f.p2, 200);
  PlayerCollideAll();
  EXPECT_TRUE(WasHit(f.p2));
  EXPECT_EQ(f.p1->moveContact, 2);
}

// ---- Projectiles ----

class ProjectileTest : public HitPassTest {
 protected:
  // A projectile of owner at x, flying in its facing.
  ProjRec* Launch(HitFixture& g, PlayerRec* owner, float x, const std::string& keys) {
    SCtrlRec* c = g.Controller("Projectile", "projanim = 300\n" + keys);
    if (!c) return nullptr;
    HitFixture::Run(owner, c);
    ProjRec* last = nullptr;
    for (int32_t slot = 0; slot < owner->projList->projectiles->capacity; ++slot) {
      ProjRec* r = ProjListAt(owner->projList, slot);
      if (r && r->pos[0] == owner->pos[0]) last = r;
    }
    if (last) {
      last->pos[0] = x;
      last->pos[1] = -50.0f;
    }
    return last;
  }
};

// Both projectiles lie in the attack's reach, but meeting the first one spends the attack, so the
// second keeps its hit and flies on. Each starts with one hit, so a sum of 1 means that exactly
// one was lost. Meeting a projectile also moves the attacker to its p1stateno.
TEST_F(ProjectileTest, AnAttackMeetsOneProjectileWithOneHitAndOneSound) {
  HitFixture f;
  HitFixture::Stand(f.p2, 200.0f, -1);  // out of the attack's reach
  ProjRec* a = Launch(f, f.p2, 125.0f, "attr = S, NP\nhitsound = S0, 0\n");
  ProjRec* b = Launch(f, f.p2, 130.0f, "attr = S, NP\nhitsound = S0, 0\n");
  ASSERT_TRUE(a && b);
  f.Attack(f.p1, kJab + "hitflag = MAFP\np1stateno = 810\n");
  const int before = f.sound.fake.Count("voice_start");
  PlayerCollideAll();
  EXPECT_EQ(f.p1->hitDef.active, 0);
  EXPECT_EQ(f.p1->stateNo, 810);
  EXPECT_EQ(a->hits + b->hits, 1);
  EXPECT_EQ(a->state, kProjRemoving);
  EXPECT_EQ(b->state, kProjFlying);
  EXPECT_EQ(f.sound.fake.Count("voice_start") - before, 1);
}

// Without P in hitflag the projectile is passed over and costs the attack nothing, so the same jab
// still reaches p2 behind it.
TEST_F(ProjectileTest, AnAttackWithoutPLeavesProjectilesAlone) {
  HitFixture f;
  ProjRec* a = Launch(f, f.p2, 125.0f, "attr = S, NP\n");
  ASSERT_NE(a, nullptr);
  f.Attack(f.p1, kJab);
  PlayerCollideAll();
  EXPECT_EQ(a->hits, 1);
  EXPECT_TRUE(WasHit(f.p2));
}

TEST_F(ProjectileTest, AProjectileHitsAPlayerAndGoesToItsHitState) {
  HitFixture f;
  ProjRec* r = Launch(f, f.p1, 130.0f, "attr = S, NP\ndamage = 25\nprojid = 6\npausetime = 4, 4\n");
  ASSERT_NE(r, nullptr);
  PlayerCollideAll();
  EXPECT_TRUE(WasHit(f.p2));
  EXPECT_EQ(f.p2->getHit.damage, 25);
  // 511 is 4095 without its top three bits, 0xFFF down to 0x1FF, so the mask no longer lets in the
  // class that has just hit.
  EXPECT_EQ(f.p2->getHit.hitBy2, 511);
  EXPECT_EQ(f.p1->projContactKind, 2);
  EXPECT_EQ(f.p1->projContactId, 6);
  EXPECT_EQ(f.p1->moveHitCount, 1);
  EXPECT_EQ(r->hits, 0);
  EXPECT_EQ(r->state, kProjHit);
  EXPECT_EQ(r->hold, 0);  // its last hit: no pause before it goes
  const ExplodCallLog& log = ExplodCallLogGet();
  ASSERT_EQ(log.sparkCount, 1);
  EXPECT_EQ(log.sparks[0].x, 130);  // at the projectile (sparkxy 0, 0)
  EXPECT_EQ(log.sparks[0].y, 190 - 50);
}

// With projhits = 2 the guarded contact uses one hit and leaves one, so the projectile keeps
// flying. It then holds for the 4 ticks of pausetime and waits 7, from projmisstime, before it can
// meet something again.
TEST_F(ProjectileTest, AGuardedProjectileAndOneWithHitsLeft) {
  HitFixture f;
  f.p2->guarding = 1;
  ProjRec* r = Launch(f, f.p1, 130.0f, "attr = S, NP\ndamage = 25, 4\nguardflag = MA\nprojhits = 2\n"
                                       "pausetime = 4, 4\nprojmisstime = 7\n");
  ASSERT_NE(r, nullptr);
  PlayerCollideAll();
  EXPECT_EQ(f.p2->getHit.guarded, 1);
  EXPECT_EQ(f.p2->getHit.damage, 4);
  EXPECT_EQ(f.p1->projContactKind, 1);
  EXPECT_EQ(f.p2->getHit.hitBy2, 4095);  // only a hit closes the mask
  EXPECT_EQ(r->hits, 1);
  EXPECT_EQ(r->state, kProjFlying);
  EXPECT_EQ(r->hold, 4);
  EXPECT_EQ(r->missTimer, 7);
}

// Both projectiles overlap p2 in one pass. The first in the list uses its only hit and p2 takes
// 25; the second must not add to that, and it keeps its hit for a later tick.
TEST_F(ProjectileTest, AfterAProjectileHitNoOtherProjectileHitsThisTick) {
  HitFixture f;
  ProjRec* a = Launch(f, f.p1, 128.0f, "attr = S, NP\ndamage = 25\n");
  ProjRec* b = Launch(f, f.p1, 132.0f, "attr = S, NP\ndamage = 25\n");
  ASSERT_TRUE(a && b);
  PlayerCollideAll();
  EXPECT_EQ(f.p2->getHit.damage, 25);
  EXPECT_EQ(a->state, kProjHit);
  EXPECT_EQ(b->state, kProjFlying);
  EXPECT_EQ(b->hits, 1);
}

// The entry has 5 points left and the projectile costs 10, so the first pass refuses it and it
// keeps its hit. The second pass uses the same projectile and entry; only the owner's flag has
// changed, which shows that the refusal came from the juggle check.
TEST_F(ProjectileTest, JugglePointsRefuseAProjectile) {
  HitFixture f;
  AddEntry(f.p1, f.p2, 5, f.p2->id);
  ProjRec* r = Launch(f, f.p1, 130.0f, "attr = S, NP\ndamage = 25\n");
  ASSERT_NE(r, nullptr);
  r->hitDef.juggle = 10;
  PlayerCollideAll();
  EXPECT_EQ(f.p2->getHit.damage, 0);
  EXPECT_EQ(r->hits, 1);
  f.p1->assertFlags[5] = 1;  // nojugglecheck
  PlayerCollideAll();
  EXPECT_EQ(f.p2->getHit.damage, 25);
}

struct ClashCase {
  int32_t priority1, priority2;
  int32_t hits1, hits2;
  int32_t wantHits1, wantHits2;
  int32_t wantPriority1, wantPriority2;
};

// At equal priority both lose a hit and a point. Otherwise only the weaker loses a hit and only
// the stronger loses a point: 5 against 3 leaves hits 2 and 1 and priorities 4 and 3. At INT32_MIN
// the subtraction must be skipped, as it would overflow.
TEST_F(ProjectileTest, ProjectilesClash) {
  const ClashCase cases[] = {
      {3, 3, 2, 2, 1, 1, 2, 2},  // each loses a hit and a priority point
      {5, 3, 2, 2, 2, 1, 4, 3},
      {3, 5, 2, 2, 1, 2, 3, 4},
      {3, 3, 1, 1, 0, 0, 2, 2},  // both cancelled
      {INT32_MIN, INT32_MIN, 2, 2, 1, 1, INT32_MIN, INT32_MIN},  // the lowest priority stays lowest
  };
  for (const ClashCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.priority1) + " against " + std::to_string(c.priority2));
    HitFixture g;
    // The players stand far from the middle, so the two projectiles meet each other and no player.
    HitFixture::Stand(g.p1, 20.0f, 1);
    HitFixture::Stand(g.p2, 290.0f, -1);
    ProjRec* a = Launch(g, g.p1, 150.0f, "attr = S, NP\nprojmisstime = 3\n");
    ProjRec* b = Launch(g, g.p2, 160.0f, "attr = S, NP\nprojmisstime = 3\n");
    ASSERT_TRUE(a && b);
    a->priority = c.priority1;
    b->priority = c.priority2;
    a->hits = c.hits1;
    b->hits = c.hits2;
    PlayerCollideAll();
    EXPECT_EQ(a->hits, c.wantHits1);
    EXPECT_EQ(b->hits, c.wantHits2);
    EXPECT_EQ(a->priority, c.wantPriority1);
    EXPECT_EQ(b->priority, c.wantPriority2);
    EXPECT_EQ(a->state, c.wantHits1 == 0 ? kProjCancelled : kProjFlying);
    EXPECT_EQ(b->state, c.wantHits2 == 0 ? kProjCancelled : kProjFlying);
    EXPECT_EQ(g.p1->projContactKind, c.wantHits1 == 0 ? 3 : 0);
    // Only a projectile that lost a hit and still has one left is made to wait, for the 3 of its
    // projmisstime. The contact kind 3 above is kept for a projectile that was cancelled.
    if (c.wantHits1 > 0 && c.wantHits1 < c.hits1) {
      EXPECT_EQ(a->hold, 3);
    }
  }
}

// ---- Push ----

struct PushCase {
  const char* name;
  float x1, x2;
  float want1, want2;
};

// Each player moves by half the overlap of the two fronts, 32 minus the distance, plus half of
// what the distance lacks to 10. For 100 and 106 that is 13 + 2 = 15 each, giving 85 and 121; for
// equal x it is 16 + 5 = 21. At 20 and 24 each moves 17, and the left player is stopped at 15
// instead of 3 without the other one being moved further.
TEST_F(HitPassTest, PushSpreadsOverlappingPlayers) {
  // Widths: 16 in front of each; the distance is measured before spreading.
  const PushCase cases[] = {
      {"equal x: the earlier player goes left", 100.0f, 100.0f, 79.0f, 121.0f},
      {"closer than 10", 100.0f, 106.0f, 85.0f, 121.0f},
      {"overlapping", 100.0f, 115.0f, 91.5f, 123.5f},
      {"apart", 100.0f, 140.0f, 100.0f, 140.0f},
      {"clamped at the screen's left edge", 20.0f, 24.0f, 15.0f, 41.0f},
  };
  for (const PushCase& c : cases) {
    SCOPED_TRACE(c.name);
    HitFixture g;
    HitFixture::Stand(g.p1, c.x1, 1);
    HitFixture::Stand(g.p2, c.x2, -1);
    PlayerCollideAll();
    EXPECT_FLOAT_EQ(g.p1->pos[0], c.want1);
    EXPECT_FLOAT_EQ(g.p2->pos[0], c.want2);
  }
}

// p1 and p3 share a spot and a side, so neither moves; p2 is put far off so that it cannot push
// them. In the second half one player with playerPush 0 is enough to stop the push for both.
TEST_F(HitPassTest, NoPushWithinASideOrWithoutPlayerPush) {
  {
    HitFixture f;
    HitFixture::Enable(f.p3);
    HitFixture::Stand(f.p3, 100.0f, 1);
    HitFixture::Stand(f.p2, 250.0f, -1);
    PlayerCollideAll();
    EXPECT_FLOAT_EQ(f.p1->pos[0], 100.0f);
    EXPECT_FLOAT_EQ(f.p3->pos[0], 100.0f);
  }
  HitFixture g;
  HitFixture::Stand(g.p2, 105.0f, -1);
  g.p2->playerPush = 0;
  PlayerCollideAll();
  EXPECT_FLOAT_EQ(g.p1->pos[0], 100.0f);
  EXPECT_FLOAT_EQ(g.p2->pos[0], 105.0f);
}

// ---- Targets ----

TEST_F(HitPassTest, AFullTargetListDropsANewTargetsHit) {
  {
    HitFixture f;
    HitFixture::Enable(f.p4);
    HitFixture::Stand(f.p4, 300.0f, -1);
    for (int i = 0; i < 8; ++i) AddEntry(f.p1, f.p4, 15, f.p4->id);
    f.p2->life = 10;
    gGame->winIcons[0][0] = -1;
    f.Attack(f.p1, kJab);
    PlayerCollideAll();
    EXPECT_FALSE(WasHit(f.p2));
    EXPECT_EQ(gGame->winIcons[0][0], -1);  // a dropped hit records no KO
    EXPECT_EQ(f.p1->moveContact, 0);
    EXPECT_EQ(f.p1->targets->used, 8);
  }
  // Entries whose target is gone make room.
  HitFixture g;
  // The ids do not match p4's, so all eight entries count as gone. They are cleared before the new
  // target is added, which leaves p2's as the only entry.
  for (int i = 0; i < 8; ++i) AddEntry(g.p1, g.p4, 15, g.p4->id + 100);
  g.Attack(g.p1, kJab);
  PlayerCollideAll();
  EXPECT_TRUE(WasHit(g.p2));
  EXPECT_EQ(g.p1->targets->used, 1);
}

// Both entries are marked as bound, but only p4 is dropped. As p4 runs on p1's states, it is
// released: it goes to 5050, gets its own states back and has its command table cleared. p2 keeps
// both its entry and its state.
TEST_F(HitPassTest, TargetsDropKeepsTheExceptedTargetAndReleasesHeldOnes) {
  HitFixture f;
  HitFixture::Enable(f.p4);
  AddEntry(f.p1, f.p2, 15, f.p2->id);
  AddEntry(f.p1, f.p4, 15, f.p4->id);
  Entry(f.p1, f.p4)->boundThisTick = 3;
  Entry(f.p1, f.p2)->boundThisTick = 3;
  f.p4->customStateSet = f.p1->stateSet;
  f.p4->customStateOwner = 1;
  f.p4->cmdActive.active[0] = 5;
  PlayerTargetsDrop(f.p1, f.p2);
  EXPECT_NE(Entry(f.p1, f.p2), nullptr);
  EXPECT_EQ(Entry(f.p1, f.p4), nullptr);
  EXPECT_EQ(f.p4->stateNo, 5050);
  EXPECT_EQ(f.p4->customStateSet, nullptr);
  EXPECT_EQ(f.p4->customStateOwner, -1);
  EXPECT_EQ(f.p4->cmdActive.active[0], 0);
  EXPECT_EQ(f.p2->stateNo, 0);
  EXPECT_EQ(f.TakeWarnings(), "");
}

// The entry still points at the record, but the id kept in it no longer matches. The entry has to
// go without the record being touched, or another player would be thrown into a release state.
TEST_F(HitPassTest, TargetsDropLeavesAGoneTargetsRecordAlone) {
  HitFixture f;
  HitFixture::Enable(f.helper);
  AddEntry(f.p1, f.helper, 15, f.helper->id);
  Entry(f.p1, f.helper)->boundThisTick = 3;
  f.helper->isHelper = 0;  // would be released if it were still the target
  f.helper->id += 1000;    // its record now holds another player
  PlayerTargetsDrop(f.p1, nullptr);
  EXPECT_EQ(f.p1->targets->used, 0);
  EXPECT_EQ(f.helper->stateNo, 0);
}

// ---- Order ----

TEST_F(HitPassTest, DefendersComeInReverseOrderOnEvenTicks) {
  for (int32_t tick : {11, 12}) {
    SCOPED_TRACE(tick);
    HitFixture g;
    gGame->gameTick = tick;
    HitFixture::Enable(g.p4);
    HitFixture::Stand(g.p4, 160.0f, -1);
    g.Attack(g.p1, kJab + "hitonce = 1\n", 210);
    PlayerCollideAll();
    EXPECT_EQ(WasHit(g.p2), tick == 11);
    EXPECT_EQ(WasHit(g.p4), tick == 12);
    EXPECT_EQ(g.p1->hitDef.active, 0);
  }
}

// ---- Sparks and corner pushes ----

struct SparkCase {
  const char* name;
  int32_t p1Facing;
  float p1X;
  int32_t p2Facing;
  bool guarding;
  int32_t x, y;
  int32_t flip;
  int32_t sparkNo;
};

// The spark starts at the defender's edge on the attacker's side and goes 10 inward: 130 - 16 + 10
// = 124 from the front. From behind the back width of 15 applies and gives 125. An attacker on the
// right mirrors this to 136 and flips the spark. The S prefix takes the spark from the player's
// own, while a plain 41 does not.
TEST_F(HitPassTest, SparkPositionsAsTheSparkStepRecordsThem) {
  // p2 at 130 (screen x 130); p1's screen y is the stage's z offset, 190.
  const SparkCase cases[] = {
      {"front", 1, 100.0f, -1, false, 130 - (16 - 10), 190 - 76, 0, 7},
      {"behind", 1, 100.0f, 1, false, 130 - (15 - 10), 190 - 76, 0, 7},
      {"guarded", 1, 100.0f, -1, true, 130 - (16 - 10), 190 - 76, 0, 41},
      {"attacker facing left", -1, 160.0f, 1, false, 130 + (16 - 10), 190 - 76, 1, 7},
  };
  for (const SparkCase& c : cases) {
    SCOPED_TRACE(c.name);
    HitFixture g;
    HitFixture::Stand(g.p1, c.p1X, c.p1Facing);
    HitFixture::Stand(g.p2, 130.0f, c.p2Facing);
    g.p2->guarding = c.guarding ? 1 : 0;
    g.Attack(g.p1, kJab + "sparkno = S7\nguard.sparkno = 41\n");
    PlayerCollideAll();
    const ExplodCallLog& log = ExplodCallLogGet();
    ASSERT_EQ(log.sparkCount, 1);
    const SparkCall& s = log.sparks[0];
    EXPECT_EQ(s.playerId, g.p1->id);
    EXPECT_EQ(s.sparkNo, c.sparkNo);
    EXPECT_EQ(s.x, c.x);
    EXPECT_EQ(s.y, c.y);
    EXPECT_EQ(s.flip, c.flip);
    EXPECT_EQ(s.fromPlayer, c.guarding ? 0 : 1);
    EXPECT_EQ(s.guard, c.guarding ? 1 : 0);
  }
}

// With p2 at 303, close to the screen's right edge, the push goes to the attacker, whose velocity
// takes the -7 from the key. The same attack in mid-screen leaves cornerPushTime at 0, so no push
// has started.
TEST_F(HitPassTest, HittingACorneredDefenderPushesTheAttackerBack) {
  {
    HitFixture f;
    HitFixture::Stand(f.p1, 275.0f, 1);
    HitFixture::Stand(f.p2, 303.0f, -1);
    f.Attack(f.p1, kJab + "ground.cornerpush.veloff = -7\n");
    PlayerCollideAll();
    ASSERT_TRUE(WasHit(f.p2));
    EXPECT_FLOAT_EQ(f.p1->cornerPushVel[0], -7.0f);
    EXPECT_FLOAT_EQ(f.p1->cornerPushVel[1], 0.0f);
    EXPECT_FLOAT_EQ(f.p1->cornerPushDecay[0], 0.7f);
    EXPECT_FLOAT_EQ(f.p1->cornerPushMin, 1.0f);
    EXPECT_EQ(f.p1->cornerPushTime, -1);
  }
  HitFixture g;  // away from the corner
  g.Attack(g.p1, kJab + "ground.cornerpush.veloff = -7\n");
  PlayerCollideAll();
  EXPECT_EQ(g.p1->cornerPushTime, 0);
}

TEST_F(HitPassTest, HitSoundsPlayFromTheAttackersSounds) {
  {
    HitFixture f;
    // Counts are compared as differences, so voices started before the attack do not matter.
    const int before = f.sound.fake.Count("voice_start");
    f.Attack(f.p1, kJab + "hitsound = S11, 0\n");
    PlayerCollideAll();
    EXPECT_EQ(f.sound.fake.Count("voice_start") - before, 1);
  }
  // A guarded hit takes its sound from guardsound, so the key is set here and hitsound is left
  // out.
  HitFixture g;
  g.p2->guarding = 1;
  const int guardBefore = g.sound.fake.Count("voice_start");
  g.Attack(g.p1, kJab + "guardsound = S0, 0\n");
  PlayerCollideAll();
  EXPECT_EQ(g.sound.fake.Count("voice_start") - guardBefore, 1);
}

TEST_F(HitPassTest, HitSoundsWithTheFPrefixPlayFromTheCommonSounds) {
  HitFixture f;
  // The fight screen's own sounds hold no 5,2; the common sounds do.
  SndArchive* common = SndArchiveCreate(1);
  SndArchiveAdd(common, SndFake::MakeSample(100, 11025), 5, 2);
  // The fight screen gets an empty archive instead of none, so looking up 5, 2 there finds nothing
  // and the sound can come only from the common ones.
  SndArchive* fightScreen = SndArchiveCreate(1);
  gGame->fight.commonSounds = common;
  gGame->fight.sounds = fightScreen;
  const int before = f.sound.fake.Count("voice_start");
  f.Attack(f.p1, kJab + "hitsound = F5, 2\n");
  PlayerCollideAll();
  EXPECT_EQ(f.sound.fake.Count("voice_start") - before, 1);
  // The voice started by the hit may still be reading the sample, so it is stopped first. The
  // game's pointers are cleared next, and only then are the archives freed.
  SndStopAll();
  gGame->fight.commonSounds = gGame->fight.sounds = nullptr;
  SndArchiveFree(common);
  SndArchiveFree(fightScreen);
}

// ---- Damage from the controllers ----

struct DamageCase {
  int32_t life;
  int64_t damage;
  int32_t kill, absolute;
  float defenceMul;
  int32_t want;
};

// Damage is applied at once here, without a pass or an update, so one fixture serves all rows. A
// multiplier of 2 turns 10 into 20, but absolute damage and heals skip it: -10 gives 110. The rows
// with 2 to the power 40 have 32 low bits of 0, so narrowing them too early would leave life at
// 100 instead of 0 or the maximum.
TEST_F(HitPassTest, DamageApplyTable) {
  HitFixture f;
  const DamageCase cases[] = {
      {100, 10, 1, 0, 1.0f, 90},          {100, 10, 1, 0, 2.0f, 80},  {100, 10, 1, 1, 2.0f, 90},
      {100, 1, 1, 0, 0.1f, 99},           {100, 500, 0, 0, 1.0f, 1},  {100, 500, 1, 0, 1.0f, 0},
      {100, -10, 1, 0, 2.0f, 110},        {100, int64_t{1} << 40, 1, 0, 1.0f, 0},
      {100, -(int64_t{1} << 40), 1, 0, 1.0f, 1000},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.damage) + " on " + std::to_string(c.life));
    f.p2->life = c.life;
    f.p2->defenceMul = c.defenceMul;
    PlayerDamageApply(f.p2, c.damage, c.kill, c.absolute);
    EXPECT_EQ(f.p2->life, c.want);
  }
}

}  // namespace
