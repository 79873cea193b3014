// Differential test: random expression trees are rendered as text with only
// the brackets the precedence table requires (plus a few extra ones), then
// compiled and evaluated by the engine and compared with a small evaluator
// written here straight from the language's rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "game/compile-ctx.h"
#include "game/expr.h"
#include "game/game-state.h"
#include "lib/text-ring.h"
#include "support/game-fixture.h"
#include "support/fixture-player.h"

namespace {

// kShort marks a result that has no number, such as a division by zero. Further operators read it
// as integer 0 and as false, so 5 + 1 / 0 gives 5.
enum Tag { kInt = 0, kFloat = 1, kShort = 4 };

struct Value {
  int tag;
  int32_t i;
  float f;
};

Value IntV(int32_t v) { return {kInt, v, 0.0f}; }
Value FloatV(float v) { return {kFloat, 0, v}; }
Value ShortV() { return {kShort, 0, 0.0f}; }

// Large integers round here: 2147483647 becomes 2147483648.0f, so a mixed comparison can differ
// from an all-integer one.
float ToF(const Value& v) { return v.tag == kFloat ? v.f : static_cast<float>(v.tag == kShort ? 0 : v.i); }
int32_t ToI(const Value& v) { return v.tag == kShort ? 0 : v.i; }
// NaN counts as true because it compares unequal to 0.0f, while -0.0f counts as false.
bool Truth(const Value& v) { return v.tag == kFloat ? v.f != 0.0f : ToI(v) != 0; }

// Binary operators of the language with their precedence.
struct BinOp {
  const char* text;
  // A higher number binds tighter. Render and Prec both depend on this order to decide where
  // brackets are required.
  int prec;
  // Operands must never be floats at run time. Make keeps this rule through needInt, and Eval
  // reports a test failure if it is broken.
  bool intOnly;
};
const BinOp kBinOps[] = {
    {"=", 8, false},  {"!=", 8, false}, {">", 10, false}, {"<", 10, false}, {">=", 10, false},
    {"<=", 10, false}, {"&&", 3, false}, {"||", 1, false}, {"^^", 2, false}, {"**", 13, false},
    {"&", 6, true},   {"|", 4, true},   {"^", 5, true},   {"+", 11, false}, {"-", 11, false},
    {"*", 12, false}, {"/", 12, false}, {"%", 12, true},
};
constexpr int kBinCount = sizeof kBinOps / sizeof kBinOps[0];
// Above every binary operator, '**' included, so -a ** b means (-a) ** b.
constexpr int kPrefixPrec = 14;
constexpr int kAtomPrec = 100;

struct Node {
  enum Kind { IntLit, FloatLit, Var, FVar, Prefix, Binary, Interval } kind;
  int32_t i = 0;
  float f = 0.0f;
  char prefix = 0;  // '!', '~', '-'
  int op = 0;       // index into kBinOps
  bool lowClosed = false, highClosed = false, equal = true;
  std::unique_ptr<Node> a, b, c;
  bool staticInt = false;  // never a float at run time
};

// Reference copies of the player's variables. The test fills both sides with the same values
// before any expression is evaluated.
int32_t gVars[10];
float gFVars[10];

struct Gen {
  std::mt19937 rng;
  int Rand(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }

  // needInt cuts the draw to the first two cases, so the order of the cases matters: the integer
  // kinds must stay in front.
  std::unique_ptr<Node> Leaf(bool needInt) {
    auto n = std::make_unique<Node>();
    int pick = Rand(needInt ? 2 : 4);
    static const int32_t kInts[] = {0, 1, 2, 3, -1, -2, 5, 7, 10, -7, 100, 2147483647, -2147483647 - 1, 65536};
    // Each value has at most two decimals, so the renderer's "%.2f" prints it without loss.
    static const float kFloats[] = {0.0f, 0.5f, 1.25f, -3.75f, 2.0f, 100.5f, -0.25f};
    switch (pick) {
      case 0:
        n->kind = Node::IntLit;
        n->i = kInts[Rand(sizeof kInts / sizeof kInts[0])];
        n->staticInt = true;
        break;
      case 1:
        n->kind = Node::Var;
        n->i = Rand(10);
        n->staticInt = true;
        break;
      case 2:
        n->kind = Node::FloatLit;
        n->f = kFloats[Rand(sizeof kFloats / sizeof kFloats[0])];
        break;
      default:
        n->kind = Node::FVar;
        n->i = Rand(10);
        break;
    }
    return n;
  }

  std::unique_ptr<Node> Make(int depth, bool needInt) {
    if (depth <= 0 || Rand(5) == 0) return Leaf(needInt);
    int pick = Rand(10);
    auto n = std::make_unique<Node>();
    if (pick < 2) {
      n->kind = Node::Prefix;
      static const char kPrefixes[] = {'!', '~', '-'};
      n->prefix = kPrefixes[Rand(3)];
      // '!' yields an integer from any operand, so it lifts the restriction. '~' imposes it, and
      // '-' keeps its operand's type and so passes needInt down.
      bool operandInt = needInt || n->prefix == '~';
      n->a = Make(depth - 1, operandInt && n->prefix != '!');
      n->staticInt = n->prefix != '-' || n->a->staticInt;
      return n;
    }
    // The result is never a float, so this form is allowed under needInt and its three operands
    // may still be of any type.
    if (pick < 3) {
      n->kind = Node::Interval;
      n->lowClosed = Rand(2);
      n->highClosed = Rand(2);
      n->equal = Rand(2);
      n->a = Make(depth - 1, false);
      n->b = Make(depth - 1, false);
      n->c = Make(depth - 1, false);
      n->staticInt = true;
      return n;
    }
    n->kind = Node::Binary;
    for (;;) {
      n->op = Rand(kBinCount);
      // '**' may give a float from two ints (negative exponent).
      if (!(needInt && std::strcmp(kBinOps[n->op].text, "**") == 0)) break;
    }
    const BinOp& op = kBinOps[n->op];
    // The second test keeps '**' out, since its first character is also found in the list.
    bool arithmetic = std::strchr("+-*/", op.text[0]) && op.text[1] == '\0';
    // Arithmetic gives a float as soon as one operand is a float, so needInt must reach both.
    // Comparisons and logic give integers anyway and leave their operands free: (1.25 > 0.5) & 3
    // is valid.
    bool operandsInt = op.intOnly || (needInt && arithmetic);
    n->a = Make(depth - 1, operandsInt);
    n->b = Make(depth - 1, operandsInt);
    if (op.prec <= 10 && !arithmetic) {
      n->staticInt = true;  // comparisons and logic
    } else if (op.intOnly) {
      n->staticInt = true;
    } else if (arithmetic) {
      n->staticInt = n->a->staticInt && n->b->staticInt;
    } else {
      n->staticInt = false;  // '**'
    }
    return n;
  }
};

int Prec(const Node& n) {
  switch (n.kind) {
    case Node::Prefix: return kPrefixPrec;
    case Node::Binary: return kBinOps[n.op].prec;
    default: return kAtomPrec;
  }
}

struct Renderer {
  std::mt19937* rng;
  std::string Wrap(const std::string& s, bool need) {
    // The generator is drawn only when brackets are not required; about one in eight of those
    // operands gets a redundant pair, which must not change the result.
    if (need || (*rng)() % 8 == 0) return "(" + s + ")";
    return s;
  }
  std::string Render(const Node& n) {
    char buf[64];
    switch (n.kind) {
      case Node::IntLit:
        // A negative literal goes without brackets even before '**': -7 ** 2 is 49 whether the
        // minus belongs to the literal or is a prefix, because prefixes bind tighter.
        std::snprintf(buf, sizeof buf, "%d", n.i);
        return buf;
      case Node::FloatLit:
        std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(n.f));
        return buf;
      // A computed index takes the trigger evaluator, a literal one the
      // direct read: both must give the same value.
      case Node::Var:
        std::snprintf(buf, sizeof buf, (*rng)() % 3 == 0 ? "var(%d + 0)" : "var(%d)", n.i);
        return buf;
      case Node::FVar:
        std::snprintf(buf, sizeof buf, (*rng)() % 3 == 0 ? "fvar(0 + %d)" : "fvar(%d)", n.i);
        return buf;
      case Node::Prefix:
        return std::string(1, n.prefix) + Wrap(Render(*n.a), Prec(*n.a) < kPrefixPrec);
      case Node::Binary: {
        int p = kBinOps[n.op].prec;
        // Equal precedence needs brackets only on the right, which makes every binary operator
        // left-associative: (a - b) - c prints as a - b - c, but a - (b - c) keeps its brackets.
        // The same holds for '**', so 2 ** 3 ** 2 is 64.
        return Wrap(Render(*n.a), Prec(*n.a) < p) + " " + kBinOps[n.op].text + " " +
               Wrap(Render(*n.b), Prec(*n.b) <= p);
      }
      case Node::Interval: {
        std::string s = Wrap(Render(*n.a), Prec(*n.a) < 8);
        s += n.equal ? " = " : " != ";
        s += n.lowClosed ? "[" : "(";
        // The comma and the closing bracket delimit the bounds, so they need no brackets of their
        // own whatever their precedence.
        s += Render(*n.b) + ", " + Render(*n.c);
        s += n.highClosed ? "]" : ")";
        // The outer pair is unconditional, which is why Prec can rate an interval as an atom.
        return "(" + s + ")";
      }
    }
    return "";
  }
};

// Left-to-right binary exponentiation, mod 2^32.
int32_t PowWrap(int32_t base, int32_t e) {
  // Needs e >= 0. Each step squares r, then multiplies by base if the bit is set: for 3 ** 5 (bits
  // 101) r goes 3, 9, 81 * 3 = 243. An exponent of 0 leaves 1, even for base 0. Both factors stay
  // below 2^32, so the 64-bit product cannot overflow.
  uint64_t r = 1;
  for (int bit = 31; bit >= 0; --bit) {
    r = (r * r) & 0xFFFFFFFFu;
    if ((static_cast<uint32_t>(e) >> bit) & 1u) r = (r * static_cast<uint32_t>(base)) & 0xFFFFFFFFu;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(r));
}

Value FloatPow(float a, float b) {
  // A negative base with a fractional exponent gives NaN and therefore kShort. Zero to a negative
  // power gives infinity, which remains a float.
  float r = std::pow(a, b);
  return std::isnan(r) ? ShortV() : FloatV(r);
}

// The six comparisons, alike for ints and floats; none for another operator.
template <typename T>
std::optional<Value> Comparison(const std::string& op, T x, T y) {
  if (op == "=") return IntV(x == y);
  if (op == "!=") return IntV(x != y);
  if (op == ">") return IntV(x > y);
  if (op == "<") return IntV(x < y);
  if (op == ">=") return IntV(x >= y);
  if (op == "<=") return IntV(x <= y);
  return std::nullopt;
}

Value Eval(const Node& n) {
  switch (n.kind) {
    case Node::IntLit: return IntV(n.i);
    case Node::FloatLit: return FloatV(n.f);
    case Node::Var: return IntV(gVars[n.i]);
    case Node::FVar: return FloatV(gFVars[n.i]);
    case Node::Prefix: {
      Value v = Eval(*n.a);
      if (n.prefix == '!') return IntV(Truth(v) ? 0 : 1);
      if (n.prefix == '~') return IntV(~ToI(v));
      if (v.tag == kFloat) return FloatV(-v.f);
      // Negating through unsigned avoids signed overflow: -2147483648 maps to itself. A kShort
      // operand becomes integer 0 here.
      return IntV(static_cast<int32_t>(0u - static_cast<uint32_t>(ToI(v))));
    }
    case Node::Interval: {
      Value v = Eval(*n.a), lo = Eval(*n.b), hi = Eval(*n.c);
      // Only the tested value passes kShort on; a kShort bound is read as 0.
      if (v.tag == kShort) return ShortV();
      bool inside;
      // One float among the three moves both comparisons to float, even the one between two
      // integers.
      if (v.tag == kFloat || lo.tag == kFloat || hi.tag == kFloat) {
        float x = ToF(v), l = ToF(lo), h = ToF(hi);
        inside = (n.lowClosed ? x >= l : x > l) && (n.highClosed ? x <= h : x < h);
      } else {
        int32_t x = ToI(v), l = ToI(lo), h = ToI(hi);
        inside = (n.lowClosed ? x >= l : x > l) && (n.highClosed ? x <= h : x < h);
      }
      // For 5 and [1, 5), inside is false, so "=" gives 0 and "!=" gives 1.
      return IntV(inside == n.equal ? 1 : 0);
    }
    case Node::Binary: break;
  }
  // Both sides are evaluated even for "&&" and "||"; evaluation here has no side effects, so
  // short-circuiting could not change the result.
  Value a = Eval(*n.a), b = Eval(*n.b);
  std::string op = kBinOps[n.op].text;
  if (op == "&&") return IntV(Truth(a) && Truth(b));
  if (op == "||") return IntV(Truth(a) || Truth(b));
  if (op == "^^") return IntV(Truth(a) != Truth(b));
  bool isFloat = a.tag == kFloat || b.tag == kFloat;
  if (isFloat) {
    float x = ToF(a), y = ToF(b);
    if (auto v = Comparison(op, x, y)) return *v;
    if (op == "+") return FloatV(x + y);
    if (op == "-") return FloatV(x - y);
    if (op == "*") return FloatV(x * y);
    if (op == "/") return y == 0.0f ? ShortV() : FloatV(x / y);
    if (op == "**") return FloatPow(x, y);
    ADD_FAILURE() << "int-only operator on a float: " << op;
    return ShortV();
  }
  int32_t x = ToI(a), y = ToI(b);
  // In 64 bits no sum, difference or product of two int32_t values overflows, and -2147483648 / -1
  // is defined. That quotient, 2147483648, then wraps back to -2147483648.
  int64_t wx = x, wy = y;
  auto wrap = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); };
  if (auto v = Comparison(op, x, y)) return *v;
  if (op == "&") return IntV(x & y);
  if (op == "|") return IntV(x | y);
  if (op == "^") return IntV(x ^ y);
  if (op == "+") return IntV(wrap(wx + wy));
  if (op == "-") return IntV(wrap(wx - wy));
  if (op == "*") return IntV(wrap(wx * wy));
  if (op == "/") return y == 0 ? ShortV() : IntV(wrap(wx / wy));
  if (op == "%") return y == 0 ? ShortV() : IntV(static_cast<int32_t>(wx % wy));
  // A negative exponent leaves integers: 2 ** -2 is the float 0.25. This is why Make bars '**'
  // where an integer is needed.
  if (op == "**") return y >= 0 ? IntV(PowWrap(x, y)) : FloatPow(static_cast<float>(x), static_cast<float>(y));
  ADD_FAILURE() << "unknown operator " << op;
  return ShortV();
}

// Tokens the tree compiles to.
int Tokens(const Node& n) {
  switch (n.kind) {
    case Node::IntLit:
    case Node::FloatLit: return 1;
    case Node::Var:
    case Node::FVar: return 4;  // at most: the computed index has three
    case Node::Prefix: return 1 + Tokens(*n.a);
    case Node::Binary: return 1 + Tokens(*n.a) + Tokens(*n.b);
    case Node::Interval: return 2 + Tokens(*n.a) + Tokens(*n.b) + Tokens(*n.c);
  }
  return 0;
}

bool SameFloat(float a, float b) {
  // NaN can be a legitimate float result, for instance infinity minus infinity, and never equals
  // itself. The last test also lets 0.0f match -0.0f.
  if (std::isnan(a) && std::isnan(b)) return true;
  return std::memcmp(&a, &b, sizeof a) == 0 || a == b;
}

TEST(ExprDifferential, RandomExpressionsMatchReference) {
  TestAllegroInit();
  ASSERT_TRUE(GameVarsInit());
  PlayerRec player{};
  FixturePlayerInit(&player, "Diff");
  for (int k = 0; k < 10; ++k) {
    // Gives ten distinct values from -5 to 5, with var 4 being 0, so variables can also trigger
    // the division by zero cases.
    gVars[k] = player.var[k] = (k * 37) % 11 - 5;
    gFVars[k] = player.fvar[k] = static_cast<float>(k) * 0.75f - 2.0f;
  }
  // Fixed seeds repeat the same trees on each run. The renderer has its own generator, so bracket
  // choices do not disturb the trees.
  Gen gen{std::mt19937(20240611u)};
  std::mt19937 renderRng(7u);
  Renderer renderer{&renderRng};
  int compiled = 0;
  for (int iteration = 0; iteration < 20000; ++iteration) {
    // The depth limit cycles from 1 to 6.
    auto tree = gen.Make(1 + iteration % 6, false);
    std::string text = renderer.Render(*tree);
    CompileContext ctx;
    CompileContextInit(&ctx, nullptr, nullptr);
    CompiledExpr expr{};
    int ok = ExprCompile(text.c_str(), &expr, &ctx, nullptr, kExprAny);
    // The check comes after compiling, so overlong texts still pass through the compiler; their
    // outcome is ignored and only freed.
    if (Tokens(*tree) > kExprTokenMax) {
      // Possibly too long for one expression ('-' before a number may fold
      // into the literal, so the count is only an upper bound).
      ExprFree(&expr);
      continue;
    }
    ASSERT_TRUE(ok) << text << "\n" << ctx.libErrorText << "\n" << ctx.errorText;
    ++compiled;
    Value want = Eval(*tree);
    int32_t i = 0;
    float f = 0.0f;
    int kind = ExprEval(&player, &expr, &i, &f);
    // Each evaluation must leave the shared stack empty, or leftovers would carry into the next
    // iteration.
    ASSERT_EQ(gExprStack.top, -1) << text;
    if (want.tag == kFloat) {
      ASSERT_EQ(kind, 2) << text;
      ASSERT_TRUE(SameFloat(f, want.f)) << text << ": " << f << " vs " << want.f;
    } else {
      // kShort is expected to surface as an integer result of 0, since ToI maps it to 0.
      ASSERT_EQ(kind, 1) << text;
      ASSERT_EQ(i, ToI(want)) << text;
    }
    ExprFree(&expr);
  }
  // Guards against a run that passes because too many trees were skipped as overlong.
  EXPECT_GT(compiled, 15000);
  GameVarsFree();
}

}  // namespace
