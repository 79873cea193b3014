/*
 * Checks text formatting from a typed argument list, and the count of numeric conversions in a
 * text. Both take the conversions apart themselves, so unsupported or unmatched ones have a
 * defined outcome.
 */
#include "lib/fmt.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The size can only be lowered: anything above 256 would exceed the local buffer.
std::string Fmt(const char* text, std::initializer_list<FmtArg> args, size_t size = 256) {
  char out[256];
  FmtContent(out, size, text, args);
  return out;
}

TEST(FmtContent, FillsOnlyMatchingConversions) {
  struct Case {
    const char* text;
    std::initializer_list<FmtArg> args;
    const char* want;
  } cases[] = {
      {"Round %i", {FmtArg::Int(3)}, "Round 3"},
      {"%03d|%-4i|%+d", {FmtArg::Int(7), FmtArg::Int(8), FmtArg::Int(9)}, "007|8   |+9"},
      {"%x %X %o", {FmtArg::Int(255), FmtArg::Int(255), FmtArg::Int(8)}, "ff FF 10"},
      {"%.2f", {FmtArg::Float(1.005)}, "1.00"},
      {"%i%%", {FmtArg::Int(50)}, "50%"},
      // Conversions with no argument left, or of the wrong kind, print as written.
      {"%i and %i", {FmtArg::Int(1)}, "1 and %i"},
      {"%s", {FmtArg::Int(1)}, "%s"},
      {"%n%p", {FmtArg::Int(1)}, "%n%p"},
      {"%f", {FmtArg::Int(1)}, "%f"},
      {"%999999d", {FmtArg::Int(1)}, "%999999d"},
      {"100%", {}, "100%"},
      {"%", {FmtArg::Int(1)}, "%"},
      {"name: %s!", {FmtArg::Text("Kung%sFu")}, "name: Kung%sFu!"},
      {"%c", {FmtArg::Int('A')}, "A"},
  };
  for (const Case& c : cases) EXPECT_EQ(Fmt(c.text, c.args), c.want) << c.text;
}

// The size includes the terminator, so 8 bytes hold 7 characters, and the return value is the
// length written, not the length wanted. A size of 1 leaves just the terminator.
TEST(FmtContent, ResultIsBounded) {
  char out[8];
  size_t n = FmtContent(out, sizeof out, "%i-%i", {FmtArg::Int(123456), FmtArg::Int(789)});
  EXPECT_EQ(n, 7u);
  EXPECT_STREQ(out, "123456-");
  EXPECT_EQ(FmtContent(out, 1, "abc", {}), 0u);
  EXPECT_STREQ(out, "");
}

// One unacceptable conversion makes the whole result -1, even after valid ones. An escaped percent
// counts as 0, and %c counts as numeric.
TEST(FmtCountNumeric, AcceptsOnlyNumericConversions) {
  struct Case {
    const char* text;
    int count;
  } cases[] = {{"plain", 0}, {"%d %f", 2}, {"%%", 0}, {"%-08.3e", 1}, {"%s", -1}, {"%n", -1},
               {"%p", -1}, {"%123d", -1}, {"%ld", -1}, {"%*d", -1}, {"abc %", -1}, {"%G%c%u", 3}};
  for (const Case& c : cases) EXPECT_EQ(FmtCountNumeric(c.text), c.count) << c.text;
}

}  // namespace
