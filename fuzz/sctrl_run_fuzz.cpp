// The controllers at run time over any states file: the input is compiled
// into the states of a generated fixture character (the demo characters'
// command labels, so their files compile), and four players of it (two
// sides, a partner and a helper) run those states through player control,
// the state runner and the executor for a few hundred ticks, pressing
// buttons the input's last bytes choose, with the hit pass after every
// tick's updates. Hostile values must warn or clamp, never trap.
#include <unistd.h>

#include <cstdio>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "char-write.h"
#include "eval-guard.h"
#include "game/cmd-buf.h"
#include "game/cmd-file.h"
#include "game/common.h"
#include "game/compile-ctx.h"
#include "game/config.h"
#include "game/game-state.h"
#include "game/hitdef.h"
#include "game/p-info.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/sctrl.h"
#include "game/spawn-block.h"
#include "game/st-trig.h"
#include "game/state-def.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/log.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "support/duel-driver.h"
#include "support/game-fixture.h"
#include "txt-input.h"

namespace {

constexpr int32_t kTicks = 300;
// State changes one player may make in one tick; beyond this the run stops
// the player's tick instead of ending the program as the update would.
constexpr int32_t kLoopMax = 64;

const char* const kCommands =
    "[Defaults]\ncommand.time = 15\ncommand.buffer.time = 1\n"
    "[Command]\nname = \"recovery\"\ncommand = x+y\ntime = 1\n"
    "[Command]\nname = \"QCF_x\"\ncommand = ~D, DF, F, x\n"
    "[Command]\nname = \"QCB_x\"\ncommand = ~D, DB, B, x\n"
    "[Command]\nname = \"DP_y\"\ncommand = ~F, D, DF, y\n"
    "[Command]\nname = \"FF\"\ncommand = F, F\ntime = 10\n"
    "[Command]\nname = \"BB\"\ncommand = B, B\ntime = 10\n"
    "[Command]\nname = \"x\"\ncommand = x\ntime = 1\n"
    "[Command]\nname = \"y\"\ncommand = y\ntime = 1\n"
    "[Command]\nname = \"holdfwd\"\ncommand = /$F\ntime = 1\n"
    "[Command]\nname = \"holdback\"\ncommand = /$B\ntime = 1\n"
    "[Command]\nname = \"holdup\"\ncommand = /$U\ntime = 1\n"
    "[Command]\nname = \"holddown\"\ncommand = /$D\ntime = 1\n"
    "[Statedef -1]\n[State -1, 1]\ntype = Null\ntrigger1 = 0\n";

std::string gFolder;
CharData* gChar = nullptr;
CommandList gLabels{};  // the same commands with their labels, for compiling
PlayerRec* gPlayers[4] = {};
constexpr int32_t kSlots[4] = {1, 2, 3, 5};

void FolderRemove() {
  std::error_code ignored;
  std::filesystem::remove_all(gFolder, ignored);
}

PlayerRec* Place(int32_t slot, int32_t side) {
  PlayerRec* p = PlayerCreate(gChar);
  if (!p) return nullptr;
  p->slot = slot;
  p->teamSide = side;
  p->sideIndex = side - 1;
  gGame->slots[slot] = p;
  gGame->activeMark[slot] = 1;
  PlayerEnableSet(slot, 1);
  return p;
}

void Start(PlayerRec* p, StateDefTable* states, float x) {
  PlayerReset(p);
  p->stateSet = states;
  p->pos[0] = x;
  if (p->teamSide == 2) PlayerTurn(p);
  if (p->slot == 5) {
    p->isHelper = 1;
    p->parent = p->root = gPlayers[0];
    p->parentId = gPlayers[0]->id;
  }
}

// Int-only operators end the program on a float operand, as they must (the
// expression fuzz target covers them); states that hold one are compiled and
// freed but not run.
template <size_t N>
bool AnyMayMismatch(const CompiledExpr (&slots)[N]) {
  for (const CompiledExpr& e : slots) {
    if (FuzzMayMismatch(e)) return true;
  }
  return false;
}

bool HitDefMayMismatch(const HitDefBlock& b) {
  return AnyMayMismatch(b.e) || AnyMayMismatch(b.palFx.e) || AnyMayMismatch(b.shake.e) ||
         AnyMayMismatch(b.fallShake.e);
}

// The parameter blocks the controllers that run evaluate.
bool BlockMayMismatch(const SCtrlRec* rec) {
  if (!rec->block) return false;
  switch (rec->type) {
    case SCtrlType::HitDef:
    case SCtrlType::ReversalDef: return HitDefMayMismatch(*static_cast<const HitDefBlock*>(rec->block));
    case SCtrlType::Projectile: {
      const auto* b = static_cast<const ProjectileBlock*>(rec->block);
      return AnyMayMismatch(b->e) || HitDefMayMismatch(b->hitDef);
    }
    case SCtrlType::HitOverride: return AnyMayMismatch(static_cast<const HitOverrideBlock*>(rec->block)->e);
    default: return false;
  }
}

bool StatesMayMismatch(const StateDefTable* table) {
  for (int32_t d = 0; d < table->defs->capacity; ++d) {
    if (!table->defs->slots[d].used) continue;
    const StateDef* def = ArrayOf<StateDef>::At(table->defs, d);
    for (const CompiledExpr* e : FuzzStateDefExprs(*def)) {
      if (FuzzMayMismatch(*e)) return true;
    }
    for (int32_t c = 0; c < def->controllers->capacity; ++c) {
      if (!def->controllers->slots[c].used) continue;
      const SCtrlRec* rec = ArrayOf<SCtrlRec>::At(def->controllers, c);
      if (AnyMayMismatch(rec->slot) || BlockMayMismatch(rec)) return true;
      for (int32_t t = 0; t < rec->triggers->capacity; ++t) {
        if (rec->triggers->slots[t].used && FuzzMayMismatch(*ArrayOf<CompiledExpr>::At(rec->triggers, t))) return true;
      }
    }
  }
  return false;
}

void Update(PlayerRec* p) {
  StateRunSpecial(p, -3, 3);
  StateRunSpecial(p, -2, 7);
  StateRunSpecial(p, -1, 3);
  for (int32_t loops = 0; loops < kLoopMax && StateRunCurrent(p); ++loops) {
  }
  if (p->posFreeze > 0) {
    --p->posFreeze;
  } else {
    for (int axis = 0; axis < 3; ++axis) p->pos[axis] += p->vel[axis];
  }
  if (p->physics == 3) p->vel[1] += p->consts.v[kCnstYAccel].f;
  if (p->physics == 1) p->vel[0] *= p->consts.v[kCnstStandFriction].f;
  if (p->hitPause > 0) --p->hitPause;
  ++p->stateTime;
  if (p->hitPause <= 0 && p->anim && p->anim->animSet) AnimPlayerTick(p->anim);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/tarox-sctrlrun-fuzz-XXXXXX";
  if (!mkdtemp(folder)) return 0;
  gFolder = std::string(folder) + "/";
  std::atexit(FolderRemove);
  LogFolderSet(folder);
  CharFiles files = CharFilesMake(CharSpec{});
  files.files["test.cmd"] = kCommands;
  if (!files.WriteFolder(gFolder)) return 0;
  TestAllegroInit();  // the game variables' screen buffers need the library
  GameStateCreate();
  gGame->helperMax = 4;
  GameVarsInit();
  OptionsDefaults();
  gChar = CharLoadByPath(gFolder.c_str(), files.defFile.c_str());
  static CompileContext ctx;
  CompileContextInit(&ctx, nullptr, nullptr);
  const std::string cmd = gFolder + "test.cmd";
  if (!gChar || !CmdFileLoad(cmd.c_str(), &gLabels, &ctx)) {
    std::fprintf(stderr, "sctrl_run_fuzz: the fixture character does not load: %s %s\n", ErrGameText(), ctx.errorText);
    std::abort();
  }
  gGame->controlEnabled = 1;
  gGame->roundPhase = 2;
  DuelStageSet();
  const int32_t sides[4] = {1, 2, 1, 1};
  for (int i = 0; i < 4; ++i) gPlayers[i] = Place(kSlots[i], sides[i]);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!gChar || !gPlayers[3] || size > 32768) return 0;
  TxtFile* txt = FuzzTxtRead(data, size);
  if (!txt) return 0;
  static CompileContext ctx;  // large: kept off the stack
  CompileContextInit(&ctx, &gLabels, &gGame->options);
  ctx.consts = &gChar->consts;
  StateDefTable* states = StateDefTableRead(txt, &ctx);
  TxtParseClose(txt);
  if (!states) return 0;
  if (StatesMayMismatch(states)) {
    StateDefTableFree(states);
    return 0;
  }

  const float starts[4] = {100.0f, 220.0f, 60.0f, 120.0f};
  for (int i = 0; i < 4; ++i) {
    if (!gPlayers[i]->enabled) PlayerEnableSet(kSlots[i], 1);
    Start(gPlayers[i], states, starts[i]);
  }
  gGame->roundPhase = 2;
  gGame->gameTick = 0;
  // Button presses and releases from the input's last bytes.
  const uint8_t pattern = size ? data[size - 1] : 0;
  for (int32_t tick = 0; tick < kTicks; ++tick) {
    for (PlayerRec* p : gPlayers) {
      if (!p->enabled) continue;
      if (tick % 7 == 0) {
        const int32_t button = 1 + (pattern + tick / 7 + p->slot) % kCmdBtnStart;
        CmdBufPushFacing(&p->cmdBuf, button | (tick % 14 ? kCmdEvRelease : 0));
      }
      p->nearestEnemy = PlayerNearestEnemyFind(p);
      PlayerControlTick(p);
    }
    for (PlayerRec* p : gPlayers) {
      if (p->enabled) Update(p);
    }
    PlayerCollideAll();
    ++gGame->gameTick;
  }
  for (PlayerRec* p : gPlayers) {
    p->stateSet = nullptr;
    p->customStateSet = nullptr;
  }
  StateDefTableFree(states);
  return 0;
}
