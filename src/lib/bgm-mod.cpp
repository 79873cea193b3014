#include "lib/bgm-mod.h"

#include <allegro.h>
#include <xmp.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "lib/snd-lib.h"
#include "platform/path-resolve.h"

namespace {

// ---------------------------------------------------------------------------
// Allegro's audio stream: unsigned 16-bit stereo, as the pump renders it.

void* StreamOpen(int frames, int rate) {
  // The stream needs an installed digital driver.
  if (!SndIsInstalled()) return nullptr;
  SndAudioGuard audio;
  return play_audio_stream(frames, 16, TRUE, rate, 255, 128);
}

void* StreamBuffer(void* stream) { return get_audio_stream_buffer(static_cast<AUDIOSTREAM*>(stream)); }

void StreamRelease(void* stream) { free_audio_stream_buffer(static_cast<AUDIOSTREAM*>(stream)); }

void StreamPause(void* stream, int paused) {
  SndAudioGuard audio;
  auto* s = static_cast<AUDIOSTREAM*>(stream);
  if (paused) voice_stop(s->voice);
  else voice_start(s->voice);
}

void StreamClose(void* stream) {
  SndAudioGuard audio;
  stop_audio_stream(static_cast<AUDIOSTREAM*>(stream));
}

const BgmModOutput kAllegroOutput = {
    .open = StreamOpen,
    .buffer = StreamBuffer,
    .release = StreamRelease,
    .pause = StreamPause,
    .close = StreamClose,
};

// ---------------------------------------------------------------------------
// The player: one libxmp context per loaded module; at most one plays,
// rendered by the pump thread. Everything below is guarded by gMutex except
// the pump's thread object, which only the control calls touch.

struct XmpModule {
  xmp_context ctx;
};

constexpr int kBlockBytes = kBgmModBlockFrames * 2 * 2;
// libxmp's player volume runs 0..100.
constexpr int kXmpVolumeMax = 100;
// How often the pump asks the stream for a due block.
constexpr auto kPumpPeriod = std::chrono::milliseconds(5);
// Blocks filled per wake at most, so a control call never waits long.
constexpr int kBlocksPerWake = 4;

std::mutex gMutex;
std::condition_variable gWake;
std::thread gPump;
const BgmModOutput* gOutput = &kAllegroOutput;
bool gInstalled = false;
int gVoices = kBgmModDefaultVoices;
int gVolume = 255;
XmpModule* gPlaying = nullptr;
void* gStream = nullptr;
int gLoop = 1;
bool gPaused = false;
bool gEnded = false;
bool gQuit = false;
// The next block, rendered before the stream asks for it, so the audio lock
// is held only while the block is copied into the stream.
uint16_t gBlock[kBlockBytes / 2];
bool gBlockReady = false;

int XmpVolume(int volume) { return volume * kXmpVolumeMax / 255; }

// libxmp renders signed samples and pads the end of a module with zeros;
// flipping the top bit makes both the unsigned samples the stream plays, the
// padding included as silence.
void RenderBlock() {
  if (gEnded || xmp_play_buffer(gPlaying->ctx, gBlock, kBlockBytes, gLoop ? 0 : 1) < 0) {
    gEnded = true;
    for (uint16_t& sample : gBlock) sample = 0x8000;
  } else {
    for (uint16_t& sample : gBlock) sample ^= 0x8000;
  }
  gBlockReady = true;
}

// Copies the rendered block into the stream's due block: false when none is due.
bool HandOver() {
  SndAudioGuard audio;
  void* block = gOutput->buffer(gStream);
  if (!block) return false;
  std::memcpy(block, gBlock, kBlockBytes);
  gOutput->release(gStream);
  gBlockReady = false;
  return true;
}

void PumpRun() {
  std::unique_lock<std::mutex> lock(gMutex);
  while (!gQuit) {
    for (int n = 0; n < kBlocksPerWake && !gPaused; ++n) {
      if (!gBlockReady) RenderBlock();
      if (!HandOver()) break;
    }
    gWake.wait_for(lock, kPumpPeriod, [] { return gQuit; });
  }
}

// Ends the play in progress: the pump first, then the stream and the player.
void StopPlay() {
  std::unique_lock<std::mutex> lock(gMutex);
  if (!gPlaying) return;
  gQuit = true;
  lock.unlock();
  gWake.notify_all();
  if (gPump.joinable()) gPump.join();
  lock.lock();
  if (gStream) gOutput->close(gStream);
  gStream = nullptr;
  xmp_end_player(gPlaying->ctx);
  gPlaying = nullptr;
  gPaused = gEnded = gQuit = gBlockReady = false;
}

int Install(int voices) {
  std::lock_guard<std::mutex> lock(gMutex);
  gVoices = voices > 0 ? voices : kBgmModDefaultVoices;
  gInstalled = true;
  return gVoices;
}

void Remove() {
  StopPlay();
  std::lock_guard<std::mutex> lock(gMutex);
  gInstalled = false;
}

void* Load(const char* path) {
  if (!path) return nullptr;
  const std::string resolved = PathResolve(path);
  xmp_context ctx = xmp_create_context();
  if (!ctx) return nullptr;
  if (xmp_load_module(ctx, resolved.c_str()) != 0) {
    xmp_free_context(ctx);
    return nullptr;
  }
  auto* module = new (std::nothrow) XmpModule{ctx};
  if (!module) {
    xmp_release_module(ctx);
    xmp_free_context(ctx);
  }
  return module;
}

void Destroy(void* handle) {
  auto* module = static_cast<XmpModule*>(handle);
  if (!module) return;
  bool playing = false;
  {
    std::lock_guard<std::mutex> lock(gMutex);
    playing = gPlaying == module;
  }
  if (playing) StopPlay();
  xmp_release_module(module->ctx);
  xmp_free_context(module->ctx);
  delete module;
}

void Play(void* handle, int loop) {
  auto* module = static_cast<XmpModule*>(handle);
  if (!module) return;
  StopPlay();
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gInstalled) return;
  xmp_set_player(module->ctx, XMP_PLAYER_VOICES, gVoices);
  if (xmp_start_player(module->ctx, kBgmModRate, 0) != 0) return;
  gStream = gOutput->open(kBgmModBlockFrames, kBgmModRate);
  if (!gStream) {
    xmp_end_player(module->ctx);
    return;
  }
  xmp_set_player(module->ctx, XMP_PLAYER_VOLUME, XmpVolume(gVolume));
  gPlaying = module;
  gLoop = loop;
  gPaused = gEnded = gQuit = gBlockReady = false;
  try {
    gPump = std::thread(PumpRun);
  } catch (const std::system_error&) {
    // No thread, no music: the play ends here, silently.
    gOutput->close(gStream);
    gStream = nullptr;
    xmp_end_player(module->ctx);
    gPlaying = nullptr;
  }
}

void Stop() { StopPlay(); }

void SetPaused(bool paused) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gPlaying || gPaused == paused) return;
  gPaused = paused;
  gOutput->pause(gStream, paused ? 1 : 0);
}

void Pause() { SetPaused(true); }
void Resume() { SetPaused(false); }

void VolumeSet(int volume) {
  std::lock_guard<std::mutex> lock(gMutex);
  gVolume = volume < 0 ? 0 : (volume > 255 ? 255 : volume);
  if (gPlaying) xmp_set_player(gPlaying->ctx, XMP_PLAYER_VOLUME, XmpVolume(gVolume));
}

int VolumeGet() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gVolume;
}

const BgmModPlayer kXmpPlayer = {
    .install = Install,
    .remove = Remove,
    .load = Load,
    .destroy = Destroy,
    .play = Play,
    .stop = Stop,
    .pause = Pause,
    .resume = Resume,
    .volumeSet = VolumeSet,
    .volumeGet = VolumeGet,
};

}  // namespace

const BgmModPlayer* BgmModPlayerXmp() { return &kXmpPlayer; }

void BgmModOutputSet(const BgmModOutput* output) {
  std::lock_guard<std::mutex> lock(gMutex);
  if (!gPlaying) gOutput = output ? output : &kAllegroOutput;
}

int BgmModXmpIsPlaying() {
  std::lock_guard<std::mutex> lock(gMutex);
  return gPlaying && !gEnded ? 1 : 0;
}
