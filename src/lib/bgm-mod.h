// The module player of this platform: libxmp renders each loaded module
// (MOD, S3M, XM) into 16-bit unsigned stereo blocks, which a pump thread
// hands to an audio stream, so loads on the game thread cannot starve it.
// The control calls and the pump share one mutex; the pump takes the audio
// lock (snd-lib.h) only to copy a rendered block into the stream.
#pragma once
#include "lib/bgm.h"

constexpr int kBgmModRate = 44100;
constexpr int kBgmModBlockFrames = 2048;
// The voices given to a module when the configuration asks for none.
constexpr int kBgmModDefaultVoices = 64;

const BgmModPlayer* BgmModPlayerXmp();

// Where the pump's blocks go: Allegro's audio stream in the program, a
// capture in tests. A block holds kBgmModBlockFrames frames.
struct BgmModOutput {
  void* (*open)(int frames, int rate);  // the stream, or null: nothing plays
  void* (*buffer)(void* stream);        // the block due now, or null
  void (*release)(void* stream);        // the filled block goes out
  void (*pause)(void* stream, int paused);
  void (*close)(void* stream);
};
// Null restores Allegro's audio stream. Set while no module plays.
void BgmModOutputSet(const BgmModOutput* output);

// 1 while a module plays (paused included); 0 when none does or a module
// played once has reached its end.
int BgmModXmpIsPlaying();
