/*
 * Measures, cuts and outlines a paletted picture, treating palette entry 0 as transparent
 * throughout.
 */
#include "gen-image.h"

// Without ink the box stays inverted (x0 at the width, x1 at -1), so callers must test the result
// before using it.
bool GenImageBounds(const GenImage& image, int* x0, int* y0, int* x1, int* y1) {
  *x0 = image.width;
  *y0 = image.height;
  *x1 = -1;
  *y1 = -1;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (!image.pixels[size_t(y) * image.width + x]) continue;
      if (x < *x0) *x0 = x;
      if (x > *x1) *x1 = x;
      if (y < *y0) *y0 = y;
      if (y > *y1) *y1 = y;
    }
  }
  return *x1 >= 0;
}

GenImage GenImageCrop(const GenImage& image, int x0, int y0, int x1, int y1) {
  // Moving the axis by the box's corner keeps it on its pixel: axis 20 cut from column 5 becomes
  // 15.
  GenImage out(x1 - x0 + 1, y1 - y0 + 1, image.axisX - x0, image.axisY - y0);
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) out.Set(x - x0, y - y0, image.At(x, y));
  }
  return out;
}

void GenImageRing(GenImage* image, uint8_t colour) {
  // Neighbours are read from a copy; otherwise fresh ring pixels would count as picture and the
  // ring would spread.
  const GenImage before = *image;
  for (int y = 0; y < image->height; ++y) {
    for (int x = 0; x < image->width; ++x) {
      if (before.At(x, y)) continue;
      bool edge = false;
      for (int dy = -1; dy <= 1 && !edge; ++dy) {
        for (int dx = -1; dx <= 1 && !edge; ++dx) edge = before.At(x + dx, y + dy) != 0;
      }
      if (edge) image->Set(x, y, colour);
    }
  }
}
