/*
 * Sets up a match on a copy of the run folder and steps it one logic pass at a time. The
 * constructor stops at the first failure with a reason in error_, and only a complete set-up
 * reaches ready_ and Restart. Scripted events wait sorted by tick, and Pass puts the due ones into
 * the match input ring before the logic runs. The match state itself lives in the global gGame,
 * while the object keeps the script position and the pass counter.
 */
#include "support/duel-driver-match.h"

#include <algorithm>
#include <cstdio>

#include "game/common.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/init.h"
#include "game/match.h"
#include "game/p-make.h"
#include "game/stage.h"
#include "lib/input-lb.h"
#include "lib/snd-lib.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "support/demo-match.h"
#include "support/temp-dir.h"

namespace {

// The demo fight definition's round values (the rest of it draws).
bool RoundValuesRead(const std::string& path) {
  TxtFile* txt = TxtParseOpen(path.c_str());
  if (!txt) return false;
  // Resets the whole definition, the sounds pointer included, so the constructor can load the
  // sounds only after this function has run.
  gGame->fight = FightScreenDef{};
  if (TxtParseGroupFind(txt, "Round") >= 0) FightRoundRead(txt, &gGame->fight);
  if (TxtParseGroupFind(txt, "Time") >= 0) {
    TxtParseGetInt(txt, "framespercount", &gGame->fight.framesPerCount);
    // A count of 0 or -5 in the file becomes 1.
    gGame->fight.framesPerCount = UtilMax(1, gGame->fight.framesPerCount);
  }
  TxtParseClose(txt);
  return true;
}

}  // namespace

DuelMatch::DuelMatch(const std::string& runDir, const DuelMatchOptions& options)
    : demo_(std::make_unique<DemoMatch>(runDir)), options_(options) {
  if (!demo_->ready()) {
    error_ = "no built content in " + runDir;
    return;
  }
  GameState& g = *gGame;
  demo_->Team(1, {{"brakka"}});
  demo_->Team(2, {{"liora"}});
  KeyDefaultsSet();
  if (!RoundValuesRead(runDir + "/data/fight.def")) {
    error_ = "no fight definition in " + runDir;
    return;
  }
  g.fight.sounds = SndArchiveLoad((runDir + "/data/fight.snd").c_str());
  // cmdLife and cmdAi count the sides from 0, so index 1 is side 2; slots and roundsWon use 1 and
  // 2.
  g.cmdLife[1] = options.p2Life;
  g.cmdAi[0] = g.cmdAi[1] = options.aiLevel;
  for (const auto& [file, bytes] : options.files) {
    if (!FileWriteAll(demo_->Path(file), bytes)) {
      error_ = "cannot write " + file + " into the copy";
      return;
    }
  }
  g.matchLogEnabled = options.logFile.empty() ? 0 : 1;
  StrCopy(g.matchLogFile, sizeof g.matchLogFile, options.logFile.c_str());
  MatchLogCreate();
  if (demo_->StageLoad() != 1) {
    error_ = ErrGameText();
    return;
  }
  g.runMatchNo = g.matchCount = 1;
  MatchLogHeader();
  // Restart returns at once while ready_ is false, so the flag has to be set first.
  ready_ = true;
  Restart();
}

// This body runs before demo_ is destroyed, so the sounds go first and the nulled pointer leaves
// nothing dangling in gGame.
DuelMatch::~DuelMatch() {
  if (gGame) {
    SndArchiveFree(gGame->fight.sounds);
    gGame->fight.sounds = nullptr;
    gGame->frameLoopMode = 0;
  }
}

void DuelMatch::Restart() {
  if (!ready_) return;
  GameState& g = *gGame;
  // Seeding comes before MatchSetup so that any random numbers drawn during set-up repeat too.
  UtilRandSeed(options_.seed);
  g.frameLoopMode = 4;
  g.controlEnabled = g.hitPassEnabled = 1;
  g.gameTick = 0;
  g.curtainOn = 0;
  g.curtainSize = g.curtainSpeed = 0;
  MatchSetup();
  CameraSet(static_cast<float>(g.stage.camStartX), static_cast<float>(g.stage.camStartY));
  if (g.matchInputRing.items) InputRingClear(&g.matchInputRing);
  next_ = 0;
  pass_ = 0;
}

// Feed stops at the first event that is not yet due, so the events must be in tick order. The
// stable sort keeps events of the same tick in the order they were given.
void DuelMatch::SetScript(std::vector<DuelInput> events) {
  std::stable_sort(events.begin(), events.end(),
                   [](const DuelInput& a, const DuelInput& b) { return a.tick < b.tick; });
  script_ = std::move(events);
  next_ = 0;
}

void DuelMatch::Feed() {
  GameState& g = *gGame;
  while (next_ < script_.size() && script_[next_].tick <= pass_) {
    const DuelInput& in = script_[next_++];
    const PlayerRec* p = g.slots[in.player];
    // An event whose tick has already gone by is used up without being sent. With pass_ at 10 and
    // a new script for ticks 8, 10 and 12, the first is dropped, the second is pushed and the
    // third waits.
    if (in.tick != pass_ || !p || !p->keyConfig || !g.matchInputRing.items) continue;
    const int32_t button = in.event & ~kCmdEvRelease;
    const int32_t code = InputKeyToCode(p->keyConfig->key[button]);
    InputRingPush(&g.matchInputRing, code | ((in.event & kCmdEvRelease) ? kInputRelease : 0));
  }
}

int DuelMatch::Pass() {
  Feed();
  const MatchPassResult result = MatchLogicPass();
  ++pass_;
  return result == MatchPassResult::kRoundEnded ? 1 : 0;
}

bool DuelMatch::over() const { return gGame->matchOver != 0 || gGame->quitMatch != 0; }

PlayerRec* DuelMatch::p1() const { return gGame->slots[1]; }
std::string DuelMatch::Path(const std::string& file) const { return demo_->Path(file); }

void DuelMatch::Unload() {
  ::StageUnload();
  CharCacheFlush();
  ready_ = false;
}
PlayerRec* DuelMatch::p2() const { return gGame->slots[2]; }

std::string DuelMatch::TraceLines() const {
  const GameState& g = *gGame;
  char line[256];
  // Nine significant digits are enough to give a float back exactly: 0.1f prints as 0.100000001.
  std::snprintf(line, sizeof line,
                "%d round=%d phase=%d phasetime=%d intro=%d timer=%d result=%d winner=%d wins=%d,%d draws=%d "
                "camera=%.9g,%.9g over=%d\n",
                pass_ - 1, g.roundNo, g.roundPhase, g.phaseTimer, g.introTimer, g.roundTimer, g.roundResult,
                g.roundWinner, g.roundsWon[1], g.roundsWon[2], g.drawGames, static_cast<double>(g.cameraX),
                static_cast<double>(g.cameraY), g.matchOver);
  std::string out = line;
  for (const PlayerRec* p : {p1(), p2()}) {
    if (p) out += DuelPlayerTraceLine(pass_ - 1, p) + "\n";
  }
  return out;
}
