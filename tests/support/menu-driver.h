// Drives a screen loop from inside it: the screens call a hook at the end
// of every frame's logic and drawing, and the driver runs its script there,
// one step per frame. A step may inject keys or pad buttons (read by the
// screen in the next frame), check what the frame left, or wait for a
// condition. When the script runs out while the screen still runs, the
// driver presses Esc every other frame until it ends, and says so.
#pragma once
#include <deque>
#include <functional>
#include <string>

class MenuDriver {
 public:
  // A step returns true when it is done; false keeps it for the next frame.
  using Step = std::function<bool()>;

  MenuDriver();
  ~MenuDriver();
  MenuDriver(const MenuDriver&) = delete;
  MenuDriver& operator=(const MenuDriver&) = delete;

  // Runs first in every frame (tests let a frame fall due here).
  std::function<void()> perFrame;
  // Presses Esc once (the fallback that ends a screen).
  std::function<void()> escape;

  void Add(Step step);
  // Runs fn once, in the next frame the script reaches.
  void Then(std::function<void()> fn);
  void Idle(int frames);
  // Waits until cond holds, failing the test after limit frames.
  void Until(std::function<bool()> cond, const std::string& what, int limit = 600);

  int frame() const { return frame_; }
  // The script ran out before the screen ended.
  bool ranOut() const { return ranOut_; }

 private:
  static void Hook(void* self);
  void Frame();

  std::deque<Step> steps_;
  int frame_ = 0;
  int idleAfter_ = 0;
  bool ranOut_ = false;
};
