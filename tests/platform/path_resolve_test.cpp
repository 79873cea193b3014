/*
 * Checks on real temporary folders that a path with backslashes or the wrong case leads to the
 * file as it is spelled on disk, for reading and for writing.
 */
#include "platform/path-resolve.h"

#include <gtest/gtest.h>

#include <string>

#include "support/temp-dir.h"

namespace {

TEST(PathResolve, BackslashesAndCase) {
  TempDir dir;
  dir.Write("data/fight.def", "x");
  dir.Write("Chars/KFM/kfm.DEF", "y");
  struct Case {
    const char* asked;
    const char* found;
  } cases[] = {
      {"data/fight.def", "data/fight.def"},
      {"Data\\Fight.DEF", "data/fight.def"},
      {"chars/kfm/KFM.def", "Chars/KFM/kfm.DEF"},
      {"CHARS\\kfm\\kfm.def", "Chars/KFM/kfm.DEF"},
      {"./data//FIGHT.def", "./data/fight.def"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PathResolve((dir / c.asked).c_str()), dir / c.found) << c.asked;
  }
}

TEST(PathResolve, MissingStaysAsConverted) {
  TempDir dir;
  dir.Write("data/a.txt", "x");
  // DATA is corrected to data because it exists; from the first missing part, none, the rest keeps
  // its spelling and only the backslashes change.
  EXPECT_EQ(PathResolve((dir / "DATA\\none\\b.txt").c_str()), dir / "data/none/b.txt");
  EXPECT_EQ(PathOpen((dir / "data/none.txt").c_str(), "rb"), nullptr);
}

TEST(PathResolve, SeesFilesMadeAfterTheFolderWasListed) {
  TempDir dir;
  dir.Write("data/a.txt", "x");
  EXPECT_EQ(PathResolve((dir / "DATA/A.TXT").c_str()), dir / "data/a.txt");
  // The lookup above has already searched data, so an answer built on a remembered listing would
  // miss this file.
  dir.Write("data/Later.txt", "y");
  EXPECT_EQ(PathResolve((dir / "data/LATER.TXT").c_str()), dir / "data/Later.txt");
}

TEST(PathResolve, WritesReuseAnExistingName) {
  TempDir dir;
  dir.Write("Chars/test.aib", "old");
  EXPECT_EQ(PathResolveForWrite((dir / "chars\\Test.AIB").c_str()), dir / "Chars/test.aib");
  // Only the folder exists here, so chars becomes Chars while new.aib stays as asked.
  EXPECT_EQ(PathResolveForWrite((dir / "chars\\new.aib").c_str()), dir / "Chars/new.aib");
  FILE* f = PathOpen((dir / "CHARS/TEST.aib").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fputs("new", f);
  std::fclose(f);
  EXPECT_EQ(dir.Read("Chars/test.aib"), "new");
}

}  // namespace
