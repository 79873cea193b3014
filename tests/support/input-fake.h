// Recording stand-ins for Allegro's keyboard and joystick calls. While one
// lives it is the layer's backend: the keyboard fake holds Allegro's key
// array and the low-level callback it was given; the pad fake holds up to
// eight pads the test sets up. Each constructor and destructor puts the
// three input layers back to their program-start state.
#pragma once
#include <allegro.h>

#include <array>

#include "lib/joy-lib.h"
#include "lib/kbll-lib.h"

class KbFake {
 public:
  KbFake();
  ~KbFake();
  KbFake(const KbFake&) = delete;
  KbFake& operator=(const KbFake&) = delete;

  // A key as Allegro reports it: key[index] set or cleared, then the
  // low-level callback when one is attached.
  void Press(int index);
  void Release(int index);

  std::array<int, KEY_MAX> key{};
  void (*lowLevel)(int) = nullptr;
  int installs = 0;
  int removes = 0;
  int leds = -2;  // last set_leds; -2 never called
  int rateDelay = -1, ratePeriod = -1;
  int rateCalls = 0;
  int ledFlag = -1;
};

class JoyFake {
 public:
  JoyFake();
  ~JoyFake();
  JoyFake(const JoyFake&) = delete;
  JoyFake& operator=(const JoyFake&) = delete;

  // count pads with the given button count each.
  void Pads(int count, int buttons);
  void Button(int pad, int button, bool down);
  // axis 0 left-right, 1 up-down; end 1 (d1: up or left) or 2 (d2: down or right).
  void Stick(int pad, int axis, int end, bool on);

  int installResult = 0;  // install_joystick's answer: 0 ok
  int count = 0;          // num_joysticks
  JOYSTICK_INFO joy[MAX_JOYSTICKS] = {};
  int installs = 0;
  int removes = 0;
  int polls = 0;
  int lastType = 0;
};

// Takes every layer down and back to its program-start switches (repeat on,
// presses only on, pause off).
void InputLayersReset();
