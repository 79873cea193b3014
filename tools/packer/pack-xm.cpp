// tarox-pack xm OUT.xm SONG.txt
//
// Writes an extended module (XM) from a song: a tempo, channels and
// patterns of rows played in an order, its instruments synthesised from
// sound descriptions (`.synth`, the format of tarox-pack wav). One
// directive per line; a word starting with '#' starts a comment that runs
// to the end of the line.
//
// The head of the song, before the first pattern:
//   title TEXT          the module's name, at most 20 characters
//   tempo BPM           beats per minute, 20..400 (default 120)
//   steps N             rows per beat, 1..24 (default 4: a row is a 16th);
//                       the module's speed and BPM are chosen so that a row
//                       lasts 60 / (tempo x steps) seconds
//   instrument NAME SYNTH pitch=HZ [loop=MS] [volume=V] [pan=P]
//                       an instrument: the sound of the description SYNTH
//                       (a path relative to the song's folder), whose tone
//                       is HZ, so that each note sounds at its own pitch;
//                       loop=MS loops it from MS milliseconds to the end,
//                       cut to whole periods of HZ (for held notes: give the
//                       sound no decay); sample volume 0..64 (default 64),
//                       pan 0..255 (default 128)
//   channel NAME instrument=NAME [velocity=V]
//                       a melodic channel playing one instrument; velocity
//                       1..127 (default 100) scales the instrument's volume
//   drums NAME [velocity=V]
//                       a drum channel
//   drum NAME SYNTH [volume=V] [pan=P]
//                       a sound of the drum channels, an instrument of its
//                       own played at the rate it was made at
//
// Instruments are numbered in the order of their instrument and drum lines.
// There are as many module channels as song channels, rounded up to even.
//
// Patterns, then the order:
//   pattern NAME ROWS   starts a pattern of 1..256 rows; then its lines:
//   CHANNEL: CELLS...   one cell a row, as many lines as it takes; every
//                       channel a pattern names fills all its rows, the
//                       others rest throughout
//   CHANNEL: = PATTERN  the channel's cells of an earlier pattern of as
//                       many rows
//   order NAME...       the module's order (more order lines add to it); it
//                       restarts at the first entry
//
// Cells, separated by blanks ('|' between them is only for reading):
//   C4  F#3  Bb2  60    a note from C0 to B7 (C4 is key 60, the middle C; '#'
//                       sharp, 'b' flat; the module's C-4), or in a drum
//                       channel a drum's name; NOTE/V plays it at velocity V
//   -                   the note before goes on sounding
//   .                   a rest: a key-off after a note or hold, and on a
//                       pattern's first row; otherwise an empty cell. In a
//                       drum channel a rest writes nothing: a hit rings out
//                       until the channel's next hit
//
// Every note cell sets the instrument and the volume column (the sample's
// volume x velocity / 127); the patterns use no effects.
//
// Example:
//   tempo 125
//   instrument bass bass.synth pitch=110 loop=50
//   channel low instrument=bass
//   drums kit
//   drum kick kick.synth
//   pattern a 8
//   low: A2 - . A2  C3 - E3 .
//   kit: kick . . . kick/80 . . .
//   order a a
#include <cstdio>
#include <string>

#include "packer-commands.h"
#include "score-text.h"
#include "tool-io.h"
#include "xm-write.h"

int PackXmMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarox-pack xm OUT.xm SONG.txt\n");
    return 2;
  }
  ToolBytes text;
  if (!ToolFileRead(argv[1], &text)) {
    std::fprintf(stderr, "tarox-pack xm: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string folder = ToolFolderOf(argv[1]);
  auto readSynth = [&](const std::string& name, std::string* synth) {
    ToolBytes bytes;
    if (!ToolFileRead(name[0] == '/' ? name : folder + name, &bytes)) return false;
    synth->assign(bytes.begin(), bytes.end());
    return true;
  };
  Score score;
  XmModule module;
  std::string error;
  if (!ScoreParse(std::string(text.begin(), text.end()), &score, &error) ||
      !XmSongBuild(score, readSynth, &module, &error)) {
    std::fprintf(stderr, "tarox-pack xm: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!ToolFileWrite(argv[0], XmEncode(module))) {
    std::fprintf(stderr, "tarox-pack xm: cannot write %s\n", argv[0]);
    return 1;
  }
  return 0;
}
