// Installing and removing sound: device names, the mapping of the
// configuration's Windows driver ids, voice detection, the fallbacks on a
// machine without a sound card, and master volumes.
#include <allegro.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "lib/snd-lib.h"
#include "lib/util.h"
#include "platform/driver-map.h"
#include "support/snd-fake.h"

namespace {

TEST(SndDeviceNames, WaveDevices) {
  // Names match as a whole and in any case. The DirectX names take exactly one digit, so dx and
  // dx10 are unknown. Unknown is -2, because -1 already means automatic and 0 means none.
  struct Case {
    const char* name;
    int32_t id;
  };
  const Case cases[] = {
      {"none", 0},          {"NONE", 0},           {"auto", -1},          {"Auto", -1},
      {"dx0", DigiDirectX(0)}, {"DX9", DigiDirectX(9)}, {"dxa0", DigiDirectAmx(0)}, {"DxA7", DigiDirectAmx(7)},
      {"waveoutA", DigiWaveOut(0)}, {"WAVEOUTB", DigiWaveOut(1)}, {"waveoutC", -2}, {"dx", -2},
      {"dxa", -2},          {"dx10", -2},          {"dxb1", -2},          {"dx 1", -2},
      {"", -2},             {"nonex", -2},         {"mid0", -2},          {"digmid", -2},
  };
  for (const Case& c : cases) EXPECT_EQ(SndWavDeviceParse(c.name), c.id) << c.name;
  EXPECT_EQ(SndWavDeviceParse(nullptr), -2);
  // The number goes into the last character, counted from 'A', so device 1 ends in 'B'.
  EXPECT_EQ(DigiDirectX(1), DriverId('D', 'X', 'A', 'B')) << "the configuration's four-character codes";
}

TEST(SndDeviceNames, MidiDevices) {
  // MIDI has its own set of names: dx0 is unknown here, just as mid0 and digmid are for wave
  // devices. mid takes a single digit, so mid12 is refused.
  struct Case {
    const char* name;
    int32_t id;
  };
  const Case cases[] = {
      {"none", 0},  {"auto", -1},  {"mapper", kMidiWin32Mapper}, {"MAPPER", kMidiWin32Mapper},
      {"mid0", MidiWin32(0)}, {"MID3", MidiWin32(3)}, {"digmid", kMidiDigmid}, {"DigMid", kMidiDigmid},
      {"mid", -2},  {"mid12", -2}, {"midx", -2},  {"dx0", -2},  {"", -2},
  };
  for (const Case& c : cases) EXPECT_EQ(SndMidiDeviceParse(c.name), c.id) << c.name;
  EXPECT_EQ(SndMidiDeviceParse(nullptr), -2);
}

TEST(SndDeviceNames, WindowsIdsMapToLinuxDrivers) {
  // None and automatic keep their meaning. A Windows device has no counterpart here and becomes
  // autodetection, so an old configuration still gives sound. DIGMID is the exception, since it is
  // a driver of the library itself.
  struct Case {
    int32_t configured, allegro;
  };
  const Case digi[] = {{0, DIGI_NONE},
                       {-1, DIGI_AUTODETECT},
                       {DigiDirectX(0), DIGI_AUTODETECT},
                       {DigiDirectX(9), DIGI_AUTODETECT},
                       {DigiDirectAmx(3), DIGI_AUTODETECT},
                       {DigiWaveOut(0), DIGI_AUTODETECT},
                       {DigiWaveOut(1), DIGI_AUTODETECT}};
  for (const Case& c : digi) EXPECT_EQ(DriverDigiToAllegro(c.configured), c.allegro) << c.configured;
  const Case midi[] = {{0, MIDI_NONE},
                       {-1, MIDI_AUTODETECT},
                       {kMidiDigmid, MIDI_DIGMID},
                       {kMidiWin32Mapper, MIDI_AUTODETECT},
                       {MidiWin32(0), MIDI_AUTODETECT},
                       {MidiWin32(9), MIDI_AUTODETECT}};
  for (const Case& c : midi) EXPECT_EQ(DriverMidiToAllegro(c.configured), c.allegro) << c.configured;
}

class SndInstallTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Some tests end without an installation, which is fine because removing is harmless then. The
    // error code is shared by the process and must not reach the next test.
    SndRemove();
    UtilErrorSet(kErrNone);
  }
  SndFake fake;
};

TEST_F(SndInstallTest, AutoSidesSkipDetection) {
  // A voice limit of 16 is asked for and yet not passed on, because with automatic drivers there
  // is no detected count to compare it with.
  ASSERT_EQ(SndInstall(-1, -1, 16), 1);
  EXPECT_EQ(fake.Count("detect_"), 0) << "detecting the autodetect id can report no voices";
  EXPECT_EQ(fake.reservedDigi, -1) << "the library's default; the limit applies only to a detected count";
  EXPECT_EQ(fake.reservedMidi, -1);
  EXPECT_EQ(fake.installedDigi, DIGI_AUTODETECT);
  EXPECT_EQ(fake.installedMidi, MIDI_AUTODETECT);
  EXPECT_EQ(fake.Count("override_config"), 0) << "both sides auto: no configuration text";
  EXPECT_EQ(SndIsEnabled(), 1);
  EXPECT_EQ(SndIsInstalled(), 1);
}

TEST_F(SndInstallTest, WindowsIdsInstallAsAutodetectWithoutWindowsNames) {
  ASSERT_EQ(SndInstall(DigiDirectX(0), MidiWin32(0), 0), 1);
  EXPECT_EQ(fake.installedDigi, DIGI_AUTODETECT);
  EXPECT_EQ(fake.installedMidi, MIDI_AUTODETECT);
  EXPECT_EQ(fake.Count("detect_"), 0);
  // Unlike a plain -1 on both sides, named ids do produce a configuration text. It holds only the
  // section line, because ids that became automatic write no card entry.
  EXPECT_EQ(fake.config, "[sound]\n");
  EXPECT_EQ(fake.config.find("DXA"), std::string::npos);
  EXPECT_EQ(fake.config.find("W32"), std::string::npos);
}

TEST_F(SndInstallTest, NamedDriversAreDetectedAndLimited) {
  // The first three fields are the request, the next two what the fake reports, and the rest what
  // must reach the library. A reserved count of -1 leaves the library's default.
  struct Case {
    int32_t digi, midi, limit;
    int detectedDigi, detectedMidi;
    int reservedDigi, reservedMidi;
    const char* config;
  };
  // The first three rows show MIDI detection: 0xFFFF and -1 are no usable counts and become 9,
  // while 12 is taken as it is. The DIGI_OSS rows show the limit against 64 detected voices: 8
  // gives 8, 100 is cut to 64, and 0 means no limit. The row with -1 and a limit of 8 reserves
  // nothing, because automatic drivers are not detected.
  const Case cases[] = {
      {0, kMidiDigmid, 0, 64, 0xFFFF, -1, 9, "[sound]\ndigi_card=0\nmidi_card=DIGI\n"},
      {0, kMidiDigmid, 0, 64, -1, -1, 9, "[sound]\ndigi_card=0\nmidi_card=DIGI\n"},
      {0, kMidiDigmid, 0, 64, 12, -1, 12, "[sound]\ndigi_card=0\nmidi_card=DIGI\n"},
      {0, 0, 0, 64, 0, -1, -1, "[sound]\ndigi_card=0\nmidi_card=0\n"},
      {-1, 0, 8, 64, 0, -1, -1, "[sound]\nmidi_card=0\n"},
      // An id of this platform passes through and is detected.
      {DIGI_OSS, 0, 8, 64, 0, 8, -1, "[sound]\nmidi_card=0\n"},
      {DIGI_OSS, 0, 64, 64, 0, 64, -1, "[sound]\nmidi_card=0\n"},
      {DIGI_OSS, 0, 100, 64, 0, 64, -1, "[sound]\nmidi_card=0\n"},
      {DIGI_OSS, 0, 0, 64, 0, 64, -1, "[sound]\nmidi_card=0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.config);
    fake.digiDetected = c.detectedDigi;
    fake.midiDetected = c.detectedMidi;
    ASSERT_EQ(SndInstall(c.digi, c.midi, c.limit), 1);
    EXPECT_EQ(fake.reservedDigi, c.reservedDigi);
    EXPECT_EQ(fake.reservedMidi, c.reservedMidi);
    EXPECT_EQ(fake.config, c.config);
    // A second installation is refused while the first stands, so each case has to remove its own.
    SndRemove();
  }
}

TEST_F(SndInstallTest, DetectedZeroVoicesFails) {
  // Digital sound is off in this request, so the zero on the MIDI side alone must make it fail.
  fake.midiDetected = 0;
  UtilErrorSet(kErrNone);
  EXPECT_EQ(SndInstall(0, kMidiDigmid, 0), 0);
  EXPECT_EQ(UtilErrorGet(), kErrSound);
  // The roles are swapped: MIDI would have voices now, and the digital side reports none.
  fake.midiDetected = 9;
  fake.digiDetected = 0;
  EXPECT_EQ(SndInstall(DIGI_OSS, 0, 0), 0);
  EXPECT_EQ(SndIsInstalled(), 0);
  // The failure is noticed before the library is asked to install, so there is nothing to undo.
  EXPECT_EQ(fake.Count("install_sound"), 0);
}

TEST_F(SndInstallTest, SuccessRestoresTheErrorCodeAndSecondInstallFails) {
  // An error from elsewhere is pending. A successful installation must hand it back unchanged,
  // while the refused one below replaces it with the sound error.
  UtilErrorSet(kErrFonts);
  ASSERT_EQ(SndInstall(0, 0, 0), 1);
  EXPECT_EQ(UtilErrorGet(), kErrFonts);
  EXPECT_EQ(SndInstall(0, 0, 0), 0) << "already installed";
  EXPECT_EQ(UtilErrorGet(), kErrSound);
  EXPECT_EQ(SndIsInstalled(), 1);
}

// The start-up order: as configured, then without MIDI, then without
// digital sound.
int InstallWithFallbacks(int32_t digi, int32_t midi, int32_t voices) {
  // Returns the number of the step that worked, or 0 if none did. Each failed try must leave sound
  // uninstalled, or the next one would be refused as a second installation.
  if (SndInstall(digi, midi, voices)) return 1;
  if (SndInstall(digi, 0, voices)) return 2;
  if (SndInstall(0, 0, voices)) return 3;
  return 0;
}

TEST_F(SndInstallTest, NoSoundCardFallsBackToNoSound) {
  fake.noCard = true;
  // Steps 1 and 2 still ask for a digital card and fail. Step 3 asks for no driver at all and
  // succeeds.
  EXPECT_EQ(InstallWithFallbacks(-1, -1, 32), 3);
  EXPECT_EQ(SndIsInstalled(), 1);
  EXPECT_EQ(fake.installedDigi, DIGI_NONE);
  EXPECT_EQ(fake.installedMidi, MIDI_NONE);
  // Channels work as far as the voices allow; with none, nothing happens.
  SndArchive* a = SndArchiveCreate(1);
  SndArchiveAdd(a, SndFake::MakeSample(), 0, 0);
  // The result is not checked, since it depends on whether the driver-less setup offers voices.
  SndPlay(0, 0, 100, a);
  SndStopAll();
  SndArchiveFree(a);
  EXPECT_EQ(fake.badVoiceCalls, 0);
}

TEST_F(SndInstallTest, RemoveTwiceIsHarmlessAndEnablingNeedsAnInstall) {
  ASSERT_EQ(SndInstall(-1, -1, 0), 1);
  SndArchive* a = SndArchiveCreate(1);
  SndArchiveAdd(a, SndFake::MakeSample(), 0, 0);
  ASSERT_GE(SndChannelPlay(1001, a, 0, 0, 100), 0);
  SndRemove();
  SndRemove();
  // The second removal must stop before it reaches the library.
  EXPECT_EQ(fake.Count("remove_sound"), 1);
  EXPECT_EQ(SndIsInstalled(), 0);
  EXPECT_EQ(SndIsEnabled(), 0);
  SndSetEnabled(1);
  EXPECT_EQ(SndIsEnabled(), 0) << "no channel table to act on";
  // The enable request was ignored, so the play is refused instead of reaching channels that are
  // gone.
  EXPECT_EQ(SndChannelPlay(-1, a, 0, 0, 100), -1);
  // An archive may outlive the installation. Its samples are still destroyed, as the next check
  // shows.
  SndArchiveFree(a);  // after removal: no channel to release
  EXPECT_EQ(fake.LiveSamples(), 0);
  // And sound can be installed again.
  ASSERT_EQ(SndInstall(-1, -1, 0), 1);
  EXPECT_EQ(SndIsEnabled(), 1);
}

TEST_F(SndInstallTest, MasterVolumes) {
  ASSERT_EQ(SndInstall(-1, -1, 0), 1);
  int32_t digi = 0, midi = 0;
  SndMasterVolumeGet(&digi, &midi);
  EXPECT_EQ(digi, 127);
  EXPECT_EQ(midi, 127);
  // The raw setter ignores the configuration and only clamps, so 300 becomes 255 and -20 becomes
  // 0.
  SndMasterVolumeSetRaw(300, -20);
  SndMasterVolumeGet(&digi, &midi);
  EXPECT_EQ(digi, 255);
  EXPECT_EQ(midi, 0);
  EXPECT_EQ(fake.calls.back(), "set_volume 255 0");

  SndGameConfig config;
  config.optWavVolume = 25;
  config.optMidiVolume = 100;
  SndGameConfigSet(config);
  // The value is scaled by twice the configured percentage: 200 at 25 gives 100, and 100 at 100
  // gives 200 further down. A -1 means leave that side alone and is passed on unscaled.
  SndMasterVolumeSet(200, -1);
  EXPECT_EQ(fake.calls.back(), "set_volume 100 -1") << "only the digital master volume changes";
  SndMasterVolumeSet(-1, 100);
  EXPECT_EQ(fake.calls.back(), "set_volume -1 200");
  // -50 at 25 percent scales to -25, which becomes 0. Twice 2000000000 does not fit in 32 bits, so
  // the scaling must not wrap round to a negative number.
  SndMasterVolumeSet(-50, 2000000000);
  EXPECT_EQ(fake.calls.back(), "set_volume 0 255") << "scaled values are clamped, never taken for -1";

  config.soundOn = 0;
  SndGameConfigSet(config);
  // The number of recorded calls before and after shows that nothing at all was sent, not even
  // unchanged values.
  size_t calls = fake.calls.size();
  SndMasterVolumeSet(100, 100);
  EXPECT_EQ(fake.calls.size(), calls) << "sound setting off";
  SndGameConfigSet(SndGameConfig{});
}

// The real library with the system driver of the tests: no sound card, no
// display. Only the driver-less install runs in this process.
TEST(SndInstallAllegro, NoSoundDriversInstallAndChannelsDoNothingHarmful) {
  ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0);
  ASSERT_EQ(SndInstall(0, 0, 0), 1);
  SndArchive* a = SndArchiveCreate(1);
  SndArchiveAdd(a, create_sample(8, 0, 8000, 10), 0, 0);
  // The channel may be -1 here, depending on the voices of the silent driver. The calls after it
  // must cope with either.
  int c = SndChannelPlay(1001, a, 0, 0, 100);
  SndChannelSetPan(c, 10);
  SndChannelStop(c);
  SndPlaySimple(a, 0, 0, 100);
  SndArchiveFree(a);
  SndRemove();
  SndRemove();
}

// Autodetection probes real drivers, which on some machines may wait for a
// sound server: it runs in a child process that an alarm ends.
TEST(SndInstallAllegroDeathTest, AutodetectFallsBackWithoutBlocking) {
  // In this style the child starts the program afresh instead of only forking, so it does not
  // inherit threads or library state from earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The alarm ends a blocked child by a signal, which is not an exit with code 0 and so fails the
  // check. Code 2 means the library did not start, and code 1 that every fallback failed. Leaving
  // through _exit skips the handler registered with atexit, which could block in turn.
  EXPECT_EXIT(
      {
        alarm(60);
        if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) _exit(2);
        int step = InstallWithFallbacks(-1, -1, 16);
        SndRemove();
        _exit(step > 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
