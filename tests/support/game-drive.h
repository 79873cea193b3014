// Drives the built program in a real window as a player would: each step
// waits (bounded) for a line of the status log, found after the line the
// step before it found, then types its keys into the window titled
// "T.A.R.O.X" through the X test extension; a step may repeat its keys
// every so often until another line shows. The program's end comes back as
// a child result.
#pragma once
#include <chrono>
#include <string>
#include <vector>

#include "support/child-run.h"

struct DriveStep {
  std::string after;              // the log line to wait for
  std::vector<std::string> keys;  // X keysym names; "Control_L+F1" holds Ctrl
  int everyMs = 0;                // > 0: the keys again every so often...
  std::string until;              // ...until this line shows after `after`
  int waitSeconds = 60;
  int delayMs = 0;  // > 0: the keys only this long after the line (a scene that must get under way first)
};

struct DriveResult {
  ChildResult child;
  std::string failedStep;  // the line a step waited for in vain; empty when all ran
  // When each step saw its line, in step order (as many as found theirs).
  std::vector<std::chrono::steady_clock::time_point> seenAt;
  // Steps whose keys went out without the window holding the input focus
  // (each such step first waited out the focus limit).
  std::vector<std::string> unfocusedSteps;
};

// Runs program in cwd with args on display (":N"; empty: the environment's), its status log at
// logPath, through the steps, then waits for its end.
DriveResult GameDrive(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& display, const std::string& logPath, const std::vector<DriveStep>& steps,
                      int timeoutSeconds = 240, const ChildEnv& extraEnv = {});
