// A jointed figure drawn as shaded capsules: the demo characters' sprites
// are poses of one such figure. A body file gives the proportions and the
// palette ramps of the materials; a pose gives the joint angles of one
// frame.
//
// Angles are in degrees in the figure's own frame (facing right). Limbs:
// 0 points straight down, 90 straight forward, 180 straight up, negative
// values swing backward; each limb segment's angle is absolute, not
// relative to the segment above it. The torso: 0 upright, positive leaning
// forward. The head: tilt relative to the torso, positive forward. rot
// turns the whole figure about the hip (positive tips it forward), so a
// figure lying on its back is rot -90.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "gen-image.h"

struct GenSegment {
  float length = 0;
  float r0 = 0;  // radius at the start (the joint nearer the body)
  float r1 = 0;  // radius at the end
};

struct GenBody {
  float headR = 8;
  float neck = 3;
  float shoulderDrop = 3;  // shoulders sit this far below the top of the torso
  float hipWidth = 3;      // legs hang this far either side of the hip
  GenSegment torso{30, 9, 12};
  GenSegment upperArm{15, 5, 4.5f};
  GenSegment foreArm{14, 4.5f, 4};
  GenSegment thigh{17, 6, 5};
  GenSegment shin{16, 5, 4};
  float fistR = 4.5f;
  float footLength = 8;
  float footR = 3;
  // Extras; a zero length or an empty material leaves them out.
  GenSegment ponytail{0, 0, 0};
  GenSegment skirt{0, 0, 0};
  float bootFraction = 0;  // lower part of the shin drawn in the shoe material
  bool hairCap = false;    // hair over the top and back of the head
  bool beard = false;
  bool sash = false;       // a band of the accent material round the waist
  bool headband = false;
  // Palette: each material is a ramp of four entries, darkest first.
  std::map<std::string, int> materials;
  // Material of each part: torso, upperarm, forearm, fist, thigh, shin,
  // foot, head, hair, accent, shoe.
  std::map<std::string, std::string> parts;
  int outline = 1;
  int eyeDark = 2;
  int eyeLight = 3;
};

struct GenPose {
  float x = 0;
  float y = 0;         // hip height above the floor when not grounded
  bool ground = true;  // move the figure so that its lowest point is on the floor
  float rot = 0;
  float torso = 0;
  float head = 0;
  float armBack[2] = {-8, 8};  // upper arm, forearm
  float armFront[2] = {12, 40};
  float legBack[2] = {-6, -6};  // thigh, shin
  float legFront[2] = {6, 6};
  float footBack = 0;  // turns the foot off its rest (square to the shin)
  float footFront = 0;
  float pony = -35;  // ponytail direction
  float scale = 1;
  std::vector<std::string> hits;  // limbs that strike, for attack boxes
};

// Reads "key = value" lines; false with a message naming the line.
bool GenBodyParse(const std::string& text, GenBody* body, std::string* error);
// Applies "key=value" words to a pose; false with a message for a bad one.
bool GenPoseApply(const std::vector<std::string>& words, GenPose* pose, std::string* error);

// Draws the pose into the image around its axis.
void GenRigDraw(const GenBody& body, const GenPose& pose, GenImage* image);

struct GenBox {
  int x1, y1, x2, y2;  // relative to the axis, inclusive
};
// Suggested hurt boxes (head and body, legs) and attack boxes (around the
// pose's striking limbs), relative to the axis.
void GenRigBoxes(const GenBody& body, const GenPose& pose, std::vector<GenBox>* hurt, std::vector<GenBox>* attack);
