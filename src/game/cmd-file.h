// A character's command file: the [Defaults], [Remap] and [Command] groups
// compiled into the CommandList that command recognition matches against
// each player's input history.
#pragma once
#include <cstdint>

struct CompileContext;
struct TxtFile;

// Input word bits (shared with the input history's entries).
enum CmdInputBits : int32_t {
  kCmdButtonA = 0x10,
  kCmdButtonB = 0x20,
  kCmdButtonC = 0x40,
  kCmdButtonX = 0x80,
  kCmdButtonY = 0x100,
  kCmdButtonZ = 0x200,
  kCmdButtonS = 0x400,
  kCmdUp = 0x1000,
  kCmdForward = 0x2000,
  kCmdDown = 0x4000,
  kCmdBack = 0x8000,
  kCmdRelease = 0x10000,
  kCmdHeld = 0x20000,
  kCmdContains = 0x40000,
  kCmdNeutral = 0x80000,
  kCmdDirections = 0xF000,
};
constexpr int32_t kCmdHoldShift = 22;   // bits 22-31: minimum hold time / 4 of a release
constexpr int32_t kCmdHoldMax = 1023;
constexpr int32_t kCmdElementMax = 256;
constexpr int32_t kCmdNumberMax = 128;  // unique command numbers (recovery's 0 included)
constexpr int32_t kCmdBufferTimeMax = 30;
constexpr int32_t kCmdFlagStrict = 1;

enum CmdKind : int32_t { kCmdKindNormal = 1, kCmdKindRecovery = 2 };

struct CmdElement {
  int32_t input;
  int32_t flags;  // kCmdFlagStrict
};

struct CmdRecord {
  CmdElement* elements;
  int32_t elementCount;
  int32_t time;        // ticks within which the whole sequence must be entered (>= 1)
  int32_t bufferTime;  // ticks the command stays active once recognised (1..30)
  int32_t number;      // index into the player's active-command table
  int32_t kind;        // CmdKind
};

// A single-element held command ("/F") in the form recognition tests on
// every tick: the held bits masked, compared with value, or with any set.
struct CmdHeldSingle {
  int32_t mask;
  int32_t value;
  int32_t any;
  int32_t number;
  int32_t kind;
};

struct CommandList {
  CmdRecord* commands;
  char** labels;  // one per command, the name without quotes; may be freed early
  int32_t count;
  int32_t labelCount;  // the next-number counter's final value
  // The single-element held commands, which recognition tries on every
  // tick; null when the list was never indexed.
  CmdHeldSingle* heldSingles;
  int32_t heldSingleCount;
};

// Button map: the input bit of each of a, b, c, x, y, z, s after [Remap].
struct CmdButtonMap {
  int32_t bits[7];
};
void CmdButtonMapDefault(CmdButtonMap* map);

// 1, or 0 with the message in the context's error text (nothing kept).
int CmdFileRead(TxtFile* txt, CommandList* list, CompileContext* ctx);
int CmdFileLoad(const char* path, CommandList* list, CompileContext* ctx);
// Compiles one command string into the record's elements; 0 when malformed.
int CmdStringCompile(CmdRecord* record, const char* text, const CmdButtonMap* map);
// Characters used by the symbol at text (1 or 2), 0 for an unknown symbol.
int CmdSymbolParse(const char* text, int32_t* out, const CmdButtonMap* map);
void CmdListFree(CommandList* list);
void CmdListFreeLabels(CommandList* list);
// Command number of a label (compared whole, with case), -1 when absent or
// the labels are gone.
int32_t CmdListFindLabel(const CommandList* list, const char* label, int32_t length);
