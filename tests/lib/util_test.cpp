/*
 * Runs the utility helpers against fixed inputs: file types, strings, paths, file lookup, number
 * conversion, random numbers, allocation, error texts and aborts. Tables hold most of the input,
 * and the loops over them use EXPECT and print the failing input, so one bad row does not hide the
 * rest. The random generator, the out-of-memory flag and the error text are state kept inside the
 * library between calls. A test therefore seeds the generator itself and leaves the error text
 * empty when it ends.
 */
#include "lib/util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "support/temp-dir.h"

namespace {

// Type 0 means no known type. Letter case is ignored, several extensions may share a type (7
// covers mod, s3m and xm), and an extension with no name before its dot, such as ".pcx", gives 0.
TEST(UtilFileType, ByExtension) {
  struct Case {
    const char* name;
    int32_t type;
  } cases[] = {
      {"a.PCX", 1}, {"chars/kfm.sff", 2}, {"hit.Wav", 3}, {"x.snd", 4}, {"song.mp3", 5},
      {"tune.mid", 6}, {"m.mod", 7}, {"m.s3m", 7}, {"char.zip", 9}, {"track.xm", 7},
      {"2.da", 8}, {".pcx", 0}, {"ab.x", 0}, {"noext", 0}, {"", 0}, {".xm", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(UtilFileType(c.name), c.type) << c.name;
}

// A run of percent signs becomes one sign whatever its length. This is not the pairing of printf,
// where six signs would print as three: here "%%%%%%" gives "%" and "a%%%b" gives "a%b".
TEST(UtilStrings, PercentCollapse) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"50%%", "50%"}, {"a%%%b", "a%b"}, {"%", "%"}, {"%a%", "%a%"}, {"", ""}, {"%%%%%%", "%"}};
  for (const Case& c : cases) {
    char text[32];
    // The function is given a writable copy, since string literals must not be modified.
    std::strcpy(text, c.in);
    EXPECT_STREQ(StrPercentCollapse(text), c.out) << c.in;
  }
}

TEST(UtilStrings, CaseRules) {
  EXPECT_TRUE(StrPrefixNoCase("TRIGGER", "trig"));
  // Comparison stops at the end of the shorter text, and either argument may be the shorter one.
  // An empty text therefore matches everything, while "triggx" fails at its sixth character.
  EXPECT_TRUE(StrPrefixNoCase("", "abc"));
  EXPECT_FALSE(StrPrefixNoCase("triggx", "trigger"));
  EXPECT_TRUE(StrEqualNoCaseN("AbC", "abcd", 3));
  EXPECT_FALSE(StrEqualNoCaseN("ab", "abc", 3));  // ends before n
  EXPECT_TRUE(StrEqualN("abc", "abd", 2));
  EXPECT_FALSE(StrEqualN("Abc", "abc", 1));
}

// Content, keywords and file names compare in ASCII letter case only: the
// locale never folds other bytes, and characters that differ from a letter
// by the case bit (such as '[' and '{') stay apart.
TEST(UtilStrings, NoCaseComparesFoldOnlyAsciiLetters) {
  // '@' (0x40) and '`' (0x60) sit just below the letters, '[' (0x5B) and '{' (0x7B) just above.
  // These rows catch a fold whose range is one too wide, or one that merely ignores bit 0x20.
  struct Case {
    const char* a;
    const char* b;
    bool equal;  // whole texts
    int n;
    bool equalN;  // the first n characters
  } cases[] = {
      {"Statedef", "STATEDEF", true, 8, true}, {"abc", "abcd", false, 3, true}, {"abc", "abd", false, 2, true},
      {"", "", true, 0, true},                 {"ab", "abc", false, 3, false},  {"[X]", "{x}", false, 1, false},
      {"@", "`", false, 1, false},             {"_", "\x7f", false, 1, false}, {"\xc4", "\xe4", false, 1, false},
      {"Z9", "z9", true, 2, true},             {"kfm.DEF", "KFM.def", true, 7, true},
  };
  for (const Case& c : cases) {
    // The result must be exactly 1 or 0, and swapping the arguments must not change it.
    EXPECT_EQ(StrEqualNoCase(c.a, c.b), c.equal ? 1 : 0) << c.a << " / " << c.b;
    EXPECT_EQ(StrEqualNoCase(c.b, c.a), c.equal ? 1 : 0) << c.b << " / " << c.a;
    EXPECT_EQ(StrEqualNoCaseN(c.a, c.b, c.n), c.equalN ? 1 : 0) << c.a << " / " << c.b << " " << c.n;
  }
  EXPECT_FALSE(StrPrefixNoCase("{a", "[A"));
  // Bytes above 127 turn negative where char is signed, so the fold must cope with negative values
  // and return them unchanged. Only 65 to 90 move, by 32: 'A' (65) becomes 'a' (97).
  for (int c = 1; c < 256; ++c) {
    const char ch = static_cast<char>(c);
    const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : ch;
    EXPECT_EQ(StrLowerChar(ch), lower) << c;
  }
  char text[] = "MiXeD [Case] \xc4_Z";
  EXPECT_STREQ(StrLower(text), "mixed [case] \xc4_z");
}

TEST(UtilStrings, BoundedCopyAndAppend) {
  // Six bytes hold five characters and the terminator. A text that does not fit is cut, still
  // terminated, and reported with 0.
  char small[6];
  EXPECT_EQ(StrCopy(small, sizeof small, "abcdefgh"), 0);
  EXPECT_STREQ(small, "abcde");
  EXPECT_EQ(StrCopy(small, sizeof small, "ab"), 1);
  // "ab" plus "cdef" needs seven bytes, so only "cde" is added. The next append finds no room left
  // and changes nothing.
  EXPECT_EQ(StrAppend(small, sizeof small, "cdef"), 0);
  EXPECT_STREQ(small, "abcde");
  EXPECT_EQ(StrAppend(small, sizeof small, "x"), 0);
  EXPECT_STREQ(small, "abcde");
}

TEST(UtilPaths, SplitJoinBase) {
  char folder[kPathMax], name[kPathMax], out[kPathMax];
  // Either slash separates, and the folder keeps its last one, so folder followed by name gives
  // the input again.
  ASSERT_TRUE(PathSplit("chars\\kfm/kfm.def", folder, name));
  EXPECT_STREQ(folder, "chars\\kfm/");
  EXPECT_STREQ(name, "kfm.def");
  ASSERT_TRUE(PathSplit("", folder, name));
  EXPECT_STREQ(folder, "");
  EXPECT_STREQ(name, "");
  // The folder output may be null when only the name is wanted.
  ASSERT_TRUE(PathSplit("plain", nullptr, name));
  EXPECT_STREQ(name, "plain");

  ASSERT_TRUE(PathJoin(out, "chars/kfm", "a.cns"));
  EXPECT_STREQ(out, "chars/kfm/a.cns");
  ASSERT_TRUE(PathJoin(out, "chars/kfm/", "a.cns"));
  EXPECT_STREQ(out, "chars/kfm/a.cns");
  ASSERT_TRUE(PathJoin(out, "", "a.cns"));
  EXPECT_STREQ(out, "a.cns");
  // A name that is already absolute replaces the folder instead of being added to it.
  ASSERT_TRUE(PathJoin(out, "chars/kfm", "c:\\x.cns"));
  EXPECT_STREQ(out, "c:\\x.cns");

  EXPECT_STREQ(PathBaseName("a/b\\c.txt"), "c.txt");
  EXPECT_STREQ(PathBaseName("c.txt"), "c.txt");
  EXPECT_STREQ(PathBaseName(""), "");
  EXPECT_FALSE(PathIsAbsolute(""));
  EXPECT_TRUE(PathIsAbsolute("\\x"));
  EXPECT_TRUE(PathIsAbsolute("d:x"));
}

TEST(UtilPaths, TooLongFailsInsteadOfOverflowing) {
  std::string longName(600, 'a');
  // The starting text shows that a failed join empties the output and does not leave the old path
  // there to be used by mistake.
  char out[kPathMax] = "untouched";
  EXPECT_EQ(PathJoin(out, "folder", longName.c_str()), 0);
  EXPECT_STREQ(out, "");
  char folder[kPathMax], name[kPathMax];
  EXPECT_EQ(PathSplit(longName.c_str(), folder, name), 0);
}

// A ".." counts only as a whole path part, so "a..b.aib" passes. Depth is not worked out:
// "ai\..\x" would stay inside the folder, yet it is refused.
TEST(UtilPaths, Confined) {
  struct Case {
    const char* name;
    int confined;
  } cases[] = {{"kfm.aib", 1}, {"ai/kfm.aib", 1}, {"a..b.aib", 1}, {"../x.aib", 0}, {"ai/../../x", 0},
               {"ai\\..\\x", 0}, {"/etc/passwd", 0}, {"\\x", 0}, {"c:x.aib", 0}, {"", 0}, {"..", 0}};
  for (const Case& c : cases) EXPECT_EQ(PathIsConfined(c.name), c.confined) << c.name;
}

TEST(UtilFiles, ExistsOnlyForRegularFiles) {
  TempDir dir;
  dir.Write("data/fight.def", "[x]\n");
  EXPECT_TRUE(FileExists((dir / "data/fight.def").c_str()));
  // The file is found although the separator and letter case differ from those written above.
  EXPECT_TRUE(FileExists((dir / "Data\\Fight.DEF").c_str()));
  EXPECT_FALSE(FileExists((dir / "data").c_str()));
  EXPECT_FALSE(FileExists((dir / "data/none.def").c_str()));
  EXPECT_FALSE(FileExists(""));
}

TEST(UtilNumbers, FloatToIntSaturates) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  // Fractions are cut toward zero, NaN becomes 0, and values outside the 32-bit range stop at its
  // ends. 2147483646.5 is exact in a double and must not be mistaken for the limit.
  struct Case {
    double in;
    int32_t out;
  } cases[] = {{0.0, 0}, {1.9, 1}, {-1.9, -1}, {std::nan(""), 0}, {INFINITY, kMax}, {-INFINITY, kMin},
               {3e9, kMax}, {-3e9, kMin}, {2147483647.0, kMax}, {-2147483648.0, kMin}, {2147483646.5, 2147483646}};
  for (const Case& c : cases) EXPECT_EQ(UtilFloatToInt(c.in), c.out) << c.in;
  EXPECT_EQ(UtilClampInt(int64_t{1} << 40), kMax);
  EXPECT_EQ(UtilClampInt(-(int64_t{1} << 40)), kMin);
  EXPECT_EQ(UtilClampInt(-5), -5);
}

TEST(UtilNumbers, RoundHalvesUp) {
  EXPECT_EQ(UtilRound(2.5f), 3);
  // Halves go up, not away from zero: -2.5 + 0.5 has the floor -2, while -2.6 + 0.5 = -2.1 has the
  // floor -3.
  EXPECT_EQ(UtilRound(-2.5f), -2);
  EXPECT_EQ(UtilRound(-2.6f), -3);
  EXPECT_EQ(UtilRound(1e20f), std::numeric_limits<int32_t>::max());
}

// Each date is passed as month, day, year. The year decides first, then the month, then the day,
// so May 30 comes before June 1 although 30 is the larger day.
TEST(UtilNumbers, DateCompareYearFirst) {
  EXPECT_EQ(DateCompare(6, 14, 2003, 12, 1, 2002), 1);
  EXPECT_EQ(DateCompare(12, 1, 2002, 6, 14, 2003), -1);
  EXPECT_EQ(DateCompare(6, 14, 2003, 6, 14, 2003), 0);
  EXPECT_EQ(DateCompare(6, 15, 2003, 6, 14, 2003), 1);
  EXPECT_EQ(DateCompare(5, 30, 2003, 6, 1, 2003), -1);
}

TEST(UtilRandom, SeededAndInRange) {
  UtilRandSeed(1234);
  int32_t first[8];
  for (int32_t& v : first) v = UtilRand();
  UtilRandSeed(1234);
  for (int32_t v : first) EXPECT_EQ(UtilRand(), v);
  bool sawHigh = false;
  // About one value in twelve should exceed 30000, so a run without one would mean that the upper
  // range is never reached. ASSERT ends the loop at the first value out of range.
  for (int i = 0; i < 100000; ++i) {
    int32_t v = UtilRand();
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 32767);
    sawHigh |= v > 30000;
  }
  EXPECT_TRUE(sawHigh);
}

TEST(UtilAlloc, OverflowingCallocFailsAndRaisesFlag) {
  // The product does not fit in size_t, so it must be refused before a wrapped size can reach the
  // allocator.
  void* block = UtilCalloc(std::numeric_limits<size_t>::max() / 2, 4);
  EXPECT_EQ(block, nullptr);
  EXPECT_EQ(UtilOutOfMemory(), 1);
  void* ok = UtilCalloc(4, 4);
  ASSERT_NE(ok, nullptr);
  // Byte 15 is the last of 4 x 4, so zeroing has to cover the whole product.
  EXPECT_EQ(static_cast<unsigned char*>(ok)[15], 0);
  UtilFree(ok);
}

TEST(UtilErrors, CodeNames) {
  EXPECT_STREQ(UtilErrorName(1), "Can't load fonts");
  EXPECT_STREQ(UtilErrorName(2), "Can't init sound");
  EXPECT_STREQ(UtilErrorName(3), "Can't init graphics");
  EXPECT_STREQ(UtilErrorName(4), "Can't change video mode");
  EXPECT_STREQ(UtilErrorName(0), "Error not defined");
  EXPECT_STREQ(UtilErrorName(9), "Error not defined");
}

TEST(UtilErrors, LibraryErrorTextIsBounded) {
  std::string big(1000, 'x');
  UtilErrorTextSet(big.c_str());
  EXPECT_EQ(std::strlen(UtilErrorText()), size_t{kUtilErrorTextSize - 1});
  UtilErrorTextSet("base");
  // The limit covers the joined text, so the four characters of "base" reduce what can be
  // appended.
  UtilErrorTextAppend(big.c_str());
  EXPECT_EQ(std::strlen(UtilErrorText()), size_t{kUtilErrorTextSize - 1});
  UtilErrorTextSet("");
}

TEST(UtilAbortDeathTest, AssertionExitsWithOne) {
  // EXPECT_EXIT runs the statement in a child process and matches the pattern against its stderr.
  // The pattern stops at "line" so that edits to this file do not break it.
  EXPECT_EXIT(UTIL_ASSERT(1 == 2), testing::ExitedWithCode(1), "Error message: Assert failure in util_test.cpp line");
  EXPECT_EXIT(UtilAbort(nullptr), testing::ExitedWithCode(1), "Error message: Error detected.");
}

}  // namespace
