/*
 * Checks how sound, after-image and pause controllers turn the text of a state group into values.
 * A test parses a group into a block of expressions, evaluates the block against the fixture's
 * player, and compares the results and the warnings taken from the fixture. Parsing has to come
 * first, and each block's contents are released by its own free function before the block itself
 * is deleted. Because expressions are evaluated late, one parsed block can be evaluated again
 * after the player's variables change. The sound tests also play the result through a fake sound
 * driver and read back its voices.
 */
#include "game/effect-block.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include "game/state-i.h"
#include "lib/snd-lib.h"
#include "support/block-fixture.h"
#include "support/snd-fake.h"

namespace {

// Holds one block at a time together with the environment and the request, so a test can change
// the environment between two evaluations without parsing again.
class PlaySndTest : public BlockFixture {
 protected:
  void SetUp() override {
    BlockFixture::SetUp();
    env.player = &player;
    // With the camera at 50 this puts the player at screen x 150, the base of the pan results
    // below.
    env.posX = 200.0f;
    env.facing = 1;
    env.cameraIntX = 50;
    // Slot 3 of 10 makes a channel's key channel * 10 + 3 + 1000, so the same channel number in
    // two slots gives different keys.
    env.playerSlot = 3;
    env.playerSlotCount = 10;
    // The character's volume counts by half: its own sounds start from 175 + 40 / 2 = 195.
    env.wavVolume = 175;
    env.charVolume = 40;
  }
  void TearDown() override {
    Free();
    BlockFixture::TearDown();
  }
  // Drops the block of an earlier call, so a test can parse as often as it likes. The new block is
  // kept even when parsing fails, and is then freed like the others.
  int Parse(const std::string& body) {
    Free();
    block = std::make_unique<PlaySndBlock>();
    return PlaySndParse(Group(body), &ctx, block.get());
  }
  // The result is the fixture's own request, overwritten by the next call: a reference kept from
  // an earlier call shows the newer values.
  const PlaySndRequest& Eval() {
    PlaySndEval(block.get(), &env, &request);
    return request;
  }
  // The free function releases what the block holds, while reset deletes the block itself, so the
  // order matters. Doing nothing without a block lets Parse and TearDown both call it.
  void Free() {
    if (block) PlaySndBlockFree(block.get());
    block.reset();
  }
  std::unique_ptr<PlaySndBlock> block;
  PlaySndEnv env{};
  PlaySndRequest request{};
};

TEST_F(PlaySndTest, SoundReferenceAndDefaults) {
  ASSERT_EQ(Parse("value = F5, 0"), 1);
  const PlaySndRequest& r = Eval();
  EXPECT_EQ(r.fightFx, 1);
  EXPECT_EQ(r.group, 5);
  EXPECT_EQ(r.number, 0);
  EXPECT_EQ(r.key, -1);
  EXPECT_EQ(r.lowPriority, 0);
  EXPECT_EQ(r.screenX, 150);  // pos x - camera x
  EXPECT_EQ(r.volume, 175);   // the fightfx sounds leave out the character's volume
  EXPECT_FLOAT_EQ(r.freqMul, 1.0f);
  EXPECT_EQ(r.loop, 0);
  ASSERT_EQ(Parse("value = 5, var(1)"), 1);
  // Set after parsing and still seen, since var(1) is read at evaluation.
  player.var[1] = 3;
  EXPECT_EQ(Eval().fightFx, 0);
  EXPECT_EQ(request.number, 3);
  EXPECT_EQ(request.volume, 175 + 20);
  // An s prefix, here in lower case, names the character's own sounds just as no prefix does.
  ASSERT_EQ(Parse("value = s2, 1"), 1);
  EXPECT_EQ(Eval().fightFx, 0);
  EXPECT_EQ(TakeWarnings(), "");
  // The value is required, and it takes no more than two numbers: a group without it and one with
  // three are both refused.
  EXPECT_EQ(Parse("volume = 10"), 0);
  EXPECT_STREQ(ctx.errorText, "");
  EXPECT_EQ(Parse("value = 1, 2, 3"), 0);
}

TEST_F(PlaySndTest, ChannelsPanVolumeAndWarnings) {
  struct Case {
    const char* body;
    int32_t PlaySndRequest::*field;
    int32_t value;
    const char* warning;
  };
  // Channels run up to 31, whose key is 31 * 10 + 3 + 1000 = 1313; an illegal one falls back to
  // -1, the key of a sound without a channel. Volume is halved toward zero, so -3 gives -1, and
  // then added to 195. A pan is added to screen x 150, and the largest one stops at INT_MAX
  // instead of wrapping. An abspan counts from 160 whatever the player's position, and wins over a
  // pan in the same group.
  const Case cases[] = {
      {"channel = 2", &PlaySndRequest::key, 2 * 10 + 3 + 1000, ""},
      {"channel = 31", &PlaySndRequest::key, 31 * 10 + 3 + 1000, ""},
      {"channel = 32", &PlaySndRequest::key, -1, "Illegal playsnd channel."},
      {"channel = -2", &PlaySndRequest::key, -1, "Illegal playsnd channel."},
      {"lowpriority = 2", &PlaySndRequest::lowPriority, 1, ""},
      {"loop = 3", &PlaySndRequest::loop, 1, ""},
      {"volume = 100", &PlaySndRequest::volume, 50 + 175 + 20, ""},
      {"volume = -3", &PlaySndRequest::volume, -1 + 175 + 20, ""},
      {"volume = 2147483647", &PlaySndRequest::volume, 1073741823 + 175 + 20, ""},
      {"pan = 10", &PlaySndRequest::screenX, 160, ""},
      {"abspan = 10", &PlaySndRequest::screenX, 170, ""},
      {"abspan = 10\npan = 99", &PlaySndRequest::screenX, 170, ""},
      {"pan = 2147483647", &PlaySndRequest::screenX, INT_MAX, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ASSERT_EQ(Parse(std::string("value = 1, 2\n") + c.body), 1);
    EXPECT_EQ(Eval().*c.field, c.value);
    // Taken in each round, so a warning from one case cannot count for the next.
    std::string warnings = TakeWarnings();
    if (*c.warning) {
      EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
    } else {
      EXPECT_EQ(warnings, "");
    }
  }
  // Facing turns the pan; an absolute pan is centred on the screen.
  env.facing = -1;
  // Facing left subtracts the pan: 150 - 10 = 140. The absolute pan below turns in the same way:
  // 160 - 10 = 150.
  ASSERT_EQ(Parse("value = 1, 2\npan = 10"), 1);
  EXPECT_EQ(Eval().screenX, 140);
  ASSERT_EQ(Parse("value = 1, 2\nabspan = 10"), 1);
  EXPECT_EQ(Eval().screenX, 150);
  // Group and number are checked separately: each becomes -1 and each gives its own warning.
  ASSERT_EQ(Parse("value = -2, -3"), 1);
  EXPECT_EQ(Eval().group, -1);
  EXPECT_EQ(request.number, -1);
  std::string warnings = TakeWarnings();
  EXPECT_NE(warnings.find("Illegal playsnd groupno."), std::string::npos);
  EXPECT_NE(warnings.find("Illegal playsnd sndno."), std::string::npos);
}

TEST_F(PlaySndTest, FrequencyFactor) {
  // A factor of zero is replaced by 1, so the sound keeps its own rate, and a warning is given.
  ASSERT_EQ(Parse("value = 1, 2\nfreqmul = 0"), 1);
  EXPECT_FLOAT_EQ(Eval().freqMul, 1.0f);
  EXPECT_NE(TakeWarnings().find("Non-positive freqmul."), std::string::npos);
  ASSERT_EQ(Parse("value = 1, 2\nfreqmul = var(1) * 0.5"), 1);
  player.var[1] = 3;
  EXPECT_FLOAT_EQ(Eval().freqMul, 1.5f);
  struct Case {
    int32_t rate;
    float mul;
    int32_t hz;
  };
  // The result is held between 100 and 1,000,000 Hz: 22050 x 0.001 is about 22 and rises to 100,
  // while 22050 x 1000 is cut to 1,000,000. The product with 3.0e30 fits no int32_t, so the limit
  // has to apply before the conversion. A factor of zero or less leaves the rate as it is.
  for (Case c : {Case{22050, 0.001f, 100}, Case{22050, 2.0f, 44100}, Case{22050, 1.0f, 22050},
                 Case{22050, 1000.0f, 1000000}, Case{44100, 3.0e30f, 1000000}, Case{22050, 0.0f, 22050},
                 Case{22050, -1.0f, 22050}}) {
    EXPECT_EQ(PlaySndFrequency(c.rate, c.mul), c.hz) << c.rate << " x " << c.mul;
  }
}

// Adds the playing step, with the fake driver standing in for a sound card. The fake is a member,
// so it exists before SetUp installs the sound library and outlives its removal.
class PlaySndRunTest : public PlaySndTest {
 protected:
  void SetUp() override {
    PlaySndTest::SetUp();
    ASSERT_EQ(SndInstall(-1, -1, 0), 1);
    SndGameConfigSet(SndGameConfig{});
    // Both archives hold a sample at 5, 0 but at different rates, so a voice's frequency tells
    // which archive it came from: 11025 for the fight effects, 22050 for the character's own.
    fightFx = SndArchiveCreate(2);
    SndArchiveAdd(fightFx, SndFake::MakeSample(100, 11025), 5, 0);
    own = SndArchiveCreate(2);
    SndArchiveAdd(own, SndFake::MakeSample(100, 22050), 5, 0);
  }
  void TearDown() override {
    SndArchiveFree(fightFx);
    SndArchiveFree(own);
    SndRemove();
    // The sound settings outlive the fixture, and some tests switch sound or stereo off, so they
    // are put back for the next test.
    SndGameConfigSet(SndGameConfig{});
    // Checked after the library's removal, so that bad voice calls made while shutting down count
    // too.
    EXPECT_EQ(fake.badVoiceCalls, 0);
    PlaySndTest::TearDown();
  }
  // PlaySndRun evaluates the block itself, so Eval is not called first. The result is the channel,
  // or -1 when nothing was started.
  int32_t Run(const std::string& body) {
    EXPECT_EQ(Parse(body), 1);
    return PlaySndRun(block.get(), &env, fightFx, own);
  }
  // Needs a channel that was really started, which is why the tests assert that it is not negative
  // before looking up its voice.
  const SndFakeVoice& VoiceOf(int32_t channel) { return fake.voices[SndChannelVoice(channel)]; }

  SndFake fake;
  SndArchive* fightFx = nullptr;
  SndArchive* own = nullptr;
};

TEST_F(PlaySndRunTest, PlaysFromTheReferencedArchiveWithItsSettings) {
  env.posX = 20.0f;
  int32_t channel = Run("value = F5, 0\nvolume = 100\nfreqmul = 2\nchannel = 1");
  ASSERT_GE(channel, 0);
  const SndFakeVoice& v = VoiceOf(channel);
  EXPECT_TRUE(v.playing);
  // The fight effects sample at 11025 Hz times 2.
  EXPECT_EQ(v.frequency, 22050);
  EXPECT_EQ(v.volume, 50 + 175);
  // The driver's pan is centred on 127. The player at 20 with the camera at 50 stands 30 pixels
  // beyond the left edge.
  EXPECT_EQ(v.pan, SndPanFromX(20 - 50) + 127);
  EXPECT_EQ(v.playmode, kSndPlayOnce);
  EXPECT_EQ(SndChannelKey(channel), 1 * 10 + 3 + 1000);

  channel = Run("value = 5, 0\nloop = 1\nfreqmul = 0.001");
  ASSERT_GE(channel, 0);
  EXPECT_EQ(VoiceOf(channel).frequency, 100);
  EXPECT_EQ(VoiceOf(channel).volume, 175 + 20);
  EXPECT_EQ(VoiceOf(channel).playmode, kSndPlayLoop);
}

TEST_F(PlaySndRunTest, NothingPlaysWithoutSoundArchiveOrGroup) {
  EXPECT_EQ(Run("value = -1, 0"), -1);
  EXPECT_EQ(Run("value = 7, 0"), -1);  // no such sample
  ASSERT_EQ(Parse("value = 5, 0"), 1);
  // The group has no prefix, so it needs the character's own archive. The fight effects archive
  // has a sample at 5, 0 as well but is not used in its place.
  EXPECT_EQ(PlaySndRun(block.get(), &env, fightFx, nullptr), -1);
  SndGameConfig off;
  off.soundOn = 0;
  SndGameConfigSet(off);
  EXPECT_EQ(PlaySndRun(block.get(), &env, fightFx, own), -1);
  // The count covers all the attempts above: none of them got as far as starting a voice.
  EXPECT_EQ(fake.Count("voice_start"), 0);
}

TEST_F(PlaySndRunTest, LowPriorityYieldsToAPlayingChannelAndStereoCanBeOff) {
  int32_t first = Run("value = 5, 0\nchannel = 2");
  ASSERT_GE(first, 0);
  // Channel 2 is still busy with the first sound, so the low priority request is dropped, and the
  // rate checked next is still the 22050 of that first sample.
  EXPECT_EQ(Run("value = F5, 0\nchannel = 2\nlowpriority = 1"), -1);
  EXPECT_EQ(VoiceOf(first).frequency, 22050) << "the first sound keeps playing";
  int32_t again = Run("value = F5, 0\nchannel = 2");
  EXPECT_EQ(again, first) << "the same key takes its channel over";
  EXPECT_EQ(VoiceOf(again).frequency, 11025);

  SndGameConfig mono;
  mono.stereoEffects = 0;
  SndGameConfigSet(mono);
  env.posX = 0.0f;
  int32_t channel = Run("value = 5, 0\npan = -100");
  ASSERT_GE(channel, 0);
  // Screen x is 0 - 50 - 100 = -150, far to the left, yet with stereo off the voice stays at the
  // centre.
  EXPECT_EQ(VoiceOf(channel).pan, 127);
}

class AfterImageTest : public BlockFixture {
 protected:
  void TearDown() override {
    Free();
    BlockFixture::TearDown();
  }
  // The prefix is put before each key looked up, so the same parser can read after-image keys that
  // sit among those of another controller.
  int Parse(const std::string& body, const char* prefix = "") {
    Free();
    block = std::make_unique<AfterImageBlock>();
    return AfterImageParse(Group(body), &ctx, block.get(), prefix);
  }
  // Capacity is the largest number of frames a trail may hold, and it limits the length. As with
  // the sound request, the result is a member that the next call overwrites.
  const AfterImageParams& Eval(int32_t capacity = 60) {
    AfterImageEval(block.get(), capacity, &params, &player);
    return params;
  }
  void Free() {
    if (block) AfterImageBlockFree(block.get());
    block.reset();
  }
  std::unique_ptr<AfterImageBlock> block;
  AfterImageParams params{};
};

TEST_F(AfterImageTest, Defaults) {
  // An empty group is valid: no key is required, and the defaults raise no warning.
  ASSERT_EQ(Parse(""), 1);
  const AfterImageParams& p = Eval();
  EXPECT_EQ(TakeWarnings(), "");
  EXPECT_EQ(p.time, 1);
  EXPECT_EQ(p.length, 20);
  EXPECT_EQ(p.timeGap, 1);
  EXPECT_EQ(p.frameGap, 4);
  EXPECT_EQ(p.palColor, 256);
  EXPECT_EQ(p.palInvertAll, 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(p.palBright[i], 30);
    EXPECT_EQ(p.palPostBright[i], 0);
  }
  EXPECT_EQ(p.palContrast[0], 120);
  EXPECT_EQ(p.palContrast[2], 220);
  EXPECT_EQ(p.palAdd[1], 10);
  EXPECT_EQ(p.palAdd[2], 25);
  EXPECT_FLOAT_EQ(p.palMul[0], 0.65f);
  EXPECT_FLOAT_EQ(p.palMul[2], 0.75f);
  EXPECT_EQ(p.trans, 0);
  EXPECT_EQ(p.alphaSrc, 256);
  EXPECT_EQ(p.alphaDst, 256);
}

TEST_F(AfterImageTest, ValuesWarningsAndTransparency) {
  struct Case {
    const char* body;
    int32_t capacity;
    int32_t AfterImageParams::*field;
    int32_t value;
    const char* warning;
  };
  // An illegal length falls back to 20 and is then still cut to the capacity, hence 10 when the
  // capacity is 10. A time of -1 is legal, while -2 becomes 1. With add1 the destination alpha is
  // 128 whatever the group's alpha says; with add the group's values are used; without a trans key
  // they are ignored. An unknown trans gives -2 and no warning.
  const Case cases[] = {
      {"length = 500", 60, &AfterImageParams::length, 60, "length for afterimage exceeds maximum of 60"},
      {"length = 0", 60, &AfterImageParams::length, 20, "illegal length for afterimage"},
      {"length = 0", 10, &AfterImageParams::length, 10, "illegal length for afterimage"},
      {"length = 60", 60, &AfterImageParams::length, 60, ""},
      {"time = -2", 60, &AfterImageParams::time, 1, "illegal time for afterimage"},
      {"time = -1", 60, &AfterImageParams::time, -1, ""},
      {"timegap = 0", 60, &AfterImageParams::timeGap, 1, "illegal timegap for afterimage"},
      {"framegap = 0", 60, &AfterImageParams::frameGap, 4, "illegal framegap for afterimage"},
      {"trans = add1\nalpha = 5, 5", 60, &AfterImageParams::alphaDst, 128, ""},
      {"trans = add\nalpha = 100, 50", 60, &AfterImageParams::alphaDst, 50, ""},
      {"trans = sub", 60, &AfterImageParams::trans, 2, ""},
      {"trans = bogus", 60, &AfterImageParams::trans, -2, ""},
      {"alpha = 1, 2", 60, &AfterImageParams::alphaSrc, 256, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    ASSERT_EQ(Parse(c.body), 1);
    EXPECT_EQ(Eval(c.capacity).*c.field, c.value);
    std::string warnings = TakeWarnings();
    if (*c.warning) {
      EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
    } else {
      EXPECT_EQ(warnings, "");
    }
  }
  ASSERT_EQ(Parse("palbright = 10, 20, 30\npalmul = 0.5, var(1), 1"), 1);
  player.var[1] = 2;
  const AfterImageParams& p = Eval();
  EXPECT_EQ(p.palBright[0], 10);
  EXPECT_EQ(p.palBright[1], 20);
  EXPECT_EQ(p.palBright[2], 30);
  EXPECT_FLOAT_EQ(p.palMul[1], 2.0f);
  // With a prefix only the prefixed key counts: the plain length of 9 is passed over.
  ASSERT_EQ(Parse("afterimage.length = 7\nlength = 9", "afterimage."), 1);
  EXPECT_EQ(Eval().length, 7);
  // A fourth number for a three-part value, or a part that is no valid expression, makes the whole
  // group fail.
  EXPECT_EQ(Parse("palmul = 1, 2, 3, 4"), 0);
  EXPECT_EQ(Parse("paladd = 1, x"), 0);
}

class PauseTest : public BlockFixture {};

TEST_F(PauseTest, PauseAndSuperPauseKeys) {
  auto pause = std::make_unique<PauseBlock>();
  ASSERT_EQ(PauseParse(Group(""), &ctx, pause.get()), 1);
  PauseValues v{};
  PauseEval(pause.get(), &v, &player);
  EXPECT_EQ(v.time, 0);
  EXPECT_EQ(v.moveTime, 0);
  EXPECT_EQ(v.pauseBg, 1);
  EXPECT_EQ(v.endCmdBufTime, 0);
  PauseBlockFree(pause.get());

  auto super = std::make_unique<SuperPauseBlock>();
  ASSERT_EQ(SuperPauseParse(Group(""), &ctx, super.get()), 1);
  // The super pause contains an ordinary pause block, so the same evaluation serves both. Only the
  // default time differs: 30 here against 0 above.
  PauseEval(&super->pause, &v, &player);
  EXPECT_EQ(v.time, 30);
  // Captures the pointer by reference, so after the block is replaced further down the same lambda
  // reads the new one.
  auto slot = [&](int32_t i) { return ExprEvalInt(&player, &super->e[i], 0); };
  EXPECT_EQ(slot(kSpAnim), 100);
  EXPECT_EQ(super->animFightFx, 1);
  EXPECT_EQ(slot(kSpDarken), 1);
  EXPECT_FLOAT_EQ(ExprEvalFloat(&player, &super->e[kSpP2DefMul]), 0.0f);
  EXPECT_EQ(slot(kSpPowerAdd), 0);
  EXPECT_EQ(slot(kSpUnhittable), 1);
  EXPECT_EQ(slot(kSpSoundGroup), -1);
  EXPECT_EQ(super->soundFightFx, 1);
  // Needed before the pointer is given a new block, since the pointer deletes only the block and
  // not what its expressions hold.
  SuperPauseBlockFree(super.get());

  super = std::make_unique<SuperPauseBlock>();
  // The S prefix takes the animation and the sound from the character, where the defaults come
  // from the fight effects. A single number for pos sets x and leaves y at 0.
  ASSERT_EQ(SuperPauseParse(Group("anim = S20\nsound = S5, 2\npos = 5\np2defmul = 2"), &ctx, super.get()), 1);
  EXPECT_EQ(slot(kSpAnim), 20);
  EXPECT_EQ(super->animFightFx, 0);
  EXPECT_EQ(slot(kSpSoundGroup), 5);
  EXPECT_EQ(slot(kSpSoundNumber), 2);
  EXPECT_EQ(super->soundFightFx, 0);
  EXPECT_FLOAT_EQ(ExprEvalFloat(&player, &super->e[kSpPosX]), 5.0f);
  EXPECT_FLOAT_EQ(ExprEvalFloat(&player, &super->e[kSpPosY]), 0.0f);
  SuperPauseBlockFree(super.get());
  EXPECT_EQ(TakeWarnings(), "");
}

TEST_F(PauseTest, TimesAreCheckedAgainstTheNewPauseTime) {
  auto pause = std::make_unique<PauseBlock>();
  // All four keys read variables, so one parsed block serves every case and only the player's
  // variables change.
  ASSERT_EQ(PauseParse(Group("time = var(1)\nmovetime = var(2)\nendcmdbuftime = var(3)\npausebg = var(4)"), &ctx,
                       pause.get()),
            1);
  struct Case {
    int32_t time, move, end, bg;
    // The expected values list the background flag before the command buffer time, the other way
    // round from the inputs above.
    PauseValues want;
    const char* warning;
  };
  // Times may equal the pause time but not exceed it: an end time of 10 is kept with a pause of
  // 10, while 11 becomes 0. A negative pause time becomes 0 before the others are checked, so a
  // move time of 1, though positive, is illegal in the last case.
  const Case cases[] = {
      {10, 5, 10, 0, {10, 5, 0, 10}, ""},
      {10, 20, 3, 1, {10, 0, 1, 3}, "set illegal pausemovetime"},
      {10, -1, 3, 1, {10, 0, 1, 3}, "set illegal pausemovetime"},
      {10, 3, 11, 1, {10, 3, 1, 0}, "set illegal endcmdbuftime"},
      {-1, 0, 0, 1, {0, 0, 1, 0}, "set illegal pausetime"},
      {-1, 1, 0, 1, {0, 0, 1, 0}, "set illegal pausemovetime"},
  };
  for (const Case& c : cases) {
    player.var[1] = c.time;
    player.var[2] = c.move;
    player.var[3] = c.end;
    player.var[4] = c.bg;
    PauseValues v{};
    PauseEval(pause.get(), &v, &player);
    EXPECT_EQ(v.time, c.want.time);
    EXPECT_EQ(v.moveTime, c.want.moveTime);
    EXPECT_EQ(v.pauseBg, c.want.pauseBg);
    EXPECT_EQ(v.endCmdBufTime, c.want.endCmdBufTime);
    std::string warnings = TakeWarnings();
    if (*c.warning) {
      EXPECT_NE(warnings.find(c.warning), std::string::npos) << warnings;
    } else {
      EXPECT_EQ(warnings, "");
    }
  }
  PauseBlockFree(pause.get());
  pause = std::make_unique<PauseBlock>();
  EXPECT_EQ(PauseParse(Group("movetime = ("), &ctx, pause.get()), 0);
  // A block whose parse failed is freed like the others, since it may already hold expressions
  // read before the failure.
  PauseBlockFree(pause.get());
}

}  // namespace
