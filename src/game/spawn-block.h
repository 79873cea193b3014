// Parameter blocks of the controllers that make objects outside the running
// player's state machine: Projectile (with its HitDef and optional
// after-image), Helper, and Explod / ModifyExplod; and the projectile
// builder that evaluates a Projectile block.
#pragma once
#include <cstdint>

#include "game/effect-block.h"
#include "game/hitdef.h"

struct CharConsts;
struct CompileContext;
struct TxtFile;

enum ProjectileSlot : int32_t {
  kPjProjId,
  kPjAnim,
  kPjOffsetX,
  kPjOffsetY,
  kPjHitAnim,
  kPjRemAnim,
  kPjCancelAnim,
  kPjSprPriority,
  kPjEdgeBound,
  kPjStageBound,
  kPjHeightLow,
  kPjHeightHigh,
  kPjVelX,
  kPjVelY,
  kPjRemVelX,
  kPjRemVelY,
  kPjVelMulX,
  kPjVelMulY,
  kPjAccelX,
  kPjAccelY,
  kPjScaleX,
  kPjScaleY,
  kPjHits,
  kPjPriority,
  kPjRemove,
  kPjRemoveTime,
  kPjMissTime,
  kPjShadowR,
  kPjShadowG,
  kPjShadowB,
  kPjPauseMoveTime,
  kPjSuperMoveTime,
  kPjSlotCount
};

struct ProjectileBlock {
  CompiledExpr e[kPjSlotCount];
  int32_t posType;  // PosType
  HitDefBlock hitDef;
  int32_t hasAfterImage;  // afterimage.time was given
  AfterImageBlock afterImage;
};

enum HelperType : int32_t { kHelperNormal = 0, kHelperPlayer = 1, kHelperProjectile = 2 };
constexpr int32_t kHelperNameMax = 47;

enum HelperSlot : int32_t {
  kHpId,
  kHpPosX,
  kHpPosY,
  kHpFacing,
  kHpStateNo,
  kHpKeyCtrl,
  kHpOwnPal,
  kHpSuperMoveTime,
  kHpPauseMoveTime,
  kHpXScale,  // kParamNoFloat: keep the parent's
  kHpYScale,
  kHpGroundBack,  // kParamNoInt: keep the parent's
  kHpGroundFront,
  kHpAirBack,
  kHpAirFront,
  kHpHeight,
  kHpProjDoScale,
  kHpShadowOffset,
  kHpHeadPosX,
  kHpHeadPosY,
  kHpMidPosX,
  kHpMidPosY,
  kHpSlotCount
};

struct HelperBlock {
  CompiledExpr e[kHpSlotCount];
  int32_t helperType;  // HelperType
  int32_t posType;     // PosType
  char name[kHelperNameMax + 1];  // empty: the spawner names the helper
};

// The helper's name: its own, or "<parent>'s helper" cut to fit.
void HelperNameBuild(const HelperBlock* block, const char* parentName, char out[kHelperNameMax + 1]);

// Explod block. In a ModifyExplod most values default to not given
// (kParamNoInt, kParamNoFloat), so it changes only what it names.
enum ExplodSlot : int32_t {
  kExId,
  kExAnim,
  kExPosX,
  kExPosY,
  kExVelX,
  kExVelY,
  kExAccelX,
  kExAccelY,
  kExRandomX,
  kExRandomY,
  kExSuperMove,
  kExSuperMoveTime,
  kExPauseMoveTime,
  kExRemoveTime,
  kExScaleX,
  kExScaleY,
  kExBindTime,
  kExSprPriority,
  kExOnTop,
  kExFacing,
  kExVFacing,
  kExShadowR,
  kExShadowG,
  kExShadowB,
  kExOwnPal,
  kExRemoveOnGetHit,
  kExIgnoreHitPause,
  kExAlphaSrc,
  kExAlphaDst,
  kExSlotCount
};

struct ExplodBlock {
  CompiledExpr e[kExSlotCount];
  int32_t modify;
  int32_t animFightFx;  // 1: the fightfx animations
  int32_t posType;      // PosType, kParamNoInt when not given
  int32_t trans;        // TransKind, kParamNoInt when not given
};

int ProjectileParse(TxtFile* txt, CompileContext* ctx, ProjectileBlock* block, const HitDefRules* rules = nullptr);
void ProjectileBlockFree(ProjectileBlock* block);
int HelperParse(TxtFile* txt, CompileContext* ctx, HelperBlock* block);
void HelperBlockFree(HelperBlock* block);
int ExplodParse(TxtFile* txt, CompileContext* ctx, ExplodBlock* block, int modify);
void ExplodBlockFree(ExplodBlock* block);

// What the projectile builder reads beyond the evaluating player's
// variables: the player's place, the nearest enemy's, the camera and stage.
struct ProjBuildEnv {
  PlayerRec* player;
  float posX, posY, posZ;
  int32_t facing;
  int32_t teamSide;
  int32_t hasEnemy;
  float enemyX, enemyY;
  int32_t cameraIntX;
  int32_t stageLeftBound;   // the stage's left camera bound
  int32_t stageRightBound;  // the stage's right camera bound
  const CharConsts* consts;
  int32_t* serialCounter;  // the match's activation serial counter, or null
};

enum ProjState : int32_t { kProjFlying = 1, kProjRemoving = 2, kProjCancelled = 3, kProjHit = 4 };

// The projectile a Projectile controller makes: the values the builder
// fills in; the projectile list adds it with its animation.
struct ProjTemplate {
  int32_t id;
  int32_t state;  // ProjState
  int32_t teamSide;
  int32_t priority;
  int32_t hitAnim;
  int32_t remAnim;
  int32_t cancelAnim;
  int32_t hits;
  int32_t missTime;
  int32_t facing;
  int32_t removeFlag;
  int32_t removeTime;
  int32_t shadowColor;  // 5:6:5, -1 the stage's shadow colour, 0 none
  float posX, posY, posZ;
  float scaleX, scaleY;
  float velX, velY;
  float remVelX, remVelY;
  float velMulX, velMulY;
  float accelX, accelY;
  int32_t edgeBound;
  int32_t stageBoundLeft;
  int32_t heightBoundLow;
  int32_t stageBoundRight;
  int32_t heightBoundHigh;
  HitDef hitDef;
  int32_t sprPriority;
  int32_t pauseMoveTime;
  int32_t superMoveTime;
  int32_t anim;  // the action it starts with
};

// Evaluates the block into a zeroed template. 1.
int ProjectileBuild(const ProjectileBlock* block, const ProjBuildEnv* env, ProjTemplate* out);
