// What the fuzz targets check before they evaluate a compiled expression.
// The evaluator ends the program, as it must, on an int-only operator over a
// float and on a value stack that nested redirect arguments fill up; those
// expressions are compiled, copied and freed but not evaluated.
#pragma once
#include <cstdint>

#include "game/expr.h"
#include "game/hitdef.h"
#include "game/sctrl.h"
#include "game/st-trig.h"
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

// Every expression a controller evaluates: its slots, its triggers and, for
// the hit definitions, its parameter block.
inline bool FuzzControllerEvaluable(const SCtrlRec& rec) {
  for (const CompiledExpr& e : rec.slot) {
    if (!FuzzEvaluable(e)) return false;
  }
  for (int32_t t = 0; rec.triggers && t < rec.triggers->capacity; ++t) {
    if (rec.triggers->slots[t].used && !FuzzEvaluable(*ArrayOf<CompiledExpr>::At(rec.triggers, t))) return false;
  }
  if ((rec.type == SCtrlType::HitDef || rec.type == SCtrlType::ReversalDef) && rec.block) {
    const auto* b = static_cast<const HitDefBlock*>(rec.block);
    for (const CompiledExpr& e : b->e) {
      if (!FuzzEvaluable(e)) return false;
    }
    for (const CompiledExpr& e : b->palFx.e) {
      if (!FuzzEvaluable(e)) return false;
    }
    for (const EnvShakeBlock* shake : {&b->shake, &b->fallShake}) {
      for (const CompiledExpr& e : shake->e) {
        if (!FuzzEvaluable(e)) return false;
      }
    }
  }
  return true;
}
