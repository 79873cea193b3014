// Music: one record per playing music (the main music, the stage's) and a
// music setting read from a definition file; the front end that opens a file
// by name, plays, pauses, resumes, sets the volume, services the music once a
// frame and stops it; and one small wrapper per operation and source (MIDI
// through the sound library, modules through the module player, plug-ins,
// CD tracks), each doing nothing while its source is not initialised.
//
// The module player, the plug-in host and the CD device are reached through
// tables of entry points, so the program uses the real ones and the tests
// record the calls on fakes.
#pragma once
#include <atomic>
#include <cstdint>

struct MIDI;
struct TxtFile;

struct MusicState {
  int32_t kind;  // 0 none, 1 MIDI, 2 module, 3 plug-in, 4 CD track
  MIDI* midi;
  void* module;
  int32_t cdTrack;  // 0: a random audio track
  int32_t paused;      // by BgmPause
  int32_t autoPaused;  // because the window lost the focus
  int32_t volOffset;  // kept when the music is stopped or replaced
  int32_t playing;
  int32_t loop;
  char fileName[512];
};

struct BgmDef {
  char fileName[512];
  int32_t loop;
};

constexpr int32_t kBgmNone = 0, kBgmMidi = 1, kBgmModule = 2, kBgmPlugin = 3, kBgmCd = 4;

// The configuration settings the front end follows (defaults as in the
// configuration file). Whether sound is on at all is the sound library's
// "sound" setting (SndGameConfig).
struct BgmConfig {
  int32_t noMusic = 0;  // the command line's nomusic
  int32_t playMidi = 1, playMod = 1, playMp3 = 1, playCda = 1;
  int32_t modVoices = 0;
  char cdaDevice[32] = {};  // empty: the default drive
  int32_t midiVolume = 0;   // BgmVolumeSet of a MIDI music changes it here
  int32_t mp3Volume = 175;
  int32_t modVolume = 175;
  int32_t cdaVolume = -1;  // -1: the CD volume is left alone
  int32_t masterWavVolume = 200;
  int32_t pauseOnDefocus = 0;  // "pausebgmondefocus"
  // The window's focus as the display-switch callbacks keep it; null counts
  // as always in focus.
  const std::atomic<int32_t>* windowActive = nullptr;
  // The game tick the CD poll follows; null counts as 0.
  const int32_t* gameTick = nullptr;
};
void BgmConfigSet(const BgmConfig& config);
BgmConfig BgmConfigGet();

// Front end. Every operation does nothing (successfully) while sound is off.
// Messages go into the library error text.

// File name from key (one word), loop flag from key + ".loop" (default 1);
// 0 when the key is missing.
int BgmDefRead(TxtFile* txt, const char* key, BgmDef* out);
// Releases the music, then opens name by its extension: 1, also when the
// source is switched off or the file does not load (then nothing plays);
// 0 with "Music file not supported: %s" for an unknown extension. An empty
// name is silence.
int BgmOpen(MusicState* music, const char* name, int32_t loop);
void BgmPlay(MusicState* music);
// Plays name with the volume offset unless the same looped name already
// plays looped; an empty name stops the music. 0 with "Error loading BGM: %s"
// after BgmOpen's message.
int BgmFilePlay(MusicState* music, const char* name, int32_t loop, int32_t volOffset);
// Releases the music by kind and clears the record, keeping volOffset.
void BgmStop(MusicState* music);
// The main music (menus and storyboards), held by the game; the storyboards'
// music callbacks. Without a main music they do nothing.
void BgmMainSet(MusicState* music);
int BgmMainFilePlay(const char* name, int32_t loop);
void BgmMainStop();
void BgmPause(MusicState* music);
void BgmResume(MusicState* music);
int BgmIsPaused(const MusicState* music);
int32_t BgmVolumeGet(const MusicState* music);
void BgmVolumeSet(MusicState* music, int32_t volume);
// Once a frame: focus pausing, then BgmPoll.
void BgmTick(MusicState* music);
// The CD poll every sixth tick; the plug-in's service and its fade while paused.
void BgmPoll(MusicState* music);

// Plug-in wrappers.
int BgmPluginInit();
void BgmPluginShutdown();
int BgmPluginPlay(const char* file, int32_t loop);  // 0 when no plug-in plays it
void BgmPluginStop();
int BgmPluginPoll();  // -1 when not initialised
void BgmPluginVolumeSet(int32_t volume);
int32_t BgmPluginVolumeGet();  // the volume last set; 0 when not initialised
void BgmPluginPause();
void BgmPluginResume();

// Module wrappers. The player is installed by the first BgmModInit and
// removed by BgmModShutdown once no loaded module is left.
int32_t BgmModInit(int32_t voices);  // voices got; 0 none
void BgmModShutdown();
void* BgmModLoad(const char* path);  // null on failure
void BgmModFree(void* module);
void BgmModPlay(void* module, int32_t loop);
void BgmModStop();
void BgmModPause();
void BgmModResume();
void BgmModVolumeSet(int32_t volume);
int32_t BgmModVolumeGet();

// CD wrappers.
void BgmCdOpen(const char* drive);  // null or empty: the default drive
void BgmCdClose();
// 0 when the device is closed, a started track still plays, the track is no
// audio track or the play fails.
int BgmCdPlay(int32_t track, int32_t loop);
void BgmCdStop();
void BgmCdPause();
void BgmCdResume();
void BgmCdPoll();  // a looped track that completed plays again
int BgmCdIsPlaying();
int BgmCdIsPaused();
int BgmCdTrackIsAudio(int32_t track);  // 1, 0, or -1 (closed or failed)
int BgmCdTrackRange(int32_t* first, int32_t* last);  // 0, or -1
int32_t BgmCdCurrentTrack();
void BgmCdVolumeSet(int32_t volume);
int32_t BgmCdVolumeGet();
void BgmCdDoorOpen();
void BgmCdDoorClose();

// The module player: install with a number of voices (reporting how many it
// got), load a file into a handle, play one handle once or looped, stop,
// pause, resume, volume 0..255 (reading gives the last value set), destroy a
// handle, remove.
struct BgmModPlayer {
  int (*install)(int voices);
  void (*remove)();
  void* (*load)(const char* path);
  void (*destroy)(void* module);
  void (*play)(void* module, int loop);
  void (*stop)();
  void (*pause)();
  void (*resume)();
  void (*volumeSet)(int volume);
  int (*volumeGet)();
};
// Null restores the program's player (bgm-mod.h).
void BgmModPlayerSet(const BgmModPlayer* player);

// The plug-in host's entry points the wrappers call.
struct BgmPluginHost {
  int (*init)();
  void (*shutdown)();
  int (*findForFile)(const char* name);  // -1: no plug-in lists the extension
  int (*play)(const char* file, int loop);
  void (*stop)();
  int (*poll)();
  void (*volumeSet)(int volume);
  int (*volumeGet)();
  void (*pause)();
  void (*resume)();
};
// Null restores the program's host (plugin-host.h).
void BgmPluginHostSet(const BgmPluginHost* host);

// The CD device's entry points the wrappers call (results as in cd-audio.h).
struct BgmCdDevice {
  int (*open)(const char* drive);
  void (*close)();
  int (*playOnce)(int track);
  int (*playLooped)(int track);
  int (*stop)();
  void (*pause)();
  void (*resume)();
  int (*isPlaying)();
  int (*isPaused)();
  int (*trackRange)(int* first, int* last);
  int (*trackIsAudio)(int track);
  int (*currentTrack)();
  void (*volumeGet)(int* left, int* right);
  void (*volumeSet)(int left, int right);
  int (*doorOpen)();
  int (*doorClose)();
  // The status poll every sixth tick; null: none.
  void (*poll)();
};
// Null restores the program's device (cd-audio.h).
void BgmCdDeviceSet(const BgmCdDevice* device);
