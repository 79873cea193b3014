// Storyboards: reading (every key, what a scene inherits, each error with
// the file's name), and playback frame by frame as the playback screen runs
// it (a tick, the fade, the drawing into a 320x240 buffer) over a small
// sprite archive, with the music through the main music's callbacks and the
// recording module player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/array.h"
#include "lib/bg.h"
#include "lib/bgm.h"
#include "lib/cutscene.h"
#include "lib/draw-queue.h"
#include "lib/gfx.h"
#include "lib/pal-lib.h"
#include "lib/snd-lib.h"
#include "lib/spr-lib.h"
#include "lib/txt-parse.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "support/bgm-fake.h"
#include "support/gfx-fixture.h"
#include "support/log-fixture.h"
#include "support/snd-fake.h"
#include "support/stage-fixture.h"
#include "support/txt-text.h"

namespace {

// Over the background tests' archive (support/stage-fixture.h): action 1
// shows image 0,0 (8x4, index 1), action 2 steps through the 1x1 images
// 2,0, 2,1, 2,2 three ticks each. A layer at 100,100 covers the probe pixel.
const char* const kActions =
    "[Begin Action 1]\n0,0, 0,0, -1\n\n"
    "[Begin Action 2]\n2,0, 0,0, 3\n2,1, 0,0, 3\n2,2, 0,0, 3\n\n";
// Column 100 is one past the right edge of the window 0 to 99 used below, so a clipped layer
// leaves this pixel alone.
constexpr int kProbeX = 100, kProbeY = 100;

// Recording music callbacks: "play <path> <loop>", "stop".
std::vector<std::string> gCalls;
// Returning 1 reports that the song started, which the storyboard records in musicOn.
int RecordPlay(const char* path, int32_t loop) {
  gCalls.push_back(std::string("play ") + path + " " + std::to_string(loop));
  return 1;
}
void RecordStop() { gCalls.push_back("stop"); }

// A test passes scene groups to Open, which writes them to a file and reads them back through
// SceneOpen, then calls Frame once for each tick. The result is read from the probe pixel, the
// storyboard's own fields and the music calls recorded on the way.
class CutsceneTest : public LogInTempDir {
 protected:
  void SetUp() override {
    LogInTempDir::SetUp();
    TestAllegroInit();
    ASSERT_EQ(GfxInit(), 1);
    DrawQueueSinkInstall();
    screen_ = VBufCreate(320, 240, 16);
    ASSERT_TRUE(VBufSelect(screen_, 0));
    BufferFill(screen_, 0);
    const ToolBytes archive = BgTestArchive();
    // The archive goes beside the storyboard, because "spr" names a file inside the storyboard's
    // own folder.
    dir.Write("pic.sff", std::string(archive.begin(), archive.end()));
    SndGameConfigSet(SndGameConfig{});
    BgmConfigSet(BgmConfig{});
    // BgmMainFilePlay and BgmMainStop take no music state, so the one they act on has to be set
    // here.
    BgmMainSet(&music_);
    gCalls.clear();
    UtilErrorTextSet("");
  }
  void TearDown() override {
    // The storyboard goes first: freeing it may call its stop callback, which needs the main music
    // still set. The main music is then cleared because music_ ends with the fixture.
    SceneFree(sb_);
    BgmStop(&music_);
    BgmMainSet(nullptr);
    BgmModShutdown();
    VBufDestroy(screen_);
    GfxShutdown();
    LogInTempDir::TearDown();
  }

  // A storyboard file in the test's folder: its SceneDef, the scene groups
  // given and the actions.
  std::string Write(const std::string& groups, const std::string& def = "spr = pic.sff\n",
                    const std::string& name = "story.def") {
    return dir.Write(name, "[SceneDef]\n" + def + "\n" + groups + "\n" + kActions);
  }

  // The fixture owns the result and frees the one before it, so the returned pointer is only
  // borrowed. A test that frees sb_ itself must also set it to null, or TearDown would free it
  // twice.
  Storyboard* Open(const std::string& groups, const std::string& def = "spr = pic.sff\n") {
    SceneFree(sb_);
    sb_ = SceneOpen(Write(groups, def).c_str(), "Scene");
    return sb_;
  }

  Scene* SceneNo(int32_t n) { return ArrayOf<Scene>::Get(sb_->scenes, 0, n); }

  // One frame as the playback screen makes it; SceneTick's result.
  int Frame() {
    // The tick comes first because the fade and the drawing show the scene it has moved to. Its
    // result is returned only after the drawing, so the frame that ends the storyboard is still
    // drawn.
    const int ended = SceneTick(sb_);
    PalGlobalReset();
    SceneFade(sb_);
    PalGlobalUpdate();
    SceneDraw(sb_);
    PalGlobalCommit();
    return ended;
  }

  uint16_t Probe() { return BufferAt(screen_, kProbeX, kProbeY); }

  // The module player's calls, without the handle numbers.
  std::vector<std::string> ModCalls() const {
    std::vector<std::string> out;
    for (const std::string& c : mod_.calls) {
      // A load keeps the file's base name, found after the five characters of "load ". Other calls
      // are cut at their first space, and a call without a space is kept whole, because find then
      // gives npos.
      if (c.rfind("load ", 0) == 0) {
        out.push_back("load " + std::string(PathBaseName(c.c_str() + 5)));
      } else {
        out.push_back(c.substr(0, c.find(' ')));
      }
    }
    return out;
  }

  SprArchive* screen_ = nullptr;
  Storyboard* sb_ = nullptr;
  SndFakeInstalled sound_;
  BgmModFake mod_;
  MusicState music_{};
};

// Red has five bits in this format, so 255 is stored as 31, which widens back to 248. The
// half-faded case starts from that value: 248 * 128 / 256 = 124.
uint16_t Red() { return PalPack565(255, 0, 0); }
uint16_t Blue() { return PalPack565(0, 0, 255); }

// ---- Reading ----

TEST_F(CutsceneTest, ScenesReadEveryKeyAndCarryTheLookOver) {
  // Scene 0 sets nearly all its keys, so a swapped field shows. Scene 1 sets almost none, which
  // separates what is carried over from what starts afresh. Scenes 2 to 4 each try one way of
  // giving the window.
  ASSERT_NE(Open("[Scene 0]\n"
                 "bgm = song.xm\nbgm.loop = 0\n"
                 "fadein.time = 30\nfadein.col = 255\nfadeout.time = 20\nfadeout.col = 7\n"
                 "clearcolor = 10,20,30\nwindow = 1,2,300,200\nlayerall.pos = 5,6\n"
                 "layer0.anim = 1\nlayer0.offset = 7,8\nlayer0.starttime = 9\n"
                 "layer9.anim = 2\nlayer9.offset = -1,-2\nlayer9.starttime = 3\n"
                 "end.time = 100\n\n"
                 "[Scene 1]\nbgm =\nend.time = -1\n\n"
                 "[Scene 2]\nwindow = -1,0,0,0\nend.time = 1\n\n"
                 "[Scene 3]\nwindow = 10,0,5,0\nclearcolor = -1,0,0\nend.time = 1\n\n"
                 "[Scene 4]\nwindow = 1,2,3\nend.time = 1\n",
                 "spr = pic.sff\nstartscene = 1\n"),
            nullptr)
      << UtilErrorText();
  EXPECT_EQ(sb_->sceneCount, 5);
  // Scenes count from 0, so startscene = 1 means the second group.
  EXPECT_EQ(sb_->startScene, 1);
  EXPECT_EQ(sb_->sceneNo, 1) << "ready at its start scene";
  EXPECT_EQ(sb_->playing, 1);
  // SceneOpen loaded the sprites and actions itself, so the storyboard must free them. SceneParse,
  // given the caller's, leaves both flags 0.
  EXPECT_EQ(sb_->ownsSprites, 1);
  EXPECT_EQ(sb_->ownsAnims, 1);
  EXPECT_EQ(sb_->folder, dir.path() + "/");

  const Scene& a = *SceneNo(0);
  EXPECT_STREQ(a.bgm, "song.xm");
  EXPECT_EQ(a.bgmLoop, 0);
  EXPECT_EQ(a.bgmGiven, 1);
  EXPECT_EQ(a.fadeInTime, 30);
  EXPECT_EQ(a.fadeInCol, 255);
  EXPECT_EQ(a.fadeOutTime, 20);
  EXPECT_EQ(a.fadeOutCol, 7);
  EXPECT_EQ(a.clearColour[0], 10);
  EXPECT_EQ(a.clearColour[1], 20);
  EXPECT_EQ(a.clearColour[2], 30);
  EXPECT_EQ(a.window, 1);
  EXPECT_EQ(a.winX1, 1);
  EXPECT_EQ(a.winY1, 2);
  EXPECT_EQ(a.winX2, 300);
  EXPECT_EQ(a.winY2, 200);
  EXPECT_EQ(a.layerAllX, 5);
  EXPECT_EQ(a.layerAllY, 6);
  EXPECT_EQ(a.layers[0].anim, 1);
  EXPECT_EQ(a.layers[0].offsetX, 7);
  EXPECT_EQ(a.layers[0].offsetY, 8);
  EXPECT_EQ(a.layers[0].startTime, 9);
  EXPECT_EQ(a.layers[9].anim, 2);
  EXPECT_EQ(a.layers[9].offsetX, -1);
  EXPECT_EQ(a.layers[9].startTime, 3);
  // An unused layer holds -1, which the playback can tell from an action number.
  for (int i = 1; i < 9; ++i) EXPECT_EQ(a.layers[i].anim, -1) << "layer " << i;
  EXPECT_EQ(a.endTime, 100);

  // The second scene: an empty bgm given, the look carried over, the rest
  // from nothing.
  const Scene& b = *SceneNo(1);
  EXPECT_STREQ(b.bgm, "");
  // The name alone cannot tell "bgm =" from a scene without the key. The flag can: the first stops
  // the music, the second lets it play on.
  EXPECT_EQ(b.bgmGiven, 1);
  // Scene 0 set the loop to 0, so the 1 here is the default and not a carried value.
  EXPECT_EQ(b.bgmLoop, 1);
  EXPECT_EQ(b.fadeInTime, 0);
  EXPECT_EQ(b.clearColour[0], 10);
  EXPECT_EQ(b.clearColour[2], 30);
  EXPECT_EQ(b.window, 1);
  EXPECT_EQ(b.winX2, 300);
  EXPECT_EQ(b.layerAllX, 5);
  EXPECT_EQ(b.layerAllY, 6);
  // Layers are not part of the carried look; each scene names its own.
  EXPECT_EQ(b.layers[0].anim, -1);
  EXPECT_EQ(b.endTime, -1);

  EXPECT_EQ(SceneNo(2)->bgmGiven, 0);
  EXPECT_EQ(SceneNo(2)->window, 0) << "x1 -1 switches the window off";
  EXPECT_EQ(SceneNo(3)->window, 0) << "x2 < x1 switches it off";
  // A red value of -1 means the scene does not clear the screen.
  EXPECT_EQ(SceneNo(3)->clearColour[0], -1);
  EXPECT_EQ(SceneNo(4)->window, 0) << "three values leave the window as it was";
  // Scene 3's edges were stored although its window is off, since 5 < 10. Scene 4 inherits that
  // 10; the 1 from its incomplete line is dropped.
  EXPECT_EQ(SceneNo(4)->winX1, 10);
}

TEST_F(CutsceneTest, TheFirstSceneStartsWithoutClearingAndTheCallersPicturesServe) {
  SprArchive* archive = SprArchiveNew(1, 1);
  // The actions sit in the same text as the scenes, so a storyboard file without scene groups is
  // enough for AnimLoad.
  AnimSet* anims = AnimLoad(Write("").c_str());
  ASSERT_NE(anims, nullptr);
  // [Introduction] begins with the wanted name but is not counted: the name must stand alone or be
  // followed by a space. [Introdef] names no sprite file, which is accepted because the caller
  // supplies the archive.
  TxtFile* txt = TxtTextOpen("[Introdef]\n[Intro 1]\nend.time = 5\n[Introduction]\n[Intro]\nend.time = 6\n");
  ASSERT_NE(txt, nullptr);
  Storyboard* sb = SceneParse(txt, "f", "Intro", archive, anims);
  // The scenes hold what they need from the text, so it can be closed before they are used.
  TxtParseClose(txt);
  ASSERT_NE(sb, nullptr) << UtilErrorText();
  EXPECT_EQ(sb->sceneCount, 2) << "[Intro 1] and [Intro]";
  EXPECT_EQ(ArrayOf<Scene>::Get(sb->scenes, 0, 1)->endTime, 6);
  EXPECT_EQ(ArrayOf<Scene>::Get(sb->scenes, 0, 0)->clearColour[0], -1);
  EXPECT_EQ(sb->sprites, archive);
  EXPECT_EQ(sb->anims, anims);
  EXPECT_EQ(sb->ownsSprites, 0);
  EXPECT_EQ(sb->ownsAnims, 0);
  // Both owner flags are 0, so this leaves the archive and the actions for the caller to free
  // below.
  SceneFree(sb);
  AnimFree(anims);
  SprArchiveFree(archive);
}

TEST_F(CutsceneTest, ReadingErrorsNameTheFile) {
  struct Case {
    const char* name;
    std::string text;  // the whole file; empty: no file
    std::string message;  // before "\nCutscene error reading <path>"
  };
  const std::string scene = "[Scene 0]\nend.time = 5\n";
  const Case cases[] = {
      {"no SceneDef", scene, "Can't access group Scenedef"},
      {"no sprites", "[SceneDef]\n" + scene, "Error: sff file must be specified"},
      {"a missing sprite file", "[SceneDef]\nspr = none.sff\n" + scene, "Error reading sprite none.sff"},
      {"a sprite file outside the folder", "[SceneDef]\nspr = ../pic.sff\n" + scene,
       "Error reading sprite ../pic.sff"},
      {"a broken action", "[SceneDef]\nspr = pic.sff\n" + scene + "[Begin Action 1]\n0,0,0\n",
       "Too few arguments on element 1 of [Begin Action 1]:\n0,0,0 (3)\nError loading anim."},
      {"no scene", "[SceneDef]\nspr = pic.sff\n[Scenes]\n[Scene0]\n", "Need at least one [Scene] type act"},
      {"no end.time", "[SceneDef]\nspr = pic.sff\n" + scene + "[Scene 1]\nfadein.time = 3\n",
       "\nIn [Scene 1]: end.time not specified."},
      {"a background that is not there", "[SceneDef]\nspr = pic.sff\n[Scene 0]\nbg.name = Sky\nend.time = 5\n",
       "Need at least one [Sky] type bg"},
      {"a background that fails",
       "[SceneDef]\nspr = pic.sff\n[Scene 0]\nbg.name = Sky\nend.time = 5\n[Skydef]\n[Sky 1]\ntype = normal\n"
       "spriteno = 9,9\n",
       "Sprite doesn't exist: 9,9\nError in [Sky 1]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.Write("bad.def", c.text);
    // The stale text shows that a failure replaces the message and does not add to it.
    UtilErrorTextSet("old");
    EXPECT_EQ(SceneOpen(path.c_str(), "Scene"), nullptr);
    // The whole text is compared: first the cause, then a line that names the storyboard file.
    EXPECT_EQ(std::string(UtilErrorText()), c.message + "\nCutscene error reading " + path);
  }
  UtilErrorTextSet("old");
  const std::string missing = dir / "missing.def";
  EXPECT_EQ(SceneOpen(missing.c_str(), "Scene"), nullptr);
  // When the file does not open, the text reader's own message stands alone, without the "Cutscene
  // error reading" line.
  EXPECT_EQ(std::string(UtilErrorText()), "\nTXTPARSE error opening " + missing);
}

// A start scene outside the scenes would leave the first tick without a
// scene: it starts with the first one, and says so.
TEST_F(CutsceneTest, AStartSceneOutsideTheScenesStartsAtTheFirst) {
  // With two scenes the valid numbers are 0 and 1, so "2" is the nearest value above them and "-1"
  // the nearest below.
  for (const char* start : {"2", "-1", "99999"}) {
    SCOPED_TRACE(start);
    ASSERT_NE(Open("[Scene 0]\nclearcolor = 255,0,0\nend.time = 5\n[Scene 1]\nend.time = 5\n",
                   std::string("spr = pic.sff\nstartscene = ") + start + "\n"),
              nullptr);
    EXPECT_EQ(sb_->startScene, 0);
    EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(sb_->sceneNo, 0);
    EXPECT_EQ(Probe(), Red());
    EXPECT_NE(LogText().find(std::string("Storyboard startscene ") + start +
                             " is not a scene (0 to 1): starting at scene 0\n"),
              std::string::npos)
        << LogText();
  }
}

// ---- Playback ----

struct EdgeCase {
  const char* name;
  std::string groups;  // the scene groups ([SceneDef] gets "spr" and extra)
  std::string def;     // more [SceneDef] keys
  // The frames before the last must all return 0, so a case also fails when its storyboard ends
  // early.
  int frames;
  int ended;       // SceneTick's result on the last frame
  int sceneNo;     // after the last frame
  uint16_t probe;  // the probe pixel after the last frame
  std::vector<std::string> music;  // the module player's calls
};

// The player is installed by the first song and removed by the stop, so a case that plays and
// stops shows both lists in full.
const std::vector<std::string> kPlays = {"install", "load song.xm", "volume", "play"};
const std::vector<std::string> kStops = {"stop", "destroy", "remove"};

// The first list is taken by value, so the append changes a copy and kPlays stays as it is.
std::vector<std::string> Then(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The first frame of a scene is t = 1. A 30-tick fade-in has done (t - 1) / 30 of its way: nothing
// at t = 1, 15 / 30 or 128 of 256 at t = 16, and all of it at t = 31. A fade-out reaches its
// colour on the scene's last tick, so 10 ticks ending at 20 are white at t = 20. Colours 128 and
// 255 both count as white.
std::vector<EdgeCase> EdgeCases() {
  // The offset puts the 8x4 image of action 1 over the probe pixel. The two background cases reach
  // the same column from the middle of the screen: 160 - 60 = 100.
  const std::string layer = "layer0.anim = 1\nlayer0.offset = 100,100\n";
  const uint16_t sprite = BgTestColour(1);
  // A scene lasts end.time frames, so after one of 3 the fourth frame already belongs to the next
  // scene. In the case of the action that carries on, the second scene starts on frame 5. Each
  // image lasts three ticks, so the action is then in its second image, 2,1; had it started again,
  // the probe would show 2,0.
  return {
      {"end.time -1 never ends, and never fades out",
       "[Scene 0]\nclearcolor = 255,0,0\nfadeout.time = 30\nend.time = -1\n", "", 600, 0, 0, Red(), {}},
      {"a second scene without clearcolor clears with the first one's colour",
       "[Scene 0]\nclearcolor = 0,0,255\n" + layer + "end.time = 3\n[Scene 1]\nend.time = 5\n", "", 4, 0, 1, Blue(),
       {}},
      {"fade-in 30 from black: black at t = 1",
       "[Scene 0]\nclearcolor = 255,0,0\nfadein.time = 30\nfadein.col = 0\nend.time = 100\n", "", 1, 0, 0, 0, {}},
      {"fade-in 30 from black: half at t = 16",
       "[Scene 0]\nclearcolor = 255,0,0\nfadein.time = 30\nfadein.col = 0\nend.time = 100\n", "", 16, 0, 0,
       PalPack565(248 * 128 / 256, 0, 0), {}},
      {"fade-in 30 from black: fully bright at t = 31",
       "[Scene 0]\nclearcolor = 255,0,0\nfadein.time = 30\nfadein.col = 0\nend.time = 100\n", "", 31, 0, 0, Red(),
       {}},
      {"fade-in 30 from white: white at t = 1",
       "[Scene 0]\nclearcolor = 255,0,0\nfadein.time = 30\nfadein.col = 255\nend.time = 100\n", "", 1, 0, 0,
       0xFFFF, {}},
      {"fade-out 10 to white: white on the last tick",
       "[Scene 0]\nclearcolor = 255,0,0\nfadeout.time = 10\nfadeout.col = 128\nend.time = 20\n", "", 20, 1, 0,
       0xFFFF, {}},
      {"startscene 2 begins with the third scene and plays its music",
       "[Scene 0]\nbgm = zero.xm\nclearcolor = 255,0,0\nend.time = 9\n"
       "[Scene 1]\nbgm = one.xm\nend.time = 9\n"
       "[Scene 2]\nbgm = song.xm\nclearcolor = 0,0,255\nend.time = 9\n",
       "startscene = 2\n", 1, 0, 2, Blue(), kPlays},
      {"a layer is drawn from the tick after its start time",
       "[Scene 0]\nclearcolor = 0,0,255\n" + layer + "layer0.starttime = 5\nend.time = 20\n", "", 6, 0, 0, sprite,
       {}},
      {"a layer starting after its scene's end is never drawn",
       "[Scene 0]\nclearcolor = 0,0,255\n" + layer + "layer0.starttime = 25\nend.time = 20\n", "", 20, 1, 0, Blue(),
       {}},
      {"the next scene's layers start on the tick that moves to it",
       "[Scene 0]\nclearcolor = 0,0,255\nend.time = 3\n[Scene 1]\n" + layer + "end.time = 10\n", "", 4, 0, 1, sprite,
       {}},
      {"an action already current carries on into the next scene",
       "[Scene 0]\nlayer0.anim = 2\nlayer0.offset = 100,100\nend.time = 4\n"
       "[Scene 1]\nlayer0.anim = 2\nlayer0.offset = 100,100\nend.time = 9\n",
       "", 5, 0, 1, BgTestColour(31), {}},
      {"the window clips the layers",
       "[Scene 0]\nclearcolor = 0,0,255\nwindow = 0,0,99,239\n" + layer + "end.time = 9\n", "", 2, 0, 0, Blue(), {}},
      {"window x1 -1 switches the carried window off",
       "[Scene 0]\nclearcolor = 0,0,255\nwindow = 0,0,99,239\nend.time = 1\n"
       "[Scene 1]\nwindow = -1,0,0,0\n" + layer + "end.time = 9\n",
       "", 3, 0, 1, sprite, {}},
      {"the background's layer 0 is drawn behind the layers",
       "[Scene 0]\nbg.name = Sky\n" + layer + "end.time = 9\n[Skydef]\n[Sky 1]\ntype = normal\nspriteno = 0,1\n"
       "start = -60,100\n",
       "", 2, 0, 0, sprite, {}},
      {"the background's layer 1 is drawn in front of them",
       "[Scene 0]\nbg.name = Sky\n" + layer + "end.time = 9\n[Skydef]\n[Sky 1]\ntype = normal\nspriteno = 0,1\n"
       "start = -60,100\nlayerno = 1\n",
       "", 2, 0, 0, BgTestColour(6), {}},
      {"a missing bgm lets the music play on",
       "[Scene 0]\nbgm = song.xm\nend.time = 2\n[Scene 1]\nend.time = 2\n[Scene 2]\nbgm =\nend.time = 2\n", "", 4,
       0, 1, 0, kPlays},
      {"an empty bgm stops it",
       "[Scene 0]\nbgm = song.xm\nend.time = 2\n[Scene 1]\nend.time = 2\n[Scene 2]\nbgm =\nend.time = 2\n", "", 5,
       0, 2, 0, Then(kPlays, kStops)},
      {"a last scene of end.time 0 ends the storyboard on that scene",
       "[Scene 0]\nclearcolor = 255,0,0\nend.time = 2\n[Scene 1]\nclearcolor = 0,0,255\nend.time = 0\n", "", 3, 1, 1,
       Blue(), {}},
      {"a last scene of end.time below -1 ends on that scene",
       "[Scene 0]\nclearcolor = 255,0,0\nend.time = 2\n[Scene 1]\nclearcolor = 0,0,255\nend.time = -5\n", "", 3, 1,
       1, Blue(), {}},
      {"a single scene of end.time 0 ends at once",
       "[Scene 0]\nclearcolor = 0,0,255\nfadeout.time = 5\nend.time = 0\n", "", 1, 1, 0, 0, {}},
  };
}

TEST_F(CutsceneTest, PlaybackEdgeCases) {
  // These cases go through the real music front end, so the song must exist as a file. Its content
  // does not matter to the recording player.
  dir.Write("song.xm", "module");
  for (const EdgeCase& c : EdgeCases()) {
    SCOPED_TRACE(c.name);
    // A scene without clearcolor draws over what is there, so the pixel left by the case before
    // would otherwise reach the probe.
    BufferFill(screen_, 0);
    // Stopping the last case's music was recorded too, and would show up in this case's list.
    mod_.calls.clear();
    ASSERT_NE(Open(c.groups, "spr = pic.sff\n" + c.def), nullptr) << UtilErrorText();
    // The main music's own functions are used here, so a bgm line is followed all the way to the
    // module player.
    SceneCallbacksSet(sb_, BgmMainFilePlay, BgmMainStop);
    int ended = -1;
    for (int f = 0; f < c.frames; ++f) {
      ended = Frame();
      if (f + 1 < c.frames) {
        ASSERT_EQ(ended, 0) << "frame " << f + 1;
      }
    }
    EXPECT_EQ(ended, c.ended);
    EXPECT_EQ(sb_->sceneNo, c.sceneNo);
    EXPECT_EQ(Probe(), c.probe);
    EXPECT_EQ(ModCalls(), c.music);
    if (c.ended) {
      // The caller may run one frame too many: the result stays 1 and the scene number does not
      // move past the last scene.
      EXPECT_EQ(Frame(), 1) << "an ended storyboard stays ended";
      EXPECT_EQ(sb_->sceneNo, c.sceneNo) << "on its last scene";
    }
    SceneFree(sb_);
    sb_ = nullptr;
    // The player must be removed before the next case, whose expected calls begin with "install".
    BgmStop(&music_);
  }
}

// The module player is a stand-in for a playing song: the music follows
// the storyboard's start, restart and end.
TEST_F(CutsceneTest, MusicEndsWithTheStoryboardAndItsRestart) {
  // Neither song exists as a file, which is no matter here, because the callbacks only record the
  // path they are given.
  ASSERT_NE(Open("[Scene 0]\nbgm = song.xm\nbgm.loop = 0\nend.time = 2\n[Scene 1]\nbgm = other.mid\nend.time = 2\n"),
            nullptr);
  SceneCallbacksSet(sb_, RecordPlay, RecordStop);
  Frame();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"play " + dir.path() + "/song.xm 0"})) << "folder + bgm, its loop";
  EXPECT_EQ(sb_->musicOn, 1);
  Frame();
  // Scene 0 lasts two frames, so this third one moves to scene 1: the old song stops before the
  // new one starts. Its loop is 1, the default, not scene 0's 0.
  Frame();
  EXPECT_EQ(gCalls, (std::vector<std::string>{"play " + dir.path() + "/song.xm 0", "stop",
                                              "play " + dir.path() + "/other.mid 1"}));
  gCalls.clear();
  // The restart stops the music at once but starts nothing. The first song is played by the next
  // tick, when sceneTime leaves 0.
  SceneRestart(sb_);
  EXPECT_EQ(gCalls, (std::vector<std::string>{"stop"}));
  EXPECT_EQ(sb_->sceneNo, 0);
  EXPECT_EQ(sb_->sceneTime, 0);
  gCalls.clear();
  Frame();
  SceneFree(sb_);
  sb_ = nullptr;
  EXPECT_EQ(gCalls, (std::vector<std::string>{"play " + dir.path() + "/song.xm 0", "stop"}))
      << "freeing stops the music it started";

  gCalls.clear();
  // No scene here names any music, so musicOn is never set and freeing makes no stop call. A song
  // the caller had playing goes on.
  ASSERT_NE(Open("[Scene 0]\nend.time = 2\n"), nullptr);
  SceneCallbacksSet(sb_, RecordPlay, RecordStop);
  Frame();
  SceneFree(sb_);
  sb_ = nullptr;
  EXPECT_TRUE(gCalls.empty()) << "music it did not start plays on";
}

// Music names are one word of up to 127 characters, joined to the folder
// within the path's bound; a name that does not fit, or that would leave
// the folder, is not played.
TEST_F(CutsceneTest, MusicNamesStayBoundedAndInTheirFolder) {
  // 204 characters: the cut at 127 falls among the m's, so the ending ".mid" is lost as well.
  const std::string longName = std::string(200, 'm') + ".mid";
  struct Case {
    std::string folder, bgm;
    std::string played;  // empty: no play call
  };
  // The first name ends at its first space. With the slash, 384 + 1 + 120 = 505 characters still
  // fit and 400 + 1 + 120 = 521 do not; a path that is too long is skipped, not cut. The last two
  // names would lead out of the folder, one by "../" and one by a leading slash.
  const Case cases[] = {
      {"data", "a.mid and more", "play data/a.mid 1"},
      {"data", longName, "play data/" + std::string(127, 'm') + " 1"},
      {std::string(384, 'f'), std::string(120, 'n'),
       "play " + std::string(384, 'f') + "/" + std::string(120, 'n') + " 1"},
      {std::string(400, 'f'), std::string(120, 'n'), ""},
      {"data", "../sound/title.mid", ""},
      {"data", "/etc/title.mid", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bgm.substr(0, 20));
    gCalls.clear();
    TxtFile* txt = TxtTextOpen("[SceneDef]\n[Scene 0]\nbgm = " + c.bgm + "\nend.time = 3\n");
    ASSERT_NE(txt, nullptr);
    SprArchive* archive = SprArchiveNew(1, 1);
    // The scene has no layers or background, so an empty archive and no actions are enough.
    Storyboard* sb = SceneParse(txt, c.folder.c_str(), "Scene", archive, nullptr);
    TxtParseClose(txt);
    ASSERT_NE(sb, nullptr) << UtilErrorText();
    SceneCallbacksSet(sb, RecordPlay, RecordStop);
    // The first tick enters the scene and starts its music, so one is enough.
    SceneTick(sb);
    SceneFree(sb);
    SprArchiveFree(archive);
    if (c.played.empty()) {
      EXPECT_TRUE(gCalls.empty());
    } else {
      // The second call is the stop made by SceneFree. A name that was refused leaves no stop
      // either, because no music was started.
      ASSERT_EQ(gCalls.size(), 2u);
      EXPECT_EQ(gCalls[0], c.played);
    }
  }
}

}  // namespace
