// A stage's background layers as they stand at the start: every layer of
// the "BG" groups of a stage definition drawn with the camera at 0, 0 and
// no time passed, through the engine's sprite reader, animation reader and
// blitters. Sprite, animation and parallax layers are drawn, with their
// tiling, windows and position links; controllers are not run.
#pragma once
#include <memory>
#include <string>
#include <vector>

struct SprArchive;
struct AnimSet;

class GenStageView {
 public:
  struct Layer {
    std::string name;  // the group header
    char type = 'n';   // n normal, a animation, p parallax (h and d draw nothing)
    int group = 0, image = 0, action = -1;
    float startX = 0, startY = 0, deltaX = 1, deltaY = 1;
    int tileX = 0, tileY = 0, spaceX = 0, spaceY = 0;
    int mask = 0, layerNo = 0, positionLink = 0, trans = 0;
    bool window = false;
    int win[4] = {0, 0, 0, 0};
    int topWidth = 0, bottomWidth = 0;
    float yscaleStart = 100;
  };

  ~GenStageView();
  // Reads the stage file, its sprite archive and its own animations.
  bool Open(const std::string& path, std::string* error);
  const std::vector<Layer>& Layers() const { return layers_; }
  // Draws into the current target (a 320x240 picture): layer index, or -1
  // for every layer of layer number 0 and then of layer number 1.
  void Draw(int layer) const;

 private:
  void DrawLayer(const Layer& layer, float x, float y) const;
  void DrawParallax(const Layer& layer, int slot, float x, float y) const;

  SprArchive* sprites_ = nullptr;
  AnimSet* anims_ = nullptr;
  std::vector<Layer> layers_;
};
