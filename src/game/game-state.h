// GameState: the one long-lived record of the program, reached through gGame.
// It is value-initialised (never cleared with memset: it holds atomics), and
// each loader fills its own group.
#pragma once
#include <atomic>
#include <cstdint>

#include "game/charsel.h"
#include "game/config.h"
#include "game/fight-screen.h"
#include "game/gameloop.h"
#include "game/menus.h"
#include "game/p-make.h"
#include "game/precache.h"
#include "game/stage.h"
#include "game/system-def.h"
#include "lib/bgm.h"
#include "lib/gfx.h"
#include "lib/input-lb.h"

struct Font;
struct AnimInstanceList;
struct DrawQueue;
struct PalGroupList;
struct PalFx;
struct SlotArray;
struct SprArchive;
struct SndArchive;
struct AnimSet;
struct Background;
struct ExplodPool;
struct ScreenShake;
struct TextRing;

constexpr int kGameErrorTextSize = 1024;
constexpr int kGamePathSize = 512;
constexpr int kPlayerSlotMax = 65;  // slot 0 unused, 1-4 players, helpers from 5
constexpr int kHelperMax = 56;
constexpr int kTeamEntryMax = 4;
constexpr int kEntryMemberMax = 4;
constexpr int kEntryMembersUsed = 2;  // an entry never holds more than two members

struct TeamMember {
  int32_t playerNo;   // 1-4: member m of side s is player s + 2m
  int32_t charIndex;  // -1 none
  int32_t palNo;      // 0-based
  int32_t sideIndex;  // 0 side 1, 1 side 2: the key set that drives the member
  int32_t cpu;        // 1 computer-controlled
};

struct TeamEntry {
  int32_t mode;         // 0 single, 1 simul
  int32_t partnerMode;  // simul: 0 cpu partner, 1 the other player, 2 generated
  int32_t memberCount;
  TeamMember members[kEntryMemberMax];
};
static_assert(sizeof(TeamEntry) == 23 * sizeof(int32_t));

struct TeamRecord {
  int32_t currentEntryIndex;
  int32_t entryCount;
  int32_t memberTotal;
  TeamEntry entries[kTeamEntryMax];
  PersistVarStore persist[kTeamEntryMax][kEntryMemberMax];
  int32_t recoverBase;
  float recoverBonus;
  float recoverWeight;
  int32_t lifeResetEachRound;
  float lifeScale;
  int32_t roundsToWin;
  int32_t maxDrawGames;
  float lifeRatio;
};

// One of the three AI ramps of [Arcade]: two ints for its start and its end.
struct AiRamp {
  int32_t start[2];
  int32_t end[2];
};
enum AiRampKind : int32_t { kAiRampArcade = 0, kAiRampTeam = 1, kAiRampSurvival = 2 };

// The global AssertSpecial flags (intro, roundnotover, noko, nokosnd, nokoslow,
// nomusic, globalnoshadow, timerfreeze, nobardisplay, nobg, nofg; the numbers
// AssertSpecialDecode gives).
constexpr int32_t kGlobalAssertCount = 11;
enum GlobalAssertFlag : int32_t {
  kGlobalAssertIntro = 0,
  kGlobalAssertRoundNotOver = 1,
  kGlobalAssertNoKo = 2,
  kGlobalAssertNoKoSnd = 3,
  kGlobalAssertNoKoSlow = 4,
  kGlobalAssertNoMusic = 5,
  kGlobalAssertGlobalNoShadow = 6,
  kGlobalAssertTimerFreeze = 7,
  kGlobalAssertNoBarDisplay = 8,
  kGlobalAssertNoBg = 9,
  kGlobalAssertNoFg = 10,
};

// One of the match's two pause records (0 Pause, 1 SuperPause), filled by
// the Pause and SuperPause controllers.
struct PauseRecord {
  PalGroupFlag darkenGroups;  // the players to darken
  int32_t darken;
  int32_t timeLeft;  // ticks
  int32_t pauseBg;
  int32_t endCmdBufTime;
};

// The pools whose full state refuses a spawn. The status log names each
// once per round, the first time it refuses one; the warnings ring never.
enum SpawnPool : int32_t {
  kSpawnPoolExplods = 0,
  kSpawnPoolSysExplods = 1,
  kSpawnPoolHelpers = 2,
  kSpawnPoolProjectiles = 3,
  kSpawnPoolCount
};
// The round (match and round number) in which a pool last refused a spawn.
struct SpawnRefusal {
  int32_t noted;
  int32_t matchNo;
  int32_t roundNo;
};

struct GameState {
  // 1. Folders and version.
  char startDir[kGamePathSize];
  char baseDir[kGamePathSize];
  int32_t dirWritable;
  int32_t versionMonth, versionDay, versionYear;  // compare with GameVersionCompare

  // 2. Next match.
  char nextStagePath[kGamePathSize];
  char musicOverride[kGamePathSize];

  // 3. Title and option screen settings.
  TitleInfo titleInfo;
  OptionInfo optionInfo;

  // 4. Stage.
  StageInfo stage;

  // 5. Character list and arcade order.
  CharEntry* charList;
  int32_t charCount;
  int32_t charLoaded;
  int32_t charCapacity;
  // Characters the cache may hold: playercache + 2, raised by the select
  // screen. After start-up it is read and changed only under the character
  // cache's own lock (CharCacheHasRoom, CharCacheLimitRaise).
  int32_t charCacheLimit;
  int32_t* arcadeOrder;  // capacity charCapacity + 30
  int32_t arcadeOrderCount;
  int32_t arcadeOrderPos;
  int32_t arcadeMatchesDone;
  int32_t arcadeMaxMatches[10];
  int32_t teamMaxMatches[10];

  // 6. Pre-loading worker.
  PrecacheState precache;

  // 7. Select data.
  SelectConfig select;

  // 8. Storyboards and end screens.
  char logoStoryboard[kGamePathSize];
  char introStoryboard[kGamePathSize];
  int32_t introPlayed;
  int32_t creditsEnabled;
  char creditsStoryboard[kGamePathSize];
  int32_t defaultEndingEnabled;
  char defaultEndingStoryboard[kGamePathSize];
  int32_t winScreenEnabled;
  ScreenElemDef winText;
  int32_t winPoseTime, winFadeInTime, winFadeOutTime;
  int32_t survivalResultsEnabled;
  ScreenElemDef winsText;
  int32_t survivalShowTime, survivalFadeInTime, survivalFadeOutTime;
  int32_t roundsToWinPose;
  int32_t continueEnabled;
  char continueStoryboard[kGamePathSize];
  int32_t gameOverEnabled;
  char gameOverStoryboard[kGamePathSize];
  VsScreenInfo vsScreen;

  // 9. Mode and flow.
  StageEntry* stageList;
  int32_t stageCount;
  int32_t gameType;  // 0 normal, 1 survival, 2 watch, 3 training
  int32_t playerInputSide[4];
  int32_t humanSide, survivalSide;
  int32_t menuChoice, menuPlayer;
  int32_t frameLoopMode;  // 4 fight, 5 win screen, 6 survival results

  // 10-12. Teams.
  TeamRecord team[2];  // index 0 is side 1
  TeamEntry currentEntry[2];
  int32_t continueReselect;
  int32_t quitMatch;

  // 13. Drawing resources (video buffers).
  SprArchive* screenBuf;       // 320 x 240
  SprArchive* largeScreenBuf;  // 640 x 480, only with doubleres
  SprArchive* targetBuf;       // the large one when it exists
  Font* debugFont[2];
  AnimInstanceList* animList;
  DrawQueue* drawQueue;
  PalGroupList* palGroupList;
  // afterimagemax trails of 60 frames each (AfterImage).
  SlotArray* afterImagePool;
  int32_t stageZOffset;      // the draw z offset, set every frame from the two below
  int32_t stageZOffsetBase;  // [StageInfo] zoffset
  int32_t stageZOffsetLink;  // [StageInfo] zoffsetlink: the layer id it follows, -1 none
  int32_t vretrace;
  // The EnvColor effect: ticks left (-1 until changed, 0 off), filled below
  // the players rather than over everything, and the 5:6:5 fill colour.
  int32_t envColorTime;
  int32_t envColorUnder;
  int32_t envColor;

  // 14. Fight screen.
  FightScreenDef fight;
  ComboRecord combo[3];  // indexed by side 1 and 2; 0 unused

  // 15. Portraits and explods.
  SprArchive* portraits[2][kTeamEntryMax];
  int32_t fightScreenVisible;
  ExplodPool* explods;
  ExplodPool* sysExplods;

  // 16. Motif and system data.
  char motifFile[kGamePathSize];
  char motifDir[kGamePathSize];
  SprArchive* systemSprites;
  char systemSpritesPath[kGamePathSize];
  SndArchive* systemSounds;
  char systemSoundsPath[kGamePathSize];
  AnimSet* systemAnims;
  Font* systemFonts[10];
  Background* versusBg;
  Background* titleBg;
  Background* selectBg;
  Background* optionBg;
  BgmDef titleBgm;
  BgmDef vsBgm;
  BgmDef selectBgm;
  Background* stageBg;
  PalFx* bgPalFx;   // set by BGPalFX
  PalFx* allPalFx;  // set by AllPalFX

  // 17. Sound and music settings ([Sound win]).
  int32_t soundEnabled;
  int32_t wavVolume;
  int32_t masterWavVolume;
  int32_t cdaVolume;
  int32_t midiVolume;
  int32_t mp3Volume;
  int32_t modVolume;
  MusicState mainMusic;

  // 18. Run-time values of the game thread.
  int32_t gameTick;
  // The frame loop's pause bookkeeping goes here with the loop.
  // Frame skipping and what presentation reads (picture320 is the screen buffer).
  DispState disp;
  int32_t pausedFlag;
  int32_t randSeed;
  float cameraX, cameraY;  // stage x at the screen's centre line, and the view's stage y
  float cameraTargetX, cameraTargetY;  // where the camera is heading
  int32_t cameraIntX, cameraIntY;      // cameraX and cameraY truncated toward zero
  // The per-round scratch values go here with the round set-up.

  // 19. Rules ([Rules]).
  int32_t gameTypeRule;  // 1 for a gametype beginning with "m", 0 for "v"
  float attackLifeToPowerMul;
  float getHitLifeToPowerMul;
  float superTargetDefenceMul;

  // 20. Key and pad configuration.
  KeyConfig userKeys[2];     // the players' own keyboard keys
  KeyConfig defaultKeys[2];  // the built-in keys the players read
  KeyConfig padKeys[2];      // active pad buttons
  KeyConfig filePadKeys[2];  // pad buttons as read from the file
  int32_t p1UseKeyboard, p2UseKeyboard;
  int32_t p1PadUsed, p2PadUsed;
  int32_t p1PadType, p2PadType;
  int32_t forceFeedback;
  int32_t psxDelay;

  // 21. The match's own input queue, 32 codes.
  InputRing matchInputRing;

  // 22. Player table.
  int32_t playerSlotCount;  // 4 + helperSlotCount
  int32_t helperSlotCount;
  int32_t playerCount;
  CharData* playerChars[4];
  PlayerRec* slots[kPlayerSlotMax];
  int32_t playerActive[4];
  int32_t firstSlot, lastSlot;  // -1 when none
  int32_t enabledCount;         // slots whose player is enabled
  int32_t nextPlayerId;         // the id the next created player takes
  // The helpers' working arrays go here with that module.
  // The hit pass's players of this tick in slot order, then a null entry.
  PlayerRec* hitPassList[kPlayerSlotMax + 1];
  int32_t hitPassCount;

  // 23. Round state.
  int32_t controlEnabled;
  int32_t hitPassEnabled;
  int32_t demoMode;
  int32_t demoWaitTime;
  int32_t demoSelectEnabled;
  int32_t demoVsEnabled;
  int32_t demoFightEndTime;
  int32_t demoFightPlayBgm;
  int32_t demoFightBarsDisplay;
  int32_t demoIntroWaitCycles;
  int32_t demoDebugInfo;
  int32_t demoTimer;  // ticks the demo match has run
  int32_t demoCount;  // demo matches since the intro was last played
  int32_t noKoMode;   // training and demo mode: no KO ends a round
  std::atomic<int32_t> windowActive;  // written by the display switch callbacks
  int32_t pauseOwner = -1;            // 0 Pause, 1 SuperPause, -1 none
  PauseRecord pauseRecord[2];         // 0 Pause, 1 SuperPause
  int32_t activeMark[kPlayerSlotMax];  // 1 when the slot's player takes part in this tick
  SpawnRefusal spawnRefused[kSpawnPoolCount];
  int32_t roundPhase;  // 0 intro fade, 1 intro, 2 fight, 3 over, 4 win poses
  int32_t phaseTimer;  // ticks since the phase began
  int32_t introTimer;  // ticks of phase 1 since the intro was last asserted
  int32_t roundEndTime;     // phaseTimer at which phase 4 ends
  int32_t overTimeSaved;    // phaseTimer at the last tick of phase 3
  int32_t roundEndSkipped;  // a player skipped the rest of the win poses
  int32_t skipRequest;      // a player asked to skip the intro
  int32_t curtainOn;        // the curtain bars of a skipped intro
  int32_t curtainSize;
  int32_t curtainSpeed;
  int32_t roundNo;
  int32_t roundsWon[3];  // indexed by side 1 and 2; 0 unused
  int32_t roundTimer;
  int32_t fightTicks;  // ticks spent in phase 2 (the recovery between rounds reads it)
  int32_t roundResult;   // 0 none, 1 KO, 2 double KO, 3 time over
  int32_t roundWinner;   // side 1 or 2, 0 none or a draw
  int32_t drawGames;     // drawn rounds of the match
  int32_t roundCounted;  // 1 once this round's result was added to the wins
  // KO slow motion: the step, the accumulator the frame loop runs down, and
  // the ticks left.
  int32_t slowStep, slowAcc, slowTime;
  // Asserted by players during their update, cleared by the logic tick
  // before the updates.
  uint8_t globalAssert[kGlobalAssertCount];
  // Set while the players are updated when another update pass is needed
  // (a helper spawned during the pass takes part in the same tick).
  int32_t updatePending;
  // The screen shake (EnvShake): total ticks, ticks done, the screen offsets,
  // and the wave the shake follows.
  int32_t shakeTime, shakeTick, shakeX, shakeY;
  float shakeFrequency, shakeAmplitude, shakePhase;
  // The match-wide activation serial: each HitDef armed takes the next one.
  int32_t activationSerial;
  int32_t winIcons[4][10];
  int32_t sceneFadePhase;  // pose scenes: 0 fade in, 1 shown, 2 fade out
  int32_t sceneFadeTimer;  // ticks in that phase
  int32_t runMatchNo;
  int32_t matchCount;
  int32_t matchWinner;
  int32_t matchOver;

  // 24. Configuration.
  int32_t videoWidth, videoHeight, videoDepth;
  int32_t videoDriver;  // four-letter id as configured (see platform/driver-map.h)
  int32_t blitMode;     // 0 none, 1 page flipping, 2 triple buffering
  int32_t stretch;
  int32_t doubleRes;  // 0-4
  int32_t videoVretrace;
  int32_t wavDevice;   // driver id, -1 auto, 0 none
  int32_t midiDevice;  // driver id, -1 auto, 0 none
  int32_t wavChannels;
  int32_t modVoices;
  int32_t stereoEffects;
  int32_t panningWidth;
  int32_t reverseStereo;
  int32_t pauseBgmOnDefocus;
  int32_t noMusic;
  int32_t playCda, playMp3, playMidi, playMod;
  char cdaDevice[32];
  int32_t gameSpeed;
  int32_t drawShadows;
  int32_t afterImageMax;
  int32_t layeredSpriteMax;
  int32_t explodMax;
  int32_t sysExplodMax;
  int32_t helperMax;
  int32_t playerProjectileMax;
  int32_t playerPalMax;
  int32_t firstRun;
  int32_t playerCache;
  int32_t precacheEnabled;
  int32_t bufferedRead;
  int32_t unloadSystem;
  int32_t pauseOnDefocus;
  int32_t aiRandomColor;
  int32_t aiCheat;
  AiRamp aiRamps[3];  // by AiRampKind
  int32_t matchLogEnabled;
  char matchLogFile[kGamePathSize];

  // 25. Command-line values, -1 when not given.
  int32_t cmdAi[4];
  int32_t cmdColor[4];
  int32_t cmdLife[4];
  int32_t cmdPower[4];
  int32_t noJoy;

  // 26. Options, training menu, start stage.
  GameOptions options;
  TrainingState training;
  char startStage[kGamePathSize];

  // 27. Load-time counters (timer ticks).
  int32_t stageBgLoadTicks;
  int32_t playerLoadTicks[4];
  int32_t loadTicks;
  int32_t palGroupCount;

  // 28. Debug and flags.
  int32_t debugShow;  // the debug overlay is on
  int32_t debugSlot;
  int32_t quickVs;
  int32_t debug;
  int32_t allowDebugMode;
  int32_t allowDebugKeys;
  int32_t clsnDisplay;

  // 29. Debug clipboard: 8 lines of 77 characters.
  TextRing* clipboard;

  // 30. The chained error message the fatal-error exit shows.
  char errorText[kGameErrorTextSize];

  // 31. Speed and debug requests.
  int32_t speedup;
  int32_t speedTest;
  int32_t roundResetRequest;
  int32_t matchReloadRequest;
  int32_t stressTest;
  int32_t screenshotPending;  // F12 while paused: saved at the next pass, without the "PAUSED" box

  // A test aid: the frames every screen loop presented, written to the
  // status log at shutdown.
  int64_t framesRun;
};

extern GameState* gGame;

// One more frame presented by a screen loop.
inline void GameFrameCounted(GameState& g) { ++g.framesRun; }

// Allocates the record value-initialised (start-up, before the
// configuration is read); 1 ok (also when it exists), 0 no memory.
int GameStateCreate();
// The game variables, creating the record first when it does not exist:
// the start folder, the version, the writability of the folder, the screen
// buffers (the 320x240 one cleared and made the drawing target; the 640x480
// one with doubleres) with the presentation state, the draw queue, the
// shared animation list, the after-image pool, the palette group list, the
// match input ring, the defaults and the clipboard. Needs the graphics
// library up. 1 ok; 0 with the reason in the error text and everything it
// made released, the record kept for the fatal-error exit.
int GameVarsInit();
// Releases the game variables (the debug fonts first) and the record;
// nothing when it is gone.
void GameVarsFree();
// Adds a member to entry `entry` of side `side`'s team (side 1 or 2): member m
// of the entry is player side + 2m; the character is -1 until the caller sets
// it. More than two members in an entry, or an entry past the fourth, is an
// internal consistency failure.
TeamMember* TeamMemberAdd(TeamRecord* team, int32_t side, int32_t entry);
// Whether a match frame loop runs (modes 4 to 7), and whether it runs one of
// the pose scenes rather than a fight (modes 5 to 7).
int MainInFrameLoop();
int MainInSceneLoop();
// The entry function: the whole program, from the command line to shutdown;
// 0, every failure ending the process through the fatal-error exit.
int MainEntry(int argc, char** argv);
// The screens one after the other, from the intro to Exit (a normal start)
// or through the one match named on the command line (kStartQuickMatch).
void MainLoop(int32_t startMode);
// The survival results scene: the survival side's leader and partner
// posing, winning or losing by the rounds won.
void MainSurvivalResultsShow();
// The motif's intro storyboard.
void IntroStoryboardPlay();
struct LaunchOptions;
// The two teams of a quick match from the players the command line names,
// each new character appended to the character list (a character that
// cannot be opened ends the program); the rounds to win and the stage.
void MainQuickTeamsBuild(const LaunchOptions& options);
// 1 when pool has not yet refused a spawn in this round (the caller then
// writes its status log line), 0 once it has.
int GameSpawnRefusalFirst(int32_t pool);
// Forgets every pool's refusal (a new round).
void GameSpawnRefusalsReset();
// Compares a (month, day, year) date with the engine version by year, then
// month, then day: -1 earlier, 0 the same, 1 later.
int GameVersionCompare(int32_t month, int32_t day, int32_t year);
// Starts the match's screen shake (EnvShake, a fall's shake) from shake.
void GameShakeStart(const ScreenShake& shake);
