#include "game/char-consts.h"

#include <cstring>

#include "game/compile-ctx.h"
#include "lib/txt-parse.h"

const char* const CharConstNames[kCharConstCount + 1] = {
    "data.life",
    "data.power",
    "data.attack",
    "size.attack.z.width.front",
    "size.attack.z.width.back",
    "data.airjuggle",
    "size.attack.dist",
    "size.proj.attack.dist",
    "data.defence",
    "data.fall.defence_mul",
    "data.liedown.time",
    "size.xscale",
    "size.yscale",
    "size.ground.back",
    "size.ground.front",
    "size.air.back",
    "size.air.front",
    "size.z.width",
    "size.height",
    "size.proj.doscale",
    "size.head.pos.x",
    "size.head.pos.y",
    "size.mid.pos.x",
    "size.mid.pos.y",
    "size.shadowoffset",
    "velocity.walk.fwd.x",
    "velocity.walk.back.x",
    "velocity.walk.up.x",
    "velocity.walk.down.x",
    "velocity.run.fwd.x",
    "velocity.run.fwd.y",
    "velocity.run.back.x",
    "velocity.run.back.y",
    "velocity.run.down.x",
    "velocity.run.down.y",
    "velocity.run.up.x",
    "velocity.run.up.y",
    "velocity.jump.y",
    "velocity.jump.neu.x",
    "velocity.jump.fwd.x",
    "velocity.jump.back.x",
    "velocity.jump.up.x",
    "velocity.jump.down.x",
    "velocity.runjump.y",
    "velocity.runjump.fwd.x",
    "velocity.runjump.back.x",
    "velocity.runjump.up.x",
    "velocity.runjump.down.x",
    "movement.airjump.num",
    "movement.airjump.height",
    "velocity.airjump.y",
    "velocity.airjump.neu.x",
    "velocity.airjump.fwd.x",
    "velocity.airjump.back.x",
    "velocity.airjump.up.x",
    "velocity.airjump.down.x",
    "movement.yaccel",
    "movement.stand.friction",
    "movement.crouch.friction",
    "data.sparkno",
    "data.guard.sparkno",
    "data.ko.echo",
    "size.draw.offset.x",
    "size.draw.offset.y",
    "data.intpersistindex",
    "data.floatpersistindex",
    nullptr,
};

const int32_t CharConstIsFloat[kCharConstCount + 1] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 1,                    // 0-9
    0, 1, 1, 0, 0, 0, 0, 0, 0, 0,                    // 10-19
    0, 0, 0, 0, 0, 1, 1, 1, 1, 1,                    // 20-29
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1,                    // 30-39
    1, 1, 1, 1, 1, 1, 1, 1, 0, 0,                    // 40-49
    1, 1, 1, 1, 1, 1, 1, 1, 1, 0,                    // 50-59
    0, 0, 0, 0, 0, 0,                                // 60-65
    -1,
};

int32_t CharConstIndexOf(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < kCharConstCount; ++i) {
    if (std::strcmp(name, CharConstNames[i]) == 0) return i;
  }
  return -1;
}

namespace {

void SetInt(CharConsts* c, int32_t index, int32_t value) { c->v[index].i = value; }
void SetFloat(CharConsts* c, int32_t index, float value) { c->v[index].f = value; }
float GetFloat(const CharConsts* c, int32_t index) { return c->v[index].f; }

void ReadInt(TxtFile* txt, const char* key, CharConsts* c, int32_t index) {
  int32_t value;
  if (TxtParseGetInt(txt, key, &value)) SetInt(c, index, value);
}

void ReadFloat(TxtFile* txt, const char* key, CharConsts* c, int32_t index) {
  float value;
  if (TxtParseGetFloat(txt, key, &value)) SetFloat(c, index, value);
}

// "%i,%i": a value with only one number changes only the first.
void ReadIntPair(TxtFile* txt, const char* key, CharConsts* c, int32_t first, int32_t second) {
  int32_t a = c->v[first].i, b = c->v[second].i;
  if (TxtParseGetFmt(txt, key, "%i,%i", &a, &b) > 0) {
    SetInt(c, first, a);
    SetInt(c, second, b);
  }
}

void ReadFloatPair(TxtFile* txt, const char* key, CharConsts* c, int32_t first, int32_t second) {
  float a = c->v[first].f, b = c->v[second].f;
  if (TxtParseGetFmt(txt, key, "%f,%f", &a, &b) > 0) {
    SetFloat(c, first, a);
    SetFloat(c, second, b);
  }
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

int ReadData(CharConsts* c, int32_t* volume, TxtFile* txt, CompileContext* ctx) {
  if (TxtParseGroupFind(txt, "Data") < 0) {
    CompileErrSet(ctx, "Can't access Data");
    return 0;
  }
  int32_t life, attack, defence, lieDown, airJuggle;
  float defenceUp;
  if (!TxtParseGetInt(txt, "life", &life) || !TxtParseGetInt(txt, "attack", &attack) ||
      !TxtParseGetInt(txt, "defence", &defence) || !TxtParseGetFloat(txt, "fall.defence_up", &defenceUp) ||
      !TxtParseGetInt(txt, "liedown.time", &lieDown) || !TxtParseGetInt(txt, "airjuggle", &airJuggle)) {
    CompileErrSet(ctx, "Can't load Data constants");
    return 0;
  }
  SetInt(c, kCnstDataLife, life);
  SetInt(c, kCnstDataAttack, attack);
  SetInt(c, kCnstDataDefence, defence);
  SetInt(c, kCnstLieDownTime, lieDown);
  SetInt(c, kCnstDataAirJuggle, airJuggle);
  if (volume) TxtParseGetInt(txt, "volume", volume);
  SetInt(c, kCnstDataPower, 3000);
  ReadInt(txt, "power", c, kCnstDataPower);
  // -100 would divide by zero and anything below gives a negative
  // multiplier: both act like 0 (no change to the damage).
  SetFloat(c, kCnstFallDefenceMul, defenceUp > -100.0f ? 100.0f / (defenceUp + 100.0f) : 1.0f);
  ReadInt(txt, "sparkno", c, kCnstSparkNo);
  ReadInt(txt, "guard.sparkno", c, kCnstGuardSparkNo);
  SetInt(c, kCnstKoEcho, 1);
  ReadInt(txt, "ko.echo", c, kCnstKoEcho);
  SetInt(c, kCnstIntPersistIndex, 60);
  ReadInt(txt, "IntPersistIndex", c, kCnstIntPersistIndex);
  SetInt(c, kCnstFloatPersistIndex, 40);
  ReadInt(txt, "FloatPersistIndex", c, kCnstFloatPersistIndex);
  SetInt(c, kCnstIntPersistIndex, Clamp(c->v[kCnstIntPersistIndex].i, 0, 60));
  SetInt(c, kCnstFloatPersistIndex, Clamp(c->v[kCnstFloatPersistIndex].i, 0, 40));
  return 1;
}

int ReadSize(CharConsts* c, TxtFile* txt, CompileContext* ctx) {
  if (TxtParseGroupFind(txt, "Size") < 0) {
    CompileErrSet(ctx, "Can't access Size constants");
    return 0;
  }
  SetFloat(c, kCnstXScale, 1.0f);
  SetFloat(c, kCnstYScale, 1.0f);
  SetInt(c, kCnstAttackDist, 160);
  SetInt(c, kCnstProjAttackDist, 90);
  SetInt(c, kCnstAttackZWidthFront, 4);
  SetInt(c, kCnstAttackZWidthBack, 4);
  SetInt(c, kCnstZWidth, 3);
  SetInt(c, kCnstHeight, 60);
  SetInt(c, kCnstHeadPosX, -5);
  SetInt(c, kCnstHeadPosY, -90);
  SetInt(c, kCnstMidPosX, -5);
  SetInt(c, kCnstMidPosY, -60);
  int32_t gb, gf, ab, af;
  if (!TxtParseGetInt(txt, "ground.back", &gb) || !TxtParseGetInt(txt, "ground.front", &gf) ||
      !TxtParseGetInt(txt, "air.back", &ab) || !TxtParseGetInt(txt, "air.front", &af)) {
    CompileErrSet(ctx, "Can't load Size constants");
    return 0;
  }
  SetInt(c, kCnstGroundBack, gb);
  SetInt(c, kCnstGroundFront, gf);
  SetInt(c, kCnstAirBack, ab);
  SetInt(c, kCnstAirFront, af);
  ReadInt(txt, "height", c, kCnstHeight);
  ReadInt(txt, "z.width", c, kCnstZWidth);
  ReadFloat(txt, "xscale", c, kCnstXScale);
  ReadFloat(txt, "yscale", c, kCnstYScale);
  ReadIntPair(txt, "draw.offset", c, kCnstDrawOffsetX, kCnstDrawOffsetY);
  ReadIntPair(txt, "attack.z.width", c, kCnstAttackZWidthFront, kCnstAttackZWidthBack);
  ReadInt(txt, "attack.dist", c, kCnstAttackDist);
  ReadInt(txt, "proj.attack.dist", c, kCnstProjAttackDist);
  ReadInt(txt, "proj.doscale", c, kCnstProjDoScale);
  ReadIntPair(txt, "head.pos", c, kCnstHeadPosX, kCnstHeadPosY);
  ReadIntPair(txt, "mid.pos", c, kCnstMidPosX, kCnstMidPosY);
  ReadInt(txt, "shadowoffset", c, kCnstShadowOffset);
  return 1;
}

int ReadVelocity(CharConsts* c, TxtFile* txt, CompileContext* ctx) {
  if (TxtParseGroupFind(txt, "Velocity") < 0) {
    CompileErrSet(ctx, "Can't access Velocity constants");
    return 0;
  }
  ReadFloat(txt, "walk.fwd", c, kCnstWalkFwdX);
  ReadFloat(txt, "walk.back", c, kCnstWalkBackX);
  ReadFloat(txt, "walk.up", c, kCnstWalkUpX);
  ReadFloat(txt, "walk.down", c, kCnstWalkDownX);
  ReadFloatPair(txt, "run.fwd", c, kCnstRunFwdX, kCnstRunFwdY);
  ReadFloatPair(txt, "run.back", c, kCnstRunBackX, kCnstRunBackY);
  ReadFloatPair(txt, "run.up", c, kCnstRunUpX, kCnstRunUpY);
  ReadFloatPair(txt, "run.down", c, kCnstRunDownX, kCnstRunDownY);
  ReadFloatPair(txt, "jump.neu", c, kCnstJumpNeuX, kCnstJumpY);
  ReadFloat(txt, "jump.fwd", c, kCnstJumpFwdX);
  ReadFloat(txt, "jump.back", c, kCnstJumpBackX);
  ReadFloat(txt, "jump.down", c, kCnstJumpDownX);
  ReadFloat(txt, "jump.up", c, kCnstJumpUpX);
  // Run and air jumps default to the plain jump.
  SetFloat(c, kCnstAirJumpNeuX, GetFloat(c, kCnstJumpNeuX));
  SetFloat(c, kCnstAirJumpY, GetFloat(c, kCnstJumpY));
  static constexpr int32_t kJump[] = {kCnstJumpFwdX, kCnstJumpBackX, kCnstJumpUpX, kCnstJumpDownX};
  static constexpr int32_t kRun[] = {kCnstRunJumpFwdX, kCnstRunJumpBackX, kCnstRunJumpUpX, kCnstRunJumpDownX};
  static constexpr int32_t kAir[] = {kCnstAirJumpFwdX, kCnstAirJumpBackX, kCnstAirJumpUpX, kCnstAirJumpDownX};
  for (int i = 0; i < 4; ++i) {
    SetFloat(c, kRun[i], GetFloat(c, kJump[i]));
    SetFloat(c, kAir[i], GetFloat(c, kJump[i]));
  }
  ReadFloatPair(txt, "runjump.fwd", c, kCnstRunJumpFwdX, kCnstRunJumpY);
  ReadFloat(txt, "runjump.back", c, kCnstRunJumpBackX);
  ReadFloat(txt, "runjump.down", c, kCnstRunJumpDownX);
  ReadFloat(txt, "runjump.up", c, kCnstRunJumpUpX);
  ReadFloatPair(txt, "airjump.neu", c, kCnstAirJumpNeuX, kCnstAirJumpY);
  ReadFloat(txt, "airjump.fwd", c, kCnstAirJumpFwdX);
  ReadFloat(txt, "airjump.back", c, kCnstAirJumpBackX);
  ReadFloat(txt, "airjump.down", c, kCnstAirJumpDownX);
  ReadFloat(txt, "airjump.up", c, kCnstAirJumpUpX);
  return 1;
}

int ReadMovement(CharConsts* c, TxtFile* txt, CompileContext* ctx) {
  if (TxtParseGroupFind(txt, "Movement") < 0) {
    CompileErrSet(ctx, "Can't access Movement constants");
    return 0;
  }
  float yaccel, stand, crouch;
  if (!TxtParseGetFloat(txt, "yaccel", &yaccel) || !TxtParseGetFloat(txt, "stand.friction", &stand) ||
      !TxtParseGetFloat(txt, "crouch.friction", &crouch)) {
    CompileErrSet(ctx, "Can't load movement constants");
    return 0;
  }
  SetFloat(c, kCnstYAccel, yaccel);
  SetFloat(c, kCnstStandFriction, stand);
  SetFloat(c, kCnstCrouchFriction, crouch);
  ReadInt(txt, "airjump.num", c, kCnstAirJumpNum);
  ReadInt(txt, "airjump.height", c, kCnstAirJumpHeight);
  return 1;
}

}  // namespace

int CharConstsRead(CharConsts* consts, int32_t* volume, TxtFile* txt, CompileContext* ctx) {
  return ReadData(consts, volume, txt, ctx) && ReadSize(consts, txt, ctx) && ReadVelocity(consts, txt, ctx) &&
         ReadMovement(consts, txt, ctx);
}
