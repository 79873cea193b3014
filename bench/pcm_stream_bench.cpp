// The music output stream's write path, as a plug-in's decoding thread drives
// it: 8192-byte blocks of 16-bit stereo written with PcmStreamWrite, each
// after a PcmStreamUpdate that finds one block played, on a thread of its
// own. Beside it the floor: the same blocks copied into a ring of the same
// size on a thread of its own. The mixer is a stand-in that has played one
// block whenever the writer asks.
#include <benchmark/benchmark.h>

#include <allegro.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "lib/pcm-stream.h"
#include "lib/snd-lib.h"

namespace {

constexpr int kRate = 44100;
constexpr int kBlockBytes = 8192;
constexpr int kBlockFrames = kBlockBytes / 4;
constexpr int kBlocks = 8;
constexpr int kBatch = 2048;  // blocks per thread run: 16 MiB

std::atomic<int> gPlayPosition{0};

SAMPLE* CreateSample(int bits, int stereo, int freq, int len) {
  auto* sample = static_cast<SAMPLE*>(std::calloc(1, sizeof(SAMPLE)));
  sample->data = std::calloc(static_cast<size_t>(len) * (bits / 8) * (stereo ? 2 : 1), 1);
  sample->bits = bits;
  sample->stereo = stereo;
  sample->freq = freq;
  sample->len = static_cast<unsigned long>(len);
  return sample;
}

void DestroySample(SAMPLE* sample) {
  std::free(sample->data);
  std::free(sample);
}

int AllocateVoice(const SAMPLE*) { return 0; }
void VoiceCall(int) {}
void VoiceSet(int, int) {}
int VoicePosition(int) { return gPlayPosition.load(std::memory_order_relaxed); }
int NoLock() { return 0; }

const SndBackend kMixer = {
    .createSample = CreateSample,
    .destroySample = DestroySample,
    .allocateVoice = AllocateVoice,
    .deallocateVoice = VoiceCall,
    .voiceStart = VoiceCall,
    .voiceStop = VoiceCall,
    .voiceGetPosition = VoicePosition,
    .voiceSetVolume = VoiceSet,
    .voiceSetPan = VoiceSet,
    .voiceSetPlaymode = VoiceSet,
    .voiceLockOffered = NoLock,
};

std::vector<char> Block() {
  std::vector<char> block(kBlockBytes);
  for (int i = 0; i < kBlockBytes; ++i) block[static_cast<size_t>(i)] = static_cast<char>(i * 7);
  return block;
}

void PlayOneBlock() {
  gPlayPosition.store((gPlayPosition.load() + kBlockFrames) % (kBlockFrames * kBlocks), std::memory_order_relaxed);
}

void BM_PcmStreamWrite(benchmark::State& state) {
  SndBackendSet(&kMixer);
  gPlayPosition.store(0);
  PcmStream* stream = PcmStreamCreate(kRate, 16, 1, kBlockFrames, kBlocks, 1, 128, 255);
  const std::vector<char> block = Block();
  PcmStreamStart(stream);
  for (int i = 0; i < kBlocks - 1; ++i) PcmStreamWrite(stream, block.data(), kBlockBytes);
  bool refused = false;
  for (auto _ : state) {
    std::thread writer([&] {
      for (int i = 0; i < kBatch; ++i) {
        PlayOneBlock();
        PcmStreamUpdate(stream);
        refused |= PcmStreamWrite(stream, block.data(), kBlockBytes) != 0;
      }
    });
    writer.join();
  }
  if (refused) state.SkipWithError("a block was refused");
  state.SetBytesProcessed(state.iterations() * kBatch * kBlockBytes);
  PcmStreamDestroy(stream);
  SndBackendSet(nullptr);
}
BENCHMARK(BM_PcmStreamWrite)->UseRealTime();

// The floor: each block copied into a ring of eight blocks, wrapping.
void BM_RingCopyFloor(benchmark::State& state) {
  std::vector<char> ring(static_cast<size_t>(kBlockBytes) * kBlocks);
  const std::vector<char> block = Block();
  for (auto _ : state) {
    std::thread writer([&] {
      size_t at = 0;
      for (int i = 0; i < kBatch; ++i) {
        std::memcpy(ring.data() + at, block.data(), kBlockBytes);
        at = (at + kBlockBytes) % ring.size();
        benchmark::DoNotOptimize(ring.data());
      }
    });
    writer.join();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kBatch * kBlockBytes);
}
BENCHMARK(BM_RingCopyFloor)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
