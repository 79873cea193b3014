// Watching a player's command move from its start until the player is idle
// with control again, folding what was seen into the player's learned
// records; and the hurt extents of the four basic states.
#include <algorithm>
#include <cstring>

#include "game/game-state.h"
#include "game/p-ai-local.h"
#include "game/p-ai.h"
#include "game/p-make.h"
#include "game/proj-list.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/util.h"

namespace {

void StatFromSample(AiStat* s, int32_t v) {
  s->mean = static_cast<float>(v);
  s->min = s->max = v;
  s->spread = 0.0f;
}

void MomentFromSample(AiMoment* m, int32_t time, int32_t dx, int32_t dy) {
  StatFromSample(&m->time, time);
  StatFromSample(&m->dx, dx);
  StatFromSample(&m->dy, dy);
}

bool HasBoxes(const ClsnList* list) { return list && list->valid && list->count > 0; }

// Widens four extents (left, top, right, bottom) by every box offset by
// (dx, dy); unknown extents start from the first box.
void ExtentsWiden(AiStat* ext, const ClsnList* list, int32_t dx, int32_t dy) {
  if (!HasBoxes(list)) return;
  const auto at = [&](const ClsnBox& b, int i) {
    const int64_t v = i == 0 ? b.x1 + int64_t{dx} : i == 1 ? b.y1 + int64_t{dy} : i == 2 ? b.x2 + int64_t{dx}
                                                                                        : b.y2 + int64_t{dy};
    return UtilClampInt(v);
  };
  if (ext[0].mean == kAiUnknown) {
    for (int i = 0; i < 4; ++i) StatFromSample(&ext[i], at(list->boxes[0], i));
  }
  for (int32_t n = 0; n < list->count; ++n) {
    const ClsnBox& b = list->boxes[n];
    for (int i = 0; i < 4; ++i) {
      const int32_t now = UtilFloatToInt(ext[i].mean), v = at(b, i);
      const int32_t wider = i < 2 ? UtilMin(now, v) : UtilMax(now, v);
      ext[i].mean = static_cast<float>(wider);
    }
  }
}

const AnimElement* Element(const PlayerRec* p) { return p->anim && p->anim->animSet ? p->anim->element : nullptr; }

// Ticks that count: the player ran, is not in hit pause and no pause holds
// the match.
bool Counts(const PlayerRec* p, int32_t active) {
  return active && p->hitPause <= 0 && (!gGame || gGame->pauseOwner == -1);
}

// Travel since the start, in the facing the move started with.
void Travel(const PlayerRec* p, int32_t* dx, int32_t* dy) {
  const AiObservation& o = p->ai.observation;
  *dx = UtilFloatToInt((static_cast<double>(p->pos[0]) - o.startX) * o.startFacing);
  *dy = UtilFloatToInt(static_cast<double>(p->pos[1]) - o.startY);
}

void ObservationClear(AiObservation* o) { std::memset(o, 0, sizeof *o); }

void ActiveMomentSet(AiObservation* o, AiMoment* m, int32_t dx, int32_t dy) {
  MomentFromSample(m, o->elapsed, dx, dy);
}

// While the attack is active: the end of its active time, its damage and
// the return of control.
void ActiveFollow(PlayerRec* p, int32_t dx, int32_t dy, bool hitDefActive) {
  AiObservation& o = p->ai.observation;
  AiMoveRecord& r = o.record;
  const bool projFlying = ProjListCountId(p->projList, o.obsProjId) > 0;
  if (hitDefActive || projFlying) {
    ActiveMomentSet(&o, &r.activeEnd[o.outcome], dx, dy);
    // Only an armed HitDef's damage belongs to this move: the serial of one
    // left from an earlier move would count old damage.
    if (hitDefActive && p->hitDef.serial != o.lastHitSerial) {
      StatFromSample(&r.damage, UtilClampInt(int64_t{UtilFloatToInt(r.damage.mean)} + p->hitDef.hitDamage));
      o.lastHitSerial = p->hitDef.serial;
    }
  }
  if (r.ctrlBack[o.outcome].time.mean == 0.0f && p->ctrl) ActiveMomentSet(&o, &r.ctrlBack[o.outcome], dx, dy);
}

void BasicHurtLearn(PlayerRec* p, const AnimElement* elem) {
  const int32_t block = AiBasicBlockOf(p->stateNo);
  if (block < 0 || !HasBoxes(elem->clsn2)) return;
  ExtentsWiden(p->ai.learnData.basicHurt[block], elem->clsn2, 0, 0);
}

}  // namespace

int32_t AiBasicBlockOf(int32_t stateNo) {
  switch (stateNo) {
    case 0: return 0;
    case 20: return 1;
    case 11: return 2;
    case 50: return 3;
    default: return -1;
  }
}

SlotArray* AiArrayOf(const AiLearnData* data, int32_t stateType) {
  if (stateType == kAiStand || stateType == kAiCrouch) return data->ground;
  if (stateType == kAiAir) return data->air;
  return nullptr;
}

int AiObserveBegin(PlayerRec* p) {
  if (!p) return 0;
  AiPlayerState& ai = p->ai;
  SlotArray* array = AiArrayOf(&ai.learnData, p->stateType);
  ai.curMoveRec = array ? ArrayOf<AiMoveRecord>::Get(array, 0, p->stateNo) : nullptr;
  if (!ai.learning) return 0;
  AiObservation& o = ai.observation;
  if (o.obsState != 0) AiObserveCommit(p, 0);
  ObservationClear(&o);
  o.obsState = 1;
  // Nothing seen yet. Serials and projectile ids count from 0: 0 would hide
  // the first HitDef and follow any projectile left flying without an id.
  o.lastHitSerial = -1;
  o.obsProjId = -1;
  o.obsStateType = p->stateType;
  o.startFacing = p->facing;
  o.startX = UtilFloatToInt(p->pos[0]);
  o.startY = UtilFloatToInt(p->pos[1]);
  AiMoveRecord& r = o.record;
  r.stateNo = p->stateNo;
  r.stateType = p->stateType;
  r.situations[0] = ai.situation;
  r.situationCount = 1;
  r.commands = ai.startCommands;
  r.attackBox[0].mean = kAiUnknown;
  r.hurtBox[0].mean = kAiUnknown;
  return 1;
}

void AiObserveTick(PlayerRec* p, int32_t active) {
  if (!p) return;
  AiPlayerState& ai = p->ai;
  AiObservation& o = ai.observation;
  const AnimElement* elem = Element(p);
  const bool observing = elem && ai.learning && o.obsState != 0;
  bool ended = false, keep = false;
  if (p->moveType == kAiIdle && p->ctrl) {
    ended = true;
    keep = o.obsState == 2;
  } else if (p->customStateSet || p->moveType == kAiBeingHit) {
    ended = true;
  }
  if (ended) ai.curMoveRec = nullptr;
  if (ai.learning && elem) BasicHurtLearn(p, elem);
  if (!observing) return;
  if (ended) {
    AiObserveCommit(p, keep ? 1 : 0);
    return;
  }
  if (o.outcome == 0 && (p->moveContact == 1 || p->moveContact == 2)) o.outcome = p->moveContact;
  int32_t dx, dy;
  Travel(p, &dx, &dy);
  const bool counts = Counts(p, active);
  AiMoveRecord& r = o.record;
  if (counts) {
    ExtentsWiden(r.attackBox, elem->clsn1, dx, dy);
    ExtentsWiden(r.hurtBox, elem->clsn2, dx, dy);
  }
  const bool hitDefActive = p->hitDef.active && HasBoxes(elem->clsn1);
  if (o.obsState == 1) {
    if (hitDefActive) {
      ActiveMomentSet(&o, &r.firstActive, dx, dy);
      ActiveMomentSet(&o, &r.activeEnd[o.outcome], dx, dy);
      r.hitFlags = p->hitDef.hitFlag;
      r.guardFlags = p->hitDef.guardFlag;
      r.attr = p->hitDef.attr;
      r.reversalAttr = p->hitDef.reversalAttr;
      o.obsState = 2;
    }
    if (ai.projId != -1) {
      ActiveMomentSet(&o, &r.firstActive, dx, dy);
      ActiveMomentSet(&o, &r.activeEnd[o.outcome], dx, dy);
      o.obsProjId = ai.projId;
      ai.projId = -1;
      o.obsState = 2;
    }
  }
  if (o.obsState == 2) ActiveFollow(p, dx, dy, hitDefActive);
  if (counts) ++o.elapsed;
}

int AiObserveCommit(PlayerRec* p, int32_t keep) {
  if (!p || !p->ai.learning) return 0;
  AiPlayerState& ai = p->ai;
  AiObservation& o = ai.observation;
  if (!keep) {
    ObservationClear(&o);
    return 0;
  }
  const int32_t k = std::clamp(o.outcome, 0, kAiOutcomes - 1);
  AiMoveRecord& r = o.record;
  int32_t dx, dy;
  Travel(p, &dx, &dy);
  MomentFromSample(&r.moveEnd[k], o.elapsed, dx, dy);
  if (r.ctrlBack[k].time.mean == 0.0f && p->ctrl) MomentFromSample(&r.ctrlBack[k], o.elapsed, dx, dy);
  SlotArray* array = AiArrayOf(&ai.learnData, o.obsStateType);
  int stored = 0;
  if (array) {
    AiMoveRecord* old = ArrayOf<AiMoveRecord>::Get(array, 0, r.stateNo);
    if (old) {
      AiMoveMerge(old, &r, k);
      stored = 1;
    } else if (ArrayNotFull(array)) {
      stored = ArrayAdd(array, &r, 0, r.stateNo) >= 0;
    }
  }
  // A full array drops the observation: kept, it would be retried on every
  // idle tick.
  ObservationClear(&o);
  return stored;
}
