// Hostile spawning content in a duel: the input is read as the controller
// groups of one state, each of which becomes an Explod, ModifyExplod,
// Projectile, Helper, AfterImage or SuperPause controller (its own type when
// it is one of these, else the one its place picks) with the input's keys
// and values; they fill state 3000 of Brakka, who plays it through the duel
// driver's match pass for 120 ticks against Liora, its helpers running
// whatever state the input sends them to. Seeds are the demo characters'
// specials and hostile values of each controller. Whatever the values,
// nothing may trap, leak or write outside its pools: script problems are
// warnings.
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "duel-setup.h"
#include "eval-guard.h"
#include "game/effect-block.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/sctrl.h"
#include "game/spawn-block.h"
#include "game/state-def.h"
#include "lib/array.h"
#include "support/duel-driver.h"

namespace {

constexpr int32_t kTicks = 120;
constexpr int32_t kState = 3000;
constexpr size_t kGroupsMax = 24;

const char* const kTypes[] = {"explod", "modifyexplod", "projectile", "helper", "afterimage", "superpause"};

// Beside the spawning state: a stance and the reactions to being hit, each
// settling at once, so that nothing but the input's controllers runs long.
const char* const kBaseStates =
    "[Statedef 0]\ntype = S\nmovetype = I\nphysics = S\nctrl = 1\n"
    "[State 0, 1]\ntype = VelSet\ntrigger1 = time = 0\ny = 0\n"
    "[Statedef 5000]\ntype = S\nmovetype = H\nphysics = N\n"
    "[State 5000, 1]\ntype = ChangeState\ntrigger1 = HitShakeOver\nvalue = 5001\n"
    "[Statedef 5001]\ntype = S\nmovetype = H\nphysics = S\n"
    "[State 5001, 1]\ntype = ChangeState\ntrigger1 = HitOver\nvalue = 0\nctrl = 1\n";

FuzzDuel gFight("spawn_fuzz");

// The key of a "key = value" line, lower case; empty for any other line.
std::string KeyOf(const std::string& line) {
  const std::string l = FuzzTrim(line.substr(0, line.find(';')));
  const size_t eq = l.find('=');
  return eq == std::string::npos ? "" : FuzzLower(FuzzTrim(l.substr(0, eq)));
}

bool Spawner(const std::string& type) {
  for (const char* t : kTypes) {
    if (type == t) return true;
  }
  return false;
}

// One controller of state 3000 from a group's lines (its header dropped).
std::string Controller(const std::vector<std::string>& lines, size_t index) {
  std::string type, body;
  bool triggered = false;
  for (const std::string& line : lines) {
    const std::string key = KeyOf(line);
    if (key.empty()) continue;
    if (key == "type") {
      type = FuzzLower(FuzzTrim(line.substr(line.find('=') + 1)));
      continue;
    }
    if (key.compare(0, 7, "trigger") == 0) triggered = true;
    body += line + "\n";
  }
  if (!Spawner(type)) type = kTypes[index % std::size(kTypes)];
  return "[State " + std::to_string(kState) + ", " + std::to_string(index) + "]\ntype = " + type + "\n" +
         (triggered ? "" : "trigger1 = 1\n") + body;
}

std::string StateText(const std::string& input) {
  std::vector<std::vector<std::string>> groups;
  std::istringstream lines(input);
  std::string line;
  bool skipping = false;
  while (std::getline(lines, line)) {
    const std::string t = FuzzTrim(line);
    if (!t.empty() && t[0] == '[') {
      if (groups.size() == kGroupsMax) break;
      // A state's own header carries no controller.
      skipping = FuzzLower(t).find("statedef") != std::string::npos;
      if (!skipping) groups.emplace_back();
    } else if (!groups.empty() && !skipping) {
      groups.back().push_back(line);
    }
  }
  if (groups.empty()) return "";
  std::string out = "[Statedef " + std::to_string(kState) + "]\ntype = S\nmovetype = A\nphysics = N\nctrl = 0\n";
  for (size_t i = 0; i < groups.size(); ++i) out += Controller(groups[i], i);
  return out;
}

// The spawning blocks' expressions besides the controller's own.
bool BlockEvaluable(const SCtrlRec& rec) {
  if (!rec.block) return true;
  switch (rec.type) {
    case SCtrlType::Explod:
    case SCtrlType::ModifyExplod: return FuzzAllEvaluable(static_cast<const ExplodBlock*>(rec.block)->e);
    case SCtrlType::Helper: return FuzzAllEvaluable(static_cast<const HelperBlock*>(rec.block)->e);
    case SCtrlType::AfterImage: return FuzzAllEvaluable(static_cast<const AfterImageBlock*>(rec.block)->e);
    case SCtrlType::SuperPause: {
      const auto* b = static_cast<const SuperPauseBlock*>(rec.block);
      return FuzzAllEvaluable(b->e) && FuzzAllEvaluable(b->pause.e);
    }
    case SCtrlType::Projectile: {
      const auto* b = static_cast<const ProjectileBlock*>(rec.block);
      return FuzzAllEvaluable(b->e) && FuzzHitDefEvaluable(b->hitDef) && FuzzAllEvaluable(b->afterImage.e);
    }
    default: return true;
  }
}

bool Evaluable(const StateDefTable* table) {
  for (int32_t d = 0; d < table->defs->capacity; ++d) {
    if (!table->defs->slots[d].used) continue;
    const StateDef* def = ArrayOf<StateDef>::At(table->defs, d);
    for (int32_t c = 0; c < def->controllers->capacity; ++c) {
      if (!def->controllers->slots[c].used) continue;
      const SCtrlRec& rec = *ArrayOf<SCtrlRec>::At(def->controllers, c);
      if (!FuzzControllerEvaluable(rec) || !BlockEvaluable(rec)) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DuelOptions options;
  options.seed = 11;
  options.fightFromStart = true;
  gFight.Open(options);
  gFight.LabelsLoad(gFight.duel->Path("chars/brakka/brakka.cmd"), "Brakka's");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!gFight.duel || size > 16384) return 0;
  const std::string state = StateText(std::string(reinterpret_cast<const char*>(data), size));
  if (state.empty()) return 0;
  StateDefTable* states = gFight.Begin(state + kBaseStates, Evaluable);
  if (!states) return 0;
  Duel* duel = gFight.duel;
  // The first tick gives control (and the stance); the spawning state
  // starts after it.
  duel->Tick();
  PlayerRec* spawner = duel->p1;
  spawner->stateSet = states;
  PlayerStateSet(spawner, kState);
  for (int32_t t = 1; t < kTicks; ++t) duel->Tick();
  gFight.End(states);
  return 0;
}
