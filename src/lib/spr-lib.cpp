/*
 * Manages sprite records, which describe one image each, and the archives that hold such records
 * beside their palettes. A record carries flags telling whether it owns its pixels and its row
 * table, and freeing acts on those flags alone, so records can share buffers. An archive is filled
 * through the add functions, searched by key or slot, and cloned cheaply: a clone points at its
 * base's sprite array and pixel block but gets its own palette array. The base counts its clones
 * and can be neither cleared nor freed until that count is back to zero.
 */
#include "lib/spr-lib.h"

#include <allegro.h>

#include <cstring>
#include <limits>

#include "lib/util.h"

namespace {

bool SlotUsed(const SlotArray* array, int32_t slot) { return array->slots[slot].used != 0; }

// Visits slots up to the capacity and tests each one's flag, instead of stopping at the used
// count. A null array is a no-op, which lets callers pass an archive's arrays without checking
// them.
template <typename T, typename Op>
void ForEachUsed(SlotArray* array, Op op) {
  if (!array) return;
  for (int32_t slot = 0; slot < array->capacity; ++slot) {
    if (SlotUsed(array, slot)) op(ArrayOf<T>::At(array, slot));
  }
}

int32_t* RowTableNew(int32_t height) {
  return static_cast<int32_t*>(UtilCalloc(static_cast<size_t>(height), sizeof(int32_t)));
}

// Bytes per row, or -1 when the last row's offset would not fit in int32.
int32_t RowPitch(const Sprite* spr) {
  const int64_t pitch = static_cast<int64_t>(SprBytesPerPixel(spr->bitsPerPixel)) * spr->width;
  // Tests the last row's start, not the picture's end. With 65536 bytes a row, 32768 rows pass
  // (32767 * 65536 = 2147418112), while 32769 rows reach 2147483648 and are refused. The product
  // is taken in 64 bits so that the test itself does not wrap.
  if (pitch < 0 || pitch * (spr->height > 0 ? spr->height - 1 : 0) > std::numeric_limits<int32_t>::max()) return -1;
  return static_cast<int32_t>(pitch);
}

// Leaves the slots marked as used, so the caller must clear or free the array next.
void ReleasePalettes(SlotArray* palettes) {
  ForEachUsed<Palette>(palettes, [](Palette* pal) { PalRelease(pal); });
}

void FreeSprites(SlotArray* sprites) {
  ForEachUsed<Sprite>(sprites, [](Sprite* spr) { SpriteFree(spr); });
}

// Clone palettes refer to colours owned elsewhere; an owning one would
// dangle once the archive it came from is freed.
void AssertPalettesBorrowed(SlotArray* palettes) {
  ForEachUsed<Palette>(palettes, [](Palette* pal) { UTIL_ASSERT(!pal->ownsColors); });
}

// A copied palette array carries the source's ownership flags along. Clearing them keeps the
// copies from claiming colours that belong to the source.
void DisownPalettes(SlotArray* palettes) {
  ForEachUsed<Palette>(palettes, [](Palette* pal) { pal->ownsColors = 0; });
}

}  // namespace

namespace {

// The fields every record starts with; the row pitch, or -1 (the record
// then owns nothing and is refused).
int32_t SpriteFieldsSet(Sprite* spr, int32_t storage, uint32_t dataSize, int32_t width, int32_t height,
                        int32_t bitsPerPixel, int32_t axisX, int32_t axisY) {
  std::memset(spr, 0, sizeof *spr);
  // Slot 0 is a valid palette, so the zeroed record has to be marked as unbound.
  spr->palSlot = -1;
  if (width <= 0 || height <= 0) return -1;
  spr->width = width;
  spr->height = height;
  spr->axisX = axisX;
  spr->axisY = axisY;
  spr->bitsPerPixel = bitsPerPixel;
  // 4 bits give 16 colours and 8 bits give 256, while 16 and 24 bits give 0. SpriteBindPal
  // compares this number with the palette's size.
  spr->colourCount = (bitsPerPixel > 0 && bitsPerPixel <= 8) ? (1 << bitsPerPixel) : 0;
  spr->storage = storage;
  spr->dataSize = dataSize;
  return RowPitch(spr);
}

}  // namespace

// The product is computed in int32, so pitch and height must have passed RowPitch first. A pitch
// of 300 gives 0, 300, 600 and so on.
void SprRowsFill(int32_t* rows, int32_t height, int32_t pitch) {
  for (int32_t y = 0; y < height; ++y) rows[y] = y * pitch;
}

// Records.

int SpriteInit(Sprite* spr, int32_t storage, void* data, uint32_t dataSize, int copy, int32_t width, int32_t height,
               int32_t bitsPerPixel, int32_t axisX, int32_t axisY) {
  const int32_t pitch = SpriteFieldsSet(spr, storage, dataSize, width, height, bitsPerPixel, axisX, axisY);
  if (pitch < 0) return 0;
  if (copy) {
    // A size of zero still allocates one byte, so that a null result can only mean failure.
    void* own = UtilCalloc(dataSize ? dataSize : 1, 1);
    if (!own) return 0;
    if (data && dataSize) std::memcpy(own, data, dataSize);
    spr->data = own;
    spr->ownsData = 1;
  } else {
    // The caller stays the owner, also when this function fails later. A loader that wants to hand
    // its buffer over sets ownsData itself after success.
    spr->data = data;
  }
  spr->rowOffsets = RowTableNew(height);
  if (!spr->rowOffsets) {
    // Only a copy made above is freed; a borrowed buffer is merely forgotten.
    if (spr->ownsData) UtilFree(spr->data);
    spr->data = nullptr;
    spr->ownsData = 0;
    return 0;
  }
  spr->ownsRows = 1;
  SprRowsFill(spr->rowOffsets, height, pitch);
  return 1;
}

int SpriteInitBorrowed(Sprite* spr, void* data, uint32_t dataSize, int32_t width, int32_t height, int32_t bitsPerPixel,
                       int32_t axisX, int32_t axisY, int32_t* rows) {
  if (SpriteFieldsSet(spr, kSpriteRaw, dataSize, width, height, bitsPerPixel, axisX, axisY) < 0 || !rows) {
    // The fields may already be filled in when the row table is missing, so a refused record is
    // wiped back to an unbound blank.
    std::memset(spr, 0, sizeof *spr);
    spr->palSlot = -1;
    return 0;
  }
  spr->data = data;
  spr->rowOffsets = rows;
  return 1;
}

// Frees what the record owns but not the record itself, which may sit in a slot array. The final
// wipe drops pointers and flags, so a second call finds nothing to free.
void SpriteFree(Sprite* spr) {
  if (!spr) return;
  if (spr->ownsData && spr->data) {
    if (spr->storage == kSpriteBitmap) {
      // Allegro created the bitmap, so its memory must go back through Allegro.
      destroy_bitmap(static_cast<BITMAP*>(spr->data));
    } else {
      UtilFree(spr->data);
    }
  }
  if (spr->ownsRows) UtilFree(spr->rowOffsets);
  std::memset(spr, 0, sizeof *spr);
}

int SpriteCopy(Sprite* target, const Sprite* source, int deep) {
  *target = *source;
  // Cleared straight after the struct copy, so that a shallow copy or an early failure never
  // leaves two records owning the same buffers. Such a copy borrows from the source, which must
  // keep its buffers for as long as the copy is used.
  target->ownsData = 0;
  target->ownsRows = 0;
  if (!deep) return 1;
  // A bitmap is not dataSize bytes of pixels.
  if (source->storage == kSpriteBitmap) return 0;
  if (source->data) {
    void* own = UtilCalloc(source->dataSize ? source->dataSize : 1, 1);
    if (!own) return 0;
    std::memcpy(own, source->data, source->dataSize);
    target->data = own;
    target->ownsData = 1;
  }
  if (source->rowOffsets && source->height > 0) {
    int32_t* rows = RowTableNew(source->height);
    if (!rows) {
      if (target->ownsData) UtilFree(target->data);
      // Falls back to the borrowed pixels, so a failed deep copy still ends as a shallow one.
      target->data = source->data;
      target->ownsData = 0;
      return 0;
    }
    std::memcpy(rows, source->rowOffsets, sizeof(int32_t) * source->height);
    target->rowOffsets = rows;
    target->ownsRows = 1;
  }
  return 1;
}

// Gives a record its missing row table and returns the number of rows filled, or 0 when it is
// refused. An existing table is not replaced. A table passed in needs room for height entries, is
// overwritten and stays the caller's.
int32_t SpriteSetRows(Sprite* spr, int32_t* rows) {
  if (spr->rowOffsets || spr->height <= 0) return 0;
  const int32_t pitch = RowPitch(spr);
  if (pitch < 0) return 0;
  if (rows) {
    spr->rowOffsets = rows;
    spr->ownsRows = 0;
  } else {
    spr->rowOffsets = RowTableNew(spr->height);
    if (!spr->rowOffsets) return 0;
    spr->ownsRows = 1;
  }
  SprRowsFill(spr->rowOffsets, spr->height, pitch);
  return spr->height;
}

int SpriteBindPal(Sprite* spr, SprArchive* archive, int32_t group, int32_t number) {
  const int32_t slot = SprArchiveFindPal(archive, group, number);
  if (slot < 0) return 0;
  // The sizes must agree exactly: a 4-bit image with 16 colours does not take a 256-colour
  // palette, and its earlier binding then stays as it was.
  if (ArrayOf<Palette>::At(archive->palettes, slot)->count != spr->colourCount) return 0;
  spr->palSlot = slot;
  return 1;
}

Sprite* SpriteSetAxis(Sprite* spr, int32_t axisX, int32_t axisY) {
  spr->axisX = axisX;
  spr->axisY = axisY;
  return spr;
}

// Archives.

SprArchive* SprArchiveAlloc() { return static_cast<SprArchive*>(UtilCalloc(1, sizeof(SprArchive))); }

// A capacity of zero or less leaves that array null; the add functions create it on first use. If
// either requested array fails, the whole archive is undone.
SprArchive* SprArchiveNew(int32_t spriteCapacity, int32_t palCapacity) {
  SprArchive* archive = SprArchiveAlloc();
  if (!archive) return nullptr;
  if (spriteCapacity > 0) archive->sprites = ArrayOf<Sprite>::Create(spriteCapacity);
  if (palCapacity > 0) archive->palettes = ArrayOf<Palette>::Create(palCapacity);
  if ((spriteCapacity > 0 && !archive->sprites) || (palCapacity > 0 && !archive->palettes)) {
    ArrayFree(archive->sprites);
    ArrayFree(archive->palettes);
    UtilFree(archive);
    return nullptr;
  }
  return archive;
}

SprArchive* SprArchiveClone(SprArchive* archive) {
  if (!archive) return nullptr;
  if (archive->base) AssertPalettesBorrowed(archive->palettes);
  SprArchive* clone = SprArchiveAlloc();
  if (!clone) return nullptr;
  *clone = *archive;
  clone->palettes = nullptr;
  if (archive->palettes) {
    clone->palettes = ArrayClone(archive->palettes);
    if (!clone->palettes) {
      // Only the shell is freed, because its sprites and pixels still belong to the source.
      UtilFree(clone);
      return nullptr;
    }
    DisownPalettes(clone->palettes);
  }
  // Links go to the root, never to another clone. If B is cloned from A and C from B, C's base is
  // A and A counts 2, while B's count stays 0 and does not hold B back from being freed.
  clone->base = archive->base ? archive->base : archive;
  clone->cloneCount = 0;
  ++clone->base->cloneCount;
  return clone;
}

SprArchive* SprArchiveCloneInto(SprArchive* target, SprArchive* source) {
  // The clone count also rules out a source that was cloned from the target, whose sprites the
  // clearing below would destroy.
  if (!target || !source || target == source || target->cloneCount > 0) return nullptr;
  if (source->base) AssertPalettesBorrowed(source->palettes);
  SprArchiveClear(target);
  // Clearing has already detached a former clone and nulled its sprites, so the array freed here
  // is the target's own.
  if (!target->base) ArrayFree(target->sprites);
  target->sprites = nullptr;
  target->pixels = nullptr;
  target->base = nullptr;
  if (source->palettes) {
    // Sprites bind palettes by slot, so the copies keep the source's slots.
    if (!target->palettes) target->palettes = ArrayOf<Palette>::Create(1);
    if (!target->palettes || !ArrayCopy(target->palettes, source->palettes)) {
      // The target's old contents are gone by now, so a failure leaves it as an empty archive
      // without a base.
      if (target->palettes) ArrayClear(target->palettes);
      return nullptr;
    }
    DisownPalettes(target->palettes);
  }
  target->sprites = source->sprites;
  target->pixels = source->pixels;
  target->drawPal = source->drawPal;
  target->fileVersion = source->fileVersion;
  target->base = source->base ? source->base : source;
  target->cloneCount = 0;
  ++target->base->cloneCount;
  return target;
}

// On success the archive takes over whatever the record owns and frees it later. On failure the
// caller still has to free it.
int SprArchiveAddSprite(SprArchive* archive, const Sprite* spr, int32_t group, int32_t image) {
  if (!archive->sprites) {
    archive->sprites = ArrayOf<Sprite>::Create(1);
    if (!archive->sprites) return 0;
  }
  return ArrayAddGrow(archive->sprites, spr, group, image) >= 0 ? 1 : 0;
}

int SprArchiveAddPal(SprArchive* archive, const Palette* pal, int32_t group, int32_t number) {
  if (!archive->palettes) {
    archive->palettes = ArrayOf<Palette>::Create(1);
    if (!archive->palettes) return 0;
  }
  return ArrayAddGrow(archive->palettes, pal, group, number) >= 0 ? 1 : 0;
}

int SprArchiveFree(SprArchive* archive) {
  if (!archive) return 1;
  // Clones still point into this archive's sprites and pixels, so the call is refused and returns
  // 0.
  if (archive->cloneCount > 0) return 0;
  if (archive->base) AssertPalettesBorrowed(archive->palettes);
  ReleasePalettes(archive->palettes);
  ArrayFree(archive->palettes);
  if (archive->base) {
    // The sprites and pixels belong to the base, so a clone only gives up its place in the count.
    --archive->base->cloneCount;
  } else {
    FreeSprites(archive->sprites);
    ArrayFree(archive->sprites);
    UtilFree(archive->pixels);
  }
  UtilFree(archive);
  return 1;
}

// Empties the archive for reuse and keeps its own arrays allocated. A clone lets go of the base's
// sprite array without emptying it and becomes a standalone archive.
int SprArchiveClear(SprArchive* archive) {
  if (!archive) return 1;
  if (archive->cloneCount > 0) return 0;
  ReleasePalettes(archive->palettes);
  if (archive->palettes) ArrayClear(archive->palettes);
  if (archive->base) {
    archive->sprites = nullptr;
    --archive->base->cloneCount;
    archive->base = nullptr;
  } else {
    FreeSprites(archive->sprites);
    if (archive->sprites) ArrayClear(archive->sprites);
    UtilFree(archive->pixels);
  }
  // Must be null after the release above, or a later clear or free would release the same block
  // again.
  archive->pixels = nullptr;
  archive->drawPal = nullptr;
  archive->fileVersion = 0;
  return 1;
}

int32_t SprArchiveFind(SprArchive* archive, int32_t group, int32_t image) {
  return (archive && archive->sprites) ? ArrayFind(archive->sprites, group, image) : -1;
}

int32_t SprArchiveFindPal(SprArchive* archive, int32_t group, int32_t number) {
  return (archive && archive->palettes) ? ArrayFind(archive->palettes, group, number) : -1;
}

Sprite* SprArchiveSpriteByKey(SprArchive* archive, int32_t group, int32_t image) {
  return (archive && archive->sprites) ? ArrayOf<Sprite>::Get(archive->sprites, group, image) : nullptr;
}

Palette* SprArchivePalByKey(SprArchive* archive, int32_t group, int32_t number) {
  return (archive && archive->palettes) ? ArrayOf<Palette>::Get(archive->palettes, group, number) : nullptr;
}

int32_t SprArchiveSpriteCount(const SprArchive* archive) {
  return (archive && archive->sprites) ? archive->sprites->used : 0;
}

int32_t SprArchivePalCount(const SprArchive* archive) {
  return (archive && archive->palettes) ? archive->palettes->used : 0;
}

Sprite* SprArchiveSprite(SprArchive* archive, int32_t slot) {
  // The count is 0 for a null archive or a missing array, so the assertion catches those before
  // they are dereferenced.
  UTIL_ASSERT(slot >= 0 && slot < SprArchiveSpriteCount(archive));
  return ArrayOf<Sprite>::At(archive->sprites, slot);
}

Palette* SprArchivePal(SprArchive* archive, int32_t slot) {
  UTIL_ASSERT(slot >= 0 && slot < SprArchivePalCount(archive));
  return ArrayOf<Palette>::At(archive->palettes, slot);
}

Palette* SprArchivePalRefresh(SprArchive* archive, int32_t slot) {
  UTIL_ASSERT(slot >= 0 && slot < SprArchivePalCount(archive));
  Palette* pal = ArrayOf<Palette>::At(archive->palettes, slot);
  PalTableUpdate(pal);
  return pal;
}

// Returns 0 for an archive that is not a clone, but a slot out of range on either side is a fatal
// assertion. The variant by key looks both slots up first and returns 0 when one is missing.
int SprArchivePalFromBase(SprArchive* clone, int32_t targetSlot, int32_t baseSlot) {
  if (!clone || !clone->base) return 0;
  Palette* target = SprArchivePal(clone, targetSlot);
  const Palette* source = SprArchivePal(clone->base, baseSlot);
  PalCopy(target, source);
  return 1;
}

int SprArchivePalFromBaseByKey(SprArchive* clone, int32_t targetGroup, int32_t targetNumber, int32_t sourceGroup,
                               int32_t sourceNumber) {
  if (!clone || !clone->base) return 0;
  const int32_t target = SprArchiveFindPal(clone, targetGroup, targetNumber);
  const int32_t source = SprArchiveFindPal(clone->base, sourceGroup, sourceNumber);
  if (target < 0 || source < 0) return 0;
  return SprArchivePalFromBase(clone, target, source);
}

namespace {
// Clones and linked images share pixel memory, so a write through this pointer shows in each of
// them.
uint8_t* PixelBase(SprArchive* archive, int32_t slot) {
  Sprite* spr = SprArchiveSprite(archive, slot);
  if (spr->storage == kSpriteRaw) return static_cast<uint8_t*>(spr->data);
  if (spr->storage == kSpriteBitmap && spr->data) return static_cast<BITMAP*>(spr->data)->line[0];
  return nullptr;
}
}  // namespace

uint8_t* SprPixelsWrite(SprArchive* archive, int32_t slot) { return PixelBase(archive, slot); }
const uint8_t* SprPixelsRead(SprArchive* archive, int32_t slot) { return PixelBase(archive, slot); }
// The pointers handed out above lead straight into the sprite's memory, so there is nothing to
// give back.
void SprPixelsRelease(const void*) {}
