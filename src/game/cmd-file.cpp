/*
 * Compiles a command text file into a CommandList of input elements, command numbers and times.
 * CmdFileRead takes the defaults and the button remapping first, since the commands are compiled
 * with them, then hands each command group to ReadCommand, which stores the label, picks a number
 * and has CmdStringCompile turn the command string into input words. The held-command index is
 * built last, once the commands are in place. A failure frees the partly built list and leaves a
 * message in the context.
 */
#include "game/cmd-file.h"

#include <cstring>
#include <string>

#include "game/cmd-buf.h"
#include "game/compile-ctx.h"
#include "game/expr.h"
#include "lib/txt-parse.h"
#include "lib/util.h"

namespace {

constexpr char kButtonLetters[] = "abcxyzs";

int32_t ButtonIndex(char c) {
  // strchr also finds the terminator, so without this test a null character would give index 7,
  // one past the last map slot.
  const char* at = c ? std::strchr(kButtonLetters, c) : nullptr;
  return at ? static_cast<int32_t>(at - kButtonLetters) : -1;
}

int32_t ClampTime(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Minimum hold time of a release, in the word's top ten bits.
int32_t HoldBits(const char** at) {
  const char* p = *at;
  int64_t n = 0;
  while (ExprIsDigit(*p)) {
    if (n < 1000000) n = n * 10 + (*p - '0');
    ++p;
  }
  *at = p;
  // Kept in units of four, rounded down: "~30" stores 7, and 4092 or more stores 1023, the largest
  // value that fits in ten bits.
  int64_t quarter = n / 4;
  if (quarter > kCmdHoldMax) quarter = kCmdHoldMax;
  return static_cast<int32_t>(static_cast<uint32_t>(quarter) << kCmdHoldShift);
}

char* DupRange(const char* begin, size_t n) {
  char* s = static_cast<char*>(UtilCalloc(n + 1, 1));
  if (s) std::memcpy(s, begin, n);
  return s;
}

}  // namespace

void CmdButtonMapDefault(CmdButtonMap* map) {
  static constexpr int32_t kBits[7] = {kCmdButtonA, kCmdButtonB, kCmdButtonC, kCmdButtonX,
                                       kCmdButtonY, kCmdButtonZ, kCmdButtonS};
  for (int i = 0; i < 7; ++i) map->bits[i] = kBits[i];
}

// Capitals are directions and neutral, small letters are buttons, so B is back while b is a
// button. After D or U the next letter is looked at first, so "DF" is one diagonal symbol of two
// characters.
int CmdSymbolParse(const char* text, int32_t* out, const CmdButtonMap* map) {
  switch (text[0]) {
    case 'B': *out = kCmdBack; return 1;
    case 'F': *out = kCmdForward; return 1;
    case 'N': *out = kCmdNeutral; return 1;
    case 'D':
    case 'U': {
      int32_t vertical = text[0] == 'D' ? kCmdDown : kCmdUp;
      if (text[1] == 'B' || text[1] == 'F') {
        *out = vertical | (text[1] == 'B' ? kCmdBack : kCmdForward);
        return 2;
      }
      *out = vertical;
      return 1;
    }
    default: {
      int32_t index = ButtonIndex(text[0]);
      if (index < 0) return 0;
      *out = map->bits[index];
      return 1;
    }
  }
}

// Builds the elements in a local array and changes the record only once the whole string has
// compiled and the copy is allocated, so a failure leaves the old elements in place. Success frees
// them, so record->elements must be null or owned by the record.
int CmdStringCompile(CmdRecord* record, const char* text, const CmdButtonMap* map) {
  if (!text) return 0;
  CmdElement elements[kCmdElementMax];
  int32_t count = 0;
  const char* p = text;
  for (;;) {
    while (ExprIsBlank(*p)) ++p;
    if (!*p) return 0;
    int32_t flags = 0, word = 0;
    // The prefixes are accepted in this order only: > / ~ $ +. So "~30$D" becomes release, hold 7,
    // contains and down in one word, while "$~D" fails because ~ is not a symbol.
    if (*p == '>') {
      flags |= kCmdFlagStrict;
      ++p;
    }
    if (*p == '/') {
      word |= kCmdHeld;
      ++p;
    }
    if (*p == '~') {
      ++p;
      word |= kCmdRelease | HoldBits(&p);
    }
    if (*p == '$') {
      word |= kCmdContains;
      ++p;
    }
    if (*p == '+') ++p;
    for (;;) {
      int32_t bits = 0;
      int used = CmdSymbolParse(p, &bits, map);
      if (!used) return 0;
      word |= bits;
      p += used;
      if (*p != '+') break;
      ++p;
    }
    while (*p && *p != ',') ++p;

    // Whole words are compared, so "F,/F" is no repeat, and buttons alone do not count. "F,F" is
    // stored as three elements: 0x2000, then 0x12000 and 0x2000, both strict.
    bool repeat = count > 0 && elements[count - 1].input == word && (word & (kCmdDirections | kCmdNeutral));
    if (count + (repeat ? 2 : 1) > kCmdElementMax) return 0;
    if (repeat) {
      // The same direction twice: it must be let go in between.
      CmdElement release = {elements[count - 1].input | kCmdRelease, kCmdFlagStrict};
      elements[count++] = release;
      flags |= kCmdFlagStrict;
    }
    elements[count++] = {word, flags};

    if (!*p) break;
    ++p;  // the comma
    if (!*p) break;
  }
  CmdElement* copy = static_cast<CmdElement*>(UtilCalloc(count, sizeof(CmdElement)));
  if (!copy) return 0;
  std::memcpy(copy, elements, count * sizeof(CmdElement));
  UtilFree(record->elements);
  record->elements = copy;
  record->elementCount = count;
  return 1;
}

// Can be called on its own once labels are no longer looked up; the command numbers stay in the
// records. It relies on list->count, so it must run before the list is cleared.
void CmdListFreeLabels(CommandList* list) {
  if (!list->labels) return;
  for (int32_t i = 0; i < list->count; ++i) UtilFree(list->labels[i]);
  UtilFree(list->labels);
  list->labels = nullptr;
}

void CmdListFree(CommandList* list) {
  if (!list) return;
  CmdListFreeLabels(list);
  UtilFree(list->heldSingles);
  if (list->commands) {
    for (int32_t i = 0; i < list->count; ++i) UtilFree(list->commands[i].elements);
    UtilFree(list->commands);
  }
  *list = CommandList{};
}

// label need not end in a null, as length sets how much is compared. The first match will do,
// because ReadCommand gives equal labels the same number.
int32_t CmdListFindLabel(const CommandList* list, const char* label, int32_t length) {
  if (!list || !list->labels || !label || length < 0) return -1;
  for (int32_t i = 0; i < list->count; ++i) {
    const char* l = list->labels[i];
    if (l && static_cast<int32_t>(std::strlen(l)) == length && std::memcmp(l, label, length) == 0) {
      return list->commands[i].number;
    }
  }
  return -1;
}

namespace {

void ReadDefaults(TxtFile* txt, int32_t* time, int32_t* bufferTime) {
  *time = 15;
  *bufferTime = 1;
  if (TxtParseGroupFind(txt, "Defaults") < 0) return;
  if (TxtParseGetInt(txt, "command.time", time) && *time < 1) *time = 1;
  if (TxtParseGetInt(txt, "command.buffer.time", bufferTime)) {
    *bufferTime = ClampTime(*bufferTime, 1, kCmdBufferTimeMax);
  }
}

void ReadRemap(TxtFile* txt, CmdButtonMap* map) {
  CmdButtonMapDefault(map);
  if (TxtParseGroupFind(txt, "Remap") < 0) return;
  // Letters are looked up in the map as it was before remapping, so a swap works: with a = b and b
  // = a, a gets 0x20 and b gets 0x10. Reading the changing map would give both 0x20.
  CmdButtonMap original = *map;
  for (int i = 0; i < 7; ++i) {
    char key[2] = {kButtonLetters[i], '\0'};
    const char* value = TxtParseGetValue(txt, key);
    if (!value) continue;
    int32_t index = ButtonIndex(value[0]);
    // A letter the map does not know switches the button off: bit 1 is no input.
    map->bits[i] = index >= 0 ? original.bits[index] : 1;
  }
}

bool IsCommandGroup(const char* header) {
  return header && header[0] == '[' && StrEqualNoCaseN(header + 1, "command", 7);
}

// Reads one [Command] group (the current one) as command i (1-based).
int ReadCommand(TxtFile* txt, CommandList* list, int32_t i, int32_t* counter, const CmdButtonMap* map,
                int32_t defaultTime, int32_t defaultBufferTime, CompileContext* ctx) {
  CmdRecord* record = &list->commands[i - 1];
  const char* name = TxtParseGetValue(txt, "name");
  if (!name) {
    CompileErrSetF(ctx, "Command %i missing name parameter", i);
    return 0;
  }
  size_t n = std::strlen(name);
  // The length test rejects a lone quote, which would pass as both first and last character and
  // make n - 2 wrap around.
  if (n < 2 || name[0] != '"' || name[n - 1] != '"') {
    CompileErrSetF(ctx, "Command %i name not in quotes", i);
    return 0;
  }
  char* label = DupRange(name + 1, n - 2);
  if (!label) {
    CompileErrSet(ctx, "Out of memory reading commands");
    return 0;
  }
  list->labels[i - 1] = label;
  list->count = i;  // the record and its label now belong to the list

  if (std::strcmp(name, "\"recovery\"") == 0) {
    record->number = 0;
    record->kind = kCmdKindRecovery;
    ++*counter;
  } else {
    record->kind = kCmdKindNormal;
    record->number = -1;
    // Takes over the number of an earlier command with the same label, so that alternative inputs
    // activate the same table entry. A new label gets the next number, 127 at most, as the active
    // table has 128 entries.
    for (int32_t k = i - 2; k >= 0; --k) {
      if (std::strcmp(list->labels[k], label) == 0) {
        record->number = list->commands[k].number;
        break;
      }
    }
    if (record->number < 0) {
      if (*counter >= kCmdNumberMax) {
        CompileErrSetF(ctx, "Player has too many commands. Only %i unique commands labels allowed.",
                       kCmdNumberMax);
        return 0;
      }
      record->number = (*counter)++;
    }
  }

  const char* command = TxtParseGetValue(txt, "command");
  if (!command) {
    CompileErrSetF(ctx, "Command %i \"%s\" missing command parameter", i, label);
    return 0;
  }
  if (!CmdStringCompile(record, command, map)) {
    CompileErrAppend(ctx, "\nError in command: ");
    CompileErrAppend(ctx, label);
    return 0;
  }
  record->time = defaultTime;
  if (TxtParseGetInt(txt, "time", &record->time) && record->time < 1) record->time = 1;
  record->bufferTime = defaultBufferTime;
  if (TxtParseGetInt(txt, "buffer.time", &record->bufferTime)) {
    record->bufferTime = ClampTime(record->bufferTime, 1, kCmdBufferTimeMax);
  }
  return 1;
}

}  // namespace

int CmdFileRead(TxtFile* txt, CommandList* list, CompileContext* ctx) {
  *list = CommandList{};
  int32_t defaultTime, defaultBufferTime;
  ReadDefaults(txt, &defaultTime, &defaultBufferTime);
  CmdButtonMap map;
  ReadRemap(txt, &map);
  int32_t total = TxtParseGroupCount(txt, "command");
  if (total <= 0) {
    CompileErrSet(ctx, "Need at least 1 command");
    return 0;
  }
  list->commands = static_cast<CmdRecord*>(UtilCalloc(total, sizeof(CmdRecord)));
  list->labels = static_cast<char**>(UtilCalloc(total, sizeof(char*)));
  if (!list->commands || !list->labels) {
    UtilFree(list->commands);
    UtilFree(list->labels);
    *list = CommandList{};
    CompileErrSet(ctx, "Out of memory reading commands");
    return 0;
  }
  int32_t counter = 1, i = 0;
  // Both arrays were sized by total, so i must not pass it even if the count and this walk
  // disagree on what a command group is.
  for (const char* header = TxtParseGroupFirst(txt); header && i < total; header = TxtParseGroupNext(txt)) {
    if (!IsCommandGroup(header)) continue;
    ++i;
    if (!ReadCommand(txt, list, i, &counter, &map, defaultTime, defaultBufferTime, ctx)) {
      // ReadCommand raises list->count as soon as a record owns memory, so this also frees a
      // half-read command.
      CmdListFree(list);
      return 0;
    }
  }
  list->count = i;
  list->labelCount = counter;
  if (!CmdListIndexHeld(list)) {
    CmdListFree(list);
    CompileErrSet(ctx, "Out of memory reading commands");
    return 0;
  }
  return 1;
}

// The list holds its own copies of labels and elements, so the text can be closed right after
// reading. If the file does not open, the list is left untouched.
int CmdFileLoad(const char* path, CommandList* list, CompileContext* ctx) {
  TxtFile* txt = TxtParseOpen(path);
  if (!txt) {
    CompileErrSet(ctx, "Can't open file");
    return 0;
  }
  int ok = CmdFileRead(txt, list, ctx);
  TxtParseClose(txt);
  return ok;
}
