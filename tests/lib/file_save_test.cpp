#include "lib/file-save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/temp-dir.h"

namespace {

TEST(FileSaveAtomic, ReplacesTheFileWhole) {
  TempDir dir;
  std::string path = dir.Write("tarox.cfg", "old contents\n");
  ASSERT_TRUE(FileSaveAtomic(path.c_str(), "new\n", 4));
  EXPECT_EQ(FileReadAll(path), "new\n");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(FileSaveAtomic, ReusesTheExistingNameInAnotherCase) {
  TempDir dir;
  dir.Write("Data/Tarox.CFG", "old\n");
  ASSERT_TRUE(FileSaveAtomic((dir / "data/tarox.cfg").c_str(), "new\n", 4));
  EXPECT_EQ(dir.Read("Data/Tarox.CFG"), "new\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "data"));
}

TEST(FileSaveAtomic, FailedSaveKeepsTheOldFile) {
  TempDir dir;
  // A folder that is really a file cannot take the temporary file.
  std::string blocker = dir.Write("blocker", "x");
  EXPECT_FALSE(FileSaveAtomic((blocker + "/tarox.cfg").c_str(), "new", 3));
  // A target that is a folder cannot be renamed over.
  std::filesystem::create_directories(dir / "target");
  dir.Write("target/keep", "kept");
  EXPECT_FALSE(FileSaveAtomic((dir / "target").c_str(), "new", 3));
  EXPECT_EQ(dir.Read("target/keep"), "kept");
  EXPECT_FALSE(std::filesystem::exists(dir / "target.tmp"));
}

TEST(FileSaveAtomic, AbortLeavesNothing) {
  TempDir dir;
  std::string path = dir.Write("a.txt", "old");
  FileAtomic* save = FileAtomicBegin(path.c_str());
  ASSERT_NE(save, nullptr);
  ASSERT_TRUE(FileAtomicWrite(save, "partial", 7));
  FileAtomicAbort(save);
  EXPECT_EQ(FileReadAll(path), "old");
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

}  // namespace
