// What start-up leaves registered, seen through forked children that start
// the game on the demo content with recording fakes: the fatal exit's
// shutdown steps in their order, the display callbacks pausing the music,
// and a refused callback registration. Each child sets a video mode on the
// shared display (GfxSetMode), so these take turns with the window tests.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/cmdline.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/init.h"
#include "lib/bgm.h"
#include "lib/gfx.h"
#include "lib/kbll-lib.h"
#include "lib/log.h"
#include "support/bgm-fake.h"
#include "support/child-run.h"
#include "support/demo-run.h"
#include "support/input-fake.h"
#include "support/snd-fake.h"

namespace {

const std::string kContent = std::string(TAROX_BINARY_DIR) + "/../game";

// One line per step on standard error, where the fatal message box also
// writes: their order is the order they ran in.
void Journal(const char* step) { std::fprintf(stderr, "step: %s\n", step); }

LaunchOptions Launch(std::vector<std::string> args) {
  args.insert(args.begin(), "tarox");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  LaunchOptions options;
  CmdLineRead(&options, static_cast<int>(argv.size()), argv.data());
  return options;
}

void ShortLogo(const DemoRunFolder& run) {
  run.Write("data/logo.def", "[SceneDef]\nspr = story.sff\n[Scene 0]\nend.time = 2\n");
}

// Each fake's entry for the step, journalled and then run.
void JournalledFakesInstall() {
  static KbBackend keyboard = *KbBackendGet();
  static void (*const setCallback)(void (*)(int)) = keyboard.setLowLevelCallback;
  keyboard.setLowLevelCallback = [](void (*callback)(int)) {
    if (!callback) Journal("keyboard detached");
    setCallback(callback);
  };
  KbBackendSet(&keyboard);
  static BgmCdDevice cd = BgmCdFake::Table();
  cd.close = [] {
    Journal("CD closed");
    BgmCdFake::Table().close();
  };
  BgmCdDeviceSet(&cd);
  static BgmPluginHost host = BgmHostFake::Table();
  host.shutdown = [] {
    Journal("plug-in host shut down");
    BgmHostFake::Table().shutdown();
  };
  BgmPluginHostSet(&host);
  static BgmModPlayer mod = BgmModFake::Table();
  mod.remove = [] {
    Journal("module player removed");
    BgmModFake::Table().remove();
  };
  BgmModPlayerSet(&mod);
  static SndBackend sound = *SndBackendGet();
  static void (*const removeSound)() = sound.removeSound;
  sound.removeSound = [] {
    Journal("sound removed");
    removeSound();
  };
  SndBackendSet(&sound);
  static const GfxDisplaySwitchBackend display = {
      .setMode = set_display_switch_mode,
      .setCallback = set_display_switch_callback,
      .removeCallback =
          [](void (*callback)()) {
            Journal("display callback removed");
            remove_display_switch_callback(callback);
          },
  };
  GfxDisplaySwitchBackendSet(&display);
}

TEST(StartUpFatal, AFatalErrorAfterStartUpRunsTheRegisteredStepsInOrder) {
  DemoRunFolder run(kContent);
  ShortLogo(run);
  const ChildResult r = ChildFork(
      [] {
        SndFake sound;
        BgmModFake mod;
        BgmHostFake host;
        BgmCdFake cd;
        cd.audio = {true, true};
        KbFake keyboard;
        JournalledFakesInstall();
        const LaunchOptions options = Launch({"-nojoy"});
        int32_t mode = -1;
        GameInit(&options, &mode);
        // Something for each step to release: an open drive, a module.
        BgmCdOpen(nullptr);
        if (!BgmFilePlay(&gGame->mainMusic, "sound/select.xm", 1, 0) || gGame->mainMusic.kind != kBgmModule) return 3;
        const ErrFatalHooks h = ErrFatalHooksGet();
        std::printf("hooks %d%d%d%d%d%d%d\n", h.keyboardDetach == KbUnhook, h.textMode != nullptr,
                    h.cdClose == BgmCdClose, h.pluginsShutdown == BgmPluginShutdown,
                    h.soundRemove == GameSoundRemove, h.displaySwitchRemove == GameDisplayCallbacksRemove,
                    h.libraryExit == GfxLibraryExit);
        std::fflush(stdout);
        Journal("fatal");
        ErrFatalF("after start-up");
      },
      run.path());
  EXPECT_EQ(r.exitCode, 1) << ChildDescribe(r);
  EXPECT_NE(r.out.find("hooks 1111111\n"), std::string::npos) << ChildDescribe(r);
  const std::string expected =
      "step: fatal\n"
      "step: keyboard detached\n"
      "step: CD closed\n"
      "step: plug-in host shut down\n"
      "step: module player removed\n"
      "step: sound removed\n"
      "step: display callback removed\n"
      "step: display callback removed\n"
      "T.A.R.O.X Error: Error message: after start-up\n";
  const size_t at = r.err.find("step: fatal\n");
  ASSERT_NE(at, std::string::npos) << ChildDescribe(r);
  // Leaving the video mode for text mode tells the display switch-out
  // callback, which detaches the keyboard again from Allegro's thread.
  std::string steps = r.err.substr(at);
  const std::string again = "step: keyboard detached\n";
  const size_t first = steps.find(again);
  for (size_t more; first != std::string::npos && (more = steps.find(again, first + 1)) != std::string::npos;) {
    steps.erase(more, again.size());
  }
  EXPECT_EQ(steps.substr(0, expected.size()), expected) << r.err;
  const std::string log = run.Log();
  EXPECT_NE(log.find("System loaded OK\nExit with an error.\n\nLog file successfully closed.\n"), std::string::npos)
      << log;
}

// Before the graphics and sound are up, the fatal exit has nothing of
// theirs to release.
TEST(StartUpFatal, AnEarlyFailureRunsOnlyTheStepsRegisteredSoFar) {
  DemoRunFolder run(kContent);
  const ChildResult r = ChildFork(
      [] {
        SndFake sound;
        BgmHostFake host;
        JournalledFakesInstall();
        GameTimerInstallerSet([](void (*)(), int32_t) { return 0; });
        const LaunchOptions options = Launch({"-nojoy"});
        int32_t mode = -1;
        GameInit(&options, &mode);
        return 0;
      },
      run.path());
  EXPECT_EQ(r.exitCode, 1) << ChildDescribe(r);
  EXPECT_NE(r.err.find("T.A.R.O.X Error: Error message: Can't install timer"), std::string::npos) << r.err;
  for (const char* step : {"sound removed", "display callback removed", "plug-in host shut down"}) {
    EXPECT_EQ(r.err.find(step), std::string::npos) << step << "\n" << r.err;
  }
}

// The callbacks keep windowActive, which the music reads to pause while the
// window is away (pausebgmondefocus) and to go on when it is back.
TEST(StartUpFatal, TheDisplayCallbacksDriveTheMusicsAutoPause) {
  DemoRunFolder run(kContent);
  ShortLogo(run);
  std::string cfg = run.Read("data/tarox.cfg");
  const std::string key = "PauseBGMOnDefocus = 0";
  ASSERT_NE(cfg.find(key), std::string::npos);
  run.Write("data/tarox.cfg", cfg.replace(cfg.find(key), key.size(), "PauseBGMOnDefocus = 1"));
  const ChildResult r = ChildFork(
      [] {
        SndFake sound;
        BgmModFake mod;
        const LaunchOptions options = Launch({"-nojoy"});
        int32_t mode = -1;
        GameInit(&options, &mode);
        MusicState& music = gGame->mainMusic;
        if (!BgmFilePlay(&music, "sound/select.xm", 1, 0) || music.kind != kBgmModule) return 3;
        BgmTick(&music);
        std::printf("in focus: %d %d; ", BgmModFake::current->paused, music.autoPaused);
        GameSwitchOut();
        BgmTick(&music);
        std::printf("switched out: %d %d %d; ", gGame->windowActive.load(), BgmModFake::current->paused,
                    music.autoPaused);
        GameSwitchIn();
        BgmTick(&music);
        std::printf("back: %d %d %d\n", gGame->windowActive.load(), BgmModFake::current->paused, music.autoPaused);
        std::fflush(stdout);
        GameShutdown(mode);
        return 0;
      },
      run.path());
  EXPECT_EQ(r.exitCode, 0) << ChildDescribe(r);
  EXPECT_NE(r.out.find("in focus: 0 0; switched out: 0 1 1; back: 1 0 0\n"), std::string::npos) << ChildDescribe(r);
}

TEST(StartUpFatal, ARefusedCallbackIsLoggedAndTheWindowStaysActive) {
  DemoRunFolder run(kContent);
  ShortLogo(run);
  const ChildResult r = ChildFork(
      [] {
        static const GfxDisplaySwitchBackend refusing = {
            .setMode = set_display_switch_mode,
            .setCallback = [](int, void (*)()) { return -1; },
            .removeCallback = remove_display_switch_callback,
        };
        GfxDisplaySwitchBackendSet(&refusing);
        const LaunchOptions options = Launch({"-nosound"});
        int32_t mode = -1;
        GameInit(&options, &mode);
        std::printf("windowActive %d\n", gGame->windowActive.load());
        std::fflush(stdout);
        GameShutdown(mode);
        return 0;
      },
      run.path());
  EXPECT_EQ(r.exitCode, 0) << ChildDescribe(r);
  EXPECT_NE(r.out.find("windowActive 1\n"), std::string::npos) << r.out;
  const std::string log = run.Log();
  EXPECT_NE(log.find("Setting callbacks...display switch-out callback refused...OK\n"), std::string::npos) << log;
}

}  // namespace
