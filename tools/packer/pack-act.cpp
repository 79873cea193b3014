// tarox-pack act OUT.act PALETTE.txt
//
// Writes a 768-byte ACT palette from the legend of a text picture (the same
// format pack-pcx reads; the rows after "---" are optional and ignored):
//
//   ; comment
//   . = 0,0,0          index 0
//   # = 255,255,255    index 1
//   r = 200,0,0 @ 40   index 40
//
// Entries the legend does not name are black. A character's alternative
// palettes are copies of its pictures' legend with other colours.
#include <cstdio>
#include <string>

#include "act-write.h"
#include "packer-commands.h"
#include "text-picture.h"

int PackActMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarox-pack act OUT.act PALETTE.txt\n");
    return 2;
  }
  TextPicture picture;
  std::string error;
  if (!TextPictureLoad(argv[1], &picture, &error, false)) {
    std::fprintf(stderr, "tarox-pack act: %s\n", error.c_str());
    return 1;
  }
  if (!ToolFileWrite(argv[0], ActWrite(picture.palette))) {
    std::fprintf(stderr, "tarox-pack act: cannot write %s\n", argv[0]);
    return 1;
  }
  return 0;
}
