/*
 * Reads files through one interface over three sources: a memory block, a disk file and a member
 * of a zip archive. The memory tests pin down line reading, seeking, the end flag and short reads,
 * and the disk test shows where results differ. The zip tests build small archives, damage some of
 * them, and check that a refused member leaves nothing to read. An open archive can load one
 * member after another until VFileClose ends it. The last test passes the same text through the
 * three sources and the text parser.
 */
#include "lib/vfile.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lib/txt-parse.h"
#include "lib/util.h"
#include "support/zip-fixture.h"

namespace {

// Reads from the current position until VFileGets gives null, so a caller must seek back before
// reading again. A line longer than 255 characters would not fit the buffer in one piece.
std::vector<std::string> ReadLines(VFile* file) {
  std::vector<std::string> lines;
  char buffer[256];
  while (VFileGets(buffer, sizeof buffer, file)) {
    std::string line = buffer;
    if (!line.empty() && line.back() == '\n') line.pop_back();  // disk files keep it
    lines.push_back(line);
  }
  return lines;
}

TEST(VFileMem, LastLineWithoutLineEndIsReturned) {
  const std::string text = "one\ntwo\nlast";
  VFile* file = VFileMemOpen(text.data(), text.size(), "rb");
  EXPECT_EQ(ReadLines(file), (std::vector<std::string>{"one", "two", "last"}));
  // Returning the unfinished last line already sets the end flag, so the flag alone does not mean
  // that the last call gave nothing.
  EXPECT_EQ(VFileEof(file), 1);
  char buffer[8];
  EXPECT_EQ(VFileGets(buffer, sizeof buffer, file), nullptr);
  VFileClose(file);
}

TEST(VFileMem, LineEnds) {
  const std::string text = "ab\r\ncd\n" + std::string(255, 'x') + "\n";
  VFile* file = VFileMemOpen(text.data(), text.size(), "rb");
  char buffer[256];
  EXPECT_STREQ(VFileGets(buffer, sizeof buffer, file), "ab");
  // In a memory file, CR and LF each end a line, so a CR LF pair yields an extra empty line.
  EXPECT_STREQ(VFileGets(buffer, sizeof buffer, file), "");  // the LF after the CR
  EXPECT_STREQ(VFileGets(buffer, sizeof buffer, file), "cd");
  // 255 characters and the terminator fill the buffer exactly. The line end stays unread, and the
  // next call returns it as an empty line.
  EXPECT_EQ(std::string(VFileGets(buffer, sizeof buffer, file)), std::string(255, 'x'));
  EXPECT_STREQ(VFileGets(buffer, sizeof buffer, file), "");
  EXPECT_EQ(VFileGets(buffer, sizeof buffer, file), nullptr);
  VFileClose(file);
}

TEST(VFileMem, SeekTellAndBounds) {
  const char data[] = "0123456789";
  VFile* file = VFileMemOpen(data, 10, "rb");
  // The last argument picks the origin: 0 the start, 1 the current position, 2 the end. A refused
  // seek returns 1 and leaves the position where it was.
  EXPECT_EQ(VFileSeek(file, 4, 0), 0);
  EXPECT_EQ(VFileTell(file), 4);
  EXPECT_EQ(VFileSeek(file, -5, 1), 1);  // before the start
  EXPECT_EQ(VFileTell(file), 4);
  EXPECT_EQ(VFileSeek(file, 7, 1), 1);  // past the end
  // 4 + INT64_MAX does not fit in 64 bits, so the range check must not rely on a wrapped sum.
  EXPECT_EQ(VFileSeek(file, INT64_MAX, 1), 1);
  EXPECT_EQ(VFileSeek(file, INT64_MIN, 2), 1);
  EXPECT_EQ(VFileSeek(file, 0, 3), 1);
  EXPECT_EQ(VFileTell(file), 4);
  EXPECT_EQ(VFileSeek(file, 0, 2), 0);  // exactly the end is allowed
  EXPECT_EQ(VFileTell(file), 10);
  EXPECT_EQ(VFileGetc(file), -1);
  EXPECT_EQ(VFileEof(file), 1);
  EXPECT_EQ(VFileSeek(file, -1, 2), 0);
  EXPECT_EQ(VFileEof(file), 0);  // a seek clears the end flag
  EXPECT_EQ(VFileGetc(file), '9');
  VFileClose(file);
}

TEST(VFileMem, ReadPastTheEnd) {
  const char data[] = "abcdefgh";
  VFile* file = VFileMemOpen(data, 8, "rb");
  char out[16] = {};
  EXPECT_EQ(VFileRead(out, 2, 2, file), 2);
  EXPECT_EQ(VFileRemaining(file), 4);
  // -1 does not mean that nothing was read: the four remaining bytes are delivered, the position
  // moves to the end and the end flag is set.
  EXPECT_EQ(VFileRead(out, 1, 10, file), -1);  // 10 wanted, 4 left
  EXPECT_EQ(std::string(out, 4), "efgh");
  EXPECT_EQ(VFileEof(file), 1);
  EXPECT_EQ(VFileTell(file), 8);
  // size x count that overflows 64 bits reads nothing.
  EXPECT_EQ(VFileSeek(file, 0, 0), 0);
  EXPECT_EQ(VFileRead(out, SIZE_MAX / 2, 4, file), -1);
  // Unlike a short read, a request whose size overflows leaves the position alone.
  EXPECT_EQ(VFileTell(file), 0);
  VFileClose(file);
}

TEST(VFileMem, LittleEndianReads) {
  const uint8_t data[] = {0x34, 0x12, 0xFF, 0xFF, 0xFF, 0xFF, 0x01};
  VFile* file = VFileMemOpen(data, sizeof data, "rb");
  EXPECT_EQ(VFileReadU16(file), 0x1234);
  // The result is wider than 32 bits, so the value 0xFFFFFFFF stays distinct from the failure
  // value -1. The single byte left after it is too short for a 16-bit read.
  EXPECT_EQ(VFileReadU32(file), 0xFFFFFFFFll);  // not taken for the end
  EXPECT_EQ(VFileReadU16(file), -1);
  EXPECT_EQ(VFileReadU32(file), -1);
  VFileClose(file);
}

TEST(VFileMem, OwnedBlockIsFreed) {
  auto* block = static_cast<char*>(UtilCalloc(4, 1));
  VFile* file = VFileMemOpen(block, 4, "rb");
  // Setting this hands the block to the file, which frees it on close, so the test must not free
  // it again. The other memory tests use data that they keep themselves.
  file->ownsBlock = 1;
  VFileClose(file);  // the leak checker would see a block left behind
  VFileClose(nullptr);
}

TEST(VFileDisk, OpensThroughTheResolver) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("Sub"));
  ASSERT_TRUE(FileWriteAll(dir.File("Sub/File.BIN"), std::string("\x78\x56\x34\x12tail", 8)));
  // The folder and file are found although the path differs from the disk in letter case and
  // separator.
  VFile* file = VFileOpen((dir.path() + "/sub\\file.bin").c_str(), "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->kind, kVFileDisk);
  EXPECT_EQ(VFileRemaining(file), 8);
  EXPECT_EQ(VFileReadU32(file), 0x12345678);
  EXPECT_EQ(VFileTell(file), 4);
  char out[8];
  // A short read on disk returns the number of bytes read, here 4 of 8, where a memory file
  // returns -1.
  EXPECT_EQ(VFileRead(out, 1, 8, file), 4);
  EXPECT_EQ(VFileReadU16(file), -1);
  EXPECT_EQ(VFileEof(file), 1);
  EXPECT_EQ(VFileSeek(file, 1, 0), 0);
  EXPECT_EQ(VFileGetc(file), 0x56);
  VFileClose(file);
  EXPECT_EQ(VFileOpen(dir.File("missing").c_str(), "rb"), nullptr);
}

class VFileZipTest : public ::testing::Test {
 protected:
  std::string Zip(const std::vector<ZipFixtureMember>& members) {
    // The counter gives each archive its own name, so one test can build several without
    // overwriting the first.
    std::string path = dir_.File("archive" + std::to_string(count_++) + ".zip");
    EXPECT_TRUE(ZipFixtureWrite(path, members));
    return path;
  }
  TempDir dir_;
  int count_ = 0;
};

TEST_F(VFileZipTest, MemberFoundWhateverItsCase) {
  std::string path = Zip({{"Kfm/KFM.def", "[Info]\nname = \"Kfm\"\n"},
                          {"kfm/kfm.cmd", "cmd"},
                          {"dos\\STYLE.air", "air", true}});
  VFile* file = VFileZipOpen(path.c_str(), "KFM/kfm.DEF");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->kind, kVFileZip);
  // The size is that of the unpacked text: 7 bytes for the first line and 13 for the second.
  EXPECT_EQ(VFileRemaining(file), 20);
  EXPECT_EQ(ReadLines(file), (std::vector<std::string>{"[Info]", "name = \"Kfm\""}));
  VFileZipMemberClose(file);
  // The next member into the same file; '\' stands for '/' both ways.
  EXPECT_EQ(VFileZipMemberOpen(file, "kfm\\KFM.CMD"), 1);
  EXPECT_EQ(ReadLines(file), (std::vector<std::string>{"cmd"}));
  // No close comes before this call: opening a member replaces the one that is loaded.
  EXPECT_EQ(VFileZipMemberOpen(file, "DOS/style.AIR"), 1);
  EXPECT_EQ(ReadLines(file), (std::vector<std::string>{"air"}));
  VFileClose(file);
}

TEST_F(VFileZipTest, MissingMemberIsAFailure) {
  std::string path = Zip({{"a.def", "[A]\nx = 1\n"}});
  VFile* file = VFileZipOpen(path.c_str(), "b.def");
  // Null is kept for an archive that cannot be opened. A missing member gives a file that is at
  // its end from the start, so a caller that checks only for null would take it for empty content.
  ASSERT_NE(file, nullptr);  // the archive opened
  EXPECT_EQ(VFileGetc(file), -1);
  EXPECT_EQ(VFileEof(file), 1);
  char buffer[16];
  EXPECT_EQ(VFileGets(buffer, sizeof buffer, file), nullptr);
  EXPECT_EQ(VFileRemaining(file), 0);
  EXPECT_EQ(TxtParseReadVFile(file, kTxtReadOnly), nullptr);
  // A member that loads, then a missing one: the loaded bytes stay.
  EXPECT_EQ(VFileZipMemberOpen(file, "A.DEF"), 1);
  EXPECT_EQ(VFileZipMemberOpen(file, "b.def"), 0);
  // The failed call does not disturb the member loaded before it, whose 10 bytes are still unread.
  EXPECT_EQ(VFileRemaining(file), 10);
  VFileClose(file);

  EXPECT_EQ(VFileZipOpen(dir_.File("none.zip").c_str(), "a.def"), nullptr);
  ASSERT_TRUE(FileWriteAll(dir_.File("junk.zip"), "not a zip at all"));
  EXPECT_EQ(VFileZipOpen(dir_.File("junk.zip").c_str(), "a.def"), nullptr);
  VFile* mem = VFileMemOpen("x", 1, "rb");
  // Only a zip file can load members, so a memory file refuses with 0.
  EXPECT_EQ(VFileZipMemberOpen(mem, "a.def"), 0);
  VFileClose(mem);
}

// One way to damage a member: the header field to overwrite, its new value, and whether the data
// is stored or deflated.
struct ZipDamage {
  const char* what;
  bool stored;
  ZipFixtureField field;
  uint32_t value;
};

TEST_F(VFileZipTest, DamagedMembersFail) {
  const std::string text = "[Data]\nlife = 1000\npower = 3000\n";
  // The text is 32 bytes long, so 5 declares too little and 4000 too much. Declared size and
  // checksum must both match the data, however it is packed.
  const ZipDamage cases[] = {
      {"CRC, deflated", false, ZipFixtureField::kCrc, 0x12345678u},
      {"CRC, stored", true, ZipFixtureField::kCrc, 0x12345678u},
      {"declared smaller", false, ZipFixtureField::kUncompressedSize, 5},
      {"declared smaller, stored", true, ZipFixtureField::kUncompressedSize, 5},
      {"declared larger", false, ZipFixtureField::kUncompressedSize, 4000},
      {"over the cap", false, ZipFixtureField::kUncompressedSize,
       static_cast<uint32_t>(kVFileZipMemberMax + 1)},
  };
  for (const ZipDamage& c : cases) {
    SCOPED_TRACE(c.what);
    std::string path = Zip({{"m.def", text, c.stored}});
    ASSERT_TRUE(ZipFixturePatch(path, c.field, c.value));
    VFile* file = VFileZipOpen(path.c_str(), "m.def");
    ASSERT_NE(file, nullptr);
    // The archive itself is intact, so the file opens, but no part of the damaged member may be
    // readable.
    EXPECT_EQ(VFileRemaining(file), 0);
    EXPECT_EQ(TxtParseReadVFile(file, kTxtReadOnly), nullptr);
    VFileClose(file);
  }
  // A corrupted byte inside stored data.
  std::string path = Zip({{"m.def", text, true}});
  std::string bytes = FileReadAll(path);
  size_t at = bytes.find("life");
  ASSERT_NE(at, std::string::npos);
  // The length stays the same, so only the checksum can reveal the change. Stored data is not
  // packed, which is why the word can be found in the archive's bytes.
  bytes[at] = 'L';
  ASSERT_TRUE(FileWriteAll(path, bytes));
  // A null member name opens the archive without loading anything.
  VFile* file = VFileZipOpen(path.c_str(), nullptr);
  EXPECT_EQ(VFileZipMemberOpen(file, "m.def"), 0);
  VFileClose(file);
}

// Runs in a child with little address space to spare, so that any attempt
// to allocate a member's declared size fails (or the sanitizer stops the
// child). Exits 0 when the load was refused without allocating.
[[noreturn]] void LoadWithLittleAddressSpace(const std::string& path, const char* member) {
  // The archive is opened before the limit is set, so only the loading of the member runs under
  // it.
  VFile* file = VFileZipOpen(path.c_str(), nullptr);
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  rlimit limit{};
  // The first number in statm is the process size in pages. The limit allows 512 MiB more than
  // that, far less than the nearly 4 GiB the member declares.
  limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(pages) * sysconf(_SC_PAGESIZE) + (512l << 20);
  if (!file || pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
  int loaded = VFileZipMemberOpen(file, member);
  // The out-of-memory flag tells a refusal from an allocation that was tried and failed, which
  // gives 2. Code 3 means that the setup itself did not work.
  _exit(loaded == 0 && !UtilOutOfMemory() ? 0 : 2);
}

TEST_F(VFileZipTest, HugeDeclaredSizeAllocatesNothing) {
  // In this style the child starts the test program afresh and runs this test up to the exit
  // check, so it does not inherit the parent's memory.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  std::string path = Zip({{"big.sff", std::string(100, 's')}});
  ASSERT_TRUE(ZipFixturePatch(path, ZipFixtureField::kUncompressedSize, 0xFFFFFFF0u));
  EXPECT_EXIT(LoadWithLittleAddressSpace(path, "big.sff"), ::testing::ExitedWithCode(0), "");
}

TEST_F(VFileZipTest, SameLinesFromDiskMemoryAndZip) {
  // The text has an empty line, a line with outer spaces and no final line end. Reading by line
  // keeps these as they are, while the parser drops the empty line and trims the spaces.
  const std::string text = "[Info]\nname = kfm\n\n  spaced line  \nlast line";
  const std::vector<std::string> expected = {"[Info]", "name = kfm", "", "  spaced line  ", "last line"};
  std::string disk = dir_.File("kfm.def");
  ASSERT_TRUE(FileWriteAll(disk, text));
  std::string zip = Zip({{"kfm.def", text}});

  VFile* files[3] = {VFileOpen(disk.c_str(), "rb"), VFileMemOpen(text.data(), text.size(), "rb"),
                     VFileZipOpen(zip.c_str(), "kfm.def")};
  for (VFile* file : files) {
    ASSERT_NE(file, nullptr);
    SCOPED_TRACE(file->kind);
    EXPECT_EQ(ReadLines(file), expected);
    // ReadLines has used up the file, so it is rewound before the parser reads it. This has to
    // work for a zip member too.
    ASSERT_EQ(VFileSeek(file, 0, 0), 0);
    TxtFile* txt = TxtParseReadVFile(file, kTxtReadOnly);
    ASSERT_NE(txt, nullptr);
    // The lines are copied into strings while the parsed text is still open, because they belong
    // to it. The parser leaves the file open, so both are closed here.
    std::vector<std::string> lines(txt->lines, txt->lines + txt->lineCount);
    EXPECT_EQ(lines, (std::vector<std::string>{"[Info]", "name = kfm", "spaced line", "last line"}));
    TxtParseClose(txt);
    VFileClose(file);
  }
}

}  // namespace
