/*
 * Keeps each side's standing through a round: win icons, the perfect check, the recovery between
 * rounds and the combo counter; it also draws collision boxes for debugging. The round state lives
 * in gGame, and without a game its functions change nothing and return a default. Hits enter a
 * combo through ComboAdd, and ComboTick then ages the display. ComboTick clears the alive flag
 * after reading it, so the flag must be set again before the next call or the running count drops
 * to 0.
 */
#include "game/gameloop.h"

#include <algorithm>

#include "game/game-state.h"
#include "game/p-update.h"
#include "lib/anim-lib.h"
#include "lib/pal-lib.h"
#include "lib/util.h"
#include "lib/vbuf.h"

namespace {

constexpr int32_t kRoundPhaseOver = 3;
constexpr int32_t kAttrThrows = 0x1C0, kAttrSpecials = 0x490, kAttrHypers = 0x920;

constexpr int32_t kComboShownMax = 999;

// The masks share bits and the last match wins, so the order of the tests is the ranking. Bit 0x80
// is in both the throw and the special mask and ends as special; 0x100 is in throw and hyper and
// ends as hyper.
int32_t KindFromAttr(int32_t attr) {
  int32_t kind = kIconNormal;
  if (attr & kAttrThrows) kind = kIconThrow;
  if (attr & kAttrSpecials) kind = kIconSpecial;
  if (attr & kAttrHypers) kind = kIconHyper;
  return kind;
}

void IconWrite(int32_t side, int32_t kind) {
  if (!gGame || (side != 1 && side != 2)) return;
  // The cell is the win count at the moment of the call, so a second call before the count rises
  // overwrites the first icon.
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
    // For sides 1 and 2, 3 minus the side is the opponent: 3 - 1 = 2.
    IconWrite(3 - victimSide, kIconTeammate);
  } else if (victimSide == 0) {
    IconWrite(1, kIconNormal);
  } else {
    IconWrite(attackerSide, KindFromAttr(attr));
  }
}

int32_t RoundRecoveryGet(int32_t i) {
  if (!gGame || (i != 0 && i != 1)) return 0;
  const TeamRecord& team = gGame->team[i];
  const TeamRecord& other = gGame->team[1 - i];
  const int32_t seconds = gGame->fightTicks / UtilMax(1, gGame->fight.framesPerCount);
  // With 40 seconds fought f is 0.6; a recoverWeight of 1 against a lifeRatio of 0.5 weighs 0.5,
  // so a bonus of 100 adds 30 to the base. From 100 seconds on only the base is left.
  const double f = std::max(0.0, (100 - seconds) * 0.01);
  // 1 - w + w x ratio, written so that a full ratio weighs exactly 1.
  const double weight = 1.0 - double{team.recoverWeight} * (1.0 - double{other.lifeRatio});
  const double r = team.recoverBase + double{team.recoverBonus} * f * weight;
  // The weights are floats (0.6 is a hair above it), so a result that is
  // whole on paper may land just below; the margin keeps its integer part.
  return UtilFloatToInt(r + 1e-4);
}

int RoundTeamIsPerfect(int32_t side) {
  if (!gGame) return 1;
  const int32_t last = UtilMin(gGame->lastSlot, kPlayerSlotMax - 1);
  for (int32_t slot = UtilMax(gGame->firstSlot, 0); slot <= last; ++slot) {
    const PlayerRec* p = gGame->slots[slot];
    // Compares present life with the maximum; a side with no matching player passes as perfect.
    if (p && p->enabled && !p->isHelper && p->teamSide == side && p->life != p->lifeMax) return 0;
  }
  return 1;
}

void ComboAdd(int32_t side, int32_t hits) {
  if (!gGame || (side != 1 && side != 2)) return;
  ComboRecord& combo = gGame->combo[side];
  combo.hits = UtilClampInt(int64_t{combo.hits} + hits);
  // The counter shows from the second hit on; one that is not showing yet
  // starts from its slide-in place.
  if (combo.hits < 2) return;
  if (combo.displayTicks == 0) combo.slideX = gGame->fight.comboStartX;
  combo.displayTicks = gGame->fight.comboDisplayTime;
  combo.shownHits = UtilMin(combo.hits, kComboShownMax);
}

void ComboReset(int32_t side) {
  if (!gGame || (side != 1 && side != 2)) return;
  gGame->combo[side].hits = 0;
}

void ComboTick(int32_t side) {
  if (!gGame || (side != 1 && side != 2)) return;
  const FightScreenDef& f = gGame->fight;
  ComboRecord& c = gGame->combo[side];
  if (!c.alive) c.hits = 0;
  c.alive = 0;
  if (c.displayTicks > 0) {
    if (c.slideX < f.comboPosX) {
      // An eighth of the distance left plus 1: at 80 pixels away the step is 11, at 1 pixel it is
      // 1. The cap stops the counter exactly on its place.
      const int64_t step = (int64_t{f.comboPosX} - c.slideX) / 8 + 1;
      c.slideX = static_cast<int32_t>(std::min<int64_t>(int64_t{c.slideX} + step, f.comboPosX));
    }
    --c.displayTicks;
  }
  // A counter whose time has run out stays in place while its combo still has 2 or more hits.
  // shownHits survives the slide out, so the old number remains until start.x is reached.
  if (c.hits < 2 && c.displayTicks == 0) {
    if (c.slideX > f.comboStartX) c.slideX = UtilClampInt(int64_t{c.slideX} - 3);
    // At start.x exactly the counter is gone too: otherwise a slide that
    // lands on it would keep showing the old hits.
    if (c.slideX <= f.comboStartX) {
      c.slideX = f.comboStartX;
      c.shownHits = 0;
    }
  }
}

void ClsnListDraw(const ClsnList* list, int32_t x, int32_t y, float xscale, float yscale, uint16_t colour,
                  int32_t flip, int32_t fill) {
  if (!list || !list->boxes || xscale == 0.0f || yscale == 0.0f) return;
  const double s = (flip & 1) ? -1.0 : 1.0;
  const uint16_t darker = PalPack565(4 << 3, 8 << 2, 4 << 3);
  for (int32_t i = 0; i < list->count; ++i) {
    const ClsnBox& b = list->boxes[i];
    if (b.type != 0) continue;
    // Mirroring negates the offsets from x: at x = 100 and scale 1, a box from -10 to 30 gives x1
    // = 110 and x2 = 70, so x1 can be the larger.
    const int32_t x1 = UtilFloatToInt(x + double{xscale} * s * b.x1);
    const int32_t y1 = UtilFloatToInt(y + double{yscale} * b.y1);
    const int32_t x2 = UtilFloatToInt(x + double{xscale} * s * b.x2);
    const int32_t y2 = UtilFloatToInt(y + double{yscale} * b.y2);
    VBufRectSub(x1, y1, x2, y2, darker);
    if (fill) {
      VBufRectFillAdd(x1, y1, x2, y2, colour);
    } else {
      VBufRectAdd(x1, y1, x2, y2, colour);
    }
  }
}
