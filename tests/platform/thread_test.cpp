/*
 * Checks the thread and mutex wrappers with real threads. The threads cannot be joined, so each
 * test that starts one shares an atomic counter with it and polls that through WaitFor before it
 * looks at the results or returns.
 */
#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

namespace {

// Threads are detached, so the tests wait for a counter instead of joining.
bool WaitFor(const std::atomic<int>& counter, int value) {
  // The limit turns a stuck thread into a failed test instead of an endless run, and steady_clock
  // is not moved by changes to the system time.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (counter.load() < value) {
    if (std::chrono::steady_clock::now() > until) return false;
    ThreadSleep(1);
  }
  return true;
}

struct Shared {
  MutexHandle mutex = nullptr;
  long sum = 0;  // guarded by mutex only
  std::atomic<int> finished{0};
};

void AddUnderLock(void* arg) {
  auto* shared = static_cast<Shared*>(arg);
  for (int i = 0; i < 100000; ++i) {
    MutexLock(&shared->mutex);
    shared->sum += 1;
    MutexUnlock(&shared->mutex);
  }
  // Counted after the last unlock, so whoever reads 2 knows that neither thread will use the mutex
  // or sum again and the mutex can be destroyed.
  shared->finished.fetch_add(1);
}

TEST(Thread, TwoThreadsAddUnderTheMutexWithoutLoss) {
  // Both threads hold a pointer to this local, so the test has to wait for them before it returns.
  Shared shared;
  ASSERT_EQ(MutexCreate(&shared.mutex, nullptr), 0);
  ASSERT_NE(shared.mutex, nullptr);
  ThreadHandle first = 0, second = 0;
  ASSERT_EQ(ThreadCreate(&first, nullptr, AddUnderLock, &shared), 0);
  ASSERT_EQ(ThreadCreate(&second, nullptr, AddUnderLock, &shared), 0);
  EXPECT_NE(first, second);
  ASSERT_TRUE(WaitFor(shared.finished, 2));
  MutexLock(&shared.mutex);
  // Two threads times 100000 additions; an update lost to a race would leave less.
  EXPECT_EQ(shared.sum, 200000);
  MutexUnlock(&shared.mutex);
  EXPECT_EQ(MutexDestroy(&shared.mutex), 0);
}

TEST(Thread, MutexDestroyClearsTheHandle) {
  MutexHandle mutex = nullptr;
  ASSERT_EQ(MutexCreate(&mutex, nullptr), 0);
  MutexLock(&mutex);
  MutexUnlock(&mutex);
  EXPECT_EQ(MutexDestroy(&mutex), 0);
  EXPECT_EQ(mutex, nullptr);
  EXPECT_EQ(MutexDestroy(&mutex), -1);  // nothing left to close
  EXPECT_EQ(MutexDestroy(nullptr), -1);
  EXPECT_EQ(MutexCreate(nullptr, nullptr), -1);
}

TEST(Thread, CreateWithoutAProcedureFails) {
  // 77 is a marker that shows a failed create leaves the caller's handle untouched.
  ThreadHandle handle = 77;
  EXPECT_EQ(ThreadCreate(&handle, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(handle, 77u);
}

TEST(Thread, WorkerRunsWithItsArgumentAndWithoutAnOutHandle) {
  // Being static, it needs no capture, and a lambda without captures converts to a plain function
  // pointer.
  static std::atomic<int> seen{0};
  int value = 41;
  ASSERT_EQ(ThreadCreate(nullptr, nullptr, [](void* arg) { seen.store(*static_cast<int*>(arg) + 1); }, &value), 0);
  ASSERT_TRUE(WaitFor(seen, 42));
  EXPECT_EQ(seen.load(), 42);
}

TEST(Thread, SleepReturns) {
  auto start = std::chrono::steady_clock::now();
  ThreadSleep(0);
  ThreadSleep(-1);
  ThreadSleep(20);
  // Only the lower bound is checked, since a busy system may wake the thread later.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

}  // namespace
