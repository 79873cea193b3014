// The module player over libxmp, with no sound device: the pump thread's
// blocks are captured instead of going to Allegro's audio stream. The demo
// modules render to sound, a module played once ends in silence, a looped
// one goes on, the volume reaches libxmp, and the control calls can come at
// any time while the pump runs (this test is also built with
// ThreadSanitizer).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/bgm-mod.h"
#include "lib/bgm.h"
#include "support/poll-until.h"

namespace {

const std::string kRun = std::string(TAROX_BINARY_DIR) + "/../game/";
// Frames are stereo, so a block holds two samples for each frame. Limits and counters here are in
// frames, while vector sizes and the Rms ranges are in samples, twice as many.
constexpr int kBlockSamples = kBgmModBlockFrames * 2;
constexpr double kSilenceFloor = 300;  // RMS of a second of music, about 0x8000

// Takes every block the pump renders, up to a number of frames.
struct Capture {
  std::mutex mutex;
  std::vector<uint16_t> samples;
  // The single block handed out again and again: the pump fills it between CaptureBuffer and
  // CaptureRelease, and the release copies it away before the next one.
  std::vector<uint16_t> block = std::vector<uint16_t>(kBlockSamples);
  // At 0 no block is handed out at all, so a test must set a limit to capture anything.
  size_t limitFrames = 0;
  std::atomic<size_t> frames{0};
  std::atomic<int> opens{0}, closes{0}, pauses{0}, resumes{0};
  int openFrames = 0, openRate = 0;
  bool openFails = false;

  std::vector<uint16_t> Samples() {
    std::lock_guard<std::mutex> lock(mutex);
    return samples;
  }

  // The open callback is given no stream yet, so it can find the capture just through this
  // pointer. The other callbacks get the capture back as their stream argument.
  static Capture* current;
};
Capture* Capture::current = nullptr;

void* CaptureOpen(int frames, int rate) {
  Capture& c = *Capture::current;
  ++c.opens;
  c.openFrames = frames;
  c.openRate = rate;
  return c.openFails ? nullptr : &c;
}

void* CaptureBuffer(void* stream) {
  auto& c = *static_cast<Capture*>(stream);
  // Null stands for a stream with no free block. The limit is checked before a whole block is
  // handed out, so the capture can end up to one block less a frame beyond it.
  return c.frames.load() < c.limitFrames ? c.block.data() : nullptr;
}

void CaptureRelease(void* stream) {
  auto& c = *static_cast<Capture*>(stream);
  std::lock_guard<std::mutex> lock(c.mutex);
  c.samples.insert(c.samples.end(), c.block.begin(), c.block.end());
  // Raised after the samples are stored and with the lock still held, so a test that sees the
  // count reach its limit finds all those samples in Samples().
  c.frames += kBgmModBlockFrames;
}

void CapturePause(void* stream, int paused) {
  auto& c = *static_cast<Capture*>(stream);
  ++(paused ? c.pauses : c.resumes);
}

void CaptureClose(void* stream) { ++static_cast<Capture*>(stream)->closes; }

const BgmModOutput kCapture = {CaptureOpen, CaptureBuffer, CaptureRelease, CapturePause, CaptureClose};

// The bounds are sample indexes, two for each frame. A range past the end gives -1, which fails a
// check against the silence floor instead of reading out of bounds; an empty range gives 0.
double Rms(const std::vector<uint16_t>& samples, size_t from, size_t to) {
  if (to > samples.size()) return -1;
  double sum = 0;
  for (size_t i = from; i < to; ++i) {
    // Samples are unsigned around 0x8000, so the distance from there is the amplitude: 0x8100
    // counts as 256 and 0x8000 as silence.
    const double d = static_cast<double>(samples[i]) - 0x8000;
    sum += d * d;
  }
  return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

class BgmModTest : public testing::Test {
 protected:
  // The capture and the output table are in place before the player is installed, and the null
  // player setting makes the wrapper calls use the libxmp player.
  void SetUp() override {
    Capture::current = &capture;
    BgmModOutputSet(&kCapture);
    BgmModPlayerSet(nullptr);
    player.install(0);
    for (const char* song : {"sound/select.xm", "sound/terrace.xm"}) {
      ASSERT_TRUE(std::filesystem::exists(kRun + song)) << kRun + song << ": build the demo content first";
    }
  }
  // The player is stopped and removed while the capture is still reachable. Clearing the output or
  // the pointer first could leave the pump calling into a capture that is gone.
  void TearDown() override {
    player.stop();
    player.remove();
    BgmModOutputSet(nullptr);
    Capture::current = nullptr;
  }

  // Plays the file and captures the given number of seconds.
  std::vector<uint16_t> Render(const char* song, double seconds, int volume = 255) {
    // Set before play, since the pump reads the limit from its own thread.
    capture.limitFrames = static_cast<size_t>(seconds * kBgmModRate);
    void* module = player.load((kRun + song).c_str());
    EXPECT_NE(module, nullptr) << song;
    // An ASSERT cannot be used in a function that returns a value, so the failed load is left by
    // hand; the empty result then makes Rms return -1.
    if (!module) return {};
    player.volumeSet(volume);
    player.play(module, 1);
    EXPECT_TRUE(PollUntil([&] { return capture.frames >= capture.limitFrames; }, std::chrono::seconds(30)));
    player.destroy(module);
    return capture.Samples();
  }

  Capture capture;
  const BgmModPlayer& player = *BgmModPlayerXmp();
};

TEST_F(BgmModTest, ASecondOfEachDemoModuleThroughTheWrappersIsSound) {
  for (const char* song : {"sound/select.xm", "sound/terrace.xm"}) {
    SCOPED_TRACE(song);
    capture.samples.clear();
    capture.frames = 0;
    capture.limitFrames = kBgmModRate;
    // SetUp installed the player directly. It is removed so that BgmModInit does the installing
    // here.
    player.remove();
    ASSERT_EQ(BgmModInit(0), kBgmModDefaultVoices);
    void* module = BgmModLoad((kRun + song).c_str());
    ASSERT_NE(module, nullptr);
    BgmModPlay(module, 1);
    ASSERT_TRUE(PollUntil([&] { return capture.frames >= capture.limitFrames; }, std::chrono::seconds(30)));
    BgmModStop();
    EXPECT_EQ(capture.openFrames, kBgmModBlockFrames);
    EXPECT_EQ(capture.openRate, kBgmModRate);
    EXPECT_EQ(capture.closes, capture.opens.load()) << "the stream closed with the stop";
    const std::vector<uint16_t> samples = capture.Samples();
    const double rms = Rms(samples, 0, static_cast<size_t>(kBgmModRate) * 2);
    EXPECT_GT(rms, kSilenceFloor);
    BgmModFree(module);
    BgmModShutdown();
  }
}

TEST_F(BgmModTest, AModulePlayedOnceEndsInSilence) {
  // Ten seconds more than the longest length accepted below, so the capture is sure to hold
  // silence after the music.
  capture.limitFrames = static_cast<size_t>(75) * kBgmModRate;
  void* module = player.load((kRun + "sound/select.xm").c_str());
  ASSERT_NE(module, nullptr);
  player.play(module, 0);
  EXPECT_EQ(BgmModXmpIsPlaying(), 1);
  ASSERT_TRUE(PollUntil([] { return BgmModXmpIsPlaying() == 0; }, std::chrono::seconds(60))) << "the render ends";
  // The stream goes on taking blocks after the render has ended, and those hold the padding
  // examined below.
  ASSERT_TRUE(PollUntil([&] { return capture.frames >= capture.limitFrames; }, std::chrono::seconds(30)));
  player.destroy(module);
  const std::vector<uint16_t> samples = capture.Samples();
  // Where the music stops: the last sample off the midpoint.
  size_t last = samples.size();
  while (last > 0 && samples[last - 1] == 0x8000) --last;
  const double seconds = static_cast<double>(last) / 2 / kBgmModRate;
  EXPECT_GT(seconds, 15.0);
  EXPECT_LT(seconds, 65.0);
  // Both sides count samples, so at two per frame the bound is half a second of silence.
  EXPECT_GT(samples.size() - last, static_cast<size_t>(kBgmModRate)) << "silence after the end";
  // The end pads with the unsigned midpoint, never with a run of zero samples.
  int zeros = 0, longest = 0;
  // Zero is the lowest value of an unsigned sample, not silence, so zero-filled padding would show
  // as a long run. A few zeros in a row are allowed because loud music may touch the bottom.
  for (uint16_t s : samples) {
    zeros = s == 0 ? zeros + 1 : 0;
    longest = std::max(longest, zeros);
  }
  EXPECT_LT(longest, 64);
}

TEST_F(BgmModTest, ALoopedModuleGoesOnPastItsEnd) {
  const std::vector<uint16_t> samples = Render("sound/select.xm", 70);
  ASSERT_GE(samples.size(), static_cast<size_t>(70) * kBgmModRate * 2);
  const size_t end = samples.size();
  // The last two seconds: four samples for each unit of the rate. The same song played once has to
  // end before 65 s, so sound at 70 s comes from the loop.
  EXPECT_GT(Rms(samples, end - static_cast<size_t>(kBgmModRate) * 4, end), kSilenceFloor) << "still playing at 70 s";
  EXPECT_EQ(BgmModXmpIsPlaying(), 0) << "nothing plays once the module is destroyed";
}

TEST_F(BgmModTest, VolumeIsClampedAndReachesThePlayer) {
  struct Case {
    int set, got;
  };
  for (const Case& c : {Case{300, 255}, Case{-4, 0}, Case{128, 128}, Case{255, 255}}) {
    player.volumeSet(c.set);
    EXPECT_EQ(player.volumeGet(), c.got) << c.set;
  }
  const double full = Rms(Render("sound/terrace.xm", 1, 255), 0, kBgmModRate * 2);
  // The capture appends. Without this reset the next Render would find its limit already reached
  // and measure the louder samples again.
  capture.samples.clear();
  capture.frames = 0;
  const double half = Rms(Render("sound/terrace.xm", 1, 128), 0, kBgmModRate * 2);
  capture.samples.clear();
  capture.frames = 0;
  const double none = Rms(Render("sound/terrace.xm", 1, 0), 0, kBgmModRate * 2);
  EXPECT_GT(full, kSilenceFloor);
  // Volume 128 of 255 is a factor of about 0.502, so a ratio between 0.35 and 0.65 passes.
  EXPECT_NEAR(half / full, 0.5, 0.15);
  EXPECT_EQ(none, 0.0);
}

TEST_F(BgmModTest, InstallReportsVoicesForAnyCount) {
  struct Case {
    int asked, got;
  };
  for (const Case& c : {Case{-5, kBgmModDefaultVoices}, Case{0, kBgmModDefaultVoices}, Case{1, 1}, Case{16, 16}}) {
    EXPECT_EQ(player.install(c.asked), c.got) << c.asked;
  }
}

TEST_F(BgmModTest, OnlyModulesLoad) {
  player.install(0);
  EXPECT_EQ(player.load((kRun + "sound/missing.xm").c_str()), nullptr);
  // A file of the demo content that is not a module, so it is refused for its content and not for
  // being absent.
  EXPECT_EQ(player.load((kRun + "sound/title.mid").c_str()), nullptr);
  EXPECT_EQ(player.load(nullptr), nullptr);
}

TEST_F(BgmModTest, NoStreamPlaysNothing) {
  capture.openFails = true;
  capture.limitFrames = kBgmModRate;
  void* module = player.load((kRun + "sound/select.xm").c_str());
  ASSERT_NE(module, nullptr);
  player.play(module, 1);
  EXPECT_EQ(BgmModXmpIsPlaying(), 0);
  player.pause();
  player.resume();
  player.stop();
  EXPECT_EQ(capture.frames, 0u);
  // With no stream open, pause and resume must not call the output, which would hand it a null
  // stream.
  EXPECT_EQ(capture.pauses + capture.resumes, 0);
  player.destroy(module);
}

TEST_F(BgmModTest, APausedModuleRendersNothing) {
  capture.limitFrames = static_cast<size_t>(30) * kBgmModRate;
  void* module = player.load((kRun + "sound/select.xm").c_str());
  ASSERT_NE(module, nullptr);
  player.play(module, 1);
  // Waits for a first block, so that the pause meets a pump that is already rendering.
  ASSERT_TRUE(PollUntil([&] { return capture.frames > 0; }));
  player.pause();
  // The repeated pause must not reach the stream again; the count of 1 below checks this.
  player.pause();
  // Read after pause has returned: from then on no block may be released, not even one the pump
  // had begun.
  const size_t frames = capture.frames;
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_EQ(capture.frames, frames);
  EXPECT_EQ(capture.pauses, 1);
  EXPECT_EQ(BgmModXmpIsPlaying(), 1) << "paused is still playing";
  player.resume();
  EXPECT_TRUE(PollUntil([&] { return capture.frames > frames; }));
  EXPECT_EQ(capture.resumes, 1);
  player.destroy(module);
}

// The game thread's control calls meet the pump at every point of its loop.
TEST_F(BgmModTest, ControlCallsWhileThePumpRuns) {
  capture.limitFrames = static_cast<size_t>(600) * kBgmModRate;  // never reached
  void* a = player.load((kRun + "sound/select.xm").c_str());
  void* b = player.load((kRun + "sound/terrace.xm").c_str());
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  player.play(a, 1);
  for (int i = 0; i < 300; ++i) {
    if (i % 3 == 0) player.pause();
    if (i % 3 == 1) player.resume();
    player.volumeSet(i % 256);
    EXPECT_EQ(player.volumeGet(), i % 256);
    (void)BgmModXmpIsPlaying();
    // Switches songs without a stop: b at i = 25, 125 and 225, a at 75, 175 and 275.
    if (i % 50 == 25) player.play(i % 100 == 25 ? b : a, i % 2);
    // The short sleeps at 0, 97, 194 and 291 let the pump get into its loop between bursts of
    // calls.
    if (i % 97 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  player.resume();
  const size_t frames = capture.frames;
  EXPECT_TRUE(PollUntil([&] { return capture.frames > frames; })) << "still rendering";
  player.destroy(a);  // may be the one playing
  player.destroy(b);
  EXPECT_EQ(BgmModXmpIsPlaying(), 0);
  // Replaced songs count too: each stream opened by a play has been closed by now.
  EXPECT_EQ(capture.opens, capture.closes.load());
}

}  // namespace
