// State of the training pause menu, kept in GameState between pauses of a
// match.
#pragma once
#include <cstdint>

struct TrainingState {
  int32_t trainingRow;
  int32_t trainingValue;
  int32_t trainingMenuShown;
  int32_t trainingPage;  // 0 cooperative, 1 AI, 2 manual
  int32_t cooperativeValues[5];
  int32_t aiValues[2];
  int32_t manualValues[1];
};
