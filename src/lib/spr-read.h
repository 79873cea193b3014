// Sprite archive ("QuintraxSpr") and PCX picture reader. Loaders return null
// on failure and write no message; callers add their own context.
#pragma once
#include <cstdint>

struct VFile;
struct Palette;
struct SprArchive;

// File name by extension: "pcx" one picture, "sff" a whole archive.
SprArchive* SprReadFile(const char* path);
// Whole archive from the stream's position; the position is put back.
SprArchive* SprReadStream(VFile* file);
// Only the images named by a request list: (group, image) int32 pairs ended
// by a pair whose group is -1.
SprArchive* SprReadFileSubset(const char* path, const int32_t* requests);
SprArchive* SprReadStreamSubset(VFile* file, const int32_t* requests);
// One picture at the stream position as image (0, 0) with the given axis.
SprArchive* SprReadPcxStream(VFile* file, int32_t axisX, int32_t axisY);

// Largest width or height of a picture.
constexpr int32_t kPcxMaxSide = 16384;

// Decodes the picture at the stream position into a new buffer (free with
// UtilFree); fills pal (when given) for an 8-bit picture. The position is
// put back on success.
uint8_t* PcxDecode(VFile* file, int32_t* width, int32_t* height, int32_t* bitsPerPixel, int32_t* dataSize,
                   Palette* pal);
// As PcxDecode, but the search for the 256-colour palette stops at limit
// (an absolute stream position; negative: the end of the stream).
uint8_t* PcxDecodeBounded(VFile* file, int32_t* width, int32_t* height, int32_t* bitsPerPixel, int32_t* dataSize,
                          Palette* pal, int64_t limit);

int32_t SprReadSetBuffered(int32_t flag);
void SprReadSetDepth(int32_t value);
