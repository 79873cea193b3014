// Animations: actions of timed elements read from the animation text format,
// played one tick at a time, with reference-counted collision-box lists.
#pragma once
#include <cstdint>
#include <type_traits>

#include "lib/array.h"

struct SprArchive;
struct TxtFile;
struct DrawQueue;

struct ClsnBox {
  int32_t type;  // always 0
  int32_t x1;
  int32_t y1;
  int32_t x2;
  int32_t y2;
};

struct ClsnList {
  int32_t valid;
  int32_t capacity;
  ClsnBox* boxes;
  int32_t count;
  int32_t refCount;
};

enum AnimElementFlag : int32_t {
  kAnimFlipH = 1,
  kAnimFlipV = 2,
  kAnimClsn1Default = 4,
  kAnimClsn2Default = 8,
};

struct AnimElement {
  int32_t start;
  int32_t time;  // -1 forever
  int32_t group;
  int32_t image;
  int32_t x;
  int32_t y;
  int32_t flags;
  int32_t trans;  // 0 none, 1 add, 2 sub, 3 add with weights
  int32_t alphaSrc;
  int32_t alphaDst;
  ClsnList* clsn1;
  ClsnList* clsn2;
};
static_assert(std::is_trivially_copyable_v<AnimElement>, "elements live in slot arrays");

struct AnimAction {
  SlotArray* elements;  // AnimElement, keys (0, index)
  int32_t elementCount;
  int32_t totalTime;  // -1 when an element lasts forever
  int32_t loopStartTime;
  int32_t loopStartElem;
};
static_assert(std::is_trivially_copyable_v<AnimAction>, "actions live in slot arrays");

struct AnimSet {
  SlotArray* actions;  // AnimAction, keys (0, action number)
  int32_t actionCount;
};

struct AnimPlayer {
  AnimSet* animSet;
  SprArchive* archive;
  int32_t ownsArchive;
  int32_t action;  // slot index in animSet->actions
  AnimElement* element;
  int32_t elementIndex;
  int32_t ticks;
  int32_t time;
  int32_t transOverride;  // -1 none
  int32_t alphaSrcFactor;
  int32_t alphaDstFactor;
  int32_t sprite;  // slot in archive, -1 absent
  DrawQueue* queue;
  int32_t priority;
  // 1 once an action was set: setting it again then changes nothing.
  int32_t hasAction;
  // 1 from an action change until the next tick: nothing is drawn meanwhile.
  int32_t untickedSinceSet;
  // What the cached sprite slot was looked up from.
  const SprArchive* lookupArchive;
  const SlotArray* lookupSprites;
  int32_t lookupSerial;
  int32_t lookupUsed;
  int32_t lookupGroup;
  int32_t lookupImage;
};
static_assert(std::is_trivially_copyable_v<AnimPlayer>, "players are held by value in slot arrays");

// One element draw as the animation player hands it on. Scales are
// unsigned and flip carries the mirroring, as in a queued draw command; the
// angle is already mirrored by the horizontal flip.
enum AnimDrawKind : int32_t { kAnimDrawPlain = 1, kAnimDrawScaled = 2, kAnimDrawRotated = 3 };
struct AnimDrawItem {
  int32_t kind;
  int32_t priority;
  SprArchive* archive;
  int32_t sprite;
  int32_t x;
  int32_t y;
  int32_t flip;
  int32_t trans;
  int32_t alphaSrc;
  int32_t alphaDst;
  float xscale;
  float yscale;
  float angle;
};
// Where element draws go: with a queue, insert the item as a draw command
// (kind, priority, archive, sprite, position, flip, trans, weights, scales,
// angle; no palette); without one, execute it at once exactly as the queue
// executes such a command. The draw-queue module installs it; until then
// draws go nowhere. Draws show the current element, and nothing between an
// action change and the next tick.
using AnimDrawSink = void (*)(DrawQueue* queue, const AnimDrawItem& item);
AnimDrawSink AnimDrawSinkSet(AnimDrawSink sink);  // returns the previous sink

// Loading. Collision boxes are multiplied by the scale while parsing (the
// character loader passes the character's size scales).
AnimSet* AnimLoad(const char* path, float clsnScaleX = 1.0f, float clsnScaleY = 1.0f);
AnimSet* AnimParse(TxtFile* txt, float clsnScaleX = 1.0f, float clsnScaleY = 1.0f);
int AnimParseElem(const char* text, AnimElement* elem, const char* header, int32_t index);
void AnimFree(AnimSet* set);

// Players.
AnimPlayer* AnimPlayerCreate(AnimSet* set, SprArchive* archive);
// The copy never owns the archive, so only one of the two frees it.
void AnimPlayerCopy(AnimPlayer* target, const AnimPlayer* source);
void AnimPlayerFree(AnimPlayer* player);
// Sets up a player held by value (as AnimPlayerCreate does for a new one).
void AnimPlayerInit(AnimPlayer* player, AnimSet* set, SprArchive* archive);
int AnimPlayerTick(AnimPlayer* player);
void AnimPlayerRestart(AnimPlayer* player);
int AnimPlayerActionSet(AnimPlayer* player, int32_t key1, int32_t key2);
int AnimPlayerActionSetAt(AnimPlayer* player, int32_t key1, int32_t key2, int32_t startTime);
int AnimPlayerActionElemSet(AnimPlayer* player, int32_t key1, int32_t key2, int32_t elemIndex);
int32_t AnimPlayerActionNo(AnimPlayer* player);
int32_t AnimPlayerActionFind(AnimPlayer* player, int32_t key1, int32_t key2);
int32_t AnimPlayerActionTime(AnimPlayer* player);
int32_t AnimPlayerElemStart(AnimPlayer* player, int32_t elemIndex);
int32_t AnimPlayerElemNoAt(AnimPlayer* player, int32_t offset);
int32_t AnimPlayerSprite(AnimPlayer* player);
// The current action record, or null.
AnimAction* AnimPlayerAction(AnimPlayer* player);

// Drawing (through the draw sink).
void AnimPlayerDraw(AnimPlayer* player, int32_t x, int32_t y);
void AnimPlayerDrawFlip(AnimPlayer* player, int32_t x, int32_t y, int32_t flip);
void AnimPlayerDrawScaled(AnimPlayer* player, int32_t x, int32_t y, float xscale, float yscale);
void AnimPlayerDrawScaledFlip(AnimPlayer* player, int32_t x, int32_t y, float xscale, float yscale, int32_t flip);
void AnimPlayerDrawRotated(AnimPlayer* player, int32_t x, int32_t y, float angle, float xscale, float yscale,
                           int32_t flip);

// Collision boxes.
ClsnList* ClsnListCreate(int32_t capacity);
ClsnList* ClsnListClone(const ClsnList* list);
ClsnList* ClsnListAddRef(ClsnList* list);
void ClsnListRelease(ClsnList* list);
int ClsnListAppend(ClsnList* list, const ClsnBox* box);
int ClsnListPush(ClsnList* list, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Reads a box-list header and its box lines from the file's current group.
// linesLeft caps the announced count (negative: no cap).
ClsnList* ClsnListParse(const char* header, TxtFile* txt, float scaleX = 1.0f, float scaleY = 1.0f,
                        int32_t linesLeft = -1);
int ClsnListOverlap(const ClsnList* a, const ClsnList* b, int32_t dx, int32_t dy, int32_t mirrorA, int32_t mirrorB);
