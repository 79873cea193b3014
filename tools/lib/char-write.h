// Character writer: a whole character (definition, commands, constants and
// states, common states, animations, sprites, sounds, palettes) generated
// from a few numbers, as a set of files that can be written into a folder
// or packed into a zip. Tests and benchmarks build their characters with it.
#pragma once
#include <map>
#include <string>

struct CharSpec {
  std::string name = "Tester";
  std::string base = "test";  // file names: base.def, base.cmd, ...
  int states = 3;             // besides 0: 200, and 1000 + n for the rest
  int controllersPerState = 1;
  int sprites = 4;            // besides (0,0), (9000,0) and (200,0)
  int palettes = 2;           // pal1 .. palN
  bool sound = true;
  bool commonStates = true;
  std::string aiFile;         // [Files] ai, when not empty
};

// File name (with '/' folders) to its bytes.
struct CharFiles {
  std::map<std::string, std::string> files;
  std::string defFile;

  // The [Files] value of key in the definition (empty when absent).
  std::string FileOf(const std::string& key) const;
  // Replaces (or adds, after the group header) one "key = value" line of a
  // group of a text file.
  void SetKey(const std::string& file, const std::string& group, const std::string& key, const std::string& value);
  void EraseKey(const std::string& file, const std::string& key);
  // folder is created; false when a file cannot be written.
  bool WriteFolder(const std::string& folder) const;
  bool WriteZip(const std::string& path) const;
};

CharFiles CharFilesMake(const CharSpec& spec);

// Text of generated state definitions: count states numbered from first,
// each with n controllers.
std::string CharStatesText(int first, int count, int controllers);
