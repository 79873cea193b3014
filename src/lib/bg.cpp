/*
 * Runs a loaded background over time and releases it. BgCtrlRun advances the state by one tick:
 * controllers inside their time window change the layers they target, then animations, sine times
 * and offsets move on. BgUpdateEx turns that state and the camera into positions without advancing
 * it, so it can be called again within a tick. Both share the tick count in Background, which
 * BgReset sets back to 0 together with the controllers' counters. BgFree releases what the
 * background owns.
 */
#include "lib/bg.h"

#include <cmath>

#include "lib/anim-lib.h"
#include "lib/array.h"
#include "lib/spr-lib.h"
#include "lib/util.h"

namespace {

// Visits the used slots in ascending order, which the linked layers in BgUpdateEx depend on. A
// missing array is accepted, so BgFree can take a background whose reading stopped early.
template <class Fn>
void ForEachLayer(Background* bg, Fn fn) {
  SlotArray* layers = bg->layers;
  if (!layers) return;
  for (int32_t i = 0; i < layers->capacity; ++i) {
    if (layers->slots[i].used) fn(*ArrayOf<BgLayer>::At(layers, i));
  }
}

void CopyColour(int32_t* target, const int32_t* source) {
  for (int c = 0; c < 3; ++c) target[c] = source[c];
}

void LayerRowsFree(BgLayer& layer) {
  if (layer.ownsRows && layer.rows) {
    // Relies on height being unchanged since BgParallaxInit sized the rows with it.
    for (int32_t r = 0; r < layer.height; ++r) UtilFree(layer.rows[r]);
  }
  UtilFree(layer.rows);
  UtilFree(layer.rowWidths);
  layer.rows = nullptr;
  layer.rowWidths = nullptr;
  layer.ownsRows = 0;
}

bool Targets(const BgController& c, const BgLayer& layer) {
  // An empty list means every layer; 3,7,-1 means the layers with id 3 or 7.
  if (c.ctrlIds[0] == -1) return true;
  for (int32_t i = 0; i < kBgCtrlIdMax && c.ctrlIds[i] != -1; ++i) {
    if (c.ctrlIds[i] == layer.id) return true;
  }
  return false;
}

void SetIfGiven(float* target, float value) {
  // The exact comparison works because an absent key holds this very constant.
  if (value != kBgNotGiven) *target = value;
}

void AddIfGiven(float* target, float value) {
  if (value != kBgNotGiven) *target += value;
}

void CtrlApply(const BgController& c, BgLayer& layer) {
  switch (c.ctrlType) {
    case kBgCtrlVisible:
      layer.visible = c.value;
      break;
    case kBgCtrlEnable:
      layer.enabled = c.value;
      break;
    case kBgCtrlPosSet:
      SetIfGiven(&layer.offX, c.x);
      SetIfGiven(&layer.offY, c.y);
      break;
    case kBgCtrlVelSet:
      SetIfGiven(&layer.ctrlVelX, c.x);
      SetIfGiven(&layer.ctrlVelY, c.y);
      break;
    case kBgCtrlPosAdd:
      // Repeats on each tick of the window: x = 2 with time = 0,9 moves the layer by 20.
      AddIfGiven(&layer.offX, c.x);
      AddIfGiven(&layer.offY, c.y);
      break;
    case kBgCtrlVelAdd:
      AddIfGiven(&layer.ctrlVelX, c.x);
      AddIfGiven(&layer.ctrlVelY, c.y);
      break;
    case kBgCtrlAnim:
      // The controller acts on every tick of its window: the current action
      // is not restarted.
      if (layer.type == kBgAnim) AnimPlayerActionSet(&layer.anim, 0, c.value);
      break;
    case kBgCtrlSinX:
      layer.sinAmpX = c.sin[0], layer.sinPeriodX = c.sin[1], layer.sinTimeX = c.sin[2];
      break;
    case kBgCtrlSinY:
      layer.sinAmpY = c.sin[0], layer.sinPeriodY = c.sin[1], layer.sinTimeY = c.sin[2];
      break;
    default:
      break;
  }
}

bool CtrlActs(const BgController& c, int32_t ticks) {
  // Both ends count, so equal start and end times give one tick.
  if (c.startTime <= c.counter && c.counter <= c.endTime) return true;
  // The counter is never negative, so time = -1 acts just on the first tick after a reset, and
  // looping does not repeat it.
  return c.startTime == -1 && ticks == 0;
}

float Wave(float time, float period, float amplitude) {
  // A period of 0 means no wave and must not reach the division. Otherwise time 15 of period 60 is
  // a quarter turn, which gives the full amplitude.
  if (period == 0) return 0;
  return static_cast<float>(std::sin(time / period * 6.28318) * amplitude);
}

// Rounds down for negative values too: -0.5 becomes -1, not 0.
int32_t Floor(double v) { return UtilFloatToInt(std::floor(v)); }

}  // namespace

void BgFree(Background* bg) {
  if (!bg) return;
  // The rows go first, while the array that holds their pointers still exists.
  ForEachLayer(bg, [](BgLayer& layer) { LayerRowsFree(layer); });
  ArrayFree(bg->layers);
  UtilFree(bg->ctrls);
  if (bg->ownsAnims) AnimFree(bg->anims);
  if (bg->ownsSprites) SprArchiveFree(bg->sprites);
  UtilFree(bg);
}

void BgReset(Background* bg) {
  if (!bg) return;
  CopyColour(bg->curClearColour, bg->clearColour);
  for (int32_t i = 0; i < bg->ctrlCount; ++i) bg->ctrls[i].counter = 0;
  ForEachLayer(bg, [](BgLayer& layer) {
    // Restarted even when the action is current: a round starts its
    // animations from their first element.
    if (layer.type == kBgAnim) AnimPlayerActionElemSet(&layer.anim, 0, layer.actionNo, 0);
    layer.visible = layer.enabled = 1;
    layer.offX = layer.offY = 0;
    layer.ctrlVelX = layer.ctrlVelY = 0;
    layer.sinTimeX = layer.sinTimeY = 0;
  });
  bg->ticks = 0;
}

void BgCtrlRun(Background* bg) {
  if (!bg) return;
  CopyColour(bg->curClearColour, bg->clearColour);
  // Controllers run before the layers move, so a velset already counts in the same tick.
  for (int32_t i = 0; i < bg->ctrlCount; ++i) {
    BgController& c = bg->ctrls[i];
    if (CtrlActs(c, bg->ticks)) {
      ForEachLayer(bg, [&](BgLayer& layer) {
        if (Targets(c, layer)) CtrlApply(c, layer);
      });
    }
    c.counter = c.counter < INT32_MAX ? c.counter + 1 : c.counter;
    // Tested after the increment: a loop time of 60 lets the counter run from 0 to 59.
    if (c.loopTime != -1 && c.counter >= c.loopTime) c.counter = 0;
  }
  ForEachLayer(bg, [](BgLayer& layer) {
    if (layer.enabled) {
      if (layer.type == kBgAnim && layer.anim.animSet) AnimPlayerTick(&layer.anim);
      if (layer.sinPeriodX != 0) layer.sinTimeX += 1;
      if (layer.sinPeriodY != 0) layer.sinTimeY += 1;
    }
    // Outside the enabled test, so a disabled layer still drifts with its controller velocity.
    layer.offX += layer.ctrlVelX;
    layer.offY += layer.ctrlVelY;
  });
  bg->ticks = bg->ticks < INT32_MAX ? bg->ticks + 1 : bg->ticks;
}

void BgUpdate(Background* bg, float cameraX, float cameraY) { BgUpdateEx(bg, cameraX, cameraY, 0, 0); }

void BgUpdateEx(Background* bg, float cx, float cy, int32_t ex, int32_t ey) {
  if (!bg) return;
  bg->cameraX = cx;
  bg->cameraY = cy;
  double lx = 0, ly = 0;
  const double ticks = bg->ticks;
  ForEachLayer(bg, [&](BgLayer& layer) {
    const double sx = Wave(layer.sinTimeX, layer.sinPeriodX, layer.sinAmpX);
    const double sy = Wave(layer.sinTimeY, layer.sinPeriodY, layer.sinAmpY);
    double x, y;
    if (!layer.positionLink) {
      x = ticks * layer.velX + cx * layer.deltaX + layer.startX + sx;
      y = ticks * layer.velY + cy * layer.deltaY + layer.startY + sy;
      // Keeps the last unlinked layer's position for the linked ones after it: at 80, a linked
      // layer with start 10 lands on 90. Taken before ex and offX are added, so ex is not counted
      // twice and the controller offset is not passed on.
      lx = x, ly = y;
    } else {
      x = layer.startX + sx + lx;
      y = layer.startY + sy + ly;
    }
    x += ex + layer.offX;
    y += ey + layer.offY;
    layer.fposX = static_cast<float>(x);
    layer.fposY = static_cast<float>(y);
    layer.posX = Floor(layer.fposX);
    layer.posY = Floor(layer.fposY);
    if (layer.window) {
      layer.winOffX = Floor(cx * layer.winDeltaX);
      layer.winOffY = Floor(cy * layer.winDeltaY);
    }
    // In tenths of a percent: start 1000 and delta 5 with the camera at 20 give 1100.
    if (layer.type == kBgParallax) layer.yscale = UtilFloatToInt(cy * layer.yscaleDelta + layer.yscaleStart);
  });
}

void BgLayerScaleSet(Background* bg, int32_t scale) {
  if (!bg) return;
  ForEachLayer(bg, [scale](BgLayer& layer) { layer.scale = scale; });
}

BgLayer* BgLayerFindById(Background* bg, int32_t id) {
  if (!bg || !bg->layers) return nullptr;
  for (int32_t i = 0; i < bg->layers->capacity; ++i) {
    if (!bg->layers->slots[i].used) continue;
    BgLayer* layer = ArrayOf<BgLayer>::At(bg->layers, i);
    // With duplicate ids the first used slot wins. Layers without an id key have id 0.
    if (layer->id == id) return layer;
  }
  return nullptr;
}

BgLayer* BgLayerGet(Background* bg, int32_t index) {
  if (!bg || !bg->layers) return nullptr;
  // Looks up the key given in file order, not the slot number.
  return ArrayOf<BgLayer>::Get(bg->layers, 0, index);
}
