// Child processes for tests: the built program run in a folder of its own,
// or a forked copy of the test running a body with a seam set. Each has a
// time limit, after which it is killed; what it wrote to standard output and
// standard error comes back with its exit code.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp-dir.h"

struct ChildResult {
  int exitCode = -1;  // -1: killed by a signal or the time limit
  int signal = 0;     // the signal that ended it, 0 none
  bool timedOut = false;
  std::string out, err;
};

struct ChildEnv {
  std::vector<std::pair<std::string, std::string>> set;
  std::vector<std::string> unset;
};

// Runs program with args in folder cwd.
ChildResult ChildExec(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                      const ChildEnv& env = {}, int timeoutSeconds = 60);
// Forks; the child enters cwd, sets env and leaves with body's result
// (_exit, so nothing of the parent's runs at its end).
ChildResult ChildFork(const std::function<int()>& body, const std::string& cwd, const ChildEnv& env = {},
                      int timeoutSeconds = 60);
// A child started without waiting for it: the test reads its files and
// sends it keys while it runs. Killed when dropped still running.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
               const ChildEnv& env = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  bool Running();
  // Waits for the end, killing the child at the time limit.
  ChildResult Wait(int timeoutSeconds);

 private:
  TempDir outputs_;  // the child's stdout and stderr files
  int pid_ = -1;
  bool waited_ = false;
};

// A text for a failed expectation: the code, the signal and both outputs.
std::string ChildDescribe(const ChildResult& result);
