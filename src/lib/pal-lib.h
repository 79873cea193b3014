// Palettes: 256 RGB colours with a cached 5:6:5 table that is converted
// lazily through the palette's own effect and the screen-wide effect; the
// per-channel colour operations; palette files; palette groups and timed
// effects applied to them.
#pragma once
#include <cstdint>
#include <type_traits>

struct VFile;
struct SprArchive;

// One colour: red, green, blue and a fourth byte the conversion ignores.
struct PalRgb {
  uint8_t r;
  uint8_t g;
  uint8_t b;
  uint8_t x;
};

// Effect terms: colour 256 full colour .. 0 grey; adds to 0..255 channels;
// muls with 256 = 1.0; invert 0 or 1.
struct PalFxParams {
  int32_t colour;
  int32_t addR;
  int32_t addG;
  int32_t addB;
  int32_t mulR;
  int32_t mulG;
  int32_t mulB;
  int32_t invert;
};

constexpr PalFxParams kPalFxIdentity = {256, 0, 0, 0, 256, 256, 256, 0};

enum PalFlag : int32_t { kPalParamsChanged = 1, kPalColorsChanged = 2, kPalParamsIdentity = 4 };

constexpr int32_t kPalTableSize = 256;

struct Palette {
  int32_t count;
  int32_t ownsColors;
  PalRgb* colors;
  PalFxParams params;
  PalFxParams lastParams;
  int32_t flags;
  int32_t generation;
  uint16_t table[kPalTableSize];
};
static_assert(std::is_trivially_copyable_v<Palette>, "palettes live in slot arrays");

struct GlobalPalFx {
  PalFxParams current;
  PalFxParams lastFrame;
  int32_t changed;
  int32_t generation;
  int32_t identity;
};

// 160 group bits. Word 0: system groups (0x100 stage, 0x200 fight screen and
// portraits, 0x400 fight effects, 0x800 fight screen fonts); words 1 and 2:
// players by slot; words 3 and 4 only in all-ones masks.
struct PalGroupFlag {
  uint32_t words[5];
};

constexpr uint32_t kPalGroupStage = 0x100;
constexpr uint32_t kPalGroupFight = 0x200;
constexpr uint32_t kPalGroupFightFx = 0x400;
constexpr uint32_t kPalGroupFightFont = 0x800;

struct PalGroupEntry {
  Palette* palette;
  PalGroupFlag flag;
};

// The palette-group list (the game keeps one). Entries hold raw palette
// pointers, which move when a palette array grows: code that grows a
// registered archive's palettes unregisters it first and registers it again.
struct PalGroupList {
  PalGroupEntry* entries;
  int32_t capacity;
  int32_t count;
  int32_t stageCount;  // registrations under exactly the stage flag
};

// A timed palette effect (a PalFX controller's state).
struct PalFx {
  int32_t elapsed;
  int32_t time;  // -1 forever, 0 off
  int32_t colour;
  int32_t addR;
  int32_t addG;
  int32_t addB;
  int32_t mulR;
  int32_t mulG;
  int32_t mulB;
  int32_t sinaddR;
  int32_t sinaddG;
  int32_t sinaddB;
  int32_t invertAll;
  int32_t period;
  int32_t resetPending;
};

// What a timed effect needs from the running game: the group list its flag
// selects from, whether this is a slow-motion frame and whether the game is
// paused.
struct PalFxScene {
  PalGroupList* groups;
  int32_t slowMotion;
  int32_t paused;
};

// Palette records.
int PalInit(Palette* pal, int32_t count, PalRgb* colors, int copy);
void PalRelease(Palette* pal);
void PalCopy(Palette* target, const Palette* source);
void PalTableRebuild(Palette* pal);
void PalTableUpdate(Palette* pal);
int PalSetColors(Palette* pal, int32_t count, PalRgb* colors);
PalRgb* PalGetColors(Palette* pal);
int32_t PalGetCount(const Palette* pal);
void PalMarkChanged(Palette* pal);
void PalEffectReset(Palette* pal);
void PalEffectAdd(Palette* pal, int32_t r, int32_t g, int32_t b);
void PalEffectMul(Palette* pal, int32_t r, int32_t g, int32_t b);
void PalEffectInvert(Palette* pal, int32_t flag);
void PalEffectColor(Palette* pal, int32_t c);

// Screen-wide effect.
int PalGlobalInit();
void PalGlobalFree();
void PalGlobalReset();
void PalGlobalSetAdd(int32_t r, int32_t g, int32_t b);
void PalGlobalSetMul(int32_t r, int32_t g, int32_t b);
void PalGlobalSetInvert(int32_t value);
void PalGlobalSetColor(int32_t value);
void PalGlobalUpdate();
void PalGlobalCommit();
// The screen-wide effect, or null before PalGlobalInit.
const GlobalPalFx* PalGlobalGet();
uint16_t PalColorMap(uint16_t colour);

// Combine mode: palettes take the screen-wide effect only in mode 0.
void PalCombineModeSet(int32_t mode);
int32_t PalCombineMode();
// Conversions done so far (statistics).
int64_t PalConvertCount();

// Conversion and colour operations over entries first..last.
uint16_t PalPack565(int32_t r, int32_t g, int32_t b);
void PalConvert(const PalRgb* colors, const PalFxParams* params, uint16_t* table, int32_t first, int32_t last);
void PalRgbMul(const PalRgb* source, PalRgb* target, int32_t r, int32_t g, int32_t b, int32_t first, int32_t last);
void PalRgbAdd(const PalRgb* source, PalRgb* target, int32_t r, int32_t g, int32_t b, int32_t first, int32_t last);
void PalRgbColor(const PalRgb* source, PalRgb* target, int32_t c, int32_t first, int32_t last);
void PalRgbInvert(const PalRgb* source, PalRgb* target, int32_t first, int32_t last);

// Palette files (768 bytes of RGB, stored last colour first).
int PalLoadFile(PalRgb* colors, const char* path);
int PalLoadVFile(PalRgb* colors, VFile* file);

// Group flags.
PalGroupFlag PalGroupFlagOr(PalGroupFlag a, PalGroupFlag b);
PalGroupFlag PalGroupFlagXor(PalGroupFlag a, PalGroupFlag b);
int PalGroupFlagAny(PalGroupFlag flag);
// Flags share a bit.
int PalGroupFlagMatch(PalGroupFlag a, PalGroupFlag b);
// A player's flag from its slot in the player table: word 1 bit (slot - 1)
// for slots 1-32, word 2 bit (slot - 33) for slots 33-64; empty otherwise.
PalGroupFlag PalGroupFlagForSlot(int32_t slot);

// Group list.
int PalGroupRegister(PalGroupList* list, Palette* pal, PalGroupFlag flag);
void PalGroupUnregister(PalGroupList* list, PalGroupFlag flag);
int PalGroupRegisterArchive(PalGroupList* list, SprArchive* archive, PalGroupFlag flag);
// Resets every entry's effect and drops all entries; the list keeps 64 slots
// (or none when that allocation fails). The caller registers the match's
// palettes again.
void PalGroupClearAndReserve(PalGroupList* list);
void PalGroupFree(PalGroupList* list);
void PalGroupResetAll(PalGroupList* list);
void PalGroupAdd(PalGroupList* list, PalGroupFlag flag, int32_t r, int32_t g, int32_t b);
void PalGroupMul(PalGroupList* list, PalGroupFlag flag, int32_t r, int32_t g, int32_t b);
void PalGroupInvert(PalGroupList* list, PalGroupFlag flag, int32_t invert);
void PalGroupColor(PalGroupList* list, PalGroupFlag flag, int32_t c);
void PalGroupReset(PalGroupList* list, PalGroupFlag flag);

// Timed effects. target 0: the flag's palettes; 1: the screen-wide effect.
void PalFxInit(PalFx* fx);
void PalFxTick(PalFx* fx, PalGroupFlag flag, int32_t target, int32_t advance, const PalFxScene* scene);
