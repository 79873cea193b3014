// A run folder for roster tests: fixture characters as folders and zips
// under chars/, stage definitions, the working folder moved into it, and a
// game-state record with the character list and a select grid. Everything
// the select readers made is freed with the fixture.
#pragma once
#include <filesystem>
#include <string>

#include "char-write.h"
#include "support/temp-dir.h"

class RosterFixture {
 public:
  RosterFixture();
  ~RosterFixture();
  RosterFixture(const RosterFixture&) = delete;
  RosterFixture& operator=(const RosterFixture&) = delete;

  // chars/<name>/ holding a generated character whose files are <name>.*.
  void AddFolderChar(const std::string& name, CharSpec spec = {});
  // chars/<zipName> holding a generated character named after the zip.
  void AddZipChar(const std::string& zipName, CharSpec spec = {});
  // A stage definition whose [Info] holds nameLine (e.g. "name = \"One\"").
  void AddStage(const std::string& path, const std::string& nameLine);
  // A grid of rows x columns through the [Select Info] reader; its result.
  int Grid(int rows, int columns);
  // Writes the select definition and reads it; SelectDefOpen's result when
  // it fails, else SelectDefLoad's.
  int Load(const std::string& selectText);

  std::string LogText() const;
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  std::filesystem::path before_;
};

// The cells, the character list, the stage list and the [Options] tables,
// one line each, in a form the tables of tests compare whole.
std::string RosterCellsText();
std::string RosterListText();
std::string RosterStagesText();
std::string RosterOptionsText();
