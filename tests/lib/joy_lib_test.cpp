// The pad layer over fake pads: installation, the masks and the order of the
// changes a poll reports, the limits of four pads and 27 buttons, and the
// real joystick driver on a machine without a pad.
#include <allegro.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>
#include <vector>

#include "lib/joy-lib.h"
#include "support/gfx-fixture.h"
#include "support/input-fake.h"

namespace {

using Change = std::pair<int, int>;
std::vector<Change> gChanges;
void RecordChange(int32_t code, int32_t pressed) { gChanges.emplace_back(code, pressed); }

std::vector<int> DrainRing() {
  std::vector<int> codes;
  while (JoyHasEvent()) codes.push_back(JoyRead());
  return codes;
}

class JoyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gChanges.clear();
    fake.Pads(2, 6);
  }
  JoyFake fake;
};

TEST_F(JoyTest, InstallResults) {
  struct Row {
    int padType, installResult, count, buttons;
    int result, installed, installs;
  };
  const Row rows[] = {
      {0, 0, 2, 6, 0, 0, 0},   // pad type 0: no driver at all
      {1, -1, 2, 6, 0, 0, 1},  // the driver fails
      {1, 0, 0, 6, 0, 0, 1},   // the driver finds no pad
      {1, 0, 2, 0, 0, 0, 1},   // pad 0 has no buttons
      {1, 0, 2, 6, 6, 1, 1},
      {22, 0, 1, 12, 12, 1, 1},  // any other type is Allegro's driver
  };
  for (const Row& row : rows) {
    JoyRemove();
    fake.installs = fake.removes = 0;
    fake.installResult = row.installResult;
    fake.Pads(row.count, row.buttons);
    EXPECT_EQ(JoyInstall(row.padType, 7), row.result) << row.padType << " " << row.count << " " << row.buttons;
    EXPECT_EQ(JoyIsInstalled(), row.installed);
    EXPECT_EQ(fake.installs, row.installs);
    EXPECT_EQ(JoyPadType(), row.padType ? 1 : 0);
    if (row.installs) {
      EXPECT_EQ(fake.lastType, JOY_TYPE_AUTODETECT);
    }
    // A driver that came up without a usable pad is not left behind.
    EXPECT_EQ(fake.removes, row.installResult == 0 && row.installs && !row.installed ? 1 : 0);
    if (row.installed) {
      EXPECT_EQ(JoyPlayerFlag(), 7);
      EXPECT_EQ(JoyPadCount(), row.count);
    } else {
      EXPECT_EQ(JoyPoll(), 0);
    }
  }
  EXPECT_EQ(JoyInstall(1, 3), 0);  // already installed
  EXPECT_EQ(JoyPlayerFlag(), 7);
  JoyRemove();
  EXPECT_EQ(fake.removes, 1);
  EXPECT_EQ(JoyIsInstalled(), 0);
  EXPECT_EQ(JoyPadType(), 0);
  EXPECT_EQ(JoyPadCount(), 0);
  JoyRemove();
  EXPECT_EQ(fake.removes, 1);
  EXPECT_EQ(JoyPrepare(22, nullptr), 1);
}

// Changes come pad by pad, lowest bit first, into the ring and the key-state
// table, with or without a change callback.
TEST_F(JoyTest, PollReportsChangesLowestBitFirst) {
  ASSERT_EQ(JoyInstall(1, 0), 6);
  fake.Button(0, 0, true);
  fake.Stick(0, 1, 1, true);   // up
  fake.Stick(0, 0, 2, true);   // right
  fake.Button(1, 5, true);
  fake.Stick(1, 1, 2, true);   // down
  fake.Stick(1, 0, 1, true);   // left
  EXPECT_EQ(JoyPoll(), 1);
  EXPECT_EQ(DrainRing(), (std::vector<int>{1, 4, 5, 32 + 2, 32 + 3, 32 + 10}));
  for (int code : {1, 4, 5, 34, 35, 42}) EXPECT_EQ(JoyKeyDown(code), 1) << code;
  EXPECT_EQ(JoyKeyDown(2), 0);

  EXPECT_EQ(JoyPoll(), 0);  // nothing changed
  EXPECT_FALSE(JoyHasEvent());

  ASSERT_EQ(JoySetCallback(RecordChange), 1);
  EXPECT_EQ(JoySetCallback(RecordChange), 0);
  fake.Button(0, 0, false);
  fake.Button(0, 3, true);
  EXPECT_EQ(JoyPoll(), 1);
  EXPECT_EQ(DrainRing(), (std::vector<int>{5 + kJoyRelease, 8}));
  EXPECT_EQ(gChanges, (std::vector<Change>{{5, 0}, {8, 1}}));
  EXPECT_EQ(JoyKeyDown(5), 0);
  JoyClearCallback();
  EXPECT_EQ(JoySetCallback(RecordChange), 1);
}

// Allegro reports up to eight pads of 32 buttons: only four pads and the 27
// buttons whose bits fit the mask are read, so pad codes stay below 128.
TEST_F(JoyTest, FourPadsAndTwentySevenButtonsAreRead) {
  fake.Pads(8, 32);
  ASSERT_EQ(JoyInstall(1, 0), 32);
  EXPECT_EQ(JoyPadCount(), 4);
  for (int pad = 0; pad < 8; ++pad) {
    for (int button = 0; button < 32; ++button) fake.Button(pad, button, true);
  }
  EXPECT_EQ(JoyPoll(), 1);
  std::vector<int> codes = DrainRing();
  ASSERT_EQ(codes.size(), 4u * 27u);
  EXPECT_EQ(codes.front(), 5);
  EXPECT_EQ(codes.back(), 127);  // pad 3, button 26, bit 31
  for (int code = 0; code < kJoyStateSize; ++code) {
    EXPECT_EQ(JoyKeyDown(code), code % 32 >= 5 && code < 128 ? 1 : 0) << code;
  }
}

TEST_F(JoyTest, ReadPollsUntilAnEventWaits) {
  EXPECT_EQ(JoyRead(), 0);  // not installed
  EXPECT_EQ(JoyHasEvent(), 0);
  ASSERT_EQ(JoyInstall(1, 0), 6);
  fake.Stick(1, 1, 1, true);
  const int polls = fake.polls;
  EXPECT_EQ(JoyRead(), 33);
  EXPECT_EQ(fake.polls, polls + 1);
  fake.Stick(1, 1, 1, false);
  EXPECT_EQ(JoyPoll(), 1);
  JoyFlush();
  EXPECT_FALSE(JoyHasEvent());
  EXPECT_EQ(JoyKeyDown(33), 0);
}

// The pad ring keeps the newest 255 codes.
TEST_F(JoyTest, FullRingDropsTheOldest) {
  ASSERT_EQ(JoyInstall(1, 0), 6);
  for (int i = 0; i < 300; ++i) {
    fake.Button(0, 1, i % 2 == 0);
    JoyPoll();
  }
  std::vector<int> codes = DrainRing();
  ASSERT_EQ(codes.size(), 255u);
  EXPECT_EQ(codes.front(), 6 + kJoyRelease);  // code 46 of 300: a release
  EXPECT_EQ(codes.back(), 6 + kJoyRelease);
}

TEST_F(JoyTest, RemoveClearsEverything) {
  ASSERT_EQ(JoyInstall(1, 0), 6);
  ASSERT_EQ(JoySetCallback(RecordChange), 1);
  fake.Button(0, 2, true);
  JoyPoll();
  JoyRemove();
  EXPECT_EQ(JoyKeyDown(7), 0);
  EXPECT_EQ(JoyHasEvent(), 0);
  EXPECT_EQ(JoySetCallback(RecordChange), 1);
  // The masks start from zero again: the held button is reported anew.
  ASSERT_EQ(JoyInstall(1, 0), 6);
  EXPECT_EQ(JoyPoll(), 1);
  EXPECT_EQ(DrainRing(), std::vector<int>{7});
}

// Allegro's own driver on a machine without a pad: no pad, no layer.
TEST(JoyDriver, WithoutAPadInstallGivesZero) {
  if (access("/dev/input/js0", F_OK) == 0) GTEST_SKIP() << "this machine has a pad";
  TestAllegroInit();
  JoyBackendSet(nullptr);
  EXPECT_EQ(JoyInstall(1, 0), 0);
  EXPECT_EQ(JoyIsInstalled(), 0);
  EXPECT_EQ(JoyPoll(), 0);
  EXPECT_EQ(JoyHasEvent(), 0);
  EXPECT_EQ(JoyRead(), 0);
  EXPECT_EQ(JoyInstall(1, 0), 0);  // and again: nothing was left installed
}

}  // namespace
