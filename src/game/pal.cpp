#include "game/pal.h"

#include "game/common.h"

void palgrpmakeflag(PalGroupFlag* flag, uint32_t bits, int32_t word) {
  *flag = {};
  if (word < 0 || word > 4) {
    ErrGameTextSet("Bleh, palgrpmakeflag");
    ErrFatal();
  }
  flag->words[word] |= bits;
}
