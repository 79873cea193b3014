// Small pictures and stage files for the background and stage tests (the
// fight and system definition fixtures build their files the same way): a
// sprite archive of a few plain images over a known palette, and stage
// definitions built group by group so a test can drop or replace one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tool-io.h"

// The archive: every image is filled with its own palette indices (listed
// in stage-fixture.cpp), each index a distinct colour.
//   0,0  8x4, axis 0,0, index 1          0,1  8x4, axis 4,0, column x: 2 + x
//   1,0  4x2, axis 2,0, row r column x: 10 + 4r + x (a parallax floor)
//   1,1  4x1, axis 2,0, index 20 + x (a one-row floor)
//   2,n  1x1, axis 0,0, index 30 + n for n = 0..2 (animation frames)
//   3,0  8x4, axis -4,0, index 40 (axis left of the first column)
//   4,0  4x4, axis 0,0, index 50 and holes of index 0 where x + y is odd
ToolBytes BgTestArchive();
// The 5:6:5 colour of a palette index of that archive.
uint16_t BgTestColour(int index);

struct StageGroup {
  std::string name;  // without brackets
  std::string body;  // key = value lines
};
using StageGroups = std::vector<StageGroup>;

// A stage with every required group and one normal layer ("BG Solid",
// sprite 0,0) over "pic.sff".
StageGroups StageMinimal();
// The definition's text (inline, for the fuzz targets that write fixtures).
inline std::string StageText(const StageGroups& groups) {
  std::string text;
  for (const StageGroup& g : groups) text += "[" + g.name + "]\n" + g.body + "\n\n";
  return text;
}
// The groups without the named one, or with its body replaced.
StageGroups StageWithout(StageGroups groups, const std::string& name);
StageGroups StageWith(StageGroups groups, const std::string& name, const std::string& body);
