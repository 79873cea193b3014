#include "support/duel-driver.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "game/cmd-buf.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/p-ai.h"
#include "game/p-info.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "lib/anim-lib.h"
#include "lib/util.h"

namespace {

constexpr int32_t kStageStartX = 70;

struct ButtonName {
  const char* name;
  int32_t button;
};
constexpr ButtonName kButtons[] = {{"up", 1}, {"right", 2}, {"down", 3}, {"left", 4}, {"a", 5},  {"b", 6},
                                   {"c", 7},  {"x", 8},     {"y", 9},    {"z", 10},   {"start", 11}};

int32_t ButtonOf(const std::string& name) {
  for (const ButtonName& b : kButtons) {
    if (name == b.name) return b.button;
  }
  return 0;
}

template <typename Visit>
void EachEnabled(Visit visit) {
  GameState& g = *gGame;
  const int32_t last = UtilMin(g.lastSlot, kPlayerSlotMax - 1);
  for (int32_t slot = UtilMax(g.firstSlot, 0); slot <= last; ++slot) {
    PlayerRec* p = g.slots[slot];
    if (p && p->enabled) visit(p);
  }
}

template <typename Visit>
void EachMarked(Visit visit) {
  EachEnabled([&](PlayerRec* p) {
    if (gGame->activeMark[p->slot]) visit(p);
  });
}

bool Live(const PlayerRec* p) { return p && p->enabled; }

void Marks() {
  GameState& g = *gGame;
  const int32_t last = UtilMin(g.lastSlot, kPlayerSlotMax - 1);
  for (int32_t slot = UtilMax(g.firstSlot, 0); slot <= last; ++slot) g.activeMark[slot] = Live(g.slots[slot]);
}

void NearestEnemies() {
  GameState& g = *gGame;
  for (int32_t slot = 1; slot <= g.playerSlotCount && slot < kPlayerSlotMax; ++slot) {
    PlayerRec* p = g.slots[slot];
    if (!Live(p)) continue;
    if (Live(p->nearestEnemy) && !p->nearestEnemy->isHelper) p->lastEnemy = p->nearestEnemy;
    p->nearestEnemy = PlayerNearestEnemyFind(p);
  }
}

// The turn toward the enemy is tried only in the states a player stands,
// crouches, walks or starts a jump in, and at the end of a landing.
bool MayAutoTurn(PlayerRec* p) {
  switch (p->stateNo) {
    case 0: case 11: case 20: case 40: return true;
    case 52: return p->anim && p->anim->animSet && p->anim->time >= AnimPlayerActionTime(p->anim) - 1;
    default: return false;
  }
}

void AutoTurn() {
  if (!gGame->stage.autoTurn || MainInSceneLoop()) return;
  EachMarked([](PlayerRec* p) {
    if (p->isHelper) return;
    PlayerRec* target = Live(p->nearestEnemy) ? p->nearestEnemy : nullptr;
    if (!target && gGame->roundPhase > 2 && Live(p->lastEnemy)) target = p->lastEnemy;
    if (target && MayAutoTurn(p)) PlayerAutoTurn(p, target);
  });
}

void Updates() {
  GameState& g = *gGame;
  g.updatePending = 0;
  EachMarked([](PlayerRec* p) {
    if (p->moveType == 1) PlayerUpdate(p);
  });
  auto rest = [&] {
    EachMarked([&](PlayerRec* p) {
      if (p->lastUpdateTick != g.gameTick) PlayerUpdate(p);
    });
  };
  rest();
  while (g.updatePending) {
    g.updatePending = 0;
    rest();
  }
}

// Learning from the tick's moves, from the highest slot down.
void ObserveAll() {
  GameState& g = *gGame;
  const int32_t last = UtilMin(g.lastSlot, kPlayerSlotMax - 1);
  for (int32_t slot = last; slot >= UtilMax(g.firstSlot, 0); --slot) {
    PlayerRec* p = g.slots[slot];
    if (Live(p) && !p->frozen) AiObserveTick(p, g.activeMark[slot]);
  }
}

}  // namespace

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
      std::istringstream blank(line);
      if (blank >> extra) {
        if (error) *error = "line " + std::to_string(number) + ": no tick: " + line;
        return false;
      }
      continue;
    }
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

void DuelLogicTick(bool hitPass, void (*input)(void* context), void* context) {
  GameState& g = *gGame;
  Marks();
  NearestEnemies();
  if (input) input(context);
  EachEnabled([](PlayerRec* p) { AiEventPostMoveEnd(p); });
  EachEnabled([](PlayerRec* p) { AiTick(p); });
  EachEnabled([](PlayerRec* p) { AiEventClear(p); });
  AutoTurn();
  EachEnabled([](PlayerRec* p) { PlayerControlTick(p); });
  std::fill(std::begin(g.globalAssert), std::end(g.globalAssert), uint8_t{0});
  EachMarked([](PlayerRec* p) { std::fill(std::begin(p->assertFlags), std::end(p->assertFlags), uint8_t{0}); });
  Updates();
  EachMarked([](PlayerRec* p) { PlayerUpdateBindTo(p); });
  EachMarked([](PlayerRec* p) {
    if (p->hitPause <= 0 && p->anim && p->anim->animSet) AnimPlayerTick(p->anim);
  });
  if (hitPass && g.hitPassEnabled) PlayerCollideAll();
  ObserveAll();
  ++g.gameTick;
}

Duel::Duel(uint32_t seed) : game_(4, 4), seed_(seed) {
  UtilRandSeed(seed);
  // Learned moves are not saved into the content the duel reads unless a
  // test asks for it.
  gGame->dirWritable = 0;
}

Duel::~Duel() {
  for (PlayerRec* p : players_) {
    if (p->enabled) PlayerEnableSet(p->slot, 0);
    gGame->slots[p->slot] = nullptr;
    PlayerDestroy(p);
  }
  for (int32_t index : charIndex_) {
    if (index >= 0) CharCacheReleasePlain(index);
  }
}

namespace {

// The start of round of a player of side slot at stage x, on the floor.
void PlaceAtStart(PlayerRec* p, int32_t stageX) {
  PlayerReset(p);
  const float start[3] = {static_cast<float>(stageX + 160), 0.0f, 0.0f};
  for (int axis = 0; axis < 3; ++axis) p->pos[axis] = p->posPrev[axis] = start[axis];
  if (p->facing != gGame->stage.startFacing[p->slot - 1]) PlayerTurn(p);
}

}  // namespace

PlayerRec* Duel::Place(CharData* cd, int32_t slot, int32_t stageX) {
  PlayerRec* p = PlayerCreate(cd);
  if (!p) return nullptr;
  players_.push_back(p);
  p->slot = slot;
  gGame->slots[slot] = p;
  if (cd) {
    p->teamSide = slot;
    p->sideIndex = slot - 1;
    PlaceAtStart(p, stageX);  // again, now that the side's leader is known
    PlayerEnableSet(slot, 1);
  }
  return p;
}

bool Duel::Load(const std::string& runDir, const DuelChar& first, const DuelChar& second, std::string* error) {
  std::error_code ec;
  const std::filesystem::path before = std::filesystem::current_path(ec);
  // The common states come from data/ of the run folder, as in the game.
  std::filesystem::current_path(runDir, ec);
  if (ec) {
    if (error) *error = "no run folder at " + runDir;
    return false;
  }
  DuelStageSet();
  GameState& g = *gGame;
  g.roundPhase = 2;
  g.roundNo = 1;
  g.controlEnabled = 1;
  g.hitPassEnabled = 1;
  g.gameTick = 0;
  g.frameLoopMode = 4;
  bool ok = true;
  const DuelChar* chars[2] = {&first, &second};
  CharData* cds[2] = {};
  for (int i = 0; i < 2 && ok; ++i) {
    charIndex_[i] = game_.AddChar(chars[i]->folder, chars[i]->defFile);
    cds[i] = CharCacheGet(charIndex_[i]);
    if (!cds[i]) {
      charIndex_[i] = -1;
      ok = false;
    }
  }
  if (ok) {
    p1 = Place(cds[0], 1, -kStageStartX);
    p2 = Place(cds[1], 2, kStageStartX);
    ok = p1 && p2;
  }
  // The helper pool's empty records, as the stage's loading makes them.
  for (int32_t slot = 5; ok && slot <= g.playerSlotCount; ++slot) ok = Place(nullptr, slot, 0) != nullptr;
  std::filesystem::current_path(before, ec);
  if (!ok && error) *error = ErrGameText();
  return ok;
}

void Duel::Restart() {
  PlaceAtStart(p1, -kStageStartX);
  PlaceAtStart(p2, kStageStartX);
  gGame->gameTick = 0;
  gGame->updatePending = 0;
  tick_ = 0;
  next_ = 0;
  UtilRandSeed(seed_);
}

bool Duel::LoadDemo(const std::string& runDir, std::string* error) {
  return Load(runDir, {"chars/brakka/", "brakka.def"}, {"chars/liora/", "liora.def"}, error);
}

void Duel::SetScript(std::vector<DuelInput> events) {
  std::stable_sort(events.begin(), events.end(),
                   [](const DuelInput& a, const DuelInput& b) { return a.tick < b.tick; });
  script_ = std::move(events);
  next_ = 0;
}

void Duel::Feed(void* self) {
  Duel& d = *static_cast<Duel*>(self);
  while (d.next_ < d.script_.size() && d.script_[d.next_].tick <= d.tick_) {
    const DuelInput& in = d.script_[d.next_++];
    PlayerRec* p = in.player == 1 ? d.p1 : d.p2;
    if (in.tick == d.tick_ && p) CmdBufPushFacing(&p->cmdBuf, in.event);
  }
}

void Duel::Tick() {
  DuelLogicTick(hitPass, &Duel::Feed, this);
  ++tick_;
}

std::string Duel::TraceLine(const PlayerRec* p) const { return DuelPlayerTraceLine(tick_ - 1, p); }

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
