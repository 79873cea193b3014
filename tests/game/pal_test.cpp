/*
 * Checks that palgrpmakeflag rewrites all five words of a flag, and exits with code 1 when the
 * word index is out of range.
 */
#include "game/pal.h"

#include <gtest/gtest.h>

namespace {

TEST(PalGroupMakeFlag, SetsOneWord) {
  PalGroupFlag flag;
  // Stale bits here prove that the call clears the words it doesn't set.
  flag.words[3] = 0xFFFFFFFF;
  palgrpmakeflag(&flag, 0x100, 0);
  const uint32_t want[5] = {0x100, 0, 0, 0, 0};
  for (int w = 0; w < 5; ++w) EXPECT_EQ(flag.words[w], want[w]);
  palgrpmakeflag(&flag, 0xFFFFFFFF, 4);
  EXPECT_EQ(flag.words[0], 0u);
  EXPECT_EQ(flag.words[4], 0xFFFFFFFFu);
}

TEST(PalGroupMakeFlagDeath, WordOutsideTheFlagEndsTheProgram) {
  PalGroupFlag flag;
  // The last valid index is 4, so 5 is just past it.
  EXPECT_EXIT(palgrpmakeflag(&flag, 1, 5), ::testing::ExitedWithCode(1), "Bleh, palgrpmakeflag");
  EXPECT_EXIT(palgrpmakeflag(&flag, 1, -1), ::testing::ExitedWithCode(1), "Bleh, palgrpmakeflag");
}

}  // namespace
