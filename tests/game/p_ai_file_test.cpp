// The learning file's reader and writer: learned data through a file and
// back, the header and record layout against fixtures, the files the reader
// refuses and the records it mends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "ai-write.h"
#include "game/p-ai.h"
#include "lib/array.h"
#include "support/temp-dir.h"

namespace {

// Built from a range, so zero bytes in the data do not cut the string short.
std::string Str(const ToolBytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Owns the arrays inside the data for one scope. The constructor uses EXPECT because a fatal
// ASSERT cannot be used in a constructor.
struct LearnData {
  AiLearnData data{};
  LearnData() { EXPECT_EQ(AiLearnDataInit(&data), 1); }
  ~LearnData() { AiLearnDataFree(&data); }
  // A copy would hold the same array pointers, and both destructors would free them.
  LearnData(const LearnData&) = delete;
  LearnData& operator=(const LearnData&) = delete;
};

// Files the record under the pair 0 and its state number, the same pair that ArrayFind is given in
// these tests. A failed ASSERT returns only from Add, but the test is still marked as failed.
void Add(SlotArray* array, const AiMoveRecord& record) {
  ASSERT_GE(ArrayAdd(array, &record, 0, record.stateNo), 0);
}

// The records of an array in its order.
std::vector<AiMoveRecord> Records(const SlotArray* array) {
  // Walks the whole capacity rather than the used count, because a removed record can leave a hole
  // before later ones. A null array gives an empty list.
  std::vector<AiMoveRecord> records;
  for (int32_t slot = 0; array && slot < array->capacity; ++slot) {
    if (array->slots[slot].used) records.push_back(*ArrayOf<AiMoveRecord>::At(array, slot));
  }
  return records;
}

// Compares bits rather than values, so a changed NaN or a negative zero is noticed where == would
// mislead.
bool SameBytes(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

void ExpectSameRecords(const std::vector<AiMoveRecord>& got, const std::vector<AiMoveRecord>& want) {
  // The sizes must agree before the loop, which indexes both lists by the length of the first.
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_TRUE(SameBytes(&got[i], &want[i], sizeof(AiMoveRecord))) << "record " << i << " (" << want[i].stateNo << ")";
  }
}

class AiFileTest : public ::testing::Test {
 protected:
  // What the writer puts into a file.
  std::string Written(const AiLearnData& data) {
    const std::string path = dir.File("written.aib");
    FILE* f = std::fopen(path.c_str(), "wb");
    EXPECT_NE(f, nullptr);
    // EXPECT does not stop the function, and ASSERT cannot be used in one that returns a value, so
    // the null case returns here.
    if (!f) return "";
    EXPECT_EQ(AiFileWrite(&data, f), 1);
    // Closing flushes the buffered bytes; read any earlier, the file could look short.
    std::fclose(f);
    return FileReadAll(path);
  }

  // Reads bytes as a learning file into data; error holds the message.
  int Read(const std::string& bytes, AiLearnData* data) {
    return AiFileRead(dir.Write("read.aib", bytes).c_str(), data, error, sizeof error);
  }

  TempDir dir;
  // Starts with text, so that a test expecting "" proves the reader cleared the buffer itself.
  char error[256] = "untouched";
};

// A statistic with only a mean; its minimum, maximum and spread are zero.
AiStat Basic(float mean) { return AiStat{mean, 0, 0, 0.0f}; }

// ---- Round trip ----

struct LearnedSet {
  const char* name;
  // Receives data that has just been initialised, with nothing learned yet.
  std::function<void(AiLearnData*)> fill;
};

// Moves learned by two players and merged as the character cache does: one
// move seen by both, and a hole left by a removed record filled again.
void MergedMoves(AiLearnData* data) {
  LearnData first, second;
  for (int i = 0; i < 4; ++i) Add(first.data.ground, AiRecordSample(200 + i, i));
  Add(first.data.air, AiRecordSample(600, 1));
  AiMoveRecord again = AiRecordSample(201, 9);
  // Gives move 201 other flags than its first copy, so that the merge meets two differing records
  // of one move.
  again.hitFlags = 0x7;
  again.attr = 0;
  Add(second.data.ground, again);
  Add(second.data.ground, AiRecordSample(250, 5));
  ASSERT_EQ(AiLearnDataMerge(data, &first.data), 1);
  ASSERT_EQ(AiLearnDataMerge(data, &second.data), 1);
  // Ground holds 200 to 203 and 250 after the two merges. Taking out 202 and adding 300 leaves
  // five records again, so slot order no longer follows the order of learning.
  ArrayRemove(data->ground, ArrayFind(data->ground, 0, 202));
  Add(data->ground, AiRecordSample(300, 3));
  data->basicHurt[0][0] = Basic(-18.0f);
  data->basicHurt[0][1] = Basic(-92.5f);
  data->basicHurt[0][2] = Basic(17.0f);
  // The one entry here with all four fields set, so minimum, maximum and spread make the trip too.
  data->basicHurt[2][3] = AiStat{3.0f, 1, 2, 0.5f};
  data->basicHurt[2][0] = Basic(-20.0f);
}

void FullArrays(AiLearnData* data) {
  // Fills each array exactly to capacity. Ground state numbers rise and air ones fall from 3000,
  // so a reader or writer that sorted the records would be caught.
  for (int i = 0; i < kAiGroundRecords; ++i) Add(data->ground, AiRecordSample(1000 + i, i));
  for (int i = 0; i < kAiAirRecords; ++i) Add(data->air, AiRecordSample(3000 - i, i));
}

TEST_F(AiFileTest, LearnedDataWrittenAndReadBackIsTheSameAndWritesTheSameBytes) {
  const LearnedSet sets[] = {
      {"nothing learned", [](AiLearnData*) {}},
      {"merged moves", MergedMoves},
      {"full arrays", FullArrays},
  };
  for (const LearnedSet& set : sets) {
    SCOPED_TRACE(set.name);
    LearnData learned, back;
    set.fill(&learned.data);
    const std::string bytes = Written(learned.data);
    ASSERT_EQ(Read(bytes, &back.data), 1) << error;
    EXPECT_STREQ(error, "");
    ExpectSameRecords(Records(back.data.ground), Records(learned.data.ground));
    ExpectSameRecords(Records(back.data.air), Records(learned.data.air));
    EXPECT_TRUE(SameBytes(back.data.basicHurt, learned.data.basicHurt, sizeof learned.data.basicHurt));
    // Writing what was read must reproduce the file, which also covers bytes that the record
    // comparison does not see.
    EXPECT_EQ(Written(back.data), bytes) << "written again";
    // The fixture writer, field by field on its own, agrees on every byte.
    AiFileSpec spec;
    // The same mistake in both the writer and the reader would cancel out in a round trip; an
    // encoder of its own exposes it.
    spec.ground = Records(learned.data.ground);
    spec.air = Records(learned.data.air);
    std::memcpy(spec.basicHurt, learned.data.basicHurt, sizeof spec.basicHurt);
    EXPECT_EQ(Str(AiFileEncode(spec)), bytes);
  }
}

TEST_F(AiFileTest, TheHeaderAndAnEmptyFileByteForByte) {
  // Twenty bytes are listed and the language sets the other 44 to zero. Numbers are stored low
  // byte first, so 0xD3, 0x07 is 0x07D3, or 2003.
  static const uint8_t kHeader[64] = {
      'Q', 'u', 'i', 'n', 't', 'r', 'a', 'x', 'A', 'I', 'B', 0,  // magic with its zero byte
      0x00, 0x01, 0x00, 0x00,                                    // format 256
      0xD3, 0x07, 6, 14,                                         // 2003, 6, 14
  };
  LearnData empty;
  const std::string bytes = Written(empty.data);
  // The 64-byte header, two counts of 4 bytes and a basic block of 256 bytes make 328 bytes.
  ASSERT_EQ(bytes.size(), 64u + 4 + 4 + 256);
  // The length is given because the header contains zero bytes that would end a C string early.
  EXPECT_EQ(bytes.substr(0, 64), std::string(reinterpret_cast<const char*>(kHeader), 64));
  EXPECT_EQ(bytes.substr(64, 8), std::string(8, '\0')) << "no ground, no air records";
  // Four unknown basic blocks: -32760.0 first, then zeros.
  const std::string block = std::string("\x00\xF0\xFF\xC6", 4) + std::string(60, '\0');
  // Each block is 64 bytes, four statistics of 16, and only the mean of its first statistic holds
  // the unknown value.
  EXPECT_EQ(bytes.substr(72), block + block + block + block);
}

// Puts the low-byte-first number together from its highest byte down, whatever the byte order of
// the machine: 00 01 00 00 gives 256. The cast to uint8_t stops a signed char above 127 from
// spreading its sign over the other bytes. All four bytes must lie inside the string.
int32_t IntAt(const std::string& bytes, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
  return static_cast<int32_t>(v);
}

float FloatAt(const std::string& bytes, size_t at) {
  const uint32_t bits = static_cast<uint32_t>(IntAt(bytes, at));
  float v;
  // Copies the bits as they are; a cast from the integer would convert its value instead.
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

TEST_F(AiFileTest, EachFieldOfARecordSitsAtItsOffset) {
  LearnData learned;
  AiMoveRecord r = AiRecordSample(210, 2);
  // These three values sit deep inside arrays of statistics, at indexes above 0, so a wrong stride
  // shows up and not just a wrong start.
  r.activeEnd[2].dy.max = 0x1234567;
  r.ctrlBack[1].time.mean = 33.5f;
  r.moveEnd[2].dy.spread = 0.0625f;
  Add(learned.data.ground, AiRecordSample(200, 1));
  // The record under test goes into the air array behind one ground record, so its position also
  // depends on the ground section having the right size.
  Add(learned.data.air, r);
  const std::string bytes = Written(learned.data);
  // Checked with ASSERT first, because the reads below index the string without a bounds check.
  ASSERT_EQ(bytes.size(), 64u + 4 + 1204 + 4 + 1204 + 256);
  EXPECT_EQ(IntAt(bytes, 64), 1);
  EXPECT_EQ(IntAt(bytes, 68 + 1204), 1);
  // The air count sits at 1272, after the first ground record, and the air record begins at 1276.
  // The offsets added below count from there.
  const size_t at = 68 + 1204 + 4;
  EXPECT_EQ(IntAt(bytes, at + 16), r.situations[1].stateNo);
  // The 32 situations of 16 bytes fill the first 512 bytes, whether or not they are in use.
  EXPECT_EQ(IntAt(bytes, at + 512), r.situationCount);
  EXPECT_EQ(IntAt(bytes, at + 516), 210);
  EXPECT_EQ(IntAt(bytes, at + 520), r.stateType);
  EXPECT_EQ(IntAt(bytes, at + 524), r.commands.labels[0]);
  // The third label, at 524 + 2 * 4: the sample has two commands, and -1 ends the list.
  EXPECT_EQ(IntAt(bytes, at + 532), -1);
  EXPECT_EQ(FloatAt(bytes, at + 564), r.firstActive.time.mean);
  // Each entry is 48 bytes, the statistics time, dx and dy of 16 each. So 2 * 48 reaches the third
  // entry, 32 its dy, and 8 skips the mean and the minimum.
  EXPECT_EQ(IntAt(bytes, at + 612 + 2 * 48 + 32 + 8), 0x1234567) << "activeEnd[2].dy.max";
  EXPECT_EQ(FloatAt(bytes, at + 756), r.attackBox[0].mean);
  EXPECT_EQ(IntAt(bytes, at + 820 + 3 * 16 + 8), r.hurtBox[3].max);
  EXPECT_EQ(IntAt(bytes, at + 884), r.hitFlags);
  EXPECT_EQ(IntAt(bytes, at + 888), r.guardFlags);
  EXPECT_EQ(IntAt(bytes, at + 892), r.attr);
  EXPECT_EQ(IntAt(bytes, at + 896), r.reversalAttr);
  EXPECT_EQ(FloatAt(bytes, at + 900), r.damage.mean);
  EXPECT_EQ(FloatAt(bytes, at + 916 + 48), 33.5f) << "ctrlBack[1].time.mean";
  // This lands at 1200, the last four bytes of the 1204-byte record, so it also confirms where the
  // record ends.
  EXPECT_EQ(FloatAt(bytes, at + 1060 + 2 * 48 + 32 + 12), 0.0625f) << "moveEnd[2].dy.spread";
}

// ---- Refused files ----

AiFileSpec Whole() {
  // The small valid file that the refused cases are made from: ground moves 200 to 202, air move
  // 600 and one known basic mean. The expected counts of 3 and 1 and the -12 below depend on it.
  AiFileSpec spec;
  for (int i = 0; i < 3; ++i) spec.ground.push_back(AiRecordSample(200 + i, i));
  spec.air.push_back(AiRecordSample(600, 4));
  spec.basicHurt[1][0] = Basic(-12.0f);
  return spec;
}

std::string Bytes(const AiFileSpec& spec) { return Str(AiFileEncode(spec)); }

// Shortens the encoded file from its end, so the counts inside still promise the full content. The
// number removed must not exceed the file's size.
std::string Cut(const AiFileSpec& spec, size_t remove) {
  std::string bytes = Bytes(spec);
  bytes.resize(bytes.size() - remove);
  return bytes;
}

AiFileSpec With(std::function<void(AiFileSpec&)> change) {
  AiFileSpec spec = Whole();
  change(spec);
  return spec;
}

// The lists in a spec have no fixed capacity, so this can describe more records than the learning
// arrays can hold.
AiFileSpec Many(int ground, int air) {
  AiFileSpec spec;
  for (int i = 0; i < ground; ++i) spec.ground.push_back(AiRecordSample(1000 + i, i));
  for (int i = 0; i < air; ++i) spec.air.push_back(AiRecordSample(1000 + i, i));
  return spec;
}

TEST_F(AiFileTest, RefusedFilesGiveTheirMessageAndKeepWhatWasRead) {
  // Comes to 1464 bytes. Cutting kTail + 600 leaves 604 of the third ground record's 1204 bytes,
  // so two records remain; cutting kTail - 2 leaves half of the air count.
  constexpr size_t kTail = 4 + 1204 + 256;  // air count, one air record, basic block
  struct Case {
    const char* name;
    std::string bytes;
    int ok;
    const char* error;
    int ground, air;
  } const cases[] = {
      {"whole file", Bytes(Whole()), 1, "", 3, 1},
      {"bytes after the basic block", Bytes(Whole()) + "more", 1, "", 3, 1},
      {"empty file", "", 0, "Error reading file header", 0, 0},
      {"short header", Bytes(Whole()).substr(0, 63), 0, "Error reading file header", 0, 0},
      {"another magic", Bytes(With([](AiFileSpec& s) { s.magic = "QuintraxSnd"; })), 0, "Not an AI file", 0, 0},
      {"magic without its zero byte", Bytes(With([](AiFileSpec& s) { s.magic = "QuintraxAIBX"; })), 0,
       "Not an AI file", 0, 0},
      {"format version 255", Bytes(With([](AiFileSpec& s) { s.formatVersion = 255; })), 0, "Incorrect AI version",
       0, 0},
      {"another engine day", Bytes(With([](AiFileSpec& s) { s.day = 13; })), 0,
       "Incorrect TAROX version for AI: 2003.06.13", 0, 0},
      {"another engine date", Bytes(With([](AiFileSpec& s) { s.year = 2004, s.month = 1, s.day = 2; })), 0,
       "Incorrect TAROX version for AI: 2004.01.02", 0, 0},
      {"ground count above capacity", Bytes(Many(kAiGroundRecords + 1, 0)), 0, "Out of AI learning space",
       kAiGroundRecords, 0},
      {"air count above capacity", Bytes(Many(2, kAiAirRecords + 1)), 0, "Out of AI learning space", 2,
       kAiAirRecords},
      {"a huge count over three records", Bytes(With([](AiFileSpec& s) {
         // The count promises far more than the file holds. With the air records gone, only 260
         // bytes follow the third ground record, too few for a fourth. With the air record left
         // in, its bytes would be taken for another ground record.
         s.groundCount = 0x7FFFFFFF;
         s.air.clear();
       })),
       0, "", 3, 0},
      {"short body: a record cut", Cut(Whole(), kTail + 600), 0, "", 2, 0},
      {"short body: no air count", Cut(Whole(), kTail), 0, "", 3, 0},
      {"short body: air count cut", Cut(Whole(), kTail - 2), 0, "", 3, 0},
      {"short body: basic block cut", Cut(Whole(), 10), 0, "", 3, 1},
      {"short body: no ground count", Bytes(Whole()).substr(0, 64), 0, "", 0, 0},
      {"negative ground count", Bytes(With([](AiFileSpec& s) { s.groundCount = -1; })), 0, "", 0, 0},
      {"negative air count",
       Bytes(With([](AiFileSpec& s) { s.airCount = std::numeric_limits<int32_t>::min(); })), 0, "", 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LearnData data;
    // Planted together with the basic value below, to show that even a refused file clears what
    // was learned before.
    Add(data.data.ground, AiRecordSample(999, 1));  // replaced by whatever the file holds
    data.data.basicHurt[3][0] = Basic(5.0f);
    EXPECT_EQ(Read(c.bytes, &data.data), c.ok);
    // A body that is short or has a negative count fails with an empty message, so callers must go
    // by the return value.
    EXPECT_STREQ(error, c.error);
    // Both arrays must still exist after a refusal, so that the data can be used and freed as
    // usual.
    ASSERT_NE(data.data.ground, nullptr);
    ASSERT_NE(data.data.air, nullptr);
    EXPECT_EQ(data.data.ground->used, c.ground);
    EXPECT_EQ(data.data.air->used, c.air);
    EXPECT_EQ(ArrayFind(data.data.ground, 0, 999), -1);
    // The records kept are the file's first ones, in order.
    const std::vector<AiMoveRecord> ground = Records(data.data.ground);
    // Files from Whole() start at 200 and those from Many() at 1000.
    if (!ground.empty()) {
      EXPECT_TRUE(ground[0].stateNo == 200 || ground[0].stateNo == 1000) << ground[0].stateNo;
    }
    for (size_t i = 0; i < ground.size(); ++i) EXPECT_EQ(ground[i].stateNo, ground[0].stateNo + int32_t(i));
    EXPECT_EQ(data.data.basicHurt[3][0].mean, kAiUnknown);
    // With the last 10 bytes cut, the -12 itself is still in the file, yet a partly read block
    // must not be taken over.
    EXPECT_EQ(data.data.basicHurt[1][0].mean, c.ok ? -12.0f : kAiUnknown) << "the block only when read whole";
  }
}

TEST_F(AiFileTest, AMissingFileIsZeroWithoutAMessageAndLeavesNothing) {
  LearnData data;
  // Gives the failed read something to clear: the count below must fall to 0 while the arrays stay
  // allocated.
  Add(data.data.ground, AiRecordSample(200, 1));
  EXPECT_EQ(AiFileRead(dir.File("none.aib").c_str(), &data.data, error, sizeof error), 0);
  EXPECT_STREQ(error, "");
  ASSERT_NE(data.data.ground, nullptr);
  ASSERT_NE(data.data.air, nullptr);
  EXPECT_EQ(AiLearnDataCount(&data.data), 0);
  for (const auto& block : data.data.basicHurt) EXPECT_EQ(block[0].mean, kAiUnknown);
}

TEST_F(AiFileTest, ANameInAnotherCaseOrWithBackslashesIsRead) {
  // On a file system that tells case apart, most of the names below do not match this one
  // directly, so the reader has to search for it.
  dir.Write("Chars/Learn.AIB", Bytes(Whole()));
  for (const char* name : {"chars/learn.aib", "CHARS\\LEARN.aib", "Chars\\Learn.AIB"}) {
    LearnData data;
    EXPECT_EQ(AiFileRead(dir.File(name).c_str(), &data.data, error, sizeof error), 1) << name;
    // Three ground records and one air record show that the file found was really read.
    EXPECT_EQ(AiLearnDataCount(&data.data), 4) << name;
  }
}

// ---- Records mended as they are read ----

TEST_F(AiFileTest, RecordsAreMadeSafeAsTheyAreRead) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // inFile changes the record before it is encoded; read then turns a copy into what the reader
  // should deliver. An empty read means the record must arrive exactly as stored.
  struct Case {
    const char* name;
    std::function<void(AiMoveRecord&)> inFile;
    std::function<void(AiMoveRecord&)> read;  // what changes on the way in
  } const cases[] = {
      {"situationCount 0", [](AiMoveRecord& r) { r.situationCount = 0; }, [](AiMoveRecord& r) { r.situationCount = 1; }},
      {"situationCount 99", [](AiMoveRecord& r) { r.situationCount = 99; },
       [](AiMoveRecord& r) { r.situationCount = 32; }},
      {"situationCount negative", [](AiMoveRecord& r) { r.situationCount = -7; },
       [](AiMoveRecord& r) { r.situationCount = 1; }},
      {"situationCount 32", [](AiMoveRecord& r) { r.situationCount = 32; }, [](AiMoveRecord&) {}},
      {"commands without -1",
       [](AiMoveRecord& r) {
         // Ten labels fill the list and leave no room for the end mark, so the tenth gives way to
         // -1.
         for (int i = 0; i < 10; ++i) r.commands.labels[i] = i + 1;
       },
       [](AiMoveRecord& r) { r.commands.labels[9] = -1; }},
      {"labels outside 0..127",
       [](AiMoveRecord& r) { r.commands = AiCmdList{{5, 128, -2, 127, 0, -1, 4, 4, 4, 4}}; },
       [](AiMoveRecord& r) { r.commands = AiCmdList{{5, 127, 0, -1, 0, -1, 4, 4, 4, 4}}; }},
      {"labels outside 0..127 and no -1",
       [](AiMoveRecord& r) {
         // Labels out of range are dropped, the kept ones move up and -1 is put after them: in the
         // case above 5, 128, -2, 127, 0 becomes 5, 127, 0, -1 and the slots behind keep their old
         // values. Here none is kept, so -1 goes into slot 0 and the other nine stay 1000.
         for (int32_t& label : r.commands.labels) label = 1000;
       },
       [](AiMoveRecord& r) { r.commands.labels[0] = -1; }},
      {"labels past the -1 are not read",
       [](AiMoveRecord& r) { r.commands = AiCmdList{{3, -1, 500, -9, 0, 0, 0, 0, 0, 0}}; }, [](AiMoveRecord&) {}},
      {"NaN mean", [nan](AiMoveRecord& r) { r.firstActive.time.mean = nan; },
       [](AiMoveRecord& r) { r.firstActive.time.mean = 0.0f; }},
      {"infinite first box mean", [inf](AiMoveRecord& r) { r.attackBox[0].mean = inf; },
       [](AiMoveRecord& r) { r.attackBox[0].mean = kAiUnknown; }},
      {"infinite later box mean", [inf](AiMoveRecord& r) { r.hurtBox[2].mean = -inf; },
       [](AiMoveRecord& r) { r.hurtBox[2].mean = 0.0f; }},
      {"NaN first hurt box mean", [nan](AiMoveRecord& r) { r.hurtBox[0].mean = -nan; },
       [](AiMoveRecord& r) { r.hurtBox[0].mean = kAiUnknown; }},
      {"means past the int range",
       [](AiMoveRecord& r) {
         r.damage.mean = 3e9f;
         // The nearest float below -2147483648, the lowest int; the one under it is 2147483648,
         // one past the highest. Both would overflow a conversion to int.
         r.moveEnd[1].dx.mean = -2147483904.0f;
         r.ctrlBack[2].dy.mean = 2147483648.0f;
       },
       [](AiMoveRecord& r) {
         r.damage.mean = 0.0f;
         r.moveEnd[1].dx.mean = 0.0f;
         r.ctrlBack[2].dy.mean = 0.0f;
       }},
      {"means at the edges of the int range",
       [](AiMoveRecord& r) {
         // The lowest int is itself a float, and 2147483520 is the largest float below 2147483648,
         // so both convert and must be kept.
         r.activeEnd[1].dx.mean = -2147483648.0f;
         r.activeEnd[2].dx.mean = 2147483520.0f;
       },
       [](AiMoveRecord&) {}},
      {"spreads", [nan, inf](AiMoveRecord& r) {
         r.ctrlBack[0].time.spread = nan;
         r.attackBox[0].spread = inf;
         r.damage.spread = -1e10f;
       },
       [](AiMoveRecord& r) {
         r.ctrlBack[0].time.spread = 0.0f;
         // A bad spread becomes 0 even in the first box, where a bad mean becomes kAiUnknown
         // instead.
         r.attackBox[0].spread = 0.0f;
         r.damage.spread = 0.0f;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AiFileSpec spec;
    AiMoveRecord r = AiRecordSample(210, 3);
    c.inFile(r);
    // An ordinary record goes first, to show that mending one record leaves its neighbour alone.
    spec.ground = {AiRecordSample(200, 1), r};
    spec.air = {r};
    LearnData data;
    ASSERT_EQ(Read(Bytes(spec), &data.data), 1) << error;
    // Starts from the altered record and not from a new sample, so anything the reader does not
    // mend is expected back with its odd value.
    AiMoveRecord expected = r;
    c.read(expected);
    ExpectSameRecords(Records(data.data.ground), {AiRecordSample(200, 1), expected});
    ExpectSameRecords(Records(data.data.air), {expected});
  }
}

TEST_F(AiFileTest, ARepeatedMoveIsSkippedAndTakesNoRoom) {
  AiFileSpec spec;
  AiMoveRecord first = AiRecordSample(200, 1), repeat = AiRecordSample(200, 2);
  // Move 200 comes twice with different contents, and the first one must win.
  spec.ground = {first, AiRecordSample(210, 0), repeat};
  spec.air = {repeat};
  LearnData data;
  ASSERT_EQ(Read(Bytes(spec), &data.data), 1) << error;
  ExpectSameRecords(Records(data.data.ground), {first, AiRecordSample(210, 0)});
  ExpectSameRecords(Records(data.data.air), {repeat});  // the arrays are apart

  // One record more than fits, but it repeats move 1005, so the read succeeds; the same count with
  // distinct moves is refused as out of space.
  AiFileSpec full = Many(kAiGroundRecords, 0);
  full.ground.push_back(AiRecordSample(1005, 0));
  ASSERT_EQ(Read(Bytes(full), &data.data), 1) << error;
  EXPECT_EQ(data.data.ground->used, kAiGroundRecords);
}

// ---- The writer ----

TEST_F(AiFileTest, TheWriterRefusesMissingArraysAndShortWrites) {
  LearnData learned;
  Add(learned.data.ground, AiRecordSample(200, 1));
  // Opened for reading only, so writes to it fail and the writer has to report 0 rather than claim
  // success.
  FILE* readOnly = std::fopen(dir.Write("ro.aib", "old").c_str(), "rb");
  ASSERT_NE(readOnly, nullptr);
  EXPECT_EQ(AiFileWrite(&learned.data, readOnly), 0);
  std::fclose(readOnly);
  EXPECT_EQ(dir.Read("ro.aib"), "old");
  EXPECT_EQ(AiFileWrite(&learned.data, nullptr), 0);
  // A shallow copy that shares its ground array with learned. It must not be passed to
  // AiLearnDataFree, since learned frees that array.
  AiLearnData noAir = learned.data;
  noAir.air = nullptr;
  FILE* f = std::fopen(dir.File("no-air.aib").c_str(), "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(AiFileWrite(&noAir, f), 0);
  std::fclose(f);
  // Both arrays have to be checked before the header goes out, or a partial file would be left
  // here.
  EXPECT_EQ(dir.Read("no-air.aib"), "") << "nothing written";
}

}  // namespace
