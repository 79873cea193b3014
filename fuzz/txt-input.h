// The fuzz input's bytes as definition text, the way the content readers
// are handed a file.
#pragma once
#include <cstddef>

#include "lib/txt-parse.h"
#include "lib/vfile.h"

// The bytes parsed read-only; null when they do not parse.
inline TxtFile* FuzzTxtRead(const void* data, size_t size) {
  VFile* file = VFileMemOpen(data, size, "rb");
  if (!file) return nullptr;
  TxtFile* txt = TxtParseReadMem(file, kTxtReadOnly);
  VFileClose(file);
  return txt;
}
