// Entry of the engine: the command line, start-up, the screens, shutdown.
// Until the title menu and the main loop exist, the screens are the motif's
// logo storyboard, or the storyboard the command line names.
#include <cstdint>

#include "game/charsel.h"
#include "game/cmdline.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/init.h"
#include "game/menus.h"
#include "lib/log.h"
#include "lib/timer.h"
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
    StoryboardRun(options.storyboard, "scene");
  } else {
    StoryboardRun(gGame->logoStoryboard, "scene");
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
