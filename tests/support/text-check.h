// Checks of a program's output and logs that the run tests share.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

// Each piece found in text after the one before it.
inline testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& pieces) {
  size_t at = 0;
  for (const std::string& piece : pieces) {
    const size_t found = text.find(piece, at);
    if (found == std::string::npos) {
      return testing::AssertionFailure() << "missing, or out of order: \"" << piece << "\"\nin:\n" << text;
    }
    at = found + piece.size();
  }
  return testing::AssertionSuccess();
}

inline bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// How many times what stands in text, overlapping ones counted.
inline int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}
