// The program's spine: the entry function (the command line, start-up, the
// logo, the character list and the select definition or the quick match's
// teams, the main loop, shutdown) and the main loop's state machine that
// moves the player through the screens, with the two pose scenes.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/char-consts.h"
#include "game/charsel.h"
#include "game/cmdline.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/init.h"
#include "game/match.h"
#include "game/menus.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/precache.h"
#include "game/stage.h"
#include "game/system-def.h"
#include "lib/bgm.h"
#include "lib/cutscene.h"
#include "lib/gfx.h"
#include "lib/input-lb.h"
#include "lib/kbll-lib.h"
#include "lib/log.h"
#include "lib/pal-lib.h"
#include "lib/snd-lib.h"
#include "lib/timer.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "platform/sys.h"


namespace {

// Rate for menus, storyboards and pose scenes; RoundsState sets its own rate from the speed
// options for the fight, so code that leaves a fight has to put this one back.
constexpr int32_t kScreenFrameRate = 60;
constexpr int32_t kMenuExit = 10;
constexpr int32_t kMenuVersus = 1;
constexpr int32_t kGameTypeNormal = 0;
constexpr int32_t kStateWinPose = 180;
constexpr int32_t kStateLosePose = 170;
constexpr int32_t kPoseSpacing = 40;
// Win target of a quick match whose command line gives no positive round count.
constexpr int32_t kQuickMatchWinsUnset = 1000000;
// Palettes count 1 to 12 in a character's palDefaults but 0 to 11 in a member's palNo, so moving
// from the first to the second takes 1 off.
constexpr int32_t kPalettes = 12;
constexpr size_t kStoryPathSize = 512;  // 511 characters

GameState& G() { return *gGame; }

// The side fields count from 1 while the team and currentEntry arrays count from 0, hence the "-
// 1" where they index those. DemoTeamsBuild writes 0 for no human side.
bool HumanSide() { return G().humanSide == 1 || G().humanSide == 2; }
bool SurvivalSide() { return G().survivalSide == 1 || G().survivalSide == 2; }

// The kept variables of every member of both teams.
void PersistClearAll() {
  // Runs at the title, before a selection and on a reselect, but not between the matches of a run,
  // so the kept variables carry over from one match to the next.
  for (TeamRecord& team : G().team)
    for (auto& entry : team.persist)
      for (PersistVarStore& store : entry) PlayerPersistClear(&store);
}

void StoryboardPlay(const char* file) { StoryboardRun(file, "scene"); }

// A storyboard a character names: its folder joined with the name when
// that file exists, otherwise the name as it stands. The folder keeps its
// closing slash, so joining adds none; a result that does not fit counts
// as missing.
void CharStoryPath(const char* folder, const char* name, char* out) {
  // The same size as the callers' buffers, so a joined path that fits here also fits in out.
  char joined[kStoryPathSize];
  const bool fits = PathJoin(joined, folder, name, sizeof joined) != 0;
  StrCopy(out, kStoryPathSize, fits && FileExists(joined) ? joined : name);
}

// Gives null for an index outside the list, including the -1 that RandomChar returns for an empty
// one, so callers can pass an index on unchecked and test just the pointer.
CharEntry* CharAt(int32_t index) {
  if (index < 0 || index >= G().charCount || !G().charList) return nullptr;
  return &G().charList[index];
}

// A random index into the character list; -1 when it is empty.
int32_t RandomChar() { return G().charCount > 0 ? UtilRand() % G().charCount : -1; }

// ---- Start ----

// Both constant tables must end where the player records expect them to;
// otherwise the program ends before anything is set up.
void ConstTablesCheck() {
  // The last name must be present, and the type table must hold its -1 mark in the place right
  // after the last constant. A constant added to one table but not to the other or to the count
  // trips one of these two tests.
  if (!CharConstNames[kCharConstCount - 1]) {
    std::printf("CnstName doesn't match number of constants\n");
    SysExit(1);
  }
  if (CharConstIsFloat[kCharConstCount] != -1) {
    std::printf("CnstType doesn't match number of constants\n");
    SysExit(1);
  }
}

// The drawing targets cleared, the 320x240 one current with a whole clip.
void ScreenPrepare() {
  LogWrite("Set up graphics...");
  GameState& g = G();
  // The large buffer may be absent. It is handled first because the buffer selected last stays the
  // current target, and that has to be screenBuf.
  if (g.largeScreenBuf) {
    VBufSelect(g.largeScreenBuf, 0);
    VBufClear(0);
  }
  VBufSelect(g.screenBuf, 0);
  VBufClear(0);
  const VBufTargetRec& t = VBufTarget();
  // The last two arguments are the far corner and belong to the clip, so a target 320 wide gets 0
  // to 319.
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
  const char* path = G().select.selectPath;
  LogWrite("Initializing select screen...");
  // The definition is opened first and its characters and stages are loaded second. Both failures
  // append to the game error text, which keeps whatever the failed call put there.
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

// ---- Quick match ----

// Both teams one entry with no members yet, single mode: the quick match
// and the demo match fill them from there.
void TeamsSingleEntryReset() {
  // The counts go to zero but the old member records stay in place; both builders overwrite a
  // member before counting it.
  for (TeamRecord& team : G().team) {
    team.entryCount = 1;
    team.memberTotal = 0;
    team.currentEntryIndex = 0;
    TeamEntry& entry = team.entries[0];
    entry.mode = 0;
    entry.partnerMode = 0;
    entry.memberCount = 0;
  }
}

// Each side's first entry is the one in play.
void CurrentEntriesTake() {
  // The entries are copied by value, so this has to run after the teams are filled; a later change
  // to team[].entries does not show in currentEntry. RoundsState takes the copies again before it
  // sets up a match.
  for (int32_t side = 0; side < 2; ++side) G().currentEntry[side] = G().team[side].entries[0];
}

// Appends the character a command-line name gives to the character list;
// its index. A character that cannot be opened ends the program.
int32_t QuickCharAppend(const char* name) {
  GameState& g = G();
  char folder[kCharTextSize], file[kCharTextSize];
  if (!PathSplit(name, folder, file, sizeof folder)) ErrFatalF("Cannot find character: %s", name);
  char dir[kCharTextSize], def[kCharTextSize];
  int n;
  // A bare name stands for a folder and a file of that name: "abc" gives "chars/abc/" and
  // "abc.def". A name with a folder outside "chars" gets "chars/" put in front, so "mine/abc.def"
  // becomes "chars/mine/" and "abc.def". One that starts with "chars" is taken as it stands.
  if (!folder[0]) {
    n = std::snprintf(dir, sizeof dir, "chars/%s/", name);
    if (n >= 0 && size_t(n) < sizeof dir) n = std::snprintf(def, sizeof def, "%s.def", file);
  } else if (std::strncmp(folder, "chars", 5) != 0) {
    n = std::snprintf(dir, sizeof dir, "chars/%s", folder);
    StrCopy(def, sizeof def, file);
  } else {
    StrCopy(dir, sizeof dir, folder);
    n = StrCopy(def, sizeof def, file) ? 0 : -1;
  }
  // Twice the size, so both parts fit. It is put together before the length check so that the
  // error message can show the path.
  char path[2 * kCharTextSize];
  std::snprintf(path, sizeof path, "%s%s", dir, def);
  if (n < 0 || size_t(n) >= sizeof dir) ErrFatalF("Cannot find character: %s", path);
  TxtFile* txt = TxtParseOpen(path);
  if (!txt) {
    ErrGameTextSetF("Cannot find character: %s", path);
    ErrFatal();
  }
  // The list does not grow here: CharListCreate must have run and a free place must be left.
  UTIL_ASSERT(g.charList && g.charCount < g.charCapacity);
  CharEntry& entry = g.charList[g.charCount];
  entry = CharEntry{};
  // Set before the file is read, so a definition without an [Info] group keeps palettes 1, 2, 3
  // and 4 for the four players.
  for (int32_t k = 0; k < 4; ++k) entry.palDefaults[k] = k + 1;
  if (TxtParseGroupFind(txt, "Info") >= 0) {
    TxtParseGetFmt(txt, "pal.defaults", "%i,%i,%i,%i", &entry.palDefaults[0], &entry.palDefaults[1],
                   &entry.palDefaults[2], &entry.palDefaults[3]);
    // The match-result log names the members by these.
    const char* shown = TxtParseGetValue(txt, "displayname");
    // displayname is preferred, with name as the fallback; with neither the display name stays as
    // the fresh record has it.
    if (!shown) shown = TxtParseGetValue(txt, "name");
    if (shown) QuotedValueCopy(shown, entry.displayName, kCharNameSize - 1);
  }
  TxtParseClose(txt);
  StrCopy(entry.folder, sizeof entry.folder, dir);
  StrCopy(entry.defFile, sizeof entry.defFile, def);
  // The count goes up last, once the entry is complete; the old count is the new entry's index.
  return g.charCount++;
}

}  // namespace

// Seats up to four named players: odd numbers on side 0, even ones on side 1, with 1 and 2 as
// leaders and 3 and 4 as partners. Player 3, for instance, gets side (3 - 1) % 2 = 0 and member (3
// - 1) / 2 = 1. Needs the character list, which QuickCharAppend extends.
void MainQuickTeamsBuild(const LaunchOptions& options) {
  GameState& g = G();
  TeamsSingleEntryReset();
  for (int32_t j = 1; j <= 4; ++j) {
    const char* name = options.playerName[j - 1];
    if (!name[0]) continue;
    const int32_t side = (j - 1) % 2;
    TeamRecord& team = g.team[side];
    TeamEntry& entry = team.entries[0];
    TeamMember& member = entry.members[(j - 1) / 2];
    member = TeamMember{};
    member.playerNo = j;
    member.sideIndex = side;
    member.charIndex = -1;
    // An earlier player with the same name shares its list entry instead of loading the character
    // twice. The member count confirms that player k's seat was filled before its index is read.
    // Names are compared as typed, so two spellings of one path make two entries.
    for (int32_t k = 1; k < j && member.charIndex < 0; ++k) {
      if (g.team[(k - 1) % 2].entries[0].memberCount > (k - 1) / 2 &&
          std::strcmp(options.playerName[k - 1], name) == 0) {
        member.charIndex = g.team[(k - 1) % 2].entries[0].members[(k - 1) / 2].charIndex;
      }
    }
    if (member.charIndex < 0) member.charIndex = QuickCharAppend(name);
    // A default outside 1-12 would give a palette the character has not.
    int32_t pal = g.charList[member.charIndex].palDefaults[j - 1];
    if (pal < 1 || pal > kPalettes) pal = j;
    // A colour from the command line is already 0-based and wins over the default; a default is
    // 1-based, so default 2 becomes palNo 1.
    member.palNo = options.color[j - 1] >= 0 ? options.color[j - 1] : pal - 1;
    if (CmdLinePlayerIsCpu(&options, j)) {
      member.cpu = 1;
    }
    // The second member turns the entry from single into a pair, which is why the players are
    // visited in rising order with the count kept as they come.
    if (++entry.memberCount > 1) {
      entry.mode = 1;
      entry.partnerMode = 1;
      g.gameType = kGameTypeNormal;
    }
    ++team.memberTotal;
    g.playerInputSide[j - 1] = side;
    g.playerActive[j - 1] = 1;
  }
  CurrentEntriesTake();
  g.fight.matchWins = options.rounds > 0 ? options.rounds : kQuickMatchWinsUnset;
  if (options.stageName[0]) {
    const int n = std::snprintf(g.nextStagePath, sizeof g.nextStagePath, "stages/%s.def", options.stageName);
    // A stage name too long for the path is dropped whole rather than cut short; SelectState then
    // falls back to the start stage.
    if (n < 0 || size_t(n) >= sizeof g.nextStagePath) g.nextStagePath[0] = '\0';
  }
}

namespace {

// ---- The states ----

enum class MainState {
  kIntro,
  kTitle,
  kSelect,
  kNextMatch,
  kVersus,
  kMatchLoad,
  kRounds,
  kArcadeProgress,
  kSurvivalCheck,
  kAfterMatch,
  kReselect,
  kArcadeNext,
  kRunEnd,
  // Ends the loop: the while condition sees it before the switch does.
  kReturn,
};

// The storyboards to play after a match (511 characters each).
struct AfterMatchStories {
  char ending[kStoryPathSize];
  char credits[kStoryPathSize];
  char gameOver[kStoryPathSize];
};

// Both sides of a demo match: one random computer-chosen member each.
void DemoTeamsBuild() {
  GameState& g = G();
  g.gameType = kGameTypeNormal;
  g.humanSide = 0;
  TeamsSingleEntryReset();
  for (int32_t j = 1; j <= 2; ++j) {
    TeamRecord& team = g.team[j - 1];
    TeamEntry& entry = team.entries[0];
    TeamMember& member = entry.members[0];
    member = TeamMember{};
    member.playerNo = j;
    member.sideIndex = j - 1;
    member.charIndex = RandomChar();
    // The random palette is 0-based, 0 to 11, and goes through CharReservePal with the character's
    // index; with an empty list there is no character to reserve for and 0 is used.
    member.palNo = member.charIndex >= 0 ? CharReservePal(UtilRand() % kPalettes, member.charIndex) : 0;
    ++entry.memberCount;
    ++team.memberTotal;
    g.playerInputSide[j - 1] = (j - 1) % 2;
    g.playerActive[j - 1] = 1;
  }
  // Clearing the path drops the stage of an earlier match, so SelectState picks the stage of a
  // random character.
  g.nextStagePath[0] = '\0';
  CurrentEntriesTake();
  BgmStop(&g.mainMusic);
}

// The next arcade opponent's stage and music, when the order has one.
void ArcadeStageTake() {
  GameState& g = G();
  if (!HumanSide()) return;
  // ArcadeNextTeamFill is called for its work on the coming opponent as well as for the index it
  // returns. With no valid index the stage and music chosen so far stay.
  const CharEntry* next = CharAt(ArcadeNextTeamFill());
  if (!next) return;
  StrCopy(g.nextStagePath, sizeof g.nextStagePath, next->stagePath);
  StrCopy(g.musicOverride, sizeof g.musicOverride, next->musicPath);
}

MainState SelectState(int32_t startMode) {
  GameState& g = G();
  PersistClearAll();
  // NextMatchState raises this to 1 for the first match of the run, which is what lets the
  // character's intro storyboard play once per run.
  g.runMatchNo = 0;
  if (startMode == kStartQuickMatch) {
    // The teams came from the command line.
  } else if (g.demoMode && !g.demoSelectEnabled) {
    DemoTeamsBuild();
  } else {
    if (!SelectScreen(g.menuChoice, g.menuPlayer)) return MainState::kTitle;
    if (HumanSide()) {
      // The opponent order has to exist before the next opponent can be queued for precaching, and
      // the queue is filled before the precache starts.
      ArcadeOrderBuild();
      if (g.precache.enabled) {
        PrecacheAddArcadeNext();
        PrecacheStart();
      }
    }
    if (SurvivalSide()) {
      // Turns the 1-based survival side into the 0-based index of its opponent: side 1 gives 1,
      // side 2 gives 0.
      const int32_t side = 2 - g.survivalSide;
      SurvivalTeamNext(&g.team[side], side, 1);
    }
  }
  // Reached when neither the command line nor the selection set a stage. If the list is empty too,
  // the path stays empty and NextMatchState fills it.
  if (!g.nextStagePath[0]) {
    if (startMode == kStartQuickMatch) {
      StrCopy(g.nextStagePath, sizeof g.nextStagePath, g.startStage);
    } else if (const CharEntry* c = CharAt(RandomChar())) {
      StrCopy(g.nextStagePath, sizeof g.nextStagePath, c->stagePath);
    }
  }
  TrainingStateInit();
  return MainState::kNextMatch;
}

void NextMatchState() {
  GameState& g = G();
  ++g.runMatchNo;
  ++g.matchCount;
  // Cleared before ArcadeStageTake, which may set it again, so one opponent's music does not carry
  // over to the next match.
  g.musicOverride[0] = '\0';
  ArcadeStageTake();
  // The word "random" is replaced by a real path in the same field, so later steps see a file to
  // load. Without a stage list the start stage serves.
  if (!g.nextStagePath[0] || StrEqualNoCase(g.nextStagePath, "random")) {
    if (g.stageCount > 0 && g.stageList) {
      StrCopy(g.nextStagePath, sizeof g.nextStagePath, g.stageList[UtilRand() % g.stageCount].path);
    } else {
      StrCopy(g.nextStagePath, sizeof g.nextStagePath, g.startStage);
    }
  }
  // Just the first match of a run shows the leader's intro storyboard. A reselect goes straight to
  // kVersus and so does not show it again.
  if (HumanSide() && g.runMatchNo == 1) {
    TimerFrameRateSet(kScreenFrameRate);
    const CharEntry* c = CharAt(g.team[g.humanSide - 1].entries[0].members[0].charIndex);
    if (c && c->introStoryboard[0]) {
      char path[kStoryPathSize];
      CharStoryPath(c->folder, c->introStoryboard, path);
      StoryboardPlay(path);
    }
  }
}

void MatchLoadState(AfterMatchStories* stories) {
  GameState& g = G();
  *stories = AfterMatchStories{};
  // A pose scene turns this off, so it is turned back on for the coming match.
  g.fightScreenVisible = 1;
  if (g.unloadSystem) SystemUnload();
  MatchLogHeader();
  // The tick count is taken on both sides of the stage and portrait loading, and the difference is
  // kept as the load time.
  const int32_t before = Timer().ticks.load();
  if (!StageLoad()) ErrFatal();
  MatchPortraitsLoad();
  g.loadTicks = Timer().ticks.load() - before;
  SndMasterVolumeSet(g.masterWavVolume, g.midiVolume);
  BgmPlay(&g.stage.music);
}

// The frame loop in a mode; a loop that fails ends the program.
void FrameLoopRun(int32_t mode) {
  // A test aid: the screen the frame loop runs, and whether it is a demo.
  LogWrite("Frame loop %i%s\n", mode, G().demoMode ? " demo" : "");
  if (!MatchFrameLoop(mode)) ErrFatal();
  // Palette groups are reset and sounds stopped after every loop, fight or pose scene, so nothing
  // of them runs on into the next screen.
  PalGroupResetAll(G().palGroupList);
  SndStopAll();
}

// Plays the match and picks the next state from its outcome. An accepted continue without a
// reselect returns kRounds, which replays on the stage already loaded; that is why a loss pauses
// the stage music instead of stopping it.
MainState RoundsState(AfterMatchStories* stories) {
  GameState& g = G();
  ScreenInputReset();
  // Winds both teams back to their first entry, which matters when a continue replays a match that
  // had moved on to later ones.
  for (int32_t side = 0; side < 2; ++side) {
    g.team[side].currentEntryIndex = 0;
    g.currentEntry[side] = g.team[side].entries[0];
  }
  MatchSetup();
  // Each GameSpeed step is worth 5 frames per second: 2 with a gameSpeed of 60 gives 70. The floor
  // is 10, so -12 with 60 comes to 0 and runs at 10.
  const int32_t speed = 5 * g.options.GameSpeed + g.gameSpeed;
  TimerFrameRateSet(speed < 10 ? 10 : speed);
  CameraSet(static_cast<float>(g.stage.camStartX), static_cast<float>(g.stage.camStartY));
  g.hitPassEnabled = 1;
  g.controlEnabled = 1;
  FrameLoopRun(4);
  MatchLogRound();
  // The order of these tests matters: an unfinished match skips the survival results, and a match
  // that was quit or has no human side skips the win and continue handling.
  if (!g.matchOver) return MainState::kAfterMatch;
  if (g.quitMatch || !HumanSide()) return MainState::kSurvivalCheck;
  if (g.matchWinner == g.humanSide) return MainState::kArcadeProgress;
  // The human side lost.
  SndMasterVolumeSetRaw(0, 0);
  BgmPause(&g.stage.music);
  // Set ahead of the continue question, so every way out but an accepted continue ends the arcade
  // run in ArcadeNextState.
  g.quitMatch = 1;
  if (!g.continueEnabled) {
    if (g.gameOverEnabled) {
      StrCopy(stories->gameOver, sizeof stories->gameOver, g.gameOverStoryboard);
      // Lets the intro storyboard play again when the loop comes back to kIntro.
      g.introPlayed = 0;
    }
    return MainState::kSurvivalCheck;
  }
  if (ContinueScreen()) {
    g.quitMatch = 0;
    // A reselect needs the match taken down first: AfterMatchState does that and restores the
    // volume, then ReselectState acts on the flag. That is why the volume and music are not
    // brought back here.
    if (g.continueReselect) return MainState::kSurvivalCheck;
    SndMasterVolumeSet(g.masterWavVolume, g.midiVolume);
    BgmResume(&g.stage.music);
    return MainState::kRounds;
  }
  // A flag left set after a refused continue would send ReselectState to the select screen.
  UTIL_ASSERT(!g.continueReselect);
  return MainState::kSurvivalCheck;
}

// Players 1-4 out, then the side's leader (and its partner) posing at the
// screen's centre in the state given.
void PosePlayers(int32_t side, int32_t state) {
  GameState& g = G();
  // A negative firstSlot means there are no slots to walk; lastSlot itself belongs to the range.
  if (g.firstSlot >= 0) {
    for (int32_t s = g.firstSlot; s <= g.lastSlot && s < kPlayerSlotMax; ++s) {
      if (g.slots[s] && g.slots[s]->enabled) PlayerEnableSet(s, 0);
    }
  }
  // Here side counts from 1, since slots go by player number: side 1 has players 1 and 3, side 2
  // has 2 and 4.
  PlayerRec* leader = g.slots[side];
  PlayerRec* partner = g.slots[side + 2];
  if (!leader) return;
  const int32_t centre = g.cameraIntX + VBufTarget().width / 2;
  PlayerEnableSet(side, 1);
  PlayerReset(leader);
  PlayerStateSet(leader, state);
  // Written after the reset and the state change, so the place stands whatever those set. With the
  // centre at 160 and facing 1, a leader with a partner stands at 120 and the partner at 200,
  // turned towards each other; a leader alone stands at 160.
  leader->pos[0] = static_cast<float>(centre - (partner ? kPoseSpacing * leader->facing : 0));
  leader->noKeyCtrl = 1;
  if (!partner) return;
  PlayerEnableSet(side + 2, 1);
  PlayerReset(partner);
  PlayerStateSet(partner, state);
  partner->pos[0] = static_cast<float>(centre + kPoseSpacing * leader->facing);
  partner->facing = -leader->facing;
  partner->noKeyCtrl = 1;
}

// Comes before PosePlayers, which reads the camera position set here and whose players would
// otherwise be put through the round reset after being posed.
void PoseSceneBegin() {
  GameState& g = G();
  g.fightScreenVisible = 0;
  TimerFrameRateSet(kScreenFrameRate);
  RoundReset();
  CameraSet(static_cast<float>(g.stage.camStartX), static_cast<float>(g.stage.camStartY));
}

void PoseSceneRun(int32_t mode) {
  GameState& g = G();
  g.sceneFadePhase = 0;
  g.sceneFadeTimer = 0;
  // No hits during a pose; RoundsState turns the pass on again for the next fight.
  g.hitPassEnabled = 0;
  g.controlEnabled = 1;
  FrameLoopRun(mode);
}

MainState ArcadeProgressState(AfterMatchStories* stories) {
  GameState& g = G();
  // The match just won still counts as remaining, because ArcadeNextState moves the position
  // later. With 3 left and a team of 1 the run goes on; with 1 left and a team of 1 this was the
  // last match and the ending follows.
  if (ArcadeRemaining() > ArcadeNextTeamSize()) return MainState::kSurvivalCheck;
  BgmStop(&g.stage.music);
  const CharEntry* c = CharAt(g.team[g.humanSide - 1].entries[0].members[0].charIndex);
  // The character's own ending replaces both the win pose and the default ending. The default one
  // is reached just through the win screen, while the credits depend on their own switch alone.
  if (c && c->endingStoryboard[0]) {
    CharStoryPath(c->folder, c->endingStoryboard, stories->ending);
  } else if (g.winScreenEnabled) {
    PoseSceneBegin();
    PosePlayers(g.humanSide, kStateWinPose);
    PoseSceneRun(5);
    if (g.defaultEndingEnabled) StrCopy(stories->ending, sizeof stories->ending, g.defaultEndingStoryboard);
  }
  if (g.creditsEnabled) StrCopy(stories->credits, sizeof stories->credits, g.creditsStoryboard);
  g.introPlayed = 0;
  return MainState::kSurvivalCheck;
}

void SurvivalCheckState() {
  GameState& g = G();
  // The results are shown for a finished survival match that was not quit. They need the stage and
  // players, so this state comes before AfterMatchState unloads them.
  if (!g.matchOver || g.quitMatch || !SurvivalSide()) return;
  BgmStop(&g.stage.music);
  if (g.survivalResultsEnabled) MainSurvivalResultsShow();
}

void AfterMatchState(const AfterMatchStories& stories) {
  GameState& g = G();
  // The match's palettes, portraits and stage go before the storyboards play, and the system data
  // comes back after them, ahead of the select or versus screen that may follow.
  PalGroupFree(g.palGroupList);
  MatchPortraitsFree();
  StageUnload();
  TimerFrameRateSet(kScreenFrameRate);
  StoryboardPlay(stories.ending);
  StoryboardPlay(stories.credits);
  StoryboardPlay(stories.gameOver);
  SystemReload();
  SndMasterVolumeSet(g.masterWavVolume, g.midiVolume);
}

// kVersus after a new choice of characters, kTitle when backed out of,
// kArcadeNext when no reselect was asked for.
MainState ReselectState() {
  GameState& g = G();
  if (!g.continueReselect) return MainState::kArcadeNext;
  UTIL_ASSERT(HumanSide());
  PersistClearAll();
  if (!SelectScreen(g.menuChoice, g.menuPlayer)) {
    // Cleared on both ways out, so the next pass through this state does not ask for characters
    // again.
    g.continueReselect = 0;
    return MainState::kTitle;
  }
  g.continueReselect = 0;
  // This path skips NextMatchState, so the opponent's stage is taken and the match counted here.
  // runMatchNo stays as it is because the same match of the run is fought again.
  ArcadeStageTake();
  ++g.matchCount;
  return MainState::kVersus;
}

MainState ArcadeNextState() {
  GameState& g = G();
  if (!HumanSide()) return MainState::kRunEnd;
  // Steps past the opponent just met before asking what remains, so ArcadeRemaining speaks of the
  // coming matches.
  g.arcadeOrderPos += ArcadeNextTeamSize();
  return ArcadeRemaining() > 0 && !g.quitMatch ? MainState::kNextMatch : MainState::kRunEnd;
}

MainState RunEndState(int32_t startMode) {
  GameState& g = G();
  // A precache still at work is cancelled and waited for before the palettes are reset or the loop
  // ends and shutdown begins.
  if (PrecacheIsRunning()) {
    PrecacheCancel();
    PrecacheWait();
  }
  if (startMode == kStartQuickMatch) return MainState::kReturn;
  CharPalsReset();
  // Arcade, survival and demo runs go back through the intro to the title; other matches return
  // straight to character selection.
  return HumanSide() || SurvivalSide() || g.demoMode ? MainState::kIntro : MainState::kSelect;
}

}  // namespace

// Mode 4 is the fight, and 5 and 6 are the win pose and the survival results. Gives 0 as well
// while there is no game state, so it can be asked early.
int MainInFrameLoop() { return gGame && gGame->frameLoopMode >= 4 && gGame->frameLoopMode <= 7 ? 1 : 0; }

// The same test without mode 4, so the fight itself does not count.
int MainInSceneLoop() { return gGame && gGame->frameLoopMode >= 5 && gGame->frameLoopMode <= 7 ? 1 : 0; }

void IntroStoryboardPlay() { StoryboardPlay(G().introStoryboard); }

void MainSurvivalResultsShow() {
  GameState& g = G();
  const int32_t wins = g.roundsWon[g.survivalSide];
  PoseSceneBegin();
  // roundsWon is indexed by the 1-based side. With roundsToWinPose at 5, four wins give the losing
  // pose and five the winning one.
  PosePlayers(g.survivalSide, wins < g.roundsToWinPose ? kStateLosePose : kStateWinPose);
  PoseSceneRun(6);
}

// A run goes from title and selection to kNextMatch, kVersus, kMatchLoad and kRounds, then through
// the optional arcade and survival states to kAfterMatch. From there kReselect may lead back to
// kVersus, and kArcadeNext either starts another match or ends the run. The stories record is
// emptied at kMatchLoad, filled by kRounds and kArcadeProgress, and played at kAfterMatch.
void MainLoop(int32_t startMode) {
  GameState& g = G();
  const bool normal = startMode == kStartNormal;
  AfterMatchStories stories{};
  MainState state = MainState::kIntro;
  while (state != MainState::kReturn) {
    switch (state) {
      case MainState::kIntro:
        if (normal && g.introStoryboard[0] && !g.introPlayed) {
          IntroStoryboardPlay();
          g.introPlayed = 1;
        }
        state = MainState::kTitle;
        break;
      case MainState::kTitle:
        PersistClearAll();
        if (!normal) {
          // No title menu in a quick match, so the choice it would have left is set by hand.
          g.menuChoice = kMenuVersus;
        } else {
          TitleMenuRun();
          // Leaves at once, without kRunEnd; the title comes before any selection has started a
          // precache for the new run.
          if (g.menuChoice == kMenuExit) {
            BgmStop(&g.mainMusic);
            return;
          }
        }
        state = MainState::kSelect;
        break;
      case MainState::kSelect:
        state = SelectState(startMode);
        break;
      case MainState::kNextMatch:
        NextMatchState();
        state = MainState::kVersus;
        break;
      case MainState::kVersus: {
        const bool shown = normal && !(g.demoMode && !g.demoVsEnabled);
        // A versus screen that is not shown counts as passed; one that returns 0 ends the run
        // before anything of the match is loaded.
        state = !shown || VersusScreen() ? MainState::kMatchLoad : MainState::kRunEnd;
        break;
      }
      case MainState::kMatchLoad:
        MatchLoadState(&stories);
        state = MainState::kRounds;
        break;
      case MainState::kRounds:
        state = RoundsState(&stories);
        break;
      case MainState::kArcadeProgress:
        state = ArcadeProgressState(&stories);
        break;
      case MainState::kSurvivalCheck:
        SurvivalCheckState();
        state = MainState::kAfterMatch;
        break;
      case MainState::kAfterMatch:
        AfterMatchState(stories);
        state = MainState::kReselect;
        break;
      case MainState::kReselect:
        state = ReselectState();
        break;
      case MainState::kArcadeNext:
        state = ArcadeNextState();
        break;
      case MainState::kRunEnd:
        state = RunEndState(startMode);
        break;
      case MainState::kReturn:
        break;
    }
  }
}

int MainEntry(int argc, char** argv) {
  ConstTablesCheck();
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
  // A storyboard named on the command line is played alone: no logo, character list or main loop,
  // and then the normal shutdown.
  if (options.storyboard[0]) {
    StoryboardPlay(options.storyboard);
  } else {
    StoryboardPlay(G().logoStoryboard);
    LogWrite("Initializing character info...");
    // Comes before both branches, as the select definition and the quick teams work on this list.
    if (!CharListCreate()) ErrFatal();
    LogWrite("OK\n");
    if (startMode == kStartNormal) {
      SelectScreenPrepare();
    } else {
      LogWrite("Playing quick VS.\n");
      MainQuickTeamsBuild(options);
    }
    LogWrite("Entering main loop.\n");
    MainLoop(startMode);
    LogWrite("Returned from main loop.\n");
  }
  LogWrite("Deinitializing...\n");
  // Read before GameShutdown, because the game state must not be relied on afterwards; the log is
  // still written to after it.
  const long long framesRun = G().framesRun;
  GameShutdown(startMode);
  LogWrite("Frames run: %lld\n", framesRun);
  LogWrite("Successful program termination.\n");
  LogWrite("close log");
  return 0;
}
