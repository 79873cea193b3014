/*
 * Brings the engine from its launch options to a loaded system definition, and holds the functions
 * that later switch the video mode, pads and key remapping. GameInit runs the start-up steps in a
 * fixed order around the shared record gGame: it is created, filled from the configuration,
 * overridden by the launch options, and then read by the device steps. A failure the game cannot
 * run with ends the program through the fatal error functions, while sound falls back to fewer
 * devices. Steps that succeed register fatal error hooks, so that a later failure can still undo
 * them.
 */
#include "game/init.h"

#include <cstdio>
#include <string>

#include "game/cmdline.h"
#include "game/common.h"
#include "game/config.h"
#include "game/game-state.h"
#include "game/match.h"
#include "game/system-def.h"
#include "lib/bgm-patches.h"
#include "lib/bgm.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/input-lb.h"
#include "lib/joy-lib.h"
#include "lib/kbll-lib.h"
#include "lib/log.h"
#include "lib/plugin-host.h"
#include "lib/snd-lib.h"
#include "lib/timer.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "platform/driver-map.h"
#include "platform/sys.h"

namespace {

constexpr int32_t kPadTypePsx = 22;

// The built-in keys by player, in the order up, down, back, forward, A, B,
// C, X, Y, Z, Start, and the KeyConfig slots they go to.
constexpr int32_t kDefaultKeys[2][11] = {
    {0xC8, 0xD0, 0xCB, 0xCD, 0x33, 0x34, 0x35, 0x26, 0x27, 0x28, 0x1C},
    {0x48, 0x50, 0x4B, 0x4D, 0x4A, 0x4E, 0x9C, 0x45, 0xB5, 0x37, 0x51},
};
// Entry i is the slot for entry i of a kDefaultKeys row. The orders differ: forward is fourth in a
// row but belongs to slot 2, so player 1's 0xCD goes to key[2]. Slot 0 is not filled.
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
      // Later writes win when a code is used twice: a key that both players have in slot 5 ends up
      // standing for the second player's default.
      table[code] = InputKeyToCode(gGame->defaultKeys[player].key[slot]);
    }
  }
}

// The pad settings from the file stay untouched in filePadKeys, so a pad that is switched off can
// be switched on again later. An unused pad starts from an empty KeyConfig whose slots are filled
// with kPadNone.
void PadConfigActivate(int player, int32_t used) {
  KeyConfig& active = gGame->padKeys[player];
  active = used ? gGame->filePadKeys[player] : KeyConfig{};
  KeyConfigFillEmpty(&active, kPadNone);
}

// After every mode set: engine pictures are 5:6:5, and a 32-bit screen
// takes them converted; page flipping in the configured blit mode, where
// X11 windows rarely give two video pages and presentation goes on
// unflipped.
void ModeSettingsApply() {
  GfxSetRedBlueSwap(GfxScreen().depth == 32);
  if (gGame->blitMode != 0 && !GfxSetPageFlip(gGame->blitMode, 1)) LogWrite("page flipping failed...");
}

}  // namespace

// Has to run before KeyRemapBuild, which translates the players' own keys into these defaults.
void KeyDefaultsSet() {
  UTIL_ASSERT(gGame);
  for (int player = 0; player < 2; ++player) {
    for (int i = 0; i < 11; ++i) gGame->defaultKeys[player].key[kDefaultKeySlots[i]] = kDefaultKeys[player][i];
  }
}

// Rebuilds the whole table from the current settings. The pad part reads padKeys, which
// InputPadsReinit fills, so a change of pads must go through there first to show up here. Returns
// 0 if the table or the restart is refused.
int KeyRemapBuild() {
  UTIL_ASSERT(gGame);
  int32_t table[kInputRemapSize];
  // Starting from identity lets a code that no player has claimed pass through unchanged.
  for (int32_t code = 0; code < kInputRemapSize; ++code) table[code] = code;
  // The keyboard goes first and the pads second; on a shared code the pad entry would win.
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
  // The active pad keys are set from the used flags as they stand on entry, before the driver is
  // touched.
  PadConfigActivate(0, game->p1PadUsed);
  PadConfigActivate(1, game->p2PadUsed);
  if (JoyIsInstalled()) {
    LogWrite("Deinitializing pads\n");
    JoyRemove();
  }
  if ((game->p1PadUsed || game->p2PadUsed) && !game->noJoy) {
    // One driver is installed for both players. Player 1's pad type decides if that pad is used,
    // otherwise player 2's does.
    const int32_t player = game->p1PadUsed ? 0 : 1;
    const int32_t type = player == 0 ? game->p1PadType : game->p2PadType;
    if (type == kPadTypePsx) {
      // The delay has to be handed over before JoyInstall, which is the call that starts the
      // driver.
      const JoyPadParams params{game->psxDelay};
      JoyPrepare(type, &params);
    }
    LogWrite("Initializing pads...");
    if (JoyInstall(type, player)) {
      // After a successful install a type that was set becomes 1, so 22 turns into 1, while 0
      // stays 0.
      if (game->p1PadType != 0) game->p1PadType = 1;
      if (game->p2PadType != 0) game->p2PadType = 1;
      LogWrite("OK\n");
    } else {
      // Without a working driver both pads are marked unused and the game goes on with the
      // keyboard. A failed restart of the input engine below is fatal.
      game->p1PadUsed = 0;
      game->p2PadUsed = 0;
      LogWrite("failed\n");
    }
  }
  LogWrite("Reinitializing input engine...");
  if (!InputRestart()) ErrFatalF("Can't init input");
  LogWrite("OK\n");
}

// Returns 1 when the requested mode was set, and 0 when the screen went back to the configured
// mode instead. It does not return if neither can be set.
int GfxSwitchMode(int32_t width, int32_t height, int32_t depth, int32_t leaveFullScreen) {
  UTIL_ASSERT(gGame);
  GameState* game = gGame;
  const int32_t configured = game->videoDriver;
  const bool configuredFull = DriverGfxIsFullScreen(configured) != 0;
  int32_t driver;
  const char* suffix = "";
  // The configured driver is kept when it already is of the wanted kind. Leaving full screen swaps
  // a full-screen driver for kGfxDXWN, and entering it swaps a windowed driver for kGfxDXAC.
  if (leaveFullScreen) {
    driver = configuredFull ? kGfxDXWN : configured;
    suffix = " (fullscreen)";
  } else {
    driver = configuredFull ? configured : kGfxDXAC;
  }
  LogWrite("Attempting to set graphics to %ix%ix%i mode 0x%X%s...", width, height, depth,
           static_cast<unsigned>(driver), suffix);
  int ok = GfxSetMode(driver, width, height, depth);
  // The configured mode is tried only after the requested one failed, with the configured size and
  // depth instead of the caller's.
  if (!ok && !GfxSetMode(configured, game->videoWidth, game->videoHeight, game->videoDepth)) {
    // No mode at all: the next present would write to a dead screen.
    LogWrite("failed\n");
    ErrGameTextSet("");
    UtilErrorSet(kErrVideoMode);
    ErrFatal();
  }
  // Needed after the fallback too, since that is also a fresh mode set and the new screen may have
  // another depth.
  ModeSettingsApply();
  if (game->disp.picture320) VBufSelect(game->disp.picture320, 0);
  LogWrite("%s\n", ok ? "success" : "failed");
  return ok;
}

// Can be called after the record is freed, because GameShutdown removes the callbacks later than
// the game variables; hence the test. The music front end watches windowActive through a pointer.
void GameSwitchOut() {
  if (gGame) gGame->windowActive = 0;
  KbUnhook();
}

void GameSwitchIn() {
  if (gGame) gGame->windowActive = 1;
  // The keyboard is hooked again before the input states are refreshed, so the refresh works on a
  // live keyboard.
  KbRehook();
  InputRefreshStates();
}

int GameDisplayCallbacksInstall() {
  if (!GfxDisplaySwitchCallbackSet(kGfxSwitchOut, GameSwitchOut)) {
    LogWrite("display switch-out callback refused...");
    return 0;
  }
  if (!GfxDisplaySwitchCallbackSet(kGfxSwitchIn, GameSwitchIn)) {
    // Takes the first callback back, so that either both are installed or neither is.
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

// ---- Start-up ----

namespace {

constexpr int32_t kTimerRate = 180;
constexpr const char* kDebugFontPaths[2] = {"font/f-4x6.fnt", "font/f-6x9.fnt"};

TimerInstallFn gTimerInstaller = nullptr;

// Lines start-up also prints: flushed at once, so they come before anything
// a failure writes.
void ConsolePrint(const char* text) {
  std::fputs(text, stdout);
  std::fflush(stdout);
}

// Gives the text mode call the plain form a fatal error hook needs.
void TextModeSet() { GfxSetMode(kGfxText, 80, 25, 8); }

// Hands the configuration's music settings to the music front end; the
// display callbacks' focus drives its pause on losing the focus.
void MusicSettingsHand() {
  // Copies the settings at the moment of the call, so a later change to them in the record needs
  // another call to take effect.
  const GameState& g = *gGame;
  BgmConfig c;
  c.noMusic = g.noMusic;
  c.playMidi = g.playMidi, c.playMod = g.playMod, c.playMp3 = g.playMp3, c.playCda = g.playCda;
  c.modVoices = g.modVoices;
  StrCopy(c.cdaDevice, sizeof c.cdaDevice, g.cdaDevice);
  c.midiVolume = g.midiVolume;
  c.mp3Volume = g.mp3Volume;
  c.modVolume = g.modVolume;
  c.cdaVolume = g.cdaVolume;
  c.masterWavVolume = g.masterWavVolume;
  c.pauseOnDefocus = g.pauseBgmOnDefocus;
  // These two are addresses, unlike the copied settings: the front end sees changes at once, but
  // the record must outlive this configuration. GameShutdown replaces it before freeing the
  // record.
  c.windowActive = &gGame->windowActive;
  c.gameTick = &gGame->gameTick;
  BgmConfigSet(c);
  BgmMainSet(&gGame->mainMusic);
  ErrFatalHookSet(&ErrFatalHooks::cdClose, BgmCdClose);
}

// The sound setting as the sound library's game-level functions and the
// music front end follow it.
void SoundOnHand(int32_t on) {
  SndSetEnabled(on ? 1 : 0);
  // Reads the current configuration and changes one field, so the other sound settings survive.
  SndGameConfig sound = SndGameConfigGet();
  sound.soundOn = on;
  SndGameConfigSet(sound);
}

// GameInit calls this before the timer, input, sound and graphics are started, so the library is
// all there is to close before exiting.
[[noreturn]] void PluginsConfigureAndExit() {
  LogWrite("Configuring music plugins.\n");
  if (!PluginConfigAll()) ErrFatal();
  GfxLibraryExit();
  LogWrite("close log");
  std::fflush(stdout);
  SysExit(0);
}

void LaunchOptionsCopy(const LaunchOptions& o, int32_t* startMode) {
  GameState& g = *gGame;
  // Clearing the separate switches as well keeps later tests of one of them correct, such as
  // SoundStart's test of playMp3.
  if (o.noMusic) {
    g.noMusic = 1;
    g.playMp3 = g.playMidi = g.playMod = g.playCda = 0;
  }
  if (o.logEnabled) {
    g.matchLogEnabled = 1;
    StrCopy(g.matchLogFile, sizeof g.matchLogFile, o.logFile);
    MatchLogCreate();
  }
  for (int i = 0; i < 4; ++i) {
    g.cmdAi[i] = o.ai[i];
    g.cmdColor[i] = o.color[i];
    g.cmdLife[i] = o.life[i];
    g.cmdPower[i] = o.power[i];
  }
  g.noJoy = o.noJoy;
  g.speedTest = o.speedTest;
  g.stressTest = o.stressTest;
  // A name for the second player is what marks a quick match; the first name alone still gives a
  // normal start.
  const bool quick = o.playerName[1][0] != '\0';
  g.quickVs = quick ? 1 : 0;
  *startMode = quick ? kStartQuickMatch : kStartNormal;
}

void DirectXCheck() {
  LogWrite("Checking DX version...");
  const int32_t version = GfxDirectXVersion();
  // The major version is in the high byte, so 0x700 is 7.0 and 0x600 would be reported as 6.0. The
  // kGfxGDIB driver is let through with any version.
  if (version < 0x700 && gGame->videoDriver != kGfxGDIB) {
    ErrFatalF("Requires DirectX version 7.0 or higher.\nDetected %f", version / 256.0);
  }
  LogWrite("0x%X\n", static_cast<unsigned>(version));
}

// A timer that did not start would leave every frame wait spinning.
void TimerStart() {
  LogWrite("Initializing timer...");
  // An installer set through GameTimerInstallerSet replaces the normal start, but runs at the same
  // rate.
  const int ok = gTimerInstaller ? TimerInstallWith(kTimerRate, gTimerInstaller) : TimerInstall(kTimerRate);
  if (!ok) ErrFatalF("Can't install timer");
  LogWrite("OK\n");
}

void KeyboardStart() {
  LogWrite("Initializing keyboard...");
  ConsolePrint("Initializing keyboard.\n");
  // A failed install is logged and start-up goes on, unlike the timer and the input engine, whose
  // failure is fatal.
  if (!KbInstall()) LogWrite("failed...");
  LogWrite("configuring...");
  KbSetModeAndFlush(2);
  KbSetRepeat(0, 0);
  KbPressesOnlySet(0);
  KbSetLedMode(1);
  KbSetLeds(0);
  ErrFatalHookSet(&ErrFatalHooks::keyboardDetach, KbUnhook);
  LogWrite("OK\n");
}

void InputStart() {
  LogWrite("Initializing input engine...");
  KeyDefaultsSet();
  if (!InputInit()) ErrFatalF("Can't init input");
  LogWrite("OK\n");
}

// A side that asked for a device and got the library's null driver (its
// autodetection found nothing) counts as failed, so the chain goes on.
int SoundInstall(int32_t digi, int32_t midi, int32_t voices) {
  if (!SndInstall(digi, midi, voices)) return 0;
  const SndDriverInfo in = SndDriversInUse();
  // A null driver is accepted on a side that was asked to have none: with kDigiNone and a working
  // MIDI device the install succeeds. Removing the driver first lets the next attempt in
  // SoundStart begin afresh.
  if ((digi != kDigiNone && in.digiNull) || (midi != kMidiNone && in.midiNull)) {
    SndRemove();
    return 0;
  }
  return 1;
}

void SoundDriversLog(bool midiWanted, const std::string& patches) {
  std::string line = "Sound drivers: none";
  if (SndIsInstalled()) {
    const SndDriverInfo in = SndDriversInUse();
    line = std::string("Sound drivers: digital ") + (in.digiNull ? "none" : in.digiName) + ", MIDI " +
           (in.midiNull ? "none" : in.midiName);
  }
  if (midiWanted && patches.empty()) line += std::string("; no MIDI patch set found (freepats: ") + kBgmFreepatsConfig + ")";
  LogWrite("%s\n", line.c_str());
}

void SoundStart(int32_t noSound) {
  GameState& g = *gGame;
  LogWrite("Initializing sound...");
  ConsolePrint("Initializing sound...\n");
  // Changes the record itself, so code that later reads soundEnabled sees the command line's
  // choice.
  if (noSound) g.soundEnabled = 0;
  if (!g.soundEnabled) {
    SoundOnHand(0);
    LogWrite("sound is disabled\n");
    return;
  }
  const bool midiWanted = g.midiDevice != kMidiNone;
  const std::string patches = midiWanted ? BgmPatchSetMake() : std::string();
  // Named before the first install attempt. The name is empty when MIDI is off or no patch set was
  // found.
  SndPatchSetName(patches.c_str());
  const char* outcome = "OK\n";
  // Falls back step by step: both devices, then digital alone, then MIDI alone, then no sound.
  // Each outcome text is set before the next attempt, so the one standing at the end describes the
  // last attempt made. If MIDI fails but digital works, the log says "no midi device found.".
  if (!SoundInstall(g.wavDevice, g.midiDevice, g.wavChannels)) {
    outcome = "no midi device found.\n";
    if (!SoundInstall(g.wavDevice, kMidiNone, g.wavChannels)) {
      outcome = "no wave device found.\n";
      if (!SoundInstall(kDigiNone, g.midiDevice, g.wavChannels)) {
        outcome = "failed to init sound hardware.\n";
        g.soundEnabled = 0;
      }
    }
  }
  SoundOnHand(g.soundEnabled);
  ErrFatalHookSet(&ErrFatalHooks::soundRemove, GameSoundRemove);
  LogWrite("%s", outcome);
  SoundDriversLog(midiWanted, patches);
  // A failed attempt may have left an error behind. It is cleared so that a later fatal message
  // does not show it.
  UtilErrorSet(kErrNone);
  // Plug-ins start only with sound on and MP3 wanted. Their failure is fatal, although missing
  // sound hardware is not.
  if (g.soundEnabled && g.playMp3) {
    if (!BgmPluginInit()) ErrFatalF("Can't start the music plugins");
    ErrFatalHookSet(&ErrFatalHooks::pluginsShutdown, BgmPluginShutdown);
  }
}

void GraphicsStart() {
  const GameState& g = *gGame;
  LogWrite("Initializing graphics...");
  ConsolePrint("Initializing graphics...\n");
  if (!GfxInit() || !GfxSetPalFxMode(0)) ErrFatal();
  LogWrite("trying %ix%ix%i mode 0x%X...", g.videoWidth, g.videoHeight, g.videoDepth,
           static_cast<unsigned>(g.videoDriver));
  if (!GfxSetMode(g.videoDriver, g.videoWidth, g.videoHeight, g.videoDepth)) {
    LogWrite("failed. ");
    // The library's own video-mode message says it for the usual mode.
    if (g.videoWidth == 640 && g.videoHeight == 480 && g.videoDepth == 16) ErrFatal();
    ErrFatalF("Error: Can't change video mode to %ix%ix%ibits\n", g.videoWidth, g.videoHeight, g.videoDepth);
  }
  // Registered after the mode is set, since before that there is no graphics screen to leave.
  ErrFatalHookSet(&ErrFatalHooks::textMode, TextModeSet);
  LogWrite("success...");
  ModeSettingsApply();
}

void DisplaySwitchStart() {
  GameState& g = *gGame;
  const int wanted = GameSwitchModeFor(g.pauseOnDefocus, g.videoDriver);
  // Returns the mode in use, which can differ from the wanted one, or 0 if refused. Neither case
  // stops start-up.
  const int used = GfxDisplaySwitchModeSet(wanted);
  if (used == 0) {
    LogWrite("display switch modes refused...");
  } else if (used != wanted) {
    LogWrite("display switch mode %i refused, mode %i in use...", wanted, used);
  }
  // Set before the callbacks are installed, so it cannot overwrite a 0 stored by an early
  // switch-out.
  g.windowActive = 1;
  LogWrite("Setting callbacks...");
  GameDisplayCallbacksInstall();
  ErrFatalHookSet(&ErrFatalHooks::displaySwitchRemove, GameDisplayCallbacksRemove);
  LogWrite("OK\n");
}

void DebugFontsLoad() {
  LogWrite("Loading system fonts...");
  for (int i = 0; i < 2; ++i) {
    // Debug font 0 fills the slots without a font of their own in FontSlotsRead, so it has to
    // exist before definitions are loaded.
    gGame->debugFont[i] = FontLoad(kDebugFontPaths[i]);
    if (!gGame->debugFont[i]) {
      UtilErrorSet(kErrFonts);
      ErrGameTextSet(PathBaseName(kDebugFontPaths[i]));
      ErrFatal();
    }
  }
  LogWrite("OK\n");
}

void OptionsStart(const LaunchOptions& o) {
  LogWrite("Loading options...\n");
  // Later sources win: built-in defaults, then the options file, then the command line.
  OptionsDefaults();
  OptionsRead();
  LogWrite("Options loaded OK\n");
  GameOptions& options = gGame->options;
  if (o.aiLevel > 0) options.Difficulty = o.aiLevel;
  // Zero is a valid speed, so being inside -9 to 9 decides whether one was given. For the AI level
  // above, 0 means none.
  if (o.speed >= -9 && o.speed <= 9) options.GameSpeed = o.speed;
}

// A motif named on the command line: a folder under "data/" holding
// system.def, or a folder and a definition file.
void MotifNamedSet(const char* name) {
  GameState& g = *gGame;
  std::string motif = name;
  const size_t n = motif.size();
  // "foo" becomes "foo/system.def", while "foo/alt.def" is kept. The length test comes first
  // because n - 4 would wrap around for a shorter name.
  if (n < 4 || !StrEqualNoCase(motif.c_str() + n - 4, ".def")) motif += "/system.def";
  char folder[kPathMax], file[kPathMax];
  PathSplit(motif.c_str(), folder, file);
  StrCopy(g.motifDir, sizeof g.motifDir, "data/");
  StrAppend(g.motifDir, sizeof g.motifDir, folder);
  StrCopy(g.motifFile, sizeof g.motifFile, file);
}

void SystemStart(const LaunchOptions& o) {
  LogWrite("Loading system...\n");
  // Must precede SystemLoad, so that the named motif replaces the configured one.
  if (o.motifName[0]) MotifNamedSet(o.motifName);
  if (!SystemLoad()) {
    ErrGameTextAppendF("\nError loading system data: %s%s", gGame->motifDir, gGame->motifFile);
    ErrFatal();
  }
  SndMasterVolumeSet(gGame->masterWavVolume, -1);
  LogWrite("System loaded OK\n");
}

}  // namespace

// Takes effect only if called before GameInit starts the timer.
void GameTimerInstallerSet(TimerInstallFn install) { gTimerInstaller = install; }

int GameSwitchModeFor(int32_t pauseOnDefocus, int32_t driver) {
  // The game keeps running in the background only if pausing is off and the driver is windowed; a
  // full-screen driver pauses whatever the setting.
  return pauseOnDefocus == 0 && !DriverGfxIsFullScreen(driver) ? kGfxSwitchBackground : kGfxSwitchPause;
}

int GameLibInit() {
  const char* error = nullptr;
  if (!GfxLibraryInit(&error)) {
    // Without a system driver nothing else can start (the timer would crash).
    if (error && *error) ErrFatalF("Can't initialize Allegro: %s", error);
    ErrFatalF("Can't initialize Allegro");
  }
  ErrFatalHookSet(&ErrFatalHooks::libraryExit, GfxLibraryExit);
  // Start-up begins with the error state emptied, so a later message holds only what happened
  // after this point.
  UtilErrorSet(kErrNone);
  ErrGameTextSet("");
  UtilErrorTextSet("");
  return 1;
}

void GameInit(const LaunchOptions* options, int32_t* startMode) {
  UTIL_ASSERT(options && startMode);
  ErrGameThreadSet();
  GameLibInit();
  GfxWindowTitleSet("T.A.R.O.X");
  LogWrite("Allocating game variables\n");
  // Until the record exists, a failure is printed directly and the program exits with status 1.
  if (!GameStateCreate()) {
    ConsolePrint("Can't allocate game variables.\n\n");
    SysExit(1);
  }
  LogWrite("Reading configuration file...");
  if (!ConfigRead(kConfigPath)) {
    ErrGameTextAppend("\nError reading data/tarox.cfg");
    ErrFatal();
  }
  LogWrite("OK\n");
  MusicSettingsHand();
  if (options->configPlugins) PluginsConfigureAndExit();
  LaunchOptionsCopy(*options, startMode);
  // Handed over a second time because the launch options may have switched music off. The first
  // call serves the plug-in configuration, which exits before this point.
  MusicSettingsHand();
  DirectXCheck();
  TimerStart();
  KeyboardStart();
  InputStart();
  SoundStart(options->noSound);
  GraphicsStart();
  DisplaySwitchStart();
  LogWrite("Initializing game variables...");
  if (!GameVarsInit()) ErrFatal();
  LogWrite("OK\n");
  DebugFontsLoad();
  OptionsStart(*options);
  SystemStart(*options);
}
