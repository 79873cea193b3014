// A sprite plan: the list of every image of one sprite archive and how to
// draw it. One directive per line, ';' starts a comment:
//
//   body FILE                      proportions and materials (gen-rig.h)
//   palette FILE                   the colours, a text-picture legend
//   pose NAME [: BASE] KEY=VALUE.. a named pose, optionally starting
//                                  from an earlier one
//   ramp NAME FIRST COUNT RGB..    a colour ramp over palette entries
//                                  FIRST.. (gen-paint.h), after the palette
//   sprite GROUP IMAGE [WxH AX,AY] DRAWER ARGS..
//
// Drawers: "pose NAME [KEY=VALUE..]" (a pose, with changes), "effect KIND
// FRAME.." (gen-effects.h), "portrait NAME W H" (the top of a pose, drawn
// larger, on a background); with a size only: "land KIND KEY=VALUE.."
// (scenery, gen-land.h), "screen KIND KEY=VALUE.." (fight screen pieces
// and lettering, gen-screen.h) and the screen art of gen-art.h (motif and
// storyboard backgrounds, panels, icons and lettering from letter strokes).
// Without a size the picture is cut to what was
// drawn; with one the picture has exactly that size and axis, and a figure
// that does not fit is an error. Files are relative to the plan's folder.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "gen-image.h"
#include "gen-paint.h"
#include "gen-rig.h"
#include "pcx-write.h"

struct GenSpriteEntry {
  int line = 0;
  int group = 0;
  int image = 0;
  bool sized = false;
  int width = 0, height = 0, axisX = 0, axisY = 0;
  std::string drawer;
  std::vector<std::string> args;
};

struct GenPlan {
  std::string folder;
  GenBody body;
  ToolPalette palette{};
  GenRamps ramps;
  std::map<std::string, GenPose> poses;
  std::vector<GenSpriteEntry> sprites;
};

bool GenPlanLoad(const std::string& path, GenPlan* plan, std::string* error);
// The entry's picture; false with a message.
bool GenPlanDraw(const GenPlan& plan, const GenSpriteEntry& entry, GenImage* out, std::string* error);
// The pose an entry draws (with its changes), or false for other drawers.
bool GenPlanPose(const GenPlan& plan, const GenSpriteEntry& entry, GenPose* pose, std::string* error);
