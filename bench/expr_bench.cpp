// Nanoseconds per evaluation of script expressions, side by side with
// muparser evaluating the same expressions through its own API. Both read
// their operands from variables, so neither can fold the work away.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "game/compile-ctx.h"
#include "game/expr.h"
#include "game/p-make.h"

namespace {

struct Pair {
  const char* name;
  const char* script;  // this engine's form (var/fvar are the variables)
  const char* mu;      // muparser's form (a, b integer values; x, y floats)
};

const Pair kPairs[] = {
    {"int_arith", "var(1) * 3 + var(2) * 5 - 7", "a * 3 + b * 5 - 7"},
    {"int_div", "(var(1) + 100) / (var(2) + 1) - var(1) / 3", "(a + 100) / (b + 1) - a / 3"},
    {"float_arith", "fvar(1) * 0.5 + fvar(2) / 3.0 - 1.25", "x * 0.5 + y / 3.0 - 1.25"},
    {"nested", "((var(1) + 1) * ((var(2) - 2) + (var(1) * (var(2) + 3))))", "((a + 1) * ((b - 2) + (a * (b + 3))))"},
    {"compare", "var(1) > 3 && var(2) < 10 || var(1) = 7", "a > 3 && b < 10 || a == 7"},
    {"float_compare", "fvar(1) >= 1.5 && fvar(2) != 0.0", "x >= 1.5 && y != 0.0"},
    {"interval", "var(1) = [1, 5]", "a >= 1 && a <= 5"},
    {"mixed", "(var(1) * fvar(1) + 2) * (fvar(2) - var(2)) > 10", "(a * x + 2) * (y - b) > 10"},
};
constexpr int kPairCount = sizeof kPairs / sizeof kPairs[0];

struct Script {
  CompiledExpr expr{};
  PlayerRec player{};
};

Script* MakeScript(int i) {
  static Script scripts[kPairCount];
  static bool ready = false;
  if (!ready) {
    for (int k = 0; k < kPairCount; ++k) {
      CompileContext ctx;
      CompileContextInit(&ctx, nullptr, nullptr);
      if (!ExprCompile(kPairs[k].script, &scripts[k].expr, &ctx, nullptr, kExprAny)) {
        std::fprintf(stderr, "compile failed: %s: %s\n", kPairs[k].script, ctx.libErrorText);
        std::abort();
      }
      scripts[k].player.var[1] = 4;
      scripts[k].player.var[2] = 6;
      scripts[k].player.fvar[1] = 2.25f;
      scripts[k].player.fvar[2] = -1.5f;
    }
    ready = true;
  }
  return &scripts[i];
}

void BM_Tarox(benchmark::State& state) {
  Script* s = MakeScript(static_cast<int>(state.range(0)));
  int32_t i = 0;
  float f = 0.0f;
  for (auto _ : state) {
    ExprEval(&s->player, &s->expr, &i, &f);
    benchmark::DoNotOptimize(i);
    benchmark::DoNotOptimize(f);
  }
  state.SetLabel(kPairs[state.range(0)].name);
}

void BM_Muparser(benchmark::State& state) {
  double a = 4, b = 6, x = 2.25, y = -1.5;
  mu::Parser parser;
  parser.DefineVar("a", &a);
  parser.DefineVar("b", &b);
  parser.DefineVar("x", &x);
  parser.DefineVar("y", &y);
  parser.SetExpr(kPairs[state.range(0)].mu);
  parser.Eval();  // parses once; later calls run the bytecode
  for (auto _ : state) {
    double v = parser.Eval();
    benchmark::DoNotOptimize(v);
  }
  state.SetLabel(kPairs[state.range(0)].name);
}

BENCHMARK(BM_Tarox)->DenseRange(0, kPairCount - 1);
BENCHMARK(BM_Muparser)->DenseRange(0, kPairCount - 1);

// Prints the usual table, then one line per expression with both times and
// their ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // With repetitions only the medians go into the comparison.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      double ns = run.GetAdjustedCPUTime();
      std::string name = run.benchmark_name();
      (name.rfind("BM_Tarox", 0) == 0 ? tarox_ : mu_)[run.report_label] = ns;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-16s %12s %12s %8s\n", "expression", "tarox ns", "muparser ns", "ratio");
    double tSum = 0, mSum = 0;
    for (const Pair& p : kPairs) {
      double t = tarox_[p.name], m = mu_[p.name];
      tSum += t;
      mSum += m;
      std::printf("%-16s %12.2f %12.2f %8.2f\n", p.name, t, m, t > 0 ? m / t : 0.0);
    }
    std::printf("%-16s %12.2f %12.2f %8.2f   (ratio = muparser time / tarox time)\n", "all", tSum, mSum,
                tSum > 0 ? mSum / tSum : 0.0);
  }

 private:
  std::map<std::string, double> tarox_, mu_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  for (int k = 0; k < kPairCount; ++k) ExprFree(&MakeScript(k)->expr);
  return 0;
}
