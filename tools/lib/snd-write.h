// Sound archive writer: a 512-byte header with the magic "QuintraxSnd", then
// each sound as a 16-byte subheader (next offset, length, group, number)
// followed by its complete WAVE file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tool-io.h"

struct SndEntry {
  int32_t group = 0;
  int32_t number = 0;
  ToolBytes wav;  // a complete WAVE file
};

ToolBytes SndEncode(const std::vector<SndEntry>& entries);

// Archive offsets, for tests that rewrite them: the header's count and first
// offset, and the next-offset field of the subheader at a given offset.
constexpr size_t kSndCountOffset = 16;
constexpr size_t kSndFirstOffset = 20;
constexpr size_t kSndHeaderBytes = 512;
constexpr size_t kSndSubheaderBytes = 16;

struct SndListItem {
  int32_t group = 0;
  int32_t number = 0;
  std::string path;  // as written, relative to the list's folder
};

// A sound list: one "group, number, path" per line (commas or blanks between
// the fields; the path is the rest of the line); blank lines and lines
// starting with '#' or ';' are skipped. False with a message naming the line
// for anything else.
bool SndListParse(const std::string& text, std::vector<SndListItem>* items, std::string* error);
