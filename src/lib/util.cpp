/*
 * Implements the base helpers: error text, error code, the fatal exit, and string, path and number
 * routines. The error text and the abort hook belong to each thread, while the error code, the
 * out-of-memory flag and the random state are atomics shared by the whole process. A failed
 * assertion formats its text and passes it to UtilAbort, which gives it to the thread's hook if
 * one is set, or else logs it, shows a box and exits. Path routines share one slash search that
 * accepts both separators, and case-blind comparisons share one ASCII lowering function.
 */
#include "lib/util.h"

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "lib/log.h"
#include "platform/msgbox.h"
#include "platform/path-resolve.h"
#include "platform/sys.h"

namespace {
thread_local char tErrorText[kUtilErrorTextSize];
thread_local UtilAbortHook tAbortHook = nullptr;
std::atomic<int32_t> gErrorCode{0};
std::atomic<int32_t> gOutOfMemory{0};
std::atomic<uint32_t> gRandState{1};
}  // namespace

char* UtilErrorText() { return tErrorText; }

void UtilErrorTextSet(const char* text) { StrCopy(tErrorText, sizeof tErrorText, text ? text : ""); }

void UtilErrorTextSetF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(tErrorText, sizeof tErrorText, format, args);
  va_end(args);
}

void UtilErrorTextAppend(const char* text) { StrAppend(tErrorText, sizeof tErrorText, text ? text : ""); }

void UtilErrorSet(int32_t code) { gErrorCode = code; }
int32_t UtilErrorGet() { return gErrorCode; }

const char* UtilErrorName(int32_t code) {
  switch (code) {
    case kErrFonts: return "Can't load fonts";
    case kErrSound: return "Can't init sound";
    case kErrGraphics: return "Can't init graphics";
    case kErrVideoMode: return "Can't change video mode";
    default: return "Error not defined";
  }
}

int32_t UtilOutOfMemory() { return gOutOfMemory; }
void UtilOutOfMemorySet() { gOutOfMemory = 1; }

void* UtilCalloc(size_t count, size_t size) {
  void* block = nullptr;
  if (size == 0 || count <= std::numeric_limits<size_t>::max() / size) {
    // calloc may answer a zero count or size with null, which would look like a failure and raise
    // the flag, so a zero is turned into 1.
    block = std::calloc(count ? count : 1, size ? size : 1);
  }
  if (!block) UtilOutOfMemorySet();
  return block;
}

void UtilFree(void* block) { std::free(block); }
void UtilZero(void* block, size_t n) {
  if (block && n) std::memset(block, 0, n);
}

void UtilAbortHookSet(UtilAbortHook hook) { tAbortHook = hook; }

void UtilAbort(const char* message) {
  UtilErrorTextSet(message ? message : "Error detected.");
  if (tAbortHook) {
    // This function is declared noreturn, so the endless wait stands behind a hook that comes
    // back.
    tAbortHook(UtilErrorText());
    SysWaitForever();
  }
  LogWrite("%s\n", UtilErrorText());
  PlatformMessageBox("Error message", UtilErrorText());
  SysExit(1);
}

void UtilAssertFail(const char* file, int line) {
  // A separate buffer is needed because UtilAbort copies its argument into the error text, and
  // that copy must not overlap itself.
  char text[kUtilErrorTextSize];
  std::snprintf(text, sizeof text, "Assert failure in %s line %i", PathBaseName(file), line);
  UtilAbort(text);
}

char* StrPercentCollapse(char* text) {
  if (!text) return text;
  char* out = text;
  // Holds the last character read, not the last one kept, so a run of any length shrinks to one:
  // "50%%%" becomes "50%".
  char prev = '\0';
  for (const char* in = text; *in; ++in) {
    char c = *in;
    if (!(c == '%' && prev == '%')) *out++ = c;
    prev = c;
  }
  *out = '\0';
  return text;
}

int32_t UtilFileType(const char* name) {
  if (!name) return 0;
  size_t n = std::strlen(name);
  // At least one character must stand before the dot, so a bare ".pcx" gives 0.
  if (n > 4 && name[n - 4] == '.') {
    const char* ext = name + n - 3;
    if (StrEqualNoCase(ext, "pcx")) return 1;
    if (StrEqualNoCase(ext, "sff")) return 2;
    if (StrEqualNoCase(ext, "wav")) return 3;
    if (StrEqualNoCase(ext, "snd")) return 4;
    if (StrEqualNoCase(ext, "mp3")) return 5;
    if (StrEqualNoCase(ext, "mid")) return 6;
    if (StrEqualNoCase(ext, "mod") || StrEqualNoCase(ext, "s3m")) return 7;
    if (StrEqualNoCase(ext, "zip")) return 9;
    return 0;
  }
  if (n > 3 && name[n - 3] == '.') {
    const char* ext = name + n - 2;
    if (StrEqualNoCase(ext, "xm")) return 7;
    if (StrEqualNoCase(ext, "da")) return 8;
  }
  return 0;
}

char StrLowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

char* StrLower(char* text) {
  for (char* p = text; *p; ++p) *p = StrLowerChar(*p);
  return text;
}

// The loop goes on only while both characters match, so a NUL in a is also the end of b.
int StrEqualNoCase(const char* a, const char* b) {
  for (; StrLowerChar(*a) == StrLowerChar(*b); ++a, ++b) {
    if (!*a) return 1;
  }
  return 0;
}

// Stops at the end of the shorter text, so either one may be the prefix: "ab" and "ABC" give 1,
// and an empty text matches anything.
int StrPrefixNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b) {
    if (StrLowerChar(*a) != StrLowerChar(*b)) return 0;
  }
  return 1;
}

// Both texts need n characters: "ab" against "ab" with n = 3 gives 0. An n of 0 or less gives 1.
int StrEqualNoCaseN(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i) {
    if (!a[i] || !b[i]) return 0;
    if (StrLowerChar(a[i]) != StrLowerChar(b[i])) return 0;
  }
  return 1;
}

int StrEqualN(const char* a, const char* b, int n) {
  for (int i = 0; i < n; ++i) {
    if (!a[i] || !b[i] || a[i] != b[i]) return 0;
  }
  return 1;
}

int StrCopy(char* out, size_t size, const char* text) {
  if (!out || size == 0) return 0;
  size_t n = text ? std::strlen(text) : 0;
  // One byte is kept for the NUL: with size 4, "abcd" is stored as "abc" and the result is 0.
  size_t keep = n < size ? n : size - 1;
  if (keep) std::memcpy(out, text, keep);
  out[keep] = '\0';
  return keep == n;
}

int StrAppend(char* out, size_t size, const char* text) {
  if (!out || size == 0) return 0;
  // The bounded length finds a buffer that has no NUL; it is then ended at its last byte and
  // reported as a failure.
  size_t have = strnlen(out, size);
  if (have >= size) {
    out[size - 1] = '\0';
    return 0;
  }
  return StrCopy(out + have, size - have, text);
}

namespace {
const char* LastSlash(const char* path) {
  const char* last = nullptr;
  for (const char* p = path; *p; ++p) {
    if (*p == '/' || *p == '\\') last = p;
  }
  return last;
}
}  // namespace

int PathSplit(const char* path, char* folder, char* name, size_t outSize) {
  if (!path) path = "";
  const char* slash = LastSlash(path);
  // The folder keeps its slash, so the two parts joined give the path back: "a/b.txt" splits into
  // "a/" and "b.txt".
  size_t folderLen = slash ? static_cast<size_t>(slash - path) + 1 : 0;
  size_t nameLen = std::strlen(path) - folderLen;
  if (folderLen >= outSize || nameLen >= outSize) {
    if (folder && outSize) folder[0] = '\0';
    if (name && outSize) name[0] = '\0';
    return 0;
  }
  if (folder) {
    std::memcpy(folder, path, folderLen);
    folder[folderLen] = '\0';
  }
  if (name) {
    std::memcpy(name, path + folderLen, nameLen);
    name[nameLen] = '\0';
  }
  return 1;
}

int PathJoin(char* out, const char* folder, const char* name, size_t outSize) {
  if (!out || outSize == 0) return 0;
  if (!folder) folder = "";
  if (!name) name = "";
  // The result is built apart from out, so out may be the same buffer as folder or name. An
  // absolute name replaces the folder.
  std::string joined;
  if (PathIsAbsolute(name)) {
    joined = name;
  } else {
    joined = folder;
    if (!joined.empty() && joined.back() != '/' && joined.back() != '\\') joined += '/';
    joined += name;
  }
  if (joined.size() >= outSize) {
    out[0] = '\0';
    return 0;
  }
  std::memcpy(out, joined.c_str(), joined.size() + 1);
  return 1;
}

int PathIsAbsolute(const char* path) {
  if (!path || !path[0]) return 0;
  return path[0] == '/' || path[0] == '\\' || path[1] == ':';
}

const char* PathBaseName(const char* path) {
  if (!path) return "";
  const char* slash = LastSlash(path);
  return slash ? slash + 1 : path;
}

int PathIsConfined(const char* name) {
  if (!name || !name[0] || PathIsAbsolute(name)) return 0;
  const char* part = name;
  for (const char* p = name;; ++p) {
    if (*p == '/' || *p == '\\' || *p == '\0') {
      // Each component is tested when its separator or the final NUL is reached. Only exactly two
      // dots are refused: "a/../b" gives 0, "a/..b" passes.
      if (p - part == 2 && part[0] == '.' && part[1] == '.') return 0;
      if (*p == '\0') break;
      part = p + 1;
    } else if (*p == ':') {
      return 0;
    }
  }
  return 1;
}

int FileExists(const char* path) {
  if (!path || !path[0]) return 0;
  return SysFileIsRegular(PathResolve(path).c_str());
}

long UtilFileSize(FILE* stream) {
  if (!stream) return 0;
  long here = std::ftell(stream);
  std::fseek(stream, 0, SEEK_END);
  long size = std::ftell(stream);
  std::fseek(stream, here, SEEK_SET);
  return size;
}

void UtilSwap(int32_t* a, int32_t* b) {
  int32_t t = *a;
  *a = *b;
  *b = t;
}

// Halves go up: 2.5 gives 3 and -2.5 gives -2.
int32_t UtilRound(float value) { return UtilFloatToInt(std::floor(static_cast<double>(value) + 0.5)); }

int32_t UtilFloatToInt(double value) {
  // NaN fails both comparisons below, and casting it or an out-of-range value is undefined, so all
  // three tests come before the cast.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int32_t UtilClampInt(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

int DateCompare(int32_t m1, int32_t d1, int32_t y1, int32_t m2, int32_t d2, int32_t y2) {
  if (y1 != y2) return y1 > y2 ? 1 : -1;
  if (m1 != m2) return m1 > m2 ? 1 : -1;
  if (d1 != d2) return d1 > d2 ? 1 : -1;
  return 0;
}

void UtilRandSeed(uint32_t seed) { gRandState = seed; }

int32_t UtilRand() {
  uint32_t state = gRandState.load(std::memory_order_relaxed);
  uint32_t next;
  // A failed exchange reloads state, so threads calling together take separate steps of the
  // sequence. From seed 1 the next state is 2745024, and its bits 16 to 30 give 41.
  do {
    next = state * 214013u + 2531011u;
  } while (!gRandState.compare_exchange_weak(state, next, std::memory_order_relaxed));
  return static_cast<int32_t>((next >> 16) & 0x7FFF);
}
