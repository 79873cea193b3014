// Player records and the character cache. For now only the store of the
// variables a team member keeps between rounds, which TeamRecord holds.
#pragma once
#include <cstdint>

struct CharEntry;
struct CharData;
struct PlayerRec;

constexpr int kPersistIntCount = 60;
constexpr int kPersistFloatCount = 40;

struct PersistVarStore {
  int32_t intVars[kPersistIntCount];
  float floatVars[kPersistFloatCount];
};
