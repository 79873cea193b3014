// A player's projectile list: adding into free slots, a full list, removal
// and clearing, and what a projectile's animation is bound to.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "game/afterimg.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/p-update.h"
#include "game/proj-list.h"
#include "game/spawn-block.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/draw-queue.h"
#include "lib/gfx.h"
#include "lib/pal-lib.h"
#include "lib/spr-lib.h"
#include "lib/txt-parse.h"
#include "lib/vbuf.h"
#include "support/game-fixture.h"
#include "support/gfx-fixture.h"
#include "support/hit-fixture.h"
#include "support/txt-text.h"

namespace {

// Everything not set here is zero from the braces, including the velocity, the velocity
// multipliers and all the bounds. That is enough for tests of slots and copying. A test that ticks
// needs ProjTick::Template, which opens the bounds and sets the multipliers to 1.
ProjTemplate Flying(int32_t id) {
  ProjTemplate t{};
  t.id = id;
  t.state = kProjFlying;
  t.hits = 1;
  t.posX = 50.0f;
  return t;
}

TEST(ProjList, AddsIntoFreeSlotsUntilFull) {
  HitFixture f;
  ProjList* list = f.p1->projList;
  const int32_t capacity = list->projectiles->capacity;
  for (int32_t i = 0; i < capacity; ++i) {
    // The first two get id 4 and the rest id 9, so the count by id below is 2 whatever the
    // capacity of the fixture's list is.
    const ProjTemplate t = Flying(i < 2 ? 4 : 9);
    // An empty list hands out its slots in ascending order, so the returned slot equals the loop
    // index.
    EXPECT_EQ(ProjListAdd(f.p1, list, &t, 300), i);
  }
  const ProjTemplate extra = Flying(1);
  EXPECT_EQ(ProjListAdd(f.p1, list, &extra, 300), -1);
  EXPECT_EQ(ProjListCount(list), capacity);
  EXPECT_EQ(ProjListCountId(list, 4), 2);
  // The slot stays occupied and keeps its id 4, yet the count by id drops from 2 to 1: a
  // projectile that has left the flying state is no longer counted.
  ProjListAt(list, 0)->state = kProjRemoving;
  EXPECT_EQ(ProjListCountId(list, 4), 1);
  // The list is full at this point, so slot 1 becomes its one hole and the next add can go nowhere
  // else.
  ProjListRemove(list, 1);
  EXPECT_EQ(ProjListAt(list, 1), nullptr);
  EXPECT_EQ(ProjListAdd(f.p1, list, &extra, 300), 1);  // the hole is filled first
  EXPECT_EQ(ProjListAt(list, 1)->id, 1);
  ProjListClear(list);
  EXPECT_EQ(list->projectiles->used, 0);
  EXPECT_EQ(ProjListCount(nullptr), 0);
}

TEST(ProjList, TheTemplateAndTheAnimationGoIntoTheRecord) {
  HitFixture f;
  ProjTemplate t = Flying(3);
  t.velX = 2.5f;
  // Velocity and facing disagree on purpose: the add must copy both as given. Turning the
  // projectile to match its velocity is the work of the tick.
  t.facing = -1;
  t.hitDef.hitDamage = 40;
  const int32_t slot = ProjListAdd(f.p1, f.p1->projList, &t, 300);
  const ProjRec* r = ProjListAt(f.p1->projList, slot);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->pos[0], 50.0f);
  EXPECT_EQ(r->vel[0], 2.5f);
  EXPECT_EQ(r->facing, -1);
  EXPECT_EQ(r->hitDef.hitDamage, 40);
  EXPECT_EQ(r->anim.animSet, f.p1->projList->anims);
  EXPECT_EQ(r->anim.archive, f.p1->projList->sprites);
  // The record borrows the list's sprite archive, so ending a projectile must not free it. The
  // archive outlives the records that point to it.
  EXPECT_EQ(r->anim.ownsArchive, 0);
  EXPECT_EQ(r->anim.queue, f.p1->anim->queue);
  ASSERT_NE(r->anim.element, nullptr);
  // This depends on the fixture's action 300 having an attack box in its first element.
  EXPECT_NE(r->anim.element->clsn1, nullptr);
  // A missing action leaves it without boxes.
  const int32_t bare = ProjListAdd(f.p1, f.p1->projList, &t, 12345);
  // A missing action does not refuse the spawn. The projectile still takes a slot, and its null
  // element is what tells later code that there is no frame and there are no boxes.
  EXPECT_EQ(ProjListAt(f.p1->projList, bare)->anim.element, nullptr);
}

TEST(ProjList, AResetRemovesEveryProjectile) {
  HitFixture f;
  const ProjTemplate t = Flying(3);
  ProjListAdd(f.p1, f.p1->projList, &t, 300);
  PlayerReset(f.p1);
  EXPECT_EQ(f.p1->projList->projectiles->used, 0);
}

}  // namespace

// ---- The tick, screen positions and drawing, over a list of its own ----

namespace {

// Action 10 flies (endless, boxes to the right of the axis); 20 is a
// 5-tick end action; 30 lasts 0 ticks; 40 is endless.
const char* const kProjAnims =
    "[Begin Action 10]\nClsn2: 1\n Clsn2[0] = -2,-6, 6,0\nClsn1: 1\n Clsn1[0] = 0,-4, 4,-2\n0,0, 0,0, -1\n\n"
    "[Begin Action 20]\n0,0, 0,0, 2\n0,0, 0,0, 3\n\n"
    "[Begin Action 30]\n0,0, 0,0, 0\n\n"
    "[Begin Action 40]\n0,0, 0,0, -1\n\n";

// An 8x4 image, axis (0, 0): the left half colour index 1, the right half 2.
std::vector<uint8_t> HalvesImage() {
  // 32 bytes are 8 columns by 4 rows, stored row by row: the pixel at x, y is at y * 8 + x. Column
  // 3 is the last with index 1, column 4 the first with index 2.
  std::vector<uint8_t> p(32);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) p[y * 8 + x] = x < 4 ? 1 : 2;
  return p;
}

// The two colours are full green and full blue in 5-6-5 bits. They differ from each other and from
// the 0 the buffer is cleared to, so a row of pixels shows both the place and the direction of the
// image.
constexpr uint16_t kLeftColour = Rgb565(0, 63, 0);
constexpr uint16_t kRightColour = Rgb565(0, 0, 31);

// Ticks a three-slot list that belongs to no player, on a stage with camera, shake and floor
// offset at 0, so that world and screen coordinates agree until a test changes them.
class ProjTick : public testing::Test {
 protected:
  void SetUp() override {
    gGame->stage = StageInfo{};
    gGame->cameraIntX = gGame->cameraIntY = 0;
    gGame->shakeX = gGame->shakeY = 0;
    gGame->stageZOffset = 0;
    // An owner of -1 means that no pause is running. Any other value could freeze projectiles
    // whose move time is 0, which is what Template gives them.
    gGame->pauseOwner = -1;
    anims = AnimTextParse(kProjAnims);
    ASSERT_NE(anims, nullptr);
    sprites = TestImageArchive(8, 4, 0, 0, HalvesImage(), {0, kLeftColour, kRightColour});
    // The list keeps the animations and sprites it is given and hands them to its records, so both
    // must exist before it. Tests that fill the list rely on the capacity of 3.
    list = ProjListCreate(3, anims, sprites);
    ASSERT_NE(list, nullptr);
    // The pool that came with the game state is freed before its pointer is replaced. The trail
    // test needs a pool of its own that starts with no active trails.
    AfterImagePoolFree(gGame->afterImagePool);
    gGame->afterImagePool = AfterImagePoolCreate(2);
  }
  // The list goes first, because its records' animations point into the animation set and the
  // archive freed after it.
  void TearDown() override {
    ProjListFree(list);
    AnimFree(anims);
    SprArchiveFree(sprites);
  }

  // Flying at (100, 50) to the right, with nothing that stops it.
  static ProjTemplate Template() {
    // Bounds of 100000 either way are out of reach, and a remove time of -1 sets no limit, so a
    // test switches on the one condition it wants to see. All three end actions are the 5-tick
    // action 20, which keeps an ended projectile in its slot long enough to be inspected.
    ProjTemplate t{};
    t.id = 7;
    t.state = kProjFlying;
    t.hits = 1;
    t.facing = 1;
    t.posX = 100.0f;
    t.posY = 50.0f;
    t.scaleX = t.scaleY = 1.0f;
    t.velMulX = t.velMulY = 1.0f;
    t.hitAnim = t.remAnim = t.cancelAnim = 20;
    t.removeTime = -1;
    t.edgeBound = 100000;
    t.stageBoundLeft = t.heightBoundLow = -100000;
    t.stageBoundRight = t.heightBoundHigh = 100000;
    t.pauseMoveTime = t.superMoveTime = 0;
    t.anim = 10;
    return t;
  }
  // The pointer leads into the list's own storage. It shows what later ticks do to the record and
  // stays usable while more projectiles are added, but after a deletion it points at a free slot.
  // With a full list there is no slot and the result is null.
  ProjRec* Add(const ProjTemplate& t) {
    const int32_t slot = ProjListAdd(nullptr, list, &t, t.anim);
    return ProjListAt(list, slot);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) ProjListTick(list);
  }

  // As a member it is built before SetUp, which writes through gGame, and destroyed after
  // TearDown.
  GameFixture game;
  AnimSet* anims = nullptr;
  SprArchive* sprites = nullptr;
  ProjList* list = nullptr;
};

// Tick 1 moves x by the old velocity, 100 + 2 = 102, and then halves it to 1; tick 2 gives 103 and
// 0.5. Updating the velocity first would give 101. For y, 50 - 1 = 49 and then -1 + 0.25 = -0.75.
// These values are exact in binary, so plain equality holds.
TEST_F(ProjTick, FlightAddsTheVelocityThenAppliesMultiplierAndAcceleration) {
  ProjTemplate t = Template();
  t.velX = 2.0f;
  t.velY = -1.0f;
  t.velMulX = 0.5f;
  t.accelY = 0.25f;
  ProjRec* r = Add(t);
  Ticks(1);
  EXPECT_EQ(r->pos[0], 102.0f);
  EXPECT_EQ(r->pos[1], 49.0f);
  EXPECT_EQ(r->vel[0], 1.0f);
  EXPECT_EQ(r->vel[1], -0.75f);
  Ticks(1);
  EXPECT_EQ(r->pos[0], 103.0f);
  EXPECT_EQ(r->pos[1], 48.25f);
  EXPECT_EQ(r->vel[0], 0.5f);
  EXPECT_EQ(r->vel[1], -0.5f);
  EXPECT_EQ(r->age, 2);
  EXPECT_EQ(r->stateTime, 2);
  EXPECT_EQ(r->anim.ticks, 2);
}

TEST_F(ProjTick, FacingFollowsTheHorizontalVelocity) {
  ProjTemplate t = Template();
  // The template faces right, so the tick has to turn this one round.
  t.velX = -2.0f;
  ProjRec* left = Add(t);
  t.velX = 0.0f;
  t.facing = -1;
  ProjRec* still = Add(t);
  Ticks(1);
  EXPECT_EQ(left->facing, -1) << "launched facing right, flying left";
  EXPECT_EQ(still->facing, -1) << "no horizontal velocity keeps the facing";
}

// Each bound ends the flight only while the projectile moves past it; the
// screen-edge bound ends it whatever its direction.
TEST_F(ProjTick, EachBoundRemovesAProjectileMovingPastIt) {
  struct Case {
    const char* what;
    // A pointer to the one bound that a row sets; the others stay wide open from Template, so no
    // other bound can end the flight.
    int32_t ProjTemplate::*bound;
    int32_t value;
    // The bounds are checked after the move. From 95 at -10 the projectile reaches 85, past the
    // left bound of 90, and goes. From 80 at +1 it is at 81, still past the bound but on its way
    // back, and stays. The edge rows allow 40 beyond a 320-wide screen: -40.25 and 360.25 are out,
    // -39.5 and 359.5 are in.
    float x, y, vx, vy;
    bool removed;
  } cases[] = {
      {"left, moving left", &ProjTemplate::stageBoundLeft, 90, 95, 50, -10, 0, true},
      {"left, moving right", &ProjTemplate::stageBoundLeft, 90, 80, 50, 1, 0, false},
      {"right, moving right", &ProjTemplate::stageBoundRight, 200, 195, 50, 10, 0, true},
      {"right, moving left", &ProjTemplate::stageBoundRight, 200, 210, 50, -1, 0, false},
      {"low, moving up", &ProjTemplate::heightBoundLow, -50, 100, -45, 0, -10, true},
      {"low, moving down", &ProjTemplate::heightBoundLow, -50, 100, -60, 0, 1, false},
      {"high, moving down", &ProjTemplate::heightBoundHigh, 20, 100, 15, 0, 10, true},
      {"high, moving up", &ProjTemplate::heightBoundHigh, 20, 100, 30, 0, -1, false},
      {"edge 40, inside the left edge", &ProjTemplate::edgeBound, 40, -39.0f, 0, -0.5f, 0, false},
      {"edge 40, past the left edge moving right", &ProjTemplate::edgeBound, 40, -40.5f, 0, 0.25f, 0, true},
      {"edge 40, past the right edge moving left", &ProjTemplate::edgeBound, 40, 360.5f, 0, -0.25f, 0, true},
      {"edge 40, inside the right edge", &ProjTemplate::edgeBound, 40, 359.0f, 0, 0.5f, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProjListClear(list);
    ProjTemplate t = Template();
    t.*c.bound = c.value;
    t.posX = c.x;
    t.posY = c.y;
    t.velX = c.vx;
    t.velY = c.vy;
    ProjRec* r = Add(t);
    Ticks(1);
    // The state can be read after the tick because the remove action 20 is still playing and holds
    // the slot.
    EXPECT_EQ(r->state, c.removed ? kProjRemoving : kProjFlying);
  }
  // Off the screen with no remove action, it is gone at once.
  ProjListClear(list);
  ProjTemplate t = Template();
  t.edgeBound = 40;
  // 400 lies beyond 320 + 40, so the first tick ends the flight. Without a remove action that same
  // tick frees the slot as well.
  t.posX = 400.0f;
  t.remAnim = -1;
  Add(t);
  Ticks(1);
  EXPECT_EQ(list->projectiles->used, 0);
}

TEST_F(ProjTick, ARemoveTimeOf10FliesTenTicksThenPlaysTheRemoveAction) {
  ProjTemplate t = Template();
  t.velX = 1.0f;
  t.removeTime = 10;
  t.remVelX = 0.0f;
  t.remVelY = -3.0f;
  ProjRec* r = Add(t);
  Ticks(10);
  EXPECT_EQ(r->state, kProjFlying);
  // Ten ticks at velocity 1 from 100: the tenth is still a full tick of flight, and the eleventh
  // changes the state.
  EXPECT_EQ(r->pos[0], 110.0f);
  Ticks(1);
  EXPECT_EQ(r->state, kProjRemoving);
  // On entering the remove state the flight velocity is replaced by the template's remove
  // velocity; it is not added to it.
  EXPECT_EQ(r->vel[0], 0.0f);
  EXPECT_EQ(r->vel[1], -3.0f);
  EXPECT_EQ(AnimPlayerActionNo(&r->anim), 20);
  // The 5-tick remove action plays whole, then the projectile goes.
  Ticks(4);
  ASSERT_EQ(list->projectiles->used, 1);
  // The tick that changed the state set the new velocity without moving by it, so four moves of -3
  // have been made here, giving 38. That tick does count as the first of the action's five, which
  // is why one more tick ends it.
  EXPECT_EQ(r->pos[1], 50.0f - 4 * 3.0f);
  Ticks(1);
  EXPECT_EQ(list->projectiles->used, 0);
}

TEST_F(ProjTick, TheMissTimerCountsDownWhileFlying) {
  ProjTemplate t = Template();
  ProjRec* r = Add(t);
  // The timer is set on the live record, as it is not part of the template.
  r->missTimer = 3;
  Ticks(2);
  EXPECT_EQ(r->missTimer, 1);
  // The timer has 1 left for three ticks. It must stop at 0 and not run into negative values.
  Ticks(3);
  EXPECT_EQ(r->missTimer, 0);
}

TEST_F(ProjTick, AHeldProjectileAnimatesButNeitherMovesNorAges) {
  ProjTemplate t = Template();
  t.velX = 3.0f;
  ProjRec* r = Add(t);
  // Each tick uses up one unit of hold. Two ticks bring it to 0 with position, age and state time
  // untouched, and the third is an ordinary tick.
  r->hold = 2;
  Ticks(2);
  EXPECT_EQ(r->pos[0], 100.0f);
  EXPECT_EQ(r->age, 0);
  EXPECT_EQ(r->stateTime, 0);
  EXPECT_EQ(r->anim.ticks, 2);
  EXPECT_EQ(r->hold, 0);
  Ticks(1);
  EXPECT_EQ(r->pos[0], 103.0f);
  EXPECT_EQ(r->age, 1);
}

// Under a pause, a projectile older than its move time for that pause is
// frozen whole; a move time of -1 moves through it.
TEST_F(ProjTick, PausesFreezeByMoveTime) {
  struct Case {
    // The pause owner selects which move time counts: 1 looks at the super move time, 0 at the
    // pause move time. In the first row the pause time of 5 does not help, since owner 1 reads the
    // super time of 0. In the third, age 1 is within the super time of 3 and the projectile moves.
    int32_t owner, pauseMove, superMove;
    bool frozen;
  } cases[] = {
      {1, 5, 0, true},  {1, 0, -1, false}, {1, 0, 3, false},
      {0, 0, -1, true}, {0, -1, 0, false}, {-1, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "owner " << c.owner << " pause " << c.pauseMove << " super " << c.superMove);
    ProjListClear(list);
    ProjTemplate t = Template();
    t.velX = 1.0f;
    t.pauseMoveTime = c.pauseMove;
    t.superMoveTime = c.superMove;
    ProjRec* r = Add(t);
    Ticks(1);  // age 1: older than a move time of 0
    gGame->pauseOwner = c.owner;
    Ticks(1);
    // The pause is lifted before the next case, whose first tick has to run freely to bring the
    // age to 1.
    gGame->pauseOwner = -1;
    EXPECT_EQ(r->pausedThisTick, c.frozen ? 1 : 0);
    // The free first tick reaches 101. A second one reaches 102 unless the pause froze the
    // projectile.
    EXPECT_EQ(r->pos[0], c.frozen ? 101.0f : 102.0f);
    EXPECT_EQ(r->age, c.frozen ? 1 : 2);
    EXPECT_EQ(r->anim.ticks, c.frozen ? 1 : 2);
  }
}

// The end states' actions: none deletes at once, one that cannot play
// (missing, 0 ticks, endless) deletes, and the one already playing starts
// over and plays whole.
TEST_F(ProjTick, EndActions) {
  struct Case {
    const char* what;
    int32_t state, action;
    int ticksAlive;  // ticks after the state change that it still exists
  } cases[] = {
      {"remove -1", kProjRemoving, -1, 0},       {"cancel -1", kProjCancelled, -1, 0},
      {"hit action missing", kProjHit, 999, 0},  {"total 0", kProjRemoving, 30, 0},
      {"endless", kProjCancelled, 40, 0},        {"5 ticks", kProjHit, 20, 5},
      {"state 0 is not a state", 0, 20, 0},      {"nor is 5", 5, 20, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProjListClear(list);
    ProjTemplate t = Template();
    // All three end actions get the case's action, so it is used whichever end state the row
    // selects.
    t.remAnim = t.cancelAnim = t.hitAnim = c.action;
    ProjRec* r = Add(t);
    Ticks(2);
    r->state = c.state;
    // The two flying ticks left the state time at 2. It goes back to 0 with the change, because a
    // state that has just been entered starts at 0 and that is when its action is started.
    r->stateTime = 0;
    // For rows with 0 this runs no tick, and the check after it shows that setting the state alone
    // deletes nothing; the next tick does. The 5-tick action is still there after five ticks and
    // gone on the sixth.
    Ticks(c.ticksAlive);
    EXPECT_EQ(list->projectiles->used, 1);
    Ticks(1);
    EXPECT_EQ(list->projectiles->used, 0);
  }
  // Flying in action 20 (7 ticks in, past its total) and ending in it again.
  ProjListClear(list);
  ProjTemplate t = Template();
  t.anim = 20;
  ProjRec* r = Add(t);
  // Action 20 is 5 ticks long, so its player is already past the end. Carrying on from there would
  // finish the remove action at once; starting over brings its tick count to 1.
  Ticks(7);
  r->state = kProjRemoving;
  r->stateTime = 0;
  Ticks(1);
  EXPECT_EQ(r->anim.ticks, 1) << "started over";
  Ticks(4);
  EXPECT_EQ(list->projectiles->used, 1);
  Ticks(1);
  EXPECT_EQ(list->projectiles->used, 0);
}

// A projectile deleted in the walk leaves the next one its own tick, and the
// counts see only the flying ones.
TEST_F(ProjTick, ADeletedProjectileEndsItsTickAndTheWalkGoesOn) {
  ProjTemplate t = Template();
  t.velX = 1.0f;
  ProjRec* first = Add(t);
  t.id = 8;
  ProjRec* second = Add(t);
  ProjRec* third = Add(t);
  first->state = kProjRemoving;
  // Set on this record alone; the other two keep action 20 from the template.
  first->removeAction = -1;
  second->state = kProjHit;  // plays action 20
  EXPECT_EQ(ProjListCount(list), 1);
  // The second and the third share id 8, but the second is in its hit state, so one is counted.
  EXPECT_EQ(ProjListCountId(list, 8), 1);
  Ticks(1);
  EXPECT_EQ(ProjListAt(list, 0), nullptr);
  EXPECT_EQ(first->age, 0) << "no animation step on the freed slot";
  // A projectile in its hit state goes on moving with its velocity while the action plays.
  EXPECT_EQ(second->pos[0], 101.0f);
  EXPECT_EQ(third->pos[0], 101.0f);
  EXPECT_EQ(ProjListCount(list), 1);
  EXPECT_EQ(ProjListCountId(list, 7), 0);
}

// Depth 50 is halfway between 0 and 100, so the scale is halfway between 1 and 2, which is 1.5.
// Horizontally the distance from the screen centre at 160 is scaled: 58 * 1.5 + 160 = 247.
// Vertically the height alone is scaled, and camera, shake, floor offset and depth are applied
// unscaled: -30 - 10 - 3 + 200 + 50 = 207.
TEST_F(ProjTick, ScreenPositionsTakeTheDepthScaleCameraAndShake) {
  StageInfo& s = gGame->stage;
  s.topZ = 0;
  s.botZ = 100;
  s.topScale = 1.0f;
  s.botScale = 2.0f;
  gGame->cameraIntX = 30;
  gGame->cameraIntY = 10;
  gGame->shakeX = 2;
  gGame->shakeY = 3;
  gGame->stageZOffset = 200;
  ProjTemplate t = Template();
  t.posX = 250.0f;
  t.posY = -20.0f;
  t.posZ = 50.0f;
  ProjRec* r = Add(t);
  ProjListSetScreenPos(list);
  EXPECT_FLOAT_EQ(r->depthScale, 1.5f);
  EXPECT_EQ(r->screenX, static_cast<int32_t>((250.0 - 30 - 2 - 160) * 1.5 + 160));  // 247
  EXPECT_EQ(r->screenY, static_cast<int32_t>(1.5 * -20.0 - 10 - 3 + 200 + 50));     // 207
  // The divisor is botz - topz: at botz the scale is botscale exactly.
  r->pos[2] = 100.0f;
  ProjListSetScreenPos(list);
  EXPECT_EQ(r->depthScale, 2.0f);
  // Scales that are not finite or not above 0 draw at 1.
  struct Bad {
    int32_t topZ, botZ;
    float topScale, botScale, z;
  } bad[] = {{100, 0, 1.0f, 2.0f, 300.0f}, {0, 100, 0.0f, 0.0f, 0.0f}, {0, 1, 1.0f, 3.0e38f, 1.0e6f}};
  // The first row gives (300 - 100) / (0 - 100) = -2 and so a scale of 1 - 2 = -1. The second
  // gives 0, and the third overflows a float to infinity. Each must fall back to 1.
  for (const Bad& b : bad) {
    s.topZ = b.topZ;
    s.botZ = b.botZ;
    s.topScale = b.topScale;
    s.botScale = b.botScale;
    r->pos[2] = b.z;
    ProjListSetScreenPos(list);
    EXPECT_EQ(r->depthScale, 1.0f) << b.topZ << " " << b.botZ << " " << b.z;
  }
  // Script velocities can reach infinity: the positions saturate.
  s = StageInfo{};
  r->pos[0] = std::numeric_limits<float>::infinity();
  r->pos[1] = -std::numeric_limits<float>::infinity();
  r->pos[2] = 0.0f;
  ProjListSetScreenPos(list);
  // Converting an infinite float to an integer with a plain cast is undefined in C++, so the
  // limits have to be applied before the conversion.
  EXPECT_EQ(r->screenX, INT32_MAX);
  EXPECT_EQ(r->screenY, INT32_MIN);
  r->sprPriority = 1;
  // A depth that is not a number has no place in the drawing order. The priority must come out as
  // 0, even though the record's own sprite priority is 1.
  r->pos[2] = std::numeric_limits<float>::quiet_NaN();
  Ticks(1);
  EXPECT_EQ(r->anim.priority, 0);
}

// ---- Drawing into the screen buffer ----

class ProjDraw : public ProjTick {
 protected:
  // The base fixture goes first, since it builds the list and resets the camera. The buffer is
  // borrowed from gGame, so the inherited TearDown has nothing more to free.
  void SetUp() override {
    ProjTick::SetUp();
    ASSERT_EQ(GfxInit(), 1);  // the rotated blitters' sine table
    DrawQueueSinkInstall();
    buffer = gGame->screenBuf;
    ASSERT_TRUE(VBufSelect(buffer, 0));
    // The limits are the last column and row of a 320 by 240 screen, so nothing a test draws on it
    // is cut off.
    VBufClipSet(0, 0, 319, 239);
    BufferFill(buffer, 0);
  }
  // The colours of row y from x0 to x1.
  std::vector<uint16_t> Row(int y, int x0, int x1) const {
    std::vector<uint16_t> out;
    for (int x = x0; x <= x1; ++x) out.push_back(BufferAt(buffer, x, y));
    return out;
  }
  // Looks at the whole buffer, so a result of 0 proves that nothing was drawn anywhere.
  int Changed(uint16_t background) const {
    int n = 0;
    for (uint16_t v : BufferPixels(buffer)) n += v != background;
    return n;
  }
  // Flying and drawable at screen position (50, 40).
  ProjRec* Placed(int32_t facing) {
    ProjTemplate t = Template();
    t.posX = 50.0f;
    t.posY = 40.0f;
    t.facing = facing;
    ProjRec* r = Add(t);
    Ticks(1);  // the first element is shown from the first tick on
    r->pos[0] = 50.0f;
    r->facing = facing;
    ProjListSetScreenPos(list);
    return r;
  }
  SprArchive* buffer = nullptr;
};

TEST_F(ProjDraw, LiveProjectilesDrawAtTheirScreenPositionMirroredWhenFacingLeft) {
  ProjRec* r = Placed(1);
  ProjListDraw(list);
  const uint16_t L = kLeftColour, R = kRightColour;
  // The image's axis is its left column, so facing right it covers x 50 to 57, with one empty
  // pixel checked on either side. Row 41 is the second of its four rows.
  EXPECT_EQ(Row(41, 49, 58), (std::vector<uint16_t>{0, L, L, L, L, R, R, R, R, 0}));
  BufferFill(buffer, 0);
  r->facing = -1;
  ProjListDraw(list);
  // Mirroring turns the image about its axis at x 50, which stays covered. It now reaches from 43
  // to 50, with the colour halves swapped.
  EXPECT_EQ(Row(41, 42, 51), (std::vector<uint16_t>{0, R, R, R, R, L, L, L, L, 0}));
  BufferFill(buffer, 0);
  r->state = 7;  // deleted at its next tick: not drawn meanwhile
  ProjListDraw(list);
  EXPECT_EQ(Changed(0), 0);
}

// Shadows and reflections follow the configuration and the stage; a
// projectile's own shadow colour 0 casts none, and the fade range takes the
// shadow away near its low end.
TEST_F(ProjDraw, ShadowsAndReflections) {
  struct Case {
    const char* what;
    // A shadow colour of -1 takes the stage's. The projectile is at height -20: a fade range from
    // -10 to 0 ends below it and leaves no shadow, one from -40 to 0 includes it, and 0 to 0 sets
    // no fading. A reflection does not depend on the shadow's fade.
    int32_t drawShadows, shadowColor, fadeLow, fadeHigh, reflection;
    bool drawn;
  } cases[] = {
      {"the stage's shadow", 1, -1, 0, 0, 0, true},
      {"its own colour", 1, Rgb565(4, 8, 4), 0, 0, 0, true},
      {"shadows off", 0, -1, 0, 0, 0, false},
      {"shadow colour 0", 1, 0, 0, 0, 0, false},
      {"above the fade range", 1, -1, -10, 0, 0, false},
      {"inside the fade range", 1, -1, -40, 0, 0, true},
      {"a reflection without a shadow", 1, -1, -10, 0, 128, true},
  };
  // The stage's shadow colour is 0, which could not be seen on a black background. A middle grey
  // shows darkening as well as brightening.
  const uint16_t grey = Rgb565(16, 32, 16);
  StageInfo& s = gGame->stage;
  s.shadowColour = 0;
  s.shadowIntensity = 128;
  s.shadowYScale = 0.4f;
  gGame->stageZOffset = 200;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ProjListClear(list);
    ProjRec* r = Placed(1);
    r->pos[1] = -20.0f;
    r->shadowColor = c.shadowColor;
    gGame->drawShadows = c.drawShadows;
    s.shadowFadeRange[0] = c.fadeLow;
    s.shadowFadeRange[1] = c.fadeHigh;
    s.reflectionIntensity = c.reflection;
    BufferFill(buffer, grey);
    ProjListDrawShadows(list);
    EXPECT_EQ(Changed(grey) > 0, c.drawn);
    // The shadow lies on the floor line, far below the flying projectile.
    if (c.drawn && c.reflection == 0) {
      // At height -20 above a floor at 200 the projectile itself belongs at about row 180. Rows up
      // to 189 staying grey shows that this call draws the shadow and not the sprite.
      for (int y = 0; y < 190; ++y) ASSERT_EQ(Row(y, 0, 319), std::vector<uint16_t>(320, grey)) << "row " << y;
    }
  }
}

TEST_F(ProjDraw, CollisionBoxesOutlineOrFillMirroredAndScaled) {
  ClsnList* boxes = ClsnListCreate(2);
  ClsnListPush(boxes, -2, -6, 6, 0);
  const uint16_t red = Rgb565(31, 0, 0);
  ClsnListDraw(boxes, 50, 40, 1.0f, 1.0f, red, 0, 0);
  // The box -2, -6, 6, 0 around (50, 40) spans x 48 to 56 and y 34 to 40; these are two opposite
  // corners.
  EXPECT_EQ(BufferAt(buffer, 48, 34), red);
  EXPECT_EQ(BufferAt(buffer, 56, 40), red);
  EXPECT_EQ(BufferAt(buffer, 52, 37), 0) << "outlined only";
  BufferFill(buffer, 0);
  ClsnListDraw(boxes, 50, 40, 1.0f, 1.0f, red, 1, 1);
  // Mirrored, the box spans x 50 - 6 = 44 to 50 + 2 = 52. Column 53 would be inside the unmirrored
  // box and is now outside.
  EXPECT_EQ(BufferAt(buffer, 44, 34), red);
  EXPECT_EQ(BufferAt(buffer, 48, 37), red) << "filled";
  EXPECT_EQ(BufferAt(buffer, 53, 37), 0) << "mirrored";
  BufferFill(buffer, 0);
  ClsnListDraw(boxes, 50, 40, 0.0f, 1.0f, red, 0, 1);
  ClsnListDraw(nullptr, 50, 40, 1.0f, 1.0f, red, 0, 1);
  boxes->boxes[0].type = 1;
  ClsnListDraw(boxes, 50, 40, 1.0f, 1.0f, red, 0, 1);
  EXPECT_EQ(Changed(0), 0) << "scale 0, no list and boxes of other types draw nothing";
  ClsnListRelease(boxes);
  // A projectile's boxes at twice its position less the camera, in red.
  gGame->cameraIntX = 10;
  ProjRec* r = Placed(1);
  r->pos[0] = 60.0f;
  ProjListDrawClsn(list, 2.0f);
  // The axis is at (60 - 10) * 2 = 100 and 40 * 2 = 80. The hurt box corner -2, -6 lands on 96,
  // 68, and the attack box corner 4, -2 on 108, 76.
  EXPECT_EQ(BufferAt(buffer, 96, 68), PalPack565(255, 0, 0));    // hurt box corner
  EXPECT_EQ(BufferAt(buffer, 108, 76), PalPack565(255, 0, 0));   // attack box corner
  // This point is inside both boxes, so its staying empty shows that they are outlined and not
  // filled.
  EXPECT_EQ(BufferAt(buffer, 104, 74), 0);
}

// ---- After-images and the pool-full line ----

TEST_F(ProjTick, EveryWayAProjectileEndsDetachesItsTrail) {
  AfterImageParams params{};
  params.time = -1;
  params.length = 20;
  params.timeGap = params.frameGap = 1;
  // The trail gets the address of the record's animation and of the record's own pointer to the
  // trail. Both lie in the list's storage, so a trail that outlived its projectile would be tied
  // to a freed or reused slot.
  auto trailOn = [&](ProjRec* r) {
    AfterImageStart(AfterImageFindFree(gGame->afterImagePool), &params, &r->anim, &r->afterImage);
    return r->afterImage;
  };
  const char* const ways[] = {"removed", "deleted by its tick", "cleared", "its list freed"};
  for (const char* way : ways) {
    SCOPED_TRACE(way);
    ProjTemplate t = Template();
    // With no remove action, the way that goes through a tick deletes the projectile in that
    // single tick.
    t.remAnim = -1;
    ProjRec* r = Add(t);
    AfterImage* trail = trailOn(r);
    ASSERT_NE(trail, nullptr);
    // Exactly one active trail also shows that the previous way left none behind.
    ASSERT_EQ(AfterImageCountActive(gGame->afterImagePool), 1);
    // Comparing the plain character pointers with == would compare addresses and not text.
    const std::string w = way;
    if (w == "removed") {
      ProjListRemove(list, 0);
    } else if (w == "deleted by its tick") {
      r->state = kProjRemoving;
      Ticks(1);
      EXPECT_EQ(list->projectiles->used, 0);
    } else if (w == "cleared") {
      ProjListClear(list);
    } else {
      ProjListFree(list);
      // TearDown frees the list, so the member must point to a live one again.
      list = ProjListCreate(3, anims, sprites);
    }
    EXPECT_EQ(AfterImageCountActive(gGame->afterImagePool), 0);
    EXPECT_EQ(trail->anim, nullptr);
    EXPECT_EQ(trail->holder, nullptr);
  }
}

TEST_F(ProjTick, AFullListLogsItsFirstRefusalOfTheRound) {
  // The whole log is read each time, so the result is a running total over the test and not the
  // number since the last call.
  auto refusals = [&] {
    const std::string log = game.dir().Read("taroxw.log");
    // The -1 and the empty name stand for the missing player, as these adds pass null.
    const std::string line = "Projectile list full (3 projectiles): spawn refused for player -1 ()\n";
    int n = 0;
    for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
    return n;
  };
  const ProjTemplate t = Template();
  for (int i = 0; i < 3; ++i) ASSERT_NE(Add(t), nullptr);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(ProjListAdd(nullptr, list, &t, 10), -1);
  EXPECT_EQ(refusals(), 1);
  ProjListClear(list);  // a new round
  // The first three adds fill the cleared list and the last two are refused. They log one line
  // between them, since clearing re-armed the message, and the total goes from 1 to 2.
  for (int i = 0; i < 5; ++i) ProjListAdd(nullptr, list, &t, 10);
  EXPECT_EQ(refusals(), 2);
}

}  // namespace

