// One player's tick: a table of fixture cases, each a state and a few
// fields set on the controller fixture's players, a number of updates, and
// the fields and warnings that must follow. Beside it the state loop's
// limit, the camera calls of a tick, and the bindings.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/cmd-buf.h"
#include "game/explod.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/kbll-lib.h"
#include "lib/snd-lib.h"
#include "support/duel-driver.h"
#include "support/input-fake.h"
#include "support/sctrl-fixture.h"
#include "support/snd-fake.h"

namespace {

// The states the cases run. The special states count their runs in var(1)
// (-1), var(2) (-2) and var(3) (-3).
#define TAROX_NULL(n) "[State " #n ", 0]\ntype = Null\ntrigger1 = 0\n"
// The Null controllers have a trigger of 0 and do nothing, so what a case sees change comes from
// the update's own rules. State 0 and 52 are real targets of such rules, while 11, 51, 5050 and
// 5120 are left out: a case that changes to one of them through the normal path expects the
// invalid state warning.
const char* const kStates =
    "[Statedef 0]\ntype = S\nmovetype = I\nphysics = S\n" TAROX_NULL(0)
    "[Statedef 52]\ntype = S\nphysics = S\n" TAROX_NULL(52)
    "[Statedef 5030]\ntype = A\nmovetype = H\nphysics = N\n" TAROX_NULL(5030)
    "[Statedef 1000]\ntype = S\nmovetype = I\nphysics = S\n" TAROX_NULL(1000)
    "[Statedef 1001]\ntype = A\nphysics = A\n" TAROX_NULL(1001)
    "[Statedef 1002]\ntype = C\nphysics = C\n" TAROX_NULL(1002)
    "[Statedef 1003]\nphysics = N\n" TAROX_NULL(1003)
    "[Statedef -3]\n[State -3, 1]\ntype = VarAdd\ntrigger1 = 1\nv = 3\nvalue = 1\n"
    "[Statedef -2]\n[State -2, 1]\ntype = VarAdd\ntrigger1 = 1\nv = 2\nvalue = 1\n"
    "[Statedef -1]\n[State -1, 1]\ntype = VarAdd\ntrigger1 = 1\nv = 1\nvalue = 1\n";
#undef TAROX_NULL

// These are written straight into the player record, so they must equal what the compiled S, C, A
// and N of a statedef give. The cases that enter states 0 and 52 compare kPhysStand with a
// compiled value.
constexpr int32_t kStand = 1, kCrouch = 2, kAir = 3, kLie = 4;
constexpr int32_t kIdle = 0, kAttack = 1, kHit = 2;
constexpr int32_t kPhysNone = 0, kPhysStand = 1, kPhysCrouch = 2, kPhysAir = 3;

// The controller fixture's players on the duel's flat stage, running
// kStates (and whatever a case adds) as their own states, with sound on
// the recording backend.
class UpdateFx {
 public:
  // The players get the compiled table in place of their own states and start in 1000 at time 1,
  // past its entry. The logs are emptied last, so that a case sees only the explod calls and
  // warnings of its own updates. If the compile fails, table stays null and the test must not go
  // on.
  explicit UpdateFx(const std::string& extraStates = "") {
    DuelStageSet();
    std::string error;
    table = fx.Compile(std::string(kStates) + extraStates, &error);
    EXPECT_NE(table, nullptr) << error;
    for (PlayerRec* q : {fx.p1, fx.p2, fx.p3, fx.helper}) {
      q->stateSet = table;
      Put(q, 1000, kStand, kIdle, kPhysStand);
    }
    p = fx.p1;
    ExplodCallLogClear();
    fx.TakeWarnings();
  }

  // Writes the fields directly instead of changing state, so no entry settings apply, no warning
  // is given and prevStateNo stays. The number need not exist in the table, which lets a case
  // stand in 140 or 5100. Pass time 0 to test what a rule does on entry; the default of 1 is
  // already past it.
  static void Put(PlayerRec* q, int32_t stateNo, int32_t type, int32_t move, int32_t physics, int32_t time = 1) {
    q->stateNo = stateNo;
    q->stateTime = time;
    q->stateType = type;
    q->moveType = move;
    q->physics = physics;
  }
  // n updates of the player, each in a tick of its own.
  void Tick(int n = 1, PlayerRec* who = nullptr) {
    for (int i = 0; i < n; ++i) {
      PlayerUpdate(who ? who : p);
      // The tick goes up after the update, so once Tick returns, a player that was updated has
      // lastUpdateTick equal to gameTick - 1.
      ++gGame->gameTick;
    }
  }
  void Target(PlayerRec* holder, PlayerRec* target, int32_t bindTime = 0, int32_t boundThisTick = 0) {
    // The entry carries the target's id beside its pointer, since the update compares the two to
    // notice a record that now belongs to another player.
    TargetEntry e{};
    e.target = target;
    e.targetId = target->id;
    e.bindTime = bindTime;
    e.boundThisTick = boundThisTick;
    ArrayAdd(holder->targets, &e, target->id, 0);
  }
  TargetEntry* FirstTarget(PlayerRec* holder) {
    // Used slots need not be the first ones, so the search runs over the capacity and not over the
    // used count.
    for (int32_t i = 0; i < holder->targets->capacity; ++i) {
      if (holder->targets->slots[i].used) return ArrayOf<TargetEntry>::At(holder->targets, i);
    }
    return nullptr;
  }
  std::string Warnings() { return fx.TakeWarnings(); }

  // Members are built in this order and destroyed in reverse, so the fake sound backend also
  // outlives the players that use it.
  SndFakeInstalled sound;  // before the characters load, so they keep their sounds
  SCtrlFixture fx;
  StateDefTable* table = nullptr;
  PlayerRec* p = nullptr;
};

// One row of the table: arrange sets up a fresh UpdateFx, ticks updates follow, then check reads
// the result. An empty warnings string means that none may appear; any other must occur somewhere
// in the text. With ticks at 0 the check does its own updates, for cases where the order of two
// players matters.
struct TickCase {
  const char* name;
  std::function<void(UpdateFx&)> arrange;
  int ticks;
  std::function<void(UpdateFx&)> check;
  const char* warnings = "";
  const char* extraStates = "";
};

// The multiplier a reset must return to: a defence of 200 gives 0.5, so damage is halved.
float DefenceMulOf(const PlayerRec* q) { return 100.0f / static_cast<float>(q->consts.v[kCnstDataDefence].i); }

int32_t LieDownTime(const PlayerRec* q) { return q->consts.v[kCnstLieDownTime].i; }

// The hittable masks and both timers of a case's check.
void ExpectHitBy(const PlayerRec* q, int32_t mask1, int32_t time1, int32_t mask2, int32_t time2) {
  // A mask of 4095 lets everything through and a time of -1 does not run out, so 0 with -1 means
  // that the player cannot be hit.
  EXPECT_EQ(q->getHit.hitBy1, mask1);
  EXPECT_EQ(q->getHit.hitBy1Time, time1);
  EXPECT_EQ(q->getHit.hitBy2, mask2);
  EXPECT_EQ(q->getHit.hitBy2Time, time2);
}

// Builds the whole table in groups. Rows that differ only in numbers are generated in loops from
// small structs, and the rest are written out. Nothing runs here; the lambdas run later, each on
// its own fixture.
std::vector<TickCase> Cases() {
  using F = UpdateFx;
  std::vector<TickCase> cases = {
      // Hit pause.
      {"a pending hit pause becomes the hit pause and freezes the player",
       [](F& f) {
         // The pending 5 moves into hitPause and is counted down in the same update, which leaves
         // 4. Physics none rules out friction as the reason for standing still at a speed of 3.
         f.p->hitPausePending = 5;
         f.p->vel[0] = 3.0f;
         f.p->physics = kPhysNone;
       },
       1,
       [](F& f) {
         EXPECT_EQ(f.p->hitPause, 4);
         EXPECT_EQ(f.p->hitPausePending, 0);
         EXPECT_EQ(f.p->stateTime, 1) << "the state time waits";
         EXPECT_FLOAT_EQ(f.p->pos[0], 100.0f) << "no motion";
         EXPECT_EQ(f.p->var[1], 0) << "controllers without ignorehitpause wait too";
       }},
      {"hit pause runs out", [](F& f) { f.p->hitPause = 2; }, 2,
       [](F& f) {
         // The first update takes the pause from 2 to 1 and holds the state time at 1. The second
         // takes it to 0 and already runs the state, so the time becomes 2.
         EXPECT_EQ(f.p->hitPause, 0);
         EXPECT_EQ(f.p->stateTime, 2) << "paused on the first, running on the second";
       }},
      {"a shake time clears both hit pauses",
       [](F& f) {
         F::Put(f.p, 1003, kStand, kHit, kPhysNone);
         f.p->hitPause = 5;
         f.p->hitPausePending = 4;
         f.p->getHit.hitShakeTime = 3;
       },
       1,
       [](F& f) {
         EXPECT_EQ(f.p->hitPause, 0);
         EXPECT_EQ(f.p->hitPausePending, 0);
         EXPECT_EQ(f.p->getHit.hitShakeTime, 2) << "and counts down while being hit";
       }},
      // Hit overrides.
      {"hit overrides count down; -1 never expires",
       [](F& f) {
         // The first value of each slot is active and the fourth is its time. After 100 updates
         // the 3 has run out, the -1 has not moved, and the inactive slot still has its 2.
         f.p->getHit.overrides[0] = {1, 0x7, -1, 3, 0};
         f.p->getHit.overrides[1] = {1, 0x7, -1, -1, 0};
         f.p->getHit.overrides[2] = {0, 0x7, -1, 2, 0};
       },
       100,
       [](F& f) {
         EXPECT_EQ(f.p->getHit.overrides[0].active, 0);
         EXPECT_EQ(f.p->getHit.overrides[0].time, 0);
         EXPECT_EQ(f.p->getHit.overrides[1].active, 1);
         EXPECT_EQ(f.p->getHit.overrides[1].time, -1);
         EXPECT_EQ(f.p->getHit.overrides[2].time, 2) << "an inactive slot keeps its time";
       }},
      {"a hit override is active until its last tick", [](F& f) { f.p->getHit.overrides[0] = {1, 0x7, -1, 3, 0}; },
       2,
       [](F& f) {
         // Two updates take the time from 3 to 1 and the slot still works; it is switched off when
         // the time reaches 0.
         EXPECT_EQ(f.p->getHit.overrides[0].active, 1);
         EXPECT_EQ(f.p->getHit.overrides[0].time, 1);
       }},
  };

  // isbound: kept only while the holder is enabled, updated this tick, still
  // holds the player and held it this tick.
  struct Bound {
    // Each row breaks at most one of the four conditions, so a failure names the condition that is
    // no longer checked. entry says whether the holder has a target entry for the player, and held
    // whether that entry is marked as bound in this tick.
    const char* name;
    bool enabled, updated, entry, held;
    int32_t isBound;
  };
  const Bound bound[] = {
      {"isbound kept while p2 holds p1", true, true, true, true, 2},
      {"isbound cleared: holder disabled", false, true, true, true, 0},
      {"isbound cleared: holder not updated this tick", true, false, true, true, 0},
      {"isbound cleared: holder lost its target", true, true, false, true, 0},
      {"isbound cleared: holder no longer holds it", true, true, true, false, 0},
  };
  for (const Bound& b : bound) {
    // The lambdas capture the row by value, because the local array is gone by the time the test
    // runs them.
    cases.push_back({b.name,
                     [b](F& f) {
                       // isBound holds the slot of the holder, here 2 for p2. p2 itself is not
                       // updated; its lastUpdateTick is set by hand to this tick or the one
                       // before, which is all the rule looks at.
                       f.p->getHit.isBound = 2;
                       if (b.entry) f.Target(f.fx.p2, f.p, 0, b.held ? 1 : 0);
                       f.fx.p2->lastUpdateTick = b.updated ? gGame->gameTick : gGame->gameTick - 1;
                       if (!b.enabled) PlayerEnableSet(2, 0);
                     },
                     1, [b](F& f) { EXPECT_EQ(f.p->getHit.isBound, b.isBound); }});
  }

  // Special states by helper type and noKeyCtrl: var(3), var(2), var(1)
  // count the runs of -3, -2 and -1.
  struct Special {
    // runs is in the order in which the states are numbered from the lowest, -3, -2, -1, so it is
    // compared with var(3), var(2) and var(1).
    const char* name;
    int32_t helper, helperType, noKeyCtrl;
    int32_t runs[3];
  };
  const Special special[] = {
      {"a player runs -3, -2 and -1", 0, 0, 0, {1, 1, 1}},
      {"a player without key control skips -1", 0, 0, 1, {1, 1, 0}},
      {"a normal helper runs only -1", 1, 0, 0, {0, 0, 1}},
      {"a projectile helper runs only -1", 1, 2, 0, {0, 0, 1}},
      {"a player-type helper runs all three", 1, 1, 0, {1, 1, 1}},
      {"a helper without key control runs none", 1, 0, 1, {0, 0, 0}},
  };
  for (const Special& s : special) {
    cases.push_back({s.name,
                     [s](F& f) {
                       // Tick updates whatever f.p points to and check reads it too, so a case for
                       // another player redirects f.p first.
                       f.p = s.helper ? f.fx.helper : f.fx.p1;
                       f.p->helperType = s.helperType;
                       f.p->noKeyCtrl = s.noKeyCtrl;
                     },
                     1,
                     [s](F& f) {
                       EXPECT_EQ(f.p->var[3], s.runs[0]);
                       EXPECT_EQ(f.p->var[2], s.runs[1]);
                       EXPECT_EQ(f.p->var[1], s.runs[2]);
                     }});
  }

  // The built-in rules of the common states.
  std::vector<TickCase> rules = {
      {"state 40 fills the air jumps on entry",
       [](F& f) {
         F::Put(f.p, 40, kAir, kIdle, kPhysNone, 0);
         f.p->airJumpsLeft = 0;
       },
       1, [](F& f) { EXPECT_EQ(f.p->airJumpsLeft, f.p->consts.v[kCnstAirJumpNum].i); }},
      {"guard states guard and 130 resets the defence",
       [](F& f) {
         // The state time is 1 here, so the defence reset of 130 is not tied to its entry tick.
         F::Put(f.p, 130, kStand, kIdle, kPhysNone);
         f.p->defenceMul = 5.0f;
       },
       1,
       [](F& f) {
         EXPECT_EQ(f.p->guarding, 1);
         EXPECT_FLOAT_EQ(f.p->defenceMul, DefenceMulOf(f.p));
       }},
      {"140 waits for its action's end", [](F& f) { F::Put(f.p, 140, kStand, kIdle, kPhysNone, 18); }, 1,
       [](F& f) {
         // At time 18 of the 20 ticks that the action lasts the state is kept. The next case
         // starts at 20 and leaves.
         EXPECT_EQ(f.p->stateNo, 140);
         EXPECT_EQ(f.p->guarding, 1);
       }},
      {"140 standing ends in 0 directly",
       [](F& f) {
         F::Put(f.p, 140, kStand, kIdle, kPhysNone, 20);  // action 0 lasts 20 ticks
         // The get-hit values start away from zero so that their clearing on the way out can be
         // seen.
         f.p->getHit.chainId = 7;
         f.p->getHit.lastAttacker = f.fx.p2;
         f.p->getHit.lastAttr = 9;
       },
       1,
       [](F& f) {
         EXPECT_EQ(f.p->stateNo, 0);
         EXPECT_EQ(f.p->prevStateNo, 140);
         EXPECT_EQ(f.p->stateTime, 1) << "state 0 ran from time 0 in the same update";
         EXPECT_EQ(f.p->physics, kPhysStand) << "its entry settings applied";
         EXPECT_EQ(f.p->getHit.chainId, 0);
         EXPECT_EQ(f.p->getHit.lastAttacker, nullptr);
         EXPECT_EQ(f.p->getHit.lastAttr, 0);
       }},
      {"140 crouching ends in 11", [](F& f) { F::Put(f.p, 140, kCrouch, kIdle, kPhysNone, 25); }, 1,
       [](F& f) {
         // State 11 is not in the table, yet the number is still taken over and only a warning
         // follows. What counts here is the choice of target by state type: standing goes to 0,
         // crouching to 11, air to 51, and lying to nowhere.
         EXPECT_EQ(f.p->stateNo, 11);
         EXPECT_EQ(f.p->prevStateNo, 140);
       },
       "changed to invalid state 11 (from state 140)"},
      {"140 in the air ends in 51", [](F& f) { F::Put(f.p, 140, kAir, kIdle, kPhysNone, 20); }, 1,
       [](F& f) { EXPECT_EQ(f.p->stateNo, 51); }, "changed to invalid state 51 (from state 140)"},
      {"140 lying has no way out", [](F& f) { F::Put(f.p, 140, kLie, kIdle, kPhysNone, 40); }, 1,
       [](F& f) { EXPECT_EQ(f.p->stateNo, 140); }},
      {"5100 halves the recovery of a second fall and raises the defence",
       [](F& f) {
         // Time 0 makes this the entry tick. The fall count of 1 is read before it is raised to 2,
         // so this counts as a second fall, and 41 is halved by whole-number division to 20. A
         // count raised first would halve the recovery of a first fall too, which the next case
         // forbids.
         F::Put(f.p, 5100, kLie, kHit, kPhysNone, 0);
         f.p->getHit.fallCount = 1;
         f.p->getHit.recoverTime = 41;
         f.p->defenceMul = 1.0f;
       },
       1,
       [](F& f) {
         EXPECT_EQ(f.p->getHit.recoverTime, 20);
         EXPECT_EQ(f.p->getHit.fallCount, 2);
         EXPECT_FLOAT_EQ(f.p->defenceMul, f.p->consts.v[kCnstFallDefenceMul].f);
         ExpectHitBy(f.p, 4095, 0, 4095, 0);
       }},
      {"5100 keeps the recovery of a first fall",
       [](F& f) {
         F::Put(f.p, 5100, kLie, kHit, kPhysNone, 0);
         f.p->getHit.recoverTime = 41;
       },
       1,
       [](F& f) {
         EXPECT_EQ(f.p->getHit.recoverTime, 41);
         EXPECT_EQ(f.p->getHit.fallCount, 1);
       }},
      {"5100 with recovery 10 or less cannot be hit",
       [](F& f) {
         // With a state time of 5 the rule is shown to hold while lying and not only on entry. A
         // recovery of 10 is the last value that protects; the next case has 11 and stays open to
         // hits.
         F::Put(f.p, 5100, kLie, kHit, kPhysNone, 5);
         f.p->getHit.recoverTime = 10;
       },
       3, [](F& f) { ExpectHitBy(f.p, 0, -1, 4095, 0); }},
      {"5100 with recovery 11 can",
       [](F& f) {
         F::Put(f.p, 5100, kLie, kHit, kPhysNone, 5);
         f.p->getHit.recoverTime = 11;
       },
       1, [](F& f) { ExpectHitBy(f.p, 4095, 0, 4095, 0); }},
      {"5110 gets up into 5120 when the recovery runs out",
       [](F& f) {
         // All three conditions for getting up are met: the recovery goes from 1 to 0, the state
         // is past its entry tick and the player is alive. The two cases after this one take away
         // the second and the third. The recovery is then refilled, ready for the next fall.
         F::Put(f.p, 5110, kLie, kHit, kPhysNone, 3);
         f.p->getHit.recoverTime = 1;
         f.p->getHit.chainId = 4;
         f.p->defenceMul = 3.0f;
       },
       1,
       [](F& f) {
         EXPECT_EQ(f.p->stateNo, 5120);
         EXPECT_EQ(f.p->getHit.recoverTime, LieDownTime(f.p));
         EXPECT_FLOAT_EQ(f.p->defenceMul, DefenceMulOf(f.p)) << "5120's entry, in the same update";
         EXPECT_EQ(f.p->getHit.chainId, 0);
       },
       "changed to invalid state 5120 (from state 5110)"},
      {"5110 at time 0 stays",
       [](F& f) {
         F::Put(f.p, 5110, kLie, kHit, kPhysNone, 0);
         f.p->getHit.recoverTime = 1;
       },
       1, [](F& f) { EXPECT_EQ(f.p->stateNo, 5110); }},
      {"5110 dead stays",
       [](F& f) {
         F::Put(f.p, 5110, kLie, kHit, kPhysNone, 3);
         f.p->getHit.recoverTime = 1;
         f.p->alive = 0;
       },
       1,
       [](F& f) {
         EXPECT_EQ(f.p->stateNo, 5110);
         EXPECT_EQ(f.p->getHit.recoverTime, 0);
       }},
      {"5070 raises the defence and counts the fall",
       [](F& f) {
         // Starting from 2.0 shows that the fall multiplier is multiplied in. A start of 1.0 could
         // not tell that from a plain assignment.
         F::Put(f.p, 5070, kStand, kHit, kPhysNone, 0);
         f.p->defenceMul = 2.0f;
       },
       1,
       [](F& f) {
         EXPECT_FLOAT_EQ(f.p->defenceMul, 2.0f * f.p->consts.v[kCnstFallDefenceMul].f);
         EXPECT_EQ(f.p->getHit.fallCount, 1);
       }},
      {"5200 resets the defence on entry",
       [](F& f) {
         F::Put(f.p, 5200, kAir, kHit, kPhysNone, 0);
         f.p->defenceMul = 7.0f;
       },
       1, [](F& f) { EXPECT_FLOAT_EQ(f.p->defenceMul, DefenceMulOf(f.p)); }},
  };
  cases.insert(cases.end(), rules.begin(), rules.end());

  std::vector<TickCase> motion = {
      {"posFreeze holds the position",
       [](F& f) {
         // The freeze covers one tick for each count: with 2 this update holds the position and
         // leaves 1, although a speed of 3 would have moved the player to 103.
         F::Put(f.p, 1003, kStand, kIdle, kPhysNone);
         f.p->posFreeze = 2;
         f.p->vel[0] = 3.0f;
       },
       1,
       [](F& f) {
         EXPECT_FLOAT_EQ(f.p->pos[0], 100.0f);
         EXPECT_EQ(f.p->posFreeze, 1);
       }},
      {"a corner push decays until it is below its minimum",
       [](F& f) {
         // A time of -1 sets no limit, so only the decay ends the push. The steps are -4, -2 and
         // -1, from 100 to 93. A step of exactly the minimum still counts; the -0.5 after it is
         // smaller than 1, so the push is cleared and the fourth update moves nothing.
         F::Put(f.p, 1003, kStand, kIdle, kPhysNone);
         f.p->cornerPushTime = -1;
         f.p->cornerPushVel[0] = -4.0f;
         f.p->cornerPushDecay[0] = 0.5f;
         f.p->cornerPushMin = 1.0f;
       },
       4,
       [](F& f) {
         EXPECT_FLOAT_EQ(f.p->pos[0], 93.0f) << "4 + 2 + 1";
         EXPECT_EQ(f.p->cornerPushTime, 0);
         EXPECT_FLOAT_EQ(f.p->cornerPushVel[0], 0.0f);
       }},
      {"a timed corner push ends with its time",
       [](F& f) {
         F::Put(f.p, 1003, kStand, kIdle, kPhysNone);
         // The push applies on two updates, 3 each, and the third finds the time used up.
         f.p->cornerPushTime = 2;
         f.p->cornerPushVel[0] = 3.0f;
       },
       3,
       [](F& f) {
         EXPECT_FLOAT_EQ(f.p->pos[0], 106.0f);
         EXPECT_EQ(f.p->cornerPushTime, 0);
       }},
      {"no corner push during a SuperPause",
       [](F& f) {
         F::Put(f.p, 1003, kStand, kIdle, kPhysNone);
         // An owner of 1 stands for a SuperPause and 0 for a Pause. The push is suspended and not
         // dropped, so its time must still be -1.
         gGame->pauseOwner = 1;
         f.p->cornerPushTime = -1;
         f.p->cornerPushVel[0] = 3.0f;
       },
       2,
       [](F& f) {
         EXPECT_FLOAT_EQ(f.p->pos[0], 100.0f);
         EXPECT_EQ(f.p->cornerPushTime, -1);
       }},
      {"standing friction stops vel x 0.9", [](F& f) { f.p->vel[0] = 0.9f; }, 1,
       [](F& f) {
         // The position moves by the full 0.9 before friction acts, and friction then sets a speed
         // this small to exactly 0. The next case has 1.5, which is only scaled, so the limit lies
         // between the two.
         EXPECT_FLOAT_EQ(f.p->pos[0], 100.9f);
         EXPECT_EQ(f.p->vel[0], 0.0f);
       }},
      {"standing friction lets vel x 1.5 slide", [](F& f) { f.p->vel[0] = 1.5f; }, 1,
       [](F& f) { EXPECT_FLOAT_EQ(f.p->vel[0], 1.5f * f.p->consts.v[kCnstStandFriction].f); }},
      {"standing friction stops a NaN and slows z",
       [](F& f) {
         // The position freeze keeps the NaN out of pos x, so the case tests friction alone. A NaN
         // fails every ordinary comparison, so the stop must be written so that such a speed ends
         // at 0 and is not scaled on forever.
         f.p->posFreeze = 1;
         f.p->vel[0] = std::nanf("");
         f.p->vel[2] = -2.0f;
       },
       1,
       [](F& f) {
         EXPECT_EQ(f.p->vel[0], 0.0f);
         EXPECT_FLOAT_EQ(f.p->vel[2], -2.0f * f.p->consts.v[kCnstStandFriction].f);
       }},
      {"crouching friction never stops",
       [](F& f) {
         F::Put(f.p, 1002, kCrouch, kIdle, kPhysCrouch);
         f.p->vel[0] = 0.5f;
       },
       1, [](F& f) { EXPECT_FLOAT_EQ(f.p->vel[0], 0.5f * f.p->consts.v[kCnstCrouchFriction].f); }},
      {"landing at y 0 with vel y above 0",
       [](F& f) {
         // Without gravity the numbers are exact: -0.5 plus 0.5 lands on y 0 with a speed still
         // above 0. Both conditions are needed. The next case is at y 0 with no speed and must
         // stay in the air, or a jump would end on its first tick.
         F::Put(f.p, 1001, kAir, kIdle, kPhysAir);
         f.p->consts.v[kCnstYAccel].f = 0.0f;
         f.p->pos[1] = -0.5f;
         f.p->vel[1] = 0.5f;
       },
       1,
       [](F& f) {
         EXPECT_EQ(f.p->stateNo, 52);
         EXPECT_EQ(f.p->prevStateNo, 1001);
         EXPECT_EQ(f.p->physics, kPhysStand) << "52's entry ran in the same update";
         EXPECT_EQ(f.p->stateTime, 1);
       }},
      {"no landing at y 0 with vel y 0",
       [](F& f) {
         F::Put(f.p, 1001, kAir, kIdle, kPhysAir);
         f.p->consts.v[kCnstYAccel].f = 0.0f;
       },
       1, [](F& f) { EXPECT_EQ(f.p->stateNo, 1001); }},
      {"gravity, and no landing in the hop back",
       [](F& f) {
         // The player falls past y 0 at a speed of 2, which would land it in another state. State
         // 105 is exempt, and gravity still adds to its speed.
         F::Put(f.p, 105, kAir, kIdle, kPhysAir);
         f.p->vel[1] = 2.0f;
       },
       1,
       [](F& f) {
         EXPECT_EQ(f.p->stateNo, 105);
         EXPECT_FLOAT_EQ(f.p->vel[1], 2.0f + f.p->consts.v[kCnstYAccel].f);
       }},
      {"a facing request turns the player",
       [](F& f) {
         // The turn must swap the keys held in the command buffer as well as the facing. Otherwise
         // a key held through the turn would go on counting as forward while the player already
         // looks the other way.
         f.p->facingRequest = -1;
         CmdBufPushFacing(&f.p->cmdBuf, 2);  // holds the right key
       },
       1,
       [](F& f) {
         EXPECT_EQ(f.p->facing, -1);
         EXPECT_EQ(f.p->facingRequest, 0);
         EXPECT_EQ(f.p->cmdBuf.flipped, 1);
         EXPECT_EQ(f.p->cmdBuf.held[4], 1) << "the right key is now back";
       }},
      {"invisible", [](F& f) { f.p->assertFlags[8] = 1; }, 1, [](F& f) { EXPECT_EQ(f.p->visible, 0); }},
      {"the get-hit offsets move a player being hit and the damage is taken",
       [](F& f) {
         // The hit offsets and the pending damage apply only with move type hit. Each is used once
         // and set back to 0, or the next update would move and hurt the player again.
         F::Put(f.p, 1003, kStand, kHit, kPhysNone);
         f.p->getHit.xOff = 5.0f;
         f.p->getHit.yOff = -2.0f;
         f.p->getHit.damage = 120;
       },
       1,
       [](F& f) {
         EXPECT_FLOAT_EQ(f.p->pos[0], 105.0f);
         EXPECT_FLOAT_EQ(f.p->pos[1], -2.0f);
         EXPECT_EQ(f.p->getHit.xOff, 0.0f);
         EXPECT_EQ(f.p->life, f.p->lifeMax - 120);
         EXPECT_EQ(f.p->getHit.damage, 0);
         EXPECT_EQ(f.p->alive, 1);
       }},
      {"out of a hit the get-hit values are cleared",
       [](F& f) {
         GetHitVars& g = f.p->getHit;
         // Every value is set away from its resting value first. Not all rest at 0: recoverTime
         // returns to the lie-down time, fallKill to 1 and the defence to the one from the
         // constants.
         g.damage = 50;
         g.chainId = 3;
         g.lastAttacker = f.fx.p2;
         g.fall = 1;
         g.fallCount = 2;
         g.recoverTime = 5;
         g.fallKill = 0;
         f.p->defenceMul = 4.0f;
       },
       1,
       [](F& f) {
         const GetHitVars& g = f.p->getHit;
         EXPECT_EQ(g.damage, 0);
         EXPECT_EQ(f.p->life, f.p->lifeMax) << "pending damage is not taken out of a hit";
         EXPECT_EQ(g.chainId, 0);
         EXPECT_EQ(g.lastAttacker, nullptr);
         EXPECT_EQ(g.fall, 0);
         EXPECT_EQ(g.fallCount, 0);
         EXPECT_EQ(g.recoverTime, LieDownTime(f.p));
         EXPECT_EQ(g.fallKill, 1);
         EXPECT_FLOAT_EQ(f.p->defenceMul, DefenceMulOf(f.p));
       }},
  };
  cases.insert(cases.end(), motion.begin(), motion.end());

  std::vector<TickCase> ko = {
      {"KO: the sound, 5030 and the targets and get-hit explods released",
       [](F& f) {
         // Life is written directly, so the KO is found by the update itself. The player is idle,
         // so it is given a fall, its velocities and state 5030; a player already being hit keeps
         // its own state, as a later case shows.
         f.p->life = 0;
         f.Target(f.p, f.fx.p2);
         f.p->vel[0] = 0.0f;
       },
       1,
       [](F& f) {
         EXPECT_EQ(f.p->alive, 0);
         EXPECT_EQ(f.p->ctrl, 0);
         EXPECT_EQ(f.p->koTime, 1);
         EXPECT_EQ(f.p->stateNo, 5030);
         EXPECT_FLOAT_EQ(f.p->getHit.xVel, -2.8f);
         EXPECT_FLOAT_EQ(f.p->getHit.yVel, -3.5f);
         EXPECT_EQ(f.p->getHit.fall, 1);
         EXPECT_EQ(f.p->targets->used, 0);
         const ExplodCallLog& log = ExplodCallLogGet();
         // ASSERT and not EXPECT, because the next line reads the first removal and it has to
         // exist.
         ASSERT_EQ(log.removalCount, 1);
         EXPECT_EQ(log.removals[0].ownerId, f.p->id);
         EXPECT_EQ(f.sound.fake.Count("voice_start"), 1);
       }},
      {"KO: a held target leaves the KO'd player's states with its commands cleared",
       [](F& f) {
         f.p->life = 0;
         PlayerRec* t = f.fx.p2;
         f.Target(f.p, t, 5, 1);
         // The target is made to run under the KO'd player's states and command list. Losing its
         // holder must give it back its own: no custom table, owner -1, and the commands of its
         // own character data. The active command is dropped along with the list it came from.
         t->customStateSet = f.table;
         t->customStateOwner = 1;
         t->cmdList = f.p->cmdList;
         t->cmdActive.active[0] = 5;
       },
       1,
       [](F& f) {
         const PlayerRec* t = f.fx.p2;
         EXPECT_EQ(t->stateNo, 5050);
         EXPECT_EQ(t->customStateSet, nullptr);
         EXPECT_EQ(t->customStateOwner, -1);
         EXPECT_EQ(t->cmdList, &t->charData->commands);
         EXPECT_EQ(t->cmdActive.active[0], 0);
         EXPECT_EQ(f.p->targets->used, 0);
       },
       "changed to invalid state 5050 (from state 1000)"},
      {"KO while being hit keeps the state",
       [](F& f) {
         F::Put(f.p, 1003, kStand, kHit, kPhysNone);
         f.p->life = 0;
       },
       1,
       [](F& f) {
         EXPECT_EQ(f.p->alive, 0);
         EXPECT_EQ(f.p->stateNo, 1003);
         EXPECT_EQ(f.p->getHit.fall, 0);
       }},
      {"noko: life stays 0 and the player alive",
       [](F& f) {
         f.p->life = 0;
         // This global flag is noko, and globalAssert[3] in the next case is nokosnd. Over 30
         // updates the player must not die late either, nor start a sound.
         gGame->globalAssert[2] = 1;
       },
       30,
       [](F& f) {
         EXPECT_EQ(f.p->alive, 1);
         EXPECT_EQ(f.p->life, 0);
         EXPECT_EQ(f.p->stateNo, 1000);
         EXPECT_EQ(f.sound.fake.Count("voice_start"), 0);
       }},
      {"nokosnd: a silent KO",
       [](F& f) {
         f.p->life = 0;
         // The echo is switched on so that the 60 updates pass both echo times, 20 and 50, and the
         // flag is seen to silence them as well as the first sound.
         f.p->consts.v[kCnstKoEcho].i = 1;
         gGame->globalAssert[3] = 1;
       },
       60,
       [](F& f) {
         EXPECT_EQ(f.p->alive, 0);
         EXPECT_EQ(f.sound.fake.Count("voice_start"), 0);
       }},
      {"no KO echo without data.ko.echo", [](F& f) { f.p->life = 0; }, 60,
       [](F& f) { EXPECT_EQ(f.sound.fake.Count("voice_start"), 1); }},
      {"the KO echo at koTime 20 and 50, quieter each time",
       [](F& f) {
         f.p->life = 0;
         f.p->consts.v[kCnstKoEcho].i = 1;
       },
       50,
       [](F& f) {
         // koTime is 1 after the first update, so 50 updates reach the second echo exactly. The
         // three voices are the KO sound itself and the two echoes.
         EXPECT_EQ(f.p->koTime, 50);
         EXPECT_EQ(f.sound.fake.Count("voice_start"), 3);
         // The last voice started: volume 0 - 120, halved, plus the wave volume.
         int volume = -1;
         // Keeps the last voice that is still playing, in the order of the list. If none is
         // playing, volume stays -1 and the check fails. The expected value is 175 - 60 = 115.
         for (const SndFakeVoice& v : f.sound.fake.voices) {
           if (v.used && v.playing) volume = v.volume;
         }
         EXPECT_EQ(volume, 175 - 60);
       }},
      {"echo not yet at koTime 19",
       [](F& f) {
         f.p->life = 0;
         f.p->consts.v[kCnstKoEcho].i = 1;
       },
       19, [](F& f) { EXPECT_EQ(f.sound.fake.Count("voice_start"), 1); }},
      {"a dead player with a partner pushes no one",
       [](F& f) {
         // The fixture gives p1 a partner, and p2 stands alone in the case further down. Being
         // dead is enough to stop pushing; leaving the screen bounds and the camera also takes
         // lying in 5150 for some time.
         f.p->alive = 0;
         f.p->life = 0;
       },
       1,
       [](F& f) {
         EXPECT_EQ(f.p->playerPush, 0);
         EXPECT_EQ(f.p->screenBound, 1);
         EXPECT_EQ(f.p->cameraFollowX, 1);
       }},
      {"lying dead 10 ticks with a partner leaves the screen and the camera",
       [](F& f) {
         // The limit of 10 is compared with the time at the start of the update. The next case
         // starts at 9 and is still held, although its time would be 10 by the end.
         F::Put(f.p, 5150, kLie, kHit, kPhysNone, 10);
         f.p->alive = 0;
         f.p->life = 0;
       },
       1,
       [](F& f) {
         EXPECT_EQ(f.p->playerPush, 0);
         EXPECT_EQ(f.p->screenBound, 0);
         EXPECT_EQ(f.p->cameraFollowX, 0);
         EXPECT_EQ(f.p->cameraFollowY, 0);
       }},
      {"lying dead 9 ticks still follows",
       [](F& f) {
         F::Put(f.p, 5150, kLie, kHit, kPhysNone, 9);
         f.p->alive = 0;
       },
       1, [](F& f) { EXPECT_EQ(f.p->screenBound, 1); }},
      {"a dead player without a partner still pushes",
       [](F& f) {
         // The time of 20 is well past the limit, so only the lack of a partner keeps this player
         // on the screen and pushing.
         f.p = f.fx.p2;
         F::Put(f.p, 5150, kLie, kHit, kPhysNone, 20);
         f.p->alive = 0;
       },
       1,
       [](F& f) {
         EXPECT_EQ(f.p->playerPush, 1);
         EXPECT_EQ(f.p->screenBound, 1);
       }},
  };
  cases.insert(cases.end(), ko.begin(), ko.end());

  std::vector<TickCase> timers = {
      {"hit-by timers count down, then the mask is whole again",
       [](F& f) {
         // Two updates bring the time to 0 while the mask is still 0x7, so the restriction covers
         // its last counted tick. The whole mask comes back one update later, which the next case
         // checks with 3 updates.
         f.p->getHit.hitBy2 = 0x7;
         f.p->getHit.hitBy2Time = 2;
         f.p->getHit.hitBy1 = 0x10;
         f.p->getHit.hitBy1Time = -1;
       },
       2, [](F& f) { ExpectHitBy(f.p, 0x10, -1, 0x7, 0); }},
      {"a timer at 0 gives the whole mask",
       [](F& f) {
         f.p->getHit.hitBy2 = 0x7;
         f.p->getHit.hitBy2Time = 2;
       },
       3, [](F& f) { ExpectHitBy(f.p, 4095, 0, 4095, 0); }},
      {"timers and counters of the tick",
       [](F& f) {
         F::Put(f.p, 1003, kStand, kHit, kPhysNone);
         // moveContactTime and fallTime count up while their flags are set, and projContactTime
         // goes on from 5 to 7. Being hit puts getHitTicks and idleTime back to 0. The hit time
         // goes 1, 0, -1 and does not stop at 0.
         f.p->moveContact = 1;
         f.p->getHit.hitTime = 1;
         f.p->getHit.fall = 1;
         f.p->getHit.getHitTicks = 9;
         f.p->pauseMoveTime = f.p->superMoveTime = 4;
         f.p->projContactTime = 5;
         f.p->idleTime = 7;
       },
       2,
       [](F& f) {
         EXPECT_EQ(f.p->moveContactTime, 2);
         EXPECT_EQ(f.p->getHit.hitTime, -1) << "hit time may reach -1";
         EXPECT_EQ(f.p->getHit.fallTime, 2);
         EXPECT_EQ(f.p->getHit.getHitTicks, 0);
         EXPECT_EQ(f.p->pauseMoveTime, 0) << "lost while being hit out of a pause";
         EXPECT_EQ(f.p->superMoveTime, 0);
         EXPECT_EQ(f.p->projContactTime, 7);
         EXPECT_EQ(f.p->idleTime, 0);
       }},
      {"a pause counts its own move time down",
       [](F& f) {
         // Owner 0 is a Pause, so pauseMoveTime is the one that counts, 4 to 1 in three updates,
         // and superMoveTime waits. Outside a hit, getHitTicks and idleTime count up.
         gGame->pauseOwner = 0;
         f.p->pauseMoveTime = f.p->superMoveTime = 4;
         f.p->getHit.hitShakeTime = 0;
         f.p->getHit.getHitTicks = 9;
       },
       3,
       [](F& f) {
         EXPECT_EQ(f.p->pauseMoveTime, 1);
         EXPECT_EQ(f.p->superMoveTime, 4);
         EXPECT_EQ(f.p->getHit.getHitTicks, 12);
         EXPECT_EQ(f.p->idleTime, 3);
       }},
      {"the hit time waits for the shake",
       [](F& f) {
         F::Put(f.p, 1003, kStand, kHit, kPhysNone);
         // After two updates the shake still has 1 left, so not one tick of the hit time has been
         // spent.
         f.p->getHit.hitTime = 5;
         f.p->getHit.hitShakeTime = 3;
       },
       2, [](F& f) { EXPECT_EQ(f.p->getHit.hitTime, 5); }},
      {"the draw offset constants are added facing left",
       [](F& f) {
         // The x offset is relative to the facing and changes sign for a player looking left; the
         // y offset does not.
         f.p->consts.v[kCnstDrawOffsetX].i = 3;
         f.p->consts.v[kCnstDrawOffsetY].i = -2;
         PlayerTurn(f.p);
       },
       1,
       [](F& f) {
         EXPECT_EQ(f.p->drawOffset[0], -3);
         EXPECT_EQ(f.p->drawOffset[1], -2);
       }},
      {"the draw offset saturates",
       [](F& f) {
         // The controller already sets the largest int, so adding the constant 5 would overflow.
         // The sum has to stop at INT32_MAX. State 1004 comes from this row's own extraStates.
         F::Put(f.p, 1004, kStand, kIdle, kPhysStand);
         f.p->consts.v[kCnstDrawOffsetX].i = 5;
       },
       1, [](F& f) { EXPECT_EQ(f.p->drawOffset[0], INT32_MAX); }, "",
       "[Statedef 1004]\ntype = S\nphysics = S\n[State 1004, 1]\ntype = Offset\ntrigger1 = 1\nx = 2147483647\n"},
  };
  cases.insert(cases.end(), timers.begin(), timers.end());

  // The dying-players-leave mode: a dead player blinks out as it lies.
  struct Blink {
    int32_t time;
    int32_t visible;
  };
  // In these samples the player is solid up to time 60 and hidden from 154 on, with changes both
  // ways in between. Neighbouring times such as 121 and 122 or 153 and 154 pin the exact tick of a
  // change. The last value shows that it does not come back.
  const Blink blinks[] = {{59, 1}, {60, 1}, {64, 0}, {89, 0}, {90, 1}, {92, 0}, {121, 1}, {122, 0},
                          {149, 1}, {153, 1}, {154, 0}, {179, 0}, {180, 0}, {1000, 0}};
  for (const Blink& b : blinks) {
    // All these rows have the same name, so the time in the failure message is what tells them
    // apart.
    cases.push_back({"dying players leave: lying dead blinks",
                     [b](F& f) {
                       gGame->gameTypeRule = 1;
                       F::Put(f.p, 5150, kLie, kHit, kPhysNone, b.time);
                       f.p->alive = 0;
                     },
                     1,
                     [b](F& f) { EXPECT_EQ(f.p->visible, b.visible) << "lying " << b.time; }});
  }

  std::vector<TickCase> rest = {
      {"dying players leave: no bounds hold the dead",
       [](F& f) {
         // x 5000 is outside both the stage and the screen, so either clamp would move it if it
         // still applied.
         gGame->gameTypeRule = 1;
         F::Put(f.p, 5150, kLie, kHit, kPhysNone, 5);
         f.p->alive = 0;
         f.p->pos[0] = 5000.0f;
       },
       1, [](F& f) { EXPECT_FLOAT_EQ(f.p->pos[0], 5000.0f); }},
      {"training: lying dead 90 ticks stands up with full life",
       [](F& f) {
         gGame->gameType = 3;
         F::Put(f.p, 5150, kLie, kHit, kPhysNone, 90);
         f.p->alive = 0;
         f.p->life = 0;
         // Leftover velocity additions are given values here because standing up must clear them,
         // or they would carry into the next hit.
         f.p->getHit.xVelAdd = 3;
         f.p->getHit.yVelAdd = 4;
       },
       1,
       [](F& f) {
         EXPECT_EQ(f.p->stateNo, 5120);
         EXPECT_EQ(f.p->prevStateNo, 5150);
         // Time 0 shows that 5120 has been set but has not run yet. This differs from the normal
         // way up from 5110, where the entry of 5120 runs in the same update.
         EXPECT_EQ(f.p->stateTime, 0);
         EXPECT_EQ(f.p->life, f.p->lifeMax);
         EXPECT_EQ(f.p->alive, 1);
         EXPECT_EQ(f.p->getHit.xVelAdd, 0);
         EXPECT_EQ(f.p->getHit.yVelAdd, 0);
       }},
      {"training: 89 ticks is not enough",
       [](F& f) {
         gGame->gameType = 3;
         F::Put(f.p, 5150, kLie, kHit, kPhysNone, 89);
         f.p->alive = 0;
         f.p->life = 0;
       },
       1, [](F& f) { EXPECT_EQ(f.p->stateNo, 5150); }},
      {"training: power after 30 idle ticks, life after 60",
       [](F& f) {
         gGame->gameType = 3;
         // Two updates take the idle time from 29 to 31, past the 30 for power and well short of
         // the 60 for life, so life must still be 10.
         f.p->idleTime = 29;
         f.p->life = 10;
       },
       2,
       [](F& f) {
         EXPECT_EQ(PlayerPowerGet(f.p), f.p->powerMax);
         EXPECT_EQ(f.p->life, 10);
       }},
      {"training: life after 60 idle ticks",
       [](F& f) {
         gGame->gameType = 3;
         f.p->idleTime = 60;
         f.p->life = 10;
       },
       1, [](F& f) { EXPECT_EQ(f.p->life, f.p->lifeMax); }},
      {"stage bounds hold x and z",
       [](F& f) {
         // x 20 is inside the screen edge at 15, so only the stage bound can move the player.
         // Stage x -100 is player x 60, a shift of 160.
         gGame->stage.leftBound = -100;
         gGame->stage.botBound = 10;
         f.p->pos[0] = 20.0f;
         f.p->pos[2] = 50.0f;
       },
       1,
       [](F& f) {
         EXPECT_FLOAT_EQ(f.p->pos[0], 60.0f) << "stage x -100";
         EXPECT_FLOAT_EQ(f.p->pos[2], 10.0f);
       }},
      {"the screen holds x",
       [](F& f) { f.p->pos[0] = 400.0f; },
       1,
       [](F& f) {
         // The clamp works with the camera still at 0, which gives 305. The camera then moves to
         // 1, and the screen position is taken after that: 305 - 1 = 304.
         EXPECT_FLOAT_EQ(f.p->pos[0], 305.0f);
         // The camera follows the player toward the edge by its step.
         EXPECT_FLOAT_EQ(gGame->cameraX, 1.0f);
         EXPECT_FLOAT_EQ(f.p->screenX, 304.0f);
         EXPECT_FLOAT_EQ(f.p->depthScale, 1.0f);
       }},
      {"a held target follows its holder",
       [](F& f) {
         // Only a target being hit is held, hence the move type. It is placed at the holder's
         // position plus the offset, 100 + 10, 0 - 5 and 0 + 2, and its own hit offset of 7 is
         // thrown away instead of being added on top.
         F::Put(f.fx.p2, 1003, kStand, kHit, kPhysNone);
         f.Target(f.p, f.fx.p2, 3);
         TargetEntry* e = f.FirstTarget(f.p);
         e->bindOffset[0] = 10;
         e->bindOffset[1] = -5;
         e->bindOffset[2] = 2;
         f.p->vel[0] = 0.0f;
         f.fx.p2->getHit.xOff = 7.0f;
       },
       1,
       [](F& f) {
         const PlayerRec* t = f.fx.p2;
         const TargetEntry* e = f.FirstTarget(f.p);
         EXPECT_FLOAT_EQ(t->pos[0], 110.0f);
         EXPECT_FLOAT_EQ(t->pos[1], -5.0f);
         EXPECT_FLOAT_EQ(t->pos[2], 2.0f);
         EXPECT_EQ(t->getHit.xOff, 0.0f);
         EXPECT_EQ(t->getHit.isBound, f.p->slot);
         EXPECT_EQ(t->posFreeze, 1);
         EXPECT_EQ(e->bindTime, 2);
         // boundThisTick takes the bind time as it was before this update counted it down, so the
         // last bound tick still leaves it nonzero and isBound can trust it.
         EXPECT_EQ(e->boundThisTick, 3);
       }},
      {"a target not being hit is not held",
       [](F& f) {
         // p2 stays idle here. Its position and bind time do not move, but boundThisTick is still
         // filled in from the bind time.
         f.Target(f.p, f.fx.p2, 3);
         f.FirstTarget(f.p)->bindOffset[0] = 10;
       },
       1,
       [](F& f) {
         EXPECT_FLOAT_EQ(f.fx.p2->pos[0], 200.0f);
         EXPECT_EQ(f.FirstTarget(f.p)->bindTime, 3);
         EXPECT_EQ(f.FirstTarget(f.p)->boundThisTick, 3);
       }},
      {"a target whose record a new player took is left alone",
       [](F& f) {
         F::Put(f.fx.p2, 1003, kStand, kHit, kPhysNone);
         f.Target(f.p, f.fx.p2, 3);
         // The pointer still leads to a valid record, but the id no longer matches, as after a
         // slot has been reused. The entry must then have no effect, even though the record is
         // being hit.
         f.FirstTarget(f.p)->targetId = f.fx.p2->id + 100;
       },
       1,
       [](F& f) {
         EXPECT_FLOAT_EQ(f.fx.p2->pos[0], 200.0f);
         EXPECT_EQ(f.fx.p2->getHit.isBound, 0);
       }},
      {"a bound target's isbound holds through its own update",
       [](F& f) {
         F::Put(f.fx.p2, 1003, kStand, kHit, kPhysNone);
         f.Target(f.p, f.fx.p2, -1);
       },
       0,
       [](F& f) {
         // The holder has to run first, since its update sets isBound and stamps its tick. The
         // target's own update in the same tick then finds both fresh. One tick later the holder's
         // stamp is old and the binding is cleared, even with a bind time of -1.
         PlayerUpdate(f.p);
         PlayerUpdate(f.fx.p2);  // the same tick as the holder's
         EXPECT_EQ(f.fx.p2->getHit.isBound, 1);
         ++gGame->gameTick;
         PlayerUpdate(f.fx.p2);  // the holder has not run in this tick
         EXPECT_EQ(f.fx.p2->getHit.isBound, 0);
       }},
      {"a frozen player is skipped",
       [](F& f) {
         // The skip comes before anything else: even lastUpdateTick keeps its -1, so other players
         // see that this one has not run.
         f.p->frozen = 1;
         f.p->vel[0] = 5.0f;
       },
       3,
       [](F& f) {
         EXPECT_FLOAT_EQ(f.p->pos[0], 100.0f);
         EXPECT_EQ(f.p->stateTime, 1);
         EXPECT_EQ(f.p->lastUpdateTick, -1);
       }},
      {"each tick restores the drawing state and the flags",
       [](F& f) {
         // Controllers set these for one tick at a time, so each update must first put them back;
         // otherwise a Width or a transparency would last after its controller stopped. posPrev is
         // the position before the move from 100 to 102.
         f.p->screenBound = f.p->playerPush = f.p->cameraFollowX = 0;
         f.p->drawScaleX = 3.0f;
         f.p->transType = 2;
         f.p->transAlphaSrc = 5;
         f.p->widthEdgeFront = 4;
         f.p->angleDraw = 1;
         f.p->visible = 0;
         f.p->vel[0] = 2.0f;
       },
       1,
       [](F& f) {
         EXPECT_EQ(f.p->screenBound, 1);
         EXPECT_EQ(f.p->playerPush, 1);
         EXPECT_EQ(f.p->cameraFollowX, 1);
         EXPECT_EQ(f.p->drawScaleX, 1.0f);
         EXPECT_EQ(f.p->transType, -1);
         EXPECT_EQ(f.p->transAlphaSrc, 256);
         EXPECT_EQ(f.p->widthEdgeFront, 0);
         EXPECT_EQ(f.p->angleDraw, 0);
         EXPECT_EQ(f.p->visible, 1);
         EXPECT_FLOAT_EQ(f.p->posPrev[0], 100.0f);
         EXPECT_FLOAT_EQ(f.p->pos[0], 102.0f);
         EXPECT_EQ(f.p->lastUpdateTick, gGame->gameTick - 1);
       }},
      {"a normal helper is bound to nothing",
       [](F& f) { f.p = f.fx.helper; },
       1,
       [](F& f) {
         // For a normal helper these flags are restored to 0, where a player gets 1.
         EXPECT_EQ(f.p->screenBound, 0);
         EXPECT_EQ(f.p->playerPush, 0);
         EXPECT_EQ(f.p->cameraFollowY, 0);
       }},
  };
  cases.insert(cases.end(), rest.begin(), rest.end());
  return cases;
}

// Each row gets its own fixture, so no row depends on the one before. arrange runs before Tick
// because it may choose which player f.p is. Warnings are taken only after check, so they cover
// everything that the row did.
TEST(PlayerUpdateTick, Cases) {
  for (const TickCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    auto f = std::make_unique<UpdateFx>(c.extraStates);
    // The constructor has already reported the compile error. Going on would run players without
    // states, so the whole test ends here.
    if (!f->table) return;
    c.arrange(*f);
    f->Tick(c.ticks);
    c.check(*f);
    const std::string warnings = f->Warnings();
    // A row that names no warning must produce none at all. A row that names one accepts other
    // text around it.
    if (c.warnings[0] == '\0') {
      EXPECT_EQ(warnings, "");
    } else {
      EXPECT_NE(warnings.find(c.warnings), std::string::npos) << warnings;
    }
  }
}

}  // namespace
