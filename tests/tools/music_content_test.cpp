// The demo music as built into the run folder: each MIDI file loads
// through the engine's MIDI loader and every program and drum it plays has
// its patch in Debian's freepats set (the patches the MIDI synthesiser uses
// on Linux); each module loads in the module player and plays; each lasts
// a short loop; and each built file is what the writers make of its source.
#include <gtest/gtest.h>
#include <xmp.h>

#include <allegro.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lib/snd-lib.h"
#include "midi-write.h"
#include "score-text.h"
#include "support/gfx-fixture.h"
#include "support/temp-dir.h"
#include "tool-io.h"
#include "xm-write.h"

namespace {

// This is the output of the content build, which must have run before these tests. Both folder
// names end in a slash because the song names are appended directly.
const std::string kRun = std::string(TAROX_BINARY_DIR) + "/../game/";
const std::string kMusicSource = std::string(TAROX_SOURCE_DIR) + "/content/music/";
const char* const kFreepatsConfig = "/etc/timidity/freepats.cfg";

struct Song {
  const char* built;   // in the run folder
  const char* source;  // in content/music/
};
const Song kMidiSongs[] = {
    {"sound/title.mid", "title.mid.txt"},
    {"sound/versus.mid", "versus.mid.txt"},
    {"data/intro.mid", "intro.mid.txt"},
};
const Song kModuleSongs[] = {
    {"sound/select.xm", "select.xm.txt"},
    {"sound/terrace.xm", "terrace.xm.txt"},
};

// The limits serve both kinds of song. The module test multiplies them by 1000, since the player
// reports milliseconds.
constexpr double kShortestLoop = 20, kLongestLoop = 60;  // seconds

// What a track's events hold, read event by event as a player reads them.
struct TrackScan {
  std::string error;  // empty when the whole track read cleanly up to its end
  // Counted from the start of the track, not from the previous event. It stays 0 when no end event
  // was reached.
  uint32_t endTick = 0;
  std::vector<std::pair<uint32_t, uint32_t>> tempos;  // tick, microseconds a beat
  std::set<std::pair<int, int>> programs;             // channel (from 0), program
  std::set<int> drumKeys;                             // keys struck on channel 10
  int notes = 0;
};

// Reads a MIDI variable-length number: seven bits a byte, highest first, with the top bit set on
// all but the last. The bytes 81 48 give 1 * 128 + 72 = 200. It fails when the data runs out or
// the fourth byte still asks for more, so a value has at most 28 bits and fits an int.
bool ReadVarLen(const uint8_t* data, int len, int* at, uint32_t* value) {
  *value = 0;
  for (int i = 0; i < 4; ++i) {
    if (*at >= len) return false;
    const uint8_t b = data[(*at)++];
    *value = *value << 7 | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return false;
}

// Walks one raw track as delta time, status, then data. It stops at the first fault, because
// without a known event length the start of the next one cannot be found; what was gathered until
// then is returned along with the error.
TrackScan ScanTrack(const uint8_t* data, int len) {
  TrackScan scan;
  int at = 0;
  uint8_t running = 0;
  uint32_t tick = 0;
  // The position is where reading stopped, which can lie some bytes after the start of the faulty
  // event.
  auto fail = [&](const std::string& why) {
    scan.error = why + " at byte " + std::to_string(at);
    return scan;
  };
  while (at < len) {
    uint32_t delta = 0;
    if (!ReadVarLen(data, len, &at, &delta)) return fail("bad delta time");
    tick += delta;
    if (at >= len) return fail("an event cut short");
    uint8_t status = data[at];
    // A byte with the top bit set is a new status and is consumed. Otherwise it is already the
    // first data byte, so the position stays and the last status is used again: after 90 3C 64,
    // the bytes 00 40 64 are a delta of 0 and a second note-on, with key 40.
    if (status & 0x80) ++at;
    else if (running) status = running;
    else return fail("data without a status");
    if (status == 0xFF || status == 0xF0 || status == 0xF7) {
      // Meta and system exclusive events end running status, so a data byte straight after one is
      // reported as data without a status.
      running = 0;
      // Only a meta event has a type byte before its length. For the other two the type stays 0.
      const uint8_t type = status == 0xFF && at < len ? data[at++] : 0;
      uint32_t size = 0;
      // The length is read first and moves the position, so the bounds test measures from the
      // start of the payload. It must pass before the tempo bytes below are read.
      if (!ReadVarLen(data, len, &at, &size) || at + static_cast<int>(size) > len) return fail("a bad meta length");
      // A tempo is three bytes, highest first: 07 A1 20 is 500000 microseconds a beat, or 120
      // beats a minute.
      if (status == 0xFF && type == 0x51 && size == 3) {
        scan.tempos.push_back({tick, uint32_t{data[at]} << 16 | uint32_t{data[at + 1]} << 8 | data[at + 2]});
      }
      at += static_cast<int>(size);
      if (status == 0xFF && type == 0x2F) {
        scan.endTick = tick;
        // The end event has to be the last thing in the track, so its presence alone is not
        // enough.
        if (at != len) return fail("bytes after the end of the track");
        return scan;
      }
      continue;
    }
    running = status;
    const int kind = status & 0xF0, channel = status & 0x0F;
    // Program change and channel pressure carry one data byte, the other channel messages two. A
    // wrong size here would put the rest of the track out of step.
    const int size = kind == 0xC0 || kind == 0xD0 ? 1 : 2;
    if (at + size > len) return fail("a message cut short");
    const uint8_t* d = data + at;
    at += size;
    // Programs set on the drum channel are collected too; MissingPatches leaves them out.
    if (kind == 0xC0) scan.programs.insert({channel, d[0]});
    // A note-on with velocity 0 is a note-off in MIDI, so it counts neither as a note nor as a
    // drum struck.
    if (kind == 0x90 && d[1] > 0) {
      ++scan.notes;
      if (channel == kMidiDrumChannel) scan.drumKeys.insert(d[0]);
    }
  }
  return fail("no end of track");
}

struct MidiScan {
  int divisions = 0;
  std::vector<TrackScan> tracks;
};

// The file through the engine's loader, every track read through.
bool LoadMidi(const std::string& path, MidiScan* out) {
  TestAllegroInit();
  MIDI* midi = MidiLoad(path.c_str());
  if (!midi) return false;
  out->divisions = midi->divisions;
  // Stops at the first slot without data. Scans are appended, so out must come in empty; they hold
  // copies, which is why the MIDI can be freed right after.
  for (int t = 0; t < MIDI_TRACKS && midi->track[t].data; ++t) {
    out->tracks.push_back(ScanTrack(midi->track[t].data, midi->track[t].len));
  }
  MidiFree(midi);
  return true;
}

// Merges the tempo changes of all tracks into one map ordered by tick and adds up the stretches
// between them, up to the end of the longest track. With 96 divisions, 384 ticks and a change from
// 500000 to 250000 at tick 192, that is 1 + 0.5 = 1.5 seconds.
double MidiSeconds(const MidiScan& scan) {
  // MIDI plays at 500000 microseconds a beat until told otherwise. A tempo event at tick 0
  // replaces this entry.
  std::map<uint32_t, uint32_t> tempos = {{0, 500000}};
  uint32_t end = 0;
  for (const TrackScan& t : scan.tracks) {
    for (const auto& [tick, micros] : t.tempos) tempos[tick] = micros;
    end = std::max(end, t.endTick);
  }
  double seconds = 0;
  // Changes at or after the end are not visited, and the last stretch is cut at the end, so the
  // unsigned subtraction cannot wrap.
  for (auto it = tempos.begin(); it != tempos.end() && it->first < end; ++it) {
    const auto next = std::next(it);
    const uint32_t until = next == tempos.end() ? end : std::min(end, next->first);
    seconds += double(until - it->first) * it->second / 1e6 / scan.divisions;
  }
  return seconds;
}

// The patches a freepats configuration maps: bank 0's programs and drum
// set 0's keys, each to its patch file's path.
struct PatchSet {
  std::map<int, std::string> programs, drums;
};

// Each dir, bank or drumset line sets the state under which the numbered lines after it are read.
// A file that cannot be opened gives two empty maps, so callers must check for that.
PatchSet ReadFreepats(const std::string& path) {
  PatchSet set;
  std::ifstream in(path);
  std::string line, dir;
  std::map<int, std::string>* section = nullptr;
  while (std::getline(in, line)) {
    // Without a '#' the find gives npos and substr keeps the whole line.
    std::istringstream words(line.substr(0, line.find('#')));
    std::string first, second;
    if (!(words >> first)) continue;
    words >> second;
    if (first == "dir") dir = second;
    else if (first == "bank") section = second == "0" ? &set.programs : nullptr;
    else if (first == "drumset") section = second == "0" ? &set.drums : nullptr;
    else if (section && std::isdigit(static_cast<unsigned char>(first[0])) && !second.empty()) {
      // The folder in force at this line is used, so a dir line must come before the patches it
      // serves. Words after the file name, such as amp=100, are not read.
      std::string file = dir + "/" + second;
      // The extension may be left out: "Drum/snare" becomes "Drum/snare.pat". The length is tested
      // first because size() - 4 would wrap on a shorter name.
      if (file.size() < 4 || file.substr(file.size() - 4) != ".pat") file += ".pat";
      (*section)[std::stoi(first)] = file;
    }
  }
  return set;
}

struct Xmp {
  xmp_context ctx = xmp_create_context();
  // A failed ASSERT leaves the test at once, so the release has to sit in a destructor. The
  // context goes last because the two calls before it still use it.
  ~Xmp() {
    xmp_end_player(ctx);
    xmp_release_module(ctx);
    xmp_free_context(ctx);
  }
};

TEST(MusicContent, MidiFilesLoadThroughTheEngineAsShortLoops) {
  for (const Song& song : kMidiSongs) {
    MidiScan scan;
    ASSERT_TRUE(LoadMidi(kRun + song.built, &scan)) << song.built << " does not load";
    ASSERT_GE(scan.tracks.size(), 2u) << song.built;
    int notes = 0;
    for (size_t t = 0; t < scan.tracks.size(); ++t) {
      // A faulty track has no dependable note count or end tick, so an error here also casts doubt
      // on the totals below.
      EXPECT_EQ(scan.tracks[t].error, "") << song.built << " track " << t;
      notes += scan.tracks[t].notes;
    }
    EXPECT_GT(notes, 100) << song.built;
    const double seconds = MidiSeconds(scan);
    EXPECT_GE(seconds, kShortestLoop) << song.built;
    EXPECT_LE(seconds, kLongestLoop) << song.built;
  }
}

// Every program and drum of a MIDI file without its patch, or whose patch
// file is missing, one message each naming the file and the program or note.
std::vector<std::string> MissingPatches(const std::string& name, const MidiScan& scan, const PatchSet& patches,
                                        const std::string& config) {
  std::vector<std::string> out;
  // Sets merge the tracks, so a program used by several tracks on one channel gives one message.
  // They also fix the order: programs by channel and number, then drums by key.
  std::set<std::pair<int, int>> programs;
  std::set<int> drums;
  for (const TrackScan& t : scan.tracks) {
    programs.insert(t.programs.begin(), t.programs.end());
    drums.insert(t.drumKeys.begin(), t.drumKeys.end());
  }
  // A number can fail in two ways: the configuration has no entry for it, or the entry names a
  // file that is not on disk.
  auto check = [&](const std::map<int, std::string>& map, int number, const std::string& what, const char* where) {
    const auto it = map.find(number);
    if (it == map.end()) out.push_back(name + ": " + what + " has no patch in " + where + " of " + config);
    else if (!std::filesystem::exists(it->second)) out.push_back(name + ": " + what + ": patch file " + it->second + " is missing");
  };
  for (const auto& [channel, program] : programs) {
    // On the drum channel the key picks the sound, so those patches are looked up by key in the
    // drum set below.
    if (channel != kMidiDrumChannel) {
      check(patches.programs, program, "program " + std::to_string(program) + " (channel " + std::to_string(channel + 1) + ")",
            "bank 0");
    }
  }
  for (int key : drums) check(patches.drums, key, "drum note " + std::to_string(key), "drumset 0");
  return out;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(MusicContent, EveryMidiProgramAndDrumHasAFreepatsPatch) {
  // Asserted before reading, since a missing configuration would otherwise look like one without
  // any patches.
  ASSERT_TRUE(std::filesystem::exists(kFreepatsConfig)) << kFreepatsConfig << " is missing: install freepats (scripts/deps.sh)";
  const PatchSet patches = ReadFreepats(kFreepatsConfig);
  ASSERT_FALSE(patches.programs.empty()) << kFreepatsConfig << ": no bank 0";
  ASSERT_FALSE(patches.drums.empty()) << kFreepatsConfig << ": no drumset 0";
  for (const Song& song : kMidiSongs) {
    MidiScan scan;
    ASSERT_TRUE(LoadMidi(kRun + song.built, &scan)) << song.built;
    EXPECT_EQ(Joined(MissingPatches(song.built, scan, patches, kFreepatsConfig)), "");
  }
}

// The check finds a program and a drum a set lacks, and a patch file that
// is not there.
TEST(MusicContent, PatchCheckNamesWhatIsMissing) {
  TempDir dir;
  // Empty files are enough because the check only asks whether they exist. bright.pat and
  // snare.pat are mapped below but not created.
  dir.Write("pats/piano.pat", "");
  dir.Write("pats/Drum/kick.pat", "");
  const std::string config = dir.Write("set.cfg",
                                       "dir " + dir.path() + "/pats\n"
                                       "# a comment\n"
                                       "drumset 0\n"
                                       " 36 Drum/kick.pat amp=100\n"
                                       " 38 Drum/snare\n"
                                       "bank 0\n"
                                       " 0 piano.pat\n"
                                       " 1 bright.pat\n"
                                       "bank 1\n"
                                       " 5 elsewhere.pat\n");
  const PatchSet patches = ReadFreepats(config);
  EXPECT_EQ(patches.programs, (std::map<int, std::string>{{0, dir.path() + "/pats/piano.pat"},
                                                          {1, dir.path() + "/pats/bright.pat"}}));
  EXPECT_EQ(patches.drums, (std::map<int, std::string>{{36, dir.path() + "/pats/Drum/kick.pat"},
                                                       {38, dir.path() + "/pats/Drum/snare.pat"}}));

  Score score;
  std::string error;
  // One example of each outcome: program 0 and drum 36 are complete, program 1 and drum 38 lack
  // the file, and program 5 and drum 28 have no entry. Program 5 does appear in bank 1, which must
  // not count.
  ASSERT_TRUE(ScoreParse("channel a program=0\nchannel b program=1\nchannel c program=5\n"
                         "drums d\ndrum k 36\ndrum s 38\ndrum x 28\n"
                         "pattern p 3\na: C4 . .\nb: C4 . .\nc: C4 . .\nd: k s x\norder p\n",
                         &score, &error))
      << error;
  ToolBytes midi;
  ASSERT_TRUE(MidiSongBuild(score, &midi, &error)) << error;
  const std::string path = dir.Write("t.mid", std::string(midi.begin(), midi.end()));
  MidiScan scan;
  ASSERT_TRUE(LoadMidi(path, &scan));
  // Drum 28 is named before 38 although the pattern strikes it later, since the keys come out
  // sorted. Channel b is the second, so it is printed as channel 2.
  EXPECT_EQ(Joined(MissingPatches("t.mid", scan, patches, "set.cfg")),
            "t.mid: program 1 (channel 2): patch file " + dir.path() + "/pats/bright.pat is missing\n"
            "t.mid: program 5 (channel 3) has no patch in bank 0 of set.cfg\n"
            "t.mid: drum note 28 has no patch in drumset 0 of set.cfg\n"
            "t.mid: drum note 38: patch file " + dir.path() + "/pats/Drum/snare.pat is missing\n");
}

TEST(MusicContent, ModulesLoadAndPlayAsShortLoops) {
  constexpr int kRate = 44100;
  constexpr double kFloor = 300;  // RMS of 16-bit samples
  for (const Song& song : kModuleSongs) {
    const std::string path = kRun + song.built;
    Xmp xmp;
    ASSERT_EQ(xmp_load_module(xmp.ctx, path.c_str()), 0) << song.built << " does not load";
    ASSERT_EQ(xmp_start_player(xmp.ctx, kRate, XMP_FORMAT_MONO), 0) << song.built;
    std::vector<int16_t> second(kRate);
    for (int s = 0; s < 4; ++s) {
      // The size is in bytes: 44100 mono samples of two bytes make exactly one second. The last
      // argument of 0 turns off the player's loop check, so reaching the end of the song does not
      // stop it.
      ASSERT_EQ(xmp_play_buffer(xmp.ctx, second.data(), kRate * 2, 0), 0) << song.built;
      double sum = 0;
      for (int16_t v : second) sum += double(v) * v;
      // Tested second by second, so a loud opening cannot hide a silent stretch after it.
      EXPECT_GT(std::sqrt(sum / kRate), kFloor) << song.built << " is silent in second " << s;
    }
    xmp_frame_info info;
    xmp_get_frame_info(xmp.ctx, &info);
    EXPECT_GE(info.total_time, kShortestLoop * 1000) << song.built;
    EXPECT_LE(info.total_time, kLongestLoop * 1000) << song.built;
  }
}

// The writers give the built bytes from the sources, build after build.
TEST(MusicContent, BuiltFilesAreWhatTheSourcesMake) {
  // ASSERT needs a function that returns void, so the bytes come back through out. A failure
  // leaves only this lambda; the loop below goes on with the test already marked failed.
  auto build = [](const Song& song, bool module, ToolBytes* out) {
    ToolBytes text;
    ASSERT_TRUE(ToolFileRead(kMusicSource + song.source, &text)) << song.source;
    Score score;
    std::string error;
    ASSERT_TRUE(ScoreParse(std::string(text.begin(), text.end()), &score, &error)) << song.source << ": " << error;
    if (!module) {
      ASSERT_TRUE(MidiSongBuild(score, out, &error)) << song.source << ": " << error;
      return;
    }
    // The module writer calls this for files named in the score, which are looked for beside it.
    // It reports a file that cannot be read by returning false, as an ASSERT could not be used in
    // a function with a result.
    auto readSynth = [](const std::string& name, std::string* synth) {
      ToolBytes bytes;
      if (!ToolFileRead(kMusicSource + name, &bytes)) return false;
      synth->assign(bytes.begin(), bytes.end());
      return true;
    };
    XmModule m;
    ASSERT_TRUE(XmSongBuild(score, readSynth, &m, &error)) << song.source << ": " << error;
    *out = XmEncode(m);
  };
  // The flag picks the writer: false for MIDI, true for modules.
  std::vector<std::pair<Song, bool>> songs;
  for (const Song& s : kMidiSongs) songs.push_back({s, false});
  for (const Song& s : kModuleSongs) songs.push_back({s, true});
  for (const auto& [song, module] : songs) {
    ToolBytes first, second, built;
    // Building twice tells two faults apart: a writer whose output varies from run to run, and a
    // built file that no longer matches its source.
    build(song, module, &first);
    build(song, module, &second);
    ASSERT_TRUE(ToolFileRead(kRun + song.built, &built)) << song.built;
    // Comparing inside EXPECT_TRUE makes a mismatch print the message instead of two long byte
    // lists.
    EXPECT_TRUE(first == second) << song.source << " builds differently twice";
    EXPECT_TRUE(first == built) << song.built << " is not what " << song.source << " makes";
  }
}

}  // namespace
