/*
 * Builds and tears down the single long-lived record behind gGame, and holds small operations on
 * it for teams, spawn refusals, version dates and screen shake. GameVarsInit creates the record if
 * needed, then makes the buffers and lists, sizing several from configuration already in the
 * record, so the configuration has to be read first. Each resource is made only while its pointer
 * is null, and GameVarsRelease nulls what it frees, so both may run again on a half-built or
 * emptied record.
 */
#include "game/game-state.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <string>

#include "game/afterimg.h"
#include "game/common.h"
#include "game/hitdef.h"
#include "lib/array.h"
#include "lib/draw-queue.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/log.h"
#include "lib/pal-lib.h"
#include "lib/text-ring.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "platform/sys.h"

GameState* gGame = nullptr;

namespace {

constexpr int kClipboardLineLength = 77;
constexpr int kClipboardLines = 8;
constexpr int32_t kAnimListCapacity = 32;
constexpr int32_t kMatchInputRingSize = 32;
constexpr int32_t kScreenDepth = 16;

// startDir and baseDir (startDir with a trailing "/") must both fit their
// 512-byte fields, so the folder may hold at most 510 characters.
int StartDirRead(GameState* game) {
  std::string cwd;
  const int read = SysWorkingFolder(&cwd);
  if (read <= 0) {
    if (read < 0) ErrGameTextSet("Start folder path too long");
    return 0;
  }
  size_t n = cwd.size();
  // The longest accepted path fills baseDir exactly: 510 characters, the slash and the terminator
  // make 512.
  bool fits = n + 1 < sizeof game->baseDir;
  if (fits) {
    StrCopy(game->startDir, sizeof game->startDir, cwd.c_str());
    StrCopy(game->baseDir, sizeof game->baseDir, cwd.c_str());
    // The test for n == 0 comes first so that cwd[n - 1] is not read before the start of the
    // string. A folder that already ends in a slash, such as the root, gets no second one.
    if (n == 0 || cwd[n - 1] != '/') StrAppend(game->baseDir, sizeof game->baseDir, "/");
  }
  if (!fits) ErrGameTextSet("Start folder path too long");
  return fits ? 1 : 0;
}

// A new file of its own name: a link or another copy's probe at a fixed
// name is never opened, so nothing outside the folder is truncated.
int DirWritableTest() {
  std::string made;
  FILE* probe = SysFileCreateTemp("_tarox__", -1, &made);
  if (!probe) return 0;
  // The probe is closed before it is removed, because Windows refuses to delete a file that is
  // still open.
  std::fclose(probe);
  std::remove(made.c_str());
  return 1;
}

// Runs again on every GameVarsInit, after the buffers and lists are made, so match and camera
// values restart even when the resources are kept.
void Defaults(GameState* game) {
  game->vretrace = game->videoVretrace;
  game->fightScreenVisible = 1;
  StrCopy(game->motifFile, sizeof game->motifFile, "system.def");
  StrCopy(game->motifDir, sizeof game->motifDir, "data/");
  game->gameTick = 0;
  game->cameraIntX = game->cameraIntY = 0;
  game->cameraTargetX = game->cameraTargetY = 0.0f;
  game->quitMatch = 0;
  const int32_t active[4] = {1, 1, 0, 0};
  const int32_t inputSide[4] = {1, 2, 0, 0};
  for (int i = 0; i < 4; ++i) {
    game->playerActive[i] = active[i];
    game->playerInputSide[i] = inputSide[i];
  }
  // With -1 here, a loop up to lastSlot visits no slot until a player is entered.
  game->lastSlot = -1;
  game->playerCount = 4;
  // A configured helperMax of 100 becomes 56 and a negative one 0. The slot count is then at most
  // 4 + 56 = 60, which stays inside the 65-entry slot table.
  game->helperSlotCount = UtilMax(0, UtilMin(game->helperMax, kHelperMax));
  game->playerSlotCount = game->playerCount + game->helperSlotCount;
  game->randSeed = static_cast<int32_t>(std::time(nullptr));
  UtilRandSeed(static_cast<uint32_t>(game->randSeed));
}

// The message the fatal-error exit shows for a resource that was not made.
bool Fail(const char* message) {
  ErrGameTextSet(message);
  return false;
}

// The match input ring fails without a message of its own.
bool BuffersMake(GameState* game) {
  if (!game->screenBuf) {
    game->screenBuf = VBufCreate(320, 240, kScreenDepth);
    if (!game->screenBuf) return Fail("Can't create screen buffer.");
    VBufSelect(game->screenBuf, 0);
    VBufClear(0);
  }
  if (game->doubleRes != 0 && !game->largeScreenBuf) {
    game->largeScreenBuf = VBufCreate(640, 480, kScreenDepth);
    if (!game->largeScreenBuf) return Fail("Can't create screen buffer.");
  }
  // targetBuf is an alias of one of the two buffers and owns nothing.
  game->targetBuf = game->largeScreenBuf ? game->largeScreenBuf : game->screenBuf;
  // The presentation state holds copies of the pointers and settings, so they are refreshed on
  // each call, even when no buffer was made.
  DispState& disp = game->disp;
  disp.picture320 = game->screenBuf;
  disp.picture640 = game->largeScreenBuf;
  disp.target = game->targetBuf;
  disp.displayMode = game->doubleRes;
  disp.stretch = game->stretch;
  disp.speedUp = game->speedup;
  return true;
}

bool DrawingListsMake(GameState* game) {
  if (!game->drawQueue) {
    game->drawQueue = DrawQueueCreate(game->layeredSpriteMax);
    if (!game->drawQueue) return Fail("Can't create priority sprites layer 1.");
  }
  if (!game->animList) {
    game->animList = AnimListCreate(kAnimListCapacity);
    if (!game->animList) return Fail("Can't create persistent animation array.");
  }
  if (!game->afterImagePool) {
    game->afterImagePool = AfterImagePoolCreate(game->afterImageMax);
    if (!game->afterImagePool) return Fail("Can't init afterimages.");
  }
  if (!game->palGroupList) {
    game->palGroupList = static_cast<PalGroupList*>(UtilCalloc(1, sizeof(PalGroupList)));
    if (!game->palGroupList) return Fail("Can't create palgroup array.");
  }
  // A ring whose items pointer is set counts as made and keeps its contents.
  return game->matchInputRing.items || InputRingInit(&game->matchInputRing, kMatchInputRingSize);
}

// Only the list's own storage: the palettes it names belong to archives
// that may be gone by now, so no effect is reset through them.
void PalGroupListFree(GameState* game) {
  if (game->palGroupList) UtilFree(game->palGroupList->entries);
  UtilFree(game->palGroupList);
  game->palGroupList = nullptr;
}

// In the order the game variables are freed at shutdown; the debug fonts
// come first, the clipboard last.
void GameVarsRelease(GameState* game) {
  for (Font*& font : game->debugFont) {
    FontFree(font);
    font = nullptr;
  }
  InputRingFree(&game->matchInputRing);
  PalGroupListFree(game);
  DrawQueueFree(game->drawQueue);
  game->drawQueue = nullptr;
  AfterImagePoolFree(game->afterImagePool);
  game->afterImagePool = nullptr;
  AnimListFree(game->animList);
  game->animList = nullptr;
  VBufDestroy(game->largeScreenBuf);
  VBufDestroy(game->screenBuf);
  // targetBuf is only cleared, not destroyed, since it names one of the two buffers just
  // destroyed.
  game->largeScreenBuf = game->screenBuf = game->targetBuf = nullptr;
  game->disp.picture320 = game->disp.picture640 = game->disp.target = nullptr;
  TextRingFree(game->clipboard);
  game->clipboard = nullptr;
  for (PalFx** fx : {&game->bgPalFx, &game->allPalFx}) {
    UtilFree(*fx);
    *fx = nullptr;
  }
}

}  // namespace

int GameStateCreate() {
  if (gGame) return 1;
  gGame = new (std::nothrow) GameState{};
  if (!gGame) {
    UtilOutOfMemorySet();
    return 0;
  }
  return 1;
}

int GameVarsInit() {
  if (!GameStateCreate()) return 0;
  GameState* game = gGame;
  // Nothing has been made yet at this point, so this failure needs no release.
  if (!StartDirRead(game)) return 0;
  game->gameType = 0;
  game->versionMonth = kVersionMonth;
  game->versionDay = kVersionDay;
  game->versionYear = kVersionYear;
  // A folder that cannot be written to is only recorded; start-up goes on.
  game->dirWritable = DirWritableTest();
  // The buffers are Allegro bitmaps: without the library there is nothing
  // to make them with.
  UTIL_ASSERT(GfxLibraryIsUp());
  if (!BuffersMake(game) || !DrawingListsMake(game)) {
    GameVarsRelease(game);
    return 0;
  }
  Defaults(game);
  if (!game->clipboard) {
    game->clipboard = TextRingCreate(kClipboardLineLength, kClipboardLines);
    if (!game->clipboard) {
      ErrGameTextSet("Can't create clipboard.");
      GameVarsRelease(game);
      return 0;
    }
  }
  // The BGPalFX and AllPalFX controllers' effects.
  for (PalFx** fx : {&game->bgPalFx, &game->allPalFx}) {
    // An effect that already exists is kept as it is, without a second PalFxInit.
    if (*fx) continue;
    *fx = static_cast<PalFx*>(UtilCalloc(1, sizeof(PalFx)));
    if (!*fx) {
      ErrGameTextSet("Can't create palette effects.");
      GameVarsRelease(game);
      return 0;
    }
    PalFxInit(*fx);
  }
  return 1;
}

void GameVarsFree() {
  if (!gGame) return;
  // The release reads its pointers from the record, so it has to come before the delete.
  GameVarsRelease(gGame);
  delete gGame;
  gGame = nullptr;
}

TeamMember* TeamMemberAdd(TeamRecord* team, int32_t side, int32_t entry) {
  UTIL_ASSERT(team && (side == 1 || side == 2));
  UTIL_ASSERT(entry >= 0 && entry < kTeamEntryMax);
  TeamEntry& e = team->entries[entry];
  UTIL_ASSERT(e.memberCount >= 0 && e.memberCount < kEntryMembersUsed);
  // The count before the increment is the new member's index. For side 2 the first member gets m =
  // 0 and player 2, the second m = 1 and player 4. The assertion above keeps m below 2, and so the
  // player number within 1 to 4.
  int32_t m = e.memberCount++;
  ++team->memberTotal;
  TeamMember& member = e.members[m];
  // Clears whatever an earlier team left in this place, so palNo and cpu start at 0.
  member = TeamMember{};
  member.playerNo = side + 2 * m;
  member.charIndex = -1;
  member.sideIndex = side - 1;
  return &member;
}

int GameSpawnRefusalFirst(int32_t pool) {
  if (!gGame || pool < 0 || pool >= kSpawnPoolCount) return 0;
  SpawnRefusal& r = gGame->spawnRefused[pool];
  // noted tells a real entry from a zeroed one, which would otherwise match match 0, round 0.
  // After a refusal in match 2, round 1, another in that round gives 0, while the first in round 2
  // gives 1 and overwrites the entry.
  if (r.noted && r.matchNo == gGame->runMatchNo && r.roundNo == gGame->roundNo) return 0;
  r = SpawnRefusal{1, gGame->runMatchNo, gGame->roundNo};
  return 1;
}

void GameSpawnRefusalsReset() {
  if (!gGame) return;
  // Without this, a round that repeats the same match and round numbers would still count as
  // noted.
  for (SpawnRefusal& r : gGame->spawnRefused) r = SpawnRefusal{};
}

int GameVersionCompare(int32_t month, int32_t day, int32_t year) {
  if (!gGame) return DateCompare(month, day, year, kVersionMonth, kVersionDay, kVersionYear);
  // The record's date is zero until GameVarsInit fills it in, so that call has to come before a
  // comparison made through the record.
  return DateCompare(month, day, year, gGame->versionMonth, gGame->versionDay, gGame->versionYear);
}

// Needs an existing record, as gGame is not tested. A shake still running is replaced rather than
// added to, and the tick count starts over.
void GameShakeStart(const ScreenShake& shake) {
  gGame->shakeTime = shake.time;
  gGame->shakeTick = 0;
  gGame->shakeFrequency = shake.freq;
  gGame->shakeAmplitude = shake.ampl;
  gGame->shakePhase = shake.phase;
}
