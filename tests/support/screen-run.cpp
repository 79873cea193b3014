/*
 * Plays the game from a table row on a virtual display and judges the run by the files it leaves.
 * ScreenRunPlay prepares a run folder, drives the program with the row's key steps, then reduces
 * the log to its screens and compares them with the row's list. The match log functions work in
 * layers: one splits a log into runs, one counts matches, and one checks the groups and keys of a
 * single run.
 */
#include "support/screen-run.h"

#include <cctype>

#include "lib/txt-parse.h"
#include "support/temp-dir.h"
#include "support/xvfb-server.h"

void ScreenRunShortStories(const DemoRunFolder& run, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    run.Write("data/" + name + ".def",
              "[SceneDef]\nspr = story.sff\n[Scene 0]\nclearcolor = 0,0,0\nend.time = 2\n");
  }
}

// Keeps the log's order and repeats, so a screen entered twice is listed twice. Storyboard lines
// are cut at the colon: "Playing storyboard logo.def: ..." becomes "story logo.def". Other marks
// must equal the whole line and are listed without their newline.
std::vector<std::string> ScreenRunScreens(const std::string& log) {
  const std::vector<std::string> marks = {kScreenTitle,      kScreenSelect,          kScreenVersus,
                                          kScreenContinue,   kScreenFight,           "Frame loop 5\n",
                                          "Frame loop 6\n",  "Frame loop 4 demo\n",  "Options Screen\n",
                                          "Entering main loop.\n", "Returned from main loop.\n"};
  std::vector<std::string> out;
  size_t start = 0;
  while (start < log.size()) {
    size_t end = log.find('\n', start);
    // The end includes the newline, because the marks are compared with theirs.
    end = end == std::string::npos ? log.size() : end + 1;
    const std::string line = log.substr(start, end - start);
    const std::string story = "Playing storyboard ";
    if (line.rfind(story, 0) == 0) {
      out.push_back("story " + line.substr(story.size(), line.find(':') - story.size()));
    }
    for (const std::string& mark : marks) {
      if (line == mark) out.push_back(line.substr(0, line.size() - 1));
    }
    start = end;
  }
  return out;
}

// Gathers the problems instead of stopping at the first, so one failure shows them all together
// with the file. A match's own keys are read before its rounds, since finding a round moves the
// parser to another group.
testing::AssertionResult MatchLogWellFormed(const std::string& path, int matches, int players) {
  TxtFile* txt = TxtParseOpen(path.c_str());
  if (!txt) return testing::AssertionFailure() << "no match log at " << path;
  std::string problems;
  int rounds = 0;
  for (int m = 1; m <= matches; ++m) {
    const std::string match = "Match " + std::to_string(m);
    if (TxtParseGroupFind(txt, match.c_str()) < 0) {
      problems += "no [" + match + "]\n";
      continue;
    }
    for (const char* key : {"totalmatches", "team1.1", "team2.1", "stage"}) {
      if (!TxtParseGetValue(txt, key)) problems += match + " lacks " + key + "\n";
    }
    // The number of rounds is not known beforehand: the loop ends at the first number without a
    // group, and only a missing round 1 is a problem.
    for (int r = 1;; ++r) {
      const std::string round = match + " Round " + std::to_string(r);
      if (TxtParseGroupFind(txt, round.c_str()) < 0) {
        if (r == 1) problems += "no [" + round + "]\n";
        break;
      }
      ++rounds;
      // Two players make eight keys: these two, then name, life and power for p1 and p2.
      std::vector<std::string> keys = {"winningteam", "timeleft"};
      for (int p = 1; p <= players; ++p) {
        for (const char* k : {".name", ".life", ".power"}) keys.push_back("p" + std::to_string(p) + k);
      }
      for (const std::string& key : keys) {
        if (!TxtParseGetValue(txt, key.c_str())) problems += round + " lacks " + key + "\n";
      }
    }
  }
  TxtParseClose(txt);
  if (!problems.empty()) return testing::AssertionFailure() << problems << FileReadAll(path);
  return testing::AssertionSuccess() << rounds << " rounds";
}

// Counts upward until a heading is lacking, so matches 1, 2 and 4 give 2. The bracket right after
// the number keeps "[Match 1 Round 1]" from counting as a match.
int MatchLogCount(const std::string& text) {
  int count = 0;
  while (text.find("[Match " + std::to_string(count + 1) + "]\n") != std::string::npos) ++count;
  return count;
}

// Numbering restarts with each run, so a run reaches from one "[Match 1]" to the next. Headings 1,
// 2, 1 give two runs, of two matches and one. Text before the first heading is dropped.
std::vector<std::string> MatchLogRuns(const std::string& text) {
  const std::string first = "[Match 1]\n";
  std::vector<std::string> runs;
  size_t at = text.find(first);
  while (at != std::string::npos) {
    const size_t next = text.find(first, at + first.size());
    runs.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    at = next;
  }
  return runs;
}

testing::AssertionResult MatchLogRunsWellFormed(const std::string& path, const std::vector<int>& runMatches,
                                                int players) {
  const std::string text = FileReadAll(path);
  const std::vector<std::string> runs = MatchLogRuns(text);
  // Checked first because the loop below indexes both lists together.
  if (runs.size() != runMatches.size()) {
    return testing::AssertionFailure() << runs.size() << " runs, not " << runMatches.size() << ":\n" << text;
  }
  TempDir dir;
  for (size_t i = 0; i < runs.size(); ++i) {
    if (MatchLogCount(runs[i]) != runMatches[i]) {
      return testing::AssertionFailure() << "run " << i + 1 << ": " << MatchLogCount(runs[i]) << " matches:\n"
                                         << text;
    }
    // The checker reads a path and expects one numbering from 1, so each run gets a file of its
    // own.
    const std::string file = dir.Write("run" + std::to_string(i + 1) + ".txt", runs[i]);
    testing::AssertionResult run = MatchLogWellFormed(file, runMatches[i], players);
    if (!run) return testing::AssertionFailure() << "run " << i + 1 << ": " << run.message();
  }
  return testing::AssertionSuccess();
}

// Two downs give Down, Down, Return. The count must not be negative, as it becomes the size of the
// list.
std::vector<std::string> ScreenRunMode(int downs) {
  std::vector<std::string> keys(static_cast<size_t>(downs), "Down");
  keys.push_back("Return");
  return keys;
}

std::vector<std::string> ScreenRunWithOpening(const std::vector<std::string>& rest) {
  std::vector<std::string> all = {"story logo.def", "Entering main loop.", "story intro.def", "Title menu"};
  all.insert(all.end(), rest.begin(), rest.end());
  all.push_back("Returned from main loop.");
  return all;
}

// Returns void because the fatal ASSERT macros need that. The virtual display and the run folder
// are locals, so they last until the row's final check has run.
void ScreenRunPlay(const ScreenRunRow& row, const std::string& program, const std::string& content) {
  SCOPED_TRACE(row.name);
  XvfbServer x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  DemoRunFolder run(content);
  ScreenRunShortStories(run);
  // A window of its own: full screen, the titled window is never shown and
  // never takes the keyboard focus, so every step's keys would go out late.
  run.Replace("data/tarox.cfg", "DXMode = h", "DXMode = w");
  // Runs after the default stories and settings are written, so a row can replace them.
  if (row.prepare) row.prepare(run);
  // A fatal assertion inside the callback leaves only the callback, so it is asked for here before
  // the game is started.
  if (testing::Test::HasFatalFailure()) return;
  std::vector<std::string> args = {"-nosound", "-nojoy", "-log", "match.txt"};
  args.insert(args.end(), row.extraArgs.begin(), row.extraArgs.end());
  const DriveResult r = GameDrive(program, args, run.path(), x.display(), run / "taroxw.log", row.steps,
                                  row.timeoutSeconds);
  const std::string log = run.Log();
  EXPECT_EQ(r.failedStep, "") << "--- log\n" << log;
  for (const std::string& unfocused : r.unfocusedSteps) {
    ADD_FAILURE() << "the window lacked the focus after " << unfocused;
  }
  EXPECT_EQ(r.child.exitCode, 0) << ChildDescribe(r.child) << "--- log\n" << log;
  EXPECT_EQ(ScreenRunScreens(log), row.screens) << log;
  // A negative count skips the check. Zero still requires that no match was logged, but leaves out
  // the check of the form.
  if (row.matches >= 0) {
    const std::string matches = run.Read("match.txt");
    EXPECT_EQ(MatchLogCount(matches), row.matches) << matches;
    if (row.matches > 0) {
      EXPECT_TRUE(MatchLogWellFormed(run / "match.txt", row.matches, row.players));
    }
  }
  if (!row.runs.empty()) {
    EXPECT_TRUE(MatchLogRunsWellFormed(run / "match.txt", row.runs, row.players));
  }
  for (const std::string& lacking : row.logLacks) EXPECT_EQ(log.find(lacking), std::string::npos) << lacking;
  // Some sanitizer reports let the program go on and exit with 0, so the exit code alone would not
  // show them.
  EXPECT_EQ(r.child.err.find("Sanitizer"), std::string::npos) << r.child.err;
  EXPECT_EQ(r.child.err.find("runtime error"), std::string::npos) << r.child.err;
  const std::string end = "Successful program termination.\n\nLog file successfully closed.\n";
  // A log shorter than the expected ending is compared whole, since the subtraction would wrap
  // around.
  EXPECT_EQ(log.size() >= end.size() ? log.substr(log.size() - end.size()) : log, end);
  if (row.check) row.check(run, r);
}

std::string ScreenRunTestName(const char* sentence) {
  std::string name;
  for (const char* c = sentence; *c; ++c) {
    // The cast is needed because isalnum is undefined for negative char values. "Pause, then quit"
    // becomes "Pausethenquit".
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
}
