#include "game/compile-ctx.h"

#include <cstdarg>
#include <cstdio>

#include "game/common.h"

void CompileContextInit(CompileContext* ctx, const CommandList* commands, const GameOptions* options) {
  *ctx = CompileContext{};
  ctx->commands = commands;
  ctx->options = options;
}

void CompileErrSet(CompileContext* ctx, const char* text) {
  StrCopy(ctx->errorText, sizeof ctx->errorText, text ? text : "");
}

void CompileErrSetF(CompileContext* ctx, const char* format, ...) {
  char text[kGameErrorTextSize];  // the argument may be the error text itself
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  CompileErrSet(ctx, text);
}

void CompileErrAppend(CompileContext* ctx, const char* text) {
  StrAppend(ctx->errorText, sizeof ctx->errorText, text ? text : "");
}

void CompileErrAppendF(CompileContext* ctx, const char* format, ...) {
  char text[kGameErrorTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  CompileErrAppend(ctx, text);
}

void CompileLibErrSet(CompileContext* ctx, const char* text) {
  StrCopy(ctx->libErrorText, sizeof ctx->libErrorText, text ? text : "");
}

void CompileLibErrSetF(CompileContext* ctx, const char* format, ...) {
  char text[kUtilErrorTextSize];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  CompileLibErrSet(ctx, text);
}

void CompileContextPublish(const CompileContext* ctx) {
  ErrGameTextSet(ctx->errorText);
  UtilErrorTextSet(ctx->libErrorText);
}
