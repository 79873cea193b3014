/*
 * Loads the configuration and options files into gGame and writes the options back. ConfigRead
 * runs one reader per group; a reader that fails has already set the game error text and closed
 * the file. OptionsRead lays the player's choices over those values, clamps them and rebuilds the
 * input through gInputHooks, while OptionsSave stores them again. The parser works on a current
 * group, so the keys of a group must be read before anything looks up another one. ConfigRead,
 * OptionsDefaults, OptionsRead and OptionsSave all need gGame to exist.
 */
#include "game/config.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>

#include "game/common.h"
#include "game/game-state.h"
#include "game/init.h"
#include "lib/log.h"
#include "lib/plugin-host.h"
#include "lib/snd-lib.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "platform/driver-map.h"

namespace {

constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
// Pool and array capacities: capacity x element size must stay inside 32 bits.
constexpr int32_t kCapacityMax = 4096;

// Slot n of a KeyConfig is stored under entry n - 1, so "Jump" is slot 1 and "Start" slot 11.
// Changing the order would attach the keys in existing files to other buttons.
constexpr const char* kKeyNames[11] = {"Jump", "Right", "Crouch", "Left", "A", "B",
                                       "C",    "X",     "Y",      "Z",    "Start"};
constexpr const char* kPadGroups[2] = {"P1 joystick win", "P2 joystick win"};
constexpr const char* kKeyGroups[2] = {"p1 keys", "p2 keys"};

// Run at the end of OptionsRead, once pads and keys have been read. Either member may be null to
// skip that step.
OptionsInputHooks gInputHooks{InputPadsReinit, KeyRemapBuild};

// One integer key of a group: its default and the range it is clamped to.
struct IntKey {
  const char* key;
  int32_t GameState::*field;
  // Used when the key isn't in the file. It is clamped like a value that was read, so it should
  // lie between low and high.
  int32_t value;
  // Must not exceed high, because std::clamp is undefined for a reversed range.
  int32_t low;
  int32_t high;
};

// The capacities have their default as the lower limit, so the file can raise them but not lower
// them: explodmax = 3 gives 8, 20 gives 20 and 9000 gives 4096. Rows from kIntMin to kIntMax take
// any value as it is.
constexpr IntKey kConfigKeys[] = {
    {"gamespeed", &GameState::gameSpeed, 60, kIntMin, kIntMax},
    {"drawshadows", &GameState::drawShadows, 1, kIntMin, kIntMax},
    {"afterimagemax", &GameState::afterImageMax, 1, 1, kCapacityMax},
    {"layeredspritemax", &GameState::layeredSpriteMax, 32, 32, kCapacityMax},
    {"explodmax", &GameState::explodMax, 8, 8, kCapacityMax},
    {"sysexplodmax", &GameState::sysExplodMax, 8, 8, kCapacityMax},
    {"helpermax", &GameState::helperMax, 4, 4, kHelperMax},
    {"playerprojectilemax", &GameState::playerProjectileMax, 5, 5, kCapacityMax},
    {"playerpalmax", &GameState::playerPalMax, 12, 12, kCapacityMax},
    {"firstrun", &GameState::firstRun, 0, kIntMin, kIntMax},
};

constexpr IntKey kSoundKeys[] = {
    {"sound", &GameState::soundEnabled, 1, kIntMin, kIntMax},
    {"stereoeffects", &GameState::stereoEffects, 1, kIntMin, kIntMax},
    {"panningwidth", &GameState::panningWidth, 160, kIntMin, kIntMax},
    {"reversestereo", &GameState::reverseStereo, 0, kIntMin, kIntMax},
    {"pausebgmondefocus", &GameState::pauseBgmOnDefocus, 0, kIntMin, kIntMax},
    {"masterwavvolume", &GameState::masterWavVolume, 200, kIntMin, kIntMax},
    {"wavvolume", &GameState::wavVolume, 175, kIntMin, kIntMax},
    {"midivolume", &GameState::midiVolume, 0, kIntMin, kIntMax},
    {"mp3volume", &GameState::mp3Volume, 175, kIntMin, kIntMax},
    {"modvolume", &GameState::modVolume, 175, kIntMin, kIntMax},
    {"cdavolume", &GameState::cdaVolume, -1, kIntMin, kIntMax},
    {"playcda", &GameState::playCda, 1, kIntMin, kIntMax},
    {"playmp3", &GameState::playMp3, 1, kIntMin, kIntMax},
    {"playmidi", &GameState::playMidi, 1, kIntMin, kIntMax},
    {"playmod", &GameState::playMod, 1, kIntMin, kIntMax},
    {"wavchannels", &GameState::wavChannels, 8, kIntMin, kIntMax},
    {"modvoices", &GameState::modVoices, 0, kIntMin, kIntMax},
};

constexpr IntKey kMiscKeys[] = {
    // A negative cache would make the cache limit smaller than 2.
    {"playercache", &GameState::playerCache, 0, 0, kIntMax},
    {"precache", &GameState::precacheEnabled, 0, kIntMin, kIntMax},
    {"bufferedread", &GameState::bufferedRead, 0, kIntMin, kIntMax},
    {"unloadsystem", &GameState::unloadSystem, 0, kIntMin, kIntMax},
    {"pauseondefocus", &GameState::pauseOnDefocus, 0, kIntMin, kIntMax},
};

constexpr IntKey kArcadeKeys[] = {
    {"ai.randomcolor", &GameState::aiRandomColor, 0, kIntMin, kIntMax},
    {"ai.cheat", &GameState::aiCheat, 0, kIntMin, kIntMax},
};

constexpr IntKey kInputKeys[] = {
    {"p1.usekeyboard", &GameState::p1UseKeyboard, 0, kIntMin, kIntMax},
    {"p2.usekeyboard", &GameState::p2UseKeyboard, 0, kIntMin, kIntMax},
    {"p1.joystick.type", &GameState::p1PadType, 0, kIntMin, kIntMax},
    {"p2.joystick.type", &GameState::p2PadType, 0, kIntMin, kIntMax},
    {"psxdelay", &GameState::psxDelay, 0, kIntMin, kIntMax},
};

void IntKeysRead(TxtFile* txt, GameState* game, std::span<const IntKey> keys) {
  for (const IntKey& k : keys) {
    // Starts from the default and relies on TxtParseGetInt leaving it alone when the key is
    // missing; the result is therefore not checked.
    int32_t value = k.value;
    TxtParseGetInt(txt, k.key, &value);
    game->*k.field = std::clamp(value, k.low, k.high);
  }
}

// Ends a group reader that can't go on. The file is closed here, so callers just pass the 0 up and
// must not use or close txt again.
int Fail(TxtFile* txt, const char* message) {
  ErrGameTextSet(message);
  TxtParseClose(txt);
  return 0;
}

int FailF(TxtFile* txt, const char* format, const char* arg) {
  // arg may be a value obtained from txt, so the message is formatted before the file is closed.
  ErrGameTextSetF(format, arg);
  TxtParseClose(txt);
  return 0;
}

int ReadRules(TxtFile* txt, GameState* game) {
  if (TxtParseGroupFind(txt, "Rules") < 0) return Fail(txt, "Can't load rules.");
  const char* type = TxtParseGetValue(txt, "gametype");
  // Only the first letter counts, in either case. A missing or empty value gives a NUL, which
  // fails the test below like any other wrong letter.
  char first = type ? StrLowerChar(type[0]) : '\0';
  if (first != 'm' && first != 'v') return Fail(txt, "Can't get game type.");
  game->gameTypeRule = first == 'm' ? 1 : 0;
  // These stay in force for each multiplier the file leaves out.
  game->attackLifeToPowerMul = 3.0f;
  game->getHitLifeToPowerMul = 2.0f;
  game->superTargetDefenceMul = 1.0f;
  TxtParseGetFloat(txt, "default.attack.lifetopowermul", &game->attackLifeToPowerMul);
  TxtParseGetFloat(txt, "default.gethit.lifetopowermul", &game->getHitLifeToPowerMul);
  TxtParseGetFloat(txt, "super.targetdefencemul", &game->superTargetDefenceMul);
  return 1;
}

int ReadConfig(TxtFile* txt, GameState* game) {
  if (TxtParseGroupFind(txt, "Config") < 0) return Fail(txt, "Can't access config.");
  IntKeysRead(txt, game, kConfigKeys);
  return 1;
}

void ReadDebug(TxtFile* txt, GameState* game) {
  game->debug = game->allowDebugMode = game->allowDebugKeys = game->speedup = 0;
  game->startStage[0] = '\0';
  if (TxtParseGroupFind(txt, "Debug") >= 0) {
    TxtParseGetInt(txt, "debug", &game->debug);
    TxtParseGetInt(txt, "allowdebugmode", &game->allowDebugMode);
    TxtParseGetInt(txt, "allowdebugkeys", &game->allowDebugKeys);
    if (game->debug) {
      game->allowDebugMode = 1;
      TxtParseGetInt(txt, "speedup", &game->speedup);
    }
    const char* stage = TxtParseGetValue(txt, "startstage");
    if (stage) StrCopy(game->startStage, sizeof game->startStage, stage);
  }
  game->debug = game->allowDebugMode = game->allowDebugKeys = 1;
}

// The driver by the first letter of dxmode; 0 for an unknown letter.
int32_t GfxDriverFromLetter(char letter) {
  switch (StrLowerChar(letter)) {
    case 'f': return kGfxDXSA;
    case 'h': return kGfxDXAC;
    case 'n': return kGfxGDIB;
    case 'o': return kGfxDXOV;
    case 's': return kGfxDXSO;
    case 'w': return kGfxDXWN;
    default: return 0;
  }
}

// Unknown letters give -1 here rather than 0, because 0 is a valid blit mode.
int BlitModeFromLetter(char letter) {
  switch (StrLowerChar(letter)) {
    case 'n': return 0;
    case 'p': return 1;
    case 't': return 2;
    default: return -1;
  }
}

int ReadVideo(TxtFile* txt, GameState* game) {
  if (TxtParseGroupFind(txt, "Video win") < 0) return FailF(txt, "Can't load video config: [%s]", "video win");
  // These four have no defaults: the first one that can't be read fails the whole configuration.
  if (!TxtParseGetInt(txt, "width", &game->videoWidth) || !TxtParseGetInt(txt, "height", &game->videoHeight) ||
      !TxtParseGetInt(txt, "depth", &game->videoDepth) || !TxtParseGetInt(txt, "vretrace", &game->videoVretrace)) {
    return Fail(txt, "Can't read video config.");
  }
  game->stretch = 0;
  game->doubleRes = 0;
  TxtParseGetInt(txt, "stretch", &game->stretch);
  TxtParseGetInt(txt, "doubleres", &game->doubleRes);
  game->doubleRes = std::clamp(game->doubleRes, 0, 4);  // the display modes there are
  // Holds only when dxmode is absent. A dxmode that is present but empty or unknown is an error,
  // not a reason to fall back.
  game->videoDriver = kGfxDXAC;
  if (const char* mode = TxtParseGetValue(txt, "dxmode")) {
    game->videoDriver = GfxDriverFromLetter(mode[0]);
    if (!game->videoDriver) return FailF(txt, "Unrecognised DXmode: %s", mode);
  }
  int desktop = DriverDesktopColorDepth();
  // A windowed driver takes the desktop's colour depth over the configured one: depth = 16 on a
  // 32-bit desktop becomes 32. A desktop depth of 0 changes nothing, and neither does a driver
  // that isn't windowed.
  if (desktop && desktop != game->videoDepth && DriverGfxIsWindowed(game->videoDriver)) game->videoDepth = desktop;
  game->blitMode = 0;
  if (const char* blit = TxtParseGetValue(txt, "blitmode")) {
    game->blitMode = BlitModeFromLetter(blit[0]);
    if (game->blitMode < 0) return FailF(txt, "Unrecognised BlitMode: %s", blit);
  }
  return 1;
}

// Reads the repeated "plugin" keys of the current group, so it has to be called while [Sound win]
// is selected. The keys are counted first because the table is set up for a given size.
int ReadPlugins(TxtFile* txt) {
  int count = 0;
  while (TxtParseKeyFindN(txt, "plugin", count) >= 0) ++count;
  // No plugin keys, or a table that reports nonzero, counts as success: the configuration is read
  // on without registering plug-ins.
  if (count == 0 || PluginTableInit(count) != 0) return 1;
  const char* value = TxtParseGetValue(txt, "plugin");
  // Bounded by count as well as by the values, so no more plug-ins are registered than the table
  // was set up for.
  for (int n = 0; value && n < count; ++n, value = TxtParseGetNextValue(txt, "plugin")) {
    if (!PluginRegister(value)) return FailF(txt, "Error registering plugin: %s", value);
  }
  return 1;
}

int ReadSound(TxtFile* txt, GameState* game) {
  if (TxtParseGroupFind(txt, "Sound win") < 0) return FailF(txt, "Can't load sound config: [%s]", "sound win");
  IntKeysRead(txt, game, kSoundKeys);
  // The library is told only when the file has the key; otherwise its own setting stays.
  if (TxtParseGetValue(txt, "reversestereo")) SndSetReverseStereo(game->reverseStereo);
  game->cdaDevice[0] = '\0';
  if (const char* cda = TxtParseGetValue(txt, "cdadevice")) StrCopy(game->cdaDevice, sizeof game->cdaDevice, cda);
  // A 0 from here means that FailF has already closed the file, so return at once.
  if (!ReadPlugins(txt)) return 0;
  game->wavDevice = kDigiAuto;
  if (const char* wav = TxtParseGetValue(txt, "wavdevice")) {
    game->wavDevice = SndWavDeviceParse(wav);
    // -2 is the parsers' mark for a name they don't know, used for the wave and the MIDI device
    // alike.
    if (game->wavDevice == -2) return FailF(txt, "Invalid wav device: %s", wav);
  }
  game->midiDevice = kMidiAuto;
  if (const char* midi = TxtParseGetValue(txt, "mididevice")) {
    game->midiDevice = SndMidiDeviceParse(midi);
    if (game->midiDevice == -2) return FailF(txt, "Invalid midi device: %s", midi);
  }
  // A plug-in that takes .mid files replaces the MIDI device, whatever mididevice says. This has
  // to follow ReadPlugins, which does the registering.
  if (PluginFindForFile(".mid") >= 0) game->midiDevice = kMidiNone;
  return 1;
}

// The character cache limit is playercache + 2, so 0 gives 2 and 3 gives 5. The sum is made in 64
// bits because playercache may be as large as kIntMax.
int ReadMisc(TxtFile* txt, GameState* game) {
  if (TxtParseGroupFind(txt, "Misc") < 0) return Fail(txt, "Can't load misc config.");
  IntKeysRead(txt, game, kMiscKeys);
  if (TxtParseGetValue(txt, "bufferedread")) SndSetBufferedRead(game->bufferedRead);
  // No worker runs yet, so the cache limit needs no lock here.
  game->charCacheLimit = UtilClampInt(int64_t{game->playerCache} + 2);
  // [Misc] comes after [Sound win], so the rule waits until both are read.
  if (game->pauseOnDefocus) game->pauseBgmOnDefocus = 1;
  return 1;
}

int ReadArcade(TxtFile* txt, GameState* game) {
  if (TxtParseGroupFind(txt, "Arcade") < 0) return Fail(txt, "Can't load arcade config.");
  IntKeysRead(txt, game, kArcadeKeys);
  constexpr const char* kRampNames[3] = {"arcade", "team", "survival"};
  for (int i = 0; i < 3; ++i) {
    AiRamp& ramp = game->aiRamps[i];
    // Reset first, so a ramp that is missing from the file is left at its empty state instead of
    // keeping earlier numbers.
    ramp = AiRamp{};
    char key[64];
    std::snprintf(key, sizeof key, "%s.AIramp.start", kRampNames[i]);
    // Each ramp end is a pair: "team.AIramp.start = 1,3" puts 1 in start[0] and 3 in start[1].
    TxtParseGetFmt(txt, key, "%i,%i", &ramp.start[0], &ramp.start[1]);
    std::snprintf(key, sizeof key, "%s.AIramp.end", kRampNames[i]);
    TxtParseGetFmt(txt, key, "%i,%i", &ramp.end[0], &ramp.end[1]);
  }
  return 1;
}

// The keyboard keys of one player from a fresh configuration when the group
// exists; 1 when it does.
int UserKeysRead(TxtFile* txt, GameState* game, int player) {
  KeyConfig keys{};
  int found = KeyGroupRead(txt, &keys, kKeyGroups[player], kKeyNone);
  // Replaces the whole set, so a key the group doesn't mention loses its earlier assignment.
  // Without the group the earlier keys stay.
  if (found) game->userKeys[player] = keys;
  // Runs in both cases, so no slot from 1 up is left at 0.
  KeyConfigFillEmpty(&game->userKeys[player], kKeyNone);
  return found;
}

// Fills two sets per player: filePadKeys holds what the file says and is what OptionsSave writes,
// while padKeys is the set in use and is empty for a player without a pad.
void PadsRead(TxtFile* txt, GameState* game) {
  const int32_t used[2] = {game->p1PadUsed, game->p2PadUsed};
  for (int p = 0; p < 2; ++p) {
    KeyConfig& file = game->filePadKeys[p];
    // The directions have defaults in case the group is missing or incomplete; the buttons have
    // none and end up as kPadNone.
    file = KeyConfig{};
    file.key[1] = 1;  // up
    file.key[2] = 4;  // forward: right
    file.key[3] = 2;  // down
    file.key[4] = 3;  // back: left
    if (KeyGroupRead(txt, &file, kPadGroups[p], kPadNone)) {
      std::printf("Loading button config for %s.\n", kPadGroups[p]);
    }
    // An unused pad gets a zeroed set here, which the loop below turns into kPadNone.
    game->padKeys[p] = used[p] ? file : KeyConfig{};
  }
  for (int p = 0; p < 2; ++p) {
    KeyConfigFillEmpty(&game->filePadKeys[p], kPadNone);
    KeyConfigFillEmpty(&game->padKeys[p], kPadNone);
  }
}

// Everything taken from [Input] is read before the key groups, because UserKeysRead and PadsRead
// move the parser to other groups.
int ReadInput(TxtFile* txt, GameState* game) {
  if (TxtParseGroupFind(txt, "Input") < 0) return Fail(txt, "Can't load input config.");
  IntKeysRead(txt, game, kInputKeys);
  game->p1PadUsed = game->p1PadType != 0;
  game->p2PadUsed = game->p2PadType != 0;
  // On by default as soon as either player has a pad; the key in the file overrides this.
  game->forceFeedback = game->p1PadUsed || game->p2PadUsed;
  TxtParseGetInt(txt, "forcefeedback", &game->forceFeedback);
  // Fails only when the group itself is missing. A group without some of the keys is accepted and
  // leaves those slots at kKeyNone.
  if (game->p1UseKeyboard && !UserKeysRead(txt, game, 0)) return Fail(txt, "Can't read p1 key config.");
  if (game->p2UseKeyboard && !UserKeysRead(txt, game, 1)) return Fail(txt, "Can't read p2 key config.");
  // Needs p1PadUsed and p2PadUsed, which were set above.
  PadsRead(txt, game);
  return 1;
}

// Clears FirstRun in place; the save is atomic, and a failure only means the
// rewrite is tried again at the next start.
void FirstRunClear(const char* path) {
  TxtFile* txt = TxtParseOpenEdit(path);
  if (!txt) return;
  // Saves only if the value was really replaced, so a file without the group or the key isn't
  // rewritten.
  if (TxtParseGroupFind(txt, "Config") >= 0 && TxtParseSetValue(txt, "FirstRun", "0") == 1) TxtParseSave(txt, path);
  TxtParseClose(txt);
}

void NotSavedGroup(const char* group) { LogWrite("Options: group [%s] is not in the file and was not saved\n", group); }

void NotSavedKey(const char* group, const char* key) {
  LogWrite("Options: %s of [%s] is not in the file and was not saved\n", key, group);
}

// A key that can't be set is logged and passed over, so one missing key doesn't stop the others
// from being saved.
void SetIntLogged(TxtFile* txt, const char* group, const char* key, int32_t value) {
  if (TxtParseSetValue(txt, key, "%i", value) != 1) NotSavedKey(group, key);
}

// The settings the sound library's game-level functions follow.
void SoundSettingsHand(const GameState* game) {
  // Combines the configuration's volumes with the player's own from the options, so it is called
  // again after either file has been read.
  SndGameConfig sound;
  sound.soundOn = game->soundEnabled;
  sound.wavVolume = game->wavVolume;
  sound.stereoEffects = game->stereoEffects;
  sound.panningWidth = game->panningWidth;
  sound.optWavVolume = game->options.WavVolume;
  sound.optMidiVolume = game->options.MidiVolume;
  SndGameConfigSet(sound);
}

}  // namespace

// Slots whose key is missing keep what cfg held before, so the caller decides the defaults. A code
// is kept when it is between 1 and none - 1; 0, negative and larger ones become none. Returns 0
// only when there is nothing to read from or into, or no such group, and leaves the parser on the
// group it found.
int KeyGroupRead(TxtFile* txt, KeyConfig* cfg, const char* group, int32_t none) {
  if (!txt || !cfg || TxtParseGroupFind(txt, group) < 0) return 0;
  for (int slot = 1; slot <= 11; ++slot) {
    int32_t value = 0;
    if (!TxtParseGetInt(txt, kKeyNames[slot - 1], &value)) continue;
    // Codes outside the table would index past the key remapping.
    cfg->key[slot] = value >= 1 && value < none ? value : none;
  }
  return 1;
}

// Writes into keys the group already has. A key that fails is logged and the rest are still
// written, but the result is then 0.
int KeyGroupWrite(TxtFile* txt, const KeyConfig* cfg, const char* group) {
  if (!txt || !cfg) return 0;
  if (TxtParseGroupFind(txt, group) < 0) {
    NotSavedGroup(group);
    return 0;
  }
  int all = 1;
  for (int slot = 1; slot <= 11; ++slot) {
    if (TxtParseSetValue(txt, kKeyNames[slot - 1], "%i", cfg->key[slot]) != 1) {
      NotSavedKey(group, kKeyNames[slot - 1]);
      all = 0;
    }
  }
  return all;
}

// Slot 0 is skipped here and in KeyConfigClearValue; the named keys start at slot 1.
void KeyConfigFillEmpty(KeyConfig* cfg, int32_t value) {
  for (int slot = 1; slot < kKeySlots; ++slot) {
    if (cfg->key[slot] == 0) cfg->key[slot] = value;
  }
}

// The reverse of KeyConfigFillEmpty, used before saving so that an unassigned key is written as 0
// and not as the internal code.
void KeyConfigClearValue(KeyConfig* cfg, int32_t value) {
  for (int slot = 1; slot < kKeySlots; ++slot) {
    if (cfg->key[slot] == value) cfg->key[slot] = 0;
  }
}

int ConfigRead(const char* path) {
  UTIL_ASSERT(gGame);
  GameState* game = gGame;
  TxtFile* txt = TxtParseOpen(path);
  if (!txt) txt = TxtParseOpen(path);
  if (!txt) {
    ErrGameTextSetF("Can't open %s. Make sure you have extracted with directories", path);
    return 0;
  }
  // No close on these returns: the failing reader has closed the file. Debug settings can't fail,
  // so ReadDebug has no result to test.
  if (!ReadRules(txt, game) || !ReadConfig(txt, game)) return 0;
  ReadDebug(txt, game);
  if (!ReadVideo(txt, game) || !ReadSound(txt, game) || !ReadMisc(txt, game) || !ReadArcade(txt, game) ||
      !ReadInput(txt, game)) {
    return 0;
  }
  TxtParseClose(txt);
  SoundSettingsHand(game);
  // Comes after the close because FirstRunClear opens the same file again for editing.
  if (game->firstRun) FirstRunClear(path);
  return 1;
}

// Sets the six general options and leaves the motif, team and input fields as they are.
void OptionsDefaults() {
  UTIL_ASSERT(gGame);
  GameOptions& o = gGame->options;
  o.Difficulty = 4;
  o.Life = 100;
  o.Time = 99;
  o.GameSpeed = 0;
  o.WavVolume = 50;
  o.MidiVolume = 50;
}

// Problems here end the program through ErrFatalF, so a caller that gets control back sees 1.
// Options missing from the file keep the values they had, such as those from OptionsDefaults.
int OptionsRead(const char* path) {
  UTIL_ASSERT(gGame);
  GameState* game = gGame;
  GameOptions& o = game->options;
  TxtFile* txt = TxtParseOpen(path);
  if (!txt) ErrFatalF("Error loading options");
  if (TxtParseGroupFind(txt, "Options") >= 0) {
    TxtParseGetInt(txt, "Difficulty", &o.Difficulty);
    TxtParseGetInt(txt, "Life", &o.Life);
    TxtParseGetInt(txt, "Time", &o.Time);
    TxtParseGetInt(txt, "GameSpeed", &o.GameSpeed);
    TxtParseGetInt(txt, "WavVolume", &o.WavVolume);
    TxtParseGetInt(txt, "MidiVolume", &o.MidiVolume);
    if (TxtParseGetValue(txt, "motif")) {
      char word[256] = "";  // "%s" keeps one word of up to 255 characters
      TxtParseGetFmt(txt, "motif", "%s", word);
      StrCopy(o.motif, sizeof o.motif, word);
    }
    // Covers a missing or empty motif key when no motif was set earlier.
    if (!o.motif[0]) StrCopy(o.motif, sizeof o.motif, "data/system.def");
    // "data/system.def" is split into "data/" and "system.def". The folder keeps its separator, as
    // FileFindIn puts motifDir straight in front of a path.
    PathSplit(o.motif, game->motifDir, game->motifFile, sizeof game->motifDir);
    TxtParseGetInt(txt, "Team.1VS2Life", &o.Team1VS2Life);
    TxtParseGetInt(txt, "Team.LoseOnKO", &o.TeamLoseOnKO);
  }
  // A life of 0 would be divided by; large values overflow the life and
  // round-timer products.
  o.Difficulty = std::clamp(o.Difficulty, 1, 9);
  // The limits are applied even when the file has no [Options] group, so values carried over from
  // before are brought into range too.
  o.Life = std::clamp(o.Life, 1, 1000);
  o.Time = std::clamp(o.Time, -1, 999);
  o.GameSpeed = std::clamp(o.GameSpeed, -9, 9);
  o.WavVolume = std::clamp(o.WavVolume, 0, 100);
  o.MidiVolume = std::clamp(o.MidiVolume, 0, 100);
  o.TeamLoseOnKO = std::clamp(o.TeamLoseOnKO, 0, 2);
  o.hitOption = 1;
  // Moves the parser off [Options], so nothing from that group can be read below this point. A
  // missing key group is no error here, unlike in ReadInput.
  UserKeysRead(txt, game, 0);
  UserKeysRead(txt, game, 1);
  if (TxtParseGroupFind(txt, "Input") >= 0) {
    TxtParseGetInt(txt, "p1.joystick.type", &o.input[0][1]);
    TxtParseGetInt(txt, "p2.joystick.type", &o.input[1][1]);
    game->p1PadType = o.input[0][1];
    game->p2PadType = o.input[1][1];
    game->p1PadUsed = game->p1PadType != 0;
    game->p2PadUsed = game->p2PadType != 0;
  }
  for (int p = 0; p < 2; ++p) {
    // Read over the set that is already there: the file changes only the buttons it names, and a
    // missing group changes nothing.
    KeyGroupRead(txt, &game->filePadKeys[p], kPadGroups[p], kPadNone);
    KeyConfigFillEmpty(&game->filePadKeys[p], kPadNone);
  }
  TxtParseClose(txt);
  SoundSettingsHand(game);
  // The hooks come last because they rebuild the input from the pad types and keys read above.
  if (gInputHooks.padsReinit) gInputHooks.padsReinit();
  if (gInputHooks.keyRemapBuild && !gInputHooks.keyRemapBuild()) ErrFatalF("Cannot init input");
  return 1;
}

// Changes values in the existing file and adds no groups or keys; what has no place there is
// logged. Not being able to open or save the file ends the program.
void OptionsSave(const char* path) {
  UTIL_ASSERT(gGame);
  GameState* game = gGame;
  const GameOptions& o = game->options;
  TxtFile* txt = TxtParseOpenEdit(path);
  if (!txt) ErrFatalF("Error saving options");
  if (TxtParseGroupFind(txt, "Options") >= 0) {
    SetIntLogged(txt, "Options", "Difficulty", o.Difficulty);
    SetIntLogged(txt, "Options", "Life", o.Life);
    SetIntLogged(txt, "Options", "Time", o.Time);
    SetIntLogged(txt, "Options", "GameSpeed", o.GameSpeed);
    SetIntLogged(txt, "Options", "WavVolume", o.WavVolume);
    SetIntLogged(txt, "Options", "MidiVolume", o.MidiVolume);
    SetIntLogged(txt, "Options", "Team.1VS2Life", o.Team1VS2Life);
    SetIntLogged(txt, "Options", "Team.LoseOnKO", o.TeamLoseOnKO);
  } else {
    NotSavedGroup("Options");
  }
  if (TxtParseGroupFind(txt, "Input") >= 0) {
    SetIntLogged(txt, "Input", "p1.joystick.type", o.input[0][1]);
    SetIntLogged(txt, "Input", "p2.joystick.type", o.input[1][1]);
  } else {
    NotSavedGroup("Input");
  }
  for (int p = 0; p < 2; ++p) {
    // Works on a copy, so the keys in use keep kKeyNone while the file gets 0. KeyGroupRead turns
    // that 0 back into kKeyNone at the next load.
    KeyConfig keys = game->userKeys[p];
    KeyConfigClearValue(&keys, kKeyNone);
    KeyGroupWrite(txt, &keys, kKeyGroups[p]);
  }
  for (int p = 0; p < 2; ++p) {
    KeyConfig pads = game->filePadKeys[p];
    KeyConfigClearValue(&pads, kPadNone);
    KeyGroupWrite(txt, &pads, kPadGroups[p]);
  }
  int saved = TxtParseSave(txt, path);
  // The result is kept until the file is closed, because ErrFatalF doesn't come back to do it.
  TxtParseClose(txt);
  if (!saved) ErrFatalF("Error saving options");
}

// Replaces both hooks at once; a member left null is skipped, so pass the current function again
// to keep it.
void OptionsInputHooksSet(const OptionsInputHooks& hooks) { gInputHooks = hooks; }
