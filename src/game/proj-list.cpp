#include "game/proj-list.h"

#include <cmath>

#include "game/game-state.h"
#include "game/p-make.h"
#include "lib/array.h"
#include "lib/util.h"

namespace {

template <typename Test>
int32_t CountFlying(const ProjList* list, Test test) {
  if (!list || !list->projectiles) return 0;
  const SlotArray* a = list->projectiles;
  int32_t n = 0;
  for (int32_t slot = 0; slot < a->capacity; ++slot) {
    if (!a->slots[slot].used) continue;
    const ProjRec* p = ArrayOf<ProjRec>::At(a, slot);
    if (p->state == kProjFlying && test(p)) ++n;
  }
  return n;
}

void FromTemplate(ProjRec* r, const ProjTemplate& t) {
  r->id = t.id;
  r->state = t.state;
  r->teamSide = t.teamSide;
  r->priority = t.priority;
  r->hitAction = t.hitAnim;
  r->removeAction = t.remAnim;
  r->cancelAction = t.cancelAnim;
  r->hits = t.hits;
  r->missTime = t.missTime;
  r->facing = t.facing;
  r->removeFlag = t.removeFlag;
  r->removeTime = t.removeTime;
  r->shadowColor = t.shadowColor;
  r->pos[0] = t.posX;
  r->pos[1] = t.posY;
  r->pos[2] = t.posZ;
  r->depthScale = 1.0f;
  r->scaleX = t.scaleX;
  r->scaleY = t.scaleY;
  r->vel[0] = t.velX;
  r->vel[1] = t.velY;
  r->remVel[0] = t.remVelX;
  r->remVel[1] = t.remVelY;
  r->velMul[0] = t.velMulX;
  r->velMul[1] = t.velMulY;
  r->accel[0] = t.accelX;
  r->accel[1] = t.accelY;
  r->edgeBound = t.edgeBound;
  r->stageBoundLeft = t.stageBoundLeft;
  r->heightBoundLow = t.heightBoundLow;
  r->stageBoundRight = t.stageBoundRight;
  r->heightBoundHigh = t.heightBoundHigh;
  r->hitDef = t.hitDef;
  r->sprPriority = t.sprPriority;
  r->pauseMoveTime = t.pauseMoveTime;
  r->superMoveTime = t.superMoveTime;
}

}  // namespace

ProjList* ProjListCreate(int32_t capacity, AnimSet* anims, SprArchive* sprites) {
  auto* list = static_cast<ProjList*>(UtilCalloc(1, sizeof(ProjList)));
  if (!list) return nullptr;
  list->projectiles = ArrayOf<ProjRec>::Create(capacity);
  if (!list->projectiles) {
    UtilFree(list);
    return nullptr;
  }
  list->anims = anims;
  list->sprites = sprites;
  return list;
}

void ProjListFree(ProjList* list) {
  if (!list) return;
  ArrayFree(list->projectiles);
  UtilFree(list);
}

int32_t ProjListAdd(PlayerRec* owner, ProjList* list, const ProjTemplate* projectile, int32_t action) {
  if (!list || !list->projectiles || ArrayNextFree(list->projectiles) < 0) return -1;
  ProjRec rec{};
  FromTemplate(&rec, *projectile);
  AnimPlayerInit(&rec.anim, list->anims, list->sprites);
  rec.anim.queue = owner && owner->anim ? owner->anim->queue : nullptr;
  // A missing action leaves the projectile without an element: it has no
  // boxes, so it touches nothing.
  if (rec.anim.animSet) AnimPlayerActionSet(&rec.anim, 0, action);
  return ArrayAdd(list->projectiles, &rec, 0, 0);
}

void ProjListRemove(ProjList* list, int32_t slot) {
  UTIL_ASSERT(list && list->projectiles);
  ProjRec* p = ArrayOf<ProjRec>::At(list->projectiles, slot);
  // The trail itself comes with the after-images; the link goes now.
  p->afterImage = nullptr;
  ArrayRemove(list->projectiles, slot);
}

void ProjListClear(ProjList* list) {
  if (!list || !list->projectiles) return;
  for (int32_t slot = 0; slot < list->projectiles->capacity; ++slot) {
    if (list->projectiles->slots[slot].used) ProjListRemove(list, slot);
  }
}

ProjRec* ProjListAt(const ProjList* list, int32_t slot) {
  if (!list || !list->projectiles || slot < 0 || slot >= list->projectiles->capacity) return nullptr;
  if (!list->projectiles->slots[slot].used) return nullptr;
  return ArrayOf<ProjRec>::At(list->projectiles, slot);
}

int32_t ProjListCount(const ProjList* list) {
  return CountFlying(list, [](const ProjRec*) { return true; });
}

int32_t ProjListCountId(const ProjList* list, int32_t id) {
  return CountFlying(list, [id](const ProjRec* p) { return p->id == id; });
}

void ProjListTick(ProjList*) {}
void ProjListSetScreenPos(ProjList*) {}
void ProjListDraw(ProjList*) {}
void ProjListDrawShadows(ProjList*) {}
void ProjListDrawClsn(ProjList*, float) {}

double ProjDepthScale(const ProjRec* r) {
  const StageInfo& s = gGame->stage;
  if (s.topZ == s.botZ) return 1.0;
  const double d = s.topScale + (r->pos[2] - s.topZ) / (static_cast<double>(s.botZ) - s.topZ) * (s.botScale - s.topScale);
  return std::isfinite(d) && d > 0.0 ? d : 1.0;
}
