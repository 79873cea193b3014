// Command recognition: command strings against input scripts (recognised or
// not), buffer times, held commands, the recovery command and the element
// and command matching rules at their edges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/cmd-buf.h"
#include "game/cmd-file.h"
#include "game/compile-ctx.h"
#include "lib/txt-parse.h"
#include "support/cmd-script.h"
#include "support/txt-text.h"

namespace {

struct Trace {
  std::vector<int32_t> active;  // script ticks (from 0) on which the command was active
  std::vector<int32_t> values;  // its active byte on every tick
};

Trace RunScript(const char* command, int32_t time, int32_t bufferTime, const std::string& script,
              int32_t kind = kCmdKindNormal) {
  CmdTestList list;
  EXPECT_TRUE(list.Add(command, time, bufferTime, kind)) << command;
  std::vector<CmdTickInput> ticks;
  EXPECT_TRUE(CmdScriptParse(script, &ticks)) << script;
  CmdRig rig;
  rig.list = list.list();
  rig.tick = 1;  // game tick 0 is the match's first, and no command starts there
  Trace run;
  const int32_t number = list.at(0).number;
  for (int32_t i = 0; i < static_cast<int32_t>(ticks.size()); ++i) {
    rig.Step(ticks[i]);
    run.values.push_back(rig.table.active[number]);
    if (CmdIsActive(&rig.table, number)) run.active.push_back(i);
  }
  return run;
}

struct Row {
  const char* command;
  int32_t time;
  const char* script;
  bool recognised;
};

void Check(const std::vector<Row>& rows) {
  for (const Row& r : rows) {
    const Trace run = RunScript(r.command, r.time, 1, r.script);
    EXPECT_EQ(!run.active.empty(), r.recognised) << "'" << r.command << "' time " << r.time << " over '" << r.script << "'";
  }
}

TEST(CmdRecognize, Holds) {
  Check({
      {"/F", 1, "+F .", true},
      {"/F", 1, ".", false},              // nothing held, nothing recorded
      {"/F", 1, "+a . +F", true},
      {"/F", 1, "+F +D", true},           // exact set on the first tick
      {"/F", 1, "+D +F", false},          // DF is not F
      {"/$D", 1, "+F +D", true},          // DF contains D
      {"/$D", 1, "+F +U", false},
      {"/a", 1, "+a", false},             // held but nothing recorded yet
      {"/a", 1, "+a .", true},
      {"/a+b", 1, "+b .", true},          // any of the buttons
      {"/N", 1, "+a .", true},            // no direction held
      {"/N", 1, "+F .", false},
  });
}

TEST(CmdRecognize, ReleasesWithHoldTimes) {
  Check({
      {"~a", 1, "+a w3 -a", true},
      {"~a", 1, "+a", false},
      {"~30a", 1, "+a w39 -a", true},     // held 40
      {"~44a", 1, "+a w39 -a", false},
      {"~30a", 1, "+a w27 -a", true},     // held 28: 30 / 4 = 7, 7 x 4 = 28
      {"~30a", 1, "+a w26 -a", false},    // held 27
      {"~D", 1, "+D w5 -D", true},
      {"~D", 1, "+D w5 +F", true},        // the set D ends when DF begins
      {"~10D", 1, "+D w5 +F", false},     // ...but that set was not released
      {"~F", 1, "+F .", false},
  });
}

TEST(CmdRecognize, Charges) {
  const char* charge = "~30$B, F, a";
  Check({
      {charge, 15, "+B w40 -B +F +a .", true},
      {charge, 15, "+B w20 -B +F +a .", false},         // charged 21 ticks
      // Back rocked to forward within one poll: forward's press comes first.
      {charge, 15, "+B w40 +F|-B . +a .", true},
      {charge, 15, "+B w20 +F|-B . +a .", false},
      // The same rock facing left: the right key is back, the left key forward.
      {charge, 15, "T +F w40 +B|-F . +a .", true},
      // Down-back counts as back.
      {charge, 15, "+D +B w40 -B -D +F +a .", true},
      {charge, 15, "+B w40 -B w20 +F +a .", false},     // too slow after the charge
  });
}

TEST(CmdRecognize, DirectionsAndSubsets) {
  Check({
      {"D, x", 15, "+D +x .", true},
      {"D, x", 15, "+F +D +x .", false},    // the set entered is DF
      {"$D, x", 15, "+F +D +x .", true},
      {"$D, x", 15, "+B +D +x .", true},
      {"$D, x", 15, "+B +x .", false},
      {"~$D", 1, "+D +F -D", true},         // the release of the set DF
      {"DF", 1, "+D +F", true},
      {"DF", 1, "+F +D", true},
      {"DF", 1, "+D", false},
      {"N, a", 15, "+F -F +a .", false},    // a neutral entry is never recorded
  });
}

TEST(CmdRecognize, SimultaneousButtons) {
  Check({
      {"a+b", 1, "+a +b .", true},
      {"a+b", 1, "+a . +b .", false},
      {"a", 1, "+a +b .", true},            // an entry holding more buttons
      {"a+b", 1, "+a +b +c .", true},
      {"x+y", 1, "+y +x .", true},
      {"~a+b", 1, "+a +b . -a", false},     // releases come one by one
      {"~a", 1, "+a +b . -b -a", true},
  });
}

TEST(CmdRecognize, StrictSteps) {
  const char* loose = "D, DF, F, a";
  const char* strict = "D, DF, F, >a";
  Check({
      {loose, 15, "+D +F -D +a .", true},
      {strict, 15, "+D +F -D +a .", true},
      // A release of b between F and the a press: an entry of its own.
      {loose, 15, "+D +F -D +b -b +a .", true},
      {strict, 15, "+D +F -D +b -b +a .", false},
      // Presses wait past later direction entries: an early a still counts.
      {loose, 15, "+D +F +a -D .", true},
      {"F, F", 10, "+F -F +F", true},
      {"F, F", 10, "+F . . +F", false},          // never let go
      {"F, F", 10, "+F -F +U -U +F", false},     // something between
      {"B, B", 10, "+B -B +B", true},
  });
}

TEST(CmdRecognize, TimeLimits) {
  const char* qcf = "D, DF, F, a";
  Check({
      // D at tick 0; the a press flushes at the tick after it.
      {qcf, 15, "+D +F -D w11 +a .", true},    // 15 ticks
      {qcf, 15, "+D +F -D w12 +a .", false},   // 16
      {qcf, 20, "+D +F -D w12 +a .", true},
      {"F, F", 10, "+F w2 -F w6 +F", true},     // 10
      {"F, F", 10, "+F w2 -F w7 +F", false},    // 11
      // A held element is not bound by the time limit.
      {"/B, a", 1, "+B w40 +a .", true},
  });
}

TEST(CmdRecognize, Turning) {
  Check({
      {"B", 1, "T +F", true},           // facing left the right key is back
      {"F", 1, "T +F", false},
      {"F", 1, "T +B", true},
      {"/F", 1, "+B T .", true},         // the held left key is forward now
      // The direction a turn renames was not pressed: it completes nothing.
      {"F", 1, "+B T . .", false},
      {"~B", 1, "+B T .", true},         // the release of the old name can
      // Turning in mid-motion: the left key pressed after the turn is
      // forward; a direction the turn renames completes nothing.
      {"D, DF, F, a", 15, "+D T +B -D +a .", true},
      {"D, DF, F, a", 15, "+D +B T . -D +a .", false},
      {"D, DB, B, a", 15, "+D +B T . -D +a .", false},
  });
}

TEST(CmdRecognize, ResyncPressesCompleteNothing) {
  Check({
      {"a", 1, "*+a .", false},
      {"~a", 1, "*+a . *-a", true},
      {"F", 1, "*+F", false},
      {"/F", 1, "*+F", true},  // held flags count however they came
  });
}

// The demo characters' own commands.
TEST(CmdRecognize, BuiltInCommands) {
  Check({
      {"~D, DF, F, x", 15, "+D +F -D +x .", true},
      {"~D, DF, F, x", 15, "+D w20 +F -D +x .", true},  // down may be held long
      {"~D, DF, F, x", 15, "+F -F +D +F -D +x .", true},
      {"~D, DB, B, x", 15, "+D +B -D +x .", true},
      {"~D, DB, B, x", 15, "+D +F -D +x .", false},
      {"~F, D, DF, y", 15, "+F -F +D +F +y .", true},
      {"~F, D, DF, y", 15, "+F +D -F +y .", false},  // F held on to D: DF, not D
      {"x+y", 1, "+x +y .", true},
      {"x", 1, "+x .", true},
      {"x", 1, "+y .", false},
  });
}

TEST(CmdRecognize, BufferTimeCountsFromTheRecognisingTick) {
  // x flushes at tick 1.
  Trace run = RunScript("x", 1, 3, "+x w6");
  EXPECT_EQ(run.active, (std::vector<int32_t>{1, 2, 3}));
  EXPECT_EQ(run.values, (std::vector<int32_t>{0, 3, 2, 1, 0, 0, 0}));
  run = RunScript("x", 1, 1, "+x w3");
  EXPECT_EQ(run.active, (std::vector<int32_t>{1}));
}

TEST(CmdRecognize, HeldCommandIsActiveOnEveryHeldTick) {
  const Trace run = RunScript("/F", 1, 1, "+a . w2 +F w3 -F w2");
  EXPECT_EQ(run.active, (std::vector<int32_t>{4, 5, 6, 7}));
  // Once any entry exists: holding from the first tick counts at once.
  EXPECT_EQ(RunScript("/F", 1, 1, "+F w3").active, (std::vector<int32_t>{0, 1, 2, 3}));
  EXPECT_TRUE(RunScript("/F", 1, 1, "w3").active.empty());
}

TEST(CmdRecognize, CommandFilesIndexTheirHeldCommands) {
  TxtFile* txt = TxtTextOpen(
      "[Command]\nname = \"a\"\ncommand = /a\n[Command]\nname = \"b\"\ncommand = /F, a\n"
      "[Command]\nname = \"recovery\"\ncommand = /$D\n[Command]\nname = \"a\"\ncommand = x\n");
  ASSERT_NE(txt, nullptr);
  static CompileContext ctx;
  CompileContextInit(&ctx, nullptr, nullptr);
  CommandList list{};
  ASSERT_EQ(CmdFileRead(txt, &list, &ctx), 1) << ctx.errorText;
  TxtParseClose(txt);
  ASSERT_EQ(list.heldSingleCount, 2);
  EXPECT_EQ(list.heldSingles[0].mask, kCmdButtonA);
  EXPECT_EQ(list.heldSingles[0].any, 1);
  EXPECT_EQ(list.heldSingles[0].number, 1);
  EXPECT_EQ(list.heldSingles[0].kind, kCmdKindNormal);
  EXPECT_EQ(list.heldSingles[1].number, 0);
  EXPECT_EQ(list.heldSingles[1].kind, kCmdKindRecovery);
  CmdListFree(&list);
  EXPECT_EQ(list.heldSingles, nullptr);
}

TEST(CmdRecognize, ListsWithoutAHeldIndexTryEveryCommand) {
  CmdTestList indexed;
  ASSERT_TRUE(indexed.Add("x", 1));
  ASSERT_TRUE(indexed.Add("/$F", 1));
  EXPECT_EQ(indexed.list()->heldSingleCount, 1);
  CommandList plain = *indexed.list();
  plain.heldSingles = nullptr;
  plain.heldSingleCount = 0;
  std::vector<CmdTickInput> ticks;
  ASSERT_TRUE(CmdScriptParse("+x . +F w3", &ticks));
  CmdRig a, b;
  a.list = indexed.list();
  b.list = &plain;
  a.tick = b.tick = 1;
  for (const CmdTickInput& t : ticks) {
    a.Step(t);
    b.Step(t);
    EXPECT_EQ(std::vector<uint8_t>(a.table.active, a.table.active + 3), std::vector<uint8_t>(b.table.active, b.table.active + 3));
  }
  EXPECT_EQ(CmdIsActive(&b.table, 2), 1);
}

TEST(CmdRecognize, OneFirstInputActivatesOnce) {
  // "a" matches again on a later entry only with a new press.
  const Trace once = RunScript("D, a", 15, 2, "+D +a . -a .");
  EXPECT_EQ(once.active, (std::vector<int32_t>{2, 3}));
  // The second a is a new last element but the same first element D: no new
  // activation.
  const Trace again = RunScript("D, a", 15, 2, "+D +a . w3 +a .");
  EXPECT_EQ(again.active, (std::vector<int32_t>{2, 3}));
}

TEST(CmdRecognize, MaskSelectsTheCommandKind) {
  CmdTestList list;
  ASSERT_TRUE(list.Add("x+y", 1, 1, kCmdKindRecovery));
  ASSERT_TRUE(list.Add("x", 1, 1));
  std::vector<CmdTickInput> ticks;
  ASSERT_TRUE(CmdScriptParse("+x +y .", &ticks));
  CommandBuffer buffer{};
  InputHistory history{};
  CmdActiveTable table{};
  int32_t tick = 0;
  for (const CmdTickInput& t : ticks) {
    for (int32_t e : t.events) CmdBufPushFacing(&buffer, e);
    InputHistoryPush(&buffer, &history, CmdBufPop(&buffer), tick++);
  }
  CmdRecognize(&table, list.list(), &history, tick, kCmdKindNormal);
  EXPECT_EQ(CmdIsActive(&table, 0), 0);
  EXPECT_EQ(CmdIsActive(&table, list.at(1).number), 1);
  EXPECT_EQ(history.cursor, history.write);
  // Nothing new after the cursor: nothing recognised.
  CmdRecognize(&table, list.list(), &history, tick, kCmdKindRecovery);
  EXPECT_EQ(CmdIsActive(&table, 0), 0);
  history.cursor = 0;
  CmdRecognizeAll(&table, list.list(), &history, tick);
  EXPECT_EQ(CmdIsActive(&table, 0), 1);
}

TEST(CmdMatch, EmptyHistoryAndCursorEdges) {
  CmdTestList list;
  ASSERT_TRUE(list.Add("/F", 1));
  InputHistory h{};
  h.heldBits = kCmdForward;
  int32_t first = -1;
  EXPECT_EQ(CmdMatch(&h, &list.at(0), &first), 0);  // no entry at all
  // One entry at slot 127: the cursor at 0 has it just before.
  h.oldest = 127;
  h.write = 0;
  h.cursor = 0;
  h.entries[127] = kCmdForward;
  h.ticks[127] = 9;
  EXPECT_EQ(CmdMatch(&h, &list.at(0), &first), 1);
  EXPECT_EQ(first, 9);
  h.cursor = 127;  // nothing offered yet
  EXPECT_EQ(CmdMatch(&h, &list.at(0), &first), 0);
  h.cursor = 50;  // outside the recorded entries
  EXPECT_EQ(CmdMatch(&h, &list.at(0), &first), 0);
  CmdActiveTable t{};
  CmdRecognize(&t, list.list(), &h, 10, kCmdKindNormal);  // restarts from the oldest
  EXPECT_EQ(h.cursor, 0);
  EXPECT_EQ(CmdIsActive(&t, 1), 1);
}

TEST(CmdMatch, ElementRules) {
  InputHistory h{};
  h.entries[0] = kCmdButtonA | kCmdButtonB;
  h.entries[1] = kCmdButtonA | kCmdRelease;
  h.holds[1] = 40;
  h.entries[2] = kCmdButtonA | kCmdEntryResync;
  h.entries[3] = kCmdForward | kCmdRelease | kCmdEntryResync;
  h.entries[4] = kCmdDown | kCmdForward;
  h.heldBits = kCmdDown | kCmdBack | kCmdButtonC;
  const int32_t hold7 = 7 << kCmdHoldShift, hold11 = 11 << kCmdHoldShift;
  const int32_t hold1023 = static_cast<int32_t>(1023u << kCmdHoldShift);
  struct Row {
    int32_t entry, element, want;
  } rows[] = {
      {0, kCmdButtonA, 1},
      {0, kCmdButtonA | kCmdButtonB, 1},
      {0, kCmdButtonA | kCmdButtonC, 0},
      {0, kCmdButtonA | kCmdRelease, 0},
      {1, kCmdButtonA | kCmdRelease | hold7, 1},
      {1, kCmdButtonA | kCmdRelease | hold11, 0},
      {1, kCmdButtonA | kCmdRelease | hold1023, 0},  // the top bits read unsigned
      {1, kCmdButtonA, 0},
      {2, kCmdButtonA, 0},  // a resynchronised press
      {3, kCmdForward | kCmdRelease, 1},
      {4, kCmdDown | kCmdForward, 1},
      {4, kCmdDown, 0},
      {4, kCmdDown | kCmdContains, 1},
      {4, kCmdDown | kCmdRelease | kCmdContains, 0},
      {3, kCmdForward | kCmdContains, 0},  // "$F" is no release of F
      {3, kCmdForward | kCmdRelease | kCmdContains, 1},
      {4, 1, 0},  // a button switched off by the remap
      {0, kCmdHeld | kCmdButtonC, 1},
      {0, kCmdHeld | kCmdButtonA, 0},
      {0, kCmdHeld | kCmdDown | kCmdBack, 1},
      {0, kCmdHeld | kCmdDown, 0},
      {0, kCmdHeld | kCmdContains | kCmdDown, 1},
      {0, kCmdHeld | kCmdNeutral, 0},
      {0, kCmdNeutral, 0},
      {-1, kCmdButtonA, 0},
      {128, kCmdButtonA, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(CmdElemMatch(&h, r.entry, r.element), r.want) << r.entry << " " << std::hex << r.element;
}

TEST(CmdActive, AgeingFloorsAndLimits) {
  CmdActiveTable t{};
  t.active[1] = 3;
  t.active[2] = 1;
  t.active[127] = 255;
  CmdActiveAge(&t, 1, 0);
  EXPECT_EQ(t.active[1], 2);
  EXPECT_EQ(t.active[2], 0);
  EXPECT_EQ(t.active[3], 0);
  // Floor 2 keeps active commands active and leaves ended ones ended.
  t.active[4] = 1;
  CmdActiveAge(&t, 1, 2);
  EXPECT_EQ(t.active[1], 2);
  EXPECT_EQ(t.active[4], 2);
  EXPECT_EQ(t.active[2], 0);
  EXPECT_EQ(t.active[127], 253);
  EXPECT_EQ(CmdIsActive(&t, 127), 1);
  EXPECT_EQ(CmdIsActive(&t, 128), 0);
  EXPECT_EQ(CmdIsActive(&t, -1), 0);
  // Other steps and floors, over every byte value.
  struct Row {
    int32_t step, floor;
  } rows[] = {{1, 0}, {1, 2}, {2, 0}, {0, 0}, {-1, 0}, {300, 1}, {-300, 0}, {1, -5}, {3, 300}};
  for (const Row& r : rows) for (int32_t half : {0, 128}) {
    CmdActiveTable all{};
    for (int32_t i = 0; i < kCmdActiveSize; ++i) all.active[i] = static_cast<uint8_t>(half + i);
    CmdActiveTable want = all;
    for (uint8_t& a : want.active) {
      if (a == 0) continue;
      int32_t v = a - r.step;
      if (v < r.floor) v = r.floor;
      a = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    CmdActiveAge(&all, r.step, r.floor);
    for (int32_t i = 0; i < kCmdActiveSize; ++i) {
      ASSERT_EQ(all.active[i], want.active[i]) << "step " << r.step << " floor " << r.floor << " value " << half + i;
    }
  }
  t.ticks[5] = 9;
  CmdActiveClearFlags(&t);
  EXPECT_EQ(CmdIsActive(&t, 1), 0);
  EXPECT_EQ(t.ticks[5], 9);
  CmdActiveClearTicks(&t);
  EXPECT_EQ(t.ticks[5], 0);
}

}  // namespace
