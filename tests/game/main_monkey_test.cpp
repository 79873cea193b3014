// A seeded monkey plays the built program under the sanitizers, with leak
// detection, for 20,000 frames as the program counts them: random keys
// among those the screens read, and at each title visit the next mode in
// turn, so every screen is entered. Choosing Exit ends the program normally;
// it is started again in the same folder until the count is reached. Debug
// and speed-up are on, so everything but the select and versus screens runs
// unpaced.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "support/demo-run.h"
#include "support/monkey.h"
#include "support/temp-dir.h"
#include "support/text-check.h"
#include "support/xvfb-server.h"

namespace {

const std::string kContent = std::string(TAROX_BINARY_DIR) + "/../game";
constexpr long long kFrames = 20000;
constexpr uint32_t kSeed = 20261219;
constexpr int kRunsAtMost = 5;
constexpr int kRunSeconds = 600;

// The screens' lines (their test-aid line or their own), each to show at
// least once over the run.
const char* const kScreens[] = {"Title menu\n",      "Playing storyboard ", "Select screen\n", "Versus screen\n",
                                "Frame loop 4\n",    "Continue screen\n",  "Frame loop 5\n",  "Frame loop 6\n",
                                "Options Screen\n",  "Config keys menu\n"};

std::vector<std::string> Unentered(const std::string& logs) {
  std::vector<std::string> missing;
  for (const char* screen : kScreens) {
    if (logs.find(screen) == std::string::npos) missing.push_back(screen);
  }
  return missing;
}

// The last lines of a log, for a failure's message.
std::string Tail(const std::string& log, size_t chars = 3000) {
  return log.size() > chars ? "..." + log.substr(log.size() - chars) : log;
}

// The child's sanitizer options: leak detection on, whatever the caller set.
ChildEnv SanitizerEnv() {
  const char* asan = std::getenv("ASAN_OPTIONS");
  std::string options = asan && *asan ? std::string(asan) + ":" : "";
  options += "detect_leaks=1";
  return ChildEnv{.set = {{"ASAN_OPTIONS", options}}};
}

TEST(MainMonkey, TwentyThousandFramesEnterEveryScreenWithoutAFault) {
  XvfbServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  DemoRunFolder run(kContent);
  run.Replace("data/tarox.cfg", "Debug = 0", "Debug = 1");
  run.Replace("data/tarox.cfg", "Speedup = 0", "Speedup = 1");
  // The retrace wait would hold speed-up to the display's rate.
  run.Replace("data/tarox.cfg", "VRetrace = 1", "VRetrace = 0");
  // Unpaced, the title's demo timer would run out before the scripted
  // choice arrives, and the choices would lose count of the cursor.
  run.Replace("data/system.def", "title.waittime = 900", "title.waittime = -1");
  // The demo characters name endings, which take the win screen's place:
  // the two in folders without, and the packed ones (which keep theirs) off
  // the roster, so a won arcade run shows the win screen.
  run.Replace("chars/liora/liora.def", "ending.storyboard = liora-ending.def", "");
  run.Replace("chars/brakka/brakka.def", "ending.storyboard = brakka-ending.def", "");
  run.Replace("data/select.def", "brakka.zip, stages/terrace.def, order=0\n", "");
  run.Replace("data/select.def", "liora.zip, stages/terrace.def, order=0\n", "");
  ASSERT_FALSE(testing::Test::HasFatalFailure());
  Monkey monkey(x.display(), kSeed);
  const auto start = std::chrono::steady_clock::now();
  long long frames = 0;
  int runs = 0, visits = 0;
  std::string logs;
  // The count reached, the program runs on only while a screen has not been
  // entered yet (the monkey's luck), a few times at most.
  while ((frames < kFrames || !Unentered(logs).empty()) && runs < kRunsAtMost) {
    const auto runStart = std::chrono::steady_clock::now();
    const MonkeyResult r = monkey.Play(TAROX_EXE, {"-nosound", "-nojoy", "-log", "match.txt"}, run.path(),
                                       run / "taroxw.log", SanitizerEnv(), kRunSeconds);
    ++runs;
    std::cout << "monkey run " << runs << ": " << r.frames << " frames, " << r.titleVisits << " title visits, "
              << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - runStart).count()
              << " s" << std::endl;
    SCOPED_TRACE("run " + std::to_string(runs));
    // Each run's status log stays in the build folder for a look afterwards.
    FileWriteAll(std::string(TAROX_BINARY_DIR) + "/monkey-run" + std::to_string(runs) + ".log", r.log);
    ASSERT_EQ(r.stall, "") << Tail(r.log);
    ASSERT_EQ(r.child.exitCode, 0) << ChildDescribe(r.child) << "--- log\n" << Tail(r.log);
    EXPECT_EQ(r.child.err.find("Sanitizer"), std::string::npos) << r.child.err;
    EXPECT_EQ(r.child.err.find("runtime error"), std::string::npos) << r.child.err;
    EXPECT_TRUE(EndsWith(r.log, "Successful program termination.\n\nLog file successfully closed.\n")) << Tail(r.log);
    ASSERT_GT(r.frames, 0) << "no frame count in the log\n" << Tail(r.log);
    frames += r.frames;
    visits += r.titleVisits;
    logs += r.log;
  }
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
  std::cout << "monkey: " << frames << " frames in " << runs << " runs, " << visits << " title visits, " << seconds
            << " s\n";
  EXPECT_GE(frames, kFrames);
  EXPECT_EQ(Unentered(logs), std::vector<std::string>{}) << "screens never entered";
}

}  // namespace
