// Small services every module leans on: the library's error text and code,
// the out-of-memory flag, zero-filled allocation, the assertion exit, and
// string, path and number utilities.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Library error text (256 characters). Each thread has its own, so a loader
// on the pre-loading worker cannot tear the game thread's message.
constexpr int kUtilErrorTextSize = 256;
char* UtilErrorText();
void UtilErrorTextSet(const char* text);  // bounded copy
void UtilErrorTextSetF(const char* format, ...) __attribute__((format(printf, 1, 2)));
void UtilErrorTextAppend(const char* text);  // bounded append

// Library error code: 0 none, 1 fonts, 2 sound, 3 graphics, 4 video mode.
enum UtilErrorCode : int32_t { kErrNone = 0, kErrFonts = 1, kErrSound = 2, kErrGraphics = 3, kErrVideoMode = 4 };
void UtilErrorSet(int32_t code);
int32_t UtilErrorGet();
const char* UtilErrorName(int32_t code);

// Out-of-memory flag: raised by every failed zero-filled allocation, never cleared.
int32_t UtilOutOfMemory();
void UtilOutOfMemorySet();

// Zero-filled allocation; count x size is checked for overflow. Free with UtilFree.
void* UtilCalloc(size_t count, size_t size);
void UtilFree(void* block);
void UtilZero(void* block, size_t n);

// Assertion exit: message into the library error text, box "Error message",
// exit code 1 at once.
[[noreturn]] void UtilAbort(const char* message);
// A thread that must leave the process to the game thread sets a hook: the
// assertion exit then hands its message to the hook, which never returns.
using UtilAbortHook = void (*)(const char* message);
void UtilAbortHookSet(UtilAbortHook hook);
[[noreturn]] void UtilAssertFail(const char* file, int line);
#define UTIL_ASSERT(cond) \
  do { if (!(cond)) UtilAssertFail(__FILE__, __LINE__); } while (0)

// Strings and paths.
char* StrPercentCollapse(char* text);
int32_t UtilFileType(const char* name);
// "Without regard to case" is ASCII letter case everywhere, whatever the
// locale: the one rule for content, keywords and file names.
char StrLowerChar(char c);
char* StrLower(char* text);  // in place; returns text
int StrEqualNoCase(const char* a, const char* b);
int StrPrefixNoCase(const char* a, const char* b);
int StrEqualNoCaseN(const char* a, const char* b, int n);
int StrEqualN(const char* a, const char* b, int n);
// Bounded copy: at most size - 1 characters and a NUL; returns 0 when cut.
int StrCopy(char* out, size_t size, const char* text);
int StrAppend(char* out, size_t size, const char* text);
// PathSplit and PathJoin write at most outSize - 1 characters; 0 when the
// result does not fit (outputs then hold an empty text).
constexpr size_t kPathMax = 512;
int PathSplit(const char* path, char* folder, char* name, size_t outSize = kPathMax);
int PathJoin(char* out, const char* folder, const char* name, size_t outSize = kPathMax);
int PathIsAbsolute(const char* path);
const char* PathBaseName(const char* path);
// 1 for a relative name with no drive letter and no ".." component: the only
// names the engine writes inside a content folder.
int PathIsConfined(const char* name);

// 1 for an existing regular file (through the path resolver).
int FileExists(const char* path);
long UtilFileSize(FILE* stream);

// Numbers.
void UtilSwap(int32_t* a, int32_t* b);
inline int32_t UtilMin(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t UtilMax(int32_t a, int32_t b) { return a > b ? a : b; }
int32_t UtilRound(float value);
// Truncation of a float toward zero that saturates: NaN gives 0, infinities
// and out-of-range values give the int32 limits. Every float-to-int
// truncation of a value from content goes through it.
int32_t UtilFloatToInt(double value);
// Clamps a 64-bit value to the int32 range.
int32_t UtilClampInt(int64_t value);
// One more, held at the int32 maximum: tick counters that run for ever.
inline int32_t UtilSatIncrement(int32_t v) { return v < INT32_MAX ? v + 1 : v; }
int DateCompare(int32_t m1, int32_t d1, int32_t y1, int32_t m2, int32_t d2, int32_t y2);

// The program's own random generator, 0..32767, seedable for repeatable runs.
void UtilRandSeed(uint32_t seed);
int32_t UtilRand();
