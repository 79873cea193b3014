// TextRing: the most recent lines of a message stream in a fixed number of
// fixed-width lines (the warnings ring, each player's clipboard). Every write
// and read of a ring takes its own lock, since the pre-loading worker writes
// the warnings ring while the game thread draws it.
#pragma once
#include <cstdint>
#include <mutex>

struct TextRing {
  char** lines;
  char* buffer;
  int32_t lineLength;  // characters per line including the NUL
  int32_t lineCount;
  int32_t oldest;
  int32_t current;
  std::mutex* lock;
};

// Null when lineCount <= 0, lineLength < 2 or an allocation fails.
TextRing* TextRingCreate(int32_t lineLength, int32_t lineCount);
void TextRingFree(TextRing* ring);
void TextRingClear(TextRing* ring);
// Program-written formats only; finished text goes through TextRingPut.
void TextRingPrint(TextRing* ring, const char* format, ...) __attribute__((format(printf, 2, 3)));
void TextRingAppend(TextRing* ring, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Appends text as it stands (at most 1,023 characters).
void TextRingPut(TextRing* ring, const char* text);
// Calls visit(line, userData) for each shown line, oldest first, under the
// ring's lock (so visit must not write to the ring); the current line is
// visited only when it is not empty. Returns 0 when the ring's indexes are
// broken.
int TextRingVisit(TextRing* ring, void (*visit)(const char* line, void* userData), void* userData);
