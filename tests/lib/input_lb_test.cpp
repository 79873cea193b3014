// The input engine over the keyboard and pad layers with fake Allegro
// devices: rings, code conversions, the held-state table and its merging of
// both devices, remapping, restarts and the internal consistency failures.
#include <allegro.h>
#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <vector>

#include "lib/input-lb.h"
#include "lib/joy-lib.h"
#include "lib/kbll-lib.h"
#include "support/input-fake.h"

namespace {

constexpr const char* kAssert = "Assert failure in input-lb\\.cpp line [0-9]+";

std::vector<int> DrainEvents() {
  std::vector<int> codes;
  while (InputHasEvent()) codes.push_back(InputRead());
  return codes;
}

std::array<int32_t, kInputRemapSize> Identity() {
  std::array<int32_t, kInputRemapSize> table{};
  std::iota(table.begin(), table.end(), 0);
  return table;
}

TEST(InputRing, KeepsTheNewestSizeMinusOneCodes) {
  InputRing ring{};
  ASSERT_EQ(InputRingInit(&ring, 256), 1);
  EXPECT_EQ(ring.size, 256);
  EXPECT_EQ(InputRingPop(&ring), 0);  // empty
  for (int code = 1; code <= 255; ++code) InputRingPush(&ring, code);
  InputRingPush(&ring, 256);  // full: the oldest goes
  for (int code = 2; code <= 256; ++code) ASSERT_EQ(InputRingPop(&ring), code);
  EXPECT_EQ(InputRingPop(&ring), 0);
  InputRingPush(&ring, 9);
  InputRingClear(&ring);
  EXPECT_EQ(ring.readIndex, 0);
  EXPECT_EQ(ring.writeIndex, 0);
  EXPECT_EQ(InputRingPop(&ring), 0);
  InputRingFree(&ring);
  EXPECT_EQ(ring.items, nullptr);
  EXPECT_EQ(ring.size, 0);
}

TEST(InputRing, SmallAndRefusedRings) {
  InputRing ring{};
  ASSERT_EQ(InputRingInit(&ring, 2), 1);
  InputRingPush(&ring, 5);
  InputRingPush(&ring, 6);
  EXPECT_EQ(InputRingPop(&ring), 6);
  EXPECT_EQ(InputRingPop(&ring), 0);
  InputRingFree(&ring);
  ring = {reinterpret_cast<int32_t*>(&ring), 3, 4, 5};
  EXPECT_EQ(InputRingInit(&ring, 0), 0);
  EXPECT_EQ(ring.items, nullptr);
  EXPECT_EQ(ring.size, 0);
  EXPECT_EQ(ring.readIndex, 0);
  InputRingFree(&ring);  // a ring that does not exist frees harmlessly
}

TEST(InputRingDeathTest, RingWithoutItemsIsAnInternalFailure) {
  InputRing ring{};
  EXPECT_EXIT(InputRingPush(&ring, 1), ::testing::ExitedWithCode(1), kAssert);
  EXPECT_EXIT(InputRingPop(&ring), ::testing::ExitedWithCode(1), kAssert);
  EXPECT_EXIT(InputRingClear(&ring), ::testing::ExitedWithCode(1), kAssert);
}

TEST(InputCodes, Conversions) {
  struct Row {
    int32_t (*convert)(int32_t);
    int32_t in, out;
  };
  const Row rows[] = {
      {InputKeyToCode, 256, kInputNone},
      {InputKeyToCode, 0, kInputNone},
      {InputKeyToCode, 30, 30},
      {InputKeyToCode, 0x100 + 30, 30 + 0x1000},
      {InputKeyToCode, 255, 255},
      {InputKeyToCode, 222, 222},
      {InputJoyToCode, 128, kInputNone},
      {InputJoyToCode, 0x100 + 128, kInputNone},
      {InputJoyToCode, 0, 0},
      {InputJoyToCode, 5, 261},
      {InputJoyToCode, 0x100 + 5, 261 + 0x1000},
      {InputJoyToCode, 127, 383},
  };
  for (const Row& row : rows) EXPECT_EQ(row.convert(row.in), row.out) << row.in;
}

TEST(InputCodesDeathTest, OutOfRangeCodesAreInternalFailures) {
  EXPECT_EXIT(InputKeyToCode(0x200), ::testing::ExitedWithCode(1), kAssert);
  EXPECT_EXIT(InputKeyToCode(-1), ::testing::ExitedWithCode(1), kAssert);
  EXPECT_EXIT(InputJoyToCode(129), ::testing::ExitedWithCode(1), kAssert);
  EXPECT_EXIT(InputJoyToCode(0x100 + 129), ::testing::ExitedWithCode(1), kAssert);
}

class InputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(KbInstall(), 1);
    KbPressesOnlySet(0);
    KbSetRepeat(0, 0);
    pads.Pads(1, 8);
    ASSERT_EQ(JoyInstall(1, 0), 8);
    ASSERT_EQ(InputInit(), 1);
  }
  // The pad button whose pad code is 5 + n.
  void Button(int n, bool down) {
    pads.Button(0, n, down);
    JoyPoll();
  }
  KbFake keys;
  JoyFake pads;
};

TEST_F(InputTest, KeysAndPadsQueueInputCodes) {
  keys.Press(KEY_A);
  Button(0, true);
  keys.Release(KEY_A);
  Button(0, false);
  EXPECT_EQ(DrainEvents(), (std::vector<int>{30, 261, 30 + 0x1000, 261 + 0x1000}));
  // Pause is the keyboard layer's own.
  keys.Press(KEY_PAUSE);
  EXPECT_TRUE(DrainEvents().empty());
  EXPECT_EQ(InputHeldGet(222), 0);
}

// A key and a pad button on one input code: one press when the first device
// takes it, one release when the last lets go, in either order.
TEST_F(InputTest, HeldStateMergesKeyboardAndPad) {
  auto table = Identity();
  table[256 + 5] = 30;  // button 0 is the A key
  ASSERT_EQ(InputSetRemap(table), 1);
  ASSERT_EQ(InputRestart(), 1);
  for (const bool keyFirst : {true, false}) {
    keys.Press(KEY_A);
    Button(0, true);
    EXPECT_EQ(InputHeldGet(30), kInputHeldKeyboard | kInputHeldPad);
    if (keyFirst) {
      keys.Release(KEY_A);
      EXPECT_EQ(InputHeldGet(30), kInputHeldPad);
      Button(0, false);
    } else {
      Button(0, false);
      EXPECT_EQ(InputHeldGet(30), kInputHeldKeyboard);
      keys.Release(KEY_A);
    }
    EXPECT_EQ(InputHeldGet(30), 0);
    EXPECT_EQ(DrainEvents(), (std::vector<int>{30, 30 + 0x1000})) << keyFirst;
  }
}

// Two keys on one input code share the keyboard bit: the first release
// frees the code while the other key is still down.
TEST_F(InputTest, TwoKeysOnOneCodeShareTheKeyboardBit) {
  auto table = Identity();
  table[200] = 17;  // Up arrow is W
  ASSERT_EQ(InputSetRemap(table), 1);
  keys.Press(KEY_W);
  keys.Press(KEY_UP);
  keys.Release(KEY_UP);
  EXPECT_EQ(InputHeldGet(17), 0);
  keys.Release(KEY_W);
  EXPECT_EQ(DrainEvents(), (std::vector<int>{17, 17 + 0x1000}));
}

// A new table takes effect for events at once; the held-state table follows
// at the restart, where a key that was already down is held under its new
// code.
TEST_F(InputTest, RemapAndRestart) {
  keys.Press(KEY_S);  // 31, held as itself
  EXPECT_EQ(InputHeldGet(31), kInputHeldKeyboard);
  auto table = Identity();
  table[31] = 208;  // S is Down
  table[256 + 6] = 203;  // button 1 is Left
  ASSERT_EQ(InputSetRemap(table), 1);
  EXPECT_EQ(InputHeldGet(31), kInputHeldKeyboard);
  EXPECT_EQ(InputHeldGet(208), 0);
  ASSERT_EQ(InputRestart(), 1);
  EXPECT_EQ(InputHeldGet(31), 0);
  EXPECT_EQ(InputHeldGet(208), kInputHeldKeyboard);
  EXPECT_TRUE(DrainEvents().empty());  // the restart queued nothing
  Button(1, true);
  keys.Release(KEY_S);
  Button(1, false);
  EXPECT_EQ(DrainEvents(), (std::vector<int>{203, 208 + 0x1000, 203 + 0x1000}));
  // A second table replaces the first.
  ASSERT_EQ(InputSetRemap(Identity()), 1);
  keys.Press(KEY_S);
  EXPECT_EQ(DrainEvents(), std::vector<int>{31});
}

TEST_F(InputTest, RefreshRebuildsFromBothLayersAndSkipsPause) {
  keys.Press(KEY_D);
  keys.Press(KEY_PAUSE);
  Button(2, true);
  InputClear();
  InputRefreshStates();
  EXPECT_EQ(InputHeldGet(32), kInputHeldKeyboard);
  EXPECT_EQ(InputHeldGet(256 + 7), kInputHeldPad);
  EXPECT_EQ(InputHeldGet(222), 0);
  EXPECT_EQ(KbKeyDown(222), 1);
  EXPECT_FALSE(InputHasEvent());
  int held = 0;
  for (int code = 0; code < kInputHeldSize; ++code) held += InputHeldGet(code) != 0;
  EXPECT_EQ(held, 2);
  EXPECT_EQ(InputHeldGet(-1), 0);
  EXPECT_EQ(InputHeldGet(kInputHeldSize), 0);
}

TEST_F(InputTest, ReadPollsThePadsWhileWaiting) {
  pads.Button(0, 4, true);  // not polled yet
  EXPECT_FALSE(InputHasEvent());
  EXPECT_EQ(InputRead(), 256 + 9);
  pads.Button(0, 4, false);
  EXPECT_EQ(InputRead(), 256 + 9 + 0x1000);
}

// With neither layer installed nothing is queued and reads give 0 at once.
TEST_F(InputTest, NothingQueuedWithoutALayer) {
  KbRemove();
  JoyRemove();
  InputKeyChanged(30, 1);
  EXPECT_EQ(InputHeldGet(30), kInputHeldKeyboard);
  EXPECT_EQ(InputHasEvent(), 0);
  EXPECT_EQ(InputRead(), 0);
  ASSERT_EQ(KbInstall(), 1);
  EXPECT_EQ(InputHasEvent(), 0);
}

TEST_F(InputTest, StartNeedsBothCallbackSlots) {
  EXPECT_EQ(InputInit(), 0);  // already taken by the first start
  InputShutdown();
  ASSERT_EQ(JoySetCallback([](int32_t, int32_t) {}), 1);
  EXPECT_EQ(InputInit(), 0);
  EXPECT_EQ(InputRestart(), 1);
  keys.Press(KEY_G);
  EXPECT_EQ(DrainEvents(), std::vector<int>{34});
}

// After shutdown a change that was already on its way does nothing.
TEST_F(InputTest, ShutdownLeavesLateChangesHarmless) {
  keys.Press(KEY_H);
  InputShutdown();
  EXPECT_EQ(keys.lowLevel, KbLowLevelCallback);
  InputKeyChanged(35, 0);
  InputPadChanged(5, 1);
  EXPECT_EQ(InputHeldGet(35), kInputHeldKeyboard);
  EXPECT_EQ(InputHasEvent(), 0);
  EXPECT_EQ(KbSetCallback([](int32_t, int32_t) {}), 1);  // both slots given back
  EXPECT_EQ(JoySetCallback([](int32_t, int32_t) {}), 1);
  KbClearCallback();
  JoyClearCallback();
  // Starting again makes a new ring and forgets the old table.
  auto table = Identity();
  table[35] = 36;
  ASSERT_EQ(InputSetRemap(table), 1);
  InputShutdown();
  ASSERT_EQ(InputInit(), 1);
  EXPECT_EQ(InputHeldGet(35), kInputHeldKeyboard);
  keys.Release(KEY_H);
  EXPECT_EQ(DrainEvents(), std::vector<int>{35 + 0x1000});
}

using InputDeathTest = InputTest;

TEST_F(InputDeathTest, BrokenChangesAreInternalFailures) {
  EXPECT_EXIT(InputKeyChanged(0, 1), ::testing::ExitedWithCode(1), kAssert);
  EXPECT_EXIT(InputKeyChanged(0x100 + 30, 0), ::testing::ExitedWithCode(1), kAssert);
  EXPECT_EXIT(InputPadChanged(0, 1), ::testing::ExitedWithCode(1), kAssert);
  EXPECT_EXIT(InputPadChanged(0x100 + 5, 1), ::testing::ExitedWithCode(1), kAssert);
  keys.Press(KEY_B);  // down while the bad tables come in
  for (const int32_t bad : {-1, 385, 30 + 0x1000}) {
    auto table = Identity();
    table[30] = bad;
    table[48] = bad;
    ASSERT_EQ(InputSetRemap(table), 1);
    EXPECT_EXIT(keys.Press(KEY_A), ::testing::ExitedWithCode(1), kAssert) << bad;
    EXPECT_EXIT(InputRefreshStates(), ::testing::ExitedWithCode(1), kAssert) << bad;
  }
  ASSERT_EQ(InputSetRemap(Identity()), 1);
}

}  // namespace
