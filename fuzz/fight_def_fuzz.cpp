// The fight definition reader over any fight definition: the input is the
// definition, read over a small run folder whose archives, effects, sounds
// and fonts carry the names the demo definition gives. Whatever loads is
// freed again; a definition that does not load leaves a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/common.h"
#include "game/game-state.h"
#include "game/init.h"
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
  for (const char* font : {"font/fight-name.fnt", "font/fight-digits.fnt", "font/fight-round.fnt"}) {
    MotifFileWrite(gRun->root(), std::string("data/") + font, MotifFont());
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!gRun || size > 65536) return 0;
  const std::string path = gRun->Write("data/fight.def", std::string(reinterpret_cast<const char*>(data), size));
  ErrGameTextSet("");
  if (!FightScreenDefLoad(path.c_str()) && !ErrGameText()[0]) std::abort();  // a failure always says why
  FightScreenDefFree();
  return 0;
}
