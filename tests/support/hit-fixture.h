// Fixture players for the hit pass and the hit controllers: a small match of
// one generated character whose animations have hurt and attack boxes made
// for hitting (action 0 stands with a hurt box 20 wide and 60 high; 200 adds
// an attack box reaching 40 in front; 210 one reaching 100; 300 is a
// projectile, a 16-pixel square of both kinds; 400 has no boxes), on the
// duel's flat stage, sound on over the recording backend. Controllers are
// compiled from text and run through the real executor.
//
// Arranged: game tick 11 (odd), round phase 2; p1 (slot 1, side 1) at 100
// facing right and p2 (slot 2, side 2) at 130 facing left, standing idle
// with control, full life (1000), no power, screen positions up to date.
// p3 (slot 3, side 1), p4 (slot 4, side 2) and the helper (slot 5, side 1,
// p1's) exist but are disabled until a test enables them.
#pragma once
#include <cstdint>
#include <string>

#include "game/p-make.h"
#include "support/controller-rig.h"
#include "support/game-fixture.h"
#include "support/snd-fake.h"

struct SCtrlRec;
struct StateDefTable;

class HitFixture {
 public:
  HitFixture();
  HitFixture(const HitFixture&) = delete;
  HitFixture& operator=(const HitFixture&) = delete;

  // Compiles states text against the character (its constants); the table
  // lives as long as the fixture. Null with the chain in *error.
  StateDefTable* Compile(const std::string& text, std::string* error = nullptr);
  // The controller of a one-controller state [Statedef 9999] whose keys
  // (after its type line and an always-true trigger) are given; null (with a
  // test failure) when it does not compile.
  SCtrlRec* Controller(const std::string& type, const std::string& keys);
  // Runs controller for player as the state runner does: SCtrlRun's result.
  static int Run(PlayerRec* player, SCtrlRec* controller) { return ControllerRig::Run(player, controller); }
  // Arms the player's HitDef from HitDef keys through the controller, and
  // puts it in an attacking state playing action.
  void Attack(PlayerRec* player, const std::string& keys, int32_t action = 200);

  // Stands the player at x facing that way, idle with control, pushing and
  // screen-bound, playing action 0, its screen position up to date.
  static void Stand(PlayerRec* player, float x, int32_t facing);
  static void Enable(PlayerRec* player);

  // The warnings ring's messages since the last call, without their header
  // lines, joined with '\n'.
  std::string TakeWarnings() { return ControllerRig::TakeWarnings(game_); }

  SndFakeInstalled sound;
  PlayerRec* p1 = nullptr;
  PlayerRec* p2 = nullptr;
  PlayerRec* p3 = nullptr;
  PlayerRec* p4 = nullptr;
  PlayerRec* helper = nullptr;
  CharData* character = nullptr;

 private:
  GameFixture game_;
  ControllerRig rig_;
};
