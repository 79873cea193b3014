/*
 * Parses key lines into blocks of unevaluated expressions and then evaluates those blocks against
 * a player, checking the values, warnings and parse errors. Parse has to succeed before Eval, and
 * the player's variables are set between the two, because expressions are read at evaluation.
 * Tables carry the bulk of the cases: one pairs key lines with a resulting field and its warning,
 * the other with the message of a failed parse. The hit override, screen shake and palette effect
 * blocks go through the same two steps with their own functions.
 */
#include "game/hitdef.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <memory>
#include <string>

#include "game/state-i.h"
#include "support/block-fixture.h"

namespace {

// Holds one block at a time, owned from one Parse to the next or to TearDown. The context, the
// player and the warnings belong to the base fixture.
class HitDefTest : public BlockFixture {
 protected:
  // Parses body as a HitDef block; evaluation goes into hit.
  int Parse(const std::string& body, const HitDefRules* rules = nullptr) {
    // The former block has to go first: dropping the pointer alone would leave what the parser
    // allocated inside it.
    FreeBlock();
    block = std::make_unique<HitDefBlock>();
    return HitDefParse(Group(body), &ctx, block.get(), rules);
  }
  // Needs a block from a successful Parse. It starts from a zeroed HitDef, so a field the
  // evaluation leaves out cannot keep an earlier value. The reference is to the member hit, which
  // the next call overwrites.
  const HitDef& Eval() {
    hit = HitDef{};
    HitDefEval(block.get(), &hit, &player);
    return hit;
  }
  // HitDefBlockFree releases what the block holds, and reset then releases the block itself. The
  // pointer is null afterwards, so a second call does nothing.
  void FreeBlock() {
    if (block) HitDefBlockFree(block.get());
    block.reset();
  }
  // The block goes before the base fixture is torn down.
  void TearDown() override {
    FreeBlock();
    BlockFixture::TearDown();
  }

  std::unique_ptr<HitDefBlock> block;
  HitDef hit{};
};

// Pins the value of fields whose keys are absent. Several of them are markers for a key not given
// rather than usable values, and code that reads a HitDef has to tell them apart from real ones.
TEST_F(HitDefTest, DefaultsOfAHitDefWithOnlyAnAttribute) {
  ASSERT_EQ(Parse("attr = S, NA"), 1);
  const HitDef& h = Eval();
  EXPECT_EQ(TakeWarnings(), "");
  EXPECT_EQ(h.active, 0);  // arming is the executor's
  EXPECT_EQ(h.affectTeam, kAffectEnemy);
  EXPECT_EQ(h.attr, 0x009);
  EXPECT_EQ(h.id, 0);
  EXPECT_EQ(h.chainId, -1);
  EXPECT_EQ(h.noChainId[0], -1);
  EXPECT_EQ(h.noChainId[1], -1);
  EXPECT_EQ(h.kill, 1);
  EXPECT_EQ(h.guardKill, 1);
  EXPECT_EQ(h.fallKill, 1);
  EXPECT_EQ(h.hitOnce, 0);
  EXPECT_EQ(h.hitDamage, 0);
  EXPECT_EQ(h.guardDamage, 0);
  EXPECT_EQ(h.hitGetPower, 0);
  EXPECT_EQ(h.guardGivePower, 0);
  EXPECT_EQ(h.p1PauseTime, 0);
  EXPECT_EQ(h.p2ShakeTime, 0);
  EXPECT_EQ(h.numHits, 1);
  EXPECT_EQ(h.hitSoundGroup, -1);
  EXPECT_EQ(h.hitSoundFightFx, 1);
  EXPECT_EQ(h.guardSoundGroup, -1);
  EXPECT_EQ(h.guardSoundFightFx, 1);
  EXPECT_EQ(h.guardFlag, 0);
  // Bit 0x001 is missing here; it is the falling flag, which fall = 1 adds to make 0x03F.
  EXPECT_EQ(h.hitFlag, 0x03E);
  EXPECT_EQ(h.priority, 4);
  EXPECT_EQ(h.priorityType, kPriorityHit);
  EXPECT_EQ(h.attackWidthFront, -1);
  EXPECT_EQ(h.attackWidthBack, -1);
  EXPECT_EQ(h.p1StateNo, -1);
  EXPECT_EQ(h.p2StateNo, -1);
  EXPECT_EQ(h.p2GetP1State, 0);
  EXPECT_EQ(h.p2BindTime, 0);
  EXPECT_EQ(h.p1SprPriority, 1);
  EXPECT_EQ(h.p2SprPriority, 0);
  EXPECT_EQ(h.animType, kAnimTypeLight);
  EXPECT_EQ(h.forceStand, 0);
  EXPECT_EQ(h.fallDamage, 0);
  // Back is the default for the falling animation. An animtype of Up carries over to it, while
  // hard does not, as the table below expects.
  EXPECT_EQ(h.fallAnimType, kAnimTypeBack);
  // Marks a velocity that was not given, since 0 would be a valid one. An n in a velocity list
  // gives the same marker.
  EXPECT_FLOAT_EQ(h.fallXVel, kParamNoFloat);
  EXPECT_FLOAT_EQ(h.fallYVel, -4.5f);
  EXPECT_EQ(h.fallRecover, 1);
  EXPECT_EQ(h.fallRecoverTime, 4);
  // Also the replacement for an illegal spark number such as -3.
  EXPECT_EQ(h.sparkNo, -2);
  EXPECT_EQ(h.sparkOwn, 0);
  EXPECT_EQ(h.guardSparkNo, -2);
  EXPECT_EQ(h.guardSparkOwn, 0);
  EXPECT_EQ(h.p1Turns, 0);
  EXPECT_EQ(h.p1GetP2Facing, 0);
  // The marker for a distance not given; mindist = 1, 2, 3 leaves it in the maximum fields.
  EXPECT_EQ(h.minDistX, -1025);
  EXPECT_EQ(h.maxDistY, -1025);
  EXPECT_EQ(h.p2Facing, 0);
  EXPECT_EQ(h.groundType, kGroundHigh);
  EXPECT_EQ(h.airType, kGroundHigh);
  EXPECT_EQ(h.airAnimType, kAnimTypeLight);
  EXPECT_EQ(h.groundHitTime, 0);
  EXPECT_EQ(h.airHitTime, 20);
  EXPECT_EQ(h.airFall, 0);
  EXPECT_EQ(h.downBounce, 0);
  EXPECT_EQ(h.downHitTime, 20);
  EXPECT_FLOAT_EQ(h.groundVelX, 0.0f);
  EXPECT_FLOAT_EQ(h.guardVel, 0.0f);
  EXPECT_EQ(h.guardDist, -1);
  EXPECT_FLOAT_EQ(h.yAccel, kParamNoFloat);
  EXPECT_EQ(h.palFx.time, 0);
  EXPECT_EQ(h.palFx.colour, 256);
  EXPECT_EQ(h.palFx.mulG, 256);
  EXPECT_EQ(h.palFx.addB, 0);
  EXPECT_EQ(h.shake.time, 0);
  EXPECT_FLOAT_EQ(h.shake.freq, 60.0f);
  EXPECT_FLOAT_EQ(h.shake.ampl, -4.0f);
  EXPECT_FLOAT_EQ(h.shake.phase, 0.0f);
  EXPECT_FLOAT_EQ(h.fallShake.freq, 60.0f);
}

// Defaults that follow other keys are copies of their expressions: they
// follow the variables at run time.
TEST_F(HitDefTest, FollowingDefaultsTrackTheirKeysAtRunTime) {
  // Variables in place of numbers, so that no default can be worked out while parsing.
  ASSERT_EQ(Parse("attr = S, NA\n"
                  "damage = var(1), var(2)\n"
                  "pausetime = var(3), var(4)\n"
                  "ground.slidetime = var(5)\n"
                  "ground.hittime = var(6)\n"
                  "ground.velocity = fvar(1), fvar(2)\n"
                  "air.velocity = fvar(3), fvar(4)\n"
                  "fall = var(7)\n"),
            1)
      << ctx.errorText << ctx.libErrorText;
  // The index is the variable's number as written in the text above; entry 0 of both arrays is
  // padding.
  struct Vars {
    int32_t v[8];
    float f[5];
  };
  // The block is parsed once and evaluated twice. A default fixed at parse time or at the first
  // evaluation would fail on the second set.
  for (const Vars& vars : {Vars{{0, 30, 12, 8, 10, 6, 15, 0}, {0, -4.0f, 0.0f, -3.0f, -5.0f}},
                           Vars{{0, 7, 3, 2, 1, 4, 9, 1}, {0, 2.5f, -6.0f, 1.0f, 2.0f}}}) {
    for (int i = 0; i < 8; ++i) player.var[i] = vars.v[i];
    for (int i = 0; i < 5; ++i) player.fvar[i] = vars.f[i];
    const HitDef& h = Eval();
    const int32_t damage = vars.v[1];
    EXPECT_EQ(h.hitDamage, damage);
    EXPECT_EQ(h.guardDamage, vars.v[2]);
    // Power is derived from damage and cut to an integer. Damage 30 gives 90 on hit and 45 on
    // guard; damage 7 gives 21 and, from 10.5, 10.
    EXPECT_EQ(h.hitGetPower, static_cast<int32_t>(damage * 3.0f));
    EXPECT_EQ(h.guardGetPower, static_cast<int32_t>(damage * 3.0f / 2));
    // The power given to the other side is twice the damage on hit and half of that on guard: 60
    // and 30 for damage 30.
    EXPECT_EQ(h.hitGivePower, damage * 2);
    EXPECT_EQ(h.guardGivePower, damage);
    EXPECT_EQ(h.guardP1PauseTime, vars.v[3]);
    EXPECT_EQ(h.guardP2ShakeTime, vars.v[4]);
    EXPECT_EQ(h.guardSlideTime, vars.v[5]);
    EXPECT_EQ(h.guardHitTime, vars.v[6]);
    // Both control times follow the slide time when no guard key is given, so var(5) reaches three
    // fields.
    EXPECT_EQ(h.guardCtrlTime, vars.v[5]);
    EXPECT_EQ(h.airGuardCtrlTime, vars.v[5]);
    EXPECT_FLOAT_EQ(h.guardVel, vars.f[1]);
    // The corner pushes follow the guard velocity, which itself follows the ground x velocity: -4
    // gives -5.2.
    EXPECT_FLOAT_EQ(h.groundCornerPush, vars.f[1] * 1.3f);
    EXPECT_FLOAT_EQ(h.airCornerPush, vars.f[1] * 1.3f);
    EXPECT_FLOAT_EQ(h.downCornerPush, vars.f[1] * 1.3f);
    EXPECT_FLOAT_EQ(h.guardCornerPush, vars.f[1] * 1.3f);
    EXPECT_FLOAT_EQ(h.airGuardCornerPush, vars.f[1] * 1.3f);
    // The air guard velocity is scaled from the air velocity, by 1.5 in x and 0.5 in y: -3 and -5
    // become -4.5 and -2.5.
    EXPECT_FLOAT_EQ(h.airGuardVelX, vars.f[3] * 1.5f);
    EXPECT_FLOAT_EQ(h.airGuardVelY, vars.f[4] * 0.5f);
    EXPECT_FLOAT_EQ(h.downVelX, vars.f[3]);
    EXPECT_FLOAT_EQ(h.downVelY, vars.f[4]);
    EXPECT_EQ(h.airFall, vars.v[7]);
    // The fall key reaches two places, the air fall value and the falling bit of the hit flag.
    EXPECT_EQ(h.hitFlag & kHitFlagFalling, vars.v[7] ? kHitFlagFalling : 0);
    // A ground y velocity other than 0 turns forcestand on, so the first set, with y 0, leaves it
    // off.
    EXPECT_EQ(h.forceStand, vars.f[2] != 0.0f ? 1 : 0);
  }
  EXPECT_EQ(TakeWarnings(), "");
}

// A list may stop after its first value, and the second then keeps its own rule. getpower = 40
// alone gives 20 on guard, half of the value given and not of the damage's 90, while
// guard.pausetime = 5 leaves the second time at pausetime's 10.
TEST_F(HitDefTest, PartialListsKeepTheFollowedSecondValue) {
  player.var[1] = 40;
  ASSERT_EQ(Parse("damage = 30\ngetpower = var(1)\ngivepower = 9, 1\n"
                  "pausetime = 8, 10\nguard.pausetime = 5\n"
                  "air.velocity = -3, -5\ndown.velocity = 1\nairguard.velocity = 2\n"
                  "guard.ctrltime = 4\nguard.velocity = 2"),
            1);
  const HitDef& h = Eval();
  EXPECT_EQ(h.hitGetPower, 40);
  EXPECT_EQ(h.guardGetPower, 20);
  EXPECT_EQ(h.hitGivePower, 9);
  EXPECT_EQ(h.guardGivePower, 1);
  EXPECT_EQ(h.guardP1PauseTime, 5);
  EXPECT_EQ(h.guardP2ShakeTime, 10);
  EXPECT_FLOAT_EQ(h.downVelX, 1.0f);
  EXPECT_FLOAT_EQ(h.downVelY, -5.0f);
  EXPECT_FLOAT_EQ(h.airGuardVelX, 2.0f);
  EXPECT_FLOAT_EQ(h.airGuardVelY, -2.5f);
  EXPECT_EQ(h.airGuardCtrlTime, 4);
  // Derived from the guard velocity given here, 2 x 1.3, as no ground velocity is set.
  EXPECT_FLOAT_EQ(h.groundCornerPush, 2.6f);
}

// Without rules the damage is multiplied by 3 for the power gained and by 2 for the power given;
// the rules replace both factors. With 1.5 and 0.5, damage 30 gives 45 and 15, and the guard half
// of 45 is cut from 22.5 to 22.
TEST_F(HitDefTest, PowerDefaultsUseTheRules) {
  ASSERT_EQ(Parse("damage = 30"), 1);
  // Eval refreshes hit, so the lines after it read the same evaluation.
  EXPECT_EQ(Eval().hitGetPower, 90);
  EXPECT_EQ(hit.guardGetPower, 45);
  EXPECT_EQ(hit.hitGivePower, 60);
  EXPECT_EQ(hit.guardGivePower, 30);
  const HitDefRules rules{1.5f, 0.5f};
  ASSERT_EQ(Parse("damage = 30", &rules), 1);
  EXPECT_EQ(Eval().hitGetPower, 45);
  EXPECT_EQ(hit.guardGetPower, 22);
  EXPECT_EQ(hit.hitGivePower, 15);
}

// One key line against one field of the armed HitDef, with the warning its
// value gives (or none).
struct EvalCase {
  const char* body;
  // Returns a double so that integer and float fields fit one table. Some cases pack several
  // fields into one number by powers of ten: priority 5 with type 2 reads 52, and envshake time 9
  // with dir 0 reads 90.
  std::function<double(const HitDef&)> field;
  double value;
  // A part of the warning expected; an empty string demands that there is none.
  const char* warning;
};

// A warning does not mean a replacement: a palfx.color of 300 and a palfx.mul of -1 are reported
// but kept. A nochainid equal to the chainid sets all three ids to -1, hence the sum -3. snap
// writes its position into the minimum and the maximum distances, so 10, 20 adds up to 60. Float
// results are cut towards 0, 2.7 to 2, and one too large for an integer stops at INT_MAX.
const EvalCase kEvalCases[] = {
    {"id = -1", [](const HitDef& h) { return h.id; }, 0, "assigned negative hitID"},
    {"chainid = -2", [](const HitDef& h) { return h.chainId; }, -1, "specified negative chainID"},
    {"nochainid = -3, 1", [](const HitDef& h) { return h.noChainId[0]; }, -1, "specified negative nochainID"},
    {"nochainid = 1, -3", [](const HitDef& h) { return h.noChainId[1]; }, -1, "specified negative nochainID2"},
    {"chainid = 5\nnochainid = 5, 7", [](const HitDef& h) { return h.chainId + h.noChainId[0] + h.noChainId[1]; },
     -3, ""},
    {"chainid = 5\nnochainid = 6, 7", [](const HitDef& h) { return h.chainId; }, 5, ""},
    {"air.juggle = -2", [](const HitDef& h) { return h.juggle; }, 0, "illegal juggle points"},
    {"pausetime = -1, 3", [](const HitDef& h) { return h.p1PauseTime; }, 0, "specified negative pausetime"},
    {"pausetime = 3, -1", [](const HitDef& h) { return h.p2ShakeTime; }, 0, "specified negative p2shaketime"},
    {"hitsound = -2, 3", [](const HitDef& h) { return h.hitSoundGroup; }, -1, "specified illegal sound group"},
    {"hitsound = 2, -3", [](const HitDef& h) { return h.hitSoundNo; }, -1, "specified illegal sound no"},
    {"guardsound = -2, 3", [](const HitDef& h) { return h.guardSoundGroup; }, -1, "specified illegal gsound group"},
    {"guardsound = 1, -2", [](const HitDef& h) { return h.guardSoundNo; }, -1, "specified illegal gsound no"},
    {"hitsound = S3, 4", [](const HitDef& h) { return h.hitSoundFightFx * 100 + h.hitSoundGroup; }, 3, ""},
    {"priority = -1", [](const HitDef& h) { return h.priority; }, 0, "specified negative hit priority"},
    {"priority = 5, Dodge", [](const HitDef& h) { return h.priority * 10 + h.priorityType; }, 52, ""},
    {"priority = 5 , m", [](const HitDef& h) { return h.priorityType; }, kPriorityMiss, ""},
    {"p1stateno = -2", [](const HitDef& h) { return h.p1StateNo; }, -1, "specified negative p1stateno"},
    {"p2stateno = -2", [](const HitDef& h) { return h.p2StateNo; }, -1, "specified negative p2stateno"},
    {"p2stateno = 5000", [](const HitDef& h) { return h.p2GetP1State; }, 1, ""},
    {"p2stateno = 5000\np2getp1state = 0", [](const HitDef& h) { return h.p2GetP1State; }, 0, ""},
    {"snap = 1, 2, 3, -2", [](const HitDef& h) { return h.p2BindTime; }, 1, "specified illegal p2bindtime"},
    {"snap = 10, 20", [](const HitDef& h) { return h.minDistX + h.maxDistX + h.minDistY + h.maxDistY; }, 60, ""},
    {"mindist = 1, 2, 3", [](const HitDef& h) { return h.minDistY * 10000 + h.maxDistX; }, 20000 - 1025, ""},
    {"fall.recovertime = -1", [](const HitDef& h) { return h.fallRecoverTime; }, 4, "specified negative recovertime"},
    {"sparkno = -3", [](const HitDef& h) { return h.sparkNo; }, -2, "illegal spark no"},
    {"guard.sparkno = -3", [](const HitDef& h) { return h.guardSparkNo; }, -2, "illegal gspark no"},
    {"p2facing = 2", [](const HitDef& h) { return h.p2Facing; }, 0, "Illegal p2facing parameter"},
    {"p2facing = -1", [](const HitDef& h) { return h.p2Facing; }, -1, ""},
    {"p1facing = -1", [](const HitDef& h) { return h.p1Turns; }, 1, ""},
    {"p1facing = -1\np1getp2facing = 1", [](const HitDef& h) { return h.p1Turns * 10 + h.p1GetP2Facing; }, 1, ""},
    {"p1getp2facing = -5", [](const HitDef& h) { return h.p1GetP2Facing; }, -1, ""},
    {"ground.hittime = -1", [](const HitDef& h) { return h.groundHitTime; }, 0, "negative ground.p2hittime"},
    {"ground.slidetime = -1", [](const HitDef& h) { return h.groundSlideTime; }, 0, "negative ground.p2slidetime"},
    {"air.hittime = -1", [](const HitDef& h) { return h.airHitTime; }, 0, "negative air.p2hittime"},
    {"down.hittime = -1", [](const HitDef& h) { return h.downHitTime; }, 0, "negative down.p2hittime"},
    {"guard.hittime = -1", [](const HitDef& h) { return h.guardHitTime; }, 0, "negative guard.p2hittime"},
    {"guard.slidetime = -1\nguard.ctrltime = 0", [](const HitDef& h) { return h.guardSlideTime; }, 0,
     "negative guard.p2slidetime"},
    {"guard.ctrltime = -1", [](const HitDef& h) { return h.guardCtrlTime; }, 0, "negative guard.p2ctrltime"},
    {"guard.pausetime = -1, 0", [](const HitDef& h) { return h.guardP1PauseTime; }, 0, "negative guard.p1pausetime"},
    {"guard.pausetime = 0, -1", [](const HitDef& h) { return h.guardP2ShakeTime; }, 0, "negative guard.p2shaketime"},
    {"airguard.ctrltime = -1", [](const HitDef& h) { return h.airGuardCtrlTime; }, 0,
     "negative airguard.p2ctrltime"},
    {"ground.velocity = -4, -6", [](const HitDef& h) { return h.forceStand; }, 1, ""},
    {"ground.velocity = -4, -6\nforcestand = 0", [](const HitDef& h) { return h.forceStand; }, 0, ""},
    {"ground.velocity = n, -6", [](const HitDef& h) { return h.groundVelX; }, kParamNoFloat, ""},
    {"attr = S, NT", [](const HitDef& h) { return h.hitOnce; }, 1, ""},
    {"attr = S, NT\nhitonce = 0", [](const HitDef& h) { return h.hitOnce; }, 0, ""},
    {"attr = A, NA", [](const HitDef& h) { return h.groundCornerPush; }, 0, ""},
    {"air.fall = 2.7 * 1", [](const HitDef& h) { return h.airFall; }, 2, ""},
    {"air.fall = 3000000000.0 * 1", [](const HitDef& h) { return h.airFall; }, INT_MAX, ""},
    {"fall = 1", [](const HitDef& h) { return h.hitFlag; }, 0x03F, ""},
    {"hitflag = H+\nguardflag = MA", [](const HitDef& h) { return h.hitFlag * 1000 + h.guardFlag; },
     0x106 * 1000 + 0x01E, ""},
    {"affectteam = F", [](const HitDef& h) { return h.affectTeam; }, kAffectOwn, ""},
    {"affectteam = both", [](const HitDef& h) { return h.affectTeam; }, kAffectBoth, ""},
    {"animtype = Up", [](const HitDef& h) { return h.animType * 100 + h.airAnimType * 10 + h.fallAnimType; }, 444,
     ""},
    {"animtype = hard", [](const HitDef& h) { return h.airAnimType * 10 + h.fallAnimType; }, 23, ""},
    {"animtype = D\nair.animtype = L", [](const HitDef& h) { return h.airAnimType * 10 + h.fallAnimType; }, 3, ""},
    {"air.animtype = diagup\nfall.animtype = M", [](const HitDef& h) { return h.fallAnimType; }, 1, ""},
    {"ground.type = Low", [](const HitDef& h) { return h.groundType * 10 + h.airType; }, 22, ""},
    {"ground.type = trip\nair.type = none", [](const HitDef& h) { return h.groundType * 10 + h.airType; }, 30, ""},
    {"yaccel = 0.5", [](const HitDef& h) { return h.yAccel; }, 0.5, ""},
    // The spark's own-animations flag is set only by an S prefix.
    {"sparkno = S5", [](const HitDef& h) { return h.sparkOwn * 100 + h.sparkNo; }, 105, ""},
    {"sparkno = F5", [](const HitDef& h) { return h.sparkOwn * 100 + h.sparkNo; }, 5, ""},
    {"sparkno = 5", [](const HitDef& h) { return h.sparkOwn * 100 + h.sparkNo; }, 5, ""},
    {"guard.sparkno = s3", [](const HitDef& h) { return h.guardSparkOwn * 100 + h.guardSparkNo; }, 103, ""},
    // Palette effect and screen shakes.
    {"palfx.time = -2", [](const HitDef& h) { return h.palFx.time; }, 0, "invalid PalFX time"},
    {"palfx.time = -1", [](const HitDef& h) { return h.palFx.time; }, -1, ""},
    {"palfx.color = 300", [](const HitDef& h) { return h.palFx.colour; }, 300, "invalid PalFX color value"},
    {"palfx.mul = -1, 256, 256", [](const HitDef& h) { return h.palFx.mulR; }, -1, "invalid PalFX mul value"},
    {"palfx.sinadd = 1, 2, 3, 40", [](const HitDef& h) { return h.palFx.sinaddG * 100 + h.palFx.period; }, 240, ""},
    {"palfx.invertall = 5", [](const HitDef& h) { return h.palFx.invertAll; }, 1, ""},
    {"envshake.freq = -30", [](const HitDef& h) { return h.shake.freq; }, 30, "negative freq for EnvShake"},
    {"envshake.freq = 0", [](const HitDef& h) { return h.shake.freq; }, 0.001f, ""},
    {"envshake.freq = 120", [](const HitDef& h) { return h.shake.phase; }, 90, ""},
    {"envshake.freq = 120\nenvshake.phase = 0", [](const HitDef& h) { return h.shake.phase; }, 0, ""},
    {"envshake.ampl = 2.5 * 3", [](const HitDef& h) { return h.shake.ampl; }, 7,
     "expression truncated to integer"},
    {"envshake.time = 9\nenvshake.dir = 3", [](const HitDef& h) { return h.shake.time * 10 + h.shake.dir; }, 90, ""},
    {"fall.envshake.freq = 95", [](const HitDef& h) { return h.fallShake.phase * 1000 + h.shake.phase; }, 90000,
     ""},
};

TEST_F(HitDefTest, ValuesWarningsAndReplacements) {
  for (const EvalCase& c : kEvalCases) {
    SCOPED_TRACE(c.body);
    ASSERT_EQ(Parse(c.body), 1) << ctx.errorText << ctx.libErrorText;
    const HitDef& h = Eval();
    // Both sides are narrowed to float, because values such as 0.001f have no equal double.
    EXPECT_FLOAT_EQ(static_cast<float>(c.field(h)), static_cast<float>(c.value));
    std::string warnings = TakeWarnings();
    if (*c.warning) {
      EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
      // The warning also has to name the player, its id and its state, which come from the
      // fixture's player.
      EXPECT_NE(warnings.find("Tester (7) in state 200"), std::string::npos) << warnings;
    } else {
      EXPECT_EQ(warnings, "");
    }
  }
}

struct FailCase {
  const char* body;
  // The whole text expected in errorText, not a part of it. An empty string means the parse fails
  // without setting that text.
  const char* error;
};

// Besides unknown words, the table holds lists of a wrong length, such as three damage values or
// two for palfx.mul, and an expression that breaks off after its bracket.
const FailCase kFailCases[] = {
    {"attr = SX", ""},
    {"affectteam = Q", "Invalid affectteam value"},
    {"animtype = Q", "Invalid animtype"},
    {"air.animtype = Q", "Invalid air.animtype"},
    {"fall.animtype = Q", "Invalid fall.animtype"},
    {"ground.type = Q", "Invalid ground.type"},
    {"air.type = Q", "Invalid air.type"},
    {"priority = 4, X", ""},
    {"priority = 4 X", "Invalid trigger: X"},
    {"damage = 1, 2, 3", ""},
    {"sparkno = Q5", "Invalid trigger: Q5"},
    {"palfx.mul = 256, 256", ""},
    {"palfx.add = 1, 2, 3, 4", ""},
    {"palfx.sinadd = 1, 2", ""},
    {"ground.velocity = 1, 2, 3", ""},
    {"guard.velocity = (", ""},
};

TEST_F(HitDefTest, BlockFailuresAndTheirMessages) {
  for (const FailCase& c : kFailCases) {
    SCOPED_TRACE(c.body);
    // The block of a failed parse is still freed by the next Parse or by TearDown, so
    // HitDefBlockFree has to accept one that is partly filled.
    EXPECT_EQ(Parse(c.body), 0);
    // Cases with an empty text follow cases that set one, so the check also shows that an old
    // message does not linger.
    EXPECT_STREQ(ctx.errorText, c.error);
  }
}

TEST_F(HitDefTest, HitOverrideSlots) {
  // This block is not the fixture's, so the test frees its contents itself before the pointer is
  // replaced or goes out of scope.
  auto ho = std::make_unique<HitOverrideBlock>();
  ASSERT_EQ(HitOverrideParse(Group("attr = SA, NA\nstateno = var(1)\ntime = var(2)\nforceair = 3"), &ctx, ho.get()),
            1);
  struct Want {
    int32_t state, time, stateOut, timeOut;
    const char* warning;
  };
  // For both keys -1 is a legal value and passes without a warning. At -2 the state becomes -1 and
  // the time becomes 1, each with its own message.
  for (Want w : {Want{5000, -1, 5000, -1, ""}, Want{-2, 10, -1, 10, "Illegal hitoverride stateno."},
                 Want{-1, -2, -1, 1, "Illegal hitoverride time."}}) {
    player.var[1] = w.state;
    player.var[2] = w.time;
    HitOverride slot{};
    HitOverrideEval(ho.get(), &slot, &player);
    EXPECT_EQ(slot.active, 1);
    // This is the 0x009 of S, NA with 0x004 added for A.
    EXPECT_EQ(slot.attr, 0x00D);  // S and A, NA
    EXPECT_EQ(slot.stateNo, w.stateOut);
    EXPECT_EQ(slot.time, w.timeOut);
    // The 3 given in the text is reduced to a plain 1.
    EXPECT_EQ(slot.forceAir, 1);
    std::string warnings = TakeWarnings();
    if (*w.warning) {
      EXPECT_NE(warnings.find(w.warning), std::string::npos);
    } else {
      EXPECT_EQ(warnings, "");
    }
  }
  HitOverrideBlockFree(ho.get());

  ho = std::make_unique<HitOverrideBlock>();
  // With neither attr nor stateno given the parse still succeeds, and the slot gets attribute 0
  // and state -1.
  ASSERT_EQ(HitOverrideParse(Group("time = 3"), &ctx, ho.get()), 1);
  HitOverride slot{};
  HitOverrideEval(ho.get(), &slot, &player);
  EXPECT_EQ(slot.attr, 0);
  EXPECT_EQ(slot.stateNo, -1);
  EXPECT_EQ(slot.forceAir, 0);
  HitOverrideBlockFree(ho.get());
}

TEST_F(HitDefTest, EnvShakeAndPalFxControllersReadUnprefixedKeys) {
  auto shake = std::make_unique<EnvShakeBlock>();
  // The empty last argument is the key prefix, so the keys are time and freq where a HitDef has
  // envshake.time and envshake.freq.
  ASSERT_EQ(EnvShakeParse(Group("time = var(1)\nfreq = 100\nampl = 3"), &ctx, shake.get(), ""), 1);
  for (int32_t time : {5, 12}) {
    player.var[1] = time;
    // Nonzero values throughout, so that a field the evaluation failed to write would show.
    ScreenShake s{1, 2, 3, 4, 5, 6};
    EnvShakeEval(shake.get(), &s, &player);
    EXPECT_EQ(s.elapsed, 0);
    EXPECT_EQ(s.time, time);
    EXPECT_EQ(s.dir, 0);
    EXPECT_FLOAT_EQ(s.freq, 100.0f);
    EXPECT_FLOAT_EQ(s.ampl, 3.0f);
    // No phase is given, and a freq of 100 makes the default 90; at the default freq of 60 it is
    // 0.
    EXPECT_FLOAT_EQ(s.phase, 90.0f);
  }
  EnvShakeBlockFree(shake.get());

  auto palFx = std::make_unique<PalFxBlock>();
  ASSERT_EQ(PalFxParse(Group("time = 10\nadd = var(1), 0, -5\nmul = 128, 128, 128\ncolor = 0"), &ctx, palFx.get(), 0),
            1);
  PalFx target{};
  // The target looks like an effect already under way with a reset waiting. Evaluation has to
  // start it afresh, with both fields back at 0.
  target.elapsed = 7;
  target.resetPending = 1;
  player.var[1] = 33;
  PalFxEval(palFx.get(), &target, &player);
  EXPECT_EQ(target.elapsed, 0);
  EXPECT_EQ(target.resetPending, 0);
  EXPECT_EQ(target.time, 10);
  EXPECT_EQ(target.addR, 33);
  EXPECT_EQ(target.addB, -5);
  EXPECT_EQ(target.mulG, 128);
  EXPECT_EQ(target.colour, 0);
  // Without a sinadd key the period stays 0.
  EXPECT_EQ(target.period, 0);
  EXPECT_EQ(TakeWarnings(), "");
  PalFxBlockFree(palFx.get());
}

}  // namespace
