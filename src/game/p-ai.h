// The AI's learned move data: one record per move a player started by
// command, kept per player and per character, merged when a player goes and
// written to a learning file per character. Also the part of a player's AI
// state that the state machine and the character cache touch: the AI flag,
// the level, the learning fields and the command lists.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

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

// A player's AI state. The decision-making fields of the AI controller sit
// between the flag and the learning fields.
struct AiPlayerState {
  int32_t isAi;  // 1 = computer-controlled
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

// ---- Stand-ins until the computer players come (the lead replaces this
// block and the one at the end of p-ai.cpp with the AI's own).
// Posts the end of a move; the per-tick AI; clears the tick's events; and
// the learning observation of a player that ran this tick (active 1) or
// was held by a pause (0).
void AiEventPostMoveEnd(PlayerRec* player);
void AiTick(PlayerRec* player);
void AiEventClear(PlayerRec* player);
void AiObserveTick(PlayerRec* player, int32_t active);
// ---- End of the stand-ins.
