// State definitions over any state file: every '[Statedef N]' group and its
// controllers compiled into a table, every state looked up, then freed.
#include <cstddef>
#include <cstdint>

#include "game/compile-ctx.h"
#include "game/state-def.h"
#include "lib/array.h"
#include "lib/txt-parse.h"
#include "txt-input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  TxtFile* txt = FuzzTxtRead(data, size);
  if (!txt) return 0;
  static CompileContext ctx;  // large: kept off the stack
  CompileContextInit(&ctx, nullptr, nullptr);
  StateDefTable* table = StateDefTableRead(txt, &ctx);
  if (table) {
    // A second pass over the same text, as a character's extra state file.
    StateDefTableAppend(table, txt, &ctx);
    for (int32_t slot = 0; slot < table->defs->capacity; ++slot) {
      if (table->defs->slots[slot].used && !StateDefFind(table, table->defs->slots[slot].key1)) __builtin_trap();
    }
  }
  StateDefTableFree(table);
  TxtParseClose(txt);
  return 0;
}
