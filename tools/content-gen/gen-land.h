// Scenery drawers: the layers of a stage or a screen background, each
// painted into an image of the size and axis the sprite plan gives, from
// the plan's colour ramps (gen-paint.h). Layers meant to tile endlessly on
// x repeat seamlessly over the image's width.
//
//   sky ramp= sun= horizon=Y sunx=X suny=Y sunr=R stars=N
//       a vertical gradient, darkest at the top and lightest at row
//       horizon, with the sun and its glow and stars in the dark part
//   clouds ramp= seed= count=N top=Y bottom=Y        flat-based cloud banks
//   mountains ramp= seed= top=Y bottom=Y peaks=N     a hazy ridge, lit
//                                                     from the right
//   hills ramp= tree= seed= top=Y bottom=Y trees=N   rolling hills with
//                                                     cypress and round trees
//   water ramp= seed=                                 a lake reflecting the
//                                                     sky, with ripples
//   glints ramp= seed= count=N                        sparkles on water
//   balustrade ramp= rail=Y                           a stone rail between
//       pillars, its balusters open; the pillar stands on the axis column
//   floor ramp= rows=N columns=N                      stone tiles for a
//       parallax floor, rows growing toward the bottom
//   torch iron= fire= frame=F                         a brazier, flame F 0-3;
//                                                     the foot on the axis
//   birds ramp= frame=F                               a small flock, wings F 0-3
//   branch bark= leaf= blossom= seed=                 a blossoming bough
//                                                     reaching in from the left
//   lantern paper= iron= cord=N                       a paper lantern on a
//                                                     cord N long, hung from the axis
//
// Every drawer takes outline=N (palette entry of the dark rim, default 1).
#pragma once
#include <string>

#include "gen-image.h"
#include "gen-paint.h"

bool GenLandDraw(const std::string& kind, const GenArgs& args, const GenRamps& ramps, GenImage* image,
                 std::string* error);
