// A record's fields as text, named and in a fixed order, for tests that
// take a snapshot before and after an action and compare the two as the
// fields that changed.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace snapshot {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline std::string Num(int32_t v) { return std::to_string(v); }
inline std::string Num(uint32_t v) { return std::to_string(v); }
inline std::string Num(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

// "name=value" for every field that differs, in snapshot order.
inline std::string Changes(const Fields& before, const Fields& after) {
  std::string text;
  for (size_t i = 0; i < before.size() && i < after.size(); ++i) {
    if (before[i].second == after[i].second) continue;
    if (!text.empty()) text += ' ';
    text += after[i].first + "=" + after[i].second;
  }
  return text;
}

}  // namespace snapshot
