// Playing a storyboard: scene by scene, one tick at a time, with each
// scene's music, layers, background, fades and window.
#include "lib/cutscene.h"

#include <cstdint>

#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/bg.h"
#include "lib/pal-lib.h"
#include "lib/spr-lib.h"
#include "lib/util.h"
#include "lib/vbuf.h"

namespace {

Scene* SceneAt(Storyboard* sb, int32_t index) { return ArrayOf<Scene>::Get(sb->scenes, 0, index); }

int32_t Saturated(int32_t v) { return v < INT32_MAX ? v + 1 : v; }

bool IsLast(const Storyboard* sb) { return sb->sceneNo >= sb->sceneCount - 1; }

bool Ended(const Scene& s, int32_t time) { return s.endTime != -1 && time >= s.endTime; }

void MusicStop(Storyboard* sb) {
  if (!sb->musicStop || !sb->musicOn) return;
  sb->musicStop();
  sb->musicOn = 0;
}

// The scene's music: "folder" + bgm. A name that would leave the folder or
// does not fit the path is not played.
void MusicStart(Storyboard* sb, const Scene& s) {
  if (s.bgmGiven) MusicStop(sb);
  if (!sb->musicPlay || !s.bgm[0]) return;
  char path[kPathMax];
  if (!PathIsConfined(s.bgm) || !PathJoin(path, sb->folder, s.bgm)) return;
  sb->musicPlay(path, s.bgmLoop);
  sb->musicOn = 1;
}

void SceneStart(Storyboard* sb, const Scene& s) {
  if (sb->anims) {
    for (int32_t& started : sb->layerStarted) started = 0;
  }
  BgReset(s.bg);
  MusicStart(sb, s);
}

// Layers switch with the action set as it stands: an action already
// current on a layer's player carries on into the next scene.
void LayersTick(Storyboard* sb, const Scene& s) {
  if (!sb->anims) return;
  for (int32_t i = 0; i < kSceneLayerCount; ++i) {
    const SceneLayer& layer = s.layers[i];
    if (layer.anim >= 0 && layer.startTime == sb->sceneTime) {
      sb->layerStarted[i] = AnimPlayerActionSet(&sb->layerAnims[i], 0, layer.anim);
    }
  }
  for (int32_t i = 0; i < kSceneLayerCount; ++i) {
    if (sb->layerStarted[i]) AnimPlayerTick(&sb->layerAnims[i]);
  }
}

// 256 leaves the colours; below goes toward black, above toward white.
int32_t FadeLevel(int64_t part, int64_t whole, int32_t colour) {
  const int64_t v = whole <= 0 ? 256 : part * 256 / whole;
  return UtilClampInt(colour >= 128 ? 512 - v : v);
}

}  // namespace

void SceneFree(Storyboard* sb) {
  if (!sb) return;
  MusicStop(sb);
  if (sb->scenes) {
    for (int32_t i = 0; i < sb->scenes->capacity; ++i) {
      if (sb->scenes->slots[i].used) BgFree(ArrayOf<Scene>::At(sb->scenes, i)->bg);
    }
    ArrayFree(sb->scenes);
  }
  if (sb->ownsAnims) AnimFree(sb->anims);
  if (sb->ownsSprites) SprArchiveFree(sb->sprites);
  UtilFree(sb);
}

void SceneCallbacksSet(Storyboard* sb, SceneMusicPlay play, SceneMusicStop stop) {
  if (!sb) return;
  sb->musicPlay = play;
  sb->musicStop = stop;
}

void SceneRestart(Storyboard* sb) {
  if (!sb) return;
  for (int32_t& started : sb->layerStarted) started = 0;
  sb->sceneTime = 0;
  sb->sceneNo = sb->startScene;
  sb->playing = 1;
  MusicStop(sb);
}

int SceneTick(Storyboard* sb) {
  if (!sb || !sb->playing) return 0;
  Scene* s = SceneAt(sb, sb->sceneNo);
  UTIL_ASSERT(s);
  if (Ended(*s, sb->sceneTime)) {
    // Past the last scene the storyboard stays on it, so its final frame
    // still has a scene to fade and draw.
    if (IsLast(sb)) return 1;
    ++sb->sceneNo;
    sb->sceneTime = 0;
    s = SceneAt(sb, sb->sceneNo);
    UTIL_ASSERT(s);
  }
  if (sb->sceneTime == 0) SceneStart(sb, *s);
  LayersTick(sb, *s);
  if (s->bg) {
    BgCtrlRun(s->bg);
    BgUpdate(s->bg, 0, 0);
  }
  sb->sceneTime = Saturated(sb->sceneTime);
  return Ended(*s, sb->sceneTime) && IsLast(sb) ? 1 : 0;
}

void SceneFade(Storyboard* sb) {
  if (!sb) return;
  const Scene* s = SceneAt(sb, sb->sceneNo);
  UTIL_ASSERT(s);
  const int64_t t = sb->sceneTime;
  bool fading = false;
  int32_t v = 256;
  if (s->fadeInTime >= t - 1) {
    v = FadeLevel(t - 1, s->fadeInTime, s->fadeInCol);
    fading = true;
  }
  // A scene that never ends never fades out.
  const int64_t left = int64_t{s->endTime} - t;
  if (s->endTime != -1 && s->fadeOutTime > 0 && left < s->fadeOutTime) {
    v = FadeLevel(left, s->fadeOutTime, s->fadeOutCol);
    fading = true;
  }
  if (!fading) return;
  if (v > 256) {
    PalGlobalSetAdd(v - 256, v - 256, v - 256);
  } else {
    PalGlobalSetMul(v, v, v);
  }
}

void SceneDraw(Storyboard* sb) {
  if (!sb) return;
  Scene* s = SceneAt(sb, sb->sceneNo);
  UTIL_ASSERT(s);
  if (s->clearColour[0] != -1) VBufClear(PalPack565(s->clearColour[0], s->clearColour[1], s->clearColour[2]));
  VBufClipRect saved;
  if (s->window) {
    VBufClipGetRect(&saved);
    VBufClipSet(s->winX1, s->winY1, s->winX2, s->winY2);
  }
  if (s->bg) BgDrawLayerNo(s->bg, 0);
  if (sb->anims) {
    for (int32_t i = 0; i < kSceneLayerCount; ++i) {
      const SceneLayer& layer = s->layers[i];
      if (sb->layerStarted[i]) {
        AnimPlayerDraw(&sb->layerAnims[i], UtilClampInt(int64_t{s->layerAllX} + layer.offsetX),
                       UtilClampInt(int64_t{layer.offsetY} + s->layerAllY));
      }
    }
  }
  if (s->bg) BgDrawLayerNo(s->bg, 1);
  if (s->window) VBufClipSetRect(&saved);
}
