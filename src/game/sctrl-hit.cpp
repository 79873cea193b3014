#include "game/sctrl-hit.h"

int SCtrlHitApply(PlayerRec*, SCtrlRec*, SCtrlContext*) { return 0; }
