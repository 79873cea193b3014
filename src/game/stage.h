// The stage parameters of the match: camera, player starts and bounds,
// scaling, shadow, reflection and music.
#pragma once
#include <cstdint>

#include "lib/bgm.h"

struct StageInfo {
  int32_t resetBg;
  int32_t camStartX, camStartY;
  int32_t boundLeft, boundRight;
  int32_t boundHigh, boundLow;
  float verticalFollow;
  int32_t tension;
  int32_t floorTension;
  int32_t startX[4];
  int32_t startY[4];
  int32_t startZ[4];
  int32_t startFacing[4];
  int32_t leftBound, rightBound, topBound, botBound;
  int32_t autoTurn;
  int32_t topZ, botZ;
  float topScale, botScale;
  int32_t screenRight, screenLeft;
  int32_t shadowIntensity;
  uint16_t shadowColour;  // 5:6:5
  float shadowYScale;
  int32_t shadowFadeRange[2];
  int32_t reflectionIntensity;
  MusicState music;
};
