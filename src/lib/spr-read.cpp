#include "lib/spr-read.h"

#include <allegro.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "lib/pal-lib.h"
#include "lib/spr-lib.h"
#include "lib/util.h"
#include "lib/vfile.h"
#include "platform/path-resolve.h"

namespace {

std::atomic<int32_t> gBuffered{0};
std::atomic<int32_t> gDepthHint{0};

constexpr uint8_t kSprMagic[12] = {'Q', 'u', 'i', 'n', 't', 'r', 'a', 'x', 'S', 'p', 'r', 0};
constexpr uint32_t kSprVersion = 0x01000100;
constexpr int kSprHeaderSize = 512;
constexpr int kSubfileHeaderSize = 32;
constexpr int kPcxHeaderSize = 128;
constexpr int kPcxPaletteMarker = 0x0C;

int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
uint32_t GetU32(const uint8_t* p) { return static_cast<uint32_t>(GetI32(p)); }
uint32_t GetU16(const uint8_t* p) { return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8; }
int32_t GetI16(const uint8_t* p) { return static_cast<int16_t>(GetU16(p)); }

// Reads a stream ahead in chunks that grow from small (pictures are often a
// few hundred bytes) so that per-byte decoding costs no call into VFile and
// little is read twice. A stream held in memory is read in place instead,
// as one window up to the stream's end. Past the end every byte reads as
// -1. The decoder's inner loop keeps the window [cur, end) in registers and
// calls Fill only when it runs dry. The stream's own position is left
// wherever the reads stopped.
class ByteReader {
 public:
  // The stream must stand at position. firstChunk: the size of the first
  // read (later reads double it up to the buffer's size).
  ByteReader(VFile* file, int64_t position, int64_t end, size_t firstChunk = 1024)
      : file_(file), bufferStart_(position), streamEnd_(end), chunk_(ClampChunk(firstChunk)) {
    if ((file->kind == kVFileMem || file->kind == kVFileZip) && file->begin && position >= 0) {
      const int64_t length = file->end - file->begin;
      const int64_t stop = end < length ? end : length;
      if (position <= stop) InPlace(file->begin, position, stop);
    }
  }
  // Bytes already in memory, from position to end (positions count from
  // block[0]).
  ByteReader(const uint8_t* block, int64_t position, int64_t end)
      : file_(nullptr), bufferStart_(position), streamEnd_(end), chunk_(0) {
    InPlace(block, position, end);
  }

  int Get() {
    if (cur == end && !Fill()) return -1;
    return *cur++;
  }
  // Absolute position of the next byte.
  int64_t Position() const { return bufferStart_ + (cur - base_); }
  // Moves the window to the next chunk; false (and an empty window) at the end.
  bool Fill() {
    if (inPlace_) return false;
    bufferStart_ += end - buffer_;
    cur = end = buffer_;
    const int64_t left = streamEnd_ - bufferStart_;
    if (left <= 0) return false;
    const size_t want = static_cast<size_t>(left < static_cast<int64_t>(chunk_) ? left : chunk_);
    if (chunk_ < sizeof buffer_) chunk_ *= 2;
    const int64_t got = VFileRead(buffer_, 1, want, file_);
    if (got <= 0) {
      streamEnd_ = bufferStart_;
      return false;
    }
    end = buffer_ + got;
    return true;
  }

  const uint8_t* cur = buffer_;
  const uint8_t* end = buffer_;

 private:
  static size_t ClampChunk(size_t n) { return n < 1024 ? 1024 : (n > sizeof buffer_ ? sizeof buffer_ : n); }

  void InPlace(const uint8_t* block, int64_t position, int64_t stop) {
    base_ = cur = block + position;
    end = block + stop;
    inPlace_ = true;
  }

  VFile* file_;
  const uint8_t* base_ = buffer_;  // the byte at bufferStart_
  bool inPlace_ = false;
  int64_t bufferStart_;
  int64_t streamEnd_;
  size_t chunk_;
  uint8_t buffer_[16384];
};

int64_t StreamEnd(VFile* file, int64_t position) {
  const int64_t left = VFileRemaining(file);
  return left < 0 ? position : position + left;
}

// Fewest coded bytes a line of n bytes can take: runs give at most 63.
int64_t MinCodedLine(int64_t n) { return 2 * (n / 63) + (n % 63 < 2 ? n % 63 : 2); }

struct PcxLayout {
  int32_t width;
  int32_t height;
  int32_t planes;
  int32_t bytesPerLine;
  int32_t bytesPerPixel;
  int32_t componentOffset[3];
};

int64_t PcxDataSize(const PcxLayout& pcx) { return static_cast<int64_t>(pcx.bytesPerPixel) * pcx.width * pcx.height; }

// Lines shorter than the width leave the rest of each row untouched, so
// only such pictures need their buffer cleared first.
bool PcxNeedsClearing(const PcxLayout& pcx) { return pcx.bytesPerLine < pcx.width; }

// Reads the 128-byte header into the layout; false for a picture that is
// refused: not 8 bits per plane, neither 1 nor 3 planes, a side outside
// 1..kPcxMaxSide, or more pixel bytes than an int32 holds.
bool PcxLayoutRead(const uint8_t* header, PcxLayout* out) {
  PcxLayout pcx = {};
  pcx.planes = header[65];
  if (header[3] != 8 || (pcx.planes != 1 && pcx.planes != 3)) return false;
  pcx.width = static_cast<int32_t>(GetU16(header + 8)) - static_cast<int32_t>(GetU16(header + 4)) + 1;
  pcx.height = static_cast<int32_t>(GetU16(header + 10)) - static_cast<int32_t>(GetU16(header + 6)) + 1;
  if (pcx.width <= 0 || pcx.height <= 0 || pcx.width > kPcxMaxSide || pcx.height > kPcxMaxSide) return false;
  pcx.bytesPerLine = static_cast<int32_t>(GetU16(header + 66));
  pcx.bytesPerPixel = pcx.planes;
  pcx.componentOffset[0] = _rgb_r_shift_24 / 8;
  pcx.componentOffset[1] = _rgb_g_shift_24 / 8;
  pcx.componentOffset[2] = _rgb_b_shift_24 / 8;
  if (PcxDataSize(pcx) > std::numeric_limits<int32_t>::max()) return false;
  *out = pcx;
  return true;
}

// A picture larger than the coded bytes left could ever code is refused:
// missing data would decode as index 255, so a few bytes could otherwise
// demand hundreds of megabytes.
bool PcxCodable(const PcxLayout& pcx, int64_t codedBytesLeft) {
  return MinCodedLine(static_cast<int64_t>(pcx.planes) * pcx.bytesPerLine) * pcx.height <= codedBytesLeft;
}

// How far past a run's first byte the 8-bit decoder may store, and how much
// longer than the row a line may be for it to do so: a line then writes its
// row whole from the left, and a store past the run lands on bytes that
// later codes of the row, later rows, or the slack after the picture take.
constexpr int64_t kRunStore = 64;
constexpr int64_t kLineSpill = 64;
// Bytes after every decoded picture that the decoder may overwrite.
constexpr size_t kPixelSlack = static_cast<size_t>(kRunStore + kLineSpill);

bool PcxRowsSpill(const PcxLayout& pcx) {
  return pcx.planes == 1 && pcx.bytesPerLine >= pcx.width && pcx.bytesPerLine - pcx.width <= kLineSpill;
}

// One run-length code: a byte of 0xC0 and above is a run of (code & 63)
// copies of the next byte, any other byte one byte of itself.
struct PcxCode {
  int64_t count;
  uint32_t value;
};

// Both bytes of a run are at hand: decode without branching on the code's
// kind, which pixel art makes unpredictable. Arithmetic rather than
// conditionals, which the compiler would turn back into a branch: run is 1
// for codes 0xC0 and above.
inline PcxCode PcxCodeTake(const uint8_t*& p) {
  const uint32_t code = p[0];
  const uint32_t run = (code + 0x40) >> 8;
  const PcxCode out = {1 + ((static_cast<int64_t>(code & 0x3F) - 1) & -static_cast<int64_t>(run)), p[run]};
  p += 1 + run;
  return out;
}

// Stores 32 copies of value (64 for a run longer than 32).
inline void PcxRunStore(uint8_t* at, int64_t count, uint32_t value) {
#if defined(__SSE2__)
  const __m128i splat = _mm_set1_epi8(static_cast<char>(value));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at), splat);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 16), splat);
  if (count > 32) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 32), splat);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at + 48), splat);
  }
#else
  const uint64_t splat = value * 0x0101010101010101ull;
  for (int64_t j = 0; j < (count > 32 ? 64 : 32); j += 8) std::memcpy(at + j, &splat, 8);
#endif
}

// The decoder's view of the coded bytes: the reader's window kept in
// registers and refilled only when it runs dry. Past the end of the stream
// every byte reads as 255.
class CodeCursor {
 public:
  explicit CodeCursor(ByteReader& in) : in_(in), p_(in.cur), e_(in.end) {}
  ~CodeCursor() { in_.cur = p_; }
  CodeCursor(const CodeCursor&) = delete;
  CodeCursor& operator=(const CodeCursor&) = delete;

  PcxCode Take() {
    if (e_ - p_ >= 2) [[likely]]
      return PcxCodeTake(p_);
    const Taken t = TakeAtWindowEnd(in_, p_, e_);
    p_ = t.p;
    e_ = t.e;
    return t.code;
  }

 private:
  struct Taken {
    PcxCode code;
    const uint8_t* p;
    const uint8_t* e;
  };

  // Out of the decoding loops, and given the window by value, so that the
  // loops keep it in registers.
  [[gnu::noinline]] static Taken TakeAtWindowEnd(ByteReader& in, const uint8_t* p, const uint8_t* e) {
    auto next = [&]() -> uint32_t {
      if (p == e) {
        in.cur = p;
        const bool more = in.Fill();
        p = in.cur;
        e = in.end;
        if (!more) return 255;
      }
      return *p++;
    };
    PcxCode c = {1, next()};
    if (c.value >= 0xC0) c = {c.value & 0x3F, next()};
    return {c, p, e};
  }

  ByteReader& in_;
  const uint8_t* p_;
  const uint8_t* e_;
};

// 8-bit pictures whose lines spill (PcxRowsSpill), straight into rows of
// width bytes: each code stores a whole block whatever its count. The lines
// are walked as one stream, so that no line's end costs a branch: a run
// ends at its line's end at the latest, and the line bytes past the row
// (dropped) are counted off the store position.
void DecodeSpillingRows(ByteReader& in, const PcxLayout& pcx, uint8_t* pixels) {
  const int64_t lineBytes = pcx.bytesPerLine;
  const int64_t pastRow = lineBytes - pcx.width;
  const int64_t total = lineBytes * pcx.height;
  CodeCursor codes(in);
  int64_t k = 0, lineEnd = lineBytes, dropped = 0;
  while (k < total) {
    const PcxCode c = codes.Take();
    PcxRunStore(pixels + (k - dropped), c.count, c.value);
    const int64_t end = std::min(k + c.count, lineEnd);
    const int64_t lineDone = -static_cast<int64_t>(end == lineEnd);
    lineEnd += lineBytes & lineDone;
    dropped += pastRow & lineDone;
    k = end;
  }
}

// 8-bit lines of any other length: decoded byte k is pixel k while k is
// below the width. Decoding fills a row from the left without gaps up to
// `filled` (the width, or the line length when that is shorter), so a run
// may store whole 16-byte blocks: the bytes past the run are written again
// by the codes that follow.
struct PutIndexed {
  const PcxLayout& pcx;
  int64_t filled;
  void operator()(uint8_t* row, int64_t k, int64_t count, uint8_t value) const {
    // Whole blocks only when every byte they store lies inside the row.
    const int64_t blockBytes = (count + 15) & ~int64_t{15};
    if (count > 0 && k + blockBytes <= filled) {
      // The splat stays in a register; two 8-byte stores per block.
      const uint64_t splat = value * 0x0101010101010101ull;
      for (int64_t j = 0; j < blockBytes; j += 16) {
        std::memcpy(row + k + j, &splat, 8);
        std::memcpy(row + k + j + 8, &splat, 8);
      }
      return;
    }
    const int64_t stop = k + count < pcx.width ? k + count : pcx.width;
    if (k < stop) std::memset(row + k, value, static_cast<size_t>(stop - k));
  }
};

// 24-bit lines: the red, green and blue planes one after another; each
// component lands where the graphics library's 24-bit layout wants it.
struct PutPlanes {
  const PcxLayout& pcx;
  void operator()(uint8_t* row, int64_t k, int64_t count, uint8_t value) const {
    while (count > 0) {
      const int64_t plane = k / pcx.bytesPerLine;
      const int64_t within = k % pcx.bytesPerLine;
      const int64_t segment = count < pcx.bytesPerLine - within ? count : pcx.bytesPerLine - within;
      const int64_t stop = within + segment < pcx.width ? within + segment : pcx.width;
      uint8_t* out = row + pcx.componentOffset[plane];
      for (int64_t p = within; p < stop; ++p) out[p * 3] = value;
      k += segment;
      count -= segment;
    }
  }
};

// The run-length walk of every other picture: a run's part past the end of
// a line is dropped, and the next line starts with the next code.
template <typename Put>
void DecodeImage(ByteReader& in, const PcxLayout& pcx, uint8_t* pixels, const Put& put) {
  const int64_t lineBytes = static_cast<int64_t>(pcx.planes) * pcx.bytesPerLine;
  const int64_t pitch = static_cast<int64_t>(pcx.width) * pcx.bytesPerPixel;
  CodeCursor codes(in);
  for (int32_t y = 0; y < pcx.height; ++y) {
    uint8_t* row = pixels + y * pitch;
    int64_t k = 0;
    while (k < lineBytes) {
      PcxCode c = codes.Take();
      if (c.count > lineBytes - k) c.count = lineBytes - k;
      put(row, k, c.count, static_cast<uint8_t>(c.value));
      k += c.count;
    }
  }
}

// Colours after the image: a 0x0C marker then 256 RGB triples. The search
// ends at limit, so a picture without a marker never borrows the next one's.
void ReadTrailingPalette(ByteReader& in, PalRgb* colours, int64_t limit) {
  for (;;) {
    const int64_t room = limit >= 0 ? limit - in.Position() : std::numeric_limits<int64_t>::max();
    if (room <= 0) return;
    const int64_t n = std::min<int64_t>(in.end - in.cur, room);
    const auto* marker = static_cast<const uint8_t*>(std::memchr(in.cur, kPcxPaletteMarker, static_cast<size_t>(n)));
    if (marker) {
      in.cur = marker + 1;
      break;
    }
    in.cur += n;
    if (n == room || !in.Fill()) return;
  }
  if (in.end - in.cur >= 768) {
    for (int i = 0; i < 256; ++i, in.cur += 3) colours[i] = {in.cur[0], in.cur[1], in.cur[2], 255};
    return;
  }
  for (int i = 0; i < 256; ++i) {
    int rgb[3];
    for (int& v : rgb) {
      v = in.Get();
      if (v < 0) v = 255;
    }
    colours[i] = {static_cast<uint8_t>(rgb[0]), static_cast<uint8_t>(rgb[1]), static_cast<uint8_t>(rgb[2]), 255};
  }
}

}  // namespace

namespace {

// Decodes the coded image that follows the header into pixels, a buffer of
// the picture's size and kPixelSlack bytes more.
void PcxPixelsDecode(ByteReader& in, const PcxLayout& pcx, uint8_t* pixels) {
  if (PcxNeedsClearing(pcx)) std::memset(pixels, 0, static_cast<size_t>(PcxDataSize(pcx)));
  if (PcxRowsSpill(pcx)) {
    DecodeSpillingRows(in, pcx, pixels);
  } else if (pcx.planes == 1) {
    DecodeImage(in, pcx, pixels, PutIndexed{pcx, std::min(pcx.bytesPerLine, pcx.width)});
  } else {
    DecodeImage(in, pcx, pixels, PutPlanes{pcx});
  }
}

// The picture's colours after its image: the header's 16 and, after a
// 0x0C marker met before limit, all 256; black for the rest.
bool PcxPaletteTake(ByteReader& in, const uint8_t* header, int64_t limit, Palette* pal) {
  PalRgb colours[256] = {};
  for (int i = 0; i < 16; ++i) colours[i] = {header[16 + 3 * i], header[17 + 3 * i], header[18 + 3 * i], 255};
  ReadTrailingPalette(in, colours, limit);
  return PalInit(pal, 256, colours, 1) != 0;
}

// Where a picture lies: its first byte (the stream stands there), the end of
// the stream, the bound of the palette search (negative: none) and how much
// to read ahead at first.
struct PcxSource {
  int64_t start;
  int64_t end;
  int64_t limit;
  size_t firstChunk;
};

struct PcxPicture {
  uint8_t* pixels;
  int32_t width;
  int32_t height;
  int32_t bitsPerPixel;
  int32_t dataSize;
};

// A buffer for one picture of size bytes, with the decoder's slack.
uint8_t* PixelsAlloc(size_t size) {
  auto* block = static_cast<uint8_t*>(std::malloc(size + kPixelSlack));
  if (!block) UtilOutOfMemorySet();
  return block;
}

// Decodes the picture into a buffer of its own; leaves the stream anywhere
// at or after its start.
bool DecodePicture(VFile* file, const PcxSource& src, Palette* pal, PcxPicture* out) {
  ByteReader in(file, src.start, src.end, src.firstChunk);
  uint8_t header[kPcxHeaderSize];
  for (uint8_t& b : header) {
    const int c = in.Get();
    if (c < 0) return false;
    b = static_cast<uint8_t>(c);
  }
  PcxLayout pcx;
  if (!PcxLayoutRead(header, &pcx) || !PcxCodable(pcx, src.end - in.Position())) return false;
  const int64_t size = PcxDataSize(pcx);
  uint8_t* pixels = PixelsAlloc(static_cast<size_t>(size));
  if (!pixels) return false;
  PcxPixelsDecode(in, pcx, pixels);
  if (pcx.planes == 1 && pal && !PcxPaletteTake(in, header, src.limit, pal)) {
    UtilFree(pixels);
    return false;
  }
  *out = {pixels, pcx.width, pcx.height, pcx.planes * 8, static_cast<int32_t>(size)};
  return true;
}

}  // namespace

uint8_t* PcxDecodeBounded(VFile* file, int32_t* width, int32_t* height, int32_t* bitsPerPixel, int32_t* dataSize,
                          Palette* pal, int64_t limit) {
  if (!file) return nullptr;
  const int64_t start = VFileTell(file);
  if (start < 0) return nullptr;
  PcxPicture picture;
  const bool ok = DecodePicture(file, {start, StreamEnd(file, start), limit, 1024}, pal, &picture);
  if (VFileSeek(file, start, SEEK_SET) != 0) {
    if (ok) {
      UtilFree(picture.pixels);
      if (picture.bitsPerPixel == 8 && pal) PalRelease(pal);
    }
    return nullptr;
  }
  if (!ok) return nullptr;
  *width = picture.width;
  *height = picture.height;
  *bitsPerPixel = picture.bitsPerPixel;
  *dataSize = picture.dataSize;
  return picture.pixels;
}

uint8_t* PcxDecode(VFile* file, int32_t* width, int32_t* height, int32_t* bitsPerPixel, int32_t* dataSize,
                   Palette* pal) {
  return PcxDecodeBounded(file, width, height, bitsPerPixel, dataSize, pal, -1);
}

int32_t SprReadSetBuffered(int32_t flag) {
  gBuffered = flag;
  return flag;
}

void SprReadSetDepth(int32_t value) { gDepthHint = value; }

namespace {

struct ArchiveHeader {
  int64_t streamEnd;
  int32_t count;
  int32_t firstOffset;
  uint32_t version;
};

struct Subfile {
  int32_t next;
  int32_t length;
  int32_t axisX;
  int32_t axisY;
  int32_t group;
  int32_t image;
  int32_t link;
  int32_t samePalette;
};

// Checks the 512-byte header of an archive whose stream ends `bytes` bytes
// after the archive's first byte. The image count is bounded by what the
// stream could hold (32 bytes per subfile).
bool ArchiveHeaderCheck(const uint8_t* header, int64_t bytes, ArchiveHeader* out) {
  if (std::memcmp(header, kSprMagic, sizeof kSprMagic) != 0) return false;
  out->version = GetU32(header + 12);
  if (out->version != kSprVersion) return false;
  out->count = GetI32(header + 20);
  out->firstOffset = GetI32(header + 24);
  const int64_t room = (bytes - kSprHeaderSize) / kSubfileHeaderSize;
  return out->count >= 0 && out->count <= room;
}

// Reads and checks the header at the stream position.
bool ReadArchiveHeader(VFile* file, int64_t position, ArchiveHeader* out) {
  uint8_t header[kSprHeaderSize];
  out->streamEnd = StreamEnd(file, position);
  if (VFileRead(header, 1, sizeof header, file) != static_cast<int64_t>(sizeof header)) return false;
  return ArchiveHeaderCheck(header, out->streamEnd - position, out);
}

Subfile SubfileParse(const uint8_t* h) {
  Subfile out;
  out.next = GetI32(h);
  out.length = GetI32(h + 4);
  out.axisX = GetI16(h + 8);
  out.axisY = GetI16(h + 10);
  out.group = GetI16(h + 12);
  out.image = GetI16(h + 14);
  out.link = GetI16(h + 16);
  out.samePalette = h[18];
  return out;
}

// Where the palette search of a picture must stop: the next subfile's
// start when it lies ahead of the picture's subfile, else the stream's end.
int64_t PaletteLimitOf(int64_t subfileStart, int64_t nextStart) { return nextStart > subfileStart ? nextStart : -1; }

// Walks the chain of subfiles. Offsets count from the archive's first byte;
// a target outside the stream, a failed seek or a subfile met twice ends
// the walk with a failure.
class SubfileWalker {
 public:
  SubfileWalker(VFile* file, int64_t archiveStart, const ArchiveHeader& header)
      : file_(file), archiveStart_(archiveStart), end_(header.streamEnd), offset_(header.firstOffset) {}

  bool Next(Subfile* out) {
    const int64_t target = archiveStart_ + offset_;
    if (target < 0 || target > end_) return false;
    if (!visited_.insert(target).second) return false;
    // Pictures are read ahead by their length, so the stream often stands
    // at the next header already.
    if (VFileTell(file_) != target && VFileSeek(file_, target, SEEK_SET) != 0) return false;
    uint8_t h[kSubfileHeaderSize];
    if (VFileRead(h, 1, sizeof h, file_) != static_cast<int64_t>(sizeof h)) return false;
    *out = SubfileParse(h);
    subfileStart_ = target;
    offset_ = out->next;
    return true;
  }

  // The first byte after the current subfile header; the stream stands there.
  int64_t PictureStart() const { return subfileStart_ + kSubfileHeaderSize; }
  int64_t StreamEndPosition() const { return end_; }

  int64_t PaletteLimit() const { return PaletteLimitOf(subfileStart_, archiveStart_ + offset_); }

 private:
  VFile* file_;
  int64_t archiveStart_;
  int64_t end_;
  int64_t offset_;
  int64_t subfileStart_ = 0;
  std::unordered_set<int64_t> visited_;
};

// Palette state of one load: whether a palette was read and the number of
// the last one, counted over the images this load decodes.
struct PaletteRun {
  int32_t counter = 0;
  int32_t last = -1;
};

// A picture's own palette is read unless the depth hint says 16 bits, or a
// palette was read already and the image takes the previous one.
bool PaletteWanted(const PaletteRun& run, const Subfile& sub) {
  return gDepthHint != 16 && !(run.last >= 0 && sub.samePalette);
}

// Keys a palette just read as (0, counter); it is released when it cannot
// be added.
bool PaletteAdd(SprArchive* archive, const PaletteRun& run, Palette* pal) {
  if (SprArchiveAddPal(archive, pal, 0, run.counter)) return true;
  PalRelease(pal);
  return false;
}

// Binds an image to the palette it just brought, or, with the same-palette
// flag, to the last one read.
void PaletteBind(SprArchive* archive, PaletteRun* run, const Subfile& sub, bool palRead, Sprite* spr) {
  if (palRead) {
    SpriteBindPal(spr, archive, 0, run->counter);
    run->last = run->counter++;
  } else if (sub.samePalette) {
    SpriteBindPal(spr, archive, 0, run->last);
  }
}

// Decodes the picture after the current subfile header into a sprite record
// that owns its pixels, adding and binding a palette by the rules of the
// same-palette flag.
bool LoadPicture(VFile* file, SprArchive* archive, const Subfile& sub, const SubfileWalker& walker, PaletteRun* run,
                 Sprite* out) {
  const bool wantPalette = PaletteWanted(*run, sub);
  Palette pal;
  // The picture's length is only a hint for how much to read at first.
  const PcxSource src = {walker.PictureStart(), walker.StreamEndPosition(), walker.PaletteLimit(),
                         static_cast<size_t>(sub.length)};
  PcxPicture picture;
  if (!DecodePicture(file, src, wantPalette ? &pal : nullptr, &picture)) return false;
  uint8_t* pixels = picture.pixels;
  const int32_t width = picture.width, height = picture.height, bits = picture.bitsPerPixel;
  const int32_t size = picture.dataSize;
  const bool palRead = wantPalette && bits == 8;
  if (palRead && !PaletteAdd(archive, *run, &pal)) {
    UtilFree(pixels);
    return false;
  }
  if (!SpriteInit(out, kSpriteRaw, pixels, static_cast<uint32_t>(size), 0, width, height, bits, sub.axisX, sub.axisY)) {
    UtilFree(pixels);
    return false;
  }
  out->ownsData = 1;
  PaletteBind(archive, run, sub, palRead, out);
  return true;
}

// A linked image shares the pixels of an earlier one; the link must name an
// image already read, so that nothing outside the loaded images is touched.
bool LinkValid(const Subfile& sub, int32_t index) { return sub.link >= 0 && sub.link < index; }

bool AddOrFree(SprArchive* archive, Sprite* spr, const Subfile& sub) {
  if (SprArchiveAddSprite(archive, spr, sub.group, sub.image)) return true;
  SpriteFree(spr);
  return false;
}

// One image of a whole archive, found by walking its subfiles before
// anything is decoded; its headers are read again, already checked, when it
// is decoded.
struct PlannedImage {
  int64_t at;       // its subfile's first byte
  size_t pixelsAt;  // its pixels' offset in the archive's block (not for a linked image)
  size_t rows;      // its row table, by RowTables index
};

// The row tables the images of an archive share: one per row pitch, as
// long as the tallest image of that pitch.
class RowTables {
 public:
  size_t Want(int32_t pitch, int32_t height) {
    const auto [it, added] = byPitch_.try_emplace(pitch, tables_.size());
    if (added) tables_.push_back({pitch, height, 0});
    Table& t = tables_[it->second];
    t.height = std::max(t.height, height);
    return it->second;
  }
  // Places the tables from the block's first byte; the bytes they take.
  size_t Place() {
    size_t at = 0;
    for (Table& t : tables_) {
      t.at = at;
      at += sizeof(int32_t) * static_cast<size_t>(t.height);
    }
    return at;
  }
  void Fill(uint8_t* block) const {
    for (const Table& t : tables_) SprRowsFill(Rows(block, t), t.height, t.pitch);
  }
  int32_t* Of(uint8_t* block, size_t table) const { return Rows(block, tables_[table]); }

 private:
  struct Table {
    int32_t pitch;
    int32_t height;
    size_t at;
  };
  static int32_t* Rows(uint8_t* block, const Table& t) { return reinterpret_cast<int32_t*>(block + t.at); }

  std::unordered_map<int32_t, size_t> byPitch_;
  std::vector<Table> tables_;
};

size_t AlignUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

// The archive's bytes, read in place: positions count from its first byte
// and the stream ends at `size`.
struct ArchiveBlock {
  const uint8_t* data;
  int64_t size;
};

// A planned image's subfile header and, for a picture, its layout.
struct ImageHeaders {
  Subfile sub;
  int64_t picture;       // the PCX picture's first byte
  int64_t paletteLimit;  // where its palette search stops; -1: the stream's end
  PcxLayout pcx;
};

ImageHeaders ImageHeadersRead(const ArchiveBlock& block, int64_t at) {
  ImageHeaders h = {};
  h.sub = SubfileParse(block.data + at);
  h.picture = at + kSubfileHeaderSize;
  h.paletteLimit = PaletteLimitOf(at, h.sub.next);
  return h;
}

// Walks the subfile chain of the archive in block and checks every image
// as the loaders do while reading: a subfile outside the stream or met
// twice, a link that names no image already read, a picture header that
// is cut short or refused. Each picture is given its place in the pixel
// block: row tables first, then the pictures in file order, then the
// decoder's slack. False when the archive cannot load.
bool PlanImages(const ArchiveBlock& block, const ArchiveHeader& header, std::vector<PlannedImage>* plan,
                RowTables* tables, size_t* blockBytes) {
  plan->resize(static_cast<size_t>(header.count));
  int64_t at = header.firstOffset;
  bool ascending = true;
  size_t pixelBytes = 0;
  for (int32_t i = 0; i < header.count; ++i) {
    PlannedImage& img = (*plan)[static_cast<size_t>(i)];
    if (at < 0 || block.size - at < kSubfileHeaderSize) return false;
    if (i > 0 && at <= (*plan)[static_cast<size_t>(i) - 1].at) ascending = false;
    img.at = at;
    ImageHeaders h = ImageHeadersRead(block, at);
    at = h.sub.next;
    if (h.sub.length <= 0) {
      if (!LinkValid(h.sub, i)) return false;
      continue;
    }
    if (block.size - h.picture < kPcxHeaderSize || !PcxLayoutRead(block.data + h.picture, &h.pcx) ||
        !PcxCodable(h.pcx, block.size - h.picture - kPcxHeaderSize)) {
      return false;
    }
    img.pixelsAt = pixelBytes;
    pixelBytes = AlignUp(pixelBytes + static_cast<size_t>(PcxDataSize(h.pcx)), 16);
    img.rows = tables->Want(h.pcx.width * h.pcx.bytesPerPixel, h.pcx.height);
  }
  // Chains written front to back meet no subfile twice; any other order is
  // checked by sorting.
  if (!ascending) {
    std::vector<int64_t> starts(plan->size());
    for (size_t i = 0; i < plan->size(); ++i) starts[i] = (*plan)[i].at;
    std::sort(starts.begin(), starts.end());
    if (std::adjacent_find(starts.begin(), starts.end()) != starts.end()) return false;
  }
  const size_t rowBytes = AlignUp(tables->Place(), 16);
  for (PlannedImage& img : *plan) img.pixelsAt += rowBytes;
  *blockBytes = rowBytes + pixelBytes + kPixelSlack;
  return true;
}

// Decodes a planned picture into its place in the archive's pixel block,
// with its palette when one is wanted.
bool DecodePlanned(const ArchiveBlock& block, const ImageHeaders& h, uint8_t* pixels, Palette* pal) {
  ByteReader in(block.data, h.picture + kPcxHeaderSize, block.size);
  PcxPixelsDecode(in, h.pcx, pixels);
  return h.pcx.planes != 1 || !pal || PcxPaletteTake(in, block.data + h.picture, h.paletteLimit, pal);
}

// Decodes a planned picture into a record that borrows its pixels and rows
// from the archive's block, adding and binding a palette by the rules of
// the same-palette flag.
bool LoadPlanned(const ArchiveBlock& block, SprArchive* archive, const ImageHeaders& h, uint8_t* pixels,
                 int32_t* rows, PaletteRun* run, Sprite* out) {
  const bool wantPalette = PaletteWanted(*run, h.sub);
  const bool palRead = wantPalette && h.pcx.planes == 1;
  Palette pal;
  if (!DecodePlanned(block, h, pixels, wantPalette ? &pal : nullptr)) return false;
  if (palRead && !PaletteAdd(archive, *run, &pal)) return false;
  if (!SpriteInitBorrowed(out, pixels, static_cast<uint32_t>(PcxDataSize(h.pcx)), h.pcx.width, h.pcx.height,
                          h.pcx.planes * 8, h.sub.axisX, h.sub.axisY, rows)) {
    return false;
  }
  PaletteBind(archive, run, h.sub, palRead, out);
  return true;
}

// Reads a whole archive held in memory. All pixels and row tables live in
// one block that the archive owns (its `pixels`); the image records borrow
// them, so freeing or clearing the archive frees them once and a record
// freed on its own frees nothing.
SprArchive* ReadWholeBlock(const ArchiveBlock& block) {
  ArchiveHeader header;
  if (block.size < kSprHeaderSize || !ArchiveHeaderCheck(block.data, block.size, &header)) return nullptr;
  std::vector<PlannedImage> plan;
  RowTables tables;
  size_t blockBytes = 0;
  if (!PlanImages(block, header, &plan, &tables, &blockBytes)) return nullptr;
  SprArchive* archive = SprArchiveNew(header.count, 1);
  if (!archive) return nullptr;
  uint8_t* pixels = nullptr;
  if (header.count > 0) {
    pixels = static_cast<uint8_t*>(std::malloc(blockBytes));
    if (!pixels) {
      UtilOutOfMemorySet();
      SprArchiveFree(archive);
      return nullptr;
    }
    archive->pixels = pixels;
    tables.Fill(pixels);
  }
  PaletteRun run;
  bool ok = true;
  for (int32_t i = 0; i < header.count && ok; ++i) {
    const PlannedImage& img = plan[static_cast<size_t>(i)];
    ImageHeaders h = ImageHeadersRead(block, img.at);
    Sprite spr;
    if (h.sub.length <= 0) {
      SpriteCopy(&spr, SprArchiveSprite(archive, h.sub.link), 0);
      SpriteSetAxis(&spr, h.sub.axisX, h.sub.axisY);
    } else {
      PcxLayoutRead(block.data + h.picture, &h.pcx);
      ok = LoadPlanned(block, archive, h, pixels + img.pixelsAt, tables.Of(pixels, img.rows), &run, &spr);
    }
    // Image i must land in slot i: later links count on it.
    if (ok) ok = AddOrFree(archive, &spr, h.sub);
  }
  if (!ok) {
    SprArchiveFree(archive);
    return nullptr;
  }
  archive->fileVersion = static_cast<int32_t>(header.version);
  return archive;
}

// Reads the whole archive at the stream position. A stream held in memory
// is read in place; a disk stream's rest is read into memory first, so the
// reader can plan every picture's place before decoding any.
SprArchive* ReadWhole(VFile* file, int64_t position) {
  if ((file->kind == kVFileMem || file->kind == kVFileZip) && file->begin) {
    const int64_t length = file->end - file->begin;
    if (position > length) return nullptr;
    return ReadWholeBlock({file->begin + position, length - position});
  }
  const int64_t size = StreamEnd(file, position) - position;
  auto* bytes = static_cast<uint8_t*>(std::malloc(size > 0 ? static_cast<size_t>(size) : 1));
  if (!bytes) {
    UtilOutOfMemorySet();
    return nullptr;
  }
  SprArchive* archive = nullptr;
  if (size > 0 && VFileRead(bytes, 1, static_cast<size_t>(size), file) == size) archive = ReadWholeBlock({bytes, size});
  std::free(bytes);
  return archive;
}

int32_t RequestCount(const int32_t* requests) {
  int32_t n = 0;
  if (requests) {
    while (requests[2 * n] != -1) ++n;
  }
  return n;
}

bool Requested(const int32_t* requests, int32_t n, const Subfile& sub) {
  for (int32_t k = 0; k < n; ++k) {
    if (requests[2 * k] == sub.group && requests[2 * k + 1] == sub.image) return true;
  }
  return false;
}

SprArchive* ReadSubset(VFile* file, int64_t position, const int32_t* requests) {
  ArchiveHeader header;
  if (!ReadArchiveHeader(file, position, &header)) return nullptr;
  const int32_t n = RequestCount(requests);
  SprArchive* archive = SprArchiveNew(n, 1);
  if (!archive) return nullptr;
  // File index -> own slot of the images stored, so that a requested linked
  // image whose target was stored can share its pixels.
  std::vector<int32_t> slotOf(static_cast<size_t>(header.count), -1);
  SubfileWalker walker(file, position, header);
  PaletteRun run;
  int32_t found = 0;
  bool ok = true;
  for (int32_t i = 0; i < header.count && found < n; ++i) {
    Subfile sub;
    if (!walker.Next(&sub)) {
      ok = false;
      break;
    }
    const bool linked = sub.length <= 0;
    if (linked && !LinkValid(sub, i)) {
      ok = false;
      break;
    }
    if (!Requested(requests, n, sub)) continue;
    Sprite spr;
    if (linked) {
      const int32_t target = slotOf[static_cast<size_t>(sub.link)];
      if (target < 0) continue;
      SpriteCopy(&spr, SprArchiveSprite(archive, target), 0);
      SpriteSetAxis(&spr, sub.axisX, sub.axisY);
    } else if (!LoadPicture(file, archive, sub, walker, &run, &spr)) {
      ok = false;
      break;
    }
    if (!AddOrFree(archive, &spr, sub)) {
      ok = false;
      break;
    }
    slotOf[static_cast<size_t>(i)] = SprArchiveSpriteCount(archive) - 1;
    ++found;
  }
  if (ok) return archive;
  SprArchiveFree(archive);
  return nullptr;
}

// The archive takes the single picture's buffer; its one image refers to it.
SprArchive* ReadSinglePicture(VFile* file, int32_t axisX, int32_t axisY) {
  SprArchive* archive = SprArchiveNew(1, 1);
  if (!archive) return nullptr;
  Palette pal;
  int32_t width = 0, height = 0, bits = 0, size = 0;
  uint8_t* pixels = PcxDecode(file, &width, &height, &bits, &size, &pal);
  if (!pixels) {
    SprArchiveFree(archive);
    return nullptr;
  }
  archive->pixels = pixels;
  if (bits == 8 && !SprArchiveAddPal(archive, &pal, 0, 0)) {
    PalRelease(&pal);
    SprArchiveFree(archive);
    return nullptr;
  }
  Sprite spr;
  if (!SpriteInit(&spr, kSpriteRaw, pixels, static_cast<uint32_t>(size), 0, width, height, bits, axisX, axisY)) {
    SprArchiveFree(archive);
    return nullptr;
  }
  if (bits == 8) SpriteBindPal(&spr, archive, 0, 0);
  if (!SprArchiveAddSprite(archive, &spr, 0, 0)) {
    SpriteFree(&spr);
    SprArchiveFree(archive);
    return nullptr;
  }
  return archive;
}

VFile* OpenBuffered(const char* path) {
  FILE* f = PathOpen(path, "rb");
  if (!f) return nullptr;
  const long size = UtilFileSize(f);
  // fread fills every byte: no need to clear the block first.
  auto* block = size >= 0 ? static_cast<uint8_t*>(std::malloc(size ? static_cast<size_t>(size) : 1)) : nullptr;
  if (size >= 0 && !block) UtilOutOfMemorySet();
  const bool read =
      block && (size == 0 || std::fread(block, 1, static_cast<size_t>(size), f) == static_cast<size_t>(size));
  std::fclose(f);
  if (!read) {
    UtilFree(block);
    return nullptr;
  }
  VFile* file = VFileMemOpen(block, static_cast<size_t>(size), "rb");
  if (!file) {
    UtilFree(block);
    return nullptr;
  }
  file->ownsBlock = 1;
  return file;
}

}  // namespace

SprArchive* SprReadStream(VFile* file) {
  if (!file) return nullptr;
  const int64_t position = VFileTell(file);
  if (position < 0) return nullptr;
  SprArchive* archive = ReadWhole(file, position);
  VFileSeek(file, position, SEEK_SET);
  return archive;
}

SprArchive* SprReadStreamSubset(VFile* file, const int32_t* requests) {
  if (!file) return nullptr;
  const int64_t position = VFileTell(file);
  if (position < 0) return nullptr;
  SprArchive* archive = ReadSubset(file, position, requests);
  VFileSeek(file, position, SEEK_SET);
  return archive;
}

SprArchive* SprReadFileSubset(const char* path, const int32_t* requests) {
  VFile* file = VFileOpen(path, "rb");
  if (!file) return nullptr;
  SprArchive* archive = SprReadStreamSubset(file, requests);
  VFileClose(file);
  return archive;
}

SprArchive* SprReadPcxStream(VFile* file, int32_t axisX, int32_t axisY) {
  if (!file) return nullptr;
  return ReadSinglePicture(file, axisX, axisY);
}

SprArchive* SprReadFile(const char* path) {
  const int32_t type = UtilFileType(path);
  if (type != 1 && type != 2) return nullptr;
  VFile* file = gBuffered ? OpenBuffered(path) : VFileOpen(path, "rb");
  if (!file) return nullptr;
  SprArchive* archive = nullptr;
  if (VFileSeek(file, 0, SEEK_SET) == 0) {
    archive = type == 1 ? ReadSinglePicture(file, 0, 0) : SprReadStream(file);
  }
  VFileClose(file);
  return archive;
}
