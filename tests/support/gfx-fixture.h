// Graphics test helpers: Allegro without a system driver, small paletted
// images in sprite archives, 16-bit targets, and a PNG writer for pictures
// meant for people.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/game-fixture.h"  // TestAllegroInit

struct SprArchive;
struct BITMAP;


// 5:6:5 from channels (red 0..31, green 0..63, blue 0..31).
constexpr uint16_t Rgb565(int r, int g, int b) { return static_cast<uint16_t>(r << 11 | g << 5 | b); }

// An archive with one 8-bit image (slot 0) bound to one palette (slot 0)
// whose 16-bit table is exactly `colours` (missing entries black).
SprArchive* TestImageArchive(int width, int height, int axisX, int axisY, const std::vector<uint8_t>& pixels,
                             const std::vector<uint16_t>& colours);
// A pattern image: index (x * 7 + y * 13) % 250 + 1, with a few 0 holes.
std::vector<uint8_t> TestPattern(int width, int height);
// A palette whose index i has a distinct colour.
std::vector<uint16_t> TestColours();

// The 16-bit pixels of a buffer of storage 1 (slot 0).
std::vector<uint16_t> BufferPixels(SprArchive* buffer);
void BufferFill(SprArchive* buffer, uint16_t colour);
uint16_t BufferAt(SprArchive* buffer, int x, int y);

// An 8-bit RGB PNG of a 16-bit picture (channels widened to 8 bits).
bool PngWrite565(const std::string& path, const uint16_t* pixels, int width, int height);
