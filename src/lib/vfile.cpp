/*
 * Gives callers one set of read, seek and position calls over three sources by branching on the
 * file's kind. Disk files go straight to stdio, while memory and zip files share one path over the
 * begin, current and end pointers, kept so that begin <= current <= end. A zip member is unpacked
 * whole and checked before those pointers are set, so later reads never touch the archive. A null
 * begin stands for an empty block, with length and offset both 0. The end flag is raised by a read
 * that runs out of bytes, not by reaching the end.
 */
#include "lib/vfile.h"

#include <unzip.h>
#include <zlib.h>

#include <cstring>
#include <limits>
#include <string>

#include "lib/util.h"
#include "platform/path-resolve.h"
#include "platform/sys.h"

namespace {

bool VFileIsBlock(const VFile* file) { return file && (file->kind == kVFileMem || file->kind == kVFileZip); }

int64_t VFileBlockLength(const VFile* file) { return file->begin ? file->end - file->begin : 0; }

int64_t VFileBlockOffset(const VFile* file) { return file->begin ? file->current - file->begin : 0; }

// Nulling all three pointers together keeps length and offset at 0, so reads after a drop report
// the end instead of touching freed memory.
void VFileBlockDrop(VFile* file) {
  UtilFree(file->begin);
  file->begin = file->end = file->current = nullptr;
}

// Zip names are compared without regard to case, and '\' stands for '/'
// since content was packed on systems that wrote either.
bool VFileZipNameEqual(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const char ca = StrLowerChar(*a == '\\' ? '/' : *a);
    const char cb = StrLowerChar(*b == '\\' ? '/' : *b);
    if (ca != cb) return false;
    // Both characters are equal here, so a zero means both names ended together.
    if (!ca) return true;
  }
}

// Makes the member named name the archive's current file.
bool VFileZipLocate(unzFile zip, const char* name) {
  std::string wanted = name;
  for (char& c : wanted) {
    if (c == '\\') c = '/';
  }
  // The 2 asks minizip for a comparison without regard to case.
  if (unzLocateFile(zip, wanted.c_str(), 2) == UNZ_OK) return true;
  // Archives written with '\' inside their names, or names minizip's own
  // look-up refuses: walk the directory ourselves.
  char entry[1024];
  for (int err = unzGoToFirstFile(zip); err == UNZ_OK; err = unzGoToNextFile(zip)) {
    unz_file_info64 info;
    if (unzGetCurrentFileInfo64(zip, &info, entry, sizeof entry, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    // A name of 1024 bytes or more fills the buffer without a terminator, so it is skipped rather
    // than compared.
    if (info.size_filename < sizeof entry && VFileZipNameEqual(entry, wanted.c_str())) return true;
  }
  return false;
}

// Reads the current member into block, which holds exactly size bytes, and
// checks that the member has neither more nor less data than it declared and
// that its CRC holds.
bool VFileZipReadAll(unzFile zip, uint8_t* block, uint64_t size, uint32_t crc) {
  uint64_t got = 0;
  while (got < size) {
    uint64_t room = size - got;
    // minizip returns the byte count as an int, so a request is held to 1 GiB to keep the result
    // positive.
    unsigned chunk = room > (1u << 30) ? (1u << 30) : static_cast<unsigned>(room);
    int n = unzReadCurrentFile(zip, block + got, chunk);
    if (n < 0) return false;
    if (n == 0) break;
    got += static_cast<uint64_t>(n);
  }
  if (got != size) return false;
  // The block is full, so one more byte is asked for: 0 means the member really ends here, and
  // anything else means extra data or an error.
  uint8_t probe;
  if (unzReadCurrentFile(zip, &probe, 1) != 0) return false;
  uLong sum = crc32(0L, Z_NULL, 0);
  // The length fits zlib's 32-bit count because the caller has already refused sizes above
  // kVFileZipMemberMax.
  sum = crc32(sum, block, static_cast<uInt>(size));
  return static_cast<uint32_t>(sum) == crc;
}

}  // namespace

// The returned VFile owns the stream, and VFileClose closes it. If the VFile cannot be allocated,
// the stream is closed here, since nobody else would hold it.
VFile* VFileOpen(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  FILE* stream = PathOpen(path, mode);
  if (!stream) return nullptr;
  auto* file = static_cast<VFile*>(UtilCalloc(1, sizeof(VFile)));
  if (!file) {
    std::fclose(stream);
    return nullptr;
  }
  file->kind = kVFileDisk;
  file->file = stream;
  return file;
}

// The block is borrowed, not copied: ownsBlock stays 0 from the zeroed allocation, so the caller
// must keep the block alive while the VFile reads from it. A null block gives an empty file
// whatever the length.
VFile* VFileMemOpen(const void* block, size_t length, const char* mode) {
  auto* file = static_cast<VFile*>(UtilCalloc(1, sizeof(VFile)));
  if (!file) return nullptr;
  file->kind = kVFileMem;
  if (block) {
    file->begin = static_cast<uint8_t*>(const_cast<void*>(block));
    file->end = file->begin + length;
    file->current = file->begin;
  }
  return file;
}

VFile* VFileZipOpen(const char* zipPath, const char* member) {
  if (!zipPath) return nullptr;
  std::string resolved = PathResolve(zipPath);
  unzFile zip = unzOpen64(resolved.c_str());
  if (!zip) return nullptr;
  auto* file = static_cast<VFile*>(UtilCalloc(1, sizeof(VFile)));
  if (!file) {
    unzClose(zip);
    return nullptr;
  }
  file->kind = kVFileZip;
  file->zip = zip;
  file->ownsBlock = 1;
  // The result is ignored on purpose: the archive stays open, and another member can still be
  // loaded through VFileZipMemberOpen.
  if (member) VFileZipMemberOpen(file, member);
  return file;
}

int VFileZipMemberOpen(VFile* file, const char* member) {
  if (!file || file->kind != kVFileZip || !file->zip || !member) return 0;
  unzFile zip = file->zip;
  if (!VFileZipLocate(zip, member)) return 0;
  unz_file_info64 info;
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return 0;
  // The size comes from the archive: refuse an absurd one before allocating.
  if (info.uncompressed_size > kVFileZipMemberMax) return 0;
  if (unzOpenCurrentFile(zip) != UNZ_OK) return 0;
  uint64_t size = info.uncompressed_size;
  // An empty member still gets one byte, so begin is not null and a null result can only mean that
  // the allocation failed.
  auto* block = static_cast<uint8_t*>(UtilCalloc(size ? size : 1, 1));
  if (!block) {
    unzCloseCurrentFile(zip);
    return 0;
  }
  // The new block is filled before the old one is dropped, so both are in memory for a moment.
  bool ok = VFileZipReadAll(zip, block, size, static_cast<uint32_t>(info.crc));
  // The old member's bytes are gone either way: a member that fails to load
  // leaves no data rather than a half-filled block.
  VFileBlockDrop(file);
  file->atEof = 0;
  if (!ok) {
    UtilFree(block);
    unzCloseCurrentFile(zip);
    return 0;
  }
  file->begin = block;
  file->current = block;
  file->end = block + size;
  return 1;
}

// Closes only minizip's read state. The unpacked block stays, so the member can still be read and
// sought afterwards.
void VFileZipMemberClose(VFile* file) {
  if (file && file->kind == kVFileZip && file->zip) unzCloseCurrentFile(file->zip);
}

void VFileClose(VFile* file) {
  if (!file) return;
  switch (file->kind) {
    case kVFileDisk:
      if (file->file) std::fclose(file->file);
      break;
    case kVFileMem:
      if (file->ownsBlock) UtilFree(file->begin);
      break;
    case kVFileZip:
      if (file->zip) {
        unzCloseCurrentFile(file->zip);
        unzClose(file->zip);
      }
      UtilFree(file->begin);
      break;
    default: break;
  }
  UtilFree(file);
}

int VFileGetc(VFile* file) {
  if (!file) return -1;
  if (file->kind == kVFileDisk) return std::fgetc(file->file);
  if (!VFileIsBlock(file)) return -1;
  if (file->current >= file->end) {
    // Only a read past the last byte sets the flag, as with feof: after the last byte has been
    // returned, VFileEof still gives 0.
    file->atEof = 1;
    return -1;
  }
  return *file->current++;
}

char* VFileGets(char* buffer, int size, VFile* file) {
  if (!buffer || size <= 0 || !file) return nullptr;
  if (file->kind == kVFileDisk) return std::fgets(buffer, size, file->file);
  if (!VFileIsBlock(file)) return nullptr;
  int copied = 0;
  // One place is kept for the terminator. With size 4, the data "abcdef" gives "abc" and the next
  // call starts at 'd'.
  while (copied < size - 1) {
    if (file->current >= file->end) {
      file->atEof = 1;
      if (copied == 0) return nullptr;
      break;
    }
    char c = static_cast<char>(*file->current++);
    // Either character ends a line by itself, so "ab\r\ncd" is returned as "ab", then an empty
    // string, then "cd".
    if (c == '\n' || c == '\r') break;
    buffer[copied++] = c;
  }
  buffer[copied] = '\0';
  return buffer;
}

int64_t VFileRead(void* dest, size_t itemSize, size_t count, VFile* file) {
  if (!file) return -1;
  if (file->kind == kVFileDisk) return static_cast<int64_t>(std::fread(dest, itemSize, count, file->file));
  if (!VFileIsBlock(file)) return -1;
  // The product of the two sizes must not wrap, or a huge request would pass the length check
  // below as a small one.
  if (itemSize != 0 && count > std::numeric_limits<uint64_t>::max() / itemSize) return -1;
  uint64_t want = static_cast<uint64_t>(itemSize) * count;
  uint64_t left = static_cast<uint64_t>(VFileBlockLength(file) - VFileBlockOffset(file));
  if (want <= left) {
    if (want) std::memcpy(dest, file->current, want);
    file->current += want;
    return static_cast<int64_t>(count);
  }
  // A short read still copies what is left and moves to the end, so dest is partly written
  // although the result is -1. Asking for 4 bytes with 3 left consumes those 3.
  if (left) std::memcpy(dest, file->current, left);
  file->current = file->end;
  file->atEof = 1;
  return -1;
}

int VFileEof(VFile* file) {
  if (!file) return 1;
  if (file->kind == kVFileDisk) return std::feof(file->file) ? 1 : 0;
  if (VFileIsBlock(file)) return file->atEof;
  return 1;
}

int VFileSeek(VFile* file, int64_t offset, int origin) {
  if (!file) return 1;
  if (file->kind == kVFileDisk) {
    if (origin < 0 || origin > 2) return 1;
    static constexpr int kWhence[3] = {SEEK_SET, SEEK_CUR, SEEK_END};
    return fseeko(file->file, static_cast<off_t>(offset), kWhence[origin]) == 0 ? 0 : 1;
  }
  if (!VFileIsBlock(file)) return 1;
  // Cleared before the arguments are checked, so even a refused seek resets the end flag; the
  // position changes only on success.
  file->atEof = 0;
  int64_t base;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = VFileBlockOffset(file); break;
    case 2: base = VFileBlockLength(file); break;
    default: return 1;
  }
  int64_t target;
  if (__builtin_add_overflow(base, offset, &target)) return 1;
  // The end itself is a valid position. In a 10-byte block, offset -4 from origin 2 lands on 6,
  // while offset 1 from there is refused.
  if (target < 0 || target > VFileBlockLength(file)) return 1;
  if (file->begin) file->current = file->begin + target;
  return 0;
}

int64_t VFileTell(VFile* file) {
  if (!file) return -1;
  if (file->kind == kVFileDisk) return static_cast<int64_t>(ftello(file->file));
  if (VFileIsBlock(file)) return VFileBlockOffset(file);
  return -1;
}

int64_t VFileReadU16(VFile* file) {
  uint8_t b[2];
  // Reading items of one byte makes the result a byte count for every kind, so a short disk read
  // and the -1 of a block both fail this test. Bytes 0x34 0x12 give 0x1234.
  if (VFileRead(b, 1, 2, file) != 2) return -1;
  return static_cast<int64_t>(b[0] | (b[1] << 8));
}

int64_t VFileReadU32(VFile* file) {
  uint8_t b[4];
  if (VFileRead(b, 1, 4, file) != 4) return -1;
  // Each byte is widened to unsigned before shifting, so a top byte of 0x80 or more does not turn
  // the value negative, and -1 stays free to mean failure.
  return static_cast<int64_t>(static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
                              (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

int64_t VFileRemaining(VFile* file) {
  if (!file) return 0;
  if (file->kind == kVFileDisk) {
    // Only a regular file has a size; anything else has nothing known left.
    const int64_t size = SysStreamFileSize(file->file);
    if (size < 0) return 0;
    int64_t here = ftello(file->file);
    // A position beyond the end is possible after a seek on a disk file, and it counts as nothing
    // left rather than a negative amount.
    if (here < 0 || here > size) return 0;
    return size - here;
  }
  if (VFileIsBlock(file)) return VFileBlockLength(file) - VFileBlockOffset(file);
  return 0;
}
