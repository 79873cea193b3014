/*
 * Exercises a tick-driven frame timer through its global state, with a fake installer in place of
 * timer hardware. SetUp installs at 180 ticks per second; a test then sets a frame rate and calls
 * TimerTick by hand or from a thread. Ticks fill an accumulator, and when it reaches the step a
 * frame falls due, to be taken by TimerFramePoll or TimerFrameWait. Tests read the counters
 * straight from Timer(), so they rely on the install resetting what the previous test left.
 */
#include "lib/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The timer takes a bare function pointer with no context argument, so the fake keeps its result
// and records in static members. They outlast a test, hence the resets in SetUp.
struct FakeInstaller {
  static inline int result = 1;
  static inline int calls = 0;
  static inline int32_t speed = 0;
  static inline void (*tick)() = nullptr;
  static int Install(void (*t)(), int32_t hardwareSpeed) {
    ++calls;
    tick = t;
    speed = hardwareSpeed;
    return result;
  }
};

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeInstaller::result = 1;
    FakeInstaller::calls = 0;
    ASSERT_EQ(TimerInstallWith(180, FakeInstaller::Install), 1);
  }
  void TearDown() override { TimerRemove(); }
  static void Ticks(int n) {
    for (int i = 0; i < n; ++i) TimerTick();
  }
  // Ticks n times and counts the frames that fell due.
  static int FramesOver(int n) {
    int frames = 0;
    for (int i = 0; i < n; ++i) {
      TimerTick();
      while (TimerFramePoll()) ++frames;
    }
    return frames;
  }
};

TEST_F(TimerTest, InstallPassesTheTickAndTheHardwareSpeed) {
  EXPECT_EQ(FakeInstaller::calls, 1);
  EXPECT_EQ(FakeInstaller::tick, &TimerTick);
  EXPECT_EQ(FakeInstaller::speed, 1193181 / 180);
  FrameTimer& t = Timer();
  EXPECT_EQ(t.baseRate, 180);
  EXPECT_EQ(t.fpsWindow, 10);
  EXPECT_EQ(t.ticks, 0);
  EXPECT_EQ(t.step, 0);
  // Until a frame rate is set, ticks count but no frame falls due.
  Ticks(20);
  EXPECT_EQ(t.ticks, 20);
  EXPECT_EQ(TimerFramePoll(), 0);
}

TEST_F(TimerTest, SixtyFramesFallDueEveryThirdTick) {
  TimerFrameRateSet(60);
  // Ticks per frame in units of 1/65536: 180 / 60 = 3, and 3 x 65536 = 196608. A tick adds 65536
  // to the accumulator, so the third one reaches the step.
  EXPECT_EQ(Timer().step, 196608);
  std::vector<int> due;
  for (int tick = 1; tick <= 12; ++tick) {
    TimerTick();
    if (Timer().framesDue > 0) {
      due.push_back(tick);
      TimerFrameWait();
      EXPECT_EQ(TimerFrameLate(), 0) << tick;
    }
  }
  EXPECT_EQ(due, (std::vector<int>{3, 6, 9, 12}));
}

TEST_F(TimerTest, FramesPerBaseSecond) {
  struct Case {
    int32_t fps;
    int32_t step;
    int frames;
  };
  // Steps round down so that the last frame is not late: 70 x 168521 = 11796470, just under the
  // 11796480 that 180 ticks bring. At 250 the step is shorter than a tick, and a tick makes at
  // most one frame due, hence 180.
  const Case cases[] = {
      {60, 196608, 60}, {70, 168521, 70}, {30, 393216, 30}, {1, 11796480, 1}, {180, 65536, 180}, {250, 47185, 180},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    TimerFrameRateSet(c.fps);
    EXPECT_EQ(Timer().frameRate, c.fps);
    EXPECT_EQ(Timer().step, c.step);
    EXPECT_EQ(FramesOver(180), c.frames);
  }
}

TEST_F(TimerTest, RatesAboveTheBaseRateNeverOverflow) {
  for (int32_t fps : {181, 1000, 100000}) {
    SCOPED_TRACE(fps);
    TimerFrameRateSet(fps);
    // At 1000 the step is 11796, so a tick brings in 65536 and its one frame takes out 11796. The
    // surplus of 53740 has to be capped or it would pile up until int32_t wraps.
    const int32_t step = Timer().step;
    // Far past the point where an unbounded accumulator wraps (about 40,000
    // ticks at 1000 frames per second).
    for (int i = 0; i < 1000000; ++i) {
      TimerTick();
      int32_t acc = Timer().accumulator;
      ASSERT_TRUE(acc >= 0 && acc <= step) << "tick " << i << " accumulator " << acc;
    }
    EXPECT_EQ(Timer().framesDue, 1000000);  // one frame per tick
    EXPECT_EQ(Timer().frameRate, fps);      // kept as set
    TimerResync();
  }
}

TEST_F(TimerTest, LateFramesAreReported) {
  TimerFrameRateSet(60);
  Ticks(6);  // two frames behind
  TimerFrameWait();
  // drawFrame drops to 0 when the frame taken leaves another one due: of the two from six ticks,
  // one is still waiting.
  EXPECT_EQ(Timer().drawFrame, 0);
  EXPECT_EQ(TimerFrameLate(), 1);
  TimerFrameWait();  // the one left was the only one due
  EXPECT_EQ(Timer().drawFrame, 1);
  EXPECT_EQ(TimerFrameLate(), 0);
  EXPECT_EQ(Timer().framesDue, 0);
}

TEST_F(TimerTest, PollWithoutAFrameLeavesDrawFrame) {
  TimerFrameRateSet(60);
  Ticks(6);
  ASSERT_EQ(TimerFramePoll(), 1);
  EXPECT_EQ(TimerFrameLate(), 1);
  ASSERT_EQ(TimerFramePoll(), 1);
  EXPECT_EQ(TimerFramePoll(), 0);
  EXPECT_EQ(TimerFrameLate(), 0);

  Ticks(6);
  ASSERT_EQ(TimerFramePoll(), 1);  // late
  TimerResync();
  // Neither the resync nor an empty poll touches drawFrame, so the mark from the late frame above
  // is still there.
  EXPECT_EQ(TimerFramePoll(), 0);
  EXPECT_EQ(TimerFrameLate(), 1);
}

TEST_F(TimerTest, ResyncDropsTheBacklog) {
  TimerFrameRateSet(60);
  Ticks(31);  // ten frames due and a third of the next
  EXPECT_EQ(Timer().framesDue, 10);
  TimerResync();
  EXPECT_EQ(Timer().framesDue, 0);
  EXPECT_EQ(Timer().accumulator, 0);
  EXPECT_EQ(TimerFramePoll(), 0);
  Ticks(2);
  EXPECT_EQ(TimerFramePoll(), 0);  // the partial frame went too
  Ticks(1);
  EXPECT_EQ(TimerFramePoll(), 1);
  EXPECT_EQ(TimerFrameLate(), 0);
}

TEST_F(TimerTest, WaitBlocksUntilATickOnAnotherThreadMakesAFrameDue) {
  TimerFrameRateSet(60);
  Ticks(9);
  TimerResync();
  std::atomic<int> ticked{0};
  std::thread clock([&] {
    for (int i = 0; i < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      // Counted before the tick, so a waiter released by the third tick is sure to read 3. The
      // other way round it could read 2.
      ticked.fetch_add(1);
      TimerTick();
    }
  });
  TimerFrameWait();
  // EXPECT and not ASSERT: returning before the join would destroy a joinable std::thread, which
  // ends the program.
  EXPECT_EQ(ticked.load(), 3);
  EXPECT_EQ(TimerFrameLate(), 0);
  clock.join();
}

TEST_F(TimerTest, TickThreadAndWaitingThreadLoseNoFrame) {
  TimerFrameRateSet(60);
  constexpr int kTicks = 30000;
  std::thread clock([] {
    for (int i = 0; i < kTicks; ++i) {
      TimerTick();
      if (i % 64 == 0) std::this_thread::yield();
    }
  });
  int taken = 0;
  for (int i = 0; i < kTicks / 3; ++i) {
    // 30000 ticks at three per frame make 10000 frames, as many as this loop takes. A frame lost
    // between the two threads would show as a wait that does not return.
    TimerFrameWait();
    ++taken;
  }
  clock.join();
  EXPECT_EQ(taken, kTicks / 3);
  EXPECT_EQ(Timer().framesDue, 0);
  EXPECT_EQ(Timer().ticks, kTicks);
}

TEST_F(TimerTest, FrameRateOfZeroOrLessChangesNothing) {
  TimerFrameRateSet(60);
  // Seven ticks make two frames due and leave one tick, 65536, in the accumulator. The poll takes
  // one frame, so one stays due and drawFrame is 0; all of this must survive the rejected rates.
  Ticks(7);
  TimerFramePoll();  // late: drawFrame 0
  ASSERT_EQ(Timer().drawFrame, 0);
  for (int32_t fps : {0, -5}) {
    TimerFrameRateSet(fps);
    EXPECT_EQ(Timer().drawFrame, 0);
    EXPECT_EQ(Timer().frameRate, 60);
    EXPECT_EQ(Timer().step, 196608);
    EXPECT_EQ(Timer().framesDue, 1);
    EXPECT_EQ(Timer().accumulator, 65536);
  }
  TimerFrameRateSet(70);  // a real rate starts afresh
  EXPECT_EQ(Timer().drawFrame, 1);
  EXPECT_EQ(Timer().framesDue, 0);
  EXPECT_EQ(Timer().accumulator, 0);
}

TEST_F(TimerTest, FpsWindowMeasuresDrawnFrames) {
  TimerFrameRateSet(60);
  Ticks(500);  // the window starts from the ticks it is set at
  TimerFpsWindowSet(30);
  EXPECT_EQ(Timer().fpsCount, 0);
  EXPECT_EQ(Timer().fpsLastTicks, 500);
  std::vector<float> results;
  // Frame 0 is read before any tick, so reading 30 comes 90 ticks after the window was set and is
  // the first with 30 frames behind it.
  for (int frame = 0; frame < 61; ++frame) {
    if (frame > 0) Ticks(3);
    results.push_back(TimerFpsGet());
  }
  for (int frame = 0; frame < 30; ++frame) EXPECT_FLOAT_EQ(results[frame], -1.0f) << frame;
  EXPECT_FLOAT_EQ(results[30], 60.0f);  // 180 x 30 / 90
  for (int frame = 31; frame <= 60; ++frame) EXPECT_FLOAT_EQ(results[frame], 60.0f) << frame;
  // The next window is slower: 30 frames over 93 ticks.
  for (int frame = 0; frame < 29; ++frame) {
    Ticks(3);
    EXPECT_FLOAT_EQ(TimerFpsGet(), 60.0f);
  }
  Ticks(6);
  EXPECT_FLOAT_EQ(TimerFpsGet(), 180.0f * 30 / 93);

  TimerFpsWindowSet(-1);  // ignored, but the value is reset
  EXPECT_EQ(Timer().fpsWindow, 30);
  EXPECT_FLOAT_EQ(TimerFpsGet(), -1.0f);
}

TEST_F(TimerTest, FpsNeedsATickToPass) {
  TimerFpsWindowSet(0);
  EXPECT_FLOAT_EQ(TimerFpsGet(), -1.0f);  // no tick since the window was set
  EXPECT_FLOAT_EQ(TimerFpsGet(), -1.0f);
  Ticks(9);
  EXPECT_FLOAT_EQ(TimerFpsGet(), 0.0f);  // a window of 0 frames
}

TEST_F(TimerTest, TickCounterSetBackGivesNoBogusFps) {
  TimerFrameRateSet(60);
  Ticks(400);
  TimerFpsWindowSet(30);  // start-up sets the window ...
  // The window began at tick 400 and the counter now reads 0, so the elapsed count starts out
  // negative; a result computed from it would be neither -1 nor 60.
  TimerTicksSet(0);       // ... and the main loop then restarts the counter
  std::vector<float> results;
  for (int frame = 0; frame < 62; ++frame) {
    if (frame > 0) Ticks(3);
    results.push_back(TimerFpsGet());
  }
  for (float fps : results) EXPECT_TRUE(fps == -1.0f || fps == 60.0f) << fps;
  EXPECT_FLOAT_EQ(results.back(), 60.0f);
}

TEST_F(TimerTest, TicksSet) {
  TimerTicksSet(1234);
  TimerTick();
  EXPECT_EQ(Timer().ticks, 1235);
}

TEST_F(TimerTest, RateSetRetimesThroughTheInstaller) {
  EXPECT_EQ(TimerRateSet(60), 0);
  EXPECT_EQ(FakeInstaller::speed, 1193181 / 60);
  EXPECT_EQ(Timer().baseRate, 180);
  EXPECT_EQ(TimerRateSet(0), -1);
  FakeInstaller::result = 0;
  EXPECT_EQ(TimerRateSet(90), -1);
  TimerRemove();
  FakeInstaller::result = 1;
  EXPECT_EQ(TimerRateSet(60), -1);  // nothing installed
}

TEST_F(TimerTest, FailedInstallGivesZeroAndNoFrameEverFallsDue) {
  TimerFrameRateSet(60);
  Ticks(7);
  FakeInstaller::result = 0;
  EXPECT_EQ(TimerInstallWith(180, FakeInstaller::Install), 0);
  EXPECT_EQ(Timer().framesDue, 0);
  EXPECT_EQ(Timer().step, 0);
  EXPECT_EQ(TimerFramePoll(), 0);
  EXPECT_EQ(TimerRateSet(60), -1);

  const int calls = FakeInstaller::calls;
  FakeInstaller::result = 1;
  EXPECT_EQ(TimerInstallWith(0, FakeInstaller::Install), 0);  // no division by a zero rate
  EXPECT_EQ(TimerInstallWith(-180, FakeInstaller::Install), 0);
  EXPECT_EQ(TimerInstallWith(180, nullptr), 0);
  // The bad arguments are turned away before the installer is reached.
  EXPECT_EQ(FakeInstaller::calls, calls);
}

}  // namespace
