// Sprites and sprite archives: images and the palettes that colour them,
// keyed by (group, image) and (group, number). Clones share their base's
// images and own their palette array.
#pragma once
#include <cstdint>
#include <type_traits>

#include "lib/array.h"
#include "lib/pal-lib.h"

enum SpriteStorage : int32_t { kSpriteRaw = 0, kSpriteBitmap = 1 };

struct Sprite {
  int32_t width;
  int32_t height;
  int32_t axisX;
  int32_t axisY;
  int32_t bitsPerPixel;  // 8 paletted, 16 video buffer (5:6:5), 24 true colour
  int32_t colourCount;   // 256 for 8-bit images, 0 above 8 bits
  int32_t ownsData;
  int32_t storage;  // SpriteStorage
  uint32_t dataSize;
  void* data;  // pixel buffer, or an Allegro BITMAP for storage 1
  int32_t ownsRows;
  int32_t* rowOffsets;  // height entries: byte offset of each row
  int32_t palSlot;      // slot of the bound palette, -1 none
};
static_assert(std::is_trivially_copyable_v<Sprite>, "sprites live in slot arrays");

struct SprArchive {
  SlotArray* sprites;   // Sprite, keys (group, image); a clone holds its base's
  void* pixels;         // a buffer the archive itself owns (single PCX pictures)
  SlotArray* palettes;  // Palette, keys (group, number)
  SprArchive* base;     // a clone's base (never another clone); null otherwise
  int32_t cloneCount;
  Palette* drawPal;  // while set, every draw from this archive uses it
  int32_t fileVersion;
};

// Records.
int SpriteInit(Sprite* spr, int32_t storage, void* data, uint32_t dataSize, int copy, int32_t width, int32_t height,
               int32_t bitsPerPixel, int32_t axisX, int32_t axisY);
// As SpriteInit without copying, over a row table the caller keeps (filled
// by SprRowsFill for at least `height` rows of the record's pitch): the
// record owns neither its pixels nor its rows. Loaders use it for images
// whose pixels and rows live in one block the archive owns (`pixels`).
int SpriteInitBorrowed(Sprite* spr, void* data, uint32_t dataSize, int32_t width, int32_t height, int32_t bitsPerPixel,
                       int32_t axisX, int32_t axisY, int32_t* rows);
void SpriteFree(Sprite* spr);
int SpriteCopy(Sprite* target, const Sprite* source, int deep);
int32_t SpriteSetRows(Sprite* spr, int32_t* rows);
int SpriteBindPal(Sprite* spr, SprArchive* archive, int32_t group, int32_t number);
Sprite* SpriteSetAxis(Sprite* spr, int32_t axisX, int32_t axisY);
inline int32_t SprBytesPerPixel(int32_t bits) { return (bits + 7) / 8; }
// Row y of an image `pitch` bytes wide starts y * pitch bytes into its pixels.
void SprRowsFill(int32_t* rows, int32_t height, int32_t pitch);

// Archives.
SprArchive* SprArchiveNew(int32_t spriteCapacity, int32_t palCapacity);
SprArchive* SprArchiveAlloc();
SprArchive* SprArchiveClone(SprArchive* archive);
SprArchive* SprArchiveCloneInto(SprArchive* target, SprArchive* source);
int SprArchiveAddSprite(SprArchive* archive, const Sprite* spr, int32_t group, int32_t image);
int SprArchiveAddPal(SprArchive* archive, const Palette* pal, int32_t group, int32_t number);
int SprArchiveFree(SprArchive* archive);
int SprArchiveClear(SprArchive* archive);
int32_t SprArchiveFind(SprArchive* archive, int32_t group, int32_t image);
int32_t SprArchiveFindPal(SprArchive* archive, int32_t group, int32_t number);
Sprite* SprArchiveSpriteByKey(SprArchive* archive, int32_t group, int32_t image);
Palette* SprArchivePalByKey(SprArchive* archive, int32_t group, int32_t number);
int32_t SprArchiveSpriteCount(const SprArchive* archive);
int32_t SprArchivePalCount(const SprArchive* archive);
// Slot accessors: an index outside 0..count-1 is a fatal assertion.
Sprite* SprArchiveSprite(SprArchive* archive, int32_t slot);
Palette* SprArchivePal(SprArchive* archive, int32_t slot);
// As SprArchivePal, with the palette's 16-bit table brought up to date
// (screen-wide effect included); blitters fetch palettes this way.
Palette* SprArchivePalRefresh(SprArchive* archive, int32_t slot);
int SprArchivePalFromBase(SprArchive* clone, int32_t targetSlot, int32_t baseSlot);
int SprArchivePalFromBaseByKey(SprArchive* clone, int32_t targetGroup, int32_t targetNumber, int32_t sourceGroup,
                               int32_t sourceNumber);

// Pixel base of a sprite: the buffer (storage 0) or the bitmap's pixel memory
// (storage 1); null for any other storage.
uint8_t* SprPixelsWrite(SprArchive* archive, int32_t slot);
const uint8_t* SprPixelsRead(SprArchive* archive, int32_t slot);
void SprPixelsRelease(const void* pixels);
