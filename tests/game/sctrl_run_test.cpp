// The controller executor over fixture players: every state, animation,
// control, tag, variable, life, power, movement and drawing controller as
// one table of (fixture state, controller text) against (result, the fields
// it changed, the warning), then the limits that need many runs, the entry's
// bookkeeping for the AI, and the dispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "game/cmd-buf.h"
#include "game/game-state.h"
#include "game/p-ai.h"
#include "game/p-info.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/sctrl-run.h"
#include "game/sctrl.h"
#include "game/state-def.h"
#include "lib/anim-lib.h"
#include "lib/util.h"
#include "support/field-snapshot.h"
#include "support/sctrl-fixture.h"

namespace {

using snapshot::Changes;
using snapshot::Fields;
using snapshot::Num;

// What a controller may change, in a fixed order.
void Snapshot(PlayerRec* p, const std::string& who, Fields* out) {
  // The order of these calls is part of the tests: a row's expected text lists the changed fields
  // in the order in which they are added here.
  auto add = [&](const std::string& name, const std::string& value) { out->emplace_back(who + name, value); };
  add("stateNo", Num(p->stateNo));
  add("prevStateNo", Num(p->prevStateNo));
  add("stateTime", Num(p->stateTime));
  add("ctrl", Num(p->ctrl));
  add("stateType", Num(p->stateType));
  add("moveType", Num(p->moveType));
  add("physics", Num(p->physics));
  add("facing", Num(p->facing));
  // A turn has to flip the command buffer along with the facing, since forward and back swap for
  // the inputs; the rows expect both to change together.
  add("flipped", Num(p->cmdBuf.flipped));
  add("custom", p->customStateSet ? "yes" : "no");
  add("cmdList", p->cmdList == &p->charData->commands ? "own" : "other");
  add("animSet", p->anim->animSet == p->charData->anims ? "own" : "other");
  add("action", Num(AnimPlayerActionNo(p->anim)));
  // elementIndex counts from 0, the controllers' elem key from 1.
  add("elem", Num(p->anim->elementIndex + 1));
  add("invalidAction", Num(p->invalidAction));
  add("x", Num(p->pos[0]));
  add("y", Num(p->pos[1]));
  add("velX", Num(p->vel[0]));
  add("velY", Num(p->vel[1]));
  add("life", Num(p->life));
  // One gauge serves p1, its partner p3 and the helper, so a single PowerSet is reported under
  // three names.
  add("power", Num(PlayerPowerGet(p)));
  add("posFreeze", Num(p->posFreeze));
  add("offsetX", Num(p->drawOffset[0]));
  add("offsetY", Num(p->drawOffset[1]));
  add("width", Num(p->widthEdgeFront) + "," + Num(p->widthEdgeBack) + "," + Num(p->widthPlayerFront) + "," +
                   Num(p->widthPlayerBack));
  add("screenBound", Num(p->screenBound));
  add("follow", Num(p->cameraFollowX) + "," + Num(p->cameraFollowY));
  add("sprPriority", Num(p->sprPriority));
  add("playerPush", Num(p->playerPush));
  add("angle", Num(p->angle));
  add("angleDraw", Num(p->angleDraw));
  add("scale", Num(p->drawScaleX) + "," + Num(p->drawScaleY));
  add("trans", Num(p->transType) + "," + Num(p->transAlphaSrc) + "," + Num(p->transAlphaDst));
  add("standby", Num(p->standby));
  for (int i = 0; i < kAssertFlagCount; ++i) add("assert" + std::to_string(i), Num(p->assertFlags[i]));
  for (int i = 0; i < kVarCount; ++i) add("var" + std::to_string(i), Num(p->var[i]));
  for (int i = 0; i < kFVarCount; ++i) add("fvar" + std::to_string(i), Num(p->fvar[i]));
  for (int i = 0; i < kSysVarCount; ++i) add("sysvar" + std::to_string(i), Num(p->sysVar[i]));
  for (int i = 0; i < kSysVarCount; ++i) add("sysfvar" + std::to_string(i), Num(p->sysFVar[i]));
}

// The match-wide flags come last under match.assert, which keeps them apart from the players' own
// assert flags.
Fields SnapshotAll(SCtrlFixture& f) {
  Fields all;
  Snapshot(f.p1, "", &all);
  Snapshot(f.p2, "p2.", &all);
  Snapshot(f.p3, "p3.", &all);
  Snapshot(f.helper, "helper.", &all);
  for (int i = 0; i < kGlobalAssertCount; ++i) {
    all.emplace_back("match.assert" + std::to_string(i), Num(gGame->globalAssert[i]));
  }
  return all;
}

// A float far beyond the int range, and one beyond the float range (read
// as infinity).
#define BIG_FLOAT "1000000000000000000000000000000.0"
// Macros and not constants, so that they join the neighbouring string literals of a row at compile
// time.
#define INF_FLOAT "10000000000000000000000000000000000000000.0"

enum Runner { kP1, kHelper, kP3 };

// A result of 1 ends the pass over the state's controllers, as a change of state does, and 0 lets
// it go on. The changed text must match in full, so an empty one means that no field in the
// snapshot moved.
struct Row {
  const char* what;
  std::function<void(SCtrlFixture&)> state;  // the fixture state before the controller runs
  const char* group;                          // the controller's keys (trigger1 = 1 is added)
  int result;
  const char* changed;
  const char* warning;
  Runner runner = kP1;
};

void NoState(SCtrlFixture&) {}

// Standing in state 5 at time 7, and a state 200 to enter.
void InState5(SCtrlFixture& f) {
  // Neither number may be 0: leaving then shows as prevStateNo=5, and the reset of the time as
  // stateTime=0.
  f.p1->stateNo = 5;
  f.p1->stateTime = 7;
}

PlayerRec* RunnerOf(SCtrlFixture& f, Runner r) { return r == kHelper ? f.helper : r == kP3 ? f.p3 : f.p1; }

// Compiles the row's keys as the first controller of a state 5 and hands that controller straight
// to Run, so the player need not be in state 5. Each row has a fresh fixture. A text that fails to
// compile stops the table with the compile error, as there is nothing to run; failed comparisons
// let later rows go on.
void RunRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCtrlFixture f;
    ASSERT_NE(f.p1, nullptr);
    std::string error;
    StateDefTable* table =
        f.Compile(std::string("[Statedef 5]\n[State 5, 1]\ntrigger1 = 1\n") + row.group + "\n", &error);
    ASSERT_NE(table, nullptr) << row.what << ": " << error;
    row.state(f);
    // Preparation may raise warnings of its own; they are dropped, and the first snapshot follows
    // it, so that the row sees just what the controller did.
    f.TakeWarnings();
    const Fields before = SnapshotAll(f);
    const int result = SCtrlFixture::Run(RunnerOf(f, row.runner), SCtrlFixture::First(table, 5));
    EXPECT_EQ(result, row.result) << row.what;
    EXPECT_EQ(Changes(before, SnapshotAll(f)), row.changed) << row.what;
    EXPECT_EQ(f.TakeWarnings(), row.warning) << row.what;
  }
}

// Bad input is softened rather than refused: a negative state or animation becomes 0, and an
// element that is negative or past the end leaves the new action at its first element, each with a
// warning. A missing action is different: the action stays as it was and invalidAction is raised.
TEST(SCtrlExec, StateAnimationAndControlControllers) {
  const std::vector<Row> rows = {
      {"null", NoState, "type = Null", 0, "", ""},
      {"changestate", InState5, "type = ChangeState\nvalue = 1000", 1, "stateNo=1000 prevStateNo=5 stateTime=0",
       ""},
      {"changestate to a negative state enters 0", InState5, "type = ChangeState\nvalue = -5", 1,
       "stateNo=0 prevStateNo=5 stateTime=0", "attempted change to negative state"},
      {"changestate ctrl and anim", InState5, "type = ChangeState\nvalue = 1000\nctrl = 0\nanim = 200", 1,
       "stateNo=1000 prevStateNo=5 stateTime=0 ctrl=0 action=200", ""},
      {"changestate's ctrl and anim see the new state at time 0",
       [](SCtrlFixture& f) {
         InState5(f);
         // Starts at 0 so that the result shows. The expressions are worked out after the change:
         // stateno is then 1000 and time 0, which gives 1, and prevstateno is 5, which picks 200.
         // Worked out before it, in state 5 at time 7, ctrl would have stayed 0.
         f.p1->ctrl = 0;
       },
       "type = ChangeState\nvalue = 1000\nctrl = stateno = 1000 && time = 0\nanim = ifelse(prevstateno = 5, 200, 0)", 1,
       "stateNo=1000 prevStateNo=5 stateTime=0 ctrl=1 action=200", ""},
      {"changestate ctrl 5 gives 1",
       [](SCtrlFixture& f) { f.p1->ctrl = 0; }, "type = ChangeState\nvalue = 0\nctrl = 5", 1, "ctrl=1", ""},
      {"changestate anim below -1 starts 0",
       [](SCtrlFixture& f) {
         // Playing 200 first makes the fall back to action 0 visible.
         PlayerOwnActionSet(f.p1, 200);
         InState5(f);
       },
       "type = ChangeState\nvalue = 200\nanim = -3", 1, "stateNo=200 prevStateNo=5 stateTime=0 action=0",
       "attempted change to negative anim"},
      {"changestate into a missing state warns from the runner", NoState, "type = ChangeState\nvalue = 77", 1,
       "stateNo=77", "changed to invalid state 77 (from state 0)"},
      {"changestate turns towards an enemy behind",
       [](SCtrlFixture& f) {
         // p1 stands at 100, so an enemy moved to 50 is behind it and the turn gives facing=-1.
         // The rows that follow repeat this and spoil one condition each: the stage's autoTurn,
         // control, standing on the ground, the kind of scene, an enabled enemy, and being no
         // helper.
         gGame->stage.autoTurn = 1;
         f.p2->pos[0] = 50.0f;
       },
       "type = ChangeState\nvalue = 0", 1, "facing=-1 flipped=1", ""},
      {"no turn without the stage's autoturn", [](SCtrlFixture& f) { f.p2->pos[0] = 50.0f; },
       "type = ChangeState\nvalue = 0", 1, "", ""},
      {"no turn without ctrl",
       [](SCtrlFixture& f) {
         gGame->stage.autoTurn = 1;
         f.p2->pos[0] = 50.0f;
         // The control granted by ctrl = 1 comes too late for the turn, which looks at the control
         // held before the change.
         f.p1->ctrl = 0;
       },
       "type = ChangeState\nvalue = 0\nctrl = 1", 1, "ctrl=1", ""},
      {"no turn in the air",
       [](SCtrlFixture& f) {
         gGame->stage.autoTurn = 1;
         f.p2->pos[0] = 50.0f;
         f.p1->stateType = 3;
       },
       "type = ChangeState\nvalue = 0", 1, "", ""},
      {"no turn in a pose scene",
       [](SCtrlFixture& f) {
         gGame->stage.autoTurn = 1;
         gGame->frameLoopMode = 5;
         f.p2->pos[0] = 50.0f;
       },
       "type = ChangeState\nvalue = 0", 1, "", ""},
      {"no turn towards a disabled enemy",
       [](SCtrlFixture& f) {
         gGame->stage.autoTurn = 1;
         f.p2->pos[0] = 50.0f;
         // The position still calls for a turn; being disabled is what takes p2 out of the search.
         PlayerEnableSet(2, 0);
       },
       "type = ChangeState\nvalue = 0", 1, "", ""},
      {"a helper never turns",
       [](SCtrlFixture& f) {
         gGame->stage.autoTurn = 1;
         f.p2->pos[0] = 50.0f;
       },
       "type = ChangeState\nvalue = 0", 1, "", "", kHelper},
      {"selfstate leaves borrowed states; an action beyond the own set becomes 0",
       [](SCtrlFixture& f) { f.BorrowStates(f.p1, 20); }, "type = SelfState\nvalue = 1000", 1,
       "stateNo=1000 custom=no cmdList=own animSet=own action=0", ""},
      {"selfstate keeps an action index the own set has",
       [](SCtrlFixture& f) { f.BorrowStates(f.p1, 1); }, "type = SelfState\nvalue = 0\nanim = 1001", 1,
       "custom=no cmdList=own animSet=own action=1001", ""},
      {"selfstate to a negative state", [](SCtrlFixture& f) { f.BorrowStates(f.p1, 0); },
       "type = SelfState\nvalue = -1", 1, "custom=no cmdList=own animSet=own",
       "attempted to selfstate to negative state"},
      {"turn", NoState, "type = Turn", 0, "facing=-1 flipped=1", ""},
      {"ctrlset 0", NoState, "type = CtrlSet\nvalue = 0", 0, "ctrl=0", ""},
      {"ctrlset 7 gives 1", [](SCtrlFixture& f) { f.p1->ctrl = 0; }, "type = CtrlSet\nvalue = 7", 0, "ctrl=1", ""},
      {"statetypeset", NoState, "type = StateTypeSet\nstatetype = A\nmovetype = H\nphysics = N", 0,
       "stateType=3 moveType=2 physics=0", ""},
      {"statetypeset keeps what it does not name", NoState, "type = StateTypeSet\nphysics = A", 0, "physics=3", ""},
      {"changeanim", NoState, "type = ChangeAnim\nvalue = 200", 0, "action=200", ""},
      {"changeanim at an element", NoState, "type = ChangeAnim\nvalue = 200\nelem = 2", 0, "action=200 elem=2",
       ""},
      {"changeanim to a negative element", NoState, "type = ChangeAnim\nvalue = 200\nelem = -1", 0, "action=200",
       "changed to negative animelem"},
      {"changeanim to a negative anim", [](SCtrlFixture& f) { PlayerOwnActionSet(f.p1, 200); },
       "type = ChangeAnim\nvalue = -2", 0, "action=0", "attempted change to negative anim"},
      {"changeanim past the action's elements", NoState, "type = ChangeAnim\nvalue = 200\nelem = 9", 0,
       "action=200", "Changed to invalid animelem 9 within action 200"},
      {"changeanim to a missing action", NoState, "type = ChangeAnim\nvalue = 77", 0, "invalidAction=1",
       "Changed to invalid action 77"},
      {"changeanim plays the own set in borrowed states", [](SCtrlFixture& f) { f.BorrowStates(f.p1, 0); },
       "type = ChangeAnim\nvalue = 1020", 0, "animSet=own invalidAction=1", "Changed to invalid action 1020"},
      {"changeanim2 plays the lender's set", [](SCtrlFixture& f) { f.BorrowStates(f.p1, 0); },
       "type = ChangeAnim2\nvalue = 1020\nelem = 2", 0, "action=1020 elem=2", ""},
      {"changeanim2 in the own states", NoState, "type = ChangeAnim2\nvalue = 200", 0, "action=200", ""},
  };
  // Action 1020 belongs to the lender's set. ChangeAnim goes back to the own set first and so
  // fails to find it, while ChangeAnim2 stays with the lender's set and plays it. SelfState gives
  // up the borrowed states, commands and animations together.
  RunRows(rows);
}

// With a partner, TagIn returns 1 if either player enters a state and 0 if both states are
// refused. The partner is turned even when its state is refused, but then stays on standby.
// Without a partner, as for the helper, nothing changes, not even the runner's own state, yet the
// result is 1.
TEST(SCtrlExec, TagControllers) {
  auto standby = [](SCtrlFixture& f) {
    // State 5 and the turn give p3 something to lose: its prevStateNo and its facing then show up
    // once TagIn has worked on it.
    f.p3->standby = 1;
    f.p3->stateNo = 5;
    PlayerTurn(f.p3);
  };
  const std::vector<Row> rows = {
      {"tagin", standby, "type = TagIn\nstateno = 1000\npartnerstateno = 1001", 1,
       "stateNo=1000 p3.stateNo=1001 p3.prevStateNo=5 p3.facing=1 p3.flipped=0 p3.standby=0", ""},
      {"tagin from slot 3 reaches slot 1", [](SCtrlFixture& f) { f.p1->standby = 1; },
       "type = TagIn\nstateno = 1000\npartnerstateno = 1001", 1, "stateNo=1001 standby=0 p3.stateNo=1000", "",
       kP3},
      {"tagin refusing the partner's state still ends the pass", standby, "type = TagIn\nstateno = 1000", 1,
       "stateNo=1000 p3.facing=1 p3.flipped=0", "attempted change to negative state"},
      {"tagin with neither state", standby, "type = TagIn\nstateno = -1", 0, "p3.facing=1 p3.flipped=0",
       "attempted change to negative state"},
      {"tagin without a partner", NoState, "type = TagIn\nstateno = 1000\npartnerstateno = 1001", 1, "", "",
       kHelper},
      {"tagin's ctrl does nothing", standby, "type = TagIn\nstateno = 1000\npartnerstateno = 1002\nctrl = 0", 1,
       "stateNo=1000 p3.stateNo=1002 p3.prevStateNo=5 p3.facing=1 p3.flipped=0 p3.standby=0", ""},
      {"tagout", NoState, "type = TagOut", 1, "standby=1", ""},
  };
  RunRows(rows);
}

// Puts var 0 and var 1 at the two ends of the int range, where adding wraps instead of stopping:
// 2147483647 + 1 becomes -2147483648, and ParentVarAdd's + 2 becomes -2147483647.
void HugeVars(SCtrlFixture& f) {
  f.p1->var[0] = 2147483647;
  // Written as a subtraction because 2147483648 by itself does not fit an int.
  f.p1->var[1] = -2147483647 - 1;
  f.p1->fvar[0] = 1.5f;
}

// Valid indexes are 0 to 59 for var, 0 to 39 for fvar and 0 to 4 for both system kinds. An index
// outside them writes nothing and is reported, the float kinds sharing the wording of the integer
// ones. A value that names no variable is ignored without a warning.
TEST(SCtrlExec, VariableControllers) {
  // VarRangeSet checks the whole range before it writes: last = 60 changes nothing, where a loop
  // that checked as it went would already have set var 0 to 59. Without last it runs to the end of
  // the array, so first = 57 sets 57, 58 and 59.
  const std::vector<Row> rows = {
      {"varset", NoState, "type = VarSet\nv = 3\nvalue = 7", 0, "var3=7", ""},
      {"varset of a line", NoState, "type = VarSet\nfvar(2) = 1.5", 0, "fvar2=1.5", ""},
      {"varset sysvar", NoState, "type = VarSet\nsysvar(4) = 9", 0, "sysvar4=9", ""},
      {"varset sysfvar", NoState, "type = VarSet\nsysfvar(0) = -2.25", 0, "sysfvar0=-2.25", ""},
      {"varset the last var", NoState, "type = VarSet\nvar(59) = 1", 0, "var59=1", ""},
      {"varset the last fvar", NoState, "type = VarSet\nfvar(39) = 1", 0, "fvar39=1", ""},
      {"varset fvar 40", NoState, "type = VarSet\nfvar(40) = 1", 0, "", "set var out of range (40)"},
      {"varset var 60", NoState, "type = VarSet\nvar(60) = 1", 0, "", "set var out of range (60)"},
      {"varset var -1", NoState, "type = VarSet\nvar(-1) = 1", 0, "", "set var out of range (-1)"},
      {"varset sysvar 5", NoState, "type = VarSet\nsysvar(5) = 1", 0, "", "set sysvar out of range (5)"},
      {"varset sysfvar -2", NoState, "type = VarSet\nsysfvar(-2) = 1", 0, "", "set sysvar out of range (-2)"},
      {"varset value without a variable", NoState, "type = VarSet\nvalue = 5", 0, "", ""},
      {"varadd", HugeVars, "type = VarAdd\nv = 0\nvalue = 1", 0, "var0=-2147483648", ""},
      {"varadd wraps below", HugeVars, "type = VarAdd\nvar(1) = -1", 0, "var1=2147483647", ""},
      {"varadd fvar", HugeVars, "type = VarAdd\nfv = 0\nvalue = 0.25", 0, "fvar0=1.75", ""},
      {"varadd out of range", NoState, "type = VarAdd\nsysvar(7) = 1", 0, "", "set sysvar out of range (7)"},
      {"varadd value without a variable", NoState, "type = VarAdd\nvalue = 5", 0, "", ""},
      {"varrandom to a single value", NoState, "type = VarRandom\nv = 4\nrange = 9, 9", 0, "var4=9", ""},
      {"varrandom out of range", NoState, "type = VarRandom\nv = 60\nrange = 3", 0, "",
       "randomized var out of range (60)"},
      {"varrangeset", NoState, "type = VarRangeSet\nvalue = 4\nfirst = 57", 0, "var57=4 var58=4 var59=4", ""},
      {"varrangeset fvalue", NoState, "type = VarRangeSet\nfvalue = 0.5\nfirst = 38", 0, "fvar38=0.5 fvar39=0.5",
       ""},
      {"varrangeset reversed", NoState, "type = VarRangeSet\nvalue = 1\nfirst = 5\nlast = 4", 0, "",
       "set illegal var range (5-4)"},
      {"varrangeset past var 59", NoState, "type = VarRangeSet\nvalue = 1\nlast = 60", 0, "",
       "set illegal var range (0-60)"},
      {"varrangeset past fvar 39", NoState, "type = VarRangeSet\nfvalue = 1\nfirst = 30\nlast = 40", 0, "",
       "set illegal var range (30-40)"},
      {"varrangeset below 0", NoState, "type = VarRangeSet\nvalue = 1\nfirst = -1\nlast = 2", 0, "",
       "set illegal var range (-1-2)"},
      {"parentvarset", NoState, "type = ParentVarSet\nvar(7) = 3", 0, "var7=3", "", kHelper},
      {"parentvarset fvar", NoState, "type = ParentVarSet\nfv = 39\nvalue = 0.5", 0, "fvar39=0.5", "", kHelper},
      {"parentvarset by a fighter does nothing", NoState, "type = ParentVarSet\nvar(7) = 3", 0, "", ""},
      {"parentvarset without a parent", [](SCtrlFixture& f) { f.helper->parentId = -5; },
       "type = ParentVarSet\nvar(7) = 3", 0, "", "no parent for parentvarset", kHelper},
      {"parentvarset out of range", NoState, "type = ParentVarSet\nfvar(40) = 3", 0, "",
       "set parentvar out of range", kHelper},
      {"parentvarset value without a variable", NoState, "type = ParentVarSet\nvalue = 3", 0, "", "", kHelper},
      {"parentvaradd", HugeVars, "type = ParentVarAdd\nvar(0) = 2", 0, "var0=-2147483647", "", kHelper},
      {"parentvaradd without a parent", [](SCtrlFixture& f) { f.helper->parent = nullptr; },
       "type = ParentVarAdd\nvar(0) = 2", 0, "", "no parent for parentvaradd", kHelper},
      {"parentvaradd out of range", NoState, "type = ParentVarAdd\nvar(-1) = 2", 0, "",
       "set parentvar out of range", kHelper},
      {"parentvaradd value without a variable", NoState, "type = ParentVarAdd\nvalue = 3", 0, "", "", kHelper},
  };
  // The ParentVar rows run on the helper and expect p1's fields to change. A null parent pointer
  // and a parentId that does not fit both count as a missing parent and are reported; a fighter
  // that is no helper is passed over in silence.
  RunRows(rows);
}

void Life(SCtrlFixture& f, int32_t life) { f.p1->life = life; }

// Life stays between 0 and the maximum of 1000, and the sum must not overflow on the way: 10 plus
// 2147483647 has to end at 1000. LifeSet to 0 leaves the helper 1, and kill = 0 stops a loss at 1.
TEST(SCtrlExec, LifeAndPowerControllers) {
  // A loss is multiplied by the defence, -100 x 2 = -200, unless absolute is set. It never shrinks
  // to nothing: -1 x 0.01 would round to 0, but 1 is still taken.
  const std::vector<Row> rows = {
      {"lifeset", NoState, "type = LifeSet\nvalue = 500", 0, "life=500", ""},
      {"lifeset above the maximum", [](SCtrlFixture& f) { Life(f, 10); }, "type = LifeSet\nvalue = 5000", 0,
       "life=1000", ""},
      {"lifeset below 0", NoState, "type = LifeSet\nvalue = -3", 0, "life=0", ""},
      {"lifeset leaves a normal helper 1", NoState, "type = LifeSet\nvalue = 0", 0, "helper.life=1", "", kHelper},
      {"lifeadd", NoState, "type = LifeAdd\nvalue = -100", 0, "life=900", ""},
      {"lifeadd scaled by the defence", [](SCtrlFixture& f) { f.p1->defenceMul = 2.0f; },
       "type = LifeAdd\nvalue = -100", 0, "life=800", ""},
      {"lifeadd absolute", [](SCtrlFixture& f) { f.p1->defenceMul = 2.0f; },
       "type = LifeAdd\nvalue = -100\nabsolute = 1", 0, "life=900", ""},
      {"lifeadd never scales a loss to 0", [](SCtrlFixture& f) { f.p1->defenceMul = 0.01f; },
       "type = LifeAdd\nvalue = -1", 0, "life=999", ""},
      {"lifeadd gains unscaled", [](SCtrlFixture& f) {
         // Below the maximum, so that a gain has room. 100 is added as it is; scaled by the
         // defence of 2 it would have led to 700.
         Life(f, 500);
         f.p1->defenceMul = 2.0f;
       },
       "type = LifeAdd\nvalue = 100", 0, "life=600", ""},
      {"lifeadd without kill keeps 1", NoState, "type = LifeAdd\nvalue = -2000\nkill = 0", 0, "life=1", ""},
      {"lifeadd with kill", NoState, "type = LifeAdd\nvalue = -2000", 0, "life=0", ""},
      {"lifeadd of the lowest int", NoState, "type = LifeAdd\nvalue = -2147483647 - 1", 0, "life=0", ""},
      {"lifeadd of the lowest int without kill", NoState, "type = LifeAdd\nvalue = -2147483647 - 1\nkill = 0", 0,
       "life=1", ""},
      {"lifeadd of the highest int", [](SCtrlFixture& f) { Life(f, 10); }, "type = LifeAdd\nvalue = 2147483647", 0,
       "life=1000", ""},
      {"lifeadd of the highest int at full life", NoState, "type = LifeAdd\nvalue = 2147483647", 0, "", ""},
      {"powerset", NoState, "type = PowerSet\nvalue = 1500", 0, "power=1500 p3.power=1500 helper.power=1500", ""},
      {"powerset clamps", NoState, "type = PowerSet\nvalue = 9000", 0, "power=3000 p3.power=3000 helper.power=3000",
       ""},
      {"poweradd by the partner goes to the leader's gauge", [](SCtrlFixture& f) { f.p1->power = 100; },
       "type = PowerAdd\nvalue = 50", 0, "power=150 p3.power=150 helper.power=150", "", kP3},
      {"poweradd of the highest int", [](SCtrlFixture& f) { f.p1->power = 2000; },
       "type = PowerAdd\nvalue = 2147483647", 0, "power=3000 p3.power=3000 helper.power=3000", ""},
      {"poweradd of the lowest int", [](SCtrlFixture& f) { f.p1->power = 2000; },
       "type = PowerAdd\nvalue = -2147483647 - 1", 0, "power=0 p3.power=0 helper.power=0", ""},
      {"power stays once the round is over", [](SCtrlFixture& f) { gGame->roundPhase = 3; },
       "type = PowerAdd\nvalue = 100", 0, "", ""},
      {"life stays late in the over phase",
       [](SCtrlFixture& f) {
         gGame->roundPhase = 3;
         // This row and the next mark the boundary: in round phase 3 life is locked with the timer
         // at 10 and still changes with it at 9.
         gGame->phaseTimer = 10;
       },
       "type = LifeAdd\nvalue = -100", 0, "", ""},
      {"life still moves early in the over phase",
       [](SCtrlFixture& f) {
         gGame->roundPhase = 3;
         gGame->phaseTimer = 9;
       },
       "type = LifeAdd\nvalue = -100", 0, "life=900", ""},
  };
  // Power stops at 0 and 3000, and additions from the far ends of the int range must reach those
  // limits without wrapping: 2000 + 2147483647 gives 3000.
  RunRows(rows);
}

TEST(SCtrlExec, MovementControllers) {
  // Facing left separates what follows the facing from what does not: PosAdd 5 goes from 100 to 95
  // and VelAdd 1 turns -2 into -3, but VelMul 0.5 gives -1 and leaves the sign alone.
  auto left = [](SCtrlFixture& f) {
    PlayerTurn(f.p1);
    f.p1->vel[0] = -2.0f;
    f.p1->vel[1] = 4.0f;
  };
  // PosSet adds the camera and 160 to its x, so 0 with the camera at 30.5 gives 190.5. Offset cuts
  // toward zero, so -3.7 becomes -3 and not -4, and a value outside the int range, infinity
  // included, stops at the nearer end.
  const std::vector<Row> rows = {
      {"posset x 0 is the screen's centre", [](SCtrlFixture& f) { gGame->cameraX = 30.5f; },
       "type = PosSet\nx = 0", 0, "x=190.5", ""},
      {"posset y only", NoState, "type = PosSet\ny = -20\nz = 5", 0, "y=-20", ""},
      {"posadd along the facing", left, "type = PosAdd\nx = 5\ny = 2", 0, "x=95 y=2", ""},
      {"posfreeze", NoState, "type = PosFreeze", 0, "posFreeze=1", ""},
      {"posfreeze 0", [](SCtrlFixture& f) { f.p1->posFreeze = 1; }, "type = PosFreeze\nvalue = 0", 0,
       "posFreeze=0", ""},
      {"velset along the facing", left, "type = VelSet\nx = 3", 0, "velX=-3", ""},
      {"velset y", NoState, "type = VelSet\ny = -8.5", 0, "velY=-8.5", ""},
      {"veladd", left, "type = VelAdd\nx = 1\ny = 1", 0, "velX=-3 velY=5", ""},
      {"velmul ignores the facing", left, "type = VelMul\nx = 0.5", 0, "velX=-1", ""},
      {"velmul y", left, "type = VelMul\ny = -1", 0, "velY=-4", ""},
      {"gravity", NoState, "type = Gravity", 0, "velY=0.44", ""},
      {"offset truncates", NoState, "type = Offset\nx = 2.9\ny = -3.7", 0, "offsetX=2 offsetY=-3", ""},
      {"offset saturates", NoState, "type = Offset\nx = " BIG_FLOAT "\ny = -" INF_FLOAT, 0,
       "offsetX=2147483647 offsetY=-2147483648", ""},
      {"width", NoState, "type = Width\nedge = 3, 4\nplayer = 5, 6", 0, "width=3,4,5,6", ""},
      {"width value", NoState, "type = Width\nvalue = 7, 8", 0, "width=7,8,7,8", ""},
      {"screenbound", NoState, "type = ScreenBound\nvalue = 0\nmovecamera = 1, 0", 0, "screenBound=0 follow=1,0",
       ""},
      {"sprpriority", NoState, "type = SprPriority\nvalue = 3", 0, "sprPriority=3", ""},
      {"playerpush", [](SCtrlFixture& f) { f.p1->playerPush = 1; }, "type = PlayerPush\nvalue = 0", 0,
       "playerPush=0", ""},
  };
  RunRows(rows);
}

void Drawn(SCtrlFixture& f) {
  // An angle other than 0 shows what each controller starts from: adding 15 gives 45, halving
  // gives 15, and AngleDraw without a value leaves 30.
  f.p1->angle = 30.0f;
  f.p1->screenBound = f.p1->cameraFollowX = f.p1->cameraFollowY = f.p1->playerPush = 1;
}

// Scales are held between -64 and 64, so -100 becomes -64. An infinite factor is dropped for its
// own axis, while the other axis still takes its 2.
TEST(SCtrlExec, DrawingControllers) {
  // Trans keeps its alpha pair between 0 and 256, turning 300, -4 into 256, 0. AssertSpecial sorts
  // its flags by what they belong to: noshadow goes to the player and timerfreeze to the match,
  // and one controller may raise both kinds.
  const std::vector<Row> rows = {
      {"angledraw", Drawn, "type = AngleDraw\nvalue = 45\nscale = 2, 3", 0, "angle=45 angleDraw=1 scale=2,3", ""},
      {"angledraw keeps an angle set before", Drawn, "type = AngleDraw", 0, "angleDraw=1", ""},
      {"angledraw's scale is bounded", Drawn, "type = AngleDraw\nscale = " BIG_FLOAT ", -100", 0,
       "angleDraw=1 scale=64,-64", ""},
      {"angledraw drops an infinite scale", Drawn, "type = AngleDraw\nscale = " INF_FLOAT ", 2", 0,
       "angleDraw=1 scale=1,2", ""},
      {"angleset", Drawn, "type = AngleSet\nvalue = -10", 0, "angle=-10", ""},
      {"angleadd", Drawn, "type = AngleAdd\nvalue = 15", 0, "angle=45", ""},
      {"anglemul", Drawn, "type = AngleMul\nvalue = 0.5", 0, "angle=15", ""},
      {"trans add with alpha clamped", NoState, "type = Trans\ntrans = add\nalpha = 300, -4", 0, "trans=1,256,0", ""},
      {"trans add1", NoState, "type = Trans\ntrans = add1", 0, "trans=3,256,128", ""},
      {"trans none", NoState, "type = Trans\ntrans = none", 0, "trans=0,256,0", ""},
      {"assertspecial raises a player flag", NoState, "type = AssertSpecial\nflag = noshadow\nflag2 = invisible", 0,
       "assert4=1 assert8=1", ""},
      {"assertspecial raises one flag of each kind", NoState,
       "type = AssertSpecial\nflag = noshadow\nflag2 = timerfreeze", 0, "assert4=1 match.assert7=1", ""},
      {"assertspecial with three flags", NoState,
       "type = AssertSpecial\nflag = intro\nflag2 = nofg\nflag3 = nowalk", 0,
       "assert6=1 match.assert0=1 match.assert10=1", ""},
  };
  RunRows(rows);
}

// PosSet measures from the screen's centre line, as the pos trigger reads.
TEST(SCtrlExec, PosSetReadsBackThroughThePosTrigger) {
  // The three controllers run in one pass, so the pos triggers read the position that PosSet has
  // just written.
  SCtrlFixture f;
  StateDefTable* table = f.Compile(
      "[Statedef 5]\n[State 5, 1]\ntrigger1 = 1\ntype = PosSet\nx = 37.25\ny = -12.5\n"
      "[State 5, 2]\ntrigger1 = 1\ntype = VarSet\nfvar(0) = pos x\n"
      "[State 5, 3]\ntrigger1 = 1\ntype = VarSet\nfvar(1) = pos y\n");
  ASSERT_NE(table, nullptr);
  // With the camera at 0 alone, a controller and a trigger that both left it out would still
  // agree.
  for (float camera : {0.0f, -41.75f, 120.5f}) {
    gGame->cameraX = camera;
    // Places the player in state 5 by hand, so that no ChangeState with effects of its own takes
    // part.
    f.p1->stateSet = table;
    f.p1->stateNo = 5;
    f.p1->stateTime = 1;
    StateRunCurrent(f.p1);
    EXPECT_FLOAT_EQ(f.p1->fvar[0], 37.25f) << camera;
    EXPECT_FLOAT_EQ(f.p1->fvar[1], -12.5f) << camera;
    // The stored position does depend on the camera: with -41.75 it is 37.25 - 41.75 + 160 =
    // 155.5.
    EXPECT_FLOAT_EQ(f.p1->pos[0], 37.25f + camera + 160.0f) << camera;
  }
}

// ---- Limits that take many runs ----

TEST(SCtrlExec, VarRandomCoversItsRangeAndNoMore) {
  // States 5 to 8 hold one VarRandom each, writing to var 1 to 4: a small range written in
  // reverse, the full int range both ways round, and no range at all, which stands for 0 to 1000.
  SCtrlFixture f;
  StateDefTable* table = f.Compile(
      "[Statedef 5]\n[State 5, 1]\ntrigger1 = 1\ntype = VarRandom\nv = 1\nrange = 10, 3\n"
      "[Statedef 6]\n[State 6, 1]\ntrigger1 = 1\ntype = VarRandom\nv = 2\nrange = -2147483647 - 1, 2147483647\n"
      "[Statedef 7]\n[State 7, 1]\ntrigger1 = 1\ntype = VarRandom\nv = 3\nrange = 2147483647, -2147483647 - 1\n"
      "[Statedef 8]\n[State 8, 1]\ntrigger1 = 1\ntype = VarRandom\nv = 4\n");
  ASSERT_NE(table, nullptr);
  // A fixed seed repeats the same draws from one run to the next, so the coverage checks below do
  // not fail by chance.
  UtilRandSeed(7);
  bool seen[8] = {};
  int64_t wideMax = INT64_MIN;
  for (int i = 0; i < 4000; ++i) {
    for (int32_t state = 5; state <= 8; ++state) SCtrlFixture::Run(f.p1, SCtrlFixture::First(table, state));
    ASSERT_GE(f.p1->var[1], 3);
    ASSERT_LE(f.p1->var[1], 10);
    // Values 3 to 10 map to flags 0 to 7; the assertions above keep the index inside the array.
    seen[f.p1->var[1] - 3] = true;
    // One 15-bit draw over the whole int range: from the lowest int, and
    // never beyond 32,767 above it, also when the range is written reversed.
    for (int v : {2, 3}) {
      ASSERT_GE(f.p1->var[v], INT32_MIN);
      ASSERT_LE(int64_t{f.p1->var[v]}, int64_t{INT32_MIN} + 32767);
    }
    wideMax = std::max<int64_t>(wideMax, f.p1->var[2]);
    ASSERT_GE(f.p1->var[4], 0);
    ASSERT_LE(f.p1->var[4], 1000);
  }
  for (bool s : seen) EXPECT_TRUE(s) << "every value of 3..10 is drawn";
  // Among 4000 draws one above 30000 is as good as certain, while a draw of 14 bits would end at
  // 16383.
  EXPECT_GT(wideMax, int64_t{INT32_MIN} + 30000) << "the draw reaches across its 15 bits";
  EXPECT_EQ(f.TakeWarnings(), "");
}

TEST(SCtrlExec, AngleDrawCompoundingThroughHitPauseStaysBounded) {
  // AngleDraw multiplies the scale already there. Without a bound, the two controllers would make
  // the x scale grow fourfold each tick, and 4 to the 200th power is far beyond what a float can
  // hold.
  SCtrlFixture f;
  StateDefTable* table = f.Compile(
      "[Statedef 5]\n[State 5, 1]\ntrigger1 = 1\nignorehitpause = 1\ntype = AngleDraw\nscale = 2, 2\n"
      "[State 5, 2]\ntrigger1 = 1\nignorehitpause = 1\ntype = AngleDraw\nscale = 2, -0.75\n");
  ASSERT_NE(table, nullptr);
  f.p1->stateSet = table;
  f.p1->stateNo = 5;
  f.p1->stateTime = 1;
  f.p1->hitPause = 200;  // nothing resets the scales while it lasts
  StateRunCurrent(f.p1);
  EXPECT_FLOAT_EQ(f.p1->drawScaleX, 4.0f) << "two controllers of scale 2 in one tick draw at four times the size";
  EXPECT_FLOAT_EQ(f.p1->drawScaleY, -1.5f);
  for (int tick = 0; tick < 200; ++tick) {
    StateRunCurrent(f.p1);
    ASSERT_TRUE(std::isfinite(f.p1->drawScaleX) && std::isfinite(f.p1->drawScaleY)) << tick;
    ASSERT_LE(std::fabs(f.p1->drawScaleX), 64.0f);
    ASSERT_LE(std::fabs(f.p1->drawScaleY), 64.0f);
  }
  EXPECT_FLOAT_EQ(f.p1->drawScaleX, 64.0f);
  // The y scale settles into a cycle: the first controller doubles 48 to 96 and is held at 64, and
  // the second multiplies by -0.75, which gives 48 with the sign turned over. As the sign changes
  // each tick, the size alone is compared.
  EXPECT_FLOAT_EQ(std::fabs(f.p1->drawScaleY), 48.0f) << "the second controller's 0.75 of the bound";
}

// ---- The entry ----

TEST(SCtrlExec, ACommandStartedChangeOfStateIsKeptForTheAi) {
  // The player's situation is stored before a controller is applied. The trigger's commands are
  // copied to startCommands afterwards, and here that happens for the ChangeState but not for the
  // VarSet.
  SCtrlFixture f;
  StateDefTable* table = f.Compile(
      "[Statedef 5]\n[State 5, 1]\ntrigger1 = 1\ntype = ChangeState\nvalue = 1000\n"
      "[Statedef 6]\n[State 6, 1]\ntrigger1 = 1\ntype = VarSet\nv = 0\nvalue = 1\n");
  ASSERT_NE(table, nullptr);
  PlayerRec* p = f.p1;
  // These differ from the state that ChangeState leads to, 1000, so a situation stored too late
  // would be caught.
  p->stateNo = 20;
  p->stateType = 2;
  p->moveType = 1;
  p->ctrl = 1;
  gGame->gameTick = 345;
  AiCmdListClear(&p->ai.startCommands);
  AiCmdListClear(&p->ai.triggerCommands);
  AiCmdListAdd(&p->ai.triggerCommands, 2);
  AiCmdListAdd(&p->ai.triggerCommands, 0);
  // A controller that changes nothing keeps the saved list.
  EXPECT_EQ(SCtrlFixture::Run(p, SCtrlFixture::First(table, 6)), 0);
  EXPECT_EQ(AiCmdListCount(&p->ai.startCommands), 0);
  EXPECT_EQ(p->ai.situation.stateNo, 20) << "the snapshot is taken for every controller";
  EXPECT_EQ(SCtrlFixture::Run(p, SCtrlFixture::First(table, 5)), 1);
  EXPECT_EQ(AiCmdListCount(&p->ai.startCommands), 2);
  EXPECT_EQ(p->ai.startCommands.labels[0], 2);
  EXPECT_EQ(p->ai.startCommands.labels[1], 0);
  EXPECT_EQ(p->ai.startTick, 345);
  EXPECT_EQ(p->ai.situation.stateNo, 20) << "the state before the controller";
  EXPECT_EQ(p->ai.situation.stateType, 2);
  EXPECT_EQ(p->ai.situation.moveType, 1);
  EXPECT_EQ(p->ai.situation.ctrl, 1);

  // In another character's states nothing is kept, nor on leaving them.
  PlayerRec* q = f.p3;
  // The tick differs from the startTick of 0 set next, so a start recorded by mistake would show.
  gGame->gameTick = 400;
  q->ai.startTick = 0;
  AiCmdListClear(&q->ai.startCommands);
  // A command is present on purpose: what holds the record back must be the borrowed states and
  // not an empty list.
  AiCmdListAdd(&q->ai.triggerCommands, 1);
  f.BorrowStates(q, 0);
  StateDefTable* borrowed = f.Compile(
      "[Statedef 5]\n[State 5, 1]\ntrigger1 = 1\ntype = ChangeState\nvalue = 0\n"
      "[Statedef 6]\n[State 6, 1]\ntrigger1 = 1\ntype = SelfState\nvalue = 0\n");
  ASSERT_NE(borrowed, nullptr);
  EXPECT_EQ(SCtrlFixture::Run(q, SCtrlFixture::First(borrowed, 5)), 1);
  // SelfState ends in the player's own states, yet nothing is kept: what counts is where the
  // player was when the controller began.
  EXPECT_EQ(SCtrlFixture::Run(q, SCtrlFixture::First(borrowed, 6)), 1);
  EXPECT_EQ(q->customStateSet, nullptr);
  EXPECT_EQ(AiCmdListCount(&q->ai.startCommands), 0);
  EXPECT_EQ(q->ai.startTick, 0);
  // Without commands behind it a change is not a move.
  AiCmdListClear(&q->ai.triggerCommands);
  // The player is in its own states again, so the empty command list is now what keeps the change
  // from being recorded.
  EXPECT_EQ(SCtrlFixture::Run(q, SCtrlFixture::First(table, 5)), 1);
  EXPECT_EQ(q->ai.startTick, 0);
}

// The same through the runner: the command trigger fills the list the
// change copies.
TEST(SCtrlExec, TheCommandTriggerNamesTheMoveItStarted) {
  // Two trigger1 lines must both hold, so both commands belong to the move and two labels are
  // expected.
  SCtrlFixture f;
  StateDefTable* table = f.Compile(
      "[Statedef 5]\n[State 5, 1]\ntrigger1 = command = \"holdfwd\"\ntrigger1 = command = \"x\"\n"
      "type = ChangeState\nvalue = 1000\n");
  ASSERT_NE(table, nullptr);
  PlayerRec* p = f.p1;
  gGame->gameTick = 50;
  for (bool borrowed : {false, true}) {
    if (borrowed) f.BorrowStates(p, 0);
    // The fixture's lent set is replaced by this table so that the same state 5 runs in both
    // passes; what differs is that the set counts as borrowed in the second.
    p->customStateSet = borrowed ? table : nullptr;
    p->stateSet = table;
    p->stateNo = 5;
    p->stateTime = 0;  // entering afresh: the persistence counters restart
    p->ctrl = 0;       // no walking off on the held forward
    AiCmdListClear(&p->ai.startCommands);
    p->ai.startTick = 0;
    CmdBufPushFacing(&p->cmdBuf, kCmdBtnForward);
    CmdBufPushFacing(&p->cmdBuf, kCmdBtnX);
    // A press is recognised on the tick after it was taken.
    for (int tick = 0; tick < 3; ++tick) {
      PlayerControlTick(p);
      ++gGame->gameTick;
    }
    EXPECT_EQ(StateRunCurrent(p), 1) << borrowed;
    EXPECT_EQ(p->stateNo, 1000) << borrowed;
    EXPECT_EQ(AiCmdListCount(&p->ai.startCommands), borrowed ? 0 : 2) << borrowed;
    // The tick was last advanced before the run, so a recorded start equals the present tick.
    EXPECT_EQ(p->ai.startTick, borrowed ? 0 : gGame->gameTick) << borrowed;
    // Lets both buttons go, so that the second pass begins with new presses and not with ones
    // still held.
    for (int32_t button : {kCmdBtnForward, kCmdBtnX}) {
      CmdBufPushFacing(&p->cmdBuf, button | kCmdEvRelease);
      PlayerControlTick(p);
      ++gGame->gameTick;
    }
  }
}

// ---- Dispatch ----

TEST(SCtrlExec, LaterFamiliesAreDispatchedAndChangeNothing) {
  SCtrlFixture f;
  // Without their parameter blocks (or, for 213, a controller of that code)
  // these do nothing.
  const int32_t codes[] = {30,  37,  38,  39,  70,  71,  72,  73,  74,  75,  76,  77,  78,  90,  100, 101,
                           102, 103, 104, 105, 106, 120, 130, 320, 321, 34,  200, 210, 212, 213, 214, 216,
                           220, 223, 300};
  for (int32_t code : codes) {
    // Value-initialised, so that the pointers in the record are null and not leftover memory.
    SCtrlRec c{};
    c.type = static_cast<SCtrlType>(code);
    const Fields before = SnapshotAll(f);
    SCtrlContext context;
    SCtrlContextBuild(f.p1, &context);
    // Calls the dispatch directly, past the fixture's Run, with a context built afresh for each
    // code.
    EXPECT_EQ(PlayerSCtrlApplyElem(f.p1, &c, &context), 0) << code;
    EXPECT_EQ(Changes(before, SnapshotAll(f)), "") << code;
  }
  EXPECT_EQ(f.TakeWarnings(), "");
}

TEST(SCtrlExecDeathTest, AnUnknownCodeEndsTheProgram) {
  // Gaps in the numbering, a code far above it and one below zero: a dispatch that tested ranges
  // instead of exact codes would accept some of them.
  for (int32_t code : {8, 14, 64, 10050, -1}) {
    SCtrlFixture f;
    SCtrlRec c{};
    c.type = static_cast<SCtrlType>(code);
    SCtrlContext context;
    SCtrlContextBuild(f.p1, &context);
    // The statement runs in a child process, so ending the program does not end the test run. Both
    // the exit code 1 and the message on the error stream are required.
    EXPECT_EXIT(PlayerSCtrlApplyElem(f.p1, &c, &context), ::testing::ExitedWithCode(1),
                "PlayerSCtrlApplyElem not recognised")
        << code;
  }
}

}  // namespace
