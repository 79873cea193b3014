// The select definition reader over any definition text, in a run folder
// holding a small roster: folder and zip characters (their zip twins too),
// a zip without its definition, a character whose displayname is unquoted,
// and stages with a quoted and an unquoted name.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "char-write.h"
#include "game/charsel.h"
#include "game/config.h"
#include "game/game-state.h"
#include "lib/log.h"
#include "lib/txt-parse.h"
#include "lib/vfile.h"
#include "support/game-fixture.h"

namespace {

std::string gFolder;
TxtFile* gGrid = nullptr;

void FolderRemove() {
  std::error_code ignored;
  std::filesystem::remove_all(gFolder, ignored);
}

void Write(const std::string& name, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(gFolder + name).parent_path());
  std::ofstream(gFolder + name, std::ios::binary) << text;
}

void RosterWrite() {
  for (const char* name : {"alpha", "brakka", "liora"}) {
    CharFiles c = CharFilesMake(CharSpec{.name = name, .base = name, .states = 1, .sound = false});
    c.WriteFolder(gFolder + "chars/" + name);
    c.WriteZip(gFolder + "chars/" + name + ".zip");
  }
  CharFiles raw = CharFilesMake(CharSpec{.base = "raw", .states = 1, .sound = false});
  raw.SetKey(raw.defFile, "Info", "displayname", "Raw");
  raw.WriteFolder(gFolder + "chars/raw");
  CharFiles hollow = CharFilesMake(CharSpec{.base = "other", .states = 1, .sound = false});
  hollow.WriteZip(gFolder + "chars/hollow.zip");
  Write("chars/broken.zip", "PK not a zip");
  Write("stages/terrace.def", "[Info]\nname = \"Terrace\"\n");
  Write("stages/one.def", "[Info]\nname = \"One\"\n");
  Write("stages/raw.def", "[Info]\nname = Raw\n");
  Write("stages/noname.def", "[Camera]\n");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/tarox-selectdef-fuzz-XXXXXX";
  if (!mkdtemp(folder)) return 0;
  gFolder = std::string(folder) + "/";
  std::atexit(FolderRemove);
  LogFolderSet(folder);
  RosterWrite();
  std::filesystem::current_path(gFolder);
  TestAllegroInit();  // the game variables' screen buffers need the library
  GameStateCreate();
  GameVarsInit();
  OptionsDefaults();
  static const char kGrid[] = "[Select Info]\nrows = 4\ncolumns = 4\n";
  VFile* grid = VFileMemOpen(kGrid, sizeof kGrid - 1, "rb");
  gGrid = TxtParseReadMem(grid, kTxtReadOnly);
  VFileClose(grid);
  TxtParseGroupFind(gGrid, "Select Info");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gFolder.empty() || !gGrid || size > 16384) return 0;
  Write("data/select.def", std::string(reinterpret_cast<const char*>(data), size));
  if (!SelectInfoRead(gGrid) || !CharListCreate()) return 0;
  if (SelectDefOpen("data/select.def")) SelectDefLoad();
  SelectCellsFree();
  StageListFree();
  CharListFree();
  return 0;
}
