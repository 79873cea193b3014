// Reading a whole command file: defaults, remapping, command numbers, times
// and the errors.
#include <gtest/gtest.h>

#include <string>

#include "game/cmd-file.h"
#include "game/compile-ctx.h"
#include "game/expr.h"
#include "game/st-trig.h"
#include "lib/txt-parse.h"
#include "support/temp-dir.h"
#include "support/txt-text.h"

namespace {

// Carries one parse out of ReadText: the return code, the list and the error text, copied because
// the context it came from is local to that call. Command() builds the groups that the tests join
// into whole files. A successful read leaves the list holding memory that the test must release
// with CmdListFree; a failed one leaves its pointers null.
struct Result {
  int ok;
  CommandList list{};
  std::string error;
};

// The context gets a null command list since reading looks up no labels; only the trigger compiler
// needs one.
Result ReadText(const std::string& text) {
  Result r;
  TxtFile* txt = TxtTextOpen(text);
  EXPECT_NE(txt, nullptr);
  CompileContext ctx;
  CompileContextInit(&ctx, nullptr, nullptr);
  r.ok = CmdFileRead(txt, &r.list, &ctx);
  r.error = ctx.errorText;
  TxtParseClose(txt);
  return r;
}

// The name is quoted here, so the tests of bad names write their groups out by hand. A non-empty
// extra must end in a newline, or the next group's header would join its last line.
std::string Command(const std::string& name, const std::string& command, const std::string& extra = "") {
  return "[Command]\nname = \"" + name + "\"\ncommand = " + command + "\n" + extra;
}

TEST(CmdFile, ReadsEveryCommand) {
  // Covers a repeated label, the recovery command and groups after a state section, which are
  // still read as commands.
  const std::string text =
      "[Remap]\na = b\ns = A\n"
      "[Defaults]\ncommand.time = 20\ncommand.buffer.time = 0\n" +
      Command("fwd", "F, F", "time = 10\n") + Command("recovery", "x+y") +
      Command("qcf_x", "~D, DF, F, x", "buffer.time = 45\n") + Command("fwd", "/F", "time = 0\nbuffer.time = 0\n") +
      "[Statedef -1]\n\n[State -1, 1]\ntype = null\n" + Command("off", "s") + Command("a", "a", "buffer.time = 7\n");
  Result r = ReadText(text);
  ASSERT_EQ(r.ok, 1) << r.error;
  CommandList& l = r.list;
  ASSERT_EQ(l.count, 6);
  // elements is the parsed count, not the steps typed: "F, F" gives 3, as a repeated direction
  // must be let go in between. Times are the values after limiting, so buffer.time = 45 becomes 30
  // and time = 0 becomes 1.
  struct Want {
    const char* label;
    int32_t number, kind, time, bufferTime, elements, firstInput;
  } want[] = {
      {"fwd", 1, kCmdKindNormal, 10, 1, 3, kCmdForward},
      {"recovery", 0, kCmdKindRecovery, 20, 1, 1, kCmdButtonX | kCmdButtonY},
      {"qcf_x", 3, kCmdKindNormal, 20, 30, 4, kCmdRelease | kCmdDown},
      {"fwd", 1, kCmdKindNormal, 1, 1, 1, kCmdHeld | kCmdForward},
      {"off", 4, kCmdKindNormal, 20, 1, 1, 1},             // s switched off by the remap
      {"a", 5, kCmdKindNormal, 20, 7, 1, kCmdButtonB},      // a = b
  };
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_STREQ(l.labels[i], want[i].label);
    EXPECT_EQ(l.commands[i].number, want[i].number);
    EXPECT_EQ(l.commands[i].kind, want[i].kind);
    EXPECT_EQ(l.commands[i].time, want[i].time);
    EXPECT_EQ(l.commands[i].bufferTime, want[i].bufferTime);
    ASSERT_EQ(l.commands[i].elementCount, want[i].elements);
    EXPECT_EQ(l.commands[i].elements[0].input, want[i].firstInput);
  }
  // Numbers start at 1 and labelCount is the next free one: fwd takes 1, recovery skips 2 but is
  // numbered 0, qcf_x takes 3, the second fwd reuses 1, off takes 4 and a takes 5, leaving 6.
  EXPECT_EQ(l.labelCount, 6);  // recovery used a step of the counter
  // The last argument is the label's length. Case counts, and a mere prefix such as "qcf" finds
  // nothing.
  EXPECT_EQ(CmdListFindLabel(&l, "qcf_x", 5), 3);
  EXPECT_EQ(CmdListFindLabel(&l, "QCF_X", 5), -1);
  EXPECT_EQ(CmdListFindLabel(&l, "qcf", 3), -1);

  // The trigger compiler resolves labels through the list.
  CompileContext ctx;
  CompileContextInit(&ctx, &l, nullptr);
  CompiledExpr e{};
  ASSERT_TRUE(ExprCompile("command = \"qcf_x\" && command != \"fwd\"", &e, &ctx, nullptr, 0));
  ExprFree(&e);
  // Once the labels are freed, commands no longer resolve.
  CmdListFreeLabels(&l);
  EXPECT_EQ(l.labels, nullptr);
  EXPECT_EQ(CmdListFindLabel(&l, "fwd", 3), -1);
  EXPECT_FALSE(ExprCompile("command = \"fwd\"", &e, &ctx, nullptr, 0));
  // Also has to work on a list whose labels are already gone.
  CmdListFree(&l);
  EXPECT_EQ(l.commands, nullptr);
}

// Without settings a command gets time 15 and buffer time 1. Time is raised to at least 1 and
// buffer time kept within 1 to 30, whether the value comes from the defaults or the command; the
// command's own value wins, so 45 over a default of 12 gives 30.
TEST(CmdFile, DefaultsAndTheirLimits) {
  struct Row {
    const char* defaults;
    const char* group;
    int32_t time, bufferTime;
  } rows[] = {
      {"", "", 15, 1},
      {"[Defaults]\ncommand.time = 0\ncommand.buffer.time = 45\n", "", 1, 30},
      {"[Defaults]\ncommand.time = 30\ncommand.buffer.time = -4\n", "", 30, 1},
      {"[Defaults]\ncommand.buffer.time = 12\n", "buffer.time = 45\n", 15, 30},
      {"", "time = -5\nbuffer.time = 30\n", 1, 30},
      {"", "buffer.time = 31\n", 15, 30},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.defaults) + row.group);
    Result r = ReadText(std::string(row.defaults) + Command("x", "x", row.group));
    ASSERT_EQ(r.ok, 1) << r.error;
    EXPECT_EQ(r.list.commands[0].time, row.time);
    EXPECT_EQ(r.list.commands[0].bufferTime, row.bufferTime);
    CmdListFree(&r.list);
  }
}

TEST(CmdFile, Errors) {
  struct Row {
    std::string text;
    std::string error;
  } rows[] = {
      {"[Defaults]\ncommand.time = 5\n", "Need at least 1 command"},
      {"[Command]\ncommand = x\n", "Command 1 missing name parameter"},
      {Command("a", "a") + "[Command]\ncommand = x\n", "Command 2 missing name parameter"},
      {"[Command]\nname = fwd\ncommand = x\n", "Command 1 name not in quotes"},
      {"[Command]\nname = \"fwd\ncommand = x\n", "Command 1 name not in quotes"},
      {"[Command]\nname = \"fwd\"\n", "Command 1 \"fwd\" missing command parameter"},
      {Command("a", "a") + Command("fwd", "F, G"), "\nError in command: fwd"},
      {Command("fwd", ""), "\nError in command: fwd"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    Result r = ReadText(row.text);
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.error, row.error);
    // In the rows that start with a good command "a", this shows that commands already read are
    // dropped too.
    EXPECT_EQ(r.list.commands, nullptr);  // nothing kept
    EXPECT_EQ(r.list.labels, nullptr);
    EXPECT_EQ(r.list.count, 0);
  }
}

TEST(CmdFile, UniqueLabelLimit) {
  std::string text;
  for (int i = 0; i < 127; ++i) text += Command("c" + std::to_string(i), "a");
  text += Command("c5", "b");  // a repeated label needs no new number
  Result r = ReadText(text);
  ASSERT_EQ(r.ok, 1) << r.error;
  // c0 is number 1, so c126 is 127, the last slot of the active table; the repeated c5 keeps 6.
  EXPECT_EQ(r.list.commands[126].number, 127);
  EXPECT_EQ(r.list.commands[127].number, 6);
  EXPECT_EQ(r.list.labelCount, 128);
  // Freed before r is assigned again, which would lose the pointers.
  CmdListFree(&r.list);

  text += Command("one-too-many", "a");
  r = ReadText(text);
  EXPECT_EQ(r.ok, 0);
  // The 128 includes number 0, which the recovery command uses.
  EXPECT_EQ(r.error, "Player has too many commands. Only 128 unique commands labels allowed.");
}

TEST(CmdFile, Load) {
  TempDir dir;
  std::string path = dir.Write("kfm.cmd", Command("fwd", "F, F"));
  CompileContext ctx;
  CompileContextInit(&ctx, nullptr, nullptr);
  CommandList list{};
  ASSERT_EQ(CmdFileLoad(path.c_str(), &list, &ctx), 1) << ctx.errorText;
  EXPECT_EQ(list.count, 1);
  EXPECT_EQ(list.commands[0].elementCount, 3);
  CmdListFree(&list);
  // The freed list and the same context serve again for the failing load.
  EXPECT_EQ(CmdFileLoad((dir / "missing.cmd").c_str(), &list, &ctx), 0);
  EXPECT_STREQ(ctx.errorText, "Can't open file");
}

}  // namespace
