// The scripted duel of tests/game/data/duel (Brakka against Liora, 600
// ticks, fighting from the first) through the duel driver's match pass,
// headless and with nothing drawn, once with the hit pass and once without
// it (and so outside the round state machine, which would switch it on) in
// the same run. The set-up (loading both characters, the stage, the script)
// happens before the timing; each iteration sets the match up again outside
// the timing and runs all 600 ticks. The table at the end gives ticks per second, the multiple of
// real time (60 ticks a second) and the hit pass's share.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench-report.h"
#include "game/common.h"
#include "game/p-make.h"
#include "lib/util.h"
#include "support/duel-driver.h"
#include "support/temp-dir.h"

namespace {

constexpr int kTicks = 600;
constexpr double kRealTicksPerSecond = 60.0;

Duel* gDuel = nullptr;

// The last tick's trace of a whole run from the start.
std::string RunWhole(Duel* duel) {
  duel->Restart();
  for (int t = 0; t < kTicks; ++t) duel->Tick();
  return duel->TraceLine(duel->p1) + "\n" + duel->TraceLine(duel->p2);
}

void BM_Duel(benchmark::State& state) {
  if (!gDuel) {
    state.SkipWithError("no duel: the demo content is not built");
    return;
  }
  gDuel->hitPass = state.range(0) != 0;
  gDuel->Restart();
  for (auto _ : state) {
    state.PauseTiming();
    gDuel->Restart();
    state.ResumeTiming();
    for (int t = 0; t < kTicks; ++t) gDuel->Tick();
    benchmark::DoNotOptimize(gDuel->p2->life);
  }
  const double ticks = static_cast<double>(state.iterations()) * kTicks;
  state.counters["ticks/s"] = benchmark::Counter(ticks, benchmark::Counter::kIsRate);
  state.counters["x realtime"] = benchmark::Counter(ticks / kRealTicksPerSecond, benchmark::Counter::kIsRate);
  state.SetLabel(gDuel->hitPass ? "with the hit pass" : "without the hit pass");
}

// The usual table, then ticks per second and the multiple of real time of
// both, and how much longer a tick with the hit pass takes.
class DuelReporter : public BenchTableReporter {
 public:
  void Collect(const Run& run) override {
    const auto it = run.counters.find("ticks/s");
    if (it != run.counters.end()) rate_[run.report_label] = it->second.value;
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double with = rate_["with the hit pass"], without = rate_["without the hit pass"];
    std::printf("\n%-24s %14s %12s\n", "", "ticks/s", "x realtime");
    std::printf("%-24s %14.0f %12.0f\n", "with the hit pass", with, with / kRealTicksPerSecond);
    std::printf("%-24s %14.0f %12.0f\n", "without the hit pass", without, without / kRealTicksPerSecond);
    if (with > 0) std::printf("a tick with the hit pass takes %.2fx the time of one without\n", without / with);
    std::printf("(goal: 1,000x real time, and the hit pass within 1.5x)\n");
  }

 private:
  std::map<std::string, double> rate_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  const std::string script = FileReadAll(std::string(TAROX_SOURCE_DIR) + "/tests/game/data/duel/script.txt");
  std::vector<DuelInput> events;
  std::string error;
  DuelOptions options;
  options.fightFromStart = true;
  Duel* duel = new Duel(options);
  if (!DuelScriptParse(script, &events, &error) || script.empty()) {
    std::fprintf(stderr, "duel_bench: no script: %s\n", error.c_str());
  } else if (!duel->ready()) {
    std::fprintf(stderr, "duel_bench: %s\n", duel->error().c_str());
  } else {
    duel->SetScript(events);
    // A restarted duel must run as the first did, or the timing measures
    // something else than the scripted duel.
    const std::string first = RunWhole(duel), again = RunWhole(duel);
    if (first != again) {
      std::fprintf(stderr, "duel_bench: a restarted duel runs differently:\n%s\n%s\n", first.c_str(), again.c_str());
    } else {
      std::printf("The duel ends with:\n%s\n", first.c_str());
      gDuel = duel;
    }
  }
  benchmark::RegisterBenchmark("BM_Duel", BM_Duel)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
  DuelReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  delete duel;
  return 0;
}
