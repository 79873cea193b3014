/*
 * Checks the functions that turn parameter text into compiled values, flags and codes, mostly by
 * tables of input and expected result. The value parsers share a fixture with five expression
 * slots, a compile context and a player. A test fills the slots with 99, parses into them and
 * evaluates them against the player, so a slot the parser did not touch still reads 99. This
 * matters because a failed parse may leave its earlier values written. The decoders at the end map
 * text straight to bits or codes and need no fixture.
 */
#include "game/state-i.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/compile-ctx.h"
#include "game/expr.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/st-trig.h"
#include "lib/txt-parse.h"
#include "lib/vfile.h"
#include "support/game-fixture.h"
#include "support/fixture-player.h"

namespace {

// The slots own their compiled tokens, including trigger nodes. Parsing replaces what a slot
// holds, and TearDown frees whatever is left, so a test need not free slots itself.
class ParamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestAllegroInit();
    ASSERT_TRUE(GameVarsInit());
    CompileContextInit(&ctx, nullptr, nullptr);
    FixturePlayerInit(&player);
  }
  void TearDown() override {
    for (CompiledExpr& s : slots) ExprFree(&s);
    GameVarsFree();
  }
  // Value of a slot as a double, with its tag.
  double Value(int i, int* kind = nullptr) {
    int32_t iv = 0;
    float fv = 0.0f;
    // The result tells which output holds the value: 2 means the float, otherwise the integer is
    // used. Both branches of the return pass through float, so integers in the tables should stay
    // within 16777216 to compare exactly.
    int k = ExprEval(&player, &slots[i], &iv, &fv);
    if (kind) *kind = k;
    return k == 2 ? fv : iv;
  }
  CompileContext ctx{};
  PlayerRec player{};
  CompiledExpr slots[5]{};
};

// In types, each letter stands for one value: i takes an integer, f stores a float, and n keeps
// whichever kind was written. Characters after a colon are the terminators allowed behind the last
// value.
struct ListCase {
  const char* text;
  const char* types;
  int read;
  const char* rest;       // where the position ends
  double values[5];       // of the slots, after the read (sentinel 99 kept)
  int kinds[5];           // 1 int, 2 float
};

// A value that does not fit is not counted, and the position stays at its start. So "1, 2)" with
// "nn" reads one value and stops at "2)", while "nn:)" accepts the bracket, reads both and stops
// at ")".
TEST_F(ParamTest, ListTable) {
  const ListCase cases[] = {
      {"10, 20", "ii", 2, "", {10, 20, 99, 99, 99}, {1, 1, 1, 1, 1}},
      {"10, 20, H", "ff:,", 2, ", H", {10, 20, 99, 99, 99}, {2, 2, 1, 1, 1}},
      {"10 x", "i", 0, "10 x", {99, 99, 99, 99, 99}, {1, 1, 1, 1, 1}},
      {"5", "ii", 1, "", {5, 99, 99, 99, 99}, {1, 1, 1, 1, 1}},
      {"1, 2, 3", "ii", 2, ", 3", {1, 2, 99, 99, 99}, {1, 1, 1, 1, 1}},
      {"1.5, 2", "nn", 2, "", {1.5, 2, 99, 99, 99}, {2, 1, 1, 1, 1}},
      {"1.5", "i", 0, "1.5", {99, 99, 99, 99, 99}, {1, 1, 1, 1, 1}},
      // Commas inside brackets and intervals belong to the value.
      // (ifelse is a short-circuit 0 until the trigger evaluator exists.)
      {"ifelse(1, 2, 3), (4 = [1, 5])", "ii", 2, "", {2, 1, 99, 99, 99}, {1, 1, 1, 1, 1}},
      {"var(1) = [0, 3], 7", "ii", 2, "", {1, 7, 99, 99, 99}, {1, 1, 1, 1, 1}},
      {"var(1) = (0, 3], 7", "ii", 2, "", {0, 7, 99, 99, 99}, {1, 1, 1, 1, 1}},
      // A terminator after the last value; elsewhere the value is dropped.
      {"1, 2)", "nn:)", 2, ")", {1, 2, 99, 99, 99}, {1, 1, 1, 1, 1}},
      {"1, 2)", "nn", 1, "2)", {1, 99, 99, 99, 99}, {1, 1, 1, 1, 1}},
      {"1), 2", "nn:)", 0, "1), 2", {99, 99, 99, 99, 99}, {1, 1, 1, 1, 1}},
      {"  7  ,  8  ", "ii", 2, "", {7, 8, 99, 99, 99}, {1, 1, 1, 1, 1}},
      {"1,2,3,4,5", "nnnnn", 5, "", {1, 2, 3, 4, 5}, {1, 1, 1, 1, 1}},
      {"", "i", 0, "", {99, 99, 99, 99, 99}, {1, 1, 1, 1, 1}},
      {"1,", "ii", 1, "", {1, 99, 99, 99, 99}, {1, 1, 1, 1, 1}},
      {"3", "f", 1, "", {3, 99, 99, 99, 99}, {2, 1, 1, 1, 1}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.types);
    // The filler is an integer, which is why the kinds column has 1 for slots that were not read.
    for (CompiledExpr& s : slots) ExprSetInt(&s, 99);
    // Starts as null to prove that the position is set even when nothing is read.
    const char* pos = nullptr;
    int read = ParamList(c.text, c.types, &ctx, &pos, {&slots[0], &slots[1], &slots[2], &slots[3], &slots[4]});
    EXPECT_EQ(read, c.read);
    ASSERT_NE(pos, nullptr);
    EXPECT_STREQ(pos, c.rest);
    for (int i = 0; i < 5; ++i) {
      int kind = 0;
      EXPECT_EQ(Value(i, &kind), c.values[i]) << "slot " << i;
      EXPECT_EQ(kind, c.kinds[i]) << "slot " << i;
    }
  }
  const char* pos = "x";
  EXPECT_EQ(ParamList(nullptr, "i", &ctx, &pos, {&slots[0]}), 0);
}

TEST_F(ParamTest, DroppedValueRestoresTheSlot) {
  // The slot held a token list; a value dropped at a stray ')' must leave it
  // exactly as it was (and free the new one: LeakSanitizer watches).
  ASSERT_TRUE(ExprCompile("var(3) + 1", &slots[1], &ctx, nullptr, 0));
  // Comparing the pointer, not just the value, proves that the slot has its old token list back
  // and not an equal copy.
  ExprToken* before = slots[1].values;
  const char* pos = nullptr;
  EXPECT_EQ(ParamList("1, var(2) * 2)", "ii", &ctx, &pos, {&slots[0], &slots[1]}), 1);
  EXPECT_EQ(slots[1].values, before);
  player.var[3] = 4;
  EXPECT_EQ(Value(1), 5);
}

// This variant writes tokens of all values in a row into plain arrays with a given room. No slot
// owns them, so the caller must free the trigger nodes found among them.
TEST_F(ParamTest, ListTokens) {
  ExprToken values[16];
  uint8_t types[16];
  int32_t count = -1;
  const char* pos = nullptr;
  EXPECT_EQ(ParamListTokens("1 + 2, var(1), 3)", "nnn:)", &ctx, &pos, values, types, &count, 16), 3);
  EXPECT_STREQ(pos, ")");
  EXPECT_EQ(count, 6);  // 1 2 + | 1 var | 3
  EXPECT_EQ(values[2], kOpAdd);
  EXPECT_EQ(types[4], kExprTagTrig);
  // The token value is the node's address held as an integer. It sits at index 4, after the three
  // tokens of 1 + 2 and the argument of var.
  TrigNodeFree(reinterpret_cast<TrigNode*>(static_cast<uintptr_t>(values[4])));

  // Full buffer: fails cleanly, nothing written past the room.
  types[3] = 0xEE;
  EXPECT_EQ(ParamListTokens("1, 2, 3, 4)", "nnnn:)", &ctx, &pos, values, types, &count, 3), 3);
  // Three one-token values fill the room exactly. The fourth fails, and the marker behind the room
  // must survive.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(types[3], 0xEE);
  // 1 + 2 + 3 needs five tokens and has room for three. A value that does not fit whole leaves
  // nothing behind, so the count is 0.
  EXPECT_EQ(ParamListTokens("1 + 2 + 3)", "n:)", &ctx, &pos, values, types, &count, 3), 0);
  EXPECT_EQ(count, 0);

  // A dropped value frees its trigger nodes and gives its room back.
  EXPECT_EQ(ParamListTokens("var(1), var(2))", "nn", &ctx, &pos, values, types, &count, 16), 1);
  // The two tokens of var(1) remain: its argument, then its node at index 1, which is freed below.
  EXPECT_EQ(count, 2);
  TrigNodeFree(reinterpret_cast<TrigNode*>(static_cast<uintptr_t>(values[1])));
}

// A leading F sets the flag to 1, S sets it to 0, and no letter keeps the caller's value. The flag
// changes on success alone, but the slots may already be written: "S5, 6" fails with 5 in the slot
// and the flag still 1.
TEST_F(ParamTest, AnimAndSoundNumbers) {
  struct Row {
    const char* text;
    int ok;
    int32_t flagIn, flagOut;
    double a, b;
  } anim[] = {
      {"F120", 1, 0, 1, 120, 99}, {"s5", 1, 1, 0, 5, 99},   {"7", 1, 1, 1, 7, 99},
      {"7", 1, 0, 0, 7, 99},      {"f 3+4", 1, 0, 1, 7, 99}, {"F", 0, 0, 0, 99, 99},
      {"S5, 6", 0, 1, 1, 5, 99},  {"x5", 0, 1, 1, 99, 99},   {"5.5", 0, 1, 1, 99, 99},
  };
  for (const Row& r : anim) {
    SCOPED_TRACE(r.text);
    ExprSetInt(&slots[0], 99);
    int32_t flag = r.flagIn;
    EXPECT_EQ(ParamAnimNo(r.text, &slots[0], &flag, &ctx), r.ok);
    EXPECT_EQ(flag, r.flagOut);
    EXPECT_EQ(Value(0), r.a);
  }
  int32_t flag = 5;
  // Absent text counts as success and changes nothing, so an optional key needs no check before
  // the call.
  EXPECT_EQ(ParamAnimNo(nullptr, &slots[0], &flag, &ctx), 1);
  EXPECT_EQ(flag, 5);

  // The second number may be left out, and its slot then keeps its value. A third number fails the
  // call after both slots have been written.
  Row sound[] = {
      {"S10, 2", 1, 1, 0, 10, 2}, {"f5,0", 1, 0, 1, 5, 0}, {"3, 4", 1, 1, 1, 3, 4},
      {"7", 1, 0, 0, 7, 99},      {"S1, 2, 3", 0, 1, 1, 1, 2}, {"S", 0, 1, 1, 99, 99},
  };
  for (const Row& r : sound) {
    SCOPED_TRACE(r.text);
    ExprSetInt(&slots[0], 99);
    ExprSetInt(&slots[1], 99);
    int32_t f = r.flagIn;
    EXPECT_EQ(ParamSoundNo(r.text, &slots[0], &slots[1], &f, &ctx), r.ok);
    EXPECT_EQ(f, r.flagOut);
    EXPECT_EQ(Value(0), r.a);
    EXPECT_EQ(Value(1), r.b);
  }
}

// The letter n, in either case, stands for "no value" and stores kParamNoFloat. An omitted second
// value is different: its slot is left as it was. In "1, n," the trailing comma makes the call
// fail before the second slot is written.
TEST_F(ParamTest, FloatPairN) {
  struct Row {
    const char* text;
    int ok;
    double a, b;
  } rows[] = {
      {"n, 2.5", 1, kParamNoFloat, 2.5}, {"1", 1, 1, 99},       {"N,n", 1, kParamNoFloat, kParamNoFloat},
      {"1, n", 1, 1, kParamNoFloat},     {"3, 4", 1, 3, 4},     {"n", 1, kParamNoFloat, 99},
      {"nx, 1", 0, 99, 99},              {"1, nx", 0, 1, 99},   {"1, 2, 3", 0, 1, 2},
      {"1 2", 0, 99, 99},                {"1, n,", 0, 1, 99},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    ExprSetInt(&slots[0], 99);
    ExprSetInt(&slots[1], 99);
    EXPECT_EQ(ParamFloatPairN(r.text, &slots[0], &slots[1], &ctx), r.ok);
    EXPECT_EQ(Value(0), r.a);
    EXPECT_EQ(Value(1), r.b);
  }
  EXPECT_EQ(ParamFloatPairN(nullptr, &slots[0], &slots[1], &ctx), 1);
}

TEST_F(ParamTest, IntAndFloatKeys) {
  const std::string text = "[G]\na = 3 + 4\nb = 1.5\nc = 2\nd = var(1) * 2\ne = 1 +\n";
  VFile* file = VFileMemOpen(text.data(), text.size(), "rb");
  TxtFile* txt = TxtParseReadMem(file, kTxtReadOnly);
  VFileClose(file);
  ASSERT_NE(txt, nullptr);
  // The key readers take no group name, so the group has to be found before they are called.
  ASSERT_GE(TxtParseGroupFind(txt, "G"), 0);
  int kind = 0;
  EXPECT_EQ(ParamInt(txt, "a", &slots[0], &ctx, -1), 1);
  EXPECT_EQ(Value(0, &kind), 7);
  // A missing key is a success that stores the default, here as an integer constant. A key that is
  // present but wrong fails instead of falling back to the default.
  EXPECT_EQ(ParamInt(txt, "missing", &slots[0], &ctx, -1), 1);
  EXPECT_EQ(Value(0, &kind), -1);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(ParamInt(txt, "b", &slots[0], &ctx, -1), 0);
  EXPECT_STREQ(ctx.libErrorText, "Expected int value and read float.");
  // The text is the integer 2, yet the slot ends up as a float, so the kind is checked as well as
  // the value.
  EXPECT_EQ(ParamFloat(txt, "c", &slots[1], &ctx, kParamNoFloat), 1);
  EXPECT_EQ(Value(1, &kind), 2.0);
  EXPECT_EQ(kind, 2);
  EXPECT_EQ(ParamFloat(txt, "missing", &slots[1], &ctx, kParamNoFloat), 1);
  EXPECT_EQ(Value(1, &kind), kParamNoFloat);
  EXPECT_EQ(ParamInt(txt, "d", &slots[2], &ctx, 0), 1);
  // Set after the key was compiled: 21 * 2 gives 42 only if the slot kept the expression and not a
  // result from load time.
  player.var[1] = 21;
  EXPECT_EQ(Value(2), 42);  // follows the variable at run time
  EXPECT_EQ(ParamFloat(txt, "e", &slots[3], &ctx, 0.0f), 0);
  TxtParseClose(txt);
}

// S, C and A before the comma are bits 1, 2 and 4. The two-letter classes after it fill the bits
// from 0x008 up: NA is 0x008 and SP is 0x400, so "SCA, NA, SP" is 7 + 8 + 0x400 = 0x40F. A single
// N covers 0x008, 0x040 and 0x200, which with S gives 0x249. As the first letter of a pair, A
// covers all three of its kind, so AT is 0x1C0.
TEST(Decoders, HitAttributes) {
  struct Row {
    const char* text;
    int32_t bits;
    const char* rest;
  } rows[] = {
      {"SCA, NA, SP", 0x40F, ""}, {"S, AT", 0x1C1, ""},     {"SCA, A", 0xFFF, ""},   {"A, HA", 0x024, ""},
      {"SX", -1, nullptr},        {"S, NX", -1, nullptr},   {"S, X", -1, nullptr},   {"", 0, ""},
      {"sca,na", 0x00F, ""},      {"S , N", 0x249, ""},      {"SC, N)", 0x24B, ")"},  {"C, ST && 1", 0x082, "&& 1"},
      {"S, AA", 0x039, ""},       {"A, AP", 0xE04, ""},      {"C, H", 0x922, ""},     {"S, N , HP", 0xA49, ""},
      {"S x", 0x001, "x"},        {", NA", 0x008, ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.text);
    const char* pos = nullptr;
    EXPECT_EQ(HitAttrDecode(r.text, &pos), r.bits);
    // The position is not checked for rows that fail. In the others it shows where decoding
    // stopped, which lets the caller read on, as with "&& 1".
    if (r.rest) {
      EXPECT_STREQ(pos, r.rest);
    }
  }
  // Null text is an error, while empty text decodes to 0. The position argument may be null.
  EXPECT_EQ(HitAttrDecode(nullptr, nullptr), -1);
  EXPECT_EQ(HitAttrDecode("SCA, NA", nullptr), 0x00F);
}

// Decoding starts from 0x002, and a minus takes that bit away wherever it stands. So "H+" is 2 + 4
// + 0x100 = 0x106, "M-" is 0x00C and "-H" is 0x004. Unknown letters are skipped, leaving "xyz" at
// 0x002.
TEST(Decoders, HitFlags) {
  struct Row {
    const char* text;
    int32_t bits;
  } rows[] = {
      {"MAF", 0x03E}, {"-", 0x000}, {"H+", 0x106}, {"", 0x002}, {"maf", 0x03E}, {"L", 0x00A},
      {"DP", 0x0C2},  {"M-", 0x00C}, {"-H", 0x004}, {"xyz", 0x002},
  };
  for (const Row& r : rows) EXPECT_EQ(HitFlagDecode(r.text), r.bits) << r.text;
}

// Case does not matter, and the match is looser than whole words: "player" decodes as P1. Empty,
// null and unknown text give kPosTypeNone.
TEST(Decoders, PositionTypes) {
  struct Row {
    const char* text;
    int32_t code;
  } rows[] = {
      {"P2", kPosTypeP2},      {"p1", kPosTypeP1},     {"Front", kPosTypeFront}, {"back", kPosTypeBack},
      {"Left", kPosTypeLeft},  {"right", kPosTypeRight}, {"x", kPosTypeNone},    {"player", kPosTypeP1},
      {"", kPosTypeNone},
  };
  for (const Row& r : rows) EXPECT_EQ(PosTypeDecode(r.text), r.code) << r.text;
  EXPECT_EQ(PosTypeDecode(nullptr), kPosTypeNone);
}

// A number has meaning only together with its kind: 7 is timerfreeze for the match and unguardable
// for the player. Names must match whole apart from case, so "noshadows" is refused although
// "NoShadow" is known.
TEST(Decoders, AssertSpecialFlags) {
  struct Row {
    const char* name;
    int ok;
    int32_t number, kind;
  } rows[] = {
      {"NoShadow", 1, 4, kAssertPlayer},      {"timerfreeze", 1, 7, kAssertMatch}, {"noshadows", 0, 0, 0},
      {"intro", 1, 0, kAssertMatch},          {"nofg", 1, 10, kAssertMatch},       {"nostandguard", 1, 0, kAssertPlayer},
      {"INVISIBLE", 1, 8, kAssertPlayer},     {"globalnoshadow", 1, 6, kAssertMatch}, {"", 0, 0, 0},
      {"roundnotover", 1, 1, kAssertMatch},   {"unguardable", 1, 7, kAssertPlayer},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // No row expects -5, so a decode that reports success without writing its outputs is caught.
    int32_t number = -5, kind = -5;
    EXPECT_EQ(AssertSpecialDecode(r.name, &number, &kind), r.ok);
    if (r.ok) {
      EXPECT_EQ(number, r.number);
      EXPECT_EQ(kind, r.kind);
    }
  }
}

}  // namespace
