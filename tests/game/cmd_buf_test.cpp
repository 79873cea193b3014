// The command buffer and the menus' key look-ups, and how the input history
// records one event per tick.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/cmd-buf.h"
#include "game/cmd-file.h"
#include "game/config.h"
#include "lib/input-lb.h"
#include "support/cmd-script.h"
#include "support/input-fake.h"

namespace {

std::vector<int32_t> Drain(CommandBuffer* b) {
  std::vector<int32_t> out;
  while (int32_t e = CmdBufPop(b)) out.push_back(e);
  return out;
}

TEST(CmdBuf, RingKeepsTheNewest29AndPopsZeroWhenEmpty) {
  CommandBuffer b{};
  EXPECT_EQ(CmdBufPop(&b), 0);
  for (int32_t i = 0; i < 30; ++i) CmdBufPush(&b, 1 + i % 11);
  const std::vector<int32_t> events = Drain(&b);
  ASSERT_EQ(events.size(), 29u);
  EXPECT_EQ(events.front(), 1 + 1 % 11);  // the first push was dropped
  EXPECT_EQ(events.back(), 1 + 29 % 11);
  EXPECT_EQ(CmdBufPop(&b), 0);
}

TEST(CmdBuf, PushSetsHeldAndIgnoresWhatIsNoButton) {
  CommandBuffer b{};
  CmdBufPush(&b, kCmdBtnA);
  EXPECT_EQ(b.held[kCmdBtnA], 1);
  CmdBufPush(&b, kCmdBtnA | kCmdEvRelease);
  EXPECT_EQ(b.held[kCmdBtnA], 0);
  // No button, and the button numbers the held table has no slot for.
  for (int32_t event : {0, kCmdEvRelease, 13, 14, 15 | kCmdEvRelease}) CmdBufPush(&b, event);
  b.disabled = 1;
  CmdBufPush(&b, kCmdBtnB);
  EXPECT_EQ(b.held[kCmdBtnB], 0);
  EXPECT_EQ(Drain(&b), (std::vector<int32_t>{kCmdBtnA, kCmdBtnA | kCmdEvRelease}));
}

TEST(CmdBuf, FacingLeftSwapsForwardAndBackOnTheWayIn) {
  CommandBuffer b{};
  b.flipped = 1;
  CmdBufPushFacing(&b, kCmdBtnForward);                  // the right key while facing left
  CmdBufPushFacing(&b, kCmdBtnBack | kCmdEvRelease | kCmdEvResync);
  CmdBufPushFacing(&b, kCmdBtnUp);
  EXPECT_EQ(Drain(&b), (std::vector<int32_t>{kCmdBtnBack, kCmdBtnForward | kCmdEvRelease | kCmdEvResync, kCmdBtnUp}));
  EXPECT_EQ(b.held[kCmdBtnBack], 1);
  EXPECT_EQ(b.held[kCmdBtnForward], 0);
}

TEST(CmdBuf, TurningKeepsTheHeldPhysicalDirectionHeld) {
  struct Row {
    int32_t flipped, forward, back, disabled;
    std::vector<int32_t> pushed;
  } rows[] = {
      {0, 0, 1, 0, {0x34, 0x22}},  // holding back: it is forward now
      {0, 1, 0, 0, {0x32, 0x24}},
      {1, 1, 0, 0, {0x32, 0x24}},
      {1, 0, 1, 0, {0x34, 0x22}},
      {0, 1, 1, 0, {}},  // both held: only the flag changes
      {0, 0, 0, 0, {}},
      {0, 0, 1, 1, {}},  // disabled
  };
  for (const Row& r : rows) {
    CommandBuffer b{};
    b.flipped = r.flipped;
    b.held[kCmdBtnForward] = r.forward;
    b.held[kCmdBtnBack] = r.back;
    b.disabled = r.disabled;
    CmdBufSetFlip(&b, !r.flipped);
    EXPECT_EQ(b.flipped, !r.flipped);
    b.disabled = 0;
    EXPECT_EQ(Drain(&b), r.pushed) << "flipped " << r.flipped << " fwd " << r.forward << " back " << r.back;
    if (!r.pushed.empty()) {
      EXPECT_EQ(b.held[kCmdBtnForward], r.back);
      EXPECT_EQ(b.held[kCmdBtnBack], r.forward);
    }
    CmdBufSetFlip(&b, !r.flipped);  // no change: nothing pushed
    EXPECT_EQ(CmdBufPop(&b), 0);
  }
}

KeyConfig Keys(std::initializer_list<int32_t> slots) {
  KeyConfig k{};
  int32_t i = 1;
  for (int32_t v : slots) k.key[i++] = v;
  for (; i < kKeySlots; ++i) k.key[i] = kKeyNone;
  return k;
}

// Up, right, down, left, then A B C X Y Z, Start; slot 12 no key.
const KeyConfig kPlayer1 = Keys({200, 205, 208, 203, 30, 31, 32, 44, 45, 46, 28});
const KeyConfig kPlayer2 = Keys({17, 32 + 0x80, 31, 30, 36, 37, 38, 50, 51, 52, 57});

TEST(CmdBuf, InputCodesBecomeFacingRelativeButtons) {
  CommandBuffer b{};
  CmdBufPushInput(&kPlayer1, &b, 205);                   // right
  CmdBufPushInput(&kPlayer1, &b, 44 | kInputRelease);     // X released
  CmdBufPushInput(&kPlayer1, &b, 0);
  CmdBufPushInput(&kPlayer1, &b, 57);                     // not in the config
  CmdBufPushInput(&kPlayer1, &b, kInputNone);             // the code of a slot without a key
  b.flipped = 1;
  CmdBufPushInput(&kPlayer1, &b, 205);
  CmdBufPushInput(&kPlayer1, &b, 203 | kInputRelease);
  EXPECT_EQ(Drain(&b), (std::vector<int32_t>{kCmdBtnForward, 8 | kCmdEvRelease, kCmdBtnBack,
                                             kCmdBtnForward | kCmdEvRelease}));
  CmdBufPushInput(nullptr, &b, 205);
  EXPECT_EQ(CmdBufPop(&b), 0);
}

TEST(CmdBuf, MenusFindWhichSidePressedWhat) {
  const KeyConfig both[2] = {kPlayer1, kPlayer2};
  struct Row {
    int32_t code;
    uint64_t want;
  } rows[] = {
      {200, 1},                                   // player 1 up
      {28, 1u << 10},                             // player 1 start
      {17, uint64_t{1} << 32 | 1},                // player 2 up
      {32 + 0x80, uint64_t{1} << 32 | 2},         // player 2 forward, an extended code
      {32, 1u << 6},                              // C of player 1 comes first
      {57, uint64_t{1} << 32 | 1u << 10},
      {205 | kInputRelease, 0},                   // releases name no key
      {99, 0},
      {kInputNone, 0},                            // not every free slot
  };
  for (const Row& r : rows) EXPECT_EQ(CmdBufFindKey(r.code, both, 2), r.want) << r.code;
  EXPECT_EQ(CmdBufFindKey(31, both, 1), 1u << 5);
  EXPECT_EQ(CmdBufFindKey(31, both, 0), 0u);

  EXPECT_EQ(CmdBufKeyIsButton(30, &kPlayer1), 1);
  EXPECT_EQ(CmdBufKeyIsButton(28, &kPlayer1), 1);
  EXPECT_EQ(CmdBufKeyIsButton(205, &kPlayer1), 0);  // a direction
  EXPECT_EQ(CmdBufKeyIsButton(kInputNone, &kPlayer1), 0);
}

// The held flags refilled from the input engine's held-state table.
class CmdBufKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    InputLayersReset();
    ASSERT_EQ(InputInit(), 1);
  }
  void TearDown() override { InputLayersReset(); }
};

TEST_F(CmdBufKeys, UpdateFromKeysPushesResyncedDifferences) {
  InputKeyChanged(205, 1);  // right held
  InputKeyChanged(30, 1);   // A held
  CommandBuffer b{};
  b.held[kCmdBtnDown] = 1;  // down is no longer held
  b.held[kCmdBtnA] = 1;     // A still is
  CmdBufUpdateFromKeys(&b, &kPlayer1);
  EXPECT_EQ(Drain(&b), (std::vector<int32_t>{kCmdBtnForward | kCmdEvResync, kCmdBtnDown | kCmdEvResync | kCmdEvRelease}));

  // Facing left the right key is back.
  CommandBuffer left{};
  left.flipped = 1;
  CmdBufUpdateFromKeys(&left, &kPlayer1);
  EXPECT_EQ(Drain(&left), (std::vector<int32_t>{kCmdBtnBack | kCmdEvResync, kCmdBtnA | kCmdEvResync}));
  CmdBufUpdateFromKeys(&left, &kPlayer1);
  EXPECT_EQ(CmdBufPop(&left), 0);
  InputKeyChanged(205, 0);
  InputKeyChanged(30, 0);
}

// ---- History recording ----

struct Entry {
  int32_t word, tick, hold;
  bool operator==(const Entry&) const = default;
};

std::string Show(const std::vector<Entry>& entries) {
  std::string s;
  for (const Entry& e : entries) {
    char line[64];
    std::snprintf(line, sizeof line, "(%#x, %d, %d) ", e.word, e.tick, e.hold);
    s += line;
  }
  return s;
}

std::vector<Entry> Recorded(const std::string& script, int32_t* recordedTicks = nullptr) {
  std::vector<CmdTickInput> ticks;
  EXPECT_TRUE(CmdScriptParse(script, &ticks)) << script;
  CmdRig rig;
  int32_t recorded = 0;
  for (const CmdTickInput& t : ticks) {
    rig.Feed(t);
    const int32_t event = CmdBufPop(&rig.buffer);
    recorded += InputHistoryPush(&rig.buffer, &rig.history, event, rig.tick++);
  }
  if (recordedTicks) *recordedTicks = recorded;
  std::vector<Entry> out;
  const InputHistory& h = rig.history;
  for (int32_t i = h.oldest; i != h.write; i = (i + 1) % kInputHistorySize) {
    out.push_back({h.entries[i], h.ticks[i], h.holds[i]});
  }
  return out;
}

constexpr int32_t U = kCmdUp, F = kCmdForward, D = kCmdDown, B = kCmdBack, R = kCmdRelease;
constexpr int32_t A = kCmdButtonA, Bb = kCmdButtonB, X = kCmdButtonX, Sync = kCmdEntryResync;

TEST(InputHistory, RecordsEventStreams) {
  struct Row {
    const char* script;
    std::vector<Entry> want;
  } rows[] = {
      {"+D", {{D, 0, 0}}},
      {"+D -D", {{D, 0, 0}, {D | R, 1, 1}}},
      // A new direction set ends the old one with a release of the whole set.
      {"+D +F -D", {{D, 0, 0}, {D | R, 1, 0}, {D | F, 1, 0}, {D | F | R, 2, 2}, {F, 2, 0}}},
      {"+D . . +F w5 -D -F",
       {{D, 0, 0}, {D | R, 3, 0}, {D | F, 3, 0}, {D | F | R, 9, 9}, {F, 9, 0}, {F | R, 10, 7}}},
      // Presses of one flush form one entry at the tick of the flush.
      {"+a +b .", {{A | Bb, 2, 0}}},
      {"+a", {}},
      {"+a . +b .", {{A, 1, 0}, {Bb, 3, 0}}},
      // A release is recorded at once, the press waits for an empty tick.
      {"+a -a .", {{A | R, 1, 1}, {A, 2, 0}}},
      {"+a w39 -a", {{A, 1, 0}, {A | R, 40, 40}}},
      // Presses wait past direction entries.
      {"+x +D .", {{D, 1, 0}, {X, 2, 0}}},
      // Releasing every direction flushes the waiting presses.
      {"+D +x -D", {{D, 0, 0}, {D | R, 2, 2}, {X, 2, 0}}},
      // The extra slot has no input bit: nothing recorded, nothing flushed.
      {"+a +e .", {{A, 2, 0}}},
      {"+e -e .", {}},
      // Resynchronised presses keep their mark.
      {"*+a .", {{A | Sync, 1, 0}}},
      {"*+F", {{F | Sync, 0, 0}}},
      {"+F *-F", {{F, 0, 0}, {F | R, 1, 1}}},
      // Back rocked to forward within one poll: the charge's release keeps
      // the time back was held, and the late release of back follows.
      {"+B w40 +F|-B .", {{B, 0, 0}, {B | R, 41, 41}, {F, 41, 0}, {B | R, 42, 42}}},
      // Forward pressed while back stays held: back was not let go.
      {"+B w3 +F", {{B, 0, 0}, {B | R, 4, 0}, {B | F, 4, 0}}},
      // Turning while holding back: the back key is forward now.
      {"+B T .", {{B, 0, 0}, {B | R, 1, 1}, {F | Sync, 1, 0}, {F | Sync, 2, 0}}},
      {"+U -U", {{U, 0, 0}, {U | R, 1, 1}}},
  };
  for (const Row& r : rows) {
    const std::vector<Entry> got = Recorded(r.script);
    EXPECT_EQ(got, r.want) << r.script << "\n got  " << Show(got) << "\n want " << Show(r.want);
  }
}

TEST(InputHistory, EachCallRecordsAtMostTheEntriesItReports) {
  CommandBuffer b{};
  InputHistory h{};
  EXPECT_EQ(InputHistoryPush(&b, &h, 0, 0), 0);
  CmdBufPush(&b, kCmdBtnA);
  EXPECT_EQ(InputHistoryPush(&b, &h, kCmdBtnA, 1), 0);
  EXPECT_EQ(InputHistoryPush(&b, &h, 0, 2), 1);
  EXPECT_EQ(InputHistoryPush(&b, &h, 13, 3), 0);  // no such button
  EXPECT_EQ(h.write, 1);
}

TEST(InputHistory, FullRingDropsTheOldest) {
  std::string script;
  for (int i = 0; i < 70; ++i) script += "+a . -a ";  // 140 entries
  const std::vector<Entry> got = Recorded(script);
  ASSERT_EQ(got.size(), 127u);
  EXPECT_EQ(got.front(), (Entry{A | R, 20, 2}));  // the 14th entry: the 7th release
  EXPECT_EQ(got.back(), (Entry{A | R, 209, 2}));
}

TEST(InputHistory, HeldBitsFollowTheBuffer) {
  CommandBuffer b{};
  for (int32_t button : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) CmdBufPush(&b, button);
  InputHistory h{};
  InputHistorySetHeld(&h, &b);
  EXPECT_EQ(h.heldBits, 0xF7F0);
  CmdBufClearHeld(&b);
  InputHistorySetHeld(&h, &b);
  EXPECT_EQ(h.heldBits, 0);
}

}  // namespace
