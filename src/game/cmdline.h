// The command line, parsed once before anything else is set up.
#pragma once
#include <cstdint>

constexpr int kCmdNameSize = 64;
constexpr int kCmdLogFileSize = 256;

struct LaunchOptions {
  char playerName[4][kCmdNameSize];
  char stageName[kCmdNameSize];
  char motifName[kCmdNameSize];
  int32_t logEnabled;
  char logFile[kCmdLogFileSize];
  int32_t noSound;
  int32_t noMusic;
  int32_t noJoy;
  int32_t rounds;
  int32_t ai[4];     // AI level 1-9, -1 not given
  int32_t color[4];  // palette 0-11, -1 not given
  int32_t life[4];   // at least 1, -1 not given
  int32_t power[4];  // at least 0, -1 not given
  int32_t aiLevel;   // 1-9, 0 not given
  int32_t speed;     // -9..9, 999 not given
  int32_t speedTest;
  int32_t stressTest;
  char storyboard[kCmdNameSize];
  int32_t configPlugins;
};

enum class CmdLineStatus : int32_t {
  kOk,
  kHelp,           // asked for, or a malformed command line
  kInvalidOption,  // an option with an unknown first letter
};

// Fills out from the arguments without ending the program. For
// kInvalidOption, *invalid (when given) points at the argument.
CmdLineStatus CmdLineRead(LaunchOptions* out, int argc, char** argv, const char** invalid = nullptr);
// Fills out; returns only for a valid command line, otherwise shows the help
// box and ends the program with code 0.
void CmdLineParse(LaunchOptions* out, int argc, char** argv);
[[noreturn]] void CmdLineHelp();
// The text of the help box: the version line, an empty line, the options.
const char* CmdLineHelpText();
// 1 when the quick match makes player (1-4) a computer-controlled member:
// an AI level was given for it.
int CmdLinePlayerIsCpu(const LaunchOptions* options, int player);
