/*
 * Turns a compiled state table into text that two tables can be compared by, and counts its
 * controllers. The walk goes from states to their controllers to the triggers and parameter slots,
 * with Expr writing the expressions met on the way. Slot arrays may have holes, so the loops run
 * to capacity and skip unused slots.
 */
#include "support/char-signature.h"

#include <map>
#include <sstream>

#include "game/expr.h"
#include "game/sctrl.h"
#include "game/st-trig.h"
#include "game/state-def.h"
#include "lib/array.h"

namespace {

void Expr(std::ostringstream& out, const CompiledExpr& e) {
  // Without a values array the expression is a constant, written as its tag and value, such as
  // "c1:5;" for tag 1 and value 5.
  if (!e.values) {
    out << "c" << e.constTag << ":" << e.constValue << ";";
    return;
  }
  out << "[";
  for (int32_t i = 0; i < e.count; ++i) {
    if (e.types[i] == kExprTagTrig) {
      // The entry holds a pointer to a node, which would differ between two equal tables, so the
      // node's fields are written instead of the address. The redirect's argument is an expression
      // itself, hence the recursion.
      const auto* node = reinterpret_cast<const TrigNode*>(e.values[i]);
      out << "T" << node->code << "/" << node->redirect << "/" << node->comparison << "/" << node->selector << "/"
          << node->second << "/" << node->extra << "/" << node->firstF << "/" << (node->text ? node->text : "");
      Expr(out, node->redirectArg);
    } else {
      out << static_cast<int>(e.types[i]) << ":" << e.values[i];
    }
    out << ",";
  }
  out << "];";
}

}  // namespace

std::string StateTableSignature(const StateDefTable* table) {
  std::map<int, std::string> states;  // by number: the table's own order may differ only by slot
  for (int32_t slot = 0; slot < table->defs->capacity; ++slot) {
    if (!table->defs->slots[slot].used) continue;
    const StateDef* def = ArrayOf<StateDef>::At(table->defs, slot);
    std::ostringstream out;
    out << def->stateType << " " << def->moveType << " " << def->physics << " " << def->sprPriorityGiven << " ";
    for (const CompiledExpr* e : {&def->juggle, &def->facep2, &def->hitdefpersist, &def->hitcountpersist,
                                  &def->movehitpersist, &def->sprPriority, &def->velset[0], &def->velset[1],
                                  &def->velset[2], &def->ctrl, &def->anim, &def->poweradd}) {
      Expr(out, *e);
    }
    const SlotArray* list = def->controllers;
    for (int32_t i = 0; i < list->capacity; ++i) {
      if (!list->slots[i].used) continue;
      const SCtrlRec* c = ArrayOf<SCtrlRec>::At(list, i);
      out << "\n  " << ArrayKey2(list, i) << ": " << static_cast<int>(c->type) << " p" << c->persistent << " i"
          << c->ignoreHitPause << " g" << c->triggerGroups << " b" << (c->block != nullptr) << " ";
      for (int32_t t = 0; t < c->triggers->capacity; ++t) {
        if (!c->triggers->slots[t].used) continue;
        out << "(" << ArrayKey1(c->triggers, t) << "," << ArrayKey2(c->triggers, t) << ")";
        Expr(out, *ArrayOf<CompiledExpr>::At(c->triggers, t));
      }
      for (const CompiledExpr& s : c->slot) Expr(out, s);
    }
    // Appends, so two slots with the same state number both stay in the text, in slot order.
    states[table->defs->slots[slot].key1] += out.str() + "\n";
  }
  std::string all;
  for (const auto& [number, text] : states) all += std::to_string(number) + ": " + text;
  return all;
}

int32_t StateTableControllerCount(const StateDefTable* table) {
  int32_t n = 0;
  const SlotArray* defs = table->defs;
  for (int32_t slot = 0; slot < defs->capacity; ++slot) {
    // The array's own used count suffices here, without a walk over its slots.
    if (defs->slots[slot].used) n += ArrayOf<StateDef>::At(defs, slot)->controllers->used;
  }
  return n;
}
