/*
 * Reads a stage's text file into the game's stage parameters, opens its music and background,
 * fills the helper player slots, and takes it all down again after the match. Loading runs in a
 * fixed order: settings, with the music as their last step, then the background from a second
 * opening of the same file, then the helper records. The first step that fails stops the load, and
 * what was made so far is released. Between load and unload, the per-frame functions move and draw
 * the loaded background and work out the current z offset from the base value read here.
 */
#include "game/stage.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "game/common.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "lib/bg.h"
#include "lib/bgm.h"
#include "lib/pal-lib.h"
#include "lib/timer.h"
#include "lib/txt-parse.h"
#include "lib/util.h"

namespace {

constexpr int32_t kZOffsetDefault = 190;
// Players 3 and 4 stand this much further out than their side's first.
constexpr int32_t kPartnerSpacing = 25;

// Every message of a failed load ends with the stage's path.
int Fail(const char* message, const char* path) {
  // Setting the text first drops any older message, so the path always lands after this one.
  ErrGameTextSet(message);
  ErrGameTextAppend(path);
  return 0;
}

// A library reader's message, moved into the game error text with the
// stage's context line after it.
int FailFromLibrary(const char* context, const char* path) {
  // The library text is copied before it is cleared; in the other order the reason for the failure
  // would be lost.
  ErrGameTextSet(UtilErrorText());
  UtilErrorTextSet("");
  ErrGameTextAppend(context);
  ErrGameTextAppend(path);
  return 0;
}

// Besides checking, this makes the group current, so the key reads that follow in the caller look
// in it.
int GroupRequire(TxtFile* txt, const char* group, const char* missing, const char* path) {
  if (TxtParseGroupFind(txt, group) < 0) return Fail(missing, path);
  return 1;
}

int CameraRead(TxtFile* txt, StageInfo* s, const char* path) {
  if (!GroupRequire(txt, "Camera", "Missing camera info: ", path)) return 0;
  // Defaults go in before the reads, whose results are ignored, so a camera key that is absent
  // keeps the value set here. The start position has no default here and stays at the zero
  // StageLoad gave it.
  s->boundLeft = -75, s->boundRight = 75;
  s->boundHigh = -25, s->boundLow = 0;
  s->verticalFollow = 0.2f;
  s->tension = 50;
  s->floorTension = 0;
  TxtParseGetInt(txt, "startx", &s->camStartX);
  TxtParseGetInt(txt, "starty", &s->camStartY);
  TxtParseGetInt(txt, "boundleft", &s->boundLeft);
  TxtParseGetInt(txt, "boundright", &s->boundRight);
  TxtParseGetInt(txt, "boundhigh", &s->boundHigh);
  TxtParseGetInt(txt, "boundlow", &s->boundLow);
  TxtParseGetFloat(txt, "verticalfollow", &s->verticalFollow);
  TxtParseGetInt(txt, "tension", &s->tension);
  TxtParseGetInt(txt, "floortension", &s->floorTension);
  return 1;
}

int PlayerInfoRead(TxtFile* txt, StageInfo* s, const char* path) {
  if (!GroupRequire(txt, "PlayerInfo", "Missing player info: ", path)) return 0;
  struct Key {
    const char* name;
    int32_t* out;
  };
  // Unlike the camera keys these are all required: each read adds to a count that must equal the
  // table's size, so a new row here makes its key mandatory for every stage.
  const Key keys[] = {
      {"p1startx", &s->startX[0]},      {"p1starty", &s->startY[0]},     {"p1startz", &s->startZ[0]},
      {"p1facing", &s->startFacing[0]}, {"p2startx", &s->startX[1]},     {"p2starty", &s->startY[1]},
      {"p2startz", &s->startZ[1]},      {"p2facing", &s->startFacing[1]}, {"leftbound", &s->leftBound},
      {"rightbound", &s->rightBound},   {"topbound", &s->topBound},      {"botbound", &s->botBound},
  };
  int read = 0;
  for (const Key& k : keys) read += TxtParseGetInt(txt, k.name, k.out);
  if (read != static_cast<int>(std::size(keys))) return Fail("Can't read player info: ", path);
  for (int side = 0; side < 2; ++side) {
    const int partner = side + 2;
    // Partners are derived, not read. Index 0 places index 2 and index 1 places index 3: with
    // p1startx -70 and p2startx 70 the partners stand at -95 and 95. Height, depth and facing are
    // copied unchanged.
    s->startX[partner] = s->startX[side] + (side == 0 ? -kPartnerSpacing : kPartnerSpacing);
    s->startY[partner] = s->startY[side];
    s->startZ[partner] = s->startZ[side];
    s->startFacing[partner] = s->startFacing[side];
  }
  return 1;
}

int ScalingRead(TxtFile* txt, StageInfo* s, const char* path) {
  if (!GroupRequire(txt, "Scaling", "Missing scaling info: ", path)) return 0;
  const int read = TxtParseGetInt(txt, "topz", &s->topZ) + TxtParseGetInt(txt, "botz", &s->botZ) +
                   TxtParseGetFloat(txt, "topscale", &s->topScale) + TxtParseGetFloat(txt, "botscale", &s->botScale);
  if (read != 4) return Fail("Can't read scaling info: ", path);
  if (s->topZ == s->botZ) s->botScale += 1.0f;
  return 1;
}

int BoundRead(TxtFile* txt, StageInfo* s, const char* path) {
  if (!GroupRequire(txt, "Bound", "Missing bound info: ", path)) return 0;
  const int read = TxtParseGetInt(txt, "screenright", &s->screenRight) + TxtParseGetInt(txt, "screenleft", &s->screenLeft);
  if (read != 2) return Fail("Can't read bound info: ", path);
  return 1;
}

int StageInfoRead(TxtFile* txt, StageInfo* s, const char* path) {
  if (!GroupRequire(txt, "StageInfo", "Missing stage info: ", path)) return 0;
  GameState& g = *gGame;
  int32_t zoffset = kZOffsetDefault;
  // -1 stands for no linked layer and is what StageLayersUpdate tests, so it must be in place
  // before the optional key is read.
  g.stageZOffsetLink = -1;
  s->resetBg = 1;
  TxtParseGetInt(txt, "zoffset", &zoffset);
  TxtParseGetInt(txt, "zoffsetlink", &g.stageZOffsetLink);
  TxtParseGetInt(txt, "autoturn", &s->autoTurn);
  TxtParseGetInt(txt, "resetbg", &s->resetBg);
  // The base keeps the value as read, while the other is recomputed from it on each layer update.
  g.stageZOffset = g.stageZOffsetBase = zoffset;
  return 1;
}

// Each component is kept to 0..255 before packing, so none spills into
// its neighbours.
uint16_t ShadowColour(int32_t r, int32_t g, int32_t b) {
  // A stage colour of 300,-5,0 is packed as 255,0,0.
  return PalPack565(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
}

// Both groups are optional, so this has no failure result and the defaults stand when a group or
// key is absent.
void ShadowRead(TxtFile* txt, StageInfo* s) {
  s->shadowIntensity = 128;
  s->shadowColour = 0;
  s->shadowYScale = 0.4f;
  s->shadowFadeRange[0] = s->shadowFadeRange[1] = 0;
  s->reflectionIntensity = 0;
  if (TxtParseGroupFind(txt, "Shadow") >= 0) {
    int32_t rgb[3] = {0, 0, 0};
    TxtParseGetInt(txt, "intensity", &s->shadowIntensity);
    // One readable component is enough to set the colour; those not read stay 0.
    if (TxtParseGetFmt(txt, "color", "%i,%i,%i", &rgb[0], &rgb[1], &rgb[2]) > 0) {
      s->shadowColour = ShadowColour(rgb[0], rgb[1], rgb[2]);
    }
    TxtParseGetFloat(txt, "yscale", &s->shadowYScale);
    TxtParseGetFmt(txt, "fade.range", "%i,%i", &s->shadowFadeRange[0], &s->shadowFadeRange[1]);
  }
  if (TxtParseGroupFind(txt, "Reflection") >= 0) TxtParseGetInt(txt, "intensity", &s->reflectionIntensity);
}

int MusicRead(TxtFile* txt, StageInfo* s, const char* path) {
  GameState& g = *gGame;
  // Having sound off or no Music group is a success, not an error: the stage just loads without
  // music.
  if (!g.soundEnabled || TxtParseGroupFind(txt, "Music") < 0) return 1;
  // A non-empty override replaces the stage's own track, and the stage's bgvolume is then not
  // read, since it belongs to that track.
  const char* name = g.musicOverride;
  if (!name[0]) {
    const char* bgmusic = TxtParseGetValue(txt, "bgmusic");
    name = bgmusic ? bgmusic : "";
    TxtParseGetInt(txt, "bgvolume", &s->music.volOffset);
  }
  if (g.demoMode && !g.demoFightPlayBgm) return 1;
  if (!BgmOpen(&s->music, name, 1)) return FailFromLibrary("\nBGM error reading ", path);
  return 1;
}

int SettingsRead(TxtFile* txt, StageInfo* s, const char* path) {
  // The checks short-circuit, so the error text names the first group that failed and later ones
  // are not read.
  if (!CameraRead(txt, s, path) || !PlayerInfoRead(txt, s, path) || !ScalingRead(txt, s, path) ||
      !BoundRead(txt, s, path) || !StageInfoRead(txt, s, path)) {
    return 0;
  }
  ShadowRead(txt, s);
  return MusicRead(txt, s, path);
}

// A stage's "spr" under "stages/" names a file from the start folder; any
// other name is beside the stage.
int BackgroundRead(const char* path) {
  GameState& g = *gGame;
  // Taken before the file is opened, so the stored load time covers parsing the text as well as
  // building the layers. It is stored only on success.
  const int32_t before = Timer().ticks.load();
  TxtFile* txt = TxtParseOpen(path);
  if (!txt) {
    ErrGameTextAppend("\nError opening ");
    ErrGameTextAppend(path);
    return 0;
  }
  char folder[kGamePathSize];
  PathSplit(path, folder, nullptr, sizeof folder);
  if (TxtParseGroupFind(txt, "BGdef") >= 0) {
    const char* spr = TxtParseGetValue(txt, "spr");
    if (spr && std::strncmp(spr, "stages/", 7) == 0) StrCopy(folder, sizeof folder, g.baseDir);
  }
  g.stageBg = BgParse(txt, folder, "BG", nullptr, nullptr);
  TxtParseClose(txt);
  if (!g.stageBg) return FailFromLibrary("\nBG error reading ", path);
  g.stageBgLoadTicks = Timer().ticks.load() - before;
  return 1;
}

// Slots 1 to 4 hold the main players and are left alone; helper records begin at slot 5.
void HelpersFree() {
  GameState& g = *gGame;
  for (int32_t slot = 5; slot < kPlayerSlotMax; ++slot) {
    PlayerDestroy(g.slots[slot]);
    g.slots[slot] = nullptr;
  }
}

int HelpersCreate() {
  GameState& g = *gGame;
  // The setting is limited to 0..kHelperMax before use. With 10 helpers, slots 5 to 14 are filled.
  g.helperSlotCount = std::clamp(g.helperMax, 0, kHelperMax);
  g.playerSlotCount = g.playerCount + g.helperSlotCount;
  g.team[0].currentEntryIndex = g.team[1].currentEntryIndex = 0;
  for (int32_t slot = 5; slot <= 4 + g.helperSlotCount; ++slot) {
    // A record still in the slot would be overwritten and lost, so the earlier stage must have
    // been unloaded first.
    UTIL_ASSERT(!g.slots[slot]);
    PlayerRec* p = PlayerCreate(nullptr);
    if (!p) {
      ErrGameTextAppend("\nCan't create helper characters");
      // Records already placed stay in their slots; LoadFail finds and destroys them there.
      return 0;
    }
    p->slot = slot;
    p->palGroupFlag = PalGroupFlagForSlot(slot);
    g.slots[slot] = p;
  }
  return 1;
}

// Whatever a failed load made is released again.
int LoadFail() {
  GameState& g = *gGame;
  HelpersFree();
  BgFree(g.stageBg);
  g.stageBg = nullptr;
  BgmStop(&g.stage.music);
  return 0;
}

}  // namespace

int StageLoad() {
  GameState& g = *gGame;
  // Clears values of the previous stage, so that optional keys without a default of their own read
  // as zero.
  g.stage = StageInfo{};
  const char* path = g.nextStagePath;
  TxtFile* txt = TxtParseOpen(path);
  // Nothing has been made yet, so this path needs no LoadFail.
  if (!txt) return Fail("Can't open stage: ", path);
  const int read = SettingsRead(txt, &g.stage, path);
  TxtParseClose(txt);
  if (!read || !BackgroundRead(path) || !HelpersCreate()) return LoadFail();
  // Debug is always on: only the slot the overlay describes is chosen here.
  g.debugSlot = g.debug ? 1 : 0;
  return 1;
}

void StageUnload() {
  GameState& g = *gGame;
  BgmStop(&g.stage.music);
  // Both sides' member totals are added in 64 bits and then clamped, so large totals can't
  // overflow the sum.
  const int32_t keepBias = UtilClampInt(int64_t{g.team[0].memberTotal} + g.team[1].memberTotal);
  const int32_t last = std::min(g.playerSlotCount, kPlayerSlotMax - 1);
  for (int32_t slot = 1; slot <= last; ++slot) {
    PlayerRec* p = g.slots[slot];
    if (!p) continue;
    if (p->enabled) PlayerEnableSet(slot, 0);
    // These three numbers index the persist table, so each is range-checked first; a record that
    // fails the test is destroyed without saving.
    const bool member = (p->sideIndex == 0 || p->sideIndex == 1) && p->teamEntry >= 0 &&
                        p->teamEntry < kTeamEntryMax && p->memberIndex >= 0 && p->memberIndex < kEntryMemberMax;
    if (member) PlayerPersistSave(p, &g.team[p->sideIndex].persist[p->teamEntry][p->memberIndex]);
    const bool topLevel = !p->isHelper && p->charData;
    // The cache index and the human flag are read from the record here because it is gone once
    // PlayerDestroy returns. Helpers give -1, so a character is released only through its
    // top-level player.
    const int32_t listIndex = topLevel ? p->charData->listIndex : -1;
    const bool human = g.humanSide != 0 && p->teamSide == g.humanSide;
    PlayerDestroy(p);
    if (listIndex >= 0) CharCacheRelease(listIndex, human ? keepBias : 0);
    g.slots[slot] = nullptr;
    if (slot <= 4) g.playerChars[slot - 1] = nullptr;
  }
  BgFree(g.stageBg);
  g.stageBg = nullptr;
}

void StageLayersUpdate(int32_t cameraX, int32_t cameraY, int32_t shakeX, int32_t shakeY) {
  GameState& g = *gGame;
  Background* bg = g.stageBg;
  BgUpdateEx(bg, static_cast<float>(cameraX), static_cast<float>(cameraY), -shakeX, -shakeY);
  // Starting from the base each time keeps offsets from adding up over frames, and leaves a usable
  // value when the linked layer isn't found.
  g.stageZOffset = g.stageZOffsetBase;
  if (g.stageZOffsetLink == -1) return;
  if (const BgLayer* layer = BgLayerFindById(bg, g.stageZOffsetLink)) {
    // The layer's own row for this camera (its delta is stored negated).
    const double row = layer->startY + double{layer->deltaY} * cameraY + g.stageZOffsetBase;
    // With startY 10, a stored delta of -1, cameraY -20 and a base of 190, the row is 10 + 20 +
    // 190 = 220.
    g.stageZOffset = UtilFloatToInt(row + 0.999999);
  }
}

void StageLayersDraw(int32_t layerNo) { BgDrawLayerNo(gGame->stageBg, layerNo); }
