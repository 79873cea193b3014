#include "lib/file-save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include "support/temp-dir.h"

namespace {

namespace fs = std::filesystem;

// The names in a folder: a save leaves no temporary file behind.
std::set<std::string> Names(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

mode_t Permissions(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(FileSaveAtomic, ReplacesTheFileWhole) {
  TempDir dir;
  std::string path = dir.Write("tarox.cfg", "old contents\n");
  ASSERT_TRUE(FileSaveAtomic(path.c_str(), "new\n", 4));
  EXPECT_EQ(FileReadAll(path), "new\n");
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"tarox.cfg"}));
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
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"blocker", "target"}));
}

TEST(FileSaveAtomic, AbortLeavesNothing) {
  TempDir dir;
  std::string path = dir.Write("a.txt", "old");
  FileAtomic* save = FileAtomicBegin(path.c_str());
  ASSERT_NE(save, nullptr);
  ASSERT_TRUE(FileAtomicWrite(save, "partial", 7));
  FileAtomicAbort(save);
  EXPECT_EQ(FileReadAll(path), "old");
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"a.txt"}));
}

// A link planted where a fixed temporary name would be must not carry the
// save out of the folder, nor become the saved file.
TEST(FileSaveAtomic, APlantedLinkIsNeitherFollowedNorRenamed) {
  TempDir dir, elsewhere;
  const std::string outside = elsewhere.Write("victim", "victim's own");
  const std::string path = dir.Write("tarox.cfg", "old");
  fs::create_symlink(outside, path + ".tmp");
  ASSERT_TRUE(FileSaveAtomic(path.c_str(), "new", 3));
  EXPECT_EQ(FileReadAll(outside), "victim's own");
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(FileReadAll(path), "new");
  EXPECT_TRUE(fs::is_symlink(path + ".tmp")) << "somebody else's file is left alone";
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"tarox.cfg", "tarox.cfg.tmp"}));
}

// Two running copies saving one file: each save has its own temporary file,
// and the last commit wins whole.
TEST(FileSaveAtomic, TwoSavesAtOnceDoNotMeet) {
  TempDir dir;
  const std::string path = dir.Write("tarox.cfg", "old");
  FileAtomic* first = FileAtomicBegin(path.c_str());
  FileAtomic* second = FileAtomicBegin(path.c_str());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(Names(dir.path()).size(), 3u) << "two temporary files beside the target";
  ASSERT_TRUE(FileAtomicWrite(first, "first copy", 10));
  ASSERT_TRUE(FileAtomicWrite(second, "second", 6));
  ASSERT_EQ(FileAtomicCommit(first), 1);
  EXPECT_EQ(FileReadAll(path), "first copy");
  ASSERT_EQ(FileAtomicCommit(second), 1);
  EXPECT_EQ(FileReadAll(path), "second");
  EXPECT_EQ(Names(dir.path()), (std::set<std::string>{"tarox.cfg"}));
}

// The saved file keeps the old file's permissions; a new file gets the
// usual ones for the process's umask.
TEST(FileSaveAtomic, TheSavedFileKeepsTheTargetsPermissions) {
  TempDir dir;
  for (mode_t mode : {0600, 0640, 0604}) {
    const std::string path = dir.Write("kept.cfg", "old");
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    ASSERT_TRUE(FileSaveAtomic(path.c_str(), "new", 3));
    EXPECT_EQ(Permissions(path), mode) << std::oct << mode;
  }
  const mode_t mask = ::umask(022);
  ::umask(mask);
  const std::string fresh = dir / "fresh.cfg";
  ASSERT_TRUE(FileSaveAtomic(fresh.c_str(), "new", 3));
  EXPECT_EQ(Permissions(fresh), 0666 & ~mask);
}

}  // namespace
