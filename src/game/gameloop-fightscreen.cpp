// The fight screen over the fight definition's layout: bars with their
// delayed red part, power levels, faces, names, the timer, the waiting and
// defeated members of a turns team, the round-win icons and the combo
// counters.
#include <algorithm>
#include <cstdio>

#include "game/fight-screen.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/match.h"
#include "game/menus.h"
#include "game/p-info.h"
#include "game/p-draw.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/screen-elem.h"
#include "game/stage.h"
#include "lib/log.h"
#include "lib/anim-lib.h"
#include "lib/bg.h"
#include "lib/bgm.h"
#include "lib/draw-queue.h"
#include "lib/fmt.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/kbll-lib.h"
#include "lib/pal-lib.h"
#include "lib/snd-lib.h"
#include "lib/timer.h"
#include "lib/util.h"
#include "lib/vbuf.h"

namespace {

// Draws the fight screen, moves the displayed life and power toward the real values, and runs the
// continue screen. FightScreenDraw is called once per layer and hands that layer to each element
// it shows; BlocksOf first picks which bars, faces and names a side uses. LifeBarTick and
// PowerBarTick change only the shown values in the player records, which the fill drawing then
// reads, so ticking and drawing can run at different rates. ContinueScreen has its own frame loop
// and blocks until a choice has been made and faded out. Everything works on the global game
// state, which must exist first.
constexpr int32_t kMoveTypeBeingHit = 2;
constexpr int32_t kLieDeadRedDelay = 60;  // ticks a KO'd player lies before the red part drains
constexpr int32_t kPowerLevel = 1000;
constexpr int32_t kPowerLevels = 10;
constexpr int32_t kComboHitsMax = 999;

int32_t Scale() { return gGame->disp.displayMode == 4 ? 2 : 1; }

// A disabled player counts as absent here, so callers need only the null test.
PlayerRec* Slot(int32_t slot) {
  PlayerRec* p = gGame->slots[slot];
  return p && p->enabled ? p : nullptr;
}

// One side's life, face and name entries in the side's mode.
struct Block {
  const FightBarDef* bar;
  const FightFaceDef* face;
  const FightNameDef* names;
  int32_t nameIndex;
  PlayerRec* player;
};

struct SideBlocks {
  Block block[2];  // leader, then partner
  int32_t count;
};

int32_t TeamEntries(int32_t side) { return gGame->team[side - 1].entryCount; }

// Picks the layout by what the side holds: a record in its partner slot means two blocks, two or
// more team entries mean the turns layout, and anything else the single one. Side 1 uses indices 0
// and 2 with slots 1 and 3, side 2 uses indices 1 and 3 with slots 2 and 4.
SideBlocks BlocksOf(int32_t side) {
  const FightScreenDef& f = gGame->fight;
  SideBlocks s{};
  const int32_t leader = side - 1, partner = side + 1;
  // Tests the raw slot, not Slot(): a disabled partner still selects the two-bar layout. Its block
  // then has a null player, so its backgrounds are drawn while fill, face and name are left out.
  if (gGame->slots[side + 2]) {
    s.block[0] = {&f.simulLifebar[leader], &f.simulFace[leader], &f.simulName, leader, Slot(side)};
    s.block[1] = {&f.simulLifebar[partner], &f.simulFace[partner], &f.simulName, partner, Slot(side + 2)};
    s.count = 2;
  } else if (TeamEntries(side) >= 2) {
    s.block[0] = {&f.turnsLifebar[leader], &f.turnsFace[leader], &f.turnsName, leader, Slot(side)};
    s.count = 1;
  } else {
    s.block[0] = {&f.lifebar[leader], &f.face[leader], &f.name, leader, Slot(side)};
    s.count = 1;
  }
  return s;
}

void Show(const ScreenElemDef& e, int32_t x, int32_t y, int32_t layer) { ScreenElemShowFight(&e, x, y, layer); }

// A copy of the element showing text: the definition's own text stays.
void ShowText(const ScreenElemDef& e, const char* text, int32_t x, int32_t y, int32_t layer) {
  ScreenElemDef shown = e;
  StrCopy(shown.text, sizeof shown.text, text);
  ScreenElemShowFight(&shown, x, y, layer);
}

void ShowNumber(const ScreenElemDef& e, int64_t n, int32_t x, int32_t y, int32_t layer) {
  char text[24];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(n));
  ShowText(e, text, x, y, layer);
}

// Positions come from content: sums are taken in 64 bits and saturated.
int32_t At(int64_t v) { return UtilClampInt(v); }

// value of max over w pixels; nothing without a positive maximum.
int32_t Part(int32_t value, int32_t max, int64_t w) {
  if (max <= 0) return 0;
  // The product is formed in 64 bits because value times width can exceed 32. For example 500 of
  // 1000 over 100 pixels gives 50.
  return UtilClampInt(int64_t{value} * w / max);
}

// Turns the bar's range into screen pixels with x1 <= x2 whatever its direction. At posX 10, range
// 100 to 0 and m = 2, the ends are 220 and 20, so the span is 20..220 and reversed is set: that
// bar fills from the right.
BarSpan SpanOf(const FightBarDef& bar, int32_t m) {
  BarSpan s{};
  const int64_t xa = (int64_t{bar.posX} + bar.rangeFrom) * m;
  const int64_t xb = (int64_t{bar.posX} + bar.rangeTo) * m;
  s.reversed = xa > xb;
  s.x1 = UtilClampInt(std::min(xa, xb));
  s.x2 = UtilClampInt(std::max(xa, xb));
  return s;
}

// Shows e with the clip's x narrowed to a..b inside the bar's span; an empty
// range shows nothing (the clip setter would turn it round).
void ShowClippedX(const ScreenElemDef& e, const BarSpan& span, int32_t a, int32_t b, const VBufClipRect& outer,
                  int32_t x, int32_t y, int32_t layer) {
  // Both ends are inclusive, so a == b still shows one column; only a > b is empty.
  a = std::max(a, span.x1);
  b = std::min(b, span.x2);
  if (a > b) return;
  VBufClipSet(a, outer.y1, b, outer.y2);
  Show(e, x, y, layer);
}

// Prints the life beside the end of the front part and the amount still lost beside the start of
// the red part. It replaces the clip and leaves it so; LifeFillDraw restores the saved one
// afterwards.
void LifeDebugDraw(const PlayerRec& p, const BarSpan& span, const LifeBarFill& fill, int32_t y) {
  Font* font = gGame->debugFont[0];
  // Keeps the bar's x range but opens the full height, so that the numbers are not cut by the
  // caller's vertical clip.
  VBufClipSet(span.x1, 0, span.x2, VBufTarget().height - 1);
  const uint16_t lifeColour = PalPack565(128, 128, 0), lostColour = PalPack565(128, 0, 0);
  const int64_t lost = int64_t{p.lifeRed} - p.life;
  const int64_t x1 = span.x1, x2 = span.x2;
  if (!span.reversed) {
    FontPrintfRight(font, At(x1 + fill.life - 1), y, lifeColour, "%i", p.life);
    if (lost > 0) FontPrintfLeft(font, At(x1 + fill.end + 1), y, lostColour, "%lld", static_cast<long long>(lost));
  } else {
    FontPrintfLeft(font, At(x2 - fill.life + 1), y, lifeColour, "%i", p.life);
    if (lost > 0) FontPrintfLeft(font, At(x2 - fill.end - 11), y, lostColour, "%3lld", static_cast<long long>(lost));
  }
}

// Draws the red part and the front part as two clipped showings of full-length elements: the
// elements keep their place and only the clip moves. The caller's clip is saved first and put back
// at the end.
void LifeFillDraw(const Block& b, int32_t layer, int32_t m) {
  // Without a positive maximum there is no fill to draw (and none to divide).
  if (!b.player || b.player->lifeMax <= 0) return;
  const PlayerRec& p = *b.player;
  const FightBarDef& bar = *b.bar;
  const BarSpan span = SpanOf(bar, m);
  // The width is x2 - x1, not the pixel count, because the offsets are added to an inclusive end:
  // full life gives x1 + (x2 - x1), exactly the last column.
  const LifeBarFill fill = LifeBarFillOf(p.lifeShown, p.lifeRed, p.lifeMax, At(int64_t{span.x2} - span.x1));
  VBufClipRect saved{};
  VBufClipGetRect(&saved);
  VBufClipSet(span.x1, saved.y1, span.x2, saved.y2);
  VBufClipRect outer{};
  VBufClipGetRect(&outer);
  const int64_t x1 = span.x1, x2 = span.x2;
  // With the span 20..120, life 50, end 51 and red 80, the red part covers 71..100 and the front
  // part 20..70, so they meet without overlapping. The reversed branch mirrors this from x2.
  if (!span.reversed) {
    if (p.lifeRed > p.lifeShown)
      ShowClippedX(bar.mid, span, At(x1 + fill.end), At(x1 + fill.red), outer, bar.posX, bar.posY, layer);
    if (p.lifeShown > 0) ShowClippedX(bar.front, span, span.x1, At(x1 + fill.life), outer, bar.posX, bar.posY, layer);
  } else {
    if (p.lifeRed > p.lifeShown)
      ShowClippedX(bar.mid, span, At(x2 - fill.red), At(x2 - fill.end), outer, bar.posX, bar.posY, layer);
    if (p.lifeShown > 0) ShowClippedX(bar.front, span, At(x2 - fill.life), span.x2, outer, bar.posX, bar.posY, layer);
  }
  // The function runs once per layer; tying the numbers to the front element's own layer keeps
  // them from being printed on the others.
  if (gGame->debugShow && layer == bar.front.layerNo) LifeDebugDraw(p, span, fill, At(int64_t{bar.posY} * m + 5));
  VBufClipSetRect(&saved);
}

void PowerFillDraw(const FightBarDef& bar, const PlayerRec& p, int32_t layer, int32_t m) {
  const BarSpan span = SpanOf(bar, m);
  // Here the width is the pixel count, hence the + 1: a span of 20..119 has 100 columns, and half
  // power clips to 20..69. The - 1 and + 1 below turn that count back into an inclusive end.
  const int32_t fill = Part(p.powerShown, p.powerMax, int64_t{span.x2} - span.x1 + 1);
  if (fill <= 0) return;
  VBufClipRect saved{};
  VBufClipGetRect(&saved);
  const int32_t bottom = VBufTarget().height - 1;
  if (!span.reversed) {
    VBufClipSet(span.x1, 0, At(int64_t{span.x1} + fill - 1), bottom);
  } else {
    VBufClipSet(At(int64_t{span.x2} - fill + 1), 0, span.x2, bottom);
  }
  Show(bar.front, bar.posX, bar.posY, layer);
  VBufClipSetRect(&saved);
}

// The side whose waiting members are not shown: the one a survival run
// faces.
bool ShowsWaiting(int32_t side) {
  if (TeamEntries(side) < 2) return false;
  if (gGame->survivalSide == 2 && side == 1) return false;
  if (gGame->survivalSide == 1 && side == 2) return false;
  return true;
}

int32_t CurrentEntry(int32_t side) { return gGame->team[side - 1].currentEntryIndex; }

// Place k of a row of team icons, saturated like the other positions; place 0 is the definition's
// own position.
void AtStep(const FightTeammateDef& t, int32_t k, int32_t* x, int32_t* y) {
  *x = UtilClampInt(int64_t{t.posX} + int64_t{k} * t.spacingX);
  *y = UtilClampInt(int64_t{t.posY} + int64_t{k} * t.spacingY);
}

void WaitingBgDraw(int32_t side, int32_t layer) {
  if (!ShowsWaiting(side)) return;
  const FightTeammateDef& t = gGame->fight.turnsTeammate[side - 1];
  // One less than the team, since the member now fighting does not wait: four entries give three
  // backgrounds.
  const int32_t n = std::min(TeamEntries(side), kTeamEntryMax) - 1;
  for (int32_t k = 0; k < n; ++k) {
    int32_t x, y;
    AtStep(t, k, &x, &y);
    Show(t.bg, x, y, layer);
  }
}

void WaitingFacesDraw(int32_t side, int32_t layer) {
  if (!ShowsWaiting(side)) return;
  const FightTeammateDef& t = gGame->fight.turnsTeammate[side - 1];
  const int32_t n = std::min(TeamEntries(side), kTeamEntryMax);
  // k counts places and moves on only for members that are shown, so the current one leaves no
  // gap. With four entries and entry 1 fighting, entries 0, 2 and 3 take places 0, 1 and 2, the
  // ones WaitingBgDraw filled.
  int32_t k = 0;
  for (int32_t entry = 0; entry < n; ++entry) {
    if (entry == CurrentEntry(side)) continue;
    int32_t x, y;
    AtStep(t, k++, &x, &y);
    ScreenElemShow(gGame->sysExplods, &t.face, gGame->portraits[side - 1][entry], gGame->fight.anims,
                   gGame->fight.fonts, x, y, layer);
  }
}

void DefeatedDraw(int32_t side, int32_t layer) {
  if (TeamEntries(side) < 2) return;
  const FightTeammateDef& t = gGame->fight.turnsTeammate[side - 1];
  // Entries before the current one are the defeated ones. WaitingFacesDraw puts them at places
  // equal to their index, so these marks fall on the same faces. ShowsWaiting is not asked here.
  const int32_t n = std::min(CurrentEntry(side), kTeamEntryMax);
  for (int32_t k = 0; k < n; ++k) {
    int32_t x, y;
    AtStep(t, k, &x, &y);
    Show(t.ko, x, y, layer);
  }
}

void FaceDraw(const Block& b, int32_t layer) {
  if (!b.player) return;
  const PlayerRec& p = *b.player;
  // A portrait comes from the character's own sprites and actions.
  ScreenElemShow(gGame->sysExplods, &b.face->face, p.sprites, p.charData ? p.charData->anims : nullptr,
                 gGame->fight.fonts, b.face->posX, b.face->posY, layer);
}

void NameDraw(const Block& b, int32_t layer) {
  const int32_t i = b.nameIndex;
  if (!b.player || !b.player->charData) return;
  ShowText(b.names->name[i], b.player->charData->displayName, b.names->posX[i], b.names->posY[i], layer);
}

void TimeDraw(int32_t layer) {
  const FightScreenDef& f = gGame->fight;
  Show(f.timeBg, f.timePosX, f.timePosY, layer);
  // -1 marks a round without a time limit, so it is tested before the division and shown as a
  // fixed text.
  if (gGame->roundTimer == -1) {
    ShowText(f.timeCounter, "o", f.timePosX, f.timePosY, layer);
  } else {
    // Ticks become counts by whole division: 3599 ticks at 60 per count show 59. The lower bound
    // of 1 keeps a zero in the definition from dividing by zero.
    ShowNumber(f.timeCounter, gGame->roundTimer / std::max(1, f.framesPerCount), f.timePosX, f.timePosY, layer);
  }
}

// Shows a side's wins as a row of icons, or as one number once there are more than useIconUpTo. In
// winIcons, rows side - 1 hold the kind of each win and rows side + 1 hold its perfect mark.
void WinIconsDraw(int32_t side, int32_t layer) {
  const FightScreenDef& f = gGame->fight;
  const FightWinIconDef& w = f.winIcon[side - 1];
  const int32_t wins = gGame->roundsWon[side];
  if (wins > f.useIconUpTo) {
    ShowNumber(w.counter, wins, w.posX, w.posY, layer);
    return;
  }
  // The clamp bounds the index into the icon rows, whatever the win count or the definition's
  // limit says.
  const int32_t n = std::clamp(wins, 0, kRoundIconMax);
  auto place = [&](int32_t i, int32_t* x, int32_t* y) {
    *x = UtilClampInt(int64_t{w.posX} + int64_t{i} * w.offsetX);
    *y = UtilClampInt(int64_t{w.posY} + int64_t{i} * w.offsetY);
  };
  for (int32_t i = 0; i < n; ++i) {
    const int32_t kind = gGame->winIcons[side - 1][i];
    // An unknown kind is left out, but its place stays empty because places follow i.
    if (kind < 0 || kind >= kWinIconKinds) continue;
    int32_t x, y;
    place(i, &x, &y);
    Show(w.icon[kind], x, y, layer);
  }
  // A second pass, so that the perfect marks are drawn after the whole row of icons.
  for (int32_t i = 0; i < n; ++i) {
    if (gGame->winIcons[side + 1][i] != kIconPerfect) continue;
    int32_t x, y;
    place(i, &x, &y);
    Show(w.icon[kIconPerfect], x, y, layer);
  }
}

// Stops at three digits, which is enough because ComboDraw caps the hits at 999.
int32_t Digits(int32_t n) { return n >= 100 ? 3 : n >= 10 ? 2 : 1; }

Font* FightFont(int32_t n) { return n >= 0 && n < kFightFontCount ? gGame->fight.fonts[n] : nullptr; }

}  // namespace

BarSpan FightBarSpan(const FightBarDef& bar, int32_t m) { return SpanOf(bar, m); }

// Turns life values into pixel offsets from the bar's filled end. With shown life 500, red 800, a
// maximum of 1000 and w = 100, life is 50, red 80 and end 51.
LifeBarFill LifeBarFillOf(int32_t lifeShown, int32_t lifeRed, int32_t lifeMax, int32_t w) {
  LifeBarFill fill{};
  fill.red = Part(lifeRed, lifeMax, w);
  fill.life = Part(lifeShown, lifeMax, w);
  // The red part starts one pixel past the front part, or at the very edge when no life is shown,
  // since then there is no front part to clear. It never starts beyond red.
  fill.end = At(std::min<int64_t>(lifeShown == 0 ? 0 : int64_t{fill.life} + 1, fill.red));
  return fill;
}

// Draws one layer of the whole screen. The order of the loops is the stacking order within the
// layer: backgrounds come before fills, fills before counters, and both sides finish one kind of
// element before the next kind begins.
void FightScreenDraw(int32_t layer) {
  if (!gGame) return;
  const FightScreenDef& f = gGame->fight;
  const int32_t m = Scale();
  const SideBlocks sides[2] = {BlocksOf(1), BlocksOf(2)};
  for (int32_t i = 0; i < 3; ++i)
    for (const SideBlocks& s : sides)
      for (int32_t b = 0; b < s.count; ++b) Show(s.block[b].bar->bg[i], s.block[b].bar->posX, s.block[b].bar->posY, layer);
  for (const SideBlocks& s : sides)
    for (int32_t b = 0; b < s.count; ++b) LifeFillDraw(s.block[b], layer, m);
  for (int32_t i = 0; i < 3; ++i)
    for (const FightBarDef& bar : f.powerbar) Show(bar.bg[i], bar.posX, bar.posY, layer);
  for (int32_t side = 1; side <= 2; ++side)
    if (const PlayerRec* p = Slot(side)) PowerFillDraw(f.powerbar[side - 1], *p, layer, m);
  for (int32_t side = 1; side <= 2; ++side) {
    const FightBarDef& bar = f.powerbar[side - 1];
    if (const PlayerRec* p = Slot(side)) ShowNumber(f.powerCounter[side - 1], p->powerShown / kPowerLevel, bar.posX, bar.posY, layer);
  }
  for (int32_t side = 1; side <= 2; ++side) WaitingBgDraw(side, layer);
  for (const SideBlocks& s : sides)
    for (int32_t b = 0; b < s.count; ++b) Show(s.block[b].face->bg, s.block[b].face->posX, s.block[b].face->posY, layer);
  // Runs backwards so that the leader's face is drawn after the partner's and ends up over it
  // where they overlap.
  for (const SideBlocks& s : sides)
    for (int32_t b = s.count - 1; b >= 0; --b) FaceDraw(s.block[b], layer);
  for (int32_t side = 1; side <= 2; ++side) WaitingFacesDraw(side, layer);
  for (int32_t side = 1; side <= 2; ++side) DefeatedDraw(side, layer);
  for (const SideBlocks& s : sides)
    for (int32_t b = 0; b < s.count; ++b) {
      const Block& k = s.block[b];
      Show(k.names->bg[k.nameIndex], k.names->posX[k.nameIndex], k.names->posY[k.nameIndex], layer);
    }
  for (const SideBlocks& s : sides)
    for (int32_t b = 0; b < s.count; ++b) NameDraw(s.block[b], layer);
  TimeDraw(layer);
  for (int32_t side = 1; side <= 2; ++side) WinIconsDraw(side, layer);
}

// Moves lifeShown toward life first, and lifeRed toward lifeShown only after that. Nothing moves
// while the game is paused or slowAcc is positive.
void LifeBarTick(PlayerRec* player) {
  if (!gGame || !player || gGame->pausedFlag || gGame->slowAcc > 0) return;
  PlayerRec& p = *player;
  // The steps scale with the maximum and are at least 1, so small maximums still move. A maximum
  // of 1000 gives a = 9 and b = 40.
  const int32_t a = std::max<int64_t>(1, int64_t{p.lifeMax} * 9 / 1000);
  const int32_t b = std::max<int64_t>(1, int64_t{p.lifeMax} * 40 / 1000);
  if (p.lifeShown > p.life) {
    // Falls by a tenth of the gap plus a: from 1000 toward 800 the first step is 20 + 9, giving
    // 971. The max stops it at the real life.
    const double drop = (static_cast<double>(p.lifeShown) - p.life) * 0.1 + a;
    p.lifeShown = std::max(p.life, UtilFloatToInt(p.lifeShown - drop));
  } else if (p.lifeShown < p.life) {
    p.lifeShown = UtilClampInt(p.lifeShown + std::min<int64_t>(int64_t{p.life} - p.lifeShown, b));
  }
  // While the player is being hit the red part waits, so the damage of a whole combo stays
  // visible. A player that lies dead long enough is let through.
  const bool redMoves = p.moveType != kMoveTypeBeingHit || PlayerLieDeadTime(&p) > kLieDeadRedDelay;
  // The red part also waits until the front part has arrived, so the two never move in the same
  // tick.
  if (!redMoves || p.lifeShown != p.life) return;
  if (p.lifeRed > p.lifeShown) {
    // Closes a tenth of the gap per tick: 800 over 500 goes to 770.
    p.lifeRed = UtilFloatToInt(p.lifeRed - (static_cast<double>(p.lifeRed) - p.lifeShown) * 0.1);
  } else if (p.lifeRed < p.lifeShown) {
    // When healing lifts the shown life above the red value, red follows at once, leaving no red
    // part.
    p.lifeRed = p.lifeShown;
  }
}

// Lets the shown power climb gradually and drop at once, and plays a sound when a new level is
// reached.
void PowerBarTick(PlayerRec* player) {
  if (!gGame || !player || gGame->pausedFlag || gGame->slowAcc > 0) return;
  PlayerRec& p = *player;
  // From 0 toward 1000 the first step is 100 + 15. The fixed 15 keeps the climb from stalling on
  // small gaps, and the next line takes back any overshoot.
  if (p.powerShown < p.power) p.powerShown = UtilClampInt(p.powerShown + (int64_t{p.power} - p.powerShown) / 10 + 15);
  if (p.powerShown > p.power) p.powerShown = p.power;
  // The level follows the real power, not the shown one, so the sound can come before the bar gets
  // there. Despite its name, powerShownPrev holds a level.
  const int32_t level = p.power / kPowerLevel;
  if (level == p.powerShownPrev) return;
  // Only a rise plays a sound, and the range test guards the tables indexed by level. A fall is
  // just stored below, so that regaining the level sounds again.
  if (level > p.powerShownPrev && level >= 0 && level < kPowerLevels) {
    const FightScreenDef& f = gGame->fight;
    if (f.levelSndGroup[level] != -1) SndPlay(f.levelSndGroup[level], f.levelSndNumber[level], 0, f.sounds);
  }
  p.powerShownPrev = level;
}

// Draws a side's hit counter and text sliding in from its own edge. Nothing is shown until there
// are at least two hits.
void ComboDraw(int32_t side) {
  if (!gGame || (side != 1 && side != 2)) return;
  const FightScreenDef& f = gGame->fight;
  const ComboRecord& c = gGame->combo[side];
  if (c.shownHits <= 1) return;
  const int64_t y = int64_t{Scale()} * f.comboPosY;
  int32_t shake = 0;
  if (f.comboCounterShake) {
    // Ticks since the display began, provided displayTicks started at the full display time. The
    // counter is offset by 1 on ticks 1, 3, 5 and 7, by 2 on tick 2, and otherwise rests.
    const int32_t e = f.comboDisplayTime - c.displayTicks;
    shake = (e == 1 || e == 3 || e == 5 || e == 7) ? 1 : e == 2 ? 2 : 0;
  }
  const int32_t hits = std::min(c.shownHits, kComboHitsMax);
  char text[kComboTextSize * 2];
  FmtContent(text, sizeof text, f.comboText, {FmtArg::Int(hits)});
  char counter[8];
  std::snprintf(counter, sizeof counter, "%d", hits);
  Font* textFont = FightFont(f.comboTextFont);
  Font* counterFont = FightFont(f.comboCounterFont);
  const int32_t textY = At(y + f.comboTextOffsetY);
  if (side == 1) {
    // Side 1 puts the counter first and the text after it: 25 hits in a font 10 wide move the text
    // 20 pixels to the right.
    const int64_t d = counterFont ? int64_t{counterFont->sizeX} * Digits(hits) : 0;
    if (textFont)
      FontDrawBankLeft(text, textFont, At(int64_t{c.slideX} + f.comboTextOffsetX + d), textY, f.comboTextBank);
    if (counterFont) FontDrawBankLeft(counter, counterFont, At(int64_t{c.slideX} + shake), At(y), f.comboCounterBank);
    return;
  }
  // Side 2 is laid out from the right edge. With width 320 and slideX 10 the text ends at 309; a
  // text 40 wide with offset 5 makes the counter end at 264.
  const int64_t right = int64_t{VBufTarget().width} - c.slideX - 1;
  if (textFont) FontDrawBankRight(text, textFont, At(right), textY, f.comboTextBank);
  if (counterFont) {
    const int64_t textWidth = textFont ? FontTextWidth(textFont, text) : 0;
    FontDrawBankRight(counter, counterFont, At(right - (textWidth + f.comboTextOffsetX + shake)), At(y),
                      f.comboCounterBank);
  }
}

// ---- The continue screen ----

namespace {

constexpr int32_t kContinueFps = 60;
constexpr int32_t kContinueState = 5500;
constexpr int32_t kContinuePartnerGap = 40;
constexpr int32_t kFadeFrames = 8;
constexpr int32_t kBrightnessStep = 32;
constexpr int32_t kFullBrightness = 256;
constexpr int32_t kEffectsBehind = 2, kEffectsInFront = 1;  // the effect animations' group masks

void Brightness(int32_t b) { PalGlobalSetMul(b, b, b); }

// The human side's leader and partner, reset into their continue pose in
// the middle of the screen, side by side when there are two.
void PosersPlace(PlayerRec* leader, PlayerRec* partner) {
  const int32_t middle = gGame->cameraIntX + VBufTarget().width / 2;
  if (!leader) return;
  PlayerReset(leader);
  PlayerStateSet(leader, kContinueState);
  leader->pos[0] = static_cast<float>(middle);
  if (!partner) return;
  PlayerReset(partner);
  PlayerStateSet(partner, kContinueState);
  partner->facing = -leader->facing;
  // The facing read here is the one after the reset. Facing 1 puts the leader at middle - 40 and
  // the partner at middle + 40, turned toward each other; facing -1 swaps the two places.
  partner->pos[0] = static_cast<float>(middle + kContinuePartnerGap * leader->facing);
  leader->pos[0] -= static_cast<float>(kContinuePartnerGap * leader->facing);
}

void PoserUpdate(PlayerRec* p) {
  if (!p) return;
  PlayerUpdate(p);
  if (p->anim) AnimPlayerTick(p->anim);
}

// Each text is drawn twice, first in colour 0 one pixel right and down as a shadow, then in its
// own colour on top. The choice not selected is dimmed.
void ChoiceDraw(int32_t choice) {
  Font* font = gGame->debugFont[1];
  const uint16_t white = ScreenColour(31, 63, 31), dim = ScreenColour(16, 32, 16);
  FontDrawCenter("Continue?", font, 160, 41, 0);
  FontDrawCenter("Continue?", font, 159, 40, white);
  FontDrawRight("Yes", font, 150, 61, 0);
  FontDrawRight("Yes", font, 149, 60, choice == 1 ? white : dim);
  FontDrawLeft("No", font, 170, 61, 0);
  FontDrawLeft("No", font, 169, 60, choice == 0 ? white : dim);
}

// Draws back to front. The draw queue has to be emptied before the front stage layer and the front
// effects, or the queued sprites would cover them.
void ContinueFrameDraw(int32_t choice, PlayerRec* leader, PlayerRec* partner) {
  GameState& g = *gGame;
  PalGlobalUpdate();
  const int32_t cx = -g.cameraIntX, cy = -g.cameraIntY;
  if (g.stageBg) {
    StageLayersUpdate(g.cameraIntX, g.cameraIntY, 0, 0);
    StageLayersDraw(0);
  }
  const ShadowSettings shadow = ShadowSettingsOf(g.stage);
  for (PlayerRec* p : {leader, partner})
    if (p) PlayerShadowDraw(p, shadow, g.stage.reflectionIntensity);
  AnimListDrawMask(g.animList, kEffectsBehind, cx, cy);
  for (PlayerRec* p : {leader, partner})
    if (p) PlayerDraw(p, 1.0f);
  DrawQueueDrawAll(g.drawQueue);
  if (g.stageBg) StageLayersDraw(1);
  AnimListDrawMask(g.animList, kEffectsInFront, cx, cy);
  ChoiceDraw(choice);
}

}  // namespace

// Runs the screen until the choice is confirmed and returns 1 for yes or 0 for no. The players are
// looked up only after RoundReset, then placed in their pose.
int ContinueScreen() {
  UTIL_ASSERT(gGame);
  GameState& g = *gGame;
  ScreenTargetSelect();
  TimerFrameRateSet(kContinueFps);
  ScreenInputReset();
  LogWrite("Continue screen\n");  // a test aid: keys sent from here on are read
  RoundReset();
  if (g.stageBg) BgCtrlRun(g.stageBg);
  DispFrameSkipReset(&g.disp);
  const int32_t leaderSlot = g.humanSide == 2 ? 2 : 1;
  PlayerRec* leader = Slot(leaderSlot);
  PlayerRec* partner = Slot(leaderSlot + 2);
  PosersPlace(leader, partner);
  const PalGroupFlag systemGroups{{0xFFFFFFFFu, 0, 0, 0, 0}};
  // When both players have the same input side, either one's buttons may choose; otherwise only
  // the human side's do.
  const bool eitherKeys = g.playerInputSide[0] == g.playerInputSide[1];
  int32_t choice = 1;
  int32_t fadeFrame = -1;  // frames since the choice was confirmed
  for (int32_t frame = 0;; ++frame) {
    const ScreenInput in = ScreenInputRead();
    const ScreenButtons buttons = ScreenButtonsFind(in.code);
    DrawQueueClear(g.drawQueue);
    // Input counts only until the choice is confirmed, so it cannot change during the fade.
    if (fadeFrame < 0) {
      if (buttons.bits && (eitherKeys || buttons.player + 1 == g.humanSide)) {
        if (buttons.bits & kScreenBack) choice = 1;
        // Tested after back, so forward wins if both are pressed.
        if (buttons.bits & kScreenForward) choice = 0;
        if (buttons.bits & kScreenButtonsAtoStart) fadeFrame = 0;
      }
      if (in.code == kKbCodeEsc) choice = 0, fadeFrame = 0;
    }
    // The fade out runs from 256 at fade frame 0 down to 32 at fade frame 7.
    if (fadeFrame >= 0) Brightness((kFadeFrames - fadeFrame) * kBrightnessStep);
    BgmTick(&g.mainMusic);
    if (!g.pausedFlag) PalGroupResetAll(g.palGroupList);
    PoserUpdate(leader);
    PoserUpdate(partner);
    AnimListTick(g.animList);
    if (frame >= 1) PalGroupMul(g.palGroupList, systemGroups, 128, 128, 128);
    // The fade in goes the other way, from 0 at frame 0 to 224 at frame 7, with full brightness
    // set once at frame 8.
    if (frame < kFadeFrames) Brightness(kBrightnessStep * frame);
    if (frame == kFadeFrames) Brightness(kFullBrightness);
    // Only the drawing depends on frame skip; music, poses and effects above advance on each pass.
    if (ScreenFrameDrawn()) ContinueFrameDraw(choice, leader, partner);
    ScreenFrameEnd(in.key);
    // Tested after the frame has ended, so the darkest step is still shown before the loop is
    // left.
    if (fadeFrame == kFadeFrames - 1) break;
    if (fadeFrame >= 0) ++fadeFrame;
  }
  DispFrameSkipReset(&g.disp);
  PlayerPersistClearAll();
  if (choice == 1) g.continueReselect = 1;
  return choice;
}
