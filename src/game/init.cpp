#include "game/init.h"

#include "game/common.h"
#include "game/config.h"
#include "game/game-state.h"
#include "lib/gfx.h"
#include "lib/input-lb.h"
#include "lib/joy-lib.h"
#include "lib/kbll-lib.h"
#include "lib/log.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "platform/driver-map.h"

namespace {

constexpr int32_t kPadTypePsx = 22;

// The built-in keys by player, in the order up, down, back, forward, A, B,
// C, X, Y, Z, Start, and the KeyConfig slots they go to.
constexpr int32_t kDefaultKeys[2][11] = {
    {0xC8, 0xD0, 0xCB, 0xCD, 0x33, 0x34, 0x35, 0x26, 0x27, 0x28, 0x1C},
    {0x48, 0x50, 0x4B, 0x4D, 0x4A, 0x4E, 0x9C, 0x45, 0xB5, 0x37, 0x51},
};
constexpr int kDefaultKeySlots[11] = {1, 3, 4, 2, 5, 6, 7, 8, 9, 10, 11};

// One device's part of the remap table: each of the players' own keys (or
// pad buttons) stands for the input code of that player's default key.
void RemapDevice(int32_t* table, const KeyConfig* own, int32_t (*toCode)(int32_t)) {
  for (int player = 0; player < 2; ++player) {
    for (int slot = 1; slot <= 11; ++slot) {
      const int32_t code = toCode(own[player].key[slot]);
      UTIL_ASSERT(code <= kInputNone);
      // "No key" (a key of 256, every slot of a player without a pad) gives
      // the one code past the table's end.
      if (code == kInputNone) continue;
      table[code] = InputKeyToCode(gGame->defaultKeys[player].key[slot]);
    }
  }
}

void PadConfigActivate(int player, int32_t used) {
  KeyConfig& active = gGame->padKeys[player];
  active = used ? gGame->filePadKeys[player] : KeyConfig{};
  KeyConfigFillEmpty(&active, kPadNone);
}

}  // namespace

void KeyDefaultsSet() {
  UTIL_ASSERT(gGame);
  for (int player = 0; player < 2; ++player) {
    for (int i = 0; i < 11; ++i) gGame->defaultKeys[player].key[kDefaultKeySlots[i]] = kDefaultKeys[player][i];
  }
}

int KeyRemapBuild() {
  UTIL_ASSERT(gGame);
  int32_t table[kInputRemapSize];
  for (int32_t code = 0; code < kInputRemapSize; ++code) table[code] = code;
  RemapDevice(table, gGame->userKeys, InputKeyToCode);
  RemapDevice(table, gGame->padKeys, InputJoyToCode);
  LogWrite("Remapping keys...");
  if (!InputSetRemap(table)) return 0;
  LogWrite("OK\n");
  LogWrite("Reinitializing input engine...");
  if (!InputRestart()) return 0;
  LogWrite("OK\n");
  return 1;
}

void InputPadsReinit() {
  UTIL_ASSERT(gGame);
  GameState* game = gGame;
  PadConfigActivate(0, game->p1PadUsed);
  PadConfigActivate(1, game->p2PadUsed);
  if (JoyIsInstalled()) {
    LogWrite("Deinitializing pads\n");
    JoyRemove();
  }
  if ((game->p1PadUsed || game->p2PadUsed) && !game->noJoy) {
    const int32_t player = game->p1PadUsed ? 0 : 1;
    const int32_t type = player == 0 ? game->p1PadType : game->p2PadType;
    if (type == kPadTypePsx) {
      const JoyPadParams params{game->psxDelay};
      JoyPrepare(type, &params);
    }
    LogWrite("Initializing pads...");
    if (JoyInstall(type, player)) {
      if (game->p1PadType != 0) game->p1PadType = 1;
      if (game->p2PadType != 0) game->p2PadType = 1;
      LogWrite("OK\n");
    } else {
      game->p1PadUsed = 0;
      game->p2PadUsed = 0;
      LogWrite("failed\n");
    }
  }
  LogWrite("Reinitializing input engine...");
  if (!InputRestart()) ErrFatalF("Can't init input");
  LogWrite("OK\n");
}

int GfxSwitchMode(int32_t width, int32_t height, int32_t depth, int32_t leaveFullScreen) {
  UTIL_ASSERT(gGame);
  GameState* game = gGame;
  const int32_t configured = game->videoDriver;
  const bool configuredFull = DriverGfxIsFullScreen(configured) != 0;
  int32_t driver;
  const char* suffix = "";
  if (leaveFullScreen) {
    driver = configuredFull ? kGfxDXWN : configured;
    suffix = " (fullscreen)";
  } else {
    driver = configuredFull ? configured : kGfxDXAC;
  }
  LogWrite("Attempting to set graphics to %ix%ix%i mode 0x%X%s...", width, height, depth,
           static_cast<unsigned>(driver), suffix);
  int ok = GfxSetMode(driver, width, height, depth);
  if (!ok && !GfxSetMode(configured, game->videoWidth, game->videoHeight, game->videoDepth)) {
    // No mode at all: the next present would write to a dead screen.
    LogWrite("failed\n");
    ErrGameTextSet("");
    UtilErrorSet(kErrVideoMode);
    ErrFatal();
  }
  // Engine pictures are 5:6:5; a 32-bit screen takes them converted.
  GfxSetRedBlueSwap(GfxScreen().depth == 32);
  if (game->blitMode != 0 && !GfxSetPageFlip(game->blitMode, 1)) {
    // X11 windows rarely give two video pages; presentation goes on unflipped.
    LogWrite("page flipping failed...");
  }
  if (game->disp.picture320) VBufSelect(game->disp.picture320, 0);
  LogWrite("%s\n", ok ? "success" : "failed");
  return ok;
}

void GameSwitchOut() {
  if (gGame) gGame->windowActive = 0;
  KbUnhook();
}

void GameSwitchIn() {
  if (gGame) gGame->windowActive = 1;
  KbRehook();
  InputRefreshStates();
}

int GameDisplayCallbacksInstall() {
  if (!GfxDisplaySwitchCallbackSet(kGfxSwitchOut, GameSwitchOut)) {
    LogWrite("display switch-out callback refused...");
    return 0;
  }
  if (!GfxDisplaySwitchCallbackSet(kGfxSwitchIn, GameSwitchIn)) {
    GfxDisplaySwitchCallbackRemove(GameSwitchOut);
    LogWrite("display switch-in callback refused...");
    return 0;
  }
  return 1;
}

void GameDisplayCallbacksRemove() {
  GfxDisplaySwitchCallbackRemove(GameSwitchIn);
  GfxDisplaySwitchCallbackRemove(GameSwitchOut);
}
