// The fight screen as built into the run folder: data/fight.def with its
// sprites, sounds and fonts reads back through the engine's readers (the
// fight definition reader among them), holds every key of every layout
// group, and everything it names exists.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "fnt-write.h"
#include "game/common.h"
#include "game/fight-screen.h"
#include "game/game-state.h"
#include "game/init.h"
#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/font.h"
#include "lib/snd-lib.h"
#include "lib/spr-lib.h"
#include "lib/spr-read.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "support/content-refs.h"
#include "support/motif-fixture.h"

namespace {

const std::string kRun = std::string(TAROX_BINARY_DIR) + "/../game/";
const std::string kFight = "data/fight.def";
const char* const kChars[] = {"brakka", "liora"};

std::vector<std::string> Players(int count) {
  std::vector<std::string> out;
  for (int p = 1; p <= count; ++p) out.push_back("p" + std::to_string(p));
  return out;
}

class FightContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!FileExists((kRun + kFight).c_str())) GTEST_SKIP() << "no built content in " << kRun;
    lines_ = DefLines(kRun, kFight);
    ASSERT_FALSE(lines_.empty());
  }
  const DefLine* Find(const std::string& group, const std::string& key) const { return DefFind(lines_, group, key); }
  // An element is given by a sprite, an action or a font.
  bool HasElement(const std::string& group, const std::string& prefix) const {
    return Find(group, prefix + ".spr") || Find(group, prefix + ".anim") || Find(group, prefix + ".font");
  }
  // The file a [Files] key names, as the fight reader finds it.
  std::string FileOf(const ContentRefs& refs, const std::string& key) const {
    const DefLine* d = Find("Files", key);
    return d ? refs.Find("data/", d->value) : "";
  }
  // The characters' display names, as the name elements show them.
  static std::vector<std::string> DisplayNames() {
    std::vector<std::string> out;
    for (const char* name : kChars) {
      const auto def = DefLines(kRun, std::string("chars/") + name + "/" + name + ".def");
      const DefLine* d = DefFind(def, "Info", "displayname");
      if (!d) d = DefFind(def, "Info", "name");
      if (d && d->value.size() >= 2) out.push_back(d->value.substr(1, d->value.size() - 2));
    }
    return out;
  }

  std::vector<DefLine> lines_;
};

TEST_F(FightContentTest, BuildHoldsTheFightScreenFiles) {
  for (const char* file : {"data/fight.def", "data/fight.sff", "data/fight.snd", "font/fight-name.fnt",
                           "font/fight-digits.fnt", "font/fight-round.fnt"}) {
    EXPECT_TRUE(FileExists((kRun + file).c_str())) << file;
  }
}

// One case per reader: the definition parser.
TEST_F(FightContentTest, DefinitionParserReadsEveryGroup) {
  TxtFile* txt = TxtParseOpen((kRun + kFight).c_str());
  ASSERT_NE(txt, nullptr);
  for (const char* group : {"Files", "Lifebar", "Turns Lifebar", "Simul Lifebar", "Powerbar", "Face", "Simul Face",
                            "Turns Face", "Name", "Simul Name", "Turns Name", "Time", "Combo", "Round", "WinIcon"}) {
    EXPECT_GE(TxtParseGroupFind(txt, group), 0) << kFight << ": no [" << group << "]";
  }
  TxtParseClose(txt);
}

// The sprite reader.
TEST_F(FightContentTest, SpriteReaderReadsTheFightArchive) {
  SprArchive* sprites = SprReadFile((kRun + "data/fight.sff").c_str());
  ASSERT_NE(sprites, nullptr);
  for (int32_t s = 0; s < sprites->sprites->capacity; ++s) {
    if (!sprites->sprites->slots[s].used) continue;
    EXPECT_EQ(SprArchiveSprite(sprites, s)->bitsPerPixel, 8);
  }
  // A bar's fill spans its range exactly: the clip shows part of it.
  struct Bar {
    const char* group;
    const char* player;
  };
  for (const Bar& bar : {Bar{"Lifebar", "p1"}, Bar{"Simul Lifebar", "p3"}, Bar{"Powerbar", "p2"}}) {
    const DefLine* range = Find(bar.group, std::string(bar.player) + ".range.x");
    const DefLine* front = Find(bar.group, std::string(bar.player) + ".front.spr");
    ASSERT_TRUE(range && front) << bar.group;
    int from, to, group, image;
    ASSERT_EQ(TxtParseVScan(range->value.c_str(), "%i,%i", &from, &to), 2);
    ASSERT_EQ(TxtParseVScan(front->value.c_str(), "%i,%i", &group, &image), 2);
    const Sprite* fill = SprArchiveSpriteByKey(sprites, group, image);
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->width, std::abs(to - from)) << bar.group << " " << bar.player;
  }
  SprArchiveFree(sprites);
}

// The animation reader, on the fight definition itself.
TEST_F(FightContentTest, AnimationReaderReadsTheRoundAnnouncements) {
  AnimSet* anims = AnimLoad((kRun + kFight).c_str());
  ASSERT_NE(anims, nullptr) << UtilErrorText();
  SprArchive* sprites = SprReadFile((kRun + "data/fight.sff").c_str());
  ASSERT_NE(sprites, nullptr);
  for (int action : {1, 2, 3, 10, 20, 21, 22}) {
    AnimAction* a = ArrayOf<AnimAction>::Get(anims->actions, 0, action);
    ASSERT_NE(a, nullptr) << "action " << action;
    for (int32_t e = 0; e < a->elementCount; ++e) {
      const AnimElement* elem = ArrayOf<AnimElement>::Get(a->elements, 0, e);
      ASSERT_NE(elem, nullptr);
      EXPECT_GE(SprArchiveFind(sprites, elem->group, elem->image), 0) << "action " << action << " element " << e + 1;
    }
  }
  // Shown for the action's length, "fight" and the round-end texts must end.
  for (int action : {10, 20, 21, 22}) EXPECT_GT(ArrayOf<AnimAction>::Get(anims->actions, 0, action)->totalTime, 0);
  // The K.O. is gone before the win text appears at win.time of the win
  // poses, which follow at least over.waittime ticks after it.
  const int koStart = std::atoi(Find("Round", "KO.time")->value.c_str()) + 10 + 1;
  const int winAt = std::atoi(Find("Round", "over.waittime")->value.c_str()) +
                    std::atoi(Find("Round", "win.time")->value.c_str()) + 1;
  for (int action : {20, 21, 22}) {
    EXPECT_LE(koStart + ArrayOf<AnimAction>::Get(anims->actions, 0, action)->totalTime, winAt) << "action " << action;
  }
  SprArchiveFree(sprites);
  AnimFree(anims);
}

// The font reader: each font reads, with the glyphs its texts need.
TEST_F(FightContentTest, FontReaderReadsTheFontsWithTheirGlyphs) {
  ContentRefs refs(kRun);
  struct Need {
    const char* key;
    std::string text;
  };
  std::string names = "0123456789";
  for (const std::string& n : DisplayNames()) names += n;
  const std::vector<Need> needs = {
      {"font0", names + "Hits"},                          // names, the combo text, the win counter
      {"font1", "0123456789o"},                           // timer, combo and power counters
      {"font2", names + "Round Wins and Win Draw Game"},  // the round texts
  };
  for (const Need& need : needs) {
    const std::string file = FileOf(refs, need.key);
    ASSERT_FALSE(file.empty()) << "[Files] " << need.key;
    Font* font = refs.FontFile(file);
    ASSERT_NE(font, nullptr) << file;
    for (char c : need.text) {
      if (c == ' ') continue;
      EXPECT_GT(font->glyphWidth[static_cast<unsigned char>(c)], 0) << file << " has no '" << c << "'";
    }
    EXPECT_EQ(FntBanksGiven(font), 3) << file;
  }
  EXPECT_TRUE(refs.Problems().empty()) << refs.Report();
}

// The fight definition reader: the definition loads whole, and everything
// its elements and sounds name is in what it loaded: a sprite of the fight
// archive (the faces show the characters' own portraits, 9000), an action
// of the definition's own, a font of a file in a bank it has, a sound of
// the fight sounds.
TEST_F(FightContentTest, FightReaderLoadsTheDefinition) {
  MotifRun run;
  std::filesystem::current_path(kRun);
  run.DebugFontLoad("font/f-4x6.fnt");
  run.MotifDirSet("data/");
  ASSERT_EQ(FightScreenDefLoad(kFight.c_str()), 1) << ErrGameText();
  FightScreenDef& f = gGame->fight;
  ASSERT_NE(f.sprites, nullptr);
  ASSERT_NE(f.anims, nullptr);
  int shown = 0;
  FightElemsVisit(f, [&](const std::string& what, ScreenElemDef& e) {
    if (e.kind == 0) return;
    ++shown;
    if (e.kind == 2 && e.number != 9000) {
      EXPECT_GE(SprArchiveFind(f.sprites, e.number, e.number2), 0) << what;
    }
    if (e.kind == 1) {
      EXPECT_NE(ArrayFind(f.anims->actions, 0, e.number), -1) << what;
    }
    if (e.kind == 3) {
      ASSERT_TRUE(e.number >= 0 && e.number < kFightFontCount) << what;
      EXPECT_NE(f.fonts[e.number], gGame->debugFont[0]) << what << ": no font file";
      EXPECT_LT(e.number2, FontBankCount(f.fonts[e.number])) << what;
    }
  });
  EXPECT_GT(shown, 100);
  for (int font : {f.comboCounterFont, f.comboTextFont}) {
    ASSERT_TRUE(font >= 0 && font < kFightFontCount);
    EXPECT_NE(f.fonts[font], gGame->debugFont[0]);
  }
  std::vector<SndRef> sounds = {f.fightSnd, f.koSnd, f.dkoSnd, f.toSnd, f.winSnd, f.loseSnd, f.drawSnd};
  for (const SndRef& r : f.roundSnd) sounds.push_back(r);
  for (int level = 0; level < 10; ++level) sounds.push_back({f.levelSndGroup[level], f.levelSndNumber[level]});
  int named = 0;
  for (const SndRef& r : sounds) {
    if (r.group < 0) continue;
    ++named;
    EXPECT_NE(SndArchiveGet(f.sounds, r.group, r.number), nullptr) << r.group << "," << r.number;
  }
  EXPECT_EQ(named, 13);
}

// The sound reader.
TEST_F(FightContentTest, SoundReaderReadsTheFightSounds) {
  SndArchive* sounds = SndArchiveLoad((kRun + "data/fight.snd").c_str());
  ASSERT_NE(sounds, nullptr);
  for (auto [group, number] : {std::pair{1, 0},
                               {1, 1},
                               {1, 2},
                               {2, 0},
                               {3, 0},
                               {3, 1},
                               {3, 2},
                               {4, 0},
                               {4, 1},
                               {4, 2},
                               {5, 0},
                               {5, 1},
                               {5, 2}}) {
    EXPECT_NE(SndArchiveGet(sounds, group, number), nullptr) << group << "," << number;
  }
  SndArchiveFree(sounds);
}

// Every key of every layout group, for every player of its row.
TEST_F(FightContentTest, EveryKeyOfTheLayoutGroupsIsPresent) {
  std::vector<std::string> missing;
  auto key = [&](const std::string& group, const std::string& k) {
    if (!Find(group, k)) missing.push_back("[" + group + "] " + k);
  };
  auto element = [&](const std::string& group, const std::string& prefix) {
    if (!HasElement(group, prefix)) missing.push_back("[" + group + "] " + prefix + " (.spr, .anim or .font)");
  };
  for (const char* k : {"sff", "snd", "fightfx.sff", "fightfx.air", "common.snd", "font0", "font1", "font2"}) {
    key("Files", k);
  }
  const std::vector<std::pair<std::string, int>> bars = {
      {"Lifebar", 2}, {"Turns Lifebar", 2}, {"Simul Lifebar", 4}, {"Powerbar", 2}};
  for (const auto& [group, count] : bars) {
    for (const std::string& p : Players(count)) {
      key(group, p + ".pos");
      key(group, p + ".range.x");
      for (const char* e : {".bg0", ".bg1", ".bg2", ".mid", ".front"}) element(group, p + e);
    }
  }
  for (const std::string& p : Players(2)) element("Powerbar", p + ".counter");
  for (const char* k : {"level1.snd", "level2.snd", "level3.snd"}) key("Powerbar", k);
  for (const auto& [group, count] :
       std::vector<std::pair<std::string, int>>{{"Face", 2}, {"Simul Face", 4}, {"Turns Face", 2}}) {
    for (const std::string& p : Players(count)) {
      key(group, p + ".pos");
      key(group, p + ".facing");
      element(group, p + ".bg");
      element(group, p + ".face");
    }
  }
  for (const std::string& p : Players(2)) {
    key("Turns Face", p + ".teammate.pos");
    key("Turns Face", p + ".teammate.spacing");
    key("Turns Face", p + ".teammate.facing");
    for (const char* e : {".teammate.bg", ".teammate.face", ".teammate.ko"}) element("Turns Face", p + e);
  }
  for (const auto& [group, count] :
       std::vector<std::pair<std::string, int>>{{"Name", 2}, {"Simul Name", 4}, {"Turns Name", 4}}) {
    for (const std::string& p : Players(count)) {
      key(group, p + ".pos");
      element(group, p + ".bg");
      element(group, p + ".name");
    }
  }
  key("Time", "pos");
  key("Time", "framespercount");
  element("Time", "bg");
  element("Time", "counter");
  for (const char* k :
       {"pos", "start.x", "counter.font", "counter.shake", "text.font", "text.offset", "text.text", "displaytime"}) {
    key("Combo", k);
  }
  for (const char* k :
       {"match.wins",    "match.maxdrawgames", "start.waittime", "intro.time", "pos",        "round.time",
        "round.sndtime", "round1.snd",         "round2.snd",     "round3.snd", "fight.time", "fight.sndtime",
        "fight.snd",     "ctrl.time",          "KO.time",        "KO.sndtime", "KO.snd",     "DKO.snd",
        "TO.snd",        "win.time",           "win.snd",        "lose.snd",   "draw.snd",   "slow.time",
        "over.waittime", "over.hittime",       "over.wintime",   "over.time"}) {
    key("Round", k);
  }
  for (const char* e :
       {"round.default", "round1", "round2", "round3", "fight", "KO", "DKO", "TO", "win", "win2", "draw"}) {
    element("Round", e);
  }
  for (const std::string& p : Players(2)) {
    key("WinIcon", p + ".pos");
    key("WinIcon", p + ".iconoffset");
    for (const char* e : {".counter", ".n", ".s", ".h", ".c", ".t", ".throw", ".suicide", ".teammate", ".perfect"}) {
      element("WinIcon", p + e);
    }
  }
  key("WinIcon", "useiconupto");
  std::string report;
  for (const std::string& m : missing) report += kFight + ": " + m + " is missing\n";
  EXPECT_TRUE(missing.empty()) << report;
}

TEST_F(FightContentTest, ValuesAreTheOnesTheScreenAsksFor) {
  EXPECT_EQ(Find("Time", "framespercount")->value, "60");
  EXPECT_EQ(Find("Combo", "text.text")->value, "%i Hits");
  EXPECT_EQ(Find("Round", "round.default.text")->value, "Round %i");
  EXPECT_EQ(Find("Round", "win.text")->value, "%s Wins");
  EXPECT_EQ(Find("Round", "win2.text")->value, "%s and %s Win");
  EXPECT_NE(Find("Combo", "counter.shake")->value, "0");
  // Player 2's bars are reversed: they empty toward their right end.
  for (const char* group : {"Lifebar", "Turns Lifebar", "Simul Lifebar", "Powerbar"}) {
    for (const char* p : {"p2", "p4"}) {
      const DefLine* range = Find(group, std::string(p) + ".range.x");
      if (!range) continue;
      int from = 0, to = 0;
      ASSERT_EQ(TxtParseVScan(range->value.c_str(), "%i,%i", &from, &to), 2);
      EXPECT_GT(from, to) << kFight << ":" << range->line << ": [" << group << "] " << p << " is not reversed";
    }
  }
  // The faces are the characters' own small portraits.
  for (const char* group : {"Face", "Simul Face", "Turns Face"}) {
    EXPECT_EQ(Find(group, "p1.face.spr")->value, "9000,0") << group;
  }
  EXPECT_EQ(Find("Turns Face", "p1.teammate.face.spr")->value, "9000,0");
}

// Everything the fight definition names exists: the files of [Files] (found
// as the fight reader finds them), every sprite, action, sound, font and
// bank of its elements, the characters' portraits; texts keep within their
// length and hold only the conversions the screen fills.
TEST_F(FightContentTest, EverythingTheFightDefinitionNamesExists) {
  ContentRefs refs(kRun);
  refs.CheckFight(kFight, {std::begin(kChars), std::end(kChars)});
  EXPECT_TRUE(refs.Problems().empty()) << refs.Report();
}

}  // namespace
