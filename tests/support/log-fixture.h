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
  // The messages after the log's heading.
  std::string LogBody() const {
    const std::string text = LogText();
    const std::string rule = "-----------------------------------\n";
    const size_t first = text.find(rule);
    const size_t second = first == std::string::npos ? first : text.find(rule, first + rule.size());
    return second == std::string::npos ? text : text.substr(second + rule.size());
  }
  TempDir dir;
};
