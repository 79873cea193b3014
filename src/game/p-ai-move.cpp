// How the computer player moves: approach steps (walks and jumps toward the
// enemy), performing a chosen learned move, whether an attack reaches a
// body, the moves that fit an opening, and the event queue between computer
// players.
#include <cmath>

#include "game/game-state.h"
#include "game/p-ai-local.h"
#include "game/p-ai.h"
#include "game/p-make.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/util.h"

namespace {

// Turns a computer player's decisions into movement and learned moves. AiApproachPlan writes one
// or two steps into ai.steps, and AiApproach carries them out tick by tick with AiStepArrived as
// the test for moving on. For attacks, AiCandidatesBuild filters the learned records of the
// current state type through Score and AiBoxesMeet; a record chosen from that list is then played
// by AiPerform, which marks its command label. The event functions fill and search a small queue
// in each computer player, so that one player's move start or end can reach the others.
bool Live(const PlayerRec* p) { return p && p->enabled; }

float ConstF(const PlayerRec* p, int32_t index) { return p->consts.v[index].f; }

int32_t Trunc(double v) { return UtilFloatToInt(v); }

// One box made of learned extents (truncated means).
struct ExtentBox {
  ClsnBox box;
  ClsnList list;
  explicit ExtentBox(const AiStat* ext) {
    box = ClsnBox{0, Trunc(ext[0].mean), Trunc(ext[1].mean), Trunc(ext[2].mean), Trunc(ext[3].mean)};
    list = ClsnList{1, 1, &box, 1, 1};
  }
  // list points at this object's own box, so a copy would refer to the box of the original.
  ExtentBox(const ExtentBox&) = delete;
  ExtentBox& operator=(const ExtentBox&) = delete;
};

// The first extent speaks for all four: a fresh record gets the unknown mark only there.
bool Known(const AiStat* ext) { return ext[0].mean != kAiUnknown; }

bool HasBoxes(const ClsnList* list) { return list && list->valid && list->count > 0; }

const AnimElement* Element(const PlayerRec* p) { return p->anim && p->anim->animSet ? p->anim->element : nullptr; }

}  // namespace

// ---- Approach ----

void AiApproachPlan(PlayerRec* p, const PlayerRec* e) {
  // The target is 40 units short of the enemy on this player's side: with the enemy at 200 and
  // facing 1, tx is 160. From here on d is positive for forward and negative for back, whichever
  // way the player faces.
  AiPlayerState& ai = p->ai;
  const int32_t f = p->facing;
  const int32_t tx = Trunc(static_cast<double>(e->pos[0]) - 40.0 * f);
  const int32_t d = Trunc((static_cast<double>(tx) - p->pos[0]) * f);
  const int32_t ey = Trunc(e->pos[1]);
  // Mode 0 in the second step means the plan has one step; a leftover step from an earlier plan
  // would otherwise be walked too.
  ai.steps[1] = AiStep{};
  ai.stepIndex = 0;
  if (ey == 0) {
    ai.steps[0] = AiStep{1, tx, 0};
    return;
  }
  const double vx = ConstF(p, d >= 0 ? kCnstJumpFwdX : kCnstJumpBackX);
  const double vy = ConstF(p, kCnstJumpY);
  const double ya = ConstF(p, kCnstYAccel);
  // Without a fall (no gravity) or a rise (no jump velocity) no jump lands
  // anywhere: walk below the enemy instead.
  const int32_t apex = std::isfinite(ya) && ya > 0.0 ? Trunc(-(vy * vy / (2.0 * ya))) : 0;
  if (!(std::isfinite(ya) && ya > 0.0) || apex >= 0) {
    ai.steps[0] = AiStep{1, tx, 0};
    return;
  }
  // Horizontal speed times flight time: 3 * -8 * -2 / 0.5 = 96. A negative back speed makes it
  // negative, which is why the range test has two halves.
  const int32_t reach = Trunc(vx * vy * -2.0 / ya);
  if ((d >= 0 && d < reach) || (reach < d && d < 0)) {
    ai.steps[0] = AiStep{2, tx, ey};
    return;
  }
  int32_t walkX;
  if (ey > apex) {
    // Walk to a take-off point first, leaving a share of the jump that grows with the enemy's
    // height. With tx 300, facing 1, reach 96, apex -64 and ey -16 the share is 24, so the walk
    // ends at 276. The product is taken in 64 bits and clamped afterwards.
    walkX = UtilClampInt(tx - int64_t{reach} * ey / apex * f);
  } else {
    // At or above the apex the take-off is half a jump away, so the top of the arc comes at tx.
    walkX = Trunc(tx - static_cast<double>(f) * reach * 0.5);
  }
  ai.steps[0] = AiStep{1, walkX, 0};
  ai.steps[1] = AiStep{2, tx, ey};
}

int AiStepArrived(const PlayerRec* p, const AiStep* step) {
  const AiPlayerState& ai = p->ai;
  UTIL_ASSERT(ai.stepIndex == 0 || ai.stepIndex == 1);
  UTIL_ASSERT(ai.subState == kAiApproach);
  const double x = p->pos[0];
  bool across;
  // The side the step started from decides which crossing counts, with one unit of tolerance.
  // stepStartX must therefore have been set by AiApproach before this is asked.
  if (ai.stepStartX < step->x) {
    across = x >= step->x - 1.0;
  } else if (ai.stepStartX > step->x) {
    across = x <= step->x + 1.0;
  } else {
    across = x >= step->x - 1.0 || x <= step->x + 1.0;
  }
  // A jump without horizontal speed is not finished by being at the right x; it still has to pass
  // the height test below.
  if (across && (p->vel[0] != 0.0f || step->mode != 2)) return 1;
  if (p->vel[0] != 0.0f) return 0;
  const float vy = p->vel[1], y = p->pos[1], ty = static_cast<float>(step->y);
  // Arrived when rising to the target height or beyond, or when falling while still above it. For
  // a target of -60, y = -62 counts in both directions.
  return (vy < 0.0f && y <= ty) || (vy > 0.0f && y < ty) ? 1 : 0;
}

int AiApproach(PlayerRec* p, PlayerRec* e) {
  AiPlayerState& ai = p->ai;
  if (!e) return 0;
  // subTime stays 0 through all passes of the first tick, so a repeated pass starts the step
  // afresh.
  if (ai.subTime == 0) ai.stepTime = 0;
  const AiStep* step = &ai.steps[ai.stepIndex];
  for (;;) {
    step = &ai.steps[ai.stepIndex];
    if (ai.stepTime == 0) {
      ai.stepStartX = Trunc(p->pos[0]);
      ai.moveMode = step->mode;
      break;
    }
    // Only the change from first to second step happens here; Decide ends the approach on the last
    // one. The loop repeats at most once, because the cleared stepTime takes the branch above.
    if (ai.stepIndex == 0 && ai.steps[1].mode != 0 && AiStepArrived(p, step)) {
      ai.stepIndex = 1;
      ai.stepTime = 0;
      continue;
    }
    break;
  }
  const int32_t d = Trunc((static_cast<double>(step->x) - p->pos[0]) * p->facing);
  const int32_t dy = Trunc(static_cast<double>(step->y) - p->pos[1]);
  if (ai.moveMode == 1) {
    const int32_t dir = d > 0 ? kCmdBtnForward : d < 0 ? kCmdBtnBack : 0;
    AiReleaseRange(p, kCmdBtnUp, kCmdBtnBack, dir);
    if (dir) AiPressUnlessHeld(p, dir);
  } else if (ai.moveMode == 2 && p->stateType != kAiAir) {
    const double fwd = ConstF(p, kCnstJumpFwdX), back = ConstF(p, kCnstJumpBackX), vy = ConstF(p, kCnstJumpY);
    int32_t dir = 0;
    // Steer forward only if d is more than the jump covers while rising dy at its starting speed.
    // With speeds 3 and -8 and dy -60 that is 22.5 units: d = 30 presses forward, d = 10 jumps
    // straight up. The back test mirrors the signs.
    if (d > 0 && fwd * dy > vy * d) dir = kCmdBtnForward;
    if (d < 0 && back * dy < vy * d) dir = kCmdBtnBack;
    AiReleaseRange(p, kCmdBtnForward, kCmdBtnBack, dir);
    if (dir) AiPressUnlessHeld(p, dir);
    AiPressUnlessHeld(p, kCmdBtnUp);
  }
  ++ai.stepTime;
  return 0;
}

// ---- Perform ----

int AiPerform(PlayerRec* p) {
  AiPlayerState& ai = p->ai;
  const AiMoveRecord* move = ai.chosenMove;
  if (!move) {
    AiGo(&ai, kAiWait);
    return 1;
  }
  if (ai.subTime == 0) {
    // Prefer the state the player is already in if the move was seen from it; otherwise aim for
    // that of the first situation.
    const int32_t n = UtilMin(move->situationCount, kAiSituationMax);
    ai.chosenStateType = n > 0 ? move->situations[0].stateType : 0;
    for (int32_t i = 0; i < n; ++i) {
      if (move->situations[i].stateType == p->stateType) {
        ai.chosenStateType = p->stateType;
        break;
      }
    }
  }
  if (!ai.chosenPressed) {
    if (ai.chosenStateType != 0 && ai.chosenStateType != p->stateType) {
      switch (ai.chosenStateType) {
        case kAiCrouch:
          AiReleaseIfHeld(p, kCmdBtnUp);
          AiPressUnlessHeld(p, kCmdBtnDown);
          break;
        case kAiStand:
          AiReleaseIfHeld(p, kCmdBtnUp);
          AiReleaseIfHeld(p, kCmdBtnDown);
          break;
        case kAiAir:
          AiReleaseIfHeld(p, kCmdBtnDown);
          AiPressUnlessHeld(p, kCmdBtnUp);
          break;
        default:
          break;
      }
    }
    // If the wanted state has not come by subTime 5, the label is marked anyway, so the player
    // cannot stay here waiting for it.
    if (p->stateType == ai.chosenStateType || ai.subTime > 4) {
      AiCmdListAdd(&ai.pressCommands, move->commands.labels[0]);
      ai.chosenPressed = 1;
    }
  }
  // On the first tick the player may still be idle because the label was only just marked, so
  // idleness ends the move only from the second tick on.
  if (p->moveType == kAiIdle && ai.chosenPressed && ai.subTime > 0) {
    AiGo(&ai, kAiWait);
    return 1;
  }
  return 0;
}

// ---- Reach and openings ----

int32_t AiBoxesMeet(const PlayerRec* d, const PlayerRec* a, const AiMoveRecord* record) {
  const AnimElement* de = Element(d);
  const AnimElement* ae = Element(a);
  if (!de || !ae) return 0;
  const ClsnList* body = de->clsn2;
  const int32_t block = AiBasicBlockOf(d->stateNo);
  const AiStat* bodyExt = nullptr;
  if (block >= 0 && Known(d->ai.learnData.basicHurt[block])) {
    bodyExt = d->ai.learnData.basicHurt[block];
  } else if (d->ai.curMoveRec && Known(d->ai.curMoveRec->attackBox)) {
    bodyExt = d->ai.curMoveRec->attackBox;
  }
  const AiMoveRecord* r = record ? record : a->ai.curMoveRec;
  const AiStat* reachExt = r && Known(r->attackBox) ? r->attackBox : nullptr;
  // Lets both boxes be built without learned extents; the pointer tests below keep these zero
  // boxes out of the overlap test.
  static const AiStat kNone[4] = {};
  ExtentBox bodyBox(bodyExt ? bodyExt : kNone), reachBox(reachExt ? reachExt : kNone);
  if (bodyExt) body = &bodyBox.list;
  const ClsnList* reach = reachExt ? &reachBox.list : ae->clsn1;
  if (!HasBoxes(body) || !HasBoxes(reach)) return 0;
  const int32_t dx = Trunc(static_cast<double>(a->pos[0]) - d->pos[0]);
  const int32_t dy = Trunc(static_cast<double>(a->pos[1]) - d->pos[1]);
  return ClsnListOverlap(body, reach, dx, dy, d->facing != 1, a->facing != 1) ? 100 : 0;
}

namespace {

// Attack bits (state types 0x7) and kind bits (above 0x7) both shared.
bool AttrMeets(int32_t a, int32_t b) {
  const int32_t shared = a & b;
  return (shared & 0x7) && (shared & ~0x7);
}

int32_t Score(const PlayerRec* p, const PlayerRec* w, const AiMoveRecord& mine, const AiMoveRecord& watched,
              bool windup, int32_t left) {
  // The opening must be strictly longer than the move's start-up: 12 ticks left against a mean of
  // 8 scores 100, 8 left scores 0. Every later test can only lower this to -100.
  int32_t score = static_cast<float>(left) > mine.firstActive.time.mean ? 100 : 0;
  if (AiBoxesMeet(w, p, &mine) == 0) score = -100;
  if (mine.reversalAttr != 0) {
    if (!windup) {
      score = -100;
    } else {
      // A reversal must still be active when the watched attack begins: one ending at 10 fails
      // with 12 ticks left.
      if (Trunc(mine.activeEnd[0].time.mean) < left) score = -100;
      if (!AttrMeets(mine.reversalAttr, watched.attr)) score = -100;
    }
  }
  if (watched.reversalAttr != 0 && windup && AttrMeets(watched.reversalAttr, mine.attr)) score = -100;
  if (!p->ctrl) score = -100;
  return score;
}

}  // namespace

int32_t AiCandidatesBuild(PlayerRec* p, int32_t) {
  AiPlayerState& ai = p->ai;
  ai.candidateCount = 0;
  ai.candidates[0] = nullptr;
  const SlotArray* array = AiArrayOf(&ai.learnData, p->stateType);
  if (!ai.watching || !array || !Live(ai.watched)) return 0;
  const int32_t k = ai.watched->ai.observation.outcome;
  UTIL_ASSERT(k >= 0 && k < kAiOutcomes);
  const AiMoveRecord& w = ai.watchedMove;
  const int32_t t = ai.watchTime;
  bool windup;
  int32_t left;
  // During wind-up the opening lasts until the attack becomes active, afterwards until control
  // returns. A first active time of 12 at watch time 4 leaves 8 ticks. A return time of 0 was
  // never learned, so no opening is assumed.
  if (static_cast<float>(t) < w.firstActive.time.mean) {
    windup = true;
    left = Trunc(static_cast<double>(w.firstActive.time.mean) - t);
  } else {
    windup = false;
    if (w.ctrlBack[k].time.mean == 0.0f) return 0;
    left = Trunc(static_cast<double>(w.ctrlBack[k].time.mean) - t);
  }
  int32_t n = 0;
  for (int32_t slot = 0; slot < array->capacity && n < kAiCandidateMax; ++slot) {
    if (!array->slots[slot].used) continue;
    const AiMoveRecord* mine = ArrayOf<AiMoveRecord>::At(array, slot);
    if (Score(p, ai.watched, *mine, w, windup, left) > 0) ai.candidates[n++] = mine;
  }
  // n can equal kAiCandidateMax here, so the array needs one entry more for the end mark.
  ai.candidates[n] = nullptr;
  ai.candidateCount = n;
  return n;
}

// ---- Events ----

int32_t AiEventPost(PlayerRec* sender, int32_t kind, int32_t stateNo, const SlotArray* learnArray) {
  if (!gGame) return 0;
  int32_t posted = 0;
  const int32_t last = UtilMin(gGame->lastSlot, kPlayerSlotMax - 1);
  for (int32_t slot = UtilMax(gGame->firstSlot, 0); slot <= last; ++slot) {
    PlayerRec* q = gGame->slots[slot];
    // A full queue drops the event for that player, and the returned count leaves it out.
    if (!Live(q) || q == sender || !q->ai.isAi || q->ai.eventCount >= kAiEventMax) continue;
    q->ai.events[q->ai.eventCount++] = AiEvent{sender, kind, stateNo, learnArray};
    ++posted;
  }
  return posted;
}

int32_t AiEventFind(const PlayerRec* p, const PlayerRec* sender, int32_t kind) {
  const AiPlayerState& ai = p->ai;
  for (int32_t i = 0; i < ai.eventCount && i < kAiEventMax; ++i) {
    const AiEvent& ev = ai.events[i];
    if (ev.kind == kind && (!sender || ev.sender == sender)) return i;
  }
  return -1;
}

AiEvent AiEventTake(PlayerRec* p, const PlayerRec* sender, int32_t kind) {
  const int32_t i = AiEventFind(p, sender, kind);
  if (i < 0) return AiEvent{nullptr, -1, 0, nullptr};
  const AiEvent found = p->ai.events[i];
  // The entry is marked instead of removed, so indices stay valid, but it keeps its place until
  // AiEventClear.
  p->ai.events[i].kind = kAiEventTaken;
  return found;
}

int AiEventPostMoveStart(PlayerRec* p) {
  if (!p) return 0;
  const SlotArray* array = AiArrayOf(&p->ai.learnData, p->stateType);
  // Arms the matching end event, which AiEventPostMoveEnd then posts once.
  p->ai.moveEndPending = 1;
  return AiEventPost(p, kAiEventMoveStart, array ? p->stateNo : 0, array);
}

void AiEventPostMoveEnd(PlayerRec* p) {
  if (!p || !p->ai.moveEndPending) return;
  const bool ended = (p->moveType == kAiIdle && p->ctrl) || p->customStateSet || p->moveType == kAiBeingHit;
  if (!ended) return;
  p->ai.moveEndPending = 0;
  AiEventPost(p, kAiEventMoveEnd, -1, nullptr);
}

void AiEventClear(PlayerRec* p) {
  if (p) p->ai.eventCount = 0;
}
