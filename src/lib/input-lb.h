// The input engine: the change callback of both the keyboard and the pad
// layer. It maps keyboard and pad codes into one space of input codes
// (keyboard 1-255, pads 256 + pad code, 384 no key; 0x1000 added for a
// release), optionally through a remap table, keeps a held-state byte per
// input code (bit 0 keyboard, bit 1 pad) and queues one press or release each
// time a code becomes held or free.
//
// Threads: keyboard changes arrive on Allegro's input thread, pad changes on
// the game thread. One short engine lock serialises the event ring, the
// remap table and every change of the held-state table; it is never held
// across a pad poll or any Allegro call. The held-state bytes are atomics
// that the game thread reads without the lock.
#pragma once
#include <cstdint>
#include <span>

// A ring of int codes. A zeroed record (no items) is a ring that does not
// exist yet. It keeps at most size - 1 codes; a push into a full ring drops
// the oldest.
struct InputRing {
  int32_t* items;
  int32_t readIndex;
  int32_t writeIndex;
  int32_t size;
};

constexpr int32_t kInputPadBase = 256;     // input code of pad code 0
constexpr int32_t kInputNone = 384;        // input code: no key
constexpr int32_t kInputRemapSize = 384;   // remap table entries, by input code
constexpr int32_t kInputHeldSize = 385;    // held-state bytes, input codes 0-384
constexpr int32_t kInputRelease = 0x1000;  // added to an input code for a release
constexpr int32_t kInputRingSize = 256;
// Held-state bits.
constexpr int32_t kInputHeldKeyboard = 1, kInputHeldPad = 2;

// Ring operations. Any but Init and Free on a ring without items is an
// internal consistency failure.
// 1 ok; 0 when n < 1 or the allocation fails (the record stays zeroed).
int InputRingInit(InputRing* ring, int32_t n);
void InputRingFree(InputRing* ring);
void InputRingPush(InputRing* ring, int32_t code);
// The oldest code, or 0 when empty.
int32_t InputRingPop(InputRing* ring);
void InputRingClear(InputRing* ring);

// 1 ok; 0 when the ring cannot be allocated or a change callback of either
// layer is already taken.
int InputInit();
// Gives both callbacks back, then as InputInit (the ring stays).
int InputRestart();
void InputShutdown();
// Copies a table of 384 input codes in (allocated on first use; 0 when that
// fails, nothing changed). Events use it at once, the held-state table from
// the next InputRefreshStates (callers follow with InputRestart).
int InputSetRemap(std::span<const int32_t, kInputRemapSize> table);
// Rebuilds the held-state table from both layers' key-state tables; queues
// nothing.
void InputRefreshStates();
// 0 at once when neither layer is installed; otherwise waits for an event
// (polling the pads meanwhile) and takes the oldest.
int32_t InputRead();
int InputHasEvent();
void InputClear();
// Keyboard code (0x100 mark allowed) to input code; 0 or 256 give 384.
int32_t InputKeyToCode(int32_t code);
// Pad code (0x100 mark allowed) to input code; 128 gives 384, 0 gives 0.
int32_t InputJoyToCode(int32_t code);
// The change callbacks the engine installs.
void InputKeyChanged(int32_t code, int32_t pressed);
void InputPadChanged(int32_t code, int32_t pressed);

// The held-state byte of an input code (bit 0 keyboard, bit 1 pad; not 0
// while held); 0 for codes outside 0-384.
int32_t InputHeldGet(int32_t code);
