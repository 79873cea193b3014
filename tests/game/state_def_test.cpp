// State definitions: loading errors with their chains, and the runner's
// entry settings, persistence counters, hit pause and special states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "char-write.h"
#include "game/common.h"
#include "game/compile-ctx.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/sctrl-run.h"
#include "game/sctrl.h"
#include "game/state-def.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/text-ring.h"
#include "lib/txt-parse.h"
#include "lib/vfile.h"
#include "support/game-fixture.h"

namespace {

// Parses the string through an in-memory file. That file is closed as soon as the parse returns,
// so the result must not depend on it. The caller owns the TxtFile and ends it with TxtParseClose.
TxtFile* TextOf(const std::string& text) {
  VFile* f = VFileMemOpen(text.data(), text.size(), "rb");
  TxtFile* txt = TxtParseReadMem(f, kTxtReadOnly);
  VFileClose(f);
  return txt;
}

// Compiles text into a table; the chain of a failure goes to error.
StateDefTable* Compile(const std::string& text, std::string* error = nullptr) {
  // The text is closed before the table is returned, so the tests that read the table also show
  // that it stands without its source. On failure the result is null. The caller frees a table
  // with StateDefTableFree.
  TxtFile* txt = TextOf(text);
  CompileContext ctx;
  // Game options are passed when a fixture has set up gGame; otherwise the context gets null for
  // them.
  CompileContextInit(&ctx, nullptr, gGame ? &gGame->options : nullptr);
  StateDefTable* table = StateDefTableRead(txt, &ctx);
  TxtParseClose(txt);
  // The context is local to this call, so the message has to be copied out before returning.
  if (error) *error = ctx.errorText;
  return table;
}

// Builds n controller sections numbered from 1, so Controllers(2) gives [State 5, 1] and [State 5,
// 2]. The headers say 5 even where a test places them under another Statedef: a controller belongs
// to the definition it follows, not to the number in its own header.
std::string Controllers(int n, const char* body = "type = Null\ntrigger1 = 1\n") {
  std::string text;
  for (int i = 1; i <= n; ++i) text += "[State 5, " + std::to_string(i) + "]\n" + body;
  return text;
}

// The chain is compared whole. It runs from the innermost message outwards, one level per line, so
// a controller error names the fault, then the controller, then the state.
struct LoadCase {
  const char* what;
  std::string text;
  std::string chain;
};

TEST(StateDefLoad, ErrorsGiveTheirChains) {
  GameFixture game;
  // 12 characters, 240 x's and the closing bracket make a header of 253 characters. The chain must
  // repeat it uncut, in both of its lines.
  const std::string longHeader = "[Statedef 5 " + std::string(240, 'x') + "]";
  // In the "velset left over" row the chain starts with a line break: four values are one too many
  // for the key to load, yet the innermost message is empty. The last row has 513 controllers, one
  // past the limit.
  const LoadCase cases[] = {
      {"no statedef", "[Foo]\nx = 1\n", "Need at least one statedef"},
      {"no controller", "[Statedef 5]\ntype = S\n[Statedef 6]\n" + Controllers(1),
       "Need at least one state controller\nError in [Statedef 5]"},
      {"type", "[Statedef 5]\ntype = x\n" + Controllers(1), "State type \"x\" not valid\nError in [Statedef 5]"},
      {"movetype", "[Statedef 5]\nmovetype = Z\n" + Controllers(1),
       "State movetype \"Z\" not valid\nError in [Statedef 5]"},
      {"physics", "[Statedef 5]\nphysics = q\n" + Controllers(1),
       "State physics \"q\" not valid\nError in [Statedef 5]"},
      {"velset left over", "[Statedef 5]\nvelset = 1, 2, 3, 4\n" + Controllers(1), "\nError in [Statedef 5]"},
      {"controller", "[Statedef 5]\n" + Controllers(1, "type = Bogus\ntrigger1 = 1\n"),
       "Not a valid elem type: bogus\nError parsing [State 5, 1]\nError in [Statedef 5]"},
      {"trigger", "[Statedef 5]\n" + Controllers(1, "type = Null\n"),
       "Need at least 1 trigger\nError parsing [State 5, 1]\nError in [Statedef 5]"},
      {"long header", longHeader + "\n" + Controllers(1), "Can't access " + longHeader + "\nError in " + longHeader},
      {"513 controllers", "[Statedef 5]\n" + Controllers(513),
       "state 5 can only have max of 512 controllers\nError in [Statedef 5]"},
  };
  for (const LoadCase& k : cases) {
    std::string error;
    StateDefTable* table = Compile(k.text, &error);
    EXPECT_EQ(table, nullptr) << k.what;
    EXPECT_EQ(error, k.chain) << k.what;
    // Null is expected here. The call matters when a row wrongly loads, so that its table is not
    // leaked while the loop goes on to the next row.
    StateDefTableFree(table);
  }
  // The other side of the limit: exactly 512 controllers load, and all of them are kept.
  StateDefTable* full = Compile("[Statedef 5]\n" + Controllers(512));
  ASSERT_NE(full, nullptr) << "512 controllers are allowed";
  EXPECT_EQ(StateDefFind(full, 5)->controllers->used, 512);
  StateDefTableFree(full);
}

TEST(StateDefLoad, AppendNeedsAStatedefAndAddsToTheTable) {
  GameFixture game;
  StateDefTable* table = Compile("[Statedef 1]\n" + Controllers(1));
  ASSERT_NE(table, nullptr);
  CompileContext ctx;
  CompileContextInit(&ctx, nullptr, nullptr);
  TxtFile* none = TextOf("[Command]\nname = \"x\"\n");
  // A failed append returns 0 and leaves the table usable. The same table and context take the
  // next append.
  EXPECT_EQ(StateDefTableAppend(table, none, &ctx), 0);
  EXPECT_STREQ(ctx.errorText, "Need at least one statedef");
  TxtParseClose(none);
  TxtFile* more = TextOf("[Statedef 2]\n" + Controllers(2) + "[Statedef 1]\ntype = A\n" + Controllers(1));
  EXPECT_EQ(StateDefTableAppend(table, more, &ctx), 1);
  TxtParseClose(more);
  // One state from the first text plus two appended gives 3: the repeated state 1 is stored as an
  // entry of its own, although a lookup does not reach it.
  EXPECT_EQ(StateDefCount(table), 3);
  EXPECT_EQ(StateDefFind(table, 2)->controllers->used, 2);
  // Type A would read as 3. The 1 is the default of the first definition, which has no type key.
  EXPECT_EQ(StateDefFind(table, 1)->stateType, 1) << "the first definition of a number wins";
  StateDefTableFree(table);
}

TEST(StateDefLoad, ADefinitionIsReadFromTheFirstGroupOfItsName) {
  GameFixture game;
  // The second copy (another case, broken) is never compiled: its header
  // finds the first group.
  StateDefTable* table = Compile("[Statedef 3]\ntype = A\n" + Controllers(2) + "[STATEDEF 3]\ntype = x\n" +
                                 Controllers(1, "type = Bogus\ntrigger1 = 1\n") + "[Statedef 4]\n" + Controllers(1));
  ASSERT_NE(table, nullptr);
  // Both headers of state 3 add an entry, and state 4 makes the third. Since the second header
  // resolves to the first group, its invalid type and controller cause no error.
  EXPECT_EQ(StateDefCount(table), 3);
  EXPECT_EQ(StateDefFind(table, 3)->stateType, 3);
  EXPECT_EQ(StateDefFind(table, 3)->controllers->used, 2);
  EXPECT_NE(StateDefFind(table, 4), nullptr);
  StateDefTableFree(table);
}

// Covers three kinds of definition: a negative state whose invalid type and physics must not fail
// the load, a state without keys for the defaults, and a state with keys in mixed case.
TEST(StateDefLoad, KeysDefaultsAndSpecialStates) {
  GameFixture game;
  StateDefTable* table = Compile(
      "[Statedef -2]\ntype = x\nphysics = q\n[State -2, 1]\ntype = Null\ntrigger1 = 1\n"
      "[Statedef 0]\n[State 0]\ntype = Null\ntrigger1 = 1\n[State 0, 7]\ntype = Null\ntrigger1 = 1\n"
      "[Statedef 9]\ntype = u\nmovetype = a\nphysics = U\nsprpriority = 3\n" + Controllers(1));
  ASSERT_NE(table, nullptr);
  const StateDef* special = StateDefFind(table, -2);
  EXPECT_EQ(special->stateType, 0) << "keys of a negative state are ignored";
  EXPECT_EQ(special->physics, 0);
  const StateDef* zero = StateDefFind(table, 0);
  EXPECT_EQ(zero->stateType, 1);
  EXPECT_EQ(zero->moveType, 0);
  EXPECT_EQ(zero->physics, 0);
  EXPECT_EQ(zero->sprPriorityGiven, 0);
  // An absent juggle or ctrl compiles to the constant -1, and an absent velset part to -32760.
  // These values mark "not given", so they evaluate without a player.
  EXPECT_EQ(ExprEvalInt(nullptr, &zero->juggle, 0), -1);
  EXPECT_EQ(ExprEvalInt(nullptr, &zero->ctrl, 0), -1);
  EXPECT_EQ(ExprEvalFloat(nullptr, &zero->velset[1]), -32760.0f);
  EXPECT_EQ(ArrayKey2(zero->controllers, 0), -1) << "no ',' gives -1";
  // The second key of the controller array is the number after the comma in the header: [State 0,
  // 7] gives 7.
  EXPECT_EQ(ArrayKey2(zero->controllers, 1), 7);
  const StateDef* nine = StateDefFind(table, 9);
  // U is stored as -1 for both type and physics, apart from the values of real types. The runner
  // takes it as "keep what the player has".
  EXPECT_EQ(nine->stateType, -1);
  EXPECT_EQ(nine->moveType, 1);
  EXPECT_EQ(nine->physics, -1);
  // The flag separates a given sprpriority from an absent one, which the value alone could not do.
  EXPECT_EQ(nine->sprPriorityGiven, 1);
  EXPECT_EQ(StateDefFind(table, 8), nullptr);
  StateDefTableFree(table);
}

TEST(StateDefLoad, TheIndexFindsEveryStateOfALargeTable) {
  GameFixture game;
  StateDefTable* table = Compile(CharStatesText(100, 700, 1) + "[Statedef 100]\ntype = A\n" + Controllers(1));
  ASSERT_NE(table, nullptr);
  // Walks states 100 to 799, then tries the numbers just outside at both ends. The extra state 100
  // appended with type A must not displace the first one in the index.
  for (int n = 100; n < 800; ++n) ASSERT_NE(StateDefFind(table, n), nullptr) << n;
  EXPECT_EQ(StateDefFind(table, 99), nullptr);
  EXPECT_EQ(StateDefFind(table, 800), nullptr);
  EXPECT_EQ(StateDefFind(table, 100)->stateType, 1) << "first wins";
  StateDefTableFree(table);
}

// ---- The runner ----
//
// The controllers are the real ones: each that runs adds to a var, so the
// vars show which ran.

class RunnerTest : public ::testing::Test {
 protected:
  // The character goes through real files and the character cache, so the player has the data and
  // animations that the entry settings refer to.
  void SetUp() override {
    CharFiles c = CharFilesMake(CharSpec{});
    ASSERT_TRUE(c.WriteFolder(game.dir() / "chars/t/"));
    index = game.AddChar(game.dir() / "chars/t/", c.defFile);
    CharData* cd = CharCacheGet(index);
    ASSERT_NE(cd, nullptr) << ErrGameText();
    p = PlayerCreate(cd);
    ASSERT_NE(p, nullptr);
  }
  void TearDown() override {
    // The player goes first, because its stateSet and customStateSet may still point into the
    // tables freed next, and its character data is held by the cache until the release at the end.
    PlayerDestroy(p);
    StateDefTableFree(table);
    StateDefTableFree(other);
    CharCacheReleasePlain(index);
  }
  // Compiles the text and makes it the player's own state set. The previous table is not freed
  // here, so a test that calls this in a loop frees it first.
  void Use(const std::string& text) {
    std::string error;
    table = Compile(text, &error);
    ASSERT_NE(table, nullptr) << error;
    p->stateSet = table;
  }
  // One tick: a pass, then the time moves on.
  int Tick() {
    // Returns 1 when the pass changed the state. The time moves on even then, so a test that
    // checks the time after a change calls StateRunCurrent directly.
    const int r = StateRunCurrent(p);
    ++p->stateTime;
    return r;
  }

  GameFixture game;
  int index = -1;
  PlayerRec* p = nullptr;
  StateDefTable* table = nullptr;
  // A second table for tests that lend the player foreign states. It is a member so that TearDown
  // frees it even when an assertion ends the test early.
  StateDefTable* other = nullptr;
};

// Adds 1 to var 0 whenever it fires. The text ends inside its own section, so a test can append
// more keys, such as persistent, to the same controller.
const char* kCounter = "[State 5, 1]\ntype = VarAdd\ntrigger1 = 1\nv = 0\nvalue = 1\n";

TEST_F(RunnerTest, EntrySettingsApplyOnTheFirstTickOnly) {
  Use("[Statedef 5]\ntype = C\nmovetype = A\nphysics = A\nvelset = 3, -2\nctrl = 0\nsprpriority = 4\n"
      "poweradd = 10\nanim = 200\njuggle = 4\nhitcountpersist = 0\nmovehitpersist = 1\n" + std::string(kCounter));
  p->stateNo = 5;
  p->stateTime = 0;
  // The two counters start nonzero to show both persistence keys: hitcountpersist = 0 clears
  // hitCount, while movehitpersist = 1 keeps moveContact at 2.
  p->hitCount = 3;
  p->moveContact = 2;
  p->facing = -1;
  p->power = 100;
  Tick();
  EXPECT_EQ(p->stateType, 2);
  EXPECT_EQ(p->moveType, 1);
  EXPECT_EQ(p->physics, 3);
  EXPECT_FLOAT_EQ(p->vel[0], -3.0f) << "velset x is taken along the facing";
  EXPECT_FLOAT_EQ(p->vel[1], -2.0f);
  EXPECT_EQ(p->ctrl, 0);
  EXPECT_EQ(p->sprPriority, 4);
  // 100 plus the poweradd of 10. The later checks for 110 show that it is not added again.
  EXPECT_EQ(p->power, 110);
  EXPECT_EQ(AnimPlayerActionNo(p->anim), 200);
  EXPECT_EQ(p->hitDef.juggle, 4);
  EXPECT_EQ(p->hitDef.guardDist, 160) << "size.attack.dist";
  EXPECT_EQ(p->hitCount, 0);
  EXPECT_EQ(p->moveContact, 2);
  EXPECT_EQ(p->stateValid, 1);
  // Later ticks leave everything to the controllers.
  p->ctrl = 1;
  p->vel[0] = 0.0f;
  // The state time is now 1, so ctrl = 0 and velset must not overwrite the values just set.
  Tick();
  EXPECT_EQ(p->ctrl, 1);
  EXPECT_FLOAT_EQ(p->vel[0], 0.0f);
  EXPECT_EQ(p->power, 110);
  // A first tick in hit pause does not apply them either.
  p->stateTime = 0;
  // With the time back at 0, the hit pause alone holds the entry settings off; otherwise ctrl
  // would fall to 0 and power rise to 120.
  p->hitPause = 3;
  Tick();
  EXPECT_EQ(p->ctrl, 1);
  EXPECT_EQ(p->power, 110);
}

// A ctrl outside 0 and 1 is clamped with a warning: 5 becomes 1 and -2 becomes 0. The value -1
// equals the "not given" mark, so it changes nothing and stays silent. Illegal juggle and anim
// values warn without touching ctrl.
TEST_F(RunnerTest, EntryValuesOutOfRangeWarn) {
  struct Case {
    const char* keys;
    int ctrlBefore;
    int ctrlAfter;
    const char* warning;
  } cases[] = {
      {"ctrl = 5", 0, 1, "ctrl in statedef should be 1 or 0"},
      {"ctrl = -2", 0, 0, "ctrl in statedef should be 1 or 0"},
      {"ctrl = -1", 1, 1, nullptr},
      {"juggle = -3", 1, 1, "Illegal juggle points"},
      {"anim = -4", 1, 1, "illegal anim number"},
  };
  for (const Case& k : cases) {
    StateDefTableFree(table);
    Use(std::string("[Statedef 5]\n") + k.keys + "\n" + kCounter);
    // Each row starts with an empty clipboard, so a warning left by an earlier row can neither
    // satisfy this one nor break the row that expects none.
    TextRingClear(gGame->clipboard);
    p->stateNo = 5;
    p->stateTime = 0;
    p->ctrl = k.ctrlBefore;
    Tick();
    EXPECT_EQ(p->ctrl, k.ctrlAfter) << k.keys;
    if (k.warning) {
      EXPECT_NE(game.Warnings().find(k.warning), std::string::npos) << k.keys << ": " << game.Warnings();
    } else {
      EXPECT_EQ(game.Warnings(), "") << k.keys;
    }
  }
}

TEST_F(RunnerTest, TypeUKeepsTheTypesAndFacep2TurnsTowardsTheEnemy) {
  Use("[Statedef 5]\ntype = U\nmovetype = U\nphysics = U\nfacep2 = 1\n" + std::string(kCounter));
  PlayerRec enemy{};
  enemy.pos[0] = 50.0f;
  p->pos[0] = 100.0f;
  p->nearestEnemy = &enemy;
  p->stateNo = 5;
  p->stateTime = 0;
  // These values differ from the defaults of an empty definition (1, 0 and 0), so a type that was
  // reset instead of kept would show.
  p->stateType = 3;
  p->moveType = 2;
  p->physics = 2;
  Tick();
  EXPECT_EQ(p->stateType, 3);
  EXPECT_EQ(p->moveType, 2);
  EXPECT_EQ(p->physics, 2);
  EXPECT_EQ(p->facing, -1) << "the enemy was behind";
  // The enemy lives on the stack of this test, while the player lives until TearDown, so the
  // pointer is dropped before the enemy goes away.
  p->nearestEnemy = nullptr;
}

TEST_F(RunnerTest, AMissingStateClearsTheHitCountersOnItsFirstTick) {
  Use("[Statedef 5]\n" + std::string(kCounter));
  p->stateNo = 77;
  // Starts past the first tick, where a missing state leaves the counters alone. The time is then
  // set back to 0 to see them cleared, along with the attribute of the hit definition.
  p->stateTime = 1;
  p->hitCount = p->uniqHitCount = 2;
  p->hitDef.attr = 5;
  EXPECT_EQ(Tick(), 0);
  EXPECT_EQ(p->stateValid, 0);
  EXPECT_EQ(p->hitCount, 2) << "only on the first tick";
  p->stateTime = 0;
  Tick();
  EXPECT_EQ(p->hitCount, 0);
  EXPECT_EQ(p->uniqHitCount, 0);
  EXPECT_EQ(p->hitDef.attr, 0);
}

// A value of 3 fires on passes 1, 4, 7 and 10, so 4 times in 10. A value of 0 fires once and 1 on
// each pass. Large values do not mean long waits: 200 and 256 fire on each pass, and 258 acts like
// 2 (258 - 256), firing on passes 1, 3, 5, 7 and 9.
TEST_F(RunnerTest, PersistenceCountsPasses) {
  struct Case {
    int persistent;
    int fires;  // in 10 ticks
  } cases[] = {{0, 1}, {1, 10}, {3, 4}, {200, 10}, {256, 10}, {258, 5}};
  for (const Case& k : cases) {
    StateDefTableFree(table);
    Use("[Statedef 5]\n" + std::string(kCounter) + "persistent = " + std::to_string(k.persistent) + "\n");
    p->stateNo = 5;
    p->stateTime = 0;
    p->var[0] = 0;
    for (int t = 0; t < 10; ++t) Tick();
    EXPECT_EQ(p->var[0], k.fires) << "persistent = " << k.persistent;
  }
}

TEST_F(RunnerTest, InHitPauseOnlyIgnoreHitPauseControllersRun) {
  Use("[Statedef 5]\n" + std::string(kCounter) +
      "[State 5, 2]\ntype = VarAdd\ntrigger1 = 1\nv = 1\nvalue = 1\nignorehitpause = 1\n"
      "[State 5, 3]\ntype = VarAdd\ntrigger1 = 1\nv = 2\nvalue = 1\npersistent = 3\n");
  p->stateNo = 5;
  p->stateTime = 0;
  Tick();  // all fire once; the third now waits 3 passes
  p->hitPause = 4;
  for (int t = 0; t < 4; ++t) Tick();
  EXPECT_EQ(p->var[0], 1);
  // One pass before the pause and four during it make 5. The other two controllers stay at the 1
  // they had before it.
  EXPECT_EQ(p->var[1], 5);
  EXPECT_EQ(p->var[2], 1);
  p->hitPause = 0;
  Tick();
  Tick();
  // Two passes after the pause are still too few for a wait of 3; the next one fires. Had the four
  // paused passes counted, it would have fired already.
  EXPECT_EQ(p->var[2], 1) << "its counter did not move during the pause";
  Tick();
  EXPECT_EQ(p->var[2], 2);
}

TEST_F(RunnerTest, AChangeOfStateEndsThePassAndTagOutEndsItWithout) {
  Use("[Statedef 5]\n[State 5, 1]\ntype = TagOut\ntrigger1 = 1\n" + std::string(kCounter) +
      "[Statedef 6]\n[State 6, 1]\ntype = ChangeState\ntrigger1 = 1\nvalue = 5\n" + kCounter);
  p->stateNo = 5;
  p->stateTime = 0;
  EXPECT_EQ(StateRunCurrent(p), 0) << "no state change: the update does not run the state again";
  EXPECT_EQ(p->standby, 1);
  EXPECT_EQ(p->var[0], 0) << "the pass ended at tagout";
  p->stateNo = 6;
  // Called without Tick, which would move the new state's time from 0 to 1 before the check below.
  EXPECT_EQ(StateRunCurrent(p), 1);
  EXPECT_EQ(p->stateNo, 5);
  EXPECT_EQ(p->prevStateNo, 6);
  EXPECT_EQ(p->stateTime, 0);
  EXPECT_EQ(p->var[0], 0);
}

// Without a borrowed set, flags 3 and 7 run the player's own state and 4 runs nothing. With one, 3
// runs nothing: flag 4 must be present, and then flag 1 decides, so 7 runs the own state and 6 the
// borrowed one.
TEST_F(RunnerTest, SpecialStatesRunUnderTheirFlags) {
  Use("[Statedef -2]\n" + std::string("[State -2, 1]\ntype = VarAdd\ntrigger1 = 1\nv = 0\nvalue = 1\n"));
  std::string error;
  other = Compile("[Statedef -2]\n[State -2, 1]\ntype = VarAdd\ntrigger1 = 1\nv = 1\nvalue = 1\n", &error);
  ASSERT_NE(other, nullptr) << error;
  struct Case {
    bool custom;
    int flags;
    int own, borrowed;
  } cases[] = {
      {false, 3, 1, 0}, {false, 4, 0, 0}, {true, 3, 0, 0}, {true, 7, 1, 0}, {true, 6, 0, 1}, {false, 7, 1, 0},
  };
  for (const Case& k : cases) {
    p->var[0] = p->var[1] = 0;
    p->customStateSet = k.custom ? other : nullptr;
    StateRunSpecial(p, -2, k.flags);
    EXPECT_EQ(p->var[0], k.own) << k.custom << " " << k.flags;
    EXPECT_EQ(p->var[1], k.borrowed) << k.custom << " " << k.flags;
  }
  p->customStateSet = nullptr;
  p->hitPause = 2;
  p->var[0] = 0;
  StateRunSpecial(p, -2, 3);
  EXPECT_EQ(p->var[0], 0) << "hit pause holds special states too";
}

TEST_F(RunnerTest, StatesPastTheControllerLimitNeverRun) {
  Use("[Statedef 5]\n" + std::string(kCounter));
  StateDef* def = StateDefFind(table, 5);
  // The loader refuses more than 512 controllers, so the array is filled by hand to 513 after
  // loading to reach the runner's own check.
  ASSERT_TRUE(ArrayGrow(def->controllers, kStateControllerMax + 1));
  SCtrlRec extra{};
  while (def->controllers->used <= kStateControllerMax) ArrayAdd(def->controllers, &extra, 0, 0);
  p->stateNo = 5;
  p->stateTime = 3;
  p->hitPause = 2;  // even a pass that skips the entry settings checks it
  // The runner ends the process with code 1. The death test runs the call in a child process, so
  // this one carries on to TearDown.
  EXPECT_EXIT(StateRunCurrent(p), ::testing::ExitedWithCode(1), "state 5 can only have max of 512 controllers");
}

TEST_F(RunnerTest, PowerAddGoesToTheSideLeader) {
  Use("[Statedef 5]\npoweradd = 30\n" + std::string(kCounter));
  PlayerRec* leader = PlayerCreate(p->charData);
  gGame->slots[1] = leader;
  gGame->slots[3] = p;
  p->slot = 3;
  p->teamSide = leader->teamSide = 1;
  PlayerReset(p);
  // Set after the reset, so that the test's table is the one that runs whatever the reset leaves
  // in stateSet.
  p->stateSet = table;
  leader->power = 50;
  p->stateNo = 5;
  Tick();
  // 50 plus 30 goes to the player in slot 1. The player that ran the state keeps 0.
  EXPECT_EQ(leader->power, 80);
  EXPECT_EQ(p->power, 0);
  SCtrlContext context;
  SCtrlContextBuild(p, &context);
  EXPECT_EQ(context.powerOwner, leader);
  EXPECT_EQ(context.tagPartner, leader) << "slots 1 and 3 are partners";
  // The slots are emptied before the leader is destroyed, so the game keeps no pointer to a dead
  // player.
  gGame->slots[1] = nullptr;
  gGame->slots[3] = nullptr;
  PlayerDestroy(leader);
}

}  // namespace
