// Standard MIDI file writer: the file and track chunks (big-endian sizes,
// delta times as variable-length numbers, running status), and the song
// builder that turns a song source into a format 1 file: a first track
// with the title and the tempo, then one track per channel.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "score-text.h"
#include "tool-io.h"

// Every row of a song lasts this many ticks.
constexpr int32_t kMidiTicksPerRow = 24;
// Channel messages of the drum channels go to MIDI channel 10 (9 counted
// from 0).
constexpr int32_t kMidiDrumChannel = 9;

struct MidiEvent {
  uint32_t tick = 0;
  std::vector<uint8_t> bytes;  // the whole message, status byte first
};

void MidiPutVarLen(ToolBytes& out, uint32_t value);
// An "MTrk" chunk of events in tick order, ended by an end-of-track event at
// endTick (or at the last event when that is later). A channel message
// whose status equals the previous one's is written without it; meta and
// system-exclusive events end the running status.
ToolBytes MidiTrackChunk(const std::vector<MidiEvent>& events, uint32_t endTick);
// "MThd" with the format, the track count and the ticks per beat, then the
// track chunks.
ToolBytes MidiFileBytes(uint16_t format, uint16_t division, const std::vector<ToolBytes>& tracks);
// The whole file of a song source (see tools/packer/pack-mid.cpp); false
// with a message naming the line for what a MIDI file cannot hold.
bool MidiSongBuild(const Score& score, ToolBytes* out, std::string* error);
