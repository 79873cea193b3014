// The demo content as built into the run folder: every file reads back
// through the engine's own readers, both characters load through the
// character loader without a warning, and the files agree with each other
// (every sprite an animation shows, every animation and sound a state names,
// every file a definition names).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "game/char-consts.h"
#include "game/cmd-file.h"
#include "game/compile-ctx.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/state-def.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/font.h"
#include "lib/snd-lib.h"
#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "lib/text-ring.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "lib/vfile.h"
#include "sprite-table.h"
#include "support/char-signature.h"
#include "support/game-fixture.h"
#include "support/snd-fake.h"

namespace {

// Checks the built demo content by opening it twice over: raw, through the text, sprite, animation
// and sound readers, and whole, through the character cache. Small helpers turn a character name
// into its definition's file list, then into state file paths, and two visitors walk the
// controller groups and animation elements so the tests only state what must hold. Names found in
// one file are looked up in the archives of the others. The raw tests need no game state, while
// the cache test sets up a game fixture, fake sound and the run folder as current directory first.
// Without built content every test is skipped.
const std::string kRun = std::string(TAROX_BINARY_DIR) + "/../game/";
const std::string kSource = std::string(TAROX_SOURCE_DIR) + "/content/";
const char* const kChars[] = {"brakka", "liora"};

// The sprites and actions the engine asks every character for.
std::vector<std::pair<int, int>> RequiredSprites() {
  // The pairs are (group, image), the order SprArchiveFind takes them in. The calls below yield 9
  // + 9 + 3 + 18 + 9 + 6 + 9 = 63 sprites.
  std::vector<std::pair<int, int>> out;
  // Adds every group combined with every image, going through the groups first: {5060, 5061, 5062}
  // with {0, 10} gives (5060,0), (5061,0), (5062,0), (5060,10) and so on, 6 pairs.
  auto groups = [&](std::initializer_list<int> gs, std::initializer_list<int> images) {
    for (int i : images) {
      for (int g : gs) out.push_back({g, i});
    }
  };
  groups({5000, 5001, 5002}, {0, 10, 20});
  groups({5010, 5011, 5012}, {0, 10, 20});
  groups({5020}, {0, 10, 20});
  groups({5030, 5031, 5032}, {0, 10, 20, 30, 40, 50});
  groups({5040, 5041, 5042}, {0, 10, 20});
  groups({5060, 5061, 5062}, {0, 10});
  groups({5070, 5071, 5072}, {0, 10, 20});
  return out;
}

// Looked up under the key (0, action) in the character's own .air file, so an action that only
// another archive holds does not count.
const int kRequiredActions[] = {0,    10,   11,   12,   20,   21,   40,   41,   42,   43,   47,   100,  105,
                                120,  121,  122,  130,  131,  132,  140,  141,  142,  150,  151,  152,  5000,
                                5001, 5002, 5005, 5006, 5007, 5010, 5011, 5012, 5015, 5016, 5017, 5020, 5021,
                                5022, 5025, 5026, 5027, 5030, 5040, 5050, 5070, 5080, 5090, 5100, 5160, 5170,
                                5110, 5120, 5200, 5210, 5300};

// Owns an open text file for one scope, so an ASSERT that leaves a test early still closes it. The
// pointer is null when the file could not be opened, which callers test before reading groups.
// Pass it by reference: a copy would close the same file a second time.
struct Txt {
  TxtFile* txt;
  explicit Txt(const std::string& path) : txt(TxtParseOpen(path.c_str())) {}
  ~Txt() { TxtParseClose(txt); }
};

// Reads from the group the parser stands on, so a group must be found or stepped to first. A
// missing key and an empty value both come back as "". Where the difference matters, callers ask
// TxtParseGetValue itself.
std::string Value(TxtFile* txt, const char* key) {
  const char* v = TxtParseGetValue(txt, key);
  return v ? v : "";
}

std::string Lower(std::string s) {
  // The cast keeps bytes above 127 from reaching tolower as negative numbers, for which its
  // behaviour is undefined.
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Returns false only when the file does not open, and then leaves *out as it was. An empty file
// gives true and an empty string, so callers that care about length check it themselves.
bool ReadAll(const std::string& path, std::string* out) {
  VFile* f = VFileOpen(path.c_str(), "rb");
  if (!f) return false;
  out->clear();
  char buffer[4096];
  int64_t n;
  while ((n = VFileRead(buffer, 1, sizeof buffer, f)) > 0) out->append(buffer, size_t(n));
  VFileClose(f);
  return true;
}

// The files a character's definition names, as [Files] keys to names.
std::map<std::string, std::string> DefFiles(const std::string& name) {
  std::map<std::string, std::string> out;
  Txt def(kRun + "chars/" + name + "/" + name + ".def");
  // A definition that does not open and one without [Files] both give an empty map, which callers
  // notice as missing keys.
  if (!def.txt || TxtParseGroupFind(def.txt, "Files") < 0) return out;
  static const char* const kKeys[] = {"cmd",  "cns",  "st",   "stcommon", "sprite", "anim", "sound", "pal1",
                                      "pal2", "pal3", "pal4", "pal5",     "pal6",   "ai"};
  for (const char* key : kKeys) {
    // Absent and empty entries are left out, so count(key) means that the definition really names
    // a file. The optional palettes pal3 to pal6 rely on this.
    const std::string v = Value(def.txt, key);
    if (!v.empty()) out[key] = v;
  }
  return out;
}

// The path of a state file as the loader finds it: in the character's
// folder, or for the common states under data/.
std::string StateFilePath(const std::string& name, const std::string& file) {
  const std::string own = kRun + "chars/" + name + "/" + file;
  // The character's own copy wins over the shared one. The data/ path is returned without a check
  // that it exists, so the caller's open is what reports a missing file.
  return FileExists(own.c_str()) ? own : kRun + "data/" + file;
}

std::vector<std::string> StateFiles(const std::string& name) {
  auto files = DefFiles(name);
  std::vector<std::string> out;
  // The command file belongs here because its controller groups are scanned and counted with those
  // of the state files.
  for (const char* key : {"st", "cmd", "stcommon"}) {
    if (files.count(key)) out.push_back(StateFilePath(name, files[key]));
  }
  return out;
}

// Tells a literal number from an expression, so that the reference checks can pass over values
// known only during a fight. "200" and "-1" are accepted; "", "-", "+5" and "200+var(1)" are not.
bool IsInteger(const std::string& s) {
  if (s.empty()) return false;
  size_t i = s[0] == '-' ? 1 : 0;
  if (i >= s.size()) return false;
  for (; i < s.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

// Calls visit(header, type) with the current group set to every
// controller group of a state file.
template <typename Visit>
void ForEachController(TxtFile* txt, Visit visit) {
  for (const char* header = TxtParseGroupFirst(txt); header; header = TxtParseGroupNext(txt)) {
    // The + 1 steps over the opening bracket. The blank after "state" matters: it keeps [Statedef
    // ...] groups, which are no controllers, from matching. The visitor may read values of the
    // current group but must not move the parser to another one, since the loop goes on from
    // there.
    if (!StrPrefixNoCase(header + 1, "state ")) continue;
    visit(std::string(header), Lower(Value(txt, "type")));
  }
}

// Owns the three archives for one test and frees them when the scope ends, also after a failed
// ASSERT.
struct Character {
  SprArchive* sprites = nullptr;
  AnimSet* anims = nullptr;
  SndArchive* sounds = nullptr;
  ~Character() {
    AnimFree(anims);
    SprArchiveFree(sprites);
    SndArchiveFree(sounds);
  }
};

// Opens the files by the character's name, not by what [Files] says, and reports nothing. Each
// pointer may be null afterwards, so a test asserts the ones it is going to use.
void Load(const std::string& name, Character* c) {
  const std::string folder = kRun + "chars/" + name + "/";
  c->sprites = SprReadFile((folder + name + ".sff").c_str());
  c->anims = AnimLoad((folder + name + ".air").c_str());
  c->sounds = SndArchiveLoad((folder + name + ".snd").c_str());
}

// Visits every element with its action number, its index from 0 and the element itself. The arrays
// can have unused slots between used ones, so the walk runs to the capacity and tests each slot
// rather than counting entries. The set must not be null.
template <typename Visit>
void ForEachElement(AnimSet* anims, Visit visit) {
  for (int32_t a = 0; a < anims->actions->capacity; ++a) {
    if (!anims->actions->slots[a].used) continue;
    AnimAction* action = ArrayOf<AnimAction>::At(anims->actions, a);
    for (int32_t e = 0; e < action->elements->capacity; ++e) {
      if (!action->elements->slots[e].used) continue;
      visit(ArrayKey2(anims->actions, a), ArrayKey2(action->elements, e),
            *ArrayOf<AnimElement>::At(action->elements, e));
    }
  }
}

int32_t ControllerCount(const CharData* cd) { return StateTableControllerCount(cd->states); }

using SoundOn = SndFakeInstalled;

// Runs in the run folder, as the game does.
class InFolder {
 public:
  // The old folder is stored in the initialiser, before the body changes it. The current path
  // belongs to the whole process, so the destructor has to put it back for the tests that follow.
  explicit InFolder(const std::string& folder) : before_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~InFolder() { std::filesystem::current_path(before_); }

 private:
  std::filesystem::path before_;
};

class ContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One file stands for the whole build: if it is there, any other missing piece is a failure
    // and not a reason to skip.
    if (!FileExists((kRun + "data/common.cns").c_str())) {
      GTEST_SKIP() << "no built content in " << kRun << " (configure with TAROX_CONTENT on)";
    }
  }
};

TEST_F(ContentTest, RunFolderHoldsEveryPiece) {
  for (const char* name : kChars) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(FileExists((kRun + "chars/" + name + ".zip").c_str()));
    auto files = DefFiles(name);
    // These keys are mandatory. The loop after this one goes over whatever the definition names,
    // so optional palettes are checked as well when present.
    for (const char* key : {"cmd", "cns", "st", "sprite", "anim", "sound", "pal1", "pal2", "stcommon", "ai"}) {
      EXPECT_TRUE(files.count(key)) << "[Files] " << key;
    }
    for (const auto& [key, file] : files) {
      if (key == "ai") continue;  // written by the engine once the AI has learned
      const std::string path = key == "stcommon" ? StateFilePath(name, file) : kRun + "chars/" + name + "/" + file;
      EXPECT_TRUE(FileExists(path.c_str())) << key << " = " << file;
      // Matches keys that begin with "pal". A palette is 256 colours of 3 bytes each, 768 bytes in
      // all, with nothing before or after them.
      if (key.rfind("pal", 0) == 0) {
        std::string bytes;
        ASSERT_TRUE(ReadAll(path, &bytes));
        EXPECT_EQ(bytes.size(), 768u) << file << " is an ACT palette";
      }
    }
  }
  for (const char* file : {"data/common.cns", "data/common.snd", "data/fightfx.sff", "data/fightfx.air",
                           "data/tarox.cfg", "font/f-4x6.fnt", "font/f-6x9.fnt"}) {
    EXPECT_TRUE(FileExists((kRun + file).c_str())) << file;
  }
}

TEST_F(ContentTest, DefinitionsNameTheCharacters) {
  for (const char* name : kChars) {
    SCOPED_TRACE(name);
    Txt def(kRun + "chars/" + name + "/" + name + ".def");
    ASSERT_NE(def.txt, nullptr);
    ASSERT_GE(TxtParseGroupFind(def.txt, "Info"), 0);
    const std::string quoted = Value(def.txt, "name");
    // Two quotes and at least one letter. This has to stop the test, because front, back and the
    // substr below need those characters: a quoted name of 8 characters leaves the 6 between the
    // quotes.
    ASSERT_GE(quoted.size(), 3u);
    EXPECT_EQ(quoted.front(), '"');
    EXPECT_EQ(quoted.back(), '"');
    EXPECT_EQ(Lower(quoted.substr(1, quoted.size() - 2)), name);
    int32_t date[3] = {0, 0, 0};
    // Only the shape is checked, three numbers separated by commas; their values are free.
    EXPECT_EQ(TxtParseGetFmt(def.txt, "taroxversion", "%i,%i,%i", &date[0], &date[1], &date[2]), 3);
  }
}

TEST_F(ContentTest, SpriteArchivesHoldEveryRequiredSpriteOnOnePalette) {
  for (const char* name : kChars) {
    SCOPED_TRACE(name);
    Character c;
    Load(name, &c);
    ASSERT_NE(c.sprites, nullptr);
    for (auto [g, i] : RequiredSprites()) EXPECT_NE(SprArchiveFind(c.sprites, g, i), -1) << g << "," << i;
    for (int i : {0, 1}) EXPECT_NE(SprArchiveFind(c.sprites, 9000, i), -1) << "portrait 9000," << i;
    // A palette chosen for the player recolours every picture only when all
    // of them share the palette of sprite (0, 0).
    const Sprite* first = SprArchiveSpriteByKey(c.sprites, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(SprArchivePalCount(c.sprites), 1);
    for (int32_t s = 0; s < c.sprites->sprites->capacity; ++s) {
      if (!c.sprites->sprites->slots[s].used) continue;
      const Sprite* spr = SprArchiveSprite(c.sprites, s);
      EXPECT_EQ(spr->bitsPerPixel, 8);
      EXPECT_EQ(spr->palSlot, first->palSlot);
    }
  }
}

TEST_F(ContentTest, AnimationsShowOnlySpritesThatExist) {
  for (const char* name : kChars) {
    SCOPED_TRACE(name);
    Character c;
    Load(name, &c);
    ASSERT_NE(c.anims, nullptr) << UtilErrorText();
    ASSERT_NE(c.sprites, nullptr);
    for (int action : kRequiredActions) EXPECT_NE(ArrayFind(c.anims->actions, 0, action), -1) << action;
    for (int action : {5, 6, 170, 181, 190}) EXPECT_NE(ArrayFind(c.anims->actions, 0, action), -1) << action;
    ForEachElement(c.anims, [&](int action, int index, const AnimElement& e) {
      // Throw victims play these actions with their own pictures, which
      // are only the get-hit groups every character has.
      if (action == 820 || action == 821) {
        EXPECT_GE(e.group, 5000) << "action " << action;
        EXPECT_LT(e.group, 5100) << "action " << action;
      }
      // Elements are numbered from 0 in the array but from 1 in the message.
      EXPECT_NE(SprArchiveFind(c.sprites, e.group, e.image), -1)
          << "action " << action << " element " << index + 1 << " shows " << e.group << "," << e.image;
    });
  }
}

// Boxes are drawn from the figures; a box far outside its picture means
// the pictures changed and the boxes did not follow.
TEST_F(ContentTest, CollisionBoxesLieOnTheirPictures) {
  for (const char* name : kChars) {
    SCOPED_TRACE(name);
    Character c;
    Load(name, &c);
    ASSERT_NE(c.anims, nullptr);
    ASSERT_NE(c.sprites, nullptr);
    std::set<int> attacking;
    ForEachElement(c.anims, [&](int action, int index, const AnimElement& e) {
      const Sprite* spr = SprArchiveSpriteByKey(c.sprites, e.group, e.image);
      // A sprite that does not exist is reported by the test of the animations, so it is passed
      // over here.
      if (!spr) return;
      // Boxes are measured from the sprite's axis, so the picture's edges are moved into the same
      // coordinates and widened by 3 pixels. A picture 40 wide with its axis at 18 allows x from
      // -21 to 25.
      const int left = -spr->axisX - 3, right = spr->width - spr->axisX + 3;
      const int top = -spr->axisY - 3, bottom = spr->height - spr->axisY + 3;
      for (const ClsnList* list : {e.clsn1, e.clsn2}) {
        // An element may have no list of a kind at all, so the pointer is tested along with the
        // count.
        for (int32_t b = 0; list && b < list->count; ++b) {
          const ClsnBox& box = list->boxes[b];
          EXPECT_TRUE(box.x1 >= left && box.x2 <= right && box.y1 >= top && box.y2 <= bottom)
              << "action " << action << " element " << index + 1 << " box " << box.x1 << "," << box.y1 << ","
              << box.x2 << "," << box.y2;
        }
      }
      // One element with an attack box is enough for an action to count as attacking, as a strike
      // has frames before and after it. The poses further down are stricter: each of their
      // elements needs a box that can be hit.
      if (e.clsn1 && e.clsn1->count > 0) attacking.insert(action);
    });
    // Every attack, the projectile and the helpers' strikes can hit.
    for (int action : {200, 210, 400, 600, 800, 1010, 1110, 1200}) EXPECT_TRUE(attacking.count(action)) << action;
    // The poses a fighter stands, moves and guards in can be hit.
    for (int action : {0, 11, 20, 21, 41, 100, 130, 131, 132}) {
      AnimAction* a = ArrayOf<AnimAction>::Get(c.anims->actions, 0, action);
      ASSERT_NE(a, nullptr);
      for (int32_t e = 0; e < a->elementCount; ++e) {
        const AnimElement* elem = ArrayOf<AnimElement>::Get(a->elements, 0, e);
        ASSERT_NE(elem, nullptr);
        EXPECT_TRUE(elem->clsn2 && elem->clsn2->count > 0) << "action " << action << " element " << e + 1;
      }
    }
  }
}

TEST_F(ContentTest, SpritePlanTablesMatchTheBuild) {
  struct Table {
    std::string sff, air, plan;
  };
  std::vector<Table> tables;
  for (const char* name : kChars) {
    const std::string folder = kRun + "chars/" + name + "/";
    tables.push_back({folder + name + ".sff", folder + name + ".air", kSource + "chars/" + name + "/sprite-plan.txt"});
  }
  tables.push_back({kRun + "data/fightfx.sff", kRun + "data/fightfx.air", kSource + "data/fightfx/sprite-plan.txt"});
  for (const Table& t : tables) {
    SCOPED_TRACE(t.plan);
    SprArchive* sprites = SprReadFile(t.sff.c_str());
    AnimSet* anims = AnimLoad(t.air.c_str());
    ASSERT_NE(sprites, nullptr);
    ASSERT_NE(anims, nullptr);
    // The text is made first and both archives are freed right away, so the assertion on the plan
    // file below cannot leave them open.
    const std::string built = SpriteTableText(sprites, anims);
    AnimFree(anims);
    SprArchiveFree(sprites);
    std::string committed, body;
    ASSERT_TRUE(ReadAll(t.plan, &committed));
    std::istringstream lines(committed);
    for (std::string line; std::getline(lines, line);) {
      // Keeps the "; group" headings and the table rows and drops other comments and blank lines,
      // so notes in the plan can change freely. Every kept line gets its newline back, which makes
      // a missing one at the end of the file harmless.
      if (line.rfind("; group", 0) == 0 || (!line.empty() && line[0] != ';')) body += line + "\n";
    }
    EXPECT_EQ(body, built) << "regenerate it with tarox-content-gen table";
  }
}

TEST_F(ContentTest, FightEffectsHoldTheSparksAndDust) {
  SprArchive* sprites = SprReadFile((kRun + "data/fightfx.sff").c_str());
  AnimSet* anims = AnimLoad((kRun + "data/fightfx.air").c_str());
  ASSERT_NE(sprites, nullptr);
  ASSERT_NE(anims, nullptr);
  // The sparks the characters' hits name, the guard sparks, the
  // super-pause flash and the dust puff.
  for (int action : {0, 1, 2, 3, 40, 41, 100, 120}) {
    AnimAction* a = ArrayOf<AnimAction>::Get(anims->actions, 0, action);
    ASSERT_NE(a, nullptr) << action;
    EXPECT_GT(a->totalTime, 0) << "a spark plays once and ends: action " << action;
  }
  ForEachElement(anims, [&](int action, int, const AnimElement& e) {
    EXPECT_NE(SprArchiveFind(sprites, e.group, e.image), -1) << action;
  });
  AnimFree(anims);
  SprArchiveFree(sprites);
}

TEST_F(ContentTest, SoundArchivesHoldEverySoundTheStatesPlay) {
  // Loaded once for both characters, since the sounds marked F come from this shared archive.
  SndArchive* common = SndArchiveLoad((kRun + "data/common.snd").c_str());
  ASSERT_NE(common, nullptr);
  for (const char* name : kChars) {
    SCOPED_TRACE(name);
    Character c;
    Load(name, &c);
    ASSERT_NE(c.sounds, nullptr);
    EXPECT_NE(SndArchiveGet(c.sounds, 11, 0), nullptr) << "the KO sound the engine plays";
    for (const std::string& path : StateFiles(name)) {
      Txt txt(path);
      ASSERT_NE(txt.txt, nullptr) << path;
      ForEachController(txt.txt, [&](const std::string& header, const std::string& type) {
        std::vector<std::string> refs;
        // A PlaySnd must name a sound, so even an empty value is taken up and fails the scan
        // below. The two hit sounds are optional and are taken only when the key is there.
        if (type == "playsnd") refs.push_back(Value(txt.txt, "value"));
        if (type == "hitdef" || type == "projectile") {
          for (const char* key : {"hitsound", "guardsound"}) {
            if (TxtParseGetValue(txt.txt, key)) refs.push_back(Value(txt.txt, key));
          }
        }
        for (const std::string& ref : refs) {
          // The prefix picks the archive: F means the common sounds, S or no prefix the
          // character's own.
          const bool fight = !ref.empty() && (ref[0] == 'F' || ref[0] == 'f');
          int group = -1, number = -1;
          // The condition adds 1 to the pointer when there is a prefix letter and 0 when there is
          // none, so "F5,2" and "5,2" both scan as 5 and 2. A failed ASSERT leaves only this
          // visitor, and the walk goes on with the next controller.
          ASSERT_EQ(std::sscanf(ref.c_str() + (fight || ref[0] == 'S' || ref[0] == 's'), "%d , %d", &group, &number),
                    2)
              << header << ": " << ref;
          EXPECT_NE(SndArchiveGet(fight ? common : c.sounds, group, number), nullptr) << header << ": " << ref;
        }
      });
    }
  }
  SndArchiveFree(common);
}

TEST_F(ContentTest, DebugFontsMapEveryPrintableCharacter) {
  struct Case {
    const char* file;
    int width, height;
  };
  for (const Case& c : {Case{"font/f-4x6.fnt", 4, 6}, Case{"font/f-6x9.fnt", 6, 9}}) {
    SCOPED_TRACE(c.file);
    Font* font = FontLoad((kRun + c.file).c_str());
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->sizeX, c.width);
    EXPECT_EQ(font->sizeY, c.height);
    // From '!' to '~'; the blank, 32, is left out because it may have no glyph of its own.
    for (int ch = 33; ch < 127; ++ch) EXPECT_GT(font->glyphWidth[ch], 0) << char(ch);
    const char text[] = "Player 1 (0)";
    // Spacing lies between characters and not after the last one, hence the subtraction. The text
    // has 12 characters, so with width 4 and a spacing of 1 it measures 12 * 5 - 1 = 59. Its
    // blanks must advance as far as a glyph does.
    EXPECT_EQ(FontTextWidth(font, text), int32_t(std::strlen(text)) * (c.width + font->spacingX) - font->spacingX);
    FontFree(font);
  }
}

// The contact sheet is a 24-bit PCX picture the engine's reader takes.
TEST_F(ContentTest, ContactSheetReadsBack) {
  const std::string sheet = std::string(TAROX_BINARY_DIR) + "/contact-sheet.pcx";
  if (!FileExists(sheet.c_str())) GTEST_SKIP() << "no contact sheet in " << TAROX_BINARY_DIR;
  SprArchive* picture = SprReadFile(sheet.c_str());
  ASSERT_NE(picture, nullptr);
  const Sprite* spr = SprArchiveSpriteByKey(picture, 0, 0);
  ASSERT_NE(spr, nullptr);
  EXPECT_EQ(spr->bitsPerPixel, 24);
  EXPECT_GE(spr->width, 1000);
  EXPECT_GE(spr->height, 1000);
  SprArchiveFree(picture);
}

// A character in its zip holds exactly the files of its folder.
TEST_F(ContentTest, ZipsHoldTheCharacterFolders) {
  for (const char* name : kChars) {
    SCOPED_TRACE(name);
    const std::string zip = kRun + "chars/" + name + ".zip";
    // The definition does not list itself under [Files], so it is added by hand.
    std::vector<std::string> members = {std::string(name) + ".def"};
    for (const auto& [key, file] : DefFiles(name)) {
      // The AI file appears only after the engine has learned, and the common states are shared
      // through data/, so neither is expected in the zip.
      if (key != "ai" && key != "stcommon") members.push_back(file);
    }
    for (const std::string& member : members) {
      VFile* f = VFileZipOpen(zip.c_str(), member.c_str());
      ASSERT_NE(f, nullptr) << member;
      // A negative size would turn into a huge number as size_t, so it is held at 0.
      std::string packed(size_t(std::max<int64_t>(VFileRemaining(f), 0)), '\0');
      EXPECT_EQ(VFileRead(packed.data(), 1, packed.size(), f), int64_t(packed.size()));
      VFileClose(f);
      std::string plain;
      ASSERT_TRUE(ReadAll(kRun + "chars/" + name + "/" + member, &plain));
      // Compared inside EXPECT_TRUE so that a difference does not print whole binary files.
      EXPECT_TRUE(packed == plain) << member << " differs from the folder's copy";
    }
  }
}

// Both characters, from their folders and from their zips, load through the
// character cache as the game loads them: every script file compiles, the
// sounds and palettes read, and nothing is left in the error texts or the
// warnings ring.
TEST_F(ContentTest, CharactersLoadWithoutAWarning) {
  GameFixture game(4);
  SoundOn sound;  // a character's sounds are read only while sound is usable
  InFolder inRun(kRun);  // the common states come from data/, as in the game
  for (const char* name : kChars) {
    // Counted from the text files once, then compared with both the folder and the zip, which must
    // compile to the same number.
    int32_t controllers = 0;
    for (const std::string& path : StateFiles(name)) {
      Txt txt(path);
      ASSERT_NE(txt.txt, nullptr) << path;
      ForEachController(txt.txt, [&](const std::string&, const std::string&) { ++controllers; });
    }
    for (const std::string& folder : {"chars/" + std::string(name) + "/", "chars/" + std::string(name) + ".zip"}) {
      SCOPED_TRACE(folder);
      // All three message stores are emptied before each load, so whatever is found afterwards
      // comes from this load alone.
      TextRingClear(gGame->clipboard);
      ErrGameTextSet("");
      UtilErrorTextSet("");
      const int index = game.AddChar(folder, std::string(name) + ".def");
      CharData* cd = CharCacheGet(index);
      ASSERT_NE(cd, nullptr) << ErrGameText() << " / " << UtilErrorText();
      EXPECT_STREQ(ErrGameText(), "");
      EXPECT_STREQ(UtilErrorText(), "");
      EXPECT_EQ(game.Warnings(), "");
      // Every controller group of the files was compiled: none sits where
      // the loader never reaches it.
      EXPECT_EQ(ControllerCount(cd), controllers);
      EXPECT_GT(controllers, 200);
      EXPECT_GT(cd->consts.v[kCnstDataLife].i, 0);
      // Height is measured downward: a jump starts with a negative speed and gravity is positive.
      EXPECT_LT(cd->consts.v[kCnstJumpY].f, 0.0f);
      EXPECT_GT(cd->consts.v[kCnstYAccel].f, 0.0f);
      EXPECT_NE(cd->sounds, nullptr);
      // The palettes sit under group 1 and count from 0, so pal1 is (1, 0) and pal2 is (1, 1).
      for (int32_t pal = 0; pal < 2; ++pal) EXPECT_NE(SprArchiveFindPal(cd->sprites, 1, pal), -1) << "pal" << pal + 1;
      // Gives back the hold on this entry before the same character is loaded in its other form.
      CharCacheReleasePlain(index);
    }
  }
  CharCacheFlush();
}

// The loader drops the command labels once the states are compiled, so the
// labels the engine and the states rely on are checked on the file itself.
TEST_F(ContentTest, CommandsHoldTheLabelsTheStatesUse) {
  for (const char* name : kChars) {
    SCOPED_TRACE(name);
    auto files = DefFiles(name);
    CompileContext ctx;
    CompileContextInit(&ctx, nullptr, nullptr);
    Txt cmd(kRun + "chars/" + name + "/" + files["cmd"]);
    ASSERT_NE(cmd.txt, nullptr);
    CommandList list{};
    ASSERT_EQ(CmdFileRead(cmd.txt, &list, &ctx), 1) << ctx.errorText;
    for (const char* label : {"holdfwd", "holdback", "holdup", "holddown", "recovery", "FF", "BB", "x", "y",
                              "QCF_x", "QCB_x", "DP_y"}) {
      EXPECT_NE(CmdListFindLabel(&list, label, int32_t(std::strlen(label))), -1) << label;
    }
    // The number is the label's place in the list, so no command with another label may be put
    // ahead of this one in the file.
    EXPECT_EQ(CmdListFindLabel(&list, "recovery", 8), 0) << "the recovery command has number 0";
    CmdListFree(&list);
  }
}

// The numbers a character's states change to, play and spawn exist: a
// state for every literal ChangeState, an action for every literal anim.
TEST_F(ContentTest, StatesNameStatesAndActionsThatExist) {
  for (const char* name : kChars) {
    SCOPED_TRACE(name);
    Character c;
    Load(name, &c);
    ASSERT_NE(c.anims, nullptr);
    std::set<int> states;
    // The files are read twice. The first pass collects every state number from all of them,
    // because a state may change to one defined in a later file; only then can the second pass
    // check the references.
    const std::vector<std::string> paths = StateFiles(name);
    for (const std::string& path : paths) {
      Txt txt(path);
      ASSERT_NE(txt.txt, nullptr);
      for (const char* h = TxtParseGroupFirst(txt.txt); h; h = TxtParseGroupNext(txt.txt)) {
        // Ten characters cover the bracket and "statedef ", so "[Statedef 200]" is read from the
        // 2, and atoi stops at the closing bracket.
        if (StrPrefixNoCase(h + 1, "statedef ")) states.insert(std::atoi(h + 10));
      }
    }
    // The states the engine enters by itself.
    for (int s : {0, 10, 11, 12, 20, 40, 45, 50, 51, 52, 105, 120, 130, 131, 132, 140, 150, 152, 154, 170, 175, 180,
                  190, 5000, 5010, 5020, 5030, 5050, 5070, 5080, 5100, 5110, 5120, 5150, 5900}) {
      EXPECT_TRUE(states.count(s)) << "state " << s;
    }
    // Checks literal action numbers only. An empty value, an expression or a negative number such
    // as -1 passes without a lookup.
    auto action = [&](const std::string& where, const std::string& v) {
      if (IsInteger(v) && std::atoi(v.c_str()) >= 0) {
        EXPECT_NE(ArrayFind(c.anims->actions, 0, std::atoi(v.c_str())), -1) << where << ": action " << v;
      }
    };
    for (const std::string& path : paths) {
      Txt txt(path);
      for (const char* h = TxtParseGroupFirst(txt.txt); h; h = TxtParseGroupNext(txt.txt)) {
        const std::string header = h;
        if (StrPrefixNoCase(h + 1, "statedef ")) {
          action(header, Value(txt.txt, "anim"));
          // A Statedef group has only its anim to check here; the controller checks below do not
          // apply to it.
          continue;
        }
        if (!StrPrefixNoCase(h + 1, "state ")) continue;
        const std::string type = Lower(Value(txt.txt, "type"));
        if (type == "changestate" || type == "selfstate" || type == "targetstate") {
          const std::string v = Value(txt.txt, "value");
          if (IsInteger(v)) {
            EXPECT_TRUE(states.count(std::atoi(v.c_str()))) << header << ": state " << v;
          }
        }
        if (type == "changeanim" || type == "changeanim2") action(header, Value(txt.txt, "value"));
        if (type == "explod") action(header, Value(txt.txt, "anim"));
        if (type == "projectile") {
          for (const char* key : {"projanim", "projhitanim", "projremanim", "projcancelanim"}) {
            action(header, Value(txt.txt, key));
          }
        }
        if (type == "helper") {
          // Read without the test for a literal, so a helper that gives no stateno is checked as
          // state 0.
          const std::string v = Value(txt.txt, "stateno");
          EXPECT_TRUE(states.count(std::atoi(v.c_str()))) << header << ": helper state " << v;
        }
        if (type == "hitdef") {
          for (const char* key : {"p1stateno", "p2stateno"}) {
            const std::string v = Value(txt.txt, key);
            // Both keys are optional. Without this test a missing one would be read as 0 and
            // checked as if the hit named state 0.
            if (!v.empty()) {
              EXPECT_TRUE(states.count(std::atoi(v.c_str()))) << header << ": " << key << " " << v;
            }
          }
        }
      }
    }
  }
}

}  // namespace
