// The frame timer: a 180 Hz tick turned into due frames at the logic frame
// rate in 16.16 fixed point, with the FPS measurement and the tick counter.
#pragma once
#include <atomic>
#include <cstdint>

struct FrameTimer {
  std::atomic<int32_t> accumulator;
  std::atomic<int32_t> framesDue;
  std::atomic<int32_t> ticks;
  std::atomic<int32_t> step;
  int32_t frameRate;
  int32_t fpsWindow;
  int32_t drawFrame;
  int32_t baseRate;
  float fps;
  int32_t fpsLastTicks;
  int32_t fpsCount;
};

// The one clock of the program.
FrameTimer& Timer();

// Installs the tick callback at baseRate ticks per second; 1 ok, 0 failed
// (also for a rate of 0 or less). After a failure no frame ever falls due, so
// start-up must not go on to wait for one.
int TimerInstall(int32_t baseRate);
// The installer seam: tests pass a fake, the program uses Allegro's. It
// installs (or re-times) tick at hardwareSpeed clocks of 1193181 a second
// and returns 1 ok, 0 failed.
using TimerInstallFn = int (*)(void (*tick)(), int32_t hardwareSpeed);
int TimerInstallWith(int32_t baseRate, TimerInstallFn install);
void TimerRemove();
// Re-times the tick callback through the installer in use; the library's
// sense: 0 ok, negative failed (also when no timer is installed).
int TimerRateSet(int32_t rate);
void TimerTicksSet(int32_t n);
void TimerFrameRateSet(int32_t fps);
void TimerFrameWait();
int TimerFramePoll();
int TimerFrameLate();
void TimerResync();
void TimerFpsWindowSet(int32_t n);
float TimerFpsGet();
// One tick of the callback (tests drive it directly).
void TimerTick();
