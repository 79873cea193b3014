/*
 * Tests the readers for sprite archives and PCX pictures, from memory, disk files and zip members.
 * Input comes from the writer helpers; the hostile cases then patch single header fields of a good
 * archive and expect a refusal that leaves the stream where it was. Loading a whole archive puts
 * the pictures into one block that the archive owns, while a subset load gives the decoded records
 * pixels of their own. The block tests compare the reader with RefDecode, a plain byte-by-byte
 * decoder, on random archives from a fixed seed. The buffering and depth settings are global, so
 * the tests that change them set them back to 0.
 */
#include "lib/spr-read.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "lib/spr-lib.h"
#include "lib/util.h"
#include "lib/vfile.h"
#include "pcx-write.h"
#include "spr-write.h"
#include "support/temp-dir.h"

namespace {

// Red and green move with the seed and wrap at 256; blue runs from 255 down to 0 whatever the
// seed. Two seeds below 256 therefore give different red and green in every entry, enough to tell
// which palette was read.
ToolPalette MakePalette(int seed) {
  ToolPalette p{};
  for (int i = 0; i < 256; ++i) {
    p[i * 3] = uint8_t(i + seed);
    p[i * 3 + 1] = uint8_t(i * 3 + seed);
    p[i * 3 + 2] = uint8_t(255 - i);
  }
  return p;
}

// The left third of each row is the seed itself, which codes as a run, and the rest changes from
// pixel to pixel. For width 13 the run covers columns 0 to 3. A seed such as 200 or 0xC5 lies in
// the range that PCX uses for run codes.
std::vector<uint8_t> Pattern(int w, int h, int seed) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Runs, values above 0xC0 and single bytes all appear.
      px[y * w + x] = uint8_t(x < w / 3 ? seed : (x * 37 + y * 11 + seed) & 0xFF);
    }
  }
  return px;
}

// Overwrites a little-endian field in place and keeps the length. The field must lie fully inside
// the buffer, as there is no bounds check.
void Put16(ToolBytes& b, size_t at, uint32_t v) {
  b[at] = uint8_t(v);
  b[at + 1] = uint8_t(v >> 8);
}
void Put32(ToolBytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A memory stream over bytes the test keeps.
struct MemStream {
  // Must not be copied: the destructor of a copy would close the same stream a second time.
  explicit MemStream(const ToolBytes& bytes) : file(VFileMemOpen(bytes.data(), bytes.size(), "rb")) {}
  ~MemStream() { VFileClose(file); }
  VFile* file;
};

// The stream is closed on return, so what the archive shows afterwards must come from its own
// memory.
SprArchive* ReadBytes(const ToolBytes& bytes) {
  MemStream s(bytes);
  return SprReadStream(s.file);
}

void ExpectPixels(SprArchive* archive, int slot, const std::vector<uint8_t>& want, int w, int h) {
  Sprite* spr = SprArchiveSprite(archive, slot);
  ASSERT_EQ(spr->width, w);
  ASSERT_EQ(spr->height, h);
  // The size is compared before the bytes, which keeps memcmp inside both buffers. A failed ASSERT
  // leaves this helper only; the calling test goes on.
  ASSERT_EQ(spr->dataSize, want.size());
  EXPECT_EQ(std::memcmp(SprPixelsRead(archive, slot), want.data(), want.size()), 0);
}

void ExpectPalette(SprArchive* archive, int palSlot, const ToolPalette& want) {
  Palette* pal = SprArchivePal(archive, palSlot);
  ASSERT_EQ(pal->count, 256);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(pal->colors[i].r, want[i * 3]) << "colour " << i;
    ASSERT_EQ(pal->colors[i].g, want[i * 3 + 1]) << "colour " << i;
    ASSERT_EQ(pal->colors[i].b, want[i * 3 + 2]) << "colour " << i;
  }
}

// Three 8-bit images (the second coloured by the first's palette), a
// linked image and a 24-bit image.
struct Fixture {
  ToolPalette palA = MakePalette(0), palB = MakePalette(90);
  // The seeds are chosen for the encoder: 1 can stand alone as a code, while 200 and 0xC5 are
  // above 0xC0 and must be coded as runs.
  std::vector<uint8_t> px0 = Pattern(13, 7, 1), px1 = Pattern(5, 9, 200), px2 = Pattern(64, 3, 0xC5);
  std::vector<uint8_t> rgb;
  std::vector<SprImage> images;
  Fixture() {
    for (int i = 0; i < 6 * 4; ++i) {
      rgb.push_back(uint8_t(i * 10));
      rgb.push_back(uint8_t(100 + i));
      rgb.push_back(uint8_t(255 - i));
    }
    images.push_back(SprImageFromPixels(0, 0, 6, 70, 13, 7, px0.data(), palA));
    // The last argument sets the same-palette flag, yet the picture still carries palB. A reader
    // that ignored the flag would be caught, because it would store a third palette.
    images.push_back(SprImageFromPixels(0, 1, -3, 2, 5, 9, px1.data(), palB, true));
    images.push_back(SprImageFromPixels(5, 2, 0, 0, 64, 3, px2.data(), palB));
    images.push_back(SprImageLinked(7, 7, 11, 12, 0));
    // As the last image, (9000, 1) also serves the hostile tests: a subset request for it makes
    // the reader walk the whole chain.
    images.push_back(SprImageFromRgb(9000, 1, 1, 1, 6, 4, rgb.data()));
  }
  ToolBytes Bytes() const { return SprWrite(images); }
};

void ExpectFixture(SprArchive* archive, const Fixture& f) {
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(SprArchiveSpriteCount(archive), 5);
  EXPECT_EQ(archive->fileVersion, 0x01000100);
  const struct {
    int group, image, axisX, axisY;
  } keys[] = {{0, 0, 6, 70}, {0, 1, -3, 2}, {5, 2, 0, 0}, {7, 7, 11, 12}, {9000, 1, 1, 1}};
  // Slots follow the order of the images in the file.
  for (int slot = 0; slot < 5; ++slot) {
    EXPECT_EQ(SprArchiveFind(archive, keys[slot].group, keys[slot].image), slot);
    EXPECT_EQ(SprArchiveSprite(archive, slot)->axisX, keys[slot].axisX);
    EXPECT_EQ(SprArchiveSprite(archive, slot)->axisY, keys[slot].axisY);
  }
  ExpectPixels(archive, 0, f.px0, 13, 7);
  ExpectPixels(archive, 1, f.px1, 5, 9);
  ExpectPixels(archive, 2, f.px2, 64, 3);
  // Image 1 takes image 0's palette; image 2 brings its own.
  ASSERT_EQ(SprArchivePalCount(archive), 2);
  // Palettes are stored under group 0 and a running number, not under the key of the image that
  // brought them.
  EXPECT_EQ(SprArchiveFindPal(archive, 0, 0), 0);
  EXPECT_EQ(SprArchiveFindPal(archive, 0, 1), 1);
  ExpectPalette(archive, 0, f.palA);
  ExpectPalette(archive, 1, f.palB);
  EXPECT_EQ(SprArchiveSprite(archive, 0)->palSlot, 0);
  EXPECT_EQ(SprArchiveSprite(archive, 1)->palSlot, 0);
  EXPECT_EQ(SprArchiveSprite(archive, 2)->palSlot, 1);
  // The linked image shares image 0's pixels, size and palette.
  Sprite* linked = SprArchiveSprite(archive, 3);
  // The pointers must be equal, not just the contents: a link shares its target's memory and owns
  // none of it.
  EXPECT_EQ(linked->data, SprArchiveSprite(archive, 0)->data);
  EXPECT_EQ(linked->rowOffsets, SprArchiveSprite(archive, 0)->rowOffsets);
  EXPECT_EQ(linked->ownsData, 0);
  EXPECT_EQ(linked->ownsRows, 0);
  EXPECT_EQ(linked->width, 13);
  EXPECT_EQ(linked->palSlot, 0);
  // 24-bit: no palette, components where the graphics library wants them.
  Sprite* rgb = SprArchiveSprite(archive, 4);
  EXPECT_EQ(rgb->bitsPerPixel, 24);
  EXPECT_EQ(rgb->colourCount, 0);
  EXPECT_EQ(rgb->palSlot, -1);
  const uint8_t* data = SprPixelsRead(archive, 4);
  for (int p = 0; p < 24; ++p) {
    // Allegro's shift divided by 8 is the byte position of a component within the pixel. A red
    // shift of 16 would put red in byte 2. The file's order is r, g, b, so the reader has to
    // rearrange.
    ASSERT_EQ(data[p * 3 + _rgb_r_shift_24 / 8], f.rgb[p * 3]) << "pixel " << p;
    ASSERT_EQ(data[p * 3 + _rgb_g_shift_24 / 8], f.rgb[p * 3 + 1]) << "pixel " << p;
    ASSERT_EQ(data[p * 3 + _rgb_b_shift_24 / 8], f.rgb[p * 3 + 2]) << "pixel " << p;
  }
}

TEST(SprRead, RoundTripFromMemory) {
  Fixture f;
  SprArchive* archive = ReadBytes(f.Bytes());
  ExpectFixture(archive, f);
  SprArchiveFree(archive);
}

TEST(SprRead, RoundTripFromFileBufferedAndNot) {
  Fixture f;
  TempDir dir;
  const ToolBytes bytes = f.Bytes();
  // The upper-case extension must be accepted like the lower-case one.
  const std::string path = dir.Write("chars/KFM.SFF", std::string(bytes.begin(), bytes.end()));
  for (int buffered : {0, 1}) {
    SCOPED_TRACE(buffered);
    SprReadSetBuffered(buffered);
    SprArchive* archive = SprReadFile(path.c_str());
    ExpectFixture(archive, f);
    SprArchiveFree(archive);
    EXPECT_EQ(SprReadFile((dir / "chars/missing.sff").c_str()), nullptr);
  }
  SprReadSetBuffered(0);
  EXPECT_EQ(SprReadFile((dir / "chars/kfm.txt").c_str()), nullptr) << "unknown extension";
}

TEST(SprRead, ArchiveEmbeddedAtAnOffset) {
  Fixture f;
  // With 777 bytes ahead, every offset stored in the archive must be taken from where the archive
  // starts. The 100 bytes added behind it must not disturb the load.
  ToolBytes stream(777, 0x5A);
  const ToolBytes archiveBytes = f.Bytes();
  stream.insert(stream.end(), archiveBytes.begin(), archiveBytes.end());
  stream.insert(stream.end(), 100, 0xEE);
  MemStream s(stream);
  ASSERT_EQ(VFileSeek(s.file, 777, SEEK_SET), 0);
  SprArchive* archive = SprReadStream(s.file);
  ExpectFixture(archive, f);
  EXPECT_EQ(VFileTell(s.file), 777) << "the position is put back";
  SprArchiveFree(archive);
}

TEST(SprRead, ZipMember) {
  Fixture f;
  TempDir dir;
  const ToolBytes bytes = f.Bytes();
  const std::string zipPath = dir / "kfm.zip";
  zipFile zf = zipOpen(zipPath.c_str(), APPEND_STATUS_CREATE);
  ASSERT_NE(zf, nullptr);
  zip_fileinfo info = {};
  ASSERT_EQ(zipOpenNewFileInZip(zf, "kfm/kfm.sff", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                Z_DEFAULT_COMPRESSION),
            ZIP_OK);
  ASSERT_EQ(zipWriteInFileInZip(zf, bytes.data(), static_cast<unsigned>(bytes.size())), ZIP_OK);
  ASSERT_EQ(zipCloseFileInZip(zf), ZIP_OK);
  ASSERT_EQ(zipClose(zf, nullptr), ZIP_OK);
  // The name differs in case from the stored member kfm/kfm.sff, and the lookup must still find
  // it.
  VFile* file = VFileZipOpen(zipPath.c_str(), "KFM/Kfm.sff");
  ASSERT_NE(file, nullptr);
  SprArchive* archive = SprReadStream(file);
  ExpectFixture(archive, f);
  SprArchiveFree(archive);
  VFileClose(file);
}

TEST(SprRead, PaletteRules) {
  const ToolPalette a = MakePalette(3), b = MakePalette(77);
  const std::vector<uint8_t> px = Pattern(4, 4, 9);
  for (bool same : {true, false}) {
    SCOPED_TRACE(same);
    // The second image brings palette b in both rounds and only the flag differs. When set, the
    // image binds to slot 0 and b is dropped; when clear, b is stored in slot 1.
    std::vector<SprImage> images = {SprImageFromPixels(0, 0, 0, 0, 4, 4, px.data(), a),
                                    SprImageFromPixels(0, 1, 0, 0, 4, 4, px.data(), b, same)};
    SprArchive* archive = ReadBytes(SprWrite(images));
    ASSERT_NE(archive, nullptr);
    ASSERT_EQ(SprArchivePalCount(archive), same ? 1 : 2);
    EXPECT_EQ(SprArchiveSprite(archive, 1)->palSlot, same ? 0 : 1);
    if (!same) ExpectPalette(archive, 1, b);
    SprArchiveFree(archive);
  }
  // The depth hint 16 reads and binds no palettes.
  SprReadSetDepth(16);
  std::vector<SprImage> images = {SprImageFromPixels(0, 0, 0, 0, 4, 4, px.data(), a),
                                  SprImageFromPixels(0, 1, 0, 0, 4, 4, px.data(), b, true)};
  SprArchive* archive = ReadBytes(SprWrite(images));
  // Reset before the first ASSERT, so that a failure here cannot leave the setting on for later
  // tests.
  SprReadSetDepth(0);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(SprArchivePalCount(archive), 0);
  EXPECT_EQ(SprArchiveSprite(archive, 0)->palSlot, -1);
  EXPECT_EQ(SprArchiveSprite(archive, 1)->palSlot, -1);
  SprArchiveFree(archive);
}

TEST(SprRead, SinglePictures) {
  const ToolPalette pal = MakePalette(5);
  const std::vector<uint8_t> px = Pattern(9, 5, 3);
  const ToolBytes pcx = PcxWrite8(9, 5, px.data(), pal);
  TempDir dir;
  const std::string path = dir.Write("shot.PCX", std::string(pcx.begin(), pcx.end()));
  SprArchive* archive = SprReadFile(path.c_str());
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(SprArchiveSpriteCount(archive), 1);
  ExpectPixels(archive, 0, px, 9, 5);
  ExpectPalette(archive, 0, pal);
  EXPECT_EQ(SprArchiveSprite(archive, 0)->palSlot, 0);
  EXPECT_EQ(SprArchiveSprite(archive, 0)->ownsData, 0) << "the archive owns the buffer";
  // Archive and record hold the same pointer, so just one of them may free it; the record's
  // ownsData of 0 leaves that to the archive.
  EXPECT_EQ(archive->pixels, SprArchiveSprite(archive, 0)->data);
  SprArchiveFree(archive);

  // From a stream, as fonts read it: the position stays at the picture.
  ToolBytes stream(40, 1);
  stream.insert(stream.end(), pcx.begin(), pcx.end());
  MemStream s(stream);
  VFileSeek(s.file, 40, SEEK_SET);
  // A PCX picture brings no sprite axis of its own here, so the caller passes it in.
  archive = SprReadPcxStream(s.file, 4, -2);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(VFileTell(s.file), 40);
  EXPECT_EQ(SprArchiveSprite(archive, 0)->axisX, 4);
  EXPECT_EQ(SprArchiveSprite(archive, 0)->axisY, -2);
  ExpectPixels(archive, 0, px, 9, 5);
  SprArchiveFree(archive);
}

// PCX decoding.

struct Decoded {
  // Frees what a decode produced when the test ends, also after a failed ASSERT. The palette
  // starts zeroed, so releasing it is harmless for a 24-bit picture, which gets no colours.
  uint8_t* pixels = nullptr;
  int32_t w = 0, h = 0, bits = 0, size = 0;
  Palette pal = {};
  bool withPal = false;
  ~Decoded() {
    UtilFree(pixels);
    if (withPal) PalRelease(&pal);
  }
};

// Expects a fresh Decoded. A second decode into the same one would overwrite the pixel pointer and
// leak the first buffer.
void Decode(const ToolBytes& bytes, Decoded* out, bool withPal = true) {
  MemStream s(bytes);
  out->withPal = withPal;
  out->pixels = PcxDecode(s.file, &out->w, &out->h, &out->bits, &out->size, withPal ? &out->pal : nullptr);
  if (out->pixels) {
    EXPECT_EQ(VFileTell(s.file), 0);
  }
  // A refused picture has no palette to give back, so the destructor must skip the release.
  if (!out->pixels) out->withPal = false;
}

ToolBytes RawPcx(int width, int height, int bytesPerLine, const ToolBytes& coded, bool trailing) {
  // The helper is called for its header alone: everything after the 128 header bytes is cut off,
  // and the given codes take its place. The dimensions are therefore valid while the data can be
  // anything.
  ToolBytes out = PcxWrite8(width, height, std::vector<uint8_t>(size_t(width) * height).data(), MakePalette(0),
                            {0, 0, bytesPerLine, false, true});
  out.resize(128);
  out.insert(out.end(), coded.begin(), coded.end());
  if (trailing) {
    // 0x0C is the marker in front of the 768 palette bytes.
    out.push_back(0x0C);
    const ToolPalette pal = MakePalette(40);
    out.insert(out.end(), pal.begin(), pal.end());
  }
  return out;
}

TEST(PcxDecode, RunLengthEdgeCases) {
  // Line 0: a run of count 0 gives nothing; a run of 5 crosses the line end
  // and its rest is dropped; line 1 starts with the next code. A single
  // byte above 0xC0 must be coded as a run of one.
  const ToolBytes coded = {0xC0, 0x77, 1, 0xC5, 2, 3, 0xC2, 0xC9, 0xC1, 0xFF};
  Decoded d;
  Decode(RawPcx(4, 2, 4, coded, true), &d);
  ASSERT_NE(d.pixels, nullptr);
  const uint8_t want[8] = {1, 2, 2, 2, 3, 0xC9, 0xC9, 0xFF};
  EXPECT_EQ(std::memcmp(d.pixels, want, 8), 0);
  const ToolPalette trailing = MakePalette(40);
  // Seed 40 makes the red of entry 1 equal to 41. Entry 255 ends at byte 255 * 3 + 2 = 767, the
  // last of the palette.
  EXPECT_EQ(d.pal.colors[1].r, trailing[3]);
  EXPECT_EQ(d.pal.colors[255].b, trailing[767]);
  EXPECT_EQ(d.pal.colors[255].x, 255);
}

// A run of count 0 a whole block short of the line's end stores nothing:
// the decoder's block fill must never reach past the picture (the last row
// of a 16-wide picture ends its buffer).
TEST(PcxDecode, EmptyRunNearTheLineEndStaysInside) {
  // One literal 1, an empty run, then 0xCF for fifteen 2s: 1 + 15 fills the row of 16 exactly.
  const ToolBytes coded = {1, 0xC0, 0x55, 0xCF, 2};
  Decoded d;
  Decode(RawPcx(16, 1, 16, coded, false), &d);
  ASSERT_NE(d.pixels, nullptr);
  EXPECT_EQ(d.pixels[0], 1);
  EXPECT_EQ(d.pixels[1], 2);
  EXPECT_EQ(d.pixels[15], 2);
}

TEST(PcxDecode, DataEndingEarlyDecodesAs255) {
  const ToolBytes coded = {0xC3, 9, 8, 7};  // line 0 complete, line 1 cut after one byte
  Decoded d;
  Decode(RawPcx(4, 2, 4, coded, false), &d);
  ASSERT_NE(d.pixels, nullptr);
  // A byte past the end reads as 255. Taken as a code, that is a run of 63 whose value is again
  // 255, so the rest of the row fills with 255.
  const uint8_t want[8] = {9, 9, 9, 8, 7, 255, 255, 255};
  EXPECT_EQ(std::memcmp(d.pixels, want, 8), 0);
  // No marker: the 16 header colours and black.
  EXPECT_EQ(d.pal.colors[15].r, 15);
  EXPECT_EQ(d.pal.colors[16].r, 0);
  EXPECT_EQ(d.pal.colors[255].g, 0);
}

TEST(PcxDecode, PaddingAndOrigin) {
  const std::vector<uint8_t> px = Pattern(7, 3, 4);
  // The picture starts at (100, 200), so the size must come from the difference of the corners.
  // Each coded line has 10 bytes for 7 pixels, and the 3 extra bytes must not reach the result: 7
  // * 3 = 21.
  const ToolBytes pcx = PcxWrite8(7, 3, px.data(), MakePalette(1), {100, 200, 10, true, true});
  Decoded d;
  Decode(pcx, &d);
  ASSERT_NE(d.pixels, nullptr);
  EXPECT_EQ(d.w, 7);
  EXPECT_EQ(d.h, 3);
  EXPECT_EQ(d.bits, 8);
  EXPECT_EQ(d.size, 21);
  EXPECT_EQ(std::memcmp(d.pixels, px.data(), px.size()), 0);
  EXPECT_EQ(d.pal.colors[3].x, 255);

  Decoded noPal;
  // Without a palette to fill, the decoder must still return the pixels.
  Decode(pcx, &noPal, false);
  ASSERT_NE(noPal.pixels, nullptr);

  // Lines shorter than the width leave the rest of each row at 0.
  const std::vector<uint8_t> wide = Pattern(40, 3, 9);
  Decoded narrow;
  // 21 bytes are coded for rows of 40 pixels, so columns 21 to 39 receive no data.
  Decode(PcxWrite8(40, 3, wide.data(), MakePalette(1), {0, 0, 21, true, true}), &narrow);
  ASSERT_NE(narrow.pixels, nullptr);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 40; ++x) {
      ASSERT_EQ(narrow.pixels[y * 40 + x], x < 21 ? wide[y * 40 + x] : 0) << x << "," << y;
    }
  }
}

TEST(PcxDecode, RefusedHeaders) {
  const std::vector<uint8_t> px = Pattern(4, 4, 0);
  const ToolBytes good = PcxWrite8(4, 4, px.data(), MakePalette(0));
  // Byte 3 holds the bits per pixel and byte 65 the number of planes. Only 8 bits with 1 or 3
  // planes are accepted.
  for (const auto& c : {std::pair<size_t, uint8_t>{3, 4}, {65, 2}, {65, 0}}) {
    SCOPED_TRACE(c.first);
    ToolBytes bad = good;
    bad[c.first] = c.second;
    Decoded d;
    Decode(bad, &d);
    EXPECT_EQ(d.pixels, nullptr);
  }
  const struct {
    const char* what;
    uint32_t xmin, ymin, xmax, ymax;
  } sizes[] = {
      {"xmax below xmin", 5, 0, 4, 3},      {"ymax below ymin", 0, 9, 3, 2},
      {"width above 16384", 0, 0, 16384, 0}, {"height above 16384", 0, 0, 0, 65535},
      {"huge both ways", 0, 0, 65535, 65535},
  };
  for (const auto& c : sizes) {
    SCOPED_TRACE(c.what);
    ToolBytes bad = good;
    // The corners are inclusive: width is xmax - xmin + 1. An xmax of 16384 therefore means 16385
    // columns, one over the limit, and ymin 9 with ymax 2 gives a height of -6.
    Put16(bad, 4, c.xmin);
    Put16(bad, 6, c.ymin);
    Put16(bad, 8, c.xmax);
    Put16(bad, 10, c.ymax);
    Decoded d;
    const auto start = std::chrono::steady_clock::now();
    Decode(bad, &d);
    EXPECT_EQ(d.pixels, nullptr);
    // The refusal has to come from the header. Decoding or clearing a 65536 x 65536 picture first
    // would take far longer than this allows.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
  ToolBytes shortHeader(good.begin(), good.begin() + 100);
  Decoded d;
  Decode(shortHeader, &d);
  EXPECT_EQ(d.pixels, nullptr);
}

TEST(PcxDecode, APictureBiggerThanItsDataCouldCodeIsRefused) {
  // 16384 x 16384 declared in a few hundred bytes.
  const std::vector<uint8_t> px = Pattern(4, 4, 0);
  ToolBytes bad = PcxWrite8(4, 4, px.data(), MakePalette(0));
  Put16(bad, 8, 16383);
  Put16(bad, 10, 16383);
  // The line length is made to match the width, so the header agrees with itself and each side is
  // within the limit. What is left to refuse is the amount of data: a line of 16384 bytes needs at
  // least 522 coded bytes, over 8 million for the whole picture.
  Put16(bad, 66, 16384);
  Decoded d;
  Decode(bad, &d);
  EXPECT_EQ(d.pixels, nullptr);
}

TEST(PcxDecode, TwentyFourBitPlanes) {
  std::vector<uint8_t> rgb;
  for (int i = 0; i < 5 * 2; ++i) {
    // The red values are all 0xC0 or higher, so each must go through a run code even where it
    // stands alone.
    rgb.push_back(uint8_t(0xC0 + i));
    rgb.push_back(uint8_t(i));
    rgb.push_back(7);
  }
  Decoded d;
  Decode(PcxWrite24(5, 2, rgb.data()), &d);
  ASSERT_NE(d.pixels, nullptr);
  EXPECT_EQ(d.bits, 24);
  EXPECT_EQ(d.size, 30);
  for (int p = 0; p < 10; ++p) {
    EXPECT_EQ(d.pixels[p * 3 + _rgb_r_shift_24 / 8], rgb[p * 3]);
    EXPECT_EQ(d.pixels[p * 3 + _rgb_g_shift_24 / 8], rgb[p * 3 + 1]);
    EXPECT_EQ(d.pixels[p * 3 + _rgb_b_shift_24 / 8], rgb[p * 3 + 2]);
  }
}

TEST(SprRead, PaletteSearchStopsAtTheNextSubfile) {
  const ToolPalette a = MakePalette(11), b = MakePalette(222);
  const std::vector<uint8_t> px = Pattern(4, 4, 1);
  SprImage first = SprImageFromPixels(0, 0, 0, 0, 4, 4, px.data(), a);
  // This picture is followed directly by the next subfile, which has a marker and palette of its
  // own. A search that ran on to the end of the stream would give image 0 the colours of image 1.
  first.pcx = PcxWrite8(4, 4, px.data(), a, {0, 0, -1, false, true});  // no marker
  std::vector<SprImage> images = {first, SprImageFromPixels(0, 1, 0, 0, 4, 4, px.data(), b)};
  SprArchive* archive = ReadBytes(SprWrite(images));
  ASSERT_NE(archive, nullptr);
  Palette* pal = SprArchivePal(archive, 0);
  // Index 45 is the red of entry 15, the last of the 16 colours kept in the PCX header: 15 + 11 =
  // 26.
  EXPECT_EQ(pal->colors[15].r, a[45]) << "header colours";
  EXPECT_EQ(pal->colors[100].r, 0) << "black, not the next picture's palette";
  ExpectPalette(archive, 1, b);
  SprArchiveFree(archive);
}

// Hostile archives.

class SprHostile : public ::testing::Test {
 protected:
  Fixture f;
  ToolBytes good = f.Bytes();
  // Finds subfile i by following the chain: the first four bytes of each subfile hold the offset
  // of the next one, low byte first. It walks the good archive, so the result holds for a patched
  // copy whatever was changed there.
  size_t Subfile(int i) {
    size_t at = kSprHeaderBytes;
    // The top byte is widened before the shift, since shifting it by 24 as an int could run into
    // the sign bit.
    for (int k = 0; k < i; ++k) at = good[at] | good[at + 1] << 8 | good[at + 2] << 16 | size_t(good[at + 3]) << 24;
    return at;
  }
  // Runs both readers on the same bytes, since each walks the chain itself. Three bytes stand
  // ahead of the archive to show that the position after a failure is the starting point, not 0.
  void ExpectRefused(const ToolBytes& bytes) {
    const auto start = std::chrono::steady_clock::now();
    ToolBytes stream(3, 0);
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    MemStream s(stream);
    VFileSeek(s.file, 3, SEEK_SET);
    EXPECT_EQ(SprReadStream(s.file), nullptr);
    EXPECT_EQ(VFileTell(s.file), 3);
    // The last image is asked for, so the walk must pass every subfile.
    const int32_t request[] = {0, 0, 9000, 1, -1, -1};
    EXPECT_EQ(SprReadStreamSubset(s.file, request), nullptr);
    EXPECT_EQ(VFileTell(s.file), 3);
    // The limit catches a walk that circles through the chain, or one that believes a huge count.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  }
};

TEST_F(SprHostile, HeaderFaults) {
  ToolBytes bad = good;
  // Byte 11 is the last of the signature, just before the version field at 12.
  bad[11] = '!';
  ExpectRefused(bad);
  bad = good;
  Put32(bad, 12, 0x01000101);
  ExpectRefused(bad);
  // One byte less than the 512-byte header.
  ExpectRefused(ToolBytes(good.begin(), good.begin() + 511));
  // The first two counts are negative when read as signed. The last is small but still impossible:
  // every subfile needs a 32-byte header, so size / 32 + 1 of them cannot fit.
  for (uint32_t count : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, uint32_t(good.size() / 32 + 1)}) {
    SCOPED_TRACE(count);
    bad = good;
    Put32(bad, 20, count);
    ExpectRefused(bad);
  }
}

TEST_F(SprHostile, OffsetFaults) {
  for (uint32_t first : {0xFFFFFFF0u, uint32_t(good.size() + 1), 0x7FFFFFFFu}) {
    SCOPED_TRACE(first);
    ToolBytes bad = good;
    // Offset 24 holds the position of the first subfile. 0xFFFFFFF0 would be a small step
    // backwards if it were taken as signed.
    Put32(bad, 24, first);
    ExpectRefused(bad);
  }
  // The second subfile points back to the first: a loop.
  ToolBytes loop = good;
  // The number of subfiles still looks right, so a reader that just counts would load the same
  // pictures again. The walk has to insist on moving forward.
  Put32(loop, Subfile(1), uint32_t(kSprHeaderBytes));
  ExpectRefused(loop);
  // A subfile pointing at itself.
  ToolBytes self = good;
  Put32(self, Subfile(0), uint32_t(kSprHeaderBytes));
  ExpectRefused(self);
  // A subfile header cut short by the end of the stream.
  ToolBytes cut = good;
  // 10 bytes remain where the subfile header needs 32.
  Put32(cut, Subfile(3), uint32_t(good.size() - 10));
  ExpectRefused(cut);
}

TEST_F(SprHostile, LinkFaults) {
  // For image 3 a link must name an image before it. 3 is the image itself and 4 comes later;
  // 0x8000 and 0xFFFF are past the count, and negative if read as a signed 16-bit value.
  for (uint32_t link : {3u, 4u, 0xFFFFu, 0x8000u}) {
    SCOPED_TRACE(link);
    ToolBytes bad = good;
    Put16(bad, Subfile(3) + 16, link);
    ExpectRefused(bad);
  }
}

TEST_F(SprHostile, PictureFaults) {
  // The picture starts right behind the subfile header, so PCX header fields are patched relative
  // to this.
  const size_t pcx = Subfile(0) + kSprSubfileBytes;
  ToolBytes bad = good;
  Put16(bad, pcx + 4, 20);  // xmin above xmax
  ExpectRefused(bad);
  bad = good;
  Put16(bad, pcx + 8, 65535);
  Put16(bad, pcx + 10, 65535);
  ExpectRefused(bad);
  bad = good;
  // Four planes, which the decoder does not accept. One bad picture refuses the whole archive.
  bad[pcx + 65] = 4;
  ExpectRefused(bad);
  // A huge picture length is only a marker: the picture decodes as usual.
  ToolBytes length = good;
  Put32(length, Subfile(0) + 4, 0x7FFFFFFF);
  SprArchive* archive = ReadBytes(length);
  EXPECT_NE(archive, nullptr);
  SprArchiveFree(archive);
}

// Selected images.

TEST(SprReadSubset, StoresOnlyTheRequestedImages) {
  Fixture f;
  const ToolBytes bytes = f.Bytes();
  MemStream s(bytes);
  // The pairs are in the opposite order to the file, to show that slots follow the file and not
  // the request.
  const int32_t request[] = {5, 2, 0, 1, -1, 0};
  SprArchive* archive = SprReadStreamSubset(s.file, request);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(VFileTell(s.file), 0);
  ASSERT_EQ(SprArchiveSpriteCount(archive), 2);
  // A subset load leaves the version at 0, while a whole load stores the one from the file.
  EXPECT_EQ(archive->fileVersion, 0);
  // File order: (0, 1) first. It is the first image this load decodes, so
  // its own palette is read although its same-palette flag is set.
  EXPECT_EQ(SprArchiveFind(archive, 0, 1), 0);
  EXPECT_EQ(SprArchiveFind(archive, 5, 2), 1);
  ExpectPixels(archive, 0, f.px1, 5, 9);
  ExpectPixels(archive, 1, f.px2, 64, 3);
  ASSERT_EQ(SprArchivePalCount(archive), 2);
  ExpectPalette(archive, 0, f.palB);
  // Unlike in a whole load, each decoded record owns its own buffer.
  EXPECT_EQ(SprArchiveSprite(archive, 0)->ownsData, 1);
  SprArchiveFree(archive);
}

TEST(SprReadSubset, LinkedImages) {
  Fixture f;
  TempDir dir;
  const ToolBytes bytes = f.Bytes();
  const std::string path = dir.Write("kfm.sff", std::string(bytes.begin(), bytes.end()));
  // The link target was stored: the linked image shares its pixels.
  const int32_t both[] = {0, 0, 7, 7, -1, -1};
  SprArchive* archive = SprReadFileSubset(path.c_str(), both);
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(SprArchiveSpriteCount(archive), 2);
  Sprite* linked = SprArchiveSprite(archive, 1);
  EXPECT_EQ(linked->data, SprArchiveSprite(archive, 0)->data);
  EXPECT_EQ(linked->ownsData, 0);
  EXPECT_EQ(linked->ownsRows, 0);
  EXPECT_EQ(linked->axisX, 11);
  SprArchiveFree(archive);
  // Not stored: the request stays unfilled.
  const int32_t linkOnly[] = {7, 7, -1, -1};
  archive = SprReadFileSubset(path.c_str(), linkOnly);
  // An image that cannot be filled is not an error: the result is an archive with nothing in it,
  // not null.
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(SprArchiveSpriteCount(archive), 0);
  SprArchiveFree(archive);
  EXPECT_EQ(SprReadFileSubset((dir / "none.sff").c_str(), both), nullptr);
}

TEST(SprReadSubset, DuplicatesCountTowardsTheRequestCount) {
  const ToolPalette pal = MakePalette(0);
  const std::vector<uint8_t> px = Pattern(3, 3, 2);
  std::vector<SprImage> images = {SprImageFromPixels(1, 1, 0, 0, 3, 3, px.data(), pal),
                                  SprImageFromPixels(1, 1, 5, 0, 3, 3, px.data(), pal),
                                  SprImageFromPixels(2, 2, 0, 0, 3, 3, px.data(), pal)};
  const ToolBytes bytes = SprWrite(images);
  MemStream s(bytes);
  // (1, 1) is in the file twice: both copies are stored and the walk ends
  // before (2, 2).
  const int32_t request[] = {1, 1, 2, 2, -1, 0};
  SprArchive* archive = SprReadStreamSubset(s.file, request);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(SprArchiveSpriteCount(archive), 2);
  EXPECT_EQ(SprArchiveFind(archive, 2, 2), -1);
  SprArchiveFree(archive);
  // The same pair asked twice: the walk reads to the end of the file.
  const int32_t twice[] = {2, 2, 2, 2, -1, 0};
  archive = SprReadStreamSubset(s.file, twice);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(SprArchiveSpriteCount(archive), 1);
  SprArchiveFree(archive);
  // The list ends at once, which gives an empty archive and not a failure.
  const int32_t none[] = {-1, 0};
  archive = SprReadStreamSubset(s.file, none);
  ASSERT_NE(archive, nullptr);
  EXPECT_EQ(SprArchiveSpriteCount(archive), 0);
  SprArchiveFree(archive);
}

TEST(SprRead, ArchiveWithoutImages) {
  SprArchive* archive = ReadBytes(SprWrite({}));
  ASSERT_NE(archive, nullptr);
  // With no images there is no sprite array, and lookup and count must cope with that.
  EXPECT_EQ(archive->sprites, nullptr);
  EXPECT_EQ(SprArchiveFind(archive, 0, 0), -1);
  EXPECT_EQ(SprArchiveSpriteCount(archive), 0);
  SprArchiveFree(archive);
}

}  // namespace

// Whole archives: every picture decodes into one block the archive owns.

namespace {
namespace block {

// The pictures' rules read literally, one byte at a time: the reference the
// reader's decoders are held to.
struct RefPicture {
  // Starts as refused, so each early return in RefDecode reports a refusal without further work.
  bool refused = true;
  int w = 0, h = 0, bits = 0;
  std::vector<uint8_t> px;
  std::vector<PalRgb> pal;
};

// s: the stream from the picture's first byte to its end; limit: where the
// palette search stops (-1: the stream's end), counted from s.
RefPicture RefDecode(const uint8_t* s, int64_t n, int64_t limit) {
  // Mirrors the format step by step and must stay simple enough to check by reading. Any change to
  // what the reader accepts has to be made here as well, or the random tests will disagree.
  RefPicture out;
  if (n < 128) return out;
  auto u16 = [&](int at) { return s[at] | s[at + 1] << 8; };
  const int planes = s[65];
  if (s[3] != 8 || (planes != 1 && planes != 3)) return out;
  const int w = u16(8) - u16(4) + 1, h = u16(10) - u16(6) + 1, bpl = u16(66);
  if (w <= 0 || h <= 0 || w > kPcxMaxSide || h > kPcxMaxSide) return out;
  const int64_t line = int64_t(planes) * bpl;
  // The fewest bytes that can code one line: a run of up to 63 costs two bytes, a single left-over
  // pixel one. A line of 130 needs 2 * 2 + 2 = 6, a line of 64 needs 3. A picture with less data
  // than that for all its lines is refused.
  const int64_t minLine = 2 * (line / 63) + std::min<int64_t>(line % 63, 2);
  if (int64_t(planes) * w * h > INT32_MAX || minLine * h > n - 128) return out;
  // The pixels start at 0, which is what remains in the columns a short line does not reach.
  out = {false, w, h, planes * 8, std::vector<uint8_t>(size_t(planes) * w * h, 0), {}};
  int64_t pos = 128;
  // Past the end of the stream each byte is 255, so a truncated picture still decodes to the end.
  auto get = [&]() -> int { return pos < n ? s[pos++] : 255; };
  const int offsets[3] = {_rgb_r_shift_24 / 8, _rgb_g_shift_24 / 8, _rgb_b_shift_24 / 8};
  for (int y = 0; y < h; ++y) {
    // The loop has no step of its own: the inner loop moves k. A line length of 0 reads no codes
    // at all.
    for (int64_t k = 0; k < line;) {
      int value = get(), count = 1;
      if (value >= 0xC0) {
        count = value & 63;
        value = get();
      }
      // Whatever is left of a run at the end of the line is dropped, so each line starts with a
      // new code. A count of 0 leaves k where it is.
      for (int j = 0; j < count && k < line; ++j, ++k) {
        // One coded line holds the planes one after another. With 6 bytes per plane, k = 8 is
        // plane 1, column 2.
        const int64_t plane = k / bpl, x = k % bpl;
        // Bytes beyond the width are padding: they use up the line but are not stored.
        if (x >= w) continue;
        if (planes == 1) out.px[size_t(y) * w + x] = uint8_t(value);
        else out.px[(size_t(y) * w + x) * 3 + offsets[plane]] = uint8_t(value);
      }
    }
  }
  if (planes == 1) {
    // Entries without a colour keep 0 in the fourth member, while those read from the file get
    // 255. The tests compare all four bytes, so the difference counts.
    out.pal.assign(256, PalRgb{0, 0, 0, 0});
    for (int i = 0; i < 16; ++i) out.pal[i] = {s[16 + 3 * i], s[17 + 3 * i], s[18 + 3 * i], 255};
    // The search goes on from where the pixel data stopped, so a 0x0C among the pixels is not
    // mistaken for the marker.
    const int64_t stop = limit >= 0 ? std::min(limit, n) : n;
    while (pos < stop && s[pos] != 0x0C) ++pos;
    if (pos < stop) {
      ++pos;
      for (int i = 0; i < 256; ++i) {
        // Separate declarators are evaluated from left to right, which keeps the reads in file
        // order. A palette that is cut short fills up with 255.
        const int r = get(), g = get(), b = get();
        out.pal[i] = {uint8_t(r), uint8_t(g), uint8_t(b), 255};
      }
    }
  }
  return out;
}

// A picture header of the given size and line length; planes 1 or 3.
ToolBytes Header(int w, int h, int bpl, int planes) {
  // RawPcx writes a one-plane header, so the plane count is patched in afterwards.
  ToolBytes out = RawPcx(w, h, bpl, {}, false);
  out[65] = uint8_t(planes);
  return out;
}

// A small linear congruential generator, so a failing round repeats exactly on every run. The low
// 8 bits are dropped because they repeat after short periods. Below needs n greater than 0.
struct Rng {
  uint32_t s;
  uint32_t Next() { return s = s * 1664525u + 1013904223u, s >> 8; }
  int Below(int n) { return int(Next() % uint32_t(n)); }
};

// One picture of a random layout: lines as long as the row, odd widths
// padded by one, lines up to 64 longer (the block decoder's limit) and
// beyond, lines shorter than the row; coded as an encoder would, or as raw
// codes whose runs cross line ends and include empty runs; with the
// palette, without it, or cut short with the stream.
ToolBytes RandomPicture(Rng& rng, bool last) {
  // A quarter of the pictures may be up to 90 wide, the rest up to 24; both sides are at least 1.
  const int w = 1 + rng.Below(rng.Below(4) == 0 ? 90 : 24), h = 1 + rng.Below(12);
  const int planes = rng.Below(8) == 0 ? 3 : 1;
  int bpl = w;
  switch (rng.Below(6)) {
    case 0: bpl = w + (w & 1); break;
    case 1: bpl = w + rng.Below(65); break;
    case 2: bpl = w + 64; break;
    case 3: bpl = w + 65 + rng.Below(40); break;
    // From 0 to w - 1, so a picture without any line data can occur too.
    case 4: bpl = rng.Below(w); break;
    default: break;
  }
  ToolBytes pcx = Header(w, h, bpl, planes);
  for (int i = 0; i < 48; ++i) pcx[16 + i] = uint8_t(rng.Next());
  const int64_t line = int64_t(planes) * bpl;
  if (rng.Below(3) == 0) {
    // Raw codes: about enough for the picture, runs anywhere.
    const int64_t codes = line * h / 3 + 4;
    for (int64_t i = 0; i < codes; ++i) {
      const int kind = rng.Below(10);
      if (kind < 3) pcx.push_back(uint8_t(rng.Below(0xC0)));
      else if (kind == 3) pcx.push_back(0xC0), pcx.push_back(uint8_t(rng.Next()));
      else pcx.push_back(uint8_t(0xC0 | rng.Below(64))), pcx.push_back(uint8_t(rng.Next()));
    }
  } else {
    // At least one element, so data() points to something even when the line is empty; the encoder
    // is still given the true length.
    std::vector<uint8_t> row(size_t(std::max<int64_t>(line, 1)));
    for (int y = 0; y < h; ++y) {
      uint8_t v = 0;
      for (auto& b : row) {
        // The value changes about one time in three, which makes short runs. A quarter of the
        // changes give 0xC0 or more, and the others are below 48, which includes the marker value
        // 0x0C.
        if (rng.Below(3) == 0) v = uint8_t(rng.Below(4) == 0 ? 0xC0 + rng.Below(64) : rng.Below(48));
        b = v;
      }
      PcxEncodeLine(pcx, row.data(), size_t(line));
    }
  }
  const int tail = rng.Below(8);
  if (last && tail == 0) {
    // Cuts up to 11 bytes but never into the 128-byte header. This is done to the last picture
    // alone, since an earlier one would have the next subfile behind it and not the end of the
    // stream.
    pcx.resize(pcx.size() - std::min<size_t>(pcx.size() - 128, size_t(rng.Below(12))));
  } else if (planes == 1 && tail != 1) {
    // A stray byte that the marker search must step over. Should it be 0x0C itself, the palette
    // starts one byte early, for the reader and the reference alike.
    if (tail == 2) pcx.push_back(uint8_t(rng.Next()));
    pcx.push_back(0x0C);
    for (int i = 0; i < 768; ++i) pcx.push_back(uint8_t(rng.Next()));
  }
  return pcx;
}

// A random archive: pictures, links to earlier images, same-palette flags.
std::vector<SprImage> RandomImages(Rng& rng) {
  std::vector<SprImage> images;
  const int n = 1 + rng.Below(12);
  for (int i = 0; i < n; ++i) {
    SprImage img;
    img.group = rng.Below(4);
    img.image = i;
    img.axisX = rng.Below(200) - 100;
    img.axisY = rng.Below(200) - 100;
    if (i > 0 && rng.Below(5) == 0) {
      // The target is an earlier image, as the format demands, and may itself be a link.
      img.link = rng.Below(i);
    } else {
      // The first image can have the flag as well, when there is no earlier palette to share.
      img.samePalette = rng.Below(2) == 0;
      img.pcx = RandomPicture(rng, i + 1 == n);
    }
    images.push_back(img);
  }
  return images;
}

// Holds a loaded archive to the reference: each picture decoded on its own
// from the archive's bytes, palettes counted and bound by the same-palette
// rules, links sharing their target's pixels and rows.
void ExpectAsReference(SprArchive* archive, const ToolBytes& bytes, const std::vector<SprImage>& images) {
  std::vector<RefPicture> refs;
  size_t at = kSprHeaderBytes;
  bool refused = false;
  for (const SprImage& img : images) {
    // Subfiles follow one another without gaps, so the positions come from the picture sizes. A
    // linked image has no picture and takes up just its header.
    const size_t next = at + kSprSubfileBytes + img.pcx.size();
    RefPicture ref;
    if (img.link < 0) {
      // The data runs to the end of the whole archive, not of this picture: a picture that is too
      // short reads on into the next subfile. Only the palette search stops at the next subfile.
      ref = RefDecode(bytes.data() + at + kSprSubfileBytes, int64_t(bytes.size() - at - kSprSubfileBytes),
                      int64_t(next - at - kSprSubfileBytes));
      refused = refused || ref.refused;
    }
    // Links get an unused entry, so that refs keeps the same indices as images.
    refs.push_back(ref);
    at = next;
  }
  if (refused) {
    EXPECT_EQ(archive, nullptr);
    return;
  }
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(SprArchiveSpriteCount(archive), int(images.size()));
  // Counts the palettes expected so far and remembers the slot of the latest one, or -1 while
  // there is none.
  int palettes = 0, last = -1;
  for (size_t i = 0; i < images.size(); ++i) {
    SCOPED_TRACE(::testing::Message() << "image " << i);
    const Sprite* spr = SprArchiveSprite(archive, int(i));
    EXPECT_EQ(ArrayKey1(archive->sprites, int(i)), images[i].group);
    EXPECT_EQ(spr->axisX, images[i].axisX);
    EXPECT_EQ(spr->axisY, images[i].axisY);
    EXPECT_EQ(spr->ownsData, 0);
    EXPECT_EQ(spr->ownsRows, 0);
    if (images[i].link >= 0) {
      const Sprite* target = SprArchiveSprite(archive, images[i].link);
      EXPECT_EQ(spr->data, target->data);
      EXPECT_EQ(spr->rowOffsets, target->rowOffsets);
      EXPECT_EQ(spr->palSlot, target->palSlot);
      continue;
    }
    const RefPicture& ref = refs[i];
    ASSERT_EQ(spr->width, ref.w);
    ASSERT_EQ(spr->height, ref.h);
    ASSERT_EQ(spr->bitsPerPixel, ref.bits);
    ASSERT_EQ(spr->dataSize, ref.px.size());
    EXPECT_EQ(std::memcmp(spr->data, ref.px.data(), ref.px.size()), 0);
    for (int y = 0; y < ref.h; ++y) ASSERT_EQ(spr->rowOffsets[y], y * ref.w * ref.bits / 8) << "row " << y;
    // An 8-bit picture brings its own palette unless it asks for the previous one and there is one
    // to share.
    const bool palRead = ref.bits == 8 && !(last >= 0 && images[i].samePalette);
    if (palRead) {
      ASSERT_EQ(spr->palSlot, palettes);
      const Palette* pal = SprArchivePal(archive, palettes);
      EXPECT_EQ(std::memcmp(pal->colors, ref.pal.data(), 256 * sizeof(PalRgb)), 0);
      last = palettes++;
    } else {
      // An 8-bit image that gets here has the flag set and takes the latest palette; a 24-bit one
      // has none and stays at -1.
      EXPECT_EQ(spr->palSlot, ref.bits == 8 && images[i].samePalette ? last : -1);
    }
  }
  EXPECT_EQ(SprArchivePalCount(archive), palettes);
}

// Each picture decoded alone from the archive's stream, into a buffer of
// its own, as the subset readers and single pictures decode.
void ExpectPicturesAloneAsReference(const ToolBytes& bytes, const std::vector<SprImage>& images) {
  MemStream s(bytes);
  size_t at = kSprHeaderBytes;
  for (size_t i = 0; i < images.size(); ++i) {
    const size_t picture = at + kSprSubfileBytes, next = picture + images[i].pcx.size();
    at = next;
    if (images[i].link >= 0) continue;
    SCOPED_TRACE(::testing::Message() << "picture " << i << " alone");
    const RefPicture ref = RefDecode(bytes.data() + picture, int64_t(bytes.size() - picture), int64_t(next - picture));
    ASSERT_EQ(VFileSeek(s.file, int64_t(picture), SEEK_SET), 0);
    int32_t w = 0, h = 0, bits = 0, size = 0;
    Palette pal;
    // The bound is a position in the stream, whereas RefDecode above takes its limit from the
    // start of the picture.
    uint8_t* px = PcxDecodeBounded(s.file, &w, &h, &bits, &size, &pal, int64_t(next));
    ASSERT_EQ(px == nullptr, ref.refused);
    if (!px) continue;
    EXPECT_EQ(w, ref.w);
    EXPECT_EQ(h, ref.h);
    EXPECT_EQ(bits, ref.bits);
    ASSERT_EQ(size_t(size), ref.px.size());
    EXPECT_EQ(std::memcmp(px, ref.px.data(), ref.px.size()), 0);
    // The palette is filled for 8-bit pictures, so it is compared and released only in that case;
    // pal has no initial value.
    if (bits == 8) {
      EXPECT_EQ(std::memcmp(pal.colors, ref.pal.data(), 256 * sizeof(PalRgb)), 0);
      PalRelease(&pal);
    }
    UtilFree(px);
  }
}

}  // namespace block

TEST(SprReadBlock, RandomArchivesDecodeAsThePicturesSay) {
  // With a fixed seed, the round number in the trace is enough to find a failing archive again.
  block::Rng rng{20};
  int loaded = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    const std::vector<SprImage> images = block::RandomImages(rng);
    const ToolBytes bytes = SprWrite(images);
    SprArchive* archive = ReadBytes(bytes);
    block::ExpectAsReference(archive, bytes, images);
    block::ExpectPicturesAloneAsReference(bytes, images);
    loaded += archive != nullptr;
    // May be null for a refused archive, which SprArchiveFree accepts.
    SprArchiveFree(archive);
  }
  // When a picture is refused, the comparison ends after checking for null. This bound keeps the
  // generator from drifting into input that is mostly refused and tests little.
  EXPECT_GT(loaded, 200) << "most random archives load";
}

// Each layout after a picture whose block stores spill past its end: the
// spill must never show in the next picture, nor reach past the block (a
// one-pixel picture last).
TEST(SprReadBlock, EveryLineLayoutAfterASpillingPicture) {
  const struct {
    const char* what;
    int w, h, bpl, planes;
  } layouts[] = {
      {"lines as long as the row", 16, 3, 16, 1},   {"odd width padded by one", 7, 4, 8, 1},
      {"lines 64 longer", 5, 3, 69, 1},             {"lines 65 longer", 5, 3, 70, 1},
      {"lines shorter than the row", 20, 3, 9, 1},  {"no line at all", 4, 2, 0, 1},
      {"24-bit planes", 6, 3, 6, 3},                {"24-bit short planes", 6, 2, 4, 3},
      {"one pixel", 1, 1, 1, 1},                    {"one pixel, line 64 longer", 1, 1, 65, 1},
  };
  const ToolPalette pal = MakePalette(3);
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.what);
    // A long run of 0xEE first, stored as a whole block past its picture.
    const std::vector<uint8_t> px(3 * 33, 0xEE);
    std::vector<SprImage> images = {SprImageFromPixels(0, 0, 0, 0, 3, 33, px.data(), pal)};
    ToolBytes pcx = block::Header(l.w, l.h, l.bpl, l.planes);
    std::vector<uint8_t> line(size_t(l.planes) * l.bpl);
    for (int y = 0; y < l.h; ++y) {
      // Values run from 1 to 50. They cannot be confused with 0, which marks a pixel that was not
      // stored, or with 0xEE, which would be spill from the picture before.
      for (size_t k = 0; k < line.size(); ++k) line[k] = uint8_t(1 + (k * 7 + y) % 50);
      PcxEncodeLine(pcx, line.data(), line.size());
    }
    if (l.planes == 1) {
      pcx.push_back(0x0C);
      pcx.insert(pcx.end(), pal.begin(), pal.end());
    }
    SprImage img;
    img.image = 1;
    img.pcx = pcx;
    images.push_back(img);
    // A single pixel at the end leaves the least room for a store that writes a whole block at
    // once.
    images.push_back(SprImageFromPixels(0, 2, 0, 0, 1, 1, px.data(), pal, true));
    const ToolBytes bytes = SprWrite(images);
    SprArchive* archive = ReadBytes(bytes);
    block::ExpectAsReference(archive, bytes, images);
    SprArchiveFree(archive);
  }
}

TEST(SprReadBlock, ImagesBorrowRowsSharedByPitch) {
  Fixture f;
  // A second 13-wide picture, taller than the first.
  const std::vector<uint8_t> tall = Pattern(13, 11, 4);
  // Becomes slot 5, with the same pitch of 13 bytes as slot 0 but 11 rows instead of 7.
  f.images.push_back(SprImageFromPixels(8, 0, 0, 0, 13, 11, tall.data(), f.palA));
  SprArchive* archive = ReadBytes(SprWrite(f.images));
  ASSERT_NE(archive, nullptr);
  ASSERT_NE(archive->pixels, nullptr) << "the archive owns the block";
  const Sprite* first = SprArchiveSprite(archive, 0);
  const Sprite* second = SprArchiveSprite(archive, 5);
  EXPECT_EQ(first->rowOffsets, second->rowOffsets) << "one table per pitch";
  // Row 10 starts at 10 * 13 = 130. The shared table must be as long as the tallest picture of
  // that pitch needs.
  EXPECT_EQ(second->rowOffsets[10], 130);
  EXPECT_NE(SprArchiveSprite(archive, 1)->rowOffsets, first->rowOffsets);
  EXPECT_NE(SprArchiveSprite(archive, 1)->data, first->data);
  // A record freed on its own frees nothing it borrows; the archive frees
  // the block once (AddressSanitizer catches a second free).
  SpriteFree(SprArchiveSprite(archive, 0));
  EXPECT_EQ(SprArchiveSprite(archive, 0)->data, nullptr);
  // Slot 5 must still find its pixels and the row table it shared with the freed record.
  ExpectPixels(archive, 5, tall, 13, 11);
  EXPECT_EQ(SprArchiveFree(archive), 1);
}

TEST(SprReadBlock, ClearedArchiveIsReusedAndFreedOnce) {
  Fixture f;
  SprArchive* archive = ReadBytes(f.Bytes());
  ASSERT_NE(archive, nullptr);
  // A clone shares the block and gives it up when cleared, never frees it.
  SprArchive* clone = SprArchiveClone(archive);
  ASSERT_NE(clone, nullptr);
  EXPECT_EQ(clone->pixels, archive->pixels);
  EXPECT_EQ(SprArchiveClear(archive), 0) << "a base with a clone stays";
  EXPECT_EQ(SprArchiveClear(clone), 1);
  EXPECT_EQ(clone->pixels, nullptr);
  EXPECT_EQ(archive->cloneCount, 0);
  EXPECT_EQ(SprArchiveFree(clone), 1);
  // After its clone is gone, the base must still have all its pixels, palettes and links.
  ExpectFixture(archive, f);
  EXPECT_EQ(SprArchiveClear(archive), 1);
  EXPECT_EQ(archive->pixels, nullptr);
  EXPECT_EQ(SprArchiveSpriteCount(archive), 0);
  uint8_t px[4] = {};
  Sprite own;
  // A record that owns its pixels goes into an archive that held borrowed ones before. The final
  // free must release this buffer and must not touch the old block again.
  ASSERT_EQ(SpriteInit(&own, kSpriteRaw, px, 4, 1, 2, 2, 8, 0, 0), 1);
  EXPECT_EQ(SprArchiveAddSprite(archive, &own, 0, 0), 1);
  EXPECT_EQ(SprArchiveFree(archive), 1);
}

}  // namespace
