// The demo match, computer against computer at level 8, seeded, headless,
// through the match frame loop (presentation goes nowhere: no screen), set
// up again until 10,000 ticks have run:
//   (a) with the speed test's settings (frameSkip 2000, speed-up), beside
//       the same ticks through MatchLogicTick alone (the floor);
//   (b) with every frame drawn at 320x240 into the video buffer.
// The closing table gives ticks or frames per second, the multiple of real
// time (60 a second), and each drawing layer's share of a drawn frame: the
// loop's own steps timed in run (b), and the stage, shadows, players with
// the draw queue, projectiles, explods and after-images timed one by one at
// one moment of the fight.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench-report.h"
#include "game/afterimg.h"
#include "game/explod.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/p-draw.h"
#include "game/proj-list.h"
#include "lib/draw-queue.h"
#include "support/frame-match.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kRealPerSecond = 60.0;
constexpr int32_t kTicks = 10000;

FrameMatch* gMatch = nullptr;

// Step intervals of run (b): from one step to the next, per step.
std::map<MatchFrameStep, double> gStepSeconds;
Clock::time_point gStepStart;
MatchFrameStep gStep = MatchFrameStep::kLogic;
bool gTimeSteps = false;

void StepTimer(MatchFrameStep step, int32_t) {
  if (!gTimeSteps) return;
  const Clock::time_point now = Clock::now();
  if (gStepStart != Clock::time_point{}) gStepSeconds[gStep] += std::chrono::duration<double>(now - gStepStart).count();
  gStep = step;
  gStepStart = now;
}

// Runs frame-loop matches until kTicks ticks have run; the ticks.
int64_t FrameLoopTicks(benchmark::State& state, bool speedTest) {
  GameState& g = *gGame;
  int64_t ticks = 0;
  while (ticks < kTicks) {
    state.PauseTiming();
    gMatch->Restart();
    g.speedTest = speedTest ? 1 : 0;
    g.disp.frameSkip = 0;
    state.ResumeTiming();
    gMatch->Run(static_cast<int32_t>(kTicks - ticks) + 1);
    ticks += g.gameTick;
  }
  g.speedTest = 0;
  return ticks;
}

void BM_SpeedTest(benchmark::State& state) {
  if (!gMatch) return state.SkipWithError("no match: the demo content is not built");
  int64_t ticks = 0;
  for (auto _ : state) ticks += FrameLoopTicks(state, true);
  state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
}

void BM_LogicTickOnly(benchmark::State& state) {
  if (!gMatch) return state.SkipWithError("no match: the demo content is not built");
  int64_t ticks = 0;
  for (auto _ : state) {
    int32_t run = 0;
    while (run < kTicks) {
      state.PauseTiming();
      gMatch->Restart();
      state.ResumeTiming();
      // The slow motion is the pass's: without it a KO would hold every
      // later tick back.
      for (; run < kTicks && !gGame->matchOver; ++run) {
        gGame->slowAcc = 0;
        MatchLogicTick();
      }
    }
    ticks += run;
  }
  state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
}

void BM_EveryFrameDrawn(benchmark::State& state) {
  if (!gMatch) return state.SkipWithError("no match: the demo content is not built");
  int64_t frames = 0;
  gStepSeconds.clear();
  gMatch->watch = StepTimer;
  for (auto _ : state) {
    gTimeSteps = true;
    gStepStart = Clock::time_point{};
    frames += FrameLoopTicks(state, false);
    gTimeSteps = false;
  }
  gMatch->watch = nullptr;
  state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
}

// One layer drawn n times at the match's present moment; seconds per draw.
template <typename Fn>
double LayerSeconds(Fn draw, int n = 2000) {
  const Clock::time_point start = Clock::now();
  for (int i = 0; i < n; ++i) draw();
  return std::chrono::duration<double>(Clock::now() - start).count() / n;
}

void LayerShares() {
  GameState& g = *gGame;
  gMatch->Restart();
  gMatch->Run(1500);  // into the fight
  PlayerRec* players[2] = {g.slots[1], g.slots[2]};
  const ShadowSettings shadow = ShadowSettingsOf(g.stage);
  struct Layer {
    const char* name;
    double seconds;
  };
  const Layer layers[] = {
      {"stage", LayerSeconds([] { StageDraw(); })},
      {"shadows", LayerSeconds([&] {
         for (PlayerRec* p : players) PlayerShadowDraw(p, shadow, g.stage.reflectionIntensity);
         for (PlayerRec* p : players) ProjListDrawShadows(p->projList);
         ExplodPoolDrawShadows(g.explods);
       })},
      {"players and queue", LayerSeconds([&] {
         DrawQueueClear(g.drawQueue);
         for (PlayerRec* p : players) PlayerDraw(p, 1.0f);
         DrawQueueDrawAll(g.drawQueue);
       })},
      {"projectiles", LayerSeconds([&] {
         for (PlayerRec* p : players) ProjListDraw(p->projList);
       })},
      {"explods", LayerSeconds([&] {
         for (int32_t layer = 0; layer <= 2; ++layer) ExplodPoolDraw(g.explods, layer);
       })},
      {"after-images", LayerSeconds([&] {
         for (PlayerRec* p : players) PlayerAfterImageDraw(p);
       })},
      {"fight-screen layers", LayerSeconds([] {
         for (int32_t layer = 0; layer <= 2; ++layer) FightScreenDraw(layer);
       })},
      {"screen elements", LayerSeconds([&] { ExplodPoolDraw(g.sysExplods, -1); })},
      {"combo", LayerSeconds([] {
         ComboDraw(1);
         ComboDraw(2);
       })},
  };
  DrawQueueClear(g.drawQueue);
  double total = 0.0;
  for (const Layer& l : layers) total += l.seconds;
  std::printf("\none moment of the fight (tick %d), each layer alone:\n", g.gameTick);
  for (const Layer& l : layers)
    std::printf("  %-20s %8.2f us  %5.1f %%\n", l.name, l.seconds * 1e6, total > 0 ? 100.0 * l.seconds / total : 0.0);
}

const char* StepName(MatchFrameStep s) {
  static const char* const kNames[] = {"logic pass and keys", "part 1 (stage, shadows)", "fight screen 0",
                                       "bar animation",        "part 2 (players...)",     "fight screen 1",
                                       "stage foreground",     "round texts",             "part 3 (elements...)",
                                       "fight screen 2",       "overlays, combo, debug",  "pause box",
                                       "frame end (present)"};
  return kNames[static_cast<int>(s)];
}

class FrameReporter : public BenchTableReporter {
 public:
  void Collect(const Run& run) override {
    for (const char* key : {"ticks/s", "frames/s"}) {
      const auto it = run.counters.find(key);
      if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n");
    for (const auto& [name, rate] : rates_)
      std::printf("%-36s %12.0f /s  %9.0fx real time\n", name.c_str(), rate, rate / kRealPerSecond);
    double total = 0.0;
    for (const auto& [step, seconds] : gStepSeconds) total += seconds;
    if (total <= 0.0) return;
    std::printf("\nrun (b), share of each step of the frame loop:\n");
    for (const auto& [step, seconds] : gStepSeconds)
      std::printf("  %-26s %5.1f %%\n", StepName(step), 100.0 * seconds / total);
  }

 private:
  std::map<std::string, double> rates_;
};

}  // namespace

BENCHMARK(BM_SpeedTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogicTickOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EveryFrameDrawn)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  auto match = std::make_unique<FrameMatch>(FrameMatchOptions{1, 8});
  if (match->ready()) gMatch = match.get();
  FrameReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (gMatch) LayerShares();
  gMatch = nullptr;
  match.reset();
  benchmark::Shutdown();
  return 0;
}
