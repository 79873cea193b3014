/*
 * Gathers the low-level helpers of the tools: writers that append bytes to the end of a caller's
 * buffer, whole-file reading and writing, and small text splitters. The integer writers shift and
 * cut their value to bytes, so a negative number cast to uint32_t comes out in two's complement.
 * No state is shared between calls.
 */
#include "tool-io.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

void ToolPutU8(ToolBytes& out, uint32_t v) { out.push_back(static_cast<uint8_t>(v)); }

void ToolPutU16(ToolBytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

void ToolPutU32(ToolBytes& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ToolPutU16Be(ToolBytes& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void ToolPutU32Be(ToolBytes& out, uint32_t v) {
  for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void ToolPutBytes(ToolBytes& out, const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + n);
}

// Text longer than the field is cut, and text that fills it has no closing NUL.
void ToolPutText(ToolBytes& out, const std::string& text, size_t width) {
  for (size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

bool ToolFileWrite(const std::string& path, const ToolBytes& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
  // fclose stands first so that the file is closed even after a short write; its result counts
  // because buffered bytes may fail only then.
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

bool ToolFileRead(const std::string& path, ToolBytes* data) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  // Cleared only once the file is open, so a failed open leaves the caller's bytes as they were.
  data->clear();
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data->insert(data->end(), chunk, chunk + n);
  std::fclose(f);
  return true;
}

std::string ToolFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ToolTrim(const std::string& text) {
  // The casts below keep isspace defined for bytes above 127.
  size_t a = 0, b = text.size();
  while (a < b && std::isspace(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(text[b - 1]))) --b;
  return text.substr(a, b - a);
}

std::vector<ToolLine> ToolTextLines(const std::string& text) {
  std::vector<ToolLine> out;
  std::istringstream in(text);
  int number = 0;
  for (std::string raw; std::getline(in, raw);) {
    // Blank and comment lines are counted too, so the numbers match the source text.
    ++number;
    const std::string line = ToolTrim(raw.substr(0, raw.find(';')));
    if (!line.empty()) out.push_back({number, line});
  }
  return out;
}

bool ToolKeyValue(const std::string& line, std::string* key, std::string* value) {
  // "a = b=c" gives "a" and "b=c"; without '=' neither output is touched.
  const size_t eq = line.find('=');
  if (eq == std::string::npos) return false;
  *key = ToolTrim(line.substr(0, eq));
  *value = ToolTrim(line.substr(eq + 1));
  return true;
}
