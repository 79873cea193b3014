/*
 * Stands in for the sound library behind a table of functions, logging calls as text and keeping a
 * simulated voice table. The table's functions are free functions that find their state through
 * SndFake::current, so one fake can serve at a time. A test sets the public flags to choose
 * failures, drives the sound code, then reads the log, the voices and the counters. Nothing plays
 * by itself: voices move on when the test calls Advance or Finish. The fake has to outlive the
 * sound code's use of the backend.
 */
#include <gtest/gtest.h>
#include "support/snd-fake.h"

#include <allegro.h>

#include <cstdlib>
#include <cstring>
#include <string>

SndFake* SndFake::current = nullptr;

namespace {

// Valid between the fake's constructor and destructor; current is null outside that span.
SndFake& F() { return *SndFake::current; }

void Record(const std::string& text) { F().calls.push_back(text); }

// The voice, or null (and a counted fault) when it is not allocated.
SndFakeVoice* Voice(const char* op, int voice) {
  SndFake& f = F();
  // Logged before the range check, so a call on a bad voice number still shows in the log.
  Record(std::string(op) + " " + std::to_string(voice));
  if (voice < 0 || voice >= static_cast<int>(f.voices.size()) || !f.voices[voice].used) {
    ++f.badVoiceCalls;
    return nullptr;
  }
  return &f.voices[voice];
}

int DetectDigi(int driver) {
  Record("detect_digi " + std::to_string(driver));
  return driver == DIGI_AUTODETECT ? 0 : F().digiDetected;
}

int DetectMidi(int driver) {
  Record("detect_midi " + std::to_string(driver));
  return driver == MIDI_AUTODETECT ? 0 : F().midiDetected;
}

void ReserveVoices(int digi, int midi) {
  Record("reserve_voices");
  F().reservedDigi = digi;
  F().reservedMidi = midi;
}

// The length is given separately, so text need not end in a zero byte. Each call replaces the
// stored configuration.
void OverrideConfig(const char* text, int length) {
  Record("override_config");
  F().config.assign(text, static_cast<size_t>(length));
}

int InstallSound(int digi, int midi) {
  Record("install_sound " + std::to_string(digi) + " " + std::to_string(midi));
  // A refused install returns before the fields below change, so they keep the values of the last
  // one that worked.
  if (F().noCard && (digi != DIGI_NONE || midi != MIDI_NONE)) return -1;
  F().installed = true;
  F().installedDigi = digi;
  F().installedMidi = midi;
  return 0;
}

// Resets the voices but frees no samples, so liveSamples still counts those their owner has yet to
// destroy.
void RemoveSound() {
  Record("remove_sound");
  F().installed = false;
  for (SndFakeVoice& v : F().voices) v = SndFakeVoice{};
}

void SetVolume(int digi, int midi) {
  Record("set_volume " + std::to_string(digi) + " " + std::to_string(midi));
  // A negative volume leaves that side as it was, as Allegro's set_volume does.
  if (digi >= 0) F().masterDigi = digi;
  if (midi >= 0) F().masterMidi = midi;
}

SAMPLE* CreateSample(int bits, int stereo, int freq, int len) {
  auto* sample = static_cast<SAMPLE*>(std::calloc(1, sizeof(SAMPLE)));
  // The length is in frames: 100 frames of 16-bit stereo take 100 * 2 * 2 = 400 bytes.
  size_t bytes = static_cast<size_t>(len) * (bits == 16 ? 2 : 1) * (stereo ? 2 : 1);
  // The extra byte keeps the request above zero for an empty sample, as calloc may return null for
  // a size of 0.
  sample->data = std::calloc(bytes + 1, 1);
  sample->bits = bits;
  sample->stereo = stereo;
  sample->freq = freq;
  sample->len = static_cast<unsigned long>(len);
  sample->priority = 128;
  ++F().liveSamples;
  return sample;
}

void DestroySample(SAMPLE* sample) {
  Record("destroy_sample");
  // As the library does: voices playing the sample are dropped with it.
  for (SndFakeVoice& v : F().voices) {
    if (v.used && v.sample == sample) v = SndFakeVoice{};
  }
  // The voices had to be reset first, because LockVoice and Advance read through the sample
  // pointer a voice holds.
  std::free(sample->data);
  std::free(sample);
  --F().liveSamples;
}

// Takes no voice from the table: it keeps the arguments of the latest call for the test to read,
// and VoicesInUse does not change.
int PlaySample(const SAMPLE* sample, int vol, int pan, int freq, int loop) {
  Record("play_sample");
  SndFake& f = F();
  f.lastPlayed = sample;
  f.lastPlayedVolume = vol;
  f.lastPlayedPan = pan;
  f.lastPlayedFreq = freq;
  f.lastPlayedLoop = loop;
  return 0;
}

// Hands out the lowest free slot, so with 0 and 2 in use the next voice is 1. The slot goes back
// to its defaults first, and the sample's own frequency is not copied into it. A full table gives
// -1.
int AllocateVoice(const SAMPLE* sample) {
  Record("allocate_voice");
  std::vector<SndFakeVoice>& voices = F().voices;
  for (size_t i = 0; i < voices.size(); ++i) {
    if (!voices[i].used) {
      voices[i] = SndFakeVoice{};
      voices[i].used = true;
      voices[i].sample = sample;
      return static_cast<int>(i);
    }
  }
  return -1;
}

void DeallocateVoice(int voice) {
  if (SndFakeVoice* v = Voice("deallocate_voice", voice)) *v = SndFakeVoice{};
}

// Swaps the sample and rewinds, but keeps the voice's volume, pan, frequency and play mode.
void ReallocateVoice(int voice, const SAMPLE* sample) {
  if (SndFakeVoice* v = Voice("reallocate_voice", voice)) {
    v->sample = sample;
    v->playing = false;
    v->finished = false;
    v->position = 0;
  }
}

// Leaves the position alone, so a stopped voice goes on from where it was.
void VoiceStart(int voice) {
  if (SndFakeVoice* v = Voice("voice_start", voice)) {
    v->playing = true;
    v->finished = false;
  }
}

// Like some drivers, a stopped voice does not read as finished.
void VoiceStop(int voice) {
  if (SndFakeVoice* v = Voice("voice_stop", voice)) v->playing = false;
}

int VoiceGetPosition(int voice) {
  SndFakeVoice* v = Voice("voice_get_position", voice);
  // The condition groups as (!v || v->finished). Both cases read -1, but an unallocated voice also
  // raises badVoiceCalls.
  return !v || v->finished ? -1 : v->position;
}

// Does not clear finished: a voice that has ended still reports -1 until it is started again.
void VoiceSetPosition(int voice, int position) {
  if (SndFakeVoice* v = Voice("voice_set_position", voice)) v->position = position;
}

int VoiceGetVolume(int voice) {
  SndFakeVoice* v = Voice("voice_get_volume", voice);
  return v ? v->volume : -1;
}

void VoiceSetVolume(int voice, int volume) {
  if (SndFakeVoice* v = Voice("voice_set_volume", voice)) v->volume = volume;
}

int VoiceGetPan(int voice) {
  SndFakeVoice* v = Voice("voice_get_pan", voice);
  return v ? v->pan : -1;
}

void VoiceSetPan(int voice, int pan) {
  if (SndFakeVoice* v = Voice("voice_set_pan", voice)) v->pan = pan;
}

int VoiceGetFrequency(int voice) {
  SndFakeVoice* v = Voice("voice_get_frequency", voice);
  return v ? v->frequency : -1;
}

void VoiceSetFrequency(int voice, int frequency) {
  if (SndFakeVoice* v = Voice("voice_set_frequency", voice)) v->frequency = frequency;
}

void VoiceSetPlaymode(int voice, int mode) {
  if (SndFakeVoice* v = Voice("voice_set_playmode", voice)) v->playmode = mode;
}

// Not logged, so a test cannot count these queries.
int VoiceLockOffered() { return F().voiceLockOffered ? 1 : 0; }

// Start and end are frame numbers, and end may equal the sample's length. For 16-bit stereo, start
// 10 gives a pointer 40 bytes into the data. Refused locks return null and are not added to
// voiceLocks.
void* LockVoice(int voice, int start, int end) {
  SndFakeVoice* v = Voice("lock_voice", voice);
  if (!v || !v->sample || F().voiceLockFails || start < 0 || end < start) return nullptr;
  const SAMPLE* s = v->sample;
  // The cast keeps its value because the check above has already ruled out a negative end.
  if (static_cast<unsigned long>(end) > s->len) return nullptr;
  ++F().voiceLocks;
  const int frameBytes = (s->bits == 16 ? 2 : 1) * (s->stereo ? 2 : 1);
  return static_cast<char*>(s->data) + static_cast<size_t>(start) * frameBytes;
}

// Changes nothing in the voice; the lookup is made for its log entry and its fault count.
void UnlockVoice(int voice) { Voice("unlock_voice", voice); }

MIDI* LoadMidi(const char* path) {
  Record(std::string("load_midi ") + path);
  if (!F().realMidi) return nullptr;
  MIDI* midi = load_midi(path);
  if (midi) ++F().liveMidis;
  return midi;
}

void DestroyMidi(MIDI* midi) {
  Record("destroy_midi");
  // Null is logged but not counted, which matches LoadMidi raising liveMidis for successful loads
  // alone.
  if (!F().realMidi || !midi) return;
  destroy_midi(midi);
  --F().liveMidis;
}
int PlayMidi(MIDI*, int loop) {
  Record("play_midi " + std::to_string(loop));
  return 0;
}
int PlayLoopedMidi(MIDI*, int start, int end) {
  Record("play_looped_midi " + std::to_string(start) + " " + std::to_string(end));
  return 0;
}
void StopMidi() { Record("stop_midi"); }
// The logged names of pause, resume and seek begin with "midi_", unlike "play_midi" and
// "stop_midi"; prefixes given to Count must follow that.
void PauseMidi() { Record("midi_pause"); }
void ResumeMidi() { Record("midi_resume"); }
int SeekMidi(int target) {
  Record("midi_seek " + std::to_string(target));
  return 0;
}

// Autodetection finds the card's device for a side unless the test says the
// card has none there; then it ends on the null driver, as Allegro's does.
SndDriverInfo DriversInUse() {
  Record("drivers_in_use");
  const SndFake& f = F();
  SndDriverInfo info{0, 0, "fake digital", "fake MIDI"};
  if (f.installedDigi == DIGI_NONE || (f.installedDigi == DIGI_AUTODETECT && f.noDigiDevice)) info.digiNull = 1;
  if (f.installedMidi == MIDI_NONE || (f.installedMidi == MIDI_AUTODETECT && f.noMidiDevice)) info.midiNull = 1;
  if (info.digiNull) info.digiName = "No sound";
  if (info.midiNull) info.midiName = "No MIDI";
  return info;
}

// Designated initialisers must keep the order in which SndBackend declares its members. The table
// is static because the backend is set by its address.
const SndBackend kFakeBackend = {
    .detectDigi = DetectDigi,
    .detectMidi = DetectMidi,
    .reserveVoices = ReserveVoices,
    .overrideConfig = OverrideConfig,
    .installSound = InstallSound,
    .removeSound = RemoveSound,
    .setVolume = SetVolume,
    .createSample = CreateSample,
    .destroySample = DestroySample,
    .playSample = PlaySample,
    .allocateVoice = AllocateVoice,
    .deallocateVoice = DeallocateVoice,
    .reallocateVoice = ReallocateVoice,
    .voiceStart = VoiceStart,
    .voiceStop = VoiceStop,
    .voiceGetPosition = VoiceGetPosition,
    .voiceSetPosition = VoiceSetPosition,
    .voiceGetVolume = VoiceGetVolume,
    .voiceSetVolume = VoiceSetVolume,
    .voiceGetPan = VoiceGetPan,
    .voiceSetPan = VoiceSetPan,
    .voiceGetFrequency = VoiceGetFrequency,
    .voiceSetFrequency = VoiceSetFrequency,
    .voiceSetPlaymode = VoiceSetPlaymode,
    .voiceLockOffered = VoiceLockOffered,
    .lockVoice = LockVoice,
    .unlockVoice = UnlockVoice,
    .loadMidi = LoadMidi,
    .destroyMidi = DestroyMidi,
    .playMidi = PlayMidi,
    .playLoopedMidi = PlayLoopedMidi,
    .stopMidi = StopMidi,
    .pauseMidi = PauseMidi,
    .resumeMidi = ResumeMidi,
    .seekMidi = SeekMidi,
    .driversInUse = DriversInUse,
};

}  // namespace

SndFake::SndFake(int voiceCount) : voices(static_cast<size_t>(voiceCount)) {
  // Set before the backend, so that a call arriving through the table finds its fake.
  current = this;
  SndBackendSet(&kFakeBackend);
}

SndFake::~SndFake() {
  // Removal comes first, while the table and current still point here, so that backend calls made
  // by it reach this object.
  SndRemove();
  SndBackendSet(nullptr);
  current = nullptr;
}

// The position stays as it is, yet VoiceGetPosition now gives -1. Numbers outside the table are
// ignored.
void SndFake::Finish(int voice) {
  if (voice >= 0 && voice < static_cast<int>(voices.size())) {
    voices[voice].finished = true;
    voices[voice].playing = false;
  }
}

void SndFake::Advance(int voice, int frames) {
  SndAudioGuard lock;
  if (voice < 0 || voice >= static_cast<int>(voices.size())) return;
  SndFakeVoice& v = voices[voice];
  // An empty sample has to stop here, since the loop below takes the position modulo the length.
  if (!v.used || !v.playing || !v.sample || v.sample->len == 0) return;
  const auto len = static_cast<long>(v.sample->len);
  long position = v.position + static_cast<long>(frames);
  // With 100 frames, position 90 and 30 more played, a looped voice lands on 120 % 100 = 20, while
  // one played once stops at 100 and finishes.
  if (v.playmode == kSndPlayLoop) {
    v.position = static_cast<int>(position % len);
  } else if (position >= len) {
    v.position = static_cast<int>(len);
    Finish(voice);
  } else {
    v.position = static_cast<int>(position);
  }
}

// Matches prefixes, so "voice_start 1" also counts "voice_start 12"; CountExact tells voice
// numbers apart.
int SndFake::Count(const std::string& prefix) const {
  int n = 0;
  for (const std::string& c : calls) n += c.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
  return n;
}

int SndFake::CountExact(const std::string& call) const {
  int n = 0;
  for (const std::string& c : calls) n += c == call ? 1 : 0;
  return n;
}

int SndFake::VoicesInUse() const {
  int n = 0;
  for (const SndFakeVoice& v : voices) n += v.used ? 1 : 0;
  return n;
}

SAMPLE* SndFake::MakeSample(int length, int freq) { return SndBackendGet()->createSample(8, 0, freq, length); }

// The fake member is built before this body runs, so the install already goes to the recording
// backend.
SndFakeInstalled::SndFakeInstalled() {
  EXPECT_EQ(SndInstall(-1, -1, 0), 1);
  SndSetEnabled(1);
}

// The fake member is destroyed after this body, and its destructor calls SndRemove a second time.
SndFakeInstalled::~SndFakeInstalled() { SndRemove(); }
