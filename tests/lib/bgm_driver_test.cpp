// The music through the real driver chain, each run in a child process:
// Allegro's ALSA digital driver on an ALSA configuration of the test's own,
// whose default device is ALSA's null device behind a file tap (so the test
// hears what was played), and the DIGMID synthesiser on the patch set made
// from freepats. A demo song advances and sounds; a demo module sounds
// through Allegro's audio stream; the test plug-in's tune plays through the
// output stream's voice on the mixer. Skipped, with the reason, where the
// drivers cannot be installed.
#include <allegro.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "lib/bgm-mod.h"
#include "lib/bgm-patches.h"
#include "lib/bgm.h"
#include "lib/music-out.h"
#include "lib/pcm-stream.h"
#include "lib/plugin-host.h"
#include "lib/snd-lib.h"
#include "platform/driver-map.h"
#include "support/demo-run.h"
#include "support/plugin/test-tune.h"
#include "support/temp-dir.h"

namespace {

const std::string kRun = std::string(TAROX_BINARY_DIR) + "/../game/";
constexpr int kSkip = 77;
constexpr double kSilenceFloor = 100;

class BgmDriverTest : public testing::Test {
 protected:
  void SetUp() override {
    raw = dir / "played.raw";
    alsaConfig = dir.Write("asound.conf", AlsaNullDeviceConfig(raw));
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "Allegro's system driver needs an X display";
  }

  // Runs body in a child with the test's ALSA configuration and sound
  // installed; its messages come back in message. The exit code, or -1 when
  // it had to be killed.
  int RunChild(const std::function<int(std::FILE*)>& body) {
    const std::string messages = dir / "messages.txt";
    const pid_t pid = fork();
    if (pid == 0) {
      std::FILE* out = std::fopen(messages.c_str(), "w");
      setenv("ALSA_CONFIG_PATH", alsaConfig.c_str(), 1);
      _exit(out ? InstallAndRun(out, body) : 3);
    }
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        message = "killed after 60 s";
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    message = FileReadAll(messages);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  int InstallAndRun(std::FILE* out, const std::function<int(std::FILE*)>& body) {
    auto done = [&](int code) {
      std::fflush(out);
      return code;
    };
    if (allegro_init() != 0 || install_timer() != 0) {
      std::fprintf(out, "Allegro does not start: %s", allegro_error);
      return done(kSkip);
    }
    const std::string patches = BgmPatchSetWrite(kBgmFreepatsConfig, dir.path().c_str());
    if (patches.empty() || !SndPatchSetName(patches.c_str())) {
      std::fprintf(out, "no patch set from %s", kBgmFreepatsConfig);
      return done(1);
    }
    if (!SndInstall(kDigiAuto, kMidiDigmid, 0)) {
      const std::string error = allegro_error;
      // Only a digital driver that cannot start is the machine's fault.
      const bool digital = SndInstall(kDigiAuto, kMidiNone, 0);
      std::fprintf(out, "%s: %s", digital ? "DIGMID does not install" : "no digital driver", error.c_str());
      return done(digital ? 6 : kSkip);
    }
    if (digi_driver->id != DIGI_ALSA || midi_driver->id != MIDI_DIGMID) {
      std::fprintf(out, "drivers %s and %s instead of ALSA and DIGMID", digi_driver->name, midi_driver->name);
      return done(2);
    }
    SndSetEnabled(1);
    BgmConfig config;
    config.midiVolume = 200;
    BgmConfigSet(config);
    const int code = body(out);
    SndRemove();
    return done(code);
  }

  // How far what was played strays from its mean (any 16-bit format).
  double PlayedRms() const {
    const std::string bytes = FileReadAll(raw);
    const size_t n = bytes.size() / 2;
    if (n == 0) return 0;
    const auto* s = reinterpret_cast<const uint16_t*>(bytes.data());
    double mean = 0, sum = 0;
    for (size_t i = 0; i < n; ++i) mean += s[i];
    mean /= static_cast<double>(n);
    for (size_t i = 0; i < n; ++i) sum += (s[i] - mean) * (s[i] - mean);
    return std::sqrt(sum / static_cast<double>(n));
  }

  TempDir dir;
  std::string raw, alsaConfig, message;
};

TEST_F(BgmDriverTest, ASongAdvancesAndSoundsOnTheSynthesiser) {
  const int code = RunChild([](std::FILE* out) {
    MusicState music{};
    if (!BgmFilePlay(&music, (kRun + "sound/title.mid").c_str(), 1, 0) || music.kind != kBgmMidi) {
      std::fprintf(out, "the song does not open");
      return 4;
    }
    const auto start = std::chrono::steady_clock::now();
    while (midi_pos <= 0 && std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500)) rest(5);
    if (midi_pos <= 0) {
      std::fprintf(out, "midi_pos is %ld after half a second", static_cast<long>(midi_pos));
      return 5;
    }
    rest(1500);
    BgmStop(&music);
    return 0;
  });
  if (code == kSkip) GTEST_SKIP() << message;
  ASSERT_EQ(code, 0) << message;
  EXPECT_GT(PlayedRms(), kSilenceFloor) << "the patches are heard";
}

TEST_F(BgmDriverTest, AModuleSoundsThroughTheAudioStream) {
  const int code = RunChild([](std::FILE* out) {
    MusicState music{};
    if (!BgmFilePlay(&music, (kRun + "sound/select.xm").c_str(), 1, 0) || music.kind != kBgmModule) {
      std::fprintf(out, "the module does not open");
      return 4;
    }
    rest(1500);
    const int playing = BgmModXmpIsPlaying();
    BgmStop(&music);
    if (!playing) std::fprintf(out, "the module stopped");
    return playing ? 0 : 5;
  });
  if (code == kSkip) GTEST_SKIP() << message;
  ASSERT_EQ(code, 0) << message;
  EXPECT_GT(PlayedRms(), kSilenceFloor);
}

TEST_F(BgmDriverTest, APluginsTunePlaysThroughTheOutputStreamOnTheMixer) {
  const std::string tune = dir.Write("tune.tst", TestTuneText({44100, 2, 16, 44100}));
  const std::string events = dir / "plugin.log";
  const int code = RunChild([&](std::FILE* out) {
    setenv("TAROX_TEST_PLUGIN_LOG", events.c_str(), 1);
    const std::string value = std::string(TAROX_TEST_PLUGIN) + ", tst";
    MusicState music{};
    if (PluginTableInit(1) != 0 || !PluginRegister(value.c_str()) || !BgmPluginInit() ||
        !BgmFilePlay(&music, tune.c_str(), 0, 0) || music.kind != kBgmPlugin) {
      std::fprintf(out, "the tune does not open");
      return 4;
    }
    // The game loop at 60 frames a second until the end of the file closes
    // the output.
    const auto start = std::chrono::steady_clock::now();
    int32_t furthest = 0;
    bool closed = false;
    while (!closed && std::chrono::steady_clock::now() - start < std::chrono::seconds(5)) {
      BgmTick(&music);
      SndAudioGuard audio;
      const PcmStream* s = MusicOutputStream();
      closed = s && s->voice < 0 && FileReadAll(events).find("eof") != std::string::npos;
      if (s && s->voice >= 0) furthest = std::max(furthest, voice_get_position(s->voice));
      rest(16);
    }
    BgmStop(&music);
    BgmPluginShutdown();
    if (!closed || furthest <= 0) {
      std::fprintf(out, "closed %d, furthest play position %d", closed, furthest);
      return 5;
    }
    return 0;
  });
  if (code == kSkip) GTEST_SKIP() << message;
  ASSERT_EQ(code, 0) << message;
  EXPECT_GT(PlayedRms(), kSilenceFloor) << "the tune is heard";
}

}  // namespace
