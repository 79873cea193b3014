/*
 * Turns the text after a controller key into compiled expressions, or into bit sets and small
 * codes. The list readers split a type string into value kinds, compile one value at a time and
 * let ValueEnding judge from the character after it whether to go on, finish or discard the value.
 * The sprite and sound readers put an optional prefix in front of such a list and refuse leftover
 * text, while the keyword decoders work on plain characters and need no compile context. Calls
 * share no state: results go into the caller's slots.
 */
#include "game/state-i.h"

#include <cstring>
#include <string>

#include "game/common.h"
#include "game/compile-ctx.h"
#include "game/expr.h"
#include "game/st-trig.h"
#include "lib/txt-parse.h"
#include "lib/util.h"

namespace {

inline bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A parsed type string: the value kinds and the extra terminators.
struct TypeString {
  int32_t kinds[8];
  int32_t count = 0;
  const char* terminators = "";
};

// Splits a string such as "ii:)" into two int kinds and the extra terminator ")". The terminators
// point into types itself, so that string must outlive the result. An unknown letter or a ninth
// kind is a mistake in the calling code and ends the run.
TypeString ParseTypes(const char* types) {
  TypeString t;
  const char* p = types;
  for (; *p && *p != ':'; ++p) {
    int32_t kind;
    switch (*p) {
      case 'i': kind = kExprInt; break;
      case 'f': kind = kExprFloat; break;
      case 'n': kind = kExprAny; break;
      default:
        ErrGameTextSetF("Internal error: bad parameter type string %s", types);
        ErrFatal();
    }
    if (t.count >= 8) {
      ErrGameTextSetF("Internal error: bad parameter type string %s", types);
      ErrFatal();
    }
    t.kinds[t.count++] = kind;
  }
  if (*p == ':') t.terminators = p + 1;
  return t;
}

// How one value of a list ended.
enum class Ending { Failed, Next, Last, Drop };

// Decides what happens after a value that compiled and stopped at stop.
Ending ValueEnding(const char* stop, bool last, const char* terminators) {
  if (*stop == ',') return last ? Ending::Last : Ending::Next;
  // Running out of text early is no error: the caller goes on and tries its next value on the
  // empty rest.
  if (*stop == '\0') return last ? Ending::Last : Ending::Next;
  // Extra terminators count after the last value only, so with "ii:)" a ")" behind the first value
  // drops that value.
  if (last && std::strchr(terminators, *stop)) return Ending::Last;
  return Ending::Drop;
}

// A token tagged kExprTagTrig carries the address of a trigger node as its number; the nodes of
// tokens from up to, but not including, to are released.
void FreeTokenNodes(ExprToken* values, uint8_t* types, int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) {
    if (types[i] == kExprTagTrig) TrigNodeFree(reinterpret_cast<TrigNode*>(static_cast<uintptr_t>(values[i])));
  }
}

}  // namespace

int ParamInt(TxtFile* txt, const char* key, CompiledExpr* slot, CompileContext* ctx, int32_t def) {
  // The default goes in first, so a missing key is a success that leaves a usable constant.
  ExprSetInt(slot, def);
  const char* value = TxtParseGetValue(txt, key);
  if (!value) return 1;
  return ExprCompile(value, slot, ctx, nullptr, kExprInt);
}

int ParamFloat(TxtFile* txt, const char* key, CompiledExpr* slot, CompileContext* ctx, float def) {
  ExprSetFloat(slot, def);
  const char* value = TxtParseGetValue(txt, key);
  if (!value) return 1;
  return ExprCompile(value, slot, ctx, nullptr, kExprFloat);
}

// Compiles each value into a local and hands it to its slot once its ending is accepted. Slots
// after the last accepted value keep their contents, so callers can preset defaults. The text
// "1,2,3" with "ii" gives 2 and leaves pos at ",3".
int ParamList(const char* text, const char* types, CompileContext* ctx, const char** pos,
              std::span<CompiledExpr* const> slots) {
  UTIL_ASSERT(pos != nullptr);
  TypeString t = ParseTypes(types);
  UTIL_ASSERT(static_cast<int32_t>(slots.size()) >= t.count);
  if (!text) {
    *pos = nullptr;
    return 0;
  }
  const char* p = text;
  int32_t read = 0;
  for (int32_t i = 0; i < t.count; ++i) {
    bool last = i == t.count - 1;
    CompiledExpr value{};
    const char* stop = nullptr;
    if (!ExprCompile(p, &value, ctx, &stop, t.kinds[i])) break;
    Ending ending = ValueEnding(stop, last, t.terminators);
    // p still points at the start of the dropped value, so a caller that tests pos for the end of
    // the text notices it.
    if (ending == Ending::Drop) {
      ExprFree(&value);
      break;
    }
    // The slot's old expression is released before it is overwritten, so a slot must already hold
    // something ExprFree can take.
    ExprFree(slots[i]);
    *slots[i] = value;
    ++read;
    if (ending == Ending::Last) {
      p = stop;
      break;
    }
    p = *stop == ',' ? stop + 1 : stop;
  }
  *pos = ExprSkipBlanks(p);
  return read;
}

int ParamList(const char* text, const char* types, CompileContext* ctx, const char** pos,
              std::initializer_list<CompiledExpr*> slots) {
  return ParamList(text, types, ctx, pos, std::span<CompiledExpr* const>(slots.begin(), slots.size()));
}

int ParamListTokens(const char* text, const char* types, CompileContext* ctx, const char** pos,
                    ExprToken* tokenValues, uint8_t* tokenTypes, int32_t* count, int32_t room) {
  UTIL_ASSERT(pos != nullptr && count != nullptr);
  TypeString t = ParseTypes(types);
  *count = 0;
  if (!text) {
    *pos = nullptr;
    return 0;
  }
  const char* p = text;
  int32_t read = 0, filled = 0;
  for (int32_t i = 0; i < t.count; ++i) {
    bool last = i == t.count - 1;
    // A full buffer ends the list with pos on the value that was not read.
    if (filled >= room) break;
    const char* stop = nullptr;
    int32_t n = ExprParse(p, tokenValues + filled, tokenTypes + filled, ctx, room - filled, &stop, t.kinds[i]);
    if (n <= 0) break;
    Ending ending = ValueEnding(stop, last, t.terminators);
    if (ending == Ending::Drop) {
      // filled has not moved yet, so these tokens stay outside count and the caller would not know
      // to free their nodes.
      FreeTokenNodes(tokenValues, tokenTypes, filled, filled + n);
      break;
    }
    filled += n;
    ++read;
    if (ending == Ending::Last) {
      p = stop;
      break;
    }
    p = *stop == ',' ? stop + 1 : stop;
  }
  *pos = ExprSkipBlanks(p);
  *count = filled;
  return read;
}

int32_t PosTypeDecode(const char* text) {
  if (!text) return kPosTypeNone;
  switch (StrLowerChar(text[0])) {
    case 'f': return kPosTypeFront;
    case 'b': return kPosTypeBack;
    case 'l': return kPosTypeLeft;
    case 'r': return kPosTypeRight;
    // Only "p2" selects the second player; a "p" followed by anything else means P1.
    case 'p': return text[1] == '2' ? kPosTypeP2 : kPosTypeP1;
    default: return kPosTypeNone;
  }
}

int AssertSpecialDecode(const char* name, int32_t* number, int32_t* kind) {
  struct Flag {
    const char* name;
    int32_t kind;
    int32_t number;
  };
  // Each kind has its own numbering: 2 is noko among the match flags and noairguard among the
  // player flags, so number is meaningless without kind.
  static constexpr Flag kFlags[] = {
      {"intro", kAssertMatch, 0},         {"roundnotover", kAssertMatch, 1},
      {"noko", kAssertMatch, 2},          {"nokosnd", kAssertMatch, 3},
      {"nokoslow", kAssertMatch, 4},      {"nomusic", kAssertMatch, 5},
      {"globalnoshadow", kAssertMatch, 6}, {"timerfreeze", kAssertMatch, 7},
      {"nobardisplay", kAssertMatch, 8},  {"nobg", kAssertMatch, 9},
      {"nofg", kAssertMatch, 10},         {"nostandguard", kAssertPlayer, 0},
      {"nocrouchguard", kAssertPlayer, 1}, {"noairguard", kAssertPlayer, 2},
      {"noautoturn", kAssertPlayer, 3},   {"noshadow", kAssertPlayer, 4},
      {"nojugglecheck", kAssertPlayer, 5}, {"nowalk", kAssertPlayer, 6},
      {"unguardable", kAssertPlayer, 7},  {"invisible", kAssertPlayer, 8},
  };
  if (!name) return 0;
  for (const Flag& f : kFlags) {
    if (StrEqualNoCase(name, f.name)) {
      *number = f.number;
      *kind = f.kind;
      return 1;
    }
  }
  return 0;
}

namespace {

// The optional F/S prefix: F is flag 1, S flag 0; anything else keeps it.
const char* ReadSetPrefix(const char* text, int32_t* flag) {
  const char* p = ExprSkipBlanks(text);
  char c = StrLowerChar(*p);
  if (c == 'f' || c == 's') {
    *flag = c == 'f' ? 1 : 0;
    ++p;
  }
  return p;
}

}  // namespace

int ParamAnimNo(const char* text, CompiledExpr* slot, int32_t* flag, CompileContext* ctx) {
  if (!text) return 1;
  // The prefix is kept aside until the whole text is accepted, so flag is unchanged on failure.
  // The slot may already hold the new expression by then.
  int32_t prefix = *flag;
  const char* p = ReadSetPrefix(text, &prefix);
  const char* pos = nullptr;
  if (ParamList(p, "i", ctx, &pos, {slot}) != 1 || *pos != '\0') return 0;
  *flag = prefix;
  return 1;
}

int ParamSoundNo(const char* text, CompiledExpr* group, CompiledExpr* number, int32_t* flag, CompileContext* ctx) {
  if (!text) return 1;
  int32_t prefix = *flag;
  const char* p = ReadSetPrefix(text, &prefix);
  const char* pos = nullptr;
  // One value is enough: "F5" sets the group and the flag, and number keeps what it held.
  if (ParamList(p, "ii", ctx, &pos, {group, number}) < 1 || *pos != '\0') return 0;
  *flag = prefix;
  return 1;
}

int ParamFloatPairN(const char* text, CompiledExpr* first, CompiledExpr* second, CompileContext* ctx) {
  if (!text) return 1;
  const char* p = ExprSkipBlanks(text);
  // A lone "n" must be followed by the end, a comma or a blank, so that a name starting with n
  // still compiles as an expression.
  if (StrLowerChar(*p) == 'n' && (p[1] == '\0' || p[1] == ',' || ExprIsBlank(p[1]))) {
    ExprSetFloat(first, kParamNoFloat);
    p = ExprSkipBlanks(p + 1);
  } else {
    const char* stop = nullptr;
    if (!ExprCompile(p, first, ctx, &stop, kExprFloat)) return 0;
    p = ExprSkipBlanks(stop);
  }
  if (*p == '\0') return 1;
  if (*p != ',') return 0;
  p = ExprSkipBlanks(p + 1);
  if (StrLowerChar(*p) == 'n' && (p[1] == '\0' || ExprIsBlank(p[1]))) {
    ExprSetFloat(second, kParamNoFloat);
    p = ExprSkipBlanks(p + 1);
  } else {
    const char* stop = nullptr;
    if (!ExprCompile(p, second, ctx, &stop, kExprFloat)) return 0;
    p = ExprSkipBlanks(stop);
  }
  return *p == '\0' ? 1 : 0;
}

// Reads the state letters, then comma-separated class and kind pairs. "SC, NA, SP" gives 0x003 |
// 0x008 | 0x400 = 0x40B. On -1 pos is not written.
int32_t HitAttrDecode(const char* text, const char** pos) {
  if (!text) return -1;
  const char* p = text;
  int32_t bits = 0;
  for (; IsLetter(*p); ++p) {
    switch (StrLowerChar(*p)) {
      case 's': bits |= kHitAttrStand; break;
      case 'c': bits |= kHitAttrCrouch; break;
      case 'a': bits |= kHitAttrAir; break;
      default: return -1;
    }
  }
  for (;;) {
    if (*p == '\0') break;
    p = ExprSkipBlanks(p);
    if (*p != ',') break;
    p = ExprSkipBlanks(p + 1);
    // Per class: its attack, throw and projectile bits.
    int32_t attack, throwBit, proj;
    switch (StrLowerChar(*p)) {
      case 'n': attack = kHitAttrNA; throwBit = kHitAttrNT; proj = kHitAttrNP; break;
      case 's': attack = kHitAttrSA; throwBit = kHitAttrST; proj = kHitAttrSP; break;
      case 'h': attack = kHitAttrHA; throwBit = kHitAttrHT; proj = kHitAttrHP; break;
      case 'a':
        attack = kHitAttrNA | kHitAttrSA | kHitAttrHA;
        throwBit = kHitAttrNT | kHitAttrST | kHitAttrHT;
        proj = kHitAttrNP | kHitAttrSP | kHitAttrHP;
        break;
      default: return -1;
    }
    ++p;
    // A class letter alone stands for its attack, throw and projectile bits: "S, N" gives 0x001 |
    // 0x248 = 0x249.
    if (!IsLetter(*p)) {
      bits |= attack | throwBit | proj;
      continue;
    }
    switch (StrLowerChar(*p)) {
      case 'a': bits |= attack; break;
      case 't': bits |= throwBit; break;
      case 'p': bits |= proj; break;
      default: return -1;
    }
    ++p;
  }
  if (pos) *pos = p;
  return bits;
}

// Starts from kHitFlagAny, which is also the answer for a null text; "MA" gives 0x01E and "MA-"
// gives 0x01C. Unknown characters are skipped.
int32_t HitFlagDecode(const char* text) {
  int32_t bits = kHitFlagAny;
  if (!text) return bits;
  for (const char* p = text; *p; ++p) {
    switch (StrLowerChar(*p)) {
      case 'h': bits |= kHitFlagHigh; break;
      case 'l': bits |= kHitFlagLow; break;
      case 'm': bits |= kHitFlagHigh | kHitFlagLow; break;
      case 'a': bits |= kHitFlagAir; break;
      case 'f': bits |= kHitFlagFall; break;
      case 'd': bits |= kHitFlagDown; break;
      case 'p': bits |= kHitFlagProj; break;
      case '+': bits |= kHitFlagGetHit; break;
      case '-': bits &= ~kHitFlagAny; break;
      default: break;
    }
  }
  return bits;
}
