#include "lib/txt-parse.h"

#include <cfloat>
#include <charconv>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "lib/file-save.h"
#include "lib/util.h"
#include "lib/vfile.h"
#include "platform/path-resolve.h"
#include "platform/sys.h"

namespace {

// A physical line is cut into pieces of this many characters, each kept as
// a line of its own; content relies on that split for long data lines.
constexpr size_t kTxtChunk = 255;
// Offsets and line indices are int32; larger sources are refused.
constexpr size_t kTxtSourceMax = size_t{1} << 30;
// Stored in the pool right behind the last line. No entry of lines points at it, so it is not read
// as a line or a group.
constexpr char kTxtTerminator[] = "[TPEnd]";
// Length without the brackets; TxtParseGroupFind answers -1 for a longer name without searching.
constexpr int kTxtGroupNameMax = 237;
// Includes the NUL, so an edited value or group name is cut at 1,023 characters.
constexpr int kTxtFormatMax = 1024;
// Excludes the NUL: a caller's buffer for %s or TxtParseLineCopyNext must hold 256 bytes.
constexpr int kTxtWordMax = 255;

// CR counts as blank, so one left at the edge of a line is trimmed with the spaces. TxtIsSpace
// also takes LF, VT and FF and serves the value scanner.
bool TxtIsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool TxtIsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool TxtIsDigit(char c) { return c >= '0' && c <= '9'; }

// Grows a table to hold at least need entries, doubling its capacity.
template <typename T>
bool TxtGrow(T*& table, int32_t* capacity, int32_t need) {
  if (need <= *capacity) return true;
  // An empty table starts from 1, so a first need of 256 gives exactly 256 and a later need of 257
  // gives 512. The 64-bit type lets the doubling pass the int32 limit before it is cut back.
  int64_t cap = *capacity > 0 ? *capacity : 1;
  while (cap < need) cap *= 2;
  if (cap > std::numeric_limits<int32_t>::max()) cap = std::numeric_limits<int32_t>::max();
  void* grown = std::realloc(table, static_cast<size_t>(cap) * sizeof(T));
  // A failed realloc leaves the old block valid, and table and capacity still describe it, so the
  // owner frees it as usual.
  if (!grown) {
    UtilOutOfMemorySet();
    return false;
  }
  table = static_cast<T*>(grown);
  *capacity = static_cast<int32_t>(cap);
  return true;
}

// The caller owns the copy and releases it with std::free, as TxtRawReplace and TxtSharedFree do.
char* TxtDupN(const char* text, size_t n) {
  auto* copy = static_cast<char*>(std::malloc(n + 1));
  if (!copy) {
    UtilOutOfMemorySet();
    return nullptr;
  }
  if (n) std::memcpy(copy, text, n);
  copy[n] = '\0';
  return copy;
}

// Releases what clones have in common but not the TxtFile itself. It also accepts a half-built
// one, because calloc left the pointers not yet set null and the counts 0.
void TxtSharedFree(TxtFile* txt) {
  std::free(txt->pool);
  std::free(txt->lines);
  std::free(txt->groups);
  if (TxtRawLines* raw = txt->raw) {
    for (int32_t i = 0; i < raw->rawCount; ++i) std::free(raw->rawLines[i]);
    std::free(raw->rawLines);
    std::free(raw->map);
    std::free(raw);
  }
  std::free(txt->refCount);
}

// Builds a TxtFile from one block of source text.
class TxtBuilder {
 public:
  // Keeps only a pointer to data, which must stay valid until Build returns; the result holds
  // copies. A builder serves one Build, since used_ and the capacities are not reset.
  TxtBuilder(const char* data, size_t length, bool crEndsLine, bool edit)
      : data_(data), length_(length), crEndsLine_(crEndsLine), edit_(edit) {}

  TxtFile* Build() {
    // An oversized source is a refusal, not a lack of memory, so the out-of-memory flag stays
    // unset.
    if (length_ > kTxtSourceMax) return Fail(false);
    if (!Start()) return Fail(true);
    size_t pos = 0;
    bool first = true;
    while (pos < length_) {
      size_t end, next;
      bool crlf = LineFind(pos, &end, &next);
      // The first line end decides for the whole text: TxtParseSave writes that kind after every
      // line, even if the source mixed them.
      if (first && txt_->raw) txt_->raw->crlf = crlf ? 1 : 0;
      first = false;
      if (!LineAdd(data_ + pos, end - pos)) return Fail(true);
      pos = next;
    }
    // Fits without a check here: PieceAdd keeps this room free behind each line, and an empty pool
    // has 16 bytes for the 8 needed.
    std::memcpy(txt_->pool + used_, kTxtTerminator, sizeof kTxtTerminator);
    TxtFile* done = txt_;
    txt_ = nullptr;
    return done;
  }

 private:
  bool Start() {
    txt_ = static_cast<TxtFile*>(std::calloc(1, sizeof(TxtFile)));
    if (!txt_) return false;
    // No group is selected yet, so the first TxtParseGroupNext moves on to group 0.
    txt_->groupIndex = -1;
    // This is the length of the source; the allocation is larger and known only to the builder as
    // poolCapacity_.
    txt_->poolSize = static_cast<int32_t>(length_);
    // Every 255-character piece of a longer line and a last line without a
    // line end add a NUL that stands for no source byte.
    poolCapacity_ = length_ + length_ / kTxtChunk + 16;
    txt_->refCount = static_cast<int32_t*>(std::calloc(1, sizeof(int32_t)));
    txt_->pool = static_cast<char*>(std::malloc(poolCapacity_));
    if (!txt_->refCount || !txt_->pool) return false;
    *txt_->refCount = 1;
    if (!TxtGrow(txt_->lines, &lineCapacity_, 256) || !TxtGrow(txt_->groups, &groupCapacity_, 64)) return false;
    // Raw lines are the untouched physical lines that a save writes back; map gives the raw line
    // behind each parsed line. Without them the edit calls return -1.
    if (edit_) {
      txt_->raw = static_cast<TxtRawLines*>(std::calloc(1, sizeof(TxtRawLines)));
      if (!txt_->raw) return false;
      if (!TxtGrow(txt_->raw->rawLines, &txt_->raw->rawCapacity, 256)) return false;
      if (!TxtGrow(txt_->raw->map, &mapCapacity_, lineCapacity_)) return false;
    }
    return true;
  }

  // Frees whatever was built so far, so a failed build leaves nothing for the caller to release.
  TxtFile* Fail(bool outOfMemory) {
    if (txt_) {
      TxtSharedFree(txt_);
      std::free(txt_);
      txt_ = nullptr;
    }
    if (outOfMemory) UtilOutOfMemorySet();
    return nullptr;
  }

  // Finds the end of the line at pos; *end excludes the line end and one
  // CR before it, *next is the start of the following line. Returns true for
  // a CR LF line end.
  bool LineFind(size_t pos, size_t* end, size_t* next) const {
    const char* start = data_ + pos;
    size_t rest = length_ - pos;
    auto* lf = static_cast<const char*>(std::memchr(start, '\n', rest));
    size_t lineLen = lf ? static_cast<size_t>(lf - start) : rest;
    if (crEndsLine_) {
      // Memory and zip sources also end a line at a lone CR.
      auto* cr = static_cast<const char*>(std::memchr(start, '\r', lineLen));
      // A CR directly before the LF belongs to a CR LF end and is left to the code below.
      // "a\rb\r\n" gives "a" ended by the lone CR, then "b" ended by CR LF.
      if (cr && cr + 1 != lf) {
        *end = pos + static_cast<size_t>(cr - start);
        *next = *end + 1;
        return false;
      }
    }
    *next = pos + lineLen + (lf ? 1 : 0);
    bool crlf = lf && lineLen > 0 && start[lineLen - 1] == '\r';
    // This also cuts a CR that ends the source with no LF behind it, though such a line is not
    // reported as CR LF.
    if (lineLen > 0 && start[lineLen - 1] == '\r') --lineLen;
    *end = pos + lineLen;
    return crlf;
  }

  // The raw copy is taken before the comment is cut off, so comments and blank lines survive a
  // save although they produce no parsed line.
  bool LineAdd(const char* line, size_t length) {
    int32_t rawIndex = -1;
    if (TxtRawLines* raw = txt_->raw) {
      if (!TxtGrow(raw->rawLines, &raw->rawCapacity, raw->rawCount + 1)) return false;
      char* copy = TxtDupN(line, length);
      if (!copy) return false;
      rawIndex = raw->rawCount;
      raw->rawLines[raw->rawCount++] = copy;
    }
    // The comment runs to the end of the physical line, over all its pieces.
    if (auto* semi = static_cast<const char*>(std::memchr(line, ';', length))) {
      length = static_cast<size_t>(semi - line);
    }
    // A line of 600 characters gives pieces of 255, 255 and 90. Each is trimmed on its own and
    // becomes a separate parsed line, and all three share one rawIndex.
    for (size_t off = 0; off < length; off += kTxtChunk) {
      size_t n = length - off < kTxtChunk ? length - off : kTxtChunk;
      if (!PieceAdd(line + off, n, rawIndex)) return false;
    }
    return true;
  }

  bool PieceAdd(const char* text, size_t n, int32_t rawIndex) {
    // Lines are C strings: nothing after a NUL byte can be seen.
    if (auto* nul = static_cast<const char*>(std::memchr(text, '\0', n))) n = static_cast<size_t>(nul - text);
    while (n && TxtIsBlank(text[n - 1])) --n;
    while (n && TxtIsBlank(*text)) {
      ++text;
      --n;
    }
    // Blank pieces are dropped, so a stored line has at least one character and reading its first
    // character is meaningful.
    if (!n) return true;
    // Leaves room for the terminator as well. For 600 characters without a line end the pool has
    // 600 + 2 + 16 = 618 bytes; the three pieces take 603 and the terminator 8, 611 in all.
    if (used_ + n + 1 + sizeof kTxtTerminator > poolCapacity_) return false;
    int32_t index = txt_->lineCount;
    if (!TxtGrow(txt_->lines, &lineCapacity_, index + 1)) return false;
    if (txt_->raw) {
      if (!TxtGrow(txt_->raw->map, &mapCapacity_, index + 1)) return false;
      // map runs parallel to lines: same index, one entry per parsed line.
      txt_->raw->map[index] = rawIndex;
    }
    char* stored = txt_->pool + used_;
    std::memcpy(stored, text, n);
    stored[n] = '\0';
    used_ += n + 1;
    txt_->lines[index] = stored;
    txt_->lineCount = index + 1;
    // A header needs both brackets after trimming. A line that only starts with '[' still ends the
    // group before it, see TxtLineEndsGroup, but opens none of its own.
    if (text[0] == '[' && text[n - 1] == ']') {
      if (!TxtGrow(txt_->groups, &groupCapacity_, txt_->groupCount + 1)) return false;
      txt_->groups[txt_->groupCount++] = index;
    }
    return true;
  }

  const char* data_;
  size_t length_;
  bool crEndsLine_;
  bool edit_;
  TxtFile* txt_ = nullptr;
  size_t poolCapacity_ = 0;
  // Bytes of the pool filled so far, which is also the offset of the next line or of the
  // terminator.
  size_t used_ = 0;
  int32_t lineCapacity_ = 0;
  int32_t groupCapacity_ = 0;
  int32_t mapCapacity_ = 0;
};

TxtFile* TxtParseBlock(const char* data, size_t length, bool crEndsLine, int32_t mode) {
  // An empty source is replaced by "" so that no pointer arithmetic is done on null. The result is
  // a TxtFile with no lines, not a null pointer.
  TxtBuilder builder(length ? data : "", length, crEndsLine, mode == kTxtEdit);
  return builder.Build();
}

// ---- Cursor and group helpers ----

bool TxtLineEndsGroup(const TxtFile* txt, int32_t index) {
  // An index outside the table counts as an end too, so loops built on this need no bounds check
  // of their own.
  return index < 0 || index >= txt->lineCount || txt->lines[index][0] == '[';
}

void TxtAtEndRecompute(TxtFile* txt) { txt->atEnd = TxtLineEndsGroup(txt, txt->cursor) ? 1 : 0; }

// Index of the first line behind the group: the next line that starts with '[', or lineCount for
// the last group.
int32_t TxtGroupEnd(const TxtFile* txt) {
  int32_t i = txt->groupStart < 0 ? 0 : txt->groupStart;
  while (!TxtLineEndsGroup(txt, i)) ++i;
  return i;
}

int32_t TxtPoolOffset(const TxtFile* txt, int32_t index) {
  // A group whose header is the last line has no first line to point at; its offset is the byte
  // behind that header. With the lines "[a]" and "[b]", selecting b gives index 2 and offset 4 + 3
  // + 1 = 8.
  if (index >= 0 && index < txt->lineCount) return static_cast<int32_t>(txt->lines[index] - txt->pool);
  if (txt->lineCount == 0) return 0;
  const char* last = txt->lines[txt->lineCount - 1];
  return static_cast<int32_t>(last - txt->pool + std::strlen(last) + 1);
}

// The caller must have checked group against groupCount. An empty group has atEnd set at once.
void TxtGroupSelect(TxtFile* txt, int32_t group) {
  txt->groupIndex = group;
  txt->groupStart = txt->groups[group] + 1;
  txt->cursor = txt->groupStart;
  txt->groupStartOffset = TxtPoolOffset(txt, txt->groupStart);
  TxtAtEndRecompute(txt);
}

bool TxtKeyMatch(const char* line, const char* key, size_t n) {
  if (!StrEqualNoCaseN(line, key, static_cast<int>(n))) return false;
  // Requiring a blank or '=' behind the key keeps "Speed" from answering to "SpeedMax=3". A line
  // that consists of the key alone does not match either.
  char after = line[n];
  return after == ' ' || after == '\t' || after == '\r' || after == '=';
}

const char* TxtValueOf(const char* line) {
  const char* eq = std::strchr(line, '=');
  // A key line without '=' yields an empty string, not null. The returned pointer lies in the pool
  // and dies with the last clone.
  if (!eq) return line + std::strlen(line);
  ++eq;
  while (TxtIsBlank(*eq)) ++eq;
  return eq;
}

// Index of the nth line from start that answers key, stopping at the end of
// the group; -1 when there is none.
int32_t TxtKeyScan(const TxtFile* txt, int32_t start, const char* key, int32_t nth) {
  if (!key || nth < 0 || start < 0) return -1;
  size_t n = std::strlen(key);
  for (int32_t i = start; !TxtLineEndsGroup(txt, i); ++i) {
    // The count goes down only on a match, because && skips it otherwise. With nth 1 the first
    // match lowers it to 0 and the second is returned.
    if (TxtKeyMatch(txt->lines[i], key, n) && nth-- == 0) return i;
  }
  return -1;
}

// ---- Numbers: decimal only, locale-independent, saturating ----

// Optional sign and decimal digits; the count of characters read (0 when
// there are no digits). The value saturates at the int64 limits.
size_t TxtReadInt(const char* s, int64_t* out) {
  const char* p = s;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // A sign without a digit behind it reads nothing and leaves *out as it was.
  if (!TxtIsDigit(*p)) return 0;
  uint64_t value = 0;
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  for (; TxtIsDigit(*p); ++p) {
    if (value <= kLimit) value = value * 10 + static_cast<uint64_t>(*p - '0');
    if (value > kLimit) value = kLimit + 1;
  }
  if (negative) {
    *out = value >= kLimit ? std::numeric_limits<int64_t>::min() : -static_cast<int64_t>(value);
  } else {
    *out = value >= kLimit ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(value);
  }
  return static_cast<size_t>(p - s);
}

int TxtDigitOf(char c, int base) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
  // A digit too large for the base ends the number just like a letter: '8' gives -1 in base 8.
  return d < base ? d : -1;
}

// Unsigned conversions (%o %u %x): sign allowed as in scanf, the value
// saturates at 32 bits and a minus wraps it.
size_t TxtReadUnsigned(const char* s, int base, uint32_t* out) {
  const char* p = s;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  // The prefix is skipped only when a hex digit follows. "0x" alone therefore reads as 0 and stops
  // before the x.
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') && TxtDigitOf(p[2], 16) >= 0) p += 2;
  if (TxtDigitOf(*p, base) < 0) return 0;
  uint64_t value = 0;
  for (int d; (d = TxtDigitOf(*p, base)) >= 0; ++p) {
    value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    // Holding the value at 2^32 once it is too large keeps the next multiplication within 64 bits,
    // however many digits follow.
    if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull + 1;
  }
  uint32_t v = value > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
  *out = negative ? 0u - v : v;
  return static_cast<size_t>(p - s);
}

// A decimal floating-point number: sign, digits with an optional fraction,
// optional exponent. No hexadecimal, no inf or nan. Out-of-range values
// become the largest finite value or zero. Returns the characters read.
template <typename T>
size_t TxtReadFloat(const char* s, T* out) {
  const char* p = s;
  bool negative = false;
  // The sign is handled here because std::from_chars does not accept a leading '+'.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  const char* mantissa = p;
  int64_t magnitude = 0;  // rough decimal exponent of the leading digit
  bool nonzero = false;
  int32_t intDigits = 0;
  for (; TxtIsDigit(*p); ++p, ++intDigits) {
    if (*p != '0' && !nonzero) {
      nonzero = true;
      magnitude = 0;
    }
    if (nonzero) ++magnitude;
  }
  int32_t fracDigits = 0;
  if (*p == '.') {
    const char* q = p + 1;
    for (; TxtIsDigit(*q); ++q, ++fracDigits) {
      if (!nonzero) {
        if (*q != '0') nonzero = true;
        else --magnitude;
      }
    }
    // "5." and ".5" are both numbers; a lone "." is not and falls to the check below.
    if (intDigits + fracDigits > 0) p = q;
  }
  if (intDigits + fracDigits == 0) return 0;
  if (*p == 'e' || *p == 'E') {
    const char* q = p + 1;
    bool expNegative = false;
    if (*q == '+' || *q == '-') expNegative = *q++ == '-';
    // Without a digit the 'e' is not part of the number: "2em" reads 2 and leaves "em" for the
    // next conversion.
    if (TxtIsDigit(*q)) {
      int64_t exponent = 0;
      for (; TxtIsDigit(*q); ++q) {
        // Further digits are ignored once the exponent reaches 100000, so it stays below a million
        // and cannot overflow.
        if (exponent < 100000) exponent = exponent * 10 + (*q - '0');
      }
      magnitude += expNegative ? -exponent : exponent;
      p = q;
    }
  }
  T value = 0;
  auto [end, ec] = std::from_chars(mantissa, p, value, std::chars_format::general);
  if (ec == std::errc::result_out_of_range) {
    // from_chars reports overflow and underflow with the same error, so the rough magnitude tells
    // them apart. "1e400" gives 1 + 400 and becomes the largest value; "1e-400" gives 1 - 400 and
    // becomes zero.
    value = magnitude > 0 ? std::numeric_limits<T>::max() : T(0);
  } else if (ec != std::errc() || end != p) {
    return 0;
  }
  *out = negative ? -value : value;
  return static_cast<size_t>(p - s);
}

const char* TxtSkipSpace(const char* p) {
  while (TxtIsSpace(*p)) ++p;
  return p;
}

// A small scanf whose formats consist of white space, commas and conversions. It returns the
// number of fields stored and stops at the first mismatch, leaving later targets untouched. "10,
// 20" with "%d,%d" gives 2, since %d skips the space; "10 ,20" gives 1, since the comma meets a
// space.
int TxtVScanV(const char* value, const char* format, va_list args) {
  if (!value || !format || !*value || !*format) return 0;
  const char* v = value;
  int fields = 0;
  for (const char* f = format; *f; ++f) {
    // White space in the format matches a run of any length in the value, including none.
    if (TxtIsSpace(*f)) {
      v = TxtSkipSpace(v);
      continue;
    }
    if (*f == ',') {
      if (*v != ',') return fields;
      ++v;
      continue;
    }
    if (*f != '%') UtilAbort("vsscanf died Part II");
    ++f;
    bool isLong = false;
    // Only %lg changes the target type, to double; %ld and %lu still store 32 bits. "%lf" is not
    // in the set and ends in UtilAbort.
    if (*f == 'l' && (f[1] == 'd' || f[1] == 'u' || f[1] == 'g')) {
      isLong = true;
      ++f;
    }
    size_t used = 0;
    switch (*f) {
      case 'd':
      case 'i': {
        int64_t n = 0;
        v = TxtSkipSpace(v);
        used = TxtReadInt(v, &n);
        if (used) *va_arg(args, int32_t*) = UtilClampInt(n);
        break;
      }
      case 'o':
      case 'u':
      case 'x': {
        uint32_t n = 0;
        v = TxtSkipSpace(v);
        used = TxtReadUnsigned(v, *f == 'o' ? 8 : *f == 'x' ? 16 : 10, &n);
        // Each va_arg type must match the pointer the caller passed: uint32_t for %u, int32_t for
        // %o and %x.
        if (used && *f == 'u') *va_arg(args, uint32_t*) = n;
        else if (used) *va_arg(args, int32_t*) = static_cast<int32_t>(n);
        break;
      }
      case 'e':
      case 'f':
      case 'g': {
        v = TxtSkipSpace(v);
        if (isLong) {
          double n = 0;
          used = TxtReadFloat(v, &n);
          if (used) *va_arg(args, double*) = n;
        } else {
          float n = 0;
          used = TxtReadFloat(v, &n);
          if (used) *va_arg(args, float*) = n;
        }
        break;
      }
      case 'c':
        // Unlike the other conversions, %c does not skip white space and stores no NUL.
        if (*v) {
          *va_arg(args, char*) = *v;
          used = 1;
        }
        break;
      case 's': {
        v = TxtSkipSpace(v);
        while (v[used] && !TxtIsSpace(v[used]) && used < kTxtWordMax) ++used;
        // A word longer than 255 characters is split: the next conversion carries on with the rest
        // of it.
        if (used) {
          char* out = va_arg(args, char*);
          std::memcpy(out, v, used);
          out[used] = '\0';
        }
        break;
      }
      default: UtilAbort("vsscanf died");
    }
    // Nothing was read, so the target was not fetched from args and the field does not count.
    if (!used) return fields;
    v += used;
    ++fields;
  }
  return fields;
}

// ---- Edit-mode helpers ----

void TxtFormatV(char* text, size_t size, const char* format, va_list args) {
  // A null format gives an empty text.
  text[0] = '\0';
  if (format) std::vsnprintf(text, size, format, args);
}

// Rebuilds a raw line as head + text, keeping a comment that followed the
// old text: at its column when the new text leaves room, touching the text
// when it touched before or when the text reaches past its column.
char* TxtRawRebuild(const char* raw, size_t headLength, const char* text) {
  std::string line(raw, headLength);
  line += text;
  if (const char* semi = std::strchr(raw + headLength, ';')) {
    size_t commentColumn = static_cast<size_t>(semi - raw);
    bool touched = commentColumn > headLength && !TxtIsBlank(raw[commentColumn - 1]);
    // With "Speed = 10   ; fast" the head is 8 characters and the comment stands at column 13. The
    // text "5" makes 9 characters, so 4 spaces put the comment back; "1234567" reaches 15, and the
    // comment follows directly.
    if (!touched && line.size() < commentColumn) line.append(commentColumn - line.size(), ' ');
    line += semi;
  }
  return TxtDupN(line.data(), line.size());
}

// Takes ownership of line, which must come from malloc.
void TxtRawReplace(TxtRawLines* raw, int32_t index, char* line) {
  std::free(raw->rawLines[index]);
  raw->rawLines[index] = line;
}

// Finds the key in the parsed lines but rewrites only the raw line. Returns 1 when done, 0 when
// the key or its raw line is gone or memory runs out, and -1 outside edit mode or when the raw
// line has no '=' before its comment.
int TxtSetValueV(TxtFile* txt, const char* key, int32_t n, const char* format, va_list args) {
  if (!txt || !txt->raw) return -1;
  int32_t line = TxtKeyScan(txt, txt->groupStart, key, n);
  if (line < 0) return 0;
  int32_t rawIndex = txt->raw->map[line];
  if (rawIndex < 0) return 0;
  const char* raw = txt->raw->rawLines[rawIndex];
  // The '=' must stand before any comment.
  size_t codeLength = std::strcspn(raw, ";");
  const char* eq = static_cast<const char*>(std::memchr(raw, '=', codeLength));
  if (!eq) return -1;
  size_t valueColumn = static_cast<size_t>(eq - raw) + 1;
  while (TxtIsBlank(raw[valueColumn])) ++valueColumn;
  char text[kTxtFormatMax];
  TxtFormatV(text, sizeof text, format, args);
  char* rebuilt = TxtRawRebuild(raw, valueColumn, text);
  if (!rebuilt) return 0;
  TxtRawReplace(txt->raw, rawIndex, rebuilt);
  return 1;
}

}  // namespace

// ---- Opening, parsing, releasing ----

TxtFile* TxtParseOpen(const char* path) {
  if (!path) return nullptr;
  // Binary mode keeps the CRs on platforms that translate line ends; the CR LF detection depends
  // on seeing them.
  FILE* stream = PathOpen(path, "rb");
  if (!stream) return nullptr;
  TxtFile* txt = TxtParseReadFile(stream, kTxtReadOnly);
  std::fclose(stream);
  return txt;
}

TxtFile* TxtParseOpenEdit(const char* path) {
  if (!path) return nullptr;
  FILE* stream = PathOpen(path, "rb");
  if (!stream) return nullptr;
  TxtFile* txt = TxtParseReadFile(stream, kTxtEdit);
  std::fclose(stream);
  return txt;
}

TxtFile* TxtParseReadFile(FILE* stream, int32_t mode) {
  if (!stream) return nullptr;
  // Starting size when the stream's length is unknown; the loop below doubles it as needed.
  size_t capacity = 4096;
  const int64_t size = SysStreamFileSize(stream);
  if (size >= 0) {
    off_t here = ftello(stream);
    if (here >= 0 && size >= here) {
      uint64_t rest = static_cast<uint64_t>(size - here);
      if (rest > kTxtSourceMax) return nullptr;
      // The extra byte makes the first read come up short at the end of the file. With 100 bytes
      // left the capacity is 101, fread returns 100 and the loop ends without growing.
      capacity = static_cast<size_t>(rest) + 1;
    }
  }
  auto* data = static_cast<char*>(std::malloc(capacity));
  if (!data) {
    UtilOutOfMemorySet();
    return nullptr;
  }
  size_t length = 0;
  for (;;) {
    length += std::fread(data + length, 1, capacity - length, stream);
    if (length < capacity) break;
    if (capacity > kTxtSourceMax) {
      std::free(data);
      return nullptr;
    }
    auto* grown = static_cast<char*>(std::realloc(data, capacity * 2));
    if (!grown) {
      std::free(data);
      UtilOutOfMemorySet();
      return nullptr;
    }
    data = grown;
    capacity *= 2;
  }
  // A short read means either the end or an error; after an error the partial text is not parsed.
  // On this path a lone CR does not end a line.
  TxtFile* txt = std::ferror(stream) ? nullptr : TxtParseBlock(data, length, false, mode);
  std::free(data);
  return txt;
}

TxtFile* TxtParseReadMem(VFile* file, int32_t mode) {
  if (!file || (file->kind != kVFileMem && file->kind != kVFileZip)) return nullptr;
  const char* data = reinterpret_cast<const char*>(file->current);
  // Reading starts at the current position. A memory file without a buffer counts as empty and
  // gives a TxtFile with no lines.
  size_t length = file->begin ? static_cast<size_t>(file->end - file->current) : 0;
  TxtFile* txt = TxtParseBlock(data, length, true, mode);
  if (txt) {
    // The file counts as consumed only after success; a failed parse leaves its position alone.
    file->current = file->end;
    file->atEof = 1;
  }
  return txt;
}

TxtFile* TxtParseReadVFile(VFile* file, int32_t mode) {
  if (!file) return nullptr;
  switch (file->kind) {
    case kVFileDisk: return TxtParseReadFile(file->file, mode);
    case kVFileMem: return TxtParseReadMem(file, mode);
    // Here a zip file without a buffer is an error, whereas TxtParseReadMem called directly would
    // treat it as empty.
    case kVFileZip: return file->begin ? TxtParseReadMem(file, mode) : nullptr;
    default: return nullptr;
  }
}

// The clone starts at the same group and cursor and then moves on its own. Raw lines are shared,
// so an edit through one clone appears in what another one saves.
TxtFile* TxtParseClone(const TxtFile* txt) {
  if (!txt) return nullptr;
  auto* clone = static_cast<TxtFile*>(std::malloc(sizeof(TxtFile)));
  if (!clone) {
    UtilOutOfMemorySet();
    return nullptr;
  }
  *clone = *txt;
  // The count is a plain integer: cloning and closing TxtFiles that share it needs outside locking
  // if done from several threads.
  ++*clone->refCount;
  return clone;
}

void TxtParseClose(TxtFile* txt) {
  if (!txt) return;
  // The shared parts go with the last user; the TxtFile itself is released on each close.
  if (--*txt->refCount == 0) TxtSharedFree(txt);
  std::free(txt);
}

int TxtParseSave(TxtFile* txt, const char* path) {
  if (!txt || !txt->raw || !path) return 0;
  FileAtomic* save = FileAtomicBegin(path);
  if (!save) return 0;
  const char* lineEnd = txt->raw->crlf ? "\r\n" : "\n";
  size_t lineEndLength = std::strlen(lineEnd);
  for (int32_t i = 0; i < txt->raw->rawCount; ++i) {
    const char* line = txt->raw->rawLines[i];
    // The last line gets a line end as well, even if the source had none there. A failed write
    // abandons the whole save.
    if (!FileAtomicWrite(save, line, std::strlen(line)) || !FileAtomicWrite(save, lineEnd, lineEndLength)) {
      FileAtomicAbort(save);
      return 0;
    }
  }
  return FileAtomicCommit(save);
}

// ---- Groups ----

int32_t TxtParseGroupFind(TxtFile* txt, const char* name) {
  if (!txt || !name) return -1;
  size_t n = std::strlen(name);
  if (n > kTxtGroupNameMax) return -1;
  for (int32_t g = 0; g < txt->groupCount; ++g) {
    const char* header = TxtParseGroupHeader(txt, g);
    // Comparing the full length first makes this a whole-name match, not a prefix match. The first
    // of several equal names wins, and a failed search leaves the selection unchanged.
    if (std::strlen(header) == n + 2 && header[n + 1] == ']' &&
        StrEqualNoCaseN(header + 1, name, static_cast<int>(n))) {
      TxtGroupSelect(txt, g);
      return txt->groupStartOffset;
    }
  }
  return -1;
}

int32_t TxtParseGroupSeek(TxtFile* txt, int32_t index) {
  if (!txt || index < 0 || index >= txt->groupCount) return -1;
  TxtGroupSelect(txt, index);
  return txt->groupStartOffset;
}

void TxtParseGroupRewind(TxtFile* txt) {
  if (!txt) return;
  txt->cursor = txt->groupStart;
  TxtAtEndRecompute(txt);
}

const char* TxtParseGroupFirst(TxtFile* txt) {
  if (!txt) return nullptr;
  txt->groupIndex = -1;
  return TxtParseGroupNext(txt);
}

const char* TxtParseGroupNext(TxtFile* txt) {
  if (!txt) return nullptr;
  if (txt->groupIndex + 1 >= txt->groupCount) {
    // Parked at groupCount, so further calls keep returning null. groupStart and cursor stay where
    // they were.
    txt->groupIndex = txt->groupCount;
    return nullptr;
  }
  TxtGroupSelect(txt, txt->groupIndex + 1);
  return TxtParseGroupHeader(txt, txt->groupIndex);
}

int32_t TxtParseGroupCount(TxtFile* txt, const char* prefix) {
  if (!txt) return 0;
  size_t n = prefix ? std::strlen(prefix) : 0;
  int32_t count = 0;
  for (int32_t g = 0; g < txt->groupCount; ++g) {
    const char* header = TxtParseGroupHeader(txt, g);
    if (std::strlen(header + 1) >= n && StrEqualNoCaseN(header + 1, prefix, static_cast<int>(n))) ++count;
  }
  // Counting moves groupStart and cursor to the last group but keeps groupIndex. A
  // TxtParseGroupNext walk therefore continues where it was, while key calls read the last group
  // until another one is selected.
  if (txt->groupCount > 0) {
    int32_t keep = txt->groupIndex;
    TxtGroupSelect(txt, txt->groupCount - 1);
    txt->groupIndex = keep;
  }
  return count;
}

// ---- Keys ----

const char* TxtParseGetValue(TxtFile* txt, const char* key) {
  if (!txt) return nullptr;
  // The search starts at the top of the group wherever the cursor is. A match leaves the cursor on
  // the line after it, where TxtParseGetNextValue begins its scan.
  int32_t line = TxtKeyScan(txt, txt->groupStart, key, 0);
  if (line < 0) return nullptr;
  txt->cursor = line + 1;
  if (TxtLineEndsGroup(txt, txt->cursor)) txt->atEnd = 1;
  return TxtValueOf(txt->lines[line]);
}

const char* TxtParseGetNextValue(TxtFile* txt, const char* key) {
  if (!txt || txt->atEnd) return nullptr;
  int32_t line = TxtKeyScan(txt, txt->cursor, key, 0);
  // Without a match the cursor stays, so another key can still be looked for from the same place.
  if (line < 0) return nullptr;
  txt->cursor = line + 1;
  if (TxtLineEndsGroup(txt, txt->cursor)) txt->atEnd = 1;
  return TxtValueOf(txt->lines[line]);
}

int TxtParseGetInt(TxtFile* txt, const char* key, int32_t* out) {
  const char* value = TxtParseGetValue(txt, key);
  if (!value) return 0;
  int64_t n = 0;
  // An existing key counts as success even if its value is no number: "abc" stores 0 and "12abc"
  // stores 12. A missing key leaves *out alone, so the caller can preset a default.
  TxtReadInt(TxtSkipSpace(value), &n);
  if (out) *out = UtilClampInt(n);
  return 1;
}

int TxtParseGetFloat(TxtFile* txt, const char* key, float* out) {
  const char* value = TxtParseGetValue(txt, key);
  if (!value) return 0;
  float n = 0;
  TxtReadFloat(TxtSkipSpace(value), &n);
  if (out) *out = n;
  return 1;
}

// 0 means either a missing key or a value whose first field could not be read.
int TxtParseGetFmt(TxtFile* txt, const char* key, const char* format, ...) {
  const char* value = TxtParseGetValue(txt, key);
  if (!value) return 0;
  va_list args;
  va_start(args, format);
  int fields = TxtVScanV(value, format, args);
  va_end(args);
  return fields;
}

char* TxtParseGetValueDup(TxtFile* txt, const char* key) {
  const char* value = TxtParseGetValue(txt, key);
  if (!value) return nullptr;
  size_t n = std::strlen(value);
  // The extra byte is never written here: the copy relies on zero-filled memory for its NUL. The
  // caller owns it.
  auto* copy = static_cast<char*>(UtilCalloc(n + 1, 1));
  if (copy) std::memcpy(copy, value, n);
  return copy;
}

int32_t TxtParseKeyFind(TxtFile* txt, const char* key) { return TxtParseKeyFindN(txt, key, 0); }

// Returns an index into the parsed lines, fit for TxtParseRawIndex, and does not move the cursor.
// n counts from 0.
int32_t TxtParseKeyFindN(TxtFile* txt, const char* key, int32_t n) {
  if (!txt) return -1;
  return TxtKeyScan(txt, txt->groupStart, key, n);
}

int32_t TxtParseCursorToKey(TxtFile* txt, const char* key) {
  if (!txt) return -1;
  if (!key) return TxtParseCursorToEnd(txt);
  int32_t line = TxtKeyScan(txt, txt->groupStart, key, 0);
  // The cursor lands on the key's line itself, not behind it as after TxtParseGetValue, so
  // TxtParseLineInsert puts its text before the key.
  if (line >= 0) txt->cursor = line;
  return line;
}

int32_t TxtParseCursorToEnd(TxtFile* txt) {
  if (!txt) return -1;
  txt->cursor = TxtGroupEnd(txt);
  txt->atEnd = 1;
  return txt->cursor;
}

// ---- Lines ----

const char* TxtParseLineFirst(TxtFile* txt) {
  if (!txt) return nullptr;
  TxtParseLineRewind(txt);
  return TxtParseLineNext(txt);
}

const char* TxtParseLineNext(TxtFile* txt) {
  if (!txt || txt->atEnd) return nullptr;
  if (txt->cursor < 0 || txt->cursor >= txt->lineCount) {
    txt->atEnd = 1;
    return nullptr;
  }
  // The cursor names the next line to hand out, which is why the current line is at cursor - 1.
  const char* line = txt->lines[txt->cursor++];
  // atEnd is already set when the last line of the group is handed out, so loops must test the
  // returned pointer and not atEnd.
  TxtAtEndRecompute(txt);
  return line;
}

void TxtParseLineRewind(TxtFile* txt) { TxtParseGroupRewind(txt); }

const char* TxtParseLineCurrent(TxtFile* txt) {
  // Right after a group is selected, the line before the cursor is that group's header.
  if (!txt || txt->cursor <= 0 || txt->cursor > txt->lineCount) return nullptr;
  return txt->lines[txt->cursor - 1];
}

const char* TxtParseLinePrev(TxtFile* txt) {
  if (!txt) return nullptr;
  txt->atEnd = 0;
  // After reading A and B the cursor is at groupStart + 2; this call steps back to + 1 and returns
  // A, and the next forward read gives B again. On the first line there is nothing before it, so
  // null is returned.
  if (txt->cursor <= txt->groupStart + 1 || txt->cursor > txt->lineCount) return nullptr;
  --txt->cursor;
  return txt->lines[txt->cursor - 1];
}

int TxtParseLineCopyNext(TxtFile* txt, char* buffer) {
  const char* line = TxtParseLineNext(txt);
  if (!line || !buffer) return 0;
  // A stored line has at most 255 characters, so with its NUL it fits the 256 bytes whole.
  StrCopy(buffer, kTxtWordMax + 1, line);
  return 1;
}

int32_t TxtParseGroupText(TxtFile* txt, char* buffer, int32_t size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  if (!txt) return 0;
  size_t room = static_cast<size_t>(size) - 1;
  size_t length = 0;
  int32_t end = TxtGroupEnd(txt);
  // Joins the lines with '\n' and puts none after the last, without moving the cursor. With "ab",
  // "cd" and size 5 the room is 4, which gives "ab\nc".
  for (int32_t i = txt->groupStart < 0 ? 0 : txt->groupStart; i < end && length < room; ++i) {
    if (length > 0) buffer[length++] = '\n';
    const char* line = txt->lines[i];
    size_t n = std::strlen(line);
    if (n > room - length) n = room - length;
    std::memcpy(buffer + length, line, n);
    length += n;
  }
  buffer[length] = '\0';
  return static_cast<int32_t>(length);
}

int32_t TxtParseCopyUntil(char* buffer, const char* text, int32_t n, char delimiter) {
  if (!buffer) return 0;
  int32_t count = 0;
  if (text) {
    // The buffer needs n + 1 bytes. With n of 0 or less only the NUL is written.
    while (count < n && text[count] && text[count] != delimiter) {
      buffer[count] = text[count];
      ++count;
    }
  }
  buffer[count] = '\0';
  return count;
}

// ---- Edit mode ----

int TxtParseSetValue(TxtFile* txt, const char* key, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = TxtSetValueV(txt, key, 0, format, args);
  va_end(args);
  return result;
}

int TxtParseSetValueN(TxtFile* txt, const char* key, int32_t n, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int result = TxtSetValueV(txt, key, n, format, args);
  va_end(args);
  return result;
}

int TxtParseGroupRename(TxtFile* txt, const char* format, ...) {
  if (!txt || !txt->raw) return -1;
  // Before a group is selected groupStart is 0, which makes this -1 and the call returns 0. The
  // parsed header keeps its old name, so TxtParseGroupFind still answers to that one.
  int32_t header = txt->groupStart - 1;
  if (header < 0 || header >= txt->lineCount || txt->lines[header][0] != '[') return 0;
  int32_t rawIndex = txt->raw->map[header];
  if (rawIndex < 0) return 0;
  const char* raw = txt->raw->rawLines[rawIndex];
  size_t indent = 0;
  while (TxtIsBlank(raw[indent])) ++indent;
  char text[kTxtFormatMax];
  va_list args;
  va_start(args, format);
  TxtFormatV(text, sizeof text, format, args);
  va_end(args);
  std::string headerText = std::string("[") + text + "]";
  char* rebuilt = TxtRawRebuild(raw, indent, headerText.c_str());
  if (!rebuilt) return 0;
  TxtRawReplace(txt->raw, rawIndex, rebuilt);
  return 1;
}

int32_t TxtParseRawIndex(const TxtFile* txt, int32_t line) {
  if (!txt || !txt->raw || line < 0 || line >= txt->lineCount) return -1;
  return txt->raw->map[line];
}

int TxtParseLineInsert(TxtFile* txt, const char* text) {
  if (!txt || !txt->raw) return -1;
  // With the cursor behind the last parsed line there is no line to insert before, and the call
  // returns 0.
  if (txt->cursor < 0 || txt->cursor >= txt->lineCount) return 0;
  TxtRawLines* raw = txt->raw;
  // A line whose raw line was deleted inserts before the next surviving one.
  int32_t at = raw->rawCount;
  for (int32_t i = txt->cursor; i < txt->lineCount; ++i) {
    if (raw->map[i] >= 0) {
      at = raw->map[i];
      break;
    }
  }
  if (!TxtGrow(raw->rawLines, &raw->rawCapacity, raw->rawCount + 1)) return 0;
  char* copy = TxtDupN(text ? text : "", text ? std::strlen(text) : 0);
  if (!copy) return 0;
  std::memmove(raw->rawLines + at + 1, raw->rawLines + at, static_cast<size_t>(raw->rawCount - at) * sizeof(char*));
  raw->rawLines[at] = copy;
  ++raw->rawCount;
  // Parsed lines from here on keep pointing at their own raw line. As the cursor's line shifts
  // too, repeated inserts keep their order: X at raw 5 moves the line to 6, then Y goes to 6,
  // between X and the line.
  for (int32_t i = 0; i < txt->lineCount; ++i) {
    if (raw->map[i] >= at) ++raw->map[i];
  }
  return 1;
}

int TxtParseLineDelete(TxtFile* txt) {
  if (!txt || !txt->raw) return -1;
  if (txt->atEnd || txt->cursor < 0 || txt->cursor >= txt->lineCount) return 0;
  TxtRawLines* raw = txt->raw;
  int32_t at = raw->map[txt->cursor];
  // -1 means the raw line went with an earlier piece of the same physical line; the call still
  // steps on and returns 1.
  if (at >= 0) {
    std::free(raw->rawLines[at]);
    std::memmove(raw->rawLines + at, raw->rawLines + at + 1, static_cast<size_t>(raw->rawCount - at - 1) * sizeof(char*));
    --raw->rawCount;
    // Other pieces of the same physical line lose their raw line too.
    for (int32_t i = 0; i < txt->lineCount; ++i) {
      if (raw->map[i] == at) raw->map[i] = -1;
      else if (raw->map[i] > at) --raw->map[i];
    }
  }
  // The parsed line stays in the table and lookups still find it, so only moving the cursor makes
  // the next call take the following line.
  ++txt->cursor;
  TxtAtEndRecompute(txt);
  return 1;
}

int TxtParseGroupClear(TxtFile* txt) {
  if (!txt || !txt->raw) return -1;
  TxtParseGroupRewind(txt);
  // Ends because each deletion advances the cursor towards the end of the group. The header, blank
  // lines and pure comment lines have no parsed line in this range and stay in the raw text.
  while (TxtParseLineDelete(txt) == 1) {
  }
  return 1;
}

int TxtParseVScan(const char* value, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int fields = TxtVScanV(value, format, args);
  va_end(args);
  return fields;
}

// Returns the header with its brackets. g is not checked and must lie between 0 and groupCount -
// 1.
const char* TxtParseGroupHeader(const TxtFile* txt, int32_t g) { return txt->lines[txt->groups[g]]; }
