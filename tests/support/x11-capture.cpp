/*
 * Asks the X server for a one-pixel image of the window and scales its colour channels to 0..255
 * by the image's own masks.
 */
#include "support/x11-capture.h"

#include <allegro.h>
// xalleg.h needs allegro.h first.
#include <xalleg.h>
#include <dlfcn.h>

bool X11WindowPixel(int x, int y, WindowRgb* out) {
  // Through the process's own Xlib (Allegro's), so tests need not link it.
  using GetImage = XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int);
  using Sync = int (*)(Display*, Bool);
  static auto getImage = reinterpret_cast<GetImage>(dlsym(RTLD_DEFAULT, "XGetImage"));
  static auto sync = reinterpret_cast<Sync>(dlsym(RTLD_DEFAULT, "XSync"));
  if (!getImage || !sync || !_xwin.display || !_xwin.window) return false;
  XLOCK();
  // Waits until the server has handled the requests already sent, so that queued drawing shows up
  // in the read.
  sync(_xwin.display, False);
  XImage* img = getImage(_xwin.display, _xwin.window, x, y, 1, 1, AllPlanes, ZPixmap);
  XUNLOCK();
  if (!img) return false;
  const unsigned long p = img->f.get_pixel(img, 0, 0);
  auto channel = [p](unsigned long mask) {
    // Without this a zero mask would loop forever below.
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    // With mask 0xF800 the shift is 11 and the top value 31, so a stored 16 becomes 16 * 255 / 31
    // = 131.
    return static_cast<int>(((p & mask) >> shift) * 255 / (mask >> shift));
  };
  *out = {channel(img->red_mask), channel(img->green_mask), channel(img->blue_mask)};
  img->f.destroy_image(img);
  return true;
}
