// The script expression engine: compiles infix expressions over ints, floats
// and triggers into postfix token lists (or one folded constant), and
// evaluates them on the one value stack shared with the trigger evaluator.
#pragma once
#include <cstdint>

// Character classes of the script text, shared by every script reader.
inline bool ExprIsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
inline bool ExprIsDigit(char c) { return c >= '0' && c <= '9'; }
inline const char* ExprSkipBlanks(const char* p) {
  while (ExprIsBlank(*p)) ++p;
  return p;
}

struct CompileContext;
struct PlayerRec;
struct SlotArray;
struct TrigNode;

// Value and token tags. Tokens use 0 to 3; the value stack uses 0, 1 and 4.
enum ExprTag : int32_t {
  kExprTagInt = 0,
  kExprTagFloat = 1,
  kExprTagOper = 2,
  kExprTagTrig = 3,
  kExprTagShort = 4,  // short-circuit: a failed computation, acts as int 0
};

// A token list stored by ExprCompile holds the evaluator's opcodes in its
// type bytes (ExprParse's output has only the tags 0 to 3):
//  - 0 to 3 as the tags (an operator of type 2 is one the evaluator takes
//    the general way: intervals with their polarity, ':=');
//  - a direct read of var, fvar, sysvar or sysfvar with a constant in-range
//    index and no redirection (the value is the index; the value the trigger
//    evaluator would give, without its call);
//  - kExprTokOp + operator: an operator on the stack's values;
//  - kExprTokOpInt/kExprTokOpFloat + operator: a binary operator whose right
//    operand is a literal;
//  - kExprTokInterval + 2 * (interval code - 7) + (1 for "!="): an interval
//    test with int literal bounds (lower bound in bits 32-63, upper in 0-31);
//  - kExprTokOpVar + 18 * kind + n: binary operator n (ExprBinaryIndex) whose
//    right operand is a direct var (kind 0) or fvar (kind 1) read, the index
//    in bits 8-15;
//  - kExprTokVarOp + 18 * kind + n: a direct var or fvar read (index in bits
//    8-15) with binary operator n applied to it and a literal; kind 0 var and
//    int, 1 var and float, 2 fvar and int, 3 fvar and float.
// Operator tokens keep the operator code in bits 0-7 of their value; a
// literal operand sits in bits 32-63.
enum ExprTokenKind : uint8_t {
  kExprTokVar = 5,
  kExprTokFVar = 6,
  kExprTokSysVar = 7,
  kExprTokSysFVar = 8,
  kExprTokOp = 32,
  kExprTokOpInt = 64,
  kExprTokOpFloat = 96,
  kExprTokInterval = 128,
  kExprTokOpVar = 136,
  kExprTokVarOp = 172,
};
// Position (0 to 17) of a binary operator among the fused forms, -1 for
// operators that are not binary.
int32_t ExprBinaryIndex(int32_t op);

// Wanted kind of a compile.
enum ExprKind : int32_t { kExprAny = 0, kExprInt = 1, kExprFloat = 2 };

// Operator codes (token values of kExprTagOper tokens).
enum ExprOp : int32_t {
  kOpNone = 0,
  kOpEq = 1,
  kOpNe = 2,
  kOpGt = 3,
  kOpLt = 4,
  kOpGe = 5,
  kOpLe = 6,
  kOpIntervalOO = 7,  // (lo,hi)
  kOpIntervalOC = 8,  // (lo,hi]
  kOpIntervalCO = 9,  // [lo,hi)
  kOpIntervalCC = 10, // [lo,hi]
  kOpAnd = 11,
  kOpOr = 12,
  kOpNot = 13,
  kOpXor = 14,
  kOpPow = 15,
  kOpBitAnd = 16,
  kOpBitOr = 17,
  kOpBitXor = 18,
  kOpNeg = 19,
  kOpAssignInt = 20,
  kOpAssignFloat = 21,
  kOpBitNot = 22,
  kOpAdd = 23,
  kOpSub = 24,
  kOpMul = 25,
  kOpDiv = 26,
  kOpMod = 27,
  kOpLParen = 28,
  kOpRParen = 29,
};

// One token value: an int literal (sign-extended), the bits of a float
// literal, an operator code, or a TrigNode pointer. 64 bits wide so the
// pointer is never cut.
using ExprToken = int64_t;

// The operator code of an operator token of any form, 0 for other tokens.
int32_t ExprTokenOp(uint8_t type, ExprToken value);

// Tokens a top-level compile may produce.
constexpr int32_t kExprTokenMax = 128;

// A compiled expression. A zero-filled record is the int constant 0.
// values == null marks a folded constant (constTag, constValue); otherwise
// count tokens in values/types, owned by the record along with every
// TrigNode a trigger token points to.
struct CompiledExpr {
  ExprToken* values;
  uint8_t* types;
  int32_t count;
  int32_t depth;     // most values the token list ever holds on the stack
  int32_t constTag;  // folded constant: kExprTagInt or kExprTagFloat
  int32_t constValue;  // folded constant: the int, or the float's bits
};

// The shared evaluation stack: 128 words, a value is two words (value, then
// its tag above it). top is the index of the highest used word, -1 when
// empty. Every evaluation leaves exactly one more value than it found.
constexpr int32_t kExprStackWords = 128;
struct ExprValueStack {
  int32_t words[kExprStackWords];
  int32_t top;
};
extern ExprValueStack gExprStack;

// What the evaluator reads and writes of a player: its identity for warnings
// and its variables for ':='. The player record (PlayerRec) embeds this as
// its base; evaluation always takes the whole record, since triggers read
// everything else of it.
constexpr int32_t kVarCount = 60;
constexpr int32_t kFVarCount = 40;
constexpr int32_t kSysVarCount = 5;
struct ExprPlayer {
  char name[48];
  int32_t id;
  int32_t stateNo;
  int32_t var[kVarCount];
  float fvar[kFVarCount];
  int32_t sysVar[kSysVarCount];
  float sysFVar[kSysVarCount];
};

// Compiling. With end non-null the text may be one item of a list: the
// compile stops at a top-level ',' or an unmatched ')' or ']' and stores the
// stop position. Null text: 1, expression untouched. Failure: 0, expression
// untouched, message (if any) in the context.
int ExprCompile(const char* text, CompiledExpr* expr, CompileContext* ctx, const char** end, int32_t kind);
// Appends at most capacity tokens; returns their number, 0 on failure, -1
// for a null text.
int32_t ExprParse(const char* text, ExprToken* values, uint8_t* types, CompileContext* ctx, int32_t capacity,
                  const char** end, int32_t kind);
// The operator written at text (two-character forms first), 0 for none.
int32_t ExprOperatorAt(const char* text);

// Evaluating. ExprEval returns 1 with an int result, 2 with a float result,
// 0 when a constant has neither type. Run-time malformations end the program.
// Trigger tokens go to the trigger evaluator (TrigEval) with the player.
int ExprEval(PlayerRec* player, const CompiledExpr* expr, int32_t* intOut, float* floatOut);
// A float result is truncated toward zero (saturating); warn writes the
// truncation warning into the warnings ring.
int32_t ExprEvalInt(PlayerRec* player, const CompiledExpr* expr, int warn);
float ExprEvalFloat(PlayerRec* player, const CompiledExpr* expr);

// Record operations.
void ExprFree(CompiledExpr* expr);
void ExprArrayFree(SlotArray* array);  // ExprFree of every element, then the array; null allowed
void ExprSetInt(CompiledExpr* expr, int32_t value);
void ExprSetFloat(CompiledExpr* expr, float value);
int ExprCopy(CompiledExpr* dest, const CompiledExpr* src);
void ExprMulFloat(CompiledExpr* expr, float factor);
void ExprDivInt(CompiledExpr* expr, int32_t divisor);
int ExprIsConst(const CompiledExpr* expr);
// Debug description into out (size bytes, always terminated).
void ExprDump(char* out, int32_t size, const CompiledExpr* expr, PlayerRec* player);

// Value stack operations for the trigger evaluator. A push onto a full stack
// ("Expression stack overflow.") and a pop from an empty one (the trigger
// module's ExprStackUnderflow) end the program. Inline: every trigger pushes
// and pops through them.
[[noreturn]] void ExprStackOverflow();
[[noreturn]] void ExprStackUnderflow();
inline void ExprStackPush(int32_t value, int32_t tag) {
  if (gExprStack.top + 2 >= kExprStackWords) ExprStackOverflow();
  gExprStack.words[gExprStack.top + 1] = value;
  gExprStack.words[gExprStack.top + 2] = tag;
  gExprStack.top += 2;
}
void ExprStackPushInt(int32_t value);
void ExprStackPushFloat(float value);
void ExprStackPushShort();
// Pops one value; returns its tag.
inline int32_t ExprStackPop(int32_t* value) {
  if (gExprStack.top < 1) ExprStackUnderflow();
  const int32_t tag = gExprStack.words[gExprStack.top];
  *value = gExprStack.words[gExprStack.top - 1];
  gExprStack.top -= 2;
  return tag;
}

// Number readers of the script compilers, independent of the locale.
// ExprReadInt: optional '-', base-10 digits, saturated to the int32 range;
// end receives the first character not read (text itself when no digit).
int32_t ExprReadInt(const char* text, const char** end);
// ExprReadFloat: a decimal float with optional sign, fraction and exponent;
// out-of-range values become infinities (or 0). end as for ExprReadInt.
float ExprReadFloat(const char* text, const char** end);
