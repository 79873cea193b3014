/*
 * Turns the text of one trigger into tokens for a compiled expression. TrigCompile reads an
 * optional redirection, looks the name up in static tables, and lets the entry's form decide which
 * syntax follows. Details collect in a node on the stack and move to the heap at the very end, so
 * a failed parse leaves no half-built node with the caller. Argument tokens go into the caller's
 * buffers first and the trigger token, which holds the node pointer, comes after them. Plain
 * triggers stop right after their name, so in "time > 5" the "> 5" is left for the caller. Heap
 * nodes own their text and redirection argument, which TrigNodeClone duplicates and TrigNodeFree
 * releases.
 */
#include "game/st-trig.h"

#include <cstring>
#include <string>

#include "game/char-consts.h"
#include "game/cmd-file.h"
#include "game/common.h"
#include "game/compile-ctx.h"
#include "game/expr.h"
#include "game/state-i.h"
#include "lib/array.h"
#include "lib/util.h"

namespace {

// The syntax expected after a trigger's name. TrigCompile switches on it twice: first for what
// completes the name, such as an axis letter or an item in parentheses, then for the forms that
// carry their own comparison.
enum class Form : uint8_t {
  Plain,
  WinLose,
  Component,
  ElemOrDivisor,
  Proj,
  Command,
  Name,
  StateType,
  MoveType,
  HitDefAttr,
  TeamMode,
  ParenName,
  FloatConst,
  Func,
  OptCall,
};

struct TrigDef {
  const char* name;
  int32_t code;
  Form form;
  // For OptCall entries this is the code used when a '(' follows the name, so it is a table detail
  // there and is not copied into the finished node.
  int32_t extra;  // body-distance flag; the optional call's code
};

// Whole names in lower case, compared with the lowered word, so letter case in the source does not
// matter. Several names may share a code: "time" and "statetime" are the same trigger, while
// "frontedgebodydist" differs from "frontedgedist" only by its extra value of 1.
constexpr TrigDef kTriggers[] = {
    {"time", kTrigTime, Form::Plain, 0},
    {"statetime", kTrigTime, Form::Plain, 0},
    {"animtime", kTrigAnimTime, Form::Plain, 0},
    {"anim", kTrigAnim, Form::Plain, 0},
    {"p2life", kTrigP2Life, Form::Plain, 0},
    {"frontedgedist", kTrigFrontEdgeDist, Form::Plain, 0},
    {"backedgedist", kTrigBackEdgeDist, Form::Plain, 0},
    {"frontedgebodydist", kTrigFrontEdgeDist, Form::Plain, 1},
    {"backedgebodydist", kTrigBackEdgeDist, Form::Plain, 1},
    {"life", kTrigLife, Form::Plain, 0},
    {"lifemax", kTrigLifeMax, Form::Plain, 0},
    {"power", kTrigPower, Form::Plain, 0},
    {"powermax", kTrigPowerMax, Form::Plain, 0},
    {"alive", kTrigAlive, Form::Plain, 0},
    {"hitcount", kTrigHitCount, Form::Plain, 0},
    {"uniqhitcount", kTrigUniqHitCount, Form::Plain, 0},
    {"movehit", kTrigMoveHit, Form::Plain, 0},
    {"moveguarded", kTrigMoveGuarded, Form::Plain, 0},
    {"movecontact", kTrigMoveContact, Form::Plain, 0},
    {"movereversed", kTrigMoveReversed, Form::Plain, 0},
    {"inguarddist", kTrigInGuardDist, Form::Plain, 0},
    {"stateno", kTrigStateNo, Form::Plain, 0},
    {"prevstateno", kTrigPrevStateNo, Form::Plain, 0},
    {"p2stateno", kTrigP2StateNo, Form::Plain, 0},
    {"ctrl", kTrigCtrl, Form::Plain, 0},
    {"random", kTrigRandom, Form::Plain, 0},
    {"numproj", kTrigNumProj, Form::Plain, 0},
    {"numpartner", kTrigNumPartner, Form::Plain, 0},
    {"numenemy", kTrigNumEnemy, Form::Plain, 0},
    {"id", kTrigId, Form::Plain, 0},
    {"facing", kTrigFacing, Form::Plain, 0},
    {"hitfall", kTrigHitFall, Form::Plain, 0},
    {"hitshakeover", kTrigHitShakeOver, Form::Plain, 0},
    {"hitover", kTrigHitOver, Form::Plain, 0},
    {"hitpausetime", kTrigHitPauseTime, Form::Plain, 0},
    {"canrecover", kTrigCanRecover, Form::Plain, 0},
    {"palno", kTrigPalNo, Form::Plain, 0},
    {"winperfect", kTrigWinPerfect, Form::Plain, 0},
    {"drawgame", kTrigDrawGame, Form::Plain, 0},
    {"matchover", kTrigMatchOver, Form::Plain, 0},
    {"gametime", kTrigGameTime, Form::Plain, 0},
    {"roundno", kTrigRoundNo, Form::Plain, 0},
    {"roundstate", kTrigRoundState, Form::Plain, 0},
    {"matchno", kTrigMatchNo, Form::Plain, 0},
    {"roundsexisted", kTrigRoundsExisted, Form::Plain, 0},
    {"teamside", kTrigTeamSide, Form::Plain, 0},
    {"ishometeam", kTrigIsHomeTeam, Form::Plain, 0},
    {"tickspersecond", kTrigTicksPerSecond, Form::Plain, 0},
    {"standby", kTrigStandby, Form::Plain, 0},
    {"numexplod", kTrigNumExplod, Form::OptCall, kTrigNumExplodId},
    {"numtarget", kTrigNumTarget, Form::OptCall, kTrigNumTargetId},
    {"ishelper", kTrigIsHelper, Form::OptCall, kTrigIsHelperId},
    {"numhelper", kTrigNumHelper, Form::OptCall, kTrigNumHelperId},
    {"pos", kTrigPos, Form::Component, 0},
    {"screenpos", kTrigScreenPos, Form::Component, 0},
    {"vel", kTrigVel, Form::Component, 0},
    {"p2dist", kTrigP2Dist, Form::Component, 0},
    {"p2bodydist", kTrigP2BodyDist, Form::Component, 0},
    {"hitvel", kTrigHitVel, Form::Component, 0},
    {"parentdist", kTrigParentDist, Form::Component, 0},
    {"rootdist", kTrigRootDist, Form::Component, 0},
    {"animelem", kTrigAnimElem, Form::ElemOrDivisor, 0},
    {"timemod", kTrigTimeMod, Form::ElemOrDivisor, 0},
    {"command", kTrigCommand, Form::Command, 0},
    {"statetype", kTrigStateType, Form::StateType, 0},
    {"p2statetype", kTrigP2StateType, Form::StateType, 0},
    {"movetype", kTrigMoveType, Form::MoveType, 0},
    {"p2movetype", kTrigP2MoveType, Form::MoveType, 0},
    {"hitdefattr", kTrigHitDefAttr, Form::HitDefAttr, 0},
    {"teammode", kTrigTeamMode, Form::TeamMode, 0},
    {"p1name", kTrigP1Name, Form::Name, 0},
    {"name", kTrigP1Name, Form::Name, 0},
    {"p2name", kTrigP2Name, Form::Name, 0},
    {"p3name", kTrigP3Name, Form::Name, 0},
    {"p4name", kTrigP4Name, Form::Name, 0},
    {"authorname", kTrigAuthorName, Form::Name, 0},
    {"gethitvar", kTrigGetHitVar, Form::ParenName, 0},
    {"const", kTrigConst, Form::ParenName, 0},
    {"stagevar", kTrigStageVar, Form::ParenName, 0},
    {"pi", kTrigPi, Form::FloatConst, 0},
    {"e", kTrigE, Form::FloatConst, 0},
    {"ifelse", kTrigIfElse, Form::Func, 0},
    {"log", kTrigLog, Form::Func, 0},
    {"sin", kTrigSin, Form::Func, 0},
    {"cos", kTrigCos, Form::Func, 0},
    {"tan", kTrigTan, Form::Func, 0},
    {"asin", kTrigAsin, Form::Func, 0},
    {"acos", kTrigAcos, Form::Func, 0},
    {"atan", kTrigAtan, Form::Func, 0},
    {"exp", kTrigExp, Form::Func, 0},
    {"ln", kTrigLn, Form::Func, 0},
    {"abs", kTrigAbs, Form::Func, 0},
    {"floor", kTrigFloor, Form::Func, 0},
    {"ceil", kTrigCeil, Form::Func, 0},
    {"animelemtime", kTrigAnimElemTime, Form::Func, 0},
    {"animexist", kTrigAnimExist, Form::Func, 0},
    {"selfanimexist", kTrigSelfAnimExist, Form::Func, 0},
    {"playeridexist", kTrigPlayerIdExist, Form::Func, 0},
    {"projhittime", kTrigProjHitTime, Form::Func, 0},
    {"projguardedtime", kTrigProjGuardedTime, Form::Func, 0},
    {"projcontacttime", kTrigProjContactTime, Form::Func, 0},
    {"numprojid", kTrigNumProjId, Form::Func, 0},
    {"var", kTrigVar, Form::Func, 0},
    {"fvar", kTrigFVar, Form::Func, 0},
    {"sysvar", kTrigSysVar, Form::Func, 0},
    {"sysfvar", kTrigSysFVar, Form::Func, 0},
    {"projcanceltime", kTrigProjCancelTime, Form::Func, 0},
    {"animelemno", kTrigAnimElemNo, Form::Func, 0},
};

// Names matched by prefix, in the order they are tried (after the whole
// names, so "winperfect" and "projhittime" win).
constexpr TrigDef kPrefixTriggers[] = {
    {"win", kTrigWin, Form::WinLose, 0},
    {"lose", kTrigLose, Form::WinLose, 0},
    {"projhit", kTrigProjHit, Form::Proj, 0},
    {"projguarded", kTrigProjGuarded, Form::Proj, 0},
    {"projcontact", kTrigProjContact, Form::Proj, 0},
};

struct RedirectDef {
  const char* name;
  int32_t kind;
  // Argument used when the parentheses are left out. It has no effect for entries without an
  // argument, nor for playerid, which ReadRedirect rejects without parentheses.
  int32_t defaultArg;
  bool hasArg;
};

constexpr RedirectDef kRedirects[] = {
    {"parent", kRedirParent, 0, false},     {"root", kRedirRoot, 0, false},
    {"helper", kRedirHelper, 0, true},      {"target", kRedirTarget, -1, true},
    {"partner", kRedirPartner, 0, true},    {"enemy", kRedirEnemy, 0, true},
    {"enemynear", kRedirEnemyNear, 0, true}, {"playerid", kRedirPlayerId, 0, true},
};

struct GetHitVarDef {
  const char* name;
  bool isFloat;
};

// The position in this table is what a compiled gethitvar node stores as its selector. Code that
// interprets the selector must agree with this order, so inserting or moving a row changes the
// meaning of the indices after it.
constexpr GetHitVarDef kGetHitVars[] = {
    {"xveladd", false},
    {"yveladd", false},
    {"type", false},
    {"animtype", false},
    {"airtype", false},
    {"groundtype", false},
    {"damage", false},
    {"hitcount", false},
    {"fallcount", false},
    {"hitshaketime", false},
    {"hittime", false},
    {"slidetime", false},
    {"ctrltime", false},
    {"recovertime", false},
    {"xoff", true},
    {"yoff", true},
    {"zoff", true},
    {"xvel", true},
    {"yvel", true},
    {"yaccel", true},
    {"chainid", false},
    {"guarded", false},
    {"isbound", false},
    {"fall", false},
    {"fall.damage", false},
    {"fall.xvel", true},
    {"fall.yvel", true},
    {"fall.recover", false},
    {"fall.time", false},
    {"fall.recovertime", false},
    {"fall.kill", false},
    {"fall.envshake.time", false},
    {"fall.envshake.dir", false},
    {"fall.envshake.ampl", false},
    {"fall.envshake.freq", true},
    {"fall.envshake.phase", true},
};

// Digits count as part of a word, which is how "projhit12" arrives as a single word whose number
// is split off later.
inline bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || ExprIsDigit(c) || c == '_';
}

std::string LowerCopy(const char* begin, const char* end) {
  std::string s(begin, end);
  StrLower(s.data());
  return s;
}

const char* ReadWord(const char* p) {
  while (IsWordChar(*p)) ++p;
  return p;
}

// Skips to just after the next '=' of the text; null when there is none.
// bang receives whether a '!' stands right before it.
const char* SkipPastEquals(const char* p, bool* bang) {
  const char* eq = std::strchr(p, '=');
  if (!eq) return nullptr;
  // The test eq > p comes first so that the byte before the start of the text is never read when
  // '=' is the first character.
  if (bang) *bang = eq > p && eq[-1] == '!';
  return eq + 1;
}

// A number after the trigger's own '=': digits, then blanks and one ','.
const char* ReadSmallNumber(const char* p, int32_t* out) {
  p = ExprSkipBlanks(p);
  // Only a digit may start the number, so a minus sign or an expression is refused here. The comma
  // is optional, because a comparison need not follow.
  if (!ExprIsDigit(*p)) return nullptr;
  *out = ExprReadInt(p, &p);
  p = ExprSkipBlanks(p);
  if (*p == ',') ++p;
  return p;
}

// Work in progress of one trigger compile: the node is allocated only once
// everything has been read.
struct Build {
  TrigNode node{};
  // Runs on every early return of TrigCompile and releases what was gathered so far. After success
  // the node has been reset to empty, so nothing that was handed over is freed twice.
  ~Build() {
    ExprFree(&node.redirectArg);
    UtilFree(node.text);
  }
};

// Reads the redirection (when the word is one); returns the position of the
// trigger name's word, or null on failure.
const char* ReadRedirect(const char* word, const char* wordEnd, Build* b, CompileContext* ctx) {
  // For "helper(3), stateno" this stores the helper kind, compiles 3 as the argument and returns
  // the position of "stateno". When the word is no redirection the same pointer comes back, and
  // the caller relies on that equality to tell the cases apart. One redirection is read per call;
  // a second one in a row would be looked up as a trigger name and not found.
  std::string lower = LowerCopy(word, wordEnd);
  const RedirectDef* def = nullptr;
  for (const RedirectDef& r : kRedirects) {
    if (lower == r.name) def = &r;
  }
  if (!def) return word;
  b->node.redirect = def->kind;
  const char* p = ExprSkipBlanks(wordEnd);
  if (def->hasArg) {
    // The default goes in first and is replaced if parentheses follow, so "target, life" compiles
    // with -1 and "target(5), life" with 5.
    ExprSetInt(&b->node.redirectArg, def->defaultArg);
    if (*p == '(') {
      const char* stop = nullptr;
      if (!ExprCompile(p + 1, &b->node.redirectArg, ctx, &stop, kExprInt)) return nullptr;
      if (*stop != ')') return nullptr;
      p = ExprSkipBlanks(stop + 1);
    } else if (def->kind == kRedirPlayerId) {
      // A player id has no usable default, so its parentheses are mandatory.
      return nullptr;
    }
  }
  // The comma is what separates a redirection from its trigger, so a redirection word standing
  // alone is a failure.
  if (*p != ',') return nullptr;
  return ExprSkipBlanks(p + 1);
}

// Tries whole names first, then prefixes. The suffix points into the original text through word,
// not into the temporary lower-case copy, so it stays valid after that copy is gone. For "winko"
// the "win" entry matches and the suffix starts at "ko"; for a whole-name match it is null.
const TrigDef* FindTrigger(const std::string& lower, const char** suffix, const char* word) {
  for (const TrigDef& d : kTriggers) {
    if (lower == d.name) {
      *suffix = nullptr;
      return &d;
    }
  }
  for (const TrigDef& d : kPrefixTriggers) {
    size_t n = std::strlen(d.name);
    if (lower.compare(0, n, d.name) == 0) {
      *suffix = word + n;
      return &d;
    }
  }
  return nullptr;
}

int32_t ArgCount(int32_t code) { return TrigArity(code); }

// Releases the nodes held by argument tokens when compilation fails after they were written. Only
// tokens tagged kExprTagTrig carry a node pointer; the tag must be checked before the value is
// cast back.
void FreeArgNodes(ExprToken* values, uint8_t* types, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    if (types[i] == kExprTagTrig) TrigNodeFree(reinterpret_cast<TrigNode*>(static_cast<uintptr_t>(values[i])));
  }
}

bool IsFloatFunc(int32_t code) {
  // The range test depends on the numeric order of the trigger codes: whatever lies between
  // kTrigSin and kTrigLn is treated as a float function. A new code placed inside that range
  // becomes a float one too.
  return code == kTrigLog || (code >= kTrigSin && code <= kTrigLn) || code == kTrigFVar || code == kTrigSysFVar;
}

// "=" or "!=" of the keyword triggers; returns the position after the '='.
const char* ReadEquality(const char* p, TrigNode* node) {
  bool bang = false;
  const char* after = SkipPastEquals(p, &bang);
  if (!after) return nullptr;
  node->comparison = bang ? kCmpNe : kCmpEq;
  return ExprSkipBlanks(after);
}

// The parenthesised item of gethitvar, const and stagevar.
const char* ReadParenName(const char* p, const TrigDef* def, const char* word, const char* wordEnd,
                          const char* text, Build* b, CompileContext* ctx) {
  // Keeps the trigger word as the user typed it for the error messages, whereas the item is
  // lowered for the table lookups.
  std::string shown(word, wordEnd);
  if (*p != '(') {
    CompileErrSetF(ctx, "Need to specify %s(varname): %s", def->name, text);
    return nullptr;
  }
  p = ExprSkipBlanks(p + 1);
  const char* itemStart = p;
  while (IsWordChar(*p) || *p == '.') ++p;
  std::string item = LowerCopy(itemStart, p);
  p = ExprSkipBlanks(p);
  if (*p != ')') {
    CompileErrSetF(ctx, "Missing closing parenthesis: %s", text);
    return nullptr;
  }
  ++p;
  if (def->code == kTrigGetHitVar) {
    int32_t index = TrigGetHitVarIndex(item.c_str());
    // A name that is not found falls through to the shared "Invalid varname" error at the end.
    if (index >= 0) {
      b->node.selector = index;
      b->node.isFloat = TrigGetHitVarIsFloat(index);
      return p;
    }
  } else if (def->code == kTrigConst) {
    int32_t index = CharConstIndexOf(item.c_str());
    if (index >= 0) {
      b->node.selector = index;
      b->node.isFloat = CharConstIsFloat[index];
      return p;
    }
    CompileErrSetF(ctx, "Invalid cnstname %s in: %s", item.c_str(), shown.c_str());
    return nullptr;
  }
  CompileErrSetF(ctx, "Invalid varname %s in: %s", item.c_str(), shown.c_str());
  return nullptr;
}

// The keyword triggers' comparison; returns the position after it.
const char* ReadKeyword(const char* p, const TrigDef* def, const char* text, Build* b, CompileContext* ctx) {
  // Stores the comparison as equal or not equal first, then the keyword's value in the selector.
  // The returned position is just past the keyword; null means failure, and whatever the node
  // already owns is released by Build.
  TrigNode* node = &b->node;
  p = ReadEquality(p, node);
  if (!p) return nullptr;
  switch (def->form) {
    case Form::Command: {
      if (*p != '"') return nullptr;
      const char* labelEnd = nullptr;
      if (!TrigCmdLabelFind(p + 1, node, ctx, &labelEnd)) {
        CompileLibErrSet(ctx, "Couldn't parse command.");
        return nullptr;
      }
      // Without a closing quote the lookup runs to the end of the text, so the label end is then
      // the terminating zero and the trigger is refused.
      if (*labelEnd != '"') return nullptr;
      return labelEnd + 1;
    }
    case Form::Name: {
      if (*p != '"') return nullptr;
      const char* close = std::strchr(p + 1, '"');
      if (!close) return nullptr;
      size_t n = static_cast<size_t>(close - (p + 1));
      // The extra zeroed byte terminates the copy, since only the n characters between the quotes
      // are copied. An empty name still gets a one-byte buffer, so text is non-null for a parsed
      // name.
      node->text = static_cast<char*>(UtilCalloc(n + 1, 1));
      if (!node->text) return nullptr;
      std::memcpy(node->text, p + 1, n);
      node->selector = 1;
      return close + 1;
    }
    case Form::StateType:
      // One letter decides and one letter is consumed; anything after it is left for the caller to
      // deal with.
      switch (StrLowerChar(*p)) {
        case 's': node->selector = 1; break;
        case 'c': node->selector = 2; break;
        case 'a': node->selector = 3; break;
        case 'l': node->selector = 4; break;
        default: return nullptr;
      }
      return p + 1;
    case Form::MoveType:
      switch (StrLowerChar(*p)) {
        case 'i': node->selector = 0; break;
        case 'a': node->selector = 1; break;
        case 'h': node->selector = 2; break;
        default: return nullptr;
      }
      return p + 1;
    case Form::HitDefAttr: {
      const char* stop = nullptr;
      // A negative result signals failure, so a valid attribute set must be zero or positive to be
      // stored as the selector.
      int32_t bits = HitAttrDecode(p, &stop);
      if (bits < 0) return nullptr;
      node->selector = bits;
      return stop;
    }
    case Form::TeamMode: {
      const char* start = p;
      while (*p && !ExprIsBlank(*p) && *p != ',' && *p != ')') ++p;
      // The word ends at a blank, a comma, a closing parenthesis or the end of the text, so a test
      // inside parentheses does not swallow the ')'.
      std::string mode = LowerCopy(start, p);
      if (mode == "single") {
        node->selector = 0;
      } else if (mode == "simul") {
        node->selector = 1;
      } else if (mode == "turns") {
        node->selector = 3;
      } else {
        CompileErrSetF(ctx, "Invalid TeamMode %s in %s", mode.c_str(), text);
        return nullptr;
      }
      return p;
    }
    default:
      return nullptr;
  }
}

}  // namespace

// Matches exactly, letter case included, so callers must pass a lower-case name as ReadParenName
// does. Returns -1 for an unknown name.
int32_t TrigGetHitVarIndex(const char* name) {
  for (int32_t i = 0; i < static_cast<int32_t>(sizeof kGetHitVars / sizeof kGetHitVars[0]); ++i) {
    if (std::strcmp(name, kGetHitVars[i].name) == 0) return i;
  }
  return -1;
}

int32_t TrigGetHitVarIsFloat(int32_t index) {
  // An index outside the table, including the -1 of a failed lookup, counts as not float instead
  // of reading beyond the array.
  if (index < 0 || index >= static_cast<int32_t>(sizeof kGetHitVars / sizeof kGetHitVars[0])) return 0;
  return kGetHitVars[index].isFloat ? 1 : 0;
}

// Compiles one trigger at text and returns how many tokens were written, or 0 on failure. There is
// at least one token on success, so the two cannot be confused. end is set only on success and
// points to the first character that was not used.
int32_t TrigCompile(const char* text, CompileContext* ctx, ExprToken* values, uint8_t* types, int32_t room,
                    const char** end) {
  UTIL_ASSERT(end != nullptr);
  Build b;
  TrigNode* node = &b.node;
  const char* word = text;
  const char* wordEnd = ReadWord(word);
  const char* nameAt = ReadRedirect(word, wordEnd, &b, ctx);
  if (!nameAt) return 0;
  // A different pointer means a redirection was consumed, so the word to look up is now the one
  // after the comma.
  if (nameAt != word) {
    word = nameAt;
    wordEnd = ReadWord(word);
  }
  std::string lower = LowerCopy(word, wordEnd);
  const char* suffix = nullptr;
  const TrigDef* def = lower.empty() ? nullptr : FindTrigger(lower, &suffix, word);
  if (!def) {
    CompileErrSetF(ctx, "Invalid trigger: %s", std::string(word, wordEnd).c_str());
    return 0;
  }
  node->code = def->code;
  node->extra = def->extra;
  const char* p = ExprSkipBlanks(wordEnd);

  // Argument tokens go straight into the buffer; the trigger token follows.
  int32_t argTokens = 0;
  if (def->form == Form::OptCall) {
    // Clears the alternative code copied from the table, then picks by syntax: "numhelper" keeps
    // kTrigNumHelper, while "numhelper(10)" switches to kTrigNumHelperId and reads its argument
    // below.
    node->extra = 0;
    if (*p == '(') node->code = def->extra;
  }
  if ((def->form == Form::OptCall && node->code != def->code) || def->form == Form::Func) {
    if (*p != '(' || room < 1) return 0;
    // Indexed by the argument count, so the arity of a function trigger must stay between 0 and 3.
    // A function with more arguments needs another entry here.
    static const char* const kLists[] = {"", "n:)", "nn:)", "nnn:)"};
    int32_t want = ArgCount(node->code);
    const char* stop = nullptr;
    // One slot is held back with room - 1 for the trigger token that follows the arguments.
    int32_t got = ParamListTokens(p + 1, kLists[want], ctx, &stop, values, types, &argTokens, room - 1);
    if (got != want || *stop != ')') {
      // Tokens may have been written before the list failed, so their nodes are released here.
      // Forms with arguments have no other failure exit until the node allocation, which does the
      // same; a new exit in between would have to do it as well.
      FreeArgNodes(values, types, argTokens);
      return 0;
    }
    p = stop + 1;
  }

  switch (def->form) {
    case Form::WinLose: {
      // What remains after the prefix picks the kind of result: "win" gives -1, "winko" gives 1
      // and "wintime" gives 3. Only the first two letters are compared, and any other ending is an
      // error.
      std::string rest = LowerCopy(suffix, wordEnd);
      if (rest.empty()) {
        node->extra = -1;
      } else if (rest.compare(0, 2, "ko") == 0) {
        node->extra = 1;
      } else if (rest.compare(0, 2, "ti") == 0) {
        node->extra = 3;
      } else {
        CompileErrSetF(ctx, def->code == kTrigWin ? "Invalid win trigger: %s" : "Invalid lose trigger: %s",
                       std::string(word, wordEnd).c_str());
        return 0;
      }
      break;
    }
    case Form::Proj: {
      // Digits glued to the name are the projectile number: "projhit12 = 1, < 5" gives extra 12
      // and outcome 1, and leaves "< 5" for the comparison below. Without digits extra is 0.
      node->extra = ExprIsDigit(*suffix) ? ExprReadInt(suffix, nullptr) : 0;
      const char* after = SkipPastEquals(p, nullptr);
      if (!after) return 0;
      p = ReadSmallNumber(after, &node->outcome);
      if (!p) return 0;
      break;
    }
    case Form::ElemOrDivisor: {
      const char* after = SkipPastEquals(p, nullptr);
      if (!after) return 0;
      int32_t n = 0;
      p = ReadSmallNumber(after, &n);
      if (!p) return 0;
      if (def->code == kTrigAnimElem) {
        if (n == 0) {
          CompileErrSet(ctx, "Anim must be > 0");
          return 0;
        }
        // Elements are written from 1 but stored from 0, so "animelem = 3" stores 2. That is why 0
        // is refused above.
        node->extra = n - 1;
      } else {
        // A divisor of zero is refused at compile time, so the node never carries one.
        if (n == 0) return 0;
        node->extra = n;
      }
      break;
    }
    case Form::Component:
      // Reads the axis letter after the name, as in "vel y", which gives selector 1. Values of
      // this form are floats.
      switch (StrLowerChar(*p)) {
        case 'x': node->selector = 0; break;
        case 'y': node->selector = 1; break;
        case 'z': node->selector = 2; break;
        default: return 0;
      }
      ++p;
      node->isFloat = 1;
      break;
    case Form::ParenName:
      p = ReadParenName(p, def, word, wordEnd, text, &b, ctx);
      if (!p) return 0;
      break;
    case Form::FloatConst:
      node->isFloat = 1;
      break;
    case Form::Func:
      node->isFloat = IsFloatFunc(node->code) ? 1 : 0;
      break;
    default:
      break;
  }

  p = ExprSkipBlanks(p);
  // Handles the comparison that belongs to the trigger itself. It comes after the first switch
  // because the animelem, timemod and projectile forms must have read their own number and comma
  // before it.
  switch (def->form) {
    case Form::Command:
    case Form::Name:
    case Form::StateType:
    case Form::MoveType:
    case Form::HitDefAttr:
    case Form::TeamMode:
      p = ReadKeyword(p, def, text, &b, ctx);
      if (!p) return 0;
      break;
    case Form::ElemOrDivisor:
    case Form::Proj: {
      const char* after = nullptr;
      // On failure the parser leaves the node and p alone, so text such as "&& ctrl" after
      // "animelem = 3" stays available to the caller.
      if (TrigCompareParse(p, node, &after)) {
        p = after;
      } else if (def->code == kTrigTimeMod) {
        return 0;
      } else {
        // With no comparison given, the closed interval from 0 to 0 is used, which only the value
        // 0 satisfies. timemod has no such default and fails above.
        node->comparison = kCmpIntervalCC;
        node->selector = 0;
        node->second = 0;
      }
      break;
    }
    default:
      break;
  }

  // The room check covers the arguments plus this last token, and it also catches a buffer with no
  // room at all for triggers without arguments.
  TrigNode* made = argTokens + 1 <= room ? static_cast<TrigNode*>(UtilCalloc(1, sizeof(TrigNode))) : nullptr;
  if (!made) {
    FreeArgNodes(values, types, argTokens);
    return 0;
  }
  *made = *node;
  *node = TrigNode{};  // ownership moved
  // The token is the node's address, and the tag written beside it is what lets FreeArgNodes
  // recognise it. The two must be set together.
  values[argTokens] = static_cast<ExprToken>(reinterpret_cast<uintptr_t>(made));
  types[argTokens] = kExprTagTrig;
  *end = p;
  return argTokens + 1;
}

// Looks up the label that starts at text and ends at the next quote or, failing that, at the end
// of the string. On success end points at that stopping character, not past it, so the caller can
// check for the quote itself.
int TrigCmdLabelFind(const char* text, TrigNode* node, CompileContext* ctx, const char** end) {
  const char* close = std::strchr(text, '"');
  int32_t length = close ? static_cast<int32_t>(close - text) : static_cast<int32_t>(std::strlen(text));
  int32_t number = CmdListFindLabel(ctx->commands, text, length);
  if (number < 0) {
    std::string label(text, static_cast<size_t>(length));
    CompileErrSetF(ctx, "Undefined command label: \"%s\".\nIf not misspelling in CNS, check CMD", label.c_str());
    return 0;
  }
  UTIL_ASSERT(number < kCmdNumberMax);
  node->selector = number;
  *end = text + length;
  return 1;
}

namespace {

// The node's isFloat flag chooses the reader and the output; the other output keeps its previous
// value. Null means that no characters were consumed.
const char* ReadOperand(const char* p, const TrigNode* node, int32_t* i, float* f) {
  const char* after = p;
  if (node->isFloat) {
    *f = ExprReadFloat(p, &after);
  } else {
    *i = ExprReadInt(p, &after);
  }
  return after == p ? nullptr : after;
}

const char* ScanToNumber(const char* p) {
  while (*p && !ExprIsDigit(*p) && *p != '-') ++p;
  return *p ? p : nullptr;
}

}  // namespace

// Reads the comparison after a trigger's own number. A bare number means equality, so "4" equals
// "= 4". In "= [2,5)" the bracket is remembered as the opening, 2 and 5 become the bounds, and the
// pair of brackets selects kCmpIntervalCO, closed below and open above. Returns 0 when nothing
// fits.
int TrigCompareParse(const char* text, TrigNode* node, const char** end) {
  const char* p = ExprSkipBlanks(text);
  if (!*p) return 0;
  int32_t comparison;
  char opening = 0;
  const char* number;
  if (ExprIsDigit(*p) || *p == '-') {
    comparison = kCmpEq;
    number = p;
  } else {
    char c = p[0];
    if (c == '!' && p[1] == '=') {
      comparison = kCmpNe;
    } else if (c == '=') {
      comparison = kCmpEq;
    } else if (c == '>') {
      comparison = p[1] == '=' ? kCmpGe : kCmpGt;
    } else if (c == '<') {
      comparison = p[1] == '=' ? kCmpLe : kCmpLt;
    } else {
      return 0;
    }
    const char* q = p;
    while (*q && !ExprIsDigit(*q) && *q != '-') {
      // Brackets matter only after '='. If several stand before the number, the last one is kept.
      if (c == '=' && (*q == '(' || *q == '[')) opening = *q;
      ++q;
    }
    if (!*q) return 0;
    number = q;
  }
  int32_t a = 0, b = 0;
  float fa = 0.0f, fb = 0.0f;
  const char* after = ReadOperand(number, node, &a, &fa);
  if (!after) return 0;
  if (opening) {
    const char* comma = std::strchr(after, ',');
    if (!comma) return 0;
    const char* second = ScanToNumber(comma + 1);
    if (!second) return 0;
    after = ReadOperand(second, node, &b, &fb);
    // A bound must be followed somewhere by a closing bracket, which decides whether the upper end
    // is included.
    if (!after) return 0;
    while (*after && *after != ')' && *after != ']') ++after;
    if (!*after) return 0;
    bool closed = *after == ']';
    comparison = opening == '[' ? (closed ? kCmpIntervalCC : kCmpIntervalCO)
                                : (closed ? kCmpIntervalOC : kCmpIntervalOO);
    ++after;
  }
  // The node is written only after everything has been read, which TrigCompile depends on when it
  // falls back to its default interval. Both number pairs are stored; the pair that was not read
  // is zero.
  node->comparison = comparison;
  node->selector = a;
  node->second = b;
  node->firstF = fa;
  node->secondF = fb;
  *end = after;
  return 1;
}

// Releases the node together with the text and redirection argument it owns. Null is accepted.
void TrigNodeFree(TrigNode* node) {
  if (!node) return;
  UtilFree(node->text);
  ExprFree(&node->redirectArg);
  UtilFree(node);
}

// Makes an independent copy that must be released with its own TrigNodeFree. Returns 0 and leaves
// out alone if the node cannot be allocated, while running out of memory for the text is treated
// as fatal.
int TrigNodeClone(TrigNode** out, const TrigNode* node) {
  TrigNode* clone = static_cast<TrigNode*>(UtilCalloc(1, sizeof(TrigNode)));
  if (!clone) return 0;
  *clone = *node;
  // The plain struct copy duplicated the owning pointers. They are cleared before the deep copies
  // so that the clone and the source never share, and later free, the same memory.
  clone->redirectArg = CompiledExpr{};
  clone->text = nullptr;
  ExprCopy(&clone->redirectArg, &node->redirectArg);
  if (node->text) {
    size_t n = std::strlen(node->text);
    clone->text = static_cast<char*>(UtilCalloc(n + 1, 1));
    if (!clone->text) {
      UtilErrorTextSet("Alloc error");
      ErrFatal();
    }
    std::memcpy(clone->text, node->text, n);
  }
  *out = clone;
  return 1;
}
