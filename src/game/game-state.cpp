#include "game/game-state.h"

#include <new>

#include "lib/util.h"

GameState* gGame = nullptr;

int GameVarsInit() {
  if (gGame) return 1;
  gGame = new (std::nothrow) GameState{};
  if (!gGame) {
    UtilOutOfMemorySet();
    return 0;
  }
  StrCopy(gGame->motifDir, sizeof gGame->motifDir, "data/");
  return 1;
}

void GameVarsFree() {
  delete gGame;
  gGame = nullptr;
}
