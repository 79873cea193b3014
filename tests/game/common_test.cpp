/*
 * Exercises the error texts, the fatal exit, the search for game files and the reading of quoted
 * values. The error texts and the error code are global, so the first two tests set them, check
 * the result and clear them again. The fatal tests run the failing code in a child process, then
 * judge its exit code, its stderr and in two of them the log it left on disk. The last two tests
 * walk tables of inputs against real files and an in-memory file.
 */
#include "game/common.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "game/game-state.h"
#include "lib/log.h"
#include "lib/txt-parse.h"
#include "lib/vfile.h"
#include "lib/util.h"
#include "support/game-fixture.h"
#include "support/log-fixture.h"
#include "support/temp-dir.h"

namespace {

// Declare it after the TempDir it enters: locals are destroyed in reverse order, so the old
// directory is back before the TempDir goes.
class CwdGuard {
 public:
  explicit CwdGuard(const std::string& dir) {
    // With a null buffer and size 0, glibc's getcwd allocates the result with malloc, which is why
    // the destructor uses free.
    old_ = getcwd(nullptr, 0);
    EXPECT_EQ(chdir(dir.c_str()), 0);
  }
  ~CwdGuard() {
    EXPECT_EQ(chdir(old_), 0);
    free(old_);
  }

 private:
  char* old_;
};

TEST(ErrGameText, AppendsAreBounded) {
  ErrGameTextSet("Can't find file x");
  std::string path(511, 'p');
  // Each round appends 15 + 511 = 526 characters. With the 17 already there that makes 2121, more
  // than the text holds, so it must end up exactly full with its terminator.
  for (int i = 0; i < 4; ++i) ErrGameTextAppendF("\nError loading %s", path.c_str());
  EXPECT_EQ(std::strlen(ErrGameText()), size_t{kGameErrorTextSize - 1});
  EXPECT_EQ(std::string(ErrGameText()).rfind("Can't find file x", 0), 0u);
  // The text may be passed as its own argument.
  ErrGameTextSet("inner");
  ErrGameTextSetF("%s\nouter", ErrGameText());
  EXPECT_STREQ(ErrGameText(), "inner\nouter");
  ErrGameTextSet("");
}

TEST(ErrFatalMessage, Paragraphs) {
  ErrGameTextSet("");
  UtilErrorTextSet("");
  UtilErrorSet(0);
  char text[4096];
  ErrFatalMessage(text, sizeof text);
  EXPECT_STREQ(text, "Error detected.\n\n");

  // Each part that is set gets its own paragraph, in the fixed order code, game text, library
  // text, and replaces the bare "Error detected." above.
  UtilErrorSet(4);
  ErrGameTextSet("Can't load rules.");
  UtilErrorTextSet("\nAnim error reading x.air");
  ErrFatalMessage(text, sizeof text);
  EXPECT_STREQ(text,
               "Library (built in) message: Can't change video mode.\n\n"
               "Error message: Can't load rules.\n\n"
               "Library error message: \nAnim error reading x.air\n\n");
  UtilErrorSet(0);
  UtilErrorTextSet("");
  ErrGameTextSet("");
}

using FatalTest = LogInTempDir;

TEST_F(FatalTest, ExitsWithOneAndClosesTheLog) {
  LogWrite("Initializing...");
  EXPECT_EXIT(
      {
        ErrGameTextSet("Can't find file data/system.def");
        ErrGameTextAppend("\nError loading motif");
        ErrFatal();
      },
      testing::ExitedWithCode(1),
      "T.A.R.O.X Error: Error message: Can't find file data/system.def\nError loading motif");
  // The child has exited by now. Its error text died with it, but the log file is shared through
  // the disk.
  std::string log = dir.Read("taroxw.log");
  const std::string tail = "Exit with an error.\n\nLog file successfully closed.\n";
  ASSERT_GE(log.size(), tail.size());
  EXPECT_EQ(log.substr(log.size() - tail.size()), tail);
}

TEST_F(FatalTest, RunsOnceWhenTwoThreadsFail) {
  EXPECT_EXIT(
      {
        ErrGameThreadSet();
        std::thread worker([] { ErrFatalF("worker failed"); });
        ErrFatalF("game failed");
      },
      testing::ExitedWithCode(1), "T.A.R.O.X Error");
  // Either thread may win, so the pattern above holds only the common prefix; the log must show a
  // single exit. The worker is not joined because ErrFatalF may not return: destroying a joinable
  // thread would call std::terminate.
  std::string log = dir.Read("taroxw.log");
  size_t first = log.find("Exit with an error.");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("Exit with an error.", first + 1), std::string::npos);
}

// The pattern is anchored at both ends, so a "sound removed" line from the hook would break the
// match. That proves the hook does not run when a thread other than the game's fails.
TEST_F(FatalTest, WorkerThreadOnlyLogsAndLeaves) {
  EXPECT_EXIT(
      {
        ErrGameThreadSet();
        ErrFatalHooks hooks{};
        hooks.soundRemove = [] { std::fputs("sound removed\n", stderr); };
        ErrFatalHooksSet(hooks);
        std::thread worker([] { ErrFatalF("Not an AI file"); });
        worker.join();
      },
      testing::ExitedWithCode(1), "^T.A.R.O.X Error: Error message: Not an AI file\n\n\n$");
}

TEST(FileFindIn, SearchOrderAndMessage) {
  TempDir dir;
  dir.Write("caller/a.def", "1");
  dir.Write("motif/a.def", "2");
  dir.Write("motif/b.def", "2");
  dir.Write("c.def", "3");
  dir.Write("data/d.def", "4");
  dir.Write("data/fight.def", "5");
  CwdGuard cwd(dir.path());
  TestAllegroInit();
  ASSERT_TRUE(GameVarsInit());
  StrCopy(gGame->motifDir, sizeof gGame->motifDir, "motif/");
  struct Case {
    const char* path;
    const char* caller;
    const char* full;
    const char* folder;
  } cases[] = {
      {"a.def", "caller/", "caller/a.def", "caller/"},
      {"b.def", "caller/", "motif/b.def", "motif/"},
      {"c.def", "caller/", "./c.def", "./"},
      {"d.def", nullptr, "data/d.def", "data/"},
      {"c:d.def", nullptr, "data/d.def", "data/"},
      {"Data\\Fight.DEF", nullptr, "./Data\\Fight.DEF", "./Data\\"},
  };
  for (const Case& c : cases) {
    char full[512] = "", folder[512] = "";
    ASSERT_TRUE(FileFindIn(c.path, full, folder, c.caller)) << c.path;
    EXPECT_STREQ(full, c.full) << c.path;
    EXPECT_STREQ(folder, c.folder) << c.path;
  }
  char full[512];
  EXPECT_FALSE(FileFind("c:\\none.def", full, nullptr));
  EXPECT_STREQ(ErrGameText(), "Can't find file \\none.def");
  EXPECT_FALSE(FileFindIn("data", full, nullptr, nullptr));  // a folder is not a file
  GameVarsFree();
}

TEST(TxtParseQuotedGet, QuotesAndMessages) {
  const char text[] =
      "[Info]\nname = \"Kung Fu Man\"\nlone = \"\nempty = \"\"\nbare = Kung\nlong = \"abcdefghij\"\n";
  VFile* mem = VFileMemOpen(text, sizeof text - 1, "rb");
  TxtFile* txt = TxtParseReadVFile(mem, kTxtReadOnly);
  ASSERT_NE(txt, nullptr);
  ASSERT_GE(TxtParseGroupFind(txt, "info"), 0);
  struct Case {
    const char* key;
    int32_t maxLength;
    const char* context;
    int result;
    const char* value;
    const char* error;
  } cases[] = {
      {"name", 15, nullptr, 1, "Kung Fu Man", ""},
      {"empty", 15, nullptr, 1, "", ""},
      {"long", 5, nullptr, 1, "abcde", ""},
      {"lone", 15, nullptr, 0, nullptr, "String value for lone must be in quotes"},
      {"bare", 15, "Reading [Info] name", 0, nullptr, "String must be in quotes\nReading [Info] name"},
      {"none", 15, nullptr, 0, nullptr, "Cannot find parameter: none"},
      {"none", 15, "No name in [Info]", 0, nullptr, "No name in [Info]"},
  };
  for (const Case& c : cases) {
    // Holds the largest maxLength, 15, plus the terminator. A limit of 5 cuts "abcdefghij" to
    // "abcde" and still counts as success.
    char out[16] = "?";
    ErrGameTextSet("");
    EXPECT_EQ(TxtParseQuotedGet(txt, c.key, out, c.maxLength, c.context), c.result) << c.key;
    if (c.value) {
      EXPECT_STREQ(out, c.value) << c.key;
    }
    // A context replaces the message for a missing key, but follows the message about quotes on a
    // second line.
    EXPECT_STREQ(ErrGameText(), c.error) << c.key;
  }
  TxtParseClose(txt);
  VFileClose(mem);
}

}  // namespace
