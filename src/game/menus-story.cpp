// Storyboard playback: the logo, intro, endings, credits and game-over
// storyboards and the characters' own, played at 60 frames a second until
// they end or a player cancels them.
#include <cstdint>

#include "game/common.h"
#include "game/game-state.h"
#include "game/menus.h"
#include "lib/bgm.h"
#include "lib/cutscene.h"
#include "lib/kbll-lib.h"
#include "lib/log.h"
#include "lib/pal-lib.h"
#include "lib/timer.h"
#include "lib/util.h"
#include "lib/vbuf.h"

namespace {

struct Playback {
  Storyboard* sb = nullptr;
  bool musicPaused = false;  // by the pause
  bool muted = false;        // by the lost focus
  int32_t volume = 0;        // the music's volume before muting
  bool done = false;
};

// The title music stops while the storyboard is paused.
void PauseFollow(Playback& p, bool paused) {
  MusicState* music = &gGame->mainMusic;
  if (paused && !p.musicPaused) BgmPause(music);
  if (!paused && p.musicPaused) BgmResume(music);
  p.musicPaused = paused;
}

void FocusFollow(Playback& p) {
  GameState* g = gGame;
  if (!g->pauseBgmOnDefocus) return;
  const bool active = g->windowActive.load() != 0;
  if (!active && !p.muted) {
    p.volume = BgmVolumeGet(&g->mainMusic);
    BgmVolumeSet(&g->mainMusic, 0);
    p.muted = true;
  } else if (active && p.muted) {
    BgmVolumeSet(&g->mainMusic, p.volume);
    p.muted = false;
  }
}

// 1 when a player's key or Esc ended playback.
bool Canceled(const ScreenInput& in) {
  if (in.key == kKbCodeEsc) {
    LogWrite("Storyboard playback canceled by Esc\n");
    return true;
  }
  const ScreenButtons b = ScreenButtonsFind(in.code);
  if (!(b.bits & kScreenButtonsAtoStart)) return false;
  LogWrite("Storyboard playback canceled %X:%i k%X p%X\n", static_cast<unsigned>(b.bits), b.player,
           static_cast<unsigned>(in.key), static_cast<unsigned>(in.pad));
  return true;
}

void Frame(Playback& p) {
  GameState* g = gGame;
  if (!g->debug) KbPauseSet(0);
  const bool paused = KbPauseGet() != 0;
  PauseFollow(p, paused);
  BgmTick(&g->mainMusic);
  const ScreenInput in = ScreenInputRead();
  if (Canceled(in)) {
    p.done = true;
    return;
  }
  FocusFollow(p);
  // Scroll Lock steps a paused storyboard by one tick.
  if (!paused || in.key == kKbCodeScrollLock) {
    if (SceneTick(p.sb)) {
      LogWrite("Storyboard playback finished OK\n");
      p.done = true;
    }
  }
  if (ScreenFrameDrawn()) {
    PalGlobalReset();
    SceneFade(p.sb);
    PalGlobalUpdate();
    SceneDraw(p.sb);
  }
  ScreenFrameEnd(in.key);
}

}  // namespace

void StoryboardRun(const char* file, const char* group) {
  UTIL_ASSERT(gGame);
  GameState* g = gGame;
  if (!file || !*file) return;
  LogWrite("Playing storyboard %s: %s\n", file, group);
  char found[kPathMax];
  if (!FileFind(file, found, nullptr, sizeof found)) {
    LogWrite("Storyboard file not found: %s\n", file);
    return;
  }
  Playback p;
  p.sb = SceneOpen(found, group);
  if (!p.sb) {
    ErrGameTextSet(UtilErrorText());
    ErrGameTextAppend("\nError loading storyboard: ");
    ErrGameTextAppend(file);
    LogWrite("%s\n", ErrGameText());
    // Play goes on: a later fatal exit must not show these lines.
    ErrGameTextSet("");
    UtilErrorTextSet("");
    return;
  }
  SceneCallbacksSet(p.sb, BgmMainFilePlay, BgmMainStop);
  ScreenTargetSelect();
  VBufClear(0);
  TimerFrameRateSet(60);
  ScreenInputReset();
  DispFrameSkipReset(&g->disp);
  while (!p.done) Frame(p);
  PauseFollow(p, false);
  if (p.muted) BgmVolumeSet(&g->mainMusic, p.volume);
  DispFrameSkipReset(&g->disp);
  SceneFree(p.sb);
  LogWrite("Finished playing storyboard %s: %s\n", file, group);
}
