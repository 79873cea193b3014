// Command recognition for one player per tick: each demo character's whole
// command list over the recorded input stream of the command trace
// (tests/game/data/cmd-trace/input.txt), recognised with both command kinds
// and the held pass as player control does, against the floor of the same
// replay doing only the buffer pop and the history record of each tick's
// event. The table at the end gives ns per player per tick, the ratio, and
// what 8 players cost against 1% of a 60 Hz frame (167 us).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench-report.h"
#include "../tests/support/cmd-script.h"
#include "game/cmd-buf.h"
#include "game/cmd-file.h"
#include "game/compile-ctx.h"

namespace fs = std::filesystem;

namespace {

struct Case {
  std::string name;
  CommandList list{};
};

std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

std::vector<CmdTickInput>& Input() {
  static std::vector<CmdTickInput> input;
  return input;
}

// The source tree: the first folder above the executable that holds the
// trace's input stream.
fs::path SourceRoot() {
  std::error_code ec;
  for (fs::path at = fs::canonical("/proc/self/exe", ec).parent_path(); !at.empty(); at = at.parent_path()) {
    if (fs::exists(at / "tests/game/data/cmd-trace/input.txt", ec)) return at;
    if (at == at.root_path()) break;
  }
  return {};
}

bool Setup() {
  const fs::path root = SourceRoot();
  if (root.empty()) {
    std::fprintf(stderr, "the source tree (tests/game/data/cmd-trace/input.txt) is not above the executable\n");
    return false;
  }
  std::ifstream in(root / "tests/game/data/cmd-trace/input.txt");
  std::stringstream text;
  text << in.rdbuf();
  if (!CmdScriptParse(text.str(), &Input())) return false;
  static CompileContext ctx;
  for (const char* name : {"brakka", "liora"}) {
    const fs::path cmd = root / "content/chars" / name / (std::string(name) + ".cmd");
    CompileContextInit(&ctx, nullptr, nullptr);
    Case c;
    c.name = name;
    if (!CmdFileLoad(cmd.c_str(), &c.list, &ctx)) {
      std::fprintf(stderr, "%s: %s\n", cmd.c_str(), ctx.errorText);
      return false;
    }
    Cases().push_back(c);
  }
  return true;
}

// One replay of the whole stream; recognise false gives the floor.
void Replay(CmdRig* rig, bool recognise) {
  rig->tick = 1;
  rig->buffer = CommandBuffer{};
  rig->history = InputHistory{};
  rig->table = CmdActiveTable{};
  for (const CmdTickInput& t : Input()) {
    if (recognise) {
      rig->Step(t);
      continue;
    }
    rig->Feed(t);
    const int32_t event = CmdBufPop(&rig->buffer);
    InputHistoryPush(&rig->buffer, &rig->history, event, rig->tick++);
  }
}

void Run(benchmark::State& state, bool recognise) {
  const Case& c = Cases()[static_cast<size_t>(state.range(0))];
  CmdRig rig;
  rig.list = &c.list;
  for (auto _ : state) {
    Replay(&rig, recognise);
    benchmark::DoNotOptimize(rig.table.active);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Input().size()));
  state.SetLabel(c.name);
}

void BM_Recognize(benchmark::State& state) { Run(state, true); }
void BM_Floor(benchmark::State& state) { Run(state, false); }

class RatioReporter : public BenchTableReporter {
 public:
  void Collect(const Run& run) override {
    const double ns = run.GetAdjustedRealTime() / static_cast<double>(Input().size());  // ns per tick
    (NameStarts(run, "BM_Recognize") ? recognise_ : floor_)[run.report_label] = ns;
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-10s %16s %12s %8s %18s\n", "character", "recognise ns", "floor ns", "ratio", "8 players us");
    for (const Case& c : Cases()) {
      const double r = recognise_[c.name], f = floor_[c.name];
      std::printf("%-10s %16.1f %12.1f %8.2f %18.3f\n", c.name.c_str(), r, f, f > 0 ? r / f : 0.0, 8 * r / 1000.0);
    }
    std::printf("(per player per tick over %zu ticks; goals: ratio 5 or less, 8 players under 167 us)\n",
                Input().size());
  }

 private:
  std::map<std::string, double> recognise_, floor_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (!Setup()) return 1;
  for (size_t i = 0; i < Cases().size(); ++i) {
    benchmark::RegisterBenchmark("BM_Recognize", BM_Recognize)->Arg(static_cast<int64_t>(i))->Unit(benchmark::kNanosecond);
    benchmark::RegisterBenchmark("BM_Floor", BM_Floor)->Arg(static_cast<int64_t>(i))->Unit(benchmark::kNanosecond);
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (Case& c : Cases()) CmdListFree(&c.list);
  return 0;
}
