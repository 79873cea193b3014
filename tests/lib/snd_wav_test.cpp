// The WAVE reader over generated files: chunk order, formats, and sizes that
// lie about the data.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "lib/snd-lib.h"
#include "lib/vfile.h"
#include "wav-write.h"

namespace {

// Holds what a loaded SAMPLE must show. The len field counts frames, not values: the stereo case
// stores four 16-bit values and expects 2. Refused cases leave the struct empty, because the test
// skips these checks when no sample comes back.
struct Expect {
  int bits;
  int stereo;
  int freq;
  unsigned long len;
  // 16-bit values are listed as the sample stores them, unsigned with 0x8000 added: -32768 appears
  // as 0, 0 as 0x8000 and -1 as 0x7FFF.
  std::vector<int> data;  // leading values of the stored sample
};

struct WavCase {
  const char* name;
  std::function<ToolBytes()> build;
  bool loads;
  Expect expect;
};

// The cases pass sizeOverride to declare a size that the body does not have. It is 64 bits wide so
// that a declared 0xFFFFFFF0 stays distinct from the -1 default; as a 32-bit int it would turn
// negative.
WavChunk Chunk(const char* id, ToolBytes body, int64_t sizeOverride = -1) {
  WavChunk c{id, std::move(body)};
  c.sizeOverride = sizeOverride;
  return c;
}

ToolBytes Bytes(std::initializer_list<int> values) {
  ToolBytes b;
  for (int v : values) b.push_back(static_cast<uint8_t>(v));
  return b;
}

ToolBytes Le16s(std::initializer_list<int> values) {
  ToolBytes b;
  // The cast through int16_t keeps the two's complement pattern of negative input, so -1 is
  // written as 0xFFFF and -32768 as 0x8000.
  for (int v : values) ToolPutU16(b, static_cast<uint16_t>(static_cast<int16_t>(v)));
  return b;
}

// Format 1, one channel, 11025 Hz, 8 bits. At namespace scope the lambdas in Cases can use it
// without a capture.
const WavChunk kFmt8 = WavFmtChunk(1, 1, 11025, 8);

// Every sample the reader makes goes through this backend, which records the
// largest length asked for.
int64_t gLargestCreate = 0;
SndBackend gCounting;

// The length is noted before the call is passed on, so a request counts even if Allegro cannot
// meet it. The call goes to the Allegro table by name; going through the installed backend would
// lead straight back here.
SAMPLE* CountingCreate(int bits, int stereo, int freq, int len) {
  if (len > gLargestCreate) gLargestCreate = len;
  return SndBackendAllegro()->createSample(bits, stereo, freq, len);
}

class SndWavTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The whole table is copied first and one entry replaced after, so every other operation still
    // runs Allegro's own code.
    gCounting = *SndBackendAllegro();
    gCounting.createSample = CountingCreate;
    SndBackendSet(&gCounting);
    gLargestCreate = 0;
  }
  void TearDown() override { SndBackendSet(nullptr); }

  // Puts lead filler bytes before the file and starts the read behind them, which exposes a reader
  // that takes offsets from the start of the stream. The position check covers refusals too. The
  // caller must destroy the returned sample.
  static SAMPLE* Read(const ToolBytes& bytes, int64_t lead = 0) {
    ToolBytes padded(static_cast<size_t>(lead), 0xEE);
    padded.insert(padded.end(), bytes.begin(), bytes.end());
    VFile* f = VFileMemOpen(padded.data(), padded.size(), "rb");
    EXPECT_NE(f, nullptr);
    // ASSERT macros return without a value and cannot be used in a function that returns a
    // pointer, hence the explicit exit.
    if (!f) return nullptr;
    EXPECT_EQ(VFileSeek(f, lead, SEEK_SET), 0);
    SAMPLE* s = SndWavRead(f);
    EXPECT_EQ(VFileTell(f), lead) << "the stream goes back to where it started";
    VFileClose(f);
    return s;
  }
};

std::vector<WavCase> Cases() {
  // Both table tests run each entry. In the 5-byte 16-bit case the last byte is half a frame and
  // is dropped, leaving 2 frames. The RIFF size 4 + 24 covers the WAVE tag and the fmt chunk (8
  // bytes of header, 16 of body), so the data chunk lies past the declared end.
  return {
      {"plain 8-bit mono", [] { return WavBuildRiff({kFmt8, Chunk("data", Bytes({0, 128, 255, 7}))}); }, true,
       {8, 0, 11025, 4, {0, 128, 255, 7}}},
      {"LIST chunk before fmt",
       [] { return WavBuildRiff({Chunk("LIST", Bytes({1, 2, 3, 4, 5, 6})), kFmt8, Chunk("data", Bytes({9, 8}))}); },
       true, {8, 0, 11025, 2, {9, 8}}},
      {"odd chunk is padded",
       [] { return WavBuildRiff({Chunk("junk", Bytes({1, 2, 3})), kFmt8, Chunk("data", Bytes({5}))}); }, true,
       {8, 0, 11025, 1, {5}}},
      {"16-bit stereo extremes",
       [] { return WavBuildRiff({WavFmtChunk(1, 2, 44100, 16), Chunk("data", Le16s({-32768, 0, 32767, -1}))}); },
       true, {16, 1, 44100, 2, {0, 0x8000, 0xFFFF, 0x7FFF}}},
      {"odd 16-bit size cut to whole frames",
       [] { return WavBuildRiff({WavFmtChunk(1, 1, 8000, 16), Chunk("data", Bytes({0, 0, 0, 0x80, 1}))}); }, true,
       {16, 0, 8000, 2, {0x8000, 0}}},
      {"no fmt: 8-bit mono 22050", [] { return WavBuildRiff({Chunk("data", Bytes({1, 2, 3}))}); }, true,
       {8, 0, 22050, 3, {1, 2, 3}}},
      {"rate 0 becomes 22050",
       [] { return WavBuildRiff({WavFmtChunk(1, 1, 0, 8), Chunk("data", Bytes({1}))}); }, true,
       {8, 0, 22050, 1, {1}}},
      {"long fmt: only 16 bytes read",
       [] {
         WavChunk fmt = WavFmtChunk(1, 1, 16000, 8);
         ToolPutU16(fmt.body, 0);  // cbSize of an extended header
         return WavBuildRiff({fmt, Chunk("data", Bytes({4, 5}))});
       },
       true, {8, 0, 16000, 2, {4, 5}}},
      {"stops at the first data chunk",
       [] { return WavBuildRiff({kFmt8, Chunk("data", Bytes({1})), Chunk("data", Bytes({2, 2}))}); }, true,
       {8, 0, 11025, 1, {1}}},
      {"float format", [] { return WavBuildRiff({WavFmtChunk(3, 1, 8000, 16), Chunk("data", Le16s({0}))}); }, false,
       {}},
      {"extensible format",
       [] { return WavBuildRiff({WavFmtChunk(0xFFFE, 1, 8000, 16), Chunk("data", Le16s({0}))}); }, false, {}},
      {"three channels", [] { return WavBuildRiff({WavFmtChunk(1, 3, 8000, 8), Chunk("data", Bytes({0, 0, 0}))}); },
       false, {}},
      {"24 bits", [] { return WavBuildRiff({WavFmtChunk(1, 1, 8000, 24), Chunk("data", Bytes({0, 0, 0}))}); },
       false, {}},
      {"short fmt",
       [] {
         WavChunk fmt = WavFmtChunk(1, 1, 8000, 8);
         // 14 bytes end just before the bits-per-sample field.
         fmt.body.resize(14);
         return WavBuildRiff({fmt, Chunk("data", Bytes({0}))});
       },
       false, {}},
      {"no data chunk", [] { return WavBuildRiff({kFmt8, Chunk("LIST", Bytes({1, 2}))}); }, false, {}},
      {"truncated data",
       [] {
         ToolBytes b = WavBuildRiff({kFmt8, Chunk("data", ToolBytes(100, 1))});
         // Half of the 100 data bytes go while the header still declares 100; the reader must
         // refuse, not return a shorter sample.
         b.resize(b.size() - 50);
         return b;
       },
       false, {}},
      {"data size far beyond the file",
       [] { return WavBuildRiff({kFmt8, Chunk("data", Bytes({1, 2}), 0x7FFFFFF0)}); }, false, {}},
      {"skipped chunk larger than the file",
       [] { return WavBuildRiff({Chunk("LIST", Bytes({1, 2}), 0xFFFFFFF0), kFmt8, Chunk("data", Bytes({1}))}); },
       false, {}},
      {"data beyond the RIFF size", [] { return WavBuildRiff({kFmt8, Chunk("data", Bytes({1, 2}))}, 4 + 24); },
       false, {}},
      {"not RIFF",
       [] {
         ToolBytes b = WavBuildRiff({kFmt8, Chunk("data", Bytes({1}))});
         b[0] = 'X';
         return b;
       },
       false, {}},
      {"not WAVE",
       [] {
         ToolBytes b = WavBuildRiff({kFmt8, Chunk("data", Bytes({1}))});
         // Byte 8 is the first letter of the form type, after the 4-byte RIFF tag and the 4-byte
         // size.
         b[8] = 'A';
         return b;
       },
       false, {}},
      {"empty stream", [] { return ToolBytes{}; }, false, {}},
  };
}

TEST_F(SndWavTest, ReadsOrRefusesEachCase) {
  for (const WavCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    // 37 is odd, so chunk padding worked out from the stream position instead of the chunk size
    // would go wrong here.
    for (int64_t lead : {0, 37}) {
      SAMPLE* s = Read(c.build(), lead);
      ASSERT_EQ(s != nullptr, c.loads);
      if (!s) continue;
      EXPECT_EQ(s->bits, c.expect.bits);
      EXPECT_EQ(s->stereo, c.expect.stereo);
      EXPECT_EQ(s->freq, c.expect.freq);
      EXPECT_EQ(s->len, c.expect.len);
      for (size_t i = 0; i < c.expect.data.size(); ++i) {
        int got = s->bits == 8 ? static_cast<uint8_t*>(s->data)[i] : static_cast<uint16_t*>(s->data)[i];
        EXPECT_EQ(got, c.expect.data[i]) << "value " << i;
      }
      destroy_sample(s);
    }
  }
}

TEST_F(SndWavTest, HugeDeclaredSizesAllocateNothingLarge) {
  for (const WavCase& c : Cases()) {
    SAMPLE* s = Read(c.build());
    if (s) destroy_sample(s);
  }
  // 100 is the largest data size any case both declares and could plausibly hold, in the truncated
  // one. A case with a longer sample needs a higher bound.
  EXPECT_LE(gLargestCreate, 100) << "a size from the file reached the allocator unchecked";
}

TEST_F(SndWavTest, ReadsFromADiskFile) {
  std::string path = std::string(TAROX_BINARY_DIR) + "/snd_wav_test.wav";
  ToolBytes bytes = WavEncode(WavData{16, 1, 8000, {-32768, 100}});
  ASSERT_TRUE(ToolFileWrite(path, bytes));
  VFile* f = VFileOpen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  SAMPLE* s = SndWavRead(f);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->len, 2u);
  // The stored value is 100 + 32768 = 32868.
  EXPECT_EQ(static_cast<uint16_t*>(s->data)[1], 100 + 0x8000);
  destroy_sample(s);
  VFileClose(f);

  // A truncated copy on disk is refused there too.
  bytes.resize(bytes.size() - 1);
  ASSERT_TRUE(ToolFileWrite(path, bytes));
  f = VFileOpen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(SndWavRead(f), nullptr);
  VFileClose(f);
  std::remove(path.c_str());
}

}  // namespace
