/*
 * Fills a character's constant table from the Data, Size, Velocity and Movement groups of a
 * definition text, and finds a constant's slot by name. CharConstsRead runs one reader per group
 * and stops at the first failure. Each reader selects its group before looking up keys, fails if a
 * required key is missing, and lets optional keys replace what the slot already holds. The name
 * table, the type table and the kCnst indexes describe the same slots, so they must keep the same
 * order.
 */
#include "game/char-consts.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>

#include "game/compile-ctx.h"
#include "lib/txt-parse.h"
#include "lib/util.h"

// A name's position is its slot number, and a null ends the list. The names are not the keys of
// the file: data.fall.defence_mul, for one, is calculated from the key fall.defence_up.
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

// 1 marks a slot whose value is in f, 0 one whose value is in i, and -1 lines up with the null
// name. Slot 9, data.fall.defence_mul, is a float, while slot 48, movement.airjump.num, is an
// integer. ReadRequired picks its parser from this table, so a shifted entry would fill the wrong
// member.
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

// Compares whole names with case, so "Data.Life" is not found. The loop stops before the closing
// null, which strcmp could not take.
int32_t CharConstIndexOf(const char* name) {
  if (!name) return -1;
  for (int32_t i = 0; i < kCharConstCount; ++i) {
    if (std::strcmp(name, CharConstNames[i]) == 0) return i;
  }
  return -1;
}

namespace {

// The setters do not consult CharConstIsFloat; the caller has to choose the one that fits the
// slot.
void SetInt(CharConsts* c, int32_t index, int32_t value) { c->v[index].i = value; }
void SetFloat(CharConsts* c, int32_t index, float value) { c->v[index].f = value; }
float GetFloat(const CharConsts* c, int32_t index) { return c->v[index].f; }

void ReadInt(TxtFile* txt, const char* key, CharConsts* c, int32_t index) {
  int32_t value;
  // The slot is written only after a successful read, so a default set earlier survives a missing
  // key.
  if (TxtParseGetInt(txt, key, &value)) SetInt(c, index, value);
}

void ReadFloat(TxtFile* txt, const char* key, CharConsts* c, int32_t index) {
  float value;
  if (TxtParseGetFloat(txt, key, &value)) SetFloat(c, index, value);
}

// "%i,%i": a value with only one number changes only the first.
void ReadIntPair(TxtFile* txt, const char* key, CharConsts* c, int32_t first, int32_t second) {
  // The variables start from the slots' present values, so a number left out keeps its old one:
  // head.pos = 10 over the defaults -5 and -90 gives 10 and -90.
  int32_t a = c->v[first].i, b = c->v[second].i;
  if (TxtParseGetFmt(txt, key, "%i,%i", &a, &b) > 0) {
    SetInt(c, first, a);
    SetInt(c, second, b);
  }
}

// Works as ReadIntPair does: a lone number for run.fwd changes x and leaves y as it was.
void ReadFloatPair(TxtFile* txt, const char* key, CharConsts* c, int32_t first, int32_t second) {
  float a = c->v[first].f, b = c->v[second].f;
  if (TxtParseGetFmt(txt, key, "%f,%f", &a, &b) > 0) {
    SetFloat(c, first, a);
    SetFloat(c, second, b);
  }
}

// The default, replaced by the file's value when it has one.
void ReadIntOr(TxtFile* txt, const char* key, CharConsts* c, int32_t index, int32_t value) {
  SetInt(c, index, value);
  ReadInt(txt, key, c, index);
}

// Ties a key, written without its group's name, to the slot it fills; the slot also decides the
// type.
struct RequiredKey {
  const char* key;
  int32_t index;
};

// Reads every key as its constant's type; when one is missing, sets error and
// changes nothing.
int ReadRequired(TxtFile* txt, CharConsts* c, std::initializer_list<RequiredKey> keys, const char* error,
                 CompileContext* ctx) {
  // Values are collected here and copied to the table only when all keys were read. The longest
  // list in use has six keys, and one of more than eight needs a larger buffer.
  CharConstValue values[8];
  UTIL_ASSERT(keys.size() <= std::size(values));
  CharConstValue* value = values;
  for (const RequiredKey& k : keys) {
    const int ok = CharConstIsFloat[k.index] ? TxtParseGetFloat(txt, k.key, &value->f)
                                             : TxtParseGetInt(txt, k.key, &value->i);
    if (!ok) {
      CompileErrSet(ctx, error);
      return 0;
    }
    ++value;
  }
  value = values;
  // The second pass goes through the keys in the same order as the first, which is what matches
  // each value to its slot.
  for (const RequiredKey& k : keys) c->v[k.index] = *value++;
  return 1;
}

// Finding the group also selects it, so this has to come before the key lookups of each reader.
int GroupFound(TxtFile* txt, const char* group, const char* error, CompileContext* ctx) {
  if (TxtParseGroupFind(txt, group) >= 0) return 1;
  CompileErrSet(ctx, error);
  return 0;
}

int ReadData(CharConsts* c, int32_t* volume, TxtFile* txt, CompileContext* ctx) {
  if (!GroupFound(txt, "Data", "Can't access Data", ctx)) return 0;
  // fall.defence_up goes into the slot of the multiplier made from it.
  if (!ReadRequired(txt, c,
                    {{"life", kCnstDataLife}, {"attack", kCnstDataAttack}, {"defence", kCnstDataDefence},
                     {"fall.defence_up", kCnstFallDefenceMul}, {"liedown.time", kCnstLieDownTime},
                     {"airjuggle", kCnstDataAirJuggle}},
                    "Can't load Data constants", ctx)) {
    return 0;
  }
  // The volume lies outside the table and is optional twice over: a null pointer skips it, and a
  // missing key leaves the caller's value.
  if (volume) TxtParseGetInt(txt, "volume", volume);
  ReadIntOr(txt, "power", c, kCnstDataPower, 3000);
  // -100 would divide by zero and anything below gives a negative
  // multiplier: both act like 0 (no change to the damage).
  const float defenceUp = GetFloat(c, kCnstFallDefenceMul);
  // The slot holds the file's percentage until this line and the multiplier after it, so the
  // conversion must run exactly once. A value of 50 gives 100 / 150, about 0.67, 0 gives 1, and
  // -50 gives 2.
  SetFloat(c, kCnstFallDefenceMul, defenceUp > -100.0f ? 100.0f / (defenceUp + 100.0f) : 1.0f);
  ReadInt(txt, "sparkno", c, kCnstSparkNo);
  ReadInt(txt, "guard.sparkno", c, kCnstGuardSparkNo);
  ReadIntOr(txt, "ko.echo", c, kCnstKoEcho, 1);
  ReadIntOr(txt, "IntPersistIndex", c, kCnstIntPersistIndex, 60);
  ReadIntOr(txt, "FloatPersistIndex", c, kCnstFloatPersistIndex, 40);
  // Clamped after reading, since the file may hold any number: 75 becomes 60 and -1 becomes 0. The
  // float index below has 40 as its upper limit.
  SetInt(c, kCnstIntPersistIndex, std::clamp(c->v[kCnstIntPersistIndex].i, 0, 60));
  SetInt(c, kCnstFloatPersistIndex, std::clamp(c->v[kCnstFloatPersistIndex].i, 0, 40));
  return 1;
}

int ReadSize(CharConsts* c, TxtFile* txt, CompileContext* ctx) {
  if (!GroupFound(txt, "Size", "Can't access Size constants", ctx)) return 0;
  // The defaults go in before anything is read, so the optional reads below can simply leave a
  // slot alone. They also stay in the table if a required width turns out to be missing.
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
  if (!ReadRequired(txt, c,
                    {{"ground.back", kCnstGroundBack}, {"ground.front", kCnstGroundFront},
                     {"air.back", kCnstAirBack}, {"air.front", kCnstAirFront}},
                    "Can't load Size constants", ctx)) {
    return 0;
  }
  ReadInt(txt, "height", c, kCnstHeight);
  ReadInt(txt, "z.width", c, kCnstZWidth);
  ReadFloat(txt, "xscale", c, kCnstXScale);
  ReadFloat(txt, "yscale", c, kCnstYScale);
  // draw.offset, proj.doscale and shadowoffset get no default in this function, so without their
  // keys the slots keep what the caller put there.
  ReadIntPair(txt, "draw.offset", c, kCnstDrawOffsetX, kCnstDrawOffsetY);
  // A single number widens just the front: attack.z.width = 8 gives 8 in front and leaves 4 at the
  // back.
  ReadIntPair(txt, "attack.z.width", c, kCnstAttackZWidthFront, kCnstAttackZWidthBack);
  ReadInt(txt, "attack.dist", c, kCnstAttackDist);
  ReadInt(txt, "proj.attack.dist", c, kCnstProjAttackDist);
  ReadInt(txt, "proj.doscale", c, kCnstProjDoScale);
  ReadIntPair(txt, "head.pos", c, kCnstHeadPosX, kCnstHeadPosY);
  ReadIntPair(txt, "mid.pos", c, kCnstMidPosX, kCnstMidPosY);
  ReadInt(txt, "shadowoffset", c, kCnstShadowOffset);
  return 1;
}

// No key is required here, so only a missing group makes it fail. The order matters: the plain
// jumps are read first, copied to the run and air jumps, and then overridden by the keys of those
// jumps.
int ReadVelocity(CharConsts* c, TxtFile* txt, CompileContext* ctx) {
  if (!GroupFound(txt, "Velocity", "Can't access Velocity constants", ctx)) return 0;
  ReadFloat(txt, "walk.fwd", c, kCnstWalkFwdX);
  ReadFloat(txt, "walk.back", c, kCnstWalkBackX);
  ReadFloat(txt, "walk.up", c, kCnstWalkUpX);
  ReadFloat(txt, "walk.down", c, kCnstWalkDownX);
  ReadFloatPair(txt, "run.fwd", c, kCnstRunFwdX, kCnstRunFwdY);
  ReadFloatPair(txt, "run.back", c, kCnstRunBackX, kCnstRunBackY);
  ReadFloatPair(txt, "run.up", c, kCnstRunUpX, kCnstRunUpY);
  ReadFloatPair(txt, "run.down", c, kCnstRunDownX, kCnstRunDownY);
  // The second number is the vertical speed in kCnstJumpY; the other plain jump keys give only a
  // horizontal speed.
  ReadFloatPair(txt, "jump.neu", c, kCnstJumpNeuX, kCnstJumpY);
  ReadFloat(txt, "jump.fwd", c, kCnstJumpFwdX);
  ReadFloat(txt, "jump.back", c, kCnstJumpBackX);
  ReadFloat(txt, "jump.down", c, kCnstJumpDownX);
  ReadFloat(txt, "jump.up", c, kCnstJumpUpX);
  // Run and air jumps default to the plain jump.
  SetFloat(c, kCnstAirJumpNeuX, GetFloat(c, kCnstJumpNeuX));
  SetFloat(c, kCnstAirJumpY, GetFloat(c, kCnstJumpY));
  // The three lists run in parallel, forward, back, up, down, so an index must mean the same
  // direction in each.
  static constexpr int32_t kJump[] = {kCnstJumpFwdX, kCnstJumpBackX, kCnstJumpUpX, kCnstJumpDownX};
  static constexpr int32_t kRun[] = {kCnstRunJumpFwdX, kCnstRunJumpBackX, kCnstRunJumpUpX, kCnstRunJumpDownX};
  static constexpr int32_t kAir[] = {kCnstAirJumpFwdX, kCnstAirJumpBackX, kCnstAirJumpUpX, kCnstAirJumpDownX};
  // A jump.fwd of 2.5 also becomes the forward speed of the run jump and the air jump, until
  // runjump.fwd or airjump.fwd replaces it.
  for (int i = 0; i < 4; ++i) {
    SetFloat(c, kRun[i], GetFloat(c, kJump[i]));
    SetFloat(c, kAir[i], GetFloat(c, kJump[i]));
  }
  ReadFloatPair(txt, "runjump.fwd", c, kCnstRunJumpFwdX, kCnstRunJumpY);
  ReadFloat(txt, "runjump.back", c, kCnstRunJumpBackX);
  ReadFloat(txt, "runjump.down", c, kCnstRunJumpDownX);
  ReadFloat(txt, "runjump.up", c, kCnstRunJumpUpX);
  // With one number only the neutral x changes, and the vertical speed copied from the plain jump
  // stays.
  ReadFloatPair(txt, "airjump.neu", c, kCnstAirJumpNeuX, kCnstAirJumpY);
  ReadFloat(txt, "airjump.fwd", c, kCnstAirJumpFwdX);
  ReadFloat(txt, "airjump.back", c, kCnstAirJumpBackX);
  ReadFloat(txt, "airjump.down", c, kCnstAirJumpDownX);
  ReadFloat(txt, "airjump.up", c, kCnstAirJumpUpX);
  return 1;
}

int ReadMovement(CharConsts* c, TxtFile* txt, CompileContext* ctx) {
  if (!GroupFound(txt, "Movement", "Can't access Movement constants", ctx)) return 0;
  // All three values are floats by the type table, and one missing key leaves all three slots
  // unchanged.
  if (!ReadRequired(txt, c,
                    {{"yaccel", kCnstYAccel}, {"stand.friction", kCnstStandFriction},
                     {"crouch.friction", kCnstCrouchFriction}},
                    "Can't load movement constants", ctx)) {
    return 0;
  }
  // Without these keys the slots keep the values the caller gave them.
  ReadInt(txt, "airjump.num", c, kCnstAirJumpNum);
  ReadInt(txt, "airjump.height", c, kCnstAirJumpHeight);
  return 1;
}

}  // namespace

// The && chain stops at the first group that fails, with its message in ctx. What earlier groups
// wrote stays in consts, so after a 0 the table may be partly filled.
int CharConstsRead(CharConsts* consts, int32_t* volume, TxtFile* txt, CompileContext* ctx) {
  return ReadData(consts, volume, txt, ctx) && ReadSize(consts, txt, ctx) && ReadVelocity(consts, txt, ctx) &&
         ReadMovement(consts, txt, ctx);
}
