// Hostile attack content in a duel: the input is the text of one state, of
// which the HitDef, velocity, position, target and binding controllers are
// kept (with the state's own settings); it becomes state 200, the attack of
// a generated fixture character (started by its x), and the fixture fights
// a demo character through the duel driver's match pass for 120 ticks,
// both attacking and the fixture walking in. Seeds are the demo characters' attack states.
// Whatever the values, nothing may trap: script problems are warnings.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "char-write.h"
#include "duel-setup.h"
#include "eval-guard.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/sctrl.h"
#include "game/state-def.h"
#include "lib/array.h"
#include "lib/util.h"
#include "support/duel-driver.h"

namespace {

constexpr int32_t kTicks = 120;

// The fixture's own states beside the attack: its commands' state -1, a
// stance, a walk, a landing and the reactions to being hit, each settling at once so
// that no landing or hit can keep the state machine turning.
const char* const kBaseStates =
    "[Statedef -1]\n"
    "[State -1, x]\ntype = ChangeState\nvalue = 200\ntriggerall = command = \"x\"\ntrigger1 = ctrl\n"
    "[Statedef 0]\ntype = S\nmovetype = I\nphysics = S\nctrl = 1\n"
    "[State 0, 1]\ntype = VelSet\ntrigger1 = time = 0\ny = 0\n"
    "[Statedef 20]\ntype = S\nmovetype = I\nphysics = S\nctrl = 1\n"
    "[State 20, 1]\ntype = VelSet\ntrigger1 = 1\nx = const(velocity.walk.fwd.x)\n"
    "[State 20, 2]\ntype = ChangeState\ntrigger1 = command != \"holdfwd\"\nvalue = 0\n"
    "[Statedef 52]\ntype = S\nmovetype = I\nphysics = S\n"
    "[State 52, 1]\ntype = VelSet\ntrigger1 = time = 0\ny = 0\n"
    "[State 52, 2]\ntype = PosSet\ntrigger1 = time = 0\ny = 0\n"
    "[State 52, 3]\ntype = ChangeState\ntrigger1 = time >= 2\nvalue = 0\nctrl = 1\n"
    "[Statedef 5000]\ntype = S\nmovetype = H\nphysics = N\n"
    "[State 5000, 1]\ntype = ChangeState\ntrigger1 = HitShakeOver\nvalue = 5001\n"
    "[Statedef 5001]\ntype = S\nmovetype = H\nphysics = S\n"
    "[State 5001, 1]\ntype = ChangeState\ntrigger1 = HitOver\nvalue = 0\nctrl = 1\n";

// The attack ends on its own after a while (an end the input cannot loop).
const char* const kAttackEnd = "[State 200, end]\ntype = ChangeState\ntrigger1 = time >= 40\nvalue = 0\nctrl = 1\n";

const char* const kKeptTypes[] = {
    "hitdef",       "reversaldef",   "velset",        "veladd",        "velmul",       "posset",
    "posadd",       "targetbind",    "bindtotarget",  "targetstate",   "targetpoweradd", "targetlifeadd",
    "targetvelset", "targetveladd",  "targetfacing",  "targetdrop",    "bindtoparent", "bindtoroot",
    "hitvelset",    "hitfallset",    "hitfalldamage", "hitfallvel",
};

std::string gFolder;
FuzzDuel gFight("duel_fuzz");

void FolderRemove() {
  std::error_code ignored;
  std::filesystem::remove_all(gFolder, ignored);
}

bool KeptType(const std::string& group) {
  std::istringstream lines(group);
  std::string line;
  while (std::getline(lines, line)) {
    std::string l = FuzzLower(FuzzTrim(line.substr(0, line.find(';'))));
    if (l.compare(0, 4, "type") != 0) continue;
    const size_t eq = l.find('=');
    if (eq == std::string::npos || FuzzTrim(l.substr(4, eq - 4)) != "") continue;
    const std::string type = FuzzTrim(l.substr(eq + 1));
    for (const char* kept : kKeptTypes) {
      if (type == kept) return true;
    }
    return false;
  }
  return false;
}

// The input's first statedef becomes state 200 with the kept controllers;
// everything else is dropped.
std::string AttackText(const std::string& input) {
  std::vector<std::string> groups;
  std::istringstream lines(input);
  std::string line;
  while (std::getline(lines, line)) {
    if (!FuzzTrim(line).empty() && FuzzTrim(line)[0] == '[') groups.emplace_back();
    if (!groups.empty()) groups.back() += line + "\n";
  }
  std::string out;
  bool inState = false;
  for (const std::string& g : groups) {
    const std::string header = FuzzLower(g.substr(0, g.find('\n')));
    if (header.find("statedef") != std::string::npos) {
      if (inState) break;
      inState = true;
      out += "[Statedef 200]\n" + g.substr(g.find('\n') + 1);
    } else if (inState && KeptType(g)) {
      out += g;
    }
  }
  if (!inState) return "";
  return out + kAttackEnd;
}

bool Evaluable(const StateDefTable* table) {
  for (int32_t d = 0; d < table->defs->capacity; ++d) {
    if (!table->defs->slots[d].used) continue;
    const StateDef* def = ArrayOf<StateDef>::At(table->defs, d);
    for (const CompiledExpr* e : FuzzStateDefExprs(*def)) {
      if (!FuzzEvaluable(*e)) return false;
    }
    for (int32_t c = 0; c < def->controllers->capacity; ++c) {
      if (def->controllers->slots[c].used && !FuzzControllerEvaluable(*ArrayOf<SCtrlRec>::At(def->controllers, c))) {
        return false;
      }
    }
  }
  return true;
}

// The fixture walks in and attacks every 16 ticks; the demo character jabs
// every 24.
std::vector<DuelInput> Script() {
  std::vector<DuelInput> events;
  for (int32_t t = 0; t < kTicks; t += 16) {
    events.push_back({t, 1, 2});              // right: the fixture's forward
    events.push_back({t + 4, 1, 2 | 0x10});
    events.push_back({t + 6, 1, 8});          // x
    events.push_back({t + 8, 1, 8 | 0x10});
  }
  for (int32_t t = 10; t < kTicks; t += 24) {
    events.push_back({t, 2, 8});
    events.push_back({t + 2, 2, 8 | 0x10});
  }
  return events;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/tarox-duel-fuzz-XXXXXX";
  if (!mkdtemp(folder)) return 0;
  gFolder = std::string(folder) + "/";
  std::atexit(FolderRemove);
  CharSpec spec;
  spec.name = "Fixture";
  spec.states = 0;  // its actions would take the numbers of the demo attacks
  CharFiles files = CharFilesMake(spec);
  // The demo attacks' actions, each with a body and a reach, so that the
  // attacks the seeds hold connect.
  for (int action : {210, 400, 600, 800, 810, 820, 821, 1000, 1100, 1110, 1200}) {
    files.files["test.air"] += "[Begin Action " + std::to_string(action) +
                               "]\nClsn2Default: 1\n Clsn2[0] = -10,-60, 10,0\nClsn1: 1\n Clsn1[0] = 0,-70, 45,-5\n"
                               "200,0, 0,0, 6\n200,0, 0,0, 6\n\n";
  }
  if (!files.WriteFolder(gFolder + "fixture/")) return 0;
  DuelOptions options;
  options.first = {gFolder + "fixture/", files.defFile};
  options.second = {"chars/brakka/", "brakka.def"};
  options.seed = 7;
  options.fightFromStart = true;
  gFight.Open(options);
  gFight.LabelsLoad(gFolder + "fixture/test.cmd", "the fixture's");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!gFight.duel || size > 16384) return 0;
  const std::string attack = AttackText(std::string(reinterpret_cast<const char*>(data), size));
  if (attack.empty()) return 0;
  StateDefTable* states = gFight.Begin(attack + kBaseStates, Evaluable);
  if (!states) return 0;
  Duel* duel = gFight.duel;
  PlayerRec* fixture = duel->p1;
  PlayerRec* opponent = duel->p2;
  gGame->pauseOwner = -1;
  fixture->pos[0] = fixture->posPrev[0] = 140.0f;
  opponent->pos[0] = opponent->posPrev[0] = 180.0f;
  fixture->stateSet = states;
  duel->SetScript(Script());
  for (int32_t t = 0; t < kTicks; ++t) duel->Tick();
  gFight.End(states);
  return 0;
}
