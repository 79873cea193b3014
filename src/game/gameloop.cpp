#include "game/gameloop.h"

#include "game/game-state.h"
#include "game/p-update.h"
#include "lib/util.h"

namespace {

constexpr int32_t kRoundPhaseOver = 3;
constexpr int32_t kAttrThrows = 0x1C0, kAttrSpecials = 0x490, kAttrHypers = 0x920;

int32_t gCameraUpdates = 0;

void ScreenPositionsUpdate() {
  const int32_t last = UtilMin(gGame->lastSlot, kPlayerSlotMax - 1);
  for (int32_t slot = UtilMax(gGame->firstSlot, 0); slot <= last; ++slot) {
    PlayerRec* p = gGame->slots[slot];
    if (p && p->enabled) PlayerScreenPosUpdate(p);
  }
}

int32_t KindFromAttr(int32_t attr) {
  int32_t kind = kIconNormal;
  if (attr & kAttrThrows) kind = kIconThrow;
  if (attr & kAttrSpecials) kind = kIconSpecial;
  if (attr & kAttrHypers) kind = kIconHyper;
  return kind;
}

void IconWrite(int32_t side, int32_t kind) {
  if (!gGame || (side != 1 && side != 2)) return;
  const int32_t index = gGame->roundsWon[side];
  if (index < 0 || index >= kRoundIconMax || gGame->roundPhase == kRoundPhaseOver) return;
  gGame->winIcons[side - 1][index] = kind;
  gGame->winIcons[side + 1][index] = RoundTeamIsPerfect(side) ? kIconPerfect : kIconNotPerfect;
}

}  // namespace

void RoundWinIconSet(int32_t side, int32_t attr, int32_t kind) {
  IconWrite(side, kind == kIconNone ? KindFromAttr(attr) : kind);
}

void RoundWinIconFromKo(int32_t victimSide, int32_t attackerSide, int32_t attr) {
  if (victimSide == attackerSide) {
    IconWrite(3 - victimSide, kIconTeammate);
  } else if (victimSide == 0) {
    IconWrite(1, kIconNormal);
  } else {
    IconWrite(attackerSide, KindFromAttr(attr));
  }
}

int RoundTeamIsPerfect(int32_t side) {
  if (!gGame) return 1;
  const int32_t last = UtilMin(gGame->lastSlot, kPlayerSlotMax - 1);
  for (int32_t slot = UtilMax(gGame->firstSlot, 0); slot <= last; ++slot) {
    const PlayerRec* p = gGame->slots[slot];
    if (p && p->enabled && !p->isHelper && p->teamSide == side && p->life != p->lifeMax) return 0;
  }
  return 1;
}

void ComboAdd(int32_t side, int32_t hits) {
  if (!gGame || (side != 1 && side != 2)) return;
  ComboRecord& combo = gGame->combo[side];
  combo.hits = UtilClampInt(int64_t{combo.hits} + hits);
}

void CameraUpdate() {
  ++gCameraUpdates;
  if (!gGame || MainInSceneLoop()) return;
  gGame->cameraIntX = UtilFloatToInt(gGame->cameraX);
  gGame->cameraIntY = UtilFloatToInt(gGame->cameraY);
  ScreenPositionsUpdate();
}

int32_t CameraUpdateCount() { return gCameraUpdates; }
