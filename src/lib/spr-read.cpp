#include "lib/spr-read.h"

#include <allegro.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unordered_set>
#include <vector>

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
      if (position <= stop) {
        base_ = cur = file->begin + position;
        this->end = file->begin + stop;
        inPlace_ = true;
      }
    }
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

// 8-bit lines: decoded byte k is pixel k while k is below the width.
// Decoding fills a row from the left without gaps up to `filled` (the
// width, or the line length when that is shorter), so a run may store whole
// 16-byte blocks: the bytes past the run are written again by the codes
// that follow.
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

// The run-length walk shared by both depths: a code of 0xC0 and above is a
// run of (code & 63) copies of the next byte, any other code one byte of
// itself. A run's part past the end of a line is dropped. Past the end of
// the stream every byte reads as 255.
template <typename Put>
void DecodeImage(ByteReader& in, const PcxLayout& pcx, uint8_t* pixels, const Put& put) {
  const int64_t lineBytes = static_cast<int64_t>(pcx.planes) * pcx.bytesPerLine;
  const int64_t pitch = static_cast<int64_t>(pcx.width) * pcx.bytesPerPixel;
  const uint8_t* p = in.cur;
  const uint8_t* e = in.end;
  auto next = [&]() -> int {
    if (p == e) {
      in.cur = p;
      const bool more = in.Fill();
      p = in.cur;
      e = in.end;
      if (!more) return 255;
    }
    return *p++;
  };
  for (int32_t y = 0; y < pcx.height; ++y) {
    uint8_t* row = pixels + y * pitch;
    int64_t k = 0;
    while (k < lineBytes) {
      int64_t count;
      int value;
      if (e - p >= 2) {
        // Both bytes of a run are at hand: decode without branching on the
        // code's kind, which pixel art makes unpredictable.
        // Arithmetic rather than conditionals, which the compiler would
        // turn back into a branch: run is 1 for codes 0xC0 and above.
        const uint32_t code = p[0];
        const uint32_t run = (code + 0x40) >> 8;
        value = p[run];
        count = 1 + ((static_cast<int64_t>(code & 0x3F) - 1) & -static_cast<int64_t>(run));
        p += 1 + run;
      } else {
        const int code = next();
        count = 1;
        value = code;
        if (code >= 0xC0) {
          count = code & 0x3F;
          value = next();
        }
      }
      if (count > lineBytes - k) count = lineBytes - k;
      put(row, k, count, static_cast<uint8_t>(value));
      k += count;
    }
  }
  in.cur = p;
}

// Colours after the image: a 0x0C marker then 256 RGB triples. The search
// ends at limit, so a picture without a marker never borrows the next one's.
void ReadTrailingPalette(ByteReader& in, PalRgb* colours, int64_t limit) {
  for (;;) {
    if (limit >= 0 && in.Position() >= limit) return;
    const int c = in.Get();
    if (c < 0) return;
    if (c == kPcxPaletteMarker) break;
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

uint8_t* PixelsAlloc(size_t size, bool cleared) {
  if (cleared) return static_cast<uint8_t*>(UtilCalloc(size, 1));
  auto* block = static_cast<uint8_t*>(std::malloc(size ? size : 1));
  if (!block) UtilOutOfMemorySet();
  return block;
}

// Decodes the picture; leaves the stream anywhere at or after its start.
bool DecodePicture(VFile* file, const PcxSource& src, Palette* pal, PcxPicture* out) {
  ByteReader in(file, src.start, src.end, src.firstChunk);
  uint8_t header[kPcxHeaderSize];
  for (uint8_t& b : header) {
    const int c = in.Get();
    if (c < 0) return false;
    b = static_cast<uint8_t>(c);
  }
  PalRgb colours[256] = {};
  for (int i = 0; i < 16; ++i) colours[i] = {header[16 + 3 * i], header[17 + 3 * i], header[18 + 3 * i], 255};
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
  const int64_t size = static_cast<int64_t>(pcx.bytesPerPixel) * pcx.width * pcx.height;
  if (size > std::numeric_limits<int32_t>::max()) return false;
  // A picture larger than the rest of the stream could ever code is refused:
  // missing data would decode as index 255, so a few bytes could otherwise
  // demand hundreds of megabytes.
  const int64_t minCoded = MinCodedLine(static_cast<int64_t>(pcx.planes) * pcx.bytesPerLine) * pcx.height;
  if (minCoded > src.end - in.Position()) return false;
  // Lines at least as long as the width write every pixel, so only shorter
  // lines need a cleared buffer.
  uint8_t* pixels = PixelsAlloc(static_cast<size_t>(size), pcx.bytesPerLine < pcx.width);
  if (!pixels) return false;
  if (pcx.planes == 1) {
    DecodeImage(in, pcx, pixels, PutIndexed{pcx, pcx.bytesPerLine < pcx.width ? pcx.bytesPerLine : pcx.width});
  } else {
    DecodeImage(in, pcx, pixels, PutPlanes{pcx});
  }
  if (pcx.planes == 1 && pal) {
    ReadTrailingPalette(in, colours, src.limit);
    if (!PalInit(pal, 256, colours, 1)) {
      UtilFree(pixels);
      return false;
    }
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

// Reads and checks the 512-byte header at the stream position. The image
// count is bounded by what the stream could hold (32 bytes per subfile).
bool ReadArchiveHeader(VFile* file, int64_t position, ArchiveHeader* out) {
  uint8_t header[kSprHeaderSize];
  const int64_t end = StreamEnd(file, position);
  out->streamEnd = end;
  if (VFileRead(header, 1, sizeof header, file) != static_cast<int64_t>(sizeof header)) return false;
  if (std::memcmp(header, kSprMagic, sizeof kSprMagic) != 0) return false;
  out->version = GetU32(header + 12);
  if (out->version != kSprVersion) return false;
  out->count = GetI32(header + 20);
  out->firstOffset = GetI32(header + 24);
  const int64_t room = (end - position - kSprHeaderSize) / kSubfileHeaderSize;
  return out->count >= 0 && out->count <= room;
}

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
    out->next = GetI32(h);
    out->length = GetI32(h + 4);
    out->axisX = GetI16(h + 8);
    out->axisY = GetI16(h + 10);
    out->group = GetI16(h + 12);
    out->image = GetI16(h + 14);
    out->link = GetI16(h + 16);
    out->samePalette = h[18];
    subfileStart_ = target;
    offset_ = out->next;
    return true;
  }

  // The first byte after the current subfile header; the stream stands there.
  int64_t PictureStart() const { return subfileStart_ + kSubfileHeaderSize; }
  int64_t StreamEndPosition() const { return end_; }

  // Where the palette search of the current picture must stop: the next
  // subfile's start when it lies ahead, else the stream's end.
  int64_t PaletteLimit() const {
    const int64_t next = archiveStart_ + offset_;
    return next > subfileStart_ ? next : -1;
  }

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

// Decodes the picture after the current subfile header into a sprite record
// that owns its pixels, adding and binding a palette by the rules of the
// same-palette flag.
bool LoadPicture(VFile* file, SprArchive* archive, const Subfile& sub, const SubfileWalker& walker, PaletteRun* run,
                 Sprite* out) {
  const bool wantPalette = gDepthHint != 16 && !(run->last >= 0 && sub.samePalette);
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
  if (palRead && !SprArchiveAddPal(archive, &pal, 0, run->counter)) {
    PalRelease(&pal);
    UtilFree(pixels);
    return false;
  }
  if (!SpriteInit(out, kSpriteRaw, pixels, static_cast<uint32_t>(size), 0, width, height, bits, sub.axisX, sub.axisY)) {
    UtilFree(pixels);
    return false;
  }
  out->ownsData = 1;
  if (palRead) {
    SpriteBindPal(out, archive, 0, run->counter);
    run->last = run->counter++;
  } else if (sub.samePalette) {
    SpriteBindPal(out, archive, 0, run->last);
  }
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

SprArchive* ReadWhole(VFile* file, int64_t position) {
  ArchiveHeader header;
  if (!ReadArchiveHeader(file, position, &header)) return nullptr;
  SprArchive* archive = SprArchiveNew(header.count, 1);
  if (!archive) return nullptr;
  SubfileWalker walker(file, position, header);
  PaletteRun run;
  bool ok = true;
  for (int32_t i = 0; i < header.count && ok; ++i) {
    Subfile sub;
    Sprite spr;
    if (!walker.Next(&sub)) {
      ok = false;
    } else if (sub.length <= 0) {
      ok = LinkValid(sub, i);
      if (ok) {
        SpriteCopy(&spr, SprArchiveSprite(archive, sub.link), 0);
        SpriteSetAxis(&spr, sub.axisX, sub.axisY);
      }
    } else {
      ok = LoadPicture(file, archive, sub, walker, &run, &spr);
    }
    // Image i must land in slot i: later links count on it.
    if (ok) ok = AddOrFree(archive, &spr, sub);
  }
  if (!ok) {
    SprArchiveFree(archive);
    return nullptr;
  }
  archive->fileVersion = static_cast<int32_t>(header.version);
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
  uint8_t* block = size >= 0 ? static_cast<uint8_t*>(UtilCalloc(size ? static_cast<size_t>(size) : 1, 1)) : nullptr;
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
