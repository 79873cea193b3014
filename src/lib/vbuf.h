// Video buffers: off-screen pictures held as sprites of an archive (an
// Allegro memory bitmap, or a raw pixel buffer for drawing into an image),
// the one current target with its clip rectangle, the primitives drawn into
// it, and the copies to the screen.
#pragma once
#include <cstdint>

struct SprArchive;
struct BITMAP;

// The current target. archive is null when there is none.
struct VBufTargetRec {
  SprArchive* archive;
  int32_t slot;
  int32_t width;
  int32_t height;
  int32_t depth;
  int32_t pixelCount;
  int32_t bytesPerPixel;
  int32_t clipX1, clipX2, clipY1, clipY2;  // inclusive; x1 > x2 or y1 > y2 is empty
  int32_t clipWidth, clipHeight;
  int32_t rowSkip;
};

struct VBufClipRect {
  int32_t x1, y1, x2, y2;
};

// Buffers.
SprArchive* VBufCreate(int32_t width, int32_t height, int32_t depth);
SprArchive* VBufCreateScreenDepth(int32_t width, int32_t height);
SprArchive* VBufCreateSet(int32_t width, int32_t height, int32_t depth, int32_t count);
int VBufDestroy(SprArchive* archive);
int VBufSelect(SprArchive* archive, int32_t slot);
BITMAP* VBufGetBitmap(SprArchive* archive, int32_t slot);
void VBufAcquire(SprArchive* archive, int32_t slot);
void VBufRelease(SprArchive* archive, int32_t slot);
void VBufAcquireTarget();
void VBufReleaseTarget();
const VBufTargetRec& VBufTarget();

// Copies to the present surface (the screen, or the hidden page).
void VBufPresent(SprArchive* archive, int32_t slot);
void VBufPresentAt(SprArchive* archive, int32_t slot, int32_t x, int32_t y);
void VBufPresentStretch(SprArchive* archive, int32_t slot);

// 5:6:5 to the display's 32-bit layout through a table built from Allegro's
// 32-bit shifts; rebuilt after every mode set.
void VBufConvertTableBuild();
uint32_t VBufConvert565(uint16_t colour);
// Clipped to both bitmaps' bounds; rows are written through the target's
// write-line interface, which is what pushes them to an X11 window.
void VBufBlit565To32(BITMAP* source, BITMAP* target, int32_t sx, int32_t sy, int32_t tx, int32_t ty, int32_t width,
                     int32_t height);
// Nearest-pixel stretch of the whole source over the target's clip, converting.
void VBufStretch565To32(BITMAP* source, BITMAP* target);

// Clip of the current target.
void VBufClipSet(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
void VBufClipSetRect(const VBufClipRect* rect);
void VBufClipGetRect(VBufClipRect* rect);

// Primitives on the current target; colours are 5:6:5 and pass through the
// screen-wide palette effect once per call.
void VBufClear(uint16_t colour);
void VBufPutPixel(int32_t x, int32_t y, uint16_t colour);
void VBufPixelAdd(int32_t x, int32_t y, uint16_t colour);
void VBufPixelInvert(int32_t x, int32_t y);
void VBufLine(float x1, float y1, float x2, float y2, uint16_t colour);
void VBufHLine(int32_t x1, int32_t x2, int32_t y, uint16_t colour);
void VBufVLine(int32_t x, int32_t y1, int32_t y2, uint16_t colour);
void VBufHLineAdd(int32_t x1, int32_t x2, int32_t y, uint16_t colour);
void VBufVLineAdd(int32_t x, int32_t y1, int32_t y2, uint16_t colour);
void VBufHLineHalfAdd(int32_t x1, int32_t x2, int32_t y, uint16_t colour);
void VBufVLineHalfAdd(int32_t x, int32_t y1, int32_t y2, uint16_t colour);
void VBufHLineSub(int32_t x1, int32_t x2, int32_t y, uint16_t colour);
void VBufVLineSub(int32_t x, int32_t y1, int32_t y2, uint16_t colour);
void VBufHLineHalfSub(int32_t x1, int32_t x2, int32_t y, uint16_t colour);
void VBufVLineHalfSub(int32_t x, int32_t y1, int32_t y2, uint16_t colour);
void VBufRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour);
void VBufRectAdd(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour);
void VBufRectHalfAdd(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour);
void VBufRectSub(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour);
void VBufRectHalfSub(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour);
void VBufRectFill(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour);
void VBufRectFillAdd(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour);
void VBufRectFillHalfAdd(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour);
void VBufRectFillSub(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour);
void VBufRectFillHalfSub(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint16_t colour);
