// A load for the pre-loading worker that waits for a permit before the
// cache's own load, so a test can hold the worker inside a load and let it
// go. A load waits at most 10 s for its permit, then goes on and marks the
// gate timed out: a broken test fails instead of hanging.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct CharData;

class PrecacheGate {
 public:
  PrecacheGate();   // installs the load, with no permits
  ~PrecacheGate();  // lets every load go and restores the cache's own
  PrecacheGate(const PrecacheGate&) = delete;
  PrecacheGate& operator=(const PrecacheGate&) = delete;

  void Allow(int loads);  // that many more loads may go
  void Open();            // every load goes
  int Started() const;
  int Finished() const;
  bool TimedOut() const;
  // The list indices in the order their loads started.
  std::vector<int32_t> Order() const;
  // Polls for at most 5 s until n loads have started (finished).
  bool WaitStarted(int n) const;
  bool WaitFinished(int n) const;

 private:
  static CharData* Load(int32_t index, std::string* chain);

  mutable std::mutex lock_;
  std::condition_variable permit_;
  int permits_ = 0;
  bool open_ = false;
  int started_ = 0;
  int finished_ = 0;
  bool timedOut_ = false;
  std::vector<int32_t> order_;
};
