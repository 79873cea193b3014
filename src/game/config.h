// The configuration and options file "data/tarox.cfg": the configuration
// read once at start-up into GameState, and the player's options read and
// written back in place.
#pragma once
#include <cstdint>

struct TxtFile;

constexpr const char* kConfigPath = "data/tarox.cfg";

// Slot 0 holds nothing; 1 up, 2 forward, 3 down, 4 back, 5-10 A B C X Y Z,
// 11 Start; 12 only ever holds the "none" value.
constexpr int kKeySlots = 13;
constexpr int32_t kKeyNone = 256;  // keyboard: scancodes 1-255
constexpr int32_t kPadNone = 128;  // pad: 1-4 directions, 5 + n button n

struct KeyConfig {
  int32_t key[kKeySlots];
};

struct GameOptions {
  int32_t Difficulty;
  int32_t Life;
  int32_t Time;
  int32_t GameSpeed;
  int32_t WavVolume;
  int32_t MidiVolume;
  int32_t menuValues[5];  // input, team, load/save, defaults, return
  int32_t hitOption;
  int32_t input[2][5];  // per player: key config, joystick type, pad config, defaults, return
  int32_t Team1VS2Life;
  int32_t TeamLoseOnKO;
  int32_t teamValues[2];
  char motif[512];
};

// Reads the configuration into GameState; 1 ok, 0 with the reason in the
// game error text.
int ConfigRead(const char* path);

void OptionsDefaults();
// Reads the options part of the file; a file that cannot be opened ends the
// program with "Error loading options".
int OptionsRead(const char* path = kConfigPath);
// Writes the options back in place (atomically); a file that cannot be
// opened or written ends the program with "Error saving options".
void OptionsSave(const char* path = kConfigPath);

// Start-up services the options reader runs after reading: re-installing the
// pads and rebuilding the key remapping (0 ends with "Cannot init input").
// They are InputPadsReinit and KeyRemapBuild until replaced; null entries
// are skipped.
struct OptionsInputHooks {
  void (*padsReinit)();
  int (*keyRemapBuild)();
};
void OptionsInputHooksSet(const OptionsInputHooks& hooks);

// Reads the eleven keys of a key group over cfg; a value outside
// 1..none-1 is stored as none (kKeyNone or kPadNone). 1 when the group exists.
int KeyGroupRead(TxtFile* txt, KeyConfig* cfg, const char* group, int32_t none);
// Writes the eleven keys into a file open for editing, when the group exists;
// 1 when the group and every key were written.
int KeyGroupWrite(TxtFile* txt, const KeyConfig* cfg, const char* group);
// Every slot 1-12 that is 0 takes value.
void KeyConfigFillEmpty(KeyConfig* cfg, int32_t value);
// Every slot 1-12 equal to value becomes 0.
void KeyConfigClearValue(KeyConfig* cfg, int32_t value);
