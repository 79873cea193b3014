// Entry of the engine: the command line, start-up, the screens, shutdown.
// Until the title menu and the main loop exist, the screens are the motif's
// logo storyboard, or the storyboard the command line names, and with two
// players named one quick match.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "game/charsel.h"
#include "game/cmdline.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/init.h"
#include "game/match.h"
#include "game/menus.h"
#include "game/p-make.h"
#include "game/stage.h"
#include "lib/joy-lib.h"
#include "lib/snd-lib.h"
#include "lib/txt-parse.h"
#include "lib/bgm.h"
#include "lib/cutscene.h"
#include "lib/gfx.h"
#include "lib/input-lb.h"
#include "lib/kbll-lib.h"
#include "lib/pal-lib.h"
#include "lib/util.h"
#include "lib/log.h"
#include "lib/timer.h"
#include "lib/vbuf.h"

namespace {

constexpr int32_t kScreenFrameRate = 60;

// The drawing targets cleared, the 320x240 one current with a whole clip.
void ScreenPrepare() {
  LogWrite("Set up graphics...");
  GameState& g = *gGame;
  if (g.largeScreenBuf) {
    VBufSelect(g.largeScreenBuf, 0);
    VBufClear(0);
  }
  VBufSelect(g.screenBuf, 0);
  VBufClear(0);
  const VBufTargetRec& t = VBufTarget();
  VBufClipSet(0, 0, t.width - 1, t.height - 1);
}

void TimerPrepare() {
  LogWrite("timer...");
  TimerFpsWindowSet(30);
  TimerTicksSet(0);
  TimerFrameRateSet(kScreenFrameRate);
  LogWrite("OK\n");
}

void SelectScreenPrepare() {
  const char* path = gGame->select.selectPath;
  LogWrite("Initializing select screen...");
  if (!SelectDefOpen(path)) {
    ErrGameTextAppendF("\nCannot load char select data in %s", path);
    ErrFatal();
  }
  LogWrite("finding characters...");
  if (!SelectDefLoad()) {
    ErrGameTextAppendF("\nError finding characters/stages in %s", path);
    ErrFatal();
  }
  LogWrite("OK\n");
}

// ---- The quick match (until the main loop takes it over) ----

constexpr int32_t kGameTypeNormal = 0;
constexpr int32_t kMenuVersus = 1;
constexpr int32_t kQuickMatchWins = 1000000;

// A named character appended to the character list: "name" is the folder
// chars/name/ with name.def; a folder outside chars/ is put under it.
int32_t QuickCharAdd(const char* name) {
  GameState& g = *gGame;
  char folder[kPathMax], file[kPathMax];
  PathSplit(name, folder, file);
  std::string dir = folder, def = file;
  if (dir.empty()) {
    dir = std::string("chars/") + name + "/";
    def = std::string(file) + ".def";
  } else if (dir.compare(0, 5, "chars") != 0) {
    dir = "chars/" + dir;
  }
  const std::string path = dir + def;
  TxtFile* txt = g.charCount < g.charCapacity ? TxtParseOpen(path.c_str()) : nullptr;
  if (!txt) ErrFatalF("Cannot find character: %s", path.c_str());
  CharEntry& e = g.charList[g.charCount];
  e = CharEntry{};
  for (int32_t k = 0; k < 4; ++k) e.palDefaults[k] = k + 1;
  if (TxtParseGroupFind(txt, "Info") >= 0) {
    TxtParseGetFmt(txt, "pal.defaults", "%i,%i,%i,%i", &e.palDefaults[0], &e.palDefaults[1], &e.palDefaults[2],
                   &e.palDefaults[3]);
    const char* shown = TxtParseGetValue(txt, "displayname");
    if (!shown) shown = TxtParseGetValue(txt, "name");
    if (shown) QuotedValueCopy(shown, e.displayName, kCharNameSize - 1);
  }
  TxtParseClose(txt);
  StrCopy(e.folder, sizeof e.folder, dir.c_str());
  StrCopy(e.defFile, sizeof e.defFile, def.c_str());
  return g.charCount++;
}

void QuickTeamsBuild(const LaunchOptions& options) {
  GameState& g = *gGame;
  LogWrite("Playing quick VS.\n");
  for (TeamRecord& team : g.team) {
    team.entryCount = 1;
    team.memberTotal = 0;
    team.entries[0] = TeamEntry{};
  }
  int32_t charIndex[4] = {-1, -1, -1, -1};
  for (int32_t j = 1; j <= 4; ++j) {
    const char* name = options.playerName[j - 1];
    if (!name[0]) continue;
    const int32_t side = (j - 1) % 2 + 1;
    TeamRecord& team = g.team[side - 1];
    TeamMember* m = TeamMemberAdd(&team, side, 0);
    m->playerNo = j;
    m->sideIndex = (j - 1) % 2;
    for (int32_t k = 0; k < j - 1 && charIndex[j - 1] < 0; ++k)
      if (charIndex[k] >= 0 && std::strcmp(options.playerName[k], name) == 0) charIndex[j - 1] = charIndex[k];
    if (charIndex[j - 1] < 0) charIndex[j - 1] = QuickCharAdd(name);
    m->charIndex = charIndex[j - 1];
    m->palNo = g.charList[m->charIndex].palDefaults[j - 1] - 1;
    if (g.cmdColor[j - 1] >= 0) m->palNo = g.cmdColor[j - 1];
    m->cpu = CmdLinePlayerIsCpu(&options, j);
    TeamEntry& entry = team.entries[0];
    if (entry.memberCount > 1) {
      entry.mode = entry.partnerMode = 1;
      g.gameType = kGameTypeNormal;
    }
    g.playerInputSide[j - 1] = (j - 1) % 2;
    g.playerActive[j - 1] = 1;
  }
  g.currentEntry[0] = g.team[0].entries[0];
  g.currentEntry[1] = g.team[1].entries[0];
  g.fight.matchWins = options.rounds > 0 ? options.rounds : kQuickMatchWins;
  if (options.stageName[0]) std::snprintf(g.nextStagePath, sizeof g.nextStagePath, "stages/%s.def", options.stageName);
}

// What the main loop does for one quick match: the stage, the match, the
// frame loop and the release after it.
void QuickMatchRun() {
  GameState& g = *gGame;
  PlayerPersistClearAll();
  g.menuChoice = kMenuVersus;
  g.runMatchNo = 0;
  if (!g.nextStagePath[0] || StrEqualNoCase(g.nextStagePath, "random"))
    StrCopy(g.nextStagePath, sizeof g.nextStagePath, g.startStage);
  TrainingStateInit();
  ++g.runMatchNo;
  ++g.matchCount;
  g.musicOverride[0] = '\0';
  g.fightScreenVisible = 1;
  MatchLogHeader();
  const int32_t before = Timer().ticks.load();
  if (!StageLoad()) ErrFatal();
  MatchPortraitsLoad();
  g.loadTicks = Timer().ticks.load() - before;
  SndMasterVolumeSet(g.masterWavVolume, g.midiVolume);
  BgmPlay(&g.stage.music);
  KbFlush();
  JoyPoll();
  JoyFlush();
  InputRefreshStates();
  InputClear();
  for (int32_t side = 0; side < 2; ++side) {
    g.team[side].currentEntryIndex = 0;
    g.currentEntry[side] = g.team[side].entries[0];
  }
  MatchSetup();
  TimerFrameRateSet(UtilMax(10, 5 * g.options.GameSpeed + g.gameSpeed));
  CameraSet(static_cast<float>(g.stage.camStartX), static_cast<float>(g.stage.camStartY));
  g.hitPassEnabled = g.controlEnabled = 1;
  if (!MatchFrameLoop(4)) ErrFatal();
  PalGroupResetAll(g.palGroupList);
  SndStopAll();
  MatchLogRound();
  PalGroupFree(g.palGroupList);
  MatchPortraitsFree();
  StageUnload();
  TimerFrameRateSet(kScreenFrameRate);
}

}  // namespace

int main(int argc, char** argv) {
  LogWrite("Parsing command line...\n");
  LaunchOptions options;
  CmdLineParse(&options, argc, argv);
  LogWrite("Parse command line OK\n");
  LogWrite("Initializing...\n");
  int32_t startMode = kStartNormal;
  GameInit(&options, &startMode);
  LogWrite("Initialize OK\n");
  ScreenPrepare();
  TimerPrepare();
  if (options.storyboard[0]) {
    StoryboardRun(options.storyboard, "scene");
  } else {
    StoryboardRun(gGame->logoStoryboard, "scene");
    LogWrite("Initializing character info...");
    if (!CharListCreate()) ErrFatal();
    LogWrite("OK\n");
    if (startMode == kStartNormal) {
      SelectScreenPrepare();
    } else {
      QuickTeamsBuild(options);
      LogWrite("Entering main loop.\n");
      QuickMatchRun();
      LogWrite("Returned from main loop.\n");
    }
  }
  LogWrite("Deinitializing...\n");
  GameShutdown(startMode);
  LogWrite("Successful program termination.\n");
  LogWrite("close log");
  return 0;
}
