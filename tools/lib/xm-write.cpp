/*
 * Makes an XM module from a parsed score in two steps: one builds the module in memory, the other
 * lays it out as bytes. The build first finds a speed and tempo, then synthesises and tunes a
 * sample per instrument or drum line, then gives each channel its defaults, and fills the pattern
 * cells last. That order matters, because the cells need the instrument numbers and the sample
 * volumes. The encoder checks no ranges and relies on the build for them. An error ends the build
 * with the caller's module untouched.
 */
#include "xm-write.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "wav-synth.h"

namespace {

constexpr uint32_t kXmHeaderSize = 276;
constexpr uint32_t kXmInstrumentHeaderSize = 263;
constexpr uint32_t kXmSampleHeaderSize = 40;
// The rate at which an untuned sample sounds at its recorded pitch on the module's C-4.
constexpr double kXmBaseRate = 8363.0;
constexpr double kMiddleCHz = 261.6255653005986;  // 440 Hz nine semitones down
constexpr int32_t kXmMaxInstruments = 128;
constexpr int32_t kKeyOfNoteOne = 12;  // MIDI key of the module's C-0

void PutPattern(ToolBytes& out, const XmPattern& p) {
  ToolBytes packed;
  for (const XmCell& c : p.cells) {
    const uint8_t fields[5] = {c.note, c.instrument, c.volume, c.effect, c.param};
    uint8_t mask = 0x80;
    // Bit 7 marks a packed cell and bits 0 to 4 tell which fields follow. A cell with only note 49
    // and volume 0x50 becomes 0x85, 0x31, 0x50; an empty one is the single byte 0x80.
    for (int i = 0; i < 5; ++i) mask |= fields[i] ? (1 << i) : 0;
    packed.push_back(mask);
    for (uint8_t f : fields) {
      if (f) packed.push_back(f);
    }
  }
  // The pattern header's own length: 4 bytes here, 1 for the packing type, 2 for the rows and 2
  // for the packed size.
  ToolPutU32(out, 9);
  ToolPutU8(out, 0);
  ToolPutU16(out, static_cast<uint32_t>(p.rows));
  ToolPutU16(out, static_cast<uint32_t>(packed.size()));
  out.insert(out.end(), packed.begin(), packed.end());
}

void PutInstrument(ToolBytes& out, const XmInstrument& ins) {
  const XmSample& s = ins.sample;
  const uint32_t width = s.bits16 ? 2 : 1;
  // Kept so that the resize below pads the header to its full size counted from here, whatever the
  // buffer held before.
  const size_t start = out.size();
  ToolPutU32(out, kXmInstrumentHeaderSize);
  ToolPutText(out, ins.name, 22);
  ToolPutU8(out, 0);
  ToolPutU16(out, 1);
  ToolPutU32(out, kXmSampleHeaderSize);
  // Every key plays the one sample; no envelopes, fade-out or vibrato.
  out.resize(start + kXmInstrumentHeaderSize, 0);

  // Length and loop are stored in bytes, so frames are multiplied by the width: 1000 frames of 16
  // bits give 2000.
  ToolPutU32(out, static_cast<uint32_t>(s.frames.size()) * width);
  ToolPutU32(out, s.loopStart * width);
  ToolPutU32(out, s.loopLength * width);
  ToolPutU8(out, s.volume);
  ToolPutU8(out, static_cast<uint8_t>(s.finetune));
  // Bit 0 is a forward loop, bit 4 is 16-bit data.
  ToolPutU8(out, (s.loopLength ? 1 : 0) | (s.bits16 ? 0x10 : 0));
  ToolPutU8(out, s.pan);
  ToolPutU8(out, static_cast<uint8_t>(s.relativeNote));
  ToolPutU8(out, 0);
  ToolPutText(out, s.name, 22);

  // Samples are stored as differences that wrap at the sample's width: in 8 bits a step from 100
  // to -100 is written as 56, and the player's sum wraps back to -100.
  int32_t previous = 0;
  for (int32_t v : s.frames) {
    const auto delta = static_cast<uint32_t>(v - previous);
    previous = v;
    if (s.bits16) ToolPutU16(out, delta);
    else ToolPutU8(out, delta);
  }
}

bool ParseHz(const std::string& text, double* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (*end != '\0' || !std::isfinite(v) || v < 1 || v > 48000) return false;
  *out = v;
  return true;
}

// One drum or instrument line as an instrument: its sound synthesised, the
// sample tuned so that its pitch (a drum's: the middle C) sounds at the
// note played, and looped from loop= milliseconds to the last whole period
// of the pitch before the end.
bool BuildInstrument(const ScoreDecl& d, const XmSynthReader& readSynth, XmInstrument* ins, std::string* error) {
  const bool drum = d.keyword == "drum";
  int32_t volume = 64, pan = 128, loopMs = -1;
  double pitch = kMiddleCHz;
  // Drums do not list "loop" or "pitch" as known options, so for them the loop stays off and the
  // pitch stays at middle C.
  if (!ScoreOptionsKnown(d, drum ? std::vector<std::string>{"volume", "pan"}
                                 : std::vector<std::string>{"pitch", "loop", "volume", "pan"},
                         error) ||
      !ScoreOptionInt(d, "volume", 0, 64, 64, &volume, error) || !ScoreOptionInt(d, "pan", 0, 255, 128, &pan, error) ||
      !ScoreOptionInt(d, "loop", 0, 60000, -1, &loopMs, error)) {
    return false;
  }
  auto fail = [&](const std::string& what) {
    *error = ScoreLineError(d.line, what);
    return false;
  };
  if (!drum) {
    const auto it = d.options.find("pitch");
    if (it == d.options.end() || !ParseHz(it->second, &pitch)) return fail("instrument needs pitch=HZ, 1 to 48000");
  }
  std::string text, synthError;
  if (!readSynth(d.value, &text)) return fail("cannot read " + d.value);
  WavData wav;
  // The synth's error goes to its own string, so the final message names the score line, the sound
  // file and the line within it.
  if (!WavSynthParse(text, &wav, &synthError)) return fail(d.value + ": " + synthError);
  if (wav.channels != 1) return fail(d.value + ": a module's samples are mono");

  XmSample& s = ins->sample;
  ins->name = d.name;
  s.name = d.value.substr(0, 22);
  s.bits16 = wav.bits == 16;
  s.volume = static_cast<uint8_t>(volume);
  s.pan = static_cast<uint8_t>(pan);
  // 8-bit WAVE values are centred on 128 but module samples are signed, so 128 becomes 0.
  for (int32_t v : wav.samples) s.frames.push_back(s.bits16 ? v : v - 128);
  if (!XmTune(wav.rate, pitch, &s.relativeNote, &s.finetune)) return fail("pitch beyond the module's tuning");
  if (loopMs >= 0) {
    const auto start = static_cast<size_t>(std::llround(loopMs * wav.rate / 1000.0));
    const double periodFrames = wav.rate / pitch;
    // The test on start keeps the unsigned subtraction from wrapping when the loop begins past the
    // end.
    const double periods = start < s.frames.size() ? std::floor((s.frames.size() - start) / periodFrames) : 0;
    if (periods < 1) return fail("the loop holds not one period of the pitch");
    s.loopStart = static_cast<uint32_t>(start);
    // Whole periods keep the loop's seam in phase. At 22050 Hz and pitch 441 a period is 50
    // frames; loop=100 on a one-second sound starts at 2205, leaves 19845 frames, and so loops 396
    // periods or 19800 frames.
    s.loopLength = static_cast<uint32_t>(std::llround(periods * periodFrames));
    // Playback never gets past the loop's end, so the frames after it are dropped.
    s.frames.resize(s.loopStart + s.loopLength);
  }
  return true;
}

}  // namespace

ToolBytes XmEncode(const XmModule& m) {
  ToolBytes out;
  ToolPutBytes(out, "Extended Module: ", 17);
  ToolPutText(out, m.name, 20);
  ToolPutU8(out, 0x1A);
  ToolPutText(out, "tarox-pack", 20);
  ToolPutU16(out, 0x0104);
  // This size counts from its own field: 4 bytes, eight 16-bit fields and the 256-byte order
  // table.
  ToolPutU32(out, kXmHeaderSize);
  ToolPutU16(out, static_cast<uint32_t>(m.order.size()));
  ToolPutU16(out, 0);
  ToolPutU16(out, static_cast<uint32_t>(m.channels));
  ToolPutU16(out, static_cast<uint32_t>(m.patterns.size()));
  ToolPutU16(out, static_cast<uint32_t>(m.instruments.size()));
  // Flag bit 0 selects the linear frequency table.
  ToolPutU16(out, 1);
  ToolPutU16(out, static_cast<uint32_t>(m.speed));
  ToolPutU16(out, static_cast<uint32_t>(m.bpm));
  // The order table has a fixed length; entries past the song's end are zero.
  for (size_t i = 0; i < 256; ++i) ToolPutU8(out, i < m.order.size() ? m.order[i] : 0);
  for (const XmPattern& p : m.patterns) PutPattern(out, p);
  for (const XmInstrument& ins : m.instruments) PutInstrument(out, ins);
  return out;
}

bool XmTune(int32_t rate, double pitchHz, int8_t* relativeNote, int8_t* finetune) {
  // The first term makes up for the sample rate, the second for the recorded pitch. For 22050 Hz
  // and 440 Hz they give about 16.78 - 9 = 7.78 semitones, or 996 steps of 1/128: note 7, finetune
  // 100.
  const double semitones = 12 * std::log2(rate / kXmBaseRate) + 12 * std::log2(kMiddleCHz / pitchHz);
  const long total = std::lround(semitones * 128);
  // Rounds down for negative totals too, so finetune stays within 0 to 127: a total of -1 gives
  // note -1 and finetune 127.
  const long note = total >= 0 ? total / 128 : -((-total + 127) / 128);
  if (note < -96 || note > 95) return false;
  *relativeNote = static_cast<int8_t>(note);
  *finetune = static_cast<int8_t>(total - note * 128);
  return true;
}

bool XmTiming(int32_t tempo, int32_t steps, int32_t* speed, int32_t* bpm) {
  // The usual six ticks a row first, then the speeds nearest to it.
  for (int32_t d = 0; d <= 25; ++d) {
    for (int32_t s : {6 - d, 6 + d}) {
      if (s < 1 || s > 31) continue;
      // A tick lasts 2.5 / bpm seconds, so a row of s ticks fits when bpm = s * tempo * steps /
      // 24. Tempo 120 with 4 steps gives 120 at speed 6.
      const int64_t scaled = int64_t{s} * tempo * steps;
      // Only exact values are taken, since rounding would change the song's tempo. Tempo 50 with 3
      // steps would need 37.5 at speed 6, and ends at speed 8 with 50.
      if (scaled % 24 != 0 || scaled / 24 < 32 || scaled / 24 > 255) continue;
      *speed = s;
      *bpm = static_cast<int32_t>(scaled / 24);
      return true;
    }
  }
  return false;
}

bool XmSongBuild(const Score& score, const XmSynthReader& readSynth, XmModule* out, std::string* error) {
  XmModule m;
  // The title field in the file header is 20 bytes wide, and the encoder would cut a longer one.
  if (score.title.size() > 20) {
    *error = ScoreLineError(score.titleLine, "a module's title has at most 20 characters");
    return false;
  }
  m.name = score.title;
  if (!XmTiming(score.tempo, score.steps, &m.speed, &m.bpm)) {
    *error = ScoreLineError(score.timingLine, "tempo " + std::to_string(score.tempo) + " at " +
                                                  std::to_string(score.steps) + " steps a beat has no module speed");
    return false;
  }
  // Instruments in the order of their lines, drums among them.
  std::vector<const ScoreDecl*> sounds;
  for (const ScoreDecl& d : score.instruments) sounds.push_back(&d);
  for (const ScoreDecl& d : score.drums) sounds.push_back(&d);
  std::stable_sort(sounds.begin(), sounds.end(), [](const ScoreDecl* a, const ScoreDecl* b) { return a->line < b->line; });
  if (sounds.size() > static_cast<size_t>(kXmMaxInstruments)) {
    *error = ScoreLineError(sounds[kXmMaxInstruments]->line, "more than 128 instruments");
    return false;
  }
  // Finds a declaration by its address, so it must be given the score's own element and not a
  // copy. Numbers start at 1, because 0 in a cell means no instrument.
  auto number = [&](const ScoreDecl& d) {
    for (size_t i = 0; i < sounds.size(); ++i) {
      if (sounds[i] == &d) return static_cast<uint8_t>(i + 1);
    }
    return uint8_t{0};
  };
  for (const ScoreDecl* d : sounds) {
    m.instruments.emplace_back();
    if (!BuildInstrument(*d, readSynth, &m.instruments.back(), error)) return false;
  }

  // What a channel's notes fall back on. A drum channel keeps instrument 0, as each hit brings its
  // own.
  struct Voice {
    uint8_t instrument = 0;
    int32_t velocity = 100;
  };
  std::vector<Voice> voices;
  for (const ScoreDecl& c : score.channels) {
    Voice v;
    const bool drums = ScoreIsDrums(c);
    if (!ScoreOptionsKnown(c, drums ? std::vector<std::string>{"velocity"}
                                    : std::vector<std::string>{"instrument", "velocity"},
                           error) ||
        !ScoreOptionInt(c, "velocity", 1, 127, 100, &v.velocity, error)) {
      return false;
    }
    if (!drums) {
      const auto it = c.options.find("instrument");
      int found = -1;
      for (size_t i = 0; it != c.options.end() && i < score.instruments.size(); ++i) {
        // The search does not stop at a match, so of two instruments with the same name the later
        // one is used.
        if (score.instruments[i].name == it->second) found = static_cast<int>(i);
      }
      if (found < 0) {
        *error = ScoreLineError(c.line, "channel " + c.name + " needs instrument= naming an instrument line");
        return false;
      }
      v.instrument = number(score.instruments[static_cast<size_t>(found)]);
    }
    voices.push_back(v);
  }
  // Rounds up to an even channel count, so 3 becomes 4; the added channel's cells stay empty.
  m.channels = static_cast<int32_t>(score.channels.size() + score.channels.size() % 2);

  for (const ScorePattern& p : score.patterns) {
    XmPattern xp;
    xp.rows = p.rows;
    xp.cells.resize(static_cast<size_t>(p.rows * m.channels));
    for (size_t c = 0; c < p.cells.size(); ++c) {
      const bool drums = ScoreIsDrums(score.channels[c]);
      for (size_t r = 0; r < p.cells[c].size(); ++r) {
        const ScoreCell& cell = p.cells[c][r];
        // The score holds cells by channel, the module row by row: with 4 channels, row 2 of
        // channel 1 is cell 9.
        XmCell& x = xp.cells[r * static_cast<size_t>(m.channels) + c];
        // A rest ends what sounds before it; on a pattern's first row that
        // may be the end of the pattern before it in the order. A drum's
        // hit rings out until the next.
        if (!drums && cell.kind == ScoreCellKind::kRest &&
            (r == 0 || p.cells[c][r - 1].kind != ScoreCellKind::kRest)) {
          x.note = kXmNoteOff;
        }
        if (cell.kind != ScoreCellKind::kNote) continue;
        // A drum cell's pitch is an index into the drum lines, not a key, so its note is fixed.
        // Otherwise key 60 becomes note 49.
        const int32_t note = drums ? kXmNoteC4 : cell.pitch - kKeyOfNoteOne + 1;
        if (note < 1 || note > 96) {
          *error = ScoreLineError(cell.line, "a module's notes run from C0 to B7");
          return false;
        }
        x.note = static_cast<uint8_t>(note);
        x.instrument = drums ? number(score.drums[static_cast<size_t>(cell.pitch)]) : voices[c].instrument;
        // A velocity of 0 in the cell means that none was given.
        const int32_t velocity = cell.velocity ? cell.velocity : voices[c].velocity;
        const int32_t volume = m.instruments[x.instrument - 1u].sample.volume;
        // Volume column values from 0x10 set volumes from 0. The product is rounded to the nearest
        // step: sample volume 64 at velocity 100 gives 50, written as 0x42, and full velocity
        // gives at most 0x50.
        x.volume = static_cast<uint8_t>(0x10 + (volume * velocity + 63) / 127);
      }
    }
    m.patterns.push_back(std::move(xp));
  }
  for (int32_t p : score.order) m.order.push_back(static_cast<uint8_t>(p));
  *out = std::move(m);
  return true;
}
