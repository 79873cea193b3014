#include <cstdio>

#include "packer-commands.h"

int PackFntMain(int, char**) {
  std::fprintf(stderr, "tarox-pack: the fnt writer is not built yet\n");
  return 1;
}
