#include "lib/timer.h"

#include <allegro.h>

#include "lib/util.h"
#include "platform/thread.h"

namespace {

constexpr int32_t kOneFrame = 65536;        // 1.0 in 16.16 fixed point
constexpr int32_t kHardwareClock = 1193181;  // the timer library's clocks per second

FrameTimer gTimer{};
TimerInstallFn gInstaller = nullptr;  // the installer that put the tick in, if any

int AllegroInstall(void (*tick)(), int32_t hardwareSpeed) {
  install_timer();
  return install_int_ex(tick, hardwareSpeed) == 0 ? 1 : 0;
}

// Takes one due frame whose count was seen as seen (> 0).
void FrameTake(FrameTimer& timer, int32_t seen) {
  timer.framesDue.fetch_sub(1);
  timer.drawFrame = seen == 1 ? 1 : 0;
}

}  // namespace

FrameTimer& Timer() { return gTimer; }

int TimerInstall(int32_t baseRate) { return TimerInstallWith(baseRate, AllegroInstall); }

int TimerInstallWith(int32_t baseRate, TimerInstallFn install) {
  FrameTimer& timer = gTimer;
  timer.ticks = 0;
  timer.fpsWindow = 10;
  timer.baseRate = baseRate;
  timer.step = 0;
  timer.accumulator = 0;
  timer.framesDue = 0;
  gInstaller = nullptr;
  if (baseRate <= 0 || !install) return 0;
  if (!install(TimerTick, kHardwareClock / baseRate)) return 0;
  gInstaller = install;
  return 1;
}

void TimerRemove() {
  if (gInstaller == AllegroInstall) {
    remove_int(TimerTick);
    remove_timer();
  }
  gInstaller = nullptr;
}

int TimerRateSet(int32_t rate) {
  if (rate <= 0 || !gInstaller) return -1;
  return gInstaller(TimerTick, kHardwareClock / rate) ? 0 : -1;
}

void TimerTicksSet(int32_t n) { gTimer.ticks = n; }

void TimerFrameRateSet(int32_t fps) {
  if (fps <= 0) return;
  FrameTimer& timer = gTimer;
  timer.drawFrame = 1;
  timer.frameRate = fps;
  timer.step = UtilClampInt(static_cast<int64_t>(timer.baseRate) * kOneFrame / fps);
  timer.framesDue = 0;
  timer.accumulator = 0;
}

void TimerTick() {
  FrameTimer& timer = gTimer;
  timer.ticks.fetch_add(1);
  int32_t step = timer.step.load();
  if (step <= 0) return;
  int32_t gathered = timer.accumulator.fetch_add(kOneFrame) + kOneFrame;
  if (gathered < step) return;
  int32_t left = timer.accumulator.fetch_sub(step) - step;
  // Above the base rate each tick gathers more than one step; at most one
  // frame falls due per tick, so the surplus is dropped instead of growing
  // until it overflows. A reset racing with this keeps its own value.
  if (left > step) timer.accumulator.compare_exchange_strong(left, step);
  timer.framesDue.fetch_add(1);
}

void TimerFrameWait() {
  FrameTimer& timer = gTimer;
  int32_t seen;
  while ((seen = timer.framesDue.load()) <= 0) ThreadSleep(0);
  FrameTake(timer, seen);
}

int TimerFramePoll() {
  FrameTimer& timer = gTimer;
  int32_t seen = timer.framesDue.load();
  if (seen <= 0) return 0;
  FrameTake(timer, seen);
  return 1;
}

int TimerFrameLate() { return gTimer.drawFrame == 0 ? 1 : 0; }

void TimerResync() {
  gTimer.framesDue = 0;
  gTimer.accumulator = 0;
}

void TimerFpsWindowSet(int32_t n) {
  FrameTimer& timer = gTimer;
  if (n >= 0) timer.fpsWindow = n;
  timer.fps = -1.0f;
  timer.fpsCount = 0;
  timer.fpsLastTicks = timer.ticks;
}

float TimerFpsGet() {
  FrameTimer& timer = gTimer;
  int32_t now = timer.ticks;
  // Wrapping difference: the counter is free-running.
  auto elapsed = static_cast<int32_t>(static_cast<uint32_t>(now) - static_cast<uint32_t>(timer.fpsLastTicks));
  if (timer.fpsCount >= timer.fpsWindow && elapsed != 0) {
    timer.fpsLastTicks = now;
    timer.fpsCount = 1;
    // A counter set back (the main loop sets it to 0 after the window was
    // set) gives no measurement; the window starts again from here.
    if (elapsed > 0) timer.fps = static_cast<float>(static_cast<double>(timer.baseRate) * timer.fpsWindow / elapsed);
    return timer.fps;
  }
  ++timer.fpsCount;
  return timer.fps;
}
