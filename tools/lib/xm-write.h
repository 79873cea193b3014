// Extended module (XM) writer: the module's header and order, its packed
// patterns, and instruments of one sample each (delta-coded, 8 or 16 bits,
// with an optional forward loop); and the song builder that turns a song
// source into a module whose instruments are synthesised from sound
// descriptions.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "score-text.h"
#include "tool-io.h"

struct XmSample {
  std::string name;
  bool bits16 = true;
  std::vector<int32_t> frames;  // signed: -128..127, or -32768..32767 with bits16
  uint32_t loopStart = 0;       // in frames
  uint32_t loopLength = 0;      // in frames; 0: no loop
  uint8_t volume = 64;          // 0..64
  int8_t finetune = 0;          // 1/128 semitone
  uint8_t pan = 128;
  int8_t relativeNote = 0;      // semitones from C-4 played at 8363 Hz
};

struct XmInstrument {
  std::string name;
  XmSample sample;
};

struct XmCell {
  uint8_t note = 0;        // 1..96 (C-0 to B-7), kXmNoteOff, 0 none
  uint8_t instrument = 0;  // 1.., 0 none
  uint8_t volume = 0;      // the volume column: 0x10 + 0..64 sets the volume, 0 none
  uint8_t effect = 0;
  uint8_t param = 0;
};

constexpr uint8_t kXmNoteOff = 97;
// The note that plays a sample at the rate it was made at (with the tuning
// XmTune gives for the middle C).
constexpr uint8_t kXmNoteC4 = 49;

struct XmPattern {
  int32_t rows = 64;
  std::vector<XmCell> cells;  // row by row, `channels` cells a row
};

struct XmModule {
  std::string name;  // up to 20 characters
  int32_t channels = 2;
  int32_t speed = 6;  // ticks per row
  int32_t bpm = 125;  // a tick lasts 2.5 / bpm seconds
  std::vector<uint8_t> order;
  std::vector<XmPattern> patterns;
  std::vector<XmInstrument> instruments;
};

// Version 1.04, linear frequencies, the restart position at the start.
ToolBytes XmEncode(const XmModule& module);
// The relative note and finetune that make a sound made at `rate` samples a
// second, whose pitch is pitchHz, sound at its note: false when that lies
// beyond the module's tuning range.
bool XmTune(int32_t rate, double pitchHz, int8_t* relativeNote, int8_t* finetune);
// Speed and BPM so that a row lasts 60 / (tempo x steps) seconds; false
// when no speed of 1 to 31 gives a whole BPM of 32 to 255.
bool XmTiming(int32_t tempo, int32_t steps, int32_t* speed, int32_t* bpm);

// Gives the text of the sound description a drum or instrument line names.
using XmSynthReader = std::function<bool(const std::string& name, std::string* text)>;
// The module of a song source (see tools/packer/pack-xm.cpp); false with a
// message naming the line for what a module cannot hold or a description
// that does not synthesise.
bool XmSongBuild(const Score& score, const XmSynthReader& readSynth, XmModule* out, std::string* error);
