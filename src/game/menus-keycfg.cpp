// The key and pad configuration screen: both players' keys (or pad buttons)
// side by side, a column assigned anew in one pass or set to its defaults,
// everything written back and the remapping rebuilt on "Exit".
#include <cstdio>

#include "game/config.h"
#include "game/game-state.h"
#include "game/menus.h"
#include "lib/bgm.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/joy-lib.h"
#include "lib/kbll-lib.h"
#include "lib/log.h"
#include "lib/timer.h"
#include "lib/util.h"
#include "lib/vbuf.h"

namespace {

constexpr int32_t kRows = 11;  // Up, Down, Left, Right, A, B, C, X, Y, Z, Start
constexpr int32_t kRowSlots[kRows] = {1, 3, 4, 2, 5, 6, 7, 8, 9, 10, 11};
constexpr const char* kRowNames[14] = {"Config all", "Up", "Down", "Left", "Right", "A",       "B",
                                       "C",          "X",  "Y",    "Z",    "Start", "Default", "Exit"};
constexpr int32_t kRowConfigAll = 0, kRowDefault = 12, kRowExit = 13;
constexpr int32_t kPadIndexBits = 0x60;  // bits 5 and 6: the pad a pad code comes from
constexpr int32_t kPadButtonFirst = 5, kPadButtonLast = 31;

constexpr uint16_t kWhite = ScreenColour(31, 63, 31);
constexpr uint16_t kGrey = ScreenColour(24, 48, 24);
constexpr uint16_t kHint = ScreenColour(16, 63, 31);

struct KeyScreen {
  int32_t mode = kKeyConfigKeys;
  int32_t columns[2][kRows] = {};
  int32_t backup[kRows] = {};
  int32_t column = 0;
  int32_t row = kRowConfigAll;
  int32_t assigning = 0;  // 0 no, 1 column 0, 2 column 1
  int32_t assignIndex = 0;
  int32_t frame = 0;
  bool done = false;
};

int32_t NoneValue(int32_t mode) { return mode == kKeyConfigPads ? kPadNone : kKeyNone; }

KeyConfig& Edited(int32_t mode, int32_t player) {
  return mode == kKeyConfigPads ? gGame->filePadKeys[player] : gGame->userKeys[player];
}

// Keys: the built-in keys; pads: pad 0's codes 1-11 for player 1 and pad
// 1's 33-43 for player 2.
int32_t DefaultValue(int32_t mode, int32_t player, int32_t row) {
  if (mode == kKeyConfigPads) return 32 * player + row + 1;
  return gGame->defaultKeys[player].key[kRowSlots[row]];
}

// Only a pad's directions and buttons: a code of another pad range or with
// bit 0 would break the remapping at "Exit".
bool PadPress(int32_t pad) { return pad > 0 && pad < kPadNone && (pad & 31) != 0; }

void AssignStop(KeyScreen& s) {
  s.assigning = 0;
  ScreenRepeatSet(1);
}

// Esc while assigning: only the column being assigned goes back.
void AssignCancel(KeyScreen& s) {
  const int32_t c = s.assigning - 1;
  for (int32_t r = 0; r < kRows; ++r) s.columns[c][r] = s.backup[r];
  AssignStop(s);
  s.row = kRowConfigAll;
}

void Fill(KeyScreen& s, int32_t value) {
  s.columns[s.assigning - 1][s.assignIndex] = value;
  if (++s.assignIndex == kRows) AssignStop(s);
}

void AssignInput(KeyScreen& s, int32_t key, int32_t pad) {
  const bool keyPress = key > 0 && key < kKbRelease;
  const bool space = key == kKbCodeSpace;
  if (s.mode == kKeyConfigKeys) {
    if (keyPress) Fill(s, space ? kKeyNone : key);
  } else if (PadPress(pad)) {
    Fill(s, space ? kPadNone : pad);
  } else if (space) {
    Fill(s, kPadNone);
  }
}

bool KeyRow(int32_t row) { return row >= 1 && row <= kRows; }

// The cursor visits only "Config all", "Default" and "Exit".
int32_t RowUp(int32_t row) {
  if (row == kRowConfigAll) return kRowExit;
  return KeyRow(row - 1) ? kRowConfigAll : row - 1;
}

int32_t RowDown(int32_t row) {
  if (row == kRowExit) return kRowConfigAll;
  return KeyRow(row + 1) ? kRowDefault : row + 1;
}

// ---- Drawing ----

int32_t RowY(int32_t row) { return 30 + 13 * (row + (row >= kRowDefault ? 2 : 1)); }

void ValueText(const KeyScreen& s, int32_t value, char* out, size_t size) {
  if (value == NoneValue(s.mode)) {
    StrCopy(out, size, "Not used");
  } else if (s.mode == kKeyConfigKeys) {
    StrCopy(out, size, KbKeyName(value));
  } else {
    std::snprintf(out, size, "%c-%02i", 'A' + ((value & kPadIndexBits) >> 5), value & ~kPadIndexBits);
  }
}

const char* HelpLine(int32_t frame) {
  const int32_t t = frame % 450;
  if (t < 150) return "Press a key to assign to entry";
  if (t < 300) return "Press spacebar to disable entry";
  return "Press esc to cancel";
}

void RowDraw(const KeyScreen& s, int32_t row) {
  Font* font = gGame->debugFont[1];
  const int32_t y = RowY(row);
  const int32_t v = ScreenPulse(s.frame);
  if (s.row == row) {
    const int32_t shift = row == kRowExit ? 0 : 140 * s.column;
    const uint16_t bar = s.assigning ? ScreenColour(12, 24, 12) : ScreenColour(v >> 3, v >> 2, v >> 3);
    VBufRectFillAdd(44 + shift, y - 10, 135 + shift, y + 3, bar);
  }
  const int32_t chosen = row == kRowExit ? 0 : s.column;
  const auto colour = [&](int32_t column) { return s.row == row && column == chosen ? kWhite : kGrey; };
  FontDrawLeft(kRowNames[row], font, 49, y, colour(0));
  if (row != kRowExit) FontDrawLeft(kRowNames[row], font, 189, y, colour(1));
  if (KeyRow(row)) {
    char text[32];
    for (int32_t column = 0; column < 2; ++column) {
      ValueText(s, s.columns[column][row - 1], text, sizeof text);
      FontDrawRight(text, font, column == 0 ? 129 : 269, y, colour(column));
    }
  } else if (row == kRowExit) {
    FontDrawRight("(Esc)", font, 129, y, kHint);
  } else {
    const bool all = row == kRowConfigAll;
    FontDrawRight(all ? "(F1)" : "(F3)", font, 129, y, kHint);
    FontDrawRight(all ? "(F2)" : "(F4)", font, 269, y, kHint);
  }
}

void Draw(const KeyScreen& s) {
  Background* bg = gGame->optionBg;
  ScreenBgBack(bg);
  if (!ScreenFrameDrawn()) return;
  Font* font = gGame->debugFont[1];
  ScreenPanelDraw(34, 16, 283, 234);
  FontDrawCenter(s.mode == kKeyConfigPads ? "JOYSTICK CONFIG" : "KEY CONFIG", font, 160, 10, kWhite);
  FontDrawCenter("PLAYER 1", font, 90, 27, ScreenColour(31, 63, 16));
  FontDrawCenter("PLAYER 2", font, 229, 27, ScreenColour(16, 32, 31));
  if (s.assigning == 1) FontDrawLeft(HelpLine(s.frame), gGame->debugFont[0], 49, 209, kGrey);
  if (s.assigning == 2) FontDrawRight(HelpLine(s.frame), gGame->debugFont[0], 269, 209, kGrey);
  const int32_t rows = s.assigning ? kRowDefault : kRowExit + 1;
  for (int32_t row = 0; row < rows; ++row) RowDraw(s, row);
  if (s.assigning) {
    const int32_t v = ScreenPulse(s.frame);
    const int32_t y = 56 + 13 * s.assignIndex;
    const int32_t x = s.assigning == 1 ? 44 : 184;
    VBufRectFillAdd(x, y - 9, x + 91, y + 2, ScreenColour((96 - v / 2) >> 3, (96 - v) >> 2, v >> 3));
  }
  ScreenBgFront(bg);
}

struct Moves {
  bool activate, up, down, left, right;
};

// Enter or any pad button activates; the arrows or a pad's stick move. Not
// while assigning: then every key is an entry.
Moves MovesRead(const KeyScreen& s, int32_t key, int32_t pad) {
  if (s.assigning) return {};
  const int32_t p = pad & ~kPadIndexBits;
  return {key == kKbCodeEnter || (p >= kPadButtonFirst && p <= kPadButtonLast), key == kKbCodeUp || p == 1,
          key == kKbCodeDown || p == 2, key == kKbCodeLeft || p == 3, key == kKbCodeRight || p == 4};
}

// F1-F4 and Esc; the function keys act while assigning too, after leaving
// the assignment as Esc does, so they never fill a row. 1 when the key was
// one of them.
bool CommandKey(KeyScreen& s, int32_t key, Moves& m) {
  if (key >= kKbCodeF1 && key <= kKbCodeF4) {
    if (s.assigning) AssignCancel(s);
    s.column = (key - kKbCodeF1) % 2;
    s.row = key <= kKbCodeF2 ? kRowConfigAll : kRowDefault;
    m.activate = true;
    return true;
  }
  if (key != kKbCodeEsc) return false;
  if (s.assigning) {
    AssignCancel(s);
    m.activate = false;
  } else {
    s.row = kRowExit;
    m.activate = true;
  }
  return true;
}

// 1 when an assignment began: the frame's events are then dropped.
bool Activate(KeyScreen& s) {
  if (s.row == kRowConfigAll) {
    s.assigning = s.column + 1;
    for (int32_t r = 0; r < kRows; ++r) s.backup[r] = s.columns[s.column][r];
    s.assignIndex = 0;
    ScreenRepeatSet(0);
    return true;
  }
  if (s.row == kRowDefault) {
    for (int32_t r = 0; r < kRows; ++r) s.columns[s.column][r] = DefaultValue(s.mode, s.column, r);
  }
  return false;
}

void Frame(KeyScreen& s) {
  BgmTick(&gGame->mainMusic);
  ScreenInput in = ScreenInputRead();
  Moves m = MovesRead(s, in.key, in.pad);
  const bool command = CommandKey(s, in.key, m);
  if (m.up) s.row = RowUp(s.row);
  if (m.down) s.row = RowDown(s.row);
  if (m.left) s.column = 0;
  if (m.right) s.column = 1;
  if (m.activate && Activate(s)) in = {};
  if (s.assigning && !command) AssignInput(s, in.key, in.pad);
  Draw(s);
  ScreenFrameEnd(in.key);
  ++s.frame;
  if (m.activate && s.row == kRowExit) s.done = true;
}

void WriteBack(const KeyScreen& s) {
  GameState* g = gGame;
  for (int32_t player = 0; player < 2; ++player) {
    KeyConfig& cfg = Edited(s.mode, player);
    for (int32_t r = 0; r < kRows; ++r) cfg.key[kRowSlots[r]] = s.columns[player][r];
  }
  if (s.mode == kKeyConfigPads) {
    if (g->p1PadUsed) g->padKeys[0] = g->filePadKeys[0];
    if (g->p2PadUsed) g->padKeys[1] = g->filePadKeys[1];
  }
}

}  // namespace

int32_t KeyConfigScreen(int32_t mode, int32_t frameCounter) {
  UTIL_ASSERT(gGame);
  GameState* g = gGame;
  const int32_t repeat = KbRepeatGet();
  const int32_t rate = Timer().frameRate;
  KeyScreen s;
  s.mode = mode == kKeyConfigPads ? kKeyConfigPads : kKeyConfigKeys;
  s.frame = frameCounter;
  for (int32_t player = 0; player < 2; ++player) {
    const KeyConfig& cfg = Edited(s.mode, player);
    for (int32_t r = 0; r < kRows; ++r) s.columns[player][r] = cfg.key[kRowSlots[r]];
  }
  ScreenTargetSelect();
  TimerFrameRateSet(60);
  ScreenInputReset();
  ScreenRepeatSet(1);
  DispFrameSkipReset(&g->disp);
  while (!s.done) Frame(s);
  DispFrameSkipReset(&g->disp);
  WriteBack(s);
  LogWrite("Setting up input\n");
  MenusRemapBuildOrExit();
  ScreenRepeatSet(repeat);
  TimerFrameRateSet(rate);
  return s.frame;
}
