// The system definition reader over any motif: the input is the system
// definition, read over a small run folder whose sprites carry the numbers
// the demo motif's backgrounds show, with its sounds, fonts and a fight
// definition. A motif that loads is unloaded and reloaded, then freed; one
// that does not load leaves a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/common.h"
#include "game/game-state.h"
#include "game/init.h"
#include "game/system-def.h"
#include "support/motif-fixture.h"

namespace {

MotifRun* gRun = nullptr;

void RunFree() {
  delete gRun;
  gRun = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gRun = new MotifRun();
  std::atexit(RunFree);
  const std::string& root = gRun->root();
  MotifFileWrite(root, "data/system.sff",
                 MotifSprites({{0, 0, 8, 4},  {0, 1, 2, 2},  {0, 2, 2, 2},  {1, 0, 8, 2},  {1, 1, 8, 2},
                               {2, 0, 8, 2},  {3, 0, 4, 2},  {3, 1, 2, 2},  {3, 2, 2, 2},  {3, 3, 4, 2},
                               {4, 0, 4, 2},  {10, 0, 8, 4}, {10, 1, 4, 4}, {10, 2, 4, 4}, {10, 3, 4, 4},
                               {10, 4, 4, 4}, {10, 5, 8, 2}, {11, 0, 2, 2}, {12, 2, 2, 2}, {13, 0, 2, 2},
                               {20, 0, 8, 4}, {20, 1, 4, 4}, {20, 2, 4, 4}, {20, 3, 2, 2}, {20, 4, 2, 2},
                               {20, 5, 4, 2}, {20, 6, 4, 2}, {30, 0, 8, 4}, {30, 1, 4, 4}}));
  for (const char* font : {"font/menu.fnt", "font/heading.fnt", "font/small.fnt"}) {
    MotifFileWrite(root, std::string("data/") + font, MotifFont());
  }
  gRun->Write("data/fight.def", StageText(FightGroupsMinimal()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!gRun || size > 65536) return 0;
  gRun->Write("data/system.def", std::string(reinterpret_cast<const char*>(data), size));
  ErrGameTextSet("");
  if (SystemLoad()) {
    // The same file reads the same again, so the reload never fails here.
    SystemUnload();
    SystemReload();
  } else if (!ErrGameText()[0]) {
    std::abort();  // a failure always says why
  }
  SystemFree();
  FightScreenDefFree();
  return 0;
}
