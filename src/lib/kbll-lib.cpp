/*
 * Turns the key events of Allegro's input thread into keyboard codes and keeps them in two forms,
 * a table of keys held down and a ring of waiting events. An event enters through
 * KbLowLevelCallback, is translated, updates the table, may go into the ring and last reaches the
 * change callback; the game thread takes codes out with KbRead. Pause takes its own path, because
 * Allegro's X11 driver reports it as a toggle and a raw X hook must rebuild its presses and
 * releases. All shared state sits in gKb, and KbInstall must run before KbRead returns anything
 * but 0.
 */
#include "lib/kbll-lib.h"

#include <allegro.h>
// xalleg.h needs allegro.h first.
#include <xalleg.h>

#include <array>
#include <atomic>
#include <initializer_list>

#include "platform/thread.h"

// Both kTranslation and the loop in KbResync run over kKbIndexCount entries, so another Allegro
// key count must stop the build.
static_assert(KEY_MAX == kKbIndexCount, "one translation per Allegro key index");

namespace {

// Allegro key index to keyboard code; 0 for the keys the layer ignores.
constexpr std::array<uint8_t, kKbIndexCount> kTranslation = [] {
  // Starts as all zeros, so a key that no run below names stays ignored.
  std::array<uint8_t, kKbIndexCount> table{};
  // Fills consecutive entries from first, so each list must follow the order of Allegro's KEY_
  // constants. With KEY_0 first, KEY_0 gets 11 and KEY_1 gets 2.
  auto run = [&table](int first, std::initializer_list<int> codes) {
    for (int code : codes) table[first++] = static_cast<uint8_t>(code);
  };
  run(KEY_A, {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21,
              44});
  run(KEY_0, {11, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  run(KEY_0_PAD, {82, 79, 80, 81, 75, 76, 77, 71, 72, 73});
  run(KEY_F1, {59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 87, 88});
  run(KEY_ESC, {1, 41, 12, 13, 14, 15});
  run(KEY_OPENBRACE, {26, 27, 28, 39, 40, 43});
  run(KEY_COMMA, {51, 52, 53, 57});
  run(KEY_INSERT, {210, 211, 199, 207, 201, 209});
  run(KEY_LEFT, {203, 205, 200, 208});
  run(KEY_SLASH_PAD, {181, 55, 74, 78, 83, 156});
  run(KEY_PAUSE, {kKbCodePause});
  run(KEY_LSHIFT, {42, 54, 29, 157, 56, 184});
  run(KEY_SCRLOCK, {70, 69, 58});
  return table;
}();

// Indexed by keyboard code, not by Allegro index. Codes outside the runs keep a null pointer,
// which KbKeyName turns into an empty text.
constexpr std::array<const char*, 256> kKeyNames = [] {
  std::array<const char*, 256> names{};
  auto run = [&names](int first, std::initializer_list<const char*> texts) {
    for (const char* text : texts) names[first++] = text;
  };
  run(0, {"Nul", "Esc", "1", "2", "3", "4", "5", "6", "7", "8", "9", "0", "-", "+", "Backspace", "Tab"});
  run(16, {"Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P", "[", "]", "Enter", "LeftCtrl"});
  run(30, {"A", "S", "D", "F", "G", "H", "J", "K", "L", ";", "\"", "~", "LeftShift", "\\"});
  run(44, {"Z", "X", "C", "V", "B", "N", "M", ",", ".", "/", "RightShift", "Pad *", "LeftAlt", "SpaceBar",
           "CapsLock"});
  run(59, {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "NumLock", "ScrollLock", "Pad 7", "Pad 8",
           "Pad 9", "Pad -", "Pad 4", "Pad 5", "Pad 6", "Pad +", "Pad 1", "Pad 2", "Pad 3", "Pad 0", "Pad ."});
  run(87, {"F11", "F12"});
  run(156, {"Pad Enter", "RightCtrl"});
  run(181, {"Pad /"});
  run(184, {"RightAlt"});
  run(199, {"Home", "Up", "PgUp"});
  run(203, {"Left"});
  run(205, {"Right"});
  run(207, {"End", "Down", "PgDn", "Insert", "Delete"});
  return names;
}();

// The keyboard ring: single reader (the game thread); the writers hold the
// push lock. A full ring skips the new code, since a writer never moves the
// read index.
struct KbRing {
  // Plain integers: a slot is handed to the reader by the release store of write and given back by
  // the release store of read.
  int32_t items[kKbRingSize];
  std::atomic<int32_t> read{0};
  std::atomic<int32_t> write{0};
  std::atomic_flag pushLock = ATOMIC_FLAG_INIT;
  std::atomic<int64_t> offered{0};
  std::atomic<int64_t> skipped{0};
  std::atomic<int64_t> flushed{0};
};

struct KbState {
  std::atomic<int32_t> installed{0};
  std::array<std::atomic<uint8_t>, kKbStateSize> keyState{};
  std::atomic<uint8_t> pause{0};
  std::atomic<int32_t> repeat{1};
  std::atomic<int32_t> pressesOnly{1};
  std::atomic<KbChangeFn> callback{nullptr};
  int32_t mode = 0;
  KbRing ring;
};

KbState gKb;
// Null stands for the Allegro backend; Backend() resolves it on every call.
const KbBackend* gBackend = nullptr;

const KbBackend& Backend() { return gBackend ? *gBackend : *KbBackendAllegro(); }

// The acquire here pairs with the release in PushUnlock, so a writer sees the write index its
// predecessor stored. That is why RingPushLocked may load it relaxed.
void PushLock() {
  while (gKb.ring.pushLock.test_and_set(std::memory_order_acquire)) ThreadSleep(0);
}
void PushUnlock() { gKb.ring.pushLock.clear(std::memory_order_release); }

// The caller holds the push lock. One slot always stays empty, so that equal indices can only mean
// an empty ring: with read at 0 and write at 255, next is 0 and the code is skipped.
void RingPushLocked(int32_t code) {
  KbRing& ring = gKb.ring;
  // Counted before the full test, so offered includes the skipped codes.
  ring.offered.fetch_add(1, std::memory_order_relaxed);
  const int32_t w = ring.write.load(std::memory_order_relaxed);
  const int32_t next = (w + 1) % kKbRingSize;
  if (next == ring.read.load(std::memory_order_acquire)) {
    ring.skipped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  ring.items[w] = code;
  // The item must be in its slot before the new index is published, or the reader could take a
  // stale code.
  ring.write.store(next, std::memory_order_release);
}

void RingPush(int32_t code) {
  PushLock();
  RingPushLocked(code);
  PushUnlock();
}

// Reader side: read = write, whatever the writers are doing.
void RingEmpty() {
  KbRing& ring = gKb.ring;
  const int32_t r = ring.read.load(std::memory_order_relaxed);
  const int32_t w = ring.write.load(std::memory_order_acquire);
  // Adding the ring size keeps the difference positive after a wrap: read 250 and write 4 give (4
  // - 250 + 256) % 256 = 10 codes. A code pushed after write was loaded is not counted and stays
  // waiting.
  ring.flushed.fetch_add((w - r + kKbRingSize) % kKbRingSize, std::memory_order_relaxed);
  ring.read.store(w, std::memory_order_release);
}

// Lifts every key, Pause included, but leaves the pause flag as it is.
void KeyStateClear() {
  for (auto& entry : gKb.keyState) entry.store(0, std::memory_order_relaxed);
}

// One physical Pause press toggles the flag once: the press that finds the
// key up toggles, a repeated press does not, the release only lifts the key.
void PauseKey(bool pressed) {
  auto& down = gKb.keyState[kKbCodePause];
  if (!pressed) {
    down.store(0, std::memory_order_relaxed);
    return;
  }
  if (!down.exchange(1, std::memory_order_relaxed)) gKb.pause.fetch_xor(1, std::memory_order_relaxed);
}

// The Allegro backend. Allegro's X11 driver turns the Pause key into a
// toggle: every X press of it arrives as a press and a release in turn
// (autorepeats included) and the X release is dropped. Its raw X key hook
// gives the real sequence back: every Allegro Pause event that follows an X
// press becomes a press, and the X release becomes the release.
std::atomic<void (*)(int)> gAllegroTarget{nullptr};
// Set by an X press of Pause and used up by the next Allegro Pause event, which AllegroLowLevel
// then reports as a press.
std::atomic<int32_t> gXPausePending{0};
// Whether Pause is physically held, for AllegroKeyDown.
std::atomic<int32_t> gXPauseDown{0};
void (*gXPrevKeyHook)(int, int) = nullptr;

// Allegro's XLOCK and XUNLOCK, without the volatile ++ and -- that C++20
// deprecates.
class XLockGuard {
 public:
  XLockGuard() {
    if (_xwin.mutex) _unix_lock_mutex(_xwin.mutex);
    _xwin.lock_count = _xwin.lock_count + 1;
  }
  ~XLockGuard() {
    if (_xwin.mutex) _unix_unlock_mutex(_xwin.mutex);
    _xwin.lock_count = _xwin.lock_count - 1;
  }
  XLockGuard(const XLockGuard&) = delete;
  XLockGuard& operator=(const XLockGuard&) = delete;
};

// Masking with 0x7F matches Pause whether Allegro calls it a press or a release. An autorepeat
// that Allegro reports as a release thus arrives as another press, which PauseKey ignores while
// the key is down.
void AllegroLowLevel(int index) {
  void (*target)(int) = gAllegroTarget.load();
  if (!target) return;
  if ((index & 0x7F) == KEY_PAUSE && gXPausePending.exchange(0)) index = KEY_PAUSE;
  target(index);
}

// Runs the earlier hook first, then tracks Pause alone. The X release goes straight to the target
// instead of through AllegroLowLevel, since Allegro drops it.
void AllegroXKey(int pressed, int keycode) {
  if (gXPrevKeyHook) gXPrevKeyHook(pressed, keycode);
  if (keycode < 0 || keycode > 255 || _xwin.keycode_to_scancode[keycode] != KEY_PAUSE) return;
  if (pressed) {
    gXPauseDown.store(1);
    gXPausePending.store(1);
    return;
  }
  gXPauseDown.store(0);
  // A pending press must not outlive the release, or a later Allegro Pause event would be turned
  // into a press.
  gXPausePending.store(0);
  if (void (*target)(int) = gAllegroTarget.load()) target(KEY_PAUSE | kKbAllegroRelease);
}

int AllegroInstallKeyboard() {
  const int result = install_keyboard();
  if (result == 0) {
    XLockGuard lock;
    // Saving the hook when it is already AllegroXKey would make it its own predecessor and call
    // itself without end.
    if (_xwin_keyboard_callback != AllegroXKey) {
      gXPrevKeyHook = _xwin_keyboard_callback;
      _xwin_keyboard_callback = AllegroXKey;
    }
  }
  return result;
}

void AllegroRemoveKeyboard() {
  {
    XLockGuard lock;
    if (_xwin_keyboard_callback == AllegroXKey) _xwin_keyboard_callback = gXPrevKeyHook;
    gXPrevKeyHook = nullptr;
  }
  gXPauseDown.store(0);
  gXPausePending.store(0);
  remove_keyboard();
}

// The target is stored before the hook is attached, so the first event finds it. A null target
// also silences the Pause release that AllegroXKey sends.
void AllegroSetLowLevel(void (*callback)(int)) {
  gAllegroTarget.store(callback);
  XLockGuard lock;
  keyboard_lowlevel_callback = callback ? AllegroLowLevel : nullptr;
}

// Pause is answered from the X hook, because Allegro's own key entry follows its toggle and not
// the finger on the key.
int AllegroKeyDown(int index) {
  if (index == KEY_PAUSE) return gXPauseDown.load();
  return index >= 0 && index < KEY_MAX && key[index] ? 1 : 0;
}

// Filled by position, so the order must match the fields of KbBackend.
constexpr KbBackend kAllegroBackend = {
    AllegroInstallKeyboard,
    AllegroRemoveKeyboard,
    AllegroSetLowLevel,
    AllegroKeyDown,
    [](int leds) { set_leds(leds); },
    [](int delay, int repeat) { set_keyboard_rate(delay, repeat); },
    [](int flag) { key_led_flag = flag; },
};

}  // namespace

const KbBackend* KbBackendAllegro() { return &kAllegroBackend; }

void KbBackendSet(const KbBackend* backend) { gBackend = backend; }
const KbBackend* KbBackendGet() { return &Backend(); }

int32_t KbTranslate(int32_t index) {
  if (index < 0 || index >= kKbIndexCount) return 0;
  return kTranslation[index];
}

// Runs for each key change: the table is updated first, then the ring, then the change callback.
// Key A gives code 30; its release is queued as 30 + 256 = 286, and only while the presses-only
// switch is 0.
void KbLowLevelCallback(int index) {
  const bool pressed = !(index & kKbAllegroRelease);
  const int32_t code = KbTranslate(index & 0x7F);
  if (!code) return;
  // Pause ends here, so it reaches neither the ring nor the change callback.
  if (code == kKbCodePause) {
    PauseKey(pressed);
    return;
  }
  auto& state = gKb.keyState[code];
  if (pressed && !gKb.repeat.load(std::memory_order_relaxed) && state.load(std::memory_order_relaxed)) return;
  state.store(pressed ? 1 : 0, std::memory_order_relaxed);
  if (pressed) {
    RingPush(code);
  } else if (!gKb.pressesOnly.load(std::memory_order_relaxed)) {
    RingPush(code + kKbRelease);
  }
  // Called even when the ring was full or the release was not queued, so its listener misses no
  // change that passed the repeat test. It runs on the thread that delivered the key.
  if (KbChangeFn callback = gKb.callback.load(std::memory_order_relaxed)) callback(code, pressed ? 1 : 0);
}

// Clears the change callback, so a listener has to be set after installing.
int KbInstall() {
  if (gKb.installed.load()) return 0;
  KeyStateClear();
  gKb.callback.store(nullptr);
  const KbBackend& backend = Backend();
  backend.installKeyboard();
  backend.setLowLevelCallback(KbLowLevelCallback);
  // The repeat flag survives removal, so a repeat switched off earlier is applied again to the new
  // driver.
  if (!gKb.repeat.load()) backend.setKeyboardRate(0, 0);
  // Emptied and counted from zero in one step, so every later code is
  // accounted for.
  PushLock();
  RingEmpty();
  // RingEmpty has just added to flushed, so the counters are cleared after it.
  gKb.ring.offered.store(0);
  gKb.ring.skipped.store(0);
  gKb.ring.flushed.store(0);
  PushUnlock();
  gKb.installed.store(1);
  return 1;
}

void KbRemove() {
  if (!gKb.installed.load()) return;
  gKb.callback.store(nullptr);
  KeyStateClear();
  RingEmpty();
  const KbBackend& backend = Backend();
  // In Allegro, -1 gives the LEDs back to their default handling.
  backend.setLeds(-1);
  backend.removeKeyboard();
  gKb.installed.store(0);
}

int KbIsInstalled() { return gKb.installed.load(std::memory_order_relaxed); }

void KbPoll() {}

void KbUnhook() { Backend().setLowLevelCallback(nullptr); }

// Attached before the comparison, so a key that changes meanwhile is reported by the callback.
void KbRehook() {
  Backend().setLowLevelCallback(KbLowLevelCallback);
  KbResync();
}

// A Left Shift let go while detached still has 1 in the table while the backend says 0, so the
// entry is cleared and 42 + 256 = 298 is queued.
void KbResync() {
  const KbBackend& backend = Backend();
  for (int32_t index = 0; index < kKbIndexCount; ++index) {
    const int32_t code = kTranslation[index];
    if (!code) continue;
    const uint8_t down = backend.keyDown(index) ? 1 : 0;
    if (gKb.keyState[code].load(std::memory_order_relaxed) == down) continue;
    gKb.keyState[code].store(down, std::memory_order_relaxed);
    RingPush(down ? code : code + kKbRelease);
  }
}

// The exchange succeeds only while the slot is null, so test and set are one step and the first
// listener keeps its place.
int KbSetCallback(KbChangeFn callback) {
  KbChangeFn none = nullptr;
  return gKb.callback.compare_exchange_strong(none, callback) ? 1 : 0;
}

void KbClearCallback() { gKb.callback.store(nullptr); }

void KbSetRepeat(int32_t delay, int32_t period) {
  gKb.repeat.store(period != 0 ? 1 : 0);
  if (period != 0) {
    Backend().setKeyboardRate(delay, period);
  } else {
    Backend().setKeyboardRate(0, 0);
  }
}

int32_t KbRepeatGet() { return gKb.repeat.load(); }

void KbSetLedMode(int32_t mode) { Backend().setLedFlag(mode == 1 ? 1 : 0); }

// Allegro's flags have other values than these bits, so they are mapped one by one: 5 lights
// Scroll Lock and Caps Lock.
void KbSetLeds(int32_t bits) {
  int leds = 0;
  if (bits & 1) leds |= KB_SCROLOCK_FLAG;
  if (bits & 2) leds |= KB_NUMLOCK_FLAG;
  if (bits & 4) leds |= KB_CAPSLOCK_FLAG;
  Backend().setLeds(leds);
}

void KbSetModeAndFlush(int32_t mode) {
  gKb.mode = mode;
  KbFlush();
}

int32_t KbModeGet() { return gKb.mode; }

void KbFlush() { RingEmpty(); }

int KbHasKey() {
  return gKb.ring.read.load(std::memory_order_relaxed) != gKb.ring.write.load(std::memory_order_acquire) ? 1 : 0;
}

// Waits without a time limit; a caller that cannot wait asks KbHasKey first.
int32_t KbRead() {
  if (!KbIsInstalled()) return 0;
  while (!KbHasKey()) ThreadSleep(0);
  KbRing& ring = gKb.ring;
  const int32_t r = ring.read.load(std::memory_order_relaxed);
  const int32_t code = ring.items[r];
  // Moved on only after the code is copied, since a writer may reuse the slot at once.
  ring.read.store((r + 1) % kKbRingSize, std::memory_order_release);
  return code;
}

const char* KbKeyName(int32_t code) {
  // The mask drops the release bit and keeps the index within the table: 286 becomes 30, "A".
  const char* name = kKeyNames[code & 0xFF];
  return name ? name : "";
}

int32_t KbKeyDown(int32_t code) {
  if (code < 0 || code >= kKbStateSize) return 0;
  return gKb.keyState[code].load(std::memory_order_relaxed);
}

int32_t KbPauseGet() { return gKb.pause.load(std::memory_order_relaxed); }
// Stored as 0 or 1 because PauseKey flips only the lowest bit; a 2 would become 3 and still read
// as paused.
void KbPauseSet(int32_t flag) { gKb.pause.store(flag ? 1 : 0, std::memory_order_relaxed); }

void KbPressesOnlySet(int32_t flag) { gKb.pressesOnly.store(flag ? 1 : 0); }
int32_t KbPressesOnlyGet() { return gKb.pressesOnly.load(); }

// The counters are read one after another without the push lock, so they may disagree slightly
// while keys arrive.
KbRingCounts KbRingCountsGet() {
  return {gKb.ring.offered.load(), gKb.ring.skipped.load(), gKb.ring.flushed.load()};
}
