// Cross-references of built content, as the engine resolves them: every
// sprite, action, sound, font and bank, file, stage, character and
// storyboard that a definition names must exist in the run folder. Each
// check adds problems that read "FILE:LINE: KEY: what is wrong".
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

struct AnimSet;
struct Font;
struct SndArchive;
struct SprArchive;

// One key line of a definition file.
struct DefEntry {
  std::string group;  // the header's text between the brackets
  std::string key;    // in small letters; a line without '=' is all key
  std::string value;
  std::string text;   // the whole line, as written, without its comment
  int line = 0;       // in the file, from 1
};

// Every key line of the file in order; empty when it cannot be read.
std::vector<DefEntry> DefEntries(const std::string& path);
// Every group header of the file (key and value empty).
std::vector<DefEntry> DefGroups(const std::string& path);

class MotifRefs {
 public:
  // runDir: the folder the game runs in (data/, chars/, font/ ...). The
  // checks run with it as the working folder.
  explicit MotifRefs(const std::string& runDir);
  ~MotifRefs();
  MotifRefs(const MotifRefs&) = delete;
  MotifRefs& operator=(const MotifRefs&) = delete;

  // Files another part of the content provides: while one of them is
  // missing it is listed under Pending() instead of being a problem.
  void AllowLater(const std::string& path) { later_.insert(path); }

  // Paths are relative to the run folder.
  void CheckSystem(const std::string& def);
  void CheckSelect(const std::string& def);
  void CheckStoryboard(const std::string& def);
  void CheckCharacter(const std::string& def);
  void CheckConfig(const std::string& cfg);

  const std::vector<std::string>& Problems() const { return problems_; }
  const std::vector<std::string>& Pending() const { return pending_; }

 private:
  struct Graphics {
    SprArchive* sprites = nullptr;
    AnimSet* anims = nullptr;
    SndArchive* sounds = nullptr;
    std::map<int, Font*> fonts;  // by font number; absent numbers are debug font 0
  };

  void Problem(const std::string& file, const DefEntry& e, const std::string& what);
  // A file looked up as the engine does (the caller's folder, the motif
  // folder, "./", "data/"); "" when none is found.
  std::string Find(const std::string& name);
  // A file found by the look-up, or (exact) one at that path.
  void RequireFile(const std::string& file, const DefEntry& e, const std::string& name, bool exact);
  void RequireSprite(const std::string& file, const DefEntry& e, SprArchive* sprites);
  void RequireAction(const std::string& file, const DefEntry& e, AnimSet* anims);
  void RequireSound(const std::string& file, const DefEntry& e, SndArchive* sounds);
  void RequireFont(const std::string& file, const DefEntry& e, const Graphics& g);
  void CheckElements(const std::string& file, const std::vector<DefEntry>& entries, const std::string& group,
                     const Graphics& g);
  void CheckBackground(const std::string& file, const std::vector<DefEntry>& entries, const std::string& prefix,
                       SprArchive* sprites, AnimSet* anims);
  void CheckAnimations(const std::string& file, AnimSet* anims, SprArchive* sprites);

  std::string runDir_;
  std::string before_;
  std::set<std::string> later_;
  std::vector<std::string> problems_, pending_;
};
