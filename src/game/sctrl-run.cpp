/*
 * Applies one controller to one player: SCtrlRun records the state the player starts from,
 * PlayerSCtrlApplyElem picks a handler by type code, and the handler's 0 or 1 travels back up to
 * say whether the pass ends. The handlers take their parameters from numbered slots whose meaning
 * is fixed by the compile functions in sctrl.cpp, so both sides must change together. A slot is
 * evaluated at the moment it is read, which makes the order of reads and writes matter: a
 * parameter read after a state change sees the new state.
 */
#include "game/sctrl-run.h"

#include <initializer_list>
#include <utility>

#include "game/common.h"
#include "game/game-state.h"
#include "game/p-ai.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/sctrl-body.h"
#include "game/sctrl-effect.h"
#include "game/sctrl-hit.h"
#include "game/sctrl.h"
#include "game/state-def.h"
#include "lib/anim-lib.h"
#include "lib/util.h"

namespace {

// The codes that the letters s and c compile to for statetypeset; auto turn accepts only these
// two.
constexpr int32_t kStateTypeStand = 1, kStateTypeCrouch = 2;

// ---- State, animation and control ----

// A negative state number warns and enters state 0.
int32_t StateNumber(PlayerRec* p, const SCtrlRec* c, const char* negative) {
  // Evaluated before the caller enters the new state, so the expression still sees the old one.
  const int32_t state = SCtrlInt(p, c, 0);
  if (state >= 0) return state;
  WarnPlayer(p, negative);
  return 0;
}

// Asked after PlayerStateSet, so ctrl and stateType are those in force once the new state is
// entered, before the controller's own ctrl parameter is applied. A helper does not qualify, and a
// missing game or enemy gives false.
bool AutoTurnWanted(const PlayerRec* p, const SCtrlContext* context) {
  const PlayerRec* enemy = context->nearestEnemy;
  return !p->isHelper && p->ctrl && (p->stateType == kStateTypeStand || p->stateType == kStateTypeCrouch) && gGame &&
         gGame->stage.autoTurn && !MainInSceneLoop() && enemy && enemy->enabled;
}

// ctrl and anim of changestate and selfstate, read after the change so that
// they see the new state at time 0.
void CtrlAndAnim(PlayerRec* p, const SCtrlRec* c) {
  // The compiler stores -1 when the key is absent, so -1 leaves control as it is, 0 takes it away
  // and another value, such as 5, gives it.
  const int32_t ctrl = SCtrlInt(p, c, 1);
  if (ctrl != -1) p->ctrl = ctrl != 0;
  // Here too -1 means no change, while -2 or lower warns and plays action 0.
  int32_t anim = SCtrlInt(p, c, 2);
  if (anim == -1) return;
  if (anim < -1) {
    WarnPlayer(p, "attempted change to negative anim");
    anim = 0;
  }
  PlayerOwnActionSet(p, anim);
}

int ChangeState(PlayerRec* p, SCtrlRec* c, SCtrlContext* context) {
  // The order matters: the state is entered first, the turn is judged on its result, and ctrl and
  // anim come last so that they override what the state entry set. The pass ends even when the
  // number was negative and state 0 was entered instead.
  PlayerStateSet(p, StateNumber(p, c, "attempted change to negative state"));
  if (AutoTurnWanted(p, context)) PlayerAutoTurn(p, context->nearestEnemy);
  CtrlAndAnim(p, c);
  return 1;
}

// Back to the character's own states, commands and animations.
void CustomStateLeave(PlayerRec* p) {
  // These fields are reset even when the player has no animation; the return further down skips
  // just the animation repair.
  p->customStateSet = nullptr;
  p->customStateOwner = -1;
  p->cmdList = &p->charData->commands;
  p->animSetOverride = nullptr;
  AnimSet* own = p->charData->anims;
  if (!p->anim || !own) return;
  // The running action was chosen from the other character's set, so hasAction is cleared together
  // with the swap. A player already on its own set keeps its action undisturbed.
  if (p->anim->animSet != own) {
    p->anim->animSet = own;
    p->anim->hasAction = 0;
  }
  // An action borrowed from the other character may lie beyond the own set.
  if (p->anim->action >= own->actionCount) PlayerOwnActionSet(p, 0);
}

int SelfState(PlayerRec* p, SCtrlRec* c, SCtrlContext*) {
  // The custom states must be left first: the state number, ctrl and anim are then all evaluated,
  // and the state entered, with no foreign state set in place.
  CustomStateLeave(p);
  PlayerStateSet(p, StateNumber(p, c, "attempted to selfstate to negative state"));
  CtrlAndAnim(p, c);
  return 1;
}

int Turn(PlayerRec* p, SCtrlRec*, SCtrlContext*) {
  PlayerTurn(p);
  return 0;
}

int CtrlSet(PlayerRec* p, SCtrlRec* c, SCtrlContext*) {
  // Any nonzero value gives control, -1 included, unlike the ctrl parameter of changestate.
  p->ctrl = SCtrlInt(p, c, 0) != 0;
  return 0;
}

int StateTypeSet(PlayerRec* p, SCtrlRec* c, SCtrlContext*) {
  // The order of these pointers must match slots 0, 1 and 2 as the compiler fills them. A slot
  // holding -1 belongs to an omitted key and leaves its field alone.
  int32_t* fields[] = {&p->stateType, &p->moveType, &p->physics};
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t value = SCtrlFlag(p, c, i);
    if (value != -1) *fields[i] = value;
  }
  return 0;
}

// changeanim (the own set) and changeanim2 (the set of the states' owner).
int ChangeAnimIn(PlayerRec* p, SCtrlRec* c, bool own) {
  int32_t action = SCtrlInt(p, c, 0);
  int32_t elem = SCtrlInt(p, c, 1);
  if (elem < 0) {
    WarnPlayer(p, "changed to negative animelem");
    elem = 0;
  }
  if (action < 0) {
    WarnPlayer(p, "attempted change to negative anim");
    action = 0;
  }
  if (!own) {
    // With no override in place changeanim2 falls back to the character's own set. hasAction is
    // cleared only when the set really differs, before the action below is chosen from the new
    // set.
    AnimSet* set = p->animSetOverride ? p->animSetOverride : p->charData->anims;
    if (p->anim->animSet != set) {
      p->anim->animSet = set;
      p->anim->hasAction = 0;
    }
  }
  // Element 0 is the compiled default and means that no element was asked for.
  if (elem == 0) {
    own ? PlayerOwnActionSet(p, action) : PlayerActionSet(p, action);
  } else {
    own ? PlayerOwnActionElemSet(p, action, elem) : PlayerActionElemSet(p, action, elem);
  }
  return 0;
}

int ChangeAnim(PlayerRec* p, SCtrlRec* c, SCtrlContext*) { return ChangeAnimIn(p, c, true); }
int ChangeAnim2(PlayerRec* p, SCtrlRec* c, SCtrlContext*) { return ChangeAnimIn(p, c, false); }

// Ends the pass whenever the player's own state changed, also when the
// partner's state is refused.
int TagIn(PlayerRec* p, SCtrlRec* c, SCtrlContext* context) {
  PlayerRec* partner = context->tagPartner;
  if (!partner) return 1;
  const int32_t state = SCtrlInt(p, c, 0);
  // A negative own state is skipped without a warning, and the partner is still handled.
  const bool changed = state >= 0;
  if (changed) PlayerStateSet(p, state);
  if (partner->facing != p->facing) PlayerTurn(partner);
  // Read after the player's own change, so the expression sees the player's new state. An omitted
  // key was compiled as -1 and takes the warning branch, by which time the partner may already
  // have been turned.
  const int32_t partnerState = SCtrlInt(p, c, 1);
  if (partnerState < 0) {
    WarnPlayer(p, "attempted change to negative state");
    return changed ? 1 : 0;
  }
  PlayerStateSet(partner, partnerState);
  partner->standby = 0;
  return 1;
}

int TagOut(PlayerRec* p, SCtrlRec*, SCtrlContext*) {
  // The counterpart of TagIn, which clears standby on the partner it brings in.
  p->standby = 1;
  return 1;
}

// ---- Variables ----

// Adds as the expression operators do: 32-bit wrap-around.
int32_t WrapAdd(int32_t a, int32_t b) {
  // Signed overflow is undefined in C++, so the sum is formed unsigned: 2147483647 plus 1 gives
  // -2147483648.
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// The int or float variable of kind at index (already checked), set to or
// increased by the value of slot 0.
void VarWrite(PlayerRec* owner, PlayerRec* evaluator, const SCtrlRec* c, int32_t kind, int32_t index, bool add) {
  // The owner holds the variable while the evaluator supplies the value; they differ for the
  // parent forms, where a helper computes what its parent stores.
  if (kind == kSCtrlVarFloat || kind == kSCtrlVarSysFloat) {
    float& v = kind == kSCtrlVarFloat ? owner->fvar[index] : owner->sysFVar[index];
    const float value = SCtrlFloat(evaluator, c, 0);
    v = add ? v + value : value;
  } else {
    int32_t& v = kind == kSCtrlVarInt ? owner->var[index] : owner->sysVar[index];
    const int32_t value = SCtrlInt(evaluator, c, 0);
    v = add ? WrapAdd(v, value) : value;
  }
}

// A count of 0 stands for no variable named, which VarAssign tests before it evaluates anything
// else.
int32_t VarCount(int32_t kind) {
  switch (kind) {
    case kSCtrlVarInt: return kVarCount;
    case kSCtrlVarFloat: return kFVarCount;
    case kSCtrlVarSysInt:
    case kSCtrlVarSysFloat: return kSysVarCount;
    default: return 0;
  }
}

bool KindIsSys(int32_t kind) { return kind == kSCtrlVarSysInt || kind == kSCtrlVarSysFloat; }

int VarAssign(PlayerRec* p, const SCtrlRec* c, bool add) {
  const int32_t kind = SCtrlFlag(p, c, 2);
  if (VarCount(kind) == 0) return 0;  // no variable named
  // The index is checked before the value is evaluated, so a refused write does not run the value
  // expression at all.
  const int32_t index = SCtrlInt(p, c, 1);
  if (index < 0 || index >= VarCount(kind)) {
    WarnPlayerF(p, KindIsSys(kind) ? "set sysvar out of range (%i)" : "set var out of range (%i)",
                {FmtArg::Int(index)});
    return 0;
  }
  VarWrite(p, p, c, kind, index, add);
  return 0;
}

int VarSet(PlayerRec* p, SCtrlRec* c, SCtrlContext*) { return VarAssign(p, c, false); }
int VarAdd(PlayerRec* p, SCtrlRec* c, SCtrlContext*) { return VarAssign(p, c, true); }

// One draw of the 15-bit generator over low..high; the span is formed in 64
// bits, so the whole int range is a valid range.
int VarRandom(PlayerRec* p, SCtrlRec* c, SCtrlContext*) {
  const int32_t index = SCtrlInt(p, c, 1);
  if (index < 0 || index >= kVarCount) {
    WarnPlayerF(p, "randomized var out of range (%i)", {FmtArg::Int(index)});
    return 0;
  }
  int64_t low = SCtrlInt(p, c, 0), high = SCtrlInt(p, c, 2);
  // Ordering the ends keeps the span at 1 or more, so the remainder below cannot divide by zero. A
  // range of 4 to -3 becomes -3 to 4 with span 8, and a draw of 13 gives -3 + 5 = 2.
  if (high < low) std::swap(low, high);
  const int64_t span = high - low + 1;
  p->var[index] = static_cast<int32_t>(low + UtilRand() % span);
  return 0;
}

int VarRangeSet(PlayerRec* p, SCtrlRec* c, SCtrlContext*) {
  const bool isFloat = SCtrlFlag(p, c, 3) == kSCtrlVarFloat;
  const int32_t first = SCtrlInt(p, c, 0), last = SCtrlInt(p, c, 1);
  // The range is accepted or refused as a whole, so a bad end leaves every variable untouched.
  if (first < 0 || last >= (isFloat ? kFVarCount : kVarCount) || last < first) {
    WarnPlayerF(p, "set illegal var range (%i-%i)", {FmtArg::Int(first), FmtArg::Int(last)});
    return 0;
  }
  if (isFloat) {
    // Evaluated once before the loop, so an expression with a random part gives the whole range
    // the same value.
    const float value = SCtrlFloat(p, c, 2);
    for (int32_t i = first; i <= last; ++i) p->fvar[i] = value;
  } else {
    const int32_t value = SCtrlInt(p, c, 2);
    for (int32_t i = first; i <= last; ++i) p->var[i] = value;
  }
  return 0;
}

int ParentVarAssign(PlayerRec* p, const SCtrlRec* c, SCtrlContext* context, bool add) {
  // A player that is not a helper ignores the controller silently, while a helper whose parent is
  // gone gets a warning.
  if (!p->isHelper) return 0;
  const int32_t kind = SCtrlFlag(p, c, 2);
  if (kind != kSCtrlVarInt && kind != kSCtrlVarFloat) return 0;  // no variable named
  PlayerRec* parent = context->parent;
  if (!parent) {
    WarnPlayer(p, add ? "no parent for parentvaradd" : "no parent for parentvarset");
    return 0;
  }
  const int32_t index = SCtrlInt(p, c, 1);
  if (index < 0 || index >= VarCount(kind)) {
    WarnPlayer(p, "set parentvar out of range");
    return 0;
  }
  // The value is evaluated for the helper, so variables named in it are the helper's own; only the
  // result goes to the parent.
  VarWrite(parent, p, c, kind, index, add);
  return 0;
}

int ParentVarSet(PlayerRec* p, SCtrlRec* c, SCtrlContext* context) { return ParentVarAssign(p, c, context, false); }
int ParentVarAdd(PlayerRec* p, SCtrlRec* c, SCtrlContext* context) { return ParentVarAssign(p, c, context, true); }

}  // namespace

int32_t SCtrlInt(PlayerRec* p, const SCtrlRec* c, int32_t slot) { return ExprEvalInt(p, &c->slot[slot], 1); }
int32_t SCtrlFlag(PlayerRec* p, const SCtrlRec* c, int32_t slot) { return ExprEvalInt(p, &c->slot[slot], 0); }
float SCtrlFloat(PlayerRec* p, const SCtrlRec* c, int32_t slot) { return ExprEvalFloat(p, &c->slot[slot]); }

// A type added to the compiler's table also needs a case here, since it would otherwise compile
// well and end the program when it first runs.
int PlayerSCtrlApplyElem(PlayerRec* p, SCtrlRec* c, SCtrlContext* context) {
  switch (static_cast<int32_t>(c->type)) {
    case 0: return 0;
    // State, animation and control.
    case 1: return ChangeState(p, c, context);
    case 2: return SelfState(p, c, context);
    case 3: return Turn(p, c, context);
    case 20: return CtrlSet(p, c, context);
    case 32: return ChangeAnim(p, c, context);
    case 33: return ChangeAnim2(p, c, context);
    case 110: return StateTypeSet(p, c, context);
    case 10051: return TagIn(p, c, context);
    case 10052: return TagOut(p, c, context);
    // Variables.
    case 4: return VarSet(p, c, context);
    case 5: return VarAdd(p, c, context);
    case 6: return VarRandom(p, c, context);
    case 7: return VarRangeSet(p, c, context);
    case 304: return ParentVarSet(p, c, context);
    case 305: return ParentVarAdd(p, c, context);
    // Life, power, movement and drawing.
    case 10: case 11: case 12: case 13:
    case 21: case 22: case 23: case 24: case 25: case 26: case 27: case 28:
    case 40: case 50: case 51: case 60: case 61: case 62: case 63: case 65: case 91: case 150:
      return SCtrlBodyApply(p, c, context);
    // Hits, targets and bindings.
    case 30: case 37: case 38: case 39:
    case 70: case 71: case 72: case 73: case 74: case 75: case 76: case 77: case 78:
    case 90: case 100: case 101: case 102: case 103: case 104: case 105: case 106:
    case 120: case 130: case 320: case 321:
      return SCtrlHitApply(p, c, context);
    // Effects, sounds, spawning, pauses and the clipboard.
    case 34: case 35: case 36: case 200: case 201: case 202: case 203:
    case 210: case 211: case 212: case 213: case 214: case 215: case 216:
    case 220: case 221: case 222: case 223: case 300: case 301: case 310: case 311: case 312:
      return SCtrlEffectApply(p, c, context);
    default:
      ErrFatalF("PlayerSCtrlApplyElem not recognised");
  }
}

int SCtrlRun(PlayerRec* p, SCtrlRec* c, SCtrlContext* context) {
  // Must be read before the controller runs, because selfstate clears customStateSet.
  const bool ownBefore = p->customStateSet == nullptr;
  AiSituation& before = p->ai.situation;
  before.stateNo = p->stateNo;
  before.stateType = p->stateType;
  before.moveType = p->moveType;
  before.ctrl = p->ctrl;
  if (!PlayerSCtrlApplyElem(p, c, context)) return 0;
  AiPlayerState& ai = p->ai;
  // A move counts as started by a command only when the player was in its own states both before
  // and after the change and trigger commands were collected. A selfstate out of another
  // character's states is therefore not noted.
  if (ownBefore && !p->customStateSet && AiCmdListCount(&ai.triggerCommands) > 0) {
    // The commands and the tick are stored before the two calls below, which receive nothing but
    // the player.
    AiCmdListCopy(&ai.startCommands, &ai.triggerCommands);
    ai.startTick = gGame ? gGame->gameTick : 0;
    AiObserveBegin(p);
    AiEventPostMoveStart(p);
  }
  return 1;
}
