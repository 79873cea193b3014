// The demo match (Brakka against Liora on the terrace) ready for the match
// frame loop, headless: the demo content copied (DemoMatch), the whole demo
// fight definition, the debug fonts, both sides computer-controlled at a
// level, a seeded generator, the fake keyboard (keys go in through the
// layer's low-level callback), no pad, the fake frame timer with speed-up
// on so no frame waits, and the 320x240 buffer presented nowhere. A watcher
// sees every step of every pass (MatchFrameStepHookSet).
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "game/gameloop.h"
#include "support/input-fake.h"

class DemoMatch;

struct FrameMatchOptions {
  uint32_t seed = 1;
  int32_t aiLevel = 8;  // both sides; -1 human players
};

class FrameMatch {
 public:
  explicit FrameMatch(const FrameMatchOptions& options = FrameMatchOptions{});
  ~FrameMatch();
  FrameMatch(const FrameMatch&) = delete;
  FrameMatch& operator=(const FrameMatch&) = delete;

  // False when the content is not built (the test should skip) or the match
  // could not be set up (error()).
  bool ready() const { return ready_; }
  const std::string& error() const { return error_; }

  // The match set up again from its first round, as the main loop does
  // before the frame loop: seed, match set-up, camera, the two flags.
  void Restart();
  // Runs the frame loop (mode 4 unless given) for at most passes passes
  // (the watcher leaves the loop after the last by setting quitMatch; a
  // pass's steps start at MatchFrameStep::kLogic). MatchFrameLoop's result.
  int Run(int32_t passes, int32_t mode = 4);
  // Every step of every pass; pass counts the passes begun (from 1).
  std::function<void(MatchFrameStep step, int32_t pass)> watch;
  int32_t pass() const { return pass_; }

  std::string Path(const std::string& file) const;
  std::unique_ptr<KbFake> kb;
  JoyFake joy;

 private:
  static void Hook(MatchFrameStep step, void* self);

  std::unique_ptr<DemoMatch> demo_;
  FrameMatchOptions options_;
  bool ready_ = false;
  bool timer_ = false;
  std::string error_;
  int32_t pass_ = 0;
  int32_t limit_ = 0;
};
