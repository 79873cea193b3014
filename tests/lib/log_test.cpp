/*
 * Writes messages through LogWrite and checks both its return values and the resulting text, from
 * the banner to the closing line, then the case where the log folder does not exist.
 */
#include "lib/log.h"

#include <gtest/gtest.h>

#include <string>

#include "support/log-fixture.h"
#include "support/temp-dir.h"

namespace {

constexpr const char* kBanner =
    "\n\n-----------------------------------\n"
    "T.A.R.O.X ver 2003.06.14 status log\n"
    "-----------------------------------\n";

using LogTest = LogInTempDir;

TEST_F(LogTest, BannerLinesAndClose) {
  EXPECT_EQ(LogWrite("Initializing timer..."), 1);
  EXPECT_EQ(LogWrite("OK\n"), 1);
  // The % in the argument arrives unchanged, since only the format string is interpreted.
  EXPECT_EQ(LogWrite("path %s\n", "50%done"), 1);
  // This text acts as a command: the file gets the closing line in its place, and the next write
  // returns 0.
  EXPECT_EQ(LogWrite("close log"), 1);
  EXPECT_EQ(LogWrite("dropped\n"), 0);
  EXPECT_EQ(dir.Read("taroxw.log"),
            std::string(kBanner) + "Initializing timer...OK\npath 50%done\n\nLog file successfully closed.\n");
}

TEST_F(LogTest, LongMessagesAreCut) {
  std::string big(5000, 'x');
  LogWrite("%s", big.c_str());
  LogWrite("close log");
  std::string log = dir.Read("taroxw.log");
  EXPECT_NE(log.find(std::string(1023, 'x') + "\nLog file"), std::string::npos);
}

TEST(LogNoFolder, AbsentLogStaysAbsent) {
  LogReset();
  LogFolderSet("/nonexistent-folder-for-tarox");
  EXPECT_EQ(LogWrite("a"), 0);
  LogFolderSet(nullptr);
  EXPECT_EQ(LogWrite("b"), 0);  // the first use has passed
  LogReset();
}

}  // namespace
