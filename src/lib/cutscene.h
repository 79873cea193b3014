// Storyboards: short timed sequences of scenes (the logo, the intro, the
// endings, credits and game-over screens, a character's intro and ending)
// read from a definition file. Each scene has an end time, optional music,
// fades from and to black or white, a clear colour and a clip window, an
// optional background and up to ten animated layers that start at given
// times. The playback loop advances a storyboard one tick at a time, fades
// and draws it into the current target; the music goes through the two
// callbacks it hands in.
#pragma once
#include <cstdint>
#include <type_traits>

#include "lib/anim-lib.h"
#include "lib/util.h"

struct Background;
struct SlotArray;
struct SprArchive;
struct TxtFile;

constexpr int32_t kSceneLayerCount = 10;
constexpr int32_t kSceneBgmSize = 128;  // a music name of up to 127 characters

struct SceneLayer {
  int32_t anim;  // action number, -1 none
  int32_t offsetX, offsetY;
  int32_t startTime;
};

struct Scene {
  char bgm[kSceneBgmSize];
  int32_t bgmLoop;
  int32_t bgmGiven;  // the group has a "bgm" key, even an empty one
  int32_t fadeInTime, fadeInCol, fadeOutTime, fadeOutCol;  // a colour of 128 or more is white
  int32_t clearColour[3];  // r -1: no clearing
  int32_t window;
  int32_t winX1, winY1, winX2, winY2;
  Background* bg;  // owned, or null
  SceneLayer layers[kSceneLayerCount];
  int32_t layerAllX, layerAllY;
  int32_t endTime;  // -1: the scene never ends
};
static_assert(std::is_trivially_copyable_v<Scene>, "scenes live in slot arrays");

// The music callbacks: play a file (path, loop flag), stop.
using SceneMusicPlay = int (*)(const char* path, int32_t loop);
using SceneMusicStop = void (*)();

struct Storyboard {
  SlotArray* scenes;  // Scene, keys (0, scene index in file order)
  int32_t sceneCount;
  SprArchive* sprites;
  int32_t ownsSprites;
  AnimSet* anims;  // or null
  int32_t ownsAnims;
  char folder[kPathMax];  // the definition's folder, for music file names
  // Playback.
  int32_t playing;
  AnimPlayer layerAnims[kSceneLayerCount];  // one per layer, shared by every scene
  int32_t layerStarted[kSceneLayerCount];
  int32_t sceneTime;  // ticks in the current scene
  int32_t sceneNo;
  SceneMusicPlay musicPlay;
  SceneMusicStop musicStop;
  int32_t musicOn;  // music this storyboard started is playing
  int32_t startScene;
};

// Opens and reads path; the groups are prefix + "def" and the scene groups
// named prefix followed by a blank or the closing bracket. archive and
// anims, when given, are used (not owned) where the file names none of its
// own. Null with the message in the library error text, ending in
// "\nCutscene error reading " and the path.
Storyboard* SceneOpen(const char* path, const char* prefix, SprArchive* archive = nullptr, AnimSet* anims = nullptr);
// Reads an open file whose folder is folder; ready to play from its start
// scene. Null with the message in the library error text.
Storyboard* SceneParse(TxtFile* txt, const char* folder, const char* prefix, SprArchive* archive, AnimSet* anims);
// Stops the music this storyboard started (through the stop callback) and
// frees it with its scenes, their backgrounds, and what it owns.
void SceneFree(Storyboard* sb);

void SceneCallbacksSet(Storyboard* sb, SceneMusicPlay play, SceneMusicStop stop);
// Back to the start scene, its first tick; stops music this storyboard started.
void SceneRestart(Storyboard* sb);
// One tick: 1 once the last scene has ended, else 0.
int SceneTick(Storyboard* sb);
// The current scene's fade into the screen-wide palette effect.
void SceneFade(Storyboard* sb);
// The current scene into the current target.
void SceneDraw(Storyboard* sb);
