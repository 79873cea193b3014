// Loading a character-sized sprite archive (2,000 images) against the floor
// of reading the same file's bytes, and against Allegro's PCX loader reading
// the same pictures (the archive's PCX members) from memory. All run in one
// process on the same file; the ratios are printed at the end.
#include <allegro.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench-report.h"
#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "lib/util.h"
#include "lib/vfile.h"
#include "platform/path-resolve.h"
#include "spr-write.h"

namespace {

// Compares several ways of loading one generated sprite archive: from disk, buffered, and from
// memory. ArchivePath builds the file on first use and the benchmarks share it until main deletes
// it. Allegro's side finds the PCX members in the same bytes and decodes them through a small
// in-memory PACKFILE, after a pixel check against the archive loader's result. RatioReporter keeps
// the times and prints them relative to the plain byte read and to Allegro.
constexpr int kImages = 2000;
constexpr int kWidth = 64;
constexpr int kHeight = 96;

// Pixel art as characters have it: transparent margins around a body of
// short runs and single pixels.
std::vector<uint8_t> Picture(int seed) {
  // Everything starts as index 0, and the body below writes only 1 to 40, so the margins stay
  // distinct from it.
  std::vector<uint8_t> px(static_cast<size_t>(kWidth) * kHeight, 0);
  // The generator depends on the seed alone and wraps as unsigned arithmetic, so every run builds
  // the same pictures.
  uint32_t r = 0x9E3779B9u * static_cast<uint32_t>(seed + 1);
  for (int y = 8; y < kHeight - 4; ++y) {
    // The left edge lies between 12 and 20 and the right between 44 and 52, so a row's body is at
    // least 24 pixels wide.
    const int left = 12 + (y * 7 + seed) % 9;
    const int right = kWidth - 12 - (y * 5 + seed) % 9;
    uint8_t colour = 1;
    for (int x = left; x < right; ++x) {
      r = r * 1664525u + 1013904223u;
      // The top four bits give 0 to 15, so a new colour is drawn at about 6 pixels in 16 and runs
      // average two to three pixels.
      if ((r >> 28) < 6) colour = static_cast<uint8_t>(1 + (r >> 16) % 40);
      px[static_cast<size_t>(y) * kWidth + x] = colour;
    }
  }
  return px;
}

const std::string& ArchivePath() {
  // A static initialised by a lambda: the first caller writes the archive and later calls only
  // return its path.
  static const std::string path = [] {
    char dir[] = "/tmp/tarox-spr-bench-XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    std::vector<SprImage> images;
    ToolPalette pal{};
    for (int i = 0; i < 768; ++i) pal[i] = static_cast<uint8_t>(i * 7);
    for (int i = 0; i < kImages; ++i) {
      // There are 97 different pictures, so image 97 repeats image 0.
      const std::vector<uint8_t> px = Picture(i % 97);
      // Every tenth image has no pixels and links to the one before it: image 9 to 8, 19 to 18.
      // That leaves 1,800 pictures of their own and 200 links, a pattern AllegroMatchesOurs
      // depends on when it skips slots.
      if (i % 10 == 9) {
        images.push_back(SprImageLinked(i / 10, i % 10, 30, 90, i - 1));
      } else {
        images.push_back(SprImageFromPixels(i / 10, i % 10, 30, 90, kWidth, kHeight, px.data(), pal, i != 0));
      }
    }
    const std::string file = std::string(dir) + "/bench.sff";
    if (!ToolFileWrite(file, SprWrite(images))) std::abort();
    return file;
  }();
  return path;
}

int64_t FileBytes() {
  FILE* f = std::fopen(ArchivePath().c_str(), "rb");
  const long size = UtilFileSize(f);
  std::fclose(f);
  return size;
}

// The floor: the file's bytes into memory, as the buffered loader reads them.
void BM_ReadFileBytes(benchmark::State& state) {
  // Allocated once outside the loop, so the floor times opening, reading and closing but no
  // allocation.
  std::vector<uint8_t> block(static_cast<size_t>(FileBytes()));
  for (auto _ : state) {
    FILE* f = PathOpen(ArchivePath().c_str(), "rb");
    const size_t got = std::fread(block.data(), 1, block.size(), f);
    std::fclose(f);
    benchmark::DoNotOptimize(got);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * FileBytes());
}
BENCHMARK(BM_ReadFileBytes)->Unit(benchmark::kMillisecond);

void LoadArchive(benchmark::State& state, int32_t buffered) {
  // The buffered setting lives in the reader, not in this call, so it is set back to 0 below; a
  // failed load breaks out of the loop rather than returning, so it reaches that reset.
  SprReadSetBuffered(buffered);
  for (auto _ : state) {
    SprArchive* archive = SprReadFile(ArchivePath().c_str());
    // The count includes linked images, so a load that stops early is reported as an error and not
    // timed as a fast one.
    if (!archive || SprArchiveSpriteCount(archive) != kImages) {
      state.SkipWithError("load failed");
      break;
    }
    // Freeing is inside the timed loop, as destroying the bitmaps is on Allegro's side.
    SprArchiveFree(archive);
  }
  SprReadSetBuffered(0);
  state.SetBytesProcessed(state.iterations() * FileBytes());
}

void BM_LoadArchiveFromDisk(benchmark::State& state) { LoadArchive(state, 0); }
BENCHMARK(BM_LoadArchiveFromDisk)->Unit(benchmark::kMillisecond);

void BM_LoadArchiveBuffered(benchmark::State& state) { LoadArchive(state, 1); }
BENCHMARK(BM_LoadArchiveBuffered)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> FileBlock() {
  std::vector<uint8_t> block(static_cast<size_t>(FileBytes()));
  FILE* f = std::fopen(ArchivePath().c_str(), "rb");
  const size_t got = std::fread(block.data(), 1, block.size(), f);
  std::fclose(f);
  // A short read would leave zeros at the end of the block, so it stops the program.
  if (got != block.size()) std::abort();
  return block;
}

// The archive already in memory, as a zip member or a caller's block is read.
void BM_LoadArchiveFromMemory(benchmark::State& state) {
  const std::vector<uint8_t> block = FileBlock();
  for (auto _ : state) {
    VFile* file = VFileMemOpen(block.data(), block.size(), "rb");
    SprArchive* archive = SprReadStream(file);
    // Closed before the result is checked, so the failure path does not leak the stream.
    VFileClose(file);
    if (!archive || SprArchiveSpriteCount(archive) != kImages) {
      state.SkipWithError("load failed");
      break;
    }
    SprArchiveFree(archive);
  }
  state.SetBytesProcessed(state.iterations() * FileBytes());
}
BENCHMARK(BM_LoadArchiveFromMemory)->Unit(benchmark::kMillisecond);

// Allegro's side: a PACKFILE over one picture held in memory.
struct MemPack {
  // The next byte to read; it moves from the start of the picture up to end, which is one past the
  // last byte.
  const uint8_t* p;
  const uint8_t* end;
};

// The bytes belong to the caller, so there is nothing to release.
int MemPackClose(void*) { return 0; }
int MemPackGetc(void* user) {
  auto* m = static_cast<MemPack*>(user);
  return m->p < m->end ? *m->p++ : EOF;
}
// Steps back without storing c, because the bytes are const. It therefore works only for the byte
// just read, with p past the start.
int MemPackUngetc(int c, void* user) {
  auto* m = static_cast<MemPack*>(user);
  --m->p;
  return c;
}
// Clips the request to what is left: asked for 16 bytes with 10 remaining, it copies 10 and
// returns 10.
long MemPackRead(void* dest, long n, void* user) {
  auto* m = static_cast<MemPack*>(user);
  const long left = static_cast<long>(m->end - m->p);
  const long got = n < left ? n : left;
  std::memcpy(dest, m->p, static_cast<size_t>(got));
  m->p += got;
  return got;
}
// The stream is read-only, so both write calls report that nothing was written.
int MemPackPutc(int, void*) { return EOF; }
long MemPackWrite(const void*, long, void*) { return 0; }
// The offset counts from the current position, as Allegro's packfile seeks only go forward.
// Landing exactly on end is allowed; going further fails and leaves p where it was.
int MemPackSeek(void* user, int offset) {
  auto* m = static_cast<MemPack*>(user);
  if (offset > m->end - m->p) return -1;
  m->p += offset;
  return 0;
}
// True as soon as the last byte has been taken, without waiting for a read to fail as feof does.
int MemPackEof(void* user) {
  auto* m = static_cast<MemPack*>(user);
  return m->p >= m->end;
}
int MemPackError(void*) { return 0; }

// Filled by position, so the order must match the fields of Allegro's PACKFILE_VTABLE.
const PACKFILE_VTABLE kMemPackVtable = {MemPackClose, MemPackGetc,  MemPackUngetc, MemPackRead, MemPackPutc,
                                        MemPackWrite, MemPackSeek, MemPackEof,    MemPackError};

struct PcxMember {
  size_t offset;
  size_t length;
};

// The PCX pictures of the archive: every subfile with a picture of its own.
std::vector<PcxMember> PcxMembers(const std::vector<uint8_t>& block) {
  // Assembles the bytes lowest first, whatever the host's byte order: 10 27 00 00 in hex gives
  // 10000.
  auto u32 = [&](size_t at) {
    return static_cast<uint32_t>(block[at]) | static_cast<uint32_t>(block[at + 1]) << 8 |
           static_cast<uint32_t>(block[at + 2]) << 16 | static_cast<uint32_t>(block[at + 3]) << 24;
  };
  std::vector<PcxMember> members;
  size_t at = u32(24);
  for (uint32_t i = 0, n = u32(20); i < n; ++i) {
    const int32_t length = static_cast<int32_t>(u32(at + 4));
    // Linked images have length 0 and are passed over. The picture starts after the subfile
    // header, hence the added offset.
    if (length > 0) members.push_back({at + kSprSubfileBytes, static_cast<size_t>(length)});
    // Each subfile begins with the offset of the next. The loop ends by count, so the value found
    // in the last one is never followed.
    at = u32(at);
  }
  return members;
}

BITMAP* AllegroLoadPcx(const uint8_t* bytes, size_t length, RGB* pal) {
  // The PACKFILE points at this local, so it is closed before returning. The caller owns the
  // bitmap and gets null if decoding fails.
  MemPack mem = {bytes, bytes + length};
  PACKFILE* pf = pack_fopen_vtable(&kMemPackVtable, &mem);
  if (!pf) return nullptr;
  BITMAP* bmp = load_pcx_pf(pf, pal);
  pack_fclose(pf);
  return bmp;
}

// Allegro's pictures must be ours, or the race is not fair.
bool AllegroMatchesOurs(const std::vector<uint8_t>& block, const std::vector<PcxMember>& members) {
  VFile* file = VFileMemOpen(block.data(), block.size(), "rb");
  SprArchive* archive = SprReadStream(file);
  VFileClose(file);
  bool same = archive != nullptr;
  // Counts pictures while slot counts images, so they drift apart at each link: slot 10 is member
  // 9.
  size_t m = 0;
  for (int32_t slot = 0; same && slot < SprArchiveSpriteCount(archive); ++slot) {
    const Sprite* spr = SprArchiveSprite(archive, slot);
    if (slot % 10 == 9) continue;  // linked images have no picture of their own
    PALETTE pal;
    BITMAP* bmp = AllegroLoadPcx(block.data() + members[m].offset, members[m].length, pal);
    ++m;
    same = bmp && bmp->w == spr->width && bmp->h == spr->height && bitmap_color_depth(bmp) == 8;
    for (int y = 0; same && y < bmp->h; ++y) {
      // Rows are compared one by one through rowOffsets, at one byte per pixel since the depth was
      // checked to be 8.
      same = std::memcmp(bmp->line[y], static_cast<const uint8_t*>(spr->data) + spr->rowOffsets[y],
                         static_cast<size_t>(bmp->w)) == 0;
    }
    if (bmp) destroy_bitmap(bmp);
  }
  SprArchiveFree(archive);
  // Leftover members also count as a mismatch, so both sides must hold the same number of
  // pictures.
  return same && m == members.size();
}

void BM_AllegroLoadPcxFromMemory(benchmark::State& state) {
  const std::vector<uint8_t> block = FileBlock();
  const std::vector<PcxMember> members = PcxMembers(block);
  if (!AllegroMatchesOurs(block, members)) {
    state.SkipWithError("Allegro's pictures differ from ours");
    return;
  }
  // The decoded pictures are all held at once before being destroyed, as a loaded archive holds
  // its sprites.
  std::vector<BITMAP*> bitmaps(members.size());
  PALETTE pal;
  for (auto _ : state) {
    for (size_t i = 0; i < members.size(); ++i) {
      bitmaps[i] = AllegroLoadPcx(block.data() + members[i].offset, members[i].length, pal);
    }
    for (BITMAP*& bmp : bitmaps) {
      if (!bmp) {
        state.SkipWithError("load failed");
        break;
      }
      destroy_bitmap(bmp);
      bmp = nullptr;
    }
  }
  // Counts the whole file and not just the PCX members, so the rate is over the same bytes as the
  // other benchmarks.
  state.SetBytesProcessed(state.iterations() * FileBytes());
}
BENCHMARK(BM_AllegroLoadPcxFromMemory)->Unit(benchmark::kMillisecond);

// Keeps each benchmark's time per iteration for the ratio line.
class RatioReporter : public BenchTableReporter {
 public:
  // The time is in the benchmark's own unit; they are all registered in milliseconds, so the units
  // cancel in the ratios.
  void Collect(const Run& run) override { times_[run.benchmark_name()] = run.GetAdjustedRealTime(); }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // FileBytes opens the archive, so main may delete it only after the reporter has finished.
    std::printf("archive: %d images, %lld bytes\n", kImages, static_cast<long long>(FileBytes()));
    PrintRatios("BM_ReadFileBytes");
    PrintRatios("BM_AllegroLoadPcxFromMemory");
  }

 private:
  void PrintRatios(const std::string& against) {
    const auto base = times_.find(against);
    // A command-line filter can leave the base out; then no ratios are printed, and a zero time
    // never becomes a divisor.
    if (base == times_.end() || base->second <= 0) return;
    for (const auto& [name, time] : times_) {
      // Above 1 means slower than the base: 30 ms against 10 ms prints 3.00.
      if (name != against) std::printf("%s / %s = %.2f\n", name.c_str(), against.c_str(), time / base->second);
    }
  }

  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // No display or input: the loader needs only Allegro's memory bitmaps,
  // kept at 8 bits so pictures load without a colour conversion.
  if (install_allegro(SYSTEM_NONE, &errno, std::atexit) != 0) return 1;
  set_color_depth(8);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const std::string path = ArchivePath();
  // The file goes first because rmdir removes only an empty folder.
  std::remove(path.c_str());
  rmdir(path.substr(0, path.rfind('/')).c_str());
  return 0;
}
