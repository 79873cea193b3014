// The logic tick: one game tick of the match, with the round state machine
// (intro fade, intro, fight, over, win poses), the pose scenes' fades and the
// per-player combo check.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

#include "game/afterimg.h"
#include "game/common.h"
#include "game/explod.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/helper.h"
#include "game/match.h"
#include "game/p-ai.h"
#include "game/p-info.h"
#include "game/p-update.h"
#include "game/pal.h"
#include "game/precache.h"
#include "game/proj-list.h"
#include "game/screen-elem.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/draw-queue.h"
#include "lib/gfx.h"
#include "lib/pal-lib.h"
#include "lib/snd-lib.h"
#include "lib/text-ring.h"
#include "lib/util.h"
#include "lib/vbuf.h"

namespace {

// Advances the match by one game tick. MatchLogicTick marks the players that may act, takes their
// input, then runs either the round state machine or a pose scene before updating players,
// projectiles, collisions and camera. The round machine evaluates the result first and then lets
// the handler of the current phase act on it; a handler that changes the phase passes control to
// the next one within the same tick. The steps share gGame, above all activeMark, which decides
// who moves, and slowAcc, which holds whole ticks back. Their order matters, because assert flags
// set in one tick are read by the round machine of the next before they are cleared.
enum Phase : int32_t { kIntroFade = 0, kIntro = 1, kFight = 2, kOver = 3, kWinPoses = 4 };
enum Result : int32_t { kNoResult = 0, kKo = 1, kDoubleKo = 2, kTimeOver = 3 };
constexpr int32_t kGameTypeTraining = 3;
constexpr int32_t kFrameLoopFight = 4, kFrameLoopWinScreen = 5, kFrameLoopSurvival = 6;
constexpr int32_t kMoveTypeAttack = 1, kMoveTypeHit = 2;
constexpr int32_t kStateTypeStand = 1;
constexpr int32_t kFullBrightness = 256;
// SlowMotion takes 100 off per pass, so the four passes after the KO are held back and the fifth
// runs a tick.
constexpr int32_t kSlowStart = 500;
// Phase 3 ends by then even when some player never becomes ready.
constexpr int32_t kOverLongest = 900;
constexpr int32_t kHitPassAfterWait = 180;
constexpr int32_t kRoundNotOverHold = 19;
constexpr int32_t kDemoFade = 120;
constexpr int32_t kStateWin = 180, kStateLose = 170, kStateDraw = 175;
// This is 3.14159 / 180. A more exact value could change a shake offset after its conversion to an
// integer.
constexpr double kDegree = 0.01745327777777778;
constexpr int32_t kWinsTextMax = 47;

GameState& G() { return *gGame; }
bool Paused() { return G().pausedFlag != 0; }
bool Asserted(GlobalAssertFlag flag) { return G().globalAssert[flag] != 0; }
bool Live(const PlayerRec* p) { return p && p->enabled; }
int32_t LastSlot() { return UtilMin(G().lastSlot, kPlayerSlotMax - 1); }
int32_t FirstSlot() { return UtilMax(G().firstSlot, 0); }

// The bounds and the slot are read again at each step, so a visit may remove players or add them
// in later slots.
template <typename Visit>
void EachEnabled(Visit visit) {
  for (int32_t slot = FirstSlot(); slot <= LastSlot(); ++slot) {
    PlayerRec* p = G().slots[slot];
    if (Live(p)) visit(p);
  }
}

template <typename Visit>
void EachEnabledDown(Visit visit) {
  for (int32_t slot = LastSlot(); slot >= FirstSlot(); --slot) {
    PlayerRec* p = G().slots[slot];
    if (Live(p)) visit(p);
  }
}

// The mark is tested at the moment of the visit, so clearing one during the tick takes effect in
// the walks that follow.
template <typename Visit>
void EachMarked(Visit visit) {
  EachEnabled([&](PlayerRec* p) {
    if (G().activeMark[p->slot]) visit(p);
  });
}

template <typename Visit>
void EachFighter(Visit visit) {
  EachEnabled([&](PlayerRec* p) {
    if (!p->isHelper) visit(p);
  });
}

// Callers rely on the clamp: WinPoses and DemoTick can pass values below 0 or above 256.
void Brightness(int32_t b) {
  const int32_t v = std::clamp(b, 0, kFullBrightness);
  PalGlobalSetMul(v, v, v);
}

void FightSound(const SndRef& snd) {
  if (snd.group >= 0) SndPlay(snd.group, snd.number, 0, G().fight.sounds);
}

// ---- The tick's own steps ----

void MarksSet() {
  GameState& g = G();
  std::fill(std::begin(g.activeMark), std::end(g.activeMark), 0);
  for (int32_t slot = FirstSlot(); slot <= LastSlot(); ++slot) g.activeMark[slot] = Live(g.slots[slot]) ? 1 : 0;
}

void NearestEnemies(int32_t* xBefore) {
  GameState& g = G();
  const int32_t last = UtilMin(g.playerSlotCount, kPlayerSlotMax - 1);
  for (int32_t slot = 1; slot <= last; ++slot) {
    PlayerRec* p = g.slots[slot];
    if (!p) continue;
    // Disabled players get their position stored too, because Dust may compare against it later in
    // the tick.
    xBefore[slot] = UtilFloatToInt(p->pos[0]);
    if (!p->enabled) continue;
    // The old enemy is remembered before it is replaced, which gives AutoTurn someone to face
    // after the fight when no living enemy is found. Helpers are not remembered.
    if (Live(p->nearestEnemy) && !p->nearestEnemy->isHelper) p->lastEnemy = p->nearestEnemy;
    p->nearestEnemy = PlayerNearestEnemyFind(p);
  }
}

int32_t PauseMoveTime(const PlayerRec* p) { return G().pauseOwner == 1 ? p->superMoveTime : p->pauseMoveTime; }

// A player whose mark is cleared here misses the steps that walk marked players, such as updates
// and animations. Input, computer control and PlayerControlTick go by enabled players and still
// reach it.
void PauseMarks() {
  if (G().pauseOwner == -1) return;
  EachEnabled([](PlayerRec* p) {
    if (PauseMoveTime(p) == 0) G().activeMark[p->slot] = 0;
  });
}

// Presses taken while paused are dropped; releases still reach the command
// buffers, so no button stays held after the pause.
void InputDispatch() {
  InputRing& ring = G().matchInputRing;
  if (!ring.items) return;
  // The ring is emptied even in a tick that slow motion holds back, since MatchLogicTick calls
  // this before its early return. Buttons pressed during the KO slowdown therefore still reach the
  // command buffers.
  while (ring.readIndex != ring.writeIndex) {
    const int32_t code = InputRingPop(&ring);
    if (Paused() && !(code & kInputRelease)) continue;
    EachEnabled([code](PlayerRec* p) {
      if (!p->ai.isAi && p->keyConfig) CmdBufPushInput(p->keyConfig, &p->cmdBuf, code);
    });
  }
}

// Three separate walks keep the stages apart: the events of all players are posted before the
// first AiTick, and none are cleared until the last AiTick is done.
void ComputerPlayers() {
  EachEnabled([](PlayerRec* p) { AiEventPostMoveEnd(p); });
  EachEnabled([](PlayerRec* p) { AiTick(p); });
  EachEnabled([](PlayerRec* p) { AiEventClear(p); });
}

// The turn toward the enemy is tried only in the states a player stands,
// crouches, walks or starts a jump in, and at the end of a landing.
bool MayAutoTurn(PlayerRec* p) {
  switch (p->stateNo) {
    case 0: case 11: case 20: case 40: return true;
    // With an action time of 10, turning is allowed from animation time 9 on.
    case 52: return p->anim && p->anim->animSet && p->anim->time >= AnimPlayerActionTime(p->anim) - 1;
    default: return false;
  }
}

void AutoTurn() {
  if (!G().stage.autoTurn || MainInSceneLoop()) return;
  EachMarked([](PlayerRec* p) {
    if (p->isHelper) return;
    PlayerRec* target = Live(p->nearestEnemy) ? p->nearestEnemy : nullptr;
    // After the fight phase a player without a live nearest enemy turns toward the last one
    // remembered by NearestEnemies.
    if (!target && G().roundPhase > kFight && Live(p->lastEnemy)) target = p->lastEnemy;
    if (target && MayAutoTurn(p)) PlayerAutoTurn(p, target);
  });
}

// Attackers go first. The later walks pass over players whose lastUpdateTick already equals
// gameTick, so they depend on PlayerUpdate recording it. Whenever a walk leaves updatePending set,
// another follows to reach players still waiting, such as ones that appeared during the updates.
void Updates() {
  GameState& g = G();
  g.updatePending = 0;
  EachMarked([](PlayerRec* p) {
    if (p->moveType == kMoveTypeAttack) PlayerUpdate(p);
  });
  const auto rest = [&g] {
    EachMarked([&g](PlayerRec* p) {
      if (p->lastUpdateTick != g.gameTick) PlayerUpdate(p);
    });
  };
  rest();
  while (g.updatePending) {
    g.updatePending = 0;
    rest();
  }
}

void EnvShake() {
  GameState& g = G();
  if (g.shakeTime <= 0 || Paused() || g.slowAcc != 0) return;
  // The angle is in degrees. With frequency 60, phase 0 and amplitude -4, tick 0 gives 0 and tick
  // 1 gives about -3.46 before the conversion.
  const double wave = std::sin((double{g.shakeFrequency} * g.shakeTick + g.shakePhase) * kDegree);
  g.shakeY = UtilFloatToInt(wave * g.shakeAmplitude);
  ++g.shakeTick;
  // The last tick discards the offset just computed, so the shake ends with the view back in
  // place.
  if (g.shakeTick == g.shakeTime) g.shakeTime = g.shakeY = g.shakeX = 0;
}

void Animations() {
  EachMarked([](PlayerRec* p) {
    if (p->hitPause <= 0 && p->anim && p->anim->animSet) AnimPlayerTick(p->anim);
  });
}

void Projectiles() {
  EachEnabledDown([](PlayerRec* p) {
    if (G().activeMark[p->slot]) ProjListTick(p->projList);
  });
  // Screen positions are set for held players as well, whose projectiles did not tick above.
  EachEnabledDown([](PlayerRec* p) { ProjListSetScreenPos(p->projList); });
}

// A trail that reports itself finished is detached from its owner.
void AfterImages() {
  EachEnabledDown([](PlayerRec* p) {
    if (!G().activeMark[p->slot]) return;
    PlayerAfterImageRecord(p);
    ProjListAfterImagesRecord(p->projList);
  });
}

void Dust(const int32_t* xBefore) {
  if (G().pauseOwner != -1) return;
  EachEnabledDown([xBefore](PlayerRec* p) {
    // Positions are compared as whole numbers, so movement within the same integer raises no dust.
    if (UtilFloatToInt(p->pos[0]) != xBefore[p->slot]) PlayerDustAdd(p);
  });
}

void Observe() {
  EachEnabledDown([](PlayerRec* p) {
    if (!p->frozen) AiObserveTick(p, G().activeMark[p->slot]);
  });
}

// ---- Round state machine ----

struct SideLook {
  // 0 means some counted member is alive, 1 that all counted members are down.
  int32_t down = -1;  // -1 no member looked at
  int64_t scoreSum = 0;
  int32_t looked = 0;
  int32_t Score() const { return looked > 0 ? static_cast<int32_t>(scoreSum / looked) : 0; }
};

// Sums up one side for ResultFind. Empty slots, disabled players and helpers do not count, so a
// side can end with down still at -1.
SideLook SideExamine(int32_t s) {
  const GameState& g = G();
  const TeamEntry& entry = g.currentEntry[s];
  UTIL_ASSERT(entry.memberCount >= 1);
  const int32_t n = UtilMin(entry.memberCount, kEntryMemberMax);
  SideLook look;
  for (int32_t j = 0; j < n; ++j) {
    // A simul side that fights on after its first member's KO: the members
    // the roster filled in after a member of its own are not counted.
    const bool skipped = entry.mode == 1 && !g.options.TeamLoseOnKO && j > 0 && entry.members[j].cpu != 0 &&
                         entry.members[j - 1].cpu == 0;
    if (skipped) continue;
    const int32_t slot = entry.members[j].playerNo;
    const PlayerRec* p = slot >= 1 && slot < kPlayerSlotMax ? g.slots[slot] : nullptr;
    if (!Live(p) || p->isHelper) continue;
    if (look.down == -1) look.down = 1;
    if (p->alive) look.down = 0;
    // Life is scored in thousandths of the maximum, so sides with different maximums compare
    // fairly. The extra point for being alive sets life 1 of 2000, which rounds to 0, above a dead
    // member.
    const int64_t score = p->lifeMax > 0 ? int64_t{p->life} * 1000 / p->lifeMax : 0;
    look.scoreSum += score + (p->alive ? 1 : 0);
    ++look.looked;
  }
  return look;
}

// Runs anew each tick, so a KO can still become a double KO while the round is ending.
void ResultFind() {
  GameState& g = G();
  const SideLook one = SideExamine(0), two = SideExamine(1);
  g.roundResult = kNoResult;
  g.roundWinner = 0;
  if (one.down == 1 || two.down == 1) {
    // A side with no counted member gives no result at all, instead of a win for the other side.
    if (one.down != -1 && two.down != -1) {
      g.roundResult = one.down && two.down ? kDoubleKo : kKo;
      g.roundWinner = one.down && two.down ? 0 : one.down ? 2 : 1;
    }
  } else if (g.roundTimer == 0) {
    g.roundResult = kTimeOver;
    const int32_t a = one.Score(), b = two.Score();
    g.roundWinner = a > b ? 1 : a < b ? 2 : 0;
    // Only until the round is counted: afterwards the win count has moved
    // on and the icon would land in the next round's place.
    if (!g.roundCounted) {
      // A drawn time over passes both tests and gives each side an icon.
      if (g.roundWinner != 2) RoundWinIconSet(1, 0, kIconTimeOver);
      if (g.roundWinner != 1) RoundWinIconSet(2, 0, kIconTimeOver);
    }
  }
  // Only the result is cleared; roundWinner keeps what was found above.
  if (g.noKoMode) g.roundResult = kNoResult;
}

void ProjectilesAndHelpersRemove() {
  EachEnabled([](PlayerRec* p) {
    if (!p->isHelper && p->projList) ProjListClear(p->projList);
  });
  for (int32_t slot = LastSlot(); slot >= FirstSlot(); --slot) {
    PlayerRec* p = G().slots[slot];
    if (Live(p) && p->isHelper && p->helperType == 1) HelperRemove(p);
  }
}

void PhaseChange(int32_t phase) {
  GameState& g = G();
  g.roundPhase = phase;
  g.phaseTimer = 0;
  // This undoes the switch-off by IntroFade. A new phase that wants no hits clears the flag again
  // in its own handler, which runs in the same tick.
  g.hitPassEnabled = 1;
}

// A skip request: honoured once the curtain has closed (it is off again);
// the players reappear at their start positions while the curtain opens.
void IntroSkip() {
  GameState& g = G();
  // A request made after the intro is dropped, so it cannot take effect in a later round.
  if (g.roundPhase != kIntroFade && g.roundPhase != kIntro) g.skipRequest = 0;
  if (!g.skipRequest || g.curtainOn) return;
  g.skipRequest = 0;
  g.roundPhase = kFight;
  // Fight still runs in this tick with -1, then RoundMachine raises the timer to 0. Fight screen
  // times of 0 are thus met in the next tick.
  g.phaseTimer = -1;
  PlayersToStart();
  Brightness(kFullBrightness);
  g.curtainOn = 1;
  g.curtainSize = CurtainHalfHeight();
  // The speed was positive while the curtain closed; negated, it shrinks the size from half height
  // until Curtain switches it off below 0.
  g.curtainSpeed = -g.curtainSpeed;
  EachFighter([](PlayerRec* p) { PlayerStateSet(p, 0); });
  for (PlayerRec* p : g.slots) {
    if (p) p->frozen = 0;
  }
  ProjectilesAndHelpersRemove();
  ExplodPoolClear(g.explods);
  ExplodPoolClear(g.sysExplods);
}

// Each handler returns true when it changed the phase: the new phase's
// handler then runs in the same tick.
bool IntroFade() {
  GameState& g = G();
  g.hitPassEnabled = 0;
  // The screen stays black up to timer 2, then gains 16 per tick: timer 10 gives 128 and timer 18
  // the full 256.
  const int32_t t = g.phaseTimer - 2;
  Brightness(t < 0 ? 0 : t < 16 ? 16 * t : kFullBrightness);
  if (g.phaseTimer < g.fight.startWaitTime) return false;
  Brightness(kFullBrightness);
  PhaseChange(kIntro);
  return true;
}

bool Intro() {
  GameState& g = G();
  const FightScreenDef& f = g.fight;
  if (g.roundNo == 1) EachFighter([](PlayerRec* p) { p->frozen = 0; });
  // While the flag is asserted the intro timer cannot get past 1, so the intro lasts as long as
  // the assertion.
  if (Asserted(kGlobalAssertIntro)) g.introTimer = 0;
  // The sounds are indexed by round number minus one; rounds from 10 on have none.
  if (g.introTimer == f.roundSndTime + 1 && g.roundNo >= 1 && g.roundNo < 10 && !g.demoMode) {
    FightSound(f.roundSnd[g.roundNo - 1]);
  }
  if (g.introTimer < f.introTime) {
    ++g.introTimer;
    return false;
  }
  PhaseChange(kFight);
  PlayersToStart();
  return true;
}

bool Fight() {
  GameState& g = G();
  const FightScreenDef& f = g.fight;
  // The clock stands still during a pause, before control is given, and in every tick where the
  // accumulator is not exactly 0, even a negative one.
  const bool timerRuns = g.pauseOwner == -1 && g.slowAcc == 0 && g.phaseTimer >= f.ctrlTime && g.roundTimer > 0 &&
                         !Asserted(kGlobalAssertTimerFreeze);
  if (timerRuns) {
    --g.roundTimer;
    // At ctrlTime itself the phase must not end yet, or the block below would never give control.
    // ResultFind has already run in this tick, so a time over can show in roundResult only from
    // the next tick.
    if (g.roundTimer == 0 && g.phaseTimer > f.ctrlTime) {
      PhaseChange(kOver);
      return true;
    }
  }
  if (g.phaseTimer == f.fightSndTime && !g.demoMode) FightSound(f.fightSnd);
  if (g.phaseTimer == f.ctrlTime) {
    EachFighter([](PlayerRec* p) {
      p->ctrl = 1;
      if (p->stateNo != 0) PlayerStateSet(p, 0);
    });
  }
  // The flag holds back any result found here, but a clock that runs out above ends the phase
  // regardless.
  if (g.roundResult != kNoResult && !Asserted(kGlobalAssertNoKo) && g.phaseTimer > f.ctrlTime) {
    PhaseChange(kOver);
    if (g.roundResult != kTimeOver && !Asserted(kGlobalAssertNoKoSlow)) {
      g.slowTime = f.slowTime;
      g.slowStep = g.slowAcc = kSlowStart;
    }
    return true;
  }
  ++g.fightTicks;
  return false;
}

void ResultSound() {
  const FightScreenDef& f = G().fight;
  switch (G().roundResult) {
    case kTimeOver: FightSound(f.toSnd); break;
    case kDoubleKo: FightSound(f.dkoSnd); break;
    case kKo: FightSound(f.koSnd); break;
    default: break;
  }
}

// Eases the KO slowdown off. With slowTime 60 the step becomes 200 at t 5, 100 at 30, 50 at 42 and
// 25 at 54; the logic then runs in 1 of 3, 1 of 2, 2 of 3 and 4 of 5 passes. If g.slowTime is 0,
// RoundMachine zeroes the step again in the same tick.
void SlowSteps(int32_t t) {
  GameState& g = G();
  const int32_t slow = g.fight.slowTime;
  int32_t step = 0;
  if (t == 5 && 5 < slow * 5 / 10) step = 200;
  if (t == slow * 5 / 10) step = 100;
  if (t == slow * 7 / 10) step = 50;
  if (t == slow * 9 / 10) step = 25;
  if (step != 0) g.slowStep = g.slowAcc = step;
}

// The characters of the next match or entry, loaded ahead while the round
// ends.
void PrecacheNext() {
  GameState& g = G();
  if (!g.precacheEnabled) return;
  const int32_t human = g.humanSide == 1 || g.humanSide == 2 ? g.humanSide : 0;
  for (int32_t k = 1; k <= 2; ++k) {
    // The winner of the round is passed over; after a draw both sides are looked at.
    if (k == g.roundWinner) continue;
    const TeamRecord& team = g.team[k - 1];
    // A side with an entry left loads that one. Otherwise the choice depends on the human side
    // having won the match.
    const int32_t next = team.currentEntryIndex + 1;
    if (next < team.entryCount && next < kTeamEntryMax) {
      if (g.clipboard) TextRingPrint(g.clipboard, "start pre-caching team %i next %i\n", k, next);
      PrecacheAddGroup(&team.entries[next]);
    } else if (human != 0 && k == 3 - human && MatchWinningTeam() == human) {
      PrecacheAddArcadeAfterNext();
    } else if (human != 0 && k == human && MatchWinningTeam() == k) {
      PrecacheAddGroup(&team.entries[0]);
    }
  }
  PrecacheStart();
}

// A player is ready when standing idle with control, or when lying dead.
bool Ready(const PlayerRec* p) {
  return (p->ctrl && p->stateType == kStateTypeStand && p->moveType == 0) || PlayerLieDeadTime(p) > 0;
}

bool Over() {
  GameState& g = G();
  const FightScreenDef& f = g.fight;
  const int32_t t = g.phaseTimer;
  // WinPoses adds its own timer to this value, so a result sound due after this phase still plays
  // on time.
  g.overTimeSaved = t;
  if (t == f.koSndTime) ResultSound();
  if (g.roundResult != kTimeOver) SlowSteps(t);
  // When the clock ran out, commands are disabled at once instead of after overWaitTime.
  if (t == f.overWaitTime || (t == 0 && g.roundTimer == 0)) EachEnabled([](PlayerRec* p) { p->cmdDisabled = 1; });
  if (t == f.overHitTime) PrecacheNext();
  if (t >= f.overWaitTime + kHitPassAfterWait) g.hitPassEnabled = 0;
  bool allReady = true;
  EachFighter([&allReady](PlayerRec* p) { allReady = allReady && Ready(p); });
  // Waiting for the players stops at 900 ticks, but overWaitTime is kept even if it is longer.
  if ((t < kOverLongest && !allReady) || t < f.overWaitTime) return false;
  EachFighter([](PlayerRec* p) { p->ctrl = 0; });
  PhaseChange(kWinPoses);
  // RoundMachine sees the 0 later in this tick and ends any slow motion still running.
  g.slowTime = 0;
  return true;
}

void PosesGive() {
  GameState& g = G();
  const int32_t w = g.roundWinner;
  EachFighter([w](PlayerRec* p) {
    if (w != 0 && p->teamSide == w) {
      p->cmdDisabled = 0;
      // Defeated members of the winning team get their commands back but no pose.
      if (p->alive) PlayerStateSet(p, kStateWin);
    } else if (p->alive) {
      PlayerStateSet(p, w != 0 ? kStateLose : kStateDraw);
    }
  });
}

// The round's result into the wins (or draws), once; a winning team that
// fights on recovers some life.
void RoundCount() {
  GameState& g = G();
  if (g.roundCounted) return;
  g.roundCounted = 1;
  const int32_t w = g.roundWinner;
  if (w == 1 || w == 2) {
    ++g.roundsWon[w];
    // Recovery is given only if the win just added did not decide the match.
    if (MatchWinningTeam() != 0) return;
    const int32_t r = RoundRecoveryGet(w - 1);
    const TeamEntry& entry = g.currentEntry[w - 1];
    for (int32_t j = 0; j < UtilMin(entry.memberCount, kEntryMemberMax); ++j) {
      const int32_t slot = entry.members[j].playerNo;
      PlayerRec* p = slot >= 1 && slot <= 4 ? g.slots[slot] : nullptr;
      if (!p) continue;
      // The recovery is in thousandths of maximum life: 250 with life 300 of 1000 gives 550.
      PlayerLifeSet(p, UtilClampInt(int64_t{p->life} + int64_t{r} * p->lifeMax / 1000));
    }
    return;
  }
  ++g.drawGames;
  for (int32_t s = 1; s <= 2; ++s) {
    // Once the draws exceed a team's limit, each further draw counts as a win for it. With a limit
    // of 1 the second draw is the first to count, and both teams can gain from the same draw.
    if (g.team[s - 1].maxDrawGames < g.drawGames) ++g.roundsWon[s];
  }
}

// The next round set up behind a black screen.
void RoundAdvance() {
  GameState& g = G();
  MatchLogRound();
  EachFighter([](PlayerRec* p) { ++p->roundsExisted; });
  // Loading started by PrecacheNext must have finished before RoundNext sets up the round.
  PrecacheWait();
  SprArchive* target = g.disp.target ? g.disp.target : g.disp.picture320;
  if (target && VBufSelect(target, 0)) VBufClear(0);
  g.disp.skipThisFrame = 0;
  DispPresent(&g.disp);
  DispPresent(&g.disp);
  RoundNext();
}

// Never changes the phase; *ended when the round ended (the tick then ends
// at once).
bool WinPoses(bool* ended) {
  GameState& g = G();
  const FightScreenDef& f = g.fight;
  const int32_t t = g.phaseTimer;
  g.hitPassEnabled = 0;
  // If Over ended at 80 and koSndTime is 100, the sound plays at timer 20. Timer 0 is left out
  // because Over has already tested that moment.
  if (t >= 1 && g.overTimeSaved + t == f.koSndTime) ResultSound();
  if (t == f.overWinTime) {
    PosesGive();
    RoundCount();
  }
  // Each asserted tick moves the end to 19 ticks ahead, which keeps d above the fade range. Once
  // the flag is gone, d counts down and the fade starts at 15.
  if (Asserted(kGlobalAssertRoundNotOver) && !g.roundEndSkipped) g.roundEndTime = t + kRoundNotOverHold;
  const int32_t d = g.roundEndTime - t;
  if (d < 16) {
    // The sound fades only when the match is decided: the volumes drop by 2 at d 15 and by 32 at d
    // 0.
    if (MatchWinningTeam() != 0) SndMasterVolumeSet(g.masterWavVolume + 2 * d - 32, g.midiVolume + 2 * d - 32);
    Brightness(16 * d);
  }
  if (t < g.roundEndTime) return false;
  // A round whose win poses end before over.wintime is counted now.
  RoundCount();
  // The winner is looked up after RoundCount, so the round that just ended is included.
  const int32_t winner = MatchWinningTeam();
  if (winner != 0) {
    g.matchOver = 1;
    g.matchWinner = winner;
  } else {
    RoundAdvance();
  }
  *ended = true;
  return false;
}

bool PhaseRun(bool* ended) {
  switch (G().roundPhase) {
    case kIntroFade: return IntroFade();
    case kIntro: return Intro();
    case kFight: return Fight();
    case kOver: return Over();
    case kWinPoses: return WinPoses(ended);
    default: return false;
  }
}

// Demo matches fade out and end after [Demo Mode] fight.endtime; 1 when
// the match was ended here.
bool DemoTick() {
  GameState& g = G();
  if (!g.demoMode) return false;
  bool quit = false;
  if (g.roundPhase == kFight) {
    const int32_t left = g.demoFightEndTime - g.demoTimer;
    // With 60 ticks left the brightness is 128.
    if (left <= kDemoFade) Brightness(left * kFullBrightness / kDemoFade);
    if (g.demoTimer >= g.demoFightEndTime) {
      g.quitMatch = 1;
      quit = true;
      if (g.demoCount >= g.demoIntroWaitCycles) {
        g.demoCount = 0;
        g.introPlayed = 0;
      } else {
        ++g.demoCount;
      }
    }
  }
  // The timer runs in all phases but is checked only in the fight, so a long intro shortens the
  // fight shown.
  ++g.demoTimer;
  return quit;
}

// 1 when the round ended or a demo match was ended in this tick.
int RoundMachine() {
  GameState& g = G();
  ResultFind();
  IntroSkip();
  // The flag is set again every tick, so a handler that wants no hits has to clear it each time it
  // runs.
  g.hitPassEnabled = 1;
  bool ended = false;
  // Each phase change runs the next handler; there are only five phases.
  for (int guard = 0; guard < 8 && PhaseRun(&ended); ++guard) {
  }
  // RoundAdvance may already have set up the next round, so the timers must not be touched after
  // it.
  if (ended) return 1;
  if (g.slowTime > 0) --g.slowTime;
  if (g.slowTime == 0 && g.slowStep != 0) g.slowStep = g.slowAcc = 0;
  // A phase entered in this tick has already run its handler with timer 0 and sees 1 next.
  ++g.phaseTimer;
  return DemoTick() ? 1 : 0;
}

// ---- Pose scenes ----

struct SceneTimes {
  int32_t fadeIn, show, fadeOut;
};

SceneTimes SceneTimesGet() {
  const GameState& g = G();
  const bool win = g.frameLoopMode == kFrameLoopWinScreen;
  const SceneTimes t = win ? SceneTimes{g.winFadeInTime, g.winPoseTime, g.winFadeOutTime}
                           : SceneTimes{g.survivalFadeInTime, g.survivalShowTime, g.survivalFadeOutTime};
  // A negative time would never be reached.
  return {UtilMax(0, t.fadeIn), UtilMax(0, t.show), UtilMax(0, t.fadeOut)};
}

void SceneFade() {
  GameState& g = G();
  const SceneTimes t = SceneTimesGet();
  // Three steps are enough to pass through all fade phases at once, so phases of length 0 take no
  // tick of their own.
  for (int step = 0; step < 3; ++step) {
    const int32_t timer = g.sceneFadeTimer;
    switch (g.sceneFadePhase) {
      case 0:
        // The comparison also guards the division, as a fadeIn of 0 never gets past it. Timer 8 of
        // 32 gives 64.
        if (timer < t.fadeIn) return Brightness(timer * kFullBrightness / t.fadeIn);
        Brightness(kFullBrightness);
        g.sceneFadePhase = 1;
        g.sceneFadeTimer = 0;
        break;
      case 1:
        if (timer < t.show) return;
        g.sceneFadePhase = 2;
        g.sceneFadeTimer = 0;
        break;
      default:
        if (timer < t.fadeOut) return Brightness(kFullBrightness - timer * kFullBrightness / t.fadeOut);
        Brightness(0);
        g.quitMatch = 1;
        return;
    }
  }
}

}  // namespace

// The survival results' text with the rounds won: "%i" and "%d" give the
// count, "%%" a percent sign, everything else is copied as it is; at most
// 47 characters.
void WinsTextFormat(const char* text, int32_t wins, char* out, size_t outSize) {
  if (outSize == 0) return;
  // The longest int32_t value has 11 characters, so the number and its terminator fit.
  char number[16];
  *std::to_chars(number, number + sizeof number - 1, wins).ptr = '\0';
  const size_t limit = std::min(outSize - 1, static_cast<size_t>(kWinsTextMax));
  size_t n = 0;
  const auto put = [&](char c) {
    if (n < limit) out[n++] = c;
  };
  for (const char* s = text; *s; ++s) {
    // Reading s[1] is valid at the end of the text, where it is the terminator; a lone percent
    // sign there is copied.
    if (s[0] == '%' && (s[1] == 'i' || s[1] == 'd')) {
      for (const char* d = number; *d; ++d) put(*d);
      ++s;
    } else if (s[0] == '%' && s[1] == '%') {
      put('%');
      ++s;
    } else {
      put(*s);
    }
  }
  out[n] = '\0';
}

namespace {

void PoseScene() {
  GameState& g = G();
  SceneFade();
  const uint32_t system = kPalGroupStage | kPalGroupFight | kPalGroupFightFx | kPalGroupFightFont;
  // PauseDarken resets the groups earlier in the pass, so this factor does not build up from tick
  // to tick.
  PalGroupMul(g.palGroupList, PalSystemGroups(system), 128, 128, 128);
  // Works on a copy so that the formatted count does not overwrite the pattern in winsText.
  ScreenElemDef text = g.frameLoopMode == kFrameLoopWinScreen ? g.winText : g.winsText;
  if (g.frameLoopMode != kFrameLoopWinScreen) {
    const int32_t side = g.survivalSide == 1 || g.survivalSide == 2 ? g.survivalSide : 0;
    WinsTextFormat(g.winsText.text, side ? g.roundsWon[side] : 0, text.text, sizeof text.text);
  }
  // A refreshed one-frame text keeps the remove time it started with and
  // would be gone every other frame: it starts anew each tick.
  if (text.displayTime == 1 && text.serial != -1) ExplodRemoveById(g.sysExplods, text.ownerId, text.serial);
  ScreenElemSpawnSystem(&text, 0, 0);
  ++g.sceneFadeTimer;
}

}  // namespace

// Decides whether the player's combo goes on. Used target entries are checked in slot order and
// stale ones removed, until one is still being hit; that one keeps the side's combo alive and ends
// the search. If none is left, moveHitCount restarts at 0.
void PlayerComboCheck(PlayerRec* p) {
  if (!p) return;
  SlotArray* targets = p->targets;
  const bool reversal = p->hitDef.active && p->hitDef.reversalAttr != 0;
  if (targets) {
    for (int32_t slot = 0; slot < targets->capacity; ++slot) {
      if (!targets->slots[slot].used) continue;
      const PlayerRec* t = TargetEntryLive(static_cast<const TargetEntry*>(ArrayAt(targets, slot)));
      const bool beingHit = t && t->moveType == kMoveTypeHit && PlayerLieDeadTime(t) == 0;
      // An active reversal keeps the first used entry even if that target is not being hit.
      if (beingHit || reversal) {
        if (p->teamSide == 1 || p->teamSide == 2) G().combo[p->teamSide].alive = 1;
        return;
      }
      ArrayRemove(targets, slot);
    }
  }
  p->moveHitCount = 0;
}

int MatchLogicTick() {
  GameState& g = G();
  g.noKoMode = g.gameType == kGameTypeTraining || g.demoMode ? 1 : 0;
  MarksSet();
  int32_t xBefore[kPlayerSlotMax] = {};
  NearestEnemies(xBefore);
  PauseMarks();
  InputDispatch();
  // Marks, enemies and input are handled even in held ticks. The assert flags are not cleared on
  // this path and stay as they were.
  if (Paused() || g.slowAcc > 0) return 0;
  ComputerPlayers();
  if (g.frameLoopMode == kFrameLoopFight) {
    // The round or the demo match is over, so the remaining steps must not run on players that may
    // already belong to the next round.
    if (RoundMachine()) return 1;
  } else if (g.frameLoopMode == kFrameLoopWinScreen || g.frameLoopMode == kFrameLoopSurvival) {
    PoseScene();
  }
  // This comes after the round machine because Intro and IntroSkip release frozen players, who can
  // then move in the same tick.
  EachEnabled([](PlayerRec* p) {
    if (p->frozen) G().activeMark[p->slot] = 0;
  });
  AutoTurn();
  EachEnabled([](PlayerRec* p) { PlayerControlTick(p); });
  // The round machine and StageMusic have read the flags by now. Clearing them just before Updates
  // makes an assertion last one tick unless it is renewed.
  std::fill(std::begin(g.globalAssert), std::end(g.globalAssert), uint8_t{0});
  // Players held by a pause keep their own flags until they act again.
  EachMarked([](PlayerRec* p) { std::fill(std::begin(p->assertFlags), std::end(p->assertFlags), uint8_t{0}); });
  Updates();
  // Bindings follow once all updates are done, so they use positions from this tick.
  EachMarked([](PlayerRec* p) { PlayerUpdateBindTo(p); });
  EnvShake();
  Animations();
  Projectiles();
  AfterImages();
  if (g.hitPassEnabled) PlayerCollideAll();
  Dust(xBefore);
  Observe();
  CameraUpdate();
  AnimListTick(g.animList);
  // Runs after the collision pass, so a target hit in this tick already counts as being hit.
  EachEnabled([](PlayerRec* p) { PlayerComboCheck(p); });
  ExplodPoolUpdate(g.explods);
  return 0;
}
