#include "game/gameloop.h"

#include "game/game-state.h"
#include "lib/util.h"

int RoundTeamIsPerfect(int32_t side) {
  if (!gGame) return 1;
  const int32_t last = UtilMin(gGame->lastSlot, kPlayerSlotMax - 1);
  for (int32_t slot = UtilMax(gGame->firstSlot, 0); slot <= last; ++slot) {
    const PlayerRec* p = gGame->slots[slot];
    if (p && p->enabled && !p->isHelper && p->teamSide == side && p->life != p->lifeMax) return 0;
  }
  return 1;
}
