// The tune the test plug-in decodes: eight notes a second of a triangle wave
// in each channel, a little apart between the channels, so every frame of a
// played file can be checked. Tune files are text: "tune RATE CHANNELS BITS
// FRAMES".
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct TestTune {
  int rate = 0, channels = 0, bits = 0;
  int64_t frames = 0;
};

// Frames per cycle of each note. At namespace scope, not as a static of the
// inline function: such a static would pin the plug-in in memory for good.
constexpr int kTestTunePeriods[8] = {100, 89, 79, 75, 67, 59, 53, 50};

// 16-bit signed sample of a channel at a frame.
inline int16_t TestTuneSample(int64_t frame, int channel, int rate) {
  const int64_t noteFrames = rate / 8 > 0 ? rate / 8 : 1;
  const int period = kTestTunePeriods[(frame / noteFrames) % 8] + channel * 3;
  const int v = static_cast<int>(frame % period) * 48000 / period;
  return static_cast<int16_t>(v < 24000 ? v - 12000 : 36000 - v);
}

// The tune's bytes as the plug-in writes them: 16-bit signed little-endian
// or 8-bit unsigned, channels interleaved.
inline std::vector<uint8_t> TestTuneBytes(const TestTune& t) {
  std::vector<uint8_t> out;
  out.reserve(static_cast<size_t>(t.frames * t.channels * t.bits / 8));
  for (int64_t f = 0; f < t.frames; ++f) {
    for (int c = 0; c < t.channels; ++c) {
      const int16_t s = TestTuneSample(f, c, t.rate);
      if (t.bits == 16) {
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) & 0xFF));
        out.push_back(static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8));
      } else {
        out.push_back(static_cast<uint8_t>((s >> 8) + 128));
      }
    }
  }
  return out;
}

inline std::string TestTuneText(const TestTune& t) {
  return "tune " + std::to_string(t.rate) + " " + std::to_string(t.channels) + " " + std::to_string(t.bits) + " " +
         std::to_string(t.frames) + "\n";
}

inline bool TestTuneRead(const char* path, TestTune* t) {
  std::FILE* f = std::fopen(path, "r");
  if (!f) return false;
  long long frames = 0;
  const int n = std::fscanf(f, "tune %d %d %d %lld", &t->rate, &t->channels, &t->bits, &frames);
  std::fclose(f);
  t->frames = frames;
  return n == 4 && frames >= 0 && frames <= 60LL * 192000;
}
