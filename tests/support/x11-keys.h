// Keys for window tests under X11 (Xvfb when headless): the X test extension
// presses and releases keys in Allegro's window as a person at the keyboard
// would. Keys are named by their X keysym names ("a", "Pause", "Return",
// "Alt_L", "F1"...). Each call sends its events at once and returns without
// waiting for the program to see them: tests poll for the result.
#pragma once
#include <chrono>

class X11Keys {
 public:
  // Opens a connection of its own to $DISPLAY (or to the display named).
  X11Keys();
  explicit X11Keys(const char* displayName);
  ~X11Keys();
  X11Keys(const X11Keys&) = delete;
  X11Keys& operator=(const X11Keys&) = delete;

  // A display with the X test extension.
  bool Ready() const;
  // Gives Allegro's window the input focus once it is shown; false when the
  // window is not there or the focus does not arrive within the limit.
  bool Focus(std::chrono::milliseconds limit = std::chrono::seconds(5));
  // The same for another process's window, found by its title under the
  // display's root.
  bool FocusTitled(const char* title, std::chrono::milliseconds limit = std::chrono::seconds(5));
  // The same for a program run as a child: its window is the first viewable
  // top-level window of the display.
  bool FocusTopLevel(std::chrono::milliseconds limit = std::chrono::seconds(20));
  // False for a name the keyboard map has no key for.
  bool Down(const char* key);
  bool Up(const char* key);
  // Down and up in one flush: both reach the window within one frame.
  bool Tap(const char* key);
  // Down, held for the time given, then up.
  bool Hold(const char* key, std::chrono::milliseconds time);

 private:
  bool Send(const char* key, bool down);
  bool FocusWindow(unsigned long window, std::chrono::milliseconds limit);
  struct _XDisplay* display_ = nullptr;
  bool xtest_ = false;
};
