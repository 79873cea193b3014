// Sound: 256 numbered channels over Allegro's mixer voices, owned by keys;
// sound archives (WAVE files keyed by group and number) and the WAVE reader;
// master volumes; MIDI playback; and the game's volume and pan rules.
//
// Every Allegro sound call goes through one SndBackend, so the program uses
// the library while the tests record the calls on a fake.
#pragma once
#include <cstdint>

struct SAMPLE;
struct MIDI;
struct SlotArray;
struct TxtFile;
struct VFile;

constexpr int32_t kSndChannelCount = 256;
// Owner keys of player channels start here, clear of the "none" keys 0 and -1.
constexpr int32_t kSndPlayerKeyBase = 1000;
// The rate of a WAVE file that gives none (or 0).
constexpr int32_t kSndDefaultRate = 22050;

// The drivers sound runs on after an install. Allegro's autodetection ends
// on its null driver (no sound, or no MIDI) when it finds no device.
struct SndDriverInfo {
  int32_t digiNull;  // 1: the digital side has the null driver
  int32_t midiNull;
  const char* digiName;
  const char* midiName;
};

// The Allegro calls the module makes, with Allegro's own arguments, results
// and conventions (install_sound: 0 ok; voices: -1 none).
struct SndBackend {
  int (*detectDigi)(int driver);
  int (*detectMidi)(int driver);
  void (*reserveVoices)(int digiVoices, int midiVoices);
  void (*overrideConfig)(const char* text, int length);
  int (*installSound)(int digi, int midi);
  void (*removeSound)();
  void (*setVolume)(int digi, int midi);

  SAMPLE* (*createSample)(int bits, int stereo, int freq, int len);
  void (*destroySample)(SAMPLE* sample);
  int (*playSample)(const SAMPLE* sample, int vol, int pan, int freq, int loop);

  int (*allocateVoice)(const SAMPLE* sample);
  void (*deallocateVoice)(int voice);
  void (*reallocateVoice)(int voice, const SAMPLE* sample);
  void (*voiceStart)(int voice);
  void (*voiceStop)(int voice);
  int (*voiceGetPosition)(int voice);
  void (*voiceSetPosition)(int voice, int position);
  int (*voiceGetVolume)(int voice);
  void (*voiceSetVolume)(int voice, int volume);
  int (*voiceGetPan)(int voice);
  void (*voiceSetPan)(int voice, int pan);
  int (*voiceGetFrequency)(int voice);
  void (*voiceSetFrequency)(int voice, int frequency);
  void (*voiceSetPlaymode)(int voice, int mode);
  // The driver's lock on a range of frames of a voice's sample: drivers that
  // keep the sample in a buffer of their own hand out a pointer to the first
  // frame of the range. 0 from voiceLockOffered: write the sample's data.
  int (*voiceLockOffered)();
  void* (*lockVoice)(int voice, int start, int end);
  void (*unlockVoice)(int voice);

  MIDI* (*loadMidi)(const char* path);
  void (*destroyMidi)(MIDI* midi);
  int (*playMidi)(MIDI* midi, int loop);
  int (*playLoopedMidi)(MIDI* midi, int loopStart, int loopEnd);
  void (*stopMidi)();
  void (*pauseMidi)();
  void (*resumeMidi)();
  int (*seekMidi)(int target);
  // The drivers installed (Allegro's digi_driver and midi_driver); null:
  // the drivers asked for, never the null ones.
  SndDriverInfo (*driversInUse)();
};

// Allegro's play modes as the backend receives them.
constexpr int kSndPlayOnce = 0, kSndPlayLoop = 1;

const SndBackend* SndBackendAllegro();

// The audio lock: one lock around the voice calls of every thread that makes
// them (the channels, the music output stream on a plug-in's decoding thread,
// the module player's pump). Held only for the calls and the copies into a
// voice's sample, never while decoding. It may be taken again by its holder.
// Lock order: the channel table's lock, then the audio lock.
void SndAudioLock();
void SndAudioUnlock();
class SndAudioGuard {
 public:
  SndAudioGuard() { SndAudioLock(); }
  ~SndAudioGuard() { SndAudioUnlock(); }
  SndAudioGuard(const SndAudioGuard&) = delete;
  SndAudioGuard& operator=(const SndAudioGuard&) = delete;
};
// Null restores the Allegro backend. Set before sound is installed and
// before any archive is read.
void SndBackendSet(const SndBackend* backend);
const SndBackend* SndBackendGet();

// One channel of the table.
struct SndChannel {
  int32_t ownerKey;  // 0 or -1: none
  int32_t voice;     // -1: none
  int32_t reserved;
  SAMPLE* sample;    // the sample bound to the voice, so freeing it can release the voice
  int32_t stopped;   // stopped by the game: counts as finished whatever the driver says
};

// A loaded sound archive: Allegro sample pointers keyed (group, number).
struct SndArchive {
  SlotArray* samples;
};

// Configuration settings the game-level functions follow. The defaults are
// those of the configuration file.
struct SndGameConfig {
  int32_t soundOn = 1;        // the "sound" setting: sound effects on
  int32_t wavVolume = 175;    // added to every halved effect volume
  int32_t stereoEffects = 1;  // pan effects by screen position
  int32_t panningWidth = 160;
  int32_t optWavVolume = 50;  // the options' WavVolume and MidiVolume, 50 = unscaled
  int32_t optMidiVolume = 50;
};
void SndGameConfigSet(const SndGameConfig& config);
SndGameConfig SndGameConfigGet();

// Installation and state.
// The DIGMID patch set (bgm-patches.h) that SndInstall names to the library
// as "patches"; null or empty: the library searches its own places. 0 for a
// path holding a control character.
int SndPatchSetName(const char* path);
// Driver ids are those of the configuration; they are mapped to this
// platform's drivers here. 1 ok; 0 failed with library error code 2.
int SndInstall(int32_t digiId, int32_t midiId, int32_t voiceLimit);
// The drivers in use while installed; both null, named "none", when not.
SndDriverInfo SndDriversInUse();
// Harmless when not installed or called twice.
void SndRemove();
int SndIsInstalled();
// 1 takes effect only while installed.
void SndSetEnabled(int32_t state);
int32_t SndIsEnabled();
void SndSetBufferedRead(int32_t flag);
int32_t SndGetBufferedRead();
void SndSetReverseStereo(int32_t flag);
// Device names of the configuration to driver ids; -2 for an unknown name.
int32_t SndWavDeviceParse(const char* name);
int32_t SndMidiDeviceParse(const char* name);
// -1 leaves a side unchanged; other values are clamped to 0..255.
void SndMasterVolumeSetRaw(int32_t digi, int32_t midi);
// Scaled by the options' WavVolume / MidiVolume over 50; only with sound on.
void SndMasterVolumeSet(int32_t digi, int32_t midi);
void SndMasterVolumeGet(int32_t* digi, int32_t* midi);

// Archives and samples. Reading touches no channel, so it may run on the
// pre-loading worker.
SndArchive* SndArchiveLoad(const char* path);
SndArchive* SndArchiveRead(VFile* stream);
// Leaves the stream where it started.
SAMPLE* SndWavRead(VFile* stream);
SndArchive* SndArchiveCreate(int32_t capacity);
int SndArchiveAdd(SndArchive* archive, SAMPLE* sample, int32_t group, int32_t number);
SAMPLE* SndArchiveGet(SndArchive* archive, int32_t group, int32_t number);
// Releases every channel playing one of its samples first. Null is ignored.
void SndArchiveFree(SndArchive* archive);

// Channels: everything does nothing (and returns -1 or 0) unless sound is
// usable, and ignores a channel outside 0..255.
int32_t SndChannelLoad(int32_t channel, SndArchive* archive, int32_t group, int32_t number);
int32_t SndChannelPrepare(int32_t key, SndArchive* archive, int32_t group, int32_t number);
int32_t SndChannelPlay(int32_t key, SndArchive* archive, int32_t group, int32_t number, int32_t volume);
int32_t SndChannelPlayAt(int32_t channel, SndArchive* archive, int32_t group, int32_t number, int32_t volume);
void SndChannelStart(int32_t channel);
void SndChannelStop(int32_t channel);
void SndStopAll();
void SndChannelSetVolume(int32_t channel, int32_t volume);
int32_t SndChannelGetVolume(int32_t channel);
void SndChannelSetFreq(int32_t channel, int32_t hz);
int32_t SndChannelGetFreq(int32_t channel);
void SndChannelSetPan(int32_t channel, int32_t pan);  // -127..127
int32_t SndChannelGetPan(int32_t channel);
void SndChannelSetLoop(int32_t channel, int32_t loop);
int SndChannelReserve(int32_t channel);
int32_t SndChannelReserveAny();
void SndChannelUnreserve(int32_t channel);
void SndChannelUnreserveAll();
int32_t SndChannelKey(int32_t channel);
int32_t SndChannelVoice(int32_t channel);
int SndChannelIsPlaying(int32_t channel);
int SndChannelIsFree(int32_t channel);
int32_t SndChannelFindFree();
void SndKeyStart(int32_t key);
void SndStopKey(int32_t key);
// 1 playing, 0 not (or key -1, or no channel), -1 sound not usable.
int SndKeyIsPlaying(int32_t key);
int32_t SndKeyFindChannel(int32_t key);
// Allegro's own voice handling: fire and forget. Pan 0..255, frequency in
// Allegro's units (1000 = the sample's own).
int32_t SndPlaySimple(SndArchive* archive, int32_t group, int32_t number, int32_t volume);
int32_t SndPlaySimpleLooped(SndArchive* archive, int32_t group, int32_t number, int32_t volume);
int32_t SndPlaySimpleEx(SndArchive* archive, int32_t group, int32_t number, int32_t volume, int32_t pan,
                        int32_t frequency);

// MIDI. Load and free always work; the rest only while sound is usable
// (play and seek then return -1).
MIDI* MidiLoad(const char* path);
void MidiFree(MIDI* midi);
int MidiPlay(MIDI* midi);
int MidiPlayLooped(MIDI* midi, int32_t loopStart, int32_t loopEnd);
void MidiStop();
void MidiPause();
void MidiResume();
int MidiSeek(int32_t target);

// Game level: these also need the "sound" setting on and an archive.
// Group -1 plays nothing. Results: the channel, or -1.
int32_t SndPlay(int32_t group, int32_t number, int32_t volume, SndArchive* archive);
int32_t SndPlayKeyed(int32_t key, SndArchive* archive, int32_t group, int32_t number, int32_t volume);
int32_t SndPlayAtX(int32_t key, int32_t x, SndArchive* archive, int32_t group, int32_t number, int32_t volume);
int32_t SndPanFromX(int32_t x);
float SndHalve(float value);
int32_t SndVolumeIdentity(int32_t volume);
// Key of a player's channel (0..31); channel -1 gives -1 (no channel of its own).
int32_t SndPlayerKey(int32_t playerSlot, int32_t channel, int32_t playerSlotCount);
// Reads "group,number" from a key of the current group. A group alone gives
// number 0; an absent key gives group -1, number 0. Returns the values read.
int SndRefRead(TxtFile* txt, const char* key, int32_t* group, int32_t* number);
