// The computer players' cost: Brakka against Liora through the duel
// driver's logic tick, 600 ticks an iteration, once as the scripted duel of
// tests/game/data/duel (the floor: players, hit pass and learning, no
// computer) and once with both players computer-controlled at level 5 and
// no script, side by side in one run. Each iteration restarts the round
// outside the timing. The table at the end gives both tick rates, the share
// of a computer tick the AI adds, and the computer duel as a multiple of
// real time (60 ticks a second).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench-report.h"
#include "game/p-ai.h"
#include "game/p-make.h"
#include "lib/util.h"
#include "support/duel-driver.h"
#include "support/temp-dir.h"

namespace {

constexpr int kTicks = 600;
constexpr double kRealTicksPerSecond = 60.0;
constexpr int32_t kLevel = 5;

Duel* gDuel = nullptr;
std::vector<DuelInput> gScript;

void Prepare(bool computer, uint32_t round) {
  gDuel->SetScript(computer ? std::vector<DuelInput>{} : gScript);
  gDuel->Restart();
  if (!computer) return;
  UtilRandSeed(1000u + round);
  for (PlayerRec* p : {gDuel->p1, gDuel->p2}) {
    p->ai.isAi = 1;
    AiLevelSet(&p->ai, kLevel);
  }
}

void BM_Match(benchmark::State& state) {
  if (!gDuel) {
    state.SkipWithError("no duel: the demo content is not built");
    return;
  }
  const bool computer = state.range(0) != 0;
  uint32_t round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Prepare(computer, round++);
    state.ResumeTiming();
    for (int t = 0; t < kTicks; ++t) gDuel->Tick();
    benchmark::DoNotOptimize(gDuel->p2->life);
  }
  const double ticks = static_cast<double>(state.iterations()) * kTicks;
  state.counters["ticks/s"] = benchmark::Counter(ticks, benchmark::Counter::kIsRate);
  state.counters["x realtime"] = benchmark::Counter(ticks / kRealTicksPerSecond, benchmark::Counter::kIsRate);
  state.SetLabel(computer ? "computer against computer" : "scripted");
}

class AiReporter : public BenchTableReporter {
 public:
  void Collect(const Run& run) override {
    const auto it = run.counters.find("ticks/s");
    if (it != run.counters.end()) rate_[run.report_label] = it->second.value;
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double scripted = rate_["scripted"], computer = rate_["computer against computer"];
    std::printf("\n%-28s %14s %12s\n", "", "ticks/s", "x realtime");
    std::printf("%-28s %14.0f %12.0f\n", "scripted (the floor)", scripted, scripted / kRealTicksPerSecond);
    std::printf("%-28s %14.0f %12.0f\n", "computer against computer", computer, computer / kRealTicksPerSecond);
    if (scripted > 0 && computer > 0) {
      const double share = 1.0 - computer / scripted;
      std::printf("the AI's share of a computer tick: %.1f %%\n", 100.0 * share);
    }
    std::printf("(goal: the AI's share at most 25 %%, the computer match at least 1,000x real time)\n");
  }

 private:
  std::map<std::string, double> rate_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::string script = FileReadAll(std::string(TAROX_SOURCE_DIR) + "/tests/game/data/duel/script.txt");
  std::string error;
  Duel* duel = new Duel();
  if (!DuelScriptParse(script, &gScript, &error) || script.empty()) {
    std::fprintf(stderr, "ai_bench: no script: %s\n", error.c_str());
  } else if (!duel->LoadDemo(DuelRunDir(), &error)) {
    std::fprintf(stderr, "ai_bench: no demo characters at %s: %s\n", DuelRunDir().c_str(), error.c_str());
  } else {
    gDuel = duel;
  }
  benchmark::RegisterBenchmark("BM_Match", BM_Match)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
  AiReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  delete duel;
  return 0;
}
