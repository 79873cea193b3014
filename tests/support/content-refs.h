// Cross-references of the built content, resolved as the engine resolves
// them: every sprite, action, sound, font and bank, file, layer, stage,
// character and storyboard a definition's keys name must exist in the run
// folder, texts keep within what their readers keep and formats hold only
// the conversions the screens fill. Every finding names the file, the line,
// the group and the key, so a broken reference is found in the source at
// once.
//
// A checker is made over a run folder; definitions are read line by line
// with their groups and line numbers (DefLines). The single checks add
// findings for one reference; the Check functions run every check of one
// kind of definition. All paths are relative to the run folder.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

struct SprArchive;
struct AnimSet;
struct SndArchive;
struct Font;

// One line of a definition: "key = value", or a line without '=' (an
// animation element, a select line), whose key is the whole line.
struct DefLine {
  std::string file;   // as given to DefLines
  std::string group;  // the group's name as written, without the brackets
  std::string key;    // lower case
  std::string value;  // without comment and surrounding blanks
  int line = 0;       // from 1
  std::string text;   // the whole line as written, without its comment
};

// Every line of a definition in file order (through the definition parser,
// so exactly the lines the engine reads); empty when it does not open.
std::vector<DefLine> DefLines(const std::string& runFolder, const std::string& file);
// Every group header of a definition (key, value and text empty).
std::vector<DefLine> DefHeaders(const std::string& runFolder, const std::string& file);
// The lines of one group (name compared without regard to case).
std::vector<DefLine> DefGroup(const std::vector<DefLine>& lines, const std::string& group);
// The line of a key in a group, or null.
const DefLine* DefFind(const std::vector<DefLine>& lines, const std::string& group, const std::string& key);
// Whether a group belongs to a family of groups: "TitleBG Sky" and
// "TitleBG" to "TitleBG", not "TitleBGdef" (case ignored).
bool DefInFamily(const std::string& group, const std::string& prefix);

// The printf conversions of a text, one letter each ("%i and %s" gives
// "is"); a doubled percent sign is none.
std::string FormatConversions(const std::string& text);

// The archives, animations and fonts a screen definition's elements draw
// from (the fight or the system definition, a storyboard). A font number
// without a file is debug font 0, which has one bank.
struct ElementSources {
  std::vector<SprArchive*> sprites;  // searched in order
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
  // folder, the motif folder (data/), the start folder, then data/. The
  // path found, or "" when no candidate exists.
  std::string Find(const std::string& callerFolder, const std::string& name) const;

  // Files read once and kept; null and a finding when they do not read.
  SprArchive* Sprites(const std::string& file);
  AnimSet* Anims(const std::string& file);
  SndArchive* Sounds(const std::string& file);
  Font* FontFile(const std::string& file);

  // Findings: "file:line: [group] line: why", the line as it is written
  // (or "key = value" for a line made without its text).
  void Fail(const DefLine& at, const std::string& why);
  // "file: [group] key is missing".
  void Missing(const std::string& file, const std::string& group, const std::string& key);
  const std::vector<std::string>& Problems() const { return problems_; }
  std::string Report() const;

  // Single references; each adds a finding when the thing is missing.
  // A file the value names, found by the look-up from the caller's folder.
  bool File(const DefLine& at, const std::string& callerFolder);
  // A file at exactly that path.
  bool FileAt(const DefLine& at, const std::string& path);
  bool Sprite(const DefLine& at, const std::vector<SprArchive*>& archives, int group, int image);
  // An action; a negative number names none.
  bool Action(const DefLine& at, AnimSet* anims, int action);
  // A sound "group, number"; group -1 names none.
  bool Sound(const DefLine& at, SndArchive* sounds);
  // A font "number, bank[, align]" of fonts 0-9 (-1 names none) whose bank
  // has colours.
  bool FontBank(const DefLine& at, Font* const fonts[10]);

  // Every screen element key of the lines: ".spr", ".anim", ".font" with its
  // ".text" (not empty, at most 47 characters or the limit `limits` gives
  // for that text key; no conversions unless `formats` names the ones
  // allowed for it: all of them, or with a trailing '?' a leading part),
  // and every ".snd" key.
  void Elements(const std::vector<DefLine>& lines, const ElementSources& sources,
                const std::map<std::string, std::string>& formats, const std::map<std::string, size_t>& limits = {});
  // A background of the groups named prefix: its "[<prefix>def]" group, at
  // least one layer, every layer's sprite and action, and every layer id
  // its controllers name.
  void Background(const std::vector<DefLine>& lines, const std::string& prefix, SprArchive* sprites, AnimSet* anims);
  // The sprite of every element of the lines' [Begin Action] groups.
  void AnimationSprites(const std::vector<DefLine>& lines, SprArchive* sprites);
  // What a screen definition's [Files] group names, looked up from the
  // definition's folder: the archive of the key sprKey ("spr" or "sff"),
  // the sounds of "snd", fonts 0 to 9; the animations are its own.
  ElementSources ScreenSources(const std::string& file, const std::vector<DefLine>& lines, const std::string& sprKey);

  // Whole definitions.
  void CheckFight(const std::string& file, const std::vector<std::string>& characters);
  void CheckStage(const std::string& file);
  void CheckSystem(const std::string& file);
  void CheckSelect(const std::string& file);
  void CheckStoryboard(const std::string& file);
  // A character's [Arcade] storyboards and its default palettes.
  void CheckCharacter(const std::string& file);
  // The configuration's motif and start stage.
  void CheckConfig(const std::string& file);

 private:
  // The lines of a definition; a finding when it cannot be read.
  std::vector<DefLine> Read(const std::string& file);

  std::string run_;
  std::map<std::string, SprArchive*> sprites_;
  std::map<std::string, AnimSet*> anims_;
  std::map<std::string, SndArchive*> sounds_;
  std::map<std::string, Font*> fonts_;
  std::vector<std::string> problems_;
};
