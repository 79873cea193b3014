// tarox-pack fnt OUT.fnt GLYPHS.txt
//
// Writes a font file ("QuintraxFnt") from a text description whose glyphs are
// drawn as characters:
//
//   ; comment lines start with ';'
//   size = 4,6          glyph cell width, height (the line height); first
//   spacing = 1,1       extra pixels after each glyph / between lines
//   colors = 2          colours per bank (1: a one-colour font)
//   offset = 0,0        x added to / y taken from every line's position
//   type = variable     or fixed
//   bank = 255,255,255 180,180,180   colours 1, 2, ... of bank 0
//   bank = 255,64,64                 bank 1, and so on
//   glyph = A           a glyph: one character, or a code (0x41, 65)
//   .##.                then exactly `size` height rows, all one width;
//   #..#                '.' is transparent, '#' colour 1, '1'-'9' and
//   ####                'a'-'z' colours 1-9 and 10-35 of the bank
//   #..#
//   #..#
//   ....
//   blank = 0x20        a glyph of the cell width with no pixels
//
// Glyphs lie left to right in the strip in the order given and the map
// names each with its start and width. With colors 2 or more the palette
// puts bank n at entries 256 - d(n + 1) upward (d: colors rounded up to a
// power of two), which is where the engine reads its banks; missing bank
// colours are black, and without any bank line bank 0 is white.
#include <cstdio>
#include <string>

#include "fnt-write.h"
#include "packer-commands.h"
#include "tool-io.h"

int PackFntMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarox-pack fnt OUT.fnt GLYPHS.txt\n");
    return 2;
  }
  ToolBytes text;
  if (!ToolFileRead(argv[1], &text)) {
    std::fprintf(stderr, "tarox-pack fnt: cannot read %s\n", argv[1]);
    return 1;
  }
  FntSpec spec;
  std::string error;
  ToolBytes font;
  if (!FntSpecParse(std::string(text.begin(), text.end()), &spec, &error) || !FntBuild(spec, &font, &error)) {
    std::fprintf(stderr, "tarox-pack fnt: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!ToolFileWrite(argv[0], font)) {
    std::fprintf(stderr, "tarox-pack fnt: cannot write %s\n", argv[0]);
    return 1;
  }
  return 0;
}
