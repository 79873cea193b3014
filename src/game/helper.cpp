/*
 * Creates helpers, finds them again and retires them. A helper is a player record from slot 5
 * upward that borrows its parent's character data, states and, as a rule, sprites. HelperSpawn
 * takes a disabled record, enables it, fills it from the parent and the block's expressions, and
 * places it; HelperRemove cuts the ties to other players and disables it for reuse. Because
 * records are reused, a link to a parent is a pointer together with an id, and both must be kept
 * in step.
 */
#include "game/helper.h"

#include <algorithm>
#include <iterator>

#include "game/afterimg.h"
#include "game/common.h"
#include "game/expr.h"
#include "game/game-state.h"
#include "game/p-info.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/proj-list.h"
#include "game/spawn-block.h"
#include "game/state-def.h"
#include "game/state-i.h"
#include "lib/anim-lib.h"
#include "lib/log.h"
#include "lib/pal-lib.h"
#include "lib/spr-lib.h"
#include "lib/util.h"

PlayerRec* HelperGetParent(PlayerRec* p) {
  if (!p || !p->isHelper || !p->parent) return nullptr;
  // The parent's record may have been handed to another player since. Each spawn draws a new id,
  // so if the parent was 57 and the record now holds 63, the answer is null.
  return p->parent->id == p->parentId ? p->parent : nullptr;
}

PlayerRec* HelperGetRoot(PlayerRec* p) { return p && p->isHelper ? p->root : nullptr; }

namespace {

// Calls visit for every enabled helper of the player's chain, in slot order,
// until it returns true; gives that helper or null.
template <typename Visit>
PlayerRec* EachHelperOf(PlayerRec* p, int32_t id, Visit visit) {
  if (!p || !gGame) return nullptr;
  const PlayerRec* root = HelperGetRoot(p);
  const int32_t last = UtilMin(gGame->lastSlot, kPlayerSlotMax - 1);
  for (int32_t slot = UtilMax(gGame->firstSlot, 0); slot <= last; ++slot) {
    PlayerRec* h = gGame->slots[slot];
    if (!h || !h->enabled || !h->isHelper || !h->root) continue;
    // For a player that is not a helper, root is null and only the first comparison can match. For
    // a helper the second matches everything under the same root, so its siblings and the helper
    // itself are included.
    if (h->root != p && h->root != root) continue;
    if ((id == 0 || h->helperId == id) && visit(h)) return h;
  }
  return nullptr;
}

}  // namespace

int32_t HelperCount(PlayerRec* p, int32_t id) {
  int32_t n = 0;
  EachHelperOf(p, id, [&n](PlayerRec*) {
    ++n;
    // Returning false keeps the walk going to the last slot, so every match is counted.
    return false;
  });
  return n;
}

PlayerRec* HelperFind(PlayerRec* p, int32_t id) {
  return EachHelperOf(p, id, [](PlayerRec*) { return true; });
}

// Ties are cut before the record is disabled: targets are dropped and players bound to this helper
// are released, since their bindTo would otherwise point at a record that may soon be someone
// else. Does nothing for a player that is not a helper.
void HelperRemove(PlayerRec* p) {
  if (!p || !p->isHelper) return;
  PlayerTargetsDrop(p, nullptr);
  for (int32_t i = gGame->firstSlot; i <= gGame->lastSlot && i >= 0; ++i) {
    PlayerRec* q = gGame->slots[i];
    if (!q || !q->enabled || q->bind.bindTime == 0 || q->bind.bindTo != p) continue;
    q->bind.bindTime = 0;
    q->bind.bindTo = nullptr;
  }
  PlayerAfterImageStop(p);
  if (PalGroupFlagAny(p->palGroupFlag)) {
    for (int pass = 0; pass < 3; ++pass) PalGroupUnregister(gGame->palGroupList, p->palGroupFlag);
  }
  // Clears only the links in use; ownSprites is not touched here, and SpritesTake clones into it
  // when the record serves again.
  p->sprites = nullptr;
  p->fxSprites = nullptr;
  if (p->enabled) PlayerEnableSet(p->slot, 0);
}

namespace {

int32_t EvalI(PlayerRec* p, const HelperBlock* b, int32_t slot) { return ExprEvalInt(p, &b->e[slot], 1); }

// The first record from slot 5 that is not enabled, or null (every helper
// slot in use, or no record made there).
PlayerRec* FreeRecord() {
  // Helpers start at slot 5, so a helperMax of 10 ends at slot 14.
  const int32_t last = UtilMin(UtilMin(4 + gGame->helperMax, gGame->playerSlotCount), kPlayerSlotMax - 1);
  for (int32_t slot = 5; slot <= last; ++slot) {
    PlayerRec* q = gGame->slots[slot];
    if (!q) return nullptr;
    if (!q->enabled) return q;
  }
  return nullptr;
}

void SlotsFullNote(const PlayerRec* parent) {
  if (!GameSpawnRefusalFirst(kSpawnPoolHelpers)) return;
  LogWrite("Helper slots full (%d slots): a helper of %s (id %d) was not made\n", static_cast<int>(gGame->helperMax),
           parent->name, static_cast<int>(parent->id));
}

// Shares the parent's sprites unless ownPal is set and the clone succeeds; a missing archive or a
// failed clone quietly falls back to sharing. After a clone the palette group is registered
// afresh, so that it refers to the new contents. Needs h->charData to be set already.
void SpritesTake(PlayerRec* h, PlayerRec* parent, int ownPal) {
  SprArchive* drawn = parent->sprites;
  SprArchive* source = parent->ownFxSprites ? parent->ownFxSprites : parent->fxSprites;
  if (ownPal && h->ownSprites && source && SprArchiveCloneInto(h->ownSprites, source)) {
    drawn = h->ownSprites;
    if (gGame->palGroupList && PalGroupFlagAny(h->palGroupFlag)) {
      PalGroupUnregister(gGame->palGroupList, h->palGroupFlag);
      PalGroupRegisterArchive(gGame->palGroupList, h->ownSprites, h->palGroupFlag);
    }
  }
  h->sprites = drawn;
  h->fxSprites = parent->fxSprites;
  AnimSet* anims = h->charData->anims;
  if (h->anim) {
    // The queue is carried across the init so that the helper goes on drawing into the same one.
    DrawQueue* queue = h->anim->queue;
    AnimPlayerInit(h->anim, anims, drawn);
    h->anim->queue = queue;
  }
  if (h->projList) {
    h->projList->anims = anims;
    h->projList->sprites = h->fxSprites;
  }
}

// Starts from a full copy of the parent's constants, then overrides single entries. A parameter
// that evaluates to the kParamNo value keeps the parent's constant.
void ConstsTake(PlayerRec* h, PlayerRec* parent, const HelperBlock* b) {
  h->consts = parent->consts;
  const float xs = ExprEvalFloat(parent, &b->e[kHpXScale]);
  const float ys = ExprEvalFloat(parent, &b->e[kHpYScale]);
  if (xs != kParamNoFloat) h->consts.v[kCnstXScale].f = xs;
  if (ys != kParamNoFloat) h->consts.v[kCnstYScale].f = ys;
  constexpr int32_t kInts[][2] = {
      {kHpGroundBack, kCnstGroundBack}, {kHpGroundFront, kCnstGroundFront}, {kHpAirBack, kCnstAirBack},
      {kHpAirFront, kCnstAirFront},     {kHpHeight, kCnstHeight},           {kHpProjDoScale, kCnstProjDoScale},
      {kHpHeadPosX, kCnstHeadPosX},     {kHpHeadPosY, kCnstHeadPosY},       {kHpMidPosX, kCnstMidPosX},
      {kHpMidPosY, kCnstMidPosY},       {kHpShadowOffset, kCnstShadowOffset},
  };
  for (const auto& k : kInts) {
    const int32_t v = ExprEvalInt(parent, &b->e[k[0]], 1);
    if (v != kParamNoInt) h->consts.v[k[1]].i = v;
  }
}

int32_t Trunc(float v) { return UtilFloatToInt(v); }

void PlaceHelper(PlayerRec* h, PlayerRec* parent, const HelperBlock* b, const SCtrlContext* context) {
  const PlayerRec* enemy = context ? context->nearestEnemy : nullptr;
  const bool right = parent->facing >= 0;
  int64_t baseX, baseY = 0;
  int32_t facing = parent->facing;
  switch (b->posType) {
    case kPosTypeFront:
    case kPosTypeBack:
    case kPosTypeLeft:
    case kPosTypeRight: {
      const int type = b->posType;
      if (type == kPosTypeLeft || type == kPosTypeRight) facing = 1;
      // Front and back depend on the parent's facing. With the camera at -50 and the parent facing
      // right, back gives -50 and front gives 270. Both edges leave baseY at 0.
      const bool leftEdge =
          type == kPosTypeLeft || (type == kPosTypeBack && right) || (type == kPosTypeFront && !right);
      baseX = int64_t{gGame->cameraIntX} + (leftEdge ? 0 : 320);
      break;
    }
    case kPosTypeP2:
      if (enemy) {
        facing = enemy->facing;
        baseX = Trunc(enemy->pos[0]);
        baseY = Trunc(enemy->pos[1]);
        break;
      }
      // Without an enemy the helper is placed from the parent instead.
      [[fallthrough]];
    default:
      baseX = Trunc(parent->pos[0]);
      baseY = Trunc(parent->pos[1]);
      break;
  }
  // pos x is measured along the facing before facing = -1 turns the helper.
  h->facing = facing;
  // With a parent at 100 facing -1, a pos x of 30 gives 70. A facing parameter of -1 then turns
  // the helper around but leaves it at 70.
  h->pos[0] = static_cast<float>(baseX + int64_t{EvalI(parent, b, kHpPosX)} * facing);
  h->pos[1] = static_cast<float>(baseY + EvalI(parent, b, kHpPosY));
  h->pos[2] = parent->pos[2];
  // Equal positions keep the spot of the record's last user from counting as movement.
  for (int i = 0; i < 3; ++i) h->posPrev[i] = h->pos[i];
  if (EvalI(parent, b, kHpFacing) == -1) h->facing = -h->facing;
  CmdBufSetFlip(&h->cmdBuf, h->facing != 1 ? 1 : 0);
}

int32_t NonNegative(PlayerRec* p, int32_t v, const char* message) {
  if (v >= 0) return v;
  WarnPlayer(p, message);
  return 0;
}

}  // namespace

// Returns null when an argument it needs is missing or no record is free; once the record is
// enabled there is no failing exit. The block's expressions are evaluated on the parent, not on
// the new helper.
PlayerRec* HelperSpawn(PlayerRec* parent, const HelperBlock* b, SCtrlContext* context) {
  if (!parent || !b || !gGame || !parent->charData) return nullptr;
  PlayerRec* h = FreeRecord();
  if (!h) {
    SlotsFullNote(parent);
    return nullptr;
  }
  h->charData = parent->charData;
  h->stateSet = parent->stateSet;
  h->cmdList = &parent->charData->commands;
  PlayerEnableSet(h->slot, 1);
  SpritesTake(h, parent, EvalI(parent, b, kHpOwnPal) != 0);
  HelperNameBuild(b, parent->name, h->name);
  h->id = gGame->nextPlayerId++;
  ConstsTake(h, parent, b);
  // The side first: the reset points the power gauge at the side's leader.
  h->teamSide = parent->teamSide;
  h->sideIndex = parent->sideIndex;
  PlayerReset(h);
  std::fill(std::begin(h->var), std::end(h->var), 0);
  std::fill(std::begin(h->fvar), std::end(h->fvar), 0.0f);
  const int32_t stateNo = NonNegative(parent, EvalI(parent, b, kHpStateNo), "illegal helper stateno");
  PlayerStateSet(h, stateNo);
  h->keyConfig = parent->keyConfig;
  h->noKeyCtrl = EvalI(parent, b, kHpKeyCtrl) == 0 ? 1 : 0;
  // The parent's input so far is taken over, and this has to precede PlaceHelper, which sets the
  // buffer's flip for the helper's own facing.
  if (!h->noKeyCtrl) {
    h->cmdBuf = parent->cmdBuf;
    h->inputHistory = parent->inputHistory;
  }
  h->helperId = NonNegative(parent, EvalI(parent, b, kHpId), "negative helper ID");
  h->parentId = parent->id;
  h->parent = parent;
  // Keeps the chain flat: if A spawns B and B spawns C, then C has B as parent but A as root, so a
  // search from A finds both.
  h->root = parent->isHelper && parent->root ? parent->root : parent;
  h->helperType = b->helperType;
  PlaceHelper(h, parent, b, context);
  if (h->helperType != kHelperPlayer) h->screenBound = h->cameraFollowX = h->cameraFollowY = h->playerPush = 0;
  h->pauseMoveTime = NonNegative(parent, EvalI(parent, b, kHpPauseMoveTime), "illegal helper pausemovetime");
  h->superMoveTime = NonNegative(parent, EvalI(parent, b, kHpSuperMoveTime), "illegal helper supermovetime");
  h->getHit.hitBy1 = 0;
  h->getHit.hitBy1Time = 1;
  // Follows PlaceHelper so that the search sees the helper's final position and side.
  h->nearestEnemy = PlayerNearestEnemyFind(h);
  std::fill(std::begin(h->assertFlags), std::end(h->assertFlags), uint8_t{0});
  if (h->slot >= 0 && h->slot < kPlayerSlotMax) gGame->activeMark[h->slot] = 1;
  gGame->updatePending = 1;
  return h;
}
