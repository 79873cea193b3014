// Input scripts for command tests, the command trace and the command
// benchmark: a line of ticks separated by blanks, one token per tick.
//
//   +S, -S    press, release the key of button symbol S: U F D B (up, the
//             forward key, down, the back key, as seen facing right),
//             a b c x y z s, and e (the extra slot without an input bit)
//   *+S, *-S  the same, marked as a key-state resynchronisation
//   T         turn: the buffer's facing flips, then the tick goes on
//   .         no new input
//   wN        N ticks without new input
//   A|B       several events of one poll in one tick, in that order
//   # ...     a comment to the end of the line
//
// Every tick pushes its events into the buffer (through the facing swap),
// then takes one event out, as player control does. Header-only, so the
// benchmark can share it without linking the test support.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/cmd-buf.h"
#include "game/cmd-file.h"
#include "lib/util.h"

struct CmdTickInput {
  bool turn = false;
  std::vector<int32_t> events;  // button events, pushed in order
};

inline int32_t CmdScriptButton(char symbol) {
  static constexpr char kSymbols[] = "UFDBabcxyzse";
  const char* at = symbol ? std::strchr(kSymbols, symbol) : nullptr;
  return at ? static_cast<int32_t>(at - kSymbols) + 1 : 0;
}

// One event token ("+F", "*-a"); 0 when malformed.
inline int32_t CmdScriptEvent(const std::string& token) {
  size_t at = 0;
  int32_t flags = 0;
  if (at < token.size() && token[at] == '*') {
    flags |= kCmdEvResync;
    ++at;
  }
  if (at + 2 != token.size() || (token[at] != '+' && token[at] != '-')) return 0;
  if (token[at] == '-') flags |= kCmdEvRelease;
  const int32_t button = CmdScriptButton(token[at + 1]);
  return button ? button | flags : 0;
}

// Appends the ticks of a script; false (with the bad token in error) when a
// token is malformed.
inline bool CmdScriptParse(const std::string& text, std::vector<CmdTickInput>* ticks, std::string* error = nullptr) {
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r')) ++i;
    if (i >= text.size()) break;
    if (text[i] == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;
    }
    size_t end = i;
    while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' && text[end] != '\r') ++end;
    const std::string token = text.substr(i, end - i);
    i = end;
    if (token == ".") {
      ticks->emplace_back();
      continue;
    }
    if (token[0] == 'w' && token.size() > 1 && token.find_first_not_of("0123456789", 1) == std::string::npos) {
      ticks->resize(ticks->size() + std::stoul(token.substr(1)));
      continue;
    }
    CmdTickInput tick;
    size_t from = 0;
    for (;;) {
      const size_t bar = token.find('|', from);
      const std::string part = token.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
      if (part == "T") {
        tick.turn = true;
      } else if (const int32_t event = CmdScriptEvent(part)) {
        tick.events.push_back(event);
      } else {
        if (error) *error = token;
        return false;
      }
      if (bar == std::string::npos) break;
      from = bar + 1;
    }
    ticks->push_back(tick);
  }
  return true;
}

// A command list built from command strings, owning its memory.
class CmdTestList {
 public:
  CmdTestList() = default;
  CmdTestList(const CmdTestList&) = delete;
  CmdTestList& operator=(const CmdTestList&) = delete;
  ~CmdTestList() {
    for (CmdRecord& c : records_) UtilFree(c.elements);
    UtilFree(list_.heldSingles);
  }
  // Adds a command numbered by its place (from 1; kind 2 gets number 0);
  // false when the string does not compile.
  bool Add(const char* text, int32_t time = 15, int32_t bufferTime = 1, int32_t kind = kCmdKindNormal) {
    CmdRecord r{};
    CmdButtonMap map;
    CmdButtonMapDefault(&map);
    if (!CmdStringCompile(&r, text, &map)) return false;
    r.time = time;
    r.bufferTime = bufferTime;
    r.kind = kind;
    r.number = kind == kCmdKindRecovery ? 0 : static_cast<int32_t>(records_.size()) + 1;
    records_.push_back(r);
    list_.commands = records_.data();
    list_.count = static_cast<int32_t>(records_.size());
    return CmdListIndexHeld(&list_) == 1;
  }
  const CommandList* list() const { return &list_; }
  const CmdRecord& at(size_t i) const { return records_[i]; }

 private:
  std::vector<CmdRecord> records_;
  CommandList list_{};
};

// The per-tick sequence of a human player outside any pause or hit pause:
// take one event, note the held buttons, age the table, record the event and
// recognise both command kinds from the same cursor.
struct CmdRig {
  CommandBuffer buffer{};
  InputHistory history{};
  CmdActiveTable table{};
  const CommandList* list = nullptr;
  int32_t tick = 0;

  void Feed(const CmdTickInput& in) {
    if (in.turn) CmdBufSetFlip(&buffer, buffer.flipped ? 0 : 1);
    for (int32_t e : in.events) CmdBufPushFacing(&buffer, e);
  }
  void Step(const CmdTickInput& in) {
    Feed(in);
    const int32_t event = CmdBufPop(&buffer);
    InputHistorySetHeld(&history, &buffer);
    CmdActiveAge(&table, 1, 0);
    InputHistoryPush(&buffer, &history, event, tick);
    const int32_t from = history.cursor;
    CmdRecognize(&table, list, &history, tick, kCmdKindNormal);
    history.cursor = from;
    CmdRecognize(&table, list, &history, tick, kCmdKindRecovery);
    ++tick;
  }
};

