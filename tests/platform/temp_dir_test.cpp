// The tests' temporary folders (tests/support/temp-dir): a death test's child
// ends with _exit and never runs a destructor, yet its folders must not stay
// behind in /tmp.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp-dir.h"

namespace {

namespace fs = std::filesystem;

constexpr char kReportVariable[] = "TAROX_TEMPDIR_REPORT";

// Run only as the subprocess of the test below: makes a folder in a dying
// child of each death-test style and writes the paths to the report file.
TEST(TempDirChild, FoldersMadeInDyingChildren) {
  const char* report = std::getenv(kReportVariable);
  if (!report) GTEST_SKIP() << "run by TempDir.FoldersOfDyingChildrenAreRemoved";
  for (const char* style : {"fast", "threadsafe"}) {
    GTEST_FLAG_SET(death_test_style, style);
    EXPECT_EXIT(
        {
          TempDir dir;
          dir.Write("kept?", "x");
          std::string lines = FileReadAll(report) + dir.path() + "\n";
          _exit(FileWriteAll(report, lines) ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST(TempDir, FoldersOfDyingChildrenAreRemoved) {
  TempDir here;
  const std::string report = here / "report";
  ASSERT_TRUE(FileWriteAll(report, ""));
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  // A run of its own, as ctest starts one: it must not share this run's folders.
  const std::string command = "env -u TAROX_TEST_ROOT " + std::string(kReportVariable) + "='" + report + "' '" +
                              self + "' --gtest_filter=TempDirChild.FoldersMadeInDyingChildren >/dev/null 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  std::istringstream lines(FileReadAll(report));
  std::vector<std::string> made;
  for (std::string line; std::getline(lines, line);) made.push_back(line);
  ASSERT_EQ(made.size(), 2u) << FileReadAll(report);
  for (const std::string& path : made) {
    EXPECT_EQ(path.rfind("/tmp/tarox-test-", 0), 0u) << path;
    EXPECT_FALSE(fs::exists(path)) << path << " stayed behind";
  }
}

TEST(TempDir, AFolderIsRemovedWithItsContents) {
  std::string path;
  {
    TempDir dir;
    path = dir.path();
    dir.Write("sub/file", "x");
    fs::permissions(dir / "sub", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_TRUE(fs::exists(dir / "sub/file"));
  }
  EXPECT_FALSE(fs::exists(path));
}

}  // namespace
