#include "support/hit-fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "char-write.h"
#include "game/common.h"
#include "game/compile-ctx.h"
#include "game/explod.h"
#include "game/game-state.h"
#include "game/p-update.h"
#include "game/proj-list.h"
#include "game/sctrl-run.h"
#include "game/sctrl.h"
#include "game/state-def.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/text-ring.h"
#include "lib/txt-parse.h"
#include "lib/vfile.h"
#include "support/duel-driver.h"

namespace {

const char* const kAnimations =
    "[Begin Action 0]\nClsn2Default: 1\n Clsn2[0] = -10,-60, 10,0\n0,0, 0,0, -1\n\n"
    "[Begin Action 5]\nClsn2Default: 1\n Clsn2[0] = -10,-60, 10,0\n0,0, 0,0, -1\n\n"
    "[Begin Action 6]\nClsn2Default: 1\n Clsn2[0] = -10,-60, 10,0\n0,0, 0,0, -1\n\n"
    "[Begin Action 200]\nClsn2Default: 1\n Clsn2[0] = -10,-60, 10,0\nClsn1: 1\n Clsn1[0] = 0,-60, 40,-40\n"
    "200,0, 0,0, -1\n\n"
    "[Begin Action 210]\nClsn2Default: 1\n Clsn2[0] = -10,-60, 10,0\nClsn1: 1\n Clsn1[0] = 0,-60, 100,-40\n"
    "200,0, 0,0, -1\n\n"
    "[Begin Action 300]\nClsn2: 1\n Clsn2[0] = -8,-8, 8,8\nClsn1: 1\n Clsn1[0] = -8,-8, 8,8\n0,0, 0,0, -1\n\n"
    "[Begin Action 400]\n0,0, 0,0, -1\n\n";

// States the hit pass and the controllers change to.
const char* const kStates =
    "[Statedef 5050]\ntype = A\nmovetype = H\nphysics = N\n[State 5050, 1]\ntype = Null\ntrigger1 = 1\n\n"
    "[Statedef 800]\ntype = S\nmovetype = H\nphysics = N\n[State 800, 1]\ntype = Null\ntrigger1 = 1\n\n"
    "[Statedef 810]\ntype = S\nmovetype = A\nphysics = N\n[State 810, 1]\ntype = Null\ntrigger1 = 1\n\n";

}  // namespace

HitFixture::HitFixture() : game_(4, 4) {
  CharSpec spec;
  spec.name = "Striker";
  spec.base = "striker";
  spec.states = 0;
  CharFiles files = CharFilesMake(spec);
  files.files["striker.air"] = kAnimations;
  files.files["striker-more.st"] = kStates;
  files.SetKey(files.defFile, "Files", "st0", "striker-more.st");
  if (!files.WriteFolder(game_.dir() / "chars/striker/")) {
    ADD_FAILURE() << "fixture character not written";
    return;
  }
  charIndex_ = game_.AddChar(game_.dir() / "chars/striker/", files.defFile);
  character = CharCacheGet(charIndex_);
  if (!character) {
    std::fprintf(stderr, "fixture character: %s\n", ErrGameText());
    std::abort();
  }
  DuelStageSet();
  gGame->controlEnabled = 1;
  gGame->gameTick = 11;
  gGame->roundPhase = 2;
  gGame->pauseOwner = -1;
  gGame->activationSerial = 1;
  p1 = Place(1, 1);
  p2 = Place(2, 2);
  p3 = Place(3, 1);
  p4 = Place(4, 2);
  helper = Place(5, 1);
  helper->isHelper = 1;
  helper->parent = helper->root = p1;
  helper->parentId = p1->id;
  Stand(p1, 100.0f, 1);
  Stand(p2, 130.0f, -1);
  Stand(p3, 40.0f, 1);
  Stand(p4, 250.0f, -1);
  Stand(helper, 60.0f, 1);
  for (PlayerRec* p : {p3, p4, helper}) PlayerEnableSet(p->slot, 0);
  p1->nearestEnemy = p2;
  p2->nearestEnemy = p1;
  ExplodCallLogClear();
  TakeWarnings();
}

HitFixture::~HitFixture() {
  for (PlayerRec* p : players_) {
    gGame->slots[p->slot] = nullptr;
    PlayerDestroy(p);
  }
  gGame->enabledCount = 0;
  gGame->firstSlot = 0;
  gGame->lastSlot = -1;
  for (StateDefTable* t : tables_) StateDefTableFree(t);
  if (character) CharCacheReleasePlain(charIndex_);
}

PlayerRec* HitFixture::Place(int32_t slot, int32_t side) {
  PlayerRec* p = PlayerCreate(character);
  if (!p) {
    ADD_FAILURE() << "player: " << ErrGameText();
    return nullptr;
  }
  p->slot = slot;
  p->teamSide = side;
  p->sideIndex = side - 1;
  gGame->slots[slot] = p;
  gGame->activeMark[slot] = 1;
  PlayerReset(p);  // again, now that the side's leader is known
  players_.push_back(p);
  PlayerEnableSet(slot, 1);
  return p;
}

void HitFixture::Stand(PlayerRec* p, float x, int32_t facing) {
  p->pos[0] = p->posPrev[0] = x;
  p->pos[1] = p->pos[2] = 0.0f;
  if (p->facing != facing) PlayerTurn(p);
  p->stateNo = 0;
  p->stateType = 1;
  p->moveType = 0;
  p->physics = 1;
  p->ctrl = 1;
  // As every update starts the tick.
  p->playerPush = p->screenBound = 1;
  PlayerActionSet(p, 0);
  p->screenPosKey = -32000;
  PlayerScreenPosUpdate(p);
}

void HitFixture::Enable(PlayerRec* p) { PlayerEnableSet(p->slot, 1); }

StateDefTable* HitFixture::Compile(const std::string& text, std::string* error) {
  VFile* f = VFileMemOpen(text.data(), text.size(), "rb");
  TxtFile* txt = TxtParseReadMem(f, kTxtReadOnly);
  VFileClose(f);
  CompileContext ctx;
  CompileContextInit(&ctx, nullptr, &gGame->options);
  ctx.consts = &character->consts;
  StateDefTable* table = StateDefTableRead(txt, &ctx);
  TxtParseClose(txt);
  if (error) *error = ctx.errorText;
  if (table) tables_.push_back(table);
  return table;
}

SCtrlRec* HitFixture::Controller(const std::string& type, const std::string& keys) {
  std::string error;
  StateDefTable* table =
      Compile("[Statedef 9999]\n[State 9999, 1]\ntype = " + type + "\ntrigger1 = 1\n" + keys + "\n", &error);
  if (!table) {
    ADD_FAILURE() << type << " does not compile: " << error;
    return nullptr;
  }
  StateDef* def = StateDefFind(table, 9999);
  return def && def->controllers->used ? ArrayOf<SCtrlRec>::At(def->controllers, 0) : nullptr;
}

int HitFixture::Run(PlayerRec* p, SCtrlRec* c) {
  SCtrlContext context;
  SCtrlContextBuild(p, &context);
  return SCtrlRun(p, c, &context);
}

void HitFixture::Attack(PlayerRec* p, const std::string& keys, int32_t action) {
  SCtrlRec* c = Controller("HitDef", keys);
  if (!c) return;
  p->moveType = 1;
  p->ctrl = 0;
  Run(p, c);
  PlayerActionSet(p, action);
}

std::string HitFixture::TakeWarnings() {
  std::string all = game_.Warnings();
  TextRingClear(gGame->clipboard);
  std::istringstream lines(all);
  std::string line, messages;
  while (std::getline(lines, line)) {
    if (line.find(": Warning: Player ") != std::string::npos) continue;
    if (!messages.empty()) messages += '\n';
    messages += line;
  }
  return messages;
}
