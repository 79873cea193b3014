#include "support/x11-keys.h"

#include <allegro.h>
// xalleg.h needs allegro.h first.
#include <xalleg.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstring>
#include <thread>

#include "support/poll-until.h"

X11Keys::X11Keys() : X11Keys(nullptr) {}

X11Keys::X11Keys(const char* displayName) {
  display_ = XOpenDisplay(displayName);
  if (!display_) return;
  int event = 0, error = 0, major = 0, minor = 0;
  xtest_ = XTestQueryExtension(display_, &event, &error, &major, &minor);
}

X11Keys::~X11Keys() {
  if (display_) XCloseDisplay(display_);
}

bool X11Keys::Ready() const { return display_ && xtest_; }

namespace {

// The first window under parent (depth first) whose name is title; 0 none.
Window WindowTitled(Display* display, Window parent, const char* title) {
  char* name = nullptr;
  if (XFetchName(display, parent, &name) && name) {
    const bool match = std::strcmp(name, title) == 0;
    XFree(name);
    if (match) return parent;
  }
  Window root = 0, up = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window found = 0;
  for (unsigned int i = 0; i < count && !found; ++i) found = WindowTitled(display, children[i], title);
  if (children) XFree(children);
  return found;
}

bool Viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

// The first shown child of parent; 0 none.
Window FirstViewableChild(Display* display, Window parent) {
  Window root = 0, up = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
  Window shown = 0;
  for (unsigned int i = 0; i < count && !shown; ++i) {
    if (Viewable(display, children[i])) shown = children[i];
  }
  if (children) XFree(children);
  return shown;
}

// Down from parent through the first shown child at each level: the
// innermost shown window; 0 when parent shows no child.
Window InnermostViewable(Display* display, Window parent) {
  const Window shown = FirstViewableChild(display, parent);
  if (!shown) return 0;
  const Window inner = InnermostViewable(display, shown);
  return inner ? inner : shown;
}

}  // namespace

bool X11Keys::Focus(std::chrono::milliseconds limit) {
  if (!Ready() || !_xwin.window) return false;
  return FocusWindow(_xwin.window, limit);
}

bool X11Keys::FocusTitled(const char* title, std::chrono::milliseconds limit) {
  if (!Ready()) return false;
  Window window = 0;
  if (!PollUntil([&] { return (window = WindowTitled(display_, DefaultRootWindow(display_), title)) != 0; },
                 limit)) {
    return false;
  }
  if (Viewable(display_, window)) return FocusWindow(window, limit);
  // In full-screen mode the titled window stays unmapped: the program draws
  // and reads keys in a screen-covering window of its own. Its innermost
  // shown window takes the focus; keys it does not take go up to its parents.
  Window shown = 0;
  if (!PollUntil([&] { return (shown = InnermostViewable(display_, DefaultRootWindow(display_))) != 0; }, limit)) {
    return false;
  }
  return FocusWindow(shown, limit);
}

bool X11Keys::FocusTopLevel(std::chrono::milliseconds limit) {
  if (!Ready()) return false;
  Window found = 0;
  const bool shown =
      PollUntil([&] { return (found = FirstViewableChild(display_, DefaultRootWindow(display_))) != 0; }, limit);
  return shown && FocusWindow(found, limit);
}

bool X11Keys::FocusWindow(unsigned long window, std::chrono::milliseconds limit) {
  // Focusing a window that is not yet shown is an X error.
  const bool shown = PollUntil(
      [&] {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
      },
      limit);
  if (!shown) return false;
  XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  XSync(display_, False);
  return PollUntil(
      [&] {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        return focus == window;
      },
      limit);
}

bool X11Keys::Send(const char* key, bool down) {
  if (!Ready()) return false;
  const KeySym sym = XStringToKeysym(key);
  const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
  if (!code) return false;
  return XTestFakeKeyEvent(display_, code, down ? True : False, CurrentTime) != 0;
}

bool X11Keys::Down(const char* key) {
  const bool sent = Send(key, true);
  if (sent) XFlush(display_);
  return sent;
}

bool X11Keys::Up(const char* key) {
  const bool sent = Send(key, false);
  if (sent) XFlush(display_);
  return sent;
}

bool X11Keys::Tap(const char* key) {
  if (!Send(key, true)) return false;
  const bool sent = Send(key, false);
  XFlush(display_);
  return sent;
}

bool X11Keys::Hold(const char* key, std::chrono::milliseconds time) {
  if (!Down(key)) return false;
  std::this_thread::sleep_for(time);
  return Up(key);
}
