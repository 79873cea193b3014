/*
 * Checks that what the game's definition files name really exists: files, sprites, actions,
 * sounds, font banks, layers and palettes. A check reads its file into flat DefLine records, which
 * keep group, key, value and line number, then looks each reference up in archives loaded on first
 * use and cached by path. A failed reference adds a line to problems_ and the check goes on, so
 * Report lists the findings of several checks in the order they were met. The archives belong to
 * the ContentRefs object, and the pointers in an ElementSources are valid only while it lives.
 */
#include "support/content-refs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "fnt-write.h"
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
  // tolower is undefined for negative values other than EOF, which a plain char above 127 may be,
  // hence the cast.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

bool StartsWith(const std::string& s, const std::string& head) { return s.compare(0, head.size(), head) == 0; }

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  // Keeps the slash, so a name can be appended directly: "stages/a.def" gives "stages/", and a
  // path without a folder gives "".
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The leading integers of a value, separated by commas: as many as read.
std::vector<int> Ints(const std::string& value) {
  std::vector<int> out;
  std::istringstream in(value);
  for (std::string part; std::getline(in, part, ',');) {
    const std::string t = Trim(part);
    char* end = nullptr;
    const long v = std::strtol(t.c_str(), &end, 10);
    // Stops at the first field that does not begin with a number, so "5, 10, x, 7" gives 5 and 10.
    // Text after the digits is ignored: "3a" gives 3.
    if (t.empty() || end == t.c_str()) break;
    out.push_back(int(v));
  }
  return out;
}

// The comma-separated fields of a line, trimmed.
std::vector<std::string> Fields(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  // Empty fields in the middle are kept, so positions hold: "a,,b" gives three fields. A trailing
  // comma adds none.
  for (std::string f; std::getline(in, f, ',');) out.push_back(Trim(f));
  return out;
}

bool IsActionGroup(const std::string& group) { return StartsWith(Lower(group), "begin action "); }

bool HasActions(const std::vector<DefLine>& lines) {
  return std::any_of(lines.begin(), lines.end(), [](const DefLine& d) { return IsActionGroup(d.group); });
}

template <typename T, typename Free>
void FreeAll(std::map<std::string, T*>& map, Free free) {
  // The map also holds null for files that failed to load, so free must accept null.
  for (auto& [path, item] : map) free(item);
  map.clear();
}

// Calls visit(group, line number, line) for every line of every group, or
// with an empty line for every header only.
template <typename Visit>
void ForEachLine(const std::string& path, bool headersOnly, Visit visit) {
  // Edit mode keeps the raw lines, which gives every kept line its number.
  TxtFile* txt = TxtParseOpenEdit(path.c_str());
  // A file that does not open gives no visits; Read reports it from the empty result.
  if (!txt) return;
  for (const char* header = TxtParseGroupFirst(txt); header; header = TxtParseGroupNext(txt)) {
    std::string group = header;
    if (!group.empty() && group[0] == '[') group = group.substr(1);
    // Cuts at the closing bracket, so "[Files] x" and "Files" both give "Files".
    group = Trim(group.substr(0, group.find(']')));
    if (headersOnly) {
      visit(group, TxtParseRawIndex(txt, txt->groups[txt->groupIndex]) + 1, std::string());
      continue;
    }
    for (const char* line = TxtParseLineFirst(txt); line; line = TxtParseLineNext(txt)) {
      // The cursor already stands after the line just returned, hence the - 1; the + 1 turns the
      // index into a line number counted from 1.
      if (line[0] && line[0] != '[') visit(group, TxtParseRawIndex(txt, txt->cursor - 1) + 1, std::string(line));
    }
  }
  TxtParseClose(txt);
}

}  // namespace

std::vector<DefLine> DefLines(const std::string& runFolder, const std::string& file) {
  std::vector<DefLine> out;
  ForEachLine(runFolder + file, false, [&](const std::string& group, int line, const std::string& text) {
    const size_t eq = text.find('=');
    DefLine d;
    d.file = file;
    d.group = group;
    // Without '=', eq is npos and the key becomes the whole line in lower case, with an empty
    // value. Animation elements and select entries are such lines, and their checks use text
    // instead.
    d.key = Lower(Trim(text.substr(0, eq)));
    d.value = eq == std::string::npos ? "" : Trim(text.substr(eq + 1));
    d.line = line;
    d.text = Trim(text);
    out.push_back(d);
  });
  return out;
}

// Finds groups that DefLines cannot show because they hold no lines.
std::vector<DefLine> DefHeaders(const std::string& runFolder, const std::string& file) {
  std::vector<DefLine> out;
  ForEachLine(runFolder + file, true, [&](const std::string& group, int line, const std::string&) {
    DefLine d;
    d.file = file;
    d.group = group;
    d.line = line;
    out.push_back(d);
  });
  return out;
}

std::vector<DefLine> DefGroup(const std::vector<DefLine>& lines, const std::string& group) {
  // Groups repeated in the file are merged here, with their lines in file order.
  std::vector<DefLine> out;
  for (const DefLine& d : lines) {
    if (Lower(d.group) == Lower(group)) out.push_back(d);
  }
  return out;
}

const DefLine* DefFind(const std::vector<DefLine>& lines, const std::string& group, const std::string& key) {
  // The first match wins when a key is repeated. The result points into lines, so it must not
  // outlive that vector or a change to it.
  for (const DefLine& d : lines) {
    if (Lower(d.group) == Lower(group) && d.key == Lower(key)) return &d;
  }
  return nullptr;
}

bool DefInFamily(const std::string& group, const std::string& prefix) {
  const std::string g = Lower(group), p = Lower(prefix);
  // The prefix must be the whole name or be followed by a blank: "BG" takes "BG" and "BG Sky", but
  // not "BGdef" or "BGCtrl 1".
  return g == p || (StartsWith(g, p) && g.size() > p.size() && g[p.size()] == ' ');
}

// Reduces a format to its conversion letters in order: "%03i of %s, 100%%" gives "is". A '%' that
// ends the text without a letter gives '?', which matches no expected list.
std::string FormatConversions(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    if (i + 1 < text.size() && text[i + 1] == '%') {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < text.size() && std::strchr("-+ #0123456789.lh", text[j])) ++j;
    out += j < text.size() ? text[j] : '?';
    i = j;
  }
  return out;
}

ContentRefs::ContentRefs(std::string runFolder) : run_(std::move(runFolder)) {}

ContentRefs::~ContentRefs() {
  FreeAll(sprites_, SprArchiveFree);
  FreeAll(anims_, AnimFree);
  FreeAll(sounds_, SndArchiveFree);
  FreeAll(fonts_, FontFree);
}

std::string ContentRefs::Find(const std::string& callerFolder, const std::string& name) const {
  if (name.empty()) return "";
  // The first existing candidate wins. For "a.sff" called from "stages/" that is "stages/a.sff",
  // then "data/a.sff", then "a.sff". The result is relative to the run folder, so callers put run_
  // before it to open the file.
  for (const std::string& prefix : {callerFolder, std::string("data/"), std::string(""), std::string("data/")}) {
    const std::string candidate = prefix + name;
    if (FileExists((run_ + candidate).c_str())) return candidate;
  }
  return "";
}

SprArchive* ContentRefs::Sprites(const std::string& file) {
  auto found = sprites_.find(file);
  // A null from a failed load is found here too, so a broken file is reported once however often
  // it is named. The other three loaders work the same way.
  if (found != sprites_.end()) return found->second;
  SprArchive* a = SprReadFile((run_ + file).c_str());
  if (!a) problems_.push_back(file + ": does not read as a sprite archive");
  return sprites_[file] = a;
}

AnimSet* ContentRefs::Anims(const std::string& file) {
  auto found = anims_.find(file);
  if (found != anims_.end()) return found->second;
  AnimSet* a = AnimLoad((run_ + file).c_str());
  if (!a) problems_.push_back(file + ": its actions do not read: " + UtilErrorText());
  return anims_[file] = a;
}

SndArchive* ContentRefs::Sounds(const std::string& file) {
  auto found = sounds_.find(file);
  if (found != sounds_.end()) return found->second;
  SndArchive* a = SndArchiveLoad((run_ + file).c_str());
  if (!a) problems_.push_back(file + ": does not read as a sound archive");
  return sounds_[file] = a;
}

Font* ContentRefs::FontFile(const std::string& file) {
  auto found = fonts_.find(file);
  if (found != fonts_.end()) return found->second;
  Font* f = FontLoad((run_ + file).c_str());
  if (!f) problems_.push_back(file + ": does not read as a font");
  return fonts_[file] = f;
}

void ContentRefs::Fail(const DefLine& at, const std::string& why) {
  // The line is quoted as written; a record without text is shown by its key and value.
  problems_.push_back(at.file + ":" + std::to_string(at.line) + ": [" + at.group + "] " +
                      (at.text.empty() ? at.key + " = " + at.value : at.text) + ": " + why);
}

void ContentRefs::Missing(const std::string& file, const std::string& group, const std::string& key) {
  problems_.push_back(file + ": [" + group + "] " + key + " is missing");
}

std::string ContentRefs::Report() const {
  std::string out;
  for (const std::string& p : problems_) out += p + "\n";
  return out;
}

std::vector<DefLine> ContentRefs::Read(const std::string& file) {
  std::vector<DefLine> lines = DefLines(run_, file);
  // A file that opens but holds no lines is reported in the same way as one that does not open.
  if (lines.empty()) problems_.push_back(file + ": cannot be read");
  return lines;
}

// Searches as Find does, starting in callerFolder, while FileAt accepts just the one path it is
// given. Which of them a check uses decides whether a file lying in data/ would satisfy it.
bool ContentRefs::File(const DefLine& at, const std::string& callerFolder) {
  if (!Find(callerFolder, at.value).empty()) return true;
  Fail(at, "no such file from " + (callerFolder.empty() ? std::string("the start folder") : callerFolder));
  return false;
}

bool ContentRefs::FileAt(const DefLine& at, const std::string& path) {
  if (!path.empty() && FileExists((run_ + path).c_str())) return true;
  Fail(at, "no file " + path);
  return false;
}

bool ContentRefs::Sprite(const DefLine& at, const std::vector<SprArchive*>& archives, int group, int image) {
  // One archive holding the sprite is enough. Null archives are skipped, so with nothing loaded
  // the reference fails.
  for (SprArchive* a : archives) {
    if (a && SprArchiveFind(a, group, image) >= 0) return true;
  }
  Fail(at, "no sprite " + std::to_string(group) + "," + std::to_string(image));
  return false;
}

bool ContentRefs::Action(const DefLine& at, AnimSet* anims, int action) {
  // A negative number passes without a lookup; any other fails when the actions did not load.
  if (action < 0 || (anims && ArrayFind(anims->actions, 0, action) >= 0)) return true;
  Fail(at, "no action " + std::to_string(action));
  return false;
}

bool ContentRefs::Sound(const DefLine& at, SndArchive* sounds) {
  int group = 0, number = 0;
  if (TxtParseVScan(at.value.c_str(), "%i,%i", &group, &number) != 2) {
    Fail(at, "expected a sound as group,number");
    return false;
  }
  // Group -1 stands for no sound, so it passes before the archive is looked at, even when none is
  // loaded.
  if (group == -1) return true;
  if (sounds && SndArchiveGet(sounds, group, number)) return true;
  Fail(at, "no sound " + std::to_string(group) + "," + std::to_string(number));
  return false;
}

bool ContentRefs::FontBank(const DefLine& at, Font* const fonts[10]) {
  int number = -1, bank = -1, align = 0;
  // The alignment may be left out, so two numbers are enough and align then stays 0.
  if (TxtParseVScan(at.value.c_str(), "%i,%i,%i", &number, &bank, &align) < 2) {
    Fail(at, "expected a font as number,bank[,align]");
    return false;
  }
  // Font -1 stands for no font, so the bank and alignment are not looked at.
  if (number == -1) return true;
  if (number < 0 || number > 9) {
    Fail(at, "font " + std::to_string(number) + " is not 0 to 9");
    return false;
  }
  Font* font = fonts[number];
  // A slot without a loaded font counts as having one bank: bank 0 passes, bank 1 fails, and the
  // colour test below is skipped.
  const int banks = font ? FntBanksGiven(font) : 1;
  if (bank < 0 || bank >= banks) {
    Fail(at, "font " + std::to_string(number) + " has no bank " + std::to_string(bank) + " (it has " +
                 std::to_string(banks) + ")");
    return false;
  }
  if (font && !FntBankColoured(font, bank)) {
    Fail(at, "bank " + std::to_string(bank) + " of font " + std::to_string(number) + " is black");
    return false;
  }
  if (align < -1 || align > 1) {
    Fail(at, "alignment must be -1, 0 or 1");
    return false;
  }
  return true;
}

void ContentRefs::Elements(const std::vector<DefLine>& lines, const ElementSources& sources,
                           const std::map<std::string, std::string>& formats,
                           const std::map<std::string, size_t>& limits) {
  for (const DefLine& d : lines) {
    // The ending of the key decides the check, whatever element it belongs to. Other keys, such as
    // offsets, are passed over.
    if (EndsWith(d.key, ".spr")) {
      int group = 0, image = 0;
      if (TxtParseVScan(d.value.c_str(), "%i,%i", &group, &image) != 2)
        Fail(d, "expected group,image");
      else
        Sprite(d, sources.sprites, group, image);
    } else if (EndsWith(d.key, ".anim")) {
      int action = -1;
      if (TxtParseVScan(d.value.c_str(), "%i", &action) != 1)
        Fail(d, "expected an action number");
      else
        Action(d, sources.anims, action);
    } else if (EndsWith(d.key, ".snd")) {
      Sound(d, sources.sounds);
    } else if (EndsWith(d.key, ".font")) {
      FontBank(d, sources.fonts);
    } else if (EndsWith(d.key, ".text")) {
      auto limit = limits.find(d.key);
      // Limits and formats are looked up by the full key in lower case; a text without its own
      // limit may have 47 characters.
      const size_t most = limit == limits.end() ? 47 : limit->second;
      if (d.value.empty()) Fail(d, "an empty text");
      if (d.value.size() > most) Fail(d, "longer than " + std::to_string(most) + " characters");
      auto format = formats.find(d.key);
      // A key without an entry in formats may hold no conversions at all.
      const std::string allowed = format == formats.end() ? "" : format->second;
      const std::string used = FormatConversions(d.value);
      const bool optional = !allowed.empty() && allowed.back() == '?';
      const std::string want = optional ? allowed.substr(0, allowed.size() - 1) : allowed;
      // A trailing '?' makes the conversions optional, so any leading part of the list passes:
      // "s?" allows "" and "s", but not "ss" or "i". Without it the list must match exactly, so
      // "ss" needs both.
      if (optional ? want.compare(0, used.size(), used) != 0 || used.size() > want.size() : used != want) {
        Fail(d, "holds the conversions \"" + used + "\" where \"" + allowed + "\" are filled");
      }
      if (d.value.find('"') != std::string::npos) Fail(d, "a screen text is shown as written: no quotes");
      // Drops the five characters of ".text", so "win.text" looks for "win.font" in the same
      // group.
      const std::string fontKey = d.key.substr(0, d.key.size() - 5) + ".font";
      bool hasFont = false;
      for (const DefLine& other : lines) hasFont = hasFont || (other.group == d.group && other.key == fontKey);
      if (!hasFont) Fail(d, "a text without its " + fontKey);
    }
  }
}

void ContentRefs::Background(const std::vector<DefLine>& lines, const std::string& prefix, SprArchive* sprites,
                             AnimSet* anims) {
  // The file name comes from the first record, so lines must all be from one file.
  const std::string file = lines.empty() ? "" : lines[0].file;
  // Headers are read separately because a group without lines leaves no trace in lines, yet counts
  // as present.
  const std::vector<DefLine> headers = DefHeaders(run_, file);
  auto hasGroup = [&](auto match) { return std::any_of(headers.begin(), headers.end(), match); };
  if (!hasGroup([&](const DefLine& h) { return Lower(h.group) == Lower(prefix + "def"); })) {
    problems_.push_back(file + ": no [" + prefix + "def] group");
  }
  if (!hasGroup([&](const DefLine& h) { return DefInFamily(h.group, prefix); })) {
    problems_.push_back(file + ": no [" + prefix + " ...] layer");
  }
  // The ids are gathered in a full pass first, since a controller may stand before the layer it
  // names.
  std::set<int> ids;
  for (const DefLine& d : lines) {
    if (!DefInFamily(d.group, prefix)) continue;
    const std::vector<int> v = Ints(d.value);
    if (d.key == "spriteno") {
      if (v.size() < 2)
        Fail(d, "expected group,image");
      else
        Sprite(d, {sprites}, v[0], v[1]);
    }
    if (d.key == "actionno") {
      if (v.empty())
        Fail(d, "expected an action number");
      else
        Action(d, anims, v[0]);
    }
    if (d.key == "id" && !v.empty()) ids.insert(v[0]);
  }
  for (const DefLine& d : lines) {
    // Covers controller groups and their defining groups: for "BG", both "BGCtrlDef Sky" and
    // "BGCtrl 1".
    if (d.key != "ctrlid" || !(DefInFamily(d.group, prefix + "CtrlDef") || DefInFamily(d.group, prefix + "Ctrl"))) {
      continue;
    }
    // A controller may name several layers, and each unknown id is reported by itself; an empty
    // value names none and passes.
    for (int id : Ints(d.value)) {
      if (!ids.count(id)) Fail(d, "no layer with id " + std::to_string(id));
    }
  }
}

void ContentRefs::AnimationSprites(const std::vector<DefLine>& lines, SprArchive* sprites) {
  for (const DefLine& d : lines) {
    if (!IsActionGroup(d.group) || d.text.empty()) continue;
    const char c = d.text[0];
    // An element starts with its sprite group, a digit or a minus sign. Other lines of an action
    // are not sprite references: "200,1, 0,0, 5" checks sprite 200,1.
    if (!std::isdigit(static_cast<unsigned char>(c)) && c != '-') continue;
    const std::vector<int> v = Ints(d.text);
    // Group -1 is an element that shows nothing.
    if (v.size() >= 2 && v[0] >= 0) Sprite(d, {sprites}, v[0], v[1]);
  }
}

ElementSources ContentRefs::ScreenSources(const std::string& file, const std::vector<DefLine>& lines,
                                          const std::string& sprKey) {
  ElementSources sources;
  const std::string folder = FolderOf(file);
  for (const DefLine& d : DefGroup(lines, "Files")) {
    const std::string path = Find(folder, d.value);
    // Left without a report, because the callers have already run File over the same lines.
    if (path.empty()) continue;
    if (d.key == sprKey) sources.sprites = {Sprites(path)};
    if (d.key == "snd") sources.sounds = Sounds(path);
    // The length of five admits just one digit, so "font3" fills slot 3 and longer keys starting
    // with "font" are passed over.
    if (d.key.size() == 5 && StartsWith(d.key, "font") && std::isdigit(static_cast<unsigned char>(d.key[4]))) {
      sources.fonts[d.key[4] - '0'] = FontFile(path);
    }
  }
  // The actions are read from the definition file itself, not from a file it names.
  sources.anims = Anims(file);
  return sources;
}

void ContentRefs::CheckFight(const std::string& file, const std::vector<std::string>& characters) {
  const std::vector<DefLine> lines = Read(file);
  const std::string folder = FolderOf(file);
  for (const DefLine& d : DefGroup(lines, "Files")) File(d, folder);
  const ElementSources sources = ScreenSources(file, lines, "sff");
  // These are loaded only so that an unreadable one is reported; the results are not used here.
  for (const char* key : {"fightfx.sff", "fightfx.air", "common.snd"}) {
    const DefLine* d = DefFind(lines, "Files", key);
    const std::string path = d ? Find(folder, d->value) : "";
    if (path.empty()) continue;
    if (EndsWith(path, ".sff")) Sprites(path);
    if (EndsWith(path, ".air")) Anims(path);
    if (EndsWith(path, ".snd")) Sounds(path);
  }
  // Faces come from each character's own sprites.
  std::vector<DefLine> screen, faces;
  for (const DefLine& d : lines) {
    if (Lower(d.group) == "files") continue;
    (d.key.find("face.spr") != std::string::npos ? faces : screen).push_back(d);
  }
  // The conversions that each text may hold, in order. "draw.text" may do without its one.
  const std::map<std::string, std::string> formats = {
      {"round.default.text", "i"}, {"win.text", "s"}, {"win2.text", "ss"}, {"draw.text", "s?"}, {"text.text", "i"}};
  Elements(screen, sources, formats, {{"text.text", 31}});
  for (const std::string& name : characters) {
    // Fonts, sounds and actions stay the screen's; only the sprites are swapped, so a face must
    // exist in every listed character.
    ElementSources own = sources;
    own.sprites = {Sprites("chars/" + name + "/" + name + ".sff")};
    Elements(faces, own, {});
  }
  AnimationSprites(lines, sources.sprites.empty() ? nullptr : sources.sprites[0]);
}

void ContentRefs::CheckStage(const std::string& file) {
  const std::vector<DefLine> lines = Read(file);
  const DefLine* spr = DefFind(lines, "BGdef", "spr");
  SprArchive* sprites = nullptr;
  // Not beginning with "stages/", the archive lies beside the stage.
  if (!spr) {
    Missing(file, "BGdef", "spr");
  } else if (File(*spr, FolderOf(file))) {
    sprites = Sprites(Find(FolderOf(file), spr->value));
  }
  // Loaded only when the file holds actions, so a stage without any is not reported for actions
  // that fail to read.
  AnimSet* anims = HasActions(lines) ? Anims(file) : nullptr;
  Background(lines, "BG", sprites, anims);
  AnimationSprites(lines, sprites);
  std::set<int> ids;
  for (const DefLine& d : lines) {
    // Collected anew because Background keeps its own set to itself.
    if (DefInFamily(d.group, "BG") && d.key == "id") ids.insert(std::atoi(d.value.c_str()));
  }
  for (const DefLine& d : lines) {
    // A link of -1 means none, so it needs no layer.
    if (d.key == "zoffsetlink" && d.value != "-1" && !ids.count(std::atoi(d.value.c_str()))) {
      Fail(d, "no layer with id " + d.value);
    }
  }
  // The music is named from the start folder.
  if (const DefLine* music = DefFind(lines, "Music", "bgmusic")) {
    if (!music->value.empty()) FileAt(*music, music->value);
  }
}

void ContentRefs::CheckSystem(const std::string& file) {
  const std::vector<DefLine> lines = Read(file);
  const std::string folder = FolderOf(file);
  // Reports paths that are not found, which ScreenSources then skips silently.
  for (const DefLine& d : DefGroup(lines, "Files")) File(d, folder);
  const ElementSources sources = ScreenSources(file, lines, "spr");
  for (const DefLine& d : lines) {
    // The motif's music is named from the start folder.
    if (Lower(d.group) == "music" && EndsWith(d.key, ".bgm")) FileAt(d, d.value);
    if (d.key == "storyboard") File(d, folder);
    if (StartsWith(d.key, "menu.itemname.") && d.value.size() > 2 + 31) Fail(d, "longer than 31 characters");
  }
  std::vector<DefLine> screens;
  // Only these groups hold screen elements to check; keys with the same endings elsewhere in the
  // file are left alone.
  for (const char* group :
       {"Title Info", "Option Info", "Select Info", "VS Screen", "Win Screen", "Survival Results Screen"}) {
    for (const DefLine& d : DefGroup(lines, group)) screens.push_back(d);
  }
  // Only "winstext.text" may hold a conversion; any other text with one is reported.
  Elements(screens, sources, {{"winstext.text", "i"}});
  SprArchive* sprites = sources.sprites.empty() ? nullptr : sources.sprites[0];
  // All four backgrounds draw on the motif's one sprite archive and on the actions in the same
  // file.
  for (const char* prefix : {"TitleBG", "SelectBG", "VersusBG", "OptionBG"}) {
    Background(lines, prefix, sprites, sources.anims);
  }
  AnimationSprites(lines, sprites);
}

void ContentRefs::CheckSelect(const std::string& file) {
  for (const DefLine& d : Read(file)) {
    const std::string group = Lower(d.group);
    // An extra stage is a bare path on its line, so the whole text is checked.
    if (group == "extrastages") FileAt(d, d.text);
    if (group != "characters") continue;
    // name, stage, flags
    const std::vector<std::string> fields = Fields(d.text);
    const std::string name = fields.empty() ? "" : fields[0];
    if (name == "randomselect") continue;
    if (EndsWith(name, ".zip")) {
      const std::string zip = "chars/" + name;
      // Cutting three characters leaves the dot: "a.zip" gives member "a.def", looked for in
      // "chars/a.zip".
      const std::string member = name.substr(0, name.size() - 3) + "def";
      // As the select reader reads it: the archive, then the member as a
      // definition.
      VFile* f = VFileZipOpen((run_ + zip).c_str(), member.c_str());
      TxtFile* txt = f ? TxtParseReadVFile(f, kTxtReadOnly) : nullptr;
      if (!txt) Fail(d, "no " + member + " in " + zip);
      // The parsed text is closed before the archive member it was read from.
      TxtParseClose(txt);
      VFileClose(f);
    } else if (!FileExists((run_ + "chars/" + name + "/" + name + ".def").c_str())) {
      Fail(d, "no character chars/" + name + "/" + name + ".def");
    }
    // An empty stage field or "random" names no file, so neither is looked up.
    if (fields.size() > 1 && !fields[1].empty() && Lower(fields[1]) != "random" &&
        !FileExists((run_ + fields[1]).c_str())) {
      Fail(d, "no stage " + fields[1]);
    }
    // Fields from the third on are flags of the form name=value, in any order and number.
    for (size_t i = 2; i < fields.size(); ++i) {
      const size_t eq = fields[i].find('=');
      const std::string flag = Lower(Trim(fields[i].substr(0, eq)));
      const std::string value = eq == std::string::npos ? "" : Trim(fields[i].substr(eq + 1));
      if (eq == std::string::npos) {
        Fail(d, "a flag without '=': " + fields[i]);
      } else if (flag == "music") {
        if (!FileExists((run_ + value).c_str())) Fail(d, "no music " + value);
      } else if (flag != "order" && flag != "includestage") {
        Fail(d, "an unknown flag " + flag);
      }
    }
  }
}

void ContentRefs::CheckStoryboard(const std::string& file) {
  const std::vector<DefLine> lines = Read(file);
  // A storyboard's sprites and music lie relative to its own folder.
  const std::string folder = FolderOf(file);
  SprArchive* sprites = nullptr;
  const DefLine* spr = DefFind(lines, "SceneDef", "spr");
  if (!spr) {
    Missing(file, "SceneDef", "spr");
  } else if (FileAt(*spr, folder + spr->value)) {
    sprites = Sprites(folder + spr->value);
  }
  AnimSet* anims = HasActions(lines) ? Anims(file) : nullptr;
  for (const DefLine& d : lines) {
    if (!DefInFamily(d.group, "Scene")) continue;
    if (d.key == "bgm" && !d.value.empty()) FileAt(d, folder + d.value);
    if (StartsWith(d.key, "layer") && EndsWith(d.key, ".anim")) {
      const std::vector<int> v = Ints(d.value);
      if (v.empty())
        Fail(d, "expected an action number");
      else
        Action(d, anims, v[0]);
    }
    // The value names the background's group prefix: "Sky" calls for a "Skydef" group and layers
    // in "Sky" groups.
    if (d.key == "bg.name") Background(lines, d.value, sprites, anims);
  }
  AnimationSprites(lines, sprites);
}

void ContentRefs::CheckCharacter(const std::string& file) {
  const std::vector<DefLine> lines = Read(file);
  const std::string folder = FolderOf(file);
  for (const char* key : {"intro.storyboard", "ending.storyboard"}) {
    const DefLine* d = DefFind(lines, "Arcade", key);
    if (!d) {
      Missing(file, "Arcade", key);
      continue;
    }
    if (d->value.empty()) {
      Fail(*d, "names no storyboard");
      continue;
    }
    // The main loop tries "folder/name", then the name as it stands; from a
    // zip the first never exists, and the second must not find one of the
    // motif's storyboards instead.
    FileAt(*d, folder + d->value);
    const std::string elsewhere = Find("", d->value);
    if (!elsewhere.empty()) Fail(*d, "the name also finds " + elsewhere);
  }
  const DefLine* defaults = DefFind(lines, "Info", "pal.defaults");
  // Without this line there are no palette numbers to follow, so the check ends here.
  if (!defaults) return Missing(file, "Info", "pal.defaults");
  const std::vector<int> pals = Ints(defaults->value);
  // A wrong count is reported, but the numbers that were read are still checked one by one.
  if (pals.size() != 4) Fail(*defaults, "expected four palettes");
  for (int n : pals) {
    // A number outside 1 to 12 is treated like one without a "pal" line. Both are reported on the
    // defaults line, where the number stands.
    const DefLine* pal = n >= 1 && n <= 12 ? DefFind(lines, "Files", "pal" + std::to_string(n)) : nullptr;
    if (!pal) {
      Fail(*defaults, "palette " + std::to_string(n) + " is not defined");
    } else if (!FileExists((run_ + folder + pal->value).c_str())) {
      Fail(*defaults, "palette " + std::to_string(n) + ": no file " + folder + pal->value);
    }
  }
}

void ContentRefs::CheckConfig(const std::string& file) {
  const std::vector<DefLine> lines = Read(file);
  // The motif must lie at exactly the path given, counted from the run folder.
  if (const DefLine* motif = DefFind(lines, "Options", "motif")) FileAt(*motif, motif->value);
  // With an empty caller folder the search starts in the run folder and then tries data/.
  if (const DefLine* start = DefFind(lines, "Debug", "startstage")) File(*start, "");
}
