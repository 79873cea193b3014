// The match frame loop: one pass per displayed frame around the match pass
// (speed overrides, the system and debug keys, the logic, every drawing
// layer in its order, the debug overlay, the pause box, the frame timer and
// the presentation), and the stage's back layers.
#include <cstdio>
#include <string>

#include "game/common.h"
#include "game/explod.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/menus.h"
#include "game/p-draw.h"
#include "game/p-update.h"
#include "game/proj-list.h"
#include "game/afterimg.h"
#include "game/precache.h"
#include "game/screen-elem.h"
#include "lib/anim-lib.h"
#include "lib/bg.h"
#include "lib/draw-queue.h"
#include "lib/fmt.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/input-lb.h"
#include "lib/joy-lib.h"
#include "lib/kbll-lib.h"
#include "lib/pal-lib.h"
#include "lib/snd-lib.h"
#include "lib/text-ring.h"
#include "lib/timer.h"
#include "lib/util.h"
#include "lib/vbuf.h"

namespace {

// Runs the match frame by frame and handles the system and debug keys. MatchFrameLoop repeats Pass
// until the match ends, is quit, fails to reload or completes a speed test. Pass runs the logic,
// which is handed MatchSystemKeys as a callback, then draws the stage, fighters, effects and
// overlays between the three fight screen layers, and finally paces and presents the frame. On
// skipped frames the drawing is left out, but bars, round texts and frame timing still advance. In
// the large display mode the stage's back is drawn small and doubled, and the rest goes straight
// into the large buffer.
constexpr int32_t kSpeedTestTicks = 10000;
constexpr int32_t kFrameSkipNone = 2000;  // draws practically nothing
constexpr int32_t kAnimMaskBack = 2, kAnimMaskFront = 1;
constexpr int32_t kAssertNoShadow = 4;
constexpr int32_t kRoundPhaseIntro = 1, kRoundPhaseFight = 2, kRoundPhaseOver = 3, kRoundPhaseWin = 4;
constexpr int32_t kResultKo = 1, kResultDoubleKo = 2, kResultTimeOver = 3;
constexpr int32_t kRoundTextMax = 47;  // an explod's text field
constexpr uint16_t kWhite = ScreenColour(31, 63, 31);
constexpr uint16_t kDebugNameColour = ScreenColour(27, 50, 25);
constexpr uint16_t kDebugOverrideColour = ScreenColour(15, 63, 31);

// Keyboard codes (PC set-1 scan codes; extended keys 0x80 + the make code).
constexpr int32_t kCodeCtrlL = 29, kCodeCtrlR = 0x80 + 29, kCodeShiftL = 42, kCodeShiftR = 54;
constexpr int32_t kCodeF5 = 63, kCodeF8 = 66, kCodeDigit1 = 2;
constexpr int32_t kCodeV = 47, kCodeS = 31, kCodeF = 33, kCodeL = 38, kCodeC = 46, kCodeI = 23, kCodeT = 20,
                  kCodeD = 32;

constexpr int32_t kStateLieDead = 5150, kStateGetUp = 5120;

// Called with its user pointer as a pass reaches each named step; null means no calls.
MatchFrameStepHook gStepHook = nullptr;
void* gStepUser = nullptr;
// Pause again after the next frame (the frame-step key).
int32_t gFrameStepFlag = 0;
// The latest measured frame rate, taken once per drawn frame.
float gFps = 0.0f;

GameState& G() { return *gGame; }
bool Paused() { return G().pausedFlag != 0; }
bool Skipped() { return G().disp.skipThisFrame != 0; }
bool Asserted(int32_t flag) { return G().globalAssert[flag] != 0; }
// Needs the large buffer as well as the display mode, so without the buffer drawing falls back to
// the normal size.
bool Big() { return G().disp.displayMode == 4 && G().largeScreenBuf; }
float Scale() { return Big() ? 2.0f : 1.0f; }
int32_t Times(int32_t v) { return Big() ? UtilClampInt(int64_t{v} * 2) : v; }
void Step(MatchFrameStep step) {
  if (gStepHook) gStepHook(step, gStepUser);
}

// Keeps the drawing target and the one recorded in disp the same; changing just one would split
// drawing from presentation.
void TargetSelect(SprArchive* buffer) {
  VBufSelect(buffer, 0);
  G().disp.target = buffer;
}
SprArchive* WholeTarget() { return Big() ? G().largeScreenBuf : G().screenBuf; }

// Slots count from 1, so 0 and -1 safely stand for no one. A disabled player is still returned;
// Enabled filters those out.
PlayerRec* SlotPlayer(int32_t slot) {
  if (slot < 1 || slot >= kPlayerSlotMax) return nullptr;
  return G().slots[slot];
}
PlayerRec* Enabled(int32_t slot) {
  PlayerRec* p = SlotPlayer(slot);
  return p && p->enabled ? p : nullptr;
}
// The bounds are clamped to the slot table, whatever the game state holds.
int32_t LastSlot() { return UtilMin(G().lastSlot, kPlayerSlotMax - 1); }
int32_t FirstSlot() { return UtilMax(G().firstSlot, 1); }

// Visits the enabled players from the last slot to the first. For direct drawing this leaves the
// lower slots on top.
template <typename Fn>
void EachDown(Fn fn) {
  for (int32_t s = LastSlot(); s >= FirstSlot(); --s)
    if (PlayerRec* p = Enabled(s)) fn(p);
}
template <typename Fn>
void EachUp(Fn fn) {
  for (int32_t s = FirstSlot(); s <= LastSlot(); ++s)
    if (PlayerRec* p = Enabled(s)) fn(p);
}
// Like EachUp but without helpers, for keys that act on the fighters themselves.
template <typename Fn>
void EachFighter(Fn fn) {
  EachUp([&](PlayerRec* p) {
    if (!p->isHelper) fn(p);
  });
}

// Where the power references are set they take precedence over the player's own field.
int32_t SidePowerMax(const PlayerRec* p) { return p->powerMaxRef ? *p->powerMaxRef : p->powerMax; }
void SidePowerFill(PlayerRec* p) {
  // Both the referenced value and the player's own are written, so the two agree at once.
  if (p->powerRef) *p->powerRef = SidePowerMax(p);
  p->power = SidePowerMax(p);
}

// ---- Drawing ----

void DrawPart1(int32_t ox, int32_t oy) {
  GameState& g = G();
  PalGlobalUpdate();
  // While the environment colour is active the stage, shadows and back effects are left out;
  // DrawPart2 or DrawPart3 fills the screen with the colour instead.
  if (g.envColorTime == 0) {
    if (Asserted(kGlobalAssertNoBg)) {
      VBufClear(0);
    } else {
      StageDraw();
    }
    // Copies the finished small stage into the large buffer at double size. It must happen before
    // the target changes, since later drawing goes on top of the copy.
    if (Big()) GfxDoublePlain(VBufGetBitmap(g.screenBuf, 0), VBufGetBitmap(g.largeScreenBuf, 0));
  }
  // Done even while the environment colour is active, because the later parts of the frame need
  // the large target too. The layer scale of 2 is for the front stage layers, which are drawn
  // directly at the large size.
  if (Big()) {
    if (g.stageBg) BgLayerScaleSet(g.stageBg, 2);
    TargetSelect(g.largeScreenBuf);
  }
  if (g.envColorTime != 0) return;
  if (!Asserted(kGlobalAssertGlobalNoShadow)) {
    const ShadowSettings shadow = ShadowSettingsOf(g.stage);
    EachDown([&](PlayerRec* p) {
      if (p->visible && !p->assertFlags[kAssertNoShadow]) PlayerShadowDraw(p, shadow, g.stage.reflectionIntensity);
    });
    EachDown([](PlayerRec* p) { ProjListDrawShadows(p->projList); });
    ExplodPoolDrawShadows(g.explods);
  }
  AnimListDrawMaskScaled(g.animList, kAnimMaskBack, -ox, -oy, Scale());
}

void DrawPart2() {
  GameState& g = G();
  // The fill comes before the players, so they stay visible on the colour. Without envColorUnder
  // the fill waits for DrawPart3 and covers them.
  if (g.envColorTime != 0 && g.envColorUnder) VBufClear(static_cast<uint16_t>(g.envColor));
  EachUp([](PlayerRec* p) {
    if (p->visible) PlayerDraw(p, 1.0f);
  });
  EachDown([](PlayerRec* p) { ProjListDraw(p->projList); });
  ExplodPoolDraw(g.explods, 0);
  EachDown([](PlayerRec* p) {
    PlayerAfterImageDraw(p);
    ProjListAfterImagesDraw(p->projList);
  });
  // The queue is scaled as a whole just before it is drawn, so it must hold its sprites by then.
  if (Big()) DrawQueueScale(g.drawQueue, 2.0f);
  DrawQueueDrawAll(g.drawQueue);
  // Drawn after the queue, so these explods lie over the queued sprites.
  ExplodPoolDraw(g.explods, 1);
}

void DrawPart3(int32_t ox, int32_t oy) {
  GameState& g = G();
  ExplodPoolDraw(g.sysExplods, -1);
  if (g.envColorTime != 0 && !g.envColorUnder) VBufClear(static_cast<uint16_t>(g.envColor));
  AnimListDrawMaskScaled(g.animList, kAnimMaskFront, -ox, -oy, Scale());
  ExplodPoolDraw(g.explods, 2);
}

void ClsnDisplay() {
  if (G().clsnDisplay == 0) return;
  const float scale = Scale();
  EachDown([scale](PlayerRec* p) { PlayerDebugDraw(p, scale); });
  EachDown([scale](PlayerRec* p) { ProjListDrawClsn(p->projList, scale); });
}

// Draws black bars at the top and bottom, each with a soft inner edge. With height 240 and size 40
// the bars cover rows 0..40 and 199..239.
void CurtainBars() {
  GameState& g = G();
  if (!g.curtainOn) return;
  const VBufTargetRec& t = VBufTarget();
  const int32_t w = t.width, h = t.height, size = g.curtainSize;
  static constexpr uint16_t kStrips[4] = {ScreenColour(16, 32, 16), ScreenColour(12, 24, 12),
                                          ScreenColour(8, 16, 8), ScreenColour(4, 8, 4)};
  VBufRectFill(0, 0, w - 1, size, 0);
  const int32_t bottom = UtilClampInt(int64_t{h} - size - 1);
  VBufRectFill(0, bottom, w - 1, h - 1, 0);
  // Four strips of five rows subtract less and less colour away from the bar: in the example above
  // rows 40..44 lose the most and 55..59 the least, with the bottom edge mirrored.
  for (int32_t k = 0; k < 4; ++k) {
    const int64_t top = int64_t{size} + 5 * k;
    VBufRectFillSub(0, UtilClampInt(top), w - 1, UtilClampInt(top + 4), kStrips[k]);
    const int64_t up = int64_t{bottom} - 5 * k;
    VBufRectFillSub(0, UtilClampInt(up - 4), w - 1, UtilClampInt(up), kStrips[k]);
  }
}

// -1 is the automatic setting and is shown as a letter.
std::string FrameSkipText(int32_t frameSkip) { return frameSkip == -1 ? "a" : std::to_string(frameSkip); }

void OverlayText(const std::string& text, int32_t x, int32_t y, uint16_t colour) {
  FontDrawLeft(text.c_str(), G().debugFont[0], x, y, colour);
}

std::string OverlayPlayerLine(const PlayerRec* p, int32_t described) {
  char line[160];
  // described is the debug slot counted from 0; it is added in brackets only when it differs from
  // the player's id.
  if (p->id == described) {
    std::snprintf(line, sizeof line, "%s %i", p->name, p->id);
  } else {
    std::snprintf(line, sizeof line, "%s %i (%i)", p->name, p->id, described);
  }
  std::string text = line;
  // SlotPlayer gives no one for the owner -1.
  const PlayerRec* owner = p->customStateSet ? SlotPlayer(p->customStateOwner) : nullptr;
  if (owner) {
    std::snprintf(line, sizeof line, " (in %s %i's state rc)", owner->name, owner->id);
    text += line;
  }
  return text;
}

// Works without an animation too: the numbers then become -1 or 0. The element index is shown
// counted from 1.
std::string OverlayActionLine(const PlayerRec* p) {
  AnimPlayer* anim = p->anim;
  AnimAction* action = anim ? AnimPlayerAction(anim) : nullptr;
  const AnimElement* elem = anim ? anim->element : nullptr;
  char line[200];
  std::snprintf(line, sizeof line, "ActionID: %i; Spr: %i,%i; Elemno: %i/%i; Time: %i/%i",
                anim ? AnimPlayerActionNo(anim) : -1, elem ? elem->group : -1, elem ? elem->image : -1,
                anim ? anim->elementIndex + 1 : 0, action ? action->elementCount : 0, anim ? anim->time : 0,
                action ? action->totalTime : 0);
  std::string text = line;
  if (p->invalidAction) text += " (invalid)";
  return text;
}

std::string OverlayStateLine(const PlayerRec* p) {
  char line[160];
  std::snprintf(line, sizeof line, "State no: %i; Ctrl: %i; Type: %i; Movetype %i; Time: %i", p->stateNo, p->ctrl,
                p->stateType, p->moveType, p->stateTime - 1);
  std::string text = line;
  // Only states from 200 up are marked as invalid; a lower one passes without the mark.
  if (!p->stateValid && p->stateNo >= 200) text += " (invalid)";
  return text;
}

void DebugOverlay() {
  GameState& g = G();
  // A debug slot of 0 means that no player is selected. In demo mode the overlay needs its own
  // setting as well.
  if (!g.debugShow || g.debugSlot == 0 || (g.demoMode && !g.demoDebugInfo)) return;
  const int32_t h = VBufTarget().height;
  char line[160];
  // A negative rate is shown as 0.0.
  std::snprintf(line, sizeof line, "Frames: %i (%.1f FPS)", g.gameTick, gFps < 0.0f ? 0.0 : double{gFps});
  OverlayText(line, 10, h - 39, kWhite);
  std::snprintf(line, sizeof line, "VRet: %i, Speed: %i, Skip: %s", g.vretrace, g.disp.speedUp,
                FrameSkipText(g.disp.frameSkip).c_str());
  OverlayText(line, 110, h - 39, kWhite);
  // A disabled player gets one line and ends the overlay, so its action and state are not read.
  const PlayerRec* p = Enabled(g.debugSlot);
  if (!p) {
    std::snprintf(line, sizeof line, "Player %i Disabled", g.debugSlot - 1);
    OverlayText(line, 10, h - 31, kDebugNameColour);
    return;
  }
  OverlayText(OverlayPlayerLine(p, g.debugSlot - 1), 10, h - 31, kDebugNameColour);
  // The colour changes when the action comes from another animation set, and on the next line when
  // the player is in a custom state.
  OverlayText(OverlayActionLine(p), 10, h - 24, p->animSetOverride ? kDebugOverrideColour : kWhite);
  OverlayText(OverlayStateLine(p), 10, h - 17, p->customStateSet ? kDebugOverrideColour : kWhite);
  TextRingDraw(g.clipboard, g.debugFont[0], 10, 50, kWhite);
  TextRingDraw(p->clipboard, g.debugFont[0], 10, h - 10, kWhite);
}

// In the current target, with its coordinates doubled in the 640x480
// display mode (the text stays its size).
void PausedBox() {
  VBufRect(Times(133), Times(8), Times(185), Times(27), ScreenColour(16, 20, 10));
  VBufRect(Times(134), Times(9), Times(184), Times(26), ScreenColour(30, 48, 24));
  VBufRectFillHalfAdd(Times(135), Times(10), Times(183), Times(25), ScreenColour(3, 0, 0));
  FontDrawLeft("PAUSED", G().debugFont[1], Times(142), Times(20), kWhite);
}

// ---- Round texts ----

const char* PlayerDisplayName(const PlayerRec* p) {
  if (!p) return "";
  return p->charData ? p->charData->displayName : p->name;
}

// The element spawned with its text formatted into a copy, so the stored
// text stays the format for later rounds.
void RoundTextSpawn(const ScreenElemDef& def, std::initializer_list<FmtArg> args) {
  GameState& g = G();
  ScreenElemDef shown = def;
  char text[kRoundTextMax + 1];
  FmtContent(text, sizeof text, def.text, args);
  StrCopy(shown.text, sizeof shown.text, text);
  ScreenElemSpawnFight(&shown, g.fight.roundPosX, g.fight.roundPosY);
}

// Spawns the texts when a phase timer equals a given tick. As the tests are for equality, a pass
// that did not call this could lose a text, which is why Pass calls it on skipped frames too.
void RoundTexts() {
  GameState& g = G();
  const FightScreenDef& f = g.fight;
  if (g.roundPhase == kRoundPhaseIntro && g.introTimer == f.roundTime + 2 && !g.demoMode) {
    // The text for this particular round comes in addition to the default one, and only for the
    // rounds that have an entry in the table.
    if (g.roundNo >= 1 && g.roundNo <= kFightRoundTexts)
      ScreenElemSpawnFight(&f.roundText[g.roundNo - 1], f.roundPosX, f.roundPosY);
    RoundTextSpawn(f.roundDefault, {FmtArg::Int(g.roundNo)});
  }
  if (g.roundPhase == kRoundPhaseFight && g.phaseTimer == f.fightTime + 1 && !g.demoMode)
    ScreenElemSpawnFight(&f.fightText, f.roundPosX, f.roundPosY);
  if (g.roundPhase == kRoundPhaseWin && g.phaseTimer == f.winTime + 1) {
    if (g.roundWinner == 1 || g.roundWinner == 2) {
      const char* leader = PlayerDisplayName(SlotPlayer(g.roundWinner));
      const PlayerRec* partner = SlotPlayer(g.roundWinner + 2);
      // Any record in the partner slot, enabled or not, selects the text with two names.
      if (partner) {
        RoundTextSpawn(f.win2Text, {FmtArg::Text(leader), FmtArg::Text(PlayerDisplayName(partner))});
      } else {
        RoundTextSpawn(f.winText, {FmtArg::Text(leader)});
      }
    } else if (g.roundResult == kResultTimeOver) {
      RoundTextSpawn(f.drawText, {FmtArg::Text(PlayerDisplayName(SlotPlayer(2)))});
    }
  }
  if (g.roundPhase == kRoundPhaseOver || g.roundPhase == kRoundPhaseWin) {
    // The result text is timed from the start of the over phase, even if the win phase has begun
    // since. With koTime 10 and 8 ticks saved, it appears at tick 3 of the win phase, as 3 + 8 is
    // 11.
    const int64_t t = g.roundPhase == kRoundPhaseOver ? g.phaseTimer : int64_t{g.phaseTimer} + g.overTimeSaved;
    if (t == int64_t{f.koTime} + 1) {
      if (g.roundResult == kResultTimeOver) ScreenElemSpawnFight(&f.toText, f.roundPosX, f.roundPosY);
      if (g.roundResult == kResultDoubleKo) ScreenElemSpawnFight(&f.dkoText, f.roundPosX, f.roundPosY);
      if (g.roundResult == kResultKo) ScreenElemSpawnFight(&f.koText, f.roundPosX, f.roundPosY);
    }
  }
}

// ---- One pass ----

enum class PassEnd { kGoOn, kReloadFailed, kSpeedTestDone };

// Command-line speed settings, every pass. 1 once the speed test has run
// its ticks.
bool SpeedOverrides() {
  GameState& g = G();
  if (g.speedTest) {
    g.disp.frameSkip = kFrameSkipNone;
    g.disp.speedUp = 1;
    return g.gameTick >= kSpeedTestTicks;
  }
  // 0 and -1 leave the settings alone; any other value is itself the frame skip to use. The speed
  // test above takes precedence.
  if (g.stressTest != 0 && g.stressTest != -1) {
    g.disp.frameSkip = g.stressTest;
    g.disp.speedUp = 1;
  }
  return false;
}

bool FightScreenShown() {
  GameState& g = G();
  return g.fightScreenVisible && !Asserted(kGlobalAssertNoBarDisplay) && (!g.demoMode || g.demoFightBarsDisplay);
}

void FightScreenLayer(int32_t layer, bool shown, MatchFrameStep step) {
  // The hook is called only for layers that are really drawn.
  if (!shown || Skipped()) return;
  Step(step);
  FightScreenDraw(layer);
}

// Life moves for all four slots but power only for the first two, matching the two power bars that
// are drawn.
void BarsTick() {
  for (int32_t slot = 1; slot <= 4; ++slot)
    if (PlayerRec* p = SlotPlayer(slot)) LifeBarTick(p);
  for (int32_t slot = 1; slot <= 2; ++slot)
    if (PlayerRec* p = SlotPlayer(slot)) PowerBarTick(p);
}

void PauseBoxOrMenu() {
  // The box is held back for the one frame that a pending screenshot will capture.
  if (!Paused() || G().screenshotPending) return;
  Step(MatchFrameStep::kPauseBox);
  if (G().training.trainingMenuShown) {
    TrainingMenuDraw();
  } else {
    PausedBox();
  }
}

void FrameEnd() {
  GameState& g = G();
  Step(MatchFrameStep::kFrameEnd);
  // Taken before the frame skip is updated at the end, so that the whole function judges the same
  // frame.
  const bool drawn = !Skipped();
  // With speed-up there is no waiting for the timer, though the vertical retrace may still be
  // waited for.
  if (!g.disp.speedUp) TimerFrameWait();
  if (drawn && g.vretrace) GfxRetraceWait();
  DispPresent(&g.disp);
  GameFrameCounted(g);
  // A skipped frame changed nothing on the screen, so its palette changes are not committed.
  if (drawn) PalGlobalCommit();
  DispFrameSkipUpdate(&g.disp);
}

int SystemKeysStep() { return MatchSystemKeys(); }

// Runs one frame. A speed test that is done or a failed reload leaves before any drawing.
PassEnd Pass() {
  GameState& g = G();
  if (SpeedOverrides()) return PassEnd::kSpeedTestDone;
  // The previous frame may have ended on the large buffer with doubled layers, so the small target
  // and scale 1 are restored for the stage.
  if (Big()) {
    TargetSelect(g.screenBuf);
    if (g.stageBg) BgLayerScaleSet(g.stageBg, 1);
  }
  DrawQueueClear(g.drawQueue);
  // Read before the logic runs, so both groups of effect animations in this frame use the same
  // offset, even if the logic moves the camera.
  const int32_t ox = UtilClampInt(int64_t{g.cameraIntX} + g.shakeX);
  const int32_t oy = UtilClampInt(int64_t{g.cameraIntY} + g.shakeY);
  Step(MatchFrameStep::kLogic);
  const MatchPassResult logic = MatchLogicPass(SystemKeysStep);
  if (logic == MatchPassResult::kReloadFailed) return PassEnd::kReloadFailed;
  // A round that has ended gives nothing to draw or present; the loop just tests its conditions
  // and starts the next pass.
  if (logic == MatchPassResult::kRoundEnded) return PassEnd::kGoOn;
  // Evaluated after the logic, which may change the assertions it depends on, and then kept for
  // all three layers.
  const bool shown = FightScreenShown();
  const bool drawn = !Skipped();
  if (drawn) {
    Step(MatchFrameStep::kDraw1);
    DrawPart1(ox, oy);
  }
  FightScreenLayer(0, shown, MatchFrameStep::kFightScreen0);
  Step(MatchFrameStep::kBars);
  // Outside the drawn test, so the bars move at the same speed whatever the frame skip.
  BarsTick();
  if (drawn) {
    Step(MatchFrameStep::kDraw2);
    DrawPart2();
  }
  FightScreenLayer(1, shown, MatchFrameStep::kFightScreen1);
  if (drawn && !Asserted(kGlobalAssertNoFg)) {
    Step(MatchFrameStep::kForeground);
    StageLayersDraw(1);
  }
  Step(MatchFrameStep::kRoundTexts);
  RoundTexts();
  if (drawn) {
    Step(MatchFrameStep::kDraw3);
    DrawPart3(ox, oy);
  }
  FightScreenLayer(2, shown, MatchFrameStep::kFightScreen2);
  if (drawn) {
    Step(MatchFrameStep::kOverlays);
    gFps = TimerFpsGet();
    ClsnDisplay();
    // Depends on the visibility switch alone: asserting no bar display does not hide the combo
    // counters.
    if (g.fightScreenVisible) {
      ComboDraw(1);
      ComboDraw(2);
    }
    CurtainBars();
    DebugOverlay();
  }
  PauseBoxOrMenu();
  FrameEnd();
  return PassEnd::kGoOn;
}

// ---- Keys ----

bool Held(int32_t code) { return KbKeyDown(code) != 0; }
bool CtrlHeld() { return Held(kCodeCtrlL) || Held(kCodeCtrlR); }
bool ShiftHeld() { return Held(kCodeShiftL) || Held(kCodeShiftR); }
bool AltHeld() { return Held(kKbCodeLeftAlt) || Held(kKbCodeRightAlt); }

// Changes both the game's flag and the sound library's configuration, keeping the library's other
// settings as they are.
void SoundEffectsSet(int32_t on) {
  G().soundEnabled = on;
  SndGameConfig sound = SndGameConfigGet();
  sound.soundOn = on;
  SndGameConfigSet(sound);
}

void RoundTimerRefill() {
  GameState& g = G();
  if (g.gameType == 3 || g.demoMode) return;
  // One tick short of Time + 1 counts, so the display starts at Time: 99 at 60 ticks per count
  // gives 5999, which TimeDraw shows as 99.
  g.roundTimer = UtilClampInt(int64_t{g.options.Time + 1} * g.fight.framesPerCount - 1);
}

// Gets dead fighters up and refills life, power and the round timer. The state change is made
// first and only for those lying dead, so that standing fighters keep their state.
void KeyRevive() {
  EachFighter([](PlayerRec* p) {
    if (p->stateNo == kStateLieDead) PlayerStateSet(p, kStateGetUp);
    PlayerLifeSetPlain(p, p->lifeMax);
    p->alive = 1;
    p->visible = 1;
    p->getHit.xVelAdd = p->getHit.yVelAdd = 0;
    SidePowerFill(p);
  });
  RoundTimerRefill();
}

void LifeOf(int32_t slot, int32_t life) {
  if (PlayerRec* p = SlotPlayer(slot)) PlayerLifeSet(p, life);
}

void DebugKeys(int32_t key) {
  GameState& g = G();
  const bool ctrl = CtrlHeld(), shift = ShiftHeld();
  // Testing the held key as well as the event repeats the effect on each pass while the key is
  // down. F3 below works the same way.
  if (key == kKbCodeSpace || Held(kKbCodeSpace)) KeyRevive();
  if (key == kKbCodeF1) {
    // Plain F1 takes the life of slots 2 and 4; with Ctrl it hits 1 and 3.
    LifeOf(ctrl ? 1 : 2, 0);
    LifeOf(ctrl ? 3 : 4, 0);
  }
  if (key == kKbCodeF2) {
    // Shift spares slots 1 and 3, Ctrl spares 2 and 4, and with neither all four drop to one life.
    if (!shift) {
      LifeOf(1, 1);
      LifeOf(3, 1);
    }
    if (!ctrl) {
      LifeOf(2, 1);
      LifeOf(4, 1);
    }
  }
  if (key == kKbCodeF3 || Held(kKbCodeF3))
    for (int32_t slot = 1; slot <= 2; ++slot)
      if (PlayerRec* p = SlotPlayer(slot)) SidePowerFill(p);
  if (key == kKbCodeF4) {
    EachFighter([](PlayerRec* p) { PlayerLifeSetPlain(p, p->lifeMax); });
    // The reload or reset is only requested here, by a flag; nothing is restarted inside the key
    // handler.
    if (shift) {
      g.matchReloadRequest = 1;
    } else {
      g.roundResetRequest = 1;
    }
  }
  if (key == kCodeF5) g.roundTimer = 1;
  if (key == kCodeF8) {
    TextRingClear(g.clipboard);
    EachUp([](PlayerRec* p) { TextRingClear(p->clipboard); });
  }
}

void CtrlKeys(int32_t key) {
  GameState& g = G();
  DispState& disp = g.disp;
  // The codes of the digits 1 to 4 follow one another, so the code less the first gives the slot.
  // Alt switches the player on or off, otherwise its computer control changes.
  if (key >= kCodeDigit1 && key < kCodeDigit1 + 4) {
    const int32_t slot = key - kCodeDigit1 + 1;
    if (PlayerRec* p = SlotPlayer(slot)) {
      if (AltHeld()) {
        PlayerEnableSet(slot, p->enabled ? 0 : 1);
      } else {
        p->ai.isAi = p->ai.isAi ? 0 : 1;
      }
    }
  }
  if (key == kCodeV) g.vretrace = g.vretrace ? 0 : 1;
  if (key == kCodeS) {
    disp.speedUp = disp.speedUp ? 0 : 1;
    // Without speed-up the frame waits are back in force, so the timer has to start from the
    // present.
    if (!disp.speedUp) TimerResync();
  }
  // Steps from -1 through 0, 1 and 2; the next press jumps to drawing nothing and turns the sound
  // off. One more press makes 2001, which wraps to -1 and turns the sound on again.
  if (key == kCodeF) {
    disp.frameSkip = UtilClampInt(int64_t{disp.frameSkip} + 1);
    if (disp.frameSkip == 3) {
      disp.frameSkip = kFrameSkipNone;
      SoundEffectsSet(0);
    } else if (disp.frameSkip > kFrameSkipNone) {
      disp.frameSkip = -1;
      SoundEffectsSet(1);
    }
  }
  if (key == kCodeL) g.fightScreenVisible = g.fightScreenVisible ? 0 : 1;
  // Cycles through 0, 1 and 2, where 0 shows nothing.
  if (key == kCodeC) g.clsnDisplay = (g.clsnDisplay + 1) % 3;
  if (key == kCodeI) EachFighter([](PlayerRec* p) {
      PlayerStateSet(p, 0);
      p->ctrl = 1;
      p->vel[1] = p->vel[2] = 0.0f;
    });
  // Only in a quick versus match: switches between game type 3 and type 0, and either way removes
  // the time limit and the computer control of slot 2.
  if (key == kCodeT && g.quickVs) {
    g.gameType = g.gameType == 3 ? 0 : 3;
    if (PlayerRec* p = SlotPlayer(2)) p->ai.isAi = 0;
    g.menuPlayer = 0;
    g.roundTimer = -1;
    TrainingStateInit();
  }
  // Drawing nothing is only for running ahead: without speed-up it would
  // leave the screen frozen.
  if (disp.frameSkip >= kFrameSkipNone && !disp.speedUp) {
    disp.frameSkip = -1;
    SoundEffectsSet(1);
  }
}

int32_t HighestEnabledSlot() {
  for (int32_t s = LastSlot(); s >= 1; --s)
    if (Enabled(s)) return s;
  return 0;
}

// Moves to the next enabled player and switches the overlay off after the last. With slots 1 and 3
// enabled, repeated presses go from 0 to 1, to 3 and back to 0.
void DebugSlotNext() {
  GameState& g = G();
  const int32_t highest = HighestEnabledSlot();
  g.debugShow = 1;
  ++g.debugSlot;
  while (g.debugSlot < highest && !Enabled(g.debugSlot)) ++g.debugSlot;
  if (g.debugSlot > highest) {
    g.debugShow = 0;
    g.debugSlot = 0;
  }
}

// Rebuilds the match input for this pass: the old events are dropped, and each new one goes both
// to the ring and to the training menu. The menu is first called once with 0, so it runs even
// without input. Whenever it returns true the pause ends.
void InputRingRefill() {
  InputRing* ring = &G().matchInputRing;
  InputRingClear(ring);
  if (TrainingMenuInput(0)) KbPauseSet(0);
  while (InputHasEvent()) {
    const int32_t code = InputRead();
    InputRingPush(ring, code);
    if (TrainingMenuInput(code)) KbPauseSet(0);
  }
}

// Scroll Lock during a pause lets one frame run: this pass lifts the pause and sets the flag, the
// next pass runs unpaused, and this function then pauses again for the one after.
void FrameStep(int32_t key) {
  GameState& g = G();
  if (gFrameStepFlag) {
    gFrameStepFlag = 0;
    KbPauseSet(1);
    return;
  }
  const bool press = key != 0 && (key & kKbRelease) == 0 && key != kKbCodeF12;
  const bool training = g.training.trainingMenuShown != 0;
  // Any other key press also ends the pause, except while the training menu is shown, which needs
  // its keys. F12 is left out above so that a screenshot does not resume the game.
  if (!Paused() || !press || (training && key != kKbCodeScrollLock)) return;
  KbPauseSet(0);
  if (key == kKbCodeScrollLock) gFrameStepFlag = 1;
}

void Screenshots(int32_t key) {
  GameState& g = G();
  // Serves the request of the previous pass, whose frame was drawn without the pause box. Only
  // after that is a new request looked at.
  if (g.screenshotPending) {
    DispScreenshot(&g.disp);
    g.screenshotPending = 0;
  }
  if (key != kKbCodeF12) return;
  if (Paused()) {
    g.screenshotPending = 1;
  } else {
    DispScreenshot(&g.disp);
  }
}

}  // namespace

void StageDraw() {
  GameState& g = G();
  if (g.stageBg) {
    StageLayersUpdate(g.cameraIntX, g.cameraIntY, g.shakeX, g.shakeY);
    StageLayersDraw(0);
  }
  const int32_t h = VBufTarget().height, w = VBufTarget().width;
  // A vertical shake leaves rows without stage at one edge, and these are blacked out: with height
  // 240, shakeY 3 clears rows 237..239 and -3 clears rows 0..2.
  if (g.shakeY > 0) VBufRectFill(0, UtilClampInt(int64_t{h} - g.shakeY), w - 1, h - 1, 0);
  if (g.shakeY < 0) VBufRectFill(0, 0, w - 1, UtilClampInt(-1 - int64_t{g.shakeY}), 0);
}

int MatchSystemKeys() {
  GameState& g = G();
  // The pause state is taken once, at the start. A pause set or lifted further down by FrameStep
  // therefore counts only from the next pass.
  g.pausedFlag = KbPauseGet();
  JoyPoll();
  KbPoll();
  int32_t key = KbHasKey() ? KbRead() : 0;
  const bool padEvent = JoyHasEvent() != 0;
  const int32_t pad = padEvent ? JoyRead() : 0;
  // Gets the address of the key, so it can change what the handlers below see.
  GfxAltEnterHandle(&key);
  InputRingRefill();
  if (key == kKbCodeEsc) g.quitMatch = 1;
  // Releases arrive as events too, marked by a bit; only presses may end a demo.
  const bool keyPress = key != 0 && (key & kKbRelease) == 0;
  const bool padPress = padEvent && (pad & kJoyRelease) == 0;
  // Speed-up is switched off as well, so it does not carry over from the demo.
  if (g.demoMode && ((keyPress && key != kKbCodeScrollLock) || padPress)) {
    g.quitMatch = 1;
    g.disp.speedUp = 0;
  }
  // A selected debug slot permits the debug keys even where they are not allowed by the setting.
  const bool allowed = g.debugSlot != 0 || g.allowDebugKeys;
  if (allowed) DebugKeys(key);
  if (allowed && CtrlHeld()) CtrlKeys(key);
  if (g.allowDebugMode && CtrlHeld() && key == kCodeD) DebugSlotNext();
  FrameStep(key);
  Screenshots(key);
  return 0;
}

// Returns 1 when the match ended or was quit and 0 when a reload failed. frameLoopMode holds the
// mode only while the loop runs and is cleared on both ways out.
int MatchFrameLoop(int32_t mode) {
  GameState& g = G();
  g.frameLoopMode = mode;
  g.quitMatch = 0;
  g.shakeX = g.shakeY = 0;
  // The whole target is selected and cleared, and the clip opened to its full size, so nothing
  // from the previous screen remains.
  TargetSelect(WholeTarget());
  g.disp.direct640 = Big() ? 1 : 0;
  VBufClear(0);
  const VBufTargetRec& t = VBufTarget();
  VBufClipSet(0, 0, t.width - 1, t.height - 1);
  DispFrameSkipReset(&g.disp);
  for (;;) {
    const PassEnd end = Pass();
    if (end == PassEnd::kReloadFailed) {
      g.frameLoopMode = 0;
      return 0;
    }
    if (end == PassEnd::kSpeedTestDone) break;
    // Inside a scene loop the end of the match does not stop the frames; quitting stops them in
    // either case.
    if (!((MainInSceneLoop() || !g.matchOver) && !g.quitMatch)) break;
  }
  // Precaching still at work is stopped when the match was quit or no human side is set. The wait
  // after the cancel makes sure that it has finished before the loop returns.
  if (PrecacheIsRunning() && (g.quitMatch || g.humanSide == 0)) {
    PrecacheCancel();
    PrecacheWait();
  }
  g.frameLoopMode = 0;
  DispFrameSkipReset(&g.disp);
  PalGlobalReset();
  return 1;
}

void MatchFrameStepHookSet(MatchFrameStepHook hook, void* user) {
  gStepHook = hook;
  gStepUser = user;
}
