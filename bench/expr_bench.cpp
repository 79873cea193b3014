// Nanoseconds per evaluation of script expressions, side by side with
// muparser evaluating the same expressions through its own API. Both read
// their operands from variables, so neither can fold the work away.
//
// Then nanoseconds per controller trigger test (TrigArrayTest) of
// trigger-heavy trigger arrays over a player of the fixture match, side by
// side with their floor: the same arrays with every trigger replaced by a
// variable holding the value that trigger gives, so every line holds or
// fails as before and only the triggers' own cost differs.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench-report.h"
#include "game/compile-ctx.h"
#include "game/expr.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/st-trig.h"
#include "lib/array.h"
#include "support/match-fixture.h"

namespace {

// One expression in both syntaxes. The two texts must ask for the same work, since nothing here
// compares their results: a change to one needs the same change to the other. The name is also the
// run label by which RatioReporter brings the two times together, so it has to be unique.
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

// The compiled expression with the player whose var and fvar it reads, so each pair has operands
// of its own.
struct Script {
  CompiledExpr expr{};
  PlayerRec player{};
};

// The first call compiles every pair, whichever index is asked for; later calls only hand out a
// pointer into the static array. The index must lie in 0 to kPairCount - 1. The expressions stay
// allocated until main frees them.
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
      // These must equal a, b, x and y in BM_Muparser, or the two sides would evaluate different
      // sums. With them int_arith gives 4 * 3 + 6 * 5 - 7 = 35, and mixed compares (4 * 2.25 + 2)
      // * (-1.5 - 6) = -82.5 with 10 and is false.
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
    // The result lands in i or f depending on the expression's type, so both are kept from the
    // optimizer below.
    ExprEval(&s->player, &s->expr, &i, &f);
    benchmark::DoNotOptimize(i);
    benchmark::DoNotOptimize(f);
  }
  state.SetLabel(kPairs[state.range(0)].name);
}

void BM_Muparser(benchmark::State& state) {
  // muparser computes in doubles, the integer operands included: its int_div is 104 / 7 - 4 / 3,
  // about 13.52, with no truncation.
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

// DenseRange includes both ends, hence the - 1. The argument is the index into kPairs.
BENCHMARK(BM_Tarox)->DenseRange(0, kPairCount - 1);
BENCHMARK(BM_Muparser)->DenseRange(0, kPairCount - 1);

// ---- Trigger arrays ----

// One controller's trigger lines: group -1 is triggerall. Braces mark the
// triggers that the floor replaces by a variable.
struct TrigLine {
  int32_t group;
  const char* text;
};
// The groups field counts the numbered groups from 0 up and leaves out triggerall: lines in groups
// -1, 0 and 1 make it 2.
struct TrigArraySpec {
  const char* name;
  std::vector<TrigLine> lines;
  int32_t groups;
};

// What stands outside the braces is evaluated in the floor too, so only a trigger's own reading
// belongs inside. Where the comparison is part of the trigger's syntax, as in animelem = 2, >= 1,
// the braces take in all of it.
const TrigArraySpec kArrays[] = {
    {"state_command",
     {{-1, "{command = \"x\"}"},
      {-1, "{statetype = S}"},
      {0, "{ctrl}"},
      {1, "{stateno} = [200, 299]"},
      {1, "{time} >= 2"},
      {1, "{movetype = A}"}},
     2},
    {"distance_anim",
     {{-1, "{p2bodydist x} < 60"},
      {-1, "{p2dist y} >= -20"},
      {0, "{animtime} = 0"},
      {1, "{animelem = 2, >= 1}"},
      {1, "{p2statetype != A}"}},
     2},
    {"redirections",
     {{-1, "{enemynear, statetype != A}"},
      {0, "{enemy, ctrl} = 0"},
      {1, "{partner, life} > 500"},
      {1, "{helper(11), stateno} = 1000"},
      {1, "{enemynear, pos y} = 0"}},
     2},
    {"const_ifelse",
     {{-1, "{const(data.life)} = 1000"},
      {0, "{ifelse(var(1) = 7, life, 0)} > 800"},
      {0, "{const(velocity.walk.fwd.x)} > 2.0"},
      {0, "{ifelse(fvar(2) > 2, pi, e)} < 3.5"}},
     1},
};
constexpr int kArrayCount = sizeof kArrays / sizeof kArrays[0];

FixtureMatch* Match() {
  static FixtureMatch* match = new FixtureMatch;  // kept for the whole run
  return match;
}

// The caller owns the returned expression and either frees it or puts it into an array that is
// freed later.
CompiledExpr CompileOrDie(const std::string& text) {
  CompiledExpr e{};
  std::string error;
  if (!Match()->Compile(text, &e, &error)) {
    std::fprintf(stderr, "compile failed: %s: %s\n", text.c_str(), error.c_str());
    std::abort();
  }
  return e;
}

// A return of 2 from ExprEval means a float result in f; otherwise the result is read from i. Both
// start at zero, so a result that was never written counts as not holding.
bool Holds(PlayerRec* p, const CompiledExpr& e) {
  int32_t i = 0;
  float f = 0.0f;
  return ExprEval(p, &e, &i, &f) == 2 ? f != 0.0f : i != 0;
}

struct TrigArrays {
  SlotArray* triggers[kArrayCount];
  SlotArray* floors[kArrayCount];
};

// Builds both forms of every array. The floor's variables (from index 20)
// are given the values the triggers have in the fixture's arranged state.
TrigArrays* Arrays() {
  // Built once, on the first call. The values stay in p1's variables afterwards, because the
  // floors read them at every test; writing to var or fvar from 20 up would change what the floors
  // give.
  static TrigArrays* arrays = [] {
    auto* a = new TrigArrays{};
    PlayerRec* p = Match()->p1;
    // Counted across all arrays and not reset for each, so a later array can't overwrite a
    // variable that an earlier floor reads.
    int32_t nextVar = 20, nextFVar = 20;
    for (int k = 0; k < kArrayCount; ++k) {
      const TrigArraySpec& spec = kArrays[k];
      a->triggers[k] = ArrayOf<CompiledExpr>::Create(16);
      a->floors[k] = ArrayOf<CompiledExpr>::Create(16);
      // The next line number within each group, indexed by group + 1 so that triggerall's -1 falls
      // on element 0. Groups -1, -1, 0, 1, 1, 1 get the numbers 0, 1, 0, 0, 1, 2.
      int32_t lineOf[64] = {};
      for (const TrigLine& line : spec.lines) {
        std::string real, floor;
        for (const char* c = line.text; *c; ++c) {
          if (*c != '{') {
            real += *c;
            floor += *c;
            continue;
          }
          // Every opening brace needs a closing one in the same text, and braces can't nest: the
          // first closing brace ends the trigger.
          const char* close = std::strchr(c, '}');
          const std::string trigger(c + 1, close);
          real += trigger;
          CompiledExpr value = CompileOrDie(trigger);
          int32_t i = 0;
          float f = 0.0f;
          char name[24];
          // The trigger's own result type picks fvar or var, so the rest of the line works on the
          // same type in both forms. "{time} >= 2" becomes "var(N) >= 2", with N the next free
          // index.
          if (ExprEval(p, &value, &i, &f) == 2) {
            p->fvar[nextFVar] = f;
            std::snprintf(name, sizeof name, "fvar(%d)", nextFVar++);
          } else {
            p->var[nextVar] = i;
            std::snprintf(name, sizeof name, "var(%d)", nextVar++);
          }
          ExprFree(&value);
          floor += name;
          // The loop's ++c then steps past the closing brace.
          c = close;
        }
        CompiledExpr r = CompileOrDie(real), fl = CompileOrDie(floor);
        // Compares each line by itself first, so a mismatch is reported with its text; the test of
        // the whole array below can only name the array.
        if (Holds(p, r) != Holds(p, fl)) {
          std::fprintf(stderr, "floor differs: %s / %s\n", real.c_str(), floor.c_str());
          std::abort();
        }
        const int32_t number = lineOf[line.group + 1]++;
        // r and fl are not freed here, since the arrays go on using them until main releases both.
        ArrayAdd(a->triggers[k], &r, line.group, number);
        ArrayAdd(a->floors[k], &fl, line.group, number);
      }
      if (TrigArrayTest(p, a->triggers[k], spec.groups) != TrigArrayTest(p, a->floors[k], spec.groups)) {
        std::fprintf(stderr, "floor test differs: %s\n", spec.name);
        std::abort();
      }
    }
    if (!Match()->Warnings().empty()) {
      std::fprintf(stderr, "warnings while building the arrays:\n%s\n", Match()->Warnings().c_str());
      std::abort();
    }
    return a;
  }();
  return arrays;
}

void TrigArrayRun(benchmark::State& state, bool floor) {
  const int k = static_cast<int>(state.range(0));
  // Arrays() is called ahead of the timed loop, so compiling and checking on first use stay out of
  // the measurement.
  SlotArray* lines = floor ? Arrays()->floors[k] : Arrays()->triggers[k];
  PlayerRec* p = Match()->p1;
  const int32_t groups = kArrays[k].groups;
  for (auto _ : state) {
    int fired = TrigArrayTest(p, lines, groups);
    benchmark::DoNotOptimize(fired);
  }
  state.SetLabel(kArrays[k].name);
}

void BM_TrigArray(benchmark::State& state) { TrigArrayRun(state, false); }
void BM_TrigFloor(benchmark::State& state) { TrigArrayRun(state, true); }

BENCHMARK(BM_TrigArray)->DenseRange(0, kArrayCount - 1);
BENCHMARK(BM_TrigFloor)->DenseRange(0, kArrayCount - 1);

// Prints the usual table, then one line per expression with both times and
// their ratio.
class RatioReporter : public BenchTableReporter {
 public:
  void Collect(const Run& run) override {
    // CPU time per iteration, in nanoseconds because no benchmark here sets another unit. A later
    // run with the same label replaces the earlier figure.
    const double ns = run.GetAdjustedCPUTime();
    if (NameStarts(run, "BM_Tarox")) tarox_[run.report_label] = ns;
    if (NameStarts(run, "BM_Muparser")) mu_[run.report_label] = ns;
    if (NameStarts(run, "BM_TrigArray")) trig_[run.report_label] = ns;
    if (NameStarts(run, "BM_TrigFloor")) floor_[run.report_label] = ns;
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-16s %12s %12s %8s\n", "expression", "tarox ns", "muparser ns", "ratio");
    double tSum = 0, mSum = 0;
    for (const Pair& p : kPairs) {
      // A name that was not run, for instance because of a filter, reads as 0 here, and its ratio
      // is printed as 0 instead of dividing by zero.
      double t = tarox_[p.name], m = mu_[p.name];
      tSum += t;
      mSum += m;
      std::printf("%-16s %12.2f %12.2f %8.2f\n", p.name, t, m, t > 0 ? m / t : 0.0);
    }
    // A ratio of the sums, not a mean of the ratios, so slower expressions weigh more. Above 1
    // means muparser took longer.
    std::printf("%-16s %12.2f %12.2f %8.2f   (ratio = muparser time / tarox time)\n", "all", tSum, mSum,
                tSum > 0 ? mSum / tSum : 0.0);
    // The second table needs both sides; a run filtered to one of them ends here.
    if (trig_.empty() || floor_.empty()) return;
    std::printf("\n%-16s %12s %12s %8s\n", "trigger array", "trigger ns", "floor ns", "ratio");
    double trigSum = 0, floorSum = 0;
    for (const TrigArraySpec& a : kArrays) {
      double t = trig_[a.name], f = floor_[a.name];
      trigSum += t;
      floorSum += f;
      // The other way round from the first table: 1.00 means the triggers cost no more than
      // reading variables, and higher is slower.
      std::printf("%-16s %12.2f %12.2f %8.2f\n", a.name, t, f, f > 0 ? t / f : 0.0);
    }
    std::printf("%-16s %12.2f %12.2f %8.2f   (ratio = trigger time / floor time)\n", "all", trigSum, floorSum,
                floorSum > 0 ? trigSum / floorSum : 0.0);
  }

 private:
  std::map<std::string, double> tarox_, mu_, trig_, floor_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // MakeScript and Arrays build on first use, so after a filtered run these loops may first build
  // what they then free. The fixture match is still alive here, as it is never deleted.
  for (int k = 0; k < kPairCount; ++k) ExprFree(&MakeScript(k)->expr);
  for (int k = 0; k < kArrayCount; ++k) {
    ExprArrayFree(Arrays()->triggers[k]);
    ExprArrayFree(Arrays()->floors[k]);
  }
  return 0;
}
