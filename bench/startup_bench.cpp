// Start-up to the first drawn frame: GameInit without sound on the demo
// content (under an X display: run it with xvfb-run), the logo storyboard
// opened and its first frame drawn into the 320x240 buffer, then
// GameShutdown; one cycle per iteration. Beside it the floor: reading the
// bytes of every file the cycle opened for reading. The files are recorded
// where every open of the engine's file layer ends, the C library's fopen,
// which this program interposes. At the end: both times, their ratio, and
// the slowest steps of one cycle by the status log's lines.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench-report.h"
#include "bench-run-folder.h"
#include "game/cmdline.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/init.h"
#include "lib/bgm.h"
#include "lib/cutscene.h"
#include "lib/log.h"
#include "lib/pal-lib.h"
#include "lib/util.h"
#include "lib/vbuf.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// What the interposed calls record while a cycle runs.
struct Recorder {
  bool on = false;
  std::set<std::string> readFiles;
  FILE* log = nullptr;  // the status log, once it is opened
  std::vector<std::pair<Clock::time_point, std::string>> logLines;
};
Recorder gRec;

bool ForReading(const char* mode) { return mode && mode[0] == 'r' && !std::strchr(mode, '+'); }

}  // namespace

// The C library's fopen, recorded. The engine's files all open through it.
extern "C" FILE* fopen(const char* path, const char* mode) {
  using Fn = FILE* (*)(const char*, const char*);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "fopen"));
  FILE* file = real(path, mode);
  if (gRec.on && file && path) {
    if (ForReading(mode)) gRec.readFiles.insert(fs::absolute(path).lexically_normal().string());
    if (std::strcmp(fs::path(path).filename().c_str(), "taroxw.log") == 0) gRec.log = file;
  }
  return file;
}

namespace {

constexpr const char* kArgs[] = {"tarox", "-nosound", "-nojoy"};

LaunchOptions Options() {
  std::vector<char*> argv;
  for (const char* a : kArgs) argv.push_back(const_cast<char*>(a));
  LaunchOptions options;
  CmdLineRead(&options, static_cast<int>(argv.size()), argv.data());
  return options;
}

std::string& LogDir() {
  static std::string dir;
  return dir;
}

// One start-up to the logo's first frame and the shutdown; false when the
// logo does not draw.
bool Cycle() {
  LogReset();
  LogFolderSet(LogDir().c_str());
  const LaunchOptions options = Options();
  int32_t mode = -1;
  GameInit(&options, &mode);
  char found[kPathMax];
  Storyboard* sb = FileFind(gGame->logoStoryboard, found, nullptr) ? SceneOpen(found, "scene") : nullptr;
  if (sb) {
    SceneCallbacksSet(sb, BgmMainFilePlay, BgmMainStop);
    VBufSelect(gGame->screenBuf, 0);
    SceneTick(sb);
    PalGlobalReset();
    SceneFade(sb);
    PalGlobalUpdate();
    SceneDraw(sb);
    benchmark::DoNotOptimize(VBufTarget().archive);
    SceneFree(sb);
  }
  GameShutdown(mode);
  LogWrite("close log");
  return sb != nullptr;
}

void BM_StartUpToFirstFrame(benchmark::State& state) {
  for (auto _ : state) {
    if (!Cycle()) {
      state.SkipWithError("the logo storyboard does not open");
      break;
    }
  }
}

void BM_Floor(benchmark::State& state) {
  std::vector<char> buffer;
  int64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (const std::string& path : gRec.readFiles) {
      FILE* f = fopen(path.c_str(), "rb");
      if (!f) continue;
      std::fseek(f, 0, SEEK_END);
      const long n = std::ftell(f);
      std::fseek(f, 0, SEEK_SET);
      buffer.resize(static_cast<size_t>(n > 0 ? n : 0));
      bytes += static_cast<int64_t>(std::fread(buffer.data(), 1, buffer.size(), f));
      std::fclose(f);
      benchmark::DoNotOptimize(buffer.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
  state.counters["files"] = static_cast<double>(gRec.readFiles.size());
}

// The log's text reaches the file at each flush (LogWrite flushes every
// message): each message's time is its flush's.
void RecordedCycle() {
  gRec = Recorder{};
  gRec.on = true;
  Cycle();
  gRec.on = false;
}

class RatioReporter : public BenchTableReporter {
 public:
  void Collect(const Run& run) override {
    (NameStarts(run, "BM_StartUp") ? cycle_ : floor_) = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nstart-up to the first frame %.2f ms, floor %.3f ms (%zu files), ratio %.1f\n", cycle_, floor_,
                gRec.readFiles.size(), floor_ > 0 ? cycle_ / floor_ : 0.0);
  }

 private:
  double cycle_ = 0, floor_ = 0;
};

// The slowest steps of one cycle: the time from one log message to the next.
void SlowestStepsPrint(const std::vector<std::pair<double, std::string>>& steps) {
  std::vector<std::pair<double, std::string>> sorted = steps;
  std::sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::printf("slowest steps of one cycle (ms to the next log message):\n");
  for (size_t i = 0; i < sorted.size() && i < 8; ++i) std::printf("  %8.3f  %s\n", sorted[i].first, sorted[i].second.c_str());
}

std::vector<std::pair<double, std::string>> StepsTimed() {
  // Reads the status log back after a cycle whose every message was timed by
  // the flush that wrote it.
  std::vector<std::pair<double, std::string>> steps;
  for (size_t i = 0; i + 1 < gRec.logLines.size(); ++i) {
    const double ms =
        std::chrono::duration<double, std::milli>(gRec.logLines[i + 1].first - gRec.logLines[i].first).count();
    steps.push_back({ms, gRec.logLines[i].second + "  ->  " + gRec.logLines[i + 1].second});
  }
  return steps;
}

}  // namespace

// LogWrite flushes after every message; the flush of the status log marks
// the time of the message it wrote.
extern "C" int fflush(FILE* stream) {
  using Fn = int (*)(FILE*);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "fflush"));
  if (gRec.on && stream && stream == gRec.log) {
    const long end = std::ftell(stream);
    const int result = real(stream);
    gRec.on = false;  // reading the log back is not the cycle's
    FILE* back = fopen((LogDir() + "/taroxw.log").c_str(), "rb");
    gRec.on = true;
    if (back) {
      static long done = 0;
      if (end < done) done = 0;
      std::string text(static_cast<size_t>(end > done ? end - done : 0), '\0');
      std::fseek(back, done, SEEK_SET);
      text.resize(std::fread(text.data(), 1, text.size(), back));
      std::fclose(back);
      done = end;
      std::string shown;
      for (char c : text) shown += c == '\n' ? std::string("\\n") : std::string(1, c);
      gRec.logLines.push_back({Clock::now(), shown});
    }
    return result;
  }
  return real(stream);
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  BenchRunFolder folder;
  if (!BenchRunFolderMake("startbench", &folder)) return 1;
  const std::string scratch = folder.scratch.string();
  const fs::path run = folder.run;
  fs::remove(run / "taroxw.log");
  LogDir() = scratch;
  const fs::path start = fs::current_path();
  fs::current_path(run);
  RecordedCycle();
  const std::vector<std::pair<double, std::string>> steps = StepsTimed();
  benchmark::RegisterBenchmark("BM_StartUpToFirstFrame", BM_StartUpToFirstFrame)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_Floor", BM_Floor)->Unit(benchmark::kMillisecond);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  SlowestStepsPrint(steps);
  LogReset();
  fs::current_path(start);
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return 0;
}
