/*
 * Answers questions about the players in the game's slot table and runs one tick of a player's
 * control. The queries are built on a few walkers that visit the live players or the live entries
 * of a target list and stop at the first match. PlayerControlTick takes one input event, feeds
 * command recognition, then works out a single Move: WantedMove reads it from the held buttons,
 * GuardCheck may replace it with a guard, and MovePerform turns it into a state change. The order
 * counts, because each step overrides the one before it. Distances are signed by a facing, so
 * positive means in front.
 */
#include "game/p-info.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "game/cmd-buf.h"
#include "game/game-state.h"
#include "game/hitdef.h"
#include "game/p-ai.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/proj-list.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/pal-lib.h"
#include "lib/util.h"

namespace {

constexpr int32_t kStateLieDead = 5150;
constexpr int32_t kStateTypeStand = 1, kStateTypeCrouch = 2, kStateTypeAir = 3, kStateTypeLie = 4;
constexpr int32_t kMoveIdle = 0, kMoveAttack = 1, kMoveHit = 2;
// AssertSpecial bytes.
constexpr int32_t kAssertNoStandGuard = 0, kAssertNoWalk = 6;

int32_t Trunc(double value) { return UtilFloatToInt(value); }

int32_t ConstInt(const PlayerRec* p, int32_t index) { return p->consts.v[index].i; }

bool Live(const PlayerRec* p) { return p && p->enabled; }

// Calls visit for every enabled player from the first to the last enabled
// slot until it returns true; gives that player or null.
template <typename Visit>
PlayerRec* EachPlayer(Visit visit) {
  if (!gGame) return nullptr;
  // Both ends are clamped to the table, so a first or last slot outside it cannot index past the
  // array; when last is below first the loop does not run.
  const int32_t last = UtilMin(gGame->lastSlot, kPlayerSlotMax - 1);
  for (int32_t slot = UtilMax(gGame->firstSlot, 0); slot <= last; ++slot) {
    PlayerRec* q = gGame->slots[slot];
    if (Live(q) && visit(q)) return q;
  }
  return nullptr;
}

// The n-th enabled player that passes the test, or null.
template <typename Test>
PlayerRec* NthPlayer(int32_t n, Test test) {
  if (n < 0) return nullptr;
  // n goes down only for players that pass the test: with n = 1 the first match is passed over and
  // the second returned.
  return EachPlayer([&](PlayerRec* q) { return test(q) && n-- == 0; });
}

// The visitor returns false throughout, so the walk never stops early. The result is 0 when there
// is no game.
template <typename Test>
int32_t CountPlayers(Test test) {
  int32_t n = 0;
  EachPlayer([&](PlayerRec* q) {
    if (test(q)) ++n;
    return false;
  });
  return n;
}

// Calls visit for the live entries in slot order and returns the first one it accepts, or null. A
// null list counts as an empty one.
template <typename Visit>
TargetEntry* EachTarget(const SlotArray* targets, Visit visit) {
  if (!targets) return nullptr;
  for (int32_t slot = 0; slot < targets->capacity; ++slot) {
    if (!targets->slots[slot].used) continue;
    TargetEntry* entry = ArrayOf<TargetEntry>::At(targets, slot);
    // An entry whose player left, or whose slot a new player took, is no
    // target any more.
    if (!TargetEntryLive(entry)) continue;
    if (visit(entry)) return entry;
  }
  return nullptr;
}

// Side 0 opposes nobody, so two players of side 0 are not enemies, nor is a side 0 player the
// enemy of side 1 or 2.
bool SidesOpposed(int32_t a, int32_t b) { return a != b && a != 0 && b != 0; }

// Counts a projectile in any state, while InProjectileGuardDist below measures only the flying
// ones.
bool OwnsProjectiles(const PlayerRec* p) {
  return p->projList && p->projList->projectiles && p->projList->projectiles->used > 0;
}

// Whether some flying projectile of a has p within its guard distance.
bool InProjectileGuardDist(const PlayerRec* p, const PlayerRec* a) {
  const SlotArray* list = a->projList ? a->projList->projectiles : nullptr;
  if (!list) return false;
  for (int32_t slot = 0; slot < list->capacity; ++slot) {
    if (!list->slots[slot].used) continue;
    const ProjRec* r = ArrayOf<ProjRec>::At(list, slot);
    if (r->state != kProjFlying) continue;
    // Measured along the projectile's own facing. A projectile at x 100 facing 1 with a player at
    // 130 gives 30, which a guardDist of 31 covers and one of 30 does not; a player at 90 gives
    // -10 and is already passed.
    const int64_t d = int64_t{Trunc(p->pos[0] - r->pos[0])} * r->facing;
    if (d >= 0 && d < r->hitDef.guardDist) return true;
  }
  return false;
}

// Owning a projectile is enough, even for a player that is no longer attacking. Unlike
// SidesOpposed this lets a p of side 0 be threatened.
bool Threatens(const PlayerRec* q, const PlayerRec* p) {
  return q->teamSide != 0 && q->teamSide != p->teamSide && (q->moveType == kMoveAttack || OwnsProjectiles(q));
}

// Every state type other than air, lying included, uses the ground width.
int32_t FrontWidth(const PlayerRec* p) {
  return ConstInt(p, p->stateType == kStateTypeAir ? kCnstAirFront : kCnstGroundFront);
}
int32_t BackWidth(const PlayerRec* p) {
  return ConstInt(p, p->stateType == kStateTypeAir ? kCnstAirBack : kCnstGroundBack);
}

// The first tick in the state (time 0) does not count yet, so the player can still be chosen as
// nearest enemy during it.
bool LyingDead(const PlayerRec* q) { return q->stateNo == kStateLieDead && q->stateTime != 0; }

// q may be null. Helpers are left out unless their helperType is 1, and the sides are compared
// from the root of p, which the caller passes in.
bool NearestCandidate(const PlayerRec* p, int32_t rootSide, const PlayerRec* q) {
  return Live(q) && q != p && !LyingDead(q) && SidesOpposed(rootSide, q->teamSide) &&
         (!q->isHelper || q->helperType == 1);
}

// ---- Control ----

enum class Move { kNone, kWalk, kCrouch, kJump, kAirJump, kGuard };

// Three independent skips for one button press: the round intro, a running scene and the win
// poses. Each tests that it has not been done already, so pressing again does not restart it.
void ScenesSkip() {
  GameState& g = *gGame;
  if (!MainInSceneLoop()) {
    const bool intro = g.roundPhase == 1 || (g.roundPhase == 0 && g.phaseTimer > 2);
    if (intro && g.introTimer <= g.fight.roundTime + 2 && g.skipRequest == 0) {
      g.skipRequest = 1;
      g.curtainOn = 1;
      g.curtainSize = 0;
      // The curtain moves twice as fast in display mode 4 and twice as fast again after round 1:
      // 10 in a normal first round, 40 in mode 4 from round 2 on.
      g.curtainSpeed = (g.doubleRes == 4 ? 20 : 10) * (g.roundNo > 1 ? 2 : 1);
    }
  }
  if ((g.frameLoopMode == 5 || g.frameLoopMode == 6) && g.sceneFadePhase == 1) {
    g.sceneFadePhase = 2;
    g.sceneFadeTimer = 0;
  }
  // The timer only ever jumps forward, to 17 ticks before the end of the round; once it is there
  // the last test fails.
  if (!MainInSceneLoop() && g.roundPhase == 4 && g.fight.overWinTime < g.phaseTimer &&
      g.phaseTimer < g.roundEndTime - 17) {
    PalGlobalSetMul(256, 256, 256);
    g.phaseTimer = g.roundEndTime - 17;
    g.roundEndSkipped = 1;
  }
}

// Buffered commands survive the end of a pause that stops the player.
int32_t AgeFloor(const PlayerRec* p) {
  const int32_t owner = gGame->pauseOwner;
  // The owner doubles as the index into pauseRecord, so values other than 0 and 1 leave before the
  // array is read. With endCmdBufTime 5 a player that cannot move gets the floor of 2 at timeLeft
  // 4, and 0 at timeLeft 5.
  if (owner != 0 && owner != 1) return 0;
  const int32_t moveTime = owner == 0 ? p->pauseMoveTime : p->superMoveTime;
  const PauseRecord& r = gGame->pauseRecord[owner];
  return moveTime == 0 && r.timeLeft < r.endCmdBufTime ? 2 : 0;
}

void CommandsRecognize(PlayerRec* p, int32_t event) {
  InputHistory* h = &p->inputHistory;
  const int32_t tick = gGame->gameTick;
  if (p->hitPause > 0) h->agingHeld = 1;
  if (p->noKeyCtrl) {
    h->heldBits = 0;
  } else {
    InputHistorySetHeld(h, &p->cmdBuf);
  }
  // Ageing comes before recognition, so a command found in this tick is not aged in the same tick.
  if (!h->agingHeld) CmdActiveAge(&p->cmdActive, 1, AgeFloor(p));
  const PlayerRec* root = p->root;
  // A helper of an AI root reads the root's inputs instead of its own event. Its cursor and ageing
  // flag are put back after the copy, because they record how far this helper has read.
  if (p->isHelper && root && root != p && root->ai.isAi) {
    const int32_t cursor = h->cursor, aging = h->agingHeld;
    *h = root->inputHistory;
    h->cursor = cursor;
    h->agingHeld = aging;
  } else {
    InputHistoryPush(&p->cmdBuf, h, event, tick);
  }
  // The recovery command is matched against the same new entries.
  const int32_t from = h->cursor;
  CmdRecognize(&p->cmdActive, p->cmdList, h, tick, kCmdKindNormal);
  h->cursor = from;
  CmdRecognize(&p->cmdActive, p->charData ? &p->charData->commands : nullptr, h, tick, kCmdKindRecovery);
  AiCmdsMark(p);
  const bool marked = p->slot >= 0 && p->slot < kPlayerSlotMax && gGame->activeMark[p->slot];
  // Released only at the end, so the first tick after a hit pause still skips ageing and the next
  // one resumes it.
  if (p->hitPause == 0 && marked) h->agingHeld = 0;
}

// Stand, crouch and air (1 to 3) map to three neighbouring assert bytes, 0 to 2. Lying has none,
// so it returns before the index is formed.
bool GuardBlocked(const PlayerRec* p) {
  if (p->stateType < kStateTypeStand || p->stateType > kStateTypeAir) return false;
  return p->assertFlags[kAssertNoStandGuard + p->stateType - kStateTypeStand] != 0;
}

// States 151, 153 and 155 allow guarding whatever the move type and control; state 52 only waives
// the need for control.
bool MayGuard(const PlayerRec* p) {
  const int32_t s = p->stateNo;
  return (p->moveType == kMoveIdle && (p->ctrl || s == 52)) || s == 151 || s == 153 || s == 155;
}

// Sets guarding as soon as somebody threatens p while back is held, but asks for the guard move
// only when a threat is within distance. The walk visits all players, since a later one may be in
// range when the first is not. Held up rules guarding out, so a jump is never replaced.
Move GuardCheck(PlayerRec* p, Move wanted) {
  const CommandBuffer& b = p->cmdBuf;
  p->guarding = 0;
  if (gGame->gameTypeRule == 1 || !b.held[kCmdBtnBack] || !MayGuard(p)) return wanted;
  if (GuardBlocked(p) || b.held[kCmdBtnUp]) return wanted;
  EachPlayer([&](PlayerRec* q) {
    if (!Threatens(q, p)) return false;
    p->guarding = 1;
    if (PlayerInGuardDistOf(p, q)) wanted = Move::kGuard;
    return false;
  });
  return wanted;
}

// Standing, the later tests win: up over down, down over walking. Forward and back together give
// no walk. keepCrouch is written only while crouching, so the caller must preset it.
Move WantedMove(const PlayerRec* p, int32_t event, bool* keepCrouch) {
  const CommandBuffer& b = p->cmdBuf;
  Move m = Move::kNone;
  switch (p->stateType) {
    case kStateTypeStand:
      if ((b.held[kCmdBtnForward] != 0) != (b.held[kCmdBtnBack] != 0)) m = Move::kWalk;
      if (b.held[kCmdBtnDown]) m = Move::kCrouch;
      if (b.held[kCmdBtnUp]) m = Move::kJump;
      break;
    case kStateTypeCrouch:
      *keepCrouch = b.held[kCmdBtnDown] != 0;
      break;
    case kStateTypeAir:
      // Needs a new press: up still held from the ground jump does not use up an air jump.
      if (event == kCmdBtnUp) m = Move::kAirJump;
      break;
    default:
      break;
  }
  return m;
}

bool InState(const PlayerRec* p, std::initializer_list<int32_t> states) {
  for (int32_t s : states) {
    if (p->stateNo == s) return true;
  }
  return false;
}

// Carries out the move if the player's control and state allow it; states that are already running
// are not entered again, or a held button would restart them every tick.
void MovePerform(PlayerRec* p, Move m, bool keepCrouch) {
  switch (m) {
    case Move::kWalk:
      if (p->ctrl && !p->assertFlags[kAssertNoWalk] && p->stateNo != 20) PlayerStateSet(p, 20);
      break;
    case Move::kCrouch:
      if (!p->ctrl) break;
      p->vel[2] = 0.0f;
      // State 100 keeps its forward speed when it goes over into the crouch.
      if (p->stateNo != 100) p->vel[0] = 0.0f;
      if (!InState(p, {10, 11})) PlayerStateSet(p, 10);
      break;
    case Move::kJump:
      if (p->ctrl && gGame->roundPhase != 3) PlayerStateSet(p, 40);
      break;
    case Move::kAirJump:
      // Up is negative y: with a minimum height of 35 a player at y -40 may jump again, one at -35
      // may not.
      if (p->ctrl && p->airJumpsLeft > 0 && static_cast<float>(ConstInt(p, kCnstAirJumpHeight)) < -p->pos[1]) {
        PlayerStateSet(p, 45);
        --p->airJumpsLeft;
      }
      break;
    case Move::kGuard:
      if (p->moveType == kMoveIdle && p->ctrl && !InState(p, {120, 130, 131, 132, 140})) {
        const bool air = p->stateType == kStateTypeAir;
        if (!air) p->vel[2] = 0.0f;
        if (!air && p->stateNo != 100) p->vel[0] = 0.0f;
        PlayerStateSet(p, 120);
      }
      // Set even when no state was entered, for example when the player is already in one of the
      // guard states.
      p->guarding = 1;
      break;
    case Move::kNone:
      // Leaving the walk needs no control, but standing up from a crouch does.
      if (p->stateNo == 20) {
        PlayerStateSet(p, 0);
      } else if (p->stateType == kStateTypeCrouch && p->ctrl && !keepCrouch) {
        PlayerStateSet(p, 12);
      }
      break;
  }
}

// Button presses while being hit shorten the recovery.
void RecoveryCut(PlayerRec* p) {
  GetHitVars& g = p->getHit;
  if (p->stateType == kStateTypeLie) {
    // Presses add up: 20 becomes 15, then 11 (11.25 cut). Standing, 20 becomes 18, and only while
    // the hit shake lasts.
    g.recoverTime = Trunc(g.recoverTime * 0.75);
  } else if (g.hitShakeTime > 0) {
    g.recoverTime = Trunc(g.recoverTime * 0.9);
  }
}

}  // namespace

// ---- Queries ----

PlayerRec* PlayerNearestEnemyFind(PlayerRec* p) {
  // A helper searches with its root's side rather than its own.
  const PlayerRec* root = p->root ? p->root : p;
  const int32_t side = root->teamSide;
  PlayerRec* best = nullptr;
  int32_t bestDist = 0;
  auto consider = [&](PlayerRec* q) {
    if (!NearestCandidate(p, side, q)) return;
    // The strict comparison keeps the first candidate found when two are equally far.
    const int32_t d = std::abs(PlayerBodyDistX(p, q));
    if (!best || d < bestDist) {
      best = q;
      bestDist = d;
    }
  };
  // Any valid target ends the search here, even if an enemy that is not a target stands closer.
  if (p->moveType == kMoveAttack) {
    EachTarget(p->targets, [&](TargetEntry* e) {
      consider(e->target);
      return false;
    });
    if (best) return best;
  }
  EachPlayer([&](PlayerRec* q) {
    consider(q);
    return false;
  });
  return best;
}

PlayerRec* PlayerPartnerGet(const PlayerRec* p, int32_t n) {
  return NthPlayer(n, [&](const PlayerRec* q) {
    return !q->isHelper && q->teamSide == p->teamSide && q != p && q != p->root;
  });
}

// Uses the same test as PlayerPartnerGet, so each n below this count has a partner.
int32_t PlayerPartnerCount(const PlayerRec* p) {
  return CountPlayers([&](const PlayerRec* q) {
    return !q->isHelper && q->teamSide == p->teamSide && q != p && q != p->root;
  });
}

PlayerRec* PlayerEnemyGet(const PlayerRec* p, int32_t n) {
  return NthPlayer(n, [&](const PlayerRec* q) { return !q->isHelper && SidesOpposed(p->teamSide, q->teamSide); });
}

int32_t PlayerEnemyCount(const PlayerRec* p) {
  return CountPlayers([&](const PlayerRec* q) { return !q->isHelper && SidesOpposed(p->teamSide, q->teamSide); });
}

PlayerRec* PlayerEnemyNearGet(const PlayerRec* p, int32_t n) {
  if (!gGame || n < 0 || n > 1) return nullptr;
  int32_t first, second;
  if (p->teamSide == 1) {
    first = 2, second = 4;
  } else if (p->teamSide == 2) {
    first = 1, second = 3;
  } else {
    return nullptr;
  }
  PlayerRec* a = Live(gGame->slots[first]) ? gGame->slots[first] : nullptr;
  PlayerRec* b = Live(gGame->slots[second]) ? gGame->slots[second] : nullptr;
  // With only one enemy slot filled, n 0 gives that enemy and n 1 gives null.
  if (!a || !b) return n == 0 ? (a ? a : b) : nullptr;
  // The sign is kept, so an enemy behind counts as nearer: at 30 in front and 50 behind, n 0 gives
  // the one behind (-50).
  const int64_t da = int64_t{p->facing} * Trunc(a->pos[0] - p->pos[0]);
  const int64_t db = int64_t{p->facing} * Trunc(b->pos[0] - p->pos[0]);
  if (n == 0) return da < db ? a : b;
  return db > da ? b : a;
}

PlayerRec* PlayerFindById(int32_t id) {
  return EachPlayer([&](const PlayerRec* q) { return q->id == id; });
}

// May go below zero: life 30 with damage 50 gives -20.
int32_t PlayerLifeAfterDamage(const PlayerRec* p) { return UtilClampInt(int64_t{p->life} - p->getHit.damage); }

int PlayerAtScreenEdge(const PlayerRec* p) {
  const int64_t x = Trunc(p->pos[0]);
  return std::llabs(x - p->screenEdgeLeft) <= 4 || std::llabs(x - p->screenEdgeRight) <= 4 ? 1 : 0;
}

void PlayerScreenEdgesUpdate(PlayerRec* p) {
  float s = p->depthScale;
  // A depth scale not computed yet (0 until the first screen position) is
  // the unscaled screen.
  if (!(s > 0.0f) || !std::isfinite(s)) s = 1.0f;
  const float c = gGame->cameraX;
  const StageInfo& stage = gGame->stage;
  // With camera 0, margins of 15 and scale 1 the edges are 15 and 305; at scale 0.5 they spread
  // around the centre at 160 to -130 and 450.
  p->screenEdgeLeft = Trunc(c + 160.0f + static_cast<float>(int64_t{stage.screenLeft} - 160) / s);
  p->screenEdgeRight = Trunc(c + 160.0f + static_cast<float>(160 - int64_t{stage.screenRight}) / s);
}

int32_t PlayerDistX(const PlayerRec* player, const PlayerRec* other) {
  return UtilClampInt(static_cast<int64_t>(Trunc(other->pos[0] - player->pos[0])) * player->facing);
}

int32_t PlayerBodyDistX(const PlayerRec* p, const PlayerRec* o) {
  const double front = static_cast<double>(p->pos[0]) + p->facing * FrontWidth(p);
  // Picks the edge of o that faces p: the back edge when p stands behind o or at the same x, else
  // the front. For p at 100 facing right with front 15, and o at 200 facing left with front 16,
  // the edges are 115 and 184 and the result is 69.
  const bool behind = int64_t{Trunc(p->pos[0] - o->pos[0])} * o->facing <= 0;
  const double edge = behind ? static_cast<double>(o->pos[0]) - o->facing * BackWidth(o)
                             : static_cast<double>(o->pos[0]) + o->facing * FrontWidth(o);
  return UtilClampInt(int64_t{Trunc(edge - front)} * p->facing);
}

int PlayerInGuardDist(const PlayerRec* p) {
  return EachPlayer([&](const PlayerRec* q) { return Threatens(q, p) && PlayerInGuardDistOf(p, q); }) ? 1 : 0;
}

int PlayerInGuardDistOf(const PlayerRec* p, const PlayerRec* a) {
  const int64_t d = int64_t{Trunc(p->pos[0] - a->pos[0])} * a->facing;
  // An attacker that owns projectiles is judged by those alone, not by its own distance. Its move
  // type is not looked at here; the callers test Threatens first.
  if (d >= 0 && d < a->hitDef.guardDist && !OwnsProjectiles(a)) return 1;
  return InProjectileGuardDist(p, a) ? 1 : 0;
}

int HitDefAffectsSide(const HitDef* hitDef, int32_t side, int32_t sideBits) {
  int32_t team = hitDef->affectTeam;
  // Side 2 sees the two low bits swapped: 1 becomes 2, 2 becomes 1, 3 stays 3. Higher bits are
  // unchanged.
  if (side == 2) team = (team & ~3) | ((team & 1) << 1) | ((team >> 1) & 1);
  return (sideBits & team) != 0 ? 1 : 0;
}

int PlayerIsEnemy(const PlayerRec* p, const PlayerRec* o) { return SidesOpposed(p->teamSide, o->teamSide) ? 1 : 0; }

int32_t PlayerWidthGet(const PlayerRec* p, int32_t side, int32_t kind) {
  bool front;
  switch (side) {
    case kWidthFront: front = true; break;
    case kWidthBack: front = false; break;
    // Left and right depend on the facing: a player facing 1 has its front on the right.
    case kWidthLeft: front = p->facing != 1; break;
    case kWidthRight: front = p->facing == 1; break;
    default: return 0;
  }
  int64_t width = kind >= 0 && kind <= 2 ? (front ? FrontWidth(p) : BackWidth(p)) : 0;
  if (kind == 1 || kind == 3) width += front ? p->widthPlayerFront : p->widthPlayerBack;
  if (kind == 2 || kind == 4) width += front ? p->widthEdgeFront : p->widthEdgeBack;
  return UtilClampInt(width);
}

int PlayerAnimExist(PlayerRec* p, int32_t action) {
  UTIL_ASSERT(p && p->anim && p->anim->animSet);
  return AnimPlayerActionFind(p->anim, 0, action) >= 0 ? 1 : 0;
}

int PlayerSelfAnimExist(PlayerRec* p, int32_t action) {
  UTIL_ASSERT(p && p->anim && p->charData);
  AnimSet* playing = p->anim->animSet;
  // The lookup searches the set the animation player holds, so the character's own set is put in
  // for the call and the playing one put back afterwards.
  p->anim->animSet = p->charData->anims;
  const int exists = p->anim->animSet && AnimPlayerActionFind(p->anim, 0, action) >= 0 ? 1 : 0;
  p->anim->animSet = playing;
  return exists;
}

int32_t PlayerLieDeadTime(const PlayerRec* p) { return p->stateNo == kStateLieDead ? p->stateTime : 0; }

TargetEntry* PlayerTargetEntryFind(const SlotArray* targets, const PlayerRec* target) {
  return EachTarget(targets, [&](const TargetEntry* e) { return e->target == target; });
}

// The id is compared with the chain id stored in the target's hit variables, not with anything in
// the entry.
TargetEntry* PlayerTargetFind(const SlotArray* targets, int32_t hitId) {
  return EachTarget(targets, [&](const TargetEntry* e) {
    return e->target && (hitId == -1 || e->target->getHit.chainId == hitId);
  });
}

int32_t PlayerTargetCount(const SlotArray* targets, int32_t hitId) {
  int32_t n = 0;
  EachTarget(targets, [&](const TargetEntry* e) {
    if (e->target && (hitId == -1 || e->target->getHit.chainId == hitId)) ++n;
    return false;
  });
  return n;
}

// ---- Control ----

void PlayerControlTick(PlayerRec* p) {
  if (!p || !gGame) return;
  // One event is taken every tick, before any early return, so presses do not pile up while the
  // player is frozen or control is off.
  int32_t event = CmdBufPop(&p->cmdBuf);
  if (!p->ai.isAi && event >= kCmdBtnA && event <= kCmdBtnZ) ScenesSkip();
  if (p->frozen || (p->isHelper && p->noKeyCtrl)) return;
  if (p->noKeyCtrl) {
    // The held buttons are dropped while control is away; resyncPending makes the first tick with
    // control read the real keys again, so a key held all along is noticed.
    CmdBufClearHeld(&p->cmdBuf);
    p->resyncPending = 1;
    event = 0;
  } else if (p->resyncPending) {
    CmdBufUpdateFromKeys(&p->cmdBuf, p->keyConfig);
    p->resyncPending = 0;
  }
  if (!gGame->controlEnabled) return;

  CommandsRecognize(p, event);

  bool keepCrouch = false;
  Move m = WantedMove(p, event, &keepCrouch);
  m = GuardCheck(p, m);
  // Opposite directions cancel every move, a jump or crouch too.
  if (p->cmdBuf.held[kCmdBtnForward] && p->cmdBuf.held[kCmdBtnBack]) m = Move::kNone;
  if (p->cmdDisabled) {
    m = Move::kNone;
    // Recognition has already run, so the input history stays current while the commands it found
    // are withdrawn.
    CmdActiveClearFlags(&p->cmdActive);
    keepCrouch = false;
  }
  MovePerform(p, m, keepCrouch);
  if (event != 0 && p->moveType == kMoveHit) RecoveryCut(p);
}
