/*
 * Feeds expression texts through ExprCompile and checks what ExprEval, ExprEvalInt and
 * ExprEvalFloat make of the result for the fixture's player. Compile errors land in ctx,
 * evaluation warnings in the text ring gGame->clipboard and working values on the global
 * gExprStack, so a check depends on the state those three are in. One table covers operators,
 * literals, intervals and assignment results; the tests after it take up stored variables, list
 * items, limits, copying and ownership, dumps and redirects. The last tests expect the process to
 * exit, on operand types or token lists that the evaluator rejects.
 */
#include "game/expr.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/common.h"
#include "game/compile-ctx.h"
#include "game/game-state.h"
#include "game/st-trig.h"
#include "lib/array.h"
#include "lib/text-ring.h"
#include "lib/util.h"
#include "support/block-fixture.h"
#include "support/match-fixture.h"

namespace {

// A float constant is kept as its bit pattern in the int32_t field constValue. Copying the bytes
// reads it back without a numeric conversion and without breaking the aliasing rules.
float Bits(int32_t v) {
  float f;
  std::memcpy(&f, &v, sizeof f);
  return f;
}

std::vector<std::string> WarningLines() {
  std::vector<std::string> lines;
  // The visitor takes a plain function and a user pointer, so the lambda captures nothing and
  // reaches the vector through that pointer. Each line is copied into its own std::string, which
  // stays valid when the ring is cleared later.
  TextRingVisit(
      gGame->clipboard,
      [](const char* line, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line); }, &lines);
  return lines;
}

class ExprTest : public BlockFixture {
 protected:
  // Every warning line still in the ring, each ended with '\n'; unlike
  // TakeWarnings it leaves them there.
  std::string Warnings() {
    std::string all;
    for (const std::string& l : WarningLines()) all += l + "\n";
    return all;
  }
};

// Fail means ExprCompile returns 0 and nothing is evaluated. Int and Float stand for the kinds 1
// and 2 that ExprEval returns, so a right number of the wrong type still fails its row.
enum class Want { Fail, Int, Float };

// One row of the table. The text is compiled and, unless it must fail, evaluated once. The error
// text is compared in both cases, so a Fail row with "" states that this failure sets no
// expression message.
struct Case {
  const char* text;
  // Passed to ExprCompile as the wanted kind, with 0 for no preference. It converts or refuses a
  // folded constant only: "5" with kExprFloat becomes 5.0, while "1+1" with kExprFloat still
  // evaluates to an int.
  int32_t kind;
  Want want;
  // A double holds every int32_t exactly, so one field serves both kinds. Float results are
  // narrowed to float before the comparison, which is why 0.1f + 0.2f is written with float
  // operands.
  double value;         // the int or float result
  const char* error;    // expected expression message (library text role); "" none
  // A substring is enough because the ring may hold other text around it. With "" the ring must be
  // completely empty after the evaluation.
  const char* warning;  // a warning line must contain this; "" none expected
  int isConst;          // -1 don't care, 0 token list, 1 folded constant
};

// Integer arithmetic wraps at 32 bits, so 2**31 gives this value and so does 2147483647 + 1. An
// integer literal out of range is clamped instead: -99999999999 also reads as this value.
constexpr double kMin = static_cast<double>(INT_MIN);
constexpr double kMax = static_cast<double>(INT_MAX);

// Many rows are chosen so that another grouping would give another result. "-2**2" is 4 because
// the minus belongs to the literal, and "2**3**2" is 64, (2**3)**2, not 512. "6 & 3 ^ 1" is (6 &
// 3) ^ 1 = 3, where the other order gives 2. A failed operation counts as 0 in a sum, so "1/0 + 5"
// is 5, but an interval test on it is 0 for both = and !=. An interval must end its expression: "3
// = [1,5] && 1" fails, while the bracketed form compiles.
const Case kCases[] = {
    // Precedence and grouping.
    {"1+2*3", 0, Want::Int, 7, "", "", 0},
    {"(1+2)*3", 0, Want::Int, 9, "", "", 0},
    {"((2))", 0, Want::Int, 2, "", "", 1},
    {"10 - 2 - 3", 0, Want::Int, 5, "", "", 0},
    {"100 / 10 / 5", 0, Want::Int, 2, "", "", 0},
    {"2-3", 0, Want::Int, -1, "", "", 0},
    {"2 - -3", 0, Want::Int, 5, "", "", 0},
    {"- -3", 0, Want::Int, 3, "", "", 0},
    {"-(2+3)", 0, Want::Int, -5, "", "", 0},
    {"3 > 2 = 1", 0, Want::Int, 1, "", "", 0},
    {"1 < 2 = 1", 0, Want::Int, 1, "", "", 0},
    {"1 + 2 = 3", 0, Want::Int, 1, "", "", 0},
    {"1 = 1 && 2", 0, Want::Int, 1, "", "", 0},
    {"1 || 0 && 0", 0, Want::Int, 1, "", "", 0},
    {"(1 || 0) && 0", 0, Want::Int, 0, "", "", 0},
    {"1 ^^ 1", 0, Want::Int, 0, "", "", 0},
    {"0 ^^ 3", 0, Want::Int, 1, "", "", 0},
    {"1 || 1 ^^ 1", 0, Want::Int, 1, "", "", 0},  // ^^ binds tighter than ||
    {"0 ^^ 1 && 0", 0, Want::Int, 0, "", "", 0},  // && binds tighter than ^^
    {"!0", 0, Want::Int, 1, "", "", 0},
    {"!5 + 1", 0, Want::Int, 1, "", "", 0},
    {"!!7", 0, Want::Int, 1, "", "", 0},
    {"-2**2", 0, Want::Int, 4, "", "", 0},
    {"2**3**2", 0, Want::Int, 64, "", "", 0},
    {"2**5", 0, Want::Int, 32, "", "", 0},
    {"2**6", 0, Want::Int, 64, "", "", 0},
    {"2 * 3 ** 2", 0, Want::Int, 18, "", "", 0},
    {"0**0", 0, Want::Int, 1, "", "", 0},
    {"7**0", 0, Want::Int, 1, "", "", 0},
    {"2**-1", 0, Want::Float, 0.5, "", "", 0},
    {"2**31", 0, Want::Int, kMin, "", "", 0},
    {"3**20", 0, Want::Int, static_cast<double>(static_cast<int32_t>(3486784401u)), "", "", 0},
    {"2**2000000000", 0, Want::Int, 0, "", "", 0},   // squaring: no hang
    {"-1**2000000001", 0, Want::Int, -1, "", "", 0},
    {"2.0**0.5", 0, Want::Float, std::sqrt(2.0f), "", "", 0},
    {"(0-8.0)**0.5", 0, Want::Int, 0, "", "Invalid exponentiation", 0},
    {"2.0**200", 0, Want::Float, HUGE_VAL, "", "", 0},
    // Division and remainder.
    {"7/2", 0, Want::Int, 3, "", "", 0},
    {"-7/2", 0, Want::Int, -3, "", "", 0},
    {"7/-2", 0, Want::Int, -3, "", "", 0},
    {"-7%2", 0, Want::Int, -1, "", "", 0},
    {"7%-2", 0, Want::Int, 1, "", "", 0},
    {"-7%-2", 0, Want::Int, -1, "", "", 0},
    {"7/2.0", 0, Want::Float, 3.5, "", "", 0},
    {"7.0/2", 0, Want::Float, 3.5, "", "", 0},
    {"-2147483648 / -1", 0, Want::Int, kMin, "", "", 0},
    {"-2147483648 % -1", 0, Want::Int, 0, "", "", 0},
    {"7/0", 0, Want::Int, 0, "", "Divison by zero", 0},
    {"7%0", 0, Want::Int, 0, "", "Modulus by zero", 0},
    {"7.5/0", 0, Want::Int, 0, "", "Divison by zero", 0},
    {"7/0.0", 0, Want::Int, 0, "", "Divison by zero", 0},
    {"1/0 + 5", 0, Want::Int, 5, "", "Divison by zero", 0},
    {"1/0 + 0.5", 0, Want::Float, 0.5, "", "Divison by zero", 0},
    // Wrap-around.
    {"2147483647 + 1", 0, Want::Int, kMin, "", "", 0},
    {"-2147483648 - 1", 0, Want::Int, kMax, "", "", 0},
    {"-(-2147483648)", 0, Want::Int, kMin, "", "", 0},
    {"65536 * 65536", 0, Want::Int, 0, "", "", 0},
    {"99999999999", 0, Want::Int, kMax, "", "", 1},
    {"-99999999999", 0, Want::Int, kMin, "", "", 1},
    // Bitwise.
    {"~0", 0, Want::Int, -1, "", "", 0},
    {"1 + ~0", 0, Want::Int, 0, "", "", 0},
    {"12 & 10", 0, Want::Int, 8, "", "", 0},
    {"12 | 3", 0, Want::Int, 15, "", "", 0},
    {"12 ^ 10", 0, Want::Int, 6, "", "", 0},
    {"7 & 3 | 8", 0, Want::Int, 11, "", "", 0},
    {"1 | 2 ^ 3", 0, Want::Int, 1, "", "", 0},
    {"6 & 3 ^ 1", 0, Want::Int, 3, "", "", 0},
    {"1 | 2 = 3", 0, Want::Int, 1, "", "", 0},  // '=' binds tighter than '|': 1 | (2 = 3)
    // Floats.
    {"1.5 + 1", 0, Want::Float, 2.5, "", "", 0},
    {"0.1 + 0.2", 0, Want::Float, 0.1f + 0.2f, "", "", 0},
    {"-1.5", 0, Want::Float, -1.5, "", "", 1},
    {"-.5", 0, Want::Float, -0.5, "", "", 1},
    {".25", 0, Want::Float, 0.25, "", "", 1},
    {"1.5e2", 0, Want::Float, 150, "", "", 1},
    {"2.", 0, Want::Float, 2, "", "", 1},
    {"-(1.5)", 0, Want::Float, -1.5, "", "", 0},
    {"1 = 1.0", 0, Want::Int, 1, "", "", 0},
    {"1.5 > 1", 0, Want::Int, 1, "", "", 0},
    {"1.5 && 0.0", 0, Want::Int, 0, "", "", 0},
    {"!0.0", 0, Want::Int, 1, "", "", 0},
    // Intervals: all four kinds, both polarities, the boundaries.
    {"1 = [1,5]", 0, Want::Int, 1, "", "", 0},
    {"5 = [1,5]", 0, Want::Int, 1, "", "", 0},
    {"0 = [1,5]", 0, Want::Int, 0, "", "", 0},
    {"6 = [1,5]", 0, Want::Int, 0, "", "", 0},
    {"1 = (1,5)", 0, Want::Int, 0, "", "", 0},
    {"2 = (1,5)", 0, Want::Int, 1, "", "", 0},
    {"4 = (1,5)", 0, Want::Int, 1, "", "", 0},
    {"5 = (1,5)", 0, Want::Int, 0, "", "", 0},
    {"1 = [1,5)", 0, Want::Int, 1, "", "", 0},
    {"5 = [1,5)", 0, Want::Int, 0, "", "", 0},
    {"1 = (1,5]", 0, Want::Int, 0, "", "", 0},
    {"5 = (1,5]", 0, Want::Int, 1, "", "", 0},
    {"1 != [1,5]", 0, Want::Int, 0, "", "", 0},
    {"0 != [1,5]", 0, Want::Int, 1, "", "", 0},
    {"5 != (1,5)", 0, Want::Int, 1, "", "", 0},
    {"5 != (1,5]", 0, Want::Int, 0, "", "", 0},
    {"1 != (1,5]", 0, Want::Int, 1, "", "", 0},
    {"5 != [1,5)", 0, Want::Int, 1, "", "", 0},
    {"1.5 = (1,2)", 0, Want::Int, 1, "", "", 0},
    {"2 = [1.5, 2.0]", 0, Want::Int, 1, "", "", 0},
    {"3 = [1+1, 2*2]", 0, Want::Int, 1, "", "", 0},
    {"-3 = [-5, -1]", 0, Want::Int, 1, "", "", 0},
    {"1/0 = [0,5]", 0, Want::Int, 0, "", "Divison by zero", 0},
    {"1/0 != [0,5]", 0, Want::Int, 0, "", "Divison by zero", 0},
    {"(3 = [1,5]) && 1", 0, Want::Int, 1, "", "", 0},
    {"1 && 3 = [1,5]", 0, Want::Int, 1, "", "", 0},
    {"3 = (1)", 0, Want::Int, 0, "", "", 0},
    {"3 = [1,5] && 1", 0, Want::Fail, 0, "", "", -1},
    {"3 = [1,5] 1", 0, Want::Fail, 0, "", "", -1},
    {"3 = [1,5", 0, Want::Fail, 0, "", "", -1},
    {"3 = (1,5", 0, Want::Fail, 0, "", "", -1},
    {"3 = [1]", 0, Want::Fail, 0, "", "", -1},
    {"3 = [1,5,6]", 0, Want::Fail, 0, "", "", -1},
    {"3 = [,5]", 0, Want::Fail, 0, "", "", -1},
    {"3 = []", 0, Want::Fail, 0, "", "", -1},
    {"3 + [1,5]", 0, Want::Fail, 0, "", "", -1},
    {"3 > [1,5]", 0, Want::Fail, 0, "", "", -1},
    {"[1,5]", 0, Want::Fail, 0, "", "", -1},
    {"3 = 1 + (1,5)", 0, Want::Fail, 0, "", "", -1},
    // Literal kinds and the wanted kind.
    {"5", 0, Want::Int, 5, "", "", 1},
    {"5", kExprFloat, Want::Float, 5, "", "", 1},
    {"5", kExprInt, Want::Int, 5, "", "", 1},
    {"5.5", kExprInt, Want::Fail, 0, "Expected int value and read float.", "", -1},
    {"5.5", kExprFloat, Want::Float, 5.5, "", "", 1},
    {"1+1", kExprFloat, Want::Int, 2, "", "", 0},  // a token list keeps its own type
    {"(5)", kExprFloat, Want::Float, 5, "", "", 1},
    // Malformed and empty.
    {"", 0, Want::Fail, 0, "", "", -1},
    {"   ", 0, Want::Fail, 0, "", "", -1},
    {"1 2", 0, Want::Fail, 0, "Malformed expression encountered: 1 2", "", -1},
    {"1 +", 0, Want::Fail, 0, "Malformed expression encountered: 1 +", "", -1},
    {"* 2", 0, Want::Fail, 0, "Malformed expression encountered: * 2", "", -1},
    {"1 ** * 2", 0, Want::Fail, 0, "", "", -1},
    {"1 = = 2", 0, Want::Fail, 0, "", "", -1},
    {")", 0, Want::Fail, 0, "", "", -1},
    {"1)", 0, Want::Fail, 0, "", "", -1},
    {"1]", 0, Want::Fail, 0, "", "", -1},
    {"(1", 0, Want::Fail, 0, "", "", -1},
    {"()", 0, Want::Fail, 0, "", "", -1},
    {"2(1)", 0, Want::Fail, 0, "", "", -1},
    {"(1)(2)", 0, Want::Fail, 0, "Malformed expression encountered: (1)(2)", "", -1},
    {"1 , 2", 0, Want::Fail, 0, "", "", -1},
    {"1 $ 2", 0, Want::Fail, 0, "", "", -1},
    {"1 : 2", 0, Want::Fail, 0, "", "", -1},
    {"foo + 1", 0, Want::Fail, 0, "Died parsing foo + 1", "", -1},
    // Assignment.
    {"var(3) := 5", 0, Want::Int, 5, "", "", 0},
    {"var(3) := 2 + 3", 0, Want::Int, 5, "", "", 0},
    {"1 && var(3) := 2", 0, Want::Int, 1, "", "", 0},
    {"fvar(1) := 2", 0, Want::Float, 2, "", "", 0},
    {"var(60) := 1", 0, Want::Int, 1, "", "Assignment to illegal variable ignored", 0},
    {"var(-1) := 1", 0, Want::Int, 1, "", "Assignment to illegal variable ignored", 0},
    {"fvar(40) := 1.0", 0, Want::Float, 1, "", "Assignment to illegal variable ignored", 0},
    {"var(var(70)) := 5", 0, Want::Int, 5, "", "Assignment to illegal variable ignored", 0},
    {"1 + var(1) := 2", 0, Want::Fail, 0, "", "", -1},
    {"var(1) + 1 := 2", 0, Want::Fail, 0, "", "", -1},
    {"(var(1)) := 2", 0, Want::Fail, 0, "", "", -1},
    {"5 := 3", 0, Want::Fail, 0, "", "", -1},
    {"time := 3", 0, Want::Fail, 0, "", "", -1},
    {"sysvar(1) := 3", 0, Want::Fail, 0, "", "", -1},
    {"parent, var(1) := 3", 0, Want::Fail, 0, "", "", -1},
    {"var(1) :", 0, Want::Fail, 0, "", "", -1},
};

// Every row runs the same steps: reset the shared state, compile over a known constant, check the
// error text, then either prove that nothing changed or evaluate and check kind, value, warnings
// and stack height.
TEST_F(ExprTest, CaseTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    // A fresh context per row, since the error text is compared exactly and a message from the row
    // before would make a row that expects "" fail.
    CompileContextInit(&ctx, nullptr, nullptr);
    TextRingClear(gGame->clipboard);
    // A failed index read yields 0, so "var(var(70)) := 5" could end up writing var(0). The 123
    // makes such a stray store visible after each evaluation.
    player.var[0] = 123;
    CompiledExpr expr{};
    // Gives the record a recognisable constant that no row produces, so that a failed compile can
    // be shown to have left it untouched.
    ExprSetInt(&expr, 4242);
    // The null end pointer demands that the whole text is one expression; anything left over, as
    // in "1 2" or "1 , 2", is a failure.
    int ok = ExprCompile(c.text, &expr, &ctx, nullptr, c.kind);
    EXPECT_STREQ(ctx.libErrorText, c.error);
    if (c.want == Want::Fail) {
      EXPECT_EQ(ok, 0);
      // A failed compile leaves the expression as it was.
      EXPECT_TRUE(ExprIsConst(&expr));
      EXPECT_EQ(expr.constValue, 4242);
      ExprFree(&expr);
      continue;
    }
    // An ASSERT leaves the whole test, not just this row. Going on would evaluate the leftover
    // 4242 and report misleading differences.
    ASSERT_EQ(ok, 1);
    if (c.isConst >= 0) {
      EXPECT_EQ(ExprIsConst(&expr), c.isConst);
    }
    // Neither -99 value is a result in the table, so an output that ExprEval fails to write shows
    // up in the comparison below.
    int32_t i = -99;
    float f = -99.0f;
    // Evaluation works on a global stack shared by nested calls. It must end at the height where
    // it began, or each evaluation would use up some of that stack for good.
    int32_t before = gExprStack.top;
    int kind = ExprEval(&player, &expr, &i, &f);
    EXPECT_EQ(gExprStack.top, before);
    if (c.want == Want::Int) {
      EXPECT_EQ(kind, 1);
      EXPECT_EQ(i, static_cast<int32_t>(c.value));
    } else {
      EXPECT_EQ(kind, 2);
      // Exact equality is intended, with no tolerance. HUGE_VAL narrows to float infinity, which
      // is what 2.0**200 overflows to.
      EXPECT_EQ(f, static_cast<float>(c.value));
    }
    std::string warnings = Warnings();
    if (c.warning[0]) {
      EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
    } else {
      EXPECT_EQ(warnings, "");
    }
    EXPECT_EQ(player.var[0], 123) << "nothing may land in var(0)";
    ExprFree(&expr);
  }
}

// An assignment both stores and yields a value, so each case checks the result and the player's
// field. One record is compiled over repeatedly and freed once at the end.
TEST_F(ExprTest, AssignmentStores) {
  CompiledExpr e{};
  ASSERT_TRUE(ExprCompile("var(3) := 5", &e, &ctx, nullptr, 0));
  EXPECT_EQ(ExprEvalInt(&player, &e, 0), 5);
  EXPECT_EQ(player.var[3], 5);

  // Chains run from the right: var(2) takes 3, and the value of that assignment is what var(1)
  // receives.
  ASSERT_TRUE(ExprCompile("var(1) := var(2) := 3", &e, &ctx, nullptr, 0));
  EXPECT_EQ(ExprEvalInt(&player, &e, 0), 3);
  EXPECT_EQ(player.var[1], 3);
  EXPECT_EQ(player.var[2], 3);

  ASSERT_TRUE(ExprCompile("fvar(1) := fvar(2) := 3.0", &e, &ctx, nullptr, 0));
  EXPECT_EQ(ExprEvalFloat(&player, &e), 3.0f);
  EXPECT_EQ(player.fvar[1], 3.0f);
  EXPECT_EQ(player.fvar[2], 3.0f);

  ASSERT_TRUE(ExprCompile("fvar(1.9) := 7", &e, &ctx, nullptr, 0));  // index truncated
  EXPECT_EQ(ExprEvalFloat(&player, &e), 7.0f);
  EXPECT_EQ(player.fvar[1], 7.0f);

  ASSERT_TRUE(ExprCompile("var(59) := 9 + var(59)", &e, &ctx, nullptr, 0));
  // Set after compiling and before evaluating, which shows that the right side is read at
  // evaluation time, ahead of the store: 9 + 1 = 10. Index 59 is the last legal one, as the table
  // rejects 60.
  player.var[59] = 1;
  EXPECT_EQ(ExprEvalInt(&player, &e, 0), 10);
  EXPECT_EQ(player.var[59], 10);

  // The index is itself a failed read: nothing stored anywhere.
  player.var[0] = 11;
  // var(70) is out of range, so the outer assignment has no usable index. It is dropped, yet the
  // expression still yields 5, and the 11 in var(0) shows that the failed read was not taken as
  // index 0.
  ASSERT_TRUE(ExprCompile("var(var(70)) := 5", &e, &ctx, nullptr, 0));
  EXPECT_EQ(ExprEvalInt(&player, &e, 0), 5);
  EXPECT_EQ(player.var[0], 11);
  ExprFree(&e);
}

// With an end pointer, ExprCompile reads one item of a list and reports where it stopped, so a
// caller can go on from there.
TEST_F(ExprTest, ListItemStopsAtComma) {
  CompiledExpr e{};
  const char* end = nullptr;
  const char* text = "1 + 2, 3";
  ASSERT_TRUE(ExprCompile(text, &e, &ctx, &end, 0));
  // "1 + 2" fills offsets 0 to 4, so the end pointer is on the comma at offset 5, not past it.
  EXPECT_EQ(end, text + 5);
  EXPECT_EQ(ExprEvalInt(&player, &e, 0), 3);
  // An interval may end a list item.
  text = "3 = [1,5], 1";
  // The comma inside [1,5] belongs to the interval and must not end the item; the one after the
  // closing bracket does.
  ASSERT_TRUE(ExprCompile(text, &e, &ctx, &end, 0));
  EXPECT_EQ(*end, ',');
  EXPECT_EQ(ExprEvalInt(&player, &e, 0), 1);
  // A closing bracket that was not opened within the item ends it as well, so an item can be read
  // from inside a larger bracketed text.
  text = "(2)]";
  ASSERT_TRUE(ExprCompile(text, &e, &ctx, &end, 0));
  EXPECT_EQ(*end, ']');
  // Without an end pointer a list is not an expression.
  EXPECT_FALSE(ExprCompile("3 = [1,5], 1", &e, &ctx, nullptr, 0));
  // An interval inside a function's argument list compiles.
  EXPECT_TRUE(ExprCompile("ifelse(var(1) = [1,5], 1, 2)", &e, &ctx, nullptr, 0));
  ExprFree(&e);
}

// Null text counts as success for ExprCompile and keeps the old value, unlike the empty string,
// which the table lists as a failure. ExprParse reports the same null as -1.
TEST_F(ExprTest, NullTextLeavesExpressionAlone) {
  CompiledExpr e{};
  ExprSetInt(&e, 9);
  EXPECT_EQ(ExprCompile(nullptr, &e, &ctx, nullptr, 0), 1);
  EXPECT_EQ(e.constValue, 9);
  ExprToken v[4];
  uint8_t t[4];
  EXPECT_EQ(ExprParse(nullptr, v, t, &ctx, 4, nullptr, 0), -1);
}

// Where one operator begins another, the longer one has to win: "!=" must not be read as "!"
// followed by "=". A lone ":" is no operator, and ":=" is reported as kOpAssignInt because the
// text alone does not tell which kind of variable stands on its left.
TEST_F(ExprTest, OperatorAt) {
  struct { const char* text; int32_t op; } cases[] = {
      {"!=", kOpNe}, {"!", kOpNot}, {"&&", kOpAnd}, {"&", kOpBitAnd}, {"**", kOpPow}, {"*", kOpMul},
      {":=", kOpAssignInt}, {":", kOpNone}, {"<=", kOpLe}, {"<", kOpLt}, {">=", kOpGe}, {">", kOpGt},
      {"^^", kOpXor}, {"^", kOpBitXor}, {"||", kOpOr}, {"|", kOpBitOr}, {"(", kOpLParen}, {")", kOpRParen},
      {"=", kOpEq}, {"~", kOpBitNot}, {"+", kOpAdd}, {"-", kOpSub}, {"/", kOpDiv}, {"%", kOpMod},
      {"a", kOpNone}, {"", kOpNone},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ExprOperatorAt(c.text), c.op) << c.text;
  }
}

// Each limit is tested with the largest input that fits and with one past it. The failures report
// differently: nesting in ctx.errorText, pending operators in ctx.libErrorText, and too many
// tokens in neither.
TEST_F(ExprTest, NestingAndOperatorStackLimits) {
  CompiledExpr e{};
  // 63 brackets around a literal is 64 levels with the top one: allowed.
  std::string ok = std::string(63, '(') + "1" + std::string(63, ')');
  EXPECT_TRUE(ExprCompile(ok.c_str(), &e, &ctx, nullptr, 0));
  std::string deep = std::string(64, '(') + "1" + std::string(64, ')');
  // Starts with empty texts, because the message is compared as a whole and not searched for.
  CompileContextInit(&ctx, nullptr, nullptr);
  EXPECT_FALSE(ExprCompile(deep.c_str(), &e, &ctx, nullptr, 0));
  EXPECT_STREQ(ctx.errorText, "Expression nested more than 64 levels deep");
  // The nesting counter has to be unwound on the failure path too, or later compiles with this
  // context would have fewer levels left.
  EXPECT_EQ(ctx.depth, 0);
  // Redirect arguments count too, and fail as a compile error.
  std::string redirects;
  // Builds helper(helper(...1), life), life, where each argument is an expression of its own.
  // Seventy of them go past the 64 levels without any plain grouping bracket.
  for (int i = 0; i < 70; ++i) redirects += "helper(";
  redirects += "1";
  for (int i = 0; i < 70; ++i) redirects += "), life";
  CompileContextInit(&ctx, nullptr, nullptr);
  EXPECT_FALSE(ExprCompile(redirects.c_str(), &e, &ctx, nullptr, 0));
  EXPECT_STREQ(ctx.errorText, "Expression nested more than 64 levels deep");
  // 64 pending operators fit, the 65th is an ordinary compile failure.
  std::string nots64 = std::string(64, '!') + "0";
  CompileContextInit(&ctx, nullptr, nullptr);
  // Each "!" must wait for its operand, so all 64 are pending when the 0 is reached. An even
  // number of negations turns 0 back into 0.
  ASSERT_TRUE(ExprCompile(nots64.c_str(), &e, &ctx, nullptr, 0));
  EXPECT_EQ(ExprEvalInt(&player, &e, 0), 0);
  std::string nots65 = std::string(65, '!') + "0";
  EXPECT_FALSE(ExprCompile(nots65.c_str(), &e, &ctx, nullptr, 0));
  EXPECT_STREQ(ctx.libErrorText, "Parser stack overflow error");
  // 127 tokens fit; 129 are more than a compile has room for, a failure that
  // leaves the error text as it was.
  std::string sum = "1";
  // 64 ones and 63 plus signs make 127 tokens. One more "+1" makes 65 + 64 = 129; a sum like this
  // has an odd number of tokens, so 128 itself does not occur.
  for (int i = 0; i < 63; ++i) sum += "+1";
  CompileContextInit(&ctx, nullptr, nullptr);
  ASSERT_TRUE(ExprCompile(sum.c_str(), &e, &ctx, nullptr, 0));
  EXPECT_EQ(ExprEvalInt(&player, &e, 0), 64);
  sum += "+1";
  // A marker text, needed because this failure writes no message: finding it unchanged proves that
  // nothing overwrote it.
  CompileLibErrSet(&ctx, "earlier text");
  EXPECT_FALSE(ExprCompile(sum.c_str(), &e, &ctx, nullptr, 0));
  EXPECT_STREQ(ctx.libErrorText, "earlier text");
  ExprFree(&e);
}

// An unknown name of 2000 characters is quoted in the messages and does not fit their buffers. The
// text must be cut, keep its beginning and leave room for the terminator.
TEST_F(ExprTest, LongTextMessagesAreCut) {
  std::string text(2000, 'x');
  text += " + 1";
  CompiledExpr e{};
  EXPECT_FALSE(ExprCompile(text.c_str(), &e, &ctx, nullptr, 0));
  EXPECT_EQ(std::strlen(ctx.libErrorText), static_cast<size_t>(kUtilErrorTextSize - 1));
  // rfind with position 0 can match only at the start, so this is a test for a prefix.
  EXPECT_EQ(std::string(ctx.libErrorText).rfind("Died parsing xxx", 0), 0u);
  EXPECT_LT(std::strlen(ctx.errorText), static_cast<size_t>(kGameErrorTextSize));
}

// ExprDivInt and ExprMulFloat change an expression in place. A constant is folded at once, while a
// token list is extended and computed at each evaluation. The second half checks who owns what
// after ExprCopy.
TEST_F(ExprTest, SetCopyAndDerive) {
  CompiledExpr a{}, b{};
  ExprSetInt(&a, 30);
  ExprDivInt(&a, 2);
  EXPECT_TRUE(ExprIsConst(&a));
  EXPECT_EQ(a.constTag, kExprTagInt);
  EXPECT_EQ(a.constValue, 15);
  ExprSetInt(&a, 4);
  // Multiplying by a float turns the int constant into a float one, 4 * 0.5 = 2.0, so the tag has
  // to change together with the bits.
  ExprMulFloat(&a, 0.5f);
  EXPECT_EQ(a.constTag, kExprTagFloat);
  EXPECT_EQ(Bits(a.constValue), 2.0f);
  ExprSetFloat(&a, 5.0f);
  ExprDivInt(&a, 2);
  EXPECT_EQ(Bits(a.constValue), 2.5f);
  ExprSetInt(&a, INT_MIN);
  // The true quotient, 2147483648, does not fit in 32 bits, and the plain C++ division is
  // undefined. The result wraps back to INT_MIN, as the "/" operator does in the table.
  ExprDivInt(&a, -1);
  EXPECT_EQ(a.constValue, INT_MIN);

  // Token lists get a literal and an operator appended and follow the variable.
  ASSERT_TRUE(ExprCompile("var(1) + 0", &a, &ctx, nullptr, 0));
  ExprMulFloat(&a, 0.5f);
  player.var[1] = 9;
  EXPECT_EQ(ExprEvalFloat(&player, &a), 4.5f);
  ASSERT_TRUE(ExprCompile("var(1)", &a, &ctx, nullptr, 0));
  // Dividing an int expression by an int stays integer division: 9 / 2 = 4 now, and 21 / 2 = 10
  // once the variable changes, without compiling again.
  ExprDivInt(&a, 2);
  EXPECT_EQ(ExprEvalInt(&player, &a, 0), 4);
  player.var[1] = 21;
  EXPECT_EQ(ExprEvalInt(&player, &a, 0), 10);

  // Copies are deep: freeing the source leaves the copy working.
  ASSERT_TRUE(ExprCompile("helper(var(2)), var(1) + 1", &a, &ctx, nullptr, 0));
  EXPECT_TRUE(ExprCopy(&b, &a));
  ASSERT_FALSE(ExprIsConst(&b));
  // Must come before the checks on b: with shared token lists or a shared trigger node, they would
  // read freed memory.
  ExprFree(&a);
  EXPECT_EQ(b.count, 3);  // var's index, var, "+ 1"
  const TrigNode* node = nullptr;
  for (int32_t i = 0; i < b.count; ++i) {
    // A trigger token carries the address of its TrigNode as an integer, so it is turned back into
    // a pointer through uintptr_t.
    if (b.types[i] == kExprTagTrig) node = reinterpret_cast<const TrigNode*>(static_cast<uintptr_t>(b.values[i]));
  }
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->redirect, kRedirHelper);
  // The redirect argument var(2) is a nested expression owned by the node, so a deep copy has to
  // duplicate it as well.
  EXPECT_FALSE(ExprIsConst(&node->redirectArg));
  // The next copies cover the awkward destinations: an expression that was just freed, the source
  // itself, and a token list that is replaced by a constant.
  ExprCopy(&a, &b);
  ExprCopy(&a, &a);
  ExprSetInt(&b, 3);
  ExprCopy(&a, &b);
  EXPECT_TRUE(ExprIsConst(&a));
  EXPECT_EQ(a.constValue, 3);
  ExprFree(&a);
  ExprFree(&b);
  ExprFree(&b);  // freeing twice is harmless: the record is zeroed
}

TEST_F(ExprTest, ArrayFreeReleasesEveryElement) {
  SlotArray* pool = ArrayOf<CompiledExpr>::Create(4);
  ASSERT_NE(pool, nullptr);
  // The first text owns a nested redirect argument and the second a string operand. The third
  // folds to a constant without token lists, so it can be removed from the pool without being
  // freed first.
  const char* texts[] = {"helper(var(1)), var(2) + 1", "p2name = \"x\" || time", "3"};
  for (int i = 0; i < 3; ++i) {
    CompiledExpr e{};
    ASSERT_TRUE(ExprCompile(texts[i], &e, &ctx, nullptr, 0));
    // After this e must not be freed here, since it and the element refer to the same token lists;
    // it just goes out of scope.
    ASSERT_GE(ArrayAdd(pool, &e, 0, i), 0);  // the pool owns it now
  }
  ArrayRemove(pool, ArrayFind(pool, 0, 2));  // a hole is skipped
  ExprArrayFree(pool);                        // LeakSanitizer checks the rest
  ExprArrayFree(nullptr);
}

// A compile writes its messages to its own context only. Publishing hands them to the global
// texts: errorText to ErrGameText and libErrorText to UtilErrorText.
TEST_F(ExprTest, ContextPublishesItsTexts) {
  CompiledExpr e{};
  EXPECT_FALSE(ExprCompile("timex + 1", &e, &ctx, nullptr, 0));
  CompileContextPublish(&ctx);
  EXPECT_STREQ(ErrGameText(), "Invalid trigger: timex");
  EXPECT_STREQ(UtilErrorText(), "Died parsing timex + 1");
  CompileErrAppendF(&ctx, "\nError parsing %s", "trigger1, 1");
  EXPECT_STREQ(ctx.errorText, "Invalid trigger: timex\nError parsing trigger1, 1");
  // That text is global and outlives the test, so it is emptied for whatever runs next.
  UtilErrorTextSet("");
}

// ExprDump writes constants as a value with its type and token lists as two parallel rows in
// postfix order, operands before their operator.
TEST_F(ExprTest, Dump) {
  char out[256];
  CompiledExpr e{};
  ExprSetInt(&e, 42);
  ExprDump(out, sizeof out, &e, &player);
  EXPECT_STREQ(out, "42 (int)");
  ExprSetFloat(&e, 1.5f);
  ExprDump(out, sizeof out, &e, &player);
  EXPECT_STREQ(out, "1.500000 (float)");
  // In postfix this is 1, 2.5, the index 1, the var trigger, then the multiplication and the
  // addition.
  ASSERT_TRUE(ExprCompile("1 + 2.5 * var(1)", &e, &ctx, nullptr, 0));
  ExprDump(out, sizeof out, &e, &player);
  EXPECT_STREQ(out, "\nData: 1,2.500000,1,343,25,23,\nTypes: int,float,int,trig,oper,oper,");
  // Folded forms are shown as the tokens they stand for.
  ASSERT_TRUE(ExprCompile("var(1) * 3 + fvar(2) / 0.5 - var(4) != (var(5) = [2, 5))", &e, &ctx, nullptr, 0));
  ExprDump(out, sizeof out, &e, &player);
  EXPECT_STREQ(out,
               "\nData: 1,343,3,25,2,344,0.500000,26,23,4,343,24,5,343,2,5,9,1,2,"
               "\nTypes: int,trig,int,oper,int,trig,float,oper,oper,int,trig,oper,int,trig,int,int,oper,oper,oper,");
  player.var[1] = 2;
  player.fvar[2] = 1.0f;
  player.var[4] = 1;
  // 5 is the excluded end of [2, 5), so the bracketed test gives 0, and the 7.0 on the left
  // differs from it.
  player.var[5] = 5;
  EXPECT_EQ(ExprEvalInt(&player, &e, 0), 1);  // 2*3 + 1/0.5 - 1 = 7.0, != 0
  // The size includes the terminator: 12 bytes hold 11 characters.
  ExprDump(out, 12, &e, &player);
  EXPECT_EQ(std::strlen(out), 11u);
  ExprFree(&e);
}

// The last argument of ExprEvalInt chooses whether dropping a fraction is reported. Truncation
// goes toward zero, so -2.75 becomes -2 and not -3.
TEST_F(ExprTest, TruncatingEvaluation) {
  CompiledExpr e{};
  ExprSetFloat(&e, -2.75f);
  EXPECT_EQ(ExprEvalInt(&player, &e, 0), -2);
  EXPECT_EQ(Warnings(), "");
  EXPECT_EQ(ExprEvalInt(&player, &e, 1), -2);
  EXPECT_NE(Warnings().find("Warning: expression truncated to integer:\nplayer Tester (7) in state 200: -2.750000"),
            std::string::npos);
  // Converting a float outside the int range is undefined in C++, so such values are clamped to
  // the nearest limit, infinities included, and NaN becomes 0.
  ExprSetFloat(&e, 1e20f);
  EXPECT_EQ(ExprEvalInt(&player, &e, 0), INT_MAX);
  ExprSetFloat(&e, -INFINITY);
  EXPECT_EQ(ExprEvalInt(&player, &e, 0), INT_MIN);
  ExprSetFloat(&e, NAN);
  EXPECT_EQ(ExprEvalInt(&player, &e, 0), 0);
  ExprSetInt(&e, 3);
  EXPECT_EQ(ExprEvalFloat(&player, &e), 3.0f);
}

// Reads all four variable arrays through both access paths. The sum is 17 - 3 + 0.25 + 8 = 22.25,
// which a float holds exactly.
TEST_F(ExprTest, VariableTriggersReadThePlayer) {
  CompiledExpr e{};
  player.var[5] = 17;
  player.fvar[2] = 0.25f;
  player.sysVar[4] = -3;
  player.sysFVar[0] = 8.0f;
  ASSERT_TRUE(ExprCompile("var(5) + sysvar(4) + fvar(2) + sysfvar(0)", &e, &ctx, nullptr, 0));
  EXPECT_EQ(ExprEvalFloat(&player, &e), 22.25f);
  // Index 60 is one past the end: the read gives 0 with a warning, leaving 0 + 1.
  ASSERT_TRUE(ExprCompile("var(60) + 1", &e, &ctx, nullptr, 0));
  EXPECT_EQ(ExprEvalInt(&player, &e, 0), 1);
  EXPECT_NE(Warnings().find("var index out of range"), std::string::npos);
  // A computed index takes the trigger evaluator rather than the direct read.
  ASSERT_TRUE(ExprCompile("var(4 + 1) + sysvar(2 * 2) + fvar(1 + 1) + sysfvar(0 * 3)", &e, &ctx, nullptr, 0));
  EXPECT_EQ(ExprEvalFloat(&player, &e), 22.25f);
  ExprFree(&e);
}

// Nested evaluations in redirect arguments stack on top of the outer one
// and leave it as they found it.
TEST(ExprNesting, StackBalancedThroughNestedRedirections) {
  // Redirects need other players to point at, so this test uses a whole match instead of the
  // single player of ExprTest.
  FixtureMatch m;
  CompiledExpr e{};
  // helper(11)'s var(1) is 31, enemy(1) is p4 (life 600), and the target
  // with hit ID 7 (sub's life 420 - 413) is p4 again.
  ASSERT_TRUE(m.Compile("1 + helper(var(1) * (2 + var(1)) - 52), var(1) * (4 - enemy(var(1) - 6), life / 100)"
                        " + target(helper(12), life - 413), life",
                        &e));
  // A value below the evaluation must survive it untouched.
  ExprStackPushInt(777);
  const int32_t base = gExprStack.top;
  for (int round = 0; round < 3; ++round) {
    // p1's var(1) is 7, so the helper ID is 7 * (2 + 7) - 52 = 11 and the enemy index 7 - 6 = 1.
    // That gives 1 + 31 * (4 - 600 / 100) + 600 = 539.
    EXPECT_EQ(ExprEvalInt(m.p1, &e, 0), 1 + 31 * (4 - 6) + 600);
    EXPECT_EQ(gExprStack.top, base);
  }
  int32_t v = 0;
  EXPECT_EQ(ExprStackPop(&v), kExprTagInt);
  EXPECT_EQ(v, 777);
  // A redirect that finds no player could still yield a number, so an empty ring is checked as
  // well.
  EXPECT_EQ(m.TakeWarnings(), "");
  ExprFree(&e);
}

using ExprDeathTest = ExprTest;

// The texts compile, because operand types are checked during evaluation. "&" and "%" need two
// ints, and var takes only an int, although fvar accepts one and converts it.
TEST_F(ExprDeathTest, TypeMismatchIsFatal) {
  // In this style the child process runs the test binary anew up to the death statement, instead
  // of going on from a bare fork. This avoids trouble with threads that are already running.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  CompiledExpr e{};
  ASSERT_TRUE(ExprCompile("1.5 & 1", &e, &ctx, nullptr, 0));
  // The evaluation runs in a child process, so the parent's expression and evaluation stack are
  // untouched and the test can go on.
  EXPECT_EXIT(ExprEvalInt(&player, &e, 0), ::testing::ExitedWithCode(1), "Type mismatch detected: 16");
  ASSERT_TRUE(ExprCompile("var(1) := 2.5", &e, &ctx, nullptr, 0));
  EXPECT_EXIT(ExprEvalInt(&player, &e, 0), ::testing::ExitedWithCode(1), "Type mismatch detected: 20");
  ASSERT_TRUE(ExprCompile("7 % 2.0", &e, &ctx, nullptr, 0));
  EXPECT_EXIT(ExprEvalInt(&player, &e, 0), ::testing::ExitedWithCode(1), "Type mismatch detected: 27");
  ExprFree(&e);
}

// Token lists the compiler never makes: the evaluator's consistency checks
// end the program rather than read past the values it was given.
TEST_F(ExprDeathTest, MalformedTokenListsAreFatal) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A pattern, not plain text, hence the escaped brackets around the player's number.
  const char* malformed = "Fatal: Player Tester \\(7\\) in state 200: malformed expression";
  // Two values and no operator: one value too many at the end.
  ExprToken twoValues[] = {1, 2};
  uint8_t twoTypes[] = {kExprTagInt, kExprTagInt};
  // Built over local arrays, so the records in this test own nothing and must not be given to
  // ExprFree.
  CompiledExpr extra{twoValues, twoTypes, 2, 2, 0, 0};
  EXPECT_EXIT(ExprEvalInt(&player, &extra, 0), ::testing::ExitedWithCode(1), malformed);
  // An interval test without its "=" or "!=".
  ExprToken rangeValues[] = {3, 1, 5, kOpIntervalCC};
  uint8_t rangeTypes[] = {kExprTagInt, kExprTagInt, kExprTagInt, kExprTagOper};
  CompiledExpr range{rangeValues, rangeTypes, 4, 3, 0, 0};
  EXPECT_EXIT(ExprEvalInt(&player, &range, 0), ::testing::ExitedWithCode(1), malformed);
  // A trigger whose argument is missing: its pop finds the stack empty.
  TrigNode node{};
  node.code = kTrigVar;
  // Stored the way the compiler stores a trigger, as the node's address in integer form. The list
  // lacks the index that var pops first.
  ExprToken trigValues[] = {static_cast<ExprToken>(reinterpret_cast<uintptr_t>(&node))};
  uint8_t trigTypes[] = {kExprTagTrig};
  CompiledExpr bare{trigValues, trigTypes, 1, 1, 0, 0};
  EXPECT_EXIT(ExprEvalInt(&player, &bare, 0), ::testing::ExitedWithCode(1), "Fatal: Expression stack underflow.");
  // A constant of neither type.
  CompiledExpr untyped{nullptr, nullptr, 0, 0, 7, 0};
  EXPECT_EXIT(ExprEvalInt(&player, &untyped, 0), ::testing::ExitedWithCode(1), malformed);
}

}  // namespace
