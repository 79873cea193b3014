// Screen art for the motif and the storyboards: backgrounds, panels,
// cursors, icons and lettering. Each drawer fills a picture of the size the
// sprite plan gives (sprite G I WxH AX,AY DRAWER ARGS..). Colours are
// palette ranges: "16-31" runs from entry 16 to 31 (the first is used where
// a drawer is darkest, or at the start of a gradient), "31-16" backwards,
// "5" a single entry, and a ramp's name (gen-paint.h) all its entries.
// Words written key=value are options.
//
//   gradient RANGE [dir=down|up|right|left] [dither=0|1]
//       the whole picture, from the range's first entry to its last
//   split LEFT RIGHT EDGE [slant=S]
//       two gradients (top to bottom) beside a slanted border of width 2
//       in entry EDGE; the border leans S pixels right over the height
//   panel FILL EDGE [radius=R] [border=B] [hollow=1] [shine=1]
//       a rounded box: FILL top to bottom inside, a bevelled border of B
//       pixels from EDGE (its last entries on the upper left); hollow
//       leaves the inside clear; shine adds a light line under the top edge
//   stars RANGE [count=N] [seed=S] [frame=F]
//       scattered stars (the brighter ones crossed); F picks which twinkle
//   ridge RANGE [seed=S] [base=Y] [amp=A] [rough=R] [cells=C] [rim=E]
//       a mountain line repeating across the width (about C peaks across
//       it, R how jagged), filled below it from the range's first entry at
//       the crest to its last at the bottom; rim lights the crest with
//       entry E
//   skyline RANGE [seed=S] [base=Y] [amp=A] [windows=E]
//       a row of city buildings repeating across the width, their roofs
//       around row Y, A higher or lower; windows lit in entries E and E+1
//   clouds RANGE [seed=S] [cover=C] [scale=P]
//       a band of soft clouds repeating across the width; C 0-1 how much of
//       the sky they cover, P the size of a cloud in pixels
//   stripes RANGE [period=P] [width=W]
//       diagonal stripes repeating every P pixels on both axes
//   streaks RANGE [count=N] [seed=S]
//       horizontal speed streaks, brightest at their heads
//   glow RANGE
//       a soft oval light, brightest (the range's last entry) in the middle
//   icon KIND RANGE [outline=E] [frame=F]
//       question (a random box's mark), pip, pipempty, arrow, diamond
//   lettering FILE TEXT fill=RANGE [height=H] [weight=W] [outline=E]
//            [shadow=E,DX,DY] [spacing=S] [leading=L] [smallcaps=K] [flat=1]
//       TEXT from the letter strokes of FILE (gen-letters.h), '_' a
//       blank and '/' a new line, each line centred in the picture
#pragma once
#include <string>

#include "gen-image.h"
#include "gen-paint.h"

// True when the drawer is one of the above.
bool GenArtKnown(const std::string& drawer);
// Draws into a picture whose size and axis are already set. A range may
// also be the name of one of the plan's ramps (its entries, darkest
// first). Files are relative to folder.
bool GenArtDraw(const std::string& drawer, const GenArgs& args, const GenRamps& ramps, const std::string& folder,
                GenImage* image, std::string* error);
