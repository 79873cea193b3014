// Opens the input as a zip archive and loads and reads a few members, the
// way the character loader does.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "lib/txt-parse.h"
#include "lib/vfile.h"

namespace {

// Prefers the memory-backed folder when it is writable; the process id in the name keeps fuzzers
// running side by side off each other's archive.
std::string TempPath() {
  const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
  return std::string(folder) + "/tarox-zip-fuzz-" + std::to_string(getpid()) + ".zip";
}

// Covers line, integer, block and end-relative reads on one member; the last rewind gives the text
// parser the whole member.
void ReadAll(VFile* file) {
  char line[256];
  while (VFileGets(line, sizeof line, file)) {
  }
  VFileSeek(file, 0, 0);
  VFileReadU16(file);
  VFileReadU32(file);
  uint8_t block[64];
  VFileRead(block, 1, sizeof block, file);
  VFileSeek(file, -3, 2);
  VFileGetc(file);
  VFileSeek(file, 0, 0);
  if (TxtFile* txt = TxtParseReadVFile(file, kTxtReadOnly)) TxtParseClose(txt);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = TempPath();
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  bool written = std::fwrite(data, 1, size, out) == size;
  // Closing flushes the buffered bytes, so it has to succeed before the archive is opened by path.
  if (std::fclose(out) != 0 || !written) return 0;

  VFile* file = VFileZipOpen(path.c_str(), "char.def");
  std::remove(path.c_str());  // the archive stays open
  if (!file) return 0;
  ReadAll(file);
  for (const char* member : {"CHAR.SFF", "sub\\snd.snd", "a", "char.def"}) {
    // The handle serves one member at a time: char.def, opened with the archive, is closed before
    // the first name is tried.
    VFileZipMemberClose(file);
    if (VFileZipMemberOpen(file, member)) ReadAll(file);
  }
  VFileClose(file);
  return 0;
}
