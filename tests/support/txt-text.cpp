/*
 * Adds a missing line end to a copy of the text, reads that through an in-memory file, and builds
 * animations on top of the same path.
 */
#include "support/txt-text.h"

#include "lib/anim-lib.h"
#include "lib/txt-parse.h"
#include "lib/vfile.h"

TxtFile* TxtTextOpen(const std::string& text) {
  std::string data = text;
  if (data.empty() || data.back() != '\n') data += '\n';
  VFile* file = VFileMemOpen(data.data(), data.size(), "rb");
  if (!file) return nullptr;
  TxtFile* txt = TxtParseReadMem(file, kTxtReadOnly);
  VFileClose(file);
  return txt;
}

AnimSet* AnimTextParse(const std::string& text) {
  TxtFile* txt = TxtTextOpen(text);
  AnimSet* set = txt ? AnimParse(txt) : nullptr;
  TxtParseClose(txt);
  return set;
}
