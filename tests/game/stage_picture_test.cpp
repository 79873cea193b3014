// A picture for people: the demo stage as the match draws it (its back
// layers, then its front layers) at three camera positions, the left
// bound, the start and the right bound with the camera raised, with
// controller ticks between them. Saved by the screenshot writer as
// build/<preset>/pictures/stage-terrace-*.pcx with a PNG beside each; the
// test checks that the parallax floor and the foreground are there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/common.h"
#include "game/game-state.h"
#include "game/stage.h"
#include "lib/bg.h"
#include "lib/draw-queue.h"
#include "lib/gfx.h"
#include "lib/pal-lib.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "support/game-fixture.h"
#include "support/gfx-fixture.h"
#include "support/temp-dir.h"

namespace {

const std::string kRun = std::string(TAROX_BINARY_DIR) + "/../game/";

class StagePictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string path = kRun + "stages/terrace.def";
    if (!FileExists(path.c_str())) GTEST_SKIP() << "no built content in " << kRun;
    TestAllegroInit();
    ASSERT_EQ(GfxInit(), 1);
    PalGlobalReset();
    DrawQueueSinkInstall();
    screen_ = VBufCreate(320, 240, 16);
    ASSERT_TRUE(VBufSelect(screen_, 0));
    StrCopy(gGame->nextStagePath, sizeof gGame->nextStagePath, path.c_str());
    ASSERT_EQ(StageLoad(), 1) << ErrGameText();
    BgReset(gGame->stageBg);
  }
  void TearDown() override {
    StageUnload();
    VBufDestroy(screen_);
    GfxShutdown();
  }

  // The stage at the camera, both layer numbers or the back ones only.
  std::vector<uint16_t> Draw(int cx, int cy, bool front) {
    BufferFill(screen_, 0);
    StageLayersUpdate(cx, cy, 0, 0);
    StageLayersDraw(0);
    if (front) StageLayersDraw(1);
    return BufferPixels(screen_);
  }

  void Save(const std::string& name) {
    const std::string folder = std::string(TAROX_BINARY_DIR) + "/pictures";
    std::system(("mkdir -p '" + folder + "'").c_str());
    TempDir shots;
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(shots.path().c_str()), 0);
    DispState state{};
    state.picture320 = screen_;
    const int32_t n = DispScreenshot(&state);
    ASSERT_EQ(chdir(old), 0);
    ASSERT_GE(n, 0);
    const std::string pcx = folder + "/" + name + ".pcx", png = folder + "/" + name + ".png";
    ASSERT_TRUE(FileWriteAll(pcx, FileReadAll(shots / ("tarox" + std::to_string(n) + ".pcx"))));
    const std::vector<uint16_t> pixels = BufferPixels(screen_);
    ASSERT_TRUE(PngWrite565(png, pixels.data(), 320, 240));
    std::printf("stage: %s\n       %s\n", pcx.c_str(), png.c_str());
  }

  static int Differing(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b, int y0, int y1) {
    int n = 0;
    for (int y = y0; y <= y1; ++y) {
      for (int x = 0; x < 320; ++x) n += a[y * 320 + x] != b[y * 320 + x];
    }
    return n;
  }

  GameFixture game_;
  SprArchive* screen_ = nullptr;
};

TEST_F(StagePictureTest, TheDemoStageAtThreeCameraPositions) {
  const StageInfo& s = gGame->stage;
  struct View {
    const char* name;
    int ticks;  // controller ticks before this view
    int cx, cy;
    bool front;  // the bough (the front layers) is in view
  };
  const View views[] = {
      {"stage-terrace-left", 200, s.boundLeft, 0, true},
      {"stage-terrace-start", 200, s.camStartX, s.camStartY, true},
      {"stage-terrace-right", 300, s.boundRight, s.boundHigh, false},
  };
  BgLayer* floor = BgLayerFindById(gGame->stageBg, 1);
  ASSERT_NE(floor, nullptr);
  EXPECT_EQ(floor->type, kBgParallax);
  std::vector<uint16_t> previous;
  for (const View& v : views) {
    SCOPED_TRACE(v.name);
    for (int i = 0; i < v.ticks; ++i) BgCtrlRun(gGame->stageBg);
    // The floor's rows below the balustrade: without the floor they differ.
    floor->visible = 0;
    const std::vector<uint16_t> noFloor = Draw(v.cx, v.cy, false);
    floor->visible = 1;
    const std::vector<uint16_t> back = Draw(v.cx, v.cy, false);
    const int floorTop = floor->posY;
    EXPECT_GT(Differing(back, noFloor, floorTop, 239), (239 - floorTop) * 300) << "parallax rows present";
    const std::vector<uint16_t> both = Draw(v.cx, v.cy, true);
    if (v.front) {
      EXPECT_GT(Differing(both, back, 0, 239), 2000) << "the foreground over the back layers";
    } else {
      EXPECT_LT(Differing(both, back, 0, 239), 100) << "the bough has left the screen";
    }
    if (!previous.empty()) {
      EXPECT_GT(Differing(both, previous, 0, 239), 10000) << "the camera moved";
    }
    previous = both;
    Save(v.name);
  }
}

}  // namespace
