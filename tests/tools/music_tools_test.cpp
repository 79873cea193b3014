// The music writers: the song reader they share, the MIDI file each small
// song makes (byte by byte, and through the engine's MIDI loader), the
// module each makes (its fields, its bytes, and what the module player
// reads and plays of it), and the errors of bad songs.
#include <allegro.h>
#include <gtest/gtest.h>
#include <xmp.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "lib/snd-lib.h"
#include "midi-write.h"
#include "score-text.h"
#include "support/gfx-fixture.h"
#include "support/temp-dir.h"
#include "wav-synth.h"
#include "xm-write.h"

namespace {

// Bytes from hex pairs ("00 ff 2f 00") with text in single quotes ('MTrk').
ToolBytes Bytes(const std::string& spec) {
  // Reads left to right in three cases: a space is skipped, a quote opens literal text, and
  // anything else is taken as two hex digits. A spec therefore needs whole pairs and closed
  // quotes: "4d 'Tr'" gives 4d 54 72.
  ToolBytes out;
  for (size_t i = 0; i < spec.size();) {
    if (spec[i] == ' ') {
      ++i;
    } else if (spec[i] == '\'') {
      const size_t end = spec.find('\'', i + 1);
      // Quoted text goes in unchanged, so a space inside quotes is a byte (0x20) and not a
      // separator. The module header's 'Extended Module: ' relies on this for its trailing space.
      out.insert(out.end(), spec.begin() + static_cast<std::ptrdiff_t>(i + 1), spec.begin() + static_cast<std::ptrdiff_t>(end));
      i = end + 1;
    } else {
      out.push_back(static_cast<uint8_t>(std::stoi(spec.substr(i, 2), nullptr, 16)));
      i += 2;
    }
  }
  return out;
}

// Both sides of a byte comparison go through this, so a failed test prints readable hex. Each byte
// ends in a space, the last one too, which is why expected strings written by hand end in one.
std::string Hex(const ToolBytes& bytes) {
  std::string out;
  // Two digits, a space and the terminating null.
  char b[4];
  for (uint8_t v : bytes) {
    std::snprintf(b, sizeof b, "%02x ", v);
    out += b;
  }
  return out;
}

// Uses EXPECT because ASSERT cannot return from a function that has a result. After a failed parse
// the test is marked failed and goes on with whatever the score holds.
Score Parse(const std::string& text) {
  Score score;
  std::string error;
  EXPECT_TRUE(ScoreParse(text, &score, &error)) << error << "\n" << text;
  return score;
}

// The header chunk's body and each track chunk's body.
struct MidiChunks {
  // Six bytes in three big-endian pairs: the format, the number of tracks and the ticks per beat.
  ToolBytes header;
  std::vector<ToolBytes> tracks;
};

// Walks the file chunk by chunk: a four-letter tag, a big-endian 32-bit size, then that many
// bytes. Fewer than eight bytes left over cannot hold a chunk header and end the walk.
MidiChunks SplitChunks(const ToolBytes& file) {
  MidiChunks out;
  for (size_t at = 0; at + 8 <= file.size();) {
    const uint32_t size = uint32_t{file[at + 4]} << 24 | uint32_t{file[at + 5]} << 16 | uint32_t{file[at + 6]} << 8 | file[at + 7];
    // The end is clamped to the file's size, so a chunk that claims more than is there gives a
    // short body, and the comparison fails without reading past the buffer.
    ToolBytes body(file.begin() + static_cast<std::ptrdiff_t>(at + 8),
                   file.begin() + static_cast<std::ptrdiff_t>(std::min(file.size(), at + 8 + size)));
    // Whatever is not the header counts as a track, so a stray chunk would show up as a wrong
    // track count.
    if (std::memcmp(&file[at], "MThd", 4) == 0) out.header = body;
    else out.tracks.push_back(body);
    at += 8 + size;
  }
  return out;
}

ToolBytes MidiOf(const std::string& text) {
  ToolBytes out;
  std::string error;
  EXPECT_TRUE(MidiSongBuild(Parse(text), &out, &error)) << error;
  return out;
}

// ---------------------------------------------------------------------------
// The song reader.

TEST(ScoreText, NoteNames) {
  // A key is 12 x (octave + 1) plus the semitone: A4 is 12 x 5 + 9 = 69. The octave belongs to the
  // letter before the accidental applies, so Cb4 is 60 - 1 = 59, the same key as B3. Bare numbers
  // from 0 to 127 are keys as they stand. Words that are no note give -1, and so do notes out of
  // range, such as G#9, which would be 128.
  const std::pair<const char*, int> cases[] = {
      {"C4", 60},  {"C#4", 61}, {"Db4", 61}, {"B3", 59},  {"Cb4", 59}, {"A4", 69}, {"C-1", 0},  {"G9", 127},
      {"F#2", 42}, {"0", 0},    {"127", 127}, {"G#9", -1}, {"Cb-1", -1}, {"128", -1}, {"H4", -1}, {"c4", -1},
      {"C", -1},   {"C#", -1},  {"C10", -1}, {"C4x", -1}, {"", -1},    {"-1", -1},
  };
  for (const auto& [word, key] : cases) EXPECT_EQ(ScoreNoteKey(word), key) << word;
}

TEST(ScoreText, ReadsDeclarationsPatternsAndOrder) {
  const Score s = Parse(
      "# a comment line\n"
      "title Two Words   # and a comment after\n"
      "tempo 90\n"
      "steps 2\n"
      "channel lead program=3 volume=80\n"
      "drums kit\n"
      "drum kick 36 x=1\n"
      "instrument pad pad.synth pitch=220\n"
      "pattern a 4\n"
      "lead: C#4 - |\n"
      "lead: . D4/90\n"
      "pattern b 4\n"
      "kit: kick . kick/127 -\n"
      "lead: = a\n"
      "order a b\n"
      "order a\n");
  // The space between the words stays, while the blanks before the comment are dropped.
  EXPECT_EQ(s.title, "Two Words");
  EXPECT_EQ(s.titleLine, 2);
  EXPECT_EQ(s.tempo, 90);
  EXPECT_EQ(s.steps, 2);
  ASSERT_EQ(s.channels.size(), 2u);
  EXPECT_EQ(s.channels[0].name, "lead");
  EXPECT_EQ(s.channels[0].line, 5);
  // Option values stay text, and even an option no writer knows, such as x=1 on the drum line, is
  // kept. Checking them is left to the MIDI and module writers, whose own error tests below cover
  // it.
  EXPECT_EQ(s.channels[0].options.at("program"), "3");
  EXPECT_EQ(s.channels[0].options.at("volume"), "80");
  // Melodic and drum channels share one list in the order they are declared, and a pattern's cells
  // are indexed by that same order: 0 is lead, 1 is kit.
  EXPECT_TRUE(ScoreIsDrums(s.channels[1]));
  ASSERT_EQ(s.drums.size(), 1u);
  EXPECT_EQ(s.drums[0].value, "36");
  EXPECT_EQ(s.drums[0].options.at("x"), "1");
  ASSERT_EQ(s.instruments.size(), 1u);
  EXPECT_EQ(s.instruments[0].value, "pad.synth");
  // Order lines add up, each entry being an index into the patterns: "a b" and then "a" give 0, 1,
  // 0.
  EXPECT_EQ(s.order, (std::vector<int32_t>{0, 1, 0}));

  ASSERT_EQ(s.patterns.size(), 2u);
  using K = ScoreCellKind;
  struct Want {
    K kind;
    int pitch, velocity, line;
  };
  auto expect = [](const std::vector<ScoreCell>& cells, const std::vector<Want>& want, const char* what) {
    // The size is asserted because the loop indexes both lists by the same row. A failure leaves
    // only this lambda, so the other channels are still compared.
    ASSERT_EQ(cells.size(), want.size()) << what;
    for (size_t r = 0; r < want.size(); ++r) {
      EXPECT_EQ(cells[r].kind, want[r].kind) << what << " row " << r;
      EXPECT_EQ(cells[r].pitch, want[r].pitch) << what << " row " << r;
      EXPECT_EQ(cells[r].velocity, want[r].velocity) << what << " row " << r;
      EXPECT_EQ(cells[r].line, want[r].line) << what << " row " << r;
    }
  };
  // Two lines make one channel's rows; '|' is no cell.
  const std::vector<Want> lead = {{K::kNote, 61, 0, 10}, {K::kHold, 0, 0, 10}, {K::kRest, 0, 0, 11}, {K::kNote, 62, 90, 11}};
  expect(s.patterns[0].cells[0], lead, "a lead");
  // A channel a pattern does not name rests.
  expect(s.patterns[0].cells[1], {{K::kRest, 0, 0, 0}, {K::kRest, 0, 0, 0}, {K::kRest, 0, 0, 0}, {K::kRest, 0, 0, 0}},
         "a kit");
  // Drum cells name their drum line; '=' copies the channel's cells.
  expect(s.patterns[1].cells[1], {{K::kNote, 0, 0, 13}, {K::kRest, 0, 0, 13}, {K::kNote, 0, 127, 13}, {K::kHold, 0, 0, 13}},
         "b kit");
  expect(s.patterns[1].cells[0], lead, "b lead");
}

TEST(ScoreText, BadSongsNameTheLine) {
  const std::string head = "channel a\ndrums d\ndrum k 36\n";  // lines 1-3
  const struct {
    std::string text;
    int line;
    const char* message;
  } cases[] = {
      {"bogus 1\n", 1, "unknown directive bogus"},
      {"tempo 10\n", 1, "tempo takes"},
      {"tempo fast\n", 1, "tempo takes"},
      {"tempo 120 4\n", 1, "tempo takes"},
      {"steps 0\n", 1, "steps takes"},
      {"steps 25\n", 1, "steps takes"},
      {"title\n", 1, "title needs"},
      {"title a\ntitle b\n", 2, "a second title"},
      {"channel\n", 1, "channel needs a name"},
      {"channel a.b\n", 1, "bad name a.b"},
      {"channel abcdefghijklmnopqrstuvw\n", 1, "bad name"},
      {"channel a\ndrums a\n", 2, "a second drums named a"},
      {"drum k\n", 1, "drum needs a name and a value"},
      {"channel a loud\n", 1, "expected key=value, not loud"},
      {"channel a =3\n", 1, "expected key=value"},
      {"channel a v=1 v=2\n", 1, "option v given twice"},
      {"drum k 36\ndrum k 38\n", 2, "a second drum named k"},
      {"pattern p 4\n", 1, "a pattern before any channel"},
      {head + "pattern p 0\n", 4, "pattern takes"},
      {head + "pattern p 257\n", 4, "pattern takes"},
      {head + "pattern p\n", 4, "pattern takes"},
      {head + "pattern p 1\na: .\npattern p 1\n", 6, "a second pattern named p"},
      {head + "a: C4\n", 4, "cells outside a pattern"},
      {head + "pattern p 2\nb: C4 -\n", 5, "unknown channel b"},
      {head + "pattern p 2\na: H4 -\n", 5, "bad note H4"},
      {head + "pattern p 2\na: C4/0 -\n", 5, "bad velocity in C4/0"},
      {head + "pattern p 2\na: C4/128 -\n", 5, "bad velocity"},
      {head + "pattern p 2\na: C4/ -\n", 5, "bad velocity"},
      {head + "pattern p 2\nd: snare -\n", 5, "unknown drum snare"},
      {head + "pattern p 2\nd: C4 -\n", 5, "unknown drum C4"},
      {head + "pattern p 2\na: C4 - -\n", 5, "more cells than the pattern's rows"},
      {head + "pattern p 2\na: C4\norder p\n", 4, "pattern p: channel a has 1 rows of 2"},
      {head + "pattern p 2\na: C4\n", 4, "channel a has 1 rows"},
      {head + "pattern p 2\na: = p\n", 5, "earlier pattern"},
      {head + "pattern p 2\na: = q\n", 5, "earlier pattern"},
      {head + "pattern p 2\na: = \n", 5, "earlier pattern"},
      {head + "pattern p 1\na: .\npattern q 2\na: = p\n", 7, "pattern p has other rows"},
      {head + "pattern p 2\na: . .\npattern q 2\na: C4\na: = p\n", 8, "only line"},
      {head + "pattern p 1\ntempo 100\n", 5, "tempo must come before the first pattern"},
      {head + "pattern p 1\nchannel b\n", 5, "must come before the first pattern"},
      {head + "pattern p 1\norder\n", 5, "order needs pattern names"},
      {head + "pattern p 1\norder p q\n", 5, "unknown pattern q"},
      {head + "order p\n", 4, "unknown pattern p"},
      {head + "pattern p 1\n", 4, "no order line"},
      {head, 3, "no pattern"},
      {"drum k 36\n", 1, "no channel line"},
  };
  for (const auto& c : cases) {
    Score s;
    std::string error;
    EXPECT_FALSE(ScoreParse(c.text, &s, &error)) << c.text;
    // Searching backwards from position 0 can match only at the very start, so this is a "begins
    // with" test. The message itself is looked for as a fragment, which lets its wording grow
    // without breaking the table.
    EXPECT_EQ(error.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << c.text << " -> " << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << " -> " << error;
  }

  std::string many;
  for (int i = 0; i < 33; ++i) many += "channel c" + std::to_string(i) + "\n";
  Score s;
  std::string error;
  EXPECT_FALSE(ScoreParse(many, &s, &error));
  EXPECT_EQ(error, "line 33: more than 32 channels");
}

// ---------------------------------------------------------------------------
// MIDI files.

TEST(MidiWrite, VariableLengthNumbers) {
  // Seven bits go in each byte, highest first, with the top bit set on every byte but the last:
  // 0x80 is 1 x 128 + 0, so 81 00. The pairs 7F/80, 3FFF/4000 and 1FFFFF/200000 sit on either side
  // of each change in length, and 0FFFFFFF is the largest value four bytes hold.
  const std::pair<uint32_t, const char*> cases[] = {
      {0, "00 "},          {0x40, "40 "},          {0x7F, "7f "},          {0x80, "81 00 "},
      {0x2000, "c0 00 "},  {0x3FFF, "ff 7f "},     {0x4000, "81 80 00 "},  {0x1FFFFF, "ff ff 7f "},
      {0x200000, "81 80 80 00 "}, {0x0FFFFFFF, "ff ff ff 7f "},
  };
  for (const auto& [value, hex] : cases) {
    ToolBytes out;
    MidiPutVarLen(out, value);
    EXPECT_EQ(Hex(out), hex) << value;
  }
}

TEST(MidiWrite, TrackChunkRunningStatusAndEnd) {
  // Times are absolute ticks in rising order, and the writer turns them into the differences the
  // file stores. From 10 to 200 is 190, or 1 x 128 + 62, which is written as 81 3e.
  const std::vector<MidiEvent> events = {
      {0, {0x90, 60, 100}},   // status written
      {10, {0x90, 60, 0}},    // same status: left out
      {10, {0x80, 62, 64}},   // another status
      {200, {0xFF, 0x01, 0x01, 'x'}},  // a meta event ends the running status
      {200, {0x80, 62, 0}},
      {300, {0xC3, 5}},
  };
  // The second argument is the tick the track ends at: 400 - 300 = 100 puts 64 before the end
  // event. The chunk size 1c is 28 bytes, the four bytes of the end event included. After the meta
  // event the status 80 is written again, although it was also the last channel status before it.
  EXPECT_EQ(Hex(MidiTrackChunk(events, 400)),
            Hex(Bytes("'MTrk' 00 00 00 1c  00 90 3c 64  0a 3c 00  00 80 3e 40  81 3e ff 01 01 'x'  00 80 3e 00"
                      "  64 c3 05  64 ff 2f 00")));
  // The end never comes before the last event.
  EXPECT_EQ(Hex(MidiTrackChunk({{50, {0xC0, 1}}}, 10)), Hex(Bytes("'MTrk' 00 00 00 07  32 c0 01  00 ff 2f 00")));
}

// The first track carries the title, if there is one, and the tempo, and lasts as long as the
// song. Each channel then has its own track: name, program for melodic channels, volume, pan,
// notes. Notes end with a note-on of velocity 0 so that the running status need not change.
TEST(MidiWrite, SongsMakeTheseFiles) {
  // A step is 24 ticks in all three songs, so a beat is 24 x steps: 96 (00 60) at the default of
  // 4, and 48 (00 30) at 2. The tempo is 60,000,000 / beats per minute in microseconds: 120 gives
  // 500,000, or 07 a1 20. In the second song six steps make 144 ticks, written 81 10, and its
  // first hold has nothing to hold and writes nothing.
  const struct {
    const char* name;
    std::string song;
    const char* header;
    std::vector<const char*> tracks;
  } cases[] = {
      {"a channel: program, volume and pan, notes held and ended by a rest or the end",
       "tempo 120\n"
       "channel lead program=5 volume=90 pan=30\n"
       "pattern a 4\n"
       "lead: C4 - . E4/70\n"
       "order a\n",
       "00 01 00 02 00 60",
       {"00 ff 51 03 07 a1 20  60 ff 2f 00",
        "00 ff 03 04 'lead'  00 c0 05  00 b0 07 5a  00 0a 1e  00 90 3c 64  30 3c 00  18 40 46  18 40 00"
        "  00 ff 2f 00"}},
      {"a title, defaults, a note restruck, a hold across the order, two steps a beat",
       "title Hi\n"
       "tempo 100\n"
       "steps 2\n"
       "channel m\n"
       "pattern a 2\n"
       "m: - A4\n"
       "pattern b 2\n"
       "m: A4 A4/1\n"
       "order a a b\n",
       "00 01 00 02 00 30",
       {"00 ff 03 02 'Hi'  00 ff 51 03 09 27 c0  81 10 ff 2f 00",
        "00 ff 03 01 'm'  00 c0 00  00 b0 07 64  00 0a 40  18 90 45 64  30 45 00  00 45 64"
        "  18 45 00  00 45 64  18 45 00  00 45 01  18 45 00  00 ff 2f 00"}},
      {"drum channels on channel 10, keys from the drum lines, no program",
       "steps 2\n"
       "drums kit volume=90\n"
       "drums hats volume=90\n"
       "drum kick 36\n"
       "drum hat F#2\n"
       "pattern a 3\n"
       "kit: kick kick/127 .\n"
       "hats: . hat -\n"
       "order a a\n",
       "00 01 00 03 00 30",
       {"00 ff 51 03 07 a1 20  81 10 ff 2f 00",
        "00 ff 03 03 'kit'  00 b9 07 5a  00 0a 40  00 99 24 64  18 24 00  00 24 7f  18 24 00  18 24 64"
        "  18 24 00  00 24 7f  18 24 00  18 ff 2f 00",
        "00 ff 03 04 'hats'  00 b9 07 5a  00 0a 40  18 99 2a 64  30 2a 00  18 2a 64  30 2a 00"
        "  00 ff 2f 00"}},
  };
  for (const auto& c : cases) {
    const MidiChunks chunks = SplitChunks(MidiOf(c.song));
    EXPECT_EQ(Hex(chunks.header), Hex(Bytes(c.header))) << c.name;
    // Must hold before the loop, which indexes both lists by the same track number.
    ASSERT_EQ(chunks.tracks.size(), c.tracks.size()) << c.name;
    for (size_t t = 0; t < c.tracks.size(); ++t) EXPECT_EQ(Hex(chunks.tracks[t]), Hex(Bytes(c.tracks[t]))) << c.name << " track " << t;
  }
}

TEST(MidiWrite, ChannelsSkipTheDrumChannel) {
  std::string song = "drums d\n";
  // Programs run one ahead of the channel's index, so a writer that mixed up the two numbers would
  // be caught.
  for (int i = 0; i < 15; ++i) song += "channel c" + std::to_string(i) + " program=" + std::to_string(i + 1) + "\n";
  song += "pattern p 1\norder p\n";
  const MidiChunks chunks = SplitChunks(MidiOf(song));
  ASSERT_EQ(chunks.tracks.size(), 17u);
  for (int i = 0; i < 15; ++i) {
    // Skips the tempo track and the drum track, since the drums line comes first in the song.
    const ToolBytes& track = chunks.tracks[static_cast<size_t>(i) + 2];
    // This lands on the delta time of the event after the name, so the program change's status is
    // one byte on and its program two.
    const size_t name = 4 + track[3];  // delta, ff 03, length, the name
    // Channel numbers in a status byte count from 0, so MIDI channel 10 is 9. c0 to c8 keep their
    // own index, and from c9 on each moves up by one: c9 gets 10.
    const int expected = i < 9 ? i : i + 1;
    EXPECT_EQ(track[name + 1], 0xC0 + expected) << "channel c" << i;
    EXPECT_EQ(track[name + 2], i + 1) << "its program";
  }
}

// These songs must get through the reader, since Parse fails the test otherwise. What is tested is
// the checking of options, values and limits that only the MIDI writer does.
TEST(MidiWrite, BadSongsNameTheLine) {
  const struct {
    std::string song;
    int line;
    const char* message;
  } cases[] = {
      {"instrument i x.synth\nchannel a\npattern p 1\norder p\n", 1, "instrument lines belong to module songs"},
      {"drum k kick\ndrums d\npattern p 1\norder p\n", 1, "drum k needs a note or key"},
      {"drum k 36 volume=3\ndrums d\npattern p 1\norder p\n", 1, "unknown option volume for drum"},
      {"channel a program=128\npattern p 1\norder p\n", 1, "bad program 128 (0 to 127)"},
      {"channel a volume=-1\npattern p 1\norder p\n", 1, "bad volume"},
      {"channel a pan=x\npattern p 1\norder p\n", 1, "bad pan x"},
      {"channel a velocity=0\npattern p 1\norder p\n", 1, "bad velocity 0 (1 to 127)"},
      {"channel a instrument=lead\npattern p 1\norder p\n", 1, "unknown option instrument for channel"},
      {"drums d program=3\npattern p 1\norder p\n", 1, "unknown option program for drums"},
      {"drums d\ndrums e pan=3\npattern p 1\norder p\n", 2, "drum channels share one volume and pan"},
  };
  for (const auto& c : cases) {
    ToolBytes out;
    std::string error;
    EXPECT_FALSE(MidiSongBuild(Parse(c.song), &out, &error)) << c.song;
    EXPECT_EQ(error.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << c.song << " -> " << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.song << " -> " << error;
  }

  // Both songs stay within the reader's 32 channels, so it is the writer that refuses them.
  // Sixteen melodic channels do not fit beside the one kept for drums, even though this song has
  // no drums line. Thirty-two drum channels fail on the track count: with the tempo track, 31
  // channels already make 32 tracks.
  std::string sixteen, thirtyTwo;
  for (int i = 0; i < 16; ++i) sixteen += "channel c" + std::to_string(i) + "\n";
  for (int i = 0; i < 32; ++i) thirtyTwo += "drums d" + std::to_string(i) + "\n";
  ToolBytes out;
  std::string error;
  EXPECT_FALSE(MidiSongBuild(Parse(sixteen + "pattern p 1\norder p\n"), &out, &error));
  EXPECT_EQ(error, "line 16: more than 15 channels besides the drums");
  EXPECT_FALSE(MidiSongBuild(Parse(thirtyTwo + "pattern p 1\norder p\n"), &out, &error));
  EXPECT_EQ(error, "line 32: more than 31 channels");
}

// The engine's MIDI loader takes what the writer makes, up to the most
// tracks it can hold: every track's events as they were written.
TEST(MidiWrite, TheEngineLoaderReadsTheFiles) {
  TestAllegroInit();
  TempDir dir;
  // Builds the largest song the writer takes: c0 to c14 are melodic, c15 to c30 are drum channels,
  // and the tempo track makes 32 tracks. One cell line goes to each sort, which is why c20 names
  // the drum k and c0 a note.
  std::string widest = "drum k 36\n";
  for (int i = 0; i < 31; ++i) widest += (i < 15 ? "channel c" : "drums c") + std::to_string(i) + "\n";
  widest += "pattern p 2\nc0: C4 -\nc20: k .\norder p p p\n";
  const std::string songs[] = {
      "tempo 60\nsteps 3\nchannel a\npattern p 3\na: C4 D4 E4\norder p\n",
      widest,
  };
  for (const std::string& song : songs) {
    const ToolBytes file = MidiOf(song);
    const MidiChunks chunks = SplitChunks(file);
    const std::string path = dir.Write("song.mid", std::string(file.begin(), file.end()));
    MIDI* midi = MidiLoad(path.c_str());
    ASSERT_NE(midi, nullptr) << song;
    // The division is the last of the header's three fields, in bytes 4 and 5.
    EXPECT_EQ(midi->divisions, (chunks.header[4] << 8) | chunks.header[5]);
    // Goes through all the slots of Allegro's MIDI structure and not just the song's tracks, so
    // that slots the file did not fill are checked to be empty.
    for (size_t t = 0; t < MIDI_TRACKS; ++t) {
      if (t >= chunks.tracks.size()) {
        EXPECT_EQ(midi->track[t].data, nullptr) << "track " << t;
        continue;
      }
      // The lengths must agree before the memory comparison, which reads the same number of bytes
      // from both sides.
      ASSERT_EQ(midi->track[t].len, static_cast<int>(chunks.tracks[t].size())) << "track " << t;
      EXPECT_EQ(std::memcmp(midi->track[t].data, chunks.tracks[t].data(), chunks.tracks[t].size()), 0) << "track " << t;
    }
    MidiFree(midi);
  }
}

// ---------------------------------------------------------------------------
// Modules.

// Sound descriptions by name, for the songs below.
const std::map<std::string, std::string> kSynths = {
    // 8-bit, 882 frames, a period of exactly 20 frames.
    {"lead.synth", "bits 8\nrate 8820\ntone 441 100 wave=square amp=0.5 attack=0 decay=0\n"},
    // 16-bit at the module's own base rate: no retuning for the middle C.
    {"kick.synth", "rate 8363\ntone 100 10 attack=0 decay=5\n"},
    {"sine.synth", "tone 441 1000 attack=0 decay=0\n"},
    {"stereo.synth", "channels 2\ntone 441 100\n"},
    {"broken.synth", "tone 441\n"},
};

// Takes the place of reading files when XmSongBuild asks for a sound by name. An unknown name
// returns false and leaves the text untouched, which is how the "cannot read missing.synth" case
// comes about.
bool ReadSynth(const std::string& name, std::string* text) {
  const auto it = kSynths.find(name);
  if (it == kSynths.end()) return false;
  *text = it->second;
  return true;
}

// The module counterpart of MidiOf: a failed build is recorded, and the module is returned all the
// same.
XmModule ModuleOf(const std::string& song) {
  XmModule m;
  std::string error;
  EXPECT_TRUE(XmSongBuild(Parse(song), ReadSynth, &m, &error)) << error;
  return m;
}

// Two tests share this song, one checking the module's fields and the other what libxmp reads, so
// a change here alters both tables. The channels are a, d, b in that order. Pattern q has a row
// but no cells, to show what a pattern writes for channels it leaves out.
const char* const kTinySong =
    "title Tiny\n"
    "tempo 150\n"
    "instrument lead lead.synth pitch=441 loop=10 volume=40 pan=100\n"
    "channel a instrument=lead velocity=127\n"
    "drums d\n"
    "drum kick kick.synth volume=32\n"
    "channel b instrument=lead\n"
    "pattern p 4\n"
    "a: A4 - . .\n"
    "d: kick . kick/64 .\n"
    "b: C4/127 . - .\n"
    "pattern q 1\n"
    "order p q p\n";

TEST(XmWrite, TuningAndTiming) {
  // Middle C from A4 at 440 Hz, nine semitones down: about 261.6 Hz.
  const double c4 = 440 * std::pow(2.0, -9 / 12.0);
  // A sample made at 8363 Hz whose pitch is middle C needs no shift. Otherwise the shift is 12 x
  // log2(rate / 8363 x C4 / pitch) semitones, split into a whole number rounded down and a fine
  // part in 128ths. A pitch 1.25 semitones high needs -1.25, which is -2 plus 0.75, so fine is 96.
  // The last two would need about 96 semitones up and 103 down, and are refused.
  const struct {
    int32_t rate;
    double pitch;
    bool ok;
    int relative, fine;
  } tunes[] = {
      {8363, c4, true, 0, 0},
      {16726, c4, true, 12, 0},
      {8363, c4 * 2, true, -12, 0},
      {8363, c4 * std::pow(2.0, -0.5 / 12), true, 0, 64},
      {8363, c4 * std::pow(2.0, 1.25 / 12), true, -2, 96},
      {8820, 441, true, -9, 113},
      {8363, 1, false, 0, 0},
      {4000, 48000, false, 0, 0},
  };
  for (const auto& t : tunes) {
    // Preset to a value that no case expects, so an output the function did not set would fail.
    int8_t relative = 99, fine = 99;
    EXPECT_EQ(XmTune(t.rate, t.pitch, &relative, &fine), t.ok) << t.rate << " " << t.pitch;
    if (!t.ok) continue;
    EXPECT_EQ(relative, t.relative) << t.rate << " " << t.pitch;
    EXPECT_EQ(fine, t.fine) << t.rate << " " << t.pitch;
  }

  // A module's row lasts speed x 2.5 / bpm seconds, so bpm = tempo x steps x speed / 24 and has to
  // be whole. Speed 6 serves most cases, but 130 x 3 x 6 / 24 is 97.5, so speed 4 with bpm 65 is
  // used. 400 at 24 steps needs bpm 400 even at speed 1, above the format's 255. 20 at 1 step
  // stays below the least bpm, 32, even at speed 31.
  const struct {
    int32_t tempo, steps;
    bool ok;
    int32_t speed, bpm;
  } timings[] = {
      {125, 4, true, 6, 125}, {150, 4, true, 6, 150}, {76, 2, true, 6, 38},  {100, 3, true, 6, 75},
      {130, 3, true, 4, 65},  {400, 1, true, 6, 100}, {400, 24, false, 0, 0}, {20, 1, false, 0, 0},
  };
  for (const auto& t : timings) {
    int32_t speed = 0, bpm = 0;
    EXPECT_EQ(XmTiming(t.tempo, t.steps, &speed, &bpm), t.ok) << t.tempo << "/" << t.steps;
    if (!t.ok) continue;
    EXPECT_EQ(speed, t.speed) << t.tempo << "/" << t.steps;
    EXPECT_EQ(bpm, t.bpm) << t.tempo << "/" << t.steps;
  }
}

TEST(XmWrite, SongMakesThisModule) {
  const XmModule m = ModuleOf(kTinySong);
  EXPECT_EQ(m.name, "Tiny");
  EXPECT_EQ(m.channels, 4) << "three channels, rounded up to even";
  EXPECT_EQ(m.speed, 6);
  EXPECT_EQ(m.bpm, 150);
  EXPECT_EQ(m.order, (std::vector<uint8_t>{0, 1, 0}));

  ASSERT_EQ(m.instruments.size(), 2u);
  const XmInstrument& lead = m.instruments[0];
  EXPECT_EQ(lead.name, "lead");
  EXPECT_EQ(lead.sample.name, "lead.synth");
  EXPECT_FALSE(lead.sample.bits16);
  EXPECT_EQ(lead.sample.volume, 40);
  EXPECT_EQ(lead.sample.pan, 100);
  EXPECT_EQ(lead.sample.relativeNote, -9);
  EXPECT_EQ(lead.sample.finetune, 113);
  // Looped from 10 ms (88 frames) over the 39 whole periods left, the rest cut.
  EXPECT_EQ(lead.sample.loopStart, 88u);
  // A period is 8820 / 441 = 20 frames. After frame 88, 794 of the 882 frames are left, which hold
  // 39 periods or 780 frames, so the sample ends at 88 + 780 = 868. A loop of whole periods joins
  // its end to its start without a jump.
  EXPECT_EQ(lead.sample.loopLength, 780u);
  ASSERT_EQ(lead.sample.frames.size(), 868u);
  WavData wav;
  std::string error;
  // The expected samples come from the same description run through the synthesizer directly, so
  // this checks only the cut and the change of sign, not the sound itself.
  ASSERT_TRUE(WavSynthParse(kSynths.at("lead.synth"), &wav, &error));
  for (size_t i = 0; i < lead.sample.frames.size(); ++i) {
    // An 8-bit WAV is unsigned with silence at 128, while a module's samples are signed around 0.
    ASSERT_EQ(lead.sample.frames[i], wav.samples[i] - 128) << "8-bit samples become signed, frame " << i;
  }
  const XmInstrument& kick = m.instruments[1];
  EXPECT_EQ(kick.name, "kick");
  EXPECT_TRUE(kick.sample.bits16);
  // 10 ms at 8363 Hz is 83.63 frames, rounded to 84.
  EXPECT_EQ(kick.sample.frames.size(), 84u);
  EXPECT_EQ(kick.sample.loopLength, 0u);
  EXPECT_EQ(kick.sample.volume, 32);
  EXPECT_EQ(kick.sample.relativeNote, 0) << "a drum at 8363 Hz plays at its own rate";
  EXPECT_EQ(kick.sample.finetune, 0);

  // Rows of channels a, d, b and the padding channel: note, instrument,
  // volume column (0x10 + volume x velocity / 127).
  ASSERT_EQ(m.patterns.size(), 2u);
  // A module counts notes from C0 = 1, so a key less 11 is its note: A4 is 69 - 11 = 58 and C4 is
  // 49. An all-zero cell changes nothing, so what sounds goes on.
  const XmCell off{kXmNoteOff, 0, 0, 0, 0}, none{};
  // Volumes are rounded to whole steps: the kick's 32 x 100 / 127 is 25, and 32 x 64 / 127 is 16.
  // Channel b has a key-off in row 1 and again in row 3, because the row between is a hold.
  // Channel a rests in rows 2 and 3 and gets only one.
  const std::vector<XmCell> want = {
      {58, 1, 0x10 + 40}, {49, 2, 0x10 + 25}, {49, 1, 0x10 + 40}, none,  // A4 at velocity 127, the kick at 100
      none, none, off, none,                                              // hold; a drum rest is silent; rest
      off, {49, 2, 0x10 + 16}, none, none,                                // rest after a hold; kick at 64; hold
      none, none, off, none,                                              // rest after a rest; drum; rest
  };
  ASSERT_EQ(m.patterns[0].rows, 4);
  ASSERT_EQ(m.patterns[0].cells.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    const XmCell& got = m.patterns[0].cells[i];
    EXPECT_EQ(got.note, want[i].note) << "cell " << i;
    EXPECT_EQ(got.instrument, want[i].instrument) << "cell " << i;
    EXPECT_EQ(got.volume, want[i].volume) << "cell " << i;
    EXPECT_EQ(got.effect, 0) << "cell " << i;
  }
  // The empty pattern ends what sounds in the melodic channels only.
  const std::vector<uint8_t> notes = {m.patterns[1].cells[0].note, m.patterns[1].cells[1].note,
                                      m.patterns[1].cells[2].note, m.patterns[1].cells[3].note};
  // Pattern p already ends with rests in both melodic channels, yet q starts with key-offs. A
  // pattern may follow any other in the order, so its first row cannot count on what came before.
  EXPECT_EQ(notes, (std::vector<uint8_t>{kXmNoteOff, 0, kXmNoteOff, 0}));
}

TEST(XmWrite, EncodesHeaderPatternsAndInstruments) {
  XmModule m;
  m.name = "Bytes";
  m.channels = 2;
  m.speed = 5;
  m.bpm = 140;
  m.order = {1, 0, 1};
  // The cells run row by row, two channels to a row. Between them they cover an empty cell, a cell
  // with note, instrument and volume, a lone key-off and a lone effect.
  m.patterns = {{1, {{}, {}}}, {2, {{49, 1, 0x50, 0, 0}, {}, {kXmNoteOff}, {0, 0, 0, 0x0F, 3}}}};
  XmSample eight;
  eight.name = "s8";
  eight.bits16 = false;
  eight.frames = {0, 10, 5, -3};
  eight.loopStart = 1;
  eight.loopLength = 2;
  eight.volume = 33;
  eight.finetune = -5;
  eight.pan = 7;
  eight.relativeNote = -12;
  // Sets only the name and the frames, so the expected bytes also pin the defaults: 16-bit, no
  // loop, volume 64 (40), pan 128 (80) and no tuning.
  XmSample sixteen;
  sixteen.name = "s16";
  sixteen.frames = {1000, -1000, 32767, -32768};
  m.instruments = {{"eight", eight}, {"sixteen", sixteen}};
  const ToolBytes b = XmEncode(m);

  // Numbers are little-endian. The name and the tracker field are each filled with zeros to 20
  // bytes. The header size 14 01 is 276, counted from its own field. The counts that follow are
  // order length, restart, channels, patterns, instruments, flags, speed and bpm, and then the
  // order.
  ToolBytes header = Bytes("'Extended Module: ' 'Bytes' 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 1a"
                           " 'tarox-pack' 00 00 00 00 00 00 00 00 00 00  04 01  14 01 00 00"
                           "  03 00  00 00  02 00  02 00  02 00  01 00  05 00  8c 00  01 00 01");
  // The order table has a fixed 256 bytes, so the rest is zero: 60 bytes before the size field and
  // 276 from it make 336.
  header.resize(336, 0);
  ASSERT_GE(b.size(), 336u);
  EXPECT_EQ(Hex(ToolBytes(b.begin(), b.begin() + 336)), Hex(header));

  // Each pattern has a nine-byte header with its rows and packed size. A cell starts with 80 plus
  // a bit for each field that follows: 1 note, 2 instrument, 4 volume, 8 effect, 10 parameter. The
  // first three give 87, an effect with its parameter 98, and an empty cell is 80 alone. The
  // second pattern packs to 4 + 1 + 2 + 3 = 10 bytes.
  ToolBytes rest(b.begin() + 336, b.end());
  ToolBytes patterns = Bytes("09 00 00 00 00 01 00 02 00  80 80"
                             "  09 00 00 00 00 02 00 0a 00  87 31 01 50  80  81 61  98 0f 03");
  ASSERT_GE(rest.size(), patterns.size());
  EXPECT_EQ(Hex(ToolBytes(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(patterns.size()))), Hex(patterns));
  rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(patterns.size()));

  // Lays out one instrument with one sample: a header of 263 bytes (07 01) with the name in a
  // 22-byte field, a sample header of 40 bytes, then the data. The fixed sizes are reached by
  // filling with zeros.
  auto instrument = [](const char* name, const char* sampleHeader, const char* data) {
    ToolBytes out = Bytes(std::string("07 01 00 00 '") + name + "'");
    out.resize(4 + 22, 0);
    const ToolBytes tail = Bytes("00 01 00 28 00 00 00");
    out.insert(out.end(), tail.begin(), tail.end());
    out.resize(263, 0);
    ToolBytes s = Bytes(sampleHeader);
    s.resize(40, 0);
    out.insert(out.end(), s.begin(), s.end());
    const ToolBytes d = Bytes(data);
    out.insert(out.end(), d.begin(), d.end());
    return out;
  };
  // Data is stored as differences from the frame before: 0, 10, 5, -3 become 0, 10, -5, -8, or 00
  // 0a fb f8. In the header, 21 is the volume 33, fb the finetune -5 and f4 the relative note -12.
  ToolBytes instruments = instrument("eight", "04 00 00 00 01 00 00 00 02 00 00 00 21 fb 01 07 f4 00 's8'",
                                     "00 0a fb f8");
  // The length is in bytes, so four 16-bit frames give 8. Differences wrap at 16 bits: from 32767
  // to -32768 is -65535, which is stored as 01 00.
  const ToolBytes second = instrument("sixteen", "08 00 00 00 00 00 00 00 00 00 00 00 40 00 10 80 00 00 's16'",
                                      "e8 03 30 f8 e7 83 01 00");
  instruments.insert(instruments.end(), second.begin(), second.end());
  // Compares all that is left of the file, so extra bytes after the last sample would fail too.
  EXPECT_EQ(Hex(rest), Hex(instruments));
}

// Owns one libxmp context for the length of a test, so a failed ASSERT that returns early still
// frees it.
struct Xmp {
  xmp_context ctx = xmp_create_context();
  // Undone in the reverse of the order it is built up: the player runs on the loaded module, and
  // the module lives in the context.
  ~Xmp() {
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
  }
};

// What the module player reads of the module: libxmp counts notes from
// C-0 = 13 (key-off 129) and volumes from 1.
TEST(XmWrite, TheModulePlayerReadsTheModule) {
  const ToolBytes bytes = XmEncode(ModuleOf(kTinySong));
  Xmp xmp;
  ASSERT_EQ(xmp_load_module_from_memory(xmp.ctx, bytes.data(), static_cast<long>(bytes.size())), 0);
  xmp_module_info info;
  xmp_get_module_info(xmp.ctx, &info);
  const xmp_module& mod = *info.mod;
  EXPECT_STREQ(mod.name, "Tiny");
  EXPECT_EQ(mod.chn, 4);
  EXPECT_EQ(mod.len, 3);
  EXPECT_EQ(mod.spd, 6);
  EXPECT_EQ(mod.bpm, 150);
  EXPECT_EQ(mod.ins, 2);
  EXPECT_EQ(mod.smp, 2);
  EXPECT_EQ(mod.xxo[0], 0);
  EXPECT_EQ(mod.xxo[1], 1);
  // Indexed by channel and then row, because libxmp keeps each channel as a track of its own,
  // while the module's cells run row by row. A4, 58 in the module, reads as 70, and volume 40 as
  // 41. The last channel is the padding that makes the count even.
  const int want[4][4][3] = {
      {{58 + 12, 1, 41}, {0, 0, 0}, {129, 0, 0}, {0, 0, 0}},
      {{49 + 12, 2, 26}, {0, 0, 0}, {49 + 12, 2, 17}, {0, 0, 0}},
      {{49 + 12, 1, 41}, {129, 0, 0}, {0, 0, 0}, {129, 0, 0}},
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
  };
  for (int ch = 0; ch < 4; ++ch) {
    // A pattern holds only track numbers, so a channel's events are reached through the pattern's
    // index.
    const xmp_track& track = *mod.xxt[mod.xxp[0]->index[ch]];
    ASSERT_EQ(track.rows, 4);
    for (int row = 0; row < 4; ++row) {
      EXPECT_EQ(track.event[row].note, want[ch][row][0]) << "channel " << ch << " row " << row;
      EXPECT_EQ(track.event[row].ins, want[ch][row][1]) << "channel " << ch << " row " << row;
      EXPECT_EQ(track.event[row].vol, want[ch][row][2]) << "channel " << ch << " row " << row;
    }
  }
  EXPECT_EQ(mod.xxi[0].sub[0].xpo, -9);
  EXPECT_EQ(mod.xxi[0].sub[0].fin, 113);
  EXPECT_EQ(mod.xxi[0].sub[0].vol, 40);
  EXPECT_EQ(mod.xxi[0].sub[0].pan, 100);
  EXPECT_EQ(mod.xxs[0].len, 868);
  EXPECT_EQ(mod.xxs[0].lps, 88);
  // libxmp gives the loop's end and not its length: 88 + 780 = 868, which is also the sample's
  // length.
  EXPECT_EQ(mod.xxs[0].lpe, 868);
  EXPECT_TRUE(mod.xxs[0].flg & XMP_SAMPLE_LOOP);
  EXPECT_FALSE(mod.xxs[0].flg & XMP_SAMPLE_16BIT);
  EXPECT_EQ(mod.xxs[1].len, 84);
  EXPECT_TRUE(mod.xxs[1].flg & XMP_SAMPLE_16BIT);
  EXPECT_FALSE(mod.xxs[1].flg & XMP_SAMPLE_LOOP);
}

// The pitch a note sounds at, from the zero crossings of one rendered
// channel of a sine instrument.
double RenderedHz(const std::string& song, double fromSeconds, double toSeconds) {
  const ToolBytes bytes = XmEncode(ModuleOf(song));
  Xmp xmp;
  EXPECT_EQ(xmp_load_module_from_memory(xmp.ctx, bytes.data(), static_cast<long>(bytes.size())), 0);
  constexpr int kRate = 44100;
  EXPECT_EQ(xmp_start_player(xmp.ctx, kRate, XMP_FORMAT_MONO), 0);
  // One 16-bit value a frame, as the output is mono. Rendering starts at the song's beginning, so
  // an index divided by the rate is the time in seconds.
  std::vector<int16_t> pcm(static_cast<size_t>(kRate * toSeconds));
  // The size is wanted in bytes, two for each value.
  EXPECT_EQ(xmp_play_buffer(xmp.ctx, pcm.data(), static_cast<int>(pcm.size() * 2), 0), 0);
  int crossings = 0;
  // Leaves out the start of the note, so how it begins does not enter the count.
  const auto from = static_cast<size_t>(kRate * fromSeconds);
  for (size_t i = from + 1; i < pcm.size(); ++i) crossings += (pcm[i - 1] < 0) != (pcm[i] < 0);
  // A sine changes sign twice a cycle: at 440 Hz, 1.8 seconds hold 1584 crossings, and 1584 / 2 /
  // 1.8 is 440 again.
  return crossings / 2.0 / (toSeconds - fromSeconds);
}

TEST(XmWrite, NotesSoundAtTheirPitch) {
  // The loop is needed for the high notes: at A6 the one-second sample runs about four times as
  // fast and would be over in a quarter of a second. One step a beat at tempo 60 makes each row a
  // second long.
  const std::string head = "tempo 60\nsteps 1\ninstrument s sine.synth pitch=441 loop=10\nchannel a instrument=s\n";
  const std::pair<const char*, double> notes[] = {{"A2", 110}, {"A4", 440}, {"C5", 523.25}, {"A6", 1760}};
  for (const auto& [note, hz] : notes) {
    // The pattern lasts two seconds, so the window ends before the song does. One crossing over
    // 1.8 seconds is worth about 0.28 Hz, which the fixed part of the tolerance covers.
    const double got = RenderedHz(head + "pattern p 2\na: " + note + " -\norder p\n", 0.1, 1.9);
    // A crossing more or less, and a tenth of a percent.
    EXPECT_NEAR(got, hz, 0.3 + hz * 0.001) << note;
  }
  // A drum plays at the rate it was made at, whatever it is.
  const double drum = RenderedHz("tempo 60\nsteps 1\ndrums d\ndrum s sine.synth\npattern p 1\nd: s\norder p\n", 0.1, 0.9);
  // The drum's window is only 0.8 seconds, so one crossing is worth 0.625 Hz and the fixed part of
  // the tolerance is larger.
  EXPECT_NEAR(drum, 441, 0.7 + 441 * 0.001);
}

TEST(XmWrite, BadSongsNameTheLine) {
  // All of these pass the reader and fail in the module writer. A channel may name an instrument
  // declared further down, but not a drum, even by its exact name. The range C0 to B7 is the
  // module's notes 1 to 96, with 97 being the key-off. An error inside a sound description keeps
  // its own line number after that of the song line that uses it.
  const struct {
    std::string song;
    int line;
    const char* message;
  } cases[] = {
      {"channel a\npattern p 1\norder p\n", 1, "channel a needs instrument= naming an instrument line"},
      {"channel a instrument=x\npattern p 1\norder p\n", 1, "needs instrument="},
      {"drum k kick.synth\nchannel a instrument=k\npattern p 1\norder p\n", 2, "needs instrument="},
      {"channel a instrument=i program=3\ninstrument i sine.synth pitch=441\npattern p 1\norder p\n", 1,
       "unknown option program for channel"},
      {"drums d instrument=x\npattern p 1\norder p\n", 1, "unknown option instrument for drums"},
      {"instrument i sine.synth\nchannel a instrument=i\npattern p 1\norder p\n", 1, "instrument needs pitch=HZ"},
      {"instrument i sine.synth pitch=0\nchannel a instrument=i\npattern p 1\norder p\n", 1, "needs pitch=HZ"},
      {"instrument i sine.synth pitch=high\nchannel a instrument=i\npattern p 1\norder p\n", 1, "needs pitch=HZ"},
      {"instrument i sine.synth pitch=441 loop=1000\nchannel a instrument=i\npattern p 1\norder p\n", 1,
       "the loop holds not one period"},
      {"instrument i sine.synth pitch=441 loop=x\nchannel a instrument=i\npattern p 1\norder p\n", 1, "bad loop x"},
      {"instrument i sine.synth pitch=441 volume=65\nchannel a instrument=i\npattern p 1\norder p\n", 1,
       "bad volume 65 (0 to 64)"},
      {"drums d\ndrum k kick.synth pan=256\npattern p 1\norder p\n", 2, "bad pan 256"},
      {"drums d\ndrum k kick.synth pitch=3\npattern p 1\norder p\n", 2, "unknown option pitch for drum"},
      {"drums d\ndrum k missing.synth\npattern p 1\norder p\n", 2, "cannot read missing.synth"},
      {"drums d\ndrum k broken.synth\npattern p 1\norder p\n", 2, "broken.synth: line 1: tone needs 2 values"},
      {"drums d\ndrum k stereo.synth\npattern p 1\norder p\n", 2, "stereo.synth: a module's samples are mono"},
      {"instrument i sine.synth pitch=441\nchannel a instrument=i\npattern p 2\na: C4 C8\norder p\n", 4,
       "a module's notes run from C0 to B7"},
      {"instrument i sine.synth pitch=441\nchannel a instrument=i\npattern p 1\na: B-1\norder p\n", 4, "C0 to B7"},
      {"title Twenty-one characters\nchannel a instrument=i\ninstrument i sine.synth pitch=441\npattern p 1\n"
       "order p\n",
       1, "a module's title has at most 20 characters"},
      {"tempo 20\nsteps 1\ndrums d\npattern p 1\norder p\n", 2, "tempo 20 at 1 steps a beat has no module speed"},
  };
  for (const auto& c : cases) {
    XmModule m;
    std::string error;
    EXPECT_FALSE(XmSongBuild(Parse(c.song), ReadSynth, &m, &error)) << c.song;
    EXPECT_EQ(error.rfind("line " + std::to_string(c.line) + ": ", 0), 0u) << c.song << " -> " << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.song << " -> " << error;
  }
}

}  // namespace
