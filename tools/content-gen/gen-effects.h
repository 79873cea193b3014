// Effect pictures that are not poses of the figure: projectiles, helpers'
// bodies, flashes, hit sparks and dust. Each is drawn by name with a frame
// number, in the colours of the materials of a body file (a ramp of four
// palette entries each, darkest first).
//
//   rock F        a boulder, turning with F          (material fxa)
//   rockbits F    the boulder breaking, F 0-3        (fxa)
//   crescent F    a blade of wind                    (fxa)
//   gust F        the blade scattering, F 0-3        (fxa)
//   totem F       a stone pillar rising, F 0-4       (fxb)
//   crumble F     the pillar breaking apart, F 0-2   (fxb)
//   wisp F        a spirit bird, wings by F 0-3      (fxb)
//   wispfade F    the bird fading to sparkles, F 0-2 (fxb)
//   flash F       a burst of light, F 0-3            (flash)
//   spark F SIZE  a hit spark: a star SIZE pixels across, F 0-3  (spark)
//   guardspark F  a guard ring, F 0-3                (guard)
//   bigspark F    a projectile hit burst, F 0-3      (spark, flash)
//   dust F        a dust puff, F 0-4                 (dust)
//   ring F        an expanding ring of light, F 0-3  (flash)
#pragma once
#include <string>
#include <vector>

#include "gen-image.h"
#include "gen-rig.h"

bool GenEffectDraw(const std::string& kind, const std::vector<std::string>& args, const GenBody& colours,
                   GenImage* image, std::string* error);
