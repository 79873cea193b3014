/*
 * Turns single keys of a definition text into compiled expressions, codes and names for the block
 * readers. The key readers treat an absent key as success, so the caller keeps its default, and
 * return 0 for a value they cannot accept. BlockEvalFlag belongs to the later stage, when the
 * compiled expressions are evaluated for a player.
 */
#include "game/block-read.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "game/common.h"
#include "game/compile-ctx.h"
#include "game/state-i.h"
#include "lib/txt-parse.h"
#include "lib/util.h"

BlockKey::BlockKey(const char* prefix, const char* key) {
  // A null part counts as empty, and a longer result is cut to 63 characters plus the terminator.
  std::snprintf(text, sizeof text, "%s%s", prefix ? prefix : "", key ? key : "");
}

int BlockList(TxtFile* txt, const char* key, const char* types, CompileContext* ctx,
              std::span<CompiledExpr* const> slots, int32_t* count, bool allowRest) {
  if (count) *count = 0;
  const char* value = TxtParseGetValue(txt, key);
  if (!value) return 1;
  const char* pos = value;
  int read = ParamList(value, types, ctx, &pos, slots);
  if (count) *count = read;
  // ParamList moves pos past what it has read, so anything but the terminator here is leftover
  // text.
  return allowRest || *pos == '\0';
}

int32_t BlockLetter(const char* value, const char* letters) {
  if (!value || !*value) return -1;
  // Only the first character counts: with the letters "SCA", both "s" and "Stand" give 0.
  const char c = StrLowerChar(*value);
  for (int32_t i = 0; letters[i]; ++i) {
    if (StrLowerChar(letters[i]) == c) return i;
  }
  return -1;
}

int BlockTransDecode(const char* value, int32_t* kind, int* isAdd1) {
  std::string name = value ? value : "";
  StrLower(name.data());
  *isAdd1 = 0;
  struct Name {
    const char* text;
    int32_t kind;
  };
  // Two names share kTransAddAlpha, and isAdd1 tells them apart: "Add1" gives that kind with
  // isAdd1 set.
  static constexpr Name kNames[] = {{"none", kTransNone},         {"default", kTransDefault}, {"", kTransDefault},
                                    {"add", kTransAdd},           {"sub", kTransSub},         {"addalpha", kTransAddAlpha},
                                    {"add1", kTransAddAlpha}};
  for (const Name& n : kNames) {
    if (name == n.text) {
      *kind = n.kind;
      *isAdd1 = name == "add1";
      return 1;
    }
  }
  *kind = kTransUnknown;
  return 0;
}

int BlockQuotedGet(TxtFile* txt, const char* key, char* out, int32_t maxLength, CompileContext* ctx) {
  out[0] = '\0';
  const char* value = TxtParseGetValue(txt, key);
  if (!value) return 1;
  if (!QuotedValueCopy(value, out, maxLength)) {
    CompileErrSetF(ctx, "String value for %s must be in quotes", key);
    return 0;
  }
  return 1;
}

void BlockSlotsFree(CompiledExpr* slots, int32_t count) {
  // Releases what the expressions hold; the array itself stays with the caller.
  for (int32_t i = 0; i < count; ++i) ExprFree(&slots[i]);
}

int32_t BlockEvalFlag(PlayerRec* player, const CompiledExpr* expr) { return ExprEvalInt(player, expr, 0) != 0; }
