// CD audio over a fake drive: positions turned into disc frames through the
// table of contents, looping through the status poll, pause and resume, the
// queries; then the music front end over the real CD entry points, and a
// device that does not open.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "lib/bgm.h"
#include "lib/cd-audio.h"
#include "lib/snd-lib.h"
#include "lib/util.h"
#include "support/cd-drive-fake.h"
#include "support/log-fixture.h"
#include "support/snd-fake.h"

namespace {

// The fake's positions and track lengths are disc frames, so times in seconds are multiplied by
// this first.
constexpr int32_t kSecond = kCdFramesPerSecond;

// Each test calls the CD entry points and then reads what reached the fake: its last play command,
// the count of each command, its position. Tests move the disc on with drive.Advance.
class CdAudioTest : public LogInTempDir {
 protected:
  void SetUp() override {
    LogInTempDir::SetUp();
    // Three tracks: 30 s of audio, 20 s of audio, a 10 s data track.
    drive.tracks = {{30 * kSecond}, {20 * kSecond}, {10 * kSecond, true}};
  }

  // The end is exclusive and may be one past the last track: on the three-track disc Range(3, 4)
  // runs to the lead-out.
  std::string Range(int32_t from, int32_t to) const {
    return "play " + std::to_string(drive.Start(from)) + " " + std::to_string(drive.Start(to));
  }

  CdDriveFake drive;
};

TEST_F(CdAudioTest, ATrackPlaysFromItsStartToTheNextTracksStart) {
  ASSERT_EQ(CdAudioOpen(nullptr), 0);
  EXPECT_EQ(drive.path, kCdDefaultDrive);
  // Seconds sit above the frames byte, so 30 whole seconds give 30 << 8 = 7680.
  EXPECT_EQ(CdAudioTrackLength(1), 30 << 8) << "0:30:00 in MSF form";
  EXPECT_EQ(CdAudioTrackLength(3), 10 << 8) << "the last track ends at the lead-out";
  ASSERT_EQ(CdAudioPlayOnce(2), 0);
  EXPECT_EQ(drive.LastPlay(), Range(2, 3));
  EXPECT_EQ(CdAudioIsPlaying(), 1);
  // 5 s into a 20 s track, so the drive is still inside track 2.
  drive.Advance(5 * kSecond);
  EXPECT_EQ(CdAudioCurrentTrack(), 2);
  ASSERT_EQ(CdAudioPlayOnce(3), 0);
  EXPECT_EQ(drive.LastPlay(), Range(3, 4));
}

TEST_F(CdAudioTest, ATrackWhoseLengthCannotBeReadPlaysToTheNextStartThatCan) {
  // Track 3's entry cannot be read. Track 2 ends where track 3 starts, so its length is unknown
  // and the play runs on to track 4's start.
  drive.tracks = {{30 * kSecond}, {20 * kSecond}, {10 * kSecond, false, true}, {15 * kSecond}};
  ASSERT_EQ(CdAudioOpen("/dev/sr0"), 0);
  EXPECT_EQ(CdAudioTrackLength(2), -1);
  ASSERT_EQ(CdAudioPlayOnce(2), 0);
  EXPECT_EQ(drive.LastPlay(), Range(2, 4));
  // The failure is -1, because 0 already means a data track.
  EXPECT_EQ(CdAudioTrackIsAudio(3), -1);
}

TEST_F(CdAudioTest, ALoopRestartsOnlyWhenItsPlayCompletes) {
  ASSERT_EQ(CdAudioOpen(nullptr), 0);
  ASSERT_EQ(CdAudioPlayLooped(1), 0);
  drive.Advance(10 * kSecond);
  CdAudioPoll();
  EXPECT_EQ(drive.Count("play"), 1) << "still playing";
  // 10 + 30 s goes past the end of the 30 s track, so the play completes.
  drive.Advance(30 * kSecond);
  // A query may read the completion before the poll does. The poll after it must still restart the
  // loop, so the completion has to be remembered.
  EXPECT_EQ(CdAudioIsPlaying(), 0) << "this status read sees the completion first";
  CdAudioPoll();
  EXPECT_EQ(drive.Count("play"), 2) << "completed: played again";
  EXPECT_EQ(drive.LastPlay(), Range(1, 2));
  CdAudioPoll();
  EXPECT_EQ(drive.Count("play"), 2) << "one restart per completion";

  // A stop, and a play that ends in an error, restart nothing.
  CdAudioStop();
  CdAudioPoll();
  EXPECT_EQ(drive.Count("play"), 2);
  // This play is the third one counted; the poll after the error must not add a fourth.
  ASSERT_EQ(CdAudioPlayLooped(2), 0);
  drive.playing = false;
  drive.errored = true;
  CdAudioPoll();
  EXPECT_EQ(drive.Count("play"), 3);

  // A track played once ends for good.
  ASSERT_EQ(CdAudioPlayOnce(2), 0);
  // 20 s is the whole of track 2, so the play completes as a loop's would, but the count stays at
  // the four plays asked for.
  drive.Advance(20 * kSecond);
  CdAudioPoll();
  EXPECT_EQ(drive.Count("play"), 4);
}

TEST_F(CdAudioTest, APausedAndResumedLoopPlaysToTheTracksEndOnce) {
  ASSERT_EQ(CdAudioOpen(nullptr), 0);
  ASSERT_EQ(CdAudioPlayLooped(2), 0);
  drive.Advance(5 * kSecond);
  CdAudioPause();
  EXPECT_EQ(CdAudioIsPaused(), 1);
  EXPECT_EQ(CdAudioIsPlaying(), 0);
  // A poll during the pause must not take the halted drive for a finished play; the play count of
  // 1 below covers this too.
  CdAudioPoll();
  CdAudioResume();
  EXPECT_EQ(CdAudioIsPaused(), 0);
  EXPECT_EQ(drive.Count("resume"), 1);
  EXPECT_EQ(CdAudioIsPlaying(), 1);
  // 5 s before the pause and 15 s after it make up the 20 s of track 2.
  drive.Advance(15 * kSecond);
  EXPECT_EQ(drive.position, drive.Start(3)) << "to the track's end";
  CdAudioPoll();
  EXPECT_EQ(drive.Count("play"), 1) << "the resumed play is not looped";
  CdAudioResume();
  EXPECT_EQ(drive.Count("resume"), 1) << "only a paused track resumes";
}

TEST_F(CdAudioTest, QueriesAndTheirFailures) {
  EXPECT_EQ(CdAudioTrackIsAudio(1), -1) << "closed";
  EXPECT_EQ(CdAudioPlay(1, 0), ENODEV);
  ASSERT_EQ(CdAudioOpen(nullptr), 0);
  int first = 0, last = 0;
  ASSERT_EQ(CdAudioTrackRange(&first, &last), 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 3);
  EXPECT_EQ(CdAudioTrackIsAudio(1), 1);
  EXPECT_EQ(CdAudioTrackIsAudio(3), 0) << "data";
  EXPECT_EQ(CdAudioTrackIsAudio(4), -1);
  int left = 0, right = 0;
  // The levels set do not come back: 10 and 20 go in, and both sides read 128.
  CdAudioVolumeSet(10, 20);
  CdAudioVolumeGet(&left, &right);
  EXPECT_EQ(left, 128);
  EXPECT_EQ(right, 128);

  ASSERT_EQ(CdAudioPlayOnce(1), 0);
  drive.statusFails = true;
  EXPECT_EQ(CdAudioIsPlaying(), 0) << "a failed status query is not playing";
  EXPECT_EQ(CdAudioCurrentTrack(), 0);
  // The status must work again here, or the pause and door checks below would run against a
  // failing drive.
  drive.statusFails = false;

  // Opening the door drops the paused state, so no later resume can act on a disc that may have
  // changed.
  CdAudioPause();
  EXPECT_EQ(CdAudioDoorOpen(), 0);
  EXPECT_EQ(CdAudioIsPaused(), 0);
  EXPECT_EQ(CdAudioDoorClose(), 0);

  // The drive stays open while its table of contents is emptied, so the range query itself has to
  // fail.
  drive.tracks.clear();
  EXPECT_EQ(CdAudioTrackRange(&first, &last), -1) << "no tracks";
  drive.noDisc = true;
  EXPECT_EQ(CdAudioTrackRange(&first, &last), -1) << "no disc";
  EXPECT_NE(CdAudioPlay(1, 1), 0);
}

TEST_F(CdAudioTest, ANameThatDoesNotFitIsRefused) {
  // The x's alone number kCdDriveNameSize, and "/dev/" adds five more characters.
  const std::string longName = "/dev/" + std::string(kCdDriveNameSize, 'x');
  EXPECT_EQ(CdAudioOpen(longName.c_str()), ENAMETOOLONG);
  EXPECT_EQ(drive.Count("open"), 0) << "never opened cut short";
  EXPECT_EQ(CdAudioTrackIsAudio(1), -1);
}

// The music front end over the real CD entry points and the fake drive.
class CdMusicTest : public CdAudioTest {
 protected:
  void SetUp() override {
    CdAudioTest::SetUp();
    SndGameConfigSet(SndGameConfig{});
    // The config holds a pointer, so a test that assigns tick changes what the next BgmTick sees
    // without setting the config again.
    config.gameTick = &tick;
    BgmConfigSet(config);
  }
  void TearDown() override {
    // The music stops while the drive is still open. The config is then replaced because it points
    // at this fixture's tick, which is about to go away.
    BgmStop(&music);
    BgmCdClose();
    BgmConfigSet(BgmConfig{});
    CdAudioTest::TearDown();
  }

  SndFakeInstalled sound;
  BgmConfig config;
  int32_t tick = 0;
  MusicState music{};
};

TEST_F(CdMusicTest, TheRandomPickFromADataAndAnAudioTrackIsTrackTwo) {
  drive.tracks = {{40 * kSecond, true}, {25 * kSecond}};
  // One seed could land on track 2 by luck; twenty make it very unlikely that a pick which ignores
  // the track type passes.
  for (uint32_t seed = 1; seed <= 20; ++seed) {
    UtilRandSeed(seed);
    ASSERT_EQ(BgmFilePlay(&music, "sound/0.da", 1, 0), 1);
    ASSERT_EQ(music.playing, 1);
    EXPECT_EQ(drive.LastPlay(), Range(2, 3));
    BgmStop(&music);
  }
}

TEST_F(CdMusicTest, TheMusicPollRestartsALoopedTrackEverySixthTick) {
  ASSERT_EQ(BgmFilePlay(&music, "2.da", 1, 0), 1);
  ASSERT_EQ(drive.Count("play"), 1);
  // Track 2 lasts 20 s, so its play is complete before the first tick below.
  drive.Advance(20 * kSecond);
  // 7 is not a multiple of 6 and 12 is, so only the second BgmTick polls the drive.
  tick = 7;
  BgmTick(&music);
  EXPECT_EQ(drive.Count("play"), 1) << "not a sixth tick";
  tick = 12;
  BgmTick(&music);
  EXPECT_EQ(drive.Count("play"), 2);
  EXPECT_EQ(drive.LastPlay(), Range(2, 3));
  drive.statusFails = true;
  EXPECT_EQ(BgmCdPlay(1, 1), 1) << "a failed status query does not block the next track";
  EXPECT_EQ(drive.LastPlay(), Range(1, 2));
}

TEST_F(CdMusicTest, WithNoDriveOneLineNamesTheDeviceAndTheMusicIsSilent) {
  drive.openError = ENOENT;
  std::strcpy(config.cdaDevice, "/dev/sr9");
  BgmConfigSet(config);
  for (const char* name : {"2.da", "0.da", "3.da"}) {
    // A missing drive is no error to the caller: the result is 1 and the error text stays empty,
    // while playing stays 0.
    EXPECT_EQ(BgmFilePlay(&music, name, 1, 0), 1) << name;
    EXPECT_EQ(music.playing, 0);
    EXPECT_STREQ(UtilErrorText(), "");
  }
  EXPECT_EQ(drive.Count("play"), 0);
  // Three plays were tried, yet the log holds one line, so the failure is not reported again for
  // each track.
  EXPECT_EQ(LogBody(), "CD audio is off, the drive does not open: /dev/sr9: no such device\n");
}

// The program's drive on this machine: no CD drive at the named path.
TEST_F(CdMusicTest, ThePlatformDriveOnAPathWithNoDevice) {
  // Null takes the fake away and puts the program's own drive back.
  CdAudioDriveSet(nullptr);
  const std::string missing = dir / "no-drive";
  // An ordinary file exists but does not answer CD requests, which gives ENOTTY where the missing
  // path gives ENOENT.
  const std::string file = dir.Write("not-a-drive", "data");
  EXPECT_EQ(CdAudioOpen(missing.c_str()), ENOENT);
  EXPECT_EQ(CdAudioOpen(file.c_str()), ENOTTY);
  EXPECT_EQ(CdAudioTrackIsAudio(1), -1);
  EXPECT_EQ(LogBody(), "CD audio is off, the drive does not open: " + missing +
                           ": No such file or directory\nCD audio is off, the drive does not open: " + file +
                           ": not a CD drive\n");
}

}  // namespace
