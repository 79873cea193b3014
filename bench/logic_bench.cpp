// The scripted demo match of tests/game/data/match through the match pass
// (MatchLogicPass: the whole logic tick with the round state machine, the
// camera and the palette steps; nothing drawn), and in the same run the two
// players' PlayerUpdate alone over the same number of ticks (the floor), and
// the same match with both players computer-controlled at level 5.
// Set-up (content copy, stage, characters) happens before the timing; each
// iteration sets the match up again outside the timing. The table at the
// end gives ticks per second of both, their ratio and the multiple of real
// time (60 ticks a second).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench-report.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "support/duel-driver.h"
#include "support/temp-dir.h"

namespace {

constexpr double kRealTicksPerSecond = 60.0;
constexpr int32_t kComputerLevel = 5;

Duel* gMatch = nullptr;
int gPasses = 0;

// The rates every benchmark here reports: ticks a second and the multiple
// of real time.
void TickRatesSet(benchmark::State& state, double ticks) {
  state.counters["ticks/s"] = benchmark::Counter(ticks, benchmark::Counter::kIsRate);
  state.counters["x realtime"] = benchmark::Counter(ticks / kRealTicksPerSecond, benchmark::Counter::kIsRate);
}

void BM_MatchPass(benchmark::State& state) {
  if (!gMatch) return state.SkipWithError("no match: the demo content is not built");
  for (auto _ : state) {
    state.PauseTiming();
    gMatch->Restart();
    state.ResumeTiming();
    for (int t = 0; t < gPasses && !gMatch->over(); ++t) gMatch->Tick();
    benchmark::DoNotOptimize(gGame->roundsWon[1]);
  }
  TickRatesSet(state, static_cast<double>(state.iterations()) * gPasses);
}

// The computer players' match: the script's keys reach no computer player.
void BM_ComputerMatch(benchmark::State& state) {
  if (!gMatch) return state.SkipWithError("no match: the demo content is not built");
  int64_t passes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    gGame->cmdAi[0] = gGame->cmdAi[1] = kComputerLevel;
    gMatch->Restart();
    state.ResumeTiming();
    for (int t = 0; t < gPasses && !gMatch->over(); ++t) gMatch->Tick();
    passes += gMatch->tick();
    benchmark::DoNotOptimize(gGame->roundsWon[1]);
  }
  gGame->cmdAi[0] = gGame->cmdAi[1] = -1;
  TickRatesSet(state, static_cast<double>(passes));
}

void BM_PlayerUpdateOnly(benchmark::State& state) {
  if (!gMatch) return state.SkipWithError("no match: the demo content is not built");
  for (auto _ : state) {
    state.PauseTiming();
    gMatch->Restart();
    state.ResumeTiming();
    for (int t = 0; t < gPasses; ++t) {
      PlayerUpdate(gMatch->p1);
      PlayerUpdate(gMatch->p2);
      ++gGame->gameTick;
    }
    benchmark::DoNotOptimize(gMatch->p2->life);
  }
  TickRatesSet(state, static_cast<double>(state.iterations()) * gPasses);
}

class LogicReporter : public BenchTableReporter {
 public:
  void Collect(const Run& run) override {
    const auto it = run.counters.find("ticks/s");
    if (it == run.counters.end()) return;
    rates_[NameStarts(run, "BM_MatchPass") ? 0 : NameStarts(run, "BM_ComputerMatch") ? 2 : 1] = it->second.value;
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (rates_.size() < 2) return;
    std::printf("\nticks (passes) of the match: %d\n", gPasses);
    std::printf("match pass:        %12.0f ticks/s  %9.0fx real time\n", rates_[0], rates_[0] / kRealTicksPerSecond);
    std::printf("PlayerUpdate only: %12.0f ticks/s  %9.0fx real time\n", rates_[1], rates_[1] / kRealTicksPerSecond);
    std::printf("the whole tick takes %.2f times the players' updates alone\n", rates_[1] / rates_[0]);
    if (rates_.count(2) && rates_[2] > 0) {
      std::printf("computer match:    %12.0f ticks/s  %9.0fx real time\n", rates_[2], rates_[2] / kRealTicksPerSecond);
      std::printf("the AI's share of a computer match's tick: %.1f %% (goal: at most 25 %%, and 1,000x real time)\n",
                  100.0 * (1.0 - rates_[2] / rates_[0]));
    }
  }

 private:
  std::map<int, double> rates_;
};

}  // namespace

BENCHMARK(BM_MatchPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComputerMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlayerUpdateOnly)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TempDir logDir;
  DuelOptions options;
  options.p2Life = 120;
  auto match = std::make_unique<Duel>(options);
  if (match->ready()) {
    std::vector<DuelInput> script;
    if (DuelScriptParse(FileReadAll(std::string(TAROX_SOURCE_DIR) + "/tests/game/data/match/script.txt"), &script)) {
      match->SetScript(script);
      // The passes of one whole match: the same count for both benchmarks.
      while (!match->over() && match->tick() < 20000) match->Tick();
      gPasses = match->tick();
      gMatch = match.get();
    }
  }
  LogicReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  gMatch = nullptr;
  match.reset();
  benchmark::Shutdown();
  return 0;
}
