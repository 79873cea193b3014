/*
 * Moves, ends and draws a player's projectiles, each known by its slot in the list's array. A
 * spawn fills a free slot from a template; the tick then flies it until its bounds, its remove
 * time or a state set from elsewhere ends the flight, plays the matching end action and frees the
 * slot. ProjListSetScreenPos has to run before the drawing and shadow passes, which read the depth
 * scale and screen position it stores in the record. Pause, camera, shake and stage values come
 * from gGame.
 */
#include "game/proj-list.h"

#include <cmath>

#include "game/afterimg.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/p-draw.h"
#include "game/p-make.h"
#include "lib/array.h"
#include "lib/log.h"
#include "lib/pal-lib.h"
#include "lib/spr-draw.h"
#include "lib/spr-lib.h"
#include "lib/util.h"

namespace {

// A projectile already playing its end action still fills a slot but is not counted.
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

// A depth scale the drawing can use: one that is not finite (also once
// stored as a float) or not above 0 (botz below topz gives negative ones)
// draws at 1.
double DepthScaleUsable(double scale) {
  // The cast matters because the record keeps the scale as a float: 1e39 is finite as a double but
  // infinite once stored.
  return std::isfinite(static_cast<float>(scale)) && scale > 0.0 ? scale : 1.0;
}


// The first refused spawn of a round is worth a line in the status log; a
// character that spams projectiles would otherwise fill it.
void NoteFull(const PlayerRec* owner, ProjList* list) {
  if (list->fullNoted) return;
  list->fullNoted = 1;
  LogWrite("Projectile list full (%i projectiles): spawn refused for player %i (%s)\n", list->projectiles->capacity,
           owner ? owner->id : -1, owner ? owner->name : "");
}

ProjRec* At(const ProjList* list, int32_t slot) { return ArrayOf<ProjRec>::At(list->projectiles, slot); }

// A range test, so it leans on the four states being consecutive. A used record in another state
// is neither placed nor drawn, but it is still ticked, and EndStep then has it deleted.
bool Live(const ProjRec* r) { return r->state >= kProjFlying && r->state <= kProjHit; }

// The projectiles in states 1-4, in slot order.
template <typename Visit>
void EachLive(ProjList* list, Visit visit) {
  if (!list || !list->projectiles) return;
  for (int32_t slot = 0; slot < list->projectiles->capacity; ++slot) {
    if (!list->projectiles->slots[slot].used) continue;
    ProjRec* r = At(list, slot);
    if (Live(r)) visit(r);
  }
}

// Paused by the match's pause in force: the projectile's move time for it
// has run out (-1 moves through it).
bool PausedNow(const ProjRec* r) {
  // Owner 0 goes by pauseMoveTime and owner 1 by superMoveTime; any other value means no pause.
  // With a move time of 5 the projectile runs at ages 0 to 5 and stops at 6. A paused tick leaves
  // age alone, so it stays stopped while that pause lasts.
  const int32_t owner = gGame->pauseOwner;
  if (owner != 0 && owner != 1) return false;
  const int32_t moveTime = owner == 0 ? r->pauseMoveTime : r->superMoveTime;
  return moveTime != -1 && r->age > moveTime;
}

// Changes the state only; the slot stays in use until the end action is over. The zero in
// stateTime is what makes EndStep start that action.
void Remove(ProjRec* r) {
  r->state = kProjRemoving;
  r->stateTime = 0;
}

// The stage and height bounds count only while the projectile moves further out, so one outside
// but heading back in survives. The screen edges ignore direction: with the camera at 100 and an
// edgeBound of 40, it goes below x 60 or above 460.
bool OutOfBounds(const ProjRec* r) {
  const double x = r->pos[0], y = r->pos[1];
  const double vx = r->vel[0], vy = r->vel[1];
  const double camera = gGame->cameraIntX;
  return (r->stageBoundLeft > x && vx < 0) || (r->heightBoundLow > y && vy < 0) ||
         (r->stageBoundRight < x && vx > 0) || (r->heightBoundHigh < y && vy > 0) || camera - r->edgeBound > x ||
         camera + r->edgeBound + 320.0 < x;
}

void Fly(ProjRec* r) {
  for (int axis = 0; axis < 2; ++axis) {
    // The position takes the old velocity before that changes: velocity 4 with multiplier 0.5 and
    // acceleration 1 moves 4, then 3, then 2.5.
    r->pos[axis] += r->vel[axis];
    r->vel[axis] = r->vel[axis] * r->velMul[axis] + r->accel[axis];
  }
  // Facing follows the new velocity; at exactly 0 the old facing stays.
  if (r->vel[0] > 0) r->facing = 1;
  if (r->vel[0] < 0) r->facing = -1;
  if (OutOfBounds(r)) {
    Remove(r);
    return;
  }
  if (r->missTimer > 0) --r->missTimer;
  // AnimStep raises stateTime after the flight step, so a removeTime of 0 ends the flight on its
  // first tick and 3 on its fourth.
  if (r->removeTime != -1 && r->stateTime >= r->removeTime) Remove(r);
}

int32_t EndAction(const ProjRec* r) {
  switch (r->state) {
    case kProjRemoving: return r->removeAction;
    case kProjCancelled: return r->cancelAction;
    case kProjHit: return r->hitAction;
    default: return -1;
  }
}

// Starts the end action from its first tick, even when it is the action
// already playing: its elapsed time then measures the end action alone.
bool EndActionStart(ProjRec* r, int32_t action) {
  AnimPlayer* a = &r->anim;
  // No animations, an action that cannot be set or one without a positive length all give false,
  // and the projectile is deleted without an end action.
  if (!a->animSet || !AnimPlayerActionElemSet(a, 0, action, 0)) return false;
  return AnimPlayerActionTime(a) > 0;
}

// States 2-4 (anything else ends at once). false when the projectile is
// deleted.
bool EndStep(ProjRec* r) {
  // Moves before the velocity is replaced below, so the remove velocity first shows on the
  // following tick.
  r->pos[0] += r->vel[0];
  r->pos[1] += r->vel[1];
  const int32_t action = EndAction(r);
  if (action == -1) return false;
  // Code that puts a projectile in an end state must also zero stateTime; otherwise the end action
  // never starts and the length test below measures whatever was playing.
  if (r->stateTime == 0) {
    r->vel[0] = r->remVel[0];
    r->vel[1] = r->remVel[1];
    if (!EndActionStart(r, action)) return false;
  }
  return r->anim.hasAction && r->anim.ticks < AnimPlayerActionTime(&r->anim);
}

void AnimStep(ProjRec* r) {
  AnimPlayer* a = &r->anim;
  // One unit of depth outweighs ten priority steps: sprPriority 3 at z 1.5 gives 18.
  a->priority = UtilFloatToInt(static_cast<double>(r->sprPriority) + static_cast<double>(r->pos[2]) * 10.0);
  if (a->animSet && a->hasAction) AnimPlayerTick(a);
  // Hold freezes flight, age and stateTime, but the animation above has already ticked. A hold of
  // 2 skips two flight steps.
  if (r->hold > 0) {
    --r->hold;
  } else {
    r->age = UtilSatIncrement(r->age);
    r->stateTime = UtilSatIncrement(r->stateTime);
  }
}

// The reflection and the shadow under the stage's settings, from the
// current element; in the 640x480 display mode positions and scales double.
void ShadowDraw(const ProjRec* r) {
  const AnimPlayer& a = r->anim;
  const AnimElement* e = a.element;
  if (!e || a.sprite < 0 || !a.archive) return;
  const GameState& g = *gGame;
  const StageInfo& st = g.stage;
  const double big = g.doubleRes == 4 ? 2.0 : 1.0;
  const double d = r->depthScale;
  const double hs = static_cast<double>(r->scaleX) * d;
  const double vs = static_cast<double>(r->scaleY) * d;
  // Facing left and the element's own flip cancel each other out.
  const bool mirrored = (r->facing != 1) != ((e->flags & kAnimFlipH) != 0);
  // Unflipped, the image hangs upside down below the projectile.
  const double sy = (e->flags & kAnimFlipV) ? 1.0 : -1.0;
  const float x = static_cast<float>(
      UtilFloatToInt((static_cast<double>(e->x) * hs * r->facing + r->screenX - g.shakeX) * big));
  const float hscale = static_cast<float>((mirrored ? -hs : hs) * big);
  const float vscale = static_cast<float>(sy * vs * big);
  // The reflection mirrors the height about the ground line: with base 200 and height -50 the
  // image stands at 150 and its reflection at 250.
  const double height = static_cast<double>(e->y) + r->pos[1];
  const double base = static_cast<double>(g.stageZOffset) - g.cameraIntY + r->pos[2] - g.shakeY;
  SprArchive* archive = a.archive;
  if (st.reflectionIntensity > 0) {
    const int32_t ri = st.reflectionIntensity;
    const float y = static_cast<float>(UtilFloatToInt((base - height) * big));
    // The two weights add up to 256, such as 64 and 192.
    SprDrawAddAlphaRot(archive, a.sprite, x, y, 0.0f, hscale, vscale, ri, 256 - ri);
  }
  const uint16_t colour = static_cast<uint16_t>((r->shadowColor == -1 ? st.shadowColour : r->shadowColor) & 0xFFFF);
  int32_t fade = 256;
  const int32_t low = st.shadowFadeRange[0], high = st.shadowFadeRange[1];
  // Fades the shadow with height; an empty or reversed range leaves it at full strength. For a
  // range of -100 to -20, y -40 gives 60 * 256 / 80 = 192, and at -100 or higher up there is no
  // shadow. The reflection, drawn already, does not fade.
  if (low < high) {
    if (r->pos[1] <= low) return;
    if (r->pos[1] < high) {
      // Widened to 64 bits so that far-apart limits cannot overflow the subtraction.
      fade = UtilFloatToInt((static_cast<double>(r->pos[1]) - low) * 256.0 / (int64_t{high} - low));
    }
  }
  // The shadow's offset is squashed too: base 200, height -50, shadowYScale 0.5 and a vertical
  // scale of 1 put it at 225.
  const float y = static_cast<float>(UtilFloatToInt((base - height * st.shadowYScale * vs) * big));
  ShadowShapeDraw(archive, a.sprite, x, y, 0.0f, hscale, vscale, st.shadowYScale, colour, st.shadowIntensity, fade);
}

void TickOne(ProjList* list, int32_t slot) {
  ProjRec* r = At(list, slot);
  const bool paused = PausedNow(r);
  r->pausedThisTick = paused ? 1 : 0;
  // Nothing advances in a paused tick, not even hold or the animation, so the projectile resumes
  // exactly where it stopped.
  if (paused) return;
  if (r->hold == 0) {
    if (r->state == kProjFlying) Fly(r);
    // Deliberately not an else: a flight that Fly has just ended starts its end action in the same
    // tick. After the removal r must not be used, hence the return before AnimStep.
    if (r->state != kProjFlying && !EndStep(r)) {
      ProjListRemove(list, slot);
      return;
    }
  }
  AnimStep(r);
}

// Expects a zeroed record: age, stateTime, hold, missTimer and afterImage are not set here and
// must start at 0 or null.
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

// The animations and sprites are borrowed: ProjListFree does not release them, so they must
// outlive the list.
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
  // The trails of the shared pool point back into the records.
  ProjListClear(list);
  ArrayFree(list->projectiles);
  UtilFree(list);
}

int32_t ProjListAdd(PlayerRec* owner, ProjList* list, const ProjTemplate* projectile, int32_t action) {
  if (!list || !list->projectiles) return -1;
  // Tested ahead of the add so that a full list is logged as such.
  if (ArrayNextFree(list->projectiles) < 0) {
    NoteFull(owner, list);
    return -1;
  }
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
  // The trail has to be cut while the record still exists, since it points into it; an unused slot
  // has none to cut.
  if (list->projectiles->slots[slot].used) AfterImageDetach(&p->afterImage);
  ArrayRemove(list->projectiles, slot);
}

void ProjListClear(ProjList* list) {
  if (!list || !list->projectiles) return;
  for (int32_t slot = 0; slot < list->projectiles->capacity; ++slot) {
    // Goes through ProjListRemove so that each trail is detached before its slot is freed.
    if (list->projectiles->slots[slot].used) ProjListRemove(list, slot);
  }
  list->fullNoted = 0;
}

// Accepts any index, unlike ProjListRemove. The pointer holds only while the slot stays in use, as
// a later spawn may take the same slot.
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

void ProjListTick(ProjList* list) {
  if (!list || !list->projectiles) return;
  // By slot index: a projectile deleted on the way leaves a hole the walk
  // steps over, and nothing else shares the array's cursor.
  for (int32_t slot = 0; slot < list->projectiles->capacity; ++slot) {
    if (list->projectiles->slots[slot].used) TickOne(list, slot);
  }
}

void ProjListSetScreenPos(ProjList* list) {
  const GameState& g = *gGame;
  EachLive(list, [&](ProjRec* r) {
    const double d = ProjDepthScale(r);
    r->depthScale = static_cast<float>(d);
    // Depth scales the distance from the screen's centre column, 160: x 200 with the camera at 20,
    // no shake and scale 0.5 gives 20 * 0.5 + 160 = 170.
    r->screenX = UtilFloatToInt((static_cast<double>(r->pos[0]) - g.cameraIntX - g.shakeX - 160.0) * d + 160.0);
    // Only the height is scaled; the ground line, the depth offset and the camera are not.
    r->screenY = UtilFloatToInt(d * r->pos[1] - g.cameraIntY - g.shakeY + g.stageZOffset + r->pos[2]);
  });
}

void ProjListDraw(ProjList* list) {
  EachLive(list, [](ProjRec* r) {
    // A projectile whose action was missing at the spawn flies on unseen.
    if (!r->anim.animSet || !r->anim.hasAction) return;
    const double d = r->depthScale;
    AnimPlayerDrawScaledFlip(&r->anim, r->screenX, r->screenY, static_cast<float>(r->scaleX * d),
                             static_cast<float>(r->scaleY * d), r->facing != 1 ? kAnimFlipH : 0);
  });
}

void ProjListDrawShadows(ProjList* list) {
  if (!gGame->drawShadows) return;
  EachLive(list, [](ProjRec* r) {
    // Colour 0 drops the reflection along with the shadow.
    if (r->shadowColor != 0) ShadowDraw(r);
  });
}

void ProjListDrawClsn(ProjList* list, float scale) {
  const GameState& g = *gGame;
  const uint16_t red = PalPack565(255, 0, 0);
  EachLive(list, [&](ProjRec* r) {
    const AnimElement* e = r->anim.element;
    if (!e) return;
    // Works from the world position, not screenX and screenY, so shake and depth scale play no
    // part. Rounding comes before the multiplication, so at scale 2 boxes start on even pixels.
    const int32_t x = UtilFloatToInt(scale * static_cast<double>(UtilFloatToInt(double{r->pos[0]} - g.cameraIntX)));
    const int32_t y = UtilFloatToInt(
        scale * static_cast<double>(UtilFloatToInt(double{r->pos[1]} - g.cameraIntY + g.stageZOffset + r->pos[2])));
    const int32_t flip = r->facing != 1 ? kAnimFlipH : 0;
    ClsnListDraw(e->clsn2, x, y, scale, scale, red, flip, 0);
    ClsnListDraw(e->clsn1, x, y, scale, scale, red, flip, 0);
  });
}

double ProjDepthScale(const ProjRec* r) {
  const StageInfo& s = gGame->stage;
  // Equal limits would divide by zero. Otherwise the scale runs in a straight line and is not
  // clamped to the range: from 0.5 at z 0 to 1.0 at z 50, z 25 gives 0.75 and z 100 gives 1.5.
  if (s.topZ == s.botZ) return 1.0;
  return DepthScaleUsable(s.topScale + (static_cast<double>(r->pos[2]) - s.topZ) /
                                           (static_cast<double>(s.botZ) - s.topZ) * (s.botScale - s.topScale));
}
