// The music plug-in host: registration and look-up as case tables, then the
// project's test plug-in (tests/support/plugin) loaded as a shared object,
// decoding tune files on its own thread into the output stream over the
// recording sound backend. The test plays the role of the mixer, moving the
// stream's voice on, and of the game loop, polling the host. The plug-in
// logs every call the host makes to a file, so the order of the calls is
// read across loads and unloads of the library.
#include <gtest/gtest.h>

#include <allegro.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "game/common.h"
#include "lib/bgm.h"
#include "lib/cd-audio.h"
#include "lib/music-out.h"
#include "lib/pcm-stream.h"
#include "lib/plugin-host.h"
#include "lib/snd-lib.h"
#include "lib/util.h"
#include "support/cd-drive-fake.h"
#include "support/log-fixture.h"
#include "support/plugin/test-tune.h"
#include "support/poll-until.h"
#include "support/snd-fake.h"

namespace {

// A frame is one 16-bit sample for each of two channels, so 4 bytes, and 8192 / 4 = 2048.
constexpr int32_t kBlockFrames = 2048;  // 8192 bytes of 16-bit stereo
// Counted in bytes: 2304 / 4 = 576 whole frames. Once the stream has less room than this, the
// plug-in cannot write again until something is played, so the tests use it as the sign that the
// ring is filled.
constexpr int kChunk = 2304;            // the test plug-in's writes

// ---------------------------------------------------------------------------
// Registration and look-up.

class PluginTable : public testing::Test {
 protected:
  // The table belongs to the process, not to the fixture, and a second PluginTableInit is refused
  // while one exists. Shutting down on both sides keeps a table from leaking between tests.
  void SetUp() override { PluginHostShutdown(); }
  void TearDown() override { PluginHostShutdown(); }
};

// Pins the parser's rules. Loop types 1 and 2 are kept, while 7, -1, a missing number and one too
// large for 32 bits all become 0 without refusing the entry. Extensions are lower-cased and lose
// their blanks, even inner ones ("m p 3" gives "mp3"). A value with no extension list after the
// path is refused.
TEST_F(PluginTable, ValuesRegisterAsTheirFormSays) {
  struct Case {
    std::string value;
    int accepted;
    int32_t loopType;
    std::string path, extensions;
  };
  // The two sides of the length limit: a path of 511 characters is kept whole, and one of 512 is
  // refused rather than cut short.
  const std::string path511(511, 'p'), path512(512, 'p');
  const Case cases[] = {
      {"looptype=1, c:\\plug\\in_x.dll , MP3, Ogg", 1, 1, "c:\\plug\\in_x.dll", "mp3,ogg"},
      {"looptype=7, in_x.dll, mp3", 1, 0, "in_x.dll", "mp3"},
      {"looptype, in_x.dll, mp3", 1, 0, "in_x.dll", "mp3"},
      {"LoopType = 2 , plugins/in_y.so,XM", 1, 2, "plugins/in_y.so", "xm"},
      {"looptype=-1, in_x.dll, mp3", 1, 0, "in_x.dll", "mp3"},
      {"looptype=99999999999, in_x.dll, mp3", 1, 0, "in_x.dll", "mp3"},
      {"  in_mid.dll, mid", 1, 0, "in_mid.dll", "mid"},
      {"in_x.dll, m p 3,\tOGG ", 1, 0, "in_x.dll", "mp3,ogg"},
      {path511 + ", mp3", 1, 0, path511, "mp3"},
      {path512 + ", mp3", 0},
      {"c:\\plug\\in_x.dll", 0},
      {"looptype=1, c:\\plug\\in_x.dll", 0},
      {"", 0},
      {"   ", 0},
  };
  // Sized for every row, refused ones included, so no refusal below can come from a full table.
  ASSERT_EQ(PluginTableInit(static_cast<int>(std::size(cases))), 0);
  // Moves on only for accepted values, which shows that a refused one takes no slot: of the 14
  // rows 9 are accepted, so the last entry is 8 and the count is 9.
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.substr(0, 60));
    ASSERT_EQ(PluginRegister(c.value.c_str()), c.accepted);
    // The refused rows leave their remaining fields empty, so there is nothing to compare.
    if (!c.accepted) continue;
    const PluginEntry* e = PluginEntryGet(index++);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->loopType, c.loopType);
    EXPECT_EQ(e->path, c.path);
    EXPECT_EQ(e->extensions, c.extensions);
  }
  EXPECT_EQ(PluginCount(), index);
}

// The two calls report in opposite senses: PluginTableInit gives 0 for success, PluginRegister
// gives 1. A capacity of 0 makes no table, and the refused call with 3 leaves the capacity at 1,
// which is why the second entry finds it full.
TEST_F(PluginTable, TheTableIsMadeOnceAndHoldsItsCapacity) {
  EXPECT_EQ(PluginTableInit(0), 1);
  EXPECT_EQ(PluginRegister("a.dll, mp3"), 0) << "no table yet";
  EXPECT_EQ(PluginTableInit(1), 0);
  EXPECT_EQ(PluginTableInit(3), 1);
  EXPECT_EQ(PluginRegister("a.dll, mp3"), 1);
  EXPECT_EQ(PluginRegister("b.dll, ogg"), 0) << "full";
  EXPECT_EQ(PluginRegister(nullptr), 0);
}

TEST_F(PluginTable, AFileGoesToTheEntryListingItsExtensionExactly) {
  ASSERT_EQ(PluginTableInit(2), 0);
  // The longer "mp3x" stands in the first entry on purpose: a look-up that accepted a mere prefix
  // would send x.mp3 to entry 0 instead of 1.
  ASSERT_EQ(PluginRegister("a.dll, mp3x,wav"), 1);
  ASSERT_EQ(PluginRegister("b.dll, mp3,ogg"), 1);
  struct Case {
    const char* name;
    int entry;
  };
  // The name's case counts here, although registering lower-cases the list, so x.OGG finds
  // nothing. In "x.ogg.bak" the last dot decides. A slash or a blank right after "ogg" does not
  // prevent the match.
  for (const Case& c : {Case{"x.ogg", 1}, Case{"x.OGG", -1}, Case{"x.mp3x", 0}, Case{"x.mp3", 1},
                        Case{"music\\song.wav", 0}, Case{"x.og", -1}, Case{"x.ogg.bak", -1}, Case{"x", -1},
                        Case{"x.", -1}, Case{"v1.ogg/x", 1}, Case{"dir.v1/x", -1}, Case{"x.ogg ", 1}}) {
    EXPECT_EQ(PluginFindForFile(c.name), c.entry) << c.name;
  }
  EXPECT_EQ(PluginFindForFile(nullptr), -1);
}

// ---------------------------------------------------------------------------
// The host with the test plug-in.

class PluginHostTest : public LogInTempDir {
 protected:
  // The base class goes first because the log and the tune are placed in its folder. The log's
  // path must be in the environment before a test loads the plug-in, and the configurations are
  // reset because they outlive a single test.
  void SetUp() override {
    LogInTempDir::SetUp();
    PluginHostShutdown();
    log = dir / "plugin.log";
    setenv("TAROX_TEST_PLUGIN_LOG", log.c_str(), 1);
    BgmConfigSet(BgmConfig{});
    SndGameConfigSet(SndGameConfig{});
    tune = Tune("tune.tst", 44100);
    UtilErrorTextSet("");
  }

  // The host is shut down first, so that the plug-in is stopped and unloaded before the fake's
  // voices are checked and the folder is given up.
  void TearDown() override {
    PluginHostShutdown();
    BgmConfigSet(BgmConfig{});
    // Cleared here rather than in the tests that set them, since a failed ASSERT leaves a test
    // early and the environment would carry over to the next one.
    for (const char* name : {"TAROX_TEST_PLUGIN_LOG", "TAROX_TEST_PLUGIN_VERSION", "TAROX_TEST_PLUGIN_NO_RECORD",
                             "TAROX_TEST_PLUGIN_CHUNK", "TAROX_TEST_PLUGIN_NO_STOP"}) {
      unsetenv(name);
    }
    {
      SndAudioGuard audio;
      EXPECT_EQ(sound.fake.badVoiceCalls, 0);
    }
    LogInTempDir::TearDown();
  }

  // A tune file of 16-bit stereo at 44.1 kHz.
  std::string Tune(const char* name, int64_t frames) {
    return dir.Write(name, TestTuneText({44100, 2, 16, frames}));
  }

  // Entries are numbered in the order of the values, and the table is exactly full afterwards. A
  // test that registers twice has to call PluginHostShutdown in between. ASSERT macros require a
  // function returning void.
  void Register(const std::vector<std::string>& values) {
    ASSERT_EQ(PluginTableInit(static_cast<int>(values.size())), 0);
    for (const std::string& v : values) ASSERT_EQ(PluginRegister(v.c_str()), 1) << v;
    ASSERT_EQ(PluginHostInit(), 1);
  }

  static std::string Plugin(const char* extensions, int loopType = 0) {
    return "looptype=" + std::to_string(loopType) + ", " + TAROX_TEST_PLUGIN + ", " + extensions;
  }

  std::vector<std::string> Events() const {
    std::vector<std::string> lines;
    std::istringstream in(FileReadAll(log));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  int EventCount(const std::string& event) const {
    const std::vector<std::string> e = Events();
    return static_cast<int>(std::count(e.begin(), e.end(), event));
  }

  bool Logged(const std::string& event) const { return EventCount(event) > 0; }

  // The stream's state, read under the audio lock.
  struct View {
    bool exists = false;
    // These defaults describe a missing stream. A room of 0 would then pass for a full ring, so a
    // wait for little room has to test exists as well.
    int32_t voice = -1, started = 0, buffered = 0, room = 0;
  };
  // Copies the fields so that the lock is released on return. Two calls are two moments: the
  // plug-in's thread may have written in between, so values that must agree have to come from one
  // View.
  View Stream() const {
    SndAudioGuard audio;
    View v;
    PcmStream* s = MusicOutputStream();
    if (!s) return v;
    v.exists = true;
    v.voice = s->voice;
    v.started = s->started;
    v.buffered = s->buffered;
    v.room = PcmStreamRoom(s);
    return v;
  }

  // Bytes of the ring's first frames that differ from the tune's 16-bit
  // samples with their top bits flipped.
  size_t RingBytesOffTheTune(int32_t frames) const {
    // Built before the lock is taken, to hold up the audio side no longer than the comparison
    // needs. The comparison starts at the ring's first byte, so it suits a ring that has been
    // filled once and not yet overwritten.
    const std::vector<uint8_t> expected = TestTuneBytes({44100, 2, 16, frames});
    SndAudioGuard audio;
    const auto* ring = static_cast<const uint8_t*>(MusicOutputStream()->sample->data);
    size_t wrong = 0;
    // Samples are stored low byte first, so the odd bytes hold the sign bit. Flipping it turns
    // signed into unsigned samples: silence, 0x0000, is expected in the ring as the bytes 00 80.
    for (size_t i = 0; i < expected.size(); ++i) wrong += ring[i] != (i % 2 ? expected[i] ^ 0x80 : expected[i]);
    return wrong;
  }

  int CallCount(const std::string& call) const {
    SndAudioGuard audio;
    return sound.fake.CountExact(call);
  }

  // Game loop and mixer together: polls the host, then plays frames on the
  // stream's voice, until the condition holds (at most ten seconds).
  template <typename Condition>
  bool Run(Condition condition, int32_t framesPerStep = 512) {
    // The condition is tested before each poll, so the host is not polled again once it holds.
    // Until a poll has started the output the voice is -1 and nothing is advanced. A time-out
    // gives false, which callers have to assert on.
    return PollUntil(
        [&] {
          if (condition()) return true;
          PluginPoll();
          const View v = Stream();
          if (v.voice >= 0) sound.fake.Advance(v.voice, framesPerStep);
          return false;
        },
        std::chrono::seconds(10));
  }

  // A member, so it is destroyed only after TearDown, whose shutdown still works on the fake's
  // voices.
  SndFakeInstalled sound;
  std::string log, tune;
};

TEST_F(PluginHostTest, TheTunePlaysIntoTheRingWithItsTopBitsFlipped) {
  Register({Plugin("tst")});
  ASSERT_EQ(PluginPlay(tune.c_str(), 0), 1);
  // Nothing plays before the first poll: the plug-in fills the ring and waits.
  ASSERT_TRUE(PollUntil([&] { return Stream().exists && Stream().room < kChunk; }));
  const View v = Stream();
  EXPECT_EQ(v.voice, -1);
  EXPECT_EQ(RingBytesOffTheTune(v.buffered), 0u);
  EXPECT_GE(v.buffered, 7 * kBlockFrames);
  EXPECT_EQ(PluginPoll(), 1);
  EXPECT_EQ(Stream().started, 1) << "the poll starts the pre-buffered voice";
  PluginStop();
  PluginHostShutdown();
  EXPECT_EQ(Events(), (std::vector<std::string>{"load", "init", "play tune.tst", "stop", "quit", "unload"}));
  EXPECT_FALSE(Stream().exists) << "shutdown ends the stream";
}

TEST_F(PluginHostTest, WritesOfPartFramesLandAsWholeFrames) {
  // 1001 bytes are 250 frames and one byte, so successive writes begin at different places within
  // a frame. One lost or doubled byte would shift everything after it and show up in the
  // comparison.
  setenv("TAROX_TEST_PLUGIN_CHUNK", "1001", 1);
  Register({Plugin("tst")});
  ASSERT_EQ(PluginPlay(tune.c_str(), 0), 1);
  ASSERT_TRUE(PollUntil([&] { return Stream().exists && Stream().room < 1001; }));
  EXPECT_EQ(RingBytesOffTheTune(Stream().buffered), 0u);
}

TEST_F(PluginHostTest, TheEndOfFileIsHandledAtTheNextPoll) {
  Register({Plugin("tst")});
  const std::string shortTune = Tune("short.tst", 4410);
  ASSERT_EQ(PluginPlay(shortTune.c_str(), 0), 1);
  ASSERT_TRUE(Run([&] { return Stream().started == 1; }));
  // The mixer alone plays the file out; the game loop does not poll.
  ASSERT_TRUE(PollUntil([&] {
    sound.fake.Advance(Stream().voice, 512);
    return Logged("eof");
  })) << "the plug-in reaches the end";
  EXPECT_GE(Stream().voice, 0) << "posted, not yet handled";
  EXPECT_EQ(PluginPoll(), 1);
  EXPECT_EQ(Stream().voice, -1) << "the poll closes the output";
  EXPECT_EQ(PluginPoll(), 1);
  EXPECT_EQ(EventCount("play short.tst"), 1) << "a file not looped plays once";
}

// The whole file fits the ring, so the plug-in reports the end of a looped
// file before the first poll, which starts the output and then restarts it.
TEST_F(PluginHostTest, ALoopedFileThatEndsBeforeTheFirstPollStillLoops) {
  Register({Plugin("tst")});
  const std::string jingle = Tune("jingle.tst", 4410);
  ASSERT_EQ(PluginPlay(jingle.c_str(), 1), 1);
  // No voice is playing yet, so the end can only come from the plug-in having written all 4410
  // frames into the ring.
  ASSERT_TRUE(PollUntil([&] { return Logged("eof"); }));
  EXPECT_EQ(Stream().voice, -1) << "not started yet";
  EXPECT_EQ(PluginPoll(), 1);
  EXPECT_EQ(Stream().started, 1);
  std::vector<std::string> events = Events();
  // The min matters: resize on a shorter list would pad it with empty strings and blur the failure
  // message.
  events.resize(std::min<size_t>(events.size(), 6));  // the replay may reach its end already
  EXPECT_EQ(events, (std::vector<std::string>{"load", "init", "play jingle.tst", "eof", "stop", "play jingle.tst"}));
}

TEST_F(PluginHostTest, AFileShorterThanThePreBufferPlaysToItsEnd) {
  Register({Plugin("tst")});
  // 1000 frames are less than one block of 2048, so a start that waited for more data would never
  // come. At 64 frames a step the file takes 16 steps to play.
  const std::string tiny = Tune("tiny.tst", 1000);
  ASSERT_EQ(PluginPlay(tiny.c_str(), 0), 1);
  EXPECT_TRUE(Run([&] { return Logged("eof"); }, 64));
}

TEST_F(PluginHostTest, AVoiceThatCannotBeHadIsAskedForEveryFrame) {
  Register({Plugin("tst")});
  {
    SndAudioGuard audio;
    // With each voice marked as taken, the backend has none to give, while the plug-in can still
    // fill the ring.
    for (SndFakeVoice& v : sound.fake.voices) v.used = true;
  }
  ASSERT_EQ(PluginPlay(tune.c_str(), 0), 1);
  ASSERT_TRUE(PollUntil([&] { return Stream().exists && Stream().room < kChunk; }));
  for (int i = 0; i < 3; ++i) PluginPoll();
  EXPECT_EQ(Stream().voice, -1);
  {
    SndAudioGuard audio;
    for (SndFakeVoice& v : sound.fake.voices) v.used = false;
  }
  // One poll is enough and PluginPlay is not called again: the file stays pending through the
  // failed attempts.
  PluginPoll();
  EXPECT_GE(Stream().voice, 0);
  EXPECT_EQ(Stream().started, 1);
}

struct LoopCase {
  int loopType;
  std::vector<std::string> restart;  // the plug-in's calls from one restart to the next
};

// Found by gtest through the argument's type, so a failing case is named by its loop type.
void PrintTo(const LoopCase& c, std::ostream* os) { *os << "loopType " << c.loopType; }

class PluginLoopTest : public PluginHostTest, public testing::WithParamInterface<LoopCase> {};

TEST_P(PluginLoopTest, ALoopedFileRestartsWithoutStoppingTheVoice) {
  const LoopCase& c = GetParam();
  Register({Plugin("tst", c.loopType)});
  const std::string loop = Tune("loop.tst", 11025);
  ASSERT_EQ(PluginPlay(loop.c_str(), 1), 1);
  // Four plays are the first one and three restarts, so the span examined below lies wholly within
  // steady looping.
  ASSERT_TRUE(Run([&] { return EventCount("play loop.tst") >= 4; }, 256))
      << testing::PrintToString(Events()) << " buffered " << Stream().buffered << " started " << Stream().started;
  const int voice = Stream().voice;
  ASSERT_GE(voice, 0);
  // These counts have to be taken before PluginStop, which ends the playing. They hold for loop
  // type 2 as well, where the library is unloaded at each restart while the stream plays on.
  EXPECT_EQ(CallCount("voice_start " + std::to_string(voice)), 1) << "started once";
  EXPECT_EQ(CallCount("voice_stop " + std::to_string(voice)), 0) << "never stopped";
  EXPECT_EQ(CallCount("deallocate_voice " + std::to_string(voice)), 0);
  PluginStop();
  // From the first restart to the second.
  std::vector<std::string> events = Events();
  auto play = events.begin();
  // The log begins with "load", so the first pass finds the original play and the second finds the
  // first restart. The span then runs from just after that line up to and including the next play.
  for (int n = 0; n < 2; ++n) {
    play = std::find(play + 1, events.end(), "play loop.tst");
    ASSERT_NE(play, events.end());
  }
  const auto next = std::find(play + 1, events.end(), "play loop.tst");
  ASSERT_NE(next, events.end());
  std::vector<std::string> between(play + 1, next + 1);
  // "eof" is the plug-in's own report and not a call from the host, so it is left out of the
  // comparison.
  between.erase(std::remove(between.begin(), between.end(), "eof"), between.end());
  EXPECT_EQ(between, c.restart);
  for (const char* fault : {"play-while-decoding", "quit-while-decoding", "unload-while-decoding"}) {
    EXPECT_EQ(EventCount(fault), 0) << fault;
  }
}

INSTANTIATE_TEST_SUITE_P(
    LoopTypes, PluginLoopTest,
    testing::Values(LoopCase{0, {"stop", "play loop.tst"}}, LoopCase{1, {"seek 0", "stop", "play loop.tst"}},
                    LoopCase{2, {"stop", "quit", "unload", "load", "init", "play loop.tst"}}));

// A second file for the same entry costs only a stop, and the library stays loaded. Both entries
// name the same library file, yet changing entry reloads it: the entry decides, not the path. No
// poll happens, so the stop does not depend on a started voice.
TEST_F(PluginHostTest, APlayingFileIsStoppedBeforeAPlayAQuitOrAnUnload) {
  Register({Plugin("tst"), Plugin("ts2")});
  const std::string other = Tune("other.ts2", 44100);
  ASSERT_EQ(PluginPlay(tune.c_str(), 1), 1);
  ASSERT_EQ(PluginPlay(tune.c_str(), 1), 1) << "before any poll";
  ASSERT_EQ(PluginPlay(other.c_str(), 1), 1) << "another entry: the library is unloaded and loaded again";
  PluginHostShutdown();
  EXPECT_EQ(Events(), (std::vector<std::string>{"load", "init", "play tune.tst", "stop", "play tune.tst", "stop",
                                                "quit", "unload", "load", "init", "play other.ts2", "stop", "quit",
                                                "unload"}));
}

TEST_F(PluginHostTest, PauseVolumeAndSeekReachThePluginAndTheVoice) {
  Register({Plugin("tst")});
  PluginPause();
  EXPECT_EQ(PluginIsPaused(), 0) << "no plug-in loaded";
  ASSERT_EQ(PluginPlay(tune.c_str(), 0), 1);
  EXPECT_EQ(PluginVolumeGet(), 175) << "a load sets the configured volume";
  ASSERT_TRUE(Run([&] { return Stream().started == 1; }));
  PluginPause();
  EXPECT_EQ(PluginIsPaused(), 1);
  const int voice = Stream().voice;
  // Pausing stops the voice but keeps it, so resuming starts the same one again: hence one stop
  // and, below, two starts.
  EXPECT_EQ(CallCount("voice_stop " + std::to_string(voice)), 1);
  PluginResume();
  EXPECT_EQ(PluginIsPaused(), 0);
  EXPECT_EQ(CallCount("voice_start " + std::to_string(voice)), 2);
  PluginSeek(250);
  EXPECT_TRUE(Logged("seek 250"));

  // A later file starts at the volume set for it, before its first poll.
  PluginVolumeSet(40);
  // The same entry is used, so nothing is reloaded and the volume of 40 is not replaced by the
  // configured 175.
  ASSERT_EQ(PluginPlay(tune.c_str(), 0), 1);
  ASSERT_TRUE(Run([&] { return Stream().started == 1; }));
  SndAudioGuard audio;
  const int playing = MusicOutputStream()->voice;
  EXPECT_EQ(sound.fake.voices[static_cast<size_t>(playing)].volume, 40);
  // Values above 255 are limited, both on the voice and in what is read back.
  PluginVolumeSet(300);
  EXPECT_EQ(sound.fake.voices[static_cast<size_t>(playing)].volume, 255);
  EXPECT_EQ(PluginVolumeGet(), 255);
}

TEST_F(PluginHostTest, LibrariesThatAreNoPluginAreRefusedWithTheReason) {
  struct Case {
    std::string path;
    const char* env;  // set to "1" while it loads
    const char* value;
    std::string logged;
  };
  const std::string text = dir.Write("text.so", "not a library");
  // The path is logged as registered, but a bare file name is opened with "./" in front, since
  // dlopen would otherwise search the system's library folders. The version is set in decimal, so
  // 16 is reported as 0x10.
  const Case cases[] = {
      {dir / "none.so", nullptr, nullptr, "cannot open shared object file"},
      {"in_none.so", nullptr, nullptr, "./in_none.so: cannot open shared object file"},
      {text, nullptr, nullptr, text},
      {TAROX_TEST_NO_ENTRY, nullptr, nullptr, "undefined symbol: winampGetInModule2"},
      {TAROX_TEST_PLUGIN, "TAROX_TEST_PLUGIN_VERSION", "16", "version 0x10, not 0x100"},
      {TAROX_TEST_PLUGIN, "TAROX_TEST_PLUGIN_NO_RECORD", "1", "the plugin gives no decoder"},
      {TAROX_TEST_PLUGIN, "TAROX_TEST_PLUGIN_NO_STOP", "1", "the decoder lacks an entry"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    PluginHostShutdown();
    LogReset();
    // The .tst tune goes to the failing entry and the .ok file to the working one, so each row
    // also shows that a failed load does not block the next.
    Register({c.path + ", tst", Plugin("ok")});
    if (c.env) setenv(c.env, c.value, 1);
    EXPECT_EQ(PluginPlay(tune.c_str(), 0), 0);
    // Has to come before the .ok file is played: that entry loads the same test plug-in, which
    // would fail in the same way.
    if (c.env) unsetenv(c.env);
    const std::string line = LogBody();
    EXPECT_EQ(line.rfind("Can't load music plugin " + c.path + ": ", 0), 0u) << line;
    EXPECT_NE(line.find(c.logged), std::string::npos) << line;
    EXPECT_EQ(PluginPoll(), 0) << "nothing to start";
    const std::string ok = Tune("fine.ok", 4410);
    EXPECT_EQ(PluginPlay(ok.c_str(), 0), 1) << "the next plug-in loads";
  }
}

TEST_F(PluginHostTest, ConfiguringRunsEachPluginAndNamesTheFirstThatFails) {
  const std::string missing = dir / (std::string(300, 'm') + ".so");
  Register({Plugin("tst"), missing + ", mp3", Plugin("ts2")});
  // Each plug-in is loaded, configured and unloaded before the next. The missing one ends the run,
  // so the third is not loaded and the log holds a single "config".
  EXPECT_EQ(PluginConfigAll(), 0);
  const std::string message = "Couldn't initialize plugin " + missing + "!";
  EXPECT_EQ(UtilErrorText(), message.substr(0, kUtilErrorTextSize - 1)) << "bounded";
  EXPECT_EQ(Events(), (std::vector<std::string>{"load", "init", "config", "quit", "unload"}));
  PluginHostShutdown();
  // Removed after the shutdown, so the count of 2 below covers the second run alone.
  std::remove(log.c_str());
  Register({Plugin("tst"), Plugin("ts2")});
  EXPECT_EQ(PluginConfigAll(), 1);
  EXPECT_EQ(EventCount("config"), 2);
}

TEST_F(PluginHostTest, ANameThatDoesNotFitIsRefused) {
  Register({Plugin("tst")});
  // The name is kPluginFileNameSize - 4 letters plus the 4 of ".tst", exactly the full size, which
  // leaves no room for the terminating zero.
  const std::string longName = std::string(kPluginFileNameSize - 4, 'n') + ".tst";
  EXPECT_EQ(PluginPlay(longName.c_str(), 0), 0);
  EXPECT_TRUE(Events().empty()) << "nothing loaded for it";
  EXPECT_EQ(PluginLoadForFile(tune.c_str()), 1);
  EXPECT_EQ(PluginFindForFile("x.tst"), 0);
}

// The music front end over the program's own host.
TEST_F(PluginHostTest, MusicPlaysThroughTheWrappers) {
  Register({Plugin("tst")});
  BgmPluginHostSet(nullptr);
  ASSERT_EQ(BgmPluginInit(), 1);
  MusicState music{};
  ASSERT_EQ(BgmFilePlay(&music, tune.c_str(), 1, 20), 1);
  EXPECT_EQ(music.kind, kBgmPlugin);
  EXPECT_EQ(PluginVolumeGet(), 175) << "the first load's volume";
  // BgmTick takes the place of PluginPoll here, so the output starting shows that the front end
  // passes its tick on to the host.
  ASSERT_TRUE(PollUntil([&] {
    BgmTick(&music);
    const View v = Stream();
    if (v.voice >= 0) sound.fake.Advance(v.voice, 512);
    return v.started == 1;
  }));
  BgmStop(&music);
  BgmPluginShutdown();
  EXPECT_EQ(Events(), (std::vector<std::string>{"load", "init", "play tune.tst", "stop", "quit", "unload"}));
}

// The fatal exit closes the CD device first, then shuts the host down, which
// stops and unloads the plug-in.
TEST_F(PluginHostTest, TheFatalExitClosesTheCdThenTheHost) {
  // The child runs this test alone from the start, with no thread of the
  // parent's (a sanitizer's own included) caught in the fork. It works in the
  // parent's folder, named in the environment, and drops its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child inherits the environment and runs this line again with a folder of its own. The last
  // argument, 0, keeps the value already there, so both work in the parent's folder.
  setenv("TAROX_FATAL_TEST_DIR", dir.path().c_str(), 0);  // the child keeps the parent's
  EXPECT_EXIT(
      {
        const std::string parent = getenv("TAROX_FATAL_TEST_DIR");
        if (parent != dir.path()) std::filesystem::remove_all(dir.path());
        LogReset();
        LogFolderSet(parent.c_str());
        const std::string events = parent + "/plugin.log";
        setenv("TAROX_TEST_PLUGIN_LOG", events.c_str(), 1);
        ErrGameThreadSet();
        Register({Plugin("tst")});
        ASSERT_EQ(BgmPluginInit(), 1);
        ASSERT_EQ(BgmPluginPlay((parent + "/tune.tst").c_str(), 1), 1);
        CdDriveFake drive;
        drive.tracks = {{750}};
        drive.onClose = [events] {
          // Opened for appending and closed at once, so the line is in the file before the host's
          // shutdown adds its own and the order can be trusted.
          if (std::FILE* f = std::fopen(events.c_str(), "a")) {
            std::fputs("cd close\n", f);
            std::fclose(f);
          }
        };
        BgmCdOpen(nullptr);
        ErrFatalF("boom");
      },
      testing::ExitedWithCode(1), "boom");
  // Without this, repeating the test in one process would keep the old folder, because the setenv
  // above does not overwrite.
  unsetenv("TAROX_FATAL_TEST_DIR");
  // The child exits inside ErrFatalF and its TearDown does not run, so the stop, quit and unload
  // lines come from the fatal exit itself.
  EXPECT_EQ(Events(), (std::vector<std::string>{"load", "init", "play tune.tst", "cd close", "stop", "quit", "unload"}));
  EXPECT_NE(LogBody().find("Exit with an error."), std::string::npos);
}

}  // namespace
