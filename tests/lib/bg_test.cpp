// Backgrounds over a small sprite archive, drawn into a 320x240 memory
// target: the placement rules, the controllers' timing and the guards
// against content that would divide by zero, never end or overrun.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "lib/bg.h"
#include "lib/draw-queue.h"
#include "lib/gfx.h"
#include "lib/pal-lib.h"
#include "lib/spr-lib.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "support/gfx-fixture.h"
#include "support/stage-fixture.h"
#include "support/temp-dir.h"
#include "tool-io.h"

namespace {

// The fill that stands for "nothing drawn here": a pixel that still reads kBack after a draw was
// left alone by the layers and by the background's own clear.
constexpr uint16_t kBack = Rgb565(1, 2, 3);

// Runs backgrounds end to end. SetUp selects a 320x240 target and writes the sprite archive to a
// temporary directory, Load writes a definition beside it and parses it, Show ticks, places and
// draws, and At reads the pixels back. A test must call Load before Show, Ticks or Layer, because
// these work on bg_.
class BgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestAllegroInit();
    // A failed ASSERT here skips the test body, yet gtest still runs TearDown, which can then meet
    // a null screen_ and bg_.
    ASSERT_EQ(GfxInit(), 1);
    PalGlobalReset();
    DrawQueueSinkInstall();
    screen_ = VBufCreate(320, 240, 16);
    ASSERT_NE(screen_, nullptr);
    // BgDraw and VBufClipSet take no target argument; they act on the one selected here, so this
    // has to come before Clear.
    ASSERT_TRUE(VBufSelect(screen_, 0));
    ASSERT_TRUE(ToolFileWrite(dir_ / "pic.sff", BgTestArchive()));
    Clear();
  }
  void TearDown() override {
    // Teardown runs in the reverse order of SetUp: the background first, then the target, then the
    // graphics layer both were made under.
    BgFree(bg_);
    VBufDestroy(screen_);
    GfxShutdown();
  }

  // Layer and controller groups after a [BGdef] naming the archive.
  Background* Load(const std::string& groups, const std::string& def = "spr = pic.sff") {
    // Drops the background of an earlier Load, so one test can load many in turn. bg_ is
    // overwritten below even when loading fails, so TearDown does not free the old one a second
    // time.
    BgFree(bg_);
    const std::string path = dir_.Write("bg.def", "[BGdef]\n" + def + "\n\n" + groups);
    bg_ = BgLoad(path.c_str(), "BG");
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // A failure is recorded but execution goes on, so callers must test the result for null.
    EXPECT_NE(bg_, nullptr) << UtilErrorText();
    return bg_;
  }
  void Clear() {
    // Puts the clip back to the whole target, both ends inclusive, so that a clip left by an
    // earlier draw does not carry over into the next check.
    VBufClipSet(0, 0, 319, 239);
    BufferFill(screen_, kBack);
  }
  // Draws every layer at the camera after the given controller ticks.
  void Show(float cx = 0, float cy = 0, int ticks = 1) {
    // Controllers run before the update, so what they change shows in the same frame. BgDraw is
    // not given the camera; BgUpdate must have placed the layers for it first. With ticks = 0 the
    // scene is redrawn without moving controllers on.
    for (int i = 0; i < ticks; ++i) BgCtrlRun(bg_);
    BgUpdate(bg_, cx, cy);
    BgDraw(bg_);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) BgCtrlRun(bg_);
  }
  uint16_t At(int x, int y) const { return BufferAt(screen_, x, y); }
  BgLayer* Layer(int index) { return BgLayerGet(bg_, index); }

  TempDir dir_;
  SprArchive* screen_ = nullptr;
  // Owned by the fixture and freed in Load and TearDown; the pointers that Load and Layer hand out
  // are borrowed and end with the next Load.
  Background* bg_ = nullptr;
};

TEST_F(BgTest, ANormalLayerLandsItsAxisOnItsPosition) {
  ASSERT_NE(Load("[BG Columns]\ntype = normal\nspriteno = 0,1\nstart = 10, 20\nmask = 1\n"), nullptr);
  Show();
  // Axis 4,0 at (160 + 10, 20): columns 166..173 in colours 2..9, rows 20..23.
  EXPECT_EQ(At(166, 20), BgTestColour(2));
  EXPECT_EQ(At(173, 23), BgTestColour(9));
  // One column left of the sprite and one row below it must be untouched, which pins the size at 8
  // by 4 together with the two corners above.
  EXPECT_EQ(At(165, 20), kBack);
  EXPECT_EQ(At(166, 24), kBack);
}

TEST_F(BgTest, AParallaxFloorWidensRowByRow) {
  ASSERT_NE(Load("[BG Floor]\ntype = parallax\nspriteno = 1,0\nstart = 0, 100\ndelta = 0,0\nwidth = 4, 8\n"),
            nullptr);
  Show();
  // The top row at its own width, centred; the bottom row resampled to 8.
  for (int x = 0; x < 4; ++x) EXPECT_EQ(At(158 + x, 100), BgTestColour(10 + x)) << x;
  // Each of the four source pixels appears twice: colours 14, 14, 15, 15 and so on to 17. Eight
  // pixels centred on 160 start at 156, as four start at 158 in the row above.
  for (int x = 0; x < 8; ++x) EXPECT_EQ(At(156 + x, 101), BgTestColour(14 + x / 2)) << x;
  EXPECT_EQ(At(157, 100), kBack);
  EXPECT_EQ(At(155, 101), kBack);
  EXPECT_EQ(At(160, 102), kBack);
}

TEST_F(BgTest, ClearingIsForLayerNumberZeroOnly) {
  ASSERT_NE(Load("[BG Front]\ntype = normal\nspriteno = 0,0\nlayerno = 1\n", "spr = pic.sff\nbgclearcolor = 80,40,200"),
            nullptr);
  // Drawn straight after loading, with no BgUpdate, so this also relies on the layer already
  // standing at its start position. The corner pixel proves that this pass did not clear.
  BgDrawLayerNo(bg_, 1);
  EXPECT_EQ(At(0, 239), kBack);
  EXPECT_EQ(At(160, 0), BgTestColour(1));
  BgDrawLayerNo(bg_, 0);
  EXPECT_EQ(At(0, 239), PalPack565(80, 40, 200));
  // The same pixel held the front layer's colour a moment ago, so it shows both that the clear
  // covers earlier drawing and that layer 1 is not drawn again.
  EXPECT_EQ(At(160, 0), PalPack565(80, 40, 200)) << "the front layer is not drawn with layer 0";
}

TEST_F(BgTest, LoadFailuresCarryTheirContext) {
  const std::string missing = dir_ / "none.def";
  // Calls BgLoad directly, since Load would report the expected null as a failure.
  EXPECT_EQ(BgLoad(missing.c_str(), "BG"), nullptr);
  EXPECT_EQ(std::string(UtilErrorText()), "\nTXTPARSE error opening " + missing);
  const std::string path = dir_.Write("bad.def", "[BGdef]\nspr = pic.sff\n[BG A]\ntype = normal\nspriteno = 9,9\n");
  EXPECT_EQ(BgLoad(path.c_str(), "BG"), nullptr);
  // The text runs from the inside out: the cause, then the group, then the file.
  EXPECT_EQ(std::string(UtilErrorText()), "Sprite doesn't exist: 9,9\nError in [BG A]\nBG error reading " + path);
}

// Messages that carry a group line and a content value stay within the
// 256-character library text.
TEST_F(BgTest, LongGroupLinesAreCutToTheLibraryText) {
  // Sized so the cut falls inside the group name: 14 characters of "Invalid type: ", 200 of type
  // and 9 up to the name make 223, and 240 more go well past the limit.
  const std::string name(240, 'n'), type(200, 'x');
  const std::string path =
      dir_.Write("long.def", "[BGdef]\nspr = pic.sff\n[BG " + name + "]\ntype = " + type + "\nspriteno = 0,0\n");
  EXPECT_EQ(BgLoad(path.c_str(), "BG"), nullptr);
  const std::string text = UtilErrorText();
  // One less than the buffer, which leaves room for the terminating zero.
  EXPECT_EQ(text.size(), size_t{kUtilErrorTextSize - 1});
  // rfind with position 0 can match at the start only, so this is a prefix test.
  EXPECT_EQ(text.rfind("Invalid type: " + type + "\n\tin [BG nnn", 0), 0u) << text;
}

// The edge cases of the placement and controller rules, and the guards.
struct EdgeCase {
  const char* name;
  std::string groups;
  // Takes the base fixture because BgEdgeTest is declared further down; each check casts back to
  // it.
  std::function<void(BgTest&)> check;
  // Last, with a default, so that cases content with the plain archive line can leave it out.
  std::string def = "spr = pic.sff";
};

// Makes the protected helpers public. The checks are lambdas that reach the fixture through a
// reference, where protected access would be refused. The static_cast in them holds because the
// test body passes itself, and it derives from this class.
class BgEdgeTest : public BgTest {
 public:
  using BgTest::At;
  using BgTest::Clear;
  using BgTest::Layer;
  using BgTest::Show;
  using BgTest::Ticks;
  Background* bg() { return bg_; }
  const VBufTargetRec& target() { return VBufTarget(); }
};

// Three frames of two ticks each, in a loop: ticks 1 and 2 show frame 0, ticks 3 and 4 frame 1,
// ticks 5 and 6 frame 2, and tick 7 is back at frame 0.
const char* const kAnimFrames =
    "[Begin Action 1]\n2,0, 0,0, 2\n2,1, 0,0, 2\n2,2, 0,0, 2\n";

TEST_F(BgEdgeTest, EdgeCasesAndGuards) {
  const std::vector<EdgeCase> cases = {
      {"delta 0.5 with the camera at x 100 places the layer 50 pixels left of its start",
       "[BG A]\ntype = normal\nspriteno = 0,0\nstart = 30, 7\ndelta = 0.5, 1\n",
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         e.Show(100, 0);
         // 30 - 0.5 x 100 = -20, and from the screen centre 160 - 20 = 140, the first column
         // drawn.
         EXPECT_FLOAT_EQ(e.Layer(0)->fposX, -20);
         EXPECT_EQ(e.Layer(0)->posY, 7);
         EXPECT_EQ(e.At(140, 7), BgTestColour(1));
         EXPECT_EQ(e.At(139, 7), kBack);
       }},
      {"a linked layer is placed from the last unlinked one",
       "[BG A]\ntype = normal\nspriteno = 0,0\nstart = 10, 0\n"
       "[BG B]\ntype = normal\nspriteno = 0,0\nstart = 5, 3\npositionlink = 1\ndelta = 9, 9\n",
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         e.Show(100, 0);
         // The first layer stands at 10 - 100 = -90 and the linked one adds its start of 5. Its
         // own delta of 9 is not used; it would give 5 - 900.
         EXPECT_FLOAT_EQ(e.Layer(1)->fposX, -85);
         EXPECT_FLOAT_EQ(e.Layer(1)->fposY, 3);
       }},
      {"a controller with time -1 acts only on the first tick after a reset",
       "[BG A]\ntype = normal\nspriteno = 0,0\n[BGCtrl Once]\ntype = posadd\ntime = -1\nx = 1\n",
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         e.Ticks(3);
         EXPECT_FLOAT_EQ(e.Layer(0)->offX, 1);
         BgReset(e.bg());
         e.Ticks(2);
         // Still 1 after two more ticks: the reset put the offset back to 0 and let the controller
         // act once again. Without the first effect it would be 2, without the second 0.
         EXPECT_FLOAT_EQ(e.Layer(0)->offX, 1);
       }},
      {"looptime 60 with time 10, 20 acts on counters 10 to 20 of every 60",
       "[BG A]\ntype = normal\nspriteno = 0,0\n[BGCtrlDef]\nlooptime = 60\n"
       "[BGCtrl Step]\ntype = posadd\ntime = 10, 20\nx = 1\n",
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         e.Ticks(60);
         // Both ends of the time range count, so counters 10 to 20 are 11 steps.
         EXPECT_FLOAT_EQ(e.Layer(0)->offX, 11);
         e.Ticks(15);  // counters 0..14 of the second loop
         // Counters 10 to 14 of the second loop add 5 to the 11.
         EXPECT_FLOAT_EQ(e.Layer(0)->offX, 16);
       }},
      {"velset moves the offset on every tick from the one it is set on",
       "[BG A]\ntype = normal\nspriteno = 0,0\n[BGCtrl Go]\ntype = velset\ntime = 0, 1000\nx = 2\n",
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         e.Ticks(3);
         // Three ticks of 2, the first included. The controller sets the velocity again on each
         // tick; were it added up instead, the offset would be 2 + 4 + 6 = 12.
         EXPECT_FLOAT_EQ(e.Layer(0)->offX, 6);
         EXPECT_FLOAT_EQ(e.Layer(0)->offY, 0) << "y was not given";
       }},
      {"a window of only three values leaves the layer unclipped",
       "[BG A]\ntype = normal\nspriteno = 0,0\nwindow = 0, 0, 161\n"
       "[BG B]\ntype = normal\nspriteno = 0,0\nstart = 0, 10\nwindow = 0, 0, 161, 239\n",
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         e.Show();
         EXPECT_EQ(e.Layer(0)->window, 0);
         EXPECT_EQ(e.At(167, 0), BgTestColour(1));
         // The right edge of a window is inclusive: column 161 is drawn and 162 is not, although
         // the sprite reaches 167.
         EXPECT_EQ(e.At(161, 10), BgTestColour(1));
         EXPECT_EQ(e.At(162, 10), kBack) << "four values clip";
       }},
      {"a window off the screen draws nothing and gives the clip back",
       "[BG A]\ntype = normal\nspriteno = 0,0\nwindow = 400, 0, 500, 10\n",
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         e.Show();
         EXPECT_EQ(e.At(160, 0), kBack);
         // The window's clip must not outlive the layer, or whatever is drawn next would be cut by
         // it.
         EXPECT_EQ(e.target().clipX1, 0);
         EXPECT_EQ(e.target().clipX2, 319);
         EXPECT_EQ(e.target().clipY2, 239);
       }},
      {"animation tile spacing 0, 0 steps by one pixel times the scale",
       std::string("[BG A]\ntype = anim\nactionno = 1\ntile = 3, 0\ntilespacing = 0, 0\n") + kAnimFrames,
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         e.Show();
         for (int x = 160; x < 163; ++x) EXPECT_EQ(e.At(x, 0), BgTestColour(30)) << x;
         EXPECT_EQ(e.At(163, 0), kBack);
         e.Clear();
         BgLayerScaleSet(e.bg(), 2);
         // No ticks, so only the scale differs from the first picture. The step doubles to 2 along
         // with the copies, and three of them fill columns 160 to 165 without gaps.
         e.Show(0, 0, 0);
         for (int x = 160; x < 166; ++x) EXPECT_EQ(e.At(x, 1), BgTestColour(30)) << x;
         EXPECT_EQ(e.At(166, 0), kBack);
       }},
      {"endless tiling of a sprite whose axis is left of its first column covers the left edge",
       "[BG A]\ntype = normal\nspriteno = 3,0\ntile = 1, 0\nstart = 3, 0\n",
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         e.Show();
         // The first column lies to the right of the axis, so stepping back only until the axis
         // reaches x 0 would leave a bare strip at the left. Columns 0 and 1 would show it.
         for (int x : {0, 1, 100, 318, 319}) EXPECT_EQ(e.At(x, 3), BgTestColour(40)) << x;
         EXPECT_EQ(e.At(0, 4), kBack);
       }},
      {"a parallax layer is not drawn at scale 2",
       "[BG P]\ntype = parallax\nspriteno = 1,0\nwidth = 4, 8\nstart = 0, 100\n",
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         BgLayerScaleSet(e.bg(), 2);
         e.Show();
         for (int x = 150; x < 170; ++x) EXPECT_EQ(e.At(x, 100), kBack) << x;
         // Row 200 is where start 100 would land at scale 2, so the layer is missing at its scaled
         // place as well as its unscaled one.
         for (int x = 150; x < 170; ++x) EXPECT_EQ(e.At(x, 200), kBack) << x;
       }},
      {"a one-row parallax sprite uses its top width",
       "[BG P]\ntype = parallax\nspriteno = 1,1\nwidth = 4, 8\nstart = 0, 100\n",
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         // A single row has no span from top to bottom to interpolate over, so the width is the
         // top's 4 and not the bottom's 8.
         EXPECT_EQ(e.Layer(0)->rowWidths[0], 4);
         e.Show();
         for (int x = 0; x < 4; ++x) EXPECT_EQ(e.At(158 + x, 100), BgTestColour(20 + x)) << x;
       }},
      {"a parallax layer with no height left (yscale 0) is not drawn",
       "[BG P]\ntype = parallax\nspriteno = 1,0\nwidth = 4, 8\nstart = 0, 100\nyscalestart = 0\n"
       "[BG Q]\ntype = parallax\nspriteno = 1,0\nwidth = 4, 8\nstart = 0, 120\ndelta = 0, 0\nyscaledelta = -10\n",
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         e.Show(0, 0);
         EXPECT_EQ(e.At(158, 100), kBack);
         EXPECT_EQ(e.At(158, 120), BgTestColour(10)) << "yscale 1000 at camera y 0";
         // This background has no clear colour, so without this the pixels of the frame before
         // would still be there.
         e.Clear();
         e.Show(0, 10, 0);  // 10 x -100 + 1000 = 0
         EXPECT_EQ(e.Layer(1)->yscale, 0);
         EXPECT_EQ(e.At(158, 120), kBack);
         // One step further gives 1000 - 1100 = -100; drawing has to cope with a negative scale as
         // well as with zero.
         e.Show(0, 11, 0);
         EXPECT_LT(e.Layer(1)->yscale, 0);
       }},
      {"a negative tile spacing still steps at least one pixel",
       "[BG A]\ntype = normal\nspriteno = 0,0\ntile = 1, 1\ntilespacing = -20, -20\n",
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         e.Show();
         EXPECT_EQ(e.At(0, 0), BgTestColour(1));
         // The sprite is 8 by 4, so a spacing of -20 gives steps of -12 and -16. Unless these are
         // raised to at least 1, the endless tiling would not advance towards this far corner.
         EXPECT_EQ(e.At(319, 239), BgTestColour(1));
       }},
      {"the vertical tile step uses the first tile spacing",
       "[BG A]\ntype = normal\nspriteno = 0,0\ntile = 0, 2\ntilespacing = 2, 50\n",
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         e.Show();
         EXPECT_EQ(e.At(160, 3), BgTestColour(1));
         EXPECT_EQ(e.At(160, 4), kBack);
         // The step is the height 4 plus the first spacing 2, so the second copy covers rows 6 to
         // 9. With the second spacing it would start at row 54.
         EXPECT_EQ(e.At(160, 6), BgTestColour(1));
         EXPECT_EQ(e.At(160, 10), kBack) << "two copies";
       }},
      {"copies far left of the screen are skipped, not walked",
       "[BG A]\ntype = normal\nspriteno = 0,0\nstart = -2000000000, 0\ndelta = 0, 0\ntile = 2000000000, 0\n"
       "[BG B]\ntype = anim\nactionno = 1\nstart = -1000000000, 20\ndelta = 0, 0\ntile = 2000000000, 0\n"
       "tilespacing = 1, 1\n" +
           std::string(kAnimFrames),
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         const auto begin = std::chrono::steady_clock::now();
         e.Show();
         const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
         // A generous limit, there to catch walking. The first layer has some 250 million copies
         // of 8 pixels left of the screen and the second about a billion at one pixel each. The
         // full width of the first, 16,000,000,000 pixels, does not fit 32 bits either.
         EXPECT_LT(seconds, 5.0);
         for (int x : {0, 160, 319}) {
           EXPECT_EQ(e.At(x, 0), BgTestColour(1)) << x;
           EXPECT_EQ(e.At(x, 20), BgTestColour(30)) << x;
         }
       }},
      {"a subtractive layer is scaled with the background",
       "[BG A]\ntype = normal\nspriteno = 0,0\ntrans = sub\n",
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         BgLayerScaleSet(e.bg(), 2);
         e.Show();
         // The blended colour is not spelled out, only that something was drawn. At scale 2 the 8
         // by 4 sprite covers columns 160 to 175 and rows 0 to 7.
         EXPECT_NE(e.At(175, 7), kBack);
         EXPECT_EQ(e.At(176, 0), kBack);
         EXPECT_EQ(e.At(160, 8), kBack);
       }},
      {"a reset restarts an animation layer; the anim controller does not",
       std::string("[BG A]\ntype = anim\nactionno = 1\n") + kAnimFrames +
           "[BGCtrl Keep]\ntype = anim\ntime = 10, 1000\nvalue = 1\n",
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         e.Ticks(4);
         EXPECT_EQ(e.Layer(0)->anim.elementIndex, 1);
         BgReset(e.bg());
         EXPECT_EQ(e.Layer(0)->anim.elementIndex, 0);
         EXPECT_EQ(e.Layer(0)->anim.time, 0);
         e.Ticks(15);  // the controller names the current action from counter 10 on
         // Tick 15 is the third of its loop of six, hence frame 1. Had the controller restarted
         // the action on each tick from counter 10 on, frame 0 would show.
         EXPECT_EQ(e.Layer(0)->anim.elementIndex, 1);
       }},
      {"at most ten ctrlid values are read",
       "[BG Ten]\ntype = normal\nspriteno = 0,0\nid = 10\n[BG Eleven]\ntype = normal\nspriteno = 0,0\nid = 11\n"
       "[BGCtrl Hide]\ntype = visible\ntime = 0\nvalue = 0\nctrlid = 1,2,3,4,5,6,7,8,9,10,11,12\n",
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         e.Ticks(1);
         EXPECT_EQ(e.Layer(0)->visible, 0);
         EXPECT_EQ(e.Layer(1)->visible, 1);
         // Ids 1 to 10 are kept, 11 and 12 dropped. The slot after the last holds the end mark -1
         // even when the list is full.
         EXPECT_EQ(e.bg()->ctrls[0].ctrlIds[kBgCtrlIdMax], -1);
       }},
      {"debugbg = 0 counts as absent, so bgclearcolor is read",
       "[BG A]\ntype = dummy\n",
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         EXPECT_EQ(e.bg()->clearColour[0], 10);
         EXPECT_EQ(e.bg()->clearColour[2], 30);
         e.Show();
         EXPECT_EQ(e.At(5, 5), PalPack565(10, 20, 30));
       },
       "spr = pic.sff\ndebugbg = 0\nbgclearcolor = 10, 20, 30"},
      {"a debugbg that is on clears in magenta",
       "[BG A]\ntype = dummy\n",
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         e.Show();
         // The same bgclearcolor as in the case before, which here has no effect.
         EXPECT_EQ(e.At(5, 5), PalPack565(255, 0, 255));
       },
       "spr = pic.sff\ndebugbg = 1\nbgclearcolor = 10, 20, 30"},
      {"no bgclearcolor leaves the target as it was",
       "[BG A]\ntype = dummy\n",
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         e.Show();
         EXPECT_EQ(e.At(5, 5), kBack);
       }},
      {"spr = Sub\\Pic.SFF finds sub/pic.sff", "[BG A]\ntype = normal\nspriteno = 0,0\n",
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         e.Show();
         EXPECT_EQ(e.At(160, 0), BgTestColour(1));
       },
       "spr = Sub\\Pic.SFF"},
      {"mask 0 draws colour 0; mask 1 leaves it out",
       "[BG A]\ntype = normal\nspriteno = 4,0\n[BG B]\ntype = normal\nspriteno = 4,0\nstart = 0, 10\nmask = 1\n",
       [](BgTest& t) {
         auto& e = static_cast<BgEdgeTest&>(t);
         e.Show();
         EXPECT_EQ(e.At(160, 0), BgTestColour(50));
         // The second column of this sprite has colour index 0, and unmasked it overwrites the
         // background with 0.
         EXPECT_EQ(e.At(161, 0), 0);
         EXPECT_EQ(e.At(160, 10), BgTestColour(50));
         EXPECT_EQ(e.At(161, 10), kBack);
       }},
  };
  const ToolBytes archive = BgTestArchive();
  // Written once before the loop, since Load rewrites only bg.def. The name is in lower case with
  // a forward slash, so the case that asks for Sub\Pic.SFF has to match it by folding both.
  dir_.Write("sub/pic.sff", std::string(archive.begin(), archive.end()));
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    Clear();
    // Load has already recorded the failure. Skipping the check keeps it off a null background and
    // lets the remaining cases run.
    if (!Load(c.groups, c.def)) continue;
    c.check(*this);
  }
}

}  // namespace
