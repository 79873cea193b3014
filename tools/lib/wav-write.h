// WAVE (RIFF) writer: PCM files of 8 or 16 bits, mono or stereo, and the
// chunk-level pieces they are made of, so tests can also lay out unusual
// files (chunks in other orders, odd sizes, sizes that lie).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tool-io.h"

struct WavChunk {
  std::string id;  // four characters
  ToolBytes body;
  // Written as the chunk's size instead of the body's when not negative.
  int64_t sizeOverride = -1;
};

// "RIFF" size "WAVE" and the chunks, each odd-sized body padded with a zero
// byte. riffSizeOverride, when not negative, replaces the RIFF size.
ToolBytes WavBuildRiff(const std::vector<WavChunk>& chunks, int64_t riffSizeOverride = -1);
// A 16-byte "fmt " chunk.
WavChunk WavFmtChunk(uint32_t formatTag, uint32_t channels, uint32_t rate, uint32_t bits);

struct WavData {
  int32_t bits = 16;     // 8 or 16
  int32_t channels = 1;  // 1 or 2
  int32_t rate = 22050;
  // Interleaved frames: 8-bit values 0..255 (128 silence), 16-bit values
  // -32768..32767. Values outside the range are clamped.
  std::vector<int32_t> samples;
};

// A PCM "data" chunk of the samples.
WavChunk WavDataChunk(const WavData& wav);
// A complete file: "fmt " then "data".
ToolBytes WavEncode(const WavData& wav);
