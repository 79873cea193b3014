// A headless duel of the two demo characters through the match pass, in the
// fight phase from its first tick, driven by the scripted input of
// tests/game/data/duel/script.txt for 1,440 ticks (the exchanges, then
// every special of both) and checked tick by tick against the trace
// recorded beside it, the helpers and effects included. To record the trace again after an
// intended change:
//
//   TAROX_DUEL_TRACE_RECORD=1 build/asan/test_game_duel_trace_test
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "game/common.h"
#include "lib/util.h"
#include "game/p-make.h"
#include "game/p-update.h"
#include "support/duel-driver.h"
#include "support/state-trace.h"
#include "support/temp-dir.h"

namespace {

// Ends in a slash because the file names are appended to it directly. Starting from the source
// directory lets a recording overwrite the trace in the source tree, wherever the test runs.
const std::string kData = std::string(TAROX_SOURCE_DIR) + "/tests/game/data/duel/";
// The recorded trace covers this many ticks, so a change here needs a new recording, and the
// script has to bring out both sides' specials within it.
constexpr int kTicks = 1440;
// Each character's specials: projectile, helper, rush.
constexpr int32_t kSpecials[] = {1000, 1100, 1200};

// The nine floats of a trace line (pos and vel), read back.
std::vector<float> LineFloats(const std::string& line) {
  // The leading space and the equals sign make a key match a whole field name. A key that is not
  // found adds nothing, so a line with only one of the two yields three floats and the caller can
  // tell by the size.
  std::vector<float> out;
  for (const char* key : {" pos=", " vel="}) {
    const size_t at = line.find(key);
    if (at == std::string::npos) continue;
    const char* text = line.c_str() + at + std::strlen(key);
    for (int i = 0; i < 3; ++i) {
      char* end = nullptr;
      out.push_back(std::strtof(text, &end));
      text = end + 1;  // past the comma
    }
  }
  return out;
}

// Shows that the printed text keeps each float to the last bit. Without this, two slightly
// different positions could print alike and the trace comparison would miss the drift. The bytes
// are compared instead of the values, so 0 and -0 count as different.
bool ReadsBackExactly(const std::string& line, const PlayerRec* p) {
  const std::vector<float> v = LineFloats(line);
  const float want[6] = {p->pos[0], p->pos[1], p->pos[2], p->vel[0], p->vel[1], p->vel[2]};
  if (v.size() != 6) return false;
  for (int i = 0; i < 6; ++i) {
    if (std::memcmp(&v[i], &want[i], sizeof(float)) != 0) return false;
  }
  return true;
}

TEST(DuelTrace, TheScriptedDuelFollowsTheRecordedTrace) {
  const std::string run = DuelRunDir();
  if (!FileExists((run + "/data/common.cns").c_str())) {
    GTEST_SKIP() << "no built content in " << run << " (configure with TAROX_CONTENT on)";
  }
  std::vector<DuelInput> script;
  std::string error;
  ASSERT_TRUE(DuelScriptParse(FileReadAll(kData + "script.txt"), &script, &error)) << error;
  DuelOptions options;
  options.fightFromStart = true;
  Duel duel(options);
  ASSERT_TRUE(duel.ready()) << duel.error();
  duel.SetScript(script);
  std::string got =
      "# The scripted duel of script.txt, fighting from its first tick: per tick the round, its phase\n"
      "# and timers, result, winner, wins and camera; then per player the position, velocity, facing,\n"
      "# state and its time, move type, action and element, life and power; the helpers as players;\n"
      "# each projectile (owner's slot, list slot, state, position, hits), explod (slot, owner's id, ID,\n"
      "# position, age) and running trail (owner's slot, tick, frames held).\n"
      "# Re-record: TAROX_DUEL_TRACE_RECORD=1 build/asan/test_game_duel_trace_test\n";
  // Counted instead of asserted in the loop, so a formatting fault gives one message and not up to
  // 2 x 1,440.
  int inexact = 0;
  // States by side, indexed by slot - 1: the two players sit in slots 1 and 2.
  std::vector<int32_t> seen[2];
  for (int t = 0; t < kTicks; ++t) {
    duel.Tick();
    for (const PlayerRec* p : {duel.p1, duel.p2}) {
      if (!ReadsBackExactly(duel.TraceLine(p), p)) ++inexact;
      seen[p->slot - 1].push_back(p->stateNo);
    }
    got += duel.TraceLines() + duel.EffectTraceLines();
  }
  EXPECT_EQ(inexact, 0) << "every float reads back as it was";
  // Runs before the recording branch, so a recording in which a special never came out is reported
  // as a failure too.
  for (int side = 0; side < 2; ++side) {
    for (int32_t special : kSpecials) {
      EXPECT_NE(std::find(seen[side].begin(), seen[side].end(), special), seen[side].end())
          << "player " << side + 1 << " never played " << special;
    }
  }
  EXPECT_EQ(duel.Warnings(), "") << "the duel writes no warning";

  const std::string tracePath = kData + "duel.trace";
  // Only the presence of the variable counts, not its value. The early return skips the
  // comparison, which would otherwise set the new trace against itself.
  if (std::getenv("TAROX_DUEL_TRACE_RECORD")) {
    ASSERT_TRUE(FileWriteAll(tracePath, got));
    std::printf("recorded %s (%d ticks)\n", tracePath.c_str(), kTicks);
    return;
  }
  const std::string want = FileReadAll(tracePath);
  ASSERT_FALSE(want.empty()) << "no trace at " << tracePath;
  EXPECT_EQ(StateTraceCompare(want, got), "");
}

// The recorded text goes first and the new one second; the message depends on that order. Only
// p2's life differs, 950 recorded against 949.
TEST(DuelTrace, AMismatchNamesTheTickPlayerAndFieldWithBothValues) {
  const std::string want =
      "0 p1 pos=90,0,0 vel=0,0,0 facing=1 state=0 time=1 move=0 action=0 elem=1 life=1100 power=0\n"
      "0 p2 pos=230,0,0 vel=0,0,0 facing=-1 state=0 time=1 move=0 action=0 elem=1 life=950 power=0\n";
  const std::string got =
      "0 p1 pos=90,0,0 vel=0,0,0 facing=1 state=0 time=1 move=0 action=0 elem=1 life=1100 power=0\n"
      "0 p2 pos=230,0,0 vel=0,0,0 facing=-1 state=0 time=1 move=0 action=0 elem=1 life=949 power=0\n";
  EXPECT_EQ(StateTraceCompare(want, got), "tick 0, player p2: life is 949, the trace has 950");
}

TEST(DuelScript, LinesAndTheirFaults) {
  std::vector<DuelInput> events;
  std::string error;
  ASSERT_TRUE(DuelScriptParse("# a comment\n\n5 1 press right  # trailing\n7 2 release x\n0 1 press start\n",
                              &events, &error))
      << error;
  // The comment line and the blank line yield no event, and the events stay in the order of the
  // text: the one for tick 0 comes last.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].tick, 5);
  EXPECT_EQ(events[0].player, 1);
  EXPECT_EQ(events[0].event, 2);
  // A release is the button's code with 0x10 set, so x, which is 8, becomes 0x18.
  EXPECT_EQ(events[1].event, 8 | 0x10);
  EXPECT_EQ(events[2].event, 11);
  // One fault each: player out of range, unknown verb, unknown button, missing button, tick not a
  // number, negative tick, a word too many, and player 0.
  for (const char* bad : {"5 3 press x", "5 1 hold x", "5 1 press q", "5 1 press", "x 1 press a",
                          "-1 1 press a", "5 1 press a b", "5 0 release up"}) {
    events.clear();
    EXPECT_FALSE(DuelScriptParse(std::string("1 1 press a\n") + bad + "\n", &events, &error)) << bad;
    EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  }
}

}  // namespace
