// Frames per second of the screens outside the match, in the real window
// that start-up opens (under an X display: run it with xvfb-run), every
// frame drawn and none waiting for the 60 Hz timer: the title menu with
// speed-up on, the select screen with the speed test flag set (it waits
// for the timer otherwise). Select screen rosters: the demo's, and a
// generated full grid of 255 characters with portraits, each in two looks:
// Versus (both cursors, both big portraits and names) and Team Versus (both
// team menus over the grid). Beside them the floor: the bare frame, clear
// and present only. Figures are frames per second and multiples of real
// time (60 frames per second), in wall-clock time; the closing table puts
// every screen beside the bare frame.
#include <allegro.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench-report.h"
#include "bench-run-folder.h"
#include "game/charsel.h"
#include "game/cmdline.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/init.h"
#include "game/menus.h"
#include "lib/gfx.h"
#include "lib/kbll-lib.h"
#include "lib/log.h"
#include "lib/spr-read.h"
#include "lib/spr-lib.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "spr-write.h"
#include "tool-io.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kFramesPerRun = 240;
constexpr double kRealTimeFps = 60.0;
constexpr int32_t kGridSide = 16;
constexpr int32_t kFullRoster = 255;

LaunchOptions Options() {
  const char* args[] = {"tarox", "-nosound", "-nojoy"};
  std::vector<char*> argv;
  for (const char* a : args) argv.push_back(const_cast<char*>(a));
  LaunchOptions options;
  CmdLineRead(&options, static_cast<int>(argv.size()), argv.data());
  return options;
}

// Portraits of every generated character: (9000,0) for the box and (9000,1)
// for the big picture.
std::string PortraitsWrite(const fs::path& folder) {
  ToolPalette pal{};
  for (int i = 0; i < 256; ++i) {
    pal[i * 3] = uint8_t(i);
    pal[i * 3 + 1] = uint8_t(255 - i);
    pal[i * 3 + 2] = uint8_t(i / 2);
  }
  auto image = [&pal](int number, int w, int h) {
    std::vector<uint8_t> pixels(size_t(w) * h);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(1 + i % 200);
    return SprImageFromPixels(9000, number, 0, 0, w, h, pixels.data(), pal);
  };
  const std::string path = (folder / "portraits.sff").string();
  ToolFileWrite(path, SprWrite({image(0, 16, 16), image(1, 100, 120)}));
  return path;
}

// The grid as the select definition would leave it for 255 characters.
void FullGridMake(const std::string& portraits) {
  GameState* g = gGame;
  SelectConfig& s = g->select;
  SelectCellsFree();
  s.rows = s.columns = kGridSide;
  s.posX = 8;
  s.posY = 40;
  s.cellSizeX = s.cellSizeY = 17;
  s.cellSpacing = 1;
  s.portraitOffsetX = s.portraitOffsetY = 0;
  for (int p = 0; p < 2; ++p) {
    s.startRow[p] = 7;
    s.startColumn[p] = p == 0 ? 3 : 12;
  }
  s.cells = static_cast<SelectCell*>(UtilCalloc(kGridSide * kGridSide, sizeof(SelectCell)));
  for (int32_t i = 0; i < kGridSide * kGridSide; ++i) {
    SelectCell& cell = s.cells[i];
    cell.charIndex = i < kFullRoster ? i : -2;
    if (i >= kFullRoster) continue;
    std::snprintf(cell.displayName, sizeof cell.displayName, "Fighter %i", i + 1);
    cell.portraits = SprReadFile(portraits.c_str());
    CharEntry& e = g->charList[i];
    e.gridPos = i;
    e.palDefined = 0xFFF;
  }
  g->charCount = kFullRoster;
  SelectMemoryReset();
  TeamMenuMemoryReset();
}

// What the screens' end-of-frame hook counts; Esc is queued from the
// frame escAt on (0: never), which ends the title on the frame after.
struct FrameCount {
  int64_t frames = 0;
  int64_t drawn = 0;
  int64_t escAt = 0;
  int64_t runFrames = 0;  // frames of the screen run now going
};
FrameCount gCount;

void FrameEnd(void*) {
  ++gCount.frames;
  gCount.drawn += ScreenFrameDrawn();
  if (gCount.escAt > 0 && ++gCount.runFrames >= gCount.escAt) {
    KbLowLevelCallback(KEY_ESC);
    KbLowLevelCallback(KEY_ESC | kKbAllegroRelease);
  }
}

void RatesSet(benchmark::State& state, int64_t frames, int64_t drawn) {
  state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
  state.counters["x_realtime"] =
      benchmark::Counter(static_cast<double>(frames) / kRealTimeFps, benchmark::Counter::kIsRate);
  if (drawn != frames) state.SkipWithError("a frame was skipped: every frame must be drawn");
}

// One screen run per iteration; fps from the frames the hook counted.
template <typename Run>
void ScreenFrames(benchmark::State& state, Run run) {
  gCount = FrameCount{};
  for (auto _ : state) run();
  gCount.escAt = 0;
  RatesSet(state, gCount.frames, gCount.drawn);
}

void SelectFrames(benchmark::State& state, int32_t mode) {
  SelectScreenFrameLimitSet(kFramesPerRun);
  ScreenFrames(state, [mode] {
    gGame->menuChoice = mode;
    SelectScreen(mode, 0);
  });
  SelectScreenFrameLimitSet(0);
}

// The title menu with speed-up on, its demo timer off; Esc at the last
// frames ends each run without the fade-out.
void BM_TitleFrame(benchmark::State& state) {
  GameState* g = gGame;
  const int32_t speedup = g->speedup, demoWait = g->demoWaitTime;
  g->speedup = 1;
  g->demoWaitTime = -1;
  ScreenFrames(state, [] {
    gCount.runFrames = 0;
    gCount.escAt = kFramesPerRun - 1;
    gGame->menuChoice = 0;
    TitleMenuRun();
  });
  g->speedup = speedup;
  g->demoWaitTime = demoWait;
}

void BM_BareFrame(benchmark::State& state) {
  int64_t frames = 0;
  for (auto _ : state) {
    VBufSelect(gGame->disp.picture320, 0);
    VBufClear(0);
    DispPresent(&gGame->disp);
    ++frames;
  }
  RatesSet(state, frames, frames);
}

// Every screen beside the bare frame: frames per second, multiples of
// real time and the frame's cost in bare frames.
class ScreenTableReporter : public BenchTableReporter {
 public:
  void Collect(const Run& run) override {
    const auto fps = run.counters.find("fps");
    if (fps == run.counters.end()) return;
    rows_.push_back({run.benchmark_name(), fps->second.value});
    if (NameStarts(run, "BM_BareFrame")) bare_ = fps->second.value;
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-52s %10s %12s %12s\n", "screen", "frames/s", "x real time", "bare frames");
    for (const auto& [name, fps] : rows_) {
      std::printf("%-52s %10.0f %12.1f %12.1f%s\n", name.c_str(), fps, fps / kRealTimeFps, fps > 0 ? bare_ / fps : 0.0,
                  fps / kRealTimeFps < 20.0 ? "  below 20x" : "");
    }
  }

 private:
  std::vector<std::pair<std::string, double>> rows_;
  double bare_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  BenchRunFolder folder;
  if (!BenchRunFolderMake("selectbench", &folder)) return 1;
  const std::string scratch = folder.scratch.string();
  const fs::path run = folder.run;
  LogFolderSet(scratch.c_str());
  const fs::path start = fs::current_path();
  fs::current_path(run);
  const LaunchOptions options = Options();
  int32_t startMode = kStartNormal;
  GameInit(&options, &startMode);
  if (!CharListCreate() || !SelectDefOpen(gGame->select.selectPath) || !SelectDefLoad()) {
    std::fprintf(stderr, "the demo roster does not load: %s\n", ErrGameText());
    return 1;
  }
  gGame->speedTest = 1;
  // The window's retrace wait would pace the frames as the timer does.
  gGame->vretrace = 0;
  // Every frame drawn: no frame skipping when a frame comes late.
  gGame->disp.frameSkip = 0;
  ScreenFrameHookSet(FrameEnd, nullptr);
  const std::string portraits = PortraitsWrite(scratch);
  benchmark::RegisterBenchmark("BM_BareFrame", BM_BareFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();
  benchmark::RegisterBenchmark("BM_TitleFrame", BM_TitleFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("BM_SelectFrame/demo/versus", [](benchmark::State& s) { SelectFrames(s, 1); })
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("BM_SelectFrame/demo/team_menus", [](benchmark::State& s) { SelectFrames(s, 3); })
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("BM_SelectFrame/grid255/versus",
                               [portraits](benchmark::State& s) {
                                 FullGridMake(portraits);
                                 SelectFrames(s, 1);
                               })
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("BM_SelectFrame/grid255/team_menus",
                               [portraits](benchmark::State& s) {
                                 FullGridMake(portraits);
                                 SelectFrames(s, 3);
                               })
      ->Unit(benchmark::kMillisecond)->UseRealTime();
  ScreenTableReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  ScreenFrameHookSet(nullptr, nullptr);
  StageListFree();
  CharListFree();
  gGame->charCount = 0;
  GameShutdown(startMode);
  LogReset();
  fs::current_path(start);
  std::error_code ec;
  fs::remove_all(scratch, ec);
  return 0;
}
