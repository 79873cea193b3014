/*
 * Exercises a parser for text files made of [group] headers and key = value lines, many of them
 * strings read through an in-memory file. A handle holds the parsed lines in one pool plus a read
 * position: a test finds a group, reads values or lines from it, and closes the handle. What a
 * call returns can depend on the calls before it, because lookups and line walks share that
 * position. Handles opened for editing also carry the raw source lines, which edits change and a
 * save writes out, while the parsed lines stay as they were.
 */
#include "lib/txt-parse.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "lib/log.h"
#include "lib/util.h"
#include "lib/vfile.h"
#include "support/file-size-limit.h"
#include "support/zip-fixture.h"

namespace {

// The file is closed before the handle is returned, and callers often pass a temporary string, so
// the handle has to own a copy of the text. The explicit size lets NUL bytes inside the text reach
// the parser.
TxtFile* ParseText(const std::string& text, int32_t mode = kTxtReadOnly) {
  VFile* file = VFileMemOpen(text.data(), text.size(), "rb");
  TxtFile* txt = TxtParseReadMem(file, mode);
  VFileClose(file);
  return txt;
}

std::vector<std::string> GroupLines(TxtFile* txt) {
  std::vector<std::string> lines;
  for (const char* line = TxtParseLineFirst(txt); line; line = TxtParseLineNext(txt)) lines.emplace_back(line);
  return lines;
}

std::vector<std::string> AllLines(const TxtFile* txt) {
  return std::vector<std::string>(txt->lines, txt->lines + txt->lineCount);
}

// Key order matters here: trigger10 stands before trigger1, so a lookup that compared prefixes
// would stop at the wrong line, and the two dup lines are neighbours so that their line numbers
// differ by one.
const char* const kFixture =
    "; leading comment\n"
    "toplevel = 1\n"
    "[Info]\n"
    "  Name\t=  \"Kung Fu Man\"   ; the name\n"
    "displayname = \"KFM;Kung\"\n"
    "Author\n"
    "empty =\n"
    "word only\n"
    "trigger10 = 10\n"
    "trigger1 = 1\n"
    "dup = first\n"
    "dup = second\n"
    "[ info ]\n"
    "inner = 1\n"
    "[DaTa]\n"
    "id 2 = x\n"
    "list = 10,20\n"
    "[Broken\n"
    "after = broken\n"
    "[Empty]\n"
    "[Last]\n"
    "a = 1\n"
    "b = 2\n";

class TxtFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    txt_ = ParseText(kFixture);
    ASSERT_NE(txt_, nullptr);
  }
  void TearDown() override { TxtParseClose(txt_); }
  TxtFile* txt_ = nullptr;
};

struct LookupCase {
  const char* group;
  const char* key;
  const char* value;  // null: the key does not answer
};

TEST_F(TxtFixture, LookupTable) {
  const LookupCase cases[] = {
      {"info", "name", "\"Kung Fu Man\""},     // blanks, tab and comment gone, any case
      {"INFO", "NAME", "\"Kung Fu Man\""},
      {"Info", "displayname", "\"KFM"},        // ';' inside quotes still cuts
      {"Info", "author", nullptr},             // the key alone is no key line
      {"Info", "empty", ""},
      {"Info", "word", ""},                    // key, blank, word, no '='
      {"Info", "trigger1", "1"},               // not taken from trigger10
      {"Info", "trigger10", "10"},
      {"Info", "trigger", nullptr},
      {"Info", "dup", "first"},
      {"Info", "inner", nullptr},              // "[ info ]" ends the group
      {" info ", "inner", "1"},                // and is found only with its blanks
      {"data", "id", "x"},                     // "id 2 = x" answers "id"
      {"data", "list", "10,20"},
      {"data", "after", nullptr},              // "[Broken" ends the group too
      {"last", "b", "2"},
  };
  for (const LookupCase& c : cases) {
    SCOPED_TRACE(std::string(c.group) + " / " + c.key);
    ASSERT_NE(TxtParseGroupFind(txt_, c.group), -1);
    const char* value = TxtParseGetValue(txt_, c.key);
    if (c.value) {
      ASSERT_NE(value, nullptr);
      EXPECT_STREQ(value, c.value);
    } else {
      EXPECT_EQ(value, nullptr);
    }
  }
  EXPECT_EQ(TxtParseGroupFind(txt_, "Broken"), -1);
  EXPECT_EQ(TxtParseGroupFind(txt_, "nothing"), -1);
}

TEST_F(TxtFixture, LinesAboveTheFirstHeaderBeforeAnyGroup) {
  // No group has been found yet, and in that state the handle covers the lines above the first
  // header.
  const char* value = TxtParseGetValue(txt_, "toplevel");
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(value, "1");
  EXPECT_EQ(TxtParseGetValue(txt_, "name"), nullptr);
}

TEST_F(TxtFixture, DuplicateKeysAndNextValue) {
  ASSERT_NE(TxtParseGroupFind(txt_, "info"), -1);
  EXPECT_STREQ(TxtParseGetValue(txt_, "dup"), "first");
  // GetValue searches from the group's first line each time, while GetNextValue goes on from the
  // line after the last match, which is why it finds the second dup and then nothing.
  EXPECT_STREQ(TxtParseGetValue(txt_, "dup"), "first");
  EXPECT_STREQ(TxtParseGetNextValue(txt_, "dup"), "second");
  EXPECT_EQ(TxtParseGetNextValue(txt_, "dup"), nullptr);
  // The occurrence number counts from zero, so 1 means the second dup line.
  EXPECT_EQ(TxtParseKeyFindN(txt_, "dup", 1), TxtParseKeyFind(txt_, "dup") + 1);
  EXPECT_EQ(TxtParseKeyFindN(txt_, "dup", 2), -1);
}

TEST_F(TxtFixture, EndOfGroupIsStickyForNextValue) {
  ASSERT_NE(TxtParseGroupFind(txt_, "last"), -1);
  EXPECT_STREQ(TxtParseGetValue(txt_, "b"), "2");  // the group's last line
  EXPECT_EQ(TxtParseGetNextValue(txt_, "a"), nullptr);
  // GetValue still finds the key because it searches from the top, but it leaves the end mark set
  // by the read of b. GetNextValue respects that mark until a rewind or a new group search clears
  // it.
  EXPECT_STREQ(TxtParseGetValue(txt_, "a"), "1");
  EXPECT_EQ(TxtParseGetNextValue(txt_, "b"), nullptr);  // still at the end
  TxtParseGroupRewind(txt_);
  EXPECT_STREQ(TxtParseGetNextValue(txt_, "b"), "2");
  ASSERT_NE(TxtParseGroupFind(txt_, "last"), -1);
  EXPECT_STREQ(TxtParseGetNextValue(txt_, "a"), "1");
}

TEST_F(TxtFixture, EmptyGroup) {
  EXPECT_NE(TxtParseGroupFind(txt_, "empty"), -1);
  EXPECT_EQ(txt_->atEnd, 1);
  EXPECT_EQ(TxtParseLineFirst(txt_), nullptr);
  TxtParseLineRewind(txt_);
  EXPECT_EQ(TxtParseLineNext(txt_), nullptr);
  char text[16] = "junk";
  EXPECT_EQ(TxtParseGroupText(txt_, text, sizeof text), 0);
  EXPECT_STREQ(text, "");
}

TEST_F(TxtFixture, GroupOffsetsPointIntoThePool) {
  int32_t offset = TxtParseGroupFind(txt_, "last");
  ASSERT_GE(offset, 0);
  EXPECT_STREQ(txt_->pool + offset, "a = 1");
  // An empty group's offset is that of what follows: the next header.
  offset = TxtParseGroupFind(txt_, "empty");
  EXPECT_STREQ(txt_->pool + offset, "[Last]");
  const char* const text = "[x]\n";
  TxtFile* single = ParseText(text);
  // The group is last and empty, so its offset lands on the marker stored after the final line.
  EXPECT_STREQ(single->pool + TxtParseGroupFind(single, "x"), "[TPEnd]");
  TxtParseClose(single);
}

TEST_F(TxtFixture, LineWalk) {
  ASSERT_NE(TxtParseGroupFind(txt_, "data"), -1);
  EXPECT_EQ(GroupLines(txt_), (std::vector<std::string>{"id 2 = x", "list = 10,20"}));
  EXPECT_STREQ(TxtParseLineCurrent(txt_), "list = 10,20");
  char text[64];
  // 8 + 1 + 12 = 21: lines are joined by a newline and none follows the last.
  EXPECT_EQ(TxtParseGroupText(txt_, text, sizeof text), 21);
  EXPECT_STREQ(text, "id 2 = x\nlist = 10,20");
}

TEST_F(TxtFixture, LinePrevStaysInsideTheGroup) {
  ASSERT_NE(TxtParseGroupFind(txt_, "data"), -1);
  EXPECT_EQ(TxtParseLinePrev(txt_), nullptr);  // at the group's start
  TxtParseLineNext(txt_);
  EXPECT_EQ(TxtParseLinePrev(txt_), nullptr);  // one line read
  TxtParseLineNext(txt_);
  TxtParseLineNext(txt_);
  EXPECT_EQ(txt_->atEnd, 1);
  // Stepping back gives the line before the one read last, so from the end it is the first of the
  // two lines, not the second. It also takes the handle off the end.
  EXPECT_STREQ(TxtParseLinePrev(txt_), "id 2 = x");
  EXPECT_EQ(txt_->atEnd, 0);
  EXPECT_EQ(TxtParseLinePrev(txt_), nullptr);
  // The first group starts at line 1 of a file that opens with its header.
  TxtFile* first = ParseText("[g]\nk = 1\n");
  ASSERT_NE(TxtParseGroupFind(first, "g"), -1);
  EXPECT_EQ(TxtParseLinePrev(first), nullptr);
  TxtParseClose(first);
}

TEST_F(TxtFixture, GroupTextIsBounded) {
  ASSERT_NE(TxtParseGroupFind(txt_, "data"), -1);
  char text[12];
  std::memset(text, '#', sizeof text);
  // A size of 8 leaves room for seven characters and the NUL; the '#' past it shows that nothing
  // is written beyond the size given.
  EXPECT_EQ(TxtParseGroupText(txt_, text, 8), 7);
  EXPECT_STREQ(text, "id 2 = ");
  EXPECT_EQ(text[8], '#');
  EXPECT_EQ(TxtParseGroupText(txt_, text, 10), 9);
  EXPECT_STREQ(text, "id 2 = x\n");
}

TEST_F(TxtFixture, CursorOperations) {
  ASSERT_NE(TxtParseGroupFind(txt_, "info"), -1);
  int32_t line = TxtParseCursorToKey(txt_, "trigger1");
  ASSERT_GE(line, 0);
  EXPECT_STREQ(TxtParseLineNext(txt_), "trigger1 = 1");
  EXPECT_EQ(TxtParseCursorToKey(txt_, "missing"), -1);
  // The end is the index one past the group's last line, here the header that follows. A null key
  // gives the same place.
  int32_t end = TxtParseCursorToEnd(txt_);
  EXPECT_STREQ(txt_->lines[end], "[ info ]");
  EXPECT_EQ(TxtParseLineNext(txt_), nullptr);
  EXPECT_EQ(TxtParseCursorToKey(txt_, nullptr), end);
}

TEST_F(TxtFixture, CloneHasItsOwnCursor) {
  ASSERT_NE(TxtParseGroupFind(txt_, "info"), -1);
  TxtFile* clone = TxtParseClone(txt_);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(*txt_->refCount, 2);
  // The two handles share the reference count but not the position: this search moves the clone to
  // another group, and txt_ still answers from info. Closing the clone lowers the count, and the
  // text has to last until the final close.
  ASSERT_NE(TxtParseGroupFind(clone, "data"), -1);
  EXPECT_STREQ(TxtParseGetValue(clone, "list"), "10,20");
  EXPECT_STREQ(TxtParseGetValue(txt_, "dup"), "first");
  TxtParseClose(clone);
  EXPECT_EQ(*txt_->refCount, 1);
  EXPECT_STREQ(TxtParseGetValue(txt_, "dup"), "first");
}

TEST(TxtParseGroups, WalkAndCount) {
  TxtFile* txt = ParseText(
      "[Statedef 1]\ntype = S\n[State 1, a]\ntype = A\n[state 1, b]\n[Other]\nx = 1\n[Statedef 2]\n");
  ASSERT_NE(txt, nullptr);
  // A fresh handle's first GroupNext gives the first group.
  EXPECT_STREQ(TxtParseGroupNext(txt), "[Statedef 1]");
  // The name is compared as a prefix in any case: two Statedef and two State headers make 4.
  // Counting must not disturb the walk, as the next GroupNext shows.
  EXPECT_EQ(TxtParseGroupCount(txt, "state"), 4);
  EXPECT_EQ(TxtParseGroupCount(txt, "StateDef"), 2);
  EXPECT_EQ(TxtParseGroupCount(txt, "Statedef 10"), 0);
  EXPECT_STREQ(TxtParseGroupNext(txt), "[State 1, a]");  // the index was kept
  std::vector<std::string> headers;
  for (const char* h = TxtParseGroupFirst(txt); h; h = TxtParseGroupNext(txt)) headers.emplace_back(h);
  EXPECT_EQ(headers, (std::vector<std::string>{"[Statedef 1]", "[State 1, a]", "[state 1, b]", "[Other]",
                                               "[Statedef 2]"}));
  EXPECT_EQ(TxtParseGroupNext(txt), nullptr);
  // Group numbers start at zero, so 3 is [Other], and with five groups 5 is already out of range.
  EXPECT_NE(TxtParseGroupSeek(txt, 3), -1);
  EXPECT_STREQ(TxtParseGetValue(txt, "x"), "1");
  EXPECT_EQ(TxtParseGroupSeek(txt, 5), -1);
  EXPECT_EQ(TxtParseGroupSeek(txt, -1), -1);
  TxtParseClose(txt);
}

TEST(TxtParseGroups, NameLengthLimit) {
  // With the brackets the header lines are 239 and 240 characters, both short of the 255 at which
  // lines are split, so the limit tested is that of the name.
  std::string ok(237, 'n'), tooLong(238, 'n');
  TxtFile* txt = ParseText("[" + ok + "]\na = 1\n[" + tooLong + "]\nb = 2\n");
  ASSERT_NE(txt, nullptr);
  EXPECT_NE(TxtParseGroupFind(txt, ok.c_str()), -1);
  EXPECT_EQ(TxtParseGroupFind(txt, tooLong.c_str()), -1);
  TxtParseClose(txt);
}

TEST(TxtParseNumbers, GetIntAndGetFloat) {
  TxtFile* txt = ParseText(
      "[n]\n"
      "neg = -12abc\nplus =   +7\nhex = 0x10\nnone = abc\nbig = 99999999999\nsmall = -99999999999\n"
      "sci = 1.5e2xyz\ninf = inf\nnan = nan\nhexf = 0x1p3\nfrac = .5\nhalf = 1e\nhuge = 1e400\n"
      "tiny = 1e-400\nnhuge = -3e39\ndot = .\n");
  ASSERT_NE(TxtParseGroupFind(txt, "n"), -1);
  struct IntCase {
    const char* key;
    int32_t value;
  } ints[] = {{"neg", -12}, {"plus", 7}, {"hex", 0}, {"none", 0}, {"big", INT32_MAX}, {"small", INT32_MIN},
              {"sci", 1}};
  for (const IntCase& c : ints) {
    int32_t out = 12345;
    // The return value tells whether the key exists, not whether its text was a number: abc gives
    // 1 and stores 0. Starting from 12345 proves that the value was written.
    EXPECT_EQ(TxtParseGetInt(txt, c.key, &out), 1) << c.key;
    EXPECT_EQ(out, c.value) << c.key;
  }
  struct FloatCase {
    const char* key;
    float value;
  } floats[] = {{"sci", 150.0f}, {"inf", 0.0f},     {"nan", 0.0f},    {"hexf", 0.0f},       {"frac", 0.5f},
                {"half", 1.0f},  {"huge", FLT_MAX}, {"tiny", 0.0f},   {"nhuge", -FLT_MAX},  {"dot", 0.0f},
                {"neg", -12.0f}};
  // Reading stops at the first character that does not fit: 1e is 1, 0x1p3 is 0. Values too large
  // for a float are held at FLT_MAX with their sign, and inf and nan count as no number.
  for (const FloatCase& c : floats) {
    float out = 12345.0f;
    EXPECT_EQ(TxtParseGetFloat(txt, c.key, &out), 1) << c.key;
    EXPECT_EQ(out, c.value) << c.key;
  }
  int32_t untouched = 77;
  float untouchedF = 7.5f;
  EXPECT_EQ(TxtParseGetInt(txt, "missing", &untouched), 0);
  EXPECT_EQ(TxtParseGetFloat(txt, "missing", &untouchedF), 0);
  EXPECT_EQ(untouched, 77);
  EXPECT_EQ(untouchedF, 7.5f);
  TxtParseClose(txt);
}

TEST(TxtParseNumbers, DecimalReaderIsExact) {
  // Values content uses often must come out as the nearest float.
  const char* texts[] = {"0.1", "1.2", "-3.75", "0.333333", "2.5e-3", "123456.789", "1e38", "7E+2"};
  const float expected[] = {0.1f, 1.2f, -3.75f, 0.333333f, 2.5e-3f, 123456.789f, 1e38f, 700.0f};
  for (size_t i = 0; i < std::size(texts); ++i) {
    float f = 0;
    EXPECT_EQ(TxtParseVScan(texts[i], "%f", &f), 1);
    // Compared for exact equality: the compiler's own conversion of the same number is the
    // yardstick, so a reader off by one rounding step fails.
    EXPECT_EQ(f, expected[i]) << texts[i];
  }
}

TEST(TxtParseScan, CommaRule) {
  struct Case {
    const char* value;
    const char* format;
    int fields;
    int32_t a, b;
  } cases[] = {
      {"10,20", "%i,%i", 2, 10, 20},   {"10, 20", "%i,%i", 2, 10, 20}, {"10 , 20", "%i,%i", 1, 10, -1},
      {"10 , 20", "%i , %i", 2, 10, 20}, {"10,", "%i,%i", 1, 10, -1},  {"abc", "%i,%i", 0, -1, -1},
      {"", "%i", 0, -1, -1},           {"5", "", 0, -1, -1},           {"1,2,3", "%i,%i", 2, 1, 2},
      {",5", "%i,%i", 0, -1, -1},      {"7  8", "%i %i", 2, 7, 8},     {"7,,8", "%i,%i", 1, 7, -1},
  };
  for (const Case& c : cases) {
    // The -1 marks fields that were not filled, since scanning stops at the first mismatch. In "10
    // , 20" against "%i,%i" the blank before the comma is that mismatch; a blank in the format
    // accepts it, and a blank before a number is skipped by %i itself.
    int32_t a = -1, b = -1;
    EXPECT_EQ(TxtParseVScan(c.value, c.format, &a, &b), c.fields) << c.value << " " << c.format;
    EXPECT_EQ(a, c.a) << c.value;
    EXPECT_EQ(b, c.b) << c.value;
  }
}

TEST(TxtParseScan, GetFmtFromAKey) {
  TxtFile* txt = ParseText("[g]\npos = 10,20\nhalf = 10,\nbad = x\n");
  ASSERT_NE(TxtParseGroupFind(txt, "g"), -1);
  int32_t a = -1, b = -1;
  EXPECT_EQ(TxtParseGetFmt(txt, "pos", "%i,%i", &a, &b), 2);
  EXPECT_EQ(a, 10);
  EXPECT_EQ(b, 20);
  a = b = -1;
  // The first field is filled and b keeps its -1, so a caller can preset defaults and use the
  // count to see which were replaced.
  EXPECT_EQ(TxtParseGetFmt(txt, "half", "%i,%i", &a, &b), 1);
  EXPECT_EQ(b, -1);
  a = -1;
  EXPECT_EQ(TxtParseGetFmt(txt, "bad", "%i,%i", &a, &b), 0);
  EXPECT_EQ(a, -1);
  EXPECT_EQ(TxtParseGetFmt(txt, "missing", "%i", &a), 0);
  TxtParseClose(txt);
}

TEST(TxtParseScan, Conversions) {
  int32_t i = 0;
  uint32_t u = 0;
  float f = 0;
  double d = 0;
  char c = 0;
  char word[256];

  EXPECT_EQ(TxtParseVScan("99999999999", "%d", &i), 1);
  EXPECT_EQ(i, INT32_MAX);
  EXPECT_EQ(TxtParseVScan("-99999999999", "%i", &i), 1);
  EXPECT_EQ(i, INT32_MIN);
  EXPECT_EQ(TxtParseVScan("0x10", "%i", &i), 1);  // %i is decimal only
  EXPECT_EQ(i, 0);
  EXPECT_EQ(TxtParseVScan("010", "%i", &i), 1);
  EXPECT_EQ(i, 10);
  // The target is an int32_t even for %ld, whatever the platform's long is, so 5000000000 is held
  // at INT32_MAX.
  EXPECT_EQ(TxtParseVScan("5000000000", "%ld", &i), 1);
  EXPECT_EQ(i, INT32_MAX);
  EXPECT_EQ(TxtParseVScan("-42", "%ld", &i), 1);
  EXPECT_EQ(i, -42);
  EXPECT_EQ(TxtParseVScan("4000000000", "%lu", &u), 1);
  EXPECT_EQ(u, 4000000000u);
  EXPECT_EQ(TxtParseVScan("4000000000", "%u", &u), 1);
  EXPECT_EQ(u, 4000000000u);
  EXPECT_EQ(TxtParseVScan("ff", "%x", &i), 1);
  EXPECT_EQ(i, 255);
  EXPECT_EQ(TxtParseVScan("0x1F", "%x", &i), 1);
  EXPECT_EQ(i, 31);
  EXPECT_EQ(TxtParseVScan("17", "%o", &i), 1);
  EXPECT_EQ(i, 15);
  EXPECT_EQ(TxtParseVScan("8", "%o", &i), 0);

  EXPECT_EQ(TxtParseVScan("1.5", "%f", &f), 1);
  EXPECT_EQ(f, 1.5f);
  EXPECT_EQ(TxtParseVScan("-2.5e1", "%g", &f), 1);
  EXPECT_EQ(f, -25.0f);
  f = 9;
  // Here inf and nan fail the conversion and leave f alone, unlike TxtParseGetFloat, which reports
  // the key as found and stores 0.
  EXPECT_EQ(TxtParseVScan("inf", "%f", &f), 0);
  EXPECT_EQ(TxtParseVScan("nan", "%e", &f), 0);
  EXPECT_EQ(TxtParseVScan("-infinity", "%f", &f), 0);
  EXPECT_EQ(f, 9.0f);
  EXPECT_EQ(TxtParseVScan("0x10", "%f", &f), 1);  // only the "0"
  EXPECT_EQ(f, 0.0f);
  EXPECT_EQ(TxtParseVScan("1e39", "%f", &f), 1);
  EXPECT_EQ(f, FLT_MAX);
  EXPECT_EQ(TxtParseVScan("2.5e300", "%lg", &d), 1);
  EXPECT_EQ(d, 2.5e300);
  EXPECT_EQ(TxtParseVScan("1e999", "%lg", &d), 1);
  EXPECT_EQ(d, DBL_MAX);

  EXPECT_EQ(TxtParseVScan(" x", "%c", &c), 1);  // no blank skipping
  EXPECT_EQ(c, ' ');
  EXPECT_EQ(TxtParseVScan("abc def", "%s", word), 1);
  EXPECT_STREQ(word, "abc");
  std::string longWord(300, 'w');
  EXPECT_EQ(TxtParseVScan(longWord.c_str(), "%s", word), 1);
  // %s stops at 255 characters, which with the NUL fills word exactly.
  EXPECT_EQ(std::strlen(word), 255u);

  EXPECT_EQ(TxtParseVScan("3 2.5 name", "%i %f %s", &i, &f, word), 3);
  EXPECT_EQ(i, 3);
  EXPECT_EQ(f, 2.5f);
  EXPECT_STREQ(word, "name");
}

TEST(TxtParseScanDeathTest, UnsupportedFormatsEndTheProgram) {
  // The threadsafe style runs the test binary again for each child instead of going on from a bare
  // fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TempDir dir;
  LogFolderSet(dir.path().c_str());
  int32_t i = 0;
  // The newline in the pattern tells this message from the Part II one, which comes from a literal
  // in the format that the scanner does not take, here ';'.
  EXPECT_EXIT(TxtParseVScan("5", "%q", &i), ::testing::ExitedWithCode(1), "Error message: vsscanf died\n");
  EXPECT_EXIT(TxtParseVScan("5", "%%", &i), ::testing::ExitedWithCode(1), "Error message: vsscanf died\n");
  EXPECT_EXIT(TxtParseVScan("5;6", "%i;%i", &i, &i), ::testing::ExitedWithCode(1),
              "Error message: vsscanf died Part II");
}

TEST(TxtParseLongLines, DataLinesSplitAt255) {
  std::string line300 = "key = " + std::string(294, 'a');
  std::string line255(255, 'b');
  TxtFile* txt = ParseText("[g]\n" + line300 + "\n" + line255 + "\nlast = 1\n");
  ASSERT_NE(TxtParseGroupFind(txt, "g"), -1);
  std::vector<std::string> lines = GroupLines(txt);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], line300.substr(0, 255));
  EXPECT_EQ(lines[1], std::string(45, 'a'));
  EXPECT_EQ(lines[2], line255);  // exactly full: no empty piece after it
  EXPECT_EQ(lines[3], "last = 1");
  TxtParseClose(txt);
}

TEST(TxtParseLongLines, LongCommentStaysAComment) {
  // The comment's later pieces would read as a header and a key line.
  std::string comment = ";" + std::string(254, 'c') + "[Fake]" + std::string(249, 'c') + "b = 2";
  // The ';' sits at offset 300, which is 45 characters into the second piece. Everything from
  // there on is dropped, later pieces and [X] included.
  std::string data = "k = " + std::string(296, 'd') + ";" + std::string(300, 'e') + " [X]";
  TxtFile* txt = ParseText("[A]\na = 1\n" + comment + "\nc = 3\n" + data + "\n");
  ASSERT_NE(txt, nullptr);
  EXPECT_EQ(txt->groupCount, 1);
  EXPECT_EQ(TxtParseGroupFind(txt, "Fake"), -1);
  ASSERT_NE(TxtParseGroupFind(txt, "A"), -1);
  EXPECT_EQ(TxtParseGetValue(txt, "b"), nullptr);
  EXPECT_STREQ(TxtParseGetValue(txt, "c"), "3");
  std::vector<std::string> lines = GroupLines(txt);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[2], data.substr(0, 255));
  EXPECT_EQ(lines[3], std::string(300 - 255, 'd'));
  TxtParseClose(txt);
}

TEST(TxtParseLongLines, HugeLinesFitThePool) {
  // Every piece of a long line and the unterminated last line add a NUL of
  // their own; the sanitizers catch a pool sized from the source alone.
  std::string text = "[g]\n";
  // 256 characters and a newline are 257 bytes of source but 258 in the pool, as the pieces of 255
  // and 1 each end in a NUL.
  for (int i = 0; i < 40; ++i) text += std::string(256, static_cast<char>('a' + i % 26)) + "\n";
  text += "k = " + std::string(10000, 'z') + "\n";
  text += std::string(9999, 'q');
  for (int mode : {kTxtReadOnly, kTxtEdit}) {
    TxtFile* txt = ParseText(text, mode);
    ASSERT_NE(txt, nullptr);
    ASSERT_NE(TxtParseGroupFind(txt, "g"), -1);
    std::vector<std::string> lines = GroupLines(txt);
    // 40 lines give two pieces each, then 10004 and 9999 characters give 40 pieces each: 160 in
    // all.
    ASSERT_EQ(lines.size(), 40u * 2 + 40 + 40);
    EXPECT_EQ(lines[1], std::string(1, 'a'));
    EXPECT_EQ(lines[80], "k = " + std::string(251, 'z'));
    EXPECT_EQ(lines.back(), std::string(9999 - 39 * 255, 'q'));
    const char* last = txt->lines[txt->lineCount - 1];
    EXPECT_STREQ(last + std::strlen(last) + 1, "[TPEnd]");
    TxtParseClose(txt);
  }
}

TEST(TxtParseSources, DiskAndMemoryGiveTheSameLines) {
  TempDir dir;
  const std::string text = "[g]\r\n a = 1 \r\n\r\nb=2\nlast = end";
  ASSERT_TRUE(FileWriteAll(dir.File("t.def"), text));
  TxtFile* disk = TxtParseOpen(dir.File("t.def").c_str());
  TxtFile* mem = ParseText(text);
  ASSERT_NE(disk, nullptr);
  ASSERT_NE(mem, nullptr);
  std::vector<std::string> expected = {"[g]", "a = 1", "b=2", "last = end"};
  EXPECT_EQ(AllLines(disk), expected);
  EXPECT_EQ(AllLines(mem), expected);
  TxtParseClose(disk);
  TxtParseClose(mem);
  EXPECT_EQ(TxtParseOpen(dir.File("missing.def").c_str()), nullptr);
}

TEST(TxtParseSources, OpenGoesThroughTheResolver) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("Data"));
  ASSERT_TRUE(FileWriteAll(dir.File("Data/Fight.DEF"), "[Files]\nsff = fight.sff\n"));
  // The case of the folder, the case of the file and the backslash all differ from what is on
  // disk, so a plain open would fail on a case-sensitive file system.
  TxtFile* txt = TxtParseOpen((dir.path() + "/data\\fight.def").c_str());
  ASSERT_NE(txt, nullptr);
  ASSERT_NE(TxtParseGroupFind(txt, "files"), -1);
  EXPECT_STREQ(TxtParseGetValue(txt, "sff"), "fight.sff");
  TxtParseClose(txt);
}

TEST(TxtParseSources, MemoryLineEndsAndNulBytes) {
  TxtFile* txt = ParseText("[a]\rk = 1\rj = 2\r\n");  // a lone CR ends a memory line
  EXPECT_EQ(AllLines(txt), (std::vector<std::string>{"[a]", "k = 1", "j = 2"}));
  TxtParseClose(txt);
  // Nothing after a NUL byte is part of a line, and "[a\0b]" is no header.
  txt = ParseText(std::string("k = 1\0junk\n[a\0b]\n", 17));
  EXPECT_EQ(AllLines(txt), (std::vector<std::string>{"k = 1", "[a"}));
  EXPECT_EQ(txt->groupCount, 0);
  EXPECT_STREQ(TxtParseGetValue(txt, "k"), "1");
  TxtParseClose(txt);
}

TEST(TxtParseSources, EmptySource) {
  TxtFile* txt = ParseText("");
  ASSERT_NE(txt, nullptr);
  EXPECT_EQ(txt->lineCount, 0);
  EXPECT_EQ(txt->groupCount, 0);
  EXPECT_EQ(TxtParseLineNext(txt), nullptr);
  EXPECT_EQ(TxtParseLineCurrent(txt), nullptr);
  EXPECT_EQ(TxtParseGroupFirst(txt), nullptr);
  EXPECT_EQ(TxtParseGetValue(txt, "x"), nullptr);
  TxtParseClose(txt);
}

TEST(TxtParseHelpers, CopyUntilAndValueDup) {
  char out[8];
  EXPECT_EQ(TxtParseCopyUntil(out, "abc,def", 7, ','), 3);
  EXPECT_STREQ(out, "abc");
  EXPECT_EQ(TxtParseCopyUntil(out, "abcdefghij", 7, ','), 7);
  EXPECT_STREQ(out, "abcdefg");
  TxtFile* txt = ParseText("k = value\n");
  char* dup = TxtParseGetValueDup(txt, "k");
  ASSERT_NE(dup, nullptr);
  EXPECT_STREQ(dup, "value");
  // The copy belongs to the caller and is released with UtilFree, apart from the handle.
  UtilFree(dup);
  EXPECT_EQ(TxtParseGetValueDup(txt, "x"), nullptr);
  char line[256];
  TxtParseLineRewind(txt);
  EXPECT_EQ(TxtParseLineCopyNext(txt, line), 1);
  EXPECT_STREQ(line, "k = value");
  EXPECT_EQ(TxtParseLineCopyNext(txt, line), 0);
  TxtParseClose(txt);
}

// ---- Edit mode ----

struct SetValueCase {
  const char* line;
  const char* value;
  int result;
  const char* expected;
};

TEST(TxtParseEdit, SetValueKeepsTheCommentColumn) {
  const SetValueCase cases[] = {
      {"a = 10 ; c", "5", 1, "a = 5  ; c"},        // column kept, one more blank
      {"a = 10; c", "5", 1, "a = 5; c"},           // touching stays touching
      {"a = 1 ; c", "12345", 1, "a = 12345; c"},   // too long: comment follows
      {"a = 1", "22", 1, "a = 22"},
      {"  a\t=   7   ", "8", 1, "  a\t=   8"},
      {"a =", "3", 1, "a =3"},
      {"a b ;= 3", "4", -1, "a b ;= 3"},          // the '=' is inside the comment
      {"a word", "4", -1, "a word"},
  };
  for (const SetValueCase& c : cases) {
    TxtFile* txt = ParseText(std::string("[g]\n") + c.line + "\n", kTxtEdit);
    ASSERT_NE(TxtParseGroupFind(txt, "g"), -1);
    // The comment stays in its column by trading blanks: in "a = 10 ; c" the ';' is at offset 7,
    // and "a = 5" is one shorter than before, so two blanks follow it. A value that reaches the
    // column pushes the comment on, and blanks at the end of a line without a comment are dropped.
    EXPECT_EQ(TxtParseSetValue(txt, "a", "%s", c.value), c.result) << c.line;
    EXPECT_STREQ(txt->raw->rawLines[1], c.expected) << c.line;
    // The parsed text is not changed by edits.
    EXPECT_EQ(TxtParseSetValue(txt, "missing", "%i", 1), 0);
    TxtParseClose(txt);
  }
  TxtFile* readOnly = ParseText("a = 1\n");
  EXPECT_EQ(TxtParseSetValue(readOnly, "a", "%i", 2), -1);
  EXPECT_EQ(TxtParseLineInsert(readOnly, "x"), -1);
  EXPECT_EQ(TxtParseLineDelete(readOnly), -1);
  EXPECT_EQ(TxtParseGroupClear(readOnly), -1);
  EXPECT_EQ(TxtParseGroupRename(readOnly, "x"), -1);
  EXPECT_EQ(TxtParseRawIndex(readOnly, 0), -1);
  TxtParseClose(readOnly);
}

TEST(TxtParseEdit, SetValueNAndRename) {
  TxtFile* txt = ParseText("[Keys]   ; player keys\nk = 1\nk = 2 ; second\n", kTxtEdit);
  ASSERT_NE(TxtParseGroupFind(txt, "keys"), -1);
  EXPECT_EQ(TxtParseSetValueN(txt, "k", 1, "%i", 9), 1);
  EXPECT_EQ(TxtParseSetValueN(txt, "k", 2, "%i", 9), 0);
  EXPECT_EQ(TxtParseGroupRename(txt, "%s", "P1"), 1);
  // [P1] is two characters shorter than [Keys], and two more blanks keep the comment at offset 9.
  EXPECT_STREQ(txt->raw->rawLines[0], "[P1]     ; player keys");
  EXPECT_STREQ(txt->raw->rawLines[2], "k = 9 ; second");
  // Getting the first k also shows that the edits left the read position at the start of the
  // group.
  EXPECT_STREQ(TxtParseGetNextValue(txt, "k"), "1");  // parsed values stay
  TxtParseClose(txt);
}

TEST(TxtParseEdit, LongPhysicalLineIsOneRawLine) {
  std::string comment = ";" + std::string(600, 'c');
  std::string data = "k = " + std::string(400, 'd');
  TxtFile* txt = ParseText("[g]\n" + data + "\n" + comment + "\nz = 1\n", kTxtEdit);
  ASSERT_NE(txt, nullptr);
  EXPECT_EQ(txt->raw->rawCount, 4);
  EXPECT_EQ(txt->lineCount, 4);  // header, two pieces of data, z
  EXPECT_EQ(TxtParseRawIndex(txt, 1), 1);
  EXPECT_EQ(TxtParseRawIndex(txt, 2), 1);
  EXPECT_EQ(TxtParseRawIndex(txt, 3), 3);
  EXPECT_EQ(TxtParseRawIndex(txt, 4), -1);
  EXPECT_EQ(txt->raw->rawLines[2], comment);
  TxtParseClose(txt);
}

TEST(TxtParseEdit, InsertDeleteAndClear) {
  TxtFile* txt = ParseText("[a]\nx = 1\n; note\ny = 2\n[b]\nlong = " + std::string(300, 'l') + "\nw = 3\n[c]\nq = 4\n",
                           kTxtEdit);
  ASSERT_NE(TxtParseGroupFind(txt, "a"), -1);
  TxtParseLineNext(txt);  // cursor on y
  // The new line goes in ahead of the cursor's line, and the cursor stays on y: the delete that
  // follows removes y and not the new text.
  EXPECT_EQ(TxtParseLineInsert(txt, "new = 5"), 1);
  EXPECT_EQ(TxtParseLineDelete(txt), 1);  // deletes y
  EXPECT_EQ(TxtParseLineDelete(txt), 0);  // at the end of the group
  EXPECT_EQ(TxtParseSetValue(txt, "x", "%i", 7), 1);
  ASSERT_NE(TxtParseGroupFind(txt, "b"), -1);
  // The two pieces share one raw line, which has to be removed once; a second removal would take a
  // neighbour as well.
  EXPECT_EQ(TxtParseGroupClear(txt), 1);  // both pieces of the long line go with it
  ASSERT_NE(TxtParseGroupFind(txt, "c"), -1);
  // One insert, one delete and the cleared group have moved this raw line, so finding it relies on
  // the parsed lines' raw numbers being kept up to date.
  EXPECT_EQ(TxtParseSetValue(txt, "q", "%s", "done"), 1);
  std::vector<std::string> raw(txt->raw->rawLines, txt->raw->rawLines + txt->raw->rawCount);
  EXPECT_EQ(raw, (std::vector<std::string>{"[a]", "x = 7", "; note", "new = 5", "[b]", "[c]", "q = done"}));
  TxtParseClose(txt);
}

class TxtSaveTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

// The same text with either line end. It mixes what a rewrite could disturb: aligned comments, a
// leading tab, an empty line, and a line of 510 characters that the parser splits but the file
// must keep whole.
std::string ConfigText(const char* eol) {
  std::string lines[] = {
      "; tarox configuration",
      "[Options]",
      "Difficulty = 4        ; 1 to 8",
      "Life       = 100      ;life in percent",
      "\tTime = 99",
      "",
      "motif = data/system.def",
      "  ; indented comment = 5",
      "long = " + std::string(400, 'x') + " ; " + std::string(100, 'y'),
      "[P1 Keys]",
      "Jump   = 200",
  };
  std::string text;
  for (const std::string& line : lines) text += line + eol;
  return text;
}

TEST_F(TxtSaveTest, OnlyTheValuesSetChangeByteForByte) {
  for (const char* eol : {"\n", "\r\n"}) {
    SCOPED_TRACE(eol[0] == '\r' ? "CRLF" : "LF");
    std::string path = dir_.File("tarox.cfg");
    std::string original = ConfigText(eol);
    ASSERT_TRUE(FileWriteAll(path, original));
    TxtFile* txt = TxtParseOpenEdit(path.c_str());
    ASSERT_NE(txt, nullptr);
    ASSERT_NE(TxtParseGroupFind(txt, "options"), -1);
    EXPECT_EQ(TxtParseSetValue(txt, "difficulty", "%i", 8), 1);
    EXPECT_EQ(TxtParseSetValue(txt, "Life", "%i", 75), 1);
    EXPECT_EQ(TxtParseSetValue(txt, "time", "%i", 60), 1);
    EXPECT_EQ(TxtParseSave(txt, path.c_str()), 1);
    TxtParseClose(txt);

    std::string expected = original;
    auto replace = [&](const std::string& from, const std::string& to) {
      size_t at = expected.find(from);
      ASSERT_NE(at, std::string::npos) << from;
      expected.replace(at, from.size(), to);
    };
    replace("Difficulty = 4        ;", "Difficulty = 8        ;");
    // 75 is one character shorter than 100, so one more blank keeps the ';' in place.
    replace("Life       = 100      ;", "Life       = 75       ;");
    replace("\tTime = 99", "\tTime = 60");
    EXPECT_EQ(FileReadAll(path), expected);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // An unchanged edit handle writes the file back exactly.
    txt = TxtParseOpenEdit(path.c_str());
    EXPECT_EQ(TxtParseSave(txt, path.c_str()), 1);
    TxtParseClose(txt);
    EXPECT_EQ(FileReadAll(path), expected);
  }
}

TEST_F(TxtSaveTest, ReadOnlyHandleWritesNothing) {
  std::string path = dir_.File("out.cfg");
  TxtFile* txt = ParseText("a = 1\n");
  EXPECT_EQ(TxtParseSave(txt, path.c_str()), 0);
  EXPECT_FALSE(std::filesystem::exists(path));
  TxtParseClose(txt);
}

TEST_F(TxtSaveTest, FailedSaveKeepsTheOldFile) {
  std::string path = dir_.File("tarox.cfg");
  const std::string original = "[Options]\nLife = 100\n";
  ASSERT_TRUE(FileWriteAll(path, original));
  TxtFile* txt = TxtParseOpenEdit(path.c_str());
  ASSERT_NE(TxtParseGroupFind(txt, "options"), -1);
  ASSERT_EQ(TxtParseSetValue(txt, "life", "%i", 5), 1);

  // The new text cannot be written, whoever runs the test.
  {
    // The new text is 19 bytes, so it does not fit in 8. The block ends the limit before the
    // checks that follow.
    FileSizeLimit limit(8);
    EXPECT_EQ(TxtParseSave(txt, path.c_str()), 0);
  }
  EXPECT_EQ(FileReadAll(path), original);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1) << "no temporary file left";

  // A folder that is a regular file.
  EXPECT_EQ(TxtParseSave(txt, (path + "/inner.cfg").c_str()), 0);
  EXPECT_EQ(FileReadAll(path), original);
  TxtParseClose(txt);
}

TEST_F(TxtSaveTest, ReadOnlyFolder) {
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders; covered by FailedSaveKeepsTheOldFile";
  std::string folder = dir_.File("locked");
  std::filesystem::create_directory(folder);
  std::string path = folder + "/tarox.cfg";
  const std::string original = "[Options]\nLife = 100\n";
  ASSERT_TRUE(FileWriteAll(path, original));
  TxtFile* txt = TxtParseOpenEdit(path.c_str());
  ASSERT_NE(TxtParseGroupFind(txt, "options"), -1);
  ASSERT_EQ(TxtParseSetValue(txt, "life", "%i", 5), 1);
  // Without write permission on the folder no entry can be created or renamed in it, though
  // tarox.cfg itself could still be written. The save is expected to fail rather than overwrite
  // the file in place.
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  EXPECT_EQ(TxtParseSave(txt, path.c_str()), 0);
  // The check above is an EXPECT so that this line runs even if it fails; a locked folder could
  // not be emptied afterwards.
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(FileReadAll(path), original);
  TxtParseClose(txt);
}

}  // namespace
