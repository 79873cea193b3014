// Music records: one playing music (the main music, the stage's) and a music
// setting read from a definition file. The front end that plays them comes
// with the music module.
#pragma once
#include <cstdint>

struct MIDI;

struct MusicState {
  int32_t kind;  // 0 none, 1 MIDI, 2 module, 3 plug-in, 4 CD track
  MIDI* midi;
  void* module;
  int32_t cdTrack;
  int32_t paused;
  int32_t autoPaused;
  int32_t volOffset;  // kept when the music is stopped or replaced
  int32_t playing;
  int32_t loop;
  char fileName[512];
};

struct BgmDef {
  char fileName[512];
  int32_t loop;
};
