// The 256 keyed channels over the recording fake of the library's voices.
#include <gtest/gtest.h>

#include <thread>

#include "lib/snd-lib.h"
#include "support/snd-fake.h"

namespace {

// Every test starts with sound installed on the fake and an archive of two sounds: (1, 0) with 100
// samples at 11025 Hz and (1, 1) with 50 at 22050 Hz. The differing lengths and rates show which
// of the two a voice plays.
class SndChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SndInstall(-1, -1, 0), 1);
    archive = SndArchiveCreate(4);
    ASSERT_EQ(SndArchiveAdd(archive, SndFake::MakeSample(100, 11025), 1, 0), 1);
    ASSERT_EQ(SndArchiveAdd(archive, SndFake::MakeSample(50, 22050), 1, 1), 1);
    // Dropping what the installation recorded lets the counts below cover only the test's own
    // calls.
    fake.calls.clear();
  }
  void TearDown() override {
    // The archive goes first, so that voice calls made while releasing its channels are still
    // counted by the check that follows.
    SndArchiveFree(archive);
    EXPECT_EQ(fake.badVoiceCalls, 0) << "a call reached a voice the channel no longer owns";
    // The reverse setting is shared by the whole process and would flip the pans of later tests.
    SndSetReverseStereo(0);
  }

  // Needs a channel that holds a voice while sound is on. Otherwise SndChannelVoice gives -1,
  // which is no index into the voices.
  const SndFakeVoice& VoiceOf(int channel) { return fake.voices[SndChannelVoice(channel)]; }

  SndFake fake;
  SndArchive* archive = nullptr;
};

TEST_F(SndChannelTest, PlayStartsASoundWithItsOwnSettings) {
  // Key -1 asks for a channel without a key, so such plays never cut one another.
  int c = SndChannelPlay(-1, archive, 1, 1, 200);
  ASSERT_EQ(c, 0);
  const SndFakeVoice& v = VoiceOf(c);
  EXPECT_TRUE(v.playing);
  EXPECT_EQ(v.sample, SndArchiveGet(archive, 1, 1));
  EXPECT_EQ(v.volume, 200);
  // Voice pans run from 0 to 254 here, so 127 is the centre.
  EXPECT_EQ(v.pan, 127);
  EXPECT_EQ(v.frequency, 22050);
  EXPECT_EQ(v.playmode, kSndPlayOnce);
  EXPECT_EQ(SndChannelKey(c), -1);
  EXPECT_EQ(SndChannelIsPlaying(c), 1);
  EXPECT_EQ(SndChannelIsFree(c), 0);
  // A second keyless play takes the next channel.
  EXPECT_EQ(SndChannelPlay(-1, archive, 1, 0, 100), 1);
}

TEST_F(SndChannelTest, SameKeyCutsTheFirstSound) {
  int c = SndChannelPlay(1234, archive, 1, 0, 100);
  ASSERT_GE(c, 0);
  int voice = SndChannelVoice(c);
  // The same key leads back to its channel even though the sound differs, and the new sample goes
  // into the voice the channel already holds.
  EXPECT_EQ(SndChannelPlay(1234, archive, 1, 1, 100), c);
  EXPECT_EQ(SndChannelVoice(c), voice) << "the channel's voice is reused, not reallocated";
  EXPECT_EQ(VoiceOf(c).sample, SndArchiveGet(archive, 1, 1));
  EXPECT_EQ(fake.Count("allocate_voice"), 1);
  EXPECT_EQ(SndKeyFindChannel(1234), c);
  EXPECT_EQ(SndKeyIsPlaying(1234), 1);
  EXPECT_EQ(SndChannelPlay(999, archive, 1, 1, 100), c + 1) << "another key gets its own channel";
}

TEST_F(SndChannelTest, AllChannelsBusyGivesMinusOneAndTouchesNothing) {
  // Odd channels are reserved and even ones play under their own key. Plays take the lowest free
  // channel, so channel i must be filled before i + 1 for the expected numbers to hold.
  for (int i = 0; i < kSndChannelCount; ++i) {
    if (i % 2) ASSERT_EQ(SndChannelReserve(i), 1);
    else ASSERT_EQ(SndChannelPlay(kSndPlayerKeyBase + i, archive, 1, 0, 100), i);
  }
  // Filling the table allocated voices and started sounds, and these calls must not count against
  // the refused plays below.
  fake.calls.clear();
  EXPECT_EQ(SndChannelPlay(-1, archive, 1, 0, 100), -1);
  EXPECT_EQ(SndChannelPrepare(-1, archive, 1, 0), -1);
  EXPECT_EQ(SndChannelFindFree(), -1);
  EXPECT_EQ(SndPlay(1, 0, 100, archive), -1);
  EXPECT_EQ(SndPlayAtX(-1, 10, archive, 1, 0, 100), -1);
  EXPECT_EQ(fake.Count("allocate_voice"), 0);
  EXPECT_EQ(fake.Count("voice_start"), 0);
  EXPECT_EQ(fake.Count("voice_set"), 0) << "nothing was set on channel -1";

  // A keyed play still reaches its own channel; a finished voice frees its channel.
  EXPECT_EQ(SndChannelPlay(kSndPlayerKeyBase + 4, archive, 1, 1, 100), 4);
  // Channel 10 is one of the even, playing ones. An odd channel would stay taken after its voice
  // finished, because it is reserved.
  fake.Finish(SndChannelVoice(10));
  EXPECT_EQ(SndChannelFindFree(), 10);
  EXPECT_EQ(SndChannelPlay(-1, archive, 1, 0, 100), 10);
}

TEST_F(SndChannelTest, ChannelMinusOneAndOutOfRangeAreIgnored) {
  // One below the range, the first number past its end, and one far outside. A failed play returns
  // -1 and callers hand that straight to the setters, so these calls must have no effect.
  for (int c : {-1, kSndChannelCount, 100000}) {
    SndChannelStart(c);
    SndChannelStop(c);
    SndChannelSetVolume(c, 10);
    SndChannelSetPan(c, 10);
    SndChannelSetFreq(c, 1000);
    SndChannelSetLoop(c, 1);
    SndChannelUnreserve(c);
    EXPECT_EQ(SndChannelReserve(c), 0);
    EXPECT_EQ(SndChannelLoad(c, archive, 1, 0), -1);
    EXPECT_EQ(SndChannelPlayAt(c, archive, 1, 0, 100), -1);
    // Refusals differ by function: volume and frequency read 0, while functions that return a
    // voice give -1.
    EXPECT_EQ(SndChannelGetVolume(c), 0);
    EXPECT_EQ(SndChannelGetFreq(c), 0);
    EXPECT_EQ(SndChannelVoice(c), -1);
    EXPECT_EQ(SndChannelIsPlaying(c), 0);
  }
  // A channel without a voice makes no voice call either.
  SndChannelSetVolume(5, 10);
  SndChannelSetPan(5, 10);
  SndChannelStart(5);
  SndChannelSetLoop(5, 1);
  EXPECT_EQ(fake.Count("voice_"), 0);
}

TEST_F(SndChannelTest, MissingSampleEndsThePlay) {
  int c = SndChannelPlay(2000, archive, 1, 0, 100);
  ASSERT_GE(c, 0);
  fake.calls.clear();
  // The archive is searched before the key's channel is touched. If the channel were cut first, a
  // missing sound would silence the one already playing.
  EXPECT_EQ(SndChannelPlay(2000, archive, 9, 9, 100), -1);
  EXPECT_EQ(SndChannelPrepare(3000, archive, 9, 9), -1);
  EXPECT_EQ(SndPlayAtX(3000, 0, archive, 9, 9, 100), -1);
  EXPECT_EQ(SndKeyFindChannel(3000), -1) << "a failed prepare sets no key";
  EXPECT_EQ(fake.Count("voice_start"), 0);
  EXPECT_EQ(fake.Count("voice_set"), 0);
  EXPECT_EQ(SndKeyIsPlaying(2000), 1) << "the old sound of the key plays on";
}

TEST_F(SndChannelTest, StopCountsAsFinishedWhateverTheDriverSays) {
  int c = SndChannelPlay(1500, archive, 1, 0, 100);
  ASSERT_GE(c, 0);
  int voice = SndChannelVoice(c);
  SndChannelStop(c);
  EXPECT_FALSE(fake.voices[voice].playing);
  // The sample made in SetUp is 100 long, so this position is its very end.
  EXPECT_EQ(fake.voices[voice].position, 100) << "the position is set to the sample's length";
  // Key 0 marks a channel that holds no sound. It differs from -1, the key of a sound played
  // without one.
  EXPECT_EQ(SndChannelKey(c), 0);
  EXPECT_EQ(SndChannelIsPlaying(c), 0);
  EXPECT_EQ(SndChannelIsFree(c), 1) << "the fake's stopped voice does not read -1; the channel knows it stopped";
  // The next load frees the stopped voice and reuses the channel.
  EXPECT_EQ(SndChannelPlay(-1, archive, 1, 1, 100), c);
  EXPECT_EQ(SndChannelIsPlaying(c), 1) << "the load clears the stopped flag";
}

TEST_F(SndChannelTest, StopKeyAndStopAll) {
  int a = SndChannelPlay(1001, archive, 1, 0, 100);
  int b = SndChannelPlay(1002, archive, 1, 0, 100);
  SndStopKey(1001);
  EXPECT_EQ(SndChannelIsPlaying(a), 0);
  EXPECT_EQ(SndChannelIsPlaying(b), 1);
  EXPECT_EQ(SndKeyIsPlaying(1001), 0);
  // Key -1 reaches the sound with key 1002 as well, so here it stands for more than the keyless
  // sounds.
  SndStopKey(-1);
  EXPECT_EQ(SndChannelIsPlaying(b), 0);
  int c = SndChannelPlay(1003, archive, 1, 0, 100);
  SndStopAll();
  EXPECT_EQ(SndChannelIsPlaying(c), 0);
  EXPECT_EQ(SndKeyIsPlaying(-1), 0);
}

TEST_F(SndChannelTest, PrepareThenKeyStart) {
  // Prepare does everything but start the voice: it picks the channel, loads the sample and sets
  // the key. That leaves room for settings before SndKeyStart finds the channel by its key.
  int c = SndChannelPrepare(1100, archive, 1, 1);
  ASSERT_GE(c, 0);
  EXPECT_FALSE(VoiceOf(c).playing);
  EXPECT_EQ(SndChannelKey(c), 1100);
  SndKeyStart(1100);
  EXPECT_TRUE(VoiceOf(c).playing);
  SndKeyStart(-1);  // nothing
}

TEST_F(SndChannelTest, FinishedVoicesReturnToTheLibraryAtTheNextLoad) {
  int a = SndChannelPlay(1001, archive, 1, 0, 100);
  int voice = SndChannelVoice(a);
  // Finish stands for a sound that ran out by itself, without any call to the channel.
  fake.Finish(voice);
  EXPECT_EQ(SndChannelVoice(a), voice) << "freed lazily";
  EXPECT_EQ(SndChannelPlay(1002, archive, 1, 0, 100), a);
  // The exact count proves that the old voice went back once: not at all would leak it, and twice
  // would hit a voice that may have a new owner.
  EXPECT_EQ(fake.CountExact("deallocate_voice " + std::to_string(voice)), 1);
  EXPECT_EQ(SndChannelKey(a), 1002);
}

TEST_F(SndChannelTest, VolumePanAndFrequency) {
  int c = SndChannelPlay(-1, archive, 1, 0, 100);
  struct VolumeCase {
    int in, voice;
  };
  // Volumes are held to 0..255 on the way in, and the getter returns the clamped value: 300 comes
  // back as 255 and -5 as 0.
  for (VolumeCase v : {VolumeCase{0, 0}, {255, 255}, {300, 255}, {-5, 0}, {128, 128}}) {
    SndChannelSetVolume(c, v.in);
    EXPECT_EQ(VoiceOf(c).volume, v.voice) << v.in;
    EXPECT_EQ(SndChannelGetVolume(c), v.voice);
  }
  // The pan is held to -127..127 and added to 127, or subtracted from it when reversed: 100 gives
  // 227 normally and 127 - 100 = 27 reversed. The last field is what the getter returns, which is
  // the clamped pan with the reversal undone, so 100 comes back as 100.
  struct PanCase {
    int reverse, in, voice, back;
  };
  for (PanCase p : {PanCase{0, 0, 127, 0}, {0, -127, 0, -127}, {0, 127, 254, 127}, {0, 200, 254, 127},
                    {1, 100, 27, 100}, {1, -127, 254, -127}}) {
    // The setting has to change before the pan is set, because setting the pan is what sends a
    // position to the voice.
    SndSetReverseStereo(p.reverse);
    SndChannelSetPan(c, p.in);
    EXPECT_EQ(VoiceOf(c).pan, p.voice) << p.in << (p.reverse ? " reversed" : "");
    EXPECT_EQ(SndChannelGetPan(c), p.back);
  }
  SndChannelSetFreq(c, 44100);
  EXPECT_EQ(SndChannelGetFreq(c), 44100);
  SndChannelSetFreq(c, 0);
  EXPECT_EQ(SndChannelGetFreq(c), 44100) << "a frequency of 0 never reaches a voice";
  SndChannelSetLoop(c, 1);
  EXPECT_EQ(VoiceOf(c).playmode, kSndPlayLoop);
  SndChannelSetLoop(c, 0);
  EXPECT_EQ(VoiceOf(c).playmode, kSndPlayOnce);
}

TEST_F(SndChannelTest, ReservedChannelsKeepTheirVoice) {
  // Reserving takes a voice from the library at once, before any sound is loaded, so it can fail
  // for lack of voices.
  EXPECT_EQ(SndChannelReserve(0), 1);
  EXPECT_EQ(SndChannelReserve(0), 0) << "already reserved";
  int voice = SndChannelVoice(0);
  ASSERT_GE(voice, 0);
  // Channel 0 is reserved, so the next lowest one is taken.
  EXPECT_EQ(SndChannelReserveAny(), 1);
  EXPECT_EQ(SndChannelPlay(-1, archive, 1, 0, 100), 2) << "reserved channels are never chosen";
  EXPECT_EQ(SndChannelIsFree(0), 0);

  // This call returns the voice and not the channel. The reserved channel keeps the voice it was
  // given above.
  EXPECT_EQ(SndChannelPlayAt(0, archive, 1, 1, 90), voice);
  EXPECT_TRUE(fake.voices[voice].playing);
  EXPECT_EQ(fake.voices[voice].volume, 90);
  fake.Finish(voice);
  SndChannelPlay(-1, archive, 1, 0, 100);  // a load cleans up, but not reserved channels
  EXPECT_EQ(SndChannelVoice(0), voice);

  // Only giving up the reservation returns the voice, and it must happen exactly once, as the
  // count below checks.
  SndChannelUnreserve(0);
  EXPECT_EQ(SndChannelVoice(0), -1);
  EXPECT_EQ(SndChannelIsFree(0), 1);
  EXPECT_EQ(fake.CountExact("deallocate_voice " + std::to_string(voice)), 1);
  SndChannelUnreserveAll();
  EXPECT_EQ(SndChannelVoice(1), -1);
  EXPECT_EQ(SndChannelIsFree(1), 1);
}

TEST_F(SndChannelTest, FreeingAnArchiveReleasesItsChannels) {
  SndArchive* other = SndArchiveCreate(1);
  SndArchiveAdd(other, SndFake::MakeSample(), 0, 0);
  int a = SndChannelPlay(1001, other, 0, 0, 100);
  int keep = SndChannelPlay(1002, archive, 1, 0, 100);
  // Covers both kinds of owner: a keyed channel chosen by the play and a reserved one addressed by
  // its number.
  ASSERT_EQ(SndChannelReserve(10), 1);
  ASSERT_GE(SndChannelPlayAt(10, other, 0, 0, 100), 0);
  // Saved beforehand, because the channel forgets its voice when the archive goes.
  const int voiceA = SndChannelVoice(a);

  // Playing voices still point at this archive's samples, so its channels have to give their
  // voices back as part of the free.
  SndArchiveFree(other);
  EXPECT_EQ(SndChannelVoice(a), -1);
  EXPECT_EQ(SndChannelKey(a), 0);
  EXPECT_EQ(SndChannelVoice(10), -1);
  EXPECT_FALSE(fake.voices[voiceA].used);
  EXPECT_EQ(SndChannelIsPlaying(keep), 1) << "other archives' sounds play on";

  // Had the channel kept the old voice number, these would reach a voice
  // the library gave to another sound.
  int next = SndChannelPlay(7777, archive, 1, 1, 100);
  EXPECT_EQ(SndChannelVoice(next), voiceA) << "the library hands the freed voice to a new sound";
  SndChannelStop(10);
  SndChannelSetPan(10, 10);
  SndChannelSetVolume(10, 10);
  EXPECT_EQ(SndChannelIsPlaying(next), 1);
  // Losing the voice does not end the reservation. The channel stays set aside with no voice until
  // the next load fetches one.
  EXPECT_GE(SndChannelPlayAt(10, archive, 1, 0, 100), 0) << "a reserved channel gets a new voice";
}

TEST_F(SndChannelTest, SoundOffMakesEverythingANoOp) {
  int c = SndChannelPlay(1001, archive, 1, 0, 100);
  // The switch comes before the clearing, so whatever it calls itself is not held against the
  // functions below.
  SndSetEnabled(0);
  fake.calls.clear();
  EXPECT_EQ(SndIsEnabled(), 0);
  EXPECT_EQ(SndChannelPlay(-1, archive, 1, 0, 100), -1);
  EXPECT_EQ(SndChannelPrepare(-1, archive, 1, 0), -1);
  EXPECT_EQ(SndChannelPlayAt(0, archive, 1, 0, 100), -1);
  EXPECT_EQ(SndChannelLoad(0, archive, 1, 0), -1);
  EXPECT_EQ(SndChannelReserve(3), 0);
  EXPECT_EQ(SndChannelReserveAny(), -1);
  // With sound off the answer is -1, while a key that merely does not play gives 0. Code that
  // tests for nonzero would take -1 for playing.
  EXPECT_EQ(SndKeyIsPlaying(1001), -1);
  EXPECT_EQ(SndKeyFindChannel(1001), -1);
  EXPECT_EQ(SndChannelFindFree(), -1);
  EXPECT_EQ(SndChannelIsPlaying(c), 0);
  EXPECT_EQ(SndChannelVoice(c), -1);
  EXPECT_EQ(SndPlaySimple(archive, 1, 0, 100), -1);
  EXPECT_EQ(MidiPlay(nullptr), -1);
  SndChannelStop(c);
  SndStopAll();
  SndStopKey(1001);
  SndKeyStart(1001);
  SndChannelSetVolume(c, 1);
  SndChannelUnreserveAll();
  MidiStop();
  MidiPause();
  MidiResume();
  EXPECT_EQ(MidiSeek(10), -1);
  // The message after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(fake.calls.empty()) << fake.calls.front();
  // Switching off neither stops the voice nor clears the key, so the sound started at the top is
  // still found.
  SndSetEnabled(1);
  EXPECT_EQ(SndKeyIsPlaying(1001), 1) << "switching back on finds the channel as it was";
}

TEST_F(SndChannelTest, PlaySimpleUsesTheLibrarysOwnVoices) {
  // The volume is clamped from 300 to 255. The frequency of 1000 is the library's relative scale,
  // where 1000 is the sample's own pitch, and not a rate in hertz as in SndChannelSetFreq.
  EXPECT_EQ(SndPlaySimple(archive, 1, 0, 300), 0);
  EXPECT_EQ(fake.lastPlayed, SndArchiveGet(archive, 1, 0));
  EXPECT_EQ(fake.lastPlayedVolume, 255);
  EXPECT_EQ(fake.lastPlayedPan, 128);
  EXPECT_EQ(fake.lastPlayedFreq, 1000);
  EXPECT_EQ(fake.lastPlayedLoop, 0);
  SndPlaySimpleLooped(archive, 1, 1, 10);
  EXPECT_EQ(fake.lastPlayedLoop, 1);
  SndPlaySimpleEx(archive, 1, 0, 10, 30, 2000);
  EXPECT_EQ(fake.lastPlayedPan, 30);
  EXPECT_EQ(fake.lastPlayedFreq, 2000);
  EXPECT_EQ(SndPlaySimple(archive, 7, 7, 10), -1);
  // These plays bypass the channel table, so they have no channel number to stop or pan later.
  EXPECT_EQ(fake.Count("allocate_voice"), 0);
}

TEST_F(SndChannelTest, MidiWrappersReachTheLibrary) {
  MidiPlay(nullptr);
  MidiPlayLooped(nullptr, 0, -1);
  MidiPause();
  MidiResume();
  MidiSeek(42);
  MidiStop();
  // The 0 is the loop flag: MidiPlay plays once, while the looped call passes its start and end
  // positions through.
  EXPECT_EQ(fake.Count("play_midi 0"), 1);
  EXPECT_EQ(fake.Count("play_looped_midi 0 -1"), 1);
  EXPECT_EQ(fake.Count("midi_pause"), 1);
  EXPECT_EQ(fake.Count("midi_resume"), 1);
  EXPECT_EQ(fake.Count("midi_seek 42"), 1);
  EXPECT_EQ(fake.Count("stop_midi"), 1);
  EXPECT_EQ(MidiLoad(nullptr), nullptr);
  MidiFree(nullptr);
  EXPECT_EQ(fake.Count("destroy_midi"), 0);
}

TEST(SndChannelNoVoices, NoVoiceLeftEndsThePlay) {
  // The fake has no voices at all, so each allocation fails. The sample itself exists, which
  // separates this case from a missing sound.
  SndFake fake(0);
  ASSERT_EQ(SndInstall(-1, -1, 0), 1);
  SndArchive* a = SndArchiveCreate(1);
  SndArchiveAdd(a, SndFake::MakeSample(), 0, 0);
  EXPECT_EQ(SndChannelPlay(5000, a, 0, 0, 100), -1);
  EXPECT_EQ(SndKeyFindChannel(5000), -1) << "no key without a voice";
  // A reservation includes a voice, so without one it is refused and the channel stays unmarked.
  EXPECT_EQ(SndChannelReserve(3), 0);
  EXPECT_EQ(SndChannelVoice(3), -1);
  EXPECT_EQ(SndChannelReserveAny(), -1);
  EXPECT_EQ(fake.Count("voice_"), 0);
  EXPECT_EQ(fake.badVoiceCalls, 0);
  SndArchiveFree(a);
}

// The pre-loading worker may free a character's sounds while the game
// thread plays others: the release and the channel operations take turns.
TEST(SndChannelThreads, ArchiveFreedOnAnotherThreadWhileOthersPlay) {
  SndFake fake;
  ASSERT_EQ(SndInstall(-1, -1, 0), 1);
  SndArchive* mine = SndArchiveCreate(1);
  SndArchiveAdd(mine, SndFake::MakeSample(), 0, 0);
  for (int round = 0; round < 100; ++round) {
    SndArchive* other = SndArchiveCreate(1);
    SndArchiveAdd(other, SndFake::MakeSample(), 0, 0);
    // Eight channels hold voices on the archive that is about to go, so the free has real work to
    // do while the loop below runs.
    for (int k = 0; k < 8; ++k) ASSERT_GE(SndChannelPlay(2000 + k, other, 0, 0, 100), 0);
    // The pointer is captured by value and this thread does not use it again, so the worker is the
    // only one to touch the archive from here on.
    std::thread worker([other] { SndArchiveFree(other); });
    for (int i = 0; i < 40; ++i) {
      // The channel is not checked, because the calls that follow accept -1 as well.
      int c = SndChannelPlay(-1, mine, 0, 0, 100);
      SndChannelSetPan(c, 5);
      // Keys 2000 to 2007 are the ones being released. Forty steps pass over each of them five
      // times, so queries and stops can fall before, during or after the free.
      SndKeyIsPlaying(2000 + i % 8);
      SndStopKey(2000 + i % 8);
      SndChannelStop(c);
    }
    // Joining ends the round before the next archive is made, and after the last round it makes
    // the fake's counter safe to read.
    worker.join();
  }
  EXPECT_EQ(fake.badVoiceCalls, 0);
  SndArchiveFree(mine);
}

}  // namespace
