/*
 * Writes sound archives and reads the text lists that name their sounds. SndEncode lays the header
 * and the sounds out in one buffer, linking each subheader to the next by absolute offset.
 * SndListParse takes two numbers from each line through ReadField, which moves a shared position
 * forward, and keeps the rest as the path.
 */
#include "snd-write.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "tool-io.h"

namespace {

// Reads an integer field and the blanks or comma after it; false when the
// field is absent or runs into other text.
bool ReadField(const std::string& line, size_t* at, int32_t* out) {
  size_t i = line.find_first_not_of(" \t", *at);
  if (i == std::string::npos) return false;
  const char* begin = line.c_str() + i;
  char* end = nullptr;
  // strtol sets errno on overflow but does not clear it on success, so an old error would
  // otherwise reject a good number.
  errno = 0;
  long v = std::strtol(begin, &end, 10);
  if (end == begin || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
  if (*end != '\0' && *end != ' ' && *end != '\t' && *end != ',') return false;
  i += static_cast<size_t>(end - begin);
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  // At most one comma is taken, so "1,,2" fails at the second field.
  if (i < line.size() && line[i] == ',') ++i;
  *at = i;
  *out = static_cast<int32_t>(v);
  return true;
}

}  // namespace

ToolBytes SndEncode(const std::vector<SndEntry>& entries) {
  ToolBytes out;
  ToolPutText(out, "QuintraxSnd", 12);
  ToolPutU32(out, 0x00010000);  // version word, not read
  ToolPutU32(out, static_cast<uint32_t>(entries.size()));
  ToolPutU32(out, static_cast<uint32_t>(kSndHeaderBytes));
  // Zero fill brings the header to its full size, so the first subheader starts at 512, the offset
  // just written.
  out.resize(kSndHeaderBytes, 0);
  for (size_t i = 0; i < entries.size(); ++i) {
    const SndEntry& e = entries[i];
    const size_t at = out.size();
    const size_t next = at + kSndSubheaderBytes + e.wav.size();
    // A first sound of 1000 bytes gives 512 + 16 + 1000 = 1528; the last sound stores 0 to end the
    // chain.
    ToolPutU32(out, i + 1 < entries.size() ? static_cast<uint32_t>(next) : 0);
    ToolPutU32(out, static_cast<uint32_t>(e.wav.size()));
    ToolPutU32(out, static_cast<uint32_t>(e.group));
    ToolPutU32(out, static_cast<uint32_t>(e.number));
    ToolPutBytes(out, e.wav.data(), e.wav.size());
  }
  return out;
}

bool SndListParse(const std::string& text, std::vector<SndListItem>* items, std::string* error) {
  std::istringstream in(text);
  std::string raw;
  int lineNo = 0;
  items->clear();
  while (std::getline(in, raw)) {
    ++lineNo;
    std::string line = ToolTrim(raw);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    SndListItem item;
    size_t at = 0;
    if (!ReadField(line, &at, &item.group) || !ReadField(line, &at, &item.number)) {
      *error = "line " + std::to_string(lineNo) + ": expected group, number, path";
      return false;
    }
    // Later commas and blanks belong to the path: "1, 2, a b,c.wav" gives "a b,c.wav".
    item.path = ToolTrim(line.substr(at));
    if (item.path.empty()) {
      *error = "line " + std::to_string(lineNo) + ": no wav path";
      return false;
    }
    items->push_back(item);
  }
  return true;
}
