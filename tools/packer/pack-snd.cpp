#include <cstdio>

#include "packer-commands.h"

int PackSndMain(int, char**) {
  std::fprintf(stderr, "tarox-pack: the snd writer is not built yet\n");
  return 1;
}
