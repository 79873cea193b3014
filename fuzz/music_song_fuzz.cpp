// The song reader over arbitrary text, then both writers over what it
// reads: the MIDI file, and the module with every instrument a short
// synthesised tone.
#include <cstddef>
#include <cstdint>
#include <string>

#include "midi-write.h"
#include "score-text.h"
#include "xm-write.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Score score;
  std::string error;
  if (!ScoreParse(std::string(reinterpret_cast<const char*>(data), size), &score, &error)) return 0;
  ToolBytes midi;
  MidiSongBuild(score, &midi, &error);
  auto readSynth = [](const std::string& name, std::string* text) {
    if (name.empty() || name[0] == 'x') return false;  // a file that cannot be read
    *text = name[0] == 'b' ? "tone 441\n" : "bits 8\nrate 8000\ntone 400 30 decay=0\n";
    return true;
  };
  XmModule module;
  if (XmSongBuild(score, readSynth, &module, &error)) XmEncode(module);
  return 0;
}
