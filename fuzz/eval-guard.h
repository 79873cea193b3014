// What the fuzz targets check before they evaluate a compiled expression.
// The evaluator ends the program, as it must, on an int-only operator over a
// float and on a value stack that nested redirect arguments fill up; those
// expressions are compiled, copied and freed but not evaluated.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "game/expr.h"
#include "game/hitdef.h"
#include "game/sctrl.h"
#include "game/st-trig.h"
#include "game/state-def.h"
#include "lib/array.h"

inline const TrigNode* FuzzNodeAt(const CompiledExpr& e, int32_t i) {
  return e.types[i] == kExprTagTrig ? reinterpret_cast<const TrigNode*>(static_cast<uintptr_t>(e.values[i]))
                                    : nullptr;
}

// An int-only operator here or in a redirect argument.
inline bool FuzzMayMismatch(const CompiledExpr& e) {
  for (int32_t i = 0; i < e.count; ++i) {
    if (const TrigNode* node = FuzzNodeAt(e, i)) {
      if (FuzzMayMismatch(node->redirectArg)) return true;
      continue;
    }
    switch (ExprTokenOp(e.types[i], e.values[i])) {
      case kOpBitAnd: case kOpBitOr: case kOpBitXor: case kOpBitNot: case kOpMod: case kOpAssignInt:
        return true;
      default:
        break;
    }
  }
  return false;
}

// Stack words an evaluation may need, nested redirect arguments included.
inline int32_t FuzzStackWords(const CompiledExpr& e) {
  if (!e.values) return 2;
  int32_t nested = 0;
  for (int32_t i = 0; i < e.count; ++i) {
    if (const TrigNode* node = FuzzNodeAt(e, i)) {
      const int32_t words = FuzzStackWords(node->redirectArg);
      if (words > nested) nested = words;
    }
  }
  return 2 * e.depth + nested;
}

inline bool FuzzEvaluable(const CompiledExpr& e) {
  return !FuzzMayMismatch(e) && FuzzStackWords(e) < kExprStackWords - 1;
}

template <size_t N>
bool FuzzAllEvaluable(const CompiledExpr (&slots)[N]) {
  for (const CompiledExpr& e : slots) {
    if (!FuzzEvaluable(e)) return false;
  }
  return true;
}

inline bool FuzzHitDefEvaluable(const HitDefBlock& b) {
  return FuzzAllEvaluable(b.e) && FuzzAllEvaluable(b.palFx.e) && FuzzAllEvaluable(b.shake.e) &&
         FuzzAllEvaluable(b.fallShake.e);
}

// Every expression a controller evaluates: its slots, its triggers and, for
// the hit definitions, its parameter block.
inline bool FuzzControllerEvaluable(const SCtrlRec& rec) {
  if (!FuzzAllEvaluable(rec.slot)) return false;
  for (int32_t t = 0; rec.triggers && t < rec.triggers->capacity; ++t) {
    if (rec.triggers->slots[t].used && !FuzzEvaluable(*ArrayOf<CompiledExpr>::At(rec.triggers, t))) return false;
  }
  if ((rec.type == SCtrlType::HitDef || rec.type == SCtrlType::ReversalDef) && rec.block) {
    return FuzzHitDefEvaluable(*static_cast<const HitDefBlock*>(rec.block));
  }
  return true;
}

// The expressions of a state's own settings, which entering it evaluates.
inline std::array<const CompiledExpr*, 12> FuzzStateDefExprs(const StateDef& def) {
  return {&def.juggle,      &def.facep2,    &def.hitdefpersist, &def.hitcountpersist,
          &def.movehitpersist, &def.sprPriority, &def.velset[0], &def.velset[1],
          &def.velset[2],   &def.ctrl,      &def.anim,          &def.poweradd};
}
