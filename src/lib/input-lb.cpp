/*
 * Turns raw key and pad changes into held bits and queued input codes. Both callbacks meet in
 * DeviceChanged, which remaps the code, updates its held byte and pushes to the ring when the code
 * goes from free to held or back. InputRead drains that ring, polling the pads while it waits.
 * InputInit has to create the ring before changes count, and InputShutdown gives the callbacks
 * back before freeing it.
 */
#include "lib/input-lb.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>

#include "lib/joy-lib.h"
#include "lib/kbll-lib.h"
#include "lib/util.h"
#include "platform/thread.h"

namespace {

struct InputQueue {
  std::mutex lock;  // the engine lock: ring, remap table, held-state changes
  InputRing ring{};
  std::array<std::atomic<uint8_t>, kInputHeldSize> held{};
  int32_t* remap = nullptr;  // absent: every code stands for itself
};

InputQueue gInput;

int32_t WrapNext(const InputRing* ring, int32_t index) { return index + 1 < ring->size ? index + 1 : 0; }

// The input code the engine uses for a raw one (keyboard code or 256 + pad
// code); the engine lock is held.
int32_t RemapLocked(int32_t raw) {
  const int32_t code = gInput.remap ? gInput.remap[raw] : raw;
  UTIL_ASSERT(code >= 0 && code <= kInputNone);
  return code;
}

void HeldClear() {
  // Relaxed order is enough because each byte stands alone and announces no other data. A reader
  // without the lock can see the table half rebuilt.
  for (auto& byte : gInput.held) byte.store(0, std::memory_order_relaxed);
}

void HeldSetBit(int32_t code, uint8_t bit) {
  // The separate load and store are not one atomic step; the engine lock held by the caller keeps
  // two writers from losing a bit.
  gInput.held[code].store(gInput.held[code].load(std::memory_order_relaxed) | bit, std::memory_order_relaxed);
}

void RefreshLocked() {
  HeldClear();
  for (int32_t code = 1; code < 256; ++code) {
    // Pause never reaches the change callbacks, so a bit set for it would
    // never clear.
    if (code == kKbCodePause || !KbKeyDown(code)) continue;
    HeldSetBit(RemapLocked(code), kInputHeldKeyboard);
  }
  // Pad codes 0 to 127 become raw codes 256 to 383, the last entries of the remap table.
  for (int32_t code = 0; code < 128; ++code) {
    if (JoyKeyDown(code)) HeldSetBit(RemapLocked(kInputPadBase + code), kInputHeldPad);
  }
}

// One device's change of one raw code. Once the engine has shut down the
// ring has no items; a callback still under way then does nothing.
void DeviceChanged(int32_t raw, int32_t pressed, uint8_t bit) {
  std::lock_guard<std::mutex> guard(gInput.lock);
  if (!gInput.ring.items) return;
  const int32_t code = RemapLocked(raw);
  auto& byte = gInput.held[code];
  const uint8_t before = byte.load(std::memory_order_relaxed);
  const uint8_t after = pressed ? before | bit : before & ~bit;
  byte.store(after, std::memory_order_relaxed);
  // A code held by both devices counts once. Key down gives 1 and queues a press; pad down gives 3
  // and key up gives 2, both silent; pad up gives 0 and queues the release.
  if ((before == 0) == (after == 0)) return;
  if (!KbIsInstalled() && !JoyIsInstalled()) return;
  InputRingPush(&gInput.ring, after ? code : code + kInputRelease);
}

}  // namespace

int InputRingInit(InputRing* ring, int32_t n) {
  *ring = InputRing{};
  if (n < 1) return 0;
  auto* items = static_cast<int32_t*>(UtilCalloc(static_cast<size_t>(n), sizeof(int32_t)));
  if (!items) return 0;
  ring->items = items;
  ring->size = n;
  return 1;
}

void InputRingFree(InputRing* ring) {
  UtilFree(ring->items);
  *ring = InputRing{};
}

void InputRingPush(InputRing* ring, int32_t code) {
  UTIL_ASSERT(ring->items);
  ring->items[ring->writeIndex] = code;
  ring->writeIndex = WrapNext(ring, ring->writeIndex);
  // Equal indices mean empty, so one slot stays unused. With size 4, read 0 and write 3, a push
  // moves write to 0, which meets read; read then steps to 1 and the oldest code is lost.
  if (ring->writeIndex == ring->readIndex) ring->readIndex = WrapNext(ring, ring->readIndex);
}

int32_t InputRingPop(InputRing* ring) {
  UTIL_ASSERT(ring->items);
  if (ring->readIndex == ring->writeIndex) return 0;
  const int32_t code = ring->items[ring->readIndex];
  ring->readIndex = WrapNext(ring, ring->readIndex);
  return code;
}

void InputRingClear(InputRing* ring) {
  UTIL_ASSERT(ring->items);
  ring->readIndex = ring->writeIndex = 0;
}

int InputInit() {
  {
    std::lock_guard<std::mutex> guard(gInput.lock);
    if (!gInput.ring.items && !InputRingInit(&gInput.ring, kInputRingSize)) return 0;
  }
  if (!KbSetCallback(InputKeyChanged) || !JoySetCallback(InputPadChanged)) return 0;
  // A change that arrived after the callbacks were set is dropped from the ring here, and the
  // refresh then takes the held state from the key-state tables instead.
  std::lock_guard<std::mutex> guard(gInput.lock);
  InputRingClear(&gInput.ring);
  RefreshLocked();
  return 1;
}

int InputRestart() {
  KbClearCallback();
  JoyClearCallback();
  return InputInit();
}

// The ring is freed under the lock that DeviceChanged takes, so a callback under way either
// finishes its push first or finds no ring.
void InputShutdown() {
  KbClearCallback();
  JoyClearCallback();
  std::lock_guard<std::mutex> guard(gInput.lock);
  UtilFree(gInput.remap);
  gInput.remap = nullptr;
  InputRingFree(&gInput.ring);
}

// Entries must lie in 0 to 384, as RemapLocked asserts when it uses them. A later call overwrites
// the same allocation.
int InputSetRemap(std::span<const int32_t, kInputRemapSize> table) {
  std::lock_guard<std::mutex> guard(gInput.lock);
  int32_t* remap = gInput.remap;
  if (!remap) remap = static_cast<int32_t*>(UtilCalloc(kInputRemapSize, sizeof(int32_t)));
  if (!remap) return 0;
  std::copy(table.begin(), table.end(), remap);
  gInput.remap = remap;
  return 1;
}

void InputRefreshStates() {
  std::lock_guard<std::mutex> guard(gInput.lock);
  RefreshLocked();
}

// Does not poll the pads, so a pad change shows up here only after a poll made elsewhere.
int InputHasEvent() {
  if (!KbIsInstalled() && !JoyIsInstalled()) return 0;
  std::lock_guard<std::mutex> guard(gInput.lock);
  return gInput.ring.items && gInput.ring.readIndex != gInput.ring.writeIndex ? 1 : 0;
}

int32_t InputRead() {
  if (!KbIsInstalled() && !JoyIsInstalled()) return 0;
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(gInput.lock);
      InputRing& ring = gInput.ring;
      // The test and the pop share one hold of the lock, so an InputClear on another thread cannot
      // empty the ring between them.
      if (ring.items && ring.readIndex != ring.writeIndex) return InputRingPop(&ring);
    }
    // The pad poll runs outside the lock: its changes come back through
    // InputPadChanged, which takes it.
    if (JoyIsInstalled()) {
      JoyPoll();
    } else {
      // Without pads there is nothing to poll; the awaited key change arrives on another thread.
      ThreadSleep(0);
    }
  }
}

void InputClear() {
  std::lock_guard<std::mutex> guard(gInput.lock);
  if (gInput.ring.items) InputRingClear(&gInput.ring);
}

int32_t InputKeyToCode(int32_t code) {
  const int32_t scancode = code & ~kKbRelease;
  UTIL_ASSERT(scancode >= 0 && scancode < 256);
  if (scancode == 0) return kInputNone;
  // With the release mark, scancode 30 becomes 30 + 4096 = 4126.
  return code & kKbRelease ? scancode + kInputRelease : scancode;
}

// Pad code 33 becomes 256 + 33 = 289, and its release 289 + 4096 = 4385. For 0 and 128 the release
// mark is dropped.
int32_t InputJoyToCode(int32_t code) {
  const int32_t pad = code & ~kJoyRelease;
  UTIL_ASSERT(pad >= 0 && pad <= kJoyNone);
  if (pad == kJoyNone) return kInputNone;
  if (pad == 0) return 0;
  const int32_t input = kInputPadBase + pad;
  return code & kJoyRelease ? input + kInputRelease : input;
}

void InputKeyChanged(int32_t code, int32_t pressed) {
  UTIL_ASSERT(code > 0 && code < 256);
  DeviceChanged(code, pressed, kInputHeldKeyboard);
}

void InputPadChanged(int32_t code, int32_t pressed) {
  UTIL_ASSERT(code > 0 && code < 128);
  DeviceChanged(kInputPadBase + code, pressed, kInputHeldPad);
}

int32_t InputHeldGet(int32_t code) {
  if (code < 0 || code >= kInputHeldSize) return 0;
  return gInput.held[code].load(std::memory_order_relaxed);
}
