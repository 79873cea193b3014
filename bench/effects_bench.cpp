// One match pass with every pool full beside the plain two-player pass, in
// the same run, through the duel driver with nothing drawn and the shipped
// configuration's limits (explodmax 8, helpermax 4, playerprojectilemax 5,
// afterimagemax 1). The full pass: two spawn-flood characters (every tick
// each tries an explod, a projectile, a helper and a trail, and so do
// their helpers) whose spawns last, warmed up until every explod slot,
// every helper slot and both players' projectile lists are in use for
// good; each pass then updates the
// full explod pool, every projectile list, the helpers' updates and the
// trail's record, and runs the hit pass over six players and ten
// projectiles. The plain pass: Brakka against Liora standing. Rounds never
// time out. The table at the end gives both times per pass and their ratio
// (goal: at most 10x), with the share of timed passes that found every
// pool full (all of them: nothing the flood makes ends).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "bench-report.h"
#include "game/explod.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/proj-list.h"
#include "lib/array.h"
#include "support/duel-driver.h"
#include "support/spawn-flood.h"

namespace {

constexpr int kWarmTicks = 120;

std::unique_ptr<Duel> gPlain, gFull;

bool PoolsFull() {
  const GameState& g = *gGame;
  if (g.explods->count != g.explods->capacity) return false;
  for (int32_t slot = 5; slot <= 4 + g.helperMax; ++slot) {
    if (!g.slots[slot] || !g.slots[slot]->enabled) return false;
  }
  for (int32_t slot = 1; slot <= 2; ++slot) {
    const ProjList* list = g.slots[slot]->projList;
    if (!list || list->projectiles->used != list->projectiles->capacity) return false;
  }
  return true;
}

std::unique_ptr<Duel> Make(bool flood) {
  DuelOptions options;
  options.fightFromStart = true;
  if (flood) {
    options.first = options.second = {SpawnFloodFolder(), SpawnFloodDef()};
    options.files = SpawnFloodFiles(true);
  }
  auto duel = std::make_unique<Duel>(options);
  if (!duel->ready()) std::fprintf(stderr, "effects_bench: %s\n", duel->error().c_str());
  return duel;
}

// Each duel owns the game state while it runs: the one not running is
// started again from its set-up before its own benchmark.
void Prepare(Duel* duel) {
  duel->Restart();
  gGame->roundTimer = -1;
  for (int t = 0; t < kWarmTicks; ++t) duel->Tick();
}

void BM_Pass(benchmark::State& state) {
  const bool full = state.range(0) != 0;
  Duel* duel = (full ? gFull : gPlain).get();
  if (!duel || !duel->ready()) {
    state.SkipWithError("no duel: the demo content is not built");
    return;
  }
  Prepare(duel);
  if (full && !PoolsFull()) {
    state.SkipWithError("the flood did not fill the pools");
    return;
  }
  int64_t fullPasses = 0;
  for (auto _ : state) {
    duel->Tick();
    state.PauseTiming();
    fullPasses += PoolsFull() ? 1 : 0;
    state.ResumeTiming();
  }
  state.counters["full share"] = static_cast<double>(fullPasses) / static_cast<double>(state.iterations());
  state.SetLabel(full ? "every pool full" : "two players");
}

class EffectsReporter : public BenchTableReporter {
 public:
  void Collect(const Run& run) override {
    time_[run.report_label] = run.GetAdjustedRealTime();
    const auto it = run.counters.find("full share");
    if (it != run.counters.end()) share_[run.report_label] = it->second.value;
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const double plain = time_["two players"], full = time_["every pool full"];
    std::printf("\n%-18s %14s %12s\n", "", "us per pass", "pools full");
    std::printf("%-18s %14.2f %12s\n", "two players", plain, "-");
    std::printf("%-18s %14.2f %11.0f%%\n", "every pool full", full, 100.0 * share_["every pool full"]);
    if (plain > 0) std::printf("a pass with every pool full takes %.2fx the plain pass\n", full / plain);
    std::printf("(goal: at most 10x)\n");
  }

 private:
  std::map<std::string, double> time_, share_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // One game state at a time: the plain duel is made, measured and freed
  // before the flood's.
  benchmark::RegisterBenchmark("BM_Pass/plain", [](benchmark::State& s) {
    if (!gPlain) {
      gFull.reset();
      gPlain = Make(false);
    }
    BM_Pass(s);
  })->Arg(0)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("BM_Pass/full", [](benchmark::State& s) {
    if (!gFull) {
      gPlain.reset();
      gFull = Make(true);
    }
    BM_Pass(s);
  })->Arg(1)->Unit(benchmark::kMicrosecond);
  EffectsReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  gFull.reset();
  return 0;
}
