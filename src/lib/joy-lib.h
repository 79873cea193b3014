// The pad layer: polls Allegro's joysticks, turns each pad's stick 0 and
// buttons into a 32-bit mask, keeps the pad key-state table and a ring of pad
// events (pad code, 0x100 added for a release) and hands each change to one
// change callback. A pad code is pad x 32 + bit: bits 1-4 up, down, left,
// right; bit 5 + j button j. Everything runs on the game thread; only the
// installed flag and the change callback are read from the input thread.
//
// Every Allegro joystick call goes through one JoyBackend, so the program
// uses the library's driver while the tests hand the layer fake pads.
#pragma once
#include <cstdint>

struct JOYSTICK_INFO;

constexpr int32_t kJoyRelease = 0x100;  // added to a pad code for a release
constexpr int32_t kJoyMaxPads = 4;
// Button j sets bit 5 + j, so only buttons below 27 fit a 32-bit mask.
constexpr int32_t kJoyMaxButtons = 27;
constexpr int32_t kJoyStateSize = 129;  // pad key-state table entries (codes 0-128)
constexpr int32_t kJoyRingSize = 256;
constexpr int32_t kJoyNone = 128;       // a pad KeyConfig slot without a button
// Pad mask bits.
constexpr int32_t kJoyBitUp = 1, kJoyBitDown = 2, kJoyBitLeft = 3, kJoyBitRight = 4, kJoyBitButton0 = 5;

// The Allegro calls the layer makes, with Allegro's conventions
// (install_joystick: 0 ok).
struct JoyBackend {
  int (*installJoystick)(int type);
  void (*removeJoystick)();
  int (*pollJoystick)();
  int (*numJoysticks)();
  // Allegro's joy array: num_joysticks entries are valid.
  const JOYSTICK_INFO* (*pads)();
};
const JoyBackend* JoyBackendAllegro();
// Null restores the Allegro backend. Set while the layer is not installed.
void JoyBackendSet(const JoyBackend* backend);
const JoyBackend* JoyBackendGet();

using JoyChangeFn = void (*)(int32_t code, int32_t pressed);

// The pad parameter block of the preparation step.
struct JoyPadParams {
  int32_t delay;
};

// The button count of pad 0; 0 for pad type 0, a failing driver or a pad 0
// without buttons, which leave the layer not installed. At most four pads
// are read.
int32_t JoyInstall(int32_t padType, int32_t playerFlag);
// The preparation step for pad type 22; it does nothing here.
int JoyPrepare(int32_t padType, const JoyPadParams* params);
void JoyRemove();
int JoyIsInstalled();
int32_t JoyPadType();
int32_t JoyPadCount();
int32_t JoyPlayerFlag();
// 1 when any bit of any pad changed since the last poll; 0 otherwise and
// when not installed.
int JoyPoll();
// 0 when not installed; otherwise polls until an event waits and takes it.
int32_t JoyRead();
int JoyHasEvent();
void JoyFlush();
// 1 ok; 0 and no change when a callback is already set.
int JoySetCallback(JoyChangeFn callback);
void JoyClearCallback();
// The pad key-state table: 1 while the direction or button of the code is
// down; 0 for codes outside the table.
int32_t JoyKeyDown(int32_t code);
