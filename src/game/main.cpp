// Entry of the engine: the command line, start-up, the screens, shutdown.
// Until the title menu and the main loop exist, the screens are the motif's
// logo storyboard, or the storyboard the command line names.
#include <cstdint>

#include "game/charsel.h"
#include "game/cmdline.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/init.h"
#include "lib/bgm.h"
#include "lib/cutscene.h"
#include "lib/gfx.h"
#include "lib/input-lb.h"
#include "lib/kbll-lib.h"
#include "lib/log.h"
#include "lib/pal-lib.h"
#include "lib/timer.h"
#include "lib/util.h"
#include "lib/vbuf.h"

namespace {

constexpr int32_t kScreenFrameRate = 60;

// The drawing targets cleared, the 320x240 one current with a whole clip.
void ScreenPrepare() {
  LogWrite("Set up graphics...");
  GameState& g = *gGame;
  if (g.largeScreenBuf) {
    VBufSelect(g.largeScreenBuf, 0);
    VBufClear(0);
  }
  VBufSelect(g.screenBuf, 0);
  VBufClear(0);
  const VBufTargetRec& t = VBufTarget();
  VBufClipSet(0, 0, t.width - 1, t.height - 1);
}

void TimerPrepare() {
  LogWrite("timer...");
  TimerFpsWindowSet(30);
  TimerTicksSet(0);
  TimerFrameRateSet(kScreenFrameRate);
  LogWrite("OK\n");
}

// One frame of a storyboard; 1 once it has ended or Esc ended it.
int StoryboardFrame(Storyboard* sb) {
  GameState& g = *gGame;
  BgmTick(&g.mainMusic);
  bool escaped = false;
  if (KbHasKey()) {
    int32_t key = KbRead();
    GfxAltEnterHandle(&key);
    escaped = key == kKbCodeEsc;
  }
  if (escaped) {
    LogWrite("Storyboard playback canceled by Esc\n");
    return 1;
  }
  const int ended = SceneTick(sb);
  if (ended) LogWrite("Storyboard playback finished OK\n");
  const bool drawn = !g.disp.skipThisFrame;
  if (drawn) {
    PalGlobalReset();
    SceneFade(sb);
    PalGlobalUpdate();
    SceneDraw(sb);
  }
  if (!g.speedup) TimerFrameWait();
  DispPresent(&g.disp);
  if (drawn) PalGlobalCommit();
  DispFrameSkipUpdate(&g.disp);
  return ended;
}

// Plays a storyboard file in the window at 60 frames a second; a file that
// is missing or does not read only logs a line.
void StoryboardPlay(const char* file, const char* group) {
  if (!file || !*file) return;
  LogWrite("Playing storyboard %s: %s\n", file, group);
  char found[kPathMax];
  if (!FileFind(file, found, nullptr)) {
    LogWrite("Storyboard file not found: %s", file);
    return;
  }
  Storyboard* sb = SceneOpen(found, group);
  if (!sb) {
    ErrGameTextSet(UtilErrorText());
    ErrGameTextAppendF("\nError loading storyboard: %s", file);
    LogWrite("%s\n", ErrGameText());
    return;
  }
  SceneCallbacksSet(sb, BgmMainFilePlay, BgmMainStop);
  VBufSelect(gGame->screenBuf, 0);
  VBufClear(0);
  TimerFrameRateSet(kScreenFrameRate);
  KbFlush();
  InputRefreshStates();
  InputClear();
  DispFrameSkipReset(&gGame->disp);
  while (!StoryboardFrame(sb)) {
  }
  DispFrameSkipReset(&gGame->disp);
  SceneFree(sb);
  LogWrite("Finished playing storyboard %s: %s\n", file, group);
}

void SelectScreenPrepare() {
  const char* path = gGame->select.selectPath;
  LogWrite("Initializing select screen...");
  if (!SelectDefOpen(path)) {
    ErrGameTextAppendF("\nCannot load char select data in %s", path);
    ErrFatal();
  }
  LogWrite("finding characters...");
  if (!SelectDefLoad()) {
    ErrGameTextAppendF("\nError finding characters/stages in %s", path);
    ErrFatal();
  }
  LogWrite("OK\n");
}

}  // namespace

int main(int argc, char** argv) {
  LogWrite("Parsing command line...\n");
  LaunchOptions options;
  CmdLineParse(&options, argc, argv);
  LogWrite("Parse command line OK\n");
  LogWrite("Initializing...\n");
  int32_t startMode = kStartNormal;
  GameInit(&options, &startMode);
  LogWrite("Initialize OK\n");
  ScreenPrepare();
  TimerPrepare();
  if (options.storyboard[0]) {
    StoryboardPlay(options.storyboard, "scene");
  } else {
    StoryboardPlay(gGame->logoStoryboard, "scene");
    LogWrite("Initializing character info...");
    if (!CharListCreate()) ErrFatal();
    LogWrite("OK\n");
    // A quick match needs the match frame loop; until it exists two named
    // players see the logo and the program ends.
    if (startMode == kStartNormal) SelectScreenPrepare();
  }
  LogWrite("Deinitializing...\n");
  GameShutdown(startMode);
  LogWrite("Successful program termination.\n");
  LogWrite("close log");
  return 0;
}
