// The match-result log: a text file the command line names, created empty
// at start-up; each write opens it for appending and closes it again, so
// the file holds every finished round even when the program is ended.
#include <cstdio>
#include <memory>

#include "game/game-state.h"
#include "game/match.h"
#include "game/p-update.h"
#include "lib/util.h"
#include "platform/path-resolve.h"

namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr LogOpen(const char* mode) {
  if (!gGame || !gGame->matchLogEnabled || !gGame->matchLogFile[0]) return nullptr;
  return FilePtr(PathOpen(gGame->matchLogFile, mode));
}

// "a, b" of the entry's members' display names, written as they are.
void EntryNamesWrite(FILE* out, const TeamEntry& entry) {
  const int32_t n = UtilMax(0, UtilMin(entry.memberCount, kEntryMemberMax));
  for (int32_t j = 0; j < n; ++j) {
    if (j > 0) std::fputs(", ", out);
    const int32_t c = entry.members[j].charIndex;
    if (c >= 0 && c < gGame->charCount && gGame->charList) std::fputs(gGame->charList[c].displayName, out);
  }
}

}  // namespace

void MatchLogCreate() { LogOpen("w"); }

void MatchLogHeader() {
  FilePtr out = LogOpen("a");
  if (!out) return;
  const GameState& g = *gGame;
  std::fprintf(out.get(), "[Match %i]\n", g.runMatchNo);
  std::fprintf(out.get(), "totalmatches = %i\n", g.matchCount);
  for (int32_t s = 0; s < 2; ++s) {
    const TeamRecord& team = g.team[s];
    for (int32_t e = 0; e < UtilMin(team.entryCount, kTeamEntryMax); ++e) {
      std::fprintf(out.get(), "team%i.%i = ", s + 1, e + 1);
      EntryNamesWrite(out.get(), team.entries[e]);
      std::fputs("\n", out.get());
    }
  }
  std::fprintf(out.get(), "stage = %s\n\n", g.nextStagePath);
}

void MatchLogRound() {
  FilePtr out = LogOpen("a");
  if (!out) return;
  const GameState& g = *gGame;
  std::fprintf(out.get(), "[Match %i Round %i]\n", g.runMatchNo, g.roundNo);
  std::fprintf(out.get(), "winningteam = %i\n", RoundWinnerGet());
  // Without a time limit the timer is -1: written the same way, as -1.00.
  const double perCount = UtilMax(1, g.fight.framesPerCount);
  const double left = g.roundTimer == -1 ? -1.0 : g.roundTimer / perCount;
  std::fprintf(out.get(), "timeleft = %.2f\n", left);
  for (int32_t i = 1; i <= 4; ++i) {
    const PlayerRec* p = g.slots[i];
    if (!p) continue;
    std::fprintf(out.get(), "p%i.name = %s\n", i, p->name);
    std::fprintf(out.get(), "p%i.life = %i\n", i, p->life);
    std::fprintf(out.get(), "p%i.power = %i\n", i, PlayerPowerGet(p));
  }
  std::fputs("\n", out.get());
}
