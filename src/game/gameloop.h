// The match's round bookkeeping that players and the hit pass feed: the
// round-win icons, whether a side is still untouched, the combo counts and
// the life a winning team recovers between rounds; the camera; and the
// logic tick with the round state machine and the pose scenes.
#pragma once
#include <cstddef>
#include <cstdint>

struct PlayerRec;
struct ScreenElemDef;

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

// A side's combo counter: the running count, and what the counter shows
// (from the second hit, for displaytime ticks after the last one).
struct ComboRecord {
  int32_t displayTicks;
  int32_t hits;  // of the running combo
  int32_t shownHits;
  int32_t slideX;
  int32_t alive;  // set every tick while a target of the side is being hit
};

// Adds hits to the running combo of side 1 or 2; other sides do nothing.
// From 2 hits the counter shows them (at most 999) for displaytime ticks,
// sliding in from start.x when it was not showing.
void ComboAdd(int32_t side, int32_t hits);

// Clears the running combo's hits of side 1 or 2.
void ComboReset(int32_t side);
// One frame of side 1 or 2's counter (frames that run a logic tick): the
// combo ends when no target was hit this tick; the counter slides in while
// it shows and back out to start.x after it.
void ComboTick(int32_t side);

// The camera's update, once per tick (and in every player update): the
// targets from the outermost and the highest followed players, the easing
// toward them (a jump in the intro fade; nothing but the snap while
// paused), the stage's bounds, and the players' screen positions. Nothing
// in a pose scene.
void CameraUpdate();
// Calls of CameraUpdate since the program started (for tests).
int32_t CameraUpdateCount();

// One logic tick: input into the human players' command buffers, the
// computer players, the round state machine (or a pose scene's fade), the
// players' updates in their order, bindings, shake, animations,
// projectiles, after-images, the hit pass, dust, the camera and the
// effects. 1 when the round ended in this tick (the next round is set up,
// or the match is over) or a demo match has just ended; 0 otherwise, also
// when the pause or the slow motion held the tick back.
int MatchLogicTick();
// Sets the combo-alive flag of the player's side while one of its targets
// is still being hit (or its reversal is armed); drops the targets that are
// not, and with none left ends the player's move hit count.
void PlayerComboCheck(PlayerRec* player);
// The steps of one match frame pass that neither draw nor read keys: the
// round-reset and reload requests, the stage music, the pause owner, the
// slow motion, the palette resets and effects, the logic tick and, unless
// the round ended in it, the screen elements, the stage controllers, the
// EnvColor time, the stage's layer positions, the curtain and the combo
// counters; then the game tick. The frame loop draws around it.
// systemKeys, when given, runs where the frame loop reads its keys: after
// the requests, the music and the pause owner, before the slow motion.
enum class MatchPassResult : int32_t { kRan = 0, kRoundEnded = 1, kReloadFailed = 2 };
MatchPassResult MatchLogicPass(int (*systemKeys)() = nullptr);
// Half the screen's height: the curtain's size when fully closed.
int32_t CurtainHalfHeight();
// The survival results' text with the rounds won: "%i" and "%d" give the
// count, "%%" a percent sign, anything else is copied as it is; at most 47
// characters.
void WinsTextFormat(const char* text, int32_t wins, char* out, size_t outSize);

// One dust puff (fightfx action 120, an explod of the characters' pool
// removed after its action's time) at the player's feet, on every third
// tick of the round's phase, while landing (state 52) or being hit on the
// floor standing or crouching: within a pixel of its screen position (drawn
// from the seeded generator), through the shared draw queue at priority 10.
void PlayerDustAdd(PlayerRec* player);

// ---- The fight screen (gameloop-fightscreen.cpp) ----

struct FightBarDef;
struct PlayerRec;

// The pixels a bar's fill covers: x1 to x2, x1 the smaller; a reversed bar
// (range.x from above to) empties toward its right end. m is the display's
// scale, 2 with doubled resolution.
struct BarSpan {
  int32_t x1, x2;
  int32_t reversed;
};
BarSpan FightBarSpan(const FightBarDef& bar, int32_t m);
// A life bar's fill over w pixels: the red part's and the shown life's
// widths, and where the red part starts (one past the life, at most red).
// A maximum of 0 or below fills nothing.
struct LifeBarFill {
  int32_t red, life, end;
};
LifeBarFill LifeBarFillOf(int32_t lifeShown, int32_t lifeRed, int32_t lifeMax, int32_t w);

// The fight screen's elements of one layer (0, 1 or 2): life and power
// bars, power counters, faces, turns members waiting and defeated, names,
// the timer and the round-win icons; with the debug overlay on, each life
// bar's life and lost life in the small debug font.
void FightScreenDraw(int32_t layer);
// One frame of a bar's animation, nothing while paused or in slow motion:
// the shown life falls toward life (10 % of the difference plus 0.9 % of
// the maximum a frame) or rises (at most 4 % a frame); the red part drains
// once the shown life has caught up and the player is no longer being hit.
void LifeBarTick(PlayerRec* player);
// The shown power rises toward power by a tenth of the difference plus 15;
// each new level reached plays its [Powerbar] level sound.
void PowerBarTick(PlayerRec* player);
// The combo counter of side 1 (from the left) or side 2 (mirrored at the
// right edge), from its second hit on.
void ComboDraw(int32_t side);

// "Continue?" after a lost arcade match: the human side's players pose on
// the stage while the player picks Yes (left) or No (right) and confirms
// with a button or Start, or answers No with Esc; eight frames fade out.
// Yes sets continueReselect. 1 Yes, 0 No.
int ContinueScreen();

struct ClsnList;
// Debug display of a collision-box list at (x, y): each box of type 0
// outlined darker, then filled (fill not 0) or outlined with colour added;
// flip bit 0 mirrors. Nothing for a missing list or a scale of 0.
void ClsnListDraw(const ClsnList* list, int32_t x, int32_t y, float xscale, float yscale, uint16_t colour,
                  int32_t flip, int32_t fill);

// ---- The match frame loop (gameloop-frame.cpp) ----

// Runs the match (mode 4), the win screen (5) or the survival results (6)
// pass by pass until the match is decided or left (a pose scene until it is
// left, a speed test once 10,000 ticks have run). 1 normally; 0 when a debug
// reload of the match failed (the error text says why).
int MatchFrameLoop(int32_t mode);
// The system and debug keys of one pass: at most one keyboard and one pad
// event, the input events moved into the match input ring, Esc, the demo's
// interruption, the debug keys, pause and frame step, screenshots. 0.
int MatchSystemKeys();
// The stage's back layers for the current camera and shake, the draw z
// offset, and the rows a vertical shake uncovers cleared.
void StageDraw();

// The steps of a pass a test may watch, in the order a drawn pass takes
// them (each only when it runs).
enum class MatchFrameStep : int32_t {
  kLogic,         // the match pass with the keys
  kDraw1,         // stage, shadows, back effects
  kFightScreen0,
  kBars,          // life and power bar animation (every pass)
  kDraw2,         // players, projectiles, explods, after-images, the draw queue
  kFightScreen1,
  kForeground,
  kRoundTexts,    // every pass the round did not end in
  kDraw3,         // screen elements, EnvColor over, front effects
  kFightScreen2,
  kOverlays,      // collision boxes, combo counters, curtain, debug overlay
  kPauseBox,      // the "PAUSED" box or the training menu
  kFrameEnd,      // before the frame wait and the presentation
};
using MatchFrameStepHook = void (*)(MatchFrameStep step, void* user);
// Null removes it.
void MatchFrameStepHookSet(MatchFrameStepHook hook, void* user);
