// The PCM ring stream over the recording sound backend, whose voices move
// only when the test plays frames on them: the silence it lays, the voice it
// starts, pauses and releases, what a write takes and refuses, and an
// underrun traced step by step against a kept fixture.
#include <gtest/gtest.h>

#include <allegro.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "lib/pcm-stream.h"
#include "lib/snd-lib.h"
#include "support/snd-fake.h"
#include "support/temp-dir.h"

namespace {

// The path points into the source tree, so an update rewrites the kept trace itself.
const std::string kFixture = std::string(TAROX_SOURCE_DIR) + "/tests/lib/data/pcm-underrun.trace";

class PcmStreamTest : public testing::Test {
 protected:
  // A test that destroys its stream early must replace the pointer or set it to null, or this
  // would destroy it twice. It runs while the fake backend, a member, is still alive.
  void TearDown() override { PcmStreamDestroy(stream); }

  PcmStream* Make(int32_t bits, int32_t stereo, int32_t blockLen, int32_t blocks, int32_t prebufferBlocks) {
    // The last two arguments are the pan and the volume that the voice gets when it starts.
    stream = PcmStreamCreate(22050, bits, stereo, blockLen, blocks, prebufferBlocks, 128, 200);
    return stream;
  }

  const uint8_t* Ring() const { return static_cast<const uint8_t*>(stream->sample->data); }
  // The total counts frames, so the frame size turns it into bytes.
  size_t RingBytes() const { return static_cast<size_t>(stream->total) * stream->frameBytes; }
  // Valid only while the stream holds a voice: after a stop the index is -1.
  SndFakeVoice& Voice() { return fake.voices[static_cast<size_t>(stream->voice)]; }

  SndFake fake;
  PcmStream* stream = nullptr;
};

TEST_F(PcmStreamTest, ANewRingIsSilentInBothSampleSizes) {
  ASSERT_NE(Make(8, 1, 16, 4, 1), nullptr);
  // Samples are unsigned, so silence is the middle of the range, 0x80 or 0x8000, and not zero.
  for (size_t i = 0; i < RingBytes(); ++i) ASSERT_EQ(Ring()[i], 0x80) << i;
  PcmStreamDestroy(stream);
  ASSERT_NE(Make(16, 0, 16, 4, 1), nullptr);
  auto* words = reinterpret_cast<const uint16_t*>(Ring());
  for (size_t i = 0; i < RingBytes() / 2; ++i) ASSERT_EQ(words[i], 0x8000) << i;
  EXPECT_EQ(stream->prebuffer, 16);
}

TEST_F(PcmStreamTest, CreationDefaultsAndRefusals) {
  // A block length of 0 selects the default, two blocks are raised to four, and a negative
  // pre-buffer becomes 0.
  ASSERT_NE(Make(16, 1, 0, 2, -3), nullptr);
  EXPECT_EQ(stream->blockLen, kPcmStreamDefaultBlockLen);
  EXPECT_EQ(stream->blocks, 4);
  EXPECT_EQ(stream->prebuffer, 0);
  EXPECT_EQ(stream->frameBytes, 4);
  PcmStreamDestroy(stream);
  ASSERT_NE(Make(8, 0, 100, 8, 9), nullptr);
  // Eight blocks of 100 frames make 800; the nine blocks asked for are cut to six, or 600 frames.
  EXPECT_EQ(stream->prebuffer, 600) << "at most two blocks short of the ring";
  PcmStreamDestroy(stream);
  stream = nullptr;
  EXPECT_EQ(PcmStreamCreate(0, 16, 1, 0, 8, 1, 128, 255), nullptr);
  EXPECT_EQ(PcmStreamCreate(44100, 12, 1, 0, 8, 1, 128, 255), nullptr);
  // 2^30 frames of 4 bytes come to 2^32 bytes, more than a 32-bit size can hold.
  EXPECT_EQ(PcmStreamCreate(44100, 16, 1, 1 << 20, 1 << 10, 1, 128, 255), nullptr);
  EXPECT_EQ(fake.LiveSamples(), 0);
}

TEST_F(PcmStreamTest, SixteenBitDataIsStoredWithTheTopBitFlippedAndPartFramesCarry) {
  ASSERT_NE(Make(16, 1, 8, 4, 1), nullptr);
  const uint8_t frames[] = {0x00, 0x80, 0xFF, 0x7F, 0x34, 0x12, 0x00, 0x00};  // -32768, 32767, 0x1234, 0
  // A frame is 4 bytes here. The first 3 are held back until the next 5 complete two frames, so
  // the position does not move yet.
  EXPECT_EQ(PcmStreamWrite(stream, frames, 3), 0) << "a part frame is taken";
  EXPECT_EQ(stream->buffered, 0);
  EXPECT_EQ(PcmStreamWrite(stream, frames + 3, 5), 0);
  EXPECT_EQ(stream->buffered, 2);
  EXPECT_EQ(stream->writePos, 2);
  auto* words = reinterpret_cast<const uint16_t*>(Ring());
  // Flipping the top bit turns signed samples into unsigned ones: -32768 becomes 0x0000, 32767
  // becomes 0xFFFF and 0x1234 becomes 0x9234.
  EXPECT_EQ(words[0], 0x0000);
  EXPECT_EQ(words[1], 0xFFFF);
  EXPECT_EQ(words[2], 0x9234);
  EXPECT_EQ(words[3], 0x8000);
  EXPECT_EQ(words[4], 0x8000) << "nothing past the data";
  // Refused calls return 1 and leave the buffered count as it was.
  EXPECT_EQ(PcmStreamWrite(stream, frames, -1), 1);
  EXPECT_EQ(PcmStreamWrite(stream, nullptr, 4), 1);
  EXPECT_EQ(stream->buffered, 2);

  PcmStreamDestroy(stream);
  ASSERT_NE(Make(8, 0, 8, 4, 1), nullptr);
  const uint8_t bytes[] = {0x00, 0x7F, 0xFF};
  ASSERT_EQ(PcmStreamWrite(stream, bytes, 3), 0);
  EXPECT_EQ(std::vector<uint8_t>(Ring(), Ring() + 4), (std::vector<uint8_t>{0x00, 0x7F, 0xFF, 0x80}))
      << "8-bit data is copied as it is";
}

TEST_F(PcmStreamTest, TheVoiceStartsOncePreBufferedAndNeverWhilePaused) {
  ASSERT_NE(Make(8, 0, 8, 4, 2), nullptr);
  const std::vector<uint8_t> block(8, 0x41);
  // Starting reserves the voice but does not play it; playback waits for two blocks, 16 frames.
  ASSERT_EQ(PcmStreamStart(stream), 0);
  ASSERT_GE(stream->voice, 0);
  EXPECT_EQ(Voice().playmode, kSndPlayLoop);
  EXPECT_EQ(stream->started, 0) << "nothing buffered";
  PcmStreamPause(stream, 1);
  ASSERT_EQ(PcmStreamWrite(stream, block.data(), 8), 0);
  ASSERT_EQ(PcmStreamWrite(stream, block.data(), 8), 0);
  EXPECT_EQ(PcmStreamStart(stream), 0);
  EXPECT_EQ(stream->started, 0) << "paused: no start";
  PcmStreamPause(stream, 0);
  EXPECT_EQ(fake.Count("voice_start"), 0) << "a voice that never started does not start on resume";
  // The 16 frames were already there, but resuming does not check them. A write does, so a single
  // frame is enough to set the voice going.
  ASSERT_EQ(PcmStreamWrite(stream, block.data(), 1), 0);
  EXPECT_EQ(stream->started, 1) << "the next write starts it";
  EXPECT_EQ(Voice().volume, 200);
  EXPECT_EQ(Voice().pan, 128);
  PcmStreamPause(stream, 1);
  EXPECT_FALSE(Voice().playing);
  PcmStreamPause(stream, 1);
  PcmStreamPause(stream, 0);
  EXPECT_TRUE(Voice().playing);
  // The two starts are the first one and the resume. The repeated pause adds no second stop.
  EXPECT_EQ(fake.Count("voice_start"), 2);
  EXPECT_EQ(fake.Count("voice_stop"), 1);
}

TEST_F(PcmStreamTest, AVolumeSetBeforeTheStartIsTheOneItStartsWith) {
  ASSERT_NE(Make(8, 0, 8, 4, 1), nullptr);
  PcmStreamSetVolume(stream, 70);
  PcmStreamStart(stream);
  const std::vector<uint8_t> block(8, 0x41);
  ASSERT_EQ(PcmStreamWrite(stream, block.data(), 8), 0);
  ASSERT_EQ(stream->started, 1);
  EXPECT_EQ(Voice().volume, 70);
  // The volume is clamped to 255 and reaches a voice that is already playing.
  PcmStreamSetVolume(stream, 300);
  EXPECT_EQ(Voice().volume, 255);
}

TEST_F(PcmStreamTest, StopReleasesTheVoiceAndDestroyReleasesEverything) {
  ASSERT_NE(Make(8, 0, 8, 4, 1), nullptr);
  PcmStreamStart(stream);
  const std::vector<uint8_t> block(12, 0x41);
  ASSERT_EQ(PcmStreamWrite(stream, block.data(), 12), 0);
  // Moves the voice off its start, so that the zero positions after the stop come from a reset.
  fake.Advance(stream->voice, 5);
  PcmStreamStop(stream);
  EXPECT_EQ(stream->voice, -1);
  EXPECT_EQ(fake.VoicesInUse(), 0);
  // One sum checks five fields at once; the stop takes them back to their values before any write.
  EXPECT_EQ(stream->buffered + stream->writePos + stream->lastPos + stream->posValid + stream->started, 0);
  EXPECT_EQ(Ring()[0], 0x41) << "the ring's data stays";
  EXPECT_EQ(PcmStreamUpdate(stream), 0) << "no voice, nothing moves";
  PcmStreamStart(stream);
  ASSERT_EQ(PcmStreamWrite(stream, block.data(), 12), 0);
  PcmStreamDestroy(stream);
  stream = nullptr;
  EXPECT_EQ(fake.VoicesInUse(), 0);
  EXPECT_EQ(fake.LiveSamples(), 0);
  EXPECT_EQ(fake.badVoiceCalls, 0);
}

TEST_F(PcmStreamTest, TheDriversVoiceLockCarriesEveryWrite) {
  fake.voiceLockOffered = true;
  ASSERT_NE(Make(16, 1, 8, 4, 1), nullptr);
  PcmStreamStart(stream);
  const std::vector<uint8_t> data(40, 0x11);
  ASSERT_EQ(PcmStreamWrite(stream, data.data(), 40), 0);
  // 40 bytes are 10 frames and fit before the ring's end, so one lock and one unlock are enough.
  EXPECT_EQ(fake.voiceLocks, 1);
  EXPECT_EQ(fake.Count("unlock_voice"), 1);
  fake.voiceLockFails = true;
  EXPECT_EQ(PcmStreamWrite(stream, data.data(), 8), 1) << "a lock that yields nothing";
  // The failed write leaves both counters at 10, so no frames are counted that never reached the
  // ring.
  EXPECT_EQ(stream->buffered, 10);
  EXPECT_EQ(stream->writePos, 10);
}

// The ring as letters: '.' silence, '0' a byte never written, other bytes as
// they were written.
std::string RingText(const PcmStream* s) {
  // One byte is read per frame, so this suits 8-bit mono rings only. A bar marks each block
  // boundary.
  std::string out;
  const auto* bytes = static_cast<const uint8_t*>(s->sample->data);
  for (int32_t i = 0; i < s->total; ++i) {
    if (i > 0 && i % s->blockLen == 0) out += '|';
    out += bytes[i] == 0x80 ? '.' : (bytes[i] == 0 ? '0' : static_cast<char>(bytes[i]));
  }
  return out;
}

// The text is compared with the kept trace character by character, so any change of wording or
// order here needs a new fixture.
std::string StateText(const PcmStream* s) {
  std::string flags;
  for (uint8_t f : s->silenced) flags += f ? '1' : '0';
  return "pos " + std::to_string(s->lastPos) + " buffered " + std::to_string(s->buffered) + " write " +
         std::to_string(s->writePos) + " started " + std::to_string(s->started) + " silenced " + flags + " tail " +
         std::to_string(s->tailSilenced) + "\n  " + RingText(s) + "\n";
}

// An 8-bit ring of four 8-frame blocks, one pre-buffered: the decoder writes
// three blocks, falls behind until the ring runs dry, then writes a last
// block, which is played to its end.
TEST_F(PcmStreamTest, AnUnderrunPlaysSilenceAndCutsNoData) {
  ASSERT_NE(Make(8, 0, 8, 4, 1), nullptr);
  std::string trace;
  auto step = [&](const std::string& what) { trace += what + ": " + StateText(stream); };
  auto write = [&](char letter, int32_t frames) {
    const std::vector<uint8_t> data(static_cast<size_t>(frames), static_cast<uint8_t>(letter));
    // A refusal goes into the trace instead of failing the test, so the fixture also records which
    // writes the stream turns down.
    const int r = PcmStreamWrite(stream, data.data(), frames);
    step(std::string("write ") + std::to_string(frames) + " of " + letter + (r ? " refused" : ""));
  };
  auto play = [&](int32_t frames) {
    // The voice has to move first: the update reads its position, and in the other order it would
    // see the old one.
    fake.Advance(stream->voice, frames);
    PcmStreamUpdate(stream);
    step("play " + std::to_string(frames));
  };
  step("created");
  PcmStreamStart(stream);
  step("start");
  write('A', 8);
  write('B', 8);
  write('C', 8);
  write('D', 8);
  // The plays up to the next write add up to 37 frames, more than the 32 the ring holds, so it
  // runs dry before E arrives.
  play(6);
  play(4);
  play(10);
  play(2);
  play(3);
  play(7);
  play(5);
  write('E', 8);
  // The last block: every frame of it plays before the ring counts as empty.
  const int32_t dataEnd = stream->writePos;
  int32_t played = 0;
  // The limit of 64 frames, twice the ring, makes a stream that never empties fail instead of
  // hanging.
  while (stream->buffered > 0 && played < 64) {
    // Single frames pin down the exact position at which the ring counts as empty; larger steps
    // could pass over it.
    fake.Advance(stream->voice, 1);
    PcmStreamUpdate(stream);
    ++played;
  }
  step("played " + std::to_string(played) + " one by one");
  EXPECT_EQ(stream->lastPos, dataEnd) << "the ring empties only where the data ends";
  EXPECT_EQ(played, 16) << "the pre-buffer's silence, then the eight frames of E";

  // Writing comes before the comparison, so an updating run then checks against the new trace.
  if (std::getenv("TAROX_UPDATE_FIXTURES")) FileWriteAll(kFixture, trace);
  EXPECT_EQ(trace, FileReadAll(kFixture)) << "to update: TAROX_UPDATE_FIXTURES=1; the trace:\n" << trace;
}

}  // namespace
