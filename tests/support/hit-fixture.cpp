/*
 * Writes a character to disk, loads it through the rig, and stands five players of it in a match
 * that is already under way. The constructor sets the match state first, then places and stands
 * the players, and last clears the logs, so a test starts from a known picture. Controllers go
 * from text through the compiler to the rig, and Attack joins these steps into one armed attacker.
 */
#include "support/hit-fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "char-write.h"
#include "game/common.h"
#include "game/explod.h"
#include "game/game-state.h"
#include "game/p-update.h"
#include "game/proj-list.h"
#include "game/sctrl.h"
#include "game/state-def.h"
#include "lib/anim-lib.h"
#include "support/duel-driver.h"

namespace {

// Boxes are measured from the player's axis, with up negative. With p1 at 100 facing right, the
// attack box of action 200 covers 100 to 140 and meets p2's hurt box at 120 to 140. Action 210
// reaches 200, still short of p4, whose hurt box starts at 240.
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
  // The generated animations are replaced whole, so an action a test plays must be in the text
  // above.
  files.files["striker.air"] = kAnimations;
  files.files["striker-more.st"] = kStates;
  // The extra states are a file of their own, so the definition file has to name them before the
  // folder is written.
  files.SetKey(files.defFile, "Files", "st0", "striker-more.st");
  if (!files.WriteFolder(game_.dir() / "chars/striker/")) {
    ADD_FAILURE() << "fixture character not written";
    // The player pointers are still null here, so a test must not go on to use them.
    return;
  }
  character = rig_.AddChar(game_, game_.dir() / "chars/striker/", files.defFile);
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
  p1 = rig_.Place(character, 1, 1);
  p2 = rig_.Place(character, 2, 2);
  p3 = rig_.Place(character, 3, 1);
  p4 = rig_.Place(character, 4, 2);
  helper = rig_.Place(character, 5, 1);
  helper->isHelper = 1;
  helper->parent = helper->root = p1;
  helper->parentId = p1->id;
  Stand(p1, 100.0f, 1);
  Stand(p2, 130.0f, -1);
  Stand(p3, 40.0f, 1);
  Stand(p4, 250.0f, -1);
  Stand(helper, 60.0f, 1);
  // They are disabled after being stood, so Enable brings them in at the places given above.
  for (PlayerRec* p : {p3, p4, helper}) PlayerEnableSet(p->slot, 0);
  p1->nearestEnemy = p2;
  p2->nearestEnemy = p1;
  ExplodCallLogClear();
  // The result is dropped: the call empties the ring of what the set-up left there.
  TakeWarnings();
}

void HitFixture::Stand(PlayerRec* p, float x, int32_t facing) {
  // The previous x is set too, so the player does not seem to have moved there during the tick.
  p->pos[0] = p->posPrev[0] = x;
  p->pos[1] = p->pos[2] = 0.0f;
  // PlayerTurn takes no direction, so it is called just when the facing differs. Facing is 1 for
  // right and -1 for left.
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
  return rig_.Compile(text, character, nullptr, error);
}

// The keys go in as whole lines after the trigger, so several are parted with newlines. The
// controller belongs to the compiled table, and each call compiles a new one.
SCtrlRec* HitFixture::Controller(const std::string& type, const std::string& keys) {
  std::string error;
  StateDefTable* table =
      Compile("[Statedef 9999]\n[State 9999, 1]\ntype = " + type + "\ntrigger1 = 1\n" + keys + "\n", &error);
  if (!table) {
    ADD_FAILURE() << type << " does not compile: " << error;
    return nullptr;
  }
  return ControllerRig::First(table, 9999);
}

void HitFixture::Attack(PlayerRec* p, const std::string& keys, int32_t action) {
  SCtrlRec* c = Controller("HitDef", keys);
  // When the keys do not compile, the player is left as it was.
  if (!c) return;
  p->moveType = 1;
  p->ctrl = 0;
  Run(p, c);
  // The action comes last, so its attack box appears with the HitDef already run.
  PlayerActionSet(p, action);
}
