// Thread and mutex wrappers for the pre-loading worker. Results keep the
// 0 ok / -1 failed senses of the operating-system calls they stand for.
#pragma once

struct PlatformMutex;
using MutexHandle = PlatformMutex*;
using ThreadHandle = unsigned long;
using ThreadProc = void (*)(void*);

// Starts proc(arg) on a new, detached thread (the worker is never joined).
int ThreadCreate(ThreadHandle* out, const void* attr, ThreadProc proc, void* arg);
int MutexCreate(MutexHandle* out, const void* attr);
int MutexDestroy(MutexHandle* mutex);
void MutexLock(MutexHandle* mutex);
void MutexUnlock(MutexHandle* mutex);
// 0 (or less) yields the processor; any other n sleeps n milliseconds.
void ThreadSleep(int milliseconds);
