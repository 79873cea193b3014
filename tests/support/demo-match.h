// A match of the demo characters on the demo stage, for the tests of match
// and round set-up: a copy of the built content (both characters as folders
// and zips, the common states, the fight definition with its files and
// fonts, the terrace stage) in a temporary folder that becomes the working
// folder, so a test may change a file and read it again. The list holds brakka, liora, brakka.zip and liora.zip, in this
// order, with the display names of their definitions; nextStagePath names
// the terrace. No key is held while the fixture lives (no turn order
// rotates unless a test says so).
#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "support/game-fixture.h"

class DemoMatch {
 public:
  // content: the built run folder (build/game/).
  explicit DemoMatch(const std::string& content);
  ~DemoMatch();
  DemoMatch(const DemoMatch&) = delete;
  DemoMatch& operator=(const DemoMatch&) = delete;

  // False when the content is not built; the test should skip.
  bool ready() const { return ready_; }
  // The list index of "brakka", "liora", "brakka.zip" or "liora.zip".
  int Char(const std::string& name) const;
  // Side 1 or 2's team: one entry per element, each with the listed
  // characters as its members (two make a simul entry); the first entry is
  // the one now fighting.
  void Team(int side, const std::vector<std::vector<std::string>>& entries);
  // Adds a character of another folder (absolute, or relative to the copy)
  // to the list under the name given; its list index.
  int Add(const std::string& name, const std::string& folder, const std::string& defFile);
  // The warnings ring's lines, oldest first, joined with '\n'.
  std::string Warnings() const { return game_.Warnings(); }
  // Loads the stage; 1 ok.
  int StageLoad();
  // Replaces the first match of from in a file of the copy (a path from
  // the copy's root); false when from is not there.
  bool Edit(const std::string& file, const std::string& from, const std::string& to) const;
  std::string Path(const std::string& file) const { return game_.dir() / file; }

 private:
  GameFixture game_;
  std::filesystem::path before_;
  bool ready_ = false;
  std::vector<std::string> names_;
};
