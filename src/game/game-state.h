// GameState: the one long-lived record of the program, reached through gGame.
#pragma once
#include <cstdint>

struct TextRing;

constexpr int kGameErrorTextSize = 1024;

struct GameState {
  // 16. Motif and system data.
  char motifDir[512];
  // 18. Run-time values of the game thread.
  int32_t gameTick;
  // 29. Warnings ring, 8 lines of 77 characters.
  TextRing* clipboard;
  // 30. The chained error message the fatal-error exit shows.
  char errorText[kGameErrorTextSize];
};

extern GameState* gGame;

// Allocates the record value-initialised; 1 ok, 0 no memory.
int GameVarsInit();
void GameVarsFree();
