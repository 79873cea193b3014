// Expression compiler and evaluator on arbitrary text. The first byte picks
// the wanted kind, whether the text is a list item and which player of the
// fixture match evaluates it; the rest is the text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "game/cmd-file.h"
#include "game/compile-ctx.h"
#include "game/expr.h"
#include "game/game-state.h"
#include "eval-guard.h"
#include "support/match-fixture.h"

namespace {

CommandList* Commands() {
  static CmdRecord records[2] = {};
  static char fwd[] = "fwd", qcf[] = "qcf_x";
  static char* labels[2] = {fwd, qcf};
  static CommandList list = {records, labels, 2, 3};
  records[0].number = 1;
  records[1].number = 2;
  return &list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FixtureMatch* match = new FixtureMatch;  // kept for the whole run
  if (size < 1) return 0;
  int32_t kind = data[0] % 3;
  bool listItem = (data[0] & 4) != 0;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.c_str();  // stop at an embedded NUL, as a content line would

  CompileContext ctx;
  CompileContextInit(&ctx, Commands(), nullptr);
  CompiledExpr expr{};
  const char* end = nullptr;
  if (!ExprCompile(text.c_str(), &expr, &ctx, listItem ? &end : nullptr, kind)) {
    if (ctx.depth != 0) __builtin_trap();
    return 0;
  }
  if (listItem && (end < text.c_str() || end > text.c_str() + text.size())) __builtin_trap();

  CompiledExpr copy{};
  ExprCopy(&copy, &expr);
  char dump[256];
  ExprDump(dump, sizeof dump, &copy, nullptr);
  ExprDivInt(&copy, 3);
  ExprMulFloat(&copy, 0.5f);
  if (FuzzEvaluable(expr)) {
    // The evaluating player: one of the fixture match's six, by the kind byte.
    match->Arrange();
    PlayerRec* player = gGame->slots[1 + (data[0] >> 3) % 6];
    int32_t top = gExprStack.top;
    int32_t i = 0;
    float f = 0.0f;
    ExprEval(player, &expr, &i, &f);
    ExprEvalFloat(player, &copy);
    if (gExprStack.top != top) __builtin_trap();
  }
  ExprFree(&copy);
  ExprFree(&expr);
  return 0;
}
