/*
 * Turns a text description into PCM samples in two stages. Parsing goes line by line, collecting
 * the format settings and a list of segments with their values checked against ranges. Once the
 * whole text is accepted, the segments are rendered one after another into a single sample list.
 * Each segment starts with a fresh phase and noise state, so the same text gives the same sound.
 * The caller's output is written only on success.
 */
#include "wav-synth.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMaxSegmentMs = 10000;
constexpr double kMaxTotalMs = 60000;

enum class Wave { kSine, kSquare, kTriangle, kSaw };

// Frequencies are in hertz and times in milliseconds; a tone reads only the first frequency, and
// the noise seed is ignored by the other kinds.
struct Segment {
  std::string kind;  // tone, sweep, noise, silence
  double from = 0, to = 0, ms = 0;
  Wave wave = Wave::kSine;
  double amp = 0.8, attack = 5, decay = 20, pan = 0;
  uint32_t seed = 1;
};

// The whole text must be a number within the limits, both included; on failure the output is left
// alone.
bool ParseNumber(const std::string& text, double low, double high, double* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  // The finite test is needed because NaN would pass both range comparisons.
  if (*end != '\0' || !std::isfinite(v) || v < low || v > high) return false;
  *out = v;
  return true;
}

// The segment's kind must be set before this call, since it decides whether wave and seed are
// accepted.
bool ParseOption(const std::string& word, Segment* s) {
  size_t eq = word.find('=');
  if (eq == std::string::npos) return false;
  std::string key = word.substr(0, eq), value = word.substr(eq + 1);
  double v = 0;
  if (key == "wave" && s->kind != "noise") {
    if (value == "sine") s->wave = Wave::kSine;
    else if (value == "square") s->wave = Wave::kSquare;
    else if (value == "triangle") s->wave = Wave::kTriangle;
    else if (value == "saw") s->wave = Wave::kSaw;
    else return false;
    return true;
  }
  // The comma stores the value and then returns true; a value out of range falls through to the
  // false at the end.
  if (key == "amp" && ParseNumber(value, 0, 1, &v)) return s->amp = v, true;
  if (key == "attack" && ParseNumber(value, 0, kMaxSegmentMs, &v)) return s->attack = v, true;
  if (key == "decay" && ParseNumber(value, 0, kMaxSegmentMs, &v)) return s->decay = v, true;
  if (key == "pan" && ParseNumber(value, -1, 1, &v)) return s->pan = v, true;
  if (key == "seed" && s->kind == "noise" && ParseNumber(value, 0, 4294967295.0, &v)) {
    s->seed = static_cast<uint32_t>(v);
    return true;
  }
  return false;
}

double Oscillator(Wave wave, double phase) {  // phase in [0, 1)
  switch (wave) {
    case Wave::kSine: return std::sin(2 * kPi * phase);
    case Wave::kSquare: return phase < 0.5 ? 1.0 : -1.0;
    // Runs from -1 at phase 0 up to 1 at 0.5 and back, crossing 0 at 0.25 and 0.75.
    case Wave::kTriangle: return phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase;
    case Wave::kSaw: return 2 * phase - 1;
  }
  return 0;
}

// Linear rise over the attack, linear fall over the decay to the end.
double Envelope(const Segment& s, double tMs) {
  double e = 1.0;
  if (s.attack > 0 && tMs < s.attack) e = tMs / s.attack;
  double left = s.ms - tMs;
  // Where attack and decay overlap, the lower ramp wins: a 10 ms segment with attack 5 and decay
  // 20 peaks at 0.4, 2 ms in.
  if (s.decay > 0 && left < s.decay) e = std::fmin(e, left / s.decay);
  return e < 0 ? 0 : e;
}

void Render(const Segment& s, const WavData& format, std::vector<int32_t>* out) {
  const auto frames = static_cast<int64_t>(std::llround(s.ms * format.rate / 1000.0));
  double phase = 0;
  // A zero state would stay zero through the shifts below, so seed 0 sounds the same as seed 1.
  uint32_t noise = s.seed ? s.seed : 1;
  for (int64_t i = 0; i < frames; ++i) {
    const double tMs = 1000.0 * static_cast<double>(i) / format.rate;
    double v = 0;
    if (s.kind == "noise") {
      noise ^= noise << 13;
      noise ^= noise >> 17;
      noise ^= noise << 5;
      // Maps the 32-bit state, which is never 0, onto the range -1 to 1.
      v = static_cast<double>(noise) / 2147483647.5 - 1.0;
    } else if (s.kind != "silence") {
      // The sweep is linear in hertz, and its last frame lies one step short of the end frequency.
      const double f = s.kind == "sweep" ? s.from + (s.to - s.from) * static_cast<double>(i) / static_cast<double>(frames) : s.from;
      v = Oscillator(s.wave, phase);
      // Adding up the phase frame by frame keeps the wave unbroken while the frequency moves; the
      // wrap below keeps it in the range the oscillator expects.
      phase += f / format.rate;
      phase -= std::floor(phase);
    }
    v *= s.amp * Envelope(s, tMs);
    // Panning only lowers the far side: pan 0.5 gives left 0.5 and right 1. In mono the first gain
    // is 1, so pan has no effect.
    const double gains[2] = {format.channels == 2 ? std::fmin(1.0, 1.0 - s.pan) : 1.0,
                             std::fmin(1.0, 1.0 + s.pan)};
    for (int c = 0; c < format.channels; ++c) {
      const double x = v * gains[c];
      // Full scale is symmetric: 8-bit values run from 1 to 255 around 128, 16-bit ones from
      // -32767 to 32767.
      out->push_back(format.bits == 8 ? static_cast<int32_t>(std::lround(128 + x * 127))
                                      : static_cast<int32_t>(std::lround(x * 32767)));
    }
  }
}

}  // namespace

bool WavSynthParse(const std::string& spec, WavData* out, std::string* error) {
  WavData wav;
  std::vector<Segment> segments;
  std::istringstream in(spec);
  std::string raw;
  int lineNo = 0;
  double totalMs = 0;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (std::getline(in, raw)) {
    ++lineNo;
    raw = raw.substr(0, raw.find('#'));
    std::istringstream words(raw);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    const std::string& kind = w[0];
    double v = 0;
    if (kind == "rate" || kind == "bits" || kind == "channels") {
      // Segments already read were checked against half the current rate, so the format may not
      // change after them.
      if (!segments.empty()) return fail(kind + " must come before the first sound");
      if (w.size() != 2) return fail(kind + " takes one value");
      // A rate that fails to parse drops through the chain to the error; a fractional one is cut
      // to whole hertz.
      if (kind == "rate" && ParseNumber(w[1], 4000, 96000, &v)) wav.rate = static_cast<int32_t>(v);
      else if (kind == "bits" && (w[1] == "8" || w[1] == "16")) wav.bits = std::atoi(w[1].c_str());
      else if (kind == "channels" && (w[1] == "1" || w[1] == "2")) wav.channels = std::atoi(w[1].c_str());
      else return fail("bad " + kind + " value " + w[1]);
      continue;
    }
    Segment s;
    s.kind = kind;
    size_t argc = kind == "tone" ? 2 : kind == "sweep" ? 3 : (kind == "noise" || kind == "silence") ? 1 : 0;
    if (argc == 0) return fail("unknown directive " + kind);
    if (w.size() < argc + 1) return fail(kind + " needs " + std::to_string(argc) + " values");
    const double nyquist = wav.rate / 2.0;
    bool ok = true;
    if (kind == "tone") ok = ParseNumber(w[1], 1, nyquist, &s.from) && ParseNumber(w[2], 1, kMaxSegmentMs, &s.ms);
    if (kind == "sweep") {
      ok = ParseNumber(w[1], 1, nyquist, &s.from) && ParseNumber(w[2], 1, nyquist, &s.to) &&
           ParseNumber(w[3], 1, kMaxSegmentMs, &s.ms);
    }
    if (kind == "noise" || kind == "silence") ok = ParseNumber(w[1], 1, kMaxSegmentMs, &s.ms);
    if (!ok) return fail("bad value for " + kind);
    if (kind == "silence" && w.size() > 2) return fail("silence takes no options");
    for (size_t i = argc + 1; i < w.size(); ++i) {
      if (!ParseOption(w[i], &s)) return fail("bad option " + w[i]);
    }
    totalMs += s.ms;
    // Checked before anything is rendered, which bounds the sample list: 60 seconds of stereo at
    // 96000 Hz is 11.52 million values.
    if (totalMs > kMaxTotalMs) return fail("sound longer than 60 seconds");
    segments.push_back(s);
  }
  if (segments.empty()) {
    *error = "no sound in the description";
    return false;
  }
  for (const Segment& s : segments) Render(s, wav, &wav.samples);
  *out = wav;
  return true;
}
