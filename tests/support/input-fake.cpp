/*
 * Stands in for Allegro's keyboard and joystick by giving the input layers tables of functions
 * that count calls and answer from a fake's fields. The functions carry no context argument, so
 * they reach the living fake through a global pointer, and there can be one fake of a kind at a
 * time. A test changes the fields, and the layers see the change at their next call.
 */
#include "support/input-fake.h"

#include "lib/input-lb.h"

namespace {

KbFake* gKb = nullptr;
JoyFake* gJoy = nullptr;

const KbBackend kKbFakeBackend = {
    [] { return ++gKb->installs, 0; },
    [] { ++gKb->removes; },
    [](void (*callback)(int)) { gKb->lowLevel = callback; },
    [](int index) { return index >= 0 && index < KEY_MAX ? gKb->key[index] : 0; },
    [](int leds) { gKb->leds = leds; },
    [](int delay, int period) {
      gKb->rateDelay = delay;
      gKb->ratePeriod = period;
      ++gKb->rateCalls;
    },
    [](int flag) { gKb->ledFlag = flag; },
};

const JoyBackend kJoyFakeBackend = {
    [](int type) {
      ++gJoy->installs;
      gJoy->lastType = type;
      return gJoy->installResult;
    },
    [] { ++gJoy->removes; },
    [] { return ++gJoy->polls, 0; },
    [] { return gJoy->count; },
    []() -> const JOYSTICK_INFO* { return gJoy->joy; },
};

}  // namespace

void InputLayersReset() {
  InputShutdown();
  KbRemove();
  JoyRemove();
  KbClearCallback();
  JoyClearCallback();
  KbPauseSet(0);
  KbPressesOnlySet(1);
  // The repeat flag alone: the rate call goes to whichever backend is set.
  KbSetRepeat(0, 1);
}

KbFake::KbFake() {
  // The pointer must be set before the backend, because the reset below already calls through it.
  gKb = this;
  KbBackendSet(&kKbFakeBackend);
  InputLayersReset();
  // The reset sets the repeat flag through the layer, and that call must not count as the test's.
  rateCalls = 0;
}

KbFake::~KbFake() {
  // The layers come down while the fake can still answer, and then the backend is taken away.
  InputLayersReset();
  KbBackendSet(nullptr);
  gKb = nullptr;
}

void KbFake::Press(int index) {
  // The array changes before the callback runs, so a callback that looks at the key finds its new
  // state.
  key[index] = 1;
  if (lowLevel) lowLevel(index);
}

void KbFake::Release(int index) {
  key[index] = 0;
  // Allegro marks a release with the top bit of the scancode byte: key 59 arrives as 187.
  if (lowLevel) lowLevel(index | 0x80);
}

JoyFake::JoyFake() {
  gJoy = this;
  JoyBackendSet(&kJoyFakeBackend);
  JoyRemove();
}

JoyFake::~JoyFake() {
  JoyRemove();
  JoyBackendSet(nullptr);
  gJoy = nullptr;
}

// The count is stored as given, but no more than MAX_JOYSTICKS pads are filled in. Buttons and
// sticks already held keep their state.
void JoyFake::Pads(int padCount, int buttons) {
  count = padCount;
  for (int p = 0; p < padCount && p < MAX_JOYSTICKS; ++p) {
    joy[p].num_sticks = 1;
    joy[p].stick[0].num_axis = 2;
    joy[p].num_buttons = buttons;
  }
}

void JoyFake::Button(int pad, int button, bool down) { joy[pad].button[button].b = down ? 1 : 0; }

// The two ends are separate flags, so pushing one does not let go of the other.
void JoyFake::Stick(int pad, int axis, int end, bool on) {
  JOYSTICK_AXIS_INFO& a = joy[pad].stick[0].axis[axis];
  (end == 1 ? a.d1 : a.d2) = on ? 1 : 0;
}
