// Shutdown: everything start-up made, released in the reverse order, with
// the load-time summary on standard output.
#include <cstdio>

#include "game/charsel.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/init.h"
#include "game/p-make.h"
#include "game/system-def.h"
#include "lib/bgm.h"
#include "lib/gfx.h"
#include "lib/input-lb.h"
#include "lib/joy-lib.h"
#include "lib/kbll-lib.h"
#include "lib/log.h"
#include "lib/snd-lib.h"
#include "lib/timer.h"
#include "platform/driver-map.h"

namespace {

// The name is logged before the release runs, so a log ending in a name without "OK" shows which
// release did not come back.
void Step(const char* name, void (*release)()) {
  LogWrite("%s", name);
  release();
  LogWrite("OK\n");
}

// At a base rate of 180, 90 ticks give 500.0 ms. A rate of 0 gives 0.0 instead of a division by
// zero.
double TicksToMs(int32_t ticks) {
  const int32_t rate = Timer().baseRate;
  return rate > 0 ? ticks * 1000.0 / rate : 0.0;
}

void LoadSummaryPrint(const GameState& g) {
  std::printf("T.A.R.O.X test ver %i.%02i.%02i\n", kVersionYear, kVersionMonth, kVersionDay);
  std::printf("BG load time: %.1f ms\nPlayer load time: %.1f ms, %.1f ms\n", TicksToMs(g.stageBgLoadTicks),
              TicksToMs(g.playerLoadTicks[0]), TicksToMs(g.playerLoadTicks[1]));
  std::printf("Total load time: %.1f ms\n", TicksToMs(g.loadTicks));
  std::printf("Pal groups in background: %i\n", g.palGroupCount);
  std::printf("\n");
  std::fflush(stdout);
}

// The music the record holds goes before the record: MIDI songs and modules
// are freed, CD tracks and plug-ins stopped.
void MusicStopAll() {
  // GameSoundRemove calls this again after the game variables are freed, so the record may be gone
  // by then.
  if (!gGame) return;
  BgmStop(&gGame->mainMusic);
  BgmStop(&gGame->stage.music);
}

void InputRemove() {
  LogWrite("Deinitializing input...");
  InputShutdown();
  LogWrite("pad...");
  JoyRemove();
  LogWrite("keyboard...");
  KbRemove();
  LogWrite("OK\n");
}

void SoundRemoveLogged() {
  LogWrite("Deinitializing CDA...");
  BgmCdClose();
  LogWrite("MP3...");
  BgmPluginShutdown();
  LogWrite("sound...");
  GameSoundRemove();
  LogWrite("OK\n");
}

}  // namespace

// Music is stopped before the module player and the sound driver it plays through are removed.
// SoundStart also installs this as a fatal error hook.
void GameSoundRemove() {
  MusicStopAll();
  BgmModShutdown();
  SndRemove();
}

void GameShutdown(int32_t startMode) {
  // Here and below a hook is cleared before its release is done by hand, so a fatal error during
  // shutdown does not run it a second time.
  ErrFatalHookSet(&ErrFatalHooks::textMode, nullptr);
  GfxSetMode(kGfxText, 80, 25, 8);
  if (gGame) LoadSummaryPrint(*gGame);
  Step("Clearing player cache...", CharCacheFlush);
  Step("Freeing character info...", CharListFree);
  if (startMode == kStartNormal) Step("Freeing select screen...", StageListFree);
  // Must precede the freeing of the game variables: FontSlotsFree compares each slot with debug
  // font 0 in the record.
  Step("Freeing fight data...", FightScreenDefFree);
  Step("Freeing system data...", SystemFree);
  MusicStopAll();
  // The main music is a member of the record, so the front end must let go of its address before
  // the record is freed.
  BgmMainSet(nullptr);
  // The music settings point into the record.
  BgmConfigSet(BgmConfig{});
  Step("Freeing game variables...", GameVarsFree);
  InputRemove();
  ErrFatalHookSet(&ErrFatalHooks::displaySwitchRemove, nullptr);
  Step("Removing callbacks...", GameDisplayCallbacksRemove);
  Step("Deintializing timer...", TimerRemove);
  Step("Deinitializing graphics...", [] { GfxShutdown(); });
  ErrFatalHookSet(&ErrFatalHooks::soundRemove, nullptr);
  SoundRemoveLogged();
  ErrFatalHookSet(&ErrFatalHooks::libraryExit, nullptr);
  GfxLibraryExit();
}
