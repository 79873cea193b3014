// The keyboard callback on its own thread against the game thread's reads,
// flushes and shutdown: nothing lost unaccounted, nothing left held, and
// clean under ThreadSanitizer.
#include <allegro.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "lib/input-lb.h"
#include "lib/kbll-lib.h"
#include "support/input-fake.h"
#include "support/poll-until.h"

namespace {

// Keys the producer cycles through; Pause and Print Screen come in now and
// then and are never queued.
const int kKeys[] = {KEY_A,     KEY_S,     KEY_D,     KEY_F,    KEY_UP,    KEY_DOWN,  KEY_LEFT,
                     KEY_RIGHT, KEY_ENTER, KEY_SPACE, KEY_ALT,  KEY_ALTGR, KEY_ESC,   KEY_F12,
                     KEY_0_PAD, KEY_LSHIFT, KEY_CAPSLOCK, KEY_DEL_PAD};
constexpr int kKeyCount = sizeof kKeys / sizeof kKeys[0];

// One round: press a, press b, release a, release b. Returns how many of the
// four calls queue a code.
int Round(int round) {
  const int a = kKeys[round % kKeyCount];
  int b = kKeys[(round * 7 + 3) % kKeyCount];
  if (b == a) b = kKeys[(round + 1) % kKeyCount];
  if (round % 16 == 5) b = KEY_PAUSE;
  if (round % 16 == 13) b = KEY_PRTSCR;
  KbLowLevelCallback(a);
  KbLowLevelCallback(b);
  KbLowLevelCallback(a | 0x80);
  KbLowLevelCallback(b | 0x80);
  return b == KEY_PAUSE || b == KEY_PRTSCR ? 2 : 4;
}

class InputThreadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(KbInstall(), 1);
    KbPressesOnlySet(0);
    KbSetRepeat(0, 0);
    ASSERT_EQ(InputInit(), 1);
  }
  static void ExpectAllUp() {
    for (int code = 0; code < kKbStateSize; ++code) EXPECT_EQ(KbKeyDown(code), 0) << code;
    for (int code = 0; code < kInputHeldSize; ++code) EXPECT_EQ(InputHeldGet(code), 0) << code;
  }
  KbFake keys;
};

TEST_F(InputThreadTest, EveryKeyOfTheInputThreadIsAccountedFor) {
  constexpr int kRounds = 25000;  // 100,000 callback calls
  std::atomic<bool> done{false};
  std::atomic<int64_t> queued{0};
  std::thread producer([&] {
    int64_t n = 0;
    for (int round = 0; round < kRounds; ++round) n += Round(round);
    queued.store(n);
    done.store(true);
  });

  int64_t read = 0;
  int64_t inputEvents = 0;
  int64_t badEvents = 0;
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int pass = 0; !done.load() && std::chrono::steady_clock::now() < limit; ++pass) {
    if (KbHasKey()) {
      const int32_t code = KbRead();
      if ((code & 0xFF) == 0 || code > 0x1FF) ++badEvents;
      ++read;
    }
    if (InputHasEvent()) {
      const int32_t code = InputRead();
      if ((code & ~kInputRelease) == 0 || (code & ~kInputRelease) > 255) ++badEvents;
      ++inputEvents;
    }
    if (pass % 997 == 0) KbFlush();
    if (pass % 1499 == 0) InputClear();
    if (pass % 211 == 0) (void)InputHeldGet(30);
  }
  producer.join();
  while (KbHasKey()) {
    KbRead();
    ++read;
  }
  const KbRingCounts counts = KbRingCountsGet();
  EXPECT_EQ(counts.offered, queued.load());
  EXPECT_EQ(queued.load(), read + counts.flushed + counts.skipped)
      << "read " << read << " flushed " << counts.flushed << " skipped " << counts.skipped;
  EXPECT_GT(read, 0);
  EXPECT_GT(inputEvents, 0);
  EXPECT_EQ(badEvents, 0);
  EXPECT_EQ(KbPauseGet(), (kRounds + 10) / 16 % 2);  // one toggle per Pause round
  ExpectAllUp();
}

// The engine stops while the input thread is still calling: a change that
// read the callback just before it was cleared finds the ring gone and does
// nothing; the engine then starts again from the key states.
TEST_F(InputThreadTest, ShutdownWhileTheInputThreadIsCalling) {
  std::atomic<bool> stop{false};
  std::atomic<int64_t> rounds{0};
  std::thread producer([&] {
    for (int round = 0; !stop.load(); ++round) {
      Round(round);
      rounds.store(round + 1);
    }
  });
  ASSERT_TRUE(PollUntil([&] { return rounds.load() > 500; }, std::chrono::seconds(30)));
  InputShutdown();
  const int64_t at = rounds.load();
  EXPECT_TRUE(PollUntil([&] { return rounds.load() > at + 500; }, std::chrono::seconds(30)));
  EXPECT_EQ(InputHasEvent(), 0);
  stop.store(true);
  producer.join();
  EXPECT_FALSE(InputHasEvent());
  KbFlush();
  ASSERT_EQ(InputInit(), 1);
  ExpectAllUp();
  KbLowLevelCallback(KEY_B);
  EXPECT_EQ(InputRead(), 48);
  EXPECT_EQ(InputHeldGet(48), kInputHeldKeyboard);
  KbLowLevelCallback(KEY_B | 0x80);
  EXPECT_EQ(InputRead(), 48 + kInputRelease);
}

}  // namespace
