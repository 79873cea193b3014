// The sprite plan of a built character as a table: every image of its
// sprite archive with size and axis, and the actions of its animations that
// show it. The table is kept beside the character's sources and checked
// against the build, so it always tells what the archive really holds.
#pragma once
#include <string>

struct SprArchive;
struct AnimSet;

// One line per image in archive order: group, image, width, height, axis
// x, axis y and the action numbers (ascending) that use it, or "-".
std::string SpriteTableText(SprArchive* sprites, AnimSet* anims);
