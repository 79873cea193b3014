/*
 * Checks a plug-in table that accepts registrations yet gives no file to a plug-in. The table
 * outlives a single test, so the fixture shuts the host down before and after each one.
 */
#include "platform/plugin-host.h"

#include <gtest/gtest.h>

namespace {

class PluginHost : public testing::Test {
 protected:
  void SetUp() override { PluginHostShutdown(); }
  void TearDown() override { PluginHostShutdown(); }
};

TEST_F(PluginHost, ValuesAreCheckedForTheirForm) {
  struct Case {
    const char* value;
    int accepted;
  };
  // A library and at least one extension are required; the looptype part in front is optional, and
  // its number may be 7 or absent.
  const Case cases[] = {
      {"looptype=1, c:\\plug\\in_x.dll , MP3, Ogg", 1},
      {"looptype=7, in_x.dll, mp3", 1},
      {"looptype, in_x.dll, mp3", 1},
      {"  in_mid.dll, mid", 1},
      {"c:\\plug\\in_x.dll", 0},
      {"looptype=1, c:\\plug\\in_x.dll", 0},
      {"", 0},
      {"   ", 0},
  };
  ASSERT_EQ(PluginTableInit(static_cast<int>(std::size(cases))), 0);
  for (const Case& c : cases) EXPECT_EQ(PluginRegister(c.value), c.accepted) << c.value;
}

TEST_F(PluginHost, NoFileIsEverRoutedToAPlugin) {
  ASSERT_EQ(PluginTableInit(2), 0);
  ASSERT_EQ(PluginRegister("in_mid.dll, mid"), 1);
  ASSERT_EQ(PluginRegister("in_mp3.dll, mp3,ogg"), 1);
  EXPECT_EQ(PluginFindForFile("song.mid"), -1);
  EXPECT_EQ(PluginFindForFile("song.mp3"), -1);
}

TEST_F(PluginHost, TheTableIsMadeOnceAndHoldsItsCapacity) {
  EXPECT_EQ(PluginTableInit(0), 1);
  EXPECT_EQ(PluginRegister("a.dll, mp3"), 0);  // no table yet
  EXPECT_EQ(PluginTableInit(1), 0);
  // Refused because a table exists, not for its size. The capacity stays 1, which is why b.dll no
  // longer fits below.
  EXPECT_EQ(PluginTableInit(3), 1);
  EXPECT_EQ(PluginRegister("a.dll, mp3"), 1);
  EXPECT_EQ(PluginRegister("b.dll, ogg"), 0);  // full
}

}  // namespace
