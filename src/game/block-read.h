// Small readers the controller compiler and the parameter-block readers
// share: prefixed keys, value lists that must use up their text, first-letter
// codes, transparency names and quoted names, all reporting into the compile
// context.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>

#include "game/expr.h"

struct CompileContext;
struct PlayerRec;
struct TxtFile;

// A key with an optional prefix ("envshake." + "time"), cut to fit.
struct BlockKey {
  char text[64];
  BlockKey(const char* prefix, const char* key);
  operator const char*() const { return text; }
};

// Reads the key's value as a list (types as for ParamList) into slots.
// An absent key gives 1 with count 0 and the slots untouched. A value that
// fails to compile, or text left over (unless allowRest), gives 0.
int BlockList(TxtFile* txt, const char* key, const char* types, CompileContext* ctx,
              std::span<CompiledExpr* const> slots, int32_t* count = nullptr, bool allowRest = false);
inline int BlockList(TxtFile* txt, const char* key, const char* types, CompileContext* ctx,
                     std::initializer_list<CompiledExpr*> slots, int32_t* count = nullptr, bool allowRest = false) {
  return BlockList(txt, key, types, ctx, std::span<CompiledExpr* const>(slots.begin(), slots.size()), count,
                   allowRest);
}

// Index in letters of the value's first character, without case; -1 when it
// is none of them (or the value is empty).
int32_t BlockLetter(const char* value, const char* letters);

// Transparency names of the trans controller, explods and after-images.
enum TransKind : int32_t {
  kTransUnknown = -2,  // accepted by explods and after-images: draws nothing
  kTransDefault = -1,
  kTransNone = 0,
  kTransAdd = 1,
  kTransSub = 2,
  kTransAddAlpha = 3,
};
// Decodes a transparency name (compared whole, without case; empty is
// "default"). Returns 1 for a known name, 0 for an unknown one (kind
// kTransUnknown). isAdd1 is set for "add1" (alpha 256, 128).
int BlockTransDecode(const char* value, int32_t* kind, int* isAdd1);

// A double-quoted value of at most maxLength characters into out (which
// holds maxLength + 1). Absent key: 1 and out empty. Unquoted: 0 with the
// message in the context.
int BlockQuotedGet(TxtFile* txt, const char* key, char* out, int32_t maxLength, CompileContext* ctx);

// Frees every expression of a block's slot array.
void BlockSlotsFree(CompiledExpr* slots, int32_t count);

// Evaluation helpers for the block evaluators: a checked int (warning and
// replacement below a limit) and flags.
int32_t BlockEvalFlag(PlayerRec* player, const CompiledExpr* expr);
