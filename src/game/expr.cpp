/*
 * Turns expression text into a compact postfix token list and runs that list on a value stack
 * shared by the whole program. ExprCompile drives the first half: ExprParse fills fixed buffers
 * through a Parser, OperandCheck proves that the list leaves exactly one value, and Optimize fuses
 * common token pairs before the result is copied to the heap. ExprEval drives the second half,
 * handing triggers to TrigEval, which works on the same gExprStack, so the stack top must be
 * written back before each such call. A lone literal skips all this and sits inside the
 * CompiledExpr, with a null values pointer marking the constant form. A record owns its arrays and
 * the trigger nodes its tokens point to, so copies go through ExprCopy and disposal through
 * ExprFree.
 */
#include "game/expr.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "game/common.h"
#include "game/compile-ctx.h"
#include "game/game-state.h"
#include "game/st-trig.h"
#include "lib/array.h"
#include "lib/text-ring.h"
#include "lib/util.h"

// Every value takes two words, the payload first and its tag above it, and top is the index of the
// highest used word. Empty is therefore -1, one value gives 1 and two give 3.
ExprValueStack gExprStack = {{}, -1};

namespace {

// Limits the operators waiting at one nesting level, since each bracket starts a new Parser with
// its own array. A run of 65 '!' signs at one level would exceed it, because prefix operators of
// equal precedence do not pop each other.
constexpr int32_t kOpStackMax = 64;

// Precedence by operator code; 0 for codes that never sit on the stack.
constexpr int8_t kPrecedence[30] = {
    0,                          // 0
    8, 8, 10, 10, 10, 10,       // = != > < >= <=
    9, 9, 9, 9,                 // intervals
    3, 1, 14, 2, 13,            // && || ! ^^ **
    6, 4, 5,                    // & | ^
    14, 7, 7, 14,               // neg := := ~
    11, 11, 12, 12, 12,         // + - * / %
    15, 15,                     // ( )
};

// These operators let an equal one wait below them instead of popping it, so the rightmost is
// applied first. In `var(0) := var(1) := 5` the inner assignment runs first and its value then
// goes to the outer one.
inline bool IsRightGrouping(int32_t op) {
  return op == kOpAssignInt || op == kOpAssignFloat || op == kOpNot || op == kOpBitNot || op == kOpNeg;
}

inline bool IsPrefix(int32_t op) { return op == kOpNot || op == kOpBitNot || op == kOpNeg; }

inline bool IsInterval(int32_t op) { return op >= kOpIntervalOO && op <= kOpIntervalCC; }

// Covers the code range minus the intervals, prefixes and assignments that lie inside it. Eighteen
// codes remain, the same set ExprBinaryIndex numbers from 0 to 17, and the fused opcodes step by
// 18 because of that.
inline bool IsBinary(int32_t op) {
  return op >= kOpEq && op <= kOpMod && !IsInterval(op) && !IsPrefix(op) && op != kOpAssignInt &&
         op != kOpAssignFloat;
}

inline bool IsWordStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Payloads travel as int32_t whatever their type, and copying the bytes reads them as a float
// without breaking the aliasing rules.
inline float BitsToFloat(int32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

inline int32_t FloatToBits(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// A trigger token holds the node's address itself, so copying the token copies only the pointer,
// and ownership has to be settled by whoever copies it.
inline TrigNode* TokenNode(ExprToken value) {
  return reinterpret_cast<TrigNode*>(static_cast<uintptr_t>(value));
}

inline ExprToken NodeToken(TrigNode* node) {
  return static_cast<ExprToken>(reinterpret_cast<uintptr_t>(node));
}

// Releases the trigger nodes in the half-open range [from, to). Each freed slot becomes an int 0,
// so a second pass over the same range finds nothing left to free.
void FreeNodes(ExprToken* values, uint8_t* types, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    if (types[i] == kExprTagTrig) {
      TrigNodeFree(TokenNode(values[i]));
      types[i] = kExprTagInt;
      values[i] = 0;
    }
  }
}

// Previous item kinds of the compiler.
enum class Prev { Start, Literal, Operator, Interval, Trigger, Group };

// Walks the tokens as the evaluator would, counting values; returns the
// most values ever on the stack, or 0 when the list is malformed.
int32_t OperandCheck(const ExprToken* values, const uint8_t* types, int32_t count) {
  // The peak is kept as CompiledExpr::depth so that ExprEval can test for stack room once at
  // entry. For `a = [1,5]` with a one-token operand a, the depth goes 1, 2, 3, then the interval
  // with its '=' brings it back to 1, and the function returns 3.
  int32_t depth = 0, most = 0;
  for (int32_t i = 0; i < count; ++i) {
    switch (types[i]) {
      case kExprTagInt:
      case kExprTagFloat:
        ++depth;
        break;
      case kExprTagTrig: {
        // A trigger consumes its arguments and leaves one value: with no arguments the depth grows
        // by 1, with one it stays, with two it falls by 1.
        int32_t arity = TrigArity(TokenNode(values[i])->code);
        if (depth < arity) return 0;
        depth -= arity - 1;
        break;
      }
      case kExprTagOper: {
        int32_t op = static_cast<int32_t>(values[i]);
        if (IsInterval(op)) {
          // An interval takes the tested value and two bounds, and the very next token must be '='
          // or '!=' to say whether inside or outside counts as true. That polarity token is
          // consumed here and is not counted as a comparison of its own.
          if (depth < 3 || i + 1 >= count || types[i + 1] != kExprTagOper) return 0;
          int32_t polarity = static_cast<int32_t>(values[i + 1]);
          if (polarity != kOpEq && polarity != kOpNe) return 0;
          depth -= 2;
          ++i;
        } else if (IsPrefix(op)) {
          if (depth < 1) return 0;
        } else if (op >= kOpEq && op <= kOpMod) {
          if (depth < 2) return 0;
          --depth;
        } else {
          return 0;
        }
        break;
      }
      default:
        return 0;
    }
    if (depth > most) most = depth;
  }
  // Both too few and too many values count as malformed. `1 2` passes the Parser as two literals,
  // ends at depth 2 and is refused here.
  return depth == 1 ? most : 0;
}

// One compile level. Tokens go straight into the caller's buffer.
struct Parser {
  CompileContext* ctx;
  // Start of this level's text, kept for the error message; the reading position is passed
  // separately through Run.
  const char* text;
  ExprToken* values;
  uint8_t* types;
  // Room counted from this level's own values pointer. A nested level gets a shifted pointer and a
  // capacity reduced by the tokens already written.
  int32_t capacity;
  int32_t count = 0;
  // Operators waiting for their right operand, with precedence rising towards the top apart from
  // equal right-grouping ones.
  int32_t ops[kOpStackMax];
  int32_t opCount = 0;
  // Kind of the last item read. It decides whether '-' is a sign, a negation or a subtraction, and
  // whether a bracket may open here.
  Prev prev = Prev::Start;

  // Running out of room is a failure without a message of its own; only a
  // trigger's tokens report "Overabundance.".
  bool Emit(ExprToken value, uint8_t type) {
    if (count >= capacity) return false;
    values[count] = value;
    types[count] = type;
    ++count;
    return true;
  }

  // Moves waiting operators that bind at least as tightly to the output before stacking the new
  // one; a right-grouping operator moves only strictly tighter ones. For `1 + 2 * 3`, '+' (11)
  // stays when '*' (12) arrives, so the output becomes 1 2 3 * +. For `1 * 2 + 3`, '*' leaves
  // first and the output is 1 2 * 3 +.
  bool PushOp(int32_t op) {
    bool right = IsRightGrouping(op);
    while (opCount > 0) {
      int32_t top = kPrecedence[ops[opCount - 1]];
      if (right ? top <= kPrecedence[op] : top < kPrecedence[op]) break;
      if (!Emit(ops[--opCount], kExprTagOper)) return false;
    }
    if (opCount >= kOpStackMax) {
      CompileLibErrSet(ctx, "Parser stack overflow error");
      return false;
    }
    ops[opCount++] = op;
    return true;
  }

  // Emits what still waits at the end of the level, last pushed first, so the tighter operators
  // near the top come out before the looser ones below them.
  bool FlushOps() {
    while (opCount > 0) {
      if (!Emit(ops[--opCount], kExprTagOper)) return false;
    }
    return true;
  }

  // Sub-expression into the free part of the buffer; returns its token
  // count (0 on failure) and where it stopped.
  int32_t Sub(const char* at, const char** stop) {
    // The nested level writes directly behind the tokens already here. On failure ExprParse has
    // freed its own trigger nodes, so count must grow only on success; otherwise the outer cleanup
    // would walk over slots that belong to nobody. Passing a stop pointer makes the nested level
    // end at a comma or closing bracket.
    int32_t n = ExprParse(at, values + count, types + count, ctx, capacity - count, stop, kExprAny);
    if (n > 0) count += n;
    return n > 0 ? n : 0;
  }

  bool IntervalAllowed(Prev before) const {
    // An interval has to follow '=' or '!=' directly, and that operator must still be on top of
    // the waiting stack. It is emitted later as the polarity token behind the interval code.
    return before == Prev::Operator && opCount > 0 && (ops[opCount - 1] == kOpEq || ops[opCount - 1] == kOpNe);
  }

  // After an interval's closing bracket only blanks, then the end of the
  // text, the end of an enclosing group or (in a list item) a comma.
  static bool IntervalTailOk(const char* p, bool listItem) {
    // The text pointer is only inspected here; the caller continues from just behind the bracket,
    // so a comma or ')' is still there for the enclosing level to read.
    p = ExprSkipBlanks(p);
    return *p == '\0' || *p == ')' || (listItem && *p == ',');
  }

  // Reads the upper bound after a lower bound that stopped at ','.
  bool IntervalUpper(const char* comma, bool lowerClosed, bool listItem, const char** next) {
    // By now the lower bound's tokens are in the buffer. For `x = [1,5)` this adds 5 and the
    // closed-open code, and the later flush adds '=', giving x 1 5 interval =.
    const char* stop = nullptr;
    if (!Sub(comma + 1, &stop)) return false;
    if (*stop != ')' && *stop != ']') return false;
    if (!IntervalTailOk(stop + 1, listItem)) return false;
    int32_t code = lowerClosed ? (*stop == ']' ? kOpIntervalCC : kOpIntervalCO)
                               : (*stop == ']' ? kOpIntervalOC : kOpIntervalOO);
    if (!Emit(code, kExprTagOper)) return false;
    prev = Prev::Interval;
    *next = stop + 1;
    return true;
  }

  // Turns the variable read just emitted into an assignment target. For `var(3) := 5` the buffer
  // holds 3 and the var trigger; the trigger is dropped, its index 3 stays as the left operand,
  // and the final list is 3 5 :=.
  bool Assignment() {
    if (prev != Prev::Trigger || count == 0 || types[count - 1] != kExprTagTrig) return false;
    TrigNode* node = TokenNode(values[count - 1]);
    // Only an unredirected var or fvar can be written, and the trigger kind picks the int or float
    // form of the operator.
    if ((node->code != kTrigVar && node->code != kTrigFVar) || node->redirect != kRedirNone) return false;
    int32_t op = node->code == kTrigFVar ? kOpAssignFloat : kOpAssignInt;
    if (opCount > 0) {
      int32_t top = ops[opCount - 1];
      // A waiting operator that binds tighter than ':=' would already have claimed the variable as
      // its operand, so `1 + var(0) := 2` is refused. A looser one such as '&&' may wait below.
      if (kPrecedence[top] > kPrecedence[kOpAssignInt] && top != kOpAssignInt && top != kOpAssignFloat) {
        return false;
      }
    }
    // The slot keeps its trigger tag after the node is freed, but shrinking count takes it out of
    // the range that ExprParse cleans up, so the node cannot be freed twice.
    TrigNodeFree(node);
    --count;
    return PushOp(op);
  }

  bool Number(const char** at) {
    const char* p = *at;
    const char* end = nullptr;
    // The integer read doubles as a probe: where it stops tells the type. `12` stops at the end
    // and is an int, `1.5` stops at the dot, and `.5` stops at once on the dot.
    int32_t whole = ExprReadInt(p, &end);
    // For `-.5` the integer reader consumes nothing and leaves end on the minus sign, so that form
    // needs its own test. An exponent without a dot does not make a float: `1e5` reads as the int
    // 1 followed by a word.
    bool isFloat = *end == '.' || (p[0] == '-' && p[1] == '.');
    if (isFloat) {
      float f = ExprReadFloat(p, &end);
      // The cast to unsigned keeps a negative float's sign bit from spreading into the upper half
      // of the wider token.
      if (!Emit(static_cast<uint32_t>(FloatToBits(f)), kExprTagFloat)) return false;
    } else {
      if (!Emit(whole, kExprTagInt)) return false;
    }
    prev = Prev::Literal;
    *at = end;
    return true;
  }

  // Returns 1 when the text ran to its end or stop character, 0 on failure.
  int Run(const char* p, bool listItem, const char** stopOut) {
    // Each turn reads one item: a number, a bracket, an operator or a trigger. Many misplaced
    // items are let through on purpose of simplicity in the loop, because OperandCheck tests the
    // finished list as a whole.
    for (;;) {
      p = ExprSkipBlanks(p);
      char c = *p;
      if (c == '\0') break;
      // The stop character is left unread. The caller looks at it to tell a closed group from an
      // interval's comma, or from text that simply ran out.
      if (listItem && (c == ',' || c == ')' || c == ']')) break;
      if (c == ')' || c == ']' || c == ',') return 0;

      // After a value a minus is subtraction, elsewhere a minus before a digit belongs to the
      // literal. So `x -1` gives x 1 -, while `5 * -1` gives 5 -1 *. The sign binds before any
      // operator, which makes `-2 ** 2` the square of -2.
      bool afterValue = prev == Prev::Literal || prev == Prev::Trigger || prev == Prev::Group;
      bool number = ExprIsDigit(c) || (c == '.' && ExprIsDigit(p[1])) ||
                    (!afterValue && c == '-' && (ExprIsDigit(p[1]) || (p[1] == '.' && ExprIsDigit(p[2]))));
      if (number) {
        if (!Number(&p)) return 0;
        continue;
      }
      if (c == '[' || c == '(') {
        Prev before = prev;
        // A group straight after a literal, as in `2(3)`, fails at once; there is no implied
        // multiplication.
        if (c == '(' && before == Prev::Literal) return 0;
        if (c == '[' && !IntervalAllowed(before)) return 0;
        const char* stop = nullptr;
        // An opening '(' may start a group or an interval with an open lower bound, and only the
        // stop character tells which. The first part is therefore parsed before deciding: ')'
        // closes a group, ',' leads on to the upper bound.
        if (!Sub(p + 1, &stop)) return 0;
        if (c == '(' && *stop == ')') {
          prev = Prev::Group;
          p = stop + 1;
          continue;
        }
        // prev still describes the item before the bracket here, because the nested level has its
        // own Parser. Text that ended without a closing bracket stops at the terminator and is
        // refused by this test too.
        if (*stop != ',' || !IntervalAllowed(before)) return 0;
        if (!IntervalUpper(stop, c == '[', listItem, &p)) return 0;
        continue;
      }
      int32_t op = ExprOperatorAt(p);
      if (op != kOpNone) {
        // The width must be taken before '-' is changed to the negation code below, and both of
        // those are one character wide.
        int32_t width = (op == kOpNe || op == kOpGe || op == kOpLe || op == kOpAnd || op == kOpOr ||
                         op == kOpXor || op == kOpPow || op == kOpAssignInt)
                            ? 2
                            : 1;
        // The operator reader cannot tell the two meanings of '-' apart, so the choice is made
        // from the previous item: nothing or an operator before it means negation.
        if (op == kOpSub && (prev == Prev::Start || prev == Prev::Operator)) op = kOpNeg;
        // Two binary operators in a row, as in `a * / b`, are refused, while a prefix operator may
        // follow any operator, as in `a * !b`.
        if (prev == Prev::Operator && !IsPrefix(op)) return 0;
        // The text reader reports ':=' as the int form; Assignment chooses the real form from the
        // variable on its left.
        if (op == kOpAssignInt) {
          if (!Assignment()) return 0;
        } else if (!PushOp(op)) {
          return 0;
        }
        prev = Prev::Operator;
        p += width;
        continue;
      }
      if (IsWordStart(c)) {
        const char* after = nullptr;
        // The trigger compiler writes the trigger's tokens into the free part of the buffer and
        // reports where its text ended. Its tokens then count as one value in the depth check.
        int32_t n = TrigCompile(p, ctx, values + count, types + count, capacity - count, &after);
        if (n <= 0) {
          CompileLibErrSetF(ctx, "Died parsing %s", text);
          return 0;
        }
        if (n > capacity - count) {
          FreeNodes(values, types, count, count + n);
          CompileLibErrSet(ctx, "Overabundance.");
          return 0;
        }
        count += n;
        prev = Prev::Trigger;
        p = after;
        continue;
      }
      return 0;
    }
    *stopOut = p;
    return FlushOps() ? 1 : 0;
  }
};

// Player and game may both be null here; each printed field then falls back to an empty name or 0.
[[noreturn]] void FatalMalformed(const PlayerRec* player) {
  UtilErrorTextSetF("%4i: Fatal: Player %s (%i) in state %i: malformed expression", gGame ? gGame->gameTick : 0,
                    player ? player->name : "", player ? player->id : 0, player ? player->stateNo : 0);
  ErrFatal();
}

// Reached when a float meets an operator that works on ints: '%', '&', '|', '^', '~', or an int
// assignment whose value or index is a float.
[[noreturn]] void FatalTypeMismatch(PlayerRec* player, const CompiledExpr* expr, int32_t op) {
  ErrGameTextSetF("Type mismatch detected: %d", op);
  ExprDump(UtilErrorText(), kUtilErrorTextSize, expr, player);
  ErrFatal();
}

// Every tag other than float is read as an int payload, so a short-circuit value, which carries 0,
// becomes 0.0.
inline float AsFloat(int32_t value, int32_t tag) {
  return tag == kExprTagFloat ? BitsToFloat(value) : static_cast<float>(value);
}

// Arithmetic is done on unsigned values and converted back here, so overflow wraps around:
// 2147483647 + 1 gives -2147483648. Signed overflow would be undefined behaviour.
inline int32_t Wrap(uint32_t v) { return static_cast<int32_t>(v); }

// Squares the base once per exponent bit and multiplies in those whose bit is set, wrapping modulo
// 2^32. For 3 ** 5 the bits are 101, so the result goes 3, then 3 * 81 = 243. The exponent must
// not be negative, as it would turn into a huge unsigned count; the caller sends such cases to
// PushPowFloat. An exponent of 0 gives 1.
int32_t PowInt(int32_t base, int32_t exponent) {
  uint32_t result = 1, b = static_cast<uint32_t>(base);
  uint32_t e = static_cast<uint32_t>(exponent);
  while (e) {
    if (e & 1u) result *= b;
    b *= b;
    e >>= 1;
  }
  return Wrap(result);
}

inline bool Truth(int32_t value, int32_t tag) {
  return tag == kExprTagFloat ? BitsToFloat(value) != 0.0f : value != 0;
}



// A result that is not a number, such as -8 ** 0.5 with a negative base, becomes a short-circuit 0
// with a warning. Infinity is kept as an ordinary float.
void PushPowFloat(const PlayerRec* player, float a, float b, int32_t& value, int32_t& tag) {
  float r = std::pow(a, b);
  if (std::isnan(r)) {
    WarnPlayer(player, "Invalid exponentiation");
    value = 0;
    tag = kExprTagShort;
  } else {
    value = FloatToBits(r);
    tag = kExprTagFloat;
  }
}

// ':=' with the index below the value at top; leaves the assigned value in
// the index's place. A short-circuit or out-of-range index stores nothing.
void Assign(PlayerRec* player, const CompiledExpr* expr, int32_t op, int32_t* w, int32_t top) {
  // The value is copied while the index is held by reference, because the result is written over
  // the index slot. The caller then drops one value from the stack.
  const int32_t value = w[top - 1], valueTag = w[top];
  int32_t& index = w[top - 3];
  int32_t& indexTag = w[top - 2];
  bool stored = false;
  if (op == kOpAssignInt) {
    // An int assignment does not convert: a float on either side ends the game. The float form
    // below accepts both kinds for the value and converts a float index.
    if (valueTag == kExprTagFloat || indexTag == kExprTagFloat) FatalTypeMismatch(player, expr, op);
    if (indexTag != kExprTagShort && index >= 0 && index < kVarCount) {
      // Without a player nothing is written, yet the assignment counts as stored, so no warning
      // about the variable follows.
      if (player) player->var[index] = value;
      stored = true;
    }
    index = value;
    indexTag = kExprTagInt;
  } else {
    float f = AsFloat(value, valueTag);
    int32_t slot = indexTag == kExprTagFloat ? UtilFloatToInt(BitsToFloat(index)) : index;
    if (indexTag != kExprTagShort && slot >= 0 && slot < kFVarCount) {
      if (player) player->fvar[slot] = f;
      stored = true;
    }
    index = FloatToBits(f);
    indexTag = kExprTagFloat;
  }
  if (!stored) WarnPlayer(player, "Assignment to illegal variable ignored");
}

// With the closed-open form and bounds 1 and 5, the value 1 is inside and 5 is not. Bounds are not
// swapped, so a lower bound above the upper one contains nothing.
template <typename T>
int32_t InInterval(int32_t op, T v, T lo, T hi) {
  bool lowOk = (op == kOpIntervalCO || op == kOpIntervalCC) ? v >= lo : v > lo;
  bool highOk = (op == kOpIntervalOC || op == kOpIntervalCC) ? v <= hi : v < hi;
  return lowOk && highOk;
}

}  // namespace

// ---------------------------------------------------------------------------
// Numbers

int32_t ExprReadInt(const char* text, const char** end) {
  // Without a digit, optionally after '-', the result is 0 and end points back at the start; that
  // is how a caller distinguishes "no number" from a real 0.
  const char* p = text;
  bool negative = *p == '-';
  if (negative) ++p;
  if (!ExprIsDigit(*p)) {
    if (end) *end = text;
    return 0;
  }
  int64_t value = 0;
  while (ExprIsDigit(*p)) {
    // Growth stops once the value reaches 2^40, far beyond 32 bits but small enough that one more
    // multiplication by 10 cannot overflow 64 bits. The remaining digits are still skipped, so end
    // lands behind the whole number.
    if (value < (int64_t{1} << 40)) value = value * 10 + (*p - '0');
    ++p;
  }
  if (end) *end = p;
  return UtilClampInt(negative ? -value : value);
}

// Finds the extent of the number by hand first, then converts exactly that range. std::from_chars
// ignores the locale, so the decimal separator is always a dot. Without any digit the result is 0
// and end stays at the start.
float ExprReadFloat(const char* text, const char** end) {
  const char* p = text;
  if (*p == '-' || *p == '+') ++p;
  const char* digitsStart = p;
  while (ExprIsDigit(*p)) ++p;
  bool any = p > digitsStart;
  if (*p == '.') {
    ++p;
    const char* fraction = p;
    while (ExprIsDigit(*p)) ++p;
    any = any || p > fraction;
  }
  if (!any) {
    if (end) *end = text;
    return 0.0f;
  }
  bool negativeExponent = false;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    if (*q == '-' || *q == '+') {
      negativeExponent = *q == '-';
      ++q;
    }
    // The exponent belongs to the number only if at least one digit follows; for `1.5e` or `1.5e+`
    // the end stays in front of the 'e'.
    if (ExprIsDigit(*q)) {
      while (ExprIsDigit(*q)) ++q;
      p = q;
    } else {
      negativeExponent = false;
    }
  }
  if (end) *end = p;
  // std::from_chars takes a leading minus but not a leading plus, so the plus is stepped over.
  const char* first = text[0] == '+' ? text + 1 : text;
  double value = 0.0;
  auto result = std::from_chars(first, p, value, std::chars_format::general);
  // An out-of-range result leaves value untouched, so the limit is filled in from the exponent's
  // sign: `1.0e999` becomes infinity and `1.0e-999` becomes 0, each with the text's sign.
  if (result.ec == std::errc::result_out_of_range) {
    bool negative = text[0] == '-';
    value = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    if (negative) value = -value;
  } else if (result.ec != std::errc()) {
    value = 0.0;
  }
  return static_cast<float>(value);
}

// ---------------------------------------------------------------------------
// Compiling

int32_t ExprOperatorAt(const char* text) {
  // Looks one character ahead so that two-character operators win over their one-character
  // beginnings. It reports '-' as subtraction and ':=' as the int assignment, leaving both for Run
  // to refine. A lone ':' is no operator.
  char c = text[0];
  if (c == '\0') return kOpNone;
  char d = text[1];
  switch (c) {
    case '=': return kOpEq;
    case '!': return d == '=' ? kOpNe : kOpNot;
    case '>': return d == '=' ? kOpGe : kOpGt;
    case '<': return d == '=' ? kOpLe : kOpLt;
    case '&': return d == '&' ? kOpAnd : kOpBitAnd;
    case '|': return d == '|' ? kOpOr : kOpBitOr;
    case '^': return d == '^' ? kOpXor : kOpBitXor;
    case '*': return d == '*' ? kOpPow : kOpMul;
    case ':': return d == '=' ? kOpAssignInt : kOpNone;
    case '~': return kOpBitNot;
    case '+': return kOpAdd;
    case '-': return kOpSub;
    case '/': return kOpDiv;
    case '%': return kOpMod;
    case '(': return kOpLParen;
    case ')': return kOpRParen;
    default: return kOpNone;
  }
}

// Runs one nesting level and checks its result. A non-null end marks a list item, which may stop
// at a comma or closing bracket; with a null end the whole text must be used. Returns the token
// count, 0 on failure or -1 for null text, and on failure the caller has no nodes to release.
int32_t ExprParse(const char* text, ExprToken* values, uint8_t* types, CompileContext* ctx, int32_t capacity,
                  const char** end, int32_t kind) {
  if (!text) return -1;
  // The counter lives in the shared context, so it limits the whole chain of nested levels. It is
  // raised and lowered around Run, which returns normally on failure too, keeping it balanced.
  if (ctx->depth >= kCompileNestMax) {
    CompileErrSetF(ctx, "Expression nested more than %d levels deep", kCompileNestMax);
    return 0;
  }
  ++ctx->depth;
  Parser parser{ctx, text, values, types, capacity};
  const char* stop = nullptr;
  int ok = parser.Run(text, end != nullptr, &stop);
  --ctx->depth;
  int32_t n = parser.count;
  if (ok && n == 0) ok = 0;
  // The wanted kind is enforced here for a lone literal: with kExprFloat a 3 becomes 3.0, while
  // with kExprInt a 1.5 is an error. The type of a longer expression is known only when it is
  // evaluated. Nested levels pass kExprAny, so this affects the outermost text.
  if (ok && n == 1 && kind != kExprAny) {
    if (types[0] == kExprTagInt && kind == kExprFloat) {
      types[0] = kExprTagFloat;
      values[0] = static_cast<uint32_t>(FloatToBits(static_cast<float>(static_cast<int32_t>(values[0]))));
    } else if (types[0] == kExprTagFloat && kind == kExprInt) {
      CompileLibErrSet(ctx, "Expected int value and read float.");
      ok = 0;
    }
  }
  if (ok && !OperandCheck(values, types, n)) {
    CompileLibErrSetF(ctx, "Malformed expression encountered: %s", text);
    ok = 0;
  }
  if (!ok) {
    // Run may fail with triggers already in the buffer, so every failure passes through this one
    // release of the tokens emitted so far.
    FreeNodes(values, types, 0, n);
    return 0;
  }
  if (end) *end = stop;
  return n;
}

namespace {

// Rewrites a checked token list in place into the evaluator's opcodes (see
// ExprTokenKind); returns the new count.
int32_t Optimize(ExprToken* values, uint8_t* types, int32_t n) {
  // Reads at i and writes at out. Each branch writes no more tokens than it has read, so out does
  // not overtake i and the list can be rewritten in place.
  int32_t out = 0;
  for (int32_t i = 0; i < n; ++i) {
    const ExprToken v = values[i];
    const uint8_t t = types[i];
    const bool afterInt = out > 0 && types[out - 1] == kExprTagInt;
    const bool afterLiteral = afterInt || (out > 0 && types[out - 1] == kExprTagFloat);
    if (t == kExprTagTrig && afterInt) {
      // The literal just before is the whole (one-value) argument.
      TrigNode* node = TokenNode(v);
      // A float literal as index is not fused; the trigger keeps handling that case at evaluation.
      int32_t index = static_cast<int32_t>(values[out - 1]);
      uint8_t direct = 0;
      int32_t limit = 0;
      switch (node->code) {
        case kTrigVar: direct = kExprTokVar; limit = kVarCount; break;
        case kTrigFVar: direct = kExprTokFVar; limit = kFVarCount; break;
        case kTrigSysVar: direct = kExprTokSysVar; limit = kSysVarCount; break;
        case kTrigSysFVar: direct = kExprTokSysFVar; limit = kSysVarCount; break;
        default: break;
      }
      // An index outside the array, or a redirected read, stays a trigger. This check also lets
      // ExprEval index the player's arrays without testing again.
      if (direct && node->redirect == kRedirNone && index >= 0 && index < limit) {
        // The new token holds a plain index instead of the node's address, so the node has to be
        // released here.
        TrigNodeFree(node);
        values[out - 1] = index;
        types[out - 1] = direct;
        continue;
      }
    }
    if (t == kExprTagOper) {
      const int32_t op = static_cast<int32_t>(v);
      bool polarityNext = i + 1 < n && types[i + 1] == kExprTagOper &&
                          (values[i + 1] == kOpEq || values[i + 1] == kOpNe);
      if (IsInterval(op) && polarityNext && out >= 2 && types[out - 1] == kExprTagInt &&
          types[out - 2] == kExprTagInt) {
        // Both bounds are the literals just before: one token for the test.
        uint64_t lo = static_cast<uint32_t>(static_cast<int32_t>(values[out - 2]));
        uint64_t hi = static_cast<uint32_t>(static_cast<int32_t>(values[out - 1]));
        out -= 2;
        values[out] = static_cast<ExprToken>((lo << 32) | hi);
        // The opcodes come in pairs, the '=' form first and '!=' next. A closed-open interval with
        // '!=' is number 2 in the group, so its opcode is the base plus 2 * 2 + 1 = 5.
        types[out++] = static_cast<uint8_t>(kExprTokInterval + 2 * (op - kOpIntervalOO) +
                                            (values[i + 1] == kOpNe ? 1 : 0));
        ++i;
        continue;
      }
      // Both tokens are copied together because GeneralOp expects the polarity with its plain
      // operator tag. Left to the next turn, the '=' would be rewritten as a stack comparison and
      // evaluation would stop as malformed.
      if (IsInterval(op)) {
        // The interval and its polarity stay in the general form.
        values[out] = v;
        types[out++] = t;
        if (i + 1 < n) {
          values[out] = values[i + 1];
          types[out++] = types[i + 1];
          ++i;
        }
        continue;
      }
      if (IsBinary(op) && afterLiteral) {
        // The literal just before is the operator's right operand...
        uint64_t literal = static_cast<uint32_t>(static_cast<int32_t>(values[out - 1]));
        uint8_t left = out >= 2 ? types[out - 2] : 0;
        // In postfix order the token before the right literal ends the left operand, and a direct
        // read is a complete operand, so all three can merge. `var(3) + 2` becomes one token: 2 in
        // the upper half, 3 in bits 8 to 15 and the code of '+' in the low byte.
        if (left == kExprTokVar || left == kExprTokFVar) {
          // ...and a direct variable read before it the left one.
          int32_t kind = (left == kExprTokFVar ? 2 : 0) + (afterInt ? 0 : 1);
          uint64_t index = static_cast<uint64_t>(values[out - 2]) & 0xFF;
          values[out - 2] = static_cast<ExprToken>((literal << 32) | (index << 8) | static_cast<uint64_t>(op));
          types[out - 2] = static_cast<uint8_t>(kExprTokVarOp + 18 * kind + ExprBinaryIndex(op));
          --out;
          continue;
        }
        // The left operand remains a stack value and the literal moves into the operator's token,
        // which saves one push at evaluation.
        values[out - 1] = static_cast<ExprToken>((literal << 32) | static_cast<uint64_t>(op));
        types[out - 1] = static_cast<uint8_t>((afterInt ? kExprTokOpInt : kExprTokOpFloat) + op);
        continue;
      }
      if (IsBinary(op) && out >= 2 && (types[out - 1] == kExprTokVar || types[out - 1] == kExprTokFVar)) {
        // The right operand is a direct variable read.
        int32_t kind = types[out - 1] == kExprTokFVar ? 1 : 0;
        uint64_t index = static_cast<uint64_t>(values[out - 1]) & 0xFF;
        values[out - 1] = static_cast<ExprToken>((index << 8) | static_cast<uint64_t>(op));
        types[out - 1] = static_cast<uint8_t>(kExprTokOpVar + 18 * kind + ExprBinaryIndex(op));
        continue;
      }
      // Assignments match none of the branches and keep the plain operator tag, so the evaluator
      // sends them to GeneralOp.
      if (IsBinary(op) || IsPrefix(op)) {
        values[out] = v;
        types[out++] = static_cast<uint8_t>(kExprTokOp + op);
        continue;
      }
    }
    values[out] = v;
    types[out++] = t;
  }
  return out;
}

}  // namespace

// Returns 1 on success and 0 on failure. The target record is replaced only at the very end, so a
// failed compile leaves its old contents alone, as does null text, which counts as success. The
// record must be initialised beforehand, because its old contents are freed.
int ExprCompile(const char* text, CompiledExpr* expr, CompileContext* ctx, const char** end, int32_t kind) {
  if (!text) return 1;
  ExprToken values[kExprTokenMax];
  uint8_t types[kExprTokenMax];
  int32_t n = ExprParse(text, values, types, ctx, kExprTokenMax, end, kind);
  if (n <= 0) return 0;
  CompiledExpr result{};
  // A single literal needs no arrays; the null values pointer left by the zeroed record is what
  // marks it as constant.
  if (n == 1 && (types[0] == kExprTagInt || types[0] == kExprTagFloat)) {
    result.constTag = types[0];
    result.constValue = static_cast<int32_t>(values[0]);
  } else {
    // The depth must be taken before Optimize, since OperandCheck knows only the plain tags. Fused
    // tokens push no more than the tokens they replace, so the figure remains a valid upper bound.
    int32_t depth = OperandCheck(values, types, n);
    n = Optimize(values, types, n);
    result.values = static_cast<ExprToken*>(UtilCalloc(n, sizeof(ExprToken)));
    result.types = static_cast<uint8_t*>(UtilCalloc(n, 1));
    if (!result.values || !result.types) {
      UtilFree(result.values);
      UtilFree(result.types);
      FreeNodes(values, types, 0, n);
      CompileLibErrSet(ctx, "Out of memory compiling an expression");
      return 0;
    }
    // The raw copy hands the trigger nodes over to the heap record. The local buffers must not be
    // passed to FreeNodes after this.
    std::memcpy(result.values, values, n * sizeof(ExprToken));
    std::memcpy(result.types, types, n);
    result.count = n;
    result.depth = depth;
  }
  ExprFree(expr);
  *expr = result;
  return 1;
}

// ---------------------------------------------------------------------------
// Evaluating

void ExprStackOverflow() {
  UtilErrorTextSet("Expression stack overflow.");
  ErrFatal();
}

void ExprStackPushInt(int32_t value) { ExprStackPush(value, kExprTagInt); }

void ExprStackPushFloat(float value) { ExprStackPush(FloatToBits(value), kExprTagFloat); }

// A short-circuit value carries payload 0, and ExprEval reports it as the int 0 if it is the final
// result.
void ExprStackPushShort() { ExprStackPush(0, kExprTagShort); }

namespace {

// The general rule of a binary operator (mixed types, short-circuit
// operands, zero divisors, int-only operators on floats); the result
// replaces the left operand (av, at).
[[gnu::noinline]] void BinaryOp(PlayerRec* player, const CompiledExpr* expr, int32_t op, int32_t& av, int32_t& at,
                                int32_t bv, int32_t bt) {
  // Short-circuit operands join the int case with their payload 0 and the result becomes a plain
  // int, so (5 / 0) + 3 gives 3. Both operands are already computed, so '&&' and '||' do not skip
  // the right side or its warnings.
  if (at != kExprTagFloat && bt != kExprTagFloat) {
    const int32_t a = av;
    const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(bv);
    at = kExprTagInt;
    switch (op) {
      case kOpEq: av = a == bv; break;
      case kOpNe: av = a != bv; break;
      case kOpGt: av = a > bv; break;
      case kOpLt: av = a < bv; break;
      case kOpGe: av = a >= bv; break;
      case kOpLe: av = a <= bv; break;
      case kOpAnd: av = (a != 0) && (bv != 0); break;
      case kOpOr: av = (a != 0) || (bv != 0); break;
      case kOpXor: av = (a != 0) != (bv != 0); break;
      case kOpBitAnd: av = a & bv; break;
      case kOpBitOr: av = a | bv; break;
      case kOpBitXor: av = a ^ bv; break;
      case kOpAdd: av = Wrap(ua + ub); break;
      case kOpSub: av = Wrap(ua - ub); break;
      case kOpMul: av = Wrap(ua * ub); break;
      case kOpDiv:
        if (bv == 0) {
          WarnPlayer(player, "Divison by zero");
          av = 0;
          at = kExprTagShort;
        } else {
          // Dividing the smallest int by -1 does not fit in 32 bits and is undefined in C++, so -1
          // is handled as a wrapping negation. The remainder by -1 is likewise given directly as
          // 0.
          av = (bv == -1) ? Wrap(0u - ua) : a / bv;
        }
        break;
      case kOpMod:
        if (bv == 0) {
          WarnPlayer(player, "Modulus by zero");
          av = 0;
          at = kExprTagShort;
        } else {
          av = (bv == -1) ? 0 : a % bv;
        }
        break;
      case kOpPow:
        if (bv >= 0) {
          av = PowInt(a, bv);
        } else {
          // A negative exponent leaves the int world: 2 ** -1 gives the float 0.5.
          PushPowFloat(player, static_cast<float>(a), static_cast<float>(bv), av, at);
        }
        break;
      default:
        FatalMalformed(player);
    }
    return;
  }
  // One float operand is enough to convert the other. Comparisons and logic still give an int, so
  // the tag starts as int and the arithmetic cases set it to float.
  const float a = AsFloat(av, at), b = AsFloat(bv, bt);
  at = kExprTagInt;
  switch (op) {
    case kOpEq: av = a == b; break;
    case kOpNe: av = a != b; break;
    case kOpGt: av = a > b; break;
    case kOpLt: av = a < b; break;
    case kOpGe: av = a >= b; break;
    case kOpLe: av = a <= b; break;
    case kOpAnd: av = (a != 0.0f) && (b != 0.0f); break;
    case kOpOr: av = (a != 0.0f) || (b != 0.0f); break;
    case kOpXor: av = (a != 0.0f) != (b != 0.0f); break;
    case kOpAdd: av = FloatToBits(a + b); at = kExprTagFloat; break;
    case kOpSub: av = FloatToBits(a - b); at = kExprTagFloat; break;
    case kOpMul: av = FloatToBits(a * b); at = kExprTagFloat; break;
    case kOpDiv:
      if (b == 0.0f) {
        WarnPlayer(player, "Divison by zero");
        av = 0;
        at = kExprTagShort;
      } else {
        av = FloatToBits(a / b);
        at = kExprTagFloat;
      }
      break;
    case kOpPow:
      PushPowFloat(player, a, b, av, at);
      break;
    default:
      FatalTypeMismatch(player, expr, op);
  }
}

// One binary operator with the common cases inline: two ints, or two floats
// for arithmetic and comparisons; everything else takes the general rule.
template <int32_t OP>
[[gnu::always_inline]] inline void Binary(PlayerRec* player, const CompiledExpr* expr, int32_t& av, int32_t& at,
                                          int32_t bv, int32_t bt) {
  // With int tagged 0 and float tagged 1, a single OR classifies both operands: 0 means two ints,
  // and 1 means at least one float with nothing else mixed in. Any other tag fails both tests and
  // ends in BinaryOp.
  if ((at | bt) == kExprTagInt) {
    const int32_t a = av;
    const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(bv);
    if constexpr (OP == kOpAdd) { av = Wrap(ua + ub); return; }
    if constexpr (OP == kOpSub) { av = Wrap(ua - ub); return; }
    if constexpr (OP == kOpMul) { av = Wrap(ua * ub); return; }
    if constexpr (OP == kOpEq) { av = a == bv; return; }
    if constexpr (OP == kOpNe) { av = a != bv; return; }
    if constexpr (OP == kOpGt) { av = a > bv; return; }
    if constexpr (OP == kOpLt) { av = a < bv; return; }
    if constexpr (OP == kOpGe) { av = a >= bv; return; }
    if constexpr (OP == kOpLe) { av = a <= bv; return; }
    if constexpr (OP == kOpAnd) { av = (a != 0) & (bv != 0); return; }
    if constexpr (OP == kOpOr) { av = (a != 0) | (bv != 0); return; }
    if constexpr (OP == kOpXor) { av = (a != 0) != (bv != 0); return; }
    if constexpr (OP == kOpBitAnd) { av = a & bv; return; }
    if constexpr (OP == kOpBitOr) { av = a | bv; return; }
    if constexpr (OP == kOpBitXor) { av = a ^ bv; return; }
    if constexpr (OP == kOpDiv) {
      // Divisors 0 and -1 fall through to BinaryOp, which holds the warning and the overflow
      // handling; this fast path and the general rule must agree on every other result.
      if (bv != 0 && bv != -1) { av = a / bv; return; }
    }
    if constexpr (OP == kOpMod) {
      if (bv != 0 && bv != -1) { av = a % bv; return; }
    }
  } else if ((at | bt) == kExprTagFloat) {  // floats, or a float and an int
    const float a = AsFloat(av, at), b = AsFloat(bv, bt);
    if constexpr (OP == kOpAdd) { av = FloatToBits(a + b); at = kExprTagFloat; return; }
    if constexpr (OP == kOpSub) { av = FloatToBits(a - b); at = kExprTagFloat; return; }
    if constexpr (OP == kOpMul) { av = FloatToBits(a * b); at = kExprTagFloat; return; }
    if constexpr (OP == kOpDiv) {
      if (b != 0.0f) { av = FloatToBits(a / b); at = kExprTagFloat; return; }
    }
    if constexpr (OP == kOpEq) { av = a == b; at = kExprTagInt; return; }
    if constexpr (OP == kOpNe) { av = a != b; at = kExprTagInt; return; }
    if constexpr (OP == kOpGt) { av = a > b; at = kExprTagInt; return; }
    if constexpr (OP == kOpLt) { av = a < b; at = kExprTagInt; return; }
    if constexpr (OP == kOpGe) { av = a >= b; at = kExprTagInt; return; }
    if constexpr (OP == kOpLe) { av = a <= b; at = kExprTagInt; return; }
  }
  BinaryOp(player, expr, OP, av, at, bv, bt);
}

// An interval test with int literal bounds on the value at the top.
template <int32_t OP, bool EQUAL>
[[gnu::always_inline]] inline void IntervalLiteral(int32_t* w, int32_t top, ExprToken token) {
  // Unpacks the bounds as Optimize stored them, lower in the upper half. The value is overwritten
  // in place, so top does not move.
  const int32_t lo = static_cast<int32_t>(token >> 32), hi = static_cast<int32_t>(token);
  int32_t& v = w[top - 1];
  int32_t& t = w[top];
  if (t == kExprTagShort) return;  // stays short-circuit
  int32_t inside = t == kExprTagFloat
                       ? InInterval(OP, BitsToFloat(v), static_cast<float>(lo), static_cast<float>(hi))
                       : InInterval(OP, v, lo, hi);
  v = EQUAL ? inside : !inside;
  t = kExprTagInt;
}

// The operators the evaluator takes the general way: intervals (with the
// polarity token after them), assignments, and plain operator tokens.
// Returns the new top; *i moves past a polarity token.
int32_t GeneralOp(PlayerRec* player, const CompiledExpr* expr, int32_t* w, int32_t top, int32_t* index) {
  const ExprToken* values = expr->values;
  const uint8_t* types = expr->types;
  int32_t i = *index;
  const int32_t op = static_cast<int32_t>(values[i]);
  if (IsInterval(op)) {
    if (i + 1 >= expr->count || types[i + 1] != kExprTagOper ||
        (values[i + 1] != kOpEq && values[i + 1] != kOpNe)) {
      FatalMalformed(player);
    }
    bool equal = values[i + 1] == kOpEq;
    *index = i + 1;
    // The value and its bounds occupy six words, with the upper bound on top. They are copied out
    // first because the result goes where the tested value was.
    int32_t hv = w[top - 1], ht = w[top];
    int32_t lv = w[top - 3], lt = w[top - 2];
    int32_t vv = w[top - 5], vt = w[top - 4];
    top -= 4;
    // A short-circuit value stays short-circuit for both polarities, so '!=' does not turn it into
    // 1. IntervalLiteral follows the same rule.
    if (vt == kExprTagShort) {
      w[top - 1] = 0;
      w[top] = kExprTagShort;
      return top;
    }
    int32_t inside;
    if (vt == kExprTagFloat || lt == kExprTagFloat || ht == kExprTagFloat) {
      inside = InInterval(op, AsFloat(vv, vt), AsFloat(lv, lt), AsFloat(hv, ht));
    } else {
      inside = InInterval(op, vv, lv, hv);
    }
    w[top - 1] = equal ? inside : !inside;
    w[top] = kExprTagInt;
    return top;
  }
  if (op == kOpAssignInt || op == kOpAssignFloat) {
    Assign(player, expr, op, w, top);
    return top - 2;
  }
  if (IsPrefix(op)) {
    int32_t& v = w[top - 1];
    int32_t& t = w[top];
    if (op == kOpNot) {
      v = !Truth(v, t);
      t = kExprTagInt;
    } else if (op == kOpBitNot) {
      if (t == kExprTagFloat) FatalTypeMismatch(player, expr, op);
      v = ~v;
      t = kExprTagInt;
    } else if (t == kExprTagFloat) {
      v = FloatToBits(-BitsToFloat(v));
    } else {
      v = Wrap(0u - static_cast<uint32_t>(v));
      t = kExprTagInt;
    }
    return top;
  }
  if (!IsBinary(op)) FatalMalformed(player);
  // After lowering top the right operand's two words are still intact just above it and are read
  // from there.
  top -= 2;
  BinaryOp(player, expr, op, w[top - 1], w[top], w[top + 1], w[top + 2]);
  return top;
}

}  // namespace

int32_t ExprBinaryIndex(int32_t op) {
  // Skips the intervals, prefixes, assignments and brackets so the fused opcodes can be packed
  // without gaps: '=' is 0, '&&' is 6 and '+' is 13. A code that is not binary gives -1, which
  // must not be used to build an opcode.
  static constexpr int8_t kIndex[32] = {-1, 0,  1,  2,  3,  4,  5,  -1, -1, -1, -1, 6,  7,  -1, 8,  9,
                                        10, 11, 12, -1, -1, -1, -1, 13, 14, 15, 16, 17, -1, -1, -1, -1};
  return op >= 0 && op < 32 ? kIndex[op] : -1;
}

int32_t ExprTokenOp(uint8_t type, ExprToken value) {
  // An interval token is filled completely by its two bounds, so the operator has to come from the
  // opcode: offset 5 divided by 2 is 2, the closed-open form. Other operator tokens keep their
  // code in the low byte.
  if (type >= kExprTokInterval && type < kExprTokOpVar) return kOpIntervalOO + (type - kExprTokInterval) / 2;
  if (type == kExprTagOper || type >= kExprTokOp) return static_cast<int32_t>(value & 0xFF);
  return 0;
}

// Returns 1 for an int, 2 for a float and 0 for a constant record with any other tag. Only the
// output that matches the result is written.
int ExprEval(PlayerRec* player, const CompiledExpr* expr, int32_t* intOut, float* floatOut) {
  if (!expr->values) {
    if (expr->constTag == kExprTagInt) {
      *intOut = expr->constValue;
      return 1;
    }
    if (expr->constTag == kExprTagFloat) {
      *floatOut = BitsToFloat(expr->constValue);
      return 2;
    }
    return 0;
  }
  const int32_t base = gExprStack.top;
  // One test covers every push this list makes itself, because depth is its peak and each value
  // takes two words. With an empty stack and depth 3 the highest index used is -1 + 6 = 5. Nested
  // evaluations make their own test from their own base.
  if (base + 2 * expr->depth >= kExprStackWords) ExprStackOverflow();
  int32_t* const w = gExprStack.words;
  int32_t top = base;  // index of the highest used word
  const ExprToken* const values = expr->values;
  const uint8_t* const types = expr->types;
  const int32_t count = expr->count;
  int32_t i = 0;
  // Scratch for the fused forms whose left operand is a variable and so is not on the stack, and
  // for the final result.
  int32_t value, tag;

  // Threaded dispatch: every handler jumps straight to the next one through
  // this table (indexed by the token's opcode), so each handler's branch is
  // predicted on its own.
  static void* const kDispatch[256] = {
      &&op_int, &&op_float, &&op_general, &&op_trig, &&op_bad, &&op_var,
      &&op_fvar, &&op_sysvar, &&op_sysfvar, &&op_bad, &&op_bad, &&op_bad,
      &&op_bad, &&op_bad, &&op_bad, &&op_bad, &&op_bad, &&op_bad,
      &&op_bad, &&op_bad, &&op_bad, &&op_bad, &&op_bad, &&op_bad,
      &&op_bad, &&op_bad, &&op_bad, &&op_bad, &&op_bad, &&op_bad,
      &&op_bad, &&op_bad, &&op_bad, &&op_s_eq, &&op_s_ne, &&op_s_gt,
      &&op_s_lt, &&op_s_ge, &&op_s_le, &&op_bad, &&op_bad, &&op_bad,
      &&op_bad, &&op_s_and, &&op_s_or, &&op_not, &&op_s_xor, &&op_s_pow,
      &&op_s_band, &&op_s_bor, &&op_s_bxor, &&op_neg, &&op_bad, &&op_bad,
      &&op_bnot, &&op_s_add, &&op_s_sub, &&op_s_mul, &&op_s_div, &&op_s_mod,
      &&op_bad, &&op_bad, &&op_bad, &&op_bad, &&op_bad, &&op_i_eq,
      &&op_i_ne, &&op_i_gt, &&op_i_lt, &&op_i_ge, &&op_i_le, &&op_bad,
      &&op_bad, &&op_bad, &&op_bad, &&op_i_and, &&op_i_or, &&op_bad,
      &&op_i_xor, &&op_i_pow, &&op_i_band, &&op_i_bor, &&op_i_bxor, &&op_bad,
      &&op_bad, &&op_bad, &&op_bad, &&op_i_add, &&op_i_sub, &&op_i_mul,
      &&op_i_div, &&op_i_mod, &&op_bad, &&op_bad, &&op_bad, &&op_bad,
      &&op_bad, &&op_f_eq, &&op_f_ne, &&op_f_gt, &&op_f_lt, &&op_f_ge,
      &&op_f_le, &&op_bad, &&op_bad, &&op_bad, &&op_bad, &&op_f_and,
      &&op_f_or, &&op_bad, &&op_f_xor, &&op_f_pow, &&op_f_band, &&op_f_bor,
      &&op_f_bxor, &&op_bad, &&op_bad, &&op_bad, &&op_bad, &&op_f_add,
      &&op_f_sub, &&op_f_mul, &&op_f_div, &&op_f_mod, &&op_bad, &&op_bad,
      &&op_bad, &&op_bad, &&op_interval_oo_eq, &&op_interval_oo_ne, &&op_interval_oc_eq, &&op_interval_oc_ne,
      &&op_interval_co_eq, &&op_interval_co_ne, &&op_interval_cc_eq, &&op_interval_cc_ne, &&op_sv_eq, &&op_sv_ne,
      &&op_sv_gt, &&op_sv_lt, &&op_sv_ge, &&op_sv_le, &&op_sv_and, &&op_sv_or,
      &&op_sv_xor, &&op_sv_pow, &&op_sv_band, &&op_sv_bor, &&op_sv_bxor, &&op_sv_add,
      &&op_sv_sub, &&op_sv_mul, &&op_sv_div, &&op_sv_mod, &&op_sf_eq, &&op_sf_ne,
      &&op_sf_gt, &&op_sf_lt, &&op_sf_ge, &&op_sf_le, &&op_sf_and, &&op_sf_or,
      &&op_sf_xor, &&op_sf_pow, &&op_sf_band, &&op_sf_bor, &&op_sf_bxor, &&op_sf_add,
      &&op_sf_sub, &&op_sf_mul, &&op_sf_div, &&op_sf_mod, &&op_vi_eq, &&op_vi_ne,
      &&op_vi_gt, &&op_vi_lt, &&op_vi_ge, &&op_vi_le, &&op_vi_and, &&op_vi_or,
      &&op_vi_xor, &&op_vi_pow, &&op_vi_band, &&op_vi_bor, &&op_vi_bxor, &&op_vi_add,
      &&op_vi_sub, &&op_vi_mul, &&op_vi_div, &&op_vi_mod, &&op_vf_eq, &&op_vf_ne,
      &&op_vf_gt, &&op_vf_lt, &&op_vf_ge, &&op_vf_le, &&op_vf_and, &&op_vf_or,
      &&op_vf_xor, &&op_vf_pow, &&op_vf_band, &&op_vf_bor, &&op_vf_bxor, &&op_vf_add,
      &&op_vf_sub, &&op_vf_mul, &&op_vf_div, &&op_vf_mod, &&op_fi_eq, &&op_fi_ne,
      &&op_fi_gt, &&op_fi_lt, &&op_fi_ge, &&op_fi_le, &&op_fi_and, &&op_fi_or,
      &&op_fi_xor, &&op_fi_pow, &&op_fi_band, &&op_fi_bor, &&op_fi_bxor, &&op_fi_add,
      &&op_fi_sub, &&op_fi_mul, &&op_fi_div, &&op_fi_mod, &&op_ff_eq, &&op_ff_ne,
      &&op_ff_gt, &&op_ff_lt, &&op_ff_ge, &&op_ff_le, &&op_ff_and, &&op_ff_or,
      &&op_ff_xor, &&op_ff_pow, &&op_ff_band, &&op_ff_bor, &&op_ff_bxor, &&op_ff_add,
      &&op_ff_sub, &&op_ff_mul, &&op_ff_div, &&op_ff_mod, &&op_bad, &&op_bad,
      &&op_bad, &&op_bad, &&op_bad, &&op_bad, &&op_bad, &&op_bad,
      &&op_bad, &&op_bad, &&op_bad, &&op_bad,
  };
// Moves to the next token before jumping, so a handler that uses up two tokens must advance i by
// one itself.
#define TAROX_EXPR_NEXT()               \
  do {                                  \
    if (++i >= count) goto finished;    \
    goto* kDispatch[types[i]];          \
  } while (0)
// Needs no room check, thanks to the test on depth at entry.
#define TAROX_EXPR_PUSH(v, t) \
  do {                        \
    w[top + 1] = (v);         \
    w[top + 2] = (t);         \
    top += 2;                 \
  } while (0)
// The three forms of one binary operator: both operands on the stack, or
// the right one a literal int or float in the token.
#define TAROX_EXPR_BINARY(OP, NAME)                                                                    \
  op_s_##NAME:                                                                                         \
    top -= 2;                                                                                          \
    Binary<OP>(player, expr, w[top - 1], w[top], w[top + 1], w[top + 2]);                              \
    TAROX_EXPR_NEXT();                                                                                 \
  op_i_##NAME:                                                                                         \
    Binary<OP>(player, expr, w[top - 1], w[top], static_cast<int32_t>(values[i] >> 32), kExprTagInt);  \
    TAROX_EXPR_NEXT();                                                                                 \
  op_f_##NAME:                                                                                         \
    Binary<OP>(player, expr, w[top - 1], w[top], static_cast<int32_t>(values[i] >> 32), kExprTagFloat); \
    TAROX_EXPR_NEXT();

// The fused forms with a direct variable read: a stack value and a
// variable, or a variable and a literal.
#define TAROX_EXPR_VARIABLE(OP, NAME)                                                                    \
  op_sv_##NAME:                                                                                          \
    Binary<OP>(player, expr, w[top - 1], w[top], player ? player->var[(values[i] >> 8) & 0xFF] : 0,      \
               kExprTagInt);                                                                             \
    TAROX_EXPR_NEXT();                                                                                   \
  op_sf_##NAME:                                                                                          \
    Binary<OP>(player, expr, w[top - 1], w[top],                                                         \
               player ? FloatToBits(player->fvar[(values[i] >> 8) & 0xFF]) : 0, kExprTagFloat);          \
    TAROX_EXPR_NEXT();                                                                                   \
  op_vi_##NAME:                                                                                          \
    value = player ? player->var[(values[i] >> 8) & 0xFF] : 0;                                           \
    tag = kExprTagInt;                                                                                   \
    Binary<OP>(player, expr, value, tag, static_cast<int32_t>(values[i] >> 32), kExprTagInt);            \
    TAROX_EXPR_PUSH(value, tag);                                                                         \
    TAROX_EXPR_NEXT();                                                                                   \
  op_vf_##NAME:                                                                                          \
    value = player ? player->var[(values[i] >> 8) & 0xFF] : 0;                                           \
    tag = kExprTagInt;                                                                                   \
    Binary<OP>(player, expr, value, tag, static_cast<int32_t>(values[i] >> 32), kExprTagFloat);          \
    TAROX_EXPR_PUSH(value, tag);                                                                         \
    TAROX_EXPR_NEXT();                                                                                   \
  op_fi_##NAME:                                                                                          \
    value = player ? FloatToBits(player->fvar[(values[i] >> 8) & 0xFF]) : 0;                             \
    tag = kExprTagFloat;                                                                                 \
    Binary<OP>(player, expr, value, tag, static_cast<int32_t>(values[i] >> 32), kExprTagInt);            \
    TAROX_EXPR_PUSH(value, tag);                                                                         \
    TAROX_EXPR_NEXT();                                                                                   \
  op_ff_##NAME:                                                                                          \
    value = player ? FloatToBits(player->fvar[(values[i] >> 8) & 0xFF]) : 0;                             \
    tag = kExprTagFloat;                                                                                 \
    Binary<OP>(player, expr, value, tag, static_cast<int32_t>(values[i] >> 32), kExprTagFloat);          \
    TAROX_EXPR_PUSH(value, tag);                                                                         \
    TAROX_EXPR_NEXT();

  // No count test is needed before the first jump, because ExprCompile stores a list only when it
  // holds at least one token.
  goto* kDispatch[types[0]];

op_int:
  TAROX_EXPR_PUSH(static_cast<int32_t>(values[i]), kExprTagInt);
  TAROX_EXPR_NEXT();
op_float:
  TAROX_EXPR_PUSH(static_cast<int32_t>(values[i]), kExprTagFloat);
  TAROX_EXPR_NEXT();
op_var:
  // The index was checked against the array size when Optimize made this token. Without a player a
  // variable reads as 0.
  TAROX_EXPR_PUSH(player ? player->var[values[i]] : 0, kExprTagInt);
  TAROX_EXPR_NEXT();
op_fvar:
  TAROX_EXPR_PUSH(player ? FloatToBits(player->fvar[values[i]]) : 0, kExprTagFloat);
  TAROX_EXPR_NEXT();
op_sysvar:
  TAROX_EXPR_PUSH(player ? player->sysVar[values[i]] : 0, kExprTagInt);
  TAROX_EXPR_NEXT();
op_sysfvar:
  TAROX_EXPR_PUSH(player ? FloatToBits(player->sysFVar[values[i]]) : 0, kExprTagFloat);
  TAROX_EXPR_NEXT();
op_trig: {
  const TrigNode* node = TokenNode(values[i]);
  // The trigger replaces its arguments with one value: with two arguments the top must end up two
  // words lower, with none two words higher.
  int32_t expected = top - 2 * TrigArity(node->code) + 2;
  // The local top has to be published first. TrigEval finds its arguments through it, and any
  // expression evaluated inside starts above it instead of overwriting values in use here.
  gExprStack.top = top;
  TrigEval(player, node);
  if (gExprStack.top != expected) FatalMalformed(player);
  top = expected;
  TAROX_EXPR_NEXT();
}
  // Each line expands into the labels that kDispatch names, so an operator has to appear both here
  // and in the table, at the position that matches its opcode.
  TAROX_EXPR_BINARY(kOpEq, eq)
  TAROX_EXPR_BINARY(kOpNe, ne)
  TAROX_EXPR_BINARY(kOpGt, gt)
  TAROX_EXPR_BINARY(kOpLt, lt)
  TAROX_EXPR_BINARY(kOpGe, ge)
  TAROX_EXPR_BINARY(kOpLe, le)
  TAROX_EXPR_BINARY(kOpAnd, and)
  TAROX_EXPR_BINARY(kOpOr, or)
  TAROX_EXPR_BINARY(kOpXor, xor)
  TAROX_EXPR_BINARY(kOpPow, pow)
  TAROX_EXPR_BINARY(kOpBitAnd, band)
  TAROX_EXPR_BINARY(kOpBitOr, bor)
  TAROX_EXPR_BINARY(kOpBitXor, bxor)
  TAROX_EXPR_BINARY(kOpAdd, add)
  TAROX_EXPR_BINARY(kOpSub, sub)
  TAROX_EXPR_BINARY(kOpMul, mul)
  TAROX_EXPR_BINARY(kOpDiv, div)
  TAROX_EXPR_BINARY(kOpMod, mod)
  TAROX_EXPR_VARIABLE(kOpEq, eq)
  TAROX_EXPR_VARIABLE(kOpNe, ne)
  TAROX_EXPR_VARIABLE(kOpGt, gt)
  TAROX_EXPR_VARIABLE(kOpLt, lt)
  TAROX_EXPR_VARIABLE(kOpGe, ge)
  TAROX_EXPR_VARIABLE(kOpLe, le)
  TAROX_EXPR_VARIABLE(kOpAnd, and)
  TAROX_EXPR_VARIABLE(kOpOr, or)
  TAROX_EXPR_VARIABLE(kOpXor, xor)
  TAROX_EXPR_VARIABLE(kOpPow, pow)
  TAROX_EXPR_VARIABLE(kOpBitAnd, band)
  TAROX_EXPR_VARIABLE(kOpBitOr, bor)
  TAROX_EXPR_VARIABLE(kOpBitXor, bxor)
  TAROX_EXPR_VARIABLE(kOpAdd, add)
  TAROX_EXPR_VARIABLE(kOpSub, sub)
  TAROX_EXPR_VARIABLE(kOpMul, mul)
  TAROX_EXPR_VARIABLE(kOpDiv, div)
  TAROX_EXPR_VARIABLE(kOpMod, mod)
op_not:
  w[top - 1] = !Truth(w[top - 1], w[top]);
  w[top] = kExprTagInt;
  TAROX_EXPR_NEXT();
op_bnot:
  // The optimized prefix forms repeat the rules of GeneralOp, which handles the same operators
  // when they carry the plain tag; the two must stay in step.
  if (w[top] == kExprTagFloat) FatalTypeMismatch(player, expr, kOpBitNot);
  w[top - 1] = ~w[top - 1];
  w[top] = kExprTagInt;
  TAROX_EXPR_NEXT();
op_neg:
  if (w[top] == kExprTagFloat) {
    w[top - 1] = FloatToBits(-BitsToFloat(w[top - 1]));
  } else {
    w[top - 1] = Wrap(0u - static_cast<uint32_t>(w[top - 1]));
    w[top] = kExprTagInt;
  }
  TAROX_EXPR_NEXT();
op_interval_oo_eq:
  IntervalLiteral<kOpIntervalOO, true>(w, top, values[i]);
  TAROX_EXPR_NEXT();
op_interval_oo_ne:
  IntervalLiteral<kOpIntervalOO, false>(w, top, values[i]);
  TAROX_EXPR_NEXT();
op_interval_oc_eq:
  IntervalLiteral<kOpIntervalOC, true>(w, top, values[i]);
  TAROX_EXPR_NEXT();
op_interval_oc_ne:
  IntervalLiteral<kOpIntervalOC, false>(w, top, values[i]);
  TAROX_EXPR_NEXT();
op_interval_co_eq:
  IntervalLiteral<kOpIntervalCO, true>(w, top, values[i]);
  TAROX_EXPR_NEXT();
op_interval_co_ne:
  IntervalLiteral<kOpIntervalCO, false>(w, top, values[i]);
  TAROX_EXPR_NEXT();
op_interval_cc_eq:
  IntervalLiteral<kOpIntervalCC, true>(w, top, values[i]);
  TAROX_EXPR_NEXT();
op_interval_cc_ne:
  IntervalLiteral<kOpIntervalCC, false>(w, top, values[i]);
  TAROX_EXPR_NEXT();
op_general:
  // Intervals with their polarity, assignments, and operators appended
  // after the compile.
  top = GeneralOp(player, expr, w, top, &i);
  TAROX_EXPR_NEXT();
op_bad:
  FatalMalformed(player);

finished:
#undef TAROX_EXPR_NEXT
#undef TAROX_EXPR_PUSH
#undef TAROX_EXPR_BINARY
#undef TAROX_EXPR_VARIABLE
  // Exactly one value must remain above the starting point. It is read and the shared top goes
  // back to base, so an evaluation leaves the stack as it found it.
  if (top != base + 2) FatalMalformed(player);
  gExprStack.top = base;
  value = w[base + 1];
  tag = w[base + 2];
  if (tag == kExprTagFloat) {
    *floatOut = BitsToFloat(value);
    return 2;
  }
  *intOut = tag == kExprTagShort ? 0 : value;
  return 1;
}

// Converts a float result to int and, when warn is set, notes the truncation in the game's text
// ring. Without a game or a ring the note is dropped and the conversion still happens.
int32_t ExprEvalInt(PlayerRec* player, const CompiledExpr* expr, int warn) {
  int32_t i = 0;
  float f = 0.0f;
  int kind = ExprEval(player, expr, &i, &f);
  if (kind == 1) return i;
  if (kind != 2) FatalMalformed(player);
  if (warn && gGame && gGame->clipboard) {
    char line[512];
    std::snprintf(line, sizeof line, "%i Warning: expression truncated to integer:\nplayer %s (%i) in state %i: %f",
                  gGame->gameTick, player ? player->name : "", player ? player->id : 0,
                  player ? player->stateNo : 0, static_cast<double>(f));
    TextRingPut(gGame->clipboard, line);
  }
  return UtilFloatToInt(f);
}

// An int result is widened without any note, unlike the opposite direction in ExprEvalInt.
float ExprEvalFloat(PlayerRec* player, const CompiledExpr* expr) {
  int32_t i = 0;
  float f = 0.0f;
  int kind = ExprEval(player, expr, &i, &f);
  if (kind == 2) return f;
  if (kind != 1) FatalMalformed(player);
  return static_cast<float>(i);
}

// ---------------------------------------------------------------------------
// Records

void ExprFree(CompiledExpr* expr) {
  // Resetting the record to its default leaves the constant form behind, so freeing it again does
  // nothing and the ExprSet functions can fill it in directly.
  if (!expr) return;
  if (expr->values) {
    FreeNodes(expr->values, expr->types, 0, expr->count);
    UtilFree(expr->values);
    UtilFree(expr->types);
  }
  *expr = CompiledExpr{};
}

void ExprArrayFree(SlotArray* array) {
  if (!array) return;
  // Walks the whole capacity rather than a count because used slots may be scattered. The records
  // must release their tokens before ArrayFree takes away the storage they live in.
  for (int32_t i = 0; i < array->capacity; ++i) {
    if (array->slots[i].used) ExprFree(static_cast<CompiledExpr*>(ArrayAt(array, i)));
  }
  ArrayFree(array);
}

void ExprSetInt(CompiledExpr* expr, int32_t value) {
  // Freeing first also clears the values pointer; if it stayed set, ExprEval would run the old
  // list and ignore the constant.
  ExprFree(expr);
  expr->constTag = kExprTagInt;
  expr->constValue = value;
}

void ExprSetFloat(CompiledExpr* expr, float value) {
  ExprFree(expr);
  expr->constTag = kExprTagFloat;
  expr->constValue = FloatToBits(value);
}

int ExprIsConst(const CompiledExpr* expr) { return expr->values == nullptr; }

int ExprCopy(CompiledExpr* dest, const CompiledExpr* src) {
  // Copying a record onto itself must stop here, since the next step frees the target and would
  // destroy the source.
  if (dest == src) return 1;
  ExprFree(dest);
  if (!src->values) {
    *dest = *src;
    return 1;
  }
  int32_t n = src->count;
  ExprToken* values = static_cast<ExprToken*>(UtilCalloc(n, sizeof(ExprToken)));
  uint8_t* types = static_cast<uint8_t*>(UtilCalloc(n, 1));
  if (!values || !types) {
    UtilFree(values);
    UtilFree(types);
    return 1;  // left as the int constant 0
  }
  for (int32_t i = 0; i < n; ++i) {
    types[i] = src->types[i];
    values[i] = src->values[i];
    // Only plain trigger tokens hold an address, so they alone need a clone; the fused forms are
    // self-contained and copy as they are. Without the clone both records would free the same
    // node.
    if (types[i] == kExprTagTrig) {
      TrigNode* clone = nullptr;
      if (!TrigNodeClone(&clone, TokenNode(src->values[i]))) {
        UtilErrorTextSet("Uh-oh. Alloc error");
        ErrFatal();
      }
      values[i] = NodeToken(clone);
    }
  }
  dest->values = values;
  dest->types = types;
  dest->count = n;
  dest->depth = src->depth;
  return 1;
}

namespace {

// Appends a literal and an operator to a token list.
void AppendPair(CompiledExpr* expr, ExprToken literal, uint8_t literalType, int32_t op, const char* message) {
  // The new pair goes behind a list that leaves one value, so the literal becomes the right
  // operand of the operator. The tokens are not optimized again, which is why the evaluator also
  // accepts plain operator tags. Any trigger nodes move over with the copied tokens.
  int32_t n = expr->count + 2;
  ExprToken* values = static_cast<ExprToken*>(UtilCalloc(n, sizeof(ExprToken)));
  uint8_t* types = static_cast<uint8_t*>(UtilCalloc(n, 1));
  if (!values || !types) {
    if (message) UtilErrorTextSet(message);
    ErrFatal();
  }
  std::memcpy(values, expr->values, expr->count * sizeof(ExprToken));
  std::memcpy(types, expr->types, expr->count);
  values[n - 2] = literal;
  types[n - 2] = literalType;
  values[n - 1] = op;
  types[n - 1] = kExprTagOper;
  UtilFree(expr->values);
  UtilFree(expr->types);
  expr->values = values;
  expr->types = types;
  expr->count = n;
  // The existing result and the new literal are on the stack together, so a list that needed one
  // value now needs two.
  if (expr->depth < 2) expr->depth = 2;
}

}  // namespace

// Multiplies the future result of a list, or folds the product at once for a constant. A constant
// becomes a float even if it was an int: 3 times 0.5 is stored as 1.5.
void ExprMulFloat(CompiledExpr* expr, float factor) {
  if (expr->values) {
    AppendPair(expr, static_cast<uint32_t>(FloatToBits(factor)), kExprTagFloat, kOpMul, nullptr);
    return;
  }
  float base = AsFloat(expr->constValue, expr->constTag);
  ExprSetFloat(expr, base * factor);
}

void ExprDivInt(CompiledExpr* expr, int32_t divisor) {
  if (expr->values) {
    AppendPair(expr, divisor, kExprTagInt, kOpDiv, "Can't realloc memory.");
    return;
  }
  // A zero divisor folds to the evaluator's short-circuit value, 0.
  if (expr->constTag == kExprTagFloat) {
    float base = BitsToFloat(expr->constValue);
    if (divisor == 0) {
      ExprSetInt(expr, 0);
    } else {
      ExprSetFloat(expr, base / static_cast<float>(divisor));
    }
    return;
  }
  int32_t a = expr->constValue;
  // Uses the same rules as BinaryOp, so folding gives what evaluation would: -7 / 2 is -3, and a
  // divisor of -1 wraps instead of overflowing.
  int32_t q = divisor == 0 ? 0 : divisor == -1 ? Wrap(0u - static_cast<uint32_t>(a)) : a / divisor;
  ExprSetInt(expr, q);
}

// Writes two lists, the data and then the type names, each walking all tokens. A constant record
// gets a single line with its value and type.
void ExprDump(char* out, int32_t size, const CompiledExpr* expr, PlayerRec* player) {
  if (!out || size <= 0) return;
  out[0] = '\0';
  char piece[64];
  if (!expr->values) {
    if (expr->constTag == kExprTagFloat) {
      std::snprintf(out, size, "%f (float)", static_cast<double>(BitsToFloat(expr->constValue)));
    } else {
      std::snprintf(out, size, "%d (int)", expr->constValue);
    }
    return;
  }
  StrAppend(out, size, "\nData: ");
  for (int32_t i = 0; i < expr->count; ++i) {
    ExprToken v = expr->values[i];
    // The direct forms are shown as the literal and trigger or operator
    // they stand for.
    uint8_t t = expr->types[i];
    int32_t low = static_cast<int32_t>(v), high = static_cast<int32_t>(v >> 32);
    if (t == kExprTagFloat) {
      std::snprintf(piece, sizeof piece, "%f,", static_cast<double>(BitsToFloat(low)));
    } else if (t == kExprTagTrig) {
      std::snprintf(piece, sizeof piece, "%d,", TokenNode(v)->code);
    } else if (t >= kExprTokVar && t <= kExprTokSysFVar) {
      // Adds the opcode's offset to the first trigger code, so the direct-read opcodes and the
      // trigger codes of var, fvar, sysvar and sysfvar have to run in the same order.
      std::snprintf(piece, sizeof piece, "%d,%d,", low, kTrigVar + (t - kExprTokVar));
    } else if (t >= kExprTokVarOp) {
      // Undoes the packing from Optimize: an odd kind has a float literal and kinds 2 and 3 read
      // an fvar.
      int32_t kind = (t - kExprTokVarOp) / 18;
      if (kind % 2) {
        std::snprintf(piece, sizeof piece, "%d,%d,%f,%d,", (low >> 8) & 0xFF, kind >= 2 ? kTrigFVar : kTrigVar,
                      static_cast<double>(BitsToFloat(high)), low & 0xFF);
      } else {
        std::snprintf(piece, sizeof piece, "%d,%d,%d,%d,", (low >> 8) & 0xFF, kind >= 2 ? kTrigFVar : kTrigVar,
                      high, low & 0xFF);
      }
    } else if (t >= kExprTokOpVar) {
      std::snprintf(piece, sizeof piece, "%d,%d,%d,", (low >> 8) & 0xFF,
                    (t - kExprTokOpVar) / 18 ? kTrigFVar : kTrigVar, low & 0xFF);
    } else if (t >= kExprTokInterval) {
      std::snprintf(piece, sizeof piece, "%d,%d,%d,%d,", high, low, ExprTokenOp(t, v),
                    (t - kExprTokInterval) % 2 ? kOpNe : kOpEq);
    } else if (t >= kExprTokOpFloat) {
      std::snprintf(piece, sizeof piece, "%f,%d,", static_cast<double>(BitsToFloat(high)), low & 0xFF);
    } else if (t >= kExprTokOpInt) {
      std::snprintf(piece, sizeof piece, "%d,%d,", high, low & 0xFF);
    } else {
      std::snprintf(piece, sizeof piece, "%d,", t >= kExprTokOp ? low & 0xFF : low);
    }
    StrAppend(out, size, piece);
  }
  StrAppend(out, size, "\nTypes: ");
  // Indexed by opcode for the plain tags and the four direct reads; higher opcodes are named by
  // their group in the loop below.
  static const char* const kNames[] = {"int,", "float,", "oper,", "trig,", "SC,",
                                       "int,trig,", "int,trig,", "int,trig,", "int,trig,"};
  for (int32_t i = 0; i < expr->count; ++i) {
    uint8_t t = expr->types[i];
    const char* name = t >= kExprTokVarOp ? ((t - kExprTokVarOp) / 18 % 2 ? "int,trig,float,oper,"
                                                                         : "int,trig,int,oper,")
                       : t >= kExprTokOpVar ? "int,trig,oper,"
                       : t >= kExprTokInterval ? "int,int,oper,oper," : t >= kExprTokOpFloat ? "float,oper," :
                       t >= kExprTokOpInt ? "int,oper," :
                       t >= kExprTokOp ? "oper," : t <= kExprTokSysFVar ? kNames[t] : "?,";
    StrAppend(out, size, name);
  }
}
