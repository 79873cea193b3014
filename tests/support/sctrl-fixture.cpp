#include "support/sctrl-fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "char-write.h"
#include "game/common.h"
#include "game/cmd-file.h"
#include "game/compile-ctx.h"
#include "game/game-state.h"
#include "game/p-update.h"
#include "game/sctrl-run.h"
#include "game/sctrl.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/text-ring.h"
#include "lib/txt-parse.h"
#include "lib/vfile.h"

namespace {

CharData* Load(GameFixture& game, const CharSpec& spec, const std::string& folder, int* index) {
  CharFiles files = CharFilesMake(spec);
  if (!files.WriteFolder(game.dir() / folder)) return nullptr;
  *index = game.AddChar(game.dir() / folder, files.defFile);
  return CharCacheGet(*index);
}

}  // namespace

SCtrlFixture::SCtrlFixture() : game_(4, 4) {
  CharSpec spec;
  spec.name = "Fixture";
  main_ = Load(game_, spec, "chars/fixture/", &mainIndex_);
  // The loader keeps only the commands' numbers; the compiler needs labels.
  CompileContext ctx;
  CompileContextInit(&ctx, nullptr, nullptr);
  const std::string cmd = game_.dir() / "chars/fixture/test.cmd";
  if (!CmdFileLoad(cmd.c_str(), &labels_, &ctx)) ADD_FAILURE() << "fixture commands: " << ctx.errorText;
  CharSpec lender;
  lender.name = "Lender";
  lender.base = "lender";
  lender.states = 30;  // actions 1000-1029: more than the fixture character has
  other_ = Load(game_, lender, "chars/lender/", &otherIndex_);
  if (!main_ || !other_) {
    ADD_FAILURE() << "fixture characters: " << ErrGameText();
    return;
  }
  gGame->controlEnabled = 1;
  gGame->gameTick = 1;
  gGame->roundPhase = 2;
  p1 = Place(1, 1, 100.0f, 1);
  p2 = Place(2, 2, 200.0f, -1);
  p3 = Place(3, 1, 60.0f, 1);
  helper = Place(5, 1, 120.0f, 1);
  helper->isHelper = 1;
  helper->parent = helper->root = p1;
  helper->parentId = p1->id;
  p1->nearestEnemy = p3->nearestEnemy = helper->nearestEnemy = p2;
  p2->nearestEnemy = p1;
  TakeWarnings();
}

SCtrlFixture::~SCtrlFixture() {
  for (PlayerRec* p : players_) {
    gGame->slots[p->slot] = nullptr;
    PlayerDestroy(p);
  }
  gGame->enabledCount = 0;
  gGame->firstSlot = 0;
  gGame->lastSlot = -1;
  for (StateDefTable* t : tables_) StateDefTableFree(t);
  CmdListFree(&labels_);
  if (main_) CharCacheReleasePlain(mainIndex_);
  if (other_) CharCacheReleasePlain(otherIndex_);
}

PlayerRec* SCtrlFixture::Place(int32_t slot, int32_t side, float x, int32_t facing) {
  PlayerRec* p = PlayerCreate(main_);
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
  p->pos[0] = x;
  if (p->facing != facing) PlayerTurn(p);
  players_.push_back(p);
  PlayerEnableSet(slot, 1);
  return p;
}

StateDefTable* SCtrlFixture::Compile(const std::string& text, std::string* error) {
  VFile* f = VFileMemOpen(text.data(), text.size(), "rb");
  TxtFile* txt = TxtParseReadMem(f, kTxtReadOnly);
  VFileClose(f);
  CompileContext ctx;
  CompileContextInit(&ctx, &labels_, &gGame->options);
  ctx.consts = &main_->consts;
  StateDefTable* table = StateDefTableRead(txt, &ctx);
  TxtParseClose(txt);
  if (error) *error = ctx.errorText;
  if (table) tables_.push_back(table);
  return table;
}

SCtrlRec* SCtrlFixture::First(StateDefTable* table, int32_t number) {
  StateDef* def = StateDefFind(table, number);
  if (!def || def->controllers->used == 0) return nullptr;
  return ArrayOf<SCtrlRec>::At(def->controllers, 0);
}

int SCtrlFixture::Run(PlayerRec* p, SCtrlRec* c) {
  SCtrlContext context;
  SCtrlContextBuild(p, &context);
  return SCtrlRun(p, c, &context);
}

void SCtrlFixture::BorrowStates(PlayerRec* p, int32_t actionSlot) {
  p->customStateSet = other_->states;
  p->customStateOwner = 2;
  p->cmdList = &other_->commands;
  p->animSetOverride = other_->anims;
  p->anim->animSet = other_->anims;
  p->anim->hasAction = 0;
  AnimPlayerActionSet(p->anim, 0, ArrayKey2(other_->anims->actions, actionSlot));
}

std::string SCtrlFixture::TakeWarnings() {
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
