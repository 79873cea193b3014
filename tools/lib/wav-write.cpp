/*
 * Builds a WAVE file in memory from the inside out: samples become a data chunk, the format
 * numbers a "fmt " chunk, and both are wrapped in the RIFF header.
 */
#include "wav-write.h"

#include <algorithm>

ToolBytes WavBuildRiff(const std::vector<WavChunk>& chunks, int64_t riffSizeOverride) {
  ToolBytes body;
  ToolPutText(body, "WAVE", 4);
  for (const WavChunk& c : chunks) {
    ToolPutText(body, c.id, 4);
    // The override changes only the size field; the body is still written in full. The pad byte is
    // not part of the size.
    ToolPutU32(body, static_cast<uint32_t>(c.sizeOverride >= 0 ? c.sizeOverride : static_cast<int64_t>(c.body.size())));
    ToolPutBytes(body, c.body.data(), c.body.size());
    if (c.body.size() & 1) ToolPutU8(body, 0);
  }
  ToolBytes out;
  ToolPutText(out, "RIFF", 4);
  // Counts "WAVE" and the chunks but not the eight bytes before them.
  ToolPutU32(out, static_cast<uint32_t>(riffSizeOverride >= 0 ? riffSizeOverride : static_cast<int64_t>(body.size())));
  ToolPutBytes(out, body.data(), body.size());
  return out;
}

WavChunk WavFmtChunk(uint32_t formatTag, uint32_t channels, uint32_t rate, uint32_t bits) {
  WavChunk c{"fmt ", {}};
  // Bytes per frame: 16-bit stereo gives 4, so 22050 Hz makes 88200 bytes a second.
  const uint32_t blockAlign = channels * (bits / 8);
  ToolPutU16(c.body, formatTag);
  ToolPutU16(c.body, channels);
  ToolPutU32(c.body, rate);
  ToolPutU32(c.body, rate * blockAlign);
  ToolPutU16(c.body, blockAlign);
  ToolPutU16(c.body, bits);
  return c;
}

WavChunk WavDataChunk(const WavData& wav) {
  WavChunk c{"data", {}};
  for (int32_t v : wav.samples) {
    if (wav.bits == 8) {
      ToolPutU8(c.body, static_cast<uint32_t>(std::clamp(v, 0, 255)));
    } else {
      ToolPutU16(c.body, static_cast<uint16_t>(static_cast<int16_t>(std::clamp(v, -32768, 32767))));
    }
  }
  return c;
}

ToolBytes WavEncode(const WavData& wav) {
  return WavBuildRiff({WavFmtChunk(1, static_cast<uint32_t>(wav.channels), static_cast<uint32_t>(wav.rate),
                                   static_cast<uint32_t>(wav.bits)),
                       WavDataChunk(wav)});
}
