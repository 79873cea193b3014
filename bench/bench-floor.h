// The floor a loading benchmark is measured against: the time to read the
// bytes of the files the loader opens, through the stream layer it uses,
// with a zip opened once for the members read one after another from it,
// as the loaders do. The ratio reporter closes the run with one line per
// case: the load time, the floor and their ratio.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench-report.h"
#include "lib/vfile.h"

// A file the loader opens: a disk file, or a member of a zip.
struct BenchFloorFile {
  std::string path;    // the disk file, or the zip
  std::string member;  // empty for a disk file
};

// One file's bytes into *buffer; the zip of the member before it stays open
// while the members come from it.
inline int64_t BenchFloorReadOne(const BenchFloorFile& f, VFile** zip, std::string* zipPath,
                                 std::vector<uint8_t>* buffer) {
  VFile* file = nullptr;
  if (f.member.empty()) {
    file = VFileOpen(f.path.c_str(), "rb");
  } else if (*zip && *zipPath == f.path) {
    if (!VFileZipMemberOpen(*zip, f.member.c_str())) return 0;
    file = *zip;
  } else {
    if (*zip) VFileClose(*zip);
    *zip = VFileZipOpen(f.path.c_str(), f.member.c_str());
    *zipPath = f.path;
    file = *zip;
  }
  if (!file) return 0;
  const int64_t n = VFileRemaining(file);
  if (n > 0) {
    buffer->resize(static_cast<size_t>(n));
    VFileRead(buffer->data(), 1, static_cast<size_t>(n), file);
  }
  if (file != *zip) VFileClose(file);
  return n > 0 ? n : 0;
}

// The floor benchmark's loop: every file read once an iteration, the bytes
// of one pass counted as processed.
inline void BenchFloorRun(benchmark::State& state, const std::vector<BenchFloorFile>& files) {
  std::vector<uint8_t> buffer;
  int64_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    VFile* zip = nullptr;
    std::string zipPath;
    for (const BenchFloorFile& f : files) bytes += BenchFloorReadOne(f, &zip, &zipPath, &buffer);
    if (zip) VFileClose(zip);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

// Prints the usual table, then one line per case (by its label, in the
// order given) with the load benchmark's time, the floor's and their ratio.
struct BenchRatioLayout {
  const char* loadName;  // the load benchmark; every other run is the floor
  const char* column;    // the cases' heading
  int width;             // of the cases' column
  int digits;            // of the ratio
  const char* note;      // the closing line
};

class BenchRatioReporter : public BenchTableReporter {
 public:
  BenchRatioReporter(BenchRatioLayout layout, std::vector<std::string> labels)
      : layout_(layout), labels_(std::move(labels)) {}

  void Collect(const Run& run) override {
    (NameStarts(run, layout_.loadName) ? load_ : floor_)[run.report_label] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-*s %12s %12s %8s\n", layout_.width, layout_.column, "load ms", "floor ms", "ratio");
    for (const std::string& label : labels_) {
      const double l = load_[label], f = floor_[label];
      std::printf("%-*s %12.3f %12.3f %8.*f\n", layout_.width, label.c_str(), l, f, layout_.digits,
                  f > 0 ? l / f : 0.0);
    }
    std::printf("%s\n", layout_.note);
  }

 private:
  BenchRatioLayout layout_;
  std::vector<std::string> labels_;
  std::map<std::string, double> load_, floor_;
};
