#include "lib/bgm-mod.h"

// Interface first; the bodies follow.
const BgmModPlayer* BgmModPlayerXmp() { return nullptr; }
void BgmModOutputSet(const BgmModOutput*) {}
int BgmModXmpIsPlaying() { return 0; }
