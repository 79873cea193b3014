// Select data kept in GameState. The select definition reader and the
// select screen fill it.
#pragma once
#include <cstdint>

struct SelectCell;

struct SelectConfig {
  char selectPath[512];  // the select definition
  SelectCell* cells;
};

// One stage of the select definition's stage list.
struct StageEntry {
  char path[512];
  char name[80];
  int32_t includeStage;
};
