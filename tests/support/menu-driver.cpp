/*
 * Runs queued test steps from inside a screen's blocking loop, through the frame hook that the
 * constructor sets and the destructor clears.
 */
#include "support/menu-driver.h"

#include <gtest/gtest.h>

#include <memory>

#include "game/menus.h"

MenuDriver::MenuDriver() { ScreenFrameHookSet(&MenuDriver::Hook, this); }

MenuDriver::~MenuDriver() { ScreenFrameHookSet(nullptr, nullptr); }

void MenuDriver::Hook(void* self) { static_cast<MenuDriver*>(self)->Frame(); }

void MenuDriver::Frame() {
  ++frame_;
  if (perFrame) perFrame();
  if (!steps_.empty()) {
    // A deque keeps references valid across push_back, so a running step may add further steps.
    if (steps_.front()()) steps_.pop_front();
    return;
  }
  ranOut_ = true;
  // Every other frame, so each press is read with its release between.
  if (++idleAfter_ % 2 == 1 && escape) escape();
  // Equality, not >=, so a stuck screen is reported once.
  if (idleAfter_ == 2000) ADD_FAILURE() << "the screen does not end on Esc";
}

void MenuDriver::Add(Step step) { steps_.push_back(std::move(step)); }

void MenuDriver::Then(std::function<void()> fn) {
  Add([fn = std::move(fn)] {
    fn();
    return true;
  });
}

void MenuDriver::Idle(int frames) {
  // Shared, so copies of the step count down together; Idle(0) still takes one frame, like
  // Idle(1).
  auto left = std::make_shared<int>(frames);
  Add([left] { return --*left <= 0; });
}

void MenuDriver::Until(std::function<bool()> cond, const std::string& what, int limit) {
  auto left = std::make_shared<int>(limit);
  Add([cond = std::move(cond), what, left] {
    if (cond()) return true;
    // With limit 3, cond is tried in three frames; after the failure the script goes on.
    if (--*left > 0) return false;
    ADD_FAILURE() << "not within " << what;
    return true;
  });
}
