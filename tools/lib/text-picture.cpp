/*
 * Reads a legend and then picture rows in one loop over the lines, which changes mode at "---".
 * The legend fills a table from character to palette index, and the rows are translated through
 * that table into indices. Loading from a file wraps the same parser and puts the path before its
 * message, while the true-colour form is made afterwards from indices and palette.
 */
#include "text-picture.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "tool-io.h"

namespace {

bool Fail(std::string* error, int line, const std::string& what) {
  if (error) *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

// "r,g,b" with an optional "@ index"; values 0..255.
bool ParseColour(const std::string& text, int rgb[3], int* index) {
  int n = 0;
  char tail[8] = {};
  *index = -1;
  // %n is not counted in the result, so 3 means that the three colours were read; n then marks
  // where the rest begins.
  if (std::sscanf(text.c_str(), "%d , %d , %d %n", &rgb[0], &rgb[1], &rgb[2], &n) != 3) return false;
  std::string rest = ToolTrim(text.substr(static_cast<size_t>(n)));
  if (!rest.empty()) {
    // The extra %1s catches text after the index: "@ 40" converts one item and passes, "@ 40 x"
    // converts two and is refused.
    if (std::sscanf(rest.c_str(), "@ %d %1s", index, tail) != 1) return false;
    if (*index < 0 || *index > 255) return false;
  }
  for (int i = 0; i < 3; ++i) {
    if (rgb[i] < 0 || rgb[i] > 255) return false;
  }
  return true;
}

}  // namespace

// The output is reset first and filled as lines are read, so after a failure it may hold part of a
// picture.
bool TextPictureParse(const std::string& text, TextPicture* out, std::string* error, bool requireRows) {
  *out = TextPicture{};
  int legendIndex[256];
  for (int& v : legendIndex) v = -1;
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  bool inRows = false;
  int nextIndex = 0;
  while (std::getline(in, raw)) {
    ++lineNo;
    if (!inRows) {
      const std::string line = ToolTrim(raw);
      if (line.empty() || line[0] == ';') continue;
      if (line == "---") {
        inRows = true;
        continue;
      }
      // The first character is taken as it stands before '=' is looked for, so '=' itself can be
      // defined: "= = 1,2,3".
      if (line.size() < 3 || ToolTrim(line.substr(1)).empty() || ToolTrim(line.substr(1))[0] != '=') {
        return Fail(error, lineNo, "expected a legend line 'c = r,g,b' or '---'");
      }
      const unsigned char c = static_cast<unsigned char>(line[0]);
      if (legendIndex[c] >= 0) return Fail(error, lineNo, "character given twice in the legend");
      int rgb[3], index;
      if (!ParseColour(ToolTrim(line.substr(1)).substr(1), rgb, &index)) {
        return Fail(error, lineNo, "bad colour (r,g,b from 0 to 255, optionally '@ index')");
      }
      // Counting goes on from the last index used: after "@ 40" the next plain line gets 41, and
      // after "@ 255" it fails below.
      if (index < 0) index = nextIndex;
      if (index > 255) return Fail(error, lineNo, "more than 256 colours");
      legendIndex[c] = index;
      nextIndex = index + 1;
      for (int k = 0; k < 3; ++k) out->palette[static_cast<size_t>(index) * 3 + k] = static_cast<uint8_t>(rgb[k]);
      ++out->colours;
      continue;
    }
    // Only the right end is trimmed, because blanks at the left would shift the pixels; they fail
    // the legend lookup instead.
    std::string row = raw;
    while (!row.empty() && (row.back() == '\r' || row.back() == ' ' || row.back() == '\t')) row.pop_back();
    if (row.empty()) continue;
    // Width 0 can stand for "not set yet" because empty rows were skipped above.
    if (out->width == 0) out->width = static_cast<int>(row.size());
    if (static_cast<int>(row.size()) != out->width) return Fail(error, lineNo, "row width differs from the first row");
    for (char ch : row) {
      const int index = legendIndex[static_cast<unsigned char>(ch)];
      if (index < 0) return Fail(error, lineNo, std::string("character '") + ch + "' is not in the legend");
      out->pixels.push_back(static_cast<uint8_t>(index));
    }
    ++out->height;
  }
  if (requireRows && out->height == 0) return Fail(error, lineNo, "no picture rows after '---'");
  if (out->colours == 0) return Fail(error, lineNo, "empty legend");
  return true;
}

bool TextPictureLoad(const std::string& path, TextPicture* out, std::string* error, bool requireRows) {
  ToolBytes bytes;
  if (!ToolFileRead(path, &bytes)) {
    if (error) *error = "cannot read " + path;
    return false;
  }
  std::string text(bytes.begin(), bytes.end());
  if (!TextPictureParse(text, out, error, requireRows)) {
    if (error) *error = path + ": " + *error;
    return false;
  }
  return true;
}

std::vector<uint8_t> TextPictureRgb(const TextPicture& picture) {
  std::vector<uint8_t> rgb;
  rgb.reserve(picture.pixels.size() * 3);
  for (uint8_t index : picture.pixels) {
    for (int k = 0; k < 3; ++k) rgb.push_back(picture.palette[static_cast<size_t>(index) * 3 + k]);
  }
  return rgb;
}
