// The command string grammar: one command string into its elements.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/cmd-file.h"
#include "lib/util.h"

namespace {

// Short names that keep the table readable. S belongs in an element's flags; the others are or-ed
// together into its input.
constexpr int32_t R = kCmdRelease, H = kCmdHeld, C = kCmdContains, S = kCmdFlagStrict;
constexpr int32_t U = kCmdUp, F = kCmdForward, D = kCmdDown, B = kCmdBack, N = kCmdNeutral;

// Places a hold time, counted in quarters of the number written in the string, in its bits of the
// input word. The division rounds down: ~30a expects 30 / 4 = 7, ~4000D expects 1000, and ~3a
// expects 0, so it equals a plain release.
int32_t Hold(uint32_t quarter) { return static_cast<int32_t>(quarter << kCmdHoldShift); }

struct Case {
  std::string text;
  bool ok;
  std::vector<CmdElement> elements;
};

// Rows whose element count differs from the comma count show the expansion rule: a direction given
// twice in a row becomes three elements, so "F, F" is F, a strict release of F, and a strict F.
// Buttons ("a, a") and a direction joined to a button ("F, a+F, F") stay as written.
std::vector<Case> Cases() {
  return {
      {"~D, DF, F, x", true, {{R | D, 0}, {D | F, 0}, {F, 0}, {kCmdButtonX, 0}}},
      {"~30a", true, {{R | Hold(7) | kCmdButtonA, 0}}},
      {"~3a", true, {{R | kCmdButtonA, 0}}},
      {"~4000D", true, {{R | Hold(1000) | D, 0}}},
      {"~99999999999999b", true, {{R | Hold(kCmdHoldMax) | kCmdButtonB, 0}}},
      {"F, F, x", true, {{F, 0}, {F | R, S}, {F, S}, {kCmdButtonX, 0}}},
      {"B, B", true, {{B, 0}, {B | R, S}, {B, S}}},
      {"N, N", true, {{N, 0}, {N | R, S}, {N, S}}},
      {"a, a", true, {{kCmdButtonA, 0}, {kCmdButtonA, 0}}},
      {"F, a+F, F", true, {{F, 0}, {F | kCmdButtonA, 0}, {F, 0}}},
      {"/$D", true, {{H | C | D, 0}}},
      {">~F", true, {{R | F, S}}},
      {">/~$DB", true, {{H | R | C | D | B, S}}},
      {"a+b", true, {{kCmdButtonA | kCmdButtonB, 0}}},
      {"+a+b+c", true, {{kCmdButtonA | kCmdButtonB | kCmdButtonC, 0}}},
      {"x+y+z+s", true, {{kCmdButtonX | kCmdButtonY | kCmdButtonZ | kCmdButtonS, 0}}},
      {"UF, UB, DF, DB, U, D", true, {{U | F, 0}, {U | B, 0}, {D | F, 0}, {D | B, 0}, {U, 0}, {D, 0}}},
      {"  D ,  F", true, {{D, 0}, {F, 0}}},
      {"x junk, y", true, {{kCmdButtonX, 0}, {kCmdButtonY, 0}}},
      {"F,", true, {{F, 0}}},
      {"", false, {}},
      {"   ", false, {}},
      {"F,,F", false, {}},
      {", F", false, {}},
      {"F, ", false, {}},
      {"G", false, {}},
      {"f", false, {}},  // directions are upper case
      {"A", false, {}},  // buttons are lower case
      {"a+", false, {}},
      {"~", false, {}},
      {">", false, {}},
  };
}

// Repeat("a", 3) gives "a, a, a", with no comma at either end, since the grammar refuses a leading
// one.
std::string Repeat(const std::string& item, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += (i ? ", " : "") + item;
  return s;
}

TEST(CmdString, Grammar) {
  CmdButtonMap map;
  CmdButtonMapDefault(&map);
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.text);
    // Zeroed so that a refused string can be checked: the elements pointer must still be null
    // afterwards.
    CmdRecord record{};
    int ok = CmdStringCompile(&record, c.text.c_str(), &map);
    EXPECT_EQ(ok, c.ok ? 1 : 0);
    if (!c.ok) {
      EXPECT_EQ(record.elements, nullptr);
      continue;
    }
    // An assert, not an expect, because the loop below would read past the compiled elements if
    // there were fewer than the row lists.
    ASSERT_EQ(record.elementCount, static_cast<int32_t>(c.elements.size()));
    for (size_t i = 0; i < c.elements.size(); ++i) {
      EXPECT_EQ(record.elements[i].input, c.elements[i].input) << "element " << i;
      EXPECT_EQ(record.elements[i].flags, c.elements[i].flags) << "element " << i;
    }
    // The element array belongs to the caller once the compile has succeeded.
    UtilFree(record.elements);
  }
}

// One record goes through all five compiles and is freed once at the end, so the compile itself
// has to deal with the array it replaces.
TEST(CmdString, ElementLimit) {
  CmdButtonMap map;
  CmdButtonMapDefault(&map);
  CmdRecord record{};
  ASSERT_TRUE(CmdStringCompile(&record, Repeat("a", 256).c_str(), &map));
  EXPECT_EQ(record.elementCount, 256);
  EXPECT_FALSE(CmdStringCompile(&record, Repeat("a", 257).c_str(), &map));
  // 128 Fs need 127 releases in between: 255 elements.
  ASSERT_TRUE(CmdStringCompile(&record, Repeat("F", 128).c_str(), &map));
  EXPECT_EQ(record.elementCount, 255);
  // One more element fits...
  ASSERT_TRUE(CmdStringCompile(&record, (Repeat("F", 128) + ", x").c_str(), &map));
  EXPECT_EQ(record.elementCount, 256);
  // ...but one more F needs room for its release too.
  EXPECT_FALSE(CmdStringCompile(&record, Repeat("F", 129).c_str(), &map));
  EXPECT_EQ(record.elementCount, 256);  // a failed compile keeps the last good one
  UtilFree(record.elements);
}

TEST(CmdString, ButtonMap) {
  CmdButtonMap map;
  CmdButtonMapDefault(&map);
  // Index 0 is the entry for a and index 6 the one for s. The values are input words, not indexes.
  map.bits[0] = kCmdButtonB;  // a = b
  map.bits[6] = 1;            // s switched off
  int32_t word = 0;
  // The return value is the number of characters used, 0 when no symbol is recognised, and the
  // word comes back through the pointer.
  EXPECT_EQ(CmdSymbolParse("a", &word, &map), 1);
  EXPECT_EQ(word, kCmdButtonB);
  EXPECT_EQ(CmdSymbolParse("s", &word, &map), 1);
  EXPECT_EQ(word, 1);
  EXPECT_EQ(CmdSymbolParse("DF", &word, &map), 2);
  EXPECT_EQ(word, kCmdDown | kCmdForward);
  // Only the D is taken: x does not combine with a direction inside one symbol, so the parse stops
  // after one character.
  EXPECT_EQ(CmdSymbolParse("Dx", &word, &map), 1);
  EXPECT_EQ(word, kCmdDown);
  EXPECT_EQ(CmdSymbolParse("q", &word, &map), 0);
  EXPECT_EQ(CmdSymbolParse("", &word, &map), 0);
}

}  // namespace
