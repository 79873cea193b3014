// The computer player's tick: what it does this tick, in the sub-states
// wait, approach, perform, guard and free play, expressed only as presses
// and releases of its own virtual buttons and command labels it marks.
#include <cmath>

#include "game/common.h"
#include "game/game-state.h"
#include "game/p-ai-local.h"
#include "game/p-ai.h"
#include "game/p-info.h"
#include "game/p-make.h"
#include "game/proj-list.h"
#include "lib/array.h"
#include "lib/util.h"

namespace {

// Runs one computer player for one tick. AiTick clears last tick's labels, deals with the cases
// that need no decision, then alternates Decide, which may change the sub-state, with Handle,
// which acts in it, until neither asks for another pass. Watching ties the sub-states together: a
// move start event copies the enemy's learned record into ai.watchedMove, and guarding and
// counterattacks are timed against it by watchTime. AiCmdsMark later turns the labels collected in
// pressCommands into active commands.
constexpr int32_t kAiPassMax = 100;

bool Live(const PlayerRec* p) { return p && p->enabled; }

bool IdleWithControl(const PlayerRec* p) { return p->moveType == kAiIdle && p->ctrl; }

bool PendingHolds(const CommandBuffer& b) { return b.read != b.write; }

// Forward with back, or up with down, cannot both be meant.
void Untangle(PlayerRec* p) {
  // While guarding, back must survive or the guard would drop; otherwise forward wins. Down wins
  // over up.
  if (AiHeld(p, kCmdBtnForward) && AiHeld(p, kCmdBtnBack)) AiRelease(p, p->guarding ? kCmdBtnForward : kCmdBtnBack);
  if (AiHeld(p, kCmdBtnUp) && AiHeld(p, kCmdBtnDown)) AiRelease(p, kCmdBtnUp);
}

// Some enabled player attacks, or has projectiles in flight, with P in its
// guard distance or a projectile's.
int32_t EnemyAttacking(const PlayerRec* p) {
  if (!gGame) return 0;
  const int32_t last = UtilMin(gGame->lastSlot, kPlayerSlotMax - 1);
  for (int32_t slot = UtilMax(gGame->firstSlot, 0); slot <= last; ++slot) {
    const PlayerRec* q = gGame->slots[slot];
    if (!Live(q)) continue;
    if ((q->moveType == kAiAttacking || ProjListCount(q->projList) > 0) && PlayerInGuardDistOf(p, q)) return 1;
  }
  return 0;
}

// Decisions about the watched move once the AI guards against it.
int GuardDecide(PlayerRec* p, PlayerRec* e, int32_t level);

int ChooseCandidate(AiPlayerState* ai) {
  // Needs at least one candidate; both callers check the count from AiCandidatesBuild first.
  // chosenPressed must be cleared, or AiPerform would never mark the label.
  ai->chosenMove = ai->candidates[AiRand(ai->candidateCount)];
  ai->chosenStateType = 0;
  ai->chosenPressed = 0;
  AiGo(ai, kAiPerform);
  return 1;
}

// Returns 1 when it changed the sub-state, which makes AiTick run another pass. The order matters:
// the end of an old move is handled before a new start is taken, so the new watch is not wiped.
int Decide(PlayerRec* p, PlayerRec* e, int32_t level) {
  AiPlayerState& ai = p->ai;
  if (ai.subState == kAiWait && AiHeld(e, kCmdBtnStart)) {
    AiApproachPlan(p, e);
    AiGo(&ai, kAiApproach);
    return 1;
  }
  if (ai.subState == kAiApproach) {
    // AiApproach moves from the first step to the second; only arrival at the final step is judged
    // here.
    const bool last = ai.stepIndex == 1 || ai.steps[1].mode == 0;
    if (last && AiStepArrived(p, &ai.steps[ai.stepIndex])) {
      AiReleaseDirections(p);
      AiGo(&ai, kAiWait);
      return 1;
    }
  }
  if (AiEventFind(p, e, kAiEventMoveEnd) >= 0 || e->moveType == kAiIdle || e->moveType == kAiBeingHit) {
    ai.watching = 0;
    ai.watchTime = 0;
  }
  const int32_t distance = AiDistance(p, e);
  // Level 9 skips the draw and plays at once: waiting on a draw it never
  // makes, two level-9 players would face each other for the whole round.
  // A queued move start is taken first, so it is never lost to a wait and
  // free play that send each other back.
  if (ai.subState == kAiWait && (level < 9 || AiEventFind(p, e, kAiEventMoveStart) < 0)) {
    int32_t r = 0;
    if (level < 9) {
      // Free play begins when r reaches 0, and each halving doubles the odds: 1 in 60 at first,
      // but 8 in 60 after a wait of over 150 ticks at a distance under 50.
      r = AiRand(60);
      if (ai.subTime > 150) r /= 2;
      if (distance < 100) r /= 2;
      if (distance < 50) r /= 2;
      if (p->moveType == kAiBeingHit) {
        if (p->getHit.hitCount > 2) r /= 2;
        if (p->stateType == kAiLie) r /= 2;
      }
    }
    if (r == 0 || (ai.subTime > 0 && p->moveHitCount > 0)) {
      AiGo(&ai, kAiFreePlay);
      return 1;
    }
  }
  // Taken even if the draw below fails, so each move start gets one chance to be watched: half the
  // time at level 3, always at level 9.
  const AiEvent started = AiEventTake(p, e, kAiEventMoveStart);
  if (started.kind != -1 && AiRand(12) < level + 3 && started.learnArray && e->ai.curMoveRec) {
    // A copy, because the enemy's curMoveRec is cleared when the move ends.
    ai.watchedMove = *e->ai.curMoveRec;
    ai.watching = 1;
    ai.watchTime = 0;
    ai.watched = e;
  }
  const bool reacts = ai.subState == kAiWait || ai.subState == kAiApproach || ai.subState == kAiFreePlay;
  // An end time of 0 means it has not been learned, so the reach test alone decides.
  const float activeEnd = ai.watchedMove.activeEnd[0].time.mean;
  if (reacts && ai.watching && ai.reactCooldown == 0 && p->ctrl &&
      (static_cast<float>(ai.watchTime) < activeEnd || activeEnd == 0.0f) && AiBoxesMeet(p, e, &ai.watchedMove) > 0) {
    // Set before the draw, so a failed reaction is not tried again on the next tick. At level 4
    // the draw succeeds 16 times in 20.
    ai.reactCooldown = 5;
    if (level >= 1 && level <= 3) ai.reactCooldown += AiRand(4 - level);
    if (AiRand(20) <= level + 11) {
      AiGo(&ai, kAiGuard);
      return 1;
    }
  }
  if (ai.subState != kAiGuard) return 0;
  return GuardDecide(p, e, level);
}

int GuardDecide(PlayerRec* p, PlayerRec* e, int32_t level) {
  AiPlayerState& ai = p->ai;
  const AiMoveRecord& w = ai.watchedMove;
  if (!ai.watching || !Live(ai.watched)) {
    AiGo(&ai, kAiWait);
    return 1;
  }
  int32_t k = ai.watched->ai.observation.outcome;
  if (k < 0 || k >= kAiOutcomes) k = 0;
  // An outcome without a learned end time gives way to the next, from 0 to 1 to 2.
  if (k == 0 && UtilFloatToInt(w.activeEnd[0].time.mean) == 0) k = 1;
  if (k == 1 && UtilFloatToInt(w.activeEnd[1].time.mean) == 0) k = 2;
  // Left in the queue: Decide takes it on the following pass and watches the new move instead.
  if (AiEventFind(p, e, kAiEventMoveStart) >= 0) {
    AiGo(&ai, kAiWait);
    return 1;
  }
  const int32_t t = ai.watchTime;
  const float firstMean = w.firstActive.time.mean;
  if (t > 0 && t < UtilFloatToInt(firstMean)) {
    const int32_t a = t >= 3 ? 2 : 5;
    // The chance to strike into the wind-up shrinks as the attack nears. With a first active time
    // of 10, t = 2 gives 5 - 0.75, so 4 percent; t = 9 gives 2 + 2 - 6, so none.
    int32_t c = UtilFloatToInt(a + t / 4 - 6.0 / (static_cast<double>(firstMean) - t));
    if (level == 9) c = 0;
    if (AiRand(100) < c && AiCandidatesBuild(p, level) > 0) return ChooseCandidate(&ai);
  }
  if (ai.subTime == 0 && w.guardFlags != -1) {
    const int32_t high = w.guardFlags & kAiGuardHigh, low = w.guardFlags & kAiGuardLow;
    // If the attack can be guarded either way the present stance is kept; otherwise the guard
    // crouches only for low.
    ai.guardCrouch = high && low ? p->stateType == kAiCrouch : low != 0;
  }
  const bool ended = static_cast<float>(t) >= w.activeEnd[k].time.mean;
  const AiEvent end = AiEventTake(p, e, kAiEventMoveEnd);
  if (end.kind == -1 && !ended) return 0;
  if (!p->ctrl) return 0;
  const int32_t distance = AiDistance(p, e);
  // Level 6 at distance 60 gives 30 + 10 + 10 = 50 percent. Level 9 needs no luck, only a fitting
  // move.
  int32_t c = 5 * level;
  if (distance > 200) c /= 2;
  if (distance > 150) c /= 2;
  if (distance < 100) c += 10;
  if (distance < 75) c += 10;
  if (distance < 50) c += 10;
  if ((AiRand(100) < c || level == 9) && AiCandidatesBuild(p, level) > 0) return ChooseCandidate(&ai);
  AiGo(&ai, kAiWait);
  return 1;
}

int Wait(PlayerRec* p) {
  AiPlayerState& ai = p->ai;
  if (ai.subTime == 0 && ai.prevSubState == kAiFreePlay) AiReleaseAll(p);
  // After a guard or a performed move the directions stay held while an enemy still attacks, so
  // that back is not dropped too early.
  if (ai.subTime >= 1 && (ai.prevSubState == kAiGuard || ai.prevSubState == kAiPerform) && !ai.enemyAttacking) {
    AiReleaseDirections(p);
  }
  return 0;
}

int Guard(PlayerRec* p, const PlayerRec* e) {
  AiPlayerState& ai = p->ai;
  if (!Live(e)) {
    AiGo(&ai, kAiWait);
    return 1;
  }
  // Outside these conditions the buttons are left alone, so a guard already held stays held.
  if (ai.enemyAttacking && IdleWithControl(p)) {
    AiReleaseIfHeld(p, kCmdBtnUp);
    AiReleaseIfHeld(p, kCmdBtnForward);
    AiPressUnlessHeld(p, kCmdBtnBack);
    if (ai.guardCrouch) {
      AiPressUnlessHeld(p, kCmdBtnDown);
    } else {
      AiReleaseIfHeld(p, kCmdBtnDown);
    }
  }
  return 0;
}

int Handle(PlayerRec* p, PlayerRec* e, int32_t level) {
  switch (p->ai.subState) {
    case kAiWait: return Wait(p);
    case kAiApproach: return AiApproach(p, e);
    case kAiPerform: return AiPerform(p);
    case kAiGuard: return Guard(p, e);
    case kAiFreePlay: return AiFreePlay(p, e, level);
    default: ErrFatalRaise("No such AI state");
  }
}

}  // namespace

void AiTick(PlayerRec* p) {
  if (!p || !p->ai.isAi || !gGame) return;
  PlayerRec* e = p->nearestEnemy;
  if (!Live(e)) return;
  AiPlayerState& ai = p->ai;
  // Comes before every other exit, so a label lasts one tick even when nothing is decided.
  AiCmdListClear(&ai.pressCommands);
  if (gGame->roundPhase != 2) {
    AiReleaseAll(p);
    return;
  }
  Untangle(p);
  // One event per tick keeps presses and releases apart in the command buffer.
  if (PendingHolds(ai.pendingBuf)) {
    CmdBufPush(&p->cmdBuf, CmdBufPop(&ai.pendingBuf));
    return;
  }
  ai.enemyAttacking = EnemyAttacking(p);
  if (gGame->gameType == 3 && ai.dummyMode == 0) {
    AiDummyTick(p, e);
    return;
  }
  const int32_t level = ai.level;
  // Repeats so that a new sub-state acts on the tick it is entered. The limit ends a cycle of
  // sub-states that keep sending each other on.
  for (int32_t pass = 0; pass < kAiPassMax; ++pass) {
    const int decided = Decide(p, e, level);
    const int handled = Handle(p, e, level);
    if (!decided && !handled) break;
  }
  // Counted once after all passes, so subTime 0 marks the whole first tick of a sub-state.
  ++ai.subTime;
  if (ai.reactCooldown > 0) --ai.reactCooldown;
  // Stands still during pauses, as the observed times in the learned records do; otherwise the two
  // could not be compared.
  if (ai.watching && Live(ai.watched) && ai.watched->hitPause <= 0 && !AiPaused()) ++ai.watchTime;
}

void AiCmdsMark(PlayerRec* p) {
  if (!p) return;
  // A helper gets the labels chosen by its root but marks them in its own command table.
  const PlayerRec* root = p->isHelper && p->root ? p->root : p;
  if (!root->ai.isAi) return;
  const AiCmdList& list = root->ai.pressCommands;
  const int32_t tick = gGame ? gGame->gameTick : 0;
  for (int32_t i = 0; i < kAiCmdListMax && list.labels[i] != -1; ++i) {
    const int32_t label = list.labels[i];
    // Labels from a learning file or the end mark of an empty list name no
    // command.
    if (label < 0 || label >= kCmdActiveSize) continue;
    p->cmdActive.active[label] = 1;
    p->cmdActive.ticks[label] = tick;
  }
}
