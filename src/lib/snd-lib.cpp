/*
 * Plays sound effects and MIDI through a table of library functions, Allegro's unless another is
 * set, with effects on a fixed table of channels that each own at most one voice. WAVE data and
 * sound archives are parsed into samples found by group and number. A play takes the channel that
 * holds its key, or a free one, loads the sample into that channel's voice, sets the volume and
 * starts it. The channel table is touched under one lock, which the helpers ending in Locked
 * expect to be held already. SndInstall must succeed before a channel call has any effect, and
 * SndRemove undoes it.
 */
#include "lib/snd-lib.h"

#include <allegro.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "lib/array.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "lib/vfile.h"
#include "platform/driver-map.h"
#include "platform/path-resolve.h"
#include "platform/thread.h"

namespace {

// ---------------------------------------------------------------------------
// The Allegro backend.

SAMPLE* AllegroCreateSample(int bits, int stereo, int freq, int len) {
  // The length counts frames, not bytes: a stereo 16-bit sample of 100 frames gets 400 bytes of
  // data.
  SAMPLE* sample = create_sample(bits, stereo, freq, len);
  if (sample) lock_sample(sample);
  return sample;
}

int AllegroInstallSound(int digi, int midi) { return install_sound(digi, midi, nullptr); }

// The drivers of this platform mix in software and offer no voice lock; the
// music stream then writes the sample's data itself.
int AllegroVoiceLockOffered() { return digi_driver && digi_driver->lock_voice ? 1 : 0; }

void* AllegroLockVoice(int voice, int start, int end) {
  return AllegroVoiceLockOffered() ? digi_driver->lock_voice(voice, start, end) : nullptr;
}

void AllegroUnlockVoice(int voice) {
  if (digi_driver && digi_driver->unlock_voice) digi_driver->unlock_voice(voice);
}

SndDriverInfo AllegroDriversInUse() {
  // A side without a driver reads as a null driver, so callers need no third case.
  SndDriverInfo info{1, 1, "none", "none"};
  if (digi_driver) {
    info.digiNull = digi_driver->id == DIGI_NONE ? 1 : 0;
    if (digi_driver->name) info.digiName = digi_driver->name;
  }
  if (midi_driver) {
    info.midiNull = midi_driver->id == MIDI_NONE ? 1 : 0;
    if (midi_driver->name) info.midiName = midi_driver->name;
  }
  return info;
}

const SndBackend kAllegroBackend = {
    .detectDigi = detect_digi_driver,
    .detectMidi = detect_midi_driver,
    .reserveVoices = reserve_voices,
    .overrideConfig = override_config_data,
    .installSound = AllegroInstallSound,
    .removeSound = remove_sound,
    .setVolume = set_volume,
    .createSample = AllegroCreateSample,
    .destroySample = destroy_sample,
    .playSample = play_sample,
    .allocateVoice = allocate_voice,
    .deallocateVoice = deallocate_voice,
    .reallocateVoice = reallocate_voice,
    .voiceStart = voice_start,
    .voiceStop = voice_stop,
    .voiceGetPosition = voice_get_position,
    .voiceSetPosition = voice_set_position,
    .voiceGetVolume = voice_get_volume,
    .voiceSetVolume = voice_set_volume,
    .voiceGetPan = voice_get_pan,
    .voiceSetPan = voice_set_pan,
    .voiceGetFrequency = voice_get_frequency,
    .voiceSetFrequency = voice_set_frequency,
    .voiceSetPlaymode = voice_set_playmode,
    .voiceLockOffered = AllegroVoiceLockOffered,
    .lockVoice = AllegroLockVoice,
    .unlockVoice = AllegroUnlockVoice,
    .loadMidi = load_midi,
    .destroyMidi = destroy_midi,
    .playMidi = play_midi,
    .playLoopedMidi = play_looped_midi,
    .stopMidi = stop_midi,
    .pauseMidi = midi_pause,
    .resumeMidi = midi_resume,
    .seekMidi = midi_seek,
    .driversInUse = AllegroDriversInUse,
};

std::atomic<const SndBackend*> gBackend{nullptr};

// Null stands for Allegro's table, so a call made before SndBackendSet still works. The acquire
// pairs with the release in SndBackendSet: a thread that sees a new table also sees its entries
// filled in.
const SndBackend& Backend() {
  const SndBackend* backend = gBackend.load(std::memory_order_acquire);
  return backend ? *backend : kAllegroBackend;
}

// ---------------------------------------------------------------------------
// Module state. The channel table, the dummy sample and the install state are
// guarded by one mutex, because archives may be freed on the pre-loading
// worker while the game thread plays sounds.

int32_t gInstalled = 0;
// 1 while sounds may play. It can be 0 with sound installed (SndSetEnabled), but is never 1
// without an installation.
int32_t gSoundState = 0;
// kSndChannelCount entries from SndInstall to SndRemove, null otherwise.
SndChannel* gChannels = nullptr;
// One silent frame. Voices are allocated on it, so a channel can own a voice before it has a
// sound.
SAMPLE* gDummy = nullptr;
// 1, or -1 with reversed stereo; multiplies a pan's distance from the centre.
int32_t gPanSign = 1;
// Atomic because SndArchiveLoad reads it without taking the channel lock.
std::atomic<int32_t> gBufferedRead{0};
int32_t gMasterDigi = 127;
int32_t gMasterMidi = 127;
SndGameConfig gConfig;

// Made at the first use, and once even when two threads arrive together, so the lock works before
// SndInstall has run.
MutexHandle ChannelMutex() {
  static MutexHandle mutex = [] {
    MutexHandle handle = nullptr;
    MutexCreate(&handle, nullptr);
    return handle;
  }();
  return mutex;
}

// Recursive, so code that runs under ChannelLock may call SndAudioLock again without blocking on
// itself.
std::recursive_mutex& AudioMutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

// The channels' voice calls run under the audio lock too, since the music
// stream makes voice calls of its own from a plug-in's thread.
class ChannelLock {
 public:
  // The order is fixed: channel mutex first, audio lock second, released in reverse. Code that
  // holds only the audio lock must not call a channel function, or two threads could each wait for
  // the lock the other holds.
  ChannelLock() : mutex_(ChannelMutex()) {
    MutexLock(&mutex_);
    SndAudioLock();
  }
  ~ChannelLock() {
    SndAudioUnlock();
    MutexUnlock(&mutex_);
  }
  // A copy would release both locks a second time.
  ChannelLock(const ChannelLock&) = delete;
  ChannelLock& operator=(const ChannelLock&) = delete;

 private:
  MutexHandle mutex_;
};

// The DIGMID patch set named at the next install; set on the game thread
// before sound starts.
std::string& PatchSetName() {
  static std::string name;
  return name;
}

// Takes 64 bits so that a sum or product is cut to the range before it is narrowed: 3000000000
// with limits 0 and 255 gives 255, where a 32-bit value would have turned negative first.
int32_t Clamp(int64_t value, int32_t low, int32_t high) {
  if (value < low) return low;
  if (value > high) return high;
  return static_cast<int32_t>(value);
}

// ---------------------------------------------------------------------------
// Channel helpers; the caller holds the lock.

bool Usable() { return gSoundState == 1 && gChannels != nullptr; }

// The channel, when sound is usable and the number is in range.
SndChannel* ChannelAt(int32_t channel) {
  // -1 is out of range too, so the result of FindKey can be passed on without a test of its own.
  if (!Usable() || channel < 0 || channel >= kSndChannelCount) return nullptr;
  return &gChannels[channel];
}

// The channel when it also has a voice: the only case a voice call is made.
SndChannel* VoicedAt(int32_t channel) {
  SndChannel* ch = ChannelAt(channel);
  return ch && ch->voice >= 0 ? ch : nullptr;
}

// A stopped channel counts as finished whatever the driver reports for it.
bool Finished(const SndChannel& ch) {
  // Allegro reports position -1 once a voice has run past its sample's end. A channel without a
  // voice is not finished, which is why IsFree asks for that case separately.
  return ch.voice >= 0 && (ch.stopped || Backend().voiceGetPosition(ch.voice) == -1);
}

// A reserved channel is never free, even when its sound is over, so the search for a free channel
// passes it by.
bool IsFree(const SndChannel& ch) { return !ch.reserved && (ch.voice < 0 || Finished(ch)); }

// Leaves the reserved flag alone and gives no voice back: a channel that still owns one must go
// through ReleaseVoice, or the voice number is lost.
void ClearChannel(SndChannel& ch, int32_t ownerKey) {
  ch.ownerKey = ownerKey;
  ch.voice = -1;
  ch.sample = nullptr;
  ch.stopped = 0;
}

void ReleaseVoice(SndChannel& ch, int32_t ownerKey) {
  if (ch.voice >= 0) Backend().deallocateVoice(ch.voice);
  ClearChannel(ch, ownerKey);
}

// -1 means no key and never matches, although CleanUp and keyless plays store it as the owner; a
// keyless play therefore goes on to FindFree. With several matches the lowest channel wins. Reads
// the table unchecked, so the caller tests Usable first.
int32_t FindKey(int32_t key) {
  if (key == -1) return -1;
  for (int32_t c = 0; c < kSndChannelCount; ++c) {
    if (gChannels[c].ownerKey == key) return c;
  }
  return -1;
}

int32_t FindFree() {
  for (int32_t c = 0; c < kSndChannelCount; ++c) {
    if (IsFree(gChannels[c])) return c;
  }
  return -1;
}

// Finished voices go back to the library lazily, here, at the next load.
void CleanUp() {
  for (int32_t c = 0; c < kSndChannelCount; ++c) {
    SndChannel& ch = gChannels[c];
    // The owner becomes -1, so the old key no longer leads to this channel. Reserved channels keep
    // their finished voice.
    if (!ch.reserved && Finished(ch)) ReleaseVoice(ch, -1);
  }
}

// Gives the voice number, not the channel, and leaves setting the owner key to the caller.
int32_t LoadLocked(int32_t channel, SndArchive* archive, int32_t group, int32_t number) {
  SndChannel* ch = ChannelAt(channel);
  if (!ch) return -1;
  UTIL_ASSERT(archive != nullptr);
  // Runs ahead of the voice test below because it may release this very channel's voice; the
  // channel then gets a new one.
  CleanUp();
  // Looked up before the voice is touched, so an unknown group and number leaves a sound still
  // playing here undisturbed.
  SAMPLE* sample = SndArchiveGet(archive, group, number);
  if (!sample) return -1;
  const SndBackend& b = Backend();
  if (ch->voice < 0) {
    int voice = b.allocateVoice(gDummy);
    if (voice < 0) return -1;
    ch->voice = voice;
    ch->sample = gDummy;
  }
  b.reallocateVoice(ch->voice, sample);
  ch->sample = sample;
  ch->stopped = 0;
  // Set after the switch of samples and at every load, so that the loop, pan or pitch of the
  // channel's last sound does not carry over. 127 is the centre that SndChannelGetPan reports as
  // 0.
  b.voiceSetVolume(ch->voice, 127);
  b.voiceSetPan(ch->voice, 127);
  b.voiceSetFrequency(ch->voice, sample->freq);
  b.voiceSetPlaymode(ch->voice, kSndPlayOnce);
  return ch->voice;
}

// A key that already has a channel gets the same one again, which cuts off its current sound: one
// key plays one sound at a time. With no channel free the new sound is dropped.
int32_t PrepareLocked(int32_t key, SndArchive* archive, int32_t group, int32_t number) {
  if (!Usable()) return -1;
  int32_t channel = FindKey(key);
  if (channel < 0) channel = FindFree();
  if (channel < 0) return -1;
  if (LoadLocked(channel, archive, group, number) < 0) return -1;
  // Written after the load, because CleanUp inside it resets the owner to -1 when this channel's
  // last sound had finished.
  gChannels[channel].ownerKey = key;
  return channel;
}

void SetVolumeLocked(int32_t channel, int32_t volume) {
  if (SndChannel* ch = VoicedAt(channel)) Backend().voiceSetVolume(ch->voice, Clamp(volume, 0, 255));
}

void StartLocked(int32_t channel) {
  if (SndChannel* ch = VoicedAt(channel)) Backend().voiceStart(ch->voice);
}

void StopLocked(int32_t channel) {
  SndChannel* ch = ChannelAt(channel);
  if (!ch) return;
  // The key is dropped even when the channel has no voice, so a later play with that key looks for
  // a free channel.
  ch->ownerKey = 0;
  if (ch->voice < 0) return;
  const SndBackend& b = Backend();
  // The voice is not given back here. It is parked at its sample's end and marked stopped, which
  // makes an unreserved channel free at once; the next load's CleanUp returns the voice.
  b.voiceStop(ch->voice);
  unsigned long length = ch->sample ? ch->sample->len : 0;
  b.voiceSetPosition(ch->voice, Clamp(static_cast<int64_t>(length), 0, INT32_MAX));
  ch->stopped = 1;
}

int ReserveLocked(int32_t channel) {
  SndChannel* ch = ChannelAt(channel);
  if (!ch || ch->reserved) return 0;
  // The old voice goes back first, so it is available to the allocation below. Whatever the
  // channel was playing ends, and if no voice can be had the channel stays unreserved and without
  // one.
  ReleaseVoice(*ch, ch->ownerKey);
  int voice = Backend().allocateVoice(gDummy);
  if (voice < 0) return 0;
  ch->voice = voice;
  ch->sample = gDummy;
  ch->reserved = 1;
  return 1;
}

void UnreserveLocked(int32_t channel) {
  SndChannel* ch = ChannelAt(channel);
  if (!ch || !ch->reserved) return;
  // Ends the channel's sound and returns the voice at once, without waiting for CleanUp.
  ReleaseVoice(*ch, 0);
  ch->reserved = 0;
}

// Does not look at the channels. An archive whose samples may be playing must pass through
// ReleaseArchiveChannels first, as in SndArchiveFree; the parsers call this directly because
// nobody has seen their archive yet.
void DestroySamples(SndArchive* archive) {
  const SndBackend& b = Backend();
  for (SAMPLE** p = ArrayOf<SAMPLE*>::First(archive->samples); p; p = ArrayOf<SAMPLE*>::Next(archive->samples)) {
    if (*p) b.destroySample(*p);
  }
  ArrayFree(archive->samples);
  UtilFree(archive);
}

// The library drops the voices of a destroyed sample, so every channel that
// plays one of the archive's samples gives up its voice number first.
void ReleaseArchiveChannels(SndArchive* archive) {
  // Archives can be freed before sound is installed or after it is removed; no channel holds a
  // voice then.
  if (!gChannels) return;
  for (SAMPLE** p = ArrayOf<SAMPLE*>::First(archive->samples); p; p = ArrayOf<SAMPLE*>::Next(archive->samples)) {
    for (int32_t c = 0; c < kSndChannelCount; ++c) {
      SndChannel& ch = gChannels[c];
      // The test for a null slot matters: an idle channel's sample is null as well and would match
      // it.
      if (ch.sample != *p || !*p) continue;
      if (ch.voice >= 0) Backend().voiceStop(ch.voice);
      // The reserved flag survives, so a reserved channel stays reserved and gets a new voice at
      // its next load.
      ReleaseVoice(ch, 0);
    }
  }
}

// ---------------------------------------------------------------------------
// WAVE files.

uint32_t Le16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8); }
// Built byte by byte, so neither alignment nor the machine's byte order matters: 44 AC 00 00 gives
// 0xAC44, a rate of 44100.
uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

bool ReadExact(VFile* stream, void* dest, size_t n) {
  // An empty data chunk counts as read without asking the stream.
  if (n == 0) return true;
  return VFileRead(dest, 1, n, stream) == static_cast<int64_t>(n);
}

bool SeekTo(VFile* stream, int64_t position) { return VFileSeek(stream, position, SEEK_SET) == 0; }

// The defaults apply when a data chunk comes before any "fmt " chunk: mono, 8 bits, at the default
// rate.
struct WavFormat {
  int32_t channels = 1;
  int32_t rate = kSndDefaultRate;
  int32_t bits = 8;
};

// The first 16 bytes of a "fmt " chunk; false for anything but 8- or 16-bit
// PCM in one or two channels.
bool WavFormatParse(const uint8_t* body, WavFormat* format) {
  // The byte rate at offset 8 and the block size at offset 12 are not read; WavDataRead works out
  // the frame size from channels and bits, so a wrong value there does no harm.
  uint32_t tag = Le16(body), channels = Le16(body + 2), bits = Le16(body + 14);
  if (tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return false;
  format->channels = static_cast<int32_t>(channels);
  format->bits = static_cast<int32_t>(bits);
  // A voice at rate 0 (or a rate read as negative) never finishes.
  auto rate = static_cast<int32_t>(Le32(body + 4));
  format->rate = rate > 0 ? rate : kSndDefaultRate;
  return true;
}

SAMPLE* WavDataRead(VFile* stream, const WavFormat& format, int64_t size) {
  // Stereo at 16 bits makes 2 * 2 = 4 bytes a frame, so a chunk of 10 bytes yields 2 frames and 8
  // bytes are read.
  const int64_t frameBytes = format.channels * (format.bits / 8);
  const int64_t frames = size / frameBytes;  // a part frame at the end is dropped
  // The library takes the length as an int, while a chunk size can reach 4294967295.
  if (frames > INT32_MAX) return nullptr;
  const SndBackend& b = Backend();
  SAMPLE* sample = b.createSample(format.bits, format.channels == 2, format.rate, static_cast<int>(frames));
  if (!sample) return nullptr;
  const size_t bytes = static_cast<size_t>(frames * frameBytes);
  auto* data = static_cast<uint8_t*>(sample->data);
  if (!ReadExact(stream, data, bytes)) {
    b.destroySample(sample);
    return nullptr;
  }
  if (format.bits == 16) {
    // Signed little-endian in the file, unsigned in the sample.
    auto* out = static_cast<uint16_t*>(sample->data);
    // Converts in place: both bytes of a value are read before the same two are overwritten.
    // 0x0000 becomes the midpoint 0x8000, and the lowest value 0x8000 becomes 0. 8-bit WAVE data
    // is unsigned already and stays as read.
    for (size_t i = 0; i < bytes / 2; ++i) out[i] = static_cast<uint16_t>(Le16(data + 2 * i) ^ 0x8000u);
  }
  return sample;
}

// Positions count from start, so a WAVE embedded in an archive parses like a file of its own. The
// first data chunk ends the search, and chunks behind it are not looked at.
SAMPLE* WavParse(VFile* stream, int64_t start) {
  const int64_t available = VFileRemaining(stream);
  uint8_t header[12];
  if (available < 12 || !ReadExact(stream, header, sizeof header)) return nullptr;
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return nullptr;
  // The RIFF size leaves out its own 8-byte chunk header: a size of 36 ends at byte 44. The
  // smaller of this end and the stream's end is the limit, which keeps the walk out of data that
  // follows an embedded WAVE.
  const int64_t riffEnd = 8 + static_cast<int64_t>(Le32(header + 4));
  const int64_t limit = riffEnd < available ? riffEnd : available;
  WavFormat format;
  int64_t position = 12;
  while (limit - position >= 8) {
    uint8_t chunk[8];
    // Seeks for each chunk, because after a "fmt " chunk longer than 16 bytes the stream still
    // stands inside it.
    if (!SeekTo(stream, start + position) || !ReadExact(stream, chunk, sizeof chunk)) return nullptr;
    position += 8;
    const int64_t size = Le32(chunk + 4);
    // A chunk that runs past the limit refuses the whole file; its data is not cut short to fit.
    if (size > limit - position) return nullptr;
    if (std::memcmp(chunk, "data", 4) == 0) return WavDataRead(stream, format, size);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t body[16];
      if (size < 16 || !ReadExact(stream, body, sizeof body) || !WavFormatParse(body, &format)) return nullptr;
    }
    // A size of 7 moves on by 8. That can land one past the limit, where the difference in the
    // loop test is negative and ends the walk.
    position += size + (size & 1);  // chunks are padded to even sizes
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Sound archives.

constexpr char kSndMagic[12] = "QuintraxSnd";
constexpr int64_t kSndHeaderSize = 512;
constexpr int64_t kSndSubheaderSize = 16;

// The sounds form a chain: the header gives the offset of the first subheader, and each subheader
// gives the next offset at 0, the group at 8 and the number at 12, with a WAVE right behind it.
// Offsets count from start. It is all or nothing: one unreadable sound frees those already read
// and yields null.
SndArchive* ArchiveParse(VFile* stream, int64_t start) {
  const int64_t available = VFileRemaining(stream);
  uint8_t header[kSndHeaderSize];
  if (available < kSndHeaderSize || !ReadExact(stream, header, sizeof header)) return nullptr;
  // The compare covers all 12 bytes, the closing zero included.
  if (std::memcmp(header, kSndMagic, sizeof kSndMagic) != 0) return nullptr;
  // With 1024 bytes available the count may be (1024 - 512) / 16 = 32 at most, which also bounds
  // the capacity allocated from it.
  const auto count = static_cast<int32_t>(Le32(header + 16));
  // Read as signed, so an offset of 0x80000000 or more turns negative and is refused in the loop.
  int64_t offset = static_cast<int32_t>(Le32(header + 20));
  // Every sound needs at least its subheader, so a larger count is a lie.
  if (count < 0 || count > (available - kSndHeaderSize) / kSndSubheaderSize) return nullptr;
  SndArchive* archive = SndArchiveCreate(count);
  if (!archive) return nullptr;
  for (int32_t i = 0; i < count; ++i) {  // at most count steps, so cyclic offsets end too
    uint8_t sub[kSndSubheaderSize];
    SAMPLE* sample = nullptr;
    bool ok = offset >= 0 && offset <= available - kSndSubheaderSize && SeekTo(stream, start + offset) &&
              ReadExact(stream, sub, sizeof sub) && (sample = SndWavRead(stream)) != nullptr;
    if (ok && !SndArchiveAdd(archive, sample, static_cast<int32_t>(Le32(sub + 8)), static_cast<int32_t>(Le32(sub + 12)))) {
      // A sample that could not be added is not in the archive, so DestroySamples below would not
      // reach it.
      Backend().destroySample(sample);
      ok = false;
    }
    if (!ok) {
      DestroySamples(archive);
      return nullptr;
    }
    // The offset behind the last sound is stored but never followed, so its value does not matter.
    offset = static_cast<int32_t>(Le32(sub));
  }
  return archive;
}

// Takes over the sample whatever happens: it ends up in the archive as group 0, number 0, or is
// destroyed. Null passes through, so the result of a failed read can be handed in directly.
SndArchive* ArchiveOfOne(SAMPLE* sample) {
  if (!sample) return nullptr;
  SndArchive* archive = SndArchiveCreate(1);
  if (archive && SndArchiveAdd(archive, sample, 0, 0)) return archive;
  Backend().destroySample(sample);
  if (archive) DestroySamples(archive);
  return nullptr;
}

// ---------------------------------------------------------------------------
// Device names.

bool LowerEquals(const char* name, const char* lower) {
  size_t n = std::strlen(lower);
  // The lengths must agree as well, since the compare covers only the first n characters: "autox"
  // would otherwise pass for "auto".
  return std::strlen(name) == n && StrEqualNoCaseN(name, lower, static_cast<int>(n));
}

// The digit after a prefix of the given length, or -1.
int TrailingDigit(const char* name, const char* lowerPrefix) {
  // The name must be exactly one character longer than the prefix. "dx3" gives 3, "dx12" gives -1,
  // and "dxa3" fails for "dx" by its length, so the order in which the two prefixes are tried does
  // not matter.
  size_t n = std::strlen(lowerPrefix);
  if (std::strlen(name) != n + 1 || !StrEqualNoCaseN(name, lowerPrefix, static_cast<int>(n))) return -1;
  char c = name[n];
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

// Runs parse from where the stream stands and leaves the stream there again,
// whatever parse read.
template <typename T>
T* ParseInPlace(VFile* stream, T* (*parse)(VFile*, int64_t)) {
  // A null stream, or one that cannot tell its position, gives null before anything is read.
  if (!stream) return nullptr;
  const int64_t start = VFileTell(stream);
  if (start < 0) return nullptr;
  T* result = parse(stream, start);
  SeekTo(stream, start);
  return result;
}

int32_t EffectVolume(int32_t volume) {
  // The configured volume is added, not multiplied: volume 100 with wavVolume 60 gives 50 + 60 =
  // 110. A negative volume lowers the result, down to 0 at the least.
  return Clamp(static_cast<int64_t>(UtilFloatToInt(SndHalve(static_cast<float>(volume)))) + gConfig.wavVolume, 0, 255);
}

}  // namespace

// ---------------------------------------------------------------------------
// Backend.

const SndBackend* SndBackendAllegro() { return &kAllegroBackend; }
void SndAudioLock() { AudioMutex().lock(); }
void SndAudioUnlock() { AudioMutex().unlock(); }
// Only the pointer is kept, so the table must live as long as it is in use. Null brings back
// Allegro's.
void SndBackendSet(const SndBackend* backend) { gBackend.store(backend, std::memory_order_release); }
const SndBackend* SndBackendGet() { return &Backend(); }

void SndGameConfigSet(const SndGameConfig& config) { gConfig = config; }
SndGameConfig SndGameConfigGet() { return gConfig; }

int SndPatchSetName(const char* path) {
  // Null clears the name, and the next install then writes no patches line.
  std::string name = path ? path : "";
  // A line break would add lines of its own to the library's configuration.
  for (char c : name) {
    // The cast keeps bytes of 0x80 and above, as in a UTF-8 path, from counting as negative and
    // being refused. A refused path leaves the earlier name in place.
    if (static_cast<unsigned char>(c) < 0x20) return 0;
  }
  PatchSetName() = std::move(name);
  return 1;
}

// ---------------------------------------------------------------------------
// Installation and state.

int SndInstall(int32_t digiId, int32_t midiId, int32_t voiceLimit) {
  // Put back on success, so an error code set by a step in between does not outlast an
  // installation that worked.
  const int32_t errorBefore = UtilErrorGet();
  const SndBackend& b = Backend();
  const int32_t digi = DriverDigiToAllegro(digiId);
  const int32_t midi = DriverMidiToAllegro(midiId);
  const std::string patchSet = PatchSetName();
  if (digiId != -1 || midiId != -1 || !patchSet.empty()) {
    // Names of this platform's drivers only; an autodetected side gets no line.
    const char* digiName = DriverDigiName(digi);
    const char* midiName = DriverMidiName(midi);
    // Handed over before detection and installation, because Allegro looks these settings up while
    // those run.
    std::string text = "[sound]\n";
    if (*digiName) text = text + "digi_card=" + digiName + "\n";
    if (*midiName) text = text + "midi_card=" + midiName + "\n";
    if (!patchSet.empty()) text += "patches=" + patchSet + "\n";
    b.overrideConfig(text.c_str(), static_cast<int>(text.size()));
  }
  ChannelLock lock;
  auto fail = [] {
    UtilErrorSet(kErrSound);
    return 0;
  };
  // A second install fails and leaves the running one as it is.
  if (gInstalled) return fail();
  // Detection runs only for a named driver: asking for the autodetect id
  // itself can report no voices and would leave the game silent.
  int digiVoices = -1, midiVoices = -1;
  if (digi != DIGI_NONE && digi != DIGI_AUTODETECT) {
    int detected = b.detectDigi(digi);
    if (detected <= 0) return fail();
    // The limit can only lower the number: with 64 voices detected, 32 gives 32, while 0 or 100
    // gives 64.
    digiVoices = voiceLimit >= 1 && voiceLimit < detected ? voiceLimit : detected;
  }
  if (midi != MIDI_NONE && midi != MIDI_AUTODETECT) {
    int detected = b.detectMidi(midi);
    if (detected == -1 || detected == 0xFFFF) detected = 9;  // the driver plays on digital voices
    if (detected <= 0) return fail();
    midiVoices = detected;
  }
  // Allegro takes the reservation into account only when it comes before install_sound. -1 leaves
  // that side at the library's default.
  b.reserveVoices(digiVoices, midiVoices);
  if (b.installSound(digi, midi) != 0) return fail();
  gChannels = static_cast<SndChannel*>(UtilCalloc(kSndChannelCount, sizeof(SndChannel)));
  gDummy = b.createSample(8, 0, 8000, 1);
  if (!gChannels || !gDummy) {
    // Sound is taken down again and both pointers are cleared, so a later SndInstall starts from
    // nothing.
    b.removeSound();
    UtilFree(gChannels);
    gChannels = nullptr;
    if (gDummy) b.destroySample(gDummy);
    gDummy = nullptr;
    return fail();
  }
  // 255 is Allegro's highest priority, so a voice waiting on the dummy is not given up for a less
  // important sound.
  gDummy->priority = 255;
  // The midpoint of unsigned 8-bit data, which is silence.
  static_cast<uint8_t*>(gDummy->data)[0] = 0x80;
  // Zeroed memory would read as voice 0, a valid voice number; the channels need -1 before the
  // first call looks at them.
  for (int32_t c = 0; c < kSndChannelCount; ++c) ClearChannel(gChannels[c], 0);
  gMasterDigi = gMasterMidi = 127;
  gSoundState = 1;
  gInstalled = 1;
  UtilErrorSet(errorBefore);
  return 1;
}

SndDriverInfo SndDriversInUse() {
  ChannelLock lock;
  if (!gInstalled) return SndDriverInfo{1, 1, "none", "none"};
  const SndBackend& b = Backend();
  // A backend may leave this entry null; its drivers then count as real ones without names.
  return b.driversInUse ? b.driversInUse() : SndDriverInfo{0, 0, "", ""};
}

void SndRemove() {
  ChannelLock lock;
  if (!gInstalled) return;
  const SndBackend& b = Backend();
  // Comes first, so no voice is playing the dummy when it is destroyed. Samples in archives stay
  // with their archives and still have to be freed.
  b.removeSound();
  UtilFree(gChannels);
  gChannels = nullptr;
  if (gDummy) b.destroySample(gDummy);
  gDummy = nullptr;
  gSoundState = 0;
  gInstalled = 0;
}

int SndIsInstalled() {
  ChannelLock lock;
  return gInstalled;
}

void SndSetEnabled(int32_t state) {
  ChannelLock lock;
  if (state == 1 && !gInstalled) return;
  // Only the flag changes. Voices already playing run on, and channel stops sent while sound is
  // off do nothing, because ChannelAt then yields null.
  gSoundState = state == 1 ? 1 : 0;
}

int32_t SndIsEnabled() {
  ChannelLock lock;
  return gSoundState;
}

void SndSetBufferedRead(int32_t flag) { gBufferedRead.store(flag ? 1 : 0); }
int32_t SndGetBufferedRead() { return gBufferedRead.load(); }

void SndSetReverseStereo(int32_t flag) {
  ChannelLock lock;
  // Takes effect at the next pan set; a playing voice is not moved.
  gPanSign = flag ? -1 : 1;
}

int32_t SndWavDeviceParse(const char* name) {
  // -2 marks a name that is not known, here and in SndMidiDeviceParse.
  if (!name) return -2;
  if (LowerEquals(name, "none")) return kDigiNone;
  if (LowerEquals(name, "auto")) return kDigiAuto;
  if (LowerEquals(name, "waveouta")) return DigiWaveOut(0);
  if (LowerEquals(name, "waveoutb")) return DigiWaveOut(1);
  int n = TrailingDigit(name, "dx");
  if (n >= 0) return DigiDirectX(n);
  n = TrailingDigit(name, "dxa");
  if (n >= 0) return DigiDirectAmx(n);
  return -2;
}

int32_t SndMidiDeviceParse(const char* name) {
  if (!name) return -2;
  if (LowerEquals(name, "none")) return kMidiNone;
  if (LowerEquals(name, "auto")) return kMidiAuto;
  if (LowerEquals(name, "mapper")) return kMidiWin32Mapper;
  if (LowerEquals(name, "digmid")) return kMidiDigmid;
  int n = TrailingDigit(name, "mid");
  if (n >= 0) return MidiWin32(n);
  return -2;
}

void SndMasterVolumeSetRaw(int32_t digi, int32_t midi) {
  // -1 leaves the recorded value alone and goes on to the library, where a negative volume also
  // means unchanged.
  if (digi != -1) digi = gMasterDigi = Clamp(digi, 0, 255);
  if (midi != -1) midi = gMasterMidi = Clamp(midi, 0, 255);
  Backend().setVolume(digi, midi);
}

void SndMasterVolumeSet(int32_t digi, int32_t midi) {
  // With sound off neither the library nor the recorded volumes change. Otherwise an option of 50
  // is full scale: 200 with an option of 25 gives 200 * 25 / 50 = 100, and with 100 it gives 400,
  // cut to 255.
  if (!gConfig.soundOn) return;
  // -1 is consumed here: a scaled value is never taken for "unchanged".
  if (digi != -1) digi = Clamp(static_cast<int64_t>(digi) * gConfig.optWavVolume / 50, 0, 255);
  if (midi != -1) midi = Clamp(static_cast<int64_t>(midi) * gConfig.optMidiVolume / 50, 0, 255);
  SndMasterVolumeSetRaw(digi, midi);
}

void SndMasterVolumeGet(int32_t* digi, int32_t* midi) {
  // The values last recorded by SndMasterVolumeSetRaw, thus already scaled and clamped; 127 after
  // an install.
  if (digi) *digi = gMasterDigi;
  if (midi) *midi = gMasterMidi;
}

// ---------------------------------------------------------------------------
// Archives and samples.

SndArchive* SndArchiveLoad(const char* path) {
  const int32_t type = UtilFileType(path);
  // Type 3 goes to the WAVE reader and type 4 to the archive reader; both give an archive.
  if (type != 3 && type != 4) return nullptr;
  VFile* file = VFileOpen(path, "rb");
  if (!file) return nullptr;
  uint8_t* block = nullptr;
  if (gBufferedRead.load()) {
    const int64_t size = VFileRemaining(file);
    // The extra byte keeps the request above zero for an empty file. A negative size leaves the
    // block null, which ends in the failure path below.
    block = size >= 0 ? static_cast<uint8_t*>(UtilCalloc(static_cast<size_t>(size) + 1, 1)) : nullptr;
    bool ok = block && ReadExact(file, block, static_cast<size_t>(size));
    VFileClose(file);
    file = ok ? VFileMemOpen(block, static_cast<size_t>(size), "rb") : nullptr;
    if (!file) {
      UtilFree(block);
      return nullptr;
    }
  }
  SndArchive* archive = type == 3 ? ArchiveOfOne(SndWavRead(file)) : SndArchiveRead(file);
  VFileClose(file);
  // The memory stream reads from the block, so the block goes only after the stream is closed. The
  // samples hold copies of the data and do not need it.
  UtilFree(block);
  return archive;
}

SndArchive* SndArchiveRead(VFile* stream) { return ParseInPlace(stream, ArchiveParse); }

SAMPLE* SndWavRead(VFile* stream) { return ParseInPlace(stream, WavParse); }

SndArchive* SndArchiveCreate(int32_t capacity) {
  if (capacity < 0) return nullptr;
  auto* archive = static_cast<SndArchive*>(UtilCalloc(1, sizeof(SndArchive)));
  if (!archive) return nullptr;
  archive->samples = ArrayOf<SAMPLE*>::Create(capacity);
  if (!archive->samples) {
    UtilFree(archive);
    return nullptr;
  }
  return archive;
}

int SndArchiveAdd(SndArchive* archive, SAMPLE* sample, int32_t group, int32_t number) {
  if (!archive || !sample) return 0;
  // The array stores the pointer. On 1 the archive owns the sample and destroys it with itself; on
  // 0 it still belongs to the caller.
  return ArrayAddGrow(archive->samples, &sample, group, number) >= 0 ? 1 : 0;
}

// The sample stays the archive's and is valid until SndArchiveFree.
SAMPLE* SndArchiveGet(SndArchive* archive, int32_t group, int32_t number) {
  if (!archive) return nullptr;
  SAMPLE** slot = ArrayOf<SAMPLE*>::Get(archive->samples, group, number);
  return slot ? *slot : nullptr;
}

void SndArchiveFree(SndArchive* archive) {
  if (!archive) return;
  // One lock spans both steps; otherwise another thread could load one of the samples into a
  // channel between the release and the destruction.
  ChannelLock lock;
  ReleaseArchiveChannels(archive);
  DestroySamples(archive);
}

// ---------------------------------------------------------------------------
// Channels.

int32_t SndChannelLoad(int32_t channel, SndArchive* archive, int32_t group, int32_t number) {
  ChannelLock lock;
  return LoadLocked(channel, archive, group, number);
}

int32_t SndChannelPrepare(int32_t key, SndArchive* archive, int32_t group, int32_t number) {
  ChannelLock lock;
  return PrepareLocked(key, archive, group, number);
}

int32_t SndChannelPlay(int32_t key, SndArchive* archive, int32_t group, int32_t number, int32_t volume) {
  ChannelLock lock;
  // Preparing, setting the volume and starting share one lock, so no other thread can take the
  // channel in between.
  int32_t channel = PrepareLocked(key, archive, group, number);
  if (channel < 0) return -1;
  SetVolumeLocked(channel, volume);
  StartLocked(channel);
  return channel;
}

int32_t SndChannelPlayAt(int32_t channel, SndArchive* archive, int32_t group, int32_t number, int32_t volume) {
  ChannelLock lock;
  // The result is the voice number, where SndChannelPlay gives the channel. No key is assigned
  // either.
  int32_t voice = LoadLocked(channel, archive, group, number);
  if (voice < 0) return -1;
  SetVolumeLocked(channel, volume);
  StartLocked(channel);
  return voice;
}

void SndChannelStart(int32_t channel) {
  ChannelLock lock;
  StartLocked(channel);
}

void SndChannelStop(int32_t channel) {
  ChannelLock lock;
  StopLocked(channel);
}

void SndStopAll() {
  ChannelLock lock;
  // Reaches the voices of the channel table, reserved ones included; those started by
  // SndPlaySimple are not in it and play on.
  for (int32_t c = 0; c < kSndChannelCount; ++c) StopLocked(c);
}

void SndChannelSetVolume(int32_t channel, int32_t volume) {
  ChannelLock lock;
  SetVolumeLocked(channel, volume);
}

int32_t SndChannelGetVolume(int32_t channel) {
  ChannelLock lock;
  SndChannel* ch = VoicedAt(channel);
  return ch ? Backend().voiceGetVolume(ch->voice) : 0;
}

void SndChannelSetFreq(int32_t channel, int32_t hz) {
  ChannelLock lock;
  // A voice at frequency 0 never reaches its end and would hold the channel.
  if (hz < 1) return;
  if (SndChannel* ch = VoicedAt(channel)) Backend().voiceSetFrequency(ch->voice, hz);
}

int32_t SndChannelGetFreq(int32_t channel) {
  ChannelLock lock;
  SndChannel* ch = VoicedAt(channel);
  return ch ? Backend().voiceGetFrequency(ch->voice) : 0;
}

void SndChannelSetPan(int32_t channel, int32_t pan) {
  ChannelLock lock;
  // Maps -127..127 to 0..254 around 127. A pan of 50 gives 177, or 77 with reversed stereo, and
  // SndChannelGetPan turns either back into 50.
  if (SndChannel* ch = VoicedAt(channel)) Backend().voiceSetPan(ch->voice, Clamp(pan, -127, 127) * gPanSign + 127);
}

int32_t SndChannelGetPan(int32_t channel) {
  ChannelLock lock;
  SndChannel* ch = VoicedAt(channel);
  return ch ? (Backend().voiceGetPan(ch->voice) - 127) * gPanSign : 0;
}

void SndChannelSetLoop(int32_t channel, int32_t loop) {
  ChannelLock lock;
  if (SndChannel* ch = VoicedAt(channel)) Backend().voiceSetPlaymode(ch->voice, loop ? kSndPlayLoop : kSndPlayOnce);
}

int SndChannelReserve(int32_t channel) {
  ChannelLock lock;
  return ReserveLocked(channel);
}

int32_t SndChannelReserveAny() {
  ChannelLock lock;
  if (!Usable()) return -1;
  for (int32_t c = 0; c < kSndChannelCount; ++c) {
    // Takes the first unreserved channel even when it is playing, which cuts that sound off. If no
    // voice can be had for it, no further channel is tried.
    if (!gChannels[c].reserved) return ReserveLocked(c) ? c : -1;
  }
  return -1;
}

void SndChannelUnreserve(int32_t channel) {
  ChannelLock lock;
  UnreserveLocked(channel);
}

void SndChannelUnreserveAll() {
  ChannelLock lock;
  for (int32_t c = 0; c < kSndChannelCount; ++c) UnreserveLocked(c);
}

int32_t SndChannelKey(int32_t channel) {
  ChannelLock lock;
  SndChannel* ch = ChannelAt(channel);
  return ch ? ch->ownerKey : 0;
}

int32_t SndChannelVoice(int32_t channel) {
  ChannelLock lock;
  SndChannel* ch = ChannelAt(channel);
  return ch ? ch->voice : -1;
}

int SndChannelIsPlaying(int32_t channel) {
  ChannelLock lock;
  SndChannel* ch = VoicedAt(channel);
  return ch && !Finished(*ch) ? 1 : 0;
}

int SndChannelIsFree(int32_t channel) {
  ChannelLock lock;
  SndChannel* ch = ChannelAt(channel);
  return ch && IsFree(*ch) ? 1 : 0;
}

int32_t SndChannelFindFree() {
  ChannelLock lock;
  return Usable() ? FindFree() : -1;
}

void SndKeyStart(int32_t key) {
  ChannelLock lock;
  // Usable is asked first because FindKey reads the table without a check. An unknown key gives
  // -1, which StartLocked ignores.
  if (Usable()) StartLocked(FindKey(key));
}

void SndStopKey(int32_t key) {
  ChannelLock lock;
  if (!Usable()) return;
  // Here -1 stands for every channel; FindKey would never match it.
  if (key == -1) {
    for (int32_t c = 0; c < kSndChannelCount; ++c) StopLocked(c);
    return;
  }
  StopLocked(FindKey(key));
}

int SndKeyIsPlaying(int32_t key) {
  ChannelLock lock;
  // -1 tells unusable sound apart from 0, a key that is not playing.
  if (!Usable()) return -1;
  SndChannel* ch = VoicedAt(FindKey(key));
  return ch && !Finished(*ch) ? 1 : 0;
}

int32_t SndKeyFindChannel(int32_t key) {
  ChannelLock lock;
  return Usable() ? FindKey(key) : -1;
}

int32_t SndPlaySimpleEx(SndArchive* archive, int32_t group, int32_t number, int32_t volume, int32_t pan,
                        int32_t frequency) {
  ChannelLock lock;
  if (!Usable()) return -1;
  SAMPLE* sample = SndArchiveGet(archive, group, number);
  if (!sample) return -1;
  // Plays outside the channel table: the result is the library's own voice number, which the
  // channel functions do not take, and reversed stereo is not applied.
  return Backend().playSample(sample, Clamp(volume, 0, 255), Clamp(pan, 0, 255), frequency, 0);
}

int32_t SndPlaySimple(SndArchive* archive, int32_t group, int32_t number, int32_t volume) {
  // 128 is the middle of the 0..255 pan. The frequency is relative here, not in Hz: 1000 plays at
  // the recorded pitch, 2000 at double speed.
  return SndPlaySimpleEx(archive, group, number, volume, 128, 1000);
}

int32_t SndPlaySimpleLooped(SndArchive* archive, int32_t group, int32_t number, int32_t volume) {
  ChannelLock lock;
  if (!Usable()) return -1;
  SAMPLE* sample = SndArchiveGet(archive, group, number);
  if (!sample) return -1;
  return Backend().playSample(sample, Clamp(volume, 0, 255), 128, 1000, 1);
}

// ---------------------------------------------------------------------------
// MIDI.

namespace {
// Holds the lock for the test alone. MIDI needs no channel, so the state is all that is asked.
bool MidiUsable() {
  ChannelLock lock;
  return gSoundState == 1;
}
}  // namespace

MIDI* MidiLoad(const char* path) {
  if (!path) return nullptr;
  // The library opens the file itself, so the path is resolved before it is handed over.
  std::string resolved = PathResolve(path);
  return Backend().loadMidi(resolved.c_str());
}

void MidiFree(MIDI* midi) {
  if (midi) Backend().destroyMidi(midi);
}

int MidiPlay(MIDI* midi) { return MidiUsable() ? Backend().playMidi(midi, 0) : -1; }

int MidiPlayLooped(MIDI* midi, int32_t loopStart, int32_t loopEnd) {
  return MidiUsable() ? Backend().playLoopedMidi(midi, loopStart, loopEnd) : -1;
}

void MidiStop() {
  if (MidiUsable()) Backend().stopMidi();
}

void MidiPause() {
  if (MidiUsable()) Backend().pauseMidi();
}

void MidiResume() {
  if (MidiUsable()) Backend().resumeMidi();
}

int MidiSeek(int32_t target) { return MidiUsable() ? Backend().seekMidi(target) : -1; }

// ---------------------------------------------------------------------------
// Game level.

int32_t SndPlay(int32_t group, int32_t number, int32_t volume, SndArchive* archive) {
  // Without a key the sound takes any free channel and cuts off no other.
  return SndPlayKeyed(-1, archive, group, number, volume);
}

int32_t SndPlayKeyed(int32_t key, SndArchive* archive, int32_t group, int32_t number, int32_t volume) {
  // Group -1 means no sound, which is what SndRefRead gives for an absent reference.
  if (!gConfig.soundOn || !archive || group == -1) return -1;
  return SndChannelPlay(key, archive, group, number, EffectVolume(volume));
}

int32_t SndPlayAtX(int32_t key, int32_t x, SndArchive* archive, int32_t group, int32_t number, int32_t volume) {
  if (!gConfig.soundOn || !archive || group == -1) return -1;
  ChannelLock lock;
  const int32_t channel = PrepareLocked(key, archive, group, number);
  if (channel < 0) return -1;
  SndChannel& ch = gChannels[channel];
  const SndBackend& b = Backend();
  const int32_t pan = gConfig.stereoEffects ? SndPanFromX(x) : 0;
  // The same mapping as in SndChannelSetPan; no clamp is needed because SndPanFromX stays within
  // -127..127. The voice is valid here, since PrepareLocked succeeded and the lock is still held.
  b.voiceSetPan(ch.voice, pan * gPanSign + 127);
  b.voiceSetVolume(ch.voice, EffectVolume(volume));
  b.voiceSetPlaymode(ch.voice, kSndPlayOnce);
  b.voiceStart(ch.voice);
  return channel;
}

int32_t SndPanFromX(int32_t x) {
  // Positions within 40 of x = 160 play in the centre, and beyond that the distance counts from
  // the edge of this zone. With a panning width of 148, x = 300 gives u = 140, d = 100, scaled 100
  // and pan 50. 64 bits keep the subtraction from overflowing at the lowest x.
  const int64_t u = static_cast<int64_t>(x) - 160;
  const int64_t d = u < -40 ? u + 40 : (u > 40 ? u - 40 : 0);
  const int64_t width = gConfig.panningWidth;
  // Keeps the divisor width - 20 above zero.
  if (width <= 20) return 0;
  const int32_t scaled = UtilFloatToInt(static_cast<double>(d) * 128.0 / static_cast<double>(width - 20));
  return Clamp(UtilFloatToInt(scaled * 0.5), -127, 127);
}

float SndHalve(float value) { return value * 0.5f; }

int32_t SndVolumeIdentity(int32_t volume) { return volume; }

int32_t SndPlayerKey(int32_t playerSlot, int32_t channel, int32_t playerSlotCount) {
  // -1 stays -1, so the sound is played without a key. Otherwise each pair of slot and channel
  // gets its own key while the slot is below the count: slot 1 of 4 on channel 2 gives 2 * 4 + 1 =
  // 9 plus the base.
  if (channel == -1) return -1;
  return UtilClampInt(static_cast<int64_t>(channel) * playerSlotCount + playerSlot + kSndPlayerKeyBase);
}

int SndRefRead(TxtFile* txt, const char* key, int32_t* group, int32_t* number) {
  int32_t g = -1, n = 0;
  const char* value = txt && key ? TxtParseGetValue(txt, key) : nullptr;
  int count = value ? TxtParseVScan(value, "%i,%i", &g, &n) : 0;
  // "5,2" gives group 5, number 2 and returns 2; "5" gives group 5, number 0 and returns 1. An
  // absent or unreadable value, or a negative scan result, gives -1, 0 and returns 0.
  if (count < 1) {
    count = 0;
    g = -1;
  }
  if (count < 2) n = 0;
  if (group) *group = g;
  if (number) *number = n;
  return count;
}
