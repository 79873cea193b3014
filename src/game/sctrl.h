// The state-controller compiler: one '[State n, m]' group of a character's
// state files becomes an SCtrlRec (a type code, a pool of compiled trigger
// lines, persistence, up to six compiled parameter slots and, for the larger
// controllers, a parameter block). Nothing is parsed again at run time.
#pragma once
#include <cstddef>
#include <cstdint>

#include "game/expr.h"

struct CompileContext;
struct HitDefRules;
struct PlayerRec;
struct SlotArray;
struct TxtFile;

enum class SCtrlType : int32_t {
  Null = 0,
  ChangeState = 1,
  SelfState = 2,
  Turn = 3,
  VarSet = 4,
  VarAdd = 5,
  VarRandom = 6,
  VarRangeSet = 7,
  LifeSet = 10,
  LifeAdd = 11,
  PowerSet = 12,
  PowerAdd = 13,
  CtrlSet = 20,
  PosSet = 21,
  PosAdd = 22,
  PosFreeze = 23,
  VelSet = 24,
  VelAdd = 25,
  VelMul = 26,
  Gravity = 27,
  Offset = 28,
  HitBy = 30,  // also nothitby
  ChangeAnim = 32,
  ChangeAnim2 = 33,
  PlaySnd = 34,
  StopSnd = 35,
  SndPan = 36,
  HitDef = 37,
  ReversalDef = 38,
  Projectile = 39,
  Width = 40,
  ScreenBound = 50,
  SprPriority = 51,
  AngleDraw = 60,
  AngleSet = 61,
  AngleAdd = 62,
  AngleMul = 63,
  Trans = 65,
  TargetBind = 70,
  BindToTarget = 71,
  TargetState = 72,
  TargetPowerAdd = 73,
  TargetLifeAdd = 74,
  TargetVelSet = 75,
  TargetVelAdd = 76,
  TargetFacing = 77,
  TargetDrop = 78,
  AttackDist = 90,
  PlayerPush = 91,
  HitFallSet = 100,
  HitVelSet = 101,
  HitFallDamage = 102,
  HitFallVel = 103,
  HitAdd = 104,
  AttackMulSet = 105,
  DefenceMulSet = 106,
  StateTypeSet = 110,
  HitOverride = 120,
  MoveHitReset = 130,
  AssertSpecial = 150,
  EnvShake = 200,
  FallEnvShake = 201,
  EnvColor = 202,
  GameMakeAnim = 203,
  AfterImage = 210,
  AfterImageTime = 211,
  Pause = 212,
  SuperPause = 214,
  MakeDust = 215,
  PalFx = 216,  // also bgpalfx and allpalfx (the block's variant)
  Explod = 220,
  RemoveExplod = 221,
  ExplodBindTime = 222,
  ModifyExplod = 223,
  Helper = 300,
  DestroySelf = 301,
  ParentVarSet = 304,
  ParentVarAdd = 305,
  DisplayToClipboard = 310,
  AppendToClipboard = 311,
  ClearClipboard = 312,
  BindToParent = 320,
  BindToRoot = 321,
  TagIn = 10051,
  TagOut = 10052,
};

// Variable kinds of the variable controllers (slot 2). kSCtrlVarNone: a
// varset/varadd with a value but neither v nor fv; it writes nothing.
enum SCtrlVarKind : int32_t {
  kSCtrlVarNone = -1,
  kSCtrlVarInt = 0,
  kSCtrlVarFloat = 1,
  kSCtrlVarSysInt = 3,
  kSCtrlVarSysFloat = 4,
};

constexpr int32_t kSCtrlSlots = 6;
constexpr int32_t kSCtrlClipboardParams = 5;
constexpr int32_t kSCtrlTriggerAll = -1;  // key1 of the triggerall lines

// One compiled controller, zero-filled before compiling (every slot starts
// as the int constant 0). Owned by its state's controller list under the
// keys (type code, controller index).
struct SCtrlRec {
  SlotArray* triggers;  // CompiledExpr per line, keyed (group from 0, line from 0)
  int32_t triggerGroups;
  int32_t persistent;
  int32_t ignoreHitPause;
  SCtrlType type;
  CompiledExpr slot[kSCtrlSlots];
  void* block;  // the type's parameter block, the clipboard text, or null
};

// Compiles the file's current group into a record added to list under
// (type code, index). 1, or 0 with the message chain in the context (the
// caller appends its "\nError parsing" line). rules null: the
// configuration's defaults.
int SCtrlParse(TxtFile* txt, SlotArray* list, int32_t index, CompileContext* ctx,
               const HitDefRules* rules = nullptr);
// Reads type, sets the code, compiles the slots and builds the block.
int SCtrlParseType(TxtFile* txt, SCtrlRec* rec, CompileContext* ctx, const HitDefRules* rules = nullptr);
// Releases everything the record owns and zeroes it.
void SCtrlFree(SCtrlRec* rec);

// The controller names with their codes, for tests and tools.
struct SCtrlTypeName {
  const char* name;
  SCtrlType type;
};
const SCtrlTypeName* SCtrlTypeNames(int32_t* count);

// Formats a clipboard controller's text with its evaluated parameters, one
// conversion at a time through the content formatter: an int conversion
// takes an int (a float result truncated), a float conversion a double.
// Writes at most size - 1 characters; returns the length.
size_t SCtrlClipboardFormat(const SCtrlRec* rec, PlayerRec* player, char* out, size_t size);
