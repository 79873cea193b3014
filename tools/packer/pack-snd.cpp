// tarox-pack snd OUT.snd LIST.txt
//
// Packs WAVE files into a sound archive. Each line of the list names one
// sound: "group, number, path" (commas or blanks between the fields), the
// path relative to the list's folder. Blank lines and lines starting with
// '#' or ';' are skipped.
#include <cstdio>
#include <cstring>
#include <string>

#include "packer-commands.h"
#include "snd-write.h"
#include "tool-io.h"

namespace {

bool LooksLikeWave(const ToolBytes& b) {
  return b.size() >= 12 && std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WAVE", 4) == 0;
}

}  // namespace

int PackSndMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarox-pack snd OUT.snd LIST.txt\n");
    return 2;
  }
  ToolBytes listBytes;
  if (!ToolFileRead(argv[1], &listBytes)) {
    std::fprintf(stderr, "tarox-pack snd: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<SndListItem> items;
  std::string error;
  if (!SndListParse(std::string(listBytes.begin(), listBytes.end()), &items, &error)) {
    std::fprintf(stderr, "tarox-pack snd: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  const std::string folder = ToolFolderOf(argv[1]);
  std::vector<SndEntry> entries;
  for (const SndListItem& item : items) {
    SndEntry e{item.group, item.number, {}};
    const std::string path = item.path[0] == '/' ? item.path : folder + item.path;
    if (!ToolFileRead(path, &e.wav) || !LooksLikeWave(e.wav)) {
      std::fprintf(stderr, "tarox-pack snd: %s is not a readable WAVE file\n", path.c_str());
      return 1;
    }
    entries.push_back(std::move(e));
  }
  if (!ToolFileWrite(argv[0], SndEncode(entries))) {
    std::fprintf(stderr, "tarox-pack snd: cannot write %s\n", argv[0]);
    return 1;
  }
  return 0;
}
