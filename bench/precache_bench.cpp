// The scripted demo match of tests/game/data/match through the match pass,
// as a training match whose round does not end, while the pre-loading worker loads four characters (Brakka and Liora from
// their folders and from their zips, as list entries of their own), beside
// the same match with no batch. Each loading iteration sets the match up
// again and starts the batch outside the timing, then times the passes run
// until the batch is done; the other benchmark times as many passes from
// the match's start with no batch. Two sets of four entries take turns, so
// every batch loads four characters afresh and evicts the last batch's four
// (the cache holds the match's two and one batch). The table at the end
// gives both rates and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench-report.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/precache.h"
#include "lib/util.h"
#include "support/duel-driver.h"
#include "support/temp-dir.h"

namespace {

constexpr int32_t kBatch = 4;
constexpr int32_t kSets = 2;

Duel* gMatch = nullptr;
int32_t gFirstExtra = 0;  // list index of the first batch entry
int32_t gSet = 0;
int gPasses = 0;          // passes of the no-batch runs

// One iteration's batch started; false when the worker did not start.
bool BatchStart() {
  const int32_t first = gFirstExtra + gSet * kBatch;
  gSet = (gSet + 1) % kSets;
  for (int32_t c = first; c < first + kBatch; ++c) {
    if (!PrecacheAddChar(c)) return false;
  }
  return PrecacheStart() == 1;
}

// The passes run while one batch loads, timed; their count.
int RunWhileLoading(double* seconds) {
  const auto start = std::chrono::steady_clock::now();
  int passes = 0;
  while (!gMatch->over()) {
    gMatch->Tick();
    ++passes;
    if (PrecacheIsDone()) break;
  }
  *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return passes;
}

void BM_MatchWhileLoading(benchmark::State& state) {
  if (!gMatch) {
    state.SkipWithError("no match: the demo content is not built");
    return;
  }
  int64_t ticks = 0;
  for (auto _ : state) {
    gMatch->Restart();
    if (!BatchStart()) {
      state.SkipWithError("the batch did not start");
      break;
    }
    double seconds = 0.0;
    ticks += RunWhileLoading(&seconds);
    state.SetIterationTime(seconds);
    PrecacheWait();
  }
  state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
  state.counters["ticks"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kAvgIterations);
}

void BM_MatchNoBatch(benchmark::State& state) {
  if (!gMatch) {
    state.SkipWithError("no match: the demo content is not built");
    return;
  }
  int64_t ticks = 0;
  for (auto _ : state) {
    gMatch->Restart();
    const auto start = std::chrono::steady_clock::now();
    for (int t = 0; t < gPasses && !gMatch->over(); ++t) {
      gMatch->Tick();
      benchmark::DoNotOptimize(PrecacheIsDone());
      ++ticks;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["ticks/s"] = benchmark::Counter(static_cast<double>(ticks), benchmark::Counter::kIsRate);
}

class PrecacheReporter : public BenchTableReporter {
 public:
  void Collect(const Run& run) override {
    const auto it = run.counters.find("ticks/s");
    if (it != run.counters.end()) rates_[NameStarts(run, "BM_MatchWhileLoading") ? 0 : 1] = it->second.value;
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    if (rates_.size() < 2 || rates_[1] <= 0) return;
    std::printf("\npasses timed per run: about %d (while a batch of %d loads)\n", gPasses, kBatch);
    std::printf("match while loading: %12.0f ticks/s\n", rates_[0]);
    std::printf("match, no batch:     %12.0f ticks/s\n", rates_[1]);
    std::printf("ratio: %.2fx (goal: at least 0.9x on two or more cores)\n", rates_[0] / rates_[1]);
  }

 private:
  std::map<int, double> rates_;
};

}  // namespace

BENCHMARK(BM_MatchWhileLoading)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_MatchNoBatch)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  DuelOptions options;
  options.p2Life = 120;
  auto match = std::make_unique<Duel>(options);
  std::vector<DuelInput> script;
  if (match->ready() && PrecacheInit(1) &&
      DuelScriptParse(FileReadAll(std::string(TAROX_SOURCE_DIR) + "/tests/game/data/match/script.txt"), &script)) {
    match->SetScript(script);
    GameState& g = *gGame;
    // A training match: no KO and no time limit, so no round ends (and
    // waits for the batch, as the next round's set-up must) while a batch
    // loads.
    g.gameType = 3;
    // The batch entries: the four listed characters again, twice.
    const int32_t listed = g.charCount;
    gFirstExtra = listed;
    for (int32_t set = 0; set < kSets; ++set) {
      for (int32_t c = 0; c < kBatch; ++c) {
        const CharEntry& from = g.charList[c % listed];
        CharEntry& to = g.charList[g.charCount++];
        StrCopy(to.folder, sizeof to.folder, from.folder);
        StrCopy(to.defFile, sizeof to.defFile, from.defFile);
        StrCopy(to.displayName, sizeof to.displayName, from.displayName);
      }
    }
    // The match's two and one batch.
    g.charCacheLimit = 2 + kBatch;
    gMatch = match.get();
    // The no-batch runs time as many passes as a batch takes.
    gMatch->Restart();
    if (BatchStart()) {
      double seconds = 0.0;
      gPasses = RunWhileLoading(&seconds);
      PrecacheWait();
    }
    if (gPasses <= 0) gMatch = nullptr;
  }
  PrecacheReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (gMatch) PrecacheWait();
  gMatch = nullptr;
  match.reset();
  benchmark::Shutdown();
  return 0;
}
