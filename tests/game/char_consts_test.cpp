/*
 * Runs short character texts through CharConstsRead and checks the constants, the volume and the
 * error text that come back. Nearly all cases start from one text holding just the required keys;
 * a case edits a line or renames a header in it, so a changed result can be traced to that one
 * edit. ReadText does the opening, reading and closing and hands back a self-contained result.
 * Whole-table checks go through Get, which picks the integer or float side of a slot by
 * CharConstIsFloat, so the expected lists must follow the index order of the constants.
 */
#include "game/char-consts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/compile-ctx.h"
#include "lib/txt-parse.h"
#include "support/txt-text.h"

namespace {

// Holds the required keys and no optional one, so removing any key line must make the read fail.
// [Velocity] stays although it is empty, because the group itself is required. Edit needs each key
// at the start of a line and followed by a space, so keep that spacing when adding lines.
const char kMinimal[] =
    "[Data]\n"
    "life = 1000\n"
    "attack = 100\n"
    "defence = 100\n"
    "fall.defence_up = 50\n"
    "liedown.time = 60\n"
    "airjuggle = 15\n"
    "[Size]\n"
    "ground.back = 15\n"
    "ground.front = 16\n"
    "air.back = 12\n"
    "air.front = 13\n"
    "[Velocity]\n"
    "[Movement]\n"
    "yaccel = .44\n"
    "stand.friction = .85\n"
    "crouch.friction = .82\n";

struct Read {
  int ok;
  CharConsts consts{};
  int32_t volume = 0;
  std::string error;
};

// The error is copied into a std::string because the compile context that holds it ends with this
// function. Callers check ok first, as the constants mean something only after a successful read.
Read ReadText(const std::string& text) {
  Read r;
  TxtFile* txt = TxtTextOpen(text);
  EXPECT_NE(txt, nullptr);
  CompileContext ctx;
  CompileContextInit(&ctx, nullptr, nullptr);
  r.ok = CharConstsRead(&r.consts, &r.volume, txt, &ctx);
  r.error = ctx.errorText;
  TxtParseClose(txt);
  return r;
}

// Replaces (or, with an empty replacement, removes) the line starting with key.
std::string Edit(std::string text, const std::string& key, const std::string& line) {
  // The newline in front and the space behind pin the whole key, so a search for attack cannot
  // stop inside a longer name such as proj.attack.dist.
  size_t at = text.find("\n" + key + " ");
  EXPECT_NE(at, std::string::npos) << key;
  size_t end = text.find('\n', at + 1);
  // The length end - at, counted from at + 1, takes in the line's own newline, so a removed key
  // leaves no blank line. The replacement may hold several lines; that is how the tests add
  // optional keys to the section of the line they replace.
  text.replace(at + 1, end - at, line.empty() ? "" : line + "\n");
  return text;
}

double Get(const CharConsts& c, int32_t index) {
  return CharConstIsFloat[index] ? static_cast<double>(c.v[index].f) : c.v[index].i;
}

TEST(CharConsts, Tables) {
  int names = 0, flags = 0;
  while (CharConstNames[names]) ++names;
  while (CharConstIsFloat[flags] != -1) ++flags;
  // The names end with a null and the flags with -1. Both tables share one index with the
  // constants, so an entry missing from either would pair later values with the wrong name or
  // type.
  EXPECT_EQ(names, kCharConstCount);
  EXPECT_EQ(flags, kCharConstCount);
  EXPECT_EQ(CharConstIndexOf("data.life"), kCnstDataLife);
  EXPECT_EQ(CharConstIndexOf("movement.yaccel"), kCnstYAccel);
  EXPECT_EQ(CharConstIndexOf("size.draw.offset.y"), kCnstDrawOffsetY);
  EXPECT_EQ(CharConstIndexOf("Data.Life"), -1);  // const() lower-cases before asking
  EXPECT_EQ(CharConstIndexOf("data.lif"), -1);
}

TEST(CharConsts, DefaultsOfAMinimalFile) {
  Read r = ReadText(kMinimal);
  ASSERT_EQ(r.ok, 1) << r.error;
  // Slot 9 is derived: fall.defence_up = 50 gives 100 / (100 + 50), about 0.667. Slots whose key
  // is absent from the text show the reader's defaults, such as 3000 for power.
  const double expected[kCharConstCount] = {
      1000, 3000, 100, 4, 4, 15, 160, 90, 100, 100.0f / 150.0f,  // 0-9
      60, 1, 1, 15, 16, 12, 13, 3, 60, 0,                         // 10-19
      -5, -90, -5, -60, 0, 0, 0, 0, 0, 0,                          // 20-29
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                // 30-39
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                // 40-49
      0, 0, 0, 0, 0, 0, 0.44f, 0.85f, 0.82f, 0,                   // 50-59
      0, 1, 0, 0, 60, 40,                                          // 60-65
  };
  for (int32_t i = 0; i < kCharConstCount; ++i) {
    // Float slots are compared exactly, with the expected value narrowed to float first, since a
    // decimal such as .44 differs between float and double.
    EXPECT_EQ(Get(r.consts, i), CharConstIsFloat[i] ? static_cast<float>(expected[i]) : expected[i])
        << CharConstNames[i];
  }
  // Volume has no slot in the table; it comes back through its own pointer.
  EXPECT_EQ(r.volume, 0);
}

TEST(CharConsts, EveryKeyLandsInItsConstant) {
  // Each value here differs from the default, and the runjump and airjump values also differ from
  // the jump ones they would otherwise follow, so an ignored key cannot pass unnoticed.
  const std::string text =
      "[Data]\nlife = 1200\npower = 5000\nattack = 110\ndefence = 90\nfall.defence_up = 100\n"
      "liedown.time = 30\nairjuggle = 20\nsparkno = 2\nguard.sparkno = 41\nko.echo = 0\nvolume = -20\n"
      "IntPersistIndex = 55\nFloatPersistIndex = 35\n"
      "[Size]\nxscale = 1.5\nyscale = 0.75\nground.back = 17\nground.front = 18\nair.back = 19\n"
      "air.front = 20\nheight = 70\nattack.dist = 170\nproj.attack.dist = 95\nproj.doscale = 1\n"
      "head.pos = -6, -95\nmid.pos = -7, -55\nshadowoffset = 3\ndraw.offset = 4, 5\nz.width = 8\n"
      "attack.z.width = 9, 10\n"
      "[Velocity]\nwalk.fwd = 2.5\nwalk.back = -2.25\nwalk.up = 1.5\nwalk.down = -1.5\n"
      "run.fwd = 4.5, -1\nrun.back = -4.25, -3.5\nrun.up = 3, 0.5\nrun.down = -3, 0.25\n"
      "jump.neu = 0.5, -8.5\njump.fwd = 2.5\njump.back = -2.75\njump.up = 1.25\njump.down = -1.25\n"
      "runjump.fwd = 4, -8.25\nrunjump.back = -4.5\nrunjump.up = 3.5\nrunjump.down = -3.5\n"
      "airjump.neu = 0.25, -7.5\nairjump.fwd = 2.25\nairjump.back = -2.5\nairjump.up = 1.75\n"
      "airjump.down = -1.75\n"
      "[Movement]\nairjump.num = 2\nairjump.height = 35\nyaccel = .5\nstand.friction = .75\n"
      "crouch.friction = .7\n";
  Read r = ReadText(text);
  ASSERT_EQ(r.ok, 1) << r.error;
  // Index order is not file order: the run.down pair (33, 34) stands before run.up (35, 36), and
  // the airjump height speed -7.5 (50) before its sideways 0.25 (51).
  const double expected[kCharConstCount] = {
      1200, 5000, 110, 9, 10, 20, 170, 95, 90, 0.5,      // 0-9
      30, 1.5, 0.75, 17, 18, 19, 20, 8, 70, 1,           // 10-19
      -6, -95, -7, -55, 3, 2.5, -2.25, 1.5, -1.5, 4.5,   // 20-29
      -1, -4.25, -3.5, -3, 0.25, 3, 0.5, -8.5, 0.5, 2.5, // 30-39
      -2.75, 1.25, -1.25, -8.25, 4, -4.5, 3.5, -3.5, 2, 35,  // 40-49
      -7.5, 0.25, 2.25, -2.5, 1.75, -1.75, 0.5, 0.75, 0.7f, 2,  // 50-59
      41, 0, 4, 5, 55, 35,                                // 60-65
  };
  for (int32_t i = 0; i < kCharConstCount; ++i) {
    EXPECT_EQ(Get(r.consts, i), CharConstIsFloat[i] ? static_cast<float>(expected[i]) : expected[i])
        << CharConstNames[i];
  }
  EXPECT_EQ(r.volume, -20);
}

TEST(CharConsts, DerivedAndPartialValues) {
  // Without runjump and airjump keys they follow the jump values.
  std::string text = kMinimal;
  // The 11 characters replaced are the header and its newline; the new keys follow the header at
  // once and so belong to [Velocity].
  text.replace(text.find("[Velocity]\n"), 11,
               "[Velocity]\njump.neu = 2, -8\njump.fwd = 2.5\njump.back = -2\njump.up = 1\njump.down = -1\n");
  Read r = ReadText(text);
  ASSERT_EQ(r.ok, 1) << r.error;
  EXPECT_EQ(r.consts.v[kCnstRunJumpFwdX].f, 2.5f);
  EXPECT_EQ(r.consts.v[kCnstRunJumpBackX].f, -2.0f);
  EXPECT_EQ(r.consts.v[kCnstRunJumpUpX].f, 1.0f);
  EXPECT_EQ(r.consts.v[kCnstRunJumpDownX].f, -1.0f);
  // Only the sideways speeds carry over to the running jump. Its vertical speed stays 0 despite
  // the -8 in jump.neu, while the air jump below does take that -8.
  EXPECT_EQ(r.consts.v[kCnstRunJumpY].f, 0.0f);
  EXPECT_EQ(r.consts.v[kCnstAirJumpNeuX].f, 2.0f);
  EXPECT_EQ(r.consts.v[kCnstAirJumpY].f, -8.0f);
  EXPECT_EQ(r.consts.v[kCnstAirJumpFwdX].f, 2.5f);
  EXPECT_EQ(r.consts.v[kCnstAirJumpDownX].f, -1.0f);

  // A pair with one number changes only the first of the two.
  text = Edit(kMinimal, "air.front", "air.front = 13\nhead.pos = 7\ndraw.offset = 3");
  r = ReadText(text);
  ASSERT_EQ(r.ok, 1) << r.error;
  EXPECT_EQ(r.consts.v[kCnstHeadPosX].i, 7);
  EXPECT_EQ(r.consts.v[kCnstHeadPosY].i, -90);
  EXPECT_EQ(r.consts.v[kCnstDrawOffsetX].i, 3);
  EXPECT_EQ(r.consts.v[kCnstDrawOffsetY].i, 0);
}

// The persist indexes are held to 0..60 and 0..40, ends included. The defence multiplier is 100 /
// (100 + up): 0 gives 1 and -50 gives 100 / 50 = 2, while -100 and below fall back to 1.
TEST(CharConsts, ClampsAndTheDefenceMultiplier) {
  struct Row {
    const char* line;
    int32_t index;
    double value;
  } rows[] = {
      {"IntPersistIndex = 80", kCnstIntPersistIndex, 60},
      {"IntPersistIndex = -3", kCnstIntPersistIndex, 0},
      {"IntPersistIndex = 60", kCnstIntPersistIndex, 60},
      {"FloatPersistIndex = 41", kCnstFloatPersistIndex, 40},
      {"FloatPersistIndex = -1", kCnstFloatPersistIndex, 0},
      {"FloatPersistIndex = 12", kCnstFloatPersistIndex, 12},
      {"fall.defence_up = 50", kCnstFallDefenceMul, 100.0f / 150.0f},
      {"fall.defence_up = 0", kCnstFallDefenceMul, 1.0},
      {"fall.defence_up = -50", kCnstFallDefenceMul, 2.0},
      {"fall.defence_up = -100", kCnstFallDefenceMul, 1.0},  // would divide by zero
      {"fall.defence_up = -150", kCnstFallDefenceMul, 1.0},  // would turn damage negative
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    // fall.defence_up already has a line to replace; the persist indexes do not, so they go in
    // below airjuggle, inside [Data].
    std::string text = std::strncmp(row.line, "fall", 4) == 0
                           ? Edit(kMinimal, "fall.defence_up", row.line)
                           : Edit(kMinimal, "airjuggle", std::string("airjuggle = 15\n") + row.line);
    Read r = ReadText(text);
    ASSERT_EQ(r.ok, 1) << r.error;
    EXPECT_EQ(Get(r.consts, row.index), CharConstIsFloat[row.index] ? static_cast<float>(row.value) : row.value);
  }
}

TEST(CharConsts, RequiredKeysAndGroups) {
  struct Row {
    const char* key;
    const char* error;
  } rows[] = {
      {"life", "Can't load Data constants"},
      {"attack", "Can't load Data constants"},
      {"defence", "Can't load Data constants"},
      {"fall.defence_up", "Can't load Data constants"},
      {"liedown.time", "Can't load Data constants"},
      {"airjuggle", "Can't load Data constants"},
      {"ground.back", "Can't load Size constants"},
      {"ground.front", "Can't load Size constants"},
      {"air.back", "Can't load Size constants"},
      {"air.front", "Can't load Size constants"},
      {"yaccel", "Can't load movement constants"},
      {"stand.friction", "Can't load movement constants"},
      {"crouch.friction", "Can't load movement constants"},
  };
  // One key goes at a time, so each is shown to be required by itself. The message names the
  // group, not the missing key.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    Read r = ReadText(Edit(kMinimal, row.key, ""));
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.error, row.error);
  }
  struct Group {
    const char* header;
    const char* error;
  } groups[] = {
      {"[Data]", "Can't access Data"},
      {"[Size]", "Can't access Size constants"},
      {"[Velocity]", "Can't access Velocity constants"},
      {"[Movement]", "Can't access Movement constants"},
  };
  for (const Group& g : groups) {
    SCOPED_TRACE(g.header);
    std::string text = kMinimal;
    size_t at = text.find(g.header);
    // Renaming the header keeps its keys but hides the group, which gives the "access" message
    // instead of the "load" one.
    text.replace(at, std::strlen(g.header), "[Other]");
    Read r = ReadText(text);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.error, g.error);
  }
  // Optional keys may be missing; power defaults to 3000.
  Read r = ReadText(kMinimal);
  EXPECT_EQ(r.consts.v[kCnstDataPower].i, 3000);
}

}  // namespace
