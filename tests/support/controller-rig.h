// What the controller fixtures share: characters added to a GameFixture's
// list and loaded, players of them placed in the player table's slots,
// states text compiled against a character, and controllers run through the
// real executor. Everything the rig made is freed with it: the players first
// (their slots emptied), then the state tables, the command labels and the
// characters.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "game/cmd-file.h"
#include "game/p-make.h"
#include "support/game-fixture.h"

struct SCtrlRec;
struct StateDefTable;

class ControllerRig {
 public:
  ControllerRig() = default;
  ~ControllerRig();
  ControllerRig(const ControllerRig&) = delete;
  ControllerRig& operator=(const ControllerRig&) = delete;

  // The character of the folder's definition, added to game's list and
  // loaded; null (ErrGameText says why) when it does not load.
  CharData* AddChar(GameFixture& game, const std::string& folder, const std::string& defFile);
  // Command labels from a commands file, for Compile: the character loader
  // keeps only the commands' numbers. False with the reason in *error.
  bool LabelsLoad(const std::string& path, std::string* error);
  const CommandList* labels() const { return &labels_; }

  // A player of character in slot, on side (1 or 2), reset again once the
  // side's leader is known, and enabled; null (with a test failure) when it
  // cannot be made.
  PlayerRec* Place(CharData* character, int32_t slot, int32_t side);

  // Compiles states text against the character's constants and the labels
  // (null for none); the table lives as long as the rig. Null with the
  // chain in *error.
  StateDefTable* Compile(const std::string& text, const CharData* character, const CommandList* labels,
                         std::string* error);
  // The first controller of state number in table, or null.
  static SCtrlRec* First(StateDefTable* table, int32_t number);
  // Runs controller for player as the state runner does (context built
  // from the player's slot and links): SCtrlRun's result.
  static int Run(PlayerRec* player, SCtrlRec* controller);

  // The warnings ring's messages since the last call, without their header
  // lines, joined with '\n'.
  static std::string TakeWarnings(const GameFixture& game);

 private:
  std::vector<int> chars_;
  std::vector<PlayerRec*> players_;
  std::vector<StateDefTable*> tables_;
  CommandList labels_{};
};
