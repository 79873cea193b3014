/*
 * Keeps the error texts of one character compile inside its own context instead of in shared
 * state. The formatting writers all go through WriteFormatted, which finishes the text before the
 * plain writer stores it. CompileContextInit must come first, and CompileContextPublish finally
 * copies both texts out to where the rest of the game looks for them.
 */
#include "game/compile-ctx.h"

#include <cstdarg>
#include <cstdio>

#include "game/common.h"

namespace {

// Formats into a buffer of its own first: an argument may be the very text
// that write replaces or extends.
template <size_t kSize>
__attribute__((format(printf, 3, 0))) void WriteFormatted(CompileContext* ctx,
                                                          void (*write)(CompileContext*, const char*),
                                                          const char* format, va_list args) {
  char text[kSize];
  std::vsnprintf(text, sizeof text, format, args);
  write(ctx, text);
}

}  // namespace

// Clears the whole context, so both texts start empty, depth is 0 and consts is null; a caller
// that has constants sets them afterwards.
void CompileContextInit(CompileContext* ctx, const CommandList* commands, const GameOptions* options) {
  *ctx = CompileContext{};
  ctx->commands = commands;
  ctx->options = options;
}

void CompileErrSet(CompileContext* ctx, const char* text) {
  StrCopy(ctx->errorText, sizeof ctx->errorText, text ? text : "");
}

void CompileErrSetF(CompileContext* ctx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted<kGameErrorTextSize>(ctx, CompileErrSet, format, args);
  va_end(args);
}

void CompileErrAppend(CompileContext* ctx, const char* text) {
  StrAppend(ctx->errorText, sizeof ctx->errorText, text ? text : "");
}

void CompileErrAppendF(CompileContext* ctx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The buffer bounds the new piece alone; StrAppend then bounds the joined chain.
  WriteFormatted<kGameErrorTextSize>(ctx, CompileErrAppend, format, args);
  va_end(args);
}

void CompileLibErrSet(CompileContext* ctx, const char* text) {
  StrCopy(ctx->libErrorText, sizeof ctx->libErrorText, text ? text : "");
}

void CompileLibErrSetF(CompileContext* ctx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  WriteFormatted<kUtilErrorTextSize>(ctx, CompileLibErrSet, format, args);
  va_end(args);
}

// Replaces both target texts, even with empty ones, so call it on the thread that will report the
// failure.
void CompileContextPublish(const CompileContext* ctx) {
  ErrGameTextSet(ctx->errorText);
  UtilErrorTextSet(ctx->libErrorText);
}
