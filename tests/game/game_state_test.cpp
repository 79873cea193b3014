/*
 * Checks the life of the global game record gGame: GameStateCreate makes it zeroed, start-up code
 * fills in settings, GameVarsInit derives folders, slot counts and drawing resources from them,
 * and GameVarsFree releases it all. When GameVarsInit fails, the record stays so that its error
 * text can be read, but the resources are gone. The start folder is taken from the process's
 * working directory, so several tests change into temporary folders first. The last tests cover
 * version comparison and the filling of team records.
 */
#include "game/game-state.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>
#include <vector>

#include "game/common.h"
#include "lib/array.h"
#include "lib/draw-queue.h"
#include "lib/pal-lib.h"
#include "lib/vbuf.h"
#include "support/game-fixture.h"
#include "support/gfx-fixture.h"
#include "support/temp-dir.h"

namespace {

// The record and the working directory both belong to the whole process, so each test starts
// without a record and returns to the folder it came from.
class GameStateTest : public testing::Test {
 protected:
  void SetUp() override {
    GameVarsFree();
    TestAllegroInit();
    // With a null buffer getcwd allocates the string itself, so it has to be released with free.
    char* cwd = getcwd(nullptr, 0);
    savedCwd_ = cwd ? cwd : "/";
    std::free(cwd);
  }
  void TearDown() override {
    GameVarsFree();
    // The temporary folder a test moved into is already gone by now, as the test's locals are
    // destroyed before TearDown runs.
    EXPECT_EQ(chdir(savedCwd_.c_str()), 0);
  }

 private:
  std::string savedCwd_;
};

// Start-up code relies on zero meaning "not set" in a new record. Pointers, texts, counters and
// nested arrays are sampled, and the loops go through every team, entry, member and slot.
TEST_F(GameStateTest, AFreshRecordIsZeroWhereNoInitialiserNamesAValue) {
  ASSERT_EQ(GameStateCreate(), 1);
  const GameState& g = *gGame;
  EXPECT_EQ(g.menuChoice, 0);
  EXPECT_EQ(g.gameType, 0);
  EXPECT_EQ(g.stage.music.kind, 0);
  EXPECT_EQ(g.nextStagePath[0], '\0');
  EXPECT_EQ(g.startDir[0], '\0');
  EXPECT_EQ(g.windowActive.load(), 0);
  EXPECT_EQ(g.charList, nullptr);
  EXPECT_EQ(g.clipboard, nullptr);
  EXPECT_EQ(g.errorText[0], '\0');
  for (const TeamRecord& t : g.team) {
    EXPECT_EQ(t.entryCount, 0);
    EXPECT_EQ(t.memberTotal, 0);
    for (const TeamEntry& e : t.entries) {
      EXPECT_EQ(e.memberCount, 0);
      for (const TeamMember& m : e.members) EXPECT_EQ(m.charIndex, 0);
    }
    for (const auto& entry : t.persist) {
      for (const PersistVarStore& store : entry) {
        for (int32_t v : store.intVars) EXPECT_EQ(v, 0);
      }
    }
  }
  for (int32_t wins : g.roundsWon) EXPECT_EQ(wins, 0);
  for (const PlayerRec* slot : g.slots) EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(g.precache.queue[0], 0);
  EXPECT_EQ(g.options.Difficulty, 0);
  EXPECT_EQ(g.userKeys[0].key[1], 0);
  EXPECT_EQ(g.matchInputRing.items, nullptr);
}

TEST_F(GameStateTest, TheRecordsHaveTheirSizes) {
  // A local record is enough here, since only its array bounds and sizes are used.
  GameState g{};
  EXPECT_EQ(std::size(g.slots), 65u);
  EXPECT_EQ(std::size(g.roundsWon), 3u);  // indexed by side 1 and 2
  EXPECT_EQ(std::size(g.team[0].entries), 4u);
  EXPECT_EQ(std::size(g.team[0].entries[0].members), 4u);
  // Written as a number of int32_t fields, so an added field or padding shows up at once.
  EXPECT_EQ(sizeof(TeamEntry), 23 * sizeof(int32_t));
  EXPECT_EQ(sizeof(TeamMember), 5 * sizeof(int32_t));
  EXPECT_EQ(sizeof g.errorText, 1024u);
  EXPECT_EQ(std::size(g.precache.queue), 5u);
}

TEST_F(GameStateTest, TheErrorChainStopsAtItsLastCharacter) {
  ASSERT_EQ(GameStateCreate(), 1);
  ErrGameTextSet("Can't load stage.");
  std::string path(511, 'p');
  // Each append adds 15 + 511 = 526 characters to the first 17, so the second one already passes
  // the 1023 that fit. The remaining calls must cope with a full buffer.
  for (int i = 0; i < 4; ++i) ErrGameTextAppendF("\nError reading %s", path.c_str());
  // The getter returns the record's own buffer, not a copy, so the pointer is good only while the
  // record exists.
  EXPECT_EQ(ErrGameText(), gGame->errorText);
  EXPECT_EQ(std::strlen(gGame->errorText), 1023u);
  EXPECT_EQ(std::string(gGame->errorText).rfind("Can't load stage.\nError reading ppp", 0), 0u);
}

// The display switch callbacks write it on another thread.
static_assert(std::is_same_v<decltype(GameState::windowActive), std::atomic<int32_t>>);

TEST_F(GameStateTest, GameVarsInitSetsTheStartFolderVersionAndDefaults) {
  TempDir dir;
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ASSERT_EQ(GameStateCreate(), 1);
  // Settings must be in the record before GameVarsInit, which reads them: helperMax becomes
  // helperSlotCount, and 56 + 4 players gives the 60 of playerSlotCount.
  gGame->helperMax = 56;
  gGame->videoVretrace = 1;
  ASSERT_EQ(GameVarsInit(), 1) << ErrGameText();
  const GameState& g = *gGame;
  // Asked from the system instead of taken from dir.path(), because a temporary path may contain
  // symbolic links that the working directory shows resolved.
  std::string cwd = std::filesystem::current_path().string();
  EXPECT_EQ(std::string(g.startDir), cwd);
  EXPECT_EQ(std::string(g.baseDir), cwd + "/");
  EXPECT_EQ(g.dirWritable, 1);
  EXPECT_FALSE(std::filesystem::exists(dir / "_tarox__.tmp"));
  EXPECT_EQ(g.versionMonth, 6);
  EXPECT_EQ(g.versionDay, 14);
  EXPECT_EQ(g.versionYear, 2003);
  EXPECT_STREQ(g.motifFile, "system.def");
  EXPECT_STREQ(g.motifDir, "data/");
  EXPECT_EQ(g.fightScreenVisible, 1);
  EXPECT_EQ(g.vretrace, 1);
  EXPECT_EQ(g.playerActive[0], 1);
  EXPECT_EQ(g.playerActive[1], 1);
  EXPECT_EQ(g.playerActive[2], 0);
  EXPECT_EQ(g.playerActive[3], 0);
  EXPECT_EQ(g.playerInputSide[0], 1);
  EXPECT_EQ(g.playerInputSide[1], 2);
  EXPECT_EQ(g.lastSlot, -1);
  EXPECT_EQ(g.playerCount, 4);
  EXPECT_EQ(g.helperSlotCount, 56);
  EXPECT_EQ(g.playerSlotCount, 60);  // the highest helper slot is 60 of 0-64
  EXPECT_NE(g.clipboard, nullptr);
}

// Runs without and with double resolution. The large buffer exists only in the second case, where
// it also becomes the target.
TEST_F(GameStateTest, GameVarsInitMakesTheDrawingResources) {
  for (int32_t doubleRes : {0, 2}) {
    SCOPED_TRACE(doubleRes);
    // Releases the first round's record and buffers; on the first pass there is nothing to free,
    // which is allowed.
    GameVarsFree();
    ASSERT_EQ(GameStateCreate(), 1);
    gGame->doubleRes = doubleRes;
    gGame->stretch = 1;
    gGame->speedup = 1;
    gGame->layeredSpriteMax = 40;
    gGame->afterImageMax = 3;
    ASSERT_EQ(GameVarsInit(), 1) << ErrGameText();
    const GameState& g = *gGame;
    ASSERT_NE(g.screenBuf, nullptr);
    EXPECT_EQ(VBufTarget().archive, g.screenBuf) << "the screen buffer is the drawing target";
    EXPECT_EQ(VBufTarget().width, 320);
    EXPECT_EQ(VBufTarget().height, 240);
    EXPECT_EQ(VBufTarget().depth, 16);
    for (uint16_t pixel : BufferPixels(g.screenBuf)) ASSERT_EQ(pixel, 0);
    EXPECT_EQ(g.largeScreenBuf != nullptr, doubleRes != 0);
    if (g.largeScreenBuf) {
      EXPECT_EQ(VBufGetBitmap(g.largeScreenBuf, 0)->w, 640);
    }
    EXPECT_EQ(g.targetBuf, doubleRes ? g.largeScreenBuf : g.screenBuf);
    // The disp fields refer to the same buffers as the record and hold no copies, so they must be
    // cleared whenever the buffers are freed.
    EXPECT_EQ(g.disp.picture320, g.screenBuf);
    EXPECT_EQ(g.disp.picture640, g.largeScreenBuf);
    EXPECT_EQ(g.disp.target, g.targetBuf);
    EXPECT_EQ(g.disp.displayMode, doubleRes);
    EXPECT_EQ(g.disp.stretch, 1);
    EXPECT_EQ(g.disp.speedUp, 1);
    ASSERT_NE(g.drawQueue, nullptr);
    EXPECT_EQ(g.drawQueue->capacity, 40);
    ASSERT_NE(g.animList, nullptr);
    // Unlike the two pools sized from the settings above, this capacity is a fixed 32.
    EXPECT_EQ(g.animList->instances->capacity, 32);
    ASSERT_NE(g.afterImagePool, nullptr);
    EXPECT_EQ(g.afterImagePool->capacity, 3);
    ASSERT_NE(g.palGroupList, nullptr);
    EXPECT_EQ(g.palGroupList->count, 0);
    EXPECT_EQ(g.matchInputRing.size, 32);
  }
  GameVarsFree();
  EXPECT_EQ(VBufTarget().archive, nullptr) << "no target left pointing at a freed buffer";
}

// A failure leaves its message and releases everything made before it.
TEST_F(GameStateTest, AFailedResourceReleasesWhatWasMade) {
  constexpr int32_t kHuge = 1 << 26;  // past what a slot array may take
  struct Case {
    // A pointer to member lets one loop spoil a different setting in each case, so the failure
    // comes at a different step of GameVarsInit.
    int32_t GameState::*field;
    const char* message;
  } cases[] = {
      {&GameState::layeredSpriteMax, "Can't create priority sprites layer 1."},
      {&GameState::afterImageMax, "Can't init afterimages."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    GameVarsFree();
    ASSERT_EQ(GameStateCreate(), 1);
    // Makes the large buffer exist as well, so its release on the failure path is covered.
    gGame->doubleRes = 1;
    gGame->*c.field = kHuge;
    EXPECT_EQ(GameVarsInit(), 0);
    ASSERT_NE(gGame, nullptr) << "kept for the fatal-error exit";
    EXPECT_STREQ(gGame->errorText, c.message);
    EXPECT_EQ(gGame->screenBuf, nullptr);
    EXPECT_EQ(gGame->largeScreenBuf, nullptr);
    // This only borrows the screen buffer, and a stale value would point at freed memory.
    EXPECT_EQ(gGame->disp.picture320, nullptr);
    EXPECT_EQ(gGame->drawQueue, nullptr);
    EXPECT_EQ(gGame->afterImagePool, nullptr);
    EXPECT_EQ(gGame->animList, nullptr);
    EXPECT_EQ(gGame->palGroupList, nullptr);
    EXPECT_EQ(gGame->matchInputRing.items, nullptr);
    EXPECT_EQ(gGame->clipboard, nullptr);
    EXPECT_EQ(VBufTarget().archive, nullptr);
  }
}

// The writability probe creates its own new file: a link planted at the
// probe's name is not opened through, so its target is not truncated.
TEST_F(GameStateTest, TheWritabilityProbeFollowsNoPlantedLink) {
  TempDir dir, elsewhere;
  const std::string victim = elsewhere.Write("victim", "victim's own");
  std::filesystem::create_symlink(victim, dir / "_tarox__.tmp");
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  ASSERT_EQ(GameStateCreate(), 1);
  ASSERT_EQ(GameVarsInit(), 1) << ErrGameText();
  EXPECT_EQ(gGame->dirWritable, 1);
  // Opening the link for writing would have emptied this file, so its unchanged content shows that
  // the probe did not go through it.
  EXPECT_EQ(FileReadAll(victim), "victim's own");
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    names.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(names, std::vector<std::string>{"_tarox__.tmp"}) << "the probe leaves nothing of its own";
}

TEST_F(GameStateTest, AFolderThatTakesNoFileIsNotWritable) {
  TempDir dir;
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // Leaves the owner read and search rights but no write right, so no file can be created in the
  // folder.
  ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
  ASSERT_EQ(GameStateCreate(), 1);
  ASSERT_EQ(GameVarsInit(), 1) << ErrGameText();
  // The superuser is not held back by permission bits, so for a run as root the probe succeeds.
  EXPECT_EQ(gGame->dirWritable, geteuid() == 0 ? 1 : 0);
}

TEST_F(GameStateTest, TheRecordExistsBeforeTheGameVariables) {
  // Start-up reads the configuration into the record before GameVarsInit.
  ASSERT_EQ(GameStateCreate(), 1);
  GameState* early = gGame;
  early->playerCache = 3;
  ASSERT_EQ(GameVarsInit(), 1);
  // GameVarsInit must keep an existing record, or the settings read into it earlier would be lost.
  EXPECT_EQ(gGame, early);
  EXPECT_EQ(gGame->playerCache, 3);
  GameVarsFree();
  EXPECT_EQ(gGame, nullptr);
  GameVarsFree();  // nothing left to free
}

// Makes and enters a folder whose path has exactly length characters.
std::string EnterFolderOfLength(const TempDir& dir, size_t length) {
  std::string path = dir.path();
  while (path.size() < length) {
    size_t part = length - path.size() - 1;  // one for the '/'
    // Parts stay at 200 or less because file systems limit a single name. If 200 would leave just
    // one character, there would be room for a slash but no name, so 150 is taken: from 201, that
    // leaves 51, a slash and 50 letters.
    if (part > 200) part = part - 200 >= 2 ? 200 : 150;  // leave room for a last part
    path += "/" + std::string(part, 'd');
  }
  std::filesystem::create_directories(path);
  EXPECT_EQ(chdir(path.c_str()), 0);
  return path;
}

TEST_F(GameStateTest, AStartFolderThatFillsBaseDirStillFits) {
  TempDir dir;
  // 510 characters, the added slash and the terminator fill exactly 512 bytes, so this is the
  // longest start folder that fits.
  std::string path = EnterFolderOfLength(dir, 510);
  ASSERT_EQ(path.size(), 510u);
  // No GameStateCreate comes first here: GameVarsInit makes the record itself when there is none.
  ASSERT_EQ(GameVarsInit(), 1) << ErrGameText();
  EXPECT_EQ(std::string(gGame->startDir), path);
  EXPECT_EQ(std::strlen(gGame->baseDir), 511u);
  EXPECT_EQ(gGame->baseDir[510], '/');
}

TEST_F(GameStateTest, ALongerStartFolderEndsWithAClearMessage) {
  // 511 is the first length that no longer fits once the slash is added; the others are at and
  // well beyond the buffer size.
  for (size_t length : {511u, 512u, 900u}) {
    TempDir dir;
    std::string path = EnterFolderOfLength(dir, length);
    ASSERT_EQ(path.size(), length);
    EXPECT_EQ(GameVarsInit(), 0) << length;
    ASSERT_NE(gGame, nullptr);  // kept for the fatal-error exit
    EXPECT_STREQ(gGame->errorText, "Start folder path too long");
    // A failed start keeps its record, so it is freed before the next length is tried.
    GameVarsFree();
  }
}

// The arguments are month, day and year, compared with the version that GameVarsInit stored. The
// result is -1 for an earlier date, 1 for a later one and 0 for the same.
TEST_F(GameStateTest, VersionDatesCompareByYearThenMonthThenDay) {
  ASSERT_EQ(GameVarsInit(), 1);
  EXPECT_EQ(GameVersionCompare(6, 14, 2003), 0);
  EXPECT_EQ(GameVersionCompare(12, 31, 2002), -1);  // a later month of an earlier year
  EXPECT_EQ(GameVersionCompare(1, 1, 2004), 1);
  EXPECT_EQ(GameVersionCompare(7, 1, 2003), 1);
  EXPECT_EQ(GameVersionCompare(6, 13, 2003), -1);
  EXPECT_EQ(GameVersionCompare(5, 30, 2003), -1);  // a later day of an earlier month
}

// The number is side + 2 * place, so side 1 gets 1 and then 1 + 2 * 1 = 3, while side 2 starts at
// 2. Odd numbers therefore belong to side 1 and even ones to side 2.
TEST(TeamRecord, MembersArePlayersSidePlusTwiceTheirPlaceInTheEntry) {
  TeamRecord side1{};
  TeamMember* first = TeamMemberAdd(&side1, 1, 0);
  TeamMember* partner = TeamMemberAdd(&side1, 1, 0);
  EXPECT_EQ(first->playerNo, 1);
  EXPECT_EQ(partner->playerNo, 3);
  EXPECT_EQ(first->sideIndex, 0);
  // A member starts with -1, since 0 would be a valid index; a merely zeroed record has 0 here.
  EXPECT_EQ(first->charIndex, -1);
  EXPECT_EQ(side1.entries[0].memberCount, 2);
  EXPECT_EQ(side1.memberTotal, 2);
  // Turns: one member per entry, each player of the side itself.
  TeamRecord side2{};
  for (int entry = 0; entry < 4; ++entry) {
    // Each entry starts counting places at 0 again, so all four get player 2, while memberTotal
    // adds up over the entries.
    TeamMember* m = TeamMemberAdd(&side2, 2, entry);
    EXPECT_EQ(m->playerNo, 2);
    EXPECT_EQ(m->sideIndex, 1);
  }
  EXPECT_EQ(side2.memberTotal, 4);
}

TEST(TeamRecordDeathTest, AFillPastTheLimitsIsAConsistencyFailure) {
  TeamRecord team{};
  TeamMemberAdd(&team, 1, 0);
  TeamMemberAdd(&team, 1, 0);
  // The members array has four places, but an entry takes only two; the limit is checked on its
  // own and ends the program.
  EXPECT_EXIT(TeamMemberAdd(&team, 1, 0), testing::ExitedWithCode(1), "Assert failure in game-state.cpp");
  EXPECT_EXIT(TeamMemberAdd(&team, 1, 4), testing::ExitedWithCode(1), "Assert failure in game-state.cpp");
  EXPECT_EXIT(TeamMemberAdd(&team, 1, -1), testing::ExitedWithCode(1), "Assert failure in game-state.cpp");
  // The failing calls ran in child processes, so the parent's record still has the two members
  // added above.
  EXPECT_EQ(team.entries[0].memberCount, 2);
}

}  // namespace
