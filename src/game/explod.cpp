/*
 * Keeps pools of short-lived animations, sprites and texts and carries each from creation through
 * per-tick updates to drawing. A slot is taken and reset, filled by the controllers, the spark
 * maker or an outside caller, then advanced by ExplodUpdate until its age reaches its remove time,
 * which frees it again. Positions are held either in screen or in stage coordinates, and
 * stageCoords says which; binding, drawing and shadows all convert by that flag. Camera, shake,
 * pause state and the two match pools come from the shared gGame. Within one tick the order is
 * freeze check, removal, animation, motion, binding, ageing.
 */
#include "game/explod.h"

#include <cmath>
#include <cstring>

#include "game/block-read.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/p-info.h"
#include "game/p-draw.h"
#include "game/p-make.h"
#include "game/spawn-block.h"
#include "game/stage.h"
#include "game/state-def.h"
#include "game/state-i.h"
#include "lib/array.h"
#include "lib/font.h"
#include "lib/log.h"
#include "lib/spr-draw.h"
#include "lib/spr-lib.h"
#include "lib/util.h"
#include "lib/vbuf.h"

namespace {

ExplodCallLog gCalls;

// Appends to a log of fixed size. When it is full the oldest entry drops out: the 33rd call moves
// entries 1..31 down to 0..30, sets the count to 31, writes at index 31 and leaves the count at
// 32.
template <typename T>
void Note(T* log, int32_t* count, const T& call) {
  if (*count >= kExplodCallLogMax) {
    for (int32_t i = 1; i < kExplodCallLogMax; ++i) log[i - 1] = log[i];
    *count = kExplodCallLogMax - 1;
  }
  log[(*count)++] = call;
}

// A parameter the block does not name evaluates to a reserved value, so a modify can tell "not
// given" from a real 0 or -1.
bool Given(int32_t v) { return v != kParamNoInt; }
bool GivenF(float v) { return v != kParamNoFloat; }

// Here slot is an index into the block's expressions, not a pool slot. The expression is evaluated
// anew at each call.
int32_t EvalI(PlayerRec* p, const ExplodBlock* b, int32_t slot) { return ExprEvalInt(p, &b->e[slot], 1); }
float EvalF(PlayerRec* p, const ExplodBlock* b, int32_t slot) { return ExprEvalFloat(p, &b->e[slot]); }

// A pool of capacity 0 has a null slots array, so the array is tested as well as the pool.
bool ValidSlot(const ExplodPool* pool, int32_t slot) {
  return pool && pool->slots && slot >= 0 && slot < pool->capacity;
}

// A live explod of the owner's with the ID; -1 takes every ID.
bool OwnedWithId(const ExplodRec& e, int32_t ownerId, int32_t id) {
  return e.inUse && e.owner == ownerId && (id == -1 || e.id == id);
}

// The total time of the explod's current action; -1 (endless) without one.
int32_t ActionTotal(ExplodRec& e) {
  return e.kind == kExplodAnim && AnimPlayerAction(&e.anim) ? AnimPlayerActionTime(&e.anim) : -1;
}

void PoolFullNote(const ExplodPool* pool, const PlayerRec* by) {
  const int32_t which = pool->role == kExplodPoolScreen ? kSpawnPoolSysExplods : kSpawnPoolExplods;
  if (!GameSpawnRefusalFirst(which)) return;
  LogWrite("%s pool full (%d slots): an explod of %s (id %d) was not made\n",
           which == kSpawnPoolSysExplods ? "Sysexplods" : "Explods", static_cast<int>(pool->capacity),
           by ? by->name : "the fight screen", by ? static_cast<int>(by->id) : 0);
}

// Follows the explod's binding for one tick, ending it when the bound
// player left (disabled, or its slot taken by another player).
void BindEnd(ExplodRec& e) {
  e.bindTime = 0;
  e.bindKind = kExplodBindNone;
  // A player-bound explod is in screen coordinates; adding the camera turns them into stage
  // coordinates, so it stays where it is seen and then scrolls with the stage. The flag keeps a
  // camera-bound explod, already in stage coordinates, from getting the camera added twice.
  if (!e.stageCoords) {
    e.posX += static_cast<float>(gGame->cameraIntX);
    e.posY += static_cast<float>(gGame->cameraIntY);
    e.stageCoords = 1;
  }
}

// Rebuilds the position from the base offset and the bound target, so whatever the velocity added
// this tick is overwritten for as long as the binding lasts.
void BindFollow(ExplodRec& e) {
  if (e.bindKind == kExplodBindPlayer) {
    const PlayerRec* q = e.bindSlot >= 0 && e.bindSlot < kPlayerSlotMax ? gGame->slots[e.bindSlot] : nullptr;
    // The slot alone does not identify a player, since another one may have moved into it; the id
    // stored at bind time must still match.
    if (!q || q->id != e.bindPlayerId || !q->enabled) {
      BindEnd(e);
      return;
    }
    e.posX = static_cast<float>(e.baseX) + q->screenX;
    e.posY = static_cast<float>(e.baseY) + q->screenY;
  } else if (e.bindKind == kExplodBindCamera) {
    e.posX = static_cast<float>(int64_t{e.baseX} + gGame->cameraIntX);
    e.posY = static_cast<float>(int64_t{e.baseY} + gGame->cameraIntY);
  }
  // The countdown comes after the position is set, so a bind time of 1 places the explod once and
  // then releases it. A time of -1 is never counted down.
  if (e.bindTime > 0 && --e.bindTime == 0) BindEnd(e);
}

// True when this tick must be skipped. Pause owner 0 is checked against pauseMoveTime and 1
// against superMoveTime; another value freezes nothing here. With a move time of 0 an explod of
// age 0 still gets its first update and stops from age 1 on, while -1 moves throughout.
bool Frozen(const ExplodRec& e) {
  const int32_t pause = gGame->pauseOwner;
  if (pause == 0 || pause == 1) {
    const int32_t moveTime = pause == 0 ? e.pauseMoveTime : e.superMoveTime;
    if (moveTime != -1 && e.age > moveTime) return true;
  }
  // Owner 0 marks explods without an owning player, for which there is no hit pause to look up.
  if (e.owner != 0 && !e.ignoreHitPause) {
    // An explod outlives its owner; an owner no longer found is not paused.
    const PlayerRec* owner = PlayerFindById(e.owner);
    if (owner && owner->hitPause > 0) return true;
  }
  return false;
}

void BindPlayer(ExplodRec& e, const PlayerRec* q) {
  e.bindKind = kExplodBindPlayer;
  e.bindSlot = q->slot;
  e.bindPlayerId = q->id;
  // BindFollow adds the player's screen position, so the result must not have the camera
  // subtracted when drawn.
  e.stageCoords = 0;
}

int32_t Sat(int64_t v) { return UtilClampInt(v); }

// A base coordinate spread by random r: r + 1 values centred on it.
int32_t Spread(PlayerRec* p, int32_t base, int32_t r) {
  if (r < 0) {
    WarnPlayer(p, "negative explod random param");
    r = 0;
  }
  const int64_t span = int64_t{r} + 1;
  // With r = 4 the span is 5 and the offsets run from -2 to 2; with r = 5 the span is 6 and they
  // run from -3 to 2. The sum is made in 64 bits and then clamped, so a large base cannot wrap.
  return Sat(int64_t{base} + UtilRand() % span - span / 2);
}

// Picks the anchor from the position type, then derives flip, base offset and velocity from it. In
// this method a is the anchor's x and d the direction in which positive x counts.
void Place(PlayerRec* p, ExplodRec& e, const ExplodBlock* b, const SCtrlContext* context, int modify) {
  e.bindKind = kExplodBindNone;
  e.bindSlot = -1;
  e.bindPlayerId = 0;
  e.stageCoords = 1;
  e.shakes = 1;
  e.posType = b->posType;
  int32_t a = 0, d = 1;
  // Without a context there is no enemy either, and p2 then falls back to the player itself.
  const PlayerRec* enemy = context ? context->nearestEnemy : nullptr;
  const bool right = p->facing >= 0;
  switch (b->posType) {
    case kPosTypeP2:
      if (enemy) {
        d = enemy->facing;
        BindPlayer(e, enemy);
        break;
      }
      // Without an enemy (the only one lies dead) the explod is placed as p1.
      d = p->facing;
      BindPlayer(e, p);
      break;
    case kPosTypeBack:
    case kPosTypeFront:
    case kPosTypeLeft:
    case kPosTypeRight: {
      const int type = b->posType;
      // The back of a player facing right is the left edge, and so is the front of one facing
      // left.
      const bool leftEdge =
          type == kPosTypeLeft || (type == kPosTypeBack && right) || (type == kPosTypeFront && !right);
      e.bindKind = kExplodBindCamera;
      if (!leftEdge) {
        // The right edge lies at x = 320. For "back" x counts inwards from there, so an offset of
        // 10 gives 310; for "front" and "right" it counts onwards and gives 330.
        a = 320;
        d = type == kPosTypeBack ? -1 : 1;
      }
      break;
    }
    default:
      d = p->facing;
      BindPlayer(e, p);
      break;
  }
  int32_t facing = EvalI(p, b, kExFacing);
  if (facing != 1 && facing != -1) {
    WarnPlayer(p, "explod facing param must be 1 or -1");
    facing = 1;
  }
  const int32_t vfacing = EvalI(p, b, kExVFacing);
  // A wrong vfacing needs no correction, unlike facing above: only -1 sets the vertical bit below,
  // so other values leave the picture upright.
  if (vfacing != 1 && vfacing != -1) WarnPlayer(p, "explod vfacing param must be 1 or -1");
  // The horizontal bit depends on the product: an anchor facing -1 with a facing parameter of -1
  // gives 1, so the two turns cancel and nothing is flipped.
  e.flip = (d * facing == -1 ? 1 : 0) | (vfacing == -1 ? 2 : 0);
  e.baseX = Sat(int64_t{a} + int64_t{d} * EvalI(p, b, kExPosX));
  e.baseY = EvalI(p, b, kExPosY);
  // The random spread is applied after the direction, around the finished base coordinate.
  e.baseX = Spread(p, e.baseX, EvalI(p, b, kExRandomX));
  e.baseY = Spread(p, e.baseY, EvalI(p, b, kExRandomY));
  // This is only the offset from the anchor. While a bind time runs, BindFollow adds the player's
  // or camera's position in the next update.
  e.posX = static_cast<float>(e.baseX);
  e.posY = static_cast<float>(e.baseY);
  const float df = static_cast<float>(d);
  // Horizontal speed and acceleration follow the anchor's direction d; the facing parameter turns
  // only the picture.
  e.velX = EvalF(p, b, kExVelX) * df;
  e.velY = EvalF(p, b, kExVelY);
  e.accelX = EvalF(p, b, kExAccelX) * df;
  e.accelY = EvalF(p, b, kExAccelY);
  // A modified explod may have used up its bind time. Without at least one tick of binding,
  // BindFollow would not run and the new position would stay a bare offset. Timing runs later and
  // replaces this when the block gives a bind time.
  if (modify && e.bindTime == 0) e.bindTime = 1;
}

// The order inside matters: the remove time must be settled before the move times, because -2
// there copies it, and the layer must be set before Looks reads it.
void Timing(PlayerRec* p, ExplodRec& e, const ExplodBlock* b) {
  const int32_t bind = EvalI(p, b, kExBindTime);
  if (Given(bind)) {
    e.bindTime = bind;
    if (bind < -1) {
      WarnPlayer(p, "Illegal posbindtime for explod");
      e.bindTime = -1;
    }
  }
  const int32_t onTop = EvalI(p, b, kExOnTop);
  if (Given(onTop)) e.layer = onTop ? 2 : 0;
  const int32_t remove = EvalI(p, b, kExRemoveTime);
  if (Given(remove)) {
    if (remove < -2) WarnPlayer(p, "Illegal removetime for explod");
    // -2: once through the animation, counted from the explod's birth.
    if (remove == -2) {
      const int32_t total = ActionTotal(e);
      // An action of 20 ticks gives a remove time of 20; an endless action gives -1, so the explod
      // stays.
      e.removeTime = total >= 0 ? total : -1;
    } else {
      e.removeTime = remove;
    }
  }
  const int32_t superTime = EvalI(p, b, kExSuperMoveTime);
  const int32_t superMove = EvalI(p, b, kExSuperMove);
  // A superMoveTime other than 0 wins over superMove. With superMoveTime 0 and superMove 1 the
  // second branch applies and the explod moves for its whole life; 0 counts only when superMove is
  // not set.
  if (Given(superTime) && superTime != 0) {
    e.superMoveTime = superTime == -2 ? e.removeTime : superTime;
  } else if (Given(superMove) && superMove != 0) {
    e.superMoveTime = e.removeTime;
  } else if (Given(superTime)) {
    e.superMoveTime = 0;
  }
  const int32_t pauseTime = EvalI(p, b, kExPauseMoveTime);
  if (Given(pauseTime)) e.pauseMoveTime = pauseTime == -2 ? e.removeTime : pauseTime;
}

void Looks(PlayerRec* p, ExplodPool* pool, ExplodRec& e, const ExplodBlock* b) {
  if (e.layer != 0) {
    // Without a queue the animation is drawn directly during the pool's pass for its layer.
    e.anim.queue = nullptr;
  } else {
    const int32_t priority = EvalI(p, b, kExSprPriority);
    // The queue is attached only together with a priority; without one the animation player keeps
    // the queue it had.
    if (Given(priority)) {
      e.anim.priority = priority;
      e.anim.queue = pool->queue;
    }
  }
  const int32_t r = EvalI(p, b, kExShadowR);
  // Red decides for the whole colour: when it is not given the shadow stays as it was, and when it
  // is -1 the stage's colour is used whatever green and blue say.
  if (Given(r)) {
    const int32_t g = EvalI(p, b, kExShadowG), bl = EvalI(p, b, kExShadowB);
    if (r < -1 || g < -1 || bl < -1 || r > 255 || g > 255 || bl > 255) {
      WarnPlayer(p, "Illegal shadow color");
      e.shadowColor = -1;
    } else if (r == -1) {
      e.shadowColor = -1;
    } else {
      const int32_t gc = UtilMax(g, 0), bc = UtilMax(bl, 0);
      // Packs 8-bit parts into 5:6:5. For 255, 128, 64 the parts become 31, 32 and 8, together
      // 0xFC08. Very dark colours such as 7, 3, 7 pack to 0, which means no shadow.
      e.shadowColor = ((r >> 3) << 11) | ((gc >> 2) << 5) | (bc >> 3);
    }
  }
  const int32_t onHit = EvalI(p, b, kExRemoveOnGetHit);
  if (Given(onHit)) e.removeOnGetHit = onHit != 0;
  const int32_t ignore = EvalI(p, b, kExIgnoreHitPause);
  if (Given(ignore)) e.ignoreHitPause = ignore != 0;
  // The transparency kind is a plain field of the block, while the two alpha factors are
  // expressions and are clamped to 0..256.
  if (Given(b->trans)) e.trans = b->trans;
  const int32_t src = EvalI(p, b, kExAlphaSrc), dst = EvalI(p, b, kExAlphaDst);
  if (Given(src)) e.alphaSrc = UtilMin(UtilMax(src, 0), 256);
  if (Given(dst)) e.alphaDst = UtilMin(UtilMax(dst, 0), 256);
}

// Doubling of positions and scales while a match scene draws straight into
// the 640x480 picture (display mode 4); the other modes filter the 320x240
// picture afterwards.
bool Doubled() { return MainInFrameLoop() && gGame->disp.displayMode == 4; }

int32_t Trunc(float v) { return UtilFloatToInt(v); }

}  // namespace

// ---- Pools ----

ExplodPool* ExplodPoolCreate(int32_t capacity, DrawQueue* queue, int32_t role) {
  if (capacity < 0) return nullptr;
  auto* pool = static_cast<ExplodPool*>(UtilCalloc(1, sizeof(ExplodPool)));
  if (!pool) return nullptr;
  // Capacity 0 is allowed and gives a usable pool without slots, which is always full.
  if (capacity > 0) {
    pool->slots = static_cast<ExplodRec*>(UtilCalloc(static_cast<size_t>(capacity), sizeof(ExplodRec)));
    if (!pool->slots) {
      UtilFree(pool);
      return nullptr;
    }
  }
  pool->capacity = capacity;
  pool->queue = queue;
  pool->role = role;
  // Each animation player is initialised up front, because ExplodReset carries the old one over
  // instead of starting from zeroed memory.
  for (int32_t i = 0; i < capacity; ++i) AnimPlayerInit(&pool->slots[i].anim, nullptr, nullptr);
  return pool;
}

// The draw queue is only referred to by the pool and is not freed here.
void ExplodPoolFree(ExplodPool* pool) {
  if (!pool) return;
  UtilFree(pool->slots);
  UtilFree(pool);
}

// Needs gGame to be set. After a result of -1 the characters' pool stays in place; after 0 both
// pointers are null, since the old pools were freed first.
int ExplodPoolsMake() {
  ExplodPoolsFree();
  gGame->explods = ExplodPoolCreate(gGame->explodMax, gGame->drawQueue, kExplodPoolCharacters);
  if (!gGame->explods) return 0;
  gGame->sysExplods = ExplodPoolCreate(gGame->sysExplodMax, nullptr, kExplodPoolScreen);
  return gGame->sysExplods ? 1 : -1;
}

void ExplodPoolsFree() {
  if (!gGame) return;
  ExplodPoolFree(gGame->explods);
  ExplodPoolFree(gGame->sysExplods);
  gGame->explods = gGame->sysExplods = nullptr;
}

void ExplodPoolClear(ExplodPool* pool) {
  if (!pool) return;
  // Only the in-use marks are cleared; the old contents stay until ExplodReset prepares the slot
  // again.
  for (int32_t i = 0; pool->slots && i < pool->capacity; ++i) pool->slots[i].inUse = 0;
  pool->count = 0;
}

// ---- Slots ----

void ExplodReset(ExplodRec* e) {
  // The animation player is carried around the memset so that what it keeps between uses is not
  // wiped.
  const AnimPlayer kept = e->anim;
  std::memset(static_cast<void*>(e), 0, sizeof *e);
  e->anim = kept;
  AnimPlayerInit(&e->anim, nullptr, nullptr);
  e->inUse = 1;
  e->scaleX = e->scaleY = 1.0f;
  e->sprite = -1;
  e->trans = -1;
  e->alphaSrc = 256;
  e->alphaDst = 0;
  e->bindSlot = -1;
  e->clipLeft = e->clipRight = e->clipTop = e->clipBottom = -1;
}

// The lowest free index is taken, and pools are drawn in index order, so a newer explod can land
// in an earlier slot and be drawn before older ones.
int32_t ExplodSlotTake(ExplodPool* pool, const PlayerRec* by) {
  if (!pool) return -1;
  for (int32_t i = 0; pool->slots && i < pool->capacity; ++i) {
    if (pool->slots[i].inUse) continue;
    ExplodReset(&pool->slots[i]);
    ++pool->count;
    return i;
  }
  PoolFullNote(pool, by);
  return -1;
}

int32_t ExplodAddAnim(ExplodPool* pool, int32_t action, AnimSet* set, SprArchive* sprites, const PlayerRec* by) {
  // The action is looked up before a slot is taken, so a missing action costs no slot and causes
  // no note about a full pool.
  if (!pool || !set || !set->actions || ArrayFind(set->actions, 0, action) < 0) return -1;
  const int32_t slot = ExplodSlotTake(pool, by);
  if (slot < 0) return -1;
  ExplodRec& e = pool->slots[slot];
  e.kind = kExplodAnim;
  AnimPlayerInit(&e.anim, set, sprites);
  AnimPlayerActionSet(&e.anim, 0, action);
  return slot;
}

// The reset leaves the remove time at 0, so the caller must set it before the first ExplodUpdate
// or the slot is freed at age 0. The archive is held by pointer and must outlive the explod.
int32_t ExplodAddSprite(ExplodPool* pool, SprArchive* sprites, int32_t sprite) {
  const int32_t slot = ExplodSlotTake(pool, nullptr);
  if (slot < 0) return -1;
  ExplodRec& e = pool->slots[slot];
  e.kind = kExplodSprite;
  e.sprites = sprites;
  e.sprite = sprite;
  return slot;
}

int32_t ExplodAddText(ExplodPool* pool, Font* font, int32_t bank, int32_t align, const char* text) {
  const int32_t slot = ExplodSlotTake(pool, nullptr);
  if (slot < 0) return -1;
  ExplodRec& e = pool->slots[slot];
  e.kind = kExplodText;
  e.font = font;
  e.bank = bank;
  e.align = align;
  StrCopy(e.text, sizeof e.text, text ? text : "");
  return slot;
}

void ExplodRemove(ExplodPool* pool, int32_t slot) {
  // Testing the in-use mark keeps the count right when a slot is removed twice.
  if (!ValidSlot(pool, slot) || !pool->slots[slot].inUse) return;
  pool->slots[slot].inUse = 0;
  --pool->count;
}

// ---- The controllers ----

void ExplodSCtrlAdd(PlayerRec* p, const ExplodBlock* b, SCtrlContext* context) {
  if (!p || !b || !gGame) return;
  int32_t action = EvalI(p, b, kExAnim);
  if (action < 0) {
    WarnPlayer(p, "illegal explod animno");
    action = 0;
  }
  AnimSet* set;
  SprArchive* sprites;
  if (b->animFightFx) {
    set = gGame->fight.fightFxAnims;
    sprites = gGame->fight.fightFxSprites;
  } else {
    set = p->charData ? p->charData->anims : nullptr;
    const int32_t ownPal = EvalI(p, b, kExOwnPal);
    // The effect sprites are used only when ownpal is set and the player has them; otherwise its
    // normal sprites serve.
    sprites = Given(ownPal) && ownPal != 0 && p->fxSprites ? p->fxSprites : p->sprites;
  }
  const int32_t slot = ExplodAddAnim(gGame->explods, action, set, sprites, p);
  if (slot < 0) return;
  ExplodApply(p, gGame->explods, slot, b, context, 0);
}

void ExplodSCtrlModify(PlayerRec* p, const ExplodBlock* b, SCtrlContext* context) {
  ExplodPool* pool = gGame ? gGame->explods : nullptr;
  if (!p || !b || !pool || !pool->slots) return;
  const int32_t id = EvalI(p, b, kExId);
  for (int32_t i = 0; i < pool->capacity; ++i) {
    const ExplodRec& e = pool->slots[i];
    // The block is evaluated again for each matching explod, so random spreads can differ from one
    // to the next.
    if (OwnedWithId(e, p->id, id)) ExplodApply(p, pool, i, b, context, 1);
  }
}

void ExplodApply(PlayerRec* p, ExplodPool* pool, int32_t slot, const ExplodBlock* b, SCtrlContext* context,
                 int modify) {
  if (!p || !b || !ValidSlot(pool, slot) || !pool->slots[slot].inUse) return;
  ExplodRec& e = pool->slots[slot];
  // ID and owner are fixed at creation. In a modify the ID only selects the explods and is not
  // written.
  if (!modify) {
    e.id = EvalI(p, b, kExId);
    if (e.id < 0) {
      WarnPlayer(p, "negative explod ID");
      e.id = 0;
    }
    e.owner = p->id;
  }
  // Place is the one reader of position, velocity and acceleration, so a modify without a position
  // type leaves all of them alone. It must come before Timing, which may overwrite the bind time
  // it sets.
  if (!modify || Given(b->posType)) Place(p, e, b, context, modify);
  const float sx = EvalF(p, b, kExScaleX), sy = EvalF(p, b, kExScaleY);
  if (GivenF(sx)) e.scaleX = sx;
  if (GivenF(sy)) e.scaleY = sy;
  Timing(p, e, b);
  Looks(p, pool, e, b);
}

// ---- By owner ----

int32_t ExplodCountById(const ExplodPool* pool, int32_t ownerId, int32_t id) {
  if (!pool || !pool->slots) return 0;
  int32_t n = 0;
  for (int32_t i = 0; i < pool->capacity; ++i) {
    const ExplodRec& e = pool->slots[i];
    if (OwnedWithId(e, ownerId, id)) ++n;
  }
  return n;
}

void ExplodRemoveById(ExplodPool* pool, int32_t ownerId, int32_t id) {
  if (!pool || !pool->slots) return;
  for (int32_t i = 0; i < pool->capacity; ++i) {
    const ExplodRec& e = pool->slots[i];
    // Removal only marks the slot free and moves nothing, so the loop can go on with the same
    // index.
    if (OwnedWithId(e, ownerId, id)) ExplodRemove(pool, i);
  }
}

void ExplodRemoveOnGetHit(ExplodPool* pool, int32_t ownerId) {
  // Logged before the checks, so a call with a null pool is recorded too.
  Note(gCalls.removals, &gCalls.removalCount, GetHitRemoveCall{pool, ownerId});
  if (!pool || !pool->slots) return;
  for (int32_t i = 0; i < pool->capacity; ++i) {
    const ExplodRec& e = pool->slots[i];
    if (e.inUse && e.owner == ownerId && e.removeOnGetHit) ExplodRemove(pool, i);
  }
}

void ExplodBindTimeSet(ExplodPool* pool, int32_t ownerId, int32_t id, int32_t time) {
  if (!pool || !pool->slots) return;
  for (int32_t i = 0; i < pool->capacity; ++i) {
    ExplodRec& e = pool->slots[i];
    // Once BindEnd has cleared the bind kind, a new time does not bind the explod again;
    // BindFollow merely counts it down.
    if (OwnedWithId(e, ownerId, id)) e.bindTime = time;
  }
}

// ---- Per tick ----

void ExplodUpdate(ExplodPool* pool, int32_t slot) {
  if (!ValidSlot(pool, slot) || !gGame) return;
  ExplodRec& e = pool->slots[slot];
  // A frozen explod does not age either, so its remove time counts only the ticks in which it was
  // updated.
  if (!e.inUse || Frozen(e)) return;
  // Checked before anything moves: with a remove time of 20 the updates at ages 0 to 19 run and
  // the next one frees the slot.
  if (e.removeTime != -1 && e.age >= e.removeTime) {
    ExplodRemove(pool, slot);
    return;
  }
  if (e.kind == kExplodAnim) AnimPlayerTick(&e.anim);
  // The first tick leaves the explod at its starting point. Later the position moves by the old
  // speed before acceleration changes it: speed 2 and acceleration 1 give steps of 2, 3, 4.
  if (e.age > 0) {
    e.posX += e.velX;
    e.posY += e.velY;
    e.velX += e.accelX;
    e.velY += e.accelY;
  }
  if (e.bindTime != 0) BindFollow(e);
  // The age stops at the largest value instead of overflowing, which matters for explods that are
  // never removed.
  if (e.age < INT32_MAX) ++e.age;
}

void ExplodPoolUpdate(ExplodPool* pool) {
  if (!pool) return;
  for (int32_t i = 0; i < pool->capacity; ++i) ExplodUpdate(pool, i);
}

// ---- Drawing ----

void ExplodDraw(ExplodPool* pool, int32_t slot) {
  if (!ValidSlot(pool, slot) || !gGame) return;
  ExplodRec& e = pool->slots[slot];
  if (!e.inUse) return;
  float x = e.posX, y = e.posY;
  if (e.stageCoords) {
    x -= static_cast<float>(gGame->cameraIntX);
    y -= static_cast<float>(gGame->cameraIntY);
  }
  if (e.shakes) {
    x -= static_cast<float>(gGame->shakeX);
    y -= static_cast<float>(gGame->shakeY);
  }
  float sx = e.scaleX, sy = e.scaleY;
  const bool doubled = Doubled();
  // A queued animation is scaled with the queue.
  if (doubled && !(e.kind == kExplodAnim && e.anim.queue)) {
    x *= 2.0f;
    y *= 2.0f;
    sx *= 2.0f;
    sy *= 2.0f;
  }
  const VBufTargetRec& target = VBufTarget();
  // The clip rectangle is copied out before it is changed, because target refers to the live
  // record; it is put back after drawing so later drawing is not cut.
  const VBufClipRect before{target.clipX1, target.clipY1, target.clipX2, target.clipY2};
  const bool clipped = e.clipLeft != -1 && target.archive;
  if (clipped) {
    const int32_t k = doubled ? 2 : 1;
    VBufClipSet(Sat(int64_t{e.clipLeft} * k), Sat(int64_t{e.clipTop} * k), Sat(int64_t{e.clipRight} * k),
                Sat(int64_t{e.clipBottom} * k));
  }
  switch (e.kind) {
    case kExplodAnim: {
      const int32_t trans = e.anim.transOverride, src = e.anim.alphaSrcFactor, dst = e.anim.alphaDstFactor;
      // The explod's blending is lent to the animation player for this one draw and its own values
      // are restored afterwards.
      e.anim.transOverride = e.trans;
      e.anim.alphaSrcFactor = e.alphaSrc;
      e.anim.alphaDstFactor = e.alphaDst;
      AnimPlayerDrawScaledFlip(&e.anim, Trunc(x), Trunc(y), sx, sy, e.flip & 3);
      e.anim.transOverride = trans;
      e.anim.alphaSrcFactor = src;
      e.anim.alphaDstFactor = dst;
      break;
    }
    case kExplodSprite:
      if (e.sprites && e.sprite >= 0) {
        // A plain sprite has no flip argument here, so a flip is drawn as a negative scale.
        SprDrawScaled(e.sprites, e.sprite, x, y, e.flip & 1 ? -sx : sx, e.flip & 2 ? -sy : sy);
      }
      break;
    case kExplodText:
      if (e.font) FontDrawBankAlign(e.text, e.font, Trunc(x), Trunc(y), e.align, e.bank);
      break;
    default:
      break;
  }
  if (clipped) VBufClipSetRect(&before);
}

void ExplodPoolDraw(ExplodPool* pool, int32_t layer) {
  if (!pool || !pool->slots) return;
  for (int32_t i = 0; i < pool->capacity; ++i) {
    const ExplodRec& e = pool->slots[i];
    if (e.inUse && !e.hidden && (layer == -1 || e.layer == layer)) ExplodDraw(pool, i);
  }
}

namespace {

// What an explod shows now: archive, slot and the element's offset and
// flip flags (0 for a sprite explod); false when it shows no sprite.
struct ShownSprite {
  SprArchive* archive;
  int32_t slot;
  int32_t elemY;
  int32_t elemFlip;
};

bool CurrentSprite(ExplodRec& e, ShownSprite* out) {
  *out = ShownSprite{nullptr, -1, 0, 0};
  if (e.kind == kExplodAnim) {
    const int32_t s = AnimPlayerSprite(&e.anim);
    if (s < 0 || !e.anim.archive) return false;
    *out = ShownSprite{e.anim.archive, s, e.anim.element ? e.anim.element->y : 0,
                       e.anim.element ? e.anim.element->flags : 0};
    return true;
  }
  if (e.kind == kExplodSprite && e.sprites && e.sprite >= 0) {
    *out = ShownSprite{e.sprites, e.sprite, 0, 0};
    return true;
  }
  return false;
}

// The shadow's strength from the explod's height: 0..256, 256 whole.
int32_t ShadowFade(const StageInfo& st, float stageY, int32_t k) {
  const int32_t nearY = st.shadowFadeRange[0], farY = st.shadowFadeRange[1];
  // Smaller y is higher up. With a range of -200 to -100 and k = 256, a stageY of -150 gives 50 *
  // 256 / 100 = 128, half strength; at -200 or above nothing is left. An empty or reversed range
  // turns fading off.
  if (nearY >= farY || stageY >= static_cast<float>(farY)) return k;
  if (stageY <= static_cast<float>(nearY)) return 0;
  const float span = static_cast<float>(int64_t{farY} - nearY);
  return Trunc((stageY - static_cast<float>(nearY)) * static_cast<float>(k) / span);
}

// Draws the reflection and then the shadow of the sprite currently shown, both placed from its
// height relative to the stage's floor line.
void ShadowDraw(ExplodRec& e) {
  ShownSprite shown;
  if (!CurrentSprite(e, &shown)) return;
  const Sprite* sprite = SprArchiveSprite(shown.archive, shown.slot);
  if (!sprite) return;
  const StageInfo& st = gGame->stage;
  const float camX = static_cast<float>(gGame->cameraIntX), camY = static_cast<float>(gGame->cameraIntY);
  const float px = e.stageCoords ? e.posX - camX : e.posX;
  const float stageY = e.stageCoords ? e.posY : e.posY + camY;  // the height, in stage coordinates
  const float height = static_cast<float>(shown.elemY) + stageY;
  const float axis = static_cast<float>(sprite->axisX) * e.scaleX * (e.flip & 1 ? -1.0f : 1.0f);
  // A flip of the explod and one of the animation element cancel each other.
  const bool mirrored = ((e.flip & 1) != 0) != ((shown.elemFlip & 1) != 0);
  float hs = mirrored ? -e.scaleX : e.scaleX;
  float vs = e.scaleY;
  float x = px - static_cast<float>(gGame->shakeX) + axis;
  const float floorY = static_cast<float>(gGame->stageZOffset) - camY - static_cast<float>(gGame->shakeY);
  // With the floor at 200 and a height of -60 the reflection lies at 260, as far below the line as
  // the sprite is above it. With a shadow scale of 0.5 and a vertical scale of 1 the shadow lies
  // at 230.
  float reflY = floorY - height;
  float shadY = floorY - height * st.shadowYScale * vs;
  if (Doubled()) {
    // The vertical scale is doubled only after shadY has used it; doing it earlier would count the
    // doubling twice in the shadow's distance.
    x *= 2.0f, hs *= 2.0f, vs *= 2.0f, reflY *= 2.0f, shadY *= 2.0f;
  }
  const float dx = static_cast<float>(Trunc(x));
  const bool addAlpha = e.trans == kTransAddAlpha;
  SprArchive* a = shown.archive;
  const int32_t s = shown.slot;
  // Both hang upside down below the floor line; the shadow is then flattened.
  const int32_t refl = st.reflectionIntensity;
  if (refl > 0) {
    // An intensity of 64 blends 64 parts sprite with 192 parts background. With additive factors
    // 128 and 256 it becomes 32 and 192 + 64 = 256, so the background is kept whole.
    const int32_t src = addAlpha ? refl * e.alphaSrc / 256 : refl;
    const int32_t dst = addAlpha ? 256 - refl + refl * e.alphaDst / 256 : 256 - refl;
    SprDrawAddAlphaRot(a, s, dx, static_cast<float>(Trunc(reflY)), 0.0f, hs, -vs, src, dst);
  }
  // The more background an additive explod lets through, the weaker its shadow; at a destination
  // factor of 256 there is none.
  const int32_t k = ShadowFade(st, stageY, addAlpha ? 256 - e.alphaDst : 256);
  if (k <= 0) return;
  const uint16_t c = e.shadowColor == -1 ? st.shadowColour : static_cast<uint16_t>(e.shadowColor & 0xFFFF);
  ShadowShapeDraw(a, s, dx, static_cast<float>(Trunc(shadY)), 0.0f, hs, -vs, st.shadowYScale, c, st.shadowIntensity,
                  k);
}

}  // namespace

void ExplodPoolDrawShadows(ExplodPool* pool) {
  if (!pool || !pool->slots || !gGame || !gGame->drawShadows) return;
  for (int32_t i = 0; i < pool->capacity; ++i) {
    ExplodRec& e = pool->slots[i];
    // Colour 0 skips the reflection as well as the shadow.
    if (e.inUse && e.shadowColor != 0) ShadowDraw(e);
  }
}

// ---- Sparks ----

int32_t PlayerSparkAdd(PlayerRec* player, int32_t sparkNo, int32_t x, int32_t y, int32_t fromPlayer, int32_t flip,
                       int32_t guard) {
  Note(gCalls.sparks, &gCalls.sparkCount,
       SparkCall{player ? player->id : -1, sparkNo, x, y, fromPlayer, flip, guard});
  if (!player || !gGame) return -1;
  if (sparkNo == -2) sparkNo = player->consts.v[guard ? kCnstGuardSparkNo : kCnstSparkNo].i;
  // Tested after the constant is looked up, because the player's constant may itself be -1.
  if (sparkNo == -1) return -1;
  AnimSet* set = gGame->fight.fightFxAnims;
  SprArchive* sprites = gGame->fight.fightFxSprites;
  if (fromPlayer) {
    set = player->charData ? player->charData->anims : nullptr;
    sprites = player->fxSprites;
  }
  ExplodPool* pool = gGame->explods;
  const int32_t slot = ExplodAddAnim(pool, sparkNo, set, sprites, player);
  if (slot < 0) return -1;
  // The owner stays 0 from the reset, so the spark is not held by the player's hit pause.
  ExplodRec& e = pool->slots[slot];
  e.posX = static_cast<float>(x);
  e.posY = static_cast<float>(y);
  e.stageCoords = 1;
  e.shakes = 1;
  e.flip = flip & 3;
  e.posType = kPosTypeLeft;
  e.baseX = x;
  e.baseY = y;
  e.layer = 2;
  e.anim.queue = nullptr;
  const int32_t total = ActionTotal(e);
  // All three times are equal, so a pause cannot stop the spark before its age reaches the remove
  // time: freezing needs an age above the move time. For an endless action all are -1, which means
  // neither frozen by a pause nor removed by age.
  e.removeTime = e.pauseMoveTime = e.superMoveTime = total;
  return slot;
}

const ExplodCallLog& ExplodCallLogGet() { return gCalls; }

void ExplodCallLogClear() { gCalls = ExplodCallLog{}; }
