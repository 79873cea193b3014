/*
 * Plays a list of steps against a child process, with its log file as the measure of progress.
 * Each poll reads the log afresh and searches from one offset, which moves past a line once a step
 * has found it, so steps must be listed in the order their lines appear. The first step that fails
 * ends the script, and the child is still waited for.
 */
#include "support/game-drive.h"

#include <chrono>
#include <thread>

#include "support/poll-until.h"
#include "support/temp-dir.h"
#include "support/x11-keys.h"

namespace {

// Taps one key, or a chord "Mod+Key" with the modifier held round it.
void Type(X11Keys& keys, const std::string& key) {
  const size_t plus = key.find('+');
  if (plus == std::string::npos) {
    keys.Tap(key.c_str());
    return;
  }
  const std::string held = key.substr(0, plus), tapped = key.substr(plus + 1);
  keys.Down(held.c_str());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  keys.Tap(tapped.c_str());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  keys.Up(held.c_str());
}

}  // namespace

DriveResult GameDrive(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& display, const std::string& logPath, const std::vector<DriveStep>& steps,
                      int timeoutSeconds, const ChildEnv& extraEnv) {
  ChildEnv env = extraEnv;
  if (!display.empty()) env.set.push_back({"DISPLAY", display});
  env.set.push_back({"TAROX_NO_MSGBOX", "1"});
  ChildProcess child(program, args, cwd, env);
  X11Keys keys(display.c_str());
  DriveResult result;
  size_t at = 0;
  for (const DriveStep& step : steps) {
    // Set by the poll below. It stays npos when the child ended or the time ran out before the
    // line showed.
    size_t found = std::string::npos;
    const bool seen = PollUntil(
        [&] {
          found = FileReadAll(logPath).find(step.after, at);
          return found != std::string::npos || !child.Running();
        },
        std::chrono::seconds(step.waitSeconds));
    // The poll also stops when the child has ended, so seen alone does not mean the line was
    // found.
    if (!seen || found == std::string::npos) {
      result.failedStep = step.after;
      break;
    }
    // A line of 8 characters found at 100 moves the offset to 108, so the next step cannot match
    // the same text again.
    at = found + step.after.size();
    result.seenAt.push_back(std::chrono::steady_clock::now());
    if (step.keys.empty()) continue;
    if (step.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step.delayMs));
    if (!keys.FocusTitled("T.A.R.O.X", std::chrono::seconds(5))) result.unfocusedSteps.push_back(step.after);
    // A second limit of waitSeconds, counted from the first typing and not from the start of the
    // step.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(step.waitSeconds);
    for (;;) {
      for (const std::string& key : step.keys) {
        Type(keys, key);
        // Screens read one event a frame and may ignore keys while a pick flashes.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
      }
      if (step.everyMs <= 0) break;
      // This search does not move the offset, so the next step may wait for the same line that
      // ended the repeats.
      const bool ended = PollUntil(
          [&] { return FileReadAll(logPath).find(step.until, at) != std::string::npos || !child.Running(); },
          std::chrono::milliseconds(step.everyMs));
      if (ended || std::chrono::steady_clock::now() > end) break;
    }
  }
  result.child = child.Wait(timeoutSeconds);
  return result;
}
