// The AI's learned move data: one record per move a player started by
// command, kept per player and per character, merged when a player goes and
// written to a learning file per character. Also the part of a player's AI
// state that the state machine and the character cache touch: the AI flag,
// the level, the learning fields and the command lists.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "game/cmd-buf.h"

struct PlayerRec;
struct ProjRec;
struct SlotArray;

// One learned quantity (16 bytes, also in the file).
struct AiStat {
  float mean;
  int32_t min;
  int32_t max;
  float spread;
};

// The player's state just before the controller that started a move ran.
struct AiSituation {
  int32_t stateNo;
  int32_t stateType;
  int32_t moveType;
  int32_t ctrl;
};

// Up to 9 command label indices followed by -1.
constexpr int32_t kAiCmdListMax = 9;
struct AiCmdList {
  int32_t labels[kAiCmdListMax + 1];
};

// Time, dx, dy of one moment of a move.
struct AiMoment {
  AiStat time;
  AiStat dx;
  AiStat dy;
};

constexpr int32_t kAiSituationMax = 32;
constexpr int32_t kAiOutcomes = 3;  // 0 no contact, 1 guarded, 2 hit
constexpr float kAiUnknown = -32760.0f;

// One learned move, stored by value and written to the file byte for byte.
struct AiMoveRecord {
  AiSituation situations[kAiSituationMax];
  int32_t situationCount;
  int32_t stateNo;
  int32_t stateType;
  AiCmdList commands;
  AiMoment firstActive;
  AiMoment activeEnd[kAiOutcomes];
  AiStat attackBox[4];  // left, top, right, bottom
  AiStat hurtBox[4];
  int32_t hitFlags;
  int32_t guardFlags;
  int32_t attr;
  int32_t reversalAttr;
  AiStat damage;
  AiMoment ctrlBack[kAiOutcomes];
  AiMoment moveEnd[kAiOutcomes];
};
static_assert(sizeof(AiMoveRecord) == 1204, "the learning file holds records byte for byte");

constexpr int32_t kAiGroundRecords = 80;
constexpr int32_t kAiAirRecords = 40;
constexpr int32_t kAiBasicStates = 4;  // states 0, 20, 11, 50

struct AiLearnData {
  SlotArray* ground;  // AiMoveRecord keyed (0, stateNo): moves started standing or crouching
  SlotArray* air;     // moves started in the air
  AiStat basicHurt[kAiBasicStates][4];
};

// A move being watched from its start.
struct AiObservation {
  int32_t obsState;  // 0 none, 1 started, 2 the attack has become active
  int32_t elapsed;
  int32_t obsStateType;
  int32_t startX;
  int32_t startY;
  int32_t startFacing;
  int32_t lastHitSerial;
  int32_t obsProjId;
  int32_t outcome;
  AiMoveRecord record;
};

// One step of an approach: walk or jump to (x, y).
struct AiStep {
  int32_t mode;  // 0 none, 1 walk, 2 jump
  int32_t x;
  int32_t y;
};

enum AiEventKind : int32_t { kAiEventMoveStart = 0, kAiEventMoveEnd = 1, kAiEventTaken = 2 };

// A fact one player's move tells the computer players.
struct AiEvent {
  PlayerRec* sender;
  int32_t kind;     // AiEventKind; -1 for "none" from AiEventTake
  int32_t stateNo;  // the move's state; -1 for a move end
  const SlotArray* learnArray;  // the sender's array the move belongs to, or null
};

enum AiSubState : int32_t { kAiWait = 0, kAiApproach = 1, kAiPerform = 2, kAiGuard = 3, kAiFreePlay = 4 };

constexpr int32_t kAiCandidateMax = 49;
constexpr int32_t kAiEventMax = 10;

// A player's AI state. The decision-making fields sit between the flag and
// the learning fields.
struct AiPlayerState {
  int32_t isAi;  // 1 = computer-controlled
  // Decisions.
  int32_t subState;  // AiSubState
  int32_t prevSubState;
  int32_t subTime;
  int32_t moveMode;  // of the approach step being carried out
  int32_t stepTime;
  int32_t stepStartX;
  AiStep steps[2];
  int32_t stepIndex;
  const AiMoveRecord* chosenMove;
  int32_t chosenStateType;
  int32_t chosenPressed;
  // This player's own learned record of the command move it performs now
  // (opponents read it), or null.
  const AiMoveRecord* curMoveRec;
  PlayerRec* watched;
  AiMoveRecord watchedMove;
  int32_t watching;
  int32_t watchTime;
  int32_t reactCooldown;
  int32_t guardCrouch;
  const AiMoveRecord* candidates[kAiCandidateMax + 1];
  int32_t candidateCount;
  AiEvent events[kAiEventMax];
  int32_t eventCount;
  int32_t moveEndPending;
  // The training dummy's settings.
  int32_t dummyMode;    // 0 dummy, 1 normal AI
  int32_t dummyStance;  // 0 stand, 1 crouch, 2 jump, 3 double jump
  int32_t dummyGuard;   // 0 none, 1 auto
  int32_t dummyNear;    // maximum distance, 0 none
  int32_t dummyFar;     // minimum distance, 0 none
  int32_t dummyButton;  // 0 none, 1-7 = buttons a to start
  int32_t dummyCooldown;
  // Inputs waiting to enter the command buffer, one a tick.
  CommandBuffer pendingBuf;
  int32_t enemyAttacking;
  // Learning.
  int32_t learning;
  AiLearnData learnData;
  AiObservation observation;
  AiCmdList startCommands;
  int32_t startTick;
  AiCmdList triggerCommands;
  int32_t projId;
  AiSituation situation;
  int32_t level;  // 1-9
  AiCmdList pressCommands;
};

// Learned data.
int AiLearnDataInit(AiLearnData* data);
void AiLearnDataFree(AiLearnData* data);
void AiLearnDataClear(AiLearnData* data);
// Number of records in both arrays.
int32_t AiLearnDataCount(const AiLearnData* data);
// Folds every record of source into destination (same key: merged, else
// added). A record that no longer fits a full destination array is dropped,
// as a full player array drops new moves. 1, or 0 when an array cannot be
// created.
int AiLearnDataMerge(AiLearnData* destination, const AiLearnData* source);
int AiLearnDataCopy(AiLearnData* destination, const AiLearnData* source);
// outcome -1: all outcomes.
void AiMoveMerge(AiMoveRecord* stored, const AiMoveRecord* fresh, int32_t outcome);

// Player AI state.
int AiStateInit(AiPlayerState* ai, int32_t learn);
void AiStateFree(AiPlayerState* ai);
void AiStateReset(AiPlayerState* ai);
void AiLevelSet(AiPlayerState* ai, int32_t level);

// Marks the commands the AI chose as active in the player's table: player
// control calls it after recognition every tick.
void AiCmdsMark(PlayerRec* player);

// A command-started move of the player's own states has begun: observing
// it for learning (1 started, 0 learning off), and telling the other
// computer players (the number of events posted).
int AiObserveBegin(PlayerRec* player);
int AiEventPostMoveStart(PlayerRec* player);
// A Projectile controller of the player launched projectile: its id is the
// one the AI watches.
void AiProjIdSet(PlayerRec* player, const ProjRec* projectile);
// Once a tick for every enabled player that is not frozen, after the hit
// pass; active: the player ran this tick.
void AiObserveTick(PlayerRec* player, int32_t active);
// Ends the running observation: stored (1) when keep and there is room.
int AiObserveCommit(PlayerRec* player, int32_t keep);

// The logic tick's computer steps, each over every enabled player in turn:
// the move-end events owed, then the decisions, then the events cleared.
void AiEventPostMoveEnd(PlayerRec* player);
void AiTick(PlayerRec* player);
void AiEventClear(PlayerRec* player);
// The training dummy's tick (AiTick runs it in training with dummy mode 0).
void AiDummyTick(PlayerRec* player, PlayerRec* enemy);

// The event queue between computer players.
int32_t AiEventPost(PlayerRec* sender, int32_t kind, int32_t stateNo, const SlotArray* learnArray);
// Index of the first queued event of kind from sender (null: any), or -1.
int32_t AiEventFind(const PlayerRec* player, const PlayerRec* sender, int32_t kind);
// Copy of that event, which is marked taken; kind -1 when there is none.
AiEvent AiEventTake(PlayerRec* player, const PlayerRec* sender, int32_t kind);

// Whether attacker's attack area (its record's extents, when known, or its
// element's attack boxes) reaches defender's body: 100 or 0.
int32_t AiBoxesMeet(const PlayerRec* defender, const PlayerRec* attacker, const AiMoveRecord* record);
// The player's own learned moves that fit the watched move's opening.
int32_t AiCandidatesBuild(PlayerRec* player, int32_t level);

void AiCmdListClear(AiCmdList* list);
int AiCmdListAdd(AiCmdList* list, int32_t label);
void AiCmdListCopy(AiCmdList* destination, const AiCmdList* source);
int32_t AiCmdListCount(const AiCmdList* list);

// The learning file. The reader replaces data with the file at path (opened
// through the path resolver): 1, or 0 with the reason, if any, in error.
// Records read before a failure stay; a file that cannot be opened is 0
// without a message. The writer writes data to an open stream: 1, or 0 when
// an array is missing or a write falls short. The character cache owns where
// the file lives and how it is replaced; these two own only the bytes.
int AiFileRead(const char* path, AiLearnData* data, char* error, size_t errorSize);
int AiFileWrite(const AiLearnData* data, FILE* stream);
