// The character loader over any definition: the input is the definition
// text, read from memory; the files it names are looked up in a folder that
// holds a complete generated character.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "char-write.h"
#include "game/config.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "lib/log.h"
#include "lib/vfile.h"
#include "support/game-fixture.h"

namespace {
std::string gFolder;

void FolderRemove() {
  std::error_code ignored;
  std::filesystem::remove_all(gFolder, ignored);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/tarox-chardef-fuzz-XXXXXX";
  if (!mkdtemp(folder)) return 0;
  gFolder = std::string(folder) + "/";
  std::atexit(FolderRemove);
  LogFolderSet(folder);
  CharFilesMake(CharSpec{}).WriteFolder(gFolder);
  TestAllegroInit();  // the game variables' screen buffers need the library
  GameStateCreate();
  GameVarsInit();
  OptionsDefaults();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gFolder.empty() || size > 16384) return 0;
  VFile* stream = VFileMemOpen(data, size, "rb");
  if (!stream) return 0;
  CharData* cd = CharLoadPlain(gFolder.c_str(), stream);
  CharDataFree(cd);
  VFileClose(stream);
  return 0;
}
