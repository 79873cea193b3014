// The MIDI synthesiser's patch set made from a timidity configuration: the
// conversion over small configurations, the saved copy, and Debian's
// freepats configuration, which must give the piano, the drum block and
// every patch the demo MIDI files play.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "lib/bgm-patches.h"
#include "lib/snd-lib.h"
#include "platform/driver-map.h"
#include "support/snd-fake.h"
#include "support/temp-dir.h"

namespace {

const std::string kRun = std::string(TAROX_BINARY_DIR) + "/../game/";

// Existing gets just a path, so the files of the current case are passed to it through this set.
std::set<std::string> gExisting;
bool Existing(const char* path) { return gExisting.count(path) != 0; }

TEST(BgmPatchSet, ConvertsTimidityIndexes) {
  struct Case {
    const char* what;
    std::string config;
    std::set<std::string> existing;
    std::string index;
    int patches;
  };
  // 264 characters with the extension, enough to make the index line too long for the synthesiser.
  // The patch is listed as existing, so its length alone keeps it out.
  const std::string longName = std::string(260, 'p') + ".pat";
  // Program numbers move up by one, 0 to 1 and 127 to 128, and 129 opens the drum block, whose
  // notes keep their numbers. The index is in number order: kick1 at 35 comes before kick at 36
  // although the configuration has them the other way round. In the case with no output every file
  // exists, so the lines are refused for their bank or number.
  const Case cases[] = {
      {"programs from 1, drums in the block, options dropped",
       "dir /pats\n# comment\nbank 0\n 0\tTone/piano.pat amp=120 pan=center\n 5 Tone/epiano\n 127 /abs/last.pat\n"
       "drumset 0\n 36 Drum/kick.pat amp=100 # loud\n 35 Drum/kick1.pat\n",
       {"/pats/Tone/piano.pat", "/pats/Tone/epiano.pat", "/abs/last.pat", "/pats/Drum/kick.pat", "/pats/Drum/kick1.pat"},
       "1 /pats/Tone/piano.pat\n6 /pats/Tone/epiano.pat\n128 /abs/last.pat\n129 begin_multipatch\n"
       "35 /pats/Drum/kick1.pat\n36 /pats/Drum/kick.pat\nend_multipatch\n",
       5},
      {"other banks and drum sets, numbers out of range, lines outside a bank",
       "0 /p/first.pat\ndir /p\nbank 1\n1 b1.pat\nbank 0\n128 high.pat\n-1 neg.pat\n12x bad.pat\n3\ndrumset 1\n38 d1.pat\n",
       {"/p/first.pat", "/p/b1.pat", "/p/high.pat", "/p/neg.pat", "/p/bad.pat", "/p/d1.pat"}, "", 0},
      {"missing patches are left out",
       "dir /p\nbank 0\n0 here.pat\n1 gone.pat\ndrumset 0\n40 gone-too.pat\n", {"/p/here.pat"}, "1 /p/here.pat\n", 1},
      {"the latest folder first, then the earlier ones, then beside the configuration",
       "dir /a\ndir /b\nbank 0\n0 both.pat\n1 only-a.pat\n2 beside.pat\n",
       {"/a/both.pat", "/b/both.pat", "/a/only-a.pat", "/etc/cfg/beside.pat"},
       "1 /b/both.pat\n2 /a/only-a.pat\n3 /etc/cfg/beside.pat\n", 3},
      {"a relative folder is the configuration's", "dir gus/\nbank 0\n9 bells.pat\n", {"/etc/cfg/gus/bells.pat"},
       "10 /etc/cfg/gus/bells.pat\n", 1},
      {"a later line replaces an earlier one, CR line ends",
       "dir /p\r\nbank 0\r\n0 one.pat\r\n0 two.pat\r\n", {"/p/one.pat", "/p/two.pat"}, "1 /p/two.pat\n", 1},
      {"a line the synthesiser would cut is left out", "dir /p\nbank 0\n0 " + longName + "\n1 ok.pat\n",
       {"/p/" + longName, "/p/ok.pat"}, "2 /p/ok.pat\n", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gExisting = c.existing;
    // Starts at -1 so that the cases expecting 0 show that the count was really written.
    int patches = -1;
    EXPECT_EQ(BgmPatchSetConvert(c.config, "/etc/cfg", Existing, &patches), c.index);
    EXPECT_EQ(patches, c.patches);
  }
}

TEST(BgmPatchSet, WritesTheCopyOnlyWhenAPatchExists) {
  TempDir dir;
  dir.Write("gus/Tone/piano.pat", "GF1PATCH110");
  dir.Write("gus/Drum/kick.pat", "GF1PATCH110");
  // The folder is relative to the configuration, the piano has no extension, and the drum path
  // climbs out of the folder. The copy must hold absolute paths, with the ".." left as it is.
  const std::string config = dir.Write("gus/set.cfg", "dir Tone\nbank 0\n0 piano\ndrumset 0\n35 ../Drum/kick.pat\n");
  const std::string out = dir / "tmp";
  std::filesystem::create_directory(out);
  const std::string copy = BgmPatchSetWrite(config.c_str(), out.c_str());
  EXPECT_EQ(copy, out + "/" + kBgmPatchSetFile);
  EXPECT_EQ(FileReadAll(copy), "1 " + dir.path() + "/gus/Tone/piano.pat\n129 begin_multipatch\n35 " + dir.path() +
                                   "/gus/Tone/../Drum/kick.pat\nend_multipatch\n");

  const std::string none = dir.Write("gus/none.cfg", "dir Tone\nbank 0\n0 absent.pat\n");
  const std::string empty = dir / "empty";
  std::filesystem::create_directory(empty);
  // A configuration whose patches are all absent gives the same empty name as one that cannot be
  // read, and neither may leave a file behind.
  EXPECT_EQ(BgmPatchSetWrite(none.c_str(), empty.c_str()), "");
  EXPECT_EQ(BgmPatchSetWrite((dir / "gus/missing.cfg").c_str(), empty.c_str()), "");
  EXPECT_TRUE(std::filesystem::is_empty(empty)) << "no patch set, no file";
  EXPECT_EQ(BgmPatchSetWrite(config.c_str(), (dir / "no/such/folder").c_str()), "") << "a failed save";
}

TEST(BgmPatchSet, SoundInstallNamesTheCopy) {
  struct Case {
    int32_t digi, midi;
    const char* patches;
    std::string config;  // the override handed to the library; empty: none
  };
  // The cases run in order and each name replaces the last: the empty name drops the patches line
  // left by /tmp/p.cfg but keeps the card line, and with neither there is no override call at all.
  const Case cases[] = {
      {kDigiAuto, kMidiAuto, "/tmp/tarox-patches.cfg", "[sound]\npatches=/tmp/tarox-patches.cfg\n"},
      {kDigiAuto, kMidiDigmid, "/tmp/p.cfg", "[sound]\nmidi_card=DIGI\npatches=/tmp/p.cfg\n"},
      {kDigiAuto, kMidiDigmid, "", "[sound]\nmidi_card=DIGI\n"},
      {kDigiAuto, kMidiAuto, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.patches ? c.patches : "(none)");
    SndFake fake;
    // Named before the install, which is when the override text is handed to the library.
    ASSERT_EQ(SndPatchSetName(c.patches), 1);
    ASSERT_EQ(SndInstall(c.digi, c.midi, 0), 1);
    EXPECT_EQ(fake.config, c.config);
    EXPECT_EQ(fake.Count("override_config"), c.config.empty() ? 0 : 1);
  }
  // The name is written into a configuration text, where this newline would start a second
  // setting, midi_card=0.
  EXPECT_EQ(SndPatchSetName("/tmp/a\nmidi_card=0"), 0) << "no line of its own";
  // Also clears the name, so that no later test installs with a patch set.
  EXPECT_EQ(SndPatchSetName(nullptr), 1);
}

// What the songs of a MIDI file use: programs (channel without a program
// change: 0) and drum notes of channel 10.
struct SongUse {
  std::set<int> programs, drums;
};

// Reads four bytes, high byte first, so 00 00 00 06 gives 6. The caller makes sure that at + 3 is
// inside the data. Each char goes through uint8_t because a signed one from 0x80 up would spread
// its sign over the higher bytes.
uint32_t Be32(const std::string& d, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(d[at])) << 24 | static_cast<uint8_t>(d[at + 1]) << 16 |
         static_cast<uint8_t>(d[at + 2]) << 8 | static_cast<uint8_t>(d[at + 3]);
}

// Walks the chunks and, inside each track, the events, keeping just what decides which patches are
// needed. False means a wrong header or a chunk that runs past the end of the data.
bool ScanMidi(const std::string& data, SongUse* use) {
  if (data.size() < 14 || data.compare(0, 4, "MThd") != 0) return false;
  std::set<int> programmed;
  bool notes[16] = {};
  // The header's own length is used, so with the usual 6 bytes the first track starts at 14.
  size_t at = 8 + Be32(data, 4);
  while (at + 8 <= data.size()) {
    const size_t len = Be32(data, at + 4), end = at + 8 + len;
    if (end > data.size()) return false;
    if (data.compare(at, 4, "MTrk") == 0) {
      size_t p = at + 8;
      uint8_t running = 0;
      // Gives 0 at the end of the track instead of reading into the next chunk, so a truncated
      // event cannot run away.
      auto byte = [&] { return p < end ? static_cast<uint8_t>(data[p++]) : uint8_t{0}; };
      // Seven bits a byte, with the top bit set while more follow: 81 48 is 1 * 128 + 72 = 200. It
      // stops after four bytes, the longest form MIDI allows.
      auto varlen = [&] {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
          const uint8_t b = byte();
          v = v << 7 | (b & 0x7F);
          if (!(b & 0x80)) break;
        }
        return v;
      };
      while (p < end) {
        // The time before the event is read just to get past it; when a note sounds does not
        // matter here.
        varlen();
        uint8_t status = static_cast<uint8_t>(data[p]);
        // A byte below 0x80 is already the event's first data byte, so it is not consumed and the
        // last channel status applies again: after 90 3C 40, the bytes 00 3E 40 are another note
        // on.
        if (status & 0x80) ++p;
        else status = running;
        if (status == 0xFF) {
          byte();
          // The right side runs first, so p is already past the length bytes when the length is
          // added.
          p += varlen();
          continue;
        }
        if (status == 0xF0 || status == 0xF7) {
          p += varlen();
          continue;
        }
        // Set after the meta and system exclusive events have been skipped, so those leave the
        // running status alone.
        running = status;
        const int channel = status & 0x0F, kind = status & 0xF0;
        const uint8_t a = byte();
        // Program change and channel pressure carry one data byte. Reading a second would swallow
        // the next event's time and put the rest of the track out of step.
        const uint8_t b = kind == 0xC0 || kind == 0xD0 ? 0 : byte();
        // Channels count from 0 here, so 9 is the drum channel. Its notes choose the patches, and
        // a program change on it is ignored.
        if (kind == 0xC0 && channel != 9) {
          use->programs.insert(a);
          programmed.insert(channel);
        }
        // A note on with velocity 0 is a note off and needs no patch.
        if (kind == 0x90 && b > 0) {
          if (channel == 9) use->drums.insert(a);
          else notes[channel] = true;
        }
      }
    }
    at = end;
  }
  // Done after the last track, because a channel's program change may sit in another track than
  // its notes.
  for (int ch = 0; ch < 16; ++ch) {
    if (notes[ch] && !programmed.count(ch)) use->programs.insert(0);
  }
  return true;
}

TEST(BgmPatchSet, FreepatsGivesEveryPatchTheDemoSongsPlay) {
  ASSERT_TRUE(std::filesystem::exists(kBgmFreepatsConfig)) << "install freepats (scripts/deps.sh)";
  TempDir dir;
  const std::string copy = BgmPatchSetWrite(kBgmFreepatsConfig, dir.path().c_str());
  ASSERT_FALSE(copy.empty());
  std::map<int, std::string> programs, drums;
  std::istringstream lines(FileReadAll(copy));
  std::string line;
  bool inBlock = false, blockSeen = false;
  while (std::getline(lines, line)) {
    if (line == "129 begin_multipatch") {
      inBlock = blockSeen = true;
      continue;
    }
    if (line == "end_multipatch") {
      inBlock = false;
      continue;
    }
    std::istringstream words(line);
    int number = -1;
    std::string path, extra;
    // Each line must be a number and a path. A third word would be a timidity option that the
    // conversion failed to drop.
    ASSERT_TRUE(words >> number >> path) << line;
    EXPECT_FALSE(words >> extra) << "no options: " << line;
    EXPECT_TRUE(std::filesystem::is_regular_file(path)) << line;
    (inBlock ? drums : programs)[number] = path;
  }
  EXPECT_TRUE(blockSeen);
  EXPECT_FALSE(inBlock) << "the block is closed";
  // Checked first, since the lookup below would otherwise insert an empty entry for program 1.
  ASSERT_TRUE(programs.count(1));
  EXPECT_NE(programs[1].find("Acoustic_Grand_Piano"), std::string::npos) << "program 1 is the piano";
  for (const char* song : {"sound/title.mid", "sound/versus.mid", "data/intro.mid"}) {
    SCOPED_TRACE(song);
    SongUse use;
    ASSERT_TRUE(ScanMidi(FileReadAll(kRun + song), &use));
    EXPECT_FALSE(use.programs.empty());
    // The files count programs from 0 and the index from 1, while drum notes have the same number
    // in both.
    for (int program : use.programs) EXPECT_TRUE(programs.count(program + 1)) << "program " << program;
    for (int note : use.drums) EXPECT_TRUE(drums.count(note)) << "drum note " << note;
  }
}

}  // namespace
