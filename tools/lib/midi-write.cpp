/*
 * Turns a parsed score into a MIDI file of format 1. MidiSongBuild first checks every declaration
 * and gives each score channel a MIDI channel, then has ChannelNotes turn the pattern order into
 * events with absolute ticks. MidiTrackChunk changes those ticks into the gaps the format stores,
 * and MidiFileBytes puts the header in front of the tracks. The result is handed over only at the
 * end, so a refused score leaves out untouched.
 */
#include "midi-write.h"

#include <cmath>

namespace {

constexpr uint8_t kNoteOn = 0x90, kProgram = 0xC0, kControl = 0xB0;
constexpr uint8_t kVolumeController = 7, kPanController = 10;
constexpr int32_t kMelodicChannels = 15;
constexpr size_t kMidiMaxChannels = 31;

// A meta event is 0xFF, its type, the length as a variable-length number and then the data.
MidiEvent Meta(uint32_t tick, uint8_t type, const std::vector<uint8_t>& data) {
  MidiEvent e{tick, {0xFF, type}};
  ToolBytes length;
  MidiPutVarLen(length, static_cast<uint32_t>(data.size()));
  e.bytes.insert(e.bytes.end(), length.begin(), length.end());
  e.bytes.insert(e.bytes.end(), data.begin(), data.end());
  return e;
}

MidiEvent TrackName(const std::string& name) { return Meta(0, 0x03, std::vector<uint8_t>(name.begin(), name.end())); }

struct ChannelSetup {
  int32_t midiChannel = 0;
  int32_t program = 0, volume = 100, pan = 64, velocity = 100;
};

bool ReadChannel(const ScoreDecl& decl, int32_t midiChannel, ChannelSetup* setup, std::string* error) {
  const bool drums = ScoreIsDrums(decl);
  setup->midiChannel = midiChannel;
  if (drums) {
    // Drum channels refuse the program option, and no program change is written for them.
    if (!ScoreOptionsKnown(decl, {"volume", "pan", "velocity"}, error)) return false;
  } else if (!ScoreOptionsKnown(decl, {"program", "volume", "pan", "velocity"}, error) ||
             !ScoreOptionInt(decl, "program", 0, 127, 0, &setup->program, error)) {
    return false;
  }
  return ScoreOptionInt(decl, "volume", 0, 127, 100, &setup->volume, error) &&
         ScoreOptionInt(decl, "pan", 0, 127, 64, &setup->pan, error) &&
         ScoreOptionInt(decl, "velocity", 1, 127, 100, &setup->velocity, error);
}

// The notes of one channel over the whole order: a note sounds from its row
// through the holds after it, and ends at the next note or rest.
std::vector<MidiEvent> ChannelNotes(const Score& score, size_t channel, const ChannelSetup& setup,
                                    const std::vector<int32_t>& drumKeys, uint32_t* endTick) {
  std::vector<MidiEvent> events;
  // The channel number fills the low four bits of the status byte.
  const auto status = static_cast<uint8_t>(kNoteOn | setup.midiChannel);
  int32_t sounding = -1;
  uint32_t tick = 0;
  // Ends the sounding note, if there is one, with a note-on of velocity 0. The status byte thus
  // stays the same through the channel, and MidiTrackChunk can leave out the repeats.
  auto off = [&] {
    if (sounding >= 0) events.push_back({tick, {status, static_cast<uint8_t>(sounding), 0}});
    sounding = -1;
  };
  for (int32_t p : score.order) {
    for (const ScoreCell& cell : score.patterns[static_cast<size_t>(p)].cells[channel]) {
      if (cell.kind == ScoreCellKind::kRest) off();
      if (cell.kind == ScoreCellKind::kNote) {
        // The old note ends before the new one starts at the same tick, so a repeated key sounds
        // again.
        off();
        // On a drum channel the pitch is an index into the drum lines, not a key.
        sounding = drumKeys.empty() ? cell.pitch : drumKeys[static_cast<size_t>(cell.pitch)];
        const int32_t velocity = cell.velocity ? cell.velocity : setup.velocity;
        events.push_back({tick, {status, static_cast<uint8_t>(sounding), static_cast<uint8_t>(velocity)}});
      }
      // Every cell moves time on, holds included: a note, a hold and a rest give a start at tick 0
      // and an end two rows later.
      tick += kMidiTicksPerRow;
    }
  }
  // A note still held after the last row ends with the song.
  off();
  *endTick = tick;
  return events;
}

}  // namespace

// Splits the value into groups of 7 bits, lowest first, and writes them highest first with the top
// bit set on all but the last. 200 becomes 0x81 0x48, and 0 still gives one byte. Five groups are
// enough for 32 bits.
void MidiPutVarLen(ToolBytes& out, uint32_t value) {
  uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value);
  while (n--) out.push_back(static_cast<uint8_t>(groups[n] | (n ? 0x80 : 0)));
}

ToolBytes MidiTrackChunk(const std::vector<MidiEvent>& events, uint32_t endTick) {
  ToolBytes body;
  uint32_t tick = 0;
  uint8_t running = 0;
  for (const MidiEvent& e : events) {
    // Events must come in rising tick order, since the difference is unsigned and would wrap.
    MidiPutVarLen(body, e.tick - tick);
    tick = e.tick;
    const uint8_t status = e.bytes[0];
    const bool channelMessage = status >= 0x80 && status < 0xF0;
    // Running status: a channel message with the same status as the one before drops its first
    // byte. After 0x90 60 100, the end of that note is stored as just 60 0.
    const size_t skip = channelMessage && status == running ? 1 : 0;
    body.insert(body.end(), e.bytes.begin() + static_cast<std::ptrdiff_t>(skip), e.bytes.end());
    // A meta event cancels running status, so the next channel message is written in full.
    running = channelMessage ? status : 0;
  }
  // The end mark waits until the song's end, or follows the last event at once if that is not
  // earlier.
  MidiPutVarLen(body, endTick > tick ? endTick - tick : 0);
  ToolPutBytes(body, "\xFF\x2F\x00", 3);
  ToolBytes chunk;
  ToolPutBytes(chunk, "MTrk", 4);
  // The length counts only the body, which is why that is built first.
  ToolPutU32Be(chunk, static_cast<uint32_t>(body.size()));
  chunk.insert(chunk.end(), body.begin(), body.end());
  return chunk;
}

ToolBytes MidiFileBytes(uint16_t format, uint16_t division, const std::vector<ToolBytes>& tracks) {
  ToolBytes out;
  ToolPutBytes(out, "MThd", 4);
  ToolPutU32Be(out, 6);
  ToolPutU16Be(out, format);
  ToolPutU16Be(out, static_cast<uint32_t>(tracks.size()));
  ToolPutU16Be(out, division);
  for (const ToolBytes& t : tracks) out.insert(out.end(), t.begin(), t.end());
  return out;
}

bool MidiSongBuild(const Score& score, ToolBytes* out, std::string* error) {
  if (!score.instruments.empty()) {
    *error = ScoreLineError(score.instruments[0].line, "instrument lines belong to module songs");
    return false;
  }
  std::vector<int32_t> drumKeys;
  // Keys are stored in the order of the drum lines, because cells refer to them by position.
  for (const ScoreDecl& d : score.drums) {
    if (!ScoreOptionsKnown(d, {}, error)) return false;
    const int32_t key = ScoreNoteKey(d.value);
    if (key < 0) {
      *error = ScoreLineError(d.line, "drum " + d.name + " needs a note or key 0 to 127, not " + d.value);
      return false;
    }
    drumKeys.push_back(key);
  }
  // With the first track, what a MIDI player reads at most.
  if (score.channels.size() > kMidiMaxChannels) {
    *error = ScoreLineError(score.channels[kMidiMaxChannels].line, "more than 31 channels");
    return false;
  }
  std::vector<ChannelSetup> setups;
  int firstDrums = -1;
  int32_t melodic = 0;
  for (const ScoreDecl& c : score.channels) {
    const bool drums = ScoreIsDrums(c);
    if (!drums && melodic == kMelodicChannels) {
      *error = ScoreLineError(c.line, "more than 15 channels besides the drums");
      return false;
    }
    // Melodic channels count up and step over the drum channel, so the fifteenth, with melodic at
    // 14, gets 15, the last of the 16 MIDI channels.
    const int32_t midiChannel = drums ? kMidiDrumChannel : melodic < kMidiDrumChannel ? melodic : melodic + 1;
    melodic += drums ? 0 : 1;
    ChannelSetup setup;
    if (!ReadChannel(c, midiChannel, &setup, error)) return false;
    setups.push_back(setup);
    if (!drums) continue;
    // Drum channels share one MIDI channel, and so its volume and pan.
    if (firstDrums < 0) firstDrums = static_cast<int>(setups.size()) - 1;
    const ChannelSetup& first = setups[static_cast<size_t>(firstDrums)];
    // Velocity may differ between drum channels, because it is sent with each note.
    if (first.volume != setup.volume || first.pan != setup.pan) {
      *error = ScoreLineError(c.line, "drum channels share one volume and pan");
      return false;
    }
  }

  std::vector<ToolBytes> tracks;
  uint32_t endTick = 0;
  // Channel events are gathered before any track is written, since the conductor track needs the
  // end tick they produce.
  std::vector<std::vector<MidiEvent>> channelEvents;
  for (size_t c = 0; c < score.channels.size(); ++c) {
    const bool drums = ScoreIsDrums(score.channels[c]);
    const ChannelSetup& s = setups[c];
    std::vector<MidiEvent> events = {TrackName(score.channels[c].name)};
    const auto channel = static_cast<uint8_t>(s.midiChannel);
    if (!drums) events.push_back({0, {static_cast<uint8_t>(kProgram | channel), static_cast<uint8_t>(s.program)}});
    // Program, volume and pan stand ahead of the notes, so they apply even to a note at tick 0.
    events.push_back({0, {static_cast<uint8_t>(kControl | channel), kVolumeController, static_cast<uint8_t>(s.volume)}});
    events.push_back({0, {static_cast<uint8_t>(kControl | channel), kPanController, static_cast<uint8_t>(s.pan)}});
    for (MidiEvent& e : ChannelNotes(score, c, s, drums ? drumKeys : std::vector<int32_t>{}, &endTick)) {
      events.push_back(std::move(e));
    }
    channelEvents.push_back(std::move(events));
  }

  std::vector<MidiEvent> conductor;
  if (!score.title.empty()) conductor.push_back(TrackName(score.title));
  // MIDI stores tempo as microseconds per quarter note in three bytes, high byte first: 120 gives
  // 500000, or 07 A1 20.
  const auto micros = static_cast<uint32_t>(std::lround(60000000.0 / score.tempo));
  conductor.push_back(Meta(0, 0x51, {static_cast<uint8_t>(micros >> 16), static_cast<uint8_t>(micros >> 8),
                                     static_cast<uint8_t>(micros)}));
  tracks.push_back(MidiTrackChunk(conductor, endTick));
  for (const std::vector<MidiEvent>& events : channelEvents) tracks.push_back(MidiTrackChunk(events, endTick));
  *out = MidiFileBytes(1, static_cast<uint16_t>(kMidiTicksPerRow * score.steps), tracks);
  return true;
}
