/*
 * Runs the file and process helpers against the real system, using temporary folders, a pipe and a
 * child process. The file checks cover what a caller needs to replace a file by way of a temporary
 * one: a fresh name in the same folder, chosen permissions, and syncs of both the stream and the
 * folder.
 */
#include "platform/sys.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "support/temp-dir.h"

namespace {

namespace fs = std::filesystem;

TEST(SysFile, RegularFilesAndTheirSizes) {
  TempDir dir;
  const std::string file = dir.Write("file", "12345");
  fs::create_directories(dir / "folder");
  fs::create_symlink(file, dir / "link");
  fs::create_symlink(dir / "gone", dir / "dangling");
  struct Case {
    std::string path;
    int regular;
  } cases[] = {{file, 1}, {dir / "folder", 0}, {dir / "missing", 0}, {dir / "link", 1}, {dir / "dangling", 0}};
  // A link counts as what it points to: the one to file is regular, the one to the absent gone is
  // not.
  for (const Case& c : cases) EXPECT_EQ(SysFileIsRegular(c.path.c_str()), c.regular) << c.path;
  EXPECT_EQ(SysFileIsRegular(nullptr), 0);

  FILE* stream = std::fopen(file.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(SysStreamFileSize(stream), 5);
  std::fclose(stream);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  FILE* pipeEnd = fdopen(ends[0], "rb");
  EXPECT_EQ(SysStreamFileSize(pipeEnd), -1) << "a pipe has no size";
  // fdopen handed ends[0] to the stream, so this closes it too and only the write end is left to
  // close.
  std::fclose(pipeEnd);
  close(ends[1]);
}

TEST(SysFile, TemporaryFilesAreNewUniqueAndTakeTheirPermissions) {
  TempDir dir;
  const std::string stem = dir / "save.cfg";
  std::set<std::string> made;
  for (int i = 0; i < 8; ++i) {
    std::string name;
    // Odd rounds ask for 0604, a mode unusual enough not to come from a default; even rounds pass
    // -1 and leave the permissions unchecked.
    FILE* stream = SysFileCreateTemp(stem.c_str(), i % 2 ? 0604 : -1, &name);
    ASSERT_NE(stream, nullptr);
    // rfind from position 0 can match only at the front, which makes this a prefix test.
    EXPECT_EQ(name.rfind(stem + ".", 0), 0u) << name;
    EXPECT_EQ(name.substr(name.size() - 4), ".tmp") << name;
    EXPECT_TRUE(made.insert(name).second) << name << " made twice";
    if (i % 2) {
      EXPECT_EQ(SysFilePermissions(name.c_str()), 0604);
    }
    std::fclose(stream);
  }
  // A target whose name is as long as a name may be still gets one beside it.
  const std::string longest = dir.Write(std::string(255, 'n'), "old");
  std::string name;
  FILE* stream = SysFileCreateTemp(longest.c_str(), -1, &name);
  ASSERT_NE(stream, nullptr);
  std::fclose(stream);
  EXPECT_EQ(fs::path(name).parent_path(), fs::path(dir.path()));
  // Names are commonly limited to 255 bytes, so the suffix cannot just be appended to this one:
  // part of the original name has to give way.
  EXPECT_EQ(fs::path(name).filename().string().size(), 255u);
  EXPECT_EQ(SysFilePermissions((dir / "missing").c_str()), -1);
  EXPECT_EQ(SysFileCreateTemp((dir / "no/such/folder/x").c_str(), -1, nullptr), nullptr);
}

TEST(SysFile, SyncsOfStreamsAndFolders) {
  TempDir dir;
  const std::string file = dir / "data";
  FILE* stream = std::fopen(file.c_str(), "wb");
  ASSERT_NE(stream, nullptr);
  std::fputs("buffered", stream);
  EXPECT_EQ(SysStreamSync(stream), 1);
  // Measured before fclose, so the 8 bytes can only have arrived through the sync.
  EXPECT_EQ(fs::file_size(file), 8u) << "the buffer reached the file";
  std::fclose(stream);
  // The argument is a path inside the folder, not the folder itself.
  EXPECT_EQ(SysFolderSync(file.c_str()), 1);
  EXPECT_EQ(SysFolderSync((dir / "no/such/x").c_str()), 0);
}

TEST(SysProcess, TheWorkingFolder) {
  std::string folder;
  ASSERT_EQ(SysWorkingFolder(&folder), 1);
  EXPECT_EQ(folder, fs::current_path().string());
}

TEST(SysProcessDeathTest, ExitEndsAtOnceWithTheCode) {
  EXPECT_EXIT(
      {
        std::fputs("unflushed", stdout);
        SysExit(3);
      },
      ::testing::ExitedWithCode(3), "");
}

}  // namespace
