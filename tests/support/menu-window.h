// Screens in a real window: one 320x240 16-bit X11 window for the whole
// suite, a menu run over the demo motif with Allegro's keyboard and the real
// 180 Hz timer, and keys typed into the window through the X test extension.
// Suites derive from it and add what their screen needs in Prepare (before
// the window takes the focus) and Finish (before the run goes).
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "support/menu-run.h"
#include "support/x11-keys.h"

class MenuWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;
  virtual void Prepare() {}
  virtual void Finish() {}

  // A key typed into the window `times` times; each next step waits until
  // the screen has read its press and its release.
  void Tap(const char* key, int times = 1);

  static inline bool windowUp = false;
  X11Keys keys;
  std::unique_ptr<MenuRun> run;
};
