// The font reader over arbitrary bytes, then every character drawn in one
// colour and in several banks, aligned three ways, into a small 16-bit
// buffer with a narrowed clip.
#include <allegro.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/vbuf.h"
#include "lib/vfile.h"

namespace {

SprArchive* Target() {
  static SprArchive* target = [] {
    install_allegro(SYSTEM_NONE, &errno, atexit);
    GfxInit();
    return VBufCreate(96, 64, 16);
  }();
  return target;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SprArchive* target = Target();
  VFile* file = VFileMemOpen(data, size, "rb");
  Font* font = FontRead(file);
  VFileClose(file);
  if (!font) return 0;
  VBufSelect(target, 0);
  VBufClipSet(3, 2, 90, 60);
  char text[300];
  size_t n = 0;
  for (int c = 1; c < 256; ++c) {
    text[n++] = static_cast<char>(c);
    if (c % 40 == 0) text[n++] = '\n';
  }
  text[n] = 0;
  const int32_t banks = FontBankCount(font);
  for (int32_t align = -1; align <= 1; ++align) {
    FontDrawAlign(text, font, 48, 20, align, 0xFFFF);
    for (int32_t bank : {-1, 0, 1, banks - 1, banks}) FontDrawBankAlign(text, font, 48, 40, align, bank);
  }
  FontTextWidth(font, text);
  FontFree(font);
  return 0;
}
