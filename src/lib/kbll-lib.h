// The keyboard layer: every key press and release that Allegro reports
// becomes a PC set-1 keyboard code (extended keys 0x80 + make code, Pause
// 222). The layer keeps a key-state table, the pause flag and a ring of
// keyboard events (code, 0x100 added for a release), and hands each change to
// one change callback.
//
// Threads: KbLowLevelCallback runs on Allegro's input thread, everything else
// on the game thread. The keyboard ring has one reader (the game thread) and
// atomic indices; the callback and KbResync, its two writers, share a short
// spin lock. The key-state table, the pause flag, the switches and the change
// callback are atomics that either thread may read.
//
// Every Allegro keyboard call goes through one KbBackend, so the program uses
// the library while the tests drive the callback themselves.
#pragma once
#include <cstdint>

constexpr int32_t kKbRelease = 0x100;     // added to a keyboard code for a release
constexpr int32_t kKbCodePause = 222;     // Pause: toggles the pause flag, never queued
constexpr int32_t kKbStateSize = 257;     // key-state table entries (codes 0-256)
constexpr int32_t kKbRingSize = 256;      // keyboard ring slots (at most 255 waiting)
constexpr int32_t kKbIndexCount = 127;    // Allegro key indices 0 to KEY_MAX - 1
constexpr int32_t kKbAllegroRelease = 0x80;  // added to an Allegro key index for a release

// Keyboard codes the screens test.
constexpr int32_t kKbCodeEsc = 1, kKbCodeEnter = 28, kKbCodeSpace = 57, kKbCodeF1 = 59, kKbCodeF2 = 60,
                  kKbCodeF3 = 61, kKbCodeF4 = 62, kKbCodeScrollLock = 70, kKbCodeF12 = 88, kKbCodeUp = 200,
                  kKbCodeLeft = 203, kKbCodeRight = 205, kKbCodeDown = 208, kKbCodeLeftAlt = 56,
                  kKbCodeRightAlt = 184;

// The Allegro calls the layer makes, with Allegro's conventions
// (install_keyboard: 0 ok).
struct KbBackend {
  int (*installKeyboard)();
  void (*removeKeyboard)();
  // Sets keyboard_lowlevel_callback; null detaches.
  void (*setLowLevelCallback)(void (*callback)(int index));
  // Allegro's key[index] (down when not 0).
  int (*keyDown)(int index);
  void (*setLeds)(int leds);
  void (*setKeyboardRate)(int delay, int repeat);
  // Allegro's key_led_flag.
  void (*setLedFlag)(int flag);
};
const KbBackend* KbBackendAllegro();
// Null restores the Allegro backend. Set while the layer is not installed.
void KbBackendSet(const KbBackend* backend);
const KbBackend* KbBackendGet();

using KbChangeFn = void (*)(int32_t code, int32_t pressed);

// 1 ok; 0 when already installed.
int KbInstall();
void KbRemove();
int KbIsInstalled();
// Keyboard events arrive through the low-level callback; nothing to poll.
void KbPoll();
// Detaches Allegro's low-level callback (losing the display, the fatal exit).
void KbUnhook();
// Attaches it again, then KbResync.
void KbRehook();
// Brings the key-state table in line with Allegro's key array, queueing a
// press or release for each key that differs; the change callback is not
// told (callers follow with InputRefreshStates).
void KbResync();
// 1 ok; 0 and no change when a callback is already set.
int KbSetCallback(KbChangeFn callback);
void KbClearCallback();
// Repeat flag = (period != 0). With the flag at 0 a press of a key that is
// already down (an autorepeat) changes nothing.
void KbSetRepeat(int32_t delay, int32_t period);
int32_t KbRepeatGet();
// Mode 1: the LEDs follow the lock keys.
void KbSetLedMode(int32_t mode);
// Bit 0 Scroll Lock, bit 1 Num Lock, bit 2 Caps Lock.
void KbSetLeds(int32_t bits);
void KbSetModeAndFlush(int32_t mode);
int32_t KbModeGet();
void KbFlush();
// 0 when not installed; otherwise waits for an event and takes the oldest.
int32_t KbRead();
int KbHasKey();
// The name of the code's low 8 bits; an empty text when it has none.
const char* KbKeyName(int32_t code);
// The function given to Allegro: key index, 0x80 added for a release.
void KbLowLevelCallback(int index);
// The keyboard code of an Allegro key index; 0 for ignored keys and for
// indices outside 0 to KEY_MAX - 1.
int32_t KbTranslate(int32_t index);

// The key-state table: 1 while the key of the code is down; 0 for codes
// outside the table.
int32_t KbKeyDown(int32_t code);
// The pause flag: Pause presses toggle it; the game may set or clear it.
int32_t KbPauseGet();
void KbPauseSet(int32_t flag);
// The presses-only switch (1 at program start): while it is 1, releases
// still change the key-state table and reach the change callback but are
// not queued in the keyboard ring.
void KbPressesOnlySet(int32_t flag);
int32_t KbPressesOnlyGet();

// What became of the codes offered to the keyboard ring since KbInstall:
// skipped because the ring was full, and emptied by flushes (KbFlush,
// KbSetModeAndFlush, KbRemove). Every offered code is read, flushed, skipped
// or still waiting.
struct KbRingCounts {
  int64_t offered;
  int64_t skipped;
  int64_t flushed;
};
KbRingCounts KbRingCountsGet();
