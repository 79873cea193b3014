// Cross-references of the built content: what a definition's keys name
// (sprites, actions, sounds, fonts and their banks, files, layers) must
// exist in the built files. Every finding names the file, the line and the
// key, so a broken reference is found in the source at once.
//
// A checker is made over a run folder; definitions are read line by line
// with their groups and line numbers (DefLines), and each check adds its
// findings to the checker's list (Problems).
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

struct SprArchive;
struct AnimSet;
struct SndArchive;
struct Font;

// One "key = value" line of a definition.
struct DefLine {
  std::string file;   // as given to DefLines
  std::string group;  // the group's name as written, without the brackets
  std::string key;    // lower case
  std::string value;  // without comment and surrounding blanks
  int line = 0;       // from 1
};

// Every key line of a definition in file order (through the definition
// parser, so exactly the lines the engine reads); empty when it does not open.
std::vector<DefLine> DefLines(const std::string& runFolder, const std::string& file);
// The lines of one group (name compared without regard to case).
std::vector<DefLine> DefGroup(const std::vector<DefLine>& lines, const std::string& group);
// The value of a key in a group, or null.
const DefLine* DefFind(const std::vector<DefLine>& lines, const std::string& group, const std::string& key);

// The printf conversions of a text, one letter each ("%i and %s" gives
// "is"); a doubled percent sign is none.
std::string FormatConversions(const std::string& text);

// The archives, animations and fonts a screen definition's elements draw
// from (the fight or the system definition, a storyboard).
struct ElementSources {
  std::vector<SprArchive*> sprites;  // searched in order: its own, then the characters' (portraits)
  AnimSet* anims = nullptr;
  Font* fonts[10] = {};
  SndArchive* sounds = nullptr;
};

class ContentRefs {
 public:
  explicit ContentRefs(std::string runFolder);
  ~ContentRefs();
  ContentRefs(const ContentRefs&) = delete;
  ContentRefs& operator=(const ContentRefs&) = delete;

  const std::string& Run() const { return run_; }
  // The engine's file look-up for a name a definition gives: the caller's
  // folder, the motif folder (data/), the start folder, then data/. A path
  // relative to the run folder, or "" when no candidate exists.
  std::string Find(const std::string& callerFolder, const std::string& name) const;

  // Files read once and kept (paths relative to the run folder); null and
  // a finding when they do not read.
  SprArchive* Sprites(const std::string& file);
  AnimSet* Anims(const std::string& file);
  SndArchive* Sounds(const std::string& file);
  Font* FontFile(const std::string& file);

  // Findings: "file:line: [group] key = value: why".
  void Fail(const DefLine& at, const std::string& why);
  const std::vector<std::string>& Problems() const { return problems_; }
  std::string Report() const;

  // Single references; each adds a finding when the thing is missing.
  bool File(const DefLine& at, const std::string& callerFolder);
  bool Sprite(const DefLine& at, const std::vector<SprArchive*>& archives, int group, int image);
  bool Action(const DefLine& at, AnimSet* anims, int action);
  // A sound "group, number"; group -1 names none.
  bool Sound(const DefLine& at, SndArchive* sounds);
  // A font "number, bank[, align]" of fonts 0-9 whose bank has colours.
  bool FontBank(const DefLine& at, Font* const fonts[10]);

  // Every screen element key of the lines: ".spr", ".anim", ".font" with its
  // ".text" (at most 47 characters or the limit `limits` gives for that text
  // key; no conversions unless `formats` names the ones allowed for it), and
  // every ".snd" key.
  void Elements(const std::vector<DefLine>& lines, const ElementSources& sources,
                const std::map<std::string, std::string>& formats, const std::map<std::string, size_t>& limits = {});

 private:
  std::string run_;
  std::map<std::string, SprArchive*> sprites_;
  std::map<std::string, AnimSet*> anims_;
  std::map<std::string, SndArchive*> sounds_;
  std::map<std::string, Font*> fonts_;
  std::vector<std::string> problems_;
};
