// Screen settings of the system (motif) definition kept in GameState.
#pragma once
#include <cstdint>

// A sound named by group and number; group -1 is none.
struct SndRef {
  int32_t group;
  int32_t number;
};

struct TitleInfo {
  int32_t fadeInTime, fadeOutTime;
  SndRef cursorMoveSnd, cursorDoneSnd, cancelSnd;
  int32_t menuPosX, menuPosY;
  int32_t itemFont, itemFontAlign, itemFontBank;
  int32_t activeFont, activeFontAlign, activeFontBank;
  int32_t itemSpacingX, itemSpacingY;
  char itemNames[11][32];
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
