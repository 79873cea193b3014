#include <cstdio>

#include "packer-commands.h"

int PackActMain(int, char**) {
  std::fprintf(stderr, "tarox-pack: the act writer is not built yet\n");
  return 1;
}
