// tarox-pack wav OUT.wav SOUND.synth
//
// Synthesises a PCM WAVE file from a text description. One directive per line;
// '#' starts a comment that runs to the end of the line.
//
// Format lines, before the first sound (each optional):
//   rate HZ          sample rate, 4000..96000 (default 22050)
//   bits 8|16        sample size (default 16)
//   channels 1|2     mono or stereo (default 1)
//
// Sounds, played one after another:
//   tone FREQ MS [OPTIONS]        a steady note of FREQ Hz for MS milliseconds
//   sweep FROM TO MS [OPTIONS]    a note gliding linearly from FROM to TO Hz
//   noise MS [OPTIONS]            a burst of white noise
//   silence MS                    a pause
//
// Options, written key=value:
//   wave=sine|square|triangle|saw   the tone's shape (tone, sweep; default sine)
//   amp=A        peak amplitude 0..1 (default 0.8)
//   attack=MS    linear rise from silence at the start (default 5)
//   decay=MS     linear fall to silence at the end (default 20)
//   pan=P        -1 left .. 1 right, stereo files only (default 0)
//   seed=N       noise generator seed, so a burst is repeatable (noise; default 1)
//
// Frequencies run from 1 Hz to half the rate; one sound lasts at most 10 s
// and the whole file at most 60 s.
//
// Example, a punch:
//   bits 8
//   noise 40 amp=0.9 attack=1 decay=30
//   sweep 300 80 90 wave=square amp=0.6 attack=0 decay=60
#include <cstdio>
#include <string>

#include "packer-commands.h"
#include "tool-io.h"
#include "wav-synth.h"

int PackWavMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarox-pack wav OUT.wav SOUND.synth\n");
    return 2;
  }
  ToolBytes specBytes;
  if (!ToolFileRead(argv[1], &specBytes)) {
    std::fprintf(stderr, "tarox-pack wav: cannot read %s\n", argv[1]);
    return 1;
  }
  WavData wav;
  std::string error;
  if (!WavSynthParse(std::string(specBytes.begin(), specBytes.end()), &wav, &error)) {
    std::fprintf(stderr, "tarox-pack wav: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  if (!ToolFileWrite(argv[0], WavEncode(wav))) {
    std::fprintf(stderr, "tarox-pack wav: cannot write %s\n", argv[0]);
    return 1;
  }
  return 0;
}
