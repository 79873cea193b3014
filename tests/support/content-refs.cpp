#include "support/content-refs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/font.h"
#include "lib/pal-lib.h"
#include "lib/snd-lib.h"
#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "lib/txt-parse.h"
#include "lib/util.h"

namespace {

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

template <typename T, typename Free>
void FreeAll(std::map<std::string, T*>& map, Free free) {
  for (auto& [path, item] : map) free(item);
  map.clear();
}

}  // namespace

std::vector<DefLine> DefLines(const std::string& runFolder, const std::string& file) {
  std::vector<DefLine> out;
  // Edit mode keeps the raw lines, which gives every kept line its number.
  TxtFile* txt = TxtParseOpenEdit((runFolder + file).c_str());
  if (!txt) return out;
  for (const char* header = TxtParseGroupFirst(txt); header; header = TxtParseGroupNext(txt)) {
    std::string group = header;
    group = group.substr(1, group.find(']') == std::string::npos ? std::string::npos : group.find(']') - 1);
    for (const char* line = TxtParseLineFirst(txt); line; line = TxtParseLineNext(txt)) {
      const std::string text = line;
      const size_t eq = text.find('=');
      if (text.empty() || text[0] == '[' || eq == std::string::npos) continue;
      DefLine d;
      d.file = file;
      d.group = group;
      d.key = Lower(Trim(text.substr(0, eq)));
      d.value = Trim(text.substr(eq + 1));
      d.line = TxtParseRawIndex(txt, txt->cursor - 1) + 1;
      out.push_back(d);
    }
  }
  TxtParseClose(txt);
  return out;
}

std::vector<DefLine> DefGroup(const std::vector<DefLine>& lines, const std::string& group) {
  std::vector<DefLine> out;
  for (const DefLine& d : lines) {
    if (Lower(d.group) == Lower(group)) out.push_back(d);
  }
  return out;
}

const DefLine* DefFind(const std::vector<DefLine>& lines, const std::string& group, const std::string& key) {
  for (const DefLine& d : lines) {
    if (Lower(d.group) == Lower(group) && d.key == Lower(key)) return &d;
  }
  return nullptr;
}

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
  for (const std::string& prefix : {callerFolder, std::string("data/"), std::string(""), std::string("data/")}) {
    const std::string candidate = prefix + name;
    if (FileExists((run_ + candidate).c_str())) return candidate;
  }
  return "";
}

SprArchive* ContentRefs::Sprites(const std::string& file) {
  auto found = sprites_.find(file);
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
  problems_.push_back(at.file + ":" + std::to_string(at.line) + ": [" + at.group + "] " + at.key + " = " + at.value +
                      ": " + why);
}

std::string ContentRefs::Report() const {
  std::string out;
  for (const std::string& p : problems_) out += p + "\n";
  return out;
}

bool ContentRefs::File(const DefLine& at, const std::string& callerFolder) {
  if (!Find(callerFolder, at.value).empty()) return true;
  Fail(at, "no such file from " + (callerFolder.empty() ? std::string("the start folder") : callerFolder));
  return false;
}

bool ContentRefs::Sprite(const DefLine& at, const std::vector<SprArchive*>& archives, int group, int image) {
  for (SprArchive* a : archives) {
    if (a && SprArchiveFind(a, group, image) >= 0) return true;
  }
  Fail(at, "no sprite " + std::to_string(group) + "," + std::to_string(image));
  return false;
}

bool ContentRefs::Action(const DefLine& at, AnimSet* anims, int action) {
  if (anims && ArrayFind(anims->actions, 0, action) >= 0) return true;
  Fail(at, "no action " + std::to_string(action));
  return false;
}

bool ContentRefs::Sound(const DefLine& at, SndArchive* sounds) {
  int group = 0, number = 0;
  if (TxtParseVScan(at.value.c_str(), "%i,%i", &group, &number) != 2) {
    Fail(at, "expected a sound as group,number");
    return false;
  }
  if (group == -1) return true;
  if (sounds && SndArchiveGet(sounds, group, number)) return true;
  Fail(at, "no sound " + std::to_string(group) + "," + std::to_string(number));
  return false;
}

bool ContentRefs::FontBank(const DefLine& at, Font* const fonts[10]) {
  int number = -1, bank = -1, align = 0;
  if (TxtParseVScan(at.value.c_str(), "%i,%i,%i", &number, &bank, &align) < 2) {
    Fail(at, "expected a font as number,bank[,align]");
    return false;
  }
  if (number == -1 && EndsWith(at.key, "counter.font")) return true;  // no counter
  if (number < 0 || number > 9 || !fonts[number]) {
    Fail(at, "no font " + std::to_string(number));
    return false;
  }
  Font* font = fonts[number];
  if (bank < 0 || bank >= FontBankCount(font)) {
    Fail(at, "font " + std::to_string(number) + " has no bank " + std::to_string(bank));
    return false;
  }
  const Palette* pal = SprArchivePal(font->image, bank);
  bool coloured = false;
  for (int32_t i = 1; i < pal->count && !coloured; ++i)
    coloured = pal->colors[i].r || pal->colors[i].g || pal->colors[i].b;
  if (!coloured) {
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
      const size_t most = limit == limits.end() ? 47 : limit->second;
      if (d.value.size() > most) Fail(d, "longer than " + std::to_string(most) + " characters");
      auto format = formats.find(d.key);
      const std::string allowed = format == formats.end() ? "" : format->second;
      const std::string used = FormatConversions(d.value);
      // Allowed is the full set of conversions or, with a trailing '?', a leading part of it.
      const bool optional = !allowed.empty() && allowed.back() == '?';
      const std::string want = optional ? allowed.substr(0, allowed.size() - 1) : allowed;
      if (optional ? want.compare(0, used.size(), used) != 0 || used.size() > want.size() : used != want) {
        Fail(d, "holds the conversions \"" + used + "\" where \"" + allowed + "\" are filled");
      }
      if (d.value.find('"') != std::string::npos) Fail(d, "a screen text is shown as written: no quotes");
      const std::string fontKey = d.key.substr(0, d.key.size() - 5) + ".font";
      bool hasFont = false;
      for (const DefLine& other : lines) hasFont = hasFont || (other.group == d.group && other.key == fontKey);
      if (!hasFont) Fail(d, "a text without its " + fontKey);
    }
  }
}
