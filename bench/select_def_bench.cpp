// Reading a select definition (every character's definition opened, its
// portraits read, every stage opened for its name) against the floor of
// reading the bytes of the same files alone, for the demo roster (when the
// content is built) and a generated roster of 255 characters, every fourth
// one a zip. The table at the end gives both times and their ratio.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench-floor.h"
#include "char-write.h"
#include "game/charsel.h"
#include "game/common.h"
#include "game/config.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "lib/log.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "lib/vfile.h"
#include "support/game-fixture.h"

namespace fs = std::filesystem;

namespace {

// Measures what loading a select definition costs beyond reading the raw bytes of the files it
// opens. FindCases builds the list of cases before any benchmark is registered and loads each one
// once, untimed, so that FilesFind can note the files for BM_Floor. The benchmarks then pick a
// case by its index. Loads work through the global gGame and the process's current folder, so
// Prepare must come before Load, and the lists are freed before the next case uses them.
struct Case {
  std::string name;
  fs::path runFolder;
  std::string selectPath;
  std::string layout;  // a system definition holding [Select Info]
  // Filled by FilesFind after a successful load; a case that did not load keeps an empty list.
  std::vector<BenchFloorFile> files;
};

std::vector<Case>& Cases() {
  static std::vector<Case> cases;
  return cases;
}

std::string& ScratchDir() {
  static std::string dir;
  return dir;
}

// Changes the current folder first, because the layout and select paths of a case are relative to
// its run folder.
bool Prepare(const Case& c) {
  fs::current_path(c.runFolder);
  TxtFile* txt = TxtParseOpen(c.layout.c_str());
  if (!txt || TxtParseGroupFind(txt, "Select Info") < 0 || !SelectInfoRead(txt)) {
    TxtParseClose(txt);
    return false;
  }
  TxtParseClose(txt);
  return CharListCreate() == 1;
}

int Load(const Case& c) {
  // Timed iterations load over the same list again and again, so the count left by the previous
  // load is cleared first.
  gGame->charCount = 0;
  return SelectDefOpen(c.selectPath.c_str()) && SelectDefLoad();
}

// Returns a copy, so the name outlives the TxtParseClose that follows in FilesFind. A null
// definition, a missing group or a missing key all give an empty name.
std::string SpriteOf(TxtFile* def) {
  const char* sprite = def && TxtParseGroupFind(def, "Files") >= 0 ? TxtParseGetValue(def, "sprite") : nullptr;
  return sprite ? sprite : "";
}

// After one load: the files that load opened.
void FilesFind(Case& c) {
  c.files.push_back({c.selectPath, ""});
  for (int32_t i = 0; i < gGame->charCount; ++i) {
    const CharEntry& e = gGame->charList[i];
    // For a zip character, folder is the path of the archive itself and defFile names the member
    // inside it.
    if (UtilFileType(e.folder) == 9) {
      VFile* zip = VFileZipOpen(e.folder, e.defFile);
      TxtFile* def = zip ? TxtParseReadVFile(zip, kTxtReadOnly) : nullptr;
      c.files.push_back({e.folder, e.defFile});
      c.files.push_back({e.folder, SpriteOf(def)});
      TxtParseClose(def);
      if (zip) VFileClose(zip);
    } else {
      // The two parts are joined without a separator, so folder must carry its own trailing slash.
      const std::string path = std::string(e.folder) + e.defFile;
      TxtFile* def = TxtParseOpen(path.c_str());
      c.files.push_back({path, ""});
      c.files.push_back({std::string(e.folder) + SpriteOf(def), ""});
      TxtParseClose(def);
    }
  }
  for (int32_t i = 0; i < gGame->stageCount; ++i) c.files.push_back({gGame->stageList[i].path, ""});
}

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete when Write returns.
  std::ofstream(path, std::ios::binary) << text;
}

// 255 characters on a 15 x 17 grid, each with its own stage of ten.
void GeneratedRoster() {
  const fs::path run = ScratchDir() + "/roster";
  std::string select = "[Options]\narcade.maxmatches = 4,4,4\n\n[Characters]\n";
  for (int i = 0; i < 255; ++i) {
    const std::string base = "fighter" + std::to_string(i);
    const CharFiles c = CharFilesMake(CharSpec{.name = base, .base = base, .states = 1, .sprites = 40, .palettes = 4});
    // Indexes 3, 7, 11 and so on up to 251 become zips: 63 zips and 192 folders.
    const bool zip = i % 4 == 3;
    if (zip) {
      fs::create_directories(run / "chars");
      c.WriteZip((run / "chars" / (base + ".zip")).string());
    } else {
      c.WriteFolder((run / "chars" / base).string());
    }
    // Character 7, for example, gives "fighter7.zip, stages/s7.def, order=2", since 7 % 3 + 1 is
    // 2.
    select += base + (zip ? ".zip" : "") + ", stages/s" + std::to_string(i % 10) + ".def, order=" +
              std::to_string(i % 3 + 1) + "\n";
  }
  for (int s = 0; s < 10; ++s) {
    Write(run / ("stages/s" + std::to_string(s) + ".def"), "[Info]\nname = \"Stage " + std::to_string(s) + "\"\n");
  }
  Write(run / "data/select.def", select);
  Write(run / "data/layout.def", "[Select Info]\nrows = 15\ncolumns = 17\n");
  Cases().push_back({"255 generated", run, "select.def", "data/layout.def", {}});
}

void FindCases() {
  const fs::path exe = fs::canonical("/proc/self/exe");
  // The content is looked for beside the program's own folder: a binary in build/bench looks in
  // build/game.
  const fs::path run = fs::weakly_canonical(exe.parent_path() / ".." / "game");
  if (fs::exists(run / "data/select.def")) {
    Cases().push_back({"demo", run, "select.def", "data/system.def", {}});
  } else {
    std::fprintf(stderr, "no built demo content at %s; only the generated roster is measured\n", run.c_str());
  }
  char pattern[] = "/tmp/tarox-selectbench-XXXXXX";
  // mkdtemp fills in the pattern in place. If it fails, /tmp itself is used, a value main checks
  // for before deleting anything.
  ScratchDir() = mkdtemp(pattern) ? pattern : "/tmp";
  GeneratedRoster();
  for (Case& c : Cases()) {
    // A case that fails here stays in the list, so its load benchmark still runs and reports the
    // error.
    if (Prepare(c) && Load(c)) {
      FilesFind(c);
    } else {
      std::fprintf(stderr, "%s does not load: %s\n", c.name.c_str(), ErrGameText());
    }
    // FilesFind reads these lists, so they are freed only after it, and on the failure path too.
    SelectCellsFree();
    StageListFree();
    CharListFree();
  }
}

void BM_SelectDefLoad(benchmark::State& state) {
  const Case& c = Cases()[static_cast<size_t>(state.range(0))];
  if (!Prepare(c)) {
    state.SkipWithError("no grid");
    return;
  }
  for (auto _ : state) {
    if (!Load(c)) {
      state.SkipWithError(ErrGameText());
      break;
    }
  }
  // The counts belong to the load just timed, so they are read before its lists are freed.
  state.counters["characters"] = gGame->charCount;
  state.counters["stages"] = gGame->stageCount;
  state.SetLabel(c.name);
  SelectCellsFree();
  StageListFree();
  CharListFree();
}

void BM_Floor(benchmark::State& state) {
  const Case& c = Cases()[static_cast<size_t>(state.range(0))];
  // The noted paths can be relative, and a filter may leave out the load benchmark, so the floor
  // sets the folder itself.
  fs::current_path(c.runFolder);
  BenchFloorRun(state, c.files);
  state.counters["files"] = static_cast<double>(c.files.size());
  state.SetLabel(c.name);
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Prepare and BM_Floor move the current folder; it is put back before the scratch folders are
  // removed.
  const fs::path start = fs::current_path();
  char pattern[] = "/tmp/tarox-selectbench-log-XXXXXX";
  const std::string logDir = mkdtemp(pattern) ? pattern : "/tmp";
  LogFolderSet(logDir.c_str());
  TestAllegroInit();
  GameStateCreate();
  GameVarsInit();
  OptionsDefaults();
  FindCases();
  // Registered at run time because the number of cases depends on the demo content. The argument
  // is the case's index, the same order as labels below.
  for (size_t i = 0; i < Cases().size(); ++i) {
    benchmark::RegisterBenchmark("BM_SelectDefLoad", BM_SelectDefLoad)
        ->Arg(static_cast<int64_t>(i))
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Floor", BM_Floor)->Arg(static_cast<int64_t>(i))->Unit(benchmark::kMillisecond);
  }
  std::vector<std::string> labels;
  for (const Case& c : Cases()) labels.push_back(c.name);
  const char* const note = "(ratio = SelectDefLoad time / time to read the bytes of the files it opens)";
  BenchRatioReporter reporter({"BM_SelectDefLoad", "roster", 16, 2, note}, labels);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  GameVarsFree();
  LogReset();
  fs::current_path(start);
  std::error_code ec;
  // Without this test, a failed mkdtemp would lead to deleting the whole of /tmp.
  if (ScratchDir() != "/tmp") fs::remove_all(ScratchDir(), ec);
  if (logDir != "/tmp") fs::remove_all(logDir, ec);
  return 0;
}
