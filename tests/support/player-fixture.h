// Bare players for tests of player queries and player control: records with
// a character's constants and commands but no graphics or states, placed in
// slots of the player table and enabled. Built over a GameFixture.
#pragma once
#include <cstdint>
#include <vector>

#include "game/p-make.h"
#include "support/game-fixture.h"

class BarePlayers {
 public:
  explicit BarePlayers(int helperMax = 8);
  ~BarePlayers();
  BarePlayers(const BarePlayers&) = delete;
  BarePlayers& operator=(const BarePlayers&) = delete;

  // A player of side (1, 2 or 0) in slot, standing with control at x,
  // facing right. Its commands are the shared character's (Char()).
  PlayerRec* Add(int32_t slot, int32_t side, float x = 0.0f);
  // A helper of root in slot.
  PlayerRec* AddHelper(int32_t slot, PlayerRec* root, float x = 0.0f);
  // Adds a target entry to the player's target list.
  void Target(PlayerRec* player, PlayerRec* target);
  CharData* Char() { return charData_; }

 private:
  GameFixture game_;
  CharData* charData_;
  std::vector<PlayerRec*> players_;
};
