// Fixture players for controller tests: a small match of generated
// characters (two sides, side 1's partner in slot 3, a helper of the side-1
// leader in slot 5), each with its animations and states, placed and
// enabled, facing each other. A second character lends its states and
// animations for custom-state cases. Controllers are compiled from text and
// run through the real executor.
#pragma once
#include <cstdint>
#include <string>

#include "game/p-make.h"
#include "game/state-def.h"
#include "support/controller-rig.h"
#include "support/game-fixture.h"

struct SCtrlRec;

class SCtrlFixture {
 public:
  SCtrlFixture();
  SCtrlFixture(const SCtrlFixture&) = delete;
  SCtrlFixture& operator=(const SCtrlFixture&) = delete;

  // Compiles states text against the main character (its constants and
  // command labels: hadoken, x, holdfwd); the table lives as
  // long as the fixture. Null with the chain in *error on failure.
  StateDefTable* Compile(const std::string& text, std::string* error = nullptr);
  // The first controller of state number in table.
  static SCtrlRec* First(StateDefTable* table, int32_t number) { return ControllerRig::First(table, number); }
  // Runs controller for player as the state runner does (context built
  // from the player's slot and links): SCtrlRun's result.
  static int Run(PlayerRec* player, SCtrlRec* controller) { return ControllerRig::Run(player, controller); }
  // Puts the player into the other character's states (owner slot 2) with
  // its animations, playing the animation slot action of that set.
  void BorrowStates(PlayerRec* player, int32_t actionSlot);

  // The messages of the warnings ring since the last call, without their
  // header lines, joined with '\n'.
  std::string TakeWarnings() { return ControllerRig::TakeWarnings(game_); }

  GameFixture& game() { return game_; }
  CharData* mainChar() { return main_; }
  CharData* otherChar() { return other_; }

  PlayerRec* p1 = nullptr;      // slot 1, side 1
  PlayerRec* p2 = nullptr;      // slot 2, side 2
  PlayerRec* p3 = nullptr;      // slot 3, side 1: p1's partner
  PlayerRec* helper = nullptr;  // slot 5, p1's helper

 private:
  PlayerRec* Place(int32_t slot, int32_t side, float x, int32_t facing);

  GameFixture game_;
  ControllerRig rig_;
  CharData* main_ = nullptr;
  CharData* other_ = nullptr;
};
