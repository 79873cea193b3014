#include "support/frame-match.h"

#include <filesystem>

#include "game/common.h"
#include "game/game-state.h"
#include "game/init.h"
#include "game/match.h"
#include "lib/draw-queue.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/input-lb.h"
#include "lib/kbll-lib.h"
#include "lib/pal-lib.h"
#include "lib/timer.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "support/demo-match.h"
#include "support/duel-driver.h"

namespace {

int FakeTimerInstall(void (*)(), int32_t) { return 1; }

}  // namespace

FrameMatch::FrameMatch(const FrameMatchOptions& options)
    : demo_(std::make_unique<DemoMatch>(DuelRunDir())), options_(options) {
  if (!demo_->ready()) {
    error_ = "no built content";
    return;
  }
  GameState& g = *gGame;
  // The configuration's defaults the game fixture leaves out: the shared
  // draw queue's capacity (the players draw through it) and shadows on.
  g.layeredSpriteMax = 32;
  DrawQueueFree(g.drawQueue);
  g.drawQueue = DrawQueueCreate(g.layeredSpriteMax);
  g.drawShadows = 1;
  g.explodMax = g.sysExplodMax = 8;
  g.afterImageMax = UtilMax(g.afterImageMax, 1);
  GfxInit();
  PalGlobalReset();
  const std::string run = DuelRunDir();
  g.debugFont[0] = FontLoad((run + "/font/f-4x6.fnt").c_str());
  g.debugFont[1] = FontLoad((run + "/font/f-6x9.fnt").c_str());
  kb = std::make_unique<KbFake>();
  joy.installResult = -1;
  KbInstall();
  KbSetModeAndFlush(2);
  KbSetRepeat(0, 0);
  KbPressesOnlySet(0);
  InputInit();
  KeyDefaultsSet();
  timer_ = TimerInstallWith(180, FakeTimerInstall) == 1;
  TimerFrameRateSet(60);
  // The fight definition's fonts and sounds are found from the run folder.
  std::error_code copied;
  for (const char* folder : {"data", "font", "sound"})
    std::filesystem::copy(run + "/" + folder, demo_->Path(folder),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing,
                          copied);
  demo_->Team(1, {{"brakka"}});
  demo_->Team(2, {{"liora"}});
  if (!FightScreenDefLoad("data/fight.def")) {
    error_ = ErrGameText();
    return;
  }
  g.cmdAi[0] = g.cmdAi[1] = options.aiLevel;
  g.soundEnabled = 0;
  if (demo_->StageLoad() != 1) {
    error_ = ErrGameText();
    return;
  }
  g.runMatchNo = g.matchCount = 1;
  g.fightScreenVisible = 1;
  ready_ = true;
  Restart();
  MatchFrameStepHookSet(&FrameMatch::Hook, this);
}

FrameMatch::~FrameMatch() {
  MatchFrameStepHookSet(nullptr, nullptr);
  if (!gGame) return;
  GameState& g = *gGame;
  g.disp.speedUp = 0;
  g.disp.frameSkip = 0;
  g.disp.skipThisFrame = 0;
  g.frameLoopMode = 0;
  KbPauseSet(0);
  FightScreenDefFree();
  for (Font*& font : g.debugFont) {
    FontFree(font);
    font = nullptr;
  }
  demo_.reset();
  if (timer_) TimerRemove();
  InputShutdown();
  KbRemove();
  KbSetRepeat(0, 1);
  KbPressesOnlySet(1);
  GfxShutdown();
}

void FrameMatch::Restart() {
  if (!ready_) return;
  GameState& g = *gGame;
  UtilRandSeed(options_.seed);
  g.gameTick = 0;
  g.curtainOn = g.curtainSize = g.curtainSpeed = 0;
  g.matchOver = g.quitMatch = 0;
  MatchSetup();
  CameraSet(static_cast<float>(g.stage.camStartX), static_cast<float>(g.stage.camStartY));
  g.hitPassEnabled = g.controlEnabled = 1;
  g.disp.speedUp = 1;
  g.disp.frameSkip = 0;
  g.disp.skipThisFrame = 0;
  InputRingClear(&g.matchInputRing);
}

int FrameMatch::Run(int32_t passes, int32_t mode) {
  pass_ = 0;
  limit_ = passes;
  return MatchFrameLoop(mode);
}

void FrameMatch::Hook(MatchFrameStep step, void* self) {
  auto* m = static_cast<FrameMatch*>(self);
  if (step == MatchFrameStep::kLogic) {
    ++m->pass_;
    // The pass after the last one asked for is the loop's way out: its
    // steps still run, nothing is left half done.
    if (m->pass_ >= m->limit_) gGame->quitMatch = 1;
  }
  // A frame falls due every third tick at 60 frames a second, for the
  // passes that wait for one.
  if (step == MatchFrameStep::kFrameEnd)
    for (int i = 0; i < 3; ++i) TimerTick();
  if (m->watch) m->watch(step, m->pass_);
}

std::string FrameMatch::Path(const std::string& file) const { return demo_->Path(file); }
