// Each demo character's command list over a recorded input stream, taken
// through player control tick by tick, against the commands active on each
// tick as recorded in tests/game/data/cmd-trace. To record the traces again
// after an intended change:
//
//   TAROX_CMD_TRACE_RECORD=1 build/asan/test_game_cmd_trace_test
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/cmd-buf.h"
#include "game/cmd-file.h"
#include "game/compile-ctx.h"
#include "game/game-state.h"
#include "game/p-info.h"
#include "game/p-update.h"
#include "support/cmd-script.h"
#include "support/player-fixture.h"
#include "support/temp-dir.h"

namespace {

// Built from the source folder, so the test finds its data whatever the working directory is.
const std::string kDataDir = std::string(TAROX_SOURCE_DIR) + "/tests/game/data/cmd-trace/";

using Tick = std::set<std::string>;

// The labels of the active commands, once per command number.
Tick ActiveLabels(const PlayerRec* p, const CommandList& list) {
  // The set drops repeated labels and keeps the rest sorted, which makes the recorded text
  // independent of the order of the list.
  Tick labels;
  for (int32_t i = 0; i < list.count; ++i) {
    if (CmdIsActive(&p->cmdActive, list.commands[i].number)) labels.insert(list.labels[i]);
  }
  return labels;
}

// The order within a tick is part of what a trace records: the turn, then the events, then the
// control tick, and the labels are read before gameTick moves on. Changing it can shift commands
// to another tick and would call for new traces.
std::vector<Tick> RunTrace(const CommandList& list, const std::vector<CmdTickInput>& input) {
  BarePlayers players;
  players.Char()->commands = list;
  PlayerRec* p = players.Add(1, 1, 100);
  std::vector<Tick> out;
  for (const CmdTickInput& t : input) {
    if (t.turn) PlayerTurn(p);
    for (int32_t e : t.events) CmdBufPushFacing(&p->cmdBuf, e);
    PlayerControlTick(p);
    out.push_back(ActiveLabels(p, list));
    ++gGame->gameTick;
  }
  // The caller still owns the list and frees it later, so the character gives it up before players
  // goes out of scope.
  players.Char()->commands = CommandList{};
  return out;
}

// Each tick gets a line even when nothing is active, such as "12:", so that the number of lines
// can be compared with the number of ticks.
std::string TraceText(const std::string& name, const std::vector<Tick>& ticks) {
  std::string text = "# " + name + ".cmd over input.txt: the commands active on each tick.\n";
  text += "# Re-record: TAROX_CMD_TRACE_RECORD=1 build/asan/test_game_cmd_trace_test\n";
  for (size_t i = 0; i < ticks.size(); ++i) {
    text += std::to_string(i) + ":";
    // TraceParse splits on blanks, so a label that contains one would not survive the round trip.
    for (const std::string& label : ticks[i]) text += " " + label;
    text += "\n";
  }
  return text;
}

// Tick number to labels; false when a line is malformed.
bool TraceParse(const std::string& text, std::map<int, Tick>* out) {
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return false;
    std::istringstream labels(line.substr(colon + 1));
    Tick tick;
    // Nothing after the colon leaves the set empty, and the tick is still stored.
    for (std::string label; labels >> label;) tick.insert(label);
    (*out)[std::stoi(line.substr(0, colon))] = tick;
  }
  return true;
}

// The parameter is a character's name, from which both the .cmd path and the .trace path are
// built.
class CmdTrace : public ::testing::TestWithParam<const char*> {};

TEST_P(CmdTrace, MatchesTheRecordedTrace) {
  const std::string name = GetParam();
  std::vector<CmdTickInput> input;
  std::string bad;
  ASSERT_TRUE(CmdScriptParse(FileReadAll(kDataDir + "input.txt"), &input, &bad)) << "bad token " << bad;
  // Keeps a nearly empty input file from passing as a full run.
  ASSERT_GT(input.size(), 300u);

  CommandList list{};
  static CompileContext ctx;
  CompileContextInit(&ctx, nullptr, nullptr);
  const std::string cmd = std::string(TAROX_SOURCE_DIR) + "/content/chars/" + name + "/" + name + ".cmd";
  ASSERT_EQ(CmdFileLoad(cmd.c_str(), &list, &ctx), 1) << ctx.errorText;
  const std::vector<Tick> got = RunTrace(list, input);
  // Copied out before the list is freed, because the coverage check at the end needs them.
  std::set<std::string> labels;
  for (int32_t i = 0; i < list.count; ++i) labels.insert(list.labels[i]);
  CmdListFree(&list);

  const std::string tracePath = kDataDir + name + ".trace";
  // Any value of the variable, even an empty one, switches to recording. The test then returns
  // without comparing anything.
  if (std::getenv("TAROX_CMD_TRACE_RECORD")) {
    ASSERT_TRUE(FileWriteAll(tracePath, TraceText(name, got)));
    std::printf("recorded %s (%zu ticks)\n", tracePath.c_str(), got.size());
    return;
  }
  std::map<int, Tick> want;
  ASSERT_TRUE(TraceParse(FileReadAll(tracePath), &want)) << tracePath;
  ASSERT_EQ(want.size(), got.size()) << tracePath << " holds another number of ticks";
  for (int i = 0; i < static_cast<int>(got.size()); ++i) {
    // A tick number absent from the file reads as an empty set here.
    const Tick& w = want[i];
    const Tick& g = got[i];
    if (w == g) continue;
    // FAIL leaves the test, so only the first difference is reported, missing commands before
    // unexpected ones.
    for (const std::string& label : w) {
      if (!g.count(label)) FAIL() << name << ": tick " << i << ": command \"" << label << "\" is not active";
    }
    for (const std::string& label : g) {
      if (!w.count(label)) FAIL() << name << ": tick " << i << ": command \"" << label << "\" is active";
    }
  }
  // The stream exercises every command of the list.
  std::set<std::string> seen;
  for (const Tick& t : got) seen.insert(t.begin(), t.end());
  // A command that never fires would match its trace without being tested, so every label must
  // turn up at least once.
  EXPECT_EQ(seen, labels);
}

INSTANTIATE_TEST_SUITE_P(DemoCharacters, CmdTrace, ::testing::Values("brakka", "liora"));

}  // namespace
