// The cross-reference checker of built content (tests/support/content-refs):
// on a small run folder each kind of broken name is reported with its file,
// line, group and key, and a folder where everything resolves gives no
// problem.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fnt-write.h"
#include "snd-write.h"
#include "spr-write.h"
#include "support/content-refs.h"
#include "support/temp-dir.h"
#include "support/zip-fixture.h"
#include "wav-write.h"

namespace {

std::string Text(const ToolBytes& b) { return std::string(b.begin(), b.end()); }

// A bad spec fails the test with the parser's message but does not stop it: the fatal ASSERT form
// cannot be used in a function that returns a value.
std::string FontFileText(const std::string& spec) {
  FntSpec parsed;
  std::string error;
  EXPECT_TRUE(FntSpecParse(spec, &parsed, &error)) << error;
  ToolBytes font;
  EXPECT_TRUE(FntBuild(parsed, &font, &error)) << error;
  return Text(font);
}

// A run folder with one sprite (1,0), one sound (100,0), a font of two
// banks (font/menu.fnt), one whose middle bank is black (font/gap.fnt), a
// storyboard and a character.
class RefsFolder {
 public:
  // Writes no data/system.def: a test adds it through System or writes its own before a check that
  // needs one. The tests count on what is absent here as well, so adding a sprite, sound or bank
  // can make an expected finding vanish.
  RefsFolder() {
    const uint8_t pixels[4] = {1, 1, 1, 1};
    ToolPalette pal{};
    dir_.Write("data/system.sff", Text(SprWrite({SprImageFromPixels(1, 0, 0, 0, 2, 2, pixels, pal)})));
    dir_.Write("data/story.sff", Text(SprWrite({SprImageFromPixels(5, 0, 0, 0, 2, 2, pixels, pal)})));
    WavData wav;
    wav.samples.assign(200, 0);
    dir_.Write("data/system.snd", Text(SndEncode({{100, 0, WavEncode(wav)}})));
    // Each bank line adds one palette bank, numbered from 0: this font has banks 0 and 1, so bank
    // 2 is the first that fails.
    dir_.Write("font/menu.fnt", FontFileText("size = 2,2\ncolors = 2\nbank = 255,0,0 0,255,0\n"
                                             "bank = 0,0,255 255,255,0\nglyph = A\n##\n##\n"));
    // Bank 1 is a lone black colour between two coloured banks. The element test loads this file
    // as font 2, and 2,1 must be reported although the bank exists.
    dir_.Write("font/gap.fnt", FontFileText("size = 2,2\ncolors = 2\nbank = 255,0,0\nbank = 0,0,0\n"
                                            "bank = 0,0,255\nglyph = A\n##\n##\n"));
    dir_.Write("data/shown.def", "[SceneDef]\nspr = story.sff\n[Scene 0]\nend.time = 1\n");
    dir_.Write("chars/kai/kai.def",
               "[Info]\nname = \"Kai\"\npal.defaults = 1,1,2,2\n[Files]\npal1 = kai1.act\n"
               "pal2 = kai2.act\n[Arcade]\nintro.storyboard = kai-intro.def\n"
               "ending.storyboard = kai-intro.def\n");
    dir_.Write("chars/kai/kai1.act", std::string(768, '\0'));
    dir_.Write("chars/kai/kai2.act", std::string(768, '\0'));
    // kai.sff is not in the folder, yet the character check is expected to give no finding for it:
    // that check does not report the storyboard's own sprite file.
    dir_.Write("chars/kai/kai-intro.def", "[SceneDef]\nspr = kai.sff\n");
  }
  const TempDir& dir() const { return dir_; }
  std::string Run() const { return dir_.path() + "/"; }
  // The findings of one whole-definition check of a file.
  std::string Check(void (ContentRefs::*check)(const std::string&), const std::string& file) const {
    // A new checker for each call keeps findings from one check out of the next report, which
    // tests that check twice rely on.
    ContentRefs refs(Run());
    (refs.*check)(file);
    return refs.Report();
  }

  // A system definition: the files above, then the given groups.
  void System(const std::string& rest) const {
    dir_.Write("data/system.def", "[Files]\nspr = system.sff\nsnd = system.snd\nfont1 = font/menu.fnt\n" + rest +
                                      "\n[Begin Action 3]\n1,0, 0,0, -1\n");
  }

 private:
  TempDir dir_;
};

TEST(ContentRefs, FormatConversionsAreOneLetterEach) {
  EXPECT_EQ(FormatConversions("%i Hits"), "i");
  EXPECT_EQ(FormatConversions("%s and %s Win"), "ss");
  // %% must be consumed as a pair: starting over at its second sign could read "% s" as a
  // conversion and give sd. The width 3 is dropped.
  EXPECT_EQ(FormatConversions("100%% sure %3d"), "d");
  EXPECT_EQ(FormatConversions("Draw Game"), "");
}

// Each kind of broken element, with the finding it must give.
TEST(ContentRefs, ElementFindingsNameTheFileLineGroupAndKey) {
  RefsFolder f;
  f.System("");
  ContentRefs refs(f.Run());
  ElementSources sources;
  sources.sprites = {refs.Sprites("data/system.sff")};
  sources.anims = refs.Anims("data/system.def");
  sources.sounds = refs.Sounds("data/system.snd");
  sources.fonts[0] = refs.FontFile("font/menu.fnt");
  sources.fonts[2] = refs.FontFile("font/gap.fnt");
  // Every line gets the same file, group and line number, so the findings differ just in key,
  // value and problem.
  const auto at = [](const std::string& key, const std::string& value) {
    return DefLine{"data/x.def", "Round", key, value, 7};
  };
  // Keys with a common prefix belong together: f.font is there so that f.text is faulted for its
  // conversion alone, while round.default.text has no font and gives two findings. The k entries
  // resolve or hold -1 for none, and must stay silent. The last argument allows one i in
  // round.default.text; f.text is not listed there and may hold no conversion.
  refs.Elements({at("a.spr", "999,9"), at("b.anim", "4242"), at("c.snd", "77,1"), at("d.font", "3,1"),
                 at("e.font", "0,40"), at("f.font", "0,0"), at("f.text", "Round %i"), at("round.default.text", "%s"),
                 at("g.font", "12,0"), at("h.font", "2,1"), at("h.text", ""), at("i.font", "0,1,2"),
                 at("i.text", std::string(48, 'x')), at("j.font", "0,0"), at("j.text", "\"quoted\""),
                 at("k.spr", "1,0"), at("k.anim", "-1"), at("k.snd", "-1,0"), at("k.font", "-1,0")},
                sources, {{"round.default.text", "i"}});
  // The whole report is compared, so an extra finding fails too, and findings must follow the
  // order of the elements.
  EXPECT_EQ(refs.Report(),
            "data/x.def:7: [Round] a.spr = 999,9: no sprite 999,9\n"
            "data/x.def:7: [Round] b.anim = 4242: no action 4242\n"
            "data/x.def:7: [Round] c.snd = 77,1: no sound 77,1\n"
            "data/x.def:7: [Round] d.font = 3,1: font 3 has no bank 1 (it has 1)\n"
            "data/x.def:7: [Round] e.font = 0,40: font 0 has no bank 40 (it has 2)\n"
            "data/x.def:7: [Round] f.text = Round %i: holds the conversions \"i\" where \"\" are filled\n"
            "data/x.def:7: [Round] round.default.text = %s: holds the conversions \"s\" where \"i\" are filled\n"
            "data/x.def:7: [Round] round.default.text = %s: a text without its round.default.font\n"
            "data/x.def:7: [Round] g.font = 12,0: font 12 is not 0 to 9\n"
            "data/x.def:7: [Round] h.font = 2,1: bank 1 of font 2 is black\n"
            "data/x.def:7: [Round] h.text = : an empty text\n"
            "data/x.def:7: [Round] i.font = 0,1,2: alignment must be -1, 0 or 1\n"
            "data/x.def:7: [Round] i.text = " +
                std::string(48, 'x') +
                ": longer than 47 characters\n"
                "data/x.def:7: [Round] j.text = \"quoted\": a screen text is shown as written: no quotes\n");
}

TEST(ContentRefs, SystemNamesThatResolveGiveNoProblem) {
  RefsFolder f;
  // [TitleBGCtrlDef] refers to id 4 of the layer above it, and -1,0 stands for no sound. All four
  // background groups have to be present, because a missing one is itself a finding.
  f.System(
      "[Title Info]\ncursor.move.snd = 100,0\ncancel.snd = -1,0\nmenu.item.font = 1,1,0\n"
      "[Select Info]\ncell.bg.spr = 1,0\ncell.random.anim = 3\ntitle.font = 0,0,0\n"
      "[Survival Results Screen]\nwinstext.text = %i Wins\nwinstext.font = 1,0,0\n"
      "[Game Over Screen]\nstoryboard = shown.def\n"
      "[TitleBGdef]\n[TitleBG Sky]\ntype = normal\nspriteno = 1,0\nid = 4\n[TitleBGCtrlDef]\nctrlid = 4\n"
      "[SelectBGdef]\n[SelectBG A]\ntype = anim\nactionno = 3\n"
      "[VersusBGdef]\n[VersusBG A]\nspriteno = 1,0\n[OptionBGdef]\n[OptionBG A]\nspriteno = 1,0\n");
  EXPECT_EQ(f.Check(&ContentRefs::CheckSystem, "data/system.def"), "");
}

// Each broken name in a system definition, with the finding it must give.
TEST(ContentRefs, SystemFindingsNameFileLineGroupAndKey) {
  // Without these valid backgrounds each case would also report the missing groups, and the
  // comparison with a single finding would fail.
  const std::string backgrounds =
      "[TitleBGdef]\n[TitleBG A]\nspriteno = 1,0\n[SelectBGdef]\n[SelectBG A]\nspriteno = 1,0\n"
      "[VersusBGdef]\n[VersusBG A]\nspriteno = 1,0\n[OptionBGdef]\n[OptionBG A]\nspriteno = 1,0\n";
  const std::string longName(32, 'x');
  struct Case {
    std::string groups;
    std::string problem;
  };
  const Case cases[] = {
      {"[Title Info]\ncursor.move.snd = 100,1\n", "[Title Info] cursor.move.snd = 100,1: no sound 100,1"},
      {"[Select Info]\ncell.bg.spr = 2,0\n", "[Select Info] cell.bg.spr = 2,0: no sprite 2,0"},
      {"[Select Info]\np1.cursor.active.anim = 7\n", "[Select Info] p1.cursor.active.anim = 7: no action 7"},
      {"[Select Info]\np1.name.font = 1,2,0\n", "[Select Info] p1.name.font = 1,2,0: font 1 has no bank 2 (it has 2)"},
      // A font number without a file is debug font 0, which has one bank.
      {"[VS Screen]\np1.name.font = 4,1,0\n", "[VS Screen] p1.name.font = 4,1,0: font 4 has no bank 1 (it has 1)"},
      {"[Win Screen]\nwintext.font = 10,0,0\n", "[Win Screen] wintext.font = 10,0,0: font 10 is not 0 to 9"},
      {"[Survival Results Screen]\nwinstext.text = %s Wins\nwinstext.font = 1,0,0\n",
       "[Survival Results Screen] winstext.text = %s Wins: holds the conversions \"s\" where \"i\" are filled"},
      {"[Title Info]\nmenu.itemname.arcade = \"" + longName + "\"\n",
       "[Title Info] menu.itemname.arcade = \"" + longName + "\": longer than 31 characters"},
      {"[End Credits]\nstoryboard = credits.def\n", "[End Credits] storyboard = credits.def: no such file from data/"},
      // The motif's music is named from the start folder.
      {"[Music]\ntitle.bgm = sound/none.mid\n", "[Music] title.bgm = sound/none.mid: no file sound/none.mid"},
      {"[TitleBG B]\nspriteno = 9,9\n", "[TitleBG B] spriteno = 9,9: no sprite 9,9"},
      {"[TitleBGCtrl A]\nctrlid = 5\n", "[TitleBGCtrl A] ctrlid = 5: no layer with id 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groups);
    RefsFolder f;
    f.System(c.groups + backgrounds);
    EXPECT_EQ(f.Check(&ContentRefs::CheckSystem, "data/system.def"), "data/system.def:6: " + c.problem + "\n");
  }
}

TEST(ContentRefs, MissingBackgroundsAndBadAnimationSpritesAreFindings) {
  RefsFolder f;
  f.dir().Write("data/system.def", "[Files]\nspr = system.sff\n[Begin Action 3]\n1,0, 0,0, 5\n8,1, 0,0, 5\n");
  const std::string report = f.Check(&ContentRefs::CheckSystem, "data/system.def");
  // Searched for rather than compared whole, since the eight background findings share the report.
  EXPECT_NE(report.find("data/system.def:5: [Begin Action 3] 8,1, 0,0, 5: no sprite 8,1"), std::string::npos) << report;
  for (const char* bg : {"TitleBG", "SelectBG", "VersusBG", "OptionBG"}) {
    // A missing group has no place in the file to point at, so these findings carry no line
    // number.
    EXPECT_NE(report.find(std::string("data/system.def: no [") + bg + "def] group"), std::string::npos) << bg;
    EXPECT_NE(report.find(std::string("data/system.def: no [") + bg + " ...] layer"), std::string::npos) << bg;
  }
}

TEST(ContentRefs, SelectLinesNameCharactersZipsStagesAndMusic) {
  RefsFolder f;
  // The archive exists but holds no zed.def, which keeps this case apart from a missing character.
  // Without the archive the lines below would test something else, hence the fatal ASSERT.
  ASSERT_TRUE(ZipFixtureWrite(f.dir().File("chars/zed.zip"), {{"other.def", "[Info]\n"}}));
  f.dir().Write("data/select.def",
                "[Options]\n[Characters]\nkai\nrandomselect\nnobody, random\nzed.zip\nkai, , size=2\n"
                "kai, stages/far.def, order=1, music=sound/far.xm\n[ExtraStages]\nstages/none.def\n");
  EXPECT_EQ(f.Check(&ContentRefs::CheckSelect, "data/select.def"),
            "data/select.def:5: [Characters] nobody, random: no character chars/nobody/nobody.def\n"
            "data/select.def:6: [Characters] zed.zip: no zed.def in chars/zed.zip\n"
            "data/select.def:7: [Characters] kai, , size=2: an unknown flag size\n"
            "data/select.def:8: [Characters] kai, stages/far.def, order=1, music=sound/far.xm: no stage "
            "stages/far.def\n"
            "data/select.def:8: [Characters] kai, stages/far.def, order=1, music=sound/far.xm: no music "
            "sound/far.xm\n"
            "data/select.def:10: [ExtraStages] stages/none.def: no file stages/none.def\n");
}

// A storyboard's sprites and music are found in its own folder, not along
// the look-up.
TEST(ContentRefs, StoryboardNamesAreRelativeToItsFolder) {
  RefsFolder f;
  // A decoy in the start folder: a lookup that fell back to it would find the music and lose the
  // first finding.
  f.dir().Write("intro.mid", "MThd");
  // story.sff holds 5,0 alone, so the action passes and layer A with 5,1 fails; bg.name = Back
  // ties the scene to the [BackDef] groups.
  f.dir().Write("data/s.def",
                "[SceneDef]\nspr = story.sff\n[Scene 0]\nbgm = intro.mid\nlayer0.anim = 2\nbg.name = Back\n"
                "end.time = 5\n[BackDef]\n[Back A]\nspriteno = 5,1\n[Begin Action 1]\n5,0, 0,0, 1\n");
  EXPECT_EQ(f.Check(&ContentRefs::CheckStoryboard, "data/s.def"),
            "data/s.def:4: [Scene 0] bgm = intro.mid: no file data/intro.mid\n"
            "data/s.def:5: [Scene 0] layer0.anim = 2: no action 2\n"
            "data/s.def:10: [Back A] spriteno = 5,1: no sprite 5,1\n");
}

TEST(ContentRefs, CharacterStoryboardsAndDefaultPalettes) {
  RefsFolder f;
  EXPECT_EQ(f.Check(&ContentRefs::CheckCharacter, "chars/kai/kai.def"), "");
  // A name that a zip twin would find among the motif's files, a missing
  // storyboard and a palette the character does not define.
  f.dir().Write("data/kai-intro.def", "[SceneDef]\n");
  // pal.defaults breaks two rules at once: it lists three palettes instead of four, and its 3 has
  // no pal3 behind it.
  f.dir().Write("chars/kai/kai.def",
                "[Info]\npal.defaults = 1,2,3\n[Files]\npal1 = kai1.act\npal2 = kai2.act\n"
                "[Arcade]\nintro.storyboard = kai-intro.def\nending.storyboard = kai-end.def\n");
  EXPECT_EQ(f.Check(&ContentRefs::CheckCharacter, "chars/kai/kai.def"),
            "chars/kai/kai.def:7: [Arcade] intro.storyboard = kai-intro.def: the name also finds "
            "data/kai-intro.def\n"
            "chars/kai/kai.def:8: [Arcade] ending.storyboard = kai-end.def: no file chars/kai/kai-end.def\n"
            "chars/kai/kai.def:2: [Info] pal.defaults = 1,2,3: expected four palettes\n"
            "chars/kai/kai.def:2: [Info] pal.defaults = 1,2,3: palette 3 is not defined\n");
}

// A stage's layer links and its music, named from the start folder.
TEST(ContentRefs, StageLinksAndMusic) {
  RefsFolder f;
  f.dir().Write("sound/here.xm", "Extended Module");
  // LINK, CTRL and MUSIC are filled in by write. The search is case-sensitive, so zoffsetlink,
  // [BGCtrlDef c] and [Music] are left alone. A replacement must not add a line, or the expected
  // line numbers shift.
  const std::string stage =
      "[StageInfo]\nzoffsetlink = LINK\n[BGdef]\nspr = ../data/system.sff\n[BG a]\nspriteno = 1,0\nid = 1\n"
      "[BGCtrlDef c]\nctrlid = CTRL\n[Music]\nbgmusic = MUSIC\n";
  auto write = [&](const std::string& link, const std::string& ctrl, const std::string& music) {
    std::string text = stage;
    text.replace(text.find("LINK"), 4, link);
    text.replace(text.find("CTRL"), 4, ctrl);
    text.replace(text.find("MUSIC"), 5, music);
    f.dir().Write("stages/st.def", text);
  };
  write("1", "1", "sound/here.xm");
  EXPECT_EQ(f.Check(&ContentRefs::CheckStage, "stages/st.def"), "");
  // In the list 1, 4 only the 4 is faulted, so ctrlid entries are checked one by one. here.xm
  // exists in sound/ but not in the start folder, where the bare name is sought.
  write("3", "1, 4", "here.xm");
  EXPECT_EQ(f.Check(&ContentRefs::CheckStage, "stages/st.def"),
            "stages/st.def:9: [BGCtrlDef c] ctrlid = 1, 4: no layer with id 4\n"
            "stages/st.def:2: [StageInfo] zoffsetlink = 3: no layer with id 3\n"
            "stages/st.def:11: [Music] bgmusic = here.xm: no file here.xm\n");
}

TEST(ContentRefs, ConfigurationNamesTheMotifAndTheStartStage) {
  RefsFolder f;
  // Both names are given from the start folder, not from data/ where the configuration lies, and
  // neither file exists.
  f.dir().Write("data/tarox.cfg", "[Options]\nmotif = data/none.def\n[Debug]\nStartStage = stages/none.def\n");
  EXPECT_EQ(f.Check(&ContentRefs::CheckConfig, "data/tarox.cfg"),
            "data/tarox.cfg:2: [Options] motif = data/none.def: no file data/none.def\n"
            "data/tarox.cfg:4: [Debug] StartStage = stages/none.def: no such file from the start folder\n");
}

}  // namespace
