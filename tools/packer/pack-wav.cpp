#include <cstdio>

#include "packer-commands.h"

int PackWavMain(int, char**) {
  std::fprintf(stderr, "tarox-pack: the wav writer is not built yet\n");
  return 1;
}
