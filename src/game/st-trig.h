// Triggers: the named values of the script language. The compiler reads a
// redirection, a trigger name and its argument syntax into one TrigNode and
// appends the argument tokens plus one trigger token to an expression. The
// evaluator (st-trig-eval.cpp) gives a trigger token its value for a player,
// and tests a controller's trigger lines.
#pragma once
#include <cstdint>

#include "game/expr.h"

struct CompileContext;
struct PlayerRec;
struct SlotArray;

enum TrigRedirect : int32_t {
  kRedirNone = 0,
  kRedirParent = 1,
  kRedirRoot = 2,
  kRedirHelper = 3,
  kRedirTarget = 4,
  kRedirPartner = 5,
  kRedirEnemy = 6,
  kRedirEnemyNear = 7,
  kRedirPlayerId = 8,
};

// Built-in comparison of the comparing triggers.
enum TrigCompare : int32_t {
  kCmpEq = 0,
  kCmpNe = 1,
  kCmpGt = 2,
  kCmpGe = 3,
  kCmpLt = 4,
  kCmpLe = 5,
  kCmpIntervalCC = 10,  // [lo,hi]
  kCmpIntervalCO = 11,  // [lo,hi)
  kCmpIntervalOC = 12,  // (lo,hi]
  kCmpIntervalOO = 13,  // (lo,hi)
};

enum TrigCode : int32_t {
  kTrigTime = 0,
  kTrigAnimTime = 1,
  kTrigAnimElem = 2,
  kTrigAnim = 3,
  kTrigPos = 4,
  kTrigScreenPos = 5,
  kTrigVel = 6,
  kTrigTimeMod = 7,
  kTrigP2Dist = 8,
  kTrigP2BodyDist = 9,
  kTrigP2Life = 10,
  kTrigFrontEdgeDist = 11,
  kTrigBackEdgeDist = 12,
  kTrigLife = 15,
  kTrigLifeMax = 16,
  kTrigPower = 17,
  kTrigPowerMax = 18,
  kTrigAlive = 19,
  kTrigCommand = 20,
  kTrigHitCount = 30,
  kTrigUniqHitCount = 31,
  kTrigMoveHit = 32,
  kTrigMoveGuarded = 33,
  kTrigMoveContact = 34,
  kTrigMoveReversed = 35,
  kTrigInGuardDist = 36,
  kTrigStateNo = 40,
  kTrigPrevStateNo = 41,
  kTrigP2StateNo = 42,
  kTrigStateType = 43,
  kTrigP2StateType = 44,
  kTrigMoveType = 45,
  kTrigP2MoveType = 46,
  kTrigCtrl = 47,
  kTrigHitDefAttr = 48,
  kTrigRandom = 51,
  kTrigNumProj = 60,
  kTrigProjHit = 62,
  kTrigProjGuarded = 63,
  kTrigProjContact = 64,
  kTrigP1Name = 90,
  kTrigP2Name = 91,
  kTrigP3Name = 92,
  kTrigP4Name = 93,
  kTrigAuthorName = 94,
  kTrigNumPartner = 95,
  kTrigNumEnemy = 96,
  kTrigId = 97,
  kTrigFacing = 99,
  kTrigHitFall = 100,
  kTrigHitShakeOver = 101,
  kTrigHitOver = 102,
  kTrigHitVel = 103,
  kTrigHitPauseTime = 104,
  kTrigCanRecover = 105,
  kTrigPalNo = 107,
  kTrigWinPerfect = 108,
  kTrigWin = 109,
  kTrigLose = 110,
  kTrigDrawGame = 111,
  kTrigMatchOver = 112,
  kTrigGameTime = 113,
  kTrigRoundNo = 114,
  kTrigRoundState = 115,
  kTrigMatchNo = 116,
  kTrigRoundsExisted = 117,
  kTrigTeamSide = 120,
  kTrigTeamMode = 121,
  kTrigIsHomeTeam = 122,
  kTrigNumExplod = 150,
  kTrigNumTarget = 160,
  kTrigGetHitVar = 180,
  kTrigConst = 181,
  kTrigStageVar = 182,
  kTrigTicksPerSecond = 190,
  kTrigIsHelper = 201,
  kTrigNumHelper = 202,
  kTrigParentDist = 203,
  kTrigRootDist = 204,
  kTrigStandby = 205,
  kTrigPi = 300,
  kTrigE = 301,
  kTrigIfElse = 305,
  kTrigLog = 310,
  kTrigSin = 320,
  kTrigCos = 321,
  kTrigTan = 322,
  kTrigAsin = 323,
  kTrigAcos = 324,
  kTrigAtan = 325,
  kTrigExp = 326,
  kTrigLn = 327,
  kTrigAbs = 328,
  kTrigFloor = 329,
  kTrigCeil = 330,
  kTrigAnimElemTime = 331,
  kTrigAnimExist = 332,
  kTrigSelfAnimExist = 333,
  kTrigPlayerIdExist = 334,
  kTrigIsHelperId = 335,
  kTrigNumHelperId = 336,
  kTrigProjHitTime = 337,
  kTrigProjGuardedTime = 338,
  kTrigProjContactTime = 339,
  kTrigNumProjId = 340,
  kTrigNumExplodId = 341,
  kTrigNumTargetId = 342,
  kTrigVar = 343,
  kTrigFVar = 344,
  kTrigSysVar = 345,
  kTrigSysFVar = 346,
  kTrigProjCancelTime = 347,
  kTrigAnimElemNo = 348,
};

// One compiled trigger reference, owned by the expression whose token
// points to it. Starts zero-filled.
struct TrigNode {
  int32_t code;          // TrigCode
  int32_t redirect;      // TrigRedirect
  CompiledExpr redirectArg;  // helper/target/partner/enemy number or player id
  int32_t comparison;    // TrigCompare
  int32_t isFloat;       // 1 when the trigger's value is a float
  int32_t selector;      // first int operand, component, item, command number, code or bits
  int32_t second;        // second int operand of an interval
  int32_t extra;         // element - 1, divisor, win/lose kind, projectile ID, body flag
  int32_t outcome;       // projectile triggers: the number after '='
  float firstF;          // first float operand
  float secondF;         // second float operand of an interval
  char* text;            // name triggers' quoted text (owned), else null
};

// Compiles the trigger at text; appends at most room tokens (its argument
// tokens, then the trigger token). Returns the number appended, 0 on failure.
// end (required) receives the position after the trigger's text.
int32_t TrigCompile(const char* text, CompileContext* ctx, ExprToken* values, uint8_t* types, int32_t room,
                    const char** end);
// text is the label after the opening quote. 1: command number in the
// node's selector, end at the label's end. 0: message in the context.
int TrigCmdLabelFind(const char* text, TrigNode* node, CompileContext* ctx, const char** end);
// 1 and the node's comparison and operands filled, or 0 for no comparison.
int TrigCompareParse(const char* text, TrigNode* node, const char** end);
// Argument values a trigger code takes from the stack.
inline int32_t TrigArity(int32_t code) {
  if (code >= 320 && code <= 348) return 1;
  if (code == kTrigLog) return 2;
  if (code == kTrigIfElse) return 3;
  return 0;
}

// 1 when a controller's triggers hold: every triggerall line (keys (-1,
// line)) and every line of at least one trigger group (keys (group, line)).
int TrigArrayTest(PlayerRec* player, SlotArray* triggers, int32_t groupCount);

// Gives one trigger its value for the evaluating player: resolves the
// redirection, pops the node's arguments (TrigArity) and pushes exactly one
// value with its tag onto the value stack.
void TrigEval(PlayerRec* player, const TrigNode* node);

// Node ownership.
void TrigNodeFree(TrigNode* node);
// Deep copy (redirect argument, text); allocation failure ends the program.
int TrigNodeClone(TrigNode** out, const TrigNode* node);

// gethitvar items: index by name, -1 when unknown; float flag by index.
int32_t TrigGetHitVarIndex(const char* name);
int32_t TrigGetHitVarIsFloat(int32_t index);

// Argument pops of the trigger evaluator. PopInt: 1 int, 2 float (truncated,
// warning "trigger arg truncated to int"), 3 short-circuit (0). PopFloat:
// 2 int or float, 3 short-circuit. Fewer than two words: underflow exit.
int ExprStackPopInt(PlayerRec* player, int32_t* out);
int ExprStackPopFloat(PlayerRec* player, float* out);
[[noreturn]] void ExprStackUnderflow();
