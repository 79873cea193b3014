// Reads back what the X server shows in Allegro's window (not Allegro's own
// copy of the screen), for tests under X11.
#pragma once

struct WindowRgb {
  int r, g, b;  // 0..255
};

// False when there is no X11 window or the read fails.
bool X11WindowPixel(int x, int y, WindowRgb* out);
