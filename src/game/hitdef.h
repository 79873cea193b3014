// The hit family's parameter blocks: HitDef (also ReversalDef and the hit of
// a Projectile), HitOverride, EnvShake and PalFX. A block holds one compiled
// expression per parameter value plus the codes decoded at load time; each
// time its controller runs it is evaluated for the running player into a
// run-time record. A default that follows another key is a copy of that
// key's expression, so it always yields that key's current value.
#pragma once
#include <cstdint>

#include "game/expr.h"
#include "lib/pal-lib.h"

struct CompileContext;
struct TxtFile;
struct PlayerRec;

// A screen shake: the match's, a HitDef's two, and the fall shake of the
// get-hit values.
struct ScreenShake {
  int32_t elapsed;
  int32_t time;
  int32_t dir;  // always 0: dir is read but never stored
  float freq;   // degrees per tick
  float ampl;   // pixels
  float phase;  // degrees
};

enum HitAffectTeam : int32_t { kAffectOwn = 1, kAffectEnemy = 2, kAffectBoth = 3 };
enum HitPriorityType : int32_t { kPriorityHit = 0, kPriorityMiss = 1, kPriorityDodge = 2 };
enum HitAnimType : int32_t {
  kAnimTypeLight = 0,
  kAnimTypeMedium = 1,
  kAnimTypeHard = 2,
  kAnimTypeBack = 3,
  kAnimTypeUp = 4,
  kAnimTypeDiagUp = 5,
};
enum HitGroundType : int32_t { kGroundNone = 0, kGroundHigh = 1, kGroundLow = 2, kGroundTrip = 3 };

// The armed hit definition (one in every player and every projectile).
struct HitDef {
  int32_t active;
  int32_t reversalContact;  // cleared when a ReversalDef is armed; the hit pass sets it
  int32_t affectTeam;       // HitAffectTeam
  int32_t attr;             // hit attribute bits
  int32_t serial;           // activation serial taken when armed
  int32_t id;
  int32_t chainId;
  int32_t noChainId[2];
  int32_t kill;
  int32_t guardKill;
  int32_t fallKill;
  int32_t hitOnce;
  int32_t juggle;  // from the state's juggle; arming keeps it
  int32_t hitDamage;
  int32_t guardDamage;
  int32_t hitGetPower;
  int32_t guardGetPower;
  int32_t hitGivePower;
  int32_t guardGivePower;
  int32_t p2ShakeTime;  // second value of pausetime
  int32_t p1PauseTime;  // first value of pausetime
  int32_t numHits;
  int32_t hitSoundGroup;
  int32_t hitSoundNo;
  int32_t hitSoundFightFx;
  int32_t guardSoundGroup;
  int32_t guardSoundNo;
  int32_t guardSoundFightFx;
  int32_t guardFlag;
  int32_t hitFlag;  // bit 0x001 set when fall is true
  int32_t priority;
  int32_t priorityType;  // HitPriorityType
  int32_t attackWidthFront;
  int32_t attackWidthBack;
  int32_t p1StateNo;
  int32_t p2StateNo;
  int32_t p2GetP1State;
  int32_t p2BindTime;  // fourth value of snap
  int32_t p1SprPriority;
  int32_t p2SprPriority;
  int32_t animType;  // HitAnimType
  int32_t forceStand;
  int32_t reversalAttr;
  int32_t fallDamage;
  int32_t fallAnimType;
  float fallXVel;  // kParamNoFloat: not given
  float fallYVel;
  int32_t fallRecover;
  int32_t fallRecoverTime;
  ScreenShake fallShake;
  int32_t sparkNo;
  int32_t sparkOwn;  // 1: from the player's own animations
  int32_t guardSparkNo;
  int32_t guardSparkOwn;
  int32_t sparkX;
  int32_t sparkY;
  int32_t p1Turns;
  int32_t p1GetP2Facing;  // -1, 0 or 1
  int32_t minDistX;
  int32_t minDistY;
  int32_t maxDistX;
  int32_t maxDistY;
  int32_t p2Facing;  // -1, 0 or 1
  int32_t groundType;  // HitGroundType
  int32_t groundHitTime;
  int32_t groundSlideTime;
  float groundVelX;
  float groundVelY;
  float groundCornerPush;
  int32_t airType;
  int32_t airAnimType;
  int32_t airHitTime;
  int32_t airFall;
  float airVelX;
  float airVelY;
  float airCornerPush;
  int32_t downBounce;
  int32_t downHitTime;
  float downVelX;
  float downVelY;
  float downCornerPush;
  float guardVel;
  int32_t guardHitTime;
  int32_t guardSlideTime;
  int32_t guardCtrlTime;
  int32_t guardDist;
  int32_t guardP2ShakeTime;
  int32_t guardP1PauseTime;
  float guardCornerPush;
  float airGuardVelX;
  float airGuardVelY;
  int32_t airGuardCtrlTime;
  float airGuardCornerPush;
  float yAccel;  // kParamNoFloat: not given
  PalFx palFx;
  ScreenShake shake;
};

// One hit override slot of a player.
struct HitOverride {
  int32_t active;
  int32_t attr;
  int32_t stateNo;  // -1 none
  int32_t time;     // -1 without end
  int32_t forceAir;
};

constexpr int32_t kHitOverrideSlots = 8;

// A player's get-hit values; the hit pass fills them from the attacker's
// HitDef, the gethitvar trigger reads them.
struct GetHitVars {
  int32_t immuneTime;
  int32_t hitBy1;  // hitby/nothitby sets; 0xFFF: hittable by everything
  int32_t hitBy2;
  int32_t hitBy1Time;
  int32_t hitBy2Time;
  int32_t xVelAdd;
  int32_t yVelAdd;
  PlayerRec* lastAttacker;
  int32_t type;
  int32_t animType;
  int32_t airType;
  int32_t groundType;
  int32_t damage;
  int32_t hitCount;
  int32_t fallCount;
  int32_t hitShakeTime;
  int32_t hitTime;
  int32_t slideTime;
  int32_t ctrlTime;
  int32_t recoverTime;
  int32_t lastAttr;
  float xOff;
  float yOff;
  float zOff;
  float xVel;
  float yVel;
  float yAccel;
  int32_t chainId;
  int32_t guarded;
  int32_t isBound;
  int32_t fall;
  int32_t fallDamage;
  float fallXVel;
  float fallYVel;
  int32_t fallRecover;
  int32_t fallTime;
  int32_t fallRecoverTime;
  int32_t fallKill;
  ScreenShake fallShake;
  HitOverride overrides[kHitOverrideSlots];
  int32_t* lastHitSerials;  // owned, one per player slot (-1 at reset)
  float cornerPush;
  int32_t getHitTicks;
};

// The configuration's [Rules] values the HitDef defaults use.
struct HitDefRules {
  float attackLifeToPowerMul;
  float getHitLifeToPowerMul;
};
constexpr HitDefRules kHitDefRulesDefault{3.0f, 2.0f};

// EnvShake block (the controller, and the "envshake." and "fall.envshake."
// keys of a HitDef).
enum EnvShakeSlot : int32_t { kEsTime, kEsDir, kEsAmpl, kEsFreq, kEsPhase, kEsSlotCount };
struct EnvShakeBlock {
  CompiledExpr e[kEsSlotCount];
  int32_t phaseGiven;
};

// PalFX block. The variant picks whose palettes the controller changes.
enum PalFxVariant : int32_t { kPalFxOwn = 0, kPalFxBackground = 1, kPalFxAll = 2 };
enum PalFxSlot : int32_t {
  kPfTime,
  kPfColor,
  kPfAddR,
  kPfAddG,
  kPfAddB,
  kPfMulR,
  kPfMulG,
  kPfMulB,
  kPfSinAddR,
  kPfSinAddG,
  kPfSinAddB,
  kPfPeriod,
  kPfInvertAll,
  kPfSlotCount
};
struct PalFxBlock {
  int32_t variant;  // PalFxVariant
  CompiledExpr e[kPfSlotCount];
};

enum HitDefSlot : int32_t {
  kHdId,
  kHdChainId,
  kHdNoChainId1,
  kHdNoChainId2,
  kHdKill,
  kHdGuardKill,
  kHdFallKill,
  kHdHitOnce,
  kHdAirJuggle,
  kHdHitDamage,
  kHdGuardDamage,
  kHdHitGetPower,
  kHdGuardGetPower,
  kHdHitGivePower,
  kHdGuardGivePower,
  kHdP1PauseTime,
  kHdP2ShakeTime,
  kHdGuardP1PauseTime,
  kHdGuardP2ShakeTime,
  kHdNumHits,
  kHdHitSoundGroup,
  kHdHitSoundNo,
  kHdGuardSoundGroup,
  kHdGuardSoundNo,
  kHdPriority,
  kHdAttackWidthFront,
  kHdAttackWidthBack,
  kHdP1StateNo,
  kHdP2StateNo,
  kHdP2GetP1State,
  kHdP2BindTime,
  kHdP1SprPriority,
  kHdP2SprPriority,
  kHdP1Facing,
  kHdP1GetP2Facing,
  kHdP2Facing,
  kHdForceStand,
  kHdFall,
  kHdFallDamage,
  kHdFallXVel,
  kHdFallYVel,
  kHdFallRecover,
  kHdFallRecoverTime,
  kHdSparkNo,
  kHdGuardSparkNo,
  kHdSparkX,
  kHdSparkY,
  kHdMinDistX,
  kHdMinDistY,
  kHdMaxDistX,
  kHdMaxDistY,
  kHdGroundHitTime,
  kHdGroundSlideTime,
  kHdGroundVelX,
  kHdGroundVelY,
  kHdGroundCornerPush,
  kHdAirHitTime,
  kHdAirFall,
  kHdAirVelX,
  kHdAirVelY,
  kHdAirCornerPush,
  kHdDownBounce,
  kHdDownHitTime,
  kHdDownVelX,
  kHdDownVelY,
  kHdDownCornerPush,
  kHdGuardVel,
  kHdGuardHitTime,
  kHdGuardSlideTime,
  kHdGuardCtrlTime,
  kHdGuardDist,
  kHdGuardCornerPush,
  kHdAirGuardVelX,
  kHdAirGuardVelY,
  kHdAirGuardCtrlTime,
  kHdAirGuardCornerPush,
  kHdYAccel,
  kHdSlotCount
};

struct HitDefBlock {
  CompiledExpr e[kHdSlotCount];
  int32_t affectTeam;
  int32_t attr;
  int32_t priorityType;
  int32_t hitSoundFightFx;
  int32_t guardSoundFightFx;
  int32_t guardFlag;
  int32_t hitFlag;
  int32_t animType;
  int32_t airAnimType;
  int32_t fallAnimType;
  int32_t groundType;
  int32_t airType;
  int32_t sparkOwn;
  int32_t guardSparkOwn;
  int32_t forceStandGiven;
  int32_t reversalAttr;  // set by the compiler before HitDefParse (ReversalDef)
  PalFxBlock palFx;
  EnvShakeBlock shake;
  EnvShakeBlock fallShake;
};

enum HitOverrideSlot : int32_t { kHoStateNo, kHoTime, kHoForceAir, kHoSlotCount };
struct HitOverrideBlock {
  CompiledExpr e[kHoSlotCount];
  int32_t attr;
};

// Readers: 1, or 0 with the message (if any) in the context. The block is
// zero-filled by the caller; on failure the caller frees it. rules null:
// the configuration's defaults.
int HitDefParse(TxtFile* txt, CompileContext* ctx, HitDefBlock* block, const HitDefRules* rules = nullptr);
int HitDefEval(const HitDefBlock* block, HitDef* hitDef, PlayerRec* player);
void HitDefBlockFree(HitDefBlock* block);

int HitOverrideParse(TxtFile* txt, CompileContext* ctx, HitOverrideBlock* block);
int HitOverrideEval(const HitOverrideBlock* block, HitOverride* slot, PlayerRec* player);
void HitOverrideBlockFree(HitOverrideBlock* block);

int EnvShakeParse(TxtFile* txt, CompileContext* ctx, EnvShakeBlock* block, const char* prefix);
int EnvShakeEval(const EnvShakeBlock* block, ScreenShake* shake, PlayerRec* player);
void EnvShakeBlockFree(EnvShakeBlock* block);

// prefixed: read the "palfx." keys (inside a HitDef). The variant is the
// caller's to set.
int PalFxParse(TxtFile* txt, CompileContext* ctx, PalFxBlock* block, int prefixed);
// Clears target and fills it; the caller picks the target by the variant
// (the player's own PalFx, the match's background or global one).
int PalFxEval(const PalFxBlock* block, PalFx* target, PlayerRec* player);
void PalFxBlockFree(PalFxBlock* block);
