// Byte writers shared by the content writers: little-endian, and the
// big-endian ones of the formats that need them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using ToolBytes = std::vector<uint8_t>;

void ToolPutU8(ToolBytes& out, uint32_t v);
void ToolPutU16(ToolBytes& out, uint32_t v);
void ToolPutU32(ToolBytes& out, uint32_t v);
void ToolPutU16Be(ToolBytes& out, uint32_t v);
void ToolPutU32Be(ToolBytes& out, uint32_t v);
void ToolPutBytes(ToolBytes& out, const void* data, size_t n);
// Fixed-size text field, NUL padded.
void ToolPutText(ToolBytes& out, const std::string& text, size_t width);
bool ToolFileWrite(const std::string& path, const ToolBytes& data);
bool ToolFileRead(const std::string& path, ToolBytes* data);
// The folder part of a path, with its trailing '/' ("" for a bare name).
std::string ToolFolderOf(const std::string& path);
// The text without the blanks at both ends.
std::string ToolTrim(const std::string& text);

// One line of a text description: its number (from 1) and its text, the
// ';' comment cut and the blanks at both ends trimmed.
struct ToolLine {
  int number;
  std::string text;
};
// Every line of a description that is not blank.
std::vector<ToolLine> ToolTextLines(const std::string& text);
// "key = value" split at the first '=', both trimmed; false without one.
bool ToolKeyValue(const std::string& line, std::string* key, std::string* value);
