// The game's sound rules: volumes from the configuration, pan from a screen
// position, player keys and sound references in definition files.
#include <gtest/gtest.h>

#include <cstring>

#include "lib/snd-lib.h"
#include "lib/txt-parse.h"
#include "lib/vfile.h"
#include "support/snd-fake.h"

namespace {

TEST(SndPanFromX, Table) {
  // With width 160, x from 120 to 200 is the centre, and beyond it the pan grows with the distance
  // to the nearer edge: x 100 is 20 away and gives -9, x 0 is 120 away and gives -54. A width of
  // 300 halves that to -27. Widths of 20 or less switch panning off, 21 is so steep that the limit
  // of -127 is reached, and the INT32 rows check that nothing overflows.
  struct Case {
    int width, x, pan;
  };
  const Case cases[] = {
      {160, 160, 0},    {160, 0, -54},    {160, 320, 54},   {160, 120, 0},     {160, 200, 0},
      {160, 119, 0},    {160, 201, 0},    {160, 100, -9},   {160, 220, 9},     {160, -1000, -127},
      {160, 100000, 127}, {20, 0, 0},     {10, 320, 0},     {21, 0, -127},     {300, 0, -27},
      {160, INT32_MIN, -127}, {160, INT32_MAX, 127}, {INT32_MAX, 0, 0},
  };
  for (const Case& c : cases) {
    // Starts from the defaults in each round, so only the width varies.
    SndGameConfig config;
    config.panningWidth = c.width;
    SndGameConfigSet(config);
    EXPECT_EQ(SndPanFromX(c.x), c.pan) << "width " << c.width << " x " << c.x;
  }
  // The configuration is shared by the whole process, and a leftover width would change the pans
  // of later tests.
  SndGameConfigSet(SndGameConfig{});
}

TEST(SndGameHelpers, KeysAndHalves) {
  EXPECT_EQ(SndPlayerKey(3, 0, 10), 1003);
  // The key is 1000 + 3 + 2 * 10 = 1023. Spacing the second argument by the third keeps the keys
  // of different players apart.
  EXPECT_EQ(SndPlayerKey(3, 2, 10), 1023);
  // The result is the key of a keyless play, so such a sound takes any free channel and cuts
  // nothing.
  EXPECT_EQ(SndPlayerKey(3, -1, 10), -1) << "no channel of its own";
  // The half is kept as a float; integer division would give 50.
  EXPECT_FLOAT_EQ(SndHalve(101), 50.5f);
  EXPECT_EQ(SndVolumeIdentity(77), 77);
}

class SndGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SndInstall(-1, -1, 0), 1);
    archive = SndArchiveCreate(2);
    SndArchiveAdd(archive, SndFake::MakeSample(100, 11025), 5, 0);
    // The expected volumes and pans rest on the default configuration, so each test begins with it
    // and changes only what it needs.
    SndGameConfigSet(SndGameConfig{});
  }
  void TearDown() override {
    SndArchiveFree(archive);
    SndGameConfigSet(SndGameConfig{});
    SndSetReverseStereo(0);
    EXPECT_EQ(fake.badVoiceCalls, 0);
  }
  const SndFakeVoice& VoiceOf(int channel) { return fake.voices[SndChannelVoice(channel)]; }

  SndFake fake;
  SndArchive* archive = nullptr;
};

TEST_F(SndGameTest, PlayAddsTheConfiguredVolume) {
  // The result is the configured volume plus half the sound's own, held to 0..255. 175 + 100 / 2
  // is 225, 175 + 200 / 2 is 275 and becomes 255, and 101 / 2 drops its fraction and gives 50.
  struct Case {
    int wavVolume, volume, expected;
  };
  const Case cases[] = {{175, 0, 175}, {175, 100, 225}, {175, 200, 255}, {0, 101, 50},
                        {0, -100, 0},  {-50, 60, 0},    {10, 7, 13}};
  for (const Case& c : cases) {
    SndGameConfig config;
    config.wavVolume = c.wavVolume;
    SndGameConfigSet(config);
    int channel = SndPlay(5, 0, c.volume, archive);
    ASSERT_GE(channel, 0);
    EXPECT_EQ(VoiceOf(channel).volume, c.expected) << c.wavVolume << " " << c.volume;
    // Stopping frees the channel, so the cases do not pile up in the table.
    SndChannelStop(channel);
  }
}

TEST_F(SndGameTest, PlayKeyedUsesTheKeysChannel) {
  int first = SndPlayKeyed(4321, archive, 5, 0, 0);
  ASSERT_GE(first, 0);
  EXPECT_EQ(SndChannelKey(first), 4321);
  EXPECT_EQ(SndPlayKeyed(4321, archive, 5, 0, 0), first);
}

TEST_F(SndGameTest, NothingPlaysWithoutGroupArchiveOrSoundSetting) {
  // A group of -1 means no sound and is what SndRefRead stores for a missing key, so a definition
  // without a sound can be played without a check.
  EXPECT_EQ(SndPlay(-1, 0, 100, archive), -1);
  EXPECT_EQ(SndPlay(5, 0, 100, nullptr), -1);
  EXPECT_EQ(SndPlayAtX(-1, 0, archive, -1, 0, 100), -1);
  EXPECT_EQ(SndPlayAtX(-1, 0, nullptr, 5, 0, 100), -1);
  EXPECT_EQ(SndPlayKeyed(1001, archive, -1, 0, 100), -1);
  SndGameConfig config;
  // This is the player's setting in the configuration. It is separate from SndSetEnabled, which
  // acts on the channels themselves.
  config.soundOn = 0;
  SndGameConfigSet(config);
  EXPECT_EQ(SndPlay(5, 0, 100, archive), -1);
  EXPECT_EQ(SndPlayAtX(-1, 0, archive, 5, 0, 100), -1);
  EXPECT_EQ(fake.Count("voice_start"), 0);
}

TEST_F(SndGameTest, PlayAtXPansByScreenPosition) {
  int c = SndPlayAtX(1001, 0, archive, 5, 0, 100);
  ASSERT_GE(c, 0);
  EXPECT_TRUE(VoiceOf(c).playing);
  EXPECT_EQ(VoiceOf(c).pan, 127 - 54);
  // The default configured volume of 175 plus half of 100.
  EXPECT_EQ(VoiceOf(c).volume, 225);
  EXPECT_EQ(VoiceOf(c).frequency, 11025);
  EXPECT_EQ(VoiceOf(c).playmode, kSndPlayOnce);

  SndSetReverseStereo(1);
  // At x 320 the pan is +54, and the reversal turns it into 127 - 54, the same value that x 0 gave
  // before.
  c = SndPlayAtX(1001, 320, archive, 5, 0, 100);
  EXPECT_EQ(VoiceOf(c).pan, 127 - 54) << "reversed: the right side plays on the left";

  SndGameConfig config;
  config.stereoEffects = 0;
  SndGameConfigSet(config);
  // The reversal is still on, but a pan of 0 has nothing to mirror and stays at 127.
  c = SndPlayAtX(1001, 0, archive, 5, 0, 100);
  EXPECT_EQ(VoiceOf(c).pan, 127) << "stereo effects off: centre";
}

// The text is parsed in full before the stream is closed, so the result does not depend on it. The
// caller closes a result that is not nullptr.
TxtFile* TxtFromText(const char* text) {
  VFile* f = VFileMemOpen(text, std::strlen(text), "rb");
  TxtFile* txt = f ? TxtParseReadMem(f, kTxtReadOnly) : nullptr;
  if (f) VFileClose(f);
  return txt;
}

TEST(SndRefRead, GroupAndNumberFromAKey) {
  TxtFile* txt = TxtFromText("[Sounds]\nboth = 100, 3\nonly = 7\nnone = \nword = abc\n");
  ASSERT_NE(txt, nullptr);
  // SndRefRead is given no group name. Finding the group first is what directs the reads at
  // [Sounds].
  ASSERT_GE(TxtParseGroupFind(txt, "Sounds"), 0);
  struct Case {
    const char* key;
    int count, group, number;
  };
  const Case cases[] = {
      {"both", 2, 100, 3}, {"only", 1, 7, 0}, {"absent", 0, -1, 0}, {"none", 0, -1, 0}, {"word", 0, -1, 0},
  };
  for (const Case& c : cases) {
    // The value 55 appears in no expected row, so it shows that both outputs are written even when
    // nothing is found: the group becomes -1 and the number 0.
    int32_t group = 55, number = 55;
    EXPECT_EQ(SndRefRead(txt, c.key, &group, &number), c.count) << c.key;
    EXPECT_EQ(group, c.group) << c.key;
    EXPECT_EQ(number, c.number) << c.key;
  }
  TxtParseClose(txt);
}

}  // namespace
