// tarox-pack: builds the engine's binary formats from the project's sources.
// One sub-command per format; each lives in its own file of this folder.
#include <cstdio>
#include <cstring>

#include "packer-commands.h"

namespace {

struct PackCommand {
  const char* name;
  const char* usage;
  int (*run)(int argc, char** argv);
};

constexpr PackCommand kCommands[] = {
    {"pcx", "pcx OUT.pcx (from a text picture, see content/README)", PackPcxMain},
    {"spr", "spr OUT.spr LIST.txt", PackSprMain},
    {"act", "act OUT.act PALETTE.txt", PackActMain},
    {"wav", "wav OUT.wav SOUND.synth", PackWavMain},
    {"snd", "snd OUT.snd LIST.txt", PackSndMain},
    {"fnt", "fnt OUT.fnt GLYPHS.txt", PackFntMain},
    {"mid", "mid OUT.mid SONG.txt", PackMidMain},
    {"xm", "xm OUT.xm SONG.txt", PackXmMain},
};

int Usage() {
  std::fprintf(stderr, "usage: tarox-pack COMMAND ARGS...\n");
  for (const PackCommand& c : kCommands) std::fprintf(stderr, "  %s\n", c.usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  for (const PackCommand& c : kCommands) {
    if (std::strcmp(argv[1], c.name) == 0) return c.run(argc - 2, argv + 2);
  }
  return Usage();
}
