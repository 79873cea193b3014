// State definitions: every '[Statedef N]' group of a character's state files
// with its entry settings and compiled controllers, and the state runner
// that plays a player's current state and the special states once per pass.
#pragma once
#include <cstdint>

#include "game/expr.h"

struct CompileContext;
struct PlayerRec;
struct SlotArray;
struct TxtFile;

// Controllers one state may hold: the player keeps one persistence counter
// per controller position.
constexpr int32_t kStateControllerMax = 512;

struct StateDef {
  SlotArray* controllers;  // SCtrlRec in file order, owned; capacity = their number
  int32_t stateType;       // 1 S, 2 C, 3 A, 4 L, -1 unchanged
  int32_t moveType;        // 0 I, 1 A, 2 H, -1 unchanged
  int32_t physics;         // 0 N, 1 S, 2 C, 3 A, -1 unchanged
  CompiledExpr juggle;
  CompiledExpr facep2;
  CompiledExpr hitdefpersist;
  CompiledExpr hitcountpersist;
  CompiledExpr movehitpersist;
  int32_t sprPriorityGiven;
  CompiledExpr sprPriority;
  CompiledExpr velset[3];
  CompiledExpr ctrl;
  CompiledExpr anim;
  CompiledExpr poweradd;
};

// A character's states keyed by number. The index is built as definitions
// are added, so a look-up costs one hash probe; of two definitions with the
// same number the one added first is found.
struct StateDefTable {
  SlotArray* defs;  // StateDef keyed (number, 0)
  int32_t* indexKeys;
  int32_t* indexSlots;  // slot in defs, -1 empty
  int32_t indexCapacity;  // a power of two
};

// What every controller of one pass is handed.
struct SCtrlContext {
  PlayerRec* nearestEnemy;
  PlayerRec* powerOwner;
  PlayerRec* tagPartner;
  PlayerRec* parent;
  PlayerRec* root;
};

// Loading. Messages go into the context: the innermost one first, then
// "\nError in " with the statedef header and "\nError parsing " with the
// controller header.
StateDefTable* StateDefTableRead(TxtFile* txt, CompileContext* ctx);
int StateDefTableAppend(StateDefTable* table, TxtFile* txt, CompileContext* ctx);
int StateDefParse(TxtFile* txt, StateDef* def, const char* header, CompileContext* ctx);
void StateDefTableFree(StateDefTable* table);
// Frees what one definition owns (its controllers and expressions).
void StateDefFree(StateDef* def);
StateDef* StateDefFind(const StateDefTable* table, int32_t number);
int32_t StateDefCount(const StateDefTable* table);

// Running.
int StateMachineInit(PlayerRec* player, StateDefTable* table);
void SCtrlContextBuild(PlayerRec* player, SCtrlContext* context);
// 1 when a controller of the pass ended it with a change of state.
int StateRunCurrent(PlayerRec* player);
// Flags: 1 the player's own states even in a custom state; 2 run while in
// its own states; 4 run while in a custom state.
int StateRunSpecial(PlayerRec* player, int32_t stateNo, int32_t flags);
