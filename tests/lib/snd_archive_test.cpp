// Sound archives: the writer's archives read back by key, and headers or
// offsets that lie.
#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "lib/snd-lib.h"
#include "lib/vfile.h"
#include "snd-write.h"
#include "wav-write.h"

namespace {

// The arguments of WavData run bits, channels, rate and values, so Wav8({2, 2}, 8000) is an 8-bit
// mono sound of two samples at 8000 Hz.
ToolBytes Wav8(std::vector<int32_t> values, int rate = 11025) { return WavEncode(WavData{8, 1, rate, values}); }

// Overwrites four bytes in place, lowest byte first: 4 is stored as 04 00 00 00. The buffer never
// grows, so at + 3 must already lie inside it.
void PutU32At(ToolBytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Three sounds: (0,0), (5,1), (-1,7).
ToolBytes ThreeSounds() {
  // The order matters to the offset arithmetic further down: the first sound is the one-value
  // WAVE, so the second sound's position follows from its size. The third is 16-bit stereo to take
  // the reader through another sample format.
  return SndEncode({{0, 0, Wav8({1})}, {5, 1, Wav8({2, 2}, 8000)}, {-1, 7, WavEncode(WavData{16, 2, 22050, {-5, 5}})}});
}

// Puts lead zero bytes before the archive and starts reading behind them, which shows whether
// stored offsets count from the archive's start or from the stream's. The stream and its buffer
// are gone when this returns, so the archive must stand on its own. The caller frees it; a refused
// archive gives nullptr, and then the stream position is not checked.
SndArchive* ReadBytes(const ToolBytes& bytes, int64_t lead = 0) {
  ToolBytes padded(static_cast<size_t>(lead), 0);
  padded.insert(padded.end(), bytes.begin(), bytes.end());
  VFile* f = VFileMemOpen(padded.data(), padded.size(), "rb");
  if (!f) return nullptr;
  VFileSeek(f, lead, SEEK_SET);
  SndArchive* a = SndArchiveRead(f);
  if (a) {
    EXPECT_EQ(VFileTell(f), lead) << "the stream goes back to the archive's start";
  }
  VFileClose(f);
  return a;
}

std::string TempPath(const char* name) { return std::string(TAROX_BINARY_DIR) + "/" + name; }

TEST(SndArchive, RoundTripFindsEverySoundByKey) {
  // With a lead of 100, every offset in the archive is 100 less than the matching stream position.
  // A reader that seeks to the bare offset passes the first round and fails the second.
  for (int64_t lead : {0, 100}) {
    SndArchive* a = ReadBytes(ThreeSounds(), lead);
    ASSERT_NE(a, nullptr);
    SAMPLE* s = SndArchiveGet(a, 5, 1);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->len, 2u);
    EXPECT_EQ(s->freq, 8000);
    s = SndArchiveGet(a, -1, 7);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->stereo, 1);
    // The library keeps 16-bit samples unsigned, so the signed value 5 is stored as 0x8005. Index
    // 1 is the right half of the first stereo frame.
    EXPECT_EQ(static_cast<uint16_t*>(s->data)[1], 5 + 0x8000);
    EXPECT_NE(SndArchiveGet(a, 0, 0), nullptr);
    EXPECT_EQ(SndArchiveGet(a, 1, 5), nullptr) << "group and number are not interchangeable";
    EXPECT_EQ(SndArchiveGet(a, 5, 2), nullptr);
    SndArchiveFree(a);
  }
}

TEST(SndArchive, FollowsTheChainOfOffsets) {
  // Lay the sounds out backwards: the chain, not the file order, decides.
  ToolBytes a = Wav8({10}), b = Wav8({20, 20});
  // The empty archive supplies a valid header. The sounds are appended by hand, and the count and
  // first offset are patched in once the positions are known.
  ToolBytes file = SndEncode({});
  const size_t atB = file.size();
  // A subheader is four 32-bit words: offset of the next sound, size of the WAVE data, group,
  // number. The data follows directly.
  ToolPutU32(file, 0);  // b: last in the chain
  ToolPutU32(file, static_cast<uint32_t>(b.size()));
  ToolPutU32(file, 2);
  ToolPutU32(file, 0);
  ToolPutBytes(file, b.data(), b.size());
  const size_t atA = file.size();
  // Sound a lies behind b in the file but comes first in the chain, so its next offset points
  // backwards.
  ToolPutU32(file, static_cast<uint32_t>(atB));
  ToolPutU32(file, static_cast<uint32_t>(a.size()));
  ToolPutU32(file, 1);
  ToolPutU32(file, 0);
  ToolPutBytes(file, a.data(), a.size());
  PutU32At(file, kSndCountOffset, 2);
  PutU32At(file, kSndFirstOffset, static_cast<uint32_t>(atA));

  SndArchive* archive = ReadBytes(file);
  ASSERT_NE(archive, nullptr);
  ASSERT_NE(SndArchiveGet(archive, 1, 0), nullptr);
  ASSERT_NE(SndArchiveGet(archive, 2, 0), nullptr);
  // The two sounds have one and two samples, so the length proves that key (2, 0) got b's data and
  // not a's.
  EXPECT_EQ(SndArchiveGet(archive, 2, 0)->len, 2u);
  SndArchiveFree(archive);
}

TEST(SndArchive, RefusesBadHeadersAndOffsets) {
  // Each mutation damages one thing in a fresh copy of a good archive, so a refusal can be put
  // down to that change alone. Read as int32, 0x80000000 is the lowest negative number and
  // 0xFFFFFF00 is -256.
  struct Case {
    const char* name;
    void (*mutate)(ToolBytes&);
  };
  const Case cases[] = {
      {"wrong magic", [](ToolBytes& b) { b[0] = 'q'; }},
      {"magic without its zero byte", [](ToolBytes& b) { b[11] = '!'; }},
      {"negative count", [](ToolBytes& b) { PutU32At(b, kSndCountOffset, 0x80000000u); }},
      {"count beyond the stream", [](ToolBytes& b) { PutU32At(b, kSndCountOffset, 0x7FFFFFFF); }},
      {"count one more than the chain", [](ToolBytes& b) { PutU32At(b, kSndCountOffset, 4); }},
      {"first offset outside", [](ToolBytes& b) { PutU32At(b, kSndFirstOffset, 0x10000000); }},
      {"negative first offset", [](ToolBytes& b) { PutU32At(b, kSndFirstOffset, 0xFFFFFF00u); }},
      {"offset into the header", [](ToolBytes& b) { PutU32At(b, kSndFirstOffset, 4); }},
      {"truncated header", [](ToolBytes& b) { b.resize(300); }},
      {"truncated last sound", [](ToolBytes& b) { b.resize(b.size() - 3); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ToolBytes b = ThreeSounds();
    c.mutate(b);
    EXPECT_EQ(ReadBytes(b), nullptr);
  }
}

TEST(SndArchive, CyclicOffsetsEndAfterCountSounds) {
  // The second sound's next offset points back at the first: the reader
  // stops after count sounds, whatever the chain says.
  ToolBytes b = ThreeSounds();
  PutU32At(b, kSndCountOffset, 2);
  // The second subheader starts behind the header, the first subheader and the first WAVE, which
  // must be encoded here exactly as in ThreeSounds. Its first word is the next offset, so patching
  // at this position redirects the chain.
  const size_t second = kSndHeaderBytes + kSndSubheaderBytes + Wav8({1}).size();
  PutU32At(b, second, static_cast<uint32_t>(kSndHeaderBytes));
  SndArchive* a = ReadBytes(b);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(SndArchiveGet(a, 5, 1), nullptr);
  // The third sound's bytes are still in the file, but with a count of 2 the reader never gets to
  // them.
  EXPECT_EQ(SndArchiveGet(a, -1, 7), nullptr);
  SndArchiveFree(a);

  // With a larger count the cycle rereads the same sounds and still ends.
  PutU32At(b, kSndCountOffset, 3);
  PutU32At(b, second, static_cast<uint32_t>(kSndHeaderBytes));
  // First and second now point at each other, so three steps visit first, second, first and meet
  // key (0, 0) twice. Accepting or refusing that is left open; what counts is that the read ends.
  PutU32At(b, kSndHeaderBytes, static_cast<uint32_t>(second));
  a = ReadBytes(b);
  if (a) SndArchiveFree(a);
}

TEST(SndArchive, EmptyArchiveAndNullFree) {
  SndArchive* a = ReadBytes(SndEncode({}));
  // An archive without sounds is a valid object, unlike a refused one, which is nullptr.
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(SndArchiveGet(a, 0, 0), nullptr);
  SndArchiveFree(a);
  SndArchiveFree(nullptr);
}

TEST(SndArchive, LoadsByExtensionBufferedOrNot) {
  const std::string snd = TempPath("snd_archive_test.snd"), wav = TempPath("snd_archive_test.wav"),
                    other = TempPath("snd_archive_test.pcx");
  ASSERT_TRUE(ToolFileWrite(snd, ThreeSounds()));
  ASSERT_TRUE(ToolFileWrite(wav, Wav8({3, 4, 5})));
  // The content is a good WAVE and only the extension is foreign, so the refusal below shows that
  // the name decides.
  ASSERT_TRUE(ToolFileWrite(other, Wav8({3})));
  for (int buffered : {0, 1}) {
    SCOPED_TRACE(buffered ? "buffered" : "streamed");
    SndSetBufferedRead(buffered);
    SndArchive* a = SndArchiveLoad(snd.c_str());
    ASSERT_NE(a, nullptr);
    EXPECT_NE(SndArchiveGet(a, 5, 1), nullptr);
    SndArchiveFree(a);

    a = SndArchiveLoad(wav.c_str());
    ASSERT_NE(a, nullptr);
    ASSERT_NE(SndArchiveGet(a, 0, 0), nullptr) << "a single WAVE file is sound (0, 0)";
    EXPECT_EQ(SndArchiveGet(a, 0, 0)->len, 3u);
    SndArchiveFree(a);

    EXPECT_EQ(SndArchiveLoad(other.c_str()), nullptr);
    EXPECT_EQ(SndArchiveLoad(TempPath("no_such_file.snd").c_str()), nullptr);
  }
  // The read mode outlives this test, so it is put back to the value 0.
  SndSetBufferedRead(0);
  std::remove(snd.c_str());
  std::remove(wav.c_str());
  std::remove(other.c_str());
}

TEST(SndArchive, AddAndGetByHand) {
  // The capacity of 1 makes the second add the one that has to grow the archive.
  SndArchive* a = SndArchiveCreate(1);
  ASSERT_NE(a, nullptr);
  SAMPLE* s1 = create_sample(8, 0, 8000, 4);
  SAMPLE* s2 = create_sample(8, 0, 8000, 8);
  EXPECT_EQ(SndArchiveAdd(a, s1, 3, 4), 1);
  EXPECT_EQ(SndArchiveAdd(a, s2, 3, 5), 1) << "adding beyond the capacity grows the archive";
  EXPECT_EQ(SndArchiveGet(a, 3, 5), s2);
  EXPECT_EQ(SndArchiveAdd(a, nullptr, 1, 1), 0);
  EXPECT_EQ(SndArchiveCreate(-1), nullptr);
  // The samples are not destroyed here, because a successful add hands them over to the archive,
  // which frees them.
  SndArchiveFree(a);
}

}  // namespace
