/*
 * Plays background music for each MusicState through one of four backends: a plug-in, MIDI, the
 * module player or the audio CD. BgmFilePlay is the usual way in: BgmOpen releases the old music,
 * picks a backend and records it in music->kind, then BgmPlay starts it. Stop, pause and volume
 * calls branch on that kind. The wrappers below guard the plug-in, module and CD function tables
 * with init flags shared by all music objects; before a successful init or open they do nothing or
 * return a fallback. BgmTick has to be called regularly, as it handles focus pausing and polling.
 */
#include "lib/bgm.h"

#include <charconv>
#include <cstring>
#include <string>

#include "lib/bgm-mod.h"
#include "lib/cd-audio.h"
#include "lib/log.h"
#include "lib/plugin-host.h"
#include "lib/snd-lib.h"
#include "lib/txt-parse.h"
#include "lib/util.h"

namespace {

// ---------------------------------------------------------------------------
// Sources and settings. Game thread only.

const BgmPluginHost kPluginHost = {
    .init = PluginHostInit,
    .shutdown = PluginHostShutdown,
    .findForFile = PluginFindForFile,
    .play = PluginPlay,
    .stop = PluginStop,
    .poll = PluginPoll,
    .volumeSet = PluginVolumeSet,
    .volumeGet = PluginVolumeGet,
    .pause = PluginPause,
    .resume = PluginResume,
};

const BgmCdDevice kCdDevice = {
    .open = CdAudioOpen,
    .close = CdAudioClose,
    .playOnce = CdAudioPlayOnce,
    .playLooped = CdAudioPlayLooped,
    .stop = CdAudioStop,
    .pause = CdAudioPause,
    .resume = CdAudioResume,
    .isPlaying = CdAudioIsPlaying,
    .isPaused = CdAudioIsPaused,
    .trackRange = CdAudioTrackRange,
    .trackIsAudio = CdAudioTrackIsAudio,
    .currentTrack = CdAudioCurrentTrack,
    .volumeGet = CdAudioVolumeGet,
    .volumeSet = CdAudioVolumeSet,
    .doorOpen = CdAudioDoorOpen,
    .doorClose = CdAudioDoorClose,
    .poll = CdAudioPoll,
};

const BgmModPlayer* gModPlayer = nullptr;
const BgmPluginHost* gPluginHost = nullptr;
const BgmCdDevice* gCdDevice = nullptr;

// The table is looked up at each call, so a replacement takes effect at once, but the init flags
// below keep their values across a swap.
const BgmModPlayer& Mod() { return gModPlayer ? *gModPlayer : *BgmModPlayerXmp(); }
const BgmPluginHost& Host() { return gPluginHost ? *gPluginHost : kPluginHost; }
const BgmCdDevice& Cd() { return gCdDevice ? *gCdDevice : kCdDevice; }

BgmConfig gConfig;
MusicState* gMain = nullptr;

int32_t gPluginInit = 0;
int32_t gPluginPaused = 0;

int32_t gModInit = 0;
int32_t gModVoices = 0;
int32_t gModHandles = 0;  // loaded and not yet freed: the player stays while any is left

int32_t gCdOpen = 0;
int32_t gCdTrack = 0;  // the track started, 0 none
int32_t gCdLoop = 0;
int32_t gCdPaused = 0;

// An audio CD has at most 99 tracks.
constexpr int32_t kCdTrackMax = 99;

bool SoundOn() { return SndGameConfigGet().soundOn != 0; }
// Gates only the opening of music. Play, pause and volume calls ask SoundOn alone, so music
// already open still answers them after noMusic is set.
bool MusicOn() { return SoundOn() && !gConfig.noMusic; }

int32_t Clamp(int64_t value, int32_t low, int32_t high) {
  return value < low ? low : (value > high ? high : static_cast<int32_t>(value));
}

// A volume offset counts half towards plug-in and module volumes.
int32_t OffsetVolume(int32_t offset, int32_t base) {
  // Offset 40 on base 200 gives 20 + 200 = 220. The sum is made in 64 bits, so it cannot overflow
  // before it is clamped.
  return UtilClampInt(static_cast<int64_t>(UtilFloatToInt(SndHalve(static_cast<float>(offset)))) + base);
}

// The track number a CD name starts with, -1 without one. Storyboards pass
// their folder too, so only the base name counts.
int32_t CdTrackOfName(const char* name) {
  const char* base = PathBaseName(name);
  int32_t track = -1;
  // Parsing stops at the first character that is no digit: "07.cda" gives 7, "track07" gives -1. A
  // number too large for int32_t also gives -1.
  const auto [end, error] = std::from_chars(base, base + std::strlen(base), track);
  return error == std::errc() ? track : -1;
}

int32_t SourceOf(const char* name) {
  // Plug-ins are asked first, so one that claims a file type takes it from the built-in MIDI,
  // module or CD playback.
  if (Host().findForFile(name) >= 0) return kBgmPlugin;
  switch (UtilFileType(name)) {
    case 5: return kBgmPlugin;  // mp3 always needs a plug-in
    case 6: return kBgmMidi;
    case 7: return kBgmModule;
    case 8: return kBgmCd;
    default: return kBgmNone;
  }
}

void OpenPlugin(MusicState* music, const char* name) {
  if (!gConfig.playMp3) return;
  // Set before the start, so the plug-in does not begin at the level of the previous music.
  BgmPluginVolumeSet(OffsetVolume(music->volOffset, gConfig.mp3Volume));
  // A plug-in starts here, not in BgmPlay. Until BgmPluginInit has succeeded this returns 0 and
  // the kind stays kBgmNone.
  if (BgmPluginPlay(name, music->loop)) music->kind = kBgmPlugin;
}

void OpenMidi(MusicState* music, const char* name) {
  if (!gConfig.playMidi) return;
  music->midi = MidiLoad(name);
  if (music->midi) music->kind = kBgmMidi;
}

void OpenModule(MusicState* music, const char* name) {
  if (!gConfig.playMod) return;
  // Must come before BgmModLoad, which refuses without an installed player. When another music has
  // already installed it, this only returns the voice count in use.
  if (BgmModInit(gConfig.modVoices) <= 0) {
    LogWrite("Warning: could not allocate mod voices\n");
    return;
  }
  music->module = BgmModLoad(name);
  if (!music->module) return;
  music->kind = kBgmModule;
  BgmModVolumeSet(OffsetVolume(music->volOffset, gConfig.modVolume));
}

void OpenCd(MusicState* music, const char* name) {
  if (!gConfig.playCda) return;
  // A failed open is not reported here: the track is still recorded, and BgmCdPlay later refuses
  // because the drive is not open.
  BgmCdOpen(gConfig.cdaDevice[0] ? gConfig.cdaDevice : nullptr);
  const int32_t track = CdTrackOfName(name);
  if (track < 0) return;
  // -1 leaves the drive's volume as it is. Unlike for plug-ins and modules, the offset counts in
  // full.
  if (gConfig.cdaVolume != -1) BgmCdVolumeSet(UtilClampInt(static_cast<int64_t>(gConfig.cdaVolume) + music->volOffset));
  music->cdTrack = track;
  music->kind = kBgmCd;
}

// Track 0 asks for a random audio track of the disc; with a single one that
// track, with none track 0 itself, which no play accepts.
int32_t CdTrackChoice(int32_t track) {
  int32_t first = 0, last = 0;
  if (track != 0 || BgmCdTrackRange(&first, &last) != 0) return track;
  int32_t audio[kCdTrackMax];
  int32_t count = 0;
  // The bound on count keeps the array from overflowing whatever range the drive reports. For
  // tracks 1 to 5 with track 1 holding data, the list is 2, 3, 4, 5, and a random 6 picks index 6
  // % 4 = 2, track 4.
  for (int32_t t = first; t <= last && count < kCdTrackMax; ++t) {
    if (BgmCdTrackIsAudio(t) == 1) audio[count++] = t;
  }
  if (count == 0) return track;
  return count == 1 ? audio[0] : audio[UtilRand() % count];
}

// Leaves the fields of music untouched, so the caller has to reset them or the same handle would
// be freed twice; BgmStop does so. For a module the order matters: BgmModFree needs the player
// installed, and BgmModShutdown removes it only once the handle count is down to 0.
void Release(MusicState* music) {
  switch (music->kind) {
    case kBgmMidi:
      MidiFree(music->midi);  // the library stops a song it frees
      break;
    case kBgmModule:
      BgmModStop();
      BgmModFree(music->module);
      BgmModShutdown();
      break;
    case kBgmPlugin:
      BgmPluginStop();
      break;
    case kBgmCd:
      BgmCdStop();
      break;
    default:
      break;
  }
}

void DevicePause(const MusicState* music) {
  switch (music->kind) {
    case kBgmMidi: MidiPause(); break;
    case kBgmModule: BgmModPause(); break;
    case kBgmPlugin:
      BgmPluginVolumeSet(0);
      BgmPluginPause();
      break;
    case kBgmCd: BgmCdPause(); break;
    default: break;
  }
}

// Undoes DevicePause. A plug-in was set to volume 0 there, so its level is worked out again from
// the configuration and the offset; a level set directly through BgmVolumeSet is not restored.
void DeviceResume(const MusicState* music) {
  switch (music->kind) {
    case kBgmMidi: MidiResume(); break;
    case kBgmModule: BgmModResume(); break;
    case kBgmPlugin:
      BgmPluginResume();
      BgmPluginVolumeSet(OffsetVolume(music->volOffset, gConfig.mp3Volume));
      break;
    case kBgmCd: BgmCdResume(); break;
    default: break;
  }
}

// Without a flag to read, the window counts as focused, so nothing is paused automatically.
// Relaxed order is enough because no other data is read on the strength of this flag.
bool WindowInFocus() { return !gConfig.windowActive || gConfig.windowActive->load(std::memory_order_relaxed) != 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Settings and sources.

void BgmConfigSet(const BgmConfig& config) { gConfig = config; }
BgmConfig BgmConfigGet() { return gConfig; }
// This setter and the two below keep the pointer without copying the table, so the table must
// outlive its use. Null brings back the default.
void BgmModPlayerSet(const BgmModPlayer* player) { gModPlayer = player; }
void BgmPluginHostSet(const BgmPluginHost* host) { gPluginHost = host; }
void BgmCdDeviceSet(const BgmCdDevice* device) { gCdDevice = device; }

// ---------------------------------------------------------------------------
// Front end.

int BgmDefRead(TxtFile* txt, const char* key, BgmDef* out) {
  // The defaults are written before the lookup, so a missing key returns 0 but still leaves an
  // empty name and loop 1.
  if (!out) return 0;
  out->fileName[0] = '\0';
  out->loop = 1;
  const char* value = txt && key ? TxtParseGetValue(txt, key) : nullptr;
  if (!value) return 0;
  char word[256] = {};
  if (TxtParseVScan(value, "%s", word) < 1) word[0] = '\0';
  StrCopy(out->fileName, sizeof out->fileName, word);
  const std::string loopKey = std::string(key) + ".loop";
  int32_t loop = 1;
  if (TxtParseGetInt(txt, loopKey.c_str(), &loop)) out->loop = loop;
  return 1;
}

// Returns 0 only for an unsupported file type. Music switched off, an empty name or a backend that
// fails to load all return 1; music->kind tells whether something was opened.
int BgmOpen(MusicState* music, const char* name, int32_t loop) {
  if (!music || !MusicOn()) return 1;
  // Resets the whole state except volOffset, so loop has to be stored after it, while the offset
  // BgmFilePlay sets beforehand survives.
  BgmStop(music);
  music->loop = loop;
  if (!name || !*name) return 1;
  switch (SourceOf(name)) {
    case kBgmPlugin: OpenPlugin(music, name); break;
    case kBgmMidi: OpenMidi(music, name); break;
    case kBgmModule: OpenModule(music, name); break;
    case kBgmCd: OpenCd(music, name); break;
    default:
      UtilErrorTextSetF("Music file not supported: %s", name);
      return 0;
  }
  if (music->kind != kBgmNone) StrCopy(music->fileName, sizeof music->fileName, name);
  return 1;
}

// Modules and CD tracks loop here whatever music->loop says, as MIDI does; only a plug-in was
// given the flag, in BgmOpen.
void BgmPlay(MusicState* music) {
  if (!music || !SoundOn()) return;
  switch (music->kind) {
    case kBgmMidi:
      MidiPlayLooped(music->midi, 0, -1);  // looped whatever the loop flag says
      break;
    case kBgmModule:
      BgmModPlay(music->module, 1);
      break;
    case kBgmCd:
      // A refused track leaves playing at 0, so the next BgmFilePlay with the same name tries
      // again.
      if (!BgmCdPlay(CdTrackChoice(music->cdTrack), 1)) return;
      break;
    default:
      break;  // a plug-in started in BgmOpen
  }
  music->playing = 1;
}

int BgmFilePlay(MusicState* music, const char* name, int32_t loop, int32_t volOffset) {
  if (!music || !MusicOn()) return 1;
  if (!name || !*name) {
    BgmStop(music);
    return 1;
  }
  // A looped piece asked for again, looped, runs on without a restart; it also keeps its old
  // volOffset. If either request is not looped, the file is opened anew.
  if (music->playing && music->loop && loop && StrEqualNoCase(music->fileName, name)) return 1;
  // OpenMidi sets no volume, so midiVolume is handed over here, before the song starts.
  SndMasterVolumeSet(gConfig.masterWavVolume, gConfig.midiVolume);
  music->volOffset = volOffset;
  if (!BgmOpen(music, name, loop)) {
    UtilErrorTextAppend((std::string("\nError loading BGM: ") + name).c_str());
    return 0;
  }
  BgmPlay(music);
  return 1;
}

// Whatever is held is released even with sound off, so nothing is lost.
void BgmStop(MusicState* music) {
  if (!music) return;
  Release(music);
  // The offset belongs to the music object rather than to the file, so it is carried over the
  // reset.
  const int32_t volOffset = music->volOffset;
  *music = MusicState{};
  music->volOffset = volOffset;
}

void BgmMainSet(MusicState* music) { gMain = music; }
int BgmMainFilePlay(const char* name, int32_t loop) { return gMain ? BgmFilePlay(gMain, name, loop, 0) : 1; }
void BgmMainStop() { BgmStop(gMain); }

// The device is paused while either flag is set: pausing or resuming under
// the other flag only changes this flag.
void BgmPause(MusicState* music) {
  if (!music || !SoundOn() || music->paused) return;
  if (!music->autoPaused) DevicePause(music);
  music->paused = 1;
}

void BgmResume(MusicState* music) {
  if (!music || !SoundOn() || !music->paused) return;
  if (!music->autoPaused) DeviceResume(music);
  music->paused = 0;
}

int BgmIsPaused(const MusicState* music) { return music && (music->paused || music->autoPaused) ? 1 : 0; }

int32_t BgmVolumeGet(const MusicState* music) {
  if (!music || !SoundOn()) return 0;
  switch (music->kind) {
    case kBgmMidi: return gConfig.midiVolume;
    case kBgmModule: return BgmModVolumeGet();
    case kBgmPlugin: return BgmPluginVolumeGet();
    case kBgmCd: return BgmCdVolumeGet();
    default: return 0;
  }
}

void BgmVolumeSet(MusicState* music, int32_t volume) {
  if (!music || !SoundOn()) return;
  switch (music->kind) {
    // Only stored: BgmFilePlay passes it on when it next opens a piece.
    case kBgmMidi: gConfig.midiVolume = volume; break;
    case kBgmModule: BgmModVolumeSet(volume); break;
    case kBgmPlugin: BgmPluginVolumeSet(volume); break;
    case kBgmCd: BgmCdVolumeSet(volume); break;
    default: break;
  }
}

// If the player pauses and then the window loses focus, only autoPaused changes; on regaining
// focus the device stays paused, because paused is still set, until BgmResume.
void BgmTick(MusicState* music) {
  if (!music || !SoundOn()) return;
  if (gConfig.pauseOnDefocus) {
    const bool focus = WindowInFocus();
    if (focus && music->autoPaused) {
      if (!music->paused) DeviceResume(music);
      music->autoPaused = 0;
    } else if (!focus && !music->autoPaused) {
      if (!music->paused) DevicePause(music);
      music->autoPaused = 1;
    }
  }
  BgmPoll(music);
}

void BgmPoll(MusicState* music) {
  if (!music || !SoundOn()) return;
  // Polls the drive on every sixth game tick. Without a tick counter the value is 0 and each call
  // polls.
  if (music->kind == kBgmCd && (gConfig.gameTick ? *gConfig.gameTick : 0) % 6 == 0) BgmCdPoll();
  if (music->kind != kBgmPlugin) return;
  BgmPluginPoll();
  if (!music->paused && !music->autoPaused) return;
  // The fade ends at 0: the host clamps the last step's -1.
  const int32_t volume = BgmPluginVolumeGet();
  // Each poll while paused takes off an eleventh and 4 more: 100 becomes 90 - 4 = 86, then 78 - 4
  // = 74. DevicePause already asks for 0, so this acts only while the host still reports a level
  // above it.
  if (volume > 0) BgmPluginVolumeSet(volume * 10 / 11 - 4);
}

// ---------------------------------------------------------------------------
// Plug-in wrappers.

int BgmPluginInit() {
  if (gPluginInit) return 1;
  gPluginPaused = 0;
  if (!Host().init()) return 0;
  gPluginInit = 1;
  return 1;
}

void BgmPluginShutdown() {
  if (!gPluginInit) return;
  Host().shutdown();
  gPluginInit = 0;
  gPluginPaused = 0;
}

int BgmPluginPlay(const char* file, int32_t loop) { return gPluginInit && file && Host().play(file, loop) ? 1 : 0; }

void BgmPluginStop() {
  if (!gPluginInit) return;
  Host().stop();
  gPluginPaused = 0;
}

int BgmPluginPoll() { return gPluginInit ? Host().poll() : -1; }

void BgmPluginVolumeSet(int32_t volume) {
  if (gPluginInit) Host().volumeSet(volume);
}

int32_t BgmPluginVolumeGet() { return gPluginInit ? Host().volumeGet() : 0; }

void BgmPluginPause() {
  if (!gPluginInit) return;
  Host().pause();
  gPluginPaused = 1;
}

void BgmPluginResume() {
  if (!gPluginInit) return;
  Host().resume();
  gPluginPaused = 0;
}

// ---------------------------------------------------------------------------
// Module wrappers.

int32_t BgmModInit(int32_t voices) {
  // The first successful call fixes the voice count; later requests for another number are ignored
  // until the player is removed.
  if (gModInit) return gModVoices;
  const int got = Mod().install(voices);
  if (got <= 0) return 0;
  gModInit = 1;
  gModVoices = got;
  return got;
}

// The main and the stage music may each hold a module: the player goes only
// with the last of them.
void BgmModShutdown() {
  // With two modules loaded, freeing the first leaves a count of 1 and the player stays; freeing
  // the second brings it to 0 and the next call here removes it.
  if (!gModInit || gModHandles > 0) return;
  Mod().remove();
  gModInit = 0;
  gModVoices = 0;
}

void* BgmModLoad(const char* path) {
  if (!gModInit || !path) return nullptr;
  void* module = Mod().load(path);
  if (module) ++gModHandles;
  return module;
}

void BgmModFree(void* module) {
  if (!gModInit || !module) return;
  Mod().destroy(module);
  if (gModHandles > 0) --gModHandles;
}

void BgmModPlay(void* module, int32_t loop) {
  if (gModInit && module) Mod().play(module, loop);
}

void BgmModStop() {
  if (gModInit) Mod().stop();
}

void BgmModPause() {
  if (gModInit) Mod().pause();
}

void BgmModResume() {
  if (gModInit) Mod().resume();
}

void BgmModVolumeSet(int32_t volume) {
  // An offset can push the sum out of range: base 240 with offset 60 gives 270, which becomes 255.
  if (gModInit) Mod().volumeSet(Clamp(volume, 0, 255));
}

int32_t BgmModVolumeGet() { return gModInit ? Mod().volumeGet() : 0; }

// ---------------------------------------------------------------------------
// CD wrappers.

void BgmCdOpen(const char* drive) {
  // A drive already open is kept, even when another name is passed; BgmCdClose has to come first
  // to change it.
  if (gCdOpen) return;
  if (Cd().open(drive && *drive ? drive : nullptr) == 0) gCdOpen = 1;
}

void BgmCdClose() {
  if (!gCdOpen) return;
  // Stop is sent only for a track that was started through BgmCdPlay and is still running.
  if (gCdTrack && Cd().isPlaying() == 1) Cd().stop();
  gCdTrack = gCdLoop = gCdPaused = 0;
  Cd().close();
  gCdOpen = 0;
}

int BgmCdPlay(int32_t track, int32_t loop) {
  if (!gCdOpen) return 0;
  // A running track is never replaced: callers have to use BgmCdStop first, or this returns 0.
  if (gCdTrack && Cd().isPlaying() == 1) return 0;
  // Anything but 1 is refused, both a data track and a failed query.
  if (Cd().trackIsAudio(track) != 1) return 0;
  if ((loop ? Cd().playLooped(track) : Cd().playOnce(track)) != 0) return 0;
  gCdTrack = track;
  gCdLoop = loop;
  gCdPaused = 0;
  return 1;
}

void BgmCdStop() {
  if (!gCdOpen) return;
  Cd().stop();
  gCdTrack = gCdLoop = gCdPaused = 0;
}

void BgmCdPause() {
  if (!gCdOpen) return;
  Cd().pause();
  gCdPaused = 1;
}

void BgmCdResume() {
  if (!gCdOpen) return;
  Cd().resume();
  gCdPaused = 0;
}

// The drive's play state: a looped track whose play completed restarts.
void BgmCdPoll() {
  // The poll entry is optional, so a device table may leave it null.
  if (gCdOpen && Cd().poll) Cd().poll();
}

int BgmCdIsPlaying() { return gCdOpen ? Cd().isPlaying() : 0; }
int BgmCdIsPaused() { return gCdOpen ? Cd().isPaused() : 0; }
// -1 means the drive is not open, which keeps it apart from a device's own answer for a track
// without audio.
int BgmCdTrackIsAudio(int32_t track) { return gCdOpen ? Cd().trackIsAudio(track) : -1; }

int BgmCdTrackRange(int32_t* first, int32_t* last) {
  // Starting from 0 gives the caller defined values even when the drive is not open. Either
  // pointer may be null.
  int f = 0, l = 0;
  const int result = gCdOpen ? Cd().trackRange(&f, &l) : -1;
  if (first) *first = f;
  if (last) *last = l;
  return result;
}

int32_t BgmCdCurrentTrack() { return gCdOpen ? Cd().currentTrack() : 0; }

void BgmCdVolumeSet(int32_t volume) {
  if (!gCdOpen) return;
  const int32_t v = Clamp(volume, 0, 255);
  Cd().volumeSet(v, v);
}

int32_t BgmCdVolumeGet() {
  if (!gCdOpen) return 0;
  int left = 0, right = 0;
  Cd().volumeGet(&left, &right);
  // The two channels can differ, so their mean is reported: 200 and 101 give 150, rounded down.
  return (left + right) / 2;
}

void BgmCdDoorOpen() {
  if (gCdOpen) Cd().doorOpen();
}

void BgmCdDoorClose() {
  if (gCdOpen) Cd().doorClose();
}
