// A copy of the built demo content (build/game beside the benchmark's own
// folder) in a temporary folder of its own, for benchmarks that run the
// program's screens; they need an X display too.
#pragma once
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

struct BenchRunFolder {
  std::filesystem::path scratch;  // the temporary folder
  std::filesystem::path run;      // the copy, inside it
};

// 1 with the copy made; 0 (with a line on stderr) when the content or the
// display is missing or the copy cannot be made.
inline int BenchRunFolderMake(const char* tag, BenchRunFolder* out) {
  namespace fs = std::filesystem;
  const fs::path exe = fs::canonical("/proc/self/exe");
  const fs::path content = fs::weakly_canonical(exe.parent_path() / ".." / "game");
  if (!fs::exists(content / "data/system.def") || !std::getenv("DISPLAY")) {
    std::fprintf(stderr, "needs the built demo content at %s and an X display (xvfb-run)\n", content.c_str());
    return 0;
  }
  std::string pattern = std::string("/tmp/tarox-") + tag + "-XXXXXX";
  if (!mkdtemp(pattern.data())) return 0;
  out->scratch = pattern;
  out->run = out->scratch / "run";
  std::error_code error;
  fs::copy(content, out->run, fs::copy_options::recursive, error);
  return error ? 0 : 1;
}
