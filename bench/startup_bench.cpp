// Start-up to the first drawn title frame: the program's entry function
// without sound on a copy of the demo content whose motif names no logo or
// intro storyboard (under an X display: run it with xvfb-run), timed from
// the entry to the end of the title's first drawn frame. There an Esc is
// queued, so the title chooses Exit and the run shuts down before the next
// cycle; one cycle per iteration. Beside it the floor: reading the bytes of
// every file the cycle opened for reading up to that frame (the X
// library's locale and compose tables among them). The files are recorded
// where every open of the engine's file layer ends, the C library's fopen
// (and fopen64, the zip reader's), which this program interposes. At the end: both times,
// their ratio, and the slowest steps of one cycle by the status log's lines.
#include <allegro.h>
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench-floor.h"
#include "bench-report.h"
#include "bench-run-folder.h"
#include "game/game-state.h"
#include "game/menus.h"
#include "lib/kbll-lib.h"
#include "lib/log.h"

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

using OpenFn = FILE* (*)(const char*, const char*);

FILE* OpenRecorded(OpenFn real, const char* path, const char* mode) {
  FILE* file = real(path, mode);
  if (gRec.on && file && path) {
    if (ForReading(mode)) gRec.readFiles.insert(fs::absolute(path).lexically_normal().string());
    if (std::strcmp(fs::path(path).filename().c_str(), "taroxw.log") == 0) gRec.log = file;
  }
  return file;
}

}  // namespace

// The C library's fopen, recorded: the engine's files open through it, the
// zip reader's through its 64-bit twin.
extern "C" FILE* fopen(const char* path, const char* mode) {
  static const OpenFn real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "fopen"));
  return OpenRecorded(real, path, mode);
}
extern "C" FILE* fopen64(const char* path, const char* mode) {
  static const OpenFn real = reinterpret_cast<OpenFn>(dlsym(RTLD_NEXT, "fopen64"));
  return OpenRecorded(real, path, mode);
}

namespace {

constexpr const char* kArgs[] = {"tarox", "-nosound", "-nojoy"};

std::string& LogDir() {
  static std::string dir;
  return dir;
}

// The title's first frame ends the timed part of a cycle. Without a logo
// or intro storyboard it is the first frame any screen ends.
struct TitleStop {
  Clock::time_point drawn;
  int32_t frames = 0;
  bool firstDrawn = false;
};

void TitleFrameEnd(void* user) {
  TitleStop& stop = *static_cast<TitleStop*>(user);
  if (stop.frames++ == 0) {
    stop.drawn = Clock::now();
    stop.firstDrawn = ScreenFrameDrawn() != 0;
    if (gRec.on) gRec.logLines.push_back({stop.drawn, "(the title's first frame drawn)"});
    // The floor reads what the run opened up to here.
    gRec.on = false;
  }
  // Read by the title's next frame: Exit, without the fade-out. Pressed
  // again at any later frame, so a run that missed it still ends.
  KbLowLevelCallback(KEY_ESC);
  KbLowLevelCallback(KEY_ESC | kKbAllegroRelease);
}

// One run of the entry to its title's first frame and on to the end; the
// time to that frame, or a negative one when the title never drew it.
double Cycle() {
  LogReset();
  LogFolderSet(LogDir().c_str());
  std::vector<char*> argv;
  for (const char* a : kArgs) argv.push_back(const_cast<char*>(a));
  TitleStop stop;
  ScreenFrameHookSet(TitleFrameEnd, &stop);
  const Clock::time_point start = Clock::now();
  MainEntry(static_cast<int>(argv.size()), argv.data());
  ScreenFrameHookSet(nullptr, nullptr);
  // Two frames: the first, and the one that read the Esc.
  if (!stop.firstDrawn || stop.frames != 2) return -1;
  return std::chrono::duration<double>(stop.drawn - start).count();
}

void BM_StartUpToTitle(benchmark::State& state) {
  for (auto _ : state) {
    const double seconds = Cycle();
    if (seconds < 0) {
      state.SkipWithError("the title's first frame was not drawn, or Esc did not end the title");
      break;
    }
    state.SetIterationTime(seconds);
  }
}

void BM_Floor(benchmark::State& state) {
  std::vector<BenchFloorFile> files;
  for (const std::string& path : gRec.readFiles) files.push_back({path, ""});
  BenchFloorRun(state, files);
  state.counters["files"] = static_cast<double>(gRec.readFiles.size());
}

// The motif's file list without its logo and intro storyboards, so the
// title is the first screen the entry shows.
bool StoryboardsUnnamed(const fs::path& systemDef) {
  std::ifstream in(systemDef);
  if (!in) return false;
  std::string kept, line;
  while (std::getline(in, line)) {
    const size_t key = line.find_first_not_of(" \t");
    const bool named = key != std::string::npos &&
                       (line.compare(key, 15, "logo.storyboard") == 0 || line.compare(key, 16, "intro.storyboard") == 0);
    if (!named) kept += line + "\n";
  }
  in.close();
  std::ofstream out(systemDef, std::ios::trunc);
  out << kept;
  return static_cast<bool>(out);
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
    std::printf("\nstart-up to the first title frame %.2f ms, floor %.3f ms (%zu files), ratio %.1f\n", cycle_, floor_,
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
  if (!StoryboardsUnnamed(run / "data/system.def")) {
    std::fprintf(stderr, "cannot rewrite %s\n", (run / "data/system.def").c_str());
    return 1;
  }
  LogDir() = scratch;
  const fs::path start = fs::current_path();
  fs::current_path(run);
  RecordedCycle();
  const std::vector<std::pair<double, std::string>> steps = StepsTimed();
  benchmark::RegisterBenchmark("BM_StartUpToTitle", BM_StartUpToTitle)->Unit(benchmark::kMillisecond)->UseManualTime();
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
