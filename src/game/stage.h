// The stage: its parameters (camera, player starts and bounds, scaling,
// shadow, reflection and music), loaded before a match with its background
// and the helper pool's empty player records, and unloaded after it.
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

// Loads the stage named by nextStagePath into StageInfo, opens its music,
// reads its background into stageBg and creates the helper pool. 1 ok; 0
// with the message chain in the game error text and nothing left loaded.
int StageLoad();
// Stops the stage music, saves the kept variables of every team member,
// releases every player (and the characters of the top-level ones) and
// frees the stage background.
void StageUnload();

// The stage's layer positions for a camera position (whole pixels) and the
// screen shake, and the draw z offset: the stage's zoffset, or the linked
// layer's row plus it.
void StageLayersUpdate(int32_t cameraX, int32_t cameraY, int32_t shakeX, int32_t shakeY);
// Draws the stage's layers of one layer number (0 behind the players, with
// the clearing; 1 in front) into the current target.
void StageLayersDraw(int32_t layerNo);
