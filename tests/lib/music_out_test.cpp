// The output module plug-ins write to, driven as a plug-in drives it, over
// the recording sound backend: one table of the stream's edge cases, each a
// short run of entry calls and what the entries report.
#include <gtest/gtest.h>

#include <allegro.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "lib/music-out.h"
#include "lib/pcm-stream.h"
#include "lib/plugin-host.h"
#include "lib/snd-lib.h"
#include "support/snd-fake.h"

namespace {

// The members are public because the case lambdas reach them through a MusicOutTest reference,
// which protected access would not allow from the class TEST_F derives.
class MusicOutTest : public testing::Test {
 public:
  void SetUp() override {
    MusicOutputLoopSet(0);
    MusicOutputCloseHold(0);
  }
  // Quit runs while the fake backend still exists, as the fixture's members are destroyed only
  // after TearDown.
  void TearDown() override { out.Quit(); }

  // Null while no stream is open, so before the first Open and after Quit; layout and Play check
  // for that.
  PcmStream* Stream() const { return MusicOutputStream(); }

  // Writes n bytes of 16-bit data in 8192-byte blocks, playing a block on
  // the voice whenever the ring is full.
  void WritePlaying(int64_t n) {
    // Write answers 0 when it takes the block and 1 when it refuses it. A refused block is tried
    // again after one block's worth of frames has been played, so n falls only by what was taken.
    // The voice must be able to start, since without one Play does nothing and the ring would stay
    // full.
    const std::vector<char> block(kMusicOutputBlockBytes, 0x10);
    while (n > 0) {
      const int size = static_cast<int>(std::min<int64_t>(n, kMusicOutputBlockBytes));
      if (out.Write(block.data(), size) == 0) {
        n -= size;
        MusicOutputStart();
      } else {
        Play(Stream()->blockLen);
      }
    }
  }

  // Stands in for the passing of time: the fake voice moves on by this many frames, not bytes.
  // Without a stream or a voice it does nothing.
  void Play(int32_t frames) {
    if (Stream() && Stream()->voice >= 0) fake.Advance(Stream()->voice, frames);
  }

  int Fill(int bytes) {
    const std::vector<char> data(static_cast<size_t>(bytes), 0x22);
    return out.Write(data.data(), bytes);
  }

  SndFakeInstalled sound;
  // Bound to a member of sound, so sound has to be declared first.
  SndFake& fake = sound.fake;
  Out_Module& out = *MusicOutputModule();
};

TEST_F(MusicOutTest, TheStreamsEdgeCases) {
  // Each run returns what it saw as one string, so a single comparison covers a whole sequence of
  // calls and a failure prints all of it.
  struct Case {
    const char* name;
    std::function<std::string(MusicOutTest&)> run;
    const char* expected;
  };
  auto layout = [](MusicOutTest& t) {
    const PcmStream* s = t.Stream();
    return s ? std::to_string(s->blockLen) + " frames x " + std::to_string(s->blocks) + " = " + std::to_string(s->total)
             : std::string("no stream");
  };
  // The latency, then the stream Open made.
  auto opened = [&](MusicOutTest& t, int rate, int channels, int bits) {
    // Open has its own statement because + does not fix which operand is evaluated first, and
    // layout must see the stream that Open made. The latency is one block: 2048 frames at 44100 Hz
    // are 46 ms. A block is 8192 bytes, so mono 8-bit gets 8192 frames and mono 16-bit 4096.
    const std::string latency = std::to_string(t.out.Open(rate, channels, bits, 0, 0)) + " ms, ";
    return latency + layout(t);
  };
  const Case cases[] = {
      {"44.1 kHz stereo 16-bit",
       [&](MusicOutTest& t) { return opened(t, 44100, 2, 16); },
       "46 ms, 2048 frames x 8 = 16384"},
      {"22.05 kHz mono 8-bit",
       [&](MusicOutTest& t) { return opened(t, 22050, 1, 8); },
       "371 ms, 8192 frames x 8 = 65536"},
      {"48 kHz mono 16-bit",
       [&](MusicOutTest& t) { return opened(t, 48000, 1, 16); },
       "85 ms, 4096 frames x 8 = 32768"},
      {"formats that cannot play",
       [&](MusicOutTest& t) {
         std::string r;
         for (auto [rate, channels, bits] : {std::tuple{0, 2, 16}, {-5, 2, 16}, {192001, 2, 16}, {44100, 0, 16},
                                             {44100, 3, 16}, {44100, 2, 24}, {44100, 2, 0}}) {
           r += std::to_string(t.out.Open(rate, channels, bits, 0, 0)) + " ";
         }
         return r + layout(t) + ", write " + std::to_string(t.Fill(4)) + ", room " +
                std::to_string(t.out.CanWrite()) + ", playing " + std::to_string(t.out.IsPlaying()) +
                ", time " + std::to_string(t.out.GetOutputTime());
       },
       "-1 -1 -1 -1 -1 -1 -1 no stream, write 1, room 0, playing 0, time 0"},
      {"a second Open of the same format keeps the stream and its audio",
       [&](MusicOutTest& t) {
         t.out.Open(44100, 2, 16, 0, 0);
         const PcmStream* first = t.Stream();
         t.Fill(8192);
         // The second Open sets the written time back to 0 but leaves the queued audio: the 8192
         // bytes are still there as 2048 frames of 4 bytes.
         t.out.Open(44100, 2, 16, 0, 0);
         const std::string kept = t.Stream() == first ? "kept" : "new";
         const std::string again = kept + " with " + std::to_string(PcmStreamBuffered(t.Stream())) + " frames, written " +
                                   std::to_string(t.out.GetWrittenTime()) + " ms";
         t.out.Open(22050, 2, 16, 0, 0);
         return again + "; another format: " + std::to_string(PcmStreamBuffered(t.Stream())) + " frames";
       },
       "kept with 2048 frames, written 0 ms; another format: 0 frames"},
      {"written time 1000, then 5000 after Flush(5000)",
       [&](MusicOutTest& t) {
         t.out.Open(44100, 2, 16, 0, 0);
         // One second of audio, as 44100 frames of 4 bytes are 176400 bytes. It is more than the
         // ring holds, so some of it has to be played on the way.
         t.WritePlaying(176400);
         const int written = t.out.GetWrittenTime();
         const int output = t.out.GetOutputTime();
         const int buffered = PcmStreamBuffered(t.Stream());
         t.out.Flush(5000);
         // The output time trails the written time by what is still queued, converted from frames
         // to milliseconds. Flush moves both times to the new position and keeps that distance, so
         // the queue counts as not yet heard.
         return std::to_string(written) + " " + std::to_string(t.out.GetWrittenTime()) + ", output behind by the queue " +
                std::to_string(written - output == buffered * 4 * 1000 / 176400) + ", after the flush " +
                std::to_string(t.out.GetOutputTime() == 5000 - (written - output));
       },
       "1000 5000, output behind by the queue 1, after the flush 1"},
      {"a write larger than the room is refused whole",
       [&](MusicOutTest& t) {
         t.out.Open(44100, 2, 16, 0, 0);
         // The room is seven of the ring's eight blocks, 7 * 8192 = 57344 bytes. The refused write
         // leaves the written time at 0, which shows that no part of it was taken.
         const int room = t.out.CanWrite();
         const int big = t.Fill(room + 4);
         const int time = t.out.GetWrittenTime();
         const int exact = t.Fill(room);
         return std::to_string(room) + ": " + std::to_string(big) + " at " + std::to_string(time) + " ms, then " +
                std::to_string(exact) + ", room " + std::to_string(t.out.CanWrite());
       },
       "57344: 1 at 0 ms, then 0, room 8192"},
      {"writing exactly to the ring's end wraps the write position",
       [&](MusicOutTest& t) {
         t.out.Open(44100, 2, 16, 0, 0);
         MusicOutputStart();
         // Seven blocks, then three played to make room, then the eighth, which ends exactly at
         // frame 16384 and brings the write position back to 0.
         t.Fill(7 * 8192);
         t.Play(3 * 2048);
         const int r = t.Fill(8192);
         const PcmStream* s = t.Stream();
         // Allegro's 16-bit samples are unsigned, so the signed input has its top bit flipped: the
         // high byte 0x22 becomes 0xA2, which is 162. Both bytes read here are the high byte of a
         // frame's second channel.
         const auto* ring = static_cast<const uint8_t*>(s->sample->data);
         return std::to_string(r) + " write at " + std::to_string(s->writePos) + ", last frame " +
                std::to_string(ring[s->total * 4 - 1]) + ", first frame " + std::to_string(ring[3]);
       },
       "0 write at 0, last frame 162, first frame 162"},
      {"looping: the end is reported while six blocks are queued",
       [&](MusicOutTest& t) {
         MusicOutputLoopSet(1);
         t.out.Open(44100, 2, 16, 0, 0);
         MusicOutputStart();
         std::string r = std::to_string(t.out.IsPlaying());  // nothing written since Open
         t.Fill(7 * 8192);
         r += std::to_string(t.out.IsPlaying());
         // Leaves exactly six blocks, which still counts as playing; one frame less and the answer
         // is 0, though the voice has plenty left to play.
         t.Play(2048);
         r += std::to_string(t.out.IsPlaying());
         t.Play(1);
         return r + std::to_string(t.out.IsPlaying());
       },
       "1110"},
      {"not looping: playing until the ring is empty",
       [&](MusicOutTest& t) {
         t.out.Open(44100, 2, 16, 0, 0);
         MusicOutputStart();
         // Without looping, a stream that has had no data yet answers 0, where the looping case
         // answers 1.
         std::string r = std::to_string(t.out.IsPlaying());
         t.Fill(7 * 8192);
         r += std::to_string(t.out.IsPlaying());
         // One frame short of the end still counts as playing.
         t.Play(7 * 2048 - 1);
         r += std::to_string(t.out.IsPlaying());
         t.Play(1);
         return r + std::to_string(t.out.IsPlaying());
       },
       "0110"},
      {"pause answers the previous state, with or without a stream",
       [&](MusicOutTest& t) {
         std::string r;
         for (int p : {1, 0}) r += std::to_string(t.out.Pause(p));
         t.out.Open(44100, 2, 16, 0, 0);
         r += " ";
         for (int p : {1, 1, 0}) r += std::to_string(t.out.Pause(p));
         return r;
       },
       "10 011"},
      {"Close stops the voice unless held; Quit ends the stream",
       [&](MusicOutTest& t) {
         t.out.Open(44100, 2, 16, 0, 0);
         MusicOutputStart();
         t.Fill(8192);
         // While the hold is set, Close leaves the voice running; the second Close, with the hold
         // off, stops it and gives it up, but the stream itself stays until Quit.
         MusicOutputCloseHold(1);
         t.out.Close();
         std::string r = std::to_string(t.Stream()->started);
         MusicOutputCloseHold(0);
         t.out.Close();
         r += std::to_string(t.Stream()->started) + std::to_string(t.Stream()->voice);
         t.out.Quit();
         return r + " " + layout(t);
       },
       "10-1 no stream"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The module is one shared object, so each case starts by dropping the stream and the loop
    // setting of the case before it.
    out.Quit();
    MusicOutputLoopSet(0);
    EXPECT_EQ(c.run(*this), c.expected);
  }
  EXPECT_EQ(fake.badVoiceCalls, 0);
}

TEST_F(MusicOutTest, TheHostsVolumeAndTheRecord) {
  EXPECT_EQ(out.version, kOutModuleVersion);
  EXPECT_STREQ(out.description, "Internal Allegro BGM output driver");
  EXPECT_EQ(out.id, 66202);
  PluginVolumeSet(90);
  out.Open(44100, 2, 16, 0, 0);
  EXPECT_EQ(Stream()->startVolume, 90) << "a new stream starts at the host's volume";
  out.SetVolume(30);
  EXPECT_EQ(Stream()->startVolume, 30);
  // This value does not become the volume: it brings back the host's 90 set above.
  out.SetVolume(-666);
  EXPECT_EQ(Stream()->startVolume, 90);
  out.SetPan(0);
  EXPECT_EQ(Stream()->pan, 128) << "the stream keeps the centre";
}

// A file shorter than the pre-buffer: the voice starts once the plug-in asks
// whether it still plays.
TEST_F(MusicOutTest, AShortFileStartsWhenThePluginWaitsForItsEnd) {
  out.Open(44100, 2, 16, 0, 0);
  MusicOutputStart();
  // 400 bytes are 100 frames, far less than a block, so the pre-buffer cannot fill by itself.
  Fill(400);
  MusicOutputService();
  EXPECT_EQ(Stream()->started, 0) << "still pre-buffering";
  // More than a query here: only after this call does the next service start the voice, so the
  // order of these calls matters.
  EXPECT_EQ(out.IsPlaying(), 1);
  MusicOutputService();
  EXPECT_EQ(Stream()->started, 1);
  Play(100);
  EXPECT_EQ(out.IsPlaying(), 0);
}

TEST_F(MusicOutTest, AVoiceThatCannotBeHadIsAskedForAgain) {
  // With each voice marked as taken, the stream cannot get one, and the service call leaves it at
  // -1 with its data still queued.
  for (SndFakeVoice& v : fake.voices) v.used = true;
  out.Open(44100, 2, 16, 0, 0);
  MusicOutputStart();
  Fill(16384);
  MusicOutputService();
  EXPECT_EQ(Stream()->voice, -1);
  fake.voices[3].used = false;
  // The next service call asks again and takes the one free voice. It starts at once, as the 16384
  // bytes written earlier already suffice.
  MusicOutputService();
  EXPECT_EQ(Stream()->voice, 3);
  EXPECT_EQ(Stream()->started, 1) << "the pre-buffer was full";
  // Clears the marks set by hand, leaving only the voice that the stream really holds until
  // TearDown calls Quit.
  for (size_t i = 0; i < fake.voices.size(); ++i) fake.voices[i].used = i == 3;
}

}  // namespace
