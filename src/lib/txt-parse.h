// Text definition files: bracketed group headers and key = value lines,
// parsed once into a pool of cleaned lines and queried by group and key.
// An edit mode keeps the raw lines so values can be replaced in place and
// the file saved with its comments and line ends.
#pragma once
#include <cstdint>
#include <cstdio>

struct VFile;

struct TxtRawLines {
  int32_t* map;       // kept line -> raw line index
  char** rawLines;    // the file's physical lines, without line end
  int32_t rawCount;
  int32_t rawCapacity;
  int32_t crlf;       // 1 when the file's first line ended in CR LF
};

struct TxtFile {
  int32_t* refCount;
  char* pool;
  int32_t poolSize;
  int32_t groupStart;
  int32_t groupStartOffset;
  int32_t cursor;
  int32_t groupIndex;
  int32_t atEnd;
  char** lines;
  int32_t lineCount;
  int32_t* groups;
  int32_t groupCount;
  TxtRawLines* raw;
};

enum TxtMode : int32_t { kTxtReadOnly = 0, kTxtEdit = 1 };

// Opening, parsing, releasing.
TxtFile* TxtParseOpen(const char* path);
TxtFile* TxtParseOpenEdit(const char* path);
TxtFile* TxtParseReadFile(FILE* stream, int32_t mode);
// From the memory or zip file's position to its end; a lone CR also ends a
// line there, as it does for VFileGets.
TxtFile* TxtParseReadMem(VFile* file, int32_t mode);
// Null for a zip VFile with no loaded member, so a missing member is a failure.
TxtFile* TxtParseReadVFile(VFile* file, int32_t mode);
TxtFile* TxtParseClone(const TxtFile* txt);
void TxtParseClose(TxtFile* txt);
// Atomic: writes path + ".tmp" and renames it over path; 0 on any failure.
int TxtParseSave(TxtFile* txt, const char* path);

// Groups.
int32_t TxtParseGroupFind(TxtFile* txt, const char* name);
int32_t TxtParseGroupSeek(TxtFile* txt, int32_t index);
void TxtParseGroupRewind(TxtFile* txt);
const char* TxtParseGroupFirst(TxtFile* txt);
const char* TxtParseGroupNext(TxtFile* txt);
int32_t TxtParseGroupCount(TxtFile* txt, const char* prefix);

// Keys of the current group.
const char* TxtParseGetValue(TxtFile* txt, const char* key);
const char* TxtParseGetNextValue(TxtFile* txt, const char* key);
int TxtParseGetInt(TxtFile* txt, const char* key, int32_t* out);
int TxtParseGetFloat(TxtFile* txt, const char* key, float* out);
// Program-written formats only (see TxtParseVScan).
int TxtParseGetFmt(TxtFile* txt, const char* key, const char* format, ...);
char* TxtParseGetValueDup(TxtFile* txt, const char* key);  // free with UtilFree
int32_t TxtParseKeyFind(TxtFile* txt, const char* key);
int32_t TxtParseKeyFindN(TxtFile* txt, const char* key, int32_t n);
int32_t TxtParseCursorToKey(TxtFile* txt, const char* key);
int32_t TxtParseCursorToEnd(TxtFile* txt);

// Lines of the current group.
const char* TxtParseLineFirst(TxtFile* txt);
const char* TxtParseLineNext(TxtFile* txt);
void TxtParseLineRewind(TxtFile* txt);
const char* TxtParseLineCurrent(TxtFile* txt);
const char* TxtParseLinePrev(TxtFile* txt);
int TxtParseLineCopyNext(TxtFile* txt, char* buffer);  // buffer of at least 256
int32_t TxtParseGroupText(TxtFile* txt, char* buffer, int32_t size);
// The header line of group g (0 <= g < groupCount).
const char* TxtParseGroupHeader(const TxtFile* txt, int32_t g);
int32_t TxtParseCopyUntil(char* buffer, const char* text, int32_t n, char delimiter);

// Edit mode.
int TxtParseSetValue(TxtFile* txt, const char* key, const char* format, ...) __attribute__((format(printf, 3, 4)));
int TxtParseSetValueN(TxtFile* txt, const char* key, int32_t n, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
int TxtParseGroupRename(TxtFile* txt, const char* format, ...) __attribute__((format(printf, 2, 3)));
int32_t TxtParseRawIndex(const TxtFile* txt, int32_t line);
int TxtParseLineInsert(TxtFile* txt, const char* text);
int TxtParseLineDelete(TxtFile* txt);
int TxtParseGroupClear(TxtFile* txt);

// The parser's own subset of vsscanf: %d %i %o %u %x %e %f %g %c %ld %lu %lg
// %s, blanks and ','. Integers are clamped to int32 and floats must be
// decimal. %s stores one word of up to 255 characters (buffers of 256).
int TxtParseVScan(const char* value, const char* format, ...);
