// The cross-reference checker of built content (tests/support/motif-refs):
// on a small run folder each kind of broken name is reported with its file,
// line and key, and a folder where everything resolves gives no problem.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fnt-write.h"
#include "snd-write.h"
#include "spr-write.h"
#include "support/motif-refs.h"
#include "support/temp-dir.h"
#include "support/zip-fixture.h"
#include "wav-write.h"

namespace {

// Copies the full byte range, so zero bytes inside a built binary reach the written file; going
// through a C string would cut it at the first one.
std::string Text(const ToolBytes& b) { return std::string(b.begin(), b.end()); }

// A run folder with one sprite (1,0), one sound (100,0), a font of two
// banks as font1, a storyboard and a character.
class RefsFolder {
 public:
  // The numbers written here are what the tests below count on: sprite 1,0 in system.sff, 5,0 in
  // story.sff and sound 100,0. The font steps use EXPECT, so a failure marks the test failed but
  // the remaining files are still written.
  RefsFolder() {
    const uint8_t pixels[4] = {1, 1, 1, 1};
    ToolPalette pal{};
    dir_.Write("data/system.sff", Text(SprWrite({SprImageFromPixels(1, 0, 0, 0, 2, 2, pixels, pal)})));
    dir_.Write("data/story.sff", Text(SprWrite({SprImageFromPixels(5, 0, 0, 0, 2, 2, pixels, pal)})));
    WavData wav;
    wav.samples.assign(200, 0);
    dir_.Write("data/system.snd", Text(SndEncode({{100, 0, WavEncode(wav)}})));
    FntSpec spec;
    std::string error;
    // Two bank lines make banks 0 and 1. Bank 1 of font 1 must therefore resolve and bank 2 is the
    // first that does not, which the case "font 1 has no bank 2 (it has 2)" relies on.
    EXPECT_TRUE(FntSpecParse("size = 2,2\ncolors = 2\nbank = 255,0,0 0,255,0\nbank = 0,0,255 255,255,0\n"
                             "glyph = A\n##\n##\n",
                             &spec, &error))
        << error;
    ToolBytes font;
    EXPECT_TRUE(FntBuild(spec, &font, &error)) << error;
    dir_.Write("font/menu.fnt", Text(font));
    dir_.Write("data/shown.def", "[SceneDef]\nspr = story.sff\n[Scene 0]\nend.time = 1\n");
    dir_.Write("chars/kai/kai.def", "[Info]\nname = \"Kai\"\npal.defaults = 1,1,2,2\n[Files]\npal1 = kai1.act\n"
                                    "pal2 = kai2.act\n[Arcade]\nintro.storyboard = kai-intro.def\n"
                                    "ending.storyboard = kai-intro.def\n");
    dir_.Write("chars/kai/kai1.act", std::string(768, '\0'));
    dir_.Write("chars/kai/kai2.act", std::string(768, '\0'));
    // kai.sff is not written to this folder, yet the character test expects CheckCharacter to
    // report nothing about it. Only the storyboard file itself has to exist there.
    dir_.Write("chars/kai/kai-intro.def", "[SceneDef]\nspr = kai.sff\n");
  }
  const TempDir& dir() const { return dir_; }

  // A system definition: the files above, then the given groups.
  void System(const std::string& rest) const {
    dir_.Write("data/system.def", "[Files]\nspr = system.sff\nsnd = system.snd\nfont1 = font/menu.fnt\n" + rest +
                                      "\n[Begin Action 3]\n1,0, 0,0, -1\n");
  }

 private:
  TempDir dir_;
};

// One string holds the number, order and wording of the problems, so a single comparison checks
// all three. An empty list gives an empty string.
std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  return out;
}

TEST(MotifRefs, SystemNamesThatResolveGiveNoProblem) {
  RefsFolder f;
  // Besides plain matches this covers names that resolve without an entry: sound -1,0 has no
  // counterpart in system.snd, and font 0 has no file in [Files] but its bank 0 is accepted.
  // ctrlid = 4 resolves through the layer that sets id = 4.
  f.System(
      "[Title Info]\ncursor.move.snd = 100,0\ncancel.snd = -1,0\nmenu.item.font = 1,1,0\n"
      "[Select Info]\ncell.bg.spr = 1,0\ncell.random.anim = 3\ntitle.font = 0,0,0\n"
      "[Game Over Screen]\nstoryboard = shown.def\n"
      "[TitleBGdef]\n[TitleBG Sky]\ntype = normal\nspriteno = 1,0\nid = 4\n[TitleBGCtrlDef]\nctrlid = 4\n"
      "[SelectBGdef]\n[SelectBG A]\ntype = anim\nactionno = 3\n"
      "[VersusBGdef]\n[VersusBG A]\nspriteno = 1,0\n[OptionBGdef]\n[OptionBG A]\nspriteno = 1,0\n");
  MotifRefs refs(f.dir().path());
  refs.CheckSystem("data/system.def");
  EXPECT_EQ(Joined(refs.Problems()), "");
}

// Each broken name in a system definition, with the problem it must give.
TEST(MotifRefs, SystemProblemsNameFileLineAndKey) {
  // All four background groups are present here because a missing one is a problem of its own and
  // would add lines to every case.
  const std::string backgrounds =
      "[TitleBGdef]\n[TitleBG A]\nspriteno = 1,0\n[SelectBGdef]\n[SelectBG A]\nspriteno = 1,0\n"
      "[VersusBGdef]\n[VersusBG A]\nspriteno = 1,0\n[OptionBGdef]\n[OptionBG A]\nspriteno = 1,0\n";
  struct Case {
    const char* groups;
    const char* problem;
  };
  // Each case misses by a single name. For 100,1 the sound group exists and only the index does
  // not; for font 4 bank 1, bank 0 would be accepted.
  const Case cases[] = {
      {"[Title Info]\ncursor.move.snd = 100,1\n", "data/system.def:6: cursor.move.snd: no sound 100,1"},
      {"[Select Info]\ncell.bg.spr = 2,0\n", "data/system.def:6: cell.bg.spr: no sprite 2,0"},
      {"[Select Info]\np1.cursor.active.anim = 7\n", "data/system.def:6: p1.cursor.active.anim: no action 7"},
      {"[Select Info]\np1.name.font = 1,2,0\n", "data/system.def:6: p1.name.font: font 1 has no bank 2 (it has 2)"},
      // A font number without a file is debug font 0, which has one bank.
      {"[VS Screen]\np1.name.font = 4,1,0\n", "data/system.def:6: p1.name.font: font 4 has no bank 1 (it has 1)"},
      {"[Win Screen]\nwintext.font = 10,0,0\n", "data/system.def:6: wintext.font: font 10 is not 0 to 9"},
      {"[End Credits]\nstoryboard = credits.def\n", "data/system.def:6: storyboard: no file credits.def"},
      {"[Music]\ntitle.bgm = sound/none.mid\n", "data/system.def:6: title.bgm: no file sound/none.mid"},
      {"[TitleBG B]\nspriteno = 9,9\n", "data/system.def:6: spriteno: no sprite 9,9"},
      {"[TitleBGCtrl A]\nctrlid = 5\n", "data/system.def:6: ctrlid: no layer with id 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.groups);
    // A new folder and checker for each case keep the problems of one out of the list of the next.
    RefsFolder f;
    f.System(c.groups + backgrounds);
    MotifRefs refs(f.dir().path());
    refs.CheckSystem("data/system.def");
    // The whole list is compared, so a second, unexpected problem fails the case as well.
    EXPECT_EQ(Joined(refs.Problems()), std::string(c.problem) + "\n");
  }
}

TEST(MotifRefs, MissingBackgroundsAndBadActionsAreProblems) {
  RefsFolder f;
  f.dir().Write("data/system.def", "[Files]\nspr = system.sff\n[Begin Action 3]\n1,0, 0,0, 5\n8,1, 0,0, 5\n");
  MotifRefs refs(f.dir().path());
  refs.CheckSystem("data/system.def");
  const std::string problems = Joined(refs.Problems());
  // Searched for rather than compared whole, because the list also holds the background problems
  // and their order is not part of this test.
  EXPECT_NE(problems.find("data/system.def:5: [Begin Action 3] 8,1, 0,0, 5: no sprite 8,1"), std::string::npos)
      << problems;
  for (const char* bg : {"TitleBG", "SelectBG", "VersusBG", "OptionBG"}) {
    EXPECT_NE(problems.find(std::string(bg) + ": no [" + bg + "def] group"), std::string::npos) << bg;
  }
}

// A file another part of the content builds is noted while it is absent.
TEST(MotifRefs, FilesAllowedLaterArePendingNotProblems) {
  RefsFolder f;
  f.dir().Write("data/select.def", "[Options]\n[Characters]\nkai, stages/far.def, order=1, music=sound/far.xm\n");
  MotifRefs refs(f.dir().path());
  refs.AllowLater("stages/far.def");
  refs.CheckSelect("data/select.def");
  EXPECT_EQ(Joined(refs.Pending()), "data/select.def:3: kai stage: stages/far.def\n");
  EXPECT_EQ(Joined(refs.Problems()), "data/select.def:3: kai music: no file sound/far.xm\n");
}

TEST(MotifRefs, SelectLinesNameCharactersAndZips) {
  RefsFolder f;
  // The archive exists but holds no zed.def, which must give a different message from an absent
  // file. Without the archive the expected text could not come out, hence the ASSERT.
  ASSERT_TRUE(ZipFixtureWrite(f.dir().File("chars/zed.zip"), {{"other.def", "[Info]\n"}}));
  f.dir().Write("data/select.def",
                "[Options]\n[Characters]\nkai\nrandomselect\nnobody, random\nzed.zip\nkai, , size=2\n"
                "[ExtraStages]\nstages/none.def\n");
  MotifRefs refs(f.dir().path());
  refs.CheckSelect("data/select.def");
  EXPECT_EQ(Joined(refs.Problems()),
            "data/select.def:5: nobody: no file chars/nobody/nobody.def\n"
            "data/select.def:6: zed.zip: no zed.def in chars/zed.zip\n"
            "data/select.def:7: kai size: unknown flag\n"
            "data/select.def:9: stages/none.def: no file stages/none.def\n");
}

// A storyboard's sprites and music are found in its own folder, not along
// the look-up.
TEST(MotifRefs, StoryboardNamesAreRelativeToItsFolder) {
  RefsFolder f;
  // This file lies at the top of the run folder, where a wider search could find it. The scene
  // must still report data/intro.mid as missing.
  f.dir().Write("intro.mid", "MThd");
  // Sprite 5,1 is near 5,0, the one sprite in story.sff, and action 2 is near action 1, the one
  // defined here. Both must be matched exactly.
  f.dir().Write("data/s.def",
                "[SceneDef]\nspr = story.sff\n[Scene 0]\nbgm = intro.mid\nlayer0.anim = 2\nbg.name = Back\n"
                "end.time = 5\n[BackDef]\n[Back A]\nspriteno = 5,1\n[Begin Action 1]\n5,0, 0,0, 1\n");
  MotifRefs refs(f.dir().path());
  refs.CheckStoryboard("data/s.def");
  EXPECT_EQ(Joined(refs.Problems()),
            "data/s.def:4: bgm: no file data/intro.mid\n"
            "data/s.def:5: layer0.anim: no action 2\n"
            "data/s.def:10: spriteno: no sprite 5,1\n");
}

TEST(MotifRefs, CharacterStoryboardsAndDefaultPalettes) {
  RefsFolder f;
  // This check has to run before the writes below, which replace the character definition it
  // reads.
  MotifRefs clean(f.dir().path());
  clean.CheckCharacter("chars/kai/kai.def");
  EXPECT_EQ(Joined(clean.Problems()), "");
  // A name that a zip twin would find among the motif's files, a missing
  // storyboard and a palette the character does not define.
  f.dir().Write("data/kai-intro.def", "[SceneDef]\n");
  f.dir().Write("chars/kai/kai.def", "[Info]\npal.defaults = 1,2,3\n[Files]\npal1 = kai1.act\npal2 = kai2.act\n"
                                     "[Arcade]\nintro.storyboard = kai-intro.def\nending.storyboard = kai-end.def\n");
  MotifRefs refs(f.dir().path());
  refs.CheckCharacter("chars/kai/kai.def");
  EXPECT_EQ(Joined(refs.Problems()),
            "chars/kai/kai.def:7: intro.storyboard: the name also finds data/kai-intro.def\n"
            "chars/kai/kai.def:8: ending.storyboard: no file chars/kai//kai-end.def\n"
            "chars/kai/kai.def:2: pal.defaults: expected four palettes\n"
            "chars/kai/kai.def:2: pal.defaults: palette 3 is not defined\n");
}

}  // namespace
