// Runs of the built program through its screens, as a player drives them:
// the status log's screens in order, the match-result log read back through
// the engine's own parser, and a row runner that plays one path under an X
// server of its own and checks the run ended well.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/demo-run.h"
#include "support/game-drive.h"

// The screens' status-log lines, as the drive steps wait for them.
inline const char* const kScreenTitle = "Title menu\n";
inline const char* const kScreenSelect = "Select screen\n";
inline const char* const kScreenVersus = "Versus screen\n";
inline const char* const kScreenContinue = "Continue screen\n";
inline const char* const kScreenFight = "Frame loop 4\n";

// Storyboards of two frames under their own names, so runs go straight on
// and the log still tells them apart. names: data/<name>.def.
void ScreenRunShortStories(const DemoRunFolder& run,
                           const std::vector<std::string>& names = {"logo", "intro", "ending", "credits",
                                                                    "gameover"});

// The screens of a status log in order: the test-aid lines (without their
// newline), "story <file>" for each storyboard played, the options screen and
// the main loop's own lines.
std::vector<std::string> ScreenRunScreens(const std::string& log);

// Every match and round group of a match-result log, in order, with every
// key its writer gives, for `matches` matches of `players` players.
testing::AssertionResult MatchLogWellFormed(const std::string& path, int matches, int players);

// How many [Match n] groups a match-result log text holds, counted from 1.
int MatchLogCount(const std::string& text);

// The runs of the main loop a match-result log holds (each counts its
// matches from 1 again): the text of each, in order.
std::vector<std::string> MatchLogRuns(const std::string& text);

// Each run of a match-result log well formed, with the matches given for
// it in turn, for `players` players.
testing::AssertionResult MatchLogRunsWellFormed(const std::string& path, const std::vector<int>& runMatches,
                                                int players);

struct ScreenRunRow {
  const char* name;
  std::function<void(const DemoRunFolder&)> prepare;
  std::vector<DriveStep> steps;
  std::vector<std::string> screens;  // the whole sequence
  std::vector<std::string> logLacks;
  int matches = -1;  // >= 0: the match-result log holds this many matches
  std::vector<std::string> extraArgs;
  std::function<void(const DemoRunFolder&, const DriveResult&)> check;
  int timeoutSeconds = 120;
  int players = 2;        // the players each round group names
  std::vector<int> runs;  // non-empty: the match-result log holds these runs, each of so many matches
};

// From the title's first item: the mode `downs` places down, chosen.
std::vector<std::string> ScreenRunMode(int downs);

// The opening every normal run shows (logo, main loop, intro, title), then
// rest, then the main loop's return.
std::vector<std::string> ScreenRunWithOpening(const std::vector<std::string>& rest);

// Plays row with program (the built binary) in a fresh copy of content (short storyboards first, then the
// row's own preparation) with "-nosound -nojoy -log match.txt" and its extra
// arguments, and checks each step ran, exit code 0, the screens, the match
// count, no sanitizer report and a normal end of the status log.
void ScreenRunPlay(const ScreenRunRow& row, const std::string& program, const std::string& content);

// A gtest parameter name from a row's sentence: its letters and digits.
std::string ScreenRunTestName(const char* sentence);
