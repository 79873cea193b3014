// Player queries (nearest enemy, partners, enemies, distances, widths,
// guard distance, targets) and player control: the built-in moves from the
// held directions, the intro, pose and win-pose skips, recovery cut by
// presses, and the per-tick recognition sequence.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/cmd-buf.h"
#include "game/config.h"
#include "game/game-state.h"
#include "game/hitdef.h"
#include "game/p-info.h"
#include "game/p-make.h"
#include "lib/anim-lib.h"
#include "lib/input-lb.h"
#include "lib/pal-lib.h"
#include "lib/txt-parse.h"
#include "support/cmd-script.h"
#include "support/input-fake.h"
#include "support/player-fixture.h"
#include "support/txt-text.h"

namespace {

// ---- Queries ----

class PlayerQueries : public ::testing::Test {
 protected:
  BarePlayers players;
};

// With ground widths front 16 and back 15, from a player at 100 facing
// right (front edge 116): an enemy at x facing left is 132 short of x.
TEST_F(PlayerQueries, NearestEnemyByBodyDistance) {
  PlayerRec* p = players.Add(1, 1, 100);
  PlayerRec* e50 = players.Add(2, 2, 182);
  PlayerRec* e30 = players.Add(4, 2, 162);
  PlayerRec* e40 = players.AddHelper(5, e50, 172);
  for (PlayerRec* e : {e50, e30, e40}) e->facing = -1;
  e40->helperType = 1;  // a player-type helper counts
  PlayerRec* near = players.AddHelper(6, e50, 120);  // an ordinary helper does not
  near->facing = -1;
  PlayerRec* side0 = players.Add(7, 0, 118);
  (void)side0;
  EXPECT_EQ(PlayerBodyDistX(p, e50), 50);
  EXPECT_EQ(PlayerBodyDistX(p, e40), 40);
  EXPECT_EQ(PlayerNearestEnemyFind(p), e30);

  // An attacker's targets come first, however near the others are.
  players.Target(p, e50);
  p->moveType = 1;
  EXPECT_EQ(PlayerNearestEnemyFind(p), e50);
  p->moveType = 0;

  // Lying dead is skipped from the second tick in that state.
  e30->stateNo = 5150;
  EXPECT_EQ(PlayerNearestEnemyFind(p), e30);
  e30->stateTime = 1;
  EXPECT_EQ(PlayerNearestEnemyFind(p), e40);
  e40->enabled = 0;
  EXPECT_EQ(PlayerNearestEnemyFind(p), e50);

  // An attacking player whose targets are all gone searches everyone.
  p->moveType = 1;
  e50->stateNo = 5150;
  e50->stateTime = 3;
  EXPECT_EQ(PlayerNearestEnemyFind(p), nullptr);
}

TEST_F(PlayerQueries, HelperSeeksTheEnemiesOfItsRootsSide) {
  PlayerRec* root = players.Add(1, 1, 100);
  PlayerRec* enemy = players.Add(2, 2, 200);
  PlayerRec* helper = players.AddHelper(5, root, 150);
  helper->teamSide = 0;
  EXPECT_EQ(PlayerNearestEnemyFind(helper), enemy);
  EXPECT_EQ(PlayerNearestEnemyFind(enemy), root);  // a side-0 helper is nobody's enemy
}

TEST_F(PlayerQueries, PartnersAndEnemiesInSlotOrder) {
  PlayerRec* p1 = players.Add(1, 1);
  PlayerRec* p2 = players.Add(2, 2);
  PlayerRec* p3 = players.Add(3, 1);
  PlayerRec* p4 = players.Add(4, 2);
  PlayerRec* h1 = players.AddHelper(5, p1);
  PlayerRec* loner = players.Add(6, 0);
  struct Row {
    PlayerRec* who;
    int32_t n;
    PlayerRec* partner;
    PlayerRec* enemy;
  } rows[] = {
      {p1, 0, p3, p2}, {p1, 1, nullptr, p4}, {p1, 2, nullptr, nullptr}, {p1, -1, nullptr, nullptr},
      {p4, 0, p2, p1}, {h1, 0, p3, p2},  // a helper's partner is not its root
      {loner, 0, nullptr, nullptr},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(PlayerPartnerGet(r.who, r.n), r.partner) << r.who->slot << " " << r.n;
    EXPECT_EQ(PlayerEnemyGet(r.who, r.n), r.enemy) << r.who->slot << " " << r.n;
  }
  EXPECT_EQ(PlayerPartnerCount(p1), 1);
  EXPECT_EQ(PlayerPartnerCount(h1), 1);
  EXPECT_EQ(PlayerEnemyCount(p1), 2);
  EXPECT_EQ(PlayerEnemyCount(loner), 0);
  p4->enabled = 0;
  EXPECT_EQ(PlayerEnemyCount(p1), 1);
  EXPECT_EQ(PlayerEnemyGet(p1, 1), nullptr);
  EXPECT_EQ(PlayerIsEnemy(p1, p2), 1);
  EXPECT_EQ(PlayerIsEnemy(p1, p3), 0);
  EXPECT_EQ(PlayerIsEnemy(p1, loner), 0);
  EXPECT_EQ(PlayerFindById(p3->id), p3);
  EXPECT_EQ(PlayerFindById(p4->id), nullptr);  // disabled
  EXPECT_EQ(PlayerFindById(-5), nullptr);
}

TEST_F(PlayerQueries, NearEnemyOfTheTwoEnemySlots) {
  PlayerRec* p = players.Add(1, 1, 100);
  PlayerRec* e2 = players.Add(2, 2, 150);
  PlayerRec* e4 = players.Add(4, 2, 150);
  struct Row {
    float x2, x4;
    PlayerRec *nearer, *farther;
  } rows[] = {
      {150, 150, e4, e2},   // a tie: the second slot is the nearer
      {180, 130, e4, e2},
      {130, 180, e2, e4},
      {50, 130, e2, e4},    // distances are signed: behind counts as nearer
      {150.9f, 150.2f, e4, e2},  // truncated: a tie
  };
  for (const Row& r : rows) {
    e2->pos[0] = r.x2;
    e4->pos[0] = r.x4;
    EXPECT_EQ(PlayerEnemyNearGet(p, 0), r.nearer) << r.x2 << " " << r.x4;
    EXPECT_EQ(PlayerEnemyNearGet(p, 1), r.farther) << r.x2 << " " << r.x4;
  }
  EXPECT_EQ(PlayerEnemyNearGet(p, 2), nullptr);
  EXPECT_EQ(PlayerEnemyNearGet(p, -1), nullptr);
  e2->enabled = 0;
  EXPECT_EQ(PlayerEnemyNearGet(p, 0), e4);
  EXPECT_EQ(PlayerEnemyNearGet(p, 1), nullptr);
  e4->enabled = 0;
  EXPECT_EQ(PlayerEnemyNearGet(p, 0), nullptr);
  // Side 2 looks at slots 1 and 3.
  EXPECT_EQ(PlayerEnemyNearGet(e2, 0), p);
}

TEST_F(PlayerQueries, DistancesEdgesAndLife) {
  PlayerRec* p = players.Add(1, 1, 100.7f);
  PlayerRec* o = players.Add(2, 2, 150.2f);
  EXPECT_EQ(PlayerDistX(p, o), 49);
  p->facing = -1;
  EXPECT_EQ(PlayerDistX(p, o), -49);
  p->facing = 1;
  // Body distance: the other's back edge while it faces away, its front
  // edge while it faces the player; air widths in the air.
  struct Row {
    int32_t otherFacing, stateType;
    int32_t want;
  } rows[] = {
      {1, 1, 18},    // back edge 150.2 - 15, less 116.7: 18.5
      {-1, 1, 17},   // front edge 150.2 - 16: 17.5
      {-1, 3, 25},   // both in the air: 150.2 - 12, less 100.7 + 12: 25.5
  };
  for (const Row& r : rows) {
    o->facing = r.otherFacing;
    p->stateType = o->stateType = r.stateType;
    EXPECT_EQ(PlayerBodyDistX(p, o), r.want) << r.otherFacing << " " << r.stateType;
  }
  p->life = 500;
  p->getHit.damage = 120;
  EXPECT_EQ(PlayerLifeAfterDamage(p), 380);
  p->screenEdgeLeft = 96;
  p->screenEdgeRight = 400;
  EXPECT_EQ(PlayerAtScreenEdge(p), 1);  // 100 is 4 from 96
  p->pos[0] = 101;
  EXPECT_EQ(PlayerAtScreenEdge(p), 0);
  p->pos[0] = 397;
  EXPECT_EQ(PlayerAtScreenEdge(p), 1);
  p->stateNo = 5150;
  p->stateTime = 30;
  EXPECT_EQ(PlayerLieDeadTime(p), 30);
  p->stateNo = 5151;
  EXPECT_EQ(PlayerLieDeadTime(p), 0);
}

TEST_F(PlayerQueries, WidthsBySideAndKind) {
  PlayerRec* p = players.Add(1, 1);
  p->widthPlayerFront = 1;
  p->widthPlayerBack = 2;
  p->widthEdgeFront = 30;
  p->widthEdgeBack = 40;
  struct Row {
    int32_t facing, stateType, side, kind, want;
  } rows[] = {
      {1, 1, kWidthFront, 0, 16},  {1, 1, kWidthBack, 0, 15},   {1, 1, kWidthFront, 1, 17},
      {1, 1, kWidthBack, 1, 17},   {1, 1, kWidthFront, 2, 46},  {1, 1, kWidthBack, 2, 55},
      {1, 1, kWidthRight, 0, 16},  {1, 1, kWidthRight, 3, 1},   {1, 1, kWidthLeft, 3, 2},
      {1, 1, kWidthRight, 4, 30},  {1, 1, kWidthLeft, 4, 40},   {-1, 1, kWidthRight, 4, 40},
      {-1, 1, kWidthLeft, 4, 30},  {-1, 1, kWidthLeft, 1, 17},  {1, 3, kWidthFront, 0, 12},
      {1, 3, kWidthBack, 1, 14},   {1, 1, 0, 1, 0},             {1, 1, 5, 1, 0},
  };
  for (const Row& r : rows) {
    p->facing = r.facing;
    p->stateType = r.stateType;
    EXPECT_EQ(PlayerWidthGet(p, r.side, r.kind), r.want)
        << "facing " << r.facing << " type " << r.stateType << " side " << r.side << " kind " << r.kind;
  }
}

TEST_F(PlayerQueries, HitDefTeamBitsSwapForSideTwo) {
  struct Row {
    int32_t team, side, bits, want;
  } rows[] = {
      {1, 1, 1, 1}, {1, 1, 2, 0}, {1, 2, 2, 1}, {1, 2, 1, 0},
      {2, 1, 2, 1}, {2, 2, 1, 1}, {3, 2, 2, 1}, {0, 1, 3, 0},
  };
  for (const Row& r : rows) {
    HitDef h{};
    h.affectTeam = r.team;
    EXPECT_EQ(HitDefAffectsSide(&h, r.side, r.bits), r.want) << r.team << " " << r.side << " " << r.bits;
  }
}

TEST_F(PlayerQueries, TargetsByPlayerAndHitId) {
  PlayerRec* p = players.Add(1, 1);
  PlayerRec* a = players.Add(2, 2);
  PlayerRec* b = players.Add(4, 2);
  a->getHit.chainId = 7;
  b->getHit.chainId = 9;
  players.Target(p, a);
  players.Target(p, b);
  EXPECT_EQ(PlayerTargetEntryFind(p->targets, b)->target, b);
  EXPECT_EQ(PlayerTargetEntryFind(p->targets, p), nullptr);
  EXPECT_EQ(PlayerTargetFind(p->targets, 9)->target, b);
  EXPECT_EQ(PlayerTargetFind(p->targets, -1)->target, a);
  EXPECT_EQ(PlayerTargetFind(p->targets, 8), nullptr);
  EXPECT_EQ(PlayerTargetCount(p->targets, -1), 2);
  EXPECT_EQ(PlayerTargetCount(p->targets, 7), 1);
  EXPECT_EQ(PlayerTargetCount(nullptr, -1), 0);
}

TEST_F(PlayerQueries, AnimationsOfThePlayingSetAndOfTheOwnCharacter) {
  AnimSet* own = AnimTextParse("[Begin Action 0]\n0,0, 0,0, 3\n[Begin Action 5]\n0,0, 0,0, 3\n");
  AnimSet* other = AnimTextParse("[Begin Action 0]\n0,0, 0,0, 3\n[Begin Action 900]\n0,0, 0,0, 3\n");
  ASSERT_NE(own, nullptr);
  ASSERT_NE(other, nullptr);
  players.Char()->anims = own;
  PlayerRec* p = players.Add(1, 1);
  p->anim = AnimPlayerCreate(other, nullptr);  // another character's animations in force
  ASSERT_NE(p->anim, nullptr);
  EXPECT_EQ(PlayerAnimExist(p, 900), 1);
  EXPECT_EQ(PlayerAnimExist(p, 5), 0);
  EXPECT_EQ(PlayerSelfAnimExist(p, 5), 1);
  EXPECT_EQ(PlayerSelfAnimExist(p, 900), 0);
  EXPECT_EQ(p->anim->animSet, other);  // the playing set is put back
  AnimPlayerFree(p->anim);
  p->anim = nullptr;
  players.Char()->anims = nullptr;
  AnimFree(own);
  AnimFree(other);
}

TEST_F(PlayerQueries, GuardDistanceOfAttackers) {
  PlayerRec* p = players.Add(1, 1, 100);
  PlayerRec* a = players.Add(2, 2, 150);
  a->facing = -1;
  a->hitDef.guardDist = 60;
  struct Row {
    float x;
    int32_t facing, dist, want;
  } rows[] = {
      {150, -1, 60, 1}, {150, -1, 50, 0},   // within the distance, strictly
      {150, 1, 60, 0},                       // facing away
      {100, 1, 60, 1},                       // the same place counts
      {40, 1, 60, 0}, {41, 1, 60, 1},
  };
  for (const Row& r : rows) {
    a->pos[0] = r.x;
    a->facing = r.facing;
    a->hitDef.guardDist = r.dist;
    EXPECT_EQ(PlayerInGuardDistOf(p, a), r.want) << r.x << " " << r.facing << " " << r.dist;
  }
  a->pos[0] = 150;
  a->facing = -1;
  a->hitDef.guardDist = 60;
  EXPECT_EQ(PlayerInGuardDist(p), 0);  // not attacking
  a->moveType = 1;
  EXPECT_EQ(PlayerInGuardDist(p), 1);
  a->teamSide = 1;
  EXPECT_EQ(PlayerInGuardDist(p), 0);  // its own side
}

// ---- Control ----

class PlayerControl : public ::testing::Test {
 protected:
  void SetUp() override {
    PalGlobalInit();
    p = players.Add(1, 1, 100);
  }
  void TearDown() override { PalGlobalFree(); }

  void Hold(int32_t button) { CmdBufPush(&p->cmdBuf, button); }
  void Let(int32_t button) { CmdBufPush(&p->cmdBuf, button | kCmdEvRelease); }
  // One tick of control: the buffer drained of events pushed before, as
  // the logic tick would over several ticks, then one tick.
  void Tick() {
    PlayerControlTick(p);
    ++gGame->gameTick;
  }
  void Settle() {
    while (p->cmdBuf.read != p->cmdBuf.write) Tick();
  }
  PlayerRec* Enemy(float x, int32_t guardDist) {
    PlayerRec* e = players.Add(2, 2, x);
    e->facing = -1;
    e->moveType = 1;
    e->hitDef.guardDist = guardDist;
    return e;
  }

  BarePlayers players;
  PlayerRec* p = nullptr;
};

constexpr int32_t kUp = kCmdBtnUp, kFwd = kCmdBtnForward, kDown = kCmdBtnDown, kBack = kCmdBtnBack;

TEST_F(PlayerControl, WalkingFollowsOneHorizontalDirection) {
  Hold(kFwd);
  Tick();
  EXPECT_EQ(p->stateNo, 20);
  Hold(kBack);  // forward and back together: no walk, so back to standing
  Tick();
  EXPECT_EQ(p->stateNo, 0);
  Let(kFwd);
  Tick();
  EXPECT_EQ(p->stateNo, 20);
  p->assertFlags[6] = 1;  // nowalk
  p->stateNo = 0;
  Tick();
  EXPECT_EQ(p->stateNo, 0);
  p->assertFlags[6] = 0;
  p->ctrl = 0;
  Tick();
  EXPECT_EQ(p->stateNo, 0);
  p->stateNo = 20;  // walking without control still stops when nothing is wanted
  Let(kBack);
  Tick();
  EXPECT_EQ(p->stateNo, 0);
}

TEST_F(PlayerControl, CrouchingAndStandingUp) {
  p->vel[0] = 3;
  p->vel[2] = 1;
  Hold(kDown);
  Tick();
  EXPECT_EQ(p->stateNo, 10);
  EXPECT_EQ(p->vel[0], 0);
  EXPECT_EQ(p->vel[2], 0);
  p->stateType = 2;
  p->stateNo = 11;
  Tick();  // down held keeps crouching
  EXPECT_EQ(p->stateNo, 11);
  Hold(kFwd);
  Hold(kBack);
  Settle();
  EXPECT_EQ(p->stateNo, 11);  // still down: both horizontals cancel nothing of that
  Let(kDown);
  Tick();
  EXPECT_EQ(p->stateNo, 12);  // down let go with control: stand up
  p->stateNo = 11;
  p->ctrl = 0;
  Tick();
  EXPECT_EQ(p->stateNo, 11);
  // A run keeps its velocity when crouching starts.
  p->cmdBuf = CommandBuffer{};
  p->stateType = 1;
  p->ctrl = 1;
  p->stateNo = 100;
  p->vel[0] = 4;
  Hold(kDown);
  Tick();
  EXPECT_EQ(p->stateNo, 10);
  EXPECT_EQ(p->vel[0], 4);
}

TEST_F(PlayerControl, JumpingAndAirJumping) {
  Hold(kUp);
  Hold(kDown);
  Settle();
  EXPECT_EQ(p->stateNo, 40);  // up wins over down
  p->stateNo = 0;
  gGame->roundPhase = 3;
  Tick();
  EXPECT_EQ(p->stateNo, 0);  // no jumps once the round is over
  gGame->roundPhase = 2;
  Let(kUp);
  Let(kDown);
  Settle();

  p->stateType = 3;
  p->stateNo = 50;
  p->airJumpsLeft = 1;
  struct Row {
    float y;
    int32_t left;
    bool press;
    int32_t wantState;
  } rows[] = {
      {-30, 1, true, 50},   // below the air jump height of 35
      {-36, 0, true, 50},   // no air jumps left
      {-36, 1, false, 50},  // up only held, not pressed
      {-36, 1, true, 45},
  };
  for (const Row& r : rows) {
    p->stateNo = 50;
    p->pos[1] = r.y;
    p->airJumpsLeft = r.left;
    if (r.press) Hold(kUp);
    Tick();
    EXPECT_EQ(p->stateNo, r.wantState) << r.y << " " << r.left << " " << r.press;
    EXPECT_EQ(p->airJumpsLeft, r.wantState == 45 ? r.left - 1 : r.left);
    if (r.press) {
      Let(kUp);
      Tick();
    }
  }
}

TEST_F(PlayerControl, GuardingAgainstAnAttackerInGuardDistance) {
  PlayerRec* e = Enemy(150, 60);
  Hold(kBack);
  Tick();
  EXPECT_EQ(p->stateNo, 120);
  EXPECT_EQ(p->guarding, 1);

  struct Row {
    const char* what;
    int32_t stateType, assertByte, up, rule, inRange;
    int32_t wantState, wantGuarding;
  } rows[] = {
      {"standing", 1, -1, 0, 0, 1, 120, 1},
      {"nostandguard", 1, 0, 0, 0, 1, 20, 0},
      {"nocrouchguard standing", 1, 1, 0, 0, 1, 120, 1},
      {"crouching, nocrouchguard", 2, 1, 0, 0, 1, 12, 0},  // and back up, down not held
      {"air, noairguard", 3, 2, 0, 0, 1, 0, 0},
      {"air", 3, -1, 0, 0, 1, 120, 1},
      {"noautoturn is no guard flag", 1, 3, 0, 0, 1, 120, 1},
      {"up held", 1, -1, 1, 0, 1, 40, 0},
      {"gametype m", 1, -1, 0, 1, 1, 20, 0},
      {"out of range", 1, -1, 0, 0, 0, 20, 1},
  };
  for (const Row& r : rows) {
    p->stateNo = 0;
    p->stateType = r.stateType;
    p->vel[0] = 2;
    for (uint8_t& f : p->assertFlags) f = 0;
    if (r.assertByte >= 0) p->assertFlags[r.assertByte] = 1;
    if (r.up) Hold(kUp);
    gGame->gameTypeRule = r.rule;
    e->pos[0] = r.inRange ? 150 : 170;
    Tick();
    EXPECT_EQ(p->stateNo, r.wantState) << r.what;
    EXPECT_EQ(p->guarding, r.wantGuarding) << r.what;
    if (r.wantState == 120) {
      EXPECT_EQ(p->vel[0], r.stateType == 3 ? 2 : 0) << r.what;
    }
    if (r.up) Let(kUp);
    Settle();
  }
}

TEST_F(PlayerControl, GuardStatesAndControl) {
  Enemy(150, 60);
  Hold(kBack);
  struct Row {
    int32_t stateNo, moveType, ctrl, wantState, wantGuarding;
  } rows[] = {
      {52, 0, 0, 52, 1},    // may guard, but without control stays
      {151, 2, 0, 151, 1},  // guard states keep guarding
      {130, 0, 1, 130, 1},  // already guarding: no new state
      {200, 1, 0, 200, 0},  // attacking: no guard
  };
  for (const Row& r : rows) {
    p->stateNo = r.stateNo;
    p->moveType = r.moveType;
    p->ctrl = r.ctrl;
    Tick();
    EXPECT_EQ(p->stateNo, r.wantState) << r.stateNo;
    EXPECT_EQ(p->guarding, r.wantGuarding) << r.stateNo;
  }
}

TEST_F(PlayerControl, DisabledCommandsStopMovesAndClearTheTable) {
  p->stateType = 2;
  p->stateNo = 11;
  Hold(kDown);
  p->cmdDisabled = 1;
  p->cmdActive.active[3] = 5;
  Tick();
  EXPECT_EQ(p->stateNo, 12);  // stands up though down is held
  EXPECT_EQ(p->cmdActive.active[3], 0);
}

TEST_F(PlayerControl, PressesWhileHitCutTheRecoveryTime) {
  p->moveType = 2;
  p->stateType = 4;
  p->getHit.recoverTime = 60;
  std::vector<int32_t> seen;
  for (int i = 0; i < 4; ++i) {
    Hold(kCmdBtnA + i % 6);
    Tick();
    seen.push_back(p->getHit.recoverTime);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{45, 33, 24, 18}));
  Tick();  // no event: no cut
  EXPECT_EQ(p->getHit.recoverTime, 18);
  Let(kCmdBtnA);  // a release is an event too
  Tick();
  EXPECT_EQ(p->getHit.recoverTime, 13);

  p->stateType = 1;
  p->getHit.recoverTime = 10;
  p->getHit.hitShakeTime = 0;
  Hold(kCmdBtnA + 1);
  Tick();
  EXPECT_EQ(p->getHit.recoverTime, 10);  // not lying and not shaking
  p->getHit.hitShakeTime = 3;
  Hold(kCmdBtnA + 2);
  Tick();
  EXPECT_EQ(p->getHit.recoverTime, 9);  // 10 x 0.9 is 9, not 8.99
  p->moveType = 0;
  Hold(kCmdBtnA + 3);
  Tick();
  EXPECT_EQ(p->getHit.recoverTime, 9);
}

TEST_F(PlayerControl, IntroSkipByAHuman) {
  GameState& g = *gGame;
  struct Row {
    const char* what;
    int32_t phase, phaseTimer, introTimer, roundNo, doubleRes, ai, event, mode;
    int32_t wantSkip, wantSpeed;
  } rows[] = {
      {"first round", 1, 0, 0, 1, 0, 0, kCmdBtnA, 4, 1, 10},
      {"second round", 1, 0, 0, 2, 0, 0, kCmdBtnA, 4, 1, 20},
      {"doubled display", 1, 0, 0, 1, 4, 0, kCmdBtnA, 4, 1, 20},
      {"doubled, second round", 1, 0, 0, 2, 4, 0, kCmdBtnZ, 4, 1, 40},
      {"computer player", 1, 0, 0, 1, 0, 1, kCmdBtnA, 4, 0, 0},
      {"start is no skip", 1, 0, 0, 1, 0, 0, kCmdBtnStart, 4, 0, 0},
      {"a release is no skip", 1, 0, 0, 1, 0, 0, kCmdBtnA | kCmdEvRelease, 4, 0, 0},
      {"fade, too early", 0, 2, 0, 1, 0, 0, kCmdBtnA, 4, 0, 0},
      {"fade", 0, 3, 0, 1, 0, 0, kCmdBtnA, 4, 1, 10},
      {"round texts shown", 1, 0, 3, 1, 0, 0, kCmdBtnA, 4, 0, 0},
      {"round texts due", 1, 0, 2, 1, 0, 0, kCmdBtnA, 4, 1, 10},
      {"fighting", 2, 0, 0, 1, 0, 0, kCmdBtnA, 4, 0, 0},
      {"pose scene", 1, 0, 0, 1, 0, 0, kCmdBtnA, 5, 0, 0},
  };
  for (const Row& r : rows) {
    g.roundPhase = r.phase;
    g.phaseTimer = r.phaseTimer;
    g.introTimer = r.introTimer;
    g.roundNo = r.roundNo;
    g.doubleRes = r.doubleRes;
    g.frameLoopMode = r.mode;
    g.skipRequest = g.curtainOn = 0;
    g.curtainSize = g.curtainSpeed = -7;
    p->ai.isAi = r.ai;
    p->frozen = 1;  // the skip comes before anything a frozen player skips
    CmdBufPush(&p->cmdBuf, r.event);
    Tick();
    EXPECT_EQ(g.skipRequest, r.wantSkip) << r.what;
    EXPECT_EQ(g.curtainOn, r.wantSkip) << r.what;
    EXPECT_EQ(g.curtainSize, r.wantSkip ? 0 : -7) << r.what;
    EXPECT_EQ(g.curtainSpeed, r.wantSkip ? r.wantSpeed : -7) << r.what;
  }
  // A request already made is left alone.
  g.roundPhase = 1;
  g.frameLoopMode = 4;
  g.skipRequest = 1;
  p->ai.isAi = 0;
  Hold(kCmdBtnA);
  Tick();
  EXPECT_EQ(g.curtainSpeed, -7);
}

TEST_F(PlayerControl, PoseSceneAndWinPoseSkips) {
  GameState& g = *gGame;
  g.frameLoopMode = 5;
  g.sceneFadePhase = 1;
  g.sceneFadeTimer = 30;
  Hold(kCmdBtnA);
  Tick();
  EXPECT_EQ(g.sceneFadePhase, 2);
  EXPECT_EQ(g.sceneFadeTimer, 0);
  g.sceneFadePhase = 0;  // still fading in: no skip
  Hold(kCmdBtnA);
  Tick();
  EXPECT_EQ(g.sceneFadePhase, 0);

  g.frameLoopMode = 4;
  g.roundPhase = 4;
  g.roundEndTime = 150;
  struct Row {
    int32_t phaseTimer, want;
  } rows[] = {{45, 45}, {46, 133}, {132, 133}, {133, 133}, {140, 140}};
  for (const Row& r : rows) {
    g.phaseTimer = r.phaseTimer;
    g.roundEndSkipped = 0;
    PalGlobalSetMul(128, 128, 128);
    Hold(kCmdBtnA);
    Tick();
    EXPECT_EQ(g.phaseTimer, r.want) << r.phaseTimer;
    const bool skipped = r.phaseTimer != r.want;
    EXPECT_EQ(g.roundEndSkipped, skipped ? 1 : 0) << r.phaseTimer;
    EXPECT_EQ(PalGlobalGet()->current.mulR, skipped ? 256 : 128) << r.phaseTimer;
  }
}

// ---- The per-tick recognition sequence ----

class ControlCommands : public PlayerControl {
 protected:
  void SetUp() override {
    PlayerControl::SetUp();
    ASSERT_TRUE(commands.Add("x+y", 1, 1, kCmdKindRecovery));
    ASSERT_TRUE(commands.Add("x", 1, 3));
    ASSERT_TRUE(commands.Add("/F", 1, 1));
    players.Char()->commands = *commands.list();
  }
  void TearDown() override {
    players.Char()->commands = CommandList{};
    PlayerControl::TearDown();
  }
  int32_t X() const { return commands.at(1).number; }
  int32_t Held() const { return commands.at(2).number; }
  std::vector<int32_t> ActiveOverTicks(PlayerRec* who, int32_t number, int ticks) {
    std::vector<int32_t> out;
    for (int i = 0; i < ticks; ++i) {
      PlayerControlTick(who);
      out.push_back(who->cmdActive.active[number]);
      ++gGame->gameTick;
    }
    return out;
  }

  CmdTestList commands;
};

TEST_F(ControlCommands, BufferTimeCoversThreeTicks) {
  Hold(kCmdBtnX);
  PlayerControlTick(p);  // the press waits for the next empty tick
  ++gGame->gameTick;
  const int32_t t = gGame->gameTick;
  EXPECT_EQ(ActiveOverTicks(p, X(), 5), (std::vector<int32_t>{3, 2, 1, 0, 0}));
  EXPECT_EQ(p->cmdActive.ticks[X()], t);
}

TEST_F(ControlCommands, HitPauseHoldsTheAgeing) {
  Hold(kCmdBtnX);
  PlayerControlTick(p);
  ++gGame->gameTick;
  PlayerControlTick(p);  // recognised: 3
  ++gGame->gameTick;
  p->hitPause = 2;
  EXPECT_EQ(ActiveOverTicks(p, X(), 3), (std::vector<int32_t>{3, 3, 3}));
  p->hitPause = 0;
  // The first tick out of the hit pause still holds; then the count goes on.
  EXPECT_EQ(ActiveOverTicks(p, X(), 4), (std::vector<int32_t>{3, 2, 1, 0}));
  // A player that does not take part in the tick keeps the hold.
  Hold(kCmdBtnX | kCmdEvRelease);
  Hold(kCmdBtnX);
  Settle();
  Tick();
  p->hitPause = 1;
  Tick();
  p->hitPause = 0;
  gGame->activeMark[1] = 0;
  EXPECT_EQ(ActiveOverTicks(p, X(), 3), (std::vector<int32_t>{3, 3, 3}));
  gGame->activeMark[1] = 1;
  EXPECT_EQ(ActiveOverTicks(p, X(), 2), (std::vector<int32_t>{3, 2}));
}

TEST_F(ControlCommands, PauseFloorOnlyAsThePauseEnds) {
  struct Row {
    const char* what;
    int32_t owner, moveTime, superMoveTime, timeLeft, endCmdBufTime;
    int32_t want;
  } rows[] = {
      {"no pause", -1, 0, 0, 3, 5, 0},
      {"pause ending, player stopped", 0, 0, 0, 3, 5, 2},
      {"pause still long", 0, 0, 0, 5, 5, 0},
      {"player moves in the pause", 0, 4, 0, 3, 5, 0},
      {"superpause ending", 1, 4, 0, 0, 1, 2},
      {"superpause, player moves", 1, 0, 4, 0, 1, 0},
  };
  for (const Row& r : rows) {
    gGame->pauseOwner = r.owner;
    p->pauseMoveTime = r.moveTime;
    p->superMoveTime = r.superMoveTime;
    for (PauseRecord& rec : gGame->pauseRecord) {
      rec.timeLeft = r.timeLeft;
      rec.endCmdBufTime = r.endCmdBufTime;
    }
    p->cmdActive.active[X()] = 1;
    Tick();
    EXPECT_EQ(p->cmdActive.active[X()], r.want) << r.what;
  }
  gGame->pauseOwner = -1;
}

TEST_F(ControlCommands, RecoveryFromTheSameEntries) {
  Hold(kCmdBtnX);
  Hold(kCmdBtnY);  // y
  Settle();
  Tick();  // the flush: one entry x+y
  EXPECT_EQ(CmdIsActive(&p->cmdActive, 0), 1);
  EXPECT_EQ(CmdIsActive(&p->cmdActive, X()), 1);
  EXPECT_EQ(p->inputHistory.cursor, p->inputHistory.write);

  // Recovery comes from the character's own list even while another list is
  // in use.
  CmdTestList other;
  ASSERT_TRUE(other.Add("x+y", 1, 1, kCmdKindRecovery));
  ASSERT_TRUE(other.Add("z", 1, 1));
  ASSERT_TRUE(other.Add("y", 1, 1));
  CommandList otherList = *other.list();
  p->cmdList = &otherList;
  CmdActiveClearFlags(&p->cmdActive);
  Hold(kCmdBtnX | kCmdEvRelease);
  Hold(kCmdBtnY | kCmdEvRelease);
  Hold(kCmdBtnX);
  Hold(kCmdBtnY);
  Settle();
  Tick();
  EXPECT_EQ(CmdIsActive(&p->cmdActive, 0), 1);
  EXPECT_EQ(CmdIsActive(&p->cmdActive, other.at(2).number), 1);
  EXPECT_EQ(CmdIsActive(&p->cmdActive, X()), 0);                 // the own list's x is not offered
  p->cmdList = &players.Char()->commands;
}

TEST_F(ControlCommands, HelperOfAComputerRootCopiesItsHistory) {
  PlayerRec* h = players.AddHelper(5, p);
  h->cmdList = &players.Char()->commands;
  p->ai.isAi = 1;
  Hold(kCmdBtnX);
  PlayerControlTick(p);
  PlayerControlTick(h);
  ++gGame->gameTick;
  PlayerControlTick(p);
  PlayerControlTick(h);
  EXPECT_EQ(CmdIsActive(&h->cmdActive, X()), 1);
  EXPECT_EQ(h->inputHistory.write, p->inputHistory.write);
  EXPECT_EQ(h->inputHistory.cursor, h->inputHistory.write);
  // The helper's own hit pause holds its own ageing.
  h->hitPause = 3;
  ++gGame->gameTick;
  PlayerControlTick(p);
  PlayerControlTick(h);
  EXPECT_EQ(h->inputHistory.agingHeld, 1);
  EXPECT_EQ(p->inputHistory.agingHeld, 0);

  // A human's helper records its own events.
  p->ai.isAi = 0;
  h->hitPause = 0;
  const int32_t rootWrite = p->inputHistory.write;
  CmdBufPush(&h->cmdBuf, kCmdBtnUp);
  ++gGame->gameTick;
  PlayerControlTick(p);
  PlayerControlTick(h);
  EXPECT_EQ(p->inputHistory.write, rootWrite);
  EXPECT_EQ(h->inputHistory.entries[(h->inputHistory.write + 127) % 128], kCmdUp);
}

TEST_F(ControlCommands, NoKeyControlAndStops) {
  // Control off: nothing is recorded, but the event is taken.
  gGame->controlEnabled = 0;
  Hold(kFwd);
  Tick();
  EXPECT_EQ(p->inputHistory.write, 0);
  EXPECT_EQ(p->cmdBuf.read, p->cmdBuf.write);
  gGame->controlEnabled = 1;
  Let(kFwd);
  Settle();

  // A frozen player records nothing.
  p->frozen = 1;
  const int32_t before = p->inputHistory.write;
  Hold(kUp);
  Tick();
  EXPECT_EQ(p->inputHistory.write, before);
  p->frozen = 0;
  Let(kUp);
  Settle();

  // Without key control the held flags go and nothing held counts.
  p->noKeyCtrl = 1;
  Hold(kFwd);
  Tick();
  EXPECT_EQ(p->cmdBuf.held[kFwd], 0);
  EXPECT_EQ(p->resyncPending, 1);
  EXPECT_EQ(p->inputHistory.heldBits, 0);
  EXPECT_EQ(CmdIsActive(&p->cmdActive, Held()), 0);
  EXPECT_EQ(p->stateNo, 0);

  // A helper without key control stops before recognition.
  PlayerRec* h = players.AddHelper(5, p);
  h->noKeyCtrl = 1;
  CmdBufPush(&h->cmdBuf, kFwd);
  PlayerControlTick(h);
  EXPECT_EQ(h->cmdBuf.held[kFwd], 1);
  EXPECT_EQ(h->resyncPending, 0);
}

TEST_F(ControlCommands, KeyControlBackRefillsTheHeldFlags) {
  InputLayersReset();
  ASSERT_EQ(InputInit(), 1);
  KeyConfig keys{};
  for (int32_t& k : keys.key) k = kKeyNone;
  keys.key[kFwd] = 205;
  p->keyConfig = &keys;
  p->noKeyCtrl = 1;
  Tick();
  InputKeyChanged(205, 1);  // right pressed while the player had no key control
  p->noKeyCtrl = 0;
  Tick();  // refills the flags; the resynchronised press is taken next tick
  EXPECT_EQ(p->resyncPending, 0);
  EXPECT_EQ(p->cmdBuf.held[kFwd], 1);
  Tick();
  EXPECT_EQ(p->inputHistory.entries[(p->inputHistory.write + 127) % 128], kCmdForward | kCmdEntryResync);
  EXPECT_EQ(CmdIsActive(&p->cmdActive, Held()), 1);
  EXPECT_EQ(p->stateNo, 20);
  InputKeyChanged(205, 0);
  InputLayersReset();
}

}  // namespace
