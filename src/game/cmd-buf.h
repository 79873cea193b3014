// A player's commands in three stages: the command buffer collects button
// events in facing-relative terms, the input history records one event per
// tick as input changes with their ticks and hold times, and recognition
// matches command lists against the history into the active-command table
// that the "command" trigger and the AI read. The menus use the key look-ups.
#pragma once
#include <cstdint>

struct CmdRecord;
struct CommandList;
struct KeyConfig;

// Button numbers, also the slots of a KeyConfig.
enum CmdButton : int32_t {
  kCmdBtnUp = 1,
  kCmdBtnForward = 2,
  kCmdBtnDown = 3,
  kCmdBtnBack = 4,
  kCmdBtnA = 5,
  kCmdBtnB = 6,
  kCmdBtnC = 7,
  kCmdBtnX = 8,
  kCmdBtnY = 9,
  kCmdBtnZ = 10,
  kCmdBtnStart = 11,
  kCmdBtnExtra = 12,  // takes part in the buffer, has no input bit
};
constexpr int32_t kCmdBtnMax = 12;

// Button event: bits 0-3 the button (0 no event), release, resynchronised.
constexpr int32_t kCmdEvButtonMask = 0x0F;
constexpr int32_t kCmdEvRelease = 0x10;
constexpr int32_t kCmdEvResync = 0x20;

// History entries only: the press came from a key-state resynchronisation.
constexpr int32_t kCmdEntryResync = 0x100000;

constexpr int32_t kCmdBufEvents = 30;  // holds at most 29
constexpr int32_t kCmdHeldSlots = 13;

struct CommandBuffer {
  int32_t events[kCmdBufEvents];
  int32_t held[kCmdHeldSlots];  // by button number, facing-relative
  int32_t read;
  int32_t write;
  int32_t disabled;
  int32_t flipped;  // facing left: forward and back trade places on the way in
};

constexpr int32_t kInputHistorySize = 128;

struct InputHistory {
  int32_t entries[kInputHistorySize];
  int32_t ticks[kInputHistorySize];
  int32_t holds[kInputHistorySize];
  int32_t oldest;
  int32_t write;
  int32_t cursor;  // after the last entry offered to recognition
  int32_t pressTick[16];
  int32_t agingHeld;
  int32_t heldBits;
  int32_t dirState;
  int32_t pendingButtons;
};

constexpr int32_t kCmdActiveSize = 128;

struct CmdActiveTable {
  uint8_t active[kCmdActiveSize];  // ticks left, by command number
  int32_t ticks[kCmdActiveSize];   // activation tick
};

// The input word bit of a button number; 0 for 0, 12 and anything above.
int32_t CmdButtonBit(int32_t button);

// ---- Command buffer ----

void CmdBufPush(CommandBuffer* buffer, int32_t event);
void CmdBufPushFacing(CommandBuffer* buffer, int32_t event);
// An input code (release mark 0x1000) as the event of the first key-config
// slot whose key gives it.
void CmdBufPushInput(const KeyConfig* keys, CommandBuffer* buffer, int32_t inputCode);
// The oldest event, 0 when empty.
int32_t CmdBufPop(CommandBuffer* buffer);
void CmdBufClearHeld(CommandBuffer* buffer);
// Pushes a resynchronised press or release for every slot whose key's held
// state differs from the buffer's held flag.
void CmdBufUpdateFromKeys(CommandBuffer* buffer, const KeyConfig* keys);
void CmdBufSetFlip(CommandBuffer* buffer, int32_t flipped);
// 1 when the input code is the key of A to Z or start.
int CmdBufKeyIsButton(int32_t inputCode, const KeyConfig* keys);
// Low 32 bits: 1 << (slot - 1) of the first config slot whose key gives the
// code; high 32 bits: that config's index. 0 when none.
uint64_t CmdBufFindKey(int32_t inputCode, const KeyConfig* configs, int32_t count);

// ---- History and recognition ----

void InputHistorySetHeld(InputHistory* history, const CommandBuffer* buffer);
// Records one tick's event (0 for none); 1 when an entry was recorded.
int InputHistoryPush(const CommandBuffer* buffer, InputHistory* history, int32_t event, int32_t tick);

void CmdActiveClearFlags(CmdActiveTable* table);
void CmdActiveClearTicks(CmdActiveTable* table);
void CmdActiveAge(CmdActiveTable* table, int32_t step, int32_t floor);
int CmdIsActive(const CmdActiveTable* table, int32_t number);

// Offers every entry after the cursor to the commands whose kind shares a bit
// with mask, then tries the held single-element ones; the cursor ends at the
// history's write index.
void CmdRecognize(CmdActiveTable* table, const CommandList* list, InputHistory* history, int32_t tick,
                  int32_t mask);
// (Re)builds a list's index of single-element held commands, which the
// command file reader does; 0 when out of memory (the list is then left
// without an index and recognition tries every command).
int CmdListIndexHeld(CommandList* list);
void CmdRecognizeAll(CmdActiveTable* table, const CommandList* list, InputHistory* history, int32_t tick);
// 1 when the command ends at the entry just before the cursor; firstTick gets
// the tick of the entry its first element matched.
int CmdMatch(const InputHistory* history, const CmdRecord* command, int32_t* firstTick);
int CmdElemMatch(const InputHistory* history, int32_t entry, int32_t element);
