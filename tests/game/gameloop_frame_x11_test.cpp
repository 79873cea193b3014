// The quick match on screen: the program itself in a run folder of its own,
// in a real window under X11 (Xvfb when headless; the X test extension types
// the keys). A computer-against-computer match of the demo characters on the
// terrace plays to its end and exits 0, with F12 typed during the intro, the
// fight and the win poses giving screenshots that read back through
// the engine's PCX reader (PNG copies in the pictures folder); Esc ends a
// second run early with exit 0 after a Pause tap left it paused (two
// screenshots half a second apart show the same picture); and the speed test
// ends with exit code 0. GfxSetMode runs in the child: this test holds the
// display while it runs.
#include <allegro.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "game/common.h"
#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "lib/util.h"
#include "support/child-run.h"
#include "support/demo-run.h"
#include "support/gfx-fixture.h"
#include "support/picture-save.h"
#include "support/poll-until.h"
#include "support/x11-keys.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kContent = std::string(TAROX_BINARY_DIR) + "/../game";
// A quick match needs the command line's rounds to win (one million
// without, so it would never end on its own): the full match adds -rounds 1.
const std::vector<std::string> kMatch = {"brakka", "liora", "-p1.ai", "8", "-p2.ai", "8", "-s", "terrace"};
constexpr const char* kLoaded = "Using original loader on chars/liora/liora.def";

bool HaveDisplay() { return std::getenv("DISPLAY") && *std::getenv("DISPLAY"); }

// Rounds of five seconds, so a match lasts about half a minute.
void ShortRounds(const DemoRunFolder& run) {
  std::string cfg = run.Read("data/tarox.cfg");
  const size_t at = cfg.find("Time = 99");
  ASSERT_NE(at, std::string::npos);
  cfg.replace(at, 9, "Time = 5");
  run.Write("data/tarox.cfg", cfg);
}

ChildEnv Env() { return ChildEnv{{{"TAROX_NO_MSGBOX", "1"}}, {}}; }

// The screenshot saved as number n, read back by the engine's reader, with
// a copy and a PNG in the pictures folder.
void ShotCheck(const DemoRunFolder& run, int n, const std::string& name) {
  const std::string pcx = run / ("tarox" + std::to_string(n) + ".pcx");
  ASSERT_TRUE(fs::exists(pcx)) << pcx;
  SprArchive* read = SprReadFile(pcx.c_str());
  ASSERT_NE(read, nullptr) << pcx;
  SprArchiveFree(read);
  TestAllegroInit();
  set_color_depth(16);
  BITMAP* picture = load_pcx(pcx.c_str(), nullptr);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->w, 320);
  EXPECT_EQ(picture->h, 240);
  std::vector<uint16_t> pixels(static_cast<size_t>(picture->w) * picture->h);
  for (int y = 0; y < picture->h; ++y)
    for (int x = 0; x < picture->w; ++x) {
      const int c = getpixel(picture, x, y);
      pixels[y * picture->w + x] = Rgb565(getr16(c) >> 3, getg16(c) >> 2, getb16(c) >> 3);
    }
  destroy_bitmap(picture);
  fs::create_directories(PictureFolder());
  fs::copy_file(pcx, PictureFolder() + "/" + name + ".pcx", fs::copy_options::overwrite_existing);
  EXPECT_TRUE(PngWrite565(PictureFolder() + "/" + name + ".png", pixels.data(), 320, 240));
}

class FrameX11Test : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "no DISPLAY";
    if (!fs::exists(kContent + "/data/fight.def")) GTEST_SKIP() << "no built content";
    ASSERT_TRUE(keys.Ready()) << "no X test extension";
  }
  // Runs the program in the background; the keys are typed meanwhile.
  std::future<ChildResult> Start(const DemoRunFolder& run, const std::vector<std::string>& args, int limit) {
    const std::string folder = run.path();
    return std::async(std::launch::async,
                      [folder, args, limit] { return ChildExec(TAROX_EXE, args, folder, Env(), limit); });
  }
  // Waits for the match to start (the characters loaded) and the window.
  bool MatchStarted(const DemoRunFolder& run) {
    return PollUntil([&] { return run.Log().find(kLoaded) != std::string::npos; }, 60s) && keys.FocusTopLevel();
  }
  X11Keys keys;
};

TEST_F(FrameX11Test, AComputerMatchPlaysToItsEndWithScreenshotsOfIntroFightAndWinPoses) {
  DemoRunFolder run(kContent);
  ShortRounds(run);
  std::vector<std::string> args = kMatch;
  args.insert(args.end(), {"-rounds", "1"});
  auto child = Start(run, args, 120);
  ASSERT_TRUE(MatchStarted(run)) << run.Log();
  const auto start = std::chrono::steady_clock::now();
  // The intro (fade and round text) lasts about 1.7 s, the fight five
  // seconds from about 2.5 s; then the over phase and the win poses, which
  // end the match. A shot every 0.4 s from 9 s on: the last one before the
  // end shows the win poses.
  std::this_thread::sleep_until(start + 1200ms);
  keys.Tap("F12");
  std::this_thread::sleep_until(start + 4500ms);
  keys.Tap("F12");
  std::this_thread::sleep_until(start + 9000ms);
  while (child.wait_for(400ms) != std::future_status::ready) keys.Tap("F12");
  const ChildResult r = child.get();
  EXPECT_EQ(r.exitCode, 0) << ChildDescribe(r) << run.Log();
  EXPECT_NE(run.Log().find("Successful program termination."), std::string::npos);
  int last = 2;
  while (fs::exists(run / ("tarox" + std::to_string(last + 1) + ".pcx"))) ++last;
  ShotCheck(run, 0, "frameloop-window-intro");
  ShotCheck(run, 1, "frameloop-window-fight");
  ShotCheck(run, last, "frameloop-window-winposes");
}

TEST_F(FrameX11Test, PauseLeavesTheGamePausedAndEscEndsTheMatchEarly) {
  DemoRunFolder run(kContent);
  auto child = Start(run, kMatch, 120);
  ASSERT_TRUE(MatchStarted(run)) << run.Log();
  std::this_thread::sleep_for(3s);
  keys.Hold("Pause", 100ms);
  std::this_thread::sleep_for(300ms);
  keys.Tap("F12");
  std::this_thread::sleep_for(500ms);
  keys.Tap("F12");
  std::this_thread::sleep_for(300ms);
  keys.Tap("Escape");
  const ChildResult r = child.get();
  EXPECT_EQ(r.exitCode, 0) << ChildDescribe(r) << run.Log();
  EXPECT_NE(run.Log().find("Returned from main loop."), std::string::npos);
  ASSERT_TRUE(fs::exists(run / "tarox0.pcx") && fs::exists(run / "tarox1.pcx"));
  EXPECT_EQ(FileReadAll(run / "tarox0.pcx"), FileReadAll(run / "tarox1.pcx")) << "the paused game stands still";
  ShotCheck(run, 1, "frameloop-window-paused");
}

TEST_F(FrameX11Test, TheSpeedTestEndsWithExitCodeZero) {
  DemoRunFolder run(kContent);
  std::vector<std::string> args = kMatch;
  args.resize(6);  // brakka liora -p1.ai 8 -p2.ai 8
  args.push_back("-speedtest");
  const ChildResult r = ChildExec(TAROX_EXE, args, run.path(), Env(), 120);
  EXPECT_EQ(r.exitCode, 0) << ChildDescribe(r) << run.Log();
  EXPECT_NE(run.Log().find("Successful program termination."), std::string::npos);
}

}  // namespace
