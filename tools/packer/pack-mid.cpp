// tarox-pack mid OUT.mid SONG.txt
//
// Writes a Standard MIDI file (format 1) from a song: a tempo, channels
// and patterns of rows played in an order. One directive per line; a word
// starting with '#' starts a comment that runs to the end of the line.
//
// The head of the song, before the first pattern:
//   title TEXT          the song's name (the first track's name)
//   tempo BPM           beats per minute, 20..400 (default 120)
//   steps N             rows per beat, 1..24 (default 4: a row is a 16th)
//   channel NAME [program=P] [volume=V] [pan=P] [velocity=V]
//                       a melodic channel: general MIDI program P 0..127
//                       counted from 0 (default 0), channel volume and pan
//                       0..127 (defaults 100 and 64), note velocity 1..127
//                       (default 100). Channels take MIDI channels 1, 2, ...
//                       in the order of their lines, skipping 10; at most 15.
//   drums NAME [volume=V] [pan=P] [velocity=V]
//                       a drum channel, on MIDI channel 10; several drum
//                       channels share one volume and pan
//   drum NAME KEY       a sound of the drum channels: the drum kit's key, a
//                       number 0..127 or a note name (35 or B1 the kick)
//
// Patterns, then the order:
//   pattern NAME ROWS   starts a pattern of 1..256 rows; then its lines:
//   CHANNEL: CELLS...   one cell a row, as many lines as it takes; every
//                       channel a pattern names fills all its rows, the
//                       others rest throughout
//   CHANNEL: = PATTERN  the channel's cells of an earlier pattern of as
//                       many rows
//   order NAME...       the patterns in the order they play (more order
//                       lines add to it); the file ends with the last row,
//                       so a player that loops it starts over in time
//
// Cells, separated by blanks ('|' between them is only for reading):
//   C4  F#3  Bb2  60    a note (C4 is key 60, the middle C; octaves -1..9;
//                       '#' sharp, 'b' flat), or in a drum channel a drum's
//                       name; NOTE/V plays it at velocity V
//   -                   the note before goes on sounding
//   .                   a rest: the note before ends
//
// A note lasts from its row to the next note or rest of its channel, also
// across patterns. Each row is 24 ticks. The first track holds the title
// and the tempo; each channel's track its name, program, volume and pan,
// then its notes (a note-off is a note-on of velocity 0, so the messages of
// a track share one running status).
//
// Example:
//   tempo 140
//   channel bass program=38
//   drums kit
//   drum kick 36
//   drum snare 38
//   pattern a 8
//   bass: C2 - . C2  Eb2 - G2 .
//   kit:  kick . snare . kick kick snare .
//   order a a
#include <cstdio>
#include <string>

#include "midi-write.h"
#include "packer-commands.h"
#include "score-text.h"
#include "tool-io.h"

int PackMidMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarox-pack mid OUT.mid SONG.txt\n");
    return 2;
  }
  ToolBytes text;
  if (!ToolFileRead(argv[1], &text)) {
    std::fprintf(stderr, "tarox-pack mid: cannot read %s\n", argv[1]);
    return 1;
  }
  Score score;
  ToolBytes midi;
  std::string error;
  if (!ScoreParse(std::string(text.begin(), text.end()), &score, &error) || !MidiSongBuild(score, &midi, &error)) {
    std::fprintf(stderr, "tarox-pack mid: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!ToolFileWrite(argv[0], midi)) {
    std::fprintf(stderr, "tarox-pack mid: cannot write %s\n", argv[0]);
    return 1;
  }
  return 0;
}
