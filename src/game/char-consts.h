// A character's 66 numeric constants, read from the [Data], [Size],
// [Velocity] and [Movement] groups of its constants file.
#pragma once
#include <cstdint>

struct CompileContext;
struct TxtFile;

constexpr int32_t kCharConstCount = 66;

enum CharConstIndex : int32_t {
  kCnstDataLife = 0,
  kCnstDataPower = 1,
  kCnstDataAttack = 2,
  kCnstAttackZWidthFront = 3,
  kCnstAttackZWidthBack = 4,
  kCnstDataAirJuggle = 5,
  kCnstAttackDist = 6,
  kCnstProjAttackDist = 7,
  kCnstDataDefence = 8,
  kCnstFallDefenceMul = 9,
  kCnstLieDownTime = 10,
  kCnstXScale = 11,
  kCnstYScale = 12,
  kCnstGroundBack = 13,
  kCnstGroundFront = 14,
  kCnstAirBack = 15,
  kCnstAirFront = 16,
  kCnstZWidth = 17,
  kCnstHeight = 18,
  kCnstProjDoScale = 19,
  kCnstHeadPosX = 20,
  kCnstHeadPosY = 21,
  kCnstMidPosX = 22,
  kCnstMidPosY = 23,
  kCnstShadowOffset = 24,
  kCnstWalkFwdX = 25,
  kCnstWalkBackX = 26,
  kCnstWalkUpX = 27,
  kCnstWalkDownX = 28,
  kCnstRunFwdX = 29,
  kCnstRunFwdY = 30,
  kCnstRunBackX = 31,
  kCnstRunBackY = 32,
  kCnstRunDownX = 33,
  kCnstRunDownY = 34,
  kCnstRunUpX = 35,
  kCnstRunUpY = 36,
  kCnstJumpY = 37,
  kCnstJumpNeuX = 38,
  kCnstJumpFwdX = 39,
  kCnstJumpBackX = 40,
  kCnstJumpUpX = 41,
  kCnstJumpDownX = 42,
  kCnstRunJumpY = 43,
  kCnstRunJumpFwdX = 44,
  kCnstRunJumpBackX = 45,
  kCnstRunJumpUpX = 46,
  kCnstRunJumpDownX = 47,
  kCnstAirJumpNum = 48,
  kCnstAirJumpHeight = 49,
  kCnstAirJumpY = 50,
  kCnstAirJumpNeuX = 51,
  kCnstAirJumpFwdX = 52,
  kCnstAirJumpBackX = 53,
  kCnstAirJumpUpX = 54,
  kCnstAirJumpDownX = 55,
  kCnstYAccel = 56,
  kCnstStandFriction = 57,
  kCnstCrouchFriction = 58,
  kCnstSparkNo = 59,
  kCnstGuardSparkNo = 60,
  kCnstKoEcho = 61,
  kCnstDrawOffsetX = 62,
  kCnstDrawOffsetY = 63,
  kCnstIntPersistIndex = 64,
  kCnstFloatPersistIndex = 65,
};

union CharConstValue {
  int32_t i;
  float f;
};

struct CharConsts {
  CharConstValue v[kCharConstCount];
};

// The const() names in table order, then a null entry; the float flags in
// table order, then -1.
extern const char* const CharConstNames[kCharConstCount + 1];
extern const int32_t CharConstIsFloat[kCharConstCount + 1];
// Index of a const() name (compared whole, lower case), -1 when unknown.
int32_t CharConstIndexOf(const char* name);

// Fills consts and volume from an open constants file. 1, or 0 with the
// message in the context's error text.
int CharConstsRead(CharConsts* consts, int32_t* volume, TxtFile* txt, CompileContext* ctx);
