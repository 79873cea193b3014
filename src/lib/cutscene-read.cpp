// Reading a storyboard: the definition group, the animations, and the
// scene groups, each starting from what the previous scene leaves behind.
#include <cstdint>
#include <cstring>
#include <string>

#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/bg.h"
#include "lib/bgm.h"
#include "lib/cutscene.h"
#include "lib/log.h"
#include "lib/txt-parse.h"
#include "lib/util.h"

namespace {

// The common way out of a failed parse. The storyboard was allocated zeroed, so SceneFree can tell
// what has been attached so far and releases just that.
Storyboard* Fail(Storyboard* sb) {
  SceneFree(sb);
  return nullptr;
}

bool DefRead(Storyboard* sb, TxtFile* txt, const char* folder, const std::string& prefix, SprArchive* archive) {
  const std::string def = prefix + "def";
  if (TxtParseGroupFind(txt, def.c_str()) < 0) {
    UtilErrorTextSetF("Can't access group %s", def.c_str());
    return false;
  }
  sb->sprites = BgSpritesRead(txt, folder, archive, &sb->ownsSprites);
  if (!sb->sprites) return false;
  // Optional: without the key the zeroed field stands and playback starts at scene 0. The range is
  // checked later, once the scenes have been counted.
  TxtParseGetInt(txt, "startscene", &sb->startScene);
  return true;
}

// Uses the same group test as the loop in ScenesRead, so the array created from this count has a
// slot for each scene.
int32_t SceneGroupCount(const TxtFile* txt, const std::string& prefix) {
  int32_t count = 0;
  for (int32_t g = 0; g < txt->groupCount; ++g) count += BgGroupOf(TxtParseGroupHeader(txt, g), prefix.c_str());
  return count;
}

// A scene starts from the previous one's clear colour, window and layer
// position; the first has no clearing.
Scene SceneDefaults(const Scene* previous) {
  Scene s{};
  s.bgmLoop = 1;
  // Zero is a valid action number, so an unused layer needs -1 to stay off.
  for (SceneLayer& layer : s.layers) layer.anim = -1;
  if (!previous) {
    // Red alone decides: SceneDraw skips clearing when it is -1, whatever the other two hold.
    s.clearColour[0] = -1;
    return s;
  }
  // Only the look and the shared layer position carry over. Fades, background, layers and end time
  // start afresh in each scene.
  std::memcpy(s.clearColour, previous->clearColour, sizeof s.clearColour);
  s.window = previous->window;
  s.winX1 = previous->winX1, s.winY1 = previous->winY1;
  s.winX2 = previous->winX2, s.winY2 = previous->winY2;
  s.layerAllX = previous->layerAllX, s.layerAllY = previous->layerAllY;
  return s;
}

void MusicRead(TxtFile* txt, Scene* s) {
  BgmDef def;
  // Whether the key exists matters apart from its name. A key with an empty name stops the running
  // music at scene start, while a missing key lets it play on.
  s->bgmGiven = BgmDefRead(txt, "bgm", &def);
  // Cut to the scene's bound; the name is one word, as every music key.
  StrCopy(s->bgm, sizeof s->bgm, def.fileName);
  s->bgmLoop = def.loop;
}

void LookRead(TxtFile* txt, Scene* s) {
  TxtParseGetInt(txt, "fadein.time", &s->fadeInTime);
  TxtParseGetInt(txt, "fadein.col", &s->fadeInCol);
  TxtParseGetInt(txt, "fadeout.time", &s->fadeOutTime);
  TxtParseGetInt(txt, "fadeout.col", &s->fadeOutCol);
  TxtParseGetFmt(txt, "clearcolor", "%i,%i,%i", &s->clearColour[0], &s->clearColour[1], &s->clearColour[2]);
  int32_t w[4];
  // All four numbers are needed, so a missing or short line keeps the inherited window.
  if (TxtParseGetFmt(txt, "window", "%i,%i,%i,%i", &w[0], &w[1], &w[2], &w[3]) == 4) {
    s->winX1 = w[0], s->winY1 = w[1], s->winX2 = w[2], s->winY2 = w[3];
    // A first value of -1 switches an inherited window off, as does a right edge left of the left
    // one. For example, 0,0,319,239 turns clipping on.
    s->window = w[0] != -1 && w[2] >= w[0] ? 1 : 0;
  }
}

// The background of prefix "bg.name" from the same file, on the
// storyboard's pictures; the scene's group is current again afterwards.
bool BackgroundRead(Storyboard* sb, TxtFile* txt, const char* folder, int32_t group, Scene* s) {
  const char* value = TxtParseGetValue(txt, "bg.name");
  // A scene without a background is valid and keeps a null bg; only a named one that fails to
  // parse is an error.
  if (!value) return true;
  char name[256] = {};
  TxtParseVScan(value, "%s", name);
  s->bg = BgParse(txt, folder, name, sb->sprites, sb->anims);
  // Parsing the background moves to other groups, and the layer keys and end.time are still to be
  // read from this one.
  TxtParseGroupSeek(txt, group);
  return s->bg != nullptr;
}

void LayersRead(TxtFile* txt, Scene* s) {
  TxtParseGetFmt(txt, "layerall.pos", "%i,%i", &s->layerAllX, &s->layerAllY);
  for (int32_t i = 0; i < kSceneLayerCount; ++i) {
    SceneLayer& layer = s->layers[i];
    // Keys run from layer0 to layer9. A layer without an anim key keeps -1 and is never started.
    const std::string key = "layer" + std::to_string(i);
    TxtParseGetInt(txt, (key + ".anim").c_str(), &layer.anim);
    TxtParseGetFmt(txt, (key + ".offset").c_str(), "%i,%i", &layer.offsetX, &layer.offsetY);
    TxtParseGetInt(txt, (key + ".starttime").c_str(), &layer.startTime);
  }
}

bool SceneRead(Storyboard* sb, TxtFile* txt, const char* folder, int32_t group, Scene* s) {
  TxtParseGroupSeek(txt, group);
  MusicRead(txt, s);
  LookRead(txt, s);
  if (!BackgroundRead(sb, txt, folder, group, s)) return false;
  LayersRead(txt, s);
  // The one key a scene must have. A failure here can leave s->bg already loaded, and the caller
  // frees it.
  if (!TxtParseGetInt(txt, "end.time", &s->endTime)) {
    UtilErrorTextSetF("\nIn %s: end.time not specified.", TxtParseGroupHeader(txt, group));
    return false;
  }
  return true;
}

bool ScenesRead(Storyboard* sb, TxtFile* txt, const char* folder, const std::string& prefix) {
  sb->sceneCount = SceneGroupCount(txt, prefix);
  if (sb->sceneCount == 0) {
    UtilErrorTextSetF("Need at least one [%s] type act", prefix.c_str());
    return false;
  }
  sb->scenes = ArrayOf<Scene>::Create(sb->sceneCount);
  if (!sb->scenes) {
    UtilErrorTextSet("Out of memory.");
    return false;
  }
  const Scene* previous = nullptr;
  int32_t index = 0;
  for (int32_t g = 0; g < txt->groupCount; ++g) {
    if (!BgGroupOf(TxtParseGroupHeader(txt, g), prefix.c_str())) continue;
    Scene s = SceneDefaults(previous);
    const bool read = SceneRead(sb, txt, folder, g, &s);
    // Keyed by scene index, which is how playback looks scenes up. The array takes a byte copy,
    // and that copy then owns the background.
    const int32_t slot = read ? ArrayAdd(sb->scenes, &s, 0, index) : -1;
    if (slot < 0) {
      // This scene never reached the array, so SceneFree would not find its background.
      BgFree(s.bg);
      // When reading failed, the reader's own message must not be overwritten.
      if (read) UtilErrorTextSet("Out of memory.");
      return false;
    }
    // Points at the stored copy, since the local scene is gone by the next pass.
    previous = ArrayOf<Scene>::At(sb->scenes, slot);
    ++index;
  }
  return true;
}

// A start scene that is not a scene would leave the first tick without one.
void StartSceneCheck(Storyboard* sb) {
  if (sb->startScene >= 0 && sb->startScene < sb->sceneCount) return;
  LogWrite("Storyboard startscene %i is not a scene (0 to %i): starting at scene 0\n", sb->startScene,
           sb->sceneCount - 1);
  sb->startScene = 0;
}

}  // namespace

Storyboard* SceneParse(TxtFile* txt, const char* folder, const char* prefix, SprArchive* archive, AnimSet* anims) {
  if (!txt || !prefix) return nullptr;
  if (!folder) folder = "";
  auto* sb = static_cast<Storyboard*>(UtilCalloc(1, sizeof(Storyboard)));
  if (!sb) {
    UtilErrorTextSet("Out of memory.");
    return nullptr;
  }
  StrCopy(sb->folder, sizeof sb->folder, folder);
  const std::string p = prefix;
  // The order matters: backgrounds inside the scenes are parsed against the sprites and animations
  // loaded by these first two steps.
  if (!DefRead(sb, txt, folder, p, archive)) return Fail(sb);
  if (!BgAnimsRead(txt, anims, &sb->anims, &sb->ownsAnims)) return Fail(sb);
  if (!ScenesRead(sb, txt, folder, p)) return Fail(sb);
  StartSceneCheck(sb);
  for (AnimPlayer& player : sb->layerAnims) AnimPlayerInit(&player, sb->anims, sb->sprites);
  // Needs the checked start scene, and sets playing, without which SceneTick does nothing.
  SceneRestart(sb);
  return sb;
}

Storyboard* SceneOpen(const char* path, const char* prefix, SprArchive* archive, AnimSet* anims) {
  if (!path) path = "";
  TxtFile* txt = TxtParseOpen(path);
  if (!txt) {
    UtilErrorTextSet("");
    UtilErrorTextAppend("\nTXTPARSE error opening ");
    UtilErrorTextAppend(path);
    return nullptr;
  }
  char folder[kPathMax], name[kPathMax];
  PathSplit(path, folder, name);
  Storyboard* sb = SceneParse(txt, folder, prefix, archive, anims);
  // Closed on success and failure alike; SceneOpen opened the file, while SceneParse leaves it
  // open for its caller.
  TxtParseClose(txt);
  if (!sb) {
    // Appended, so the specific reason stays in front of the path.
    UtilErrorTextAppend("\nCutscene error reading ");
    UtilErrorTextAppend(path);
  }
  return sb;
}
