// Trigger evaluation: the value of one trigger token for the player whose
// state runs, the argument pops, and the controller trigger test.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/char-consts.h"
#include "game/cmd-buf.h"
#include "game/common.h"
#include "game/explod.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/helper.h"
#include "game/match.h"
#include "game/p-ai.h"
#include "game/p-info.h"
#include "game/p-make.h"
#include "game/proj-list.h"
#include "game/st-trig.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/timer.h"
#include "lib/util.h"

namespace {

constexpr int32_t kStateTypeAir = 3, kStateTypeLie = 4;
constexpr int32_t kMoveAttack = 1;
constexpr int32_t kContactGuarded = 1, kContactHit = 2, kContactReversed = 4;
// These codes and the move contact codes above are separate sets. They agree on 1 and 2, but the
// third is 3 here and 4 there, so a projContactKind value must not be tested against the kContact
// names.
constexpr int32_t kProjContactGuarded = 1, kProjContactHit = 2, kProjContactCancelled = 3;
// Splits a HitDef attribute in two: the low three bits are one part and everything above them the
// other. The hitdefattr trigger asks for an overlap in both.
constexpr int32_t kHitAttrStateBits = 0x007;

// The expression stack carries a float as its raw bits in an int32_t. A cast would convert the
// value instead: the bits 0x3F800000 must come back as 1.0, not as 1065353216.0. The memcpy does
// this without breaking the aliasing rules.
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

// 32-bit wrap-around, as the expression operators do.
inline int32_t Sub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// The unsigned addition makes INT32_MAX + 1 wrap to INT32_MIN instead of being signed overflow,
// which is undefined.
inline int32_t Inc(int32_t a) { return static_cast<int32_t>(static_cast<uint32_t>(a) + 1u); }

inline void PushInt(int32_t v) { ExprStackPush(v, kExprTagInt); }
inline void PushBool(bool v) { ExprStackPush(v ? 1 : 0, kExprTagInt); }
inline void PushFloat(float v) { ExprStackPush(FloatToBits(v), kExprTagFloat); }
// The tag carries the meaning, not the 0 beside it. A reader that looks at the value alone would
// take a failed trigger for a real zero.
inline void PushShort() { ExprStackPush(0, kExprTagShort); }

// Keeps the stack balanced when a trigger gives up before its own code has popped its arguments.
// Without it the leftovers would be taken as operands by the rest of the expression.
void Discard(int32_t count) {
  int32_t value;
  for (int32_t i = 0; i < count; ++i) ExprStackPop(&value);
}

// An int argument: 1 int, 2 float (truncated), 3 short-circuit (0).
int PopIntRaw(int32_t* out) {
  int32_t value = 0;
  const int32_t tag = ExprStackPop(&value);
  if (tag == kExprTagShort) {
    *out = 0;
    return 3;
  }
  if (tag == kExprTagFloat) {
    *out = UtilFloatToInt(BitsToFloat(value));
    // The separate result for a float lets each caller word its own truncation warning, since this
    // function does not know which player to name.
    return 2;
  }
  *out = value;
  return 1;
}

// One trigger evaluation: the evaluating player and the player the trigger
// reads (itself, or the one its redirection names).
struct Eval {
  PlayerRec* player;
  PlayerRec* target;
  // Set when the target is a different player, not merely when a redirection was written. It
  // selects the form of the warnings and keeps redirected command tests out of the AI's list.
  bool redirected;

  void Warn(const char* message) const {
    if (redirected) {
      WarnRedirected(target, player, message);
    } else {
      WarnPlayer(player, message);
    }
  }
  // An int argument; false when it is the short-circuit value.
  bool PopInt(int32_t* out) const {
    const int kind = PopIntRaw(out);
    if (kind == 2) Warn("trigger arg truncated to int");
    return kind != 3;
  }
  // An int argument becomes a float without a warning, so the short-circuit result is the one
  // outcome that needs a test here.
  bool PopFloat(float* out) const { return ExprStackPopFloat(player, out) != 3; }
};

// ---- Redirection ----

// The redirect argument: most are a folded constant, read without an
// evaluation; the rest are int expressions with the truncation warning.
int32_t RedirectArg(PlayerRec* p, const TrigNode* node) {
  const CompiledExpr& arg = node->redirectArg;
  // A constant with a float tag fails this test and goes through the evaluation below, where it is
  // turned into an int.
  if (!arg.values && arg.constTag == kExprTagInt) return arg.constValue;
  return ExprEvalInt(p, &arg, 1);
}

// The player a redirection names, or null after its warning (always the
// evaluating player's).
PlayerRec* Redirect(PlayerRec* p, const TrigNode* node) {
  switch (node->redirect) {
    case kRedirParent: {
      PlayerRec* t = HelperGetParent(p);
      if (!t) WarnPlayer(p, "has no parent");
      return t;
    }
    case kRedirRoot: {
      PlayerRec* t = HelperGetRoot(p);
      if (!t) WarnPlayer(p, "has no root");
      return t;
    }
    case kRedirHelper: {
      int32_t id = RedirectArg(p, node);
      // An illegal ID is clamped and the lookup still runs: helper(-5) warns, then searches as
      // helper(0), and warns a second time if that finds nobody. The other redirections with an
      // argument follow the same pattern.
      if (id < 0) {
        WarnPlayer(p, "Illegal helper ID in retargeted trigger");
        id = 0;
      }
      PlayerRec* t = HelperFind(p, id);
      if (!t) WarnPlayerF(p, "has no helper %i", {FmtArg::Int(id)});
      return t;
    }
    case kRedirTarget: {
      int32_t id = RedirectArg(p, node);
      // Unlike the other redirections, -1 is legal here and stands for no particular hit ID. That
      // is why the clamp goes to -1 and why the failure message for it leaves out the number.
      if (id < -1) {
        WarnPlayer(p, "Illegal target ID in retargeted trigger");
        id = -1;
      }
      const TargetEntry* entry = PlayerTargetFind(p->targets, id);
      if (entry) return entry->target;
      if (id == -1) {
        WarnPlayer(p, "has no target");
      } else {
        WarnPlayerF(p, "has no target with hit ID %i", {FmtArg::Int(id)});
      }
      return nullptr;
    }
    case kRedirPartner:
    case kRedirEnemy:
    case kRedirEnemyNear: {
      int32_t n = RedirectArg(p, node);
      // Indexes both message tables and picks the lookup below. It relies on the partner, enemy
      // and near enemy constants being consecutive and in this order, so reordering the enum would
      // mix up messages and searches.
      const int kind = node->redirect - kRedirPartner;
      static const char* const kIllegal[] = {"Illegal partner number in retargeted trigger",
                                             "Illegal enemy number in retargeted trigger",
                                             "Illegal near enemy number in retargeted trigger"};
      static const char* const kNone[] = {"has no %i-th partner", "has no %i-th enemy", "has no %i-th nearest enemy"};
      if (n < 0) {
        WarnPlayer(p, kIllegal[kind]);
        n = 0;
      }
      PlayerRec* t = kind == 0 ? PlayerPartnerGet(p, n) : kind == 1 ? PlayerEnemyGet(p, n) : PlayerEnemyNearGet(p, n);
      if (!t) WarnPlayerF(p, kNone[kind], {FmtArg::Int(n)});
      return t;
    }
    case kRedirPlayerId: {
      int32_t id = RedirectArg(p, node);
      if (id < 0) {
        WarnPlayer(p, "Illegal player number in retargeted trigger");
        id = 0;
      }
      PlayerRec* t = PlayerFindById(id);
      if (!t) WarnPlayerF(p, "tried to access non-existent player with ID %i", {FmtArg::Int(id)});
      return t;
    }
    // With no redirection the evaluating player is its own target.
    default:
      return p;
  }
}

// ---- Fellow players of the target (unset under the "m" gametype) ----

bool FellowsKept() { return gGame->gameTypeRule != 1; }

// Slot numbers start at 1, and a player that is present but not enabled counts as absent. The
// range test has to come before the array read because callers pass computed slots.
PlayerRec* SlotPlayer(int32_t slot) {
  if (slot < 1 || slot >= kPlayerSlotMax) return nullptr;
  PlayerRec* q = gGame->slots[slot];
  return q && q->enabled ? q : nullptr;
}

// P2: the nearest enemy.
PlayerRec* FellowP2(const PlayerRec* t) { return FellowsKept() ? t->nearestEnemy : nullptr; }

// P3: the partner by slot (a helper's is its root's).
PlayerRec* FellowP3(PlayerRec* t) {
  if (!FellowsKept()) return nullptr;
  if (t->isHelper) {
    PlayerRec* root = HelperGetRoot(t);
    if (!root) {
      // A helper without a root falls back on its team side: side 1 tries slot 1 and then slot 3,
      // side 2 tries slot 2 and then slot 4.
      if (t->teamSide != 1 && t->teamSide != 2) return nullptr;
      PlayerRec* leader = SlotPlayer(t->teamSide);
      return leader ? leader : SlotPlayer(t->teamSide + 2);
    }
    t = root;
  }
  if (t->slot < 1 || t->slot > 4) return nullptr;
  // Partners sit two slots apart and wrap within 1 to 4: slot 1 gives 3, slot 2 gives 4, and slot
  // 3 gives 5, which wraps to 1.
  const int32_t s = t->slot + 2;
  return SlotPlayer(s > 4 ? s - 4 : s);
}

// P4: the other enemy of the two enemy slots.
PlayerRec* FellowP4(const PlayerRec* t) {
  if (!FellowsKept()) return nullptr;
  int32_t first, second;
  // Odd slots belong to side 1 and even slots to side 2, so the enemies of side 1 are in slots 2
  // and 4.
  if (t->teamSide == 1) {
    first = 2, second = 4;
  } else if (t->teamSide == 2) {
    first = 1, second = 3;
  } else {
    return nullptr;
  }
  PlayerRec* p2 = t->nearestEnemy;
  PlayerRec* a = SlotPlayer(first);
  PlayerRec* b = SlotPlayer(second);
  // With both enemies enabled, P4 is whichever one is not P2. If the nearest enemy is neither of
  // them, for example a helper, the one farther away in x is taken, and a tie goes to the first
  // slot.
  if (a && b) {
    if (p2 == a) return b;
    if (p2 == b) return a;
    const int64_t da = std::llabs(PlayerDistX(t, a)), db = std::llabs(PlayerDistX(t, b));
    return db > da ? b : a;
  }
  if (!p2) return nullptr;
  // Reads the slot directly instead of through SlotPlayer, so P2 is still matched to its slot when
  // that slot's player is disabled. A P2 that is a helper is matched through its root.
  const PlayerRec* firstHeld = gGame->slots[first];
  const bool p2IsFirst = firstHeld && (p2 == firstHeld || (p2->isHelper && p2->root == firstHeld));
  // Gives the slot P2 does not belong to, which may be empty. For side 1 with nobody but slot 2
  // enabled and P2 in it, the answer is slot 4's null, not P2 again.
  return p2IsFirst ? b : a;
}

// ---- Values ----

// The node's built-in comparison of v with its int operands.
bool Compare(const TrigNode* n, int32_t v) {
  // The simple comparisons use the selector alone, the intervals both operands as lower and upper
  // bound. With operands 2 and 5 the half-open form CO accepts 2 to 4 and rejects 5. Other
  // triggers read the selector as a component or an item number, so its meaning depends on the
  // node's code.
  const int32_t a = n->selector, b = n->second;
  switch (n->comparison) {
    case kCmpEq: return v == a;
    case kCmpNe: return v != a;
    case kCmpGt: return v > a;
    case kCmpGe: return v >= a;
    case kCmpLt: return v < a;
    case kCmpLe: return v <= a;
    case kCmpIntervalCC: return a <= v && v <= b;
    case kCmpIntervalCO: return a <= v && v < b;
    case kCmpIntervalOC: return a < v && v <= b;
    case kCmpIntervalOO: return a < v && v < b;
    default: return false;
  }
}

// The target's animation player while it plays a valid action, else null.
AnimPlayer* PlayingAnim(const PlayerRec* t) { return t->anim && AnimPlayerAction(t->anim) ? t->anim : nullptr; }

// Time since element index (0-based) of the current action started; false
// for an index outside the action.
bool ElemTime(AnimPlayer* anim, int32_t index, int32_t* out) {
  if (index < 0) return false;
  // An element that starts later than the current time gives a negative result: at time 5, a start
  // of 8 yields -3. A negative start, by contrast, marks an index that is not in the action.
  const int32_t start = AnimPlayerElemStart(anim, index);
  if (start < 0) return false;
  *out = Sub(anim->time, start);
  return true;
}

void PushComponent(int32_t selector, float x, float y, float z) { PushFloat(selector == 0 ? x : selector == 1 ? y : z); }

// Distance triggers from the target to another player: x along the
// target's facing, y and z as the other's position minus the target's.
void PushDistTo(int32_t selector, const PlayerRec* t, const PlayerRec* other, bool body) {
  // A missing player must not read as distance 0, which would look like touching, so the
  // short-circuit value is pushed.
  if (!other) return PushShort();
  const int32_t dx = body ? PlayerBodyDistX(t, other) : PlayerDistX(t, other);
  PushComponent(selector, static_cast<float>(dx), other->pos[1] - t->pos[1], other->pos[2] - t->pos[2]);
}

// frontedgedist, backedgedist and their body forms.
int32_t EdgeDist(PlayerRec* t, int32_t code, bool body) {
  // Has to run before the edge fields are read below, as it brings them up to date for this
  // player.
  PlayerScreenEdgesUpdate(t);
  const float f = static_cast<float>(t->facing);
  float k = 0.0f;
  if (body) {
    // The body forms add the edge width plus 1 in the air or 2 when lying down. The sum is made in
    // 64 bits, so a huge width cannot overflow it.
    const int32_t lift = t->stateType == kStateTypeAir ? 1 : t->stateType == kStateTypeLie ? 2 : 0;
    const int32_t extension = code == kTrigFrontEdgeDist ? t->widthEdgeFront : t->widthEdgeBack;
    k = static_cast<float>(int64_t{lift} + extension);
  }
  const float left = static_cast<float>(t->screenEdgeLeft), right = static_cast<float>(t->screenEdgeRight);
  if (code == kTrigFrontEdgeDist) {
    // The front edge is the one the player faces. Facing right at x 100 with the right edge at 160
    // gives (100 - 160) * -1 = 60, and a body extension of 15 shortens that to 45. A point past
    // the edge gives a negative distance.
    const float edge = t->facing == 1 ? right : left;
    return UtilFloatToInt((t->pos[0] + f * k - edge) * -f);
  }
  // The back edge mirrors this: facing right at x 100 with the left edge at 0 gives 100, or 85
  // with a body extension of 15, as the extension now points away from the facing.
  const float edge = t->facing == 1 ? left : right;
  return UtilFloatToInt((t->pos[0] - f * k - edge) * f);
}

bool NameIs(const char* name, const char* text) { return name && text && StrEqualNoCase(name, text); }

// Team sides count from 1 but the team arrays from 0. A side with two or more entries reports 3
// whatever the current entry's own mode is, and a player on neither side reports -1.
int32_t TeamModeOf(const PlayerRec* t) {
  if (t->teamSide != 1 && t->teamSide != 2) return -1;
  const int32_t side = t->teamSide - 1;
  return gGame->team[side].entryCount >= 2 ? 3 : gGame->currentEntry[side].mode;
}

// A kind of -1 accepts any round result, even 0, which leaves the decision to the callers' test of
// roundWinner.
bool RoundKindMatches(int32_t kind) { return kind == -1 || gGame->roundResult == kind; }

void PushGetHitVar(const Eval& e, int32_t item) {
  const GetHitVars& g = e.target->getHit;
  // The case numbers must match the item numbers stored in the node's selector. Inserting or
  // reordering a case here alone would make existing triggers read another field.
  switch (item) {
    case 0: return PushInt(g.xVelAdd);
    case 1: return PushInt(g.yVelAdd);
    case 2: return PushInt(g.type);
    case 3: return PushInt(g.animType);
    case 4: return PushInt(g.airType);
    case 5: return PushInt(g.groundType);
    case 6: return PushInt(g.damage);
    case 7: return PushInt(g.hitCount);
    case 8: return PushInt(g.fallCount);
    case 9: return PushInt(g.hitShakeTime);
    case 10: return PushInt(g.hitTime);
    case 11: return PushInt(g.slideTime);
    case 12: return PushInt(g.ctrlTime);
    case 13: return PushInt(g.recoverTime);
    case 14: return PushFloat(g.xOff);
    case 15: return PushFloat(g.yOff);
    case 16: return PushFloat(g.zOff);
    // The stored x velocity is pushed as it is, while the hitvel trigger multiplies the same field
    // by the facing. The two differ in sign for a player facing left.
    case 17: return PushFloat(g.xVel);
    case 18: return PushFloat(g.yVel);
    case 19: return PushFloat(g.yAccel);
    case 20: return PushInt(g.chainId);
    case 21: return PushInt(g.guarded);
    case 22: return PushBool(g.isBound != 0);
    case 23: return PushInt(g.fall);
    case 24: return PushInt(g.fallDamage);
    case 25: return PushFloat(g.fallXVel);
    case 26: return PushFloat(g.fallYVel);
    case 27: return PushInt(g.fallRecover);
    case 28: return PushInt(g.fallTime);
    case 29: return PushInt(g.fallRecoverTime);
    case 30: return PushInt(g.fallKill);
    case 31: return PushInt(g.fallShake.time);
    case 32: return PushInt(g.fallShake.dir);
    // The amplitude is kept as a float but reported as an int, unlike the frequency and phase
    // after it.
    case 33: return PushInt(UtilFloatToInt(g.fallShake.ampl));
    case 34: return PushFloat(g.fallShake.freq);
    case 35: return PushFloat(g.fallShake.phase);
    default:
      e.Warn("Illegal gethitvar - programmer's fault");
      return PushShort();
  }
}

// The last projectile contact of the kind a trigger code asks for.
bool ProjKindIs(int32_t code, int32_t kind) {
  switch (code) {
    case kTrigProjHit:
    case kTrigProjHitTime: return kind == kProjContactHit;
    case kTrigProjGuarded:
    case kTrigProjGuardedTime: return kind == kProjContactGuarded;
    case kTrigProjCancelTime: return kind == kProjContactCancelled;
    // Covers projcontact and its time form, which accept a hit or a guard but not a cancel.
    default: return kind == kProjContactHit || kind == kProjContactGuarded;
  }
}

void PushVariable(const Eval& e, int32_t code) {
  int32_t i = 0;
  // The index is popped before anything is checked, so a bad index leaves the stack balanced. Each
  // failing branch breaks out to the shared push of the short-circuit value at the end.
  if (!e.PopInt(&i)) return PushShort();
  PlayerRec* t = e.target;
  switch (code) {
    case kTrigVar:
      if (i >= 0 && i < kVarCount) return PushInt(t->var[i]);
      e.Warn("var index out of range");
      break;
    case kTrigFVar:
      if (i >= 0 && i < kFVarCount) return PushFloat(t->fvar[i]);
      e.Warn("fvar index out of range");
      break;
    case kTrigSysVar:
      if (i >= 0 && i < kSysVarCount) return PushInt(t->sysVar[i]);
      e.Warn("sysvar index out of range");
      break;
    default:
      if (i >= 0 && i < kSysVarCount) return PushFloat(t->sysFVar[i]);
      e.Warn("sysfvar index out of range");
      break;
  }
  PushShort();
}

// The float functions of one argument.
void PushMath(const Eval& e, int32_t code) {
  float x = 0.0f;
  if (!e.PopFloat(&x)) return PushShort();
  switch (code) {
    case kTrigSin: return PushFloat(std::sin(x));
    case kTrigCos: return PushFloat(std::cos(x));
    case kTrigTan: return PushFloat(std::tan(x));
    case kTrigAtan: return PushFloat(std::atan(x));
    case kTrigExp: return PushFloat(std::exp(x));
    case kTrigAsin:
      // The range is written as what is accepted, so a NaN fails both comparisons and ends in the
      // warning instead of reaching asin. The acos and ln tests work the same way.
      if (x >= -1.0f && x <= 1.0f) return PushFloat(std::asin(x));
      e.Warn("asin argument out of range");
      return PushShort();
    case kTrigAcos:
      if (x >= -1.0f && x <= 1.0f) return PushFloat(std::acos(x));
      e.Warn("acos argument out of range");
      return PushShort();
    default:  // ln
      if (x > 0.0f) return PushFloat(std::log(x));
      e.Warn("took ln of a non-positive number");
      return PushShort();
  }
}

void PushLog(const Eval& e) {
  float v = 0.0f, b = 0.0f;
  // The last argument is on top, so the value comes off before the base: log(2, 8) pops 8, then 2,
  // and gives 3. Both are popped before either is judged, or a short-circuited first one would
  // leave the other behind.
  const bool haveV = e.PopFloat(&v);
  const bool haveB = e.PopFloat(&b);
  if (!haveV || !haveB) return PushShort();
  // A base of 1 is refused because its logarithm is 0 and would be the divisor.
  if (b > 0.0f && b != 1.0f && v > 0.0f) {
    return PushFloat(static_cast<float>(std::log(static_cast<double>(v)) / std::log(static_cast<double>(b))));
  }
  e.Warn("took log with non-positive base or argument.");
  PushShort();
}

// ifelse, abs, floor and ceil keep or choose the popped values' own tags.
void PushIfElse() {
  // The arguments come off in reverse: the else value, the then value, and last the condition. All
  // three have already been evaluated, so this chooses a result but does not skip any work.
  int32_t b = 0, a = 0, c = 0;
  const int32_t bTag = ExprStackPop(&b);
  const int32_t aTag = ExprStackPop(&a);
  const int32_t cTag = ExprStackPop(&c);
  // A short-circuited condition selects the else value. The chosen value keeps its own tag, so
  // ifelse(0, 1, 2.5) yields the float 2.5, and a chosen short-circuit value passes on as one.
  if (cTag != kExprTagShort && c != 0) return ExprStackPush(a, aTag);
  ExprStackPush(b, bTag);
}

void PushRounded(int32_t code) {
  int32_t v = 0;
  const int32_t tag = ExprStackPop(&v);
  if (tag == kExprTagShort) return PushShort();
  if (tag != kExprTagFloat) {
    // Negating through Sub leaves INT32_MIN unchanged instead of overflowing. An int given to
    // floor or ceil needs no work.
    if (code == kTrigAbs && v < 0) v = Sub(0, v);
    return PushInt(v);
  }
  const float f = BitsToFloat(v);
  if (code == kTrigAbs) return PushFloat(std::fabs(f));
  // Rounding has to come before the conversion, which truncates toward zero: floor of -1.5 must
  // give -2, not -1. Abs of a float stays a float, while floor and ceil return ints.
  PushInt(UtilFloatToInt(code == kTrigFloor ? std::floor(f) : std::ceil(f)));
}

// A function trigger of one int argument.
void PushIntFunc(const Eval& e, int32_t code) {
  int32_t arg = 0;
  if (!e.PopInt(&arg)) return PushShort();
  PlayerRec* t = e.target;
  switch (code) {
    case kTrigAnimElemTime: {
      AnimPlayer* anim = PlayingAnim(t);
      int32_t v = 0;
      // Authors count elements from 1 and ElemTime from 0, so an argument of 1 asks for index 0
      // and anything lower is refused.
      if (!anim || arg < 1 || !ElemTime(anim, arg - 1, &v)) return PushShort();
      return PushInt(v);
    }
    case kTrigAnimElemNo: {
      AnimPlayer* anim = PlayingAnim(t);
      const int32_t n = anim ? AnimPlayerElemNoAt(anim, arg) : -1;
      return n == -1 ? PushShort() : PushInt(n);
    }
    case kTrigAnimExist: return PushBool(t->anim && t->anim->animSet && PlayerAnimExist(t, arg));
    case kTrigSelfAnimExist: return PushBool(t->anim && t->charData && PlayerSelfAnimExist(t, arg));
    case kTrigPlayerIdExist: return PushBool(PlayerFindById(arg) != nullptr);
    case kTrigIsHelperId: return PushBool(t->isHelper && t->helperId == arg);
    // The plain numhelper trigger makes this call with 0, so numhelper(0) gives the same count.
    case kTrigNumHelperId: return PushInt(HelperCount(t, arg));
    case kTrigProjHitTime:
    case kTrigProjGuardedTime:
    case kTrigProjContactTime:
    case kTrigProjCancelTime:
      if (arg < 0) {
        e.Warn("Negative projectile ID specified.");
        arg = 0;
      }
      // An ID of 0 matches a contact by any projectile, which is also what a negative ID becomes
      // after its warning. Without a match the answer is -1, to set it apart from a contact time
      // of 0.
      if (ProjKindIs(code, t->projContactKind) && (arg == 0 || t->projContactId == arg)) {
        return PushInt(t->projContactTime);
      }
      return PushInt(-1);
    case kTrigNumProjId:
      if (arg < 0) {
        e.Warn("Negative projID specified.");
        arg = 0;
      }
      return PushInt(ProjListCountId(t->projList, arg));
    case kTrigNumExplodId:
      if (arg < -1) {
        e.Warn("illegal explod ID for numexplod");
        arg = -1;
      }
      return PushInt(ExplodCountById(gGame->explods, t->id, arg));
    default:  // numtarget(id)
      if (arg < -1) {
        e.Warn("illegal target ID for numtarget");
        arg = -1;
      }
      return PushInt(PlayerTargetCount(t->targets, arg));
  }
}

// projhit, projguarded, projcontact: with a match the contact time goes
// through the comparison; asking for the outcome 0 inverts the answer.
bool ProjContactHolds(const PlayerRec* t, const TrigNode* node) {
  const bool match = ProjKindIs(node->code, t->projContactKind) && (node->extra == 0 || t->projContactId == node->extra);
  // Without a matching contact the comparison is not run: asking for outcome 0 is true and asking
  // for another outcome is false, whatever times the node names.
  if (!match) return node->outcome == 0;
  const bool holds = Compare(node, t->projContactTime);
  return node->outcome == 0 ? !holds : holds;
}

// The attribute lets Fetch end without a value after its default case. It holds only as long as
// ErrFatal does not return.
[[noreturn]] void MissingCode(int32_t code) {
  ErrGameTextSetF("Missing trigger code %i", code);
  ErrFatal();
}

// Each case leaves exactly one value on the stack, after popping its own arguments if it has any.
// A new case must do the same, or the operands of the surrounding expression shift.
void Fetch(Eval& e, const TrigNode* node) {
  PlayerRec* t = e.target;
  const int32_t code = node->code;
  switch (code) {
    case kTrigTime: return PushInt(t->stateTime);
    case kTrigAnimTime: {
      AnimPlayer* anim = PlayingAnim(t);
      // Counts up toward the action's time: at time 7 of an action of 10 it gives -3, and it
      // reaches 0 at the end.
      return anim ? PushInt(Sub(anim->time, AnimPlayerActionTime(anim))) : PushShort();
    }
    case kTrigAnimElem: {
      AnimPlayer* anim = PlayingAnim(t);
      int32_t v = 0;
      // The index in the node is already 0-based here, unlike the argument of animelemtime.
      if (!anim || !ElemTime(anim, node->extra, &v)) return PushShort();
      return PushBool(Compare(node, v));
    }
    case kTrigAnim: {
      AnimPlayer* anim = PlayingAnim(t);
      return PushInt(anim ? AnimPlayerActionNo(anim) : -1);
    }
    case kTrigPos:
      // This form subtracts 160 more than screenpos does: world x 500 with cameraX at 300 gives 40
      // here and 200 there.
      return PushComponent(node->selector, t->pos[0] - gGame->cameraX - 160.0f, t->pos[1], t->pos[2]);
    case kTrigScreenPos:
      return PushComponent(node->selector, t->pos[0] - gGame->cameraX,
                           t->pos[1] - gGame->cameraY + static_cast<float>(gGame->stageZOffset), t->pos[2]);
    case kTrigVel:
      // Multiplying by the facing makes a positive x velocity mean forward on either side.
      return PushComponent(node->selector, static_cast<float>(t->facing) * t->vel[0], t->vel[1], t->vel[2]);
    case kTrigTimeMod:
      // The compiler refuses only a divisor of 0; one that wrapped below 1
      // divides nothing.
      if (node->extra < 1) return PushShort();
      // The remainder is what gets compared: state time 23 with a divisor of 10 tests 3.
      return PushBool(Compare(node, t->stateTime % node->extra));
    case kTrigP2Dist:
    case kTrigP2BodyDist:
      return PushDistTo(node->selector, t, FellowP2(t), code == kTrigP2BodyDist);
    case kTrigP2Life: {
      const PlayerRec* p2 = FellowP2(t);
      return p2 ? PushInt(p2->life) : PushShort();
    }
    case kTrigFrontEdgeDist:
    case kTrigBackEdgeDist: return PushInt(EdgeDist(t, code, node->extra == 1));
    case kTrigLife: return PushInt(t->life);
    case kTrigLifeMax: return PushInt(t->lifeMax);
    // When the reference is set, power is read from the counter it points to and the player's own
    // field is ignored. The maximum follows the same rule.
    case kTrigPower: return PushInt(t->powerRef ? *t->powerRef : t->power);
    case kTrigPowerMax: return PushInt(t->powerMaxRef ? *t->powerMaxRef : t->powerMax);
    case kTrigAlive: return PushInt(t->alive);
    case kTrigCommand: {
      const int32_t number = node->selector;
      // Turns active or not into a number the ordinary comparison can use. For command 7 an active
      // command gives 7 and an inactive one 6, so both the equal and the not-equal test come out
      // right.
      const int32_t v = CmdIsActive(&t->cmdActive, number) ? number : number - 1;
      const bool holds = Compare(node, v);
      // The number comes from the evaluating character's labels, so only its
      // own, unredirected test feeds the AI's list.
      if (holds && node->comparison == kCmpEq && !e.redirected) AiCmdListAdd(&e.player->ai.triggerCommands, number);
      return PushBool(holds);
    }
    case kTrigHitCount: return PushInt(t->hitCount);
    case kTrigUniqHitCount: return PushInt(t->uniqHitCount);
    // The added 1 makes a contact at time 0 read as 1, so the trigger is true from the first tick
    // and 0 is left to mean no contact.
    case kTrigMoveHit: return PushInt(t->moveContact == kContactHit ? Inc(t->moveContactTime) : 0);
    case kTrigMoveGuarded: return PushInt(t->moveContact == kContactGuarded ? Inc(t->moveContactTime) : 0);
    case kTrigMoveContact:
      return PushInt(t->moveContact == kContactHit || t->moveContact == kContactGuarded ? Inc(t->moveContactTime) : 0);
    case kTrigMoveReversed: return PushInt(t->moveContact == kContactReversed ? Inc(t->moveContactTime) : 0);
    case kTrigInGuardDist: return PushInt(PlayerInGuardDist(t));
    case kTrigStateNo: return PushInt(t->stateNo);
    case kTrigPrevStateNo: return PushInt(t->prevStateNo);
    case kTrigP2StateNo:
    case kTrigP2StateType:
    case kTrigP2MoveType: {
      const PlayerRec* p2 = FellowP2(t);
      if (!p2) return PushShort();
      if (code == kTrigP2StateNo) return PushInt(p2->stateNo);
      return PushBool(Compare(node, code == kTrigP2StateType ? p2->stateType : p2->moveType));
    }
    case kTrigStateType: return PushBool(Compare(node, t->stateType));
    case kTrigMoveType: return PushBool(Compare(node, t->moveType));
    case kTrigCtrl: return PushInt(t->ctrl);
    case kTrigHitDefAttr: {
      // An overlap in one part is not enough. Attribute 0x011 against 0x013 keeps 0x011, with bits
      // in both parts, and matches; against 0x021 it keeps 0x001 and does not. The player must
      // also be attacking, so a leftover HitDef does not count.
      const int32_t bits = t->hitDef.attr & node->selector;
      const bool has = t->moveType == kMoveAttack && (bits & kHitAttrStateBits) && (bits & ~kHitAttrStateBits);
      return PushBool(node->comparison == kCmpNe ? !has : has);
    }
    case kTrigRandom: return PushInt(UtilRand() % 1000);
    case kTrigNumProj: return PushInt(ProjListCount(t->projList));
    case kTrigProjHit:
    case kTrigProjGuarded:
    case kTrigProjContact: return PushBool(ProjContactHolds(t, node));
    case kTrigP1Name: return PushBool(Compare(node, NameIs(t->name, node->text)));
    case kTrigP2Name:
    case kTrigP3Name:
    case kTrigP4Name: {
      const PlayerRec* other = code == kTrigP2Name ? FellowP2(t) : code == kTrigP3Name ? FellowP3(t) : FellowP4(t);
      // A missing player counts as a name that does not match, not as a short-circuit value. The
      // comparison still runs, so a not-equal test can be true with nobody there.
      return PushBool(Compare(node, other && NameIs(other->name, node->text)));
    }
    case kTrigAuthorName: return PushBool(Compare(node, t->charData && NameIs(t->charData->author, node->text)));
    case kTrigNumPartner: return PushInt(PlayerPartnerCount(t));
    case kTrigNumEnemy: return PushInt(PlayerEnemyCount(t));
    case kTrigId: return PushInt(t->id);
    case kTrigFacing: return PushInt(t->facing);
    case kTrigHitFall: return PushInt(t->getHit.fall);
    case kTrigHitShakeOver: return PushBool(t->getHit.hitShakeTime < 1);
    // The limit differs from the shake test above: a hit time of 0 is not yet over, while a shake
    // time of 0 is.
    case kTrigHitOver: return PushBool(t->getHit.hitTime < 0);
    case kTrigHitVel:
      return PushComponent(node->selector, static_cast<float>(t->facing) * t->getHit.xVel, t->getHit.yVel, 0.0f);
    case kTrigHitPauseTime: return PushInt(t->hitPause);
    case kTrigCanRecover:
      return PushBool(t->getHit.fallRecover && t->getHit.fallTime >= t->getHit.fallRecoverTime);
    // Palettes are stored from 0 and reported from 1.
    case kTrigPalNo: return PushInt(Inc(t->palNo));
    case kTrigWinPerfect:
      return PushBool(gGame->roundResult != 0 && gGame->roundWinner == t->teamSide && RoundTeamIsPerfect(t->teamSide));
    case kTrigWin: return PushBool(RoundKindMatches(node->extra) && gGame->roundWinner == t->teamSide);
    case kTrigLose:
      // A winner of 0 means neither side won, so a draw or an undecided round must be excluded or
      // both sides would read it as a loss.
      return PushBool(RoundKindMatches(node->extra) && gGame->roundWinner != 0 && gGame->roundWinner != t->teamSide);
    case kTrigDrawGame: return PushBool(gGame->roundResult != 0 && gGame->roundWinner == 0);
    case kTrigMatchOver: return PushBool(MatchWinningTeam() != 0);
    case kTrigGameTime: return PushInt(gGame->gameTick);
    case kTrigRoundNo: return PushInt(gGame->roundNo);
    case kTrigRoundState: return PushInt(gGame->roundPhase);
    case kTrigMatchNo: return PushInt(gGame->runMatchNo);
    case kTrigRoundsExisted: return PushInt(t->roundsExisted);
    case kTrigTeamSide: return PushInt(t->teamSide);
    case kTrigTeamMode: {
      const bool same = TeamModeOf(t) == node->selector;
      return PushBool(node->comparison == kCmpNe ? !same : same);
    }
    case kTrigIsHomeTeam: {
      const int32_t h = gGame->humanSide;
      // Sides are 1 and 2, so 3 - h is the side opposite the human: a human on side 1 makes side 2
      // the home team. With no human side set, side 1 is home.
      return PushBool(h != 0 ? t->teamSide == 3 - h : t->teamSide == 1);
    }
    case kTrigNumExplod: return PushInt(ExplodCountById(gGame->explods, t->id, -1));
    case kTrigNumTarget: return PushInt(PlayerTargetCount(t->targets, -1));
    case kTrigGetHitVar: return PushGetHitVar(e, node->selector);
    case kTrigConst: {
      if (node->selector < 0 || node->selector >= kCharConstCount) return PushShort();
      const CharConstValue& c = t->consts.v[node->selector];
      // The node decides which member of the constant is read, so its flag has to agree with how
      // that constant was stored.
      return node->isFloat ? PushFloat(c.f) : PushInt(c.i);
    }
    case kTrigTicksPerSecond: return PushInt(Timer().frameRate);
    case kTrigIsHelper: return PushBool(t->isHelper != 0);
    case kTrigNumHelper: return PushInt(HelperCount(t, 0));
    // A player without a parent gets the short-circuit value and no warning here, unlike the
    // parent redirection.
    case kTrigParentDist: return PushDistTo(node->selector, t, HelperGetParent(t), false);
    case kTrigRootDist: return PushDistTo(node->selector, t, HelperGetRoot(t), false);
    case kTrigStandby: return PushInt(t->standby);
    case kTrigPi: return PushFloat(3.1415927f);
    case kTrigE: return PushFloat(2.7182817f);
    case kTrigIfElse: return PushIfElse();
    case kTrigLog: return PushLog(e);
    case kTrigSin:
    case kTrigCos:
    case kTrigTan:
    case kTrigAsin:
    case kTrigAcos:
    case kTrigAtan:
    case kTrigExp:
    case kTrigLn: return PushMath(e, code);
    case kTrigAbs:
    case kTrigFloor:
    case kTrigCeil: return PushRounded(code);
    case kTrigAnimElemTime:
    case kTrigAnimExist:
    case kTrigSelfAnimExist:
    case kTrigPlayerIdExist:
    case kTrigIsHelperId:
    case kTrigNumHelperId:
    case kTrigProjHitTime:
    case kTrigProjGuardedTime:
    case kTrigProjContactTime:
    case kTrigProjCancelTime:
    case kTrigNumProjId:
    case kTrigNumExplodId:
    case kTrigNumTargetId:
    case kTrigAnimElemNo: return PushIntFunc(e, code);
    case kTrigVar:
    case kTrigFVar:
    case kTrigSysVar:
    case kTrigSysFVar: return PushVariable(e, code);
    default: MissingCode(code);
  }
}

}  // namespace

void TrigEval(PlayerRec* player, const TrigNode* node) {
  // A function trigger finds its arguments already on the stack. The count is taken first because
  // the early exits below must remove them without running the trigger.
  const int32_t arity = TrigArity(node->code);
  if (!player || !gGame) {
    Discard(arity);
    return PushShort();
  }
  Eval e{player, player, false};
  if (node->redirect != kRedirNone) {
    e.target = Redirect(player, node);
    if (!e.target) {
      Discard(arity);
      return PushShort();
    }
    // A redirection that leads back to the evaluating player is treated as none.
    e.redirected = e.target != player;
  }
  Fetch(e, node);
}

// ---------------------------------------------------------------------------
// Argument pops

void ExprStackUnderflow() {
  UtilErrorTextSet("Fatal: Expression stack underflow.");
  ErrFatal();
}

int ExprStackPopInt(PlayerRec* player, int32_t* out) {
  const int kind = PopIntRaw(out);
  if (kind == 2) WarnPlayer(player, "trigger arg truncated to int");
  return kind;
}

int ExprStackPopFloat(PlayerRec* player, float* out) {
  int32_t value = 0;
  // An int is converted and reported with the same result 2 as a float, so callers cannot tell
  // which it was. Ints beyond 16777216 may lose their last digits in the conversion.
  const int32_t tag = ExprStackPop(&value);
  if (tag == kExprTagShort) {
    *out = 0.0f;
    return 3;
  }
  *out = tag == kExprTagFloat ? BitsToFloat(value) : static_cast<float>(value);
  return 2;
}

// ---------------------------------------------------------------------------
// Controller triggers

namespace {

// Lies below the numbered groups, which start at 0, so the two can share one array without
// clashing.
constexpr int32_t kTrigAllGroup = -1;  // the triggerall lines' group key

// 1 true, 0 false; a line the evaluator cannot type ends the program.
int TrigLineHolds(PlayerRec* player, const CompiledExpr* line) {
  int32_t i = 0;
  float f = 0.0f;
  const int kind = ExprEval(player, line, &i, &f);
  if (kind == 0) {
    UtilErrorTextSetF("%4i: Fatal: Player %s (%i) in state %i: malformed expression", gGame ? gGame->gameTick : 0,
                      player ? player->name : "", player ? player->id : 0, player ? player->stateNo : 0);
    ErrFatal();
  }
  // A float result is tested as a float, because converting 0.5 to an int first would turn a true
  // line into a false one.
  return kind == 2 ? f != 0.0f : i != 0;
}

}  // namespace

int TrigArrayTest(PlayerRec* player, SlotArray* triggers, int32_t groupCount) {
  // Every triggerall line must hold, and then one group in which every line holds is enough. With
  // group 0 true and false and group 1 true, the result is 1. A missing array or a group count of
  // 0 gives 0, even if all the triggerall lines hold.
  if (!triggers) return 0;
  // The first missing line ends the scan, so lines must be numbered from 0 without gaps, or those
  // after a gap are ignored.
  for (int32_t line = 0;; ++line) {
    const CompiledExpr* all = ArrayOf<CompiledExpr>::Get(triggers, kTrigAllGroup, line);
    if (!all) break;
    // Stopping at the first false line is more than a saving. Evaluating a line can draw a random
    // number, print warnings or add to the AI's command list, so changing the order or running the
    // remaining lines changes behaviour.
    if (!TrigLineHolds(player, all)) return 0;
  }
  for (int32_t group = 0; group < groupCount; ++group) {
    const CompiledExpr* first = ArrayOf<CompiledExpr>::Get(triggers, group, 0);
    // An empty group must be caught here, since the loop below would find no false line in it and
    // report it as true.
    if (!first) {
      ErrGameTextSet("TrigArrayTest bug");
      ErrFatal();
    }
    bool holds = true;
    for (int32_t line = 0; holds; ++line) {
      const CompiledExpr* expr = ArrayOf<CompiledExpr>::Get(triggers, group, line);
      if (!expr) break;
      holds = TrigLineHolds(player, expr);
    }
    if (holds) return 1;
  }
  return 0;
}
