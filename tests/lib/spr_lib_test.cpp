/*
 * Tests sprite records and the archives that hold them, above all who owns pixels, row tables and
 * colours. MakeBase builds an archive whose records own their pixels, ReadBase one whose records
 * borrow from a block of the archive, and the ownership tests clone such bases. Clones share the
 * base's sprites but have their own palette records with borrowed colours, and each one raises the
 * base's cloneCount. A base refuses to be cleared or freed until that count is back at 0, so the
 * tests release clones first. The death tests check that bad slots and broken palette ownership
 * end the process.
 */
#include "lib/spr-lib.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "lib/spr-read.h"
#include "lib/vfile.h"
#include "spr-write.h"

namespace {

// Red wraps at 256, and blue is the seed throughout, so palettes with different seeds differ in
// every entry. Colours(256, 50) starts with (50, 0, 50).
std::vector<PalRgb> Colours(int n, uint8_t seed) {
  std::vector<PalRgb> c(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) c[i] = {uint8_t(i + seed), uint8_t(i), uint8_t(seed), 0};
  return c;
}

// A base archive as a loader builds it: two images with their own pixels,
// a third linked to the first (sharing its pixels and rows), an archive-owned
// buffer, and two palettes that own their colours.
SprArchive* MakeBase() {
  SprArchive* base = SprArchiveNew(3, 2);
  for (int number = 0; number < 2; ++number) {
    std::vector<PalRgb> c = Colours(256, uint8_t(number * 50));
    Palette pal;
    // The colours sit in a vector that dies at the end of this pass, so the palette must take its
    // own copy, which the last argument 1 asks for.
    PalInit(&pal, 256, c.data(), 1);
    EXPECT_EQ(SprArchiveAddPal(base, &pal, 0, number), 1);
  }
  for (int image = 0; image < 2; ++image) {
    uint8_t pixels[12];
    std::memset(pixels, image + 1, sizeof pixels);
    Sprite spr;
    // The 1 after the size asks for a copy of the pixels; the array is on the stack and is gone
    // after this pass.
    EXPECT_EQ(SpriteInit(&spr, kSpriteRaw, pixels, sizeof pixels, 1, 4, 3, 8, 1, 2), 1);
    SpriteBindPal(&spr, base, 0, 0);
    // From here the archive is responsible for the pixels and rows. The local record still points
    // at them and must not be passed to SpriteFree.
    EXPECT_EQ(SprArchiveAddSprite(base, &spr, 9, image), 1);
  }
  Sprite linked;
  // A shallow copy borrows the pixels and rows of slot 0, so the new axis belongs to this record
  // alone and freeing it must leave slot 0 intact.
  SpriteCopy(&linked, SprArchiveSprite(base, 0), 0);
  SpriteSetAxis(&linked, 7, 7);
  SprArchiveAddSprite(base, &linked, 9, 5);
  // No sprite points into this buffer. It is there so that clearing or freeing the archive has
  // something of its own to release exactly once.
  base->pixels = std::calloc(64, 1);
  return base;
}

// The same kinds of images as the sprite archive reader builds them: their
// pixels and rows borrowed from one block that the archive owns.
SprArchive* ReadBase() {
  ToolPalette pal{};
  for (int i = 0; i < 768; ++i) pal[i] = uint8_t(i);
  const uint8_t a[12] = {1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3}, b[6] = {4, 5, 6, 7, 8, 9};
  // The keys (9, 0), (9, 1) and (9, 5) match those of MakeBase, with the last again linked to the
  // first image, so both bases fit the same tests.
  const ToolBytes bytes = SprWrite({SprImageFromPixels(9, 0, 1, 2, 4, 3, a, pal),
                                    SprImageFromPixels(9, 1, 1, 2, 3, 2, b, pal), SprImageLinked(9, 5, 7, 7, 0)});
  VFile* file = VFileMemOpen(bytes.data(), bytes.size(), "rb");
  SprArchive* base = SprReadStream(file);
  // The stream and its bytes go away before the archive is used, so the archive must hold
  // everything it needs.
  VFileClose(file);
  EXPECT_NE(base, nullptr);
  EXPECT_NE(base->pixels, nullptr);
  return base;
}

// The pixels are valid and a copy is asked for, so the size alone causes the refusal. The record
// starts uninitialised: SpriteInit must set its fields even when it fails, or these checks would
// read garbage.
TEST(Sprite, InitRefusesEmptySizesAndOwnsNothingThen) {
  uint8_t pixels[16] = {};
  const struct {
    int32_t w, h;
  } bad[] = {{0, 4}, {4, 0}, {-1, 4}, {4, -3}};
  for (const auto& b : bad) {
    Sprite spr;
    EXPECT_EQ(SpriteInit(&spr, kSpriteRaw, pixels, sizeof pixels, 1, b.w, b.h, 8, 0, 0), 0);
    EXPECT_EQ(spr.ownsData, 0);
    EXPECT_EQ(spr.ownsRows, 0);
    EXPECT_EQ(spr.data, nullptr);
    EXPECT_EQ(spr.rowOffsets, nullptr);
    EXPECT_EQ(spr.palSlot, -1);
  }
}

TEST(Sprite, InitCopyRowsAndColourCount) {
  uint8_t pixels[24];
  for (int i = 0; i < 24; ++i) pixels[i] = uint8_t(i);
  Sprite spr;
  // 4 x 2 pixels at 3 bytes each fill the 24 bytes exactly.
  ASSERT_EQ(SpriteInit(&spr, kSpriteRaw, pixels, sizeof pixels, 1, 4, 2, 24, 3, 4), 1);
  EXPECT_EQ(spr.colourCount, 0);
  EXPECT_EQ(spr.ownsData, 1);
  EXPECT_NE(spr.data, pixels);
  EXPECT_EQ(std::memcmp(spr.data, pixels, sizeof pixels), 0);
  // Row offsets are in bytes: one row is 4 pixels of 3 bytes, so row 1 starts at 12.
  EXPECT_EQ(spr.rowOffsets[1], 12);
  EXPECT_EQ(SpriteSetRows(&spr, nullptr), 0) << "already has rows";
  SpriteFree(&spr);
  EXPECT_EQ(spr.data, nullptr);

  // With the copy flag 0 the record points at the caller's array, and SpriteFree must leave that
  // array alone.
  ASSERT_EQ(SpriteInit(&spr, kSpriteRaw, pixels, 8, 0, 4, 2, 8, 0, 0), 1);
  EXPECT_EQ(spr.colourCount, 256);
  EXPECT_EQ(spr.data, pixels);
  EXPECT_EQ(spr.ownsData, 0);
  EXPECT_EQ(spr.palSlot, -1);
  EXPECT_EQ(SprBytesPerPixel(16), 2);
  EXPECT_EQ(SprBytesPerPixel(24), 3);
  SpriteFree(&spr);
  SpriteFree(nullptr);
}

TEST(Sprite, CopiesShallowAndDeep) {
  uint8_t pixels[6] = {1, 2, 3, 4, 5, 6};
  Sprite src, shallow, deep;
  ASSERT_EQ(SpriteInit(&src, kSpriteRaw, pixels, 6, 1, 3, 2, 8, 0, 0), 1);
  EXPECT_EQ(SpriteCopy(&shallow, &src, 0), 1);
  EXPECT_EQ(shallow.data, src.data);
  EXPECT_EQ(shallow.ownsData, 0);
  EXPECT_EQ(shallow.ownsRows, 0);
  EXPECT_EQ(SpriteCopy(&deep, &src, 1), 1);
  EXPECT_NE(deep.data, src.data);
  EXPECT_NE(deep.rowOffsets, src.rowOffsets);
  EXPECT_EQ(deep.ownsData, 1);
  EXPECT_EQ(std::memcmp(deep.data, pixels, 6), 0);
  // The shallow copy goes first. If it released what it borrows, freeing src below would be a
  // second free.
  SpriteFree(&shallow);
  SpriteFree(&deep);
  SpriteFree(&src);

  Sprite bitmapLike = {};
  bitmapLike.storage = kSpriteBitmap;
  // The data pointer is null and the size is 1 GiB, so a deep copy that trusted dataSize would
  // read from a null pointer instead of returning 0.
  bitmapLike.dataSize = 1u << 30;
  Sprite out;
  EXPECT_EQ(SpriteCopy(&out, &bitmapLike, 1), 0) << "a bitmap is not dataSize bytes";
  EXPECT_EQ(out.ownsData, 0);
}

TEST(Sprite, SetRowsUsesTheGivenTableOrItsOwn) {
  Sprite spr = {};
  spr.width = 5;
  spr.height = 3;
  spr.bitsPerPixel = 16;
  int32_t table[3];
  EXPECT_EQ(SpriteSetRows(&spr, table), 3);
  EXPECT_EQ(spr.rowOffsets, table);
  EXPECT_EQ(spr.ownsRows, 0);
  // Row 2 starts after two rows of 5 pixels at 2 bytes each: 2 * 10 = 20.
  EXPECT_EQ(table[2], 20);
  // SpriteSetRows refuses a record that already has rows, so the borrowed table is detached by
  // hand first.
  spr.rowOffsets = nullptr;
  EXPECT_EQ(SpriteSetRows(&spr, nullptr), 3);
  EXPECT_EQ(spr.ownsRows, 1);
  EXPECT_EQ(spr.rowOffsets[1], 10);
  SpriteFree(&spr);
}

TEST(Sprite, BindsOnlyAPaletteOfItsColourCount) {
  SprArchive* archive = SprArchiveNew(1, 2);
  std::vector<PalRgb> c16 = Colours(16, 0), c256 = Colours(256, 0);
  Palette small, full;
  // The last argument 0 makes the palettes borrow their colours, so both vectors must outlive the
  // archive.
  PalInit(&small, 16, c16.data(), 0);
  PalInit(&full, 256, c256.data(), 0);
  SprArchiveAddPal(archive, &small, 1, 0);
  SprArchiveAddPal(archive, &full, 1, 1);
  uint8_t px[1] = {};
  Sprite spr;
  SpriteInit(&spr, kSpriteRaw, px, 1, 0, 1, 1, 8, 0, 0);
  // An 8-bit sprite has colourCount 256, so the 16-colour palette under (1, 0) is refused and the
  // slot stays at -1.
  EXPECT_EQ(SpriteBindPal(&spr, archive, 1, 0), 0);
  EXPECT_EQ(spr.palSlot, -1);
  EXPECT_EQ(SpriteBindPal(&spr, archive, 1, 7), 0);
  // The result 1 means success and is not the slot; the slot is read from palSlot on the next
  // line, where it happens to be 1 as well.
  EXPECT_EQ(SpriteBindPal(&spr, archive, 1, 1), 1);
  EXPECT_EQ(spr.palSlot, 1);
  SpriteFree(&spr);
  SprArchiveFree(archive);
}

TEST(SprArchive, KeysCountsAndEmptyArchives) {
  SprArchive* empty = SprArchiveNew(0, 0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SprArchiveFind(empty, 0, 0), -1);
  EXPECT_EQ(SprArchiveFindPal(empty, 0, 0), -1);
  EXPECT_EQ(SprArchiveSpriteByKey(empty, 0, 0), nullptr);
  EXPECT_EQ(SprArchivePalByKey(empty, 0, 0), nullptr);
  EXPECT_EQ(SprArchiveSpriteCount(empty), 0);
  EXPECT_EQ(SprArchivePalCount(empty), 0);
  EXPECT_EQ(SprArchiveFree(empty), 1);
  EXPECT_EQ(SprArchiveFree(nullptr), 1);

  SprArchive* archive = SprArchiveAlloc();
  uint8_t px[4] = {};
  Sprite a, b;
  SpriteInit(&a, kSpriteRaw, px, 4, 1, 2, 2, 8, 0, 0);
  SpriteInit(&b, kSpriteRaw, px, 4, 1, 2, 2, 8, 5, 5);
  EXPECT_EQ(SprArchiveAddSprite(archive, &a, 3, 4), 1);
  // A key that is already present is accepted, and both records stay. Lookup by key finds slot 0;
  // the second record can be reached by its slot.
  EXPECT_EQ(SprArchiveAddSprite(archive, &b, 3, 4), 1);
  EXPECT_EQ(SprArchiveSpriteCount(archive), 2);
  EXPECT_EQ(SprArchiveFind(archive, 3, 4), 0) << "the lower slot wins";
  EXPECT_EQ(SprArchiveSpriteByKey(archive, 3, 4)->axisX, 0);
  EXPECT_EQ(SprArchiveSprite(archive, 1)->axisX, 5);
  EXPECT_EQ(SprPixelsRead(archive, 1), SprArchiveSprite(archive, 1)->data);
  // 7 is neither of the storage kinds used here, so there is no pixel address to give and the
  // result must be null.
  SprArchiveSprite(archive, 1)->storage = 7;
  EXPECT_EQ(SprPixelsWrite(archive, 1), nullptr);
  // Put back before the free, which has to know how the pixels are stored in order to release
  // them.
  SprArchiveSprite(archive, 1)->storage = kSpriteRaw;
  EXPECT_EQ(SprArchiveFree(archive), 1);
}

// Frees the base and every kind of clone in one order. Run under
// AddressSanitizer and LeakSanitizer, a double free or a leak fails.
void FreeInOrder(const std::vector<int>& order, SprArchive* (*makeBase)()) {
  SprArchive* base = makeBase();
  SprArchive* clone1 = SprArchiveClone(base);
  SprArchive* clone2 = SprArchiveClone(base);
  SprArchive* cloneOfClone = SprArchiveClone(clone1);
  // This clone is made in an archive that already exists, the second way of cloning, so that its
  // release is covered as well.
  SprArchive* into = SprArchiveNew(0, 1);
  ASSERT_EQ(SprArchiveCloneInto(into, clone2), into);
  ASSERT_EQ(cloneOfClone->base, base) << "a clone's base is never a clone";
  ASSERT_EQ(into->base, base);
  // The clone of a clone and the target of CloneInto both count directly on the base, which gives
  // 4.
  ASSERT_EQ(base->cloneCount, 4);
  SprArchive* clones[4] = {clone1, clone2, cloneOfClone, into};
  int alive = 4;
  for (int k : order) {
    // Both calls must change nothing while a clone lives. They are repeated before every release,
    // so the base is tried with 4, 3, 2 and 1 clones left.
    EXPECT_EQ(SprArchiveFree(base), 0) << "a base with live clones stays";
    EXPECT_EQ(SprArchiveClear(base), 0);
    EXPECT_EQ(SprArchiveFree(clones[k]), 1);
    EXPECT_EQ(base->cloneCount, --alive);
  }
  EXPECT_EQ(SprArchiveFree(base), 1);
}

TEST(SprArchiveOwnership, EveryFreeOrderOfClones) {
  const struct {
    const char* what;
    SprArchive* (*make)();
  } bases[] = {{"records owning their pixels", MakeBase}, {"records borrowing the archive's block", ReadBase}};
  for (const auto& b : bases) {
    SCOPED_TRACE(b.what);
    // next_permutation returns false after the last order in sorted sequence, so the list must
    // start sorted for all 4! = 24 orders to be tried.
    std::vector<int> order = {0, 1, 2, 3};
    int orders = 0;
    do {
      SCOPED_TRACE(::testing::Message() << order[0] << order[1] << order[2] << order[3]);
      FreeInOrder(order, b.make);
      ++orders;
    } while (std::next_permutation(order.begin(), order.end()));
    EXPECT_EQ(orders, 24);
  }
}

TEST(SprArchiveOwnership, ClonesShareSpritesAndOwnTheirPalettes) {
  SprArchive* base = MakeBase();
  SprArchive* a = SprArchiveClone(base);
  SprArchive* b = SprArchiveClone(base);
  // The sprite array itself is shared, so a change to a sprite through one archive shows in all of
  // them. The palette array is separate.
  EXPECT_EQ(a->sprites, base->sprites);
  EXPECT_EQ(SprArchivePalCount(a), SprArchivePalCount(base));
  EXPECT_NE(a->palettes, base->palettes);
  EXPECT_EQ(SprArchivePal(a, 0)->ownsColors, 0);
  EXPECT_EQ(SprArchivePal(a, 0)->colors, SprArchivePal(base, 0)->colors);

  // Choosing palette 1 for clone a changes only a.
  EXPECT_EQ(SprArchivePalFromBase(a, 0, 1), 1);
  EXPECT_EQ(SprArchivePal(a, 0)->colors, SprArchivePal(base, 1)->colors);
  EXPECT_EQ(SprArchivePal(a, 0)->ownsColors, 0);
  EXPECT_EQ(SprArchivePal(b, 0)->colors, SprArchivePal(base, 0)->colors);
  // The effect is stored in the clone's palette record, not in the shared colours, so neither the
  // base nor the other clone may see it.
  PalEffectAdd(SprArchivePal(a, 0), 10, 0, 0);
  EXPECT_EQ(SprArchivePal(base, 1)->params.addR, 0);
  EXPECT_EQ(SprArchivePal(b, 0)->params.addR, 0);

  // The first key names the palette in the clone, the second the one in the base. An unknown key
  // on either side gives 0.
  EXPECT_EQ(SprArchivePalFromBaseByKey(b, 0, 0, 0, 1), 1);
  EXPECT_EQ(SprArchivePal(b, 0)->colors, SprArchivePal(base, 1)->colors);
  EXPECT_EQ(SprArchivePalFromBaseByKey(b, 0, 9, 0, 1), 0);
  EXPECT_EQ(SprArchivePalFromBaseByKey(b, 0, 0, 0, 9), 0);
  EXPECT_EQ(SprArchivePalFromBase(base, 0, 1), 0) << "not a clone";

  // The palette table brought up to date through the clone.
  PalGlobalInit();
  Palette* refreshed = SprArchivePalRefresh(a, 0);
  // Slot 0 of clone a now borrows base palette 1, whose first colour is (50, 0, 50), and the
  // effect above adds 10 to red: the entry is (60, 0, 50) packed to 565.
  EXPECT_EQ(refreshed->table[0], PalPack565(10 + 50, 0, 50));
  PalGlobalFree();

  EXPECT_EQ(SprArchiveFree(a), 1);
  EXPECT_EQ(SprArchiveFree(b), 1);
  EXPECT_EQ(SprArchiveFree(base), 1);
}

TEST(SprArchiveOwnership, CloneIntoGivesATargetWithoutPalettesItsOwn) {
  SprArchive* base = MakeBase();
  SprArchive* target = SprArchiveAlloc();
  ASSERT_EQ(SprArchiveCloneInto(target, base), target);
  ASSERT_NE(target->palettes, nullptr);
  ASSERT_EQ(SprArchivePalCount(target), 2);
  for (int slot = 0; slot < 2; ++slot) {
    EXPECT_EQ(ArrayKey2(target->palettes, slot), slot) << "palettes keep their slots";
    EXPECT_EQ(SprArchivePal(target, slot)->colors, SprArchivePal(base, slot)->colors);
    EXPECT_EQ(SprArchivePal(target, slot)->ownsColors, 0);
  }
  // A target with clones of its own is refused.
  SprArchive* sub = SprArchiveClone(target);
  SprArchive* other = SprArchiveNew(0, 1);
  SprArchive* holder = SprArchiveClone(other);
  // The clone called holder depends on other, so turning other into a clone would leave holder
  // with a base that is itself a clone. Once holder is freed the same call succeeds.
  EXPECT_EQ(SprArchiveCloneInto(other, base), nullptr);
  EXPECT_EQ(SprArchiveFree(holder), 1);
  // Re-targeting a clone releases its old base.
  SprArchive* second = MakeBase();
  EXPECT_EQ(SprArchiveCloneInto(other, second), other);
  EXPECT_EQ(SprArchiveCloneInto(other, base), other);
  EXPECT_EQ(second->cloneCount, 0);
  // The three are target, other and sub. The last was cloned from target, which is a clone, so it
  // counts on base.
  EXPECT_EQ(base->cloneCount, 3);
  for (SprArchive* a : {sub, target, other}) EXPECT_EQ(SprArchiveFree(a), 1);
  EXPECT_EQ(SprArchiveFree(second), 1);
  EXPECT_EQ(SprArchiveFree(base), 1);
}

TEST(SprArchiveOwnership, ClearEmptiesForReuse) {
  SprArchive* base = MakeBase();
  SprArchive* clone = SprArchiveClone(base);
  EXPECT_EQ(SprArchiveClear(base), 0);
  EXPECT_EQ(SprArchiveClear(clone), 1);
  EXPECT_EQ(clone->base, nullptr);
  EXPECT_EQ(clone->sprites, nullptr);
  EXPECT_EQ(base->cloneCount, 0);
  EXPECT_EQ(SprArchiveFree(clone), 1);

  EXPECT_EQ(SprArchiveClear(base), 1);
  EXPECT_EQ(base->pixels, nullptr);
  EXPECT_EQ(SprArchiveSpriteCount(base), 0);
  EXPECT_EQ(SprArchivePalCount(base), 0);
  // Reuse, then free: nothing is freed twice.
  uint8_t px[4] = {};
  Sprite spr;
  SpriteInit(&spr, kSpriteRaw, px, 4, 1, 2, 2, 8, 0, 0);
  SprArchiveAddSprite(base, &spr, 0, 0);
  // Slot numbers start again from 0 after a clear.
  EXPECT_EQ(SprArchiveFind(base, 0, 0), 0);
  EXPECT_EQ(SprArchiveClear(base), 1);
  EXPECT_EQ(SprArchiveFree(base), 1);
}

TEST(SprArchiveOwnership, BitmapStorageIsDestroyedThroughAllegro) {
  ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0);
  // create_bitmap uses the current colour depth. 16 bits must match the 2 bytes per pixel in the
  // size given to SpriteInit below.
  set_color_depth(16);
  BITMAP* bmp = create_bitmap(8, 4);
  ASSERT_NE(bmp, nullptr);
  SprArchive* archive = SprArchiveNew(1, 0);
  Sprite spr;
  ASSERT_EQ(SpriteInit(&spr, kSpriteBitmap, bmp, 8 * 4 * 2, 0, 8, 4, 16, 0, 0), 1);
  // SpriteInit was told to borrow the bitmap. Setting ownsData by hand passes it to the archive,
  // whose free must then destroy it.
  spr.ownsData = 1;
  SprArchiveAddSprite(archive, &spr, 0, 0);
  // For bitmap storage the record's data is the BITMAP itself, so the pixel address has to come
  // from its first line.
  EXPECT_EQ(SprPixelsWrite(archive, 0), bmp->line[0]);
  EXPECT_EQ(SprPixelsRead(archive, 0), bmp->line[0]);
  EXPECT_EQ(SprArchiveFree(archive), 1);
}

TEST(SprArchiveDeath, SlotsOutsideTheStoredRangeAreFatal) {
  SprArchive* base = MakeBase();
  // EXPECT_EXIT runs the call in a child process, so the base here survives and can be used again.
  // Its valid slots are 0 to 2 for sprites and 0 to 1 for palettes.
  EXPECT_EXIT(SprArchiveSprite(base, 3), ::testing::ExitedWithCode(1), "Assert failure in spr-lib");
  EXPECT_EXIT(SprArchiveSprite(base, -1), ::testing::ExitedWithCode(1), "Assert failure in spr-lib");
  EXPECT_EXIT(SprArchivePal(base, 2), ::testing::ExitedWithCode(1), "Assert failure in spr-lib");
  EXPECT_EXIT(SprArchivePalRefresh(base, 2), ::testing::ExitedWithCode(1), "Assert failure in spr-lib");
  EXPECT_EXIT(SprPixelsRead(base, 3), ::testing::ExitedWithCode(1), "Assert failure in spr-lib");
  SprArchive* clone = SprArchiveClone(base);
  EXPECT_EXIT(SprArchivePalFromBase(clone, 2, 0), ::testing::ExitedWithCode(1), "Assert failure in spr-lib");
  EXPECT_EXIT(SprArchivePalFromBase(clone, 0, 2), ::testing::ExitedWithCode(1), "Assert failure in spr-lib");
  // A clone's palette that owns its colours would dangle: cloning or
  // freeing such a clone is an assertion.
  std::vector<PalRgb> c = Colours(256, 1);
  // Overwriting the record loses nothing, because the colours it pointed at belong to the base.
  PalInit(SprArchivePal(clone, 0), 256, c.data(), 1);
  EXPECT_EXIT(SprArchiveClone(clone), ::testing::ExitedWithCode(1), "Assert failure in spr-lib");
  EXPECT_EXIT(SprArchiveFree(clone), ::testing::ExitedWithCode(1), "Assert failure in spr-lib");
  // Releasing the owned colours puts the clone back in order, so the free below succeeds in this
  // process.
  PalRelease(SprArchivePal(clone, 0));
  EXPECT_EQ(SprArchiveFree(clone), 1);
  EXPECT_EQ(SprArchiveFree(base), 1);
}

}  // namespace
