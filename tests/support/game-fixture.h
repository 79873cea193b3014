// A game-state record for tests of characters and players: the game
// variables with Allegro's system driver for their buffers, defaults and
// options, the warnings ring, a character list of the full capacity, the
// player table's sizes, and the status log in a temporary folder.
#pragma once
#include <string>
#include <vector>

#include "support/temp-dir.h"

// install_allegro(SYSTEM_NONE) and 16-bit colour depth, unless a system
// driver is up already (an X display a test installed is kept). The game
// variables' screen buffers need one.
void TestAllegroInit();

class GameFixture {
 public:
  explicit GameFixture(int cacheLimit = 2, int helperMax = 4);
  ~GameFixture();
  GameFixture(const GameFixture&) = delete;
  GameFixture& operator=(const GameFixture&) = delete;

  // Adds a list entry; returns its index.
  int AddChar(const std::string& folder, const std::string& defFile);
  // The warnings ring's lines, oldest first, joined with '\n'.
  std::string Warnings() const;
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
};
