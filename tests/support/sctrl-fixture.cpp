/*
 * Sets up a small match for controller tests without playing one. The constructor writes two
 * generated characters to the fixture's folder, loads them through the rig, then places four
 * players and wires their links by hand. Compile depends on the command labels loaded there, and
 * BorrowStates on the second character. If either character fails to load, construction reports it
 * and stops with the player pointers still null.
 */
#include "support/sctrl-fixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "char-write.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/p-update.h"
#include "game/sctrl.h"
#include "lib/anim-lib.h"
#include "lib/array.h"

namespace {

CharData* Load(GameFixture& game, ControllerRig& rig, const CharSpec& spec, const std::string& folder) {
  CharFiles files = CharFilesMake(spec);
  if (!files.WriteFolder(game.dir() / folder)) return nullptr;
  return rig.AddChar(game, game.dir() / folder, files.defFile);
}

}  // namespace

SCtrlFixture::SCtrlFixture() : game_(4, 4) {
  CharSpec spec;
  spec.name = "Fixture";
  main_ = Load(game_, rig_, spec, "chars/fixture/");
  std::string error;
  if (!rig_.LabelsLoad(game_.dir() / "chars/fixture/test.cmd", &error)) ADD_FAILURE() << "fixture commands: " << error;
  CharSpec lender;
  lender.name = "Lender";
  lender.base = "lender";
  lender.states = 30;  // actions 1000-1029: more than the fixture character has
  other_ = Load(game_, rig_, lender, "chars/lender/");
  if (!main_ || !other_) {
    ADD_FAILURE() << "fixture characters: " << ErrGameText();
    return;
  }
  // No tick has run at this point, so the game fields and the enemy links below are written
  // directly.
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
  // Empties the warnings ring of whatever loading and placing left there, so a test's first
  // TakeWarnings holds its own messages.
  TakeWarnings();
}

PlayerRec* SCtrlFixture::Place(int32_t slot, int32_t side, float x, int32_t facing) {
  PlayerRec* p = rig_.Place(main_, slot, side);
  if (!p) return nullptr;
  p->pos[0] = x;
  if (p->facing != facing) PlayerTurn(p);
  return p;
}

StateDefTable* SCtrlFixture::Compile(const std::string& text, std::string* error) {
  return rig_.Compile(text, main_, rig_.labels(), error);
}

void SCtrlFixture::BorrowStates(PlayerRec* p, int32_t actionSlot) {
  p->customStateSet = other_->states;
  // Slot 2 is p2, who was placed from the main character, so the lender's states, commands and
  // animations are handed over directly here and not read from p2.
  p->customStateOwner = 2;
  p->cmdList = &other_->commands;
  p->animSetOverride = other_->anims;
  p->anim->animSet = other_->anims;
  // The action being played came from the previous set, so it is marked absent before the new
  // set's action is chosen.
  p->anim->hasAction = 0;
  AnimPlayerActionSet(p->anim, 0, ArrayKey2(other_->anims->actions, actionSlot));
}
