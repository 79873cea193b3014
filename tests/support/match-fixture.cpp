/*
 * Loads two generated characters and builds a frozen moment of a fight from them: four players, a
 * helper, a helper's helper, projectiles, targets and explods. The constructor loads and creates,
 * then Arrange writes the values, most of them straight into the records without running a tick.
 * Values differ between players so that an expression read from the wrong one gives a wrong
 * number. Compile turns expression text into something a test can evaluate against this moment.
 */
#include "support/match-fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "char-write.h"
#include "game/common.h"
#include "game/compile-ctx.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/proj-list.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/text-ring.h"
#include "lib/timer.h"
#include "lib/util.h"

namespace {

constexpr int32_t kFixtureHelperMax = 8;

// Returns the index in the character list, or -1 when the files could not be written. The base
// names both the folder and the files in it.
int32_t AddCharacter(GameFixture& game, const char* name, const char* base) {
  CharSpec spec;
  spec.name = name;
  spec.base = base;
  spec.sound = false;
  const CharFiles files = CharFilesMake(spec);
  const std::string folder = game.dir() / ("chars/" + std::string(base) + "/");
  if (!files.WriteFolder(folder)) return -1;
  return game.AddChar(folder, files.defFile);
}

// Position and previous position are the same, so the player shows no movement from the tick
// before.
void Place(PlayerRec* p, float x, float y, int32_t facing) {
  p->pos[0] = p->posPrev[0] = x;
  p->pos[1] = p->posPrev[1] = y;
  p->pos[2] = p->posPrev[2] = 0.0f;
  if (p->facing != facing) PlayerTurn(p);
}

// Writes the fields alone, without a state change: no controller runs and the animation stays as
// it was.
void State(PlayerRec* p, int32_t stateNo, int32_t stateType, int32_t moveType, int32_t time) {
  p->stateNo = stateNo;
  p->stateType = stateType;
  p->moveType = moveType;
  p->stateTime = time;
}

void Target(PlayerRec* attacker, PlayerRec* target, int32_t hitId) {
  // The id goes on the target, while the attacker's list is keyed by the target's player id. Both
  // sides are needed for a target to be found by hit id.
  target->getHit.chainId = hitId;
  TargetEntry entry{};
  entry.target = target;
  entry.targetId = target->id;
  ArrayAdd(attacker->targets, &entry, target->id, 0);
}

}  // namespace

FixtureMatch::FixtureMatch() : game_(4, kFixtureHelperMax) {
  charIndex_[0] = AddCharacter(game_, "Kestrel", "kestrel");
  charIndex_[1] = AddCharacter(game_, "Marten", "marten");
  kestrel = charIndex_[0] >= 0 ? CharCacheGet(charIndex_[0]) : nullptr;
  marten = charIndex_[1] >= 0 ? CharCacheGet(charIndex_[1]) : nullptr;
  // Tests use the players without asking, so a failed load ends the program here instead of
  // leaving null pointers.
  if (!kestrel || !marten) {
    std::fprintf(stderr, "fixture characters did not load: %s\n", ErrGameText());
    std::abort();
  }
  CompileContext ctx;
  CompileContextInit(&ctx, nullptr, nullptr);
  // The commands come from the first character alone and serve the expressions of every player.
  const std::string cmdPath = game_.dir() / "chars/kestrel/kestrel.cmd";
  if (!CmdFileLoad(cmdPath.c_str(), &commands_, &ctx)) {
    std::fprintf(stderr, "fixture commands did not load: %s\n", ctx.errorText);
    std::abort();
  }
  p1 = Make(kestrel, 1, 1);
  p2 = Make(marten, 2, 2);
  p3 = Make(kestrel, 3, 1);
  p4 = Make(marten, 4, 2);
  helper = Make(kestrel, 5, 1);
  sub = Make(kestrel, 6, 1);
  // The pool points at the fixture's own array and starts empty; Arrange fills it.
  explodPool_ = ExplodPool{explods_, static_cast<int32_t>(sizeof explods_ / sizeof explods_[0]), 0};
  Arrange();
}

FixtureMatch::~FixtureMatch() {
  // The pool is a member of this fixture, so the global pointer to it is cleared before anything
  // else goes.
  gGame->explods = nullptr;
  for (PlayerRec*& slot : gGame->slots) {
    if (!slot) continue;
    PlayerDestroy(slot);
    slot = nullptr;
  }
  gGame->enabledCount = 0;
  // First 0 and last -1 make an empty range, so a loop from first to last does nothing.
  gGame->firstSlot = 0;
  gGame->lastSlot = -1;
  CmdListFree(&commands_);
  for (int32_t index : charIndex_) {
    // The count is checked first, so a character that a test already released is not released
    // again.
    if (index >= 0 && gGame->charList[index].refCount > 0) CharCacheReleasePlain(index);
  }
}

PlayerRec* FixtureMatch::Make(CharData* cd, int32_t slot, int32_t side) {
  PlayerRec* p = PlayerCreate(cd);
  if (!p) {
    std::fprintf(stderr, "fixture player did not create: %s\n", ErrGameText());
    std::abort();
  }
  p->slot = slot;
  p->teamSide = side;
  // Sides count from 1 and the side index from 0: side 2 has index 1.
  p->sideIndex = side - 1;
  // The player goes into the slot table before it is enabled, because enabling takes a slot number
  // and not a player.
  gGame->slots[slot] = p;
  PlayerEnableSet(slot, 1);
  return p;
}

void FixtureMatch::Arrange() {
  GameState& g = *gGame;
  g.gameTick = 100;
  g.roundNo = 2;
  g.roundPhase = 2;
  g.phaseTimer = 50;
  g.runMatchNo = 1;
  g.roundResult = g.roundWinner = g.drawGames = g.roundCounted = 0;
  // Rounds won are indexed by side, 1 and 2, while the team tables below are indexed from 0.
  g.roundsWon[1] = g.roundsWon[2] = 0;
  g.humanSide = 1;
  g.gameTypeRule = 0;
  g.cameraX = 10.0f;
  g.cameraY = -5.0f;
  g.cameraIntX = 10;
  g.cameraIntY = -5;
  g.stageZOffset = 200;
  g.stage.screenLeft = g.stage.screenRight = 15;
  for (int side = 0; side < 2; ++side) {
    g.team[side].entryCount = 1;
    g.team[side].roundsToWin = 2;
    g.team[side].maxDrawGames = 1;
    g.currentEntry[side].mode = 1;
  }
  TimerFrameRateSet(60);

  PlayerRec* all[] = {p1, p2, p3, p4, helper, sub};
  for (PlayerRec* p : all) {
    PlayerEnableSet(p->slot, 1);
    // The reset comes before the values below, which it could otherwise overwrite.
    PlayerReset(p);
    StrCopy(p->name, sizeof p->name, p->charData->name);
    p->standby = 0;
    std::memset(p->var, 0, sizeof p->var);
    std::memset(p->fvar, 0, sizeof p->fvar);
    std::memset(p->sysVar, 0, sizeof p->sysVar);
    std::memset(p->sysFVar, 0, sizeof p->sysFVar);
    p->depthScale = 1.0f;
    p->palNo = 0;
    p->roundsExisted = 0;
    // Projectiles from an earlier arrangement must go, or the three added below would be counted
    // on top of them.
    ProjListClear(p->projList);
  }

  // Side 1.
  Place(p1, 100.0f, 0.0f, 1);
  State(p1, 200, 1, 1, 3);
  p1->prevStateNo = 0;
  p1->ctrl = 0;
  p1->life = 900;
  *p1->powerRef = 1500;
  p1->hitDef.attr = 0x001 | 0x008;  // S, NA
  PlayerActionSet(p1, 200);
  // The action starts anew in the line above, and four ticks move it on from its beginning.
  for (int i = 0; i < 4; ++i) AnimPlayerTick(p1->anim);
  p1->moveContact = 2;
  p1->moveContactTime = 3;
  p1->hitCount = 2;
  p1->uniqHitCount = 1;
  // The active table is indexed by the command's place in the list, so the label must exist in the
  // command file.
  p1->cmdActive.active[Command("x")] = 1;
  p1->projContactId = 3;
  p1->projContactKind = 2;
  p1->projContactTime = 6;
  // In flight halfway to p2 (without a guard distance).
  ProjRec flying{3, kProjFlying}, removing{4, kProjRemoving};
  flying.pos[0] = removing.pos[0] = 150.0f;
  flying.facing = removing.facing = 1;
  // Two flying with id 3 and one being removed with id 4: counting by id gives 2 and 1, and
  // counting the whole list gives 3.
  ArrayAdd(p1->projList->projectiles, &flying, 0, 0);
  ArrayAdd(p1->projList->projectiles, &flying, 0, 1);
  ArrayAdd(p1->projList->projectiles, &removing, 0, 2);
  p1->palNo = 1;
  p1->var[1] = 7;
  p1->fvar[2] = 2.5f;
  p1->sysVar[0] = 3;
  p1->sysFVar[1] = -1.5f;
  p1->roundsExisted = 1;

  Place(p3, 60.0f, 0.0f, 1);

  Place(helper, 130.0f, 0.0f, 1);
  State(helper, 1000, 2, 0, 5);
  Place(sub, 140.0f, -10.0f, 1);
  State(sub, 1001, 3, 0, 1);
  for (PlayerRec* h : {helper, sub}) {
    h->isHelper = 1;
    // Both have p1 as root, but the parents below differ: p1 for the helper, and the helper for
    // sub. That tells a root lookup from a parent lookup.
    h->root = p1;
  }
  helper->parent = p1;
  helper->parentId = p1->id;
  helper->helperId = 11;
  sub->parent = helper;
  sub->parentId = helper->id;
  sub->helperId = 12;
  PlayerHelperNameFormat(helper->name, p1->name);
  // This name is built from the helper's, so the helper's must be made first.
  PlayerHelperNameFormat(sub->name, helper->name);
  helper->life = 440;
  sub->life = 420;
  // The same variable is 7 on p1, so a read shows whose variable it took.
  helper->var[1] = 31;

  // Side 2.
  Place(p2, 180.0f, 0.0f, -1);
  p2->life = 750;
  p2->getHit.hitTime = 9;
  p2->getHit.hitShakeTime = 2;
  p2->getHit.xVel = -3.5f;
  Place(p4, 250.0f, -30.0f, -1);
  State(p4, 50, 3, 0, 8);
  p4->life = 600;

  // Two targets with different hit ids: asking for 5 must find p2, and 7 must find p4.
  Target(p1, p2, 5);
  Target(p1, p4, 7);

  // Nearest enemies are given by hand and not measured, so moving a player in a test does not
  // change them.
  p1->nearestEnemy = p3->nearestEnemy = helper->nearestEnemy = sub->nearestEnemy = p2;
  p2->nearestEnemy = p4->nearestEnemy = p1;

  int32_t n = 0;
  auto explod = [&](int32_t owner, int32_t id) { explods_[n++] = ExplodRec{1, 1, 0, owner, id}; };
  // Entries past the ones added stay zero, also when an earlier arrangement had used them.
  std::memset(explods_, 0, sizeof explods_);
  // p1 owns three and p2 one. Id 50 occurs twice for p1 but three times in the pool, so a count
  // that ignores the owner is wrong by one.
  explod(p1->id, 50);
  explod(p1->id, 50);
  explod(p1->id, 51);
  explod(p2->id, 50);
  explodPool_.count = n;
  g.explods = &explodPool_;

  // Clearing comes last, so warnings raised by the arranging do not reach the test.
  TextRingClear(g.clipboard);
}

bool FixtureMatch::Compile(const std::string& text, CompiledExpr* expr, std::string* error) const {
  static CompileContext ctx;  // large: kept off the stack
  // The context is shared by all calls and set up afresh in each, so an error text has to be
  // copied out before the next compile.
  CompileContextInit(&ctx, &commands_, nullptr);
  if (ExprCompile(text.c_str(), expr, &ctx, nullptr, kExprAny)) return true;
  // Joins the compiler's own message and the library's with a bar. The caller may pass null when
  // the text is not wanted.
  if (error) *error = std::string(ctx.errorText) + " | " + ctx.libErrorText;
  return false;
}

int32_t FixtureMatch::Command(const char* label) const {
  return CmdListFindLabel(&commands_, label, static_cast<int32_t>(std::strlen(label)));
}

std::string FixtureMatch::Warnings() const { return game_.Warnings(); }

std::string FixtureMatch::TakeWarnings() {
  // The text is copied before the ring is cleared, so a second call returns just what came in
  // between.
  std::string all = game_.Warnings();
  TextRingClear(gGame->clipboard);
  return all;
}
