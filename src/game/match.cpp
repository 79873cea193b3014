#include "game/match.h"

#include <algorithm>

#include "game/afterimg.h"
#include "game/char-consts.h"
#include "game/charsel.h"
#include "game/cmd-buf.h"
#include "game/common.h"
#include "game/explod.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/stage.h"
#include "lib/bg.h"
#include "lib/bgm.h"
#include "lib/draw-queue.h"
#include "lib/font.h"
#include "lib/gfx.h"
#include "lib/kbll-lib.h"
#include "lib/pal-lib.h"
#include "lib/snd-lib.h"
#include "lib/timer.h"
#include "lib/util.h"
#include "lib/vbuf.h"

namespace {

constexpr int32_t kTurnsRecoverBase = 125;
constexpr float kTurnsRecoverBonus = 275.0f;
constexpr float kTurnsRecoverWeight = 0.6f;
constexpr float kSurvivalLifeStep = 0.1f;
// A survival side never wins the match by rounds.
constexpr int32_t kSurvivalRoundsToWin = 999999;
// Stage x 0 is the middle of the 320-pixel screen.
constexpr float kScreenCentreX = 160.0f;
constexpr int32_t kRoundStartState = 5900;
constexpr int32_t kPhaseOver = 3;
constexpr int32_t kGameTypeTraining = 3;

bool SurvivalSet(const GameState& g) { return g.survivalSide == 1 || g.survivalSide == 2; }
bool HumanSideSet(const GameState& g) { return g.humanSide == 1 || g.humanSide == 2; }

// The player of member j of the side's entry now fighting; a member that
// names no player is an internal consistency failure.
PlayerRec* MemberPlayer(int32_t side, int32_t j) {
  const TeamMember& m = gGame->currentEntry[side].members[j];
  UTIL_ASSERT(m.playerNo >= 1 && m.playerNo <= 4 && gGame->slots[m.playerNo]);
  return gGame->slots[m.playerNo];
}

int32_t MembersNow(int32_t side) { return UtilMax(0, UtilMin(gGame->currentEntry[side].memberCount, kEntryMemberMax)); }

void LifeFill(PlayerRec* p, int32_t life) { p->life = p->lifeShown = p->lifeRed = life; }

void PowerFill(PlayerRec* p, int32_t power) {
  p->power = p->powerShown = power;
  p->powerShownPrev = power / 1000;  // the level the power bar last saw
}

// Maximum life from the Life option, the life constant and the team's life
// scale; at least 1, so life ratios and the life bars never divide by 0.
int32_t TeamLifeMax(const PlayerRec* p, const TeamRecord& team) {
  const double option = gGame->options.Life;
  const double life = option * p->consts.v[kCnstDataLife].i * team.lifeScale * 0.01 + 0.5;
  return UtilMax(1, UtilFloatToInt(life));
}

void TeamDefaults(TeamRecord* team) {
  team->lifeScale = 1.0f;
  team->recoverBase = 0;
  team->recoverBonus = team->recoverWeight = 0.0f;
  team->lifeResetEachRound = 1;
  team->roundsToWin = gGame->fight.matchWins;
  team->maxDrawGames = gGame->fight.matchMaxDrawGames;
}

void TurnsRules(TeamRecord* team, const TeamRecord& other) {
  team->recoverBase = kTurnsRecoverBase;
  team->recoverBonus = kTurnsRecoverBonus;
  team->recoverWeight = kTurnsRecoverWeight;
  team->lifeResetEachRound = 0;
  team->maxDrawGames = 0;
  if (other.entryCount >= 2) team->roundsToWin = other.entryCount;
}

// The side with more members per round to win fights with proportionally
// less life.
void TeamBalance(TeamRecord* one, TeamRecord* two) {
  const auto rate = [](const TeamRecord& t) {
    return static_cast<float>(t.entries[0].memberCount) / static_cast<float>(UtilMax(1, t.roundsToWin));
  };
  const float x = rate(*one) / rate(*two);
  if (x >= 1.0f) {
    one->lifeScale = 1.0f / x;
  } else {
    two->lifeScale = x;
  }
}

void SurvivalRules(TeamRecord* s, TeamRecord* other) {
  s->roundsToWin = kSurvivalRoundsToWin;
  if (s->entryCount < 2) {
    other->roundsToWin = 1;
    return;
  }
  const int32_t n = s->entryCount;
  s->lifeScale = 1.0f - static_cast<float>(n - 1) * kSurvivalLifeStep;
  s->recoverBase = s->recoverBase / n;
  s->recoverBonus = s->recoverBonus / (static_cast<float>(n) - 0.5f);
}

void TeamRulesSet() {
  GameState& g = *gGame;
  TeamRecord& one = g.team[0];
  TeamRecord& two = g.team[1];
  TeamDefaults(&one);
  TeamDefaults(&two);
  if (one.entryCount >= 2 || two.entryCount >= 2) {
    TurnsRules(&one, two);
    TurnsRules(&two, one);
  }
  TeamBalance(&one, &two);
  if (SurvivalSet(g)) SurvivalRules(&g.team[g.survivalSide - 1], &g.team[2 - g.survivalSide]);
  if (g.quickVs) one.lifeScale = two.lifeScale = 1.0f;
}

int32_t LastSlot() { return UtilMin(gGame->playerSlotCount, kPlayerSlotMax - 1); }

void RoundStateReset() {
  GameState& g = *gGame;
  g.roundPhase = g.phaseTimer = g.introTimer = 0;
  g.overTimeSaved = g.fightTicks = 0;
  g.roundResult = g.roundWinner = g.roundCounted = 0;
  g.roundEndSkipped = g.skipRequest = 0;
  g.slowStep = g.slowAcc = g.slowTime = 0;
  g.roundEndTime = g.fight.overTime;
  const bool unlimited = g.gameType == kGameTypeTraining || g.demoMode || SurvivalSet(g);
  const int64_t ticks = int64_t{g.options.Time + 1} * g.fight.framesPerCount - 1;
  g.roundTimer = unlimited ? -1 : UtilClampInt(ticks);
}

// A top-level player back to its start-of-round state in state 5900, with
// its AI flag and level, its power and, when its team carries life over,
// its life.
void FighterReset(PlayerRec* p) {
  const GameState& g = *gGame;
  const int32_t isAi = p->ai.isAi, level = p->ai.level, life = p->life, power = p->power;
  PlayerReset(p);
  PlayerStateSet(p, kRoundStartState);
  if (p->keyConfig) CmdBufUpdateFromKeys(&p->cmdBuf, p->keyConfig);
  p->ai.isAi = isAi;
  p->ai.level = level;
  PowerFill(p, g.demoMode ? p->powerMax : power);
  const bool carried = (p->sideIndex == 0 || p->sideIndex == 1) && !g.team[p->sideIndex].lifeResetEachRound;
  LifeFill(p, carried ? life : p->life);
}

void PlayersReset() {
  for (int32_t slot = 1; slot <= LastSlot(); ++slot) {
    PlayerRec* p = gGame->slots[slot];
    if (!p) continue;
    if (!p->isHelper) {
      FighterReset(p);
    } else if (p->enabled) {
      PlayerEnableSet(slot, 0);
    }
  }
}

// A team that starts every round at full life fills the bar to the new
// maximum: the player reset's maximum has no life scale and no rounding, so
// lowering alone could leave it a point short, or at 0 with a life
// constant of 0.
void TeamLifeMaxSet() {
  for (int32_t s = 0; s < 2; ++s) {
    const TeamRecord& team = gGame->team[s];
    for (int32_t j = 0; j < MembersNow(s); ++j) {
      PlayerRec* p = MemberPlayer(s, j);
      p->lifeMax = TeamLifeMax(p, team);
      if (p->life > p->lifeMax || team.lifeResetEachRound) LifeFill(p, p->lifeMax);
    }
  }
}

void LifeRatiosSet() {
  for (int32_t s = 0; s < 2; ++s) {
    const int32_t n = MembersNow(s);
    float sum = 0.0f;
    for (int32_t j = 0; j < n; ++j) {
      UTIL_ASSERT(gGame->currentEntry[s].members[j].playerNo == s + 1 + 2 * j);
      const PlayerRec* p = MemberPlayer(s, j);
      sum += static_cast<float>(p->life) / static_cast<float>(p->lifeMax);
    }
    gGame->team[s].lifeRatio = n > 0 ? sum / static_cast<float>(n) : 0.0f;
  }
}

// The command line's AI level (which makes the player computer-controlled),
// life and power for players 1-4.
void CommandLineOverrides() {
  const GameState& g = *gGame;
  for (int32_t i = 0; i < 4; ++i) {
    PlayerRec* p = g.slots[i + 1];
    if (!p) continue;
    if (g.cmdAi[i] != -1) {
      p->ai.level = g.cmdAi[i];
      p->ai.isAi = 1;
    }
    if (g.cmdLife[i] != -1) {
      p->lifeMax = UtilMax(1, g.cmdLife[i]);
      LifeFill(p, UtilMax(0, UtilMin(g.cmdLife[i], p->lifeMax)));
    }
    if (g.cmdPower[i] != -1) PowerFill(p, UtilMax(0, UtilMin(g.cmdPower[i], p->powerMax)));
  }
}

void RoundEffectsReset() {
  GameState& g = *gGame;
  CameraSet(static_cast<float>(g.stage.camStartX), static_cast<float>(g.stage.camStartY));
  AnimListClear(g.animList);
  ExplodPoolClear(g.explods);
  ExplodPoolClear(g.sysExplods);
  GameSpawnRefusalsReset();
  // The round starts dark and fades in.
  PalGlobalSetAdd(0, 0, 0);
  PalGlobalSetMul(0, 0, 0);
  std::fill(std::begin(g.globalAssert), std::end(g.globalAssert), uint8_t{0});
  if (g.stage.resetBg) BgReset(g.stageBg);
  if (g.bgPalFx) PalFxInit(g.bgPalFx);
  if (g.allPalFx) PalFxInit(g.allPalFx);
  PalGroupResetAll(g.palGroupList);
  AfterImageClearAll(g.afterImagePool);
  g.pauseOwner = -1;
  g.pauseRecord[0] = g.pauseRecord[1] = PauseRecord{};
  ComboReset(1);
  ComboReset(2);
  KbPauseSet(0);
  g.pausedFlag = 0;
}

// The screen cleared (with "Loading" when asked) and shown at once.
void ScreenBlank(const char* text) {
  GameState& g = *gGame;
  SprArchive* target = g.disp.target ? g.disp.target : g.disp.picture320;
  if (target && VBufSelect(target, 0)) {
    const VBufTargetRec& t = VBufTarget();
    VBufClipSet(0, 0, t.width - 1, t.height - 1);
    VBufClear(0);
    // Light grey: 5:6:5 components 24, 48, 24.
    const uint16_t grey = PalPack565(24 << 3, 48 << 2, 24 << 3);
    if (text && g.debugFont[0]) FontDrawRight(text, g.debugFont[0], t.width - 4, t.height - 2, grey);
  }
  DispFrameSkipReset(&g.disp);
  DispPresent(&g.disp);
}

// The players of the side, as loaded.
template <typename Fn>
void SidePlayers(int32_t side, Fn fn) {
  for (int32_t j = 0; j < MembersNow(side); ++j) {
    const int32_t slot = gGame->currentEntry[side].members[j].playerNo;
    if (slot >= 1 && slot <= 4 && gGame->slots[slot]) fn(gGame->slots[slot]);
  }
}

// The next survival opponents move one entry up the team: the players
// loaded from the entry that moved follow it, so the variables they keep go
// to their own entry and never to the opponent after them.
void SurvivalNext() {
  const int32_t side = 2 - gGame->survivalSide;
  SurvivalTeamNext(&gGame->team[side], side, 0);
  SidePlayers(side, [](PlayerRec* p) { p->teamEntry = UtilMax(0, p->teamEntry - 1); });
}

}  // namespace

void PlayersToStart() {
  const StageInfo& stage = gGame->stage;
  for (int32_t i = 0; i < 4; ++i) {
    PlayerRec* p = gGame->slots[i + 1];
    if (!p) continue;
    p->vel[0] = p->vel[1] = p->vel[2] = 0.0f;
    if (p->facing != stage.startFacing[i]) PlayerTurn(p);
    const float pos[3] = {static_cast<float>(stage.startX[i]) + kScreenCentreX, static_cast<float>(stage.startY[i]),
                          static_cast<float>(stage.startZ[i])};
    std::copy(std::begin(pos), std::end(pos), p->pos);
    std::copy(std::begin(pos), std::end(pos), p->posPrev);
  }
}

void RoundReset() {
  GameState& g = *gGame;
  SndStopAll();
  RoundStateReset();
  PlayersReset();
  TeamLifeMaxSet();
  PlayersToStart();
  LifeRatiosSet();
  for (int32_t slot = 1; slot <= LastSlot(); ++slot) {
    if (g.slots[slot]) g.slots[slot]->ctrl = 0;
  }
  CommandLineOverrides();
  RoundEffectsReset();
}

void MatchSetup() {
  GameState& g = *gGame;
  if (HumanSideSet(g)) {
    PlayerPersistClearSide(2 - g.humanSide);
  } else {
    PlayerPersistClearAll();
  }
  for (int32_t s = 0; s < 2; ++s) {
    PlayerTeamOrderRotate(s);
    PlayerSideReload(s);
  }
  TeamRulesSet();
  for (int32_t slot = 1; slot <= LastSlot(); ++slot) {
    PlayerRec* p = g.slots[slot];
    if (!p) continue;
    p->power = p->powerShown = p->powerShownPrev = 0;
    p->roundsExisted = 0;
  }
  RoundReset();
  g.matchOver = g.matchWinner = 0;
  g.roundNo = 1;
  g.roundsWon[1] = g.roundsWon[2] = 0;
  g.drawGames = 0;
  for (auto& row : g.winIcons) std::fill(std::begin(row), std::end(row), -1);
  g.roundCounted = 0;
  BgReset(g.stageBg);
}

void RoundNext() {
  GameState& g = *gGame;
  ++g.roundNo;
  for (int32_t s = 0; s < 2; ++s) {
    if (g.roundWinner == s + 1) continue;
    TeamRecord& team = g.team[s];
    if (team.currentEntryIndex + 1 < team.entryCount) {
      ScreenBlank(nullptr);
      ++team.currentEntryIndex;
      PlayerTeamOrderRotate(s);
      PlayerSideReload(s);
    }
    // A full bar at the maximum the round reset gives.
    for (int32_t j = 0; j < MembersNow(s); ++j) {
      PlayerRec* p = MemberPlayer(s, j);
      p->lifeMax = TeamLifeMax(p, team);
      LifeFill(p, p->lifeMax);
    }
  }
  if (SurvivalSet(g)) SurvivalNext();
  RoundReset();
  DispFrameSkipReset(&g.disp);
}

int MatchReload() {
  GameState& g = *gGame;
  ScreenBlank("Loading");
  PalGroupFree(g.palGroupList);
  MatchPortraitsFree();
  StageUnload();
  PlayerPersistClearAll();
  CharCacheFlush();
  const int32_t before = Timer().ticks.load();
  if (!StageLoad()) return 0;
  MatchPortraitsLoad();
  g.loadTicks = Timer().ticks.load() - before;
  SndMasterVolumeSet(g.masterWavVolume, g.midiVolume);
  BgmPlay(&g.stage.music);
  MatchSetup();
  DispFrameSkipReset(&g.disp);
  return 1;
}

int32_t RoundWinnerGet() { return gGame ? gGame->roundWinner : 0; }

namespace {

// The side's wins with the round just ended, when it was not counted yet.
int32_t WinsWithThisRound(const GameState& g, int32_t side) {
  int32_t wins = g.roundsWon[side];
  if (g.roundCounted) return wins;
  if (g.roundWinner == side) return wins + 1;
  const bool draw = g.roundResult != 0 && g.roundWinner == 0;
  if (draw && g.drawGames + 1 > g.team[side - 1].maxDrawGames) return wins + 1;
  return wins;
}

}  // namespace

int32_t MatchWinningTeam() {
  if (!gGame) return 0;
  const GameState& g = *gGame;
  if (g.roundPhase < kPhaseOver) return 0;
  if (g.roundPhase == kPhaseOver && g.phaseTimer < g.fight.overHitTime) return 0;
  const bool first = WinsWithThisRound(g, 1) >= g.team[0].roundsToWin;
  const bool second = WinsWithThisRound(g, 2) >= g.team[1].roundsToWin;
  if (first && second) return HumanSideSet(g) ? 3 - g.humanSide : 1;
  return first ? 1 : second ? 2 : 0;
}
