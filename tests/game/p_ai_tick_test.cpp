// The computer player's tick over bare fixture players with a scripted
// enemy: what it presses and releases in each situation, the punish rules
// of level 9, performing a learned move, approaching, the training dummy,
// the jump plan, the labels it marks, and the executor's hand-over of a
// command-started move.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "game/cmd-buf.h"
#include "game/game-state.h"
#include "game/p-ai.h"
#include "game/p-make.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/util.h"
#include "support/player-fixture.h"
#include "support/sctrl-fixture.h"

namespace {

constexpr int32_t kUp = 1, kFwd = 2, kDown = 3, kBack = 4, kA = 5, kStart = 11;

// One element with a hurt box (and optionally an attack box) around the
// player's axis, for the players' animations.
struct Body {
  explicit Body(bool attack = false) {
    hurt = ClsnListCreate(1);
    ClsnListPush(hurt, -15, -80, 15, 0);
    element.clsn2 = hurt;
    if (attack) {
      reach = ClsnListCreate(1);
      ClsnListPush(reach, 10, -60, 60, -40);
      element.clsn1 = reach;
    }
    anim.animSet = &set;
    anim.element = &element;
  }
  ~Body() {
    ClsnListRelease(hurt);
    if (reach) ClsnListRelease(reach);
  }
  Body(const Body&) = delete;
  Body& operator=(const Body&) = delete;
  ClsnList* hurt = nullptr;
  ClsnList* reach = nullptr;
  AnimElement element{};
  AnimSet set{};
  AnimPlayer anim{};
};

// P (slot 1, side 1, computer-controlled) at 100 facing right against the
// scripted enemy E (slot 2, side 2) at 150 facing left, both standing with
// control, in the fight phase.
class AiTickTest : public ::testing::Test {
 protected:
  AiTickTest() {
    p = players.Add(1, 1, 100.0f);
    e = players.Add(2, 2, 150.0f);
    e->facing = -1;
    for (PlayerRec* q : {p, e}) {
      EXPECT_EQ(AiStateInit(&q->ai, 1), 1);
      q->projList = nullptr;
    }
    p->ai.isAi = 1;
    p->nearestEnemy = e;
    e->nearestEnemy = p;
    p->anim = &pBody.anim;
    e->anim = &eBody.anim;
    gGame->roundPhase = 2;
    gGame->gameType = 0;
    gGame->pauseOwner = -1;
    gGame->aiCheat = 0;
    UtilRandSeed(1);
  }
  ~AiTickTest() override {
    for (PlayerRec* q : {p, e}) {
      q->anim = nullptr;
      AiStateFree(&q->ai);
    }
  }

  void Hold(PlayerRec* q, int32_t button) { CmdBufPush(&q->cmdBuf, button); }
  bool Held(const PlayerRec* q, int32_t button) const { return q->cmdBuf.held[button] != 0; }
  // The events P's command buffer holds, oldest first (emptied).
  std::vector<int32_t> Drain(PlayerRec* q) {
    std::vector<int32_t> out;
    while (q->cmdBuf.read != q->cmdBuf.write) out.push_back(CmdBufPop(&q->cmdBuf));
    return out;
  }

  // A learned move of P's own: active after 2 ticks, reaching 60 in front.
  AiMoveRecord* OwnMove(int32_t stateNo, int32_t label, int32_t stateType = 1) {
    AiMoveRecord r{};
    r.stateNo = stateNo;
    r.stateType = stateType;
    r.situationCount = 1;
    r.situations[0] = AiSituation{0, stateType, 0, 1};
    AiCmdListClear(&r.commands);
    AiCmdListAdd(&r.commands, label);
    r.firstActive.time = AiStat{2.0f, 2, 2, 0.0f};
    r.activeEnd[0].time = AiStat{4.0f, 4, 4, 0.0f};
    const float ext[4] = {10.0f, -60.0f, 60.0f, -40.0f};
    for (int i = 0; i < 4; ++i) r.attackBox[i] = AiStat{ext[i], 0, 0, 0.0f};
    r.hurtBox[0].mean = kAiUnknown;
    SlotArray* array = stateType == 3 ? p->ai.learnData.air : p->ai.learnData.ground;
    const int32_t slot = ArrayAdd(array, &r, 0, stateNo);
    return slot >= 0 ? ArrayOf<AiMoveRecord>::At(array, slot) : nullptr;
  }

  // P guards against E's move, which becomes active after firstActive
  // ticks, stays active to tick 35 and gives control back at 60.
  void GuardingAgainst(float firstActive) {
    e->moveType = 1;
    AiMoveRecord& w = p->ai.watchedMove;
    w = AiMoveRecord{};
    w.firstActive.time = AiStat{firstActive, 0, 0, 0.0f};
    w.activeEnd[0].time = AiStat{35.0f, 0, 0, 0.0f};
    w.ctrlBack[0].time = AiStat{60.0f, 0, 0, 0.0f};
    w.attackBox[0].mean = kAiUnknown;
    w.guardFlags = -1;
    p->ai.watching = 1;
    p->ai.watched = e;
    p->ai.subState = 3;
    p->ai.subTime = 1;
  }

  BarePlayers players;
  Body pBody{true}, eBody{true};
  PlayerRec* p = nullptr;
  PlayerRec* e = nullptr;
};

TEST_F(AiTickTest, OutsideTheFightPhaseEveryHeldButtonIsReleasedAndNothingElseHappens) {
  for (int32_t phase : {0, 1, 3, 4}) {
    SCOPED_TRACE(phase);
    for (int32_t b = 1; b <= kCmdBtnMax; ++b) Hold(p, b);
    Drain(p);
    p->ai.subState = 4;
    p->ai.subTime = 9;
    CmdBufPush(&p->ai.pendingBuf, kA);
    gGame->roundPhase = phase;
    AiTick(p);
    std::vector<int32_t> want;
    for (int32_t b = 1; b <= kCmdBtnMax; ++b) want.push_back(b | kCmdEvRelease);
    // Twelve releases and no write past the twelfth button, which would
    // land on the buffer's read index.
    EXPECT_EQ(Drain(p), want);
    for (int32_t b = 0; b < kCmdHeldSlots; ++b) EXPECT_EQ(p->cmdBuf.held[b], 0) << b;
    EXPECT_EQ(p->ai.subState, 4);
    EXPECT_EQ(p->ai.subTime, 9);
    EXPECT_EQ(CmdBufPop(&p->ai.pendingBuf), kA) << "pending inputs wait for the fight";
  }
}

TEST_F(AiTickTest, APendingPressAndReleaseReachTheBufferOnTwoTicksWithoutADecision) {
  p->ai.subState = 0;
  p->ai.subTime = 7;
  CmdBufPush(&p->ai.pendingBuf, kA);
  CmdBufPush(&p->ai.pendingBuf, kA | kCmdEvRelease);
  AiTick(p);
  EXPECT_EQ(Drain(p), std::vector<int32_t>{kA});
  EXPECT_EQ(p->ai.subTime, 7);
  AiTick(p);
  EXPECT_EQ(Drain(p), std::vector<int32_t>{kA | kCmdEvRelease});
  EXPECT_EQ(p->ai.subTime, 7);
  EXPECT_FALSE(Held(p, kA));
  AiTick(p);
  EXPECT_EQ(p->ai.subTime, 8) << "with nothing pending the AI decides again";
}

TEST_F(AiTickTest, OppositeDirectionsHeldTogetherLoseOne) {
  struct Case {
    int32_t first, second, guarding, released;
  };
  const Case cases[] = {
      {kFwd, kBack, 0, kBack},
      {kFwd, kBack, 1, kFwd},
      {kUp, kDown, 0, kUp},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << "+" << c.second << " guarding " << c.guarding);
    Drain(p);
    for (int32_t b = 1; b <= kCmdBtnMax; ++b) CmdBufPush(&p->cmdBuf, b | kCmdEvRelease);
    Drain(p);
    Hold(p, c.first);
    Hold(p, c.second);
    Drain(p);
    p->guarding = c.guarding;
    // Something pending keeps the decisions out of the picture.
    CmdBufPush(&p->ai.pendingBuf, 0x7 | kCmdEvRelease);
    AiTick(p);
    const std::vector<int32_t> got = Drain(p);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), c.released | kCmdEvRelease);
    EXPECT_FALSE(Held(p, c.released));
    EXPECT_TRUE(Held(p, c.released == c.first ? c.second : c.first));
  }
}

TEST_F(AiTickTest, LevelNineNeverPunishesInTheWindupButAlwaysTriesAfterIt) {
  OwnMove(200, 3);
  // How many of the seeds 1..seeds start the punish at this level, the
  // enemy's move watched for watchTime ticks.
  const auto punishes = [&](int32_t level, int32_t watchTime, uint32_t seeds) {
    int32_t performed = 0;
    for (uint32_t seed = 1; seed <= seeds; ++seed) {
      UtilRandSeed(seed);
      GuardingAgainst(30.0f);
      p->ai.level = level;
      p->ai.watchTime = watchTime;
      AiTick(p);
      if (p->ai.subState == 2) ++performed;
    }
    return performed;
  };
  // In the windup (tick 20 of 30) the early punish has a small chance.
  const auto earlyPunishes = [&](int32_t level) { return punishes(level, 20, 400); };
  EXPECT_GT(earlyPunishes(8), 0);
  EXPECT_EQ(earlyPunishes(9), 0);
  // Once the move's active time is over, level 9 always punishes; level 1
  // far away hardly ever does.
  const auto latePunishes = [&](int32_t level) { return punishes(level, 40, 100); };
  e->pos[0] = 150.0f;
  EXPECT_EQ(latePunishes(9), 100);
  e->pos[0] = 340.0f;  // out of the move's reach: no candidate at all
  EXPECT_EQ(latePunishes(9), 0);
  e->pos[0] = 150.0f;
  EXPECT_LT(latePunishes(1), 100);
  // The punish presses the move's label for this tick only.
  UtilRandSeed(3);
  GuardingAgainst(30.0f);
  p->ai.level = 9;
  p->ai.watchTime = 40;
  AiTick(p);
  ASSERT_EQ(p->ai.subState, 2);
  EXPECT_EQ(p->ai.pressCommands.labels[0], 3);
  gGame->gameTick = 77;
  AiCmdsMark(p);
  EXPECT_EQ(p->cmdActive.active[3], 1);
  EXPECT_EQ(p->cmdActive.ticks[3], 77);
}

TEST_F(AiTickTest, AMoveLearnedCrouchingHoldsDownThenPressesOnceCrouchingOrAfterFiveTicks) {
  AiMoveRecord* move = OwnMove(400, 6, 2);
  ASSERT_NE(move, nullptr);
  // A count past the array, as a bad file could give, walks 32 at most.
  move->situationCount = 1000;
  for (bool crouches : {true, false}) {
    SCOPED_TRACE(crouches ? "crouches at once" : "never crouches");
    p->stateType = 1;
    p->moveType = 0;
    Drain(p);
    CmdBufPush(&p->cmdBuf, kDown | kCmdEvRelease);
    Drain(p);
    p->ai.subState = 2;
    p->ai.subTime = 0;
    p->ai.chosenMove = move;
    p->ai.chosenPressed = 0;
    p->ai.level = 9;
    std::vector<int32_t> pressedAt;
    for (int32_t t = 0; t < 8; ++t) {
      AiTick(p);
      if (t == 0) {
        EXPECT_TRUE(Held(p, kDown));
      }
      if (p->ai.pressCommands.labels[0] == 6) pressedAt.push_back(t);
      if (crouches && t == 0) p->stateType = 2;
      if (!pressedAt.empty()) p->moveType = 1;  // the move runs
    }
    EXPECT_EQ(pressedAt, std::vector<int32_t>{crouches ? 1 : 5});
  }
}

TEST_F(AiTickTest, AnApproachWhileTheEnemyHoldsStartArrivesAndReturnsToWait) {
  p->ai.level = 9;
  e->pos[0] = 300.0f;
  Hold(e, kStart);
  bool arrived = false;
  for (int32_t t = 0; t < 80 && !arrived; ++t) {
    AiTick(p);
    if (t == 0) {
      ASSERT_EQ(p->ai.subState, 1);
      EXPECT_EQ(p->ai.steps[0].mode, 1);
      EXPECT_EQ(p->ai.steps[0].x, 260);
      EXPECT_EQ(p->ai.steps[1].mode, 0);
      CmdBufPush(&e->cmdBuf, kStart | kCmdEvRelease);
    }
    const std::vector<int32_t> events = Drain(p);
    if (p->ai.subState != 1) {
      // Back to wait, from which level 9 goes on to play at once.
      arrived = true;
      EXPECT_TRUE(p->ai.subState == 0 || (p->ai.subState == 4 && p->ai.prevSubState == 0)) << p->ai.subState;
      ASSERT_FALSE(events.empty());
      EXPECT_EQ(events.front(), kFwd | kCmdEvRelease) << "the walk's direction is let go on arrival";
      EXPECT_NEAR(p->pos[0], 260.0f, 4.0f);
    }
    // The walk: 4 pixels a tick while forward is held.
    p->vel[0] = Held(p, kFwd) ? 4.0f : 0.0f;
    p->pos[0] += p->vel[0];
  }
  EXPECT_TRUE(arrived);
}

TEST_F(AiTickTest, LevelNineInWaitPlaysAtOnceButTakesAQueuedMoveFirst) {
  p->ai.level = 9;
  AiTick(p);
  EXPECT_EQ(p->ai.subState, 4);
  EXPECT_EQ(p->ai.prevSubState, 0);
  // E starts a move p knows: p, back in wait, watches it instead.
  AiMoveRecord known{};
  known.attackBox[0].mean = kAiUnknown;
  known.activeEnd[0].time = AiStat{20.0f, 0, 0, 0.0f};
  e->ai.curMoveRec = &known;
  e->moveType = 1;
  p->ai.subState = 0;
  p->ai.subTime = 3;
  AiEventPost(e, 0, 200, e->ai.learnData.ground);
  AiTick(p);
  EXPECT_EQ(p->ai.watching, 1);
  EXPECT_EQ(p->ai.watched, e);
  e->ai.curMoveRec = nullptr;
}

TEST_F(AiTickTest, TheJumpPlan) {
  struct Case {
    const char* name;
    float jumpY, yaccel, enemyX, enemyY;
    AiStep first, second;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Reach of a jump: 2.5 x 8.4 x 2 / 0.44 = 95; apex -80.
  const Case cases[] = {
      {"on the ground a walk", -8.4f, 0.44f, 300.0f, 0.0f, {1, 260, 0}, {0, 0, 0}},
      {"within reach one jump", -8.4f, 0.44f, 220.0f, -50.0f, {2, 180, -50}, {0, 0, 0}},
      {"beyond reach a walk, then a jump", -8.4f, 0.44f, 400.0f, -50.0f, {1, 360 - 95 * -50 / -80, 0},
       {2, 360, -50}},
      {"above the apex a walk to half a jump", -8.4f, 0.44f, 400.0f, -90.0f, {1, 312, 0}, {2, 360, -90}},  // 360 - 47.5
      {"no jump velocity: a walk below", 0.0f, 0.44f, 400.0f, -50.0f, {1, 360, 0}, {0, 0, 0}},
      {"no gravity: a walk below", -8.4f, 0.0f, 400.0f, -50.0f, {1, 360, 0}, {0, 0, 0}},
      {"gravity not a number: a walk below", -8.4f, nan, 400.0f, -50.0f, {1, 360, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p->consts.v[kCnstJumpY].f = c.jumpY;
    p->consts.v[kCnstYAccel].f = c.yaccel;
    p->consts.v[kCnstJumpFwdX].f = 2.5f;
    p->consts.v[kCnstJumpBackX].f = -2.5f;
    e->pos[0] = c.enemyX;
    e->pos[1] = c.enemyY;
    p->ai.subState = 0;
    p->ai.level = 9;
    Hold(e, kStart);
    AiTick(p);
    CmdBufPush(&e->cmdBuf, kStart | kCmdEvRelease);
    EXPECT_EQ(p->ai.steps[0].mode, c.first.mode);
    EXPECT_EQ(p->ai.steps[0].x, c.first.x);
    EXPECT_EQ(p->ai.steps[0].y, c.first.y);
    EXPECT_EQ(p->ai.steps[1].mode, c.second.mode);
    if (c.second.mode) {
      EXPECT_EQ(p->ai.steps[1].x, c.second.x);
      EXPECT_EQ(p->ai.steps[1].y, c.second.y);
    }
  }
}

TEST_F(AiTickTest, TheDummyCrouchesAgainstALowOnlyMoveAndStandsAgainstAHighOnlyOne) {
  gGame->gameType = 3;
  p->ai.dummyMode = 0;
  p->ai.dummyGuard = 1;
  e->moveType = 1;
  e->hitDef.guardDist = 200;
  struct Case {
    int32_t guardFlag;
    bool downBefore, down;
  };
  const Case cases[] = {{0x08, false, true}, {0x04, true, false}, {0x0C, true, true}, {0x0C, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "guard flags " << c.guardFlag);
    CmdBufPush(&p->cmdBuf, kBack | kCmdEvRelease);
    CmdBufPush(&p->cmdBuf, c.downBefore ? kDown : kDown | kCmdEvRelease);
    Drain(p);
    e->hitDef.guardFlag = c.guardFlag;
    AiTick(p);
    EXPECT_TRUE(Held(p, kBack));
    EXPECT_EQ(Held(p, kDown), c.down);
  }
  // Without auto guard it lets go of back.
  p->ai.dummyGuard = 0;
  AiTick(p);
  EXPECT_FALSE(Held(p, kBack));
}

TEST_F(AiTickTest, TheDummyKeepsItsDistance) {
  gGame->gameType = 3;
  p->ai.dummyMode = 0;
  p->ai.dummyStance = 1;  // crouch
  p->ai.dummyNear = 50;
  struct Case {
    const char* name;
    float enemyX, enemyVel;
    bool fwdBefore, fwd, down;
  };
  const Case cases[] = {
      {"too far: walks in", 200.0f, 0.0f, false, true, false},
      {"near, enemy leaving: keeps walking", 140.0f, 2.0f, true, true, false},
      {"near, forward held: stops, nothing else this tick", 140.0f, 0.0f, true, false, false},
      {"near, standing still: takes its stance", 140.0f, 0.0f, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t b = 1; b <= 4; ++b) CmdBufPush(&p->cmdBuf, b | kCmdEvRelease);
    if (c.fwdBefore) Hold(p, kFwd);
    Drain(p);
    p->ai.dummyCooldown = 0;
    p->vel[0] = c.fwdBefore ? 1.0f : 0.0f;
    e->pos[0] = c.enemyX;
    e->vel[0] = c.enemyVel;
    AiTick(p);
    EXPECT_EQ(Held(p, kFwd), c.fwd);
    EXPECT_EQ(Held(p, kDown), c.down);
  }
}

TEST_F(AiTickTest, FreePlayTakesOneOfItsDirectionMovesOrItsAttackInATick) {
  e->pos[0] = 240.0f;  // far: the walk-in move may be tried
  int32_t directions = 0, attacks = 0;
  for (uint32_t seed = 1; seed <= 4000; ++seed) {
    UtilRandSeed(seed);
    for (int32_t b = 1; b <= kCmdBtnMax; ++b) CmdBufPush(&p->cmdBuf, b | kCmdEvRelease);
    Drain(p);
    p->ai.pendingBuf = CommandBuffer{};
    p->ai.subState = 4;
    p->ai.level = 5;
    AiTick(p);
    bool moved = false, attacked = p->ai.pendingBuf.read != p->ai.pendingBuf.write;
    for (int32_t ev : Drain(p)) {
      if (ev & kCmdEvRelease) continue;
      moved = moved || ev <= kBack;
      attacked = attacked || ev >= kA;
    }
    EXPECT_FALSE(moved && attacked) << "seed " << seed;
    directions += moved;
    attacks += attacked;
  }
  EXPECT_GT(directions, 0);
  EXPECT_GT(attacks, 0);
}

TEST_F(AiTickTest, EveryAttackingPlayerCountsTheOneItselfIncluded) {
  // Nothing pending, wait at level 9: the tick computes enemyAttacking.
  p->ai.level = 9;
  p->moveType = 1;
  p->hitDef.guardDist = 100;
  AiTick(p);
  EXPECT_EQ(p->ai.enemyAttacking, 1);
  p->moveType = 0;
  AiTick(p);
  EXPECT_EQ(p->ai.enemyAttacking, 0);
}

TEST_F(AiTickTest, TheCheatLabelNamesALabelAndMarkingSkipsTheRest) {
  CommandList& list = players.Char()->commands;
  list.labelCount = 5;
  list.count = 300;  // repeated names: far more commands than labels
  gGame->aiCheat = 1;
  e->pos[0] = 120.0f;  // close: attacks are likely
  int32_t labels = 0;
  for (uint32_t seed = 1; seed <= 3000; ++seed) {
    UtilRandSeed(seed);
    p->ai.subState = 4;
    p->ai.pendingBuf = CommandBuffer{};
    AiTick(p);
    for (int32_t i = 0; i < AiCmdListCount(&p->ai.pressCommands); ++i) {
      EXPECT_GE(p->ai.pressCommands.labels[i], 0);
      EXPECT_LT(p->ai.pressCommands.labels[i], 5);
      ++labels;
    }
  }
  EXPECT_GT(labels, 0);
  list.labelCount = list.count = 0;
  // Labels a file could hold: only those of the table are marked.
  const int32_t fromFile[] = {2, 128, 5000, -7, 127, -1};
  std::copy(std::begin(fromFile), std::end(fromFile), p->ai.pressCommands.labels);
  p->cmdActive = CmdActiveTable{};
  p->stateSet = nullptr;
  gGame->gameTick = 31;
  AiCmdsMark(p);
  EXPECT_EQ(p->cmdActive.active[2], 1);
  EXPECT_EQ(p->cmdActive.active[127], 1);
  EXPECT_EQ(p->cmdActive.ticks[0], 0) << "a write past the active flags";
  int32_t marked = 0;
  for (uint8_t a : p->cmdActive.active) marked += a;
  EXPECT_EQ(marked, 2);
  // A helper marks its computer root's labels; a human's marks nothing.
  PlayerRec* h = players.AddHelper(5, p);
  AiCmdsMark(h);
  EXPECT_EQ(h->cmdActive.active[2], 1);
  p->ai.isAi = 0;
  h->cmdActive = CmdActiveTable{};
  AiCmdsMark(h);
  EXPECT_EQ(h->cmdActive.active[2], 0);
}

TEST_F(AiTickTest, MoveEventsReachTheOtherComputerPlayersForOneTick) {
  e->ai.isAi = 1;
  e->nearestEnemy = p;
  e->stateNo = 200;
  e->stateType = 1;
  e->moveType = 1;
  EXPECT_EQ(AiEventPostMoveStart(e), 1) << "only p is another computer player";
  EXPECT_EQ(e->ai.eventCount, 0);
  ASSERT_EQ(p->ai.eventCount, 1);
  EXPECT_EQ(p->ai.events[0].sender, e);
  EXPECT_EQ(p->ai.events[0].stateNo, 200);
  EXPECT_EQ(p->ai.events[0].learnArray, e->ai.learnData.ground);
  // The move end is owed until e is idle with control.
  AiEventPostMoveEnd(e);
  EXPECT_EQ(p->ai.eventCount, 1);
  e->moveType = 0;
  AiEventPostMoveEnd(e);
  EXPECT_EQ(AiEventFind(p, e, 1), 1);
  AiEventPostMoveEnd(e);
  EXPECT_EQ(p->ai.eventCount, 2) << "owed once";
  const AiEvent taken = AiEventTake(p, nullptr, 0);
  EXPECT_EQ(taken.kind, 0);
  EXPECT_EQ(AiEventFind(p, nullptr, 0), -1);
  EXPECT_EQ(AiEventTake(p, nullptr, 0).kind, -1);
  for (int i = 0; i < 12; ++i) AiEventPost(e, 1, -1, nullptr);
  EXPECT_EQ(p->ai.eventCount, kAiEventMax) << "a full queue drops the rest";
  AiEventClear(p);
  EXPECT_EQ(p->ai.eventCount, 0);
}

TEST(AiExecutor, ACommandStartedChangeBeginsTheObservationAndTellsTheComputers) {
  SCtrlFixture f;
  StateDefTable* table = f.Compile("[Statedef 5]\n[State 5, 1]\ntrigger1 = 1\ntype = ChangeState\nvalue = 0\n");
  ASSERT_NE(table, nullptr);
  PlayerRec* p = f.p1;
  f.p2->ai.isAi = 1;
  p->stateNo = 5;
  p->stateType = 1;
  AiCmdListClear(&p->ai.triggerCommands);
  AiCmdListAdd(&p->ai.triggerCommands, 1);
  f.p2->ai.eventCount = 0;
  EXPECT_EQ(SCtrlFixture::Run(p, SCtrlFixture::First(table, 5)), 1);
  EXPECT_EQ(p->ai.observation.obsState, p->ai.learning ? 1 : 0);
  if (p->ai.learning) {
    EXPECT_EQ(p->ai.observation.record.stateNo, 0);
    EXPECT_EQ(p->ai.observation.record.situations[0].stateNo, 5);
    EXPECT_EQ(p->ai.observation.record.commands.labels[0], 1);
  }
  EXPECT_EQ(p->ai.moveEndPending, 1);
  EXPECT_EQ(AiEventFind(f.p2, p, 0), 0);
}

}  // namespace
