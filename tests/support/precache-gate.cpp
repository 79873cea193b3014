/*
 * Puts its own load in the worker's place: it counts itself, waits for a permit, then calls the
 * cache's load. The test hands out permits and polls the counters, with one mutex over both. The
 * static load finds the gate through a file-level pointer, so only one gate may exist at a time.
 */
#include "support/precache-gate.h"

#include <chrono>

#include "game/p-make.h"
#include "game/precache.h"
#include "support/poll-until.h"

namespace {
PrecacheGate* gGate = nullptr;
}

PrecacheGate::PrecacheGate() {
  gGate = this;
  PrecacheLoadSet(Load);
}

PrecacheGate::~PrecacheGate() {
  // Opening comes first, or a held load would keep the wait going until its time limit. The
  // pointer is cleared last because a running load still uses it.
  Open();
  PrecacheWait();
  PrecacheLoadSet(nullptr);
  gGate = nullptr;
}

void PrecacheGate::Allow(int loads) {
  std::lock_guard<std::mutex> guard(lock_);
  permits_ += loads;
  permit_.notify_all();
}

void PrecacheGate::Open() {
  std::lock_guard<std::mutex> guard(lock_);
  open_ = true;
  permit_.notify_all();
}

int PrecacheGate::Started() const {
  std::lock_guard<std::mutex> guard(lock_);
  return started_;
}

int PrecacheGate::Finished() const {
  std::lock_guard<std::mutex> guard(lock_);
  return finished_;
}

bool PrecacheGate::TimedOut() const {
  std::lock_guard<std::mutex> guard(lock_);
  return timedOut_;
}

std::vector<int32_t> PrecacheGate::Order() const {
  std::lock_guard<std::mutex> guard(lock_);
  return order_;
}

bool PrecacheGate::WaitStarted(int n) const {
  return PollUntil([&] { return Started() >= n; });
}

bool PrecacheGate::WaitFinished(int n) const {
  return PollUntil([&] { return Finished() >= n; });
}

CharData* PrecacheGate::Load(int32_t index, std::string* chain) {
  PrecacheGate& g = *gGate;
  {
    std::unique_lock<std::mutex> guard(g.lock_);
    ++g.started_;
    g.order_.push_back(index);
    if (!g.permit_.wait_for(guard, std::chrono::seconds(10), [&] { return g.open_ || g.permits_ > 0; })) {
      g.timedOut_ = true;
    } else if (!g.open_) {
      --g.permits_;
    }
  }
  // The lock is not held here, so the test can poll and give permits during a long load.
  CharData* cd = CharCacheGetReport(index, chain);
  std::lock_guard<std::mutex> guard(g.lock_);
  ++g.finished_;
  return cd;
}
