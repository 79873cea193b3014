// Definition-file parsing throughput: our parser against inih on the same
// generated 2 MB text, from memory and from disk.
#include <benchmark/benchmark.h>
#include <ini.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lib/txt-parse.h"
#include "lib/vfile.h"

namespace {

// Times five benchmarks over one generated text. Text() builds it on first use and TextFile()
// writes the same bytes to disk once, so every benchmark calls them before its timing loop to keep
// that work out of the measurement. Four of the benchmarks report bytes per second and come in
// pairs, TxtParse beside inih, from memory and from file; the fifth times lookups in a text that
// is already parsed. main removes the file after the last benchmark.
constexpr size_t kTextSize = 2 * 1024 * 1024;

// A character's states file in miniature, repeated: many groups, short key
// lines, long trigger lines (some past 255 characters), comments of every
// length, blank lines and inline comments.
std::string DefinitionText() {
  // The size is tested only between states, so the last state is written whole and the text ends
  // somewhat past kTextSize.
  std::string text = "; generated states file\n\n";
  uint32_t seed = 12345;
  // A fixed seed makes the text the same on every run, so results can be compared. The product
  // wraps modulo 2^32, and the result comes from the upper bits because the low bits of such a
  // generator repeat quickly. The first call gives 21468, so state 0 gets 2 + 21468 % 5 = 5
  // [State] groups.
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int state = 0; text.size() < kTextSize; ++state) {
    text += "[Statedef " + std::to_string(state) + "]\n";
    text += "type    = S\nmovetype= I\nphysics = S\n";
    text += "anim = " + std::to_string(state * 10) + "   ; action\n";
    text += "velset = 0,0\nctrl = 1\nsprpriority = 2\n\n";
    for (int c = 0, n = 2 + static_cast<int>(next() % 5); c < n; ++c) {
      text += "[State " + std::to_string(state) + ", " + std::to_string(c) + "]\n";
      text += "type = ChangeState\n";
      std::string trigger = "trigger1 = time = 0";
      // Up to 23 terms of 16 to 18 characters follow the 19 of the start. From 15 terms on the
      // line always passes 255 characters: the shortest such line has 264.
      for (int t = 0, terms = static_cast<int>(next() % 24); t < terms; ++t) {
        trigger += " && (var(" + std::to_string(t) + ") > " + std::to_string(next() % 100) + ")";
      }
      text += trigger + "\n";
      text += "trigger2 = command = \"holdfwd\" && stateno != 20\n";
      text += "value = " + std::to_string(next() % 1000) + "\n";
      text += "x = " + std::to_string(next() % 50) + ".5 ; horizontal\n";
      if (next() % 3 == 0) text += ";" + std::string(next() % 300, '-') + "\n";
      if (next() % 4 == 0) text += "; Note: " + std::string(40 + next() % 80, 'n') + "\n";
      text += "\n";
    }
  }
  return text;
}

const std::string& Text() {
  static const std::string text = DefinitionText();
  return text;
}

// The process id in the name keeps parallel runs apart. A short write aborts, since the throughput
// figures count Text().size() bytes for this file.
const std::string& TextFile() {
  static const std::string path = [] {
    std::string p = "/tmp/tarox-bench-" + std::to_string(getpid()) + ".def";
    FILE* out = std::fopen(p.c_str(), "wb");
    if (!out || std::fwrite(Text().data(), 1, Text().size(), out) != Text().size()) std::abort();
    std::fclose(out);
    return p;
  }();
  return path;
}

struct InihCounts {
  long pairs = 0;
  long bytes = 0;
};

// Minimal work per pair, about what a caller that stores a pointer would do.
int InihHandler(void* user, const char* section, const char* name, const char* value) {
  auto* counts = static_cast<InihCounts*>(user);
  ++counts->pairs;
  counts->bytes += value[0];
  // inih takes a nonzero return as success; 0 would mark the line as an error.
  return 1;
}

void BM_TxtParseMem(benchmark::State& state) {
  const std::string& text = Text();
  int32_t lines = 0;
  for (auto _ : state) {
    VFile* file = VFileMemOpen(text.data(), text.size(), "rb");
    TxtFile* txt = TxtParseReadMem(file, kTxtReadOnly);
    if (!txt) state.SkipWithError("parse failed");
    // SkipWithError does not leave the loop body, so the rest of this pass still runs and txt may
    // be null here.
    lines = txt ? txt->lineCount : 0;
    benchmark::DoNotOptimize(lines);
    TxtParseClose(txt);
    VFileClose(file);
  }
  state.counters["lines"] = lines;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_InihString(benchmark::State& state) {
  const std::string& text = Text();
  InihCounts counts;
  for (auto _ : state) {
    // Reset on each pass, so the pairs counter shows one parse and not the sum over all
    // iterations.
    counts = InihCounts{};
    ini_parse_string(text.c_str(), InihHandler, &counts);
    benchmark::DoNotOptimize(counts);
  }
  state.counters["pairs"] = static_cast<double>(counts.pairs);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}

void BM_TxtParseFile(benchmark::State& state) {
  const std::string& path = TextFile();
  for (auto _ : state) {
    TxtFile* txt = TxtParseOpen(path.c_str());
    if (!txt) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(txt);
    TxtParseClose(txt);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Text().size()));
}

void BM_InihFile(benchmark::State& state) {
  const std::string& path = TextFile();
  InihCounts counts;
  for (auto _ : state) {
    counts = InihCounts{};
    ini_parse(path.c_str(), InihHandler, &counts);
    benchmark::DoNotOptimize(counts);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(Text().size()));
}

// Only the seek and the key lookup are timed; the parse happens once, before the loop. [Statedef]
// groups have no "value" key and [State] groups do, so both misses and hits are measured.
void BM_TxtParseLookup(benchmark::State& state) {
  // The cost callers pay after parsing: a group and a key in it.
  VFile* file = VFileMemOpen(Text().data(), Text().size(), "rb");
  TxtFile* txt = TxtParseReadMem(file, kTxtReadOnly);
  VFileClose(file);
  int32_t group = 0;
  for (auto _ : state) {
    TxtParseGroupSeek(txt, group);
    benchmark::DoNotOptimize(TxtParseGetValue(txt, "value"));
    // The large stride avoids walking neighbouring groups in order. With 10000 groups it would go
    // 0, 7919, 5838. As 7919 is prime, every group is reached unless the count is a multiple of
    // it.
    group = (group + 7919) % txt->groupCount;
  }
  TxtParseClose(txt);
}

BENCHMARK(BM_TxtParseMem)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InihString)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TxtParseFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InihFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TxtParseLookup);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // If a filter left out both file benchmarks, TextFile() first creates the file here, and it is
  // then removed like any other.
  std::remove(TextFile().c_str());
  return 0;
}
