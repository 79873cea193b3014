// Command recognition over any command file and any event stream: the bytes
// up to the first 0 are a command file, every byte after it one tick. A
// tick's byte: bits 0-5 a button event (button, release, resync), bit 6 the
// event goes straight into the history instead of through the buffer, bit 7
// the player turns first. Each tick then records one event and recognises
// both command kinds from the same cursor, as player control does.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "game/cmd-buf.h"
#include "game/cmd-file.h"
#include "game/compile-ctx.h"
#include "lib/txt-parse.h"
#include "txt-input.h"

namespace {

void Tick(CommandBuffer* buffer, InputHistory* history, CmdActiveTable* table, const CommandList* list,
          uint8_t byte, int32_t tick) {
  if (byte & 0x80) CmdBufSetFlip(buffer, buffer->flipped ? 0 : 1);
  const int32_t raw = byte & 0x3F;
  int32_t event = 0;
  if (byte & 0x40) {
    event = raw;
  } else {
    if (raw) CmdBufPushFacing(buffer, raw);
    event = CmdBufPop(buffer);
  }
  InputHistorySetHeld(history, buffer);
  CmdActiveAge(table, 1, (byte & 0xC0) == 0xC0 ? 2 : 0);
  InputHistoryPush(buffer, history, event, tick);
  const int32_t from = history->cursor;
  CmdRecognize(table, list, history, tick, kCmdKindNormal);
  history->cursor = from;
  CmdRecognize(table, list, history, tick, kCmdKindRecovery);
  if (history->cursor != history->write) __builtin_trap();
  if (history->oldest < 0 || history->oldest >= kInputHistorySize) __builtin_trap();
  for (uint8_t a : table->active) {
    if (a > kCmdBufferTimeMax) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  const size_t textSize = end ? static_cast<size_t>(end - data) : size;
  TxtFile* txt = FuzzTxtRead(data, textSize);
  if (!txt) return 0;
  static CompileContext ctx;  // large: kept off the stack
  CompileContextInit(&ctx, nullptr, nullptr);
  CommandList list{};
  const int ok = CmdFileRead(txt, &list, &ctx);
  TxtParseClose(txt);
  if (!ok) return 0;
  static CommandBuffer buffer;
  static InputHistory history;
  static CmdActiveTable table;
  buffer = CommandBuffer{};
  history = InputHistory{};
  table = CmdActiveTable{};
  int32_t tick = 1;
  for (size_t i = textSize + 1; i < size; ++i) Tick(&buffer, &history, &table, &list, data[i], tick++);
  CmdListFree(&list);
  return 0;
}
