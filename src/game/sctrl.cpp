/*
 * Compiles the text of one controller into an SCtrlRec and, at run time, formats clipboard text
 * from such a record. SCtrlParse compiles the triggers first, then SCtrlParseType finds the type
 * in kTypes and calls its compile function, which fills numbered slots or a parameter block. The
 * functions return 1 or 0 and are chained so that the first failure stops the work. Whatever was
 * built by then already belongs to the record, and SCtrlParse releases it in one place through
 * SCtrlFree. Slot numbers are an agreement with the run-time handlers, so a slot cannot be moved
 * on one side alone.
 */
#include "game/sctrl.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "game/block-read.h"
#include "game/compile-ctx.h"
#include "game/effect-block.h"
#include "game/hitdef.h"
#include "game/spawn-block.h"
#include "game/state-i.h"
#include "lib/array.h"
#include "lib/fmt.h"
#include "lib/txt-parse.h"
#include "lib/util.h"

namespace {

// One controller being compiled.
struct Build {
  // Nothing here is owned. The name refers to a local string of SCtrlParseType, so a Build must
  // not outlive that call.
  TxtFile* txt;
  SCtrlRec* rec;
  CompileContext* ctx;
  const HitDefRules* rules;
  const std::string& name;  // the type name, lower case
  CompiledExpr* s(int32_t i) const { return &rec->slot[i]; }
  const char* Get(const char* key) const { return TxtParseGetValue(txt, key); }
};

using CompileFn = int (*)(Build&);

// Compiles text over a slot's current content.
int CompileInto(const char* text, CompiledExpr* slot, CompileContext* ctx, int32_t kind) {
  // Compiled into a temporary first, so a failure leaves the slot's default intact and the old
  // expression is freed only once its replacement exists.
  CompiledExpr compiled{};
  if (!ExprCompile(text, &compiled, ctx, nullptr, kind)) return 0;
  ExprFree(slot);
  *slot = compiled;
  return 1;
}

// A required key; missing writes message when there is one.
int Req(Build& b, const char* key, int32_t slot, int32_t kind, const char* missing = nullptr) {
  const char* value = b.Get(key);
  if (!value) {
    if (missing) CompileErrSet(b.ctx, missing);
    return 0;
  }
  return CompileInto(value, b.s(slot), b.ctx, kind);
}

int OptI(Build& b, const char* key, int32_t slot, int32_t def) { return ParamInt(b.txt, key, b.s(slot), b.ctx, def); }
int OptF(Build& b, const char* key, int32_t slot, float def) { return ParamFloat(b.txt, key, b.s(slot), b.ctx, def); }

// The first key when present, else the second.
const char* OrElse(Build& b, const char* key, const char* other) { return b.Get(key) ? key : other; }

int List(Build& b, const char* key, const char* types, std::initializer_list<int32_t> slots, int32_t* count = nullptr) {
  // Values land in the order the slots are listed: with {0, 2} the first goes to slot 0 and the
  // second to slot 2.
  CompiledExpr* p[kSCtrlSlots] = {};
  size_t n = 0;
  for (int32_t slot : slots) p[n++] = b.s(slot);
  return BlockList(b.txt, key, types, b.ctx, std::span<CompiledExpr* const>(p, n), count);
}

// A list key that, when given, must hold at least `least` values.
int ListAtLeast(Build& b, const char* key, const char* types, std::initializer_list<int32_t> slots, int32_t least) {
  int32_t count = 0;
  if (!List(b, key, types, slots, &count)) return 0;
  // An absent key passes, since its defaults are already in the slots; the minimum applies only to
  // a key that was written.
  return !b.Get(key) || count >= least;
}

void ConstI(Build& b, int32_t slot, int32_t v) { ExprSetInt(b.s(slot), v); }
void ConstF(Build& b, int32_t slot, float v) { ExprSetFloat(b.s(slot), v); }

// SCtrlParseType calls the table's function without a test, so types with no parameters need this
// one.
int None(Build&) { return 1; }

int ChangeState(Build& b) {
  // The -1 defaults tell the run-time side to leave control and animation as they are. selfstate
  // shares this layout.
  return Req(b, "value", 0, kExprInt) && OptI(b, "ctrl", 1, -1) && OptI(b, "anim", 2, -1);
}

int ValueOnly(Build& b) { return Req(b, "value", 0, kExprInt); }

int LifeAdd(Build& b) { return Req(b, "value", 0, kExprInt) && OptI(b, "kill", 1, 1) && OptI(b, "absolute", 2, 0); }

// x, y, z floats into s3.. with given-flags in s0..
int Axes(Build& b, int32_t axes) {
  static constexpr const char* kKeys[] = {"x", "y", "z"};
  for (int32_t i = 0; i < axes; ++i) {
    // The flag lets the run-time side tell x = 0 from an omitted x, as both leave 0.0 in the value
    // slot. With y = -4 alone, slot 4 holds -4 and slot 1 holds 1, while slots 3 and 5 stay at
    // 0.0.
    ConstF(b, 3 + i, 0.0f);
    if (!b.Get(kKeys[i])) continue;
    if (!CompileInto(b.Get(kKeys[i]), b.s(3 + i), b.ctx, kExprFloat)) return 0;
    ConstI(b, i, 1);
  }
  return 1;
}
int PosSet(Build& b) { return Axes(b, 3); }
int Offset(Build& b) { return Axes(b, 2); }

int PosFreeze(Build& b) { return OptI(b, "value", 0, 1); }

int HitBy(Build& b) {
  // When both keys are written, value wins and value2 is ignored; slot 2 records which one was
  // used.
  const char* key = OrElse(b, "value", "value2");
  const char* value = b.Get(key);
  if (!value) return 0;
  int32_t bits = HitAttrDecode(value, nullptr);
  if (bits < 0) return 0;
  // nothitby is stored as the complement within 12 bits, so both names share one type and one
  // meaning at run time. Decoded bits of 0x001 become 0xFFE.
  if (b.name == "nothitby") bits = ~bits & 0xFFF;
  ConstI(b, 0, bits);
  ConstI(b, 2, std::strcmp(key, "value") == 0 ? 0 : 1);
  return OptI(b, "time", 1, 1);
}

int ChangeAnim(Build& b) { return Req(b, "value", 0, kExprInt) && OptI(b, "elem", 1, 0); }

int Channel(Build& b) { return Req(b, "channel", 0, kExprInt, "Missing channel parameter"); }

int SndPan(Build& b) {
  if (!Channel(b)) return 0;
  // abspan takes precedence over pan. Both use slot 1, and the 1 in slot 2 marks the value as
  // absolute.
  if (b.Get("abspan")) {
    if (!CompileInto(b.Get("abspan"), b.s(1), b.ctx, kExprInt)) return 0;
    ConstI(b, 2, 1);
  }
  return !b.Get("pan") || CompileInto(b.Get("pan"), b.s(1), b.ctx, kExprInt);
}

int Width(Build& b) {
  // value is a shorthand for both pairs and is read only when neither edge nor player is present;
  // with none of the three the controller is refused.
  const bool edge = b.Get("edge"), player = b.Get("player");
  if (!edge && !player) {
    if (!b.Get("value") || !List(b, "value", "ii", {0, 1})) return 0;
    // A real copy is needed because SCtrlFree frees the slots one by one; two slots sharing one
    // expression would free it twice.
    ExprCopy(b.s(2), b.s(0));
    ExprCopy(b.s(3), b.s(1));
    return 1;
  }
  return List(b, "edge", "ii", {0, 1}) && List(b, "player", "ii", {2, 3});
}

int ScreenBound(Build& b) { return OptI(b, "value", 0, 0) && List(b, "movecamera", "ii", {1, 2}); }

int ValueZero(Build& b) { return OptI(b, "value", 0, 0); }

int AngleDraw(Build& b) {
  // The neutral scale is 1. The angle's default is a marker instead of 0.0, so that an omitted
  // value differs from a written angle of 0.
  ConstF(b, 4, 1.0f);
  ConstF(b, 5, 1.0f);
  return OptF(b, "value", 3, kParamNoFloat) && List(b, "scale", "ff", {4, 5});
}

int AngleValue(Build& b) { return OptF(b, "value", 3, 0.0f); }

int Trans(Build& b) {
  // The defaults go in first, the trans kind may change them, and alpha is read last so that
  // written numbers win. With add1 and no alpha the pair is 256 and 128.
  ConstI(b, 0, kTransDefault);
  ConstI(b, 1, 256);
  ConstI(b, 2, 0);
  if (const char* trans = b.Get("trans")) {
    int32_t kind = kTransDefault;
    int isAdd1 = 0;
    if (!BlockTransDecode(trans, &kind, &isAdd1)) {
      CompileErrSetF(b.ctx, "Invalid trans type: %s", trans);
      return 0;
    }
    ConstI(b, 0, kind);
    if (isAdd1) ConstI(b, 2, 128);
  }
  return List(b, "alpha", "ii", {1, 2});
}

int TargetBind(Build& b) {
  // The markers let the run-time side tell an omitted pos from a written 0,0.
  ConstF(b, 3, kParamNoFloat);
  ConstF(b, 4, kParamNoFloat);
  ConstF(b, 5, 0.0f);
  return OptI(b, "time", 0, 1) && OptI(b, "id", 2, -1) && List(b, "pos", "ff", {3, 4});
}

// pos = x, y[, f|m|h]: the bind point letter is accepted only after two values.
int BindToTarget(Build& b) {
  ConstF(b, 3, kParamNoFloat);
  ConstF(b, 4, kParamNoFloat);
  if (!OptI(b, "time", 0, 1) || !OptI(b, "id", 2, -1)) return 0;
  const char* value = b.Get("pos");
  if (!value) return 1;
  const char* pos = value;
  // ParamList leaves pos where it stopped reading. For 10,-20,h it has read two values and stands
  // at the second comma; the letter h is then index 2 of fmh, so slot 1 gets 2.
  int32_t count = ParamList(value, "ff:,", b.ctx, &pos, {b.s(3), b.s(4)});
  if (*pos == '\0') return 1;
  if (*pos != ',' || count != 2) return 0;
  ++pos;
  while (*pos == ' ' || *pos == '\t') ++pos;
  int32_t point = BlockLetter(pos, "fmh");
  if (point < 0) {
    CompileErrSetF(b.ctx, "Invalid bind position: %s", pos);
    return 0;
  }
  ConstI(b, 1, point);
  return 1;
}

int TargetValue(Build& b) { return Req(b, "value", 0, kExprInt) && OptI(b, "id", 2, -1); }

// id goes to slot 5 because LifeAdd already uses slot 2 for absolute; the other target controllers
// keep id in slot 2.
int TargetLifeAdd(Build& b) { return LifeAdd(b) && OptI(b, "id", 5, -1); }

int TargetVel(Build& b) {
  // An omitted axis is shown by the marker value and not by flag slots as in Axes, because slot 2
  // is needed for id.
  return OptF(b, "x", 3, kParamNoFloat) && OptF(b, "y", 4, kParamNoFloat) && OptF(b, "z", 5, kParamNoFloat) &&
         OptI(b, "id", 2, -1);
}

int TargetFacing(Build& b) { return OptI(b, "value", 0, 0) && OptI(b, "id", 2, -1); }

int TargetDrop(Build& b) { return OptI(b, "excludeID", 0, -1) && OptI(b, "keepone", 1, 1); }

int HitFallSet(Build& b) {
  // The defaults are markers for omitted keys, so a written velocity of 0 remains distinct from
  // none.
  ConstF(b, 3, kParamNoFloat);
  ConstF(b, 4, kParamNoFloat);
  return OptI(b, "value", 0, -1) && List(b, "velocity", "ff", {3, 4});
}

int HitVelSet(Build& b) { return OptI(b, "x", 0, 0) && OptI(b, "y", 1, 0); }

int MulSet(Build& b) { return Req(b, "value", 3, kExprFloat); }

// A state letter key into a slot: letters pick codes; other letters fail.
int StateLetter(Build& b, const char* key, int32_t slot, const char* letters, const int32_t* codes,
                const char* message) {
  // An omitted key succeeds and leaves the caller's default in the slot. Otherwise the letter's
  // position picks the code: c is index 1 in scal, which gives state type 2.
  const char* value = b.Get(key);
  if (!value) return 1;
  int32_t index = BlockLetter(value, letters);
  if (index < 0) {
    CompileErrSetF(b.ctx, message, value);
    return 0;
  }
  ConstI(b, slot, codes[index]);
  return 1;
}

int StateTypeSet(Build& b) {
  // The run-time handler skips a slot that holds -1, so a key that is not written leaves that part
  // of the state unchanged.
  for (int32_t i = 0; i < 3; ++i) ConstI(b, i, -1);
  static constexpr int32_t kStateTypes[] = {1, 2, 3, 4};
  static constexpr int32_t kMoveTypes[] = {0, 1, 2};
  static constexpr int32_t kPhysics[] = {0, 1, 2, 3};
  return StateLetter(b, OrElse(b, "statetype", "value"), 0, "scal", kStateTypes, "State type \"%s\" not valid") &&
         StateLetter(b, "movetype", 1, "iah", kMoveTypes, "State movetype \"%s\" not valid") &&
         StateLetter(b, "physics", 2, "nsca", kPhysics, "State physics \"%s\" not valid");
}

int AssertSpecial(Build& b) {
  if (!b.Get("flag")) {
    CompileErrSet(b.ctx, "AssertSpecial flag parameter missing");
    return 0;
  }
  // Slot 0 needs no such default because flag is required. A flag's number goes to slot i and its
  // kind to slot 3 + i, so the two stay paired.
  ConstI(b, 1, -1);
  ConstI(b, 2, -1);
  struct Flag {
    const char* key;
    const char* message;
  };
  static constexpr Flag kFlags[] = {{"flag", "AssertSpecial flag \"%s\" not valid"},
                                    {"flag2", "AssertSpecial flag2 \"%s\" not valid"},
                                    {"flag3", "AssertSpecial flag3 \"%s\" not valid"}};
  for (int32_t i = 0; i < 3; ++i) {
    const char* value = b.Get(kFlags[i].key);
    if (!value) continue;
    int32_t number = 0, kind = 0;
    if (!AssertSpecialDecode(value, &number, &kind)) {
      CompileErrSetF(b.ctx, kFlags[i].message, value);
      return 0;
    }
    ConstI(b, i, number);
    ConstI(b, 3 + i, kind);
  }
  return 1;
}

int EnvColor(Build& b) {
  // The colour is three times 255 unless value is written, and then it must have exactly three
  // parts: 255,0 is refused.
  for (int32_t i = 3; i < 6; ++i) ConstI(b, i, 255);
  int32_t count = 0;
  if (!List(b, "value", "iii", {3, 4, 5}, &count)) return 0;
  if (b.Get("value") && count != 3) return 0;
  return OptI(b, "time", 1, 1) && OptI(b, "under", 2, 0);
}

int GameMakeAnim(Build& b) {
  // Set before pos is read, so that a pos with a single value is enough and is accepted.
  ConstF(b, 3, 0.0f);
  ConstF(b, 4, 0.0f);
  return OptI(b, "value", 0, 0) && OptI(b, "under", 1, 0) && ListAtLeast(b, "pos", "ff", {3, 4}, 1) &&
         OptI(b, "random", 2, 0);
}

int AfterImageTime(Build& b) { return OptI(b, OrElse(b, "time", "value"), 0, 0); }

int MakeDust(Build& b) {
  if (!ListAtLeast(b, "pos", "ii", {0, 1}, 1)) return 0;
  ConstF(b, 3, 0.0f);
  ConstF(b, 4, 0.0f);
  if (b.Get("pos2")) {
    if (!List(b, "pos2", "ff", {3, 4})) return 0;
    // Slot 5 marks that pos2 was written, since its default of 0,0 is also a possible position.
    ConstF(b, 5, 1.0f);
  }
  return OptI(b, "spacing", 2, 3);
}

int RemoveExplod(Build& b) { return OptI(b, "id", 0, -1); }

int ExplodBindTime(Build& b) { return OptI(b, "id", 0, -1) && OptI(b, OrElse(b, "time", "value"), 1, 1); }

int BindToParent(Build& b) {
  // Serves bindtoparent and bindtoroot alike. A written pos needs at least one of its three
  // values.
  for (int32_t i = 3; i < 6; ++i) ConstF(b, i, 0.0f);
  return OptI(b, "time", 0, 1) && OptI(b, "facing", 1, 0) && ListAtLeast(b, "pos", "fff", {3, 4, 5}, 1);
}

int TagIn(Build& b) {
  return Req(b, "stateno", 0, kExprInt) && OptI(b, "partnerstateno", 1, -1) && OptI(b, "ctrl", 2, -1);
}

int VarRandom(Build& b) {
  // The variable's index takes slot 1, which is why the range is split over slots 0 and 2.
  if (!Req(b, "v", 1, kExprInt)) return 0;
  ConstI(b, 2, 1000);
  int32_t count = 0;
  if (!List(b, "range", "ii", {0, 2}, &count)) return 0;
  if (count == 1) {  // a single value n is the range 0..n
    // The single value was read into slot 0 as the low end. It moves to slot 2 in place of the
    // default 1000, and slot 0 is emptied so that the expression keeps a single owner. For a range
    // of 50 the ends become 0 and 50.
    ExprFree(b.s(2));
    *b.s(2) = *b.s(0);
    *b.s(0) = CompiledExpr{};
  }
  return 1;
}

int VarRangeSet(Build& b) {
  int32_t last = 59;
  // value wins over fvalue when both are written. Slot 3 is compared with kSCtrlVarFloat at run
  // time to choose the array, so the 1 stored for fvalue has to agree with that constant. The
  // default for last differs because the two arrays are treated as having different lengths.
  if (b.Get("value")) {
    if (!Req(b, "value", 2, kExprInt)) return 0;
    ConstI(b, 3, 0);
  } else if (b.Get("fvalue")) {
    if (!Req(b, "fvalue", 2, kExprFloat)) return 0;
    ConstI(b, 3, 1);
    last = 39;
  } else {
    CompileErrSet(b.ctx, "VarRangeSet value not specified.");
    return 0;
  }
  return OptI(b, "first", 0, 0) && OptI(b, "last", 1, last);
}

// The var(...) = value line of a variable controller without a value key.
int VarLine(Build& b, bool parentForm) {
  struct Prefix {
    const char* text;
    int32_t kind;
  };
  static constexpr Prefix kPrefixes[] = {{"var", kSCtrlVarInt},
                                         {"fvar", kSCtrlVarFloat},
                                         {"sysvar", kSCtrlVarSysInt},
                                         {"sysfvar", kSCtrlVarSysFloat}};
  // The parent forms accept only var and fvar, so those two must stay first in the table.
  const int32_t prefixCount = parentForm ? 2 : 4;
  for (const char* found = TxtParseLineFirst(b.txt); found; found = TxtParseLineNext(b.txt)) {
    for (int32_t i = 0; i < prefixCount; ++i) {
      const Prefix& prefix = kPrefixes[i];
      const int n = static_cast<int>(std::strlen(prefix.text));
      // The comparison starts at the beginning of the line, so fvar(3) does not match var. The
      // first line that matches a prefix decides the result: if it is malformed, the controller
      // fails and no later line is tried.
      if (!StrEqualNoCaseN(found, prefix.text, n)) continue;
      const std::string line = found;  // the scans below stay inside this copy
      const char* p = line.c_str() + n;
      while (*p == ' ' || *p == '\t') ++p;
      if (*p != '(') return 0;
      const char* end = nullptr;
      CompiledExpr index{};
      if (!ExprCompile(p + 1, &index, b.ctx, &end, kExprInt)) return 0;
      // The index is not in a slot yet, so SCtrlFree would not reach it and it must be freed here.
      if (!end || *end != ')') {
        ExprFree(&index);
        return 0;
      }
      // From here the slot owns the index expression, and the later failures can simply return.
      ExprFree(b.s(1));
      *b.s(1) = index;
      const char* equals = std::strchr(end, '=');
      if (!equals) return 0;
      // The variable's kind decides how the value is compiled. For fvar(3) = 1.5 slot 0 gets the
      // float 1.5, slot 1 the index 3 and slot 2 the float kind.
      const bool isFloat = prefix.kind == kSCtrlVarFloat || prefix.kind == kSCtrlVarSysFloat;
      if (!CompileInto(equals + 1, b.s(0), b.ctx, isFloat ? kExprFloat : kExprInt)) return 0;
      ConstI(b, 2, prefix.kind);
      return 1;
    }
  }
  return 0;
}

int VarAssign(Build& b) {
  // Relies on the type being stored in the record before the compile function runs.
  const bool parentForm = b.rec->type == SCtrlType::ParentVarSet || b.rec->type == SCtrlType::ParentVarAdd;
  const char* value = b.Get("value");
  if (!value) return VarLine(b, parentForm);
  // v is tried before fv, so it wins when both are written. The index is compiled as an int in
  // either case; only the value follows the variable's kind.
  if (const char* v = b.Get("v")) {
    ConstI(b, 2, kSCtrlVarInt);
    return CompileInto(value, b.s(0), b.ctx, kExprInt) && CompileInto(v, b.s(1), b.ctx, kExprInt);
  }
  if (const char* fv = b.Get("fv")) {
    ConstI(b, 2, kSCtrlVarFloat);
    return CompileInto(fv, b.s(1), b.ctx, kExprInt) && CompileInto(value, b.s(0), b.ctx, kExprFloat);
  }
  // A value with no variable named: the controller writes nothing.
  ConstI(b, 2, kSCtrlVarNone);
  return 1;
}

// Clipboard text: a double-quoted value with \n, \t and \x escapes.
int ClipboardUnquote(const char* text, std::string* out, CompileContext* ctx) {
  const size_t n = std::strlen(text);
  // 0 can stand for no closing quote because index 0 is the opening one.
  size_t close = 0;
  if (n >= 2 && text[0] == '"') {
    for (size_t i = 1; i < n; ++i) {
      // The character after a backslash is stepped over, so an escaped quote does not end the
      // text.
      if (text[i] == '\\' && i + 1 < n) {
        ++i;
      } else if (text[i] == '"') {
        close = i;
        break;
      }
    }
  }
  // The closing quote must be the last character; text after it is refused.
  if (close == 0 || close != n - 1) {
    CompileErrSet(ctx, "Message text not quote-delimited.");
    return 0;
  }
  out->clear();
  for (size_t i = 1; i < close; ++i) {
    char c = text[i];
    if (c == '\\') {
      if (++i >= close) {
        CompileErrSet(ctx, "Unterminated backslash escape sequence");
        return 0;
      }
      // An escape other than n or t gives the character itself, which is how a quote or a
      // backslash gets into the text.
      c = text[i] == 'n' ? '\n' : text[i] == 't' ? '\t' : text[i];
    }
    out->push_back(c);
  }
  return 1;
}

// Where the conversion starting at text[0] == '%' ends (one past its letter).
size_t ConversionEnd(const char* text) {
  // Starts past the percent sign and skips flags, width and precision: %-5.2f gives 6. The loop
  // tests for the end of the string itself because strchr also finds the terminating zero. When no
  // letter follows, the result stops at that zero and not beyond it.
  size_t i = 1;
  while (text[i] && std::strchr("-+ #0123456789.", text[i])) ++i;
  return text[i] ? i + 1 : i;
}

// Names the first conversion the content formatter would not fill with a
// number (the text as a whole has been refused).
void ClipboardRefuse(const std::string& text, Build& b) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    // Reading one past the last character is allowed here, since a std::string ends in a zero. A
    // doubled percent sign is plain text and takes no number.
    if (text[i + 1] == '%') {
      ++i;
      continue;
    }
    const size_t length = ConversionEnd(text.c_str() + i);
    const std::string conversion = text.substr(i, length);
    if (FmtCountNumeric(conversion.c_str()) < 0) {
      CompileErrSetF(b.ctx, "Conversion \"%.16s\" not supported in %s text", conversion.c_str(), b.name.c_str());
      return;
    }
    // One less than the length, because the loop adds the last step.
    i += length - 1;
  }
  // Reached when every conversion passes on its own although the whole text was refused.
  CompileErrSetF(b.ctx, "Conversion not supported in %s text", b.name.c_str());
}

int Clipboard(Build& b) {
  const char* text = b.Get("text");
  if (!text) {
    CompileErrSetF(b.ctx, "Text not specified for %s.", b.name.c_str());
    return 0;
  }
  std::string resolved;
  if (!ClipboardUnquote(text, &resolved, b.ctx)) return 0;
  const int count = FmtCountNumeric(resolved.c_str());
  if (count < 0) {
    ClipboardRefuse(resolved, b);
    return 0;
  }
  if (count > kSCtrlClipboardParams) {
    CompileErrSetF(b.ctx, "More than 5 parameters to %s.", b.name.c_str());
    return 0;
  }
  // The extra zeroed byte ends the string, since the copy below leaves out the terminator.
  char* stored = static_cast<char*>(UtilCalloc(resolved.size() + 1, 1));
  if (!stored) {
    CompileErrSet(b.ctx, "Can't allocate clipboard text.");
    return 0;
  }
  std::memcpy(stored, resolved.data(), resolved.size());
  // Handed to the record at once, so that a failure in the parameters below still releases the
  // text through SCtrlFree.
  b.rec->block = stored;
  // Slots 0 to 4 are kept for the parameters, so the count goes to slot 5, where
  // SCtrlClipboardFormat reads it.
  ConstI(b, 5, count);
  const char* params = b.Get("params");
  if (!params) return 1;
  const char* pos = params;
  const int read = ParamList(params, "nnnnn", b.ctx, &pos, {b.s(0), b.s(1), b.s(2), b.s(3), b.s(4)});
  // Written parameters must match the conversions exactly and leave nothing unread: a text with
  // two conversions and one parameter is refused.
  return read >= 1 && read == count && *pos == '\0';
}

// Allocates the record's block and runs its reader; a failing reader's
// context line goes after its message. SCtrlFree releases the block.
template <typename T, typename Parse>
int WithBlock(Build& b, const char* failLine, Parse parse) {
  T* block = static_cast<T*>(UtilCalloc(1, sizeof(T)));
  if (!block) {
    CompileErrSet(b.ctx, "Can't allocate controller parameters.");
    return 0;
  }
  // Stored before the reader runs, so that whatever a failing reader has already put into the
  // zeroed block is freed with the record.
  b.rec->block = block;
  if (parse(block)) return 1;
  if (failLine) CompileErrAppend(b.ctx, failLine);
  return 0;
}

int PlaySnd(Build& b) {
  return WithBlock<PlaySndBlock>(b, "\nError parsing PlaySnd",
                                 [&](PlaySndBlock* p) { return PlaySndParse(b.txt, b.ctx, p); });
}

int HitDef(Build& b) {
  return WithBlock<HitDefBlock>(b, "\nError parsing Hitdef",
                                [&](HitDefBlock* p) { return HitDefParse(b.txt, b.ctx, p, b.rules); });
}

int ReversalDef(Build& b) {
  return WithBlock<HitDefBlock>(b, "\nError parsing Reversaldef", [&](HitDefBlock* p) {
    // The attribute is required and is checked first. It is stored in the same block that
    // HitDefParse fills afterwards, so that reader must leave reversalAttr alone.
    const char* attr = b.Get("reversal.attr");
    if (!attr) {
      CompileErrSet(b.ctx, "Missing reversal.attr parameter");
      return 0;
    }
    p->reversalAttr = HitAttrDecode(attr, nullptr);
    if (p->reversalAttr < 0) {
      CompileErrSetF(b.ctx, "Invalid reversal.attr: %s", attr);
      return 0;
    }
    return HitDefParse(b.txt, b.ctx, p, b.rules);
  });
}

int Projectile(Build& b) {
  return WithBlock<ProjectileBlock>(b, "\nError parsing Projectile",
                                    [&](ProjectileBlock* p) { return ProjectileParse(b.txt, b.ctx, p, b.rules); });
}

int HitOverride(Build& b) {
  // Only the slot number is kept in the record; the other parameters go to the block.
  return OptI(b, "slot", 0, 0) &&
         WithBlock<HitOverrideBlock>(b, "\nError parsing HitOverride",
                                     [&](HitOverrideBlock* p) { return HitOverrideParse(b.txt, b.ctx, p); });
}

int EnvShake(Build& b) {
  return WithBlock<EnvShakeBlock>(b, "\nError parsing EnvShake",
                                  [&](EnvShakeBlock* p) { return EnvShakeParse(b.txt, b.ctx, p, ""); });
}

int AfterImage(Build& b) {
  return WithBlock<AfterImageBlock>(b, "\nError parsing AfterImage",
                                    [&](AfterImageBlock* p) { return AfterImageParse(b.txt, b.ctx, p, ""); });
}

int Pause(Build& b) {
  return WithBlock<PauseBlock>(b, "\nError parsing Pause", [&](PauseBlock* p) { return PauseParse(b.txt, b.ctx, p); });
}

int SuperPause(Build& b) {
  return WithBlock<SuperPauseBlock>(b, "\nError parsing SuperPause",
                                    [&](SuperPauseBlock* p) { return SuperPauseParse(b.txt, b.ctx, p); });
}

// One reader serves three type names that share a single type code; the variant is what tells them
// apart at run time.
template <int32_t Variant>
int PalFxOf(Build& b) {
  return WithBlock<PalFxBlock>(b, nullptr, [&](PalFxBlock* p) {
    p->variant = Variant;
    return PalFxParse(b.txt, b.ctx, p, 0);
  });
}

// explod and modifyexplod use the same block and reader, and Modify tells the reader which of the
// two it is parsing.
template <int Modify>
int ExplodOf(Build& b) {
  return WithBlock<ExplodBlock>(b, nullptr, [&](ExplodBlock* p) { return ExplodParse(b.txt, b.ctx, p, Modify); });
}

int Helper(Build& b) {
  return WithBlock<HelperBlock>(b, "\nError parsing Helper",
                                [&](HelperBlock* p) { return HelperParse(b.txt, b.ctx, p); });
}

// Names must be lower case, because the script's type is lowered before an exact comparison.
struct TypeEntry {
  const char* name;
  SCtrlType type;
  CompileFn compile;
};

using T = SCtrlType;
// Several names may lead to one type, as hitby and nothitby do, and the compile function then
// works out the difference. A new type also needs a case in PlayerSCtrlApplyElem and, if its block
// owns anything, one in BlockFree.
constexpr TypeEntry kTypes[] = {
    {"null", T::Null, None},
    {"forcefeedback", T::Null, None},
    {"changestate", T::ChangeState, ChangeState},
    {"selfstate", T::SelfState, ChangeState},
    {"turn", T::Turn, None},
    {"varset", T::VarSet, VarAssign},
    {"varadd", T::VarAdd, VarAssign},
    {"varrandom", T::VarRandom, VarRandom},
    {"varrangeset", T::VarRangeSet, VarRangeSet},
    {"lifeset", T::LifeSet, ValueOnly},
    {"lifeadd", T::LifeAdd, LifeAdd},
    {"powerset", T::PowerSet, ValueOnly},
    {"poweradd", T::PowerAdd, ValueOnly},
    {"ctrlset", T::CtrlSet, ValueOnly},
    {"posset", T::PosSet, PosSet},
    {"posadd", T::PosAdd, PosSet},
    {"posfreeze", T::PosFreeze, PosFreeze},
    {"velset", T::VelSet, PosSet},
    {"veladd", T::VelAdd, PosSet},
    {"velmul", T::VelMul, PosSet},
    {"gravity", T::Gravity, None},
    {"offset", T::Offset, Offset},
    {"hitby", T::HitBy, HitBy},
    {"nothitby", T::HitBy, HitBy},
    {"changeanim", T::ChangeAnim, ChangeAnim},
    {"changeanim2", T::ChangeAnim2, ChangeAnim},
    {"playsnd", T::PlaySnd, PlaySnd},
    {"stopsnd", T::StopSnd, Channel},
    {"sndpan", T::SndPan, SndPan},
    {"hitdef", T::HitDef, HitDef},
    {"reversaldef", T::ReversalDef, ReversalDef},
    {"projectile", T::Projectile, Projectile},
    {"width", T::Width, Width},
    {"screenbound", T::ScreenBound, ScreenBound},
    {"sprpriority", T::SprPriority, ValueZero},
    {"angledraw", T::AngleDraw, AngleDraw},
    {"angleset", T::AngleSet, AngleValue},
    {"angleadd", T::AngleAdd, AngleValue},
    {"anglemul", T::AngleMul, AngleValue},
    {"trans", T::Trans, Trans},
    {"targetbind", T::TargetBind, TargetBind},
    {"bindtotarget", T::BindToTarget, BindToTarget},
    {"targetstate", T::TargetState, TargetValue},
    {"targetpoweradd", T::TargetPowerAdd, TargetValue},
    {"targetlifeadd", T::TargetLifeAdd, TargetLifeAdd},
    {"targetvelset", T::TargetVelSet, TargetVel},
    {"targetveladd", T::TargetVelAdd, TargetVel},
    {"targetfacing", T::TargetFacing, TargetFacing},
    {"targetdrop", T::TargetDrop, TargetDrop},
    {"attackdist", T::AttackDist, ValueOnly},
    {"playerpush", T::PlayerPush, ValueOnly},
    {"hitfallset", T::HitFallSet, HitFallSet},
    {"hitvelset", T::HitVelSet, HitVelSet},
    {"hitfalldamage", T::HitFallDamage, None},
    {"hitfallvel", T::HitFallVel, None},
    {"hitadd", T::HitAdd, ValueOnly},
    {"attackmulset", T::AttackMulSet, MulSet},
    {"defencemulset", T::DefenceMulSet, MulSet},
    {"statetypeset", T::StateTypeSet, StateTypeSet},
    {"hitoverride", T::HitOverride, HitOverride},
    {"movehitreset", T::MoveHitReset, None},
    {"assertspecial", T::AssertSpecial, AssertSpecial},
    {"envshake", T::EnvShake, EnvShake},
    {"fallenvshake", T::FallEnvShake, None},
    {"envcolor", T::EnvColor, EnvColor},
    {"gamemakeanim", T::GameMakeAnim, GameMakeAnim},
    {"afterimage", T::AfterImage, AfterImage},
    {"afterimagetime", T::AfterImageTime, AfterImageTime},
    {"pause", T::Pause, Pause},
    {"superpause", T::SuperPause, SuperPause},
    {"makedust", T::MakeDust, MakeDust},
    {"palfx", T::PalFx, PalFxOf<kPalFxOwn>},
    {"bgpalfx", T::PalFx, PalFxOf<kPalFxBackground>},
    {"allpalfx", T::PalFx, PalFxOf<kPalFxAll>},
    {"explod", T::Explod, ExplodOf<0>},
    {"removeexplod", T::RemoveExplod, RemoveExplod},
    {"explodbindtime", T::ExplodBindTime, ExplodBindTime},
    {"modifyexplod", T::ModifyExplod, ExplodOf<1>},
    {"helper", T::Helper, Helper},
    {"destroyself", T::DestroySelf, None},
    {"parentvarset", T::ParentVarSet, VarAssign},
    {"parentvaradd", T::ParentVarAdd, VarAssign},
    {"displaytoclipboard", T::DisplayToClipboard, Clipboard},
    {"appendtoclipboard", T::AppendToClipboard, Clipboard},
    {"clearclipboard", T::ClearClipboard, None},
    {"bindtoparent", T::BindToParent, BindToParent},
    {"bindtoroot", T::BindToRoot, BindToParent},
    {"tagin", T::TagIn, TagIn},
    {"tagout", T::TagOut, None},
};

const TypeEntry* TypeFind(const std::string& name) {
  for (const TypeEntry& entry : kTypes) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

// The type tells what the untyped pointer really is, so it must be the one the block was built
// for. The cases release what the block owns inside, and the block itself is freed at the end.
void BlockFree(SCtrlType type, void* block) {
  if (!block) return;
  switch (type) {
    case T::PlaySnd: PlaySndBlockFree(static_cast<PlaySndBlock*>(block)); break;
    case T::HitDef:
    case T::ReversalDef: HitDefBlockFree(static_cast<HitDefBlock*>(block)); break;
    case T::Projectile: ProjectileBlockFree(static_cast<ProjectileBlock*>(block)); break;
    case T::HitOverride: HitOverrideBlockFree(static_cast<HitOverrideBlock*>(block)); break;
    case T::EnvShake: EnvShakeBlockFree(static_cast<EnvShakeBlock*>(block)); break;
    case T::AfterImage: AfterImageBlockFree(static_cast<AfterImageBlock*>(block)); break;
    case T::Pause: PauseBlockFree(static_cast<PauseBlock*>(block)); break;
    case T::SuperPause: SuperPauseBlockFree(static_cast<SuperPauseBlock*>(block)); break;
    case T::PalFx: PalFxBlockFree(static_cast<PalFxBlock*>(block)); break;
    case T::Explod:
    case T::ModifyExplod: ExplodBlockFree(static_cast<ExplodBlock*>(block)); break;
    case T::Helper: HelperBlockFree(static_cast<HelperBlock*>(block)); break;
    default: break;  // the clipboard text owns nothing inside
  }
  UtilFree(block);
}

int32_t KeyLineCount(TxtFile* txt, const char* key) {
  // Asks for occurrence 0, 1, 2 and so on until one is missing, so repeated keys are counted and
  // an absent key gives 0.
  int32_t n = 0;
  while (TxtParseKeyFindN(txt, key, n) != -1) ++n;
  return n;
}

// Compiles every line of key into the pool under (group, line).
int TriggerLines(TxtFile* txt, const char* key, int32_t group, int32_t lines, SlotArray* pool, CompileContext* ctx,
                 const char* failLine) {
  const char* value = TxtParseGetValue(txt, key);
  // The line count comes from the same counting that sized the pool, which keeps the pool from
  // running short.
  for (int32_t line = 0; line < lines && value; ++line) {
    CompiledExpr expr{};
    if (!ExprCompile(value, &expr, ctx, nullptr, kExprAny)) {
      if (failLine) {
        CompileErrAppend(ctx, failLine);
      } else {
        CompileErrAppendF(ctx, "\nError parsing %s, %i", key, line + 1);
      }
      return 0;
    }
    // On success the pool holds the expression and it must not be freed here; only a refused one
    // is still ours.
    if (ArrayAdd(pool, &expr, group, line) < 0) {
      ExprFree(&expr);
      return 0;
    }
    value = TxtParseGetNextValue(txt, key);
  }
  return 1;
}

int Triggers(TxtFile* txt, SCtrlRec* rec, CompileContext* ctx) {
  // The lines are counted first, because the pool is created at its final size. Two triggerall,
  // three trigger1 and one trigger2 line give a total of 6 and 2 groups.
  const int32_t allLines = KeyLineCount(txt, "triggerall");
  int32_t total = allLines;
  char key[32];
  int32_t groups = 0;
  for (;; ++groups) {
    std::snprintf(key, sizeof key, "trigger%i", groups + 1);
    int32_t lines = KeyLineCount(txt, key);
    // Groups must be numbered without gaps: with trigger1 and trigger3 but no trigger2, counting
    // stops after one group and trigger3 is not compiled.
    if (lines == 0) break;
    total += lines;
  }
  // triggerall lines alone are not enough, as they do not count as a group.
  if (groups == 0) {
    CompileErrSet(ctx, "Need at least 1 trigger");
    return 0;
  }
  rec->triggerGroups = groups;
  rec->triggers = ArrayOf<CompiledExpr>::Create(total);
  if (!rec->triggers) {
    CompileErrSet(ctx, "Can't allocate triggers.");
    return 0;
  }
  // Groups are stored from 0, so the lines of trigger1 go under group 0.
  for (int32_t g = 0; g < groups; ++g) {
    std::snprintf(key, sizeof key, "trigger%i", g + 1);
    if (!TriggerLines(txt, key, g, KeyLineCount(txt, key), rec->triggers, ctx, nullptr)) return 0;
  }
  // The triggerall lines go under a group number of their own, apart from the numbered groups, and
  // are compiled last though they were counted first.
  return TriggerLines(txt, "triggerall", kSCtrlTriggerAll, allLines, rec->triggers, ctx,
                      "\nError parsing triggerall");
}

}  // namespace

int SCtrlParseType(TxtFile* txt, SCtrlRec* rec, CompileContext* ctx, const HitDefRules* rules) {
  const char* typeText = TxtParseGetValue(txt, "type");
  if (!typeText) return 0;
  std::string name = typeText;
  // Lowered in place, so script types match in any letter case; messages then show the lowered
  // name as well.
  StrLower(name.data());
  const TypeEntry* entry = TypeFind(name);
  if (!entry) {
    CompileErrSetF(ctx, "Not a valid elem type: %s", name.c_str());
    return 0;
  }
  // Must come before the compile call: VarAssign reads the type, and after a failure SCtrlFree
  // uses it to release the block correctly.
  rec->type = entry->type;
  Build build{txt, rec, ctx, rules, name};
  return entry->compile(build);
}

int SCtrlParse(TxtFile* txt, SlotArray* list, int32_t index, CompileContext* ctx, const HitDefRules* rules) {
  SCtrlRec rec{};
  // A controller without these keys has persistent 1 and ignoreHitPause 0, the latter from the
  // zeroed record.
  rec.persistent = 1;
  int ok = Triggers(txt, &rec, ctx);
  if (ok) {
    TxtParseGetInt(txt, "persistent", &rec.persistent);
    TxtParseGetInt(txt, "ignorehitpause", &rec.ignoreHitPause);
    ok = SCtrlParseType(txt, &rec, ctx, rules);
  }
  // The list receives the record under its type and index, and its expressions and block go with
  // it. That is why the local record is freed on failure only.
  if (ok && ArrayAdd(list, &rec, static_cast<int32_t>(rec.type), index) < 0) {
    CompileErrSet(ctx, "Too many controllers in the state");
    ok = 0;
  }
  if (!ok) SCtrlFree(&rec);
  return ok;
}

// Works on a half-built record, since slots and block start out zeroed. The block is released
// before the reset because its type is needed for that, and the reset drops the old pointers so
// that a second call does not free them again.
void SCtrlFree(SCtrlRec* rec) {
  if (!rec) return;
  ExprArrayFree(rec->triggers);
  for (CompiledExpr& slot : rec->slot) ExprFree(&slot);
  BlockFree(rec->type, rec->block);
  *rec = SCtrlRec{};
}

const SCtrlTypeName* SCtrlTypeNames(int32_t* count) {
  // Built from kTypes on the first call and kept for the rest of the program, so the returned
  // pointer stays valid and the caller must not free it.
  static const auto kNames = [] {
    std::array<SCtrlTypeName, std::size(kTypes)> names{};
    for (size_t i = 0; i < names.size(); ++i) names[i] = {kTypes[i].name, kTypes[i].type};
    return names;
  }();
  *count = static_cast<int32_t>(kNames.size());
  return kNames.data();
}

size_t SCtrlClipboardFormat(const SCtrlRec* rec, PlayerRec* player, char* out, size_t size) {
  if (!out || size == 0) return 0;
  // The output is a valid empty string before anything can return early.
  out[0] = '\0';
  const char* text = static_cast<const char*>(rec->block);
  if (!text) return 0;
  const int32_t count = ExprEvalInt(player, &rec->slot[5], 0);
  size_t at = 0;
  int32_t param = 0;
  char segment[512];
  // Formats one piece of the text with at most one argument and moves the write position on. The
  // piece is copied because the formatter needs a terminated string; a piece longer than the
  // buffer is cut to 511 characters.
  auto put = [&](const char* from, size_t length, std::initializer_list<FmtArg> args) {
    if (length >= sizeof segment) length = sizeof segment - 1;
    std::memcpy(segment, from, length);
    segment[length] = '\0';
    at += FmtContent(out + at, size - at, segment, args);
  };
  size_t start = 0;
  // A piece runs from start to the end of the next conversion, so "a=%d b=%f" is formatted as
  // "a=%d" and then " b=%f". The loop stops once only the terminator would still fit.
  for (size_t i = 0; text[i] && at + 1 < size;) {
    if (text[i] != '%') {
      ++i;
      continue;
    }
    if (text[i + 1] == '%') {
      // The doubled percent sign stays in the current piece for the formatter to handle.
      i += 2;
      continue;
    }
    const size_t end = i + ConversionEnd(text + i);
    const char letter = text[end - 1];
    int32_t iv = 0;
    float fv = 0.0f;
    // A result of 2 means that the expression gave a float in fv; otherwise iv is used. A
    // conversion beyond the stored count is not evaluated and prints 0.
    const bool isFloat = param < count && ExprEval(player, &rec->slot[param], &iv, &fv) == 2;
    ++param;
    // The conversion letter decides the argument's type, not the expression, so the value is
    // converted to fit: an int 3 under %f is passed as 3.0.
    if (std::strchr("eEfgG", letter)) {
      put(text + start, end - start, {FmtArg::Float(isFloat ? fv : static_cast<double>(iv))});
    } else {
      put(text + start, end - start, {FmtArg::Int(isFloat ? UtilFloatToInt(fv) : iv)});
    }
    start = i = end;
  }
  // The text after the last conversion also goes through the formatter, so that a doubled percent
  // sign in it is treated as in the other pieces.
  if (at + 1 < size && text[start]) put(text + start, std::strlen(text + start), {});
  return at;
}
