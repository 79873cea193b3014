// A headless duel of two characters through the match pass
// (MatchLogicPass), shared by the tests, the benchmarks and the fuzz target
// (no test framework here): a copy of the built demo content in a temporary
// run folder, the terrace stage loaded by StageLoad, the demo fight
// definition (its round values and sounds, fightfx, the explod pools), the
// match of one character against another set up by MatchSetup, and a
// seeded random generator. Each
// tick is one match pass: the script's events of the tick go into the match
// input ring as the players' key codes, and the logic tick hands them to
// the human players.
//
// The script: one event per line,
//
//   TICK PLAYER press|release BUTTON      # a comment
//
// with PLAYER 1 or 2 and BUTTON one of up, down, left, right (the keys, not
// the facing-relative directions), a, b, c, x, y, z, start.
//
// A duel starts with the round's intro fade, as a match does; one made with
// fightFromStart starts at the moment the fight phase gives the players
// control, for the scripts that fight from their first tick.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class DemoMatch;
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

// A flat stage for tests of players without a match: the screen's width
// between 15-pixel edges, player bounds far outside it, no depth scaling,
// the camera at 0 (the terrace's values, without loading it).
void DuelStageSet();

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

struct DuelOptions {
  DuelChar first{"chars/brakka/", "brakka.def"};   // side 1
  DuelChar second{"chars/liora/", "liora.def"};    // side 2
  uint32_t seed = 1;
  bool fightFromStart = false;
  int32_t p2Life = -1;  // the command line's -p2.life, -1 none
  std::string logFile;  // the match-result log, empty for none
  int32_t aiLevel = -1;  // both sides computer-controlled at this level (-p1.ai, -p2.ai), -1 none
  // Files written into the copy before the stage loads: (path in the copy,
  // bytes).
  std::vector<std::pair<std::string, std::string>> files;
};

class Duel {
 public:
  explicit Duel(const DuelOptions& options = DuelOptions{});
  ~Duel();
  Duel(const Duel&) = delete;
  Duel& operator=(const Duel&) = delete;

  // False when the content is not built or the match could not be set up
  // (the reason in error()).
  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }

  // The whole match set up again from its first round, the script and the
  // generator from their start: the next ticks run as the first did.
  void Restart();

  void SetScript(std::vector<DuelInput> events);
  // An input code (a key, or a release) into the match input ring, for the
  // next tick.
  void PushCode(int32_t code);
  // The script's events of this tick, then one match pass; 1 when the
  // round ended in it.
  int Tick();
  int32_t tick() const { return tick_; }
  // The match is decided or left.
  bool over() const;

  // The player's trace line of the tick just run.
  std::string TraceLine(const PlayerRec* player) const;
  // The tick just run: round number, phase and its timers, round timer,
  // result, winner, wins, draws and camera; then each player's trace line.
  std::string TraceLines() const;
  // The tick just run's helpers and effects, one line each: every enabled
  // helper as a player's trace line; every projectile (owner's slot, list
  // slot, state, position, hits); every explod of the characters' pool
  // (slot, owner's id, ID, position, age); each running trail (owner's
  // slot, tick, frames held).
  std::string EffectTraceLines() const;
  std::string Warnings() const;

  // A file of the run folder's copy.
  std::string Path(const std::string& file) const;
  // The end of the match as the game leaves it: the stage unloaded and the
  // character cache flushed (learning files saved into the copy).
  void Unload();

  // Off: the ticks run with the hit pass off and outside the round state
  // machine (which switches it on again every tick), for the benchmark's
  // comparison. Takes effect at the next Restart.
  bool hitPass = true;
  PlayerRec* p1 = nullptr;
  PlayerRec* p2 = nullptr;

 private:
  void Feed();

  std::unique_ptr<DemoMatch> demo_;
  DuelOptions options_;
  bool ready_ = false;
  std::string error_;
  std::vector<DuelInput> script_;
  size_t next_ = 0;
  int32_t tick_ = 0;
};
