/*
 * Puts standard C++ threads and mutexes behind plain handles and integer results. A mutex lives on
 * the heap from MutexCreate to MutexDestroy, which nulls the handle so that later locks through it
 * do nothing.
 */
#include "platform/thread.h"

#include <sched.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <new>
#include <thread>

struct PlatformMutex {
  std::mutex m;
};

namespace {
std::atomic<unsigned long> gThreadSerial{0};
}

int ThreadCreate(ThreadHandle* out, const void*, ThreadProc proc, void* arg) {
  if (!proc) return -1;
  // std::thread throws when no thread can be started; that becomes -1 here.
  try {
    std::thread worker(proc, arg);
    worker.detach();
  } catch (...) {
    return -1;
  }
  // The worker may already be running before its serial, counted from 1, is stored.
  if (out) *out = ++gThreadSerial;
  return 0;
}

int MutexCreate(MutexHandle* out, const void*) {
  if (!out) return -1;
  *out = new (std::nothrow) PlatformMutex;
  return *out ? 0 : -1;
}

int MutexDestroy(MutexHandle* mutex) {
  if (!mutex || !*mutex) return -1;
  delete *mutex;
  *mutex = nullptr;
  return 0;
}

void MutexLock(MutexHandle* mutex) {
  if (mutex && *mutex) (*mutex)->m.lock();
}

void MutexUnlock(MutexHandle* mutex) {
  if (mutex && *mutex) (*mutex)->m.unlock();
}

void ThreadSleep(int milliseconds) {
  if (milliseconds <= 0) {
    sched_yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
