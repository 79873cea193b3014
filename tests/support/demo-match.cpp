/*
 * Makes a temporary copy of the built content the working folder and fills the global game record
 * from it, so that match code can use relative paths. The constructor copies, changes folder, then
 * adds the characters in a fixed order; names_ runs parallel to the character list, and team
 * set-up relies on that to turn names into indices. The destructor unloads and flushes while still
 * inside the copy, then returns to the former folder.
 */
#include "support/demo-match.h"

#include "game/game-state.h"
#include "game/match.h"
#include "game/p-make.h"
#include "game/stage.h"
#include "lib/util.h"
#include "platform/path-resolve.h"

namespace fs = std::filesystem;

namespace {

int NoKeyHeld(int32_t) { return 0; }

struct Listed {
  const char* name;
  const char* folder;
  const char* defFile;
  const char* displayName;
};
constexpr Listed kChars[] = {
    {"brakka", "chars/brakka/", "brakka.def", "Brakka"},
    {"liora", "chars/liora/", "liora.def", "Liora"},
    {"brakka.zip", "chars/brakka.zip", "brakka.def", "Brakka"},
    {"liora.zip", "chars/liora.zip", "liora.def", "Liora"},
};

}  // namespace

DemoMatch::DemoMatch(const std::string& content) : game_(8, 4), before_(fs::current_path()) {
  const fs::path from(content);
  // Without these two files the constructor stops before it changes the folder or the key handler,
  // and ready_ stays false. Once they are found, a missing character folder or zip makes fs::copy
  // throw instead.
  if (!fs::exists(from / "data/common.cns") || !fs::exists(from / "stages/terrace.def")) return;
  const fs::path to(game_.dir().path());
  fs::create_directories(to / "chars");
  fs::create_directories(to / "data");
  fs::copy(from / "stages", to / "stages", fs::copy_options::recursive);
  fs::copy_file(from / "data/common.cns", to / "data/common.cns");
  // The fight definition with everything it names, for the tests that load it.
  for (const char* file : {"fight.def", "fight.sff", "fight.snd", "fightfx.air", "fightfx.sff", "common.snd"}) {
    if (fs::exists(from / "data" / file)) fs::copy_file(from / "data" / file, to / "data" / file);
  }
  if (fs::exists(from / "font")) fs::copy(from / "font", to / "font", fs::copy_options::recursive);
  for (const Listed& c : kChars) {
    fs::copy(from / "chars" / c.name, to / "chars" / c.name, fs::copy_options::recursive);
  }
  // Learning files are what earlier runs of the program learned, not demo
  // content: the copy's computer players start unlearned.
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(to / "chars")) {
    if (e.is_regular_file() && e.path().extension() == ".aib") fs::remove(e.path());
  }
  fs::current_path(to);
  // Paths resolved before the change of folder must not be reused for the copy.
  PathResolveCacheClear();
  for (const Listed& c : kChars) {
    const int index = game_.AddChar(c.folder, c.defFile);
    StrCopy(gGame->charList[index].displayName, kCharNameSize, c.displayName);
    names_.push_back(c.name);
  }
  StrCopy(gGame->nextStagePath, sizeof gGame->nextStagePath, "stages/terrace.def");
  // As start-up leaves them without command-line overrides.
  for (int i = 0; i < 4; ++i) gGame->cmdAi[i] = gGame->cmdColor[i] = gGame->cmdLife[i] = gGame->cmdPower[i] = -1;
  PlayerKeyHeldSet(NoKeyHeld);
  ready_ = true;
}

DemoMatch::~DemoMatch() {
  if (gGame) {
    MatchPortraitsFree();
    ::StageUnload();
    // Flushed here, inside the copy: a learning file saved on the way out
    // lands beside the copied characters.
    CharCacheFlush();
  }
  PlayerKeyHeldSet(nullptr);
  // game_, which holds the temporary folder, is destroyed after this body, so the process has left
  // the folder by then.
  fs::current_path(before_);
  PathResolveCacheClear();
}

int DemoMatch::Char(const std::string& name) const {
  for (size_t i = 0; i < names_.size(); ++i) {
    if (names_[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// Team(1, {{"brakka", "liora"}, {"brakka"}}) fills team[0] with two entries: the first gets
// charIndex 0 and 1 and both its mode fields set to 1, the second gets charIndex 0 and keeps its
// modes. A name not in the list gives charIndex -1. The first entry is copied out last, so the
// copy carries its modes.
void DemoMatch::Team(int side, const std::vector<std::vector<std::string>>& entries) {
  TeamRecord& team = gGame->team[side - 1];
  team = TeamRecord{};
  team.entryCount = static_cast<int32_t>(entries.size());
  for (size_t e = 0; e < entries.size(); ++e) {
    for (const std::string& name : entries[e]) {
      TeamMemberAdd(&team, side, static_cast<int32_t>(e))->charIndex = Char(name);
    }
    if (entries[e].size() >= 2) team.entries[e].mode = team.entries[e].partnerMode = 1;
  }
  gGame->currentEntry[side - 1] = team.entries[0];
}

int DemoMatch::Add(const std::string& name, const std::string& folder, const std::string& defFile) {
  const int index = game_.AddChar(folder, defFile);
  StrCopy(gGame->charList[index].displayName, kCharNameSize, name.c_str());
  names_.push_back(name);
  return index;
}

// The leading :: reaches the game's function; without it this method would call itself.
int DemoMatch::StageLoad() { return ::StageLoad(); }

bool DemoMatch::Edit(const std::string& file, const std::string& from, const std::string& to) const {
  std::string text = game_.dir().Read(file);
  const size_t at = text.find(from);
  // Nothing has been written at this point, so false means the file is unchanged.
  if (at == std::string::npos) return false;
  text.replace(at, from.size(), to);
  game_.dir().Write(file, text);
  return true;
}
