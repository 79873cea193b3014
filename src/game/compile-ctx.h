// The compile context: everything a character's script compilers read, plus
// the texts they write their messages into. One context belongs to one
// character load, so a character can be compiled on any thread without
// touching shared state; the loader publishes the texts on failure.
#pragma once
#include <cstdint>

#include "game/game-state.h"
#include "lib/util.h"

struct CommandList;
struct CharConsts;
struct GameOptions;

// Deepest nesting of brackets, intervals, redirect arguments and function
// arguments one expression may have.
constexpr int32_t kCompileNestMax = 64;

struct CompileContext {
  // The character's compiled commands; "command" triggers resolve their
  // labels here. Null: the character has no commands (every label fails).
  const CommandList* commands;
  // The character's constants, when the caller has them (readers that only
  // compile expressions never look).
  const CharConsts* consts;
  // The configuration's rules, read-only; null when there are none.
  const GameOptions* options;
  // The message chain of this load (the game error text's role): innermost
  // message first, one context line per level.
  char errorText[kGameErrorTextSize];
  // The expression compiler's own messages (the library error text's role).
  char libErrorText[kUtilErrorTextSize];
  // Current nesting depth of the compile in progress.
  int32_t depth;
};

void CompileContextInit(CompileContext* ctx, const CommandList* commands, const GameOptions* options);

// Message writers. Formats are the program's own; content text goes in as
// "%s" arguments and the result is cut to fit, never overrun.
void CompileErrSet(CompileContext* ctx, const char* text);
void CompileErrSetF(CompileContext* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
void CompileErrAppend(CompileContext* ctx, const char* text);
void CompileErrAppendF(CompileContext* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));
void CompileLibErrSet(CompileContext* ctx, const char* text);
void CompileLibErrSetF(CompileContext* ctx, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Copies the context's texts into the game error text and the calling
// thread's library error text (the loader does this on the game thread
// before it reports a failed load).
void CompileContextPublish(const CompileContext* ctx);
