// The closing tables of the benchmarks compare runs of one process. Each
// reporter collects the runs that count (no error; of repetitions only the
// median) and prints its own table once every run has ended.
#pragma once
#include <benchmark/benchmark.h>

#include <vector>

class BenchTableReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      Collect(run);
    }
  }

 protected:
  virtual void Collect(const Run& run) = 0;
  static bool NameStarts(const Run& run, const char* prefix) { return run.benchmark_name().rfind(prefix, 0) == 0; }
};
