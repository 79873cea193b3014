// A whole headless match of the two demo characters through the match pass
// (MatchLogicPass), shared by the tests and the benchmark: the demo content
// copied into a temporary run folder (DemoMatch), Brakka (side 1) against
// Liora (side 2) on the terrace stage loaded by StageLoad, the demo fight
// definition's [Round] values and round sounds, the match set up by
// MatchSetup, and a seeded random generator. The script has the duel
// driver's format (duel-driver.h); a tick's events go into the match input
// ring as the players' key codes, so they reach the human players through
// the logic tick's input step.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/duel-driver.h"

class DemoMatch;
struct PlayerRec;

struct DuelMatchOptions {
  uint32_t seed = 1;
  int32_t p2Life = -1;  // the command line's -p2.life, -1 none
  std::string logFile;  // the match-result log, empty for none
  int32_t aiLevel = -1;  // both sides computer-controlled at this level (-p1.ai, -p2.ai), -1 none
  // Files written into the copy before the stage loads: (path in the copy,
  // bytes).
  std::vector<std::pair<std::string, std::string>> files;
};

class DuelMatch {
 public:
  // runDir: the built run folder (DuelRunDir()).
  DuelMatch(const std::string& runDir, const DuelMatchOptions& options);
  ~DuelMatch();
  DuelMatch(const DuelMatch&) = delete;
  DuelMatch& operator=(const DuelMatch&) = delete;

  // False when the content is not built or the match could not be set up
  // (the reason in error()).
  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }

  void SetScript(std::vector<DuelInput> events);
  // The script's events of this pass, then one match pass; the pass's
  // result (1 when the round ended in it).
  int Pass();
  int32_t pass() const { return pass_; }
  bool over() const;
  // The whole match set up again from its first round, the script and the
  // generator from their start.
  void Restart();

  // The pass just run: round number, phase and its timers, round timer,
  // result, winner, wins, camera; then each player's duel trace line.
  std::string TraceLines() const;

  PlayerRec* p1() const;
  PlayerRec* p2() const;

  // A file of the run folder's copy.
  std::string Path(const std::string& file) const;
  // The end of the match as the game leaves it: the stage unloaded and the
  // character cache flushed (learning files saved into the copy).
  void Unload();

 private:
  void Feed();

  std::unique_ptr<DemoMatch> demo_;
  DuelMatchOptions options_;
  bool ready_ = false;
  std::string error_;
  std::vector<DuelInput> script_;
  size_t next_ = 0;
  int32_t pass_ = 0;
};
