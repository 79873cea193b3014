// Screen piece drawers: the frames, fills, badges, icons and big lettering
// of the fight screen (and of any other screen), painted into an image of
// the size and axis the sprite plan gives, from the plan's colour ramps
// (gen-paint.h).
//
//   frame ramp= hole=X,Y,W,H gem=          a bevelled bar frame around a
//       see-through hole, with a pointed cap and a gem at its left end
//   trough ramp=                           the dark groove inside a bar
//   fill ramp= segments=N                  a bar fill: rounded shading with
//                                          a highlight, notched every N pixels
//   ticks ramp= marks=N                    level notches at 1/N, 2/N, ...
//   medallion ramp= inner=                 an eight-sided badge (the timer)
//   plate ramp= edge=                      a slanted plate fading out to the
//                                          right (names)
//   portrait ramp= border=N                a square frame, its inside open
//   komark ramp=                           a cross over a defeated member
//   icon kind=K ramp= symbol=              a round badge with the symbol of
//       a round won: n, s, h, c, t, throw, suicide, teammate; kind perfect
//       is a sparkle drawn over another icon
//   banner ramp= trim= gem= pips=N open=F  a ribbon with swallowtail ends,
//       N gems along its lower edge, F of its width unrolled
//   letters text=T ramp= height=H slant=S  big lettering centred in the
//       image (letters of "FIGHT! DOUBLE K.O. TIME OVER ROUND", '_' a
//       blank), bevelled, outlined and with a drop shadow
//
// Every drawer takes outline=N (palette entry of the dark rim, default 1).
#pragma once
#include <string>

#include "gen-image.h"
#include "gen-paint.h"

bool GenScreenDraw(const std::string& kind, const GenArgs& args, const GenRamps& ramps, GenImage* image,
                   std::string* error);
