// A headless duel of two characters, shared by the tests, the benchmark and
// the fuzz target (no test framework here). It holds a game-state record,
// the player table with two players facing each other on a flat stage, the
// fight phase of a round and a seeded random generator, and runs the logic
// tick's player steps in their order:
//
//   marks, nearest enemies, input into the command buffers, the computer
//   players (move-end events, their ticks, events cleared), autoturn,
//   control, asserts cleared, the updates (attackers first, then a second
//   pass while one is pending), bindings, animation ticks, the hit pass,
//   learning from the moves (highest slot first), the game tick.
//
// Input comes from a script: one event per line,
//
//   TICK PLAYER press|release BUTTON      # a comment
//
// with PLAYER 1 or 2 and BUTTON one of up, down, left, right (the keys, not
// the facing-relative directions), a, b, c, x, y, z, start. Events of a tick
// enter the player's command buffer in the order given, before control.
// The duel saves no learning files (the game's dirWritable is 0) unless a
// test sets it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "support/game-fixture.h"

struct CharData;
struct PlayerRec;

struct DuelInput {
  int32_t tick;
  int32_t player;  // 1 or 2
  int32_t event;   // a command buffer event: button, release bit
};

// Appends the script's events; false with the line and its fault in error.
bool DuelScriptParse(const std::string& text, std::vector<DuelInput>* events, std::string* error = nullptr);

// The run folder of the built demo content beside the running program's
// build folder (build/game for build/asan/...), without a closing slash.
std::string DuelRunDir();

// The stage the duel stands on: the screen's width between 15-pixel edges,
// player bounds far outside it, no depth scaling, the camera at 0.
void DuelStageSet();

// One logic tick of every enabled player in the order above; input (may be
// null) runs at the input step.
void DuelLogicTick(bool hitPass, void (*input)(void* context), void* context);

// A player's trace line after the tick given: position, velocity, facing,
// state and time, move type, action and element, life and power, floats
// written so that they read back exactly.
std::string DuelPlayerTraceLine(int32_t tick, const PlayerRec* player);

// One character: its folder (relative to the run folder, or absolute, with a
// closing slash) and definition file.
struct DuelChar {
  std::string folder;
  std::string defFile;
};

class Duel {
 public:
  explicit Duel(uint32_t seed = 1);
  ~Duel();
  Duel(const Duel&) = delete;
  Duel& operator=(const Duel&) = delete;

  // Loads both characters into slots 1 (side 1, at stage x -70 facing
  // right) and 2 (side 2, at 70 facing left), with the common states of the
  // run folder. False with the reason in error.
  bool Load(const std::string& runDir, const DuelChar& first, const DuelChar& second, std::string* error);
  // Brakka against Liora.
  bool LoadDemo(const std::string& runDir, std::string* error);

  // Both players back to their start of round and places, the game tick,
  // the script and the random generator back to the start: the next ticks
  // run as the first did.
  void Restart();

  void SetScript(std::vector<DuelInput> events);
  // One tick: the script's events of this tick, then the logic tick.
  void Tick();
  int32_t tick() const { return tick_; }

  // The player's trace line of the tick just run: position, velocity,
  // facing, state and time, move type, action and element, life and power,
  // floats written so that they read back exactly.
  std::string TraceLine(const PlayerRec* player) const;
  std::string Warnings() const { return game_.Warnings(); }

  bool hitPass = true;
  PlayerRec* p1 = nullptr;
  PlayerRec* p2 = nullptr;

 private:
  static void Feed(void* self);
  PlayerRec* Place(CharData* cd, int32_t slot, int32_t stageX);

  GameFixture game_;
  uint32_t seed_;
  int32_t charIndex_[2] = {-1, -1};
  std::vector<PlayerRec*> players_;  // with the empty helper records
  std::vector<DuelInput> script_;
  size_t next_ = 0;
  int32_t tick_ = 0;
};
