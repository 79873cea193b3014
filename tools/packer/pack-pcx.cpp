// tarox-pack pcx [--24] OUT.pcx PICTURE.txt
//
// Writes a PCX picture from a text picture: one character per pixel with a
// legend giving each character its palette index and colour.
//
//   ; comment lines start with ';'
//   . = 0,0,0          first legend line: palette index 0 (transparent)
//   # = 255,255,255    each further line takes the next index...
//   r = 200,0,0 @ 40   ...unless "@ N" puts it at index N
//   ---                ends the legend
//   ..##..             rows, all the same width
//   .#rr#.
//
// Without --24 the picture is 8-bit with the legend as its 256-colour
// palette (unnamed entries black); with --24 it is a 24-bit picture of the
// legend's colours.
#include <cstdio>
#include <cstring>
#include <string>

#include "packer-commands.h"
#include "pcx-write.h"
#include "text-picture.h"

int PackPcxMain(int argc, char** argv) {
  bool trueColour = false;
  if (argc > 0 && std::strcmp(argv[0], "--24") == 0) {
    trueColour = true;
    --argc;
    ++argv;
  }
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarox-pack pcx [--24] OUT.pcx PICTURE.txt\n");
    return 2;
  }
  TextPicture picture;
  std::string error;
  if (!TextPictureLoad(argv[1], &picture, &error)) {
    std::fprintf(stderr, "tarox-pack pcx: %s\n", error.c_str());
    return 1;
  }
  ToolBytes pcx;
  if (trueColour) {
    const std::vector<uint8_t> rgb = TextPictureRgb(picture);
    pcx = PcxWrite24(picture.width, picture.height, rgb.data());
  } else {
    pcx = PcxWrite8(picture.width, picture.height, picture.pixels.data(), picture.palette);
  }
  if (!ToolFileWrite(argv[0], pcx)) {
    std::fprintf(stderr, "tarox-pack pcx: cannot write %s\n", argv[0]);
    return 1;
  }
  return 0;
}
