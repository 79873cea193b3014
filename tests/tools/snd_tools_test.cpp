// The sound writers: synthesis from a text description, the WAVE encoder read back
// by the engine, and the sound list of the archive packer.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "lib/snd-lib.h"
#include "lib/vfile.h"
#include "snd-write.h"
#include "wav-synth.h"
#include "wav-write.h"

namespace {

// Opens the encoder's bytes as an in-memory file and runs the engine's own reader over them. The
// caller owns the returned sample and must free it with destroy_sample.
SAMPLE* ReadBack(const ToolBytes& bytes) {
  VFile* f = VFileMemOpen(bytes.data(), bytes.size(), "rb");
  if (!f) return nullptr;
  SAMPLE* s = SndWavRead(f);
  VFileClose(f);
  return s;
}

TEST(WavSynth, LengthsFormatAndEnvelope) {
  WavData wav;
  std::string error;
  ASSERT_TRUE(WavSynthParse("# punch\nrate 8000\nbits 8\n"
                            "noise 10 amp=1 attack=0 decay=0 seed=7\n"
                            "tone 440 20 wave=square amp=0.5 attack=10 decay=5\n"
                            "silence 5\n"
                            "sweep 1000 100 25 wave=saw\n",
                            &wav, &error))
      << error;
  EXPECT_EQ(wav.rate, 8000);
  EXPECT_EQ(wav.bits, 8);
  // At 8000 Hz a millisecond is 8 samples, so 10, 20, 5 and 25 ms give these four counts. The tone
  // fills samples 80 to 239, the silence 240 to 279.
  ASSERT_EQ(wav.samples.size(), 80u + 160u + 40u + 200u);
  for (int32_t v : wav.samples) ASSERT_TRUE(v >= 0 && v <= 255);
  EXPECT_EQ(wav.samples[80], 128) << "the tone's attack starts from silence";
  EXPECT_NE(wav.samples[80 + 100], 128) << "full square amplitude after the attack";
  // Sample 100 of the tone is 12.5 ms in: past the 10 ms attack and before the 5 ms decay starts
  // at 15 ms. Half amplitude is 64 steps from the middle value 128, on either side depending on
  // the phase of the square.
  EXPECT_NEAR(std::abs(wav.samples[80 + 100] - 128), 64, 1);
  for (size_t i = 240; i < 280; ++i) EXPECT_EQ(wav.samples[i], 128) << "silence";

  // Repeatable: the same description gives the same noise.
  WavData again;
  ASSERT_TRUE(WavSynthParse("rate 8000\nbits 8\nnoise 10 amp=1 attack=0 decay=0 seed=7\n", &again, &error));
  // Only the 80 noise samples are compared, because the length comes from the shorter description.
  EXPECT_TRUE(std::equal(again.samples.begin(), again.samples.end(), wav.samples.begin()));
}

TEST(WavSynth, StereoPanAnd16Bit) {
  WavData wav;
  std::string error;
  ASSERT_TRUE(WavSynthParse("channels 2\ntone 100 10 wave=square amp=1 attack=0 decay=0 pan=-1\n", &wav, &error))
      << error;
  // With no rate line, 10 ms make 221 frames, which fits 22050 Hz (220.5 rounded up). Each frame
  // holds two values, left first.
  ASSERT_EQ(wav.samples.size(), 2u * 221u);
  EXPECT_EQ(wav.samples[0], 32767) << "left at full";
  EXPECT_EQ(wav.samples[1], 0) << "right silent when panned left";
}

TEST(WavSynth, RefusesBadSpecsWithTheLine) {
  const char* bad[] = {
      "",
      "# only a comment\n",
      "tone 440\n",
      "tone 0 100\n",
      "tone 20000 100\n",  // above half the rate
      "tone 440 100 wave=organ\n",
      "tone 440 100 amp=2\n",
      "tone 440 100 loud\n",
      "noise 100 wave=sine\n",
      "sweep 100 200\n",
      "silence 10 amp=1\n",
      "tone 440 20000\n",
      "bits 24\n",
      "channels 3\n",
      "tone 440 10\nrate 8000\n",
      "buzz 10\n",
      "tone 440 9000\ntone 440 9000\ntone 440 9000\ntone 440 9000\ntone 440 9000\ntone 440 9000\n"
      "tone 440 9000\n",
      "tone nan 100\n",
  };
  for (const char* spec : bad) {
    // A fresh error string for each spec, so a message left by an earlier one cannot satisfy the
    // check.
    WavData wav;
    std::string error;
    EXPECT_FALSE(WavSynthParse(spec, &wav, &error)) << spec;
    EXPECT_FALSE(error.empty()) << spec;
  }
  WavData wav;
  std::string error;
  EXPECT_FALSE(WavSynthParse("tone 440 10\n\ntone 440 x\n", &wav, &error));
  // The blank second line still counts. Searching backwards from position 0 makes this a
  // starts-with test.
  EXPECT_EQ(error.rfind("line 3", 0), 0u) << error;
}

TEST(WavWrite, EveryLayoutReadsBack) {
  struct Case {
    // The stored values are unsigned: 16-bit input is shifted up by 0x8000, so -1 becomes 0x7FFF.
    // Input outside the range is clamped: 300 gives 255 and -40000 gives 0.
    int bits, channels;
    std::vector<int32_t> samples;
    std::vector<int> stored;
  };
  const Case cases[] = {
      {8, 1, {0, 128, 255, 300}, {0, 128, 255, 255}},
      {8, 2, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {16, 1, {-32768, 0, 32767, -40000}, {0, 0x8000, 0xFFFF, 0}},
      {16, 2, {-1, 1}, {0x7FFF, 0x8001}},
  };
  for (const Case& c : cases) {
    SAMPLE* s = ReadBack(WavEncode(WavData{c.bits, c.channels, 12345, c.samples}));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->bits, c.bits);
    EXPECT_EQ(s->stereo, c.channels == 2);
    EXPECT_EQ(s->freq, 12345);
    // The length counts frames, so four stereo values give 2.
    EXPECT_EQ(s->len, c.samples.size() / c.channels);
    for (size_t i = 0; i < c.stored.size(); ++i) {
      int got = c.bits == 8 ? static_cast<uint8_t*>(s->data)[i] : static_cast<uint16_t*>(s->data)[i];
      EXPECT_EQ(got, c.stored[i]);
    }
    destroy_sample(s);
  }
}

TEST(SndList, ParsesLinesAndNamesTheBadOne) {
  std::vector<SndListItem> items;
  std::string error;
  // Numbers may be parted by commas or spaces. The path is the rest of the line, keeping its inner
  // spaces but losing those at the ends and the carriage return.
  ASSERT_TRUE(SndListParse("# fight sounds\n; old comment style\n\n0, 0, hit.wav\n  5 1 sub dir/a b.wav  \n-1,7,x.wav\r\n",
                           &items, &error))
      << error;
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].group, 0);
  EXPECT_EQ(items[0].path, "hit.wav");
  EXPECT_EQ(items[1].group, 5);
  EXPECT_EQ(items[1].number, 1);
  EXPECT_EQ(items[1].path, "sub dir/a b.wav");
  EXPECT_EQ(items[2].group, -1);
  EXPECT_EQ(items[2].number, 7);
  EXPECT_EQ(items[2].path, "x.wav");

  for (const char* bad : {"0, 0\n", "x, 0, a.wav\n", "0, 1x, a.wav\n", "99999999999, 0, a.wav\n", "0\n"}) {
    EXPECT_FALSE(SndListParse(std::string("1, 1, ok.wav\n") + bad, &items, &error)) << bad;
    EXPECT_EQ(error.rfind("line 2", 0), 0u) << error;
  }
}

}  // namespace
