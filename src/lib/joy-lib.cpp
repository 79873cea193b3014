/*
 * Polls Allegro's pads and turns the differences between two polls into key states, callback calls
 * and queued codes. JoyInstall finds the pads through a replaceable backend, JoyPoll builds a
 * 32-bit mask per pad and compares it with the previous one, and JoyRead polls until the ring
 * holds a code. Key states stand still between polls, so whoever reads them has to keep polling.
 * Masks, key states and ring have no lock and belong on one thread.
 */
#include "lib/joy-lib.h"

#include <allegro.h>

#include <algorithm>
#include <array>
#include <atomic>

static_assert(kJoyMaxPads * 32 < kJoyStateSize, "every pad code has a key-state entry");
static_assert(kJoyBitButton0 + kJoyMaxButtons == 32, "every button bit fits the mask");

namespace {

struct JoyState {
  std::atomic<int32_t> installed{0};
  int32_t padType = 0;
  int32_t padCount = 0;
  int32_t playerFlag = 0;
  std::array<uint32_t, kJoyMaxPads> current{};
  std::array<uint32_t, kJoyMaxPads> previous{};
  std::array<uint8_t, kJoyStateSize> keyState{};
  std::array<int32_t, kJoyRingSize> ring{};
  int32_t read = 0;
  int32_t write = 0;
  std::atomic<JoyChangeFn> callback{nullptr};
};

JoyState gJoy;
const JoyBackend* gBackend = nullptr;

// Looked up at each use, so JoyRemove reaches whichever backend is set at that moment. Change the
// backend only while no pads are installed.
const JoyBackend& Backend() { return gBackend ? *gBackend : *JoyBackendAllegro(); }

void RingPush(int32_t code) {
  gJoy.ring[gJoy.write] = code;
  gJoy.write = (gJoy.write + 1) % kJoyRingSize;
  // A full ring gives up its oldest code, because equal indices would read as empty.
  if (gJoy.write == gJoy.read) gJoy.read = (gJoy.read + 1) % kJoyRingSize;
}

void RingEmpty() { gJoy.read = gJoy.write = 0; }

void MasksClear() {
  gJoy.current.fill(0);
  gJoy.previous.fill(0);
}

// Stick 0's directions and the buttons that fit the mask.
uint32_t PadMask(const JOYSTICK_INFO& pad) {
  uint32_t mask = 0;
  const JOYSTICK_STICK_INFO& stick = pad.stick[0];
  if (stick.axis[1].d1) mask |= 1u << kJoyBitUp;
  if (stick.axis[1].d2) mask |= 1u << kJoyBitDown;
  if (stick.axis[0].d1) mask |= 1u << kJoyBitLeft;
  if (stick.axis[0].d2) mask |= 1u << kJoyBitRight;
  // Buttons beyond the maximum are ignored; their bits would be shifted past the end of the mask.
  const int buttons = std::clamp(pad.num_buttons, 0, kJoyMaxButtons);
  for (int j = 0; j < buttons; ++j) {
    if (pad.button[j].b) mask |= 1u << (kJoyBitButton0 + j);
  }
  return mask;
}

// num_joysticks and joy are Allegro variables filled in by the installation, so they are wrapped
// in functions that read them at the time of the call.
constexpr JoyBackend kAllegroBackend = {
    [](int type) { return install_joystick(type); },
    [] { remove_joystick(); },
    [] { return poll_joystick(); },
    [] { return num_joysticks; },
    []() -> const JOYSTICK_INFO* { return joy; },
};

}  // namespace

const JoyBackend* JoyBackendAllegro() { return &kAllegroBackend; }
void JoyBackendSet(const JoyBackend* backend) { gBackend = backend; }
const JoyBackend* JoyBackendGet() { return &Backend(); }

// Returns the button count of the first pad, which also decides success. 0 means no usable pad,
// pad type 0, or a layer that is already installed and stays as it is.
int32_t JoyInstall(int32_t padType, int32_t playerFlag) {
  if (gJoy.installed.load()) return 0;
  gJoy.keyState.fill(0);
  const int32_t type = padType != 0 ? 1 : 0;
  int32_t result = 0;
  const JoyBackend& backend = Backend();
  if (type == 1 && backend.installJoystick(JOY_TYPE_AUTODETECT) == 0) {
    gJoy.keyState.fill(0);
    MasksClear();
    RingEmpty();
    // Allegro reports up to eight pads; the tables hold four.
    gJoy.padCount = std::clamp(backend.numJoysticks(), 0, kJoyMaxPads);
    result = gJoy.padCount > 0 ? backend.pads()[0].num_buttons : 0;
    // A driver without a usable pad is not kept installed behind a layer
    // that says it is not.
    if (result <= 0) {
      result = 0;
      gJoy.padCount = 0;
      backend.removeJoystick();
    }
  }
  gJoy.padType = type;
  if (result != 0) gJoy.playerFlag = playerFlag;
  // Set last, so that the layer reports itself installed only once its tables are ready.
  gJoy.installed.store(result != 0 ? 1 : 0);
  return result;
}

int JoyPrepare(int32_t, const JoyPadParams*) { return 1; }

void JoyRemove() {
  if (!gJoy.installed.load()) return;
  // The callback goes first, so clearing the key states below reports no releases. Whoever
  // installed it has to set it again after the next JoyInstall.
  gJoy.callback.store(nullptr);
  gJoy.keyState.fill(0);
  MasksClear();
  RingEmpty();
  Backend().removeJoystick();
  gJoy.installed.store(0);
  gJoy.padType = 0;
  gJoy.padCount = 0;
}

int JoyIsInstalled() { return gJoy.installed.load(std::memory_order_relaxed); }
int32_t JoyPadType() { return gJoy.padType; }
int32_t JoyPadCount() { return gJoy.padCount; }
int32_t JoyPlayerFlag() { return gJoy.playerFlag; }

int JoyPoll() {
  if (!JoyIsInstalled()) return 0;
  gJoy.previous = gJoy.current;
  // Masks of pads beyond padCount stay 0 and so produce no changes.
  gJoy.current.fill(0);
  const JoyBackend& backend = Backend();
  backend.pollJoystick();
  const JOYSTICK_INFO* pads = backend.pads();
  for (int32_t pad = 0; pad < gJoy.padCount; ++pad) gJoy.current[pad] = PadMask(pads[pad]);
  int changed = 0;
  for (int32_t pad = 0; pad < kJoyMaxPads; ++pad) {
    // The exclusive or marks the bits that differ: from 0101 to 0110 it gives 0011, a release of
    // bit 0 and a press of bit 1.
    const uint32_t diff = gJoy.previous[pad] ^ gJoy.current[pad];
    if (!diff) continue;
    changed = 1;
    for (int32_t bit = 0; bit < 32; ++bit) {
      if (!(diff >> bit & 1u)) continue;
      // Each pad owns 32 codes: bit 4 of pad 1 is code 36, and the highest code is 3 * 32 + 31 =
      // 127.
      const int32_t code = pad * 32 + bit;
      const int32_t pressed = gJoy.current[pad] >> bit & 1u;
      gJoy.keyState[code] = static_cast<uint8_t>(pressed);
      // The key state is stored first, so a callback asking JoyKeyDown sees the new value. The
      // pointer is loaded again for each change, so clearing it takes effect within the same poll.
      if (JoyChangeFn callback = gJoy.callback.load(std::memory_order_relaxed)) callback(code, pressed);
      RingPush(pressed ? code : code + kJoyRelease);
    }
  }
  return changed;
}

int JoyHasEvent() { return JoyIsInstalled() && gJoy.read != gJoy.write ? 1 : 0; }

int32_t JoyRead() {
  if (!JoyIsInstalled()) return 0;
  while (gJoy.read == gJoy.write) JoyPoll();
  const int32_t code = gJoy.ring[gJoy.read];
  gJoy.read = (gJoy.read + 1) % kJoyRingSize;
  return code;
}

// Masks and key states stay, so a button still held does not report a second press at the next
// poll.
void JoyFlush() { RingEmpty(); }

int JoySetCallback(JoyChangeFn callback) {
  JoyChangeFn none = nullptr;
  // Succeeds only while the slot is empty, so one user cannot silently replace another; the holder
  // has to call JoyClearCallback first.
  return gJoy.callback.compare_exchange_strong(none, callback) ? 1 : 0;
}

void JoyClearCallback() { gJoy.callback.store(nullptr); }

// Answers from the last poll; a code outside the table counts as not pressed.
int32_t JoyKeyDown(int32_t code) {
  if (code < 0 || code >= kJoyStateSize) return 0;
  return gJoy.keyState[code];
}
