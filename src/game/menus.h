// The menus outside the fight: the title menu, storyboard playback, the
// options screen with its three pages and the key and pad configuration
// screen, and the pieces every screen loop shares (the 320x240 target, the
// input reset and per-frame read, the end of a frame). The state of the training pause menu lives in GameState.
#pragma once
#include <cstdint>

struct Background;

// State of the training pause menu, kept in GameState between pauses of a
// match.
struct TrainingState {
  int32_t trainingRow;
  int32_t trainingValue;
  int32_t trainingMenuShown;
  int32_t trainingPage;  // 0 cooperative, 1 AI, 2 manual
  int32_t cooperativeValues[5];
  int32_t aiValues[2];
  int32_t manualValues[1];
};

// ---- Screens ----

// Runs the title menu until a choice is made: leaves menuChoice (0 Arcade
// ... 9 Options, 10 Exit; Options runs inside and never ends the menu),
// menuPlayer (0 for player 1's keys, 1 for player 2's) and demoMode, set
// when the menu waited long enough without input. The title music keeps
// playing.
void TitleMenuRun();

// Plays a storyboard file's scenes (group prefix, "scene" for every
// storyboard of the flow) until it ends or a player cancels it. An empty
// name plays nothing; a missing or unreadable file only logs.
void StoryboardRun(const char* file, const char* group);

// Runs the options screen until the player returns to the title menu; what
// it changed stays in GameOptions, the pad settings and the keys.
void OptionsScreenRun();

enum KeyConfigMode : int32_t { kKeyConfigKeys = 0, kKeyConfigPads = 1 };
// Runs the key (or pad) configuration screen until "Exit", then writes both
// players' columns back and rebuilds the key remapping. Gives the frame
// counter back advanced by the frames shown.
int32_t KeyConfigScreen(int32_t mode, int32_t frameCounter);

// ---- The training pause menu ----

// At the start of every match and when training is switched on or off: the
// cursor on the first row, and the menu shown in a training match.
void TrainingStateInit();
// One input code (0: none) while the game may be paused: the menu player's
// directions move the cursor and change the dummy's settings, his Z key
// hides or shows the menu. 1 when the game is to resume (a button or Esc).
int TrainingMenuInput(int32_t code);
// Draws the menu where the paused frame loop would draw its "PAUSED" box;
// in display mode 4 into the 640x480 target at doubled coordinates.
void TrainingMenuDraw();

// ---- The screen loop, shared by every screen outside the match ----

// Makes the 320x240 picture the drawing target and the picture presented.
void ScreenTargetSelect();
// Drops whatever input is waiting: the keyboard ring, the pad events (after
// one poll), the held-key table rebuilt, the input event ring.
void ScreenInputReset();

// One frame's input: at most one event of each source, 0 where none waited.
struct ScreenInput {
  int32_t key;   // keyboard code, 0x100 added for a release
  int32_t pad;   // pad code, 0x100 added for a release
  int32_t code;  // input code, 0x1000 added for a release
};
// Polls the pads and the keyboard and takes one event of each source; the
// keyboard event has been offered to Alt+Enter, which may consume it (0).
ScreenInput ScreenInputRead();

// Which of the two players' built-in key sets holds an input code, and as
// which buttons: bit (slot - 1) of the first matching slot. A frame without
// an input event (code 0) matches nothing.
struct ScreenButtons {
  int32_t player;  // 0 or 1; 0 when nothing matched
  int32_t bits;
};
constexpr int32_t kScreenUp = 1 << 0, kScreenForward = 1 << 1, kScreenDown = 1 << 2, kScreenBack = 1 << 3;
constexpr int32_t kScreenButtonsAtoStart = 0x7F << 4;  // A, B, C, X, Y, Z and Start (slots 5-11)
ScreenButtons ScreenButtonsFind(int32_t code);
// With either player on a PSX pad (type 22), pad event 11 stands for Esc.
int ScreenPadIsEsc(int32_t pad);
// The keyboard layer's repeat flag: while it is 0, a held key's
// autorepeats are dropped; while it is 1 they come through.
void ScreenRepeatSet(int32_t on);

// 1 when the frame being made is drawn (the frame-skip logic did not skip it).
int ScreenFrameDrawn();
// Ends a frame: waits for a due frame unless speed-up is on, waits for the
// retrace when configured and the frame was drawn, presents, commits the
// screen-wide palette effect when drawn, decides whether the next frame is
// drawn, and saves a screenshot when key is F12.
void ScreenFrameEnd(int32_t key);

// The pulse of a highlight bar at a frame count: 32 up to 95 and back in
// 32 frames. The bar colour is (v >> 3, v >> 2, v >> 3).
int32_t ScreenPulse(int32_t frameCounter);
// 5:6:5 from channels (red and blue 0-31, green 0-63).
constexpr uint16_t ScreenColour(int32_t r, int32_t g, int32_t b) {
  return static_cast<uint16_t>((r & 31) << 11 | (g & 63) << 5 | (b & 31));
}
// The menu panel: the rectangle darkened and a darker one-pixel frame
// around it, corners left out.
void ScreenPanelDraw(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// A menu background's frame: layers moved and controllers run every frame;
// when drawn, the screen-wide palette effect updated and layer 0 drawn.
void ScreenBgBack(Background* bg);
// Layer 1, when drawn.
void ScreenBgFront(Background* bg);

// Rebuilds the key remapping after a key or pad change; a failure ends the
// program with "Cannot init input".
void MenusRemapBuildOrExit();

// ---- Test seams ----

// Called once a frame by the title menu with its scroll target and
// position, after the scroll step. Null: none.
using TitleMenuTrace = void (*)(void* user, int32_t target, int32_t position);
void TitleMenuTraceSet(TitleMenuTrace trace, void* user);

// Called at the start of every ScreenFrameEnd, after the frame's logic and
// drawing: tests inject input and let frames fall due here. Null: none.
using ScreenFrameHook = void (*)(void* user);
void ScreenFrameHookSet(ScreenFrameHook hook, void* user);
// The remap rebuild the screens run after a key or pad change
// (KeyRemapBuild until replaced; null restores it).
void MenusRemapBuildSet(int (*build)());
