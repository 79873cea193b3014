// Learning from observed moves: short scripted moves of the demo characters
// through the duel driver (a dash is not stored, a move interrupted by a
// hit is dropped, a projectile move stays observed while its projectile
// flies, an attack's times and distances as the ticks showed them, the
// basic hurt extents), and the merge of two observations of one move.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "game/p-ai.h"
#include "game/p-make.h"
#include "game/proj-list.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/util.h"
#include "support/duel-driver.h"
#include "support/player-fixture.h"

namespace {

// Button codes as a script event carries them. Or-ing in 0x10 makes the release of the same
// button, so kRight | 0x10 is 0x12.
constexpr int32_t kRight = 2, kDown = 3, kX = 8;

struct Press {
  int32_t tick;
  int32_t player;
  int32_t event;  // button, 0x10 for a release
};

// Keeps the order given and sorts nothing; one script below lists tick 7 ahead of tick 6.
std::vector<DuelInput> Events(const std::vector<Press>& presses) {
  std::vector<DuelInput> out;
  for (const Press& p : presses) out.push_back({p.tick, p.player, p.event});
  return out;
}

// What one tick showed of player 1 after it ran.
struct Seen {
  // The tests read moveType 0 together with ctrl as the end of a move, and moveType 2 as being
  // hit.
  int32_t stateNo, moveType, ctrl, hitPause;
  bool attackActive;  // HitDef armed and attack boxes in the element
  bool projFlying;
  float x, y;
};

// Null means either that there is no ground array or that it has no record for this state. Air
// records are not searched.
const AiMoveRecord* Learned(const PlayerRec* p, int32_t stateNo) {
  SlotArray* array = p->ai.learnData.ground;
  return array ? ArrayOf<AiMoveRecord>::Get(array, 0, stateNo) : nullptr;
}

class AiObserve : public ::testing::Test {
 protected:
  // The duel is a member and so already built when this runs, even without content. The skip
  // therefore comes before ready() is asked, and a failed assertion here keeps the test body from
  // running.
  void SetUp() override {
    if (!FileExists((DuelRunDir() + "/data/common.cns").c_str())) {
      GTEST_SKIP() << "no built content in " << DuelRunDir();
    }
    ASSERT_TRUE(duel.ready()) << duel.error();
  }

  // Runs the script with the players gap pixels apart; what player 1 showed.
  std::vector<Seen> Run(const std::vector<Press>& presses, int32_t ticks, float gap = 44.0f) {
    // The players stand evenly about x = 160: a gap of 44 puts them at 138 and 182. Player 1 is on
    // the left, so kRight is towards the opponent.
    duel.p1->pos[0] = 160.0f - gap / 2;
    duel.p2->pos[0] = 160.0f + gap / 2;
    duel.SetScript(Events(presses));
    std::vector<Seen> seen;
    for (int32_t t = 0; t < ticks; ++t) {
      // The tick runs before the sample is taken, so seen[t] is the state after tick t, and the
      // position before a move starts is found one entry earlier.
      duel.Tick();
      const PlayerRec* p = duel.p1;
      const AnimElement* e = p->anim ? p->anim->element : nullptr;
      // An armed HitDef alone does not count as an attack: the element on show must also have
      // attack boxes. A player without an animation or element has none.
      const bool boxes = e && e->clsn1 && e->clsn1->count > 0;
      seen.push_back({p->stateNo, p->moveType, p->ctrl, p->hitPause, p->hitDef.active && boxes,
                      ProjListCount(p->projList) > 0, p->pos[0], p->pos[1]});
    }
    return seen;
  }

  static DuelOptions Fighting() {
    DuelOptions options;
    options.fightFromStart = true;
    return options;
  }

  Duel duel{Fighting()};
  std::string error;
};

// The counted ticks of a move from its first tick in stateNo: ticks in hit
// pause do not count.
struct Clock {
  // Stays -1 when the state was never entered, so callers must check it before using it as an
  // index.
  int32_t start = -1;
  std::vector<int32_t> at;  // counted ticks before each tick
};

// If the state starts at tick 6 and tick 9 is in hit pause, then at[6] is 0, at[9] is 3, at[10] is
// still 3 and at[11] is 4. Counting goes on after the state is left, so the moment control returns
// can be read from the same clock.
Clock ClockOf(const std::vector<Seen>& seen, int32_t stateNo) {
  Clock c;
  int32_t counted = 0;
  for (size_t t = 0; t < seen.size(); ++t) {
    if (c.start < 0 && seen[t].stateNo == stateNo) c.start = static_cast<int32_t>(t);
    c.at.push_back(counted);
    if (c.start >= 0 && seen[t].hitPause <= 0) ++counted;
  }
  return c;
}

// The extents of every attack or hurt box of an action, in the animation's
// own frame.
struct Extents {
  // The limits start inside out, so the first box replaces all four. An action without boxes
  // leaves left greater than right.
  int32_t left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};

// Finds the action in the set of the animation now playing, so p->anim must not be null, but the
// action itself need not be the current one. An action that is not found gives the untouched
// starting limits.
Extents ActionBoxes(const PlayerRec* p, int32_t action, bool attack) {
  Extents e;
  const SlotArray* actions = p->anim->animSet->actions;
  const AnimAction* a = ArrayOf<AnimAction>::Get(const_cast<SlotArray*>(actions), 0, action);
  // Elements sit in a slot array that may have gaps, so the walk covers the whole capacity and
  // skips unused slots.
  for (int32_t slot = 0; a && slot < a->elements->capacity; ++slot) {
    if (!a->elements->slots[slot].used) continue;
    const AnimElement* el = ArrayOf<AnimElement>::At(a->elements, slot);
    const ClsnList* list = attack ? el->clsn1 : el->clsn2;
    for (int32_t i = 0; list && i < list->count; ++i) {
      const ClsnBox& b = list->boxes[i];
      e.left = std::min(e.left, b.x1);
      // y grows downwards, so the top is the smallest y1 and the bottom the largest y2.
      e.top = std::min(e.top, b.y1);
      e.right = std::max(e.right, b.x2);
      e.bottom = std::max(e.bottom, b.y2);
    }
  }
  return e;
}

// Two quick taps to the right make the dash. Besides the missing record for state 100, the test
// wants no observation left open and nothing stored under another state.
TEST_F(AiObserve, ADashIsNotStoredAndLeavesNothingRunning) {
  Run({{2, 1, kRight}, {3, 1, kRight | 0x10}, {4, 1, kRight}, {5, 1, kRight | 0x10}}, 40);
  EXPECT_EQ(Learned(duel.p1, 100), nullptr);
  EXPECT_EQ(duel.p1->ai.observation.obsState, 0);
  EXPECT_EQ(AiLearnDataCount(&duel.p1->ai.learnData), 0);
}

TEST_F(AiObserve, AMoveInterruptedByAHitIsDropped) {
  // Liora's jab starts a tick before Brakka's and hits it in its windup.
  const std::vector<Seen> seen =
      Run({{5, 2, kX}, {7, 2, kX | 0x10}, {6, 1, kX}, {8, 1, kX | 0x10}}, 60, 40.0f);
  // Without this check the test could pass for the wrong reason, with the jab missing and no
  // interruption taking place.
  const bool wasHit = std::any_of(seen.begin(), seen.end(), [](const Seen& s) { return s.moveType == 2; });
  ASSERT_TRUE(wasHit) << "Brakka was never hit";
  EXPECT_EQ(Learned(duel.p1, 200), nullptr);
  // The attacker's record shows that learning was running, so the missing record above comes from
  // the interruption.
  EXPECT_NE(Learned(duel.p2, 200), nullptr) << "the jab that hit is learned";
}

TEST_F(AiObserve, AnAttacksTimesAndDistancesAreThoseTheTicksShowed) {
  const std::vector<Seen> seen = Run({{5, 1, kX}, {7, 1, kX | 0x10}}, 60);
  const AiMoveRecord* r = Learned(duel.p1, 200);
  ASSERT_NE(r, nullptr);
  const Clock c = ClockOf(seen, 200);
  ASSERT_GE(c.start, 0);
  int32_t first = -1, lastActive = -1, ctrlBack = -1, end = -1;
  // Works out from the samples alone the moments the record should hold, each as a tick index that
  // c.at then turns into counted ticks.
  for (size_t t = c.start; t < seen.size(); ++t) {
    if (seen[t].attackActive && first < 0) first = static_cast<int32_t>(t);
    if (seen[t].attackActive) lastActive = static_cast<int32_t>(t);
    if (seen[t].ctrl && ctrlBack < 0) ctrlBack = static_cast<int32_t>(t);
    if (end < 0 && seen[t].moveType == 0 && seen[t].ctrl) end = static_cast<int32_t>(t);
  }
  // These two checks cover all four indexes: a first active tick implies a last one, and the end
  // needs ctrl, so ctrlBack was set by then at the latest.
  ASSERT_GE(first, 0);
  ASSERT_GE(end, 0);
  // The jab hit the idle defender: every outcome moment sits under "hit".
  EXPECT_EQ(r->situationCount, 1);
  EXPECT_EQ(r->situations[0].stateNo, 0);
  EXPECT_EQ(r->situations[0].ctrl, 1);
  EXPECT_EQ(r->stateType, 1);
  EXPECT_NE(r->commands.labels[0], -1);
  // Exact comparison works because the move was observed once, so each mean is the single value
  // seen.
  EXPECT_EQ(r->firstActive.time.mean, static_cast<float>(c.at[first]));
  EXPECT_EQ(r->activeEnd[2].time.mean, static_cast<float>(c.at[lastActive]));
  EXPECT_EQ(r->ctrlBack[2].time.mean, static_cast<float>(c.at[ctrlBack]));
  EXPECT_EQ(r->moveEnd[2].time.mean, static_cast<float>(c.at[end]));
  // The first HitDef of the run has serial 0: its damage counts too.
  EXPECT_GT(duel.p1->hitDef.hitDamage, 0);
  EXPECT_EQ(r->damage.mean, static_cast<float>(duel.p1->hitDef.hitDamage));
  // The move is measured from where the player stood on the tick before it. The press comes at
  // tick 5, so that earlier entry exists.
  const float startX = seen[c.start - 1].x;
  EXPECT_EQ(r->moveEnd[2].dx.mean, static_cast<float>(UtilFloatToInt(seen[end].x - startX)));
  EXPECT_EQ(r->moveEnd[2].dy.mean, 0.0f);
  // The jab stands still: its extents are those of its action's boxes.
  const Extents attack = ActionBoxes(duel.p1, 200, true), hurt = ActionBoxes(duel.p1, 200, false);
  // Box stats are ordered left, top, right, bottom.
  EXPECT_EQ(r->attackBox[0].mean, static_cast<float>(attack.left));
  EXPECT_EQ(r->attackBox[1].mean, static_cast<float>(attack.top));
  EXPECT_EQ(r->attackBox[2].mean, static_cast<float>(attack.right));
  EXPECT_EQ(r->attackBox[3].mean, static_cast<float>(attack.bottom));
  EXPECT_EQ(r->hurtBox[0].mean, static_cast<float>(hurt.left));
  EXPECT_EQ(r->hurtBox[3].mean, static_cast<float>(hurt.bottom));
  EXPECT_NE(r->hitFlags, 0);
  EXPECT_NE(r->guardFlags, 0);
  EXPECT_NE(r->attr, 0);
}

// Down goes in at tick 2, right joins it at 4 and down is let go at 5, which passes through the
// diagonal; x follows at 7 with right still held. The gap of 250 gives the projectile room to fly.
TEST_F(AiObserve, AProjectileMoveStaysObservedWhileItsProjectileFlies) {
  // Quarter circle forward and x from afar: the projectile outlives the
  // thrower's HitDef.
  const std::vector<Seen> seen = Run({{2, 1, kDown},
                                      {4, 1, kRight},
                                      {5, 1, kDown | 0x10},
                                      {7, 1, kX},
                                      {8, 1, kRight | 0x10},
                                      {9, 1, kX | 0x10}},
                                     160, 250.0f);
  const Clock c = ClockOf(seen, 1000);
  ASSERT_GE(c.start, 0) << "the projectile move did not start";
  int32_t lastFlying = -1, end = -1;
  for (size_t t = c.start; t < seen.size(); ++t) {
    if (end < 0 && seen[t].moveType == 0 && seen[t].ctrl) end = static_cast<int32_t>(t);
    // The line above sets end first, so a projectile still flying on the tick that ends the move,
    // or later, does not extend the expected time.
    if (end < 0 && seen[t].projFlying) lastFlying = static_cast<int32_t>(t);
  }
  ASSERT_GE(lastFlying, 0) << "no projectile flew";
  const AiMoveRecord* r = Learned(duel.p1, 1000);
  ASSERT_NE(r, nullptr);
  // The test does not fix which outcome the projectile had, so it takes the latest of the three
  // active ends.
  const float activeEnd = std::max({r->activeEnd[0].time.mean, r->activeEnd[1].time.mean, r->activeEnd[2].time.mean});
  EXPECT_EQ(activeEnd, static_cast<float>(c.at[lastFlying]));
  EXPECT_GT(r->firstActive.time.mean, 0.0f);
}

// The long idle start lets the standing animation loop, and each later stance gets its own stretch
// of ticks. Event 1 is up, which starts the jump.
TEST_F(AiObserve, TheBasicHurtExtentsOfStandingWalkingCrouchingAndJumping) {
  // Stand, walk, crouch, then jump.
  Run({{150, 1, kRight}, {200, 1, kRight | 0x10}, {210, 1, kDown}, {300, 1, kDown | 0x10}, {310, 1, 1},
       {312, 1, 1 | 0x10}},
      360, 200.0f);
  const AiLearnData& d = duel.p1->ai.learnData;
  for (int block = 0; block < 4; ++block) {
    const AiStat* s = d.basicHurt[block];
    // The first stat carries the unknown marker for the whole block, so it is checked before the
    // extents are compared.
    EXPECT_NE(s[0].mean, kAiUnknown) << "block " << block;
    EXPECT_LT(s[0].mean, s[2].mean) << "block " << block;
    EXPECT_LT(s[1].mean, s[3].mean) << "block " << block;
  }
  // Standing idle loops its whole action: the extents are all its boxes'.
  const Extents stand = ActionBoxes(duel.p1, 0, false);
  EXPECT_EQ(d.basicHurt[0][0].mean, static_cast<float>(stand.left));
  EXPECT_EQ(d.basicHurt[0][1].mean, static_cast<float>(stand.top));
  EXPECT_EQ(d.basicHurt[0][2].mean, static_cast<float>(stand.right));
  EXPECT_EQ(d.basicHurt[0][3].mean, static_cast<float>(stand.bottom));
  // Crouching is lower than standing.
  EXPECT_GT(d.basicHurt[2][1].mean, d.basicHurt[0][1].mean);
}

// A bare player with an attack element, observed tick by tick.
TEST(AiObserveBare, OnlyTheMovesOwnProjectileKeepsItsAttackGoing) {
  BarePlayers players;
  PlayerRec* p = players.Add(1, 1, 100.0f);
  ASSERT_EQ(AiStateInit(&p->ai, 1), 1);
  ClsnList* reach = ClsnListCreate(1);
  ClsnListPush(reach, 10, -60, 60, -40);
  AnimElement element{};
  element.clsn1 = reach;
  AnimSet set{};
  AnimPlayer anim{};
  anim.animSet = &set;
  anim.element = &element;
  p->anim = &anim;
  p->projList = ProjListCreate(4, nullptr, nullptr);
  ASSERT_NE(p->projList, nullptr);
  // A projectile without an id, thrown earlier, still flies.
  ProjRec old{};
  old.id = 0;
  old.state = kProjFlying;
  // This one stays in the list through both cases and is never passed to AiProjIdSet, which is
  // what separates it from the thrown one.
  ASSERT_GE(ArrayAdd(p->projList->projectiles, &old, 0, 0), 0);
  ProjRec thrown = old;
  thrown.id = 1000;
  struct Case {
    const char* name;
    bool throws;
    float activeEnd;
  };
  // The jab's HitDef is active on tick 2 only, so its attack ends at 2 whatever else flies. The
  // throw appears at tick 2 and stops flying before tick 7 is observed, so its last active tick is
  // 6.
  for (const Case& c : {Case{"a jab while an old projectile flies", false, 2.0f},
                        Case{"a throw followed while its projectile flies", true, 6.0f}}) {
    SCOPED_TRACE(c.name);
    p->stateNo = 200;
    p->moveType = 1;
    p->ctrl = 0;
    AiCmdListClear(&p->ai.startCommands);
    AiCmdListAdd(&p->ai.startCommands, 3);
    ASSERT_EQ(AiObserveBegin(p), 1);
    int32_t thrownSlot = -1;
    for (int32_t t = 0; t < 10; ++t) {
      p->hitDef.active = t == 2 && !c.throws;
      if (t == 2 && c.throws) {
        thrownSlot = ArrayAdd(p->projList->projectiles, &thrown, 0, 1000);
        // Takes the record inside the array, not the local thrown that was used to fill it.
        AiProjIdSet(p, ArrayOf<ProjRec>::At(p->projList->projectiles, thrownSlot));
      }
      // Only the state changes; the record stays in its slot. Being in the list is thus not enough
      // to keep the attack going.
      if (t == 7 && thrownSlot >= 0) ArrayOf<ProjRec>::At(p->projList->projectiles, thrownSlot)->state = 0;
      AiObserveTick(p, 1);
    }
    if (thrownSlot >= 0) ArrayRemove(p->projList->projectiles, thrownSlot);
    // Idle with control is what ends the move, so one more observed tick stores the record.
    p->moveType = 0;
    p->ctrl = 1;
    AiObserveTick(p, 1);
    const AiMoveRecord* r = ArrayOf<AiMoveRecord>::Get(p->ai.learnData.ground, 0, 200);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->firstActive.time.mean, 2.0f);
    // Nothing was touched here, so the time sits under index 0, not under the hit index 2 of the
    // duel test.
    EXPECT_EQ(r->activeEnd[0].time.mean, c.activeEnd);
    // Both cases use state 200. Emptying the array keeps the second observation from meeting the
    // record of the first.
    ArrayClear(p->ai.learnData.ground);
  }
  // The animation is a local declared after players and so is destroyed before it; the pointer
  // must be cleared while it is still valid.
  p->anim = nullptr;
  ProjListFree(p->projList);
  p->projList = nullptr;
  ClsnListRelease(reach);
  AiStateFree(&p->ai);
}

TEST(AiObserveBare, AFullArrayDropsTheObservationOnce) {
  BarePlayers players;
  PlayerRec* p = players.Add(1, 1, 100.0f);
  ASSERT_EQ(AiStateInit(&p->ai, 1), 1);
  AiMoveRecord filler{};
  for (int32_t n = 0; n < kAiGroundRecords; ++n) {
    // The fillers start at 1000, so none of them is a record of state 200 that the new observation
    // could join.
    filler.stateNo = 1000 + n;
    ASSERT_GE(ArrayAdd(p->ai.learnData.ground, &filler, 0, filler.stateNo), 0);
  }
  p->stateNo = 200;
  ASSERT_EQ(AiObserveBegin(p), 1);
  // Set by hand so that the commit can be called directly, without ticking a whole move.
  p->ai.observation.obsState = 2;
  EXPECT_EQ(AiObserveCommit(p, 1), 0);
  EXPECT_EQ(p->ai.observation.obsState, 0) << "kept, it would be tried again on every idle tick";
  EXPECT_EQ(p->ai.learnData.ground->used, kAiGroundRecords);
  AiStateFree(&p->ai);
}

// ---- Merging ----

AiMoveRecord Observed(int32_t stateNo, std::vector<int32_t> situationStates, int32_t label) {
  AiMoveRecord r{};
  r.stateNo = stateNo;
  r.stateType = 1;
  // Nothing here checks the list against the size of situations; the callers pass two states at
  // most.
  for (int32_t s : situationStates) r.situations[r.situationCount++] = AiSituation{s, 1, 0, 1};
  // An empty label entry is -1, so a list left at zero would read as label 0.
  AiCmdListClear(&r.commands);
  AiCmdListAdd(&r.commands, label);
  // Zero would be a real extent, so a box not yet seen needs the marker in its first stat.
  r.attackBox[0].mean = kAiUnknown;
  r.hurtBox[0].mean = kAiUnknown;
  return r;
}

TEST(AiMoveMergeTest, TheMergeCases) {
  struct Case {
    const char* name;
    void (*change)(AiMoveRecord* old, AiMoveRecord* fresh);
    void (*check)(const AiMoveRecord& merged);
  };
  const std::vector<Case> cases = {
      {"a repeated situation is kept once; the commands are the newer first label",
       [](AiMoveRecord* old, AiMoveRecord* fresh) {
         *old = Observed(200, {0, 20}, 4);
         *fresh = Observed(200, {20, 11}, 7);
         AiCmdListAdd(&fresh->commands, 9);
       },
       [](const AiMoveRecord& m) {
         // {0, 20} and {20, 11} share state 20, which leaves 0, 20 and 11.
         EXPECT_EQ(m.situationCount, 3);
         EXPECT_EQ(m.situations[2].stateNo, 11);
         EXPECT_EQ(m.commands.labels[0], 7);
         EXPECT_EQ(m.commands.labels[1], -1);
       }},
      {"differing hit flags become mixed",
       [](AiMoveRecord* old, AiMoveRecord* fresh) {
         old->hitFlags = 0x0C;
         fresh->hitFlags = 0x04;
         old->guardFlags = fresh->guardFlags = 0x08;
       },
       [](const AiMoveRecord& m) {
         EXPECT_EQ(m.hitFlags, -1);
         EXPECT_EQ(m.guardFlags, 0x08);
       }},
      {"an attr of 0 merged with a non-zero one keeps the old",
       [](AiMoveRecord* old, AiMoveRecord* fresh) {
         old->attr = 0x09;
         fresh->attr = 0;
         old->reversalAttr = 0;
         fresh->reversalAttr = 0x11;
       },
       [](const AiMoveRecord& m) {
         EXPECT_EQ(m.attr, 0x09);
         // The rule holds in both directions: an old 0 is kept as well and does not take the newer
         // 0x11.
         EXPECT_EQ(m.reversalAttr, 0);
       }},
      {"two non-zero attrs that differ become mixed",
       [](AiMoveRecord* old, AiMoveRecord* fresh) {
         old->attr = 0x09;
         fresh->attr = 0x11;
       },
       [](const AiMoveRecord& m) { EXPECT_EQ(m.attr, -1); }},
      {"stats move by 5 % with the spread of the change",
       [](AiMoveRecord* old, AiMoveRecord* fresh) {
         old->firstActive.time = AiStat{10.0f, 10, 10, 0.0f};
         fresh->firstActive.time = AiStat{30.0f, 30, 30, 0.0f};
       },
       [](const AiMoveRecord& m) {
         // The difference is 20 and 5 % of it is 1, so the mean goes from 10 to 11, while min and
         // max widen at once to the full 10 and 30.
         EXPECT_FLOAT_EQ(m.firstActive.time.mean, 11.0f);
         EXPECT_EQ(m.firstActive.time.min, 10);
         EXPECT_EQ(m.firstActive.time.max, 30);
         EXPECT_FLOAT_EQ(m.firstActive.time.spread, 1.0f);
       }},
      {"an outcome seen for the first time is copied, not averaged",
       [](AiMoveRecord* old, AiMoveRecord* fresh) { fresh->moveEnd[1].time = AiStat{18.0f, 18, 18, 0.0f}; },
       [](const AiMoveRecord& m) { EXPECT_EQ(m.moveEnd[1].time.mean, 18.0f); }},
      {"known boxes are copied over unknown ones",
       [](AiMoveRecord* old, AiMoveRecord* fresh) {
         // Averaging would move the fourth stat only from 0 to 0.2, so the 4 checked below shows a
         // copy.
         for (int i = 0; i < 4; ++i) fresh->attackBox[i] = AiStat{static_cast<float>(i + 1), 0, 0, 0.0f};
       },
       [](const AiMoveRecord& m) { EXPECT_EQ(m.attackBox[3].mean, 4.0f); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AiMoveRecord old = Observed(200, {0}, 4), fresh = Observed(200, {0}, 5);
    c.change(&old, &fresh);
    // The result is written into old, which is why the check is given old.
    AiMoveMerge(&old, &fresh, -1);
    c.check(old);
  }
}

}  // namespace
