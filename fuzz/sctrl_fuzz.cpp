// The controller compiler over one group text: the input becomes the lines
// of a [State 0, x] group in a tiny state file parsed from memory. A
// controller that compiles has its triggers tested and its parameters
// evaluated for the fixture match's first player.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/cmd-file.h"
#include "game/compile-ctx.h"
#include "game/sctrl.h"
#include "game/st-trig.h"
#include "lib/array.h"
#include "lib/txt-parse.h"
#include "eval-guard.h"
#include "support/match-fixture.h"
#include "txt-input.h"

namespace {

void Run(const SCtrlRec* rec, PlayerRec* player) {
  for (int32_t i = 0; rec->triggers && i < rec->triggers->capacity; ++i) {
    if (!rec->triggers->slots[i].used) continue;
    if (!FuzzEvaluable(*ArrayOf<CompiledExpr>::At(rec->triggers, i))) return;
  }
  const int32_t top = gExprStack.top;
  TrigArrayTest(player, rec->triggers, rec->triggerGroups);
  for (const CompiledExpr& e : rec->slot) {
    int32_t iv = 0;
    float fv = 0.0f;
    if (FuzzEvaluable(e)) ExprEval(player, &e, &iv, &fv);
  }
  if (gExprStack.top != top) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FixtureMatch* match = new FixtureMatch;  // kept for the whole run
  if (size > 8192) return 0;
  std::string text = "[Statedef 0]\n[State 0, x]\n";
  text.append(reinterpret_cast<const char*>(data), size);
  text += '\n';
  TxtFile* txt = FuzzTxtRead(text.data(), text.size());
  if (!txt) return 0;
  if (TxtParseGroupFind(txt, "State 0, x") >= 0) {
    // Two labels, so command triggers can compile.
    CmdRecord records[2] = {};
    records[0].number = 1;
    records[1].number = 2;
    char a[] = "a", fwd[] = "fwd";
    char* labels[] = {a, fwd};
    CommandList commands{records, labels, 2, 3};
    static CompileContext ctx;  // large: kept off the stack
    CompileContextInit(&ctx, &commands, nullptr);
    SlotArray* list = ArrayOf<SCtrlRec>::Create(1);
    if (list && SCtrlParse(txt, list, 0, &ctx)) {
      match->Arrange();
      for (int32_t i = 0; i < list->capacity; ++i) {
        if (!list->slots[i].used) continue;
        SCtrlRec* rec = ArrayOf<SCtrlRec>::At(list, i);
        Run(rec, match->p1);
        SCtrlFree(rec);
      }
    }
    ArrayFree(list);
  }
  TxtParseClose(txt);
  return 0;
}
