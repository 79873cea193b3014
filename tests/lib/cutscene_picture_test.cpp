// Pictures for people: every demo storyboard played as the playback screen
// plays it (a tick, then the fade and the drawing into the 320x240 buffer,
// frame after frame until it ends), saved by the screenshot writer as
// build/<preset>/pictures/storyboard-<name>-*.pcx with a PNG beside each:
// the first frame, one frame halfway through the first fade-in, each
// scene's first and middle frames and its last before the fade-out, and the
// last frame. The test checks
// what those frames must show.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "lib/array.h"
#include "lib/cutscene.h"
#include "lib/draw-queue.h"
#include "lib/gfx.h"
#include "lib/pal-lib.h"
#include "lib/util.h"
#include "lib/vbuf.h"
#include "support/gfx-fixture.h"
#include "support/log-fixture.h"
#include "support/picture-save.h"

namespace {

const std::string kRun = std::string(TAROX_BINARY_DIR) + "/../game/";

struct Demo {
  const char* file;
  const char* name;
};
const Demo kDemos[] = {
    {"data/logo.def", "logo"},
    {"data/intro.def", "intro"},
    {"data/gameover.def", "gameover"},
    {"data/ending.def", "ending"},
    {"data/credits.def", "credits"},
    {"chars/brakka/brakka-intro.def", "brakka-intro"},
    {"chars/brakka/brakka-ending.def", "brakka-ending"},
    {"chars/liora/liora-intro.def", "liora-intro"},
    {"chars/liora/liora-ending.def", "liora-ending"},
};

std::vector<std::string> gMusic;
int MusicPlay(const char* path, int32_t loop) {
  gMusic.push_back(std::string("play ") + PathBaseName(path) + " " + std::to_string(loop));
  return 1;
}
void MusicStop() { gMusic.push_back("stop"); }

int Distinct(const std::vector<uint16_t>& pixels) {
  return int(std::set<uint16_t>(pixels.begin(), pixels.end()).size());
}

// Mean of the three channels, each widened to 0..255.
double Brightness(const std::vector<uint16_t>& pixels) {
  double sum = 0;
  for (uint16_t p : pixels) sum += ((p >> 11) << 3) + (((p >> 5) & 63) << 2) + ((p & 31) << 3);
  return sum / (3.0 * pixels.size());
}

class StoryboardPictureTest : public LogInTempDir {
 protected:
  void SetUp() override {
    LogInTempDir::SetUp();
    if (!FileExists((kRun + "data/logo.def").c_str())) GTEST_SKIP() << "no built content in " << kRun;
    TestAllegroInit();
    ASSERT_EQ(GfxInit(), 1);
    DrawQueueSinkInstall();
    screen_ = VBufCreate(320, 240, 16);
    ASSERT_TRUE(VBufSelect(screen_, 0));
    gMusic.clear();
  }
  void TearDown() override {
    VBufDestroy(screen_);
    GfxShutdown();
    LogInTempDir::TearDown();
  }

  // One frame as the playback screen makes it.
  int Frame(Storyboard* sb) {
    const int ended = SceneTick(sb);
    PalGlobalReset();
    SceneFade(sb);
    PalGlobalUpdate();
    SceneDraw(sb);
    PalGlobalCommit();
    return ended;
  }

  void Save(const std::string& name) {
    const std::string pcx = PictureSave(screen_, PictureFolder(), name);
    ASSERT_NE(pcx, "") << name;
    std::printf("storyboard: %s\n", pcx.c_str());
  }

  SprArchive* screen_ = nullptr;
};

TEST_F(StoryboardPictureTest, EveryDemoStoryboardPlaysSceneByScene) {
  for (const Demo& demo : kDemos) {
    SCOPED_TRACE(demo.file);
    UtilErrorTextSet("");
    Storyboard* sb = SceneOpen((kRun + demo.file).c_str(), "Scene");
    ASSERT_NE(sb, nullptr) << UtilErrorText();
    SceneCallbacksSet(sb, MusicPlay, MusicStop);
    BufferFill(screen_, 0);
    const std::string base = std::string("storyboard-") + demo.name;
    int expectedFrames = 0;
    for (int32_t i = sb->startScene; i < sb->sceneCount; ++i) {
      expectedFrames += ArrayOf<Scene>::Get(sb->scenes, 0, i)->endTime;
    }
    const Scene* first = ArrayOf<Scene>::Get(sb->scenes, 0, sb->startScene);
    const int32_t fadeHalf = first->fadeInTime / 2 + 1;
    int frames = 0, ended = 0;
    while (!ended && frames < 5000) {
      ended = Frame(sb);
      ++frames;
      const Scene* s = ArrayOf<Scene>::Get(sb->scenes, 0, sb->sceneNo);
      const std::string scene = base + "-scene" + std::to_string(sb->sceneNo);
      const std::vector<uint16_t> pixels = BufferPixels(screen_);
      if (frames == 1) {
        Save(base + "-first");
        EXPECT_EQ(Distinct(pixels), 1) << "the first fade starts from one colour";
        EXPECT_EQ(pixels[0], first->fadeInCol >= 128 ? 0xFFFF : 0) << "black, or white";
      } else if (sb->sceneTime == 1) {
        Save(scene + "-first");
      }
      if (sb->sceneNo == sb->startScene && sb->sceneTime == fadeHalf && first->fadeInTime > 1) {
        Save(base + "-fadein");
        EXPECT_GT(Distinct(pixels), 4) << "the picture shows through the fade";
      }
      // Halfway, and on the last frame before the fade-out.
      const int32_t shown = s->endTime - s->fadeOutTime;
      const bool middle = sb->sceneTime == s->endTime / 2;
      if ((middle || (sb->sceneTime == shown && shown > s->endTime / 2)) && !ended) {
        Save(scene + (middle ? "-middle" : "-shown"));
        bool shows = s->bg != nullptr;
        for (const SceneLayer& layer : s->layers) shows |= layer.anim >= 0;
        if (shows) {
          EXPECT_GT(Distinct(pixels), 8) << "a scene shows its pictures";
          EXPECT_GT(Brightness(pixels), 4.0);
        }
      }
    }
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(frames, expectedFrames) << "each scene lasts its end time";
    EXPECT_EQ(sb->sceneNo, sb->sceneCount - 1);
    Save(base + "-last");
    EXPECT_EQ(Distinct(BufferPixels(screen_)), 1) << "the last fade ends on one colour";
    SceneFree(sb);
  }
  EXPECT_EQ(gMusic, (std::vector<std::string>{"play intro.mid 0", "stop"}))
      << "the intro's music starts with its first scene and its empty bgm stops it";
}

}  // namespace
