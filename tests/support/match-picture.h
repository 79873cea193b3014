// One match frame drawn as the match draws it, for the picture tests: the
// stage's back layers, the shadows and reflections from the highest slot
// down, the bodies through the effect draw queue, the front layers, and
// (when asked) the explod layers and the collision display between them.
#pragma once

struct PlayerRec;
struct SprArchive;

struct MatchPictureParts {
  bool doubled = false;  // into the 640x480 picture, from the 320x240 one doubled
  bool players = true;   // shadows, reflections and bodies
  bool effects = false;  // the explod layers and, while it is on, the collision display
};

// The frame at the current camera into screen (320x240) or, doubled, into
// large (640x480); the picture it went into.
SprArchive* MatchPictureDraw(SprArchive* screen, SprArchive* large, PlayerRec* p1, PlayerRec* p2,
                             const MatchPictureParts& parts);
