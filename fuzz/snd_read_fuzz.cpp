// The WAVE and sound archive readers over arbitrary bytes, from the start of
// the stream and from an offset into it.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "lib/snd-lib.h"
#include "lib/vfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VFile* f = VFileMemOpen(data, size, "rb");
  if (!f) return 0;
  if (SAMPLE* s = SndWavRead(f)) SndBackendGet()->destroySample(s);
  SndArchiveFree(SndArchiveRead(f));
  if (size > 1 && VFileSeek(f, data[0] % size, SEEK_SET) == 0) {
    if (SAMPLE* s = SndWavRead(f)) SndBackendGet()->destroySample(s);
    SndArchiveFree(SndArchiveRead(f));
  }
  VFileClose(f);
  return 0;
}
