// A seeded monkey for whole runs of the built program: it presses and
// releases random keys among those the screens read (both players' keys of
// the test copy, the system and debug keys, with Ctrl, Alt and Shift held
// now and then; never Ctrl+Q) in the window titled "T.A.R.O.X", and at each
// title visit makes a scripted choice: the next mode in turn, so every
// screen gets entered (on the options screen, the way into the key
// configuration).
#pragma once
#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/child-run.h"

// The title's items in the demo motif's order.
inline constexpr int kMonkeyModes = 11;
inline constexpr int kMonkeyExit = 10;

struct MonkeyResult {
  ChildResult child;
  std::string log;          // the status log as the run left it
  long long frames = -1;    // the run's "Frames run: %i" line; -1 when missing
  int titleVisits = 0;
  std::string stall;        // set when the log stood still too long (a hang)
};

class Monkey {
 public:
  Monkey(std::string display, uint32_t seed);
  // One run of program in cwd (status log at logPath) until it ends; the
  // title choices carry on from the run before. A log that stands still for
  // stallSeconds counts as a hang: the run is ended and `stall` says where.
  MonkeyResult Play(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                    const std::string& logPath, const ChildEnv& env, int timeoutSeconds, int stallSeconds = 60);

 private:
  struct Held {
    std::string modifier;  // empty: none
    std::string key;
  };
  void Act(class X11Keys& keys);
  void ReleaseAll(X11Keys& keys);
  void TitleChoose(X11Keys& keys);
  void OptionsChoose(X11Keys& keys);
  bool ScreenSeen(const std::string& line);  // true for a screen's line
  double Weight(const std::string& key) const;

  std::string display_;
  std::mt19937 rng_;
  int nextMode_ = 0;
  int mode_ = -1;            // the mode chosen last in this run
  int cursor_ = 0;           // where the title's cursor starts on the next visit
  int previousCursor_ = 0;   // where it started on this one
  std::string screen_;       // the last screen line seen
  bool matchPlayed_ = false; // a match ran since the last title visit
  int fightFrames_ = 0;      // actions since the fight began
  std::vector<Held> held_;
  std::chrono::steady_clock::time_point quietUntil_;  // no random keys before this
  std::chrono::steady_clock::time_point titleChosenAt_;
};
