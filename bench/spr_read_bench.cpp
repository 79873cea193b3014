// Loading a character-sized sprite archive (2,000 images) against the floor
// of reading the same file's bytes. Both run in one process on the same
// file; the ratio of the two is printed at the end.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "lib/util.h"
#include "lib/vfile.h"
#include "platform/path-resolve.h"
#include "spr-write.h"

namespace {

constexpr int kImages = 2000;
constexpr int kWidth = 64;
constexpr int kHeight = 96;

// Pixel art as characters have it: transparent margins around a body of
// short runs and single pixels.
std::vector<uint8_t> Picture(int seed) {
  std::vector<uint8_t> px(static_cast<size_t>(kWidth) * kHeight, 0);
  uint32_t r = 0x9E3779B9u * static_cast<uint32_t>(seed + 1);
  for (int y = 8; y < kHeight - 4; ++y) {
    const int left = 12 + (y * 7 + seed) % 9;
    const int right = kWidth - 12 - (y * 5 + seed) % 9;
    uint8_t colour = 1;
    for (int x = left; x < right; ++x) {
      r = r * 1664525u + 1013904223u;
      if ((r >> 28) < 6) colour = static_cast<uint8_t>(1 + (r >> 16) % 40);
      px[static_cast<size_t>(y) * kWidth + x] = colour;
    }
  }
  return px;
}

const std::string& ArchivePath() {
  static const std::string path = [] {
    char dir[] = "/tmp/tarox-spr-bench-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    std::vector<SprImage> images;
    ToolPalette pal{};
    for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>(i * 7);
    for (int i = 0; i < kImages; ++i) {
      const std::vector<uint8_t> px = Picture(i % 97);
      if (i % 10 == 9) {
        images.push_back(SprImageLinked(i / 10, i % 10, 30, 90, i - 1));
      } else {
        images.push_back(SprImageFromPixels(i / 10, i % 10, 30, 90, kWidth, kHeight, px.data(), pal, i != 0));
      }
    }
    const std::string file = std::string(dir) + "/bench.sff";
    if (!ToolFileWrite(file, SprWrite(images))) std::abort();
    return file;
  }();
  return path;
}

int64_t FileBytes() {
  FILE* f = std::fopen(ArchivePath().c_str(), "rb");
  const long size = UtilFileSize(f);
  std::fclose(f);
  return size;
}

// The floor: the file's bytes into memory, as the buffered loader reads them.
void BM_ReadFileBytes(benchmark::State& state) {
  std::vector<uint8_t> block(static_cast<size_t>(FileBytes()));
  for (auto _ : state) {
    FILE* f = PathOpen(ArchivePath().c_str(), "rb");
    const size_t got = std::fread(block.data(), 1, block.size(), f);
    std::fclose(f);
    benchmark::DoNotOptimize(got);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * FileBytes());
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);

void LoadArchive(benchmark::State& state, int32_t buffered) {
  SprReadSetBuffered(buffered);
  for (auto _ : state) {
    SprArchive* archive = SprReadFile(ArchivePath().c_str());
    if (!archive || SprArchiveSpriteCount(archive) != kImages) {
      state.SkipWithError("load failed");
      break;
    }
    SprArchiveFree(archive);
  }
  SprReadSetBuffered(0);
  state.SetBytesProcessed(state.iterations() * FileBytes());
}

void BM_LoadArchiveFromDisk(benchmark::State& state) { LoadArchive(state, 0); }
BENCHMARK(BM_LoadArchiveFromDisk)->Unit(benchmark::kMillisecond);

void BM_LoadArchiveBuffered(benchmark::State& state) { LoadArchive(state, 1); }
BENCHMARK(BM_LoadArchiveBuffered)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the ratio line.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && !run.error_occurred)
        times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const auto floor = times_.find("BM_ReadFileBytes");
    if (floor == times_.end() || floor->second <= 0) return;
    std::printf("archive: %d images, %lld bytes\n", kImages, static_cast<long long>(FileBytes()));
    for (const auto& [name, time] : times_) {
      if (name != floor->first) std::printf("%s / BM_ReadFileBytes = %.2f\n", name.c_str(), time / floor->second);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const std::string path = ArchivePath();
  std::remove(path.c_str());
  rmdir(path.substr(0, path.rfind('/')).c_str());
  return 0;
}
