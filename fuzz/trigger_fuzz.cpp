// Trigger compiler on arbitrary text: the first byte is the token room. A
// trigger that compiles is evaluated for a player of the fixture match.
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/cmd-file.h"
#include "game/compile-ctx.h"
#include "game/expr.h"
#include "game/game-state.h"
#include "game/st-trig.h"
#include "eval-guard.h"
#include "support/match-fixture.h"

namespace {

CommandList* Commands() {
  static CmdRecord records[3] = {};
  static char rec[] = "recovery", fwd[] = "fwd", qcf[] = "qcf_x";
  static char* labels[3] = {rec, fwd, qcf};
  static CommandList list = {records, labels, 3, 3};
  records[1].number = 1;
  records[2].number = 2;
  return &list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FixtureMatch* match = new FixtureMatch;  // kept for the whole run
  if (size < 1) return 0;
  int32_t room = data[0] % (kExprTokenMax + 1);
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.c_str();
  if (text.empty()) return 0;

  CompileContext ctx;
  CompileContextInit(&ctx, Commands(), nullptr);
  ExprToken values[kExprTokenMax];
  uint8_t types[kExprTokenMax];
  const char* end = nullptr;
  int32_t n = TrigCompile(text.c_str(), &ctx, values, types, room, &end);
  if (n < 0 || n > room) __builtin_trap();
  if (n > 0) {
    if (end < text.c_str() || end > text.c_str() + text.size()) __builtin_trap();
    if (types[n - 1] != kExprTagTrig) __builtin_trap();
    // The argument tokens and the trigger token are a whole expression.
    const CompiledExpr tokens{values, types, n, n, 0, 0};
    if (FuzzEvaluable(tokens)) {
      match->Arrange();
      const int32_t top = gExprStack.top;
      int32_t i = 0;
      float f = 0.0f;
      ExprEval(gGame->slots[1 + size % 6], &tokens, &i, &f);
      if (gExprStack.top != top) __builtin_trap();
    }
    for (int32_t i = 0; i < n; ++i) {
      if (types[i] != kExprTagTrig) continue;
      TrigNode* node = reinterpret_cast<TrigNode*>(static_cast<uintptr_t>(values[i]));
      TrigNode* clone = nullptr;
      if (TrigNodeClone(&clone, node)) TrigNodeFree(clone);
      TrigNodeFree(node);
    }
  }
  TrigNode node{};
  node.isFloat = data[0] & 1;
  TrigCompareParse(text.c_str(), &node, &end);
  return 0;
}
