// Backgrounds: layers read from the groups of a definition file (a prefix
// picks the groups: "BG" for stages, the screens' own for the motif), moved
// with the camera, by velocity, on a sine and by background controllers,
// and drawn behind (layer number 0) or in front of (1) everything else.
// Positions are screen pixels; x = 0 is the target's horizontal centre.
#pragma once
#include <cstdint>
#include <type_traits>

#include "lib/anim-lib.h"

struct SlotArray;
struct SprArchive;
struct TxtFile;

enum BgLayerType : int32_t {
  kBgNormal = 0,
  kBgParallax = 1,
  kBgTypeH = 2,  // read like a normal layer, never drawn
  kBgAnim = 3,
  kBgDummy = 10,
};

struct BgLayer {
  int32_t type;  // BgLayerType
  int32_t startX, startY;
  int32_t posX, posY;    // the last update's position, rounded down
  float fposX, fposY;    // the last update's position
  float deltaX, deltaY;  // "delta", stored negated
  float velX, velY;
  int32_t tileX, tileY;  // 0 none, 1 endless, n > 1 copies
  int32_t tileSpaceX, tileSpaceY;
  int32_t width, height;  // the sprite's size; a parallax layer's width is its top width
  int32_t window;
  int32_t winX1, winX2, winY1, winY2;
  float winDeltaX, winDeltaY;
  int32_t winOffX, winOffY;
  int32_t trans;  // GfxTransParse code
  int32_t alphaSrc, alphaDst;
  int32_t mask;
  int32_t layerNo;
  int32_t scale;
  // Parallax.
  int32_t widthsGiven;
  int32_t yscaleStart;  // tenths of a percent
  int32_t yscale;
  float yscaleDelta;
  float widthRatio;  // bottom width / top width
  int32_t* rowWidths;
  uint8_t** rows;
  int32_t ownsRows;
  int32_t id;
  int32_t enabled, visible;
  float offX, offY;        // PosSet / PosAdd
  float ctrlVelX, ctrlVelY;  // VelSet / VelAdd
  int32_t positionLink;
  float sinAmpX, sinAmpY, sinPeriodX, sinPeriodY, sinTimeX, sinTimeY;
  AnimPlayer anim;  // animation layers
  int32_t actionNo;
  int32_t sprite;  // slot in the background's archive
};
static_assert(std::is_trivially_copyable_v<BgLayer>, "layers live in slot arrays");

enum BgCtrlType : int32_t {
  kBgCtrlNull = 0,
  kBgCtrlVisible = 1,
  kBgCtrlEnable = 2,
  kBgCtrlPosSet = 3,
  kBgCtrlVelSet = 4,
  kBgCtrlPosAdd = 5,
  kBgCtrlVelAdd = 6,
  kBgCtrlAnim = 8,
  kBgCtrlSinX = 11,
  kBgCtrlSinY = 12,
  kBgCtrlDummy = 20,
};

constexpr int32_t kBgCtrlIdMax = 10;
constexpr float kBgNotGiven = -32760.0f;

struct BgController {
  int32_t ctrlIds[kBgCtrlIdMax + 1];  // -1 terminated; none = every layer
  int32_t eventId;
  int32_t ctrlType;  // BgCtrlType
  int32_t startTime, endTime, loopTime;  // loopTime -1: no loop
  int32_t value;
  float x, y;     // kBgNotGiven when absent
  float sin[3];   // sinx, siny: amplitude, period, start time
  int32_t counter;
};

struct Background {
  float cameraX, cameraY;
  int32_t ticks;  // controller ticks since the last reset
  AnimSet* anims;
  int32_t ownsAnims;
  SprArchive* sprites;
  int32_t ownsSprites;
  SlotArray* layers;  // BgLayer, keys (0, layer index in file order)
  BgController* ctrls;
  int32_t ctrlCount;
  int32_t clearColour[3];  // r -1: no clearing
  int32_t curClearColour[3];
};

// Reads the groups of prefix from an open file. folder is where "spr" is
// looked up; archive and anims, when given, are used (not owned) instead of
// the file's own. Null with the message in the library error text.
Background* BgParse(TxtFile* txt, const char* folder, const char* prefix, SprArchive* archive, AnimSet* anims);
Background* BgLoad(const char* path, const char* prefix, SprArchive* archive = nullptr, AnimSet* anims = nullptr);
void BgFree(Background* bg);

void BgReset(Background* bg);
// One controller tick.
void BgCtrlRun(Background* bg);
void BgUpdate(Background* bg, float cameraX, float cameraY);
void BgUpdateEx(Background* bg, float cameraX, float cameraY, int32_t extraX, int32_t extraY);

// Into the current target; drawing never fails (what cannot be drawn is not).
void BgDraw(Background* bg);
void BgDrawLayerNo(Background* bg, int32_t layerNo);
void BgLayerScaleSet(Background* bg, int32_t scale);

BgLayer* BgLayerFindById(Background* bg, int32_t id);
BgLayer* BgLayerGet(Background* bg, int32_t index);

// Shared by the readers of files that hold backgrounds among other groups.
// 1 when header is "[" + prefix followed by a blank or the closing bracket.
int BgGroupOf(const char* header, const char* prefix);
// The current group's "spr": the archive file beside the definition
// (owned), else archive (not owned); null with "Error reading sprite %s" or
// "Error: sff file must be specified".
SprArchive* BgSpritesRead(TxtFile* txt, const char* folder, SprArchive* archive, int32_t* owned);
// given when not null; else the file's own animations (owned) when a group
// begins with "begin action "; else none. 0 with "\nError loading anim."
// appended when the file's own fail.
int BgAnimsRead(TxtFile* txt, AnimSet* given, AnimSet** anims, int32_t* owned);

// Makes layer a parallax floor: top width a, bottom width b, yscale start
// and delta (x 10), tile flags (bit 0: endless x), and whether the widths
// were given (rows resampled) or come from xscale. 0 when the sprite's
// pixels are not a raw buffer or memory runs out.
int BgParallaxInit(Background* bg, BgLayer* layer, int32_t topWidth, int32_t bottomWidth, int32_t yscaleStart,
                   float yscaleDelta, int32_t tileFlags, int32_t widthsGiven);
