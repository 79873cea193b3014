// Readers that turn one controller key's value text into compiled
// expressions, and decoders of keyword texts: position types, AssertSpecial
// flags, hit attributes and hit flags, F/S-prefixed sprite and sound numbers.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>

#include "game/expr.h"

struct CompileContext;
struct TxtFile;

// Absent-parameter markers.
constexpr int32_t kParamNoInt = -32751;
constexpr float kParamNoFloat = -32760.0f;

// Position types.
enum PosType : int32_t {
  kPosTypeNone = -1,
  kPosTypeP1 = 0,
  kPosTypeFront = 1,
  kPosTypeBack = 2,
  kPosTypeLeft = 3,
  kPosTypeRight = 4,
  kPosTypeP2 = 5,
};

// AssertSpecial flag kinds.
enum AssertKind : int32_t { kAssertMatch = 0, kAssertPlayer = 1 };

// Hit attribute bits.
enum HitAttrBits : int32_t {
  kHitAttrStand = 0x001,
  kHitAttrCrouch = 0x002,
  kHitAttrAir = 0x004,
  kHitAttrNA = 0x008,
  kHitAttrSA = 0x010,
  kHitAttrHA = 0x020,
  kHitAttrNT = 0x040,
  kHitAttrST = 0x080,
  kHitAttrHT = 0x100,
  kHitAttrNP = 0x200,
  kHitAttrSP = 0x400,
  kHitAttrHP = 0x800,
};

// Hit flag bits.
enum HitFlagBits : int32_t {
  kHitFlagFalling = 0x001,  // set by HitDef, never by letters
  kHitFlagAny = 0x002,      // also reaches a player already being hit ('-' clears it)
  kHitFlagHigh = 0x004,
  kHitFlagLow = 0x008,
  kHitFlagAir = 0x010,
  kHitFlagFall = 0x020,
  kHitFlagDown = 0x040,
  kHitFlagProj = 0x080,
  kHitFlagGetHit = 0x100,  // only players being hit ('+')
};

// Sets slot to the int constant def, then compiles the key's value as int
// when the key exists. 0 only when the compile fails.
int ParamInt(TxtFile* txt, const char* key, CompiledExpr* slot, CompileContext* ctx, int32_t def);
int ParamFloat(TxtFile* txt, const char* key, CompiledExpr* slot, CompileContext* ctx, float def);

// Reads a comma-separated value list: one slot per 'i', 'f' or 'n' of types,
// optionally followed by ':' and extra terminators. Returns the number of
// values read; pos (required) receives where reading stopped, blanks
// skipped. A null text reads nothing.
int ParamList(const char* text, const char* types, CompileContext* ctx, const char** pos,
              std::span<CompiledExpr* const> slots);
int ParamList(const char* text, const char* types, CompileContext* ctx, const char** pos,
              std::initializer_list<CompiledExpr*> slots);
// The same grammar, appending every value's tokens to one buffer of room
// tokens (from its start); the total number of tokens goes to count.
int ParamListTokens(const char* text, const char* types, CompileContext* ctx, const char** pos,
                    ExprToken* tokenValues, uint8_t* tokenTypes, int32_t* count, int32_t room);

int32_t PosTypeDecode(const char* text);
int AssertSpecialDecode(const char* name, int32_t* number, int32_t* kind);

// Optional 'F' (flag 1) or 'S' (flag 0) prefix, then one int ("i"); without
// a prefix flag is kept. Null text: 1, nothing changed. 0 on a failed
// compile or text left over.
int ParamAnimNo(const char* text, CompiledExpr* slot, int32_t* flag, CompileContext* ctx);
int ParamSoundNo(const char* text, CompiledExpr* group, CompiledExpr* number, int32_t* flag, CompileContext* ctx);
// Two floats, either may be 'n' (kParamNoFloat); the second is optional.
int ParamFloatPairN(const char* text, CompiledExpr* first, CompiledExpr* second, CompileContext* ctx);

// Hit attribute bits, -1 for a null text or an invalid letter; pos (may be
// null) receives where decoding stopped.
int32_t HitAttrDecode(const char* text, const char** pos);
int32_t HitFlagDecode(const char* text);
