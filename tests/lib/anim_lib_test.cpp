/*
 * Checks the animation text loader, the player that steps through a loaded set, the drawing calls
 * and the collision box lists, mainly by comparing exact numbers. Load writes a text to a
 * temporary file and parses it, and the tests then read the resulting structures or run a player
 * over them. The fixtures build on each other: AnimFile loads, AnimPlay adds a sprite archive and
 * a player, and AnimDraw diverts drawing into global vectors. A player points into its set and
 * archive, so it is freed before them. The tests for element parsing and box lists need no
 * fixture.
 */
#include "lib/anim-lib.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "lib/spr-lib.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "support/temp-dir.h"

namespace {

// Many expected numbers below come from this text, so a changed line here breaks tests far away.
// Action 0 has element times 3, 0, 4 and 3, with Loopstart ahead of the third element. The last
// header is in lower case and repeats number 7: it still counts, which makes five actions. The
// line under [Some Other Group] must not end up as an element of action 30.
constexpr char kAnimText[] =
    "; test animations\n"
    "[Begin Action 0]\n"
    "Clsn2Default: 1\n"
    " Clsn2[0] = -10, 0, 10, -60\n"
    "Clsn1Default: 1\n"
    " Clsn1[0] = 0,0,5,5\n"
    "0,0, 0,0, 3\n"
    "Clsn1: 1\n"
    " Clsn1[0] = 10, -5, -10, 5\n"
    "0,1, 5,-2, 0, H\n"
    "Loopstart\n"
    "L0,2, 0,0, 4, V, AS64D192\n"
    "0,3, 1,1, 3,,A\n"
    "\n"
    "[Begin Action 7]\n"
    "1,0, 0,0, 5\n"
    "[Begin Action 20]\n"
    "0,0, 0,0, 2\n"
    "0,1, 0,0, -1\n"
    "[Begin Action 30]\n"
    "; no element lines\n"
    "[Some Other Group]\n"
    "1,1,1,1,1\n"
    "[begin action 7]\n"
    "2,0,0,0,9\n";

class AnimFile : public ::testing::Test {
 protected:
  // Each call overwrites the same file and clears the error text first, so a message checked
  // afterwards comes from this load. The path stays in path_ because the loader's messages end
  // with it. The caller frees the returned set; a failed load gives null.
  AnimSet* Load(const std::string& text, float sx = 1.0f, float sy = 1.0f) {
    path_ = dir_.Write("test.air", text);
    UtilErrorTextSet("");
    return AnimLoad(path_.c_str(), sx, sy);
  }
  // An action's number is its second key and the first key is 0. With a repeated number the lookup
  // gives the earlier action, here the 7 in slot 1.
  AnimAction* Action(AnimSet* set, int number) {
    return ArrayOf<AnimAction>::Get(set->actions, 0, number);
  }
  // The index counts from 0, unlike the "element 2" style of the parser's messages, which counts
  // from 1.
  AnimElement* Elem(AnimAction* action, int index) { return ArrayOf<AnimElement>::At(action->elements, index); }
  TempDir dir_;
  std::string path_;
};

TEST_F(AnimFile, ParsesActionsElementsAndLoopStart) {
  AnimSet* set = Load(kAnimText);
  ASSERT_NE(set, nullptr) << UtilErrorText();
  EXPECT_EQ(set->actionCount, 5);
  EXPECT_EQ(ArrayFind(set->actions, 0, 7), 1) << "the first of two actions 7";
  AnimAction* a0 = Action(set, 0);
  ASSERT_EQ(a0->elementCount, 4);
  // The sum of the element times: 3 + 0 + 4 + 3.
  EXPECT_EQ(a0->totalTime, 10);
  EXPECT_EQ(a0->loopStartTime, 3);
  EXPECT_EQ(a0->loopStartElem, 2);
  // Each start is the sum of the times before it: 0, 0 + 3, 3 + 0, 3 + 4. The element of time 0
  // therefore shares start 3 with the one after it.
  const int starts[] = {0, 3, 3, 7};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Elem(a0, i)->start, starts[i]) << i;
  EXPECT_EQ(Elem(a0, 1)->x, 5);
  EXPECT_EQ(Elem(a0, 1)->y, -2);
  // The mask keeps the two flip bits, since the same field also carries the default-box flags.
  EXPECT_EQ(Elem(a0, 1)->flags & 3, kAnimFlipH);
  AnimElement* lined = Elem(a0, 2);
  EXPECT_EQ(lined->group, 0) << "an 'L' line reads like the line without it";
  EXPECT_EQ(lined->image, 2);
  EXPECT_EQ(lined->flags & 3, kAnimFlipV);
  EXPECT_EQ(lined->trans, 3);
  EXPECT_EQ(lined->alphaSrc, 64);
  EXPECT_EQ(lined->alphaDst, 192);
  EXPECT_EQ(Elem(a0, 3)->trans, 1);

  AnimAction* forever = Action(set, 20);
  // One element of time -1 makes the whole total -1; the 2 of the element before it does not show
  // in the total.
  EXPECT_EQ(forever->totalTime, -1);
  AnimAction* empty = Action(set, 30);
  EXPECT_EQ(empty->elementCount, 0);
  // An action without elements still has an element array, so code may read elements->capacity
  // without a null check.
  EXPECT_EQ(empty->elements->capacity, 0);
  AnimFree(set);
}

TEST_F(AnimFile, DefaultBoxesAreShared) {
  AnimSet* set = Load(kAnimText);
  ASSERT_NE(set, nullptr);
  AnimAction* a0 = Action(set, 0);
  ClsnList* def1 = Elem(a0, 0)->clsn1;
  ASSERT_NE(def1, nullptr);
  EXPECT_EQ(Elem(a0, 2)->clsn1, def1);
  EXPECT_EQ(Elem(a0, 3)->clsn1, def1);
  // Elements 0, 2 and 3 share the list and element 1 has its own. The count is exactly 3, so the
  // loader has given up its own reference by the time it returns.
  EXPECT_EQ(def1->refCount, 3);
  ClsnList* own = Elem(a0, 1)->clsn1;
  ASSERT_NE(own, def1);
  EXPECT_EQ(own->refCount, 1);
  // Stored normalised: 10, -5, -10, 5 becomes -10, -5, 10, 5.
  EXPECT_EQ(own->boxes[0].x1, -10);
  EXPECT_EQ(own->boxes[0].y1, -5);
  EXPECT_EQ(own->boxes[0].x2, 10);
  EXPECT_EQ(own->boxes[0].y2, 5);
  ClsnList* def2 = Elem(a0, 0)->clsn2;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Elem(a0, i)->clsn2, def2);
  EXPECT_EQ(def2->refCount, 4);
  // The flags mark the element that directly follows a default line, not each element that uses
  // the default. Element 0 comes right after both default lines; elements 1 to 3 use shared lists
  // as well but carry no flag.
  EXPECT_EQ(Elem(a0, 0)->flags & (kAnimClsn1Default | kAnimClsn2Default), kAnimClsn1Default | kAnimClsn2Default);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(Elem(a0, i)->flags & (kAnimClsn1Default | kAnimClsn2Default), 0);
  EXPECT_EQ(Elem(Action(set, 7), 0)->clsn1, nullptr) << "defaults end with their action";
  AnimFree(set);
}

TEST_F(AnimFile, ReplacedListsAndDefaultsAreReleased) {
  // Two lists before one element, and a default replaced mid-action: under
  // LeakSanitizer nothing may be left over.
  AnimSet* set = Load(
      "[Begin Action 1]\n"
      "Clsn1Default: 1\n Clsn1[0] = 1,1,2,2\n"
      "Clsn1: 1\n Clsn1[0] = 0,0,1,1\n"
      "Clsn1: 1\n Clsn1[0] = 0,0,3,3\n"
      "0,0,0,0,1\n"
      "Clsn1Default: 1\n Clsn1[0] = 4,4,5,5\n"
      "Clsn1Default: 1\n Clsn1[0] = 6,6,7,7\n"
      "0,0,0,0,1\n"
      "0,0,0,0,1\n");
  ASSERT_NE(set, nullptr) << UtilErrorText();
  AnimAction* a = Action(set, 1);
  // Two Clsn1 lists stand before this element and the later one wins: x2 is 3, not 1. It also
  // beats the default, whose x2 is 2.
  EXPECT_EQ(Elem(a, 0)->clsn1->boxes[0].x2, 3);
  // Of the two defaults set between the elements, the second applies, and it stays in force for
  // the next element too.
  EXPECT_EQ(Elem(a, 1)->clsn1->boxes[0].x2, 7);
  EXPECT_EQ(Elem(a, 1)->clsn1, Elem(a, 2)->clsn1);
  EXPECT_EQ(Elem(a, 1)->clsn1->refCount, 2);
  AnimFree(set);
}

TEST_F(AnimFile, BoxScaleIsAppliedBeforeNormalising) {
  AnimSet* set = Load("[Begin Action 1]\nClsn2: 1\n Clsn2[0] = -10, 3, 20, -7\n0,0,0,0,1\n", 2.0f, -0.5f);
  ASSERT_NE(set, nullptr);
  // Scaling by -0.5 swaps the order of the y values, so sorting has to come last. Sorting 3 and -7
  // first and scaling afterwards would give y1 = 3 and y2 = -1, an upside-down box.
  const ClsnBox& box = Elem(Action(set, 1), 0)->clsn2->boxes[0];
  EXPECT_EQ(box.x1, -20);
  EXPECT_EQ(box.x2, 40);
  EXPECT_EQ(box.y1, -1);  // 3 x -0.5 = -1.5, truncated
  EXPECT_EQ(box.y2, 3);   // -7 x -0.5 = 3.5, truncated
  AnimFree(set);
}

TEST_F(AnimFile, ErrorMessages) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The two kinds of message count differently: "Too few arguments" numbers elements from 1 and
  // ends with the number of fields found, while the box errors number them from 0. In the "Clsn2:
  // 2" case one box line is short, so the element line is taken for the second box and fails as
  // such.
  const Case cases[] = {
      {"[Stage]\nx = 1\n", "Need at least one action"},
      {"[Begin Action 3]\n0,0,0,0,1\n1,2,3,4\n",
       "Too few arguments on element 2 of [Begin Action 3]:\n1,2,3,4 (4)"},
      {"[Begin Action 3]\nClsn2: 2\n Clsn2[0] = 1,2,3,4\n0,0,0,0,1\n", "Error in clsn2 in [Begin Action 3] elem 0"},
      {"[Begin Action 3]\n0,0,0,0,1\nClsn1: 1\n Clsn1[0] = 1,2,3\n0,0,0,0,1\n",
       "Error in clsn1 in [Begin Action 3] elem 1"},
      {"[Begin Action 3]\nClsn1:\n Clsn1[0] = 1,2,3,4\n0,0,0,0,1\n", "Error in clsn1 in [Begin Action 3] elem 0"},
      {"[Begin Action 3]\nClsn1: 0\n0,0,0,0,1\n", "Error in clsn1 in [Begin Action 3] elem 0"},
      {"[Begin Action 3]\nClsn1: 1\n Box = 1,2,3,4\n0,0,0,0,1\n", "Error in clsn1 in [Begin Action 3] elem 0"},
      {"[Begin Action 3]\nClsn1: 1\n Clsn1[0] 1,2,3,4\n0,0,0,0,1\n", "Error in clsn1 in [Begin Action 3] elem 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Load(c.text), nullptr);
    // The specific message comes first and the loader adds the line with the path after it. The
    // comparison covers the whole text, so leftovers from the previous case would show up.
    EXPECT_EQ(std::string(UtilErrorText()), std::string(c.message) + "\nAnim error reading " + path_);
  }
  // AnimLoad is called directly here, so the clearing that Load does is done by hand. The expected
  // text begins with a line break because nothing stands in front of it.
  UtilErrorTextSet("");
  const std::string missing = dir_ / "none.air";
  EXPECT_EQ(AnimLoad(missing.c_str()), nullptr);
  EXPECT_EQ(std::string(UtilErrorText()), "\nTXTPARSE error opening " + missing);
}

TEST_F(AnimFile, HugeBoxCountFailsFast) {
  const auto start = std::chrono::steady_clock::now();
  // The count promises 2147483647 boxes but one box line follows. The load has to fail at the
  // element line, without first doing work or taking memory in proportion to the count; the time
  // limit would show that.
  EXPECT_EQ(Load("[Begin Action 3]\nClsn1: 2147483647\n Clsn1[0] = 1,2,3,4\n0,0,0,0,1\n"), nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(AnimFile, LongTextInMessagesIsCut) {
  // The header comes to 237 characters: 16 before the run of x, 220 of them, and the bracket.
  const std::string header = "[Begin Action 3 " + std::string(220, 'x') + "]";
  // The element line has three fields, so it is refused and quoted in the message. Its percent
  // sequences would ask for arguments that do not exist if the line were used as a format string.
  EXPECT_EQ(Load(header + "\n1,2,%s%n\n"), nullptr);
  // Strictly less, because the terminating zero needs a place in the buffer too.
  EXPECT_LT(std::strlen(UtilErrorText()), size_t(kUtilErrorTextSize));
  // Searching backwards from position 0 can match at the very start alone, so this is a "begins
  // with" test. The tail is left open, since it depends on where the text is cut.
  EXPECT_EQ(std::string(UtilErrorText()).rfind("Too few arguments on element 1 of [Begin Action 3 xxx", 0), 0u);
}

TEST(AnimParseElem, Grammar) {
  struct Case {
    const char* text;
    // Expected results, in the order they are checked below. flip is 1 for H, 2 for V and 3 for
    // both; src and dst stay 256 and 0 unless the transparency field sets them.
    int group, image, x, y, time, flip, trans, src, dst;
  };
  // Empty number fields read as 0, digits are read up to the first other character ("2x" gives 2),
  // and a number too large for 32 bits stops at 2147483647. In the seventh field the first A or S
  // decides, in either case, and letters before it are passed over: "zsA" gives 2. A1 stands for
  // 256 and 128, and a D without digits gives 0.
  const Case cases[] = {
      {"1,2,3,4,5", 1, 2, 3, 4, 5, 0, 0, 256, 0},
      {"1, 2, -3, 4, -1, H", 1, 2, -3, 4, -1, 1, 0, 256, 0},
      {"1,2,3,4,5,VH", 1, 2, 3, 4, 5, 3, 0, 256, 0},
      {"1,2,3,4,5, hv", 1, 2, 3, 4, 5, 3, 0, 256, 0},
      {",2,,4,5", 0, 2, 0, 4, 5, 0, 0, 256, 0},
      {"1,2,3,4,5,", 1, 2, 3, 4, 5, 0, 0, 256, 0},
      {"-1,2x,3 ,4,5", -1, 2, 3, 4, 5, 0, 0, 256, 0},
      {"1,2,3,4,5,,AS64D192", 1, 2, 3, 4, 5, 0, 3, 64, 192},
      {"1,2,3,4,5,,A1", 1, 2, 3, 4, 5, 0, 3, 256, 128},
      {"1,2,3,4,5,,as", 1, 2, 3, 4, 5, 0, 3, 256, 0},
      {"1,2,3,4,5,,AS100D", 1, 2, 3, 4, 5, 0, 3, 100, 0},
      {"1,2,3,4,5,,ASD50", 1, 2, 3, 4, 5, 0, 3, 256, 50},
      {"1,2,3,4,5,,A", 1, 2, 3, 4, 5, 0, 1, 256, 0},
      {"1,2,3,4,5,,Ax", 1, 2, 3, 4, 5, 0, 1, 256, 0},
      {"1,2,3,4,5,,S", 1, 2, 3, 4, 5, 0, 2, 256, 0},
      {"1,2,3,4,5,,zsA", 1, 2, 3, 4, 5, 0, 2, 256, 0},
      {"1,2,3,4,5,,x", 1, 2, 3, 4, 5, 0, 0, 256, 0},
      {"1,2,3,4,5,H,A,more,fields", 1, 2, 3, 4, 5, 1, 1, 256, 0},
      {"99999999999,2,3,4,5", 2147483647, 2, 3, 4, 5, 0, 0, 256, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AnimElement e;
    ASSERT_EQ(AnimParseElem(c.text, &e, "[Begin Action 0]", 0), 1);
    EXPECT_EQ(e.group, c.group);
    EXPECT_EQ(e.image, c.image);
    EXPECT_EQ(e.x, c.x);
    EXPECT_EQ(e.y, c.y);
    EXPECT_EQ(e.time, c.time);
    // Compared without a mask: parsing a line sets the flip bits and leaves the default-box flags
    // clear.
    EXPECT_EQ(e.flags, c.flip);
    EXPECT_EQ(e.trans, c.trans);
    EXPECT_EQ(e.alphaSrc, c.src);
    EXPECT_EQ(e.alphaDst, c.dst);
  }
  AnimElement e;
  // The index passed in is 4, and the message calls it element 5.
  EXPECT_EQ(AnimParseElem("1,2,3,4", &e, "[Begin Action 9]", 4), 0);
  EXPECT_STREQ(UtilErrorText(), "Too few arguments on element 5 of [Begin Action 9]:\n1,2,3,4 (4)");
  EXPECT_EQ(AnimParseElem("1,2,3,4,", &e, "[h]", 0), 0) << "a trailing comma ends the line";
}

// Players.

class AnimPlay : public AnimFile {
 protected:
  // The archive gets sprites (0,0) to (0,3) and (1,0), which cover the elements of actions 0, 7
  // and 20. A test that needs a missing sprite uses another group.
  void SetUp() override {
    set_ = Load(kAnimText);
    ASSERT_NE(set_, nullptr);
    archive_ = SprArchiveNew(8, 0);
    for (int image = 0; image < 4; ++image) AddSprite(0, image);
    AddSprite(1, 0);
    player_ = AnimPlayerCreate(set_, archive_);
  }
  // The player goes first because it refers to both the archive and the set. googletest calls
  // TearDown even when an assertion in SetUp failed.
  void TearDown() override {
    AnimPlayerFree(player_);
    SprArchiveFree(archive_);
    AnimFree(set_);
  }
  void AddSprite(int group, int image) {
    // Static, so the address handed to the sprite stays valid after this function returns. The
    // sprites can share the four bytes because the tests compare archive indices, not pixels.
    static uint8_t px[4];
    Sprite spr;
    SpriteInit(&spr, kSpriteRaw, px, 4, 0, 2, 2, 8, 0, 0);
    SprArchiveAddSprite(archive_, &spr, group, image);
  }
  // Expected sprites are looked up by group and image, so the tests do not depend on the order in
  // which sprites were added.
  int32_t SpriteOf(int group, int image) { return SprArchiveFind(archive_, group, image); }
  // If the set fails to load, SetUp stops there and TearDown still runs, so the three pointers
  // must start out as null and not as garbage.
  AnimSet* set_ = nullptr;
  SprArchive* archive_ = nullptr;
  AnimPlayer* player_ = nullptr;
};

TEST_F(AnimPlay, OneElementOfTimeFive) {
  ASSERT_EQ(AnimPlayerActionSet(player_, 0, 7), 1);
  for (int t = 0; t < 5; ++t) {
    // A tick shows the current time and then moves it on, so before tick t the time is still t.
    EXPECT_EQ(player_->time, t);
    EXPECT_EQ(AnimPlayerTick(player_), 0);
    EXPECT_EQ(AnimPlayerSprite(player_), SpriteOf(1, 0));
  }
  EXPECT_EQ(AnimPlayerTick(player_), 1) << "the sixth tick wraps";
  // The wrapping tick goes back to time 0, shows it and leaves 1 behind. ticks is not reset by the
  // wrap and goes on to 6.
  EXPECT_EQ(player_->time, 1);
  EXPECT_EQ(player_->ticks, 6);
  EXPECT_EQ(player_->elementIndex, 0);
}

TEST_F(AnimPlay, TimeZeroIsPassedOverAndTheLoopStartIsShownOnWrap) {
  ASSERT_EQ(AnimPlayerActionSet(player_, 0, 0), 1);
  // Times 0 to 2 belong to element 0, 3 to 6 to element 2 and 7 to 9 to element 3. Element 1 also
  // starts at 3 but lasts no time, so index 1 does not appear.
  const int expectIndex[] = {0, 0, 0, 2, 2, 2, 2, 3, 3, 3};
  for (int t = 0; t < 10; ++t) {
    EXPECT_EQ(AnimPlayerTick(player_), 0);
    EXPECT_EQ(player_->elementIndex, expectIndex[t]) << "time " << t;
  }
  EXPECT_EQ(player_->time, 10);
  EXPECT_EQ(AnimPlayerTick(player_), 1);
  EXPECT_EQ(player_->elementIndex, 2) << "the loop-start element";
  EXPECT_EQ(AnimPlayerSprite(player_), SpriteOf(0, 2));
  // At time 10, the total, the tick returned to loop start 3 instead of 0, showed that time and
  // moved on to 4.
  EXPECT_EQ(player_->time, 4);
}

TEST_F(AnimPlay, ForeverElementNeverWraps) {
  ASSERT_EQ(AnimPlayerActionSet(player_, 0, 20), 1);
  EXPECT_EQ(AnimPlayerActionTime(player_), -1);
  // The time runs well past the 2 ticks of element 0. With a total of -1 there is no end to reach,
  // so element 1 stays and the time just keeps counting.
  for (int t = 0; t < 1000; ++t) ASSERT_EQ(AnimPlayerTick(player_), 0);
  EXPECT_EQ(player_->elementIndex, 1);
  EXPECT_EQ(player_->time, 1000);
}

TEST_F(AnimPlay, SettingTheCurrentActionAgainDoesNotRestartIt) {
  AnimPlayerActionSet(player_, 0, 0);
  for (int i = 0; i < 4; ++i) AnimPlayerTick(player_);
  // Success without any effect: after four ticks the time is still 4 and element 2 is still
  // current.
  EXPECT_EQ(AnimPlayerActionSet(player_, 0, 0), 1);
  EXPECT_EQ(player_->time, 4);
  EXPECT_EQ(player_->elementIndex, 2);
  // An unknown number returns 0 and leaves the player on the action it had.
  EXPECT_EQ(AnimPlayerActionSet(player_, 0, 99), 0);
  EXPECT_EQ(AnimPlayerActionNo(player_), 0);
  // Start time -1: the times go on across the change.
  EXPECT_EQ(AnimPlayerActionSetAt(player_, 0, 7, -1), 1);
  EXPECT_EQ(player_->time, 4);
  EXPECT_EQ(AnimPlayerActionNo(player_), 7);
  EXPECT_EQ(AnimPlayerSprite(player_), SpriteOf(1, 0)) << "element 0's sprite, nothing stale";
  EXPECT_EQ(AnimPlayerActionSetAt(player_, 0, 20, 2), 1);
  EXPECT_EQ(player_->ticks, 2);
  AnimPlayerRestart(player_);
  EXPECT_EQ(player_->time, 0);
  EXPECT_EQ(AnimPlayerActionFind(player_, 0, 20), player_->action);
}

TEST_F(AnimPlay, PositioningOnAnElement) {
  AnimPlayerActionSet(player_, 0, 0);
  // Eight ticks show times 0 to 7, so element 3 is current before the calls below move the player.
  for (int i = 0; i < 8; ++i) AnimPlayerTick(player_);
  // Even on the current action it starts over from time 0.
  ASSERT_EQ(AnimPlayerActionElemSet(player_, 0, 0, 0), 1);
  EXPECT_EQ(player_->time, 0);
  EXPECT_EQ(player_->elementIndex, 0);
  ASSERT_EQ(AnimPlayerActionElemSet(player_, 0, 0, 3), 1);
  EXPECT_EQ(player_->time, 7) << "the element's start";
  EXPECT_EQ(player_->ticks, 7);
  EXPECT_EQ(AnimPlayerSprite(player_), SpriteOf(0, 3));
  EXPECT_EQ(AnimPlayerActionElemSet(player_, 0, 0, 1), 0) << "time 0: never shown";
  EXPECT_EQ(AnimPlayerActionElemSet(player_, 0, 0, 4), 0);
  EXPECT_EQ(AnimPlayerActionElemSet(player_, 0, 0, -1), 0);
  EXPECT_EQ(AnimPlayerActionElemSet(player_, 0, 55, 0), 0);
}

TEST_F(AnimFile, PositioningEndsOnPathologicalContent) {
  // Total -1 and the wanted element (time 0) is passed over: as written the
  // ticking would never end.
  AnimSet* set = Load(
      "[Begin Action 1]\n0,0,0,0,3\n0,0,0,0,-1\n0,0,0,0,0\n0,0,0,0,2\n"
      "[Begin Action 2]\n0,0,0,0,-1\n0,0,0,0,5\n0,0,0,0,0\n0,0,0,0,4\n");
  ASSERT_NE(set, nullptr);
  AnimPlayer* player = AnimPlayerCreate(set, nullptr);
  const auto start = std::chrono::steady_clock::now();
  // Times 3, -1, 0, 2: element 1 lasts forever and the wanted element 2 has time 0, so no tick
  // could ever show it. The call must see that and return 0 instead of searching on.
  EXPECT_EQ(AnimPlayerActionElemSet(player, 0, 1, 2), 0);
  EXPECT_EQ(AnimPlayerActionElemSet(player, 0, 2, 2), 0);
  EXPECT_EQ(AnimPlayerActionElemSet(player, 0, 2, 1), 1);
  EXPECT_EQ(AnimPlayerActionElemSet(player, 0, 2, 3), 1);
  // The -1 counts in the sum of the times before element 3: -1 + 5 + 0 = 4.
  EXPECT_EQ(player->time, 4);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  AnimPlayerFree(player);
  AnimFree(set);
}

TEST_F(AnimFile, PositioningOverLongElementTimesIsImmediate) {
  AnimSet* set = Load(
      "[Begin Action 1]\n0,0,0,0,2000000000\n0,1,0,0,5\n"
      "[Begin Action 2]\n0,0,0,0,-1\n0,1,0,0,2000000000\n0,2,0,0,1\n");
  ASSERT_NE(set, nullptr);
  AnimPlayer* player = AnimPlayerCreate(set, nullptr);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(AnimPlayerActionElemSet(player, 0, 1, 1), 1);
  // Stepping there one tick at a time would take two thousand million steps, which the time limit
  // at the end rules out. ticks is set to the same value as time.
  EXPECT_EQ(player->time, 2000000000);
  EXPECT_EQ(player->ticks, 2000000000);
  // After it the player ticks on as if it had ticked all the way.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(AnimPlayerTick(player), 0);
  // The five ticks before this one used up element 1 and brought the time to the total,
  // 2000000005, so the sixth wraps.
  EXPECT_EQ(AnimPlayerTick(player), 1);
  ASSERT_EQ(AnimPlayerActionElemSet(player, 0, 2, 2), 1);
  // Once more the -1 is part of the sum: -1 + 2000000000.
  EXPECT_EQ(player->time, 1999999999);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  AnimPlayerFree(player);
  AnimFree(set);
}

TEST_F(AnimPlay, ElementAtAnOffset) {
  AnimPlayerActionSet(player_, 0, 0);
  // The result counts elements from 1, and 0 or less is no element. The offset is added to the
  // player's current time, which is 0 here.
  EXPECT_EQ(AnimPlayerElemNoAt(player_, 0), 1);
  EXPECT_EQ(AnimPlayerElemNoAt(player_, 3), 3) << "elements 1-3 start by time 3";
  EXPECT_EQ(AnimPlayerElemNoAt(player_, 9), 4);
  EXPECT_EQ(AnimPlayerElemNoAt(player_, -1), -1);
  // Past the end: 10 + 3 wraps into the loop 3..10 as 6.
  EXPECT_EQ(AnimPlayerElemNoAt(player_, 13), 3);
  // 14 wraps to 3 + (14 - 3) % 7 = 7, the start of the fourth element.
  EXPECT_EQ(AnimPlayerElemNoAt(player_, 14), 4);
  // This call takes an index from 0, unlike the number ElemNoAt returns: index 3 is the fourth
  // element.
  EXPECT_EQ(AnimPlayerElemStart(player_, 3), 7);
  EXPECT_EQ(AnimPlayerElemStart(player_, 4), -1);
  // Standing at the end of the action: the engine's own computation.
  player_->time = 10;
  EXPECT_EQ(AnimPlayerElemNoAt(player_, -11), 4);  // 10 + 11 + 7 = 28, wrapped to 3 + 25 % 7 = 7
}

TEST_F(AnimPlay, EmptyActionShowsNothing) {
  ASSERT_EQ(AnimPlayerActionSet(player_, 0, 30), 1);
  EXPECT_EQ(player_->element, nullptr);
  EXPECT_EQ(AnimPlayerSprite(player_), -1);
  // With no elements each tick counts as a wrap, and the element pointer stays null.
  EXPECT_EQ(AnimPlayerTick(player_), 1);
  EXPECT_EQ(player_->element, nullptr);
  EXPECT_EQ(AnimPlayerSprite(player_), -1);
  AnimPlayerDraw(player_, 0, 0);
  EXPECT_EQ(AnimPlayerElemStart(player_, 0), -1);
  EXPECT_EQ(AnimPlayerActionElemSet(player_, 0, 30, 0), 0);
}

TEST_F(AnimPlay, SpriteIsLookedUpAgainWhenTheArchiveChanges) {
  AnimSet* set = Load("[Begin Action 1]\n5,5,0,0,-1\n");
  AnimPlayer* player = AnimPlayerCreate(set, archive_);
  AnimPlayerActionSet(player, 0, 1);
  AnimPlayerTick(player);
  // The action holds one element forever, so the second tick brings no change of element. The
  // sprite added in between is found because the player notices the change in the archive.
  EXPECT_EQ(AnimPlayerSprite(player), -1);
  AddSprite(5, 5);
  AnimPlayerTick(player);
  EXPECT_EQ(AnimPlayerSprite(player), SpriteOf(5, 5));
  AnimPlayerFree(player);
  AnimFree(set);
}

TEST_F(AnimPlay, CopyNeverOwnsTheArchive) {
  SprArchive* own = SprArchiveNew(1, 1);
  AnimPlayer* a = AnimPlayerCreate(set_, own);
  // Hands the archive to player a, so the test itself does not free it. The copy takes the pointer
  // but not this flag; otherwise the two frees at the end would both free the archive.
  a->ownsArchive = 1;
  AnimPlayer* b = AnimPlayerCreate(nullptr, nullptr);
  AnimPlayerCopy(b, a);
  EXPECT_EQ(b->archive, own);
  EXPECT_EQ(b->ownsArchive, 0);
  AnimPlayerFree(b);
  AnimPlayerFree(a);  // frees the archive once
}

// Drawing through a capturing sink.

std::vector<AnimDrawItem> gDrawn;
// Runs parallel to gDrawn: the same index belongs to the same draw. Both are globals because the
// sink is a plain function that gets the queue and the item, with no place for a pointer to the
// test.
std::vector<DrawQueue*> gQueues;
void Capture(DrawQueue* queue, const AnimDrawItem& item) {
  gDrawn.push_back(item);
  gQueues.push_back(queue);
}

class AnimDraw : public AnimPlay {
 protected:
  // The vectors outlive a single test, so they are emptied here. The previous sink is kept and put
  // back in TearDown, so that later tests do not draw into this one.
  void SetUp() override {
    AnimPlay::SetUp();
    old_ = AnimDrawSinkSet(Capture);
    gDrawn.clear();
    gQueues.clear();
  }
  void TearDown() override {
    AnimDrawSinkSet(old_);
    AnimPlay::TearDown();
  }
  AnimDrawSink old_ = nullptr;
};

TEST_F(AnimDraw, NothingBeforeTheFirstTick) {
  AnimPlayerActionSet(player_, 0, 0);
  AnimPlayerDraw(player_, 100, 50);
  EXPECT_TRUE(gDrawn.empty());
  AnimPlayerTick(player_);
  AnimPlayerDraw(player_, 100, 50);
  ASSERT_EQ(gDrawn.size(), 1u);
  EXPECT_EQ(gDrawn[0].kind, kAnimDrawPlain);
  EXPECT_EQ(gDrawn[0].sprite, SpriteOf(0, 0));
  EXPECT_EQ(gDrawn[0].archive, archive_);
  // Setting another action hides it again until a tick.
  AnimPlayerActionSet(player_, 0, 7);
  AnimPlayerDraw(player_, 100, 50);
  EXPECT_EQ(gDrawn.size(), 1u);
  // Positioning on an element draws that element at once.
  AnimPlayerActionElemSet(player_, 0, 0, 2);
  AnimPlayerDraw(player_, 100, 50);
  ASSERT_EQ(gDrawn.size(), 2u);
  EXPECT_EQ(gDrawn[1].sprite, SpriteOf(0, 2));
}

TEST_F(AnimDraw, PositionFlipAndTransparency) {
  AnimPlayerActionElemSet(player_, 0, 0, 3);  // element 3: offset (1, 1), trans add
  AnimPlayerDrawFlip(player_, 100, 50, 1);
  ASSERT_EQ(gDrawn.size(), 1u);
  // A horizontal flip negates the element's x offset: 100 - 1 = 99. The y offset is added as it
  // is: 50 + 1.
  EXPECT_EQ(gDrawn[0].x, 99);
  EXPECT_EQ(gDrawn[0].y, 51);
  EXPECT_EQ(gDrawn[0].flip, 1);
  EXPECT_EQ(gDrawn[0].trans, 1);

  AnimPlayerActionElemSet(player_, 0, 0, 2);  // element 2: flip V, AS64D192
  AnimPlayerDrawFlip(player_, 0, 0, 3);
  EXPECT_EQ(gDrawn[1].flip, 1) << "caller 3 xor element 2";
  EXPECT_EQ(gDrawn[1].alphaSrc, 64);
  EXPECT_EQ(gDrawn[1].alphaDst, 192);

  player_->transOverride = 2;
  player_->alphaSrcFactor = 128;
  player_->alphaDstFactor = 64;
  player_->priority = 7;
  int marker;
  // The address serves as an identity; the capturing sink stores the pointer and does not look
  // behind it.
  player_->queue = reinterpret_cast<DrawQueue*>(&marker);
  AnimPlayerDraw(player_, 0, 0);
  EXPECT_EQ(gDrawn[2].trans, 2);
  EXPECT_EQ(gDrawn[2].alphaSrc, 32);              // 64 x 128 / 256
  // The first 192 is the element's own alphaDst, the second is 256 less the factor 64. The
  // override above replaces trans but leaves the element's alpha values in use.
  EXPECT_EQ(gDrawn[2].alphaDst, 64 + 192 * 192 / 256);  // 208
  EXPECT_EQ(gDrawn[2].priority, 7);
  EXPECT_EQ(gQueues[2], reinterpret_cast<DrawQueue*>(&marker));
}

TEST_F(AnimDraw, ScaledAndRotated) {
  AnimSet* set = Load("[Begin Action 1]\n0,0, 5,-3, 1\n");
  AnimPlayer* p = AnimPlayerCreate(set, archive_);
  AnimPlayerActionSet(p, 0, 1);
  AnimPlayerTick(p);
  AnimPlayerDrawScaled(p, 10, 10, 1.0f, 1.0f);
  ASSERT_EQ(gDrawn.size(), 1u);
  EXPECT_EQ(gDrawn[0].kind, kAnimDrawPlain) << "scales of exactly 1 draw unscaled";
  AnimPlayerDrawScaledFlip(p, 10, 10, 1.5f, 0.5f, 1);
  ASSERT_EQ(gDrawn.size(), 2u);
  EXPECT_EQ(gDrawn[1].kind, kAnimDrawScaled);
  EXPECT_EQ(gDrawn[1].x, 3);  // 10 + round(1.5 x -1 x 5), halves rounded up: -7
  EXPECT_EQ(gDrawn[1].y, 9);  // 10 + round(0.5 x -3): -1
  EXPECT_FLOAT_EQ(gDrawn[1].xscale, 1.5f);
  EXPECT_EQ(gDrawn[1].flip, 1);
  AnimPlayerDrawRotated(p, 10, 10, 30.0f, 2.0f, 2.0f, 1);
  ASSERT_EQ(gDrawn.size(), 3u);
  EXPECT_EQ(gDrawn[2].kind, kAnimDrawRotated);
  // 10 + 2 x -5 for x and 10 + 2 x -3 for y: the offset is scaled and mirrored but not turned by
  // the angle. The flip also negates the angle.
  EXPECT_EQ(gDrawn[2].x, 0);
  EXPECT_EQ(gDrawn[2].y, 4);
  EXPECT_FLOAT_EQ(gDrawn[2].angle, -30.0f);
  EXPECT_FLOAT_EQ(gDrawn[2].xscale, 2.0f);
  AnimPlayerFree(p);
  AnimFree(set);
}

TEST_F(AnimDraw, AbsentSpriteDrawsNothing) {
  AnimSet* set = Load("[Begin Action 1]\n9,9,0,0,-1\n");
  AnimPlayer* p = AnimPlayerCreate(set, archive_);
  AnimPlayerActionSet(p, 0, 1);
  AnimPlayerTick(p);
  AnimPlayerDraw(p, 0, 0);
  AnimPlayerDrawRotated(p, 0, 0, 1, 1, 1, 0);
  EXPECT_TRUE(gDrawn.empty());
  AnimPlayerFree(p);
  AnimFree(set);
}

// Collision boxes.

ClsnList* Boxes(std::initializer_list<ClsnBox> boxes) {
  // Room for exactly the boxes given, so each append fits. The caller holds the one reference and
  // must release it; an empty list would not work, since a count of 0 gives null.
  ClsnList* list = ClsnListCreate(static_cast<int32_t>(boxes.size()));
  for (const ClsnBox& b : boxes) ClsnListAppend(list, &b);
  return list;
}

TEST(ClsnList, OverlapWithMirroring) {
  ClsnList* a = Boxes({{0, 0, 0, 10, 10}});
  ClsnList* b = Boxes({{0, 20, 0, 30, 10}});
  struct Case {
    int dx, dy, mirrorA, mirrorB, want;
  };
  // dx and dy move B relative to A, after any mirroring about x = 0. At dx -10, B spans 10..20 and
  // touches A's edge; at -9 it starts at 11 and misses. The last row shows that 2 and -1 mirror as
  // well: without mirroring, dx -10 would touch.
  const Case cases[] = {
      {0, 0, 0, 0, 0},      {-10, 0, 0, 0, 1},  // touching edges count
      {-9, 0, 0, 0, 0},     {-15, 10, 0, 0, 1}, {-15, 11, 0, 0, 0},
      {-30, 0, 1, 0, 1},    // A mirrored to -10..0, B at -10..0
      {-41, 0, 1, 0, 0},    {-19, 0, 1, 0, 0},  {0, 0, 0, 1, 0},    // B mirrored to -30..-20
      {30, 0, 0, 1, 1},     {40, 0, 0, 1, 1},   {41, 0, 0, 1, 0},
      {-10, 0, 2, 0, 0},    {-10, 0, 0, -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClsnListOverlap(a, b, c.dx, c.dy, c.mirrorA, c.mirrorB), c.want)
        << c.dx << "," << c.dy << " mirror " << c.mirrorA << c.mirrorB;
  }
  EXPECT_EQ(ClsnListOverlap(nullptr, b, 0, 0, 0, 0), 0);
  // A list marked as not valid overlaps nothing, although these same values gave 1 in the table.
  a->valid = 0;
  EXPECT_EQ(ClsnListOverlap(a, b, -10, 0, 0, 0), 0);
  ClsnListRelease(a);
  ClsnListRelease(b);
}

TEST(ClsnList, ExtremeCoordinatesDoNotOverflow) {
  ClsnList* a = Boxes({{0, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}});
  ClsnList* b = Boxes({{0, INT32_MIN, 0, INT32_MIN, 0}});
  // Mirroring INT32_MIN gives 2147483648, which does not fit in 32 bits, so the sums need a wider
  // type. B's point then lands at 2147483648 - 2147483648 = 0, inside A.
  EXPECT_EQ(ClsnListOverlap(a, b, INT32_MIN, 0, 1, 1), 1);
  ClsnListRelease(a);
  ClsnListRelease(b);
}

TEST(ClsnList, ReferencesCapacityAndClone) {
  EXPECT_EQ(ClsnListCreate(0), nullptr);
  EXPECT_EQ(ClsnListCreate(-3), nullptr);
  ClsnList* list = ClsnListCreate(2);
  EXPECT_EQ(ClsnListPush(list, 1, 2, 3, 4), 1);
  EXPECT_EQ(ClsnListPush(list, 5, 6, 7, 8), 1);
  EXPECT_EQ(ClsnListPush(list, 9, 9, 9, 9), 0);
  ClsnList* copy = ClsnListClone(list);
  EXPECT_EQ(copy->count, 2);
  // A clone starts with a single reference of its own and so needs its own release below, whatever
  // the count of the source.
  EXPECT_EQ(copy->refCount, 1);
  EXPECT_EQ(copy->boxes[1].x2, 7);
  EXPECT_EQ(ClsnListAddRef(list), list);
  EXPECT_EQ(list->refCount, 2);
  // Two releases for the two references: the one from creation and the one added above.
  ClsnListRelease(list);
  ClsnListRelease(list);
  ClsnListRelease(copy);
  ClsnListRelease(nullptr);
}

}  // namespace
