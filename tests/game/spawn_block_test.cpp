/*
 * Exercises the parse and build steps for projectile, helper and explod blocks, using googletest.
 * Each fixture turns a text body into a block through its Parse method, and the tests then
 * evaluate the block's expressions against the shared player, whose var values they set.
 * Projectile blocks go one step further: they are built against an environment into a template.
 * Parsing and evaluation are separate, so a test may change player.var after Parse and see the new
 * value. Parse gives 1 on success and 0 on failure, and ctx.errorText then holds the error text
 * that the failure tests compare.
 */
#include "game/spawn-block.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "game/char-consts.h"
#include "game/state-i.h"
#include "support/block-fixture.h"

namespace {

// Projectile tests change env between Parse and Build. googletest constructs a new fixture object
// for each TEST_F, so an env or block altered by one test does not leak into the next.
class ProjectileTest : public BlockFixture {
 protected:
  void SetUp() override {
    BlockFixture::SetUp();
    env.player = &player;
    env.posX = 100.0f;
    env.posY = 50.0f;
    env.posZ = 3.0f;
    env.facing = 1;
    env.teamSide = 2;
    env.cameraIntX = 40;
    env.stageLeftBound = -200;
    env.stageRightBound = 200;
  }
  // The block is released before the base fixture is torn down, because Parse handed it data and a
  // context that belong to that base.
  void TearDown() override {
    Free();
    BlockFixture::TearDown();
  }
  // Releases the previous block first, so a test can call Parse repeatedly in a loop. make_unique
  // with empty parentheses hands the parser a value-initialised block.
  int Parse(const std::string& body) {
    Free();
    block = std::make_unique<ProjectileBlock>();
    return ProjectileParse(Group(body), &ctx, block.get());
  }
  // Returns a reference to the one proj member, so a later Build overwrites what an earlier
  // reference shows. Call it only after Parse, since it uses the current block.
  const ProjTemplate& Build() {
    ProjectileBuild(block.get(), &env, &proj);
    return proj;
  }
  // Does nothing when no block is held, so the first Parse and a TearDown without a block are
  // fine. ProjectileBlockFree has to run while the block still exists, hence before reset.
  void Free() {
    if (block) ProjectileBlockFree(block.get());
    block.reset();
  }

  std::unique_ptr<ProjectileBlock> block;
  ProjBuildEnv env{};
  ProjTemplate proj{};
};

TEST_F(ProjectileTest, DefaultsOfAnEmptyProjectile) {
  ASSERT_EQ(Parse(""), 1);
  const ProjTemplate& p = Build();
  EXPECT_EQ(TakeWarnings(), "");
  EXPECT_EQ(p.id, 0);
  EXPECT_EQ(p.state, kProjFlying);
  EXPECT_EQ(p.teamSide, 2);
  EXPECT_EQ(p.anim, 0);
  EXPECT_EQ(p.hitAnim, -1);
  EXPECT_EQ(p.remAnim, -1);
  EXPECT_EQ(p.cancelAnim, -1);
  EXPECT_EQ(p.priority, 1);
  EXPECT_EQ(p.hits, 1);
  EXPECT_EQ(p.missTime, 0);
  EXPECT_EQ(p.removeFlag, 1);
  EXPECT_EQ(p.removeTime, -1);
  EXPECT_EQ(p.shadowColor, 0);
  EXPECT_FLOAT_EQ(p.posX, 100.0f);
  EXPECT_FLOAT_EQ(p.posY, 50.0f);
  EXPECT_FLOAT_EQ(p.posZ, 3.0f);
  EXPECT_EQ(p.facing, 1);
  EXPECT_FLOAT_EQ(p.scaleX, 1.0f);
  EXPECT_FLOAT_EQ(p.velMulY, 1.0f);
  EXPECT_FLOAT_EQ(p.velX, 0.0f);
  EXPECT_EQ(p.sprPriority, 3);
  // With this bound of 40, the left limit is -200 - 40 = -240. The right limit, 200 + 320 + 40 =
  // 560, also includes the 320 that separates the two screen edges in the position test.
  EXPECT_EQ(p.edgeBound, 40);
  EXPECT_EQ(p.stageBoundLeft, -240);
  EXPECT_EQ(p.stageBoundRight, 560);
  EXPECT_EQ(p.heightBoundLow, -240);
  EXPECT_EQ(p.heightBoundHigh, 1);
  EXPECT_EQ(p.pauseMoveTime, 0);
  EXPECT_EQ(p.hitDef.active, 0);
  EXPECT_EQ(block->hasAfterImage, 0);
}

TEST_F(ProjectileTest, RemoveAndCancelAnimationsFollowTheHitAnimation) {
  ASSERT_EQ(Parse("projhitanim = var(1)"), 1);
  // One parse serves both rounds: changing var(1) between builds shows that the animation
  // expression is evaluated in Build. An absent projremanim takes the hit animation's value.
  for (int32_t anim : {7000, 7100}) {
    player.var[1] = anim;
    const ProjTemplate& p = Build();
    EXPECT_EQ(p.hitAnim, anim);
    EXPECT_EQ(p.remAnim, anim);
    EXPECT_EQ(p.cancelAnim, anim);
  }
  ASSERT_EQ(Parse("projhitanim = var(1)\nprojremanim = var(1) + 1"), 1);
  player.var[1] = 10;
  EXPECT_EQ(Build().remAnim, 11);
  // Reads proj left by the Build call above. The hit animation is 10 and the remove animation 11,
  // so 11 here proves that the cancel animation falls back to the remove animation, not to the hit
  // animation.
  EXPECT_EQ(proj.cancelAnim, 11);
}

TEST_F(ProjectileTest, PositionByPosTypeAndFacing) {
  env.hasEnemy = 1;
  env.enemyX = 250.0f;
  env.enemyY = -10.0f;
  struct Case {
    const char* postype;
    int32_t facing;
    bool enemy;
    float x, y;
  };
  // offset = 10, 5: x gets 10 x facing, y gets 5.
  const Case cases[] = {
      {"p1", 1, true, 110, 55},      {"p1", -1, true, 90, 55},      {"p2", 1, true, 260, -5},
      {"p2", -1, false, 90, 55},     {"front", 1, true, 370, 5},    {"front", -1, true, 30, 5},
      {"back", 1, true, 50, 5},      {"back", -1, true, 350, 5},    {"left", -1, true, 30, 5},
      {"right", 1, true, 370, 5},
  };
  // Traces with cameraIntX 40: front facing right gives 40 + 320 + 10 = 370, and facing left gives
  // 40 - 10 = 30. Back swaps the two edges, while left and right ignore facing when choosing the
  // edge, though the x offset is still mirrored. For these edge types y is the offset alone, 5,
  // without env.posY.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.postype) + (c.facing > 0 ? " right" : " left"));
    ASSERT_EQ(Parse(std::string("offset = 10, 5\npostype = ") + c.postype), 1);
    env.facing = c.facing;
    // Without an enemy, p2 falls back to the player's own position: 100 - 10 = 90 and 50 + 5 = 55.
    env.hasEnemy = c.enemy;
    const ProjTemplate& p = Build();
    EXPECT_FLOAT_EQ(p.posX, c.x);
    EXPECT_FLOAT_EQ(p.posY, c.y);
    EXPECT_EQ(p.facing, c.facing);
  }
}

// Facing left negates the x parts of velocity, remove velocity and acceleration. The multiplier
// keeps its sign because it is a factor: negating it would reverse the direction of travel.
TEST_F(ProjectileTest, VelocitiesTurnWithFacing) {
  ASSERT_EQ(Parse("velocity = 2, 3\nremvelocity = 4, 5\naccel = 0.5, 1\nvelmul = 2, 2"), 1);
  env.facing = -1;
  const ProjTemplate& p = Build();
  EXPECT_FLOAT_EQ(p.velX, -2.0f);
  EXPECT_FLOAT_EQ(p.velY, 3.0f);
  EXPECT_FLOAT_EQ(p.remVelX, -4.0f);
  EXPECT_FLOAT_EQ(p.accelX, -0.5f);
  EXPECT_FLOAT_EQ(p.velMulX, 2.0f);
}

struct ProjWarnCase {
  const char* body;
  // A pointer to member lets each row name the template field it checks, so one loop covers them
  // all. It fits int32_t fields only.
  int32_t ProjTemplate::*field;
  int32_t value;
  // Text that must occur somewhere in the warnings; an empty string demands that there are none.
  const char* warning;
};

// Some bad values are replaced (a miss time of -1 becomes 2), while others are kept despite the
// warning, such as -2 for projremanim. Shadow colours pack into 5, 6 and 5 bits: 8, 4, 8 shrinks
// to 1, 1, 1, giving 2048 + 32 + 1 = 2081. Fractions are cut, so 2.9 becomes 2, and oversized
// results stop at the int limits: -200 - 2147483647 would pass below INT_MIN.
const ProjWarnCase kProjWarnCases[] = {
    {"projid = -1", &ProjTemplate::id, 0, "negative projectile ID"},
    {"projremovetime = -2", &ProjTemplate::removeTime, 1, "illegal projremovetime"},
    {"projmisstime = -1", &ProjTemplate::missTime, 2, "negative projectile miss time"},
    {"projhits = -1", &ProjTemplate::hits, 1, "negative # of projectile hits"},
    {"projhitanim = -2\nprojremanim = 5\nprojcancelanim = 5", &ProjTemplate::hitAnim, -1, "illegal projhit actionid"},
    {"projremanim = -2\nprojcancelanim = 5", &ProjTemplate::remAnim, -2, "illegal projremove actionid"},
    {"projcancelanim = -2", &ProjTemplate::cancelAnim, -2, "illegal projcancel actionid"},
    {"projanim = -2", &ProjTemplate::anim, 0, "illegal projanim"},
    {"projshadow = 300, 0, 0", &ProjTemplate::shadowColor, -1, "illegal shadowcolor"},
    {"projshadow = -1, 5, 5", &ProjTemplate::shadowColor, -1, ""},
    {"projshadow = 255, 255, 255, 9", &ProjTemplate::shadowColor, 0xFFFF, ""},
    {"projshadow = 8, 4, 8", &ProjTemplate::shadowColor, (1 << 11) | (1 << 5) | 1, ""},
    {"projremove = 0", &ProjTemplate::removeFlag, 0, ""},
    {"pausemovetime = 2.9 * 1", &ProjTemplate::pauseMoveTime, 2, ""},
    {"supermovetime = 3000000000.0 * 1", &ProjTemplate::superMoveTime, INT_MAX, ""},
    {"projstagebound = 2147483647", &ProjTemplate::stageBoundLeft, INT_MIN, ""},
    {"projstagebound = 2147483647", &ProjTemplate::stageBoundRight, INT_MAX, ""},
    {"projheightbound = -100, 20", &ProjTemplate::heightBoundHigh, 20, ""},
};

TEST_F(ProjectileTest, ValuesWarningsAndReplacements) {
  for (const ProjWarnCase& c : kProjWarnCases) {
    SCOPED_TRACE(c.body);
    ASSERT_EQ(Parse(c.body), 1) << ctx.errorText;
    EXPECT_EQ(Build().*c.field, c.value);
    // Taken after Build so that warnings from both parsing and evaluation are included. Rows
    // expecting no warning would fail if text from an earlier row were still pending.
    std::string warnings = TakeWarnings();
    if (*c.warning) {
      EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
    } else {
      EXPECT_EQ(warnings, "");
    }
  }
}

TEST_F(ProjectileTest, HitDefScaleAndAfterImage) {
  CharConsts consts{};
  consts.v[kCnstProjDoScale].i = 1;
  consts.v[kCnstXScale].f = 2.0f;
  consts.v[kCnstYScale].f = 0.5f;
  consts.v[kCnstProjAttackDist].i = 90;
  // The environment stores plain pointers to these locals, so they must outlive the Build call
  // below.
  env.consts = &consts;
  int32_t serial = 5;
  env.serialCounter = &serial;
  ASSERT_EQ(Parse("attr = S, NP\ndamage = var(1)\nprojscale = 3, 4\n"
                  "afterimage.time = var(2)\nafterimage.length = 30\nafterimage.trans = add1"),
            1);
  player.var[1] = 25;
  player.var[2] = 15;
  const ProjTemplate& p = Build();
  EXPECT_EQ(p.hitDef.active, 1);
  EXPECT_EQ(p.hitDef.attr, 0x201);
  EXPECT_EQ(p.hitDef.hitDamage, 25);
  // The hit definition takes the counter's current value, 5, and the counter then moves on to 6.
  EXPECT_EQ(p.hitDef.serial, 5);
  EXPECT_EQ(serial, 6);
  EXPECT_EQ(p.hitDef.guardDist, 90);
  // The projectile's own scale is multiplied by the character's because kCnstProjDoScale is 1: 3 x
  // 2.0 = 6 and 4 x 0.5 = 2.
  EXPECT_FLOAT_EQ(p.scaleX, 6.0f);
  EXPECT_FLOAT_EQ(p.scaleY, 2.0f);
  ASSERT_EQ(block->hasAfterImage, 1);
  AfterImageParams params{};
  // The afterimage settings stay in the block rather than the template, so they are evaluated
  // separately here, and var(2) is read at this point.
  AfterImageEval(&block->afterImage, 60, &params, &player);
  EXPECT_EQ(params.time, 15);
  EXPECT_EQ(params.length, 30);
  EXPECT_EQ(params.trans, 3);
  EXPECT_EQ(params.alphaDst, 128);
}

TEST_F(ProjectileTest, Failures) {
  struct Case {
    const char* body;
    const char* error;
  };
  // Errors from a nested part get a second line naming the projectile. The afterimage case has no
  // inner message, so its text starts with the line break; too many offset values fail with no
  // text at all.
  for (const Case& c : {Case{"offset = 1, 2, 3", ""}, Case{"postype = zz", "Illegal postype: zz"},
                        Case{"velocity = 1 x", "Invalid trigger: x"},
                        Case{"animtype = Q", "Invalid animtype\nError parsing Hitdef of projectile"},
                        Case{"afterimage.time = 1\nafterimage.palbright = 1, 2, 3, 4",
                             "\nError parsing Afterimage of projectile"}}) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(Parse(c.body), 0);
    EXPECT_STREQ(ctx.errorText, c.error);
  }
}

class HelperTest : public BlockFixture {
 protected:
  void TearDown() override {
    Free();
    BlockFixture::TearDown();
  }
  int Parse(const std::string& body) {
    Free();
    block = std::make_unique<HelperBlock>();
    return HelperParse(Group(body), &ctx, block.get());
  }
  // Helper blocks have no build step here, so tests evaluate a single parameter slot directly
  // against the player.
  int32_t Slot(int32_t slot) { return ExprEvalInt(&player, &block->e[slot], 0); }
  void Free() {
    if (block) HelperBlockFree(block.get());
    block.reset();
  }
  std::unique_ptr<HelperBlock> block;
};

TEST_F(HelperTest, DefaultsKeepTheParentsSizes) {
  ASSERT_EQ(Parse(""), 1);
  EXPECT_EQ(block->helperType, kHelperNormal);
  EXPECT_STREQ(block->name, "");
  EXPECT_EQ(block->posType, kPosTypeP1);
  EXPECT_EQ(Slot(kHpFacing), 1);
  EXPECT_EQ(Slot(kHpStateNo), 0);
  EXPECT_EQ(Slot(kHpKeyCtrl), 0);
  // Sizes that were not written hold a marker value instead of 0, which keeps "not given" distinct
  // from a size deliberately set to 0.
  for (int32_t slot : {kHpGroundBack, kHpGroundFront, kHpAirBack, kHpAirFront, kHpHeight, kHpProjDoScale,
                       kHpShadowOffset, kHpHeadPosX, kHpHeadPosY, kHpMidPosX, kHpMidPosY}) {
    EXPECT_EQ(Slot(slot), kParamNoInt) << slot;
  }
  EXPECT_FLOAT_EQ(ExprEvalFloat(&player, &block->e[kHpXScale]), kParamNoFloat);
  EXPECT_FLOAT_EQ(ExprEvalFloat(&player, &block->e[kHpYScale]), kParamNoFloat);
}

TEST_F(HelperTest, KeysTypesAndNames) {
  ASSERT_EQ(Parse("helpertype = PLAYER\nname = \"Small\"\nid = 4\npos = 10, var(1)\npostype = back\n"
                  "size.head.pos = 1, 2\nsize.xscale = 0.5\nsize.height = 50"),
            1);
  player.var[1] = 9;
  EXPECT_EQ(block->helperType, kHelperPlayer);
  EXPECT_STREQ(block->name, "Small");
  EXPECT_EQ(block->posType, kPosTypeBack);
  EXPECT_EQ(Slot(kHpId), 4);
  EXPECT_EQ(Slot(kHpPosY), 9);
  EXPECT_EQ(Slot(kHpHeadPosY), 2);
  EXPECT_EQ(Slot(kHpHeight), 50);
  EXPECT_FLOAT_EQ(ExprEvalFloat(&player, &block->e[kHpXScale]), 0.5f);

  // Type names match regardless of case, and proj is accepted as a short form, but an arbitrary
  // prefix such as pro is rejected below.
  for (const char* type : {"Projectile", "proj", "normal"}) {
    ASSERT_EQ(Parse(std::string("helpertype = ") + type), 1) << type;
    EXPECT_EQ(block->helperType, type[0] == 'n' ? kHelperNormal : kHelperProjectile);
  }
  EXPECT_EQ(Parse("helpertype = pro"), 0);
  EXPECT_STREQ(ctx.errorText, "Illegal helper type: pro");
  EXPECT_EQ(Parse("name = Small"), 0);
  EXPECT_STREQ(ctx.errorText, "String value for name must be in quotes");
  // An overlong quoted name is cut to kHelperNameMax characters and still parses successfully.
  ASSERT_EQ(Parse("name = \"" + std::string(60, 'n') + "\""), 1);
  EXPECT_EQ(std::string(block->name), std::string(kHelperNameMax, 'n'));
}

TEST_F(HelperTest, DefaultNameIsCutToFit) {
  ASSERT_EQ(Parse(""), 1);
  // One extra char leaves room for the terminating zero.
  char name[kHelperNameMax + 1];
  HelperNameBuild(block.get(), "Kung", name);
  EXPECT_STREQ(name, "Kung's helper");
  std::string parent(40, 'p');
  HelperNameBuild(block.get(), parent.c_str(), name);
  // Forty letters plus the nine of the suffix make 49 characters, so the cut can fall inside the
  // suffix. A name given in the block, as tested next, replaces the parent-based one entirely.
  EXPECT_EQ(std::string(name), (parent + "'s helper").substr(0, kHelperNameMax));
  ASSERT_EQ(Parse("name = \"Own\""), 1);
  HelperNameBuild(block.get(), parent.c_str(), name);
  EXPECT_STREQ(name, "Own");
}

class ExplodTest : public BlockFixture {
 protected:
  void TearDown() override {
    Free();
    BlockFixture::TearDown();
  }
  // The modify flag selects which defaults the parser fills in, so it must be passed on each call.
  int Parse(const std::string& body, int modify) {
    Free();
    block = std::make_unique<ExplodBlock>();
    return ExplodParse(Group(body), &ctx, block.get(), modify);
  }
  double Slot(int32_t slot) {
    int32_t i = 0;
    float f = 0.0f;
    // A result of 2 marks a float; otherwise the integer is used. The conditional converts the
    // integer to float, so large marker values may be rounded. Compare with EXPECT_FLOAT_EQ, which
    // converts the expected value the same way.
    return ExprEval(&player, &block->e[slot], &i, &f) == 2 ? f : i;
  }
  void Free() {
    if (block) ExplodBlockFree(block.get());
    block.reset();
  }
  std::unique_ptr<ExplodBlock> block;
};

TEST_F(ExplodTest, NewAndModifyDefaults) {
  const double ng = kParamNoInt, ngf = kParamNoFloat;
  struct Want {
    int32_t slot;
    double explod, modify;
  };
  const Want wants[] = {
      {kExId, 0, -1},          {kExAnim, 0, 0},           {kExPosX, 0, 0},
      {kExVelY, 0, 0},         {kExRandomX, 0, 0},        {kExSuperMove, 0, ng},
      {kExSuperMoveTime, 0, ng}, {kExPauseMoveTime, 0, ng}, {kExRemoveTime, -2, ng},
      {kExScaleX, 1, ngf},     {kExScaleY, 1, ngf},       {kExBindTime, 1, ng},
      {kExSprPriority, 0, ng}, {kExOnTop, 0, ng},         {kExFacing, 1, 1},
      {kExVFacing, 1, 1},      {kExShadowR, 0, ng},       {kExShadowG, 0, 0},
      {kExOwnPal, 0, ng},      {kExRemoveOnGetHit, 0, ng}, {kExIgnoreHitPause, 1, ng},
      {kExAlphaSrc, 0, 0},     {kExAlphaDst, 0, 0},
  };
  for (int modify : {0, 1}) {
    SCOPED_TRACE(modify ? "modifyexplod" : "explod");
    ASSERT_EQ(Parse("", modify), 1);
    EXPECT_EQ(block->modify, modify);
    EXPECT_EQ(block->posType, modify ? kParamNoInt : kPosTypeP1);
    EXPECT_EQ(block->trans, modify ? kParamNoInt : -1);
    EXPECT_EQ(block->animFightFx, 0);
    // When modifying, many absent parameters hold a marker so that they can be told from written
    // values. Others keep ordinary defaults, such as 0 for position and 1 for facing. For the
    // shadow, red carries the marker while green stays 0.
    for (const Want& w : wants) EXPECT_FLOAT_EQ(Slot(w.slot), modify ? w.modify : w.explod) << w.slot;
  }
}

TEST_F(ExplodTest, TransparencyAlphaAndAnimationSet) {
  struct Case {
    const char* body;
    int modify;
    int32_t trans;
    double src, dst;
  };
  const double ng = kParamNoInt;
  const Case cases[] = {
      {"trans = add", 0, 1, 256, 0},
      {"trans = add", 1, 1, ng, ng},
      {"trans = Add1\nalpha = 1, 2", 0, 3, 256, 128},
      {"trans = add1", 1, 3, 256, 128},
      {"trans = addalpha\nalpha = 100, var(1)", 0, 3, 100, 50},
      {"trans = addalpha\nalpha = 100", 1, 3, 100, ng},
      {"trans = bogus", 0, -2, 256, 0},
      {"alpha = 7, 8", 0, -1, 0, 0},
  };
  player.var[1] = 50;
  // Alpha values count only with addalpha: add1 keeps 256 and 128 despite "alpha = 1, 2", and
  // alpha without trans is ignored. An unknown trans yields -2 but does not fail the parse. When
  // modifying, a missing second alpha stays marked as not given.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ASSERT_EQ(Parse(c.body, c.modify), 1);
    EXPECT_EQ(block->trans, c.trans);
    EXPECT_FLOAT_EQ(Slot(kExAlphaSrc), c.src);
    EXPECT_FLOAT_EQ(Slot(kExAlphaDst), c.dst);
  }
  // The leading F sets the flag and is stripped, leaving var(1) as the expression, which gives 50.
  // An S prefix is stripped too but leaves the flag at 0.
  ASSERT_EQ(Parse("anim = F var(1)", 0), 1);
  EXPECT_EQ(block->animFightFx, 1);
  EXPECT_FLOAT_EQ(Slot(kExAnim), 50);
  ASSERT_EQ(Parse("anim = S5\nvelocity = 1, 2", 0), 1);
  EXPECT_EQ(block->animFightFx, 0);
  EXPECT_FLOAT_EQ(Slot(kExVelY), 2);
  // With both spellings present, vel supplies the value, so x is 3 rather than 1.
  ASSERT_EQ(Parse("vel = 3, 4\nvelocity = 1, 2", 0), 1);
  EXPECT_FLOAT_EQ(Slot(kExVelX), 3);
  EXPECT_EQ(Parse("postype = zz", 1), 0);
  EXPECT_STREQ(ctx.errorText, "Illegal postype: zz");
  // A fourth shadow value is an error here, unlike projshadow, which accepts one.
  EXPECT_EQ(Parse("shadow = 1, 2, 3, 4", 0), 0);
}

}  // namespace
