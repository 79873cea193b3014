// The match's round bookkeeping that players and the hit pass feed: the
// round-win icons, whether a side is still untouched, the combo counts and
// the life a winning team recovers between rounds; and the camera.
#pragma once
#include <cstdint>

// Icon kinds and perfect markers, per side, indexed by the side's win count
// when the icon is recorded. GameState::winIcons holds the kinds of side 1
// and 2 in rows 0 and 1 and their perfect markers in rows 2 and 3.
enum RoundIconKind : int32_t {
  kIconNone = -1,
  kIconNormal = 0,
  kIconSpecial = 1,
  kIconHyper = 2,
  kIconCheese = 3,
  kIconTimeOver = 4,
  kIconThrow = 5,
  kIconSuicide = 6,
  kIconTeammate = 7,
};
constexpr int32_t kIconPerfect = 8;
constexpr int32_t kIconNotPerfect = -1;
constexpr int32_t kRoundIconMax = 10;

// The life the winning team of side index 0 or 1 recovers between rounds,
// in per mille of maximum life: the team's base, plus its bonus for the
// seconds fought under 100, weighted by how much life the other side had
// at the start of the round.
int32_t RoundRecoveryGet(int32_t sideIndex);
// The camera and its target at (x, y), with the whole-pixel copies.
void CameraSet(float x, float y);

// Records an icon for side (1 or 2); kind -1 takes it from the hit
// attribute. Nothing once the side has 10 wins or the round is over.
void RoundWinIconSet(int32_t side, int32_t attr, int32_t kind);
// The icon of a KO: a teammate KO credits the other side, a victim of side 0
// credits side 1 with a normal icon, otherwise the attacker's side gets the
// icon of the attribute.
void RoundWinIconFromKo(int32_t victimSide, int32_t attackerSide, int32_t attr);
// 1 when no enabled non-helper player of the side has lost any life.
int RoundTeamIsPerfect(int32_t side);

// A side's combo counter. Only the count is kept so far; the counter's
// display comes with the fight screen.
struct ComboRecord {
  int32_t displayTicks;
  int32_t hits;  // of the running combo
  int32_t shownHits;
  int32_t slideX;
  int32_t alive;  // set every tick while a target of the side is being hit
};

// Adds hits to the running combo of side 1 or 2; other sides do nothing.
void ComboAdd(int32_t side, int32_t hits);

// The camera's update. Until the camera follows the players it stays where it
// is: outside a pose scene the players' screen positions are brought up to
// date around the integer copies of the camera position.
void CameraUpdate();
// Calls of CameraUpdate since the program started (for tests).
int32_t CameraUpdateCount();

struct ClsnList;
// Debug display of a collision-box list at (x, y): each box of type 0
// outlined darker, then filled (fill not 0) or outlined with colour added;
// flip bit 0 mirrors. Nothing for a missing list or a scale of 0.
void ClsnListDraw(const ClsnList* list, int32_t x, int32_t y, float xscale, float yscale, uint16_t colour,
                  int32_t flip, int32_t fill);
