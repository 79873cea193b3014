// Loading a character (every file it names parsed, compiled and read into
// its archives) against the floor of reading the same files' bytes alone,
// for the demo characters (folders and zips, when the content is built) and
// a generated large character of 2,000 sprites, 500 states and 2,000
// controllers. The table at the end gives both times and their ratio.
#include <allegro.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench-floor.h"
#include "char-write.h"
#include "game/common.h"
#include "game/config.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/state-def.h"
#include "lib/array.h"
#include "lib/log.h"
#include "lib/snd-lib.h"
#include "lib/txt-parse.h"
#include "lib/vfile.h"

namespace fs = std::filesystem;

namespace {

struct Case {
  std::string name;
  std::string folder;  // with a closing slash, or the zip file
  std::string defFile;
  std::vector<BenchFloorFile> files;  // every file the definition names, and itself
};

std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

std::string& ScratchDir() {
  static std::string dir;
  return dir;
}

bool IsZip(const std::string& folder) { return folder.size() > 4 && folder.substr(folder.size() - 4) == ".zip"; }

// The files a definition names ([Files] values), read from the definition.
std::vector<std::string> NamedFiles(const Case& c) {
  std::vector<std::string> names{c.defFile};
  VFile* f = IsZip(c.folder) ? VFileZipOpen(c.folder.c_str(), c.defFile.c_str())
                             : VFileOpen((c.folder + c.defFile).c_str(), "rb");
  TxtFile* txt = f ? TxtParseReadVFile(f, kTxtReadOnly) : nullptr;
  if (txt && TxtParseGroupFind(txt, "Files") >= 0) {
    std::map<std::string, bool> seen;
    for (const char* line = TxtParseLineFirst(txt); line; line = TxtParseLineNext(txt)) {
      const char* eq = std::strchr(line, '=');
      if (!eq) continue;
      std::string value = eq + 1;
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      if (value.empty() || seen[value] || value == c.defFile) continue;
      seen[value] = true;
      names.push_back(value);
    }
  }
  if (txt) TxtParseClose(txt);
  if (f) VFileClose(f);
  return names;
}

void Add(const std::string& name, const std::string& folder, const std::string& defFile) {
  Case c{name, folder, defFile, {}};
  // A zip's members are read from it as the loader reads them: the zip
  // opened once.
  for (const std::string& file : NamedFiles(c)) {
    c.files.push_back(IsZip(folder) ? BenchFloorFile{folder, file} : BenchFloorFile{folder + file, ""});
  }
  Cases().push_back(c);
}

void FindCases(const char* argv0) {
  const fs::path exe = fs::canonical("/proc/self/exe");
  const fs::path run = exe.parent_path() / ".." / "game";
  std::error_code ec;
  if (fs::is_directory(run / "chars", ec)) {
    // The game runs in its run folder: common states come from data/ there.
    fs::current_path(run, ec);
    for (const auto& e : fs::directory_iterator("chars", ec)) {
      const std::string stem = e.path().stem().string();
      if (e.is_directory() && fs::exists(e.path() / (stem + ".def"))) {
        Add(stem + " (folder)", "chars/" + stem + "/", stem + ".def");
      } else if (e.path().extension() == ".zip") {
        Add(stem + " (zip)", "chars/" + stem + ".zip", stem + ".def");
      }
    }
  } else {
    const fs::path chars = run / "chars";
    std::fprintf(stderr, "no built demo content at %s; only the generated character is measured\n",
                 chars.string().c_str());
  }
  (void)argv0;
  char pattern[] = "/tmp/tarox-charbench-XXXXXX";
  ScratchDir() = mkdtemp(pattern) ? pattern : "/tmp";
  CharSpec spec;
  spec.name = "Large";
  spec.base = "large";
  spec.states = 499;  // with 0, 200 and the commands' and common states: about 500
  spec.controllersPerState = 4;
  spec.sprites = 1997;  // with (0,0), (9000,0) and (200,0): 2,000
  spec.palettes = 12;
  const CharFiles large = CharFilesMake(spec);
  large.WriteFolder(ScratchDir() + "/large/");
  large.WriteZip(ScratchDir() + "/large.zip");
  Add("large (folder)", ScratchDir() + "/large/", large.defFile);
  Add("large (zip)", ScratchDir() + "/large.zip", large.defFile);
}

void BM_Load(benchmark::State& state) {
  const Case& c = Cases()[static_cast<size_t>(state.range(0))];
  int64_t states = 0, controllers = 0;
  for (auto _ : state) {
    CharData* cd = CharLoadByPath(c.folder.c_str(), c.defFile.c_str());
    if (!cd) {
      state.SkipWithError(ErrGameText());
      break;
    }
    states = StateDefCount(cd->states);
    controllers = 0;
    for (int32_t slot = 0; slot < cd->states->defs->capacity; ++slot) {
      if (cd->states->defs->slots[slot].used) controllers += ArrayOf<StateDef>::At(cd->states->defs, slot)->controllers->used;
    }
    CharDataFree(cd);
  }
  state.counters["states"] = static_cast<double>(states);
  state.counters["controllers"] = static_cast<double>(controllers);
  state.SetLabel(c.name);
}

void BM_Floor(benchmark::State& state) {
  const Case& c = Cases()[static_cast<size_t>(state.range(0))];
  BenchFloorRun(state, c.files);
  state.SetLabel(c.name);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  install_allegro(SYSTEM_NONE, &errno, atexit);
  FindCases(argv[0]);
  LogFolderSet(ScratchDir().c_str());
  GameStateCreate();
  GameVarsInit();
  OptionsDefaults();
  // Sound through Allegro's silent drivers, so the sound archives are read.
  if (!SndInstall(0, 0, 0)) std::fprintf(stderr, "sound could not be installed: sound archives are not read\n");
  SndSetEnabled(1);
  for (size_t i = 0; i < Cases().size(); ++i) {
    benchmark::RegisterBenchmark("BM_Load", BM_Load)->Arg(static_cast<int64_t>(i))->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Floor", BM_Floor)->Arg(static_cast<int64_t>(i))->Unit(benchmark::kMillisecond);
  }
  std::vector<std::string> labels;
  for (const Case& c : Cases()) labels.push_back(c.name);
  BenchRatioReporter reporter(
      {"BM_Load", "character", 24, 1, "(ratio = load time / time to read the same files' bytes)"}, labels);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  SndRemove();
  GameVarsFree();
  LogReset();
  std::error_code ec;
  if (ScratchDir() != "/tmp") fs::remove_all(ScratchDir(), ec);
  return 0;
}
