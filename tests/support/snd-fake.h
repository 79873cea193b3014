// A recording stand-in for Allegro's sound calls. It models the voice table
// the way the library behaves where it matters to the channels: voices are
// allocated and freed, a destroyed sample takes its voices with it, and a
// voice reports position -1 only when the test says it has finished. Every
// call on a voice that is not allocated is counted as a fault.
#pragma once
#include <string>
#include <vector>

#include "lib/snd-lib.h"

struct SndFakeVoice {
  bool used = false;
  const SAMPLE* sample = nullptr;
  bool playing = false;
  bool finished = false;
  int position = 0;
  int volume = 255;
  int pan = 128;
  int frequency = 1000;
  int playmode = 0;
};

class SndFake {
 public:
  // Installs itself as the sound backend until destroyed.
  explicit SndFake(int voiceCount = 512);
  ~SndFake();
  SndFake(const SndFake&) = delete;
  SndFake& operator=(const SndFake&) = delete;

  // What a named driver reports when detected; the autodetect id reports 0,
  // as the library may.
  int digiDetected = 64;
  int midiDetected = 0xFFFF;
  // No sound card: installing anything but (none, none) fails.
  bool noCard = false;
  // A card without a digital or a MIDI device: installing succeeds, and an
  // autodetected side ends on the null driver.
  bool noDigiDevice = false;
  bool noMidiDevice = false;
  // MIDI files load and free through the library's own reader (Allegro
  // initialised), so a test sees real songs; otherwise every load fails.
  bool realMidi = false;
  int liveMidis = 0;

  // The voice reaches the end of its sample.
  void Finish(int voice);
  // The mixer plays frames of a started voice: its position moves on,
  // wrapping in a looped voice, finishing at the end of one played once.
  // Takes the audio lock, so it may run beside a plug-in's thread.
  void Advance(int voice, int frames);
  // The driver's voice lock: offered or not, and when offered whether it
  // yields the sample's frames or nothing.
  bool voiceLockOffered = false;
  bool voiceLockFails = false;
  int voiceLocks = 0;  // lock_voice calls that yielded frames
  // Number of recorded calls whose text starts with prefix.
  int Count(const std::string& prefix) const;
  int CountExact(const std::string& call) const;
  int VoicesInUse() const;
  int LiveSamples() const { return liveSamples; }
  // An 8-bit mono sample of the given length, made through the backend.
  static SAMPLE* MakeSample(int length = 100, int freq = 11025);

  std::vector<SndFakeVoice> voices;
  std::vector<std::string> calls;
  int badVoiceCalls = 0;
  int liveSamples = 0;
  std::string config;
  int reservedDigi = -2, reservedMidi = -2;
  int masterDigi = -2, masterMidi = -2;
  int installedDigi = -2, installedMidi = -2;
  bool installed = false;
  const SAMPLE* lastPlayed = nullptr;
  int lastPlayedVolume = 0, lastPlayedPan = 0, lastPlayedFreq = 0, lastPlayedLoop = 0;

  static SndFake* current;
};

// Sound installed on the recording backend for a test's lifetime.
struct SndFakeInstalled {
  SndFakeInstalled();
  ~SndFakeInstalled();
  SndFake fake;
};
