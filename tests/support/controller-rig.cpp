/*
 * Sets up just enough of a running game for single state controllers to be executed in tests, with
 * gGame as the state the steps share. A character is loaded first, then placed as a player; states
 * text compiled against that character gives a table, whose first controller is picked out and run
 * for the player. The messages of that run are then drained from the clipboard ring.
 */
#include "support/controller-rig.h"

#include <gtest/gtest.h>

#include <sstream>

#include "game/common.h"
#include "game/compile-ctx.h"
#include "game/game-state.h"
#include "game/p-update.h"
#include "game/sctrl-run.h"
#include "game/sctrl.h"
#include "game/state-def.h"
#include "lib/array.h"
#include "lib/text-ring.h"
#include "lib/txt-parse.h"
#include "lib/vfile.h"

// Each slot is cleared before its player is destroyed, so the table never points at a freed one,
// and first 0 with last -1 leaves an empty slot range. Characters go last because the players were
// made from them and the tables compiled against their constants.
ControllerRig::~ControllerRig() {
  for (PlayerRec* p : players_) {
    gGame->slots[p->slot] = nullptr;
    PlayerDestroy(p);
  }
  gGame->enabledCount = 0;
  gGame->firstSlot = 0;
  gGame->lastSlot = -1;
  for (StateDefTable* t : tables_) StateDefTableFree(t);
  CmdListFree(&labels_);
  for (int index : chars_) CharCacheReleasePlain(index);
}

CharData* ControllerRig::AddChar(GameFixture& game, const std::string& folder, const std::string& defFile) {
  const int index = game.AddChar(folder, defFile);
  CharData* character = CharCacheGet(index);
  if (character) chars_.push_back(index);
  return character;
}

bool ControllerRig::LabelsLoad(const std::string& path, std::string* error) {
  CompileContext ctx;
  CompileContextInit(&ctx, nullptr, nullptr);
  if (CmdFileLoad(path.c_str(), &labels_, &ctx)) return true;
  *error = ctx.errorText;
  return false;
}

PlayerRec* ControllerRig::Place(CharData* character, int32_t slot, int32_t side) {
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

StateDefTable* ControllerRig::Compile(const std::string& text, const CharData* character, const CommandList* labels,
                                      std::string* error) {
  VFile* f = VFileMemOpen(text.data(), text.size(), "rb");
  TxtFile* txt = TxtParseReadMem(f, kTxtReadOnly);
  VFileClose(f);
  CompileContext ctx;
  CompileContextInit(&ctx, labels, &gGame->options);
  ctx.consts = &character->consts;
  StateDefTable* table = StateDefTableRead(txt, &ctx);
  TxtParseClose(txt);
  // Copied on success too, so the returned table, not *error, tells whether compiling worked.
  if (error) *error = ctx.errorText;
  if (table) tables_.push_back(table);
  return table;
}

SCtrlRec* ControllerRig::First(StateDefTable* table, int32_t number) {
  StateDef* def = StateDefFind(table, number);
  // A state without controllers gives null just as a missing state does.
  if (!def || def->controllers->used == 0) return nullptr;
  return ArrayOf<SCtrlRec>::At(def->controllers, 0);
}

int ControllerRig::Run(PlayerRec* p, SCtrlRec* c) {
  SCtrlContext context;
  SCtrlContextBuild(p, &context);
  return SCtrlRun(p, c, &context);
}

std::string ControllerRig::TakeWarnings(const GameFixture& game) {
  std::string all = game.Warnings();
  // Emptied only after the text was taken, so the next call starts with newer messages.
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
