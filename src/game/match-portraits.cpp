// The small portraits of the turns teams' entries: one sprite from each
// entry's first member's sprite file, the one the fight screen's teammate
// face names. Characters in folders and in zip files are both read.
#include <memory>
#include <string>

#include "game/game-state.h"
#include "game/init.h"
#include "game/match.h"
#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "lib/vfile.h"

namespace {

struct TxtCloser {
  void operator()(TxtFile* txt) const { TxtParseClose(txt); }
};
struct VFileCloser {
  void operator()(VFile* file) const { VFileClose(file); }
};
using TxtPtr = std::unique_ptr<TxtFile, TxtCloser>;
using VFilePtr = std::unique_ptr<VFile, VFileCloser>;

// The definition's [Files] sprite name, empty when there is none.
std::string SpriteName(TxtFile* def) {
  // Callers pass null when the definition could not be opened, and that gives an empty name. The
  // group search comes first because TxtParseGetValue is given no group name of its own.
  if (!def || TxtParseGroupFind(def, "Files") < 0) return "";
  const char* name = TxtParseGetValue(def, "sprite");
  return name ? name : "";
}

SprArchive* OneSprite(const CharEntry& entry, const int32_t* request) {
  // In this branch entry.folder is the path of the zip itself, and entry.defFile names a member
  // inside it.
  if (UtilFileType(entry.folder) == 9) {
    if (!FileExists(entry.folder)) return nullptr;
    VFilePtr zip(VFileZipOpen(entry.folder, entry.defFile));
    if (!zip) return nullptr;
    TxtPtr def(zip->begin ? TxtParseReadVFile(zip.get(), kTxtReadOnly) : nullptr);
    const std::string sprite = SpriteName(def.get());
    // The same VFile serves twice: once the definition has been parsed, it is switched to the
    // sprite member and read from there.
    if (sprite.empty() || !VFileZipMemberOpen(zip.get(), sprite.c_str())) return nullptr;
    return SprReadStreamSubset(zip.get(), request);
  }
  const std::string folder = entry.folder;
  // The parts are joined without a separator, so entry.folder has to end with one.
  const std::string defPath = folder + entry.defFile;
  TxtPtr def(FileExists(defPath.c_str()) ? TxtParseOpen(defPath.c_str()) : nullptr);
  const std::string sprite = SpriteName(def.get());
  if (sprite.empty()) return nullptr;
  const std::string path = folder + sprite;
  if (!FileExists(path.c_str())) return nullptr;
  // Buffering is off for this one read only; afterwards it returns to the game's own setting, so
  // no return may come between the two calls.
  SprReadSetBuffered(0);
  SprArchive* archive = SprReadFileSubset(path.c_str(), request);
  SprReadSetBuffered(gGame->bufferedRead);
  return archive;
}

// The portrait of a list entry, or null when it has none.
SprArchive* PortraitRead(int32_t charIndex, int32_t group, int32_t image) {
  if (charIndex < 0 || charIndex >= gGame->charCount || !gGame->charList) return nullptr;
  const int32_t request[] = {group, image, -1, -1};
  SprArchive* archive = OneSprite(gGame->charList[charIndex], request);
  // An archive without sprites is freed here, so callers have only null to check for.
  if (archive && SprArchiveSpriteCount(archive) == 0) {
    SprArchiveFree(archive);
    archive = nullptr;
  }
  return archive;
}

}  // namespace

int MatchPortraitsLoad() {
  GameState& g = *gGame;
  for (int32_t s = 0; s < 2; ++s) {
    const TeamRecord& team = g.team[s];
    // The opponent is the other index: survivalSide 1 gives s == 1, and survivalSide 2 gives s ==
    // 0.
    const bool survivalOpponent = (g.survivalSide == 1 || g.survivalSide == 2) && s == 2 - g.survivalSide;
    if (team.entryCount < 2 || survivalOpponent) continue;
    int32_t group = 0, image = 0;
    if (!ScreenElemSpriteGet(&g.fight.turnsTeammate[s].face, &group, &image)) continue;
    for (int32_t e = 0; e < UtilMin(team.entryCount, kTeamEntryMax); ++e) {
      // A slot still filled would lose its archive when overwritten, so MatchPortraitsFree has to
      // run before a second load.
      UTIL_ASSERT(!g.portraits[s][e]);
      const TeamEntry& entry = team.entries[e];
      if (entry.memberCount >= 1) g.portraits[s][e] = PortraitRead(entry.members[0].charIndex, group, image);
    }
  }
  return 1;
}

void MatchPortraitsFree() {
  for (auto& side : gGame->portraits) {
    for (SprArchive*& portrait : side) {
      SprArchiveFree(portrait);
      // Clearing the slot keeps a freed archive from being used again and meets the empty-slot
      // check of the next load.
      portrait = nullptr;
    }
  }
}
