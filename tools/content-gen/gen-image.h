// An 8-bit paletted canvas with the figure's axis (the point on the floor
// under the character) somewhere inside it. Drawing code works in
// coordinates relative to the axis: x to the right (the figure faces
// right), y downward, the floor at y 0.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct GenImage {
  int width = 0;
  int height = 0;
  int axisX = 0;
  int axisY = 0;
  std::vector<uint8_t> pixels;

  GenImage() = default;
  GenImage(int w, int h, int ax, int ay) : width(w), height(h), axisX(ax), axisY(ay), pixels(size_t(w) * h, 0) {}

  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint8_t At(int x, int y) const { return Inside(x, y) ? pixels[size_t(y) * width + x] : 0; }
  void Set(int x, int y, uint8_t v) {
    if (Inside(x, y)) pixels[size_t(y) * width + x] = v;
  }
  // Relative to the axis.
  void SetRel(int x, int y, uint8_t v) { Set(x + axisX, y + axisY, v); }
};

// The smallest box holding every non-transparent pixel; false when none.
bool GenImageBounds(const GenImage& image, int* x0, int* y0, int* x1, int* y1);
// A copy cut to the given box (inclusive), the axis kept on the same pixel.
GenImage GenImageCrop(const GenImage& image, int x0, int y0, int x1, int y1);
// Rings the picture: every transparent pixel beside (of the eight
// neighbours) one that is not gets the colour.
void GenImageRing(GenImage* image, uint8_t colour);
