/*
 * Builds sprite records and writes them as one archive. The SprImage functions each start from
 * Placed and then add either a PCX picture or a link to another image's pixels. SprWrite puts out
 * the header and then the records in list order, which matters because links count positions in
 * that order.
 */
#include "spr-write.h"

namespace {

// A record at its group, number and axis, with everything else as new.
SprImage Placed(int group, int image, int axisX, int axisY) {
  SprImage img;
  img.group = group;
  img.image = image;
  img.axisX = axisX;
  img.axisY = axisY;
  return img;
}

}  // namespace

SprImage SprImageFromPixels(int group, int image, int axisX, int axisY, int width, int height,
                            const uint8_t* pixels, const ToolPalette& palette, bool samePalette) {
  // The picture carries its full palette even when samePalette is set; the flag only goes into the
  // subfile header.
  SprImage img = Placed(group, image, axisX, axisY);
  img.samePalette = samePalette;
  img.pcx = PcxWrite8(width, height, pixels, palette);
  return img;
}

SprImage SprImageFromRgb(int group, int image, int axisX, int axisY, int width, int height, const uint8_t* rgb) {
  SprImage img = Placed(group, image, axisX, axisY);
  img.pcx = PcxWrite24(width, height, rgb);
  return img;
}

bool SprImageFromPcxFile(const std::string& path, int group, int image, int axisX, int axisY, bool samePalette,
                         SprImage* out) {
  *out = Placed(group, image, axisX, axisY);
  out->samePalette = samePalette;
  // The bytes are kept as read, without a check that they are PCX. An empty file also counts as
  // failure, and out has been overwritten by then.
  return ToolFileRead(path, &out->pcx) && !out->pcx.empty();
}

SprImage SprImageLinked(int group, int image, int axisX, int axisY, int link) {
  SprImage img = Placed(group, image, axisX, axisY);
  img.link = link;
  return img;
}

ToolBytes SprWrite(const std::vector<SprImage>& images, const SprWriteOptions& options) {
  ToolBytes out;
  ToolPutText(out, "QuintraxSpr", 12);
  ToolPutU32(out, options.version);
  ToolPutU32(out, 0);
  ToolPutU32(out, static_cast<uint32_t>(images.size()));
  ToolPutU32(out, static_cast<uint32_t>(kSprHeaderBytes));
  out.resize(kSprHeaderBytes, 0);
  for (size_t i = 0; i < images.size(); ++i) {
    const SprImage& img = images[i];
    // Image 0 is a valid target, so only a negative link means that the image has its own pixels.
    const bool linked = img.link >= 0;
    const size_t length = linked ? 0 : img.pcx.size();
    // Taken before the subheader is written, while out.size() is still its start: 1000 picture
    // bytes at 512 give 512 + 32 + 1000 = 1544. A linked image moves on by just 32.
    const size_t next = out.size() + kSprSubfileBytes + length;
    const bool last = i + 1 == images.size();
    ToolPutU32(out, (last && options.lastNextIsZero) ? 0 : static_cast<uint32_t>(next));
    ToolPutU32(out, static_cast<uint32_t>(length));
    ToolPutU16(out, static_cast<uint32_t>(img.axisX));
    ToolPutU16(out, static_cast<uint32_t>(img.axisY));
    ToolPutU16(out, static_cast<uint32_t>(img.group));
    ToolPutU16(out, static_cast<uint32_t>(img.image));
    ToolPutU16(out, static_cast<uint32_t>(linked ? img.link : 0));
    ToolPutU8(out, img.samePalette ? 1 : 0);
    // The fields so far take 19 bytes; these 13 complete the 32 that the next offset counts on.
    for (int k = 0; k < 13; ++k) ToolPutU8(out, 0);
    if (!linked) ToolPutBytes(out, img.pcx.data(), img.pcx.size());
  }
  return out;
}
