/*
 * Checks how trigger text is compiled into expression tokens, mostly through one table of inputs
 * and expected results. TrigCompile fills parallel arrays of values and tags and returns the token
 * count; the trigger node comes last, after the tokens of its arguments. The fixture sets up the
 * game state, a command list and a compile context, which the compiling tests share, while the
 * arity and hit variable lookups run without it. Nodes are handed over as pointers inside tokens,
 * so a test reads their fields first and then frees them through the token arrays or the
 * expression that holds them.
 */
#include "game/st-trig.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include "game/cmd-file.h"
#include "game/compile-ctx.h"
#include "game/expr.h"
#include "game/game-state.h"
#include "support/game-fixture.h"

namespace {

// Namespace-scope object because both the command list and LabelsOfAnyLength need the same text.
// Its 100 characters show that matching doesn't depend on labels being short.
const std::string kLongLabel(100, 'L');

// A command list as the command file reader would leave it.
struct Commands {
  // Records and labels run in parallel: entry i of one describes entry i of the other.
  CmdRecord records[5]{};
  char* labels[5]{};
  CommandList list{};
  // The label pointers refer to these strings' own buffers, so the strings must stay unchanged and
  // the struct must stay where it was built. A copied Commands would still point into the
  // original.
  std::string names[5] = {"recovery", "fwd", "qcf_x", "fwd", kLongLabel};
  Commands() {
    // Two entries named "fwd" share number 1, as one command can have several definitions. The
    // long label sits at index 4 but has number 3, so a lookup that returned the index instead of
    // the number would be caught.
    int32_t numbers[5] = {0, 1, 2, 1, 3};
    for (int i = 0; i < 5; ++i) {
      labels[i] = names[i].data();
      records[i].number = numbers[i];
    }
    list.commands = records;
    list.labels = labels;
    list.count = 5;
    // Counts distinct command numbers, 0 to 3, and so is one less than the record count.
    list.labelCount = 4;
  }
};

// Only the redirectArg check looks for this value. In another column it would be compared as an
// ordinary number.
constexpr int kAny = INT_MIN;  // field not checked

// Rows are filled by position, so a field added or moved here means changing both macros and the
// written-out rows as well.
struct Case {
  const char* text;
  int32_t tokens;  // 0: the compile fails
  int32_t code;
  int32_t redirect;
  // Expected value of the redirect's argument once evaluated, not its text: "playerid(50 + 6)"
  // gives 56. Leaving the argument out gives 0 for helper but -1 for target.
  int32_t redirectArg;
  int32_t comparison;
  int32_t isFloat;
  // The meaning depends on the trigger: the axis for "pos y" (1), the command number for "fwd"
  // (1), or the first operand of a comparison, such as 10 in "projhit3 = 1, < 10".
  int32_t selector;
  // Upper bound of an interval: "= [2, 8)" puts 2 in selector and 8 here. It stays 0 for
  // single-operand comparisons.
  int32_t second;
  // Also depends on the trigger: the number attached to projhit3 (3), the divisor of timemod (4),
  // or the animelem element counted from zero, so "animelem = 3" expects 2. A bare "win" expects
  // -1, which keeps it apart from "winko" with 1.
  int32_t extra;
  // The value after the first "=" in the projectile triggers: 1 for "projhit3 = 1, < 10" and 0 for
  // "projguarded12 = 0, >= 5".
  int32_t outcome;
  const char* error;  // game-side message ("" none) for failures
  const char* rest;   // text left after the trigger, null not checked
};

// Shorthands for rows: plain triggers only care about code and float flag.
#define PLAIN(text, code, flt) {text, 1, code, 0, kAny, 0, flt, 0, 0, 0, 0, "", ""}
// The zeros are fillers, since a rejected row ends after its message and count are checked. An
// empty error is still an expectation: the compile must fail and leave errorText empty.
#define REJECT(text, error) {text, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, error, nullptr}

// When the comparison is left out, "projhit = 1" and "animelem = 3" expect the closed interval
// from 0 to 0. Oversized numbers are clamped: 99999999999 becomes INT_MAX both as a projectile
// number and as an operand. Attribute masks are combined bits, so "SCA, NA, SP" expects 0x007 |
// 0x008 | 0x400 = 0x40F. The leftover text is matched to the character, including whether a
// leading space remains: "&& 1" after projhit1 but " && 1" after a quoted command.
const Case kCases[] = {
    PLAIN("time", kTrigTime, 0),
    PLAIN("Time", kTrigTime, 0),
    PLAIN("TIME", kTrigTime, 0),
    PLAIN("statetime", kTrigTime, 0),
    PLAIN("life", kTrigLife, 0),
    PLAIN("ishelper", kTrigIsHelper, 0),
    PLAIN("numhelper", kTrigNumHelper, 0),
    PLAIN("numexplod", kTrigNumExplod, 0),
    PLAIN("numtarget", kTrigNumTarget, 0),
    PLAIN("winperfect", kTrigWinPerfect, 0),
    PLAIN("pi", kTrigPi, 1),
    PLAIN("e", kTrigE, 1),
    PLAIN("E", kTrigE, 1),
    PLAIN("tickspersecond", kTrigTicksPerSecond, 0),
    {"frontedgebodydist", 1, kTrigFrontEdgeDist, 0, kAny, 0, 0, 0, 0, 1, 0, "", ""},
    {"backedgedist", 1, kTrigBackEdgeDist, 0, kAny, 0, 0, 0, 0, 0, 0, "", ""},
    {"time + 1", 1, kTrigTime, 0, kAny, 0, 0, 0, 0, 0, 0, "", "+ 1"},
    REJECT("timex", "Invalid trigger: timex"),
    REJECT("_x", "Invalid trigger: _x"),
    // Redirection.
    {"helper(3), var(1)", 2, kTrigVar, kRedirHelper, 3, 0, 0, 0, 0, 0, 0, "", ""},
    {"helper , var(1)", 2, kTrigVar, kRedirHelper, 0, 0, 0, 0, 0, 0, 0, "", ""},
    {"target, life", 1, kTrigLife, kRedirTarget, -1, 0, 0, 0, 0, 0, 0, "", ""},
    {"target(5), life", 1, kTrigLife, kRedirTarget, 5, 0, 0, 0, 0, 0, 0, "", ""},
    {"partner, life", 1, kTrigLife, kRedirPartner, 0, 0, 0, 0, 0, 0, 0, "", ""},
    {"enemy(1), life", 1, kTrigLife, kRedirEnemy, 1, 0, 0, 0, 0, 0, 0, "", ""},
    {"EnemyNear, life", 1, kTrigLife, kRedirEnemyNear, 0, 0, 0, 0, 0, 0, 0, "", ""},
    {"playerid(56), life", 1, kTrigLife, kRedirPlayerId, 56, 0, 0, 0, 0, 0, 0, "", ""},
    {"playerid(50 + 6), life", 1, kTrigLife, kRedirPlayerId, 56, 0, 0, 0, 0, 0, 0, "", ""},
    {"parent, life", 1, kTrigLife, kRedirParent, kAny, 0, 0, 0, 0, 0, 0, "", ""},
    {"root,pos x", 1, kTrigPos, kRedirRoot, kAny, 0, 1, 0, 0, 0, 0, "", ""},
    REJECT("playerid, life", ""),
    REJECT("parent(1), life", ""),
    REJECT("helper(1) life", ""),
    REJECT("helper(1,2), life", ""),
    REJECT("helper(1.5), life", ""),
    REJECT("helper(1), timex", "Invalid trigger: timex"),
    REJECT("parent,", "Invalid trigger: "),
    // Win and lose.
    {"winko", 1, kTrigWin, 0, kAny, 0, 0, 0, 0, 1, 0, "", ""},
    {"WinKO", 1, kTrigWin, 0, kAny, 0, 0, 0, 0, 1, 0, "", ""},
    {"wintime", 1, kTrigWin, 0, kAny, 0, 0, 0, 0, 3, 0, "", ""},
    {"winti", 1, kTrigWin, 0, kAny, 0, 0, 0, 0, 3, 0, "", ""},
    {"win", 1, kTrigWin, 0, kAny, 0, 0, 0, 0, -1, 0, "", ""},
    {"loseko", 1, kTrigLose, 0, kAny, 0, 0, 0, 0, 1, 0, "", ""},
    {"losetime", 1, kTrigLose, 0, kAny, 0, 0, 0, 0, 3, 0, "", ""},
    {"lose", 1, kTrigLose, 0, kAny, 0, 0, 0, 0, -1, 0, "", ""},
    REJECT("winxy", "Invalid win trigger: winxy"),
    REJECT("losexx", "Invalid lose trigger: losexx"),
    // Projectile contact.
    {"projhit3 = 1, < 10", 1, kTrigProjHit, 0, kAny, kCmpLt, 0, 10, 0, 3, 1, "", ""},
    {"projhit = 1", 1, kTrigProjHit, 0, kAny, kCmpIntervalCC, 0, 0, 0, 0, 1, "", ""},
    {"projguarded12 = 0, >= 5", 1, kTrigProjGuarded, 0, kAny, kCmpGe, 0, 5, 0, 12, 0, "", ""},
    {"projcontact = 1, = [2, 8)", 1, kTrigProjContact, 0, kAny, kCmpIntervalCO, 0, 2, 8, 0, 1, "", ""},
    {"projhit99999999999 = 1", 1, kTrigProjHit, 0, kAny, kCmpIntervalCC, 0, 0, 0, INT_MAX, 1, "", ""},
    {"projhit1 = 1 && 1", 1, kTrigProjHit, 0, kAny, kCmpIntervalCC, 0, 0, 0, 1, 1, "", "&& 1"},
    REJECT("projhit", ""),
    REJECT("projhit = x", ""),
    // Element and divisor.
    {"animelem = 3", 1, kTrigAnimElem, 0, kAny, kCmpIntervalCC, 0, 0, 0, 2, 0, "", ""},
    {"animelem = 3, >= 2", 1, kTrigAnimElem, 0, kAny, kCmpGe, 0, 2, 0, 2, 0, "", ""},
    {"animelem = 2, = (1, 4]", 1, kTrigAnimElem, 0, kAny, kCmpIntervalOC, 0, 1, 4, 1, 0, "", ""},
    {"animelem = 2, -1", 1, kTrigAnimElem, 0, kAny, kCmpEq, 0, -1, 0, 1, 0, "", ""},
    {"animelem = 3 && time", 1, kTrigAnimElem, 0, kAny, kCmpIntervalCC, 0, 0, 0, 2, 0, "", "&& time"},
    REJECT("animelem = 0", "Anim must be > 0"),
    REJECT("animelem", ""),
    REJECT("animelem = x", ""),
    {"timemod = 4, 2", 1, kTrigTimeMod, 0, kAny, kCmpEq, 0, 2, 0, 4, 0, "", ""},
    {"timemod = 4, != 3", 1, kTrigTimeMod, 0, kAny, kCmpNe, 0, 3, 0, 4, 0, "", ""},
    {"timemod = 4, <= 99999999999", 1, kTrigTimeMod, 0, kAny, kCmpLe, 0, INT_MAX, 0, 4, 0, "", ""},
    REJECT("timemod = 4", ""),
    REJECT("timemod = 0, 1", ""),
    // Components.
    {"pos y", 1, kTrigPos, 0, kAny, 0, 1, 1, 0, 0, 0, "", ""},
    {"Pos X", 1, kTrigPos, 0, kAny, 0, 1, 0, 0, 0, 0, "", ""},
    {"vel z", 1, kTrigVel, 0, kAny, 0, 1, 2, 0, 0, 0, "", ""},
    {"p2bodydist x", 1, kTrigP2BodyDist, 0, kAny, 0, 1, 0, 0, 0, 0, "", ""},
    {"hitvel y > 1", 1, kTrigHitVel, 0, kAny, 0, 1, 1, 0, 0, 0, "", "> 1"},
    REJECT("pos w", ""),
    REJECT("pos", ""),
    // Keyword comparisons.
    {"command = \"fwd\"", 1, kTrigCommand, 0, kAny, kCmpEq, 0, 1, 0, 0, 0, "", ""},
    {"command != \"qcf_x\"", 1, kTrigCommand, 0, kAny, kCmpNe, 0, 2, 0, 0, 0, "", ""},
    {"command = \"recovery\" && 1", 1, kTrigCommand, 0, kAny, kCmpEq, 0, 0, 0, 0, 0, "", " && 1"},
    REJECT("command = \"FWD\"", "Undefined command label: \"FWD\".\nIf not misspelling in CNS, check CMD"),
    REJECT("command = \"fw\"", "Undefined command label: \"fw\".\nIf not misspelling in CNS, check CMD"),
    REJECT("command = fwd", ""),
    REJECT("command \"fwd\"", ""),
    {"statetype = S", 1, kTrigStateType, 0, kAny, kCmpEq, 0, 1, 0, 0, 0, "", ""},
    {"statetype != a", 1, kTrigStateType, 0, kAny, kCmpNe, 0, 3, 0, 0, 0, "", ""},
    {"p2statetype = L", 1, kTrigP2StateType, 0, kAny, kCmpEq, 0, 4, 0, 0, 0, "", ""},
    {"statetype = C", 1, kTrigStateType, 0, kAny, kCmpEq, 0, 2, 0, 0, 0, "", ""},
    REJECT("statetype = X", ""),
    REJECT("statetype S", ""),
    {"movetype = H", 1, kTrigMoveType, 0, kAny, kCmpEq, 0, 2, 0, 0, 0, "", ""},
    {"p2movetype != i", 1, kTrigP2MoveType, 0, kAny, kCmpNe, 0, 0, 0, 0, 0, "", ""},
    {"movetype = A", 1, kTrigMoveType, 0, kAny, kCmpEq, 0, 1, 0, 0, 0, "", ""},
    REJECT("movetype = x", ""),
    {"hitdefattr = SC, NA", 1, kTrigHitDefAttr, 0, kAny, kCmpEq, 0, 0x00B, 0, 0, 0, "", ""},
    {"hitdefattr != A, AP", 1, kTrigHitDefAttr, 0, kAny, kCmpNe, 0, 0xE04, 0, 0, 0, "", ""},
    {"hitdefattr = SC, N)", 1, kTrigHitDefAttr, 0, kAny, kCmpEq, 0, 0x24B, 0, 0, 0, "", ")"},
    {"hitdefattr = SCA, NA, SP && 1", 1, kTrigHitDefAttr, 0, kAny, kCmpEq, 0, 0x40F, 0, 0, 0, "", "&& 1"},
    REJECT("hitdefattr = SX", ""),
    {"teammode = simul", 1, kTrigTeamMode, 0, kAny, kCmpEq, 0, 1, 0, 0, 0, "", ""},
    {"teammode != Turns", 1, kTrigTeamMode, 0, kAny, kCmpNe, 0, 3, 0, 0, 0, "", ""},
    {"teammode = single)", 1, kTrigTeamMode, 0, kAny, kCmpEq, 0, 0, 0, 0, 0, "", ")"},
    REJECT("teammode = tag", "Invalid TeamMode tag in teammode = tag"),
    {"p2name = \"Kung Fu Man\"", 1, kTrigP2Name, 0, kAny, kCmpEq, 0, 1, 0, 0, 0, "", ""},
    {"name != \"x\"", 1, kTrigP1Name, 0, kAny, kCmpNe, 0, 1, 0, 0, 0, "", ""},
    {"authorname = \"A\"", 1, kTrigAuthorName, 0, kAny, kCmpEq, 0, 1, 0, 0, 0, "", ""},
    REJECT("p1name = \"x", ""),
    REJECT("p1name = x", ""),
    // Parenthesised names.
    {"gethitvar(fall.envshake.freq)", 1, kTrigGetHitVar, 0, kAny, 0, 1, 34, 0, 0, 0, "", ""},
    {"GetHitVar( xvel )", 1, kTrigGetHitVar, 0, kAny, 0, 1, 17, 0, 0, 0, "", ""},
    {"gethitvar(damage)", 1, kTrigGetHitVar, 0, kAny, 0, 0, 6, 0, 0, 0, "", ""},
    {"gethitvar(Fall.Envshake.Ampl)", 1, kTrigGetHitVar, 0, kAny, 0, 0, 33, 0, 0, 0, "", ""},
    REJECT("gethitvar(foo)", "Invalid varname foo in: gethitvar"),
    REJECT("gethitvar", "Need to specify gethitvar(varname): gethitvar"),
    REJECT("gethitvar(damage", "Missing closing parenthesis: gethitvar(damage"),
    {"const(size.xscale)", 1, kTrigConst, 0, kAny, 0, 1, 11, 0, 0, 0, "", ""},
    {"const(data.life)", 1, kTrigConst, 0, kAny, 0, 0, 0, 0, 0, 0, "", ""},
    {"const(velocity.walk.fwd.x)", 1, kTrigConst, 0, kAny, 0, 1, 25, 0, 0, 0, "", ""},
    {"const(data.floatpersistindex)", 1, kTrigConst, 0, kAny, 0, 0, 65, 0, 0, 0, "", ""},
    REJECT("const(foo)", "Invalid cnstname foo in: const"),
    REJECT("const", "Need to specify const(varname): const"),
    REJECT("stagevar(x)", "Invalid varname x in: stagevar"),
    REJECT("stagevar(x", "Missing closing parenthesis: stagevar(x"),
    REJECT("stagevar", "Need to specify stagevar(varname): stagevar"),
    // Functions.
    {"sin(1)", 2, kTrigSin, 0, kAny, 0, 1, 0, 0, 0, 0, "", ""},
    {"log(2, 8)", 3, kTrigLog, 0, kAny, 0, 1, 0, 0, 0, 0, "", ""},
    {"ifelse(1, 2, 3)", 4, kTrigIfElse, 0, kAny, 0, 0, 0, 0, 0, 0, "", ""},
    {"ifelse(time = [1,5], 1, 2.5)", 8, kTrigIfElse, 0, kAny, 0, 0, 0, 0, 0, 0, "", ""},
    {"abs(-2.5)", 2, kTrigAbs, 0, kAny, 0, 0, 0, 0, 0, 0, "", ""},
    {"fvar(1)", 2, kTrigFVar, 0, kAny, 0, 1, 0, 0, 0, 0, "", ""},
    {"sysfvar(1)", 2, kTrigSysFVar, 0, kAny, 0, 1, 0, 0, 0, 0, "", ""},
    {"var(1+2) * 2", 4, kTrigVar, 0, kAny, 0, 0, 0, 0, 0, 0, "", "* 2"},
    {"numexplod(2)", 2, kTrigNumExplodId, 0, kAny, 0, 0, 0, 0, 0, 0, "", ""},
    {"numtarget (1)", 2, kTrigNumTargetId, 0, kAny, 0, 0, 0, 0, 0, 0, "", ""},
    {"ishelper(3)", 2, kTrigIsHelperId, 0, kAny, 0, 0, 0, 0, 0, 0, "", ""},
    {"numhelper(1)", 2, kTrigNumHelperId, 0, kAny, 0, 0, 0, 0, 0, 0, "", ""},
    {"animelemtime(var(2))", 3, kTrigAnimElemTime, 0, kAny, 0, 0, 0, 0, 0, 0, "", ""},
    REJECT("ifelse(1, 2)", ""),
    REJECT("sin(1, 2)", ""),
    REJECT("sin 1", ""),
    REJECT("sin()", ""),
    REJECT("var(1", ""),
    REJECT("var(timex)", "Invalid trigger: timex"),
};

// Googletest builds a new fixture for each test, so context and command list don't carry over from
// one test to the next.
class TrigTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestAllegroInit();
    // A fatal failure here skips the test body, which could not work without the game variables.
    // TearDown still runs in that case.
    ASSERT_TRUE(GameVarsInit());
    CompileContextInit(&ctx, &commands.list, nullptr);
  }
  void TearDown() override { GameVarsFree(); }
  // Declared before the context that is given its address, so it is built first and destroyed
  // last.
  Commands commands;
  CompileContext ctx{};
};

// Valid only for a token tagged kExprTagTrig, whose value is a node address stored as an integer.
// Other tags hold plain numbers, so check the tag before calling this.
const TrigNode* NodeOf(ExprToken v) { return reinterpret_cast<const TrigNode*>(static_cast<uintptr_t>(v)); }

// Nested triggers are tokens in the same flat array, so one pass reaches them all: for
// "ifelse(var(1), 2.5, 3)" it frees the var node and the ifelse node. The tag test keeps integer
// and float tokens from being taken for pointers. With n at 0 nothing happens.
void FreeTokens(ExprToken* values, uint8_t* types, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    if (types[i] == kExprTagTrig) TrigNodeFree(const_cast<TrigNode*>(NodeOf(values[i])));
  }
}

TEST_F(TrigTest, CaseTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // Starting each row with a new context keeps the message of a rejected row out of the next
    // row's errorText check.
    CompileContextInit(&ctx, &commands.list, nullptr);
    // Left uninitialised; only the first n entries mean anything after the compile.
    ExprToken values[kExprTokenMax];
    uint8_t types[kExprTokenMax];
    const char* end = nullptr;
    int32_t n = TrigCompile(c.text, &ctx, values, types, kExprTokenMax, &end);
    // Checked for accepted rows too, which must leave no message behind.
    EXPECT_STREQ(ctx.errorText, c.error);
    EXPECT_EQ(n, c.tokens);
    // A rejected row has no node to inspect and nothing to free.
    if (n <= 0) continue;
    // Fatal, because the cast below would turn a number into a pointer if the last token were not
    // a trigger. A failure here ends the whole table, not just this row.
    ASSERT_EQ(types[n - 1], kExprTagTrig);
    const TrigNode* node = NodeOf(values[n - 1]);
    EXPECT_EQ(node->code, c.code);
    EXPECT_EQ(node->redirect, c.redirect);
    if (c.redirectArg != kAny) {
      // The argument is kept as a compiled expression inside the node, so it has to be evaluated
      // to be compared. No game object is passed, which suffices because the table uses constant
      // arguments.
      EXPECT_EQ(ExprEvalInt(nullptr, &node->redirectArg, 0), c.redirectArg);
    }
    EXPECT_EQ(node->comparison, c.comparison);
    EXPECT_EQ(node->isFloat, c.isFloat);
    EXPECT_EQ(node->selector, c.selector);
    EXPECT_EQ(node->second, c.second);
    EXPECT_EQ(node->extra, c.extra);
    EXPECT_EQ(node->outcome, c.outcome);
    if (c.rest) {
      EXPECT_STREQ(end, c.rest);
    }
    // Must follow the field checks, which still read the node. Those checks are non-fatal, so a
    // mismatch doesn't skip the release.
    FreeTokens(values, types, n);
  }
}

// Covers ownership of the quoted name, where the table only looks at the numeric fields.
TEST_F(TrigTest, NameTextIsOwnedByTheNode) {
  ExprToken values[4];
  uint8_t types[4];
  const char* end = nullptr;
  ASSERT_EQ(TrigCompile("p2name = \"Kung Fu Man\"", &ctx, values, types, 4, &end), 1);
  const TrigNode* node = NodeOf(values[0]);
  EXPECT_STREQ(node->text, "Kung Fu Man");
  TrigNode* clone = nullptr;
  ASSERT_TRUE(TrigNodeClone(&clone, node));
  // Different addresses with equal contents prove a real copy, so either node can be freed without
  // affecting the other.
  EXPECT_NE(clone->text, node->text);
  EXPECT_STREQ(clone->text, "Kung Fu Man");
  TrigNodeFree(clone);
  FreeTokens(values, types, 1);
}

// Arguments are laid out in postfix order, which lets an evaluator have their values ready when it
// reaches the trigger.
TEST_F(TrigTest, FunctionArgumentsPrecedeTheTrigger) {
  ExprToken values[16];
  uint8_t types[16];
  const char* end = nullptr;
  int32_t n = TrigCompile("ifelse(var(1), 2.5, 3) + 1", &ctx, values, types, 16, &end);
  // The five tokens are 1, var, 2.5, 3 and ifelse. "+ 1" isn't counted, because compiling stops
  // after the closing parenthesis and leaves the operator to the caller.
  ASSERT_EQ(n, 5);
  EXPECT_EQ(types[0], kExprTagInt);
  EXPECT_EQ(values[0], 1);
  ASSERT_EQ(types[1], kExprTagTrig);
  EXPECT_EQ(NodeOf(values[1])->code, kTrigVar);
  EXPECT_EQ(types[2], kExprTagFloat);
  float f;
  // A float token carries the bit pattern of the float, not a converted number. Narrowing to 32
  // bits and copying the bytes recovers it without breaking aliasing rules.
  int32_t bits = static_cast<int32_t>(values[2]);
  std::memcpy(&f, &bits, sizeof f);
  // Exact comparison works because 2.5 has an exact binary representation.
  EXPECT_EQ(f, 2.5f);
  EXPECT_EQ(types[3], kExprTagInt);
  EXPECT_EQ(values[3], 3);
  ASSERT_EQ(types[4], kExprTagTrig);
  EXPECT_EQ(NodeOf(values[4])->code, kTrigIfElse);
  EXPECT_STREQ(end, "+ 1");
  FreeTokens(values, types, n);

  // Inside an expression the trigger's value takes part like any other.
  CompiledExpr e{};
  // Here the operator around the trigger is compiled as well, so the trigger lands at index 3 with
  // the addition after it.
  ASSERT_TRUE(ExprCompile("1 + sin(2 * 3)", &e, &ctx, nullptr, 0));
  ASSERT_EQ(e.count, 5);  // 1, 2, "* 3", sin, +
  EXPECT_EQ(e.types[3], kExprTagTrig);
  EXPECT_EQ(ExprTokenOp(e.types[4], e.values[4]), kOpAdd);
  // The tokens belong to the expression this time, so it releases the sin node itself.
  ExprFree(&e);
}

// The room is counted in tokens, arguments included. ifelse with three arguments needs four and
// gets three, sin(1) needs two and gets one, and time gets none; each must return 0 and leaves the
// test nothing to free. The last call has exactly enough room and must succeed.
TEST_F(TrigTest, RoomIsRespected) {
  ExprToken values[3];
  uint8_t types[3];
  const char* end = nullptr;
  EXPECT_EQ(TrigCompile("ifelse(1, 2, 3)", &ctx, values, types, 3, &end), 0);
  EXPECT_EQ(TrigCompile("sin(1)", &ctx, values, types, 1, &end), 0);
  EXPECT_EQ(TrigCompile("time", &ctx, values, types, 0, &end), 0);
  EXPECT_EQ(TrigCompile("sin(1)", &ctx, values, types, 2, &end), 2);
  FreeTokens(values, types, 2);
}

// Runs from a long known label through an overlong unknown one to a context without commands.
TEST_F(TrigTest, LabelsOfAnyLength) {
  ExprToken values[2];
  uint8_t types[2];
  const char* end = nullptr;
  std::string text = "command = \"" + kLongLabel + "\"";
  ASSERT_EQ(TrigCompile(text.c_str(), &ctx, values, types, 2, &end), 1);
  // Number 3 from the record, not the label's list index of 4.
  EXPECT_EQ(NodeOf(values[0])->selector, 3);
  FreeTokens(values, types, 1);
  // An unknown label longer than the error text is cut, never overrun.
  std::string huge = "command = \"" + std::string(3000, 'q') + "\"";
  EXPECT_EQ(TrigCompile(huge.c_str(), &ctx, values, types, 2, &end), 0);
  // The text must fill the buffer up to its terminator, which shows that the message was shortened
  // rather than dropped. This relies on 3000 characters being more than the buffer holds.
  EXPECT_EQ(std::strlen(ctx.errorText), static_cast<size_t>(kGameErrorTextSize - 1));
  // A second, fixed message is kept apart from the detailed one, so cutting the label doesn't
  // affect it.
  EXPECT_STREQ(ctx.libErrorText, "Couldn't parse command.");
  // No command list at all: every label is undefined.
  CompileContextInit(&ctx, nullptr, nullptr);
  EXPECT_EQ(TrigCompile("command = \"fwd\"", &ctx, values, types, 2, &end), 0);
}

// Calls the comparison parser directly, which also reaches float operands and malformed intervals
// that the table leaves out. A bare number means equality, so "-5 && 1" yields kCmpEq with -5 and
// stops before " && 1". Each bracket decides its own end of the interval: "[1, 4)" includes 1 and
// excludes 4.
TEST_F(TrigTest, CompareParse) {
  struct Row {
    const char* text;
    // An input, not an expectation: it is set on the node before parsing and decides whether
    // operands go to the integer or the float fields.
    int isFloat;
    int ok;
    int32_t cmp;
    // Expected selector and second; both stay 0 in float rows, just as fa and fb do in integer
    // rows.
    int32_t a, b;
    float fa, fb;
    const char* rest;
  } rows[] = {
      {"5", 0, 1, kCmpEq, 5, 0, 0, 0, ""},
      {"-5 && 1", 0, 1, kCmpEq, -5, 0, 0, 0, " && 1"},
      {"!= 3", 0, 1, kCmpNe, 3, 0, 0, 0, ""},
      {"> 3", 0, 1, kCmpGt, 3, 0, 0, 0, ""},
      {">= 3", 0, 1, kCmpGe, 3, 0, 0, 0, ""},
      {"< 3", 0, 1, kCmpLt, 3, 0, 0, 0, ""},
      {"<= -3", 0, 1, kCmpLe, -3, 0, 0, 0, ""},
      {"= [1, 4]", 0, 1, kCmpIntervalCC, 1, 4, 0, 0, ""},
      {"= [1, 4)", 0, 1, kCmpIntervalCO, 1, 4, 0, 0, ""},
      {"= (1, 4]", 0, 1, kCmpIntervalOC, 1, 4, 0, 0, ""},
      {"= (-4,-1) || 1", 0, 1, kCmpIntervalOO, -4, -1, 0, 0, " || 1"},
      {"> 2.5", 1, 1, kCmpGt, 0, 0, 2.5f, 0, ""},
      {"= [1.5, 2.5)", 1, 1, kCmpIntervalCO, 0, 0, 1.5f, 2.5f, ""},
      {"", 0, 0, 0, 0, 0, 0, 0, nullptr},
      {"!", 0, 0, 0, 0, 0, 0, 0, nullptr},
      {"! 3", 0, 0, 0, 0, 0, 0, 0, nullptr},
      {"= x", 0, 0, 0, 0, 0, 0, 0, nullptr},
      {"& 3", 0, 0, 0, 0, 0, 0, 0, nullptr},
      {"= (1, 2", 0, 0, 0, 0, 0, 0, 0, nullptr},
      {"= [1", 0, 0, 0, 0, 0, 0, 0, nullptr},
      {"= [1,", 0, 0, 0, 0, 0, 0, 0, nullptr},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    // Zeroed for each row, so operand fields the parser doesn't write compare equal to the zeros
    // in the table.
    TrigNode node{};
    node.isFloat = r.isFloat;
    const char* end = nullptr;
    ASSERT_EQ(TrigCompareParse(r.text, &node, &end), r.ok);
    // After a failed parse neither the node nor the end pointer is examined.
    if (!r.ok) continue;
    EXPECT_EQ(node.comparison, r.cmp);
    EXPECT_EQ(node.selector, r.a);
    EXPECT_EQ(node.second, r.b);
    EXPECT_EQ(node.firstF, r.fa);
    EXPECT_EQ(node.secondF, r.fb);
    EXPECT_STREQ(end, r.rest);
  }
}

// Arity separates the two forms of a name: "numexplod(2)" compiles to kTrigNumExplodId, which
// takes one argument, while plain "numexplod" has a code of its own. Codes that take no arguments
// give 0, including the two passed as bare numbers.
TEST(TrigArity, Codes) {
  EXPECT_EQ(TrigArity(kTrigIfElse), 3);
  EXPECT_EQ(TrigArity(kTrigLog), 2);
  EXPECT_EQ(TrigArity(kTrigSin), 1);
  EXPECT_EQ(TrigArity(kTrigAnimElemNo), 1);
  EXPECT_EQ(TrigArity(kTrigNumExplodId), 1);
  EXPECT_EQ(TrigArity(319), 0);
  EXPECT_EQ(TrigArity(349), 0);
  EXPECT_EQ(TrigArity(kTrigTime), 0);
  EXPECT_EQ(TrigArity(kTrigE), 0);
}

// The index found by name is what the node stores as selector, and the float flag is looked up
// from that index. Neighbours can differ: 33 is an integer item and 35 a float.
TEST(TrigGetHitVar, Items) {
  EXPECT_EQ(TrigGetHitVarIndex("xveladd"), 0);
  EXPECT_EQ(TrigGetHitVarIndex("fall.envshake.phase"), 35);
  EXPECT_EQ(TrigGetHitVarIsFloat(35), 1);
  EXPECT_EQ(TrigGetHitVarIsFloat(33), 0);
  // An unknown name gives -1. Mixed case still works through TrigCompile, as the table row
  // "Fall.Envshake.Ampl" with index 33 shows.
  EXPECT_EQ(TrigGetHitVarIndex("XVELADD"), -1);  // callers lower-case first
  // An index with no item behind it gives 0 instead of an error, so this result alone doesn't
  // prove that the index is valid.
  EXPECT_EQ(TrigGetHitVarIsFloat(99), 0);
}

}  // namespace
