// The character list and its palettes, the arcade order with the computer
// teams taken from it, and the random opponents of survival play.
#include "game/charsel.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "game/common.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/precache.h"
#include "lib/util.h"

namespace {

constexpr int32_t kPalMask = (1 << kCharPalMax) - 1;
constexpr int32_t kPalLowFive = 0x1f;

int32_t ArcadeOrderCapacity() { return gGame->charCapacity + kArcadeOrderSpare; }

CharEntry* CharAt(int32_t c) {
  if (!gGame || !gGame->charList || c < 0 || c >= gGame->charCount) return nullptr;
  return &gGame->charList[c];
}

// The defined palettes that no one holds.
int32_t PalFreeOf(const CharEntry& e) {
  int32_t free = e.palDefined & kPalMask;
  for (int32_t n = 0; n < kCharPalMax; ++n) {
    if (e.palHolders[n] > 0) free &= ~(1 << n);
  }
  return free;
}

bool PalIsFree(int32_t free, int32_t n) { return (free >> n) & 1; }

// The palette a computer member asks for: random with ai.randomcolor, else
// the character's first default (a missing or 0 default asks for -1, which
// the reservation turns into 0).
int32_t CpuPalRequest(int32_t c) {
  if (gGame->aiRandomColor) return UtilRand() % kCharPalMax;
  return gGame->charList[c].palDefaults[0] - 1;
}

// The computer side's team in arcade play; anything but a human side 1 or 2
// is a fault of the caller.
TeamRecord* ComputerTeam() {
  const int32_t side = 2 - gGame->humanSide;
  if (side != 0 && side != 1) ErrFatalF("Programmer's fault");
  return &gGame->team[side];
}

// The order's character at place p; places at or past the count read as
// the order's end.
int32_t OrderAt(int32_t p) {
  if (!gGame->arcadeOrder || p < 0 || p >= gGame->arcadeOrderCount) return -1;
  return gGame->arcadeOrder[p];
}

// Order places the team takes from place p.
int32_t TeamPlaces(const TeamRecord& team, int32_t p) {
  int32_t count = 0;
  for (int32_t e = 0; e < team.entryCount && e < kTeamEntryMax; ++e) {
    for (int32_t m = 0; m < team.entries[e].memberCount && m < kEntryMemberMax; ++m) {
      if (OrderAt(p + count) == -1) return count;
      ++count;
    }
  }
  return count;
}

int32_t ClassOf(int32_t c) { return gGame->charList[c].order; }

// Every character's index, shuffled by five passes of swaps with a random
// place, then sorted by class (a character keeps its shuffled place among
// its class).
std::vector<int32_t> ArcadeShuffled() {
  const int32_t n = gGame->charCount;
  std::vector<int32_t> work(size_t(n > 0 ? n : 0));
  std::iota(work.begin(), work.end(), 0);
  for (int pass = 0; n > 0 && pass < 5; ++pass) {
    for (int32_t i = 0; i < n; ++i) std::swap(work[size_t(i)], work[size_t(UtilRand() % n)]);
  }
  std::stable_sort(work.begin(), work.end(), [](int32_t a, int32_t b) { return ClassOf(a) < ClassOf(b); });
  return work;
}

void MemberPalRelease(TeamMember& member) {
  if (CharAt(member.charIndex)) CharReleasePal(member.palNo, member.charIndex);
}

}  // namespace

// ---- Character list ----

int CharListCreate() {
  PrecacheWait();  // a batch still loading reads the entries about to go
  CharListFree();
  gGame->charCapacity = kCharListCapacity;
  gGame->charList = static_cast<CharEntry*>(UtilCalloc(kCharListCapacity, sizeof(CharEntry)));
  gGame->arcadeOrder =
      static_cast<int32_t*>(UtilCalloc(static_cast<size_t>(ArcadeOrderCapacity()), sizeof(int32_t)));
  if (!gGame->charList || !gGame->arcadeOrder) {
    CharListFree();
    ErrGameTextSet("Out of memory");
    return 0;
  }
  gGame->arcadeOrder[0] = -1;
  return PrecacheInit(gGame->precacheEnabled);
}

void CharListFree() {
  if (!gGame) return;
  UtilFree(gGame->charList);
  UtilFree(gGame->arcadeOrder);
  gGame->charList = nullptr;
  gGame->arcadeOrder = nullptr;
  gGame->charCount = 0;
  gGame->arcadeOrderCount = 0;
  gGame->arcadeOrderPos = 0;
}

void StageListFree() {
  if (!gGame) return;
  UtilFree(gGame->stageList);
  gGame->stageList = nullptr;
  gGame->stageCount = 0;
}

// ---- Palettes ----

int32_t CharReservePal(int32_t n, int32_t c) {
  CharEntry* e = CharAt(c);
  UTIL_ASSERT(e);
  const int32_t defined = e->palDefined & kPalMask;
  if (e->palFree != PalFreeOf(*e)) ErrFatalF("CharReservePal %s %X %X", e->defFile, defined, e->palFree);
  const int32_t free = e->palFree;
  if (n < 0 || n >= kCharPalMax) n = 0;
  if (!PalIsFree(free, n) && n >= 6) n -= 6;
  int32_t taken = PalIsFree(free, n) ? n : -1;
  for (int32_t i = 1; taken < 0 && i < 6; ++i) {
    const int32_t k = (n + i) % 6;
    if (PalIsFree(free, k)) taken = k;
  }
  for (int32_t k = 6; taken < 0 && k < kCharPalMax; ++k) {
    if (PalIsFree(free, k)) taken = k;
  }
  // Everything held: palette 0 is shared, and counted like any other.
  if (taken < 0) taken = 0;
  ++e->palHolders[taken];
  e->palFree = PalFreeOf(*e);
  return taken;
}

void CharReleasePal(int32_t n, int32_t c) {
  CharEntry* e = CharAt(c);
  if (!e || n < 0 || n >= kCharPalMax) return;
  if (e->palHolders[n] == 0) {
    if ((e->palDefined & kPalLowFive) == kPalLowFive) {
      ErrFatalF("stopusing %i:%s %i %X %X", c, e->defFile, n, e->palDefined & kPalMask, e->palFree);
    }
    return;
  }
  --e->palHolders[n];
  e->palFree = PalFreeOf(*e);
}

void CharPalsReset() {
  if (!gGame || !gGame->charList) return;
  for (int32_t c = 0; c < gGame->charCount; ++c) {
    CharEntry& e = gGame->charList[c];
    std::fill(std::begin(e.palHolders), std::end(e.palHolders), 0);
    e.palFree = e.palDefined & kPalMask;
  }
}

// ---- Arcade order ----

void ArcadeOrderBuild() {
  if (gGame->humanSide != 1 && gGame->humanSide != 2) return;
  const TeamRecord& cpu = gGame->team[2 - gGame->humanSide];
  const bool asTeam = cpu.entries[0].mode != 0 || cpu.entryCount > 1;
  ArcadeOrderMake(cpu.memberTotal, asTeam ? gGame->teamMaxMatches : gGame->arcadeMaxMatches);
}

void ArcadeOrderMake(int32_t membersPerMatch, const int32_t* maxMatches) {
  int32_t* order = gGame->arcadeOrder;
  UTIL_ASSERT(order);
  // The last place is kept for the end mark.
  const int32_t room = ArcadeOrderCapacity() - 1;
  const std::vector<int32_t> work = ArcadeShuffled();
  const int32_t n = static_cast<int32_t>(work.size());
  const int64_t a = membersPerMatch;
  int32_t count = 0;
  int32_t j = 0;
  for (int32_t l = 0; l < kArcadeClassCount && j < n; ++l) {
    while (j < n && ClassOf(work[size_t(j)]) < l) ++j;
    const int32_t j0 = j;
    const int64_t want = a * maxMatches[l];
    int64_t taken = 0;
    while (j < n && ClassOf(work[size_t(j)]) == l && taken < want && count < room) {
      order[count++] = work[size_t(j++)];
      ++taken;
    }
    // A class too small for its last match repeats its own characters.
    while (taken > 0 && taken % a != 0 && count < room) {
      order[count++] = work[size_t(j0 + UtilRand() % (j - j0))];
      ++taken;
    }
  }
  order[count] = -1;
  gGame->arcadeOrderCount = count;
  gGame->arcadeOrderPos = 0;
  gGame->arcadeMatchesDone = 0;
}

int32_t ArcadeNextTeamFill() {
  TeamRecord* team = ComputerTeam();
  int32_t p = gGame->arcadeOrderPos;
  int32_t last = -1;
  for (int32_t e = 0; e < team->entryCount && e < kTeamEntryMax; ++e) {
    TeamEntry& entry = team->entries[e];
    for (int32_t m = 0; m < entry.memberCount && m < kEntryMemberMax; ++m) {
      const int32_t c = OrderAt(p);
      if (c == -1) continue;
      TeamMember& member = entry.members[m];
      MemberPalRelease(member);
      member.charIndex = c;
      member.palNo = CharReservePal(CpuPalRequest(c), c);
      member.cpu = 1;
      last = c;
      ++p;
    }
  }
  return last;
}

int32_t ArcadeNextTeamSize() { return TeamPlaces(*ComputerTeam(), gGame->arcadeOrderPos); }

int32_t ArcadeNextTeamGet(std::span<int32_t, kArcadeTeamMax> out, int32_t which) {
  const TeamRecord& team = *ComputerTeam();
  int32_t p = gGame->arcadeOrderPos;
  if (which == 1) p += TeamPlaces(team, p);
  if (p >= gGame->arcadeOrderCount) return 0;
  const int32_t count = std::min<int32_t>(TeamPlaces(team, p), kArcadeTeamMax);
  for (int32_t i = 0; i < count; ++i) out[static_cast<size_t>(i)] = gGame->arcadeOrder[p + i];
  return count;
}

int32_t ArcadeRemaining() { return gGame->arcadeOrderCount - gGame->arcadeOrderPos; }

// ---- Survival ----

void SurvivalTeamNext(TeamRecord* team, int32_t side, int32_t first) {
  const int32_t b = team->entries[0].memberCount;
  UTIL_ASSERT(b == 1 || b == 2);
  UTIL_ASSERT(side == 0 || side == 1);
  team->entryCount = 2;
  team->memberTotal = 2 * b;
  team->currentEntryIndex = 0;
  if (!first) {
    for (int32_t m = 0; m < b; ++m) MemberPalRelease(team->entries[0].members[m]);
    team->entries[0] = team->entries[1];
    for (int32_t m = 0; m < kEntryMemberMax; ++m) {
      team->persist[0][m] = team->persist[1][m];
      PlayerPersistClear(&team->persist[1][m]);
    }
  }
  for (int32_t e = first ? 0 : 1; e < 2; ++e) {
    TeamEntry& entry = team->entries[e];
    for (int32_t m = 0; m < kEntryMembersUsed; ++m) {
      entry.members[m].charIndex = -1;
      entry.members[m].palNo = -1;
    }
    entry.mode = b == 2 ? 1 : 0;
    entry.partnerMode = b == 2 ? 2 : 0;
    entry.memberCount = b;
    for (int32_t j = 0; j < b; ++j) {
      TeamMember& member = entry.members[j];
      member.sideIndex = side;
      member.playerNo = side + 1 + 2 * j;
      member.cpu = 1;
      // With no characters the members stay without one; the main loop
      // goes back to the title.
      if (gGame->charCount <= 0) continue;
      member.charIndex = UtilRand() % gGame->charCount;
      member.palNo = CharReservePal(CpuPalRequest(member.charIndex), member.charIndex);
    }
  }
}
