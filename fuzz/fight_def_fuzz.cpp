// The fight definition reader over any fight definition: the input is the
// definition, read over a small run folder whose archives, effects, sounds
// and fonts carry the names the demo definition gives. A definition that
// loads lays out a frame of the fight screen (both sides' bars, counters,
// names, timer, icons and combo counters, with a debug overlay) over two
// players into a 320x240 buffer, and is freed again; one that does not load
// leaves a message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/common.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/init.h"
#include "game/p-make.h"
#include "lib/gfx.h"
#include "lib/vbuf.h"
#include "support/motif-fixture.h"

namespace {

MotifRun* gRun = nullptr;
SprArchive* gScreen = nullptr;
PlayerRec gPlayers[2];
CharData gChar;

void RunFree() {
  VBufDestroy(gScreen);
  delete gRun;
  gRun = nullptr;
}

void FrameDraw() {
  for (int s = 0; s < 2; ++s) {
    PlayerRec& p = gPlayers[s];
    p.enabled = 1;
    p.teamSide = s + 1;
    p.charData = &gChar;
    p.lifeMax = 1000, p.life = 300, p.lifeShown = 700, p.lifeRed = 1000;
    p.powerMax = 3000, p.power = p.powerShown = 2500;
    gGame->slots[s + 1] = &p;
    gGame->roundsWon[s + 1] = 3 + s;
    gGame->combo[s + 1] = ComboRecord{.displayTicks = 3, .hits = 12, .shownHits = 12, .slideX = -20};
  }
  gGame->roundTimer = 99 * 60;
  gGame->debugShow = 1;
  for (int layer = 0; layer < 3; ++layer) FightScreenDraw(layer);
  ComboDraw(1);
  ComboDraw(2);
  gGame->slots[1] = gGame->slots[2] = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  gRun = new MotifRun();
  std::atexit(RunFree);
  for (const char* font : {"font/fight-name.fnt", "font/fight-digits.fnt", "font/fight-round.fnt"}) {
    MotifFileWrite(gRun->root(), std::string("data/") + font, MotifFont());
  }
  GfxInit();
  gScreen = VBufCreate(320, 240, 16);
  VBufSelect(gScreen, 0);
  StrCopy(gChar.displayName, sizeof gChar.displayName, "Fuzz");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!gRun || size > 65536) return 0;
  const std::string path = gRun->Write("data/fight.def", std::string(reinterpret_cast<const char*>(data), size));
  ErrGameTextSet("");
  if (FightScreenDefLoad(path.c_str())) {
    FrameDraw();
  } else if (!ErrGameText()[0]) {
    std::abort();  // a failure always says why
  }
  FightScreenDefFree();
  return 0;
}
