/*
 * Presents a PCM stream to music plug-ins as an output module. A plug-in opens a format, writes
 * bytes and asks for times, while the host starts the stream through MusicOutputStart or
 * MusicOutputService. The audio lock guards the shared stream and its counters, and times are
 * derived from the bytes accepted since opening.
 */
#include "lib/music-out.h"

#include <allegro.h>

#include <algorithm>
#include <climits>

#include "lib/pcm-stream.h"
#include "lib/plugin-host.h"
#include "lib/snd-lib.h"
#include "platform/msgbox.h"

namespace {

constexpr const char* kDescription = "Internal Allegro BGM output driver";
constexpr int kHostVolume = -666;
constexpr int32_t kPrebufferBlocks = 1;
constexpr int32_t kCentrePan = 128;

// Guarded by the audio lock.
PcmStream* gStream = nullptr;
int64_t gWrittenBytes = 0;  // accepted since Open
int64_t gTimeOffset = 0;    // milliseconds
int32_t gWroteSince = 0;    // a write was accepted since Open
int32_t gStreamLoop = 0;
int32_t gCloseHeld = 0;
int32_t gEndAsked = 0;  // the plug-in asked IsPlaying since Open

int ToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

int32_t Channels(const PcmStream* s) { return s->sample->stereo ? 2 : 1; }

// Milliseconds of n bytes of the stream's format.
int64_t Ms(int64_t n) {
  const int64_t d = static_cast<int64_t>(gStream->sample->freq) * Channels(gStream);
  const int64_t ms = (n / d) * 1000 + ((n % d) * 1000) / d;
  return gStream->sample->bits == 16 ? ms / 2 : ms;
}

bool SameFormat(const PcmStream* s, int rate, int channels, int bits) {
  return s->sample->freq == rate && s->sample->bits == bits && Channels(s) == channels;
}

void DestroyStream() {
  PcmStreamDestroy(gStream);
  gStream = nullptr;
}

void OutConfig(MusicHostWindow) {}

void OutAbout(MusicHostWindow) { PlatformMessageBox("Info", kDescription); }

void OutInit() {}

void OutQuit() {
  SndAudioGuard audio;
  DestroyStream();
}

// A rate of 0, more than two channels or another sample size would divide by
// zero or garble the ring: such a format gets no stream.
int OutOpen(int rate, int channels, int bits, int, int) {
  SndAudioGuard audio;
  if (rate < 1 || rate > kMusicOutputMaxRate || channels < 1 || channels > 2 || (bits != 8 && bits != 16)) return -1;
  // Block length in frames: 16-bit stereo takes 2 * 16 / 8 = 4 bytes per frame.
  const int32_t blockLen = kMusicOutputBlockBytes / (channels * bits / 8);
  // A stream of the same format is kept for the next piece; only the counters below start afresh.
  if (!gStream || !SameFormat(gStream, rate, channels, bits)) {
    DestroyStream();
    gStream = PcmStreamCreate(rate, bits, channels - 1, blockLen, kMusicOutputBlocks, kPrebufferBlocks, kCentrePan,
                              PluginVolumeGet());
  }
  gWrittenBytes = 0;
  gTimeOffset = 0;
  gWroteSince = 0;
  gEndAsked = 0;
  if (!gStream) return -1;
  // The length of one block in milliseconds, given to the plug-in as the latency.
  return blockLen * 1000 / rate;
}

void OutClose() {
  SndAudioGuard audio;
  // While the hold is set, closing leaves the stream running.
  if (gStream && !gCloseHeld) PcmStreamStop(gStream);
}

int OutWrite(const char* data, int bytes) {
  SndAudioGuard audio;
  // Refused data returns 1 and is not counted, so the written time covers accepted bytes only.
  if (!gStream || PcmStreamWrite(gStream, data, bytes) != 0) return 1;
  gWrittenBytes += bytes;
  gWroteSince = 1;
  return 0;
}

int OutCanWrite() {
  SndAudioGuard audio;
  return gStream ? PcmStreamRoom(gStream) : 0;
}

int OutIsPlaying() {
  SndAudioGuard audio;
  if (!gStream) return 0;
  gEndAsked = 1;
  const int32_t buffered = PcmStreamBuffered(gStream);
  // A looping stream reports its end early, once something was written and fewer than all but two
  // blocks are buffered. With 8 blocks of 1000 frames that is below 6000 frames.
  if (gStreamLoop) return buffered < (gStream->blocks - 2) * gStream->blockLen && gWroteSince ? 0 : 1;
  return buffered > 0 ? 1 : 0;
}

int OutPause(int pause) {
  SndAudioGuard audio;
  if (!gStream) return pause;
  const int previous = gStream->paused;
  PcmStreamPause(gStream, pause);
  return previous;
}

void OutSetVolume(int volume) {
  SndAudioGuard audio;
  // This one value asks for the host's own volume setting instead of a level.
  if (volume == kHostVolume) volume = PluginVolumeGet();
  if (gStream) PcmStreamSetVolume(gStream, volume);
}

void OutSetPan(int) {}

void OutFlush(int milliseconds) {
  SndAudioGuard audio;
  // Shifts the clock without touching the byte count: with 1000 ms written, a flush to 5000 sets
  // the offset to 4000, and the written time reads 5000.
  if (gStream) gTimeOffset = milliseconds - Ms(gWrittenBytes);
}

int OutGetOutputTime() {
  SndAudioGuard audio;
  if (!gStream) return 0;
  // The buffer is counted in frames, but Ms takes bytes. What is still queued has not been heard,
  // so it is subtracted from the written time.
  const int64_t queued = static_cast<int64_t>(PcmStreamBuffered(gStream)) * gStream->frameBytes;
  return ToInt(Ms(gWrittenBytes) - Ms(queued) + gTimeOffset);
}

int OutGetWrittenTime() {
  SndAudioGuard audio;
  return gStream ? ToInt(Ms(gWrittenBytes) + gTimeOffset) : 0;
}

Out_Module gModule = {
    .version = kOutModuleVersion,
    .description = kDescription,
    .id = 66202,
    .hMainWindow = nullptr,
    .hDllInstance = nullptr,
    .Config = OutConfig,
    .About = OutAbout,
    .Init = OutInit,
    .Quit = OutQuit,
    .Open = OutOpen,
    .Close = OutClose,
    .Write = OutWrite,
    .CanWrite = OutCanWrite,
    .IsPlaying = OutIsPlaying,
    .Pause = OutPause,
    .SetVolume = OutSetVolume,
    .SetPan = OutSetPan,
    .Flush = OutFlush,
    .GetOutputTime = OutGetOutputTime,
    .GetWrittenTime = OutGetWrittenTime,
};

}  // namespace

Out_Module* MusicOutputModule() { return &gModule; }

void MusicOutputLoopSet(int32_t loop) {
  SndAudioGuard audio;
  gStreamLoop = loop ? 1 : 0;
}

void MusicOutputCloseHold(int32_t hold) {
  SndAudioGuard audio;
  gCloseHeld = hold ? 1 : 0;
}

void MusicOutputStart() {
  SndAudioGuard audio;
  if (gStream) PcmStreamStart(gStream);
}

void MusicOutputService() {
  SndAudioGuard audio;
  if (!gStream || gStream->started || gStream->paused) return;
  if (PcmStreamStart(gStream) != 0 || gStream->started) return;
  // Reached when the normal start reported success but left the stream unstarted. Once the plug-in
  // has asked for the end, the buffered rest is started anyway; otherwise that plug-in could wait
  // forever for the buffer to drain.
  if (gEndAsked && gStream->buffered > 0) PcmStreamStartNow(gStream);
}

// The lock ends with the return. The pointer holds only until OutQuit, or an OutOpen with another
// format, destroys the stream.
PcmStream* MusicOutputStream() {
  SndAudioGuard audio;
  return gStream;
}
