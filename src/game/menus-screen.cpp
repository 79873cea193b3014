// The pieces every screen loop outside the match shares: where it draws,
// how it starts and reads its input, and how it ends a frame.
#include "game/cmd-buf.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/init.h"
#include "game/menus.h"
#include "lib/bg.h"
#include "lib/gfx.h"
#include "lib/input-lb.h"
#include "lib/joy-lib.h"
#include "lib/kbll-lib.h"
#include "lib/pal-lib.h"
#include "lib/timer.h"
#include "lib/util.h"
#include "lib/vbuf.h"

namespace {

ScreenFrameHook gFrameHook = nullptr;
void* gFrameHookUser = nullptr;
int (*gRemapBuild)() = KeyRemapBuild;

}  // namespace

void ScreenTargetSelect() {
  UTIL_ASSERT(gGame);
  DispState& disp = gGame->disp;
  disp.target = disp.picture320;
  disp.direct640 = 0;
  VBufSelect(disp.picture320, 0);
}

void ScreenInputReset() {
  KbFlush();
  JoyPoll();
  JoyFlush();
  InputRefreshStates();
  InputClear();
}

ScreenInput ScreenInputRead() {
  ScreenInput in{};
  JoyPoll();
  KbPoll();
  if (KbHasKey()) in.key = KbRead();
  if (JoyHasEvent()) in.pad = JoyRead();
  GfxAltEnterHandle(&in.key);
  if (InputHasEvent()) in.code = InputRead();
  return in;
}

ScreenButtons ScreenButtonsFind(int32_t code) {
  UTIL_ASSERT(gGame);
  // An unset slot holds 0; code 0 is "no event", never a key.
  if (code == 0) return {};
  const uint64_t found = CmdBufFindKey(code, gGame->defaultKeys, 2);
  return {static_cast<int32_t>(found >> 32), static_cast<int32_t>(found & 0xFFFFFFFFu)};
}

int ScreenPadIsEsc(int32_t pad) {
  UTIL_ASSERT(gGame);
  constexpr int32_t kPadTypePsx = 22, kPsxEscPad = 11;
  return pad == kPsxEscPad && (gGame->p1PadType == kPadTypePsx || gGame->p2PadType == kPadTypePsx) ? 1 : 0;
}

// Allegro's X11 keyboard passes the X server's key repeats on only while
// its repeat delay is not 0, and the X server keeps its own rate: the
// library's install-time rate stands for "on".
void ScreenRepeatSet(int32_t on) {
  constexpr int32_t kDelay = 250, kPeriod = 33;
  KbSetRepeat(on ? kDelay : 0, on ? kPeriod : 0);
}

int ScreenFrameDrawn() { return gGame && !gGame->disp.skipThisFrame ? 1 : 0; }

void ScreenFrameEnd(int32_t key) {
  UTIL_ASSERT(gGame);
  GameState* game = gGame;
  if (gFrameHook) gFrameHook(gFrameHookUser);
  const int drawn = ScreenFrameDrawn();
  if (!game->speedup) TimerFrameWait();
  if (game->vretrace && drawn) GfxRetraceWait();
  DispPresent(&game->disp);
  GameFrameCounted(*game);
  if (drawn) PalGlobalCommit();
  DispFrameSkipUpdate(&game->disp);
  if (key == kKbCodeF12) DispScreenshot(&game->disp);
}

int32_t ScreenPulse(int32_t frameCounter) {
  const int32_t t = 4 * frameCounter;
  const int32_t phase = ((t % 64) + 64) % 64;
  return ((t % 128) + 128) % 128 < 64 ? phase + 32 : 95 - phase;
}

void ScreenPanelDraw(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  const uint16_t edge = ScreenColour(4, 12, 8);
  VBufRectFillSub(x1, y1, x2, y2, ScreenColour(8, 24, 16));
  VBufVLineSub(x1 - 1, y1 + 1, y2 - 1, edge);
  VBufVLineSub(x2 + 1, y1 + 1, y2 - 1, edge);
  VBufHLineSub(x1 + 1, x2 - 1, y1 - 1, edge);
  VBufHLineSub(x1 + 1, x2 - 1, y2 + 1, edge);
}

void ScreenBgBack(Background* bg) {
  BgUpdate(bg, 0, 0);
  BgCtrlRun(bg);
  if (!ScreenFrameDrawn()) return;
  PalGlobalUpdate();
  // Without a background nothing would clear the last frame's bars.
  if (!bg) VBufClear(0);
  BgDrawLayerNo(bg, 0);
}

void ScreenBgFront(Background* bg) {
  if (ScreenFrameDrawn()) BgDrawLayerNo(bg, 1);
}

void ScreenFrameHookSet(ScreenFrameHook hook, void* user) {
  gFrameHook = hook;
  gFrameHookUser = user;
}

void MenusRemapBuildSet(int (*build)()) { gRemapBuild = build ? build : KeyRemapBuild; }

// The screens' own rebuild after a key or pad change: without a remapping
// and a running input engine no key would reach the game, so a failure ends
// the program as at start-up.
void MenusRemapBuildOrExit() {
  if (!gRemapBuild()) ErrFatalF("Cannot init input");
}
