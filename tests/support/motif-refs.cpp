/*
 * Cross-checks the definition files of a run folder: names of files, sprites, actions, sounds,
 * fonts and background layers written in them must lead to something that exists. DefEntries and
 * DefGroups flatten a file into entries with line numbers; each Check method walks those entries,
 * loads the archives it needs, and passes single values to the Require methods. These add failures
 * to problems_ through Problem, or to pending_ when the missing name is listed in later_. Names
 * are looked up relative to the current folder, which the constructor sets to the run folder and
 * the destructor puts back, so that change affects the whole process while a MotifRefs lives.
 */
#include "support/motif-refs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "fnt-write.h"
#include "game/common.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/font.h"
#include "lib/snd-lib.h"
#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "lib/vfile.h"

namespace {

std::string Lower(std::string s) {
  // The cast matters: std::tolower is undefined for negative values, which a plain char above 127
  // can give.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

bool StartsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

std::string FolderOf(const std::string& path) {
  // The slash is kept, so callers can append a name directly: "data/intro/a.def" gives
  // "data/intro/". A path without a slash gives "", and the appended name is then relative to the
  // current folder.
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Leading integers separated by commas; as many as could be read.
std::vector<int> Ints(const std::string& value) {
  std::vector<int> out;
  std::istringstream in(value);
  for (std::string part; std::getline(in, part, ',');) {
    const std::string t = Trim(part);
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    // Stops at the first part that is not a number, so "5, 0, x" gives {5, 0} and "1,,2" gives
    // {1}. Callers judge a value by how many integers came back. Text after the digits of a part
    // is ignored.
    if (t.empty() || end == t.c_str()) break;
    out.push_back(int(v));
  }
  return out;
}

// The first match wins. The group is compared without case, but key must be passed in lower case,
// because DefEntries has already lowered the stored keys. The pointer points into entries and
// lasts no longer than that vector.
const std::string* Value(const std::vector<DefEntry>& entries, const std::string& group, const std::string& key) {
  for (const DefEntry& e : entries) {
    if (Lower(e.group) == Lower(group) && e.key == key) return &e.value;
  }
  return nullptr;
}

bool IsActionGroup(const std::string& group) { return StartsWith(Lower(group), "begin action "); }

// Groups named prefix followed by a blank (or the prefix alone).
bool InGroupFamily(const std::string& group, const std::string& prefix) {
  // Demanding the blank keeps sibling groups apart: with prefix "TitleBG", "TitleBG Back" matches
  // while "TitleBGdef" and "TitleBGctrl 1" do not.
  const std::string g = Lower(group), p = Lower(prefix);
  return g == p || (StartsWith(g, p) && g.size() > p.size() && g[p.size()] == ' ');
}

}  // namespace

namespace {

// Calls visit(group, line number, line) for every line of every group, or
// only for the headers.
template <typename Visit>
bool ForEachLine(const std::string& path, bool headersOnly, Visit visit) {
  TxtFile* txt = TxtParseOpenEdit(path.c_str());
  if (!txt) return false;
  for (const char* header = TxtParseGroupFirst(txt); header; header = TxtParseGroupNext(txt)) {
    std::string group = header;
    if (!group.empty() && group[0] == '[') group = group.substr(1);
    // Cuts at the closing bracket, so "[Begin Action 0]" becomes "Begin Action 0"; with no bracket
    // the rest of the line is the name.
    group = Trim(group.substr(0, group.find(']')));
    if (headersOnly) {
      visit(group, TxtParseRawIndex(txt, txt->groups[txt->groupIndex]) + 1, std::string());
      continue;
    }
    for (const char* line = TxtParseLineFirst(txt); line; line = TxtParseLineNext(txt)) {
      // The cursor has already moved past the line just returned, hence the - 1; the + 1 turns the
      // index into a line number counted from one, as the messages print it.
      if (line[0] != '[') visit(group, TxtParseRawIndex(txt, txt->cursor - 1) + 1, std::string(line));
    }
  }
  TxtParseClose(txt);
  return true;
}

}  // namespace

// An unreadable file gives an empty list, which most of the Check methods report as "cannot be
// read". A group without lines leaves no trace here; DefGroups is the one to ask whether a group
// exists.
std::vector<DefEntry> DefEntries(const std::string& path) {
  std::vector<DefEntry> out;
  ForEachLine(path, false, [&](const std::string& group, int line, const std::string& text) {
    DefEntry e;
    e.group = group;
    e.line = line;
    e.text = text;
    const size_t eq = text.find('=');
    // A line without '=' becomes the key as a whole, lowered, with an empty value. Animation
    // elements and stage names are such lines, so their checks read e.text, which keeps the
    // original case.
    e.key = Lower(Trim(eq == std::string::npos ? text : text.substr(0, eq)));
    e.value = eq == std::string::npos ? "" : Trim(text.substr(eq + 1));
    out.push_back(e);
  });
  return out;
}

std::vector<DefEntry> DefGroups(const std::string& path) {
  std::vector<DefEntry> out;
  ForEachLine(path, true, [&](const std::string& group, int line, const std::string&) {
    DefEntry e;
    e.group = group;
    e.line = line;
    out.push_back(e);
  });
  return out;
}

MotifRefs::MotifRefs(const std::string& runDir) : runDir_(runDir) {
  // The old folder must be saved before the switch, since the destructor returns to it. Relative
  // names passed to the Check methods afterwards are resolved from runDir_.
  before_ = std::filesystem::current_path().string();
  std::filesystem::current_path(runDir_);
}

MotifRefs::~MotifRefs() { std::filesystem::current_path(before_); }

void MotifRefs::Problem(const std::string& file, const DefEntry& e, const std::string& what) {
  problems_.push_back(file + ":" + std::to_string(e.line) + ": " + e.key + ": " + what);
}

std::string MotifRefs::Find(const std::string& name) {
  char full[512];
  if (name.empty() || !FileFindIn(name.c_str(), full, nullptr, nullptr)) return "";
  return full;
}

void MotifRefs::RequireFile(const std::string& file, const DefEntry& e, const std::string& name, bool exact) {
  // With exact, the name must exist just as written from the current folder; otherwise it is
  // enough that Find locates it. An empty name fails both ways.
  if (exact ? !name.empty() && FileExists(name.c_str()) : !Find(name).empty()) return;
  // later_ is compared with the name exactly as the caller built it, folder included, so an entry
  // spelled differently does not match and the file counts as a problem.
  if (later_.count(name)) {
    pending_.push_back(file + ":" + std::to_string(e.line) + ": " + e.key + ": " + name);
    return;
  }
  Problem(file, e, "no file " + (name.empty() ? std::string("named") : name));
}

void MotifRefs::RequireSprite(const std::string& file, const DefEntry& e, SprArchive* sprites) {
  // Integers after the second are ignored, which lets CheckAnimations pass a whole element line:
  // "0,0, 0,0, 5" looks for sprite 0,0.
  const std::vector<int> v = Ints(e.value);
  if (v.size() < 2) return Problem(file, e, "expected a group and an image");
  // With no archive loaded, every reference is reported as a missing sprite instead of being
  // skipped.
  if (!sprites || SprArchiveFind(sprites, v[0], v[1]) < 0) {
    Problem(file, e, "no sprite " + std::to_string(v[0]) + "," + std::to_string(v[1]));
  }
}

void MotifRefs::RequireAction(const std::string& file, const DefEntry& e, AnimSet* anims) {
  const std::vector<int> v = Ints(e.value);
  if (v.empty()) return Problem(file, e, "expected an action number");
  // A negative number stands for no action and passes, whether or not any animations were loaded.
  if (v[0] < 0) return;
  if (!anims || ArrayFind(anims->actions, 0, v[0]) < 0) Problem(file, e, "no action " + std::to_string(v[0]));
}

void MotifRefs::RequireSound(const std::string& file, const DefEntry& e, SndArchive* sounds) {
  const std::vector<int> v = Ints(e.value);
  if (v.empty()) return Problem(file, e, "expected a group and a number");
  if (v[0] == -1) return;
  // The number may be left out and then counts as 0, so "5" asks for sound 5,0. A group of -1 asks
  // for nothing and has already returned.
  const int number = v.size() > 1 ? v[1] : 0;
  if (!sounds || !SndArchiveGet(sounds, v[0], number)) {
    Problem(file, e, "no sound " + std::to_string(v[0]) + "," + std::to_string(number));
  }
}

void MotifRefs::RequireFont(const std::string& file, const DefEntry& e, const Graphics& g) {
  const std::vector<int> v = Ints(e.value);
  if (v.size() < 2) return Problem(file, e, "expected a font and a bank");
  if (v[0] == -1) return;
  if (v[0] < 0 || v[0] > 9) return Problem(file, e, "font " + std::to_string(v[0]) + " is not 0 to 9");
  // A font number the motif gives no file for is debug font 0, one colour.
  auto f = g.fonts.find(v[0]);
  const int banks = f == g.fonts.end() ? 1 : FntBanksGiven(f->second);
  // Banks count from 0: a font with two banks accepts 0 and 1, and a font number without a file
  // accepts just bank 0.
  if (v[1] < 0 || v[1] >= banks) {
    Problem(file, e, "font " + std::to_string(v[0]) + " has no bank " + std::to_string(v[1]) + " (it has " +
                         std::to_string(banks) + ")");
  }
}

void MotifRefs::CheckElements(const std::string& file, const std::vector<DefEntry>& entries,
                              const std::string& group, const Graphics& g) {
  for (const DefEntry& e : entries) {
    // The suffix tests below can be written in lower case because the keys are lowered already;
    // the group names still need Lower on both sides.
    if (Lower(e.group) != Lower(group)) continue;
    if (EndsWith(e.key, ".spr")) RequireSprite(file, e, g.sprites);
    if (EndsWith(e.key, ".anim")) RequireAction(file, e, g.anims);
    if (EndsWith(e.key, ".font")) RequireFont(file, e, g);
    if (EndsWith(e.key, ".snd")) RequireSound(file, e, g.sounds);
  }
}

void MotifRefs::CheckBackground(const std::string& file, const std::vector<DefEntry>& entries,
                                const std::string& prefix, SprArchive* sprites, AnimSet* anims) {
  // The group list is read from the file again because entries cannot show an empty group, and a
  // bare "def" header or a layer without keys still counts as present.
  const std::vector<DefEntry> groups = DefGroups(file);
  const bool header = std::any_of(groups.begin(), groups.end(),
                                  [&](const DefEntry& g) { return Lower(g.group) == Lower(prefix + "def"); });
  DefEntry where;
  where.key = prefix;
  if (!header) Problem(file, where, "no [" + prefix + "def] group");
  std::set<int> ids;
  for (const DefEntry& e : entries) {
    if (!InGroupFamily(e.group, prefix)) continue;
    if (e.key == "spriteno") RequireSprite(file, e, sprites);
    if (e.key == "actionno") RequireAction(file, e, anims);
    // The ids are gathered in a first pass over the whole file, so a controller may name a layer
    // that is defined further down.
    if (e.key == "id") ids.insert(std::atoi(e.value.c_str()));
  }
  if (std::none_of(groups.begin(), groups.end(), [&](const DefEntry& g) { return InGroupFamily(g.group, prefix); })) {
    Problem(file, where, "no [" + prefix + " ...] layer");
  }
  for (const DefEntry& e : entries) {
    if (!InGroupFamily(e.group, prefix + "ctrldef") && !InGroupFamily(e.group, prefix + "ctrl")) continue;
    if (e.key != "ctrlid") continue;
    // One ctrlid may list several layers: with ids {1, 2}, the value "1, 3" gives one problem, for
    // 3. An empty value lists none and passes.
    for (int id : Ints(e.value)) {
      if (!ids.count(id)) Problem(file, e, "no layer with id " + std::to_string(id));
    }
  }
}

void MotifRefs::CheckAnimations(const std::string& file, AnimSet* anims, SprArchive* sprites) {
  for (const DefEntry& e : DefEntries(file)) {
    if (!IsActionGroup(e.group) || e.text.empty()) continue;
    const char c = e.text[0];
    // Element lines start with a digit or a minus sign; other lines of an action, such as those
    // starting with a letter, name no sprite and are passed over.
    if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-')) continue;
    DefEntry element = e;
    element.key = "[" + e.group + "] " + e.text;
    // The element line has no '=', so its value is empty; the text is copied there because
    // RequireSprite reads e.value. The longer key puts the action and the line into the message.
    element.value = e.text;
    RequireSprite(file, element, sprites);
  }
  if (!anims) {
    DefEntry where;
    where.key = "animations";
    Problem(file, where, "the animations do not read: " + std::string(UtilErrorText()));
  }
}

void MotifRefs::CheckSystem(const std::string& def) {
  const std::vector<DefEntry> entries = DefEntries(def);
  DefEntry whole;
  whole.key = "file";
  if (entries.empty()) return Problem(def, whole, "cannot be read");
  Graphics g;
  // The [Files] group is handled in a loop of its own so that the archives and fonts are loaded
  // before any element is checked, wherever the group stands in the file.
  for (const DefEntry& e : entries) {
    if (Lower(e.group) != "files") continue;
    RequireFile(def, e, e.value, false);
    const std::string path = Find(e.value);
    if (path.empty()) continue;
    if (e.key == "spr") g.sprites = SprReadFile(path.c_str());
    if (e.key == "snd") g.sounds = SndArchiveLoad(path.c_str());
    // Accepts exactly one digit after "font": "font3" is stored under 3, the number that
    // RequireFont looks up.
    if (StartsWith(e.key, "font") && e.key.size() == 5 && std::isdigit(static_cast<unsigned char>(e.key[4]))) {
      g.fonts[e.key[4] - '0'] = FontLoad(path.c_str());
      if (!g.fonts[e.key[4] - '0']) Problem(def, e, "the font does not read");
    }
  }
  g.anims = AnimLoad(def.c_str());
  for (const DefEntry& e : entries) {
    const std::string group = Lower(e.group);
    if (group == "music" && EndsWith(e.key, ".bgm")) RequireFile(def, e, e.value, true);
    if (e.key == "storyboard") RequireFile(def, e, e.value, false);
  }
  for (const char* group : {"Title Info", "Option Info", "Select Info", "VS Screen", "Win Screen",
                            "Survival Results Screen"}) {
    CheckElements(def, entries, group, g);
  }
  for (const char* prefix : {"TitleBG", "SelectBG", "VersusBG", "OptionBG"}) {
    CheckBackground(def, entries, prefix, g.sprites, g.anims);
  }
  CheckAnimations(def, g.anims, g.sprites);
  // Everything in g is freed last, since the checks above use these pointers through g without
  // owning them.
  for (auto& [n, font] : g.fonts) FontFree(font);
  AnimFree(g.anims);
  SprArchiveFree(g.sprites);
  SndArchiveFree(g.sounds);
}

void MotifRefs::CheckSelect(const std::string& def) {
  const std::vector<DefEntry> entries = DefEntries(def);
  DefEntry whole;
  whole.key = "file";
  if (entries.empty()) return Problem(def, whole, "cannot be read");
  for (const DefEntry& e : entries) {
    const std::string group = Lower(e.group);
    if (group == "extrastages") RequireFile(def, e, e.text, true);
    if (group != "characters") continue;
    // name, stage, flags
    std::vector<std::string> fields;
    // The line is split from e.text because the key and value were cut at the first '=', which
    // here belongs to a flag. "ann, stages/a.def, order=2" gives three fields, with flags from
    // index 2 on.
    std::istringstream in(e.text);
    for (std::string f; std::getline(in, f, ',');) fields.push_back(Trim(f));
    const std::string name = fields.empty() ? "" : fields[0];
    if (name == "randomselect") continue;
    DefEntry at = e;
    at.key = name;
    if (EndsWith(name, ".zip")) {
      const std::string zip = "chars/" + name;
      // Dropping the last three letters keeps the dot: "ann.zip" becomes "ann." and then
      // "ann.def".
      const std::string member = name.substr(0, name.size() - 3) + "def";
      // As the select reader reads it: the archive, then the member as a
      // definition.
      VFile* f = VFileZipOpen(zip.c_str(), member.c_str());
      TxtFile* txt = f ? TxtParseReadVFile(f, kTxtReadOnly) : nullptr;
      if (!txt) Problem(def, at, "no " + member + " in " + zip);
      TxtParseClose(txt);
      VFileClose(f);
    } else {
      RequireFile(def, at, "chars/" + name + "/" + name + ".def", true);
    }
    // A missing or empty stage field and "random" name no file, so there is nothing to look for.
    if (fields.size() > 1 && !fields[1].empty() && Lower(fields[1]) != "random") {
      DefEntry stage = at;
      stage.key = name + " stage";
      RequireFile(def, stage, fields[1], true);
    }
    for (size_t i = 2; i < fields.size(); ++i) {
      const size_t eq = fields[i].find('=');
      if (eq == std::string::npos) {
        Problem(def, at, "flag without '=': " + fields[i]);
        continue;
      }
      const std::string flag = Lower(Trim(fields[i].substr(0, eq))), value = Trim(fields[i].substr(eq + 1));
      DefEntry f = at;
      f.key = name + " " + flag;
      if (flag == "music") {
        RequireFile(def, f, value, true);
      } else if (flag != "order" && flag != "includestage") {
        Problem(def, f, "unknown flag");
      }
    }
  }
}

void MotifRefs::CheckStoryboard(const std::string& def) {
  const std::vector<DefEntry> entries = DefEntries(def);
  DefEntry whole;
  whole.key = "file";
  if (entries.empty()) return Problem(def, whole, "cannot be read");
  const std::string folder = FolderOf(def);
  SprArchive* sprites = nullptr;
  for (const DefEntry& e : entries) {
    if (Lower(e.group) != "scenedef" || e.key != "spr") continue;
    RequireFile(def, e, folder + e.value, true);
    sprites = SprReadFile((folder + e.value).c_str());
  }
  const bool hasActions = std::any_of(entries.begin(), entries.end(), [](const DefEntry& e) { return IsActionGroup(e.group); });
  // Animations are loaded just when the file has an action group, and CheckAnimations is skipped
  // under the same condition; otherwise a storyboard without actions would be reported as
  // unreadable. A layer that names an action still fails then, as anims is null.
  AnimSet* anims = hasActions ? AnimLoad(def.c_str()) : nullptr;
  for (const DefEntry& e : entries) {
    if (!InGroupFamily(e.group, "Scene")) continue;
    // A storyboard's music is relative to its own folder.
    if (e.key == "bgm" && !e.value.empty()) RequireFile(def, e, folder + e.value, true);
    if (StartsWith(e.key, "layer") && EndsWith(e.key, ".anim")) RequireAction(def, e, anims);
    // The value of bg.name is the prefix of the background's groups: a value of "Sky" requires
    // [Skydef] and at least one [Sky ...] layer in this same file.
    if (e.key == "bg.name") CheckBackground(def, entries, e.value, sprites, anims);
  }
  if (hasActions) CheckAnimations(def, anims, sprites);
  AnimFree(anims);
  SprArchiveFree(sprites);
}

void MotifRefs::CheckCharacter(const std::string& def) {
  const std::vector<DefEntry> entries = DefEntries(def);
  DefEntry whole;
  whole.key = "file";
  if (entries.empty()) return Problem(def, whole, "cannot be read");
  const std::string folder = FolderOf(def);
  for (const DefEntry& e : entries) {
    if (Lower(e.group) != "arcade" || (e.key != "intro.storyboard" && e.key != "ending.storyboard")) continue;
    if (e.value.empty()) {
      Problem(def, e, "names no storyboard");
      continue;
    }
    // The main loop tries "folder/name", then the name as it stands; from
    // a zip the first never exists, and the second must not find one of
    // the motif's storyboards instead.
    RequireFile(def, e, folder + "/" + e.value, true);
    const std::string elsewhere = Find(e.value);
    if (!elsewhere.empty()) Problem(def, e, "the name also finds " + elsewhere);
  }
  const std::string* defaults = Value(entries, "Info", "pal.defaults");
  if (!defaults) {
    DefEntry where;
    where.key = "pal.defaults";
    return Problem(def, where, "missing");
  }
  // The search cannot come up empty: Value has just found an entry by the same test. It is
  // repeated to get the line number for the messages.
  DefEntry at = *std::find_if(entries.begin(), entries.end(),
                              [](const DefEntry& e) { return Lower(e.group) == "info" && e.key == "pal.defaults"; });
  const std::vector<int> pals = Ints(*defaults);
  if (pals.size() != 4) Problem(def, at, "expected four palettes");
  for (int n : pals) {
    // Numbers outside 1 to 12 are treated like an undefined palette. For "1,2,3,13" the first
    // three are looked up as pal1 to pal3 in [Files], and 13 is reported. A wrong count does not
    // stop these checks.
    const std::string* file = n >= 1 && n <= 12 ? Value(entries, "Files", "pal" + std::to_string(n)) : nullptr;
    if (!file) {
      Problem(def, at, "palette " + std::to_string(n) + " is not defined");
    } else if (!FileExists((folder + *file).c_str())) {
      Problem(def, at, "palette " + std::to_string(n) + ": no file " + folder + *file);
    }
  }
}

void MotifRefs::CheckConfig(const std::string& cfg) {
  for (const DefEntry& e : DefEntries(cfg)) {
    // The motif must exist at this very path from the run folder; it is not searched for
    // elsewhere, and its contents are not checked here.
    if (Lower(e.group) == "options" && e.key == "motif") RequireFile(cfg, e, e.value, true);
  }
}
