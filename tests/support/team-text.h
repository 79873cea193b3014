// A team record as one line of text, so that a test's expectation and
// failure message show every entry and member at once.
#pragma once
#include <string>

#include "game/game-state.h"

inline std::string TeamText(const TeamRecord& t) {
  std::string out = "entries " + std::to_string(t.entryCount) + " total " + std::to_string(t.memberTotal);
  for (int e = 0; e < t.entryCount && e < kTeamEntryMax; ++e) {
    const TeamEntry& en = t.entries[e];
    out += " [mode " + std::to_string(en.mode) + " word " + std::to_string(en.partnerMode);
    for (int m = 0; m < en.memberCount && m < kEntryMemberMax; ++m) {
      const TeamMember& mm = en.members[m];
      out += " {p" + std::to_string(mm.playerNo) + " c" + std::to_string(mm.charIndex) + " pal" +
             std::to_string(mm.palNo) + " key" + std::to_string(mm.sideIndex) + (mm.cpu ? " cpu" : "") + "}";
    }
    out += "]";
  }
  return out;
}
