/*
 * Keeps the latest lines of text in a fixed ring of equal-sized slots inside one buffer. Printing
 * and appending format the text first, then take the ring's mutex and split the text into lines;
 * raw text skips the formatting. The oldest line is overwritten once the slots run out. Visiting
 * walks from the oldest line to the current one under the same mutex.
 */
#include "lib/text-ring.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "lib/util.h"

namespace {

constexpr size_t kAppendMax = 1024;  // one append keeps at most 1,023 characters

void RingClear(TextRing* ring) {
  ring->oldest = 0;
  ring->current = 0;
  // Only the first slot needs emptying: later slots are unreachable until the ring advances, and
  // RingAppend rewrites each one it enters.
  ring->lines[0][0] = '\0';
}

// Ends the current line and starts the next, dropping the oldest line when
// the ring is full.
void RingNewLine(TextRing* ring) {
  ring->current = (ring->current + 1) % ring->lineCount;
  // With 3 lines, oldest 0 and current 2, current wraps to 0 and oldest moves to 1.
  if (ring->current == ring->oldest) ring->oldest = (ring->oldest + 1) % ring->lineCount;
}

void RingAppend(TextRing* ring, const char* text) {
  const size_t room = static_cast<size_t>(ring->lineLength) - 1;
  char* line = ring->lines[ring->current];
  size_t length = strnlen(line, room);
  for (size_t i = 0; i < kAppendMax - 1 && text[i]; ++i) {
    char c = text[i];
    // Wrapping waits for the next character, so a newline right after a full line ends it once and
    // adds no blank line. With lineLength 4, "abcd" gives "abc" and "d".
    if (length == room || c == '\n') {
      line[length] = '\0';
      RingNewLine(ring);
      line = ring->lines[ring->current];
      length = 0;
      if (c == '\n') continue;
    }
    line[length++] = c;
  }
  line[length] = '\0';
}

void RingFormatAppend(TextRing* ring, bool clearFirst, const char* format, va_list args) {
  // Formatted before the lock: the arguments may be lines of this ring.
  char text[kAppendMax];
  std::vsnprintf(text, sizeof text, format, args);
  std::lock_guard<std::mutex> guard(*ring->lock);
  // Clearing and appending share one lock, so a visitor can't see the ring emptied in between.
  if (clearFirst) RingClear(ring);
  RingAppend(ring, text);
}

}  // namespace

TextRing* TextRingCreate(int32_t lineLength, int32_t lineCount) {
  // A line needs room for one character and its NUL.
  if (lineCount <= 0 || lineLength < 2) return nullptr;
  auto* ring = static_cast<TextRing*>(UtilCalloc(1, sizeof(TextRing)));
  if (!ring) return nullptr;
  ring->lines = static_cast<char**>(UtilCalloc(static_cast<size_t>(lineCount), sizeof(char*)));
  ring->buffer = static_cast<char*>(UtilCalloc(static_cast<size_t>(lineCount), static_cast<size_t>(lineLength)));
  ring->lock = new (std::nothrow) std::mutex;
  if (!ring->lines || !ring->buffer || !ring->lock) {
    if (!ring->lock) UtilOutOfMemorySet();
    TextRingFree(ring);
    return nullptr;
  }
  ring->lineLength = lineLength;
  ring->lineCount = lineCount;
  for (int32_t i = 0; i < lineCount; ++i) {
    // Slots point into the shared buffer, so they are never freed singly.
    ring->lines[i] = ring->buffer + static_cast<size_t>(i) * static_cast<size_t>(lineLength);
  }
  return ring;
}

void TextRingFree(TextRing* ring) {
  if (!ring) return;
  delete ring->lock;
  UtilFree(ring->lines);
  UtilFree(ring->buffer);
  UtilFree(ring);
}

void TextRingClear(TextRing* ring) {
  if (!ring) return;
  std::lock_guard<std::mutex> guard(*ring->lock);
  RingClear(ring);
}

void TextRingPrint(TextRing* ring, const char* format, ...) {
  if (!ring) return;
  va_list args;
  va_start(args, format);
  RingFormatAppend(ring, true, format, args);
  va_end(args);
}

void TextRingAppend(TextRing* ring, const char* format, ...) {
  if (!ring) return;
  va_list args;
  va_start(args, format);
  RingFormatAppend(ring, false, format, args);
  va_end(args);
}

void TextRingPut(TextRing* ring, const char* text) {
  if (!ring || !text) return;
  std::lock_guard<std::mutex> guard(*ring->lock);
  RingAppend(ring, text);
}

// Returns 1 even when no line was visited. The callback runs with the mutex held, so it must not
// call functions that lock this ring.
int TextRingVisit(TextRing* ring, void (*visit)(const char* line, void* userData), void* userData) {
  if (!ring || !ring->lines || !ring->buffer || !visit) return 0;
  std::lock_guard<std::mutex> guard(*ring->lock);
  const int32_t count = ring->lineCount;
  if (ring->oldest < 0 || ring->oldest >= count || ring->current < 0 || ring->current >= count) return 0;
  for (int32_t index = ring->oldest; index != ring->current; index = (index + 1) % count) {
    visit(ring->lines[index], userData);
  }
  // An empty current line is skipped, so text ending in a newline shows no extra blank line;
  // finished blank lines are still visited.
  if (ring->lines[ring->current][0] != '\0') visit(ring->lines[ring->current], userData);
  return 1;
}
