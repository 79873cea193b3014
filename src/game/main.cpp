// Entry of the engine. Until the main loop exists it only prints the version.
#include <cstdio>

#include "lib/log.h"

int main(int argc, char** argv) {
  std::printf("T.A.R.O.X ver %i.%02i.%02i\n", kVersionYear, kVersionMonth, kVersionDay);
  return 0;
}
