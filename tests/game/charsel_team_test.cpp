// Palette reservation with its holder counts, the arcade order with the
// computer teams taken from it, and the random opponents of survival play.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include "game/charsel.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/precache.h"
#include "lib/util.h"
#include "support/roster-fixture.h"

namespace {

// A character list without files: classes, defined palettes, defaults.
void Roster(const std::vector<int>& classes, int32_t palDefined = 0x3f) {
  gGame->charCount = 0;
  for (int c : classes) {
    CharEntry& e = gGame->charList[gGame->charCount];
    e = CharEntry{};
    e.order = c;
    e.palDefined = e.palFree = palDefined;
    e.palDefaults[0] = 1;
    StrCopy(e.defFile, sizeof e.defFile, ("c" + std::to_string(gGame->charCount) + ".def").c_str());
    ++gGame->charCount;
  }
}

std::string Holders(int32_t c) {
  std::ostringstream out;
  for (int n = 0; n < kCharPalMax; ++n) out << gGame->charList[c].palHolders[n];
  return out.str();
}

// ---- Palettes ----

struct PalRow {
  const char* what;
  int32_t defined;
  std::vector<int32_t> held;
  int32_t request;
  int32_t taken;
};

TEST(PalReserve, PaletteAndHolderCounts) {
  std::vector<PalRow> rows = {
      {"7 on a six-palette character takes 1", 0x3f, {}, 7, 1},
      {"6 not free, 0 free", 0xfff, {6}, 6, 0},
      {"a held request searches on from it", 0x3f, {1}, 7, 2},
      {"the search wraps round 0-5", 0x3f, {4, 5}, 4, 0},
      {"everything held gives a shared 0", 0x3f, {0, 1, 2, 3, 4, 5}, 3, 0},
      {"one palette, held", 0x1, {0}, 0, 0},
      {"no palettes defined", 0x0, {}, 5, 0},
      {"request -1 asks for 0", 0xfff, {}, -1, 0},
      {"request 12 asks for 0", 0xfff, {}, 12, 0},
      {"request -1 with 0 held", 0xfff, {0}, -1, 1},
      {"request 11 itself", 0xfff, {}, 11, 11},
  };
  // The second search tries each of 6-11 from every n, so a palette k of
  // 6-11 is found whatever was asked for.
  for (int32_t k = 6; k < 12; ++k) {
    for (int32_t n = 0; n < 12; ++n) {
      std::vector<int32_t> held = {0, 1, 2, 3, 4, 5};
      for (int32_t h = 6; h < 12; ++h) {
        if (h != k) held.push_back(h);
      }
      rows.push_back({"only one of 6-11 free", 0xfff, held, n, k});
    }
  }
  RosterFixture f;
  for (const PalRow& row : rows) {
    SCOPED_TRACE(std::string(row.what) + ", request " + std::to_string(row.request) + ", defined " +
                 std::to_string(row.defined));
    Roster({0}, row.defined);
    for (int32_t h : row.held) ++gGame->charList[0].palHolders[h];
    int32_t expectFree = row.defined;
    for (int32_t h : row.held) expectFree &= ~(1 << h);
    gGame->charList[0].palFree = expectFree;
    std::array<int32_t, kCharPalMax> holders{};
    for (int32_t h : row.held) ++holders[static_cast<size_t>(h)];
    EXPECT_EQ(CharReservePal(row.request, 0), row.taken);
    ++holders[static_cast<size_t>(row.taken)];
    for (int n = 0; n < kCharPalMax; ++n) EXPECT_EQ(gGame->charList[0].palHolders[n], holders[size_t(n)]) << n;
    EXPECT_EQ(gGame->charList[0].palFree, expectFree & ~(1 << row.taken));
    // Releasing it takes back exactly one holder.
    CharReleasePal(row.taken, 0);
    EXPECT_EQ(gGame->charList[0].palFree, expectFree);
  }
}

TEST(PalReserve, ReleaseOutsideThePalettesIsIgnored) {
  RosterFixture f;
  Roster({0});
  EXPECT_EQ(CharReservePal(2, 0), 2);
  CharReleasePal(-1, 0);
  CharReleasePal(12, 0);
  CharReleasePal(2, -1);
  CharReleasePal(2, 5);
  EXPECT_EQ(Holders(0), "001000000000");
  EXPECT_EQ(gGame->charList[0].palFree, 0x3b);
  CharPalsReset();
  EXPECT_EQ(Holders(0), "000000000000");
  EXPECT_EQ(gGame->charList[0].palFree, 0x3f);
}

// One character and two turns teams of four: eight holders on six
// palettes, so palette 0 is held three times. Every order of releasing
// them ends with every palette free and never a fatal exit.
TEST(PalReserve, OneCharacterRosterWithTurnsTeamsInEveryOrder) {
  RosterFixture f;
  Roster({0}, 0x3f);
  std::vector<int32_t> order(8);
  std::iota(order.begin(), order.end(), 0);
  int orders = 0;
  do {
    std::vector<int32_t> pals;
    for (int m = 0; m < 8; ++m) pals.push_back(CharReservePal(0, 0));
    ASSERT_EQ(pals, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 0, 0}));
    ASSERT_EQ(Holders(0), "311111000000");
    for (size_t i = 0; i < order.size(); ++i) {
      CharReleasePal(pals[size_t(order[i])], 0);
      // A member that leaves and comes back takes a palette no one holds
      // when there is one.
      if (i == 3) {
        const int32_t again = CharReservePal(0, 0);
        if (gGame->charList[0].palFree) {
          ASSERT_EQ(gGame->charList[0].palHolders[again], 1);
        }
        CharReleasePal(again, 0);
      }
    }
    ASSERT_EQ(Holders(0), "000000000000");
    ASSERT_EQ(gGame->charList[0].palFree, 0x3f);
    ++orders;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(orders, 40320);
}

using PalReserveDeathTest = testing::Test;

// The consistency checks test the counts: a release with no holder, and a
// free mask that disagrees with them, still end the program.
TEST(PalReserveDeathTest, ChecksOnTheCounts) {
  EXPECT_EXIT(
      {
        RosterFixture f;
        Roster({0}, 0x1f);
        CharReleasePal(3, 0);
      },
      testing::ExitedWithCode(1), "stopusing 0:c0.def 3 1F 1F");
  EXPECT_EXIT(
      {
        RosterFixture f;
        Roster({0}, 0x3);
        gGame->charList[0].palFree = 0x7;
        CharReservePal(0, 0);
      },
      testing::ExitedWithCode(1), "CharReservePal c0.def 3 7");
}

// ---- Arcade order and computer teams ----

enum class Shape { kSingle, kSimul, kTurns4 };

// The computer side's team (side 2, human side 1), members without a
// character.
void ComputerTeam(Shape shape) {
  gGame->humanSide = 1;
  TeamRecord& team = gGame->team[1];
  team = TeamRecord{};
  if (shape == Shape::kTurns4) {
    team.entryCount = 4;
    for (int e = 0; e < 4; ++e) TeamMemberAdd(&team, 2, e);
  } else {
    team.entryCount = 1;
    TeamMemberAdd(&team, 2, 0);
    if (shape == Shape::kSimul) {
      TeamMemberAdd(&team, 2, 0);
      team.entries[0].mode = 1;
    }
  }
}

std::string Ints(const int32_t* v, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += (i ? "," : "") + std::to_string(v[i]);
  return out;
}

std::string TeamText(const TeamRecord& team) {
  std::string out;
  for (int e = 0; e < team.entryCount; ++e) {
    for (int m = 0; m < team.entries[e].memberCount; ++m) {
      const TeamMember& mb = team.entries[e].members[m];
      out += (out.empty() ? "" : " ") + std::to_string(mb.charIndex) + "/" + std::to_string(mb.palNo) +
             (mb.cpu ? "c" : "h");
    }
  }
  return out;
}

std::string Get(int which) {
  std::array<int32_t, kArcadeTeamMax> out{};
  const int32_t n = ArcadeNextTeamGet(out, which);
  return Ints(out.data(), n);
}

// The classes the order holds, in order, each as many times as it occurs.
void OrderContractHolds(int32_t a, const int32_t* table) {
  const int32_t count = gGame->arcadeOrderCount;
  ASSERT_EQ(gGame->arcadeOrder[count], -1);
  ASSERT_LT(count, gGame->charCapacity + kArcadeOrderSpare);
  std::map<int32_t, int32_t> byClass, inRoster;
  for (int32_t c = 0; c < gGame->charCount; ++c) ++inRoster[gGame->charList[c].order];
  int32_t lastClass = 0;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t cls = gGame->charList[gGame->arcadeOrder[i]].order;
    EXPECT_GE(cls, lastClass) << "classes ascend; class -1 never appears";
    lastClass = cls;
    ++byClass[cls];
  }
  if (count + 1 == gGame->charCapacity + kArcadeOrderSpare) return;  // the room ran out
  for (int32_t l = 0; l < kArcadeClassCount; ++l) {
    const int64_t taken = std::min<int64_t>(inRoster[l], int64_t{a} * table[l]);
    const int64_t want = taken <= 0 ? 0 : (taken + a - 1) / a * a;
    EXPECT_EQ(byClass[l], want) << "class " << l;
  }
}

struct ArcadeRow {
  const char* what;
  std::vector<int> classes;
  Shape shape;
  std::vector<int32_t> arcadeTable, teamTable;
  uint32_t seed;
  std::string order;  // the first twelve places, then the count
  int32_t size;
  // ArcadeNextTeamFill's result and the members it sets (character/palette,
  // c for a computer member), then the same for the team after it.
  int32_t last;
  std::string filled, refilled;
  std::string next, afterNext;  // ArcadeNextTeamGet 0 and 1
};

std::vector<int32_t> Table(std::vector<int32_t> v) {
  v.resize(kArcadeClassCount, 0);
  return v;
}

// Every palette held belongs to a member with a character.
void HoldersMatchMembers(const TeamRecord& team) {
  int32_t members = 0, holders = 0;
  for (int e = 0; e < team.entryCount; ++e) {
    for (int m = 0; m < team.entries[e].memberCount; ++m) members += team.entries[e].members[m].charIndex >= 0;
  }
  for (int32_t c = 0; c < gGame->charCount; ++c) {
    for (int n = 0; n < kCharPalMax; ++n) holders += gGame->charList[c].palHolders[n];
  }
  EXPECT_EQ(holders, members);
}

TEST(ArcadeOrder, OrderAndComputerTeams) {
  std::vector<int> full;  // 255 characters: classes 0-8 with 25 each, class 9 with 30
  for (int c = 0; c < 255; ++c) full.push_back(c < 225 ? c / 25 : 9);
  const std::vector<ArcadeRow> rows = {
      {"2,1 in single play (the team table is not used)", {0, 0, 0, 1, 1, 2}, Shape::kSingle, {2, 1}, {9, 9, 9}, 7,
       "0,2,4,-1", 1, 0, "0/0c", "2/0c", "0", "2"},
      {"two members per match, a class of three (the arcade table is not used)", {0, 0, 0}, Shape::kSimul, {9}, {2},
       3, "2,0,1,1,-1", 2, 0, "2/0c 0/0c", "1/0c 1/1c", "2,0", "1,1"},
      {"class -1 is never taken", {-1, 0, -1, 0, -1}, Shape::kSingle, {5}, {}, 11, "3,1,-1", 1, 3, "3/0c", "1/0c",
       "3", "1"},
      {"an empty roster", {}, Shape::kSingle, {5}, {}, 1, "-1", 0, -1, "-1/0h", "-1/0h", "", ""},
      // 255 places and 29 repeats: the order fills its room exactly.
      {"a full order, four members per match", full, Shape::kTurns4, {}, Table(std::vector<int32_t>(10, 100)), 5,
       "1,6,15,24,2,17,5,22,8,0,3,21,... (284)", 4, 24, "1/0c 6/0c 15/0c 24/0c", "2/0c 17/0c 5/0c 22/0c",
       "1,6,15,24", "2,17,5,22"},
  };
  for (const ArcadeRow& row : rows) {
    SCOPED_TRACE(row.what);
    RosterFixture f;
    Roster(row.classes);
    ComputerTeam(row.shape);
    const std::vector<int32_t> arcade = Table(row.arcadeTable), team = Table(row.teamTable);
    std::copy(arcade.begin(), arcade.end(), gGame->arcadeMaxMatches);
    std::copy(team.begin(), team.end(), gGame->teamMaxMatches);
    UtilRandSeed(row.seed);
    ArcadeOrderBuild();
    const bool asTeam = row.shape != Shape::kSingle;
    OrderContractHolds(gGame->team[1].memberTotal, asTeam ? gGame->teamMaxMatches : gGame->arcadeMaxMatches);
    std::string order = Ints(gGame->arcadeOrder, std::min(gGame->arcadeOrderCount + 1, 12));
    if (gGame->arcadeOrderCount + 1 > 12) order += ",... (" + std::to_string(gGame->arcadeOrderCount) + ")";
    EXPECT_EQ(order, row.order);
    EXPECT_EQ(ArcadeNextTeamSize(), row.size);
    EXPECT_EQ(ArcadeRemaining(), gGame->arcadeOrderCount);
    EXPECT_EQ(Get(0), row.next);
    EXPECT_EQ(Get(1), row.afterNext);
    EXPECT_EQ(ArcadeNextTeamFill(), row.last);
    EXPECT_EQ(TeamText(gGame->team[1]), row.filled);
    HoldersMatchMembers(gGame->team[1]);
    gGame->arcadeOrderPos += row.size;
    ArcadeNextTeamFill();
    EXPECT_EQ(TeamText(gGame->team[1]), row.refilled);
    HoldersMatchMembers(gGame->team[1]);
  }
}

// More members per match than a team holds would repeat past the order's
// room: the order stops with its last place kept for the end.
TEST(ArcadeOrder, TheOrderKeepsRoomForItsEnd) {
  RosterFixture f;
  std::vector<int> classes;
  for (int c = 0; c < 255; ++c) classes.push_back(c % 10);
  Roster(classes);
  const std::vector<int32_t> table(10, 100);
  for (int32_t a : {8, 1000}) {
    UtilRandSeed(2);
    ArcadeOrderMake(a, table.data());
    EXPECT_EQ(gGame->arcadeOrderCount, gGame->charCapacity + kArcadeOrderSpare - 1) << a;
    EXPECT_EQ(gGame->arcadeOrder[gGame->arcadeOrderCount], -1);
  }
  // A table that asks for more than an int holds takes the whole class.
  const std::vector<int32_t> huge(10, 0x7fffffff);
  ArcadeOrderMake(4, huge.data());
  EXPECT_EQ(gGame->arcadeOrder[gGame->arcadeOrderCount], -1);
  ArcadeOrderMake(0, table.data());
  EXPECT_EQ(gGame->arcadeOrderCount, 0) << "no members, no matches";
}

TEST(ArcadeOrder, RandomColourPalettes) {
  RosterFixture f;
  Roster({0, 0});
  ComputerTeam(Shape::kSimul);
  gGame->teamMaxMatches[0] = 1;
  gGame->aiRandomColor = 1;
  UtilRandSeed(4);
  ArcadeOrderBuild();
  ArcadeNextTeamFill();
  for (int m = 0; m < 2; ++m) {
    const TeamMember& member = gGame->team[1].entries[0].members[m];
    EXPECT_EQ(gGame->charList[member.charIndex].palHolders[member.palNo], 1);
  }
  HoldersMatchMembers(gGame->team[1]);
}

using ArcadeOrderDeathTest = testing::Test;

TEST(ArcadeOrderDeathTest, NoHumanSideIsTheCallersFault) {
  EXPECT_EXIT(
      {
        RosterFixture f;
        Roster({0});
        gGame->humanSide = 0;
        ArcadeNextTeamFill();
      },
      testing::ExitedWithCode(1), "Programmer's fault");
}

// ---- Survival ----

std::string EntryText(const TeamEntry& e) {
  std::ostringstream out;
  out << "mode " << e.mode << "/" << e.partnerMode << ":";
  for (int m = 0; m < e.memberCount; ++m) {
    const TeamMember& mb = e.members[m];
    out << " p" << mb.playerNo << " s" << mb.sideIndex << " " << mb.charIndex << "/" << mb.palNo
        << (mb.cpu ? "c" : "h");
  }
  return out.str();
}

TEST(SurvivalTeam, FirstAndNextOpponents) {
  struct Row {
    int32_t b;
    std::string first, next;  // both entries after each call
  };
  const std::vector<Row> rows = {
      {1, "mode 0/0: p2 s1 3/0c | mode 0/0: p2 s1 1/0c", "mode 0/0: p2 s1 1/0c | mode 0/0: p2 s1 0/0c"},
      {2, "mode 1/2: p2 s1 3/0c p4 s1 1/0c | mode 1/2: p2 s1 0/0c p4 s1 3/1c",
       "mode 1/2: p2 s1 0/0c p4 s1 3/1c | mode 1/2: p2 s1 2/0c p4 s1 4/0c"},
  };
  for (const Row& row : rows) {
    const int32_t b = row.b;
    SCOPED_TRACE("b = " + std::to_string(b));
    RosterFixture f;
    Roster({0, 0, 0, 0, 0});
    TeamRecord& team = gGame->team[1];
    team.entries[0].memberCount = b;
    UtilRandSeed(9);
    SurvivalTeamNext(&team, 1, 1);
    EXPECT_EQ(team.entryCount, 2);
    EXPECT_EQ(team.memberTotal, 2 * b);
    EXPECT_EQ(team.currentEntryIndex, 0);
    const std::string first = EntryText(team.entries[0]), second = EntryText(team.entries[1]);
    EXPECT_EQ(first + " | " + second, row.first);
    HoldersMatchMembers(team);
    team.persist[1][0].intVars[3] = 77;
    team.persist[0][0].intVars[3] = 5;
    team.currentEntryIndex = 1;
    SurvivalTeamNext(&team, 1, 0);
    EXPECT_EQ(EntryText(team.entries[0]), second) << "the second entry moves up";
    EXPECT_EQ(team.persist[0][0].intVars[3], 77);
    EXPECT_EQ(team.persist[1][0].intVars[3], 0);
    EXPECT_EQ(team.currentEntryIndex, 0);
    EXPECT_EQ(EntryText(team.entries[0]) + " | " + EntryText(team.entries[1]), row.next);
    HoldersMatchMembers(team);
  }
}

TEST(SurvivalTeam, NoCharactersLeavesTheMembersWithout) {
  RosterFixture f;
  Roster({});
  TeamRecord& team = gGame->team[0];
  team.entries[0].memberCount = 2;
  SurvivalTeamNext(&team, 0, 1);
  EXPECT_EQ(EntryText(team.entries[0]), "mode 1/2: p1 s0 -1/-1c p3 s0 -1/-1c");
  EXPECT_EQ(team.memberTotal, 4);
  EXPECT_EQ(EntryText(team.entries[1]), "mode 1/2: p1 s0 -1/-1c p3 s0 -1/-1c");
}

}  // namespace

namespace {

// The select screen raises the cache limit to what the two teams need; a
// lower value never lowers it.
TEST(CharCacheLimit, RaisedNeverLowered) {
  RosterFixture f;
  gGame->charCacheLimit = 3;
  CharCacheLimitRaise(2);
  EXPECT_EQ(gGame->charCacheLimit, 3);
  CharCacheLimitRaise(8);
  EXPECT_EQ(gGame->charCacheLimit, 8);
}

// The character list's set-up turns pre-loading on or off as the
// configuration says, with an empty queue either way.
TEST(Precache, SetUpFollowsTheConfiguration) {
  RosterFixture f;
  for (int32_t flag : {1, 0}) {
    gGame->precacheEnabled = flag;
    ASSERT_EQ(CharListCreate(), 1);
    EXPECT_EQ(gGame->precache.enabled, flag);
    EXPECT_NE(gGame->precache.mutex, nullptr);
    EXPECT_EQ(gGame->precache.queue[0], -1);
    EXPECT_EQ(gGame->precache.workerState.load(), 0);
  }
}

}  // namespace
