// Player records made from cached characters, palettes, the variables kept
// between rounds, team sides, detaching, merged learning and the AI level.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "char-write.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "game/proj-list.h"
#include "game/state-def.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/pal-lib.h"
#include "lib/spr-lib.h"
#include "support/game-fixture.h"

namespace {

// The tests share gGame as their state: Add registers generated characters, Get loads them into
// the cache, and Team fills a side for PlayerSideLoad. Players left in gGame->slots belong to
// TearDown; a player kept only in a local pointer is destroyed by its test.
class PlayerTest : public ::testing::Test {
 protected:
  PlayerTest() : game(4) {}
  // Players go first, while the characters they point to are still cached and the game member is
  // still alive. Each slot is taken by reference so that it can be cleared once its player is
  // gone.
  void TearDown() override {
    for (PlayerRec*& slot : gGame->slots) {
      if (!slot) continue;
      PlayerDestroy(slot);
      slot = nullptr;
    }
    // Get takes a cache reference that the tests do not hand back, so the counts are zeroed here
    // instead of being released one by one.
    for (int i = 0; i < gGame->charCount; ++i) gGame->charList[i].refCount = 0;
    PlayerKeyHeldSet(nullptr);
  }

  // Writes the files to chars/<name>/ and returns the index in charList. Nothing is loaded yet;
  // that happens in Get or PlayerSideLoad. Two characters of one test need different names, or the
  // second would overwrite the first one's folder.
  int Add(const std::string& name, const CharSpec& spec = CharSpec{}) {
    const CharFiles c = CharFilesMake(spec);
    const std::string folder = game.dir() / ("chars/" + name + "/");
    EXPECT_TRUE(c.WriteFolder(folder));
    return game.AddChar(folder, c.defFile);
  }
  // Loads the character and counts one reference. A failed load is reported together with the
  // error chain, and null is still returned, since an ASSERT cannot be used in a function that
  // returns a value.
  CharData* Get(int index) {
    CharData* cd = CharCacheGet(index);
    EXPECT_NE(cd, nullptr) << ErrGameText();
    return cd;
  }
  // Entry 0 of side s: one member per character index, players s+1, s+3.
  void Team(int s, std::initializer_list<int> chars, int cpu = 0) {
    TeamRecord& t = gGame->team[s];
    // Clearing the whole record also drops persisted variables and members of an earlier setup, so
    // a side can be filled again within one test.
    t = TeamRecord{};
    t.entryCount = 1;
    for (int c : chars) {
      TeamMember* m = TeamMemberAdd(&t, s + 1, 0);
      m->charIndex = c;
      m->palNo = 1;
      m->cpu = cpu;
    }
  }

  GameFixture game;
};

// Follows the sprite's own palSlot into the given archive, which shows the palette the sprite
// really uses and not merely one that exists under some key. Null when the archive has no such
// sprite.
const Palette* PalOfSprite(SprArchive* archive, int group, int image) {
  const Sprite* spr = SprArchiveSpriteByKey(archive, group, image);
  return spr ? SprArchivePal(archive, spr->palSlot) : nullptr;
}

// One player makes two clones of the character's sprite archive, ownSprites and ownFxSprites. Both
// point to the character's archive as their base, share its images and carry separate palettes.
TEST_F(PlayerTest, APlayerSharesTheSpritesAndOwnsItsPalettes) {
  CharData* cd = Get(Add("a"));
  const int32_t firstId = gGame->nextPlayerId;
  PlayerRec* p = PlayerCreate(cd);
  ASSERT_NE(p, nullptr) << ErrGameText();
  EXPECT_EQ(p->id, firstId);
  EXPECT_EQ(gGame->nextPlayerId, firstId + 1);
  EXPECT_STREQ(p->name, "Tester");
  EXPECT_EQ(p->isHelper, 0);
  EXPECT_EQ(p->sideIndex, -1);
  EXPECT_EQ(p->stateSet, cd->states);
  EXPECT_EQ(p->cmdList, &cd->commands);
  EXPECT_EQ(std::memcmp(&p->consts, &cd->consts, sizeof p->consts), 0);
  EXPECT_EQ(p->life, 1000);
  EXPECT_EQ(AnimPlayerActionNo(p->anim), 0);
  EXPECT_EQ(p->sprites, p->ownSprites);
  EXPECT_EQ(p->ownSprites->base, cd->sprites);
  EXPECT_EQ(p->ownSprites->sprites, cd->sprites->sprites) << "images are shared";
  EXPECT_EQ(p->ownFxSprites->base, cd->sprites);
  EXPECT_NE(p->ownSprites->palettes, cd->sprites->palettes) << "palettes are its own";
  EXPECT_NE(p->ownFxSprites->palettes, p->ownSprites->palettes);
  Palette* own = SprArchivePal(p->ownSprites, 0);
  // The effect adds 40 to red in the player's palette 0. The character's addR staying 0 shows that
  // the effect parameters are copied with the palette and not shared.
  PalEffectAdd(own, 40, 0, 0);
  EXPECT_EQ(SprArchivePal(cd->sprites, 0)->params.addR, 0) << "an effect on the player leaves the character";
  // The base archive counts its clones, two for this one player. Destroying the player has to
  // bring the count back to 0.
  EXPECT_EQ(cd->sprites->cloneCount, 2);
  PlayerDestroy(p);
  EXPECT_EQ(cd->sprites->cloneCount, 0);
}

// A palette number n selects the character's palette (1,n) if there is one. With two ACT palettes,
// 1 gives (1,1) and 5 falls back to (1,0). A character without ACT palettes uses (0,0) from the
// sprite file whatever number is asked for.
TEST_F(PlayerTest, PalettesComeFromTheActFilesOrTheSpriteFile) {
  CharData* two = Get(Add("two"));
  CharData* none = Get(Add("none", CharSpec{.palettes = 0}));
  struct Case {
    CharData* cd;
    int palNo;
    int group, number;  // the character's palette the player's sprites use
  } cases[] = {{two, 1, 1, 1}, {two, 0, 1, 0}, {two, 5, 1, 0}, {none, 3, 0, 0}};
  for (const Case& k : cases) {
    PlayerRec* p = PlayerCreate(k.cd);
    ASSERT_NE(p, nullptr);
    PlayerPalApply(p, k.palNo);
    // The expected colours are looked up in the character's archive, so both of the player's
    // clones are compared with their common source.
    const Palette* want = SprArchivePalByKey(k.cd->sprites, k.group, k.number);
    ASSERT_NE(want, nullptr);
    for (SprArchive* archive : {p->ownSprites, p->ownFxSprites}) {
      EXPECT_EQ(PalOfSprite(archive, 0, 0)->colors, want->colors) << k.palNo;
      EXPECT_EQ(PalOfSprite(archive, 9000, 0)->colors, want->colors) << "the portrait too";
    }
    PlayerDestroy(p);
  }
}

// A null character makes a helper record: it has its own sprite archive, target list, clipboard
// and projectile list, but no states, character or effect sprites. Its projectile capacity comes
// from gGame->playerProjectileMax, and the list has no animations or sprites yet.
TEST_F(PlayerTest, AHelperPoolRecordHasNoCharacter) {
  PlayerRec* h = PlayerCreate(nullptr);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->isHelper, 1);
  EXPECT_STREQ(h->name, "");
  EXPECT_EQ(h->stateSet, nullptr);
  EXPECT_EQ(h->charData, nullptr);
  EXPECT_EQ(h->ownFxSprites, nullptr);
  EXPECT_NE(h->ownSprites, nullptr);
  EXPECT_NE(h->targets, nullptr);
  EXPECT_NE(h->clipboard, nullptr);
  ASSERT_NE(h->projList, nullptr);
  EXPECT_EQ(h->projList->projectiles->used, 0);
  EXPECT_EQ(h->projList->projectiles->capacity, gGame->playerProjectileMax);
  EXPECT_EQ(h->projList->anims, nullptr);
  EXPECT_EQ(h->projList->sprites, nullptr);
  PlayerDestroy(h);
  char name[kCharNameSize];
  // The 47 letters already fill the name field, so nothing of the "'s helper" suffix fits. A short
  // name such as "Alba" gets the suffix whole.
  PlayerHelperNameFormat(name, std::string(47, 'p').c_str());
  EXPECT_EQ(std::string(name), std::string(47, 'p').substr(0, 47)) << "cut to the name field";
  PlayerHelperNameFormat(name, "Alba");
  EXPECT_STREQ(name, "Alba's helper");
}

TEST_F(PlayerTest, TheProjectileListIsMadeWithThePlayer) {
  CharData* cd = Get(Add("kit"));
  ASSERT_NE(cd, nullptr);
  PlayerRec* p = PlayerCreate(cd);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->projList->anims, cd->anims);
  // The list takes the sprites from fxSprites, the set in use, while the animations come straight
  // from the character.
  EXPECT_EQ(p->projList->sprites, p->fxSprites);
  PlayerDestroy(p);
  gGame->playerProjectileMax = -1;  // a list that cannot be made
  // The text is emptied first, so the message checked next must come from this call. Creation
  // fails as a whole: no player is returned when only its projectile list cannot be made.
  ErrGameTextSet("");
  EXPECT_EQ(PlayerCreate(cd), nullptr);
  EXPECT_STREQ(ErrGameText(), "Can't create projectile array.");
  EXPECT_EQ(PlayerCreate(nullptr), nullptr);
  EXPECT_STREQ(ErrGameText(), "Can't create projectile array.");
}

// The persist constants are the first index that survives a round. With 50 and 30, var[50] to
// var[59] and fvar[30] to fvar[39] are kept; with 0 and 0 everything is, and with 60 and 40
// nothing is.
TEST_F(PlayerTest, PersistRangesFollowTheConstants) {
  CharData* cd = Get(Add("a"));
  PlayerRec* p = PlayerCreate(cd);
  struct Case {
    int ints, floats;
  } cases[] = {{50, 30}, {0, 0}, {60, 40}};
  for (const Case& k : cases) {
    // The player's own copy of the constants is changed, so the character stays as loaded. The
    // index for the float variables is an integer too, hence .i in both lines.
    p->consts.v[kCnstIntPersistIndex].i = k.ints;
    p->consts.v[kCnstFloatPersistIndex].i = k.floats;
    for (int i = 0; i < 60; ++i) p->var[i] = i + 1;
    for (int i = 0; i < 40; ++i) p->fvar[i] = static_cast<float>(i) + 0.5f;
    PersistVarStore store;
    // The store starts full of 0x7f bytes, so the zeros expected below the persist index must have
    // been written by the save.
    std::memset(&store, 0x7f, sizeof store);
    PlayerPersistSave(p, &store);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(store.intVars[i], i >= k.ints ? i + 1 : 0) << k.ints << " " << i;
    for (int i = 0; i < 40; ++i) EXPECT_EQ(store.floatVars[i], i >= k.floats ? i + 0.5f : 0.0f);
    // The marker -1 tells restored variables from untouched ones. With index 50, var[49] stays -1
    // after the restore and becomes 0 only in PlayerReset, while var[50] is 51 after both.
    for (int i = 0; i < 60; ++i) p->var[i] = -1;
    PlayerPersistRestore(p, &store);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(p->var[i], i >= k.ints ? i + 1 : -1) << "lower variables are kept";
    PlayerReset(p);
    for (int i = 0; i < 60; ++i) EXPECT_EQ(p->var[i], i >= k.ints ? i + 1 : 0) << "and cleared by a reset";
  }
  PlayerDestroy(p);
}

// Follows one side through load, play, unload and a second load. Members 0 and 1 of side 0 become
// players 1 and 3, and only the second is run by the computer.
TEST_F(PlayerTest, SidesLoadAndUnloadTheirMembers) {
  const int a = Add("a"), b = Add("b");
  Team(0, {a, b});
  gGame->team[0].entries[0].members[1].cpu = 1;
  ASSERT_EQ(PlayerSideLoad(0), 1) << ErrGameText();
  PlayerRec* p1 = gGame->slots[1];
  PlayerRec* p3 = gGame->slots[3];
  ASSERT_TRUE(p1 && p3);
  EXPECT_EQ(p1->slot, 1);
  EXPECT_EQ(p3->slot, 3);
  EXPECT_EQ(p3->sideIndex, 0);
  EXPECT_EQ(p3->teamSide, 1);
  EXPECT_EQ(p3->memberIndex, 1);
  EXPECT_EQ(p1->enabled + p3->enabled, 2);
  EXPECT_EQ(gGame->enabledCount, 2);
  EXPECT_EQ(gGame->firstSlot, 1);
  EXPECT_EQ(gGame->lastSlot, 3);
  EXPECT_EQ(p1->ai.isAi, 0);
  EXPECT_EQ(p3->ai.isAi, 1);
  EXPECT_EQ(p1->keyConfig, &gGame->defaultKeys[0]);
  EXPECT_EQ(p1->palNo, 1);
  EXPECT_EQ(p3->palGroupFlag.words[1], 1u << 2);
  // playerChars counts from 0 while slots count from 1, so player 3 is found at index 2 and player
  // 1 at index 0.
  EXPECT_EQ(gGame->playerChars[2], gGame->charList[b].charData);
  EXPECT_EQ(gGame->charList[a].refCount, 1);
  // The round's reset makes the side share the leader's gauge.
  PlayerReset(p1);
  PlayerReset(p3);
  // Power set on the second member is read back from the leader, because powerRef of both leads to
  // one gauge after the reset.
  PlayerPowerSet(p3, 500);
  EXPECT_EQ(p1->power, 500);
  EXPECT_EQ(*p3->powerRef, 500);
  // Variables from the persist index up outlive the round.
  p1->var[55] = 7;
  // Index 10 lies below the integer persist index of 50 and has to be lost, while var[55] and
  // fvar[35] lie above their limits of 50 and 30 and have to return after the next load.
  p1->var[10] = 9;
  p1->fvar[35] = 2.5f;
  // The entry in play is copied to currentEntry before the side is unloaded. The same is done
  // again before the second unload at the end.
  gGame->currentEntry[0] = gGame->team[0].entries[0];
  ASSERT_EQ(PlayerSideUnload(0), 1);
  EXPECT_EQ(gGame->slots[1], nullptr);
  EXPECT_EQ(gGame->slots[3], nullptr);
  EXPECT_EQ(gGame->playerChars[0], nullptr);
  EXPECT_EQ(gGame->enabledCount, 0);
  EXPECT_EQ(gGame->charList[a].refCount, 0) << "the characters are released";
  EXPECT_EQ(gGame->charList[b].refCount, 0);
  EXPECT_TRUE(CharCacheIsLoaded(a)) << "and stay cached";
  // The unload writes the variables to persist[entry][member] of the team, which is where the next
  // load finds them although the player record itself is gone.
  EXPECT_EQ(gGame->team[0].persist[0][0].intVars[55], 7);
  ASSERT_EQ(PlayerSideLoad(0), 1);
  EXPECT_EQ(gGame->slots[1]->var[55], 7);
  EXPECT_EQ(gGame->slots[1]->var[10], 0);
  EXPECT_FLOAT_EQ(gGame->slots[1]->fvar[35], 2.5f);
  gGame->currentEntry[0] = gGame->team[0].entries[0];
  PlayerSideUnload(0);
}

// Swaps the character of a loaded side. The player is made anew, so its power has to be carried
// across by the reload.
TEST_F(PlayerTest, ReloadingASideKeepsItsPower) {
  const int a = Add("a"), b = Add("b");
  Team(0, {a});
  ASSERT_EQ(PlayerSideLoad(0), 1);
  gGame->currentEntry[0] = gGame->team[0].entries[0];
  gGame->slots[1]->power = 700;
  // currentEntry still names a while the team's entry now names b. The reload has to release the
  // first and load the second, which the two charList checks below confirm.
  gGame->team[0].entries[0].members[0].charIndex = b;
  PlayerSideReload(0);
  ASSERT_NE(gGame->slots[1], nullptr);
  EXPECT_EQ(gGame->slots[1]->charData, gGame->charList[b].charData);
  EXPECT_EQ(gGame->slots[1]->power, 700);
  EXPECT_EQ(gGame->slots[1]->powerShown, 700);
  EXPECT_EQ(gGame->charList[a].refCount, 0);
  // The member was set up as a human player, so only demo mode can turn it into a computer player
  // here.
  gGame->demoMode = 1;
  PlayerSideAiMark();
  EXPECT_EQ(gGame->slots[1]->ai.isAi, 1);
  gGame->demoMode = 0;
  PlayerSideUnload(0);
}

// Side 1 holds players 2 and 4. The first loads and the second fails, so the chain must end in p4.
// Its lines run from the innermost cause outwards: definition file, full path, player.
TEST_F(PlayerTest, ASideThatCannotLoadSaysWhichPlayer) {
  const int good = Add("good");
  const int bad = game.AddChar(game.dir() / "chars/missing/", "missing.def");
  Team(1, {good, bad});
  EXPECT_EQ(PlayerSideLoad(1), 0);
  EXPECT_EQ(std::string(ErrGameText()), "Can't open missing.def\nError loading " + (game.dir() / "chars/missing/") +
                                            "missing.def\nError loading p4");
}

TEST_F(PlayerTest, MissingRequiredSpritesAndActionsAreListed) {
  Team(0, {Add("a")});
  ASSERT_EQ(PlayerSideLoad(0), 1);
  // The id is read from the player because it comes from a running counter and is part of the
  // warning text.
  const int id = gGame->slots[1]->id;
  const std::string warnings = game.Warnings();
  const std::string who = "Tester (" + std::to_string(id) + ")";
  // Each warning lists the first eight missing entries and then "(more)". The sprites go through
  // 5000 to 5002 for image 0 before image 10, so the order of the search is fixed by this text as
  // well.
  EXPECT_NE(warnings.find(who + " missing required sprites:\n5000,0, 5001,0, 5002,0, 5000,10, 5001,10, 5002,10, "
                                "5000,20, 5001,20 (more)"),
            std::string::npos)
      << warnings;
  EXPECT_NE(warnings.find(who + " missing required animation actions:\n10, 11, 12, 20, 21, 40, 41, 42 (more)"),
            std::string::npos)
      << warnings;
  gGame->currentEntry[0] = gGame->team[0].entries[0];
  PlayerSideUnload(0);
}

// Player q refers to p in every way set up below, and the helper has p as its root. After the
// detach none of these may still lead to p, since p could then be destroyed with pointers left
// behind.
TEST_F(PlayerTest, DetachingCutsEveryLinkToThePlayer) {
  CharData* cd = Get(Add("a"));
  PlayerRec* p = PlayerCreate(cd);
  PlayerRec* q = PlayerCreate(cd);
  PlayerRec* helper = PlayerCreate(nullptr);
  gGame->slots[1] = p;
  gGame->slots[2] = q;
  gGame->slots[5] = helper;
  p->slot = 1;
  q->slot = 2;
  helper->slot = 5;
  PlayerEnableSet(1, 1);
  PlayerEnableSet(2, 1);
  PlayerEnableSet(5, 1);
  helper->root = p;
  q->nearestEnemy = q->lastEnemy = p;
  q->getHit.lastAttacker = p;
  q->bind.bindTo = p;
  q->bind.bindTime = 5;
  // The borrowed states are recorded together with the slot of their owner, 1 for p. Both have to
  // go, with -1 meaning no owner.
  q->customStateSet = p->stateSet;
  q->customStateOwner = 1;
  q->animSetOverride = cd->anims;
  TargetEntry onP{p, 3, 1, {0, 0, 0}, 0, 0};
  ArrayAdd(q->targets, &onP, 0, 0);
  // The link in the other direction: p's own target list holds q, and q is marked as bound. The
  // detach empties that list and clears the mark on q.
  TargetEntry onQ{q, 3, 1, {0, 0, 0}, 4, 0};
  ArrayAdd(p->targets, &onQ, 0, 0);
  q->getHit.isBound = 1;
  // Three players are enabled. Switching p off leaves two, and the removal of its helper during
  // the detach leaves one.
  PlayerEnableSet(1, 0);
  EXPECT_EQ(PlayerDetach(p), 1);
  EXPECT_EQ(q->nearestEnemy, nullptr);
  EXPECT_EQ(q->lastEnemy, nullptr);
  EXPECT_EQ(q->getHit.lastAttacker, nullptr);
  EXPECT_EQ(q->bind.bindTime, 0);
  EXPECT_EQ(q->bind.bindTo, nullptr);
  EXPECT_EQ(q->customStateSet, nullptr);
  EXPECT_EQ(q->customStateOwner, -1);
  EXPECT_EQ(q->animSetOverride, nullptr);
  EXPECT_EQ(q->targets->used, 0);
  EXPECT_EQ(p->targets->used, 0);
  EXPECT_EQ(q->getHit.isBound, 0);
  EXPECT_EQ(helper->enabled, 0) << "p's helper is removed";
  EXPECT_EQ(gGame->enabledCount, 1);
}

// A small learned move with one situation, in state 0, and one command label. The label list ends
// at -1, and the first attack and hurt boxes are marked unknown so that they do not count as
// measured.
AiMoveRecord Move(int stateNo, int hitFlags = 0) {
  AiMoveRecord r{};
  r.stateNo = stateNo;
  r.situationCount = 1;
  r.situations[0].stateNo = 0;
  r.commands.labels[0] = 2;
  r.commands.labels[1] = -1;
  r.hitFlags = hitFlags;
  r.attackBox[0].mean = kAiUnknown;
  r.hurtBox[0].mean = kAiUnknown;
  return r;
}

// Destroying a player merges what it learned into its character. The two players bring 50
// different ground moves each, more than the ground array takes, and what does not fit is dropped
// without an error.
TEST_F(PlayerTest, LearnedMovesThatDoNotFitAreDroppedWhenPlayersGo) {
  CharData* cd = Get(Add("a"));
  PlayerRec* one = PlayerCreate(cd);
  PlayerRec* two = PlayerCreate(cd);
  for (int i = 0; i < 50; ++i) {
    AiMoveRecord a = Move(1000 + i), b = Move(2000 + i);
    ArrayAdd(one->ai.learnData.ground, &a, 0, a.stateNo);
    ArrayAdd(two->ai.learnData.ground, &b, 0, b.stateNo);
  }
  // State 1000 is also among the ground moves, but ground and air have separate arrays, so the
  // full ground array does not keep this one out.
  AiMoveRecord again = Move(1000, 4);
  ArrayAdd(two->ai.learnData.air, &again, 0, again.stateNo);
  PlayerDestroy(one);
  PlayerDestroy(two);
  EXPECT_EQ(cd->aiLearn.ground->used, kAiGroundRecords) << "the full array keeps what fitted";
  EXPECT_EQ(cd->aiLearn.air->used, 1);
  PlayerRec* three = PlayerCreate(cd);
  EXPECT_EQ(AiLearnDataCount(&three->ai.learnData), kAiGroundRecords + 1) << "a new player learns from the character";
  PlayerDestroy(three);
  EXPECT_EQ(cd->aiLearn.ground->used, kAiGroundRecords) << "merging the same moves adds none";
}

// The first record is changed and the second only read. The damage mean moves a twentieth of the
// way from 100 towards 200 and gives 105, while the maximum takes the larger value at once.
TEST(AiMoveMerge, FoldsOneRecordIntoAnother) {
  AiMoveRecord old = Move(200, 4), fresh = Move(200, 8);
  old.attr = 0;
  fresh.attr = 9;
  fresh.situations[0].stateNo = 20;
  fresh.commands.labels[0] = 5;
  fresh.commands.labels[1] = 6;
  fresh.commands.labels[2] = -1;
  old.damage = {100.0f, 100, 100, 0.0f};
  fresh.damage = {200.0f, 200, 200, 0.0f};
  fresh.moveEnd[2].time = {10.0f, 10, 10, 0.0f};
  AiMoveMerge(&old, &fresh, -1);
  EXPECT_EQ(old.situationCount, 2);
  EXPECT_EQ(old.commands.labels[0], 5);
  EXPECT_EQ(old.commands.labels[1], -1) << "only the newer first label";
  // Flags 4 and 8 disagree and the result is -1, not a combination of the two.
  EXPECT_EQ(old.hitFlags, -1);
  EXPECT_EQ(old.attr, 0) << "0 merged with another value keeps the old";
  EXPECT_FLOAT_EQ(old.damage.mean, 105.0f);
  EXPECT_EQ(old.damage.max, 200);
  EXPECT_FLOAT_EQ(old.damage.spread, 5.0f);
  EXPECT_FLOAT_EQ(old.moveEnd[2].time.mean, 10.0f) << "copied when the old one had none";
  AiMoveMerge(&old, &fresh, -1);
  EXPECT_EQ(old.situationCount, 2) << "a known situation is not added twice";
}

// The level is the difficulty plus a bonus that a ramp gives for n, the matches already won
// through, or side 2's wins in survival. Each ramp holds a start and an end point as {n, bonus},
// and the result stays within 8.
TEST_F(PlayerTest, TheAiLevelFollowsTheRampOfTheMatch) {
  gGame->options.Difficulty = 4;
  gGame->aiRamps[kAiRampArcade] = AiRamp{{0, 0}, {4, 4}};
  gGame->aiRamps[kAiRampTeam] = AiRamp{{3, 1}, {2, 6}};  // end before start
  gGame->aiRamps[kAiRampSurvival] = AiRamp{{0, -2}, {10, 2}};
  struct Case {
    int humanSide, teamMode, entries, gameType, runMatchNo, wins, level;
  } cases[] = {
      {0, 0, 1, 0, 3, 0, 4},  // no human side: no ramp
      {1, 0, 1, 0, 1, 0, 4},  // first match: n = 0
      {1, 0, 1, 0, 0, 0, 4},  // never below 0
      {1, 0, 1, 0, 3, 0, 6},  // n = 2: 4 + 4 * 2 / 4
      {1, 0, 1, 0, 9, 0, 8},  // clamped to 8
      {2, 1, 1, 0, 6, 0, 8},  // team ramp: n = 5 is past its end, 4 + 6 clamped
      {2, 0, 2, 0, 4, 0, 5},  // two entries use the team ramp too: n = 3 at its start
      {1, 0, 1, 1, 9, 5, 4},  // survival: base 4, n = side 1's wins: 4 - 2 + 4 * 5 / 10
  };
  for (const Case& k : cases) {
    gGame->humanSide = k.humanSide;
    // The opponent of the human side decides whether the team ramp applies. Human side 1 faces
    // team[1]; for 2, and also for 0, team[0] is filled.
    TeamRecord& other = gGame->team[k.humanSide == 1 ? 1 : 0];
    other.entries[0].mode = k.teamMode;
    other.entryCount = k.entries;
    gGame->gameType = k.gameType;
    gGame->runMatchNo = k.runMatchNo;
    gGame->roundsWon[1] = k.wins;
    EXPECT_EQ(PlayerAiLevelCompute(), k.level) << k.humanSide << " " << k.runMatchNo;
  }
  gGame->gameType = 0;
}

int gHeld[3];  // key codes held
// Unused places in gHeld and unset keys are both 0, so code 0 must not count as held; otherwise
// every unset key would seem pressed.
int Held(int32_t code) { return code != 0 && (code == gHeld[0] || code == gHeld[1] || code == gHeld[2]); }

// Each rotation moves the first entry to the end. From 012 one gives 120 and two give 201; from
// 0123 two give 2301. Members, saved variables and portraits have to move together.
TEST_F(PlayerTest, TurnOrderRotatesWithEntriesPersistAndPortraits) {
  PlayerKeyHeldSet(Held);
  KeyConfig& keys = gGame->defaultKeys[0];
  keys.key[1] = 72;  // up
  keys.key[2] = 77;  // forward (right)
  keys.key[4] = 75;  // back (left)
  struct Case {
    int side, entries, held0, held1;
    int cpu;
    const char* order;
  } cases[] = {
      {0, 3, 75, 0, 0, "201"},   // left: two single rotations
      {0, 3, 77, 0, 0, "120"},   // right: one
      {0, 3, 77, 75, 0, "120"},  // right wins
      {1, 3, 77, 0, 0, "201"},   // side 2 reverses
      {0, 4, 72, 0, 0, "2301"},  // up with four left: two
      {0, 3, 72, 0, 0, "012"},   // up otherwise: nothing
      {0, 3, 75, 0, 1, "012"},   // a computer side never rotates
      {0, 1, 75, 0, 0, "0"},
  };
  SprArchive* portraits[4];
  for (const Case& k : cases) {
    TeamRecord& t = gGame->team[k.side];
    // The previous case has left its entries rotated, so each case starts from a fresh record in
    // the order 0, 1, 2 and so on.
    t = TeamRecord{};
    t.entryCount = k.entries;
    for (int i = 0; i < k.entries; ++i) {
      t.entries[i].memberCount = 1;
      t.entries[i].members[0].charIndex = i;
      t.entries[i].members[0].cpu = k.cpu;
      t.persist[i][0].intVars[0] = i;
      // The portraits are only compared as pointers, so any distinct address will do. They are not
      // real archives, which is why the loop at the end clears them before the teardown.
      portraits[i] = reinterpret_cast<SprArchive*>(&t.entries[i]);
      gGame->portraits[k.side][i] = portraits[i];
    }
    gHeld[0] = k.held0;
    gHeld[1] = k.held1;
    PlayerTeamOrderRotate(k.side);
    std::string order;
    for (int i = 0; i < k.entries; ++i) {
      // charIndex was set to the starting position, so it tells where the entry now at i came from
      // and which variables and portrait belong to it.
      const int was = t.entries[i].members[0].charIndex;
      order += static_cast<char>('0' + was);
      EXPECT_EQ(t.persist[i][0].intVars[0], was);
      EXPECT_EQ(gGame->portraits[k.side][i], portraits[was]) << "the portrait moves with its entry";
    }
    EXPECT_EQ(order, k.order) << k.side << " " << k.held0;
  }
  for (auto& side : gGame->portraits) {
    for (SprArchive*& p : side) p = nullptr;
  }
}

}  // namespace
