// The configuration reader, then the options read and saved, over any bytes
// as data/tarox.cfg.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "game/config.h"
#include "game/game-state.h"
#include "lib/joy-lib.h"
#include "lib/log.h"
#include "lib/plugin-host.h"

namespace {
std::string gFolder;
std::string gPath;

// Options that ask for a pad reach the pad layer; the fuzzer has no Allegro
// system under it, so its pad driver finds none.
const JoyBackend kNoPads = {
    [](int) { return -1; },
    [] {},
    [] { return 0; },
    [] { return 0; },
    []() -> const JOYSTICK_INFO* { return nullptr; },
};

void FolderRemove() {
  std::error_code ignored;
  std::filesystem::remove_all(gFolder, ignored);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reader prints the pad groups it finds; keep the fuzzer's output readable.
  if (!std::freopen("/dev/null", "w", stdout)) return 0;
  char folder[] = "/tmp/tarox-config-fuzz-XXXXXX";
  if (!mkdtemp(folder)) return 0;
  gFolder = folder;
  gPath = gFolder + "/tarox.cfg";
  std::atexit(FolderRemove);
  LogFolderSet(folder);  // the options save logs what it could not write
  JoyBackendSet(&kNoPads);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (gPath.empty()) return 0;
  FILE* file = std::fopen(gPath.c_str(), "wb");
  if (!file) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  PluginHostShutdown();
  GameVarsFree();
  if (!GameStateCreate()) return 0;
  if (ConfigRead(gPath.c_str())) {
    OptionsDefaults();
    OptionsRead(gPath.c_str());
    OptionsSave(gPath.c_str());
  }
  return 0;
}
