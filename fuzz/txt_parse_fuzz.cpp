// Parses the input as a definition file in both modes, then walks it with
// the group, key, line, scan and edit operations.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lib/txt-parse.h"
#include "lib/vfile.h"

namespace {

// Keys and group names taken from the text itself, so lookups hit.
std::string FirstWord(const char* line) {
  std::string word;
  for (; *line && *line != ' ' && *line != '\t' && *line != '=' && word.size() < 300; ++line) word += *line;
  return word;
}

void Scan(const char* value) {
  int32_t a, b;
  uint32_t u;
  float f;
  double d;
  char c, word[256];
  TxtParseVScan(value, "%i,%i", &a, &b);
  TxtParseVScan(value, "%f , %lg %s", &f, &d, word);
  TxtParseVScan(value, "%x %o %u %lu %ld %c", &a, &b, &u, &u, &a, &c);
  TxtParseVScan(value, "%d %e %g", &a, &f, &f);
}

void Exercise(TxtFile* txt) {
  char text[512];
  char line[256];
  int32_t count = TxtParseGroupCount(txt, "s");
  (void)count;
  TxtParseGroupFirst(txt);
  TxtParseGroupNext(txt);
  // By index: a group name found again may select an earlier duplicate.
  for (int32_t g = 0; g < txt->groupCount; ++g) {
    const char* header = txt->lines[txt->groups[g]];
    std::string name(header + 1, std::strlen(header) - 2);
    TxtParseGroupFind(txt, name.c_str());
    TxtParseGroupSeek(txt, g);
    TxtParseGroupText(txt, text, sizeof text);
    // Lookups move the cursor, so the keys are collected first.
    std::vector<std::string> keys;
    for (const char* l = TxtParseLineFirst(txt); l && keys.size() < 64; l = TxtParseLineNext(txt)) {
      keys.push_back(FirstWord(l));
    }
    for (const std::string& key : keys) {
      const char* value = TxtParseGetValue(txt, key.c_str());
      if (value) Scan(value);
      TxtParseGetNextValue(txt, key.c_str());
      int32_t i;
      float f;
      TxtParseGetInt(txt, key.c_str(), &i);
      TxtParseGetFloat(txt, key.c_str(), &f);
      TxtParseKeyFindN(txt, key.c_str(), 1);
      TxtParseSetValue(txt, key.c_str(), "%i", 7);
      TxtParseLineCurrent(txt);
      TxtParseLineNext(txt);
    }
    TxtParseLinePrev(txt);
    TxtParseLinePrev(txt);
    TxtParseLineRewind(txt);
    TxtParseLineCopyNext(txt, line);
    TxtParseLineInsert(txt, "; inserted");
    TxtParseLineDelete(txt);
    TxtParseCursorToKey(txt, "a");
    TxtParseCursorToEnd(txt);
    TxtParseGroupRename(txt, "%s", "renamed");
  }
  if (txt->groupCount > 0) {
    TxtParseGroupSeek(txt, txt->groupCount - 1);
    TxtParseGroupClear(txt);
  }
  for (int32_t i = 0; i < txt->lineCount; ++i) TxtParseRawIndex(txt, i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int32_t mode : {kTxtReadOnly, kTxtEdit}) {
    VFile* file = VFileMemOpen(data, size, "rb");
    TxtFile* txt = TxtParseReadMem(file, mode);
    VFileClose(file);
    if (!txt) continue;
    TxtFile* clone = TxtParseClone(txt);
    Exercise(txt);
    TxtParseClose(txt);
    if (clone) {
      TxtParseGetValue(clone, "name");
      TxtParseClose(clone);
    }
  }
  // Values straight from the input, against every scanner path.
  std::string value(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
  Scan(value.c_str());
  return 0;
}
