// The system (motif) definition: the screens' settings kept in GameState,
// and the reading, freeing, unloading and reloading of the motif's data
// (GameState's groups of the storyboards and end screens and of the motif).
#pragma once
#include <cstdint>

#include "game/fight-screen.h"

constexpr int32_t kMotifFontCount = 10;
constexpr int32_t kTitleItemCount = 11;
constexpr int32_t kTitleItemNameMax = 31;

// [Title Info]. Font numbers index the ten system fonts; one outside -1..9
// is kept as -1, the fallback font (the same for the versus screen's name
// fonts, where -1 shows no name).
struct TitleInfo {
  int32_t fadeInTime, fadeOutTime;
  SndRef cursorMoveSnd, cursorDoneSnd, cancelSnd;
  int32_t menuPosX, menuPosY;
  int32_t itemFont, itemFontAlign, itemFontBank;
  int32_t activeFont, activeFontAlign, activeFontBank;
  int32_t itemSpacingX, itemSpacingY;
  char itemNames[kTitleItemCount][kTitleItemNameMax + 1];
  int32_t marginTop, marginBottom;
  int32_t visibleItems;
  int32_t boxCursorVisible;
  int32_t boxCursorX1, boxCursorY1, boxCursorX2, boxCursorY2;
};

struct OptionInfo {
  SndRef cursorMoveSnd, cursorDoneSnd, cancelSnd;
};

struct VsScreenInfo {
  int32_t time;
  int32_t fadeInTime, fadeOutTime;
  int32_t posX[2], posY[2];
  int32_t nameFont[2], nameFontBank[2], nameFontAlign[2];
  int32_t namePosX[2], namePosY[2];
  int32_t facing[2];
  float scaleX[2], scaleY[2];
};

// Reads the motif (motifDir + motifFile) with everything it names, the
// fight definition last. 1 ok; 0 with the first message in the game error
// text (a failed fight definition adds "\nError loading fight data: " and
// its name), everything read so far released.
int SystemLoad();
// Releases everything SystemLoad made; safe on a partial or no load.
void SystemFree();
// Releases the four screen backgrounds and the system sprites, keeping the
// sprites' path (before a match, when the configuration asks for it).
void SystemUnload();
// Loads again whatever SystemUnload (or a lost sound archive) released; a
// failure ends the program through the fatal-error exit.
void SystemReload();
