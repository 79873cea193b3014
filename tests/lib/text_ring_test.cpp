/*
 * Checks a ring of fixed-length text lines through its append, put, print, clear and visit calls.
 * A test writes text, then compares what Shown collects, oldest line first, and in places reads
 * the line buffers and the oldest and current indexes directly. Tests share no state, since each
 * builds its own ring, and the last one runs two writers against a reader.
 */
#include "lib/text-ring.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// Frees the ring when the test leaves scope, even on a failed check, and converts to the raw
// pointer so it can be passed straight to the ring functions.
struct RingPtr {
  TextRing* ring;
  RingPtr(int32_t lineLength, int32_t lineCount) : ring(TextRingCreate(lineLength, lineCount)) {}
  ~RingPtr() { TextRingFree(ring); }
  TextRing* operator->() const { return ring; }
  operator TextRing*() const { return ring; }
};

// The callback captures nothing, so the vector travels through the void pointer. Lines are copied
// into strings, so a result stays valid after the ring changes.
std::vector<std::string> Shown(TextRing* ring) {
  std::vector<std::string> lines;
  EXPECT_EQ(TextRingVisit(
                ring, [](const char* line, void* out) { static_cast<std::vector<std::string>*>(out)->push_back(line); },
                &lines),
            1);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(TextRing, CreateRefusesRingsThatCannotHoldALine) {
  struct Case {
    int32_t lineLength, lineCount;
    bool made;
  };
  // The length includes the terminator: 1 leaves no room for text, while 2 holds one character.
  for (Case c : {Case{10, 0, false}, Case{10, -3, false}, Case{1, 3, false}, Case{0, 3, false}, Case{-8, 3, false},
                 Case{2, 1, true}, Case{77, 8, true}}) {
    TextRing* ring = TextRingCreate(c.lineLength, c.lineCount);
    EXPECT_EQ(ring != nullptr, c.made) << c.lineLength << " x " << c.lineCount;
    if (ring) {
      EXPECT_EQ(ring->oldest, 0);
      EXPECT_EQ(ring->current, 0);
      EXPECT_EQ(Shown(ring), Lines{});
    }
    TextRingFree(ring);
  }
  TextRingFree(nullptr);
}

TEST(TextRing, LongTextWrapsOntoTheNextLine) {
  RingPtr ring(10, 3);
  // Fourteen characters split as 9 + 5, because a length of 10 stores nine and the terminator.
  TextRingAppend(ring, "%s", "abcdefghijklmn");
  EXPECT_STREQ(ring->lines[0], "abcdefghi");
  EXPECT_STREQ(ring->lines[1], "jklmn");
  EXPECT_EQ(ring->current, 1);
  EXPECT_EQ(ring->oldest, 0);
  EXPECT_EQ(Shown(ring), (Lines{"abcdefghi", "jklmn"}));
}

TEST(TextRing, FullRingDropsTheOldestLines) {
  RingPtr ring(10, 3);
  // Five line ends move current 0, 1, 2, 0, 1, 2. From the third on, each also pushes oldest
  // forward, dropping "msg 1" to "msg 3".
  for (int i = 1; i <= 5; ++i) TextRingAppend(ring, "msg %i\n", i);
  EXPECT_EQ(ring->oldest, 0);  // moved on by three, round a ring of three
  EXPECT_EQ(ring->current, 2);
  EXPECT_STREQ(ring->lines[2], "");
  EXPECT_EQ(Shown(ring), (Lines{"msg 4", "msg 5"}));
  TextRingAppend(ring, "next");  // the empty current line is written next
  EXPECT_EQ(Shown(ring), (Lines{"msg 4", "msg 5", "next"}));
}

TEST(TextRing, AppendContinuesTheCurrentLine) {
  RingPtr ring(20, 3);
  TextRingAppend(ring, "life %i", 100);
  TextRingAppend(ring, ", power %i", 3);
  EXPECT_EQ(Shown(ring), (Lines{"life 100, power 3"}));
  TextRingAppend(ring, "12");  // fills the line: 19 characters
  TextRingAppend(ring, "\n");  // a full line followed by '\n' ends only once
  TextRingAppend(ring, "x");
  EXPECT_EQ(Shown(ring), (Lines{"life 100, power 312", "x"}));
}

TEST(TextRing, ShortestLinesHoldOneCharacterEach) {
  RingPtr ring(2, 4);
  TextRingPut(ring, "abc");
  EXPECT_EQ(Shown(ring), (Lines{"a", "b", "c"}));
  // The fifth character drops only "a". A full line must therefore wait for the next character
  // before moving on, or an empty current line would cost one more.
  TextRingPut(ring, "de");
  EXPECT_EQ(Shown(ring), (Lines{"b", "c", "d", "e"}));
}

TEST(TextRing, OneLineRingKeepsOnlyTheLastLine) {
  RingPtr ring(8, 1);
  TextRingPut(ring, "first\nsecond");
  EXPECT_EQ(Shown(ring), (Lines{"second"}));
  TextRingPut(ring, "\n");
  EXPECT_EQ(Shown(ring), Lines{});
}

TEST(TextRing, PercentSignsAreStoredAsTheyStand) {
  RingPtr ring(40, 3);
  TextRingPrint(ring, "%s", "50% off %d");
  EXPECT_EQ(Shown(ring), (Lines{"50% off %d"}));
  TextRingPrint(ring, "100%%");
  EXPECT_EQ(Shown(ring), (Lines{"100%"}));
  // Put does no formatting and continues the current line, so the text lands unchanged after
  // "100%".
  TextRingPut(ring, " %s%n%%");
  EXPECT_EQ(Shown(ring), (Lines{"100% %s%n%%"}));
}

TEST(TextRing, PrintReplacesWhatWasShown) {
  RingPtr ring(10, 3);
  TextRingAppend(ring, "one\ntwo\nthree");
  TextRingPrint(ring, "v=%i", 7);
  EXPECT_EQ(ring->oldest, 0);
  EXPECT_EQ(ring->current, 0);
  EXPECT_EQ(Shown(ring), (Lines{"v=7"}));
  // The text may be formatted from the ring's own line.
  TextRingPrint(ring, "%s!", ring->lines[0]);
  // The new text must be formatted before the old line is emptied, or only "!" would remain.
  EXPECT_EQ(Shown(ring), (Lines{"v=7!"}));
}

TEST(TextRing, ClearEmptiesTheShownLines) {
  RingPtr ring(10, 3);
  TextRingAppend(ring, "one\ntwo\nthree");
  TextRingClear(ring);
  EXPECT_EQ(ring->oldest, 0);
  EXPECT_EQ(ring->current, 0);
  EXPECT_EQ(Shown(ring), Lines{});
  EXPECT_STREQ(ring->lines[1], "two");  // kept, but not shown
  TextRingAppend(ring, "a");
  EXPECT_EQ(Shown(ring), (Lines{"a"}));
}

TEST(TextRing, OneAppendKeepsAtMost1023Characters) {
  const std::string text(1500, 'x');
  for (int how = 0; how < 3; ++how) {
    RingPtr ring(2000, 2);
    // The line could hold 1999 characters, so the cut at 1023 comes from the limit per call, not
    // from wrapping.
    if (how == 0) TextRingAppend(ring, "%s", text.c_str());
    if (how == 1) TextRingPrint(ring, "%s", text.c_str());
    if (how == 2) TextRingPut(ring, text.c_str());
    EXPECT_EQ(strlen(ring->lines[0]), 1023u) << how;
  }
}

TEST(TextRing, VisitRefusesBrokenIndexes) {
  RingPtr ring(10, 3);
  TextRingAppend(ring, "a\nb");
  // Valid indexes here are 0 to 2, so 3 is the first one past the end.
  ring->oldest = 3;
  int visited = 0;
  EXPECT_EQ(TextRingVisit(ring, [](const char*, void* n) { ++*static_cast<int*>(n); }, &visited), 0);
  EXPECT_EQ(visited, 0);
  ring->oldest = 0;
  ring->current = -1;
  EXPECT_EQ(TextRingVisit(ring, [](const char*, void*) {}, nullptr), 0);
  ring->current = 1;
  EXPECT_EQ(Shown(ring), (Lines{"a", "b"}));
}

// The pre-loading worker writes the warnings ring while the game thread
// writes and draws it: every line seen must be one whole message.
TEST(TextRing, ConcurrentWritersDoNotTearLines) {
  RingPtr ring(12, 8);
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  // Text and line end go in one call, as another writer could slip in between two. Ten letters fit
  // a length of 12 without wrapping.
  auto writer = [&](char letter, int how) {
    const std::string message(10, letter);
    for (int i = 0; i < 20000; ++i) {
      if (how == 0) TextRingAppend(ring, "%s\n", message.c_str());
      else TextRingPut(ring, (message + "\n").c_str());
    }
  };
  std::thread reader([&] {
    while (!stop.load()) {
      TextRingVisit(
          ring,
          [](const char* line, void* count) {
            std::string text(line);
            // A line of the wrong length or with mixed letters counts as torn.
            if (text.size() != 10 || text.find_first_not_of(text[0]) != std::string::npos) ++*static_cast<std::atomic<int>*>(count);
          },
          &torn);
    }
  });
  std::thread a(writer, 'A', 0);
  std::thread b(writer, 'B', 1);
  a.join();
  b.join();
  // Set only after both writers finish, so the reader runs alongside them, and before its join,
  // which would otherwise never return.
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);
  Lines shown = Shown(ring);
  EXPECT_EQ(shown.size(), 7u);  // the current line is empty
  for (const std::string& line : shown) EXPECT_TRUE(line == std::string(10, 'A') || line == std::string(10, 'B')) << line;
}

}  // namespace
