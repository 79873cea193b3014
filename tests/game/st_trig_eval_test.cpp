// The trigger evaluator over the fixture match: every trigger as a table of
// (fixture state, trigger text) against (value with its tag, warning), the
// redirections and their failures, the AI's command list, and the
// controller trigger test with its fatal paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <set>
#include <string>

#include "game/explod.h"
#include "game/expr.h"
#include "game/game-state.h"
#include "game/match.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/proj-list.h"
#include "game/st-trig.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/util.h"
#include "support/match-fixture.h"

namespace {

// Each check compiles a trigger text, evaluates it for one player of an arranged fixture match,
// and compares the value, its type tag and the warning text with what is expected. Single
// evaluations sit in a table whose rows may change the match first; separate tests handle cases
// that need several evaluations, hand-edited nodes, controller trigger lines or a process exit.
// The players come from the global gGame and the results are read out of the global gExprStack, so
// state has to be arranged before evaluating, and warnings have to be taken before the next
// comparison. The last test calls MatchWinningTeam directly on round state it writes itself.
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
// Expected both where a result saturates and where it wraps: floor(-1.0e20) is clamped to it,
// while movehit with a contact time of kIntMax counts one further and lands here.
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

// Copies the representation instead of converting the number, so 1.0f does not become 1. Going
// through memcpy keeps this defined behaviour, which a pointer cast would not be.
int32_t Bits(float f) {
  int32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// A value with its tag, as the evaluator leaves it on the stack.
struct Value {
  // Tells how to read bits: kExprTagInt, kExprTagFloat, or kExprTagShort for the short-circuit
  // value that a trigger without an answer leaves.
  int32_t tag;
  // The int itself, or the raw 32 bits of the float when the tag is kExprTagFloat.
  int32_t bits;
  // Tag and bits must both match, so I(1) and F(1.0f) differ. Floats are compared bit for bit
  // without tolerance: 0.0f and -0.0f are unequal, and an expected float must be exactly the one
  // the evaluator computes.
  bool operator==(const Value& o) const { return tag == o.tag && bits == o.bits; }
};
Value I(int32_t v) { return {kExprTagInt, v}; }
Value F(float v) { return {kExprTagFloat, Bits(v)}; }
// The payload is part of the comparison, so a short-circuit result has to carry 0 beside its tag.
// That 0 is also what an enclosing operator sees, as in "parent, var(1) = 0", which gives 1 when
// there is no parent.
Value SC() { return {kExprTagShort, 0}; }

// GoogleTest finds this overload by argument lookup and uses it in failure messages. Without it a
// failed comparison would show the struct as raw bytes, leaving the reader to decode float bits by
// hand.
void PrintTo(const Value& v, std::ostream* os) {
  if (v.tag == kExprTagFloat) {
    float f;
    std::memcpy(&f, &v.bits, sizeof f);
    *os << "float " << f;
  } else if (v.tag == kExprTagInt) {
    *os << "int " << v.bits;
  } else {
    *os << "tag " << v.tag << " value " << v.bits;
  }
}

// The warning line WarnPlayer writes for the player.
std::string WarnLine(const PlayerRec* p, const std::string& message) {
  char head[160];
  // The tick is padded to four columns, so tick 100 prints as " 100". Tick, name, id and state are
  // read at the time of this call: build the expected line while the player is still in the state
  // it was in when the warning was written.
  std::snprintf(head, sizeof head, "%4i: Warning: Player %s (%i) in state %i:\n", gGame->gameTick, p->name, p->id,
                p->stateNo);
  // No newline is added after the message. Two warnings in a row therefore compare equal to two of
  // these strings simply joined together.
  return head + message;
}

// The redirected form, for a trigger of `from` that reached `reached`.
std::string RedirectedLine(const PlayerRec* reached, const PlayerRec* from, const std::string& message) {
  char head[320];
  // The player whose data was being read comes first and the player who owns the trigger second.
  // Swapping the two arguments gives a line that looks plausible but does not match.
  std::snprintf(head, sizeof head,
                "%4i: Warning: Player %s (%i) in state %i:\nin redirected trigger from player %s (%i) in state %i:\n",
                gGame->gameTick, reached->name, reached->id, reached->stateNo, from->name, from->id, from->stateNo);
  return head + message;
}

// Holds the fixture match for one test and the helper that evaluates a text in it. GoogleTest
// builds a new object for each test, but the evaluator's stack is global and outlives it, which is
// why the stack is checked at the end.
class TrigEvalTest : public ::testing::Test {
 protected:
  void SetUp() override { m.Arrange(); }
  // A top of -1 means an empty stack. A value left behind would shift the fixed word indexes that
  // a later test reads.
  void TearDown() override { EXPECT_EQ(gExprStack.top, -1); }

  // Slots 1 to 4 hold the characters, with 1 and 3 on one side and 2 and 4 on the other. Slot 5 is
  // slot 1's helper and slot 6 is a helper of that helper, so its parent is slot 5 but its root is
  // slot 1.
  PlayerRec* Who(int slot) { return gGame->slots[slot]; }

  // Evaluates text for the player; the value is read back from the words
  // just above the stack top the evaluation started from, where it leaves
  // its one result (tag included: the evaluator's own result turns a
  // short-circuit value into the int 0).
  Value Eval(PlayerRec* who, const std::string& text) {
    CompiledExpr e{};
    std::string error;
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns one. After a failed compile the rest still runs, so the first message is the one to
    // look at.
    EXPECT_TRUE(m.Compile(text, &e, &error)) << text << ": " << error;
    // Even texts such as "pi" or "log(2, 8)" are required to stay unfolded. The words read further
    // down are meaningful only if this evaluation pushed them.
    EXPECT_FALSE(ExprIsConst(&e)) << text;
    // Remembered before evaluating because the result's position is relative to it. On an empty
    // stack base is -1, which puts the value in word 0 and its tag in word 1.
    const int32_t base = gExprStack.top;
    int32_t i = 0;
    float f = 0.0f;
    ExprEval(who, &e, &i, &f);
    // One evaluation must pop as much as it pushed. Checking here names the guilty text, where the
    // check in TearDown could only name the test.
    EXPECT_EQ(gExprStack.top, base) << text;
    // The value lies in the lower word and the tag in the one above it. Both are already popped
    // and remain only until the next push, so they have to be copied before anything else is
    // evaluated.
    const Value v{gExprStack.words[base + 2], gExprStack.words[base + 1]};
    ExprFree(&e);
    return v;
  }

  FixtureMatch m;
};

using Setup = void (*)(FixtureMatch&);

// Stays an aggregate with defaults for the last two members, so a plain row needs just slot, text
// and value. A row with a setup still has to spell out its warning, if only as "".
struct Row {
  int who;  // slot of the evaluating player
  const char* text;
  Value want;
  const char* warning = "";  // the one warning of the evaluating player, "" none
  // Runs after the fixture is arranged and before the evaluation. It is a plain function pointer,
  // so a lambda used here cannot capture; it reaches the match through its argument or through
  // gGame.
  Setup setup = nullptr;
};

// Names that tell the fellow players apart (the fixture's two sides each
// have one character).
void DistinctNames(FixtureMatch& m) {
  StrCopy(m.p3->name, sizeof m.p3->name, "Piper");
  StrCopy(m.p4->name, sizeof m.p4->name, "Vole");
}

// The tick count is a template parameter so that AnimTicks<3> is itself a function fitting Setup,
// which has no room for an extra argument.
template <int N>
void AnimTicks(FixtureMatch& m) {
  // Going through action 0 first makes the next call a real change of action, so 200 starts over
  // instead of staying at the fixture's time 4. Three ticks from there reach the start of element
  // 2, since element 1 lasts 3 ticks.
  PlayerActionSet(m.p1, 0);
  PlayerActionSet(m.p1, 200);
  for (int i = 0; i < N; ++i) AnimPlayerTick(m.p1->anim);
}

// Rows do not build on each other and may be reordered. When a player is unset, triggers that read
// a value from it give the short-circuit value, but name comparisons still answer: "=" gives 0 and
// "!=" gives 1. The edge distances can be checked by hand: slot 1 stands at 100, so it is 100 - 25
// = 75 from the back edge and 315 - 100 = 215 from the front; slot 2 at 180 faces the other way
// and gets 135 and 155.
const Row kRows[] = {
    // State and time.
    {1, "time", I(3)},
    {1, "statetime", I(3)},
    {5, "Time", I(5)},
    {1, "stateno", I(200)},
    {1, "prevstateno", I(0)},
    {1, "statetype = S", I(1)},
    {1, "statetype != S", I(0)},
    {1, "statetype = C", I(0)},
    {5, "statetype = C", I(1)},
    {6, "statetype = A", I(1)},
    {4, "statetype = L", I(0), "", [](FixtureMatch& m) { m.p4->stateType = 3; }},
    {1, "movetype = A", I(1)},
    {1, "movetype != A", I(0)},
    {1, "movetype = H", I(0)},
    {2, "movetype = I", I(1)},
    {1, "ctrl", I(0)},
    {2, "ctrl", I(1)},
    {1, "timemod = 2, 1", I(1)},
    {1, "timemod = 2, 0", I(0)},
    {1, "timemod = 4, 3", I(1)},
    {1, "timemod = 4, != 3", I(0)},
    {1, "timemod = 4, = [2, 3]", I(1)},
    {1, "timemod = 4, = (3, 5]", I(0)},
    {1, "timemod = 4, >= 3", I(1)},
    {1, "timemod = 4, > 3", I(0)},
    {1, "timemod = 4, < 4", I(1)},
    {1, "timemod = 4, <= 2", I(0)},
    {1, "timemod = 4, = [3, 3)", I(0)},
    {1, "timemod = 4, = (2, 4)", I(1)},
    // Animation: action 200 (elements of 3 and 5 ticks) at time 4.
    {1, "anim", I(200)},
    {1, "animtime", I(-4)},
    {1, "animelem = 2", I(0)},
    {1, "animelem = 2, = 1", I(1)},
    {1, "animelem = 2, != 1", I(0)},
    {1, "animelem = 1, > 2", I(1)},
    {1, "animelem = 1, >= 5", I(0)},
    {1, "animelem = 3", SC()},
    {1, "animelem = 1", I(1), "", AnimTicks<0>},
    {1, "animelem = 2", I(1), "", AnimTicks<3>},
    {1, "animelemtime(1)", I(4)},
    {1, "animelemtime(2)", I(1)},
    {1, "animelemtime(3)", SC()},
    {1, "animelemtime(0)", SC()},
    {1, "animelemtime(-1)", SC()},
    {1, "animelemno(0)", I(2)},
    {1, "animelemno(-1)", I(2)},
    {1, "animelemno(-2)", I(1)},
    {1, "animelemno(4)", I(1)},
    {1, "animelemno(-10)", SC()},
    {1, "animexist(200)", I(1)},
    {1, "animexist(999)", I(0)},
    {1, "selfanimexist(1001)", I(1)},
    {1, "selfanimexist(5)", I(0)},
    // Position, velocity, distances (camera at 10, -5; z offset 200).
    {1, "pos x", F(-70.0f)},
    {4, "pos y", F(-30.0f)},
    {1, "pos z", F(0.0f)},
    {1, "screenpos x", F(90.0f)},
    {4, "screenpos y", F(175.0f)},
    {1, "vel x", F(0.0f)},
    {2, "vel x", F(2.0f), "", [](FixtureMatch& m) { m.p2->vel[0] = -2.0f; }},
    {2, "vel y", F(-4.5f), "", [](FixtureMatch& m) { m.p2->vel[1] = -4.5f; }},
    {1, "p2dist x", F(80.0f)},
    {2, "p2dist x", F(80.0f)},
    {6, "p2dist y", F(10.0f)},
    {1, "p2bodydist x", F(48.0f)},
    {1, "p2dist x", SC(), "", [](FixtureMatch& m) { m.p1->nearestEnemy = nullptr; }},
    {1, "p2bodydist y", SC(), "", [](FixtureMatch& m) { m.p1->nearestEnemy = nullptr; }},
    {5, "parentdist x", F(-30.0f)},
    {6, "parentdist x", F(-10.0f)},
    {6, "parentdist y", F(10.0f)},
    {6, "rootdist x", F(-40.0f)},
    {1, "parentdist x", SC()},
    {1, "rootdist z", SC()},
    {6, "parentdist x", SC(), "", [](FixtureMatch& m) { m.sub->parentId = m.sub->parentId + 1000; }},
    // Screen edges 25 and 315 (margins 15).
    {1, "frontedgedist", I(215)},
    {1, "backedgedist", I(75)},
    {2, "frontedgedist", I(155)},
    {2, "backedgedist", I(135)},
    {1, "frontedgebodydist", I(215)},
    {1, "frontedgebodydist", I(214), "", [](FixtureMatch& m) { m.p1->stateType = 3; }},
    {1, "backedgebodydist", I(73), "", [](FixtureMatch& m) { m.p1->stateType = 4; }},
    {1, "frontedgebodydist", I(209), "",
     [](FixtureMatch& m) {
       // Both reductions add up. State type 3 alone turns 215 into 214, as the row before shows,
       // and the edge width of 5 takes it down to 209.
       m.p1->stateType = 3;
       m.p1->widthEdgeFront = 5;
     }},
    {2, "backedgebodydist", I(130), "", [](FixtureMatch& m) { m.p2->widthEdgeBack = 5; }},
    {1, "frontedgedist", I(215), "", [](FixtureMatch& m) { m.p1->depthScale = 0.0f; }},
    {1, "frontedgedist", I(215), "", [](FixtureMatch& m) { m.p1->depthScale = std::nanf(""); }},
    {1, "frontedgedist", I(142), "", [](FixtureMatch& m) { m.p1->depthScale = 2.0f; }},
    {1, "frontedgedist", I(kIntMax), "", [](FixtureMatch& m) { m.p1->pos[0] = -1e30f; }},
    // Life and power (side 1 shares one gauge).
    {1, "life", I(900)},
    {1, "lifemax", I(1000)},
    {1, "power", I(1500)},
    {3, "power", I(1500)},
    {1, "powermax", I(3000)},
    {2, "power", I(0)},
    {1, "alive", I(1)},
    {2, "p2life", I(900)},
    {1, "p2life", I(750)},
    {1, "p2life", SC(), "", [](FixtureMatch& m) { m.p1->nearestEnemy = nullptr; }},
    // The move's contact and the hit counts.
    {1, "movehit", I(4)},
    {1, "moveguarded", I(0)},
    {1, "movecontact", I(4)},
    {1, "movereversed", I(0)},
    {1, "moveguarded", I(4), "", [](FixtureMatch& m) { m.p1->moveContact = 1; }},
    {1, "movecontact", I(4), "", [](FixtureMatch& m) { m.p1->moveContact = 1; }},
    {1, "movehit", I(0), "", [](FixtureMatch& m) { m.p1->moveContact = 1; }},
    {1, "movereversed", I(4), "", [](FixtureMatch& m) { m.p1->moveContact = 4; }},
    {1, "movecontact", I(0), "", [](FixtureMatch& m) { m.p1->moveContact = 4; }},
    {1, "movehit", I(kIntMin), "", [](FixtureMatch& m) { m.p1->moveContactTime = kIntMax; }},
    {1, "hitcount", I(2)},
    {1, "uniqhitcount", I(1)},
    {2, "inguarddist", I(0)},
    // A player that owns projectiles threatens only through them.
    {2, "inguarddist", I(0), "", [](FixtureMatch& m) { m.p1->hitDef.guardDist = 100; }},
    {2, "inguarddist", I(1), "", [](FixtureMatch& m) {
       m.p1->hitDef.guardDist = 100;
       // The same guardDist of 100 gave 0 in the row before, while the projectile list was filled.
       // Only once it is empty does the player's own HitDef count, and 100 covers the gap of 80
       // between slots 1 and 2.
       ProjListClear(m.p1->projList);
     }},
    {2, "inguarddist", I(1), "", [](FixtureMatch& m) { ProjListAt(m.p1->projList, 0)->hitDef.guardDist = 31; }},
    {2, "inguarddist", I(0), "", [](FixtureMatch& m) { ProjListAt(m.p1->projList, 0)->hitDef.guardDist = 30; }},
    {2, "inguarddist", I(0), "", [](FixtureMatch& m) { ProjListAt(m.p1->projList, 2)->hitDef.guardDist = 90; }},
    {3, "inguarddist", I(0), "", [](FixtureMatch& m) { ProjListAt(m.p1->projList, 0)->hitDef.guardDist = 90; }},
    {3, "inguarddist", I(0), "", [](FixtureMatch& m) {
       // The setup that threatens slot 2 leaves slot 3 at 0, because slot 3 is on the attacker's
       // own side.
       m.p1->hitDef.guardDist = 100;
       ProjListClear(m.p1->projList);
     }},
    // The nearest enemy's state.
    {1, "p2stateno", I(0)},
    {2, "p2stateno", I(200)},
    {1, "p2statetype = S", I(1)},
    {1, "p2statetype != S", I(0)},
    {1, "p2statetype = A", I(0)},
    {2, "p2movetype = A", I(1)},
    {1, "p2movetype = I", I(1)},
    {1, "p2movetype != I", I(0)},
    {1, "p2stateno", SC(), "", [](FixtureMatch& m) { m.p1->nearestEnemy = nullptr; }},
    {1, "p2statetype != S", SC(), "", [](FixtureMatch& m) { m.p1->nearestEnemy = nullptr; }},
    {1, "p2movetype = I", SC(), "", [](FixtureMatch& m) { m.p1->nearestEnemy = nullptr; }},
    // Hit attributes of the armed HitDef (S, NA).
    {1, "hitdefattr = S, NA", I(1)},
    {1, "hitdefattr != S, NA", I(0)},
    {1, "hitdefattr = SCA, NA, SA", I(1)},
    {1, "hitdefattr = C, NA", I(0)},
    {1, "hitdefattr = SCA, SA", I(0)},
    {1, "hitdefattr != SCA, SA", I(1)},
    {2, "hitdefattr = S, NA", I(0)},
    {2, "hitdefattr != S, NA", I(1)},
    // Commands: "x" is active for p1.
    {1, "command = \"x\"", I(1)},
    {1, "command != \"x\"", I(0)},
    {1, "command = \"hadoken\"", I(0)},
    {1, "command != \"hadoken\"", I(1)},
    {2, "command = \"x\"", I(0)},
    // Projectiles: two flying with projid 3, one removing with projid 4; the
    // last contact a hit of projid 3, 6 ticks ago.
    {1, "numproj", I(2)},
    {2, "numproj", I(0)},
    {1, "numprojid(3)", I(2)},
    {1, "numprojid(4)", I(0)},
    {1, "numprojid(-1)", I(0), "Negative projID specified."},
    {1, "projhit = 1", I(0)},
    {1, "projhit = 1, = 6", I(1)},
    {1, "projhit3 = 1, = 6", I(1)},
    {1, "projhit3 = 1, < 6", I(0)},
    {1, "projhit4 = 1, = 6", I(0)},
    {1, "projhit3 = 0, = 6", I(0)},
    {1, "projhit3 = 0, < 6", I(1)},
    {1, "projhit4 = 0, = 6", I(1)},
    {1, "projhit = 0", I(1)},
    {1, "projguarded = 1, = 6", I(0)},
    {1, "projguarded = 0, = 6", I(1)},
    {1, "projcontact = 1, = 6", I(1)},
    {1, "projcontact3 = 1, = [5, 7]", I(1)},
    {1, "projcontact = 0", I(1)},
    {1, "projguarded = 1, = 6", I(1), "", [](FixtureMatch& m) { m.p1->projContactKind = 1; }},
    {1, "projcontact = 1, = 6", I(0), "", [](FixtureMatch& m) { m.p1->projContactKind = 3; }},
    {1, "projhittime(3)", I(6)},
    {1, "projhittime(0)", I(6)},
    {1, "projhittime(4)", I(-1)},
    {1, "projguardedtime(0)", I(-1)},
    {1, "projcontacttime(3)", I(6)},
    {1, "projcanceltime(0)", I(-1)},
    {1, "projcanceltime(3)", I(6), "", [](FixtureMatch& m) { m.p1->projContactKind = 3; }},
    {1, "projhittime(-1)", I(6), "Negative projectile ID specified."},
    // Names (author "tarox tools").
    {1, "name = \"Kestrel\"", I(1)},
    {1, "p1name = \"kESTREL\"", I(1)},
    {1, "name != \"Kestrel\"", I(0)},
    {1, "name = \"Kestre\"", I(0)},
    {5, "name = \"Kestrel's helper\"", I(1)},
    {1, "p2name = \"Marten\"", I(1)},
    {1, "p2name != \"Marten\"", I(0)},
    {1, "p2name = \"Marten\"", I(0), "", [](FixtureMatch& m) { m.p1->nearestEnemy = nullptr; }},
    {1, "p2name != \"Marten\"", I(1), "", [](FixtureMatch& m) { m.p1->nearestEnemy = nullptr; }},
    {1, "authorname = \"tarox tools\"", I(1)},
    {1, "authorname = \"TAROX Tools\"", I(1)},
    {1, "authorname != \"tarox tools\"", I(0)},
    {1, "authorname != \"someone\"", I(1)},
    // P3: the partner by slot (a helper's is its root's).
    {1, "p3name = \"Piper\"", I(1), "", DistinctNames},
    {3, "p3name = \"Kestrel\"", I(1), "", DistinctNames},
    {2, "p3name = \"Vole\"", I(1), "", DistinctNames},
    {4, "p3name = \"Marten\"", I(1), "", DistinctNames},
    {5, "p3name = \"Piper\"", I(1), "", DistinctNames},
    {6, "p3name = \"Piper\"", I(1), "", DistinctNames},
    {5, "p3name = \"Kestrel\"", I(1), "",
     [](FixtureMatch& m) {
       DistinctNames(m);
       // With no root to take the partner from, the helper falls back to the slots of its side,
       // and slot 1 answers before slot 3.
       m.helper->root = nullptr;
     }},
    {5, "p3name = \"Piper\"", I(1), "",
     [](FixtureMatch& m) {
       DistinctNames(m);
       m.helper->root = nullptr;
       // Slot 1 no longer counts once disabled, so the same rootless helper now gets slot 3's
       // name.
       PlayerEnableSet(1, 0);
     }},
    {1, "p3name != \"Piper\"", I(1), "",
     [](FixtureMatch& m) {
       DistinctNames(m);
       // A disabled partner leaves P3 unset although its record and name still exist, so the "!="
       // form holds even for that name.
       PlayerEnableSet(3, 0);
     }},
    // P4: the other enemy slot.
    {1, "p4name = \"Vole\"", I(1), "", DistinctNames},
    {1, "p4name = \"Marten\"", I(1), "",
     [](FixtureMatch& m) {
       DistinctNames(m);
       // P4 is whichever enemy slot is not P2. With slot 4 as the nearest enemy, slot 2 remains.
       m.p1->nearestEnemy = m.p4;
     }},
    {1, "p4name = \"Vole\"", I(1), "",  // P2 neither enemy slot: the farther one
     [](FixtureMatch& m) {
       DistinctNames(m);
       // The helper stands in as a P2 that is neither slot 2 nor slot 4. Both enemy slots are then
       // candidates, and distance has to decide between them.
       m.p1->nearestEnemy = m.helper;
     }},
    {1, "p4name = \"Marten\"", I(1), "",
     [](FixtureMatch& m) {
       DistinctNames(m);
       m.p1->nearestEnemy = m.helper;
       // Slot 1 is at 100, so slot 4 is now 20 away and slot 2, at 180, is 80 away. The farther
       // one becomes slot 2, the reverse of the row before.
       m.p4->pos[0] = 120.0f;
     }},
    {1, "p4name = \"Vole\"", I(1), "",  // a tie goes to the first slot
     [](FixtureMatch& m) {
       DistinctNames(m);
       m.p1->nearestEnemy = m.helper;
       // 20 and 180 are both exactly 80 from slot 1's 100, so neither enemy is farther. All three
       // positions are set here so that the tie does not depend on where the fixture places them.
       m.p4->pos[0] = 20.0f;
       m.p1->pos[0] = 100.0f;
       m.p2->pos[0] = 180.0f;
       // The names are moved so that "Vole" now means slot 2. Had slot 4 won the tie, the answer
       // would be "Wren" and the row would fail.
       StrCopy(m.p2->name, sizeof m.p2->name, "Vole");
       StrCopy(m.p4->name, sizeof m.p4->name, "Wren");
     }},
    {1, "p4name != \"Vole\"", I(1), "",  // only slot 2 left, and it is P2
     [](FixtureMatch& m) {
       DistinctNames(m);
       // The one remaining enemy is already P2, and the same player is not given again as P4.
       PlayerEnableSet(4, 0);
     }},
    {1, "p4name = \"Marten\"", I(1), "",  // only slot 2 left, P2 something else
     [](FixtureMatch& m) {
       DistinctNames(m);
       PlayerEnableSet(4, 0);
       // Now P2 is not slot 2, which frees the remaining enemy to be P4.
       m.p1->nearestEnemy = m.helper;
     }},
    {1, "p4name != \"Marten\"", I(1), "",  // one slot left and no P2
     [](FixtureMatch& m) {
       PlayerEnableSet(4, 0);
       // Having an enemy left is not enough: without a P2 there is no P4 either, so even slot 2's
       // own name compares unequal.
       m.p1->nearestEnemy = nullptr;
     }},
    {1, "p4name != \"Vole\"", I(1), "",  // only slot 4 left, and it is P2
     [](FixtureMatch& m) {
       DistinctNames(m);
       PlayerEnableSet(2, 0);
       // The mirror of the case with only slot 2 left. The remaining slot 4 is itself P2, so P4
       // stays unset.
       m.p1->nearestEnemy = m.p4;
     }},
    {3, "p4name = \"Vole\"", I(1), "",  // only slot 4 left, P2 a helper of slot 2's player
     [](FixtureMatch& m) {
       DistinctNames(m);
       PlayerEnableSet(2, 0);
       m.p3->nearestEnemy = m.helper;
       // This link to slot 2's player is what lets slot 4 count as P4. The next row leaves the
       // helper with its usual root, slot 1, and gets no P4.
       m.helper->root = m.p2;
     }},
    {3, "p4name != \"Vole\"", I(1), "",  // only slot 4 left, P2 a helper of someone else
     [](FixtureMatch& m) {
       DistinctNames(m);
       PlayerEnableSet(2, 0);
       // The helper's root is still slot 1 here, so P2 does not stand for the missing slot 2 and
       // slot 4 is not taken.
       m.p3->nearestEnemy = m.helper;
     }},
    // Under the "m" gametype P2, P3 and P4 stay unset.
    {1, "p2name = \"Marten\"", I(0), "", [](FixtureMatch&) { gGame->gameTypeRule = 1; }},
    {1, "p2name != \"Marten\"", I(1), "", [](FixtureMatch&) { gGame->gameTypeRule = 1; }},
    {1, "p3name = \"Kestrel\"", I(0), "", [](FixtureMatch&) { gGame->gameTypeRule = 1; }},
    {1, "p4name = \"Marten\"", I(0), "", [](FixtureMatch&) { gGame->gameTypeRule = 1; }},
    {1, "p4name != \"Marten\"", I(1), "", [](FixtureMatch&) { gGame->gameTypeRule = 1; }},
    {1, "p2life", SC(), "", [](FixtureMatch&) { gGame->gameTypeRule = 1; }},
    {1, "p2dist x", SC(), "", [](FixtureMatch&) { gGame->gameTypeRule = 1; }},
    {1, "p2bodydist x", SC(), "", [](FixtureMatch&) { gGame->gameTypeRule = 1; }},
    {1, "p2stateno", SC(), "", [](FixtureMatch&) { gGame->gameTypeRule = 1; }},
    {1, "p2statetype = S", SC(), "", [](FixtureMatch&) { gGame->gameTypeRule = 1; }},
    {1, "p2movetype = I", SC(), "", [](FixtureMatch&) { gGame->gameTypeRule = 1; }},
    // Counts of players, helpers, explods and targets.
    {1, "numpartner", I(1)},
    {1, "numenemy", I(2)},
    {5, "numpartner", I(1)},
    {2, "numenemy", I(2)},
    {1, "numpartner", I(0), "", [](FixtureMatch&) { PlayerEnableSet(3, 0); }},
    {1, "ishelper", I(0)},
    {5, "ishelper", I(1)},
    {5, "ishelper(11)", I(1)},
    {5, "ishelper(12)", I(0)},
    {6, "ishelper(12)", I(1)},
    {1, "ishelper(11)", I(0)},
    {1, "numhelper", I(2)},
    {1, "numhelper(11)", I(1)},
    {1, "numhelper(13)", I(0)},
    {5, "numhelper", I(2)},
    {6, "numhelper(11)", I(1)},
    {2, "numhelper", I(0)},
    {1, "numhelper", I(1), "", [](FixtureMatch&) { PlayerEnableSet(6, 0); }},
    {1, "numexplod", I(3)},
    {1, "numexplod(50)", I(2)},
    {1, "numexplod(-1)", I(3)},
    {1, "numexplod(52)", I(0)},
    {1, "numexplod(-2)", I(3), "illegal explod ID for numexplod"},
    {2, "numexplod", I(1)},
    {1, "numexplod", I(0), "", [](FixtureMatch&) { gGame->explods = nullptr; }},
    {1, "numtarget", I(2)},
    {1, "numtarget(5)", I(1)},
    {1, "numtarget(6)", I(0)},
    {1, "numtarget(-1)", I(2)},
    {1, "numtarget(-3)", I(2), "illegal target ID for numtarget"},
    {2, "numtarget", I(0)},
    // Identity and side.
    {1, "facing", I(1)},
    {2, "facing", I(-1)},
    {1, "palno", I(2)},
    {1, "teamside", I(1)},
    {4, "teamside", I(2)},
    {1, "roundsexisted", I(1)},
    {1, "standby", I(0)},
    {3, "standby", I(1), "", [](FixtureMatch& m) { m.p3->standby = 1; }},
    {1, "teammode = simul", I(1)},
    {1, "teammode != simul", I(0)},
    {1, "teammode = single", I(0)},
    {1, "teammode != single", I(1)},
    {1, "teammode = turns", I(1), "", [](FixtureMatch&) { gGame->team[0].entryCount = 2; }},
    {1, "teammode = simul", I(0), "", [](FixtureMatch&) { gGame->team[0].entryCount = 2; }},
    {2, "teammode = single", I(1), "", [](FixtureMatch&) { gGame->currentEntry[1].mode = 0; }},
    {1, "ishometeam", I(0)},
    {2, "ishometeam", I(1)},
    {1, "ishometeam", I(1), "", [](FixtureMatch&) { gGame->humanSide = 0; }},
    {2, "ishometeam", I(0), "", [](FixtureMatch&) { gGame->humanSide = 0; }},
    {1, "ishometeam", I(1), "", [](FixtureMatch&) { gGame->humanSide = 2; }},
    // Get-hit state (p2 was hit by hit ID 5).
    {2, "hitfall", I(0)},
    {2, "hitfall", I(1), "", [](FixtureMatch& m) { m.p2->getHit.fall = 1; }},
    {2, "hitshakeover", I(0)},
    {1, "hitshakeover", I(1)},
    {2, "hitover", I(0)},
    {1, "hitover", I(0)},
    {2, "hitover", I(1), "", [](FixtureMatch& m) { m.p2->getHit.hitTime = -1; }},
    {2, "hitvel x", F(3.5f)},
    {2, "hitvel y", F(-2.0f), "", [](FixtureMatch& m) { m.p2->getHit.yVel = -2.0f; }},
    {2, "hitvel z", F(0.0f)},
    {2, "hitpausetime", I(5), "", [](FixtureMatch& m) { m.p2->hitPause = 5; }},
    {2, "canrecover", I(0)},
    {2, "canrecover", I(1), "",
     [](FixtureMatch& m) {
       m.p2->getHit.fallRecover = 1;
       m.p2->getHit.fallTime = 10;
       // Recovery needs fallRecover set and a fallTime that has got past fallRecoverTime; 10
       // against 4 does.
       m.p2->getHit.fallRecoverTime = 4;
     }},
    {2, "canrecover", I(0), "",
     [](FixtureMatch& m) {
       m.p2->getHit.fallRecover = 1;
       // Only the time differs from the row before: 3 is still short of 4, so fallRecover alone
       // does not allow recovery.
       m.p2->getHit.fallTime = 3;
       m.p2->getHit.fallRecoverTime = 4;
     }},
    {2, "gethitvar(hittime)", I(9)},
    {2, "gethitvar(hitshaketime)", I(2)},
    {2, "gethitvar(xvel)", F(-3.5f)},
    {2, "gethitvar(chainid)", I(5)},
    {2, "gethitvar(damage)", I(23), "", [](FixtureMatch& m) { m.p2->getHit.damage = 23; }},
    {2, "gethitvar(fall.yvel)", F(-6.25f), "", [](FixtureMatch& m) { m.p2->getHit.fallYVel = -6.25f; }},
    {2, "gethitvar(isbound)", I(1), "", [](FixtureMatch& m) { m.p2->getHit.isBound = 3; }},
    {2, "gethitvar(isbound)", I(0)},
    {2, "gethitvar(fall.envshake.ampl)", I(7), "", [](FixtureMatch& m) { m.p2->getHit.fallShake.ampl = 7.9f; }},
    {2, "gethitvar(fall.envshake.ampl)", I(-7), "", [](FixtureMatch& m) { m.p2->getHit.fallShake.ampl = -7.9f; }},
    {2, "gethitvar(fall.envshake.ampl)", I(0), "",
     [](FixtureMatch& m) { m.p2->getHit.fallShake.ampl = std::nanf(""); }},
    {2, "gethitvar(fall.envshake.ampl)", I(kIntMax), "",
     [](FixtureMatch& m) { m.p2->getHit.fallShake.ampl = 1e20f; }},
    {2, "gethitvar(fall.envshake.freq)", F(12.5f), "", [](FixtureMatch& m) { m.p2->getHit.fallShake.freq = 12.5f; }},
    {2, "gethitvar(fall.envshake.time)", I(14), "", [](FixtureMatch& m) { m.p2->getHit.fallShake.time = 14; }},
    // Constants.
    {1, "const(data.life)", I(1000)},
    {1, "const(size.xscale)", F(1.0f)},
    {1, "const(velocity.walk.fwd.x)", F(2.4f)},
    {1, "const(movement.yaccel)", F(0.44f)},
    {1, "const(size.ground.front)", I(16)},
    // The round (no result yet, phase 2).
    {1, "gametime", I(100)},
    {1, "roundno", I(2)},
    {1, "roundstate", I(2)},
    {1, "matchno", I(1)},
    {1, "tickspersecond", I(60)},
    {1, "win", I(0)},
    {1, "lose", I(0)},
    {1, "drawgame", I(0)},
    {1, "winperfect", I(0)},
    {1, "matchover", I(0)},
    {1, "win", I(1), "", [](FixtureMatch&) { gGame->roundResult = 1, gGame->roundWinner = 1; }},
    {1, "winko", I(1), "", [](FixtureMatch&) { gGame->roundResult = 1, gGame->roundWinner = 1; }},
    {1, "wintime", I(0), "", [](FixtureMatch&) { gGame->roundResult = 1, gGame->roundWinner = 1; }},
    {5, "win", I(1), "", [](FixtureMatch&) { gGame->roundResult = 1, gGame->roundWinner = 1; }},
    {2, "win", I(0), "", [](FixtureMatch&) { gGame->roundResult = 1, gGame->roundWinner = 1; }},
    {2, "lose", I(1), "", [](FixtureMatch&) { gGame->roundResult = 1, gGame->roundWinner = 1; }},
    {2, "loseko", I(1), "", [](FixtureMatch&) { gGame->roundResult = 1, gGame->roundWinner = 1; }},
    {2, "losetime", I(0), "", [](FixtureMatch&) { gGame->roundResult = 1, gGame->roundWinner = 1; }},
    {1, "lose", I(0), "", [](FixtureMatch&) { gGame->roundResult = 1, gGame->roundWinner = 1; }},
    {1, "drawgame", I(0), "", [](FixtureMatch&) { gGame->roundResult = 1, gGame->roundWinner = 1; }},
    {1, "losetime", I(1), "", [](FixtureMatch&) { gGame->roundResult = 3, gGame->roundWinner = 2; }},
    {1, "loseko", I(0), "", [](FixtureMatch&) { gGame->roundResult = 3, gGame->roundWinner = 2; }},
    {2, "wintime", I(1), "", [](FixtureMatch&) { gGame->roundResult = 3, gGame->roundWinner = 2; }},
    {2, "winti", I(1), "", [](FixtureMatch&) { gGame->roundResult = 3, gGame->roundWinner = 2; }},
    {1, "drawgame", I(1), "", [](FixtureMatch&) { gGame->roundResult = 3, gGame->roundWinner = 0; }},
    {1, "drawgame", I(1), "", [](FixtureMatch&) { gGame->roundResult = 2, gGame->roundWinner = 0; }},
    {1, "win", I(0), "", [](FixtureMatch&) { gGame->roundResult = 2, gGame->roundWinner = 0; }},
    {1, "lose", I(0), "", [](FixtureMatch&) { gGame->roundResult = 2, gGame->roundWinner = 0; }},
    {1, "winperfect", I(0), "", [](FixtureMatch&) { gGame->roundResult = 1, gGame->roundWinner = 1; }},
    {1, "winperfect", I(1), "",
     [](FixtureMatch& m) {
       gGame->roundResult = 1, gGame->roundWinner = 1;
       // The fixture leaves slot 1 at 900 of 1000, which is why a won round alone gave 0 in the
       // row before. Full life is the missing condition.
       m.p1->life = m.p1->lifeMax;
     }},
    {1, "winperfect", I(1), "",  // a helper's lost life does not count
     [](FixtureMatch& m) {
       gGame->roundResult = 1, gGame->roundWinner = 1;
       m.p1->life = m.p1->lifeMax;
       m.helper->life = 1;
     }},
    {1, "winperfect", I(0), "",
     [](FixtureMatch& m) {
       gGame->roundResult = 1, gGame->roundWinner = 1;
       m.p1->life = m.p1->lifeMax;
       // The partner counts as well: one point missing out of 1000 is enough to spoil a perfect
       // win for slot 1.
       m.p3->life = 999;
     }},
    {2, "winperfect", I(0), "",
     [](FixtureMatch& m) {
       gGame->roundResult = 1, gGame->roundWinner = 1;
       // Slot 1's side qualifies for a perfect win, but the question is asked for slot 2, which
       // lost.
       m.p1->life = m.p1->lifeMax;
     }},
    {1, "matchover", I(1), "",
     [](FixtureMatch&) {
       gGame->roundPhase = 3, gGame->phaseTimer = 10;
       // One win is already on record and the round just decided adds a second, which ends the
       // match. The timer of 10 matters too: at 9 the result is not yet taken into account, as the
       // table in the MatchWinningTeam test shows.
       gGame->roundResult = 1, gGame->roundWinner = 1, gGame->roundsWon[1] = 1;
     }},
    // Variables (p1: var(1) 7, fvar(2) 2.5, sysvar(0) 3, sysfvar(1) -1.5).
    {1, "var(1)", I(7)},
    {1, "var(0 + 1)", I(7)},
    {1, "fvar(2)", F(2.5f)},
    {1, "fvar(4 / 2)", F(2.5f)},
    {1, "sysvar(0)", I(3)},
    {1, "sysvar(var(1) - 7)", I(3)},
    {1, "sysfvar(1)", F(-1.5f)},
    {1, "sysfvar(1 * 1)", F(-1.5f)},
    {1, "var(1.9)", I(7), "trigger arg truncated to int"},
    {1, "var(60)", SC(), "var index out of range"},
    {1, "var(-1)", SC(), "var index out of range"},
    {1, "var(0 - 1)", SC(), "var index out of range"},
    {1, "fvar(40)", SC(), "fvar index out of range"},
    {1, "sysvar(5)", SC(), "sysvar index out of range"},
    {1, "sysfvar(-1)", SC(), "sysfvar index out of range"},
    {1, "var(1/0)", SC(), "Divison by zero"},
    // Functions and constants.
    {1, "pi", F(3.1415927f)},
    {1, "e", F(2.7182817f)},
    {1, "ifelse(1, 2, 3.5)", I(2)},
    {1, "ifelse(0, 2, 3.5)", F(3.5f)},
    {1, "ifelse(0.5, 2, 3)", I(2)},
    {1, "ifelse(-0.0, 2, 3)", I(2)},  // the condition's bits, not its value
    {1, "ifelse(1/0, 2, 3)", I(3), "Divison by zero"},
    {1, "ifelse(1, 1/0, 3)", SC(), "Divison by zero"},
    {1, "ifelse(var(1) = 7, fvar(2), var(1))", F(2.5f)},
    {1, "log(2, 8)", F(3.0f)},
    {1, "log(10, 0.001)", F(-3.0f)},
    {1, "log(1, 8)", SC(), "took log with non-positive base or argument."},
    {1, "log(0, 8)", SC(), "took log with non-positive base or argument."},
    {1, "log(2, 0)", SC(), "took log with non-positive base or argument."},
    {1, "log(2, 1/0)", SC(), "Divison by zero"},
    {1, "sin(0)", F(0.0f)},
    {1, "cos(0)", F(1.0f)},
    {1, "tan(0)", F(0.0f)},
    {1, "atan(1)", F(std::atan(1.0f))},
    {1, "exp(1)", F(std::exp(1.0f))},
    {1, "asin(1)", F(std::asin(1.0f))},
    {1, "acos(-1)", F(std::acos(-1.0f))},
    {1, "asin(2)", SC(), "asin argument out of range"},
    {1, "acos(-1.5)", SC(), "acos argument out of range"},
    {1, "ln(1)", F(0.0f)},
    {1, "ln(0)", SC(), "took ln of a non-positive number"},
    {1, "ln(-1)", SC(), "took ln of a non-positive number"},
    {1, "sin(1/0)", SC(), "Divison by zero"},
    {1, "abs(-2.5)", F(2.5f)},
    {1, "abs(-3)", I(3)},
    {1, "abs(-2147483647 - 1)", I(kIntMin)},
    {1, "abs(1/0)", SC(), "Divison by zero"},
    {1, "floor(-2.5)", I(-3)},
    {1, "ceil(2.1)", I(3)},
    {1, "ceil(-2.5)", I(-2)},
    {1, "floor(7)", I(7)},
    {1, "ceil(1.0e20)", I(kIntMax)},
    {1, "floor(-1.0e20)", I(kIntMin)},
    {1, "floor(fvar(3))", I(0), "", [](FixtureMatch& m) { m.p1->fvar[3] = std::nanf(""); }},
    {1, "floor(1/0)", SC(), "Divison by zero"},
    {1, "playeridexist(-5)", I(0)},
};

TEST_F(TrigEvalTest, EveryTrigger) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(std::string("slot ") + std::to_string(row.who) + ": " + row.text);
    // The fixture is arranged again for each row, because a setup may disable players, rename them
    // or switch the game type, and that would leak into the rows after it.
    m.Arrange();
    if (row.setup) row.setup(m);
    PlayerRec* who = Who(row.who);
    EXPECT_EQ(Eval(who, row.text), row.want);
    // Built after the evaluation, from the player as the setup left it. A row without a warning
    // expects an empty text, so an unexpected warning fails the row as surely as a wrong value.
    const std::string want = *row.warning ? WarnLine(who, row.warning) : "";
    EXPECT_EQ(m.TakeWarnings(), want);
  }
}

TEST_F(TrigEvalTest, EveryRowKindIsTaggedAsItsValue) {
  // A value row pushes what its float-result flag says; ifelse, abs, floor
  // and ceil push what they chose or rounded, whatever the flag.
  EXPECT_EQ(Eval(m.p1, "ifelse(1, 2.5, 3)"), F(2.5f));
  // The addition shows whether the tag is right, not just the bits: abs has to hand over a float
  // 3.5 for the sum to be 4.5.
  EXPECT_EQ(Eval(m.p1, "abs(3.5) + 1"), F(4.5f));
  // Here floor must leave an int 3, so that adding 1 gives the int 4 and not the float 4.0.
  EXPECT_EQ(Eval(m.p1, "floor(3.5) + 1"), I(4));
  EXPECT_EQ(Eval(m.p1, "life + 0.5"), F(900.5f));
}

// These texts are put together at run time because they contain player ids, which the constant
// table cannot know in advance.
TEST_F(TrigEvalTest, IdentityTriggers) {
  EXPECT_EQ(Eval(m.p1, "id"), I(m.p1->id));
  EXPECT_EQ(Eval(m.sub, "id"), I(m.sub->id));
  EXPECT_EQ(Eval(m.p1, "playeridexist(" + std::to_string(m.p4->id) + ")"), I(1));
  // Disabling leaves the record and its id in place, so the id can still be read below;
  // playeridexist looks at whether the player is enabled.
  PlayerEnableSet(4, 0);
  EXPECT_EQ(Eval(m.p1, "playeridexist(" + std::to_string(m.p4->id) + ")"), I(0));
  EXPECT_EQ(m.TakeWarnings(), "");
}

TEST_F(TrigEvalTest, AnimElemHoldsOnTheTickItsElementStarts) {
  // Action 200: element 1 for 3 ticks, element 2 for 5.
  for (int ticks = 0; ticks < 8; ++ticks) {
    SCOPED_TRACE("time " + std::to_string(ticks));
    PlayerActionSet(m.p1, 0);
    PlayerActionSet(m.p1, 200);
    for (int i = 0; i < ticks; ++i) AnimPlayerTick(m.p1->anim);
    // The plain "=" form holds for a single tick, not for as long as the element is shown. Element
    // 1 therefore matches at tick 0 only, and element 2 at tick 3 only.
    EXPECT_EQ(Eval(m.p1, "animelem = 1"), I(ticks == 0));
    EXPECT_EQ(Eval(m.p1, "animelem = 2"), I(ticks == 3));
    // At tick 3 element 1 is 3 ticks old, the first age above 2. The comparison goes on holding
    // after element 2 has taken over, since it measures the time since element 1 began.
    EXPECT_EQ(Eval(m.p1, "animelem = 1, > 2"), I(ticks > 2));
    EXPECT_EQ(Eval(m.p1, "animelemtime(2) >= 0"), I(ticks >= 3));
  }
}

TEST_F(TrigEvalTest, ProjectileOutcomeZeroIsTheExactNegation) {
  const char* const kinds[] = {"projhit", "projguarded", "projcontact"};
  // The last contact belongs to projid 3, so "3" can match and "4" cannot, while the empty string
  // asks about a projectile of whatever id.
  const char* const ids[] = {"", "3", "4"};
  const char* const comparisons[] = {"", ", = 6", ", < 6", ", = [5, 9]", ", != 2"};
  for (int contact = 0; contact <= 3; ++contact) {
    // Only this field changes between rounds of the loop, so id and age of the contact stay as the
    // fixture set them. The range takes in guarded (1) and cancelled (3) contacts besides the hit.
    m.p1->projContactKind = contact;
    for (const char* kind : kinds) {
      for (const char* id : ids) {
        for (const char* cmp : comparisons) {
          const std::string a = std::string(kind) + id + " = 1" + cmp;
          const std::string b = std::string(kind) + id + " = 0" + cmp;
          SCOPED_TRACE(a + " / contact kind " + std::to_string(contact));
          const Value one = Eval(m.p1, a), zero = Eval(m.p1, b);
          // Negating the bits makes sense for an int only; a float or short-circuit result would
          // make the next line compare nonsense.
          ASSERT_EQ(one.tag, kExprTagInt);
          EXPECT_EQ(zero, I(!one.bits));
        }
      }
    }
  }
}

TEST_F(TrigEvalTest, NotEqualFormsNegateTheirEqualForms) {
  const char* const pairs[][2] = {
      {"hitdefattr = S, NA", "hitdefattr != S, NA"}, {"hitdefattr = A, HT", "hitdefattr != A, HT"},
      {"teammode = simul", "teammode != simul"},     {"teammode = turns", "teammode != turns"},
      {"authorname = \"tarox tools\"", "authorname != \"tarox tools\""},
      {"authorname = \"x\"", "authorname != \"x\""}, {"name = \"Kestrel\"", "name != \"Kestrel\""},
      {"command = \"x\"", "command != \"x\""},       {"statetype = A", "statetype != A"},
  };
  // Two players are asked so that a pair meets both outcomes: slot 1 has command "x" active and an
  // armed HitDef with S, NA, slot 2 has neither.
  for (int who : {1, 2}) {
    for (const auto& pair : pairs) {
      SCOPED_TRACE(pair[0]);
      const Value eq = Eval(Who(who), pair[0]);
      EXPECT_EQ(Eval(Who(who), pair[1]), I(!eq.bits));
    }
  }
}

TEST_F(TrigEvalTest, RandomStaysBelowAThousand) {
  std::set<int32_t> seen;
  for (int i = 0; i < 3000; ++i) {
    const Value v = Eval(m.p1, "random");
    // The tag is checked first because the range check reads the bits as an int.
    ASSERT_EQ(v.tag, kExprTagInt);
    ASSERT_GE(v.bits, 0);
    ASSERT_LE(v.bits, 999);
    seen.insert(v.bits);
  }
  // 3000 draws from 1000 equally likely values give about 950 different ones, so a bound of 500
  // catches a stuck or very narrow generator without failing by chance.
  EXPECT_GT(seen.size(), 500u);
}

TEST_F(TrigEvalTest, EdgeDistancesStoreTheScreenEdges) {
  // -1 is neither of the expected edges, so the checks below cannot pass on values left from
  // before.
  m.p1->screenEdgeLeft = m.p1->screenEdgeRight = -1;
  // The result is dropped on purpose; what matters is what the evaluation stores. Asking for the
  // back edge alone has to fill in both the left and the right one.
  Eval(m.p1, "backedgedist");
  EXPECT_EQ(m.p1->screenEdgeLeft, 25);
  EXPECT_EQ(m.p1->screenEdgeRight, 315);
}

// A node the compiler never makes: an item outside the gethitvar list, and
// timemod divisors below 1 (a literal too big for 32 bits could wrap there).
TEST_F(TrigEvalTest, HandBuiltNodesOutsideTheCompilersRange) {
  CompiledExpr e{};
  ASSERT_TRUE(m.Compile("gethitvar(damage)", &e));
  // The last entry of the compiled expression is the trigger's node, stored as an integer. The
  // lambda looks it up on each call instead of keeping the pointer, since e is compiled again
  // twice below and an earlier pointer would not belong to the new expression.
  auto node = [&e]() { return reinterpret_cast<TrigNode*>(static_cast<uintptr_t>(e.values[e.count - 1])); };
  int32_t i = 0;
  float f = 0.0f;
  node()->selector = 36;
  ExprEval(m.p2, &e, &i, &f);
  // Word 1 is the tag of a result pushed on an empty stack, the same place Eval reads. The int
  // returned through i would not do, because a short-circuit value shows up there as 0.
  EXPECT_EQ(gExprStack.words[1], kExprTagShort);
  EXPECT_EQ(m.TakeWarnings(), WarnLine(m.p2, "Illegal gethitvar - programmer's fault"));
  ASSERT_TRUE(m.Compile("timemod = 2, 1", &e));
  // A remainder by 0 is undefined in C++, and so is kIntMin by -1. All three divisors have to end
  // in a short-circuit value before a division is tried, and without a warning.
  for (int32_t divisor : {0, -1, kIntMin}) {
    node()->extra = divisor;
    ExprEval(m.p1, &e, &i, &f);
    EXPECT_EQ(gExprStack.words[1], kExprTagShort) << divisor;
  }
  EXPECT_EQ(m.TakeWarnings(), "");
  ASSERT_TRUE(m.Compile("animelem = 1", &e));
  // An element number below 1 that the source text did not produce has to be refused in the same
  // quiet way.
  node()->extra = -5;
  ExprEval(m.p1, &e, &i, &f);
  EXPECT_EQ(gExprStack.words[1], kExprTagShort);
  ExprFree(&e);
}

// ---- The AI's list of commands that satisfied the triggers ----

TEST_F(TrigEvalTest, CommandFillsTheEvaluatingPlayersAiList) {
  // The list stores command labels, not names, so the test needs the number behind "x" for its
  // comparison.
  const int32_t x = m.Command("x");
  AiCmdList& list = m.p1->ai.triggerCommands;
  // Starts from an empty list, so that the counts below come from this test's evaluations alone.
  AiCmdListClear(&list);
  Eval(m.p1, "command = \"x\"");
  ASSERT_EQ(AiCmdListCount(&list), 1);
  EXPECT_EQ(list.labels[0], x);
  // The "!=" form never adds, nor a failed "=".
  Eval(m.p1, "command != \"hadoken\"");
  // Both comparisons name a command that is not active: the "!=" above is true and this "=" is
  // false, and neither may add an entry.
  Eval(m.p1, "command = \"hadoken\"");
  EXPECT_EQ(AiCmdListCount(&list), 1);
  // Redirected: the number is the evaluating character's label, so neither
  // list takes it.
  m.p2->cmdActive.active[x] = 1;
  // The command was made active for slot 2 just before, so the redirected test really succeeds.
  // Were it false, the unchanged counts below would prove nothing.
  AiCmdListClear(&m.p2->ai.triggerCommands);
  EXPECT_EQ(Eval(m.p1, "enemy, command = \"x\""), I(1));
  EXPECT_EQ(AiCmdListCount(&list), 1);
  EXPECT_EQ(AiCmdListCount(&m.p2->ai.triggerCommands), 0);
  // At most nine are kept.
  for (int i = 0; i < 12; ++i) Eval(m.p1, "command = \"x\"");
  // Twelve more successes on top of the first stop at the limit. Repeats of the same label are
  // kept, since "x" alone is able to fill the list.
  EXPECT_EQ(AiCmdListCount(&list), kAiCmdListMax);
  // The array has one entry more than the limit, and a full list still ends in -1 there. Raising
  // the limit without that extra entry would make this read run past the end.
  EXPECT_EQ(list.labels[kAiCmdListMax], -1);
}

// ---- Redirections ----

TEST_F(TrigEvalTest, RedirectionsFound) {
  // In "helper(var(1) + 4), var(var(1) - 6)" the numbers are worked out for the asking player: its
  // var(1) is 7, so helper 11 is asked for var(1), which is 31. Using the helper's own 31 would
  // ask for var(25) instead. A redirection covers just the trigger after it, so "1 + enemy(var(1)
  // - 7), life * 2" is 1 + 750 * 2 = 1501.
  const struct {
    int who;
    const char* text;
    Value want;
  } rows[] = {
      {5, "parent, life", I(900)},
      {6, "parent, life", I(440)},
      {6, "root, life", I(900)},
      {5, "root, stateno", I(200)},
      {1, "helper, life", I(440)},
      {1, "helper(11), life", I(440)},
      {1, "helper(12), life", I(420)},
      {6, "helper(11), var(1)", I(31)},
      {1, "target, life", I(750)},
      {1, "target(5), life", I(750)},
      {1, "target(7), life", I(600)},
      {1, "target(7), statetype = A", I(1)},
      {1, "partner, life", I(1000)},
      {5, "partner, life", I(1000)},
      {3, "partner, life", I(900)},
      {1, "enemy, life", I(750)},
      {1, "enemy(1), life", I(600)},
      {1, "enemy(var(1) - 6), pos y", F(-30.0f)},
      {1, "enemynear, life", I(750)},
      {1, "enemynear(1), life", I(600)},
      {2, "enemynear, name = \"Kestrel\"", I(1)},
      {1, "enemy, p2life", I(900)},
      {1, "enemy, command = \"x\"", I(0)},
      {1, "helper(var(1) + 4), var(var(1) - 6)", I(31)},
      {1, "1 + enemy(var(1) - 7), life * 2", I(1501)},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    m.Arrange();
    EXPECT_EQ(Eval(Who(row.who), row.text), row.want);
    // A redirection that finds its player is silent, so leftover warning text counts as a failure.
    EXPECT_EQ(m.TakeWarnings(), "");
  }
  // playerid names a player by id.
  EXPECT_EQ(Eval(m.p1, "playerid(" + std::to_string(m.p4->id) + "), life"), I(600));
  EXPECT_EQ(Eval(m.p2, "playerid(" + std::to_string(m.sub->id) + "), life"), I(420));
  EXPECT_EQ(m.TakeWarnings(), "");
}

TEST_F(TrigEvalTest, RedirectionFailuresWarnAndShortCircuit) {
  // Two kinds of trouble are mixed here. When nobody is found the trigger gives the short-circuit
  // value, which enclosing arithmetic takes as 0: "(parent, var(1)) + var(1)" is 0 + 7. A negative
  // number only draws a warning and is then treated as if none had been given, so enemy(-1) still
  // reads the first enemy's 750.
  const struct {
    int who;
    const char* text;
    Value want;
    const char* warning;
  } rows[] = {
      {1, "parent, life", SC(), "has no parent"},
      {1, "parent, var(1) = 0", I(1), "has no parent"},
      {1, "root, life", SC(), "has no root"},
      {2, "helper, life", SC(), "has no helper 0"},
      {1, "helper(13), life", SC(), "has no helper 13"},
      {1, "helper(-2), life", I(440), "Illegal helper ID in retargeted trigger"},
      {2, "target, life", SC(), "has no target"},
      {1, "target(9), life", SC(), "has no target with hit ID 9"},
      {1, "target(-3), life", I(750), "Illegal target ID in retargeted trigger"},
      {1, "partner(1), life", SC(), "has no 1-th partner"},
      {1, "partner(-1), life", I(1000), "Illegal partner number in retargeted trigger"},
      {1, "enemy(2), life", SC(), "has no 2-th enemy"},
      {1, "enemy(-1), life", I(750), "Illegal enemy number in retargeted trigger"},
      {1, "enemynear(2), life", SC(), "has no 2-th nearest enemy"},
      {1, "enemynear(-1), life", I(750), "Illegal near enemy number in retargeted trigger"},
      {1, "playerid(99999), life", SC(), "tried to access non-existent player with ID 99999"},
      // A failure discards the trigger's arguments, whatever their number.
      {1, "enemy(5), var(var(1))", SC(), "has no 5-th enemy"},
      {1, "helper(13), ifelse(1, 2, 3)", SC(), "has no helper 13"},
      {1, "helper(13), log(2, 8)", SC(), "has no helper 13"},
      {1, "1 + helper(13), log(2, 8)", I(1), "has no helper 13"},
      {1, "(parent, var(1)) + var(1)", I(7), "has no parent"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.text);
    m.Arrange();
    EXPECT_EQ(Eval(Who(row.who), row.text), row.want);
    // The plain form of the line is expected, not the redirected one, because no other player was
    // reached; the warning belongs to the one asking.
    EXPECT_EQ(m.TakeWarnings(), WarnLine(Who(row.who), row.warning));
  }
  // An illegal player number is taken as 0: the fixture's first player.
  ASSERT_EQ(m.p1->id, 0);
  EXPECT_EQ(Eval(m.p2, "playerid(-1), life"), I(900));
  EXPECT_EQ(m.TakeWarnings(), WarnLine(m.p2, "Illegal player number in retargeted trigger"));
  // With the player of id 0 gone, the fallback finds nobody, so one evaluation now writes two
  // warnings: the illegal number and then the missing player.
  PlayerEnableSet(1, 0);
  EXPECT_EQ(Eval(m.p2, "playerid(-1), life"), SC());
  // (A warning does not end its line: the next one follows on it.)
  EXPECT_EQ(m.TakeWarnings(), WarnLine(m.p2, "Illegal player number in retargeted trigger") +
                                  WarnLine(m.p2, "tried to access non-existent player with ID 0"));
  // The redirect argument is an int expression; a float is truncated with
  // the expression truncation line.
  EXPECT_EQ(Eval(m.p1, "helper(fvar(2) * 4.6), life"), I(440));
  // 2.5 * 4.6 is 11.5, cut to 11, which is the ID of the helper with life 440. The text is
  // searched for a part only, as the rest of the line is not what this test pins down.
  const std::string truncated = m.TakeWarnings();
  EXPECT_NE(truncated.find("Warning: expression truncated to integer:\nplayer Kestrel"), std::string::npos)
      << truncated;
}

TEST_F(TrigEvalTest, TargetsWhoseSlotANewPlayerTookAreGone) {
  // p1 holds p2 (hit ID 5) and p4 (hit ID 7). Once p2's slot holds another
  // player (a new id), its entry names nobody: only p4 is left.
  m.p2->id += 1000;
  EXPECT_EQ(Eval(m.p1, "numtarget"), I(1));
  EXPECT_EQ(Eval(m.p1, "numtarget(5)"), I(0));
  // A stored target is matched by player id as well as by slot. The record in slot 2 is still
  // there and enabled, yet the entry with hit ID 5 no longer reaches it.
  EXPECT_EQ(Eval(m.p1, "target(5), life"), SC());
  EXPECT_EQ(m.TakeWarnings(), WarnLine(m.p1, "has no target with hit ID 5"));
  // Without a hit ID the search passes over the dead entry and goes on to the next target, slot 4
  // with life 600.
  EXPECT_EQ(Eval(m.p1, "target, life"), I(600));
  // A disabled target is gone too.
  m.p4->enabled = 0;
  // Both entries are unusable now, one through its id and one through the disabled player, so the
  // redirection fails as it would with an empty target list.
  EXPECT_EQ(Eval(m.p1, "target, life"), SC());
  EXPECT_EQ(m.TakeWarnings(), WarnLine(m.p1, "has no target"));
}

TEST_F(TrigEvalTest, RedirectedWarningsNameBothPlayers) {
  // Unlike a failed redirection, this one reaches slot 2 and goes wrong there. The line therefore
  // names slot 2 first and slot 1 as the origin.
  EXPECT_EQ(Eval(m.p1, "enemy, var(60)"), SC());
  EXPECT_EQ(m.TakeWarnings(), RedirectedLine(m.p2, m.p1, "var index out of range"));
  EXPECT_EQ(Eval(m.p1, "helper(12), ln(0)"), SC());
  EXPECT_EQ(m.TakeWarnings(), RedirectedLine(m.sub, m.p1, "took ln of a non-positive number"));
  // A warning does not have to spoil the value: 2.5 is cut to 2, and slot 3's var(2) is 0.
  EXPECT_EQ(Eval(m.p1, "partner, var(2.5)"), I(0));
  EXPECT_EQ(m.TakeWarnings(), RedirectedLine(m.p3, m.p1, "trigger arg truncated to int"));
  // The illegal ID is reported and then ignored, so the answer is the count of all explods slot 4
  // owns, which is none.
  EXPECT_EQ(Eval(m.p1, "target(7), numexplod(-4)"), I(0));
  EXPECT_EQ(m.TakeWarnings(), RedirectedLine(m.p4, m.p1, "illegal explod ID for numexplod"));
}

// ---- The controller trigger test ----

class TrigArrayTestTest : public TrigEvalTest {
 protected:
  void TearDown() override {
    // Releases the lines before the base class checks the stack. They were compiled by Line and
    // not freed there.
    ExprArrayFree(lines);
    TrigEvalTest::TearDown();
  }
  // group -1 is triggerall.
  void Line(int32_t group, int32_t line, const char* text) {
    // The array is made by the first line a test adds, with room for 32 lines in all.
    if (!lines) lines = ArrayOf<CompiledExpr>::Create(32);
    CompiledExpr e{};
    ASSERT_TRUE(m.Compile(text, &e)) << text;
    // The expression is not freed after being added, since the array's entry goes on using what
    // the compiler allocated; freeing it here would leave the test reading released memory. Group
    // and line form the key, so lines can be added in a different order or with gaps.
    ArrayAdd(lines, &e, group, line);
  }
  // groups is a count: groups 0 to groups - 1 are tried, on top of triggerall. Passing fewer than
  // were added hides the later ones.
  int Test(int32_t groups) { return TrigArrayTest(m.p1, lines, groups); }
  SlotArray* lines = nullptr;
};

TEST_F(TrigArrayTestTest, TriggerAllAndGroups) {
  // The assignments further down act as probes. var(10) and var(11) stay 0 unless the test
  // evaluates a line it should have skipped, which the return value alone would not show.
  Line(-1, 0, "stateno = 200");
  Line(-1, 1, "var(1) = 7");
  Line(0, 0, "time = 9");
  Line(0, 1, "var(10) := 1");  // never reached: the group ends at its first false line
  Line(1, 0, "ctrl = 0");
  Line(1, 1, "command = \"x\"");
  Line(2, 0, "var(11) := 1");  // never reached: group 1 holds first
  EXPECT_EQ(Test(3), 1);
  EXPECT_EQ(m.p1->var[10], 0);
  EXPECT_EQ(m.p1->var[11], 0);
  // No group holds.
  m.p1->ctrl = 1;
  // Limited to two groups on purpose: group 2 is an assignment of 1, which would be true and fire
  // if it were included.
  EXPECT_EQ(Test(2), 0);
  // A triggerall line that fails ends the test before any group.
  m.p1->ctrl = 0;
  // ctrl is back at 0, so group 1 would hold again. The result below is 0 purely because the
  // second triggerall line now fails.
  m.p1->var[1] = 8;
  EXPECT_EQ(Test(3), 0);
  EXPECT_EQ(m.p1->var[11], 0);
}

TEST_F(TrigArrayTestTest, TriggerAllHoldingAloneDoesNotFire) {
  Line(-1, 0, "1");
  Line(0, 0, "0");
  EXPECT_EQ(Test(1), 0);
  // A float line is true unless it is 0.0; the short-circuit value is false.
  Line(1, 0, "fvar(2) - 2.5");
  // With 2.5 in fvar(2), the line above comes to exactly 0.0. A division by zero leaves the
  // short-circuit value. Neither may fire its group.
  Line(2, 0, "1/0");
  EXPECT_EQ(Test(3), 0);
  m.TakeWarnings();
  // Gives 1.25, a float other than 0.0, so this group is true. The three false groups before it do
  // not stop the search.
  Line(3, 0, "fvar(2) * 0.5");
  EXPECT_EQ(Test(4), 1);
}

TEST_F(TrigArrayTestTest, TriggerAllLinesStopAtTheFirstMissingOne) {
  Line(-1, 0, "1");
  Line(-1, 2, "0");  // line 1 missing: never looked at
  Line(0, 0, "1");
  EXPECT_EQ(Test(1), 1);
  // Triggerall holds, but with no group to try nothing can fire.
  EXPECT_EQ(Test(0), 0);
}

using TrigArrayDeathTest = TrigArrayTestTest;

TEST_F(TrigArrayDeathTest, FatalPaths) {
  // In this style GoogleTest starts the test program anew for each death check and runs up to that
  // statement, instead of carrying on in a forked copy. The lines added above are therefore built
  // again in the child.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A group whose line 0 is missing, after one that fails.
  Line(0, 0, "0");
  Line(1, 1, "1");
  EXPECT_EXIT(Test(2), ::testing::ExitedWithCode(1), "TrigArrayTest bug");
  // A line the evaluator cannot type.
  CompiledExpr untyped{nullptr, nullptr, 0, 0, 7, 0};
  // Placed as the first triggerall line so that it is evaluated before the groups, which would
  // otherwise stop the run with the other message.
  ArrayAdd(lines, &untyped, -1, 0);
  // The id is matched as a run of digits, so the pattern does not depend on which id the fixture
  // gave the player.
  EXPECT_EXIT(Test(1), ::testing::ExitedWithCode(1),
              "Fatal: Player Kestrel \\([0-9]+\\) in state 200: malformed expression");
}

TEST_F(TrigEvalTest, MissingTriggerCodeIsFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // One code that has a name and one far outside: both must reach the same fatal message, so a
  // named trigger without an evaluation is not silently taken as 0.
  for (int32_t code : {static_cast<int32_t>(kTrigStageVar), 999}) {
    TrigNode node{};
    node.code = code;
    EXPECT_EXIT(TrigEval(m.p1, &node), ::testing::ExitedWithCode(1), "Missing trigger code " + std::to_string(code));
  }
  int32_t v = 0;
  // Nothing has been pushed here, so the very first pop has to fail. The exit happens in a child
  // process, and the stack of this one is still empty when TearDown looks at it.
  EXPECT_EXIT(ExprStackPopInt(m.p1, &v), ::testing::ExitedWithCode(1), "Fatal: Expression stack underflow.");
  float f = 0.0f;
  EXPECT_EXIT(ExprStackPopFloat(m.p1, &f), ::testing::ExitedWithCode(1), "Fatal: Expression stack underflow.");
  // 128 words hold 64 values; the 65th push overflows.
  EXPECT_EXIT(
      {
        for (int i = 0; i <= kExprStackWords / 2; ++i) ExprStackPushInt(i);
      },
      ::testing::ExitedWithCode(1), "Expression stack overflow.");
}

// ---- Match winner ----

TEST(MatchWinningTeam, Table) {
  // Declared for its effect on the globals: the cases below write to the gGame it provides, so it
  // has to live until the loop is done.
  FixtureMatch m;
  struct Case {
    // The rows are filled in by position, so this order must agree with the heading line of the
    // table. Nine ints in a row would accept a swapped pair without complaint.
    int32_t phase, timer, result, winner, won1, won2, draws, counted, human;
    int32_t want;
  };
  // Two wins are needed. With one win on record, a round won but not yet counted makes it 1 + 1
  // and decides the match; with counted set, the recorded 1 already includes that round and is one
  // short.
  const Case cases[] = {
      // phase timer result winner won1 won2 draws counted human -> want
      {2, 50, 1, 1, 1, 0, 0, 0, 1, 0},   // the round is not over
      {3, 9, 1, 1, 1, 0, 0, 0, 1, 0},    // before over.hittime
      {3, 10, 1, 1, 1, 0, 0, 0, 1, 1},   // the uncounted win decides it
      {3, 10, 1, 2, 1, 1, 0, 0, 1, 2},
      {4, 0, 1, 1, 1, 0, 0, 1, 1, 0},    // counted already: one win short
      {4, 0, 1, 1, 2, 0, 0, 1, 1, 1},
      {3, 10, 1, 1, 0, 0, 0, 0, 1, 0},   // one win of two
      {3, 10, 3, 0, 1, 1, 0, 0, 1, 0},   // a draw within maxdrawgames
      {3, 10, 3, 0, 1, 1, 1, 0, 1, 2},   // a draw past it is a win for both: the side facing the human
      {3, 10, 3, 0, 1, 1, 1, 0, 2, 1},
      {3, 10, 3, 0, 1, 1, 1, 0, 0, 1},   // no human side: side 1
      {3, 10, 0, 0, 1, 1, 1, 0, 1, 0},   // no result is no draw
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "phase " << c.phase << " timer " << c.timer << " result " << c.result
                                      << " winner " << c.winner << " wins " << c.won1 << "/" << c.won2);
    // All nine inputs are written for each case, so nothing carries over from the one before. A
    // field added to the table also needs its assignment here.
    gGame->roundPhase = c.phase;
    gGame->phaseTimer = c.timer;
    gGame->roundResult = c.result;
    gGame->roundWinner = c.winner;
    // The wins are indexed by side, 1 and 2, like the winner and the result of MatchWinningTeam,
    // and not from 0.
    gGame->roundsWon[1] = c.won1;
    gGame->roundsWon[2] = c.won2;
    gGame->drawGames = c.draws;
    gGame->roundCounted = c.counted;
    gGame->humanSide = c.human;
    EXPECT_EQ(MatchWinningTeam(), c.want);
  }
}

}  // namespace
