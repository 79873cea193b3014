/*
 * Sets up a temporary run folder and a fresh game state, writes characters, stages and select
 * files into the folder, and has the engine's own readers load them. The text functions then turn
 * the resulting global tables into single lines for comparison. The working folder, the log folder
 * and the game state are process-wide, so two fixtures must not overlap.
 */
#include "support/roster-fixture.h"

#include <sstream>

#include "game/charsel.h"
#include "game/common.h"
#include "game/config.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "lib/log.h"
#include "lib/spr-lib.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "support/game-fixture.h"

RosterFixture::RosterFixture() : before_(std::filesystem::current_path()) {
  LogReset();
  LogFolderSet(dir_.path().c_str());
  std::filesystem::current_path(dir_.path());
  GameVarsFree();
  GameStateCreate();
  TestAllegroInit();
  GameVarsInit();
  OptionsDefaults();
  CharListCreate();
  gGame->charCacheLimit = 2;
  ErrGameTextSet("");
  UtilErrorTextSet("");
}

// The cells and lists are reached through the game state, so they are freed before it. The working
// folder moves back before dir_ is destroyed, which happens after this body.
RosterFixture::~RosterFixture() {
  CharCacheFlush();
  SelectCellsFree();
  StageListFree();
  CharListFree();
  GameVarsFree();
  LogReset();
  LogFolderSet(nullptr);
  std::filesystem::current_path(before_);
}

void RosterFixture::AddFolderChar(const std::string& name, CharSpec spec) {
  spec.base = name;
  CharFilesMake(spec).WriteFolder(dir_ / ("chars/" + name));
}

void RosterFixture::AddZipChar(const std::string& zipName, CharSpec spec) {
  // Cuts the last four characters, so the name must end in an extension of that length: "abc.zip"
  // gives the base "abc".
  spec.base = zipName.substr(0, zipName.size() - 4);
  std::filesystem::create_directories(dir_ / "chars");
  CharFilesMake(spec).WriteZip(dir_ / ("chars/" + zipName));
}

void RosterFixture::AddStage(const std::string& path, const std::string& nameLine) {
  dir_.Write(path, "[Info]\n" + nameLine + "\n\n[Camera]\nstartx = 0\n");
}

// The numbers go through a written file because the reader takes an open parser, already placed at
// its group.
int RosterFixture::Grid(int rows, int columns) {
  const std::string text = "[Select Info]\nrows = " + std::to_string(rows) + "\ncolumns = " + std::to_string(columns) +
                           "\n";
  const std::string path = dir_.Write("data/grid.def", text);
  TxtFile* txt = TxtParseOpen(path.c_str());
  TxtParseGroupFind(txt, "Select Info");
  const int ok = SelectInfoRead(txt);
  TxtParseClose(txt);
  return ok;
}

int RosterFixture::Load(const std::string& selectText) {
  dir_.Write("data/select.def", selectText);
  if (!SelectDefOpen("data/select.def")) return 0;
  return SelectDefLoad();
}

std::string RosterFixture::LogText() const { return dir_.Read("taroxw.log"); }

// Cells are written in index order with a space between them. Indices 0, -1 and -2 give
// "0:Name@folder|file.def . ?", with a sprite count added to the first when it has portraits.
// Without a cell array the text is empty.
std::string RosterCellsText() {
  const SelectConfig& s = gGame->select;
  std::ostringstream out;
  for (int i = 0; s.cells && i < s.rows * s.columns; ++i) {
    const SelectCell& c = s.cells[i];
    if (i) out << ' ';
    if (c.charIndex == -1) {
      out << '.';
    } else if (c.charIndex == -2) {
      out << '?';
    } else {
      out << c.charIndex << ':' << c.displayName << '@' << c.folder << '|' << c.defFile;
      if (c.portraits) out << " P" << SprArchiveSpriteCount(c.portraits);
    }
  }
  return out.str();
}

std::string RosterListText() {
  std::ostringstream out;
  for (int i = 0; i < gGame->charCount; ++i) {
    const CharEntry& e = gGame->charList[i];
    if (i) out << " | ";
    out << e.folder << ' ' << e.defFile << " grid=" << e.gridPos << " order=" << e.order << " stage=" << e.stagePath
        << " inc=" << e.includeStage;
    if (e.musicPath[0]) out << " music=" << e.musicPath;
  }
  return out.str();
}

std::string RosterStagesText() {
  std::ostringstream out;
  for (int i = 0; i < gGame->stageCount; ++i) {
    const StageEntry& e = gGame->stageList[i];
    if (i) out << " | ";
    out << e.path << " \"" << e.name << "\" inc=" << e.includeStage;
  }
  return out.str();
}

// Tables of 6,1 and 4,2 would read "6,1 / 4,2".
std::string RosterOptionsText() {
  std::ostringstream out;
  for (int i = 0; i < kArcadeClassCount; ++i) out << (i ? "," : "") << gGame->arcadeMaxMatches[i];
  out << " /";
  for (int i = 0; i < kArcadeClassCount; ++i) out << (i ? "," : " ") << gGame->teamMaxMatches[i];
  return out.str();
}
