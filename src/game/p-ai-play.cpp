// The computer player between reactions: free play (guard reactions, random
// walks and jumps, button presses whose chances grow with the level and the
// nearness of the enemy, recovery from falls), and the training dummy.
#include "game/game-state.h"
#include "game/p-ai-local.h"
#include "game/p-ai.h"
#include "game/p-info.h"
#include "game/p-make.h"
#include "lib/util.h"

namespace {

// Chooses button input for a computer player that is not following a watched move, and for the
// training dummy. AiFreePlay first looks for events that send it back to waiting, then tries a
// guard reaction, and otherwise draws between moving and attacking before it tries a fall
// recovery. AiDummyTick has no draws: it works through guard, distance, stance and button in that
// order, and an earlier stage can end the tick. Direct presses act on the virtual buttons at once,
// while Pend queues events for later ticks.
bool IdleWithControl(const PlayerRec* p) { return p->moveType == kAiIdle && p->ctrl; }

// AiTick passes on one queued event per tick and decides nothing else on that tick, so each entry
// here also costs a tick of thinking.
void Pend(PlayerRec* p, int32_t event) { CmdBufPush(&p->ai.pendingBuf, event); }

// 1 when it pressed or released anything: the guard reaction of free play.
bool GuardReaction(PlayerRec* p, const PlayerRec* e, int32_t level, int32_t distance) {
  const int32_t s = p->stateTime;
  // v is a weight that the level turns into a percentage. At level 5, stateTime 1, distance 25 and
  // within guard distance it is 28 + 5 + 8 + 10 = 51, and 11 * 51 / 14 gives 40 percent. Outside
  // guard distance v falls to 10 and the chance to 7.
  int32_t v = s >= 2 ? 10 : level / 2 + 26;
  if (s < 5) v += 5;
  if (s > 10) v -= 5;
  if (distance < 30) {
    v += level / 2 + 6;
    if (s < 2) v += 10;
  }
  if (distance > 160) v /= 2;
  if (!PlayerInGuardDistOf(p, e)) v /= 5;
  if (AiRand(100) >= (level + 6) * v / 14) return false;
  if (p->guarding) {
    // While guarding, the stance is corrected only now and then. An attack that can be guarded
    // both high and low leaves it as it is.
    if (AiRand(100) < 30) {
      const int32_t flags = e->hitDef.guardFlag;
      const bool high = flags & kAiGuardHigh, low = flags & kAiGuardLow;
      if (low && !high && !AiHeld(p, kCmdBtnDown)) AiPress(p, kCmdBtnDown);
      if (high && !low && AiHeld(p, kCmdBtnDown)) AiRelease(p, kCmdBtnDown);
    }
    return true;
  }
  AiReleaseIfHeld(p, kCmdBtnUp);
  AiReleaseIfHeld(p, kCmdBtnForward);
  AiPressUnlessHeld(p, kCmdBtnBack);
  // A crouching enemy makes a low guard three times as likely.
  if (AiRand(100) < (e->stateType == kAiCrouch ? 75 : 25)) {
    AiPressUnlessHeld(p, kCmdBtnDown);
  } else {
    AiReleaseIfHeld(p, kCmdBtnDown);
  }
  return true;
}

// One of 19 equally likely direction moves.
void RandomDirections(PlayerRec* p) {
  AiReleaseDirections(p);
  const int32_t m = AiRand(19);
  // The ranges overlap to form diagonals: 0 is up and back, 1 up, 2 to 4 up and forward, 5 to 10
  // forward, 11 to 14 back, 15 down and back, 16 and 17 down, 18 down and forward.
  if (m <= 4) AiPress(p, kCmdBtnUp);
  if (m >= 15) AiPress(p, kCmdBtnDown);
  if (m == 0 || (m >= 11 && m <= 15)) AiPress(p, kCmdBtnBack);
  if ((m >= 2 && m <= 10) || m == 18) AiPress(p, kCmdBtnForward);
}

int32_t AttackBase(const PlayerRec* p, int32_t level, int32_t distance) {
  // The distance bonuses add up. At level 4, not attacking, 50 units away: 100 + 50 + 75 + 125 =
  // 350, which Attack turns into 10 * 350 / 14 = 250 chances in 1000.
  int32_t base = 100;
  if (p->moveType == kAiAttacking) base = p->moveContact == 2 ? (level + 12) * 350 / 20 + 150 : 150;
  if (distance < 150) base += 50;
  if (distance < 100) base += 75;
  if (distance < 60) base += 5 * level + 105;
  if (distance < 45) base += 3 * level + 120;
  if (distance < 30) base += 3 * level + 120;
  return base;
}

void Attack(PlayerRec* p, int32_t level, int32_t distance, int32_t atk) {
  int32_t threshold = (level + 6) * AttackBase(p, level, distance) / 14;
  if (p->moveType == kAiBeingHit) threshold /= 10;
  if (AiRand(1000) >= threshold) return;
  const bool hit = p->moveContact == 2;
  // After a hit fewer draws go to plain buttons, which leaves more for the commands below.
  const int32_t toggle = !hit ? 750 : (p->hitDef.attr & 0x6D8) ? 250 : 500;
  if (AiRand(1000) < toggle) {
    const int32_t button = kCmdBtnA + AiRand(6);
    // A held button is released by a later draw of the same button, so presses have no fixed
    // length.
    if (AiHeld(p, button)) {
      AiRelease(p, button);
    } else {
      AiPress(p, button);
    }
    return;
  }
  AiReleaseDirections(p);
  // The label is drawn among the label numbers: the command count also
  // counts repeated names and could name a number past the active table.
  const int32_t labels = p->cmdList ? p->cmdList->labelCount : 0;
  if (AiRand(1000) < 30 * level + 550 && gGame->aiCheat && labels > 0) {
    AiCmdListAdd(&p->ai.pressCommands, AiRand(labels));
  }
  // Press and release are separate events and thus reach the command buffer on different ticks.
  if (atk) {
    Pend(p, atk);
    Pend(p, atk | kCmdEvRelease);
  }
}

void Recovery(PlayerRec* p) {
  if (p->moveType != kAiBeingHit || !p->getHit.fall) return;
  // Best near the ground and around the slow top of the arc: y = -10 with no vertical speed gives
  // 28 percent, high up and moving fast only 2.
  int32_t chance = p->pos[1] > -20.0f ? 20 : 2;
  if (p->vel[1] > -1.0f && p->vel[1] < 3.0f) chance += 8;
  if (AiRand(100) >= chance) return;
  if (AiRand(100) < 50) {
    Pend(p, kCmdBtnA);
    Pend(p, kCmdBtnB);
  } else {
    Pend(p, kCmdBtnX);
    Pend(p, kCmdBtnY);
  }
}

}  // namespace

int AiFreePlay(PlayerRec* p, PlayerRec* e, int32_t level) {
  AiPlayerState& ai = p->ai;
  const int32_t press = AiRand(6) + 5;
  int32_t atk = AiRand(6) + 5;
  if (level == 9 && AiEventTake(p, e, kAiEventMoveEnd).kind != -1) {
    AiGo(&ai, kAiWait);
    return 1;
  }
  // The event is only looked up, not taken, because Decide needs it to begin watching the move.
  if (AiEventFind(p, e, kAiEventMoveStart) >= 0) {
    AiGo(&ai, kAiWait);
    return 1;
  }
  const int32_t c = AiRand(100) == 0 ? 11 : press;
  // atk survives about one time in ten; 0 tells Attack to queue no extra button.
  if (!(c != atk && AiRand(8) == 0)) atk = 0;
  const int32_t distance = AiDistance(p, e);
  if (((ai.enemyAttacking && IdleWithControl(p)) || p->moveType == kAiBeingHit) &&
      GuardReaction(p, e, level, distance)) {
    return 0;
  }
  if (!ai.enemyAttacking) AiReleaseIfHeld(p, kCmdBtnBack);
  if (AiRand(100) < 58) {
    // Each branch makes its own draw, so a failed walk still has its chance of a random direction
    // before the attack is tried.
    if (AiRand(1000) < 62 && distance > 125 && !AiHeld(p, kCmdBtnForward)) {
      AiReleaseDirections(p);
      if (AiRand(1000) < 150) AiPress(p, kCmdBtnUp);
      if (AiRand(1000) < 750) AiPress(p, kCmdBtnForward);
    } else if (AiRand(1000) < 62) {
      RandomDirections(p);
    } else {
      Attack(p, level, distance, atk);
    }
  }
  Recovery(p);
  return 0;
}

namespace {

// Keeps the dummy within reach of (toward: forward) or away from (back)
// the enemy: 1 when the tick is done.
bool DummyDistance(PlayerRec* p, const PlayerRec* e, int32_t toward, int32_t distance, bool outside) {
  AiPlayerState& ai = p->ai;
  const int32_t away = toward == kCmdBtnForward ? kCmdBtnBack : kCmdBtnForward;
  if (outside) {
    if (ai.dummyStance == 1 && (AiHeld(p, kCmdBtnUp) || AiHeld(p, kCmdBtnDown) || AiHeld(p, away))) {
      // A dummy that crouches by stance waits five ticks after letting go before it walks.
      ai.dummyCooldown = 5;
    }
    AiReleaseIfHeld(p, kCmdBtnUp);
    AiReleaseIfHeld(p, kCmdBtnDown);
    AiReleaseIfHeld(p, away);
    if (ai.dummyCooldown == 0) AiPressUnlessHeld(p, toward);
    return true;
  }
  const double coming = static_cast<double>(e->facing) * e->vel[0];
  const double going = (static_cast<double>(p->pos[0]) - e->pos[0]) * p->vel[0];
  const int32_t limit = toward == kCmdBtnForward ? ai.dummyNear : ai.dummyFar;
  // Within the limit it keeps walking if the enemy's speed would break the limit within 20 ticks.
  // With a near limit of 80, distance 50 and the enemy retreating at 3, 60 exceeds 30, so forward
  // stays held unless the dummy is moving away.
  const bool keepGoing = toward == kCmdBtnForward ? -20.0 * coming > limit - distance && going <= 0.0
                                                  : 20.0 * coming > distance - limit && going >= 0.0;
  if (keepGoing) return true;
  const bool wasHeld = AiHeld(p, toward);
  AiReleaseIfHeld(p, toward);
  // Letting go of the direction uses up the tick; the stance follows on the next one.
  return wasHeld;
}

void DummyStance(PlayerRec* p) {
  switch (p->ai.dummyStance) {
    case 0:
      AiReleaseDirections(p);
      break;
    case 1:
      AiReleaseIfHeld(p, kCmdBtnUp);
      AiPressUnlessHeld(p, kCmdBtnDown);
      AiReleaseIfHeld(p, kCmdBtnBack);
      AiReleaseIfHeld(p, kCmdBtnForward);
      break;
    case 2:
    case 3:
      AiReleaseIfHeld(p, kCmdBtnDown);
      AiReleaseIfHeld(p, kCmdBtnBack);
      AiReleaseIfHeld(p, kCmdBtnForward);
      // Stance 2 lets go of up once in the air. Stance 3 presses it again while falling, so it is
      // already held on landing.
      if (p->stateType != kAiAir) {
        AiPressUnlessHeld(p, kCmdBtnUp);
      } else if (p->ai.dummyStance == 2 || p->vel[1] <= 0.0f) {
        AiReleaseIfHeld(p, kCmdBtnUp);
      } else {
        AiPressUnlessHeld(p, kCmdBtnUp);
      }
      break;
    default:
      break;
  }
}

}  // namespace

void AiDummyTick(PlayerRec* p, PlayerRec* e) {
  if (!p || !e) return;
  AiPlayerState& ai = p->ai;
  // The cooldown comes before everything else, so the dummy does not even guard while it runs.
  if (ai.dummyCooldown > 0) {
    --ai.dummyCooldown;
    return;
  }
  if (ai.enemyAttacking && IdleWithControl(p)) {
    if (ai.dummyGuard) {
      if (p->guarding) return;
      AiReleaseIfHeld(p, kCmdBtnUp);
      AiReleaseIfHeld(p, kCmdBtnForward);
      const int32_t flags = e->hitDef.guardFlag;
      const bool high = flags & kAiGuardHigh, low = flags & kAiGuardLow;
      if (low && !high) AiPressUnlessHeld(p, kCmdBtnDown);
      if (high && !low) AiReleaseIfHeld(p, kCmdBtnDown);
      AiPressUnlessHeld(p, kCmdBtnBack);
      return;
    }
    AiReleaseIfHeld(p, kCmdBtnBack);
  }
  if (p->guarding) {
    if (!ai.enemyAttacking) AiReleaseIfHeld(p, kCmdBtnBack);
    return;
  }
  const int32_t distance = AiDistance(p, e);
  if (ai.dummyNear > 0 && DummyDistance(p, e, kCmdBtnForward, distance, distance > ai.dummyNear)) return;
  // At the screen edge there is no room to back off, so the far limit is ignored.
  if (ai.dummyFar > 0 && !PlayerAtScreenEdge(p) && DummyDistance(p, e, kCmdBtnBack, distance, distance < ai.dummyFar)) {
    return;
  }
  DummyStance(p);
  if (ai.dummyButton >= 1 && ai.dummyButton <= 7) {
    // One toggle every sixth tick: pressed, held through the cooldown, then released.
    const int32_t button = kCmdBtnBack + ai.dummyButton;
    if (AiHeld(p, button)) {
      AiRelease(p, button);
    } else {
      AiPress(p, button);
    }
    ai.dummyCooldown = 5;
  }
}
