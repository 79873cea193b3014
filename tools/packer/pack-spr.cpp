// tarox-pack spr OUT.spr LIST.txt
//
// Writes a sprite archive from a plain text list of images, one per line,
// stored in the order given:
//
//   ; comment lines start with ';' (also after an entry)
//   ; group image axisX axisY source [options]
//   0 0 20 78 stand-0.txt
//   0 1 20 78 stand-1.txt samepal
//   0 2 20 78 stand-2.pcx
//   5 0 20 78 link 0
//   9000 0 0 0 portrait.txt rgb
//
// source is a PCX file (taken as it is) or a text picture (.txt, the format
// of pack-pcx), relative to the list's folder; "link N" instead reuses the
// pixels of the list's image N (counted from 0), which must come earlier.
// Options: "samepal" colours the image with the previous image's palette
// (its own palette is then not read); "rgb" writes a text picture as a
// 24-bit picture.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tool-io.h"
#include "packer-commands.h"
#include "spr-write.h"
#include "text-picture.h"

namespace {

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool ParseEntry(const std::string& line, const std::string& folder, size_t position, SprImage* out,
                std::string* error) {
  std::istringstream in(line);
  int group, image, axisX, axisY;
  std::string source;
  if (!(in >> group >> image >> axisX >> axisY >> source)) {
    *error = "expected: group image axisX axisY source [samepal] [rgb]";
    return false;
  }
  if (source == "link") {
    int link;
    if (!(in >> link) || link < 0 || static_cast<size_t>(link) >= position) {
      *error = "link must name an earlier image of the list";
      return false;
    }
    *out = SprImageLinked(group, image, axisX, axisY, link);
    return true;
  }
  bool samePalette = false, rgb = false;
  std::string option;
  while (in >> option) {
    if (option == "samepal") {
      samePalette = true;
    } else if (option == "rgb") {
      rgb = true;
    } else {
      *error = "unknown option " + option;
      return false;
    }
  }
  const std::string path = folder + source;
  if (EndsWith(source, ".txt")) {
    TextPicture picture;
    if (!TextPictureLoad(path, &picture, error)) return false;
    if (rgb) {
      const std::vector<uint8_t> pixels = TextPictureRgb(picture);
      *out = SprImageFromRgb(group, image, axisX, axisY, picture.width, picture.height, pixels.data());
    } else {
      *out = SprImageFromPixels(group, image, axisX, axisY, picture.width, picture.height, picture.pixels.data(),
                                picture.palette, samePalette);
    }
    out->samePalette = samePalette;
    return true;
  }
  if (!SprImageFromPcxFile(path, group, image, axisX, axisY, samePalette, out)) {
    *error = "cannot read " + path;
    return false;
  }
  return true;
}

}  // namespace

int PackSprMain(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: tarox-pack spr OUT.spr LIST.txt\n");
    return 2;
  }
  ToolBytes listBytes;
  if (!ToolFileRead(argv[1], &listBytes)) {
    std::fprintf(stderr, "tarox-pack spr: cannot read %s\n", argv[1]);
    return 1;
  }
  const std::string folder = ToolFolderOf(argv[1]);
  std::istringstream list(std::string(listBytes.begin(), listBytes.end()));
  std::vector<SprImage> images;
  std::string line;
  int lineNo = 0;
  while (std::getline(list, line)) {
    ++lineNo;
    const size_t comment = line.find(';');
    if (comment != std::string::npos) line.erase(comment);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    SprImage image;
    std::string error;
    if (!ParseEntry(line, folder, images.size(), &image, &error)) {
      std::fprintf(stderr, "tarox-pack spr: %s line %d: %s\n", argv[1], lineNo, error.c_str());
      return 1;
    }
    images.push_back(std::move(image));
  }
  if (!ToolFileWrite(argv[0], SprWrite(images))) {
    std::fprintf(stderr, "tarox-pack spr: cannot write %s\n", argv[0]);
    return 1;
  }
  return 0;
}
