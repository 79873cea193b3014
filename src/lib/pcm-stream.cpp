#include "lib/pcm-stream.h"

#include <allegro.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "lib/snd-lib.h"

static_assert(std::endian::native == std::endian::little, "the ring's 16-bit samples are little-endian");

namespace {

// The largest ring: 2^26 frames, far above any block size and count a
// decoder asks for, and small enough for every frame count to fit 32 bits in
// bytes.
constexpr int64_t kMaxTotal = int64_t{1} << 26;

const SndBackend& B() { return *SndBackendGet(); }

int32_t Clamp255(int32_t v) { return v < 0 ? 0 : (v > 255 ? 255 : v); }

int32_t Bits(const PcmStream* s) { return s->sample->bits; }

// (a - b) mod total, never negative.
int32_t Ahead(const PcmStream* s, int32_t a, int32_t b) {
  const int32_t d = (a - b) % s->total;
  return d < 0 ? d + s->total : d;
}

// What one contiguous piece of the ring receives.
enum class Fill { kSilence, kCopy };

void SilenceBytes(uint8_t* out, size_t bytes, int32_t bits) {
  if (bits == 8) {
    std::memset(out, 0x80, bytes);
    return;
  }
  for (size_t i = 0; i + 1 < bytes; i += 2) {
    out[i] = 0x00;
    out[i + 1] = 0x80;
  }
}

// Signed 16-bit samples to unsigned ones: the top bit of each flipped. Most
// of a decoder's write is spent here, so the loop is one the compiler turns
// into vector code, in 32-byte vectors where the processor has them (chosen
// once, at the first write).
void CopyFlippedWords(uint8_t* __restrict out, const uint8_t* __restrict in, size_t bytes) {
  constexpr uint64_t kTopBits = 0x8000800080008000ull;
  size_t i = 0;
  for (; i + 8 <= bytes; i += 8) {
    uint64_t v;
    std::memcpy(&v, in + i, 8);
    v ^= kTopBits;
    std::memcpy(out + i, &v, 8);
  }
  for (; i + 1 < bytes; i += 2) {
    out[i] = in[i];
    out[i + 1] = static_cast<uint8_t>(in[i + 1] ^ 0x80);
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void CopyFlippedAvx2(uint8_t* __restrict out, const uint8_t* __restrict in,
                                                      size_t bytes) {
  const size_t samples = bytes / 2;
  for (size_t i = 0; i < samples; ++i) {
    uint16_t v;
    std::memcpy(&v, in + 2 * i, 2);
    v ^= 0x8000;
    std::memcpy(out + 2 * i, &v, 2);
  }
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

void CopyFlipped16(uint8_t* out, const uint8_t* in, size_t bytes) {
#if defined(__x86_64__)
  if (HasAvx2()) {
    CopyFlippedAvx2(out, in, bytes);
    return;
  }
#endif
  CopyFlippedWords(out, in, bytes);
}

// Fills frames [at, at + frames) of the ring, which must not pass its end:
// through the driver's voice lock when it offers one and a voice exists,
// otherwise straight into the sample's data. False when the lock yields
// nothing.
bool FillPiece(PcmStream* s, int32_t at, int32_t frames, Fill fill, const uint8_t* in) {
  if (frames <= 0) return true;
  const SndBackend& b = B();
  const bool locked = s->voice >= 0 && b.voiceLockOffered();
  uint8_t* out = nullptr;
  if (locked) {
    out = static_cast<uint8_t*>(b.lockVoice(s->voice, at, at + frames));
    if (!out) return false;
  } else {
    out = static_cast<uint8_t*>(s->sample->data) + static_cast<size_t>(at) * s->frameBytes;
  }
  const size_t bytes = static_cast<size_t>(frames) * s->frameBytes;
  if (fill == Fill::kSilence) SilenceBytes(out, bytes, Bits(s));
  else if (Bits(s) == 16) CopyFlipped16(out, in, bytes);
  else std::memcpy(out, in, bytes);
  if (locked) b.unlockVoice(s->voice);
  return true;
}

// The same from frame at for any count up to the ring's size, wrapping at
// its end.
bool FillRing(PcmStream* s, int32_t at, int32_t frames, Fill fill, const uint8_t* in) {
  const int32_t first = std::min(frames, s->total - at);
  if (!FillPiece(s, at, first, fill, in)) return false;
  const uint8_t* rest = in ? in + static_cast<size_t>(first) * s->frameBytes : nullptr;
  return FillPiece(s, 0, frames - first, fill, rest);
}

// The volume and pan are given as the voice starts, so a volume set while it
// pre-buffered is the one it plays at.
void VoiceStart(PcmStream* s) {
  const SndBackend& b = B();
  b.voiceSetVolume(s->voice, s->startVolume);
  b.voiceSetPan(s->voice, s->pan);
  b.voiceStart(s->voice);
  s->started = 1;
}

int StartLocked(PcmStream* s, bool whateverBuffered) {
  if (s->started) return 0;
  if (s->voice < 0) {
    s->voice = B().allocateVoice(s->sample);
    if (s->voice < 0) return 1;
    B().voiceSetPlaymode(s->voice, kSndPlayLoop);
  }
  const bool due = whateverBuffered || s->buffered >= s->prebuffer;
  if (due && !s->paused) VoiceStart(s);
  return 0;
}

// Silence from the write position to the end of the block after it; in the
// last block, to the ring's end and all of block 0.
void SilenceTail(PcmStream* s) {
  int32_t k = s->writePos / s->blockLen + 1;
  bool done = false;
  if (k < s->blocks) {
    done = FillPiece(s, s->writePos, (k + 1) * s->blockLen - s->writePos, Fill::kSilence, nullptr);
  } else {
    done = FillPiece(s, s->writePos, s->total - s->writePos, Fill::kSilence, nullptr) &&
           FillPiece(s, 0, s->blockLen, Fill::kSilence, nullptr);
    k = 0;
  }
  if (!done) return;
  s->silenced[k] = 1;
  s->tailSilenced = 1;
}

int32_t UpdateLocked(PcmStream* s) {
  if (s->voice < 0) return 0;
  int32_t pos = s->started ? B().voiceGetPosition(s->voice) : s->lastPos;
  if (pos < 0) pos = 0;
  pos %= s->total;
  const int32_t played = Ahead(s, pos, s->lastPos);
  s->buffered = std::max(s->buffered - played, 0);
  s->lastPos = pos;
  if (!s->started) return pos;
  if (s->buffered == 0) {
    const int32_t k = (pos / s->blockLen + 1) % s->blocks;
    if (!s->silenced[k] && FillPiece(s, k * s->blockLen, s->blockLen, Fill::kSilence, nullptr)) s->silenced[k] = 1;
  } else if (s->buffered < s->blockLen && !s->tailSilenced) {
    SilenceTail(s);
  }
  return pos;
}

int32_t MaxRoomFrames(const PcmStream* s) { return (s->blocks - 1) * s->blockLen; }

// After an underrun new data starts one pre-buffer ahead of the play
// position. The frames skipped are silenced and counted as buffered, so the
// frames played through them are not taken off the new data.
bool SkipAfterUnderrun(PcmStream* s, int32_t pos) {
  if (s->buffered != 0 || !s->posValid || s->prebuffer == 0) return true;
  if (!FillRing(s, pos, s->prebuffer, Fill::kSilence, nullptr)) return false;
  s->writePos = (pos + s->prebuffer) % s->total;
  s->buffered = s->prebuffer;
  s->silenced.assign(s->silenced.size(), 0);
  s->tailSilenced = 0;
  return true;
}

// Frames a write may bring: one frame less than the room, so the write
// position never meets the play position.
int32_t WriteRoomFrames(const PcmStream* s, int32_t pos) {
  if (s->buffered == 0) return MaxRoomFrames(s);
  return std::max(Ahead(s, pos, s->writePos) - 1, 0);
}

// Writes frames from data, the first completed from the part frame kept.
bool CopyFrames(PcmStream* s, const uint8_t* data, int32_t frames) {
  int32_t at = s->writePos;
  int32_t left = frames;
  if (s->partialLen > 0) {
    uint8_t frame[4];
    const int32_t need = s->frameBytes - s->partialLen;
    std::memcpy(frame, s->partial, static_cast<size_t>(s->partialLen));
    std::memcpy(frame + s->partialLen, data, static_cast<size_t>(need));
    if (!FillRing(s, at, 1, Fill::kCopy, frame)) return false;
    data += need;
    at = (at + 1) % s->total;
    --left;
  }
  return FillRing(s, at, left, Fill::kCopy, data);
}

int WriteLocked(PcmStream* s, const uint8_t* data, int32_t n) {
  if (n < 0 || (n > 0 && !data)) return 1;
  const int32_t pos = UpdateLocked(s);
  const int64_t have = static_cast<int64_t>(s->partialLen) + n;
  const auto frames = static_cast<int32_t>(std::min<int64_t>(have / s->frameBytes, INT32_MAX));
  if (frames > 0) {
    if (!SkipAfterUnderrun(s, pos)) return 1;
    if (WriteRoomFrames(s, pos) < frames) return 1;
    if (!CopyFrames(s, data, frames)) return 1;
    const int32_t consumed = frames * s->frameBytes - s->partialLen;
    data += consumed;
    n -= consumed;
    s->partialLen = 0;
    s->writePos = (s->writePos + frames) % s->total;
    s->written += frames;
    s->buffered += frames;
    s->posValid = 1;
    s->silenced.assign(s->silenced.size(), 0);
    s->tailSilenced = 0;
  }
  std::memcpy(s->partial + s->partialLen, data, static_cast<size_t>(n));
  s->partialLen += n;
  if (!s->started && !s->paused && s->voice >= 0 && s->buffered >= s->prebuffer) VoiceStart(s);
  return 0;
}

void ReleaseVoice(PcmStream* s) {
  if (s->voice < 0) return;
  const SndBackend& b = B();
  if (s->started) b.voiceStop(s->voice);
  b.deallocateVoice(s->voice);
  s->voice = -1;
  s->started = 0;
}

}  // namespace

PcmStream* PcmStreamCreate(int32_t rate, int32_t bits, int32_t stereo, int32_t blockLen, int32_t blocks,
                           int32_t prebufferBlocks, int32_t pan, int32_t volume) {
  if (rate < 1 || (bits != 8 && bits != 16)) return nullptr;
  if (blockLen <= 0) blockLen = kPcmStreamDefaultBlockLen;
  if (blocks < kPcmStreamMinBlocks) blocks = kPcmStreamMinBlocks;
  if (prebufferBlocks < 0) prebufferBlocks = 0;
  const int64_t total = static_cast<int64_t>(blockLen) * blocks;
  if (total > kMaxTotal) return nullptr;
  auto* s = new (std::nothrow) PcmStream{};
  if (!s) return nullptr;
  s->voice = -1;
  s->blockLen = blockLen;
  s->blocks = blocks;
  s->total = static_cast<int32_t>(total);
  s->frameBytes = (stereo ? 2 : 1) * bits / 8;
  s->prebuffer = blockLen * std::min(blocks - 2, prebufferBlocks);
  s->pan = Clamp255(pan);
  s->startVolume = Clamp255(volume);
  s->silenced.assign(static_cast<size_t>(blocks), 0);
  SndAudioGuard audio;
  s->sample = B().createSample(bits, stereo ? 1 : 0, rate, s->total);
  if (!s->sample) {
    delete s;
    return nullptr;
  }
  // A new sample's memory holds whatever was there before.
  FillPiece(s, 0, s->total, Fill::kSilence, nullptr);
  return s;
}

int PcmStreamStart(PcmStream* stream) {
  SndAudioGuard audio;
  return StartLocked(stream, false);
}

int PcmStreamStartNow(PcmStream* stream) {
  SndAudioGuard audio;
  return StartLocked(stream, true);
}

int32_t PcmStreamUpdate(PcmStream* stream) {
  SndAudioGuard audio;
  return UpdateLocked(stream);
}

int32_t PcmStreamRoom(PcmStream* stream) {
  SndAudioGuard audio;
  const int32_t pos = UpdateLocked(stream);
  if (stream->buffered == 0) return MaxRoomFrames(stream) * stream->frameBytes;
  return std::clamp(Ahead(stream, pos, stream->writePos), 0, MaxRoomFrames(stream)) * stream->frameBytes;
}

int32_t PcmStreamBuffered(PcmStream* stream) {
  SndAudioGuard audio;
  UpdateLocked(stream);
  return stream->buffered;
}

int PcmStreamWrite(PcmStream* stream, const void* data, int32_t bytes) {
  SndAudioGuard audio;
  return WriteLocked(stream, static_cast<const uint8_t*>(data), bytes);
}

void PcmStreamPause(PcmStream* stream, int32_t paused) {
  SndAudioGuard audio;
  const int32_t p = paused ? 1 : 0;
  if (p == stream->paused) return;
  // A voice still pre-buffering stays silent: its ring holds no audio yet.
  if (stream->voice >= 0 && stream->started) {
    if (p) B().voiceStop(stream->voice);
    else B().voiceStart(stream->voice);
  }
  stream->paused = p;
}

void PcmStreamStop(PcmStream* stream) {
  SndAudioGuard audio;
  ReleaseVoice(stream);
  stream->writePos = stream->lastPos = stream->buffered = 0;
  stream->written = 0;
  stream->posValid = stream->tailSilenced = 0;
  stream->partialLen = 0;
  stream->silenced.assign(stream->silenced.size(), 0);
}

void PcmStreamDestroy(PcmStream* stream) {
  if (!stream) return;
  SndAudioGuard audio;
  ReleaseVoice(stream);
  B().destroySample(stream->sample);
  delete stream;
}

// A volume set before the voice runs is the one it starts with, so a file's
// volume is not lost while it pre-buffers.
void PcmStreamSetVolume(PcmStream* stream, int32_t volume) {
  SndAudioGuard audio;
  const int32_t v = Clamp255(volume);
  if (stream->started) B().voiceSetVolume(stream->voice, v);
  else stream->startVolume = v;
}

void PcmStreamSetPan(PcmStream* stream, int32_t pan) {
  SndAudioGuard audio;
  if (stream->started) B().voiceSetPan(stream->voice, Clamp255(pan));
}
