// Points the status log at a fresh temporary folder for one test.
#pragma once
#include <gtest/gtest.h>

#include "lib/log.h"
#include "support/temp-dir.h"

class LogInTempDir : public testing::Test {
 protected:
  void SetUp() override {
    LogReset();
    LogFolderSet(dir.path().c_str());
  }
  void TearDown() override {
    LogReset();
    LogFolderSet(nullptr);
  }
  std::string LogText() const { return dir.Read("taroxw.log"); }
  TempDir dir;
};
