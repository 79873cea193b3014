// The steps of one match frame pass that neither draw nor read keys; the
// frame loop draws around them.
#include "game/explod.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/match.h"
#include "game/pal.h"
#include "game/precache.h"
#include "game/stage.h"
#include "lib/bg.h"
#include "lib/bgm.h"
#include "lib/pal-lib.h"
#include "lib/util.h"

namespace {

// The stage, the fight sprites and portraits, and the fight fonts.
constexpr uint32_t kPauseDarkGroups = kPalGroupStage | kPalGroupFight | kPalGroupFightFont;

GameState& G() { return *gGame; }
bool Paused() { return G().pausedFlag != 0; }

// 0 when the debug reload of the match failed.
int RequestsServe() {
  GameState& g = G();
  if (g.roundResetRequest) {
    PrecacheCancel();
    PrecacheWait();
    RoundReset();
    g.roundResetRequest = 0;
  }
  if (g.matchReloadRequest) {
    PrecacheCancel();
    PrecacheWait();
    // A failed reload leaves matchReloadRequest set, and MatchLogicPass then stops before any
    // other step of the pass.
    if (!MatchReload()) return 0;
    g.matchReloadRequest = 0;
  }
  return 1;
}

void StageMusic() {
  GameState& g = G();
  MusicState* music = &g.stage.music;
  if (!MainInSceneLoop()) {
    // StageMusic runs before MatchLogicTick, so this is the flag left by an earlier tick. The
    // BgmIsPaused tests limit pausing and resuming to real changes.
    const bool silence = g.globalAssert[kGlobalAssertNoMusic] != 0;
    if (!BgmIsPaused(music) && silence) BgmPause(music);
    if (BgmIsPaused(music) && !silence) BgmResume(music);
  }
  BgmTick(music);
}

void PauseOwnerSet() {
  GameState& g = G();
  if (Paused()) return;
  // Record 1 wins when both have time left; -1 means that neither has.
  g.pauseOwner = g.pauseRecord[1].timeLeft > 0 ? 1 : g.pauseRecord[0].timeLeft > 0 ? 0 : -1;
}

// The KO slow motion holds the tick back while the accumulator is above 0.
void SlowMotion() {
  GameState& g = G();
  if (g.slowStep <= 0 || Paused()) return;
  // With a step of 500 the accumulator goes 500, 400, 300, 200, 100, 0, so the logic runs in one
  // pass of six. A step of 50 goes 50, -50, 0 and holds back one pass of three.
  g.slowAcc = g.slowAcc > 0 ? g.slowAcc - 100 : g.slowAcc + g.slowStep;
}

void PauseDarken() {
  GameState& g = G();
  if (Paused()) return;
  PalGroupResetAll(g.palGroupList);
  if (g.pauseOwner == -1) return;
  PauseRecord& rec = g.pauseRecord[g.pauseOwner];
  if (rec.timeLeft <= 0) return;
  // Passes with a nonzero accumulator do not use up pause time. The pass that reaches 0 is no
  // longer darkened, although pauseOwner names this record until the next pass.
  if (g.slowAcc == 0) --rec.timeLeft;
  if (rec.timeLeft == 0 || !rec.darken) return;
  PalGroupMul(g.palGroupList, PalSystemGroups(kPauseDarkGroups), 80, 80, 128);
  PalGroupMul(g.palGroupList, rec.darkenGroups, 128, 128, 192);
}

void PaletteEffects() {
  GameState& g = G();
  const PalFxScene scene{g.palGroupList, g.slowAcc != 0 ? 1 : 0, g.pausedFlag};
  if (g.bgPalFx) PalFxTick(g.bgPalFx, PalSystemGroups(kPalGroupStage), 0, 1, &scene);
  const int32_t first = UtilMax(g.firstSlot, 0);
  for (int32_t slot = UtilMin(g.lastSlot, kPlayerSlotMax - 1); slot >= first; --slot) {
    PlayerRec* p = g.slots[slot];
    if (!p || !p->enabled || !PalGroupFlagAny(p->palGroupFlag)) continue;
    const int32_t moveTime = g.pauseOwner == 1 ? p->superMoveTime : p->pauseMoveTime;
    // During a pause, a player without move time left keeps its palette effect at the step it has
    // reached.
    const int32_t advance = g.pauseOwner == -1 || moveTime != 0 ? 1 : 0;
    PalFxTick(&p->palFx, p->palGroupFlag, 0, advance, &scene);
  }
  if (g.allPalFx) PalFxTick(g.allPalFx, PalGroupFlag{}, 1, 1, &scene);
}

void StageControllers() {
  GameState& g = G();
  if (MainInSceneLoop() && !(g.sceneFadePhase == 0 && g.sceneFadeTimer == 1)) return;
  if (g.pauseOwner != -1 && g.pauseRecord[g.pauseOwner].pauseBg) return;
  if (Paused() || g.slowAcc != 0) return;
  if (g.stageBg) BgCtrlRun(g.stageBg);
}

void Curtain() {
  GameState& g = G();
  if (!g.curtainOn || Paused()) return;
  g.curtainSize = UtilClampInt(int64_t{g.curtainSize} + g.curtainSpeed);
  const int32_t half = CurtainHalfHeight();
  // Turning the curtain off is also the signal IntroSkip waits for: it acts on a skip request only
  // when curtainOn is 0.
  if ((g.curtainSpeed < 0 && g.curtainSize < 0) || (g.curtainSpeed > 0 && g.curtainSize > half)) g.curtainOn = 0;
}

}  // namespace

int32_t CurtainHalfHeight() { return (G().disp.displayMode == 4 ? 480 : 240) / 2; }

// The pause owner and the accumulator must be settled before MatchLogicTick, which reads both. The
// result of systemKeys is ignored, and a null pointer skips the call.
MatchPassResult MatchLogicPass(int (*systemKeys)()) {
  GameState& g = G();
  if (!RequestsServe()) return MatchPassResult::kReloadFailed;
  StageMusic();
  PauseOwnerSet();
  if (systemKeys) systemKeys();
  SlowMotion();
  PauseDarken();
  PaletteEffects();
  // A round that ended leaves here, so neither gameTick nor the timers below advance in this pass.
  if (MatchLogicTick()) return MatchPassResult::kRoundEnded;
  if (!Paused()) ExplodPoolUpdate(g.sysExplods);
  StageControllers();
  if (!Paused() && g.slowAcc == 0 && g.envColorTime > 0) --g.envColorTime;
  if (g.stageBg) StageLayersUpdate(g.cameraIntX, g.cameraIntY, g.shakeX, g.shakeY);
  Curtain();
  if (!Paused() && g.slowAcc == 0) {
    ComboTick(1);
    ComboTick(2);
  }
  // Passes held back by slow motion still count here; only pausedFlag stops gameTick.
  if (!Paused()) ++g.gameTick;
  return MatchPassResult::kRan;
}
