// VFile: one readable stream over a disk file, a memory block or a zip member,
// so that every loader works on all three.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

enum VFileKind : int32_t { kVFileDisk = 1, kVFileMem = 2, kVFileZip = 3 };

// Largest zip member loaded into memory; a larger declared size is refused
// before anything is allocated.
constexpr uint64_t kVFileZipMemberMax = 256ull * 1024 * 1024;

struct VFile {
  int32_t kind;
  FILE* file;
  void* zip;  // minizip unzFile
  uint8_t* begin;
  uint8_t* end;
  uint8_t* current;
  int32_t ownsBlock;
  int32_t freeMethod;
  int32_t atEof;
};

// Disk file through the path resolver; null when it cannot be opened.
VFile* VFileOpen(const char* path, const char* mode);
VFile* VFileMemOpen(const void* block, size_t length, const char* mode);
// Null only when the archive cannot be opened; a member that cannot be
// loaded leaves the file with no data.
VFile* VFileZipOpen(const char* zipPath, const char* member);
// Finds the member without regard to case ('\' matches '/') and reads it
// whole, checking its declared size and CRC. A failure before reading keeps
// the data loaded before; a failed read leaves no data.
int VFileZipMemberOpen(VFile* file, const char* member);
void VFileZipMemberClose(VFile* file);
void VFileClose(VFile* file);
int VFileGetc(VFile* file);
// Disk files read like fgets. Memory and zip kinds stop at '\n' or '\r'
// (consumed, not stored) or after size - 1 characters; a last line without
// a line end is returned too, null only when nothing was left.
char* VFileGets(char* buffer, int size, VFile* file);
// Items read (disk); count, or -1 when fewer bytes were left (memory, zip).
int64_t VFileRead(void* dest, size_t itemSize, size_t count, VFile* file);
int VFileEof(VFile* file);
int VFileSeek(VFile* file, int64_t offset, int origin);
int64_t VFileTell(VFile* file);
// Little-endian unsigned values, or -1 when the data ends first.
int64_t VFileReadU16(VFile* file);
int64_t VFileReadU32(VFile* file);
// Bytes from the position to the end (disk files: by the file's size).
int64_t VFileRemaining(VFile* file);
