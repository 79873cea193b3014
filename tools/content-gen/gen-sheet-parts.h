// Sections of the contact sheet beside the actions: every sprite of an
// archive labelled with its group and number, a font drawn in each of its
// banks, and a stage's layers at their start positions. Each is read
// through the engine's own readers and drawn with its blitters and fonts
// into the current target.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

struct Font;

constexpr uint16_t GenSheetRgb(int r, int g, int b) { return uint16_t(r << 11 | g << 5 | b); }
constexpr uint16_t kSheetBackground = GenSheetRgb(3, 6, 4);
constexpr uint16_t kSheetCell = GenSheetRgb(7, 14, 8);
constexpr uint16_t kSheetText = GenSheetRgb(31, 63, 31);
constexpr uint16_t kSheetDim = GenSheetRgb(20, 42, 20);
constexpr uint16_t kSheetWarn = GenSheetRgb(31, 8, 4);

struct GenSheetFonts {
  Font* small;  // labels
  Font* large;  // titles
};

class GenSheetSection {
 public:
  virtual ~GenSheetSection() = default;
  // Lays the section out for a sheet of that width; its height.
  virtual int Height(int width) = 0;
  virtual void Draw(int x, int y, const GenSheetFonts& fonts) = 0;
};

// Null with a message when the file cannot be read.
std::unique_ptr<GenSheetSection> GenSheetSpritesOpen(const std::string& path, std::string* error);
std::unique_ptr<GenSheetSection> GenSheetFontOpen(const std::string& path, std::string* error);
std::unique_ptr<GenSheetSection> GenSheetStageOpen(const std::string& path, std::string* error);
