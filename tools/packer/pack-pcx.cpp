#include <cstdio>

#include "packer-commands.h"

int PackPcxMain(int, char**) {
  std::fprintf(stderr, "tarox-pack: the pcx writer is not built yet\n");
  return 1;
}
