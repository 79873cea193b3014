/*
 * Builds zeroed player records by hand and enters them in the global player table, with one
 * character record shared between them. Add does the work and AddHelper builds on it. The
 * destructor empties the slots while the game fixture, the first member and so the last destroyed,
 * still stands.
 */
#include "support/player-fixture.h"

#include <cstring>

#include "game/game-state.h"
#include "game/p-update.h"
#include "lib/array.h"
#include "lib/util.h"

BarePlayers::BarePlayers(int helperMax) : game_(2, helperMax) {
  charData_ = static_cast<CharData*>(UtilCalloc(1, sizeof(CharData)));
  StrCopy(charData_->name, sizeof charData_->name, "Bare");
  CharConsts& c = charData_->consts;
  c.v[kCnstGroundFront].i = 16;
  c.v[kCnstGroundBack].i = 15;
  c.v[kCnstAirFront].i = 12;
  c.v[kCnstAirBack].i = 12;
  c.v[kCnstAirJumpHeight].i = 35;
  c.v[kCnstLieDownTime].i = 60;
  gGame->controlEnabled = 1;
  gGame->gameTick = 1;
}

BarePlayers::~BarePlayers() {
  for (PlayerRec* p : players_) {
    gGame->slots[p->slot] = nullptr;
    ArrayFree(p->targets);
    UtilFree(p);
  }
  // Last slot -1 below first slot 0 leaves an empty range, so a loop from first to last visits
  // nothing.
  gGame->enabledCount = 0;
  gGame->firstSlot = 0;
  gGame->lastSlot = -1;
  UtilFree(charData_);
}

PlayerRec* BarePlayers::Add(int32_t slot, int32_t side, float x) {
  auto* p = static_cast<PlayerRec*>(UtilCalloc(1, sizeof(PlayerRec)));
  StrCopy(p->name, sizeof p->name, "Bare");
  p->id = gGame->nextPlayerId++;
  p->charData = charData_;
  // The constants are copied here, while the commands are shared by pointer: a constant changed
  // later through Char() does not reach this player.
  p->consts = charData_->consts;
  p->cmdList = &charData_->commands;
  p->slot = slot;
  p->teamSide = side;
  p->facing = 1;
  p->pos[0] = x;
  p->stateType = 1;
  p->ctrl = 1;
  p->targets = ArrayOf<TargetEntry>::Create(8);
  gGame->slots[slot] = p;
  gGame->activeMark[slot] = 1;
  players_.push_back(p);
  PlayerEnableSet(slot, 1);
  return p;
}

PlayerRec* BarePlayers::AddHelper(int32_t slot, PlayerRec* root, float x) {
  PlayerRec* h = Add(slot, root->teamSide, x);
  h->isHelper = 1;
  h->root = h->parent = root;
  return h;
}

void BarePlayers::Target(PlayerRec* player, PlayerRec* target) {
  TargetEntry e{};
  e.target = target;
  e.targetId = target->id;
  ArrayAdd(player->targets, &e, target->id, 0);
}
