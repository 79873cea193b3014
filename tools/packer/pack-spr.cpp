#include <cstdio>

#include "packer-commands.h"

int PackSprMain(int, char**) {
  std::fprintf(stderr, "tarox-pack: the spr writer is not built yet\n");
  return 1;
}
