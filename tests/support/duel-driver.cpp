/*
 * Runs a scripted duel on a copy of the demo content and writes its state as text lines that can
 * be compared between runs. DuelScriptParse turns script text into events, SetScript sorts them,
 * and each Tick feeds the due ones into the match input ring, runs one logic pass and advances
 * tick_. The trace methods therefore label the tick just run as tick_ - 1. The constructor leaves
 * ready_ false at the first failure, and Tick and Restart then do nothing. The match itself is
 * held in the global gGame.
 */
#include "support/duel-driver.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string_view>

#include "game/afterimg.h"
#include "game/cmd-buf.h"
#include "game/common.h"
#include "game/explod.h"
#include "game/game-state.h"
#include "game/gameloop.h"
#include "game/init.h"
#include "game/match.h"
#include "game/p-info.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/proj-list.h"
#include "game/stage.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/draw-queue.h"
#include "lib/input-lb.h"
#include "lib/pal-lib.h"
#include "lib/snd-lib.h"
#include "lib/util.h"
#include "support/demo-match.h"

namespace {

// Used with opposite signs for the two sides, so the players start 140 apart around the centre.
constexpr int32_t kStageStartX = 70;

struct ButtonName {
  const char* name;
  int32_t button;
};
// The numbers index the player's key table in Feed, and they start at 1 so that ButtonOf can
// return 0 for an unknown name.
constexpr ButtonName kButtons[] = {{"up", 1}, {"right", 2}, {"down", 3}, {"left", 4}, {"a", 5},  {"b", 6},
                                   {"c", 7},  {"x", 8},     {"y", 9},    {"z", 10},   {"start", 11}};

int32_t ButtonOf(const std::string& name) {
  for (const ButtonName& b : kButtons) {
    if (name == b.name) return b.button;
  }
  return 0;
}

}  // namespace

// Stops at the first bad line, and the events of the lines before it stay in the vector. The line
// "12 2 release left" gives tick 12, player 2 and event 4 with the release bit set.
bool DuelScriptParse(const std::string& text, std::vector<DuelInput>* events, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  for (int number = 1; std::getline(lines, line); ++number) {
    const size_t comment = line.find('#');
    if (comment != std::string::npos) line.resize(comment);
    std::istringstream words(line);
    std::string kind, button, extra;
    DuelInput in{};
    if (!(words >> in.tick)) {
      // The failed read leaves words unusable, so a second stream looks at the line again: an
      // empty or comment-only line is skipped, while other text is an error.
      std::istringstream blank(line);
      if (blank >> extra) {
        if (error) *error = "line " + std::to_string(number) + ": no tick: " + line;
        return false;
      }
      continue;
    }
    // The line must hold exactly four words; a fifth one lands in extra and makes it invalid.
    const bool whole = static_cast<bool>(words >> in.player >> kind >> button) && !(words >> extra);
    const int32_t b = ButtonOf(button);
    if (!whole || in.tick < 0 || (in.player != 1 && in.player != 2) || (kind != "press" && kind != "release") ||
        b == 0) {
      if (error) *error = "line " + std::to_string(number) + ": not TICK PLAYER press|release BUTTON: " + line;
      return false;
    }
    in.event = b | (kind == "release" ? kCmdEvRelease : 0);
    events->push_back(in);
  }
  return true;
}

std::string DuelRunDir() {
  std::error_code ec;
  // The link gives the program's real path whatever the working directory is. A program at
  // /x/build/asan/tests gives /x/build/game; if the link cannot be resolved, the result is
  // relative to the working directory.
  const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) return "../game";
  return (exe.parent_path().parent_path() / "game").string();
}

void DuelStageSet() {
  StageInfo& s = gGame->stage;
  s = StageInfo{};
  s.boundLeft = -150;
  s.boundRight = 150;
  s.boundHigh = -25;
  s.verticalFollow = 0.2f;
  s.tension = 50;
  s.startX[0] = -kStageStartX;
  s.startX[1] = kStageStartX;
  s.startFacing[0] = 1;
  s.startFacing[1] = -1;
  s.leftBound = -1000;
  s.rightBound = 1000;
  s.autoTurn = 1;
  s.topScale = s.botScale = 1.0f;
  s.screenLeft = s.screenRight = 15;
  gGame->stageZOffset = gGame->stageZOffsetBase = 190;
  gGame->stageZOffsetLink = -1;
  gGame->cameraX = gGame->cameraY = 0.0f;
  gGame->cameraIntX = gGame->cameraIntY = 0;
}

// The player must have an animation, as its element index is read directly. Elements are printed
// from 1, so index 0 shows as elem=1.
std::string DuelPlayerTraceLine(int32_t tick, const PlayerRec* p) {
  char line[512];
  AnimPlayer* anim = p->anim;
  const auto f = [](float v) { return static_cast<double>(v); };
  std::snprintf(line, sizeof line,
                "%d p%d pos=%.9g,%.9g,%.9g vel=%.9g,%.9g,%.9g facing=%d state=%d time=%d move=%d action=%d "
                "elem=%d life=%d power=%d",
                tick, p->slot, f(p->pos[0]), f(p->pos[1]), f(p->pos[2]), f(p->vel[0]), f(p->vel[1]),
                f(p->vel[2]), p->facing, p->stateNo, p->stateTime, p->moveType, AnimPlayerActionNo(anim),
                anim->elementIndex + 1, p->life, PlayerPowerGet(p));
  return line;
}

namespace {

// The list name of a character: a demo character of the copy by its own
// name, any other added under its folder.
std::string ListName(DemoMatch* demo, const DuelChar& c) {
  constexpr std::string_view kChars = "chars/";
  std::string name = c.folder;
  // For "chars/brakka/" this cuts the six-letter prefix and the closing slash and leaves "brakka".
  // The size check keeps out a bare "chars/", for which the length 6 - 6 - 1 would wrap around.
  if (name.compare(0, kChars.size(), kChars) == 0 && name.size() > kChars.size() && name.back() == '/') {
    name = name.substr(kChars.size(), name.size() - kChars.size() - 1);
    if (demo->Char(name) >= 0 && c.defFile == name + ".def") return name;
  }
  // A folder already on the list is not added again, so both sides can use the same character.
  if (demo->Char(c.folder) < 0) demo->Add(c.folder, c.folder, c.defFile);
  return c.folder;
}

}  // namespace

Duel::Duel(const DuelOptions& options) : options_(options) {
  const std::string runDir = DuelRunDir();
  demo_ = std::make_unique<DemoMatch>(runDir);
  if (!demo_->ready()) {
    error_ = "no built content in " + runDir;
    return;
  }
  GameState& g = *gGame;
  demo_->Team(1, {{ListName(demo_.get(), options.first)}});
  demo_->Team(2, {{ListName(demo_.get(), options.second)}});
  KeyDefaultsSet();
  // The screen-wide palette effect the fades go through, as start-up makes it.
  PalGlobalInit();
  // The shipped configuration's layeredspritemax, so that the bodies and
  // effects queue for drawing as in a match (the explod pools and the
  // players take the queue from here).
  DrawQueueFree(g.drawQueue);
  g.layeredSpriteMax = 32;
  g.drawQueue = DrawQueueCreate(g.layeredSpriteMax);
  // The whole fight definition: its round values, sounds, fightfx and the
  // explod pools, of the configuration's default sizes.
  g.explodMax = g.sysExplodMax = 8;
  // And the after-image pool of the configuration's default size.
  if (g.afterImageMax < 1) {
    g.afterImageMax = 1;
    AfterImagePoolFree(g.afterImagePool);
    g.afterImagePool = AfterImagePoolCreate(g.afterImageMax);
  }
  if (!FightScreenDefLoad("data/fight.def")) {
    error_ = ErrGameText();
    return;
  }
  g.cmdLife[1] = options.p2Life;
  g.cmdAi[0] = g.cmdAi[1] = options.aiLevel;
  // The first file that cannot be written ends the set-up, so a duel never runs with only some of
  // its replacements.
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
  // Must be set before the call below, which does nothing while it is false.
  ready_ = true;
  Restart();
}

Duel::~Duel() {
  if (gGame) {
    FightScreenDefFree();
    gGame->frameLoopMode = 0;
  }
  // Pairs with PalGlobalInit, which the constructor reaches only when the demo content is ready.
  if (demo_->ready()) PalGlobalFree();
}

void Duel::Restart() {
  if (!ready_) return;
  GameState& g = *gGame;
  // Any random numbers MatchSetup draws come from this seed, so it has to be set before that call
  // for a restart to repeat the first run.
  UtilRandSeed(options_.seed);
  g.frameLoopMode = hitPass ? 4 : 0;
  g.controlEnabled = 1;
  g.hitPassEnabled = hitPass ? 1 : 0;
  g.gameTick = 0;
  g.curtainOn = 0;
  g.curtainSize = g.curtainSpeed = 0;
  MatchSetup();
  CameraSet(static_cast<float>(g.stage.camStartX), static_cast<float>(g.stage.camStartY));
  // With hitPass off the round state machine does not run and would not bring the round out of its
  // intro, so this branch is taken then even without fightFromStart.
  if (options_.fightFromStart || !hitPass) {
    // The round as the intro leaves it, at the tick that gives control.
    g.roundPhase = 2;
    g.phaseTimer = g.fight.ctrlTime;
    PalGlobalSetMul(256, 256, 256);
    for (PlayerRec* p : g.slots) {
      if (p) p->frozen = 0;
    }
    // The phase timer set above lets the state machine hand over control; without it, both players
    // get control and state 0 here.
    if (!hitPass) {
      for (PlayerRec* p : {g.slots[1], g.slots[2]}) {
        p->ctrl = 1;
        PlayerStateSet(p, 0);
      }
    }
  }
  if (g.matchInputRing.items) InputRingClear(&g.matchInputRing);
  // Copies of the slot pointers, taken again after each MatchSetup. They stay null when the
  // constructor fails.
  p1 = g.slots[1];
  p2 = g.slots[2];
  next_ = 0;
  tick_ = 0;
}

void Duel::SetScript(std::vector<DuelInput> events) {
  // Feed reads the events front to back and stops at the first later tick, so order matters; the
  // stable sort keeps a press and release given for the same tick in their order.
  std::stable_sort(events.begin(), events.end(),
                   [](const DuelInput& a, const DuelInput& b) { return a.tick < b.tick; });
  script_ = std::move(events);
  next_ = 0;
}

// Without a ring the code is dropped, and Feed relies on this check.
void Duel::PushCode(int32_t code) {
  if (gGame->matchInputRing.items) InputRingPush(&gGame->matchInputRing, code);
}

void Duel::Feed() {
  const GameState& g = *gGame;
  // Due events are used up even when they cannot be sent: those for a tick already past, or for a
  // player without a key configuration, are skipped. A script set at tick 30 thus loses its events
  // for ticks 0 to 29.
  while (next_ < script_.size() && script_[next_].tick <= tick_) {
    const DuelInput& in = script_[next_++];
    const PlayerRec* p = g.slots[in.player];
    if (in.tick != tick_ || !p || !p->keyConfig) continue;
    // The event holds the button number and the release bit together. They are split here because
    // the number indexes the key table, while the release goes into the ring as a different flag.
    const int32_t button = in.event & ~kCmdEvRelease;
    const int32_t code = InputKeyToCode(p->keyConfig->key[button]);
    PushCode(code | ((in.event & kCmdEvRelease) ? kInputRelease : 0));
  }
}

// Returns 0 without running anything when the duel is not ready, so a loop that waits for the
// round to end has to check ready() first.
int Duel::Tick() {
  if (!ready_) return 0;
  Feed();
  const MatchPassResult result = MatchLogicPass();
  ++tick_;
  return result == MatchPassResult::kRoundEnded ? 1 : 0;
}

bool Duel::over() const { return gGame->matchOver != 0 || gGame->quitMatch != 0; }

std::string Duel::Path(const std::string& file) const { return demo_->Path(file); }

void Duel::Unload() {
  ::StageUnload();
  CharCacheFlush();
  // From here on Tick and Restart do nothing, so another match needs a new Duel.
  ready_ = false;
}

std::string Duel::Warnings() const { return demo_->Warnings(); }

std::string Duel::TraceLine(const PlayerRec* p) const { return DuelPlayerTraceLine(tick_ - 1, p); }

std::string Duel::TraceLines() const {
  const GameState& g = *gGame;
  char line[256];
  std::snprintf(line, sizeof line,
                "%d round=%d phase=%d phasetime=%d intro=%d timer=%d result=%d winner=%d wins=%d,%d draws=%d "
                "camera=%.9g,%.9g over=%d\n",
                tick_ - 1, g.roundNo, g.roundPhase, g.phaseTimer, g.introTimer, g.roundTimer, g.roundResult,
                g.roundWinner, g.roundsWon[1], g.roundsWon[2], g.drawGames, static_cast<double>(g.cameraX),
                static_cast<double>(g.cameraY), g.matchOver);
  std::string out = line;
  for (const PlayerRec* p : {p1, p2}) {
    if (p) out += DuelPlayerTraceLine(tick_ - 1, p) + "\n";
  }
  return out;
}

// The groups come in a fixed order, each by rising slot number, so traces of two runs can be
// compared line by line.
std::string Duel::EffectTraceLines() const {
  const GameState& g = *gGame;
  const int32_t tick = tick_ - 1;
  const auto f = [](float v) { return static_cast<double>(v); };
  std::string out;
  char line[256];
  // Helpers are read from slot 5 up; players 1 and 2 already have their lines in TraceLines.
  for (int32_t slot = 5; slot < kPlayerSlotMax; ++slot) {
    const PlayerRec* p = g.slots[slot];
    if (p && p->enabled) out += DuelPlayerTraceLine(tick, p) + "\n";
  }
  for (int32_t slot = 1; slot < kPlayerSlotMax; ++slot) {
    const PlayerRec* p = g.slots[slot];
    if (!p || !p->projList || !p->projList->projectiles) continue;
    // Goes through the whole capacity because free slots can lie between used ones; the printed
    // slot is the place in the list, not a running count.
    for (int32_t i = 0; i < p->projList->projectiles->capacity; ++i) {
      const ProjRec* r = ProjListAt(p->projList, i);
      if (!r) continue;
      std::snprintf(line, sizeof line, "%d proj owner=%d slot=%d state=%d pos=%.9g,%.9g,%.9g hits=%d\n", tick,
                    slot, i, r->state, f(r->pos[0]), f(r->pos[1]), f(r->pos[2]), r->hits);
      out += line;
    }
  }
  for (int32_t i = 0; g.explods && i < g.explods->capacity; ++i) {
    const ExplodRec& e = g.explods->slots[i];
    if (!e.inUse) continue;
    std::snprintf(line, sizeof line, "%d explod slot=%d owner=%d id=%d pos=%.9g,%.9g age=%d\n", tick, i, e.owner,
                  e.id, f(e.posX), f(e.posY), e.age);
    out += line;
  }
  for (int32_t slot = 1; slot < kPlayerSlotMax; ++slot) {
    const PlayerRec* p = g.slots[slot];
    if (!p || !p->enabled || !p->afterImage || !p->afterImage->active) continue;
    const AfterImage& a = *p->afterImage;
    // At least 1, as the length is the divisor below.
    const int32_t length = UtilMax(1, a.params.length);
    // The frames are held in a ring, so next can be smaller than oldest. With length 20, oldest 18
    // and next 3, -15 % 20 stays -15 in C++, and adding 20 gives the 5 frames held. Equal
    // positions give 0.
    std::snprintf(line, sizeof line, "%d trail owner=%d tick=%d frames=%d\n", tick, slot, a.tick,
                  ((a.next - a.oldest) % length + length) % length);
    out += line;
  }
  return out;
}
