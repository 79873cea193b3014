// The motif's content as built into the run folder: the system and select
// definitions, the storyboards, the motif's pictures, sounds and fonts, and
// what the characters add for it ([Arcade] storyboards, default palettes,
// the continue screen's state). Every file reads back through the engine's
// readers, every key the screens need is present, and everything a key
// names exists.
#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fnt-write.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/cutscene.h"
#include "lib/font.h"
#include "lib/snd-lib.h"
#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "lib/vfile.h"
#include "snd-write.h"
#include "game/charsel.h"
#include "game/common.h"
#include "game/game-state.h"
#include "game/p-make.h"
#include "game/system-def.h"
#include "lib/bg.h"
#include "support/content-refs.h"
#include "support/motif-fixture.h"
#include "support/roster-fixture.h"
#include "support/temp-dir.h"

namespace {

// Both folders end in a slash because relative names are appended to them directly. The run folder
// holds the built files under test; the source folder serves the sound test, which takes its list
// of expected sounds from there.
const std::string kRun = std::string(TAROX_BINARY_DIR) + "/../game/";
const std::string kSource = std::string(TAROX_SOURCE_DIR) + "/content/";
// Each name is a folder and a file stem at once: brakka leads to chars/brakka/brakka.def, its .st,
// .air and .act files, and chars/brakka.zip. A name added here must also have a folder line and a
// zip line in select.def.
const char* const kChars[] = {"brakka", "liora"};
const char* const kMotifStoryboards[] = {"data/logo.def", "data/intro.def", "data/gameover.def", "data/ending.def",
                                         "data/credits.def"};
const char* const kFonts[] = {"font/menu.fnt", "font/heading.fnt", "font/small.fnt"};

// Gives paths relative to the run folder, such as chars/liora/liora-ending.def, so callers put
// kRun in front.
std::vector<std::string> CharStoryboards() {
  std::vector<std::string> out;
  for (const char* name : kChars) {
    for (const char* kind : {"intro", "ending"}) {
      out.push_back(std::string("chars/") + name + "/" + name + "-" + kind + ".def");
    }
  }
  return out;
}

// Five motif storyboards and then two for each of the two fighters, nine in all. The read-back,
// key and quote tests loop over this list, so a storyboard added to it is covered by them without
// further change.
std::vector<std::string> AllStoryboards() {
  std::vector<std::string> out(std::begin(kMotifStoryboards), std::end(kMotifStoryboards));
  for (const std::string& s : CharStoryboards()) out.push_back(s);
  return out;
}

// The cast matters: std::tolower has undefined behaviour for negative values other than EOF, and a
// plain char can be negative for bytes above 127.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The size check comes first so that front and back are not called on an empty string and a lone
// quote does not count as both ends. An empty pair of quotes passes.
bool Quoted(const std::string& v) { return v.size() >= 2 && v.front() == '"' && v.back() == '"'; }

// Both names are lowered before the comparison, so [TitleBGdef] and [titlebgdef] are the same
// group. The headers are fetched again on each call.
bool HasGroup(const std::string& file, const std::string& group) {
  for (const DefLine& h : DefHeaders(kRun, file)) {
    if (Lower(h.group) == Lower(group)) return true;
  }
  return false;
}

class MotifContentTest : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so a build without content shows skipped
  // tests and not failures. The system definition alone decides this: once it exists, any other
  // missing piece is a failure.
  void SetUp() override {
    if (!FileExists((kRun + "data/system.def").c_str())) {
      GTEST_SKIP() << "no built motif in " << kRun << " (configure with TAROX_CONTENT on)";
    }
  }
};

TEST_F(MotifContentTest, RunFolderHoldsEveryPiece) {
  std::vector<std::string> files = {"data/system.def", "data/system.sff", "data/system.snd", "data/select.def",
                                    "data/story.sff"};
  for (const char* s : kMotifStoryboards) files.push_back(s);
  for (const char* f : kFonts) files.push_back(f);
  for (const std::string& s : CharStoryboards()) files.push_back(s);
  for (const char* name : kChars) files.push_back(std::string("chars/") + name + "/" + name + "4.act");
  // EXPECT and not ASSERT, so one run lists every missing file.
  for (const std::string& f : files) EXPECT_TRUE(FileExists((kRun + f).c_str())) << f;
}

// ---- Read-back, one case per reader ----

TEST_F(MotifContentTest, DefinitionsReadBackThroughTheParser) {
  struct Case {
    std::string file;
    std::vector<std::string> groups;
  };
  std::vector<Case> cases = {
      {"data/system.def",
       {"Files", "Music", "Title Info", "Option Info", "Select Info", "VS Screen", "Demo Mode", "Continue Screen",
        "Game Over Screen", "Win Screen", "Survival Results Screen", "Default Ending", "End Credits"}},
      {"data/select.def", {"Options", "Characters", "ExtraStages"}},
  };
  // Each storyboard must have its general group and a scene numbered 0.
  for (const std::string& s : AllStoryboards()) cases.push_back({s, {"SceneDef", "Scene 0"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    TxtFile* txt = TxtParseOpen((kRun + c.file).c_str());
    ASSERT_NE(txt, nullptr);
    // Group 0 is a valid result; just a negative one means that the group was not found. The
    // failure is not fatal here, so the file is still closed below.
    for (const std::string& g : c.groups) EXPECT_GE(TxtParseGroupFind(txt, g.c_str()), 0) << "[" << g << "]";
    TxtParseClose(txt);
  }
}

// The select definition through the select reader, over the motif's grid
// as the [Select Info] reader lays it out: every character line fills its
// cell with both portraits, the zip twins from their zips, the random box
// holds its cell, and every stage named reads with its name.
TEST_F(MotifContentTest, SelectDefinitionReadsBackThroughTheSelectReader) {
  // The readers below leave their results in gGame, which the checks then look at, so the fixture
  // has to live until the end of the test.
  RosterFixture roster;
  // From here on, data/system.def and the relative names inside the definitions open from the run
  // folder.
  std::filesystem::current_path(kRun);
  TxtFile* system = TxtParseOpen("data/system.def");
  ASSERT_NE(system, nullptr);
  // The key reads take no group name, so they depend on the group found last. Each
  // TxtParseGroupFind therefore has to come right before the reads that need its group; swapping
  // them would look for select in the wrong place.
  ASSERT_GE(TxtParseGroupFind(system, "Files"), 0);
  char select[256] = "";
  // The path is taken from the motif's own [Files] group and not spelled out, so the test opens
  // the file that the motif names.
  ASSERT_EQ(TxtParseGetFmt(system, "select", "%s", select), 1);
  ASSERT_GE(TxtParseGroupFind(system, "Select Info"), 0);
  ASSERT_EQ(SelectInfoRead(system), 1) << ErrGameText();
  TxtParseClose(system);
  // This has to follow SelectInfoRead: the characters are placed in cells, and the rows and
  // columns of the grid come from [Select Info].
  ASSERT_EQ(SelectDefOpen(select), 1) << ErrGameText();
  ASSERT_EQ(SelectDefLoad(), 1) << ErrGameText();
  // lines is both the count of lines and the index of the current cell, since line n of
  // [Characters] belongs in cell n, counted from 0. It therefore moves on for the random box as
  // well.
  int lines = 0, randoms = 0;
  for (const DefLine& e : DefGroup(DefLines(kRun, "data/select.def"), "Characters")) {
    if (Lower(e.text) == "randomselect") {
      // charIndex tells the kinds of cell apart: 0 or more is an index into charList, -2 is the
      // random box and -1 an empty box.
      EXPECT_EQ(gGame->select.cells[lines].charIndex, -2);
      ++randoms;
    } else {
      const SelectCell& cell = gGame->select.cells[lines];
      ASSERT_GE(cell.charIndex, 0) << e.text;
      EXPECT_NE(cell.displayName[0], '\0') << e.text;
      ASSERT_NE(cell.portraits, nullptr) << e.text;
      EXPECT_NE(SprArchiveSpriteByKey(cell.portraits, 9000, 0), nullptr) << e.text;
      EXPECT_NE(SprArchiveSpriteByKey(cell.portraits, 9000, 1), nullptr) << e.text;
      const CharEntry& entry = gGame->charList[cell.charIndex];
      // Both sides must agree: a line that names a .zip has to give type 9, and a folder line has
      // to give some other type.
      EXPECT_EQ(UtilFileType(entry.folder) == 9, e.text.find(".zip") != std::string::npos) << e.text;
      // The link runs both ways: the cell holds the index of the entry, and the entry holds the
      // index of the cell.
      EXPECT_EQ(entry.gridPos, lines);
    }
    ++lines;
  }
  EXPECT_EQ(randoms, 1);
  // The random box takes a cell but adds no character. With four fighter lines and one random box,
  // lines is 5 and the character count must be 4.
  EXPECT_EQ(gGame->charCount, lines - randoms);
  // lines now points just past the last filled cell, so the rest of the grid must be empty.
  for (int i = lines; i < gGame->select.rows * gGame->select.columns; ++i) {
    EXPECT_EQ(gGame->select.cells[i].charIndex, -1);
  }
  ASSERT_EQ(gGame->stageCount, 1);
  EXPECT_STREQ(gGame->stageList[0].path, "stages/terrace.def");
  // The name must differ from the path, so a path standing in for the name does not pass.
  EXPECT_STRNE(gGame->stageList[0].name, "stages/terrace.def") << "the stage's own name";
}

// The system definition through the system reader: the motif loads whole
// with the fight definition; every text it lays out names a font the motif
// loads from a file, in a bank the font has; its sounds are in the system
// sounds; each background has layers; music and storyboards are files.
TEST_F(MotifContentTest, SystemDefinitionReadsBackThroughTheSystemReader) {
  MotifRun run;
  std::filesystem::current_path(kRun);
  // This comes before SystemLoad, and the font check below relies on it: a motif font slot that
  // holds the same pointer as debugFont[0] counts as having no font file of its own.
  run.DebugFontLoad("font/f-4x6.fnt");
  run.MotifDirSet("data/");
  ASSERT_EQ(SystemLoad(), 1) << ErrGameText();
  const GameState& g = *gGame;
  // The number indexes ten font slots, so the range is asserted before the slot is read. An ASSERT
  // in a lambda leaves just the lambda, so a bad number is reported and the remaining fonts are
  // still checked. Banks count from 0: a font with 129 banks accepts 0 to 128.
  auto font = [&](const std::string& what, int number, int bank) {
    ASSERT_TRUE(number >= 0 && number < 10) << what;
    Font* f = g.systemFonts[number];
    EXPECT_NE(f, g.debugFont[0]) << what << ": no font file";
    EXPECT_LT(bank, FontBankCount(f)) << what;
  };
  font("menu.item.font", g.titleInfo.itemFont, g.titleInfo.itemFontBank);
  font("menu.item.active.font", g.titleInfo.activeFont, g.titleInfo.activeFontBank);
  for (int p = 0; p < 2; ++p) font("VS name font", g.vsScreen.nameFont[p], g.vsScreen.nameFontBank[p]);
  // Kind 3 is an element drawn as text; for it, number holds the font and number2 the bank.
  for (const ScreenElemDef* e : {&g.winText, &g.winsText}) {
    EXPECT_EQ(e->kind, 3);
    font(e->text, e->number, e->number2);
  }
  for (const SndRef& s : {g.titleInfo.cursorMoveSnd, g.titleInfo.cursorDoneSnd, g.titleInfo.cancelSnd,
                          g.optionInfo.cursorMoveSnd, g.optionInfo.cursorDoneSnd, g.optionInfo.cancelSnd}) {
    // The sound is looked up in the archive that SystemLoad opened, by group and number together.
    EXPECT_NE(SndArchiveGet(g.systemSounds, s.group, s.number), nullptr) << s.group << "," << s.number;
  }
  for (Background* bg : {g.titleBg, g.versusBg, g.selectBg, g.optionBg}) {
    ASSERT_NE(bg, nullptr);
    // Finding layer 0 is enough to show that the background has at least one layer.
    EXPECT_NE(BgLayerGet(bg, 0), nullptr);
  }
  EXPECT_NE(g.fight.sprites, nullptr);
  for (const BgmDef* m : {&g.titleBgm, &g.selectBgm, &g.vsBgm}) EXPECT_TRUE(FileExists(m->fileName)) << m->fileName;
  for (const char* s : {g.logoStoryboard, g.introStoryboard, g.gameOverStoryboard, g.defaultEndingStoryboard,
                        g.creditsStoryboard}) {
    EXPECT_EQ(FileFind(s, nullptr, nullptr), 1) << s;
  }
}

TEST_F(MotifContentTest, SpriteArchivesReadBackOnOnePalette) {
  for (const char* file : {"data/system.sff", "data/story.sff"}) {
    SCOPED_TRACE(file);
    SprArchive* sprites = SprReadFile((kRun + file).c_str());
    ASSERT_NE(sprites, nullptr);
    EXPECT_GT(SprArchiveSpriteCount(sprites), 20);
    // The palette effects of the screens (fades, the select screen's
    // dimming) act on one palette: every picture shares the first one.
    EXPECT_EQ(SprArchivePalCount(sprites), 1);
    // -2 means that no picture has been seen yet. The first used slot replaces it, and each later
    // picture is compared with that slot's palette.
    int32_t firstPal = -2;
    for (int32_t s = 0; s < sprites->sprites->capacity; ++s) {
      // capacity counts all slots, used or not, so the flag has to be checked before the sprite is
      // fetched.
      if (!sprites->sprites->slots[s].used) continue;
      const Sprite* spr = SprArchiveSprite(sprites, s);
      // At 8 bits a pixel is an index into the palette, which is what lets an effect on one
      // palette change the whole picture.
      EXPECT_EQ(spr->bitsPerPixel, 8);
      if (firstPal == -2) firstPal = spr->palSlot;
      EXPECT_EQ(spr->palSlot, firstPal);
    }
    SprArchiveFree(sprites);
  }
}

TEST_F(MotifContentTest, AnimationsReadBack) {
  // The system definition holds animation actions among its screen groups, so it goes through the
  // same loader as the storyboards.
  std::vector<std::string> files = {"data/system.def"};
  for (const std::string& s : AllStoryboards()) files.push_back(s);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    // Clearing the text first makes sure that a message printed on failure belongs to this file
    // and not to an earlier one in the loop.
    UtilErrorTextSet("");
    AnimSet* anims = AnimLoad((kRun + file).c_str());
    ASSERT_NE(anims, nullptr) << UtilErrorText();
    EXPECT_GT(anims->actionCount, 0);
    AnimFree(anims);
  }
}

// Every storyboard reads back through the storyboard reader: its pictures,
// its own actions, each scene with an end, and every layer's action there.
TEST_F(MotifContentTest, StoryboardsReadBackThroughTheReader) {
  for (const std::string& file : AllStoryboards()) {
    SCOPED_TRACE(file);
    UtilErrorTextSet("");
    // The group name the main loop passes.
    Storyboard* sb = SceneOpen((kRun + file).c_str(), "scene");
    ASSERT_NE(sb, nullptr) << UtilErrorText();
    EXPECT_EQ(sb->ownsSprites, 1);
    ASSERT_NE(sb->anims, nullptr);
    EXPECT_GE(sb->sceneCount, 1);
    EXPECT_EQ(sb->sceneNo, 0);
    for (int32_t i = 0; i < sb->sceneCount; ++i) {
      const Scene* scene = ArrayOf<Scene>::Get(sb->scenes, 0, i);
      ASSERT_NE(scene, nullptr) << "scene " << i;
      EXPECT_GT(scene->endTime, 0) << "scene " << i << " ends by itself";
      for (const SceneLayer& layer : scene->layers) {
        // A negative action number marks a layer with no action to look up. Any other number must
        // be in the storyboard's own set, and the layer must start before the scene ends: with an
        // end time of 60, a start at 59 passes and a start at 60 does not.
        if (layer.anim < 0) continue;
        EXPECT_NE(ArrayFind(sb->anims->actions, 0, layer.anim), -1) << "scene " << i << " action " << layer.anim;
        EXPECT_LT(layer.startTime, scene->endTime) << "scene " << i << " action " << layer.anim << " shows";
      }
    }
    SceneFree(sb);
  }
}

// Every character a definition draws in a font has a glyph there; a missing
// one would leave a gap in a name or a menu item.
TEST_F(MotifContentTest, FontsReadBackWithTheirBanksAndGlyphs) {
  struct Case {
    const char* file;
    int banks;
  };
  std::map<std::string, Font*> fonts;
  for (const Case& c : {Case{"font/menu.fnt", 6}, Case{"font/heading.fnt", 4}, Case{"font/small.fnt", 5}}) {
    SCOPED_TRACE(c.file);
    Font* font = FontLoad((kRun + c.file).c_str());
    ASSERT_NE(font, nullptr);
    // This counts the banks that the font file itself gives. FontBankCount is a different number:
    // a font with two banks in its spec reports 129 there.
    EXPECT_EQ(FntBanksGiven(font), c.banks);
    for (int ch = 'A'; ch <= 'Z'; ++ch) EXPECT_GT(font->glyphWidth[ch], 0) << char(ch);
    for (int ch = 'a'; ch <= 'z'; ++ch) EXPECT_GT(font->glyphWidth[ch], 0) << char(ch);
    for (int ch = '0'; ch <= '9'; ++ch) EXPECT_GT(font->glyphWidth[ch], 0) << char(ch);
    // substr(5) drops the leading font/, so font/menu.fnt is kept as menu.fnt. The fonts stay
    // loaded because the text checks below need their glyph widths.
    fonts[std::string(c.file).substr(5)] = font;
  }
  // The texts of the system definition, in the fonts their keys name.
  const std::vector<DefLine> system = DefLines(kRun, "data/system.def");
  std::map<int, Font*> byNumber;
  for (const DefLine& e : DefGroup(system, "Files")) {
    // Accepts keys of exactly five characters that start with font, so font1 passes and a longer
    // key such as font1.height does not. The last character gives the number, '1' - '0' = 1, and
    // the value loses its font/ to match the names in fonts. A value that names a font not loaded
    // above gives a null pointer, which checkText reports when a text uses that number.
    if (e.key.rfind("font", 0) == 0 && e.key.size() == 5) byNumber[e.key[4] - '0'] = fonts[e.value.substr(5)];
  }
  // Checks one text against the font with the given number. A number without a font yields a null
  // entry from the map, which the ASSERT reports; that leaves just the lambda, so the texts after
  // it are still checked.
  auto checkText = [&](const DefLine& where, const std::string& text, int number) {
    Font* font = byNumber[number];
    ASSERT_NE(font, nullptr) << where.line << ": font " << number;
    // unsigned char keeps bytes above 127 from becoming negative indices into glyphWidth.
    for (unsigned char ch : text) {
      // Item names keep their surrounding quotes in value, so quotes are passed over along with
      // spaces.
      if (ch == ' ' || ch == '"') continue;
      EXPECT_GT(font->glyphWidth[ch], 0) << where.line << ": '" << ch << "' in " << text;
    }
  };
  for (const DefLine& e : system) {
    if (e.key.rfind("menu.itemname.", 0) == 0) {
      // An item is drawn in one font at rest and in another while it is active, so its letters
      // must be in both.
      for (const char* font : {"menu.item.font", "menu.item.active.font"}) {
        // atoi stops at the first comma, so a value such as 2,0 gives font 2.
        checkText(e, e.value, std::atoi(DefFind(system, "Title Info", font)->value.c_str()));
      }
    }
    // Cuts .text from the end of the key and looks for the matching font in the same group:
    // wintext.text leads to wintext.font. The size check also rules out a key that is nothing but
    // the suffix.
    if (e.key.size() > 5 && e.key.compare(e.key.size() - 5, 5, ".text") == 0) {
      const std::string prefix = e.key.substr(0, e.key.size() - 5);
      const DefLine* font = DefFind(system, e.group, prefix + ".font");
      ASSERT_NE(font, nullptr) << e.line << ": " << e.key;
      checkText(e, e.value, std::atoi(font->value.c_str()));
    }
  }
  // Names and the stage line.
  checkText(*DefFind(system, "Select Info", "stage.pos"), "Stage 1: Terrace Random", 1);
  // These texts are not read from the system definition, so the test spells them out. A fighter
  // with a new name, or a new mode title, has to be added by hand for its letters to be checked.
  for (const char* name : {"Brakka", "Liora", "Random"}) {
    for (const char* key : {"p1.name.font", "p2.name.font"}) {
      const DefLine* font = DefFind(system, "Select Info", key);
      checkText(*font, name, std::atoi(font->value.c_str()));
    }
  }
  for (const char* title : {"Arcade", "Versus Mode", "Team Arcade", "Team Versus", "Team Cooperative", "Survival",
                            "Survival Cooperative", "Training Mode", "Watch Mode"}) {
    checkText(*DefFind(system, "Select Info", "title.font"), title,
              std::atoi(DefFind(system, "Select Info", "title.font")->value.c_str()));
  }
  const DefLine* items = DefFind(system, "Select Info", "p1.teammenu.item.font");
  for (const char* item : {"Single", "Simul", "Turns"}) checkText(*items, item, std::atoi(items->value.c_str()));
  // byNumber holds the same pointers, so the fonts are freed through this map alone. It has to
  // come last, after the final checkText.
  for (auto& [name, font] : fonts) FontFree(font);
}

TEST_F(MotifContentTest, SoundArchiveHoldsEveryListedSound) {
  SndArchive* sounds = SndArchiveLoad((kRun + "data/system.snd").c_str());
  ASSERT_NE(sounds, nullptr);
  // The source list decides what the built archive must hold, so a line added to sounds.txt is
  // checked here without a change to the test.
  const std::string list = FileReadAll(kSource + "data/system/sounds/sounds.txt");
  std::vector<SndListItem> items;
  std::string error;
  ASSERT_TRUE(SndListParse(list, &items, &error)) << error;
  // A list that parsed to few or no items would let the loop below pass with little checked, so a
  // minimum is set first.
  EXPECT_GE(items.size(), 16u);
  for (const SndListItem& item : items) {
    SAMPLE* s = SndArchiveGet(sounds, item.group, item.number);
    ASSERT_NE(s, nullptr) << item.group << "," << item.number;
    // len counts samples, so this turns away a sound that is present but empty or nearly so.
    EXPECT_GT(s->len, 100u) << item.path;
  }
  SndArchiveFree(sounds);
}

// ---- Keys ----

enum class Need { kKey, kQuoted, kElement, kGroup, kOne };

// One thing a file must hold, and how strictly. kKey asks that the key exists, kQuoted that its
// value stands in double quotes, and kOne that the value is exactly 1. kElement asks for a .spr,
// .anim or .font key under the given name. kGroup asks just for the header and leaves key empty.
// need comes last with a default, so a row written with three parts means kKey.
struct Required {
  std::string file, group, key;
  Need need = Need::kKey;
};

// Builds the table of required keys without opening any file; DefinitionsHoldEveryRequiredKey
// walks it and does the reading. To demand a new key, add it to the list of its group here, with
// the Need that fits the way its value is read.
std::vector<Required> RequiredKeys() {
  std::vector<Required> out;
  auto keys = [&](const std::string& file, const std::string& group, std::initializer_list<const char*> list,
                  Need need = Need::kKey) {
    for (const char* k : list) out.push_back({file, group, k, need});
  };
  const std::string sys = "data/system.def";
  keys(sys, "Files",
       {"spr", "snd", "fight", "select", "logo.storyboard", "intro.storyboard", "font1", "font2", "font3"});
  keys(sys, "Music", {"title.bgm", "title.bgm.loop", "select.bgm", "select.bgm.loop", "vs.bgm", "vs.bgm.loop"});
  keys(sys, "Title Info",
       {"fadein.time", "fadeout.time", "menu.pos", "menu.item.font", "menu.item.active.font", "menu.item.spacing",
        "menu.window.margins.y", "menu.window.visibleitems", "menu.boxcursor.visible", "menu.boxcursor.coords",
        "cursor.move.snd", "cursor.done.snd", "cancel.snd"});
  // Item names are the keys of the system definition that must be quoted;
  // OnlyQuotedReadersGetQuotes checks that its other lines carry no quotes. There are eleven
  // names, the number that TitleMenuScrollsAndShowsEveryItem counts, so both change together.
  keys(sys, "Title Info",
       {"menu.itemname.arcade", "menu.itemname.versus", "menu.itemname.teamarcade", "menu.itemname.teamversus",
        "menu.itemname.teamcoop", "menu.itemname.survival", "menu.itemname.survivalcoop", "menu.itemname.training",
        "menu.itemname.watch", "menu.itemname.options", "menu.itemname.exit"},
       Need::kQuoted);
  keys(sys, "Option Info", {"cursor.move.snd", "cursor.done.snd", "cancel.snd"});
  keys(sys, "Select Info",
       {"fadein.time", "fadeout.time", "rows", "columns", "wrapping", "pos", "showemptyboxes", "moveoveremptyboxes",
        "cell.size", "cell.spacing", "cell.random.switchtime", "portrait.offset", "portrait.scale",
        "p2.cursor.blink", "random.move.snd.cancel", "stage.move.snd", "stage.done.snd", "cancel.snd", "stage.pos",
        "stage.active.font", "stage.active2.font", "stage.done.font", "teammenu.move.wrapping", "title.offset",
        "title.font"});
  keys(sys, "Select Info", {"cell.bg", "cell.random"}, Need::kElement);
  // Both players need the same keys. p is a std::string so that p + k joins the texts, as in p1.
  // and name.font giving p1.name.font; two character pointers could not be added.
  for (const std::string p : {"p1.", "p2."}) {
    for (const char* k : {"cursor.startcell", "cursor.move.snd", "cursor.done.snd", "random.move.snd", "face.offset",
                          "face.scale", "face.facing", "name.offset", "name.font", "teammenu.pos",
                          "teammenu.move.snd", "teammenu.value.snd", "teammenu.done.snd", "teammenu.item.offset",
                          "teammenu.item.font", "teammenu.item.active.font", "teammenu.item.active2.font",
                          "teammenu.item.spacing", "teammenu.value.spacing"}) {
      out.push_back({sys, "Select Info", p + k, Need::kKey});
    }
    for (const char* k : {"cursor.active", "cursor.done", "teammenu.bg", "teammenu.selftitle",
                          "teammenu.enemytitle", "teammenu.item.cursor", "teammenu.value.icon",
                          "teammenu.value.empty.icon"}) {
      out.push_back({sys, "Select Info", p + k, Need::kElement});
    }
    for (const char* k : {"pos", "name.font", "name.pos", "facing", "scale"}) {
      out.push_back({sys, "VS Screen", p + k, Need::kKey});
    }
  }
  keys(sys, "VS Screen", {"time", "fadein.time", "fadeout.time"});
  // Being present is not enough for these switches: a value of 0 would turn the part off, so they
  // must be 1.
  keys(sys, "Demo Mode", {"enabled", "select.enabled", "vsscreen.enabled"}, Need::kOne);
  keys(sys, "Demo Mode",
       {"title.waittime", "fight.endtime", "fight.playbgm", "fight.bars.display", "intro.waitcycles", "debuginfo"});
  for (const char* g : {"Continue Screen", "Game Over Screen", "Win Screen", "Survival Results Screen",
                        "Default Ending", "End Credits"}) {
    out.push_back({sys, g, "enabled", Need::kOne});
  }
  for (const char* g : {"Game Over Screen", "Default Ending", "End Credits"}) out.push_back({sys, g, "storyboard"});
  keys(sys, "Win Screen", {"fadein.time", "pose.time", "fadeout.time"});
  keys(sys, "Win Screen", {"wintext"}, Need::kElement);
  keys(sys, "Survival Results Screen", {"fadein.time", "show.time", "fadeout.time", "roundstowin"});
  keys(sys, "Survival Results Screen", {"winstext"}, Need::kElement);
  // A background is asked for by its header alone, so the key stays empty.
  for (const char* g : {"TitleBGdef", "SelectBGdef", "VersusBGdef", "OptionBGdef"}) {
    out.push_back({sys, g, "", Need::kGroup});
  }
  keys("data/select.def", "Options", {"arcade.maxmatches", "team.maxmatches"});
  for (const std::string& s : AllStoryboards()) out.push_back({s, "SceneDef", "spr"});
  // These keys live in each fighter's own definition and not in the motif: quoted names, the
  // default palettes, and the storyboards shown before and after arcade play.
  for (const char* name : kChars) {
    const std::string def = std::string("chars/") + name + "/" + name + ".def";
    keys(def, "Info", {"name", "displayname"}, Need::kQuoted);
    keys(def, "Info", {"pal.defaults"});
    keys(def, "Arcade", {"intro.storyboard", "ending.storyboard"});
  }
  return out;
}

TEST_F(MotifContentTest, DefinitionsHoldEveryRequiredKey) {
  std::map<std::string, std::vector<DefLine>> files;
  for (const Required& r : RequiredKeys()) {
    // Each file is read once and kept, since many rows of the table ask for the same system
    // definition.
    if (!files.count(r.file)) files[r.file] = DefLines(kRun, r.file);
    const std::vector<DefLine>& entries = files[r.file];
    const std::string where = r.file + " [" + r.group + "] " + r.key;
    // Groups are handled first because their rows have no key for DefFind to look up.
    if (r.need == Need::kGroup) {
      EXPECT_TRUE(HasGroup(r.file, r.group)) << r.file << " has no [" << r.group << "]";
      continue;
    }
    if (r.need == Need::kElement) {
      // An element is a sprite, an animation or a text in a font.
      const bool any = DefFind(entries, r.group, r.key + ".spr") || DefFind(entries, r.group, r.key + ".anim") ||
                       DefFind(entries, r.group, r.key + ".font");
      EXPECT_TRUE(any) << where << " (.spr, .anim or .font) is missing";
      continue;
    }
    const DefLine* e = DefFind(entries, r.group, r.key);
    // A missing key is recorded and the loop goes on, so one run lists them all. The continue is
    // needed because the value checks below use e.
    if (!e) {
      ADD_FAILURE() << where << " is missing";
      continue;
    }
    if (r.need == Need::kQuoted) {
      EXPECT_TRUE(Quoted(e->value)) << where << " must be quoted: " << e->value;
    } else if (r.need == Need::kOne) {
      // The comparison is on text, so 1 passes but 01 would not.
      EXPECT_EQ(e->value, "1") << where;
    }
  }
}

// Values read as they are must not carry quotes: a quoted text element
// would show its quotes, a quoted file name would not be found.
TEST_F(MotifContentTest, OnlyQuotedReadersGetQuotes) {
  std::vector<std::string> files = {"data/system.def", "data/select.def"};
  for (const std::string& s : AllStoryboards()) files.push_back(s);
  for (const std::string& file : files) {
    for (const DefLine& e : DefLines(kRun, file)) {
      const bool itemName = e.key.rfind("menu.itemname.", 0) == 0;
      // Item names are left out because the required-key test demands quotes around them.
      if (itemName) continue;
      // The whole entry is searched, so a quote in the middle of a value is found as well as one
      // around it.
      EXPECT_EQ(e.text.find('"'), std::string::npos) << file << ":" << e.line << ": " << e.key;
    }
  }
}

TEST_F(MotifContentTest, TitleMenuScrollsAndShowsEveryItem) {
  const std::vector<DefLine> system = DefLines(kRun, "data/system.def");
  const int visible = std::atoi(DefFind(system, "Title Info", "menu.window.visibleitems")->value.c_str());
  EXPECT_GE(visible, 1);
  EXPECT_LT(visible, 11) << "fewer visible items than the eleven, so the list scrolls";
  int named = 0;
  for (const DefLine& e : DefGroup(system, "Title Info")) {
    // The value still has its quotes, so an empty name is two characters long. Asking for more
    // than 2 counts just the items that show some text.
    if (e.key.rfind("menu.itemname.", 0) == 0 && e.value.size() > 2) ++named;
  }
  EXPECT_EQ(named, 11);
  EXPECT_EQ(DefFind(system, "Title Info", "menu.boxcursor.visible")->value, "1");
  int coords[4] = {};
  // The scan returns how many numbers it converted, and all four are needed. They are two corners,
  // x before y, and the first corner must lie left of and above the second.
  ASSERT_EQ(TxtParseVScan(DefFind(system, "Title Info", "menu.boxcursor.coords")->value.c_str(), "%i,%i,%i,%i",
                          &coords[0], &coords[1], &coords[2], &coords[3]),
            4);
  EXPECT_LT(coords[0], coords[2]);
  EXPECT_LT(coords[1], coords[3]);
}

// The grid holds every line of the select definition (the two fighters,
// their zip twins, the random box) and empty boxes besides.
TEST_F(MotifContentTest, SelectGridHoldsEveryLineAndEmptyBoxes) {
  const std::vector<DefLine> system = DefLines(kRun, "data/system.def");
  const std::vector<DefLine> select = DefLines(kRun, "data/select.def");
  const int rows = std::atoi(DefFind(system, "Select Info", "rows")->value.c_str());
  const int columns = std::atoi(DefFind(system, "Select Info", "columns")->value.c_str());
  EXPECT_EQ(DefFind(system, "Select Info", "showemptyboxes")->value, "1");
  std::vector<std::string> lines;
  for (const DefLine& e : DefGroup(select, "Characters")) lines.push_back(e.text);
  // Strictly less: five lines need a grid of at least six cells, or no box would stay empty.
  EXPECT_LT(int(lines.size()), rows * columns) << "no empty box left";
  // Returns the first line that starts with head, or an empty string when there is none, which the
  // checks below treat as missing.
  auto line = [&](const std::string& head) -> std::string {
    for (const std::string& l : lines) {
      if (l.rfind(head, 0) == 0) return l;
    }
    return "";
  };
  EXPECT_NE(line("randomselect"), "");
  int music = 0;
  for (const char* name : kChars) {
    SCOPED_TRACE(name);
    // The comma belongs to the search text: brakka, matches the folder line but not the one that
    // starts with brakka.zip, so the two cannot be mixed up.
    const std::string folder = line(std::string(name) + ","), zip = line(std::string(name) + ".zip,");
    ASSERT_NE(folder, "");
    ASSERT_NE(zip, "");
    // The folder line has to state an order, and one that does not begin with 0; an order left out
    // would fail here even though the next check would pass.
    EXPECT_NE(folder.find("order="), std::string::npos);
    EXPECT_EQ(folder.find("order=0"), std::string::npos) << "an arcade opponent";
    EXPECT_NE(zip.find("order=0"), std::string::npos) << "a zip twin is never an arcade opponent";
    // Just the folder lines are counted, so exactly one of the two fighters must name music of its
    // own there.
    if (folder.find("music=") != std::string::npos) ++music;
  }
  EXPECT_EQ(music, 1);
  // The start cells lie on the fighters, not on the random or an empty box.
  for (const char* key : {"p1.cursor.startcell", "p2.cursor.startcell"}) {
    int row = -1, column = -1;
    ASSERT_EQ(TxtParseVScan(DefFind(system, "Select Info", key)->value.c_str(), "%i,%i", &row, &column), 2);
    // The value is row, then column, and the lines fill the grid row by row. With 5 columns, 0,3
    // is cell 3 and 1,0 is cell 5, which lies past the end of five lines and fails. A negative
    // cell becomes a very large size_t and fails the same check.
    const size_t cell = size_t(row * columns + column);
    ASSERT_LT(cell, lines.size()) << key;
    EXPECT_NE(lines[cell], "randomselect") << key;
  }
  EXPECT_FALSE(DefGroup(select, "ExtraStages").empty());
}

// The intro shows each thing a storyboard can do.
TEST_F(MotifContentTest, IntroStoryboardUsesEveryFeature) {
  const std::vector<DefLine> intro = DefLines(kRun, "data/intro.def");
  std::vector<std::string> scenes;
  for (const DefLine& g : DefHeaders(kRun, "data/intro.def")) {
    // The space after scene matters: it lets Scene 0 through and keeps SceneDef out, which is not
    // a scene.
    if (Lower(g.group).rfind("scene ", 0) == 0) scenes.push_back(g.group);
  }
  ASSERT_GE(scenes.size(), 3u);
  for (const std::string& s : scenes) EXPECT_NE(DefFind(intro, s, "end.time"), nullptr) << s;
  bool layersAtTwoTimes = false, background = false, carriedColour = false, window = false;
  bool toBlack = false, toWhite = false;
  int musicStarts = -1, musicStops = -1;
  for (size_t i = 0; i < scenes.size(); ++i) {
    // The set keeps different values once each, so two layers that both start at 0 count as one
    // and a scene needs two distinct start times to pass.
    std::set<std::string> starts;
    for (const DefLine& e : DefGroup(intro, scenes[i])) {
      if (e.key.find(".starttime") != std::string::npos) starts.insert(e.value);
      if (e.key == "bg.name") background = true;
      if (e.key == "window") window = true;
      // The conditional picks which flag to set. atoi reads just the first colour part, so
      // 255,255,255 sets toWhite and 0,0,0 sets toBlack, with 128 as the border.
      if (e.key == "fadeout.col") (std::atoi(e.value.c_str()) >= 128 ? toWhite : toBlack) = true;
      // Keeps the first scene that names music, while the next line keeps the last scene whose bgm
      // is empty. Music in scene 0 and an empty bgm in scene 2 give 2 > 0 and pass; an empty bgm
      // before the music does not.
      if (e.key == "bgm" && !e.value.empty() && musicStarts < 0) musicStarts = int(i);
      if (e.key == "bgm" && e.value.empty()) musicStops = int(i);
    }
    layersAtTwoTimes |= starts.size() >= 2;
    // Looks at two neighbouring scenes, so the first scene, which has none before it, is left out.
    if (i > 0 && DefFind(intro, scenes[i - 1], "clearcolor") && !DefFind(intro, scenes[i], "clearcolor")) {
      carriedColour = true;
    }
  }
  EXPECT_TRUE(layersAtTwoTimes);
  EXPECT_TRUE(background);
  EXPECT_TRUE(carriedColour) << "a scene without clearcolor after one with it";
  EXPECT_TRUE(window);
  EXPECT_TRUE(toBlack);
  EXPECT_TRUE(toWhite);
  EXPECT_GE(musicStarts, 0);
  EXPECT_GT(musicStops, musicStarts) << "a later scene's empty bgm stops the music";
}

// ---- The characters' part ----

TEST_F(MotifContentTest, CharactersPoseForTheContinueScreen) {
  for (const char* name : kChars) {
    SCOPED_TRACE(name);
    const std::string folder = kRun + "chars/" + name + "/";
    const std::vector<DefLine> st = DefLines(kRun, std::string("chars/") + name + "/" + name + ".st");
    // The number joins two files: the action that the state names in the .st file must exist in
    // the .air file, or the pose would have nothing to play.
    const DefLine* anim = DefFind(st, "Statedef 5500", "anim");
    ASSERT_NE(anim, nullptr) << "state 5500";
    AnimSet* anims = AnimLoad((folder + name + ".air").c_str());
    ASSERT_NE(anims, nullptr);
    EXPECT_NE(ArrayFind(anims->actions, 0, std::atoi(anim->value.c_str())), -1) << "action " << anim->value;
    AnimFree(anims);
  }
}

// The zip twins carry the storyboards too (the loader finds none beside a
// zip, but the files are the character's).
TEST_F(MotifContentTest, ZipsHoldTheCharacterStoryboards) {
  for (const char* name : kChars) {
    for (const char* kind : {"intro", "ending"}) {
      const std::string member = std::string(name) + "-" + kind + ".def";
      SCOPED_TRACE(member);
      VFile* f = VFileZipOpen((kRun + "chars/" + name + ".zip").c_str(), member.c_str());
      ASSERT_NE(f, nullptr);
      // A negative count is raised to 0 before the cast, since it would otherwise turn into an
      // enormous size. The string is then as long as the data, and the read below must fill it
      // completely.
      std::string packed(size_t(std::max<int64_t>(VFileRemaining(f), 0)), '\0');
      EXPECT_EQ(VFileRead(packed.data(), 1, packed.size(), f), int64_t(packed.size()));
      VFileClose(f);
      // The bytes are compared with the copy in the folder, so a zip packed before the storyboard
      // was last changed is noticed.
      EXPECT_EQ(packed, FileReadAll(kRun + "chars/" + name + "/" + member));
    }
  }
}

// ---- Cross-references ----

// Every name resolves: the configuration's motif and start stage, the
// system definition (its files, the fight screen among them, its elements,
// backgrounds and animations; its texts within what their readers keep, and
// a format with only the conversions its screen fills), the select
// definition's fighters, zips, stages and music, the fight screen and the
// stage, every storyboard, and the characters' [Arcade] keys.
TEST_F(MotifContentTest, EveryNameResolves) {
  // The checks collect their findings in refs and do not fail one by one, so the last line can
  // report all broken names of a run together.
  ContentRefs refs(kRun);
  refs.CheckConfig("data/tarox.cfg");
  refs.CheckSystem("data/system.def");
  refs.CheckSelect("data/select.def");
  // The fighters are passed along as well, so this check covers the fight screen together with the
  // two characters that appear on it.
  refs.CheckFight("data/fight.def", {std::begin(kChars), std::end(kChars)});
  refs.CheckStage("stages/terrace.def");
  for (const std::string& s : AllStoryboards()) refs.CheckStoryboard(s);
  for (const char* name : kChars) refs.CheckCharacter(std::string("chars/") + name + "/" + name + ".def");
  EXPECT_TRUE(refs.Problems().empty()) << refs.Report();
}

}  // namespace
