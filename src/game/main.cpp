// Entry of the engine. Until the main loop exists it parses the command line
// (showing the help box when asked) and prints the version.
#include <cstdio>

#include "game/cmdline.h"
#include "lib/log.h"

int main(int argc, char** argv) {
  LogWrite("Parsing command line...\n");
  LaunchOptions options;
  CmdLineParse(&options, argc, argv);
  LogWrite("Parse command line OK\n");
  std::printf("T.A.R.O.X ver %i.%02i.%02i\n", kVersionYear, kVersionMonth, kVersionDay);
  LogWrite("close log");
  return 0;
}
