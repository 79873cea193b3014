// The music front end over its sources' seams: MIDI through the sound
// library's recording backend (real songs read by the library's loader),
// modules on a recording player, plug-ins on a recording host, CD tracks on
// a fake disc. The demo content's songs are played as the screens play
// them.
#include <allegro.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "lib/bgm.h"
#include "lib/snd-lib.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "support/bgm-fake.h"
#include "support/gfx-fixture.h"
#include "support/log-fixture.h"
#include "support/snd-fake.h"
#include "support/txt-text.h"

namespace {

const std::string kRun = std::string(TAROX_BINARY_DIR) + "/../game/";

std::string Demo(const char* name) { return kRun + name; }

// Each test drives one or two MusicState values through the public calls and then reads what the
// recording sources were asked to do. The teardown doubles as a leak check for songs and modules.
class BgmTest : public LogInTempDir {
 protected:
  void SetUp() override {
    LogInTempDir::SetUp();
    TestAllegroInit();
    sound.fake.realMidi = true;
    SndGameConfigSet(SndGameConfig{});
    config.midiVolume = 120;
    // The configuration points at the fixture's own focus flag and tick, so a test changes the
    // focus by assigning to the flag.
    config.windowActive = &focus;
    config.gameTick = &tick;
    BgmConfigSet(config);
    ASSERT_EQ(BgmPluginInit(), 1);
    BgmCdOpen(nullptr);
    // The error text is global, and several tests expect it to be empty afterwards.
    UtilErrorTextSet("");
  }

  // The musics stop before their sources shut down, so that songs and modules are freed through a
  // working player. The counts are checked last, when nothing may be left.
  void TearDown() override {
    BgmStop(&music);
    BgmStop(&stage);
    BgmCdClose();
    BgmPluginShutdown();
    BgmModShutdown();
    // Drops the pointers to focus and tick before the fixture is destroyed.
    BgmConfigSet(BgmConfig{});
    SndGameConfigSet(SndGameConfig{});
    EXPECT_EQ(sound.fake.liveMidis, 0) << "every song freed";
    EXPECT_TRUE(mod.live.empty()) << "every module freed";
    EXPECT_FALSE(mod.installed) << "the module player removed";
    LogInTempDir::TearDown();
  }

  // Changes pile up in the fixture's config. A test that needs the earlier values again has to
  // save them and set them back.
  void Configure(void (*change)(BgmConfig*)) {
    change(&config);
    BgmConfigSet(config);
  }

  // Whether the source of the music's kind is paused on its device.
  bool DevicePaused(int32_t kind) const {
    switch (kind) {
      // Judged from the balance of recorded calls, so a repeated pause with no matching resume
      // would show up as a device left paused. It needs the calls of both kinds to be kept since
      // the music started.
      case kBgmMidi: return sound.fake.Count("midi_pause") > sound.fake.Count("midi_resume");
      case kBgmModule: return mod.paused;
      case kBgmPlugin: return host.paused;
      case kBgmCd: return cd.paused;
      default: return false;
    }
  }

  SndFakeInstalled sound;
  BgmModFake mod;
  BgmHostFake host;
  BgmCdFake cd;
  BgmConfig config;
  std::atomic<int32_t> focus{1};
  int32_t tick = 0;
  MusicState music{};
  MusicState stage{};
};

struct DemoSong {
  const char* file;
  int32_t kind;
};
const DemoSong kDemoSongs[] = {
    {"sound/title.mid", kBgmMidi},  {"sound/select.xm", kBgmModule}, {"sound/versus.mid", kBgmMidi},
    {"sound/terrace.xm", kBgmModule}, {"data/intro.mid", kBgmMidi},
};

TEST_F(BgmTest, FilePlayStartsEachDemoSongLooped) {
  for (const DemoSong& song : kDemoSongs) {
    SCOPED_TRACE(song.file);
    // The records are emptied for each song, so the counts of 1 below belong to this song alone.
    sound.fake.calls.clear();
    mod.calls.clear();
    const std::string path = Demo(song.file);
    ASSERT_EQ(BgmFilePlay(&music, path.c_str(), 1, 30), 1) << UtilErrorText();
    EXPECT_EQ(sound.fake.CountExact("set_volume 200 120"), 1) << "master volumes from the configuration";
    EXPECT_EQ(music.kind, song.kind);
    EXPECT_EQ(music.playing, 1);
    EXPECT_EQ(music.loop, 1);
    EXPECT_EQ(music.volOffset, 30);
    EXPECT_STREQ(music.fileName, path.c_str());
    if (song.kind == kBgmMidi) {
      ASSERT_NE(music.midi, nullptr) << "the song loads";
      EXPECT_EQ(sound.fake.CountExact("play_looped_midi 0 -1"), 1) << "from the start to the end, looped";
    } else {
      EXPECT_EQ(mod.lastLoaded, path);
      EXPECT_EQ(mod.Count("install 0"), 1) << "the configured voices";
      EXPECT_EQ(mod.playLoop, 1);
      // The offset of 30 is halved and added to 175, which gives 190.
      EXPECT_EQ(mod.volume, 15 + 175) << "half the offset onto modvolume";
    }
    // Frees the last module, so the player is removed and the next module song has to install it
    // again.
    BgmStop(&music);
  }
}

TEST_F(BgmTest, TheSameLoopedFileGoesOn) {
  struct Case {
    const char* file;
    int32_t firstLoop, secondLoop;
    bool restarts;
  };
  // The second call is a no-op just when both ask for a loop. If either one plays once, the file
  // is loaded anew.
  const Case cases[] = {
      {"sound/title.mid", 1, 1, false}, {"sound/title.mid", 1, 0, true}, {"sound/title.mid", 0, 1, true},
      {"sound/select.xm", 1, 1, false}, {"sound/select.xm", 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.firstLoop) + std::to_string(c.secondLoop));
    sound.fake.calls.clear();
    mod.calls.clear();
    const std::string path = Demo(c.file);
    ASSERT_EQ(BgmFilePlay(&music, path.c_str(), c.firstLoop, 0), 1);
    std::string upper = path;
    // Changes just the part after the run folder. A restarting case then asks for a name that need
    // not exist on disk, which is no trouble: the attempt is recorded, and a missing file still
    // returns 1.
    for (char* p = upper.data() + kRun.size(); *p; ++p) *p = static_cast<char>(std::toupper(*p));
    ASSERT_EQ(BgmFilePlay(&music, upper.c_str(), c.secondLoop, 0), 1) << "names compare without case";
    // One of the two counts is 0 in each case, so the sum is the number of loads whatever the kind
    // of file.
    const int loads = sound.fake.Count("load_midi") + mod.Count("load");
    EXPECT_EQ(loads, c.restarts ? 2 : 1);
    BgmStop(&music);
  }
}

TEST_F(BgmTest, ASecondFileReplacesTheFirst) {
  const std::string module = Demo("sound/select.xm"), midi = Demo("sound/title.mid");
  ASSERT_EQ(BgmFilePlay(&music, module.c_str(), 1, 0), 1);
  ASSERT_EQ(mod.live.size(), 1u);
  // The handle is noted while the module is live, to check below that exactly this one is
  // destroyed.
  const int first = *mod.live.begin();
  mod.calls.clear();
  ASSERT_EQ(BgmFilePlay(&music, midi.c_str(), 1, 0), 1);
  // The whole list is compared, so the order counts: the module must not be freed while it plays,
  // nor the player removed while it holds one.
  EXPECT_EQ(mod.calls, (std::vector<std::string>{"stop", "destroy " + std::to_string(first), "remove"}))
      << "stopped, freed, and the player removed with its last module";
  EXPECT_EQ(music.kind, kBgmMidi);

  sound.fake.calls.clear();
  ASSERT_EQ(BgmFilePlay(&music, module.c_str(), 1, 0), 1);
  EXPECT_EQ(sound.fake.Count("destroy_midi"), 1) << "the song freed";
  EXPECT_EQ(sound.fake.liveMidis, 0);
  EXPECT_EQ(music.kind, kBgmModule);
}

TEST_F(BgmTest, ThePlayerStaysWhileAnotherMusicHoldsAModule) {
  ASSERT_EQ(BgmFilePlay(&music, Demo("sound/select.xm").c_str(), 1, 0), 1);
  // BgmOpen only prepares the stage's music, so the install count must stay at 1 through the open
  // as well as through the play.
  ASSERT_EQ(BgmOpen(&stage, Demo("sound/terrace.xm").c_str(), 1), 1);
  BgmPlay(&stage);
  EXPECT_EQ(mod.Count("install"), 1) << "installed once";
  EXPECT_EQ(mod.live.size(), 2u);
  BgmStop(&music);
  EXPECT_EQ(mod.Count("remove"), 0) << "the stage's module is still loaded";
  EXPECT_TRUE(mod.installed);
  BgmStop(&stage);
  EXPECT_EQ(mod.Count("remove"), 1);
  EXPECT_FALSE(mod.installed);
}

TEST_F(BgmTest, NoOrderOfFocusLossAndPauseLeavesTheMusicStuck) {
  // L loses the focus and G regains it (each followed by the frame's tick),
  // P and R are the game's pause and resume; after each step, whether the
  // device is paused.
  struct Case {
    const char* steps;
    const char* paused;
  };
  // The device runs only when neither cause holds it. In LPGR the regained focus does not end the
  // game's pause, so the string is 1110 and R releases it; in LPRG it is G that does. The causes
  // are not counted: in LLPRRGG the first G undoes both losses. Each case ends unpaused, which
  // keeps the MIDI pause and resume counts balanced for the next one.
  const Case cases[] = {
      {"LG", "10"},     {"LPGR", "1110"}, {"LPRG", "1110"}, {"PLGR", "1110"},
      {"PLRG", "1110"}, {"PRLG", "1010"}, {"LGPR", "1010"}, {"LLPRRGG", "1111100"},
  };
  Configure([](BgmConfig* c) { c->pauseOnDefocus = 1; });
  // One file for each kind of source. The last two are just names, answered by the plug-in host
  // and the disc set up below.
  const char* files[] = {"sound/title.mid", "sound/select.xm", "x.mp3", "0.da"};
  host.extensions = {"mp3"};
  cd.audio = {true, true};
  for (const char* file : files) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(file) + " " + c.steps);
      // The names starting with s are demo files and need their folder; the others are passed as
      // they are.
      const std::string path = file[0] == 's' ? Demo(file) : file;
      ASSERT_EQ(BgmFilePlay(&music, path.c_str(), 1, 0), 1);
      ASSERT_NE(music.kind, kBgmNone);
      for (size_t i = 0; c.steps[i]; ++i) {
        switch (c.steps[i]) {
          // A focus change has no effect until the next tick reads the flag, so each change is
          // followed by one.
          case 'L': focus = 0; BgmTick(&music); break;
          case 'G': focus = 1; BgmTick(&music); break;
          case 'P': BgmPause(&music); break;
          case 'R': BgmResume(&music); break;
        }
        EXPECT_EQ(DevicePaused(music.kind), c.paused[i] == '1') << "after step " << i + 1;
        EXPECT_EQ(BgmIsPaused(&music), c.paused[i] == '1') << "after step " << i + 1;
      }
      BgmStop(&music);
      focus = 1;
    }
  }
}

TEST_F(BgmTest, FocusIsIgnoredUnlessConfigured) {
  ASSERT_EQ(BgmFilePlay(&music, Demo("sound/select.xm").c_str(), 1, 0), 1);
  focus = 0;
  BgmTick(&music);
  EXPECT_FALSE(mod.paused);
  EXPECT_EQ(music.autoPaused, 0);
}

TEST_F(BgmTest, StopKeepsTheOffset) {
  const std::string module = Demo("sound/select.xm");
  ASSERT_EQ(BgmFilePlay(&music, module.c_str(), 1, 40), 1);
  // Stopped while paused, so that the cleared paused flag below means something.
  BgmPause(&music);
  BgmStop(&music);
  EXPECT_EQ(music.volOffset, 40);
  EXPECT_EQ(music.kind, kBgmNone);
  EXPECT_EQ(music.playing, 0);
  EXPECT_EQ(music.paused, 0);
  EXPECT_STREQ(music.fileName, "");
  // BgmOpen takes no offset, so the volume of 20 + 175 = 195 can come just from the 40 kept in the
  // state.
  ASSERT_EQ(BgmOpen(&music, module.c_str(), 1), 1);
  EXPECT_EQ(mod.volume, 20 + 175) << "the kept offset applies to the next music";
  // The offset of 0 passed along with an empty name is not stored; the 40 is still there
  // afterwards.
  ASSERT_EQ(BgmFilePlay(&music, "", 1, 0), 1);
  EXPECT_EQ(music.kind, kBgmNone) << "an empty name stops";
  EXPECT_EQ(music.volOffset, 40);
}

TEST_F(BgmTest, VolumePerKind) {
  host.extensions = {"mp3"};
  cd.audio = {true};
  struct Case {
    const char* file;
    int32_t set, got;
  };
  // The limits differ by source: modules are held to 0 to 255, plug-ins and CD are cut at 255, and
  // a MIDI volume of 300 is kept as given.
  const Case cases[] = {
      {"sound/title.mid", 77, 77}, {"sound/title.mid", 300, 300}, {"sound/select.xm", 100, 100},
      {"sound/select.xm", 300, 255}, {"sound/select.xm", -3, 0},  {"x.mp3", 90, 90},
      {"x.mp3", 999, 255},         {"1.da", 300, 255},           {"1.da", 60, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.set));
    const std::string path = c.file[0] == 's' ? Demo(c.file) : c.file;
    ASSERT_EQ(BgmFilePlay(&music, path.c_str(), 1, 0), 1);
    BgmVolumeSet(&music, c.set);
    EXPECT_EQ(BgmVolumeGet(&music), c.got);
    BgmStop(&music);
  }
  // The last MIDI case set 300, and the value outlives the stopped music because it is stored in
  // the configuration.
  EXPECT_EQ(BgmConfigGet().midiVolume, 300) << "a MIDI volume is the configured one";
  EXPECT_EQ(cd.left, 60);
  EXPECT_EQ(cd.right, 60);
  EXPECT_EQ(BgmVolumeGet(&music), 0) << "no music";
}

TEST_F(BgmTest, ASourceSwitchedOffIsAcceptedAndSilent) {
  struct Case {
    const char* file;
    void (*off)(BgmConfig*);
  };
  const Case cases[] = {
      {"sound/select.xm", [](BgmConfig* c) { c->playMod = 0; }},
      {"sound/title.mid", [](BgmConfig* c) { c->playMidi = 0; }},
      {"x.mp3", [](BgmConfig* c) { c->playMp3 = 0; }},
      {"2.da", [](BgmConfig* c) { c->playCda = 0; }},
      {"sound/select.xm", [](BgmConfig* c) { c->noMusic = 1; }},
  };
  host.extensions = {"mp3"};
  cd.audio = {true, true};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // Saved and put back for each case, so that one source is off at a time and the result cannot
    // come from an earlier switch.
    BgmConfig saved = config;
    Configure(c.off);
    const std::string path = c.file[0] == 's' ? Demo(c.file) : c.file;
    EXPECT_EQ(BgmFilePlay(&music, path.c_str(), 1, 0), 1);
    EXPECT_EQ(music.kind, kBgmNone);
    EXPECT_STREQ(UtilErrorText(), "");
    config = saved;
    BgmConfigSet(config);
  }
  // A source that is off is not touched at all: the player is not installed and no file is loaded.
  EXPECT_EQ(mod.Count("install") + mod.Count("load"), 0);
  EXPECT_EQ(sound.fake.Count("load_midi") + sound.fake.Count("play"), 0);
  EXPECT_EQ(host.Count("play"), 0);
  EXPECT_EQ(cd.Count("play"), 0);
}

TEST_F(BgmTest, SoundOffDoesNothing) {
  SndGameConfig off;
  off.soundOn = 0;
  SndGameConfigSet(off);
  EXPECT_EQ(BgmFilePlay(&music, Demo("sound/title.mid").c_str(), 1, 0), 1);
  // With the sound off even an unsupported extension returns 1, so that check comes before the
  // file's kind is looked at.
  EXPECT_EQ(BgmFilePlay(&music, "x.it", 1, 0), 1);
  EXPECT_EQ(music.kind, kBgmNone);
  EXPECT_EQ(sound.fake.Count("load_midi"), 0);
}

TEST_F(BgmTest, AnUnsupportedFileGivesBothMessagesBounded) {
  EXPECT_EQ(BgmOpen(&music, "sound/song.it", 1), 0);
  EXPECT_STREQ(UtilErrorText(), "Music file not supported: sound/song.it");
  UtilErrorTextSet("");
  // The name holds printf directives, which must come out as plain text. Used as a format, %s and
  // %n would read and write through arguments that are not there.
  EXPECT_EQ(BgmFilePlay(&music, "sound/%s%n.it", 1, 0), 0);
  // The open's message stays first and the caller's is added on a new line.
  EXPECT_STREQ(UtilErrorText(), "Music file not supported: sound/%s%n.it\nError loading BGM: sound/%s%n.it");
  // 511 characters. The name appears in both messages, so together they outgrow the buffer, and
  // the text must be cut to leave room for the final zero.
  const std::string longName = std::string(507, 'a') + ".wav";
  EXPECT_EQ(BgmFilePlay(&music, longName.c_str(), 1, 0), 0);
  const std::string text = UtilErrorText();
  EXPECT_EQ(text.size(), static_cast<size_t>(kUtilErrorTextSize - 1));
  EXPECT_EQ(text.rfind("Music file not supported: aaaa", 0), 0u);
  EXPECT_EQ(music.kind, kBgmNone);
}

// The program's own host and CD device, with no plug-in registered and no
// drive at the configured device: silence, and no error.
TEST_F(BgmTest, PluginAndCdNamesWithNoPluginAndNoDrivePlayNothingWithoutAnError) {
  // Both sources are shut down before the fakes are taken away, and the plug-ins are started again
  // afterwards with the program's own host.
  BgmPluginShutdown();
  BgmCdClose();
  BgmPluginHostSet(nullptr);
  BgmCdDeviceSet(nullptr);
  Configure([](BgmConfig* c) { std::strcpy(c->cdaDevice, "/nonexistent/cdrom"); });
  ASSERT_EQ(BgmPluginInit(), 1);
  for (const char* name : {"song.mp3", "3.da", "0.da", "music/7.DA"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(BgmFilePlay(&music, name, 1, 0), 1);
    // Either outcome is silence: no music was opened, or one was opened and does not play.
    EXPECT_TRUE(music.kind == kBgmNone || music.playing == 0) << "silent";
    EXPECT_STREQ(UtilErrorText(), "");
    BgmTick(&music);
    BgmStop(&music);
  }
  EXPECT_NE(LogBody().find("CD audio is off, the drive does not open: /nonexistent/cdrom: No such file or directory\n"),
            std::string::npos)
      << LogBody();
}

TEST_F(BgmTest, ARandomCdTrackIsAnAudioTrack) {
  struct Case {
    std::vector<bool> disc;
    std::set<int> tracks;  // the tracks it may play; empty: none plays
  };
  // The first flag is track 1, so {false, true} is a disc whose one audio track is number 2.
  const Case cases[] = {
      {{true, true, true, true}, {1, 2, 3, 4}},
      {{false, true}, {2}},
      {{false, true, false, true}, {2, 4}},
      {{true, false, false}, {1}},
      {{false}, {}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.disc.size());
    cd.audio = c.disc;
    std::set<int> played;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
      // Fixed seeds make the run repeatable. Forty draws are plenty: with four tracks, a given one
      // would be missed by all of them about once in 100,000.
      UtilRandSeed(seed);
      ASSERT_EQ(BgmFilePlay(&music, "sound/0.da", 1, 0), 1);
      // The music is a CD music even when the disc has no audio track; just its playing flag stays
      // 0.
      EXPECT_EQ(music.kind, kBgmCd);
      EXPECT_EQ(music.playing, c.tracks.empty() ? 0 : 1);
      if (cd.track) {
        played.insert(cd.track);
        EXPECT_EQ(cd.loop, 1) << "looped";
      }
      BgmStop(&music);
    }
    EXPECT_EQ(played, c.tracks);
  }
}

TEST_F(BgmTest, CdTrackNameVolumeAndDevice) {
  cd.audio = {false, true, true, true};
  Configure([](BgmConfig* c) {
    c->cdaVolume = 100;
    std::strcpy(c->cdaDevice, "/dev/sr1");
  });
  // SetUp had already opened the drive, so it is closed to make the next play open the newly
  // configured device.
  BgmCdClose();
  ASSERT_EQ(BgmFilePlay(&music, "stories/3.da", 0, 20), 1);
  EXPECT_EQ(cd.drive, "/dev/sr1");
  EXPECT_EQ(cd.track, 3) << "the base name's number";
  EXPECT_EQ(cd.loop, 1) << "a CD music always loops";
  // The volume is 100 + 20: a CD gets the whole offset, where modules and plug-ins get half.
  EXPECT_EQ(cd.left, 120);
  EXPECT_EQ(BgmCdCurrentTrack(), 3);
  EXPECT_EQ(BgmFilePlay(&music, "1.da", 1, 0), 1);
  EXPECT_EQ(music.playing, 0) << "a data track does not play";
  EXPECT_EQ(BgmFilePlay(&music, "track.da", 1, 0), 1);
  EXPECT_EQ(music.kind, kBgmNone) << "no number";
  ASSERT_EQ(BgmFilePlay(&music, "4.da", 1, 0), 1);
  // Track 4 is still playing, so a direct start of track 2 is refused, although that is an audio
  // track.
  EXPECT_EQ(BgmCdPlay(2, 1), 0) << "a started track still plays";
  BgmCdClose();
  EXPECT_EQ(cd.track, 0) << "closing stops the track";
  EXPECT_EQ(BgmCdTrackIsAudio(2), -1) << "closed";
  EXPECT_EQ(BgmCdPlay(2, 1), 0);
}

TEST_F(BgmTest, APausedPluginFadesOut) {
  host.extensions = {"ogg"};
  ASSERT_EQ(BgmFilePlay(&music, "tune.ogg", 1, 20), 1);
  EXPECT_EQ(music.kind, kBgmPlugin);
  // Half the offset of 20 on top of 175, that is 185.
  EXPECT_EQ(host.volume, 10 + 175);
  EXPECT_EQ(host.Count("play tune.ogg 1"), 1);
  BgmTick(&music);
  EXPECT_EQ(host.volume, 185) << "no fade while playing";
  BgmPause(&music);
  EXPECT_EQ(host.volume, 0);
  EXPECT_TRUE(host.paused);
  // Set during the pause, to give the ticks below a level to fade from.
  BgmVolumeSet(&music, 100);
  host.volumes.clear();
  for (int frame = 0; frame < 14; ++frame) BgmTick(&music);
  // Each tick lowers the volume by less than the one before or by as much, from 14 at first to 4
  // at the end. Zero comes at the twelfth tick, and the last two of the fourteen send no volume.
  EXPECT_EQ(host.volumes, (std::vector<int>{86, 74, 63, 53, 44, 36, 28, 21, 15, 9, 4, 0}));
  // The one tick before the pause and the fourteen during it: the host is polled in both states.
  EXPECT_EQ(host.Count("poll"), 15);
  BgmResume(&music);
  // Back to the 185 it had before the pause, not the 100 set during it.
  EXPECT_EQ(host.volume, 185) << "the volume comes back";
  EXPECT_FALSE(host.paused);
}

TEST_F(BgmTest, APluginListingTheExtensionComesFirst) {
  host.extensions = {"mid"};
  // The demo song would load as MIDI, so the plug-in kind shows that the host's list is asked
  // before the built-in sources.
  ASSERT_EQ(BgmFilePlay(&music, Demo("sound/title.mid").c_str(), 1, 0), 1);
  EXPECT_EQ(music.kind, kBgmPlugin);
  EXPECT_EQ(sound.fake.Count("load_midi"), 0);
  host.playResult = false;
  ASSERT_EQ(BgmFilePlay(&music, "other.mid", 1, 0), 1);
  EXPECT_EQ(music.kind, kBgmNone) << "a failed plug-in play is silence";
}

TEST_F(BgmTest, NoModuleVoicesIsAWarning) {
  mod.voicesGot = 0;
  ASSERT_EQ(BgmFilePlay(&music, Demo("sound/select.xm").c_str(), 1, 0), 1);
  EXPECT_EQ(music.kind, kBgmNone);
  EXPECT_NE(LogText().find("Warning: could not allocate mod voices\n"), std::string::npos);
  // With no voices the attempt ends before the file is loaded, so there is no module to free.
  EXPECT_EQ(mod.Count("load"), 0);
}

TEST_F(BgmTest, AMissingFileIsSilence) {
  for (const char* name : {"sound/none.mid", "sound/none.xm"}) {
    // A missing file of a known kind counts as accepted, unlike an unsupported extension, which
    // returns 0 and sets the error text.
    EXPECT_EQ(BgmFilePlay(&music, Demo(name).c_str(), 1, 0), 1);
    EXPECT_EQ(music.kind, kBgmNone);
    EXPECT_STREQ(UtilErrorText(), "");
  }
}

TEST_F(BgmTest, MainMusicCallbacks) {
  EXPECT_EQ(BgmMainFilePlay(Demo("sound/title.mid").c_str(), 1), 1) << "no main music yet";
  EXPECT_EQ(sound.fake.Count("load_midi"), 0);
  BgmMainSet(&music);
  // Set beforehand to show that playing through the main music puts the offset back to 0.
  music.volOffset = 50;
  ASSERT_EQ(BgmMainFilePlay(Demo("sound/title.mid").c_str(), 1), 1);
  EXPECT_EQ(music.kind, kBgmMidi);
  EXPECT_EQ(music.volOffset, 0);
  BgmMainStop();
  EXPECT_EQ(music.kind, kBgmNone);
  // The main music is a global pointer to this fixture's music and must not outlive it.
  BgmMainSet(nullptr);
}

TEST(BgmDefRead, NameAndLoop) {
  struct Case {
    const char* text;
    int result;
    const char* name;
    int32_t loop;
  };
  // The loop is on unless its line says 0. The name ends at the first space, so "two words.mid"
  // gives "two". Without the name line the result is 0 and the loop line is ignored, while an
  // empty name still counts as found.
  const Case cases[] = {
      {"[M]\ntitle.bgm = sound/title.mid\ntitle.bgm.loop = 0\n", 1, "sound/title.mid", 0},
      {"[M]\ntitle.bgm = sound/title.mid\n", 1, "sound/title.mid", 1},
      {"[M]\ntitle.bgm = two words.mid\n", 1, "two", 1},
      {"[M]\ntitle.bgm =\n", 1, "", 1},
      {"[M]\nother = x\ntitle.bgm.loop = 0\n", 0, "", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TxtFile* txt = TxtTextOpen(c.text);
    ASSERT_NE(txt, nullptr);
    // The definition is read from the group found last, so the group has to be found first.
    ASSERT_GE(TxtParseGroupFind(txt, "M"), 0);
    BgmDef def{};
    EXPECT_EQ(BgmDefRead(txt, "title.bgm", &def), c.result);
    EXPECT_STREQ(def.fileName, c.name);
    EXPECT_EQ(def.loop, c.loop);
    TxtParseClose(txt);
  }
}

}  // namespace
